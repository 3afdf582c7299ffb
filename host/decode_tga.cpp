// TGA read by the host itself: colour-mapped, true-colour and grey pictures, uncompressed or
// run-length encoded, in any of the four corner orders. 32-bit pixels (and colour maps) whose
// header counts alpha bits, and 16-bit grey, keep their alpha. Run-length packets are walked
// through first (one that ends early is refused before the picture takes memory), then each row is
// decoded from the packet its first pixel is in. A file has no signature: one whose header is not a
// TGA header is no image the host reads.
#include "image_decode.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <vector>

namespace fhost {
namespace {

struct Header {
    int idLength, mapType, type, mapFirst, mapLength, mapBits, width, height, bits, descriptor;
};

Header ReadHeader(const uint8_t* d) {
    auto u16 = [&](int o) { return int(d[o] | d[o + 1] << 8); };
    return Header{d[0], d[1], d[2], u16(3), u16(5), d[7], u16(12), u16(14), d[16], d[17]};
}

bool ColourBits(int bits) { return bits == 15 || bits == 16 || bits == 24 || bits == 32; }

bool LooksLikeTga(const Header& h) {
    if (h.mapType > 1) return false;
    switch (h.type) {
    case 1: case 9: return h.mapType == 1 && h.bits == 8 && ColourBits(h.mapBits) && h.mapLength > 0;
    case 2: case 10: return ColourBits(h.bits) && (h.mapType == 0 || ColourBits(h.mapBits));
    case 3: case 11: return (h.bits == 8 || h.bits == 16) && (h.mapType == 0 || ColourBits(h.mapBits));
    default: return false;
    }
}

// A colour of 15, 16, 24 or 32 bits (little-endian B, G, R, A) as R, G, B, A.
void Colour(const uint8_t* p, int bits, uint8_t* rgba) {
    if (bits <= 16) {
        const unsigned v = p[0] | unsigned(p[1]) << 8;
        auto five = [](unsigned x) { return uint8_t((x * 255 + 15) / 31); };
        rgba[0] = five(v >> 10 & 31);
        rgba[1] = five(v >> 5 & 31);
        rgba[2] = five(v & 31);
        rgba[3] = 255;
        return;
    }
    rgba[0] = p[2];
    rgba[1] = p[1];
    rgba[2] = p[0];
    rgba[3] = bits == 32 ? p[3] : 255;
}

}  // namespace

bool TgaDecode(const uint8_t* data, size_t size, ImageBuilder& builder, std::string& error) {
    if (size < 18 || !LooksLikeTga(ReadHeader(data))) {
        error = "not a readable image (unknown format)";
        return false;
    }
    const Header h = ReadHeader(data);
    if (!builder.CheckSize(h.width, h.height, error)) return false;
    const int mapBytes = (h.mapBits + 7) / 8, pixelBytes = (h.bits + 7) / 8;
    size_t pos = 18 + size_t(h.idLength);
    const size_t mapSize = h.mapType ? size_t(h.mapLength) * mapBytes : 0;
    if (pos > size || size - pos < mapSize) {
        error = kEndsTooEarly;
        return false;
    }
    const uint8_t* map = data + pos;
    pos += mapSize;
    const bool mapped = h.type == 1 || h.type == 9, grey = h.type == 3 || h.type == 11;
    const bool rle = h.type >= 9;
    const int alphaBits = h.descriptor & 15;
    const bool alpha = grey ? h.bits == 16 : (mapped ? h.mapBits : h.bits) == 32 && alphaBits > 0;
    const uint64_t count = uint64_t(h.width) * uint64_t(h.height);
    const size_t rest = size - pos;

    // The pixels in the file's order, pixelBytes each: the rows where they stand, or, run-length
    // encoded, where each row's first pixel is coded (a packet may run on into the next row).
    const Mode mode = grey ? Mode::Grey : Mode::RGB;
    const uint8_t* pixels = data + pos;
    struct RowStart {
        size_t packet;  // the packet's offset in the file
        unsigned skip;  // its pixels that belong to the rows before
    };
    std::vector<RowStart> starts;
    if (!rle) {
        if (rest / pixelBytes < count) {
            error = kEndsTooEarly;
            return false;
        }
    } else {
        // A packet codes at most 128 pixels, in a byte and one pixel's value at the least.
        if ((count + 127) / 128 > rest / (1 + size_t(pixelBytes))) {
            error = "damaged image (the file is too short to hold a " + std::to_string(h.width) + " x " +
                    std::to_string(h.height) + " picture)";
            return false;
        }
        // The packets are walked through before any memory is taken for the picture: one that
        // ends early is refused at once, at a cost that follows the packets, not their pixels.
        try {
            starts.resize(size_t(h.height));
        } catch (const std::exception&) {
            error = "out of memory";
            return false;
        }
        const uint8_t* p = data + pos;
        const uint8_t* end = data + size;
        size_t row = 0;
        for (uint64_t done = 0; done < count;) {
            if (p == end) {
                error = kEndsTooEarly;
                return false;
            }
            const size_t at = size_t(p - data);
            const uint8_t packet = *p++;
            const uint64_t n = std::min<uint64_t>((packet & 0x7F) + 1, count - done);  // a run past the end is cut
            const size_t bytes = packet & 0x80 ? size_t(pixelBytes) : size_t(n) * pixelBytes;
            if (size_t(end - p) < bytes) {
                error = kEndsTooEarly;
                return false;
            }
            for (; row < starts.size() && uint64_t(row) * uint64_t(h.width) < done + n; ++row)
                starts[row] = {at, unsigned(uint64_t(row) * uint64_t(h.width) - done)};
            p += bytes;
            done += n;
        }
    }

    if (!builder.Begin(h.width, h.height, mode, error, alpha)) return false;
    std::vector<uint8_t> decoded;  // one row of run-length data
    if (rle) {
        try {
            decoded.resize(size_t(h.width) * pixelBytes);
        } catch (const std::exception&) {
            error = "out of memory";
            return false;
        }
    }
    auto fileRow = [&](int fy) -> const uint8_t* {
        if (!rle) return pixels + size_t(fy) * h.width * pixelBytes;
        const uint8_t* p = data + starts[size_t(fy)].packet;
        size_t skip = starts[size_t(fy)].skip;
        uint8_t* out = decoded.data();
        for (int x = 0; x < h.width; skip = 0) {
            const uint8_t packet = *p++;
            const size_t length = (packet & 0x7F) + 1u;
            const size_t take = std::min(length - skip, size_t(h.width - x));
            if (packet & 0x80) {
                for (size_t i = 0; i < take; ++i, out += pixelBytes) std::memcpy(out, p, size_t(pixelBytes));
            } else {
                std::memcpy(out, p + skip * pixelBytes, take * pixelBytes);
                out += take * pixelBytes;
            }
            x += int(take);
            if (x < h.width) p += (packet & 0x80 ? 1 : length) * size_t(pixelBytes);
        }
        return decoded.data();
    };
    const bool topDown = h.descriptor & 0x20, rightToLeft = h.descriptor & 0x10;
    const int planes = PlanesOf(mode);
    const int strip = ImageBuilder::kStripRows;
    for (int y = 0; y < h.height; y += strip) {
        const int n = std::min(strip, h.height - y);
        uint8_t* rows = builder.Rows(y, n);
        uint8_t* alphaRows = alpha ? builder.AlphaRows(y, n) : nullptr;
        for (int i = 0; i < n; ++i) {
            const int fy = topDown ? y + i : h.height - 1 - (y + i);
            const uint8_t* src = fileRow(fy);
            uint8_t* dst = rows + size_t(i) * h.width * planes;
            uint8_t* a = alpha ? alphaRows + size_t(i) * h.width : nullptr;
            for (int x = 0; x < h.width; ++x) {
                const uint8_t* p = src + size_t(rightToLeft ? h.width - 1 - x : x) * pixelBytes;
                if (grey) {
                    dst[x] = p[0];
                    if (a) a[x] = p[1];
                    continue;
                }
                uint8_t rgba[4] = {0, 0, 0, 255};
                if (mapped) {
                    const int index = p[0] - h.mapFirst;  // one outside the map is black
                    if (index >= 0 && index < h.mapLength) Colour(map + size_t(index) * mapBytes, h.mapBits, rgba);
                } else {
                    Colour(p, h.bits, rgba);
                }
                std::memcpy(dst + 3 * x, rgba, 3);
                if (a) a[x] = rgba[3];
            }
        }
        builder.Done(y, n);
    }
    return true;
}

}  // namespace fhost
