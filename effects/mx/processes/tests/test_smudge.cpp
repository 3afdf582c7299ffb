// CSmudgeProcess: the compass commands and the dial's degrees, the smear at intensity 0 and 1 in
// every direction and layout, lines shorter than the smear distance, the diagonals of opposite
// directions, Drip's pulls and trails with the worked values, slices, progress and abort.
#include "distort_support.h"

#include <climits>
#include <cstring>

#include "SmudgeProcess.h"

using namespace nxt;

namespace {

const int kDX[9] = {0, 0, 1, 1, 1, 0, -1, -1, -1};
const int kDY[9] = {0, -1, -1, 0, 1, 1, 1, 0, -1};

void Set(CSmudgeProcess& p, const char (&cmd)[5], long v1, long v2 = 0, long v3 = 0) {
    p.SetParameter(F(cmd), 0, v1, v2, v3);
}

TEST(SmudgeProcess, DefaultsAndCommands) {
    CSmudgeProcess p;
    EXPECT_EQ(vx::FourCC("drip"), p.Identity());
    EXPECT_EQ(vx::FourCC("norm"), p.GetApplyMode());
    EXPECT_EQ(0, p.GetCompositeValue());
    EXPECT_EQ(10, p.Params().intensity);
    EXPECT_EQ(1, p.Params().direction);
    EXPECT_EQ(30, p.Params().threshold[0]);
    EXPECT_EQ(0, p.Params().threshold[3]);
    EXPECT_EQ(4UL, p.GetRenderPeriod());

    const char* codes[] = {"N---", "NE--", "E---", "SE--", "S---", "SW--", "W---", "NW--"};
    for (long d = 0; d < 8; ++d) {
        p.SetParameter(Code(codes[d]), 0, 0, 0, 0);
        EXPECT_EQ(d + 1, p.Params().direction) << codes[d];
    }
    EXPECT_EQ(0x53452D2DL, Code("SE--"));

    Set(p, "clr0", 0x1234, 0xABCD, 0xFF00);
    EXPECT_EQ(0x12, p.Params().key[0]);
    EXPECT_EQ(0xAB, p.Params().key[1]);
    EXPECT_EQ(0xFF, p.Params().key[2]);
    Set(p, "thrs", 0x0500, 0x0600, 0x0700);
    EXPECT_EQ(5, p.Params().threshold[0]);
    EXPECT_EQ(7, p.Params().threshold[2]);
    Set(p, "forc", 44);
    EXPECT_EQ(44, p.Params().threshold[1]);
    Set(p, "efct", 1);
    EXPECT_EQ(1, p.Params().mode);
    Set(p, "rset", 0);
    EXPECT_EQ(0, p.Params().mode);
    EXPECT_EQ(30, p.Params().threshold[2]);
    EXPECT_EQ(0xFF, p.Params().key[2]) << "the key colour stays";
}

// 'drct' d gives ((trunc(d + 22.5) mod 360) / 45) + 1; values outside 0..359 wrap into it first.
TEST(SmudgeProcess, DegreesNameTheNearestCompassDirection) {
    struct Case {
        long degrees, direction;
    };
    const Case cases[] = {{0, 1},   {22, 1},  {23, 2},  {67, 2},  {68, 3},  {90, 3},   {112, 3}, {113, 4},
                          {180, 5}, {225, 6}, {270, 7}, {315, 8}, {337, 8}, {338, 1},  {359, 1}, {-10, 1},
                          {-90, 7}, {720, 1}, {405, 2}, {LONG_MAX, 4}, {LONG_MIN, 6}};
    for (const Case& c : cases) {
        CSmudgeProcess p;
        Set(p, "drct", c.degrees);
        EXPECT_EQ(c.direction, p.Params().direction) << c.degrees;
    }
}

// The command stores trunc(value / 10) within 0..100.
TEST(SmudgeProcess, IntensityCommandKeepsTheRecordsRange) {
    struct Case {
        long value, intensity;
    };
    const Case cases[] = {{0, 0}, {15, 1}, {1000, 100}, {20000, 100}, {LONG_MAX, 100}, {-30, 0}};
    for (const Case& c : cases) {
        CSmudgeProcess p;
        Set(p, "inty", c.value);
        EXPECT_EQ(c.intensity, p.Params().intensity) << c.value;
    }
}

// Each pass averages s[j] with s[j + k] for j < length - k; the distance halves (rounded up) down
// to 1. Distances beyond the line do nothing, shorter ones still act, and nothing beyond the line
// is touched.
TEST(SmudgeProcess, SmearDistancesHalveAndStayInsideTheLine) {
    struct Case {
        long length, intensity;
        unsigned short want[5];
    };
    const Case cases[] = {
        {5, 100, {300, 350, 400, 450, 500}},  // 100, 50, 25, 13, 7 pass over; 4, 2, 1 act
        {5, 5, {325, 387, 400, 450, 500}},    // 5 passes over; 3, 2, 1 act
        {5, 0, {100, 200, 300, 400, 500}},
        {1, 1, {100, 200, 300, 400, 500}},
        {0, 3, {100, 200, 300, 400, 500}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "length " << c.length << ", intensity " << c.intensity);
        unsigned short s[8] = {100, 200, 300, 400, 500, 0xBEEF, 0xBEEF, 0xBEEF};
        CSmudgeProcess::SmearSamples(s, c.length, c.intensity);
        for (int j = 0; j < 5; ++j) EXPECT_EQ(c.want[j], s[j]) << j;
        for (int j = 5; j < 8; ++j) EXPECT_EQ(0xBEEF, s[j]) << j;
    }
    // Distances 10, 5, 3, 2, 1 on an impulse at the far end of 16 samples.
    unsigned short line[16] = {0};
    line[15] = 1024;
    CSmudgeProcess::SmearSamples(line, 16, 10);
    const unsigned short want[16] = {64, 32, 64, 32, 96, 96, 64, 128, 64, 192, 192, 128, 384, 256, 512, 1024};
    for (int j = 0; j < 16; ++j) EXPECT_EQ(want[j], line[j]) << j;
}

TEST(SmudgeProcess, IntensityZeroLeavesThePicture) {
    for (long bpp : {1L, 3L, 4L})
        for (long d = 1; d <= 8; ++d) {
            CSmudgeProcess p;
            Set(p, "inty", 0);
            const char* codes[] = {"N---", "NE--", "E---", "SE--", "S---", "SW--", "W---", "NW--"};
            p.SetParameter(Code(codes[d - 1]), 0, 0, 0, 0);
            const Pixels src = Photo(23, 17, bpp);
            EXPECT_EQ("", FirstDifference(src, RunWhole(p, src))) << bpp << " bytes, direction " << d;
        }
}

// Intensity 1 averages each sample with its neighbour once: the neighbour lies against the
// direction (Smudge walks the opposite way); the last pixel of each line keeps its value.
TEST(SmudgeProcess, IntensityOneAveragesWithTheNeighbourOnce) {
    const char* codes[] = {"N---", "NE--", "E---", "SE--", "S---", "SW--", "W---", "NW--"};
    for (long bpp : {1L, 3L, 4L})
        for (long d = 1; d <= 8; ++d) {
            SCOPED_TRACE(testing::Message() << bpp << " bytes, direction " << d);
            CSmudgeProcess p;
            Set(p, "inty", 10);
            p.SetParameter(Code(codes[d - 1]), 0, 0, 0, 0);
            const Pixels src = Photo(21, 15, bpp);
            const Pixels out = RunWhole(p, src);
            const long walk = CSmudgeProcess::Opposite(d);
            Pixels want = src;
            for (long y = 0; y < src.h; ++y)
                for (long x = 0; x < src.w; ++x) {
                    const long nx = x + kDX[walk], ny = y + kDY[walk];
                    if (nx < 0 || ny < 0 || nx >= src.w || ny >= src.h) continue;
                    for (long c = 0; c < bpp; ++c)
                        want.At(x, y)[c] = static_cast<u8>(((src.At(nx, ny)[c] * 257 + src.At(x, y)[c] * 257) >> 1) >> 8);
                }
            EXPECT_EQ("", FirstDifference(want, out));
        }
}

// Drip walks with the direction: a key-coloured dot pulls and trails along its own diagonal, up
// and right for north-east, down and left for south-west, on the same diagonal.
TEST(SmudgeProcess, OppositeDiagonalsWalkTheSameLines) {
    struct Case {
        const char* code;
        int sx, sy;
    };
    const Case cases[] = {{"NE--", 1, -1}, {"SW--", -1, 1}, {"SE--", 1, 1}, {"NW--", -1, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const long W = 30, H = 24, X = 13, Y = 11;
        Pixels src(W, H, 3, 0);
        src.At(X, Y)[0] = 200;
        src.At(X, Y)[1] = 50;
        src.At(X, Y)[2] = 50;
        CSmudgeProcess p;
        Set(p, "efct", 1);
        Set(p, "inty", 40);
        Set(p, "clr0", 50 << 8, 50 << 8, 200 << 8);
        Set(p, "forc", 10);
        p.SetParameter(Code(c.code), 0, 0, 0, 0);
        const Pixels out = RunWhole(p, src);
        long changed = 0;
        for (long y = 0; y < H; ++y)
            for (long x = 0; x < W; ++x) {
                if (std::memcmp(out.At(x, y), src.At(x, y), 3) == 0) continue;
                ++changed;
                const long k = (x - X) * c.sx;
                EXPECT_GT(k, 0) << x << ", " << y << " lies on the walk's side";
                EXPECT_EQ(k, (y - Y) * c.sy) << x << ", " << y << " lies on the dot's diagonal";
            }
        EXPECT_EQ(4, changed) << "the trail of 4 pixels (intensity 4)";
    }
}

// Drip on one row walking east: the key run pulls the pixel after it, the first pixel that does
// not match starts a trail of the last matching colour fading over intensity pixels; at intensity
// 0 only the pull remains; a line that ends inside the run starts no trail (walking east), while
// the same run walked west does.
TEST(SmudgeProcess, DripPullsAndTrails) {
    struct Case {
        const char* code;
        long dial;  // 'inty' in tenths of a pixel
        long runFirst, runLast;
        u8 want[10][3];
    };
    const Case cases[] = {
        {"E---", 0, 0, 2, {{200, 50, 50}, {200, 50, 50}, {200, 50, 50}, {50, 42, 42}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
        {"E---", 40, 0, 2, {{200, 50, 50}, {200, 50, 50}, {200, 50, 50}, {200, 50, 50}, {150, 37, 37}, {100, 25, 25}, {50, 12, 12}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
        {"E---", 40, 7, 9, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {200, 50, 50}, {200, 50, 50}, {200, 50, 50}}},
        {"W---", 40, 7, 9, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {50, 12, 12}, {100, 25, 25}, {150, 37, 37}, {200, 50, 50}, {200, 50, 50}, {200, 50, 50}, {200, 50, 50}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.code << ", dial " << c.dial << ", run " << c.runFirst);
        Pixels src(10, 1, 3, 0);
        for (long x = c.runFirst; x <= c.runLast; ++x) {
            src.At(x, 0)[0] = 200;
            src.At(x, 0)[1] = 50;
            src.At(x, 0)[2] = 50;
        }
        CSmudgeProcess p;
        Set(p, "efct", 1);
        Set(p, "inty", c.dial);
        Set(p, "clr0", 50 << 8, 50 << 8, 200 << 8);  // kept blue, green, red
        Set(p, "forc", 10);
        p.SetParameter(Code(c.code), 0, 0, 0, 0);
        const Pixels out = RunWhole(p, src);
        for (long x = 0; x < 10; ++x)
            for (long b = 0; b < 3; ++b) EXPECT_EQ(c.want[x][b], out.At(x, 0)[b]) << "pixel " << x << " byte " << b;
    }
}

// A preview's pixels are blue, green, red: the key applies as stored there, and with red and
// blue exchanged to a host's red, green, blue.
TEST(SmudgeProcess, KeyColourFollowsTheByteOrder) {
    Pixels image(10, 1, 4, 0);
    for (long x = 0; x <= 2; ++x) {
        image.At(x, 0)[0] = 50;   // blue
        image.At(x, 0)[1] = 50;   // green
        image.At(x, 0)[2] = 200;  // red
        image.At(x, 0)[3] = 255;
    }
    CSmudgeProcess p;
    Set(p, "efct", 1);
    Set(p, "inty", 40);
    Set(p, "clr0", 50 << 8, 50 << 8, 200 << 8);
    Set(p, "forc", 10);
    Set(p, "E---", 0);
    const Pixels out = RunPreview(p, image);
    EXPECT_EQ(200, out.At(3, 0)[2]) << "the trail starts in red";
    EXPECT_EQ(150, out.At(4, 0)[2]);
    EXPECT_EQ(0, out.At(4, 0)[3]) << "the fourth byte is not part of the colour";
}

// Slices give the whole pass's pixels, Smudge and Drip, straight and diagonal.
TEST(SmudgeProcess, SlicesEqualTheWholePass) {
    struct Case {
        long mode;
        const char* code;
    };
    const Case cases[] = {{0, "N---"}, {0, "SE--"}, {0, "W---"}, {1, "S---"}, {1, "NW--"}};
    for (long bpp : {1L, 3L, 4L})
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << bpp << " bytes, mode " << c.mode << ", " << c.code);
            CSmudgeProcess p;
            Set(p, "efct", c.mode);
            Set(p, "inty", 120);
            const Pixels src = Photo(61, 47, bpp);
            // The key: a pixel of the hills (kept blue, green, red; the host's bytes are red first).
            const u8* k = src.At(10, 40);
            Set(p, "clr0", bpp >= 3 ? k[2] << 8 : 0, bpp >= 3 ? k[1] << 8 : 0, k[0] << 8);
            Set(p, "forc", 40);
            p.SetParameter(Code(c.code), 0, 0, 0, 0);
            p.SetRenderPeriod(0xFFFFFFFFUL);
            int calls = 0;
            const Pixels whole = RunWhole(p, src, &calls);
            EXPECT_EQ(1, calls);
            EXPECT_NE(src, whole);
            ScriptedClock clock(20);
            p.SetRenderPeriod(4);
            const Pixels sliced = RunWhole(p, src, &calls);
            EXPECT_GT(calls, 5);
            EXPECT_EQ("", FirstDifference(whole, sliced));
        }
}

// Progress after every line whose index is not a multiple of 32 (straight lines) or 64
// (diagonals), with the total number of lines; an abort stops the walk and leaves it dirty.
TEST(SmudgeProcess, ProgressAndAbort) {
    struct Case {
        const char* code;
        long lines, every;
    };
    const Case cases[] = {{"N---", 70, 32}, {"E---", 40, 32}, {"NE--", 109, 64}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        CSmudgeProcess p;
        p.SetParameter(Code(c.code), 0, 0, 0, 0);
        p.SetRenderPeriod(0xFFFFFFFFUL);
        Recorder::Attach(p);
        Recorder::Reset();
        RunWhole(p, Photo(70, 40, 3));
        std::vector<std::pair<long, long>> want;
        for (long i = 0; i < c.lines; ++i)
            if (i % c.every != 0) want.push_back(std::make_pair(i, c.lines));
        EXPECT_EQ(want, Recorder::progress);

        Recorder::Reset(3);
        const Pixels src = Photo(70, 40, 3);
        HostBuffer in(src), out(src);
        const CiRect all(0, 0, 40, 70);
        p.ClearStatus();
        p.ProcessNavs(CNavProcess::CProcessData(in.Nav(), out.Nav(), nullptr, C2iVector(70, 40), all, all, all));
        EXPECT_EQ(1, p.Aborted());
        EXPECT_EQ(1, p.IsProcessDirty());
        EXPECT_EQ(4u, Recorder::progress.size());
        p.SetProgressProc(nullptr);
        p.SetAbortProc(nullptr);
    }
}

}  // namespace
