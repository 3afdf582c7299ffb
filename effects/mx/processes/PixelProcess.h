// CPixelProcess: the image process of "Pixel Drevo" ('pxfx'). Every destination pixel takes the
// source pixel at a random offset of up to about half the intensity, the offsets drawn from fixed
// tables that the constructor fills from the framework's shared generator. The offsets are free in
// both axes or held to one direction (one way or both ways along it); a fourth mode modulates the
// pixel by the displaced one instead of moving it, and the two Grizzen modes follow the scatter
// with a one-pixel maximum or minimum smear. Areas are walked in bands of 32 rows read with an
// overlap that covers the largest offset, so the bands join without seams.
#pragma once

#include "foundation/VxDefs.h"
#include "EffectProcess.h"

class CPixelProcess : public CEffectProcess {
public:
    enum EMode : long { kDiffuseMore = 0, kGrizzen1 = 1, kGrizzen2 = 2, kModulate = 3 };
    enum EDirectionality : long { kUnidirectional = 0, kBidirectional = 1, kOmnidirectional = 2 };
    enum EPixelCommand : unsigned long {
        kIntensity = vx::FourCC("inty"),  // value1 1..1000: intensity trunc(value1 / 10), 0..100
        kDirection = vx::FourCC("drct"),  // degrees
        kEffect = vx::FourCC("efct"),     // mode 0..3
        kDirectionality = vx::FourCC("wrdc"),
        kPure = vx::FourCC("pure"),    // toggles: every row starts its walk at the same place
        kStreak = vx::FourCC("strk"),  // toggles: each row's start drawn from the generator
        kReset = vx::FourCC("rset")
    };

    struct SPixelParams {
        SNavUser head;
        long intensity;       // 0..100
        long direction;       // degrees
        long mode;            // EMode
        long directionality;  // EDirectionality
        unsigned char pure;
        unsigned char streak;
    };

    // The settings record: mix, apply, intensity, direction, mode, directionality (longs), then
    // the pure and streak bytes; little-endian.
    static constexpr unsigned long kRecordType = vx::FourCC("pxfx");
    static constexpr unsigned long kRecordBytes = 26;

    CPixelProcess();
    ~CPixelProcess() override;

    using CEffectProcess::ProcessNavs;
    // Bands of 32 rows, read with an overlap of intensity / 2 + 1 on every side.
    void GetTileSize(C2iVector& tile, C2iVector& overlap, unsigned char& flag) override;
    void SetParameter(long command, long sub, long value1, long value2, long value3) override;
    void SetDefaultParams() override;
    // The source covers the destination's rectangle grown by the overlap (the record's read area
    // around its tile); the result is blended with the part of the source under the destination.
    void ProcessNavs(const CProcessData& data) override;

    // Reads (write 0) the settings record from exactly kRecordBytes bytes (mix 0..255, an unknown
    // apply mode as 'norm', intensity 0..100, mode 0..3, directionality 0..2, the rest as stored)
    // or writes (write 1) it into at least that many; 0 when the buffer does not fit.
    unsigned char ExchangeRecord(unsigned char* record, unsigned long bytes, unsigned char write);

    const SPixelParams& Params() const { return params; }
    // The tables: T (triangle), R (random offsets' indices), B (rows' start indices), and the
    // displacements of the last set-up.
    const unsigned short* TriangleTable() const { return triangle; }
    const unsigned short* RandomTable() const { return randoms; }
    const unsigned char* RowTable() const { return rowStarts; }
    const long* DisplacementX() const { return dispX; }
    const long* DisplacementY() const { return dispY; }

private:
    void SetUp(const CProcessData& data);
    // One slice: 1 when the area is finished.
    unsigned char Render(CMemBlock::CNavigator* source, CMemBlock::CNavigator* destination);
    void ScatterRow(CMemBlock::CNavigator* source, CMemBlock::CNavigator* destination, long row);
    void SmearRow(CMemBlock::CNavigator* destination, long row);

    SPixelParams params;
    unsigned short triangle[256];
    unsigned short randoms[256];
    unsigned char rowStarts[1024];
    long dispX[256];
    long dispY[256];

    unsigned char usable;     // the navigators of this run fit each other
    long bytesPerPixel;
    long filtered;            // bytes changed per pixel (3 in a preview of four-byte pixels)
    CiRect wholeArea;
    long dstCols, dstRows, srcCols, srcRows;
    long overlapLeft, overlapTop;
    long remaining;           // scatter rows still to do
    long smearRemaining;      // smear rows still to do (from the bottom)
    unsigned short rowIndex;  // walks through the row table; starts at the tile's top row
    unsigned long phase;      // 'phs1' scatter, 'phs2' smear
    float radiusScale;
};
VX_LAYOUT32(CPixelProcess::SPixelParams, 28);
