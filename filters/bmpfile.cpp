/*
 * Reads and writes the BMP file format over byte buffers held in memory. ReadHeader parses the
 * little-endian file header and then either the short core header or the longer info header, and
 * every later read of palette or rows is bounded by Span against the buffer's size. ReadBrush
 * accepts only uncompressed 8-bit images with a grey palette and copies their raw rows.
 * ReadSourceLayout checks 1, 4, 8 and 24-bit images and records where their rows lie, pointing
 * into the caller's buffer, so that buffer must outlive any DecodeSourceRow call, which expands
 * one file row to 24 bits; ReadSource decodes every row into its own buffer. TileHeader builds the
 * header bytes for writing an image.
 */
#include "filters/bmpfile.h"

#include <string.h>

#include <new>

namespace bmp {

namespace {

// Little-endian reads: bytes {0x34, 0x12} give 0x1234.
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// Appends low byte first; Put32 writes the low half, then the high half.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v);
    Put16(out, v >> 16);
}

// Pixels per metre as pixels per kilometre, held to the 32-bit range.
int32_t PerKilometre(int32_t perMetre) {
    // Widened to 64 bits before the multiply: 3,000,000 per metre gives 3,000,000,000, past
    // INT32_MAX, so INT32_MAX is returned.
    int64_t v = int64_t(perMetre) * 1000;
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return int32_t(v);
}

// The bytes [offset, offset + count) when they all lie inside the buffer, else null.
const uint8_t* Span(const uint8_t* data, size_t size, uint64_t offset, uint64_t count) {
    // The test on offset comes first so that size - offset cannot wrap, and count is compared with
    // the room left rather than adding offset + count: size 100, offset 90, count 20 gives 20 >
    // 10, so null.
    if (offset > size || count > size - offset) return nullptr;
    return data + offset;
}

}  // namespace

bool ReadHeader(const uint8_t* data, size_t size, Header* out) {
    *out = Header{};
    // The output is reset first, so a failed read leaves zeros; the 4 extra bytes are the
    // header-size field that decides core against info.
    if (!data || size < kFileHeaderSize + 4) return false;
    out->type = U16(data);
    if (out->type != kType) return false;
    out->fileSize = U32(data + 2);
    out->pixelOffset = U32(data + 10);
    out->headerSize = U32(data + 14);
    const uint8_t* h = data + kFileHeaderSize;
    // Core headers hold 16-bit sizes and no compression, resolution or colour-count fields, which
    // keep the reset's zeros.
    if (out->core()) {
        if (size < kFileHeaderSize + kCoreHeaderSize) return false;
        out->width = U16(h + 4);
        out->height = U16(h + 6);
        out->planes = U16(h + 8);
        out->bitCount = U16(h + 10);
        return true;
    }
    if (size < kFileHeaderSize + kInfoHeaderSize) return false;
    // Info sizes are signed, so a negative height comes through here and is refused by
    // SizeAccepted.
    out->width = int32_t(U32(h + 4));
    out->height = int32_t(U32(h + 8));
    out->planes = U16(h + 12);
    out->bitCount = U16(h + 14);
    out->compression = U32(h + 16);
    out->imageSize = U32(h + 20);
    out->xPelsPerMeter = int32_t(U32(h + 24));
    out->yPelsPerMeter = int32_t(U32(h + 28));
    out->coloursUsed = U32(h + 32);
    out->coloursImportant = U32(h + 36);
    return true;
}

bool SizeAccepted(const Header& h) { return h.width >= 1 && h.width <= kMaxSide && h.height >= 1 && h.height <= kMaxSide; }

int64_t PaletteCount(const Header& h) {
    // Above 8 bits there is no palette (-1); with coloursUsed zero the count is the full 2^depth,
    // 256 for 8 bits, and a larger coloursUsed is left for callers to refuse.
    const uint32_t depth = uint32_t(h.planes) * h.bitCount;
    if (depth > 8) return -1;
    return h.coloursUsed ? int64_t(h.coloursUsed) : int64_t(1) << depth;
}

int ReadBrush(const uint8_t* data, size_t size, Brush* out) {
    *out = Brush{};
    Header h;
    if (!ReadHeader(data, size, &h)) return -1;
    if (h.compression != 0 || h.bitCount != 8 || !SizeAccepted(h)) return -1;
    // The palette: 4-byte grey entries (a core header's 3-byte entries are not taken).
    if (h.core()) return -1;
    const int64_t count = PaletteCount(h);
    if (count < 0 || count > 256) return -1;
    const uint8_t* palette = Span(data, size, h.paletteOffset(), uint64_t(count) * 4);
    if (!palette) return -1;
    for (int64_t i = 0; i < count; ++i) {
        const uint8_t* e = palette + 4 * i;
        // Each entry must have equal blue, green and red bytes, else the brush is refused.
        if (e[0] != e[1] || e[1] != e[2]) return -1;
    }
    out->width = int16_t(h.width);
    out->height = int16_t(h.height);
    // The rows start at the pixel offset when it lies past the palette, else right after it. A
    // header that declares more rows than the file holds is damaged: it is refused before any
    // memory is taken for them (a few bytes can claim a gigabyte).
    uint64_t start = h.paletteOffset() + uint64_t(count) * 4;
    if (h.pixelOffset > start) start = h.pixelOffset;
    const uint64_t bytes = RowBytes(h.width, 8) * uint64_t(h.height);
    const uint8_t* rows = Span(data, size, start, bytes);
    if (!rows) return -1;
    // A failed allocation is reported as -1 rather than thrown.
    try {
        out->pixels.assign(rows, rows + bytes);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    return 0;
}

int ReadSourceLayout(const uint8_t* data, size_t size, SourceLayout* out) {
    *out = SourceLayout{};
    Header h;
    if (!ReadHeader(data, size, &h)) return kTileInvalid;
    const int bits = h.bitCount;
    if (h.compression != 0 || (bits != 1 && bits != 4 && bits != 8 && bits != 24) || h.width < 1 || h.height < 1)
        return kTileInvalid;
    if (!SizeAccepted(h)) return kTileTooLarge;

    // Core palettes store 3 bytes per entry, info palettes 4.
    const uint64_t entrySize = h.core() ? 3 : 4;
    if (bits != 24) {
        const int64_t count = PaletteCount(h);
        if (count < 0 || count > 256) return kTileInvalid;
        if (bits == 1) {
            // Only the first entry counts: its red byte says which bit value is white.
            const uint8_t* first = Span(data, size, h.paletteOffset(), entrySize);
            if (!first) return kTileReadError;
            // With red 255 in entry 0, a 0 bit is white: set != invertBits then turns unset bits
            // into 255.
            out->invertBits = first[2] == 255;
        } else {
            const uint8_t* palette = Span(data, size, h.paletteOffset(), uint64_t(count) * entrySize);
            if (!palette) return kTileReadError;
            // Only the first three bytes of each entry are kept, in the file's order; entries past
            // count keep the reset's values.
            for (int64_t i = 0; i < count; ++i) memcpy(out->table[i], palette + i * entrySize, 3);
        }
    }
    out->fileRowBytes = RowBytes(h.width, bits);
    // Unlike ReadBrush, the rows start exactly at the declared pixel offset.
    out->rows = Span(data, size, h.pixelOffset, out->fileRowBytes * uint64_t(h.height));
    if (!out->rows) return kTileReadError;
    out->width = h.width;
    out->height = h.height;
    out->bits = bits;
    out->rowBytes = RowBytes(h.width, 24);
    out->xResolution = PerKilometre(h.xPelsPerMeter);
    out->yResolution = PerKilometre(h.yPelsPerMeter);
    return kTileOk;
}

void DecodeSourceRow(const SourceLayout& l, int32_t y, uint8_t* dst) {
    const uint8_t* src = l.rows + l.fileRowBytes * uint64_t(y);
    switch (l.bits) {
    case 24: memcpy(dst, src, size_t(l.rowBytes)); return;
    case 8:
        for (int32_t x = 0; x < l.width; ++x) memcpy(dst + 3 * x, l.table[src[x]], 3);
        break;
    case 4:
        for (int32_t x = 0; x < l.width; ++x) {
            const uint8_t b = src[x / 2];
            // The high nibble is the left pixel: x = 3 reads the low nibble of byte 1.
            memcpy(dst + 3 * x, l.table[x % 2 ? b & 15 : b >> 4], 3);
        }
        break;
    default:
        for (int32_t x = 0; x < l.width; ++x) {
            // Most significant bit first: x = 10 reads bit 5 of byte 1.
            const bool set = (src[x / 8] >> (7 - x % 8)) & 1;
            memset(dst + 3 * x, set != l.invertBits ? 255 : 0, 3);
        }
        break;
    }
    // The row's padding.
    memset(dst + 3 * uint64_t(l.width), 0, size_t(l.rowBytes - 3 * uint64_t(l.width)));
}

int ReadSource(const uint8_t* data, size_t size, Source* out) {
    // Clearing first leaves an empty buffer on every failure.
    out->pixels.clear();
    int code = ReadSourceLayout(data, size, &out->layout);
    if (code != kTileOk) return code;
    const uint64_t total = out->layout.rowBytes * uint64_t(out->layout.height);
    // Only reachable where size_t is 32 bits; reported as out of memory.
    if (total > SIZE_MAX) return kTileNoMemory;
    try {
        out->pixels.resize(size_t(total));
    } catch (const std::bad_alloc&) {
        return kTileNoMemory;
    }
    for (int32_t y = 0; y < out->layout.height; ++y)
        DecodeSourceRow(out->layout, y, out->pixels.data() + out->layout.rowBytes * uint64_t(y));
    return kTileOk;
}

std::vector<uint8_t> TileHeader(int32_t width, int32_t height, int bits) {
    std::vector<uint8_t> out;
    // An empty vector signals a size or depth this writer does not accept.
    if (width < 1 || width > kMaxSide || height < 1 || height > kMaxSide || (bits != 8 && bits != 24 && bits != 32))
        return out;
    const uint32_t colours = bits == 8 ? 256 : 0;
    // The pixels follow both headers and, for 8 bits, a 256-entry palette of 4 bytes each.
    const uint32_t pixelOffset = uint32_t(kFileHeaderSize + kInfoHeaderSize) + 4 * colours;
    const uint32_t imageSize = uint32_t(RowBytes(width, bits) * uint64_t(height));
    out.reserve(pixelOffset);
    Put16(out, kType);
    // The file size field is the pixel bytes plus everything before them.
    Put32(out, imageSize + pixelOffset);
    Put16(out, 0);
    Put16(out, 0);
    Put32(out, pixelOffset);
    Put32(out, uint32_t(kInfoHeaderSize));
    Put32(out, uint32_t(width));
    Put32(out, uint32_t(height));
    Put16(out, 1);
    Put16(out, uint32_t(bits));
    Put32(out, 0);  // no compression
    Put32(out, imageSize);
    // Both resolutions are written as zero.
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, colours);
    Put32(out, colours);
    // A grey ramp: entry i has blue, green and red all equal to i.
    for (uint32_t i = 0; i < colours; ++i) Put32(out, i | i << 8 | i << 16);
    return out;
}

}  // namespace bmp
