// The pass with its table passes on the worker pool: 1, 3 and 7 threads give the same bytes, the
// same progress calls and the same band requests, whole, in bands, and on a stop midway.
#include <gtest/gtest.h>

#include <windows.h>

#include <new>
#include <string>

#include "enhance_pass.h"
#include "enhance_test_host.h"
#include "workpool.h"

namespace {

constexpr int kBpp = enhance_build::kBytesPerPixel;

struct Outcome {
    TestImage image;
    std::vector<std::pair<int32_t, int32_t>> progress;
    std::vector<Rect16> bands;
    int16_t gamma = 0, saturationGamma = 0, levels = 0;
};

// One pass over a 101-row picture (wide enough for bands when `banded`) with every hint on.
Outcome Pass(const char* threads, bool banded, int abortAfterPolls) {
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

// A part that fails in the middle of a run (memory, say) ends the run with "out of memory", not
// with a picture reported as done; the next run goes through.
TEST(PassThreads, AFailedPartFailsTheRun) {
    workpool::Stop();
    SetEnvironmentVariableA("FILTER_THREADS", "3");
    TestImage image = MakeTestImage(300000 / (kBpp * 101) - 10, 101, 30, 200, 7);
    {
        FakeHost host(&image);
        workpool::SetPartHook([](int part) {
            if (part == 1) throw std::bad_alloc();
        });
        const int16_t result = host.Run();
        workpool::SetPartHook(nullptr);
        EXPECT_EQ(result, -108);
        EXPECT_EQ(workpool::LiveWorkers(), 0);
    }
    TestImage again = MakeTestImage(300000 / (kBpp * 101) - 10, 101, 30, 200, 7);
    FakeHost host(&again);
    EXPECT_EQ(host.Run(), 0);
    SetEnvironmentVariableA("FILTER_THREADS", nullptr);
}

}  // namespace
