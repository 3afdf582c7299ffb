/*
 * Tests the controls library's GDI bitmap cache and button drawing by drawing into 32-bit memory
 * canvases and reading their pixels back. Each test runs between ControlsInit and ControlsTerm,
 * and TearDown also clears any sunken-style hook a test installed. Cache tests build a GdiCache
 * from the test executable's own resources, fetch bitmaps by numeric id and destroy the cache at
 * the end. Drawing tests compare pixels against the current system colours. ExpectedArrow computes
 * the arrow position separately, so the drawing code is checked against an independent
 * calculation.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "controls/ctlinit.h"
#include "controls/gdicache.h"

namespace {

// A 32-bit memory canvas whose pixels the tests read back.
struct Canvas {
    HDC dc = nullptr;
    HBITMAP bmp = nullptr;
    // Bitmap that was selected into dc before bmp; the destructor puts it back so bmp is no longer
    // selected when it is deleted.
    HGDIOBJ old = nullptr;
    // Points straight into the DIB's pixels, one uint32_t per pixel, and stays valid while bmp
    // lives.
    uint32_t* bits = nullptr;
    int w, h;
    Canvas(int width, int height) : w(width), h(height) {
        BITMAPINFO bi = {};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = w;
        // A negative height makes the DIB top-down, so bits[y * w + x] is column x of row y
        // counted from the top.
        bi.bmiHeader.biHeight = -h;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        dc = CreateCompatibleDC(nullptr);
        void* p = nullptr;
        bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &p, nullptr, 0);
        bits = static_cast<uint32_t*>(p);
        old = SelectObject(dc, bmp);
        // Every pixel starts as RGB(1, 2, 3), so pixels the code under test leaves alone have a
        // known value.
        Fill(RGB(1, 2, 3));
    }
    ~Canvas() {
        SelectObject(dc, old);
        DeleteObject(bmp);
        DeleteDC(dc);
    }
    void Fill(COLORREF c) {
        // GdiFlush makes GDI finish queued drawing before the bits are touched directly; At and
        // Snapshot do the same before reading.
        GdiFlush();
        // COLORREF keeps red in the low byte, but a 32-bit DIB pixel keeps blue there, so the
        // channels are repacked as 0x00RRGGBB; At undoes this.
        for (int i = 0; i < w * h; ++i) bits[i] = (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
    }
    COLORREF At(int x, int y) const {
        GdiFlush();
        uint32_t v = bits[y * w + x];
        return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
    }
    // Bounding box of the pixels of one colour.
    RECT BoxOf(COLORREF c) const {
        // Starts inverted so that any match shrinks it; if no pixel has colour c, right stays -1,
        // which the tests read as nothing drawn.
        RECT r = {w, h, -1, -1};
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (At(x, y) == c) {
                    r.left = std::min<LONG>(r.left, x);
                    r.top = std::min<LONG>(r.top, y);
                    // Right and bottom are exclusive, as in any RECT.
                    r.right = std::max<LONG>(r.right, x + 1);
                    r.bottom = std::max<LONG>(r.bottom, y + 1);
                }
        return r;
    }
    int CountIn(int y, COLORREF c) const {
        int n = 0;
        for (int x = 0; x < w; ++x) n += At(x, y) == c;
        return n;
    }
    std::vector<uint32_t> Snapshot() const {
        GdiFlush();
        return std::vector<uint32_t>(bits, bits + w * h);
    }
};

// Reads one pixel of a bitmap that is on no canvas by selecting it into a temporary DC, then
// restores the DC's previous bitmap before deleting the DC.
COLORREF PixelOf(HBITMAP bmp, int x, int y) {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bmp);
    COLORREF c = GetPixel(dc, x, y);
    SelectObject(dc, old);
    DeleteDC(dc);
    return c;
}

HINSTANCE Exe() {
    return GetModuleHandleA(nullptr);
}

int g_sunk = 1;
// Hook for GdiSetSunkenTest: it ignores the DC and returns g_sunk, so a test fixes the value the
// drawing code receives.
int FakeSunk(HDC) {
    return g_sunk;
}

class GdiCacheTest : public ::testing::Test {
protected:
    // Asserting in SetUp stops the test before its body when ControlsInit does not return 1.
    void SetUp() override { ASSERT_EQ(ControlsInit(), 1); }
    void TearDown() override {
        // The hook is cleared before ControlsTerm so that a FakeSunk installed by one test does
        // not reach the next.
        GdiSetSunkenTest(nullptr);
        ControlsTerm();
    }
};

TEST_F(GdiCacheTest, BitmapsAreRecolouredAndRebuiltWhenTheSchemeChanges) {
    GdiCache* cache = GdiCacheCreate(Exe());
    ASSERT_TRUE(cache);
    HBITMAP bmp = GdiCacheGetBitmap(cache, 30002);
    ASSERT_TRUE(bmp);
    EXPECT_EQ(GdiCacheGetBitmap(cache, 30002), bmp) << "cached";
    // Row 0 of bitmap 30002 is expected to hold, from x = 0 to 3, button text, shadow, face and
    // highlight in the current system colours.
    EXPECT_EQ(PixelOf(bmp, 0, 0), GetSysColor(COLOR_BTNTEXT));
    EXPECT_EQ(PixelOf(bmp, 1, 0), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(PixelOf(bmp, 2, 0), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(PixelOf(bmp, 3, 0), GetSysColor(COLOR_BTNHIGHLIGHT));

    int element = COLOR_BTNSHADOW;
    COLORREF before = GetSysColor(element);
    COLORREF changed = RGB(10, 200, 30);
    // SetSysColors changes the colour for the whole session, so the saved value is put back before
    // the test ends.
    ASSERT_TRUE(SetSysColors(1, &element, &changed));
    // The next request must notice the changed shadow colour and return a bitmap with the new
    // colour at x = 1.
    HBITMAP rebuilt = GdiCacheGetBitmap(cache, 30002);
    ASSERT_TRUE(rebuilt);
    EXPECT_EQ(PixelOf(rebuilt, 1, 0), changed);
    SetSysColors(1, &element, &before);
    GdiCacheDestroy(cache);
}

TEST_F(GdiCacheTest, MissingAndDamagedBitmapsGiveNothing) {
    GdiCache* cache = GdiCacheCreate(Exe());
    ASSERT_TRUE(cache);
    EXPECT_EQ(GdiCacheGetBitmap(cache, 31999), nullptr);
    EXPECT_EQ(GdiCacheGetBitmap(cache, 30003), nullptr) << "rows beyond the resource";
    // Preloading reports 0 for an id that cannot be built and 1 for one that can; a successful
    // preload leaves an entry that KeyedListHas finds and GdiCacheDropBitmap removes.
    EXPECT_EQ(GdiCachePreload(cache, 30003), 0);
    EXPECT_EQ(GdiCachePreload(cache, 30001), 1);
    EXPECT_TRUE(KeyedListHas(cache, 30001));
    GdiCacheDropBitmap(cache, 30001);
    EXPECT_FALSE(KeyedListHas(cache, 30001));
    // Drawing a missing bitmap still draws the face.
    Canvas c(20, 20);
    RECT r = {0, 0, 20, 20};
    DrawBitmapButton(cache, c.dc, &r, 31999, 0, 0, 0, 0, 0);
    EXPECT_EQ(c.At(10, 10), GetSysColor(COLOR_BTNFACE));
    GdiCacheDestroy(cache);
}

TEST_F(GdiCacheTest, SmallBitmapsAreDoubledWhenTheyFitTwice) {
    GdiCache* cache = GdiCacheCreate(Exe());
    ASSERT_TRUE(cache);
    const COLORREF red = RGB(255, 0, 0);
    struct Case {
        int size;
        RECT expected;
    } cases[] = {
        {40, {4, 5, 36, 35}},   // 32 x 30, centred
        {30, {7, 7, 23, 22}},   // own size 16 x 15
    };
    // Bitmap 30001 has red content. At 40 x 40 it is doubled to 32 x 30 and centred at ((40 - 32)
    // / 2, (40 - 30) / 2) = (4, 5). At 30 x 30 the doubled 32 pixels do not fit, so the 16 x 15
    // original sits at ((30 - 16) / 2, (30 - 15) / 2) = (7, 7), with the odd leftover pixel
    // rounded down.
    for (const Case& k : cases) {
        Canvas c(k.size, k.size);
        RECT content = {0, 0, k.size, k.size};
        DrawButtonBitmap(cache, c.dc, &content, 30001, 0, 0, 0, 0, 0);
        RECT box = c.BoxOf(red);
        EXPECT_EQ(box.left, k.expected.left) << k.size;
        EXPECT_EQ(box.top, k.expected.top) << k.size;
        EXPECT_EQ(box.right, k.expected.right) << k.size;
        EXPECT_EQ(box.bottom, k.expected.bottom) << k.size;
    }
    GdiCacheDestroy(cache);
}

TEST_F(GdiCacheTest, PressedDisabledFaceIsShownDownNotSunk) {
    // Flags 0x5 are expected to normalise to 0x6, while 0x1 alone is left unchanged.
    EXPECT_EQ(FaceFlagsNormalised(0x5), 0x6u);
    EXPECT_EQ(FaceFlagsNormalised(0x1), 0x1u);
    GdiSetSunkenTest(FakeSunk);
    g_sunk = 1;
    Canvas a(24, 20), b(24, 20), pressed(24, 20), flat(24, 20);
    RECT r = {0, 0, 24, 20};
    RECT content;
    // With the sunken hook fixed at 1, a face drawn with 0x5 must match the 0x6 face pixel for
    // pixel; nullptr is accepted for the content rectangle.
    DrawButtonFace(a.dc, &r, &content, 0x5);
    DrawButtonFace(b.dc, &r, nullptr, 0x6);
    EXPECT_EQ(a.Snapshot(), b.Snapshot());
    EXPECT_EQ(a.At(12, 10), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(content.left, 3) << "down content moves by one";
    EXPECT_EQ(content.top, 3);

    DrawButtonFace(pressed.dc, &r, &content, 0x1);
    EXPECT_EQ(pressed.At(12, 10), GetSysColor(COLOR_BTNSHADOW)) << "pressed looks sunk";
    EXPECT_EQ(pressed.At(0, 0), GetSysColor(COLOR_WINDOWFRAME));
    DrawButtonFace(flat.dc, &r, nullptr, 0x11);
    EXPECT_EQ(flat.At(12, 10), GetSysColor(COLOR_BTNFACE)) << "flat keeps the face";

    // Raised: highlight at the top left, window frame at the bottom right.
    Canvas raised(24, 20);
    // The returned rectangle is the face's interior: on a 24-pixel-wide face it runs from 2 to 22,
    // two pixels in from each side.
    RECT inner = DrawButtonFace(raised.dc, &r, nullptr, 0);
    EXPECT_EQ(raised.At(0, 0), GetSysColor(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(raised.At(23, 19), GetSysColor(COLOR_WINDOWFRAME));
    EXPECT_EQ(raised.At(22, 0), GetSysColor(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(raised.At(23, 0), GetSysColor(COLOR_WINDOWFRAME)) << "outer top row stops one short";
    EXPECT_EQ(inner.left, 2);
    EXPECT_EQ(inner.right, 22);
}

TEST_F(GdiCacheTest, ArrowGlyphsAndTheEndBar) {
    const COLORREF text = GetSysColor(COLOR_BTNTEXT);
    Canvas up(30, 30), bar(30, 30);
    RECT r = {0, 0, 30, 30};
    // 0x800 draws an up arrow and 0x4800 adds the end bar to it; further down, 0x200 is down and
    // 0xA00 sets both up and down.
    DrawArrowButton(up.dc, &r, 0x800);
    DrawArrowButton(bar.dc, &r, 0x4800);
    RECT a = up.BoxOf(text), b = bar.BoxOf(text);
    // Checks that some text-coloured pixel exists before the box is used for counting.
    ASSERT_GE(a.right, 0);
    int n = a.bottom - a.top;
    EXPECT_GT(n, 1);
    // The glyph is n rows tall, with a one-pixel tip and a base of 2n - 1 pixels, which is also
    // the width of its box.
    EXPECT_EQ(up.CountIn(a.top, text), 1) << "the tip is one pixel";
    EXPECT_EQ(up.CountIn(a.bottom - 1, text), 2 * n - 1) << "the widest row";
    EXPECT_EQ(a.right - a.left, 2 * n - 1);
    // With the bar: one more full-width row two pixels above the tip.
    EXPECT_EQ(b.bottom - b.top, n + 2);
    EXPECT_EQ(bar.CountIn(b.top, text), 2 * n - 1);
    EXPECT_EQ(bar.CountIn(b.top + 1, text), 0);
    EXPECT_EQ(bar.CountIn(b.top + 2, text), 1);

    // A down arrow is the mirror image; a combination of directions draws none.
    Canvas down(30, 30), none(30, 30);
    DrawArrowButton(down.dc, &r, 0x200);
    RECT d = down.BoxOf(text);
    EXPECT_EQ(down.CountIn(d.top, text), 2 * n - 1);
    EXPECT_EQ(down.CountIn(d.bottom - 1, text), 1);
    DrawArrowButton(none.dc, &r, 0xA00);
    // BoxOf keeps right below zero when no pixel has the text colour, so the combined flags drew
    // nothing.
    EXPECT_LT(none.BoxOf(text).right, 0);
}

// Where the arrow's lines belong, from the system caption height and the content rectangle:
// the across axis is narrowed when the caption is no wider than it, the arrow has n lines and
// every line is centred on the pixel left + (width + 1) / 2 of the narrowed axis.
struct ArrowPlace {
    int centre;  // across position of the middle pixel
    int n;       // number of lines
};
ArrowPlace ExpectedArrow(const RECT& content, bool vertical) {
    int lo = vertical ? content.left : content.top;
    int across = vertical ? content.right - content.left : content.bottom - content.top;
    int along = vertical ? content.bottom - content.top : content.right - content.left;
    // a compares half the caption height with the across size. With half the caption 9 and across
    // 26, for example: a = -17, and shrink = 1 - (-17 / 2) = 9 because the division truncates
    // toward zero, so lo moves in by 9 and across drops to 8.
    int a = GetSystemMetrics(SM_CYCAPTION) / 2 - across;
    if (a <= 0) {
        int shrink = 1 - a / 2;
        lo += shrink;
        across -= 2 * shrink;
    }
    // Continuing the example, the centre is lo + (8 + 1) / 2 = lo + 4, and n is the smaller of
    // along and 4.
    return {lo + (across + 1) / 2, std::min(along, across / 2)};
}

TEST_F(GdiCacheTest, ArrowGlyphIsCentredWhereTheFormulaPutsIt) {
    const COLORREF text = GetSysColor(COLOR_BTNTEXT);
    // Square, small and non-square sizes, so both axes are checked when they differ.
    const SIZE sizes[] = {{30, 30}, {16, 16}, {13, 13}, {11, 11}, {20, 12}, {12, 20}};
    const struct {
        uint32_t flag;
        bool vertical;
    } directions[] = {{kGlyphUp, true}, {kGlyphDown, true}, {kGlyphLeft, false}, {kGlyphRight, false}};
    for (const SIZE& size : sizes) {
        for (const auto& d : directions) {
            Canvas c(size.cx, size.cy);
            RECT r = {0, 0, size.cx, size.cy};
            RECT content;
            // Drawn only to learn the content rectangle; the canvas is then reset so that the
            // arrow button is drawn on fresh pixels.
            DrawButtonFace(c.dc, &r, &content, 0);
            c.Fill(RGB(1, 2, 3));
            DrawArrowButton(c.dc, &r, d.flag);
            ArrowPlace want = ExpectedArrow(content, d.vertical);
            ASSERT_GT(want.n, 0);
            RECT box = c.BoxOf(text);
            int lo = d.vertical ? box.left : box.top, hi = d.vertical ? box.right : box.bottom;
            int len = d.vertical ? box.bottom - box.top : box.right - box.left;
            SCOPED_TRACE(testing::Message() << size.cx << " x " << size.cy << " glyph 0x" << std::hex << d.flag);
            // Across the arrow, the text pixels must span centre - (n - 1) to centre + n
            // exclusive, which is 2n - 1 pixels centred on centre; along the arrow they must span
            // exactly n.
            EXPECT_EQ(lo, want.centre - (want.n - 1));
            EXPECT_EQ(hi, want.centre + want.n);
            EXPECT_EQ(len, want.n);
            // The tip is the single pixel on the centre.
            int tipAlong = (d.flag == kGlyphUp) ? box.top : (d.flag == kGlyphDown) ? box.bottom - 1
                           : (d.flag == kGlyphLeft) ? box.left : box.right - 1;
            if (d.vertical) {
                EXPECT_EQ(c.CountIn(tipAlong, text), 1);
                EXPECT_EQ(c.At(want.centre, tipAlong), text);
            } else {
                // For left and right arrows, the tip column must have text at the centre and on
                // neither neighbour.
                EXPECT_EQ(c.At(tipAlong, want.centre), text);
                EXPECT_NE(c.At(tipAlong, want.centre - 1), text);
                EXPECT_NE(c.At(tipAlong, want.centre + 1), text);
            }
        }
    }
}

// The disabled faces of a bitmap: 30004 is a face-coloured 8 x 8 image with a 2 x 2 block of
// button text, drawn at its own size in the middle of a 14 x 14 face, so the block lands on
// x, y 6-7 and its edge one pixel right of and below it on (8, 7..8) and (7..8, 8).
TEST_F(GdiCacheTest, DisabledBitmapFaces) {
    GdiCache* cache = GdiCacheCreate(Exe());
    ASSERT_TRUE(cache);
    GdiSetSunkenTest(FakeSunk);
    g_sunk = 1;
    const COLORREF face = GetSysColor(COLOR_BTNFACE), shadow = GetSysColor(COLOR_BTNSHADOW),
                   light = GetSysColor(COLOR_BTNHIGHLIGHT);
    // How pixels outside the block and its edge should look: plain face, shadow, or a checkerboard
    // of face and highlight.
    enum Rest { kFace, kShadow, kDither };
    const struct {
        uint32_t flags;
        COLORREF edge;  // the pixels one right of and below the block
        Rest rest;      // the background elsewhere
        const char* what;
    } cases[] = {
        {0x4, light, kFace, "disabled: highlight copy under the shadow"},
        {0x5, light, kFace, "pressed and disabled is shown down, not sunk"},
        {0x8, face, kFace, "disabled without the highlight copy"},
        {0xC, face, kFace, "0x8 wins over 0x4"},
        {0x9, face, kShadow, "disabled without highlight, pressed: the background sinks"},
        {0x19, face, kDither, "the same on a flat face: the dither brush"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        Canvas c(14, 14);
        // Filled with the face colour first, so anything the drawing leaves alone stays face.
        c.Fill(face);
        RECT content = {0, 0, 14, 14};
        DrawButtonBitmap(cache, c.dc, &content, 30004, 0, 0, 0, 0, k.flags);
        int ditherFace = 0, ditherLight = 0;
        for (int y = 0; y < 14; ++y)
            for (int x = 0; x < 14; ++x) {
                bool block = x >= 6 && x <= 7 && y >= 6 && y <= 7;
                // The three pixels of the one-pixel edge: (8, 7), (7, 8) and (8, 8).
                bool edge = !block && x >= 7 && x <= 8 && y >= 7 && y <= 8;
                COLORREF got = c.At(x, y);
                if (block) {
                    EXPECT_EQ(got, shadow) << x << "," << y;
                } else if (edge) {
                    EXPECT_EQ(got, k.edge) << x << "," << y;
                } else if (k.rest == kDither) {
                    EXPECT_TRUE(got == face || got == light) << x << "," << y;
                    ditherFace += got == face;
                    ditherLight += got == light;
                    // Skips the left column and any pixel whose left neighbour lies in the block
                    // or its edge, where the alternation breaks; everywhere else, neighbours in a
                    // row must differ.
                    if (x > 0 && !(x - 1 >= 6 && x - 1 <= 8 && y >= 6 && y <= 8)) {
                        EXPECT_NE(got, c.At(x - 1, y)) << "checkerboard at " << x << "," << y;
                    }
                } else {
                    EXPECT_EQ(got, k.rest == kFace ? face : shadow) << x << "," << y;
                }
            }
        if (k.rest == kDither) {
            // Both dither colours must cover a real share of the 189 pixels outside the block and
            // its edge.
            EXPECT_GT(ditherFace, 50);
            EXPECT_GT(ditherLight, 50);
        }
    }
    GdiCacheDestroy(cache);
}

TEST_F(GdiCacheTest, CachesShareOneDitherBrush) {
    int base = GdiCacheUseCount();  // the library's own cache
    GdiCache* one = GdiCacheCreate(Exe());
    GdiCache* two = GdiCacheCreate(Exe());
    ASSERT_TRUE(one && two);
    // Each GdiCacheCreate adds one to the use count; the brush is shared, so destroying one cache
    // must leave the same handle alive.
    EXPECT_EQ(GdiCacheUseCount(), base + 2);
    HBRUSH brush = GdiCacheDitherBrush();
    ASSERT_TRUE(brush);
    GdiCacheDestroy(one);
    EXPECT_EQ(GdiCacheDitherBrush(), brush);
    LOGBRUSH lb;
    EXPECT_NE(GetObjectA(brush, sizeof lb, &lb), 0) << "still alive for the other cache";
    GdiCacheDestroy(two);
    // Once both caches are destroyed, the count is back at its starting value.
    EXPECT_EQ(GdiCacheUseCount(), base);
}

TEST_F(GdiCacheTest, TextButtonPutsItsGlyphAtTheRight) {
    const COLORREF text = GetSysColor(COLOR_BTNTEXT);
    Canvas c(80, 24);
    RECT r = {0, 0, 80, 24};
    RECT content;
    DrawButtonFace(c.dc, &r, &content, 0);
    c.Fill(GetSysColor(COLOR_BTNFACE));
    // The canvas was reset to the face colour after DrawButtonFace supplied the content rectangle;
    // 0x200 selects the down glyph.
    DrawTextButton(c.dc, &r, 0x200, "Ab");
    // The down-arrow glyph lies in the 8 x 8 square 12 to 4 pixels inside the content's right edge.
    int glyph = 0, beyond = 0;
    for (int y = 0; y < 24; ++y)
        for (int x = content.right - 12; x < 80; ++x) {
            bool ink = c.At(x, y) == text;
            if (x < content.right - 4) glyph += ink;
            else beyond += ink;
        }
    EXPECT_GT(glyph, 0);
    EXPECT_EQ(beyond, 0);
    // The text starts 4 pixels inside the content's left edge.
    int left = 80;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < content.right - 12; ++x)
            if (c.At(x, y) == text && x < left) left = x;
    // The first text pixel must lie 4 to 11 pixels inside the content's left edge.
    EXPECT_GE(left, content.left + 4);
    EXPECT_LT(left, content.left + 12);
}

}  // namespace
