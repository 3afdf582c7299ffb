// CTwirlProcess: the commands (the dial's degrees and tenths, the slice count's range, the
// Control key), angle 0 leaving the picture, the half-turn symmetry of Twirl and Prismora,
// pixels outside the ellipse, and the progress of a final render.
#include "distort_support.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "TwirlProcess.h"
#include "foundation/CPDUtils.h"

using namespace nxt;

namespace {

void Set(CTwirlProcess& p, const char (&cmd)[5], long v1, long v2 = 0) { p.SetParameter(F(cmd), 0, v1, v2, 0); }

// A process with the mode (0 Twirl, 1 Prismora), angle and slices.
void Configure(CTwirlProcess& p, long mode, long angle, long slices = 4) {
    Set(p, "efct", mode);
    Set(p, "inty", angle, 0);
    Set(p, "slce", slices);
}

TEST(TwirlProcess, DefaultsAndTheDialsCommands) {
    CTwirlProcess p;
    EXPECT_EQ(vx::FourCC("kscp"), p.Identity());
    EXPECT_EQ(vx::FourCC("norm"), p.GetApplyMode());
    EXPECT_EQ(0, p.GetCompositeValue());
    EXPECT_EQ(4, p.Params().slices);
    EXPECT_EQ(0, p.Params().angle);
    EXPECT_EQ(0, p.Params().mode);
    EXPECT_EQ(4UL, p.GetRenderPeriod());

    // 'drct' value2: degrees; 0 is ignored, 181..359 become -179..-1.
    struct Drct {
        long value2, angle;
    };
    const Drct drct[] = {{90, 90}, {0, 90}, {180, 180}, {181, -179}, {359, -1}, {1, 1}};
    for (const Drct& c : drct) {
        Set(p, "drct", 0, c.value2);
        EXPECT_EQ(c.angle, p.Params().angle) << c.value2;
    }
    // 'inty' value2 1..1000: Twirl's angle trunc((v - 500) x 0.36), Prismora's slices
    // trunc(v x 0.019) + 1; value2 0 takes value1 as the angle.
    struct Inty {
        long mode, value1, value2, angle, slices;
    };
    const Inty inty[] = {{0, 0, 500, 0, 4},    {0, 0, 1000, 180, 4}, {0, 0, 1, -179, 4},  {0, 0, 750, 90, 4},
                         {1, 0, 1, 90, 1},     {1, 0, 1000, 90, 20}, {1, 0, 500, 90, 10}, {1, 0, 53, 90, 2},
                         {1, -45, 0, -45, 2},  {0, 33, 0, 33, 2}};
    for (const Inty& c : inty) {
        Set(p, "efct", c.mode);
        Set(p, "inty", c.value1, c.value2);
        EXPECT_EQ(c.angle, p.Params().angle) << c.value2;
        EXPECT_EQ(c.slices, p.Params().slices) << c.value2;
    }
    // 'comp': value1, or trunc(value2 x 0.255) when value2 is given.
    struct Comp {
        long value1, value2, mix;
    };
    const Comp comp[] = {{10, 0, 10}, {10, 1000, 255}, {10, 500, 127}, {0, 4, 1}};
    for (const Comp& c : comp) {
        Set(p, "comp", c.value1, c.value2);
        EXPECT_EQ(c.mix, p.GetCompositeValue()) << c.value1 << ", " << c.value2;
    }
    Set(p, "optn", F("blck"));
    EXPECT_EQ(0, p.Params().mode) << "other options do nothing";
    Set(p, "optn", F("rset"));
    EXPECT_EQ(4, p.Params().slices);
    EXPECT_EQ(0, p.GetCompositeValue());
}

SHORT gControl = 0;
SHORT KeyState(int key) { return key == 17 ? gControl : 0; }

// 'slce' keeps the record's range (0 -> 1, above 20 and negative -> 20); a negative count folded
// the angle the wrong way. It is ignored while the Control key is down, and marks the process
// dirty in Prismora mode only.
TEST(TwirlProcess, SliceCountKeepsTheRecordsRange) {
    struct Case {
        long value, slices;
    };
    const Case cases[] = {{0, 1}, {1, 1}, {7, 7}, {20, 20}, {21, 20}, {25, 20}, {-1, 20}, {-100, 20}, {LONG_MIN, 20}};
    CPDUtils::SetKeyStateProc(KeyState);
    for (const Case& c : cases) {
        CTwirlProcess p;
        Set(p, "slce", c.value);
        EXPECT_EQ(c.slices, p.Params().slices) << c.value;
    }
    CTwirlProcess p;
    gControl = static_cast<SHORT>(0x8000);
    Set(p, "slce", 9);
    EXPECT_EQ(4, p.Params().slices) << "Control held";
    gControl = 0;
    RunWhole(p, Photo(8, 8, 3));
    ASSERT_EQ(0, p.IsParamsDirty());
    Set(p, "slce", 9);
    EXPECT_EQ(9, p.Params().slices);
    EXPECT_EQ(0, p.IsParamsDirty()) << "Twirl mode";
    Set(p, "efct", 1);
    RunWhole(p, Photo(8, 8, 3));
    Set(p, "slce", 11);
    EXPECT_EQ(1, p.IsParamsDirty()) << "Prismora mode";
    CPDUtils::SetKeyStateProc(nullptr);
}

// Angle 0 turns no point: every pixel keeps its value, in previews and final renders of any size
// (on large pictures an approximate radius moved pixels by whole steps).
TEST(TwirlProcess, AngleZeroLeavesThePicture) {
    struct Case {
        long w, h;
    };
    const Case cases[] = {{64, 48}, {65, 49}, {301, 211}, {700, 90}};
    for (long bpp : {1L, 3L, 4L})
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << bpp << " bytes, " << c.w << " x " << c.h);
            CTwirlProcess p;
            Configure(p, 0, 0);
            const Pixels src = Photo(c.w, c.h, bpp);
            EXPECT_EQ("", FirstDifference(src, RunWhole(p, src)));
            if (bpp == 4) {
                const Pixels image = Photo(c.w, c.h, 4, true);
                EXPECT_EQ("", FirstDifference(image, RunPreview(p, image)));
            }
        }
}

// Twirl commutes with a half turn of the picture, exactly, nearest and bilinear: the left half's
// result and its mirrored twin are computed the same way.
TEST(TwirlProcess, HalfTurnOfThePictureTurnsTheResult) {
    struct Case {
        long mode, angle, slices, w, h;
    };
    const Case cases[] = {{0, 90, 4, 64, 48}, {0, -150, 4, 65, 49}, {0, 180, 4, 40, 70}, {0, 20, 4, 50, 50}};
    for (long bpp : {1L, 3L, 4L})
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << bpp << " bytes, mode " << c.mode << ", angle " << c.angle << ", "
                                            << c.w << " x " << c.h);
            CTwirlProcess p;
            Configure(p, c.mode, c.angle, c.slices);
            const Pixels src = Photo(c.w, c.h, bpp);
            const Pixels out = RunWhole(p, src);
            EXPECT_NE(src, out);
            EXPECT_EQ("", FirstDifference(Rotated(out), RunWhole(p, Rotated(src))));
            if (bpp == 4) {
                const Pixels image = Photo(c.w, c.h, 4, true);
                EXPECT_EQ("", FirstDifference(Rotated(RunPreview(p, image)), RunPreview(p, Rotated(image))));
            }
        }
}

// u and v of a pixel as the process steps them, in exact arithmetic.
double Radius2(long x, long y, long w, long h) {
    const double u = -1.0 + 2.0 * x / (w - 1), v = 1.0 - 2.0 * y / (h - 1);
    return u * u + v * v;
}

// Prismora writes each result to the pixel and its point-symmetric twin: inside the ellipse
// (x, y) and (X - x, Y - y) agree; outside it, in both modes, pixels keep the source.
TEST(TwirlProcess, PrismoraIsPointSymmetricAndTheOutsideStays) {
    struct Case {
        long mode, angle, slices, w, h;
        bool preview;
    };
    const Case cases[] = {{1, 0, 4, 64, 48, false}, {1, 60, 3, 90, 61, false}, {1, -90, 12, 64, 48, true},
                          {0, 120, 4, 64, 48, false}, {0, -60, 4, 71, 40, true}};
    for (long bpp : {1L, 3L, 4L})
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << bpp << " bytes, mode " << c.mode << ", " << c.w << " x " << c.h
                                            << (c.preview ? ", preview" : ""));
            if (c.preview && bpp != 4) continue;
            CTwirlProcess p;
            Configure(p, c.mode, c.angle, c.slices);
            const Pixels src = c.preview ? Photo(c.w, c.h, 4, true) : Photo(c.w, c.h, bpp);
            const Pixels out = c.preview ? RunPreview(p, src) : RunWhole(p, src);
            long inside = 0;
            for (long y = 0; y < c.h; ++y)
                for (long x = 0; x < c.w; ++x) {
                    const double r2 = Radius2(x, y, c.w, c.h);
                    if (r2 > 1.001) {
                        ASSERT_EQ(0, std::memcmp(src.At(x, y), out.At(x, y), static_cast<size_t>(src.bpp))) << x << ", " << y;
                        continue;
                    }
                    if (c.mode == 1 && r2 < 0.999 && 2 * x != c.w - 1) {
                        ++inside;
                        ASSERT_EQ(0, std::memcmp(out.At(c.w - 1 - x, c.h - 1 - y), out.At(x, y), static_cast<size_t>(src.bpp)))
                            << x << ", " << y;
                    }
                }
            if (c.mode == 1) {
                EXPECT_GT(inside, c.w * c.h / 2);
            }
        }
}

// A final render reports (rows done, rows) every 32 rows and polls abort there; an abort ends
// the run (the process is done): rows 0..31 and their point-symmetric twins 68..99 are done, the
// rows between keep the source. Previews report nothing.
TEST(TwirlProcess, ProgressAndAbort) {
    CTwirlProcess p;
    Configure(p, 0, 90);
    Recorder::Attach(p);
    Recorder::Reset();
    const Pixels src = Photo(50, 100, 3);
    RunWhole(p, src);
    const std::vector<std::pair<long, long>> want = {{0, 100}, {32, 100}, {64, 100}, {96, 100}};
    EXPECT_EQ(want, Recorder::progress);

    Recorder::Reset(1);
    const Pixels out = RunWhole(p, src);
    EXPECT_EQ(1, p.Aborted());
    EXPECT_EQ(0, p.IsProcessDirty());
    EXPECT_EQ(2u, Recorder::progress.size());
    for (long y = 32; y < 68; ++y)
        ASSERT_EQ(0, std::memcmp(src.At(0, y), out.At(0, y), static_cast<size_t>(50 * 3))) << y;
    EXPECT_NE(0, std::memcmp(src.At(0, 0), out.At(0, 0), static_cast<size_t>(50 * 3 * 32)));
    EXPECT_NE(0, std::memcmp(src.At(0, 68), out.At(0, 68), static_cast<size_t>(50 * 3 * 32)));

    Recorder::Reset();
    RunPreview(p, Photo(50, 40, 4, true));
    EXPECT_TRUE(Recorder::progress.empty());
    p.SetProgressProc(nullptr);
    p.SetAbortProc(nullptr);
}

// Pictures one pixel wide or high have no inside: they come back as they are.
TEST(TwirlProcess, ThinPicturesStay) {
    for (long mode : {0L, 1L}) {
        CTwirlProcess p;
        Configure(p, mode, 90);
        for (const Pixels& src : {Photo(1, 30, 3), Photo(30, 1, 3), Photo(1, 1, 4)})
            EXPECT_EQ("", FirstDifference(src, RunWhole(p, src)));
    }
}

}  // namespace
