// Builds BMP files for the mixing-area tests: any depth, either header, any table and rows.
#ifndef COLOUR_TESTS_BMP_FIXTURE_H
#define COLOUR_TESTS_BMP_FIXTURE_H

#include <stddef.h>
#include <stdint.h>

#include <array>
#include <vector>

// Describes one file for MakeBmp. Fields are written as given, without checks, so tests can build
// both valid and broken files.
struct BmpSpec {
    int32_t width = 1, height = 1;
    int bits = 24;
    uint32_t headerSize = 40;             // 40, or 12 for the core header
    uint32_t compression = 0;
    uint16_t planes = 1;
    // Written only under a non-core header; the 12-byte header has no such field.
    uint32_t coloursUsed = 0;
    int32_t xPerMetre = 0, yPerMetre = 0;
    std::vector<std::array<uint8_t, 3>> table;  // blue, green, red
    // Pixel values by (x, y from the top row): 24 bits 0xRRGGBB, else the index or bit.
    std::vector<uint32_t> pixels;         // width x height, top row first
    int64_t pixelOffsetAdjust = 0;        // added to the computed data offset
};

// Bits per row rounded up to whole 32-bit words: width 5 at 4 bits is 20 bits, one word, 4 bytes.
inline uint64_t FixtureRowBytes(int64_t width, int bits) { return ((uint64_t(width) * bits + 31) / 32) * 4; }

// Little-endian: low byte first.
inline void Put16(std::vector<uint8_t>& v, uint32_t x)
{
    v.push_back(uint8_t(x));
    v.push_back(uint8_t(x >> 8));
}
inline void Put32(std::vector<uint8_t>& v, uint32_t x)
{
    Put16(v, x);
    Put16(v, x >> 16);
}

inline std::vector<uint8_t> MakeBmp(const BmpSpec& s)
{
    const bool core = s.headerSize == 12;
    // Core tables use 3-byte entries; the others use 4, with a zero fourth byte.
    const size_t entry = core ? 3 : 4;
    const uint64_t row = FixtureRowBytes(s.width, s.bits);
    // The data offset follows the headers and table, shifted by pixelOffsetAdjust, and is
    // truncated to 32 bits.
    const uint32_t offset = uint32_t(14 + s.headerSize + s.table.size() * entry + s.pixelOffsetAdjust);
    std::vector<uint8_t> v;
    v.push_back('B');
    v.push_back('M');
    // The file size assumes full rows, and non-positive heights count as zero rows.
    Put32(v, uint32_t(offset + row * uint64_t(s.height > 0 ? s.height : 0)));
    Put32(v, 0);
    Put32(v, offset);
    Put32(v, s.headerSize);
    if (core) {
        // The core header holds 16-bit sizes, so larger values are cut.
        Put16(v, uint32_t(s.width));
        Put16(v, uint32_t(s.height));
        Put16(v, s.planes);
        Put16(v, uint32_t(s.bits));
    } else {
        Put32(v, uint32_t(s.width));
        Put32(v, uint32_t(s.height));
        Put16(v, s.planes);
        Put16(v, uint32_t(s.bits));
        Put32(v, s.compression);
        Put32(v, 0);
        Put32(v, uint32_t(s.xPerMetre));
        Put32(v, uint32_t(s.yPerMetre));
        Put32(v, s.coloursUsed);
        Put32(v, 0);
        // Pads longer headers such as 124 bytes with zeros. A headerSize under 40 cuts off fields
        // just written.
        v.resize(14 + s.headerSize, 0);
    }
    for (const auto& e : s.table) {
        v.insert(v.end(), e.begin(), e.end());
        if (!core) v.push_back(0);
    }
    // Pads up to the data offset, filling any gap pixelOffsetAdjust opens.
    v.resize(offset, 0);
    // Without pixels, or with a non-positive size, only headers and table are written.
    if (s.pixels.empty() || s.width <= 0 || s.height <= 0) return v;
    for (int32_t y = s.height - 1; y >= 0; --y) {   // bottom row first
        std::vector<uint8_t> bytes(size_t(row), 0);
        for (int32_t x = 0; x < s.width; ++x) {
            const uint32_t p = s.pixels[size_t(y) * size_t(s.width) + size_t(x)];
            // Depths other than 1, 4, 8 and 24 leave the row as zero bytes.
            switch (s.bits) {
            case 24:
                bytes[x * 3] = uint8_t(p);
                bytes[x * 3 + 1] = uint8_t(p >> 8);
                bytes[x * 3 + 2] = uint8_t(p >> 16);
                break;
            case 8: bytes[x] = uint8_t(p); break;
            // Even x goes in the high nibble: indices 2 then 3 give byte 0x23.
            case 4: bytes[x / 2] |= uint8_t((p & 15) << ((x & 1) ? 0 : 4)); break;
            case 1:
                // Most significant bit first: x = 9 sets 0x40 in byte 1.
                if (p) bytes[x / 8] |= uint8_t(0x80 >> (x & 7));
                break;
            }
        }
        v.insert(v.end(), bytes.begin(), bytes.end());
    }
    return v;
}

#endif
