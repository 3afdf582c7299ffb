// Out-of-line arithmetic of the pixel values: composing from two renderings, alpha fades, the
// CMYK separation and the glue functions.
#include "CImVector.h"

#include <cstdint>

namespace {

// Fixed-width aliases; every product below is sized to fit them, e.g. 65535 * 65535 = 4294836225
// still fits a u32.
typedef std::uint32_t u32;
typedef std::int32_t i32;
typedef std::int64_t i64;

// A full 16-bit channel: opaque alpha, or full intensity.
const u32 kFull = 65535;

// d + floor(f * (x - d) / 65536) with a signed difference, kept to 16 bits.
inline u32 Lerp16(u32 f, u32 d, u32 x) {
    // The product is taken in 64 bits because f (up to 65535) times a difference of up to ±65535
    // leaves the 32-bit signed range. Shifting a negative p rounds down, so f = 32768, d = 65535,
    // x = 0 gives p >> 16 = -32768 and a result of 32767.
    const i64 p = static_cast<i64>(f) * (static_cast<i64>(x) - static_cast<i64>(d));
    return static_cast<u32>(static_cast<i64>(d) + (p >> 16)) & 0xFFFFu;
}

// A glue rule combines one top and one base pixel; every rule below reads both before it writes.
struct Px {
    // One pixel unpacked into its channel values, so a rule can compute all four from copies while
    // the destination aliases a source.
    u32 a, r, g, b;
};
// Load unpacks a word pair; Store packs it back, and Set keeps each channel to 16 bits.
inline Px Load(const CImVector64* p) { return Px{p->A_(), p->R_(), p->G_(), p->B_()}; }
inline void Store(CImVector64* p, const Px& v) { p->Set(v.a, v.r, v.g, v.b); }

// Rules applied to red, green and blue separately, with the base's alpha kept.
template <u32 (*Channel)(u32 t, u32 u, u32 at)>
inline void PerChannel(const CImVector64* top, const CImVector64* base, CImVector64* dst) {
    // Both pixels are loaded before anything is written, so dst may be top or base. The result
    // takes the base's alpha, and each colour channel gets the top's alpha as its weight.
    const Px t = Load(top);
    const Px u = Load(base);
    Store(dst, Px{u.a, Channel(t.r, u.r, t.a), Channel(t.g, u.g, t.a), Channel(t.b, u.b, t.a)});
}

// A full top alpha returns t exactly, because (65535 * t) >> 16 loses one (t = 65535 gives 65534).
// Otherwise t is scaled by at / 65536.
inline u32 TopWeighted(u32 t, u32 at) { return at == kFull ? t : (at * t) >> 16; }

u32 AddC(u32 t, u32 u, u32 at) {
    // u + tt can reach 131070, so the sum is clamped to full.
    const u32 s = u + TopWeighted(t, at);
    return s > kFull ? kFull : s;
}
u32 SubtractC(u32 t, u32 u, u32 at) {
    const u32 tt = TopWeighted(t, at);
    // Clamps at zero instead of wrapping.
    return u > tt ? u - tt : 0;
}
u32 MultiplyC(u32 t, u32 u, u32 at) {
    // Under a partly transparent top, the multiplier is raised toward full by the missing alpha.
    // For example, at = 0 and t = 0 give tt = 65534, and a base of 65535 becomes 65533.
    const u32 tt = at == kFull ? t : t + (((kFull - at) * (kFull - t)) >> 16);
    return (u * tt) >> 16;
}
u32 ScreenC(u32 t, u32 u, u32 at) {
    // The complements are multiplied and then inverted, so a full base or a full weighted top
    // gives full.
    const u32 tt = TopWeighted(t, at);
    return kFull - (((kFull - u) * (kFull - tt)) >> 16);
}
u32 LightenC(u32 t, u32 u, u32 at) {
    // Signed, because t minus the missing alpha can be negative; at = 0 makes tt at most 0, so the
    // base wins.
    const i32 tt = static_cast<i32>(t) - static_cast<i32>(kFull - at);
    return tt > static_cast<i32>(u) ? static_cast<u32>(tt) : u;
}
u32 DarkenC(u32 t, u32 u, u32 at) {
    // Adding the missing alpha can exceed 65535, but then the base (at most 65535) is the smaller,
    // so at = 0 always returns u.
    const u32 tt = t + (kFull - at);
    return tt < u ? tt : u;
}

// Rules that lerp the base toward a target x by the top's alpha (x itself under a full top).
template <u32 (*Target)(u32 t, u32 u)>
u32 LerpC(u32 t, u32 u, u32 at) {
    // Lerp16 with f = 65535 stops one step short of x, so a full top returns x directly.
    const u32 x = Target(t, u);
    return at == kFull ? x : Lerp16(at, u, x);
}
inline u32 Soft(u32 t, u32 u, bool low) {
    // The shift by 15 doubles the product: the low branch multiplies and the high one screens. For
    // example, u = 16384 and t = 32768 give (16384 * 32768) >> 15 = 16384.
    return low ? (u * t) >> 15 : kFull - (((kFull - u) * (kFull - t)) >> 15);
}
// The branch is chosen by the base's level.
u32 ProceduralX(u32 t, u32 u) { return Soft(t, u, u < 32768); }
// The branch is chosen by the top's level.
u32 ReverseX(u32 t, u32 u) { return Soft(t, u, t < 32768); }
u32 DifferenceX(u32 t, u32 u) { return t > u ? t - u : u - t; }
u32 SimilarityX(u32 t, u32 u) { return kFull - DifferenceX(t, u); }
// The difference between the inverted top and the base.
u32 Difference2X(u32 t, u32 u) { return DifferenceX(kFull - t, u); }
u32 TopX(u32 t, u32) { return t; }

// Ignores both inputs and writes opaque black.
void NoneP(const CImVector64*, const CImVector64*, CImVector64* d) { d->Black(); }
void BlendP(const CImVector64* top, const CImVector64* base, CImVector64* d) {
    const Px t = Load(top);
    const Px u = Load(base);
    // Averages all four channels, alpha included; each sum is at most 131070, so nothing wraps
    // before the shift.
    Store(d, Px{(t.a + u.a) >> 1, (t.r + u.r) >> 1, (t.g + u.g) >> 1, (t.b + u.b) >> 1});
}
void OverlayP(const CImVector64* top, const CImVector64* base, CImVector64* d) {
    const Px t = Load(top);
    const Px u = Load(base);
    // An opaque top covers the base; a transparent top leaves it, even over a transparent base.
    if (t.a == kFull) {
        *d = *top;
        return;
    }
    if (t.a == 0) {
        *d = *base;
        return;
    }
    // A translucent top over a transparent base is copied unchanged.
    if (u.a == 0) {
        *d = *top;
        return;
    }
    // Over an opaque base the result stays opaque, and the colours are lerped by the top's alpha
    // alone.
    if (u.a == kFull) {
        Store(d, Px{u.a, Lerp16(t.a, u.r, t.r), Lerp16(t.a, u.g, t.g), Lerp16(t.a, u.b, t.b)});
        return;
    }
    // The combined alpha is the top's plus the base's share of what the top leaves, and h is the
    // top's weight within it. For example, both alphas at 32768 give a = 49151 and h = 43690.
    // Since a is never below t.a, dividing by a + 1 keeps h under 65536.
    const u32 a = t.a + ((u.a * (kFull - t.a)) >> 16);
    const u32 h = static_cast<u32>((static_cast<i64>(t.a) << 16) / (static_cast<i64>(a) + 1));
    Store(d, Px{a, Lerp16(h, u.r, t.r), Lerp16(h, u.g, t.g), Lerp16(h, u.b, t.b)});
}
void BlendIntoP(const CImVector64* top, const CImVector64* base, CImVector64* d) {
    // A transparent top returns the base word for word, alpha included, without the per-channel
    // arithmetic.
    if (top->A_() == 0) {
        *d = *base;
        return;
    }
    // Otherwise each colour moves toward the top's by the top's alpha, and the base alpha is kept.
    PerChannel<LerpC<TopX>>(top, base, d);
}

template <void (*Pixel)(const CImVector64*, const CImVector64*, CImVector64*)>
void Row(const CImVector64* t, const CImVector64* u, CImVector64* d, unsigned long n) {
    for (unsigned long i = 0; i < n; ++i) Pixel(t + i, u + i, d + i);
}

}  // namespace

// For each colour channel, over white minus over black is 255 minus the alpha, so colour =
// over-black * 255 / alpha. For example, alpha 128 and red 200 render as 100 over black and 227
// over white; then d = 127 and c = 100 * 255 / 128 = 199.
unsigned long CImVector::Compose_(unsigned long k, unsigned long w) {
    unsigned long out = 0;
    for (int shift = 16; shift >= 0; shift -= 8) {
        const long kc = static_cast<long>((k >> shift) & 0xFF);
        const long wc = static_cast<long>((w >> shift) & 0xFF);
        const long d = wc - kc;
        unsigned long c;
        // A zero or negative difference averages the two renderings. A difference of 255 or more
        // gives 127, and the division keeps only its low byte.
        if (d <= 0)
            c = static_cast<unsigned long>(kc + wc) >> 1;
        else if (d >= 255)
            c = 127;
        else
            c = (static_cast<unsigned long>(kc) * 255UL / static_cast<unsigned long>(255 - d)) & 0xFF;
        out |= c << shift;
    }
    // Alpha comes from the blue channel alone: 255 - (w - k), or 255 when white renders darker
    // than black.
    const long db = static_cast<long>(w & 0xFF) - static_cast<long>(k & 0xFF);
    const unsigned long alpha = db >= 0 ? static_cast<unsigned long>(255 - db) : 255UL;
    return out | alpha << 24;
}

// e = colour alpha + level - 256 is the fade's alpha, e.g. colour alpha 200 with level 100 gives e
// = 44. Outside 0..255 the background is copied whole.
void CImVector::AlphaFade(unsigned long level, const CImVector& background, const CImVector& colour) {
    const long e = static_cast<long>(colour.A_()) + static_cast<long>(level) - 256;
    if (e < 0 || e > 255) {
        iv_ = background.iv_;
        return;
    }
    // Scale_ multiplies the colour by level / 256 and clears alpha.
    CImVector faded(colour);
    faded.Scale_(level);
    // At e = 255 the faded colour is taken as opaque, since a blend at 255 would not reach it.
    if (e == 255) {
        iv_ = faded.iv_ | 0xFF000000UL;
        return;
    }
    CImVector out(background);
    // Blend_ moves the background colour toward the faded one by e and clears alpha, which is then
    // set to e. With e = 0 the background colour is kept with alpha 0.
    out.Blend_(static_cast<unsigned long>(e), faded.iv_);
    iv_ = out.iv_ | static_cast<unsigned long>(e) << 24;
}

void CImVector64::CvtToCMYK() {
    // The channels are read as 16-bit values, so XOR with 0xFFFF gives 65535 minus each.
    const u32 R = R_(), G = G_(), B = B_();
    const u32 nR = R ^ 0xFFFFu, nG = G ^ 0xFFFFu, nB = B ^ 0xFFFFu;
    // kk, rk, gr and rg are red-green products. black through white are the trilinear weights of
    // the colour cube's eight corners (black = nR nG nB, white = R G B, and so on), and they sum
    // to at most 65535.
    const u32 kk = (nG * nR) >> 16, rk = (R * nG) >> 16, gr = (G * nR) >> 16, rg = (G * R) >> 16;
    const u32 black = (nB * kk) >> 16, blue = (kk * B) >> 16, red = (nB * rk) >> 16, magenta = (rk * B) >> 16,
              cyan = (gr * B) >> 16, green = (nB * gr) >> 16, yellow = (nB * rg) >> 16, white = (rg * B) >> 16;
    // Each output sums every corner's weight times that corner's coefficient. With the weights
    // summing to at most 65535 and the coefficients at most 65536 (256 for m), the sums stay
    // within 32 bits.
    const u32 c = (65536u * (yellow + white + red) + 37120u * magenta + 33280u * cyan + 16896u * green +
                   2560u * blue + 22784u * black) >> 16;
    const u32 m = ((256u * (green + cyan + yellow + white) + 79u * magenta + 33u * blue + 18u * red + 120u * black) >> 8) &
                  0xFFFFu;
    const u32 y = (65536u * (magenta + white + blue) + 51456u * cyan + 3840u * yellow + 5120u * green + 32000u * black) >>
                  16;
    // The complement of the black corner's weight; R = G = B = 0 gives black = 65533 and k = 2
    // after the truncated products.
    const u32 k = 65535u - black;
    // Set stores c in alpha, m in red, y in green and k in blue.
    Set(c, m, y, k);
}

// Each glue name gets a pixel form and a row form that run the same rule.
#define VX_GLUE(Name, Rule)                                                                                \
    void CImVector64::Name(const CImVector64* t, const CImVector64* u, CImVector64* d) { Rule(t, u, d); } \
    void CImVector64::Name(const CImVector64* t, const CImVector64* u, CImVector64* d, unsigned long n) { \
        Row<Rule>(t, u, d, n);                                                                             \
    }
VX_GLUE(None, NoneP)
VX_GLUE(Blend, BlendP)
VX_GLUE(Add, PerChannel<AddC>)
VX_GLUE(Subtract, PerChannel<SubtractC>)
VX_GLUE(Multiply, PerChannel<MultiplyC>)
VX_GLUE(Screen, PerChannel<ScreenC>)
VX_GLUE(Lighten, PerChannel<LightenC>)
VX_GLUE(Darken, PerChannel<DarkenC>)
VX_GLUE(Procedural, PerChannel<LerpC<ProceduralX>>)
VX_GLUE(Reverse, PerChannel<LerpC<ReverseX>>)
VX_GLUE(Difference, PerChannel<LerpC<DifferenceX>>)
VX_GLUE(Similarity, PerChannel<LerpC<SimilarityX>>)
VX_GLUE(Difference2, PerChannel<LerpC<Difference2X>>)
VX_GLUE(Overlay, OverlayP)
VX_GLUE(BlendInto, BlendIntoP)
#undef VX_GLUE

CImVector64::TGlueRowFn CImVector64::GlueFn(unsigned long n) {
    // Indexed by EGlueType: slot 0 is null and slots 1 to 15 hold the row forms in enumeration
    // order. The table's pointer type picks the row overload of each name.
    static const TGlueRowFn kTable[16] = {
        nullptr,  &CImVector64::None,        &CImVector64::Blend,       &CImVector64::Add,
        &CImVector64::Subtract,   &CImVector64::Multiply,   &CImVector64::Screen,     &CImVector64::Lighten,
        &CImVector64::Darken,     &CImVector64::Procedural, &CImVector64::Reverse,    &CImVector64::Difference,
        &CImVector64::Similarity, &CImVector64::Difference2, &CImVector64::Overlay,   &CImVector64::BlendInto,
    };
    // Like 0, any n of 16 or more yields null, so the result must be checked before it is called.
    return n < 16 ? kTable[n] : nullptr;
}
