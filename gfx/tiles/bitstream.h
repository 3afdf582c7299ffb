// bitstream.h - least-significant-bit-first bit streams over byte buffers, shared by the packed
// and the LZW tile codecs.  Bit i of a field of width w written at stream position p is stream
// bit p + i; stream bit k is bit k mod 8 of byte k / 8.
#ifndef GFX_TILES_BITSTREAM_H
#define GFX_TILES_BITSTREAM_H

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tilebits {

inline uint64_t Load64(const uint8_t* p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap64(v);
#endif
    return v;
}

inline void Store32(uint8_t* p, uint32_t v)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap32(v);
#endif
    std::memcpy(p, &v, 4);
}

// Writes fields of up to 32 bits; whole 32-bit words go out as they fill.  Writes nothing past
// the bytes the stream holds when Flush has been called.
class BitWriter {
public:
    explicit BitWriter(uint8_t* out) : start_(out), out_(out) {}

    void Put(uint32_t value, int width)   // value < 2^width, width 0..32
    {
        acc_ |= uint64_t(value) << bits_;
        bits_ += width;
        if (bits_ >= 32) {
            Store32(out_, uint32_t(acc_));
            out_ += 4;
            acc_ >>= 32;
            bits_ -= 32;
        }
    }

    // Bits written so far.
    size_t Position() const { return size_t(out_ - start_) * 8 + size_t(bits_); }

    // Writes the partly filled bytes, their unused bits 0; answers the stream's length in bytes.
    size_t Flush()
    {
        int bytes = (bits_ + 7) / 8;
        for (int i = 0; i < bytes; ++i) out_[i] = uint8_t(acc_ >> (8 * i));
        return size_t(out_ - start_) + size_t(bytes);
    }

private:
    uint8_t* start_;
    uint8_t* out_;
    uint64_t acc_ = 0;
    int bits_ = 0;
};

// Reads fields of up to 32 bits from a stream of known length, never past its last byte.  The
// reservoir holds up to 63 bits; the bits above the counted ones are always the stream's next
// bits (or zero), so a refill may lay the same bytes over them again.
class BitReader {
public:
    BitReader(const uint8_t* p, size_t n) : p_(p), end_(p + n) {}

    // Makes `width` (at most 56) bits ready; false when the stream has fewer left.
    bool Ensure(int width)
    {
        if (bits_ >= width) return true;
        if (end_ - p_ >= 8) {
            buf_ |= Load64(p_) << bits_;
            p_ += (63 - bits_) >> 3;
            bits_ |= 56;
            return true;
        }
        while (bits_ <= 56 && p_ < end_) {
            buf_ |= uint64_t(*p_++) << bits_;
            bits_ += 8;
        }
        return bits_ >= width;
    }

    uint32_t Peek(int width) const { return uint32_t(buf_ & ((uint64_t(1) << width) - 1)); }
    void Skip(int width)
    {
        buf_ >>= width;
        bits_ -= width;
    }
    // Ensure, then take: false (and nothing taken) when the stream is too short.
    bool Get(int width, uint32_t* value)
    {
        if (!Ensure(width)) return false;
        *value = Peek(width);
        Skip(width);
        return true;
    }

private:
    const uint8_t* p_;
    const uint8_t* end_;
    uint64_t buf_ = 0;
    int bits_ = 0;
};

}  // namespace tilebits

#endif
