// Checks of packed device-independent bitmaps over their bytes.
#include "VxDibReader.h"

#include <cstdint>

namespace vx {

namespace {

// Reads four bytes at offset k as a little-endian value. The caller keeps p[k..k+3] in bounds:
// CheckDib reads only offsets below 20, inside the 40 bytes it has already required.
std::uint32_t U32(const unsigned char* p, unsigned k) {
    return static_cast<std::uint32_t>(p[k]) | static_cast<std::uint32_t>(p[k + 1]) << 8 |
           static_cast<std::uint32_t>(p[k + 2]) << 16 | static_cast<std::uint32_t>(p[k + 3]) << 24;
}
// The same bits taken as signed, so a stored 0xFFFFFFFF reads as -1 and the width or height test
// refuses it.
std::int32_t I32(const unsigned char* p, unsigned k) { return static_cast<std::int32_t>(U32(p, k)); }
unsigned U16(const unsigned char* p, unsigned k) { return static_cast<unsigned>(p[k]) | static_cast<unsigned>(p[k + 1]) << 8; }

const std::size_t kHeaderSize = 40;

}  // namespace

unsigned char CheckDib(const void* bytes, std::size_t length, DibForm form, DibLayout& layout) {
    if (!bytes || length < kHeaderSize) return 0;
    const unsigned char* h = static_cast<const unsigned char*>(bytes);
    const std::uint32_t headerSize = U32(h, 0);
    const std::int32_t width = I32(h, 4), height = I32(h, 8);
    const unsigned bitCount = U16(h, 14);
    const std::uint32_t compression = U32(h, 16);
    if (headerSize != kHeaderSize || compression != 0) return 0;
    if (bitCount != 24 && bitCount != 32) return 0;
    if (width <= 0 || height <= 0) return 0;
    const std::uint64_t w = static_cast<std::uint64_t>(width), rows = static_cast<std::uint64_t>(height);
    // Caps the 32-bit picture size. For example, 65536 x 65536 x 4 = 2^34 is refused. The cap also
    // keeps first + stride * rows far from 64-bit overflow.
    if (w * rows * 4 > 0xFFFFFFFFULL) return 0;
    // Rounds each row up to a whole 4-byte word. For example, 24 bits at width 3 gives (72 + 31)
    // >> 5 = 3 words, so 12 bytes, of which 9 hold pixels.
    const std::uint64_t stride = ((bitCount * w + 31) >> 5) * 4;
    const std::uint64_t first = kHeaderSize + (form == kDibResource && bitCount == 32 ? 4 : 0);
    // With kDibLengthUnknown the rows are not checked against any length.
    if (length != kDibLengthUnknown && first + stride * rows > length) return 0;
    // The layout is written only after every check has passed, so a refusal leaves it as it was.
    layout.width = static_cast<unsigned long>(w);
    layout.height = static_cast<unsigned long>(rows);
    layout.bitCount = bitCount;
    layout.stride = static_cast<unsigned long>(stride);
    layout.firstRow = static_cast<unsigned long>(first);
    return 1;
}

}  // namespace vx
