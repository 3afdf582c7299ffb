/*
 * Wraps a memory device context holding either a bitmap the caller passes in or one made here, and
 * moves pixels between it and other contexts, CImage objects and CBitmap drawings; CScreenPort
 * holds a context for the whole screen. The constructor selects the bitmap into the new context
 * and sets valid only when every step succeeded, and each copy method returns 0 without drawing
 * while valid is 0. bounds is the active area used by the plain copies, size the full bitmap
 * extent used for stretching, erasing and reading into images. The destructor reselects the
 * original object before deleting the context and any bitmap made here.
 */
#include "COffscreen.h"

#include "CBitmap.h"
#include "imaging/CImage.h"

#include <cstring>

COffscreen::COffscreen(const CiRect& rect, short, void* context, unsigned char, void* bitmap)
    : valid(0), bounds(0), size(0), dc(nullptr), previous(nullptr), own(nullptr) {
    dc = CreateCompatibleDC(static_cast<HDC>(context));
    if (!dc) return;
    HBITMAP use = static_cast<HBITMAP>(bitmap);
    if (!use) {
        // A compatible bitmap of a memory context is monochrome: make it from the screen's when
        // no context was given.
        HDC source = static_cast<HDC>(context);
        // A screen context is borrowed only when no context was passed, and it is released as soon
        // as the bitmap exists.
        HDC screen = source ? nullptr : GetDC(nullptr);
        own = CreateCompatibleBitmap(source ? source : screen, rect.Width(), rect.Height());
        if (screen) ReleaseDC(nullptr, screen);
        use = own;
    }
    // SelectObject returns the object it replaced (for a new memory context, its default bitmap);
    // a null result means the bitmap never got in, which also covers a failed creation, since use
    // is then null.
    previous = use ? SelectObject(dc, use) : nullptr;
    // On failure everything made so far is freed and the fields are nulled, so valid stays 0 and
    // the destructor does nothing.
    if (!previous) {
        if (own) DeleteObject(own);
        own = nullptr;
        DeleteDC(dc);
        dc = nullptr;
        return;
    }
    bounds.Set(0, 0, rect.Height(), rect.Width());
    size.Set(rect.Width(), rect.Height());
    valid = 1;
}

COffscreen::COffscreen(const COffscreen& o)
    : CBaseObject(o), valid(0), bounds(o.bounds), size(o.size), dc(nullptr), previous(nullptr), own(nullptr) {}

COffscreen& COffscreen::operator=(const COffscreen& o) {
    if (this != &o) {
        bounds = o.bounds;
        size = o.size;
    }
    return *this;
}

COffscreen::~COffscreen() {
    if (!valid) return;
    // The original object goes back in first, so the bitmap made here is no longer selected when
    // it is deleted.
    SelectObject(dc, previous);
    DeleteDC(dc);
    if (own) DeleteObject(own);
}

unsigned char COffscreen::CopyFrom(void* context, const CiRect& rect) {
    if (!valid) return 0;
    // Copies bounds.right by bounds.bottom pixels from rect's top-left corner of the source into
    // this context's origin.
    BitBlt(dc, 0, 0, bounds.right, bounds.bottom, static_cast<HDC>(context), rect.left, rect.top, SRCCOPY);
    // GdiFlush pushes out batched GDI calls so the pixels are in the bitmap before the caller
    // reads them.
    GdiFlush();
    return 1;
}

unsigned char COffscreen::CopyFrom(CImage& image) {
    if (!valid) return 0;
    image.Blit(dc);
    return 1;
}

unsigned char COffscreen::CopyFromCBitmap(CBitmap* bitmap) {
    return valid && bitmap ? bitmap->Draw(dc, bounds, 0) : 0;
}

unsigned char COffscreen::CopyFromCBitmap(CBitmap* bitmap, C2iVector& at) {
    return valid && bitmap ? bitmap->Draw(dc, at, 0) : 0;
}

unsigned char COffscreen::CopyTo(void* context, const CiRect& rect, ETransfer transfer) {
    if (!valid) return 0;
    HDC target = static_cast<HDC>(context);
    // Equal sizes take a plain copy from the active area; otherwise the whole bitmap is scaled,
    // e.g. a 100x50 bitmap into a 200x100 rect is doubled in each direction.
    if (rect.Width() == bounds.Width() && rect.Height() == bounds.Height()) {
        BitBlt(target, rect.left, rect.top, rect.Width(), rect.Height(), dc, bounds.left, bounds.top, transfer);
    } else {
        SetStretchBltMode(target, COLORONCOLOR);
        StretchBlt(target, rect.left, rect.top, rect.Width(), rect.Height(), dc, 0, 0, size.x, size.y, transfer);
    }
    return 1;
}

unsigned char COffscreen::CopyTo(void* context, const C2iVector& at) {
    if (!valid) return 0;
    BitBlt(static_cast<HDC>(context), at.x, at.y, bounds.Width(), bounds.Height(), dc, bounds.left, bounds.top,
           SRCCOPY);
    GdiFlush();
    return 1;
}

// Reads the bitmap the context holds (its own, or the caller's) as 32-bit rows, bottom-up, and
// converts the part that the image's active area covers.
unsigned char COffscreen::CopyTo(CImage& image) {
    if (!valid) return 0;
    CImage::CImNavigator n(&image, 1);
    if (!n.IsValid()) return 0;
    const CiRect area = image.ActiveArea();
    const long w = size.x, h = size.y;
    if (w <= 0 || h <= 0) return 1;
    const unsigned long rowBytes = CImage::Win_RowBytes(static_cast<unsigned long>(w), 32);
    HGLOBAL memory = GlobalAlloc(GMEM_FIXED, static_cast<SIZE_T>(rowBytes) * static_cast<SIZE_T>(h));
    if (!memory) return 0;
    unsigned char* rows = static_cast<unsigned char*>(GlobalLock(memory));
    BITMAPINFO info;
    std::memset(&info, 0, sizeof info);
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    HBITMAP current = static_cast<HBITMAP>(GetCurrentObject(dc, OBJ_BITMAP));
    // GetDIBits needs the bitmap not to be selected into a context, so it is swapped out for the
    // call and put back right after.
    SelectObject(dc, previous);
    const int got = GetDIBits(dc, current, 0, static_cast<UINT>(h), rows, &info, DIB_RGB_COLORS);
    SelectObject(dc, current);
    // Rows come bottom-up because biHeight is positive: with h = 10, image row 0 is read from
    // buffer row 9. Only the part inside both the bitmap and the image's active area is converted.
    if (got == h) {
        const long cw = area.Width() < w ? area.Width() : w;
        const long ch = area.Height() < h ? area.Height() : h;
        for (long y = 0; y < ch; ++y)
            CImage::BGRAScanLinetoARGB(rows + static_cast<std::size_t>(h - 1 - y) * rowBytes,
                                       n.AtAbs(0, static_cast<unsigned long>(y)), static_cast<unsigned long>(cw));
    }
    GlobalUnlock(memory);
    GlobalFree(memory);
    return got == h ? 1 : 0;
}

void COffscreen::Erase(CiRect* rect) {
    if (!valid) return;
    RECT r = rect ? static_cast<RECT>(*rect) : RECT{0, 0, size.x, size.y};
    // ETO_OPAQUE with a character count of zero fills r with the context's background colour and
    // draws no text.
    ExtTextOutA(dc, r.left, r.top, ETO_OPAQUE, &r, "", 0, nullptr);
}

// --- CScreenPort ------------------------------------------------------------------------------------

CScreenPort::CScreenPort() : valid(1), dc(GetDC(nullptr)), rect(0) {}

// The copy asks for its own screen context, so the two destructors each release a different
// handle.
CScreenPort::CScreenPort(const CScreenPort& o) : CBaseObject(o), valid(1), dc(GetDC(nullptr)), rect(o.rect) {}

CScreenPort& CScreenPort::operator=(const CScreenPort& o) {
    // Only the rectangle is copied; each port keeps and later releases the context it got itself.
    rect = o.rect;  // the context stays this port's own
    return *this;
}

CScreenPort::~CScreenPort() {
    if (valid && dc) ReleaseDC(nullptr, dc);
}

unsigned char CScreenPort::Recreate() {
    // The old context is released before a new one is asked for, so at most one is held; the
    // result is 0 when the new one could not be had.
    if (dc) ReleaseDC(nullptr, dc);
    dc = GetDC(nullptr);
    return dc ? 1 : 0;
}
