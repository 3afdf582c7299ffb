// BMP written by the host itself: 24-bit BGR rows, bottom row first, with the resolution in the
// header. (BMP files are read in decode_bmp.cpp.)
#include "codecs.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace fhost {
namespace {

void PutLe16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void PutLe32(uint8_t* p, uint32_t v) {
    PutLe16(p, v);
    PutLe16(p + 2, v >> 16);
}

}  // namespace

// Each row is rounded up to a multiple of 4 bytes: width 5 gives 15 bytes, padded to 16. Counting
// in 64 bits keeps the product from wrapping for large images.
uint64_t BmpFileBytes(int width, int height) {
    return 54 + uint64_t((size_t(width) * 3 + 3) & ~size_t(3)) * uint64_t(height);
}

bool BmpEncode(const Image& image, AtomicFileWriter& out, std::string& error) {
    ImageStrips strips(image, Mode::RGB);
    const size_t stride = (size_t(image.width) * 3 + 3) & ~size_t(3);
    const uint64_t pixelBytes = BmpFileBytes(image.width, image.height) - 54;
    // The header's size fields are 32-bit, so the pixels plus the 54 header bytes must fit in
    // 0xFFFFFFFF.
    if (pixelBytes > 0xFFFFFFFFull - 54) {
        error = "the image is too large for a BMP file";
        return false;
    }
    uint8_t head[54] = {'B', 'M'};
    PutLe32(head + 2, uint32_t(54 + pixelBytes));
    PutLe32(head + 10, 54);
    PutLe32(head + 14, 40);  // BITMAPINFOHEADER
    PutLe32(head + 18, uint32_t(image.width));
    PutLe32(head + 22, uint32_t(image.height));  // positive: bottom row first
    PutLe16(head + 26, 1);
    PutLe16(head + 28, 24);
    PutLe32(head + 34, uint32_t(pixelBytes));
    // Dots per inch become pixels per metre: 72 / 0.0254 = 2834.6, and adding 0.5 gives 2835. The
    // clamp keeps zero or absurd resolutions within the field.
    auto perMetre = [](double dpi) { return uint32_t(std::clamp(dpi / 0.0254 + 0.5, 1.0, 2.0e9)); };
    PutLe32(head + 38, perMetre(image.hres));
    PutLe32(head + 42, perMetre(image.vres));
    out.Write(head, sizeof head);

    std::vector<uint8_t> block;
    try {
        // Row padding is zeroed once; later strips write only the first width * 3 bytes of each
        // row, so the padding stays zero.
        block.assign(stride * ImageStrips::kRows, 0);
    } catch (const std::bad_alloc&) {
        error = "out of memory";
        return false;
    }
    // Strips from the bottom of the image up, each written bottom row first.
    for (int end = image.height; end > 0 && !out.failed(); end -= ImageStrips::kRows) {
        const int top = std::max(0, end - ImageStrips::kRows), n = end - top;
        const uint8_t* rows = strips.Rows(top, n);
        for (int i = 0; i < n; ++i) {
            // Rows are reversed inside the strip.
            const uint8_t* src = rows + size_t(n - 1 - i) * strips.rowBytes();
            uint8_t* dst = block.data() + size_t(i) * stride;
            for (int x = 0; x < image.width; ++x, src += 3, dst += 3) {
                // The red and blue bytes are swapped, because BMP stores each pixel as blue,
                // green, red.
                dst[0] = src[2];
                dst[1] = src[1];
                dst[2] = src[0];
            }
        }
        CountPixelBytes(stride * size_t(n));
        out.Write(block.data(), stride * size_t(n));
    }
    if (out.failed()) {
        error = "the file could not be written";
        return false;
    }
    return true;
}

}  // namespace fhost
