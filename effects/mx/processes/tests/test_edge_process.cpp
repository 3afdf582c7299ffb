// CEdgeProcess: the compass kernels, Normal, Soft and Directional against a reference written
// pixel by pixel from the formulas, inversion, edges of the image, the apply step over a source
// read with margins, commands and the settings record, progress and abort.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "EdgeProcess.h"
#include "foundation/CmFormat.h"
#include "tile_runs.h"

using namespace nxfxtest;

namespace {

// --- reference ----------------------------------------------------------------------------------

long Px(const Picture& p, long x, long y, long c) {
    // Coordinates are clamped into the image, so a neighbour past an edge repeats the nearest edge
    // pixel; for example, x = -1 reads column 0.
    return p.At(std::max(0L, std::min(x, p.width - 1)), std::max(0L, std::min(y, p.height - 1)), c);
}

// Clamps to 0..255, then XORs with 0 or 0xFF, so an inverted value v becomes 255 - v.
u8 Out(long v, long invert) { return u8(std::max(0L, std::min(v, 255L)) ^ invert); }

// The edge picture of the whole source (neighbours past the image are the nearest edge pixel).
Picture RefEdge(const Picture& src, long intensity, long mode, long direction) {
    Picture dst = src;
    // Takes the stored intensity, which is a tenth of the 'inty' value. For example, intensity -12
    // gives h = 60 and invert = 0xFF.
    const long h = std::labs(5 * intensity), invert = 5 * intensity < 0 ? 0xFF : 0;
    long k[9];
    // Fills k for the direction; every tested kernel returns 256 as the divisor.
    const long divisor = CEdgeProcess::RotateCompassKernel(h, direction, k);
    for (long y = 0; y < src.height; ++y)
        for (long x = 0; x < src.width; ++x)
            for (long c = 0; c < src.bpp; ++c) {
                auto n = [&](long dx, long dy) { return Px(src, x + dx, y + dy, c); };
                // A is the pixel above, B below, L left and R right, with the four diagonal
                // neighbours named by pairs.
                const long C = n(0, 0), A = n(0, -1), B = n(0, 1), L = n(-1, 0), R = n(1, 0);
                const long AL = n(-1, -1), AR = n(1, -1), BL = n(-1, 1), BR = n(1, 1);
                long v;
                // Directional: a C++ integer division that truncates toward zero. Negative sums
                // stay negative until Out clamps them to 0.
                if (mode == 2) {
                    const long sum = k[0] * AL + k[1] * A + k[2] * AR + k[3] * L + k[4] * C + k[5] * R + k[6] * BL +
                                     k[7] * B + k[8] * BR;
                    v = sum / divisor;
                } else if (mode == 1) {
                    // Soft. f truncates, so h = 15 gives 15 from 15.36. Opposite-pair differences
                    // are weighted 5 and 4, the eight differences from the centre count twice, and
                    // the total is shifted right by 13.
                    const long f = long(h * 1.024), s = std::labs(A - C) + std::labs(B - C) + std::labs(L - C) +
                                                          std::labs(R - C) + std::labs(AL - C) + std::labs(AR - C) +
                                                          std::labs(BL - C) + std::labs(BR - C);
                    v = (f * (5 * (std::labs(R - L) + std::labs(B - A)) + 4 * (std::labs(AL - BR) + std::labs(BL - AR)) +
                              2 * s)) >> 13;
                } else {
                    // Mode 0 (Normal) scales h by 2.048, so h = 15 gives 30; modes 3 and 4 land
                    // here too and use h unscaled.
                    const long f = mode == 0 ? long(h * 2.048) : h;
                    v = (f * (512 * (std::labs(R - L) + std::labs(B - A)) + 362 * (std::labs(AL - BR) + std::labs(BL - AR)))) >>
                        16;
                }
                dst.At(x, y, c) = Out(v, invert);
            }
    return dst;
}

// --- kernels --------------------------------------------------------------------------------------

TEST(EdgeProcess, CompassKernels) {
    // Expected kernels, row by row from the top left. At direction 0 with u = 15, the top row and
    // the side weights are +u, the bottom row is -u, and the centre is -2u.
    struct Case {
        long u, direction;
        long kernel[9];
    };
    const Case cases[] = {
        {15, 0, {15, 15, 15, 15, -30, 15, -15, -15, -15}},
        {15, 45, {14, 15, 15, -15, -30, 15, -15, -14, 15}},
        {15, 90, {-14, 14, 14, -14, -30, 14, -14, 14, 14}},
        {15, 22, {14, 14, 14, 0, -30, 14, -14, -14, 0}},
        {15, 180, {-14, -14, -14, 14, -30, 14, 14, 14, 14}},
        {0, 77, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "u " << c.u << " direction " << c.direction);
        long k[9];
        EXPECT_EQ(256, CEdgeProcess::RotateCompassKernel(c.u, c.direction, k));
        for (int i = 0; i < 9; ++i) EXPECT_EQ(c.kernel[i], k[i]) << "weight " << i;
    }
    // At every angle the weights sum to about 0 (truncation moves the sum by less than 8), so the
    // divisor stays 256.
    for (long u : {5L, 15L, 100L, 500L})
        for (long d = 0; d <= 360; ++d) {
            long k[9];
            ASSERT_EQ(256, CEdgeProcess::RotateCompassKernel(u, d, k)) << u << " " << d;
            long sum = 0;
            for (long w : k) sum += w;
            ASSERT_LE(std::labs(sum), 8) << u << " " << d;
            ASSERT_EQ(-2 * u, k[4]);
        }
}

// --- pixels -------------------------------------------------------------------------------------

TEST(EdgeProcess, ModesMatchTheReference) {
    struct Case {
        long bpp, intensity, mode, direction;
    };
    // Covers all three layouts, negative intensities (inverted), modes 3 and 4 (the unscaled
    // branch of the reference) and intensities of ±1.
    const Case cases[] = {
        {3, 3, 0, 0},    {1, 30, 0, 0},   {4, -12, 0, 0}, {3, 3, 1, 0},     {1, 70, 1, 0},  {4, -100, 1, 0},
        {3, 3, 2, 0},    {3, 20, 2, 45},  {1, 9, 2, 22},  {4, -15, 2, 300}, {3, 100, 2, 360}, {3, 5, 3, 0},
        {1, -30, 4, 0},  {3, 1, 0, 0},    {3, -1, 1, 0},
    };
    // Rectangles are read as top, left, bottom, right, matching the check below. The inner area's
    // border pixels take neighbours from the source outside it, as the reference does.
    const CiRect areas[] = {CiRect(0, 0, 70, 50), CiRect(5, 3, 66, 49)};
    for (const Case& c : cases)
        for (const CiRect& area : areas) {
            SCOPED_TRACE(testing::Message() << c.bpp << " bytes, intensity " << c.intensity << " mode " << c.mode
                                            << " direction " << c.direction << " area left " << area.left);
            // Seeding by mode gives each mode a different picture.
            const Picture src = MakePicture(50, 70, c.bpp, unsigned(c.mode + 3));
            const Picture ref = RefEdge(src, c.intensity, c.mode, c.direction);
            Picture got = src;
            CEdgeProcess p;
            // The command takes ten times the intensity the reference uses.
            Set(p, "inty", c.intensity * 10);
            Set(p, "efct", c.mode);
            Set(p, "drct", c.direction);
            RunTiled(p, got, area, false);
            for (long y = 0; y < 70; ++y)
                for (long x = 0; x < 50; ++x) {
                    // Pixels outside the area must keep their source bytes.
                    const bool in = y >= area.top && y < area.bottom && x >= area.left && x < area.right;
                    for (long b = 0; b < c.bpp; ++b)
                        ASSERT_EQ(in ? ref.At(x, y, b) : src.At(x, y, b), got.At(x, y, b)) << x << "," << y << "," << b;
                }
        }
}

// Intensity 0 gives black in every mode; -1 gives white where there is no edge.
TEST(EdgeProcess, ZeroIsBlackAndMinusOneWhiteOnFlatAreas) {
    for (long mode = 0; mode <= 4; ++mode) {
        SCOPED_TRACE(mode);
        Picture pic = MakePicture(40, 40, 3, 2);
        CEdgeProcess zero;
        Set(zero, "efct", mode);
        // 5 / 10 truncates to 0, so h = 0 and every mode gives 0 with no inversion.
        Set(zero, "inty", 5);
        ASSERT_EQ(0, zero.Params().intensity);
        RunTiled(zero, pic, CiRect(0, 0, 40, 40), false);
        for (u8 b : pic.bytes) ASSERT_EQ(0, b);

        Picture flat(40, 40, 3);
        std::fill(flat.bytes.begin(), flat.bytes.end(), u8(93));
        CEdgeProcess minus;
        Set(minus, "efct", mode);
        // -10 stores -1, so h = 5 with inversion. On a flat area every difference is 0, and at
        // direction 0 the weights (5, 5, 5, 5, -10, 5, -5, -5, -5) sum to exactly 0, so v = 0 and
        // each byte becomes 0 ^ 0xFF = 255.
        Set(minus, "inty", -10);
        ASSERT_EQ(-1, minus.Params().intensity);
        RunTiled(minus, flat, CiRect(0, 0, 40, 40), false);
        for (u8 b : flat.bytes) ASSERT_EQ(255, b);
    }
}

// One pixel wide: the only pixel is its own left and right neighbour.
TEST(EdgeProcess, OnePixelWideImage) {
    for (long mode = 0; mode <= 2; ++mode) {
        SCOPED_TRACE(mode);
        Picture pic(1, 40, 3);
        for (long y = 0; y < 40; ++y)
            for (long c = 0; c < 3; ++c) pic.At(0, y, c) = u8((y * 37 + c * 11) % 256);
        // Intensity 20 matches the 'inty' 200 set below.
        const Picture ref = RefEdge(pic, 20, mode, 90);
        CEdgeProcess p;
        Set(p, "inty", 200);
        Set(p, "efct", mode);
        Set(p, "drct", 90);
        // All 40 rows of the single column.
        RunTiled(p, pic, CiRect(0, 0, 40, 1), false);
        EXPECT_EQ("", FirstDifference(ref, pic));
    }
    // Normal on a one-pixel-wide column: only the vertical and the diagonal terms count.
    Picture col(1, 3, 1);
    col.At(0, 0, 0) = 10;
    col.At(0, 1, 0) = 50;
    col.At(0, 2, 0) = 130;
    // 2.048 × 15 = 30.72, truncated to 30.
    CEdgeProcess p;  // intensity 3: h = 15, scaled to 30
    RunTiled(p, col, CiRect(0, 0, 3, 1), false);
    EXPECT_EQ(u8((30 * (512 * 120 + 362 * 240)) >> 16), col.At(0, 1, 0));
}

// The source of a tile carries a one-pixel margin; the apply step combines every result pixel
// with the source pixel under it, not with the one a margin away. With the mix at 255 the result
// is the source itself.
TEST(EdgeProcess, ApplyStepLinesTheSourceUpWithTheTile) {
    // At mix 255 each of these modes must give back the source unchanged.
    const unsigned long modes[] = {F("norm"), F("diff"), F("add ")};
    for (unsigned long m : modes) {
        SCOPED_TRACE(m);
        const Picture src = MakePicture(60, 70, 3, 7);
        Picture got = src;
        CEdgeProcess p;
        Set(p, "aply", long(m));
        Set(p, "comp", 255);
        // An inner area, so each tile's one-pixel source margin comes from pixels outside the
        // area.
        RunTiled(p, got, CiRect(4, 3, 66, 57), false);
        EXPECT_EQ("", FirstDifference(src, got));
    }
    // 'diff' at mix 0: |edge - source| at the same place.
    const Picture src = MakePicture(60, 70, 3, 7);
    // The default settings: intensity 3, Normal mode, direction 0.
    const Picture edge = RefEdge(src, 3, 0, 0);
    Picture got = src;
    CEdgeProcess p;
    Set(p, "aply", long(F("diff")));
    RunTiled(p, got, CiRect(0, 0, 70, 60), false);
    for (size_t i = 0; i < got.bytes.size(); ++i)
        ASSERT_EQ(std::abs(int(edge.bytes[i]) - int(src.bytes[i])), int(got.bytes[i])) << i;
}

// --- commands, record, progress -------------------------------------------------------------------

TEST(EdgeProcess, CommandsKeepTheirRanges) {
    // 'inty' is kept to ±1000 and divided by 10 with truncation toward zero: 9 gives 0 and -10
    // gives -1. 'drct' and 'rota' are both kept to 0..360 and set the same field; 'efct' keeps
    // values up to 4.
    struct Case {
        const char* command;
        long value;
        long intensity, mode, direction;
    };
    const Case cases[] = {
        {"inty", 1000, 100, 0, 0},  {"inty", 9, 0, 0, 0},     {"inty", -10, -1, 0, 0}, {"inty", 30000, 100, 0, 0},
        {"inty", -5000, -100, 0, 0}, {"drct", 359, 3, 0, 359}, {"drct", 400, 3, 0, 360}, {"drct", -30, 3, 0, 0},
        {"rota", 720, 3, 0, 360},   {"rota", 45, 3, 0, 45},   {"efct", 2, 3, 2, 0},     {"efct", 4, 3, 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.command << " " << c.value);
        CEdgeProcess p;
        // Clearing the flag first shows that the command itself marks the parameters dirty.
        p.MarkDirty(0);
        Set(p, c.command, c.value);
        EXPECT_EQ(c.intensity, p.Params().intensity);
        EXPECT_EQ(c.mode, p.Params().mode);
        EXPECT_EQ(c.direction, p.Params().direction);
        EXPECT_TRUE(p.IsParamsDirty());
    }
    CEdgeProcess p;
    EXPECT_EQ(F("edge"), p.Identity());
    Set(p, "inty", 500);
    Set(p, "comp", 12);
    // Reset restores intensity 3 and mix 0.
    Set(p, "rset", 0);
    EXPECT_EQ(3, p.Params().intensity);
    EXPECT_EQ(0, p.GetCompositeValue());
    C2iVector tile, overlap;
    unsigned char flag = 1;
    // Tiles are 32000 wide and 32 rows tall, with a one-pixel overlap each way: the margin the 3 x
    // 3 neighbourhood needs.
    p.GetTileSize(tile, overlap, flag);
    EXPECT_EQ(32000, tile.x);
    EXPECT_EQ(32, tile.y);
    EXPECT_EQ(1, overlap.x);
    EXPECT_EQ(1, overlap.y);
    // Over 100 draws, 'rand' must always leave the mix below 100.
    for (int i = 0; i < 100; ++i) {
        Set(p, "rand", 0);
        ASSERT_LT(p.GetCompositeValue(), 100);
    }
}

// A new or reset process combines by 'norm' (Edge's own Normal mode shares the name, not the
// code), so a mix set alone blends the source back: at 255 the result is the source.
TEST(EdgeProcess, StartsWithTheNormalApplyMode) {
    // The reset case first sets another mode, so the reset itself must restore 'norm'.
    const Picture src = MakePicture(40, 50, 3, 5);
    for (bool reset : {false, true}) {
        SCOPED_TRACE(reset ? "reset" : "new");
        CEdgeProcess p;
        if (reset) {
            Set(p, "aply", long(F("lxor")));
            Set(p, "rset", 0);
        }
        EXPECT_EQ(F("norm"), p.GetApplyMode());
        Set(p, "comp", 255);
        Picture got = src;
        RunTiled(p, got, CiRect(0, 0, 50, 40), false);
        EXPECT_EQ("", FirstDifference(src, got));
    }
}

// Five 32-bit fields: mix, apply mode, intensity, mode and direction. From the cases, they are
// kept to 0..255, -100..100, 0..4 and 0..360; the apply mode is taken as stored.
TEST(EdgeProcess, SettingsRecordClampsAndRoundTrips) {
    EXPECT_EQ(F("FnEd"), CEdgeProcess::kRecordType);
    EXPECT_EQ(20u, CEdgeProcess::kRecordBytes);
    struct Case {
        long mix, intensity, mode, direction;
        long wantMix, wantIntensity, wantMode, wantDirection;
    };
    const Case cases[] = {
        {300, 150, 9, 400, 255, 100, 4, 360}, {-20, -150, -1, -5, 0, -100, 0, 0}, {7, 40, 2, 90, 7, 40, 2, 90},
    };
    for (const Case& c : cases) {
        unsigned char r[20];
        // Negative values are cast to 32-bit unsigned, so -20 is stored as its two's-complement
        // bytes and then read back clamped to 0.
        vx::cmf::Put32(r, std::uint32_t(c.mix));
        vx::cmf::Put32(r + 4, F("scrn"));
        vx::cmf::Put32(r + 8, std::uint32_t(c.intensity));
        vx::cmf::Put32(r + 12, std::uint32_t(c.mode));
        vx::cmf::Put32(r + 16, std::uint32_t(c.direction));
        CEdgeProcess p;
        ASSERT_EQ(1, p.ExchangeRecord(r, 20, 0));
        EXPECT_EQ(c.wantMix, p.GetCompositeValue()) << "the mix is kept to 0..255";
        EXPECT_EQ(F("scrn"), p.GetApplyMode());
        EXPECT_EQ(c.wantIntensity, p.Params().intensity);
        EXPECT_EQ(c.wantMode, p.Params().mode);
        EXPECT_EQ(c.wantDirection, p.Params().direction);
        unsigned char back[20];
        // Writing back and reading into a fresh process must give the same parameters.
        ASSERT_EQ(1, p.ExchangeRecord(back, 20, 1));
        CEdgeProcess q;
        ASSERT_EQ(1, q.ExchangeRecord(back, 20, 0));
        EXPECT_EQ(0, std::memcmp(&p.Params(), &q.Params(), sizeof(CEdgeProcess::SParams)));
    }
}

// At file level so the capture-less lambdas below can reach them.
std::vector<std::pair<long, long>> gProgress;
bool gAbort = false;

TEST(EdgeProcess, ProgressAndAbort) {
    gProgress.clear();
    gAbort = false;
    const Picture src = MakePicture(30, 80, 3, 1);
    Picture pic = src;
    CEdgeProcess p;
    p.SetProgressProc([](long done, long total) { gProgress.push_back({done, total}); });
    p.SetAbortProc([]() -> unsigned char { return gAbort ? 1 : 0; });
    RunTiled(p, pic, CiRect(10, 0, 80, 30), false);
    // The area covers rows 10..80, which is 70 rows. With 32-row tiles, one progress call per tile
    // reports 32, 64 and then 70.
    const std::pair<long, long> want[] = {{32, 70}, {64, 70}, {70, 70}};
    ASSERT_EQ(3u, gProgress.size());
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(want[i], gProgress[i]);

    // Set before the run, so the first poll already aborts.
    gAbort = true;
    pic = src;
    CEdgeProcess q;
    q.SetAbortProc([]() -> unsigned char { return gAbort ? 1 : 0; });
    RunTiled(q, pic, CiRect(0, 0, 80, 30), false);
    EXPECT_TRUE(q.Aborted());
    EXPECT_TRUE(q.IsProcessDirty());
    // The process stays dirty, and the picture keeps every source byte.
    EXPECT_EQ("", FirstDifference(src, pic)) << "an aborted tile is left as it was";
}

}  // namespace
