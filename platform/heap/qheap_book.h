// The bookkeeping both QHeap back ends share (the Win32 heap's and the C library's, for native
// builds): the header in front of every block with its requested size, the live counts, and the
// test seam that makes an allocation fail. A back end does only the raw allocation around these.
// Included by one back end per build: the counts are that back end's own.
#pragma once

#include "qheap.h"

#include <atomic>
#include <cstddef>

namespace qheap {

// Each block carries a small header with its requested size, so QHeapSize needs no heap walk.
struct alignas(16) BlockHeader {
    size_t size;
    size_t magic;
};
constexpr size_t kMagic = 0x51484541u;  // "QHEA"

inline std::atomic<size_t> g_liveBlocks{0};
inline std::atomic<size_t> g_liveBytes{0};
inline std::atomic<long> g_failCountdown{-1};
inline std::atomic<int> g_failSticky{0};

inline bool ShouldFail() {
    long c = g_failCountdown.load();
    if (c < 0) return false;
    if (c == 0) {
        if (!g_failSticky.load()) g_failCountdown.store(-1);
        return true;
    }
    g_failCountdown.store(c - 1);
    return false;
}

// An allocation or resize to size bytes is not to be tried: the test seam fails it, or the header
// would not fit beside it.
inline bool Refused(size_t size) { return ShouldFail() || size > (size_t)-1 - sizeof(BlockHeader); }

// The raw bytes a block of size bytes takes.
inline size_t RawBytes(size_t size) { return sizeof(BlockHeader) + size; }

inline BlockHeader* HeaderOf(const void* block) {
    return reinterpret_cast<BlockHeader*>(const_cast<char*>(static_cast<const char*>(block)) - sizeof(BlockHeader));
}

// A new raw allocation (null when it failed) as a counted block of size bytes.
inline void* Opened(void* raw, size_t size) {
    if (!raw) return nullptr;
    auto* h = static_cast<BlockHeader*>(raw);
    h->size = size;
    h->magic = kMagic;
    g_liveBlocks++;
    g_liveBytes += size;
    return h + 1;
}

// A block's raw memory after a resize from old to size bytes (null when it failed: the old block
// stays as it was).
inline void* Resized(void* raw, size_t old, size_t size) {
    if (!raw) return nullptr;
    auto* h = static_cast<BlockHeader*>(raw);
    h->size = size;
    g_liveBytes += size;
    g_liveBytes -= old;
    return h + 1;
}

// A block about to be given back: uncounted; its raw memory to free.
inline void* Closed(void* block) {
    BlockHeader* h = HeaderOf(block);
    g_liveBlocks--;
    g_liveBytes -= h->size;
    h->magic = 0;
    return h;
}

inline size_t Size(const void* block) { return block ? HeaderOf(block)->size : 0; }

inline void FailAfter(long countdown, int sticky) {
    g_failSticky.store(sticky ? 1 : 0);
    g_failCountdown.store(countdown);
}

}  // namespace qheap
