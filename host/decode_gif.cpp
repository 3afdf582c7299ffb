// GIF read by the host itself: the first picture of the file, at its own size, as ImageMagick reads
// it (where it stands on the file's logical screen is not kept, and the screen's size costs
// nothing). Colours come from the picture's own palette or the file's; a transparent colour
// (graphic control extension) is clear in the alpha plane. The whole file is walked to its trailer,
// so that one cut anywhere is refused, and the picture's data is walked through before the picture
// takes memory.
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

// The LZW data of one picture, from its sub-blocks, as palette indices a stretch at a time.
class Lzw {
public:
    Lzw(const uint8_t* data, size_t pos, int minCodeSize) : data_(data), pos_(pos), minSize_(minCodeSize) {
        Reset();
    }

    // The next `count` indices into `out`, or only counted when `out` is null (a walk through the
    // data that keeps nothing: its cost follows the codes, not the pixels they stand for). False
    // with the reason when the data ends first or is bad.
    bool Next(uint8_t* out, size_t count, std::string& error) {
        const int clear = 1 << minSize_, end = clear + 1;
        size_t done = TakePending(out, count);
        while (done < count) {
            int code;
            if (!NextCode(code) || code == end) {
                error = "damaged image (the picture's data ends before the picture does)";
                return false;
            }
            if (code == clear) {
                Reset();
                continue;
            }
            if (code > next_ || (code == next_ && previous_ < 0)) {
                error = "damaged image (bad compressed data)";
                return false;
            }
            // The new entry: the previous string and the first index of this one (of the previous
            // string itself when this is the code being made).
            if (previous_ >= 0 && next_ < kTable) {
                prefix_[next_] = int16_t(previous_);
                first_[next_] = first_[previous_];
                length_[next_] = uint16_t(length_[previous_] + 1);
                suffix_[next_] = code == next_ ? first_[previous_] : first_[code];
                ++next_;
                if (next_ == (1 << width_) && width_ < 12) ++width_;
            }
            previous_ = code;
            // The string of `code`: what the stretch has room for now, the rest at the next call.
            const size_t len = length_[code];
            if (out) {
                int c = code;
                for (size_t i = len; i > 0; --i) {
                    string_[i - 1] = suffix_[c];
                    c = prefix_[c];
                }
            }
            pendingFrom_ = 0;
            pendingTo_ = len;
            done += TakePending(out ? out + done : nullptr, count - done);
        }
        return true;
    }

private:
    static constexpr int kTable = 4096;

    void Reset() {
        const int clear = 1 << minSize_;
        for (int i = 0; i < clear; ++i) {
            prefix_[i] = -1;
            suffix_[i] = first_[i] = uint8_t(i);
            length_[i] = 1;
        }
        next_ = clear + 2;
        width_ = minSize_ + 1;
        previous_ = -1;
    }

    // The indices of the last string not handed out yet, as many as `count` allows.
    size_t TakePending(uint8_t* out, size_t count) {
        const size_t take = std::min(count, pendingTo_ - pendingFrom_);
        if (out) std::memcpy(out, string_ + pendingFrom_, take);
        pendingFrom_ += take;
        return take;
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
    int width_ = 0, next_ = 0, previous_ = -1;
    uint32_t bits_ = 0;
    int bitCount_ = 0;
    int blockLeft_ = 0;
    int16_t prefix_[kTable];
    uint8_t suffix_[kTable], first_[kTable];
    uint16_t length_[kTable];
    uint8_t string_[kTable];
    size_t pendingFrom_ = 0, pendingTo_ = 0;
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
    r.pos = 10;  // "GIF87a" or "GIF89a", and the logical screen's size (the picture has its own)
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
    int w = 0, h = 0, minCode = 0;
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
            r.pos += 4;  // where the picture stands on the screen
            const int pw = int(r.U16()), ph = int(r.U16());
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
                w = pw, h = ph, minCode = code;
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
    if (!builder.CheckSize(w, h, error)) return false;
    const uint64_t pixels = uint64_t(w) * uint64_t(h);
    if (pixels / kLzwMostPerByte > dataBytes) {
        error = "damaged image (the file is too short to hold a " + std::to_string(w) + " x " + std::to_string(h) +
                " picture)";
        return false;
    }
    // The data is walked through first, counting the indices it codes: a picture whose data ends
    // early, or is bad, is refused before any memory is taken for it.
    {
        auto walk = std::make_unique<Lzw>(data, dataPos, minCode);
        if (!walk->Next(nullptr, size_t(pixels), error)) return false;
    }
    const uint8_t* palette = haveLocal ? local : global;
    const bool alpha = transparent >= 0;
    if (!builder.Begin(w, h, Mode::RGB, error, alpha)) return false;
    auto lzw = std::make_unique<Lzw>(data, dataPos, minCode);
    // An interlaced picture's rows come every 8th from 0, every 8th from 4, every 4th from 2, then
    // every 2nd from 1: its indices are kept whole, one byte a pixel. Other pictures go a strip at
    // a time.
    std::vector<uint8_t> indices;
    std::vector<int> fileRow;
    try {
        indices.resize(interlaced ? size_t(pixels) : size_t(w) * ImageBuilder::kStripRows);
        if (interlaced) {
            fileRow.resize(size_t(h));
            int n = 0;
            for (int pass = 0; pass < 4; ++pass) {
                static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
                for (int y = kStart[pass]; y < h; y += kStep[pass]) fileRow[size_t(y)] = n++;
            }
        }
    } catch (const std::exception&) {
        error = "out of memory";
        return false;
    }
    if (interlaced && !lzw->Next(indices.data(), indices.size(), error)) return false;
    const int strip = ImageBuilder::kStripRows;
    for (int y = 0; y < h; y += strip) {
        const int n = std::min(strip, h - y);
        if (!interlaced && !lzw->Next(indices.data(), size_t(w) * n, error)) return false;
        uint8_t* rows = builder.Rows(y, n);
        uint8_t* alphaRows = alpha ? builder.AlphaRows(y, n) : nullptr;
        for (int i = 0; i < n; ++i) {
            const uint8_t* src = indices.data() + size_t(interlaced ? fileRow[size_t(y + i)] : i) * w;
            uint8_t* dst = rows + size_t(i) * w * 3;
            uint8_t* a = alpha ? alphaRows + size_t(i) * w : nullptr;
            for (int x = 0; x < w; ++x) {
                std::memcpy(dst + 3 * x, palette + 3 * src[x], 3);
                if (a) a[x] = src[x] == transparent ? 0 : 255;
            }
        }
        builder.Done(y, n);
    }
    return true;
}

}  // namespace fhost
