/*
 * strip.h - heap strips for untiled images, and the engine's tile-cache
 * globals.  Both stay zero unless a host installs a tile cache
 * (gfx/tiles: TileCacheInstall); the image allocator then tiles images that
 * may be tiled and are larger than half the threshold, and counts the
 * strips it makes against the cache's memory budget.
 */
#ifndef GFX_CORE_STRIP_H
#define GFX_CORE_STRIP_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct TileCache TileCache;

extern TileCache* tileCache;     /* null: every image takes the strip path (tilecache.h) */
extern uint32_t tileThreshold;   /* bytes */

/* Null for 0 bytes; else that many zero-filled bytes from the process heap. */
void* StripAlloc(size_t bytes);
/* The same without clearing, for callers that overwrite every byte at once. */
void* StripAllocUncleared(size_t bytes);
int StripFree(void* strip);

#ifdef __cplusplus
}
#endif

#endif
