// Row steppers of scaled merges.
#include "gfx/kernels/scalerow.h"

#include <cstring>

namespace {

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

NearestFetcher NearestFor(int bytes)
{
    switch (bytes) {
    case 3: return FetchNearest24;
    case 4: return FetchNearest32;
    case 1: return FetchNearest8;
    default: return FetchNearest1;
    }
}

uint8_t* RowOf(GfxImage* im, int row)
{
    const ImageTile* t = im->tileRows[0];
    return t->data + static_cast<intptr_t>(row) * t->rowBytes;
}

// Source row `r` resampled horizontally over the current destination range
// into `out`: area reduce when shrinking, linear enlarge otherwise.
int ResampleRow(ImageMergeOp* m, uint8_t* out, int r, int bytes)
{
    const int64_t dw = m->targetMapWidth, sw = m->sourceMapWidth;
    const int srcLeft = m->sourceMap.left;
    const int64_t j0 = m->targetRect.left - m->targetMap.left;
    const int count = m->targetRect.right - m->targetRect.left + 1;
    if (dw < sw) {
        int x = static_cast<int>(srcLeft + j0 * sw / dw);
        int share = static_cast<int>(dw - (j0 * sw) % dw);
        ReduceFetcher f = bytes == 3 ? ReduceRow24 : bytes == 4 ? ReduceRow32 : ReduceRow8;
        return f(m->weightTable, out, static_cast<int>(dw), nullptr, static_cast<int>(sw), count, m->source, x, r, share);
    }
    int64_t first = dw == sw ? j0 : (2 * sw * j0 - dw) / (2 * dw);
    if (first < 0) first = 0;
    EnlargeFetcher f = bytes == 3 ? EnlargeRow24 : bytes == 4 ? EnlargeRow32 : EnlargeRow8;
    return f(out, static_cast<int>(dw), nullptr, static_cast<int>(sw), count, m->source, srcLeft,
             static_cast<int>(srcLeft + first), r, static_cast<int>(sw * j0));
}

// The masked form of ResampleRow: colour into `out`, mask bytes into `maskOut`.
int ResampleRowMasked(ImageMergeOp* m, uint8_t* out, uint8_t* maskOut, int r, int bytes)
{
    const int64_t dw = m->targetMapWidth, sw = m->sourceMapWidth;
    const int srcLeft = m->sourceMap.left;
    const int64_t j0 = m->targetRect.left - m->targetMap.left;
    const int count = m->targetRect.right - m->targetRect.left + 1;
    GfxImage* mi = m->sourceMaskImage;
    const int ml = m->sourceMaskRect.left, mb = m->sourceMaskRect.bottom;
    if (dw < sw) {
        int x = static_cast<int>(srcLeft + j0 * sw / dw);
        int share = static_cast<int>(dw - (j0 * sw) % dw);
        ReduceMaskedFetcher f = bytes == 3 ? ReduceRowMasked24 : bytes == 4 ? ReduceRowMasked32 : ReduceRowMasked8;
        return f(m->weightTable, out, static_cast<int>(dw), nullptr, static_cast<int>(sw), count, m->source, x, r,
                 maskOut, mi, ml, mb, share);
    }
    int64_t first = dw == sw ? j0 : (2 * sw * j0 - dw) / (2 * dw);
    if (first < 0) first = 0;
    EnlargeMaskedFetcher f = bytes == 3 ? EnlargeRowMasked24 : bytes == 4 ? EnlargeRowMasked32 : EnlargeRowMasked8;
    return f(out, static_cast<int>(dw), nullptr, static_cast<int>(sw), count, m->source, srcLeft,
             static_cast<int>(srcLeft + first), r, maskOut, mi, ml, mb, static_cast<int>(sw * j0));
}

}  // namespace

extern "C" {

int StepRowNearest(ImageMergeOp* m, int y)
{
    if (!m || !m->rowImage || y < m->targetBottom || y > m->targetBottom + m->targetHeight - 1) return 0;
    int64_t r = m->sourceMap.bottom +
                static_cast<int64_t>(y - m->targetMap.bottom) * m->sourceMapHeight / m->targetMapHeight;
    if (r < 0) r = 0;
    if (r > m->source->height - 1) r = m->source->height - 1;
    if (r == m->lastSourceRow) return 1;
    const int64_t dw = m->targetMapWidth, sw = m->sourceMapWidth;
    const int64_t j0 = m->targetRect.left - m->targetMap.left;
    const int count = m->targetRect.right - m->targetRect.left + 1;
    int x = static_cast<int>(m->sourceMap.left + j0 * sw / dw);
    int error = static_cast<int>(dw - (j0 * sw) % dw);
    NearestFetcher f = NearestFor(WorkPixelBytes(m));
    if (!f(RowOf(m->rowImage, 0), 0, nullptr, 0, static_cast<int>(dw), static_cast<int>(sw), count, m->source, x,
           static_cast<int>(r), error))
        return 0;
    m->lastSourceRow = static_cast<int32_t>(r);
    return 1;
}

int StepRowSmooth(ImageMergeOp* m, int y)
{
    if (!m || !m->rowImage || !m->rowsImage || !m->accumulators) return 0;
    const int bytes = WorkPixelBytes(m);
    if (bytes == 0) return StepRowNearest(m, y);
    const int64_t dh = m->targetMapHeight, sh = m->sourceMapHeight;
    const int srcBottom = m->sourceMap.bottom;
    const int64_t k = y - m->targetMap.bottom;
    const int lastSourceRow = m->source->height - 1;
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
        int r = static_cast<int>(row < 0 ? 0 : row > lastSourceRow ? lastSourceRow : row);
        uint8_t* cached = RowOf(m->rowsImage, slot);
        if (m->cachedRows[slot] != r) {
            int other = m->cachedRowCount == 2 ? 1 - slot : -1;
            if (other >= 0 && m->cachedRows[other] == r) {
                std::memcpy(cached, RowOf(m->rowsImage, other), channels);
            } else if (!ResampleRow(m, cached, r, bytes)) {
                m->cachedRows[slot] = -1;
                return false;
            }
            m->cachedRows[slot] = r;
        }
        if (w <= 0) return true;
        if (w == 1)
            for (size_t c = 0; c < channels; ++c) acc[c] += cached[c];
        else
            for (size_t c = 0; c < channels; ++c) acc[c] += static_cast<uint32_t>(w) * cached[c];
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
    if (total <= 0) return 0;
    uint8_t* out = RowOf(m->rowImage, 0);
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
        m->cachedRows[0] = -1;
        if (!ResampleRowMasked(m, RowOf(m->rowImage, 0), maskRow, clampRow(srcBottom + k), bytes)) return 0;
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
    if (total <= 0) return 0;
    uint8_t* out = RowOf(m->rowImage, 0);
    for (int i = 0; i < count; ++i) {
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
