// PNG written through libpng, linked into the host (built with it from Debian's source; see
// CMakeLists.txt): libpng takes a strip of rows at a time. Nothing is registered or loaded. (PNG
// files are read in decode_png.cpp.)
#include "codecs.h"
#include "png_guard.h"

#include <algorithm>
#include <cstring>

namespace fhost {
namespace {

using namespace pngguard;

void WriteData(png_structp png, png_bytep data, size_t n) {
    auto* out = static_cast<AtomicFileWriter*>(png_get_io_ptr(png));
    if (!out->Write(data, n)) png_error(png, "the file could not be written");
}

void FlushNothing(png_structp) {}

struct WriteStruct {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~WriteStruct() {
        if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
    }
};

// IDAT chunks written this many bytes at a time.
constexpr size_t kDataBlock = 256 * 1024;

}  // namespace

bool PngEncode(const Image& image, AtomicFileWriter& out, std::string& error) {
    const Mode mode = image.mode == Mode::Grey ? Mode::Grey : Mode::RGB;
    const bool alpha = image.alpha.size() == size_t(image.width) * size_t(image.height) && !image.alpha.empty();
    ImageStrips strips(image, mode);
    const size_t rowBytes = size_t(image.width) * (PlanesOf(mode) + (alpha ? 1 : 0));
    Context ctx{};
    WriteStruct ws;
    ws.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &ctx, OnError, OnWarning);
    if (ws.png) ws.info = png_create_info_struct(ws.png);
    if (!ws.info) {
        error = "out of memory";
        return false;
    }
    png_structp png = ws.png;
    png_infop info = ws.info;
    png_set_write_fn(png, &out, WriteData, FlushNothing);
    // The resolution in pixels a metre.
    auto perMetre = [](double dpi) { return png_uint_32(std::clamp(dpi / 0.0254 + 0.5, 1.0, 2147483647.0)); };
    const png_uint_32 xPerMetre = perMetre(image.hres), yPerMetre = perMetre(image.vres);
    const bool ok = Guarded(png, [&] {
        png_set_IHDR(png, info, png_uint_32(image.width), png_uint_32(image.height), 8,
                     mode == Mode::Grey ? (alpha ? PNG_COLOR_TYPE_GRAY_ALPHA : PNG_COLOR_TYPE_GRAY)
                                        : (alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB),
                     PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_set_pHYs(png, info, xPerMetre, yPerMetre, PNG_RESOLUTION_METER);
        // Rows unfiltered at zlib's default level (6), as vips and most programs write
        // photographs by default.
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
        png_set_compression_level(png, 6);
        png_set_compression_buffer_size(png, kDataBlock);
        png_write_info(png, info);
        for (int y = 0; y < image.height; y += ImageStrips::kRows) {
            const int n = std::min(ImageStrips::kRows, image.height - y);
            const uint8_t* rows = alpha ? strips.RowsWithAlpha(y, n) : strips.Rows(y, n);
            for (int i = 0; i < n; ++i) png_write_row(png, rows + size_t(i) * rowBytes);
        }
        png_write_end(png, nullptr);
    });
    if (!ok) {
        const char* m = ctx.message;
        error = Contains(m, "memory") ? "out of memory" : out.failed() ? "the file could not be written" : m;
        return false;
    }
    return true;
}

}  // namespace fhost
