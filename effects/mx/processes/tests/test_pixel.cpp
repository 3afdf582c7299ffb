// CPixelProcess: the tables drawn from the shared generator, the displacements of each
// directionality, the copy at intensity 0, one-pixel moves at intensity 1, pure rows, the Grizzen
// smear, the modulation, bands that join without seams, slices, the intensity command's range,
// progress and abort, and the blend with the source under the tile.
#include "distort_support.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <set>

#include "PixelProcess.h"
#include "foundation/CMath.h"

using namespace nxt;

namespace {

// Where an output pixel of a Coordinates picture came from (pictures up to 256 x 256).
struct Move {
    long dx, dy;
};
Move MoveAt(const Pixels& out, long x, long y) {
    const u8* p = out.At(x, y);
    return Move{static_cast<long>(p[0]) - x, static_cast<long>(p[1]) - y};
}

void Set(CPixelProcess& p, const char (&cmd)[5], long v) { p.SetParameter(F(cmd), 0, v, 0, 0); }

// A process with the given intensity (0..100), mode and directionality.
void Configure(CPixelProcess& p, long intensity, long mode, long directionality = 2, long direction = 0) {
    Set(p, "inty", intensity * 10);
    Set(p, "efct", mode);
    Set(p, "wrdc", directionality);
    Set(p, "drct", direction);
}

TEST(PixelProcess, TablesComeFromTheSharedGeneratorInTheirOrder) {
    CMath::gs_.SetSeed(4321);
    CRndSeed ref(0);
    ref = CMath::gs_;
    CPixelProcess p;
    unsigned short R[256];
    unsigned char B[1024];
    for (int k = 0; k < 128; ++k) {
        R[127 - k] = static_cast<unsigned short>(CMath::randomu_(ref) & 0xFF);
        R[128 + k] = static_cast<unsigned short>(CMath::randomu_(ref) & 0xFF);
    }
    for (int i = 1023; i >= 0; --i) B[i] = static_cast<unsigned char>(CMath::randomu_(ref) & 0xFF);
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(R[i], p.RandomTable()[i]) << i;
        ASSERT_EQ(i <= 127 ? i : 255 - i, p.TriangleTable()[i]) << i;
    }
    for (int i = 0; i < 1024; ++i) ASSERT_EQ(B[i], p.RowTable()[i]) << i;
    EXPECT_EQ(ref.s, CMath::gs_.s) << "1280 numbers drawn, no more";

    // The tables depend only on how many numbers were drawn before: a second process differs, a
    // process made after the same seeding again is the same.
    CPixelProcess next;
    EXPECT_NE(0, std::memcmp(p.RowTable(), next.RowTable(), 1024));
    CMath::gs_.SetSeed(4321);
    CPixelProcess again;
    EXPECT_EQ(0, std::memcmp(p.RandomTable(), again.RandomTable(), sizeof(unsigned short) * 256));
    EXPECT_EQ(0, std::memcmp(p.RowTable(), again.RowTable(), 1024));
}

TEST(PixelProcess, DefaultsAndTileSize) {
    CPixelProcess p;
    EXPECT_EQ(vx::FourCC("pxfx"), p.Identity());
    EXPECT_EQ(vx::FourCC("norm"), p.GetApplyMode());
    EXPECT_EQ(0, p.GetCompositeValue());
    EXPECT_EQ(5, p.Params().intensity);
    EXPECT_EQ(CPixelProcess::kOmnidirectional, p.Params().directionality);
    EXPECT_EQ(CPixelProcess::kDiffuseMore, p.Params().mode);
    EXPECT_EQ(2UL, p.GetRenderPeriod());
    C2iVector tile, overlap;
    unsigned char flag = 9;
    p.GetTileSize(tile, overlap, flag);
    EXPECT_EQ(32000, tile.x);
    EXPECT_EQ(32, tile.y);
    EXPECT_EQ(3, overlap.x);
    EXPECT_EQ(3, overlap.y);
    EXPECT_EQ(0, flag);
}

// The command stores trunc(value / 10) within 0..100: a larger intensity overflowed the
// displacement tables (-k x intensity) and asked for huge overlaps.
TEST(PixelProcess, IntensityCommandKeepsTheRecordsRange) {
    struct Case {
        long value, intensity;
    };
    const Case cases[] = {{0, 0},      {9, 0},           {10, 1},     {999, 99},        {1000, 100},
                          {5000, 100}, {LONG_MAX, 100},  {-50, 0},    {LONG_MIN, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        CPixelProcess p;
        Set(p, "inty", c.value);
        EXPECT_EQ(c.intensity, p.Params().intensity);
        C2iVector tile, overlap;
        unsigned char flag = 0;
        p.GetTileSize(tile, overlap, flag);
        EXPECT_EQ(c.intensity / 2 + 1, overlap.y);
        RunWhole(p, Photo(8, 8, 3));
        for (int i = 0; i < 256; ++i) {
            ASSERT_LE(std::labs(p.DisplacementX()[i]), c.intensity / 2 + 1) << i;
            ASSERT_LE(std::labs(p.DisplacementY()[i]), c.intensity / 2 + 1) << i;
        }
    }
    CPixelProcess p;
    Set(p, "efct", 3);
    Set(p, "efct", 4);
    Set(p, "efct", -1);
    EXPECT_EQ(3, p.Params().mode) << "modes outside 0..3 are ignored";
    Set(p, "wrdc", 0);
    Set(p, "wrdc", 3);
    EXPECT_EQ(0, p.Params().directionality) << "directionalities outside 0..2 are ignored";
    Set(p, "pure", 0);
    Set(p, "strk", 0);
    EXPECT_EQ(1, p.Params().pure);
    EXPECT_EQ(1, p.Params().streak);
    Set(p, "rset", 0);
    EXPECT_EQ(5, p.Params().intensity);
    EXPECT_EQ(0, p.Params().pure);
}

TEST(PixelProcess, IntensityZeroCopiesInEveryModeAndLayout) {
    for (long bpp : {1L, 3L, 4L})
        for (long mode = 0; mode < 4; ++mode) {
            SCOPED_TRACE(testing::Message() << bpp << " bytes, mode " << mode);
            CPixelProcess p;
            Configure(p, 0, mode);
            const Pixels src = Photo(40, 70, bpp);
            EXPECT_EQ("", FirstDifference(src, RunWhole(p, src)));
            EXPECT_EQ("", FirstDifference(src, RunTiled(p, src)));
        }
}

TEST(PixelProcess, IntensityOneMovesByOnePixelAtMost) {
    CPixelProcess p;
    Set(p, "inty", 10);
    ASSERT_EQ(1, p.Params().intensity);
    const Pixels src = Coordinates(64, 48, 3);
    const Pixels out = RunWhole(p, src);
    std::set<long> seen;
    for (int i = 0; i < 256; ++i) {
        seen.insert(p.DisplacementX()[i]);
        ASSERT_GE(p.DisplacementX()[i], -1);
        ASSERT_LE(p.DisplacementX()[i], 1);
    }
    EXPECT_EQ(3u, seen.size()) << "-1, 0 and +1";
    long moved = 0;
    for (long y = 0; y < out.h; ++y)
        for (long x = 0; x < out.w; ++x) {
            const Move m = MoveAt(out, x, y);
            ASSERT_LE(std::labs(m.dx), 1) << x << ", " << y;
            ASSERT_LE(std::labs(m.dy), 1) << x << ", " << y;
            if (m.dx || m.dy) ++moved;
        }
    EXPECT_GT(moved, out.w * out.h / 4);
}

// Direction 0 moves vertically only, 90 horizontally only; Unidirectional keeps one sign along
// the direction, Bidirectional both; Omnidirectional moves in both axes.
TEST(PixelProcess, DirectionsAndDirectionalities) {
    struct Case {
        long direction, directionality;
        bool xMoves, yMoves;
        int xSign, ySign;  // 0: both signs seen; +1 / -1: only that sign (or none)
    };
    const Case cases[] = {
        {0, 0, false, true, 0, +1},  {0, 1, false, true, 0, 0},   {90, 0, true, false, -1, 0},
        {90, 1, true, false, 0, 0},  {270, 0, true, false, +1, 0}, {0, 2, true, true, 0, 0},
        {45, 1, true, true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "direction " << c.direction << ", directionality " << c.directionality);
        CPixelProcess p;
        Configure(p, 40, 0, c.directionality, c.direction);
        const Pixels out = RunWhole(p, Coordinates(96, 80, 3));
        bool xPlus = false, xMinus = false, yPlus = false, yMinus = false;
        for (long y = 0; y < out.h; ++y)
            for (long x = 0; x < out.w; ++x) {
                const Move m = MoveAt(out, x, y);
                xPlus |= m.dx > 0;
                xMinus |= m.dx < 0;
                yPlus |= m.dy > 0;
                yMinus |= m.dy < 0;
            }
        EXPECT_EQ(c.xMoves, xPlus || xMinus);
        EXPECT_EQ(c.yMoves, yPlus || yMinus);
        if (c.xMoves) {
            if (c.xSign == 0) {
                EXPECT_TRUE(xPlus && xMinus);
            } else {
                EXPECT_FALSE(c.xSign > 0 ? xMinus : xPlus);
            }
        }
        if (c.yMoves) {
            if (c.ySign == 0) {
                EXPECT_TRUE(yPlus && yMinus);
            } else {
                EXPECT_FALSE(c.ySign > 0 ? yMinus : yPlus);
            }
        }
    }
}

// Pure: every row starts its walk through R at the same place, so away from the borders every
// row moves its pixels alike (vertical streaks); without it rows differ.
TEST(PixelProcess, PureRepeatsEachRowsPattern) {
    for (bool pure : {true, false}) {
        SCOPED_TRACE(pure ? "pure" : "not pure");
        CPixelProcess p;
        Configure(p, 20, 0);
        if (pure) Set(p, "pure", 0);
        const Pixels out = RunWhole(p, Coordinates(120, 100, 3));
        const long m = 12;
        bool allSame = true;
        for (long y = m + 1; y < out.h - m; ++y)
            for (long x = m; x < out.w - m; ++x) {
                const Move a = MoveAt(out, x, m), b = MoveAt(out, x, y);
                if (a.dx != b.dx || a.dy != b.dy) allSame = false;
            }
        EXPECT_EQ(pure, allSame);
    }
}

// Grizzen 1 gives each pixel the maximum of itself and its right neighbour, Grizzen 2 the
// minimum: a one-pixel column of white on black (black on white) grows one pixel to the left.
// Vertical moves leave columns as they are, so only the smear shows.
TEST(PixelProcess, GrizzenWidensAColumnToTheLeft) {
    struct Case {
        long mode;
        u8 background, column;
    };
    const Case cases[] = {{1, 0, 255}, {2, 255, 0}, {1, 90, 200}, {2, 200, 90}};
    for (long bpp : {1L, 3L, 4L})
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << bpp << " bytes, mode " << c.mode << ", column " << int(c.column));
            const long W = 40, H = 70, X = 17;
            Pixels src(W, H, bpp, c.background), want(W, H, bpp, c.background);
            for (long y = 0; y < H; ++y)
                for (long b = 0; b < bpp; ++b) {
                    src.At(X, y)[b] = c.column;
                    want.At(X, y)[b] = want.At(X - 1, y)[b] = c.column;
                }
            CPixelProcess p;
            Configure(p, 30, c.mode, 1, 0);
            EXPECT_EQ("", FirstDifference(want, RunWhole(p, src)));
            EXPECT_EQ("", FirstDifference(want, RunTiled(p, src)));
        }
}

// Modulate moves a byte d by (T[d] x (s - 128)) >> 7, s the displaced byte: on a flat picture
// s = d.
TEST(PixelProcess, ModulateMovesByTheTriangle) {
    struct Case {
        u8 value, result;
    };
    const Case cases[] = {{0, 0}, {64, 32}, {127, 126}, {128, 128}, {200, 230}, {255, 255}};
    for (long bpp : {1L, 3L, 4L})
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << bpp << " bytes, value " << int(c.value));
            CPixelProcess p;
            Configure(p, 20, 3);
            const Pixels out = RunWhole(p, Pixels(9, 7, bpp, c.value));
            EXPECT_EQ("", FirstDifference(Pixels(9, 7, bpp, c.result), out));
        }
}

// Bands of 32 rows read with the overlap join without seams: tiled equals whole, in every
// layout, mode and directionality, at the largest intensity too.
TEST(PixelProcess, BandsJoinWithoutSeams) {
    struct Case {
        long intensity, mode, directionality, direction;
    };
    const Case cases[] = {{30, 0, 2, 0}, {100, 0, 2, 0}, {30, 1, 2, 0}, {60, 2, 1, 30},
                          {30, 3, 2, 0}, {100, 3, 0, 200}, {7, 0, 0, 90}};
    for (long bpp : {1L, 3L, 4L})
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << bpp << " bytes, intensity " << c.intensity << ", mode " << c.mode
                                            << ", directionality " << c.directionality);
            CPixelProcess p;
            Configure(p, c.intensity, c.mode, c.directionality, c.direction);
            const Pixels src = Photo(150, 101, bpp);
            int tiles = 0;
            const Pixels tiled = RunTiled(p, src, &tiles);
            EXPECT_EQ(4, tiles);
            const Pixels whole = RunWhole(p, src);
            EXPECT_EQ("", FirstDifference(whole, tiled));
            EXPECT_NE(src, whole);
        }
}

// A pass cut into slices gives the whole pass's pixels; the Grizzen smear resumes where its slice
// ended rather than leaving the rest of the area unsmeared.
TEST(PixelProcess, SlicesEqualTheWholePass) {
    for (long bpp : {1L, 3L, 4L})
        for (long mode = 0; mode < 4; ++mode) {
            SCOPED_TRACE(testing::Message() << bpp << " bytes, mode " << mode);
            CPixelProcess p;
            Configure(p, 25, mode);
            const Pixels src = Photo(64, 90, bpp);
            p.SetRenderPeriod(0xFFFFFFFFUL);
            int calls = 0;
            const Pixels whole = RunWhole(p, src, &calls);
            EXPECT_EQ(1, calls);
            ScriptedClock clock(20);  // 1.2 ticks a reading against the 2-tick period
            p.SetRenderPeriod(2);
            const Pixels sliced = RunWhole(p, src, &calls);
            EXPECT_GT(calls, mode == 1 || mode == 2 ? 40 : 20);
            EXPECT_EQ("", FirstDifference(whole, sliced));
        }
}

// Each call reports (tile bottom, area height) and polls abort; an abort leaves the process
// dirty and the tile as it was. A preview reports nothing.
TEST(PixelProcess, ProgressAndAbort) {
    CPixelProcess p;
    Configure(p, 20, 0);
    p.SetRenderPeriod(0xFFFFFFFFUL);
    Recorder::Attach(p);
    Recorder::Reset();
    const Pixels src = Photo(150, 101, 3);
    RunTiled(p, src);
    const std::vector<std::pair<long, long>> want = {{32, 101}, {64, 101}, {96, 101}, {101, 101}};
    EXPECT_EQ(want, Recorder::progress);
    EXPECT_EQ(4, Recorder::polls);

    Recorder::Reset(0);
    HostBuffer in(src), out(Pixels(150, 101, 3, 9));
    const CiRect all(0, 0, 101, 150);
    p.ClearStatus();
    p.ProcessNavs(CNavProcess::CProcessData(in.Nav(), out.Nav(), nullptr, C2iVector(150, 101), all, all, all));
    EXPECT_EQ(1, p.Aborted());
    EXPECT_EQ(1, p.IsProcessDirty());
    EXPECT_EQ(Pixels(150, 101, 3, 9), out.Get());

    Recorder::Reset();
    RunPreview(p, Photo(30, 20, 4, true));
    EXPECT_TRUE(Recorder::progress.empty());
    EXPECT_EQ(0, Recorder::polls);
    p.SetProgressProc(nullptr);
    p.SetAbortProc(nullptr);
}

// The apply step blends with the part of the source under the tile (the source carries the
// overlap): 'diff' of a copy is 0 everywhere, 'norm' at mix 255 gives the source back.
TEST(PixelProcess, ApplyModeTakesTheSourceUnderTheTile) {
    struct Case {
        long intensity;
        const char* mode;
        long mix;
        bool zero;  // else the source
    };
    const Case cases[] = {{0, "diff", 0, true}, {50, "norm", 255, false}, {0, "subt", 0, true}};
    for (long bpp : {1L, 3L, 4L})
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << bpp << " bytes, " << c.mode);
            CPixelProcess p;
            Configure(p, c.intensity, 0);
            p.SetParameter(F("aply"), 0, Code(c.mode), 0, 0);
            p.SetParameter(F("comp"), 0, c.mix, 0, 0);
            const Pixels src = Photo(70, 75, bpp);
            const Pixels out = RunTiled(p, src);
            EXPECT_EQ("", FirstDifference(c.zero ? Pixels(70, 75, bpp, 0) : src, out));
        }
}

// A preview of four-byte image pixels moves blue, green and red and leaves the alpha byte.
TEST(PixelProcess, PreviewLeavesAlphaAlone) {
    CPixelProcess p;
    Configure(p, 30, 0);
    const Pixels src = Photo(50, 40, 4, true);
    Pixels start = src;
    for (long i = 0; i < start.w * start.h; ++i) start.bytes[static_cast<size_t>(i * 4 + 3)] = 0x5A;
    const Pixels out = RunPreview(p, src, start);
    long changed = 0;
    for (long y = 0; y < out.h; ++y)
        for (long x = 0; x < out.w; ++x) {
            ASSERT_EQ(0x5A, out.At(x, y)[3]) << x << ", " << y;
            if (std::memcmp(out.At(x, y), src.At(x, y), 3) != 0) ++changed;
        }
    EXPECT_GT(changed, 0);
}

}  // namespace
