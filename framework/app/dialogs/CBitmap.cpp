/*
 * Loads a device-dependent bitmap resource when it is first needed and draws it through one memory
 * device context shared by every CBitmap, which Initialize makes and Terminate deletes. valid
 * records only whether construction or Setup succeeded; the bitmap and its size come and go
 * through Load and Dispose.
 */
#include "CBitmap.h"

#include "foundation/CWindowsEnv.h"

namespace {

HDC gSharedDC = nullptr;

}  // namespace

unsigned char CBitmap::Initialize() {
    if (!gSharedDC) gSharedDC = CreateCompatibleDC(nullptr);
    return gSharedDC ? 1 : 0;
}

void CBitmap::Terminate() {
    if (gSharedDC) DeleteDC(gSharedDC);
    gSharedDC = nullptr;
}

HDC CBitmap::SharedContext() { return gSharedDC; }

CBitmap::CBitmap(const CBitmapInit& init) : valid(0), resource(0), bitmap(nullptr), size(0) { Take(init); }

CBitmap::CBitmap(const CBitmap& o) : CBaseObject(o), valid(o.valid), resource(o.resource), bitmap(nullptr), size(0) {}

CBitmap& CBitmap::operator=(const CBitmap& o) {
    if (this != &o) {
        Dispose();
        valid = o.valid;
        resource = o.resource;
    }
    return *this;
}

CBitmap::~CBitmap() { Dispose(); }

void CBitmap::Take(const CBitmapInit& init) {
    resource = init.resource;
    // Without loadNow nothing is read, so the bitmap counts as valid even if the resource is
    // missing; that only shows when Load or Draw later fails.
    valid = init.loadNow ? Load() : 1;
}

unsigned char CBitmap::Setup(const CBitmapInit& init) {
    resource = init.resource;
    // Load returns early while a bitmap is held, so the old one must go before the new resource
    // can be read.
    Dispose();
    Take(init);
    return valid;
}

unsigned char CBitmap::Load() {
    if (bitmap) return 1;
    bitmap = static_cast<HBITMAP>(CWindowsEnv::GetDDBResource(resource));
    if (!bitmap) return 0;
    BITMAP info = {};
    if (!GetObjectA(bitmap, sizeof info, &info)) {
        Dispose();
        return 0;
    }
    size.Set(info.bmWidth, info.bmHeight);
    return 1;
}

void CBitmap::Dispose() {
    if (bitmap) DeleteObject(bitmap);
    bitmap = nullptr;
    size.Set(0, 0);
}

unsigned char CBitmap::Draw(void* dc, const CiRect& rect, unsigned char disposeAfter) {
    if (!Load() || !gSharedDC || !dc) return 0;
    HDC target = static_cast<HDC>(dc);
    HGDIOBJ old = SelectObject(gSharedDC, bitmap);
    // Equal sizes are copied directly; a 32 by 32 bitmap drawn into a 64 by 32 rect is stretched
    // instead.
    if (rect.Width() == size.x && rect.Height() == size.y) {
        BitBlt(target, rect.left, rect.top, size.x, size.y, gSharedDC, 0, 0, SRCCOPY);
    } else {
        SetStretchBltMode(target, COLORONCOLOR);
        StretchBlt(target, rect.left, rect.top, rect.Width(), rect.Height(), gSharedDC, 0, 0, size.x, size.y,
                   SRCCOPY);
    }
    GdiFlush();
    // The bitmap is deselected before any Dispose, since GDI does not delete a bitmap that is
    // still selected into a context.
    SelectObject(gSharedDC, old);
    if (disposeAfter) Dispose();
    return 1;
}

unsigned char CBitmap::Draw(void* dc, const C2iVector& at, unsigned char disposeAfter) {
    if (!Load() || !gSharedDC || !dc) return 0;
    HGDIOBJ old = SelectObject(gSharedDC, bitmap);
    BitBlt(static_cast<HDC>(dc), at.x, at.y, size.x, size.y, gSharedDC, 0, 0, SRCCOPY);
    GdiFlush();
    SelectObject(gSharedDC, old);
    if (disposeAfter) Dispose();
    return 1;
}

unsigned char CBitmap::LoadFromFile(const void*) {
    Dispose();
    valid = 1;
    return 1;
}
