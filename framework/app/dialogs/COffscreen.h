// COffscreen: a memory device context holding a bitmap (its own, or one the caller keeps), used to
// read screen pixels into an image and to compose drawings before they are shown. CScreenPort: the
// device context of the whole screen.
#pragma once

#include "foundation/CBaseObject.h"
#include "foundation/CiRect.h"
#include "foundation/CiVector.h"

#include <windows.h>

class CBitmap;
class CImage;

class VX_API COffscreen : public CBaseObject {
public:
    typedef unsigned long ETransfer;  // a raster-operation code, passed to the system as is

    // A context compatible with dc holding the caller's bitmap (which stays the caller's), or a
    // compatible bitmap of rect's size made here. Depth and flag are not used.
    COffscreen(const CiRect& rect, short depth, void* dc, unsigned char flag, void* bitmap);
    // Copies share nothing: they are invalid and hold no context or bitmap.
    COffscreen(const COffscreen& o);
    COffscreen& operator=(const COffscreen& o);
    ~COffscreen() override;

    unsigned char CopyFrom(void* dc, const CiRect& rect);
    unsigned char CopyFrom(CImage& image);
    unsigned char CopyFromCBitmap(CBitmap* bitmap);
    unsigned char CopyFromCBitmap(CBitmap* bitmap, C2iVector& at);
    unsigned char CopyTo(void* dc, const CiRect& rect, ETransfer transfer);
    unsigned char CopyTo(void* dc, const C2iVector& at);
    unsigned char CopyTo(CImage& image);
    void Erase(CiRect* rect);

    void SetActiveArea(const CiRect& r) { bounds = r; }
    void ResetActiveArea() { bounds.Set(0, 0, size.y, size.x); }
    unsigned char IsValid() const { return valid; }
    HDC GetCGrafPtr() const { return dc; }
    const CiRect& Bounds() const { return bounds; }
    const C2iVector& Size() const { return size; }
    unsigned char Lock() const { return 1; }
    unsigned char IsCurrentPort() const { return 1; }

private:
    unsigned char valid;
    CiRect bounds;
    C2iVector size;
    HDC dc;
    HGDIOBJ previous;
    HBITMAP own;
};
VX_LAYOUT32(COffscreen, 44);

class VX_API CScreenPort : public CBaseObject {
public:
    CScreenPort();
    // A copy takes a screen context of its own.
    CScreenPort(const CScreenPort& o);
    CScreenPort& operator=(const CScreenPort& o);
    ~CScreenPort() override;

    unsigned char Recreate();
    unsigned char IsValid() const { return valid; }
    HDC GetCGrafPtr() const { return dc; }
    const CiRect& Rectangle() const { return rect; }

private:
    unsigned char valid;
    HDC dc;
    CiRect rect;
};
VX_LAYOUT32(CScreenPort, 28);
