// CImage and GDI: drawing through StretchDIBits, filling from bitmap resources, bitmap handles and
// packed bitmaps, turning the active area into a bitmap, picture-sized and shadow images; the
// platform record and the swapper.
#include <windows.h>

#include <cstdint>
#include <cstring>

#include "foundation/CMemPool.h"
#include "foundation/CWindowsEnv.h"
#include "imaging/CImPlatformData.h"
#include "imaging/CImSwapper.h"
#include "imaging/CImage.h"
#include "imaging/VxDibReader.h"

namespace {

inline bool Empty(const CiRect& r) { return !(r.top < r.bottom && r.left < r.right); }

// Pixels per band of an unscaled draw (256 KB of buffer).
const unsigned long kBandPixels = 65536;

CiRect Meet(const CiRect& a, const CiRect& b) { return CiRect::Intersection(a, b); }

// Converts columns pixels of a stored row: 24 bits get alpha 0, 32 bits keep their fourth byte.
void ConvertRow(const unsigned char* row, unsigned long bitCount, CImVector* destination, unsigned long columns) {
    if (bitCount == 24)
        CImage::BGRScanLinetoARGB(row, destination, columns);
    else
        CImage::BGRAScanLinetoARGB(row, destination, columns);
}

// Maps edge e of a source span [s0, s1) onto the destination span [d0, d1) proportionally.
long MapEdge(long e, long s0, long s1, long d0, long d1) {
    const long long span = static_cast<long long>(s1) - s0;
    return static_cast<long>(d0 + (static_cast<long long>(e) - s0) * (static_cast<long long>(d1) - d0) / span);
}

BITMAPINFOHEADER Header32(long width, long height) {
    BITMAPINFOHEADER h;
    std::memset(&h, 0, sizeof h);
    h.biSize = sizeof h;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = 32;
    h.biCompression = BI_RGB;
    return h;
}

}  // namespace

// --- platform record ---------------------------------------------------------------------------

CImage::CPlatformData::CPlatformData(CImage* im, unsigned char changedFlag)
    : image(nullptr), changed(0), valid(0) {
    std::memset(&imageMap, 0, sizeof imageMap);
    Take_(im, changedFlag);
}

CImage::CPlatformData::CPlatformData(const CPlatformData& o) : CBaseObject(o), image(nullptr), changed(0), valid(0) {
    std::memset(&imageMap, 0, sizeof imageMap);
    if (o.valid) Take_(o.image, o.changed);
}

CImage::CPlatformData& CImage::CPlatformData::operator=(const CPlatformData& o) {
    if (this == &o) return *this;
    Drop_();
    if (o.valid) Take_(o.image, o.changed);
    return *this;
}

CImage::CPlatformData::~CPlatformData() { Drop_(); }

void CImage::CPlatformData::Take_(CImage* im, unsigned char changedFlag) {
    if (!im || !im->Hold()) return;
    imageMap.bmiHeader = Header32(static_cast<long>(im->UnitsPerRow()), static_cast<long>(im->TotalRows()));
    image = im;
    changed = changedFlag;
    valid = 1;
}

void CImage::CPlatformData::Drop_() {
    if (valid && image) image->Release(changed);
    valid = 0;
}

// --- drawing -----------------------------------------------------------------------------------

unsigned char CImage::Blit(void* dc, const CiRect& source, const CiRect& destination) {
    CPlatformData data(this, 0);
    if (!data.IsValid()) return 0;
    return BlitRect(data, dc, source, destination);
}

unsigned char CImage::Blit(void* dc, const CiRect& area) { return Blit(dc, area, area); }

unsigned char CImage::Blit(void* dc, const C2iVector& at) {
    const CiRect a = ActiveArea();
    return Blit(dc, a, CiRect(at.y, at.x, at.y + a.Height(), at.x + a.Width()));
}

unsigned char CImage::Blit(void* dc) { return Blit(dc, ActiveArea(), LogicalActiveArea()); }

// The part of the source outside the image is left out, and the destination shrinks with it in
// proportion, so a source that reaches past the image never reads past its block.
unsigned char CImage::BlitRect(CPlatformData& data, void* dc, const CiRect& source, const CiRect& destination) {
    if (!data.IsValid()) return 0;
    BITMAPINFO map = *data.ImageMap();
    const CiRect src = (source.top == 0 && source.left == 0 && source.bottom == 0 && source.right == 0) ? ActiveArea() : source;
    if (Empty(src)) return 1;
    const CiRect s = Meet(src, TotalArea());
    if (Empty(s)) return 1;
    const CiRect d(MapEdge(s.top, src.top, src.bottom, destination.top, destination.bottom),
                   MapEdge(s.left, src.left, src.right, destination.left, destination.right),
                   MapEdge(s.bottom, src.top, src.bottom, destination.top, destination.bottom),
                   MapEdge(s.right, src.left, src.right, destination.left, destination.right));
    if (d.top == d.bottom || d.left == d.right) return 1;

    CImNavigator n(this, 0, &s);
    if (!n.IsValid() || !IsHeld()) return 0;
    const unsigned long w = n.TotalX(), h = n.TotalY();
    // An unscaled draw goes in bands of rows through a small buffer, which stays in the cache
    // between its filling and GDI's copy; a stretched one needs the whole picture in one call.
    const bool unscaled = static_cast<long long>(d.right) - d.left == w && static_cast<long long>(d.bottom) - d.top == h;
    const unsigned long bandRows = unscaled ? (kBandPixels / w > 0 ? (kBandPixels / w < h ? kBandPixels / w : h) : 1) : h;
    // A decision: a buffer that cannot be had or a device context that GDI refuses draws nothing,
    // and Blit answers 0 for it as for a block that cannot be held, so that a caller never takes
    // a picture that is not on the screen for drawn.  Nothing to draw (an empty area) is 1.
    const std::uint64_t bytes = static_cast<std::uint64_t>(w) * bandRows * 4;
    if (bytes > static_cast<std::uint64_t>(static_cast<SIZE_T>(-1))) return 0;
    HGLOBAL buffer = GlobalAlloc(GMEM_FIXED, static_cast<SIZE_T>(bytes));
    if (!buffer) return 0;
    std::uint32_t* out = static_cast<std::uint32_t*>(static_cast<void*>(buffer));  // fixed: the handle is the address
    unsigned char drawn = 1;
    for (unsigned long first = 0; first < h && drawn; first += bandRows) {
        const unsigned long rows = h - first < bandRows ? h - first : bandRows;
        // Bottom-up: buffer row k holds picture row rows - 1 - k of the band.
        for (unsigned long k = 0; k < rows; ++k) {
            const CImVector* p = n.AtAbs(0, first + rows - 1 - k);
            std::uint32_t* o = out + static_cast<std::size_t>(k) * w;
            for (unsigned long x = 0; x < w; ++x) o[x] = static_cast<std::uint32_t>(p[x].Get() & 0x00FFFFFFUL);
        }
        map.bmiHeader.biWidth = static_cast<LONG>(w);
        map.bmiHeader.biHeight = static_cast<LONG>(rows);
        map.bmiHeader.biBitCount = 32;
        const int lines = unscaled ? StretchDIBits(static_cast<HDC>(dc), d.left, d.top + static_cast<long>(first), static_cast<int>(w),
                                                   static_cast<int>(rows), 0, 0, static_cast<int>(w), static_cast<int>(rows), out,
                                                   &map, DIB_RGB_COLORS, SRCCOPY)
                                   : StretchDIBits(static_cast<HDC>(dc), d.left, d.top, d.right - d.left, d.bottom - d.top, 0, 0,
                                                   static_cast<int>(w), static_cast<int>(h), out, &map, DIB_RGB_COLORS, SRCCOPY);
        GdiFlush();
        if (lines <= 0 || lines == static_cast<int>(GDI_ERROR)) drawn = 0;
    }
    GlobalFree(buffer);
    return drawn;
}

// --- loading -----------------------------------------------------------------------------------

unsigned char CImage::FromPicture(long resourceId, unsigned char) {
    const void* bytes = CWindowsEnv::GetDIBResource(resourceId);
    const unsigned long size = CWindowsEnv::GetResourceSize(MAKEINTRESOURCEA(2), resourceId);
    vx::DibLayout dib;
    if (!bytes || !vx::CheckDib(bytes, size, vx::kDibResource, dib)) return 0;
    const CiRect area = ActiveArea();
    if (Empty(area)) return 1;

    CImage* temporary = nullptr;
    CImage* target = this;
    if (static_cast<unsigned long>(area.Width()) != dib.width || static_cast<unsigned long>(area.Height()) != dib.height) {
        temporary = new CImage(SpoolEnv(), dib.width, dib.height, kResampleTempPriority);
        if (temporary && temporary->IsValid()) {
            target = temporary;
        } else {
            delete temporary;  // the picture is cropped to the active area instead
            temporary = nullptr;
        }
    }
    {
        CImNavigator n(target, 1);
        if (!n.IsValid()) {
            n.SetUnchanged();
            delete temporary;
            return 0;
        }
        const unsigned long rows = n.TotalY() < dib.height ? n.TotalY() : dib.height;
        const unsigned long columns = n.TotalX() < dib.width ? n.TotalX() : dib.width;
        for (unsigned long j = 0; j < rows; ++j) ConvertRow(vx::DibRow(bytes, dib, j), dib.bitCount, n.AtAbs(0, j), columns);
    }
    if (temporary) {
        Resample(temporary, kNearest, 0);
        delete temporary;
    }
    return 1;
}

// GetDIBits writes 32-bit rows top-down. When the active area is whole rows of the image they go
// straight into the block; otherwise through a scratch block into the area's rows.
unsigned char CImage::FromPicture(void* bitmap, unsigned char) {
    CPlatformData data(this, 1);
    if (!data.IsValid()) return 0;
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc) return 0;
    BITMAP bm;
    if (!bitmap || !GetObjectA(static_cast<HGDIOBJ>(bitmap), sizeof bm, &bm)) {
        DeleteDC(dc);
        return 0;
    }
    const CiRect area = ActiveArea();
    if (bm.bmWidth <= 0 || bm.bmHeight <= 0 || area.Width() != bm.bmWidth || area.Height() != bm.bmHeight) {
        DeleteDC(dc);
        return 0;
    }
    CImNavigator n(this, 1);
    if (!n.IsValid()) {
        n.SetUnchanged();
        DeleteDC(dc);
        return 0;
    }
    const unsigned long w = static_cast<unsigned long>(bm.bmWidth), h = static_cast<unsigned long>(bm.bmHeight);
    const bool direct = n.BytesPerRow() == w * 4;
    CMemPool* pool = CMemPool::Data();
    char* scratch = nullptr;
    void* rows = n.AtAbs(0, 0);
    if (!direct) {
        scratch = pool ? pool->Allocate(w * h * 4) : nullptr;
        if (!scratch) {
            n.SetUnchanged();
            DeleteDC(dc);
            return 0;
        }
        rows = scratch;
    }
    BITMAPINFO info;
    std::memset(&info, 0, sizeof info);
    info.bmiHeader = Header32(bm.bmWidth, -bm.bmHeight);
    HGDIOBJ old = SelectObject(dc, static_cast<HGDIOBJ>(bitmap));
    const int copied = GetDIBits(dc, static_cast<HBITMAP>(bitmap), 0, static_cast<UINT>(h), rows, &info, DIB_RGB_COLORS);
    if (old) SelectObject(dc, old);
    DeleteDC(dc);
    if (scratch) {
        if (copied > 0)
            for (unsigned long y = 0; y < h; ++y) std::memcpy(static_cast<void*>(n.AtAbs(0, y)), scratch + static_cast<std::size_t>(y) * w * 4, w * 4);
        pool->Dispose(scratch);
    }
    return copied > 0 ? 1 : 0;
}

// Pixel (x, y) of the image takes pixel (x, y) of the bitmap counted from its top-left, for the
// part of the area that the bitmap covers.
unsigned char CImage::FromPixels(tagBITMAPINFO* packed, const CiRect& area, unsigned char) {
    const CiRect a = Meet(area, ActiveArea());
    if (Empty(a)) return 1;
    vx::DibLayout dib;
    if (!packed || !vx::CheckDib(packed, vx::kDibLengthUnknown, vx::kDibPacked, dib)) return 0;
    CImNavigator n(this, 1, &a);
    if (!n.IsValid()) {
        n.SetUnchanged();
        return 0;
    }
    const unsigned long left = static_cast<unsigned long>(a.left), top = static_cast<unsigned long>(a.top);
    const unsigned long right = static_cast<unsigned long>(a.right) < dib.width ? static_cast<unsigned long>(a.right) : dib.width;
    const unsigned long bottom = static_cast<unsigned long>(a.bottom) < dib.height ? static_cast<unsigned long>(a.bottom) : dib.height;
    if (left >= right || top >= bottom) return 1;
    const unsigned long bytesPerPixel = dib.bitCount / 8;
    for (unsigned long y = top; y < bottom; ++y)
        ConvertRow(vx::DibRow(packed, dib, y) + static_cast<std::size_t>(bytesPerPixel) * left, dib.bitCount,
                   n.AtAbs(0, y - top), right - left);
    return 1;
}

// The bitmap receives the active area.
void* CImage::RasterizePicture(unsigned long, unsigned long) {
    const CiRect area = ActiveArea();
    if (Empty(area)) return nullptr;
    HDC screen = GetDC(nullptr);
    if (!screen) return nullptr;
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bitmap = mem ? CreateCompatibleBitmap(screen, area.Width(), area.Height()) : nullptr;
    if (bitmap) {
        HGDIOBJ old = SelectObject(mem, bitmap);
        const unsigned char drawn = Blit(mem, area, CiRect(0, 0, area.Height(), area.Width()));
        SelectObject(mem, old);
        if (!drawn) {
            DeleteObject(bitmap);
            bitmap = nullptr;
        }
    }
    if (mem) DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    return bitmap;
}

// --- picture-sized images ----------------------------------------------------------------------

void CImage::PictDimensions(void* bitmap, unsigned long& width, unsigned long& height) {
    BITMAP bm;
    if (!bitmap || !GetObjectA(static_cast<HGDIOBJ>(bitmap), sizeof bm, &bm)) return;
    width = static_cast<unsigned long>(bm.bmWidth);
    height = static_cast<unsigned long>(bm.bmHeight);
}

unsigned char CImage::PictDimensions(long resourceId, unsigned long& width, unsigned long& height) {
    const BITMAPINFOHEADER* h = CWindowsEnv::GetDIBResource(resourceId);
    if (!h || CWindowsEnv::GetResourceSize(MAKEINTRESOURCEA(2), resourceId) < sizeof *h || h->biSize != sizeof *h ||
        h->biWidth <= 0 || h->biHeight <= 0)
        return 0;
    width = static_cast<unsigned long>(h->biWidth);
    height = static_cast<unsigned long>(h->biHeight);
    return 1;
}

CImage* CImage::CreateFromPicture(CSpoolEnv* env, void* bitmap, unsigned char flag, long priority) {
    BITMAP bm;
    if (!bitmap || !GetObjectA(static_cast<HGDIOBJ>(bitmap), sizeof bm, &bm) || bm.bmWidth <= 0 || bm.bmHeight <= 0)
        return nullptr;
    CImage* im = new CImage(env, static_cast<unsigned long>(bm.bmWidth), static_cast<unsigned long>(bm.bmHeight), priority);
    if (im && (!im->IsValid() || !im->FromPicture(bitmap, flag))) {
        delete im;
        im = nullptr;
    }
    return im;
}

CImage* CImage::CreateFromPicture(CSpoolEnv* env, long resourceId, unsigned char flag, long priority) {
    unsigned long w = 0, h = 0;
    if (!PictDimensions(resourceId, w, h)) return nullptr;
    CImage* im = new CImage(env, w, h, priority);
    if (im && (!im->IsValid() || !im->FromPicture(resourceId, flag))) {
        delete im;
        im = nullptr;
    }
    return im;
}

namespace {

// The shadow image of a picture image, which it deletes; pictureArea, when given, receives where
// the picture lies in the shadow image's pixels.
CImage* ShadowOf(CImage* picture, const CImage::CShadowData& shadow, CiRect* pictureArea) {
    if (!picture) return nullptr;
    if (pictureArea) *pictureArea = picture->TotalArea();
    CImage* result = picture->MakeShadow(shadow);
    delete picture;
    if (result && pictureArea) {
        const C2iVector o = result->LogicalOrigin();
        pictureArea->Offset(-o.x, -o.y);
    }
    return result;
}

}  // namespace

CImage* CImage::CreateFromPicture(const CShadowData& shadow, CSpoolEnv* env, void* bitmap, unsigned char flag,
                                  long priority, CiRect* pictureArea) {
    return ShadowOf(CreateFromPicture(env, bitmap, flag, priority), shadow, pictureArea);
}

// The picture is read from the resource's own bytes, as FromPicture reads it: a bitmap loaded
// through the system would take the word ahead of a 32-bit resource's rows for a pixel and shift
// the picture by one.
CImage* CImage::CreateFromPicture(const CShadowData& shadow, CSpoolEnv* env, long resourceId, unsigned char flag,
                                  long priority, CiRect* pictureArea) {
    return ShadowOf(CreateFromPicture(env, resourceId, flag, priority), shadow, pictureArea);
}

// --- swapper -----------------------------------------------------------------------------------

CImSwapper::CImSwapper(CImage* image, const CiRect* area) : navigator(nullptr), abort(0) {
    if (!image || !image->IsValid()) return;
    const CiRect a = Meet(area ? *area : image->ActiveArea(), image->TotalArea());
    if (Empty(a)) return;
    navigator = new CImage::CImNavigator(image, 1, &a);
    Swapper();
}

CImSwapper::CImSwapper(const CImSwapper& o) : CBaseObject(o), navigator(nullptr), abort(o.abort) {}

CImSwapper& CImSwapper::operator=(const CImSwapper&) { return *this; }

CImSwapper::~CImSwapper() {
    Swapper();
    delete navigator;
}

unsigned char CImSwapper::IsValid() const { return navigator && navigator->IsValid() ? 1 : 0; }

void CImSwapper::Swapper() {
    if (!IsValid() || abort) return;
    const unsigned long w = navigator->TotalX(), h = navigator->TotalY();
    for (unsigned long i = 0; i < (h + 1) / 2; ++i) {
        CImVector* a = navigator->AtAbs(0, i);
        CImVector* b = navigator->AtAbs(0, h - 1 - i);
        for (unsigned long x = 0; x < w; ++x) {
            const unsigned long va = a[x].Get(), vb = b[x].Get();
            a[x].Set(static_cast<unsigned long>(__builtin_bswap32(static_cast<std::uint32_t>(vb))));
            b[x].Set(static_cast<unsigned long>(__builtin_bswap32(static_cast<std::uint32_t>(va))));
        }
    }
}
