// CImage's tints, blur, scrolling and alpha-threshold fades: worked cases, the blur against a
// slow reference written from the pass rules, a golden blurred photo, scrolls against a reference,
// failures when a block or the scratch row cannot be had, and the places of the new slots.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "foundation/CMemPool.h"
#include "foundation/CSpoolEnv.h"
#include "imaging/CGradient.h"
#include "imaging/CImage.h"
#include "test_pictures.h"

namespace {

using testpic::Pixels;

// Every fixture's CSpoolEnv is built on CMemPool::Data(), so the pools are set up once before any
// test and ended after the last.
class PoolsEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_EQ(1, CMemPool::Initialize(3276800, 3276800)); }
    void TearDown() override { CMemPool::Terminate(); }
};
::testing::Environment* const pools = ::testing::AddGlobalTestEnvironment(new PoolsEnvironment);

class ImageFx : public ::testing::Test {
protected:
    ImageFx() : env(CMemPool::Data(), 32, 4, CSpoolEnv::kAccessTime, nullptr, 1) {}

    // The pixels are left as the constructor made them. Callers either write every pixel next or
    // use the image only as a destination that is overwritten whole.
    std::unique_ptr<CImage> Make(unsigned long w, unsigned long h) {
        std::unique_ptr<CImage> im(new CImage(&env, w, h, 0));
        EXPECT_TRUE(im->IsValid());
        return im;
    }
    std::unique_ptr<CImage> Make(unsigned long w, unsigned long h, const Pixels& p) {
        auto im = Make(w, h);
        Put(im.get(), p);
        return im;
    }
    // The words are taken row after row from p, indexed y * width + x over the total area. p must
    // hold at least width x height words.
    static void Put(CImage* im, const Pixels& p) {
        const CiRect all = im->TotalArea();
        CImage::CImNavigator n(im, 1, &all);
        for (unsigned long y = 0; y < n.TotalY(); ++y)
            for (unsigned long x = 0; x < n.TotalX(); ++x) n.AtAbs(x, y)->Set(p[y * n.TotalX() + x]);
    }
    // Reads the total area in the same row-major order, so the result compares directly with the
    // Pixels that Put takes and with the reference functions.
    static Pixels Get(CImage* im) {
        const CiRect all = im->TotalArea();
        CImage::CImNavigator n(im, 0, &all);
        Pixels p;
        for (unsigned long y = 0; y < n.TotalY(); ++y)
            for (unsigned long x = 0; x < n.TotalX(); ++x) p.push_back(n.AtAbs(x, y)->Get());
        return p;
    }
    // Marks the image discardable before purging, the order these tests always use. A failed purge
    // stops the calling test.
    static void Purge(CImage* im) {
        im->SetDiscardable(1);
        ASSERT_EQ(1, im->Purge());
    }

    CSpoolEnv env;
};

// Pixels numbered from 1, row after row, with the given alpha.
Pixels Numbered(unsigned long w, unsigned long h, unsigned long alpha = 0xFF) {
    Pixels p;
    // Multiplying k + 1 by 0x010203 puts k + 1 in blue, twice that in green and three times that
    // in red. Up to 85 pixels no byte carries: 85 x 3 = 255. Every pixel of the 4 x 3 and 9 x 7
    // images is therefore distinct.
    for (unsigned long k = 0; k < w * h; ++k) p.push_back(alpha << 24 | (k + 1) * 0x010203UL);
    return p;
}

// A fixed recurrence on a 32-bit state that wraps modulo 2^32. The same seed always gives the same
// pixels. Without randomAlpha every pixel is opaque.
Pixels Noise(unsigned long n, std::uint32_t seed, bool randomAlpha) {
    Pixels p;
    for (unsigned long k = 0; k < n; ++k) {
        seed = seed * 1664525u + 1013904223u;
        unsigned long v = seed;
        if (!randomAlpha) v |= 0xFF000000UL;
        p.push_back(v);
    }
    return p;
}

// --- tint --------------------------------------------------------------------------------------

TEST_F(ImageFx, TintThroughGradients) {
    Pixels greys;
    // v * 0x01010101 sets all four bytes to v. The XOR flips alpha bits, so the alpha differs from
    // the grey and the check shows that the default ramp leaves alpha alone too.
    for (unsigned long v = 0; v < 256; ++v) greys.push_back((v * 0x01010101UL) ^ 0x5A000000UL);
    auto im = Make(16, 16, greys);
    EXPECT_EQ(1, im->TintIVs(0L)) << "the default ramp";
    EXPECT_EQ(greys, Get(im.get())) << "a grey image stays as it was, alpha included";

    // The tint is 0xFF804020 and only the green byte decides the result: pure red gives black,
    // green 0x80 gives the tint itself, and green 0x40 halves it to 0x402010. Every case keeps its
    // alpha.
    struct Case {
        const char* name;
        unsigned long before, after;
    } const cases[] = {
        {"pure red takes entry 0", 0x80FF0000UL, 0x80000000UL},
        {"green 128 takes the colour itself", 0x33008000UL, 0x33804020UL},
        {"green 255 takes entry 510", 0xFF00FF00UL, 0xFFFEFDFDUL},
        {"green 64", 0x00004000UL, 0x00402010UL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto one = Make(1, 1, Pixels{c.before});
        EXPECT_EQ(1, one->TintIVs(CImVector(0xFF804020UL)));
        EXPECT_EQ(c.after, Get(one.get())[0]);
    }

    // Through a given gradient, on the active area only.
    CGradient g;
    g.Colorize(CImVector(0x000000FFUL));
    auto area = Make(3, 1, Pixels{0xFF808080UL, 0xFF808080UL, 0xFF808080UL});
    // CiRect(0, 1, 1, 2) is row 0, column 1, so only the middle pixel goes through the gradient
    // and its alpha 0xFF stays.
    area->SetActiveArea(CiRect(0, 1, 1, 2));
    EXPECT_EQ(1, area->TintIVs(&g));
    EXPECT_EQ((Pixels{0xFF808080UL, 0xFF0000FFUL, 0xFF808080UL}), Get(area.get()));
    EXPECT_EQ(0, area->TintIVs(static_cast<CGradient*>(nullptr)));
    EXPECT_EQ(1, area->TintIVs(77L)) << "a stored gradient: the default ramp";

    // Once the block is purged, both the stored-index and the gradient forms return 0.
    Purge(area.get());
    EXPECT_EQ(0, area->TintIVs(0L));
    EXPECT_EQ(0, area->TintIVs(&g));
}

// --- blur --------------------------------------------------------------------------------------

// Slow reference written from the pass rules: a [1 2 1] cascade per channel on 16-bit values
// (premultiplied by alpha unless only the colour is blurred), narrowed to 8 bits and widened
// again between two passes, divided back by alpha at the end.
struct Planes {
    // Plane 0 is alpha in 16 bits. Planes 1–3 hold colour, either premultiplied by alpha or
    // widened by 257.
    std::vector<long> c[4];  // alpha, red, green, blue
};

// The line is a list of pointers into one plane, so the same routine filters a row or a column in
// place. The step starts at the smaller of radius and n - 1 and halves, rounding up, down to 1:
// radius 4 runs steps 4, 2, 1, and radius 5 runs 5, 3, 2, 1.
void RefLine(std::vector<long*>& v, unsigned long radius, bool wrap) {
    const unsigned long n = static_cast<unsigned long>(v.size());
    if (n <= 1 || radius == 0) return;
    for (unsigned long s = radius < n ? radius : n - 1;; s = (s + 1) / 2) {
        // The end values are captured before each step, so clamped edges use the line as it stood
        // at the start of that step.
        const long head = *v[0], tail = *v[n - 1];
        for (unsigned long i = 0; i < s; ++i) {
            std::vector<long> orig;
            // Samples i, i + s, i + 2s and so on form one chain. They are copied first so that
            // every output in the chain is computed from unfiltered neighbours.
            for (unsigned long k = i; k < n; k += s) orig.push_back(*v[k]);
            const long before = wrap ? *v[n - s + i] : head;
            const long after = wrap ? orig[0] : tail;
            for (size_t k = 0; k < orig.size(); ++k) {
                // The first sample of each chain is summed without the +2 added to prev; every
                // later one includes it. The reference must keep this to match bit for bit.
                const long prev = k == 0 ? before : orig[k - 1] + 2;
                const long next = k + 1 < orig.size() ? orig[k + 1] : after;
                *v[i + k * s] = (prev + 2 * orig[k] + next) >> 2;
            }
        }
        if (s == 1) break;
    }
}

// With premultiplication, a pixel of alpha 0x80 and colour 0xFF starts as 0x80 x 0xFF = 0x7F80 in
// colour and 0x80 x 257 = 0x8080 in alpha. The colour-only form widens 0xFF to 0xFFFF and leaves
// the alpha plane untouched.
Pixels RefBlur(const Pixels& src, unsigned long w, unsigned long h, unsigned long rx, unsigned long ry, bool wrap, bool rgbOnly) {
    Planes p;
    for (auto& c : p.c) c.resize(w * h);
    for (unsigned long k = 0; k < w * h; ++k) {
        const unsigned long a = CImVector::A_(src[k]);
        const unsigned long ch[3] = {CImVector::R_(src[k]), CImVector::G_(src[k]), CImVector::B_(src[k])};
        p.c[0][k] = rgbOnly ? 0 : static_cast<long>(a * 257);
        for (int c = 0; c < 3; ++c) p.c[c + 1][k] = static_cast<long>(rgbOnly ? ch[c] * 257 : ch[c] * a);
    }
    const int first = rgbOnly ? 1 : 0;
    if (rx)
        for (unsigned long y = 0; y < h; ++y)
            for (int c = first; c < 4; ++c) {
                std::vector<long*> line;
                for (unsigned long x = 0; x < w; ++x) line.push_back(&p.c[c][y * w + x]);
                RefLine(line, rx, wrap);
            }
    // Between the passes, each value is cut to its high byte and widened again. For example,
    // 0x7F80 becomes 0x7F, then 0x7F7F.
    if (rx && ry)  // through 8-bit pixels between the passes
        for (auto& c : p.c)
            for (long& v : c) v = (v >> 8) * 257;
    if (ry)
        for (unsigned long x = 0; x < w; ++x)
            for (int c = first; c < 4; ++c) {
                std::vector<long*> line;
                for (unsigned long y = 0; y < h; ++y) line.push_back(&p.c[c][y * w + x]);
                RefLine(line, ry, wrap);
            }
    Pixels out(w * h);
    for (unsigned long k = 0; k < w * h; ++k) {
        if (rgbOnly) {
            out[k] = (src[k] & 0xFF000000UL) | CImVector::MakeRGB(static_cast<unsigned long>(p.c[1][k] >> 8),
                                                                  static_cast<unsigned long>(p.c[2][k] >> 8),
                                                                  static_cast<unsigned long>(p.c[3][k] >> 8));
            continue;
        }
        // An alpha below 256, whose high byte is 0, leaves all colours at 0. Otherwise each colour
        // is multiplied by 2^31 / alpha, rounded by adding 0x700000, shifted down by 23 and capped
        // at 255.
        const std::uint64_t a16 = static_cast<std::uint64_t>(p.c[0][k]);
        unsigned long ch[3] = {0, 0, 0};
        if (a16 >= 256)
            for (int c = 0; c < 3; ++c) {
                const std::uint64_t q = (static_cast<std::uint64_t>(p.c[c + 1][k]) * (0x80000000ULL / a16) + 0x700000ULL) >> 23;
                ch[c] = q > 255 ? 255 : static_cast<unsigned long>(q);
            }
        out[k] = CImVector::MakeARGB(static_cast<unsigned long>(a16 >> 8), ch[0], ch[1], ch[2]);
    }
    return out;
}

// The seed depends on width and radius, so each case blurs different noise. "radius past the size"
// exercises RefLine's cap of the step at n - 1.
TEST_F(ImageFx, BlurMatchesTheReference) {
    struct Case {
        const char* name;
        unsigned long w, h, rx, ry;
        unsigned char wrap, rgb, randomAlpha;
    } const cases[] = {
        {"both ways", 23, 17, 4, 3, 0, 0, 1},
        {"both ways, wrapped", 23, 17, 5, 2, 1, 0, 1},
        {"across only", 31, 5, 7, 0, 0, 0, 1},
        {"down only, wrapped", 6, 29, 0, 9, 1, 0, 1},
        {"radius past the size", 7, 9, 50, 50, 0, 0, 1},
        {"colour only", 19, 13, 3, 6, 0, 1, 1},
        {"colour only, wrapped, across", 19, 13, 8, 0, 1, 1, 1},
        {"one column", 1, 12, 3, 3, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Pixels src = Noise(c.w * c.h, static_cast<std::uint32_t>(c.w * 131 + c.rx), c.randomAlpha != 0);
        auto im = Make(c.w, c.h, src);
        EXPECT_EQ(1, c.rgb ? im->BlurIVsRGB(c.rx, c.ry, c.wrap) : im->BlurIVs(c.rx, c.ry, c.wrap));
        EXPECT_EQ(RefBlur(src, c.w, c.h, c.rx, c.ry, c.wrap != 0, c.rgb != 0), Get(im.get()));
        // Blurring holds the block only while it runs.
        EXPECT_FALSE(im->IsHeld());
    }
    // The one-radius forms blur both ways by it.
    const Pixels src = Noise(12 * 10, 99, true);
    auto a = Make(12, 10, src), b = Make(12, 10, src);
    EXPECT_EQ(1, a->BlurIVs(3, 1));
    EXPECT_EQ(1, b->BlurIVs(3, 3, 1));
    EXPECT_EQ(Get(b.get()), Get(a.get()));
    EXPECT_EQ(1, a->BlurIVsRGB(2, 0));
    EXPECT_EQ(1, b->BlurIVsRGB(2, 2, 0));
    EXPECT_EQ(Get(b.get()), Get(a.get()));
}

TEST_F(ImageFx, BlurOfOpaqueAndTransparentImages) {
    const Pixels opaque = Noise(40 * 6, 7, false);
    auto im = Make(40, 6, opaque);
    // With only an across pass and every alpha 0xFF, each row is blurred alone and must stay
    // opaque. That is why each row is compared with a one-row reference.
    ASSERT_EQ(1, im->BlurIVs(6, 0, 0));
    const Pixels got = Get(im.get());
    for (unsigned long k = 0; k < got.size(); ++k) ASSERT_EQ(0xFFu, CImVector::A_(got[k])) << k;
    EXPECT_NE(opaque, got) << "the colour is blurred";
    for (unsigned long y = 0; y < 6; ++y) {
        // Only across: each row is blurred on its own.
        const Pixels row(opaque.begin() + y * 40, opaque.begin() + (y + 1) * 40);
        const Pixels want = RefBlur(row, 40, 1, 6, 0, false, false);
        EXPECT_EQ(want, Pixels(got.begin() + y * 40, got.begin() + (y + 1) * 40)) << y;
    }

    // All alphas are 0, so the divide-back rule leaves every colour at 0, whatever colour each
    // pixel held before.
    Pixels clear = Noise(20 * 20, 8, true);
    for (unsigned long& v : clear) v &= 0x00FFFFFFUL;
    auto t = Make(20, 20, clear);
    ASSERT_EQ(1, t->BlurIVs(5, 5, 0));
    EXPECT_EQ(Pixels(400, 0x00000000UL), Get(t.get()));

    const Pixels mixed = Noise(20 * 20, 9, true);
    auto r = Make(20, 20, mixed);
    // The colour-only blur must give every pixel back its own alpha, even with wrapping and random
    // alphas.
    ASSERT_EQ(1, r->BlurIVsRGB(5, 5, 1));
    const Pixels rgb = Get(r.get());
    for (unsigned long k = 0; k < rgb.size(); ++k) ASSERT_EQ(CImVector::A_(mixed[k]), CImVector::A_(rgb[k])) << k;
    EXPECT_NE(mixed, rgb);
}

TEST_F(ImageFx, BlurAreasAndFailures) {
    const Pixels src = Noise(12 * 9, 3, true);
    auto im = Make(12, 9, src);
    // A radius of 0 both ways changes nothing, with or without wrap.
    EXPECT_EQ(1, im->BlurIVs(0, 0, 0));
    EXPECT_EQ(src, Get(im.get()));
    EXPECT_EQ(1, im->BlurIVsRGB(0, 0, 1));
    EXPECT_EQ(src, Get(im.get()));

    // The active area alone is blurred, as an image of its own.
    im->SetActiveArea(CiRect(2, 3, 7, 10));
    ASSERT_EQ(1, im->BlurIVs(2, 2, 0));
    Pixels inner;
    for (unsigned long y = 2; y < 7; ++y)
        for (unsigned long x = 3; x < 10; ++x) inner.push_back(src[y * 12 + x]);
    const Pixels want = RefBlur(inner, 7, 5, 2, 2, false, false);
    const Pixels got = Get(im.get());
    for (unsigned long y = 0; y < 9; ++y)
        for (unsigned long x = 0; x < 12; ++x) {
            const bool in = y >= 2 && y < 7 && x >= 3 && x < 10;
            ASSERT_EQ(in ? want[(y - 2) * 7 + (x - 3)] : src[y * 12 + x], got[y * 12 + x]) << x << "," << y;
        }
    // This area lies outside the 12 x 9 image, so nothing is blurred and the call still returns 1.
    im->SetActiveArea(CiRect(20, 20, 30, 30));
    EXPECT_EQ(1, im->BlurIVs(4, 4, 0)) << "empty area";

    // No room for the scratch row: 0, nothing changed.
    auto small = Make(4, 3, src);
    CMemPool* pool = CMemPool::Data();
    // Takes all but 16 bytes of the free data pool, so the scratch row cannot be had. The result
    // is saved before the filler is freed, and only then is the pool released.
    char* filler = pool->Allocate(pool->FreeTotal() - 16);
    ASSERT_NE(nullptr, filler);
    const unsigned char blurred = small->BlurIVs(2, 2, 0);
    pool->Dispose(filler);
    EXPECT_EQ(0, blurred);
    EXPECT_EQ(Pixels(src.begin(), src.begin() + 12), Get(small.get()));
    EXPECT_FALSE(small->IsHeld());

    // Room for the scratch row but not for a block of columns: column by column, the same pixels.
    const Pixels wide = Noise(20 * 30, 4, true);
    auto columns = Make(20, 30, wide);
    filler = pool->Allocate(pool->FreeTotal() - 1000);
    ASSERT_NE(nullptr, filler);
    const unsigned char byColumn = columns->BlurIVs(3, 5, 0);
    pool->Dispose(filler);
    EXPECT_EQ(1, byColumn);
    EXPECT_EQ(RefBlur(wide, 20, 30, 3, 5, false, false), Get(columns.get()));

    // Once the block is purged, both blur forms return 0.
    Purge(small.get());
    EXPECT_EQ(0, small->BlurIVs(2, 2, 0));
    EXPECT_EQ(0, small->BlurIVsRGB(2, 0));
}

// Each case must match both the slow reference and a fixed hash of the output pixels, so a change
// in either shows up. The failure message prints the actual hash in hex.
TEST_F(ImageFx, GoldenBlurredPhoto) {
    unsigned long w = 0, h = 0;
    const Pixels photo = testpic::Photo(w, h);
    struct Case {
        const char* name;
        unsigned long rx, ry;
        unsigned char wrap, rgb;
        std::uint64_t hash;
    } const cases[] = {
        {"blur_4_3", 4, 3, 0, 0, 0x4c2f09abc578992cull},
        {"blur_10_wrap", 10, 10, 1, 0, 0x3292ffec62fc3bdcull},
        {"blur_rgb_6_2", 6, 2, 0, 1, 0x0faff1aecfadfbd1ull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto im = Make(w, h, photo);
        ASSERT_EQ(1, c.rgb ? im->BlurIVsRGB(c.rx, c.ry, c.wrap) : im->BlurIVs(c.rx, c.ry, c.wrap));
        const Pixels got = Get(im.get());
        // The output is handed to testpic::Dump under the case name before the checks run.
        testpic::Dump(c.name, got, w, h);
        EXPECT_EQ(RefBlur(photo, w, h, c.rx, c.ry, c.wrap != 0, c.rgb != 0), got);
        EXPECT_EQ(c.hash, testpic::Fnv(got)) << std::hex << "0x" << testpic::Fnv(got);
    }
}

// --- scroll ------------------------------------------------------------------------------------

Pixels RefScroll(const Pixels& p, unsigned long w, unsigned long h, long dx, long dy, const unsigned long* fill) {
    Pixels out(p);
    for (long y = 0; y < static_cast<long>(h); ++y)
        for (long x = 0; x < static_cast<long>(w); ++x) {
            const long sx = x - dx, sy = y - dy;
            if (sx >= 0 && sx < static_cast<long>(w) && sy >= 0 && sy < static_cast<long>(h))
                out[y * w + x] = p[sy * w + sx];
            else if (fill)
                out[y * w + x] = *fill;
        }
    return out;
}

TEST_F(ImageFx, ScrollFourByThree) {
    const Pixels src = Numbered(4, 3);
    const unsigned long F = 0xFFABCDEFUL;
    const CImVector fill(F);
    // The letters name the 12 pixels row by row. For "down one, left two", row 0 has no source row
    // and is all fill. Row 1 begins with c and d from row 0, and its last two columns look past
    // the right edge and take the fill.
    const unsigned long a = src[0], b = src[1], c = src[2], d = src[3], e = src[4], f = src[5], g = src[6], h = src[7],
                        i = src[8], j = src[9], k = src[10], l = src[11];
    struct Case {
        const char* name;
        long dx, dy;
        bool withFill;
        Pixels want;
    } const cases[] = {
        {"right one, filled", 1, 0, true, {F, a, b, c, F, e, f, g, F, i, j, k}},
        {"up one, filled", 0, -1, true, {e, f, g, h, i, j, k, l, F, F, F, F}},
        {"right five: all filled", 5, 0, true, Pixels(12, F)},
        {"right one, no fill", 1, 0, false, {a, a, b, c, e, e, f, g, i, i, j, k}},
        {"down one, left two, filled", -2, 1, true, {F, F, F, F, c, d, F, F, g, h, F, F}},
        {"right five, no fill", 5, 0, false, src},
        {"down three, filled", 0, 3, true, Pixels(12, F)},
        {"nothing to move", 0, 0, true, src},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name);
        auto im = Make(4, 3, src);
        EXPECT_EQ(1, im->ScrollIVs(C2iVector(cs.dx, cs.dy), cs.withFill ? &fill : nullptr));
        EXPECT_EQ(cs.want, Get(im.get()));
        EXPECT_FALSE(im->IsHeld());
    }
}

TEST_F(ImageFx, ScrollAgainstTheReference) {
    const unsigned long w = 9, h = 7;
    const Pixels src = Numbered(w, h, 0x40);
    const unsigned long F = 0x12345678UL;
    const CImVector fill(F);
    // The offsets run past the 9 x 7 image in every direction, with and without fill, so
    // whole-image moves and the untouched-pixel rule are covered.
    for (long dy = -8; dy <= 8; ++dy)
        for (long dx = -10; dx <= 10; ++dx)
            for (bool withFill : {false, true}) {
                auto im = Make(w, h, src);
                ASSERT_EQ(1, im->ScrollIVs(C2iVector(dx, dy), withFill ? &fill : nullptr));
                ASSERT_EQ(RefScroll(src, w, h, dx, dy, withFill ? &F : nullptr), Get(im.get()))
                    << dx << "," << dy << " fill " << withFill;
            }

    // The active area scrolls as an image of its own; extreme offsets move everything out.
    auto im = Make(w, h, src);
    // CiRect(1, 2, 5, 7) is rows 1–4 and columns 2–6, a 5 x 4 block that scrolls as if it were a
    // whole image.
    im->SetActiveArea(CiRect(1, 2, 5, 7));
    ASSERT_EQ(1, im->ScrollIVs(C2iVector(1, -2), &fill));
    Pixels inner;
    for (unsigned long y = 1; y < 5; ++y)
        for (unsigned long x = 2; x < 7; ++x) inner.push_back(src[y * w + x]);
    const Pixels want = RefScroll(inner, 5, 4, 1, -2, &F);
    const Pixels got = Get(im.get());
    for (unsigned long y = 0; y < h; ++y)
        for (unsigned long x = 0; x < w; ++x) {
            const bool in = y >= 1 && y < 5 && x >= 2 && x < 7;
            ASSERT_EQ(in ? want[(y - 1) * 5 + (x - 2)] : src[y * w + x], got[y * w + x]) << x << "," << y;
        }
    // These are the largest and smallest 32-bit values. Moving by any of them must leave every
    // pixel filled.
    const long huge = 2147483647L, least = -2147483647L - 1;
    for (C2iVector o : {C2iVector(huge, 0), C2iVector(least, least), C2iVector(0, huge)}) {
        auto all = Make(3, 2, Numbered(3, 2));
        ASSERT_EQ(1, all->ScrollIVs(o, &fill));
        EXPECT_EQ(Pixels(6, F), Get(all.get()));
    }

    Purge(im.get());
    EXPECT_EQ(1, im->ScrollIVs(C2iVector(0, 0), &fill)) << "nothing to move: the block is not asked for";
    // On a purged image, any real move fails, with or without a fill.
    EXPECT_EQ(0, im->ScrollIVs(C2iVector(1, 0), &fill));
    EXPECT_EQ(0, im->ScrollIVs(C2iVector(100, 0), nullptr));
}

// --- fades -------------------------------------------------------------------------------------

TEST_F(ImageFx, FadeLevels) {
    const unsigned long bg = 0x11406080UL;
    struct Case {
        unsigned long level, colour, want;
    } const cases[] = {
        {0, 0xFF00FF00UL, bg},                 // nothing shows
        {256, 0xFF00FF00UL, 0xFF00FF00UL},     // opaque colour copied
        {255, 0xFF00FF00UL, 0xFE00FC01UL},     // e 254: (c x 255) >> 8 blended by 254
        {127, 0x80FFFFFFUL, bg},               // e -1: the background whole
        {128, 0x80FFFFFFUL, 0x00406080UL},     // e 0: the background's colour, alpha 0
        {256, 0x80FFFFFFUL, 0x809FAFBFUL},     // e 128: half way, alpha 128
        {300, 0xFF000000UL, bg},               // above 256: high alphas fall back
        {300, 0xD0FF0000UL, 0xFC2A0102UL},     // e 252; red (255 x 300) >> 8 = 298 keeps its low byte, 42
    };
    // Every pixel of d is overwritten by each fade, so it is made without a fill and reused across
    // the cases.
    auto d = Make(2, 2);
    auto g = Make(2, 2, Pixels(4, bg));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        auto col = Make(2, 2, Pixels(4, c.colour));
        CImVector want;
        // Each table value is first checked against the per-pixel AlphaFade. The table and the
        // image operation therefore both rest on the same rule.
        want.AlphaFade(c.level, CImVector(bg), CImVector(c.colour));
        ASSERT_EQ(c.want, want.Get()) << "worked value";
        ASSERT_EQ(1, d->FadeIVs(c.level, g.get(), col.get()));
        EXPECT_EQ(Pixels(4, c.want), Get(d.get()));
    }
}

// --- virtual slots -----------------------------------------------------------------------------

template <class T>
long Slot(T pmf) {
    struct Rep {
        std::ptrdiff_t ptr, adj;
    } rep;
    // The copy only makes sense when the pointer to member is exactly two ptrdiff_t in size, so
    // any other layout stops compilation.
    static_assert(sizeof(pmf) == sizeof(rep), "pointer to member as offset and adjustment");
    std::memcpy(&rep, &pmf, sizeof(rep));
    return (rep.ptr & 1) ? static_cast<long>((rep.ptr - 1) / static_cast<std::ptrdiff_t>(sizeof(void*))) : -1;
}

// The casts pick each overload in turn. The eight must sit in consecutive slots right after
// FadeIVs, in the listed order, with ComposeIVs in the slot just before FadeIVs.
TEST(ImageSlots, TintBlurAndScrollFollowFade) {
    typedef CImage I;
    const long fade = Slot(&I::FadeIVs);
    // A non-virtual FadeIVs would give -1 and slot 0 would leave no room before it, so either ends
    // the test.
    ASSERT_GT(fade, 0);
    const long slots[] = {
        Slot(static_cast<unsigned char (I::*)(const CImVector&)>(&I::TintIVs)),
        Slot(static_cast<unsigned char (I::*)(long)>(&I::TintIVs)),
        Slot(static_cast<unsigned char (I::*)(CGradient*)>(&I::TintIVs)),
        Slot(static_cast<unsigned char (I::*)(unsigned long, unsigned char)>(&I::BlurIVs)),
        Slot(static_cast<unsigned char (I::*)(unsigned long, unsigned long, unsigned char)>(&I::BlurIVs)),
        Slot(static_cast<unsigned char (I::*)(unsigned long, unsigned char)>(&I::BlurIVsRGB)),
        Slot(static_cast<unsigned char (I::*)(unsigned long, unsigned long, unsigned char)>(&I::BlurIVsRGB)),
        Slot(&I::ScrollIVs),
    };
    for (size_t k = 0; k < sizeof(slots) / sizeof(slots[0]); ++k) EXPECT_EQ(fade + 1 + static_cast<long>(k), slots[k]) << k;
    EXPECT_EQ(fade - 1, Slot(&I::ComposeIVs));
}

}  // namespace
