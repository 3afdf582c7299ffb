// Distortion procedures: the moved points against the slow references under several distortion
// placements and amounts, the worked cases (no amount moves nothing, the zigzag's peaks and
// troughs, the displacements that stay horizontal), huge and NaN points, and a golden rendering
// of value noise under each distortion.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "imaging/texture/CTexture.h"
#include "texture_reference.h"

namespace {

using texref::Raw;

// Probe adds no state; its using-declaration re-declares DistortRow so the helpers below can call
// it through Probe without an object.
struct Probe : CTexture {
    using CTexture::DistortRow;
};

// The points a leaf at the root distorts into row 0 of the distortion rows.
std::vector<C2Vector> Moved(CTexture& leaf, const std::vector<C2Vector>& pts) {
    // The helper expects no more than 72 points in one call; Sample72 supplies exactly that many,
    // and the other callers pass 1 or 25.
    EXPECT_LE(pts.size(), 72u);
    leaf.Prepare(nullptr, 0);
    // The leaf is prepared and computed as the root, with no parent. A return value of 1 is the
    // success the rest of the test relies on.
    EXPECT_EQ(1, leaf.Compute(pts.data(), static_cast<unsigned long>(pts.size()), 0, 0, nullptr, 0));
    // DistortRow is called without an object, so the rows are shared storage rather than per
    // texture. Row 0 is copied out at once, before any later Compute can overwrite it.
    const C2Vector* row = Probe::DistortRow(0);
    return std::vector<C2Vector>(row, row + pts.size());
}

// The reference: displacement in distortion space, mapped back through the float inverse.
C2Vector RefMove(int id, const C2Vector& p, CTexture& node) {
    // The expected move is built from the absolute distortion transform the leaf itself holds
    // after Prepare, so the two sides start from the same matrix.
    const C23Affine& d = *node.DistAbsTrans();
    // The inverse is taken from the linear terms rounded to float, which is what the test expects
    // the moved points to go back through. With the identity the inverse is the identity, and a
    // point moves by exactly (du, dv).
    const C22Matrix inv = C22Matrix(static_cast<float>(d.m0), static_cast<float>(d.m1), static_cast<float>(d.m2),
                                    static_cast<float>(d.m3))
                              .Inverse();
    // u and v put the point into distortion space in double, translation included. The
    // displacement texref::Distortion returns is then scaled by the node's amount.
    const double u = d.m0 * p.x + d.m1 * p.y + d.m4, v = d.m2 * p.x + d.m3 * p.y + d.m5;
    double du, dv;
    texref::Distortion(id, u, v, node.DistortAmt(), du, dv);
    return C2Vector(static_cast<float>(p.x + inv.m00 * du + inv.m01 * dv),
                    static_cast<float>(p.y + inv.m10 * du + inv.m11 * dv));
}

// Floats are compared by bit pattern, so a result of -0 against +0 fails, and a NaN matches only a
// NaN with the same bits.
bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

std::vector<C2Vector> Sample72() {
    std::vector<C2Vector> pts;
    // x runs from -1.3 in steps of 0.037. y drops by 0.029 times (k % 9)(k % 5), which is 0 for k
    // = 0 and 32 for k = 44, so y spans about -0.028 to 0.9.
    for (int k = 0; k < 72; ++k) pts.emplace_back(-1.3f + 0.037f * k, 0.9f - 0.029f * (k % 9) * (k % 5));
    return pts;
}

TEST(TextureDistortions, EveryDistortionMatchesItsReference) {
    struct Setup {
        C23Affine leaf, dist;
        float amount;
    };
    // The setups are the identity at full amount, a sheared and translated pair at 0.7, a wide
    // leaf with a large translation at an amount above 1, and swapped axes with a negative amount.
    const Setup setups[] = {
        {C23Affine(), C23Affine(), 1.0f},
        {C23Affine(2, 0, 0, 2, 0.1, 0.2), C23Affine(1.3, 0.4, -0.2, 0.9, 0.5, -0.3), 0.7f},
        {C23Affine(5, 1, -1, 5, 40, 300), C23Affine(0.25, 0, 0, 3, 0, 1), 2.5f},
        {C23Affine(1, 0, 0, 1, 0, 0), C23Affine(0, 1, 1, 0, 0, 0), -0.4f},
    };
    const std::vector<C2Vector> pts = Sample72();
    for (int id = 1; id <= 8; ++id) {
        for (const Setup& s : setups) {
            CTexture leaf;
            leaf.MakeLeafNode(8);
            leaf.SetTrans(s.leaf);
            ASSERT_EQ(1, leaf.SetDistortID(id));
            leaf.SetDistTrans(s.dist);
            leaf.SetDistortAmt(s.amount);
            const std::vector<C2Vector> got = Moved(leaf, pts);
            for (std::size_t k = 0; k < pts.size(); ++k) {
                const C2Vector want = RefMove(id, pts[k], leaf);
                // The first mismatch stops the test, and the message prints both points for that
                // id, amount and index.
                ASSERT_TRUE(SameBits(want.x, got[k].x) && SameBits(want.y, got[k].y))
                    << "distortion " << id << " amount " << s.amount << " point " << k << ": (" << got[k].x << ", "
                    << got[k].y << ") want (" << want.x << ", " << want.y << ")";
            }
        }
    }
}

TEST(TextureDistortions, MovedPointsAreWhatTheSubtreeSees) {
    // A distorted leaf renders what an undistorted one renders at the moved points.
    const std::vector<C2Vector> pts = Sample72();
    for (int id = 1; id <= 8; ++id) {
        CTexture bent, plain;
        bent.MakeLeafNode(12);
        plain.MakeLeafNode(12);
        bent.SetTrans(C23Affine(3, 0, 0, 3, 0, 0));
        plain.SetTrans(C23Affine(3, 0, 0, 3, 0, 0));
        ASSERT_EQ(1, bent.SetDistortID(id));
        bent.SetDistTrans(C23Affine(0.5, 0, 0, 0.5, 0, 0));
        const std::vector<C2Vector> moved = Moved(bent, pts);
        // Moved runs before Raw, and the plain leaf is rendered at the moved points; only the red
        // channel is compared.
        const std::vector<CImVector64> a = Raw(bent, pts), b = Raw(plain, moved);
        for (std::size_t k = 0; k < pts.size(); ++k) ASSERT_EQ(a[k].R_(), b[k].R_()) << id << " " << k;
    }
}

TEST(TextureDistortions, WorkedCases) {
    // V = -2.0: floor is -3 (odd), the fraction t - floor(t) = 1, so tri = 1 and du = amount.
    // V = -3.0: floor is -4 (even), fraction 1, so tri = 0.
    struct Zig {
        float amount, v, du;
    };
    for (const Zig z : {Zig{0.8f, 2.0f, 0.8f}, Zig{0.8f, 1.0f, 0.0f}, Zig{1.5f, -2.0f, 1.5f}, Zig{1.5f, -3.0f, 0.0f},
                        Zig{2.0f, 0.5f, 2.0f * 0.0625f}}) {
        CTexture leaf;
        leaf.MakeLeafNode(2);
        leaf.SetDistortID(2);
        leaf.SetDistortAmt(z.amount);
        // Each zigzag case moves a single point at x = 0.3; y is expected back unchanged.
        const std::vector<C2Vector> got = Moved(leaf, {C2Vector(0.3f, z.v)});
        EXPECT_FLOAT_EQ(static_cast<float>(0.3 + z.du), got[0].x) << z.v;
        EXPECT_EQ(z.v, got[0].y);
    }
    for (int id = 1; id <= 8; ++id) {
        CTexture leaf;
        leaf.MakeLeafNode(2);
        leaf.SetDistortID(static_cast<unsigned long>(id));
        leaf.SetDistortAmt(0.0f);
        const std::vector<C2Vector> pts = Sample72();
        const std::vector<C2Vector> got = Moved(leaf, pts);
        for (std::size_t k = 0; k < pts.size(); ++k) {
            // At amount 0 only ids 1, 2, 3 and 7 are required to keep x exactly. Only 1, 2 and 7
            // are required to keep y, and the other ids are not checked.
            if (id == 1 || id == 2 || id == 3 || id == 7) {
                EXPECT_EQ(pts[k].x, got[k].x) << id << " " << k;  // these scale by the amount
            }
            if (id == 1 || id == 2 || id == 7) {
                EXPECT_EQ(pts[k].y, got[k].y) << id << " " << k;
            }
        }
    }
}

TEST(TextureDistortions, WithAnIdentityTransformOnlySomeMoveAlongY) {
    const std::vector<C2Vector> pts = Sample72();
    for (int id = 1; id <= 8; ++id) {
        CTexture leaf;
        leaf.MakeLeafNode(2);
        leaf.SetDistortID(static_cast<unsigned long>(id));
        leaf.SetDistortAmt(0.9f);
        const std::vector<C2Vector> got = Moved(leaf, pts);
        int movedX = 0, movedY = 0;
        for (std::size_t k = 0; k < pts.size(); ++k) {
            movedX += got[k].x != pts[k].x;
            movedY += got[k].y != pts[k].y;
        }
        // More than half of the 72 points must move along x for every id.
        EXPECT_GT(movedX, 36) << id;
        // Under the identity transform ids 1, 2, 7 and 8 keep every y; the rest must move more
        // than half of the points along y.
        const bool horizontal = id == 1 || id == 2 || id == 7 || id == 8;
        if (horizontal) {
            EXPECT_EQ(0, movedY) << id;
        } else {
            EXPECT_GT(movedY, 36) << id;
        }
    }
}

TEST(TextureDistortions, NoProcedureLeavesThePointsWhereTheyAre) {
    const std::vector<C2Vector> pts = Sample72();
    CTexture plain;
    plain.MakeLeafNode(9);
    const std::vector<CImVector64> want = Raw(plain, pts);
    // Ids 0, 9 and 1000 lie outside 1 to 8. Each leaves DistortFnBound null, and the render equals
    // the undistorted leaf's.
    for (unsigned long id : {0UL, 9UL, 1000UL}) {
        CTexture leaf;
        leaf.MakeLeafNode(9);
        leaf.SetDistortID(id);
        EXPECT_EQ(nullptr, leaf.DistortFnBound());
        const std::vector<CImVector64> got = Raw(leaf, pts);
        for (std::size_t k = 0; k < pts.size(); ++k) EXPECT_EQ(want[k].R_(), got[k].R_()) << id;
    }
}

TEST(TextureDistortions, HugeAndNaNPointsGiveTheirDefinedValues) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<C2Vector> pts;
    // The grid is 5 by 5, mixing NaN, infinities, values near the float maximum, 3e9 and small
    // ordinary coordinates.
    for (float x : {nan, inf, -3e38f, 3e9f, 0.5f})
        for (float y : {nan, -inf, 3e38f, -3e9f, 0.25f}) pts.emplace_back(x, y);
    for (int id = 1; id <= 8; ++id) {
        CTexture leaf;
        leaf.MakeLeafNode(19);
        leaf.SetDistortID(static_cast<unsigned long>(id));
        const std::vector<C2Vector> got = Moved(leaf, pts);
        for (std::size_t k = 0; k < pts.size(); ++k) {
            const C2Vector want = RefMove(id, pts[k], leaf);
            // A NaN result is accepted as any NaN, since only its being NaN is checked and not its
            // payload bits.
            const bool same = (std::isnan(want.x) ? std::isnan(got[k].x) : SameBits(want.x, got[k].x)) &&
                              (std::isnan(want.y) ? std::isnan(got[k].y) : SameBits(want.y, got[k].y));
            ASSERT_TRUE(same) << id << " at " << pts[k].x << ", " << pts[k].y;
        }
        // And the leaf below renders them.
        EXPECT_EQ(pts.size(), Raw(leaf, pts).size());
    }
}

TEST(TextureDistortions, GoldenRenderingUnderEachDistortion) {
    // Index 0 is never read; the table is indexed by distortion id 1 to 8.
    const std::uint64_t golden[9] = {
        0,
        0xaef5126a03602e69ULL, 0x8268d6d0afc34ce2ULL, 0xedaa272732eac98cULL, 0xd0533ce73e333041ULL,
        0x19cf91988aa983f9ULL, 0xdfc793559c2700f2ULL, 0xc51c7f0ae1e38c31ULL, 0x1d2b5ea432c929cULL,
    };
    // Grid(n) gives n by n points (Grid(4) gives 16 elsewhere), so each hash covers 4096 raw
    // samples.
    const std::vector<C2Vector> pts = texref::Grid(64);
    for (int id = 1; id <= 8; ++id) {
        CTexture leaf;
        leaf.MakeLeafNode(8);
        leaf.SetTrans(C23Affine(4, 0.5, -0.5, 4, 0.7, 0.3));
        leaf.SetDistortID(static_cast<unsigned long>(id));
        leaf.SetDistTrans(C23Affine(0.8, 0.2, -0.1, 0.6, 0.25, 0));
        leaf.SetDistortAmt(0.7f);
        const std::uint64_t h = texref::Fnv(Raw(leaf, pts));
        // On mismatch the message prints the new hash in the form the table uses.
        EXPECT_EQ(golden[id], h) << "distortion " << id << ": 0x" << std::hex << h << "ULL";
    }
}

}  // namespace
