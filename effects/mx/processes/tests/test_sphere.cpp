// CSphereLightProcess: Setup's refusal of pictures without a quarter, the light terms worked by
// hand, the colour picker's start settings (a disc brightest in the middle), and the quadrants
// that meet in the centre row and column.
#include "distort_support.h"

#include <cstdlib>
#include <cstring>

#include "SphereLightProcess.h"

using namespace nxt;

namespace {

const u8 kMarker[4] = {0x44, 0x33, 0x22, 0x11};

// Draws the sphere into an image of w x h pixels filled with the marker.
Pixels Draw(CSphereLightProcess& p, long w, long h) {
    CImage im(Env(), static_cast<unsigned long>(w), static_cast<unsigned long>(h));
    Pixels start(w, h, 4);
    for (long i = 0; i < w * h; ++i) std::memcpy(start.bytes.data() + i * 4, kMarker, 4);
    PutImage(im, start);
    {
        CImage::CImNavigator n(&im, 1);
        const CNavProcess::CImageProcessData run(nullptr, &n, nullptr, C2iVector(w, h), im.TotalArea());
        p.ProcessNavs(run);
    }
    return ImagePixels(im);
}

void Set(CSphereLightProcess& p, const char (&cmd)[5], long v1, long v2 = 0, long v3 = 0) {
    p.SetParameter(F(cmd), 0, v1, v2, v3);
}

// The colour picker's settings after Setup: no diffuse bias, full intensity, light from the
// front, white light.
void PickerSettings(CSphereLightProcess& p) {
    Set(p, "ldif", 0);
    Set(p, "lint", 100);
    Set(p, "lpos", 0, 0, 1024);
    Set(p, "lcol", 0xFFFF, 0xFFFF, 0xFFFF);
}

bool Untouched(const Pixels& p) {
    for (long i = 0; i < p.w * p.h; ++i)
        if (std::memcmp(p.bytes.data() + i * 4, kMarker, 4) != 0) return false;
    return true;
}

// A picture one pixel wide or high has no quarter and would divide by zero: Setup refuses it and
// nothing is drawn, also after an earlier picture was set up.
TEST(SphereLightProcess, SetupRefusesPicturesWithoutAQuarter) {
    struct Case {
        long w, h;
        bool ok;
    };
    const Case cases[] = {{1, 10, false}, {10, 1, false}, {1, 1, false}, {0, 5, false},
                          {-3, 8, false}, {2, 2, true},   {3, 2, true},  {32, 32, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        CSphereLightProcess p;
        EXPECT_EQ(c.ok, p.Setup(c.w, c.h));
        EXPECT_EQ(c.ok ? 1 : 0, p.IsSetUp());
        const Pixels out = Draw(p, 12, 12);
        EXPECT_EQ(!c.ok, Untouched(out));
    }
    CSphereLightProcess p;
    ASSERT_TRUE(p.Setup(16, 16));
    EXPECT_FALSE(p.Setup(1, 16));
    EXPECT_TRUE(Untouched(Draw(p, 16, 16)));
}

TEST(SphereLightProcess, DefaultsAndIdentity) {
    CSphereLightProcess p;
    EXPECT_EQ(vx::FourCC("sphl"), p.Identity());
    EXPECT_EQ(98, p.Bump());
    CSphereLightProcess q(CNavProcess::kSphereLightProcess, 8);
    EXPECT_EQ(vx::FourCC("sphl"), q.Identity());
    Set(q, "aply", F("mult"));
    Set(q, "comp", 77);
    EXPECT_EQ(vx::FourCC("mult"), q.GetApplyMode());
    EXPECT_EQ(77, q.GetCompositeValue());
}

// The light terms from the colours and levels, worked by hand from the rules: base
// ((c / 656) x I x 1024) / 10000 and the diffuse colour by the intensity's range; bias 100 D,
// t = trunc(((200 - g) D / 200)^2 x 1.63), gain (2650000 / t) x g >> 3, threshold 16384 - t;
// ambient trunc(((channel x level) >> 16) x 167.1).
TEST(SphereLightProcess, LightTermsWorkedValues) {
    struct Case {
        const char* what;
        long intensity, diffuse, gloss;
        long base0, colour0, bias, gain, threshold;
    };
    const Case cases[] = {
        {"defaults", 65, 41, 33, 658, 752, 4100, 5799, 14500},
        {"intensity 10", 10, 41, 33, 101, 40, 4100, 5799, 14500},
        {"intensity -10", -10, 41, 33, -101, -40, 4100, 5799, 14500},
        {"intensity -50", -50, 41, 33, -506, -503, 4100, 5799, 14500},
        {"intensity 0", 0, 41, 33, 0, 0, 4100, 5799, 14500},
        {"intensity 100", 100, 41, 33, 1013, 1513, 4100, 5799, 14500},
        {"no diffuse", 65, 0, 33, 658, 752, 0, 0, 16384},
        {"full gloss", 65, 41, 200, 658, 752, 4100, 66250000, 16384},
        {"diffuse 1, no gloss", 65, 1, 0, 658, 752, 100, 0, 16383},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CSphereLightProcess p;
        Set(p, "lint", c.intensity);
        Set(p, "ldif", c.diffuse);
        Set(p, "glss", c.gloss);
        const CSphereLightProcess::STerms& t = p.Terms();
        EXPECT_EQ(c.base0, t.base[0]);
        EXPECT_EQ(c.colour0, t.diffuseColour[0]);
        EXPECT_EQ(c.bias, t.bias);
        EXPECT_EQ(c.gain, t.gain);
        EXPECT_EQ(c.threshold, t.threshold);
    }
    // Output byte k: light colour value k + 1, surface colour value k + 1, ambient colour value
    // 3 - k.
    CSphereLightProcess p;
    Set(p, "lcol", 0xFFFF, 0x8000, 0);
    Set(p, "scol", 0x1234, 0x5678, 0x9ABC);
    Set(p, "acol", 0x8000, 0x4000, 0xFFFF);
    Set(p, "ambi", 100);
    const CSphereLightProcess::STerms& t = p.Terms();
    const long base[3] = {658, 326, 0}, surface[3] = {0x12, 0x56, 0x9A}, ambient[3] = {16542, 4177, 8355};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(base[k], t.base[k]) << k;
        EXPECT_EQ(surface[k], t.surface[k]) << k;
        EXPECT_EQ(ambient[k], t.ambient[k]) << k;
    }
}

// The picker's start settings light the disc from the front: brightest in the middle (252 of a
// white surface), darker towards the rim, nothing drawn outside it, the fourth byte left.
TEST(SphereLightProcess, PickerSettingsGiveADiscBrightestInTheMiddle) {
    for (long n : {33L, 32L, 20L}) {
        SCOPED_TRACE(n);
        CSphereLightProcess p;
        ASSERT_TRUE(p.Setup(n, n));
        PickerSettings(p);
        const CSphereLightProcess::SEntry* centre = p.Entry(0, 0);
        ASSERT_NE(nullptr, centre);
        EXPECT_EQ(16384, centre->nz);
        EXPECT_EQ(0, centre->rim);
        const Pixels out = Draw(p, n, n);
        const long c = n / 2;
        for (long k = 0; k < 3; ++k) EXPECT_EQ(252, out.At(c, c)[k]);
        const long last = c + n / 2 - 1;  // the last column drawn
        for (long x = c; x < last; ++x) EXPECT_GE(out.At(x, c)[0], out.At(x + 1, c)[0]) << x;
        EXPECT_LT(out.At(last, c)[0], 64);
        for (long y = 0; y < n; ++y)
            for (long x = 0; x < n; ++x) {
                const u8* q = out.At(x, y);
                EXPECT_EQ(kMarker[3], q[3]);
                if (std::memcmp(q, kMarker, 4) == 0) continue;
                EXPECT_EQ(q[0], q[1]);
                EXPECT_EQ(q[0], q[2]);
            }
        EXPECT_EQ(0, std::memcmp(out.At(0, 0), kMarker, 4)) << "the corner is outside";
    }
}

// The quadrants meet in the centre column and row, which two of them write. Mirroring the light
// across x mirrors the picture across the centre column (within the rounding of the shifts, which
// round negative products down) and leaves that column exactly as it was: its two writes agree.
// Likewise across y for the centre row.
TEST(SphereLightProcess, QuadrantsAgreeWhereTheyMeet) {
    struct Case {
        long w, h;
    };
    const Case sizes[] = {{32, 32}, {33, 25}, {24, 31}};
    for (const Case& z : sizes) {
        SCOPED_TRACE(testing::Message() << z.w << " x " << z.h);
        CSphereLightProcess a, bx, by;
        ASSERT_TRUE(a.Setup(z.w, z.h));
        ASSERT_TRUE(bx.Setup(z.w, z.h));
        ASSERT_TRUE(by.Setup(z.w, z.h));
        Set(bx, "lpos", 562, -773, 366);
        Set(by, "lpos", -562, 773, 366);
        const Pixels A = Draw(a, z.w, z.h), X = Draw(bx, z.w, z.h), Y = Draw(by, z.w, z.h);
        const long cx = z.w / 2, cy = z.h / 2;
        long drawn = 0;
        for (long j = -(z.h / 2) + 1; j < z.h / 2; ++j)
            for (long i = -(z.w / 2) + 1; i < z.w / 2; ++i) {
                const u8* p = A.At(cx + i, cy + j);
                if (std::memcmp(p, kMarker, 4) == 0) continue;
                ++drawn;
                const u8* x = X.At(cx - i, cy + j);
                const u8* y = Y.At(cx + i, cy - j);
                for (int k = 0; k < 3; ++k) {
                    if (i == 0) {
                        ASSERT_EQ(p[k], x[k]) << "centre column, row " << j;
                    } else {
                        ASSERT_LE(std::abs(p[k] - x[k]), 2) << i << ", " << j;
                    }
                    if (j == 0) {
                        ASSERT_EQ(p[k], y[k]) << "centre row, column " << i;
                    } else {
                        ASSERT_LE(std::abs(p[k] - y[k]), 2) << i << ", " << j;
                    }
                }
            }
        EXPECT_GT(drawn, z.w * z.h / 2);
    }
}

}  // namespace
