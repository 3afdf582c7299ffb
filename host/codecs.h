// Inside the image file module: the encoders take strips of rows in their own mode from an
// ImageStrips. (The readers are in image_decode.h.)
#ifndef FHOST_CODECS_H
#define FHOST_CODECS_H

#include "files.h"
#include "image.h"

#include <string>
#include <vector>

namespace fhost {

// Rows of an image in another mode, a strip at a time (no copy when the modes agree).
class ImageStrips {
public:
    ImageStrips(const Image& image, Mode mode) : image_(image), mode_(mode) {}
    static constexpr int kRows = 64;
    // Rows y .. y + count - 1 in `mode`, packed (width x planes bytes a row).
    const uint8_t* Rows(int y, int count);
    // The same rows with the image's alpha after each pixel's samples (the image must have alpha).
    const uint8_t* RowsWithAlpha(int y, int count);
    size_t rowBytes() const { return size_t(image_.width) * PlanesOf(mode_); }

private:
    const Image& image_;
    Mode mode_;
    std::vector<uint8_t> strip_, interleaved_;
};

// PNG written as 8-bit grey or RGB, with the image's alpha when it has some (grey and alpha, RGBA),
// and the resolution in a pHYs chunk (codec_png.cpp).
bool PngEncode(const Image& image, AtomicFileWriter& out, std::string& error);

// BMP written as 24-bit BGR with the resolution in its header (codec_bmp.cpp).
bool BmpEncode(const Image& image, AtomicFileWriter& out, std::string& error);

}  // namespace fhost

#endif
