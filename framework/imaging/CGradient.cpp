// CGradient: element access, transforms, conversions, the painter, the range editor and the
// compressed form.
#include "CGradient.h"

#include <cstdint>
#include <cstring>

#include "foundation/VxIntOps.h"
#include "imaging/CImage.h"
#include "imaging/VxGradientCodec.h"

namespace {

typedef std::int64_t i64;
typedef std::uint32_t u32;

inline unsigned long Clamp16(i64 v) { return v < 0 ? 0 : v > 65535 ? 65535 : static_cast<unsigned long>(v); }
inline long ClampIndex(long v) { return v < 0 ? 0 : v > CGradient::kLast ? static_cast<long>(CGradient::kLast) : v; }

// The four channels of an entry by mask bit: 1 alpha, 2 red, 4 green, 8 blue.
struct Px {
    long c[4];  // alpha, red, green, blue
};
inline Px Load(const CImVector64& v) {
    return Px{{static_cast<long>(v.A_()), static_cast<long>(v.R_()), static_cast<long>(v.G_()), static_cast<long>(v.B_())}};
}
// Stores the selected channels of p (each already 0..65535) into v.
inline void StoreMasked(CImVector64& v, const Px& p, unsigned long channels) {
    Px o = Load(v);
    for (int k = 0; k < 4; ++k)
        if (channels & (1UL << k)) o.c[k] = p.c[k];
    v.Set(static_cast<unsigned long>(o.c[0]), static_cast<unsigned long>(o.c[1]), static_cast<unsigned long>(o.c[2]),
          static_cast<unsigned long>(o.c[3]));
}

inline unsigned long Wide(unsigned long byte) { return (byte & 0xFF) * 257UL; }

// The smooth step weight (3 - 2t) t^2 in 65535ths.
inline long SmoothWeight(float t) { return vx::TruncL((3.0f - 2.0f * t) * t * t * 65535.0f); }

}  // namespace

// The blur kernel of the gradient is the image's row blur on the range's entries.
class CGradientBlurRow : public CImage {
public:
    static void Run(CImVector64* row, unsigned long n, unsigned long radius, unsigned char wrap) {
        CImage::Blur64Scan(row, n, radius, wrap);
    }
};

// --- construction ------------------------------------------------------------------------------

CGradient::CGradient()
    : valid(1), grayKnown(0), gray(0), transKnown(0), trans(0), clipKnown(0), clipped(0), rangeLow(0), rangeHigh(kLast) {
    Linearize();
}

CGradient::CGradient(long)
    : valid(1), grayKnown(0), gray(0), transKnown(0), trans(0), clipKnown(0), clipped(0), rangeLow(0), rangeHigh(kLast) {}

CGradient::CGradient(const CGradient& o)
    : CBaseObject(o),
      valid(o.valid),
      grayKnown(o.grayKnown),
      gray(o.gray),
      transKnown(o.transKnown),
      trans(o.trans),
      clipKnown(o.clipKnown),
      clipped(o.clipped),
      rangeLow(o.rangeLow),
      rangeHigh(o.rangeHigh) {
    for (unsigned long i = 0; i < kEntries; ++i) entries[i] = o.entries[i];
}

CGradient& CGradient::operator=(const CGradient& o) {
    if (this != &o) {
        valid = o.valid;
        grayKnown = o.grayKnown;
        gray = o.gray;
        transKnown = o.transKnown;
        trans = o.trans;
        clipKnown = o.clipKnown;
        clipped = o.clipped;
        rangeLow = o.rangeLow;
        rangeHigh = o.rangeHigh;
        for (unsigned long i = 0; i < kEntries; ++i) entries[i] = o.entries[i];
    }
    return *this;
}

CGradient::~CGradient() {}

// --- element access ----------------------------------------------------------------------------

void CGradient::GetColor_(long i, unsigned long& a, unsigned long& r, unsigned long& g, unsigned long& b) const {
    if (!In(i)) {
        a = r = g = b = 0;
        return;
    }
    entries[i].Get(a, r, g, b);
}

void CGradient::SetColor_(long i, unsigned long a, unsigned long r, unsigned long g, unsigned long b) {
    if (In(i)) entries[i].Set(a & 0xFFFFUL, r & 0xFFFFUL, g & 0xFFFFUL, b & 0xFFFFUL);
}

void CGradient::GetRGB_(long i, unsigned long& r, unsigned long& g, unsigned long& b) const {
    if (!In(i)) {
        r = g = b = 0;
        return;
    }
    entries[i].Get(r, g, b);
}

void CGradient::SetRGB_(long i, unsigned long r, unsigned long g, unsigned long b) {
    if (In(i)) entries[i].SetRGB(r & 0xFFFFUL, g & 0xFFFFUL, b & 0xFFFFUL);
}

void CGradient::SetColor(long i, unsigned long a, unsigned long r, unsigned long g, unsigned long b) {
    SetColor_(i, a, r, g, b);
    SetChanged();
}

void CGradient::SetRGB(long i, unsigned long r, unsigned long g, unsigned long b) {
    SetRGB_(i, r, g, b);
    SetChanged();
}

void CGradient::SetAlpha(long i, unsigned long a) {
    SetAlpha_(i, a);
    SetChanged();
}

void CGradient::WriteRGB_(unsigned char*& p, unsigned long r, unsigned long g, unsigned long b) {
    *p++ = static_cast<unsigned char>(r >> 8);
    *p++ = static_cast<unsigned char>(g >> 8);
    *p++ = static_cast<unsigned char>(b >> 8);
}

void CGradient::WriteAlpha_(unsigned char*& p, unsigned long a) { *p++ = static_cast<unsigned char>((a >> 8) ^ 255); }

void CGradient::WriteDelta_(unsigned char*& p, unsigned long n) { *p++ = static_cast<unsigned char>(n); }

// --- whole table -------------------------------------------------------------------------------

void CGradient::Ramp_() {
    for (unsigned long i = 0; i < kLast; ++i) {
        const unsigned long v = (i << 7) | (i >> 2);
        entries[i].Set(65535, v, v, v);
    }
    entries[kLast].Set(65535, 65535, 65535, 65535);
}

void CGradient::Linearize() {
    Ramp_();
    SetClip(0);
    SetGrayscale(1);
    SetTransparency(0);
}

void CGradient::LinearizeAlpha() {
    for (unsigned long i = 0; i < kLast; ++i) entries[i].SetA((i << 7) | (i >> 2));
    entries[kLast].SetA(65535);
    SetChanged();
}

void CGradient::Colorize(const CImVector& c) {
    const unsigned long r = c.R_(), g = c.G_(), b = c.B_();
    for (unsigned long i = 0; i < 256; ++i) entries[i].Set(65535, i * r, i * g, i * b);
    for (unsigned long j = 0; j <= 256; ++j)
        entries[256 + j].Set(65535, 256 * r + j * (255 - r), 256 * g + j * (255 - g), 256 * b + j * (255 - b));
    SetChanged();
    SetClip(0);
    SetTransparency(0);
}

void CGradient::SetRange(long a, long b) {
    rangeLow = ClampIndex(a < b ? a : b);
    rangeHigh = ClampIndex(a < b ? b : a);
}

void CGradient::Clip() {
    if (clipKnown && clipped) return;
    for (unsigned long i = 0; i < 32; ++i) entries[i].SetA((entries[i].A_() * i) >> 5);
    SetChanged();
    SetClip(1);
    SetTransparency(1);
}

unsigned char CGradient::IsGrayscale() { return grayKnown ? gray : IsGrayscale_(); }

unsigned char CGradient::IsGrayscale_() {
    unsigned char g = 1;
    for (unsigned long i = 0; i < kEntries && g; ++i) {
        const CImVector64& v = entries[i];
        if (v.A_() != 65535 || v.R_() != v.G_() || v.G_() != v.B_()) g = 0;
    }
    SetGrayscale(g);
    return g;
}

unsigned char CGradient::HasTransparency() { return transKnown ? trans : HasTransparency_(); }

unsigned char CGradient::HasTransparency_() const {
    for (unsigned long i = 0; i < kEntries; ++i)
        if (entries[i].A_() != 65535) return 1;
    return 0;
}

// --- transforms --------------------------------------------------------------------------------

void CGradient::HueRotate(float amount, const CGradient* source) {
    if (source && source != this) *this = *source;
    HueRotate_(amount);
}

void CGradient::Saturate(float amount, const CGradient* source, unsigned long channels) {
    if (source && source != this) *this = *source;
    Saturate_(amount, channels);
}

void CGradient::Brighten(float amount, const CGradient* source, unsigned long channels) {
    if (source && source != this) *this = *source;
    Brighten_(amount, channels);
}

void CGradient::Contrast(float amount, const CGradient* source, unsigned long channels) {
    if (source && source != this) *this = *source;
    Contrast_(amount, channels);
}

void CGradient::Blur(float amount, const CGradient* source, unsigned long channels, unsigned char wrap) {
    if (source && source != this) *this = *source;
    Blur_(amount, channels, wrap);
}

// Squeeze and Rotate read another table while they write this one; without a source (or with
// this gradient as its own) they read a copy.
unsigned char CGradient::Squeeze(float amount, const CGradient* source, unsigned long channels) {
    CGradient* copy = nullptr;
    if (!source || source == this) {
        copy = new CGradient(*this);
        if (!copy) return 0;
        source = copy;
    }
    unsigned char ok = source->IsValid();
    if (ok) Squeeze_(amount, source, channels);
    delete copy;
    return ok;
}

unsigned char CGradient::Rotate(float amount, const CGradient* source, unsigned long channels) {
    CGradient* copy = nullptr;
    if (!source || source == this) {
        copy = new CGradient(*this);
        if (!copy) return 0;
        source = copy;
    }
    unsigned char ok = source->IsValid();
    if (ok) Rotate_(amount, source, channels);
    delete copy;
    return ok;
}

// Three weights mix red, green and blue; a turn of 1 is 768 steps, 256 per sector.
void CGradient::HueRotate_(float amount) {
    const long s = vx::TruncL(amount * 768.0f);
    long p = s % 768;
    if (p < 0) p += 768;
    const long sector = p / 256, x = p % 256;
    const long m = x < 256 - x ? x : 256 - x;
    const long P = 256 - x + m, Q = x + m, N = 256 - P - Q;
    long same = P, a = N, b = Q;
    if (sector == 1) same = N, a = Q, b = P;
    if (sector == 2) same = Q, a = P, b = N;
    for (long i = rangeLow; i <= rangeHigh; ++i) {
        CImVector64& v = entries[i];
        const i64 R = v.R_(), G = v.G_(), B = v.B_();
        v.SetRGB(Clamp16((same * R + b * G + a * B) >> 8), Clamp16((a * R + same * G + b * B) >> 8),
                 Clamp16((b * R + a * G + same * B) >> 8));
    }
    SetChanged();
}

void CGradient::Saturate_(float amount, unsigned long channels) {
    const i64 g = vx::TruncL((amount + 1.0f) * 256.0f);
    for (long i = rangeLow; i <= rangeHigh; ++i) {
        CImVector64& v = entries[i];
        Px p = Load(v);
        const i64 m = static_cast<i64>((static_cast<u32>(p.c[1] + p.c[2] + p.c[3]) * 21845u) >> 16);
        for (int k = 1; k < 4; ++k) p.c[k] = static_cast<long>(Clamp16(m + (((p.c[k] - m) * g) >> 8)));
        p.c[0] = static_cast<long>(
            Clamp16(vx::TruncL(32768.0f - amount * static_cast<float>(p.c[0] - 32768L))));
        StoreMasked(v, p, channels);
    }
    SetChanged();
}

// k in 256ths: below 256 scales toward 0, above it toward 65535; exactly 256 changes nothing.
void CGradient::Brighten_(float amount, unsigned long channels) {
    const unsigned long k = static_cast<unsigned long>(vx::TruncL((amount + 1.0f) * 255.9)) & 511UL;
    if (k == 256) return;
    for (long i = rangeLow; i <= rangeHigh; ++i) {
        CImVector64& v = entries[i];
        Px p = Load(v);
        for (int c = 0; c < 4; ++c) {
            const unsigned long x = static_cast<unsigned long>(p.c[c]);
            p.c[c] = static_cast<long>(k < 256 ? (x * k) >> 8 : 65535 - (((65535 - x) * (512 - k)) >> 8));
        }
        StoreMasked(v, p, channels);
    }
    SetChanged();
}

void CGradient::Contrast_(float amount, unsigned long channels) {
    const i64 c = vx::TruncL((amount + 1.0f) * 256.0f);
    const long count = rangeHigh - rangeLow + 1;
    i64 mean[4] = {0, 0, 0, 0};
    for (long i = rangeLow; i <= rangeHigh; ++i) {
        const Px p = Load(entries[i]);
        for (int k = 0; k < 4; ++k) mean[k] += p.c[k];
    }
    for (int k = 0; k < 4; ++k) mean[k] /= count;
    for (long i = rangeLow; i <= rangeHigh; ++i) {
        CImVector64& v = entries[i];
        Px p = Load(v);
        for (int k = 0; k < 4; ++k) p.c[k] = static_cast<long>(Clamp16((((p.c[k] - mean[k]) * c) >> 8) + mean[k]));
        StoreMasked(v, p, channels);
    }
    SetChanged();
}

// The image's [1 2 1] cascade on the range, from a stride of the radius in 64ths down to 1. A
// radius of 0 or below (an amount under 1/64, a negative one, or one beyond the integers) changes
// nothing, the cached answers included.
void CGradient::Blur_(float amount, unsigned long channels, unsigned char wrap) {
    const long r = vx::TruncL(amount * 64.0f);
    if (r <= 0) return;
    const unsigned long n = static_cast<unsigned long>(rangeHigh - rangeLow + 1);
    CImVector64 row[kEntries];
    for (unsigned long k = 0; k < n; ++k) row[k] = entries[rangeLow + static_cast<long>(k)];
    CGradientBlurRow::Run(row, n, static_cast<unsigned long>(r), wrap);
    for (unsigned long k = 0; k < n; ++k) StoreMasked(entries[rangeLow + static_cast<long>(k)], Load(row[k]), channels);
    SetChanged();
}

// Entry i reads the source at ((s i + (256 - s) 512) i) / 512 in 256ths of an entry (32-bit
// arithmetic), between two neighbours; position 512 itself reads entry 512, so that a squeeze of
// 0 is the identity on every entry.
void CGradient::Squeeze_(float amount, const CGradient* source, unsigned long channels) {
    const long s = vx::TruncL(amount * 256.0f);
    const CImVector64* src = source->entries;
    for (long i = rangeLow; i <= rangeHigh; ++i) {
        long pos = vx::WMul(vx::WAdd(vx::WMul(s, i), vx::WMul(vx::WSub(256, s), 512)), i) >> 9;
        if (pos < 0) pos = 0;
        if (pos > 131072) pos = 131072;
        const long j = pos >> 8, f = pos & 255;
        const Px a = Load(src[j]), b = Load(src[j < kLast ? j + 1 : j]);
        Px p;
        for (int k = 0; k < 4; ++k) p.c[k] = a.c[k] + (((b.c[k] - a.c[k]) * f) >> 8);
        StoreMasked(entries[i], p, channels);
    }
    SetChanged();
}

// A cyclic shift of the range with period L = high - low. A one-entry range has nothing to
// rotate.
void CGradient::Rotate_(float amount, const CGradient* source, unsigned long channels) {
    const long L = rangeHigh - rangeLow;
    if (L <= 0) return;
    const long shift = vx::TruncL(static_cast<float>(L) * amount) % L;
    for (long j = 0; j <= L; ++j) {
        long k = j - shift;
        if (k < 0)
            k += L;
        else if (k > L)
            k -= L;
        StoreMasked(entries[rangeLow + j], Load(source->entries[rangeLow + k]), channels);
    }
    SetChanged();
}

// --- painting and conversions ------------------------------------------------------------------

unsigned char CGradient::ComputeImage(CImage* image) const {
    if (!image) return 0;
    const CiRect area = image->ActiveArea();
    if (!(area.top < area.bottom && area.left < area.right)) return 1;
    CImage::CImNavigator n(image, 1);
    if (!n.IsValid()) return 0;
    const unsigned long w = n.TotalX(), h = n.TotalY();
    const u32 step = 0xFFFFFFFFu / static_cast<u32>(w);
    CImVector* first = n.AtAbs(0, 0);
    for (unsigned long c = 0; c < w; ++c) first[c] = GetColor32_(static_cast<long>((static_cast<u32>(c) * step) >> 23));
    for (unsigned long y = 1; y < h; ++y) std::memcpy(static_cast<void*>(n.AtAbs(0, y)), first, w * sizeof(CImVector));
    return 1;
}

void CGradient::CvtTo256x32(CImVector* out) const {
    for (long k = 0; k < 256; ++k) out[k] = GetColor32_(2 * k);
}

// Running values step an eighth of the way to the next entry per output. They can end a segment
// a few units below 0 on a falling edge; such a value is written as 0.
void CGradient::CvtTo4096x32(CImVector* out) const {
    long run[4];
    const Px e0 = Load(entries[0]);
    for (int k = 0; k < 4; ++k) run[k] = e0.c[k];
    auto byte = [](long v) -> unsigned long { return v < 0 ? 0 : static_cast<unsigned long>(v >> 8) & 0xFF; };
    for (unsigned long s = 0; s < kLast; ++s) {
        const Px next = Load(entries[s + 1]);
        long step[4];
        for (int k = 0; k < 4; ++k) step[k] = (next.c[k] - run[k]) >> 3;
        for (unsigned long j = 0; j < 8; ++j) {
            out[8 * s + j] = CImVector::MakeARGB(byte(run[0]), byte(run[1]), byte(run[2]), byte(run[3]));
            for (int k = 0; k < 4; ++k) run[k] += step[k];
        }
    }
}

void CGradient::CvtTo65536x32(CImVector* out) const {
    unsigned long carry[4] = {0, 0, 0, 0};
    for (unsigned long s = 0; s < kLast; ++s) {
        const Px a = Load(entries[s]), b = Load(entries[s + 1]);
        for (long j = 0; j < 128; ++j) {
            unsigned long bytes[4];
            for (int k = 0; k < 4; ++k) {
                const long scaled = 128 * a.c[k] + j * (b.c[k] - a.c[k]);
                unsigned long v = carry[k] + static_cast<unsigned long>(scaled >> 7);
                if (v > 65535) v = 65535;
                bytes[k] = v >> 8;
                carry[k] = v & 255;
            }
            out[128 * s + static_cast<unsigned long>(j)] = CImVector::MakeARGB(bytes[0], bytes[1], bytes[2], bytes[3]);
        }
    }
}

void CGradient::CvtToCMYK() {
    for (unsigned long i = 0; i < kEntries; ++i) entries[i].CvtToCMYK();
    SetChanged();
}

// --- compressed form ---------------------------------------------------------------------------

unsigned long CGradient::Compress(unsigned char* out) const {
    if (!out) return 0;
    vxgrad::Entry e[kEntries];
    for (unsigned long i = 0; i < kEntries; ++i) {
        const CImVector64& v = entries[i];
        e[i] = vxgrad::Entry{static_cast<std::uint16_t>(v.A_()), static_cast<std::uint16_t>(v.R_()),
                             static_cast<std::uint16_t>(v.G_()), static_cast<std::uint16_t>(v.B_())};
    }
    return static_cast<unsigned long>(vxgrad::Compress(e, out, kMaxCompressedBytes));
}

// A stream that does not say where it ends takes at most the largest gradient's bytes: every run
// covers at least one entry.
unsigned char CGradient::Expand(const unsigned char* data) { return Expand(data, kMaxCompressedBytes); }

unsigned char CGradient::Expand(const unsigned char* data, unsigned long length) {
    vxgrad::Entry e[kEntries];
    if (!vxgrad::Expand(data, length, e)) return 0;
    for (unsigned long i = 0; i < kEntries; ++i) entries[i].Set(e[i].a, e[i].r, e[i].g, e[i].b);
    SetChanged();
    return 1;
}

// --- range editor ------------------------------------------------------------------------------

void CGradient::ApplyColor(const CGradient* source, unsigned long from, unsigned long to, unsigned long mid,
                           unsigned long colour, EApplyType type, CImVector64::EGlueType glue, unsigned char copyRest,
                           unsigned char withAlpha) {
    if (from > kLast) from = kLast;
    if (to > kLast) to = kLast;
    if (mid > kLast) mid = kLast;
    const unsigned long lo = from < to ? from : to, hi = from < to ? to : from;
    // The colour's entry lies between the ends, and is drawn onto an end within 5 entries of it.
    if (mid < lo) mid = lo;
    if (mid > hi) mid = hi;
    if (mid - lo < 5) mid = lo;
    if (hi - mid < 5) mid = hi;
    if (copyRest && source && source != this) {
        for (unsigned long i = 0; i < lo; ++i) entries[i] = source->entries[i];
        for (unsigned long i = hi; i <= kLast; ++i) entries[i] = source->entries[i];
    }
    const long l = static_cast<long>(lo), h = static_cast<long>(hi), m = static_cast<long>(mid);
    switch (type) {
        case kBlendLinear:
        case kBlendSmooth:
            DoBlend(l, h, m, colour, type == kBlendSmooth ? 1 : 0, withAlpha);
            break;
        case kTintLinear:
        case kTintSmooth:
            DoTint(source, l, h, m, colour, type == kTintSmooth ? 1 : 0, glue);
            break;
        case kAlphaRamp:
        case kAlphaRamp2:
            DoAlpha(l, h, m, colour);
            break;
        default:
            break;
    }
    SetChanged();
}

// Two legs: from entry lo's value to the colour at mid, then on to entry hi's value. A linear leg
// of n + 1 entries steps by a (n + 1)th of its distance; a smooth one eases in and out.
void CGradient::DoBlend(long lo, long hi, long mid, unsigned long colour, unsigned char smooth, unsigned char withAlpha) {
    const unsigned long channels = withAlpha ? kAll : kRGB;
    const Px S = Load(entries[lo]), E = Load(entries[hi]);
    const Px T{{static_cast<long>(Wide(colour >> 24)), static_cast<long>(Wide(colour >> 16)),
                static_cast<long>(Wide(colour >> 8)), static_cast<long>(Wide(colour))}};
    auto leg = [&](long first, long n, const Px& start, const Px& target) -> Px {
        Px d;
        for (int k = 0; k < 4; ++k) d.c[k] = (target.c[k] - start.c[k]) / (n + 1);
        for (long k = 0; k <= n; ++k) {
            Px p;
            if (smooth) {
                const i64 w = SmoothWeight(static_cast<float>(k) / static_cast<float>(n + 1));
                for (int c = 0; c < 4; ++c) p.c[c] = static_cast<long>(start.c[c] + (((target.c[c] - start.c[c]) * w) >> 16));
            } else {
                for (int c = 0; c < 4; ++c) p.c[c] = start.c[c] + k * d.c[c];
            }
            StoreMasked(entries[first + k], p, channels);
        }
        Px end;
        for (int c = 0; c < 4; ++c) end.c[c] = smooth ? target.c[c] : start.c[c] + (n + 1) * d.c[c];
        return end;
    };
    const Px start2 = leg(lo, mid - lo, S, T);
    leg(mid, hi - mid, start2, E);
}

// The colour on every entry with an alpha that rises from 0 at lo to the colour's at mid and falls
// back to 0 at hi, glued onto the source's entries. A leg without length writes the colour's
// alpha once at mid.
void CGradient::DoTint(const CGradient* source, long lo, long hi, long mid, unsigned long colour, unsigned char smooth,
                       CImVector64::EGlueType glue) {
    const long span = hi - lo, m = mid - lo;
    const i64 A = static_cast<i64>(Wide(colour >> 24));
    // The base the ramp is glued onto: the source's entries, or this table's before the ramp.
    CImVector64 base[kEntries];
    const CImVector64* from = source ? source->entries : entries;
    for (long i = lo; i <= hi; ++i) base[i - lo] = from[i];

    for (long i = lo; i <= hi; ++i) entries[i].SetRGB(Wide(colour >> 16), Wide(colour >> 8), Wide(colour));
    if (smooth) {
        const float rise = m ? 1.0f / static_cast<float>(m) : 0.0f;
        for (long k = 0; k <= m; ++k) {
            const float t = m ? static_cast<float>(k) * rise : 1.0f;
            entries[lo + k].SetA(static_cast<unsigned long>((A * SmoothWeight(t)) >> 16) & 0xFFFFUL);
        }
        if (span > m) {
            const float fall = 1.0f / static_cast<float>(span - m);
            for (long k = 0; k <= span - m; ++k) {
                const float t = 1.0f - static_cast<float>(k) * fall;
                entries[mid + k].SetA(static_cast<unsigned long>((A * SmoothWeight(t)) >> 16) & 0xFFFFUL);
            }
        }
    } else {
        if (m > 0) {
            const i64 step = 65536 / m;
            for (long k = 0; k <= m; ++k) entries[lo + k].SetA(static_cast<unsigned long>((A * k * step) >> 16) & 0xFFFFUL);
        }
        if (span > m) {
            const i64 step = 65536 / (span - m);
            i64 w = 65536;
            for (long k = 0; k <= span - m; ++k, w -= step)
                entries[mid + k].SetA(static_cast<unsigned long>((A * w) >> 16) & 0xFFFFUL);
        }
    }
    // Every entry of the ramp is glued, entry hi included (left out, it would keep the bare
    // colour at an alpha near 0: a hole in the table).
    if (CImVector64::TGlueRowFn fn = CImVector64::GlueFn(static_cast<unsigned long>(glue)))
        fn(entries + lo, base, entries + lo, static_cast<unsigned long>(span + 1));
}

// Alpha only, in 8-bit steps: from entry lo's alpha to the colour's at mid, then to entry hi's.
// A leg without length writes the colour's alpha once at mid.
void CGradient::DoAlpha(long lo, long hi, long mid, unsigned long colour) {
    const long span = hi - lo, m = mid - lo;
    const long a0 = static_cast<long>(entries[lo].A_() >> 8), e = static_cast<long>(entries[hi].A_() >> 8);
    const long c = static_cast<long>((colour >> 24) & 0xFF);
    if (m == 0) {
        entries[lo].SetA(Wide(static_cast<unsigned long>(c)));
    } else {
        for (long k = 0; k <= m; ++k) entries[lo + k].SetA(Wide(static_cast<unsigned long>(a0 + k * (c - a0) / m)));
    }
    if (span > m)
        for (long k = 0; k <= span - m; ++k)
            entries[mid + k].SetA(Wide(static_cast<unsigned long>(c + k * (e - c) / (span - m))));
}

// --- resources ---------------------------------------------------------------------------------

unsigned char CGradient::LoadFromRsrc(long) {
    SetChanged();
    return 1;
}

unsigned char CGradient::SaveToRsrc(long, long, unsigned char*) { return 0; }
