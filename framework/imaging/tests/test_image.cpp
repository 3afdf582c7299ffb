// CImage: areas and their overlap, the per-pixel rules of the whole-image operations, logical
// alignment of two and three images, failure when a block cannot be held; the image navigator.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>

#include "foundation/CMemPool.h"
#include "foundation/CSpoolEnv.h"
#include "imaging/CImage.h"

namespace {

// The application's pools exist for the whole run, as they do in a plug-in run.
class PoolsEnvironment : public ::testing::Environment {
public:
    // Every CSpoolEnv in these tests is built on CMemPool::Data(), so the pools must exist before
    // the first fixture is made. A global environment's SetUp runs once before all tests and its
    // TearDown once after the last.
    void SetUp() override { ASSERT_EQ(1, CMemPool::Initialize(3276800, 3276800)); }
    void TearDown() override { CMemPool::Terminate(); }
};
::testing::Environment* const pools = ::testing::AddGlobalTestEnvironment(new PoolsEnvironment);

// Each test gets a fresh CSpoolEnv. The images that Make returns are locals of the test body, so
// they are destroyed before the fixture and its env.
class ImageTest : public ::testing::Test {
protected:
    ImageTest() : env(CMemPool::Data(), 32, 4, CSpoolEnv::kAccessTime, nullptr, 1) {}

    // The image is returned even when IsValid fails, because EXPECT_TRUE does not stop the test.
    // The fill covers the total area, so a later SetActiveArea never leaves unwritten pixels
    // outside it.
    std::unique_ptr<CImage> Make(unsigned long w, unsigned long h, unsigned long fill) {
        std::unique_ptr<CImage> im(new CImage(&env, w, h, 0));
        EXPECT_TRUE(im->IsValid());
        Fill(im.get(), fill);
        return im;
    }
    // Walks the total area rather than the active area, so pixels outside a narrowed active area
    // are written too. Fill and Put pass 1 as the navigator's second argument; Px, which only
    // reads, passes 0.
    static void Fill(CImage* im, unsigned long word) {
        const CiRect all = im->TotalArea();
        // AtAbs takes coordinates from the top-left of the rectangle given here. With the total
        // area, (x, y) is the raw pixel whatever the active area or logical origin.
        CImage::CImNavigator n(im, 1, &all);
        for (unsigned long y = 0; y < n.TotalY(); ++y)
            for (unsigned long x = 0; x < n.TotalX(); ++x) n.AtAbs(x, y)->Set(word);
    }
    static void Put(CImage* im, unsigned long x, unsigned long y, unsigned long word) {
        const CiRect all = im->TotalArea();
        CImage::CImNavigator n(im, 1, &all);
        n.AtAbs(x, y)->Set(word);
    }
    // Reads one stored word, untouched by the active area and logical origin. Checks therefore see
    // exactly what an operation wrote, including pixels it was meant to leave alone.
    static unsigned long Px(CImage* im, unsigned long x, unsigned long y) {
        const CiRect all = im->TotalArea();
        CImage::CImNavigator n(im, 0, &all);
        return n.AtAbs(x, y)->Get();
    }

    CSpoolEnv env;
};

// Compares edge by edge, so a failure names the edge that differs. CiRect takes (top, left,
// bottom, right): a 20-wide, 10-high image is CiRect(0, 0, 10, 20).
void ExpectRect(const CiRect& want, const CiRect& got) {
    EXPECT_EQ(want.top, got.top);
    EXPECT_EQ(want.left, got.left);
    EXPECT_EQ(want.bottom, got.bottom);
    EXPECT_EQ(want.right, got.right);
}

TEST_F(ImageTest, AreasAndClipping) {
    auto im = Make(20, 10, 0);
    ExpectRect(CiRect(0, 0, 10, 20), im->TotalArea());
    ExpectRect(CiRect(0, 0, 10, 20), im->ActiveArea());
    EXPECT_EQ(32UL, im->PixelDepth());
    // 20 pixels of 4 bytes each: 80 bytes, with no padding needed.
    EXPECT_EQ(80UL, im->BytesPerRow());
    EXPECT_EQ(12UL, CImage::Win_RowBytes(3, 24));  // 9 bytes padded to 12
    // 20 pixels of 32 bits is 640 bits, or 80 bytes, already a multiple of four. It agrees with
    // BytesPerRow above.
    EXPECT_EQ(80UL, CImage::Win_RowBytes(20, 32));

    // C2iVector is (x, y). The logical area moves by x = -3 and y = 7: top 0 + 7 = 7, left 0 - 3 =
    // -3, bottom 10 + 7 = 17, right 20 - 3 = 17.
    im->SetLogicalOrigin(C2iVector(-3, 7));
    ExpectRect(CiRect(7, -3, 17, 17), im->LogicalActiveArea());
    im->ResetLogicalOrigin();
    EXPECT_EQ(0, im->LogicalOrigin().x);

    // The request is clipped to the total area, leaving bottom 10 and right 20. The result is 1
    // because pixels remain.
    EXPECT_EQ(1, im->SetActiveArea(CiRect(5, 5, 50, 50)));
    ExpectRect(CiRect(5, 5, 10, 20), im->ActiveArea());
    // A rectangle wholly outside the image clips to nothing. The call returns 0 and leaves the
    // image with an empty active area, which the next lines rely on.
    EXPECT_EQ(0, im->SetActiveArea(CiRect(30, 30, 40, 40)));
    // With an empty area every operation succeeds and changes nothing.
    EXPECT_EQ(1, im->SetIVs(0x12345678L));
    EXPECT_EQ(1, im->NegateIVsRGB());
    auto other = Make(20, 10, 0xFFFFFFFFUL);
    // The source is all ones and the same size, yet nothing is copied, because the destination's
    // active area holds no pixels.
    EXPECT_EQ(1, im->CopyIVs(other.get()));
    EXPECT_EQ(0UL, Px(im.get(), 0, 0));
    EXPECT_EQ(0UL, Px(im.get(), 19, 9));
    // Restores the whole image as the active area, so later operations touch every pixel again.
    EXPECT_EQ(1, im->ResetActiveArea());
    ExpectRect(CiRect(0, 0, 10, 20), im->ActiveArea());
}

// Each rule runs on a 6 x 4 image narrowed to rows 1–2 and columns 2–4. Every pixel is then
// compared, which checks both the per-pixel rule and the area bound.
TEST_F(ImageTest, SingleImageRulesTouchOnlyTheActiveArea) {
    // Words are 0xAARRGGBB. ScaleIVs by 128 halves each colour byte (0x80 to 0x40, 0xFF to 0x7F,
    // 0x40 to 0x20). By 512 it doubles them: 0x80 becomes 0x100 and keeps 0x00, 0xFF becomes 0x1FE
    // and keeps 0xFE. NegateIVs takes 255 minus a byte, so 0x7F becomes 0x80 and 0x40 becomes
    // 0xBF.
    struct Case {
        const char* name;
        unsigned char (*op)(CImage*);
        unsigned long before, after;
    } const cases[] = {
        {"SetIVsA", [](CImage* i) { return i->SetIVsA(0x11); }, 0xFF80FF40UL, 0x1180FF40UL},
        {"SetIVsR", [](CImage* i) { return i->SetIVsR(0x11); }, 0xFF80FF40UL, 0xFF11FF40UL},
        {"SetIVsG", [](CImage* i) { return i->SetIVsG(0x11); }, 0xFF80FF40UL, 0xFF801140UL},
        {"SetIVsB", [](CImage* i) { return i->SetIVsB(0x11); }, 0xFF80FF40UL, 0xFF80FF11UL},
        {"SetIVs", [](CImage* i) { return i->SetIVs(0x01020304L); }, 0xFF80FF40UL, 0x01020304UL},
        {"SetIVsRGB", [](CImage* i) { const CImVector c(0x01020304UL); return i->SetIVsRGB(&c); }, 0xFF80FF40UL, 0xFF020304UL},
        {"ScaleIVs128", [](CImage* i) { return i->ScaleIVs(128UL); }, 0xFF80FF40UL, 0x00407F20UL},
        {"ScaleIVsRGB128", [](CImage* i) { return i->ScaleIVsRGB(128UL); }, 0xFF80FF40UL, 0xFF407F20UL},
        {"ScaleIVs0", [](CImage* i) { return i->ScaleIVs(0UL); }, 0xFF80FF40UL, 0x00000000UL},
        {"ScaleIVsRGB0", [](CImage* i) { return i->ScaleIVsRGB(0UL); }, 0x7F80FF40UL, 0x7F000000UL},
        {"ScaleIVs256", [](CImage* i) { return i->ScaleIVs(256UL); }, 0x7F80FF40UL, 0x7F80FF40UL},
        {"ScaleIVs512", [](CImage* i) { return i->ScaleIVs(512UL); }, 0x7F80FF40UL, 0x0000FE80UL},  // low 8 bits kept
        {"NegateIVsA", [](CImage* i) { return i->NegateIVsA(); }, 0x7F80FF40UL, 0x8080FF40UL},
        {"NegateIVsRGB", [](CImage* i) { return i->NegateIVsRGB(); }, 0x7F80FF40UL, 0x7F7F00BFUL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto im = Make(6, 4, c.before);
        // CiRect(1, 2, 3, 5) has exclusive bottom and right edges. It covers rows 1–2 and columns
        // 2–4, the same bounds as the inside test below.
        ASSERT_EQ(1, im->SetActiveArea(CiRect(1, 2, 3, 5)));
        EXPECT_EQ(1, c.op(im.get()));
        for (unsigned long y = 0; y < 4; ++y)
            for (unsigned long x = 0; x < 6; ++x) {
                const bool inside = y >= 1 && y < 3 && x >= 2 && x < 5;
                // ASSERT ends the case at the first wrong pixel, so one broken rule does not
                // report every pixel.
                ASSERT_EQ(inside ? c.after : c.before, Px(im.get(), x, y)) << x << "," << y;
            }
    }
}

// Destination and source are uniform 3 x 2 fills, so any two pixels of the destination show the
// rule. Multiply divides by 255: 0x80 x 0xFF gives 0x80 and 0x80 x 0x80 gives 0x40. Blends shift
// by 8: factor 255 on 0xFF gives 0xFE, and alpha 0x80 on 0xFE gives 0x7F. The RGB forms keep the
// destination's alpha byte, 0x7F, where the whole forms change it.
TEST_F(ImageTest, TwoImageRules) {
    struct Case {
        const char* name;
        unsigned char (*op)(CImage*, CImage*);
        unsigned long dst, src, after;
    } const cases[] = {
        {"CopyIVs", [](CImage* d, CImage* s) { return d->CopyIVs(s); }, 0x11223344UL, 0x55667788UL, 0x55667788UL},
        {"CopyIVsRGB", [](CImage* d, CImage* s) { return d->CopyIVsRGB(s); }, 0x11223344UL, 0x55667788UL, 0x11667788UL},
        {"CopyIVsA", [](CImage* d, CImage* s) { return d->CopyIVsA(s); }, 0x11223344UL, 0x55667788UL, 0x55223344UL},
        // the source is a grey mask: only its blue byte counts
        {"ScaleIVs mask 0", [](CImage* d, CImage* s) { return d->ScaleIVs(s); }, 0xFF808080UL, 0x00FF0000UL, 0x00000000UL},
        {"ScaleIVs mask 255", [](CImage* d, CImage* s) { return d->ScaleIVs(s); }, 0xFF808080UL, 0x000000FFUL, 0x00808080UL},
        {"ScaleIVsRGB", [](CImage* d, CImage* s) { return d->ScaleIVsRGB(s); }, 0x7F808080UL, 0x00000080UL, 0x7F404040UL},
        {"MultiplyIVs", [](CImage* d, CImage* s) { return d->MultiplyIVs(s); }, 0x7F808080UL, 0x00FF0080UL, 0x00800040UL},
        {"MultiplyIVsRGB", [](CImage* d, CImage* s) { return d->MultiplyIVsRGB(s); }, 0x7F808080UL, 0x00FF0080UL, 0x7F800040UL},
        {"BlendIVs alpha 0", [](CImage* d, CImage* s) { return d->BlendIVs(s); }, 0x7F102030UL, 0x00FFFFFFUL, 0x7F102030UL},
        {"BlendIVs alpha 255", [](CImage* d, CImage* s) { return d->BlendIVs(s); }, 0x7F102030UL, 0xFFA0B0C0UL, 0xFFA0B0C0UL},
        {"BlendIVs alpha 128", [](CImage* d, CImage* s) { return d->BlendIVs(s); }, 0x7F000000UL, 0x80FEFEFEUL, 0x007F7F7FUL},
        {"BlendIVsRGB alpha 128", [](CImage* d, CImage* s) { return d->BlendIVsRGB(s); }, 0x7F000000UL, 0x80FEFEFEUL, 0x7F7F7F7FUL},
        {"BlendIVs f 255", [](CImage* d, CImage* s) { return d->BlendIVs(255UL, s); }, 0x7F000000UL, 0x00FFFFFFUL, 0x00FEFEFEUL},
        {"BlendIVsRGB f 0", [](CImage* d, CImage* s) { return d->BlendIVsRGB(0UL, s); }, 0x7F123456UL, 0x00FFFFFFUL, 0x7F123456UL},
        // scaled source keeps its alpha, then blends by it
        {"BlendScaledIVs", [](CImage* d, CImage* s) { return d->BlendScaledIVs(128UL, s); }, 0x7F000000UL, 0xFFFF8040UL, 0xFF7F4020UL},
        {"BlendScaledIVsRGB", [](CImage* d, CImage* s) { return d->BlendScaledIVsRGB(128UL, s); }, 0x7F000000UL, 0xFFFF8040UL, 0x7F7F4020UL},
    };
    // The two images are made fresh for each case, so an operation that wrote outside its rule
    // cannot leak into the next case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto d = Make(3, 2, c.dst);
        auto s = Make(3, 2, c.src);
        EXPECT_EQ(1, c.op(d.get(), s.get()));
        EXPECT_EQ(c.after, Px(d.get(), 0, 0));
        EXPECT_EQ(c.after, Px(d.get(), 2, 1));
        EXPECT_EQ(c.src, Px(s.get(), 1, 1));  // the source is only read
    }
}

// Each source pixel carries its own coordinates as (y << 8) | x under an opaque alpha. Any
// destination pixel can therefore be traced back to the source pixel that landed there.
TEST_F(ImageTest, ImagesLineUpByLogicalOrigin) {
    auto d = Make(20, 12, 0x01010101UL);
    auto s = Make(8, 4, 0);
    for (unsigned long y = 0; y < 4; ++y)
        for (unsigned long x = 0; x < 8; ++x) Put(s.get(), x, y, 0xFF000000UL | (y << 8) | x);
    // A logical origin of (10, 5) puts source pixel (0, 0) at destination (10, 5). The 8 x 4
    // source then covers columns 10–17 and rows 5–8.
    s->SetLogicalOrigin(C2iVector(10, 5));
    ASSERT_EQ(1, d->CopyIVs(s.get()));
    for (unsigned long y = 0; y < 12; ++y)
        for (unsigned long x = 0; x < 20; ++x) {
            const bool covered = x >= 10 && x < 18 && y >= 5 && y < 9;
            // For example, destination (12, 6) must hold source (2, 1), which is 0xFF000102.
            const unsigned long want = covered ? (0xFF000000UL | ((y - 5) << 8) | (x - 10)) : 0x01010101UL;
            ASSERT_EQ(want, Px(d.get(), x, y)) << x << "," << y;
        }
    // Areas that do not meet: success, nothing written.
    s->SetLogicalOrigin(C2iVector(20, 0));
    Fill(d.get(), 0x01010101UL);
    EXPECT_EQ(1, d->CopyIVs(s.get()));
    EXPECT_EQ(1, d->BlendIVs(s.get(), s.get()));
    EXPECT_EQ(0x01010101UL, Px(d.get(), 19, 0));

    // Both rectangles start at 99, so a field that SetupAreas left alone can be told apart from
    // one it wrote.
    CiRect r1(99), r2(99);
    EXPECT_EQ(0, d->SetupAreas(r1, r2, s.get()));
    EXPECT_EQ(99, r1.top);  // left alone when the areas do not meet
    // The source's active area is rows 1–3 and columns 1–7. Moved by (-2, 3), it becomes rows 4–6
    // and columns -1–5 in the destination. Clipping to the destination gives r1 = (4, 0, 7, 6).
    // Back in source terms that is columns 2–7, so r2 = (1, 2, 4, 8).
    s->SetLogicalOrigin(C2iVector(-2, 3));
    s->SetActiveArea(CiRect(1, 1, 4, 8));
    ASSERT_EQ(1, d->SetupAreas(r1, r2, s.get()));
    ExpectRect(CiRect(4, 0, 7, 6), r1);
    ExpectRect(CiRect(1, 2, 4, 8), r2);
}

// The destination is refilled with 0x33333333 before every case, so each result can come only from
// a and b. For the blends, b goes over a by b's alpha 0x80: red 0x80 moves toward 0xFF to give
// 0xBF, and green and blue move from 0x80 toward 0 to give 0x40. Factor 128, and a scaled blend at
// 256, give the same colour.
TEST_F(ImageTest, ThreeImageRulesDoNotReadTheDestination) {
    auto d = Make(2, 2, 0x33333333UL);
    auto a = Make(2, 2, 0x40808080UL);
    auto b = Make(2, 2, 0x80FF0000UL);
    struct Case {
        const char* name;
        unsigned char (*op)(CImage*, CImage*, CImage*);
        unsigned long after;
    } const cases[] = {
        {"ScaleIVs", [](CImage* d, CImage* a, CImage* b) { return d->ScaleIVs(a, b); }, 0x00000000UL},
        {"ScaleIVsRGB", [](CImage* d, CImage* a, CImage* b) { return d->ScaleIVsRGB(a, b); }, 0x40000000UL},
        {"MultiplyIVs", [](CImage* d, CImage* a, CImage* b) { return d->MultiplyIVs(a, b); }, 0x00800000UL},
        {"MultiplyIVsRGB", [](CImage* d, CImage* a, CImage* b) { return d->MultiplyIVsRGB(a, b); }, 0x40800000UL},
        {"BlendIVs", [](CImage* d, CImage* a, CImage* b) { return d->BlendIVs(a, b); }, 0x00BF4040UL},
        {"BlendIVsRGB", [](CImage* d, CImage* a, CImage* b) { return d->BlendIVsRGB(a, b); }, 0x40BF4040UL},
        {"BlendIVs f", [](CImage* d, CImage* a, CImage* b) { return d->BlendIVs(128UL, a, b); }, 0x00BF4040UL},
        {"BlendIVsRGB f", [](CImage* d, CImage* a, CImage* b) { return d->BlendIVsRGB(128UL, a, b); }, 0x40BF4040UL},
        {"BlendScaledIVsRGB", [](CImage* d, CImage* a, CImage* b) { return d->BlendScaledIVsRGB(256UL, a, b); }, 0x40BF4040UL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fill(d.get(), 0x33333333UL);
        EXPECT_EQ(1, c.op(d.get(), a.get(), b.get()));
        EXPECT_EQ(c.after, Px(d.get(), 1, 1));
    }
    // An image may be its own source.
    EXPECT_EQ(1, a->MultiplyIVs(a.get(), a.get()));
    EXPECT_EQ(0x00404040UL, Px(a.get(), 0, 1));
}

TEST_F(ImageTest, ComposeAndFade) {
    auto d = Make(1, 1, 0);
    auto k = Make(1, 1, 0x00400000UL);
    auto w = Make(1, 1, 0x00C00080UL);
    EXPECT_EQ(1, d->ComposeIVs(k.get(), w.get()));
    // The expected word comes from the per-pixel CImVector::Compose_, so this checks that the
    // image form applies that rule, not any fixed value.
    EXPECT_EQ(CImVector::Compose_(0x00400000UL, 0x00C00080UL), Px(d.get(), 0, 0));
    auto g = Make(1, 1, 0x11223344UL);
    auto c = Make(1, 1, 0xC0FF8040UL);
    // At level 0 the result is the first image, g, unchanged.
    EXPECT_EQ(1, d->FadeIVs(0, g.get(), c.get()));
    EXPECT_EQ(0x11223344UL, Px(d.get(), 0, 0));
    CImVector want;
    // The expected value is built with AlphaFade at the same level, so the image operation must
    // match the per-pixel fade exactly.
    want.AlphaFade(128, CImVector(0x11223344UL), CImVector(0xC0FF8040UL));
    EXPECT_EQ(1, d->FadeIVs(128, g.get(), c.get()));
    EXPECT_EQ(want.Get(), Px(d.get(), 0, 0));
}

TEST_F(ImageTest, BlockThatCannotBeHeldFailsAndChangesNothing) {
    auto d = Make(4, 4, 0x12345678UL);
    auto gone = Make(4, 4, 0x0000FFFFUL);
    // Purge is preceded by SetDiscardable(1), the same order the fx tests' Purge helper uses.
    // Afterwards the block is not loaded, so any rule that must hold it fails.
    gone->SetDiscardable(1);
    ASSERT_EQ(1, gone->Purge());
    ASSERT_FALSE(gone->IsLoaded());

    EXPECT_EQ(0, gone->SetIVs(0L));
    EXPECT_EQ(1, gone->ScaleIVs(256UL));  // nothing to do, no hold asked for
    // A purged source fails the copy. The destination's pixels stay as they were, and the
    // destination is not left held.
    EXPECT_EQ(0, d->CopyIVs(gone.get()));
    // The three-image form fails in the same way when only its second source is gone, even though
    // the first source is the destination itself.
    EXPECT_EQ(0, d->BlendIVs(d.get(), gone.get()));
    EXPECT_EQ(0x12345678UL, Px(d.get(), 3, 3));
    EXPECT_FALSE(d->IsHeld());
}

// Row bytes are 4 x width counted in 64 bits: a width whose rows, or a size whose block, do not
// fit in 32 bits is refused (invalid, empty, no navigator), where a 32-bit count would wrap to a
// tiny block that the image's own loops write far past. Sizes just inside still count their rows
// whole.
TEST_F(ImageTest, SizesWhoseBytesDoNotFitIn32BitsAreRefused) {
    const struct {
        unsigned long width, height;
    } refused[] = {
        {1073741825UL, 1},   // 4 x width wraps to 4
        {1073741825UL, 20},  // the same with more rows
        {0xFFFFFFFFUL, 1},   // wraps to 0xFFFFFFFC
        {0x40000000UL, 0},   // no rows, but a row of 2^32 bytes
        {65536UL, 65536UL},  // rows fit, the block (2^34 bytes) does not
        {1UL, 0x40000000UL},
    };
    // Each refused size must leave zero counts, an empty active area and a navigator that reports
    // itself invalid. This way nothing downstream can walk a block that was never sized.
    for (const auto& c : refused) {
        CImage im(&env, c.width, c.height, 0);
        EXPECT_FALSE(im.IsValid()) << c.width << " x " << c.height;
        EXPECT_EQ(0UL, im.UnitsPerRow()) << c.width << " x " << c.height;
        EXPECT_EQ(0UL, im.BytesPerRow()) << c.width << " x " << c.height;
        EXPECT_EQ(0UL, im.TotalRows()) << c.width << " x " << c.height;
        const CiRect a = im.ActiveArea();
        EXPECT_TRUE(a.right <= a.left && a.bottom <= a.top) << c.width << " x " << c.height;
        // Without a rectangle, the navigator takes the image's active area. Here that area is
        // empty.
        CImage::CImNavigator n(&im, 1);
        EXPECT_FALSE(n.IsValid()) << c.width << " x " << c.height;
    }
    // At the edge the row count is exact; the pools refuse a 4 GB block by themselves.
    CImage edge(&env, 0x3FFFFFFFUL, 1, 0);
    EXPECT_EQ(0xFFFFFFFCUL, edge.BytesPerRow());
    EXPECT_EQ(0x3FFFFFFFUL, edge.UnitsPerRow());
    EXPECT_FALSE(edge.IsValid());
    // The rows are 100,000 x 4 = 400,000 bytes and two of them make 800,000. The image is expected
    // to be valid, so row byte counts at this size are not refused.
    CImage wide(&env, 100000UL, 2, 0);  // 400,000-byte rows
    EXPECT_TRUE(wide.IsValid());
    EXPECT_EQ(400000UL, wide.BytesPerRow());
    EXPECT_EQ(800000UL, wide.TotalBytes());
}

// The copy gets the source's total area, active area, logical origin and row bytes, but a separate
// block. The checks after the copies are destroyed show that the source's pixels are unaffected.
TEST_F(ImageTest, CopyTakesTheGeometryButNotThePixels) {
    auto im = Make(6, 4, 0x11111111UL);
    im->SetLogicalOrigin(C2iVector(2, -1));
    im->SetActiveArea(CiRect(1, 1, 3, 5));
    {
        CImage copy(*im);
        ExpectRect(im->ActiveArea(), copy.ActiveArea());
        EXPECT_EQ(2, copy.LogicalOrigin().x);
        // The image is 6 pixels wide at 4 bytes each: 24 row bytes.
        EXPECT_EQ(24UL, copy.BytesPerRow());
        EXPECT_NE(im->Get(), copy.Get());  // a block of its own
        auto other = Make(2, 2, 0);
        *other = *im;
        ExpectRect(im->TotalArea(), other->TotalArea());
        ExpectRect(im->ActiveArea(), other->ActiveArea());
        // These resets act on the assigned image alone. The original's active area and origin are
        // not read again after this point.
        other->ResetActiveArea();
        other->ResetLogicalOrigin();
    }
    // Pixel (5, 3) lies outside the original's active area and was written by Make. It still holds
    // the fill after both copies are gone.
    EXPECT_EQ(0x11111111UL, Px(im.get(), 5, 3));  // the original lives on untouched
}

// Assignment between images of different sizes gives the target a block of the new size, so
// that every operation stays inside it; a held target refuses and keeps everything.
TEST_F(ImageTest, AssignmentFitsTheBlockToTheNewGeometry) {
    struct Case {
        unsigned long fromW, fromH, toW, toH;
    };
    const Case cases[] = {{64, 64, 2, 2}, {2, 2, 64, 64}, {5, 3, 3, 5}, {7, 9, 7, 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fromW << "x" << c.fromH << " onto " << c.toW << "x" << c.toH);
        auto from = Make(c.fromW, c.fromH, 0x01020304UL);
        from->SetLogicalOrigin(C2iVector(4, 5));
        // CiRect(1, 0, fromH, fromW) is every row but the first, across the full width, so the
        // active area differs from the total area and must be carried over too.
        from->SetActiveArea(CiRect(1, 0, static_cast<long>(c.fromH), static_cast<long>(c.fromW)));
        auto to = Make(c.toW, c.toH, 0xAAAAAAAAUL);
        *to = *from;
        ExpectRect(from->TotalArea(), to->TotalArea());
        ExpectRect(from->ActiveArea(), to->ActiveArea());
        EXPECT_EQ(4, to->LogicalOrigin().x);
        // Size must equal the byte count of the new geometry, not the target's old block, in both
        // the shrink and the grow cases.
        EXPECT_EQ(to->TotalBytes(), to->Size());
        EXPECT_TRUE(to->IsValid());
        to->ResetActiveArea();
        // After the reset, SetIVs writes the whole new total area. In the grow case the far corner
        // read next lies well past the old 2 x 2 block.
        ASSERT_EQ(1, to->SetIVs(0x55667788L));
        EXPECT_EQ(0x55667788UL, Px(to.get(), c.fromW - 1, c.fromH - 1));
        // The source's far corner keeps its fill, so the assignment did not leave the two images
        // sharing one block.
        EXPECT_EQ(0x01020304UL, Px(from.get(), c.fromW - 1, c.fromH - 1));
        // Asks Windows to check the process heap's consistency after the writes above.
        EXPECT_TRUE(HeapValidate(GetProcessHeap(), 0, nullptr));
        // A purged target is brought back at its new size.
        auto back = Make(c.toW, c.toH, 0);
        ASSERT_EQ(1, back->Purge());
        *back = *from;
        EXPECT_EQ(back->TotalBytes(), back->Size());
        EXPECT_EQ(1, back->SetIVs(1L));
    }

    auto from = Make(8, 8, 0);
    auto held = Make(2, 2, 0x12121212UL);
    {
        // While this navigator lives the image is held. The assignment must then leave the
        // geometry and block alone: 2 x 2 pixels of 4 bytes, 16 bytes in all.
        CImage::CImNavigator n(held.get(), 0);
        *held = *from;
        ExpectRect(CiRect(0, 0, 2, 2), held->TotalArea());
        EXPECT_EQ(16UL, held->Size());
        EXPECT_EQ(0x12121212UL, n.AtAbs(1, 1)->Get()) << "the holder's addresses stay good";
    }
}

// Each pixel holds y * 16 + x, so its hex digits read as row and column: 0x23 is row 2, column 3.
TEST_F(ImageTest, NavigatorEdgesAndAreas) {
    auto im = Make(5, 3, 0);
    for (unsigned long y = 0; y < 3; ++y)
        for (unsigned long x = 0; x < 5; ++x) Put(im.get(), x, y, y * 16 + x);
    {
        // With no rectangle, the navigator covers the active area, here the whole 5 x 3 image. It
        // holds the image for as long as it lives, which the IsHeld checks on either side of this
        // block confirm.
        CImage::CImNavigator n(im.get());
        ASSERT_TRUE(n.IsValid());
        EXPECT_TRUE(im->IsHeld());
        EXPECT_EQ(im.get(), n.Image());
        EXPECT_EQ(4UL, n.AtRel(-1, 0)->Get());    // wraps to the end of the row
        EXPECT_EQ(0UL, n.AtRel_(-1, 0)->Get());   // clamps to the first pixel
        // AtRel wraps both coordinates. Moving by (5, 3) on a 5 x 3 area comes back to (0, 0), and
        // (-1, -1) reaches (4, 2), which is 0x24. AtRel_ instead clamps (9, 9) to the same corner.
        EXPECT_EQ(0UL, n.AtRel(5, 3)->Get());     // a whole turn comes back
        EXPECT_EQ(0x24UL, n.AtRel(-1, -1)->Get());
        EXPECT_EQ(0x24UL, n.AtRel_(9, 9)->Get());
        n.GoAbsX(2);
        n.GoAbsY(1);
        EXPECT_EQ(0x12UL, n.At()->Get());
        // After GoAbsX(2) and GoAbsY(1), the relative forms count from (2, 1): (1, 1) further is
        // (3, 2), which is 0x23. AtAbs ignores the current position, and B_ stays at the area's
        // first pixel.
        EXPECT_EQ(0x23UL, n.AtRel_f(1, 1)->Get());
        EXPECT_EQ(0x14UL, n.AtAbs(4, 1)->Get());
        EXPECT_EQ(0UL, n.B_()->Get());
        // The same positions in a scratch buffer with another stride.
        CImVector scratch[3][8];
        scratch[2][3].Set(0xABCDUL);
        // The navigator applies its position arithmetic to the given base and row stride. (2, 1)
        // plus (1, 1) is (3, 2), which lands on scratch[2][3] with rows of 8 vectors. AtAbs(3, 2)
        // lands there too.
        EXPECT_EQ(0xABCDUL, n.AtRel(1, 1, &scratch[0][0], sizeof(scratch[0]))->Get());
        EXPECT_EQ(0xABCDUL, n.AtAbs(3, 2, &scratch[0][0], sizeof(scratch[0]))->Get());
    }
    EXPECT_FALSE(im->IsHeld());

    // Another rectangle than the active area: its top-left is pixel (0, 0).
    const CiRect inner(1, 2, 3, 4);
    CImage::CImNavigator n(im.get(), 0, &inner);
    EXPECT_EQ(2UL, n.TotalX());
    EXPECT_EQ(2UL, n.TotalY());
    EXPECT_EQ(0x12UL, n.B_()->Get());
    EXPECT_EQ(0x13UL, n.AtRel(-1, 0)->Get());
    // The default area follows the active area.
    im->SetActiveArea(CiRect(2, 3, 3, 5));
    CImage::CImNavigator m(im.get());
    EXPECT_EQ(0x23UL, m.At()->Get());
    EXPECT_EQ(2UL, m.TotalX());
}

}  // namespace

namespace {

// The copy keeps the clip pointer itself, equal to &clip, rather than a rectangle of its own. It
// must therefore not outlive the rectangle it points to.
TEST(ShadowData, HoldsItsFiveValuesAndCopiesThem) {
    const CiRect clip(1, 2, 3, 4);
    const CImage::CShadowData d(C2iVector(3, -2), 5, 0.5f, &clip, 1);
    const CImage::CShadowData copy(d);
    EXPECT_EQ(3, copy.offset.x);
    EXPECT_EQ(-2, copy.offset.y);
    EXPECT_EQ(5UL, copy.radius);
    EXPECT_FLOAT_EQ(0.5f, copy.opacity);
    EXPECT_EQ(&clip, copy.clip);
    EXPECT_EQ(1, copy.fade);
}

}  // namespace
