// Inside the image file module: the decoders fill an image strip by strip through an ImageBuilder,
// which converts to the wanted mode on the way; the encoders take strips in their own mode from an
// ImageStrips.
#ifndef FHOST_CODECS_H
#define FHOST_CODECS_H

#include "files.h"
#include "image.h"

#include <string>
#include <vector>

namespace fhost {

class ImageBuilder {
public:
    // keepMode: the image keeps the file's mode; otherwise it is converted to `want`.
    ImageBuilder(bool keepMode, Mode want) : keepMode_(keepMode), want_(want) {}

    // Allocates the image for a file of this size and mode.
    bool Begin(int width, int height, Mode fileMode, std::string& error);
    // Whether the image keeps rows of this mode as they are.
    bool Keeps(Mode fileMode) const { return keepMode_ || want_ == fileMode; }
    // The whole image at once from rows in the file's mode that it keeps (see Keeps): one copy,
    // nothing zero-filled first.
    bool BeginWith(int width, int height, Mode fileMode, const uint8_t* pixels, std::string& error);
    // The image's size and mode only, for rows the image keeps that stay where they are (no pixels).
    bool BeginWithout(int width, int height, Mode fileMode, std::string& error);
    // At most this many rows go into one Rows / Done pair.
    int MaxRows() const;
    // Where rows y .. y + count - 1 go, packed, in the file's mode.
    uint8_t* Rows(int y, int count);
    // Those rows are there: converted into the image when the modes differ.
    void Done(int y, int count);
    Image& image() { return image_; }
    Mode fileMode() const { return fileMode_; }

private:
    bool keepMode_;
    Mode want_;
    Mode fileMode_ = Mode::RGB;
    Image image_;
    std::vector<uint8_t> strip_;
};

// Rows of an image in another mode, a strip at a time (no copy when the modes agree).
class ImageStrips {
public:
    ImageStrips(const Image& image, Mode mode) : image_(image), mode_(mode) {}
    static constexpr int kRows = 64;
    // Rows y .. y + count - 1 in `mode`, packed (width x planes bytes a row).
    const uint8_t* Rows(int y, int count);
    size_t rowBytes() const { return size_t(image_.width) * PlanesOf(mode_); }

private:
    const Image& image_;
    Mode mode_;
    std::vector<uint8_t> strip_;
};

// PNG through libpng (codec_png.cpp): every colour type and bit depth, interlaced or not, read as
// 8-bit grey or RGB (alpha and transparency dropped, 16-bit samples rounded to 8) with the
// resolution of its pHYs chunk; written as 8-bit grey or RGB with the resolution in a pHYs chunk.
bool PngDecode(FileReader& file, ImageBuilder& builder, std::string& error);
bool PngEncode(const Image& image, AtomicFileWriter& out, std::string& error);

// BMP written as 24-bit BGR with the resolution in its header (codec_bmp.cpp).
bool BmpEncode(const Image& image, AtomicFileWriter& out, std::string& error);

// stb_image: BMP, GIF (the first picture), JPEG and TGA.
bool StbDecode(FileReader& file, ImageBuilder& builder, std::string& error);

}  // namespace fhost

#endif
