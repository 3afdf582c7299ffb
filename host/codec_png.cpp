// PNG through libpng, linked into the host (built with it from Debian's source; see CMakeLists.txt).
// The reader hands libpng the file through a buffer and takes the rows one at a time, already 8-bit
// grey or RGB, straight into the image's rows (or the builder's strip); the writer hands libpng a
// strip of rows at a time. Nothing is registered or loaded.
#include "codecs.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <new>

namespace fhost {
namespace {

// libpng reports an error by calling the error function, which does not return: it jumps back to
// the setjmp in Guarded, past libpng's frames and the callbacks'. Whatever runs under Guarded (the
// body, the callbacks) therefore keeps no object that needs destroying across a call into libpng:
// everything that owns memory lives in the caller, and the context holds plain data.
struct Context {
    char message[256];  // libpng's error, or the callback's own words
    char warning[256];  // the last warning (libpng explains a refused header in warnings first)
    png_uint_32 ioState;  // what libpng was reading when the error came (png_get_io_state)
};

void CopyText(char (&dst)[256], const char* text) {
    std::strncpy(dst, text ? text : "", sizeof dst - 1);
    dst[sizeof dst - 1] = '\0';
}

[[noreturn]] void OnError(png_structp png, png_const_charp message) {
    auto* ctx = static_cast<Context*>(png_get_error_ptr(png));
    CopyText(ctx->message, message);
    ctx->ioState = png_get_io_state(png);
    png_longjmp(png, 1);
}

void OnWarning(png_structp png, png_const_charp message) {
    CopyText(static_cast<Context*>(png_get_error_ptr(png))->warning, message);
}

// Runs `body` with libpng's errors caught: false when libpng (or a callback) reported one. Never
// inlined (it calls setjmp), so the jump lands in this frame.
template <class Body>
__attribute__((noinline)) bool Guarded(png_structp png, Body&& body) {
    if (setjmp(png_jmpbuf(png))) return false;
    body();
    return true;
}

bool Contains(const char* text, const char* part) { return std::strstr(text, part) != nullptr; }

// Why libpng refused a file, in the host's words where it has them ("damaged image (...)").
// libpng's messages about a chunk begin with the chunk's name ("PLTE: CRC error").
std::string ReadError(const Context& ctx) {
    const char* m = ctx.message;
    if (Contains(m, "memory")) return "out of memory";
    if (Contains(m, "Invalid IHDR data")) {
        const char* w = ctx.warning;
        if (Contains(w, "width") || Contains(w, "height")) return "image size out of range";
        if (Contains(w, "bit depth") || Contains(w, "color type")) return "damaged image (unsupported pixel format)";
        return "damaged image (bad header)";
    }
    const bool inHeader = (ctx.ioState & PNG_IO_MASK_LOC) == PNG_IO_CHUNK_HDR;
    // A length or a size past 2^31 - 1: the chunk's length in a chunk header, else IHDR's width or height.
    if (Contains(m, "unsigned integer out of range")) return inHeader ? "damaged image (bad chunk length)" : "image size out of range";
    const std::string chunk = std::strlen(m) > 6 && m[4] == ':' && m[5] == ' ' ? std::string(m, 4) : "";
    const char* text = chunk.empty() ? m : m + 6;
    std::string why = m;
    if (Contains(m, "CRC error")) {
        why = chunk == "IHDR" ? "bad checksum in the header"
              : chunk == "PLTE" ? "bad checksum in the palette"
              : chunk == "IDAT" ? "bad checksum in the image data"
                                : "bad checksum in the " + chunk + " chunk";
    } else if (Contains(m, "Not enough image data")) {
        why = "the image data ends too early";
    } else if (Contains(m, "Missing PLTE")) {
        why = "no palette";
    } else if (Contains(m, "bad adaptive filter")) {
        why = "bad row filter";
    } else if (Contains(m, "unhandled critical chunk")) {
        why = "unknown critical chunk " + chunk;
    } else if (chunk == "IEND") {
        why = "no picture in the file";
    } else if (chunk == "PLTE") {
        why = "bad palette";
    } else if (chunk == "IDAT") {
        why = std::string("bad image data: ") + text;  // zlib's words
    } else if (!chunk.empty()) {
        why = chunk + " chunk " + text;  // "out of place", "invalid", ...
    }
    return "damaged image (" + why + ")";
}

// The file's bytes in order, a block at a time, for libpng's reads.
struct Source {
    FileReader* file;
    uint8_t* buffer;
    size_t capacity;
    size_t pos = 0, end = 0;
    uint64_t next = 0;  // file offset of the byte after buffer[end - 1]
    bool readFailed = false;

    // Exactly `n` bytes into `dst`; false when the file has fewer left or cannot be read.
    bool Read(uint8_t* dst, size_t n) {
        for (;;) {
            const size_t take = std::min(n, end - pos);
            std::memcpy(dst, buffer + pos, take);
            pos += take;
            dst += take;
            n -= take;
            if (!n) return true;
            const size_t get = size_t(std::min<uint64_t>(file->size() - next, capacity));
            if (!get) return false;
            std::string ignored;
            // Large reads go straight to libpng's memory, the rest through the buffer.
            uint8_t* to = n >= capacity ? dst : buffer;
            const size_t count = n >= capacity ? std::min(n, get) : get;
            if (!file->ReadAt(next, to, count, ignored)) {
                readFailed = true;
                return false;
            }
            next += count;
            if (to == dst) {
                dst += count;
                n -= count;
                if (!n) return true;
            } else {
                pos = 0;
                end = count;
            }
        }
    }
};

void ReadData(png_structp png, png_bytep dst, size_t n) {
    auto* src = static_cast<Source*>(png_get_io_ptr(png));
    if (!src->Read(dst, n)) png_error(png, src->readFailed ? "the file could not be read" : "the file ends too early");
}

void WriteData(png_structp png, png_bytep data, size_t n) {
    auto* out = static_cast<AtomicFileWriter*>(png_get_io_ptr(png));
    if (!out->Write(data, n)) png_error(png, "the file could not be written");
}

void FlushNothing(png_structp) {}

struct ReadStruct {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~ReadStruct() {
        if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }
};

struct WriteStruct {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~WriteStruct() {
        if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
    }
};

// What the reader learns from the chunks before the image data.
struct Header {
    png_uint_32 width = 0, height = 0;
    int channels = 0, depth = 0;  // after the transformations
    size_t rowBytes = 0;          // after the transformations
    bool interlaced = false, sizeInRange = false;
    png_uint_32 xPerMetre = 0, yPerMetre = 0;
};

constexpr size_t kReadBlock = 1 << 20;
// IDAT chunks written, and compressed data read, this many bytes at a time.
constexpr size_t kDataBlock = 256 * 1024;

}  // namespace

bool PngDecode(FileReader& file, ImageBuilder& builder, std::string& error) {
    Context ctx{};
    std::vector<uint8_t> block;
    try {
        block.resize(kReadBlock);
    } catch (const std::bad_alloc&) {
        error = "out of memory";
        return false;
    }
    Source src{&file, block.data(), block.size()};
    ReadStruct rs;
    rs.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &ctx, OnError, OnWarning);
    if (rs.png) rs.info = png_create_info_struct(rs.png);
    if (!rs.info) {
        error = "out of memory";
        return false;
    }
    png_structp png = rs.png;
    png_infop info = rs.info;
    png_set_read_fn(png, &src, ReadData);

    // The chunks up to the image data: the header, the palette and the resolution; the other
    // ancillary chunks (colour profiles, text, transparency, ...) are passed over. Then the
    // transformations that make every kind of file 8-bit grey or RGB: palettes looked up, grey of
    // 1, 2 and 4 bits scaled to 0..255, 16-bit samples rounded to 8, alpha dropped.
    Header h;
    const bool headerOk = Guarded(png, [&] {
        static const png_byte kPhys[] = {'p', 'H', 'Y', 's', '\0'};
        png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
        png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_AS_DEFAULT, kPhys, 1);
        png_set_compression_buffer_size(png, kDataBlock);
        png_read_info(png, info);
        h.width = png_get_image_width(png, info);
        h.height = png_get_image_height(png, info);
        h.sizeInRange = h.width <= png_uint_32(kMaxImageSide) && h.height <= png_uint_32(kMaxImageSide) &&
                        ImageSizeInRange(long(h.width), long(h.height));
        if (!h.sizeInRange) return;
        const int colour = png_get_color_type(png, info);
        const int depth = png_get_bit_depth(png, info);
        if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
        if (colour == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
        if (depth == 16) png_set_scale_16(png);
        png_set_strip_alpha(png);
        h.interlaced = png_set_interlace_handling(png) > 1;
        png_read_update_info(png, info);
        h.channels = png_get_channels(png, info);
        h.depth = png_get_bit_depth(png, info);
        h.rowBytes = png_get_rowbytes(png, info);
        int unit = 0;
        if (!png_get_pHYs(png, info, &h.xPerMetre, &h.yPerMetre, &unit) || unit != PNG_RESOLUTION_METER)
            h.xPerMetre = h.yPerMetre = 0;
    });
    if (!headerOk) {
        error = ReadError(ctx);
        return false;
    }
    if (!h.sizeInRange) {
        error = "image size out of range";
        return false;
    }
    const int width = int(h.width), height = int(h.height);
    const Mode mode = h.channels == 1 ? Mode::Grey : Mode::RGB;
    const size_t outRow = size_t(width) * PlanesOf(mode);
    if (h.depth != 8 || (h.channels != 1 && h.channels != 3) || h.rowBytes != outRow) {
        error = "damaged image (unsupported pixel format)";
        return false;
    }
    if (!builder.Begin(width, height, mode, error)) return false;

    bool ok;
    if (!h.interlaced) {
        // A row at a time into the image (or the builder's strip when the mode changes).
        ok = Guarded(png, [&] {
            for (int y = 0; y < height; y += builder.MaxRows()) {
                const int n = std::min(builder.MaxRows(), height - y);
                uint8_t* strip = builder.Rows(y, n);
                for (int i = 0; i < n; ++i) png_read_row(png, strip + size_t(i) * outRow, nullptr);
                builder.Done(y, n);
            }
        });
    } else {
        // Interlaced: the seven passes fill a whole picture: the image itself when it keeps the
        // file's mode, else a picture in the file's mode that then goes to the builder.
        std::vector<uint8_t> whole;
        std::vector<png_bytep> rows;
        uint8_t* pixels = nullptr;
        try {
            if (builder.MaxRows() >= height) {
                pixels = builder.Rows(0, height);
            } else {
                whole.resize(outRow * height);
                pixels = whole.data();
            }
            rows.resize(size_t(height));
        } catch (const std::bad_alloc&) {
            error = "out of memory";
            return false;
        }
        for (int y = 0; y < height; ++y) rows[size_t(y)] = pixels + size_t(y) * outRow;
        png_bytepp table = rows.data();
        ok = Guarded(png, [&] { png_read_image(png, table); });
        if (ok) {
            for (int y = 0; y < height; y += builder.MaxRows()) {
                const int n = std::min(builder.MaxRows(), height - y);
                uint8_t* strip = builder.Rows(y, n);
                if (strip != pixels + size_t(y) * outRow) std::memcpy(strip, pixels + size_t(y) * outRow, outRow * n);
                builder.Done(y, n);
            }
        }
    }
    if (!ok) {
        error = ReadError(ctx);
        return false;
    }
    // The resolution (pHYs, pixels a metre); the image keeps its default without one.
    Image& image = builder.image();
    if (h.xPerMetre) image.hres = h.xPerMetre * 0.0254;
    if (h.yPerMetre) image.vres = h.yPerMetre * 0.0254;
    return true;
}

bool PngEncode(const Image& image, AtomicFileWriter& out, std::string& error) {
    const Mode mode = image.mode == Mode::Grey ? Mode::Grey : Mode::RGB;
    ImageStrips strips(image, mode);
    const size_t rowBytes = strips.rowBytes();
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
                     mode == Mode::Grey ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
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
            const uint8_t* rows = strips.Rows(y, n);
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
