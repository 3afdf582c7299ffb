// Row steppers of scaled merges.
#include "gfx/kernels/scalerow.h"

#include <cstring>

namespace {

// 0 stands for the 1-bit layout. Grey, mask and any other type count as one byte.
int WorkPixelBytes(const ImageMergeOp* m)
{
    switch (m->workType) {
    case IMAGE_RGB:
    case IMAGE_LAB: return 3;
    case IMAGE_CMYK: return 4;
    case IMAGE_BITS: return 0;  // bits
    default: return 1;
    }
}

// Any width other than 3, 4 or 1, including 0, gets the bit fetcher.
NearestFetcher NearestFor(int bytes)
{
    switch (bytes) {
    case 3: return FetchNearest24;
    case 4: return FetchNearest32;
    case 1: return FetchNearest8;
    default: return FetchNearest1;
    }
}

// Row `row` is taken from the first tile's data only, so the image's rows must all sit in that
// tile. The steppers use it for row slots.
uint8_t* RowOf(GfxImage* im, int row)
{
    const ImageTile* t = im->tileRows[0];
    return t->data + static_cast<intptr_t>(row) * t->rowBytes;
}

// Whether the stepper reads the source through the merge's converter.
bool Converts(const ImageMergeOp* m)
{
    // Conversion needs both the flag and a converter, and it is skipped when the source is
    // ignored.
    return m->converting && m->convertSource && !m->ignoreSource;
}

// Converts source pixels first .. last of row r into the work row, after
// checking that the span lies in the source (as a fetch from the image
// does: reading past an edge fails).
bool ConvertSpan(ImageMergeOp* m, int r, int64_t first, int64_t last)
{
    // The span is checked in 64 bits before it is narrowed to int. Values out of range then fail
    // here instead of wrapping.
    if (first < 0 || last > m->source->width - 1 || last < first) return false;
    return FetchRowSpan(m, r, static_cast<int>(first), static_cast<int>(last)) != 0;
}

// Where a horizontal resampling of the current destination range starts,
// and which source pixels it reads: area reduce when shrinking, linear
// enlarge otherwise.
struct HorizontalWalk {
    bool reduce;
    int count;
    int64_t dw, sw;
    int srcLeft;
    // The first destination column's offset inside the target map.
    int64_t j0;
    int64_t first, last;  // source pixels read (absolute x)
    // The part of pixel `first` that lies in column j0, in the same units as dw.
    int share;            // reduce: the first pixel's share
};

// Example (reduce): dw 2, sw 5, j0 1, count 2. first = 5/2 = 2, and share = 2 − 5 % 2 = 1: column
// 1 spans [5,10) and pixel 2 spans [4,6), so they overlap by 1. last = (15 − 1)/2 = 7.
HorizontalWalk WalkOf(const ImageMergeOp* m)
{
    HorizontalWalk h;
    h.dw = m->targetMapWidth;
    h.sw = m->sourceMapWidth;
    h.srcLeft = m->sourceMap.left;
    h.j0 = m->targetRect.left - m->targetMap.left;
    h.count = m->targetRect.right - m->targetRect.left + 1;
    h.reduce = h.dw < h.sw;
    h.share = 0;
    if (h.reduce) {
        h.first = h.srcLeft + h.j0 * h.sw / h.dw;
        h.share = static_cast<int>(h.dw - (h.j0 * h.sw) % h.dw);
        h.last = h.srcLeft + ((h.j0 + h.count) * h.sw - 1) / h.dw;
    } else {
        // This matches the h of the enlarge fetcher's first column. Truncation toward zero and the
        // clamp both give 0 left of the first centre, where the fetcher reads srcLeft.
        int64_t first = h.dw == h.sw ? h.j0 : (2 * h.sw * h.j0 - h.dw) / (2 * h.dw);
        if (first < 0) first = 0;
        h.first = h.srcLeft + first;
        // The numerator is at least the last column's P + 2dw, so this reaches pixel h + 1 of the
        // last column. It is capped at sw − 1, the same cap the fetcher applies.
        int64_t last = (h.dw + 2 * (h.sw * h.count + h.sw * h.j0) - 1) / (2 * h.dw);
        if (last > h.sw - 1) last = h.sw - 1;
        h.last = h.srcLeft + last;
    }
    return h;
}

// Source row `r` resampled horizontally over the current destination range
// into `out`; a converting merge converts the span it reads first and the
// fetcher reads the work row.
int ResampleRow(ImageMergeOp* m, uint8_t* out, int r, int bytes)
{
    const HorizontalWalk h = WalkOf(m);
    const uint8_t* row = nullptr;
    GfxImage* image = m->source;
    // The converted row starts at pixel h.first, and that is the base x handed to the fetcher, so
    // row addressing and absolute x agree.
    if (Converts(m)) {
        if (!ConvertSpan(m, r, h.first, h.last)) return 0;
        row = m->convertRow;
        image = nullptr;
    }
    if (h.reduce) {
        ReduceFetcher f = bytes == 3 ? ReduceRow24 : bytes == 4 ? ReduceRow32 : ReduceRow8;
        return f(m->weightTable, out, static_cast<int>(h.dw), row, static_cast<int>(h.sw), h.count, image,
                 static_cast<int>(h.first), r, h.share);
    }
    EnlargeFetcher f = bytes == 3 ? EnlargeRow24 : bytes == 4 ? EnlargeRow32 : EnlargeRow8;
    // position is sw × j0, from which the fetcher derives each column's P.
    return f(out, static_cast<int>(h.dw), row, static_cast<int>(h.sw), h.count, image, h.srcLeft,
             static_cast<int>(h.first), r, static_cast<int>(h.sw * h.j0));
}

// The masked form of ResampleRow: colour into `out`, mask bytes into `maskOut`.
int ResampleRowMasked(ImageMergeOp* m, uint8_t* out, uint8_t* maskOut, int r, int bytes)
{
    const HorizontalWalk h = WalkOf(m);
    const uint8_t* row = nullptr;
    GfxImage* image = m->source;
    if (Converts(m)) {
        if (!ConvertSpan(m, r, h.first, h.last)) return 0;
        row = m->convertRow;
        image = nullptr;
    }
    // The mask image is read at offsets taken from the source mask rect, so mask pixel (x − left,
    // r − bottom) covers source pixel (x, r).
    GfxImage* mi = m->sourceMaskImage;
    const int ml = m->sourceMaskRect.left, mb = m->sourceMaskRect.bottom;
    if (h.reduce) {
        ReduceMaskedFetcher f = bytes == 3 ? ReduceRowMasked24 : bytes == 4 ? ReduceRowMasked32 : ReduceRowMasked8;
        return f(m->weightTable, out, static_cast<int>(h.dw), row, static_cast<int>(h.sw), h.count, image,
                 static_cast<int>(h.first), r, maskOut, mi, ml, mb, h.share);
    }
    EnlargeMaskedFetcher f = bytes == 3 ? EnlargeRowMasked24 : bytes == 4 ? EnlargeRowMasked32 : EnlargeRowMasked8;
    return f(out, static_cast<int>(h.dw), row, static_cast<int>(h.sw), h.count, image, h.srcLeft,
             static_cast<int>(h.first), r, maskOut, mi, ml, mb, static_cast<int>(h.sw * h.j0));
}

}  // namespace

extern "C" {

// Each target row y takes source row r = bottom + (y − map bottom) × sh / dh, clamped to the
// image, and resamples it by nearest neighbour into row 0 of rowImage.
int StepRowNearest(ImageMergeOp* m, int y)
{
    if (!m || !m->rowImage || y < m->targetBottom || y > m->targetBottom + m->targetHeight - 1) return 0;
    // Example: sh 3, dh 6. Offsets 0 and 1 both map to the map's bottom row, and 2 and 3 to the
    // next row.
    int64_t r = m->sourceMap.bottom +
                static_cast<int64_t>(y - m->targetMap.bottom) * m->sourceMapHeight / m->targetMapHeight;
    if (r < 0) r = 0;
    if (r > m->source->height - 1) r = m->source->height - 1;
    // When the row repeats, the output row still holds its result, so nothing is fetched.
    if (r == m->lastSourceRow) return 1;
    const int64_t dw = m->targetMapWidth, sw = m->sourceMapWidth;
    const int64_t j0 = m->targetRect.left - m->targetMap.left;
    const int count = m->targetRect.right - m->targetRect.left + 1;
    const int64_t x = m->sourceMap.left + j0 * sw / dw;
    // The same start as the area walk: column j0 begins inside pixel x with error dw − (j0·sw mod
    // dw).
    int error = static_cast<int>(dw - (j0 * sw) % dw);
    NearestFetcher f = NearestFor(WorkPixelBytes(m));
    const uint8_t* row = nullptr;
    GfxImage* image = m->source;
    if (Converts(m)) {
        // The source span under the range, converted; the walk then reads the work row.
        if (!ConvertSpan(m, static_cast<int>(r), m->sourceSpan.left, m->sourceSpan.right)) return 0;
        row = m->convertRow;
        image = nullptr;
    }
    if (!f(RowOf(m->rowImage, 0), 0, row, 0, static_cast<int>(dw), static_cast<int>(sw), count, image,
           static_cast<int>(x), static_cast<int>(r), error))
        return 0;
    // This is recorded only after a successful fetch, so a failed row is fetched again next time.
    m->lastSourceRow = static_cast<int32_t>(r);
    return 1;
}

// Each target row is resampled horizontally first, then blended vertically from up to two cached
// rows (enlarging) or several weighted rows (reducing). The 1-bit layout falls back to nearest.
int StepRowSmooth(ImageMergeOp* m, int y)
{
    if (!m || !m->rowImage || !m->rowsImage || !m->accumulators) return 0;
    const int bytes = WorkPixelBytes(m);
    if (bytes == 0) return StepRowNearest(m, y);
    const int64_t dh = m->targetMapHeight, sh = m->sourceMapHeight;
    const int srcBottom = m->sourceMap.bottom;
    const int64_t k = y - m->targetMap.bottom;
    const int lastSourceRow = m->source->height - 1;
    // With equal heights no vertical blend is needed, and the row goes straight into the output.
    if (dh == sh) {
        int64_t r = srcBottom + k;
        if (r < 0) r = 0;
        if (r > lastSourceRow) r = lastSourceRow;
        return ResampleRow(m, RowOf(m->rowImage, 0), static_cast<int>(r), bytes);
    }
    const int count = m->targetRect.right - m->targetRect.left + 1;
    const size_t channels = static_cast<size_t>(count) * bytes;
    uint32_t* acc = m->accumulators;
    std::memset(acc, 0, channels * sizeof(uint32_t));
    int64_t total = 0;
    // Adds source row r with weight w, resampled into cache slot `slot`.
    auto addRow = [&](int64_t row, int64_t w, int slot) -> bool {
        // Rows are clamped so edge weights read the nearest real row.
        int r = static_cast<int>(row < 0 ? 0 : row > lastSourceRow ? lastSourceRow : row);
        uint8_t* cached = RowOf(m->rowsImage, slot);
        // rowsImage slot 0 or 1 caches a resampled row. A row just held in the other slot is
        // copied instead of resampled: when enlarging, row c + 1 of one target row is row c of the
        // next.
        if (m->cachedRows[slot] != r) {
            int other = m->cachedRowCount == 2 ? 1 - slot : -1;
            if (other >= 0 && m->cachedRows[other] == r) {
                std::memcpy(cached, RowOf(m->rowsImage, other), channels);
            } else if (!ResampleRow(m, cached, r, bytes)) {
                // A failed fill marks the slot empty so its partial content is never taken as row
                // r.
                m->cachedRows[slot] = -1;
                return false;
            }
            m->cachedRows[slot] = r;
        }
        // A zero weight still fills the cache slot, which the next target row may use.
        if (w <= 0) return true;
        if (w == 1)
            for (size_t c = 0; c < channels; ++c) acc[c] += cached[c];
        else
            for (size_t c = 0; c < channels; ++c) acc[c] += static_cast<uint32_t>(w) * cached[c];
        total += w;
        return true;
    };
    if (dh < sh) {
        // Example: dh 2, sh 5, k 1. c = b + 2 and e = b + 4, with weights 1, 2, 2, totalling sh. A
        // target row inside one source row gets weight sh.
        const int64_t c = srcBottom + k * sh / dh, e = srcBottom + (k * sh + sh - 1) / dh;
        for (int64_t i = c; i <= e; ++i) {
            int64_t w = dh;
            if (i == c) w = dh * (c - srcBottom + 1) - k * sh;
            if (i == e) w = (k + 1) * sh - dh * (e - srcBottom);
            if (i == c && i == e) w = sh;
            if (!addRow(i, w, 0)) return 0;
        }
    } else {
        // Example: dh 4, sh 2. k 0 gives Q −4, the bottom row. k 1 gives Q 0, so row c with
        // weights 8 and 0. k 2 gives weights 4 and 4. k 3 gives 2·(8 − 6) ≤ 4, the top row.
        const int64_t Q = 2 * k * sh - dh;
        if (Q < 0) {
            if (!addRow(srcBottom, 1, 0)) return 0;
        } else if (2 * (dh * sh - k * sh) <= dh) {
            if (!addRow(m->sourceMap.top, 1, 0)) return 0;
        } else {
            const int64_t c = srcBottom + Q / (2 * dh), g = Q % (2 * dh);
            // The two weights add up to 2dh, which is the divisor. Row c + 1 goes to slot 1 so it
            // can seed slot 0 next time.
            if (!addRow(c, 2 * dh - g, 0) || !addRow(c + 1, g, 1)) return 0;
        }
    }
    if (total <= 0) return 0;
    uint8_t* out = RowOf(m->rowImage, 0);
    // A weight-1 single row is copied without dividing.
    if (total == 1) {
        for (size_t c = 0; c < channels; ++c) out[c] = static_cast<uint8_t>(acc[c]);
    } else {
        const uint32_t t = static_cast<uint32_t>(total);
        for (size_t c = 0; c < channels; ++c) out[c] = static_cast<uint8_t>(acc[c] / t);
    }
    return 1;
}

int ScaleRowNearest(ImageMergeOp* op, int y)
{
    return StepRowNearest(op, y);
}

int ScaleRowSmooth(ImageMergeOp* op, int y)
{
    return StepRowSmooth(op, y);
}

// This is the vertical blend of StepRowSmooth applied per pixel. Only masked-in rows count,
// maskAccumulators end up holding each pixel's total weight, and pixels with none are left as they
// were.
int StepRowSmoothMasked(ImageMergeOp* m, int y)
{
    if (!m || !m->rowImage || !m->rowsImage || !m->accumulators || !m->maskRowsImage || !m->maskAccumulators ||
        !m->sourceMaskImage)
        return 0;
    const int bytes = WorkPixelBytes(m);
    if (bytes == 0) return StepRowNearest(m, y);
    const int64_t dh = m->targetMapHeight, sh = m->sourceMapHeight;
    const int srcBottom = m->sourceMap.bottom;
    const int64_t k = y - m->targetMap.bottom;
    const int lastSourceRow = m->source->height - 1;
    auto clampRow = [&](int64_t row) { return static_cast<int>(row < 0 ? 0 : row > lastSourceRow ? lastSourceRow : row); };
    const int count = m->targetRect.right - m->targetRect.left + 1;
    if (dh == sh) {
        // Straight into the output row; the coverage of each pixel is its mask byte.
        uint8_t* maskRow = RowOf(m->maskRowsImage, 0);
        // Mask slot 0 is overwritten here while the colour slot is not, so slot 0's cache entry is
        // dropped.
        m->cachedRows[0] = -1;
        if (!ResampleRowMasked(m, RowOf(m->rowImage, 0), maskRow, clampRow(srcBottom + k), bytes)) return 0;
        // Coverage is 1 or 0 because a single row is used at weight 1.
        for (int i = 0; i < count; ++i) m->maskAccumulators[i] = maskRow[i] ? 1u : 0u;
        return 1;
    }
    const size_t channels = static_cast<size_t>(count) * bytes;
    uint32_t* acc = m->accumulators;
    uint32_t* weight = m->maskAccumulators;
    std::memset(acc, 0, channels * sizeof(uint32_t));
    std::memset(weight, 0, static_cast<size_t>(count) * sizeof(uint32_t));
    int64_t total = 0;
    auto addRow = [&](int64_t row, int64_t w, int slot) -> bool {
        int r = clampRow(row);
        uint8_t* cached = RowOf(m->rowsImage, slot);
        uint8_t* cachedMask = RowOf(m->maskRowsImage, slot);
        if (m->cachedRows[slot] != r) {
            int other = m->cachedRowCount == 2 ? 1 - slot : -1;
            if (other >= 0 && m->cachedRows[other] == r) {
                std::memcpy(cached, RowOf(m->rowsImage, other), channels);
                std::memcpy(cachedMask, RowOf(m->maskRowsImage, other), static_cast<size_t>(count));
            } else if (!ResampleRowMasked(m, cached, cachedMask, r, bytes)) {
                m->cachedRows[slot] = -1;
                return false;
            }
            m->cachedRows[slot] = r;
        }
        if (w <= 0) return true;
        for (int i = 0; i < count; ++i) {
            // A masked-out pixel in this row adds nothing, so its column is averaged over the
            // other rows only.
            if (!cachedMask[i]) continue;
            for (int c = 0; c < bytes; ++c) acc[i * bytes + c] += static_cast<uint32_t>(w) * cached[i * bytes + c];
            weight[i] += static_cast<uint32_t>(w);
        }
        total += w;
        return true;
    };
    if (dh < sh) {
        const int64_t c = srcBottom + k * sh / dh, e = srcBottom + (k * sh + sh - 1) / dh;
        for (int64_t i = c; i <= e; ++i) {
            int64_t w = dh;
            if (i == c) w = dh * (c - srcBottom + 1) - k * sh;
            if (i == e) w = (k + 1) * sh - dh * (e - srcBottom);
            if (i == c && i == e) w = sh;
            if (!addRow(i, w, 0)) return 0;
        }
    } else {
        const int64_t Q = 2 * k * sh - dh;
        if (Q < 0) {
            if (!addRow(srcBottom, 1, 0)) return 0;
        } else if (2 * (dh * sh - k * sh) <= dh) {
            if (!addRow(m->sourceMap.top, 1, 0)) return 0;
        } else {
            const int64_t c = srcBottom + Q / (2 * dh), g = Q % (2 * dh);
            if (!addRow(c, 2 * dh - g, 0) || !addRow(c + 1, g, 1)) return 0;
        }
    }
    // total counts every row added, masked in or not, so it only checks that some weight was
    // given.
    if (total <= 0) return 0;
    uint8_t* out = RowOf(m->rowImage, 0);
    for (int i = 0; i < count; ++i) {
        // A pixel no masked-in row covered keeps its earlier colour; its weight of 0 marks it
        // uncovered.
        if (!weight[i]) continue;
        for (int c = 0; c < bytes; ++c) out[i * bytes + c] = static_cast<uint8_t>(acc[i * bytes + c] / weight[i]);
    }
    return 1;
}

int ScaleRowSmoothMasked(ImageMergeOp* op, int y)
{
    return StepRowSmoothMasked(op, y);
}

}  // extern "C"
