/*
 * tilecache.h - the tile cache as the engine sees it.
 *
 * A tiled image (storage kind 1) keeps each tile's pixels in a TileRecord
 * of the tile cache, reached through the global tileCache (strip.h).  The
 * engine only creates, shares, locks, unlocks and releases records through
 * the abstract operations below; the cache itself, its memory and swap
 * stores and its lock live in gfx/tiles, so the engine never links them.
 *
 * Record operations that take `takeLock` take and release the cache's
 * guard themselves when it is 1; 0 means the caller holds it already
 * (EnterGuard / LeaveGuard, re-entrant on the holding thread).  LockRecord
 * and UnlockRecord always take it.
 */
#ifndef GFX_CORE_TILECACHE_H
#define GFX_CORE_TILECACHE_H

#include "image.h"
#include "strip.h"

#ifdef __cplusplus

/* TileRecord flags */
enum {
    TileInLru = 0x1,            /* on the least-recently-unlocked list            */
    TileDirty = 0x2,            /* the pixels in memory differ from the swap copy */
    TileGeneratePending = 0x4,  /* made by the generator at the first lock        */
    TileSolid = 0x8             /* one colour, kept in `color`                    */
};

/* TileLockMode */
enum {
    TILE_LOCK_WRITE = 0,
    TILE_LOCK_READ = 1,
    TILE_LOCK_READ_KEEP_SOLID = 2   /* a solid record stays solid: data stays null */
};

struct StoreSlot;

/* One tile's pixels; shared by copies of an image until one of them writes. */
struct TileRecord {
    int32_t lockCount;       /* locks held by all sharers together                */
    uint8_t* data;           /* the tile's bottom row while locked, else null     */
    StoreSlot* memorySlot;   /* the tile's block in memory, or null               */
    StoreSlot* swapSlot;     /* the tile's slot in the swap store, or null        */
    TileRecord* lruPrev;
    TileRecord* lruNext;
    uint32_t flags;
    int32_t rowBytes;
    int32_t type;            /* ImageType                                         */
    ColorSpec color;         /* the colour of a solid record                      */
    int32_t shareCount;      /* further ImageTiles pointing at this record        */
    GfxRect bounds;          /* generated records: the tile's rectangle           */
    uintptr_t generatorData; /* generated records: what the generator receives    */
};

GFX_LAYOUT32(sizeof(TileRecord) == 72, "TileRecord 32-bit layout");

struct TileCache {
    virtual TileRecord* NewRecord(int32_t rowBytes, int32_t type, int takeLock) = 0;
    virtual TileRecord* NewSolidRecord(int32_t rowBytes, int32_t type, const ColorSpec* color, int takeLock) = 0;
    virtual TileRecord* NewGeneratedRecord(int32_t rowBytes, int32_t type, const GfxRect* bounds,
                                           uintptr_t generatorData, int takeLock) = 0;
    virtual TileRecord* ShareRecord(TileRecord* record, int takeLock) = 0;
    virtual int ReleaseRecord(TileRecord* record, int takeLock) = 0;
    /* The record locked in the mode; a different record after a copy on
       write; null on failure. */
    virtual TileRecord* LockRecord(TileRecord* record, int mode) = 0;
    virtual int UnlockRecord(TileRecord* record) = 0;
    virtual void AddStripBytes(uint32_t bytes) = 0;
    virtual void RemoveStripBytes(uint32_t bytes) = 0;
    virtual void EnterGuard() = 0;
    virtual void LeaveGuard() = 0;

protected:
    ~TileCache() = default;
};

#endif /* __cplusplus */

#endif
