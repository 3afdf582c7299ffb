/*
 * Implements heap blocks over the QHeap allocator: the handle and its zero-filled data are
 * allocated separately and freed together. Lock returns the data pointer, while unlock and lock
 * count do nothing. AllocLocked pairs allocation with locking, and Release pairs freeing with
 * clearing the caller's handle.
 */
#include "controls/utils.h"

#include <string.h>

#include "qheap.h"

HeapBlock* HeapBlockAlloc(uint32_t size) {
    HeapBlock* block = static_cast<HeapBlock*>(QHeapAlloc(sizeof(HeapBlock), 0));
    if (!block) return nullptr;
    // A block of 0 bytes still gets real storage, so that data is never null.
    block->data = QHeapAlloc(size ? size : 1, QHEAP_ZERO);
    if (!block->data) {
        QHeapFree(block);
        return nullptr;
    }
    block->size = size;
    return block;
}

// Resizing to 0, or a failed reallocation, returns null and leaves the block's data and size as
// they were.
HeapBlock* HeapBlockResize(HeapBlock* block, uint32_t newSize) {
    if (!block || newSize == 0) return nullptr;
    void* data = QHeapRealloc(block->data, newSize, 0);
    if (!data) return nullptr;
    block->data = data;
    block->size = newSize;
    return block;
}

HeapBlock* HeapBlockDuplicate(const HeapBlock* block) {
    if (!block) return nullptr;
    HeapBlock* copy = HeapBlockAlloc(block->size);
    if (!copy) return nullptr;
    if (block->size) memcpy(copy->data, block->data, block->size);
    return copy;
}

void* HeapBlockLock(HeapBlock* block) {
    return block ? block->data : nullptr;
}

int HeapBlockUnlock(HeapBlock*) {
    return 1;
}

int HeapBlockLockCount(const HeapBlock*) {
    return 0;
}

int HeapBlockFree(HeapBlock* block) {
    if (!block) return 0;
    QHeapFree(block->data);
    QHeapFree(block);
    return 1;
}

int HeapBlockAllocLocked(HeapBlock** blockOut, void** dataOut, uint32_t size) {
    if (!blockOut || !dataOut) {
        if (blockOut) *blockOut = nullptr;
        return 0;
    }
    *blockOut = HeapBlockAlloc(size);
    if (!*blockOut) {
        *dataOut = nullptr;
        return 0;
    }
    *dataOut = HeapBlockLock(*blockOut);
    return *dataOut != nullptr;
}

// A null handle reference returns 0. A null handle returns 1 and does nothing; afterwards the
// caller's handle is always null.
int HeapBlockRelease(HeapBlock** blockRef) {
    if (!blockRef) return 0;
    if (*blockRef) {
        HeapBlockUnlock(*blockRef);
        HeapBlockFree(*blockRef);
        *blockRef = nullptr;
    }
    return 1;
}
