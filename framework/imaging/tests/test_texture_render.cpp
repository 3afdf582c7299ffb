// Texture rendering: where rectangles, pictures and scanlines sample, that bands, scanlines and
// whole pictures of one picture agree pixel for pixel, block renderings into an image's active
// area (clipped to it), turning, zooming and panning with the description kept up to date, and the
// interrupt callback.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "foundation/CMemPool.h"
#include "foundation/CSpoolEnv.h"
#include "imaging/CImage.h"
#include "imaging/texture/CTexture.h"
#include "texture_reference.h"

namespace {

typedef CTexture::CSimpleTexture Simple;

struct Probe : CTexture {
    static const C2Vector* Points() { return reinterpret_cast<const C2Vector*>(gPointBuffer->Get()); }
};

const unsigned long kSentinel = 0x5A5A5A5AUL;

// A three-node tree with some structure in both layers and a turned, shifted placement.
Simple Description() {
    Simple s;
    s.layer1ID = 9;
    s.layer2ID = 12;
    s.glueID = 2;
    s.cTableID = 100;
    s.layer1Trans = C23Affine(3, 1, -1, 3, 0.25, 0.5);
    s.layer2Trans = C23Affine(5, 0, 0, 4, 1, 0);
    s.glueTrans = C23Affine(0.9, 0.2, -0.2, 0.9, 0.1, 0.3);
    return s;
}

std::unique_ptr<CTexture> Tree(const Simple& s = Description()) {
    std::unique_ptr<CTexture> t(s.MakeTLTex());
    EXPECT_TRUE(t);
    if (t) t->Prepare(nullptr, 0);
    return t;
}

// A w x h picture rendered in one rectangle through a tap of the kind (2 or 3).
std::vector<unsigned long> Whole(CTexture& t, unsigned long w, unsigned long h, bool four) {
    std::vector<unsigned long> px(w * h + 1, kSentinel);
    t.InstallWiretap(px.data(), w, four ? CTexture::ePixel4x : CTexture::ePixel);
    const CiRect r(0, 0, static_cast<long>(h), static_cast<long>(w));
    EXPECT_EQ(1, four ? t.ComputeRect4x(w, h, r) : t.ComputeRect(w, h, r));
    t.RemoveWiretap();
    EXPECT_EQ(kSentinel, px[w * h]);
    px.pop_back();
    return px;
}

class ImageFixture : public ::testing::Test {
protected:
    ImageFixture() : env(CMemPool::Data(), 32, 4, CSpoolEnv::kAccessTime, nullptr, 1) {}
    std::unique_ptr<CImage> Image(unsigned long w, unsigned long h, unsigned long fill = kSentinel) {
        std::unique_ptr<CImage> im(new CImage(&env, w, h));
        EXPECT_TRUE(im->IsValid());
        const CiRect all = im->TotalArea();
        CImage::CImNavigator n(im.get(), 1, &all);
        for (unsigned long y = 0; y < h; ++y)
            for (unsigned long x = 0; x < w; ++x) n.AtAbs(x, y)->Set(fill);
        return im;
    }
    static unsigned long At(CImage* im, unsigned long x, unsigned long y) {
        const CiRect all = im->TotalArea();
        CImage::CImNavigator n(im, 0, &all);
        return n.AtAbs(x, y)->Get();
    }
    static std::vector<unsigned long> Pixels(CImage* im) {
        std::vector<unsigned long> v;
        const CiRect all = im->TotalArea();
        CImage::CImNavigator n(im, 0, &all);
        for (unsigned long y = 0; y < n.TotalY(); ++y)
            for (unsigned long x = 0; x < n.TotalX(); ++x) v.push_back(n.AtAbs(x, y)->Get());
        return v;
    }
    CSpoolEnv env;
};

unsigned char gInterruptAnswer = 0;
int gInterrupts = 0;
unsigned char CountingInterrupt() {
    ++gInterrupts;
    return gInterruptAnswer;
}

}  // namespace

// A 100 x 50 picture spans 2 units across: x runs from -0.99 to 0.99 in steps of 0.02 and y from
// -0.49 (first row) to 0.49 (last row); four points a pixel sit a quarter step around each centre.
TEST(TextureRender, RectangleSamplingGeometry) {
    auto t = Tree();
    std::vector<unsigned long> px(100 * 50);
    t->InstallWiretap(px.data(), 100, CTexture::ePixel);
    ASSERT_EQ(1, t->ComputeRect(100, 50, CiRect(0, 0, 1, 100)));
    const C2Vector* p = Probe::Points();
    EXPECT_FLOAT_EQ(-0.99f, p[0].x);
    EXPECT_FLOAT_EQ(-0.49f, p[0].y);
    EXPECT_NEAR(0.99, p[99].x, 1e-5);
    for (int k = 1; k < 100; ++k) ASSERT_NEAR(0.02, p[k].x - p[k - 1].x, 1e-6) << k;
    // The rows of a rectangle are built together, one after the other (the work pool shares out
    // their batches): the last row's points come last.
    ASSERT_EQ(1, t->ComputeRect(100, 50, CiRect(0, 0, 50, 100)));
    EXPECT_FLOAT_EQ(-0.49f, Probe::Points()[0].y) << "the points of the first row";
    EXPECT_FLOAT_EQ(0.49f, Probe::Points()[49 * 100].y) << "the points of the last row";
    EXPECT_FLOAT_EQ(-0.99f, Probe::Points()[49 * 100].x);
    t->RemoveWiretap();

    t->InstallWiretap(px.data(), 100, CTexture::ePixel4x);
    ASSERT_EQ(1, t->ComputeRect4x(100, 50, CiRect(0, 0, 1, 100)));
    const C2Vector* q = Probe::Points();
    const float x = -0.99f, y = -0.49f, d = 0.005f;
    const float want[4][2] = {{x - d, y - d}, {x - d, y + d}, {x + d, y - d}, {x + d, y + d}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_FLOAT_EQ(want[k][0], q[k].x) << k;
        EXPECT_FLOAT_EQ(want[k][1], q[k].y) << k;
    }
    t->RemoveWiretap();
}

// One picture rendered as one rectangle, as two bands of rows, scanline by scanline and as a whole
// picture gives the same pixels, with one and with four points a pixel: rows sample where their
// index says, whatever band or tile they are rendered in.
TEST(TextureRender, BandsScanlinesAndWholePicturesAgree) {
    const unsigned long w = 37, h = 23;
    auto t = Tree();
    for (bool four : {false, true}) {
        SCOPED_TRACE(four ? "four points a pixel" : "one point a pixel");
        const CTexture::EOutputType kind = four ? CTexture::ePixel4x : CTexture::ePixel;
        const std::vector<unsigned long> whole = Whole(*t, w, h, four);

        std::vector<unsigned long> bands(w * h, kSentinel);
        for (unsigned long top : {0UL, 10UL}) {
            const unsigned long bottom = top ? h : 10;
            t->InstallWiretap(bands.data() + top * w, w, kind);
            const CiRect r(static_cast<long>(top), 0, static_cast<long>(bottom), static_cast<long>(w));
            ASSERT_EQ(1, four ? t->ComputeRect4x(w, h, r) : t->ComputeRect(w, h, r));
            t->RemoveWiretap();
        }
        EXPECT_EQ(whole, bands);

        std::vector<unsigned long> lines(w * h, kSentinel);
        for (unsigned long y = 0; y < h; ++y) {
            t->InstallWiretap(lines.data() + y * w, w, kind);
            ASSERT_EQ(1, four ? t->ComputeScanline4x(w, h, y) : t->ComputeScanline(w, h, y));
            t->RemoveWiretap();
        }
        EXPECT_EQ(whole, lines);

        std::vector<unsigned long> picture(w * h, kSentinel);
        t->InstallWiretap(picture.data(), w, kind);
        ASSERT_EQ(1, four ? t->ComputeImage4x(w, h) : t->ComputeImage(w, h, 1));
        t->RemoveWiretap();
        EXPECT_EQ(whole, picture);
    }
}

// The image forms: block b writes each point into a b x b block of the active area, sampled at
// the area divided by b and written from the area's first pixel; blocks the area cuts are written
// in part and nothing outside the area changes. Block sizes outside 1-4 answer 0 and write nothing.
TEST_F(ImageFixture, BlocksFillTheActiveAreaAndNothingElse) {
    struct Case {
        long top, left, bottom, right;
        unsigned long block;
    } cases[] = {
        {0, 0, 11, 13, 1}, {0, 0, 11, 13, 2}, {0, 0, 11, 13, 3}, {1, 2, 10, 9, 3},
        {3, 1, 8, 12, 4},  {2, 4, 11, 13, 2}, {5, 5, 6, 6, 4},   {0, 0, 12, 12, 4},
    };
    auto t = Tree();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.top << "," << c.left << "," << c.bottom << "," << c.right << " block "
                                        << c.block);
        auto im = Image(13, 12);
        const CiRect area(c.top, c.left, c.bottom, c.right);
        ASSERT_EQ(1, im->SetActiveArea(area));
        ASSERT_EQ(1, t->ComputeImage(im.get(), c.block));
        // What each block is: the points of the picture of image size / b at the block coordinates.
        const long b = static_cast<long>(c.block);
        const unsigned long pw = 13 / c.block, ph = 12 / c.block;
        const long bt = c.top / b, bl = c.left / b;
        const long rows = (c.bottom - c.top + b - 1) / b, cols = (c.right - c.left + b - 1) / b;
        std::vector<unsigned long> small(static_cast<std::size_t>(rows * cols));
        t->InstallWiretap(small.data(), static_cast<unsigned long>(cols), CTexture::ePixel);
        ASSERT_EQ(1, t->ComputeRect(pw, ph, CiRect(bt, bl, bt + rows, bl + cols)));
        t->RemoveWiretap();
        for (long y = 0; y < 12; ++y)
            for (long x = 0; x < 13; ++x) {
                const unsigned long got = At(im.get(), static_cast<unsigned long>(x), static_cast<unsigned long>(y));
                const bool inside = y >= c.top && y < c.bottom && x >= c.left && x < c.right;
                if (!inside) {
                    ASSERT_EQ(kSentinel, got) << "written outside at " << x << "," << y;
                    continue;
                }
                const long by = (y - c.top) / b, bx = (x - c.left) / b;
                ASSERT_EQ(small[static_cast<std::size_t>(by * cols + bx)], got) << x << "," << y;
            }
    }
    auto im = Image(8, 8);
    for (unsigned long block : {0UL, 5UL, 7UL}) EXPECT_EQ(0, t->ComputeImage(im.get(), block)) << block;
    EXPECT_EQ(std::vector<unsigned long>(64, kSentinel), Pixels(im.get()));
    EXPECT_EQ(0, t->ComputeImage(nullptr, 1));
}

// Four points a pixel into an image's active area: the same pixels as the picture's rectangle.
TEST_F(ImageFixture, FourPointsAPixelIntoTheActiveArea) {
    auto t = Tree();
    auto im = Image(16, 9);
    ASSERT_EQ(1, im->SetActiveArea(CiRect(2, 3, 7, 11)));
    ASSERT_EQ(1, t->ComputeImage4x(im.get()));
    const std::vector<unsigned long> whole = Whole(*t, 16, 9, true);
    for (unsigned long y = 0; y < 9; ++y)
        for (unsigned long x = 0; x < 16; ++x) {
            const bool inside = y >= 2 && y < 7 && x >= 3 && x < 11;
            ASSERT_EQ(inside ? whole[y * 16 + x] : kSentinel, At(im.get(), x, y)) << x << "," << y;
        }
}

// Panning by (0, 0) answers 1 and touches nothing. Panning by (3, -2) scrolls the pixels and
// renders exactly the three columns at the left and the two rows at the bottom it uncovered,
// as the description it wrote back renders them.
TEST_F(ImageFixture, PanScrollsAndRendersTheUncoveredStrips) {
    const unsigned long w = 20, h = 16;
    Simple s = Description();
    auto t = Tree(s);
    auto im = Image(w, h);
    {
        CImage::CImNavigator n(im.get(), 1);
        for (unsigned long y = 0; y < h; ++y)
            for (unsigned long x = 0; x < w; ++x) n.AtAbs(x, y)->Set(0x01000000UL + y * 256 + x);
    }
    const std::vector<unsigned long> before = Pixels(im.get());
    EXPECT_EQ(1, t->PanImage(im.get(), 1, C2iVector(0, 0), &s));
    EXPECT_EQ(before, Pixels(im.get()));

    ASSERT_EQ(1, t->PanImage(im.get(), 1, C2iVector(3, -2), &s));
    const CiRect a = im->ActiveArea();
    EXPECT_TRUE(a.top == 0 && a.left == 0 && a.bottom == 16 && a.right == 20) << "the active area is restored";
    auto fresh = Tree(s);
    const std::vector<unsigned long> rendered = Whole(*fresh, w, h, false);
    int renderedCount = 0;
    for (unsigned long y = 0; y < h; ++y)
        for (unsigned long x = 0; x < w; ++x) {
            const unsigned long got = At(im.get(), x, y);
            if (x < 3 || y >= h - 2) {
                ASSERT_EQ(rendered[y * w + x], got) << x << "," << y;
                ++renderedCount;
            } else {
                ASSERT_EQ(0x01000000UL + (y + 2) * 256 + (x - 3), got) << x << "," << y;
            }
        }
    EXPECT_EQ(3 * 14 + 2 * 20, renderedCount);
}

// Turning and zooming write the new placement into the description; the image is what a tree
// made afresh from it renders. A zoom of 2 makes the glue transform twice the old placement.
TEST_F(ImageFixture, TurnAndZoomKeepTheDescription) {
    struct Case {
        bool zoom;
        float amount;
    } cases[] = {{false, 0.5f}, {false, -2.0f}, {true, 2.0f}, {true, 0.8f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.zoom ? "zoom " : "turn ") << c.amount);
        Simple s = Description();
        auto t = Tree(s);
        auto im = Image(24, 18);
        ASSERT_EQ(1, c.zoom ? t->ZoomImage(im.get(), 1, c.amount, &s) : t->RotateImage(im.get(), 1, c.amount, &s));
        auto fresh = Tree(s);
        EXPECT_EQ(Whole(*fresh, 24, 18, false), Pixels(im.get()));
        // The old placement lives in the layers now; the glue transform holds the new turn or zoom.
        const Simple d = Description();
        const C23Affine l1 = C23Affine::Product(d.layer1Trans, d.glueTrans);
        EXPECT_DOUBLE_EQ(l1.m0, s.layer1Trans.m0);
        EXPECT_DOUBLE_EQ(l1.m5, s.layer1Trans.m5);
        if (c.zoom) {
            EXPECT_DOUBLE_EQ(c.amount, s.glueTrans.m0);
            EXPECT_DOUBLE_EQ(0.0, s.glueTrans.m1);
        } else {
            EXPECT_DOUBLE_EQ(std::cos(static_cast<double>(c.amount)), s.glueTrans.m0);
            EXPECT_DOUBLE_EQ(std::sin(static_cast<double>(c.amount)), s.glueTrans.m1);
        }
    }
}

// The interrupt callback is asked after the first row at least; a non-zero answer ends the
// rendering with 0. Without a callback nothing is asked.
TEST_F(ImageFixture, InterruptCallbackStopsARendering) {
    auto t = Tree();
    auto im = Image(30, 20);
    gInterrupts = 0;
    gInterruptAnswer = 0;
    CTexture::InstallInterruptFn(CountingInterrupt);
    EXPECT_EQ(1, t->ComputeImage(im.get(), 1));
    EXPECT_GE(gInterrupts, 1);
    gInterruptAnswer = 1;
    gInterrupts = 0;
    auto stopped = Image(30, 20);
    EXPECT_EQ(0, t->ComputeImage(stopped.get(), 1));
    EXPECT_EQ(1, gInterrupts);
    const std::vector<unsigned long> px = Pixels(stopped.get());
    EXPECT_NE(kSentinel, px[0]) << "the first row was written";
    EXPECT_EQ(kSentinel, px[30 * 20 - 1]) << "the rest was not";
    std::vector<unsigned long> row(30);
    t->InstallWiretap(row.data(), 30, CTexture::ePixel);
    EXPECT_EQ(0, t->ComputeScanline(30, 20, 3));
    t->RemoveWiretap();
    CTexture::RemoveInterruptFn();
    EXPECT_EQ(0, CTexture::DoInterrupt());
    gInterrupts = 0;
    EXPECT_EQ(1, t->ComputeImage(stopped.get(), 1));
    EXPECT_EQ(0, gInterrupts);
}
