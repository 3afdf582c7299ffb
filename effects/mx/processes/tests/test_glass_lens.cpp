// CGlassLensProcess: the light of each command, the centre pixel's worked values in every mode,
// the rows and columns an even area leaves, the lit side, symmetry under a light from the front,
// the mode command's range, progress that starts again with each run, and slices.
#include "distort_support.h"

#include <climits>
#include <cstring>

#include "GlassLensProcess.h"

using namespace nxt;

namespace {

void Set(CGlassLensProcess& p, const char (&cmd)[5], long v1, long v2 = 0) { p.SetParameter(F(cmd), 0, v1, v2, 0); }

TEST(GlassLensProcess, Defaults) {
    CGlassLensProcess p;
    EXPECT_EQ(vx::FourCC("glas"), p.Identity());
    EXPECT_EQ(CGlassLensProcess::kNormalMode, p.Params().mode);
    EXPECT_EQ(vx::FourCC("norm"), p.GetApplyMode());
    EXPECT_EQ(0, p.GetCompositeValue());
    EXPECT_EQ(-0.5f, p.Params().lightX);
    EXPECT_EQ(-0.5f, p.Params().lightY);
    EXPECT_EQ(0, p.Params().black);
    EXPECT_EQ(0, p.Params().backlight);
    EXPECT_EQ(8UL, p.GetRenderPeriod());
    C2iVector tile, overlap;
    unsigned char flag = 0;
    p.GetTileSize(tile, overlap, flag);
    EXPECT_EQ(32000, tile.x);
    EXPECT_EQ(32000, tile.y);
}

// The default light (-0.5, -0.5) is (-1, -1) across any lens, normalised: 724, 724, 14. A light
// on the rim ('drct') lies in the plane, where the backlight changes nothing.
TEST(GlassLensProcess, LightOfEachCommand) {
    struct Case {
        const char* what;
        long w, h;
        long drct;  // -1: default light; -2: 'Cntr' 500, 500
        bool backlight;
        long lx, ly, lz;
    };
    const Case cases[] = {
        {"default", 10, 10, -1, false, 724, 724, 14},   {"default", 9, 9, -1, false, 724, 724, 14},
        {"default", 101, 57, -1, false, 724, 724, 14},  {"default", 640, 480, -1, false, 724, 724, 14},
        {"backlight", 64, 48, -1, true, 724, 724, -14}, {"front", 64, 48, -2, false, 0, 0, 1024},
        {"front", 33, 17, -2, true, 0, 0, -1024},       {"drct 90", 100, 80, 90, false, -1024, 0, 0},
        {"drct 90", 100, 80, 90, true, -1024, 0, 0},    {"drct 0", 100, 80, 0, false, 0, 1024, 0},
        {"drct 180", 100, 80, 180, false, 0, -1024, 0}, {"drct 270", 100, 80, 270, true, 1024, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.what << ", " << c.w << " x " << c.h);
        CGlassLensProcess p;
        if (c.drct == -2) Set(p, "Cntr", 500, 500);
        if (c.drct >= 0) Set(p, "drct", c.drct);
        if (c.backlight) Set(p, "lopt", 1);
        const CGlassLensProcess::SLight l = p.Lighting(c.w, c.h);
        EXPECT_EQ(c.lx, l.lx);
        EXPECT_EQ(c.ly, l.ly);
        EXPECT_EQ(c.lz, l.lz);
    }
    CGlassLensProcess p;
    Set(p, "Cntr", -5, 2000);
    EXPECT_EQ(-0.5f, p.Params().lightX);
    EXPECT_EQ(0.5f, p.Params().lightY);
    RunWhole(p, Photo(8, 8, 3));
    Set(p, "drct", 90);
    EXPECT_EQ(0, p.IsParamsDirty()) << "'drct' leaves the re-render to the dialog";
    Set(p, "optn", F("zlit"));
    EXPECT_EQ(1, p.Params().backlight);
    Set(p, "optn", F("blck"));
    Set(p, "optn", F("blck"));
    Set(p, "optn", F("blck"));
    EXPECT_EQ(1, p.Params().black);
    Set(p, "optn", F("rset"));
    EXPECT_EQ(0, p.Params().black);
    EXPECT_EQ(0, p.Params().backlight);
    EXPECT_EQ(-0.5f, p.Params().lightX);
}

// Only the three modes have an ambient level and a highlight gain: 'efct' keeps 0..2.
TEST(GlassLensProcess, ModeCommandKeepsTheRecordsRange) {
    struct Case {
        long value, mode;
    };
    const Case cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 2}, {LONG_MAX, 2}, {-1, 0}, {LONG_MIN, 0}};
    for (const Case& c : cases) {
        CGlassLensProcess p;
        Set(p, "efct", c.value);
        EXPECT_EQ(c.mode, p.Params().mode) << c.value;
        EXPECT_GT(p.Lighting(20, 20).ambient, 0);
    }
    CGlassLensProcess a, b;
    Set(a, "efct", 7);
    Set(b, "efct", 2);
    const Pixels src = Photo(31, 27, 3);
    EXPECT_EQ(RunWhole(b, src), RunWhole(a, src));
}

// The destination pixel ((w - 1) / 2, (h - 1) / 2) samples the source pixel ((w + 1) / 2, h / 2)
// with the normal (0, 0, 1): v = s x 255 x 255 >> 16, lit by (v (Z + A)) >> 14 plus half the
// highlight. The values are worked from the rules by hand.
TEST(GlassLensProcess, CentrePixelWorkedValues) {
    struct Case {
        const char* what;
        long mode;
        bool front, backlight;
        u8 sample, want;
    };
    const Case cases[] = {
        {"normal, default light", 1, false, false, 200, 31},  // 198 x 2624 >> 14
        {"normal, default light", 1, false, false, 60, 9},
        {"normal, front", 1, true, false, 60, 168},  // 59 x 18784 >> 14 = 67, + 203 / 2
        {"normal, front", 1, true, false, 0, 101},
        {"normal, front", 1, true, false, 200, 255},
        {"bright, front", 2, true, false, 0, 200},  // the highlight's peak: 400 / 2
        {"bright, front", 2, true, false, 20, 221},
        {"soft, front", 0, true, false, 60, 160},
        {"soft, default light", 0, false, false, 200, 124},
        {"normal, front, backlight", 1, true, true, 200, 29},
    };
    struct Size {
        long w, h;
    };
    const Size sizes[] = {{9, 9}, {10, 10}, {21, 14}, {40, 31}};
    for (long bpp : {1L, 3L, 4L})
        for (const Size& z : sizes)
            for (const Case& c : cases) {
                SCOPED_TRACE(testing::Message() << c.what << ", " << bpp << " bytes, " << z.w << " x " << z.h
                                                << ", sample " << int(c.sample));
                CGlassLensProcess p;
                Set(p, "efct", c.mode);
                if (c.front) Set(p, "Cntr", 500, 500);
                if (c.backlight) Set(p, "lopt", 1);
                Pixels src(z.w, z.h, bpp, 100);
                std::memset(src.At((z.w + 1) / 2, z.h / 2), c.sample, static_cast<size_t>(bpp));
                const Pixels out = RunWhole(p, src);
                for (long b = 0; b < bpp; ++b) EXPECT_EQ(c.want, out.At((z.w - 1) / 2, (z.h - 1) / 2)[b]) << b;
                if (bpp == 4) {
                    Pixels image(z.w, z.h, 4, 100);
                    std::memset(image.At((z.w + 1) / 2, z.h / 2), c.sample, 4);
                    const Pixels preview = RunPreview(p, image);
                    for (long b = 0; b < 4; ++b) EXPECT_EQ(c.want, preview.At((z.w - 1) / 2, (z.h - 1) / 2)[b]) << b;
                }
            }
}

// A 10 x 10 area is computed in rows and columns 0..8 around (4, 4): row 9 and column 9 keep the
// source, or become 0 with black; a 9 x 9 area reaches its last row and column. Outside the
// ellipse pixels keep the source or become 0 in every byte.
TEST(GlassLensProcess, EvenAreasLeaveTheirLastRowAndColumn) {
    for (long bpp : {1L, 3L, 4L})
        for (bool black : {false, true}) {
            SCOPED_TRACE(testing::Message() << bpp << " bytes" << (black ? ", black" : ""));
            for (long n : {10L, 9L}) {
                CGlassLensProcess p;
                Set(p, "Cntr", 500, 500);
                if (black) Set(p, "optn", F("blck"));
                const Pixels src = Photo(n, n, bpp);
                const Pixels out = RunWhole(p, src);
                if (n == 10) {
                    for (long i = 0; i < n; ++i)
                        for (long b = 0; b < bpp; ++b) {
                            ASSERT_EQ(black ? 0 : src.At(9, i)[b], out.At(9, i)[b]) << "column 9, row " << i;
                            ASSERT_EQ(black ? 0 : src.At(i, 9)[b], out.At(i, 9)[b]) << "row 9, column " << i;
                        }
                }
                // Outside the ellipse: the corner.
                for (long b = 0; b < bpp; ++b) EXPECT_EQ(black ? 0 : src.At(0, 0)[b], out.At(0, 0)[b]);
                // Row 8 and column 8 are computed in both; so is the centre (lit from the front).
                EXPECT_NE(0, std::memcmp(out.At(4, 8), src.At(4, 8), static_cast<size_t>(bpp)));
                EXPECT_NE(0, std::memcmp(out.At(8, 4), src.At(8, 4), static_cast<size_t>(bpp)));
                EXPECT_NE(0, std::memcmp(out.At(4, 4), src.At(4, 4), static_cast<size_t>(bpp)));
            }
        }
}

// With a flat source and the light in front the lens is symmetric about its centre both ways;
// the default light (top left) brightens the top-left of the lens.
TEST(GlassLensProcess, LitSideAndSymmetry) {
    for (long bpp : {1L, 3L, 4L})
        for (long mode = 0; mode < 3; ++mode) {
            SCOPED_TRACE(testing::Message() << bpp << " bytes, mode " << mode);
            const long W = 41, H = 33;
            CGlassLensProcess p;
            Set(p, "efct", mode);
            Set(p, "Cntr", 500, 500);
            const Pixels out = RunWhole(p, Pixels(W, H, bpp, 150));
            for (long y = 0; y < H; ++y)
                for (long x = 0; x < W; ++x) {
                    ASSERT_EQ(out.At(x, y)[0], out.At(W - 1 - x, y)[0]) << x << ", " << y;
                    ASSERT_EQ(out.At(x, y)[0], out.At(x, H - 1 - y)[0]) << x << ", " << y;
                }
            CGlassLensProcess q;
            Set(q, "efct", mode);
            const Pixels lit = RunWhole(q, Pixels(W, H, bpp, 150));
            for (long k = 3; k < 12; k += 4)
                EXPECT_GT(lit.At(20 - k, 16 - k)[0], lit.At(20 + k, 16 + k)[0]) << k;
        }
}

// Each run reports its own progress, (row pairs done, row pairs of the run) every 32 row pairs:
// the second run reports what the first did, never more than the total.
TEST(GlassLensProcess, ProgressStartsAgainWithEachRun) {
    CGlassLensProcess p;
    p.SetRenderPeriod(0xFFFFFFFFUL);
    Recorder::Attach(p);
    const Pixels src = Photo(70, 100, 3);
    std::vector<std::vector<std::pair<long, long>>> runs;
    for (int run = 0; run < 3; ++run) {
        Recorder::Reset();
        RunWhole(p, src);
        runs.push_back(Recorder::progress);
    }
    const std::vector<std::pair<long, long>> want = {{17, 50}, {49, 50}};
    for (const auto& r : runs) EXPECT_EQ(want, r);

    Recorder::Reset(0);
    HostBuffer in(src), out(src);
    const CiRect all(0, 0, 100, 70);
    p.ClearStatus();
    p.ProcessNavs(CNavProcess::CProcessData(in.Nav(), out.Nav(), nullptr, C2iVector(70, 100), all, all, all));
    EXPECT_EQ(1, p.Aborted());
    EXPECT_EQ(1, p.IsProcessDirty());
    Recorder::Reset();
    RunPreview(p, Photo(30, 20, 4, true));
    EXPECT_TRUE(Recorder::progress.empty());
    p.SetProgressProc(nullptr);
    p.SetAbortProc(nullptr);
}

// Slices give the whole pass's pixels, with and without black, in every layout.
TEST(GlassLensProcess, SlicesEqualTheWholePass) {
    for (long bpp : {1L, 3L, 4L})
        for (bool black : {false, true}) {
            SCOPED_TRACE(testing::Message() << bpp << " bytes" << (black ? ", black" : ""));
            CGlassLensProcess p;
            Set(p, "efct", 2);
            if (black) Set(p, "optn", F("blck"));
            const Pixels src = Photo(70, 90, bpp);
            p.SetRenderPeriod(0xFFFFFFFFUL);
            int calls = 0;
            const Pixels whole = RunWhole(p, src, &calls);
            EXPECT_EQ(1, calls);
            ScriptedClock clock(20);
            p.SetRenderPeriod(8);
            const Pixels sliced = RunWhole(p, src, &calls);
            EXPECT_GT(calls, 3);
            EXPECT_EQ("", FirstDifference(whole, sliced));
        }
}

}  // namespace
