// BMP read by the host itself, as Windows' imaging component reads it: the core, info and later
// headers; 1, 4 and 8-bit palette indices, uncompressed or run-length encoded (RLE8, RLE4); 16, 24
// and 32-bit colours, with bit masks or without (16 bits: 5-5-5, 32 bits: BGR and a fourth byte);
// rows from the bottom up or (a negative height) from the top down. An alpha mask (a later header,
// or ALPHABITFIELDS) keeps its alpha, and so does the fourth byte of 32-bit pixels under the
// 40-byte header unless it is 0 in every pixel, as ImageMagick reads it. Pixels a run-length
// picture skips take the palette's first colour. Uncompressed rows must all be in the file.
#include "image_decode.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <vector>

namespace fhost {
namespace {

uint32_t Le16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t Le32(const uint8_t* p) { return Le16(p) | Le16(p + 2) << 16; }

// One channel's bit mask: where it is and how to scale it to 0..255.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    uint32_t max = 0;
    void Set(uint32_t m) {
        mask = m;
        shift = 0;
        if (!m) return;
        while (!(m >> shift & 1)) ++shift;
        max = m >> shift;
    }
    uint8_t Of(uint32_t v) const {
        if (!max) return 0;
        return uint8_t((uint64_t((v & mask) >> shift) * 255 + max / 2) / max);
    }
};

enum : uint32_t { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitfields = 3, kAlphaBitfields = 6 };

// A run codes at most 255 pixels in two bytes. A picture larger than its run-length codes (up to
// the end of the picture, not the bytes the file holds after them) could code in runs is read only
// when it is small (4 megapixels, 2048 x 2048, at most): pixels the codes skip (a move, the end of a
// row, or the end of the picture before its last row) cost memory and time, not data.
constexpr uint64_t kRlePixelsPerByte = 128;
constexpr uint64_t kRleSmallPicture = uint64_t(1) << 22;

// Where the run-length data of each row of the file starts (rows in the file's order, the bottom
// row first for a bottom-up picture), and the pixels a move skips at its left; rows the data
// skips whole, and the pixels after its last code, take index 0.
struct RleRow {
    const uint8_t* at = nullptr;  // null: the whole row is skipped
    int x = 0;
};

// Walks through the run-length data up to the end of the picture, keeping where each row starts
// and how many bytes the codes take (`used`): false with the reason when the data ends first. Its
// cost follows the codes, not the pixels.
bool WalkRle(const uint8_t* p, const uint8_t* end, bool four, int width, int height, std::vector<RleRow>& rows,
             size_t& used, std::string& error) {
    const uint8_t* const start = p;
    int x = 0, y = 0;
    rows[0] = {p, 0};
    for (;;) {
        used = size_t(p - start);
        if (y >= height) return true;  // every row there (the end-of-picture code may be missing)
        if (end - p < 2) {
            error = kEndsTooEarly;
            return false;
        }
        const uint8_t count = p[0], value = p[1];
        p += 2;
        if (count) {  // a run
            x = std::min(x + count, width);
            continue;
        }
        if (value == 0) {  // end of the row
            x = 0;
            if (++y < height) rows[size_t(y)] = {p, 0};
        } else if (value == 1) {  // end of the picture
            used = size_t(p - start);
            return true;
        } else if (value == 2) {  // move right and down
            if (end - p < 2) {
                error = kEndsTooEarly;
                return false;
            }
            x = std::min(x + p[0], width);
            const int down = p[1];
            p += 2;
            if (down) {
                y = std::min(y + down, height);
                if (y < height) rows[size_t(y)] = {p, x};
            }
        } else {  // `value` indices as they stand, the data padded to a whole number of 16-bit words
            const size_t bytes = four ? (size_t(value) + 1) / 2 : value;
            const size_t padded = (bytes + 1) & ~size_t(1);
            if (size_t(end - p) < padded) {
                error = kEndsTooEarly;
                return false;
            }
            x = std::min(x + value, width);
            p += padded;
        }
    }
}

// One row's indices from where its data starts (WalkRle found the data whole) up to the code that
// ends it; `indices` holds 0 for the pixels it skips.
void DecodeRleRow(const RleRow& row, const uint8_t* end, bool four, int width, uint8_t* indices) {
    std::memset(indices, 0, size_t(width));
    const uint8_t* p = row.at;
    if (!p) return;
    int x = row.x;
    auto put = [&](uint8_t index) {  // (pixels past the end of a row are dropped)
        if (x < width) indices[x++] = index;
    };
    while (end - p >= 2) {
        const uint8_t count = p[0], value = p[1];
        p += 2;
        if (count) {
            for (int i = 0; i < count && x < width; ++i) put(four ? (i & 1 ? value & 15 : value >> 4) : value);
        } else if (value == 0 || value == 1) {  // end of the row or of the picture
            return;
        } else if (value == 2) {
            if (end - p < 2 || p[1]) return;  // a move down ends the row
            x = std::min(x + p[0], width);
            p += 2;
        } else {
            for (int i = 0; i < value && x < width; ++i) put(four ? (i & 1 ? p[i / 2] & 15 : p[i / 2] >> 4) : p[i]);
            p += ((four ? (size_t(value) + 1) / 2 : value) + 1) & ~size_t(1);
        }
    }
}

}  // namespace

bool BmpDecode(const uint8_t* data, size_t size, ImageBuilder& builder, std::string& error) {
    if (size < 26) {
        error = kEndsTooEarly;
        return false;
    }
    const uint32_t offset = Le32(data + 10), headerSize = Le32(data + 14);
    int64_t width, height;
    uint32_t bits, compression = kRgb, colours = 0;
    double hres = 0, vres = 0;
    Channel red, green, blue, alphaMask;
    size_t paletteAt = 14 + size_t(headerSize);
    int entryBytes = 4;
    if (headerSize == 12) {  // the old core header: 16-bit sizes, 3-byte palette entries
        width = Le16(data + 18);
        height = Le16(data + 20);
        bits = Le16(data + 24);
        entryBytes = 3;
    } else if (headerSize >= 40 && headerSize <= 124) {
        if (size < 14 + size_t(headerSize)) {
            error = kEndsTooEarly;
            return false;
        }
        const uint8_t* hd = data + 14;
        width = int32_t(Le32(hd + 4));
        height = int32_t(Le32(hd + 8));
        bits = Le16(hd + 14);
        compression = Le32(hd + 16);
        hres = int32_t(Le32(hd + 24)) * 0.0254;
        vres = int32_t(Le32(hd + 28)) * 0.0254;
        colours = Le32(hd + 32);
        if (headerSize == 64 && compression > kBitfields) compression = 100;  // OS/2's Huffman and RLE24: not read
        if (compression == kBitfields || compression == kAlphaBitfields) {
            // The masks: in the header from its 52-byte form on, else right after it.
            const int masks = compression == kAlphaBitfields ? 4 : 3;
            const uint8_t* m = hd + 40;
            if (headerSize < 40u + 4 * masks) {
                if (size < paletteAt + 4 * masks) {
                    error = kEndsTooEarly;
                    return false;
                }
                m = data + paletteAt;
                paletteAt += 4 * masks;
            }
            red.Set(Le32(m));
            green.Set(Le32(m + 4));
            blue.Set(Le32(m + 8));
            if (masks == 4 || headerSize >= 56) alphaMask.Set(Le32(m + 12));
        }
    } else {
        error = "damaged image (unknown BMP header of " + std::to_string(headerSize) + " bytes)";
        return false;
    }
    const bool topDown = height < 0;
    if (topDown) height = -height;
    if (!builder.CheckSize(width, height, error)) return false;
    const int w = int(width), h = int(height);
    const bool rle = compression == kRle8 || compression == kRle4;
    const bool masked = compression == kBitfields || compression == kAlphaBitfields;
    const bool known = (compression == kRgb && (bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32)) ||
                       (compression == kRle8 && bits == 8) || (compression == kRle4 && bits == 4) ||
                       (masked && (bits == 16 || bits == 32));
    if (!known) {
        error = "not a readable image (a BMP of " + std::to_string(bits) + " bits a pixel with compression " +
                std::to_string(compression) + ", which the host does not read)";
        return false;
    }
    if (!masked && bits == 16) red.Set(0x7C00), green.Set(0x03E0), blue.Set(0x001F);
    if (!masked && bits == 32) red.Set(0xFF0000), green.Set(0xFF00), blue.Set(0xFF);

    // The palette: as many entries as the header says (all that the bits can index when it says 0).
    uint8_t palette[256][3] = {};
    if (bits <= 8) {
        const uint32_t most = 1u << bits;
        const uint32_t n = colours == 0 || colours > most ? most : colours;
        if (paletteAt > size || (size - paletteAt) / entryBytes < n) {
            error = kEndsTooEarly;
            return false;
        }
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t* e = data + paletteAt + size_t(i) * entryBytes;
            palette[i][0] = e[2];
            palette[i][1] = e[1];
            palette[i][2] = e[0];
        }
    }
    if (offset > size) {
        error = kEndsTooEarly;
        return false;
    }
    const size_t stride = (size_t(w) * bits + 31) / 32 * 4;
    // The rows in the file's order: where they stand, or decoded from the run-length data where
    // each begins (found before any memory is taken for the picture).
    std::vector<RleRow> rleRows;
    std::vector<uint8_t> indices;  // one row's
    if (!rle) {
        if ((size - offset) / stride < size_t(h)) {
            error = kEndsTooEarly;
            return false;
        }
    } else {
        // Rows cost a few bytes each here, and the walk follows the codes: the picture's size is
        // weighed against the bytes they take.
        try {
            rleRows.resize(size_t(h));
            indices.resize(size_t(w));
        } catch (const std::exception&) {
            error = "out of memory";
            return false;
        }
        size_t used = 0;
        if (!WalkRle(data + offset, data + size, compression == kRle4, w, h, rleRows, used, error)) return false;
        const uint64_t pixels = uint64_t(w) * uint64_t(h);
        if (pixels > kRleSmallPicture && pixels / kRlePixelsPerByte > used) {
            error = "image size out of range: a run-length BMP of " + std::to_string(w) + " x " + std::to_string(h) +
                    " pixels in " + std::to_string(used) +
                    " bytes of codes is more than the host's limit for run-length pictures (4 megapixels, or 128 "
                    "pixels a byte of their codes)";
            return false;
        }
    }
    // A 32-bit picture without bit masks holds a byte unused in each pixel; under the 40-byte
    // header, where no mask can say so, tools keep alpha there: it is read as alpha unless every
    // pixel's is 0 (a later header says whether it has alpha by its masks).
    if (bits == 32 && compression == kRgb && headerSize == 40) {
        bool any = false;
        for (int y = 0; y < h && !any; ++y) {
            const uint8_t* row = data + offset + size_t(y) * stride;
            for (int x = 0; x < w && !any; ++x) any = row[4 * size_t(x) + 3] != 0;
        }
        if (any) alphaMask.Set(0xFF000000u);
    }
    const bool alpha = alphaMask.max != 0;
    if (!builder.Begin(w, h, Mode::RGB, error, alpha)) return false;
    builder.SetResolution(hres, vres);
    const int strip = ImageBuilder::kStripRows;
    for (int y = 0; y < h; y += strip) {
        const int n = std::min(strip, h - y);
        uint8_t* rows = builder.Rows(y, n);
        uint8_t* alphaRows = alpha ? builder.AlphaRows(y, n) : nullptr;
        for (int i = 0; i < n; ++i) {
            const int fy = topDown ? y + i : h - 1 - (y + i);
            uint8_t* dst = rows + size_t(i) * w * 3;
            if (rle) {
                DecodeRleRow(rleRows[size_t(fy)], data + size, compression == kRle4, w, indices.data());
                for (int x = 0; x < w; ++x) std::memcpy(dst + 3 * x, palette[indices[size_t(x)]], 3);
                continue;
            }
            const uint8_t* src = data + offset + size_t(fy) * stride;
            if (bits <= 8) {
                const int perByte = 8 / int(bits), mask = (1 << bits) - 1;
                for (int x = 0; x < w; ++x) {
                    const int shift = 8 - int(bits) * (x % perByte + 1);
                    std::memcpy(dst + 3 * x, palette[src[x / perByte] >> shift & mask], 3);
                }
            } else if (bits == 24) {
                for (int x = 0; x < w; ++x, src += 3) {
                    dst[3 * x] = src[2];
                    dst[3 * x + 1] = src[1];
                    dst[3 * x + 2] = src[0];
                }
            } else {
                uint8_t* a = alpha ? alphaRows + size_t(i) * w : nullptr;
                for (int x = 0; x < w; ++x) {
                    const uint32_t v = bits == 16 ? Le16(src + 2 * size_t(x)) : Le32(src + 4 * size_t(x));
                    dst[3 * x] = red.Of(v);
                    dst[3 * x + 1] = green.Of(v);
                    dst[3 * x + 2] = blue.Of(v);
                    if (a) a[x] = alphaMask.Of(v);
                }
            }
        }
        builder.Done(y, n);
    }
    return true;
}

}  // namespace fhost
