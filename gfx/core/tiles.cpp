// Tile locks and tile walks.
#include "tiles.h"

#include "geometry.h"
#include "tilecache.h"

#include <cstring>

namespace {

bool HasGrid(const GfxImage* image)
{
    return image && image->tileWidth > 0 && image->tileHeight > 0 && image->tileRows && image->tilesAcross > 0 &&
           image->tilesDown > 0;
}

// Clears the iterator and fills rect and the tile index range; false when
// there is nothing to walk.
bool Prepare(TileIter* it, GfxImage* image, const GfxRect* rect)
{
    std::memset(it, 0, sizeof *it);
    it->row = -1;
    if (!HasGrid(image) || !rect) return false;
    GfxRect r;
    if (!RectIntersect(&r, rect, &image->bounds)) return false;
    int firstColumn = r.left / image->tileWidth;
    int lastColumn = r.right / image->tileWidth;
    int firstRow = r.bottom / image->tileHeight;
    int lastRow = r.top / image->tileHeight;
    if (lastColumn >= image->tilesAcross || lastRow >= image->tilesDown) return false;
    it->image = image;
    it->rect = r;
    it->firstColumn = firstColumn;
    it->lastColumn = lastColumn;
    it->firstRow = firstRow;
    it->lastRow = lastRow;
    it->bandTiles = lastColumn - firstColumn + 1;
    return true;
}

// Locks the tile under the by-tile cursor; the tile stays current only when
// the lock succeeds.
ImageTile* TakeTile(TileIter* it)
{
    it->tile = nullptr;
    ImageTile* rowTiles = it->image->tileRows[it->row];
    if (!rowTiles) return nullptr;
    ImageTile* t = rowTiles + it->column;
    RectIntersect(&it->part, &it->rect, &t->bounds);
    if (it->tileLock && !it->tileLock(t)) return nullptr;
    it->tile = t;
    return t;
}

int UnlockTiles(ImageTile* first, int count)
{
    int ok = 1;
    for (int i = 0; i < count; ++i)
        if (!TileUnlock(&first[i])) ok = 0;
    return ok;
}

// Band tiles are consecutive entries of one tile row: tileRows[r] + c.
bool LockBand(TileIter* it, int index)
{
    ImageTile* rowTiles = it->image->tileRows[index];
    ImageTile* first = rowTiles ? rowTiles + it->firstColumn : nullptr;
    it->row = index;
    it->band = nullptr;
    if (!first) return false;
    if (it->bandLock) {
        for (int i = 0; i < it->bandTiles; ++i) {
            if (!it->bandLock(&first[i])) {
                UnlockTiles(first, i);
                return false;
            }
        }
    }
    it->band = first;
    it->part.top = first->bounds.top;
    it->part.bottom = first->bounds.bottom;
    return true;
}

// Locks a tile in a cache mode: at once for a strip tile; through the cache
// for a tile with a record.  A write lock on a shared record gets a copy of
// its own: the tile then points at the copy, and locks it already held move
// along with it so that each unlock still meets one lock.
int LockThroughCache(ImageTile* tile, int mode)
{
    if (!tile) return 0;
    if (!tile->cacheRecord) return 1;
    if (!tileCache) return 0;
    auto* held = static_cast<TileRecord*>(tile->cacheRecord);
    TileRecord* got = tileCache->LockRecord(held, mode);
    if (!got) return 0;
    if (got != held) {
        for (int n = tile->lockCount < 0 ? -tile->lockCount : tile->lockCount; n > 0; --n) {
            tileCache->LockRecord(got, TILE_LOCK_READ);
            tileCache->UnlockRecord(held);
        }
        tile->cacheRecord = got;
    }
    tile->data = got->data;
    if (mode == TILE_LOCK_WRITE)
        tile->lockCount = -((tile->lockCount < 0 ? -tile->lockCount : tile->lockCount) + 1);
    else
        tile->lockCount += tile->lockCount < 0 ? -1 : 1;
    return 1;
}

}  // namespace

extern "C" {

// ---- tiles -------------------------------------------------------------------
// Strip tiles (no cache record) lock at once.  A tile with a cache record
// is locked through the tile cache, and cannot be locked without one.

int TileLockWrite(ImageTile* tile)
{
    return LockThroughCache(tile, TILE_LOCK_WRITE);
}

int TileLockRead(ImageTile* tile)
{
    return LockThroughCache(tile, TILE_LOCK_READ);
}

int TileLockReadKeepSolid(ImageTile* tile)
{
    return LockThroughCache(tile, TILE_LOCK_READ_KEEP_SOLID);
}

int TileUnlock(ImageTile* tile)
{
    if (!tile) return 0;
    if (!tile->cacheRecord) return 1;
    if (!tileCache || tile->lockCount == 0) return 0;   // nothing held to release
    int ok = tileCache->UnlockRecord(static_cast<TileRecord*>(tile->cacheRecord));
    tile->lockCount += tile->lockCount < 0 ? 1 : -1;
    // The pixels may move once the last lock of this tile is gone.
    if (tile->lockCount == 0) tile->data = nullptr;
    return ok;
}

ColorSpec* TileSolidColor(ImageTile* tile)
{
    if (!tile || !tile->cacheRecord) return nullptr;
    auto* r = static_cast<TileRecord*>(tile->cacheRecord);
    return (r->flags & TileSolid) ? &r->color : nullptr;
}

int TileIsValid(const ImageTile* tile)
{
    if (!tile) return 0;
    if (!tile->cacheRecord) return 1;
    return static_cast<const TileRecord*>(tile->cacheRecord)->lockCount > 0;
}

int TileSetSolid(ImageTile* tile, const ColorSpec* colour)
{
    // Tiled images only; a tile in use keeps its record.
    if (!tile || !tile->cacheRecord || !colour || !tileCache || tile->lockCount != 0) return 0;
    TileRecord* solid = tileCache->NewSolidRecord(tile->rowBytes, tile->type, colour, 1);
    if (!solid) return 0;
    tileCache->ReleaseRecord(static_cast<TileRecord*>(tile->cacheRecord), 1);
    tile->cacheRecord = solid;
    tile->data = nullptr;
    return 1;
}

int TileShare(ImageTile* target, ImageTile* source)
{
    if (!target || !source || !target->cacheRecord || !source->cacheRecord || !tileCache || target->lockCount != 0)
        return 0;
    tileCache->EnterGuard();
    TileRecord* shared = tileCache->ShareRecord(static_cast<TileRecord*>(source->cacheRecord), 0);
    tileCache->ReleaseRecord(static_cast<TileRecord*>(target->cacheRecord), 0);
    tileCache->LeaveGuard();
    target->cacheRecord = shared;
    target->data = nullptr;
    return 1;
}

uint8_t* TilePixelAddress(const GfxImage* image, const ImageTile* tile, int u, int v)
{
    if (!image || !tile || !tile->data || u < 0 || v < 0 || u >= image->tileWidth || v >= image->tileHeight)
        return nullptr;
    int64_t x = static_cast<int64_t>(tile->bounds.left) + u;
    int64_t y = static_cast<int64_t>(tile->bounds.bottom) + v;
    if (x >= image->width || y >= image->height) return nullptr;
    return tile->data + static_cast<intptr_t>(v) * tile->rowBytes +
           (static_cast<int64_t>(u) * image->bitsPerPixel) / 8;
}

ImageTile* TileAt(const GfxImage* image, int x, int y)
{
    if (!HasGrid(image) || x < 0 || y < 0) return nullptr;
    int c = x / image->tileWidth, r = y / image->tileHeight;
    if (c >= image->tilesAcross || r >= image->tilesDown || !image->tileRows[r]) return nullptr;
    return image->tileRows[r] + c;
}

// ---- walks -------------------------------------------------------------------

int TileIterCount(const TileIter* it)
{
    if (!it || !it->image) return 0;
    return (it->lastRow - it->firstRow + 1) * (it->lastColumn - it->firstColumn + 1);
}

void TileIterReset(TileIter* it)
{
    if (!it) return;
    std::memset(it, 0, sizeof *it);
    it->row = -1;
}

ImageTile* TileIterFirstWith(TileIter* it, GfxImage* image, const GfxRect* rect, TileLockFn lock)
{
    if (!it) return nullptr;
    if (!Prepare(it, image, rect)) return nullptr;
    it->tileLock = lock;
    it->column = it->firstColumn;
    it->row = it->firstRow;
    return TakeTile(it);
}

ImageTile* TileIterFirst(TileIter* it, GfxImage* image, const GfxRect* rect, int readOnly)
{
    return TileIterFirstWith(it, image, rect, readOnly ? TileLockRead : TileLockWrite);
}

ImageTile* TileIterNext(TileIter* it)
{
    if (!it || !it->image || !it->tile) return nullptr;
    ImageTile* held = it->tile;
    it->tile = nullptr;
    if (it->tileLock && !TileUnlock(held)) return nullptr;
    if (++it->column > it->lastColumn) {
        it->column = it->firstColumn;
        if (++it->row > it->lastRow) return nullptr;  // ran to the end
    }
    return TakeTile(it);
}

int TileIterEnd(TileIter* it)
{
    if (!it) return 0;
    int ok = 1;
    if (it->tile) {
        if (it->tileLock && !TileUnlock(it->tile)) ok = 0;
        it->tile = nullptr;
        // Ended early by the caller: not a failure.
        it->row = it->lastRow + 1;
        return ok;
    }
    // No current tile: either the walk ran past its last row, or a lock or
    // unlock failed while a tile of the range was due.
    if (it->image && it->tileLock && it->row >= it->firstRow && it->row <= it->lastRow) ok = 0;
    return ok;
}

ImageTile* TileBandFirstWith(TileIter* it, GfxImage* image, const GfxRect* rect, int lockNow, TileLockFn lock)
{
    if (!it) return nullptr;
    if (!Prepare(it, image, rect)) return nullptr;
    it->bandLock = lock;
    it->part.left = it->rect.left;
    it->part.right = it->rect.right;
    it->row = -1;
    if (!lockNow) return nullptr;
    if (!LockBand(it, it->firstRow)) return nullptr;
    return it->band;
}

ImageTile* TileBandFirst(TileIter* it, GfxImage* image, const GfxRect* rect, int lockNow, int readOnly)
{
    return TileBandFirstWith(it, image, rect, lockNow, readOnly ? TileLockRead : TileLockWrite);
}

ImageTile* TileBandSeek(TileIter* it, int y)
{
    if (!it || !it->image || y < 0) return nullptr;
    int index = y / it->image->tileHeight;
    if (index == it->row && it->band) return it->band;
    if (index < it->firstRow || index > it->lastRow) {
        TileBandUnlock(it);
        it->band = nullptr;
        it->row = index;
        return nullptr;
    }
    if (!TileBandUnlock(it)) {
        it->band = nullptr;
        return nullptr;
    }
    if (!LockBand(it, index)) return nullptr;
    return it->band;
}

int TileBandUnlock(TileIter* it)
{
    if (!it) return 0;
    if (!it->band || !it->bandLock) return 1;
    int ok = UnlockTiles(it->band, it->bandTiles);
    // The band stays current but holds no locks any more: a later seek of
    // the same band must lock it again.
    it->band = nullptr;
    return ok;
}

int TileColumnsBegin(TileIter* it, GfxImage* image, const GfxRect* rect)
{
    if (!it) return 0;
    if (!Prepare(it, image, rect)) return 0;
    it->bandTiles = it->lastRow - it->firstRow + 1;
    it->columnRow = image->tileRows + it->firstRow;
    it->columnIndex = it->firstColumn;
    return it->bandTiles > 0;
}

int TileIterFinish(TileIter* it)
{
    if (!it) return 0;
    int a = TileIterEnd(it);
    int b = TileBandUnlock(it);
    return a && b;  // the column style holds no locks
}

}  // extern "C"
