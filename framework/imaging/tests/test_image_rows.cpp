// CImage's row work: the 16-bit row blur (passes, strides, ends, wrap), its conversions to and
// from image pixels, the scan-line converters and the opaque alpha of alpha-less images.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/CMath.h"
#include "foundation/CMemPool.h"
#include "foundation/CSpoolEnv.h"
#include "imaging/CImage.h"

namespace {

class PoolsEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_EQ(1, CMemPool::Initialize(3276800, 3276800)); }
    void TearDown() override { CMemPool::Terminate(); }
};
::testing::Environment* const pools = ::testing::AddGlobalTestEnvironment(new PoolsEnvironment);

class TestImage : public CImage {
public:
    using CImage::CImage;
    using CImage::Blur64Scan;
    using CImage::Blur64Scan_;
    using CImage::Blur64ScanRGB;
    using CImage::Blur64ScanRGB_;
    using CImage::BlurCvt32to64;
    using CImage::BlurCvt32to64RGB;
    using CImage::BlurCvt32to64S;
    using CImage::BlurCvt64Sto32;
    using CImage::BlurCvt64to32;
    using CImage::BlurCvt64to32RGB;
    using CImage::PrepareMacOSImage;
};

typedef std::vector<CImVector64> Row;

// One channel value per pixel, the same in all four channels.
Row Flat(const std::vector<unsigned long>& v) {
    Row r;
    for (unsigned long c : v) r.push_back(CImVector64(c, c, c, c));
    return r;
}
std::vector<unsigned long> Reds(const Row& r) {
    std::vector<unsigned long> v;
    for (const CImVector64& p : r) v.push_back(p.R_());
    return v;
}

// Slow reference of the blur, written from the pass rules, with the strides given explicitly.
std::vector<long> RefBlur(std::vector<long> v, const std::vector<unsigned long>& strides, bool wrap) {
    const unsigned long n = static_cast<unsigned long>(v.size());
    for (unsigned long s : strides) {
        const long head = v[0], tail = v[n - 1];
        for (unsigned long i = 0; i < s; ++i) {
            std::vector<unsigned long> idx;
            for (unsigned long k = i; k < n; k += s) idx.push_back(k);
            const long before = wrap ? v[n - s + i] : head;
            const long after = wrap ? v[i] : tail;
            std::vector<long> orig;
            for (unsigned long k : idx) orig.push_back(v[k]);
            for (size_t k = 0; k < idx.size(); ++k) {
                const long prev = k == 0 ? before : orig[k - 1] + 2;
                const long next = k + 1 < idx.size() ? orig[k + 1] : after;
                v[idx[k]] = (prev + 2 * orig[k] + next) / 4;
            }
        }
    }
    return v;
}

TEST(BlurRows, WorkedRows) {
    struct Case {
        const char* what;
        std::vector<unsigned long> in;
        unsigned long radius;
        unsigned char wrap;
        std::vector<unsigned long> want;
    };
    const Case cases[] = {
        // Radius 1 over 5 pixels: one pass of stride 1; without wrap the ends are pixels 0 and 4,
        // with wrap pixel 4 runs on to pixel 0; the first pixel's left neighbour gets no + 2.
        {"radius 1", {0, 400, 800, 1200, 1600}, 1, 0, {100, 400, 800, 1200, 1500}},
        {"radius 1, wrapped", {0, 400, 800, 1200, 1600}, 1, 1, {500, 400, 800, 1200, 1100}},
        {"rounding", {1, 2, 3}, 1, 0, {1, 2, 3}},
        {"radius 0", {5, 900, 7}, 0, 0, {5, 900, 7}},
        {"one pixel", {65535}, 4, 0, {65535}},
        {"radius past the row: stride n - 1 = 1", {0, 4000}, 9, 0, {1000, 3000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Row r = Flat(c.in);
        TestImage::Blur64Scan(r.data(), static_cast<unsigned long>(r.size()), c.radius, c.wrap);
        EXPECT_EQ(c.want, Reds(r));
        for (const CImVector64& p : r) EXPECT_EQ(p.R_(), p.A_()) << "alpha blurs alike";
    }
    // No pixels at all: nothing is touched (the row pointer is not even read).
    TestImage::Blur64Scan(nullptr, 0, 3, 1);
    TestImage::Blur64ScanRGB(nullptr, 0, 3, 0);
}

// Radius 10 runs strides 10, 5, 3, 2, 1: the result equals the reference with exactly those
// strides (and differs from a halving that skips 3); the RGB form leaves alpha alone.
TEST(BlurRows, StridesHalveDownToOne) {
    std::vector<long> in;
    for (unsigned long k = 0; k < 37; ++k) in.push_back(static_cast<long>((k * 7919u) % 65536u));
    for (unsigned char wrap = 0; wrap < 2; ++wrap) {
        SCOPED_TRACE(int(wrap));
        Row r;
        for (long v : in) r.push_back(CImVector64(1234, static_cast<unsigned long>(v), static_cast<unsigned long>(v), 65535 - static_cast<unsigned long>(v)));
        Row rgb = r;
        TestImage::Blur64Scan(r.data(), 37, 10, wrap);
        TestImage::Blur64ScanRGB(rgb.data(), 37, 10, wrap);
        const std::vector<long> want = RefBlur(in, {10, 5, 3, 2, 1}, wrap != 0);
        const std::vector<long> other = RefBlur(in, {10, 5, 2, 1}, wrap != 0);
        EXPECT_NE(want, other);
        for (unsigned long k = 0; k < 37; ++k) {
            ASSERT_EQ(static_cast<unsigned long>(want[k]), r[k].R_()) << k;
            ASSERT_EQ(r[k].R_(), rgb[k].R_()) << k;
            ASSERT_EQ(r[k].B_(), rgb[k].B_()) << k;
            ASSERT_EQ(1234UL, r[k].A_()) << "a flat alpha stays flat";
            ASSERT_EQ(1234UL, rgb[k].A_());
        }
    }
    // A varying alpha blurs in the plain form and stays in the RGB form.
    Row a = Flat({0, 65535, 0, 65535}), b = a;
    TestImage::Blur64Scan(a.data(), 4, 1, 0);
    TestImage::Blur64ScanRGB(b.data(), 4, 1, 0);
    EXPECT_NE(65535UL, a[1].A_());
    EXPECT_EQ(65535UL, b[1].A_());
    EXPECT_EQ(a[1].R_(), b[1].R_());
}

TEST(BlurRows, OnePassOverAStridedSequence) {
    // Pixels 1, 4, 7 of a row, stride 3, with given neighbours; the others are left alone.
    Row r = Flat({9, 100, 9, 9, 200, 9, 9, 300, 9});
    CImVector64 before(40, 40, 40, 40), after(1000, 1000, 1000, 1000);
    TestImage::Blur64Scan_(r.data() + 1, 3, 3, before, after);
    EXPECT_EQ((std::vector<unsigned long>{9, (40 + 200 + 200) / 4, 9, 9, (102 + 400 + 300) / 4, 9, 9, (202 + 600 + 1000) / 4, 9}),
              Reds(r));
    Row g = Flat({10, 20, 30});
    g[1].SetA(7);
    CImVector64 edge(0, 0, 0, 0);
    TestImage::Blur64ScanRGB_(g.data(), 3, 1, edge, edge);
    EXPECT_EQ(7UL, g[1].A_());
    EXPECT_EQ((10 + 2 + 40 + 30) / 4UL, g[1].R_());
}

TEST(BlurRows, Conversions) {
    // Premultiplied round trip: an opaque 255 comes back as 254; colour under a 16-bit alpha
    // below 256 is lost (black, alpha 0).
    const CImVector in[3] = {CImVector(0xFFFF8000UL), CImVector(0x80FF4020UL), CImVector(0x00FFFFFFUL)};
    CImVector64 wide[3];
    TestImage::BlurCvt32to64S(in, wide, 3, 1);
    EXPECT_EQ(65535UL, wide[0].A_());
    EXPECT_EQ(65025UL, wide[0].R_());
    EXPECT_EQ(128UL * 64, wide[1].G_());
    CImVector back[3];
    TestImage::BlurCvt64Sto32(wide, back, 3, 1);
    EXPECT_EQ(0xFFFE8000UL, back[0].Get());
    EXPECT_EQ(0x00000000UL, back[2].Get());

    // The divide back: worked values, a bright pixel whose quotient reaches 256 and colour spread
    // beyond its alpha by a blur (C x k past 32 bits) stay at 255 instead of wrapping to black.
    struct Case {
        unsigned long a16, c16, want;
    };
    const Case cases[] = {
        {65535, 65025, 254}, {65535, 0, 0},    {255, 65535, 0},     {65535, 65535, 255},
        {256, 65535, 255},   {256, 256, 255},  {32768, 16384, 128}, {1000, 4000000 & 0xFFFF, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a16 << " " << c.c16);
        const CImVector64 v(c.a16, c.c16, c.c16, c.c16);
        CImVector out(0x12345678UL);
        TestImage::BlurCvt64Sto32(&v, &out, 1, 1);
        EXPECT_EQ(c.want, static_cast<unsigned long>(out.R_()));
        EXPECT_EQ(c.a16 >> 8, static_cast<unsigned long>(out.A_()));
    }

    // Columns: stride steps over the image side, the scratch side is contiguous.
    const CImVector column[6] = {CImVector(0x01020304UL), CImVector(0xEEEEEEEEUL), CImVector(0xEEEEEEEEUL),
                                 CImVector(0x80FF0011UL), CImVector(0xEEEEEEEEUL), CImVector(0xEEEEEEEEUL)};
    CImVector64 w2[2];
    TestImage::BlurCvt32to64(column, w2, 2, 3);
    EXPECT_EQ(0x01010202UL, w2[0].AR_());
    EXPECT_EQ(0x80800000UL + 0xFFFFUL, w2[1].AR_());
    EXPECT_EQ(0x00001111UL, w2[1].GB_());
    CImVector out[6];
    TestImage::BlurCvt64to32(w2, out, 2, 3);
    EXPECT_EQ(0x01020304UL, out[0].Get());
    EXPECT_EQ(0x80FF0011UL, out[3].Get());
    EXPECT_EQ(0UL, out[1].Get());
    TestImage::BlurCvt32to64RGB(column, w2, 2, 3);
    EXPECT_EQ(0UL, w2[1].A_()) << "the 16-bit alpha is 0";
    EXPECT_EQ(0xFFFFUL, w2[1].R_());
    CImVector keep[4] = {CImVector(0xAA000000UL), CImVector(0UL), CImVector(0UL), CImVector(0xBB000000UL)};
    TestImage::BlurCvt64to32RGB(w2, keep, 2, 3);
    EXPECT_EQ(0xAA020304UL, keep[0].Get()) << "the pixel keeps its alpha";
    EXPECT_EQ(0xBBFF0011UL, keep[3].Get());
}

TEST(ScanLines, BothWays) {
    const CImVector px[2] = {CImVector(0x80102030UL), CImVector(0xFFA0B0C0UL)};
    unsigned char bgr[6], bgra[8];
    CImage::ARGBScanLinetoBGR(px, bgr, 2);
    EXPECT_EQ((std::vector<unsigned char>{0x30, 0x20, 0x10, 0xC0, 0xB0, 0xA0}), std::vector<unsigned char>(bgr, bgr + 6));
    CImage::ARGBScanLinetoBGRA(px, bgra, 2);
    EXPECT_EQ((std::vector<unsigned char>{0x30, 0x20, 0x10, 0, 0xC0, 0xB0, 0xA0, 0}), std::vector<unsigned char>(bgra, bgra + 8));
    CImVector back[2];
    CImage::BGRScanLinetoARGB(bgr, back, 2);
    EXPECT_EQ(0x00102030UL, back[0].Get());
    EXPECT_EQ(0x00A0B0C0UL, back[1].Get());
    const unsigned char withAlpha[4] = {1, 2, 3, 4};
    CImage::BGRAScanLinetoARGB(withAlpha, back, 1);
    EXPECT_EQ(0x04030201UL, back[0].Get());
}

class Opaque : public ::testing::Test {
protected:
    Opaque() : env(CMemPool::Data(), 32, 4, CSpoolEnv::kAccessTime, nullptr, 1) {}
    CSpoolEnv env;
};

TEST_F(Opaque, AlphaLessImagesBecomeOpaque) {
    TestImage im(&env, 7, 5, 0);
    ASSERT_TRUE(im.IsValid());
    ASSERT_EQ(1, im.SetIVs(0x00336699L));
    ASSERT_EQ(1, im.PrepareMacOSImage());
    {
        CImage::CImNavigator n(&im, 0);
        for (unsigned long y = 0; y < 5; ++y)
            for (unsigned long x = 0; x < 7; ++x) ASSERT_EQ(0xFF336699UL, n.AtAbs(x, y)->Get());
    }
    // An image with alpha is left alone (every pixel has some, so the first probe finds it).
    ASSERT_EQ(1, im.SetIVs(0x01000000L));
    ASSERT_EQ(1, im.PrepareMacOSImage());
    {
        CImage::CImNavigator n(&im, 0);
        EXPECT_EQ(0x01000000UL, n.AtAbs(6, 4)->Get());
    }
    // Only the active area is probed and made opaque.
    ASSERT_EQ(1, im.SetIVs(0x00000000L));
    im.SetActiveArea(CiRect(1, 1, 3, 4));
    ASSERT_EQ(1, im.PrepareMacOSImage());
    im.ResetActiveArea();
    {
        CImage::CImNavigator n(&im, 0);
        EXPECT_EQ(0xFF000000UL, n.AtAbs(2, 2)->Get());
        EXPECT_EQ(0UL, n.AtAbs(0, 0)->Get());
    }
    // An empty area has nothing to probe: 1, and the shared generator is not drawn.
    im.SetActiveArea(CiRect(3, 3, 3, 9));
    const CRndSeed before = CMath::gs_;
    EXPECT_EQ(1, im.PrepareMacOSImage());
    EXPECT_EQ(before.s, CMath::gs_.s);
    EXPECT_EQ(before.i, CMath::gs_.i);
    // A block that cannot be held: 0.
    TestImage gone(&env, 3, 3, 0);
    gone.SetDiscardable(1);
    ASSERT_EQ(1, gone.Purge());
    EXPECT_EQ(0, gone.PrepareMacOSImage());
}

}  // namespace
