// CImage and GDI: Blit into memory device contexts read back with GetDIBits (at the logical place,
// at a point, stretched, colours without alpha, sources reaching past the image, failures);
// pictures loaded from bitmap resources of a module of our own (24 and 32 bits, resampled,
// refused headers), from bitmap handles and from packed bitmaps; RasterizePicture; picture-sized
// and shadow images; the platform record and its copies.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "foundation/CMemPool.h"
#include "foundation/CSpoolEnv.h"
#include "foundation/CWindowsEnv.h"
#include "imaging/CImPlatformData.h"
#include "imaging/CImage.h"

namespace {

// Images and surfaces are compared as flat row-major vectors indexed y * width + x, so one
// EXPECT_EQ on two Pixels checks the size and every pixel at once.
typedef std::vector<unsigned long> Pixels;

// Pools, and the module of test pictures registered for resource look-ups.
class PicturesEnvironment : public ::testing::Environment {
public:
    // The pool comes first because every fixture's CSpoolEnv is built on CMemPool::Data(); the
    // module is then registered with CWindowsEnv so that the numeric resource ids the tests pass
    // (3001 and up) are looked up in it. A failing ASSERT here returns from SetUp and leaves the
    // later steps undone.
    void SetUp() override {
        ASSERT_EQ(1, CMemPool::Initialize(3276800, 3276800));
        module = LoadLibraryA("nxpict.dll");
        ASSERT_NE(nullptr, module);
        ASSERT_EQ(1, CWindowsEnv::AddResReference(reinterpret_cast<std::intptr_t>(module)));
    }
    // Undoes SetUp in reverse order: the module is unregistered before it is freed, and the pool
    // is terminated last, after every test's images are gone.
    void TearDown() override {
        CWindowsEnv::RemoveResReference(reinterpret_cast<std::intptr_t>(module));
        FreeLibrary(module);
        CMemPool::Terminate();
    }
    // Null until SetUp loads the library; TearDown passes it on as it stands.
    HMODULE module = nullptr;
};
// Registering during static initialisation hands the environment to gtest, which runs its SetUp
// before the first test and its TearDown after the last.
PicturesEnvironment* const gPictures =
    static_cast<PicturesEnvironment*>(::testing::AddGlobalTestEnvironment(new PicturesEnvironment));

// Every Surface starts filled with this colour. Its blue byte is 0x03, while Coded pixels all have
// blue 0x5A, so a pixel left undrawn can never be mistaken for a drawn one.
const unsigned long kBackground = 0x00010203UL;  // 0x00RRGGBB

// A memory device context holding a bitmap compatible with the screen, read back with GetDIBits.
class Surface {
public:
    // The screen's context serves only as a pattern for the compatible context and bitmap and is
    // released at once; the object the new context held is kept in old for the destructor and for
    // Read.
    Surface(int w, int h) : width(w), height(h) {
        HDC screen = GetDC(nullptr);
        dc = CreateCompatibleDC(screen);
        bitmap = CreateCompatibleBitmap(screen, w, h);
        ReleaseDC(nullptr, screen);
        old = SelectObject(dc, bitmap);
        Fill(kBackground);
    }
    // The original object goes back in first, because GDI does not delete a bitmap that is still
    // selected into a context.
    ~Surface() {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    // Splits 0x00RRGGBB into the RGB macro's bytes, so kBackground paints red 1, green 2, blue 3.
    void Fill(unsigned long rgb) {
        HBRUSH b = CreateSolidBrush(RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF));
        RECT all = {0, 0, width, height};
        FillRect(dc, &all, b);
        DeleteObject(b);
    }
    // Every pixel as 0x00RRGGBB, row by row from the top.
    Pixels Read() const {
        // GetDIBits wants a bitmap that is not selected into a context, so the bitmap is swapped
        // out for the read and back in afterwards, leaving later draws going to it.
        SelectObject(dc, old);
        Pixels p = ReadBitmap(bitmap, width, height);
        SelectObject(dc, bitmap);
        return p;
    }
    // The negative height asks for top-down rows, so the vector's first row is the picture's top
    // row, as in Expect. At 32 bits a row has no padding, and each value reads as 0x00RRGGBB once
    // the fourth byte is masked off.
    static Pixels ReadBitmap(HBITMAP bmp, int w, int h) {
        BITMAPINFO bi = {};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = w;
        bi.bmiHeader.biHeight = -h;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        std::vector<std::uint32_t> raw(static_cast<std::size_t>(w) * h);
        HDC m = CreateCompatibleDC(nullptr);
        const int got = GetDIBits(m, bmp, 0, static_cast<UINT>(h), raw.data(), &bi, DIB_RGB_COLORS);
        DeleteDC(m);
        // Records a failure when fewer than h rows are copied but still returns the vector, so the
        // comparison that follows reports as well.
        EXPECT_EQ(h, got);
        Pixels p;
        for (std::uint32_t v : raw) p.push_back(v & 0x00FFFFFFUL);
        return p;
    }
    int width, height;
    HDC dc;

private:
    HBITMAP bitmap;
    // The object the fresh context held when it was made; Read and the destructor select it back.
    HGDIOBJ old;
};

// A 32-bit top-down DIB section with given pixels (0xAARRGGBB), for bitmap handles.
struct DibSection {
    // The negative height makes the section top-down, so p[y * w + x] lands at (x, y); the values
    // are copied whole, keeping the top byte in the fourth byte of each pixel. GdiFlush completes
    // any batched GDI work before the handle is used.
    DibSection(int w, int h, const Pixels& p) {
        BITMAPINFO bi = {};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = w;
        bi.bmiHeader.biHeight = -h;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        bitmap = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        std::uint32_t* q = static_cast<std::uint32_t*>(bits);
        for (std::size_t k = 0; k < p.size(); ++k) q[k] = static_cast<std::uint32_t>(p[k]);
        GdiFlush();
    }
    ~DibSection() { DeleteObject(bitmap); }
    HBITMAP bitmap = nullptr;
};

// Each test gets its own CSpoolEnv; the images a test makes are locals of its body and are
// destroyed before this fixture, so env outlives them.
class Pictures : public ::testing::Test {
protected:
    // Built on the data pool, which the global environment's SetUp has already initialised by the
    // time gtest constructs the fixture.
    Pictures() : env(CMemPool::Data(), 32, 4, CSpoolEnv::kAccessTime, nullptr, 1) {}

    // IsValid is checked with a non-fatal EXPECT, so the image is returned even when it failed.
    std::unique_ptr<CImage> Make(unsigned long w, unsigned long h) {
        std::unique_ptr<CImage> im(new CImage(&env, w, h, 0));
        EXPECT_TRUE(im->IsValid());
        return im;
    }
    // p must hold at least w * h values, row-major. AtAbs addresses absolute pixels, so the
    // contents do not depend on any active area or logical origin set later.
    std::unique_ptr<CImage> Make(unsigned long w, unsigned long h, const Pixels& p) {
        auto im = Make(w, h);
        const CiRect all = im->TotalArea();
        CImage::CImNavigator n(im.get(), 1, &all);
        for (unsigned long y = 0; y < h; ++y)
            for (unsigned long x = 0; x < w; ++x) n.AtAbs(x, y)->Set(p[y * w + x]);
        return im;
    }
    // Reads the whole total area, with its size taken from the navigator rather than from
    // arguments, in the same row-major order as Coded and Picture.
    static Pixels Get(CImage* im) {
        const CiRect all = im->TotalArea();
        CImage::CImNavigator n(im, 0, &all);
        Pixels p;
        for (unsigned long y = 0; y < n.TotalY(); ++y)
            for (unsigned long x = 0; x < n.TotalX(); ++x) p.push_back(n.AtAbs(x, y)->Get());
        return p;
    }
    // Marking the block discardable and purging it makes later calls that need to hold the block
    // fail; the tests use this as "a block that cannot be held".
    static void Purge(CImage* im) {
        im->SetDiscardable(1);
        ASSERT_EQ(1, im->Purge());
    }

    CSpoolEnv env;
};

// Pixels that tell where they came from: red the column, green the row, alpha varying.
Pixels Coded(unsigned long w, unsigned long h) {
    // The MakeARGB arguments are alpha, red, green, blue, so pixel (3, 2) is 0x1703025A: alpha 7 x
    // 3 + 2 = 23, red 3, green 2. The red and green bytes are x and y themselves, and the images
    // made here stay under 256 on each side.
    Pixels p;
    for (unsigned long y = 0; y < h; ++y)
        for (unsigned long x = 0; x < w; ++x) p.push_back(CImVector::MakeARGB((x * 7 + y) & 0xFF, x, y, 0x5A));
    return p;
}

// The surface expected after drawing: rgb(x, y) for the pixels drawn, the background elsewhere.
template <class F>
Pixels Expect(int w, int h, F drawn) {
    // Fills a w x h row-major vector from drawn(x, y), matching Surface::Read.
    Pixels p;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p.push_back(drawn(x, y));
    return p;
}

// --- Blit --------------------------------------------------------------------------------------

TEST_F(Pictures, BlitDrawsTheActiveAreaAtItsLogicalPlace) {
    // A 100 x 60 image whose pixels each encode their own position.
    const Pixels px = Coded(100, 60);
    auto im = Make(100, 60, px);
    // CiRect takes top, left, bottom, right, so this area is 50 rows by 80 columns, while the
    // image has only 60 rows.
    im->SetActiveArea(CiRect(0, 0, 50, 80));
    im->SetLogicalOrigin(C2iVector(10, 20));
    Surface s(120, 90);
    ASSERT_EQ(1, im->Blit(s.dc));
    // With the origin at (10, 20), surface pixel (10, 20) shows image pixel (0, 0) and (89, 69)
    // shows (79, 49); all other pixels keep the background.
    EXPECT_EQ(Expect(120, 90, [&](int x, int y) {
                  if (x < 10 || x >= 90 || y < 20 || y >= 70) return kBackground;
                  return px[static_cast<std::size_t>((y - 20) * 100 + x - 10)] & 0xFFFFFF;
              }),
              s.Read());
    // Blit holds the image's block only while it draws.
    EXPECT_EQ(0UL, im->HoldCount()) << "the hold ends with the draw";
}

TEST_F(Pictures, BlitAtAPointOntoItselfAndStretched) {
    const Pixels px = Coded(40, 30);
    auto im = Make(40, 30, px);
    auto img = [&](long x, long y) { return px[static_cast<std::size_t>(y * 40 + x)] & 0xFFFFFF; };
    // Each case draws onto a fresh 70 x 55 surface. The single-rectangle form draws that area at
    // its own place. In the stretched case, source rows 5 to 15 by columns 7 to 17 go to
    // destination rows 30 to 50 by columns 40 to 60, so surface (41, 31) shows image (7, 5). An
    // empty CiRect(0) source stands for the whole active area: 30 rows by 40 columns, here into a
    // 30 by 40 destination.
    struct Case {
        const char* name;
        std::function<unsigned char(CImage*, HDC)> draw;
        std::function<unsigned long(int, int)> want;
    } const cases[] = {
        {"the active area unscaled at a point",
         [](CImage* i, HDC dc) {
             // Rows 5 to 25 and columns 7 to 37 of the image.
             i->SetActiveArea(CiRect(5, 7, 25, 37));
             // The area's top-left pixel, image (7, 5), lands at the point (3, 4); the area ends
             // at row 24 because the image has only 30 rows.
             return i->Blit(dc, C2iVector(3, 4));
         },
         [&](int x, int y) { return x >= 3 && x < 33 && y >= 4 && y < 24 ? img(x - 3 + 7, y - 4 + 5) : kBackground; }},
        {"an area onto itself",
         [](CImage* i, HDC dc) { return i->Blit(dc, CiRect(2, 6, 12, 30)); },
         [&](int x, int y) { return x >= 6 && x < 30 && y >= 2 && y < 12 ? img(x, y) : kBackground; }},
        {"twice the size: every pixel becomes 2 x 2",
         [](CImage* i, HDC dc) { return i->Blit(dc, CiRect(5, 7, 15, 17), CiRect(30, 40, 50, 60)); },
         [&](int x, int y) { return x >= 40 && x < 60 && y >= 30 && y < 50 ? img(7 + (x - 40) / 2, 5 + (y - 30) / 2) : kBackground; }},
        {"the whole active area by default",
         [](CImage* i, HDC dc) { return i->Blit(dc, CiRect(0), CiRect(1, 2, 31, 42)); },
         [&](int x, int y) { return x >= 2 && x < 42 && y >= 1 && y < 31 ? img(x - 2, y - 1) : kBackground; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case changes the active area, so each case starts again from the whole image.
        im->ResetActiveArea();
        Surface s(70, 55);
        ASSERT_EQ(1, c.draw(im.get(), s.dc));
        EXPECT_EQ(Expect(70, 55, c.want), s.Read());
    }
}

// Unscaled draws go to GDI in bands of rows: a tall picture over several bands, and rows wider
// than a band's worth of pixels, one row at a time.
TEST_F(Pictures, LargeUnscaledDrawsInBands) {
    // Each surface is slightly larger than its image, so pixels drawn outside the offset image
    // would show against the background.
    struct Case {
        const char* name;
        unsigned long w, h;
        int sw, sh, x, y;
    } const cases[] = {
        {"five bands and a part", 1000, 300, 1010, 305, 7, 3},
        {"rows wider than a band", 70000, 3, 70002, 5, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pixels px;
        for (unsigned long y = 0; y < c.h; ++y)
            for (unsigned long x = 0; x < c.w; ++x) px.push_back(CImVector::MakeARGB(x & 0xFF, x & 0xFF, y & 0xFF, (x >> 8) & 0xFF));
        auto im = Make(c.w, c.h, px);
        Surface s(c.sw, c.sh);
        ASSERT_EQ(1, im->Blit(s.dc, C2iVector(c.x, c.y)));
        // A mismatch under EXPECT_TRUE does not print the vectors, which run to 350,000 pixels in
        // the wide case.
        EXPECT_TRUE(Expect(c.sw, c.sh, [&](int x, int y) {
                        const long ix = x - c.x, iy = y - c.y;
                        if (ix < 0 || iy < 0 || ix >= static_cast<long>(c.w) || iy >= static_cast<long>(c.h)) return kBackground;
                        return px[static_cast<std::size_t>(iy) * c.w + static_cast<std::size_t>(ix)] & 0xFFFFFF;
                    }) == s.Read());
    }
}

// The alphas run from 0x00 to 0xFF, and the colour must arrive unchanged whatever the alpha is,
// with no blending into the background.
TEST_F(Pictures, ColoursReachGdiWithoutAlpha) {
    struct Case {
        unsigned long pixel, drawn;
    } const cases[] = {
        {0x80FF0000UL, 0xFF0000UL}, {0x00123456UL, 0x123456UL}, {0xFF000000UL, 0x000000UL},
        {0x7FFFFFFFUL, 0xFFFFFFUL}, {0x01FEDCBAUL, 0xFEDCBAUL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pixel);
        auto im = Make(3, 2, Pixels(6, c.pixel));
        Surface s(4, 3);
        ASSERT_EQ(1, im->Blit(s.dc));
        // The 3 x 2 image sits at the top-left of the 4 x 3 surface: two rows of three drawn
        // pixels followed by background, then a row of background.
        EXPECT_EQ((Pixels{c.drawn, c.drawn, c.drawn, kBackground, c.drawn, c.drawn, c.drawn, kBackground, kBackground,
                          kBackground, kBackground, kBackground}),
                  s.Read());
    }
}

// A source reaching past the image draws only the image's part, where it falls in the
// destination, and reads nothing beyond the block.
TEST_F(Pictures, SourcesReachingPastTheImage) {
    const Pixels px = Coded(20, 10);
    auto im = Make(20, 10, px);
    auto img = [&](long x, long y) { return px[static_cast<std::size_t>(y * 20 + x)] & 0xFFFFFF; };
    Surface s(120, 130);
    // The source covers rows -5 to 15 and columns -10 to 30, the same size as the destination.
    // Only the image's 20 x 10 pixels exist, 10 columns and 5 rows in from the source's corner, so
    // they land at x 70 to 90 and y 55 to 65.
    ASSERT_EQ(1, im->Blit(s.dc, CiRect(-5, -10, 15, 30), CiRect(50, 60, 70, 100)));
    // This source is 10 rows by 20 columns and the destination 20 rows by 40 columns, so the scale
    // is two. Image columns 0 to 16 and rows 0 to 8 fall inside the source and land at x 8 to 40
    // and y 104 to 120.
    ASSERT_EQ(1, im->Blit(s.dc, CiRect(-2, -4, 8, 16), CiRect(100, 0, 120, 40)));
    // Column 20 is already past the 20-column image.
    ASSERT_EQ(1, im->Blit(s.dc, CiRect(10, 20, 30, 40), CiRect(0, 0, 20, 20))) << "wholly outside: nothing to draw";
    EXPECT_EQ(Expect(120, 130, [&](int x, int y) -> unsigned long {
                  if (x >= 70 && x < 90 && y >= 55 && y < 65) return img(x - 70, y - 55);
                  if (x >= 8 && x < 40 && y >= 104 && y < 120) return img((x - 8) / 2, (y - 104) / 2);
                  return kBackground;
              }),
              s.Read());
}

TEST_F(Pictures, BlitFailuresAndEmptyAreas) {
    auto im = Make(8, 6, Coded(8, 6));
    Surface s(10, 10);
    // The untouched surface, compared against below once failed and empty draws have run.
    const Pixels blank = s.Read();
    // Nothing to draw: success.
    EXPECT_EQ(1, im->Blit(s.dc, CiRect(3, 3, 3, 9), CiRect(0, 0, 5, 5)));
    // A destination with rows 2 to 2 is empty too; as with the source of rows 3 to 3 above, an
    // empty side counts as success.
    EXPECT_EQ(1, im->Blit(s.dc, CiRect(0, 0, 4, 4), CiRect(2, 2, 2, 6)));
    // GDI refuses the device context: nothing was drawn, and Blit says so.
    EXPECT_EQ(0, im->Blit(nullptr));
    // A context deleted before use is one that GDI refuses.
    HDC gone = CreateCompatibleDC(nullptr);
    DeleteDC(gone);
    EXPECT_EQ(0, im->Blit(gone, C2iVector(0, 0)));
    // Failed draws still give back their hold.
    EXPECT_EQ(0UL, im->HoldCount());
    // A block that cannot be held.
    Purge(im.get());
    EXPECT_EQ(0, im->Blit(s.dc));
    // The failed draw of the purged image left the surface blank.
    EXPECT_EQ(blank, s.Read());
    // An empty active area draws nothing.
    auto e = Make(8, 6, Coded(8, 6));
    // The area lies wholly past the 8 x 6 image, so nothing intersects it.
    e->SetActiveArea(CiRect(20, 20, 30, 30));
    EXPECT_EQ(1, e->Blit(s.dc));
    EXPECT_EQ(blank, s.Read());
}

TEST_F(Pictures, RasterizePictureMakesABitmapOfTheActiveArea) {
    const Pixels px = Coded(30, 20);
    auto im = Make(30, 20, px);
    // Rows 2 to 12 and columns 3 to 18: a bitmap 15 wide and 10 tall.
    im->SetActiveArea(CiRect(2, 3, 12, 18));
    HBITMAP b = static_cast<HBITMAP>(im->RasterizePicture(0, 0));
    ASSERT_NE(nullptr, b);
    unsigned long w = 0, h = 0;
    CImage::PictDimensions(b, w, h);
    EXPECT_EQ(15UL, w);
    EXPECT_EQ(10UL, h);
    // Bitmap pixel (x, y) is image pixel (x + 3, y + 2).
    EXPECT_EQ(Expect(15, 10, [&](int x, int y) { return px[static_cast<std::size_t>((y + 2) * 30 + x + 3)] & 0xFFFFFF; }),
              Surface::ReadBitmap(b, 15, 10));
    // The returned bitmap belongs to the caller.
    DeleteObject(b);
    EXPECT_EQ(0UL, im->HoldCount());

    // Zero rows, so there is nothing to rasterize.
    im->SetActiveArea(CiRect(5, 5, 5, 9));
    EXPECT_EQ(nullptr, im->RasterizePicture(0, 0)) << "an empty area";
    // The active area is reset first, so only the failure to hold the block is tested.
    im->ResetActiveArea();
    Purge(im.get());
    EXPECT_EQ(nullptr, im->RasterizePicture(0, 0)) << "a block that cannot be held";
}

// --- the platform record -----------------------------------------------------------------------

TEST_F(Pictures, PlatformRecordHoldsAndCopiesHoldTheirOwn) {
    auto im = Make(6, 4, Coded(6, 4));
    {
        // The record holds the block for as long as it lives, which the hold counts below follow.
        CImage::CPlatformData d(im.get(), 1);
        ASSERT_EQ(1, d.IsValid());
        EXPECT_EQ(im.get(), d.Image());
        EXPECT_EQ(1, d.HasChanged());
        const BITMAPINFOHEADER& h = d.ImageMap()->bmiHeader;
        EXPECT_EQ(40UL, h.biSize);
        EXPECT_EQ(6L, h.biWidth);
        // A positive height, so the pixels are stored bottom-up.
        EXPECT_EQ(4L, h.biHeight) << "bottom-up";
        EXPECT_EQ(1, h.biPlanes);
        EXPECT_EQ(32, h.biBitCount);
        EXPECT_EQ(static_cast<DWORD>(BI_RGB), h.biCompression);
        // The size, colour-count and resolution fields are all left zero; summing them checks four
        // fields at once.
        EXPECT_EQ(0UL, h.biSizeImage + h.biClrUsed + h.biClrImportant + static_cast<DWORD>(h.biXPelsPerMeter));
        EXPECT_EQ(1UL, im->HoldCount());
        {
            CImage::CPlatformData copy(d);
            EXPECT_EQ(1, copy.IsValid());
            EXPECT_EQ(2UL, im->HoldCount()) << "a copy takes a hold of its own";
            // A record made with 0 as its second argument also takes a hold, which brings the
            // count from 2 to 3.
            CImage::CPlatformData other(im.get(), 0);
            EXPECT_EQ(3UL, im->HoldCount());
            other = d;
            EXPECT_EQ(3UL, im->HoldCount()) << "assignment gives up one hold and takes another";
            // Self-assignment must neither release the hold nor take another.
            other = other;
            EXPECT_EQ(3UL, im->HoldCount());
        }
        // Leaving the inner scope released the three holds its records took.
        EXPECT_EQ(1UL, im->HoldCount());
        d.SetUnchanged();
        EXPECT_EQ(0, d.HasChanged());
    }
    EXPECT_EQ(0UL, im->HoldCount()) << "every hold released once";

    // After a purge, no record can hold the block; a copy of an invalid record and a record of no
    // image are invalid too.
    Purge(im.get());
    CImage::CPlatformData none(im.get(), 0);
    EXPECT_EQ(0, none.IsValid());
    CImage::CPlatformData noneCopy(none);
    EXPECT_EQ(0, noneCopy.IsValid());
    CImage::CPlatformData null(nullptr, 0);
    EXPECT_EQ(0, null.IsValid());
}

// --- bitmap resources --------------------------------------------------------------------------

// The test module's pictures, as the PNG art holds them.
unsigned long Rgb5x3(unsigned long x, unsigned long y, unsigned long a) { return CImVector::MakeARGB(a, 40 * x + 10, 60 * y + 5, x + y); }
// Alpha 36x + y, red 30x, green 50y, blue 200; the extreme (6, 3) gives alpha 219, red 180, green
// 150.
unsigned long Argb7x4(unsigned long x, unsigned long y) { return CImVector::MakeARGB(36 * x + y, 30 * x, 50 * y, 200); }
// Green y with alpha 255 - y: every one of the 256 rows is distinct, and the values fit a byte.
unsigned long Tall3x256(unsigned long x, unsigned long y) { return CImVector::MakeARGB(0, 100 * x, y, 255 - y); }
// Row-major like Coded, so the result compares directly with Get.
Pixels Picture(unsigned long w, unsigned long h, const std::function<unsigned long(unsigned long, unsigned long)>& f) {
    Pixels p;
    for (unsigned long y = 0; y < h; ++y)
        for (unsigned long x = 0; x < w; ++x) p.push_back(f(x, y));
    return p;
}

TEST_F(Pictures, FromPictureLoadsBitmapResources) {
    struct Case {
        const char* name;
        long id;
        unsigned long w, h;
        Pixels want;
    } const cases[] = {
        {"24 bits: alpha 0", 3001, 5, 3, Picture(5, 3, [](unsigned long x, unsigned long y) { return Rgb5x3(x, y, 0); })},
        {"32 bits: alpha kept, the extra word skipped", 3002, 7, 4, Picture(7, 4, Argb7x4)},
        {"32 bits of an opaque picture", 3005, 5, 3, Picture(5, 3, [](unsigned long x, unsigned long y) { return Rgb5x3(x, y, 255); })},
        {"256 rows", 3003, 3, 256, Picture(3, 256, Tall3x256)},
        // Nearest neighbour to another size: up by 2 replicates, down picks columns c x 7 / 3.
        {"resampled up", 3002, 14, 8, Picture(14, 8, [](unsigned long x, unsigned long y) { return Argb7x4(x / 2, y / 2); })},
        {"resampled down", 3002, 3, 2, Picture(3, 2, [](unsigned long x, unsigned long y) { return Argb7x4(x * 7 / 3, y * 4 / 2); })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Prefilling with 0x99999999 shows any pixel the load did not write; the image's size, not
        // the resource's, decides the size loaded.
        auto im = Make(c.w, c.h, Pixels(c.w * c.h, 0x99999999UL));
        ASSERT_EQ(1, im->FromPicture(c.id, 0));
        EXPECT_EQ(c.want, Get(im.get()));
        EXPECT_EQ(0UL, im->HoldCount());
    }

    // Into an active area of the picture's size; the rest of the image is left.
    auto framed = Make(9, 6, Pixels(54, 0x99999999UL));
    // Rows 1 to 4 and columns 2 to 7: the resource's 5 x 3 size.
    framed->SetActiveArea(CiRect(1, 2, 4, 7));
    ASSERT_EQ(1, framed->FromPicture(3001L, 0));
    // Image pixel (2, 1) receives picture pixel (0, 0).
    EXPECT_EQ(Picture(9, 6, [](unsigned long x, unsigned long y) {
                  return x >= 2 && x < 7 && y >= 1 && y < 4 ? Rgb5x3(x - 2, y - 1, 0) : 0x99999999UL;
              }),
              Get(framed.get()));
}

TEST_F(Pictures, FromPictureRefusesWhatItCannotRead) {
    struct Case {
        const char* name;
        long id;
    } const cases[] = {
        {"8 bits per pixel", 3101},
        {"compressed (bit fields)", 3102},
        {"rows running past the resource", 3103},
        {"top-down rows", 3104},
        {"32 bits without room for the extra word", 3105},
        {"no such resource", 9999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Sides 2, 4 and 5 differ from the resources' sizes and include a 5-wide image, so a
        // refusal cannot come from a size mismatch alone.
        for (unsigned long side : {2UL, 4UL, 5UL}) {
            const Pixels before(side * side, 0x5A5A5A5AUL);
            auto im = Make(side, side, before);
            EXPECT_EQ(0, im->FromPicture(c.id, 0));
            EXPECT_EQ(before, Get(im.get())) << "the image is left as it was";
        }
    }
    auto im = Make(5, 3);
    Purge(im.get());
    EXPECT_EQ(0, im->FromPicture(3001L, 0)) << "a block that cannot be held";
}

TEST_F(Pictures, PictureDimensions) {
    struct Case {
        const char* name;
        long id;
        unsigned char ok;
        unsigned long w, h;
    } const cases[] = {
        {"24 bits", 3001, 1, 5, 3},         {"32 bits", 3002, 1, 7, 4},  {"256 rows", 3003, 1, 3, 256},
        {"8 bits: its size all the same", 3101, 1, 2, 2},               {"top-down", 3104, 0, 77, 88},
        {"missing", 9999, 0, 77, 88},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The outputs are preset, so a refusal can be seen to leave them alone.
        unsigned long w = 77, h = 88;
        EXPECT_EQ(c.ok, CImage::PictDimensions(c.id, w, h));
        EXPECT_EQ(c.w, w);
        EXPECT_EQ(c.h, h);
    }
    // For a bitmap handle, the outputs take the bitmap's own width and height.
    DibSection d(6, 9, Pixels(54, 0));
    unsigned long w = 0, h = 0;
    CImage::PictDimensions(d.bitmap, w, h);
    EXPECT_EQ(6UL, w);
    EXPECT_EQ(9UL, h);
    w = 77;
    CImage::PictDimensions(nullptr, w, h);
    EXPECT_EQ(77UL, w) << "a bitmap that cannot be described leaves the outputs";
}

// --- bitmap handles ----------------------------------------------------------------------------

TEST_F(Pictures, FromPictureReadsBitmapHandles) {
    const Pixels px = Coded(6, 4);
    DibSection d(6, 4, px);
    auto im = Make(6, 4, Pixels(24, 0x99999999UL));
    ASSERT_EQ(1, im->FromPicture(static_cast<void*>(d.bitmap), 0));
    // The DIB section's fourth byte arrives as alpha, so the whole 0xAARRGGBB matches.
    EXPECT_EQ(px, Get(im.get())) << "colours, and the fourth byte as alpha";
    EXPECT_EQ(0UL, im->HoldCount());

    // A bitmap compatible with the screen, drawn with GDI: its colours arrive.
    Surface s(5, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) SetPixel(s.dc, x, y, RGB(40 * x, 60 * y, 7));
    // The surface's bitmap is still selected into the surface's context when it is passed.
    HBITMAP ddb = static_cast<HBITMAP>(GetCurrentObject(s.dc, OBJ_BITMAP));
    auto fromDdb = Make(5, 3);
    ASSERT_EQ(1, fromDdb->FromPicture(static_cast<void*>(ddb), 0)) << "even while selected into another context";
    Pixels got = Get(fromDdb.get());
    // Only the colour is compared, since the fourth byte of a screen-compatible bitmap is not
    // drawn by SetPixel.
    for (unsigned long& v : got) v &= 0xFFFFFF;
    EXPECT_EQ(Picture(5, 3, [](unsigned long x, unsigned long y) { return CImVector::MakeARGB(0, 40 * x, 60 * y, 7); }), got);

    // Into an active area of the bitmap's size inside a larger image.
    auto framed = Make(10, 8, Pixels(80, 0x99999999UL));
    // Rows 3 to 9 and columns 2 to 6? No: top 2, left 3, bottom 6, right 9, that is 4 rows by 6
    // columns, the bitmap's size.
    framed->SetActiveArea(CiRect(2, 3, 6, 9));
    ASSERT_EQ(1, framed->FromPicture(static_cast<void*>(d.bitmap), 0));
    // Image pixel (3, 2) receives bitmap pixel (0, 0).
    EXPECT_EQ(Picture(10, 8, [&](unsigned long x, unsigned long y) {
                  return x >= 3 && x < 9 && y >= 2 && y < 6 ? px[(y - 2) * 6 + x - 3] : 0x99999999UL;
              }),
              Get(framed.get()));
}

TEST_F(Pictures, FromPictureOfAHandleNeedsTheBitmapsSize) {
    DibSection d(6, 4, Coded(6, 4));
    struct Case {
        const char* name;
        unsigned long w, h;
        CiRect area;
    } const cases[] = {
        {"one column more", 7, 4, CiRect(0, 0, 4, 7)},
        {"one row fewer", 6, 3, CiRect(0, 0, 3, 6)},
        {"a large image whose area is smaller", 20, 20, CiRect(0, 0, 4, 5)},
        {"a large image, whole", 20, 20, CiRect(0, 0, 20, 20)},
    };
    // The active area must match the 6 x 4 bitmap exactly: 7 columns, 3 rows, a 5 x 4 area and the
    // whole 20 x 20 image are all refused, leaving the pixels and the hold count unchanged.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Pixels before(c.w * c.h, 0x5A5A5A5AUL);
        auto im = Make(c.w, c.h, before);
        im->SetActiveArea(c.area);
        EXPECT_EQ(0, im->FromPicture(static_cast<void*>(d.bitmap), 0));
        EXPECT_EQ(before, Get(im.get()));
        EXPECT_EQ(0UL, im->HoldCount());
    }
    auto im = Make(6, 4);
    EXPECT_EQ(0, im->FromPicture(static_cast<void*>(nullptr), 0));
    // A handle that has been deleted stands for a bitmap GDI can no longer describe.
    HBITMAP gone = CreateBitmap(6, 4, 1, 32, nullptr);
    DeleteObject(gone);
    EXPECT_EQ(0, im->FromPicture(static_cast<void*>(gone), 0));
    Purge(im.get());
    EXPECT_EQ(0, im->FromPicture(static_cast<void*>(d.bitmap), 0));
}

// --- packed bitmaps ----------------------------------------------------------------------------

// A packed bitmap in memory with guard bytes on both sides: pixel (x, y) has red 20 x + 1, green
// 30 y + 2, blue 7 and (32 bits) alpha 10 x + y.
struct Packed {
    Packed(long w, long h, unsigned bits, unsigned long compression = BI_RGB) : bytes(kGuard, 0xEE) {
        // Rows are padded to a multiple of 4 bytes: 3 pixels at 24 bits take 9 bytes, and ((72 +
        // 31) >> 5) * 4 gives 12.
        const unsigned long stride = ((bits * static_cast<unsigned long>(w) + 31) >> 5) * 4;
        BITMAPINFOHEADER hd = {};
        hd.biSize = sizeof hd;
        hd.biWidth = w;
        hd.biHeight = h;
        hd.biPlanes = 1;
        hd.biBitCount = static_cast<WORD>(bits);
        hd.biCompression = compression;
        const unsigned char* hb = reinterpret_cast<const unsigned char*>(&hd);
        bytes.insert(bytes.end(), hb, hb + sizeof hd);
        // A negative height keeps its sign in the header, marking top-down rows, while the rows
        // themselves are still written bottom-up.
        const long rows = h < 0 ? -h : h;
        for (long r = rows - 1; r >= 0; --r) {  // bottom-up: the top row is stored last
            std::vector<unsigned char> line(stride, 0);
            for (long x = 0; x < w && bits >= 24; ++x) {
                // Bytes are blue, green, red and, at 32 bits, alpha. r counts from the top row, so
                // green 30r + 2 matches Pixel's 30y + 2. Below 24 bits the rows stay zero.
                unsigned char* q = &line[static_cast<std::size_t>(x) * (bits / 8)];
                q[0] = 7;
                q[1] = static_cast<unsigned char>(30 * r + 2);
                q[2] = static_cast<unsigned char>(20 * x + 1);
                if (bits == 32) q[3] = static_cast<unsigned char>(10 * x + r);
            }
            bytes.insert(bytes.end(), line.begin(), line.end());
        }
        bytes.insert(bytes.end(), kGuard, 0xEE);
    }
    // The header begins after the front guard, and the rows follow it directly, with no colour
    // table.
    BITMAPINFO* Info() { return reinterpret_cast<BITMAPINFO*>(&bytes[kGuard]); }
    // Pixel (2, 1) at 32 bits is alpha 21, red 41, green 32, blue 7; at 24 bits the alpha is 0.
    static unsigned long Pixel(unsigned long x, unsigned long y, unsigned bits) {
        return CImVector::MakeARGB(bits == 32 ? 10 * x + y : 0, 20 * x + 1, 30 * y + 2, 7);
    }
    static const std::size_t kGuard = 64;
    std::vector<unsigned char> bytes;
};

TEST_F(Pictures, FromPixelsCopiesPackedBitmaps) {
    const unsigned long kOld = 0x99999999UL;
    struct Case {
        const char* name;
        long bw, bh;
        unsigned bits;
        unsigned long iw, ih;
        CiRect active, area;
    } const cases[] = {
        {"24 bits, whole", 6, 4, 24, 6, 4, CiRect(0, 0, 4, 6), CiRect(0, 0, 4, 6)},
        {"32 bits: no extra word in memory", 6, 4, 32, 6, 4, CiRect(0, 0, 4, 6), CiRect(0, 0, 4, 6)},
        {"an area inside", 6, 4, 24, 6, 4, CiRect(0, 0, 4, 6), CiRect(1, 2, 3, 5)},
        {"the area cut to the active area", 6, 4, 32, 6, 4, CiRect(1, 1, 4, 4), CiRect(0, 2, 9, 9)},
        {"a bitmap narrower and lower than the area", 5, 3, 24, 9, 7, CiRect(0, 0, 7, 9), CiRect(0, 0, 7, 9)},
        {"an area beginning past the bitmap's rows", 5, 3, 32, 9, 7, CiRect(0, 0, 7, 9), CiRect(4, 1, 7, 8)},
        {"an area reaching past the bitmap's columns", 5, 3, 24, 9, 7, CiRect(0, 0, 7, 9), CiRect(0, 3, 3, 9)},
        {"an area reaching past the bitmap's rows", 5, 3, 32, 9, 7, CiRect(0, 0, 7, 9), CiRect(1, 0, 6, 4)},
        {"odd widths pad their rows", 3, 5, 24, 4, 6, CiRect(0, 0, 6, 4), CiRect(0, 0, 6, 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Packed pk(c.bw, c.bh, c.bits);
        auto im = Make(c.iw, c.ih, Pixels(c.iw * c.ih, kOld));
        im->SetActiveArea(c.active);
        ASSERT_EQ(1, im->FromPixels(pk.Info(), c.area, 0));
        // Only pixels inside both the area and the active area, and within the bitmap's columns
        // and rows, are written, each from the bitmap pixel at the same coordinates. In the "cut"
        // case, active (1, 1, 4, 4) meets area (0, 2, 9, 9) at rows 1 to 3 and columns 2 to 3.
        const CiRect a = CiRect::Intersection(c.area, c.active);
        EXPECT_EQ(Picture(c.iw, c.ih, [&](unsigned long x, unsigned long y) {
                      const bool in = static_cast<long>(x) >= a.left && static_cast<long>(x) < a.right &&
                                      static_cast<long>(y) >= a.top && static_cast<long>(y) < a.bottom;
                      return in && static_cast<long>(x) < c.bw && static_cast<long>(y) < c.bh ? Packed::Pixel(x, y, c.bits) : kOld;
                  }),
                  Get(im.get()));
        EXPECT_EQ(0UL, im->HoldCount());
    }
}

TEST_F(Pictures, FromPixelsRefusals) {
    struct Case {
        const char* name;
        Packed pk;
    } cases[] = {
        {"8 bits", Packed(4, 4, 8)},
        {"compressed", Packed(4, 4, 24, BI_RLE8)},
        {"top-down rows", Packed(4, -4, 24)},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Pixels before(16, 0x5A5A5A5AUL);
        auto im = Make(4, 4, before);
        EXPECT_EQ(0, im->FromPixels(c.pk.Info(), CiRect(0, 0, 4, 4), 0));
        EXPECT_EQ(before, Get(im.get()));
        // An empty area succeeds even with a bitmap that would be refused.
        EXPECT_EQ(1, im->FromPixels(c.pk.Info(), CiRect(2, 2, 2, 4), 0)) << "an empty area: nothing to do";
    }
    auto im = Make(4, 4);
    EXPECT_EQ(0, im->FromPixels(nullptr, CiRect(0, 0, 4, 4), 0));
    Packed ok(4, 4, 24);
    Purge(im.get());
    // With a valid bitmap, only the purged block causes the failure.
    EXPECT_EQ(0, im->FromPixels(ok.Info(), CiRect(0, 0, 4, 4), 0));
}

// --- picture-sized images ----------------------------------------------------------------------

TEST_F(Pictures, CreateFromPictureMakesPictureSizedImages) {
    // From a 256-row bitmap handle and from a 256-row resource.
    const Pixels tall = Picture(3, 256, Tall3x256);
    DibSection d(3, 256, tall);
    // The image takes its size from the picture: 3 units per row and 256 rows.
    std::unique_ptr<CImage> a(CImage::CreateFromPicture(&env, static_cast<void*>(d.bitmap), 0, 7));
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(3UL, a->UnitsPerRow());
    EXPECT_EQ(256UL, a->TotalRows());
    EXPECT_EQ(tall, Get(a.get()));
    std::unique_ptr<CImage> b(CImage::CreateFromPicture(&env, 3003L, 0, 7));
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(tall, Get(b.get()));
    std::unique_ptr<CImage> c(CImage::CreateFromPicture(&env, 3002L, 0, 7));
    ASSERT_NE(nullptr, c);
    EXPECT_EQ(Picture(7, 4, Argb7x4), Get(c.get())) << "a 32-bit resource keeps its alpha and skips the word";

    // Object count and pool usage are taken before the failures, which must restore both.
    const unsigned long objects = CBaseObject::ObjectCount(), used = CMemPool::Data()->Used();
    EXPECT_EQ(nullptr, CImage::CreateFromPicture(&env, 9999L, 0, 7)) << "no such resource";
    EXPECT_EQ(nullptr, CImage::CreateFromPicture(&env, 3101L, 0, 7)) << "8 bits";
    EXPECT_EQ(nullptr, CImage::CreateFromPicture(&env, static_cast<void*>(nullptr), 0, 7));
    EXPECT_EQ(objects, CBaseObject::ObjectCount()) << "nothing left behind";
    EXPECT_EQ(used, CMemPool::Data()->Used());
}

// The shadow forms: the picture's shadow image, and where the picture lies in its pixels.
TEST_F(Pictures, CreateFromPictureWithAShadow) {
    const CImage::CShadowData shadow(C2iVector(3, 4), 4, 0.75f, nullptr, 0);
    std::unique_ptr<CImage> badge(CImage::CreateFromPicture(&env, 3004L, 0, 0));
    ASSERT_NE(nullptr, badge);
    // The shadow made from the plain picture is the reference that the combined forms must match.
    std::unique_ptr<CImage> want(badge->MakeShadow(shadow));
    ASSERT_NE(nullptr, want);

    CiRect where(0);
    std::unique_ptr<CImage> fromId(CImage::CreateFromPicture(shadow, &env, 3004L, 0, 0, &where));
    ASSERT_NE(nullptr, fromId);
    const C2iVector o = fromId->LogicalOrigin();
    EXPECT_EQ(want->LogicalOrigin().x, o.x);
    EXPECT_EQ(want->LogicalOrigin().y, o.y);
    EXPECT_EQ(Get(want.get()), Get(fromId.get()));
    // where gives the picture's rectangle within the shadow image: offset by minus the logical
    // origin and spanning the badge's 20 x 14 pixels.
    EXPECT_EQ(-o.y, where.top);
    EXPECT_EQ(-o.x, where.left);
    EXPECT_EQ(14 - o.y, where.bottom);
    EXPECT_EQ(20 - o.x, where.right);
    EXPECT_LT(o.x, 0) << "the shadow reaches left of the picture";

    // A bitmap handle carrying the badge's pixels should give the same shadow and the same place.
    DibSection d(20, 14, Get(badge.get()));
    CiRect where2(0);
    std::unique_ptr<CImage> fromHandle(CImage::CreateFromPicture(shadow, &env, static_cast<void*>(d.bitmap), 0, 0, &where2));
    ASSERT_NE(nullptr, fromHandle);
    EXPECT_EQ(Get(want.get()), Get(fromHandle.get()));
    EXPECT_EQ(where.left, where2.left);
    EXPECT_EQ(where.bottom, where2.bottom);
    // The place rectangle may be null.
    std::unique_ptr<CImage> noArea(CImage::CreateFromPicture(shadow, &env, 3004L, 0, 0, nullptr));
    EXPECT_NE(nullptr, noArea);

    // A failure must leave the rectangle as it was.
    CiRect untouched(5);
    EXPECT_EQ(nullptr, CImage::CreateFromPicture(shadow, &env, 9999L, 0, 0, &untouched));
    EXPECT_EQ(5, untouched.top);
    const CImage::CShadowData huge(C2iVector(0, 0), 40000, 1.0f, nullptr, 0);
    const unsigned long objects = CBaseObject::ObjectCount();
    // The 40000 argument makes a shadow that does not fit, and the failure leaves no object
    // behind.
    EXPECT_EQ(nullptr, CImage::CreateFromPicture(huge, &env, 3004L, 0, 0, &untouched)) << "a shadow that does not fit";
    EXPECT_EQ(objects, CBaseObject::ObjectCount());
}

}  // namespace
