// Netpbm files: raw PAM, PGM and PPM (8 bits a sample; the rows the host can use as they stand),
// plain PBM, PGM and PPM (P1, P2, P3: samples written out in decimal, any MAXVAL up to 65535) and
// raw PBM (P4: 8 pixels a byte, 1 = black).
#include "image_decode.h"
#include "image_formats.h"

#include <algorithm>
#include <cstring>

namespace fhost {
namespace {

bool IsSpace(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Raw PAM, PGM, PPM: rows of width x depth bytes.
bool RawDecode(const uint8_t* data, size_t size, const NetpbmHeader& h, ImageBuilder& builder, std::string& error,
               RawRows* raw) {
    const int planes = PlanesOf(h.mode), depth = planes + (h.alpha ? 1 : 0);
    const size_t fileRow = size_t(h.width) * depth;
    if (size < h.dataOffset || size - h.dataOffset < uint64_t(fileRow) * h.height) {
        error = "damaged image (the file is shorter than its pixels)";
        return false;
    }
    const uint8_t* pixels = data + h.dataOffset;
    if (!h.alpha && builder.Keeps(h.mode)) {
        // Rows the image keeps as they stand: left where they are for the caller, or copied once.
        if (raw && raw->leaveInPlace ? !builder.BeginWithout(h.width, h.height, h.mode, error)
                                     : !builder.BeginWith(h.width, h.height, h.mode, pixels, error))
            return false;
        if (raw) raw->rows = pixels;
        return true;
    }
    if (!builder.Begin(h.width, h.height, h.mode, error, h.alpha)) return false;
    const size_t outRow = size_t(h.width) * planes;
    for (int y = 0; y < h.height; y += ImageBuilder::kStripRows) {
        const int n = std::min(ImageBuilder::kStripRows, h.height - y);
        uint8_t* rows = builder.Rows(y, n);
        const uint8_t* src = pixels + fileRow * y;
        if (!h.alpha) {
            std::memcpy(rows, src, outRow * n);
        } else {
            uint8_t* alpha = builder.AlphaRows(y, n);
            for (size_t i = 0, count = size_t(h.width) * n; i < count; ++i, src += depth) {
                std::memcpy(rows + i * planes, src, size_t(planes));
                alpha[i] = src[planes];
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
    if (!CheckFileImageSize(width, height, error)) return false;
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
