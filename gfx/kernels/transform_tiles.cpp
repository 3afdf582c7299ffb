/*
 * transform_tiles.cpp - default tile locks of the transform.
 *
 * This build of the engine has no tile cache: every tile is a strip tile
 * without a cache record, whose locks succeed at once and change nothing.
 * A tile with a cache record keeps the magnitude of its lock count.
 */
#include "gfx/kernels/transform_tiles.h"

namespace {

int DefaultLock(ImageTile* tile)
{
    if (!tile) return 0;
    if (tile->cacheRecord) tile->lockCount += tile->lockCount < 0 ? -1 : 1;
    return 1;
}

int DefaultUnlock(ImageTile* tile)
{
    if (!tile) return 0;
    if (tile->cacheRecord && tile->lockCount != 0) tile->lockCount += tile->lockCount < 0 ? 1 : -1;
    return 1;
}

int DefaultIsValid(ImageTile* tile) { return tile ? 1 : 0; }

const TransformTileOps defaultOps = {DefaultLock, DefaultLock, DefaultUnlock, DefaultIsValid};

}  // namespace

extern "C" {

const TransformTileOps* transformTileOps = &defaultOps;

void TransformSetTileOps(const TransformTileOps* ops) { transformTileOps = ops ? ops : &defaultOps; }

}  // extern "C"
