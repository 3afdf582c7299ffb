/*
 * merge1.cpp - fill and image kernels of 1-bit images (type 6) and their
 * tables.
 *
 * Eight pixels to a byte, the first in the most significant bit; a run
 * starts at a bit offset 0-7 of its first byte and no bit outside the run
 * changes.  A 1-bit pixel is changed whole or not at all, so every mode is
 * one of seven bit operations and every weight a gate that is open when its
 * bytes are not 0.  The operations are bitwise, so the unweighted kernels
 * apply them to whole bytes in the middle of a run.
 */
#include <string.h>

#include "gfx/kernels/kerneltables.h"

namespace kern {
namespace {

struct BitCopy {
    static constexpr bool kReadsSrc = true;
    static uint8_t Apply(uint8_t, uint8_t s) { return s; }
};
struct BitAnd {
    static constexpr bool kReadsSrc = true;
    static uint8_t Apply(uint8_t d, uint8_t s) { return d & s; }
};
struct BitOr {
    static constexpr bool kReadsSrc = true;
    static uint8_t Apply(uint8_t d, uint8_t s) { return d | s; }
};
struct BitXor {
    static constexpr bool kReadsSrc = true;
    static uint8_t Apply(uint8_t d, uint8_t s) { return d ^ s; }
};
struct BitAndNot {
    static constexpr bool kReadsSrc = true;
    static uint8_t Apply(uint8_t d, uint8_t s) { return (uint8_t)(d & ~s); }
};
struct BitInvert {
    static constexpr bool kReadsSrc = false;
    static uint8_t Apply(uint8_t d, uint8_t) { return (uint8_t)~d; }
};
struct BitCopyInverted {
    static constexpr bool kReadsSrc = true;
    static uint8_t Apply(uint8_t, uint8_t s) { return (uint8_t)~s; }
};

/* Gates: slots 2, 4 and 5 stop at once on a constant of 0; slots 0 and 2
   then work on the whole run, the others pixel by pixel. */
template <int Slot> struct Gate {
    static constexpr bool kWholeRun = Slot == 0 || Slot == 2;
    static bool Closed(const WeightRecord* wr) { return (Slot == 2 || Slot == 4 || Slot == 5) && wr->constant == 0; }
    static bool Open(const WeightRecord* wr, size_t i)
    {
        switch (Slot) {
        case 1:
        case 4: return wr->rowA[i] != 0;
        case 3:
        case 5: return wr->rowA[i] != 0 && wr->rowB[i] != 0;
        default: return true;
        }
    }
};

/* d := (d AND NOT mask) OR (v AND mask) */
inline uint8_t Merge(uint8_t d, uint8_t v, uint8_t mask) { return (uint8_t)((d & ~mask) | (v & mask)); }

template <class Op, int Slot> void FillBits(FillOpRecord* op, uint32_t count, uint8_t* d, WeightRecord* wr)
{
    if (count == 0 || Gate<Slot>::Closed(wr)) return;
    uint32_t value;
    memcpy(&value, op->colour.c, 4);
    const uint8_t s = value ? 0xFF : 0x00; /* any non-zero colour byte sets */
    unsigned bit = (unsigned)op->bitOffset & 7u;
    if constexpr (Gate<Slot>::kWholeRun) {
        size_t n = count;
        if (bit) {
            size_t take = 8u - bit < n ? 8u - bit : n;
            uint8_t mask = (uint8_t)((0xFFu >> bit) & ~(0xFFu >> (bit + take)));
            *d = Merge(*d, Op::Apply(*d, s), mask);
            ++d;
            n -= take;
        }
        for (; n >= 8; n -= 8, ++d) *d = Op::Apply(*d, s);
        if (n) *d = Merge(*d, Op::Apply(*d, s), (uint8_t)(0xFF00u >> n));
    } else {
        uint8_t mask = (uint8_t)(0x80u >> bit);
        for (size_t i = 0; i < count; ++i) {
            if (Gate<Slot>::Open(wr, i)) *d = Merge(*d, Op::Apply(*d, s), mask);
            mask >>= 1;
            if (!mask) mask = 0x80, ++d;
        }
    }
}

template <class Op, int Slot>
void MergeBits(MergeOpRecord* op, int32_t count, uint8_t* d, const uint8_t* s, WeightRecord* wr)
{
    if (count <= 0 || Gate<Slot>::Closed(wr)) return;
    size_t n = (size_t)count;
    unsigned dbit = (unsigned)op->dstBitOffset & 7u;
    unsigned sbit = (unsigned)op->srcBitOffset & 7u;
    /* one pixel: the source bit spread over the byte, merged under the
       destination mask */
    auto onePixel = [&]() {
        uint8_t sv = Op::kReadsSrc ? (uint8_t)((*s >> (7u - sbit)) & 1u ? 0xFF : 0x00) : 0;
        *d = Merge(*d, Op::Apply(*d, sv), (uint8_t)(0x80u >> dbit));
    };
    auto advance = [&]() {
        if (++dbit == 8) dbit = 0, ++d;
        if (++sbit == 8) sbit = 0, ++s;
    };
    if constexpr (Gate<Slot>::kWholeRun) {
        for (; dbit != 0 && n > 0; --n) {
            onePixel();
            advance();
        }
        size_t bytes = n / 8;
        if (bytes) {
            if (sbit == 0) {
                for (size_t k = 0; k < bytes; ++k) d[k] = Op::Apply(d[k], Op::kReadsSrc ? s[k] : 0);
            } else {
                for (size_t k = 0; k < bytes; ++k) {
                    uint8_t sv = Op::kReadsSrc ? (uint8_t)((s[k] << sbit) | (s[k + 1] >> (8u - sbit))) : 0;
                    d[k] = Op::Apply(d[k], sv);
                }
            }
            d += bytes;
            s += bytes;
            n -= bytes * 8;
        }
        for (; n > 0; --n) {
            onePixel();
            advance();
        }
    } else {
        for (size_t i = 0; i < n; ++i) {
            if (Gate<Slot>::Open(wr, i)) onePixel();
            advance();
        }
    }
}

/* Rows with a bit operation of their own: 0-6.  The other rows share them
   (the shapes in kerneltables.h). */
template <int M> struct BitOpOf {
    using type = void;
};
template <> struct BitOpOf<0> { using type = BitCopy; };
template <> struct BitOpOf<1> { using type = BitAnd; };
template <> struct BitOpOf<2> { using type = BitOr; };
template <> struct BitOpOf<3> { using type = BitXor; };
template <> struct BitOpOf<4> { using type = BitAndNot; };
template <> struct BitOpOf<5> { using type = BitInvert; };
template <> struct BitOpOf<6> { using type = BitCopyInverted; };

template <int M, int S> struct BitFillCells {
    using Op = typename BitOpOf<M>::type;
    static constexpr FillKernel Get()
    {
        if constexpr (std::is_void<Op>::value)
            return nullptr;
        else
            return &FillBits<Op, S>;
    }
    static constexpr FillKernel value = Get();
};

template <int M, int S> struct BitImageCells {
    using Op = typename BitOpOf<M>::type;
    static constexpr ImageKernel Get()
    {
        if constexpr (std::is_void<Op>::value)
            return nullptr;
        else
            return &MergeBits<Op, S>;
    }
    static constexpr ImageKernel value = Get();
};

} // namespace

constexpr FillMergeTable kFillTable6 = ToTable<FillKernel, FillMergeTable>(
    Compose(kFillShape6, FamilyGrid<FillKernel, BitFillCells>(), nullptr, &FillNoopKernel));
constexpr ImageMergeTable kImageTable6 = ToTable<ImageKernel, ImageMergeTable>(
    Compose(kImageShape6, FamilyGrid<ImageKernel, BitImageCells>(), nullptr, &MergeNoopKernel));

} // namespace kern
