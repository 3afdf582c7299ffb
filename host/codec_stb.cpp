// BMP, GIF, JPEG and TGA through stb_image.
#include "codecs.h"
#include "image_formats.h"

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_NO_HDR
#define STBI_NO_LINEAR
#define STBI_NO_STDIO
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wtype-limits"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wcast-function-type"
#pragma GCC diagnostic ignored "-Wdouble-promotion"
#endif
#include "stb_image.h"
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

#include <algorithm>
#include <cstring>
#include <memory>

namespace fhost {

bool StbDecode(FileReader& file, ImageBuilder& builder, std::string& error) {
    // stb_image takes the buffer length as an int, so a file past INT32_MAX bytes cannot be handed
    // to it; such a file is refused before any memory is allocated for its bytes.
    if (file.size() > uint64_t(INT32_MAX)) {
        error = "not a readable image (file too large)";
        return false;
    }
    // The whole file is read into memory, since with STBI_NO_STDIO stb_image decodes only from a
    // buffer.
    std::vector<uint8_t> bytes(size_t(file.size()));
    if (!file.ReadAt(0, bytes.data(), bytes.size(), error)) return false;
    // stb_image reads past the end of a BMP file as zeros: a cut file is found here.
    if (DetectFileKind(bytes.data(), bytes.size()) == FileKind::Bmp && !BmpPixelsFit(bytes.data(), bytes.size())) {
        error = "damaged image (the file ends too early)";
        return false;
    }
    // stbi_failure_reason gives the last failure's words; when it has none, the message says the
    // format is unknown.
    auto reason = [] { return std::string(stbi_failure_reason() ? stbi_failure_reason() : "unknown format"); };
    int w = 0, h = 0, n = 0;
    // Only the header is read here, so the size is checked before any pixel memory is allocated.
    if (!stbi_info_from_memory(bytes.data(), int(bytes.size()), &w, &h, &n)) {
        error = "not a readable image (" + reason() + ")";
        return false;
    }
    if (!ImageSizeInRange(w, h)) {
        error = "image size out of range";
        return false;
    }
    // n is the file's channel count (1 grey, 2 grey and alpha, 3 RGB, 4 RGBA); asking for 1 or 3
    // channels drops the alpha.
    const bool grey = n <= 2;
    // The deleter frees the pixels with stbi_image_free on every return below.
    std::unique_ptr<stbi_uc, void (*)(void*)> px(
        stbi_load_from_memory(bytes.data(), int(bytes.size()), &w, &h, &n, grey ? 1 : 3), stbi_image_free);
    if (!px) {
        error = "damaged image (" + reason() + ")";
        return false;
    }
    // The file's bytes are freed before the builder allocates the image, so both are never held at
    // once.
    std::vector<uint8_t>().swap(bytes);
    if (!builder.Begin(w, h, grey ? Mode::Grey : Mode::RGB, error)) return false;
    const size_t rowBytes = size_t(w) * (grey ? 1 : 3);
    // The rows are copied in strips of at most MaxRows: with h = 150 and MaxRows 64, the strips
    // are rows 0..63, 64..127 and 128..149 (22 rows).
    for (int y = 0; y < h; y += builder.MaxRows()) {
        const int rows = std::min(builder.MaxRows(), h - y);
        std::memcpy(builder.Rows(y, rows), px.get() + rowBytes * y, rowBytes * rows);
        builder.Done(y, rows);
    }
    return true;
}

}  // namespace fhost
