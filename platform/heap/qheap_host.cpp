// QHeap over the C library's heap, for native builds of the portable code (the sanitizer runs of
// the engine's tests): the same interface and bookkeeping as the Win32 heap version.
#include "qheap.h"

#include "qheap_book.h"

#include <cstdlib>
#include <cstring>

extern "C" void* QHeapAlloc(size_t size, unsigned flags) {
    if (qheap::Refused(size)) return nullptr;
    const size_t bytes = qheap::RawBytes(size);
    return qheap::Opened((flags & QHEAP_ZERO) ? std::calloc(1, bytes) : std::malloc(bytes), size);
}

extern "C" void* QHeapRealloc(void* block, size_t size, unsigned flags) {
    if (!block) return QHeapAlloc(size, flags);
    if (qheap::Refused(size)) return nullptr;
    const size_t old = qheap::HeaderOf(block)->size;
    void* raw = std::realloc(qheap::HeaderOf(block), qheap::RawBytes(size));
    if (raw && (flags & QHEAP_ZERO) && size > old)
        std::memset(static_cast<char*>(raw) + qheap::RawBytes(old), 0, size - old);
    return qheap::Resized(raw, old, size);
}

extern "C" void QHeapFree(void* block) {
    if (block) std::free(qheap::Closed(block));
}

extern "C" size_t QHeapSize(const void* block) { return qheap::Size(block); }
extern "C" size_t QHeapLiveBlocks(void) { return qheap::g_liveBlocks.load(); }
extern "C" size_t QHeapLiveBytes(void) { return qheap::g_liveBytes.load(); }
extern "C" void QHeapFailAfter(long countdown, int sticky) { qheap::FailAfter(countdown, sticky); }
