// Run-length form of a gradient: greedy runs within a tolerance of two 8-bit steps, filled back by
// fixed-point interpolation.
#include "VxGradientCodec.h"

#include <cstring>

namespace vxgrad {

namespace {

const std::size_t kLast = kEntries - 1;  // 512: both sections cover entries 1..512 in runs
const long kTolerance = 512;
const float kSlopeLimit = 65536000.0f;

// The channels of one section: red, green and blue as high bytes, or alpha as 255 minus its
// high byte.
struct ColourSection {
    static const int kChannels = 3;
    static long Value(const Entry& e, int c) { return c == 0 ? e.r : c == 1 ? e.g : e.b; }
    static std::uint8_t Byte(const Entry& e, int c) { return static_cast<std::uint8_t>(Value(e, c) >> 8); }
};
struct AlphaSection {
    static const int kChannels = 1;
    static long Value(const Entry& e, int) { return e.a; }
    static std::uint8_t Byte(const Entry& e, int) { return static_cast<std::uint8_t>(255 - (e.a >> 8)); }
};

// One section: the first entry's bytes, then runs ending where the slope from the run's anchor
// (its first entry's exact values) can no longer keep every entry within the tolerance, cut to
// 256 entries. Writes into out (room for the largest section) and returns the bytes written.
template <class S>
std::size_t CompressSection(const Entry* v, std::uint8_t* out) {
    std::uint8_t* p = out;
    for (int c = 0; c < S::kChannels; ++c) *p++ = S::Byte(v[0], c);
    std::size_t f = 0;
    while (f < kLast) {
        float low[S::kChannels], high[S::kChannels];
        for (int c = 0; c < S::kChannels; ++c) {
            low[c] = -kSlopeLimit;
            high[c] = kSlopeLimit;
        }
        std::size_t end = f;
        for (std::size_t n = f + 1;; ++n) {
            const float k = static_cast<float>(n - f);
            bool empty = false;
            for (int c = 0; c < S::kChannels; ++c) {
                const long d = S::Value(v[n], c) - S::Value(v[f], c);
                const float lo = static_cast<float>(d - kTolerance) / k;
                const float hi = static_cast<float>(d + kTolerance) / k;
                if (lo > low[c]) low[c] = lo;
                if (hi < high[c]) high[c] = hi;
                if (low[c] > high[c]) empty = true;
            }
            // Entry 512 is held to the tolerance like every other: a run that cannot take it
            // ends before it, and the last run is one entry long.
            if (empty) {
                end = n - 1;
                break;
            }
            if (n == kLast) {
                end = n;
                break;
            }
        }
        if (end - f > 256) end = f + 256;
        *p++ = static_cast<std::uint8_t>(end - f);  // 256 is stored as 0
        for (int c = 0; c < S::kChannels; ++c) *p++ = S::Byte(v[end], c);
        f = end;
    }
    return static_cast<std::size_t>(p - out);
}

// Fills entries first + 1 .. first + count of one channel from a to e (both 16-bit): the last
// exactly e, the others a + ((k * floor(2^24 / count)) >> 8) * (e - a) >> 16. The product is
// taken in 64 bits: with a step of 255 over a run of 256 it passes 31 bits.
inline void FillRun(long* values, std::size_t count, long a, long e) {
    const std::int64_t h = (std::int64_t(1) << 24) / static_cast<std::int64_t>(count);
    for (std::size_t k = 1; k < count; ++k) {
        const std::int64_t w = (static_cast<std::int64_t>(k) * h) >> 8;
        values[k] = a + static_cast<long>((w * (e - a)) >> 16);
    }
    values[count] = e;
}

// Reads one section from data[pos..length) into values[c][0..512] (raw stored bytes widened by
// 257); the new position, or 0 when the stream is short or a run passes entry 512.
template <int kChannels>
std::size_t ExpandSection(const std::uint8_t* data, std::size_t length, std::size_t pos, long (*values)[kEntries]) {
    if (length - pos < static_cast<std::size_t>(kChannels)) return 0;
    for (int c = 0; c < kChannels; ++c) values[c][0] = 257L * data[pos++];
    std::size_t done = 0;
    while (done < kLast) {
        if (length - pos < static_cast<std::size_t>(kChannels + 1)) return 0;
        const std::size_t count = data[pos] ? data[pos] : 256;
        ++pos;
        if (count > kLast - done) return 0;
        for (int c = 0; c < kChannels; ++c) {
            const long e = 257L * data[pos++];
            FillRun(values[c] + done, count, values[c][done], e);
        }
        done += count;
    }
    return pos;
}

}  // namespace

std::size_t Compress(const Entry* entries, std::uint8_t* out, std::size_t capacity) {
    std::uint8_t buffer[kMaxBytes];
    std::size_t n = CompressSection<ColourSection>(entries, buffer);
    n += CompressSection<AlphaSection>(entries, buffer + n);
    if (n > capacity) return 0;
    std::memcpy(out, buffer, n);
    return n;
}

std::size_t Expand(const std::uint8_t* data, std::size_t length, Entry* out) {
    if (!data) return 0;
    long colour[3][kEntries];
    long alpha[1][kEntries];
    std::size_t pos = ExpandSection<3>(data, length, 0, colour);
    if (!pos) return 0;
    pos = ExpandSection<1>(data, length, pos, alpha);
    if (!pos) return 0;
    for (std::size_t i = 0; i < kEntries; ++i) {
        out[i].r = static_cast<std::uint16_t>(colour[0][i]);
        out[i].g = static_cast<std::uint16_t>(colour[1][i]);
        out[i].b = static_cast<std::uint16_t>(colour[2][i]);
        out[i].a = static_cast<std::uint16_t>(65535 - alpha[0][i]);
    }
    return pos;
}

}  // namespace vxgrad
