// BMP files built byte by byte for the tests, so that each case can be a little wrong in its own way.
#ifndef FILTERS_TESTS_BMP_BUILDER_H
#define FILTERS_TESTS_BMP_BUILDER_H

#include <stdint.h>

#include <string>
#include <vector>

struct BmpSpec {
    int32_t width = 4, height = 4;
    uint16_t planes = 1, bits = 8;
    uint32_t headerSize = 40;        // 12: the core header
    uint32_t compression = 0;
    uint32_t coloursUsed = 0;
    int32_t xPelsPerMeter = 0, yPelsPerMeter = 0;
    std::vector<uint32_t> palette;   // 0x00RRGGBB; written 4 bytes an entry (3 after a core header)
    int64_t pixelOffset = -1;        // -1: right after the palette
    std::vector<uint8_t> gap;        // bytes between the palette and the pixel offset
    std::vector<uint8_t> rows;       // the pixel bytes as stored (bottom row first, padded)
    uint16_t type = 0x4D42;
};

std::vector<uint8_t> BuildBmp(const BmpSpec& spec);

// Row bytes of a stored row.
inline int StoredRowBytes(int width, int bits) { return ((width * bits + 31) / 32) * 4; }

// A grey palette of n entries (i, i, i).
std::vector<uint32_t> GreyPalette(int n = 256);

// An 8-bit brush whose rows (top row first, width bytes each) become the stored rows.
BmpSpec BrushSpec(int width, int height, const std::vector<uint8_t>& topDownCoverage);

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadBytes(const std::string& path);

#endif
