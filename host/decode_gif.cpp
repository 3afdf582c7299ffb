// GIF read by the host itself: the first picture of the file, on its logical screen. Colours come
// from the picture's own palette or the file's; a transparent colour (graphic control extension)
// and the screen outside the picture are clear in the alpha plane. The whole file is walked to its
// trailer, so that one cut anywhere is refused.
#include "image_decode.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <vector>

namespace fhost {
namespace {

struct Reader {
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
    bool Has(size_t n) const { return n <= size - pos; }
    uint8_t U8() { return data[pos++]; }
    unsigned U16() {
        const unsigned v = data[pos] | unsigned(data[pos + 1]) << 8;
        pos += 2;
        return v;
    }
};

// Passes over a chain of data sub-blocks up to its terminator; `bytes` gets the data's length.
bool SkipSubBlocks(Reader& r, size_t* bytes = nullptr) {
    size_t total = 0;
    for (;;) {
        if (!r.Has(1)) return false;
        const uint8_t n = r.U8();
        if (!n) break;
        if (!r.Has(n)) return false;
        r.pos += n;
        total += n;
    }
    if (bytes) *bytes = total;
    return true;
}

// The LZW data of one picture, from its sub-blocks, into `count` palette indices.
class Lzw {
public:
    Lzw(const uint8_t* data, size_t pos, int minCodeSize) : data_(data), pos_(pos), minSize_(minCodeSize) {}

    // Fills `out` with `count` indices; false with the reason when the data ends first or is bad.
    bool Decode(uint8_t* out, size_t count, std::string& error) {
        const int clear = 1 << minSize_, end = clear + 1;
        Reset(clear);
        int previous = -1;
        size_t done = 0;
        while (done < count) {
            int code;
            if (!NextCode(code)) {
                error = "damaged image (the picture's data ends before the picture does)";
                return false;
            }
            if (code == clear) {
                Reset(clear);
                previous = -1;
                continue;
            }
            if (code == end) {
                error = "damaged image (the picture's data ends before the picture does)";
                return false;
            }
            if (code > next_ || (code == next_ && previous < 0)) {
                error = "damaged image (bad compressed data)";
                return false;
            }
            // The new entry: the previous string and the first index of this one (of the previous
            // string itself when this is the code being made).
            if (previous >= 0 && next_ < kTable) {
                prefix_[next_] = int16_t(previous);
                first_[next_] = first_[previous];
                length_[next_] = uint16_t(length_[previous] + 1);
                suffix_[next_] = code == next_ ? first_[previous] : first_[code];
                ++next_;
                if (next_ == (1 << width_) && width_ < 12) ++width_;
            }
            // The string of `code`, written backwards from its end.
            const size_t len = length_[code];
            const size_t take = std::min(len, count - done);
            int c = code;
            for (size_t i = len; i > 0; --i) {
                if (i <= take) out[done + i - 1] = suffix_[c];
                c = prefix_[c];
            }
            done += take;
            previous = code;
        }
        return true;
    }

private:
    static constexpr int kTable = 4096;

    void Reset(int clear) {
        for (int i = 0; i < clear; ++i) {
            prefix_[i] = -1;
            suffix_[i] = first_[i] = uint8_t(i);
            length_[i] = 1;
        }
        next_ = clear + 2;
        width_ = minSize_ + 1;
    }

    // The next code from the sub-blocks, least significant bit first.
    bool NextCode(int& code) {
        while (bitCount_ < width_) {
            if (!blockLeft_) {
                blockLeft_ = data_[pos_++];  // (the chain was walked through to its terminator)
                if (!blockLeft_) {
                    --pos_;  // stay on the terminator
                    return false;
                }
            }
            bits_ |= uint32_t(data_[pos_++]) << bitCount_;
            bitCount_ += 8;
            --blockLeft_;
        }
        code = int(bits_ & ((1u << width_) - 1));
        bits_ >>= width_;
        bitCount_ -= width_;
        return true;
    }

    const uint8_t* data_;
    size_t pos_;
    int minSize_;
    int width_ = 0, next_ = 0;
    uint32_t bits_ = 0;
    int bitCount_ = 0;
    int blockLeft_ = 0;
    int16_t prefix_[kTable];
    uint8_t suffix_[kTable], first_[kTable];
    uint16_t length_[kTable];
};

// A 12-bit code stands for at most 4096 indices: no more than this many come out of a byte.
constexpr uint64_t kLzwMostPerByte = 2731;

}  // namespace

bool GifDecode(const uint8_t* data, size_t size, ImageBuilder& builder, std::string& error) {
    Reader r{data, size};
    if (!r.Has(13)) {
        error = kEndsTooEarly;
        return false;
    }
    r.pos = 6;  // "GIF87a" or "GIF89a"
    const int screenW = int(r.U16()), screenH = int(r.U16());
    const uint8_t flags = r.U8();
    r.pos += 2;  // background colour, aspect ratio
    uint8_t global[256 * 3] = {}, local[256 * 3] = {};
    const bool haveGlobal = flags & 0x80;
    if (haveGlobal) {
        const size_t bytes = size_t(3) << ((flags & 7) + 1);
        if (!r.Has(bytes)) {
            error = kEndsTooEarly;
            return false;
        }
        std::memcpy(global, data + r.pos, bytes);
        r.pos += bytes;
    }
    int transparent = -1;
    bool found = false;
    int left = 0, top = 0, w = 0, h = 0, minCode = 0;
    bool interlaced = false, haveLocal = false;
    size_t dataPos = 0, dataBytes = 0;
    // The blocks up to the trailer; the first picture's place is kept.
    for (;;) {
        if (!r.Has(1)) {
            error = kEndsTooEarly;
            return false;
        }
        const uint8_t block = r.U8();
        if (block == 0x3B) break;  // trailer
        if (block == 0x21) {       // extension
            if (!r.Has(1)) {
                error = kEndsTooEarly;
                return false;
            }
            const uint8_t label = r.U8();
            if (label == 0xF9 && !found && r.Has(6) && data[r.pos] == 4) {  // graphic control
                const uint8_t packed = data[r.pos + 1];
                transparent = packed & 1 ? data[r.pos + 4] : -1;
            }
            if (!SkipSubBlocks(r)) {
                error = kEndsTooEarly;
                return false;
            }
        } else if (block == 0x2C) {  // a picture
            if (!r.Has(9)) {
                error = kEndsTooEarly;
                return false;
            }
            const int l = int(r.U16()), t = int(r.U16()), pw = int(r.U16()), ph = int(r.U16());
            const uint8_t pf = r.U8();
            if (pf & 0x80) {
                const size_t bytes = size_t(3) << ((pf & 7) + 1);
                if (!r.Has(bytes)) {
                    error = kEndsTooEarly;
                    return false;
                }
                if (!found) std::memcpy(local, data + r.pos, bytes);
                r.pos += bytes;
            }
            if (!r.Has(1)) {
                error = kEndsTooEarly;
                return false;
            }
            const int code = r.U8();
            const size_t start = r.pos;
            size_t bytes = 0;
            if (!SkipSubBlocks(r, &bytes)) {
                error = kEndsTooEarly;
                return false;
            }
            if (!found) {
                found = true;
                left = l, top = t, w = pw, h = ph, minCode = code;
                interlaced = pf & 0x40;
                haveLocal = pf & 0x80;
                dataPos = start;
                dataBytes = bytes;
            }
        } else {
            error = "damaged image (unknown GIF block)";
            return false;
        }
    }
    if (!found) {
        error = "damaged image (no picture in the file)";
        return false;
    }
    if (!haveLocal && !haveGlobal) {
        error = "damaged image (no colour table)";
        return false;
    }
    if (minCode < 1 || minCode > 8) {
        error = "damaged image (bad compressed data)";
        return false;
    }
    if (!CheckFileImageSize(screenW, screenH, error) || !CheckFileImageSize(w, h, error)) return false;
    // The part of the picture on the screen (a picture may stand partly off it).
    const int x0 = std::min(left, screenW), y0 = std::min(top, screenH);
    const int x1 = std::min(left + w, screenW), y1 = std::min(top + h, screenH);
    const uint64_t pixels = uint64_t(w) * uint64_t(h);
    if (pixels / kLzwMostPerByte > dataBytes) {
        error = "damaged image (the file is too short to hold a " + std::to_string(w) + " x " + std::to_string(h) +
                " picture)";
        return false;
    }
    const uint8_t* palette = haveLocal ? local : global;
    const bool clearOutside = x0 > 0 || y0 > 0 || x1 < screenW || y1 < screenH;
    const bool alpha = transparent >= 0 || clearOutside;
    if (!builder.Begin(screenW, screenH, Mode::RGB, error, alpha)) return false;
    std::vector<uint8_t> indices;
    try {
        indices.resize(size_t(pixels));
    } catch (const std::exception&) {
        error = "out of memory";
        return false;
    }
    {
        auto lzw = std::make_unique<Lzw>(data, dataPos, minCode);
        if (!lzw->Decode(indices.data(), indices.size(), error)) return false;
    }
    // The file's row of each row of the picture: interlaced pictures hold every 8th row from 0,
    // every 8th from 4, every 4th from 2, then every 2nd from 1.
    std::vector<int> fileRow(static_cast<size_t>(h));
    if (interlaced) {
        int n = 0;
        for (int pass = 0; pass < 4; ++pass) {
            static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
            for (int y = kStart[pass]; y < h; y += kStep[pass]) fileRow[size_t(y)] = n++;
        }
    } else {
        for (int y = 0; y < h; ++y) fileRow[size_t(y)] = y;
    }
    const int strip = ImageBuilder::kStripRows;
    for (int y = 0; y < screenH; y += strip) {
        const int n = std::min(strip, screenH - y);
        uint8_t* rows = builder.Rows(y, n);
        uint8_t* alphaRows = alpha ? builder.AlphaRows(y, n) : nullptr;
        std::memset(rows, 0, size_t(screenW) * 3 * n);
        if (alpha) std::memset(alphaRows, 0, size_t(screenW) * n);
        for (int i = 0; i < n; ++i) {
            const int sy = y + i;
            if (sy < y0 || sy >= y1) continue;
            const uint8_t* src = indices.data() + size_t(fileRow[size_t(sy - top)]) * w;
            uint8_t* dst = rows + size_t(i) * screenW * 3;
            for (int x = x0; x < x1; ++x) {
                const uint8_t index = src[x - left];
                std::memcpy(dst + 3 * x, palette + 3 * index, 3);
                if (alpha) alphaRows[size_t(i) * screenW + x] = index == transparent ? 0 : 255;
            }
        }
        builder.Done(y, n);
    }
    return true;
}

}  // namespace fhost
