// The cache tests' medium in the native build: a swap store whose containers are byte vectors,
// and a cache whose guard counts how often it is held.
#include "cache_support.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace tiletest {

const char* const kSwapMedium = "swap memory";

namespace {

// Bytes that swap writes may still put before they fail; -1 means no limit. Every MemorySwapStore
// shares it.
long long writeAllowance = -1;

class MemorySwapStore : public TileSwapStore {
public:
    MemorySwapStore(int compress, uint32_t slots) : TileSwapStore(compress, slots) {}
    ~MemorySwapStore() override
    {
        // Every container is a vector made in Grow, so each is freed here.
        for (SlotClass& c : classes)
            for (int32_t i = 0; i < c.containerCount; ++i) delete static_cast<std::vector<uint8_t>*>(c.containers[i]);
    }
    int Grow(int sizeClass) override
    {
        auto* v = new (std::nothrow) std::vector<uint8_t>();
        if (!v) return 0;
        // A container the class refuses is freed here, or it would leak.
        if (!AddContainer(sizeClass, v)) {
            delete v;
            return 0;
        }
        return 1;
    }
    // Nothing is checked: sizeClass and container must name a container that exists.
    std::vector<uint8_t>* Container(int sizeClass, int container)
    {
        return static_cast<std::vector<uint8_t>*>(classes[sizeClass].containers[container]);
    }

protected:
    // Puts bytes at a position, up to what the failure seam allows.
    static bool Put(std::vector<uint8_t>* v, size_t at, const uint8_t* bytes, size_t n)
    {
        size_t allowed = n;
        // Trace: with an allowance of 10, a 4-byte header goes in and leaves 6. The 100 data bytes
        // then write only 6, the allowance reaches 0 and the write fails, like a disk that fills
        // partway.
        if (writeAllowance >= 0 && static_cast<long long>(n) > writeAllowance) allowed = static_cast<size_t>(writeAllowance);
        // The vector grows to cover the write; gaps before `at` that were never written become
        // zeros.
        if (v->size() < at + allowed) v->resize(at + allowed);
        if (allowed) std::memcpy(v->data() + at, bytes, allowed);
        if (writeAllowance >= 0) writeAllowance -= static_cast<long long>(allowed);
        return allowed == n;
    }
    int WriteSlotBytes(const StoreSlot* slot, const uint8_t* header, const uint8_t* bytes, uint32_t length) override
    {
        std::vector<uint8_t>* v = Container(slot->sizeClass, slot->container);
        size_t at = slot->offset;
        if (header) {
            // A header cut short stops the write before the data.
            if (!Put(v, at, header, 4)) return 0;
            at += 4;
        }
        return Put(v, at, bytes, length) ? 1 : 0;
    }
    int ReadSlotBytes(const StoreSlot* slot, uint8_t* header, uint8_t* bytes, uint32_t length) override
    {
        std::vector<uint8_t>* v = Container(slot->sizeClass, slot->container);
        size_t at = slot->offset;
        size_t need = (header ? 4 : 0) + static_cast<size_t>(length);
        // have counts the bytes present, at most need, and is 0 when the offset is at or past the
        // end. Example: a 10-byte vector, offset 8 and need 104 give have 2; the header gets 2
        // bytes and the read fails.
        size_t have = v->size() > at ? std::min(need, v->size() - at) : 0;
        // Whatever is there is read, as a file would; a short read fails.
        size_t h = header ? std::min<size_t>(4, have) : 0;
        if (h) std::memcpy(header, v->data() + at, h);
        if (have > h) std::memcpy(bytes, v->data() + at + h, have - h);
        return have == need ? 1 : 0;
    }
};

class MemoryCache : public TileStoreCache {
public:
    using TileStoreCache::TileStoreCache;
    // No lock at all: the guard only counts nesting, so GuardDepth can check that entries and
    // exits balance.
    void EnterGuard() override { ++depth; }
    void LeaveGuard() override { --depth; }
    int depth = 0;
};

}  // namespace

TileStoreCache* NewCache(int chunks, int compress, uint32_t containerSlots)
{
    return new MemoryCache(new TileMemoryStore(chunks), new MemorySwapStore(compress, containerSlots));
}

void DeleteCache(TileStoreCache* cache)
{
    delete cache;
}

TileSwapStore* NewSwapStore(int compress, uint32_t containerSlots)
{
    return new MemorySwapStore(compress, containerSlots);
}

void FailSwapWritesAfter(long long bytes)
{
    // Any negative count is stored as -1, the no-limit mark.
    writeAllowance = bytes < 0 ? -1 : bytes;
}

void TruncateSwapContainer(TileSwapStore* store, int sizeClass, int container, uint32_t bytes)
{
    auto* v = static_cast<MemorySwapStore*>(store)->Container(sizeClass, container);
    // Only shrinks a container; a shorter one is left alone.
    if (v->size() > bytes) v->resize(bytes);
}

std::vector<uint8_t> SwapContainerBytes(TileSwapStore* store, int sizeClass, int container)
{
    // A copy of the container, not a view of it.
    return *static_cast<MemorySwapStore*>(store)->Container(sizeClass, container);
}

int GuardDepth(TileStoreCache* cache)
{
    return static_cast<MemoryCache*>(cache)->depth;
}

}  // namespace tiletest
