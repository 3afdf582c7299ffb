/*
 * kernelloop.h - the one row loop from which every kernel cell is made.
 *
 * A cell is the loop instantiated with four policies:
 *   Fam    the pixel family (bytes per pixel, the lighter/darker test and
 *          the grey of modes 11-13);
 *   Mode   what happens to one pixel (per-channel operation or whole-pixel
 *          mode), with a plain and a weighted form;
 *   Slot   the weighting (mergemodes.h, Weight<slot, p6>);
 *   P6     generic or Pentium Pro member (weights and, in mode 0, blend);
 * and a source kind: a solid colour (fill kernels, everything the colour
 * alone decides is worked out once per call) or a run of source pixels
 * (image and channel kernels, worked out per pixel before the destination
 * pixel is written, so a run may be merged onto itself).
 *
 * Internal to the kernel library.
 */
#ifndef GFX_KERNELS_KERNELLOOP_H
#define GFX_KERNELS_KERNELLOOP_H

#include <string.h>

#include <type_traits>

#include "gfx/core/gfxglobals.h"
#include "gfx/kernels/mergemodes.h"

namespace kern {

/* ---- pixel families --------------------------------------------------- */

/* 3-byte colour, bytes blue, green, red. */
struct Rgb24 {
    static constexpr int kBytes = 3;
    static unsigned Largest(unsigned a, unsigned b, unsigned c)
    {
        unsigned m = a > b ? a : b;
        return m > c ? m : c;
    }
    /* Modes 11 and 12 compare the largest byte; ties replace only in 12. */
    template <bool Lighter> static bool Replaces(const unsigned* x, const uint8_t* d)
    {
        unsigned lx = Largest(x[0], x[1], x[2]), ld = Largest(d[0], d[1], d[2]);
        return Lighter ? lx > ld : lx <= ld;
    }
    /* (B + 6G + 3R) / 10 by a multiply and a shift */
    static unsigned Grey(const uint8_t* s) { return ((s[0] + 6u * s[1] + 3u * s[2]) * 3277u) >> 15; }
};

/* 3-byte L*a*b*, lightness first: modes 11 and 12 compare L alone, both
   strictly. */
struct Lab24 {
    static constexpr int kBytes = 3;
    template <bool Lighter> static bool Replaces(const unsigned* x, const uint8_t* d)
    {
        return Lighter ? x[0] > d[0] : x[0] < d[0];
    }
};

/* One byte per pixel (grey and mask images, and a channel of any image). */
struct Byte8 {
    static constexpr int kBytes = 1;
};

/* ---- sources ------------------------------------------------------------ */

struct ColourSrc {
    static constexpr bool kConstant = true;
    const uint8_t* c;
    const uint8_t* At(size_t) const { return c; }
};

struct RunSrc {
    static constexpr bool kConstant = false;
    const uint8_t* s;
    size_t step;
    const uint8_t* At(size_t i) const { return s + i * step; }
};

/* ---- whole-pixel mode policies -------------------------------------------
 * Read<Fam>(T, src) -> what the mode needs of a source pixel;
 * Plain<Fam>(T, dst, prep) and Weighted<Fam, Blend>(T, dst, prep, w). */

template <class Op> struct PerChannel {
    template <class Fam> struct Prep {
        uint8_t s[Fam::kBytes];
    };
    template <class Fam> static Prep<Fam> Read(Mt, const uint8_t* s)
    {
        Prep<Fam> p;
        for (int k = 0; k < Fam::kBytes; ++k) p.s[k] = Op::kReadsSrc ? s[k] : 0;
        return p;
    }
    template <class Fam> static void Plain(Mt T, uint8_t* d, const Prep<Fam>& p)
    {
        for (int k = 0; k < Fam::kBytes; ++k) d[k] = (uint8_t)Op::Plain(T, d[k], p.s[k]);
    }
    template <class Fam, class B> static void Weighted(Mt T, uint8_t* d, const Prep<Fam>& p, unsigned w)
    {
        for (int k = 0; k < Fam::kBytes; ++k) d[k] = (uint8_t)Op::template Weighted<B>(T, d[k], p.s[k], w);
    }
};

/* Modes 18-20 on 3-byte pixels: byte K alone takes the source's byte K. */
template <int K> struct OneChannel {
    template <class Fam> struct Prep {
        uint8_t s;
    };
    template <class Fam> static Prep<Fam> Read(Mt, const uint8_t* s) { return Prep<Fam>{s[K]}; }
    template <class Fam> static void Plain(Mt, uint8_t* d, const Prep<Fam>& p) { d[K] = p.s; }
    template <class Fam, class B> static void Weighted(Mt T, uint8_t* d, const Prep<Fam>& p, unsigned w)
    {
        d[K] = (uint8_t)GenericBlend::Mix(T, w, p.s, d[K]);
    }
};

/* Modes 11 (Lighter) and 12: the source pixel, or the pixel blended toward
   it, replaces the destination pixel whole when the family's test says so. */
template <bool Lighter> struct IfLighterDarker {
    template <class Fam> struct Prep {
        uint8_t s[Fam::kBytes];
    };
    template <class Fam> static Prep<Fam> Read(Mt, const uint8_t* s)
    {
        Prep<Fam> p;
        for (int k = 0; k < Fam::kBytes; ++k) p.s[k] = s[k];
        return p;
    }
    template <class Fam> static void Plain(Mt, uint8_t* d, const Prep<Fam>& p)
    {
        unsigned x[Fam::kBytes];
        for (int k = 0; k < Fam::kBytes; ++k) x[k] = p.s[k];
        if (Fam::template Replaces<Lighter>(x, d))
            for (int k = 0; k < Fam::kBytes; ++k) d[k] = p.s[k];
    }
    template <class Fam, class B> static void Weighted(Mt T, uint8_t* d, const Prep<Fam>& p, unsigned w)
    {
        unsigned b[Fam::kBytes];
        for (int k = 0; k < Fam::kBytes; ++k) b[k] = GenericBlend::Mix(T, w, p.s[k], d[k]);
        if (Fam::template Replaces<Lighter>(b, d))
            for (int k = 0; k < Fam::kBytes; ++k) d[k] = (uint8_t)b[k];
    }
};

/* Mode 13: every channel multiplied by the grey of the source pixel. */
struct MultiplyLuminance {
    template <class Fam> struct Prep {
        unsigned g;
    };
    template <class Fam> static Prep<Fam> Read(Mt, const uint8_t* s) { return Prep<Fam>{Fam::Grey(s)}; }
    template <class Fam> static void Plain(Mt T, uint8_t* d, const Prep<Fam>& p)
    {
        const uint8_t* tg = T + (p.g << 8);
        for (int k = 0; k < Fam::kBytes; ++k) d[k] = tg[d[k]];
    }
    template <class Fam, class B> static void Weighted(Mt T, uint8_t* d, const Prep<Fam>& p, unsigned w)
    {
        const uint8_t* tw = T + ((255u - w) << 8);
        unsigned wg = w * p.g;
        for (int k = 0; k < Fam::kBytes; ++k) d[k] = (uint8_t)(tw[d[k]] + Round3(wg * d[k]));
    }
};

/* Modes 15-17: one HSB component of the source.  A weight of 0 leaves the
   pixel exactly as it was (the HSB round trip is not exact, so the pixel is
   not converted at all). */
enum class HsbPart { Hue, Saturation, Value };
template <HsbPart Part> struct HsbMode {
    template <class Fam> using Prep = Hsb;
    template <class Fam> static Hsb Read(Mt, const uint8_t* s) { return RgbToHsb(s[2], s[1], s[0]); }
    static void Store(uint8_t* d, const Hsb& o)
    {
        Bgr c = HsbToBgr(o.h, o.s, o.v);
        d[0] = c.b;
        d[1] = c.g;
        d[2] = c.r;
    }
    template <class Fam> static void Plain(Mt, uint8_t* d, const Hsb& p)
    {
        Hsb o = RgbToHsb(d[2], d[1], d[0]);
        if (Part == HsbPart::Hue) o.h = p.h;
        if (Part == HsbPart::Saturation) o.s = p.s;
        if (Part == HsbPart::Value) o.v = p.v;
        Store(d, o);
    }
    template <class Fam, class B> static void Weighted(Mt T, uint8_t* d, const Hsb& p, unsigned w)
    {
        if (w == 0) return;
        Hsb o = RgbToHsb(d[2], d[1], d[0]);
        if (Part == HsbPart::Hue) o.h += (p.h - o.h) * (int)w / 255; /* along 0..359, truncating */
        if (Part == HsbPart::Saturation) o.s = GenericBlend::Mix(T, w, p.s, o.s);
        if (Part == HsbPart::Value) o.v = GenericBlend::Mix(T, w, p.v, o.v);
        Store(d, o);
    }
};

/* ---- the loop --------------------------------------------------------- */

template <class Fam, class Mode, int Slot, bool P6, class Src>
inline void Loop(Mt T, size_t n, uint8_t* d, size_t dstep, Src src, const WeightRecord* wr)
{
    using W = Weight<Slot, P6>;
    using B = typename std::conditional<P6, P6Blend, GenericBlend>::type;
    using Prep = typename Mode::template Prep<Fam>;
    const W wt(T, wr);

    if constexpr (Src::kConstant) {
        const Prep p = Mode::template Read<Fam>(T, src.At(0));
        for (size_t i = 0; i < n; ++i, d += dstep) {
            if constexpr (W::kPlain)
                Mode::template Plain<Fam>(T, d, p);
            else
                Mode::template Weighted<Fam, B>(T, d, p, wt.At(i));
        }
    } else {
        for (size_t i = 0; i < n; ++i, d += dstep) {
            const Prep p = Mode::template Read<Fam>(T, src.At(i));
            if constexpr (W::kPlain)
                Mode::template Plain<Fam>(T, d, p);
            else
                Mode::template Weighted<Fam, B>(T, d, p, wt.At(i));
        }
    }
}

/* ---- cells --------------------------------------------------------------- */

template <class Fam, class Mode, int Slot, bool P6>
void FillCell(FillOpRecord* op, uint32_t count, uint8_t* dst, WeightRecord* weights)
{
    if (count == 0) return;
    Loop<Fam, Mode, Slot, P6>(GfxMultiplyTable(), count, dst, Fam::kBytes, ColourSrc{op->colour.c}, weights);
}

template <class Fam, class Mode, int Slot, bool P6>
void ImageCell(MergeOpRecord*, int32_t count, uint8_t* dst, const uint8_t* src, WeightRecord* weights)
{
    if (count <= 0) return;
    Loop<Fam, Mode, Slot, P6>(GfxMultiplyTable(), (size_t)count, dst, Fam::kBytes, RunSrc{src, Fam::kBytes},
                              weights);
}

/* One channel byte per pixel, stepping by each image's pixel size. */
template <class Mode, int Slot, bool P6>
void ChannelCell(MergeOpRecord* op, int32_t count, uint8_t* dst, const uint8_t* src, WeightRecord* weights)
{
    if (count <= 0) return;
    Loop<Byte8, Mode, Slot, P6>(GfxMultiplyTable(), (size_t)count, dst, (size_t)op->dstPixelBytes,
                                RunSrc{src, (size_t)op->srcPixelBytes}, weights);
}

/* A kernel of another row run on both runs advanced by Shift bytes (the
   weight rows stay where they are). */
template <ImageKernel K, int Shift>
void ShiftedCell(MergeOpRecord* op, int32_t count, uint8_t* dst, const uint8_t* src, WeightRecord* weights)
{
    if (count <= 0) return;
    K(op, count, dst + Shift, src + Shift, weights);
}

/* Pointers of cells for the grids; null where the family has no mode. */
template <class Fam, class Mode, int Slot, bool P6> constexpr FillKernel FillCellPtr()
{
    if constexpr (std::is_void<Mode>::value)
        return nullptr;
    else
        return &FillCell<Fam, Mode, Slot, P6>;
}
template <class Fam, class Mode, int Slot, bool P6> constexpr ImageKernel ImageCellPtr()
{
    if constexpr (std::is_void<Mode>::value)
        return nullptr;
    else
        return &ImageCell<Fam, Mode, Slot, P6>;
}

} // namespace kern

#endif /* GFX_KERNELS_KERNELLOOP_H */
