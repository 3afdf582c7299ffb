#include "qheap.h"

#include <windows.h>

#include "module_life.h"
#include "qheap_book.h"

namespace {

INIT_ONCE g_heapOnce = INIT_ONCE_STATIC_INIT;
HANDLE g_heap = nullptr;

BOOL CALLBACK MakeHeap(INIT_ONCE*, void*, void**) {
    g_heap = HeapCreate(0, 0, 0);
    return TRUE;
}

HANDLE Heap() {
    InitOnceExecuteOnce(&g_heapOnce, MakeHeap, nullptr, nullptr);
    return g_heap;
}

// The heap goes with the module that holds it when the module is unloaded: a host that loads the
// module at every use would otherwise keep a heap, and its pages, per use.
void ReleaseHeap() {
    if (g_heap) HeapDestroy(g_heap);
    g_heap = nullptr;
}

// After every static destructor of the module (they may free blocks).
__attribute__((constructor(101))) void RegisterHeapRelease() { modulelife::AtUnload(ReleaseHeap); }

}  // namespace

extern "C" void* QHeapAlloc(size_t size, unsigned flags) {
    if (qheap::Refused(size)) return nullptr;
    HANDLE heap = Heap();
    if (!heap) return nullptr;
    return qheap::Opened(HeapAlloc(heap, (flags & QHEAP_ZERO) ? HEAP_ZERO_MEMORY : 0, qheap::RawBytes(size)), size);
}

extern "C" void* QHeapRealloc(void* block, size_t size, unsigned flags) {
    if (!block) return QHeapAlloc(size, flags);
    if (qheap::Refused(size)) return nullptr;
    qheap::BlockHeader* h = qheap::HeaderOf(block);
    const size_t old = h->size;
    void* raw = HeapReAlloc(Heap(), (flags & QHEAP_ZERO) ? HEAP_ZERO_MEMORY : 0, h, qheap::RawBytes(size));
    return qheap::Resized(raw, old, size);
}

extern "C" void QHeapFree(void* block) {
    if (block) HeapFree(Heap(), 0, qheap::Closed(block));
}

extern "C" size_t QHeapSize(const void* block) { return qheap::Size(block); }
extern "C" size_t QHeapLiveBlocks(void) { return qheap::g_liveBlocks.load(); }
extern "C" size_t QHeapLiveBytes(void) { return qheap::g_liveBytes.load(); }
extern "C" void QHeapFailAfter(long countdown, int sticky) { qheap::FailAfter(countdown, sticky); }
