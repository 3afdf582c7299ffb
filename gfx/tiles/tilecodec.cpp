// Tile codecs: the differencing filter and the codec choice, the one-colour fill, and the
// encode / decode dispatch.  The LZW codec itself is in lzwcodec.cpp.
#include "tilecodec.h"

#include <array>
#include <cstring>

#include "gfxglobals.h"
#include "packcodec.h"
#include "qheap.h"

namespace {

constexpr std::array<int32_t, 256> MakeDiffCost()
{
    std::array<int32_t, 256> t{};
    for (int d = 0; d < 256; ++d) t[size_t(d)] = d < 128 ? d : 256 - d;
    return t;
}
constexpr auto kDiffCost = MakeDiffCost();
static_assert(kDiffCost[0] == 0 && kDiffCost[1] == 1 && kDiffCost[255] == 1 && kDiffCost[128] == 128,
              "a difference costs its size as a signed byte");

// Bytes between the same channel of neighbouring pixels; 0 for the types the filter leaves alone.
int FilterStride(int32_t type)
{
    switch (type) {
    case 1:
    case 11: return 3;
    case 3: return 4;
    case 5:
    case 99: return 1;
    default: return 0;
    }
}

bool UsesMmxCosting() { return (GfxCpuFeatures() & GFX_CPUF_MMX) != 0; }

// cur[j] -= prev[j] over one row, the costs of bytes from `split` on by their unsigned distance
// (the 16-byte passes) and of the bytes before it by the table.
uint32_t DifferenceRow(uint8_t* __restrict cur, const uint8_t* __restrict prev, int32_t n, int32_t split)
{
    uint32_t cost = 0;
    for (int32_t j = 0; j < split; ++j) {
        const uint8_t d = uint8_t(cur[j] - prev[j]);
        cost += uint32_t(kDiffCost[d]);
        cur[j] = d;
    }
    for (int32_t j = split; j < n; ++j) {
        const int a = cur[j], b = prev[j];
        cost += uint32_t(a > b ? a - b : b - a);
        cur[j] = uint8_t(a - b);
    }
    return cost;
}

void UndoRow(uint8_t* __restrict cur, const uint8_t* __restrict prev, int32_t n)
{
    for (int32_t j = 0; j < n; ++j) cur[j] = uint8_t(cur[j] + prev[j]);
}

}  // namespace

extern "C" {

const int32_t diffCostTable[256] = {
#define COST_ROW(r) kDiffCost[r + 0], kDiffCost[r + 1], kDiffCost[r + 2], kDiffCost[r + 3], \
                    kDiffCost[r + 4], kDiffCost[r + 5], kDiffCost[r + 6], kDiffCost[r + 7]
    COST_ROW(0),   COST_ROW(8),   COST_ROW(16),  COST_ROW(24),  COST_ROW(32),  COST_ROW(40),
    COST_ROW(48),  COST_ROW(56),  COST_ROW(64),  COST_ROW(72),  COST_ROW(80),  COST_ROW(88),
    COST_ROW(96),  COST_ROW(104), COST_ROW(112), COST_ROW(120), COST_ROW(128), COST_ROW(136),
    COST_ROW(144), COST_ROW(152), COST_ROW(160), COST_ROW(168), COST_ROW(176), COST_ROW(184),
    COST_ROW(192), COST_ROW(200), COST_ROW(208), COST_ROW(216), COST_ROW(224), COST_ROW(232),
    COST_ROW(240), COST_ROW(248),
#undef COST_ROW
};

LzwContext* LzwContextNew(void)
{
    return static_cast<LzwContext*>(QHeapAlloc(sizeof(LzwContext), 0));
}

void LzwContextFree(LzwContext* context) { QHeapFree(context); }

int TileFilterChoose(uint8_t* data, int32_t rowBytes, int32_t type, int32_t length,
                     uint8_t* workBuffer, int16_t* filter)
{
    (void)workBuffer;
    if (type == 6 || type == 10) {
        *filter = TILE_FILTER_NONE;
        return TILE_CODEC_LZW;
    }
    const int s = FilterStride(type);
    if (s == 0 || rowBytes <= 0 || length < rowBytes) {
        *filter = TILE_FILTER_NONE;
        return TILE_CODEC_RAW;
    }
    const int32_t rows = length / rowBytes;
    const int32_t end = rows * rowBytes;

    // Vertical pass, last row first, so that every row is differenced against the row before
    // it as it was.  With MMX the pass runs 16 bytes at a time from the end backwards and costs
    // those bytes by their unsigned distance; the bytes before the first whole 16 go by the table.
    const int32_t vertical = end - rowBytes;
    const int32_t tableEnd = UsesMmxCosting() ? rowBytes + vertical % 16 : end;
    uint32_t cost = 0;
    for (int32_t r = rows - 1; r >= 1; --r) {
        const int32_t start = r * rowBytes;
        int32_t split = tableEnd - start;
        if (split < 0) split = 0;
        if (split > rowBytes) split = rowBytes;
        cost += DifferenceRow(data + start, data + start - rowBytes, rowBytes, split);
    }
    // First row against the previous pixel, from its last byte down.
    for (int32_t j = rowBytes - 1; j >= s; --j) {
        const uint8_t d = uint8_t(data[j] - data[j - s]);
        cost += uint32_t(kDiffCost[d]);
        data[j] = d;
    }
    if (length > end) std::memset(data + end, 0, size_t(length - end));

    *filter = TILE_FILTER_ROWS;
    if (cost == 0) return TILE_CODEC_SOLID;
    if (cost > uint32_t(TILE_BUSY_LIMIT)) return TILE_CODEC_RAW;
    return TILE_CODEC_PACKED;
}

int TileUnfilter(uint8_t* data, int32_t rowBytes, int32_t type, int32_t length,
                 uint8_t* workBuffer, int32_t filter)
{
    (void)workBuffer;
    const int s = FilterStride(type);
    if (filter != TILE_FILTER_ROWS || s == 0 || rowBytes <= 0 || length < rowBytes) return 1;
    const int32_t rows = length / rowBytes;
    for (int32_t j = s; j < rowBytes; ++j) data[j] = uint8_t(data[j] + data[j - s]);
    for (int32_t r = 1; r < rows; ++r) UndoRow(data + r * rowBytes, data + (r - 1) * rowBytes, rowBytes);
    return 1;
}

int SolidFill(int32_t type, uint8_t* data, int32_t rowBytes, int32_t length, const ColorSpec* color)
{
    const uint8_t* c = color->c;
    if (length < 0) length = 0;
    switch (type) {
    case 1:
    case 11: {
        if (rowBytes <= 0) return 0;
        const int32_t rows = length / rowBytes, pixels = rowBytes / 3;
        for (int32_t r = 0; r < rows; ++r) {
            uint8_t* p = data + r * rowBytes;
            for (int32_t x = 0; x < pixels; ++x, p += 3) {
                p[0] = c[0];
                p[1] = c[1];
                p[2] = c[2];
            }
        }
        return 0;
    }
    case 3:
        for (int32_t i = 0; i + 4 <= length; i += 4) std::memcpy(data + i, c, 4);
        return 0;
    case 5:
    case 10:
    case 99:
        if (length > 0) std::memset(data, c[0], size_t(length));
        return 0;
    case 6:
        if (length > 0) std::memset(data, (c[0] | c[1] | c[2] | c[3]) ? 0xFF : 0x00, size_t(length));
        return 0;
    default:
        return -1;
    }
}

int32_t TileEncode(LzwContext* context, uint8_t* dst, const uint8_t* src, int32_t length, int32_t codec)
{
    switch (codec) {
    case TILE_CODEC_LZW: return LzwEncode(context, dst, src, length);
    case TILE_CODEC_PACKED: return PackEncode(dst, src, length);
    default: return -1;
    }
}

int32_t TileDecode(LzwContext* context, uint8_t* dst, const uint8_t* src, int32_t srcLength,
                   int32_t blockLength, int32_t rowBytes, int32_t type, int32_t codec)
{
    (void)rowBytes;
    (void)type;
    if (srcLength < 0 || blockLength < 0) return 0;
    switch (codec) {
    case TILE_CODEC_RAW:
        if (srcLength < blockLength) return 0;
        if (dst != src && blockLength > 0) std::memmove(dst, src, size_t(blockLength));
        return -1;
    case TILE_CODEC_LZW:
        return LzwDecode(context, dst, src, srcLength, blockLength);
    case TILE_CODEC_PACKED:
        return PackDecode(dst, src, srcLength, blockLength) ? 1 : 0;
    default:
        return 0;   // a damaged header: the block keeps what it held, and the read fails
    }
}

int32_t TileEncodeBound(int32_t length)
{
    const int32_t lzw = LzwEncodeBound(length), pack = PackEncodeBound(length);
    return lzw > pack ? lzw : pack;
}

int32_t TileWorkBufferBytes(int32_t blockLength)
{
    return TileEncodeBound(blockLength) + TILE_CODEC_SLACK;
}

}  // extern "C"
