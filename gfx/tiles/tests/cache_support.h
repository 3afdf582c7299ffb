/*
 * cache_support.h - what the cache tests share: caches and swap stores on
 * the platform's medium (swap files on Windows, memory in the native
 * sanitizer build; cache_files.cpp or cache_memory.cpp), the failure seams
 * of that medium, images filled with pictures that give every kind of tile
 * (one colour, smooth, busy), and whole-image comparisons.
 */
#ifndef GFX_TILES_TESTS_CACHE_SUPPORT_H
#define GFX_TILES_TESTS_CACHE_SUPPORT_H

#include <gtest/gtest.h>

#include <stdint.h>

#include <random>
#include <string>
#include <vector>

#include "image.h"
#include "storecache.h"

namespace tiletest {

/* ---- the medium (cache_files.cpp / cache_memory.cpp) ---------------------- */

/* A cache of `chunks` memory chunks whose swap store's containers hold
   containerSlots slots each. */
TileStoreCache* NewCache(int chunks, int compress, uint32_t containerSlots = 1024);
void DeleteCache(TileStoreCache* cache);
/* A swap store alone. */
TileSwapStore* NewSwapStore(int compress, uint32_t containerSlots = 1024);
/* Swap writes fail once `bytes` more bytes have been written; negative:
   never. */
void FailSwapWritesAfter(long long bytes);
/* Cuts a swap container to `bytes`. */
void TruncateSwapContainer(TileSwapStore* store, int sizeClass, int container, uint32_t bytes);
/* The bytes a swap container holds. */
std::vector<uint8_t> SwapContainerBytes(TileSwapStore* store, int sizeClass, int container);
/* How often the cache's guard is held now (0 when free). */
int GuardDepth(TileStoreCache* cache);
/* "swap files" or "swap memory", for messages. */
extern const char* const kSwapMedium;

/* ---- the engine's cache for a test ---------------------------------------- */

/* Starts the engine and installs a cache (threshold 0: every image that may
   be tiled is); Stop removes and deletes it again. */
class InstalledCache {
public:
    InstalledCache(int chunks, int compress, uint32_t threshold = 0);
    ~InstalledCache();
    TileStoreCache* get() const { return cache_; }

private:
    TileStoreCache* cache_;
};

/* ---- images ----------------------------------------------------------------- */

/* A layout the differential tests walk: ImageType and bits. */
struct Layout {
    const char* name;
    int type, bits;
};
extern const Layout kTiledLayouts[];
extern const int kTiledLayoutCount;

/* Takes the engine's cache away for a scope (tileCache and tileThreshold 0)
   and puts it back: what is made inside is made as an engine without a
   cache makes it, strips that count against no budget. */
class NoCache {
public:
    NoCache();
    ~NoCache();
    NoCache(const NoCache&) = delete;
    NoCache& operator=(const NoCache&) = delete;

private:
    TileCache* cache_;
    uint32_t threshold_;
};

/* An image of the layout that may be tiled (storage flag 1): tiled while a
   cache is installed, a strip inside NoCache.  A palette image borrows the
   uniform palette (8 bits), the sixteen colours (4) or black and white (1),
   made once for the run. */
GfxImage* NewImage(const Layout& layout, int width, int height);
/* Pixels that make tiles of every kind: a quarter of the picture one
   colour, bands of smooth ramps, a busy corner of noise; the same for
   every call with the same seed and size. */
void PaintPicture(GfxImage* image, uint32_t seed);
/* Every buffer row of the image (ImageGetRect of the whole image). */
std::vector<uint8_t> Pixels(GfxImage* image);
/* Equal pixels, else where the first difference lies. */
::testing::AssertionResult SamePixels(GfxImage* got, GfxImage* want);

/* Pixels of 8-bit channels at most `tolerance` apart, else where the first
   byte strays further; images of fewer bits must be equal. */
::testing::AssertionResult NearPixels(GfxImage* got, GfxImage* want, int tolerance);

/* The image's tiles that live in each state. */
struct TileCensus {
    int solid = 0, resident = 0, swapped = 0, locked = 0, other = 0;
};
TileCensus CountTiles(const GfxImage* image);

}  // namespace tiletest

#endif
