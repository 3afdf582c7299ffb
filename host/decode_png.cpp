// PNG read through libpng (built with the suite from Debian's source; see CMakeLists.txt), from the
// file's bytes: rows taken one at a time, already 8-bit grey or RGB (with alpha where the file has
// it), straight into the image's rows (or the builder's strip).
#include "image_decode.h"
#include "png_guard.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>

namespace fhost {
namespace {

using namespace pngguard;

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

// The file's bytes in order, for libpng's reads.
struct Source {
    const uint8_t* data;
    size_t size;
    size_t pos;
};

void ReadData(png_structp png, png_bytep dst, size_t n) {
    auto* src = static_cast<Source*>(png_get_io_ptr(png));
    if (n > src->size - src->pos) png_error(png, "the file ends too early");
    std::memcpy(dst, src->data + src->pos, n);
    src->pos += n;
}

struct ReadStruct {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~ReadStruct() {
        if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }
};

// What the reader learns from the chunks before the image data.
struct Header {
    png_uint_32 width = 0, height = 0;
    int channels = 0, depth = 0, fileDepth = 0;  // after the transformations; the file's own
    int fileChannels = 0;
    size_t rowBytes = 0, fileRowBytes = 0;       // after the transformations; the file's own
    bool interlaced = false;
    png_uint_32 xPerMetre = 0, yPerMetre = 0;
};

// libpng reads the image data this many bytes of a chunk at a time (its compression buffer size);
// so does ImageDataCheck.
constexpr size_t kDataBlock = 256 * 1024;

// Compressed data (deflate) holds at most 1032 bytes a byte.
constexpr uint64_t kDeflateMostPerByte = 1032;

uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// The bytes of every IDAT chunk up to IEND or the file's end (the part of a chunk the file holds).
// libpng reads only the first run of them (see ImageDataCheck), so this is at most the image data
// it reads; libpng says what is wrong with the chunks.
uint64_t ImageDataBytes(const uint8_t* data, size_t size) {
    uint64_t total = 0;
    for (size_t pos = 8; size - pos >= 8;) {
        const uint32_t length = Be32(data + pos);
        const bool idat = std::memcmp(data + pos + 4, "IDAT", 4) == 0;
        if (std::memcmp(data + pos + 4, "IEND", 4) == 0) break;
        if (length > size - pos - 8) {
            if (idat) total += size - pos - 8;
            break;
        }
        if (idat) total += length;
        if (size - pos - 8 - length < 4) break;
        pos += 12 + size_t(length);
    }
    return total;
}

// The rows the image data inflates to, each with its filter byte: those of each of the seven passes
// of an interlaced picture in turn, or those of the one pass of another.
struct InflatedRows {
    uint64_t bytes[7] = {};  // a row's bytes in each pass, its filter byte included (0: no rows)
    uint64_t rows[7] = {};
    int passes = 0;
    uint64_t Total() const {
        uint64_t total = 0;
        for (int p = 0; p < passes; ++p) total += bytes[p] * rows[p];
        return total;
    }
};

InflatedRows InflatedRowsOf(const Header& h) {
    const uint64_t pixelBits = uint64_t(h.fileDepth) * uint64_t(h.fileChannels);
    InflatedRows r;
    auto add = [&](uint64_t columns, uint64_t count) {
        if (!columns || !count) return;
        r.bytes[r.passes] = (columns * pixelBits + 7) / 8 + 1;
        r.rows[r.passes++] = count;
    };
    if (!h.interlaced) add(h.width, h.height);
    else
        for (int pass = 0; pass < 7; ++pass) add(PNG_PASS_COLS(h.width, pass), PNG_PASS_ROWS(h.height, pass));
    return r;
}

// The image data taken as libpng's sequential reader takes it while the host reads a picture's rows
// (pngrutil.c: png_read_IDAT_data for each row, png_read_finish_IDAT after the last one), step by
// step, without keeping the rows: the same chunks read in the same pieces (kDataBlock bytes of a
// chunk at most), inflated into rows of the same lengths, so that it fails where libpng fails, and
// only there, with libpng's message in `ctx` (ReadError words it):
//   - with the rows: an inflate error (zlib's words; a bad Adler-32 among them when the stream's
//     end is in the piece of data that ends the rows), a stream that ends before the rows, a row
//     filter that is none of the five;
//   - with the chunks: the file ending, an IDAT chunk's CRC, the chunk after an IDAT chunk when
//     more data is wanted: "Not enough image data" unless it is IDAT too (or a header libpng
//     refuses);
//   - after the last row, the rest of the stream is inflated up to its end, the chunks as above;
//     what goes wrong in the stream there (a bad Adler-32, data past the rows) is a warning to
//     libpng, which the host ignores. Then the rest of that chunk and its CRC: the chunks after it
//     are never read (the host does not read on to IEND).
class ImageDataCheck {
public:
    // `pos`: where the first IDAT chunk's data begins (libpng has read its header).
    ImageDataCheck(const uint8_t* data, size_t size, size_t pos, Context& ctx)
        : data_(data), size_(size), pos_(pos), chunkStart_(pos - 4), chunkLeft_(Be32(data + pos - 8)),
          chunkType_(Be32(data + pos - 4)), ctx_(ctx) {}
    ~ImageDataCheck() {
        if (zReady_) inflateEnd(&z_);
    }

    bool Holds(const InflatedRows& raw) {
        uint64_t longest = 0;
        for (int p = 0; p < raw.passes; ++p) longest = std::max(longest, raw.bytes[p]);
        std::unique_ptr<uint8_t[]> row(new (std::nothrow) uint8_t[size_t(longest)]);
        // (windowBits 0: the window the stream's header names, as libpng asks.)
        if (!row || inflateInit2(&z_, 0) != Z_OK) return Fail("out of memory");
        zReady_ = true;
        for (int p = 0; p < raw.passes; ++p)
            for (uint64_t r = 0; r < raw.rows[p]; ++r) {
                if (!Inflate(row.get(), raw.bytes[p])) return false;
                if (row[0] > PNG_FILTER_VALUE_PAETH) return Fail("bad adaptive filter value");
            }
        if (!ended_ && !Inflate(nullptr, 0)) return false;
        z_.avail_in = 0;
        return CrcFinish(chunkLeft_);
    }

private:
    static constexpr uint32_t kIdat = 0x49444154;

    bool Fail(const char* message) {
        CopyText(ctx_.message, message);
        ctx_.ioState = ioState_;
        return false;
    }
    // png_chunk_error's message: the chunk's name (a byte that is no letter as [hex]), then the words.
    bool ChunkFail(const char* message) {
        std::string named;
        for (int shift = 24; shift >= 0; shift -= 8) {
            const int c = int(chunkType_ >> shift & 0xFF);
            if (c < 65 || c > 122 || (c > 90 && c < 97)) {
                named += '[';
                named += "0123456789ABCDEF"[c >> 4];
                named += "0123456789ABCDEF"[c & 15];
                named += ']';
            } else {
                named += char(c);
            }
        }
        return Fail((named + ": " + message).c_str());
    }
    // The reader's read of n bytes (ReadData).
    bool Read(size_t n) {
        if (n > size_ - pos_) return Fail("the file ends too early");
        pos_ += n;
        return true;
    }
    // The rest of the chunk, `skip` bytes, then its CRC (of its type and data).
    bool CrcFinish(uint32_t skip) {
        if (!Read(skip)) return false;
        ioState_ = PNG_IO_READING | PNG_IO_CHUNK_CRC;
        if (!Read(4)) return false;
        const uint32_t crc = uint32_t(crc32(0, data_ + chunkStart_, uInt(pos_ - 4 - chunkStart_)));
        if (crc != Be32(data_ + pos_ - 4)) return ChunkFail("CRC error");
        return true;
    }
    // The next chunk's header: its length below 2^31, its name of letters (the length's limit is only
    // a warning).
    bool NextHeader() {
        ioState_ = PNG_IO_READING | PNG_IO_CHUNK_HDR;
        if (!Read(8)) return false;
        const uint32_t length = Be32(data_ + pos_ - 8);
        if (length > PNG_UINT_31_MAX) return Fail("PNG unsigned integer out of range");
        chunkType_ = Be32(data_ + pos_ - 4);
        chunkStart_ = pos_ - 4;
        for (int shift = 0; shift < 32; shift += 8) {
            const int c = int(chunkType_ >> shift & 0xFF);
            if (c < 65 || c > 122 || (c > 90 && c < 97)) return ChunkFail("invalid chunk type");
        }
        chunkLeft_ = length;
        ioState_ = PNG_IO_READING | PNG_IO_CHUNK_DATA;
        return true;
    }
    // libpng's inflate: a window size past 32 KB in the stream's header is refused before zlib sees it.
    int InflateStep() {
        if (!started_ && z_.avail_in > 0) {
            if (*z_.next_in >> 4 > 7) {
                z_.msg = const_cast<char*>("invalid window size (libpng)");
                return Z_DATA_ERROR;
            }
            started_ = true;
        }
        return inflate(&z_, Z_NO_FLUSH);
    }
    // png_read_IDAT_data: `n` bytes into `out` (a row); or, with no `out`, the rest of the stream
    // after the last row, 1 KB at a time, up to its end.
    bool Inflate(uint8_t* out, uint64_t n) {
        uint8_t spare[1024];
        z_.next_out = out;
        uint64_t left = out ? n : 0;  // (without `out`: the bytes past the rows)
        do {
            if (z_.avail_in == 0) {
                while (chunkLeft_ == 0) {
                    if (!CrcFinish(0) || !NextHeader()) return false;
                    if (chunkType_ != kIdat) return Fail("Not enough image data");
                }
                const uint32_t piece = uint32_t(std::min<uint64_t>(kDataBlock, chunkLeft_));
                if (!Read(piece)) return false;
                chunkLeft_ -= piece;
                z_.next_in = const_cast<Bytef*>(data_ + pos_ - piece);
                z_.avail_in = piece;
            }
            if (out) {
                z_.avail_out = uInt(left);  // (a row is far below 4 GB)
                left = 0;
            } else {
                z_.next_out = spare;
                z_.avail_out = sizeof spare;
            }
            const int status = InflateStep();
            left += out ? z_.avail_out : sizeof spare - z_.avail_out;
            z_.avail_out = 0;
            if (status == Z_STREAM_END) {
                ended_ = true;  // (compressed data after its end: a warning)
                break;
            }
            if (status != Z_OK) {
                if (!out) return true;  // (a warning)
                return ChunkFail(ZlibMessage(status));
            }
        } while (left > 0);
        if (left > 0 && out) return Fail("Not enough image data");
        return true;  // (more data than the rows: a warning)
    }
    // zlib's words for an error, or libpng's when zlib has none.
    const char* ZlibMessage(int status) const {
        if (z_.msg) return z_.msg;
        switch (status) {
        case Z_STREAM_END: return "unexpected end of LZ stream";
        case Z_NEED_DICT: return "missing LZ dictionary";
        case Z_ERRNO: return "zlib IO error";
        case Z_STREAM_ERROR: return "bad parameters to zlib";
        case Z_DATA_ERROR: return "damaged LZ stream";
        case Z_MEM_ERROR: return "insufficient memory";
        case Z_BUF_ERROR: return "truncated";
        case Z_VERSION_ERROR: return "unsupported zlib version";
        default: return "unexpected zlib return code";
        }
    }

    const uint8_t* data_;
    size_t size_, pos_;
    size_t chunkStart_;   // where the current chunk's type is (its CRC covers type and data)
    uint32_t chunkLeft_;  // the current chunk's bytes not yet read
    uint32_t chunkType_;
    png_uint_32 ioState_ = PNG_IO_READING | PNG_IO_CHUNK_DATA;
    Context& ctx_;
    z_stream z_{};
    bool zReady_ = false, started_ = false, ended_ = false;
};

// Splits rows of interleaved pixels and alpha.
void SplitAlpha(const uint8_t* src, size_t count, int planes, uint8_t* pixels, uint8_t* alpha) {
    for (size_t i = 0; i < count; ++i, src += planes + 1) {
        for (int c = 0; c < planes; ++c) pixels[i * planes + c] = src[c];
        alpha[i] = src[planes];
    }
}

}  // namespace

bool PngDecode(const uint8_t* data, size_t size, ImageBuilder& builder, std::string& error, PngCheckAhead checkAhead) {
    Context ctx{};
    Source src{data, size, 0};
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

    // The chunks up to the image data: the header, the palette, the transparency and the
    // resolution; the other ancillary chunks (colour profiles, text, ...) are passed over. Then the
    // transformations that make every kind of file 8-bit grey or RGB, with alpha where the file
    // has it (an alpha channel, or transparent colours in a tRNS chunk): palettes looked up, grey
    // of 1, 2 and 4 bits scaled to 0..255, 16-bit samples rounded to 8.
    Header h;
    bool sizeOk = true;
    const bool wantAlpha = builder.keepsAlpha();
    const bool headerOk = Guarded(png, [&] {
        static const png_byte kKept[] = {'p', 'H', 'Y', 's', '\0', 't', 'R', 'N', 'S', '\0'};
        png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
        png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_AS_DEFAULT, kKept, 2);
        png_set_compression_buffer_size(png, kDataBlock);
        png_read_info(png, info);
        h.width = png_get_image_width(png, info);
        h.height = png_get_image_height(png, info);
        sizeOk = h.width <= png_uint_32(kMaxImageSide) && h.height <= png_uint_32(kMaxImageSide);
        if (!sizeOk) return;
        const int colour = png_get_color_type(png, info);
        h.fileDepth = png_get_bit_depth(png, info);
        h.fileRowBytes = png_get_rowbytes(png, info);
        h.fileChannels = png_get_channels(png, info);
        if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
        if (colour == PNG_COLOR_TYPE_GRAY && h.fileDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
        if (wantAlpha && png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
        if (h.fileDepth == 16) png_set_scale_16(png);
        if (!wantAlpha) png_set_strip_alpha(png);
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
    // (libpng keeps both sides below 2^31.)
    if (!builder.CheckSize(long(h.width), long(h.height), error)) return false;
    const int width = int(h.width), height = int(h.height);
    const bool alpha = h.channels == 2 || h.channels == 4;
    const Mode mode = h.channels <= 2 ? Mode::Grey : Mode::RGB;
    const int planes = PlanesOf(mode);
    const size_t outRow = size_t(width) * planes;
    if (h.depth != 8 || h.channels < 1 || h.channels > 4 || h.rowBytes != size_t(width) * h.channels) {
        error = "damaged image (unsupported pixel format)";
        return false;
    }
    // The rows' bytes, each with its filter byte, cannot come out of fewer compressed bytes than this.
    const InflatedRows raw = InflatedRowsOf(h);
    const uint64_t dataBytes = ImageDataBytes(data, size);
    if (raw.Total() / kDeflateMostPerByte > dataBytes) {
        error = "damaged image (the file is too short to hold a " + std::to_string(width) + " x " +
                std::to_string(height) + " picture)";
        return false;
    }
    // libpng reads an interlaced picture whole, into memory of its own, and the rows of a picture
    // far larger than its compressed data take memory as they come: the image data is first taken
    // as libpng would take it, without keeping it, so that data that ends early or is bad (to the
    // stream's end) costs no memory, and is refused in libpng's words.
    const bool ahead = checkAhead == PngCheckAhead::Always ||
                       (checkAhead == PngCheckAhead::WhenNeeded &&
                        (h.interlaced || ChecksAhead(builder.BytesFor(width, height, mode, alpha), dataBytes)));
    if (ahead) {
        Context checkCtx{};
        if (!ImageDataCheck(data, size, src.pos, checkCtx).Holds(raw)) {
            error = ReadError(checkCtx);
            return false;
        }
    }
    if (!builder.Begin(width, height, mode, error, alpha)) return false;
    if (h.fileDepth == 16) builder.SetFileSampleBits(16);

    // Rows with alpha come through a row of their own (and an interlaced picture through a whole
    // picture of its own, in strips: the seven passes fill it in turn, then each strip goes to the
    // builder and is let go); the rest straight into the builder.
    const int strip = ImageBuilder::kStripRows;
    std::vector<uint8_t> whole;
    std::vector<std::unique_ptr<uint8_t[]>> strips;
    std::vector<png_bytep> table;
    try {
        if (h.interlaced) {
            table.resize(size_t(height));
            for (int y = 0; y < height; y += strip) {
                const int n = std::min(strip, height - y);
                std::unique_ptr<uint8_t[]> rows(new uint8_t[h.rowBytes * size_t(n)]);  // (libpng fills every byte)
                for (int i = 0; i < n; ++i) table[size_t(y + i)] = rows.get() + size_t(i) * h.rowBytes;
                strips.push_back(std::move(rows));
            }
        } else if (alpha) {
            whole.resize(h.rowBytes);
        }
    } catch (const std::exception&) {
        error = "out of memory";
        return false;
    }
    bool ok;
    if (h.interlaced) {
        png_bytepp rows = table.data();
        ok = Guarded(png, [&] { png_read_image(png, rows); });
        for (int y = 0; ok && y < height; y += strip) {
            const int n = std::min(strip, height - y);
            std::unique_ptr<uint8_t[]> from = std::move(strips[size_t(y / strip)]);
            if (alpha) SplitAlpha(from.get(), size_t(width) * n, planes, builder.Rows(y, n), builder.AlphaRows(y, n));
            else std::memcpy(builder.Rows(y, n), from.get(), outRow * n);
            builder.Done(y, n);
        }
    } else {
        uint8_t* rowBuffer = whole.data();
        ok = Guarded(png, [&] {
            for (int y = 0; y < height; y += strip) {
                const int n = std::min(strip, height - y);
                uint8_t* rows = builder.Rows(y, n);
                uint8_t* alphaRows = alpha ? builder.AlphaRows(y, n) : nullptr;
                for (int i = 0; i < n; ++i) {
                    if (!alpha) {
                        png_read_row(png, rows + size_t(i) * outRow, nullptr);
                    } else {
                        png_read_row(png, rowBuffer, nullptr);
                        SplitAlpha(rowBuffer, size_t(width), planes, rows + size_t(i) * outRow,
                                   alphaRows + size_t(i) * width);
                    }
                }
                builder.Done(y, n);
            }
        });
    }
    if (!ok) {
        error = ReadError(ctx);
        return false;
    }
    // The resolution (pHYs, pixels a metre); the image keeps its default without one.
    builder.SetResolution(h.xPerMetre * 0.0254, h.yPerMetre * 0.0254);
    return true;
}

}  // namespace fhost
