/*
 * Keeps one module-wide tile engine and work buffer, gives them parameter-handle memory, maps
 * output rows to tile positions and renders rows through a blend routine chosen per call.
 * OrnavelEngine and OrnavelWorkBuffer return null until TileEngineCreate has run, and again after
 * TileEngineDestroy, which frees both buffers and resets them. Memory comes from
 * OrnavelBufferAlloc, which first frees any block already held, and its pixels are reached only
 * through TileBufferLock. For each continue call, OrnavelRenderRow asks TileEngineMap for the tile
 * column and row of the output row, and TileRenderRow hands the row to the opaque or weighted
 * routine. The rectangles then move down one row.
 */
#include "filters/tileengine.h"

#include <string.h>

#include <algorithm>

#include "filters/current.h"
#include "filters/ornavel.h"
#include "filters/symmetry.h"
#include "filters/tileblend.h"

namespace {

TileEngine g_engine;
TileBuffer g_work;
// Guards both accessors: while false they return null even though the globals exist.
bool g_made = false;

// Non-negative remainder.
int32_t Wrap(int64_t v, int32_t m) {
    if (m <= 0) return 0;
    const int64_t r = v % m;
    return int32_t(r < 0 ? r + m : r);
}

// floor(a / b) for b > 0.
int64_t FloorDiv(int64_t a, int64_t b) {
    const int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

// Bytes per tile pixel for a row layout; 0 for a layout the routines do not know.
int BytesOfMode(int mode) {
    switch (mode) {
    case 1: return 1;
    case 3: return 3;
    case 4:
    case 10: return 4;
    default: return 0;
    }
}

bool Empty(const Rect16& r) { return r.right <= r.left || r.bottom <= r.top; }

}  // namespace

int OrnavelBufferAlloc(int64_t bytes, TileBuffer* buffer) {
    // Any block held before is released first, so a second call replaces it rather than keeping
    // two.
    OrnavelBufferFree(buffer);
    // Before the budget is set nothing is taken and 0 comes back with the buffer still empty, so a
    // later lock gives null.
    if (!g_ornavel.globalMemory) return 0;
    // One block holds at most what a 32-bit size can say.
    if (bytes < 0 || bytes > INT32_MAX) return -108;
    // Asks for room of the full size before the handle is taken.
    OrnavelCompact(uint64_t(bytes));
    ParamHandle* handle = ParamHandleAlloc(int32_t(bytes));
    // The handle layer's own last error is returned when set, otherwise -108.
    if (!handle) return ParamLastError ? ParamLastError : -108;
    buffer->handle = handle;
    buffer->kind = kTileMemoryGlobal;
    buffer->locked = 0;
    // pixels stays null until OrnavelBufferLock.
    buffer->pixels = nullptr;
    return 0;
}

void OrnavelBufferFree(TileBuffer* buffer) {
    // Only a global block owns a handle to give back; every kind ends as none, with no handle or
    // pointer.
    if (buffer->kind == kTileMemoryGlobal && buffer->handle) ParamHandleFree(buffer->handle);
    buffer->handle = nullptr;
    buffer->pixels = nullptr;
    buffer->locked = 0;
    buffer->kind = kTileMemoryNone;
}

uint8_t* OrnavelBufferLock(TileBuffer* buffer) {
    if (buffer->kind != kTileMemoryGlobal || !buffer->handle) return nullptr;
    // Locking only exposes the handle's block; nothing moves, and it can be repeated.
    buffer->pixels = reinterpret_cast<uint8_t*>(buffer->handle->block);
    buffer->locked = 1;
    return buffer->pixels;
}

// Clears the flag only; pixels keeps its value.
void OrnavelBufferUnlock(TileBuffer* buffer) { buffer->locked = 0; }

void TileBufferInit(TileBuffer* buffer) {
    // Zeroes every field, then marks the buffer as holding nothing, since zero is not
    // kTileMemoryNone.
    memset(buffer, 0, sizeof *buffer);
    buffer->kind = kTileMemoryNone;
}

int TileBufferAlloc(TileBuffer* buffer) {
    // The product is taken in 64 bits so it cannot wrap before OrnavelBufferAlloc refuses sizes
    // past INT32_MAX.
    return OrnavelBufferAlloc(int64_t(buffer->planes) * buffer->pixelCount, buffer);
}

int TileEngineAlloc(TileEngine* engine) { return OrnavelBufferAlloc(int64_t(engine->rowBytes) * engine->height, engine); }

void TileBufferFree(TileBuffer* buffer) {
    if (buffer->kind != kTileMemoryNone) OrnavelBufferFree(buffer);
}

uint8_t* TileBufferLock(TileBuffer* buffer) { return OrnavelBufferLock(buffer); }

void TileBufferUnlock(TileBuffer* buffer) { OrnavelBufferUnlock(buffer); }

TileEngine* OrnavelEngine() { return g_made ? &g_engine : nullptr; }

TileBuffer* OrnavelWorkBuffer() { return g_made ? &g_work : nullptr; }

void TileEngineCreate() {
    if (g_made) return;
    TileBufferFree(&g_engine);
    memset(&g_engine, 0, sizeof g_engine);
    TileBufferInit(&g_engine);
    // Origin (0, 0), opacity 100, Normal mode and no offset.
    TileEngineInit(&g_engine, 0, 0);
    TileBufferInit(&g_work);
    g_made = true;
}

int TileEngineDestroy() {
    TileBufferFree(&g_engine);
    TileBufferFree(&g_work);
    SymmetryFree();
    memset(&g_engine, 0, sizeof g_engine);
    TileBufferInit(&g_engine);
    TileBufferInit(&g_work);
    // From here the accessors give null until TileEngineCreate runs again.
    g_made = false;
    return 0;
}

void TileEngineInit(TileEngine* engine, int32_t originX, int32_t originY) {
    engine->originX = originX;
    engine->originY = originY;
    engine->opacity = 100;
    engine->blendMode = 1;
    engine->offsetX = engine->offsetY = 0;
}

void TileEngineSetBlend(TileEngine* engine, int32_t opacity, int32_t blendMode) {
    // Narrowed without a check. A mode outside 1-9 makes TileRenderSpan write nothing.
    engine->opacity = uint8_t(opacity);
    engine->blendMode = int16_t(blendMode);
}

void TileEngineLoadParams(TileEngine* engine, const OrnavelParams* block) {
    // Order matters: the offsets come from the fractions times filterWidth and filterHeight, which
    // must already be set, and the origin then adds those offsets to the tile position.
    TileEngineSetBlend(engine, OrnavelOpacityOf(block), block->blendMode);
    TileEngineSetOffsetFractions(engine, block->offsetFractions[0], block->offsetFractions[1]);
    engine->originX = block->tilePosition.x + engine->offsetX;
    engine->originY = block->tilePosition.y + engine->offsetY;
}

void TileEngineStoreParams(const TileEngine* engine, OrnavelParams* block) {
    block->opacity = engine->opacity;
    block->blendMode = engine->blendMode;
    block->tileOffset = OrnavelPoint{engine->offsetX, engine->offsetY};
    // Stored as a share of the filter size, so TileEngineSetOffsetFractions gives the offset back
    // up to truncation; a zero size stores 0.
    block->offsetFractions[0] = engine->filterWidth != 0 ? double(engine->offsetX) / engine->filterWidth : 0;
    block->offsetFractions[1] = engine->filterHeight != 0 ? double(engine->offsetY) / engine->filterHeight : 0;
}

void TileEngineSetOffsetFractions(TileEngine* engine, double fx, double fy) {
    // A run never gets here with a fraction out of its range (its block is refused as damaged at
    // prepare); the dialog's preview neither. Should one come, it moves the tile by nothing rather
    // than by a count of pixels no integer holds.
    auto part = [](int32_t size, double f) {
        // int32_t() truncates toward zero: a width of 200 and a fraction of 0.333 give 66.
        const double v = size * f;
        return v > -2147483647.0 && v < 2147483647.0 ? int32_t(v) : 0;
    };
    engine->offsetX = part(engine->filterWidth, fx);
    engine->offsetY = part(engine->filterHeight, fy);
}

void TileEngineWrapOffsets(TileEngine* engine) {
    // Brings each offset into [0, tile size); a tile of zero size gives 0.
    engine->offsetX = Wrap(engine->offsetX, engine->width);
    engine->offsetY = Wrap(engine->offsetY, engine->height);
}

void TileEngineSetOrigin(TileEngine* engine, int32_t x, int32_t y) {
    // Summed in 64 bits, then narrowed to 32.
    engine->originX = int32_t(int64_t(x) + engine->offsetX);
    engine->originY = int32_t(int64_t(y) + engine->offsetY);
}

void TileEngineMoveOffsets(TileEngine* engine, int32_t dx, int32_t dy) {
    // Not wrapped here; TileEngineWrapOffsets brings the offsets back into range.
    engine->offsetX += dx;
    engine->offsetY += dy;
}

void TileEngineMap(const TileEngine* engine, int32_t y, int32_t* column, int32_t* row) {
    const int32_t w = engine->width, h = engine->height;
    // A tile with no pixels maps every row to (0, 0).
    if (w <= 0 || h <= 0) {
        *column = *row = 0;
        return;
    }
    const int64_t dy = int64_t(y) - engine->originY;
    *row = Wrap(dy, h);
    // k counts whole tile heights from the origin row, floored so that rows above it fall in band
    // -1, and each band moves rowShift further left. Example: a 10 by 8 tile, origin (3, 2),
    // rowShift 4 and y 19 give dy 17, row 1, k 2 and column Wrap(-(2 x 4 + 3), 10) = 9.
    const int64_t k = engine->rowShift ? FloorDiv(dy, h) : 0;
    *column = Wrap(-(k * engine->rowShift + engine->originX), w);
}

void TileRenderSpan(const TileEngine* engine, const uint8_t* src, uint8_t* dst, int32_t column, int32_t row,
                    int16_t layout, int32_t count, int32_t stepFraction, int32_t extraStep, int32_t channelOrder) {
    const int mode = engine->blendMode;
    const uint8_t d = TileBlendDistance(engine->opacity);
    const int32_t bytes = BytesOfMode(engine->mode);
    // d is 0 only at opacity 100, which takes the opaque routine; otherwise the weighted routine
    // gets the mode's weight. A mode outside 1-9 has no routine and leaves dst untouched.
    if (d == 0) {
        if (TileBlendFn fn = TileBlendOpaqueRoutine(mode))
            fn(engine->pixels, engine->width, engine->rowBytes, column, row, engine->mode, count, layout, dst, src,
               stepFraction, extraStep, bytes, channelOrder);
        return;
    }
    if (TileBlendWeightedFn fn = TileBlendWeightedRoutine(mode))
        fn(engine->pixels, engine->width, engine->rowBytes, column, row, engine->mode, count, layout, dst, src,
           TileBlendWeight(mode, engine->opacity), stepFraction, extraStep, bytes, channelOrder);
}

void TileRenderRow(const TileEngine* engine, const uint8_t* src, uint8_t* dst, int32_t column, int32_t row,
                   int16_t imageMode) {
    // Steps exactly one tile pixel per output pixel, across the whole filter width.
    TileRenderSpan(engine, src, dst, column, row, imageMode, engine->filterWidth, 0, 0, engine->channelOrder);
}

int FlipRows(uint8_t* pixels, int32_t rowBytes, int32_t rows) {
    // Fewer than two rows need no exchange and count as done.
    if (rows < 2 || rowBytes <= 0) return 1;
    uint8_t* temp = static_cast<uint8_t*>(GlobalBlockAlloc(rowBytes));
    if (!temp) return 0;
    // i and j meet in the middle, so the middle row of an odd count stays in place.
    for (int32_t i = 0, j = rows - 1; i < j; ++i, --j) {
        uint8_t* a = pixels + ptrdiff_t(i) * rowBytes;
        uint8_t* b = pixels + ptrdiff_t(j) * rowBytes;
        memcpy(temp, a, size_t(rowBytes));
        memcpy(a, b, size_t(rowBytes));
        memcpy(b, temp, size_t(rowBytes));
    }
    GlobalBlockFree(temp);
    return 1;
}

int InvertBytes(uint8_t* pixels, int32_t rowBytes, int32_t rows) {
    if (rowBytes <= 0 || rows <= 0) return 1;
    uint8_t* p = pixels;
    // Counted in size_t so rowBytes times rows cannot overflow 32 bits; padding bytes at the ends
    // of rows are inverted too.
    for (size_t n = size_t(rowBytes) * size_t(rows); n > 0; --n, ++p) *p = uint8_t(255 - *p);
    return 1;
}

void SwapRedBlue(uint8_t* pixels, int32_t rowBytes, int32_t width, int32_t rows) {
    for (int32_t y = 0; y < rows; ++y) {
        uint8_t* p = pixels + ptrdiff_t(y) * rowBytes;
        // Only the first width pixels of each row change; any bytes after them, up to rowBytes,
        // stay as they are.
        for (int32_t x = 0; x < width; ++x, p += 3) std::swap(p[0], p[2]);
    }
}

int OrnavelRenderRow(FilterRecord* record) {
    // Progress is reported before the counter moves and before the abort check, so a stopped run
    // still shows the row it was on.
    OrnavelProgress(g_ornavel.progressDone, g_ornavel.progressTotal);
    ++g_ornavel.progressDone;
    if (OrnavelAbort()) return 1;
    TileEngine* engine = OrnavelEngine();
    if (!engine) return -108;
    // Missing row data or an empty output rectangle is refused with the host's bad-parameters
    // code.
    if (!record->inData || !record->outData || Empty(record->outRect)) return filterBadParameters;
    int32_t column, row;
    // The output row is counted from the filter area's top, the same frame the origin uses.
    TileEngineMap(engine, record->outRect.top - record->filterRect.top, &column, &row);
    if (!TileBufferLock(engine)) return -108;
    TileRenderRow(engine, static_cast<const uint8_t*>(record->inData), static_cast<uint8_t*>(record->outData), column,
                  row, record->imageMode);
    TileBufferUnlock(engine);
    // Both rectangles move down one row, so the next call gets the following row.
    record->outRect.top = int16_t(record->outRect.top + 1);
    record->outRect.bottom = int16_t(record->outRect.bottom + 1);
    record->inRect = record->outRect;
    // Past the filter area's last row both rectangles become empty, so no further row is
    // requested.
    if (record->outRect.top >= record->filterRect.bottom) record->inRect = record->outRect = Rect16{0, 0, 0, 0};
    return 0;
}
