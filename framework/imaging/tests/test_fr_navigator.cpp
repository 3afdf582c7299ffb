// Fractional navigator: position mappings and the nearest and bilinear samplers at the edges of
// the area under each edge policy, in 8 and 16 bits.
#include <gtest/gtest.h>

#include <memory>

#include "foundation/CMemPool.h"
#include "foundation/CSpoolEnv.h"
#include "imaging/CFrImNavigator.h"

namespace {

// Pools for the whole run come from test_image.cpp's environment.
class FrNavigator : public ::testing::Test {
protected:
    FrNavigator() : env(CMemPool::Data(), 32, 4, CSpoolEnv::kAccessTime, nullptr, 1) {}

    // w x h image; pixel (x, y) has alpha 0x80, red 20 x, green 100 y, blue 0x10.
    std::unique_ptr<CImage> Make(unsigned long w, unsigned long h) {
        std::unique_ptr<CImage> im(new CImage(&env, w, h, 0));
        EXPECT_TRUE(im->IsValid());
        CImage::CImNavigator n(im.get(), 1);
        for (unsigned long y = 0; y < h; ++y)
            for (unsigned long x = 0; x < w; ++x) n.AtAbs(x, y)->Set(Pixel(x, y));
        return im;
    }
    static unsigned long Pixel(unsigned long x, unsigned long y) {
        return 0x80000000UL | (x * 20) << 16 | (y * 100) << 8 | 0x10;
    }
    static unsigned long Mid(unsigned long a, unsigned long b, unsigned long f) {  // blend rule, alpha 0
        CImVector v(a);
        v.Blend(f, b);
        return v.Get();
    }

    CSpoolEnv env;
};

TEST_F(FrNavigator, NearestSamplersAtTheEdges) {
    auto im = Make(4, 2);
    CImage::CFrImNavigator n(im.get());
    ASSERT_TRUE(n.IsValid());
    const CImVector* b = n.B_();
    const unsigned long rb = n.BytesPerRow();
    CImVector out;
    n.NearestS_(out, -0.25f, 0.0f, b, rb, 1.0f);
    EXPECT_EQ(Pixel(3, 0), out.Get());
    n.NearestS_(out, 1.0f, 0.5f, b, rb, 1.0f);
    EXPECT_EQ(Pixel(0, 1), out.Get());
    n.NearestR_(out, -3.0f, 7.0f, b, rb, 1.0f);
    EXPECT_EQ(Pixel(0, 1), out.Get());
    n.NearestR_(out, 0.6f, 0.2f, b, rb, 1.0f);
    EXPECT_EQ(Pixel(2, 0), out.Get());
    n.NearestC_(out, -0.1f, 0.0f, b, rb, 1.0f);
    EXPECT_EQ(0xFF000000UL, out.Get());  // the constant colour starts opaque black
    n.SetConstantIV(CImVector(0x12345678UL));
    n.NearestC_(out, 0.5f, 1.0f, b, rb, 1.0f);
    EXPECT_EQ(0x12345678UL, out.Get());
    // The current position form.
    n.GoAbsU(0.5f);
    n.GoRelU(0.25f);
    n.GoAbsV(0.5f);
    EXPECT_FLOAT_EQ(0.75f, n.PosU());
    n.NearestC_(out, b, rb, 1.0f);
    EXPECT_EQ(Pixel(3, 1), out.Get());

    auto wide = Make(10, 1);
    CImage::CFrImNavigator w(wide.get());
    w.NearestC_(out, 0.999f, 0.0f, w.B_(), w.BytesPerRow(), 1.0f);
    EXPECT_EQ(Pixel(9, 0), out.Get());
}

TEST_F(FrNavigator, Mappings) {
    auto im = Make(5, 3);
    CImage::CFrImNavigator n(im.get());
    EXPECT_FLOAT_EQ(1.25f, n.MapUSoft(1.25f, 1.0f));  // 5 x 0.25: only the fraction counts
    EXPECT_FLOAT_EQ(3.0f, n.MapUSoft(-0.4f, 1.0f));  // folded into [0, 1)
    EXPECT_FLOAT_EQ(2.0f, n.MapUHard(0.5f, 1.0f));
    EXPECT_FLOAT_EQ(1.0f, n.MapVHard_f(0.5f));
    EXPECT_FLOAT_EQ(0.4f, n.MapXSoft(7, 1.0f));
    EXPECT_FLOAT_EQ(0.5f, n.MapYHard_f(1));
    EXPECT_FLOAT_EQ(0.75f, n.MapXHard(-1, 1.0f));
}

TEST_F(FrNavigator, BilinearSamplersAtTheEdges) {
    auto im = Make(10, 2);
    CImage::CFrImNavigator n(im.get());
    const CImVector* b = n.B_();
    const unsigned long rb = n.BytesPerRow();
    CImVector out;
    // Wrap: X = 9.5 lies between the last column and the first.
    n.LinearS_(out, 0.95f, 0.0f, b, rb, 1.0f);
    EXPECT_EQ(Mid(Pixel(9, 0), Pixel(0, 0), 128), out.Get());
    // Clamp: both neighbours beyond the right edge are the last column (fractional: alpha 0).
    n.LinearR_(out, 1.2f, 0.0f, b, rb, 1.0f);
    EXPECT_EQ(Pixel(9, 0) & 0x00FFFFFFUL, out.Get());
    // Exactly on a pixel: that pixel with its alpha.
    n.LinearR_(out, 3.0f / 9.0f, 1.0f, b, rb, 1.0f);
    EXPECT_EQ(Pixel(3, 1), out.Get());
    n.LinearH_(out, 0.5f, 0.0f, b, rb, 1.0f);
    EXPECT_EQ(Mid(Pixel(4, 0), Pixel(5, 0), 128), out.Get());
    // Half a pixel left of the area: the constant colour blended with the first column, or the
    // constant colour alone under the hard policy.
    n.SetConstantIV(CImVector(0xFFFFFFFFUL));
    n.LinearCS(out, -0.5f / 9.0f, 0.0f, b, rb, 1.0f);
    EXPECT_EQ(Mid(0xFFFFFFFFUL, Pixel(0, 0), 128), out.Get());
    n.LinearCH(out, -0.5f / 9.0f, 0.0f, b, rb, 1.0f);
    EXPECT_EQ(0xFFFFFFFFUL, out.Get());

    // 16 bits: alpha interpolated with the rest, in 8.8 fixed point.
    CImVector64 w;
    n.LinearS_(w, 0.95f, 0.5f, b, rb, 1.0f);  // (9.5, 1.0): columns 9 and 0 of row 1
    EXPECT_EQ(0x80UL * 256, w.A_());
    EXPECT_EQ((180UL * 256 + 128 * (0 - 180L)), w.R_());
    EXPECT_EQ(100UL * 256, w.G_());
    n.LinearCH(w, -0.5f / 9.0f, 0.0f, b, rb, 1.0f);
    EXPECT_EQ(65535UL, w.A_());
    EXPECT_EQ(65535UL, w.B_());
}

TEST_F(FrNavigator, SixteenBitSampleOfFullWhite) {
    std::unique_ptr<CImage> im(new CImage(&env, 3, 3, 0));
    ASSERT_TRUE(im->IsValid());
    ASSERT_EQ(1, im->SetIVs(static_cast<long>(0xFFFFFFFFUL)));
    CImage::CFrImNavigator n(im.get());
    CImVector64 w;
    n.LinearR_(w, 0.3f, 0.7f, n.B_(), n.BytesPerRow(), 1.0f);
    EXPECT_EQ(65280UL, w.A_());
    EXPECT_EQ(65280UL, w.R_());
    EXPECT_EQ(65280UL, w.B_());
}

}  // namespace
