// QHeap: the memory manager that QORVA62's engine and objects allocate from.
// A thin layer over a private Win32 heap with zero-fill, size queries and a failure seam for tests.
#ifndef QHEAP_H
#define QHEAP_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    QHEAP_ZERO = 0x1,  /* clear the new bytes */
};

void*  QHeapAlloc(size_t size, unsigned flags);
/* Grows or shrinks a block (null block: like QHeapAlloc). With QHEAP_ZERO the added bytes are clear.
   On failure the old block is left as it was and null is returned. */
void*  QHeapRealloc(void* block, size_t size, unsigned flags);
void   QHeapFree(void* block);        /* ignores null */
size_t QHeapSize(const void* block);  /* requested size of a live block; 0 for null */

/* Live blocks and bytes, for leak checks in tests. */
size_t QHeapLiveBlocks(void);
size_t QHeapLiveBytes(void);

/* Test seam: the allocation after `countdown` more successful ones fails (and every one after it
   while `sticky` is set). A negative countdown switches failures off. */
void   QHeapFailAfter(long countdown, int sticky);

#ifdef __cplusplus
}
#endif

#endif
