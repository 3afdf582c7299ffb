// CImage: a rectangle of CImVector pixels in one spooled block (rows packed, row 0 first), with an
// active area that every whole-image operation is limited to and a logical origin that lines
// images up with each other. CImage::CImNavigator is the cursor through which every loop over an
// image's pixels goes; it holds the block for its whole life.
//
// Whole-image operations take `this` as the destination and answer 1 on success, 0 when a pixel
// block could not be held (then nothing changed). An empty active area or an empty overlap is
// success with nothing done.
#pragma once

#include "foundation/CSpoolGrid.h"
#include "foundation/CiRect.h"
#include "foundation/CiVector.h"
#include "imaging/CImVector.h"

class CGradient;
struct tagBITMAPINFO;  // <windows.h>: BITMAPINFO

class VX_API CImage : public CSpoolGrid {
public:
    class CImNavigator;
    class CFrImNavigator;  // imaging/CFrImNavigator.h
    class CFadeAnimation;  // imaging/CFadeAnimation.h
    class CPlatformData;   // imaging/CImPlatformData.h

    // Parameters of a drop shadow: displacement, blur radius, opacity 0-1, an optional logical
    // clipping rectangle (kept alive by the caller) and whether to fade toward its edge.
    class VX_API CShadowData : public CBaseObject {
    public:
        CShadowData(const C2iVector& offset_, unsigned long radius_, float opacity_, const CiRect* clip_,
                    unsigned char fade_)
            : offset(offset_), radius(radius_), opacity(opacity_), clip(clip_), fade(fade_) {}
        CShadowData(const CShadowData& o)
            : CBaseObject(o), offset(o.offset), radius(o.radius), opacity(o.opacity), clip(o.clip), fade(o.fade) {}
        CShadowData& operator=(const CShadowData& o) {
            offset = o.offset;
            radius = o.radius;
            opacity = o.opacity;
            clip = o.clip;
            fade = o.fade;
            return *this;
        }
        ~CShadowData() override {}

        C2iVector offset;
        unsigned long radius;
        float opacity;
        const CiRect* clip;
        unsigned char fade;
    };

    // Filters of Resample (any other value is refused).
    enum EFilter : long { kNearest = 0, kBilinear = 1, kBicubic = 2 };
    // Spool priority of the copy Resample makes to keep a shrunk source intact.
    static const long kResampleTempPriority = 0x3FFFFFEF;

    // An image whose row bytes (4 x width) or whole block do not fit in 32 bits is refused: it
    // stays invalid, with an empty geometry.
    CImage(CSpoolEnv* env, unsigned long width, unsigned long height, long priority = 0);
    // The copy gets a block of its own (the grid's copy) with the same geometry, origin and area.
    CImage(const CImage& o);
    // Copies the geometry, origin and active area. The pixel block stays when it has the other's
    // size, and is otherwise reallocated (zero-filled); while it is held, or when it cannot be
    // reallocated, the image stays as it was (CSpoolGrid::operator=).
    CImage& operator=(const CImage& o);
    ~CImage() override;

    // Row size of a device-independent bitmap, padded to 32 bits.
    static unsigned long Win_RowBytes(unsigned long width, unsigned long bitsPerPixel) {
        return ((width * bitsPerPixel + 31) >> 5) * 4;
    }

    // --- areas ---------------------------------------------------------------------------------
    virtual C2iVector LogicalOrigin() const;
    virtual CiRect ActiveArea() const;
    virtual CiRect LogicalActiveArea() const;
    virtual CiRect TotalArea() const;
    virtual unsigned long PixelDepth() const;
    virtual void SetLogicalOrigin(const C2iVector& origin);
    virtual void ResetLogicalOrigin();
    virtual unsigned char SetActiveArea(const CiRect& r);
    virtual unsigned char ResetActiveArea();
    virtual unsigned char SetupAreas(CiRect& r, CiRect& r2, CImage* i2, CiRect& r3, CImage* i3);
    virtual unsigned char SetupAreas(CiRect& r, CiRect& r2, CImage* i2);

    // --- single image --------------------------------------------------------------------------
    virtual unsigned char SetIVsA(unsigned char v);
    virtual unsigned char SetIVsR(unsigned char v);
    virtual unsigned char SetIVsG(unsigned char v);
    virtual unsigned char SetIVsB(unsigned char v);
    virtual unsigned char SetIVs(const CImVector* c);
    virtual unsigned char SetIVs(long w);
    virtual unsigned char SetIVsRGB(const CImVector* c);
    virtual unsigned char SetIVsRGB(long w);
    virtual unsigned char ScaleIVs(CImage* a, CImage* b);
    virtual unsigned char ScaleIVs(CImage* s);
    virtual unsigned char ScaleIVs(unsigned long f);
    virtual unsigned char ScaleIVsRGB(CImage* a, CImage* b);
    virtual unsigned char ScaleIVsRGB(CImage* s);
    virtual unsigned char ScaleIVsRGB(unsigned long f);
    virtual unsigned char NegateIVsA();
    virtual unsigned char NegateIVsRGB();

    // --- resampling ----------------------------------------------------------------------------
    // A new image of width x height (made in env, or in this image's environment when env is
    // null) holding this image's active area resampled; the caller owns it. Null on failure.
    virtual CImage* Resample(unsigned long width, unsigned long height, EFilter filter, CSpoolEnv* env = nullptr,
                             long priority = 0);
    // Fills this image's active area with source's active area resampled to its size: equal sizes
    // copy; otherwise nearest neighbour or bilinear (bicubic answers 0). The bilinear shrink halves
    // its source in place, unless keepSource has it work on a copy.
    virtual unsigned char Resample(CImage* source, EFilter filter, unsigned char keepSource);

    // --- two and three images ------------------------------------------------------------------
    virtual unsigned char CopyIVs(CImage* s);
    virtual unsigned char CopyIVsRGB(CImage* s);
    virtual unsigned char CopyIVsA(CImage* s);
    virtual unsigned char MultiplyIVs(CImage* a, CImage* b);
    virtual unsigned char MultiplyIVs(CImage* s);
    virtual unsigned char MultiplyIVsRGB(CImage* a, CImage* b);
    virtual unsigned char MultiplyIVsRGB(CImage* s);
    virtual unsigned char BlendIVs(unsigned long f, CImage* a, CImage* b);
    virtual unsigned char BlendIVs(CImage* a, CImage* b);
    virtual unsigned char BlendIVs(unsigned long f, CImage* s);
    virtual unsigned char BlendIVs(CImage* s);
    virtual unsigned char BlendIVsRGB(unsigned long f, CImage* a, CImage* b);
    virtual unsigned char BlendIVsRGB(CImage* a, CImage* b);
    virtual unsigned char BlendIVsRGB(unsigned long f, CImage* s);
    virtual unsigned char BlendIVsRGB(CImage* s);
    virtual unsigned char BlendScaledIVs(unsigned long f, CImage* a, CImage* b);
    virtual unsigned char BlendScaledIVs(unsigned long f, CImage* s);
    virtual unsigned char BlendScaledIVsRGB(unsigned long f, CImage* a, CImage* b);
    virtual unsigned char BlendScaledIVsRGB(unsigned long f, CImage* s);
    virtual unsigned char ComposeIVs(CImage* overBlack, CImage* overWhite);
    virtual unsigned char FadeIVs(unsigned long level, CImage* background, CImage* colour);

    // --- tints, blur and scrolling (single image) ----------------------------------------------
    // Red, green and blue of every active pixel become those of the gradient's 256-entry table at
    // the pixel's green byte; alpha is kept. The colour form tints through the duotone of that
    // colour, the id form through the default ramp (0) or a stored gradient.
    virtual unsigned char TintIVs(const CImVector& colour);
    virtual unsigned char TintIVs(long gradientId);
    virtual unsigned char TintIVs(CGradient* g);
    // Separable blur of the active area by the row blur, across (x radius) and then down (y
    // radius), with wrap-around or clamped ends; colour is blurred premultiplied by alpha. The
    // RGB forms blur red, green and blue only and keep every pixel's alpha.
    virtual unsigned char BlurIVs(unsigned long radius, unsigned char wrap);
    virtual unsigned char BlurIVs(unsigned long xRadius, unsigned long yRadius, unsigned char wrap);
    virtual unsigned char BlurIVsRGB(unsigned long radius, unsigned char wrap);
    virtual unsigned char BlurIVsRGB(unsigned long xRadius, unsigned long yRadius, unsigned char wrap);
    // Moves the active area's content by offset (x right, y down) in place; with a fill colour
    // the vacated pixels take it, without one they keep what they held.
    virtual unsigned char ScrollIVs(const C2iVector& offset, const CImVector* fill);

    // --- shadow --------------------------------------------------------------------------------
    // A new image (the caller's) holding this image's active area over a soft black shadow of its
    // alpha, moved by the offset, blurred by the radius, thinned to the opacity and cut off at the
    // clip; its logical origin lines it up with this image. Null when memory runs out or the
    // shadow's area does not fit in 32 bits. This image is not changed.
    virtual CImage* MakeShadow(const CShadowData& shadow);

    // --- pictures ------------------------------------------------------------------------------
    // Draws the source rectangle (image pixels; the part outside the image is left out) stretched
    // onto the destination rectangle of the device context, colours only (alpha never reaches
    // GDI). 0 when nothing could be drawn: the block could not be held, the buffer could not be
    // had or GDI refused; an empty source or destination draws nothing and answers 1.
    virtual unsigned char Blit(void* dc, const CiRect& source, const CiRect& destination);
    virtual unsigned char Blit(void* dc, const CiRect& area);  // the area onto itself
    virtual unsigned char Blit(void* dc, const C2iVector& at);  // the active area, unscaled, at a point
    virtual unsigned char Blit(void* dc);                       // the active area at its logical place
    // Fills the active area from a 24- or 32-bit bitmap resource of a registered module (24-bit
    // pixels get alpha 0), resampled by nearest neighbour when the sizes differ. 0 for a missing,
    // unsupported or damaged resource (the image is then unchanged) or a block that cannot be held.
    virtual unsigned char FromPicture(long resourceId, unsigned char unused);
    // Fills the active area, which must have the bitmap's size, from a bitmap handle (32-bit rows
    // through GetDIBits; the fourth byte becomes alpha). 0 when the sizes differ or nothing came.
    virtual unsigned char FromPicture(void* bitmap, unsigned char unused);
    // A new bitmap (the caller's), compatible with the screen, of the active area; null on failure.
    virtual void* RasterizePicture(unsigned long unused1, unsigned long unused2);
    // Image pixel (x, y) of area (within the active area) takes pixel (x, y) of a packed 24- or
    // 32-bit bitmap (rows right after its header), where the bitmap has one. 0 for an unsupported
    // header or a block that cannot be held; 1 for an empty area.
    virtual unsigned char FromPixels(tagBITMAPINFO* packed, const CiRect& area, unsigned char unused);

    // Width and height of a bitmap handle; nothing is written when it cannot be described.
    static void PictDimensions(void* bitmap, unsigned long& width, unsigned long& height);
    // Width and height from a bitmap resource's header; 0, with the outputs untouched, when there
    // is no such resource or its header is not a bitmap's.
    static unsigned char PictDimensions(long resourceId, unsigned long& width, unsigned long& height);
    // A new image of the picture's size, made in env with the priority and filled from it; null,
    // with nothing left behind, on any failure.
    static CImage* CreateFromPicture(CSpoolEnv* env, void* bitmap, unsigned char flag, long priority);
    static CImage* CreateFromPicture(CSpoolEnv* env, long resourceId, unsigned char flag, long priority);
    // The shadow image of a picture (MakeShadow); pictureArea, when given, receives where the
    // picture lies in the shadow image's pixels.
    static CImage* CreateFromPicture(const CShadowData& shadow, CSpoolEnv* env, void* bitmap, unsigned char flag,
                                     long priority, CiRect* pictureArea);
    static CImage* CreateFromPicture(const CShadowData& shadow, CSpoolEnv* env, long resourceId, unsigned char flag,
                                     long priority, CiRect* pictureArea);

    // The overlap of the logical active areas, in each image's own pixel coordinates; 0 (and the
    // rectangles untouched) when the areas do not meet.
    static unsigned char SetupAreas(CiRect& r1, CImage* i1, CiRect& r2, CImage* i2);
    static unsigned char SetupAreas(CiRect& r1, CImage* i1, CiRect& r2, CImage* i2, CiRect& r3, CImage* i3);

    // Scan lines between CImVector rows and device-independent-bitmap bytes (blue, green, red
    // [, alpha]): to 3 bytes, to 4 bytes with a 0 fourth byte, from 3 bytes with alpha 0, and
    // from 4 bytes keeping all four.
    static void ARGBScanLinetoBGR(const CImVector* source, unsigned char* destination, unsigned long count);
    static void ARGBScanLinetoBGRA(const CImVector* source, unsigned char* destination, unsigned long count);
    static void BGRScanLinetoARGB(const unsigned char* source, CImVector* destination, unsigned long count);
    static void BGRAScanLinetoARGB(const unsigned char* source, CImVector* destination, unsigned long count);

protected:
    // --- resampling kernels --------------------------------------------------------------------
    // Each is called on the destination: it writes dw x dh pixels from the top-left of this
    // image's active area, reading sw x sh pixels from the top-left of source's active area (the
    // caller keeps both inside their images). 0 when either block cannot be held.
    unsigned char ResampleCopy(CImage* source, unsigned long sw, unsigned long sh, unsigned long dw, unsigned long dh);
    unsigned char NearestScDown_2x(CImage* source, unsigned long sw, unsigned long sh, unsigned long dw, unsigned long dh);
    unsigned char NearestScDown_4x(CImage* source, unsigned long sw, unsigned long sh, unsigned long dw, unsigned long dh);
    unsigned char NearestScUp_2x(CImage* source, unsigned long sw, unsigned long sh, unsigned long dw, unsigned long dh);
    unsigned char NearestScUp_4x(CImage* source, unsigned long sw, unsigned long sh, unsigned long dw, unsigned long dh);
    unsigned char NearestScDown(CImage* source, unsigned long sw, unsigned long sh, unsigned long dw, unsigned long dh);
    unsigned char NearestScUp(CImage* source, unsigned long sw, unsigned long sh, unsigned long dw, unsigned long dh);
    // Halves the source rectangle in place (width first) while the factor allows, then
    // interpolates: the source's pixels there are overwritten.
    unsigned char BilinearScDown(CImage* source, unsigned long sw, unsigned long sh, unsigned long dw, unsigned long dh);
    unsigned char BilinearScUp(CImage* source, unsigned long sw, unsigned long sh, unsigned long dw, unsigned long dh);
    unsigned char BicubicScDown(CImage* source, unsigned long sw, unsigned long sh, unsigned long dw, unsigned long dh);
    unsigned char BicubicScUp(CImage* source, unsigned long sw, unsigned long sh, unsigned long dw, unsigned long dh);

    // --- row blur ------------------------------------------------------------------------------
    // Blurs a row of n pixels in place by [1 2 1] / 4 passes at strides radius, half that, ... 1
    // (the last pixel wraps to the first when wrap is set). The RGB forms leave alpha alone.
    static void Blur64Scan(CImVector64* row, unsigned long n, unsigned long radius, unsigned char wrap);
    static void Blur64ScanRGB(CImVector64* row, unsigned long n, unsigned long radius, unsigned char wrap);
    // One pass over count pixels stride apart, with before ahead of the first and after behind
    // the last.
    static void Blur64Scan_(CImVector64* first, unsigned long count, unsigned long stride, CImVector64& before,
                            CImVector64& after);
    static void Blur64ScanRGB_(CImVector64* first, unsigned long count, unsigned long stride, CImVector64& before,
                               CImVector64& after);
    // Conversions between image pixels (stride pixels apart: 1 for a row, the row length for a
    // column) and a contiguous scratch row: premultiplied and back, widened and narrowed, and the
    // RGB forms (the 16-bit alpha 0 on the way in; the image pixel's alpha kept on the way out).
    static void BlurCvt32to64S(const CImVector* source, CImVector64* destination, unsigned long count, unsigned long stride);
    static void BlurCvt64Sto32(const CImVector64* source, CImVector* destination, unsigned long count, unsigned long stride);
    static void BlurCvt32to64(const CImVector* source, CImVector64* destination, unsigned long count, unsigned long stride);
    static void BlurCvt64to32(const CImVector64* source, CImVector* destination, unsigned long count, unsigned long stride);
    static void BlurCvt32to64RGB(const CImVector* source, CImVector64* destination, unsigned long count,
                                 unsigned long stride);
    static void BlurCvt64to32RGB(const CImVector64* source, CImVector* destination, unsigned long count,
                                 unsigned long stride);

    // The shadow rectangle of MakeShadow, in logical coordinates: the logical active area moved by
    // the offset and grown by 2 x radius on every side, one column wider when its width is then a
    // multiple of 16. 0 when it leaves the 32-bit plane or its pixels would take more than 2^32 - 1
    // bytes.
    static unsigned char ShadowArea(const CiRect& logicalActive, const CShadowData& shadow, CiRect& area);

    // The drawing step of every Blit: the source rectangle (all zeros: the active area) through
    // one fixed global buffer of 32-bit rows and one StretchDIBits. 1 when it drew or had nothing
    // to draw.
    unsigned char BlitRect(CPlatformData& data, void* dc, const CiRect& source, const CiRect& destination);

    // Gives an image without alpha (1000 random probes of the active area all find alpha 0) an
    // opaque alpha. 0 when the block cannot be held; 1 for an empty area.
    unsigned char PrepareMacOSImage();

    C2iVector origin_;  // logical position of pixel (0, 0)
    CiRect active_;     // rows top..bottom-1, columns left..right-1
};

VX_LAYOUT32(CImage, 108);
VX_LAYOUT32(CImage::CShadowData, 28);

// The cursor over one rectangle of an image (by default its active area). It holds the image's
// block while it lives; the area is taken as given, not clipped.
class VX_API CImage::CImNavigator : public CSpoolGrid::CSgNavigator {
public:
    CImNavigator(CImage* image, unsigned char changed = 0, const CiRect* area = nullptr);
    CImNavigator(const CImNavigator& o);  // copies the cursor; takes no hold of its own
    CImNavigator& operator=(const CImNavigator& o);
    ~CImNavigator() override;

    CImage* Image() const { return static_cast<CImage*>(grid); }

    CImVector* B_() const { return reinterpret_cast<CImVector*>(base); }
    CImVector* At() const { return Px_(posX, posY, base, bpr); }
    // Wrapped into the area (negative offsets to the far side), clamped to it, or unchecked.
    CImVector* AtRel(long dx, long dy) const { return Px_(OffsetX(dx), OffsetY(dy), base, bpr); }
    CImVector* AtRel_(long dx, long dy) const { return Px_(OffsetX_(dx), OffsetY_(dy), base, bpr); }
    CImVector* AtRel_f(long dx, long dy) const { return Px_(OffsetX_f(dx), OffsetY_f(dy), base, bpr); }
    CImVector* AtAbs(unsigned long i, unsigned long j) const { return Px_(i, j, base, bpr); }

    // The same positions in another buffer of this area's geometry, starting at first.
    CImVector* At(const CImVector* first, unsigned long rowBytes) const { return Px_(posX, posY, first, rowBytes); }
    CImVector* AtRel(long dx, long dy, const CImVector* first, unsigned long rowBytes) const {
        return Px_(OffsetX(dx), OffsetY(dy), first, rowBytes);
    }
    CImVector* AtRel_(long dx, long dy, const CImVector* first, unsigned long rowBytes) const {
        return Px_(OffsetX_(dx), OffsetY_(dy), first, rowBytes);
    }
    CImVector* AtRel_f(long dx, long dy, const CImVector* first, unsigned long rowBytes) const {
        return Px_(OffsetX_f(dx), OffsetY_f(dy), first, rowBytes);
    }
    CImVector* AtAbs(unsigned long i, unsigned long j, const CImVector* first, unsigned long rowBytes) const {
        return Px_(i, j, first, rowBytes);
    }

private:
    CImNavigator(CImage* image, unsigned char changed, const CiRect& area, int);
    static CImVector* Px_(unsigned long i, unsigned long j, const void* first, unsigned long rowBytes) {
        const char* p = static_cast<const char*>(first) +
                        static_cast<std::ptrdiff_t>(static_cast<long>(j)) * static_cast<std::ptrdiff_t>(rowBytes) +
                        static_cast<std::ptrdiff_t>(static_cast<long>(i)) * 4;
        return reinterpret_cast<CImVector*>(const_cast<char*>(p));
    }
};
VX_LAYOUT32(CImage::CImNavigator, 56);
