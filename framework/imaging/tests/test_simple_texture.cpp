// The simple texture: the three-node tree it builds and brings up to date, the constraint its
// transforms go through on their way into the tree, and its mutations drawn from the framework's
// generator (how many numbers each draws, what each changes).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <vector>

#include "foundation/CMath.h"
#include "imaging/texture/CTexture.h"
#include "texture_reference.h"

namespace {

typedef CTexture::CSimpleTexture Simple;

bool SameTrans(const C23Affine& a, const C23Affine& b) {
    return a.m0 == b.m0 && a.m1 == b.m1 && a.m2 == b.m2 && a.m3 == b.m3 && a.m4 == b.m4 && a.m5 == b.m5;
}

bool SameDescription(const Simple& a, const Simple& b) {
    return SameTrans(a.glueTrans, b.glueTrans) && SameTrans(a.layer1Trans, b.layer1Trans) &&
           SameTrans(a.layer2Trans, b.layer2Trans) && a.cTableID == b.cTableID && a.glueID == b.glueID &&
           a.layer1ID == b.layer1ID && a.layer2ID == b.layer2ID;
}

// The generator after n more draws from where it is.
CRndSeed After(unsigned long n) {
    CRndSeed s = CMath::gs_;
    for (unsigned long k = 0; k < n; ++k) CMath::randomu_(s);
    return s;
}
bool SameSeed(const CRndSeed& a, const CRndSeed& b) { return a.s == b.s && a.i == b.i && a.j == b.j; }

double NextU() {
    CRndSeed s = CMath::gs_;
    return static_cast<double>(CMath::randomu_(s)) / 4294967296.0;
}

std::unique_ptr<CTexture> Tree(const Simple& s) { return std::unique_ptr<CTexture>(s.MakeTLTex()); }

}  // namespace

// The default description: identity transforms, no colour table, value noise glued over nothing
// by blend-into; its tree is a glue node (15) over leaves 8 and 0 whose output is the value noise
// glued over opaque black, grey, with the glue's alpha ramp of 127 k.
TEST(SimpleTexture, DefaultTreeIsValueNoiseBlendedIntoBlack) {
    const Simple s;
    EXPECT_EQ(0u, s.cTableID);
    EXPECT_EQ(15u, s.glueID);
    EXPECT_EQ(8u, s.layer1ID);
    EXPECT_EQ(0u, s.layer2ID);
    EXPECT_TRUE(SameTrans(C23Affine(), s.glueTrans));
    auto tree = Tree(s);
    ASSERT_TRUE(tree);
    EXPECT_EQ(CTexture::eGlueNode, tree->NodeType());
    EXPECT_EQ(15u, tree->LayerProcID());
    EXPECT_EQ(3u, tree->Complexity());
    EXPECT_EQ(1, tree->IsValueOnly());
    ASSERT_TRUE(tree->Child1() && tree->Child2());
    EXPECT_EQ(8u, tree->Child1()->LayerProcID());
    EXPECT_EQ(0u, tree->Child2()->LayerProcID());
    EXPECT_EQ(tree.get(), tree->Child1()->Parent());
    for (long k = 0; k <= 512; k += 73) EXPECT_EQ(static_cast<unsigned long>(127 * k), tree->Gradient()->GetAlpha(k)) << k;

    const std::vector<C2Vector> pts = texref::Grid(12);
    const std::vector<CImVector64> got = texref::Raw(*tree, pts);
    CTexture noise;
    noise.MakeLeafNode(8);
    std::vector<CImVector64> top = texref::Raw(noise, pts), black(pts.size()), want(pts.size());
    for (CImVector64& b : black) b.Black();
    CImVector64::GlueFn(15)(top.data(), black.data(), want.data(), static_cast<unsigned long>(pts.size()));
    std::set<unsigned long> values;
    for (std::size_t k = 0; k < pts.size(); ++k) {
        ASSERT_EQ(want[k].AR_(), got[k].AR_()) << k;
        ASSERT_EQ(want[k].GB_(), got[k].GB_()) << k;
        EXPECT_EQ(got[k].R_(), got[k].G_()) << "grey";
        EXPECT_EQ(got[k].R_(), got[k].B_()) << "grey";
        values.insert(got[k].R_());
    }
    EXPECT_GT(values.size(), 20u) << "a pattern, not a flat colour";
}

// A tree is brought up to date with the description: ids, transforms (the glue's moved into the
// leaves), the colour table (0 makes the ramp linear again), and a tree that is not a glue node
// over two leaves is replaced.
TEST(SimpleTexture, AnExistingTreeFollowsTheDescription) {
    Simple s;
    s.cTableID = 100;
    CTexture* tree = nullptr;
    ASSERT_EQ(1, s.MakeTLTex(tree, 0));
    ASSERT_TRUE(tree);
    EXPECT_EQ(100u, tree->CTableID());
    EXPECT_EQ(0, tree->IsValueOnly());
    s.layer1ID = 16;
    s.layer2ID = 12;
    s.glueID = 2;
    s.cTableID = 0;
    s.layer1Trans = C23Affine(2, 0, 0, 2, 1, 0);
    s.glueTrans = C23Affine(1, 0, 0, 1, 0, 3);
    tree->Gradient()->SetColor(7, 1, 2, 3, 4);
    CTexture* before = tree;
    ASSERT_EQ(1, s.MakeTLTex(tree, 1));
    EXPECT_EQ(before, tree) << "updated in place";
    EXPECT_EQ(2u, tree->LayerProcID());
    EXPECT_EQ(16u, tree->Child1()->LayerProcID());
    EXPECT_EQ(12u, tree->Child2()->LayerProcID());
    EXPECT_EQ(CTexture::LayerProcFn(16), tree->Child1()->LayerFn());
    EXPECT_EQ(CImVector64::GlueFn(2), tree->GlueFn());
    EXPECT_EQ(0u, tree->CTableID());
    EXPECT_EQ(1, tree->IsValueOnly());
    unsigned long r, g, b;
    tree->Gradient()->GetRGB(7, r, g, b);
    EXPECT_NE(2u, r) << "linear again";
    EXPECT_TRUE(SameTrans(C23Affine(), *tree->RelTrans())) << "normalized";
    EXPECT_TRUE(SameTrans(C23Affine::Product(s.layer1Trans, s.glueTrans), *tree->Child1()->RelTrans()));
    EXPECT_TRUE(SameTrans(s.glueTrans, *tree->Child2()->RelTrans()));

    CTexture* leaf = new CTexture();
    leaf->MakeLeafNode(3);
    ASSERT_EQ(1, s.MakeTLTex(leaf, 0));
    EXPECT_EQ(CTexture::eGlueNode, leaf->NodeType()) << "a lone leaf is replaced by the three-node tree";
    EXPECT_EQ(16u, leaf->Child1()->LayerProcID());
    delete leaf;
    delete tree;
}

// Transforms from records and mutations may be degenerate, huge or NaN: the tree takes the last
// matrix that passed instead, so it evaluates to defined values.
TEST(SimpleTexture, BadTransformsAreConstrainedOnTheirWayIntoTheTree) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const C23Affine bad[] = {C23Affine(0, 0, 0, 0, 0, 0), C23Affine(nan, 0, 0, 1, 0, 0), C23Affine(1e20, 0, 0, 1e20, 0, 0),
                             C23Affine(inf, 0, 0, inf, 0, 0), C23Affine(1e-20, 0, 0, 1e-20, 5, 5)};
    for (const C23Affine& t : bad) {
        Simple s;
        s.layer2ID = 12;
        s.glueTrans = C23Affine(3, 0, 0, 3, 0, 0);  // passes, and is the last good one after it
        s.layer1Trans = t;
        auto tree = Tree(s);
        ASSERT_TRUE(tree);
        const C23Affine& got = *tree->Child1()->RelTrans();
        EXPECT_TRUE(std::isfinite(got.m0) && std::isfinite(got.m3));
        const double d = std::fabs(got.m0 * got.m3 - got.m1 * got.m2);
        EXPECT_TRUE(d > 1e-30 && d < 1e25) << t.m0;
        const std::vector<CImVector64> out = texref::Raw(*tree, texref::Grid(4));
        EXPECT_EQ(16u, out.size());
    }
}

// Mutate with amount 0 changes nothing but still draws one number per probability test (three
// transforms in each of five steps, the colour draw, the blend test and two texture tests).
TEST(SimpleTexture, MutateAtAmountZeroOnlyDraws) {
    struct Case {
        unsigned long flags;
        unsigned long draws;
    } cases[] = {{0xFFFFFFFFUL, 19}, {0, 3}, {0x01, 6}, {0x10, 4}, {0x20, 4}, {0x40, 3}, {0x80, 5}, {0x0F, 15}};
    CMath::setseed_(77);
    for (const Case& c : cases) {
        Simple s;
        s.layer1Trans = C23Affine(1.5, 0.25, -0.5, 2, 3, 4);
        const Simple before(s);
        const CRndSeed want = After(c.draws);
        s.Mutate(0.0f, c.flags);
        EXPECT_TRUE(SameDescription(before, s)) << std::hex << c.flags;
        EXPECT_TRUE(SameSeed(want, CMath::gs_)) << std::hex << c.flags;
    }
}

// At amount 1 every test passes (u < 1): a texture mutation sets both layers from the eleven
// patterns, and the diagonal step applies whatever the flags.
TEST(SimpleTexture, MutateAtAmountOnePicksLayersFromTheEleven) {
    const std::set<unsigned long> eleven(std::begin(Simple::kMutationLayers), std::end(Simple::kMutationLayers));
    EXPECT_EQ((std::set<unsigned long>{8, 9, 10, 11, 14, 16, 17, 18, 26, 27, 29}), eleven);
    std::set<unsigned long> seen;
    for (unsigned long seed = 1; seed <= 40; ++seed) {
        CMath::setseed_(seed);
        Simple s;
        s.layer1ID = 1;
        s.layer2ID = 2;
        s.layer1Trans.Zoom(2.0);  // the identity is a fixed point of the diagonal step
        s.Mutate(1.0f, 0x80);
        EXPECT_EQ(1u, eleven.count(s.layer1ID)) << seed;
        EXPECT_EQ(1u, eleven.count(s.layer2ID)) << seed;
        EXPECT_LT(s.layer1Trans.m0, 1.0) << "the diagonal step ran: 1 + k (1 - 2)";
        EXPECT_GT(s.layer1Trans.m0, 0.0);
        seen.insert(s.layer1ID);
    }
    EXPECT_GT(seen.size(), 5u);
}

// Each transform step on one transform, its numbers drawn in the order written: the pan adds a
// single-precision 4u - 2 to x and a double 4u - 2 to y; the diagonal step reflects the diagonal
// about 1 and scales by k = 1 - u.
TEST(SimpleTexture, MutationStepsOnTheTransforms) {
    CMath::setseed_(4242);
    Simple s;
    s.layer1Trans = C23Affine(1.5, 0.25, -0.5, 2, 3, 4);
    const C23Affine m = s.layer1Trans;
    CRndSeed r = CMath::gs_;
    auto u = [&r] { return static_cast<double>(CMath::randomu_(r)) / 4294967296.0; };
    // Flag 0x01 alone at amount 1: per transform a test, then x and y; then the diagonal step.
    u();
    const double ux = u(), uy = u();
    for (int k = 0; k < 6; ++k) u();  // the other two transforms' pans
    u();
    const double k = 1.0 - u();
    s.Mutate(1.0f, 0x01);
    const double x = m.m4 + static_cast<float>(4 * ux - 2), y = m.m5 + (4 * uy - 2);
    EXPECT_EQ(x, s.layer1Trans.m4);
    EXPECT_EQ(y, s.layer1Trans.m5);
    EXPECT_DOUBLE_EQ(1 + k * (1 - m.m0), s.layer1Trans.m0);
    EXPECT_DOUBLE_EQ(k * m.m1, s.layer1Trans.m1);
    EXPECT_DOUBLE_EQ(k * m.m2, s.layer1Trans.m2);
    EXPECT_DOUBLE_EQ(1 + k * (1 - m.m3), s.layer1Trans.m3);

    // Flag 0x08 alone: per transform a test and k = u + 0.542211 (the single-precision constant),
    // all four linear terms times k; then the diagonal step.
    CMath::setseed_(515);
    CRndSeed z = CMath::gs_;
    std::vector<double> d;
    for (int n = 0; n < 12; ++n) d.push_back(static_cast<double>(CMath::randomu_(z)) / 4294967296.0);
    Simple zs;
    zs.layer2Trans = C23Affine(1, 0.5, 0, 1, 0, 0);
    zs.Mutate(1.0f, 0x08);
    const double least = static_cast<double>(0.542211f);
    EXPECT_EQ(0.5422109961509705, least);
    const double k1 = d[1] + least, k2 = d[3] + least;
    const double dk1 = 1 - d[7], dk2 = 1 - d[9];
    EXPECT_DOUBLE_EQ(1 + dk1 * (1 - k1), zs.layer1Trans.m0);
    EXPECT_DOUBLE_EQ(1 + dk2 * (1 - k2), zs.layer2Trans.m0);
    EXPECT_DOUBLE_EQ(dk2 * 0.5 * k2, zs.layer2Trans.m1);
    EXPECT_EQ(0.0, zs.glueTrans.m4) << "no pan without its flag";
}

// MutateColors draws one number, glue = r & 15, and can give 0, which glues to opaque black
// before the colour curve. MutateCousins pans each transform by up to 20 units with two draws.
TEST(SimpleTexture, ColourAndCousinMutations) {
    bool zeroSeen = false;
    for (unsigned long seed = 0; seed < 200 && !zeroSeen; ++seed) {
        CMath::setseed_(seed);
        CRndSeed r = CMath::gs_;
        const unsigned long want = CMath::randomu_(r) & 15;
        Simple s;
        s.MutateColors();
        ASSERT_EQ(want, s.glueID);
        ASSERT_TRUE(SameSeed(r, CMath::gs_));
        if (s.glueID != 0) continue;
        zeroSeen = true;
        auto tree = Tree(s);
        ASSERT_TRUE(tree);
        for (const CImVector64& v : texref::Raw(*tree, texref::Grid(3))) {
            EXPECT_EQ(0xFFFFu, v.A_());
            EXPECT_EQ(0u, v.R_() | v.G_() | v.B_());
        }
    }
    EXPECT_TRUE(zeroSeen);

    CMath::setseed_(99);
    Simple s;
    s.glueTrans = C23Affine(2, 1, 0, 2, 5, 6);
    const Simple before(s);
    const CRndSeed want = After(6);
    const double u0 = NextU();
    s.MutateCousins();
    EXPECT_TRUE(SameSeed(want, CMath::gs_));
    EXPECT_EQ(0.0 + (40 * u0 - 20), s.layer1Trans.m4);
    const C23Affine* ts[3] = {&s.layer1Trans, &s.layer2Trans, &s.glueTrans};
    const C23Affine* bs[3] = {&before.layer1Trans, &before.layer2Trans, &before.glueTrans};
    for (int t = 0; t < 3; ++t) {
        EXPECT_LE(std::fabs(ts[t]->m4 - bs[t]->m4), 20.0);
        EXPECT_LE(std::fabs(ts[t]->m5 - bs[t]->m5), 20.0);
        EXPECT_EQ(bs[t]->m0, ts[t]->m0);
        EXPECT_EQ(bs[t]->m3, ts[t]->m3);
    }
}

// Copies (by reference, from a pointer, and by assignment) carry every member.
TEST(SimpleTexture, CopiesCarryEveryMember) {
    Simple a;
    a.glueTrans = C23Affine(1, 2, 3, 4, 5, 6);
    a.layer1Trans = C23Affine(6, 5, 4, 3, 2, 1);
    a.layer2Trans = C23Affine(2, 0, 0, 2, 0, 0);
    a.cTableID = 100;
    a.glueID = 3;
    a.layer1ID = 27;
    a.layer2ID = 29;
    const Simple b(a), c(&a);
    Simple d;
    d = a;
    EXPECT_TRUE(SameDescription(a, b));
    EXPECT_TRUE(SameDescription(a, c));
    EXPECT_TRUE(SameDescription(a, d));
}
