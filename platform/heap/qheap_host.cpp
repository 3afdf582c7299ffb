// QHeap over the C library's heap, for native builds of the portable code (the sanitizer runs of
// the engine's tests): the same interface and bookkeeping as the Win32 heap version.
#include "qheap.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

struct alignas(16) BlockHeader {
    size_t size;
    size_t magic;
};
constexpr size_t kMagic = 0x51484541u;  // "QHEA"

std::atomic<size_t> g_liveBlocks{0};
std::atomic<size_t> g_liveBytes{0};
std::atomic<long> g_failCountdown{-1};
std::atomic<int> g_failSticky{0};

bool ShouldFail() {
    long c = g_failCountdown.load();
    if (c < 0) return false;
    if (c == 0) {
        if (!g_failSticky.load()) g_failCountdown.store(-1);
        return true;
    }
    g_failCountdown.store(c - 1);
    return false;
}

BlockHeader* HeaderOf(const void* block) {
    return reinterpret_cast<BlockHeader*>(const_cast<char*>(static_cast<const char*>(block)) - sizeof(BlockHeader));
}

}  // namespace

extern "C" void* QHeapAlloc(size_t size, unsigned flags) {
    if (ShouldFail() || size > (size_t)-1 - sizeof(BlockHeader)) return nullptr;
    void* raw = (flags & QHEAP_ZERO) ? std::calloc(1, sizeof(BlockHeader) + size) : std::malloc(sizeof(BlockHeader) + size);
    if (!raw) return nullptr;
    auto* h = static_cast<BlockHeader*>(raw);
    h->size = size;
    h->magic = kMagic;
    g_liveBlocks++;
    g_liveBytes += size;
    return h + 1;
}

extern "C" void* QHeapRealloc(void* block, size_t size, unsigned flags) {
    if (!block) return QHeapAlloc(size, flags);
    if (ShouldFail() || size > (size_t)-1 - sizeof(BlockHeader)) return nullptr;
    BlockHeader* h = HeaderOf(block);
    size_t old = h->size;
    void* raw = std::realloc(h, sizeof(BlockHeader) + size);
    if (!raw) return nullptr;
    h = static_cast<BlockHeader*>(raw);
    if ((flags & QHEAP_ZERO) && size > old) std::memset(reinterpret_cast<char*>(h + 1) + old, 0, size - old);
    h->size = size;
    g_liveBytes += size;
    g_liveBytes -= old;
    return h + 1;
}

extern "C" void QHeapFree(void* block) {
    if (!block) return;
    BlockHeader* h = HeaderOf(block);
    g_liveBlocks--;
    g_liveBytes -= h->size;
    h->magic = 0;
    std::free(h);
}

extern "C" size_t QHeapSize(const void* block) {
    return block ? HeaderOf(block)->size : 0;
}

extern "C" size_t QHeapLiveBlocks(void) { return g_liveBlocks.load(); }
extern "C" size_t QHeapLiveBytes(void) { return g_liveBytes.load(); }

extern "C" void QHeapFailAfter(long countdown, int sticky) {
    g_failSticky.store(sticky ? 1 : 0);
    g_failCountdown.store(countdown);
}
