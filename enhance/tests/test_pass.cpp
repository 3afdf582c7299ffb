// The enhancement pass: hint tables, the tone step inside the pass, failures and progress.
#include <gtest/gtest.h>

#include <cstring>

#include "enhance_pass.h"
#include "enhance_test_host.h"
#include "levels.h"

namespace {

constexpr int kBpp = enhance_build::kBytesPerPixel;
// Ceiling division that gives the smallest width at which a `height`-row area of kBpp-byte pixels
// holds at least 300,000 bytes, which is enough to put the fake host into banded mode. For
// example, with kBpp 3 and height 300 it gives 300899 / 900 = 334, and 334 * 900 = 300600.
constexpr int BandedWidth(int height) { return (300000 + kBpp * height - 1) / (kBpp * height); }

// Prepare and start on the fake host, then set the hints as a test wants them.
EnhanceParams* Started(FakeHost& host) {
    // Both selectors must return 0, in this order, before Deliver and Params are used. A failed
    // call is reported without stopping the test, so the later checks still run against whatever
    // state the host reached.
    EXPECT_EQ(host.Call(2), 0);
    EXPECT_EQ(host.Call(3), 0);
    host.Deliver();
    EnhanceParams* p = host.Params();
    // Marks the run as a processing run. The memory-image test sets this back to 0 to get preview
    // behaviour, with no progress reported to the host.
    p->processing = 1;
    return p;
}

// Narrows each choice to int16_t as the record stores it. Every value the tests pass fits, so
// nothing is truncated; in the tables, choice 1 is the "Off" row.
void SetHints(EnhanceParams* p, int contrast, int brightness, int saturation, int sharpness, int despeckle) {
    p->contrast = static_cast<int16_t>(contrast);
    p->brightness = static_cast<int16_t>(brightness);
    p->saturation = static_cast<int16_t>(saturation);
    p->sharpness = static_cast<int16_t>(sharpness);
    p->despeckle = static_cast<int16_t>(despeckle);
}

}  // namespace

// Spot-checks single rows of each hint table, then checks that any choice outside a table's rows
// falls back to a neutral entry: zero strength, zero weight, zero constant or despeckle off.
// Contrast still has a row at 8, so 9 is its first bad value.
TEST(HintTables, RowsAndOutOfRangeChoices) {
    EXPECT_EQ(ContrastHintFor(2).strength, 0.5);
    EXPECT_EQ(ContrastHintFor(5).darkPercent, 2.0);
    EXPECT_EQ(ContrastHintFor(7).lightPercent, 0.25);
    EXPECT_EQ(ContrastHintFor(8).lightPercent, 2.0);
    EXPECT_EQ(BrightnessWeightFor(6), 2.0);
    EXPECT_EQ(SaturationHintFor(6).target, 0.7);
    EXPECT_EQ(SharpnessConstantFor(5), 60000);
    EXPECT_EQ(DespeckleHintFor(4).lower, 128);
    for (int bad : {0, -1, 9, 100, 32767}) {
        EXPECT_EQ(ContrastHintFor(bad).strength, 0.0) << bad;
        EXPECT_EQ(BrightnessWeightFor(bad), 0.0) << bad;
        EXPECT_EQ(SaturationHintFor(bad).strength, 0.0) << bad;
        EXPECT_EQ(SharpnessConstantFor(bad), 0) << bad;
        EXPECT_FALSE(DespeckleHintFor(bad).on) << bad;
    }
}

// Each case gives a measured saturation, the incoming gamma and the factor that is expected back.
// With measured 100 and gamma 100, the neutral value 100 comes back unchanged.
TEST(PassDecisions, SaturationFactorWorkedValues) {
    struct Case { int32_t measured; int16_t gamma; int16_t expected; };
    const Case cases[] = {{120, 300, 215}, {85, 51, 61}, {100, 100, 100}, {60, 100, 85}, {116, 100, 115}, {86, 99, 86}};
    for (const Case& c : cases) EXPECT_EQ(SaturationGammaFor(c.measured, c.gamma), c.expected) << c.measured;
}

// The first four cases fit amount = constant / acutance with a cap of 200, where acutance equals m
// when there is no preview: 10500 / 700 = 15, which does not run, and 10500 / 656 = 16, which
// does. 60000 / 1 is capped at 200. An m of 0 still yields acutance 1.
TEST(PassDecisions, SharpeningPlanWorkedValues) {
    // Horizontal resolution in 16.16 fixed point, here 72 dpi.
    const int32_t dpi72 = 72 << 16;
    SharpenPlan plan = PlanSharpening(700, 10500, 0, 500, dpi72);
    EXPECT_EQ(plan.amount, 15);
    EXPECT_FALSE(plan.run);
    EXPECT_EQ(plan.radius, 1);
    EXPECT_EQ(plan.threshold, 0);
    plan = PlanSharpening(656, 10500, 0, 500, dpi72);
    EXPECT_EQ(plan.amount, 16);
    EXPECT_TRUE(plan.run);
    plan = PlanSharpening(1, 60000, 0, 500, dpi72);
    EXPECT_EQ(plan.amount, 200);
    EXPECT_EQ(plan.threshold, 2);
    plan = PlanSharpening(0, 60000, 0, 500, dpi72);
    EXPECT_EQ(plan.acutance, 1);

    // Radius steps by resolution: below 100 dpi it is 1, from 100 up to but not including 320 it
    // is 2, and from 320 up it is 3. Each boundary is tested on both sides.
    struct Dpi { int32_t hres; int16_t radius; };
    const Dpi dpis[] = {{static_cast<int32_t>(99.9 * 65536), 1}, {100 << 16, 2},
                        {static_cast<int32_t>(319.5 * 65536), 2}, {320 << 16, 3}};
    for (const Dpi& d : dpis) EXPECT_EQ(PlanSharpening(100, 22500, 0, 500, d.hres).radius, d.radius) << d.hres;

    // A preview of height 100 of a 500-row image: m / (1000 / 100).
    plan = PlanSharpening(1000, 22500, 100, 500, dpi72);
    EXPECT_EQ(plan.acutance, 100);
    // 22500 / 100 = 225, which the cap brings down to 200.
    EXPECT_EQ(plan.amount, 200);
}

// With every hint on row 1 the pass must leave the pixels alone, report no progress units, and
// leave each output field at its neutral value. Levels 0xFF00 means black 0 in the low byte and
// white 255 in the high byte, and gamma 100 is an identity curve.
TEST(RunAutoEnhance, AllOffChangesNothing) {
    TestImage img = MakeTestImage(64, 48);
    const TestImage before = img;
    FakeHost host(&img);
    EnhanceParams* p = Started(host);
    SetHints(p, 1, 1, 1, 1, 1);
    RunAutoEnhance(nullptr, p);
    host.TakeBack();
    EXPECT_TRUE(img == before);
    EXPECT_EQ(p->progressTotal, 0);
    EXPECT_EQ(p->levels, 0xFF00);
    EXPECT_EQ(p->gamma, 100);
    EXPECT_EQ(p->saturationGamma, 100);
    EXPECT_EQ(p->acutance, 0);
    EXPECT_EQ(p->sharpenAmount, 0);
    EXPECT_EQ(p->sharpenRadius, 1);
    EXPECT_EQ(p->sharpenThreshold, 0);
    EXPECT_EQ(p->despeckleLower, 0);
    EXPECT_EQ(p->despeckleUpper, 255);
    EXPECT_EQ(p->despeckleAmount, 0);
    EXPECT_EQ(p->noise, 0);
    EXPECT_EQ(p->result, 0);
}

TEST(RunAutoEnhance, BrightnessAloneFindsGammaAndAppliesTheTable) {
    // Dark image: contrast "Off", "Balanced Tone" brightens with the estimated gamma.
    TestImage img = MakeTestImage(80, 60, 5, 90);
    const TestImage before = img;
    FakeHost host(&img);
    EnhanceParams* p = Started(host);
    SetHints(p, 1, 4, 1, 1, 1);
    RunAutoEnhance(nullptr, p);
    host.TakeBack();
    EXPECT_EQ(p->result, 0);
    EXPECT_EQ(p->levels, 0xFF00);
    // The expected image is rebuilt from the gamma the pass reported. The test therefore checks
    // that the table applied matches the recorded gamma, not any one gamma value.
    EXPECT_GT(p->gamma, 100);
    uint8_t t[256];
    BuildLevelsLut(0, 255, static_cast<uint16_t>(p->gamma), t);
    TestImage expected = before;
    for (uint8_t& v : expected.pixels) v = t[v];
    EXPECT_TRUE(img == expected);
    // Brightness alone costs two progress units per row, here 60 rows. The same count appears in
    // the brightness-only case of ProgressUnitsByChoice.
    EXPECT_EQ(p->progressTotal, 2 * 60);
    EXPECT_EQ(p->progressDone, 2 * 60);
}

TEST(RunAutoEnhance, SnappyStretchesTheClippedRange) {
    TestImage img = MakeTestImage(90, 70, 40, 200, 11);
    const TestImage before = img;
    FakeHost host(&img);
    EnhanceParams* p = Started(host);
    SetHints(p, 4, 4, 1, 1, 1);
    RunAutoEnhance(nullptr, p);
    host.TakeBack();
    // The levels word packs black into the low byte and white into the high byte. Both must move
    // inward from 0 and 255 for this image.
    const int black = p->levels & 0xFF, white = p->levels >> 8;
    EXPECT_GT(black, 0);
    EXPECT_LT(white, 255);
    uint8_t t[256];
    BuildLevelsLut(static_cast<uint16_t>(black), static_cast<uint16_t>(white), static_cast<uint16_t>(p->gamma), t);
    TestImage expected = before;
    for (uint8_t& v : expected.pixels) v = t[v];
    EXPECT_TRUE(img == expected);
}

TEST(RunAutoEnhance, FlatImageSkipsToneAndGoesOn) {
    // One luminance level with "Snappy": no range to stretch. The tone step is skipped and the
    // pass goes on to the later steps instead of failing the run.
    TestImage img = MakeFlatImage(60, 40, 100);
    const TestImage before = img;
    FakeHost host(&img);
    EnhanceParams* p = Started(host);
    SetHints(p, 4, 4, 1, 1, 3);
    p->despeckleUpper = 7;  // the despeckle step resets it
    RunAutoEnhance(nullptr, p);
    host.TakeBack();
    EXPECT_EQ(p->result, 0);
    // No tone change; the despeckle step ("Dark Tones only", amount 25) then evens the flat inner
    // area to its 3 x 3 mean 99 and keeps the one-pixel border.
    TestImage expected = before;
    for (int y = 1; y < 39; ++y)
        for (int x = 1; x < 59; ++x)
            for (int c = 0; c < expected.bpp; ++c) expected.At(x, y)[c] = 99;
    EXPECT_TRUE(img == expected);
    // The noise figure is the inner area as a percentage of all pixels, truncated: 58 * 38 * 100 /
    // 2400 = 91.
    EXPECT_EQ(p->noise, 58 * 38 * 100 / (60 * 40));
    EXPECT_EQ(p->levels, 0xFF00);
    EXPECT_EQ(p->gamma, 100);
    EXPECT_EQ(p->despeckleUpper, 128);
    EXPECT_EQ(p->despeckleAmount, 100 >> 2);
}

// BandedWidth(300) puts the image into banded mode. With 64-row bands, 300 rows make 5 bands, so
// the analysis uses advance call 0, the histogram calls 1 to 5 and the correction starts at call
// 6. Only a refusal of call 0 is reported as -30100; every later refusal keeps the host's own code
// -108.
TEST(RunAutoEnhance, RefusedBandKeepsTheFirstFailureAndStops) {
    const int W = BandedWidth(300);
    const TestImage src = MakeTestImage(W, 300, 30, 220);
    struct Case { int refuseAt; int16_t expected; };
    // Call 0: the analysis' first band (reported as bad parameters); 1 the histogram's own first
    // band; 3: a later band of the histogram; 6: the first band of the correction; 8: later.
    const Case cases[] = {{0, -30100}, {1, -108}, {3, -108}, {6, -108}, {8, -108}};
    for (const Case& c : cases) {
        TestImage img = src;
        FakeHost host(&img);
        EnhanceParams* p = Started(host);
        ASSERT_EQ(p->banded, 1);
        SetHints(p, 4, 4, 4, 3, 2);
        host.refuseAdvanceAt = c.refuseAt;
        host.refuseCode = -108;
        RunAutoEnhance(nullptr, p);
        host.TakeBack();
        EXPECT_EQ(p->result, c.expected) << "refused call " << c.refuseAt;
        // No band is asked for after the refusal.
        EXPECT_EQ(host.advanceCalls, c.refuseAt + 1) << "refused call " << c.refuseAt;
        // The correction writes only after a band has been delivered, so even a refusal of its
        // first band, call 6, leaves the source intact.
        if (c.refuseAt <= 6) {
            EXPECT_TRUE(img == src) << "nothing written before the correction";
        }
    }
}

TEST(RunAutoEnhance, ADisplayFailureLeftInResultNeitherStopsThePassNorIsLost) {
    // A preview whose drawing failed leaves -30900 in result before the next pass runs: on the
    // host's image after OK (whole or in bands), or on the preview copy at the next refresh.
    enum Where { kWhole, kBanded, kMemory };
    for (Where where : {kWhole, kBanded, kMemory}) {
        SCOPED_TRACE(where == kWhole ? "whole" : where == kBanded ? "banded" : "memory");
        const int h = where == kBanded ? 150 : 48;
        const int w = where == kBanded ? BandedWidth(h) : 64;
        const TestImage src = MakeTestImage(w, h, 30, 220, 5);
        TestImage images[2] = {src, src};
        int16_t results[2] = {};
        // Runs the same pass twice on identical copies: once with a clean result and once with a
        // -30900 already in it. The images must match each other while the result codes differ.
        for (int stale = 0; stale < 2; ++stale) {
            TestImage& img = images[stale];
            // In memory mode the host gets its own unrelated image, so only the memory copy `img`
            // is enhanced and compared.
            TestImage hostImg = where == kMemory ? MakeTestImage(64, 48) : TestImage();
            FakeHost host(where == kMemory ? &hostImg : &img);
            EnhanceParams* p = Started(host);
            ASSERT_EQ(p->banded, where == kBanded ? 1 : 0);
            SetHints(p, 4, 4, 4, 5, 2);
            if (stale) p->result = -30900;
            // The fields are filled in the aggregate's declaration order: pixels, a zero row gap,
            // height, width and tightly packed row bytes.
            MemoryImage m{img.pixels.data(), 0, img.height, static_cast<uint32_t>(img.width), img.width * kBpp};
            RunAutoEnhance(where == kMemory ? &m : nullptr, p);
            host.TakeBack();
            results[stale] = p->result;
        }
        EXPECT_FALSE(images[0] == src);
        EXPECT_TRUE(images[1] == images[0]) << "every step ran";
        EXPECT_EQ(results[0], 0);
        EXPECT_EQ(results[1], -30900);
    }
}

// The abort settings make the very first poll report an abort. The preset 1234 and 0x1234
// surviving shows that the pass returns before it writes progress or levels.
TEST(RunAutoEnhance, AbortBeforeTheStartChangesNothing) {
    TestImage img = MakeTestImage(64, 48);
    const TestImage before = img;
    FakeHost host(&img);
    EnhanceParams* p = Started(host);
    SetHints(p, 4, 4, 4, 3, 2);
    p->progressTotal = 1234;
    p->levels = 0x1234;
    host.abortPolls = 0;
    host.abortAfterPolls = 0;
    RunAutoEnhance(nullptr, p);
    host.TakeBack();
    EXPECT_TRUE(img == before);
    EXPECT_EQ(p->progressTotal, 1234);
    EXPECT_EQ(p->levels, 0x1234);
}

// Units per row: contrast and brightness share one tone step of 2, saturation costs 2 only when
// the build has it, sharpening costs 2 and despeckle 1. So all steps on give 2 + 2 + 2 + 1 = 7, or
// 5 without saturation, times the 37 rows.
TEST(RunAutoEnhance, ProgressUnitsByChoice) {
    struct Case { int contrast, brightness, saturation, sharpness, despeckle, units; };
    const Case cases[] = {
        {1, 1, 1, 1, 1, 0}, {2, 1, 1, 1, 1, 2}, {1, 2, 1, 1, 1, 2}, {1, 1, 2, 1, 1, enhance_build::kHasSaturation ? 2 : 0},
        {1, 1, 1, 2, 1, 2}, {1, 1, 1, 1, 2, 1}, {3, 4, 4, 3, 2, enhance_build::kHasSaturation ? 7 : 5},
    };
    for (const Case& c : cases) {
        TestImage img = MakeTestImage(32, 37);
        FakeHost host(&img);
        EnhanceParams* p = Started(host);
        SetHints(p, c.contrast, c.brightness, c.saturation, c.sharpness, c.despeckle);
        RunAutoEnhance(nullptr, p);
        EXPECT_EQ(p->progressTotal, c.units * 37)
            << c.contrast << c.brightness << c.saturation << c.sharpness << c.despeckle;
    }
}

TEST(RunAutoEnhance, MemoryImageLeavesTheHostPixelsAlone) {
    TestImage hostImg = MakeTestImage(64, 48);
    const TestImage hostBefore = hostImg;
    TestImage copy = MakeTestImage(32, 24, 40, 200, 3);
    const TestImage copyBefore = copy;
    FakeHost host(&hostImg);
    EnhanceParams* p = Started(host);
    // A preview run: processing 0 together with a memory image.
    p->processing = 0;
    SetHints(p, 4, 4, 1, 1, 1);
    // The memory image points into `copy`, so the pass changes `copy` in place while the host's
    // buffer is never touched.
    MemoryImage m{copy.pixels.data(), 0, copy.height, static_cast<uint32_t>(copy.width), copy.width * kBpp};
    RunAutoEnhance(&m, p);
    host.TakeBack();
    EXPECT_TRUE(hostImg == hostBefore);
    EXPECT_FALSE(copy == copyBefore);
    EXPECT_TRUE(host.progress.empty()) << "no progress to the host for a preview";
}
