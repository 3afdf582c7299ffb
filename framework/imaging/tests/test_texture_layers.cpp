// Layer procedures, each through a one-leaf tree and a raw wiretap: against the slow references
// over grids at several placements, the worked points as a table, the value curve of a leaf with a
// colour table, the tiled noises' periods, defined values at lattice points, the origin and at
// huge or NaN coordinates, and a golden 64 x 64 rendering of each.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "imaging/texture/CTexture.h"
#include "texture_reference.h"

namespace {

using texref::Raw;
using texref::V16;

struct Placement {
    C23Affine t;
    float param;
};

const Placement kPlacements[] = {
    {C23Affine(5.3, 0.7, -0.4, 4.9, -2.2, 1.7), 0.3f},
    {C23Affine(37, 0, 0, 37, 300.5, -127.25), 0.5f},   // wide, translated past the lattice's period
    {C23Affine(0.5, 0, 0, 0.5, 0, 0), 0.77f},           // close around the origin
    {C23Affine(-2.5, 9, 9, 2.5, -0.5, 0.5), 0.01f},     // mirrored, through lattice lines
};

// The absolute transform a leaf gets for a relative one (translation reduced modulo 256).
C23Affine Absolute(const C23Affine& t) {
    C23Affine a = t;
    a.m4 = std::fmod(t.m4, 256.0);
    a.m5 = std::fmod(t.m5, 256.0);
    return a;
}

TEST(TextureLayers, EveryProcedureMatchesItsReferenceAtEveryPoint) {
    const std::vector<C2Vector> pts = texref::Grid(48);
    for (int id = 2; id <= 30; ++id) {
        for (const Placement& pl : kPlacements) {
            CTexture leaf;
            leaf.MakeLeafNode(id);
            leaf.SetTrans(pl.t);
            leaf.SetTexParam(pl.param);
            const std::vector<CImVector64> got = Raw(leaf, pts);
            const C23Affine a = Absolute(pl.t);
            int bad = 0;
            for (std::size_t k = 0; k < pts.size() && bad < 3; ++k) {
                const double x = pts[k].x, y = pts[k].y;
                const double u = a.m0 * x + a.m1 * y + a.m4, v = a.m2 * x + a.m3 * y + a.m5;
                const unsigned long want = V16(texref::Layer(id, u, v, pl.param));
                if (got[k].AR_() != (0xFFFF0000UL | want) || got[k].GB_() != (want << 16 | want)) {
                    ADD_FAILURE() << "procedure " << id << " at (" << u << ", " << v << "): " << std::hex << got[k].AR_()
                                  << " " << got[k].GB_() << " want v " << want;
                    ++bad;
                }
            }
        }
    }
}

TEST(TextureLayers, WorkedPoints) {
    struct Case {
        int id;
        float x, y;
        unsigned long v;
    };
    const Case cases[] = {
        {19, -0.25f, 0.0f, 49151},  // floor(-0.25) = -1: w = 0.75
        {19, -1.0f, 0.0f, 65535},   // floor(-1.0) = -2: w = 1.0
        {19, 0.5f, 7.0f, 32767},
        {19, 3.0f, 0.0f, 0},
        {20, 0.0f, -3.0f, 49151},   // straight down: 0.75
        {20, -2.0f, 0.0f, 32767},   // left: 0.5
        {20, 0.0f, 0.0f, 16383},    // the origin counts as up: 0.25
        {20, 5.0f, 0.0f, 0},
        {20, 1.0f, 1.0f, 8191},     // 0.125
        {20, -1.0f, -1.0f, 40959},  // 0.625
        {20, 1.0f, -1.0f, 57343},   // 0.875
        {23, -2.5f, 1.25f, 32767},  // max(|U|, |V|) = 2.5
        {21, 0.0f, 0.0f, 0},
    };
    for (const Case& c : cases) {
        CTexture leaf;
        leaf.MakeLeafNode(c.id);
        const std::vector<CImVector64> got = Raw(leaf, {C2Vector(c.x, c.y)});
        EXPECT_EQ(c.v, got[0].R_()) << c.id << " at " << c.x << ", " << c.y;
        EXPECT_EQ(c.v, got[0].B_()) << c.id;
        EXPECT_EQ(0xFFFFUL, got[0].A_()) << c.id;
    }
}

TEST(TextureLayers, BricksShareCellsTwoUnitsWideWithOddRowsShifted) {
    const unsigned char* P = CTexture::usUNoise;
    const float* F = CTexture::fusUNoise;
    auto v = [](float x, float y) {
        CTexture leaf;
        leaf.MakeLeafNode(3);
        return Raw(leaf, {C2Vector(x, y)})[0].R_();
    };
    struct Case {
        float x, y;
        unsigned long j, pIndex;
    };
    const Case cases[] = {
        {0.5f, 0.5f, 0, 0},  {1.5f, 0.5f, 0, 0},   // even row: i = 0 and 1 read P[0]
        {2.5f, 0.5f, 0, 2},  {-0.5f, 0.5f, 0, 254},
        {-0.5f, 1.5f, 1, 0}, {0.5f, 1.5f, 1, 0},   // odd row: i becomes 0 and 1, both P[0]
        {1.5f, 1.5f, 1, 2},                        // i becomes 2: the next brick
    };
    for (const Case& c : cases) {
        const unsigned long want = V16(F[(c.j + P[c.pIndex]) & 255]);
        EXPECT_EQ(want, v(c.x, c.y)) << c.x << ", " << c.y;
    }
    EXPECT_EQ(v(0.5f, 0.5f), v(1.5f, 0.5f));
    EXPECT_EQ(v(-0.5f, 1.5f), v(0.5f, 1.5f));
}

TEST(TextureLayers, TiledNoisesRepeatEveryTwoAndFourCells) {
    std::vector<C2Vector> base;
    for (int k = 0; k < 40; ++k) base.emplace_back(-3.1f + 0.173f * k, 2.2f - 0.119f * k);
    struct Case {
        int id;
        float param, period;
    };
    for (const Case c : {Case{26, 0.5f, 2}, Case{26, 0.13f, 2}, Case{27, 0.5f, 4}, Case{27, 0.9f, 4}}) {
        CTexture leaf;
        leaf.MakeLeafNode(c.id);
        leaf.SetTexParam(c.param);
        const std::vector<CImVector64> a = Raw(leaf, base);
        int differsByOne = 0;
        for (const C2Vector shift : {C2Vector(c.period, 0), C2Vector(0, c.period), C2Vector(-c.period, 2 * c.period),
                                     C2Vector(1, 0)}) {
            std::vector<C2Vector> moved;
            for (const C2Vector& p : base) moved.emplace_back(p.x + shift.x, p.y + shift.y);
            const std::vector<CImVector64> b = Raw(leaf, moved);
            for (std::size_t k = 0; k < base.size(); ++k) {
                if (shift.x == 1 && shift.y == 0) {
                    differsByOne += a[k].R_() != b[k].R_();
                } else {
                    // The shifted points are rounded to float again, so compare the lattice cell
                    // and a value within the rounding of a coordinate.
                    EXPECT_NEAR(static_cast<double>(a[k].R_()), static_cast<double>(b[k].R_()), 4.0)
                        << c.id << " param " << c.param << " point " << k;
                }
            }
        }
        EXPECT_GT(differsByOne, 10) << c.id;  // not a pattern of period 1
    }
    // Exactly periodic where the coordinates are exact: quarter steps.
    for (int id : {26, 27}) {
        CTexture leaf;
        leaf.MakeLeafNode(id);
        std::vector<C2Vector> pts, shifted;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                pts.emplace_back(x * 0.25f - 1, y * 0.25f - 1);
                shifted.emplace_back(x * 0.25f - 1 + (id == 26 ? 2 : 4), y * 0.25f - 1 - (id == 26 ? 2 : 4));
            }
        const std::vector<CImVector64> a = Raw(leaf, pts), b = Raw(leaf, shifted);
        for (std::size_t k = 0; k < pts.size(); ++k) EXPECT_EQ(a[k].R_(), b[k].R_()) << id << " " << k;
    }
}

TEST(TextureLayers, FlatIsBlackWithoutATableAndEntryZeroWithOne) {
    CTexture leaf;
    leaf.MakeLeafNode(1);
    const std::vector<C2Vector> pts = texref::Grid(3);
    for (const CImVector64& v : Raw(leaf, pts)) {
        EXPECT_EQ(0xFFFF0000UL, v.AR_());
        EXPECT_EQ(0UL, v.GB_());
    }
    ASSERT_EQ(1, leaf.SetCTableID(12));
    leaf.Gradient()->SetColor(0, 0x0102, 0x0304, 0x0506, 0x0708);
    leaf.Gradient()->SetColor(1, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF);
    for (const CImVector64& v : Raw(leaf, pts)) {
        EXPECT_EQ(0x01020304UL, v.AR_());
        EXPECT_EQ(0x05060708UL, v.GB_());
    }
}

TEST(TextureLayers, LeafWithAColourTableWritesItsValueThroughTheCurve) {
    const std::vector<C2Vector> pts = texref::Grid(20);
    for (int id : {8, 12, 19, 24}) {
        CTexture grey, coloured;
        grey.MakeLeafNode(id);
        coloured.MakeLeafNode(id);
        grey.SetTrans(C23Affine(3, 0, 0, 3, 0.5, 0.5));
        coloured.SetTrans(C23Affine(3, 0, 0, 3, 0.5, 0.5));
        ASSERT_EQ(1, coloured.SetCTableID(100));
        coloured.Gradient()->Colorize(CImVector(0xFF, 0x20, 0x90, 0xE0));
        coloured.Gradient()->LinearizeAlpha();
        const CImVector64* t = coloured.CTable();
        ASSERT_NE(nullptr, t);
        const std::vector<CImVector64> g = Raw(grey, pts), c = Raw(coloured, pts);
        for (std::size_t k = 0; k < pts.size(); ++k) {
            const unsigned long v = g[k].R_(), f = v & 127;
            const CImVector64& e = t[v >> 7];
            const CImVector64& n = t[(v >> 7) + 1];
            auto lerp = [f](long a, long b) {
                const long d = (b - a) * static_cast<long>(f);
                return static_cast<unsigned long>(a + (d >= 0 ? d / 128 : -((-d + 127) / 128)));
            };
            ASSERT_EQ(lerp(e.A_(), n.A_()), c[k].A_()) << id << " " << k;
            ASSERT_EQ(lerp(e.R_(), n.R_()), c[k].R_()) << id << " " << k;
            ASSERT_EQ(lerp(e.G_(), n.G_()), c[k].G_()) << id << " " << k;
            ASSERT_EQ(lerp(e.B_(), n.B_()), c[k].B_()) << id << " " << k;
        }
    }
}

// Whorl and spiral divide by the offset from the lattice column, log rings and both of them take
// the logarithm of 0 at the origin: each such point has its defined value, the arctangent of
// +inf or -inf by the sign of t on the column (of +inf at the lattice point itself).
TEST(TextureLayers, LatticePointsAndTheOriginHaveDefinedValues) {
    const C2Vector points[] = {C2Vector(0, 0),     C2Vector(0, 0.25f), C2Vector(0, -0.25f), C2Vector(1, 0.375f),
                               C2Vector(-3, 2),    C2Vector(-3, -0.125f), C2Vector(7, 0.5f)};
    for (int id : {22, 24, 25}) {
        for (float param : {0.5f, 0.37f}) {
            CTexture leaf;
            leaf.MakeLeafNode(id);
            leaf.SetTexParam(param);
            for (const C2Vector& p : points) {
                const unsigned long want = V16(texref::Layer(id, p.x, p.y, param));
                const std::vector<CImVector64> got = Raw(leaf, {p});
                EXPECT_EQ(want, got[0].R_()) << id << " at " << p.x << ", " << p.y;
                EXPECT_EQ(got[0].R_(), Raw(leaf, {p})[0].R_());  // the same every time
            }
        }
    }
    // On the column the value is the limit from the right-hand side of it.
    for (int id : {24, 25}) {
        CTexture leaf;
        leaf.MakeLeafNode(id);
        for (const float t : {0.3f, -0.2f}) {
            const double on = Raw(leaf, {C2Vector(0, t)})[0].R_();
            const double near = Raw(leaf, {C2Vector(1e-6f, t)})[0].R_();
            EXPECT_NEAR(on, near, 8.0) << id << " t " << t;
        }
    }
    // Log rings at the origin: the logarithm of 0 is the approximation's value for 0, -1023.
    CTexture rings;
    rings.MakeLeafNode(22);
    EXPECT_EQ(V16(0.5), Raw(rings, {C2Vector(0, 0)})[0].R_());  // -1023 x 0.5 = -511.5
}

TEST(TextureLayers, HugeAndNaNCoordinatesGiveTheirDefinedValues) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const float big = 3e38f, mid = 3e9f;
    std::vector<C2Vector> pts;
    for (float x : {nan, inf, -inf, big, -big, mid, -mid, 0.5f})
        for (float y : {nan, -inf, big, -mid, 0.25f}) pts.emplace_back(x, y);
    for (int id = 1; id <= 30; ++id) {
        CTexture leaf;
        leaf.MakeLeafNode(id);
        const std::vector<CImVector64> got = Raw(leaf, pts);
        for (std::size_t k = 0; k < pts.size(); ++k) {
            // The identity transform applied in double: 0 x inf and 0 x NaN make NaN of both.
            const double x = pts[k].x, y = pts[k].y;
            const double u = 1.0 * x + 0.0 * y + 0.0, v = 0.0 * x + 1.0 * y + 0.0;
            const unsigned long want = id == 1 ? 0 : V16(texref::Layer(id, u, v, 0.5f));
            ASSERT_EQ(want, got[k].R_()) << id << " at " << pts[k].x << ", " << pts[k].y;
        }
    }
    // The conversions follow the processor's: NaN and out-of-range values truncate to 0x80000000.
    CTexture saw;
    saw.MakeLeafNode(19);
    EXPECT_EQ(0UL, Raw(saw, {C2Vector(nan, 0)})[0].R_());
    EXPECT_EQ(0UL, Raw(saw, {C2Vector(big, 0)})[0].R_());
}

// A golden rendering of each procedure: any change of a bit shows.
TEST(TextureLayers, GoldenRenderingOfEachProcedure) {
    const std::uint64_t golden[31] = {
        0,
        0xbef36fcd0e67a383ULL, 0xdb645e5c86db9505ULL, 0xb9235cc816f560adULL, 0xff31aac03ba986ebULL,
        0x8bb3324bbc70efcdULL, 0x8dd1dda0a3145d0bULL, 0x5e31ed2c681a89caULL, 0x7f51a9c99fd32115ULL,
        0x34ea4ba0fabf884fULL, 0x52eea5022c89a678ULL, 0xdbc02fa2f0a55d58ULL, 0xdb9ee52d1098eb2dULL,
        0x61a461dd127417d9ULL, 0x3865cc01c489c8beULL, 0x8f787ad8989afaf7ULL, 0x20f61d8729647aecULL,
        0x7ac300627f57a8b6ULL, 0xd5788043738cb401ULL, 0x3232fd0a223bb639ULL, 0x39d698a9fbafec49ULL,
        0xf650373b2bfa1255ULL, 0x7579275337a928f6ULL, 0xe6b2241ba1181c6cULL, 0xd96d87f8ee46324fULL,
        0x1ef28848c18e6c1eULL, 0x65ce3cfc3ce2fc96ULL, 0x8c47eb6d256a20baULL, 0x6554056019fe033ULL,
        0x9a56142ad4ace556ULL, 0x104b5ec16add625bULL,
    };
    const std::vector<C2Vector> pts = texref::Grid(64);
    for (int id = 1; id <= 30; ++id) {
        CTexture leaf;
        leaf.MakeLeafNode(id);
        leaf.SetTrans(C23Affine(3.7, 0.8, -0.6, 3.9, 1.3, -2.1));
        leaf.SetTexParam(0.5f);
        const std::uint64_t h = texref::Fnv(Raw(leaf, pts));
        EXPECT_EQ(golden[id], h) << "procedure " << id << ": 0x" << std::hex << h << "ULL";
    }
}

}  // namespace
