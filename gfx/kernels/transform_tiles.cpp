/*
 * transform_tiles.cpp - the transform's tile locks: the engine's own unless
 * a test or the tile cache puts others in their place.
 */
#include "gfx/kernels/transform_tiles.h"

#include "gfx/core/tiles.h"

namespace {

int EngineIsValid(ImageTile* tile) { return TileIsValid(tile); }

const TransformTileOps defaultOps = {TileLockRead, TileLockWrite, TileUnlock, EngineIsValid};

}  // namespace

extern "C" {

const TransformTileOps* transformTileOps = &defaultOps;

void TransformSetTileOps(const TransformTileOps* ops) { transformTileOps = ops ? ops : &defaultOps; }

}  // extern "C"
