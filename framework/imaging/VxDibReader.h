// The checks of a packed device-independent bitmap before its pixels are read: a 40-byte header,
// 24 or 32 bits per pixel, no compression, positive sizes that an image can hold, and pixel rows
// that lie within the bytes given. Portable: works on the bytes alone, with no Windows header.
#pragma once

#include <cstddef>

namespace vx {

struct DibLayout {
    unsigned long width;     // pixels per row
    unsigned long height;    // rows (stored bottom-up: the last stored row is the top row)
    unsigned long bitCount;  // 24 (blue, green, red) or 32 (blue, green, red, alpha)
    unsigned long stride;    // bytes per stored row, padded to 4
    unsigned long firstRow;  // byte offset of the first stored row (the picture's bottom row)
};

enum DibForm {
    kDibResource,  // a bitmap resource: 32-bit rows start one 4-byte word after the header
    kDibPacked     // a packed bitmap in memory: rows start right after the header
};

// Length to pass when the caller vouches for the pixel rows and only the header can be checked.
const std::size_t kDibLengthUnknown = static_cast<std::size_t>(-1);

// 1 and the layout filled when bytes[0 .. length) hold a bitmap whose rows can be read; 0, with
// the layout untouched, otherwise. Refused: fewer than 40 bytes, a header size other than 40, a
// bit count other than 24 or 32, compression, a width or height of 0 or below (top-down rows), a
// picture of more than 2^32 - 1 bytes of 32-bit pixels, and rows running past the length.
unsigned char CheckDib(const void* bytes, std::size_t length, DibForm form, DibLayout& layout);

// The stored bytes of picture row y (0 = top row) of a checked bitmap.
inline const unsigned char* DibRow(const void* bytes, const DibLayout& layout, unsigned long y) {
    return static_cast<const unsigned char*>(bytes) + layout.firstRow +
           static_cast<std::size_t>(layout.height - 1 - y) * layout.stride;
}

}  // namespace vx
