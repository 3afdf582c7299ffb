// The saturation, sharpening, despeckle and fine-tune steps of this build
// through the access layer: the host's image whole and in bands, and a
// memory image, must give the same pixels and answers; small areas, refused
// bands, aborts and hosts that change the row stride between bands.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "despeckle.h"
#include "engines.h"
#include "enhance_host.h"
#include "enhance_pass.h"
#include "enhance_test_host.h"
#include "finetune.h"
#include "levels.h"
#include "saturation.h"
#include "sharpness.h"
#include "sharpness_kernels.h"

namespace {

constexpr int kBpp = enhance_build::kBytesPerPixel;

// The document and the filter rectangle used by the three-way comparisons:
// 517 rows (eight bands and a short one of 5 rows), offset from the origin,
// large enough for banded mode in every build.
constexpr int kDocW = 620, kDocH = 540;
constexpr int kTop = 13, kLeft = 7, kBottom = 530, kRight = 610;
constexpr int kAreaW = kRight - kLeft, kAreaH = kBottom - kTop;

// A step run on some image; answers whatever the step answers (0 when none).
using Step = std::function<int64_t(const MemoryImage*, EnhanceParams*)>;

struct NamedStep {
    std::string name;
    Step run;
};

// Prepare and start on the fake host; the first rectangle is delivered.
EnhanceParams* Started(FakeHost& host) {
    EXPECT_EQ(host.Call(2), 0);
    EXPECT_EQ(host.Call(3), 0);
    host.Deliver();
    EnhanceParams* p = host.Params();
    p->processing = 1;
    return p;
}

void SetHints(EnhanceParams* p, int contrast, int brightness, int saturation, int sharpness, int despeckle) {
    p->contrast = static_cast<int16_t>(contrast);
    p->brightness = static_cast<int16_t>(brightness);
    p->saturation = static_cast<int16_t>(saturation);
    p->sharpness = static_cast<int16_t>(sharpness);
    p->despeckle = static_cast<int16_t>(despeckle);
}

struct Outcome {
    TestImage area;     // the filter area after the step
    int64_t answer;
    EnhanceParams params;
};

TestImage CutArea(const TestImage& doc) {
    TestImage area(kAreaW, kAreaH);
    for (int y = 0; y < kAreaH; ++y)
        std::memcpy(area.At(0, y), doc.At(kLeft, kTop + y), static_cast<size_t>(kAreaW) * kBpp);
    return area;
}

// Runs the step on the host's image, whole (no advanceState) or banded.
Outcome RunOnHost(const TestImage& doc, const Step& step, bool banded, int rowPadding = 7,
                  Boolean (*abortProc)() = nullptr) {
    TestImage img = doc;
    FakeHost host(&img);
    host.SetFilterRect(kTop, kLeft, kBottom, kRight);
    host.offerAdvanceState = banded;
    host.rowPadding = rowPadding;
    EnhanceParams* p = Started(host);
    EXPECT_EQ(p->banded, banded ? 1 : 0);
    if (abortProc) host.record.abortProc = abortProc;
    Outcome out{TestImage(), step(nullptr, p), *p};
    host.TakeBack();
    // Nothing outside the filter rectangle changes.
    for (int y = 0; y < kDocH; ++y)
        for (int x = 0; x < kDocW; ++x)
            if (y < kTop || y >= kBottom || x < kLeft || x >= kRight) {
                EXPECT_EQ(std::memcmp(img.At(x, y), doc.At(x, y), kBpp), 0) << x << "," << y;
            }
    out.area = CutArea(img);
    return out;
}

// Runs the step on a memory copy of the filter area with a row gap of 5.
Outcome RunInMemory(const TestImage& doc, const Step& step) {
    TestImage img = doc;
    FakeHost host(&img);  // supplies the filter record (abortProc, filterRect, imageHRes)
    host.SetFilterRect(kTop, kLeft, kBottom, kRight);
    EnhanceParams* p = Started(host);
    p->processing = 0;
    const int gap = 5;
    const int rowBytes = kAreaW * kBpp + gap;
    std::vector<uint8_t> buf(static_cast<size_t>(rowBytes) * kAreaH, 0xAB);
    for (int y = 0; y < kAreaH; ++y)
        std::memcpy(&buf[static_cast<size_t>(y) * rowBytes], doc.At(kLeft, kTop + y), static_cast<size_t>(kAreaW) * kBpp);
    MemoryImage mem{buf.data(), gap, kAreaH, static_cast<uint32_t>(kAreaW), rowBytes};
    Outcome out{TestImage(kAreaW, kAreaH), step(&mem, p), *p};
    for (int y = 0; y < kAreaH; ++y) {
        std::memcpy(out.area.At(0, y), &buf[static_cast<size_t>(y) * rowBytes], static_cast<size_t>(kAreaW) * kBpp);
        for (int g = 0; g < gap; ++g) EXPECT_EQ(buf[static_cast<size_t>(y) * rowBytes + kAreaW * kBpp + g], 0xAB);
    }
    return out;
}

std::vector<NamedStep> StepTable() {
    std::vector<NamedStep> steps = {
        {"MeasureSharpness", [](const MemoryImage* m, EnhanceParams* p) { return int64_t(MeasureSharpness(m, p)); }},
        {"UnsharpMask3x3 100/0", [](const MemoryImage* m, EnhanceParams* p) { UnsharpMask3x3(100, 0, m, p); return int64_t(0); }},
        {"UnsharpMask5x5 150/2", [](const MemoryImage* m, EnhanceParams* p) { UnsharpMask5x5(150, 2, m, p); return int64_t(0); }},
        {"UnsharpMask7x7 200/1", [](const MemoryImage* m, EnhanceParams* p) { UnsharpMask7x7(200, 1, m, p); return int64_t(0); }},
        {"Despeckle 0..255/25", [](const MemoryImage* m, EnhanceParams* p) { return int64_t(Despeckle(0, 255, 25, m, p)); }},
        {"Despeckle 0..128/40", [](const MemoryImage* m, EnhanceParams* p) { return int64_t(Despeckle(0, 128, 40, m, p)); }},
        {"AnalyzeSaturation 1.5/0.5", [](const MemoryImage* m, EnhanceParams* p) { return int64_t(AnalyzeSaturation(1.5, 0.5, m, p)); }},
        {"ApplySaturation 1.4", [](const MemoryImage* m, EnhanceParams* p) { ApplySaturation(1.4, m, p); return int64_t(0); }},
        {"ApplyFineTune all", [](const MemoryImage* m, EnhanceParams* p) {
             p->levels = static_cast<uint16_t>(12 + 256 * 240);
             p->gamma = 130;
             p->saturationGamma = 120;
             p->sharpenAmount = 90;
             p->sharpenRadius = 2;
             p->sharpenThreshold = 1;
             p->despeckleLower = 0;
             p->despeckleUpper = 200;
             p->despeckleAmount = 30;
             ApplyFineTune(m, p);
             return int64_t(p->noise);
         }},
        {"InvertImage", [](const MemoryImage* m, EnhanceParams* p) { InvertImage(m, p); return int64_t(0); }},
        {"DrawDiagonals", [](const MemoryImage* m, EnhanceParams* p) { DrawDiagonals(m, p); return int64_t(0); }},
    };
    return steps;
}

TEST(StepsThroughAccessLayer, WholeBandedAndInMemoryAgree) {
    const TestImage doc = MakeTestImage(kDocW, kDocH, 10, 245, 7);
    const TestImage original = CutArea(doc);
    for (const NamedStep& s : StepTable()) {
        SCOPED_TRACE(s.name);
        const Outcome whole = RunOnHost(doc, s.run, false);
        const Outcome banded = RunOnHost(doc, s.run, true);
        const Outcome memory = RunInMemory(doc, s.run);
        EXPECT_EQ(whole.answer, banded.answer);
        EXPECT_EQ(whole.answer, memory.answer);
        EXPECT_TRUE(whole.area == banded.area);
        EXPECT_TRUE(whole.area == memory.area);
        EXPECT_EQ(whole.params.result, 0);
        EXPECT_EQ(banded.params.result, 0);
        const bool changes = s.name.rfind("Measure", 0) != 0 && s.name.rfind("Analyze", 0) != 0 &&
                             (enhance_build::kHasSaturation || s.name.find("Saturation") == std::string::npos);
        EXPECT_EQ(!(whole.area == original), changes);
    }
}

// The measure samples rows 1, 4, 7, ... of the whole area also when the
// rows come in bands (band starts at 64, 128, ... are not on that grid).
TEST(StepsThroughAccessLayer, SharpnessMeasureSamplesTheSameRowsInBands) {
    const TestImage doc = MakeTestImage(kDocW, kDocH, 10, 245, 3);
    const TestImage area = CutArea(doc);
    uint64_t total = 0;
    for (int y = 1; y + 3 < kAreaH; y += 3)
        total += SharpnessRowSum<BuildLayout>(area.At(0, y), kAreaW * kBpp, kAreaW) / kAreaW;
    const uint32_t expected = static_cast<uint32_t>(total / kAreaH);
    const Step measure = [](const MemoryImage* m, EnhanceParams* p) { return int64_t(MeasureSharpness(m, p)); };
    EXPECT_EQ(RunOnHost(doc, measure, true).answer, expected);
    EXPECT_EQ(RunOnHost(doc, measure, false).answer, expected);

    // Rows whose Laplacian is large only on rows that a band restart would
    // sample instead (row 128 after row 127, ...) must not count.
    TestImage stripes = doc;
    for (int y = 0; y < kAreaH; ++y)
        for (int x = 0; x < kAreaW; ++x)
            for (int c = 0; c < kBpp; ++c) *(stripes.At(kLeft + x, kTop + y) + c) = (y % 3 == 2 && y > 64) ? 255 : 40;
    const int64_t whole = RunOnHost(stripes, measure, false).answer;
    EXPECT_EQ(RunOnHost(stripes, measure, true).answer, whole);
}

// A host may hand each band with another row stride.
Boolean ChangeStrideOnEveryPoll() {
    FakeHost::current->rowPadding = (FakeHost::current->abortPolls++ * 13) % 41;
    return false;
}

TEST(StepsThroughAccessLayer, RowStrideChangingBetweenBands) {
    const TestImage doc = MakeTestImage(kDocW, kDocH, 10, 245, 5);
    for (const NamedStep& s : StepTable()) {
        SCOPED_TRACE(s.name);
        const Outcome whole = RunOnHost(doc, s.run, false);
        const Outcome banded = RunOnHost(doc, s.run, true, 0, &ChangeStrideOnEveryPoll);
        EXPECT_EQ(whole.answer, banded.answer);
        EXPECT_TRUE(whole.area == banded.area);
    }
}

// Areas smaller than a neighbourhood: nothing to do, nothing written, no crash.
TEST(StepsThroughAccessLayer, AreasSmallerThanTheNeighbourhood) {
    struct Size { int w, h; } sizes[] = {{1, 1}, {2, 40}, {40, 2}, {3, 3}, {4, 9}, {9, 4}, {5, 6}, {6, 5}, {7, 7}};
    for (const Size& sz : sizes) {
        TestImage doc = MakeTestImage(32, 32, 10, 245, 9);
        FakeHost host(&doc);
        EnhanceParams* p = Started(host);
        for (int r = 1; r <= 3; ++r) {
            const int n = 2 * r + 1;
            std::vector<uint8_t> buf(static_cast<size_t>(sz.w) * sz.h * kBpp + 64);
            for (size_t i = 0; i < buf.size(); ++i) buf[i] = static_cast<uint8_t>((i * 37) % 251);
            const std::vector<uint8_t> before = buf;
            MemoryImage mem{buf.data(), 0, sz.h, static_cast<uint32_t>(sz.w), sz.w * kBpp};
            UnsharpMaskRadius(r, 200, 0, &mem, p);
            const bool fits = sz.w >= n && sz.h >= n;
            if (!fits) {
                EXPECT_EQ(buf, before) << sz.w << "x" << sz.h << " r" << r;
            }
            // Nothing beyond the image is ever written.
            EXPECT_TRUE(std::equal(buf.end() - 64, buf.end(), before.end() - 64)) << sz.w << "x" << sz.h;
        }
        std::vector<uint8_t> buf(static_cast<size_t>(sz.w) * sz.h * kBpp, 77);
        MemoryImage mem{buf.data(), 0, sz.h, static_cast<uint32_t>(sz.w), sz.w * kBpp};
        EXPECT_EQ(MeasureSharpness(&mem, p), 1u);
        const uint32_t replaced = Despeckle(0, 255, 50, &mem, p);
        if (sz.w < 3 || sz.h < 3) {
            EXPECT_EQ(replaced, 0u) << sz.w << "x" << sz.h;
        }
    }
}

TEST(StepsThroughAccessLayer, DespeckleWorkedPercentages) {
    TestImage doc = MakeFlatImage(16, 16, 100);
    FakeHost host(&doc);
    EnhanceParams* p = Started(host);
    struct Case { int16_t amount; uint32_t percent; int centre; } cases[] = {
        {12, 76, 99},   // 14 x 14 of 256 pixels replaced by the mean 99
        {0, 0, 100},    // no neighbourhood is flat
    };
    for (const Case& c : cases) {
        TestImage img = MakeFlatImage(16, 16, 100);
        MemoryImage mem{img.pixels.data(), 0, 16, 16, 16 * kBpp};
        EXPECT_EQ(Despeckle(0, 255, c.amount, &mem, p), c.percent);
        EXPECT_EQ(img.At(5, 5)[0], c.centre);
        EXPECT_EQ(img.At(0, 5)[0], 100);
        EXPECT_EQ(img.At(15, 15)[0], 100);
    }
}

TEST(StepsThroughAccessLayer, UniformImageMeasuresOne) {
    TestImage img = MakeFlatImage(40, 40, 90);
    FakeHost host(&img);
    EnhanceParams* p = Started(host);
    EXPECT_EQ(MeasureSharpness(nullptr, p), 1u);
    // Every sampled row adds 2 skipped rows to the progress: rows 1, 4, ..., 34.
    EXPECT_GE(p->progressDone, 2 * 12);
}

// A band the host refuses in the middle of a neighbourhood step: rows
// written before stay, later rows and the rows still in the ring keep their
// values, the host's code stays in result.
TEST(StepsThroughAccessLayer, RefusedBandStopsAStep) {
    const TestImage doc = MakeTestImage(kDocW, kDocH, 10, 245, 13);
    const TestImage original = CutArea(doc);
    const Step steps[] = {
        [](const MemoryImage* m, EnhanceParams* p) { UnsharpMask7x7(150, 0, m, p); return int64_t(0); },
        [](const MemoryImage* m, EnhanceParams* p) { return int64_t(Despeckle(0, 255, 60, m, p)); },
        [](const MemoryImage* m, EnhanceParams* p) { ApplySaturation(1.5, m, p); return int64_t(0); },
    };
    for (const Step& step : steps) {
        if (&step == &steps[2] && !enhance_build::kHasSaturation) continue;
        const Outcome full = RunOnHost(doc, step, true);
        TestImage img = doc;
        FakeHost host(&img);
        host.SetFilterRect(kTop, kLeft, kBottom, kRight);
        EnhanceParams* p = Started(host);
        host.refuseAdvanceAt = 3;  // the first band, then bands 1 and 2, then refused
        host.refuseCode = -108;
        const int64_t answer = step(nullptr, p);
        host.TakeBack();
        EXPECT_EQ(p->result, -108);
        EXPECT_EQ(host.advanceCalls, 4);
        if (answer != 0) {
            EXPECT_EQ(answer, 1);  // despeckle answers 1 when stopped
        }
        const TestImage area = CutArea(img);
        // Rows of band 0 that the full run changes are changed here too, identically.
        for (int y = 0; y < 120; ++y)
            EXPECT_EQ(std::memcmp(area.At(0, y), full.area.At(0, y), kAreaW * kBpp), 0) << y;
        for (int y = 192; y < kAreaH; ++y)
            EXPECT_EQ(std::memcmp(area.At(0, y), original.At(0, y), kAreaW * kBpp), 0) << y;
    }
}

// A work-memory source that refuses blocks of one size and hands every other request on.
struct RefusedBlocks {
    static inline size_t size = 0;
    static inline int refused = 0;
    static void* Source(size_t bytes) {
        if (bytes == size) {
            ++refused;
            return nullptr;
        }
        return GlobalWorkMemory(bytes);
    }
};

// The write-back ring of a neighbourhood step cannot be had: the step changes nothing; despeckle
// answers 0, not the 1 of a stopped step.
TEST(StepsThroughAccessLayer, NeighbourhoodStepWithoutItsRingChangesNothing) {
    struct Case {
        const char* name;
        int radius;
        Step run;
        int64_t answer;
    };
    const Case cases[] = {
        {"despeckle", 1, [](const MemoryImage* m, EnhanceParams* p) { return int64_t(Despeckle(0, 255, 60, m, p)); }, 0},
        {"unsharp 3x3", 1, [](const MemoryImage* m, EnhanceParams* p) { UnsharpMask3x3(150, 0, m, p); return int64_t(0); }, 0},
        {"unsharp 7x7", 3, [](const MemoryImage* m, EnhanceParams* p) { UnsharpMask7x7(150, 0, m, p); return int64_t(0); }, 0},
    };
    const TestImage src = MakeTestImage(64, 40, 10, 245, 6);
    for (const Case& c : cases) {
        for (bool memory : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (memory ? " in memory" : " on the host"));
            TestImage img = src;
            FakeHost host(&img);
            EnhanceParams* p = Started(host);
            p->result = 0;
            MemoryImage m{img.pixels.data(), 0, img.height, static_cast<uint32_t>(img.width), img.width * kBpp};
            RefusedBlocks::size = WriteBackRingBytes(c.radius, static_cast<uint32_t>(img.width), img.height);
            RefusedBlocks::refused = 0;
            g_workMemorySource = RefusedBlocks::Source;
            const int64_t answer = c.run(memory ? &m : nullptr, p);
            g_workMemorySource = GlobalWorkMemory;
            host.TakeBack();
            EXPECT_EQ(RefusedBlocks::refused, 1);
            EXPECT_EQ(answer, c.answer);
            EXPECT_EQ(p->result, 0);
            EXPECT_TRUE(img == src);
        }
    }
    // Inside the pass the despeckle step then reports no replaced pixels.
    TestImage img = src;
    FakeHost host(&img);
    EnhanceParams* p = Started(host);
    SetHints(p, 1, 1, 1, 1, 2);
    RefusedBlocks::size = WriteBackRingBytes(1, static_cast<uint32_t>(img.width), img.height);
    g_workMemorySource = RefusedBlocks::Source;
    RunAutoEnhance(nullptr, p);
    g_workMemorySource = GlobalWorkMemory;
    host.TakeBack();
    EXPECT_EQ(p->noise, 0);
    EXPECT_EQ(p->result, 0);
    EXPECT_TRUE(img == src);
}

TEST(StepsThroughAccessLayer, AbortStopsDespeckleWithAnswerOne) {
    TestImage img = MakeTestImage(64, 64, 10, 245, 2);
    const TestImage before = img;
    FakeHost host(&img);
    EnhanceParams* p = Started(host);
    host.abortPolls = 0;
    host.abortAfterPolls = 10;
    EXPECT_EQ(Despeckle(0, 255, 75, nullptr, p), 1u);
    host.TakeBack();
    // Rows beyond the tenth handled row keep their values.
    for (int y = 12; y < 64; ++y) EXPECT_EQ(std::memcmp(img.At(0, y), before.At(0, y), 64 * kBpp), 0) << y;
}

TEST(StepsThroughAccessLayer, InversionAndDiagonalsOnTheImage) {
    TestImage doc = MakeTestImage(40, 30, 10, 245, 19);
    FakeHost host(&doc);
    EnhanceParams* p = Started(host);
    TestImage img = MakeTestImage(25, 12, 10, 245, 20);
    const TestImage before = img;
    MemoryImage mem{img.pixels.data(), 0, 12, 25, 25 * kBpp};
    InvertImage(&mem, p);
    for (size_t i = 0; i < img.pixels.size(); ++i) ASSERT_EQ(img.pixels[i], 255 - before.pixels[i]) << i;
    InvertImage(&mem, p);
    EXPECT_TRUE(img == before);

    DrawDiagonals(&mem, p);
    std::vector<bool> onDiagonal(25 * 12, false);
    ForEachDiagonalPixel(25, 12, [&](int32_t x, int32_t y) { onDiagonal[y * 25 + x] = true; });
    int drawn = 0;
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 25; ++x) {
            const bool on = onDiagonal[y * 25 + x];
            drawn += on;
            for (int c = 0; c < kBpp; ++c)
                EXPECT_EQ(img.At(x, y)[c], on ? 192 : before.At(x, y)[c]) << x << "," << y;
        }
    EXPECT_EQ(drawn, 2 * (25 - 6) - 1);  // the two diagonals share the pixel where they cross
    EXPECT_FALSE(onDiagonal[0]);
    EXPECT_TRUE(onDiagonal[3 * 25 + 3]);
    EXPECT_TRUE(onDiagonal[8 * 25 + 21]);
}

TEST(StepsThroughAccessLayer, BuildLayoutMatchesTheAccessLayerLuminance) {
    uint32_t s = 99;
    for (int i = 0; i < 5000; ++i) {
        uint8_t px[4];
        for (uint8_t& b : px) {
            s = s * 1664525u + 1013904223u;
            b = static_cast<uint8_t>(s >> 24);
        }
        ASSERT_EQ(BuildLayout::Luma(px), Luminance(px));
    }
    static_assert(BuildLayout::kBytes == enhance_build::kBytesPerPixel, "layout of the build");
    static_assert(BuildLayout::kHasSaturation == enhance_build::kHasSaturation, "saturation of the build");
}

// ---------------------------------------------------------------------------
// ApplyFineTune

struct FineTuneRun {
    TestImage img;
    FakeHost host;
    EnhanceParams* p;
    explicit FineTuneRun(const TestImage& src) : img(src), host(&img) { p = Started(host); }
    void Run() {
        ApplyFineTune(nullptr, p);
        host.TakeBack();
    }
};

TestImage ToneOnly(const TestImage& src, int black, int white, int gamma) {
    uint8_t t[256];
    BuildLevelsLut(static_cast<uint16_t>(black), static_cast<uint16_t>(white), static_cast<uint16_t>(gamma), t);
    TestImage out = src;
    for (uint8_t& v : out.pixels) v = t[v];
    return out;
}

TEST(ApplyFineTune, StepsAndProgressUnitsByStoredValues) {
    const TestImage src = MakeTestImage(70, 50, 20, 230, 4);
    const int H = 50;
    struct Case {
        const char* name;
        int16_t gamma, saturationGamma, amount, radius, threshold;
        uint16_t despeckleAmount;
        int units;           // progress units of H rows
        bool onlyTone;       // pixels equal the tone table alone
    } cases[] = {
        {"fresh values", 100, 100, 0, 1, 0, 0, 1, true},
        {"amount 15 does not sharpen", 100, 100, 15, 1, 0, 0, 1, true},
        {"amount 16 sharpens", 100, 100, 16, 1, 0, 0, 2, false},
        {"radius 0 counts but does not sharpen", 100, 100, 100, 0, 0, 0, 2, true},
        {"radius 4 counts but does not sharpen", 100, 100, 100, 4, 0, 0, 2, true},
        {"saturation 130", 100, 130, 0, 1, 0, 0, enhance_build::kHasSaturation ? 2 : 1, !enhance_build::kHasSaturation},
        {"despeckle 40", 100, 100, 0, 1, 0, 40, 2, false},
        {"all", 120, 90, 120, 3, 1, 30, enhance_build::kHasSaturation ? 4 : 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FineTuneRun run(src);
        EnhanceParams* p = run.p;
        p->levels = 0xFF00;
        p->gamma = c.gamma;
        p->saturationGamma = c.saturationGamma;
        p->sharpenAmount = c.amount;
        p->sharpenRadius = c.radius;
        p->sharpenThreshold = c.threshold;
        p->despeckleAmount = c.despeckleAmount;
        p->despeckleLower = 0;
        p->despeckleUpper = 255;
        p->noise = -1;
        run.Run();
        EXPECT_EQ(p->progressTotal, c.units * H);
        // Each step reports about H rows (the masks and despeckle skip their
        // border rows); a radius outside 1..3 counts a unit that never runs.
        const bool idleUnit = c.amount > 15 && (c.radius < 1 || c.radius > 3);
        const int32_t reachable = p->progressTotal - (idleUnit ? H : 0);
        EXPECT_LE(p->progressDone, reachable);
        EXPECT_GE(p->progressDone, reachable - 2 * 3 - 2);
        EXPECT_EQ(run.img == ToneOnly(src, 0, 255, c.gamma), c.onlyTone);
        if (c.despeckleAmount) {
            EXPECT_GE(p->noise, 0);
        } else {
            EXPECT_EQ(p->noise, -1);
        }
        for (const auto& pr : run.host.progress) EXPECT_EQ(pr.second, p->progressTotal);
    }
}

TEST(ApplyFineTune, GammaZeroLeavesToneAlone) {
    const TestImage src = MakeTestImage(40, 30, 20, 230, 6);
    FineTuneRun run(src);
    run.p->levels = static_cast<uint16_t>(30 + 256 * 200);
    run.p->gamma = 0;
    run.p->saturationGamma = 100;
    run.p->sharpenAmount = 0;
    run.p->despeckleAmount = 0;
    run.Run();
    EXPECT_TRUE(run.img == src);
}

TEST(ApplyFineTune, AbortBeforeTheStartChangesNothing) {
    const TestImage src = MakeTestImage(40, 30, 20, 230, 6);
    FineTuneRun run(src);
    run.p->progressTotal = 4321;
    run.host.abortPolls = 0;
    run.host.abortAfterPolls = 0;
    run.Run();
    EXPECT_TRUE(run.img == src);
    EXPECT_EQ(run.p->progressTotal, 4321);
}

TEST(ApplyFineTune, RefusedBandEndsThePassAndKeepsTheCode) {
    const TestImage doc = MakeTestImage(kDocW, kDocH, 10, 245, 8);
    TestImage img = doc;
    FakeHost host(&img);
    host.SetFilterRect(kTop, kLeft, kBottom, kRight);
    EnhanceParams* p = Started(host);
    p->levels = 0xFF00;
    p->gamma = 100;
    p->saturationGamma = 120;
    p->sharpenAmount = 100;
    p->sharpenRadius = 1;
    p->despeckleAmount = 30;
    host.refuseAdvanceAt = 4;  // during the tone step
    host.refuseCode = -25;
    p->noise = -1;
    ApplyFineTune(nullptr, p);
    host.TakeBack();
    EXPECT_EQ(p->result, -25);
    EXPECT_EQ(host.advanceCalls, 5);  // no band asked for after the refusal
    EXPECT_EQ(p->noise, -1);
}

}  // namespace

// ---------------------------------------------------------------------------
// The later steps inside RunAutoEnhance

namespace {

TEST(AutoEnhanceSteps, ChoicesOutsideTheirTablesRunNothing) {
    const TestImage src = MakeTestImage(60, 45, 20, 230, 12);
    // Tone alone ("Normal", "Balanced Tone") as the reference.
    TestImage toneImg = src;
    FakeHost toneHost(&toneImg);
    EnhanceParams* tp = Started(toneHost);
    SetHints(tp, 3, 4, 1, 1, 1);
    RunAutoEnhance(nullptr, tp);
    toneHost.TakeBack();

    for (int bad : {0, -3, 7, 9, 32767}) {
        SCOPED_TRACE(bad);
        TestImage img = src;
        FakeHost host(&img);
        EnhanceParams* p = Started(host);
        // Saturation has 6 rows, sharpness 5, despeckle 4.
        SetHints(p, 3, 4, bad, bad == 7 ? 6 : bad, bad == 7 ? 5 : bad);
        RunAutoEnhance(nullptr, p);
        host.TakeBack();
        EXPECT_TRUE(img == toneImg);
        EXPECT_EQ(p->progressTotal, 2 * 45);
        EXPECT_EQ(p->progressDone, 2 * 45);
        EXPECT_EQ(p->saturationGamma, 100);
        EXPECT_EQ(p->acutance, 0);
        EXPECT_EQ(p->sharpenAmount, 0);
        EXPECT_EQ(p->noise, 0);
        EXPECT_EQ(p->despeckleAmount, 0);
        EXPECT_EQ(p->result, 0);
    }
}

TEST(AutoEnhanceSteps, WeakSharpeningIsSkippedAndItsProgressCounted) {
    // Heavy grain measures high: "Soft" (10500) then gives an amount of 15 or less.
    TestImage img = MakeTestImage(80, 60, 0, 255, 21);
    uint32_t s = 5;
    for (uint8_t& v : img.pixels) {
        s = s * 1103515245u + 12345u;
        v = static_cast<uint8_t>((s >> 16) & 1 ? 250 : 5);
    }
    const TestImage before = img;
    FakeHost host(&img);
    EnhanceParams* p = Started(host);
    SetHints(p, 1, 1, 1, 2, 1);
    RunAutoEnhance(nullptr, p);
    host.TakeBack();
    EXPECT_GE(p->acutance, 700);
    EXPECT_LE(p->sharpenAmount, 15);
    EXPECT_EQ(p->sharpenAmount, 10500 / p->acutance);
    EXPECT_EQ(p->sharpenRadius, 1);
    EXPECT_EQ(p->sharpenThreshold, 0);
    EXPECT_TRUE(img == before);
    EXPECT_EQ(p->progressTotal, 2 * 60);
    EXPECT_GE(p->progressDone, 2 * 60 - 3);
    EXPECT_LE(p->progressDone, 2 * 60);
}

TEST(AutoEnhanceSteps, PreviewMeasureIsScaledToTheHostHeight) {
    // A preview copy of half the host's height: measure / ((2 x H) / h) = measure / 4.
    TestImage doc = MakeTestImage(120, 100, 10, 245, 17);
    FakeHost host(&doc);
    EnhanceParams* p = Started(host);
    p->processing = 0;
    TestImage preview = MakeTestImage(60, 50, 10, 245, 18);
    TestImage copy = preview;
    MemoryImage mem{preview.pixels.data(), 0, 50, 60, 60 * kBpp};
    MemoryImage memCopy{copy.pixels.data(), 0, 50, 60, 60 * kBpp};
    // Tone off so the measure sees the preview's own pixels.
    SetHints(p, 1, 1, 1, 5, 1);
    const uint32_t raw = MeasureSharpness(&memCopy, p);
    RunAutoEnhance(&mem, p);
    EXPECT_EQ(p->acutance, std::max<int32_t>(1, static_cast<int32_t>(raw / ((2.0 * 100) / 50))));
    EXPECT_EQ(p->sharpenAmount, std::min<int32_t>(200, 60000 / p->acutance));
    EXPECT_FALSE(preview == copy);  // sharpened in memory
    EXPECT_EQ(host.advanceCalls, 0);
}

}  // namespace
