// CImage resampling: the choice of kernel and the kernels themselves (plain copy; nearest
// neighbour shrinking and enlarging with dedicated loops for factors 2 and 4; bilinear
// enlargement in 16.16 fixed point and the halving pyramid that shrinks before it).
#include "CImage.h"

#include <cstdint>
#include <cstring>

namespace {

typedef std::uint64_t u64;

// The rectangle a kernel works on: w x h pixels from the top-left of the active area.
CiRect Corner(const CImage* im, unsigned long w, unsigned long h) {
    const CiRect a = im->ActiveArea();
    return CiRect(a.top, a.left, a.top + static_cast<long>(h), a.left + static_cast<long>(w));
}

// The two cursors of one kernel run: the destination (changed) and the source (changed only
// when the kernel works in it). Valid when both blocks are held; otherwise nothing is marked.
class KernelNavs {
public:
    KernelNavs(CImage* dst, unsigned long dw, unsigned long dh, CImage* src, unsigned long sw, unsigned long sh,
               unsigned char sourceChanged = 0)
        : dRect_(Corner(dst, dw, dh)), sRect_(Corner(src, sw, sh)), d_(dst, 1, &dRect_), s_(src, sourceChanged, &sRect_) {
        ok_ = d_.IsValid() && s_.IsValid();
        if (!ok_) {
            d_.SetUnchanged();
            s_.SetUnchanged();
        }
    }
    bool Ok() const { return ok_; }
    CImVector* D(unsigned long y) const { return d_.AtAbs(0, y); }
    CImVector* S(unsigned long y) const { return s_.AtAbs(0, y); }

private:
    CiRect dRect_, sRect_;
    CImage::CImNavigator d_, s_;
    bool ok_;
};

// Pixels are plain 32-bit words: rows move as bytes.
inline void MovePixels(CImVector* d, const CImVector* s, unsigned long n) {
    std::memmove(static_cast<void*>(d), static_cast<const void*>(s), static_cast<std::size_t>(n) * 4);
}

// The blend rule on red, green and blue of two words at once, alpha 0: d + floor(f (t - d) / 256)
// equals floor((d (256 - f) + t f) / 256), whose terms are never negative, and no lane passes 16
// bits, so red and blue share one product and green takes another.
inline unsigned long BlendWord(unsigned long d, unsigned long t, unsigned long f) {
    const unsigned long g = 256 - f;
    const unsigned long rb = (((d & 0x00FF00FFUL) * g + (t & 0x00FF00FFUL) * f) >> 8) & 0x00FF00FFUL;
    const unsigned long gg = (((d & 0x0000FF00UL) * g + (t & 0x0000FF00UL) * f) >> 8) & 0x0000FF00UL;
    return rb | gg;
}

// Halfway by the blend rule (factor 128) is the rounded-down mean of each channel; alpha 0.
inline CImVector Half(const CImVector& a, const CImVector& b) {
    const unsigned long x = a.Get(), y = b.Get();
    return CImVector(((x & y) + (((x ^ y) & 0xFEFEFEFEUL) >> 1)) & 0x00FFFFFFUL);
}

// Top-left pixel of every f x f block.
template <unsigned long F>
unsigned char DownBy(const KernelNavs& k, unsigned long dw, unsigned long dh) {
    for (unsigned long r = 0; r < dh; ++r) {
        const CImVector* s = k.S(r * F);
        CImVector* d = k.D(r);
        for (unsigned long c = 0; c < dw; ++c) d[c] = s[c * F];
    }
    return 1;
}

// Every source pixel fills an f x f block: one row is built, the others copy it.
template <unsigned long F>
unsigned char UpBy(const KernelNavs& k, unsigned long sw, unsigned long sh) {
    for (unsigned long r = 0; r < sh; ++r) {
        const CImVector* s = k.S(r);
        CImVector* d = k.D(r * F);
        for (unsigned long c = 0; c < sw; ++c)
            for (unsigned long i = 0; i < F; ++i) d[c * F + i] = s[c];
        for (unsigned long i = 1; i < F; ++i) MovePixels(k.D(r * F + i), d, sw * F);
    }
    return 1;
}

}  // namespace

// --- choice ------------------------------------------------------------------------------------

CImage* CImage::Resample(unsigned long width, unsigned long height, EFilter filter, CSpoolEnv* env, long priority) {
    if (!env) env = SpoolEnv();
    CImage* im = new CImage(env, width, height, priority);
    if (!im) return nullptr;
    if (!im->IsValid() || im->Resample(this, filter, 1) != 1) {
        delete im;
        return nullptr;
    }
    return im;
}

unsigned char CImage::Resample(CImage* source, EFilter filter, unsigned char keepSource) {
    if (!source) return 0;
    const CiRect sa = source->ActiveArea(), da = ActiveArea();
    if (!(sa.top < sa.bottom && sa.left < sa.right) || !(da.top < da.bottom && da.left < da.right)) return 1;
    const unsigned long sw = static_cast<unsigned long>(sa.right - sa.left), sh = static_cast<unsigned long>(sa.bottom - sa.top);
    const unsigned long dw = static_cast<unsigned long>(da.right - da.left), dh = static_cast<unsigned long>(da.bottom - da.top);
    if (sw == dw && sh == dh) return ResampleCopy(source, sw, sh, dw, dh);
    const bool shrink = dw < sw || dh < sh;

    // The shrinking kernels with a filter halve their source in place: keep the caller's image by
    // letting them work on a copy of its active area, lined up with it.
    CImage* temp = nullptr;
    if (shrink && keepSource && filter != kNearest) {
        temp = new CImage(source->SpoolEnv(), sw, sh, kResampleTempPriority);
        if (!temp) return 0;
        const CiRect la = source->LogicalActiveArea();
        temp->SetLogicalOrigin(C2iVector(la.left, la.top));
        // A copy that could not be made would feed zeros to the kernel: that is a failure too.
        if (!temp->IsValid() || !temp->CopyIVs(source)) {
            delete temp;
            return 0;
        }
        source = temp;
    }

    unsigned char result = 0;
    switch (filter) {
    case kNearest:
        result = shrink ? NearestScDown(source, sw, sh, dw, dh) : NearestScUp(source, sw, sh, dw, dh);
        break;
    case kBilinear:
        result = shrink ? BilinearScDown(source, sw, sh, dw, dh) : BilinearScUp(source, sw, sh, dw, dh);
        break;
    case kBicubic:
        result = shrink ? BicubicScDown(source, sw, sh, dw, dh) : BicubicScUp(source, sw, sh, dw, dh);
        break;
    default:
        break;
    }
    delete temp;
    return result;
}

// --- kernels -----------------------------------------------------------------------------------

unsigned char CImage::ResampleCopy(CImage* source, unsigned long sw, unsigned long sh, unsigned long dw, unsigned long dh) {
    if (!source) return 0;
    KernelNavs k(this, dw, dh, source, sw, sh);
    if (!k.Ok()) return 0;
    for (unsigned long r = 0; r < sh; ++r) MovePixels(k.D(r), k.S(r), sw);
    return 1;
}

unsigned char CImage::NearestScDown_2x(CImage* source, unsigned long sw, unsigned long sh, unsigned long dw, unsigned long dh) {
    if (!source) return 0;
    KernelNavs k(this, dw, dh, source, sw, sh);
    return k.Ok() ? DownBy<2>(k, dw, dh) : 0;
}

unsigned char CImage::NearestScDown_4x(CImage* source, unsigned long sw, unsigned long sh, unsigned long dw, unsigned long dh) {
    if (!source) return 0;
    KernelNavs k(this, dw, dh, source, sw, sh);
    return k.Ok() ? DownBy<4>(k, dw, dh) : 0;
}

unsigned char CImage::NearestScUp_2x(CImage* source, unsigned long sw, unsigned long sh, unsigned long dw, unsigned long dh) {
    if (!source) return 0;
    KernelNavs k(this, dw, dh, source, sw, sh);
    return k.Ok() ? UpBy<2>(k, sw, sh) : 0;
}

unsigned char CImage::NearestScUp_4x(CImage* source, unsigned long sw, unsigned long sh, unsigned long dw, unsigned long dh) {
    if (!source) return 0;
    KernelNavs k(this, dw, dh, source, sw, sh);
    return k.Ok() ? UpBy<4>(k, sw, sh) : 0;
}

// Row r reads source row floor(r sh / dh); the column steps by floor(sw / dw) and one more
// whenever the running remainder reaches dw, so column c reads floor(c sw / dw): samples sit at
// the left and top edges of their cells.
unsigned char CImage::NearestScDown(CImage* source, unsigned long sw, unsigned long sh, unsigned long dw, unsigned long dh) {
    if (sw == 2 * dw && sh == 2 * dh) return NearestScDown_2x(source, sw, sh, dw, dh);
    if (sw == 4 * dw && sh == 4 * dh) return NearestScDown_4x(source, sw, sh, dw, dh);
    if (!source) return 0;
    KernelNavs k(this, dw, dh, source, sw, sh);
    if (!k.Ok()) return 0;
    if (!dw || !dh) return 1;
    const unsigned long step = sw / dw, more = sw % dw;
    for (unsigned long r = 0; r < dh; ++r) {
        const CImVector* s = k.S(static_cast<unsigned long>(static_cast<u64>(r) * sh / dh));
        CImVector* d = k.D(r);
        unsigned long col = 0, rem = more;
        for (unsigned long c = 0; c < dw; ++c) {
            d[c] = s[col];
            col += step;
            if (rem >= dw) {
                ++col;
                rem -= dw;
            }
            rem += more;
        }
    }
    return 1;
}

// Rows: r reads floor(r (sh - 1) / (dh - 1)), so the first and last rows meet. Columns: source
// column i is written floor(dw / sw) times, once more whenever the running remainder reaches sw;
// it covers destination columns floor(i dw / sw) to floor((i + 1) dw / sw) - 1. A destination
// row that reads the same source row as the one above it is copied from it.
unsigned char CImage::NearestScUp(CImage* source, unsigned long sw, unsigned long sh, unsigned long dw, unsigned long dh) {
    if (dw == 2 * sw && dh == 2 * sh) return NearestScUp_2x(source, sw, sh, dw, dh);
    if (dw == 4 * sw && dh == 4 * sh) return NearestScUp_4x(source, sw, sh, dw, dh);
    if (!source) return 0;
    KernelNavs k(this, dw, dh, source, sw, sh);
    if (!k.Ok()) return 0;
    if (!sw || !sh || !dw || !dh) return 1;
    const unsigned long copies = dw / sw, more = dw % sw;
    unsigned long last = 0;
    for (unsigned long r = 0; r < dh; ++r) {
        const unsigned long y = dh == 1 ? 0 : static_cast<unsigned long>(static_cast<u64>(r) * (sh - 1) / (dh - 1));
        CImVector* d = k.D(r);
        if (r > 0 && y == last) {
            MovePixels(d, k.D(r - 1), dw);
            continue;
        }
        last = y;
        const CImVector* s = k.S(y);
        unsigned long c = 0, rem = more;
        for (unsigned long i = 0; i < sw; ++i) {
            unsigned long n = copies;
            if (rem >= sw) {
                rem -= sw;
                ++n;
            }
            rem += more;
            const CImVector v(s[i]);
            for (; n; --n) d[c++] = v;
        }
    }
    return 1;
}

// Halves the source rectangle in place while it is at least twice the destination: the width
// first, as long as it allows, then the height; pixel i becomes pixel 2i blended halfway toward
// 2i + 1 (alpha 0), an odd last column or row is dropped. Then interpolates what is left.
unsigned char CImage::BilinearScDown(CImage* source, unsigned long sw, unsigned long sh, unsigned long dw, unsigned long dh) {
    if (!source) return 0;
    KernelNavs k(this, dw, dh, source, sw, sh, 1);
    if (!k.Ok()) return 0;
    if (!dw || !dh) return 1;
    for (;;) {
        if (sw / dw >= 2) {
            const unsigned long half = sw / 2;
            for (unsigned long r = 0; r < sh; ++r) {
                CImVector* p = k.S(r);
                for (unsigned long i = 0; i < half; ++i) p[i] = Half(p[2 * i], p[2 * i + 1]);
            }
            sw = half;
        } else if (sh / dh >= 2) {
            const unsigned long half = sh / 2;
            for (unsigned long r = 0; r < half; ++r) {
                CImVector* p = k.S(r);
                const CImVector* a = k.S(2 * r);
                const CImVector* b = k.S(2 * r + 1);
                for (unsigned long c = 0; c < sw; ++c) p[c] = Half(a[c], b[c]);
            }
            sh = half;
        } else {
            return BilinearScUp(source, sw, sh, dw, dh);
        }
    }
}

// Destination (r, c) samples the source at (r ystep, c xstep) in 16.16 fixed point, the steps
// chosen so that the last sample lands just before the last source pixel: the pixel is blended
// toward its right neighbour by the column fraction, the same for the row below, and the two
// toward each other by the row fraction (8-bit fractions; a blend writes alpha 0, and a
// neighbour is read only when its fraction is not 0).
unsigned char CImage::BilinearScUp(CImage* source, unsigned long sw, unsigned long sh, unsigned long dw, unsigned long dh) {
    if (!source) return 0;
    KernelNavs k(this, dw, dh, source, sw, sh);
    if (!k.Ok()) return 0;
    if (!sw || !sh || !dw || !dh) return 1;
    if (sw == dw && sh == dh) {
        for (unsigned long r = 0; r < sh; ++r) MovePixels(k.D(r), k.S(r), sw);
        return 1;
    }
    // In 64 bits, so that sources of 65536 pixels and more step right too.
    const u64 xstep = sw == 1 || dw == 1 ? 0 : ((static_cast<u64>(sw) << 16) - 65537) / (dw - 1);
    const u64 ystep = sh == 1 || dh == 1 ? 0 : ((static_cast<u64>(sh) << 16) - 65537) / (dh - 1);
    for (unsigned long r = 0; r < dh; ++r) {
        const u64 y = r * ystep;
        const unsigned long y0 = static_cast<unsigned long>(y >> 16);
        const unsigned long fy = static_cast<unsigned long>(y >> 8) & 0xFF;
        const CImVector* s0 = k.S(y0);
        const CImVector* s1 = fy ? k.S(y0 + 1) : nullptr;
        CImVector* d = k.D(r);
        u64 x = 0;
        for (unsigned long c = 0; c < dw; ++c, x += xstep) {
            const unsigned long x0 = static_cast<unsigned long>(x >> 16);
            const unsigned long fx = static_cast<unsigned long>(x >> 8) & 0xFF;
            unsigned long top = s0[x0].Get();
            if (fx) top = BlendWord(top, s0[x0 + 1].Get(), fx);
            if (fy) {
                unsigned long bottom = s1[x0].Get();
                if (fx) bottom = BlendWord(bottom, s1[x0 + 1].Get(), fx);
                top = BlendWord(top, bottom, fy);
            }
            d[c].Set(top);
        }
    }
    return 1;
}

unsigned char CImage::BicubicScDown(CImage*, unsigned long, unsigned long, unsigned long, unsigned long) { return 0; }
unsigned char CImage::BicubicScUp(CImage*, unsigned long, unsigned long, unsigned long, unsigned long) { return 0; }
