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
// without alpha. Rows that come in order, each once, are deflated a block at a time as they come
// (on the host's pool), so that the result is never held whole: the file's bytes are those
// PngEncode writes for the same rows. A row asked for again, or one that comes out of order, has
// the rows so far taken back into memory (inflated), where the rest is written. Finish writes the
// file into `out` (opened on the output, not yet written to) once every row came. Calls may come
// from several threads; each waits for the one before.
class PngRowWriter : public RowStore {
public:
    // Null for an image such a file does not hold as it stands (CMYK, alpha).
    static std::unique_ptr<PngRowWriter> Begin(const Image& shape, AtomicFileWriter& out, const std::string& path);
    ~PngRowWriter() override;
    bool Read(int y, int count, uint8_t* dst) override;
    bool Write(int y, int count, const uint8_t* src) override;
    std::string Error() const override;
    bool Finish(std::string& error) override;
    // The rows so far taken into memory (as a row out of order takes them), where the rest is then
    // written in place.
    uint8_t* HoldRows() override;

private:
    PngRowWriter(const Image& shape, AtomicFileWriter& out, const std::string& path);
    struct Job;
    struct Deflated {
        std::vector<uint8_t> bytes;
        unsigned long adler;
        size_t length;
    };
    bool StartBlock();
    bool EndBlock();
    bool DeflateJobs(bool endsTheStream);
    bool TakeRowsIntoMemory();

    AtomicFileWriter& out_;
    std::string path_;
    Image shape_;  // (its pixels are the rows only while Finish writes them from memory)
    size_t rowBytes_;
    int rowsPerBlock_, count_, group_;
    int next_ = 0;  // the row that is to come next, while rows come in order
    std::vector<std::unique_ptr<Job>> jobs_;  // blocks begun and not yet deflated
    int jobCount_ = 0;
    std::vector<uint8_t> tail_;          // the last bytes of the stream before the block under way
    std::vector<Deflated> deflated_;     // the blocks deflated, in order
    std::vector<uint8_t> whole_;         // every row, once they were taken into memory
    bool failed_ = false;
    std::string why_;
    mutable std::mutex mutex_;
};

// BMP written as 24-bit BGR with the resolution in its header (codec_bmp.cpp).
bool BmpEncode(const Image& image, AtomicFileWriter& out, std::string& error);

}  // namespace fhost

#endif
