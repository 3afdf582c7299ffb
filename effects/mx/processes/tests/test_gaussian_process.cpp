// CGaussianProcess: commands and the settings record, the blur against a reference written line by
// line from the rules (cascade, final step, narrow areas, Weave and Block), the glow, the two
// walks, progress and abort.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "GaussianProcess.h"
#include "foundation/CMath.h"
#include "foundation/CmFormat.h"
#include "tile_runs.h"

using namespace nxfxtest;

namespace {

// --- reference ----------------------------------------------------------------------------------

long At(const std::vector<long>& v, long i) { return v[size_t(std::max(0L, std::min(i, long(v.size()) - 1)))]; }

// One line blurred to radius rk: [1 2 1] / 4 at s = 1, 2, 4, ... while s < rk (half the line when
// it is shorter than 2s), then (P, J, P) / 256 at the step reached.
std::vector<long> RefLine(std::vector<long> line, long rk) {
    const long n = long(line.size());
    long s = 1;
    // With rk = 3 the loop runs [1 2 1] / 4 at s = 1 and s = 2 and stops at s = 4, so the final
    // step below works at h = 4; with rk = 1 it runs no pass at all.
    for (; s < rk; s *= 2) {
        // A line shorter than twice the step uses half its length: n = 9 at s = 8 gives st = 4,
        // and n = 1 gives st = 0, which leaves the line as it was.
        const long st = n < 2 * s ? n / 2 : s;
        std::vector<long> next(line.size());
        // At clamps i ± st to the line's ends, so pixels past an edge repeat the edge value.
        for (long i = 0; i < n; ++i) next[size_t(i)] = (At(line, i - st) + 2 * line[size_t(i)] + At(line, i + st)) / 4;
        line = next;
    }
    long h = s;
    if (n < 2 * h) h = n / 2;
    // A one-pixel line halves h to 0, and the floor of 1 keeps the division on the next line
    // defined.
    if (h < 1) h = 1;
    // Worked: rk = 3, h = 4 gives p = 2 x 64 / 4 = 32 and j = 192, so (32, 192, 32) / 256; rk = 1,
    // h = 1 gives p = 64 and j = 128, which is [1 2 1] / 4 again.
    const long p = (2 * rk - h) * 64 / h, j = 256 - 2 * p;
    std::vector<long> out(line.size());
    for (long i = 0; i < n; ++i) out[size_t(i)] = (p * At(line, i - h) + j * line[size_t(i)] + p * At(line, i + h)) >> 8;
    return out;
}

// The blur of a picture: rows of the source, then columns of the row result (Blur) or of the
// source, combined by maximum (Weave) or minimum (Block).
Picture RefGaussian(const Picture& src, long intensity, long mode) {
    Picture dst = src;
    if (intensity == 0) return dst;
    // A zero intensity has already returned, so the floor of 1 only matters for negative input.
    const long r = std::max(1L, intensity);
    // The radius is halved per direction on its own: a 9 x 40 picture at radius 10 blurs rows with
    // 4 and columns with 10.
    const long rh = src.width < 2 * r ? src.width / 2 : r, rv = src.height < 2 * r ? src.height / 2 : r;
    for (long y = 0; y < src.height; ++y)
        for (long c = 0; c < src.bpp; ++c) {
            std::vector<long> line;
            for (long x = 0; x < src.width; ++x) line.push_back(src.At(x, y, c));
            const std::vector<long> v = RefLine(line, rh);
            for (long x = 0; x < src.width; ++x) dst.At(x, y, c) = u8(v[size_t(x)]);
        }
    for (long x = 0; x < src.width; ++x)
        for (long c = 0; c < src.bpp; ++c) {
            std::vector<long> line;
            // Blur feeds the columns the row result; Weave and Block blur the source's columns
            // instead, so the two directions stay separate until they are combined.
            for (long y = 0; y < src.height; ++y) line.push_back(mode == 0 ? dst.At(x, y, c) : src.At(x, y, c));
            const std::vector<long> v = RefLine(line, rv);
            for (long y = 0; y < src.height; ++y) {
                u8& d = dst.At(x, y, c);
                const long b = v[size_t(y)];
                // d still holds the row result here, so Weave keeps the larger and Block the
                // smaller of the row and column blurs.
                d = u8(mode == 0 ? b : (mode == 1 ? std::max<long>(d, b) : std::min<long>(d, b)));
            }
        }
    return dst;
}

// --- commands and record --------------------------------------------------------------------------

TEST(GaussianProcess, DefaultsAndIdentity) {
    CGaussianProcess p;
    EXPECT_EQ(F("gaus"), p.Identity());
    EXPECT_EQ(3, p.Params().intensity);
    EXPECT_EQ(0, p.Params().mode);
    EXPECT_EQ(0, p.GetCompositeValue());
    EXPECT_EQ(F("norm"), p.GetApplyMode());
    // The navigation user pointer must be the address of the parameter record itself, not a copy.
    EXPECT_EQ(static_cast<void*>(const_cast<CGaussianProcess::SParams*>(&p.Params())), static_cast<void*>(p.GetNavUser()));
    C2iVector tile, overlap;
    // The flag starts at 1 so that the test sees GetTileSize clear it.
    unsigned char flag = 1;
    p.GetTileSize(tile, overlap, flag);
    EXPECT_EQ(32000, tile.x);
    EXPECT_EQ(32, tile.y);
    // The overlap and the flag are checked together through their sum.
    EXPECT_EQ(0, overlap.x + overlap.y + flag);
}

TEST(GaussianProcess, CommandsKeepTheirRanges) {
    struct Case {
        const char* command;
        long value;
        long intensity, mode;
    };
    // The cases fit intensity = value / 50 capped at 100 with negatives kept at 0 (49 gives 0,
    // 1000 gives 20, 90000 gives 100); 'efct' takes 0..3 and otherwise leaves the default mode 0.
    const Case cases[] = {
        {"inty", 1, 0, 0},       {"inty", 49, 0, 0},      {"inty", 50, 1, 0},    {"inty", 1000, 20, 0},
        {"inty", 5000, 100, 0},  {"inty", 90000, 100, 0}, {"inty", -1000, 0, 0}, {"inty", -2147483647L, 0, 0},
        {"efct", 1, 3, 1},       {"efct", 3, 3, 3},       {"efct", 4, 3, 0},     {"efct", -1, 3, 0},
        {"efct", 0x7FFFFFFF, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.command << " " << c.value);
        CGaussianProcess p;
        // Clearing the dirty state first lets the check below show that the command set it again.
        p.MarkDirty(0);
        Set(p, c.command, c.value);
        EXPECT_EQ(c.intensity, p.Params().intensity);
        EXPECT_EQ(c.mode, p.Params().mode);
        EXPECT_TRUE(p.IsParamsDirty() && p.IsProcessDirty());
    }
    CGaussianProcess p;
    Set(p, "efct", 2);
    Set(p, "efct", 9);
    EXPECT_EQ(2, p.Params().mode) << "an unknown mode leaves the mode as it was";
    Set(p, "comp", 77);
    Set(p, "aply", long(F("lght")));
    Set(p, "inty", 800);
    EXPECT_EQ(77, p.GetCompositeValue());
    EXPECT_EQ(F("lght"), p.GetApplyMode());
    // 'rset' restores the intensity and mode along with the mix and apply mode set just above.
    Set(p, "rset", 0);
    EXPECT_EQ(3, p.Params().intensity);
    EXPECT_EQ(0, p.Params().mode);
    EXPECT_EQ(0, p.GetCompositeValue());
    EXPECT_EQ(F("norm"), p.GetApplyMode());
    p.MarkDirty(0);
    Set(p, "what", 5);
    EXPECT_TRUE(p.IsParamsDirty()) << "every command marks the process dirty";
}

TEST(GaussianProcess, RandomNeverPicksDiamond) {
    // A fixed seed makes the 300 draws repeat from run to run.
    CMath::gs_.SetSeed(12345);
    CGaussianProcess p;
    int seen[3] = {0, 0, 0};
    for (int i = 0; i < 300; ++i) {
        // Each round starts from Diamond (3), so a draw must move the mode into 0..2 rather than
        // just leave it.
        Set(p, "efct", 3);
        Set(p, "rand", 0);
        ASSERT_GE(p.Params().mode, 0);
        ASSERT_LE(p.Params().mode, 2);
        ASSERT_GE(p.GetCompositeValue(), 0);
        ASSERT_LE(p.GetCompositeValue(), 99);
        ++seen[p.Params().mode];
    }
    // The product is above zero only if each of the three modes was drawn at least once.
    EXPECT_GT(seen[0] * seen[1] * seen[2], 0) << "Blur, Weave and Block all come up";
}

// Record layout, four 32-bit fields in 16 bytes: mix, apply mode, intensity, mode.
void PutRecord(unsigned char* r, long mix, unsigned long apply, long intensity, long mode) {
    vx::cmf::Put32(r, std::uint32_t(mix));
    vx::cmf::Put32(r + 4, std::uint32_t(apply));
    vx::cmf::Put32(r + 8, std::uint32_t(intensity));
    vx::cmf::Put32(r + 12, std::uint32_t(mode));
}

TEST(GaussianProcess, SettingsRecordClampsAndRoundTrips) {
    EXPECT_EQ(F("Gssn"), CGaussianProcess::kRecordType);
    EXPECT_EQ(16u, CGaussianProcess::kRecordBytes);
    struct Case {
        long mix, intensity, mode;
        long wantMix, wantIntensity, wantMode;
    };
    // The mix is kept to 0..255 and the intensity to 0..100; modes 7 and -1 fall outside 0..3 and
    // leave the mode 1 set by 'efct' below.
    const Case cases[] = {
        {300, 5, 1, 255, 5, 1},   {-4, 5, 2, 0, 5, 2},        {255, 101, 3, 255, 100, 3},
        {10, -7, 0, 10, 0, 0},    {10, 20, 7, 10, 20, 1},     {10, 20, -1, 10, 20, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mix << " " << c.intensity << " " << c.mode);
        CGaussianProcess p;
        Set(p, "efct", 1);
        unsigned char r[16];
        PutRecord(r, c.mix, F("subt"), c.intensity, c.mode);
        p.MarkDirty(0);
        // A third argument of 0 reads the record into the process; 1 (used below) writes the
        // process into the record.
        ASSERT_EQ(1, p.ExchangeRecord(r, 16, 0));
        EXPECT_EQ(c.wantMix, p.GetCompositeValue());
        EXPECT_EQ(F("subt"), p.GetApplyMode());
        EXPECT_EQ(c.wantIntensity, p.Params().intensity);
        EXPECT_EQ(c.wantMode, p.Params().mode) << "a mode outside 0..3 keeps the current one";
        EXPECT_TRUE(p.IsParamsDirty());
    }
    CGaussianProcess a, b;
    Set(a, "inty", 650);
    Set(a, "efct", 3);
    Set(a, "comp", 40);
    Set(a, "aply", long(F("lxor")));
    unsigned char r[16] = {};
    ASSERT_EQ(1, a.ExchangeRecord(r, 16, 1));
    EXPECT_EQ(40u, vx::cmf::Get32(r));
    EXPECT_EQ(F("lxor"), vx::cmf::Get32(r + 4));
    // 650 / 50 is stored as intensity 13.
    EXPECT_EQ(13u, vx::cmf::Get32(r + 8));
    EXPECT_EQ(3u, vx::cmf::Get32(r + 12));
    ASSERT_EQ(1, b.ExchangeRecord(r, 16, 0));
    // The whole parameter record, compared byte for byte, must survive the write and read.
    EXPECT_EQ(0, std::memcmp(&a.Params(), &b.Params(), sizeof(CGaussianProcess::SParams)));
}

// --- the blur -------------------------------------------------------------------------------------

TEST(GaussianProcess, BlurMatchesTheReference) {
    struct Case {
        long w, h, bpp, intensity, mode;
    };
    // The sizes include areas narrower than twice the radius (9 wide at 10, 5 high at 10, 1 wide,
    // 3 x 2 at 100), so the halved radius and one-pixel lines are compared with the reference as
    // well.
    const Case cases[] = {
        {40, 37, 3, 1, 0},  {40, 37, 3, 2, 0},  {40, 37, 1, 3, 0},  {40, 37, 4, 5, 0},  {70, 66, 3, 8, 0},
        {70, 66, 3, 13, 0}, {45, 70, 1, 40, 0}, {33, 35, 3, 7, 1},  {33, 35, 4, 6, 2},  {70, 40, 3, 17, 1},
        {9, 70, 3, 10, 0},  {70, 5, 3, 10, 2},  {1, 40, 3, 4, 0},   {40, 1, 4, 4, 1},   {3, 2, 1, 100, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << "x" << c.bpp << " intensity " << c.intensity << " mode "
                                        << c.mode);
        const Picture src = MakePicture(c.w, c.h, c.bpp, unsigned(c.intensity));
        const Picture want = RefGaussian(src, c.intensity, c.mode);
        Picture got = src;
        CGaussianProcess p;
        // intensity x 50 is the command value that the 'inty' rule turns back into exactly
        // intensity.
        Set(p, "inty", c.intensity * 50);
        Set(p, "efct", c.mode);
        ASSERT_EQ(c.intensity, p.Params().intensity);
        // CiRect takes top, left, bottom, right, so this is the whole picture.
        RunTiled(p, got, CiRect(0, 0, c.h, c.w), false);
        // FirstDifference returns an empty string when the two pictures match.
        EXPECT_EQ("", FirstDifference(want, got));
    }
}

// An area narrower than twice the radius blurs its rows with half its width as the radius; the
// area is blurred on its own pixels only.
TEST(GaussianProcess, NarrowAreaUsesHalfItsWidth) {
    const Picture src = MakePicture(60, 50, 3, 4);
    // Top 6, left 20, bottom 46, right 29; the 40 rows are not narrow, so the columns keep radius
    // 10.
    const CiRect area(6, 20, 46, 29);  // 9 wide, 40 high; radius 10
    Picture got = src;
    CGaussianProcess p;
    Set(p, "inty", 500);
    RunTiled(p, got, area, false);
    // The reference runs on the crop alone, so edge clamping happens at the area's border and
    // nothing outside it is read.
    const Picture want = RefGaussian(Crop(src, area), 10, 0);
    EXPECT_EQ("", FirstDifference(want, Crop(got, area)));
    // The row radius is 4 there (the cascade at steps 1 and 2, the final [1 2 1] / 4 at 4); with
    // the full radius of 10 the rows would come out otherwise.
    std::vector<long> line;
    // A ramp 0, 30, ..., 240 makes the two radii give different results.
    for (long x = 0; x < 9; ++x) line.push_back(x * 30);
    EXPECT_NE(RefLine(line, 4), RefLine(line, 10));
}

TEST(GaussianProcess, IntensityZeroLeavesBlurWeaveAndBlockUnchanged) {
    for (long mode = 0; mode < 3; ++mode) {
        SCOPED_TRACE(mode);
        const Picture src = MakePicture(50, 45, 3, 9);
        Picture got = src;
        CGaussianProcess p;
        // 20 / 50 truncates to intensity 0.
        Set(p, "inty", 20);
        Set(p, "efct", mode);
        ASSERT_EQ(0, p.Params().intensity);
        RunTiled(p, got, CiRect(0, 0, 45, 50), false);
        EXPECT_EQ("", FirstDifference(src, got));
    }
}

// Intensity 1: one [1 2 1] / 4 pass along every row, then one down every column.
TEST(GaussianProcess, IntensityOneIsOneThreeTapPassPerDirection) {
    const Picture src = MakePicture(34, 36, 4, 2);
    Picture want = src;
    for (long y = 0; y < src.height; ++y)
        for (long x = 0; x < src.width; ++x)
            for (long c = 0; c < 4; ++c)
                want.At(x, y, c) = u8((src.At(std::max(0L, x - 1), y, c) + 2 * src.At(x, y, c) +
                                       src.At(std::min(src.width - 1, x + 1), y, c)) >> 2);
    // The column pass needs the finished row result as input while it overwrites want, hence this
    // copy.
    const Picture rows = want;
    for (long y = 0; y < src.height; ++y)
        for (long x = 0; x < src.width; ++x)
            for (long c = 0; c < 4; ++c)
                want.At(x, y, c) = u8((rows.At(x, std::max(0L, y - 1), c) + 2 * rows.At(x, y, c) +
                                       rows.At(x, std::min(src.height - 1, y + 1), c)) >> 2);
    Picture got = src;
    CGaussianProcess p;
    Set(p, "inty", 50);
    RunTiled(p, got, CiRect(0, 0, 36, 34), false);
    EXPECT_EQ("", FirstDifference(want, got));
}

// One bright pixel: Weave leaves a horizontal and a vertical streak through it; one dark pixel:
// Block leaves a dark cross. Everything off the two lines keeps its value.
TEST(GaussianProcess, WeaveAndBlockDrawCrosses) {
    struct Case {
        long mode;
        u8 ground, spot;
    };
    const Case cases[] = {{1, 20, 250}, {2, 200, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // The spot sits off the centre in both directions, so the checks do not depend on
        // symmetry.
        const long W = 41, H = 39, cx = 20, cy = 17;
        Picture pic(W, H, 1);
        std::fill(pic.bytes.begin(), pic.bytes.end(), c.ground);
        pic.At(cx, cy, 0) = c.spot;
        CGaussianProcess p;
        // 300 / 50 gives radius 6.
        Set(p, "inty", 300);
        Set(p, "efct", c.mode);
        RunTiled(p, pic, CiRect(0, 0, H, W), false);
        int onRow = 0, onColumn = 0;
        for (long y = 0; y < H; ++y)
            for (long x = 0; x < W; ++x) {
                const u8 v = pic.At(x, y, 0);
                // Off the spot's row and column, both blurs see only the flat ground, so max or
                // min gives back the ground exactly.
                if (x != cx && y != cy) {
                    ASSERT_EQ(c.ground, v) << x << "," << y;
                    continue;
                }
                // The spot pixel itself is counted on the row.
                if (v != c.ground) (y == cy ? onRow : onColumn)++;
            }
        EXPECT_GE(onRow, 7) << "a horizontal streak";
        EXPECT_GE(onColumn, 6) << "a vertical streak";
    }
}

TEST(GaussianProcess, DiamondFallOff) {
    // The table covers the ends of the range: full strength at 0, none at 20 and beyond.
    EXPECT_EQ(65535, CGaussianProcess::DiamondFalloff(0));
    EXPECT_EQ(0, CGaussianProcess::DiamondFalloff(20)) << "x = 1: no fall-off";
    const long d10 = CGaussianProcess::DiamondFalloff(10);
    EXPECT_GT(d10, 0);
    EXPECT_LT(d10, 65535);
    EXPECT_EQ(0, CGaussianProcess::DiamondFalloff(100)) << "never below 0";
}

// Intensity 20: every row takes its maximum, then every column: each channel ends at the picture's
// maximum of that channel. Stronger settings (from a record or a large command value) spread no
// further instead of lifting pixels past white.
TEST(GaussianProcess, DiamondAtTwentySpreadsRowThenColumnMaxima) {
    // These values give intensities 20, 30 and 100 under the /50 rule with its cap.
    for (long value : {1000L, 1500L, 5000L}) {
        SCOPED_TRACE(value);
        Picture pic = MakePicture(45, 40, 3, 5);
        // Halving keeps every other byte at 127 or below, so the three planted values are the
        // maxima of channels 0, 1 and 2.
        for (auto& b : pic.bytes) b = u8(b / 2);
        pic.At(3, 30, 0) = 201;
        pic.At(40, 2, 1) = 199;
        pic.At(22, 22, 2) = 198;
        CGaussianProcess p;
        Set(p, "inty", value);
        Set(p, "efct", 3);
        RunTiled(p, pic, CiRect(0, 0, 40, 45), false);
        const u8 want[3] = {201, 199, 198};
        for (long y = 0; y < 40; ++y)
            for (long x = 0; x < 45; ++x)
                for (long c = 0; c < 3; ++c) ASSERT_EQ(want[c], pic.At(x, y, c)) << x << "," << y << "," << c;
    }
}

// Below 20 a bright pixel's glow falls off in a diamond: along the row and column by d / 256 a
// pixel, weaker off the axes.
TEST(GaussianProcess, DiamondGlowFallsOffLinearly) {
    const long W = 31, H = 31;
    Picture pic(W, H, 1);
    pic.At(15, 15, 0) = 255;
    CGaussianProcess p;
    // 600 / 50 gives intensity 12.
    Set(p, "inty", 600);  // 12
    Set(p, "efct", 3);
    const long d = CGaussianProcess::DiamondFalloff(12);
    RunTiled(p, pic, CiRect(0, 0, H, W), false);
    for (long k = 1; k < 5; ++k) {
        // The peak is taken as 255 << 8 = 65280, less k steps of d, then shifted back to a byte
        // and floored at 0.
        const long e = (255L << 8) - k * d;
        const u8 want = u8(e > 0 ? e >> 8 : 0);
        EXPECT_EQ(want, pic.At(15 + k, 15, 0)) << k;
        EXPECT_EQ(want, pic.At(15, 15 - k, 0)) << k;
    }
    // On the diagonal two pixels out from the centre, the glow must be weaker than at the same
    // distance along the row, yet not gone.
    EXPECT_LT(pic.At(17, 17, 0), pic.At(17, 15, 0));
    EXPECT_GT(pic.At(17, 17, 0), 0);
}

// The apply step runs once, after the column pass: 'diff' at mix 0 leaves |blur - source|.
TEST(GaussianProcess, ApplyModeAfterBothPasses) {
    const Picture src = MakePicture(40, 40, 3, 8);
    const Picture blur = RefGaussian(src, 4, 0);
    Picture got = src;
    CGaussianProcess p;
    // 200 / 50 gives radius 4, matching the reference above; the default mix of 0 leaves the apply
    // step alone to decide the output.
    Set(p, "inty", 200);
    Set(p, "aply", long(F("diff")));
    RunTiled(p, got, CiRect(0, 0, 40, 40), false);
    for (size_t i = 0; i < got.bytes.size(); ++i)
        ASSERT_EQ(std::abs(int(blur.bytes[i]) - int(src.bytes[i])), int(got.bytes[i])) << i;
}

// A negative radius reaching the line buffer was the fault: the command keeps it at 0, and the
// run changes nothing.
TEST(GaussianProcess, NegativeIntensityIsKeptAtZero) {
    for (long mode = 0; mode < 4; ++mode) {
        SCOPED_TRACE(mode);
        CGaussianProcess p;
        Set(p, "efct", mode);
        // Both the reading (0) and a run that changes nothing are checked for all four modes,
        // Diamond included.
        Set(p, "inty", -5000);
        EXPECT_EQ(0, p.Params().intensity);
        const Picture src = MakePicture(36, 35, 3, 3);
        Picture got = src;
        RunTiled(p, got, CiRect(0, 0, 35, 36), false);
        EXPECT_EQ("", FirstDifference(src, got));
    }
}

// --- walk, progress, abort ----------------------------------------------------------------------

TEST(GaussianProcess, WalksRowBandsThenColumnBands) {
    CGaussianProcess p;
    // Size 100 x 70 and an area from row 3 to 70 and column 5 to 90: 67 rows and 85 columns.
    CNavProcess::CProcessData d(nullptr, nullptr, nullptr, C2iVector(100, 70), CiRect(3, 5, 70, 90));
    std::vector<CiRect> tiles;
    std::vector<long> passes;
    while (p.AdvanceProcessAreas(d, 0)) {
        tiles.push_back(d.tile);
        passes.push_back(p.Pass());
        // Guards against a walk that never ends.
        ASSERT_LT(tiles.size(), 20u);
    }
    // Row bands are 32 high, the tile height from GetTileSize (3-35, 35-67, 67-70); column bands
    // are 32 wide (5-37, 37-69, 69-90).
    const CiRect want[] = {CiRect(3, 5, 35, 90),  CiRect(35, 5, 67, 90),  CiRect(67, 5, 70, 90),
                           CiRect(3, 5, 70, 37),  CiRect(3, 37, 70, 69),  CiRect(3, 69, 70, 90)};
    ASSERT_EQ(6u, tiles.size());
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(want[i].top, tiles[i].top) << i;
        EXPECT_EQ(want[i].left, tiles[i].left) << i;
        EXPECT_EQ(want[i].bottom, tiles[i].bottom) << i;
        EXPECT_EQ(want[i].right, tiles[i].right) << i;
        EXPECT_EQ(i < 3 ? 1 : 2, passes[i]) << i;
    }
    // After the last band both the tile and the read area come back empty.
    EXPECT_TRUE(d.tile.Empty() && d.readArea.Empty());
    // The next walk starts again with the rows.
    ASSERT_EQ(1, p.AdvanceProcessAreas(d, 0));
    EXPECT_EQ(1, p.Pass());
    EXPECT_EQ(35, d.tile.bottom);
}

// The callbacks are captureless lambdas, so what they record and read lives in these globals.
std::vector<std::pair<long, long>> gProgress;
int gAbortAfter = -1;

TEST(GaussianProcess, ProgressCoversRowsThenColumnsAndAbortStopsATile) {
    gProgress.clear();
    gAbortAfter = -1;
    const Picture src = MakePicture(70, 40, 3, 6);
    Picture pic = src;
    CGaussianProcess p;
    p.SetProgressProc([](long done, long total) { gProgress.push_back({done, total}); });
    // At -1 it never aborts; at n it answers 1 only on call n + 1, counting from 0.
    p.SetAbortProc([]() -> unsigned char { return gAbortAfter >= 0 && gAbortAfter-- == 0 ? 1 : 0; });
    RunTiled(p, pic, CiRect(0, 0, 40, 70), false);
    // The total is height + width = 40 + 70. The rows report 32 and 40, then the columns add 32,
    // 32 and 6 onto 40.
    const std::pair<long, long> want[] = {{32, 110}, {40, 110}, {72, 110}, {104, 110}, {110, 110}};
    ASSERT_EQ(5u, gProgress.size());
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(want[i], gProgress[i]) << i;
    EXPECT_FALSE(p.Aborted());

    // A selection: progress runs from the area's edges.
    gProgress.clear();
    pic = src;
    // The area is 30 high and 50 wide, total 80; its 30 rows fit in one band, then the columns add
    // 32 and 18.
    RunTiled(p, pic, CiRect(10, 20, 40, 70), false);
    ASSERT_EQ(3u, gProgress.size());
    EXPECT_EQ(std::make_pair(30L, 80L), gProgress[0]);
    EXPECT_EQ(std::make_pair(62L, 80L), gProgress[1]);
    EXPECT_EQ(std::make_pair(80L, 80L), gProgress[2]);

    // An abort answer stops the call: the destination holds the source copied by the set-up and
    // the process stays dirty.
    gAbortAfter = 0;
    pic = src;
    CGaussianProcess q;
    Set(q, "inty", 400);
    q.SetAbortProc([]() -> unsigned char { return gAbortAfter >= 0 && gAbortAfter-- == 0 ? 1 : 0; });
    RunWhole(q, pic, CiRect(0, 0, 40, 70), false);
    EXPECT_TRUE(q.Aborted());
    EXPECT_TRUE(q.IsProcessDirty());
    EXPECT_EQ("", FirstDifference(src, pic));
}

}  // namespace
