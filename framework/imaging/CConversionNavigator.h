// CConversionNavigator: a navigator over one host pixel buffer (RGB, grey or inverted CMYK bytes
// with the host's row stride) that knows the buffer's layout, so that it can copy pixels between
// buffers of different layouts, fill a buffer from an image, fill an image from a buffer, and
// build a reduced, centred preview of a large buffer tile by tile.
#pragma once

#include "foundation/CMemBlock.h"
#include "imaging/CImage.h"

class VX_API CConversionNavigator : public CMemBlock::CNavigator {
public:
    enum EImagetype {
        kARGB = 0x61726762,  // 'argb'
        kBGRA = 0x62677261,  // 'bgra'
        kRGB3 = 0x72676233,  // 'rgb3'
        kBGR3 = 0x62677233,  // 'bgr3'
        kGRY1 = 0x67727931,  // 'gry1'
        kCMYK = 0x636D796B   // 'cmyk'
    };

    // Geometry of the reduced, centred copy of a large source and the walk over its tiles.
    class VX_API CSubSampleParams : public CBaseObject {
    public:
        CSubSampleParams(const CiRect& source, CiRect& destination, const C2iVector& tileSize);
        CSubSampleParams(const CSubSampleParams& o);
        CSubSampleParams& operator=(const CSubSampleParams& o);
        ~CSubSampleParams() override;

        static void ClipRectToRect(CiRect& r, const CiRect& bounds);
        // Moves to the next tile (left to right along a band, bands top to bottom); 1 when done.
        unsigned char AdvanceTile(const CiRect& finished, long columns, long rows);
        long CurrStartRow() const { return rowOffset + rowsDone; }
        long CurrStartCol() const { return colOffset + colsDone; }
        const CiRect& Tile() const { return tile; }
        const unsigned char* InkTable();

        long rowOffset;
        long colOffset;
        long rowsDone;
        long colsDone;
        C2iVector tileSize;
        CiRect destination;
        CiRect source;
        CiRect tile;
        long fittedWidth;
        long fittedHeight;
        unsigned char inkReady;
        unsigned char ink[12];  // per ink (cyan, magenta, yellow, black): red, green, blue absorption
    };

    CConversionNavigator(EImagetype type, CMemBlock* block, unsigned long unitsPerRow, const CiRect* limit,
                         unsigned long rowBytes);
    CConversionNavigator(const CConversionNavigator& o);
    CConversionNavigator& operator=(const CConversionNavigator& o);
    ~CConversionNavigator() override;

    virtual unsigned char ImportFrom(CConversionNavigator* source);
    virtual unsigned char ImportFromCImage(CImage* image);
    virtual unsigned char ExportToCImage(CImage* image);
    virtual long SubSampleFrom(CConversionNavigator* sourceTile, CSubSampleParams& params);

    static unsigned long BytesPerUnit(EImagetype type);
    EImagetype Imagetype() const { return type; }

    static void CvtIVsToRGB(const CImVector* pixels, unsigned char* bytes, unsigned long count);
    static void CvtIVsToCMYK(const CImVector* pixels, unsigned char* bytes, unsigned long count);
    static void CvtIVsToGray(const CImVector* pixels, unsigned char* bytes, unsigned long count);
    static void CvtIVsToMultichannel(const CImVector* pixels, unsigned char* bytes, unsigned long channels,
                                     unsigned long count);

    // The absorption bytes of the four single inks from the ink model.
    static void ComputeInkTable(unsigned char ink[12]);
    // Red, green, blue (0x00RRGGBB) of the host's four inverted CMYK bytes.
    static unsigned long CMYKToRGB(const unsigned char* cmyk, const unsigned char ink[12]);

protected:
    static bool IsRGBType(EImagetype t) { return t == kARGB || t == kBGRA || t == kRGB3 || t == kBGR3; }

    EImagetype type;
    unsigned long redPos;
    unsigned long greenPos;
    unsigned long bluePos;
};
VX_LAYOUT32(CConversionNavigator, 68);
