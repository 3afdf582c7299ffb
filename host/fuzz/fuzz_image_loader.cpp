// Fuzz target for fhost's image loader (built natively with libFuzzer, see CMakeLists.txt): the
// bytes go through DecodeImage as the host reads them: an input in its own mode with its raw rows
// left in place (a run), converted to CMYK with every row copied (--mode), and as a selection mask
// (grey, no alpha). Checks, beyond the sanitizers: the three agree on whether the file is read and
// on its size; a picture read is whole (every row, and an alpha plane of its size or none) and in
// the host's limits; raw rows left in place lie inside the bytes; a refusal says why; a PNG read
// with its image data checked ahead of libpng and without is read alike or refused in the same
// words (the check refuses only what libpng refuses, as libpng says it). Pictures go up
// to kMostPixels a read (the host's own limit is 268 megapixels: each input would cost seconds, and
// few would be tried), and the run's memory limit (tools/fuzz/targets.cmake: 512 MB for inputs of
// at most 4 KB) catches a reader that takes memory for what a file claims rather than for what its
// data holds (libjpeg's coefficients, a reader's own whole picture, ...).
#include "image_decode.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace fhost;

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

volatile uint8_t g_sink;

constexpr uint64_t kMostPixels = uint64_t(1) << 18;  // 512 x 512

struct Result {
    bool ok = false;
    int width = 0, height = 0;
};

Result Read(const uint8_t* data, size_t size, bool keepMode, Mode want, bool keepAlpha, RawRows* raw) {
    ImageBuilder builder(keepMode, want, keepAlpha);
    builder.LimitPixels(kMostPixels);
    std::string error;
    Result r;
    r.ok = DecodeImage(data, size, builder, error, raw);
    const Image& image = builder.image();
    if (!r.ok) {
        Check(!error.empty());
        Check(image.pixels.empty() && image.alpha.empty());
        Check(!raw || !raw->rows);
        return r;
    }
    r.width = image.width;
    r.height = image.height;
    Check(image.width >= 1 && image.height >= 1 && image.width <= kMaxImageSide && image.height <= kMaxImageSide);
    Check(uint64_t(image.width) * uint64_t(image.height) <= kMostPixels);
    Check(keepMode || image.mode == want);
    const size_t bytes = image.rowBytes() * size_t(image.height);
    if (raw && raw->rows) {
        Check(raw->rows >= data && size_t(raw->rows - data) <= size && size - size_t(raw->rows - data) >= bytes);
        Check(image.pixels.empty() == raw->leaveInPlace);
    }
    if (!image.pixels.empty() || !raw || !raw->rows) Check(image.pixels.size() == bytes);
    Check(image.alpha.empty() || image.alpha.size() == size_t(image.width) * image.height);
    Check(keepAlpha || image.alpha.empty());
    Check(image.fileSampleBits == 8 || image.fileSampleBits == 16);
    // Every byte is there to be read (AddressSanitizer watches each read).
    uint8_t fold = 0;
    for (uint8_t b : image.pixels) fold ^= b;
    for (uint8_t b : image.alpha) fold ^= b;
    g_sink = fold;
    return r;
}

// A PNG read with its image data checked ahead of libpng (as a large picture's is) and without.
void CheckPngAhead(const uint8_t* data, size_t size) {
    if (size < 8 || std::memcmp(data, "\x89PNG\r\n\x1a\n", 8) != 0) return;
    ImageBuilder ahead(true, Mode::RGB, true), direct(true, Mode::RGB, true);
    ahead.LimitPixels(kMostPixels);
    direct.LimitPixels(kMostPixels);
    std::string aheadError, directError;
    const bool aheadOk = PngDecode(data, size, ahead, aheadError, PngCheckAhead::Always);
    const bool directOk = PngDecode(data, size, direct, directError, PngCheckAhead::Never);
    Check(aheadOk == directOk && aheadError == directError);
    Check(!aheadOk || (ahead.image().pixels == direct.image().pixels && ahead.image().alpha == direct.image().alpha));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RawRows inPlace;
    inPlace.leaveInPlace = true;
    const Result run = Read(data, size, true, Mode::RGB, true, &inPlace);
    const Result converted = Read(data, size, false, Mode::CMYK, true, nullptr);
    RawRows maskRows;
    maskRows.leaveInPlace = true;
    const Result mask = Read(data, size, false, Mode::Grey, false, &maskRows);
    Check(run.ok == converted.ok && run.ok == mask.ok);
    Check(run.width == converted.width && run.width == mask.width);
    Check(run.height == converted.height && run.height == mask.height);
    CheckPngAhead(data, size);
    return 0;
}
