/*
 * storecache.h - the tile cache: tiled images' pixels within a bounded
 * number of memory blocks, evicted least recently unlocked first to the
 * swap store and read back on their next lock.
 *
 * A record is empty (its first lock gives it a block of zeros), pending (its
 * pixels made by the generator at the first lock), solid (one colour, no
 * memory and no swap space), locked, resident (unlocked, in memory, on the
 * LRU list) or swapped out.  Copies of an image share records until one of
 * them locks a tile for writing, which gets a copy of its own.  Tiles found
 * to be one colour when they are evicted become solid; clean tiles whose
 * swap slot still holds their pixels are not written again.
 *
 * The cache owns its two stores.  Its guard is a lock the holding thread
 * may take again; a derived cache supplies it (EnterGuard, LeaveGuard): a
 * critical section on Windows (swapfiles.h).  Every operation runs entirely
 * under it, codecs and swap reads and writes included.
 *
 * TileCacheInstall makes a cache the engine's (tileCache, tileThreshold);
 * TileCacheRemove refuses while the cache holds any record, that is while a
 * tiled image lives.
 */
#ifndef GFX_TILES_STORECACHE_H
#define GFX_TILES_STORECACHE_H

#include "slotstore.h"
#include "swapstore.h"
#include "tilecache.h"

class TileStoreCache : public TileCache {
public:
    /* Takes both stores. */
    TileStoreCache(TileMemoryStore* memory, TileSwapStore* swap);
    TileStoreCache(const TileStoreCache&) = delete;
    TileStoreCache& operator=(const TileStoreCache&) = delete;
    /* Frees the stores; every record must have been released. */
    virtual ~TileStoreCache();

    TileRecord* NewRecord(int32_t rowBytes, int32_t type, int takeLock) override;
    TileRecord* NewSolidRecord(int32_t rowBytes, int32_t type, const ColorSpec* color, int takeLock) override;
    TileRecord* NewGeneratedRecord(int32_t rowBytes, int32_t type, const GfxRect* bounds, uintptr_t generatorData,
                                   int takeLock) override;
    TileRecord* ShareRecord(TileRecord* record, int takeLock) override;
    int ReleaseRecord(TileRecord* record, int takeLock) override;
    TileRecord* LockRecord(TileRecord* record, int mode) override;
    int UnlockRecord(TileRecord* record) override;
    void AddStripBytes(uint32_t bytes) override;
    void RemoveStripBytes(uint32_t bytes) override;

    /* Records not yet released. */
    int32_t LiveRecords() const { return liveRecords; }

    /* The colour of a pixel as a solid record holds it: 1, or 0 (out
       unchanged) for a type without one. */
    static int SolidColorOf(int32_t type, const uint8_t* pixel, ColorSpec* out);

    TileMemoryStore* memoryStore;
    TileSwapStore* swapStore;
    TileRecord* lruHead;      /* least recently unlocked resident tile: the next victim */
    TileRecord* lruTail;      /* most recently unlocked                                 */
    TileGenerator generator;  /* makes generated tiles; by default the function carried
                                 in each record's generatorData                         */

protected:
    /* Internal steps: run under the guard of their caller. */
    int Generate(TileRecord* record);
    int ExpandSolid(TileRecord* record);
    int MakeResident(TileRecord* record);
    TileRecord* CopyOnWrite(TileRecord* shared);
    void LruRemove(TileRecord* record);
    void LruAppend(TileRecord* record);

private:
    void FreeSlots(TileRecord* record);
    int32_t liveRecords;
};

/* Makes the cache the engine's, with its tiling threshold; 0 when another
   cache is installed. */
int TileCacheInstall(TileStoreCache* cache, uint32_t threshold);
/* Takes the engine's cache away (tileCache and tileThreshold back to 0);
   0 while it holds records. */
int TileCacheRemove(void);

#endif
