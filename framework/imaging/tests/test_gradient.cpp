// CGradient: the default ramp and its cached answers, indices kept inside the table, the
// transforms on a range and channel mask, the 8-bit tables against slow references, painting an
// image, the range editor, and the compressed form (worked streams, malformed and short streams,
// round trips).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "foundation/CMemPool.h"
#include "foundation/CSpoolEnv.h"
#include "imaging/CGradient.h"
#include "imaging/CImage.h"
#include "imaging/VxGradientCodec.h"

namespace {

// Registered as a gtest global environment, so the memory pools exist before any test here runs
// and are released after the last one; the GradientImage fixture's CSpoolEnv draws on
// CMemPool::Data() and needs them.
class PoolsEnvironment : public ::testing::Environment {
public:
    // Initialize reports success as 1; both pool sizes are the same here.
    void SetUp() override { ASSERT_EQ(1, CMemPool::Initialize(3276800, 3276800)); }
    void TearDown() override { CMemPool::Terminate(); }
};
::testing::Environment* const pools = ::testing::AddGlobalTestEnvironment(new PoolsEnvironment);

// One table entry's four 16-bit channels, in the a, r, g, b order that GetColor fills; equality
// and the stream operator let EXPECT_EQ compare and print whole entries.
struct Argb {
    unsigned long a, r, g, b;
    bool operator==(const Argb& o) const { return a == o.a && r == o.r && g == o.g && b == o.b; }
};
// Without this, gtest would print a mismatched Argb as raw bytes.
std::ostream& operator<<(std::ostream& os, const Argb& v) {
    return os << "{" << v.a << ", " << v.r << ", " << v.g << ", " << v.b << "}";
}

// Reads through the public getter only, so out-of-range indices can be passed too; the tests
// expect all four channels to be zero then.
Argb At(const CGradient& g, long i) {
    Argb v;
    g.GetColor(i, v.a, v.r, v.g, v.b);
    return v;
}
// Snapshot of entries 0 through kEntries - 1; two snapshots compare equal only if every channel of
// every entry matches.
std::vector<Argb> All(const CGradient& g) {
    std::vector<Argb> v;
    for (long i = 0; i < CGradient::kEntries; ++i) v.push_back(At(g, i));
    return v;
}
// The default ramp at entry i: the 9-bit index is spread over 16 bits, e.g. i = 256 gives 32768 |
// 64 = 32832 and i = 511 gives 65408 | 127 = 65535; from 512 up the formula would exceed 16 bits
// (512 << 7 = 65536), so it is pinned at 65535.
unsigned long Ramp(long i) { return i >= 512 ? 65535 : static_cast<unsigned long>((i << 7) | (i >> 2)); }

// A gradient followed by words that a write past entry 512 would reach.
struct Guarded {
    // The pattern is written after g is built, so only writes made later by the test can disturb
    // it.
    Guarded() { for (unsigned long& w : guard) w = 0xA5A5A5A5UL; }
    // Stops at the first guard word that no longer holds the pattern.
    bool Intact() const {
        for (unsigned long w : guard)
            if (w != 0xA5A5A5A5UL) return false;
        return true;
    }
    CGradient g;
    unsigned long guard[8];
};

// A coloured, partly transparent gradient with every channel different.
void Colourful(CGradient& g) {
    // Worked ends: entry 0 is {65535, 0, 0, 40000} and entry 512 is {34815, 49664, 0, 14400},
    // where green has wrapped (512 x 512 % 65536 = 0); alpha falls with i, so only entry 0 is
    // opaque.
    for (long i = 0; i < CGradient::kEntries; ++i)
        g.SetColor(i, 65535 - static_cast<unsigned long>(i) * 60, static_cast<unsigned long>(i) * 97 % 65536,
                   static_cast<unsigned long>(i * i) % 65536, 40000 - static_cast<unsigned long>(i) * 50);
}

// --- default ramp, element access, cached answers ---------------------------------------------

TEST(Gradient, DefaultRampAndCachedAnswers) {
    CGradient g;
    EXPECT_EQ(1, g.IsValid());
    EXPECT_EQ(0, g.RangeLow());
    EXPECT_EQ(512, g.RangeHigh());
    EXPECT_EQ((Argb{65535, 0, 0, 0}), At(g, 0));
    // Ramp(256): 32832.
    EXPECT_EQ((Argb{65535, 32832, 32832, 32832}), At(g, 256));
    EXPECT_EQ((Argb{65535, 65535, 65535, 65535}), At(g, 511));
    EXPECT_EQ((Argb{65535, 65535, 65535, 65535}), At(g, 512));
    // The 32-bit form keeps each channel's high byte: 32832 >> 8 = 0x80.
    EXPECT_EQ(0xFF808080UL, g.GetColor32(256).Get());

    // The answers are known from construction: a change behind the table's back is not seen.
    g.Get()[7].Set(0, 1, 2, 3);
    // These three answers come from construction, so entry 7's new values are not looked at.
    EXPECT_EQ(1, g.IsGrayscale());
    EXPECT_EQ(0, g.HasTransparency());
    EXPECT_EQ(0, g.IsClipped());
    g.Linearize();

    // Entry 3 is now transparent, and the write drops the known answers, so the next queries scan
    // the table.
    g.SetAlpha(3, 0);  // a public write forgets them
    EXPECT_EQ(1, g.HasTransparency());
    EXPECT_EQ(0, g.IsGrayscale());
    g.Get()[3].SetA(65535);
    // The grayscale answer from the scan is kept, so the direct write to entry 3 does not change
    // it.
    EXPECT_EQ(0, g.IsGrayscale()) << "the scan's answer is kept";
    // Each HasTransparency call rescans here, so restoring entry 3's alpha behind the table's back
    // is seen.
    EXPECT_EQ(0, g.HasTransparency()) << "the transparency scan's answer is not kept";

    // Setters keep the low 16 bits; the RGB and alpha forms touch their own channels.
    g.SetColor(5, 0x12345, 0x10001, 0xFFFF, 0x20000);
    // Low 16 bits: 0x12345 gives 0x2345, 0x10001 gives 1, 0x20000 gives 0.
    EXPECT_EQ((Argb{0x2345, 1, 0xFFFF, 0}), At(g, 5));
    // Alpha 0x2345 from the line above survives.
    g.SetRGB(5, 7, 8, 9);
    EXPECT_EQ((Argb{0x2345, 7, 8, 9}), At(g, 5));
    EXPECT_EQ(0x2345UL, g.GetAlpha(5));

    // Alpha takes the same values as the default colour ramp: Ramp(256) = 32832 at the midpoint.
    g.LinearizeAlpha();
    EXPECT_EQ(32832UL, g.GetAlpha(256));
    EXPECT_EQ(0UL, g.GetAlpha(0));
    EXPECT_EQ(65535UL, g.GetAlpha(512));
    EXPECT_EQ(7UL, At(g, 5).r) << "colours kept";

    // The long-argument constructor gives a valid table that the caller fills, as Expand does in
    // the stream tests; HasTransparency answers 1 for it.
    CGradient filled(0L);
    EXPECT_EQ(1, filled.IsValid());
    EXPECT_EQ(1, filled.HasTransparency()) << "nothing is known of a table to be filled";
}

// -2147483647L - 1 spells the most negative 32-bit value without a literal that overflows.
TEST(Gradient, IndicesStayInsideTheTable) {
    Guarded t;
    CGradient& g = t.g;
    const std::vector<Argb> before = All(g);
    // Each index lies outside entries 0..512: the setters must change nothing and the getters
    // answer zero.
    for (long i : {-1L, 513L, 100000L, -2147483647L - 1}) {
        SCOPED_TRACE(i);
        g.SetColor(i, 1, 2, 3, 4);
        g.SetRGB(i, 1, 2, 3);
        g.SetAlpha(i, 9);
        EXPECT_EQ((Argb{0, 0, 0, 0}), At(g, i));
        EXPECT_EQ(0UL, g.GetAlpha(i));
        EXPECT_EQ(0UL, g.GetColor32(i).Get());
    }
    EXPECT_EQ(before, All(g));
    EXPECT_TRUE(t.Intact());

    // SetRange clamps each end into 0..512 and puts the smaller one low: {-10, 600} gives 0..512,
    // {700, 600} gives 512..512, {300, 20} is swapped to 20..300, {-5, -9} gives 0..0.
    struct Case {
        long a, b, low, high;
    } const ranges[] = {{-10, 600, 0, 512}, {700, 600, 512, 512}, {300, 20, 20, 300}, {-5, -9, 0, 0}};
    for (const Case& c : ranges) {
        g.SetRange(c.a, c.b);
        EXPECT_EQ(c.low, g.RangeLow());
        EXPECT_EQ(c.high, g.RangeHigh());
    }

    // Transforms of a range asked beyond the table stop at entry 512.
    g.SetRange(400, 5000);
    // The asked range 400..5000 is clamped to 400..512, so each transform must stop at entry 512.
    g.Brighten(1.0f, nullptr, CGradient::kAll);
    g.Blur(8.0f, nullptr, CGradient::kAll, 1);
    g.Contrast(0.5f, nullptr, CGradient::kAll);
    EXPECT_EQ(1, g.Squeeze(-0.5f, nullptr, CGradient::kAll));
    EXPECT_EQ(1, g.Rotate(0.3f, nullptr, CGradient::kAll));
    g.HueRotate(0.2f, nullptr);
    g.Saturate(2.0f, nullptr, CGradient::kAll);
    EXPECT_TRUE(t.Intact());
    // Entry 399 lies just below the range.
    EXPECT_EQ(before[399], At(g, 399)) << "entries below the range untouched";

    // The editor's bounds are clamped too.
    g.ApplyColor(nullptr, 450, 9999, 100000, 0xFF00FF00UL, CGradient::kBlendLinear, CImVector64::eGlueBlend, 0, 1);
    // The arguments are source, the two ends, the mid entry and the colour; here and on the next
    // line ends and mid lie beyond the table in either order and must be clamped.
    g.ApplyColor(nullptr, 9999, 480, 490, 0x80FF0000UL, CGradient::kTintSmooth, CImVector64::eGlueOverlay, 0, 1);
    g.ApplyColor(nullptr, 70000, 300, 7, 0x40000000UL, CGradient::kAlphaRamp, CImVector64::eGlueBlend, 0, 1);
    EXPECT_TRUE(t.Intact());
}

// --- transforms --------------------------------------------------------------------------------

struct TransformCase {
    const char* name;
    void (*setup)(CGradient&);
    void (*op)(CGradient&);
    void (*check)(const CGradient& before, const CGradient& after);
};

// Leaves the default grey ramp.
void Nothing(CGradient&) {}
// Opaque pure red at entry 10, the only entry the hue checks look at.
void RedAt10(CGradient& g) { g.SetColor(10, 65535, 65535, 0, 0); }
// Entry 10 with partial alpha and three different colour channels, so saturation has a mean to
// move away from.
void Mixed(CGradient& g) { g.SetColor(10, 1234, 60000, 30000, 1000); }
// Entries below 256 are black and the rest yellow (red and green full, blue 0).
void StepAt256(CGradient& g) {
    for (long i = 0; i < CGradient::kEntries; ++i) g.SetRGB(i, i < 256 ? 0 : 65535, i < 256 ? 0 : 65535, 0);
}
// Only entry 0 has red, so a blur shows which neighbours each end takes.
void Spike(CGradient& g) {
    for (long i = 0; i < CGradient::kEntries; ++i) g.SetRGB(i, i == 0 ? 65535 : 0, 0, 0);
}
// Outside the range 0..4 every channel is 9999, so any read outside the range shows up as 9999;
// inside, reds count 0, 1000, ..., 4000.
void Counting(CGradient& g) {
    for (long i = 0; i < CGradient::kEntries; ++i) g.SetRGB(i, 9999, 9999, 9999);
    for (long i = 0; i <= 4; ++i) g.SetRGB(i, static_cast<unsigned long>(i) * 1000, 0, 0);
    g.SetRange(0, 4);
}
// Check for an identity transform.
void SameTable(const CGradient& b, const CGradient& a) { EXPECT_EQ(All(b), All(a)); }
// Compares the red channel of entries 0, 1, 2, ... in order with the listed values.
void Reds(const CGradient& a, std::initializer_list<unsigned long> want) {
    long i = 0;
    for (unsigned long r : want) EXPECT_EQ(r, At(a, i++).r) << "entry " << i - 1;
}

// Several cases feed NaN or huge amounts; their expectations assume the float-to-integer
// conversion yields 0x80000000.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Each case runs on a fresh default gradient in the Transforms test below.
const TransformCase kTransforms[] = {
    {"HueRotate 0 is the identity", Colourful, [](CGradient& g) { g.HueRotate(0.0f, nullptr); }, SameTable},
    {"HueRotate 1 is the identity", Colourful, [](CGradient& g) { g.HueRotate(1.0f, nullptr); }, SameTable},
    {"HueRotate 0.5 turns red into cyan", RedAt10, [](CGradient& g) { g.HueRotate(0.5f, nullptr); },
     [](const CGradient&, const CGradient& a) { EXPECT_EQ((Argb{65535, 0, 65535, 65535}), At(a, 10)); }},
    {"HueRotate 1/3 turns red into blue", RedAt10, [](CGradient& g) { g.HueRotate(1.0f / 3.0f, nullptr); },
     [](const CGradient&, const CGradient& a) { EXPECT_EQ((Argb{65535, 0, 0, 65535}), At(a, 10)); }},
    {"HueRotate -1/3 turns red into green", RedAt10, [](CGradient& g) { g.HueRotate(-1.0f / 3.0f, nullptr); },
     [](const CGradient&, const CGradient& a) { EXPECT_EQ((Argb{65535, 0, 65535, 0}), At(a, 10)); }},
    // An amount beyond the integers truncates to 0x80000000 (-2^31), 256 steps past a whole turn.
    {"HueRotate NaN turns like 1/3", RedAt10, [](CGradient& g) { g.HueRotate(kNaN, nullptr); },
     [](const CGradient&, const CGradient& a) { EXPECT_EQ((Argb{65535, 0, 0, 65535}), At(a, 10)); }},
    {"HueRotate 1e20 turns like 1/3", RedAt10, [](CGradient& g) { g.HueRotate(1e20f, nullptr); },
     [](const CGradient&, const CGradient& a) { EXPECT_EQ((Argb{65535, 0, 0, 65535}), At(a, 10)); }},
    {"Saturate 0 keeps the colours", Colourful, [](CGradient& g) { g.Saturate(0.0f, nullptr, CGradient::kRGB); }, SameTable},
    {"Saturate -1 makes grey", Mixed, [](CGradient& g) { g.Saturate(-1.0f, nullptr, CGradient::kRGB); },
     [](const CGradient&, const CGradient& a) { EXPECT_EQ((Argb{1234, 30332, 30332, 30332}), At(a, 10)); }},
    {"Saturate 0.5 of alpha", Mixed, [](CGradient& g) { g.Saturate(0.5f, nullptr, CGradient::kAlpha); },
     [](const CGradient&, const CGradient& a) {
         EXPECT_EQ((Argb{48535, 60000, 30000, 1000}), At(a, 10));  // 32768 - 0.5 (1234 - 32768)
         EXPECT_EQ(16384UL, At(a, 0).a);                           // 32768 - 0.5 x 32767
     }},
    // NaN truncates to -2^31: the colours go to the far ends away from their mean.
    {"Saturate NaN", Mixed, [](CGradient& g) { g.Saturate(kNaN, nullptr, CGradient::kRGB); },
     [](const CGradient&, const CGradient& a) { EXPECT_EQ((Argb{1234, 0, 65535, 65535}), At(a, 10)); }},
    {"Contrast NaN", Mixed, [](CGradient& g) { g.Contrast(kNaN, nullptr, CGradient::kRGB); },
     [](const CGradient&, const CGradient& a) { EXPECT_EQ((Argb{1234, 0, 65535, 65535}), At(a, 10)); }},
    {"Rotate NaN: a shift of -2^31 rem 4 = 0", Counting,
     [](CGradient& g) { EXPECT_EQ(1, g.Rotate(kNaN, nullptr, CGradient::kRed)); }, SameTable},
    // s = -2^31 in wrapping 32-bit arithmetic: even entries read themselves, odd ones entry 0.
    {"Squeeze NaN", Colourful, [](CGradient& g) { EXPECT_EQ(1, g.Squeeze(kNaN, nullptr, CGradient::kAll)); },
     [](const CGradient& b, const CGradient& a) {
         for (long i : {0L, 2L, 100L, 510L, 512L}) EXPECT_EQ(At(b, i), At(a, i)) << i;
         for (long i : {1L, 3L, 101L, 511L}) EXPECT_EQ(At(b, 0), At(a, i)) << i;
     }},
    {"Brighten 0 darkens by 255/256", Nothing, [](CGradient& g) { g.Brighten(0.0f, nullptr, CGradient::kRGB); },
     [](const CGradient&, const CGradient& a) {
         // 65535 x 255 >> 8 = 65279; amount 0 scales every selected channel by 255/256.
         EXPECT_EQ((Argb{65535, 65279, 65279, 65279}), At(a, 512));
         // Ramp(256) = 32832, and 32832 x 255 >> 8 = 32703.
         EXPECT_EQ((Argb{65535, 32703, 32703, 32703}), At(a, 256));
     }},
    {"Brighten 1 lightens to 1/256 short of white", Nothing, [](CGradient& g) { g.Brighten(1.0f, nullptr, CGradient::kAll); },
     [](const CGradient&, const CGradient& a) { EXPECT_EQ((Argb{65535, 65280, 65280, 65280}), At(a, 0)); }},
    {"Brighten at k = 256 changes nothing", Nothing, [](CGradient& g) { g.Brighten(0.002f, nullptr, CGradient::kAll); }, SameTable},
    {"Brighten NaN gives k = 0: black", Nothing, [](CGradient& g) { g.Brighten(kNaN, nullptr, CGradient::kRGB); },
     [](const CGradient&, const CGradient& a) { EXPECT_EQ((Argb{65535, 0, 0, 0}), At(a, 400)); }},
    {"Contrast 0 keeps the table", Colourful, [](CGradient& g) { g.Contrast(0.0f, nullptr, CGradient::kAll); }, SameTable},
    {"Contrast -1 gives each channel its mean", Nothing, [](CGradient& g) { g.Contrast(-1.0f, nullptr, CGradient::kRGB); },
     [](const CGradient&, const CGradient& a) {
         // Every entry takes the mean of its channel over entries 0..512, and the same value
         // appears at both ends.
         EXPECT_EQ((Argb{65535, 32831, 32831, 32831}), At(a, 0));
         EXPECT_EQ((Argb{65535, 32831, 32831, 32831}), At(a, 512));
     }},
    {"Blur below 1/64 changes nothing", StepAt256, [](CGradient& g) { g.Blur(0.015f, nullptr, CGradient::kAll, 0); }, SameTable},
    {"Blur of a negative or NaN amount changes nothing", StepAt256,
     [](CGradient& g) {
         // Both amounts must change nothing.
         g.Blur(-3.0f, nullptr, CGradient::kAll, 0);
         g.Blur(kNaN, nullptr, CGradient::kAll, 0);
     },
     SameTable},
    {"Blur 1/64 softens a step by one [1 2 1] pass", StepAt256,
     [](CGradient& g) { g.Blur(1.0f / 64.0f, nullptr, CGradient::kRed, 0); },
     [](const CGradient&, const CGradient& a) {
         // Entry 254 has only black neighbours, so it stays black; only the entries next to the
         // step move.
         EXPECT_EQ((Argb{65535, 0, 0, 0}), At(a, 254));
         EXPECT_EQ((Argb{65535, 16384, 0, 0}), At(a, 255));
         EXPECT_EQ((Argb{65535, 49151, 65535, 0}), At(a, 256)) << "green not selected";
         EXPECT_EQ((Argb{65535, 65535, 65535, 0}), At(a, 512));
     }},
    {"Blur with wrap takes the neighbour across the ends", Spike,
     [](CGradient& g) { g.Blur(1.0f / 64.0f, nullptr, CGradient::kRed, 1); },
     [](const CGradient&, const CGradient& a) {
         EXPECT_EQ(16384UL, At(a, 512).r) << "entry 0 follows entry 512";
         EXPECT_EQ(32767UL, At(a, 0).r);
         EXPECT_EQ(16384UL, At(a, 1).r);
     }},
    {"Blur without wrap holds the ends", Spike,
     [](CGradient& g) { g.Blur(1.0f / 64.0f, nullptr, CGradient::kRed, 0); },
     [](const CGradient&, const CGradient& a) {
         // Without wrap, entry 512 does not take entry 0 as a neighbour and stays 0.
         EXPECT_EQ(0UL, At(a, 512).r);
         EXPECT_EQ(49151UL, At(a, 0).r);  // (65535 + 2 x 65535 + 0) >> 2
     }},
    {"Squeeze 0 is the identity", Colourful,
     [](CGradient& g) { EXPECT_EQ(1, g.Squeeze(0.0f, nullptr, CGradient::kAll)); }, SameTable},
    {"Squeeze 1 maps entry i to i squared over 512", Nothing,
     [](CGradient& g) { EXPECT_EQ(1, g.Squeeze(1.0f, nullptr, CGradient::kRGB)); },
     [](const CGradient&, const CGradient& a) {
         // Entry 256 reads 256^2 / 512 = 128, and entry 128 reads 128^2 / 512 = 32.
         EXPECT_EQ(Ramp(128), At(a, 256).r);
         EXPECT_EQ(Ramp(32), At(a, 128).r);
         // Entry 1 of the ramp is 128, and 128 x 50 / 256 = 25.
         EXPECT_EQ(25UL, At(a, 10).r);  // 50 / 256 of the way to entry 1
         EXPECT_EQ(65535UL, At(a, 512).r);
     }},
    {"Rotate a quarter", Counting, [](CGradient& g) { EXPECT_EQ(1, g.Rotate(0.25f, nullptr, CGradient::kRed)); },
     [](const CGradient&, const CGradient& a) {
         // L = hi - lo = 4 and the shift is 0.25 x 4 = 1; entry i reads old i - 1, brought back
         // into 0..4 by adding or subtracting L: entry 0 reads -1 + 4 = 3 (3000), and entry 4
         // reads 3 (3000).
         Reds(a, {3000, 0, 1000, 2000, 3000, 9999});
     }},
    {"Rotate a negative quarter turns the other way", Counting,
     [](CGradient& g) { EXPECT_EQ(1, g.Rotate(-0.25f, nullptr, CGradient::kRed)); },
     [](const CGradient&, const CGradient& a) {
         // Shift -1: entry i reads old i + 1, so entry 3 reads entry 4 (4000), while entry 4 reads
         // 5 - 4 = 1 (1000).
         Reds(a, {1000, 2000, 3000, 4000, 1000, 9999});
     }},
    {"Rotate never reads outside the range", Counting,
     [](CGradient& g) {
         // Amounts beyond a whole turn in both directions, applied one after another to the same
         // table.
         for (float amount : {-0.99f, -0.5f, -0.26f, 0.74f, 1.0f, 3.5f}) EXPECT_EQ(1, g.Rotate(amount, nullptr, CGradient::kRed));
     },
     [](const CGradient&, const CGradient& a) {
         // No entry in the range may have picked up the 9999 from entry 5.
         for (long i = 0; i <= 4; ++i) EXPECT_NE(9999UL, At(a, i).r) << i;
         EXPECT_EQ(9999UL, At(a, 5).r);
     }},
    {"Colorize ends at 65,280", Nothing, [](CGradient& g) { g.Colorize(CImVector(0x12804020UL)); },
     [](const CGradient&, const CGradient& a) {
         // Alpha byte 0x12 is not applied: alpha stays 65535; up to entry 256 each channel is the
         // entry number times the colour's byte.
         EXPECT_EQ((Argb{65535, 0, 0, 0}), At(a, 0));
         EXPECT_EQ((Argb{65535, 255 * 0x80, 255 * 0x40, 255 * 0x20}), At(a, 255));
         EXPECT_EQ((Argb{65535, 256 * 0x80, 256 * 0x40, 256 * 0x20}), At(a, 256));
         // At entry 512 every channel is 65280 whatever the colour.
         EXPECT_EQ((Argb{65535, 65280, 65280, 65280}), At(a, 512));
     }},
    {"Clip fades in the first 32 alphas", Nothing, [](CGradient& g) { g.Clip(); },
     [](const CGradient&, const CGradient& a) {
         EXPECT_EQ(0UL, At(a, 0).a);
         // Below entry 32 alpha is 65535 x i >> 5: 16 gives 32767 and 31 gives 63487.
         EXPECT_EQ(32767UL, At(a, 16).a);
         EXPECT_EQ(63487UL, At(a, 31).a);
         EXPECT_EQ(65535UL, At(a, 32).a);
     }},
    {"CvtToCMYK separates white and black", Nothing, [](CGradient& g) { g.CvtToCMYK(); },
     [](const CGradient&, const CGradient& a) {
         EXPECT_EQ((Argb{65533, 65533, 65533, 65535}), At(a, 512));
         EXPECT_EQ((Argb{22782, 30718, 31998, 2}), At(a, 0));
     }},
};

// before is copied after setup and before op, so each check sees the table exactly as the
// transform found it.
TEST(Gradient, Transforms) {
    for (const TransformCase& c : kTransforms) {
        SCOPED_TRACE(c.name);
        CGradient g;
        c.setup(g);
        const CGradient before(g);
        c.op(g);
        c.check(before, g);
    }
}

// Green alone is selected, so red, blue and alpha must equal the source everywhere.
TEST(Gradient, SourceRangeAndMask) {
    CGradient source;
    Colourful(source);
    source.SetRange(100, 200);
    CGradient g;
    g.Brighten(0.0f, &source, CGradient::kGreen);  // this gradient becomes the source first
    // The range comes from the source as well.
    EXPECT_EQ(100, g.RangeLow());
    EXPECT_EQ(200, g.RangeHigh());
    for (long i : {0L, 99L, 201L, 512L}) EXPECT_EQ(At(source, i), At(g, i)) << i;
    for (long i : {100L, 150L, 200L}) {
        const Argb s = At(source, i), v = At(g, i);
        // Amount 0 scales by 255/256, as in the Brighten 0 case.
        EXPECT_EQ((Argb{s.a, s.r, (s.g * 255) >> 8, s.b}), v) << i;
    }

    // Squeeze and Rotate read the source and write this table's range.
    CGradient h;
    // The default ramp is kept outside 10..12; only those three entries are read from the source.
    h.SetRange(10, 12);
    EXPECT_EQ(1, h.Rotate(1.0f / 2.0f, &source, CGradient::kAll));  // L = 2, shift 1
    EXPECT_EQ(At(source, 11), At(h, 10));  // k = -1 + 2
    EXPECT_EQ(At(source, 10), At(h, 11));
    EXPECT_EQ(At(source, 11), At(h, 12));
    EXPECT_EQ((Argb{65535, Ramp(13), Ramp(13), Ramp(13)}), At(h, 13));

    // A one-entry range has nothing to rotate; its neighbour is left alone.
    CGradient one;
    // A range of one entry gives L = 0.
    one.SetRange(7, 7);
    const CGradient before(one);
    EXPECT_EQ(1, one.Rotate(0.5f, &source, CGradient::kAll));
    EXPECT_EQ(All(before), All(one));
}

TEST(Gradient, CachedAnswersAfterTransforms) {
    CGradient g;
    // This Brighten and the Blur below leave the table as it was, so the construction answers must
    // survive them.
    g.Brighten(0.002f, nullptr, CGradient::kAll);  // k = 256
    g.Blur(0.001f, nullptr, CGradient::kAll, 0);   // r = 0
    g.Get()[9].Set(0, 1, 2, 3);                     // unseen while the answers stand
    EXPECT_EQ(1, g.IsGrayscale()) << "untouched tables keep their answers";

    // Linearize and Colorize both rewrite the table; after Colorize the transparency answer is
    // known, so the direct write on the next line is not seen by it.
    g.Linearize();
    g.Colorize(CImVector(0x00808080UL));
    EXPECT_EQ(0, g.IsClipped());
    g.Get()[9].Set(0, 1, 2, 3);
    EXPECT_EQ(0, g.HasTransparency()) << "known after Colorize";
    g.Colorize(CImVector(0x00808080UL));
    // The second Colorize overwrites entry 9 with grey, and the grayscale answer comes from a
    // scan.
    EXPECT_EQ(1, g.IsGrayscale()) << "not known after Colorize: scanned";

    // Clip records that the table is clipped and that it is now transparent, since entry 0's alpha
    // becomes 0.
    g.Clip();
    EXPECT_EQ(1, g.IsClipped());
    EXPECT_EQ(1, g.HasTransparency());
    g.SetAlpha(5, 65535);  // forgets the clip
    EXPECT_EQ(0, g.IsClipped());
    g.Clip();
    // The fade is reapplied: 65535 x 5 >> 5 = 10239.
    EXPECT_EQ((65535UL * 5) >> 5, g.GetAlpha(5));
    g.Get()[5].SetA(65535);
    // The clipped answer still stands, so the restored alpha of entry 5 is left alone.
    g.Clip();  // already clipped: nothing happens
    EXPECT_EQ(65535UL, g.GetAlpha(5));

    // Copying carries the known answers as well as the entries.
    CGradient copy(g);
    EXPECT_EQ(1, copy.IsClipped());
    EXPECT_EQ(All(g), All(copy));
    CGradient assigned(0L);
    assigned.SetRange(3, 4);
    // Assignment also replaces the range: 3..4 becomes 0.
    assigned = g;
    EXPECT_EQ(0, assigned.RangeLow());
    EXPECT_EQ(All(g), All(assigned));

    // Loading reports 1 but leaves every entry as it was; only the known answers are dropped.
    EXPECT_EQ(1, g.LoadFromRsrc(12));
    EXPECT_EQ(All(copy), All(g)) << "nothing is loaded";
    EXPECT_EQ(0, g.IsClipped()) << "the answers are forgotten";
    unsigned char buf[4] = {0, 0, 0, 0};
    // Saving reports 0.
    EXPECT_EQ(0, g.SaveToRsrc(1, 2, buf));
}

// --- 8-bit tables ------------------------------------------------------------------------------

// Slow references: running values with floor division, and the carried 128-step segments.
std::vector<unsigned long> Ref4096(const CGradient& g) {
    std::vector<unsigned long> out;
    double run[4];
    const Argb e0 = At(g, 0);
    run[0] = e0.a, run[1] = e0.r, run[2] = e0.g, run[3] = e0.b;
    for (long s = 0; s < 512; ++s) {
        const Argb n = At(g, s + 1);
        const double next[4] = {double(n.a), double(n.r), double(n.g), double(n.b)};
        double step[4];
        // floor makes falling steps round downwards, e.g. (0 - 7) / 8 gives -1, not 0.
        for (int k = 0; k < 4; ++k) step[k] = std::floor((next[k] - run[k]) / 8.0);
        for (int j = 0; j < 8; ++j) {
            unsigned long word = 0;
            // Channels are packed a, r, g, b from the high byte down; a negative running value is
            // written as 0.
            for (int k = 0; k < 4; ++k) word = word << 8 | (run[k] < 0 ? 0 : static_cast<unsigned long>(run[k] / 256));
            out.push_back(word);
            for (int k = 0; k < 4; ++k) run[k] += step[k];
        }
    }
    return out;
}

// Per channel, 128 steps per segment: each value is the floored straight-line value plus the low
// byte left over by the previous step, capped at 65535, and its high byte goes into the channel's
// byte lane.
std::vector<unsigned long> Ref65536(const CGradient& g) {
    std::vector<unsigned long> out(65536, 0);
    for (int k = 0; k < 4; ++k) {
        long carry = 0;
        for (long s = 0; s < 512; ++s) {
            const Argb a = At(g, s), b = At(g, s + 1);
            const long av = k == 0 ? a.a : k == 1 ? a.r : k == 2 ? a.g : a.b;
            const long bv = k == 0 ? b.a : k == 1 ? b.r : k == 2 ? b.g : b.b;
            for (long j = 0; j < 128; ++j) {
                long v = carry + static_cast<long>(std::floor(av + j * (bv - av) / 128.0));
                if (v > 65535) v = 65535;
                out[static_cast<size_t>(128 * s + j)] |= static_cast<unsigned long>(v / 256) << (24 - 8 * k);
                carry = v % 256;
            }
        }
    }
    return out;
}

// The 256-entry table must match GetColor32 at every second entry; the other two tables must match
// the references above.
TEST(Gradient, EightBitTables) {
    CGradient ramp, colourful, falling;
    Colourful(colourful);
    // A falling edge that ends a segment just below 0: the running value is written as 0, not 255.
    for (long i = 0; i < CGradient::kEntries; ++i) falling.SetColor(i, 65535, i == 0 ? 7 : 0, i % 2 ? 40000 : 3, 0);
    struct Case {
        const char* name;
        const CGradient* g;
    } const cases[] = {{"ramp", &ramp}, {"colourful", &colourful}, {"falling", &falling}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<CImVector> t256(256), t4096(4096), t65536(65536);
        c.g->CvtTo256x32(t256.data());
        c.g->CvtTo4096x32(t4096.data());
        c.g->CvtTo65536x32(t65536.data());
        for (long k = 0; k < 256; ++k) ASSERT_EQ(c.g->GetColor32(2 * k).Get(), t256[k].Get()) << k;
        const std::vector<unsigned long> r4096 = Ref4096(*c.g), r65536 = Ref65536(*c.g);
        for (size_t k = 0; k < 4096; ++k) ASSERT_EQ(r4096[k], t4096[k].Get()) << k;
        for (size_t k = 0; k < 65536; ++k) ASSERT_EQ(r65536[k], t65536[k].Get()) << k;
    }
    std::vector<CImVector> t(4096);
    falling.CvtTo4096x32(t.data());
    // t[8] starts segment 1: red began at 7 with step floor(-7 / 8) = -1, and after eight steps it
    // is -1, written as 0.
    EXPECT_EQ(0u, t[8].R_()) << "running value -1";
    ramp.CvtTo256x32(t.data());
    // t[128] is entry 256: 0xFF808080.
    EXPECT_EQ(0xFF808080UL, t[128].Get());
}

// --- painting ----------------------------------------------------------------------------------

class GradientImage : public ::testing::Test {
protected:
    GradientImage() : env(CMemPool::Data(), 32, 4, CSpoolEnv::kAccessTime, nullptr, 1) {}
    // Every pixel, inside the active area or not, starts as fill, so painted pixels can be told
    // apart from untouched ones.
    std::unique_ptr<CImage> Make(unsigned long w, unsigned long h, unsigned long fill) {
        std::unique_ptr<CImage> im(new CImage(&env, w, h, 0));
        EXPECT_TRUE(im->IsValid());
        EXPECT_EQ(1, im->SetIVs(static_cast<long>(fill)));
        return im;
    }
    // Navigates over TotalArea rather than the active area, so the frame outside the painted part
    // can be read too.
    static unsigned long Px(CImage* im, unsigned long x, unsigned long y) {
        const CiRect all = im->TotalArea();
        CImage::CImNavigator n(im, 0, &all);
        return n.AtAbs(x, y)->Get();
    }
    CSpoolEnv env;
};

// Each case paints only the active area; every row of a column must show the same entry, and the
// one-pixel frame around it must keep its fill.
TEST_F(GradientImage, ComputeImagePaintsColumns) {
    CGradient g;
    struct Case {
        unsigned long width;
        std::vector<long> entries;  // per column
    } const cases[] = {
        {1, {0}},
        {3, {0, 170, 341}},
        {512, {0, 0, 1, 2}},  // step 2^23 - 1: column c shows entry c - 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        // Two columns wider and four rows tall than the painted part, leaving a one-pixel frame.
        auto im = Make(c.width + 2, 4, 0x12345678UL);
        // According to the checks below, this covers columns 1..width and rows 1..2.
        im->SetActiveArea(CiRect(1, 1, 3, 1 + static_cast<long>(c.width)));
        ASSERT_EQ(1, g.ComputeImage(im.get()));
        for (size_t x = 0; x < c.entries.size(); ++x) {
            EXPECT_EQ(g.GetColor32(c.entries[x]).Get(), Px(im.get(), 1 + x, 1)) << x;
            EXPECT_EQ(g.GetColor32(c.entries[x]).Get(), Px(im.get(), 1 + x, 2)) << x;
        }
        EXPECT_EQ(0x12345678UL, Px(im.get(), 0, 1));
        EXPECT_EQ(0x12345678UL, Px(im.get(), 1, 0));
        EXPECT_EQ(0x12345678UL, Px(im.get(), 1, 3));
        EXPECT_EQ(0x12345678UL, Px(im.get(), c.width + 1, 2));
    }
    // Entry 170 of the ramp is 21802, whose high byte is 0x55.
    EXPECT_EQ(0xFF555555UL, g.GetColor32(170).Get());

    auto im = Make(4, 4, 0x11111111UL);
    im->SetActiveArea(CiRect(2, 2, 2, 4));  // empty: nothing to divide by, nothing drawn
    EXPECT_EQ(1, g.ComputeImage(im.get()));
    EXPECT_EQ(0x11111111UL, Px(im.get(), 2, 2));
    // A null image is refused.
    EXPECT_EQ(0, g.ComputeImage(nullptr));

    im->ResetActiveArea();
    im->SetDiscardable(1);
    ASSERT_EQ(1, im->Purge());
    // A purged image has no pixels to paint, and the call reports 0.
    EXPECT_EQ(0, g.ComputeImage(im.get()));
}

// --- range editor ------------------------------------------------------------------------------

TEST(GradientEditor, BlendLegs) {
    // Range 0..10, mid 5, opaque red: red rises by 10922 per entry from black to 65532 at the mid,
    // then falls while green and blue rise 213 per entry.
    CGradient g;
    g.ApplyColor(nullptr, 10, 0, 5, 0xFFFF0000UL, CGradient::kBlendLinear, CImVector64::eGlueBlend, 0, 0);
    const unsigned long reds[] = {0, 10922, 21844, 32766, 43688, 65532, 54824, 44116, 33408, 22700, 11992};
    const unsigned long greens[] = {0, 0, 0, 0, 0, 0, 213, 426, 639, 852, 1065};
    for (long i = 0; i <= 10; ++i) {
        EXPECT_EQ((Argb{65535, reds[i], greens[i], greens[i]}), At(g, i)) << i;
    }
    // Entry 11 lies past the range and keeps the ramp.
    EXPECT_EQ((Argb{65535, Ramp(11), Ramp(11), Ramp(11)}), At(g, 11));

    // Smooth legs start at the ends and meet the colour exactly at mid; alpha follows when asked.
    CGradient s;
    // The last argument, 1, lets alpha follow: the colour's alpha byte 0 reaches the mid, and
    // channel bytes become 16 bits by x 257 (0x80 gives 0x8080).
    s.ApplyColor(nullptr, 100, 300, 200, 0x00FF8000UL, CGradient::kBlendSmooth, CImVector64::eGlueBlend, 0, 1);
    EXPECT_EQ((Argb{65535, Ramp(100), Ramp(100), Ramp(100)}), At(s, 100));
    EXPECT_EQ((Argb{0, 65535, 0x8080, 0}), At(s, 200));
    EXPECT_EQ((Argb{33255, 38787, 22711, 6507}), At(s, 150));  // t = 50 / 101: weight 32280
}

TEST(GradientEditor, TintGluesTheRampOntoTheSource) {
    CGradient g;
    g.ApplyColor(nullptr, 0, 100, 50, 0xFFFF0000UL, CGradient::kTintLinear, CImVector64::eGlueBlendInto, 0, 0);
    EXPECT_EQ((Argb{65535, 0, 0, 0}), At(g, 0)) << "alpha 0 at lo leaves the base";
    EXPECT_EQ((Argb{65535, 65535, 0, 0}), At(g, 50)) << "the full colour at mid";
    EXPECT_EQ((Argb{65535, 37591, 4806, 4806}), At(g, 75));
    EXPECT_EQ((Argb{65535, 12853, 12818, 12818}), At(g, 100)) << "entry hi is glued too";
    EXPECT_EQ((Argb{65535, Ramp(101), Ramp(101), Ramp(101)}), At(g, 101));

    // Onto a source: the ramp is glued onto the source's entries.
    CGradient source;
    // A blue source; the tint below reads its entries instead of this gradient's own ramp.
    source.Colorize(CImVector(0x000000FFUL));
    CGradient t;
    t.ApplyColor(&source, 0, 100, 50, 0xFF00FF00UL, CGradient::kTintLinear, CImVector64::eGlueBlendInto, 0, 0);
    EXPECT_EQ(At(source, 0), At(t, 0));
    EXPECT_EQ((Argb{65535, 0, 65535, 0}), At(t, 50));

    // A smooth tint whose mid is drawn onto lo: the empty rising leg writes the colour's alpha.
    CGradient m;
    m.ApplyColor(nullptr, 0, 100, 2, 0xFFFF0000UL, CGradient::kTintSmooth, CImVector64::eGlueBlendInto, 0, 0);
    EXPECT_EQ((Argb{65535, 65533, 0, 0}), At(m, 0));
    const Argb mid = At(m, 50);  // halfway down the falling leg
    EXPECT_GT(mid.r, Ramp(50));
    EXPECT_LT(mid.r, 65535UL);
    EXPECT_EQ((Argb{65535, Ramp(100), Ramp(100), Ramp(100)}), At(m, 100));

    // A one-entry tint: both legs empty, the entry takes the colour's alpha once.
    CGradient one;
    // Ends and mid are all entry 100.
    one.ApplyColor(nullptr, 100, 100, 100, 0xFFFF0000UL, CGradient::kTintSmooth, CImVector64::eGlueBlendInto, 0, 0);
    EXPECT_EQ((Argb{65535, 65533, 0, 0}), At(one, 100));
    EXPECT_EQ((Argb{65535, Ramp(101), Ramp(101), Ramp(101)}), At(one, 101));
}

TEST(GradientEditor, AlphaLegsAndEmptyLegs) {
    // Alpha in 8 bits runs from 255 at the ends to the colour's 0x40 (64) at mid, then is
    // multiplied by 257; e.g. entry 125: 255 + 25 x (64 - 255) / 50 = 255 - 95 = 160, and 160 x
    // 257 = 41120.
    struct Case {
        const char* name;
        unsigned long from, to, mid;
        std::vector<std::pair<long, unsigned long>> alphas;
    } const cases[] = {
        {"mid inside", 100, 200, 150, {{100, 65535}, {125, (255 + 25 * (64 - 255) / 50) * 257UL}, {150, 0x4040}, {175, (64 + 25 * 191 / 50) * 257UL}, {200, 65535}}},
        {"mid drawn onto lo", 100, 200, 103, {{100, 0x4040}, {150, (64 + 50 * 191 / 100) * 257UL}, {200, 65535}}},
        {"mid drawn onto hi", 200, 100, 198, {{100, 65535}, {150, (255 - 50 * 191 / 100) * 257UL}, {200, 0x4040}}},
        {"mid below lo", 100, 200, 3, {{100, 0x4040}, {200, 65535}}},
        {"one entry", 300, 300, 300, {{300, 0x4040}, {301, 65535}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CGradient g;
        g.ApplyColor(nullptr, c.from, c.to, c.mid, 0x40FFFFFFUL, CGradient::kAlphaRamp, CImVector64::eGlueBlend, 0, 1);
        for (const auto& a : c.alphas) EXPECT_EQ(a.second, g.GetAlpha(a.first)) << a.first;
        // The alpha ramp must leave red as the default ramp had it.
        EXPECT_EQ(Ramp(150), At(g, 150).r) << "colours kept";
    }
    CGradient six;
    // The second alpha-ramp type; only its mid value is checked.
    six.ApplyColor(nullptr, 100, 200, 150, 0x40FFFFFFUL, CGradient::kAlphaRamp2, CImVector64::eGlueBlend, 0, 1);
    EXPECT_EQ(0x4040UL, six.GetAlpha(150));
}

TEST(GradientEditor, CopyRestAndUnknownTypes) {
    CGradient source;
    source.Colorize(CImVector(0x00FF0000UL));
    CGradient g;
    // 7 is not one of the named apply types; with the two flags set, entries outside 100..199 are
    // copied from the source and the span itself keeps this gradient's ramp.
    g.ApplyColor(&source, 200, 100, 150, 0xFFFFFFFFUL, static_cast<CGradient::EApplyType>(7), CImVector64::eGlueBlend, 1, 1);
    for (long i : {0L, 99L, 200L, 512L}) EXPECT_EQ(At(source, i), At(g, i)) << i;
    for (long i : {100L, 150L, 199L}) EXPECT_EQ((Argb{65535, Ramp(i), Ramp(i), Ramp(i)}), At(g, i)) << i;
    // The copied red entries make the table non-grey.
    EXPECT_EQ(0, g.IsGrayscale());
}

// --- compressed form ---------------------------------------------------------------------------

const unsigned char kDefaultStream[16] = {0x00, 0x00, 0x00, 0x00, 0x80, 0x80, 0x80, 0x00,
                                          0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00};

// kDefaultStream: colour bytes of entry 0, then two runs with count byte 0, which stands for 256
// entries, to grey and to white (11 bytes); then entry 0's alpha and two alpha runs (5 bytes);
// alpha is stored inverted, so 0 means opaque.
TEST(GradientStream, DefaultRampIsSixteenBytes) {
    CGradient g;
    unsigned char out[CGradient::kMaxCompressedBytes];
    ASSERT_EQ(16UL, g.Compress(out));
    EXPECT_EQ(std::vector<unsigned char>(kDefaultStream, kDefaultStream + 16), std::vector<unsigned char>(out, out + 16));

    CGradient e(0L);
    ASSERT_EQ(1, e.Expand(kDefaultStream));
    // Anchor bytes expand x 257: 0x80 gives 32896, not the 32832 of the original ramp.
    EXPECT_EQ((Argb{65535, 32896, 32896, 32896}), At(e, 256));
    EXPECT_EQ((Argb{65535, 65535, 65535, 65535}), At(e, 512));
    EXPECT_EQ((Argb{65535, 128, 128, 128}), At(e, 1));  // (1 x 65536 >> 8) x 32896 >> 16
    CGradient f(0L);
    EXPECT_EQ(1, f.Expand(kDefaultStream, 16));
    EXPECT_EQ(All(e), All(f));
    // After Expand both answers are known without a scan.
    EXPECT_EQ(1, e.IsGrayscale());
    EXPECT_EQ(0, e.HasTransparency());
}

TEST(GradientStream, WritersAndWorkedRuns) {
    unsigned char buf[8] = {0};
    unsigned char* p = buf;
    // Each writer advances p past its bytes: three channel high bytes here.
    CGradient::WriteRGB_(p, 0x1234, 0xFF00, 0x00FF);
    // Alpha is stored inverted: 255 - 0x40 = 0xBF.
    CGradient::WriteAlpha_(p, 0x4000);
    // A count keeps only its low byte, so 256 is written as 0 and 0x1FF as 0xFF.
    CGradient::WriteDelta_(p, 256);
    CGradient::WriteDelta_(p, 0x1FF);
    EXPECT_EQ(buf + 6, p);
    EXPECT_EQ((std::vector<unsigned char>{0x12, 0xFF, 0x00, 0xBF, 0x00, 0xFF}), std::vector<unsigned char>(buf, buf + 6));

    // Colour runs of 1, 3 and 508 entries; alpha runs of 512 and 0 ... a single run of 256 twice.
    const unsigned char stream[] = {
        10, 20, 30,                          // entry 0
        1, 0xFF, 0x00, 0x80,                 // entry 1
        3, 0x00, 0x00, 0x00,                 // entries 2..4
        252, 0x10, 0x10, 0x10, 0, 0x20, 0x20, 0x20,  // 252 + 256 = 508 entries: 5..512
        0xFF,                                // alpha of entry 0: 255 - 255 = 0
        0, 0x00, 0, 0x7F,                    // alphas: 65535 at 256, 0x8080 at 512
    };
    CGradient g(0L);
    ASSERT_EQ(1, g.Expand(stream, sizeof stream));
    // Bytes expand x 257; the stored alpha byte 0xFF means alpha 0.
    EXPECT_EQ((Argb{0, 10 * 257, 20 * 257, 30 * 257}), At(g, 0));
    EXPECT_EQ((Argb{256, 65535, 0, 0x8080}), At(g, 1));  // stored alpha 65535 - 256
    // Entries 2 and 3 step a third of the way each: h = 2^24 / 3 = 5592405, (k h) >> 8 = 21845 k.
    EXPECT_EQ(65535UL + ((21845L * (0 - 65535L)) >> 16), At(g, 2).r);
    EXPECT_EQ(0x8080UL + ((43690L * (0 - 0x8080L)) >> 16), At(g, 3).b);
    // A run ends exactly on its anchor value.
    EXPECT_EQ(0UL, At(g, 4).g);
    EXPECT_EQ(0x1010UL, At(g, 256).r);
    EXPECT_EQ(0x2020UL, At(g, 512).r);
    EXPECT_EQ(65535UL, At(g, 256).a);
    EXPECT_EQ(65535UL - 0x7F * 257UL, At(g, 512).a);
}

TEST(GradientStream, MalformedAndShortStreamsChangeNothing) {
    // Colour runs of 255, 256 (count 0) and 2 would reach entry 513, one past the table.
    std::vector<unsigned char> over = {10, 20, 30, 255, 1, 2, 3, 0, 4, 5, 6, 2, 7, 8, 9};  // 255 + 256 + 2
    // The first 12 bytes are the default colour section plus entry 0's alpha; the appended alpha
    // runs total 513 entries again.
    std::vector<unsigned char> alphaOver(kDefaultStream, kDefaultStream + 12);
    alphaOver.insert(alphaOver.end(), {0xFF, 0x00, 0x00, 0x00, 0x02, 0x00});  // 255 + 256 + 2
    std::vector<unsigned char> full(kDefaultStream, kDefaultStream + 16);
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
        unsigned long length;
    } const cases[] = {
        {"colour counts 511 + 2", over, static_cast<unsigned long>(over.size())},
        {"alpha counts 511 + 2", alphaOver, static_cast<unsigned long>(alphaOver.size())},
        {"one byte short", full, 15},
        {"colour section only", full, 11},
        {"two bytes", full, 2},
        {"empty", full, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CGradient g;
        // A direct write that the known answers do not reflect; it must survive a failed Expand
        // and the answers must stay.
        g.Get()[3].Set(1, 2, 3, 4);  // unseen by the known answers
        const CGradient before(g);
        EXPECT_EQ(0, g.Expand(c.bytes.data(), c.length));
        EXPECT_EQ(All(before), All(g));
        EXPECT_EQ(1, g.IsGrayscale()) << "the answers stay";
    }
    CGradient g;
    // Without a length, Expand reads until the table is full; the run past 512 is refused all the
    // same.
    EXPECT_EQ(0, g.Expand(over.data())) << "a run past 512 without a length";
    EXPECT_EQ(0, g.Expand(nullptr, 16));
    // A null output buffer gives a length of 0.
    EXPECT_EQ(0UL, g.Compress(nullptr));
}

// Every entry's channels after a compress-expand round trip, against the original.
long RoundTripError(const CGradient& g, unsigned long* length) {
    // kMaxCompressedBytes is large enough for any table's stream.
    unsigned char buf[CGradient::kMaxCompressedBytes];
    *length = g.Compress(buf);
    CGradient e(0L);
    // 1 << 30 exceeds any channel difference, so a failed Expand fails the caller's bound.
    if (!e.Expand(buf, *length)) return 1 << 30;
    long worst = 0;
    for (long i = 0; i < CGradient::kEntries; ++i) {
        const Argb a = At(g, i), b = At(e, i);
        for (long d : {long(a.a) - long(b.a), long(a.r) - long(b.r), long(a.g) - long(b.g), long(a.b) - long(b.b)})
            worst = std::max(worst, std::abs(d));
    }
    return worst;
}

// Three kinds of table in turn: kind 0 random in every channel of every entry, kind 1 straight
// lines between nine knots 64 entries apart, kind 2 those lines plus noise of up to 1000 each way,
// clamped to 0..65535.
TEST(GradientStream, RoundTripsStayWithinFiveSteps) {
    // Every entry lies within 512 of its run's slope line from the exact anchor; the ends are
    // stored as high bytes: at most 1,300 in 16 bits (about five 8-bit steps).
    const long kMaxError = 1300;
    std::uint32_t seed = 12345;
    // Linear congruential generator; the top 24 bits of each state are returned.
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (int t = 0; t < 60; ++t) {
        SCOPED_TRACE(t);
        CGradient g(0L);
        const int kind = t % 3;
        unsigned long knots[4][9];
        for (auto& channel : knots)
            for (unsigned long& k : channel) k = next() % 65536;
        for (long i = 0; i < CGradient::kEntries; ++i) {
            unsigned long v[4];
            for (int c = 0; c < 4; ++c) {
                // At entry 512, k = 8 is the last knot, and there is no slope to add.
                const long k = i / 64, f = i % 64;
                long x = kind == 0 ? static_cast<long>(next() % 65536)
                                   : static_cast<long>(knots[c][k]) +
                                         (k < 8 ? (static_cast<long>(knots[c][k + 1]) - static_cast<long>(knots[c][k])) * f / 64 : 0);
                if (kind == 2) x = std::min(65535L, std::max(0L, x + static_cast<long>(next() % 2001) - 1000));
                v[c] = static_cast<unsigned long>(x);
            }
            g.SetColor(i, v[0], v[1], v[2], v[3]);
        }
        unsigned long length = 0;
        EXPECT_LE(RoundTripError(g, &length), kMaxError);
        EXPECT_GE(length, 16UL);
        // 3076 is the largest stream; see the zigzag below.
        EXPECT_LE(length, 3076UL);
    }

    // The largest stream: every entry its own run, exact at both ends.
    CGradient zigzag(0L);
    for (long i = 0; i < CGradient::kEntries; ++i) {
        const unsigned long v = i % 2 ? 65535 : 0;
        zigzag.SetColor(i, v, v, 65535 - v, v);
    }
    unsigned long length = 0;
    EXPECT_EQ(0, RoundTripError(zigzag, &length));
    // 3 bytes for entry 0 plus 512 four-byte colour runs, and 1 alpha byte plus 512 two-byte alpha
    // runs: 3 + 2048 + 1 + 1024 = 3076.
    EXPECT_EQ(3076UL, length);

    // Entry 511 off a straight ramp: the run ends before it rather than running over it to 512.
    CGradient notch;
    // The default ramp with only entry 511 black.
    notch.SetRGB(511, 0, 0, 0);
    EXPECT_LE(RoundTripError(notch, &length), kMaxError);
    EXPECT_GT(length, 16UL);
}

TEST(GradientStream, CodecAnswersTheBytesItTakes) {
    vxgrad::Entry e[vxgrad::kEntries];
    unsigned char bytes[40] = {0};
    std::copy(kDefaultStream, kDefaultStream + 16, bytes);
    bytes[16] = 0x77;  // what follows is not read
    // Expand answers the bytes it took: 16 of the 40, leaving the trailing byte unread.
    EXPECT_EQ(16u, vxgrad::Expand(bytes, sizeof bytes, e));
    // One byte short of the whole stream gives 0.
    EXPECT_EQ(0u, vxgrad::Expand(bytes, 15, e));
    CGradient g;
    unsigned char out[20];
    vxgrad::Entry v[vxgrad::kEntries];
    // Copies the default ramp into codec entries, narrowing each channel to 16 bits.
    for (long i = 0; i < CGradient::kEntries; ++i) {
        unsigned long a, r, gg, b;
        g.GetColor(i, a, r, gg, b);
        v[i] = vxgrad::Entry{std::uint16_t(a), std::uint16_t(r), std::uint16_t(gg), std::uint16_t(b)};
    }
    EXPECT_EQ(0u, vxgrad::Compress(v, out, 15)) << "does not fit";
    // Compress answers the bytes written when the stream fits the given capacity, and 0 when it
    // does not.
    EXPECT_EQ(16u, vxgrad::Compress(v, out, 16));
}

}  // namespace
