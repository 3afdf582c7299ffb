// CImage row work: the 16-bit row blur with its conversions to and from image pixels, the
// scan-line converters of device-independent bitmaps, and the opaque alpha for images that have
// none.
#include "CImage.h"

#include "foundation/CMath.h"

#include <cstdint>

namespace {

typedef std::uint64_t u64;

// A 16-bit pixel word (two channels) spread into two 32-bit lanes, so that one 64-bit sum
// filters both channels: a lane's sum stays below 2^18 and never carries into the other.
inline u64 Spread(unsigned long w) { return (static_cast<u64>(w >> 16) << 32) | (w & 0xFFFFUL); }
inline unsigned long Gather(u64 v) {
    return static_cast<unsigned long>((v >> 16) & 0xFFFF0000ULL) | static_cast<unsigned long>(v & 0xFFFFULL);
}
const u64 kLanes = 0x0000FFFF0000FFFFULL, kRound = 0x0000000200000002ULL, kAlphaLane = 0x0000FFFF00000000ULL;

// One [1 2 1] / 4 pass over count pixels stride apart. Each value reads its neighbours before
// they are filtered; the one ahead comes with 2 added (rounding to nearest), except ahead of the
// first pixel, where the given value is taken as it is. Without kAlpha the alpha lane keeps its
// value.
template <bool kAlpha>
void Pass(CImVector64* first, unsigned long count, unsigned long stride, const CImVector64& before,
          const CImVector64& after) {
    if (!count) return;
    u64 prevAR = Spread(before.AR_()), prevGB = Spread(before.GB_());
    u64 curAR = Spread(first->AR_()), curGB = Spread(first->GB_());
    CImVector64* p = first;
    for (unsigned long k = 0; k < count; ++k, p += stride) {
        u64 nextAR, nextGB;
        if (k + 1 < count) {
            nextAR = Spread(p[stride].AR_());
            nextGB = Spread(p[stride].GB_());
        } else {
            nextAR = Spread(after.AR_());
            nextGB = Spread(after.GB_());
        }
        u64 ar = ((prevAR + 2 * curAR + nextAR) >> 2) & kLanes;
        const u64 gb = ((prevGB + 2 * curGB + nextGB) >> 2) & kLanes;
        if (!kAlpha) ar = (ar & ~kAlphaLane) | (curAR & kAlphaLane);
        p->Set(Gather(ar), Gather(gb));
        prevAR = curAR + kRound;
        prevGB = curGB + kRound;
        curAR = nextAR;
        curGB = nextGB;
    }
}

// Passes at strides s, (s + 1) / 2, ... 1 with s = the radius (at most n - 1). Stride s splits
// the row into s interleaved sequences; with wrap, sequence i runs on from pixel n - s + i and
// on to pixel i (both read as the sequence starts), otherwise every sequence runs on from the
// pass's first pixel and on to its last.
template <bool kAlpha>
void Scan(CImVector64* row, unsigned long n, unsigned long radius, unsigned char wrap) {
    // Fewer than two pixels have nothing to blur (and no stride to start from).
    if (!row || n <= 1 || radius == 0) return;
    unsigned long s = radius < n ? radius : n - 1;
    for (;;) {
        const unsigned long full = n / s, extra = n % s;
        const CImVector64 head(row[0]), tail(row[n - 1]);
        for (unsigned long i = 0; i < s; ++i) {
            const unsigned long count = full + (i < extra ? 1 : 0);
            if (wrap) {
                const CImVector64 before(row[n - s + i]), after(row[i]);
                Pass<kAlpha>(row + i, count, s, before, after);
            } else {
                Pass<kAlpha>(row + i, count, s, head, tail);
            }
        }
        if (s == 1) break;
        s = (s + 1) >> 1;
    }
}

inline std::size_t At(unsigned long k, unsigned long stride) { return static_cast<std::size_t>(k) * stride; }

}  // namespace

// --- row blur ----------------------------------------------------------------------------------

void CImage::Blur64Scan(CImVector64* row, unsigned long n, unsigned long radius, unsigned char wrap) {
    Scan<true>(row, n, radius, wrap);
}

void CImage::Blur64ScanRGB(CImVector64* row, unsigned long n, unsigned long radius, unsigned char wrap) {
    Scan<false>(row, n, radius, wrap);
}

void CImage::Blur64Scan_(CImVector64* first, unsigned long count, unsigned long stride, CImVector64& before,
                         CImVector64& after) {
    const CImVector64 b(before), a(after);  // either may be one of the pixels being filtered
    Pass<true>(first, count, stride, b, a);
}

void CImage::Blur64ScanRGB_(CImVector64* first, unsigned long count, unsigned long stride, CImVector64& before,
                            CImVector64& after) {
    const CImVector64 b(before), a(after);
    Pass<false>(first, count, stride, b, a);
}

// --- conversions -------------------------------------------------------------------------------

void CImage::BlurCvt32to64S(const CImVector* source, CImVector64* destination, unsigned long count, unsigned long stride) {
    for (unsigned long k = 0; k < count; ++k) {
        const CImVector v(source[At(k, stride)]);
        const unsigned long a = v.A_();
        destination[k] = CImVector64(a * 257, v.R_() * a, v.G_() * a, v.B_() * a);
    }
}

// Divides the colour back by the 16-bit alpha A: c = (C k + 0x700000) >> 23 with k = 2^31 / A,
// in 64 bits (C k passes 32 bits once a blur has spread colour beyond its alpha) and limited to
// 255 (the quotient can reach 256 there). An alpha below 256 gives black with alpha 0.
void CImage::BlurCvt64Sto32(const CImVector64* source, CImVector* destination, unsigned long count, unsigned long stride) {
    // Neighbouring pixels mostly share their alpha: the quotient is kept for the next.
    unsigned long lastA = 0;
    u64 f = 0;
    for (unsigned long k = 0; k < count; ++k) {
        const CImVector64& v = source[k];
        const unsigned long a16 = v.A_();
        if (a16 != lastA) {
            lastA = a16;
            f = a16 >= 256 ? static_cast<std::uint32_t>(0x80000000UL) / static_cast<std::uint32_t>(a16) : 0;
        }
        auto channel = [f](unsigned long c) -> unsigned long {
            const u64 q = (c * f + 0x700000ULL) >> 23;
            return q > 255 ? 255 : static_cast<unsigned long>(q);
        };
        destination[At(k, stride)].Set(CImVector::MakeARGB(a16 >> 8, channel(v.R_()), channel(v.G_()), channel(v.B_())));
    }
}

void CImage::BlurCvt32to64(const CImVector* source, CImVector64* destination, unsigned long count, unsigned long stride) {
    for (unsigned long k = 0; k < count; ++k) destination[k].Set(source[At(k, stride)]);
}

void CImage::BlurCvt64to32(const CImVector64* source, CImVector* destination, unsigned long count, unsigned long stride) {
    for (unsigned long k = 0; k < count; ++k) destination[At(k, stride)] = static_cast<CImVector>(source[k]);
}

void CImage::BlurCvt32to64RGB(const CImVector* source, CImVector64* destination, unsigned long count, unsigned long stride) {
    for (unsigned long k = 0; k < count; ++k) {
        const CImVector v(source[At(k, stride)]);
        destination[k] = CImVector64(0, v.R_() * 257UL, v.G_() * 257UL, v.B_() * 257UL);
    }
}

void CImage::BlurCvt64to32RGB(const CImVector64* source, CImVector* destination, unsigned long count, unsigned long stride) {
    for (unsigned long k = 0; k < count; ++k) {
        const CImVector64& v = source[k];
        destination[At(k, stride)].SetRGB(static_cast<unsigned char>(v.R_() >> 8), static_cast<unsigned char>(v.G_() >> 8),
                                          static_cast<unsigned char>(v.B_() >> 8));
    }
}

// --- scan lines --------------------------------------------------------------------------------

void CImage::ARGBScanLinetoBGR(const CImVector* source, unsigned char* destination, unsigned long count) {
    for (unsigned long k = 0; k < count; ++k, destination += 3) {
        destination[0] = source[k].B_();
        destination[1] = source[k].G_();
        destination[2] = source[k].R_();
    }
}

void CImage::ARGBScanLinetoBGRA(const CImVector* source, unsigned char* destination, unsigned long count) {
    for (unsigned long k = 0; k < count; ++k, destination += 4) {
        destination[0] = source[k].B_();
        destination[1] = source[k].G_();
        destination[2] = source[k].R_();
        destination[3] = 0;
    }
}

void CImage::BGRScanLinetoARGB(const unsigned char* source, CImVector* destination, unsigned long count) {
    for (unsigned long k = 0; k < count; ++k, source += 3) destination[k].Set(source[2], source[1], source[0]);
}

void CImage::BGRAScanLinetoARGB(const unsigned char* source, CImVector* destination, unsigned long count) {
    for (unsigned long k = 0; k < count; ++k, source += 4) destination[k].Set(source[3], source[2], source[1], source[0]);
}

// --- alpha -------------------------------------------------------------------------------------

// Up to 1000 pixels of the active area are probed at random (a draw of the shared generator
// modulo the width for the column, the next modulo the height for the row); the first with an
// alpha ends the test. An image whose probes all find alpha 0 is taken to have none and is made
// opaque. An empty area has nothing to probe and nothing to do.
unsigned char CImage::PrepareMacOSImage() {
    const CiRect a = ActiveArea();
    if (!(a.top < a.bottom && a.left < a.right)) return 1;
    {
        CImNavigator n(this, 0);
        if (!n.IsValid()) return 0;
        const unsigned long w = n.TotalX(), h = n.TotalY();
        for (int k = 0; k < 1000; ++k) {
            const unsigned long x = CMath::randomu_(CMath::gs_) % w;
            const unsigned long y = CMath::randomu_(CMath::gs_) % h;
            if (n.AtAbs(x, y)->A_() != 0) return 1;
        }
    }
    return SetIVsA(255);
}
