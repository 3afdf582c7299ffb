// Run-length mask records: creation, reset, copy, lookup, release.
#include <gtest/gtest.h>

#include "qheap.h"
#include "runmask.h"

namespace {

TEST(RunMask, CreateGivesOneInsideRunPerRow)
{
    // The live-block count, taken before Create and checked after Free, shows every block Create
    // took is released.
    size_t before = QHeapLiveBlocks();
    RunMask* m = RunMaskCreate(37, 4);
    ASSERT_NE(m, nullptr);
    ASSERT_NE(m->rows, nullptr);
    EXPECT_EQ(m->rows->sourceKind, 0);
    EXPECT_EQ(m->rows->rowCount, 4);
    EXPECT_EQ(m->rows->rowWidth, 37);
    // A new mask has sourceKind 0 and threshold 128. Each row is one inside run, as long as the
    // row, with capacity RUNLIST_GROW.
    EXPECT_EQ(m->rows->threshold, 128);
    for (int y = 0; y < 4; ++y) {
        const RunList& l = m->rows->lists[y];
        EXPECT_EQ(l.length, 37);
        ASSERT_EQ(l.runCount, 1);
        EXPECT_EQ(l.capacity, RUNLIST_GROW);
        EXPECT_EQ(l.runs[0].state, RUN_INSIDE);
        EXPECT_EQ(l.runs[0].length, 37);
        EXPECT_EQ(l.runs[0].tile, nullptr);
        EXPECT_EQ(l.runs[0].offset, 0);
    }
    // Any column or row outside 0..36 by 0..3 reads as outside (0), as does a null row set.
    struct { int x, row, inside; } probes[] = {{0, 0, 1}, {36, 3, 1}, {37, 0, 0}, {-1, 0, 0}, {0, 4, 0}, {0, -1, 0}};
    for (auto& p : probes) EXPECT_EQ(RunMaskStateAt(m->rows, p.x, p.row), p.inside) << p.x << "," << p.row;
    EXPECT_EQ(RunMaskStateAt(nullptr, 0, 0), 0);
    RunMaskFree(m);
    EXPECT_EQ(QHeapLiveBlocks(), before);
}

TEST(RunMask, CopyIsIndependent)
{
    RunMask* m = RunMaskCreate(10, 3);
    ASSERT_NE(m, nullptr);
    // Split row 1 into outside 4, inside 6.
    RunList& l = m->rows->lists[1];
    // The braces fill state, length, tile and offset in that order. Columns 0..3 are outside and
    // 4..9 inside.
    l.runs[0] = {RUN_OUTSIDE, 4, nullptr, 0};
    l.runs[1] = {RUN_INSIDE, 6, nullptr, 0};
    l.runCount = 2;
    RunMask* c = RunMaskCopy(m);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->width, 10);
    EXPECT_EQ(c->height, 3);
    EXPECT_NE(c->rows, m->rows);
    // Distinct row sets and run arrays make this a deep copy.
    EXPECT_NE(c->rows->lists[1].runs, l.runs);
    EXPECT_EQ(RunMaskStateAt(c->rows, 3, 1), 0);
    EXPECT_EQ(RunMaskStateAt(c->rows, 4, 1), 1);
    l.runs[0].state = RUN_INSIDE;   // changing the source leaves the copy alone
    EXPECT_EQ(RunMaskStateAt(c->rows, 3, 1), 0);
    // Reading the copy after the source is freed shows it owns all its storage.
    RunMaskFree(m);
    EXPECT_EQ(RunMaskStateAt(c->rows, 9, 2), 1);
    RunMaskFree(c);
    EXPECT_EQ(RunMaskCopy(nullptr), nullptr);
}

TEST(RunMask, WithoutRowsResetAndRelease)
{
    // RunMaskAlloc makes the record only, with rows null. A copy of it is rowless too.
    RunMask* bare = RunMaskAlloc(5, 5);
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->rows, nullptr);
    RunMask* c = RunMaskCopy(bare);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->rows, nullptr);
    // Reset builds all-inside rows for the record's 5 x 5 size.
    EXPECT_EQ(RunMaskReset(bare), 1);
    EXPECT_EQ(RunMaskStateAt(bare->rows, 4, 4), 1);
    size_t live = QHeapLiveBlocks();
    EXPECT_EQ(RunMaskReset(bare), 1);   // replaces the rows: the old ones are freed
    EXPECT_EQ(QHeapLiveBlocks(), live);
    RunMaskFreeRows(bare);
    EXPECT_EQ(bare->rows, nullptr);
    RunMaskFree(bare);
    RunMaskFree(c);
    // Freeing null returns 1, while resetting null returns 0.
    EXPECT_EQ(RunMaskFree(nullptr), 1);
    EXPECT_EQ(RunMaskReset(nullptr), 0);
}

TEST(RunMask, WidthsBeyondARunLengthAreRefused)
{
    // A run's length is 16 bits: a wider row could not be described.
    EXPECT_EQ(RunMaskAlloc(40000, 2), nullptr);
    EXPECT_EQ(RunMaskCreate(-1, 2), nullptr);
    // RUNMASK_MAX_WIDTH still fits in a single run.
    RunMask* m = RunMaskCreate(RUNMASK_MAX_WIDTH, 1);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->rows->lists[0].runs[0].length, RUNMASK_MAX_WIDTH);
    RunMaskFree(m);
}

TEST(RunMask, AllocationFailures)
{
    size_t before = QHeapLiveBlocks();
    // As the comments below show, the argument counts allocations allowed to succeed before
    // failures start, and -1 turns failure off. With 0, the record itself fails and Create returns
    // null.
    QHeapFailAfter(0, 0);
    EXPECT_EQ(RunMaskCreate(8, 8), nullptr);
    QHeapFailAfter(1, 0);   // the record, then the rows fail: the mask comes back without rows
    RunMask* m = RunMaskCreate(8, 8);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->rows, nullptr);
    RunMaskFree(m);
    QHeapFailAfter(4, 0);   // a row's run array fails half way
    m = RunMaskCreate(8, 8);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->rows, nullptr);
    RunMaskFree(m);
    QHeapFailAfter(-1, 0);
    RunMask* src = RunMaskCreate(8, 8);
    size_t live = QHeapLiveBlocks();
    // Fails Copy at each of its first 12 allocation points in turn. Whatever comes back, null or
    // partial, is freed, and the live count must return to its level before the copy each time.
    for (long n = 0; n < 12; ++n) {
        QHeapFailAfter(n, 0);
        RunMask* c = RunMaskCopy(src);
        QHeapFailAfter(-1, 0);
        RunMaskFree(c);
        ASSERT_EQ(QHeapLiveBlocks(), live) << n;
    }
    RunMaskFree(src);
    EXPECT_EQ(QHeapLiveBlocks(), before);
}

}  // namespace
