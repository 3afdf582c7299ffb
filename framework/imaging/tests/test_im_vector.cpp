// Pixel values: channel access, the 8-bit blend rule and its special cases, scaling, grey,
// composing from two renderings, alpha fades, widening and narrowing, CMYK separation.
#include <gtest/gtest.h>

#include "imaging/CImVector.h"

namespace {

// Reference blend rule on one channel: d + floor(f * (t - d) / 256).
unsigned long RefBlend(long f, long t, long d) {
    const long p = f * (t - d);
    const long q = p >= 0 ? p / 256 : -((-p + 255) / 256);
    return static_cast<unsigned long>(d + q);
}

TEST(ImVector, ChannelsAndLayout) {
    CImVector v(0x12, 0x34, 0x56, 0x78);
    EXPECT_EQ(0x12345678UL, v.Get());
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(v.IV_());
    // Bytes in memory are blue, green, red, alpha: the order of a 32-bit bitmap row.
    EXPECT_EQ(0x78, bytes[0]);
    EXPECT_EQ(0x56, bytes[1]);
    EXPECT_EQ(0x34, bytes[2]);
    EXPECT_EQ(0x12, bytes[3]);
    EXPECT_EQ(0x00345678UL, CImVector(0x34, 0x56, 0x78).Get());
    EXPECT_EQ(0x00345678UL, v.GetRGB());
    EXPECT_EQ(0x12CBA987UL, ~v);
    EXPECT_EQ(0x12345678UL, v.Get());  // operator~ leaves the pixel alone

    v.SetR(0xAA);
    v.SetB(0x01);
    EXPECT_EQ(0x12AA5601UL, v.Get());
    v.SetRGB(1, 2, 3);
    EXPECT_EQ(0x12010203UL, v.Get());
    v.Set(static_cast<unsigned char>(1), 2, 3);
    EXPECT_EQ(0x00010203UL, v.Get());
    v.Set(0xFF102030UL);
    v.NegA();
    EXPECT_EQ(0x00102030UL, v.Get());
    v.NegRGB();
    EXPECT_EQ(0x00EFDFCFUL, v.Get());
    v.Neg();
    EXPECT_EQ(0xFF102030UL, v.Get());
    EXPECT_EQ(0xFF102030UL ^ 0x0000FF00UL, CImVector::NegG(0xFF102030UL));
}

TEST(ImVector, GreyAndDesaturate) {
    EXPECT_EQ(255, CImVector::Gray(0x00FFFFFFUL));
    EXPECT_EQ(150, CImVector::Gray(0x0000FF00UL));
    EXPECT_EQ(76, CImVector::Gray(0x00FF0000UL));
    EXPECT_EQ(27, CImVector::Gray(0x000000FFUL));
    CImVector v(0xFF00FF00UL);
    v.Desaturate();
    EXPECT_EQ(0x00969696UL, v.Get());  // alpha 0
}

TEST(ImVector, ScaleAndMultiplyRounding) {
    struct Case {
        unsigned long pixel, factor, scale, scaleRGB, scale255, scale255RGB;
    } cases[] = {
        {0xFFFFFFFFUL, 255, 0x00FEFEFEUL, 0xFFFEFEFEUL, 0x00FFFFFFUL, 0xFFFFFFFFUL},
        {0xFF80FF40UL, 128, 0x00407F20UL, 0xFF407F20UL, 0x00408020UL, 0xFF408020UL},
        {0x80102030UL, 0, 0x00000000UL, 0x80000000UL, 0x00000000UL, 0x80000000UL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pixel);
        CImVector a(c.pixel), b(c.pixel), d(c.pixel), e(c.pixel);
        a.Scale(c.factor);
        b.ScaleRGB(c.factor);
        d.Scale255(c.factor);
        e.Scale255RGB(c.factor);
        EXPECT_EQ(c.scale, a.Get());
        EXPECT_EQ(c.scaleRGB, b.Get());
        EXPECT_EQ(c.scale255, d.Get());
        EXPECT_EQ(c.scale255RGB, e.Get());
    }
    const CImVector white(0xFFFFFFFFUL), black(0xFF000000UL);
    CImVector m(0x7F123456UL);
    m.Multiply(&white);
    EXPECT_EQ(0x00123456UL, m.Get());
    m.Set(0x7F123456UL);
    m.MultiplyRGB(&black);
    EXPECT_EQ(0x7F000000UL, m.Get());
}

TEST(ImVector, BlendByAlphaAndByFactor) {
    // By the other pixel's alpha: 0 leaves the pixel, 255 copies, anything else blends.
    CImVector d(0x40102030UL);
    d.Blend(0x00FFFFFFUL);
    EXPECT_EQ(0x40102030UL, d.Get());
    d.Blend(0xFFA0B0C0UL);
    EXPECT_EQ(0xFFA0B0C0UL, d.Get());
    d.Set(0x40102030UL);
    d.BlendRGB(0xFFA0B0C0UL);
    EXPECT_EQ(0x40A0B0C0UL, d.Get());

    d.Set(0x40102030UL);
    const CImVector half(0x80F00000UL);
    d.Blend(&half);
    EXPECT_EQ(CImVector::MakeRGB(RefBlend(128, 0xF0, 0x10), RefBlend(128, 0, 0x20), RefBlend(128, 0, 0x30)), d.Get());
    d.Set(0x40102030UL);
    d.BlendRGB(&half);
    EXPECT_EQ(0x40000000UL | CImVector::MakeRGB(RefBlend(128, 0xF0, 0x10), RefBlend(128, 0, 0x20), RefBlend(128, 0, 0x30)),
              d.Get());

    // By a factor: no copy at 255 (0 toward 255 gives 254); factor 0 leaves the pixel whole.
    d.Set(0x7F000000UL);
    d.Blend(255UL, 0x00FFFFFFUL);
    EXPECT_EQ(0x00FEFEFEUL, d.Get());
    d.Set(0x7F000000UL);
    d.BlendRGB(255UL, 0x00FFFFFFUL);
    EXPECT_EQ(0x7FFEFEFEUL, d.Get());
    d.Set(0x7F123456UL);
    d.Blend(0UL, 0x00FFFFFFUL);
    EXPECT_EQ(0x7F123456UL, d.Get());

    // The rule rounds toward minus infinity in both directions, over every factor and pair.
    for (long f = 1; f < 256; f += 7)
        for (long t = 0; t < 256; t += 17)
            for (long s = 0; s < 256; s += 13) {
                CImVector p(static_cast<unsigned char>(s), static_cast<unsigned char>(s), static_cast<unsigned char>(s));
                p.Blend(static_cast<unsigned long>(f), CImVector::MakeRGB(t, t, t));
                ASSERT_EQ(RefBlend(f, t, s), p.R_()) << f << " " << t << " " << s;
            }
}

TEST(ImVector, ComposeFromTwoRenderings) {
    struct Case {
        unsigned long k, w, expect;
    } const cases[] = {
        {0x00336699UL, 0x00336699UL, 0xFF336699UL},  // same over both: opaque, that colour
        {0x00000000UL, 0x00FFFFFFUL, 0x007F7F7FUL},  // black over black, white over white: clear
        // red: d = 128, 64 * 255 / 127 = 128; green d = 0: average 0; blue k 0: 0; alpha 255 - 128
        {0x00400000UL, 0x00C00080UL, 0x7F800000UL},
        {0x00808080UL, 0x00404040UL, 0xFF606060UL},  // darker over white: average, alpha 255
        {0x000000FEUL, 0x000000FFUL, 0xFE0000FFUL},  // d = 1: 254 * 255 / 254 = 255
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.k);
        EXPECT_EQ(c.expect, CImVector::Compose_(c.k, c.w));
        CImVector v;
        v.Compose(CImVector(c.k), CImVector(c.w));
        EXPECT_EQ(c.expect, v.Get());
    }
}

TEST(ImVector, AlphaFade) {
    const CImVector bg(0x11223344UL), colour(0xC0FF8040UL);
    struct Case {
        unsigned long level, expect;
    } cases[] = {
        {0, 0x11223344UL},    // e = 192 - 256 < 0: background
        {63, 0x11223344UL},   // e = -1
        {320, 0x11223344UL},  // e = 256 > 255
        // e = 255: colour scaled by 319/256, low bytes kept, alpha 255
        {319, 0xFF000000UL | CImVector::MakeRGB((0xFF * 319 >> 8) & 0xFF, (0x80 * 319 >> 8) & 0xFF, (0x40 * 319 >> 8) & 0xFF)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        CImVector v(0xDEADBEEFUL);
        v.AlphaFade(c.level, bg, colour);
        EXPECT_EQ(c.expect, v.Get());
    }
    // e = 64 (level 128): faded colour (0x7F, 0x40, 0x20), blended from the background by 64.
    CImVector v;
    v.AlphaFade(128, bg, colour);
    EXPECT_EQ(0x40000000UL | CImVector::MakeRGB(RefBlend(64, 0x7F, 0x22), RefBlend(64, 0x40, 0x33), RefBlend(64, 0x20, 0x44)),
              v.Get());
}

TEST(ImVector64, WideningNarrowingAndWords) {
    const CImVector64 w(CImVector(0xFF804001UL));
    EXPECT_EQ(0xFFFFUL, w.A_());
    EXPECT_EQ(0x8080UL, w.R_());
    EXPECT_EQ(0x4040UL, w.G_());
    EXPECT_EQ(0x0101UL, w.B_());
    EXPECT_EQ(0xFFFF8080UL, w.AR_());
    EXPECT_EQ(0x40400101UL, w.GB_());
    EXPECT_EQ(0xFF804001UL, static_cast<CImVector>(w).Get());
    EXPECT_EQ(0x80UL, static_cast<CImVector>(CImVector64(0x80FF80FFUL)).B_());  // high byte, no rounding

    CImVector64 v(0x12345UL, 0x2FFFFUL, 3, 4);  // channels truncated to 16 bits
    EXPECT_EQ(0x2345UL, v.A_());
    EXPECT_EQ(0xFFFFUL, v.R_());
    v.SetRGB(1, 2, 3);
    EXPECT_EQ(0x23450001UL, v.AR_());
    EXPECT_EQ(0x00020003UL, v.GB_());
    v.NegRGB();
    EXPECT_EQ(0x2345FFFEUL, v.AR_());
    EXPECT_EQ(0xFFFDFFFCUL, v.GB_());
    v.NegA();
    EXPECT_EQ(0xDCBAUL, v.A_());
    v.Black();
    EXPECT_EQ(0xFFFF0000UL, v.AR_());
    EXPECT_EQ(0UL, v.GB_());
    EXPECT_EQ(0xABCDUL, CImVector64(0xABCDUL).GB_());  // one word fills both
    EXPECT_EQ(0xABCDUL, CImVector64(0xABCDUL).AR_());

    CImVector48 c(0x1FFFFUL);
    EXPECT_EQ(0xFFFFUL, c.G_());
    c.Set(1, 2, 0x10003UL);
    EXPECT_EQ(3UL, c.B_());
    c.NegR();
    EXPECT_EQ(0xFFFEUL, c.R_());
    c.Neg();
    EXPECT_EQ(1UL, c.R_());
    EXPECT_EQ(0xFFFCUL, c.B_());
    c.Black();
    EXPECT_EQ(0UL, c.R_() | c.G_() | c.B_());
}

TEST(ImVector64, CmykSeparationOfCorners) {
    struct Case {
        unsigned long r, g, b;
        unsigned long c, m, y, k;
    } cases[] = {
        {65535, 65535, 65535, 65533, 65533, 65533, 65535},  // white
        {0, 0, 0, 22782, 30718, 31998, 2},                  // black
        {65535, 0, 0, 65533, 4607, 0, 65535},               // red
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.r * 3 + c.g * 2 + c.b);
        CImVector64 v(0x1234, c.r, c.g, c.b);
        v.CvtToCMYK();
        EXPECT_EQ(c.c, v.A_());
        EXPECT_EQ(c.m, v.R_());
        EXPECT_EQ(c.y, v.G_());
        EXPECT_EQ(c.k, v.B_());
    }
}

}  // namespace
