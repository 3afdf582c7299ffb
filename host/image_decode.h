// Reading image files from their bytes: PNG (libpng), JPEG (libjpeg-turbo), and GIF, TGA, BMP and
// Netpbm (our own readers). Portable C++ with no Windows header: the host hands it a file mapped
// into memory, the native fuzz build hands it anything at all.
//
// Every reader refuses a file that ends before its picture does, and takes memory for the picture
// only as far as the file holds it: the header is checked against what the file's length can hold,
// run-length and LZW data is walked through (its codes, not their pixels, and only as far as they
// go), and an interlaced PNG's data, or compressed data that would take far more memory as a
// picture than it takes in the file (ChecksAhead), decoded without being kept before the picture
// takes memory; then the rows of the image take it as they arrive (never zero-filled ahead), and a
// whole picture of the reader's own (an interlaced one) only once the data has shown that it holds
// that much.
#ifndef FHOST_IMAGE_DECODE_H
#define FHOST_IMAGE_DECODE_H

#include "image.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fhost {

// Builds an image from rows a reader hands over top row first, a strip at a time, converting them
// to the wanted mode on the way. Alpha, when the file has it, goes into the image's alpha plane.
class ImageBuilder {
public:
    // keepMode: the image keeps the file's mode; otherwise it is converted to `want`. keepAlpha:
    // false drops a file's alpha (a selection mask has none).
    ImageBuilder(bool keepMode, Mode want, bool keepAlpha = true)
        : keepMode_(keepMode), keepAlpha_(keepAlpha), want_(want) {}

    // Whether a picture of this size is read: within the host's limits (CheckFileImageSize) and the
    // builder's own (LimitPixels). False with the reason; and false once the size is known when the
    // builder wants only that (SizeOnly).
    bool CheckSize(int64_t width, int64_t height, std::string& error) const;
    // Only the picture's size is wanted: every reader checks it (CheckSize) as soon as its header
    // is read, before the work of its data, and the reading ends there. SizeFound then has it.
    void SizeOnly() { sizeOnly_ = true; }
    bool SizeFound(int& width, int& height) const {
        width = int(foundWidth_), height = int(foundHeight_);
        return sizeFound_;
    }
    // A lower limit than the host's on the pixels of a picture (the fuzz target's, so that each
    // input costs little); a larger picture is refused as out of range.
    void LimitPixels(uint64_t most) { mostPixels_ = most; }
    // The memory the image of a picture of this size takes (its pixels in the mode it keeps, and
    // the alpha plane when it keeps one).
    uint64_t BytesFor(int width, int height, Mode fileMode, bool alpha) const;

    // Starts an image of this size whose rows come in `fileMode` (with alpha when `alpha`). False,
    // with the reason, when the size is outside the host's limits (CheckSize) or there is no
    // memory for it. Only address space is taken here: the rows take memory as they arrive.
    bool Begin(int width, int height, Mode fileMode, std::string& error, bool alpha = false);
    // Whether the image keeps rows of this mode as they are.
    bool Keeps(Mode fileMode) const { return keepMode_ || want_ == fileMode; }
    // The whole image at once from rows in the file's mode that it keeps (see Keeps): one copy.
    bool BeginWith(int width, int height, Mode fileMode, const uint8_t* pixels, std::string& error);
    // The image's size and mode only, for rows the image keeps that stay where they are (no pixels).
    bool BeginWithout(int width, int height, Mode fileMode, std::string& error);

    // Rows go in strips of at most this many rows.
    static constexpr int kStripRows = 64;
    // Where rows y .. y + count - 1 go, packed, in the file's mode (y: the first row not yet done).
    uint8_t* Rows(int y, int count);
    // Where those rows' alpha goes (one byte a pixel); dropped when the image keeps none.
    uint8_t* AlphaRows(int y, int count);
    // Those rows are there: converted into the image when the modes differ.
    void Done(int y, int count);
    // Every row has arrived.
    bool Complete() const;

    void SetFileSampleBits(int bits) { image_.fileSampleBits = bits; }
    void SetResolution(double hres, double vres) {
        if (hres > 0) image_.hres = hres;
        if (vres > 0) image_.vres = vres;
    }
    Image& image() { return image_; }
    Mode fileMode() const { return fileMode_; }
    bool alpha() const { return alpha_; }
    bool keepsAlpha() const { return keepAlpha_; }

private:
    bool Start(int width, int height, Mode fileMode, std::string& error);
    bool keepMode_, keepAlpha_;
    Mode want_;
    uint64_t mostPixels_ = kMaxFilePixels;
    bool sizeOnly_ = false;
    mutable bool sizeFound_ = false;
    mutable int64_t foundWidth_ = 0, foundHeight_ = 0;
    Mode fileMode_ = Mode::RGB;
    bool alpha_ = false;
    bool external_ = false;  // BeginWithout: the rows are elsewhere
    int done_ = 0;
    Image image_;
    std::vector<uint8_t> strip_, alphaStrip_;
};

// Raw Netpbm rows (PAM, PGM, PPM) that the builder keeps as they stand, where the caller wants them
// left in its buffer (a file mapped into memory): `rows` points at them in the buffer.
struct RawRows {
    bool leaveInPlace = false;  // true: the builder only gets the size (BeginWithout); else a copy
    const uint8_t* rows = nullptr;
};

// Decodes an image file's bytes, the kind found by its content. `raw` (optional): see RawRows.
// False with the reason ("damaged image (...)", "not a readable image (...)", "image size ...").
bool DecodeImage(const uint8_t* data, size_t size, ImageBuilder& builder, std::string& error, RawRows* raw = nullptr);

// The readers of each kind (decode_*.cpp), on the whole file's bytes.
// A PNG's image data is taken once without being kept, as libpng takes it, before the picture takes
// memory: when the picture needs it (interlaced, or far larger than its data: ChecksAhead), always,
// or never. A file it refuses is one libpng refuses, in the same words (the tests and the fuzz
// target read files both ways).
enum class PngCheckAhead { WhenNeeded, Always, Never };
bool PngDecode(const uint8_t* data, size_t size, ImageBuilder& builder, std::string& error,
               PngCheckAhead checkAhead = PngCheckAhead::WhenNeeded);
bool JpegDecode(const uint8_t* data, size_t size, ImageBuilder& builder, std::string& error);
bool GifDecode(const uint8_t* data, size_t size, ImageBuilder& builder, std::string& error);
bool BmpDecode(const uint8_t* data, size_t size, ImageBuilder& builder, std::string& error);
bool TgaDecode(const uint8_t* data, size_t size, ImageBuilder& builder, std::string& error);
// PAM, PGM, PPM (raw), plain PBM, PGM and PPM (P1, P2, P3) and raw PBM (P4).
bool NetpbmDecode(const uint8_t* data, size_t size, ImageBuilder& builder, std::string& error, RawRows* raw);

// What a reader has to tell the user about a setting of the host's it could not use (a
// FHOST_JPEG_MEMORY that names no number of megabytes, in whose place the host's own limit was
// used), once in the process: the words the first time, then empty. The host prints them as a note.
std::string TakeSettingNote();

// The message for a file that ends before its picture does.
extern const char* const kEndsTooEarly;

// A picture that would take more memory than this many times the bytes of the data that codes it
// (compressed data that can code much in few bytes: deflate, JPEG's entropy-coded data) is decoded
// once without being kept before it takes memory, so that data that ends early or turns bad is
// refused at the cost of its own bytes, not of the picture they claim.
constexpr uint64_t kCheckAheadRatio = 64;
inline bool ChecksAhead(uint64_t pictureBytes, uint64_t dataBytes) {
    return pictureBytes / kCheckAheadRatio > dataBytes;
}

}  // namespace fhost

#endif
