/*
 * Checks QHeap through its public calls: zero-fill on allocation and on growth, requested sizes,
 * the live counts, and the failure seam in its one-shot and sticky modes.
 */
#include "qheap.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(QHeap, ZeroFillSizeAndLiveCounts) {
    // Counts are taken first because blocks allocated elsewhere in the process are counted too.
    size_t blocks = QHeapLiveBlocks(), bytes = QHeapLiveBytes();
    auto* p = static_cast<unsigned char*>(QHeapAlloc(1000, QHEAP_ZERO));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(p[i], 0);
    EXPECT_EQ(QHeapSize(p), 1000u);
    EXPECT_EQ(QHeapLiveBlocks(), blocks + 1);
    EXPECT_EQ(QHeapLiveBytes(), bytes + 1000);
    memset(p, 0xAB, 1000);
    p = static_cast<unsigned char*>(QHeapRealloc(p, 3000, QHEAP_ZERO));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[999], 0xAB);
    EXPECT_EQ(p[1000], 0);
    EXPECT_EQ(p[2999], 0);
    EXPECT_EQ(QHeapSize(p), 3000u);
    QHeapFree(p);
    QHeapFree(nullptr);
    EXPECT_EQ(QHeapLiveBlocks(), blocks);
    EXPECT_EQ(QHeapLiveBytes(), bytes);
    EXPECT_EQ(QHeapSize(nullptr), 0u);
}

TEST(QHeap, FailureSeamFailsTheChosenAllocationAndKeepsTheOldBlock) {
    void* a = QHeapAlloc(16, 0);
    // Countdown 1: the next allocation takes it to 0 and succeeds, and the one after fails and,
    // not being sticky, resets it to -1.
    QHeapFailAfter(1, 0);
    void* b = QHeapAlloc(16, 0);  // one more succeeds
    EXPECT_NE(b, nullptr);
    EXPECT_EQ(QHeapRealloc(a, 64, 0), nullptr);  // this one fails
    EXPECT_EQ(QHeapSize(a), 16u);               // the old block is intact
    void* c = QHeapAlloc(16, 0);                 // not sticky: back to normal
    EXPECT_NE(c, nullptr);
    QHeapFailAfter(0, 1);
    EXPECT_EQ(QHeapAlloc(1, 0), nullptr);
    EXPECT_EQ(QHeapAlloc(1, 0), nullptr);
    // Switched off so that later tests in the same process allocate normally.
    QHeapFailAfter(-1, 0);
    QHeapFree(a);
    QHeapFree(b);
    QHeapFree(c);
}
