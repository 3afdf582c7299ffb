// The tile cache: records, locks, least-recently-unlocked eviction to the swap store, solid
// tiles, generated tiles and copy on write.
#include "storecache.h"

#include "qheap.h"

#include <cstring>

namespace {

// Takes the cache's guard for a scope when asked to.
class GuardHold {
public:
    // With take 0 no guard is entered or left; internal calls pass 0 because their caller already
    // holds it.
    GuardHold(TileCache* cache, int take) : cache_(take ? cache : nullptr)
    {
        if (cache_) cache_->EnterGuard();
    }
    ~GuardHold()
    {
        if (cache_) cache_->LeaveGuard();
    }
    GuardHold(const GuardHold&) = delete;
    GuardHold& operator=(const GuardHold&) = delete;

private:
    TileCache* cache_;
};

// The generator of images allocated with one: the function travels in the record.
int RunCarriedGenerator(uint8_t* pixels, int left, int bottom, int* solid, uintptr_t generatorData)
{
    // generatorData is read as the function itself and is also handed to it as its data; a null
    // one answers 0, which Generate takes as failure, leaving the record pending.
    auto generate = reinterpret_cast<TileGenerator>(generatorData);
    return generate ? generate(pixels, left, bottom, solid, generatorData) : 0;
}

TileStoreCache* installedCache = nullptr;

}  // namespace

TileStoreCache::TileStoreCache(TileMemoryStore* memory, TileSwapStore* swap)
    : memoryStore(memory), swapStore(swap), lruHead(nullptr), lruTail(nullptr), generator(RunCarriedGenerator),
      liveRecords(0)
{
}

TileStoreCache::~TileStoreCache()
{
    // Only the installed cache resets tileCache and tileThreshold, so destroying another cache
    // leaves the engine's alone; the stores are owned and freed after.
    if (installedCache == this) {
        installedCache = nullptr;
        tileCache = nullptr;
        tileThreshold = 0;
    }
    delete memoryStore;
    delete swapStore;
}

// ---- records ------------------------------------------------------------------------

TileRecord* TileStoreCache::NewRecord(int32_t rowBytes, int32_t type, int takeLock)
{
    GuardHold hold(this, takeLock);
    // A zeroed record has no slots and no flags, share and lock counts of 0, and is off the LRU
    // list: an empty tile whose first lock zeroes a block for it.
    auto* r = static_cast<TileRecord*>(QHeapAlloc(sizeof(TileRecord), QHEAP_ZERO));
    if (!r) return nullptr;
    r->rowBytes = rowBytes;
    r->type = type;
    ++liveRecords;
    return r;
}

TileRecord* TileStoreCache::NewSolidRecord(int32_t rowBytes, int32_t type, const ColorSpec* color, int takeLock)
{
    if (!color) return nullptr;
    GuardHold hold(this, takeLock);
    // The guard is already held here, so NewRecord is asked not to take it; liveRecords counts the
    // record once.
    TileRecord* r = NewRecord(rowBytes, type, 0);
    if (!r) return nullptr;
    r->color = *color;
    r->flags |= TileSolid;
    return r;
}

TileRecord* TileStoreCache::NewGeneratedRecord(int32_t rowBytes, int32_t type, const GfxRect* bounds,
                                               uintptr_t generatorData, int takeLock)
{
    if (!bounds) return nullptr;
    GuardHold hold(this, takeLock);
    TileRecord* r = NewRecord(rowBytes, type, 0);
    if (!r) return nullptr;
    r->bounds = *bounds;
    r->generatorData = generatorData;
    r->flags |= TileGeneratePending;
    return r;
}

TileRecord* TileStoreCache::ShareRecord(TileRecord* record, int takeLock)
{
    if (!record) return nullptr;
    GuardHold hold(this, takeLock);
    // shareCount counts holders beyond the first: 0 means one holder, and ReleaseRecord only
    // decrements while it is above 0.
    ++record->shareCount;
    return record;
}

void TileStoreCache::FreeSlots(TileRecord* r)
{
    // Both slots go to their free trees and the block keeps its bytes, which is why MakeResident
    // zeroes a block given to a new tile.
    if (r->swapSlot) swapStore->FreeSlot(r->swapSlot);
    if (r->memorySlot) memoryStore->FreeSlot(r->memorySlot);
    r->swapSlot = r->memorySlot = nullptr;
    r->data = nullptr;
}

int TileStoreCache::ReleaseRecord(TileRecord* record, int takeLock)
{
    if (!record) return 0;
    GuardHold hold(this, takeLock);
    if (record->shareCount > 0) {
        --record->shareCount;   // another tile still holds it
        return 1;
    }
    // The record leaves the LRU list before it is freed, so lruHead and lruTail cannot name freed
    // memory.
    FreeSlots(record);
    LruRemove(record);
    QHeapFree(record);
    --liveRecords;
    return 1;
}

// ---- locks --------------------------------------------------------------------------

TileRecord* TileStoreCache::LockRecord(TileRecord* record, int mode)
{
    if (!record || mode < TILE_LOCK_WRITE || mode > TILE_LOCK_READ_KEEP_SOLID) return nullptr;
    GuardHold hold(this, 1);
    TileRecord* shared = nullptr;
    // A write lock on a shared record works on a private copy, and the caller gets back that copy
    // instead of the record it passed, so it must keep the returned pointer.
    if (mode == TILE_LOCK_WRITE && record->shareCount > 0) {
        TileRecord* copy = CopyOnWrite(record);
        if (!copy) return nullptr;
        copy->flags |= TileDirty;
        shared = record;
        record = copy;
    }
    bool ok = true;
    // Already locked, the record holds its block; only a solid one locked with
    // TILE_LOCK_READ_KEEP_SOLID still needs filling before another mode may use it.
    if (record->lockCount > 0) {
        if ((record->flags & TileSolid) && mode != TILE_LOCK_READ_KEEP_SOLID) ok = ExpandSolid(record) != 0;
    } else {
        // Generating comes first because it can turn the record solid, which the next test then
        // sees.
        if (record->flags & TileGeneratePending) ok = Generate(record) != 0;
        if (ok) {
            if (record->flags & TileSolid) {
                if (mode != TILE_LOCK_READ_KEEP_SOLID) ok = ExpandSolid(record) != 0;
            } else {
                ok = MakeResident(record) != 0;
            }
        }
        // Locked records stay off the LRU list, so eviction cannot take a block in use.
        if (ok) LruRemove(record);
    }
    if (!ok) {
        // A copy made for this lock is undone: the tile keeps the shared record.
        if (shared) {
            // CopyOnWrite took one share off the shared record; it is given back, and the copy,
            // with shareCount 0, is freed.
            ++shared->shareCount;
            ReleaseRecord(record, 0);
        }
        return nullptr;
    }
    if (record->memorySlot) record->memorySlot->flags |= SlotLocked;
    // Dirty makes the next eviction write the pixels to swap again even when a swap slot exists.
    if (mode == TILE_LOCK_WRITE) record->flags |= TileDirty;
    ++record->lockCount;
    return record;
}

int TileStoreCache::UnlockRecord(TileRecord* record)
{
    if (!record) return 0;
    GuardHold hold(this, 1);
    if (record->lockCount <= 0) return 0;   // not locked: nothing to release
    // On the last unlock data is dropped and the tile becomes the most recently unlocked; solid
    // records have no block to evict and stay off the list.
    if (--record->lockCount == 0) {
        record->data = nullptr;
        if (!(record->flags & TileSolid)) LruAppend(record);
        if (record->memorySlot) record->memorySlot->flags &= ~SlotLocked;
    }
    return 1;
}

void TileStoreCache::AddStripBytes(uint32_t bytes)
{
    GuardHold hold(this, 1);
    memoryStore->AddStripBytes(bytes);
}

void TileStoreCache::RemoveStripBytes(uint32_t bytes)
{
    GuardHold hold(this, 1);
    memoryStore->RemoveStripBytes(bytes);
}

// ---- internal steps -------------------------------------------------------------------

int TileStoreCache::MakeResident(TileRecord* r)
{
    if (r->memorySlot) {
        r->data = memoryStore->SlotAddress(r->memorySlot);
        return 1;
    }
    // AllocSlot gives null once the chunk limit is reached and the free tree is empty; then
    // unlocked tiles are taken from the list head, oldest first, until one gives up its block.
    StoreSlot* block = memoryStore->AllocSlot(0);
    while (!block) {
        // Evict the least recently unlocked tile.
        TileRecord* victim = lruHead;
        if (!victim) return 0;
        LruRemove(victim);
        if (!victim->memorySlot) continue;
        uint8_t* pixels = memoryStore->SlotAddress(victim->memorySlot);
        // Pixels are written only when no swap slot holds them or the block changed since; a clean
        // tile with a swap slot just gives up its block.
        if (!victim->swapSlot || (victim->flags & TileDirty)) {
            int solid = 0;
            StoreSlot* written =
                swapStore->WriteTile(victim->swapSlot, pixels, victim->rowBytes, victim->type, &solid);
            // A one-colour tile becomes solid: its colour comes from the first pixel and any slot
            // just written is freed, so it uses no swap space.
            if (solid) {
                SolidColorOf(victim->type, pixels, &victim->color);
                victim->flags |= TileSolid;
                if (written) swapStore->FreeSlot(written);
                victim->swapSlot = nullptr;
            } else {
                victim->swapSlot = written;
                if (!written) {
                    // The victim keeps its block, intact, without a swap slot,
                    // and goes to the end of the list: the next evictions try
                    // the others first, and once writes work again its block
                    // can be taken like any other.
                    LruAppend(victim);
                    return 0;
                }
                written->owner = victim;
            }
            victim->flags &= ~TileDirty;
        }
        // The victim's block passes straight to r without going through the free tree, which ends
        // the loop.
        block = victim->memorySlot;
        victim->memorySlot = nullptr;
        victim->data = nullptr;
        // Marked so that the victim's next lock reads its pixels back.
        if (victim->swapSlot) victim->swapSlot->flags |= SlotHoldsPixels;
    }
    r->memorySlot = block;
    r->data = memoryStore->SlotAddress(block);
    // Only a swap slot still marked as holding the pixels is read; Generate and ExpandSolid clear
    // the mark because they overwrite the block.
    if (r->swapSlot && (r->swapSlot->flags & SlotHoldsPixels)) {
        if (!swapStore->ReadTile(r->swapSlot, r->data, r->rowBytes, r->type)) {
            // The pixels stay in the swap slot; the block goes back, so that a
            // later lock reads again instead of finding the block resident.
            memoryStore->FreeSlot(block);
            r->memorySlot = nullptr;
            r->data = nullptr;
            return 0;
        }
        r->swapSlot->flags &= ~SlotHoldsPixels;
    } else if (!r->swapSlot && !(r->flags & (TileSolid | TileGeneratePending))) {
        // A new tile starts black, as a new strip does, and shows nothing of
        // the tile that had the block before.
        std::memset(r->data, 0, kTileBlockBytes);
    }
    block->flags |= SlotHoldsPixels;
    return 1;
}

int TileStoreCache::Generate(TileRecord* r)
{
    if (r->swapSlot) r->swapSlot->flags &= ~SlotHoldsPixels;
    if (!MakeResident(r)) return 0;
    int solid = 0;
    // On failure the record stays pending with its block, and a later lock generates again into
    // it.
    if (!generator || !generator(r->data, r->bounds.left, r->bounds.bottom, &solid, r->generatorData)) return 0;
    if (solid) {
        // For a solid result the colour is read from the start of the block, then both slots are
        // freed and the record leaves the list.
        std::memcpy(&r->color, r->data, sizeof r->color);
        r->flags |= TileSolid;
        FreeSlots(r);
        LruRemove(r);
    }
    r->generatorData = 0;
    r->flags &= ~TileGeneratePending;
    r->flags |= TileDirty;
    return 1;
}

int TileStoreCache::ExpandSolid(TileRecord* r)
{
    if (r->swapSlot) r->swapSlot->flags &= ~SlotHoldsPixels;
    if (!MakeResident(r)) return 0;
    if (SolidFill(r->type, r->data, r->rowBytes, kTileBlockBytes, &r->color) == -1) return 0;
    r->flags &= ~TileSolid;
    return 1;
}

TileRecord* TileStoreCache::CopyOnWrite(TileRecord* shared)
{
    // A pending shared record is generated once for both holders; when it ends resident and
    // unlocked it goes on the list so its block can be evicted.
    if (shared->flags & TileGeneratePending) {
        if (!Generate(shared)) return nullptr;
        if (!(shared->flags & TileSolid) && shared->lockCount == 0) LruAppend(shared);
    }
    TileRecord* copy = (shared->flags & TileSolid) ? NewSolidRecord(shared->rowBytes, shared->type, &shared->color, 0)
                                                   : NewRecord(shared->rowBytes, shared->type, 0);
    if (!copy) return nullptr;
    bool ok = true;
    if (shared->flags & TileSolid) {
        // The colour is all there is to copy.
    } else if (shared->memorySlot) {
        // Off the list while the copy finds a block, so that the shared
        // block cannot be the victim.
        const bool listed = (shared->flags & TileInLru) != 0;
        LruRemove(shared);
        ok = MakeResident(copy) != 0;
        if (listed) LruAppend(shared);
        if (ok) std::memcpy(copy->data, memoryStore->SlotAddress(shared->memorySlot), kTileBlockBytes);
    } else if (shared->swapSlot) {
        // A swapped-out record is read straight into the copy's block; one with neither slot
        // leaves the copy empty, to be zeroed at its first lock.
        ok = MakeResident(copy) && swapStore->ReadTile(shared->swapSlot, copy->data, copy->rowBytes, copy->type);
    }
    if (!ok) {
        ReleaseRecord(copy, 0);
        return nullptr;
    }
    // The lock's holder now owns the copy and no longer counts as a holder of the shared record.
    --shared->shareCount;
    return copy;
}

void TileStoreCache::LruRemove(TileRecord* r)
{
    if (!(r->flags & TileInLru)) return;
    if (lruHead == r) lruHead = r->lruNext;
    if (lruTail == r) lruTail = r->lruPrev;
    if (r->lruPrev) r->lruPrev->lruNext = r->lruNext;
    if (r->lruNext) r->lruNext->lruPrev = r->lruPrev;
    r->lruPrev = r->lruNext = nullptr;
    r->flags &= ~TileInLru;
}

void TileStoreCache::LruAppend(TileRecord* r)
{
    LruRemove(r);
    r->lruPrev = lruTail;
    r->lruNext = nullptr;
    if (lruTail)
        lruTail->lruNext = r;
    else
        lruHead = r;
    lruTail = r;
    r->flags |= TileInLru;
}

int TileStoreCache::SolidColorOf(int32_t type, const uint8_t* pixel, ColorSpec* out)
{
    ColorSpec c;
    std::memset(&c, 0, sizeof c);
    c.source = 5;
    // Each type gives a colour model and copies the leading pixel bytes, three, four or one of
    // them; an index byte is widened to 16 bits.
    switch (type) {
    case 1:
        c.model = COLOR_MODEL_RGB255;
        std::memcpy(c.c, pixel, 3);
        break;
    case 3:
        c.model = COLOR_MODEL_CMYK255;
        std::memcpy(c.c, pixel, 4);
        break;
    case 5:
    case 99:
        c.model = COLOR_MODEL_GRAY255;
        c.c[0] = pixel[0];
        break;
    case 10: {
        c.model = COLOR_MODEL_INDEX;
        uint16_t index = pixel[0];
        std::memcpy(c.c, &index, 2);
        break;
    }
    case 11:
        c.model = COLOR_MODEL_LAB255;
        std::memcpy(c.c, pixel, 3);
        break;
    default:
        return 0;
    }
    *out = c;
    return 1;
}

// ---- the engine's cache -----------------------------------------------------------------

int TileCacheInstall(TileStoreCache* cache, uint32_t threshold)
{
    // Refuses while any cache is the engine's, whether or not it was installed here.
    if (!cache || tileCache) return 0;
    installedCache = cache;
    tileCache = cache;
    tileThreshold = threshold;
    return 1;
}

int TileCacheRemove(void)
{
    if (!tileCache) return 1;
    // A cache made the engine's some other way, or one still holding records, is not removed.
    if (tileCache != installedCache || installedCache->LiveRecords() > 0) return 0;
    installedCache = nullptr;
    tileCache = nullptr;
    tileThreshold = 0;
    return 1;
}
