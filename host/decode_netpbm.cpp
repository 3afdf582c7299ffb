// Netpbm files: raw PAM, PGM and PPM (any MAXVAL up to 65535; at 255 the rows the host can use as
// they stand), plain PBM, PGM and PPM (P1, P2, P3: samples written out in decimal, any MAXVAL up to
// 65535) and raw PBM (P4: 8 pixels a byte, 1 = black).
#include "image_decode.h"
#include "image_formats.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <vector>

namespace fhost {
namespace {

bool IsSpace(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Raw PAM, PGM, PPM: rows of width x depth samples, a byte each up to MAXVAL 255, else two (the
// most significant first). Samples of any MAXVAL but 255 are scaled to 0..255 (rounded); 16-bit
// ones are told as reduced.
bool RawDecode(const uint8_t* data, size_t size, const NetpbmHeader& h, ImageBuilder& builder, std::string& error,
               RawRows* raw) {
    const int planes = PlanesOf(h.mode), depth = planes + (h.alpha ? 1 : 0);
    const int sampleBytes = h.maxval > 255 ? 2 : 1;
    const size_t fileRow = size_t(h.width) * depth * sampleBytes;
    if (size < h.dataOffset || size - h.dataOffset < uint64_t(fileRow) * h.height) {
        error = "damaged image (the file is shorter than its pixels)";
        return false;
    }
    const uint8_t* pixels = data + h.dataOffset;
    const bool asTheyStand = h.maxval == 255;
    if (asTheyStand && !h.alpha && builder.Keeps(h.mode)) {
        // Rows the image keeps as they stand: left where they are for the caller, or copied once.
        if (raw && raw->leaveInPlace ? !builder.BeginWithout(h.width, h.height, h.mode, error)
                                     : !builder.BeginWith(h.width, h.height, h.mode, pixels, error))
            return false;
        if (raw) raw->rows = pixels;
        return true;
    }
    // Each sample's value on 0..255.
    std::vector<uint8_t> scale;
    if (!asTheyStand) {
        try {
            scale.resize(size_t(h.maxval) + 1);
        } catch (const std::exception&) {
            error = "out of memory";
            return false;
        }
        for (uint32_t v = 0; v <= uint32_t(h.maxval); ++v)
            scale[v] = uint8_t((v * 255 + uint32_t(h.maxval) / 2) / uint32_t(h.maxval));
    }
    if (!builder.Begin(h.width, h.height, h.mode, error, h.alpha)) return false;
    if (sampleBytes == 2) builder.SetFileSampleBits(16);
    const size_t outRow = size_t(h.width) * planes;
    for (int y = 0; y < h.height; y += ImageBuilder::kStripRows) {
        const int n = std::min(ImageBuilder::kStripRows, h.height - y);
        uint8_t* rows = builder.Rows(y, n);
        uint8_t* alpha = h.alpha ? builder.AlphaRows(y, n) : nullptr;
        const uint8_t* src = pixels + fileRow * y;
        if (asTheyStand && !h.alpha) {
            std::memcpy(rows, src, outRow * n);
        } else if (asTheyStand) {
            for (size_t i = 0, count = size_t(h.width) * n; i < count; ++i, src += depth) {
                std::memcpy(rows + i * planes, src, size_t(planes));
                alpha[i] = src[planes];
            }
        } else {
            for (size_t i = 0, count = size_t(h.width) * n; i < count; ++i) {
                for (int c = 0; c < depth; ++c, src += sampleBytes) {
                    const uint32_t v = sampleBytes == 2 ? uint32_t(src[0]) << 8 | src[1] : src[0];
                    if (v > uint32_t(h.maxval)) {
                        error = "damaged image (a sample is above MAXVAL)";
                        return false;
                    }
                    (c < planes ? rows[i * planes + c] : alpha[i]) = scale[v];
                }
            }
        }
        builder.Done(y, n);
    }
    return true;
}

// The header of a plain or bitmap file: width, height and (but for PBM) MAXVAL, each a decimal
// number after white space and comments; one white space byte ends it.
struct TextReader {
    const uint8_t* data;
    size_t size;
    size_t pos = 2;

    void SkipSpace(bool comments) {
        while (pos < size) {
            if (comments && data[pos] == '#') {
                while (pos < size && data[pos] != '\n' && data[pos] != '\r') ++pos;
            } else if (IsSpace(data[pos])) {
                ++pos;
            } else {
                break;
            }
        }
    }
    // A decimal number of at most 9 digits; -1 when there is none (or the file ends).
    long Number(bool comments) {
        SkipSpace(comments);
        long v = 0;
        int digits = 0;
        while (pos < size && data[pos] >= '0' && data[pos] <= '9') {
            if (++digits > 9) return -1;
            v = v * 10 + (data[pos++] - '0');
        }
        return digits ? v : -1;
    }
};

}  // namespace

bool NetpbmDecode(const uint8_t* data, size_t size, ImageBuilder& builder, std::string& error, RawRows* raw) {
    NetpbmHeader header;
    switch (ParseNetpbmHeader(data, size, header, error)) {
    case HeaderResult::Ok: return RawDecode(data, size, header, builder, error, raw);
    case HeaderResult::Damaged: return false;
    case HeaderResult::NotThisKind: break;
    }
    if (size < 3 || data[0] != 'P' || data[1] < '1' || data[1] > '4') {
        error = "not a readable image (unknown format)";
        return false;
    }
    const char kind = char(data[1]);
    const bool bitmap = kind == '1' || kind == '4';
    TextReader text{data, size};
    const long width = text.Number(true), height = text.Number(true);
    const long maxval = bitmap ? 1 : text.Number(true);
    if (width < 0 || height < 0 || maxval < 0) {
        error = text.pos >= size ? kEndsTooEarly : "damaged image (bad Netpbm header)";
        return false;
    }
    if (maxval < 1 || maxval > 65535) {
        error = "damaged image (MAXVAL " + std::to_string(maxval) + " is outside 1..65535)";
        return false;
    }
    if (!builder.CheckSize(width, height, error)) return false;
    if (text.pos >= size || !IsSpace(data[text.pos])) {
        error = text.pos >= size ? kEndsTooEarly : "damaged image (bad Netpbm header)";
        return false;
    }
    ++text.pos;  // the white space byte that ends the header
    const Mode mode = kind == '3' ? Mode::RGB : Mode::Grey;
    const int planes = PlanesOf(mode);
    const size_t rest = size - text.pos;
    const uint64_t samples = uint64_t(width) * uint64_t(height) * uint64_t(planes);
    // What the file can hold: raw PBM exactly its rows; plain files at least a byte a sample.
    const uint64_t bitmapRow = (uint64_t(width) + 7) / 8;
    if (kind == '4' ? rest < bitmapRow * uint64_t(height) : rest < samples) {
        error = kEndsTooEarly;
        return false;
    }
    const int w = int(width), h = int(height);
    if (!builder.Begin(w, h, mode, error)) return false;
    if (maxval > 255) builder.SetFileSampleBits(16);
    const uint8_t* p = data + text.pos;
    for (int y = 0; y < h; y += ImageBuilder::kStripRows) {
        const int n = std::min(ImageBuilder::kStripRows, h - y);
        uint8_t* out = builder.Rows(y, n);
        if (kind == '4') {
            for (int r = 0; r < n; ++r, p += bitmapRow)
                for (int x = 0; x < w; ++x) *out++ = (p[x >> 3] >> (7 - (x & 7)) & 1) ? 0 : 255;
        } else {
            for (size_t i = 0, count = size_t(w) * n * planes; i < count; ++i) {
                if (bitmap) {  // plain PBM: '0' and '1', white space between them optional
                    text.SkipSpace(false);
                    if (text.pos >= size) {
                        error = kEndsTooEarly;
                        return false;
                    }
                    const uint8_t c = data[text.pos++];
                    if (c != '0' && c != '1') {
                        error = "damaged image (a plain PBM pixel is neither 0 nor 1)";
                        return false;
                    }
                    *out++ = c == '1' ? 0 : 255;
                    continue;
                }
                const long v = text.Number(false);
                if (v > maxval) {
                    error = "damaged image (a sample is above MAXVAL)";
                    return false;
                }
                if (v < 0) {
                    text.SkipSpace(false);
                    error = text.pos >= size ? kEndsTooEarly : "damaged image (a sample is not a number)";
                    return false;
                }
                *out++ = uint8_t((uint64_t(v) * 255 + uint64_t(maxval) / 2) / uint64_t(maxval));
            }
        }
        builder.Done(y, n);
    }
    return true;
}

}  // namespace fhost
