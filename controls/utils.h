// Heap blocks: a two-word handle to a zero-filled block of heap memory.
// Blocks never move while they are held, so "locking" only hands out the data pointer.
#ifndef CONTROLS_UTILS_H
#define CONTROLS_UTILS_H

#include <stdint.h>

struct HeapBlock {
    void* data;     // the block's bytes; never null in a live handle
    uint32_t size;  // size in bytes as last requested
};

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(HeapBlock) == 8, "HeapBlock is two 32-bit words");
#endif

HeapBlock* HeapBlockAlloc(uint32_t size);
HeapBlock* HeapBlockResize(HeapBlock* block, uint32_t newSize);
HeapBlock* HeapBlockDuplicate(const HeapBlock* block);
void* HeapBlockLock(HeapBlock* block);
int HeapBlockUnlock(HeapBlock* block);
int HeapBlockLockCount(const HeapBlock* block);
int HeapBlockFree(HeapBlock* block);
int HeapBlockAllocLocked(HeapBlock** blockOut, void** dataOut, uint32_t size);
int HeapBlockRelease(HeapBlock** blockRef);

#endif
