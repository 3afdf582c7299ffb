// Drawing into real device contexts: memory DCs over 32-bit DIB sections read back pixel by
// pixel, displays of every depth through the capability reader, and one window on the screen.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "clrcms.h"
#include "display_support.h"
#include "gfx/core/context.h"
#include "gfx/core/dither.h"
#include "gfx/core/engine.h"
#include "gfx/core/image.h"
#include "gfx/core/palette.h"
#include "qheap.h"

using namespace displaytest;

namespace {

// A memory DC over a top-down 32-bit DIB section.
class Surface {
public:
    // A negative biHeight makes the DIB top-down, so bits_[y * w_ + x] is window pixel (x, y).
    // 32-bit rows need no padding, so the stride is exactly w_ pixels. The default fill is magenta
    // in the DIB's blue, green, red, unused byte order, and it marks pixels that nothing drew.
    Surface(int w, int h, uint32_t fill = 0x00FF00FF) : w_(w), h_(h)
    {
        BITMAPINFO bi = {};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = w;
        bi.bmiHeader.biHeight = -h;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        // The memory DC is made compatible with the screen, and the screen DC is released at once;
        // the DIB section fixes the 32-bit format, not the DC.
        HDC screen = GetDC(nullptr);
        dc_ = CreateCompatibleDC(screen);
        ReleaseDC(nullptr, screen);
        void* bits = nullptr;
        bmp_ = CreateDIBSection(dc_, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        bits_ = static_cast<uint32_t*>(bits);
        // The DC's first bitmap is kept so the destructor can select it back before deleting the
        // DIB section, because GDI does not delete a bitmap that is still selected into a DC.
        old_ = SelectObject(dc_, bmp_);
        Fill(fill);
    }
    ~Surface()
    {
        SelectObject(dc_, old_);
        DeleteObject(bmp_);
        DeleteDC(dc_);
    }
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;
    void Fill(uint32_t v)
    {
        // GdiFlush finishes any batched GDI drawing first, so queued drawing cannot land over
        // these CPU writes.
        GdiFlush();
        for (int i = 0; i < w_ * h_; ++i) bits_[i] = v;
    }
    HDC dc() const { return dc_; }
    // Read after GdiFlush (Pixels and Fill flush; drawing through DisplayDraw* returns finished).
    uint32_t at(int x, int y) const { return bits_[y * w_ + x] & 0xFFFFFF; }
    std::vector<uint32_t> Pixels() const
    {
        GdiFlush();
        // Copies every pixel in row order with the same 24-bit mask as at, so two surfaces can be
        // compared with ==.
        std::vector<uint32_t> v(bits_, bits_ + w_ * h_);
        for (uint32_t& p : v) p &= 0xFFFFFF;
        return v;
    }
    int w() const { return w_; }
    int h() const { return h_; }

private:
    int w_, h_;
    HDC dc_ = nullptr;
    HBITMAP bmp_ = nullptr;
    HGDIOBJ old_ = nullptr;
    uint32_t* bits_ = nullptr;
};

// Reads the image's pixel bytes as blue, green, red, the same order as the DIB, so the result
// compares directly with Surface::at.
uint32_t SourceRgb(const GfxImage* im, int x, int y)
{
    const uint8_t* p = At(im, x, y);
    return Rgb(p[2], p[1], p[0]);
}

// Corners are inclusive, and the second field is the upper row, which is the smaller y in window
// order: Dest(7, 6, 301, 77) is {7, 6, 307, 82}.
GfxRect Dest(int x, int y, int w, int h)
{
    return GfxRect{x, y, x + w - 1, y + h - 1};  // window order
}

// The display keeps its background blue first, as image pixels are.
uint32_t Background(const GfxDisplay* d) { return Rgb(d->background[2], d->background[1], d->background[0]); }

// Each test starts a fresh engine and notes how many heap blocks are live. TearDown checks that
// count before EngineTerm, so a block leaked by the test fails it, while blocks the engine has
// held since EngineInit are part of the baseline.
class WindowDrawing : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(EngineInit(), 1);
        blocks_ = QHeapLiveBlocks();
    }
    void TearDown() override
    {
        EXPECT_EQ(QHeapLiveBlocks(), blocks_) << "blocks left behind";
        EngineTerm();
    }
    size_t blocks_ = 0;
};

TEST_F(WindowDrawing, DisplayCreateDescribesTheScreen)
{
    GfxDisplay* d = DisplayCreate();
    ASSERT_NE(d, nullptr);
    HDC dc = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(d->width, GetDeviceCaps(dc, HORZRES));
    EXPECT_EQ(d->height, GetDeviceCaps(dc, VERTRES));
    EXPECT_EQ(d->dpiX, GetDeviceCaps(dc, LOGPIXELSX));
    EXPECT_EQ(d->dpiY, GetDeviceCaps(dc, LOGPIXELSY));
    // GDI reports depth as bits per pixel times planes, and the display must agree.
    EXPECT_EQ(d->depth, GetDeviceCaps(dc, BITSPIXEL) * GetDeviceCaps(dc, PLANES));
    DeleteDC(dc);
    EXPECT_GT(d->depth, 8);  // the virtual screen is a true-colour one
    // A 32-bit screen reports 16777216 colours rather than 2 to the 32; at 16 bits the expectation
    // is 1 << 16 = 65536.
    EXPECT_EQ(d->colours, d->depth > 24 ? 16777216 : 1 << d->depth);
    EXPECT_EQ(DisplayGetDitherKind(d), DITHER_KIND_NEAREST);
    ASSERT_NE(d->palette, nullptr);
    EXPECT_EQ(d->palette->kind, PALETTE_UNIFORM);
    EXPECT_EQ(DisplayGetCpuStretch(d), 1);
    EXPECT_EQ(DisplayGetCpuShrink(d), 1);
    // The default background must be the button-face system colour.
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    EXPECT_EQ(Background(d), Rgb(GetRValue(face), GetGValue(face), GetBValue(face)));
    DisplayFree(d);
}

TEST_F(WindowDrawing, OneToOneRgbIsTheSource)
{
    GfxImage* im = FilledImage(IMAGE_RGB, 301, 77, 5);
    GfxDisplay* real = DisplayCreate();
    GfxDisplay* seam = MakeDisplay(32);
    // The same drawing goes through the display read from the screen and through a 32-bit one from
    // MakeDisplay, and both must copy pixels exactly.
    for (GfxDisplay* d : {real, seam}) {
        ASSERT_NE(d, nullptr);
        Surface s(320, 90);
        const GfxRect dest = Dest(7, 6, 301, 77);
        EXPECT_EQ(DisplayDrawImage(d, s.dc(), im, &dest, nullptr), 1);
        int wrong = 0;
        // Image rows run bottom-up, so window row 6 + y shows image row 76 - y: the destination's
        // top row is the image's last row.
        for (int y = 0; y < 77; ++y)
            for (int x = 0; x < 301; ++x) wrong += s.at(7 + x, 6 + y) != SourceRgb(im, x, 76 - y);
        EXPECT_EQ(wrong, 0);
        // (6, 6) is one column left of the destination's first pixel, and (308, 82) is one column
        // right of its last pixel, (307, 82).
        EXPECT_EQ(s.at(6, 6), 0xFF00FFu);  // nothing outside the destination
        EXPECT_EQ(s.at(308, 82), 0xFF00FFu);
        DisplayFree(d);
    }
    ImageFree(im);
}

TEST_F(WindowDrawing, EnlargingAndReducingByEngineOrSystem)
{
    GfxImage* im = FilledImage(IMAGE_RGB, 64, 48, 6);
    struct Case {
        const char* what;
        int dz, iz, stretch, shrink;
    };
    // A stretch or shrink flag of 1 is the engine case and 0 is the system case. Each runs at
    // 400%, from 64 x 48 to 256 x 192, and at 25%, to 16 x 12.
    const Case cases[] = {
        {"400%, engine", 4, 1, 1, 1}, {"400%, system", 4, 1, 0, 1}, {"25%, engine", 1, 4, 1, 1}, {"25%, system", 1, 4, 1, 0},
    };
    for (const Case& c : cases) {
        GfxDisplay* d = MakeDisplay(24);
        DisplaySetCpuStretch(d, c.stretch);
        DisplaySetCpuShrink(d, c.shrink);
        const int w = 64 * c.dz / c.iz, h = 48 * c.dz / c.iz;
        Surface s(w, h);
        const GfxRect dest = Dest(0, 0, w, h);
        EXPECT_EQ(DisplayDrawImage(d, s.dc(), im, &dest, nullptr), 1) << c.what;
        int wrong = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint32_t got = s.at(x, y);
                if (c.dz > 1) {
                    // Enlarging repeats each source pixel over a dz x dz block: at 400%, window
                    // pixel (13, 5) must be source pixel (3, 47 - 1) = (3, 46).
                    wrong += got != SourceRgb(im, x / c.dz, 47 - y / c.dz);
                    continue;
                }
                // A reduction may keep any pixel of its iz x iz block, so all sixteen are accepted
                // at 25%: window (2, 0) may be any source pixel in columns 8 to 11 and rows 47
                // down to 44.
                bool found = false;
                for (int j = 0; j < c.iz && !found; ++j)
                    for (int i = 0; i < c.iz && !found; ++i) found = got == SourceRgb(im, x * c.iz + i, 47 - (y * c.iz + j));
                wrong += !found;
            }
        EXPECT_EQ(wrong, 0) << c.what;
        DisplayFree(d);
    }
    ImageFree(im);
}

TEST_F(WindowDrawing, ARectangleOfTheImageFillsTheDestination)
{
    GfxImage* im = FilledImage(IMAGE_RGB, 64, 48, 17);
    GfxDisplay* d = MakeDisplay(32);
    struct Case {
        const char* what;
        GfxRect source;        // image space: top is the upper row
        int x, y, w, h;        // destination
    };
    // Source rects are {left, top, right, bottom} in image rows. The second case widens the single
    // column 63 to three window columns and keeps every row.
    const Case cases[] = {
        {"20 x 16 at 200%", {10, 30, 29, 15}, 5, 7, 40, 32},
        {"a column at 300% across, 100% down", {63, 47, 63, 0}, 0, 0, 3, 48},
        {"the whole image at 100%", {0, 47, 63, 0}, 2, 2, 64, 48},
    };
    for (const Case& c : cases) {
        Surface s(80, 60);
        const GfxRect dest = Dest(c.x, c.y, c.w, c.h);
        EXPECT_EQ(DisplayDrawImage(d, s.dc(), im, &dest, &c.source), 1) << c.what;
        // Sizes are inclusive, and the image top is the larger row, so {10, 30, 29, 15} is 20 wide
        // and 16 tall.
        const int sw = c.source.right - c.source.left + 1, sh = c.source.top - c.source.bottom + 1;
        int wrong = 0;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 80; ++x) {
                const bool in = x >= c.x && x < c.x + c.w && y >= c.y && y < c.y + c.h;
                // Each pixel is the nearest source pixel by truncation. In the 200% case, window
                // (8, 10) is 3 right and 3 down of (5, 7), so it takes source (10 + 3 * 20 / 40,
                // 30 - 3 * 16 / 32) = (11, 29). Pixels outside the destination keep the magenta
                // fill.
                const uint32_t want =
                    in ? SourceRgb(im, c.source.left + (x - c.x) * sw / c.w, c.source.top - (y - c.y) * sh / c.h)
                       : 0xFF00FFu;
                wrong += s.at(x, y) != want;
            }
        EXPECT_EQ(wrong, 0) << c.what;
    }
    DisplayFree(d);
    ImageFree(im);
}

TEST_F(WindowDrawing, FourBitImagesShowTheSixteenStandardColours)
{
    GfxImage* im = ImageCreate(IMAGE_PAL4, 16, 4, 0, 0, nullptr);  // the sixteen-colour palette
    ASSERT_NE(im, nullptr);
    GfxImage* strip = ImageAllocPaletted(im->palette, 16, 4, 4, 1, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    // Each byte holds two pixels, high nibble first, so byte x of a row is the pair 2x, 2x + 1,
    // and the sixteen pixels carry indices 0 to 15 from left to right.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) At(strip, 0, y)[x] = static_cast<uint8_t>((2 * x) << 4 | (2 * x + 1));
    const uint32_t sixteen[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0x808080,
                                  0xC0C0C0, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
    // The same strip must give the same sixteen colours at all three screen depths.
    for (int depth : {32, 24, 16}) {
        GfxDisplay* d = MakeDisplay(depth);
        Surface s(32, 8);
        const GfxRect dest = Dest(0, 0, 32, 8);
        EXPECT_EQ(DisplayDrawImage(d, s.dc(), strip, &dest, nullptr), 1);
        // At 200%, index i covers window columns 2i and 2i + 1, so column 2i + 1 on row 3 lies
        // inside that block.
        for (int i = 0; i < 16; ++i) EXPECT_EQ(s.at(2 * i + 1, 3), sixteen[i]) << depth << " " << i;
        DisplayFree(d);
    }
    ImageFree(strip);
    ImageFree(im);
}

TEST_F(WindowDrawing, PaletteScreensShowTheConvertersIndicesThroughTheColourTable)
{
    GfxImage* im = FilledImage(IMAGE_RGB, 120, 60, 7);
    struct Case {
        int depth, kind;
        DitherRowConverter converter;
    };
    // Each dither kind at each palette depth is paired with the row converter whose output the
    // screen must show.
    const Case cases[] = {
        {8, DITHER_KIND_BAYER, RowBgrToCubeOrdered},
        {8, DITHER_KIND_NEAREST, RowBgrToCubeNearest},
        {8, DITHER_KIND_STANDARD16, RowBgrToStd8Ordered},
        {4, DITHER_KIND_BAYER, RowBgrToStd4Ordered},
        {1, DITHER_KIND_BAYER, RowBgrToBitsOrdered},
    };
    for (const Case& c : cases) {
        GfxDisplay* d = MakeDisplay(c.depth);
        ASSERT_EQ(DisplaySetDitherKind(d, c.kind), 1);
        Surface s(120, 60);
        const GfxRect dest = Dest(0, 0, 120, 60);
        EXPECT_EQ(DisplayDrawImage(d, s.dc(), im, &dest, nullptr), 1);
        // One band: one conversion from the bottom row up.
        const int bits = c.depth == 8 ? 8 : c.depth;
        // Rows are padded to four bytes: 120 pixels take 120 bytes at 8 bits, 60 bytes at 4 bits,
        // and (120 + 31) / 32 * 4 = 16 bytes at 1 bit.
        const int rowBytes = ((120 * bits + 31) / 32) * 4;
        std::vector<uint8_t> out(size_t(rowBytes) * 60);
        int16_t* errors = ErrorBufferCreate(120);
        GfxPalette* bw = GfxPaletteCreate(PALETTE_BW, 0);
        // The reference run converts the whole 120 x 60 image in one call with the display's
        // dither field. It uses a black-and-white palette at depth 1 and the display's palette
        // otherwise.
        ASSERT_EQ(c.converter(nullptr, d->dither, errors, 120, 60, out.data(), rowBytes, c.depth == 1 ? bw : d->palette, 0,
                              At(im, 0, 0), im->rowBytes, nullptr, 0, 59),
                  1);
        // The error buffer comes from the heap that TearDown counts, so it is freed here.
        QHeapFree(errors);
        GfxPalette* sixteen = GfxPaletteCreate(PALETTE_SIXTEEN, 0);
        int wrong = 0;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 120; ++x) {
                // Window row y reads output row 59 - y.
                const uint8_t* row = out.data() + size_t(59 - y) * rowBytes;
                uint32_t want;
                if (c.depth == 1) {
                    // At one bit per pixel the most significant bit comes first: x = 10 is bit 5
                    // of byte 1, and a set bit is white.
                    want = (row[x / 8] >> (7 - x % 8)) & 1 ? 0xFFFFFF : 0;
                } else {
                    // At 4 bits, even columns take the high nibble and odd columns the low one.
                    const int index = c.depth == 4 ? (x % 2 ? row[x / 2] & 15 : row[x / 2] >> 4) : row[x];
                    // Indices from the 4-bit converter and from the standard-sixteen kind refer to
                    // the sixteen-colour palette; the cube kinds refer to the display's own
                    // palette.
                    const GfxPalette* p = (c.depth == 4 || c.kind == DITHER_KIND_STANDARD16) ? sixteen : d->palette;
                    const uint8_t* e = p->entries + 3 * index;
                    want = Rgb(e[2], e[1], e[0]);
                }
                wrong += s.at(x, y) != want;
            }
        EXPECT_EQ(wrong, 0) << c.depth << ", kind " << c.kind;
        GfxPaletteFree(sixteen);
        GfxPaletteFree(bw);
        DisplayFree(d);
    }
    ImageFree(im);
}

TEST_F(WindowDrawing, SixteenBitScreensShowFiveBitsAChannel)
{
    GfxImage* im = FilledImage(IMAGE_RGB, 90, 50, 8);
    for (int kind : {DITHER_KIND_DIFFUSION, DITHER_KIND_BAYER}) {
        GfxDisplay* d = MakeDisplay(16);
        ASSERT_EQ(DisplaySetDitherKind(d, kind), 1);
        Surface s(90, 50);
        const GfxRect dest = Dest(0, 0, 90, 50);
        EXPECT_EQ(DisplayDrawImage(d, s.dc(), im, &dest, nullptr), 1);
        int off = 0, distant = 0;
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 90; ++x) {
                const uint32_t got = s.at(x, y), want = SourceRgb(im, x, 49 - y);
                // Each channel must come back with its low three bits clear, as a 5-bit value
                // placed at the top of an 8-bit channel does.
                off += (got & 0x070707) != 0;
                // Dithering may move a channel by more than 16, but only rarely: fewer than 90 *
                // 50 / 20 = 225 of the 13,500 channel values may do so.
                for (int shift : {0, 8, 16}) distant += std::abs(int((got >> shift) & 0xFF) - int((want >> shift) & 0xFF)) > 16;
            }
        EXPECT_EQ(off, 0) << kind;
        EXPECT_LT(distant, 90 * 50 / 20) << kind;
        DisplayFree(d);
    }
    ImageFree(im);
}

TEST_F(WindowDrawing, CmykShowsItsRgbConversion)
{
    GfxImage* cmyk = FilledImage(IMAGE_CMYK, 40, 30, 9);
    GfxDisplay* d = MakeDisplay(32);
    Surface s(80, 60);
    const GfxRect dest = Dest(0, 0, 80, 60);
    EXPECT_EQ(DisplayDrawImage(d, s.dc(), cmyk, &dest, nullptr), 1);
    int wrong = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 80; ++x) {
            uint8_t bgr[4];
            // The window is 200% of the 40 x 30 image, so (x, y) shows source (x / 2, 29 - y / 2).
            // That pixel is converted on its own by the same basic CMYK routine, which writes blue
            // first.
            CmsBasicCmykToRgb(At(cmyk, x / 2, 29 - y / 2), 4, bgr, 4, 1, 1);
            wrong += s.at(x, y) != Rgb(bgr[2], bgr[1], bgr[0]);
        }
    EXPECT_EQ(wrong, 0);
    DisplayFree(d);
    ImageFree(cmyk);
}

// The view of a 90 x 70 image at dz:iz whose device origin is off the window's corner.
struct ZoomedView {
    GfxContext* gc;
    ViewRecord view;
    // The image rect covers the whole image, {0, height - 1, width - 1, 0}, with the top field as
    // the upper row. ViewInit fills view from the context's zoom and origins.
    ZoomedView(int dz, int iz, int ox, int oy, int height = 70, int width = 90)
    {
        gc = ViewContext(dz, iz, dz, iz, ox, oy, 0, height - 1);
        const GfxRect rect = {0, height - 1, width - 1, 0};
        ViewInit(gc, &view, &rect, 0, 0);
    }
    // Only the context is freed; the view record is held by value.
    ~ZoomedView() { GcFree(gc); }
};

TEST_F(WindowDrawing, PartialRepaintsEqualAFullPaint)
{
    GfxImage* im = FilledImage(IMAGE_RGB, 90, 70, 10);
    struct Case {
        const char* what;
        int depth, kind, dz, iz, stretch;
    };
    const Case cases[] = {
        {"ordered to the cube at 300%", 8, DITHER_KIND_BAYER, 3, 1, 1},
        {"ordered to 5 bits at 250%", 16, DITHER_KIND_BAYER, 5, 2, 1},
        {"diffused to 5 bits at 1:2", 16, DITHER_KIND_DIFFUSION, 1, 2, 1},
        {"system-enlarged at 300%", 32, DITHER_KIND_NEAREST, 3, 1, 0},
        {"engine-enlarged at 300%", 32, DITHER_KIND_NEAREST, 3, 1, 1},
    };
    for (const Case& c : cases) {
        GfxDisplay* d = MakeDisplay(c.depth);
        ASSERT_EQ(DisplaySetDitherKind(d, c.kind), 1);
        DisplaySetCpuStretch(d, c.stretch);
        ZoomedView z(c.dz, c.iz, 11, 9);
        const int W = 300, H = 230;
        // parts starts with a different fill, 0x123456, so any pixel the four partial paints miss
        // shows up as a difference.
        Surface full(W, H), parts(W, H, 0x123456);
        EXPECT_EQ(DisplayDrawView(d, z.gc, full.dc(), 0, 0, W, H, im, &z.view, nullptr), 1) << c.what;
        // Given as x, y, w, h, the four areas tile the 300 x 230 window exactly: two across the
        // top 57 rows split at x = 100, and two below split at x = 33.
        const int areas[][4] = {{0, 0, 100, 57}, {100, 0, 200, 57}, {0, 57, 33, 173}, {33, 57, 267, 173}};
        for (const auto& a : areas)
            EXPECT_EQ(DisplayDrawView(d, z.gc, parts.dc(), a[0], a[1], a[2], a[3], im, &z.view, nullptr), 1) << c.what;
        // Equal pixels show that no result depends on where a repaint starts, for the dithered and
        // the scaled cases alike.
        EXPECT_TRUE(full.Pixels() == parts.Pixels()) << c.what;
        // A small repaint inside the image: its pixels are the full paint's.
        Surface small(W, H, 0x123456);
        EXPECT_EQ(DisplayDrawView(d, z.gc, small.dc(), 120, 91, 5, 4, im, &z.view, nullptr), 1);
        int wrong = 0;
        // Only the 5 x 4 repainted area is compared; the rest of small keeps its fill.
        for (int y = 91; y < 95; ++y)
            for (int x = 120; x < 125; ++x) wrong += small.at(x, y) != full.at(x, y);
        EXPECT_EQ(wrong, 0) << c.what;
        DisplayFree(d);
    }
    ImageFree(im);
}

TEST_F(WindowDrawing, AreasOutsideTheImageTakeOnlyTheBackground)
{
    GfxImage* im = FilledImage(IMAGE_GREY, 90, 70, 11);
    GfxDisplay* d = MakeDisplay(32);
    ColorSpec bg = ColorMakeRGB(12, 34, 56);
    DisplaySetBackground(d, &bg);
    ZoomedView z(2, 1, 20, 10);   // the image covers (20, 10) to (199, 149)
    Surface s(260, 200);
    Surface full(260, 200);
    EXPECT_EQ(DisplayDrawView(d, z.gc, full.dc(), 0, 0, 260, 200, im, &z.view, nullptr), 1);
    const std::vector<uint32_t> whole = full.Pixels();
    struct Case {
        int x, y, w, h;
    };
    // Each area lies wholly outside the image: the strip right of x = 199, the rows below y = 149,
    // the corner above and left of (20, 10), and a bottom-right corner.
    const Case outside[] = {{200, 0, 60, 200}, {0, 150, 260, 50}, {0, 0, 20, 10}, {230, 170, 30, 30}};
    for (const Case& c : outside) {
        s.Fill(0xFF00FF);
        EXPECT_EQ(DisplayDrawView(d, z.gc, s.dc(), c.x, c.y, c.w, c.h, im, &z.view, nullptr), 1);
        // The area takes the background; beyond it only the image of the grid cells it touches
        // may be drawn.
        int wrong = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 260; ++x) {
                const bool in = x >= c.x && x < c.x + c.w && y >= c.y && y < c.y + c.h;
                const uint32_t got = s.at(x, y);
                if (in) wrong += got != Rgb(12, 34, 56);
                else wrong += got != 0xFF00FFu && got != whole[size_t(y) * 260 + x];
            }
        EXPECT_EQ(wrong, 0) << c.x << "," << c.y;
    }
    // Across the image's edge: background beside it, the image within.
    s.Fill(0xFF00FF);
    EXPECT_EQ(DisplayDrawView(d, z.gc, s.dc(), 0, 0, 260, 200, im, &z.view, nullptr), 1);
    // (19, 50) is one column left of the image, (200, 50) one column right of it, and (50, 150)
    // one row below it.
    EXPECT_EQ(s.at(19, 50), Rgb(12, 34, 56));
    EXPECT_EQ(s.at(200, 50), Rgb(12, 34, 56));
    EXPECT_EQ(s.at(50, 150), Rgb(12, 34, 56));
    // Image rows run bottom-up, so the image's top-left pixel is row 69 of column 0, and it lands
    // at (20, 10).
    const uint8_t g = *At(im, 0, 69);
    EXPECT_EQ(s.at(20, 10), Rgb(g, g, g));
    // Nothing to repaint.
    s.Fill(0xFF00FF);
    // A zero-width area still returns 1 and leaves the surface untouched.
    EXPECT_EQ(DisplayDrawView(d, z.gc, s.dc(), 5, 5, 0, 10, im, &z.view, nullptr), 1);
    EXPECT_EQ(s.at(5, 5), 0xFF00FFu);
    DisplayFree(d);
    ImageFree(im);
}

TEST_F(WindowDrawing, ViewsWithoutAZoomDrawNothing)
{
    GfxImage* im = FilledImage(IMAGE_RGB, 10, 10, 12);
    GfxDisplay* d = MakeDisplay(32);
    GfxContext* gc = GcCreate();
    // One zoom term is zero. ViewSetZoomRatios rejects that, so ViewInit leaves an empty view,
    // which DisplayDrawView refuses with 0.
    GcSetZoom(gc, 2, 0, 1, -1);
    ViewRecord v;
    const GfxRect rect = {0, 9, 9, 0};
    ViewInit(gc, &v, &rect, 0, 0);
    Surface s(40, 40);
    EXPECT_EQ(DisplayDrawView(d, gc, s.dc(), 0, 0, 40, 40, im, &v, nullptr), 0);
    EXPECT_EQ(s.at(0, 0), 0xFF00FFu);
    // Destinations of no width give zero zoom terms too.
    const GfxRect empty = {5, 5, 4, 9};
    EXPECT_EQ(DisplayDrawImage(d, s.dc(), im, &empty, nullptr), 0);
    // A null display, image, destination or view each returns 0 and draws nothing.
    EXPECT_EQ(DisplayDrawImage(nullptr, s.dc(), im, &rect, nullptr), 0);
    EXPECT_EQ(DisplayDrawImage(d, s.dc(), nullptr, &rect, nullptr), 0);
    EXPECT_EQ(DisplayDrawImage(d, s.dc(), im, nullptr, nullptr), 0);
    EXPECT_EQ(DisplayDrawView(d, gc, s.dc(), 0, 0, 40, 40, im, nullptr, nullptr), 0);
    EXPECT_EQ(s.at(0, 0), 0xFF00FFu);
    GcFree(gc);
    DisplayFree(d);
    ImageFree(im);
}

TEST_F(WindowDrawing, MergeModesChooseTheRasterOperation)
{
    GfxImage* im = FilledImage(IMAGE_RGB, 30, 20, 13);
    GfxDisplay* d = MakeDisplay(32);
    const uint32_t under = 0x5AC3A5;
    struct Case {
        int mode;
        uint32_t (*combine)(uint32_t dst, uint32_t src);
    };
    // Modes 1 to 4 become AND, OR, XOR and destination-AND-NOT-source; mode 0 and the unlisted
    // mode 7 copy. The last combiner masks to 24 bits because ~s sets the high byte.
    const Case cases[] = {
        {0, [](uint32_t, uint32_t s) { return s; }},
        {1, [](uint32_t t, uint32_t s) { return t & s; }},
        {2, [](uint32_t t, uint32_t s) { return t | s; }},
        {3, [](uint32_t t, uint32_t s) { return t ^ s; }},
        {4, [](uint32_t t, uint32_t s) { return t & ~s & 0xFFFFFF; }},
        {7, [](uint32_t, uint32_t s) { return s; }},
    };
    for (const Case& c : cases) {
        GfxContext* gc = GcCreate();
        GcSetMergeMode(gc, c.mode);
        Surface s(30, 20, under);
        const GfxRect dest = Dest(0, 0, 30, 20);
        EXPECT_EQ(DisplayDrawImageWithContext(d, s.dc(), im, &dest, nullptr, gc), 1);
        int wrong = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 30; ++x) wrong += s.at(x, y) != c.combine(under, SourceRgb(im, x, 19 - y));
        EXPECT_EQ(wrong, 0) << c.mode;
        // The context's mapping is given back.
        int sx, sy, tx, ty;
        GcGetZoom(gc, &sx, &sy, &tx, &ty);
        EXPECT_TRUE(sx == 1 && sy == 1 && tx == 1 && ty == 1);
        GcFree(gc);
    }
    DisplayFree(d);
    ImageFree(im);
}

// Returns 0 on every call; the cancel test expects this to stop the drawing before any pixel is
// written.
int StopAtOnce(int, int, void*) { return 0; }

TEST_F(WindowDrawing, ACancelledDrawingLeavesTheWindowAlone)
{
    GfxImage* im = FilledImage(IMAGE_RGB, 60, 40, 14);
    GfxDisplay* d = MakeDisplay(24);
    GfxContext* gc = GcCreate();
    gc->progress = StopAtOnce;
    Surface s(120, 80);
    const GfxRect dest = Dest(0, 0, 120, 80);
    EXPECT_EQ(DisplayDrawImageWithContext(d, s.dc(), im, &dest, nullptr, gc), 0);
    int touched = 0;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 120; ++x) touched += s.at(x, y) != 0xFF00FFu;
    EXPECT_EQ(touched, 0);
    GcFree(gc);
    DisplayFree(d);
    ImageFree(im);
}

TEST_F(WindowDrawing, TheSystemPaletteAndStretchModeAreGivenBack)
{
    GfxImage* im = FilledImage(IMAGE_RGB, 20, 20, 15);
    GfxDisplay* d = MakeDisplay(8);
    // LOGPALETTE holds one entry inline, and the extra entry after it makes room for palNumEntries
    // = 2.
    struct {
        LOGPALETTE head;
        PALETTEENTRY more[1];
    } lp = {};
    // 0x300 is the palette version GDI expects.
    lp.head.palVersion = 0x300;
    lp.head.palNumEntries = 2;
    // Entry 1 is white; entry 0 keeps its zeros and is black.
    lp.more[0] = {255, 255, 255, 0};
    HPALETTE system = CreatePalette(&lp.head);
    ASSERT_NE(system, nullptr);
    DisplaySetSystemPalette(d, system);
    Surface s(40, 40);
    // The DC's palette is recorded and its stretch mode set to HALFTONE, so any change the drawing
    // leaves behind will show.
    HGDIOBJ before = GetCurrentObject(s.dc(), OBJ_PAL);
    SetStretchBltMode(s.dc(), HALFTONE);
    const GfxRect dest = Dest(0, 0, 40, 40);
    EXPECT_EQ(DisplayDrawImage(d, s.dc(), im, &dest, nullptr), 1);
    EXPECT_EQ(GetCurrentObject(s.dc(), OBJ_PAL), before);
    EXPECT_EQ(GetStretchBltMode(s.dc()), HALFTONE);
    // The display's hold on the palette is dropped before the palette is deleted.
    DisplaySetSystemPalette(d, nullptr);
    DeleteObject(system);
    DisplayFree(d);
    ImageFree(im);
}

// ---- a window on the screen ----------------------------------------------------------------

struct ViewWindow {
    GfxDisplay* display;
    GfxImage* image;
    ZoomedView* view;
    int paints;
};
// Null whenever no test window is live; the procedure then leaves painting to DefWindowProcA.
ViewWindow* g_window = nullptr;

LRESULT CALLBACK ViewWindowProc(HWND wnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Only the invalid rectangle is drawn. rcPaint's right and bottom are exclusive, so
    // subtraction gives the width and height.
    if (message == WM_PAINT && g_window) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(wnd, &ps);
        const RECT& r = ps.rcPaint;
        DisplayDrawView(g_window->display, g_window->view->gc, dc, r.left, r.top, r.right - r.left, r.bottom - r.top,
                        g_window->image, &g_window->view->view, nullptr);
        ++g_window->paints;
        EndPaint(wnd, &ps);
        return 0;
    }
    // Reporting the background as erased keeps the system from filling it first; the view draws
    // the background itself.
    if (message == WM_ERASEBKGND) return 1;
    return DefWindowProcA(wnd, message, wParam, lParam);
}

// Copies the window's client pixels from its own DC into a fresh surface, so the comparison reads
// what the screen shows.
std::vector<uint32_t> Screenshot(HWND wnd, int w, int h)
{
    Surface shot(w, h, 0);
    HDC dc = GetDC(wnd);
    BitBlt(shot.dc(), 0, 0, w, h, dc, 0, 0, SRCCOPY);
    ReleaseDC(wnd, dc);
    return shot.Pixels();
}

// Dispatches every pending message without waiting, so paints queued by ShowWindow and
// InvalidateRect run before a screenshot.
void Pump()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
}

TEST_F(WindowDrawing, AWindowShowsAZoomedView)
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = ViewWindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "GfxDisplayTestView";
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    ASSERT_NE(RegisterClassA(&wc), 0);
    const int W = 280, H = 200;
    RECT frame = {0, 0, W, H};
    // WS_POPUP has no frame, so the window's size equals the W x H client area that the screenshot
    // reads.
    AdjustWindowRect(&frame, WS_POPUP, FALSE);
    // The window is topmost and shown without activation, so it sits above other windows for the
    // screenshot without taking focus.
    HWND wnd = CreateWindowExA(WS_EX_TOPMOST, "GfxDisplayTestView", "view", WS_POPUP, 40, 40,
                               frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr, wc.hInstance,
                               nullptr);
    ASSERT_NE(wnd, nullptr);
    GfxImage* im = FilledImage(IMAGE_RGB, 60, 40, 16);
    GfxDisplay* d = DisplayCreate();
    ASSERT_NE(d, nullptr);
    ZoomedView z(4, 1, 15, 12, 40, 60);   // 240 x 160 from (15, 12)
    ViewWindow state = {d, im, &z, 0};
    // Set before the window shows, so its first WM_PAINT draws the view.
    g_window = &state;
    ShowWindow(wnd, SW_SHOWNOACTIVATE);
    UpdateWindow(wnd);
    Pump();
    EXPECT_GE(state.paints, 1);
    std::vector<uint32_t> shot = Screenshot(wnd, W, H);
    const uint32_t bg = Background(d);
    int wrong = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // At 400% from (15, 12), the 60 x 40 image covers x 15 to 254 and y 12 to 171. Window
            // (x, y) shows source column (x - 15) / 4 and row 39 - (y - 12) / 4; every other pixel
            // shows the display's background.
            const bool in = x >= 15 && x < 255 && y >= 12 && y < 172;
            const uint32_t want = in ? SourceRgb(im, (x - 15) / 4, 39 - (y - 12) / 4) : bg;
            wrong += shot[size_t(y) * W + x] != want;
        }
    EXPECT_EQ(wrong, 0);
    // A repaint of a small part draws the same pixels.
    const RECT part = {101, 77, 109, 83};
    InvalidateRect(wnd, &part, FALSE);
    UpdateWindow(wnd);
    Pump();
    EXPECT_TRUE(Screenshot(wnd, W, H) == shot);
    // Cleared before the window is destroyed, because state lives on this test's stack.
    g_window = nullptr;
    DestroyWindow(wnd);
    UnregisterClassA("GfxDisplayTestView", wc.hInstance);
    DisplayFree(d);
    ImageFree(im);
}

}  // namespace
