// CBitmap: a device-dependent bitmap resource of the registered modules, loaded on first use and
// drawn through one memory device context that every CBitmap shares. CBitmapInit names the
// resource and whether it loads at once.
#pragma once

#include "foundation/CBaseObject.h"
#include "foundation/CiRect.h"
#include "foundation/CiVector.h"

#include <windows.h>

class VX_API CBitmapInit : public CBaseObject {
public:
    CBitmapInit() : resource(0), loadNow(0) {}
    CBitmapInit(long resource_, unsigned char loadNow_) : resource(resource_), loadNow(loadNow_) {}
    CBitmapInit(const CBitmapInit& o) : CBaseObject(o), resource(o.resource), loadNow(o.loadNow) {}
    CBitmapInit& operator=(const CBitmapInit& o) {
        resource = o.resource;
        loadNow = o.loadNow;
        return *this;
    }
    ~CBitmapInit() override {}

    long resource;
    unsigned char loadNow;
};

class VX_API CBitmap : public CBaseObject {
public:
    explicit CBitmap(const CBitmapInit& init = CBitmapInit());
    // A copy names the same resource and loads a bitmap of its own when it is used.
    CBitmap(const CBitmap& o);
    CBitmap& operator=(const CBitmap& o);
    ~CBitmap() override;

    virtual unsigned char IsValid() const { return valid; }
    virtual unsigned char IsLoaded() const { return bitmap ? 1 : 0; }
    virtual unsigned char Setup(const CBitmapInit& init);
    virtual unsigned char Load();
    virtual void Dispose();

    // The whole bitmap into rect (stretched when the sizes differ), or unscaled at a point;
    // disposeAfter drops the bitmap again once drawn. False when it cannot be loaded.
    unsigned char Draw(void* dc, const CiRect& rect, unsigned char disposeAfter);
    unsigned char Draw(void* dc, const C2iVector& at, unsigned char disposeAfter);
    unsigned char LoadFromFile(const void* fileSpec);

    long Width() const { return size.x; }
    long Height() const { return size.y; }
    HBITMAP Bitmap() const { return bitmap; }
    long Resource() const { return resource; }

    // The memory device context shared by every CBitmap (made once by the plug-in application).
    static unsigned char Initialize();
    static void Terminate();
    static HDC SharedContext();

private:
    void Take(const CBitmapInit& init);

    unsigned char valid;
    long resource;
    HBITMAP bitmap;
    C2iVector size;
};
VX_LAYOUT32(CBitmap, 24);
