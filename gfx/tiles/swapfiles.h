/*
 * swapfiles.h - the tile cache on Windows: swap files on disk and a
 * critical section for its guard.
 *
 * Each size class of the swap store has swap files of its own, made with
 * GetTempFileName in the swap folder and opened exclusive and delete-on-
 * close, so that they vanish with the store (or the process).  A file holds
 * a fixed number of slots and the next file is made when it is full.  File
 * errors reach the store as CFileException and end the read or write with
 * a failure; a read that gets fewer bytes than the slot holds fails too.
 *
 *   TileFileCache* cache = TileCacheCreate(64, nullptr, 1);   // 64 chunks of 256 KB, compressed
 *   TileCacheInstall(cache, 1 << 20);    // tile images over 512 KB
 *   ...
 *   TileCacheRemove();                   // refused while a tiled image lives
 *   TileCacheDestroy(cache);
 */
#ifndef GFX_TILES_SWAPFILES_H
#define GFX_TILES_SWAPFILES_H

#include <windows.h>

#include "platform/mfc/mfcfile.h"
#include "platform/mfc/mfcsync.h"
#include "storecache.h"

class TileSwapFiles : public TileSwapStore {
public:
    /* folder: where the swap files go (null or empty: the system's temporary
       folder); fileSlots: slots a file of any class holds. */
    TileSwapFiles(const char* folder, int compress, uint32_t fileSlots = 1024);
    ~TileSwapFiles() override;

    int Grow(int sizeClass) override;

    /* A class's swap file, or null. */
    CFile* File(int sizeClass, int container) const;
    const char* Folder() const { return folder_; }

protected:
    int WriteSlotBytes(const StoreSlot* slot, const uint8_t* header, const uint8_t* bytes, uint32_t length) override;
    int ReadSlotBytes(const StoreSlot* slot, uint8_t* header, uint8_t* bytes, uint32_t length) override;

private:
    char folder_[MAX_PATH];
};

class TileFileCache : public TileStoreCache {
public:
    TileFileCache(TileMemoryStore* memory, TileSwapFiles* swap) : TileStoreCache(memory, swap) {}

    void EnterGuard() override { guard.Lock(); }
    void LeaveGuard() override { guard.Unlock(); }

    TileSwapFiles* SwapFiles() const { return static_cast<TileSwapFiles*>(swapStore); }

    CCriticalSection guard;
};

/* A cache of `chunks` memory chunks (kTileChunkBytes each) swapping to files
   in swapFolder (null or empty: the system's temporary folder), coding tiles
   when compress is nonzero.  Null when chunks is not positive, the folder is
   not a folder, or memory runs out. */
TileFileCache* TileCacheCreate(int chunks, const char* swapFolder, int compress);
/* Removes the cache from the engine if it is installed and frees it; 0 (and
   nothing freed) while it holds records. */
int TileCacheDestroy(TileFileCache* cache);

/* Test seam: swap writes fail with a full disk once `bytes` more bytes have
   been written (the write that passes the mark writes up to it); a negative
   count lets every write through again. */
void TileSwapFailWritesAfter(long long bytes);

#endif
