// Error-diffusing row converters to one bit, the sixteen colours, the
// uniform cube and 5 bits per channel.
//
// The error buffer holds one line per channel (blue or the only channel at
// element 0, green at width + 1, red at 2 x (width + 1)); after a row,
// line[k] holds the error the row left at pixel k - 1.  Each pixel gathers
// 7/16 of the error of the pixel before it, 1/16, 5/16 and 3/16 of the row
// above's pixels behind, at and ahead of it, in 16-bit integers with a
// division truncating towards zero.  The last pixel of a line reads
// line[width + 1], for the first two lines the next line's first entry.
#include "rowreduce.h"

#include "rowreduce_impl.h"

namespace {

using namespace reduce;

// One row of the gather step over N channels, in the order blue, green,
// red within each pixel.  values(x, s) gives pixel x's source values;
// quantise(x, v, c) gets the diffused values and leaves the new carries in c.
template <int N, class Values, class Quantise>
inline void DiffuseRow(int16_t* errors, int width, int* c, Values&& values, Quantise&& quantise)
{
    int16_t* line[N];
    for (int k = 0; k < N; ++k) line[k] = errors + k * (width + 1);
    for (int x = 0; x < width; ++x) {
        int s[N];
        values(x, s);
        int v[N];
        for (int k = 0; k < N; ++k) {
            int16_t* L = line[k];
            const int u = L[x];
            L[x] = static_cast<int16_t>(c[k]);
            v[k] = static_cast<int16_t>(16 * s[k] + 7 * c[k] + u + 5 * L[x + 1] + 3 * L[x + 2]) / 16;
        }
        quantise(x, v, c);
    }
    for (int k = 0; k < N; ++k) line[k][width] = static_cast<int16_t>(c[k]);
}

struct NoWriter {
    NoWriter(uint8_t*, int) {}
    void Put(int) {}
    void Put(const int*) {}
    void Finish() {}
};

/* ---- targets ------------------------------------------------------------
 * kChannels, kPrimed; Begin (what the target needs beyond the pixels);
 * Values (source values of a pixel); StartCarry (carries at a row start);
 * Quantise (chooses and writes a pixel, leaves the carries). */

// One bit: the grey diffused; white above 127.
template <class Src>
struct BitsTarget {
    static constexpr int kChannels = 1;
    static constexpr bool kPrimed = false;
    using Writer = BitWriter;
    bool Begin(const Args&) { return true; }
    void Values(const Src& src, const uint8_t* row, int x, int* s) const { s[0] = src.Grey(row, x); }
    void StartCarry(const Src&, const uint8_t*, int* c) const { c[0] = 0; }
    template <class W>
    void Quantise(W& w, const int* v, int* c) const
    {
        const bool white = v[0] > 127;
        w.Put(white);
        c[0] = white ? v[0] - 255 : v[0];
    }
};

// Sixteen colours in 4 bits: the threshold choice on the clamped values;
// the unclamped values carry on.
template <class Src>
struct Std4Target {
    static constexpr int kChannels = 3;
    static constexpr bool kPrimed = false;
    using Writer = NibbleWriter;
    PaletteColours dst;
    bool Begin(const Args& a)
    {
        if (!a.dstPalette) return false;
        dst.Load(a.dstPalette);
        return true;
    }
    void Values(const Src& src, const uint8_t* row, int x, int* s) const { src.Colour(row, x, s); }
    void StartCarry(const Src&, const uint8_t*, int* c) const { c[0] = c[1] = c[2] = 0; }
    template <class W>
    void Quantise(W& w, const int* v, int* c) const
    {
        const int index = Std16Index(static_cast<uint8_t>(Clamp255(v[2])), static_cast<uint8_t>(Clamp255(v[1])),
                                     static_cast<uint8_t>(Clamp255(v[0]))) &
                          0x0F;
        w.Put(index);
        const uint8_t* e = dst.bgr[index];
        for (int k = 0; k < 3; ++k) c[k] = v[k] - e[k];
    }
};

// The uniform cube through the cube index table: the clamped values carry
// on; equal channels take the palette's nearest grey.  Each row starts with
// the first pixel's own error.
template <class Src>
struct CubeTarget {
    static constexpr int kChannels = Src::kGrey ? 1 : 3;
    static constexpr bool kPrimed = true;
    using Writer = ByteWriter;
    const uint8_t* cube = nullptr;
    PaletteColours dst;
    bool Begin(const Args& a)
    {
        cube = static_cast<const uint8_t*>(DitherTableArea(a.table, DITHER_CUBE_INDEX_BYTES));
        if (!cube || !a.dstPalette) return false;
        dst.Load(a.dstPalette);
        return true;
    }
    int Parts(int b, int g, int r) const
    {
        return cube[CUBE_PART_RED + r] + cube[CUBE_PART_GREEN + g] + cube[CUBE_PART_BLUE + b];
    }
    void Values(const Src& src, const uint8_t* row, int x, int* s) const
    {
        if constexpr (Src::kGrey)
            s[0] = src.Grey(row, x);
        else
            src.Colour(row, x, s);
    }
    void StartCarry(const Src& src, const uint8_t* row, int* c) const
    {
        int s[3];
        Values(src, row, 0, s);
        if constexpr (Src::kGrey) {
            c[0] = s[0] - dst.bgr[cube[CUBE_GREY_ENTRY + s[0]]][2];
        } else {
            const uint8_t* e = dst.bgr[Parts(s[0], s[1], s[2])];
            for (int k = 0; k < 3; ++k) c[k] = s[k] - e[k];
        }
    }
    template <class W>
    void Quantise(W& w, const int* v, int* c) const
    {
        if constexpr (Src::kGrey) {
            const int g = Clamp255(v[0]);
            const int index = cube[CUBE_GREY_ENTRY + g];
            w.Put(index);
            c[0] = g - dst.bgr[index][2];
        } else {
            int q[3];
            for (int k = 0; k < 3; ++k) q[k] = Clamp255(v[k]);
            const int index =
                q[0] == q[1] && q[1] == q[2] ? cube[CUBE_GREY_ENTRY + q[0]] : Parts(q[0], q[1], q[2]);
            w.Put(index);
            const uint8_t* e = dst.bgr[index];
            for (int k = 0; k < 3; ++k) c[k] = q[k] - e[k];
        }
    }
};

// Each channel byte of the source layout cut to its top 5 bits; the
// clamped value's low 3 bits carry on.  Works in place.
template <int N>
class ChannelWriter {
public:
    ChannelWriter(uint8_t* row, int) : p_(row) {}
    void Put(const int* v)
    {
        for (int k = 0; k < N; ++k) p_[k] = static_cast<uint8_t>(v[k]);
        p_ += N;
    }
    void Finish() {}

private:
    uint8_t* p_;
};

template <class Src>
struct Rgb5Target {
    static constexpr int kChannels = Src::kBytes;
    static constexpr bool kPrimed = true;
    using Writer = ChannelWriter<kChannels>;
    bool Begin(const Args&) { return true; }
    void Values(const Src&, const uint8_t* row, int x, int* s) const
    {
        for (int k = 0; k < kChannels; ++k) s[k] = row[kChannels * x + k];
    }
    void StartCarry(const Src& src, const uint8_t* row, int* c) const
    {
        Values(src, row, 0, c);
        for (int k = 0; k < kChannels; ++k) c[k] &= 7;
    }
    template <class W>
    void Quantise(W& w, const int* v, int* c) const
    {
        int out[kChannels];
        for (int k = 0; k < kChannels; ++k) {
            const int q = Clamp255(v[k]);
            out[k] = q & 0xF8;
            c[k] = q & 7;
        }
        w.Put(out);
    }
};

template <class Src, template <class> class Target>
int DiffuseRows(const Args& a)
{
    if (a.width <= 0 || a.height <= 0) return 1;
    if (!a.errors || !a.dst || !a.src) return 0;
    using T = Target<Src>;
    constexpr int N = T::kChannels;
    Src source;
    T target;
    if (!source.Begin(a) || !target.Begin(a)) return 0;
    if constexpr (T::kPrimed) {
        // The first row diffused once from zero carries, nothing written:
        // its errors stand for the row above the first.
        NoWriter none(nullptr, 0);
        int c[N] = {};
        DiffuseRow<N>(
            a.errors, a.width, c, [&](int x, int* s) { target.Values(source, a.src, x, s); },
            [&](int, const int* v, int* carry) { target.Quantise(none, v, carry); });
    }
    return RunRows(a, [&](int, uint8_t* d, const uint8_t* s) {
        typename T::Writer w(d, a.dstBit);
        int c[N];
        target.StartCarry(source, s, c);
        DiffuseRow<N>(
            a.errors, a.width, c, [&](int x, int* v) { target.Values(source, s, x, v); },
            [&](int, const int* v, int* carry) { target.Quantise(w, v, carry); });
        w.Finish();
    });
}

}  // namespace

extern "C" {

uint8_t Std16Index(uint8_t red, uint8_t green, uint8_t blue)
{
    int index = 0, threshold = 85;
    if (red > 170 || green > 170 || blue > 170) {
        index = 0x88;
        threshold = 170;
    }
    if (red > threshold) index += 0x11;
    if (green > threshold) index += 0x22;
    if (blue > threshold) index += 0x44;
    return static_cast<uint8_t>(index);
}

#define DIFFUSING(name, Source, Target) \
    DITHER_ROW_CONVERTER(name) { return DiffuseRows<Source, Target>(REDUCE_ARGS); }

DIFFUSING(RowBgrToBitsDiffused, BgrSource, BitsTarget)
DIFFUSING(RowGreyToBitsDiffused, GreySource, BitsTarget)
DIFFUSING(RowIndexToBitsDiffused, IndexSource, BitsTarget)
DIFFUSING(RowBgrToStd4Diffused, BgrSource, Std4Target)
DIFFUSING(RowGreyToStd4Diffused, GreySource, Std4Target)
DIFFUSING(RowIndexToStd4Diffused, IndexSource, Std4Target)
DIFFUSING(RowBgrToCubeDiffused, BgrSource, CubeTarget)
DIFFUSING(RowGreyToCubeDiffused, GreySource, CubeTarget)
DIFFUSING(RowIndexToCubeDiffused, IndexSource, CubeTarget)
DIFFUSING(RowBgrToRgb5Diffused, BgrSource, Rgb5Target)
DIFFUSING(RowGreyToGrey5Diffused, GreySource, Rgb5Target)

}  // extern "C"
