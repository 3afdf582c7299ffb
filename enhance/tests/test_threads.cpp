// The pass and its steps on the worker pool: any thread count gives the same bytes, the same
// progress calls and the same band requests, whole, in bands, and on a stop midway.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "despeckle.h"
#include "despeckle_kernels.h"
#include "enhance_host.h"
#include "enhance_pass.h"
#include "enhance_test_host.h"
#include "sharpness.h"
#include "sharpness_kernels.h"
#include "workpool.h"

namespace {

constexpr int kBpp = enhance_build::kBytesPerPixel;

// The pictures here are small enough to run quickly: while one of these lives, steps hand the rows
// of any picture to the pool, as they do those of a large one.
struct PoolForAnyArea {
    int64_t saved = g_poolAreaBytes;
    PoolForAnyArea() { g_poolAreaBytes = 0; }
    ~PoolForAnyArea() { g_poolAreaBytes = saved; }
};

struct Outcome {
    TestImage image;
    std::vector<std::pair<int32_t, int32_t>> progress;
    std::vector<Rect16> bands;
    int16_t gamma = 0, saturationGamma = 0, levels = 0;
};

// One pass over a 101-row picture (wide enough for bands when `banded`) with every hint on.
Outcome Pass(const char* threads, bool banded, int abortAfterPolls) {
    const PoolForAnyArea pool;
    workpool::Stop();
    SetEnvironmentVariableA("FILTER_THREADS", threads);
    Outcome o;
    // Wide enough for several parts of the pool in either case (just under the banded size whole).
    o.image = MakeTestImage(banded ? (300000 + kBpp * 101 - 1) / (kBpp * 101) : 300000 / (kBpp * 101) - 10, 101, 30,
                            200, 7);
    {
        FakeHost host(&o.image);
        host.abortAfterPolls = abortAfterPolls;
        EXPECT_EQ(host.Call(2), 0);
        EXPECT_EQ(host.Call(3), 0);
        host.Deliver();
        EnhanceParams* p = host.Params();
        EXPECT_EQ(p->banded != 0, banded);
        p->processing = 1;
        p->contrast = 3;
        p->brightness = 3;
        p->saturation = 4;
        p->sharpness = 4;
        p->despeckle = 3;
        RunAutoEnhance(nullptr, p);
        host.TakeBack();
        o.progress = host.progress;
        o.bands = host.advanceRects;
        o.gamma = p->gamma;
        o.saturationGamma = p->saturationGamma;
        o.levels = static_cast<int16_t>(p->levels);
    }
    workpool::Stop();
    SetEnvironmentVariableA("FILTER_THREADS", nullptr);
    return o;
}

bool SameRects(const std::vector<Rect16>& a, const std::vector<Rect16>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].top != b[i].top || a[i].left != b[i].left || a[i].bottom != b[i].bottom || a[i].right != b[i].right)
            return false;
    return true;
}

TEST(PassThreads, TheSameBytesAndCallsWithAnyThreadCount) {
    for (bool banded : {false, true})
        for (int abortAfter : {-1, 140}) {
            SCOPED_TRACE(std::string(banded ? "bands" : "whole") + (abortAfter < 0 ? "" : ", stopped midway"));
            const Outcome one = Pass("1", banded, abortAfter);
            EXPECT_FALSE(one.progress.empty());
            for (const char* threads : {"3", "7"}) {
                SCOPED_TRACE(std::string(threads) + " threads");
                const Outcome many = Pass(threads, banded, abortAfter);
                EXPECT_TRUE(one.image == many.image);
                EXPECT_EQ(one.progress, many.progress);
                EXPECT_TRUE(SameRects(one.bands, many.bands));
                EXPECT_EQ(one.gamma, many.gamma);
                EXPECT_EQ(one.saturationGamma, many.saturationGamma);
                EXPECT_EQ(one.levels, many.levels);
            }
        }
}

// The preview's form: the pass over a memory image.
TEST(PassThreads, AMemoryImageGivesTheSameBytes) {
    auto run = [](const char* threads) {
        const PoolForAnyArea pool;
        workpool::Stop();
        SetEnvironmentVariableA("FILTER_THREADS", threads);
        TestImage doc = MakeTestImage(64, 48);
        FakeHost host(&doc);
        EXPECT_EQ(host.Call(2), 0);
        EXPECT_EQ(host.Call(3), 0);
        EnhanceParams* p = host.Params();
        p->contrast = 3;
        p->brightness = 3;
        p->saturation = 4;
        p->sharpness = 4;
        p->despeckle = 3;
        TestImage copy = MakeTestImage(300000 / (kBpp * 101) - 10, 101, 10, 240, 3);
        MemoryImage m{copy.pixels.data(), 0, copy.height, static_cast<uint32_t>(copy.width), copy.width * kBpp};
        RunAutoEnhance(&m, p);
        workpool::Stop();
        SetEnvironmentVariableA("FILTER_THREADS", nullptr);
        return copy;
    };
    const TestImage one = run("1");
    EXPECT_TRUE(one == run("3"));
    EXPECT_TRUE(one == run("7"));
}

// A part that fails in the middle of a run ends the run, not with a picture reported as done, and
// the next run goes through: for want of memory with "out of memory" (-108), which the host puts in
// words; for another error (an exception of another kind) with words of the filter's own, in its
// box, and a positive code for which the host says nothing more (not "bad parameters").
std::vector<std::string> g_boxes;

TEST(PassThreads, AFailedPartFailsTheRunInItsOwnWords) {
    struct Failure {
        const char* name;
        void (*hook)(int part);
        int16_t result;
        const char* box;  // the text of the box, or null for none
    };
    const Failure failures[] = {
        {"memory", [](int part) { if (part == 1) throw std::bad_alloc(); }, -108, nullptr},
        {"another error", [](int part) { if (part == 1) throw std::runtime_error("a worker stopped"); },
         kResultFailureTold, "The enhancement stopped before it finished the picture (a worker stopped)."},
        {"no standard type", [](int part) { if (part == 1) throw 7; }, kResultFailureTold,
         "The enhancement stopped before it finished the picture (an error of no known kind)."},
    };
    const PoolForAnyArea pool;
    const TellFailureFn savedTell = g_tellFailure;
    g_tellFailure = [](intptr_t, const char* text, const char* caption) {
        g_boxes.push_back(std::string(caption) + ": " + text);
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.name);
        workpool::Stop();
        SetEnvironmentVariableA("FILTER_THREADS", "3");
        g_boxes.clear();
        TestImage image = MakeTestImage(300000 / (kBpp * 101) - 10, 101, 30, 200, 7);
        {
            FakeHost host(&image);
            workpool::SetPartHook(f.hook);
            const int16_t result = host.Run();
            workpool::SetPartHook(nullptr);
            EXPECT_EQ(result, f.result);
            EXPECT_EQ(workpool::LiveWorkers(), 0);
        }
        if (f.box) {
            ASSERT_EQ(g_boxes.size(), 1u);
            EXPECT_EQ(g_boxes[0], std::string(enhance_build::kCaption) + ": " + f.box);
        } else {
            EXPECT_TRUE(g_boxes.empty());
        }
        TestImage again = MakeTestImage(300000 / (kBpp * 101) - 10, 101, 30, 200, 7);
        FakeHost host(&again);
        EXPECT_EQ(host.Run(), 0);
        EXPECT_FALSE(again == MakeTestImage(300000 / (kBpp * 101) - 10, 101, 30, 200, 7)) << "not enhanced";
    }
    g_tellFailure = savedTell;
    SetEnvironmentVariableA("FILTER_THREADS", nullptr);
}

// The neighbourhood steps and the sharpness measure, each on its own: rows of 4800 bytes, 130 of
// them (three bands), so that every thread count splits the rows into several parts.
using StepFn = int64_t (*)(const MemoryImage* image, EnhanceParams* params);
using RowFn = uint32_t (*)(const TestImage& src, int y, uint8_t* out);  // one reference row

constexpr int kStepWidth = 4800 / kBpp, kStepHeight = 130;
constexpr int kAmount = 180, kThreshold = 2, kFlat = 25;

template <int R>
uint32_t UnsharpReferenceRow(const TestImage& src, int y, uint8_t* out) {
    std::vector<uint16_t> scratch(UnsharpScratchEntries(uint32_t(src.width), kBpp));
    const uint8_t* rows[2 * R + 1];
    for (int k = 0; k <= 2 * R; ++k) rows[k] = src.At(0, y + k - R);
    UnsharpRow<BuildLayout, R>(rows, out, uint32_t(src.width), SharpenGain(kAmount), kThreshold, scratch.data());
    return 0;
}

uint32_t DespeckleReferenceRow(const TestImage& src, int y, uint8_t* out) {
    std::vector<uint32_t> scratch(DespeckleScratchEntries(uint32_t(src.width), kBpp));
    const uint8_t* rows[3] = {src.At(0, y - 1), src.At(0, y), src.At(0, y + 1)};
    return DespeckleRow<BuildLayout>(rows, out, uint32_t(src.width), 0, 255, kFlat * kFlat, scratch.data());
}

struct StepCase {
    const char* name;
    StepFn run;
    int radius;         // rows and columns at each edge that keep their values
    RowFn row;          // the step's row, worked from the untouched picture (null: changes nothing)
    int stopAfterPolls; // a stop in the second band
};

int64_t Measure(const MemoryImage* m, EnhanceParams* p) { return MeasureSharpness(m, p); }
template <int R>
int64_t Unsharp(const MemoryImage* m, EnhanceParams* p) {
    UnsharpMaskRadius(R, kAmount, kThreshold, m, p);
    return 0;
}
int64_t DespeckleAll(const MemoryImage* m, EnhanceParams* p) { return Despeckle(0, 255, kFlat, m, p); }

const StepCase kStepCases[] = {
    {"sharpness measure", &Measure, 0, nullptr, 25},  // every third row is asked for
    {"unsharp mask 3x3", &Unsharp<1>, 1, &UnsharpReferenceRow<1>, 90},
    {"unsharp mask 5x5", &Unsharp<2>, 2, &UnsharpReferenceRow<2>, 90},
    {"unsharp mask 7x7", &Unsharp<3>, 3, &UnsharpReferenceRow<3>, 90},
    {"despeckle", &DespeckleAll, 1, &DespeckleReferenceRow, 90},
};

enum class Where { kWhole, kBands, kMemory };
const char* const kWhereNames[] = {"whole", "in bands", "in memory"};

struct StepOutcome {
    TestImage image;
    int64_t answer = 0;
    std::vector<std::pair<int32_t, int32_t>> progress;
    std::vector<Rect16> bands;
};

StepOutcome RunStep(const StepCase& step, const char* threads, Where where, int abortAfterPolls = -1) {
    const PoolForAnyArea pool;
    workpool::Stop();
    SetEnvironmentVariableA("FILTER_THREADS", threads);
    StepOutcome o;
    o.image = MakeTestImage(kStepWidth, kStepHeight, 10, 245, 11);
    {
        TestImage doc = MakeTestImage(64, 48);
        FakeHost host(where == Where::kMemory ? &doc : &o.image);
        host.offerAdvanceState = where == Where::kBands;
        host.abortAfterPolls = abortAfterPolls;
        EXPECT_EQ(host.Call(2), 0);
        EXPECT_EQ(host.Call(3), 0);
        host.Deliver();
        EnhanceParams* p = host.Params();
        EXPECT_EQ(p->banded != 0, where == Where::kBands);
        p->processing = 1;
        MemoryImage m{o.image.pixels.data(), 0, o.image.height, uint32_t(o.image.width), o.image.width * kBpp};
        o.answer = step.run(where == Where::kMemory ? &m : nullptr, p);
        host.TakeBack();
        o.progress = host.progress;
        o.bands = host.advanceRects;
    }
    workpool::Stop();
    SetEnvironmentVariableA("FILTER_THREADS", nullptr);
    return o;
}

// What the step should leave: every inner row worked from the untouched picture.
TestImage StepReference(const StepCase& step, const TestImage& src, int64_t* replaced) {
    TestImage out = src;
    *replaced = 0;
    if (!step.row) return out;
    for (int y = step.radius; y < src.height - step.radius; ++y) *replaced += step.row(src, y, out.At(0, y));
    return out;
}

TEST(StepThreads, EveryThreadCountGivesTheOneRowAtATimeResult) {
    const TestImage src = MakeTestImage(kStepWidth, kStepHeight, 10, 245, 11);
    for (const StepCase& step : kStepCases) {
        SCOPED_TRACE(step.name);
        int64_t replaced;
        const TestImage expected = StepReference(step, src, &replaced);
        if (step.row) {
            EXPECT_FALSE(expected == src);  // the picture gives the step work to do
        }
        const StepOutcome one = RunStep(step, "1", Where::kWhole);
        for (Where where : {Where::kWhole, Where::kBands, Where::kMemory})
            for (const char* threads : {"1", "2", "3", "8", "16"}) {
                SCOPED_TRACE(testing::Message() << kWhereNames[int(where)] << ", " << threads << " threads");
                const StepOutcome many = RunStep(step, threads, where);
                EXPECT_TRUE(many.image == expected);
                EXPECT_EQ(many.answer, one.answer);
                if (where != Where::kMemory) {
                    EXPECT_EQ(many.progress, one.progress);
                }
            }
        if (step.row == &DespeckleReferenceRow) {
            EXPECT_EQ(one.answer, int64_t(DespecklePercent(uint64_t(replaced), kStepWidth, kStepHeight)));
        }
    }
}

// A stop midway (in the second band) leaves the same rows changed, with the same calls to the host.
TEST(StepThreads, AStopMidwayIsTheSameWithAnyThreadCount) {
    for (const StepCase& step : kStepCases) {
        SCOPED_TRACE(step.name);
        const StepOutcome one = RunStep(step, "1", Where::kBands, step.stopAfterPolls);
        EXPECT_GT(one.bands.size(), 1u);
        for (const char* threads : {"2", "3", "8", "16"}) {
            SCOPED_TRACE(testing::Message() << threads << " threads");
            const StepOutcome many = RunStep(step, threads, Where::kBands, step.stopAfterPolls);
            EXPECT_TRUE(many.image == one.image);
            EXPECT_EQ(many.answer, one.answer);
            EXPECT_EQ(many.progress, one.progress);
            EXPECT_TRUE(SameRects(many.bands, one.bands));
        }
    }
}

// A part of a step that throws (memory, say) reaches the caller once every part has ended, with no
// helper left in the module.
TEST(StepThreads, AFailedPartReachesTheCaller) {
    const PoolForAnyArea pool;
    for (const StepCase& step : kStepCases) {
        SCOPED_TRACE(step.name);
        workpool::Stop();
        SetEnvironmentVariableA("FILTER_THREADS", "3");
        TestImage doc = MakeTestImage(64, 48);
        TestImage copy = MakeTestImage(kStepWidth, kStepHeight, 10, 245, 11);
        FakeHost host(&doc);
        EXPECT_EQ(host.Call(2), 0);
        EXPECT_EQ(host.Call(3), 0);
        MemoryImage m{copy.pixels.data(), 0, copy.height, uint32_t(copy.width), copy.width * kBpp};
        workpool::SetPartHook([](int part) {
            if (part == 1) throw std::bad_alloc();
        });
        EXPECT_THROW(step.run(&m, host.Params()), std::bad_alloc);
        workpool::SetPartHook(nullptr);
        workpool::Stop();
        EXPECT_EQ(workpool::LiveWorkers(), 0);
        SetEnvironmentVariableA("FILTER_THREADS", nullptr);
    }
}

// A picture under the pool's least area stays on the calling thread in every step and in the pass:
// no part but the first is ever run, whatever the thread count; one just over it is split.
TEST(StepThreads, ASmallPictureStaysOnTheCallingThread) {
    static int laterParts;
    workpool::SetPartHook([](int part) {
        if (part > 0) ++laterParts;
    });
    const int32_t rows = 100;
    const int width = int((kPoolAreaBytes + rows * kBpp - 1) / (rows * kBpp));  // just reaches it
    for (int w : {width - 1, width}) {
        SCOPED_TRACE(testing::Message() << w << " pixels wide");
        workpool::Stop();
        SetEnvironmentVariableA("FILTER_THREADS", "8");
        laterParts = 0;
        TestImage doc = MakeTestImage(64, 48);
        FakeHost host(&doc);
        EXPECT_EQ(host.Call(2), 0);
        EXPECT_EQ(host.Call(3), 0);
        EnhanceParams* p = host.Params();
        TestImage copy = MakeTestImage(w, rows, 10, 245, 5);
        MemoryImage m{copy.pixels.data(), 0, copy.height, uint32_t(copy.width), copy.width * kBpp};
        for (const StepCase& step : kStepCases) step.run(&m, p);
        if (workpool::Threads() > 1) {
            EXPECT_EQ(laterParts > 0, w == width);
        }
        workpool::Stop();
        SetEnvironmentVariableA("FILTER_THREADS", nullptr);
    }
    workpool::SetPartHook(nullptr);
}

}  // namespace
