// Inside the image file module: the encoders take strips of rows in their own mode from an
// ImageStrips. (The readers are in image_decode.h.)
#ifndef FHOST_CODECS_H
#define FHOST_CODECS_H

#include "files.h"
#include "image.h"

#include <memory>
#include <mutex>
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

// A PNG file written from rows as a run's result comes (see RowStore), for a grey or RGB image
// without alpha. The rows are kept as they come, uncompressed, in memory of the picture's size (the
// system gives it pages only as rows fill it), where the filter may ask for them again and write
// them again in any order (Read, HoldRows; the Gaussian's column pass asks for every row once its
// row pass wrote them), and Finish deflates each row once, on the host's pool, into the bytes
// PngEncode writes for the same rows, written into `out` (opened on the output, not yet written
// to). Only past `budget` bytes of rows that came in order, each once, does the writer deflate the
// earliest blocks of them as the rows come and give their memory back, so that a picture of
// hundreds of megapixels is not held whole; a row of those asked for again, or one that comes out
// of order, then has them inflated back into memory first. Calls may come from several threads;
// each waits for the one before.
class PngRowWriter : public RowStore {
public:
    // Null for an image such a file does not hold as it stands (CMYK, alpha), or when the memory for
    // its rows cannot be had.
    static std::unique_ptr<PngRowWriter> Begin(const Image& shape, AtomicFileWriter& out, const std::string& path,
                                               size_t budget = kRowsInMemory);
    ~PngRowWriter() override;
    bool Read(int y, int count, uint8_t* dst) override;
    bool Write(int y, int count, const uint8_t* src) override;
    std::string Error() const override;
    bool Finish(std::string& error) override;
    // Every row in memory, read and changed in place from here on (rows that were deflated are
    // inflated back first).
    uint8_t* HoldRows() override;
    // The same for a picture within the budget (where every row stays in memory anyway).
    uint8_t* Rows() override { return rowBytes_ * size_t(height_) <= budget_ ? HoldRows() : nullptr; }

private:
    PngRowWriter(const Image& shape, AtomicFileWriter& out, const std::string& path, size_t budget);
    struct Deflated {
        std::vector<uint8_t> bytes;
        unsigned long adler;
        size_t length;
    };
    bool Spill();
    bool HoldEveryRow();

    AtomicFileWriter& out_;
    std::string path_;
    Image shape_;  // the picture's size, mode and resolution (no pixels)
    size_t rowBytes_;
    int height_;
    int rowsPerBlock_;
    size_t budget_;
    uint8_t* rows_ = nullptr;  // every row's place, rows_ + y x rowBytes_
    int next_ = 0;             // the row that is to come next, while rows come in order
    bool held_ = false;        // rows come and are asked for in any order: every one stays in memory
    int spilled_ = 0;          // rows [0, spilled_) are deflated (a number of whole blocks) ...
    uint8_t* givenBack_ = nullptr;  // ... and the pages below this went back to the system
    std::vector<Deflated> deflated_;  // their blocks, in order
    std::vector<uint8_t> tail_;       // the last bytes of the stream before row spilled_
    bool failed_ = false;
    std::string why_;
    mutable std::mutex mutex_;
};

// Bytes of PNG image data deflated since the process began (each row of a PNG file written once
// counts once; the tests count it).
uint64_t PngBytesDeflated();

// BMP written as 24-bit BGR with the resolution in its header (codec_bmp.cpp), whatever the
// image's mode; BmpFileBytes: the bytes of the file it writes for a picture of that size.
bool BmpEncode(const Image& image, AtomicFileWriter& out, std::string& error);
uint64_t BmpFileBytes(int width, int height);

}  // namespace fhost

#endif
