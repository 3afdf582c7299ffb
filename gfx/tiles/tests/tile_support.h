// Tile blocks for the codec tests: every tile shape the engine uses, cut from the suite's photo,
// and blocks of chosen or random bytes.
#ifndef GFX_TILES_TESTS_TILE_SUPPORT_H
#define GFX_TILES_TESTS_TILE_SUPPORT_H

#include <cstdint>
#include <string>
#include <vector>

namespace tiletest {

constexpr int32_t kBlock = 65536;   // B

struct TileShape {
    const char* name;
    int32_t type;       // ImageType
    int32_t width, height;
    int32_t rowBytes;
};

// The tile shapes of the image types: RGB and Lab 144 x 151, CMYK 128 x 128, grey, mask and
// 8-bit palette 256 x 256, one-bit 768 x 682.
const std::vector<TileShape>& TileShapes();

// A block of B bytes holding one tile of the shape cut from the photo (repeated mirrored where the
// tile passes its edge), starting at pixel (left, bottom); the slack after the last row holds
// 0xA5.  Empty when the photo cannot be read (the message says why).
std::vector<uint8_t> PhotoTile(const TileShape& shape, int left, int bottom, std::string* message);

// Bytes from a small deterministic generator.
class Random {
public:
    explicit Random(uint32_t seed) : s_(seed * 2654435761u + 1) {}
    uint32_t Next()
    {
        s_ ^= s_ << 13;
        s_ ^= s_ >> 17;
        s_ ^= s_ << 5;
        return s_;
    }
    uint8_t Byte() { return uint8_t(Next() >> 24); }
    int Below(int n) { return int(Next() % uint32_t(n)); }

private:
    uint32_t s_;
};

std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed);

// Reads a least-significant-bit-first stream one bit at a time.
struct SlowBitReader {
    const std::vector<uint8_t>& bytes;
    size_t bit = 0;
    bool Get(int width, uint32_t* v)
    {
        if (bit + size_t(width) > bytes.size() * 8) return false;
        *v = 0;
        for (int i = 0; i < width; ++i, ++bit) *v |= uint32_t((bytes[bit / 8] >> (bit % 8)) & 1) << i;
        return true;
    }
};

// Writes one, least significant bit first.
struct SlowBitWriter {
    std::vector<uint8_t> bytes;
    size_t bit = 0;
    void Put(uint32_t v, int width)
    {
        for (int i = 0; i < width; ++i, ++bit) {
            if (bit / 8 >= bytes.size()) bytes.push_back(0);
            if ((v >> i) & 1) bytes[bit / 8] |= uint8_t(1 << (bit % 8));
        }
    }
};

}  // namespace tiletest

#endif
