// PNG through zlib, linked into the host: the file is read in order through a buffer, the image data
// inflated a row at a time and unfiltered straight into the image's rows (or the builder's strip);
// the writer deflates a strip of rows at a time into IDAT chunks. Nothing is registered or loaded.
#include "codecs.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace fhost {
namespace {

uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

void PutBe32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// The file's bytes in order, a block at a time.
class ByteSource {
public:
    ByteSource(FileReader& file, uint64_t start) : file_(file), next_(start) {}

    // At least `want` bytes (at most kBlock) at data(); false when the file has fewer left or
    // cannot be read (`readFailed` tells which).
    bool Ensure(size_t want) {
        if (end_ - pos_ >= want) return true;
        if (buffer_.empty()) buffer_.resize(kBlock);
        std::memmove(buffer_.data(), buffer_.data() + pos_, end_ - pos_);
        end_ -= pos_;
        pos_ = 0;
        const uint64_t left = file_.size() - next_;
        const size_t get = size_t(std::min<uint64_t>(left, kBlock - end_));
        if (get) {
            std::string ignored;
            if (!file_.ReadAt(next_, buffer_.data() + end_, get, ignored)) {
                readFailed_ = true;
                return false;
            }
            next_ += get;
            end_ += get;
        }
        return end_ - pos_ >= want;
    }
    const uint8_t* data() const { return buffer_.data() + pos_; }
    size_t available() const { return end_ - pos_; }
    void Consume(size_t n) { pos_ += n; }
    // Passes over `n` bytes without keeping them.
    bool Skip(uint64_t n) {
        while (n) {
            if (!available() && !Ensure(1)) return false;
            const size_t step = size_t(std::min<uint64_t>(n, available()));
            Consume(step);
            n -= step;
        }
        return true;
    }
    bool readFailed() const { return readFailed_; }

    static constexpr size_t kBlock = 1 << 20;

private:
    FileReader& file_;
    std::vector<uint8_t> buffer_;
    size_t pos_ = 0, end_ = 0;
    uint64_t next_;  // file offset of the byte after buffer_[end_ - 1]
    bool readFailed_ = false;
};

struct Header {
    uint32_t width = 0, height = 0;
    int depth = 0, colour = 0, interlace = 0;
    int samples() const { return colour == 0 ? 1 : colour == 2 ? 3 : colour == 3 ? 1 : colour == 4 ? 2 : 4; }
    int bitsPerPixel() const { return samples() * depth; }
    // Bytes of one unfiltered row of `pixels` pixels (without the filter byte).
    size_t rowBytes(uint32_t pixels) const { return (size_t(pixels) * bitsPerPixel() + 7) / 8; }
    // What the host makes of it: grey for grey (with or without alpha), else RGB; alpha is dropped.
    bool grey() const { return colour == 0 || colour == 4; }
    int outPlanes() const { return grey() ? 1 : 3; }
};

bool ValidDepth(int colour, int depth) {
    switch (colour) {
    case 0: return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3: return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2: case 4: case 6: return depth == 8 || depth == 16;
    default: return false;
    }
}

uint8_t PaethPredictor(int a, int b, int c) {
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return uint8_t(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// Undoes a row's filter in place; `prev` is the unfiltered row above (zeros for a first row).
bool Unfilter(int type, uint8_t* row, const uint8_t* prev, size_t n, size_t bpp) {
    switch (type) {
    case 0: return true;
    case 1:
        for (size_t i = bpp; i < n; ++i) row[i] = uint8_t(row[i] + row[i - bpp]);
        return true;
    case 2:
        for (size_t i = 0; i < n; ++i) row[i] = uint8_t(row[i] + prev[i]);
        return true;
    case 3:
        for (size_t i = 0; i < std::min(bpp, n); ++i) row[i] = uint8_t(row[i] + (prev[i] >> 1));
        for (size_t i = bpp; i < n; ++i) row[i] = uint8_t(row[i] + ((row[i - bpp] + prev[i]) >> 1));
        return true;
    case 4:
        for (size_t i = 0; i < std::min(bpp, n); ++i) row[i] = uint8_t(row[i] + prev[i]);
        for (size_t i = bpp; i < n; ++i) row[i] = uint8_t(row[i] + PaethPredictor(row[i - bpp], prev[i], prev[i - bpp]));
        return true;
    default: return false;
    }
}

// 16-bit samples to 8, rounded.
inline uint8_t Narrow(const uint8_t* p) { return uint8_t(((uint32_t(p[0]) << 8 | p[1]) * 255 + 32767) / 65535); }

// One unfiltered row of `pixels` pixels into 8-bit grey or RGB samples.
void Expand(const Header& h, const uint8_t (*palette)[3], const uint8_t* raw, uint32_t pixels, uint8_t* out) {
    const int spp = h.samples();
    if (h.depth == 8) {
        switch (h.colour) {
        case 0: case 2: std::memcpy(out, raw, size_t(pixels) * spp); return;
        case 3:
            for (uint32_t i = 0; i < pixels; ++i, out += 3) std::memcpy(out, palette[raw[i]], 3);
            return;
        case 4:
            for (uint32_t i = 0; i < pixels; ++i) out[i] = raw[2 * i];
            return;
        default:  // 6
            for (uint32_t i = 0; i < pixels; ++i, out += 3, raw += 4) std::memcpy(out, raw, 3);
            return;
        }
    }
    if (h.depth == 16) {
        const int keep = h.outPlanes();
        for (uint32_t i = 0; i < pixels; ++i, raw += 2 * spp)
            for (int c = 0; c < keep; ++c) *out++ = Narrow(raw + 2 * c);
        return;
    }
    // 1, 2 or 4 bits: grey scaled to 0..255, or palette indices.
    const int depth = h.depth, mask = (1 << depth) - 1, scale = 255 / mask;
    for (uint32_t i = 0; i < pixels; ++i) {
        const size_t bit = size_t(i) * depth;
        const int v = raw[bit >> 3] >> (8 - depth - int(bit & 7)) & mask;
        if (h.colour == 0) {
            *out++ = uint8_t(v * scale);
        } else {
            std::memcpy(out, palette[v], 3);
            out += 3;
        }
    }
}

// The image data: the IDAT chunks' bytes, inflated, checked against each chunk's CRC.
class ImageData {
public:
    ImageData(ByteSource& src, uint32_t firstLength) : src_(src), left_(firstLength) {
        crc_ = crc32(0, reinterpret_cast<const Bytef*>("IDAT"), 4);
    }
    ~ImageData() {
        if (started_) inflateEnd(&z_);
    }
    bool Begin(std::string& why) {
        if (inflateInit(&z_) != Z_OK) {
            why = "out of memory";
            return false;
        }
        started_ = true;
        return true;
    }
    // Exactly `n` inflated bytes into `dst`.
    bool Read(uint8_t* dst, size_t n, std::string& why) {
        z_.next_out = dst;
        z_.avail_out = uInt(n);
        while (z_.avail_out) {
            if (ended_) {
                why = "the image data ends too early";
                return false;
            }
            if (!left_ && !NextChunk(why)) return false;
            if (!src_.available() && !src_.Ensure(1)) return Short(why);
            const size_t give = size_t(std::min<uint64_t>(left_, src_.available()));
            const uint8_t* in = src_.data();
            z_.next_in = const_cast<Bytef*>(in);
            z_.avail_in = uInt(give);
            const int r = inflate(&z_, Z_NO_FLUSH);
            const size_t used = give - z_.avail_in;
            crc_ = crc32(crc_, in, uInt(used));
            src_.Consume(used);
            left_ -= used;
            if (r == Z_STREAM_END) {
                ended_ = true;
            } else if (r == Z_MEM_ERROR) {
                why = "out of memory";
                return false;
            } else if (r != Z_OK && r != Z_BUF_ERROR) {
                why = "bad data";
                return false;
            }
        }
        return true;
    }

private:
    // Checks the finished chunk's CRC and moves to the next IDAT.
    bool NextChunk(std::string& why) {
        if (!src_.Ensure(12)) return Short(why);
        if (Be32(src_.data()) != crc_) {
            why = "bad checksum in the image data";
            return false;
        }
        src_.Consume(4);
        const uint32_t length = Be32(src_.data());
        if (std::memcmp(src_.data() + 4, "IDAT", 4) != 0) {
            why = "the image data ends too early";
            return false;
        }
        if (length > 0x7FFFFFFFu) {
            why = "bad chunk length";
            return false;
        }
        crc_ = crc32(0, src_.data() + 4, 4);
        src_.Consume(8);
        left_ = length;
        return true;
    }
    bool Short(std::string& why) {
        why = src_.readFailed() ? "the file could not be read" : "the file ends too early";
        return false;
    }

    ByteSource& src_;
    z_stream z_{};
    uint64_t left_;
    uint32_t crc_;
    bool started_ = false;
    bool ended_ = false;
};

bool Fail(std::string& error, const std::string& why) {
    error = "damaged image (" + why + ")";
    return false;
}

}  // namespace

bool PngDecode(FileReader& file, ImageBuilder& builder, std::string& error) {
    ByteSource src(file, 0);
    if (!src.Ensure(8 + 25) || std::memcmp(src.data(), kSignature, 8) != 0)
        return Fail(error, src.readFailed() ? "the file could not be read" : "bad header");
    const uint8_t* ihdr = src.data() + 8;
    if (Be32(ihdr) != 13 || std::memcmp(ihdr + 4, "IHDR", 4) != 0) return Fail(error, "bad header");
    if (crc32(0, ihdr + 4, 17) != Be32(ihdr + 21)) return Fail(error, "bad checksum in the header");
    Header h;
    h.width = Be32(ihdr + 8);
    h.height = Be32(ihdr + 12);
    h.depth = ihdr[16];
    h.colour = ihdr[17];
    h.interlace = ihdr[20];
    if (ihdr[18] != 0 || ihdr[19] != 0 || h.interlace > 1) return Fail(error, "bad header");
    if (!ValidDepth(h.colour, h.depth)) return Fail(error, "unsupported pixel format");
    if (h.width > 0x7FFFFFFFu || h.height > 0x7FFFFFFFu || !ImageSizeInRange(long(h.width), long(h.height))) {
        error = "image size out of range";
        return false;
    }
    src.Consume(8 + 25);

    // The chunks before the image data: the palette is kept, ancillary chunks are passed over.
    uint8_t palette[256][3] = {};
    bool havePalette = false;
    uint32_t firstIdat = 0;
    for (;;) {
        if (!src.Ensure(8)) return Fail(error, src.readFailed() ? "the file could not be read" : "the file ends too early");
        const uint32_t length = Be32(src.data());
        char type[4];
        std::memcpy(type, src.data() + 4, 4);
        if (length > 0x7FFFFFFFu) return Fail(error, "bad chunk length");
        if (std::memcmp(type, "IDAT", 4) == 0) {
            src.Consume(8);
            firstIdat = length;
            break;
        }
        if (std::memcmp(type, "IEND", 4) == 0) return Fail(error, "no picture in the file");
        if (std::memcmp(type, "PLTE", 4) == 0) {
            if (length % 3 || length > 768 || !src.Ensure(8 + size_t(length) + 4))
                return Fail(error, "bad palette");
            if (crc32(0, src.data() + 4, 4 + length) != Be32(src.data() + 8 + length))
                return Fail(error, "bad checksum in the palette");
            for (uint32_t i = 0; i < length / 3; ++i) std::memcpy(palette[i], src.data() + 8 + 3 * i, 3);
            havePalette = true;
            src.Consume(8 + size_t(length) + 4);
            continue;
        }
        if (!(type[0] & 0x20)) return Fail(error, "unknown critical chunk");
        src.Consume(8);
        if (!src.Skip(uint64_t(length) + 4)) return Fail(error, "the file ends too early");
    }
    if (h.colour == 3 && !havePalette) return Fail(error, "no palette");

    if (!builder.Begin(int(h.width), int(h.height), h.grey() ? Mode::Grey : Mode::RGB, error)) return false;
    ImageData data(src, firstIdat);
    std::string why;
    if (!data.Begin(why)) return Fail(error, why);
    const size_t bpp = std::max(1, h.bitsPerPixel() / 8);
    const size_t outPlanes = size_t(h.outPlanes());
    const size_t fullRow = h.rowBytes(h.width);
    std::vector<uint8_t> rows;
    try {
        rows.resize(2 * (fullRow + 1));
    } catch (const std::bad_alloc&) {
        return Fail(error, "out of memory");
    }
    uint8_t* cur = rows.data();
    uint8_t* prev = rows.data() + fullRow + 1;
    // Reads, unfilters and expands one row of a (pass) image `pixels` wide into `out`; `first`: the
    // first row of its pass (nothing above it).
    auto readRow = [&](uint32_t pixels, bool first, uint8_t* out) {
        const size_t n = h.rowBytes(pixels);
        if (first) std::memset(prev + 1, 0, n);
        if (!data.Read(cur, n + 1, why)) return false;
        if (!Unfilter(cur[0], cur + 1, prev + 1, n, bpp)) {
            why = "bad row filter";
            return false;
        }
        Expand(h, palette, cur + 1, pixels, out);
        std::swap(cur, prev);
        return true;
    };

    const int width = int(h.width), height = int(h.height);
    if (!h.interlace) {
        const size_t outRow = size_t(width) * outPlanes;
        for (int y = 0; y < height; y += builder.MaxRows()) {
            const int n = std::min(builder.MaxRows(), height - y);
            uint8_t* strip = builder.Rows(y, n);
            for (int i = 0; i < n; ++i)
                if (!readRow(h.width, y + i == 0, strip + size_t(i) * outRow)) return Fail(error, why);
            builder.Done(y, n);
        }
        return true;
    }

    // Interlaced: the seven passes fill a whole picture, which then goes to the builder.
    static const int kPass[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    std::vector<uint8_t> whole, passRow;
    try {
        whole.resize(size_t(width) * height * outPlanes);
        passRow.resize(size_t(width) * outPlanes);
    } catch (const std::bad_alloc&) {
        return Fail(error, "out of memory");
    }
    for (const auto& p : kPass) {
        const int x0 = p[0], y0 = p[1], dx = p[2], dy = p[3];
        if (x0 >= width || y0 >= height) continue;
        const uint32_t pw = uint32_t((width - x0 + dx - 1) / dx);
        for (int y = y0; y < height; y += dy) {
            if (!readRow(pw, y == y0, passRow.data())) return Fail(error, why);
            uint8_t* dst = whole.data() + size_t(y) * width * outPlanes;
            for (uint32_t i = 0; i < pw; ++i)
                std::memcpy(dst + (size_t(x0) + size_t(i) * dx) * outPlanes, passRow.data() + i * outPlanes, outPlanes);
        }
    }
    for (int y = 0; y < height; y += builder.MaxRows()) {
        const int n = std::min(builder.MaxRows(), height - y);
        std::memcpy(builder.Rows(y, n), whole.data() + size_t(y) * width * outPlanes, size_t(n) * width * outPlanes);
        builder.Done(y, n);
    }
    return true;
}

bool PngEncode(const Image& image, AtomicFileWriter& out, std::string& error) {
    const Mode mode = image.mode == Mode::Grey ? Mode::Grey : Mode::RGB;
    ImageStrips strips(image, mode);
    const size_t rowBytes = strips.rowBytes();

    uint8_t head[8 + 25 + 21];
    std::memcpy(head, kSignature, 8);
    uint8_t* ihdr = head + 8;
    PutBe32(ihdr, 13);
    std::memcpy(ihdr + 4, "IHDR", 4);
    PutBe32(ihdr + 8, uint32_t(image.width));
    PutBe32(ihdr + 12, uint32_t(image.height));
    ihdr[16] = 8;
    ihdr[17] = mode == Mode::Grey ? 0 : 2;
    ihdr[18] = ihdr[19] = ihdr[20] = 0;
    PutBe32(ihdr + 21, uint32_t(crc32(0, ihdr + 4, 17)));
    // The resolution, in pixels a metre.
    uint8_t* phys = ihdr + 25;
    auto perMetre = [](double dpi) { return uint32_t(std::clamp(dpi / 0.0254 + 0.5, 1.0, 4.0e9)); };
    PutBe32(phys, 9);
    std::memcpy(phys + 4, "pHYs", 4);
    PutBe32(phys + 8, perMetre(image.hres));
    PutBe32(phys + 12, perMetre(image.vres));
    phys[16] = 1;
    PutBe32(phys + 17, uint32_t(crc32(0, phys + 4, 13)));
    out.Write(head, sizeof head);

    // Rows unfiltered at zlib's default level, as most programs write photographs by default.
    constexpr size_t kChunk = 256 * 1024;
    std::vector<uint8_t> chunk, strip;
    try {
        chunk.resize(8 + kChunk + 4);
        strip.resize((rowBytes + 1) * ImageStrips::kRows);
    } catch (const std::bad_alloc&) {
        error = "out of memory";
        return false;
    }
    z_stream z{};
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        error = "out of memory";
        return false;
    }
    auto emit = [&](size_t n) {
        PutBe32(chunk.data(), uint32_t(n));
        std::memcpy(chunk.data() + 4, "IDAT", 4);
        PutBe32(chunk.data() + 8 + n, uint32_t(crc32(0, chunk.data() + 4, uInt(4 + n))));
        out.Write(chunk.data(), 12 + n);
        z.next_out = chunk.data() + 8;
        z.avail_out = uInt(kChunk);
    };
    z.next_out = chunk.data() + 8;
    z.avail_out = uInt(kChunk);
    bool ok = true;
    for (int y = 0; y < image.height && ok && !out.failed(); y += ImageStrips::kRows) {
        const int n = std::min(ImageStrips::kRows, image.height - y);
        const bool last = y + n >= image.height;
        const uint8_t* rows = strips.Rows(y, n);
        for (int i = 0; i < n; ++i) {
            uint8_t* dst = strip.data() + size_t(i) * (rowBytes + 1);
            dst[0] = 0;  // filter type: none
            std::memcpy(dst + 1, rows + size_t(i) * rowBytes, rowBytes);
        }
        z.next_in = strip.data();
        z.avail_in = uInt(size_t(n) * (rowBytes + 1));
        for (;;) {
            const int r = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            if (r == Z_STREAM_ERROR) {
                ok = false;
                break;
            }
            const bool done = last ? r == Z_STREAM_END : z.avail_in == 0 && z.avail_out != 0;
            if (z.avail_out == 0) emit(kChunk);
            if (done) break;
        }
    }
    if (ok && z.avail_out < kChunk) emit(kChunk - z.avail_out);
    deflateEnd(&z);
    static const uint8_t kEnd[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    out.Write(kEnd, sizeof kEnd);
    if (!ok || out.failed()) {
        error = out.failed() ? "the file could not be written" : "the compressor failed";
        return false;
    }
    return true;
}

}  // namespace fhost
