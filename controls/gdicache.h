// GDI cache and button faces: 3-D push-button faces in the system colours, arrow glyphs, and a
// per-client cache of resource bitmaps recoloured to the current system colours.
#ifndef CONTROLS_GDICACHE_H
#define CONTROLS_GDICACHE_H

#include <windows.h>
#include <stdint.h>

#include "controls/listman.h"

typedef KeyedList GdiCache;

// Button face flags.
enum : uint32_t {
    kFacePressed = 0x1,
    kFaceShownDown = 0x2,
    kFaceDisabled = 0x4,
    kFaceDisabledNoHighlight = 0x8,
    kFaceFlat = 0x10,
    kFaceSquareCorners = 0x20,
    kFaceOutline = 0x40,
    kGlyphRight = 0x100,
    kGlyphDown = 0x200,
    kGlyphLeft = 0x400,
    kGlyphUp = 0x800,
    kGlyphCorner = 0x1000,
    kGlyphEndBar = 0x4000,
    kGlyphMask = 0x1F00,
};

// Record 0 of a cache: the instance its bitmaps come from and the six system colours it was
// last built for (button text, shadow, face, highlight, selection highlight, window).
struct GdiCacheHeader {
    HINSTANCE instance;
    COLORREF colours[6];
#if UINTPTR_MAX == 0xFFFFFFFFu
    uint32_t reserved;
#endif
};
static_assert(sizeof(GdiCacheHeader) == 32, "the cache's record 0 is 32 bytes");

GdiCache* GdiCacheCreate(HINSTANCE instance);
int GdiCacheDestroy(GdiCache* cache);
HBITMAP GdiCacheGetBitmap(GdiCache* cache, uint32_t bitmapId);
int GdiCachePreload(GdiCache* cache, uint32_t bitmapId);
void GdiCacheDropBitmap(GdiCache* cache, uint32_t bitmapId);
// Number of caches alive (users of the shared device contexts and dither brush).
int GdiCacheUseCount();
HBRUSH GdiCacheDitherBrush();

// The pressed-and-disabled rule: with both 0x4 and 0x1, 0x1 becomes 0x2.
uint32_t FaceFlagsNormalised(uint32_t flags);

RECT DrawButtonFace(HDC hdc, const RECT* rect, RECT* contentOut, uint32_t flags);
void DrawArrowButton(HDC hdc, const RECT* rect, uint32_t flags);
void DrawTextButton(HDC hdc, const RECT* rect, uint32_t flags, const char* text);
void DrawBitmapButton(GdiCache* cache, HDC hdc, const RECT* rect, uint32_t bitmapId, int srcX, int srcY, int srcW,
                      int srcH, uint32_t flags);
void DrawButtonBitmap(GdiCache* cache, HDC hdc, const RECT* content, uint32_t bitmapId, int srcX, int srcY,
                      int srcW, int srcH, uint32_t flags);
// The arrow glyph of the flags inside a content rectangle.
void DrawArrowGlyph(HDC hdc, const RECT* content, uint32_t flags);

// Seam: whether a pressed face looks sunk on this device (nearest colours of button shadow and
// button text differ). Null restores the device test.
typedef int (*SunkenTestFn)(HDC hdc);
void GdiSetSunkenTest(SunkenTestFn fn);

#endif
