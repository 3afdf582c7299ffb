/*
 * Collects the rows that the format readers decode into an Image, and picks the reader for a
 * file's bytes. A reader gives its size through Begin, BeginWith or BeginWithout, then for each
 * strip asks Rows and AlphaRows where to put it and calls Done; rows in a mode the image does not
 * keep go through a strip buffer and are converted in Done. DecodeImage then refuses any image
 * whose rows did not all arrive, and leaves the builder's image empty on every failure.
 */
#include "image_decode.h"

#include "image_formats.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>

namespace fhost {

const char* const kEndsTooEarly = "damaged image (the file ends too early)";

namespace {

std::string NoMemory(int width, int height, Mode mode) {
    return "not enough memory for a " + std::to_string(width) + " x " + std::to_string(height) + " " + ModeName(mode) +
           " image";
}

}  // namespace

// Checks run in this order: the host's limits, this builder's own pixel limit, then size-only
// mode. In size-only mode a size that passes both limits is recorded and still reported as a
// failure, so the reader stops before its data. A size refused by a limit leaves SizeFound false.
bool ImageBuilder::CheckSize(int64_t width, int64_t height, std::string& error) const {
    if (!CheckFileImageSize(width, height, error)) return false;
    if (uint64_t(width) * uint64_t(height) > mostPixels_) {
        error = "image size out of range: " + std::to_string(width) + " x " + std::to_string(height) +
                " pixels is more than this reader's limit of " + std::to_string(mostPixels_) + " pixels";
        return false;
    }
    if (sizeOnly_) {
        sizeFound_ = true;
        foundWidth_ = width, foundHeight_ = height;
        error = "(only the size was read)";
        return false;
    }
    return true;
}

uint64_t ImageBuilder::BytesFor(int width, int height, Mode fileMode, bool alpha) const {
    const uint64_t pixels = uint64_t(std::max(width, 0)) * uint64_t(std::max(height, 0));
    // The planes of the mode the image ends in, plus one for a kept alpha plane. For example, a
    // 100 x 50 file read into Grey with alpha kept takes 5000 * (1 + 1) = 10000 bytes. Negative
    // sides count as zero.
    return pixels * (uint64_t(PlanesOf(keepMode_ ? fileMode : want_)) + (alpha && keepAlpha_ ? 1 : 0));
}

bool ImageBuilder::Start(int width, int height, Mode fileMode, std::string& error) {
    fileMode_ = fileMode;
    alpha_ = false;
    external_ = false;
    done_ = 0;
    // This reset comes before the size check, so a refused size leaves an empty image and nothing
    // from an earlier picture.
    image_ = Image();
    if (!CheckSize(width, height, error)) return false;
    image_.width = width;
    image_.height = height;
    image_.mode = keepMode_ ? fileMode : want_;
    return true;
}

bool ImageBuilder::Begin(int width, int height, Mode fileMode, std::string& error, bool alpha) {
    if (!Start(width, height, fileMode, error)) return false;
    alpha_ = alpha;
    try {
        // Address space for the whole picture, memory only for the rows as they come.
        image_.pixels.reserve(image_.rowBytes() * size_t(height));
        if (alpha && keepAlpha_) image_.alpha.reserve(size_t(width) * size_t(height));
        // Rows in another mode are decoded into a strip of kStripRows rows in the file's mode and
        // converted in Done, so a reader hands at most that many rows at a time. Dropped alpha
        // likewise goes to a strip that each call overwrites.
        if (image_.mode != fileMode_) strip_.resize(size_t(width) * PlanesOf(fileMode_) * kStripRows);
        if (alpha && !keepAlpha_) alphaStrip_.resize(size_t(width) * kStripRows);
    } catch (const std::exception&) {
        image_ = Image();
        error = NoMemory(width, height, keepMode_ ? fileMode : want_);
        return false;
    }
    return true;
}

bool ImageBuilder::BeginWith(int width, int height, Mode fileMode, const uint8_t* pixels, std::string& error) {
    if (!Start(width, height, fileMode, error)) return false;
    try {
        // The rows are copied as they stand and the mode is set to the file's without conversion,
        // so this is for modes Keeps accepts.
        image_.pixels.assign(pixels, pixels + size_t(width) * height * PlanesOf(fileMode));
    } catch (const std::exception&) {
        image_ = Image();
        error = NoMemory(width, height, fileMode);
        return false;
    }
    image_.mode = fileMode;
    done_ = height;
    return true;
}

bool ImageBuilder::BeginWithout(int width, int height, Mode fileMode, std::string& error) {
    if (!Start(width, height, fileMode, error)) return false;
    image_.mode = fileMode;
    // There are no pixels at all: Complete accepts the image by done_ alone.
    external_ = true;
    done_ = height;
    return true;
}

uint8_t* ImageBuilder::Rows(int y, int count) {
    if (image_.mode != fileMode_) return strip_.data();
    // The pixels grow only to the end of the rows asked for, which is how memory follows the rows
    // as they arrive.
    const size_t need = image_.rowBytes() * size_t(y + count);
    if (image_.pixels.size() < need) image_.pixels.resize(need);  // within the reserved space
    return image_.row(y);
}

uint8_t* ImageBuilder::AlphaRows(int y, int count) {
    if (!keepAlpha_) return alphaStrip_.data();
    const size_t need = size_t(image_.width) * size_t(y + count);
    if (image_.alpha.size() < need) image_.alpha.resize(need);
    return image_.alpha.data() + size_t(image_.width) * y;
}

void ImageBuilder::Done(int y, int count) {
    if (image_.mode != fileMode_) {
        const size_t need = image_.rowBytes() * size_t(y + count);
        if (image_.pixels.size() < need) image_.pixels.resize(need);
        ConvertPixels(fileMode_, strip_.data(), image_.mode, image_.row(y), size_t(image_.width) * count);
    }
    done_ = std::max(done_, y + count);
}

bool ImageBuilder::Complete() const {
    if (done_ != image_.height || image_.empty()) return false;
    if (external_) return true;
    if (image_.pixels.size() != image_.rowBytes() * size_t(image_.height)) return false;
    return !alpha_ || !keepAlpha_ || image_.alpha.size() == size_t(image_.width) * image_.height;
}

bool DecodeImage(const uint8_t* data, size_t size, ImageBuilder& builder, std::string& error, RawRows* raw) {
    // Cleared first, so a caller never sees a pointer left from an earlier call; only the Netpbm
    // reader sets it.
    if (raw) raw->rows = nullptr;
    if (size == 0) {
        error = "empty file";
        return false;
    }
    bool ok = false;
    switch (DetectFileKind(data, size)) {
    case FileKind::Png: ok = PngDecode(data, size, builder, error); break;
    case FileKind::Jpeg: ok = JpegDecode(data, size, builder, error); break;
    case FileKind::Gif: ok = GifDecode(data, size, builder, error); break;
    case FileKind::Bmp: ok = BmpDecode(data, size, builder, error); break;
    case FileKind::Netpbm: ok = NetpbmDecode(data, size, builder, error, raw); break;
    case FileKind::Other: ok = TgaDecode(data, size, builder, error); break;
    }
    if (!ok) {
        if (raw) raw->rows = nullptr;
        builder.image() = Image();
        return false;
    }
    if (!builder.Complete()) {  // a reader's slip: never hand on a picture with rows missing
        builder.image() = Image();
        error = "damaged image (rows are missing)";
        return false;
    }
    return true;
}

}  // namespace fhost
