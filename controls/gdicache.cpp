/*
 * Caches recoloured button bitmaps and draws 3D button faces, arrow and corner glyphs, text
 * buttons and bitmap buttons. Each cache is a keyed list: key 0 holds a header (the resource
 * instance and the six system colours last seen), and every other key holds a bitmap handle. These
 * bitmaps are built from bitmap resources, with their black, grey, silver and white table entries
 * replaced by button colours. Every lookup first compares the current system colours with the
 * header; on a change it drops all of that cache's bitmaps and rebuilds the shared dither brush.
 * Two memory DCs and the dither brush are shared by all caches and live while the use count kept
 * by GdiCacheCreate and GdiCacheDestroy stays above zero.
 */
#include "controls/gdicache.h"

#include <string.h>

#include <vector>

#include "controls/ctlinit.h"

namespace {

// Shared by every cache.
int g_useCount = 0;
// DrawButtonBitmap uses [0] for the source image and [1] for the monochrome mask; both are made by
// GdiCacheCreate and deleted when the use count reaches zero.
HDC g_dc[2] = {nullptr, nullptr};
// A checkerboard of face and highlight used for the pressed look on flat faces; any cache that
// sees the colours change replaces it for all caches.
HBRUSH g_dither = nullptr;
SunkenTestFn g_sunkenTest = nullptr;

// The colours whose change invalidates a cache, in the order of the header's colours array, which
// Refresh compares bytewise.
const int kSysColours[6] = {COLOR_BTNTEXT, COLOR_BTNSHADOW, COLOR_BTNFACE,
                            COLOR_BTNHIGHLIGHT, COLOR_HIGHLIGHT, COLOR_WINDOW};

// Bitmap colour -> system colour that replaces it.
struct Recolour {
    COLORREF from;
    int to;
};
// Only exact matches of these four RGB values are replaced; a bitmap's other colours keep their
// values.
const Recolour kRecolour[4] = {
    {RGB(0, 0, 0), COLOR_BTNTEXT},
    {RGB(0x80, 0x80, 0x80), COLOR_BTNSHADOW},
    {RGB(0xC0, 0xC0, 0xC0), COLOR_BTNFACE},
    {RGB(0xFF, 0xFF, 0xFF), COLOR_BTNHIGHLIGHT},
};

HBRUSH MakeDitherBrush() {
    COLORREF face = GetSysColor(COLOR_BTNFACE);
    COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT);
    struct {
        BITMAPINFOHEADER h;
        RGBQUAD c[2];
    } bi = {};
    bi.h.biSize = sizeof(BITMAPINFOHEADER);
    bi.h.biWidth = 8;
    bi.h.biHeight = 8;
    bi.h.biPlanes = 1;
    bi.h.biBitCount = 1;
    // Entry 0 is the face colour and entry 1 the highlight, so set bits show the highlight;
    // RGBQUAD stores blue first.
    bi.c[0] = {GetBValue(face), GetGValue(face), GetRValue(face), 0};
    bi.c[1] = {GetBValue(light), GetGValue(light), GetRValue(light), 0};
    uint32_t rows[8];
    for (int y = 0; y < 8; ++y) rows[y] = (y & 1) ? 0x55 : 0xAA;  // checkerboard, rows padded to 4 bytes
    HDC screen = GetDC(nullptr);
    HBITMAP bmp = CreateDIBitmap(screen, &bi.h, CBM_INIT, rows, reinterpret_cast<BITMAPINFO*>(&bi), DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    if (!bmp) return nullptr;
    HBRUSH brush = CreatePatternBrush(bmp);
    DeleteObject(bmp);
    return brush;
}

// Key 0 is the header and is skipped, as are entries shorter than a handle (such as those
// GdiCacheDropBitmap empties). The handle is zeroed after deletion so that a later lookup sees
// null and rebuilds instead of returning a deleted handle.
int DeleteCachedBitmap(void* data, uint32_t key, uint32_t length, intptr_t) {
    if (key != 0 && length >= sizeof(HBITMAP)) {
        HBITMAP bmp;
        memcpy(&bmp, data, sizeof bmp);
        if (bmp) DeleteObject(bmp);
        memset(data, 0, sizeof bmp);
    }
    return 1;
}

bool ReadHeader(GdiCache* cache, GdiCacheHeader* header) {
    // The header counts as present only when the returned length equals the struct's size.
    return KeyedListGet(cache, 0, header, sizeof *header) == static_cast<int32_t>(sizeof *header);
}

// Drops every bitmap when the system colours changed since the cache last looked.
void Refresh(GdiCache* cache) {
    GdiCacheHeader header;
    if (!ReadHeader(cache, &header)) return;
    COLORREF now[6];
    for (int i = 0; i < 6; ++i) now[i] = GetSysColor(kSysColours[i]);
    if (memcmp(now, header.colours, sizeof now) == 0) return;
    memcpy(header.colours, now, sizeof now);
    // The new colours are stored first, so the next lookup compares equal and rebuilds only the
    // bitmaps it asks for.
    KeyedListSet(cache, 0, &header, sizeof header);
    if (g_dither) DeleteObject(g_dither);
    g_dither = MakeDitherBrush();
    // Only this cache's bitmaps go; another cache drops its own at its next lookup, when its
    // header still holds the old colours.
    KeyedListForEach(cache, DeleteCachedBitmap, 0);
}

// The recoloured, screen-compatible copy of a bitmap resource; null when it cannot be read.
HBITMAP BuildBitmap(HINSTANCE instance, uint32_t id) {
    // An RT_BITMAP resource has no file header: a BITMAPINFOHEADER, then the colour table, then
    // the pixels.
    HRSRC res = FindResourceA(instance, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(2));  // RT_BITMAP
    if (!res) return nullptr;
    DWORD size = SizeofResource(instance, res);
    HGLOBAL mem = LoadResource(instance, res);
    const uint8_t* bytes = mem ? static_cast<const uint8_t*>(LockResource(mem)) : nullptr;
    if (!bytes || size < sizeof(BITMAPINFOHEADER)) return nullptr;
    BITMAPINFOHEADER h;
    memcpy(&h, bytes, sizeof h);
    // Only the 40-byte header form, positive width and one plane are taken; a negative height
    // (top-down rows) is allowed.
    if (h.biSize != sizeof(BITMAPINFOHEADER) || h.biWidth <= 0 || h.biHeight == 0 || h.biPlanes != 1) return nullptr;
    if (h.biBitCount != 4 && h.biBitCount != 8) return nullptr;  // 16 table entries at least
    if (h.biCompression != BI_RGB) return nullptr;
    // biClrUsed of 0 means a full table, 16 entries at 4 bits and 256 at 8; at least 16 are needed
    // because the recolouring loop reads the first 16.
    uint32_t entries = h.biClrUsed ? h.biClrUsed : (1u << h.biBitCount);
    if (entries < 16 || entries > 256) return nullptr;
    int64_t height = h.biHeight < 0 ? -static_cast<int64_t>(h.biHeight) : h.biHeight;
    // Rows are padded to 32 bits: width 10 at 4 bits is 40 bits, (40+31)/32 = 2 words, 8 bytes.
    // 64-bit arithmetic keeps a huge size from wrapping below the resource size.
    int64_t rowBytes = ((static_cast<int64_t>(h.biWidth) * h.biBitCount + 31) / 32) * 4;
    int64_t need = sizeof h + entries * 4 + rowBytes * height;
    // Example: 10x10 at 4 bits with 16 entries needs 40 + 64 + 80 = 184 bytes; a shorter resource
    // is refused.
    if (need > size) return nullptr;

    // The resource memory is only read; recolouring happens in this copy of header, table and
    // pixels.
    std::vector<uint8_t> copy(bytes, bytes + need);
    RGBQUAD* table = reinterpret_cast<RGBQUAD*>(copy.data() + sizeof h);
    COLORREF to[4];
    for (int i = 0; i < 4; ++i) to[i] = GetSysColor(kRecolour[i].to);
    for (int e = 0; e < 16; ++e) {
        COLORREF c = RGB(table[e].rgbRed, table[e].rgbGreen, table[e].rgbBlue);
        for (int i = 0; i < 4; ++i) {
            // An entry is replaced at most once: the loop stops at the first of the four colours
            // it equals.
            if (c == kRecolour[i].from) {
                table[e].rgbRed = GetRValue(to[i]);
                table[e].rgbGreen = GetGValue(to[i]);
                table[e].rgbBlue = GetBValue(to[i]);
                break;
            }
        }
    }
    HDC screen = GetDC(nullptr);
    // Made compatible with the screen so it can be selected into the shared memory DCs; SetDIBits
    // converts the recoloured DIB into it.
    HBITMAP bmp = CreateCompatibleBitmap(screen, h.biWidth, static_cast<int>(height));
    if (bmp) {
        const BITMAPINFO* info = reinterpret_cast<const BITMAPINFO*>(copy.data());
        if (!SetDIBits(screen, bmp, 0, static_cast<UINT>(height), copy.data() + sizeof h + entries * 4, info,
                       DIB_RGB_COLORS)) {
            DeleteObject(bmp);
            bmp = nullptr;
        }
    }
    ReleaseDC(nullptr, screen);
    return bmp;
}

bool LooksSunk(HDC hdc) {
    if (g_sunkenTest) return g_sunkenTest(hdc) != 0;
    // Where shadow and text map to the same device colour, a sunk fill would not show, so faces
    // stay flat.
    return GetNearestColor(hdc, GetSysColor(COLOR_BTNSHADOW)) != GetNearestColor(hdc, GetSysColor(COLOR_BTNTEXT));
}

void FillColour(HDC hdc, const RECT& r, COLORREF c) {
    COLORREF old = SetBkColor(hdc, c);
    // ETO_OPAQUE with no text fills the rectangle with the background colour; the old colour is
    // put back.
    ExtTextOutA(hdc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
    SetBkColor(hdc, old);
}

// Both line helpers are one pixel thick, half-open at the far end, and draw nothing for an empty
// or reversed span.
void HLine(HDC hdc, int x0, int x1, int y, COLORREF c) {  // [x0, x1)
    if (x1 > x0) FillColour(hdc, RECT{x0, y, x1, y + 1}, c);
}

void VLine(HDC hdc, int x, int y0, int y1, COLORREF c) {  // [y0, y1)
    if (y1 > y0) FillColour(hdc, RECT{x, y0, x + 1, y1}, c);
}

}  // namespace

GdiCache* GdiCacheCreate(HINSTANCE instance) {
    // The shared DCs are made for the first cache, and again for any that an earlier attempt
    // failed to make.
    if (g_useCount == 0 || !g_dc[0] || !g_dc[1]) {
        for (HDC& dc : g_dc) {
            if (!dc) dc = CreateCompatibleDC(nullptr);
        }
        if (!g_dc[0] || !g_dc[1]) return nullptr;
    }
    GdiCache* cache = KeyedListCreate(0);
    if (!cache) return nullptr;
    GdiCacheHeader header = {};
    header.instance = instance;
    // Colours start unset so that the first lookup records them (and makes the dither brush).
    for (COLORREF& c : header.colours) c = 0xFFFFFFFFu;
    // A non-zero result is failure: the empty list is destroyed and the use count is left
    // unchanged.
    if (KeyedListSet(cache, 0, &header, sizeof header) != 0) {
        KeyedListDestroy(cache);
        return nullptr;
    }
    ++g_useCount;
    if (!g_dither) g_dither = MakeDitherBrush();
    return cache;
}

int GdiCacheDestroy(GdiCache* cache) {
    if (cache) {
        // The bitmaps are deleted first, since the list holds only their handles.
        KeyedListForEach(cache, DeleteCachedBitmap, 0);
        KeyedListDestroy(cache);
    }
    // Each call lowers the shared count; at zero (kept from going negative) the DCs and dither
    // brush are freed, and the next GdiCacheCreate makes them again.
    if (--g_useCount <= 0) {
        g_useCount = 0;
        for (HDC& dc : g_dc) {
            if (dc) DeleteDC(dc);
            dc = nullptr;
        }
        if (g_dither) DeleteObject(g_dither);
        g_dither = nullptr;
    }
    return 1;
}

int GdiCacheUseCount() {
    return g_useCount;
}

HBRUSH GdiCacheDitherBrush() {
    return g_dither;
}

HBITMAP GdiCacheGetBitmap(GdiCache* cache, uint32_t bitmapId) {
    // Key 0 is the header, so id 0 is never a bitmap.
    if (!cache || bitmapId == 0) return nullptr;
    // After a colour change every bitmap is rebuilt on demand, so no handle recoloured with old
    // colours is returned.
    Refresh(cache);
    HBITMAP bmp = nullptr;
    // A stored null (zeroed by a refresh) counts as a miss. The handle stays the cache's: a colour
    // change, GdiCacheDropBitmap or GdiCacheDestroy deletes it, so callers must not delete it or
    // keep it past those.
    if (KeyedListGet(cache, bitmapId, &bmp, sizeof bmp) == static_cast<int32_t>(sizeof bmp) && bmp) return bmp;
    GdiCacheHeader header;
    if (!ReadHeader(cache, &header)) return nullptr;
    bmp = BuildBitmap(header.instance, bitmapId);
    if (!bmp) return nullptr;
    // When the entry cannot be stored, the new bitmap is deleted rather than handed out unowned.
    if (KeyedListSet(cache, bitmapId, &bmp, sizeof bmp) != 0) {
        DeleteObject(bmp);
        return nullptr;
    }
    return bmp;
}

int GdiCachePreload(GdiCache* cache, uint32_t bitmapId) {
    return GdiCacheGetBitmap(cache, bitmapId) ? 1 : 0;
}

void GdiCacheDropBitmap(GdiCache* cache, uint32_t bitmapId) {
    if (!cache || bitmapId == 0) return;
    HBITMAP bmp = nullptr;
    if (KeyedListGet(cache, bitmapId, &bmp, sizeof bmp) == static_cast<int32_t>(sizeof bmp) && bmp)
        DeleteObject(bmp);
    // The zero-length entry stays in the list; DeleteCachedBitmap skips it, and the next lookup's
    // length check fails, so the bitmap is rebuilt.
    if (KeyedListHas(cache, bitmapId)) KeyedListSet(cache, bitmapId, nullptr, 0);
}

void GdiSetSunkenTest(SunkenTestFn fn) {
    g_sunkenTest = fn;
}

uint32_t FaceFlagsNormalised(uint32_t flags) {
    // Disabled and pressed becomes shown down without pressed: the face is drawn in, but without
    // the sunk fill or DrawButtonBitmap's pressed overlay.
    if ((flags & kFaceDisabled) && (flags & kFacePressed)) flags = (flags & ~kFacePressed) | kFaceShownDown;
    return flags;
}

RECT DrawButtonFace(HDC hdc, const RECT* rect, RECT* contentOut, uint32_t flags) {
    flags = FaceFlagsNormalised(flags);
    bool sunk = LooksSunk(hdc);
    bool pressed = (flags & kFacePressed) != 0;
    bool down = (flags & (kFacePressed | kFaceShownDown)) != 0;
    // A face is sunk (shadow fill, frame as the inner dark line) only when pressed, not flat and
    // LooksSunk holds.
    bool flat = (flags & kFaceFlat) || !pressed || !sunk;
    COLORREF face = GetSysColor(COLOR_BTNFACE);
    COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
    COLORREF frame = GetSysColor(COLOR_WINDOWFRAME);
    COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT);
    COLORREF fill = flat ? face : shadow;
    COLORREF dark = flat ? shadow : frame;

    RECT r = *rect;
    FillColour(hdc, r, fill);
    if (flags & kFaceOutline) {
        // Unless square corners are asked for, each outline line stops a pixel short of the
        // corners, which the frame leaves unpainted.
        int c = (flags & kFaceSquareCorners) ? 0 : 1;
        HLine(hdc, r.left + c, r.right - c, r.top, frame);
        HLine(hdc, r.left + c, r.right - c, r.bottom - 1, frame);
        VLine(hdc, r.left, r.top + c, r.bottom - c, frame);
        VLine(hdc, r.right - 1, r.top + c, r.bottom - c, frame);
        InflateRect(&r, -1, -1);
    }
    // Outer top/left stop one short of the far corner; outer bottom/right are full length;
    // the inner lines span from one pixel inside.
    COLORREF outerTL = down ? frame : light;
    COLORREF innerTL = down ? dark : fill;
    COLORREF outerBR = down ? light : frame;
    COLORREF innerBR = down ? fill : dark;
    // When up, the light edge is top-left and the frame bottom-right; down swaps these and the
    // inner lines.
    HLine(hdc, r.left, r.right - 1, r.top, outerTL);
    VLine(hdc, r.left, r.top, r.bottom - 1, outerTL);
    HLine(hdc, r.left + 1, r.right - 2, r.top + 1, innerTL);
    VLine(hdc, r.left + 1, r.top + 1, r.bottom - 2, innerTL);
    HLine(hdc, r.left, r.right, r.bottom - 1, outerBR);
    VLine(hdc, r.right - 1, r.top, r.bottom, outerBR);
    HLine(hdc, r.left + 1, r.right - 1, r.bottom - 2, innerBR);
    VLine(hdc, r.right - 2, r.top + 1, r.bottom - 1, innerBR);

    // Example: a 20x10 face without outline gives content (2,2)-(18,8); when down, (3,3)-(19,9).
    RECT content = r;
    InflateRect(&content, -2, -2);
    if (down) OffsetRect(&content, 1, 1);
    bool sunkFill = pressed && sunk && !(flags & kFaceFlat);
    if (content.right > content.left && content.bottom > content.top)
        FillColour(hdc, content, sunkFill ? shadow : face);
    if (contentOut) *contentOut = content;
    return content;
}

namespace {

void ArrowLines(HDC hdc, const RECT& content, uint32_t glyph, bool endBar, COLORREF colour, int dx) {
    RECT r = content;
    bool vertical = glyph == kGlyphUp || glyph == kGlyphDown;
    // The width across the arrow's direction is capped near half the caption height by trimming
    // both sides.
    int half = GetSystemMetrics(SM_CYCAPTION) / 2;
    int w = r.right - r.left, h = r.bottom - r.top;
    int across = vertical ? w : h;
    int along = vertical ? h : w;
    int a = half - across;
    if (a <= 0) {
        // Example: half 9 with content 16 across: a = -7, shrink = 1 - (-3) = 4, leaving 8 across.
        int shrink = 1 - a / 2;
        if (vertical) {
            r.left += shrink;
            r.right -= shrink;
        } else {
            r.top += shrink;
            r.bottom -= shrink;
        }
        across -= 2 * shrink;
    }
    // Lines grow by two pixels per step, so 8 across gives n = 4 (widths 7, 5, 3, 1) unless the
    // other side is shorter.
    int n = along < across / 2 ? along : across / 2;
    if (n <= 0) return;
    int centre = (vertical ? r.left : r.top) + (across + 1) / 2;  // the middle pixel of every line
    bool towardsEnd = glyph == kGlyphDown || glyph == kGlyphRight;  // the tip lies at the far end
    // With the end bar the block is n + 2 lines: the bar lies beyond the tip after a one-pixel
    // gap, is as wide as the widest line, and the whole block is centred.
    int total = n + (endBar ? 2 : 0);
    int blockStart = (vertical ? r.top : r.left) + (along - total) / 2;
    int arrowStart = blockStart + ((endBar && !towardsEnd) ? 2 : 0);
    // dx shifts both axes; DrawArrowGlyph uses it for the disabled highlight copy.
    auto line = [&](int pos, int halfLen) {
        if (vertical)
            HLine(hdc, centre - halfLen + dx, centre + halfLen + 1 + dx, pos + dx, colour);
        else
            VLine(hdc, pos + dx, centre - halfLen + dx, centre + halfLen + 1 + dx, colour);
    };
    for (int i = 0; i < n; ++i) line(arrowStart + i, towardsEnd ? n - 1 - i : i);
    if (endBar) line(towardsEnd ? arrowStart + n + 1 : blockStart, n - 1);
}

uint32_t SingleGlyph(uint32_t flags) {
    uint32_t g = flags & (kGlyphRight | kGlyphDown | kGlyphLeft | kGlyphUp);
    // Exactly one direction bit must be set; any combination draws no glyph.
    return (g == kGlyphRight || g == kGlyphDown || g == kGlyphLeft || g == kGlyphUp) ? g : 0;
}

}  // namespace

void DrawArrowGlyph(HDC hdc, const RECT* content, uint32_t flags) {
    flags = FaceFlagsNormalised(flags);
    uint32_t glyph = SingleGlyph(flags);
    if (!glyph) return;
    bool bar = (flags & kGlyphEndBar) != 0;
    // The highlight copy, one pixel right and down, is drawn first and lies under the shadow copy.
    if (flags & kFaceDisabled) {
        ArrowLines(hdc, *content, glyph, bar, GetSysColor(COLOR_BTNHIGHLIGHT), 1);
        ArrowLines(hdc, *content, glyph, bar, GetSysColor(COLOR_BTNSHADOW), 0);
    } else {
        ArrowLines(hdc, *content, glyph, bar, GetSysColor(COLOR_BTNTEXT), 0);
    }
}

void DrawArrowButton(HDC hdc, const RECT* rect, uint32_t flags) {
    RECT content;
    DrawButtonFace(hdc, rect, &content, flags);
    DrawArrowGlyph(hdc, &content, flags);
}

void DrawTextButton(HDC hdc, const RECT* rect, uint32_t flags, const char* text) {
    RECT content;
    DrawButtonFace(hdc, rect, &content, flags);
    HFONT font = GetDialogFont();
    // Without a dialog font the DC's current font is used; font and colours are restored before
    // the glyph.
    HGDIOBJ oldFont = font ? SelectObject(hdc, font) : nullptr;
    COLORREF oldText = SetTextColor(hdc, GetSysColor(COLOR_BTNTEXT));
    COLORREF oldBk = SetBkColor(hdc, GetSysColor(COLOR_BTNFACE));
    RECT t = content;
    // The text starts 4 pixels in and is centred vertically on one line; the glyph gets an 8x8 box
    // ending 4 pixels from the right.
    t.left += 4;
    if (text) DrawTextA(hdc, text, -1, &t, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    SetTextColor(hdc, oldText);
    SetBkColor(hdc, oldBk);
    if (oldFont) SelectObject(hdc, oldFont);
    int cy = (content.top + content.bottom) / 2;
    RECT g = {content.right - 12, cy - 4, content.right - 4, cy + 4};
    DrawArrowGlyph(hdc, &g, flags);
}

void DrawBitmapButton(GdiCache* cache, HDC hdc, const RECT* rect, uint32_t bitmapId, int srcX, int srcY, int srcW,
                      int srcH, uint32_t flags) {
    RECT content;
    DrawButtonFace(hdc, rect, &content, flags);
    DrawButtonBitmap(cache, hdc, &content, bitmapId, srcX, srcY, srcW, srcH, flags);
}

namespace {

void DrawCornerGlyph(HDC hdc, const RECT& r, uint32_t flags) {
    int W = r.right - r.left, H = r.bottom - r.top;
    // e is two thirds of a dialog unit's height, rounded down to even: 13 gives 8.
    int e = GetDialogUnitHeight() * 2 / 3;
    e &= ~1;
    int smaller = (W < H ? W : H) - 2;
    // On a small button, e becomes the shorter side less 2: with e 8 on a 20x9 button, 7 <= 10, so
    // e is 7.
    if (smaller <= 4 * e / 3) e = smaller;
    if (e <= 2) return;
    int x0 = r.right - 1 - e, y0 = r.bottom - 1 - e;
    bool disabled = (flags & (kFaceDisabled | kFaceDisabledNoHighlight)) != 0;
    COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT);
    COLORREF ink = GetSysColor(disabled ? COLOR_BTNSHADOW : COLOR_BTNTEXT);
    if (flags & kGlyphCorner) {
        // kGlyphCorner draws a light right triangle and an ink copy one pixel lower in each
        // column, so only a light diagonal edge shows above the ink.
        for (int i = 0; i < e; ++i) VLine(hdc, x0 + i, y0 + e - 1 - i, y0 + e, light);
        for (int i = 1; i < e; ++i) VLine(hdc, x0 + i, y0 + e - i, y0 + e, ink);
        return;
    }
    uint32_t glyph = SingleGlyph(flags);
    if (!glyph) return;
    // Two-pixel-wide steps, one pixel shorter at each end per step; turned for each direction.
    auto triangle = [&](int side, int ox, int oy, COLORREF c) {
        // Example, side 6: columns 0-1 are 6 long from the top, 2-3 are 4 long from one down, and
        // 4-5 are 2 long from two down, pointing right; the other directions turn these lines.
        for (int s = 0; 2 * s < side; ++s) {
            int len = side - 2 * s;
            if (len <= 0) break;
            for (int k = 0; k < 2; ++k) {
                int col = 2 * s + k;
                if (col >= side) break;
                switch (glyph) {
                case kGlyphRight: VLine(hdc, ox + col, oy + s, oy + s + len, c); break;
                case kGlyphLeft: VLine(hdc, ox + side - 1 - col, oy + s, oy + s + len, c); break;
                case kGlyphDown: HLine(hdc, ox + s, ox + s + len, oy + col, c); break;
                default: HLine(hdc, ox + s, ox + s + len, oy + side - 1 - col, c); break;
                }
            }
        }
    };
    triangle(e, x0, y0, light);
    // When enabled, the ink triangle (two pixels smaller) starts one pixel right of and below the
    // light one; when disabled, at the same corner.
    int shift = disabled ? 0 : 1;
    triangle(e - 2, x0 + 1 + shift - 1, y0 + 1 + shift - 1, ink);
}

}  // namespace

void DrawButtonBitmap(GdiCache* cache, HDC hdc, const RECT* content, uint32_t bitmapId, int srcX, int srcY,
                      int srcW, int srcH, uint32_t flags) {
    flags = FaceFlagsNormalised(flags);
    // The saved state, clip included, is restored at the end.
    int saved = SaveDC(hdc);
    IntersectClipRect(hdc, content->left, content->top, content->right, content->bottom);
    int W = content->right - content->left, H = content->bottom - content->top;
    HBITMAP bmp = GdiCacheGetBitmap(cache, bitmapId);
    if (bmp && W > 0 && H > 0 && g_dc[0] && g_dc[1]) {
        BITMAP info;
        GetObjectA(bmp, sizeof info, &info);
        if (srcW == 0) srcW = info.bmWidth;
        if (srcH == 0) srcH = info.bmHeight;
        HDC image = g_dc[0];
        HGDIOBJ oldImage = SelectObject(image, bmp);
        HBITMAP doubled = nullptr;
        int w = srcW, h = srcH, sx = srcX, sy = srcY;
        HDC work = CreateCompatibleDC(hdc);
        HGDIOBJ oldWork = nullptr;
        // A source that fits twice in both directions is drawn doubled: 16x16 into 40x40 content
        // becomes 32x32; if the copy cannot be made, it is drawn at its own size.
        if (srcH <= H / 2 && srcW <= W / 2) {
            doubled = CreateCompatibleBitmap(hdc, 2 * srcW, 2 * srcH);
            if (doubled && work) {
                oldWork = SelectObject(work, doubled);
                StretchBlt(work, 0, 0, 2 * srcW, 2 * srcH, image, srcX, srcY, srcW, srcH, SRCCOPY);
                w = 2 * srcW;
                h = 2 * srcH;
                sx = sy = 0;
            }
        }
        HDC src = oldWork ? work : image;
        // Centred in the content; a larger image is cut by the clip.
        int x0 = content->left + (W - w) / 2, y0 = content->top + (H - h) / 2;

        // The mask: white where the image shows the face (or, when disabled, the highlight) colour.
        HBITMAP mask = CreateBitmap(W, H, 1, 1, nullptr);
        HDC maskDc = g_dc[1];
        HGDIOBJ oldMask = mask ? SelectObject(maskDc, mask) : nullptr;
        bool disabled = (flags & (kFaceDisabled | kFaceDisabledNoHighlight)) != 0;
        // The mask starts white, so pixels outside the image count as background. Blitting colour
        // into monochrome turns pixels equal to the source's background colour white and the rest
        // black; the second pass adds the highlight-coloured pixels.
        auto buildMask = [&](bool withHighlight) {
            PatBlt(maskDc, 0, 0, W, H, WHITENESS);
            COLORREF oldBk = SetBkColor(src, GetSysColor(COLOR_BTNFACE));
            BitBlt(maskDc, x0 - content->left, y0 - content->top, w, h, src, sx, sy, SRCCOPY);
            if (withHighlight) {
                SetBkColor(src, GetSysColor(COLOR_BTNHIGHLIGHT));
                BitBlt(maskDc, x0 - content->left, y0 - content->top, w, h, src, sx, sy, SRCPAINT);
            }
            SetBkColor(src, oldBk);
        };
        // Pressed: the face-coloured background (white in the mask) takes the sunk look.
        auto pressedOverlay = [&]() {
            bool flat = (flags & kFaceFlat) || !LooksSunk(hdc);
            HBRUSH brush = flat ? g_dither : GetSysColorBrush(COLOR_BTNSHADOW);
            if (brush) {
                HGDIOBJ oldBrush = SelectObject(hdc, brush);
                BitBlt(hdc, content->left, content->top, W, H, maskDc, 0, 0, 0xE20746);
                SelectObject(hdc, oldBrush);
            }
        };
        // In blits from the monochrome mask, black bits take the text colour and white bits the
        // background colour, so these settings keep the mask's values.
        COLORREF oldText = SetTextColor(hdc, RGB(0, 0, 0));
        COLORREF oldBk = SetBkColor(hdc, RGB(255, 255, 255));
        // When disabled, the image is not copied; it is painted from the mask, first with the
        // highlight brush offset by one pixel unless suppressed, then with the shadow brush.
        if (mask && disabled) {
            buildMask(true);
            if (!(flags & kFaceDisabledNoHighlight)) {
                HGDIOBJ oldBrush = SelectObject(hdc, GetSysColorBrush(COLOR_BTNHIGHLIGHT));
                BitBlt(hdc, content->left + 1, content->top + 1, W, H, maskDc, 0, 0, 0xB8074A);
                SelectObject(hdc, oldBrush);
            }
            HGDIOBJ oldBrush = SelectObject(hdc, GetSysColorBrush(COLOR_BTNSHADOW));
            BitBlt(hdc, content->left, content->top, W, H, maskDc, 0, 0, 0xB8074A);
            SelectObject(hdc, oldBrush);
            // Pressed goes with "disabled without the highlight" only (pressed and disabled is
            // shown down): the image keeps a face-coloured edge one pixel right of and below
            // its shadow, and the rest of the background sinks.
            if (flags & kFacePressed) {
                // Through a copy: a blit of a bitmap onto itself shifted by one is not reliable
                // for monochrome bitmaps.
                HBITMAP copy = work ? CreateBitmap(W, H, 1, 1, nullptr) : nullptr;
                HGDIOBJ oldCopy = copy ? SelectObject(work, copy) : nullptr;
                if (oldCopy) {
                    BitBlt(work, 0, 0, W, H, maskDc, 0, 0, SRCCOPY);
                    // ANDing the mask with its copy moved one pixel right and down keeps a pixel
                    // white only where the pixel up and left of it is white too; without a work DC
                    // this step is skipped.
                    BitBlt(maskDc, 1, 1, W - 1, H - 1, work, 0, 0, SRCAND);
                    SelectObject(work, oldCopy);
                }
                if (copy) DeleteObject(copy);
                pressedOverlay();
            }
        } else {
            // When enabled, the image is copied as is, and the face fill drawn earlier stays
            // around it.
            BitBlt(hdc, x0, y0, w, h, src, sx, sy, SRCCOPY);
            if (mask && (flags & kFacePressed)) {
                buildMask(false);
                pressedOverlay();
            }
        }
        SetTextColor(hdc, oldText);
        SetBkColor(hdc, oldBk);
        // Objects are deselected before deletion, and the image DC gets its old bitmap back, so
        // the cached bitmap is not left selected in a shared DC.
        if (oldMask) SelectObject(maskDc, oldMask);
        if (mask) DeleteObject(mask);
        if (oldWork) SelectObject(work, oldWork);
        if (work) DeleteDC(work);
        if (doubled) DeleteObject(doubled);
        SelectObject(image, oldImage);
    }
    // The corner glyph is drawn even when the bitmap is missing, inside the content clip.
    if (flags & kGlyphMask) DrawCornerGlyph(hdc, *content, flags);
    RestoreDC(hdc, saved);
}
