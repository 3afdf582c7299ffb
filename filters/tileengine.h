// Ornavel's tile engine: the tile in memory, where each output row starts in it, and the row
// renderers that lay it over the host's rows (one row per continue call) or over the dialog's
// preview. Buffers are zero-filled global blocks held through the parameter handles, taken only
// once the run's memory budget has been set. Portable: no Windows header.
#ifndef FILTERS_TILEENGINE_H
#define FILTERS_TILEENGINE_H

#include <stdint.h>

#include "filters/paramblk.h"
#include "pluginapi/filter_api.h"

struct OrnavelParams;

// Memory kinds of a buffer.
enum : int32_t { kTileMemoryGlobal = 2, kTileMemoryNone = 5 };

// A block of pixels that can be locked.
struct TileBuffer {
    int32_t kind;          // kTileMemoryGlobal or kTileMemoryNone
    int32_t locked;
    ParamHandle* handle;
    uint8_t* pixels;       // while locked
    int16_t mode;          // the host's image mode 1, 3 or 4 (10: four bytes, the first skipped)
    int32_t rowBytes;
    int32_t pixelCount;    // width x height
    int32_t height;
    int32_t width;
    int16_t planes;
};

// The tile (the buffer) and how it is laid over the filter area.
struct TileEngine : TileBuffer {
    int32_t filterHeight, filterWidth;  // the area to fill
    int32_t originX, originY;           // the output position of tile pixel (0, 0)
    int32_t offsetX, offsetY;           // the tile's shift, added to the origin
    uint8_t opacity;                    // percent
    int16_t blendMode;                  // TileBlendMode; outside 1-9 nothing is rendered
    int32_t rowShift;                   // each further band of tile rows moves this far left
    uint8_t channelOrder;               // 1: three-byte pixels blue, green, red; 0: red first
};

// Buffer memory. OrnavelBufferAlloc: 0, or -108 when the block cannot be had (also for more bytes
// than one block can hold); before the budget has run nothing is taken and the answer is 0, so the
// buffer gives no pointer when it is locked.
int OrnavelBufferAlloc(int64_t bytes, TileBuffer* buffer);
void OrnavelBufferFree(TileBuffer* buffer);
uint8_t* OrnavelBufferLock(TileBuffer* buffer);
void OrnavelBufferUnlock(TileBuffer* buffer);
void TileBufferInit(TileBuffer* buffer);
int TileBufferAlloc(TileBuffer* buffer);  // planes x pixel count bytes
int TileEngineAlloc(TileEngine* engine);  // row bytes x height bytes
void TileBufferFree(TileBuffer* buffer);
uint8_t* TileBufferLock(TileBuffer* buffer);
void TileBufferUnlock(TileBuffer* buffer);

// The module's engine and work buffer (null until made).
TileEngine* OrnavelEngine();
TileBuffer* OrnavelWorkBuffer();
// Makes the engine (origin 0, 0) and the work buffer when they do not exist.
void TileEngineCreate();
// Frees the engine's memory and deletes the symmetry pattern, the engine and the work buffer. 0.
int TileEngineDestroy();

void TileEngineInit(TileEngine* engine, int32_t originX, int32_t originY);
void TileEngineSetBlend(TileEngine* engine, int32_t opacity, int32_t blendMode);
// Opacity (held to 1-100) and blend mode from the block, offsets from its offset fractions, the
// origin at the tile position moved by the offsets.
void TileEngineLoadParams(TileEngine* engine, const OrnavelParams* block);
void TileEngineStoreParams(const TileEngine* engine, OrnavelParams* block);
void TileEngineSetOffsetFractions(TileEngine* engine, double fx, double fy);
void TileEngineWrapOffsets(TileEngine* engine);
void TileEngineSetOrigin(TileEngine* engine, int32_t x, int32_t y);
void TileEngineMoveOffsets(TileEngine* engine, int32_t dx, int32_t dy);
// The tile column and row that output column 0 of output row y shows.
void TileEngineMap(const TileEngine* engine, int32_t y, int32_t* column, int32_t* row);
// One output row of the filter width from the source row into the destination row, by the
// engine's blend mode and opacity, from the engine's tile (locked).
void TileRenderRow(const TileEngine* engine, const uint8_t* src, uint8_t* dst, int32_t column, int32_t row,
                   int16_t imageMode);

// The same with every part of the call given: count output pixels of the row layout, stepping
// through the tile by 1 + stepFraction / 100000 pixels and extraStep more bytes per output pixel.
void TileRenderSpan(const TileEngine* engine, const uint8_t* src, uint8_t* dst, int32_t column, int32_t row,
                    int16_t layout, int32_t count, int32_t stepFraction, int32_t extraStep, int32_t channelOrder);

// Exchanges row i with row rows - 1 - i: 1, or 0 without memory for the temporary row.
int FlipRows(uint8_t* pixels, int32_t rowBytes, int32_t rows);
// Every byte v of the rows becomes 255 - v. 1.
int InvertBytes(uint8_t* pixels, int32_t rowBytes, int32_t rows);
// Exchanges bytes 0 and 2 of every three-byte pixel of the rows (blue, green, red <-> red first).
void SwapRedBlue(uint8_t* pixels, int32_t rowBytes, int32_t width, int32_t rows);

// The continue step of a run once the tile is built: renders the row the host delivered and
// requests the next one; after the last row both rectangles are empty. 0; 1 when the host asked
// to stop; -108 when the tile gives no pointer.
int OrnavelRenderRow(FilterRecord* record);

#endif
