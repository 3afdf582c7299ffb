// CImage::Resample and its kernels: the worked sampling positions, every kernel against a slow
// reference written from the sampling rules, the choice of kernel, the kept source, failures,
// and golden results on a small photo-like picture per filter.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "foundation/CMemPool.h"
#include "foundation/CSpoolEnv.h"
#include "imaging/CImage.h"
#include "test_pictures.h"

namespace {

// Registered as a global environment, so the memory pools are set up once before any test's
// fixture builds its CSpoolEnv on CMemPool::Data(), and are torn down after every test has
// finished.
class PoolsEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_EQ(1, CMemPool::Initialize(3276800, 3276800)); }
    void TearDown() override { CMemPool::Terminate(); }
};
::testing::Environment* const pools = ::testing::AddGlobalTestEnvironment(new PoolsEnvironment);

// The kernels are the image's protected members: a test image reaches them.
class TestImage : public CImage {
public:
    using CImage::CImage;
    using CImage::BicubicScDown;
    using CImage::BicubicScUp;
    using CImage::BilinearScDown;
    using CImage::BilinearScUp;
    using CImage::NearestScDown;
    using CImage::NearestScDown_2x;
    using CImage::NearestScDown_4x;
    using CImage::NearestScUp;
    using CImage::NearestScUp_2x;
    using CImage::NearestScUp_4x;
    using CImage::ResampleCopy;
};

using testpic::Pixels;
using testpic::Photo;
using testpic::Fnv;
using testpic::Dump;

// A pixel that tells where it came from: alpha 255, red the column, green the row.
unsigned long Coded(unsigned long x, unsigned long y) { return CImVector::MakeARGB(255, x, y, 0x5A); }

// --- slow references, written from the sampling rules --------------------------------------------

unsigned long Blend(unsigned long d, unsigned long t, unsigned long f) {  // the 8-bit blend rule, alpha 0
    // Blends only the three low bytes (shifts 0, 8 and 16) as a + f * (b - a) / 256 and never
    // writes bits 24 and up, so the result's alpha is 0. Example: a = 0, b = 255, f = 127 gives
    // 32385 / 256 = 126 (0x7E); with f = 255 it gives 65025 / 256 = 254 (0xFE).
    unsigned long out = 0;
    for (int sh = 0; sh < 24; sh += 8) {
        const long a = static_cast<long>((d >> sh) & 0xFF), b = static_cast<long>((t >> sh) & 0xFF);
        const long v = a * 256 + static_cast<long>(f) * (b - a);
        // Divides rounding toward minus infinity, not toward zero, for a negative v. Example: v =
        // -1 gives -((1 + 255) / 256) = -1, where plain division would give 0.
        const long q = v >= 0 ? v / 256 : -((-v + 255) / 256);
        out |= static_cast<unsigned long>(q) << sh;
    }
    return out;
}

// Models the nearest-neighbour position rules as three separate cases, so each case can be checked
// against the kernels on its own.
Pixels RefNearest(const Pixels& s, unsigned long sw, unsigned long sh, unsigned long dw, unsigned long dh) {
    Pixels d(dw * dh);
    // True if either axis gets smaller. A mixed size such as 7x5 -> 3x9 therefore takes the shrink
    // formula on both axes, including the growing one.
    const bool shrink = dw < sw || dh < sh;
    for (unsigned long r = 0; r < dh; ++r)
        for (unsigned long c = 0; c < dw; ++c) {
            unsigned long x = 0, y = 0;
            if (shrink) {
                x = c * sw / dw;
                y = r * sh / dh;
            } else if ((dw == 2 * sw && dh == 2 * sh) || (dw == 4 * sw && dh == 4 * sh)) {
                // At an exact factor, c * sw / dw reduces to c / 2 or c / 4, which repeats each
                // source pixel in 2x2 or 4x4 blocks.
                x = c * sw / dw;
                y = r * sh / dh;
            } else {
                while ((x + 1) * dw / sw <= c) ++x;  // the column whose run holds c
                // Spreads the rows so the first and last destination rows hit the first and last
                // source rows. For 3 -> 7, r * 2 / 6 gives 0,0,0,1,1,1,2. A single destination row
                // takes row 0, which avoids dividing by zero.
                y = dh == 1 ? 0 : r * (sh - 1) / (dh - 1);
            }
            d[r * dw + c] = s[y * sw + x];
        }
    return d;
}

// Walks the source in 16.16 fixed point, blending right and then down by the top 8 bits of each
// fraction. Equal sizes return the source unchanged, alpha included.
Pixels RefBilinearUp(const Pixels& s, unsigned long sw, unsigned long sh, unsigned long dw, unsigned long dh) {
    if (sw == dw && sh == dh) return s;
    Pixels d(dw * dh);
    // Subtracting 65537 keeps the last column's x below (sw - 1) * 65536, so x0 + 1 always stays
    // inside the row. For 2 -> 3 the step is (131072 - 65537) / 2 = 32767. Column 1 then has fx =
    // 127 and column 2 has fx = 255, both with x0 = 0.
    const std::uint64_t xs = sw == 1 || dw == 1 ? 0 : ((static_cast<std::uint64_t>(sw) * 65536) - 65537) / (dw - 1);
    const std::uint64_t ys = sh == 1 || dh == 1 ? 0 : ((static_cast<std::uint64_t>(sh) * 65536) - 65537) / (dh - 1);
    for (unsigned long r = 0; r < dh; ++r)
        for (unsigned long c = 0; c < dw; ++c) {
            const std::uint64_t x = c * xs, y = r * ys;
            const unsigned long x0 = static_cast<unsigned long>(x / 65536), y0 = static_cast<unsigned long>(y / 65536);
            const unsigned long fx = static_cast<unsigned long>(x / 256) % 256, fy = static_cast<unsigned long>(y / 256) % 256;
            unsigned long top = s[y0 * sw + x0];
            // A zero fraction copies the pixel as it is, alpha and all. Only pixels that pass
            // through Blend lose their alpha.
            if (fx) top = Blend(top, s[y0 * sw + x0 + 1], fx);
            if (fy) {
                unsigned long bottom = s[(y0 + 1) * sw + x0];
                if (fx) bottom = Blend(bottom, s[(y0 + 1) * sw + x0 + 1], fx);
                top = Blend(top, bottom, fy);
            }
            d[r * dw + c] = top;
        }
    return d;
}

// Takes the source by value and halves it in place: first the width while sw / dw >= 2, then the
// height while sh / dh >= 2, each time averaging neighbouring pairs with f = 128. Whatever is
// left, always under a factor of 2 per axis, goes to RefBilinearUp. Example: 40x30 -> 7x9 halves
// to 20 and 10 columns, then to 15 rows, and finishes 10x15 -> 7x9.
Pixels RefBilinearDown(Pixels s, unsigned long sw, unsigned long sh, unsigned long dw, unsigned long dh) {
    // Writing in place works because each write's index is no greater than the indices it reads,
    // and every earlier write lands only on cells already consumed.
    unsigned long stride = sw;  // the halving works in place: rows keep their length
    for (;;) {
        // With an odd width, the sw / 2 pairs leave out the last column. Example: 5 halves to 2.
        if (sw / dw >= 2) {
            for (unsigned long r = 0; r < sh; ++r)
                for (unsigned long i = 0; i < sw / 2; ++i)
                    s[r * stride + i] = Blend(s[r * stride + 2 * i], s[r * stride + 2 * i + 1], 128);
            sw /= 2;
        } else if (sh / dh >= 2) {
            for (unsigned long r = 0; r < sh / 2; ++r)
                for (unsigned long c = 0; c < sw; ++c)
                    s[r * stride + c] = Blend(s[2 * r * stride + c], s[(2 * r + 1) * stride + c], 128);
            sh /= 2;
        } else {
            // Packs the remaining top-left sw x sh corner into a dense picture, because the halved
            // rows still sit at the original stride.
            Pixels packed(sw * sh);
            for (unsigned long r = 0; r < sh; ++r)
                for (unsigned long c = 0; c < sw; ++c) packed[r * sw + c] = s[r * stride + c];
            return RefBilinearUp(packed, sw, sh, dw, dh);
        }
    }
}

class Resampling : public ::testing::Test {
protected:
    // A fresh spool environment for each test. Every image made by Make refers to it, and each
    // test's images are destroyed before the fixture and its env.
    Resampling() : env(CMemPool::Data(), 32, 4, CSpoolEnv::kAccessTime, nullptr, 1) {}

    // EXPECT rather than ASSERT, so a test can still go on and report what resampling does with
    // the image.
    std::unique_ptr<TestImage> Make(unsigned long w, unsigned long h) {
        std::unique_ptr<TestImage> im(new TestImage(&env, w, h, 0));
        EXPECT_TRUE(im->IsValid());
        return im;
    }
    // Fills every pixel with Coded(x, y), so each destination pixel's red and green tell which
    // source pixel it came from.
    std::unique_ptr<TestImage> MakeCoded(unsigned long w, unsigned long h) {
        auto im = Make(w, h);
        Pixels p(w * h);
        for (unsigned long y = 0; y < h; ++y)
            for (unsigned long x = 0; x < w; ++x) p[y * w + x] = Coded(x, y);
        Put(im.get(), p);
        return im;
    }
    // Reads p row by row at the navigator's width, so p must hold TotalX * TotalY values.
    static void Put(CImage* im, const Pixels& p) {
        CImage::CImNavigator n(im, 1);
        for (unsigned long y = 0; y < n.TotalY(); ++y)
            for (unsigned long x = 0; x < n.TotalX(); ++x) n.AtAbs(x, y)->Set(p[y * n.TotalX() + x]);
    }
    static Pixels Get(CImage* im) {
        CImage::CImNavigator n(im, 0);
        Pixels p(n.TotalX() * n.TotalY());
        for (unsigned long y = 0; y < n.TotalY(); ++y)
            for (unsigned long x = 0; x < n.TotalX(); ++x) p[y * n.TotalX() + x] = n.AtAbs(x, y)->Get();
        return p;
    }
    // With a Coded source, this yields the source column picked for each destination column in the
    // top row.
    static std::vector<unsigned long> Columns(const Pixels& p, unsigned long w) {  // red of the first row
        std::vector<unsigned long> c;
        for (unsigned long x = 0; x < w; ++x) c.push_back(CImVector::R_(p[x]));
        return c;
    }
    static std::vector<unsigned long> Rows(const Pixels& p, unsigned long w, unsigned long h) {  // green down column 0
        std::vector<unsigned long> r;
        for (unsigned long y = 0; y < h; ++y) r.push_back(CImVector::G_(p[y * w]));
        return r;
    }

    CSpoolEnv env;
};

// Worked example for 5 -> 3: c * 5 / 3 gives 0, 1 and 3. For 3 -> 7 columns, each source column x
// covers the destination columns below (x + 1) * 7 / 3, that is 2, 4 and 7.
TEST_F(Resampling, NearestPositions) {
    auto s53 = MakeCoded(5, 1);
    auto d3 = Make(3, 1);
    ASSERT_EQ(1, d3->Resample(s53.get(), CImage::kNearest, 0));
    EXPECT_EQ((std::vector<unsigned long>{0, 1, 3}), Columns(Get(d3.get()), 3)) << "5 -> 3 columns";

    auto s33 = MakeCoded(3, 3);
    auto d77 = Make(7, 7);
    ASSERT_EQ(1, d77->Resample(s33.get(), CImage::kNearest, 0));
    const Pixels p = Get(d77.get());
    EXPECT_EQ((std::vector<unsigned long>{0, 0, 1, 1, 2, 2, 2}), Columns(p, 7)) << "3 -> 7 columns";
    EXPECT_EQ((std::vector<unsigned long>{0, 0, 0, 1, 1, 1, 2}), Rows(p, 7, 7)) << "3 -> 7 rows";

    // Exactly 2x in both directions replicates 2 x 2 blocks; 2x in one direction only takes the
    // general path, whose rows meet at the first and last.
    auto s32 = MakeCoded(3, 2);
    // 3x2 -> 6x4 is exactly 2x on both axes. 3x2 -> 3x4 keeps its width and doubles only its
    // height, so its rows come from r * 1 / 3.
    auto d64 = Make(6, 4), d34 = Make(3, 4);
    ASSERT_EQ(1, d64->Resample(s32.get(), CImage::kNearest, 0));
    ASSERT_EQ(1, d34->Resample(s32.get(), CImage::kNearest, 0));
    EXPECT_EQ((std::vector<unsigned long>{0, 0, 1, 1, 2, 2}), Columns(Get(d64.get()), 6));
    EXPECT_EQ((std::vector<unsigned long>{0, 0, 1, 1}), Rows(Get(d64.get()), 6, 4));
    EXPECT_EQ((std::vector<unsigned long>{0, 0, 0, 1}), Rows(Get(d34.get()), 3, 4));
    // Shrinking by 2 and 4 takes the top-left pixel of each block.
    auto s88 = MakeCoded(8, 8);
    auto d44 = Make(4, 4), d22 = Make(2, 2);
    ASSERT_EQ(1, d44->Resample(s88.get(), CImage::kNearest, 0));
    ASSERT_EQ(1, d22->Resample(s88.get(), CImage::kNearest, 0));
    // Index 2 * 4 + 3 is destination (3, 2), which maps to (6, 4) at the factor 2. Index 3 of the
    // 2x2 result is (1, 1), which maps to (4, 4) at the factor 4.
    EXPECT_EQ(Coded(6, 4), Get(d44.get())[2 * 4 + 3]);
    EXPECT_EQ(Coded(4, 4), Get(d22.get())[3]);
}

TEST_F(Resampling, BilinearWorkedValues) {
    // 2 -> 3 columns: steps of 0x7FFF; column 1 is pixel 0 blended toward pixel 1 by 127,
    // column 2 by 255; only blended pixels lose their alpha.
    auto s = Make(2, 1);
    // Opaque black next to opaque white: each blended byte equals the blend factor's result on 0
    // -> 255, which makes the worked values easy to read.
    Put(s.get(), Pixels{0xFF000000UL, 0xFFFFFFFFUL});
    auto d = Make(3, 1);
    ASSERT_EQ(1, d->Resample(s.get(), CImage::kBilinear, 0));
    EXPECT_EQ((Pixels{0xFF000000UL, 0x007E7E7EUL, 0x00FEFEFEUL}), Get(d.get()));

    // 8 x 8 -> 2 x 2 halves the width twice and the height twice, then copies: every pixel has
    // alpha 0. With the source kept, it is untouched; without, its corner holds the halvings.
    auto src = MakeCoded(8, 8);
    const Pixels before = Get(src.get());
    auto d22 = Make(2, 2);
    // Keep flag 1: the halvings must happen somewhere other than the source.
    ASSERT_EQ(1, d22->Resample(src.get(), CImage::kBilinear, 1));
    for (unsigned long v : Get(d22.get())) EXPECT_EQ(0UL, CImVector::A_(v));
    EXPECT_EQ(RefBilinearDown(before, 8, 8, 2, 2), Get(d22.get()));
    EXPECT_EQ(before, Get(src.get())) << "kept";
    // Keep flag 0: the halvings are done in the source's own pixels. After them the sizes match,
    // so the destination is a copy of the source's top-left corner.
    ASSERT_EQ(1, d22->Resample(src.get(), CImage::kBilinear, 0));
    EXPECT_NE(before, Get(src.get())) << "worked on in place";
    EXPECT_EQ(Get(d22.get())[0], Get(src.get())[0]);
}

// Every kernel, called directly and through Resample, against the references over sizes that
// take each path: factors 2 and 4, general shrinks and enlargements, one-pixel rows and columns,
// and mixed directions (one axis shrinking, the other growing).
TEST_F(Resampling, KernelsMatchTheReferences) {
    // Each entry is source width and height, then destination width and height.
    struct Size {
        unsigned long sw, sh, dw, dh;
    };
    const Size sizes[] = {{5, 3, 3, 2}, {3, 3, 7, 7},  {8, 8, 4, 4},   {16, 8, 4, 2}, {3, 2, 6, 4},  {3, 2, 12, 8},
                          {7, 5, 3, 9}, {1, 1, 5, 4},  {5, 4, 1, 1},   {2, 2, 3, 3},  {40, 30, 7, 9}, {9, 7, 40, 31},
                          {6, 1, 13, 1}, {1, 6, 1, 13}, {33, 17, 32, 16}, {4, 9, 9, 4}};
    for (const Size& z : sizes) {
        SCOPED_TRACE(testing::Message() << z.sw << "x" << z.sh << " -> " << z.dw << "x" << z.dh);
        Pixels sp(z.sw * z.sh);
        // Multiplying the index by a large odd constant, with unsigned wrap-around, spreads it
        // over the bytes so neighbouring pixels differ.
        for (unsigned long i = 0; i < sp.size(); ++i) sp[i] = static_cast<unsigned long>(i) * 2654435761UL;
        // The same test for a shrink as RefNearest's, so the kernel called directly matches the
        // one Resample picks.
        const bool shrink = z.dw < z.sw || z.dh < z.sh;
        for (int filter = 0; filter < 2; ++filter) {
            SCOPED_TRACE(filter);
            // Filter 0 is checked against the nearest reference and filter 1 against the bilinear
            // ones.
            const Pixels want = filter == 0 ? RefNearest(sp, z.sw, z.sh, z.dw, z.dh)
                                            : (shrink ? RefBilinearDown(sp, z.sw, z.sh, z.dw, z.dh)
                                                      : RefBilinearUp(sp, z.sw, z.sh, z.dw, z.dh));
            auto s = Make(z.sw, z.sh);
            auto d = Make(z.dw, z.dh);
            Put(s.get(), sp);
            // Keep flag 1 is why the unchanged source can be passed on to the kernel call below.
            ASSERT_EQ(1, d->Resample(s.get(), static_cast<CImage::EFilter>(filter), 1));
            EXPECT_EQ(want, Get(d.get())) << "Resample";
            EXPECT_EQ(sp, Get(s.get())) << "source kept";
            // A fresh destination, so the kernel's result cannot be confused with what Resample
            // wrote.
            auto k = Make(z.dw, z.dh);
            unsigned char r = 0;
            if (filter == 0) r = shrink ? k->NearestScDown(s.get(), z.sw, z.sh, z.dw, z.dh) : k->NearestScUp(s.get(), z.sw, z.sh, z.dw, z.dh);
            else r = shrink ? k->BilinearScDown(s.get(), z.sw, z.sh, z.dw, z.dh) : k->BilinearScUp(s.get(), z.sw, z.sh, z.dw, z.dh);
            ASSERT_EQ(1, r);
            EXPECT_EQ(want, Get(k.get())) << "kernel";
        }
    }
    // The dedicated factor loops agree with the general rules where those coincide.
    auto s = MakeCoded(12, 8);
    // 12x8 divided by 2 and by 4, and multiplied by 2 and by 4, exactly on both axes.
    auto d2 = Make(6, 4), d4 = Make(3, 2), u2 = Make(24, 16), u4 = Make(48, 32);
    ASSERT_EQ(1, d2->NearestScDown_2x(s.get(), 12, 8, 6, 4));
    ASSERT_EQ(1, d4->NearestScDown_4x(s.get(), 12, 8, 3, 2));
    ASSERT_EQ(1, u2->NearestScUp_2x(s.get(), 12, 8, 24, 16));
    ASSERT_EQ(1, u4->NearestScUp_4x(s.get(), 12, 8, 48, 32));
    const Pixels sp = Get(s.get());
    EXPECT_EQ(RefNearest(sp, 12, 8, 6, 4), Get(d2.get()));
    EXPECT_EQ(RefNearest(sp, 12, 8, 3, 2), Get(d4.get()));
    EXPECT_EQ(RefNearest(sp, 12, 8, 24, 16), Get(u2.get()));
    EXPECT_EQ(RefNearest(sp, 12, 8, 48, 32), Get(u4.get()));
}

// Resample works between the active areas, from their top-left corners; the copy it keeps of a
// shrunk source lines up with that source, so an offset source area is read right.
TEST_F(Resampling, ActiveAreasAndLogicalOrigins) {
    auto s = MakeCoded(20, 10);
    const Pixels full = Get(s.get());
    // A logical origin far from zero, so any mixing of logical and pixel positions would show in
    // the result.
    s->SetLogicalOrigin(C2iVector(100, -7));
    s->SetActiveArea(CiRect(2, 4, 10, 20));  // 16 x 8 from (4, 2)
    auto d = Make(12, 9);
    // A marker value that lets the loop below prove nothing outside the destination's active area
    // was written.
    Put(d.get(), Pixels(12 * 9, 0x11111111UL));
    d->SetActiveArea(CiRect(1, 2, 5, 10));  // 8 x 4 from (2, 1)
    Pixels area;
    // Builds the expected source area from the existing comment's rectangle: rows 2 to 9 and
    // columns 4 to 19 of the unshifted picture.
    for (unsigned long y = 2; y < 10; ++y)
        for (unsigned long x = 4; x < 20; ++x) area.push_back(full[y * 20 + x]);
    for (int filter = 0; filter < 2; ++filter) {
        ASSERT_EQ(1, d->Resample(s.get(), static_cast<CImage::EFilter>(filter), 1));
        const Pixels want = filter == 0 ? RefNearest(area, 16, 8, 8, 4) : RefBilinearDown(area, 16, 8, 8, 4);
        // Widens the view to the whole destination for reading, then restores the area for the
        // next filter.
        d->ResetActiveArea();
        const Pixels got = Get(d.get());
        d->SetActiveArea(CiRect(1, 2, 5, 10));
        for (unsigned long y = 0; y < 9; ++y)
            for (unsigned long x = 0; x < 12; ++x) {
                const bool inside = y >= 1 && y < 5 && x >= 2 && x < 10;
                ASSERT_EQ(inside ? want[(y - 1) * 8 + (x - 2)] : 0x11111111UL, got[y * 12 + x]) << filter << ": " << x << ", " << y;
            }
    }
    s->ResetActiveArea();
    EXPECT_EQ(full, Get(s.get())) << "the source was kept";
}

TEST_F(Resampling, ChoicesAndFailures) {
    auto s = MakeCoded(6, 4);
    auto same = Make(6, 4), small = Make(3, 2), big = Make(9, 9);
    const Pixels sp = Get(s.get());
    // Equal sizes copy, whatever the filter (bicubic and unknown ones too).
    for (long filter : {0L, 1L, 2L, 7L}) {
        // Clears the destination each time, so a passing comparison shows this call did the copy.
        Put(same.get(), Pixels(24, 0));
        EXPECT_EQ(1, same->Resample(s.get(), static_cast<CImage::EFilter>(filter), 0)) << filter;
        EXPECT_EQ(sp, Get(same.get()));
    }
    // Bicubic and unknown filters answer 0 and leave the destination alone.
    const Pixels blank(6, 0x33333333UL);
    for (long filter : {2L, 7L, -1L}) {
        Put(small.get(), blank);
        EXPECT_EQ(0, small->Resample(s.get(), static_cast<CImage::EFilter>(filter), 1)) << filter;
        EXPECT_EQ(blank, Get(small.get()));
        EXPECT_EQ(0, big->Resample(s.get(), static_cast<CImage::EFilter>(filter), 1)) << filter;
    }
    EXPECT_EQ(0, small->BicubicScDown(s.get(), 6, 4, 3, 2));
    EXPECT_EQ(0, big->BicubicScUp(s.get(), 6, 4, 9, 9));
    EXPECT_EQ(sp, Get(s.get()));
    // No source image: the call answers 0.
    EXPECT_EQ(0, small->Resample(nullptr, CImage::kNearest, 0));

    // Empty active areas: nothing to do.
    small->SetActiveArea(CiRect(5, 5, 6, 6));
    // Answers 1 although nothing is done.
    EXPECT_EQ(1, small->Resample(s.get(), CImage::kBilinear, 1));
    small->ResetActiveArea();

    // A source block that cannot be held: 0, the destination unchanged and not held.
    auto gone = MakeCoded(6, 4);
    // Marks the source discardable and purges it, so its block can no longer be held when Resample
    // asks for it.
    gone->SetDiscardable(1);
    ASSERT_EQ(1, gone->Purge());
    Put(small.get(), blank);
    for (int filter = 0; filter < 2; ++filter) {
        for (unsigned char keep = 0; keep < 2; ++keep) {
            EXPECT_EQ(0, small->Resample(gone.get(), static_cast<CImage::EFilter>(filter), keep));
            EXPECT_EQ(blank, Get(small.get()));
            // A failed call must not leave a hold behind on the destination, whichever filter and
            // keep flag were used.
            EXPECT_FALSE(small->IsHeld());
        }
        EXPECT_EQ(0, big->Resample(gone.get(), static_cast<CImage::EFilter>(filter), 0));
    }
    EXPECT_EQ(0, same->Resample(gone.get(), CImage::kNearest, 0));
    EXPECT_EQ(0, small->NearestScDown(gone.get(), 6, 4, 3, 2));
    EXPECT_EQ(0, big->BilinearScUp(gone.get(), 6, 4, 9, 9));
}

TEST_F(Resampling, NewImages) {
    auto s = MakeCoded(10, 6);
    // The three-argument form returns a new image, owned by the caller, made in the source's spool
    // environment.
    std::unique_ptr<CImage> n(s->Resample(5, 3, CImage::kNearest));
    ASSERT_NE(nullptr, n);
    EXPECT_EQ(s->SpoolEnv(), n->SpoolEnv()) << "made in the source's environment";
    EXPECT_EQ(RefNearest(Get(s.get()), 10, 6, 5, 3), Get(n.get()));
    CSpoolEnv other(CMemPool::Data(), 32, 4, CSpoolEnv::kAccessTime, nullptr, 1);
    std::unique_ptr<CImage> b(s->Resample(4, 4, CImage::kBilinear, &other, 3));
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(&other, b->SpoolEnv());
    EXPECT_EQ(RefBilinearDown(Get(s.get()), 10, 6, 4, 4), Get(b.get()));
    // Recomputes the reference from the source's current pixels and compares it with n, made
    // earlier. This shows the bilinear shrink above left the source as it was.
    EXPECT_EQ(RefNearest(Get(s.get()), 10, 6, 5, 3), Get(n.get())) << "the source was kept";
    // Bicubic at a different size gives no image. At the same size the copy rule applies, as
    // below.
    EXPECT_EQ(nullptr, s->Resample(4, 4, CImage::kBicubic));
    std::unique_ptr<CImage> same(s->Resample(10, 6, CImage::kBicubic));
    ASSERT_NE(nullptr, same) << "equal sizes copy";
    EXPECT_EQ(Get(s.get()), Get(same.get()));
}

// --- golden results on a small photo-like picture ------------------------------------------------

TEST_F(Resampling, GoldenPhotoPerFilter) {
    // Photo sets w and h to 61 x 47.
    unsigned long w = 0, h = 0;
    const Pixels photo = Photo(w, h);
    Dump("photo", photo, w, h);
    struct Case {
        const char* name;
        CImage::EFilter filter;
        unsigned long dw, dh;
        std::uint64_t hash;
    };
    // 23x17 shrinks and 150x101 enlarges. 122x94 is exactly twice 61x47, which gives the factor-2
    // nearest path. 90x20 widens while it shortens, so it takes the shrink path: 47 / 20 = 2
    // halves the height to 23, then 61x23 goes to 90x20 by the enlarging rule.
    const Case cases[] = {
        {"nearest_down", CImage::kNearest, 23, 17, 0x9631c9e737c46c1bull},   {"nearest_up", CImage::kNearest, 150, 101, 0xa6abde0eb7b4716aull},
        {"nearest_up2", CImage::kNearest, 122, 94, 0x704fa45a2b5e7d23ull},   {"bilinear_down", CImage::kBilinear, 23, 17, 0x893219f93a13894bull},
        {"bilinear_up", CImage::kBilinear, 150, 101, 0x1561f1f4842856d2ull}, {"bilinear_mixed", CImage::kBilinear, 90, 20, 0xdd021b699606f9beull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = Make(w, h);
        Put(s.get(), photo);
        auto d = Make(c.dw, c.dh);
        ASSERT_EQ(1, d->Resample(s.get(), c.filter, 1));
        const Pixels got = Get(d.get());
        Dump(c.name, got, c.dw, c.dh);
        // Prints the actual hash in hex on a mismatch, so a changed golden value can be read off
        // directly.
        EXPECT_EQ(c.hash, Fnv(got)) << std::hex << "0x" << Fnv(got);
    }
}

}  // namespace
