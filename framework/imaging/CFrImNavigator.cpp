// Fractional sampling over an image area: position mappings, nearest and bilinear samplers and
// their 2 x 2 interpolators.
#include "CFrImNavigator.h"

#include <cstring>

namespace {

// The cast truncates toward zero, so -0.5 gives 0, not -1.
inline long Trunc(float a) { return static_cast<long>(a); }

// Column or row reduced into 0..n-1 (negative values to the far side).
inline long Wrap(long v, long n) {
    // The fast path returns in-range values unchanged. Because % keeps the sign of v, a negative
    // remainder is moved up by n: with n 5, 7 gives 2 and -1 gives -1 + 5 = 4. n must not be 0.
    if (v >= 0 && v < n) return v;
    const long m = v % n;
    return m < 0 ? m + n : m;
}
inline long Clamp(long v, long last) { return v < 0 ? 0 : (v > last ? last : v); }

}  // namespace

CImage::CFrImNavigator::CFrImNavigator(CImage* image, unsigned char changed, const CiRect* area)
    : CImNavigator(image, changed, area), fU(0.0f), fV(0.0f), fConstant(0xFF000000UL) {
    // Width, height, the last-pixel spans (W - 1, H - 1) used by the hard and edge mappings, and
    // their reciprocals are all computed once here for the samplers. fConstant is what the
    // constant samplers return outside the area.
    fW = static_cast<float>(totalX);
    fH = static_cast<float>(totalY);
    fRW = 1.0f / fW;
    fRH = 1.0f / fH;
    fW1 = fW - 1.0f;
    fH1 = fH - 1.0f;
    fRW1 = 1.0f / fW1;
    fRH1 = 1.0f / fH1;
}

CImage::CFrImNavigator::CFrImNavigator(const CFrImNavigator& o)
    : CImNavigator(o), fU(o.fU), fV(o.fV), fW(o.fW), fH(o.fH), fRW(o.fRW), fRH(o.fRH), fW1(o.fW1), fH1(o.fH1),
      fRW1(o.fRW1), fRH1(o.fRH1), fConstant(o.fConstant) {}

CImage::CFrImNavigator& CImage::CFrImNavigator::operator=(const CFrImNavigator& o) {
    if (this != &o) {
        CImNavigator::operator=(o);
        fU = o.fU;
        fV = o.fV;
        fW = o.fW;
        fH = o.fH;
        fRW = o.fRW;
        fRH = o.fRH;
        fW1 = o.fW1;
        fH1 = o.fH1;
        fRW1 = o.fRW1;
        fRH1 = o.fRH1;
        fConstant = o.fConstant;
    }
    return *this;
}

CImage::CFrImNavigator::~CFrImNavigator() {}

long CImage::CFrImNavigator::flor_(float a, float b) {
    std::uint32_t bits;
    std::memcpy(&bits, &a, sizeof bits);
    // Only bit patterns above the sign bit alone count as negative. Those subtract b before
    // truncating toward zero, so a = -0.25 with b = 1 gives Trunc(-1.25) = -1, the floor.
    return bits > 0x80000000u ? Trunc(a - b) : Trunc(a);  // -0.0 counts as not negative
}

long CImage::CFrImNavigator::WrapX_(long x) const { return Wrap(x, static_cast<long>(totalX)); }
long CImage::CFrImNavigator::WrapY_(long y) const { return Wrap(y, static_cast<long>(totalY)); }

// --- nearest -----------------------------------------------------------------------------------

void CImage::CFrImNavigator::NearestS_(CImVector& out, float u, float v, const CImVector* first, unsigned long rowBytes,
                                       float p) const {
    // Reduced into the area as well: float rounding (and periods other than 1) may land on W or H.
    out = Px_(WrapX_(Trunc(fW * norm_(u, p))), WrapY_(Trunc(fH * norm_(v, p))), first, rowBytes);
}

void CImage::CFrImNavigator::NearestR_(CImVector& out, float u, float v, const CImVector* first, unsigned long rowBytes,
                                       float) const {
    // The position is clamped to the area: x at or below 0 takes column 0, and x at or past W - 1
    // takes the last column. With W 10 and u 0.95, x is 9.5, which takes column 9. The period is
    // unused.
    const float x = fW * u, y = fH * v;
    const long i = x <= 0.0f ? 0 : (x >= fW1 ? static_cast<long>(totalX) - 1 : Trunc(x));
    const long j = y <= 0.0f ? 0 : (y >= fH1 ? static_cast<long>(totalY) - 1 : Trunc(y));
    out = Px_(i, j, first, rowBytes);
}

void CImage::CFrImNavigator::NearestC_(CImVector& out, float u, float v, const CImVector* first, unsigned long rowBytes,
                                       float p) const {
    // Shifting by p and subtracting 1 maps positions in [1, W + 1) to columns 0 to W - 1. With p
    // 1, W 10 and u 0.5, x is 6, which reads column 5. Anything outside gives fConstant.
    const float x = fW * u + p, y = fH * v + p;
    if (x >= 1.0f && x < fW + 1.0f && y >= 1.0f && y < fH + 1.0f)
        out = Px_(Trunc(x) - 1, Trunc(y) - 1, first, rowBytes);
    else
        out = fConstant;
}

// --- bilinear ----------------------------------------------------------------------------------

void CImage::CFrImNavigator::blend4_(CImVector& out, const CImVector& p00, const CImVector& p10, const CImVector& p01,
                                     const CImVector& p11, unsigned long fx, unsigned long fy) {
    // The top and bottom neighbour pairs are mixed by fx, then the two results are mixed by fy. A
    // zero fraction skips its blends and keeps the left or upper pixel.
    CImVector top(p00), bottom(p01);
    if (fx != 0) {
        top.Blend(fx, &p10);
        bottom.Blend(fx, &p11);
    }
    if (fy != 0) top.Blend(fy, &bottom);
    out = top;
}

void CImage::CFrImNavigator::blend4_(CImVector64& out, const CImVector& p00, const CImVector& p10, const CImVector& p01,
                                     const CImVector& p11, unsigned long fx, unsigned long fy) {
    // Each byte, from highest (shift 24) to lowest, is interpolated at 256 times scale and the
    // results are not narrowed back. For example, c00 100, c10 200 and fx 128 give top = 25600 +
    // 12800 = 38400, which is 150 times 256. The vertical step then adds fy/256 of the
    // bottom-minus-top difference.
    unsigned long c[4];
    const long ffx = static_cast<long>(fx), ffy = static_cast<long>(fy);
    for (int k = 0; k < 4; ++k) {
        const int shift = 24 - 8 * k;
        const long c00 = static_cast<long>((p00.Get() >> shift) & 0xFF), c10 = static_cast<long>((p10.Get() >> shift) & 0xFF);
        const long c01 = static_cast<long>((p01.Get() >> shift) & 0xFF), c11 = static_cast<long>((p11.Get() >> shift) & 0xFF);
        const long top = 256 * c00 + ffx * (c10 - c00);
        const long bottom = 256 * c01 + ffx * (c11 - c01);
        c[k] = static_cast<unsigned long>(top + ((ffy * (bottom - top)) >> 8));
    }
    out.Set(c[0], c[1], c[2], c[3]);
}

// Each body is compiled twice, once per output type, and the matching blend4_ overload is chosen
// by out.
#define VX_FR_BLEND_BOTH(Name, ...)                                                                               \
    void CImage::CFrImNavigator::Name(CImVector& out, long x, long y, unsigned long fx, unsigned long fy,          \
                                      const CImVector* first, unsigned long rowBytes) const {                     \
        __VA_ARGS__                                                                                                \
    }                                                                                                              \
    void CImage::CFrImNavigator::Name(CImVector64& out, long x, long y, unsigned long fx, unsigned long fy,        \
                                      const CImVector* first, unsigned long rowBytes) const {                     \
        __VA_ARGS__                                                                                                \
    }

// BlendS_ wraps the neighbours, so at the last column x + 1 reads column 0. BlendH_ reads x + 1
// and y + 1 unchecked, BlendR_ clamps them to limitX and limitY, and BlendCS substitutes
// fConstant.
VX_FR_BLEND_BOTH(BlendS_, {
    const long x0 = WrapX_(x), x1 = WrapX_(x + 1), y0 = WrapY_(y), y1 = WrapY_(y + 1);
    blend4_(out, Px_(x0, y0, first, rowBytes), Px_(x1, y0, first, rowBytes), Px_(x0, y1, first, rowBytes),
            Px_(x1, y1, first, rowBytes), fx, fy);
})
VX_FR_BLEND_BOTH(BlendH_, {
    blend4_(out, Px_(x, y, first, rowBytes), Px_(x + 1, y, first, rowBytes), Px_(x, y + 1, first, rowBytes),
            Px_(x + 1, y + 1, first, rowBytes), fx, fy);
})
VX_FR_BLEND_BOTH(BlendR_, {
    const long lx = static_cast<long>(limitX), ly = static_cast<long>(limitY);
    const long x0 = Clamp(x, lx), x1 = Clamp(x + 1, lx), y0 = Clamp(y, ly), y1 = Clamp(y + 1, ly);
    blend4_(out, Px_(x0, y0, first, rowBytes), Px_(x1, y0, first, rowBytes), Px_(x0, y1, first, rowBytes),
            Px_(x1, y1, first, rowBytes), fx, fy);
})
VX_FR_BLEND_BOTH(BlendCS, {
    const long w = static_cast<long>(totalX), h = static_cast<long>(totalY);
    auto at = [&](long i, long j) {
        // A neighbour outside the area counts as fConstant, so samples near an edge blend toward
        // it.
        return (i < 0 || i >= w || j < 0 || j >= h) ? fConstant : Px_(i, j, first, rowBytes);
    };
    blend4_(out, at(x, y), at(x + 1, y), at(x, y + 1), at(x + 1, y + 1), fx, fy);
})

void CImage::CFrImNavigator::BlendCH(CImVector& out, long x, long y, unsigned long fx, unsigned long fy,
                                     const CImVector* first, unsigned long rowBytes) const {
    // The whole sample is fConstant unless all four neighbours lie inside the area. With width 10,
    // x 8 reads columns 8 and 9, while x 9 gives the constant.
    if (x < 0 || x > static_cast<long>(totalX) - 2 || y < 0 || y > static_cast<long>(totalY) - 2)
        out = fConstant;
    else
        BlendH_(out, x, y, fx, fy, first, rowBytes);
}
void CImage::CFrImNavigator::BlendCH(CImVector64& out, long x, long y, unsigned long fx, unsigned long fy,
                                     const CImVector* first, unsigned long rowBytes) const {
    if (x < 0 || x > static_cast<long>(totalX) - 2 || y < 0 || y > static_cast<long>(totalY) - 2)
        out = CImVector64(fConstant);  // widened by 257
    else
        BlendH_(out, x, y, fx, fy, first, rowBytes);
}
#undef VX_FR_BLEND_BOTH

// Samplers: map (u, v) to a pixel position, split it into the top-left neighbour and fractions.
#define VX_FR_SAMPLE_BOTH(Name, Blender, Map)                                                                      \
    void CImage::CFrImNavigator::Name(CImVector& out, float u, float v, const CImVector* first,                   \
                                      unsigned long rowBytes, float p) const {                                     \
        long x, y;                                                                                                 \
        unsigned long fx, fy;                                                                                      \
        Map Blender(out, x, y, fx, fy, first, rowBytes);                                                           \
    }                                                                                                              \
    void CImage::CFrImNavigator::Name(CImVector64& out, float u, float v, const CImVector* first,                 \
                                      unsigned long rowBytes, float p) const {                                     \
        long x, y;                                                                                                 \
        unsigned long fx, fy;                                                                                      \
        Map Blender(out, x, y, fx, fy, first, rowBytes);                                                           \
    }

// The soft mapping scales by the full width and height, floors with flor_ so negative positions
// get the neighbour below them, and turns the remainder into a fraction out of 256 for the
// wrapping blend.
#define VX_MAP_SOFT                                                \
    const float X = fW * norm_(u, p), Y = fH * norm_(v, p);        \
    x = flor_(X, p);                                               \
    y = flor_(Y, p);                                               \
    fx = uint32_(frem_(X) * 256.0f);                               \
    fy = uint32_(frem_(Y) * 256.0f);
// The hard mapping scales by W - 1 and H - 1 and truncates. For example, X 3.7 gives neighbour 3
// and a fraction of 0.7 times 256, about 179.2, before conversion.
#define VX_MAP_HARD                                                \
    const float X = fW1 * norm_(u, p), Y = fH1 * norm_(v, p);      \
    x = Trunc(X);                                                  \
    y = Trunc(Y);                                                  \
    fx = uint32_((X - static_cast<float>(x)) * 256.0f);            \
    fy = uint32_((Y - static_cast<float>(y)) * 256.0f);
// The edge mapping scales the raw u and v by W - 1 and H - 1, floors them, and takes each fraction
// from norm_ of the scaled position.
#define VX_MAP_EDGE                                                \
    const float X = fW1 * u, Y = fH1 * v;                          \
    x = flor_(X, p);                                               \
    y = flor_(Y, p);                                               \
    fx = uint32_(norm_(X, p) * 256.0f);                            \
    fy = uint32_(norm_(Y, p) * 256.0f);

// Each sampler pairs a mapping with a blender: the soft mapping with wrapping, the hard one with
// unchecked reads, and the edge mapping with clamping or the constant. Each comes in an 8-bit and
// a 64-bit form.
VX_FR_SAMPLE_BOTH(LinearS_, BlendS_, VX_MAP_SOFT)
VX_FR_SAMPLE_BOTH(LinearH_, BlendH_, VX_MAP_HARD)
VX_FR_SAMPLE_BOTH(LinearR_, BlendR_, VX_MAP_EDGE)
VX_FR_SAMPLE_BOTH(LinearCS, BlendCS, VX_MAP_EDGE)
VX_FR_SAMPLE_BOTH(LinearCH, BlendCH, VX_MAP_EDGE)
#undef VX_FR_SAMPLE_BOTH
#undef VX_MAP_SOFT
#undef VX_MAP_HARD
#undef VX_MAP_EDGE
