/*
 * Checks the heap-block calls against the qheap allocator. A block is a handle that carries a size
 * and a data pointer. Allocation zero-fills, resizing keeps the leading bytes, duplicating gives
 * separate data, and a lock hands out the data pointer. Null handles and allocation failures set
 * up with QHeapFailAfter must fail without leaking anything. The fixture notes the live block
 * count when it is built and compares it at teardown, so each test must free every block it
 * allocates.
 */
#include <gtest/gtest.h>

#include <string.h>

#include "controls/utils.h"
#include "qheap.h"

namespace {

struct HeapBlocks : ::testing::Test {
    size_t liveAtStart = QHeapLiveBlocks();
    void TearDown() override {
        // Failure injection goes back to -1 before counting, so a test that left it armed cannot
        // break the final count or the tests after it.
        QHeapFailAfter(-1, 0);
        EXPECT_EQ(QHeapLiveBlocks(), liveAtStart) << "blocks leaked";
    }
};

TEST_F(HeapBlocks, AllocZeroFillsAndResizeKeepsContents) {
    HeapBlock* b = HeapBlockAlloc(10);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->size, 10u);
    const unsigned char* p = static_cast<const unsigned char*>(HeapBlockLock(b));
    ASSERT_EQ(p, b->data);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(p[i], 0) << i;
    memcpy(b->data, "0123456789", 10);

    // A successful resize hands back the same handle. Growing from 10 to 20 bytes keeps the first
    // 10.
    ASSERT_EQ(HeapBlockResize(b, 20), b);
    EXPECT_EQ(b->size, 20u);
    EXPECT_EQ(memcmp(b->data, "0123456789", 10), 0);
    ASSERT_EQ(HeapBlockResize(b, 4), b);
    EXPECT_EQ(b->size, 4u);
    EXPECT_EQ(memcmp(b->data, "0123", 4), 0);

    HeapBlock* copy = HeapBlockDuplicate(b);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->data, b->data);
    EXPECT_EQ(copy->size, 4u);
    EXPECT_EQ(memcmp(copy->data, "0123", 4), 0);

    // One lock was taken above. Undoing it leaves a lock count of 0 before both blocks are freed.
    EXPECT_EQ(HeapBlockUnlock(b), 1);
    EXPECT_EQ(HeapBlockLockCount(b), 0);
    EXPECT_EQ(HeapBlockFree(copy), 1);
    EXPECT_EQ(HeapBlockFree(b), 1);
}

TEST_F(HeapBlocks, NullHandles) {
    EXPECT_EQ(HeapBlockResize(nullptr, 8), nullptr);
    EXPECT_EQ(HeapBlockDuplicate(nullptr), nullptr);
    EXPECT_EQ(HeapBlockLock(nullptr), nullptr);
    EXPECT_EQ(HeapBlockFree(nullptr), 0);

    // Release works through the address of a handle. An empty handle still succeeds and stays
    // null, while a null address fails.
    HeapBlock* held = nullptr;
    EXPECT_EQ(HeapBlockRelease(&held), 1);
    EXPECT_EQ(held, nullptr);
    EXPECT_EQ(HeapBlockRelease(nullptr), 0);

    held = HeapBlockAlloc(3);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(HeapBlockRelease(&held), 1);
    EXPECT_EQ(held, nullptr);
}

TEST_F(HeapBlocks, AllocLocked) {
    // A non-null dummy that is never dereferenced, so the check below shows that a failed call
    // writes null.
    HeapBlock* b = reinterpret_cast<HeapBlock*>(1);
    void* data = nullptr;
    // A missing out pointer on either side fails before anything is allocated, as the unchanged
    // block count after both calls confirms.
    EXPECT_EQ(HeapBlockAllocLocked(&b, nullptr, 16), 0);
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(HeapBlockAllocLocked(nullptr, &data, 16), 0);
    EXPECT_EQ(QHeapLiveBlocks(), liveAtStart);

    ASSERT_EQ(HeapBlockAllocLocked(&b, &data, 16), 1);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(data, b->data);
    HeapBlockFree(b);

    QHeapFailAfter(0, 0);
    EXPECT_EQ(HeapBlockAllocLocked(&b, &data, 16), 0);
    EXPECT_EQ(b, nullptr);
}

TEST_F(HeapBlocks, OutOfMemoryLeavesNothingAndKeepsOldData) {
    QHeapFailAfter(0, 0);  // the handle fails
    EXPECT_EQ(HeapBlockAlloc(8), nullptr);
    QHeapFailAfter(1, 0);  // the data fails: the handle is given back
    EXPECT_EQ(HeapBlockAlloc(8), nullptr);
    EXPECT_EQ(QHeapLiveBlocks(), liveAtStart);

    HeapBlock* b = HeapBlockAlloc(8);
    ASSERT_NE(b, nullptr);
    memcpy(b->data, "abcdefgh", 8);
    // A failed resize must leave the old data pointer, the size and the bytes in place.
    void* old = b->data;
    QHeapFailAfter(0, 0);
    EXPECT_EQ(HeapBlockResize(b, 64), nullptr);
    EXPECT_EQ(b->data, old);
    EXPECT_EQ(b->size, 8u);
    EXPECT_EQ(memcmp(b->data, "abcdefgh", 8), 0);

    QHeapFailAfter(1, 0);  // the copy's data fails
    EXPECT_EQ(HeapBlockDuplicate(b), nullptr);
    HeapBlockFree(b);
}

}  // namespace
