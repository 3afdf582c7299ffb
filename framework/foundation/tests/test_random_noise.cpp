// The framework's random generator and noise tables, bit for bit.
#include "foundation/CMath.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <cstring>
#include <set>
#include <vector>

namespace {

// The global seed as the library left it at load, read before any test runs.
const CRndSeed kSeedAtLoad = CMath::gs_;

// Returns the exact bit pattern of f, so the float checks below compare every bit and allow no
// rounding slack. Copying with memcpy avoids the aliasing rules that a pointer cast would break.
std::uint32_t Bits(float f) {
    std::uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

// The inverse of Bits: it rebuilds a float from a raw 32-bit pattern.
float FromBits(std::uint32_t b) {
    float f;
    std::memcpy(&f, &b, sizeof f);
    return f;
}

// This is held as a double, so each product with it is formed in double and rounded to float once.
// The table checks compare against exactly that.
const double kC = FromBits(0x3B808081u);  // the float nearest 1/255

}  // namespace

// kSeedAtLoad is a copy taken before any test draws. The last check shows that globalseed_ returns
// a reference to gs_ itself, not to a copy.
TEST(Random, GlobalSeedStartsAtZeroOneOne) {
    EXPECT_EQ(kSeedAtLoad.s, 0u);
    EXPECT_EQ(kSeedAtLoad.i, 1u);
    EXPECT_EQ(kSeedAtLoad.j, 1u);
    EXPECT_EQ(&CMath::globalseed_(), &CMath::gs_);
}

// Each case draws from a private seed and from the global seed in lockstep, and both must give the
// listed values. That makes the private and global paths share one step. The first listed value of
// each case equals its seed.
TEST(Random, KnownSequences) {
    struct Case { unsigned long seed; std::vector<unsigned long> draws; };
    const Case cases[] = {
        {0, {0x00000000UL, 0x5950EBE3UL, 0xDA68671AUL, 0xF04C00A9UL, 0x44750FCDUL, 0xF6D1A683UL}},
        {12345, {0x00003039UL, 0x6CB4F058UL, 0x3136B25EUL, 0x4DFB0E5BUL, 0xFDD1C5FCUL}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seed);
        CRndSeed own(c.seed);
        // setseed_ restarts the global generator, so draws made by earlier tests cannot shift
        // these sequences.
        CMath::setseed_(c.seed);
        for (unsigned long expected : c.draws) {
            EXPECT_EQ(CMath::randomu_(own), expected);
            EXPECT_EQ(CMath::randomu_(CMath::globalseed_()), expected);
        }
    }
    // The state advances exactly: s = r, i + 1, j + r.
    CRndSeed s(0);
    // Worked trace: from seed 0 the first draw returns 0 and leaves s=0, i=2, j=1. The second draw
    // returns 0x5950EBE3 and leaves s equal to it, i=3 and j=1+0x5950EBE3.
    CMath::randomu_(s);
    CMath::randomu_(s);
    EXPECT_EQ(s.s, 0x5950EBE3UL);
    EXPECT_EQ(s.i, 3u);
    EXPECT_EQ(s.j, 1u + 0x5950EBE3UL);
    // SetSeed resets i and j to 1 together with the seed, the same state the constructor gives.
    s.SetSeed(7);
    EXPECT_EQ(s.Seed(), 7u);
    EXPECT_EQ(s.i, 1u);
    EXPECT_EQ(s.j, 1u);
}

// With each of these seeds every draw returns the seed again, so the sequence never moves.
// 0xFFFFFFC1 is the largest 32-bit value of that form. ASSERT stops at the first mismatch, and k
// names the draw that failed.
TEST(Random, SeedsOneModuloSixtyFourAreFixedPoints) {
    for (unsigned long seed : {1UL, 65UL, 129UL, 0xFFFFFFC1UL}) {
        CRndSeed s(seed);
        for (int k = 0; k < 100; ++k) ASSERT_EQ(CMath::randomu_(s), seed) << k;
    }
}

TEST(Random, DerivedValues) {
    // The first draw after seeding returns the seed, which makes every derived value exact.
    CRndSeed s(0xFFFFFF80UL);
    // 0xFFFFFF80 is 2^32 − 128, and times 2^-32 that is 1 − 2^-25. This lies exactly halfway
    // between 1.0f and the float below it, and it rounds to 1.0f. So randomr_ can return exactly
    // 1, while 0xFFFFFF7F falls under the midpoint.
    EXPECT_EQ(CMath::randomr_(s), 1.0f);
    s.SetSeed(0xFFFFFF7FUL);
    EXPECT_LT(CMath::randomr_(s), 1.0f);
    s.SetSeed(0xFFFFFFFFUL);
    // 0xFFFFFFFF / 2^32 = 1 − 2^-32, the largest fraction a draw can give. A double keeps it below
    // 1.
    EXPECT_EQ(CMath::randomlr_(s), 0.99999999976716936);
    s.SetSeed(0xFFFFFFFFUL);
    // random_ reads the same 32 bits as a signed value, so all ones gives −1.
    EXPECT_EQ(CMath::random_(s), -1);
    s.SetSeed(12345);
    // Worked: 12345 mod 10 = 5.
    EXPECT_EQ(CMath::dice_(10, s), 5u);
    s.SetSeed(0x80000000UL);
    // 0x80000000 is half of 2^32, so the pick lands halfway between 10 and 30. Below, 0x40000000
    // is a quarter, and a quarter of 8 is 2.
    EXPECT_EQ(CMath::uniform_(10.0, 30.0, s), 20.0);
    s.SetSeed(0x40000000UL);
    EXPECT_EQ(CMath::uniform_(8.0, s), 2.0);
    s.SetSeed(0x40000000UL);
    // For 0x40000000 the fraction is exactly 0.25, which is not below 0.25, so the toss loses.
    // 0x3FFFFFFF falls just under 0.25 and wins.
    EXPECT_EQ(CMath::cointoss_(0.25f, s), 0) << "the fraction is compared with <";
    s.SetSeed(0x3FFFFFFFUL);
    EXPECT_EQ(CMath::cointoss_(0.25f, s), 1);

    // Over 1000 draws, a probability of 0 never wins, a probability of 1 always wins, and
    // randomlr_ stays within [0, 1).
    CRndSeed t(99);
    for (int k = 0; k < 1000; ++k) {
        ASSERT_EQ(CMath::cointoss_(0.0f, t), 0);
        ASSERT_EQ(CMath::cointoss_(1.0f, t), 1);
        const double u = CMath::randomlr_(t);
        ASSERT_GE(u, 0.0);
        ASSERT_LT(u, 1.0);
    }
    // 0x2F800000 is the float 2^-32, the scale from a 32-bit draw to a fraction.
    EXPECT_EQ(Bits(CMath::rscale_), 0x2F800000u);
}

TEST(Noise, TableBytesReadLittleEndian) {
    // The raw bytes are read to check the in-memory order: the low byte of the first word comes
    // first.
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(CMath::noise32_);
    EXPECT_EQ(bytes[0], 0x5A);
    EXPECT_EQ(bytes[1], 0x73);
    EXPECT_EQ(bytes[4], 0x73);
    // The last of the table's 64 words is compared as a whole value.
    EXPECT_EQ(CMath::noise32_[63], 0x442D85B2UL);
}

TEST(Noise, InitializeBuildsTheShuffledTables) {
    // Initialize returns 1 here. Later tests call it again, so every call must rebuild identical
    // tables.
    ASSERT_EQ(CMath::Initialize(), 1);
    // head and tail hold the first and last eight entries of the shuffled byte table.
    const unsigned char head[] = {45, 145, 48, 180, 1, 108, 191, 110};
    const unsigned char tail[] = {42, 156, 107, 67, 23, 143, 125, 233};
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(CMath::uiun_[k], head[k]) << k;
        EXPECT_EQ(CMath::uiun_[248 + k], tail[k]) << k;
    }
    std::set<int> seen;
    for (int k = 0; k < 256; ++k) seen.insert(CMath::uiun_[k]);
    EXPECT_EQ(seen.size(), 256u) << "a permutation of 0..255";
    // Entries 256 to 259 repeat entries 0 to 3 in all four tables, so an index up to 259 can be
    // read without wrapping.
    for (int k = 256; k < 260; ++k) {
        EXPECT_EQ(CMath::uiun_[k], CMath::uiun_[k - 256]);
        EXPECT_EQ(Bits(CMath::urun_[k]), Bits(CMath::urun_[k - 256]));
        EXPECT_EQ(Bits(CMath::urgn_[k]), Bits(CMath::urgn_[k - 256]));
        EXPECT_EQ(Bits(CMath::srgn_[k]), Bits(CMath::srgn_[k - 256]));
    }

    // Worked: uiun_[0] is 45, so x = 45/255 ≈ 0.17647. Then 2x³ − 3x² + 2x ≈ 0.27051, and
    // subtracting 0.5 gives −0.22949.
    EXPECT_FLOAT_EQ(CMath::urun_[0], 0.17647059f);
    EXPECT_FLOAT_EQ(CMath::urgn_[0], 0.27050683f);
    EXPECT_FLOAT_EQ(CMath::srgn_[0], -0.22949317f);
    for (int k = 0; k < 256; ++k) {
        const double x = CMath::uiun_[k] * kC;
        ASSERT_EQ(Bits(CMath::urun_[k]), Bits(static_cast<float>(x))) << k;
        // urgn_ is the cubic ((2x − 3)x + 2)x, evaluated in double and rounded to float. srgn_
        // subtracts 0.5 from the stored float, again in double.
        ASSERT_EQ(Bits(CMath::urgn_[k]), Bits(static_cast<float>(((2 * x - 3) * x + 2) * x))) << k;
        ASSERT_EQ(Bits(CMath::srgn_[k]), Bits(static_cast<float>(CMath::urgn_[k] - 0.5))) << k;
        // The cubic's slope at 1 is 6 − 6 + 2 = 2. So an x just above 1 pushes urgn_ one float
        // step past 1.0f, while urun_ still rounds to 1.0f.
        if (CMath::uiun_[k] == 255) {
            EXPECT_EQ(CMath::urun_[k], 1.0f);
            EXPECT_EQ(CMath::urgn_[k], std::nextafter(1.0f, 2.0f)) << "255 x c lies just above 1";
        }
    }

    // Building again gives the same tables; Terminate changes nothing.
    unsigned char before[260];
    // sizeof before is 260, so the snapshot also covers the repeated tail entries.
    std::memcpy(before, CMath::uiun_, sizeof before);
    ASSERT_EQ(CMath::Initialize(), 1);
    EXPECT_EQ(std::memcmp(before, CMath::uiun_, sizeof before), 0);
    // Terminate returns 1, and the tables stay readable after it.
    EXPECT_EQ(CMath::Terminate(), 1);
    EXPECT_EQ(CMath::uiun_[0], 45);
}

TEST(Noise, LookupsUseTheLowEightBitsOfEachCoordinate) {
    ASSERT_EQ(CMath::Initialize(), 1);
    // The expected indices are rebuilt from uiun_ directly. Each coordinate after the first is
    // added to the previous lookup and masked to 8 bits, so only the low byte of every coordinate
    // matters.
    const unsigned char* P = CMath::uiun_;
    for (unsigned long x : {0UL, 1UL, 77UL, 255UL, 256UL, 1000UL, 0xFFFFFFFFUL}) {
        for (unsigned long y : {0UL, 3UL, 200UL, 511UL}) {
            for (unsigned long z : {0UL, 9UL, 300UL}) {
                const unsigned long i1 = x & 255;
                const unsigned long i2 = (P[x & 255] + y) & 255;
                const unsigned long i3 = (P[(P[x & 255] + y) & 255] + z) & 255;
                ASSERT_EQ(CMath::uiunoise_(x), P[i1]);
                ASSERT_EQ(CMath::uiunoise_(x, y), P[i2]);
                ASSERT_EQ(CMath::uiunoise_(x, y, z), P[i3]);
                ASSERT_EQ(Bits(CMath::urunoise_(x, y, z)), Bits(CMath::urun_[i3]));
                ASSERT_EQ(Bits(CMath::urgnoise_(x, y)), Bits(CMath::urgn_[i2]));
                ASSERT_EQ(Bits(CMath::srgnoise_(x)), Bits(CMath::srgn_[i1]));
            }
        }
        // Masking makes the one-coordinate lookup repeat every 256 steps of x. Even 0xFFFFFFFF +
        // 256 wraps in unsigned long and keeps the low byte 255.
        EXPECT_EQ(CMath::uiunoise_(x + 256), CMath::uiunoise_(x));
        // With y = 0, the two-coordinate lookup becomes a plain double lookup in the permutation.
        EXPECT_EQ(CMath::uiunoise_(x, 0), P[P[x & 255]]);
    }
}

// GetProcAddress returns a FARPROC, and passing it through void* lets it become any function
// pointer type F. The result is null when the symbol is absent.
template <class F> F Proc(HMODULE module, const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

TEST(Random, ExportedFormsMatchTheInlineForms) {
    // GetModuleHandleA does not load a module, so the library must already be loaded into the test
    // process.
    HMODULE hub = GetModuleHandleA("NUX3QXHUB.dll");
    ASSERT_NE(hub, nullptr);
    typedef unsigned long (*Draw)(CRndSeed&);
    typedef unsigned long (*Noise3)(unsigned long, unsigned long, unsigned long);
    typedef float (*NoiseF2)(unsigned long, unsigned long);
    // The exported out-of-line functions are looked up by their mangled names.
    Draw draw = Proc<Draw>(hub, "_ZN5CMath8randomu_ER8CRndSeed");
    Noise3 noise = Proc<Noise3>(hub, "_ZN5CMath9uiunoise_Emmm");
    NoiseF2 signedNoise = Proc<NoiseF2>(hub, "_ZN5CMath9srgnoise_Emm");
    ASSERT_NE(draw, nullptr);
    ASSERT_NE(noise, nullptr);
    ASSERT_NE(signedNoise, nullptr);
    ASSERT_EQ(CMath::Initialize(), 1);
    // The two seeds start equal: one is advanced by the exported draw and one by the inline draw,
    // so any difference in the step shows within 200 draws. k feeds all three coordinates, which
    // also takes them past 255.
    CRndSeed a(4711), b(4711);
    for (int k = 0; k < 200; ++k) {
        ASSERT_EQ(draw(a), CMath::randomu_(b));
        ASSERT_EQ(noise(k, 3 * k, 7 * k), CMath::uiunoise_(k, 3 * k, 7 * k));
        ASSERT_EQ(Bits(signedNoise(k, 5)), Bits(CMath::srgnoise_(k, 5)));
    }
}
