// Nested progress spans and report counts.
#include <gtest/gtest.h>

#include <vector>

#include "context.h"

namespace {

// Keeps each (done, total) pair the callback receives, in call order, so the tests can check both
// how many reports were made and their values.
struct Recorder {
    std::vector<std::pair<int, int>> calls;
    int stopAfter = -1;   // answer 0 on this call (0-based); -1 never
};

int Record(int done, int total, void* data)
{
    auto* r = static_cast<Recorder*>(data);
    r->calls.emplace_back(done, total);
    // Answers 0 only on the call whose 0-based index equals stopAfter and nonzero on every other
    // call. With stopAfter 3, the fourth call sees size 4, and 4 - 1 == 3 gives 0.
    return r->stopAfter < 0 || static_cast<int>(r->calls.size()) - 1 != r->stopAfter;
}

// A routine that reports over `units` units of its own; returns 0 when cancelled.
int Work(GfxContext* gc, int units)
{
    // The reporter, not this loop, decides which values of i reach the callback. The loop offers
    // every unit from 1 to units and stops at the first 0 from ProgressReporterAt.
    ProgressReporter rep;
    ProgressReporterBegin(&rep, gc, units);
    for (int i = 1; i <= units; ++i)
        if (!ProgressReporterAt(&rep, i)) return 0;
    return 1;
}

class ProgressTest : public ::testing::Test {
protected:
    // Each test gets a fresh context whose progress callback is Record with rec as its data, so
    // every report ends up in rec.calls.
    void SetUp() override
    {
        gc = GcCreate();
        ASSERT_NE(gc, nullptr);
        gc->progress = Record;
        gc->progressData = &rec;
    }
    void TearDown() override { GcFree(gc); }
    GfxContext* gc = nullptr;
    Recorder rec;
};

TEST_F(ProgressTest, ReportCountsUnderClientCallback)
{
    // For each case, reports counts the callback calls and first is the first done value. The 45
    // case comes to 5 + 20 x 2 = 45, so 1 + 20 = 21 reports.
    struct Case { int units; size_t reports; int first; } cases[] = {
        {100, 20, 5},   // every 5 units
        {45, 21, 5},    // 45 - 20 x 2 = 5 first, then every 2
        {20, 20, 1},
        {5, 1, 5},      // fewer units than reports: one report at the end
        {1, 1, 1},
    };
    for (auto& c : cases) {
        // rec is shared by all cases, so each case clears the previous one's calls.
        rec.calls.clear();
        ASSERT_EQ(Work(gc, c.units), 1);
        ASSERT_EQ(rec.calls.size(), c.reports) << c.units;
        EXPECT_EQ(rec.calls.front().first, c.first) << c.units;
        EXPECT_EQ(rec.calls.back().first, c.units) << c.units;
        // Every report carries the routine's own unit count as its total.
        for (auto& call : rec.calls) EXPECT_EQ(call.second, c.units);
    }
}

TEST_F(ProgressTest, NoCallbackNoReports)
{
    // With no callback there is nothing to report to: the count is 0, Push installs nothing, and
    // Work still succeeds, also on a null context.
    gc->progress = nullptr;
    EXPECT_EQ(ProgressReportCount(gc), 0);
    EXPECT_EQ(Work(gc, 100), 1);
    ProgressNode node;
    ProgressPush(&node, gc, 1, 2);   // nothing without a callback
    EXPECT_EQ(gc->progress, nullptr);
    ProgressPop(&node, gc);
    EXPECT_EQ(Work(nullptr, 10), 1);
    EXPECT_TRUE(rec.calls.empty());
}

TEST_F(ProgressTest, CancelStopsTheRoutine)
{
    rec.stopAfter = 3;
    EXPECT_EQ(Work(gc, 100), 0);
    EXPECT_EQ(rec.calls.size(), 4u);
}

TEST_F(ProgressTest, SingleSpanMapsLocalFractions)
{
    ProgressNode node;
    // Span 1 of 4 gives span 20 and total 4 x 128 = 512. Each Work(10) then gets 20 / 4 = 5
    // reports, one every 2 units.
    ProgressPush(&node, gc, 1, 4);   // four equal steps
    EXPECT_EQ(gc->progress, &ProgressNodeCallback);
    EXPECT_EQ(gc->progressData, &node);
    EXPECT_EQ(node.span, 20u);
    EXPECT_EQ(node.total, 4u * 128);
    EXPECT_EQ(ProgressReportCount(gc), 5);   // this step's share of 20
    for (int s = 0; s < 4; ++s) {
        ASSERT_EQ(Work(gc, 10), 1);
        // There is no step after the last quarter. Pop alone puts Record and rec back.
        if (s < 3) ProgressStep(&node, 1);
    }
    ProgressPop(&node, gc);
    EXPECT_EQ(gc->progress, &Record);
    EXPECT_EQ(gc->progressData, &rec);
    ASSERT_EQ(rec.calls.size(), 20u);
    for (size_t i = 0; i < rec.calls.size(); ++i) {
        EXPECT_EQ(rec.calls[i].second, 512);
        // Local progress maps onto the 512 total. The first report, 2 of 10 in step 0, gives 0 +
        // 2/10 x 128 = 25.6, which is 25, the same as 1 x 512 / 20.
        EXPECT_EQ(rec.calls[i].first, static_cast<int>((i + 1) * 512 / 20)) << i;
    }
}

TEST_F(ProgressTest, NestedSpansShareTheOuterCount)
{
    ProgressNode outer, inner;
    ProgressPush(&outer, gc, 1, 2);
    EXPECT_EQ(outer.span, 20u);
    ProgressPush(&inner, gc, 3, 3);
    EXPECT_EQ(inner.span, 10u);                       // 128 x 20 / 256
    EXPECT_EQ(ProgressReportCount(gc), 10);           // whole inner span: all ten
    ProgressPush(&inner, gc, 1, 1);                   // already innermost: unchanged
    EXPECT_EQ(inner.total, 3u * 128);
    ASSERT_EQ(Work(gc, 30), 1);
    ProgressPop(&inner, gc);
    EXPECT_EQ(gc->progressData, &outer);
    // StepRest moves outer to the end of its current step, so done and step both become 128 (half
    // of 256) before the second Work.
    ProgressStepRest(&outer);
    EXPECT_EQ(outer.done, 128);
    EXPECT_EQ(outer.step, 128);
    ASSERT_EQ(Work(gc, 30), 1);
    ProgressPop(&outer, gc);
    ASSERT_EQ(rec.calls.size(), 20u);                 // ten per half
    EXPECT_EQ(rec.calls[9].first, 128);               // the inner span ends at half way
    EXPECT_EQ(rec.calls.back().first, 256);
    // Reports never go backwards across the inner Pop and the outer StepRest.
    for (size_t i = 1; i < rec.calls.size(); ++i) EXPECT_GE(rec.calls[i].first, rec.calls[i - 1].first);
}

TEST_F(ProgressTest, PopOnlyTheInnermostSpan)
{
    ProgressNode outer, inner;
    ProgressPush(&outer, gc, 1, 2);
    ProgressPush(&inner, gc, 1, 1);
    // Popping a node that is not innermost leaves the chain as it is. Only after inner is popped
    // does outer's Pop restore Record.
    ProgressPop(&outer, gc);                          // not innermost: ignored
    EXPECT_EQ(gc->progressData, &inner);
    ProgressPop(&inner, gc);
    ProgressPop(&outer, gc);
    EXPECT_EQ(gc->progress, &Record);
}

TEST_F(ProgressTest, CancelPropagatesThroughSpans)
{
    rec.stopAfter = 0;
    ProgressNode node;
    ProgressPush(&node, gc, 1, 1);
    // The 0 from the first client call passes back through the node callback, so Work stops with
    // 0. Pop still restores Record.
    EXPECT_EQ(Work(gc, 100), 0);
    ProgressPop(&node, gc);
    EXPECT_EQ(gc->progress, &Record);
}

TEST_F(ProgressTest, LargeSpansDoNotOverflow)
{
    // 64-bit intermediates: units x step would wrap 32 bits here.
    ProgressNode node;
    ProgressPush(&node, gc, 10000000, 10000000);
    EXPECT_EQ(node.total, 10000000u * 128);
    // 1000000 of 2000000 against the total 1280000000 gives 640000000. The product 1000000 x
    // 1280000000 does not fit in 32 bits.
    EXPECT_EQ(ProgressNodeCallback(1000000, 2000000, &node), 1);
    ASSERT_EQ(rec.calls.size(), 1u);
    EXPECT_EQ(static_cast<uint32_t>(rec.calls[0].first), 640000000u);   // half of the span
    EXPECT_EQ(ProgressNodeCallback(5, 0, &node), 1);                    // of = 0: no division
    ProgressPop(&node, gc);

    ProgressNode huge;
    // 0x7FFFFFFF x 128 is beyond 32 bits, so total is held at the largest uint32 value.
    ProgressPush(&huge, gc, 1, 0x7FFFFFFF);           // total x 128 saturates
    EXPECT_EQ(huge.total, 0xFFFFFFFFu);
    ProgressPop(&huge, gc);
}

TEST(ProgressNodeCallbackTest, WithoutPreviousCallbackAnswersOne)
{
    // No fixture here. A zeroed node has no earlier callback to forward to, and a null data
    // pointer does not either; both answer 1 (continue).
    ProgressNode node = {};
    EXPECT_EQ(ProgressNodeCallback(1, 2, &node), 1);
    EXPECT_EQ(ProgressNodeCallback(1, 2, nullptr), 1);
}

}  // namespace
