// Pixel access layer of the enhancement engine.
//
// Every step walks the image row by row through these functions. They hide whether the pixels
// are the host's (the filter rectangle in the host's output buffer, delivered whole or in bands
// of 64 rows through advanceState) or a MemoryImage (the preview copy). Rows are numbered from 0
// at the top of the filter rectangle.
//
// Results: 0 success, 1 failure (a refused band: params->hostRefused is set and the host's own
// code is in params->result; a granted band leaves params->result as it was).
#pragma once

#include <cstdint>
#include <vector>

#include "build_mode.h"
#include "enhance_params.h"
#include "workpool.h"

// An image in memory that the engine works on instead of the host's image.
struct MemoryImage {
    uint8_t* pixels;   // first byte of the first row
    int32_t rowGap;    // bytes from the end of one row's pixels to the start of the next
    int32_t height;    // rows
    uint32_t width;    // pixels per row
    int32_t rowBytes;  // distance between the starts of two rows
};

// Describes the image (host image when `image` is null). In banded mode requests the first band,
// with `extraRowsBelow` rows beyond its 64.
int BeginImageAccess(uint8_t** pixels, int32_t* rowGap, int32_t* height, uint32_t* width,
                     int32_t* rowBytes, int extraRowsBelow, const MemoryImage* image,
                     EnhanceParams* params);

// Called before each row a step handles. In banded mode makes sure the band that holds `row`,
// with `rowsAbove` rows above and `rowsBelow` below it, is in the host buffer. After a band change
// *rowPtr points at the band's first row (not necessarily `row`), and rowGap/rowBytes are
// refreshed. With a MemoryImage or in whole-image mode nothing happens.
int FetchBand(uint8_t** rowPtr, int32_t* rowGap, int32_t* rowBytes, int32_t row, int rowsAbove,
              int rowsBelow, const MemoryImage* image, EnhanceParams* params);

// Pointer to any row of the host image, fetching its band in banded mode.
int RowPointer(uint8_t** rowPtr, int32_t* rowGap, int32_t* rowBytes, int32_t row, int rowsAbove,
               int rowsBelow, EnhanceParams* params);

// Parts a row loop may hand out at most: per-part state is kept in that many slots.
inline int MaxRowParts() { return workpool::PartsFor(INT32_MAX, 1); }

// Bytes of an area below which a step keeps its rows on the calling thread: the whole step takes
// about as long as calling the pool's helpers and laying out their per-part state. A variable for
// the tests, which split small pictures.
extern int64_t g_poolAreaBytes;
constexpr int64_t kPoolAreaBytes = int64_t(2) << 20;

// Whether a step over `width` x `rows` pixels hands its rows to the worker pool at all.
inline bool AreaOnPool(uint32_t width, int32_t rows) {
    return int64_t(width) * enhance_build::kBytesPerPixel * rows >= g_poolAreaBytes;
}

// Parts a step over that area may hand out at most; one keeps the per-part state of a small
// picture as small as on one thread.
inline int AreaParts(uint32_t width, int32_t rows) { return AreaOnPool(width, rows) ? MaxRowParts() : 1; }

// Rows a row loop over that area hands to the pool in one group at most: a few for every thread.
inline int32_t RowGroup(uint32_t width, int32_t rows) {
    return AreaOnPool(width, rows) ? 16 * workpool::Threads() : 16;
}

// Parts for a group of `rows` rows `width` pixels wide, in a step over `areaRows` rows: none under
// `least` bytes, and one for an area that stays on the calling thread.
inline int RowParts(int32_t rows, uint32_t width, int32_t areaRows, int64_t least) {
    if (!AreaOnPool(width, areaRows)) return 1;
    const int wide = workpool::PartsFor(int64_t(rows) * width * enhance_build::kBytesPerPixel, least);
    return wide < rows ? wide : rows;
}

// The row loop of the table passes with the rows on the worker pool. Rows y = first, first + step,
// ... below end are asked for as the one-thread loops ask for them: before each row, on the calling
// thread, `before()` (the progress report and abort question; true stops) and FetchBand with
// `rowsAbove` and `rowsBelow` rows around the band; `row` then steps step rows on (from row y itself
// when a new band came, even where y is not the band's first row). The rows themselves go to
// work(part, y, pointer, rowBytes) on the pool in groups, a group ending before the band changes, so
// every row is done while its band (with its rows around) is in the buffer. A stop leaves the rows
// before it done. 0 when every row was done, 1 when stopped.
template <class Before, class Work>
int RowsAroundOnPool(int32_t first, int32_t end, int32_t step, int rowsAbove, int rowsBelow, uint8_t* row,
                     int32_t rowGap, int32_t rowBytes, uint32_t width, const MemoryImage* image,
                     EnhanceParams* params, const Before& before, const Work& work) {
    struct Pending {
        int32_t y;
        uint8_t* row;
    };
    std::vector<Pending> pending;
    const size_t group = size_t(RowGroup(width, end - first));
    pending.reserve(group);
    auto flush = [&] {
        // Parts of 16 KB at least, and none on the helpers for a small picture.
        const int parts = RowParts(int32_t(pending.size()), width, end - first, 16384);
        const int32_t stride = rowBytes;  // one band's rows: the same for the whole group
        workpool::Run(parts, [&](int part) {
            int32_t i0, i1;
            workpool::Share(0, int32_t(pending.size()), parts, part, &i0, &i1);
            for (int32_t i = i0; i < i1; ++i) work(part, pending[size_t(i)].y, pending[size_t(i)].row, stride);
        });
        pending.clear();
    };
    int status = 0;
    for (int32_t y = first; y < end; y += step) {
        if (before()) {
            status = 1;
            break;
        }
        // The band is about to change: the rows of the one in the buffer go first.
        const bool newBand = !image && params->banded && (y >> params->bandShift) != params->currentBand;
        if (newBand) flush();
        if (FetchBand(&row, &rowGap, &rowBytes, y, rowsAbove, rowsBelow, image, params) != 0) {
            status = 1;
            break;
        }
        // A new band arrives positioned at its first row, which a step over 1 may not visit.
        if (newBand) row += static_cast<intptr_t>(y - (params->currentBand << params->bandShift)) * rowBytes;
        pending.push_back({y, row});
        if (pending.size() >= group) flush();
        row += step * (static_cast<intptr_t>(width) * enhance_build::kBytesPerPixel + rowGap);
    }
    flush();
    return status;
}

// RowsAroundOnPool for the passes that read each row alone: work(part, y, pointer).
template <class Before, class Work>
int RowsOnPool(int32_t first, int32_t end, int32_t step, uint8_t* row, int32_t rowGap, int32_t rowBytes,
               uint32_t width, const MemoryImage* image, EnhanceParams* params, const Before& before,
               const Work& work) {
    return RowsAroundOnPool(first, end, step, 0, 0, row, rowGap, rowBytes, width, image, params, before,
                            [&](int part, int32_t y, uint8_t* p, int32_t) { work(part, y, p); });
}

// Luminance 0..255 of one pixel of the build.
//   RGB:  (77 R + 151 G + 28 B) >> 8
//   grey: g
//   CMYK: (((77 c0 + 151 c1 + 28 c2) >> 8) x c3) >> 8
inline int LuminanceRGB(const uint8_t* p) { return (77 * p[0] + 151 * p[1] + 28 * p[2]) >> 8; }
inline int LuminanceGrey(const uint8_t* p) { return p[0]; }
inline int LuminanceCMYK(const uint8_t* p) { return (LuminanceRGB(p) * p[3]) >> 8; }
inline int Luminance(const uint8_t* p) {
    if constexpr (enhance_build::kIsGrey) return LuminanceGrey(p);
    else if constexpr (enhance_build::kIsRGB) return LuminanceRGB(p);
    else return LuminanceCMYK(p);
}

// Counts the luminance of every pixel into 256 counters. A histogram stopped by an abort or a
// refused band keeps the counts gathered so far. Returns 0 when every row was counted.
int LuminanceHistogram(uint64_t counts[256], const MemoryImage* image, EnhanceParams* params);

// Write-back ring of radius r for the neighbourhood steps. Every output pixel is computed from the
// unchanged (2r + 1) x (2r + 1) neighbourhood; rows r .. height - r - 1 and columns r .. width - r - 1
// are processed, the r outermost rows and columns keep their values.
//
// `computeRow` builds output row y on the worker pool: it gets the part it runs in (0 ..
// AreaParts(width, height) - 1; a part's rows run one after another, so per-part state needs no lock),
// the row's output slot (its first and last r pixels already copied from the image), a pointer to
// image row y in the host buffer or memory image (rows y - r .. y + r are reachable at
// +/- k x rowBytes and hold their unchanged values), the row bytes, the width in pixels, and y. It
// writes the pixels of columns r .. width - r - 1.
//
// `extraRowsBelow` is what the step asks of the first band (at least r). Returns kRingDone when
// the step ran to the end, kRingStopped when it stopped early (abort or refused band), and
// kRingNoMemory when it could not get its ring (then nothing changed).
enum RingResult { kRingDone = 0, kRingStopped = 1, kRingNoMemory = 2 };
typedef void (*RingRowFn)(void* context, int part, uint8_t* out, const uint8_t* row, int32_t rowBytes,
                          uint32_t width, int32_t y);
// Bytes of the work memory WriteBackRing asks for on an area of `width` x `height` pixels: a group
// of rows for the pool and the r rows before it.
inline size_t WriteBackRingBytes(int radius, uint32_t width, int32_t height) {
    return static_cast<size_t>(RowGroup(width, height) + radius) * width * enhance_build::kBytesPerPixel;
}
int WriteBackRing(int radius, int extraRowsBelow, RingRowFn computeRow, void* context,
                  const MemoryImage* image, EnhanceParams* params);
