// Texture tree: noise tables, binding, preparation and normalization, the row evaluator (batches,
// depths, glue nodes, colour curves), the six wiretap kinds, deep copies, the depth limit of the
// scratch rows, the flattened form read from bounded buffers, and evaluation without tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <vector>

#include "foundation/CMath.h"
#include "foundation/CMemPool.h"
#include "imaging/texture/CTexture.h"
#include "texture_reference.h"

namespace {

using texref::Raw;

// Opens the engine's protected row helpers and scratch rows to the tests.
struct Probe : CTexture {
    using CTexture::ARGBCurve;
    using CTexture::ConstrainMatrix;
    using CTexture::DistortRow;
    using CTexture::OutputRow;
    using CTexture::RGBCurve;
    using CTexture::Undersample4x;
};

// Buffers are filled with this word first; any word that still holds it after a render was never
// written.
const unsigned long kSentinel = 0x5A5A5A5AUL;

// Builds a heap leaf bound to layer procedure id, placed by t (identity by default). The tests
// hand leaves to Glue and then delete only the root, so the tree owns them from then on.
CTexture* Leaf(unsigned long id, const C23Affine& t = C23Affine()) {
    CTexture* n = new CTexture();
    n->MakeLeafNode(id);
    n->SetTrans(t);
    return n;
}

// Returns the node even when MakeGlueNode refuses; EXPECT_EQ records the failure without stopping
// the test. A refused node stays a layer node.
CTexture* Glue(unsigned long id, CTexture* top, CTexture* base) {
    CTexture* n = new CTexture();
    EXPECT_EQ(1, n->MakeGlueNode(id, top, base));
    return n;
}

// A chain of g glue nodes: each has a leaf on top and the next glue node (or, last, a leaf) as
// base, so its height is g.
CTexture* Chain(unsigned long g) {
    // Starts from the bottom leaf (19); each pass wraps the current base under a new glue node
    // with a fresh leaf 2 on top. For g = 2 this gives Glue(Leaf 2, Glue(Leaf 2, Leaf 19)); g = 0
    // is the lone leaf, height 0.
    CTexture* base = Leaf(19);
    for (unsigned long k = 0; k < g; ++k) base = Glue(2, Leaf(2), base);
    return base;
}

// Packs the four 16-bit channels into one ARGB word by keeping each high byte, as the ePixel tap
// writes them. For example, alpha 0xFFFF and red 0x8000 give 0xFF80 in the top half.
unsigned long Pixel(const CImVector64& v) {
    return (v.A_() >> 8) << 24 | (v.R_() >> 8) << 16 | (v.G_() >> 8) << 8 | (v.B_() >> 8);
}

// n points on the horizontal line y, with x starting at 0.01 and going up by step; with the
// default step, point 128 sits at x = 1.01.
std::vector<C2Vector> Ramp(unsigned long n, float step = 1.0f / 128, float y = 0.25f) {
    std::vector<C2Vector> p;
    for (unsigned long k = 0; k < n; ++k) p.emplace_back(0.01f + k * step, y);
    return p;
}

// Exact comparison of all six coefficients with no tolerance, because the tests expect the engine
// to form the very same products as the reference.
bool SameTrans(const C23Affine& a, const C23Affine& b) {
    return a.m0 == b.m0 && a.m1 == b.m1 && a.m2 == b.m2 && a.m3 == b.m3 && a.m4 == b.m4 && a.m5 == b.m5;
}

// --- noise tables ----------------------------------------------------------------------------------

TEST(TextureTables, PermutationOfTheWordTableBytesWithFourRepeatedEntries) {
    // All 260 entries of each of the four tables are checked against the reference, including the
    // four that follow 255.
    const texref::Tables& r = texref::T();
    std::set<int> seen;
    for (int i = 0; i < 260; ++i) {
        ASSERT_EQ(r.P[i], CTexture::usUNoise[i]) << i;
        ASSERT_EQ(r.F[i], CTexture::fusUNoise[i]) << i;
        ASSERT_EQ(r.G[i], CTexture::fusGNoise[i]) << i;
        ASSERT_EQ(r.S[i], CTexture::fsGNoise[i]) << i;
        // Only the first 256 bytes go into the set, because the last four repeat the first four
        // and would hide a missing value.
        if (i < 256) seen.insert(CTexture::usUNoise[i]);
    }
    EXPECT_EQ(256u, seen.size());  // a permutation of 0..255
    // Reads up to three places past index 255 land on copies of entries 0 to 3.
    for (int i = 256; i < 260; ++i) {
        EXPECT_EQ(CTexture::usUNoise[i - 256], CTexture::usUNoise[i]);
        EXPECT_EQ(CTexture::fsGNoise[i - 256], CTexture::fsGNoise[i]);
    }
    for (int i = 0; i < 256; ++i) {
        // The uniform table is the byte over 255, so it runs from 0 to 1. The signed table is the
        // other float table shifted down by 0.5; the subtraction happens in double and is then
        // narrowed, which is why exact equality holds.
        EXPECT_FLOAT_EQ(CTexture::usUNoise[i] / 255.0f, CTexture::fusUNoise[i]);
        EXPECT_EQ(static_cast<float>(CTexture::fusGNoise[i] - 0.5), CTexture::fsGNoise[i]);
    }
}

TEST(TextureTables, SameConstructionAsTheFrameworksOwnTables) {
    // CMath::Initialize must have run before its tables are read; it answers 1 on success.
    ASSERT_EQ(1, CMath::Initialize());
    for (int i = 0; i < 260; ++i) {
        EXPECT_EQ(CMath::uiun_[i], CTexture::usUNoise[i]) << i;
        EXPECT_EQ(CMath::urun_[i], CTexture::fusUNoise[i]) << i;
        EXPECT_EQ(CMath::urgn_[i], CTexture::fusGNoise[i]) << i;
        EXPECT_EQ(CMath::srgn_[i], CTexture::fsGNoise[i]) << i;
    }
}

TEST(TextureTables, TwoDimensionalLookups) {
    const unsigned char* P = CTexture::usUNoise;
    // The cases include coordinates above 255 and the all-ones word, so they show that both
    // arguments end up reduced to 8 bits.
    const unsigned long cases[][2] = {{0, 0}, {1, 2}, {255, 255}, {256, 3}, {0xFFFFFFFFUL, 7}, {77, 0x12345678UL}};
    for (const auto& c : cases) {
        // The index is (y + P[x & 255]) & 255. For {256, 3} that reads P[(3 + P[0]) & 255], the
        // same as {0, 3}.
        const unsigned long idx = (c[1] + P[c[0] & 255]) & 255;
        EXPECT_EQ(P[idx], CTexture::usUNoise2D(c[0], c[1]));
        EXPECT_EQ(CTexture::fusUNoise[idx], CTexture::fusUNoise2D(c[0], c[1]));
        EXPECT_EQ(CTexture::fusGNoise[idx], CTexture::fusGNoise2D(c[0], c[1]));
        EXPECT_EQ(CTexture::fsGNoise[idx], CTexture::fsGNoise2D(c[0], c[1]));
    }
    // FSGNoise hands back the table itself (the same address), not a copy.
    EXPECT_EQ(CTexture::fsGNoise, CTexture::FSGNoise());
}

// --- construction and binding ----------------------------------------------------------------------

TEST(TextureTree, DefaultNodeIsAnUnboundLeafOfLayerOne) {
    CTexture t;
    EXPECT_EQ(CTexture::eLayerNode, t.NodeType());
    EXPECT_EQ(0u, t.CTableID());
    EXPECT_EQ(0u, t.DistortID());
    EXPECT_EQ(1u, t.LayerProcID());
    EXPECT_EQ(1u, t.Complexity());
    EXPECT_EQ(0.5f, t.TexParam());
    EXPECT_EQ(1.0f, t.DistortAmt());
    EXPECT_EQ(nullptr, t.LayerFn());
    EXPECT_EQ(nullptr, t.DistortFnBound());
    EXPECT_EQ(nullptr, t.Child1());
    EXPECT_EQ(nullptr, t.Parent());
    EXPECT_EQ(nullptr, t.CTable());
    EXPECT_EQ(0, t.IsTapped());
    EXPECT_TRUE(SameTrans(C23Affine(), *t.RelTrans()));
    EXPECT_TRUE(SameTrans(C23Affine(), *t.DistAbsTrans()));
    // These counts are fixed by the engine. The next test shows which ids below them actually bind
    // a procedure.
    EXPECT_EQ(31u, CTexture::NumTextures());
    EXPECT_EQ(16u, CTexture::NumGlueFns());
}

TEST(TextureTree, ProcedureTablesBindByNumber) {
    // 1-30 and 1-8 bind distinct procedures; 0, one past the end and other numbers bind nothing.
    std::set<CTexture::TLayerProc> layers;
    // Each id from 1 to 30 must bind something. Collecting the pointers in a set then shows that
    // no two ids share a procedure.
    for (unsigned long id = 1; id <= 30; ++id) {
        ASSERT_NE(nullptr, CTexture::LayerProcFn(id)) << id;
        layers.insert(CTexture::LayerProcFn(id));
    }
    EXPECT_EQ(30u, layers.size());
    std::set<CTexture::TDistortProc> distortions;
    for (unsigned long id = 1; id <= 8; ++id) {
        ASSERT_NE(nullptr, CTexture::DistortFn(id)) << id;
        distortions.insert(CTexture::DistortFn(id));
    }
    EXPECT_EQ(8u, distortions.size());
    // The all-ones id is left out here because it draws a random id (next test); 0xFFFFFFFE is
    // included to show that only the all-ones value is special.
    for (unsigned long id : {0UL, 31UL, 100UL, 0x80000000UL, 0xFFFFFFFEUL}) EXPECT_EQ(nullptr, CTexture::LayerProcFn(id));
    for (unsigned long id : {0UL, 9UL, 100UL, 0xFFFFFFFEUL}) EXPECT_EQ(nullptr, CTexture::DistortFn(id));
}

TEST(TextureTree, RandomIdsDrawFromTheFrameworkGenerator) {
    // The global generator is saved here and restored at the end, so later tests see the same
    // sequence whatever this test draws.
    const CRndSeed saved = CMath::gs_;
    // Seeds whose next draw is (and is not) a multiple of 31 and of 9.
    struct Want {
        unsigned long mod;
        bool zero;
    };
    // Each wanted outcome covers one side of the modulo: a draw that reduces to id 0, which binds
    // nothing, and one that binds a real procedure.
    for (const Want w : {Want{31, true}, Want{31, false}, Want{9, true}, Want{9, false}}) {
        unsigned long seed = 0;
        unsigned long r = 0;
        // Seeds are tried upward from 0 until the first draw from a fresh seed has the wanted
        // divisibility, so the search always ends on the smallest such seed.
        for (;; ++seed) {
            CRndSeed s(seed);
            r = CMath::randomu_(s);
            if ((r % w.mod == 0) == w.zero) break;
        }
        // Installing the found seed makes the engine's own draw repeat r. The expected binding is
        // then LayerProcFn(r % 31) or DistortFn(r % 9).
        CMath::gs_ = CRndSeed(seed);
        if (w.mod == 31) {
            EXPECT_EQ(CTexture::LayerProcFn(r % 31), CTexture::LayerProcFn(0xFFFFFFFFUL)) << seed;
        } else {
            EXPECT_EQ(CTexture::DistortFn(r % 9), CTexture::DistortFn(0xFFFFFFFFUL)) << seed;
        }
        EXPECT_EQ(r, CMath::gs_.s);  // one draw taken
    }
    CMath::gs_ = saved;
}

TEST(TextureTree, LeafWithoutProcedureIsOpaqueBlackAndUnknownDistortionMovesNothing) {
    CTexture t;
    t.MakeLeafNode(19);
    // Id 0 is accepted (answer 1) even though it binds no procedure; the leaf then renders without
    // one.
    EXPECT_EQ(1, t.SetLayerProcID(0));
    const std::vector<C2Vector> pts = Ramp(5);
    for (const CImVector64& v : Raw(t, pts)) {
        // AR_ holds alpha in the high 16 bits and red in the low 16 bits, so 0xFFFF0000 is full
        // alpha with red 0.
        EXPECT_EQ(0xFFFF0000UL, v.AR_());
        EXPECT_EQ(0UL, v.GB_());
    }
    CTexture plain, odd;
    plain.MakeLeafNode(8);
    odd.MakeLeafNode(8);
    // Id 9 is accepted but binds no function; the second half of this test shows that such a leaf
    // renders exactly like one with no distortion.
    EXPECT_EQ(1, odd.SetDistortID(9));
    EXPECT_EQ(nullptr, odd.DistortFnBound());
    const auto a = Raw(plain, pts), b = Raw(odd, pts);
    for (std::size_t k = 0; k < pts.size(); ++k) EXPECT_EQ(a[k].GB_(), b[k].GB_());
}

TEST(TextureTree, GlueWithoutFunctionGivesOpaqueBlackBeforeItsColourCurve) {
    // Glue id 0 binds no glue function, so the node falls back to opaque black.
    std::unique_ptr<CTexture> root(Glue(0, Leaf(19), Leaf(2)));
    EXPECT_EQ(nullptr, root->GlueFn());
    const std::vector<C2Vector> pts = Ramp(7);
    for (const CImVector64& v : Raw(*root, pts)) {
        EXPECT_EQ(0xFFFF0000UL, v.AR_());
        EXPECT_EQ(0UL, v.GB_());
    }
    // Value-only tree: black (red 0) reads entry 0 through the value curve.
    ASSERT_EQ(1, root->SetCTableID(7));
    // SetColor takes alpha, red, green and blue in that order, as the expected words below show
    // (alpha 0x1234, red 0x2345).
    root->Gradient()->SetColor(0, 0x1234, 0x2345, 0x3456, 0x4567);
    for (const CImVector64& v : Raw(*root, pts)) {
        // Nothing in the tree has a colour table of its own, so the glue node's table works as a
        // value curve. Red 0 gives e = 0 and f = 0, so entry 0 comes through unchanged.
        EXPECT_EQ(1, root->IsValueOnly());
        EXPECT_EQ(0x12342345UL, v.AR_());
        EXPECT_EQ(0x34564567UL, v.GB_());
    }
    // A child with a colour table makes the glue a channel curve: alpha stays, colours from entry 0.
    ASSERT_EQ(1, root->Child1()->SetCTableID(3));
    for (const CImVector64& v : Raw(*root, pts)) {
        EXPECT_EQ(0, root->IsValueOnly());
        // Alpha keeps the black row's 0xFFFF, while red, green and blue are looked up at 0 in
        // their own channels of entry 0.
        EXPECT_EQ(0xFFFF2345UL, v.AR_());
        EXPECT_EQ(0x34564567UL, v.GB_());
    }
}

TEST(TextureTree, GlueCombinesChildOneOnTopOfChildTwo) {
    // Glue 15 (blend into) with an opaque top shows the top; glue 1 is black; 2 averages.
    const std::vector<C2Vector> pts = Ramp(40, 0.05f, 1.7f);
    CTexture top, base;
    top.MakeLeafNode(19);
    base.MakeLeafNode(2);
    // Each child is rendered alone, and the glue function applied to that pair becomes the
    // reference for the glued tree.
    const auto t = Raw(top, pts), b = Raw(base, pts);
    for (unsigned long id : {15UL, 2UL}) {
        std::unique_ptr<CTexture> root(Glue(id, Leaf(19), Leaf(2)));
        const auto g = Raw(*root, pts);
        for (std::size_t k = 0; k < pts.size(); ++k) {
            CImVector64 want;
            // The glue function is called as (top, base, out, count), here for a single point.
            CImVector64::GlueFn(id)(&t[k], &b[k], &want, 1);
            EXPECT_EQ(want.AR_(), g[k].AR_()) << id << " " << k;
            EXPECT_EQ(want.GB_(), g[k].GB_()) << id << " " << k;
        }
    }
}

// --- preparation -----------------------------------------------------------------------------------

TEST(TextureTree, TranslationIsReducedModulo256) {
    const std::vector<C2Vector> pts = texref::Grid(12);
    struct Case {
        double t, reduced;
    };
    // The reduction keeps the sign, as fmod does: 300 becomes 44, -300 becomes -44, 512.5 becomes
    // 0.5, and 255 stays as it is.
    for (const Case c : {Case{300.0, 44.0}, Case{-300.0, -44.0}, Case{512.5, 0.5}, Case{255.0, 255.0}}) {
        CTexture far, near;
        far.MakeLeafNode(2);
        near.MakeLeafNode(2);
        far.SetTrans(C23Affine(3, 0, 0, 3, c.t, -c.t));
        near.SetTrans(C23Affine(3, 0, 0, 3, c.reduced, -c.reduced));
        const auto a = Raw(far, pts), b = Raw(near, pts);
        // After evaluation through Raw, the node's absolute translation holds the reduced value,
        // not the one that was set.
        EXPECT_EQ(c.reduced, far.AbsTrans()->m4) << c.t;
        EXPECT_EQ(-c.reduced, far.AbsTrans()->m5) << c.t;
        // Translations that differ by whole multiples of 256 render the same, point for point.
        for (std::size_t k = 0; k < pts.size(); ++k) ASSERT_EQ(a[k].GB_(), b[k].GB_()) << c.t << " " << k;
    }
}

TEST(TextureTree, PrepareComposesTransformsAndCountsTheSubtree) {
    const C23Affine r(2, 0, 0, 2, 100, 300), l1(1, 0.5, 0, 1, 3, 4), l2(0.5, 0, 0, 0.25, -1, 0);
    CTexture* a = Leaf(8, l1);
    CTexture* b = Leaf(12, l2);
    std::unique_ptr<CTexture> root(Glue(5, a, b));
    root->SetTrans(r);
    // The distortion on the second child stretches y by 4, which feeds the distortion transform
    // checks below.
    root->Child2()->SetDistortID(1);
    root->Child2()->SetDistTrans(C23Affine(1, 0, 0, 4, 0, 0));
    root->Prepare(nullptr, 0);
    // Complexity counts the nodes of the subtree: one glue node and two leaves.
    EXPECT_EQ(3u, root->Complexity());
    // With no colour table anywhere in the tree, the root works on values only.
    EXPECT_EQ(1, root->IsValueOnly());
    EXPECT_EQ(100.0, root->AbsTrans()->m4);
    EXPECT_EQ(44.0, root->AbsTrans()->m5);  // 300 mod 256
    // Children are prepared with the unreduced product.
    const C23Affine p1 = C23Affine::Product(l1, r), p2 = C23Affine::Product(l2, r);
    C23Affine w1 = p1, w2 = p2;
    // Each child's expected absolute transform is the product with the root's unreduced transform,
    // reduced afterwards translation by translation, and never reduced twice.
    w1.m4 = std::fmod(p1.m4, 256.0);
    w1.m5 = std::fmod(p1.m5, 256.0);
    w2.m4 = std::fmod(p2.m4, 256.0);
    w2.m5 = std::fmod(p2.m5, 256.0);
    EXPECT_TRUE(SameTrans(w1, *a->AbsTrans()));
    EXPECT_TRUE(SameTrans(w2, *b->AbsTrans()));
    // The distortion's absolute transform is its relative one times the child's already reduced
    // absolute transform.
    const C23Affine d = C23Affine::Product(C23Affine(1, 0, 0, 4, 0, 0), w2);
    EXPECT_TRUE(SameTrans(d, *b->DistAbsTrans()));
    // The stored inverse is that of the 2x2 linear part taken in float, so it is compared exactly.
    const C22Matrix inv = C22Matrix(static_cast<float>(d.m0), static_cast<float>(d.m1), static_cast<float>(d.m2),
                                    static_cast<float>(d.m3))
                              .Inverse();
    EXPECT_EQ(inv.m00, b->DistInvTrans()->m00);
    EXPECT_EQ(inv.m11, b->DistInvTrans()->m11);
    // A colour table below makes the glue node a colour node.
    a->SetCTableID(4);
    root->Prepare(nullptr, 0);
    EXPECT_EQ(0, root->IsValueOnly());
}

TEST(TextureTree, NormalizeMovesTheRootTransformIntoTheLeaves) {
    const C23Affine r(1.5, 0.25, -0.25, 1.5, 7, -3), l1(3, 0, 0, 3, 1, 1), l2(0.5, 0.5, -0.5, 0.5, 0, 2);
    const C23Affine d(2, 0, 0, 1, 0.5, 0);
    std::unique_ptr<CTexture> root(Glue(14, Leaf(9, l1), Leaf(12, l2)));
    root->SetTrans(r);
    root->SetDistTrans(d);
    const std::vector<C2Vector> pts = texref::Grid(9);
    // Distortion id 0 keeps the distortion transform out of the pixels, while Normalize still
    // folds it.
    root->SetDistortID(0);
    const auto before = Raw(*root, pts);
    // Out is pre-filled with 9s so the test can tell whether Normalize wrote it.
    C23Affine out(9, 9, 9, 9, 9, 9);
    // Normalize hands the root's old relative transform back through out and sets the root to the
    // identity; the product with r moves into each child and into the distortion transform.
    root->Normalize(&out, 0);
    EXPECT_TRUE(SameTrans(r, out));
    EXPECT_TRUE(SameTrans(C23Affine(), *root->RelTrans()));
    EXPECT_TRUE(SameTrans(C23Affine::Product(d, r), *root->DistRelTrans()));
    EXPECT_TRUE(SameTrans(C23Affine::Product(l1, r), *root->Child1()->RelTrans()));
    EXPECT_TRUE(SameTrans(C23Affine::Product(l2, r), *root->Child2()->RelTrans()));
    const auto after = Raw(*root, pts);
    // Moving the transform down must leave every rendered point exactly as it was.
    for (std::size_t k = 0; k < pts.size(); ++k) EXPECT_EQ(before[k].GB_(), after[k].GB_()) << k;
    // A leaf root changes nothing, out included.
    CTexture leaf;
    leaf.MakeLeafNode(3);
    leaf.SetTrans(l1);
    C23Affine untouched(9, 9, 9, 9, 9, 9);
    // On a leaf root Normalize returns without touching out or the leaf's transform.
    leaf.Normalize(&untouched, 0);
    EXPECT_TRUE(SameTrans(C23Affine(9, 9, 9, 9, 9, 9), untouched));
    EXPECT_TRUE(SameTrans(l1, *leaf.RelTrans()));
}

TEST(TextureTree, DegenerateMatricesGiveWayToTheLastGoodOne) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Across these cases the accepted determinants go down to 1e-29 and up to 1e24, while 1e-31
    // and 1e25 are refused; the cases pin the bounds no closer than that.
    const C23Affine good(2, 1, -1, 3, 5, 6), good2(1e-14, 0, 0, 1e-15, 1, 2);  // determinants 7, 1e-29
    struct Case {
        C23Affine m;
        bool kept;
    };
    const Case cases[] = {
        {C23Affine(0, 0, 0, 0, 0, 0), false},
        {C23Affine(1e-16, 0, 0, 1e-15, 9, 9), false},  // 1e-31
        {C23Affine(1e13, 0, 0, 1e12, 9, 9), false},    // 1e25
        {C23Affine(nan, 0, 0, 1, 9, 9), false},
        {C23Affine(1, 2, 2, 4, 9, 9), false},          // singular
        {good2, true},
        {C23Affine(1e12, 0, 0, 1e12, 9, 9), true},     // 1e24
        {C23Affine(-1, 0, 0, 1, 9, 9), true},          // a mirror
    };
    for (const Case& c : cases) {
        // ConstrainMatrix is static and remembers the last good matrix across every call. Feeding
        // good first each time makes a refused case fall back to good and not to an earlier case.
        C23Affine m = good;
        Probe::ConstrainMatrix(&m);  // good passes and becomes the last good matrix
        m = c.m;
        Probe::ConstrainMatrix(&m);
        if (c.kept) {
            // For kept matrices only the diagonal is compared; the off-diagonal entries of these
            // cases are zero.
            EXPECT_EQ(c.m.m0, m.m0);
            EXPECT_EQ(c.m.m3, m.m3);
        } else {
            EXPECT_TRUE(SameTrans(good, m)) << c.m.m0 << " " << c.m.m3;
        }
    }
    // Through the setters: a zero matrix leaves the last good one.
    CTexture t;
    t.SetTrans(good);
    // The setter runs the same check: the zero matrix is refused and good, the last one passed,
    // stays in place.
    t.SetTrans(C23Affine(0, 0, 0, 0, 0, 0));
    EXPECT_TRUE(SameTrans(good, *t.RelTrans()));
    t.SetTrans(C23Affine(1, 0, 0, 1, 0, 0));
    t.ApplyTrans(C23Affine(0, 0, 0, 0, 3, 3));  // replaced by the identity, the last good one
    EXPECT_TRUE(SameTrans(C23Affine(), *t.RelTrans()));
    // With the identity in place, applying the scale-and-shift gives exactly that matrix.
    t.ApplyTrans(C23Affine(2, 0, 0, 2, 1, 0));
    EXPECT_TRUE(SameTrans(C23Affine(2, 0, 0, 2, 1, 0), *t.RelTrans()));
}

// --- colour curves and row converters --------------------------------------------------------------

TEST(TextureTree, ValueCurveReadsTwoEntriesByTheRedChannel) {
    CGradient g;
    // 513 entries so that e = v >> 7 can reach 511 and e + 1 can reach 512. Green and blue are
    // masked to stay within 16 bits.
    for (long k = 0; k <= 512; ++k) g.SetColor(k, 100 * k, 65535 - 100 * k, (k * 977) & 0xFFFF, (k * 37) & 0xFFFF);
    const CImVector64* table = g.Get();
    // Computes e + floor((n - e) * f / 128). Division is written out for negatives because C++
    // division truncates toward zero: d = -12700 gives -((12700 + 127) / 128) = -100, where
    // truncation would give -99.
    auto lerp = [](long e, long n, long f) {
        const long d = (n - e) * f;
        return e + (d >= 0 ? d / 128 : -((-d + 127) / 128));  // floor division
    };
    // The values straddle entry boundaries: 127 and 128, and 65407 and 65408 (511 * 128).
    for (unsigned long v : {0UL, 1UL, 127UL, 128UL, 255UL, 32768UL, 65407UL, 65408UL, 65534UL, 65535UL}) {
        // Alpha and the GB word are set to unrelated values, which shows that only red selects the
        // entries.
        CImVector64 in(0xABCD0000UL | v, 0x11112222UL), out;
        Probe::ARGBCurve(&in, &out, table, 1);
        // For v = 65535: e = 511 and f = 127, so the result is 127/128 of the way from entry 511
        // to entry 512.
        const unsigned long e = v >> 7, f = v & 127;
        const CImVector64& a = table[e];
        const CImVector64& b = table[e + 1];
        EXPECT_EQ(static_cast<unsigned long>(lerp(a.A_(), b.A_(), f)), out.A_()) << v;
        EXPECT_EQ(static_cast<unsigned long>(lerp(a.R_(), b.R_(), f)), out.R_()) << v;
        EXPECT_EQ(static_cast<unsigned long>(lerp(a.G_(), b.G_(), f)), out.G_()) << v;
        EXPECT_EQ(static_cast<unsigned long>(lerp(a.B_(), b.B_(), f)), out.B_()) << v;
    }
    // 65535 reads entries 511 and 512: 127/128 of the way.
    CImVector64 top(0xFFFFFFFFUL, 0), out;
    Probe::ARGBCurve(&top, &out, table, 1);
    // Alpha runs from 51100 to 51200: 51100 + (12700 >> 7) = 51100 + 99 = 51199.
    EXPECT_EQ(51100UL + ((100UL * 127) >> 7), out.A_());
    EXPECT_EQ(65535UL - 51100 - 100, out.R_());  // 14435 + floor(-100 * 127 / 128)
}

TEST(TextureTree, ChannelCurveKeepsAlphaAndMapsEachColourThroughItsOwnChannel) {
    CGradient g;
    // Alpha is a constant 7 in every entry, so an unchanged alpha cannot be confused with a
    // looked-up one.
    for (long k = 0; k <= 512; ++k) g.SetColor(k, 7, 128 * k, 65535 - 128 * k, (k * k) & 0xFFFF);
    CImVector64 row[3] = {CImVector64(0x12340000UL, 0), CImVector64(0x0000FFFFUL, 0x80000040UL),
                          CImVector64(0xFFFF0081UL, 0x0100FFFFUL)};
    // The inputs are copied first, because the call below overwrites row in place.
    const CImVector64 in[3] = {row[0], row[1], row[2]};
    Probe::RGBCurve(row, row, g.Get(), 3);  // in place
    // Interpolates channel ch between entries v >> 7 and (v >> 7) + 1 with the same floor rounding
    // as the value curve.
    auto curve = [&](unsigned long v, int ch) {
        const CImVector64& e = g.Get()[v >> 7];
        const CImVector64& n = g.Get()[(v >> 7) + 1];
        const long a = ch == 0 ? e.R_() : ch == 1 ? e.G_() : e.B_();
        const long b = ch == 0 ? n.R_() : ch == 1 ? n.G_() : n.B_();
        const long d = (b - a) * static_cast<long>(v & 127);
        return static_cast<unsigned long>(a + (d >= 0 ? d / 128 : -((-d + 127) / 128)));
    };
    for (int k = 0; k < 3; ++k) {
        // The channel curve keeps alpha exactly as it came in.
        EXPECT_EQ(in[k].A_(), row[k].A_());
        EXPECT_EQ(curve(in[k].R_(), 0), row[k].R_()) << k;
        EXPECT_EQ(curve(in[k].G_(), 1), row[k].G_()) << k;
        EXPECT_EQ(curve(in[k].B_(), 2), row[k].B_()) << k;
    }
}

TEST(TextureTree, FourPointAverageRoundsBySumPlusTwoOverTenBits) {
    struct Case {
        unsigned long c[4];
        unsigned long want;
    };
    const Case cases[] = {
        {{0, 0, 0, 0}, 0},
        {{65535, 65535, 65535, 65535}, 255},
        {{255, 255, 256, 255}, 0},       // 1021 + 2 < 1024
        {{255, 256, 256, 255}, 1},       // 1022 + 2 = 1024
        {{0x7FFF, 0x7FFF, 0x7FFF, 0x7FFE}, 127},  // 131067 + 2 < 128 * 1024
        {{0x8000, 0x8000, 0x8000, 0x8000}, 128},
        {{65535, 0, 0, 0}, 64},          // 65537 >> 10
    };
    for (const Case& c : cases) {
        // Only the first four points form a whole group. Points 4 to 6 carry other values, so a
        // stray write from the partial group would show up.
        CImVector64 in[8];
        for (int q = 0; q < 4; ++q) {
            // Set takes alpha, red, green and blue. Green is 0 here, so the expected word has
            // nothing in its green byte.
            in[q].Set(c.c[q], c.c[q], 0, c.c[q]);
            in[4 + q].Set(65535 - c.c[q], 0, c.c[q], 0);
        }
        unsigned long out[3] = {kSentinel, kSentinel, kSentinel};
        Probe::Undersample4x(in, out, 7);  // seven points: one whole group and three left over
        // Each channel is (sum of four + 2) >> 10: dividing by 4 averages and dividing by 256
        // drops to 8 bits. For example, four values of 0x8000 give (131072 + 2) >> 10 = 128.
        EXPECT_EQ(c.want << 24 | c.want << 16 | c.want, out[0]) << c.c[0];
        // The three points left over write no output word.
        EXPECT_EQ(kSentinel, out[1]);
    }
}

// Every tap kind writes the row's points at its own place and nothing else.
TEST(TextureTree, EachWiretapKindWritesAtItsPosition) {
    // A 48 x 24 buffer with the row written at row 2 and column 4, from 8 points.
    const unsigned long kW = 48, kH = 24, kRow = 2, kCol = 4, kN = 8;
    CTexture t;
    t.MakeLeafNode(19);
    const std::vector<C2Vector> pts = Ramp(kN, 0.11f);
    const std::vector<CImVector64> v = Raw(t, pts);
    // Kind 1 writes two words per point (AR, GB) at column 2 * (col + k); kind 2 writes one packed
    // pixel; kind 3 writes one pixel per four points; kinds 4 to 6 write b x b blocks, with b from
    // 2 to 4.
    for (unsigned long kind = 1; kind <= 6; ++kind) {
        std::vector<unsigned long> buf(kW * kH, kSentinel);
        t.InstallWiretap(buf.data(), kW, static_cast<CTexture::EOutputType>(kind));
        EXPECT_EQ(1, t.IsTapped());
        t.Prepare(nullptr, 0);
        // Compute takes the points, their count, the target row and column, an optional caller's
        // out row, and the scratch depth.
        ASSERT_EQ(1, t.Compute(pts.data(), kN, kRow, kCol, nullptr, 0));
        t.RemoveWiretap();
        std::vector<unsigned long> want(kW * kH, kSentinel);
        for (unsigned long k = 0; k < kN; ++k) {
            const unsigned long px = Pixel(v[k]);
            switch (kind) {
            case 1:
                want[kRow * kW + 2 * (kCol + k)] = v[k].AR_();
                want[kRow * kW + 2 * (kCol + k) + 1] = v[k].GB_();
                break;
            case 2: want[kRow * kW + kCol + k] = px; break;
            case 3:
                if (k % 4 == 0) {
                    unsigned long s[4] = {2, 2, 2, 2};
                    for (unsigned long q = k; q < k + 4; ++q) {
                        s[0] += v[q].A_();
                        s[1] += v[q].R_();
                        s[2] += v[q].G_();
                        s[3] += v[q].B_();
                    }
                    // The column of a kind-3 output is counted in points, so it is divided by 4:
                    // kCol 4 and k 4 give word column 2.
                    want[kRow * kW + kCol / 4 + k / 4] = (s[0] >> 10) << 24 | (s[1] >> 10) << 16 | (s[2] >> 10) << 8 | (s[3] >> 10);
                }
                break;
            default: {
                const unsigned long b = kind - 2;  // 2, 3, 4
                for (unsigned long y = 0; y < b; ++y)
                    for (unsigned long x = 0; x < b; ++x) want[(b * kRow + y) * kW + b * (kCol + k) + x] = px;
            }
            }
        }
        // Every word is checked, so a tap that writes anywhere besides its own spot fails the
        // test.
        for (unsigned long i = 0; i < kW * kH; ++i) ASSERT_EQ(want[i], buf[i]) << "kind " << kind << " word " << i;
        // No points: nothing written.
        std::vector<unsigned long> empty(kW * kH, kSentinel);
        t.InstallWiretap(empty.data(), kW, static_cast<CTexture::EOutputType>(kind));
        // A count of 0 still answers 1 and leaves the whole buffer untouched.
        EXPECT_EQ(1, t.Compute(pts.data(), 0, kRow, kCol, nullptr, 0));
        t.RemoveWiretap();
        EXPECT_EQ(std::vector<unsigned long>(kW * kH, kSentinel), empty) << kind;
    }
    EXPECT_EQ(0, t.IsTapped());
}

TEST(TextureTree, RemoveAllWiretapsClearsTheWholeSubtree) {
    unsigned long sink[64];
    std::unique_ptr<CTexture> root(Glue(2, Leaf(2), Glue(3, Leaf(8), Leaf(19))));
    root->InstallWiretap(sink, 8, CTexture::ePixel);
    root->Child1()->InstallWiretap(sink, 8, CTexture::ePixel);
    root->Child2()->Child2()->InstallWiretap(sink, 8, CTexture::ePixel);
    // RemoveAllWiretaps walks the whole subtree; three nodes at different depths share one sink
    // and are never computed.
    root->RemoveAllWiretaps(0);
    EXPECT_EQ(0, root->IsTapped());
    EXPECT_EQ(0, root->Child1()->IsTapped());
    EXPECT_EQ(0, root->Child2()->Child2()->IsTapped());
}

// --- batches and depths ----------------------------------------------------------------------------

TEST(TextureTree, SeventyThreePointsAreOneBatchAtTheDepthAndOneDeeper) {
    // 73 is one point more than a batch of 72, so the last point is evaluated at the next depth.
    const unsigned long kW = 100, kRow = 3, kCol = 5, kN = 73;
    CTexture t;
    t.MakeLeafNode(19);
    ASSERT_EQ(1, t.SetDistortID(1));
    t.SetDistortAmt(0.3f);
    // This transform swaps the axes, so the distortion's wave moves points along y.
    t.SetDistTrans(C23Affine(0, 2, 1, 0, 0, 0));
    const std::vector<C2Vector> pts = Ramp(kN, 0.01f);
    // Each point alone, for comparison.
    std::vector<unsigned long> alone(kN);
    // Each point is rendered alone into a one-word buffer, which gives the reference with no
    // batching involved.
    for (unsigned long k = 0; k < kN; ++k) {
        unsigned long w = kSentinel;
        t.InstallWiretap(&w, 1, CTexture::ePixel);
        t.Prepare(nullptr, 0);
        ASSERT_EQ(1, t.Compute(&pts[k], 1, 0, 0, nullptr, 0));
        alone[k] = w;
    }
    std::vector<unsigned long> buf(kW * 6, kSentinel);
    t.InstallWiretap(buf.data(), kW, CTexture::ePixel);
    t.Prepare(nullptr, 0);
    ASSERT_EQ(1, t.Compute(pts.data(), kN, kRow, kCol, nullptr, 0));
    t.RemoveWiretap();
    for (unsigned long i = 0; i < buf.size(); ++i) {
        // Only the 73 words starting at row 3, column 5 may change.
        const bool in = i >= kRow * kW + kCol && i < kRow * kW + kCol + kN;
        ASSERT_EQ(in ? alone[i - kRow * kW - kCol] : kSentinel, buf[i]) << i;
    }
    // The 72 points were distorted into row 0 of the distortion rows, the 73rd into row 1.
    std::vector<C2Vector> moved(kN);
    for (unsigned long k = 0; k < kN; ++k) {
        // The depth argument picks the scratch row, so a lone point evaluated at depth 5 leaves
        // its distorted position in DistortRow(5)[0] and keeps it away from rows 0 and 1.
        ASSERT_EQ(1, t.Compute(&pts[k], 1, 0, 0, nullptr, 5));
        moved[k] = Probe::DistortRow(5)[0];
    }
    t.Prepare(nullptr, 0);
    // Rendered as one row at depth 0, the first 72 points fill distortion row 0 and the 73rd
    // spills into row 1.
    ASSERT_EQ(1, t.Compute(pts.data(), kN, 0, 0, nullptr, 0));
    for (unsigned long k = 0; k < 72; ++k) {
        EXPECT_EQ(moved[k].x, Probe::DistortRow(0)[k].x) << k;
        EXPECT_EQ(moved[k].y, Probe::DistortRow(0)[k].y) << k;
    }
    EXPECT_EQ(moved[72].x, Probe::DistortRow(1)[0].x);
    EXPECT_EQ(moved[72].y, Probe::DistortRow(1)[0].y);
    EXPECT_NE(pts[72].y, moved[72].y);  // the wave moves along y under this distortion transform
}

TEST(TextureTree, LongRowsGoThroughInBatchesAtTheirColumns) {
    // 300 points: four batches of 72 and 12 more; with a caller's out row every batch writes it.
    const unsigned long kN = 300;
    std::unique_ptr<CTexture> root(Glue(3, Leaf(8), Leaf(12)));
    std::vector<C2Vector> pts;
    for (unsigned long k = 0; k < kN; ++k) pts.emplace_back(-1.0f + k * (2.0f / kN), 0.3f);
    // The tap row is 304 wide and written from column 2, so words 0, 1 and 302 must keep the
    // sentinel.
    std::vector<unsigned long> buf(kN + 4, kSentinel);
    root->InstallWiretap(buf.data(), kN + 4, CTexture::ePixel);
    root->Prepare(nullptr, 0);
    // The caller's row is reused by every batch, so it ends with the 12 points of the last batch
    // at its start and the tail of the fourth batch after them.
    CImVector64 mine[72];
    ASSERT_EQ(1, root->Compute(pts.data(), kN, 0, 2, mine, 0));
    root->RemoveWiretap();
    const std::vector<CImVector64> raw = Raw(*root, pts);
    EXPECT_EQ(kSentinel, buf[0]);
    EXPECT_EQ(kSentinel, buf[1]);
    for (unsigned long k = 0; k < kN; ++k) ASSERT_EQ(Pixel(raw[k]), buf[2 + k]) << k;
    EXPECT_EQ(kSentinel, buf[kN + 2]);
    // The caller's row holds the last (remainder) batch at its start.
    for (unsigned long k = 0; k < 12; ++k) EXPECT_EQ(raw[288 + k].GB_(), mine[k].GB_()) << k;
    // Entry k at or above 12 still holds point 216 + k, the last 60 points of the fourth batch
    // (216 to 287).
    for (unsigned long k = 12; k < 72; ++k) EXPECT_EQ(raw[216 + k].GB_(), mine[k].GB_()) << k;
}

TEST(TextureTree, TreesDeeperThanTheScratchRowsAreRefusedWithNothingWritten) {
    struct Case {
        unsigned long height, count, depth;
        bool ok;
    };
    // A call is accepted only when depth + height + (1 if count > 72) stays at or below 15. For
    // example, height 14 with 73 points at depth 1 gives 16 and is refused; the all-ones depth is
    // refused rather than wrapping around.
    const Case cases[] = {
        {0, 73, 14, true},   {0, 73, 15, false}, {0, 1, 15, true},  {0, 1, 16, false},
        {14, 73, 0, true},   {14, 72, 1, true},  {14, 73, 1, false},
        {15, 72, 0, true},   {15, 73, 0, false}, {15, 1, 1, false},
        {16, 1, 0, false},   {40, 1, 0, false},  {2, 1, 0xFFFFFFFFUL, false},
    };
    for (const Case& c : cases) {
        std::unique_ptr<CTexture> root(Chain(c.height));
        const std::vector<C2Vector> pts = Ramp(c.count, 0.005f);
        std::vector<unsigned long> buf(c.count + 1, kSentinel);
        root->InstallWiretap(buf.data(), c.count + 1, CTexture::ePixel);
        root->Prepare(nullptr, 0);
        EXPECT_EQ(c.ok ? 1 : 0, root->Compute(pts.data(), c.count, 0, 0, nullptr, c.depth))
            << c.height << " " << c.count << " " << c.depth;
        // A refused call writes nothing; a row that is accepted is written from its first word to
        // its last.
        EXPECT_EQ(c.ok, buf[0] != kSentinel) << c.height;
        EXPECT_EQ(c.ok, buf[c.count - 1] != kSentinel) << c.height;
        // The word just past the row is a guard that no case may write.
        EXPECT_EQ(kSentinel, buf[c.count]);
    }
}

// --- copies ----------------------------------------------------------------------------------------

TEST(TextureTree, CopiesOwnTheirSubtrees) {
    const std::vector<C2Vector> pts = texref::Grid(10);
    CTexture* orig = Glue(3, Leaf(8, C23Affine(4, 0, 0, 4, 1, 2)), Glue(5, Leaf(12, C23Affine(3, 1, 0, 3, 0, 0)), Leaf(21)));
    const std::vector<CImVector64> want = Raw(*orig, pts);
    // The copy constructor builds new nodes for the whole subtree and starts with no parent.
    CTexture* copy = new CTexture(*orig);
    EXPECT_EQ(nullptr, copy->Parent());
    ASSERT_NE(nullptr, copy->Child1());
    EXPECT_NE(orig->Child1(), copy->Child1());
    EXPECT_NE(orig->Child2()->Child1(), copy->Child2()->Child1());
    EXPECT_EQ(copy, copy->Child1()->Parent());
    // The parent links inside the copy point at the copy's own nodes, not at the original's.
    EXPECT_EQ(copy->Child2(), copy->Child2()->Child2()->Parent());
    delete orig;  // the copy's nodes must survive
    const std::vector<CImVector64> got = Raw(*copy, pts);
    for (std::size_t k = 0; k < pts.size(); ++k) ASSERT_EQ(want[k].GB_(), got[k].GB_()) << k;

    // Assignment: the node keeps its place in its own tree, its old subtree is replaced.
    std::unique_ptr<CTexture> other(Glue(2, Leaf(2), Leaf(19)));
    CTexture* slot = other->Child2();
    *slot = *copy;
    EXPECT_EQ(other.get(), slot->Parent());
    EXPECT_EQ(slot, slot->Child1()->Parent());
    EXPECT_NE(copy->Child1(), slot->Child1());
    // Deleting the source leaves the assigned slot intact, because the slot holds copies.
    delete copy;
    EXPECT_EQ(CTexture::eGlueNode, slot->NodeType());
    other->Prepare(nullptr, 0);
    // The root, its leaf 2 and the five-node subtree now in the slot make seven nodes.
    EXPECT_EQ(7u, other->Complexity());

    // A node assigned from its own child, and a child from its own root.
    std::unique_ptr<CTexture> self(Glue(2, Leaf(2), Glue(3, Leaf(8), Leaf(19))));
    *self = *self->Child2();
    // Assigning from its own child works: the root becomes glue 3 over leaf 8 and leaf 19, and its
    // children are linked back to it.
    EXPECT_EQ(3UL, self->LayerProcID());
    EXPECT_EQ(8UL, self->Child1()->LayerProcID());
    EXPECT_EQ(self.get(), self->Child2()->Parent());
    *self->Child1() = *self;
    // A child assigned from its three-node root becomes a three-node subtree, so the tree has 1 +
    // 3 + 1 = 5 nodes.
    self->Prepare(nullptr, 0);
    EXPECT_EQ(5u, self->Complexity());
    const std::vector<CImVector64> fine = Raw(*self, pts);
    EXPECT_EQ(pts.size(), fine.size());
}

TEST(TextureTree, DeletingAChildClearsTheParentsPointer) {
    std::unique_ptr<CTexture> root(Glue(2, Leaf(2), Leaf(19)));
    // Deleting a child unlinks it from its parent, so the parent is not left pointing at freed
    // memory.
    delete root->Child1();
    EXPECT_EQ(nullptr, root->Child1());
    ASSERT_NE(nullptr, root->Child2());
    // A glue node missing a child glues an opaque black row in its place.
    const std::vector<C2Vector> pts = Ramp(4);
    CTexture base;
    base.MakeLeafNode(19);
    const auto b = Raw(base, pts), g = Raw(*root, pts);
    for (std::size_t k = 0; k < pts.size(); ++k) {
        CImVector64 black, want;
        black.Black();
        // The reference glues an opaque black row over the base with the same glue function.
        CImVector64::GlueFn(2)(&black, &b[k], &want, 1);
        EXPECT_EQ(want.GB_(), g[k].GB_());
    }
}

TEST(TextureTree, MakeGlueNodeRefusesChildrenThatWouldShareOrLoop) {
    std::unique_ptr<CTexture> a(Leaf(2)), b(Leaf(3));
    CTexture n;
    // Refused in turn: a missing base, one node used twice, the node itself as a child, a child
    // that already sits in a tree, and a node's own root as its child.
    EXPECT_EQ(0, n.MakeGlueNode(2, a.get(), nullptr));
    EXPECT_EQ(0, n.MakeGlueNode(2, a.get(), a.get()));
    EXPECT_EQ(0, n.MakeGlueNode(2, &n, b.get()));
    std::unique_ptr<CTexture> owner(Glue(2, Leaf(2), Leaf(3)));
    EXPECT_EQ(0, n.MakeGlueNode(2, owner->Child1(), b.get()));  // already in a tree
    EXPECT_EQ(0, owner->Child1()->MakeGlueNode(2, owner.get(), b.get()));  // its own root
    // After every refusal the node is still a layer node.
    EXPECT_EQ(CTexture::eLayerNode, n.NodeType());
    // Released, because n now owns both leaves and deletes them when it goes out of scope.
    EXPECT_EQ(1, n.MakeGlueNode(4, a.release(), b.release()));
    // Complexity is already 3 right after gluing, with no Prepare in between.
    EXPECT_EQ(3u, n.Complexity());
    EXPECT_EQ(CImVector64::GlueFn(4), n.GlueFn());
    // MakeLeafNode drops the children again.
    EXPECT_EQ(1, n.MakeLeafNode(6));
    EXPECT_EQ(nullptr, n.Child1());
    EXPECT_EQ(CTexture::LayerProcFn(6), n.LayerFn());
    EXPECT_EQ(0.5f, n.TexParam());
}

// --- the flattened form ----------------------------------------------------------------------------

struct Flat {
    // Records hold the node records as raw bytes; the stream holds the compressed gradients.
    std::vector<unsigned char> records, stream;
};

Flat Flatten(CTexture& t) {
    Flat f;
    // Sized for 64 records and 8 gradients; Compact reports the bytes it used through rb and sb,
    // and the vectors shrink to those sizes.
    f.records.resize(64 * sizeof(CTexture::STexSave));
    f.stream.resize(8 * CGradient::kMaxCompressedBytes);
    unsigned long rb = 0, sb = 0;
    EXPECT_EQ(1, t.Compact(f.records.data(), static_cast<unsigned long>(f.records.size()), f.stream.data(),
                           static_cast<unsigned long>(f.stream.size()), rb, sb));
    f.records.resize(rb);
    f.stream.resize(sb);
    return f;
}

CTexture::STexSave RecordAt(const Flat& f, std::size_t i) {
    CTexture::STexSave s;
    // Copied with memcpy, because a byte vector gives no alignment for STexSave.
    std::memcpy(&s, f.records.data() + i * sizeof s, sizeof s);
    return s;
}

void PutRecord(Flat& f, std::size_t i, const CTexture::STexSave& s) {
    std::memcpy(f.records.data() + i * sizeof s, &s, sizeof s);
}

CTexture* Sample() {
    // Five nodes; below, the root gets a colourised table, child 2 a distortion, and the bottom
    // leaf 22 a parameter of 0.8.
    CTexture* t = Glue(11, Leaf(8, C23Affine(4, 0.5, 0, 4, 1, 2)), Glue(5, Leaf(12, C23Affine(3, 1, 0, 3, 0, 0)), Leaf(22)));
    t->SetTrans(C23Affine(1, 0, 0, 1, 0.25, -0.5));
    t->SetCTableID(9);
    t->Gradient()->Colorize(CImVector(0xFF, 0x80, 0x40, 0x20));
    t->Child2()->SetDistortID(3);
    t->Child2()->SetDistortAmt(0.4f);
    t->Child2()->SetDistTrans(C23Affine(2, 0, 0, 2, 0, 0));
    t->Child2()->Child2()->SetTexParam(0.8f);
    return t;
}

TEST(TextureFlat, CompactThenExpandRendersTheSameTree) {
    std::unique_ptr<CTexture> t(Sample());
    const Flat f = Flatten(*t);
    // One record per node.
    ASSERT_EQ(5 * sizeof(CTexture::STexSave), f.records.size());
    const CTexture::STexSave r0 = RecordAt(f, 0), r1 = RecordAt(f, 1), r2 = RecordAt(f, 2), r4 = RecordAt(f, 4);
    // In pre-order the records are root, leaf 8, glue 5, leaf 12 and leaf 22; only the root has a
    // gradient, so its byte count is the whole stream.
    EXPECT_EQ(2UL, r0.nodeType);
    EXPECT_EQ(5UL, r0.complexity);
    EXPECT_EQ(f.stream.size(), r0.gradientBytes);
    EXPECT_EQ(11UL, r0.layerID);
    EXPECT_EQ(0.25, r0.relTrans[4]);
    EXPECT_EQ(1UL, r1.complexity);  // pre-order: child 1's subtree first
    EXPECT_EQ(8UL, r1.layerID);
    EXPECT_EQ(3UL, r2.complexity);
    EXPECT_EQ(3UL, r2.distortID);
    EXPECT_EQ(0.4f, r2.distortAmt);
    EXPECT_EQ(2.0, r2.distRelTrans[0]);
    EXPECT_EQ(22UL, r4.layerID);
    EXPECT_EQ(0.8f, r4.texParam);
    EXPECT_EQ(0UL, r4.gradientBytes);
    EXPECT_EQ(0UL, r0.zero);

    // The compressed gradient keeps what the compressed form can hold: render the original
    // through the same round trip.
    CGradient packed(*t->Gradient());
    ASSERT_EQ(1, packed.Expand(f.stream.data(), static_cast<unsigned long>(f.stream.size())));
    *t->Gradient() = packed;
    const std::vector<C2Vector> pts = texref::Grid(16);
    const auto want = Raw(*t, pts);
    CTexture back;
    ASSERT_EQ(1, back.Expand(f.records.data(), static_cast<unsigned long>(f.records.size()), f.stream.data(),
                             static_cast<unsigned long>(f.stream.size())));
    EXPECT_EQ(&back, back.Child2()->Parent());
    EXPECT_EQ(back.Child2(), back.Child2()->Child1()->Parent());
    // The expanded root reports table id 1 although the source used 9; its colours come from the
    // stream.
    EXPECT_EQ(1UL, back.CTableID());
    EXPECT_NE(nullptr, back.GlueFn());
    EXPECT_NE(nullptr, back.Child2()->DistortFnBound());
    const auto got = Raw(back, pts);
    for (std::size_t k = 0; k < pts.size(); ++k) {
        ASSERT_EQ(want[k].AR_(), got[k].AR_()) << k;
        ASSERT_EQ(want[k].GB_(), got[k].GB_()) << k;
    }
    // Compacting the expanded tree again gives the same bytes, so the round trip is stable.
    const Flat again = Flatten(back);
    EXPECT_EQ(f.records, again.records);
    EXPECT_EQ(f.stream, again.stream);
}

TEST(TextureFlat, CompactRefusesShortBuffers) {
    std::unique_ptr<CTexture> t(Sample());
    // The record buffer holds exactly five records and the stream room for one gradient of the
    // largest size.
    std::vector<unsigned char> rec(5 * sizeof(CTexture::STexSave)), st(CGradient::kMaxCompressedBytes);
    unsigned long rb = 0, sb = 0;
    // Refused in turn: records one byte short, a 10-byte stream, and no stream at all while the
    // root has a gradient.
    EXPECT_EQ(0, t->Compact(rec.data(), static_cast<unsigned long>(rec.size() - 1), st.data(),
                            static_cast<unsigned long>(st.size()), rb, sb));
    EXPECT_EQ(0, t->Compact(rec.data(), static_cast<unsigned long>(rec.size()), st.data(), 10, rb, sb));
    EXPECT_EQ(0, t->Compact(rec.data(), static_cast<unsigned long>(rec.size()), nullptr, 0, rb, sb));
    EXPECT_EQ(1, t->Compact(rec.data(), static_cast<unsigned long>(rec.size()), st.data(),
                            static_cast<unsigned long>(st.size()), rb, sb));
}

// Every malformed form is refused and the node keeps its tree.
TEST(TextureFlat, ExpandRefusesMalformedFormsAndChangesNothing) {
    std::unique_ptr<CTexture> sample(Sample());
    const Flat good = Flatten(*sample);
    struct Case {
        const char* name;
        void (*edit)(Flat&);
    };
    const Case cases[] = {
        {"no records", [](Flat& f) { f.records.clear(); }},
        {"one byte short", [](Flat& f) { f.records.pop_back(); }},
        {"last record missing", [](Flat& f) { f.records.resize(f.records.size() - sizeof(CTexture::STexSave)); }},
        {"complexity 0", [](Flat& f) { auto s = RecordAt(f, 0); s.complexity = 0; PutRecord(f, 0, s); }},
        {"complexity 2", [](Flat& f) {
             // A glue root's complexity must equal 1 plus its children's; here that is 1 + 1 + 3 =
             // 5, so 2 cannot fit.
             auto s = RecordAt(f, 0); s.complexity = 2; PutRecord(f, 0, s); }},
        {"complexity past the records", [](Flat& f) {
             // Seven nodes would need more records than the five present.
             auto s = RecordAt(f, 0); s.complexity = 7; PutRecord(f, 0, s); }},
        {"huge complexity", [](Flat& f) {
             auto s = RecordAt(f, 0); s.complexity = 0xFFFFFFFFUL; PutRecord(f, 0, s); }},
        {"child one takes all", [](Flat& f) {
             // A first child of 4 nodes leaves no record for the second child.
             auto s = RecordAt(f, 1); s.complexity = 4; PutRecord(f, 1, s); }},
        {"children do not add up", [](Flat& f) {
             // Record 2 is a glue node, so a complexity of 1 leaves its children's records
             // unaccounted for.
             auto s = RecordAt(f, 2); s.complexity = 1; PutRecord(f, 2, s); }},
        {"gradient past the stream", [](Flat& f) { f.stream.pop_back(); }},
        {"huge gradient length", [](Flat& f) {
             // A length near the top of the unsigned range must be refused, not wrapped into a
             // small offset.
             auto s = RecordAt(f, 0); s.gradientBytes = 0xFFFFFFF0UL; PutRecord(f, 0, s); }},
        {"gradient where none is stored", [](Flat& f) {
             // Record 3 is a leaf with no gradient in the stream, so one claimed byte runs past
             // what is stored.
             auto s = RecordAt(f, 3); s.gradientBytes = 1; PutRecord(f, 3, s); }},
        {"malformed gradient", [](Flat& f) { std::fill(f.stream.begin(), f.stream.end(), 0xFF); }},
    };
    for (const Case& c : cases) {
        Flat f = good;
        c.edit(f);
        // Each case starts from a fresh tree, flattened beforehand so any change Expand makes can
        // be seen.
        std::unique_ptr<CTexture> t(Glue(2, Leaf(19), Leaf(2)));
        const Flat before = Flatten(*t);
        // Empty vectors are passed as null pointers with size 0.
        EXPECT_EQ(0, t->Expand(f.records.empty() ? nullptr : f.records.data(), static_cast<unsigned long>(f.records.size()),
                               f.stream.empty() ? nullptr : f.stream.data(), static_cast<unsigned long>(f.stream.size())))
            << c.name;
        const Flat after = Flatten(*t);
        // Equal records show that a refused Expand leaves the tree exactly as it was.
        EXPECT_EQ(before.records, after.records) << c.name;
        EXPECT_NE(nullptr, t->GlueFn()) << c.name;
    }
}

TEST(TextureFlat, ExpandRefusesTreesTooDeepForTheScratchRows) {
    for (unsigned long h : {13UL, 14UL, 15UL}) {
        std::unique_ptr<CTexture> chain(Chain(h));
        const Flat f = Flatten(*chain);
        CTexture alone;
        // Alone, a chain of height 14 is accepted and 15 refused, matching Compute's bound of 15
        // for a row longer than one batch at depth 0.
        EXPECT_EQ(h <= 14 ? 1 : 0, alone.Expand(f.records.data(), static_cast<unsigned long>(f.records.size()),
                                                 f.stream.data(), static_cast<unsigned long>(f.stream.size())))
            << h;
        // Below a parent the tree starts one depth down.
        std::unique_ptr<CTexture> host(Glue(2, Leaf(2), Leaf(3)));
        // Under a parent the subtree starts at depth 1, so the bound drops to height 13.
        EXPECT_EQ(h <= 13 ? 1 : 0, host->Child1()->Expand(f.records.data(), static_cast<unsigned long>(f.records.size()),
                                                          f.stream.data(), static_cast<unsigned long>(f.stream.size())))
            << h;
    }
}

TEST(TextureFlat, InvalidNodeTypeBecomesInertAtItsFirstEvaluation) {
    CTexture src;
    src.MakeLeafNode(19);
    Flat f = Flatten(src);
    auto s = RecordAt(f, 0);
    // Type 7 is not a node type the engine builds.
    s.nodeType = 7;
    PutRecord(f, 0, s);
    CTexture t;
    // A leaf with no gradient needs no stream, so null with size 0 is enough.
    ASSERT_EQ(1, t.Expand(f.records.data(), static_cast<unsigned long>(f.records.size()), nullptr, 0));
    EXPECT_EQ(7UL, t.NodeType());
    const std::vector<C2Vector> pts = Ramp(3);
    unsigned long buf[4] = {kSentinel, kSentinel, kSentinel, kSentinel};
    t.InstallWiretap(buf, 4, CTexture::ePixel);
    t.Prepare(nullptr, 0);
    // The first evaluation answers 1, writes nothing and marks the node eInvalidNode.
    EXPECT_EQ(1, t.Compute(pts.data(), 3, 0, 0, nullptr, 0));
    EXPECT_EQ(static_cast<unsigned long>(CTexture::eInvalidNode), t.NodeType());
    for (unsigned long w : buf) EXPECT_EQ(kSentinel, w);
    EXPECT_EQ(0, t.SetLayerProcID(2));  // binding refuses it
}

// --- without tables --------------------------------------------------------------------------------

TEST(TextureTablesMissing, EvaluationIsRefusedWhenTheScratchRowsCouldNotBeMade) {
    // With the tables disposed the scratch rows are gone, so Compute answers 0 before touching the
    // buffer.
    CTexture::DisposeTables();
    EXPECT_EQ(0, CTexture::TablesReady());
    CTexture t;
    t.MakeLeafNode(19);
    const std::vector<C2Vector> pts = Ramp(3);
    unsigned long buf[3] = {kSentinel, kSentinel, kSentinel};
    t.InstallWiretap(buf, 3, CTexture::ePixel);
    t.Prepare(nullptr, 0);
    EXPECT_EQ(0, t.Compute(pts.data(), 3, 0, 0, nullptr, 0));
    // An objects pool too small for the scratch rows: InitTables fails and evaluation stays refused.
    ASSERT_EQ(1, CMemPool::Initialize(4000, 3276800));
    // InitTables answers 0 here and the tables stay unavailable.
    EXPECT_EQ(0, CTexture::InitTables());
    EXPECT_EQ(0, CTexture::TablesReady());
    EXPECT_EQ(0, t.Compute(pts.data(), 3, 0, 0, nullptr, 0));
    for (unsigned long w : buf) EXPECT_EQ(kSentinel, w);
    // With the pools back at full size InitTables succeeds, and the same node, still tapped,
    // writes all three words.
    ASSERT_EQ(1, CMemPool::Initialize(3276800, 3276800));
    ASSERT_EQ(1, CTexture::InitTables());
    EXPECT_EQ(1, t.Compute(pts.data(), 3, 0, 0, nullptr, 0));
    EXPECT_NE(kSentinel, buf[2]);
}

}  // namespace

// The pools and the engine's tables, once for the whole program.
[[maybe_unused]] ::testing::Environment* const gTextureEnvironment = ::testing::AddGlobalTestEnvironment(new texref::Environment);
