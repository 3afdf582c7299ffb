// Pixel access layer: host image (whole or in 64-row bands) or a MemoryImage.
#include "pixel_access.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "enhance_host.h"
#include "filter_api.h"

int64_t g_poolAreaBytes = kPoolAreaBytes;

namespace {

constexpr int kBpp = enhance_build::kBytesPerPixel;

int32_t FilterWidth(const FilterRecord* fr) { return fr->filterRect.right - fr->filterRect.left; }
int32_t FilterHeight(const FilterRecord* fr) { return fr->filterRect.bottom - fr->filterRect.top; }

void DescribeHost(const FilterRecord* fr, uint8_t** pixels, int32_t* rowGap, int32_t* rowBytes) {
    *pixels = static_cast<uint8_t*>(fr->outData);
    *rowBytes = fr->outRowBytes;
    *rowGap = fr->outRowBytes - kBpp * FilterWidth(fr);
}

// The host's buffer must exist and hold whole rows of the filter rectangle; anything else is
// refused as bad parameters instead of being walked.
bool HostBufferUsable(EnhanceParams* params) {
    const FilterRecord* fr = params->filterRecord;
    if (fr->outData && fr->outRowBytes >= kBpp * FilterWidth(fr)) return true;
    params->result = -30100;
    params->hostRefused = 1;
    return false;
}

// Asks the host for `band` with `rowsAbove` rows above and `rowsBelow` below (cut at the filter
// rectangle) and remembers which image row the buffer now starts at.
int RequestBand(int32_t band, int rowsAbove, int rowsBelow, EnhanceParams* params) {
    FilterRecord* fr = params->filterRecord;
    const int32_t bandRows = int32_t(1) << params->bandShift;
    const int32_t bandStart = band * bandRows;
    // Band 0 has no rows above it; never ask for rows outside the filter rectangle.
    const int32_t above = std::min<int32_t>(rowsAbove, bandStart);
    const int32_t top = fr->filterRect.top + bandStart - above;
    const int32_t bottom = std::min<int32_t>(fr->filterRect.top + bandStart + bandRows + rowsBelow,
                                             fr->filterRect.bottom);
    fr->outRect.top = static_cast<int16_t>(top);
    fr->outRect.left = fr->filterRect.left;
    fr->outRect.bottom = static_cast<int16_t>(bottom);
    fr->outRect.right = fr->filterRect.right;
    params->currentBand = band;
    params->bandTop = bandStart - above;
    // A refusal leaves the host's code in result; a granted band leaves result alone, so that a
    // code stored before the pass (a preview that could not be drawn) still reaches the host.
    const int16_t answer = HostAdvanceState(params);
    if (answer != 0) {
        params->result = answer;
        params->hostRefused = 1;
    }
    if (answer != 0 || !HostBufferUsable(params)) {
        params->currentBand = -1;  // the buffer holds nothing usable
        return 1;
    }
    return 0;
}

}  // namespace

int BeginImageAccess(uint8_t** pixels, int32_t* rowGap, int32_t* height, uint32_t* width,
                     int32_t* rowBytes, int extraRowsBelow, const MemoryImage* image,
                     EnhanceParams* params) {
    if (image) {
        *pixels = image->pixels;
        *rowGap = image->rowGap;
        *height = image->height;
        *width = image->width;
        *rowBytes = image->rowBytes;
        return 0;
    }
    FilterRecord* fr = params->filterRecord;
    if (params->banded) {
        if (RequestBand(0, 0, extraRowsBelow, params) != 0) return 1;
    } else if (!HostBufferUsable(params)) {
        return 1;
    }
    DescribeHost(fr, pixels, rowGap, rowBytes);
    *height = FilterHeight(fr);
    *width = static_cast<uint32_t>(FilterWidth(fr));
    return 0;
}

int FetchBand(uint8_t** rowPtr, int32_t* rowGap, int32_t* rowBytes, int32_t row, int rowsAbove,
              int rowsBelow, const MemoryImage* image, EnhanceParams* params) {
    if (image || !params->banded) return 0;
    const int32_t band = row >> params->bandShift;
    if (band == params->currentBand) return 0;
    if (RequestBand(band, rowsAbove, rowsBelow, params) != 0) return 1;
    uint8_t* pixels;
    DescribeHost(params->filterRecord, &pixels, rowGap, rowBytes);
    // The band's first row, even when `row` lies further down the band.
    *rowPtr = pixels + static_cast<intptr_t>((band << params->bandShift) - params->bandTop) * *rowBytes;
    return 0;
}

int RowPointer(uint8_t** rowPtr, int32_t* rowGap, int32_t* rowBytes, int32_t row, int rowsAbove,
               int rowsBelow, EnhanceParams* params) {
    FilterRecord* fr = params->filterRecord;
    if (!params->banded) {
        if (!HostBufferUsable(params)) return 1;
        *rowPtr = static_cast<uint8_t*>(fr->outData) + static_cast<intptr_t>(row) * fr->outRowBytes;
        return 0;
    }
    const int32_t band = row >> params->bandShift;
    if (band != params->currentBand) {
        if (RequestBand(band, rowsAbove, rowsBelow, params) != 0) return 1;
        uint8_t* pixels;
        DescribeHost(fr, &pixels, rowGap, rowBytes);
    }
    *rowPtr = static_cast<uint8_t*>(fr->outData) +
              static_cast<intptr_t>(row - params->bandTop) * fr->outRowBytes;
    return 0;
}

namespace {

// Counts of one stretch of rows: four interleaved 32-bit tables, so that runs of equal levels
// do not wait on each other's increments. Flushed into the 64-bit totals well before they wrap.
struct PartialHistogram {
    uint32_t bins[4][256];
    uint64_t pending = 0;

    PartialHistogram() { std::memset(bins, 0, sizeof(bins)); }
    void AddRow(const uint8_t* p, uint32_t width) {
        uint32_t x = 0;
        for (; x + 4 <= width; x += 4, p += 4 * kBpp) {
            ++bins[0][Luminance(p)];
            ++bins[1][Luminance(p + kBpp)];
            ++bins[2][Luminance(p + 2 * kBpp)];
            ++bins[3][Luminance(p + 3 * kBpp)];
        }
        for (; x < width; ++x, p += kBpp) ++bins[0][Luminance(p)];
        pending += width;
    }
    void FlushInto(uint64_t counts[256]) {
        for (int i = 0; i < 256; ++i)
            counts[i] += uint64_t(bins[0][i]) + bins[1][i] + bins[2][i] + bins[3][i];
        std::memset(bins, 0, sizeof(bins));
        pending = 0;
    }
};
constexpr uint64_t kFlushPixels = 0x40000000;  // far below the 32-bit limit of one table

}  // namespace

int LuminanceHistogram(uint64_t counts[256], const MemoryImage* image, EnhanceParams* params) {
    std::fill(counts, counts + 256, uint64_t(0));
    uint8_t* row;
    int32_t rowGap, height, rowBytes;
    uint32_t width;
    if (BeginImageAccess(&row, &rowGap, &height, &width, &rowBytes, 0, image, params) != 0) return 1;
    // Each part of the pool counts into its own tables; the sums are the same in any order.
    struct PartCounts {
        PartialHistogram partial;
        uint64_t totals[256] = {};
    };
    std::vector<PartCounts> parts(static_cast<size_t>(AreaParts(width, height)));
    const int status = RowsOnPool(
        0, height, 1, row, rowGap, rowBytes, width, image, params, [&] { return ReportProgress(params); },
        [&](int part, int32_t, const uint8_t* p) {
            PartCounts& c = parts[size_t(part)];
            c.partial.AddRow(p, width);
            if (c.partial.pending >= kFlushPixels) c.partial.FlushInto(c.totals);
        });
    for (PartCounts& c : parts) {
        c.partial.FlushInto(c.totals);
        for (int i = 0; i < 256; ++i) counts[i] += c.totals[i];
    }
    return status;
}

namespace {

// The rows of a write-back ring: computed on the pool a group at a time into slots, and put back
// into the image only once no row still to come has them in its neighbourhood.
struct RingRows {
    int r;
    RingRowFn computeRow;
    void* context;
    uint32_t width;
    size_t slotBytes;
    uint8_t* slots;
    int32_t height;     // rows of the area
    int32_t slotCount;  // a group and the r rows before it
    int32_t written;    // rows before this one are back in the image
    int32_t start;      // the group's first row
    uint8_t* startRow;  // that row in the buffer

    uint8_t* Slot(int32_t y) const { return slots + static_cast<size_t>(y % slotCount) * slotBytes; }

    // Computes rows start .. end - 1 (their band, with r rows around, in the buffer), then puts back
    // the rows before end - r.
    void Compute(int32_t end, int32_t rowBytes) {
        const int32_t rows = end - start;
        if (rows > 0) {
            // Parts of 16 KB at least, as the table passes; a small picture stays on this thread.
            const int parts = RowParts(rows, width, height, 16384);
            const size_t edgeBytes = static_cast<size_t>(r) * kBpp;
            workpool::Run(parts, [&](int part) {
                int32_t y0, y1;
                workpool::Share(start, end, parts, part, &y0, &y1);
                for (int32_t y = y0; y < y1; ++y) {
                    const uint8_t* in = startRow + static_cast<intptr_t>(y - start) * rowBytes;
                    uint8_t* out = Slot(y);
                    std::memcpy(out, in, edgeBytes);
                    std::memcpy(out + slotBytes - edgeBytes, in + slotBytes - edgeBytes, edgeBytes);
                    computeRow(context, part, out, in, rowBytes, width, y);
                }
            });
        }
        PutBack(end - r, rowBytes);
        startRow += static_cast<intptr_t>(rows) * rowBytes;
        start = end;
    }

    // Rows written .. end - 1 from their slots into the buffer (which holds them: r + 1 rows above
    // each band are asked for), on the pool too: a group's copy on one thread would hold the others.
    void PutBack(int32_t end, int32_t rowBytes) {
        const int32_t rows = end - written;
        if (rows <= 0) return;
        const int parts = RowParts(rows, width, height, 65536);
        workpool::Run(parts, [&](int part) {
            int32_t y0, y1;
            workpool::Share(written, end, parts, part, &y0, &y1);
            for (int32_t y = y0; y < y1; ++y)
                std::memcpy(startRow + static_cast<intptr_t>(y - start) * rowBytes, Slot(y), slotBytes);
        });
        written = end;
    }
};

}  // namespace

int WriteBackRing(int radius, int extraRowsBelow, RingRowFn computeRow, void* context,
                  const MemoryImage* image, EnhanceParams* params) {
    const int r = radius;
    uint8_t* pixels;
    int32_t rowGap, height, rowBytes;
    uint32_t width;
    if (BeginImageAccess(&pixels, &rowGap, &height, &width, &rowBytes, std::max(extraRowsBelow, r),
                         image, params) != 0)
        return kRingStopped;
    // Nothing lies inside the border that keeps its values.
    if (height < 2 * r + 1 || width < static_cast<uint32_t>(2 * r + 1)) return kRingDone;

    const int32_t group = RowGroup(width, height);
    RingRows ring{r, computeRow, context, width, static_cast<size_t>(width) * kBpp, nullptr, height, group + r, r, r,
                  pixels + static_cast<intptr_t>(r) * rowBytes};
    const HeldWorkMemory slots(WriteBackRingBytes(r, width, height));
    if (!slots.memory) return kRingNoMemory;
    ring.slots = static_cast<uint8_t*>(slots.memory);

    // Progress, abort and bands are asked for row by row on this thread, as a loop of one row at a
    // time asks for them; a stop at row y leaves rows r .. y - r - 1 changed, the others as they were.
    uint8_t* rowPtr = ring.startRow;
    int status = kRingDone;
    int32_t y = r;
    for (; y <= height - r - 1; ++y) {
        if (ReportProgress(params)) {
            status = kRingStopped;
            break;
        }
        // The band is about to change: the rows of the one in the buffer are done first.
        if (!image && params->banded && (y >> params->bandShift) != params->currentBand)
            ring.Compute(y, rowBytes);
        if (FetchBand(&rowPtr, &rowGap, &rowBytes, y, r + 1, r, image, params) != 0) {
            status = kRingStopped;
            break;
        }
        if (y == ring.start) ring.startRow = rowPtr;
        if (y + 1 - ring.start >= group) ring.Compute(y + 1, rowBytes);
        rowPtr += rowBytes;
    }
    ring.Compute(y, rowBytes);
    if (status == kRingDone) ring.PutBack(height - r, rowBytes);
    return status;
}
