// Mixing-area bitmaps over byte buffers: header checks, the colour table, row decoding and the
// headers of a 24-bit file.
#include "bmpbytes.h"

#include <string.h>

namespace {

// The format stores every multi-byte field low byte first; these read and write such fields, and
// Put32 writes the low half and then the high half.
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }
void Put16(uint8_t* p, uint32_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
void Put32(uint8_t* p, uint32_t v) { Put16(p, v); Put16(p + 2, v >> 16); }

// Bits of a row rounded up to whole 32-bit words, in bytes. Width 5 at 24 bits gives 120 bits, 4
// words, 16 bytes; width 3 at 1 bit gives 1 word, 4 bytes.
uint64_t StoredRowBytes(int64_t width, int bits) { return ((uint64_t(width) * uint64_t(bits) + 31) / 32) * 4; }

}  // namespace

extern "C" uint64_t BmpRgbRowBytes(int32_t width)
{
    // Zero or negative widths give 0 rather than a wrapped 64-bit count.
    return width > 0 ? StoredRowBytes(width, 24) : 0;
}

extern "C" int BmpParse(const uint8_t* data, size_t size, BmpLayout* out)
{
    if (!data || !out) return BMP_INVALID;
    // Zeroing first means tableCount and firstIsWhite start at 0 and unread table entries read
    // black, and a refused file leaves a zeroed layout.
    memset(out, 0, sizeof *out);
    // The 14-byte file header and the 4-byte header-size field that follows it must be present
    // before the header size can be read.
    if (size < BMP_FILE_HEADER + 4 || data[0] != 'B' || data[1] != 'M') return BMP_INVALID;
    const uint32_t headerSize = U32(data + 14);
    const uint8_t* h = data + BMP_FILE_HEADER;
    int64_t width, height;
    uint32_t planes, bits, compression = 0, used = 0;
    int32_t xRes = 0, yRes = 0;
    // The core header holds 16-bit unsigned sizes and no compression, resolution or colours-used
    // fields, so those stay 0.
    if (headerSize == BMP_CORE_HEADER) {
        if (size < BMP_FILE_HEADER + BMP_CORE_HEADER) return BMP_INVALID;
        width = U16(h + 4);
        height = U16(h + 6);
        planes = U16(h + 8);
        bits = U16(h + 10);
    } else if (headerSize >= BMP_INFO_HEADER) {
        if (size < BMP_FILE_HEADER + BMP_INFO_HEADER) return BMP_INVALID;
        // Info sizes are signed 32-bit, so a negative (top-down) height reaches the check below as
        // a negative number.
        width = int32_t(U32(h + 4));
        height = int32_t(U32(h + 8));
        planes = U16(h + 12);
        bits = U16(h + 14);
        compression = U32(h + 16);
        xRes = int32_t(U32(h + 24));
        yRes = int32_t(U32(h + 28));
        used = U32(h + 32);
    } else {
        return BMP_INVALID;
    }
    // Only uncompressed, single-plane files pass.
    if (compression != 0 || planes != 1) return BMP_INVALID;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24) return BMP_INVALID;
    if (width < 1 || height < 1) return BMP_INVALID;   // a negative height (top-down rows) is not a mixing area

    out->width = int32_t(width);
    out->height = int32_t(height);
    // Zero or negative resolutions are kept as 0.
    out->xPelsPerMeter = xRes > 0 ? xRes : 0;
    out->yPelsPerMeter = yRes > 0 ? yRes : 0;
    out->bits = int32_t(bits);
    // The pixel offset is not compared with the file size here; BmpRowsPresent does that.
    out->pixelOffset = U32(data + 10);
    out->fileRowBytes = StoredRowBytes(width, int(bits));

    // The table starts straight after the header, whatever length the header declares. Core
    // entries are 3 bytes and info entries 4, so the stride differs while each entry's first three
    // bytes are blue, green, red.
    const uint64_t tableStart = uint64_t(BMP_FILE_HEADER) + headerSize;
    const uint64_t entryBytes = headerSize == BMP_CORE_HEADER ? 3 : 4;
    if (bits == 1) {
        // Only whether the first colour is white is looked at; set bits read white either way.
        if (tableStart + 3 <= size) {
            const uint8_t* e = data + tableStart;
            out->firstIsWhite = e[0] == 255 && e[1] == 255 && e[2] == 255;
        }
    } else if (bits != 24) {
        const uint32_t full = 1u << bits;
        // A colours-used count of 0 means the full 16 or 256 entries. An 8-bit file declaring 300
        // is invalid, while one declaring 20 loads 20 entries and leaves indices 20 to 255 black.
        const uint32_t count = used ? used : full;
        if (count > full) return BMP_INVALID;
        // The end of the table is worked out in 64 bits, so a large count cannot wrap past the
        // buffer's size.
        if (tableStart + uint64_t(count) * entryBytes > size) return BMP_READ_ERROR;
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* e = data + tableStart + i * entryBytes;
            out->table[i][0] = e[0];
            out->table[i][1] = e[1];
            out->table[i][2] = e[2];
        }
        out->tableCount = int32_t(count);
    }
    // Rows the file does not hold are a read error, whatever size the header declares: a damaged
    // header is not reported as low memory.  Only then is the image's size looked at, in 64 bits.
    if (!BmpRowsPresent(size, out)) return BMP_READ_ERROR;
    // Width 20000 by height 20000 gives 60000-byte rows and 1.2e9 bytes, past the 0x40000000
    // limit, so that image reports low memory.
    if (BmpRgbRowBytes(out->width) * uint64_t(out->height) > BMP_MAX_IMAGE_BYTES) return BMP_NO_MEMORY;
    return BMP_OK;
}

extern "C" int BmpRowsPresent(size_t size, const BmpLayout* layout)
{
    if (!layout || layout->pixelOffset > size) return 0;
    // Whole stored rows after the pixel offset must number at least the height. With 1000 bytes,
    // offset 54 and 16-byte rows there are 59 rows, so a height of 60 fails.
    return uint64_t(size - layout->pixelOffset) / layout->fileRowBytes >= uint64_t(layout->height);
}

extern "C" int BmpDecodeRows(const uint8_t* data, size_t size, const BmpLayout* layout, int32_t first, int32_t count,
                             uint8_t* out, size_t outRowBytes)
{
    if (!data || !layout || !out || first < 0 || count < 0) return BMP_READ_ERROR;
    const BmpLayout& l = *layout;
    // A zero row size is refused before it would be divided by.
    if (l.pixelOffset > size || !l.fileRowBytes) return BMP_READ_ERROR;
    // Every requested row is checked against the bytes before any is written, so a failure leaves
    // `out` as it was.
    if (uint64_t(size - l.pixelOffset) / l.fileRowBytes < uint64_t(first) + uint64_t(count)) return BMP_READ_ERROR;
    const uint8_t black[3] = {0, 0, 0};
    for (int32_t r = 0; r < count; ++r) {
        // Row numbers count stored rows from the pixel offset, which in a bottom-up file start at
        // the bottom row.
        const uint8_t* src = data + l.pixelOffset + uint64_t(first + r) * l.fileRowBytes;
        // Output rows are spaced by the caller's row size; bytes past width x 3 in each output row
        // are not written.
        uint8_t* dst = out + size_t(r) * outRowBytes;
        switch (l.bits) {
        case 24:
            memcpy(dst, src, size_t(l.width) * 3);
            break;
        case 8:
            for (int32_t x = 0; x < l.width; ++x) {
                // Indices at or past tableCount, possible when the file declared fewer colours
                // than the bit depth allows, read black.
                const int i = src[x];
                memcpy(dst + x * 3, i < l.tableCount ? l.table[i] : black, 3);
            }
            break;
        case 4:
            for (int32_t x = 0; x < l.width; ++x) {
                // The high nibble is the left pixel. Pixel 5 is the low nibble of byte 2.
                const int i = (x & 1) ? (src[x >> 1] & 0x0F) : (src[x >> 1] >> 4);
                memcpy(dst + x * 3, i < l.tableCount ? l.table[i] : black, 3);
            }
            break;
        case 1:
            for (int32_t x = 0; x < l.width; ++x) {
                // The most significant bit is the leftmost pixel, and a set bit is white whatever
                // the colour table holds. Pixel 10 tests byte 1 against mask 0x20.
                const uint8_t v = (src[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
                dst[x * 3] = dst[x * 3 + 1] = dst[x * 3 + 2] = v;
            }
            break;
        default:
            // A layout with another depth stops on the first row, before anything is written.
            return BMP_INVALID;
        }
    }
    return BMP_OK;
}

extern "C" int BmpHeaders24(int32_t width, int32_t height, uint8_t out[BMP_HEADERS_24])
{
    if (width < 1 || height < 1) return 0;
    // Width 3 by height 2 gives 12-byte rows and 24 bytes of pixels, so the file size written
    // below is 78.
    const uint64_t data = BmpRgbRowBytes(width) * uint64_t(height);
    if (data > BMP_MAX_IMAGE_BYTES) return 0;
    // Zeroing leaves compression, resolution and the colour counts at 0, which describes an
    // uncompressed file with no colour table.
    memset(out, 0, BMP_HEADERS_24);
    out[0] = 'B';
    out[1] = 'M';
    // The data size is at most 0x40000000, so the file size fits the 32-bit field.
    Put32(out + 2, uint32_t(data + BMP_HEADERS_24));
    // The rows start at byte 54, straight after the two headers, since a 24-bit file has no colour
    // table.
    Put32(out + 10, BMP_HEADERS_24);
    uint8_t* h = out + BMP_FILE_HEADER;
    Put32(h, BMP_INFO_HEADER);
    Put32(h + 4, uint32_t(width));
    // A positive height marks the rows as stored bottom row first.
    Put32(h + 8, uint32_t(height));
    Put16(h + 12, 1);
    Put16(h + 14, 24);
    // The image-size field at offset 20 of the info header holds the padded pixel bytes.
    Put32(h + 20, uint32_t(data));
    return 1;
}
