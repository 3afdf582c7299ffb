// Ordered-dither and nearest-colour row converters to one bit, the sixteen
// colours, the uniform cube, any 8-bit palette and 5 bits per channel.
//
// Pattern position of pixel j of row i with phases (px, py): one-bit
// targets row (py + i), column (px + j) of their pattern; the other ordered
// targets row (py - i), column (px + j) of the Bayer matrix, the sixteen
// colours reading it transposed; any-palette targets row i, column j.
#include "rowreduce.h"

#include "invmap.h"
#include "qheap.h"
#include "rowreduce_impl.h"

namespace {

using namespace reduce;

/* ---- one bit: thresholds from the table's pattern ----------------------- */

template <class Src>
struct BitsOrdered {
    const DitherPattern* pattern = nullptr;
    int16_t* thresholds = nullptr;
    bool Begin(const Args& a)
    {
        pattern = DitherTablePattern(a.table);
        if (!pattern) return false;
        const int n = pattern->size * pattern->size;
        thresholds = static_cast<int16_t*>(QHeapAlloc(sizeof(int16_t) * n, 0));
        if (!thresholds) return false;
        // Thresholds are scaled to the source's weighted range: with a kWeightScale of 2560 and 16
        // levels, scale is 160, so a cell of 5 becomes 800.
        const int scale = Src::kWeightScale / pattern->levels;
        for (int k = 0; k < n; ++k) thresholds[k] = static_cast<int16_t>(scale * pattern->cells[k]);
        return true;
    }
    // OrderRows calls this after the rows, even when progress stopped them, so the threshold
    // buffer is released on both outcomes.
    void End() { QHeapFree(thresholds); }
    void Row(const Src& src, const Args& a, int i, uint8_t* d, const uint8_t* s) const
    {
        const unsigned wrap = static_cast<unsigned>(pattern->size) - 1;
        // The pattern row is (phaseY + i) masked by size - 1; with a pattern size of 8 the mask is
        // 7, so rows and columns repeat every 8 pixels.
        const int16_t* t = thresholds + (PhaseAdd(a.phaseY, i) & wrap) * pattern->size;
        const unsigned px = static_cast<unsigned>(a.phaseX);
        BitWriter w(d, a.dstBit);
        // A pixel is set (white) only when its weighted value is strictly above the cell's
        // threshold, so a value equal to the threshold stays black.
        for (int j = 0; j < a.width; ++j) w.Put(t[(px + j) & wrap] < src.Weighted(s, j));
        w.Finish();
    }
};

/* ---- the sixteen colours ------------------------------------------------ */

// Index of a colour at Bayer value m: the largest channel is driven to full
// and the excess lights the bright bit, the others follow in proportion.
inline int StdOrderedIndex(const int* c, int m)
{
    int q[3], top = 0;
    for (int k = 0; k < 3; ++k) {
        // Rounds each channel from 0-255 to 0-64: 255 gives (255 + 2) >> 2 = 64, 128 gives 32.
        q[k] = (c[k] + 2) >> 2;
        if (q[k] > top) top = q[k];
    }
    int level[3];
    // For grey 128 every q is 32 and top is 32, so each level is 64 and bright stays 0: all three
    // colour bits are lit where m < 64, and the bright bit never is.
    for (int k = 0; k < 3; ++k) level[k] = top + q[k] <= 64 ? 2 * q[k] : q[k] - top + 64;
    // For pure blue (q = 64, 0, 0) blue's level and bright are both 64 while green and red are 0,
    // so the index is 4 + 8 where m < 64.
    const int bright = top > 32 ? 2 * top - 64 : 0;
    // Bit 1 follows red (c[2]), 2 green, 4 blue and 8 the bright part.
    return (m < level[2]) + 2 * (m < level[1]) + 4 * (m < level[0]) + 8 * (m < bright);
}

template <class Writer>
struct StdOrdered {
    template <class Src>
    struct Of {
        bool Begin(const Args&) { return true; }
        void End() {}
        void Row(const Src& src, const Args& a, int i, uint8_t* d, const uint8_t* s) const
        {
            // The phase row picks the Bayer column and (px + j) & 7 picks the row, so the matrix
            // is read transposed.
            const unsigned column = PhaseSub(a.phaseY, i) & 7;
            const unsigned px = static_cast<unsigned>(a.phaseX);
            Writer w(d, a.dstBit);
            for (int j = 0; j < a.width; ++j) {
                int c[3];
                src.Colour(s, j, c);
                w.Put(StdOrderedIndex(c, BayerMatrix[((px + j) & 7) * 8 + column]));
            }
            w.Finish();
        }
    };
};

template <class Src>
struct Std4Nearest {
    bool Begin(const Args&) { return true; }
    void End() {}
    void Row(const Src& src, const Args& a, int, uint8_t* d, const uint8_t* s) const
    {
        NibbleWriter w(d, a.dstBit);
        for (int j = 0; j < a.width; ++j) {
            int c[3];
            src.Colour(s, j, c);
            // Std16Index fills both nibbles with the same index, so masking keeps a single 4-bit
            // value for the writer.
            const uint8_t index =
                Std16Index(static_cast<uint8_t>(c[2]), static_cast<uint8_t>(c[1]), static_cast<uint8_t>(c[0]));
            w.Put(index & 0x0F);
        }
    }
};

/* ---- the uniform cube ---------------------------------------------------- */

template <class Src>
struct CubeOrdered {
    const uint8_t* levels = nullptr;
    bool Begin(const Args& a)
    {
        levels = static_cast<const uint8_t*>(DitherTableArea(a.table, DITHER_ORDERED_BYTES));
        return levels != nullptr;
    }
    void End() {}
    void Row(const Src& src, const Args& a, int i, uint8_t* d, const uint8_t* s) const
    {
        // Starts at the table's row for this phase; each of the 8 columns is a 256-byte lookup by
        // channel value, reached by shifting the column left 8.
        const uint8_t* row = levels + DitherOrderedOffset(PhaseSub(a.phaseY, i) & 7, 0, 0);
        const unsigned px = static_cast<unsigned>(a.phaseX);
        for (int j = 0; j < a.width; ++j) {
            const uint8_t* L = row + (((px + j) & 7) << 8);
            int c[3];
            src.Colour(s, j, c);
            // The looked-up levels combine as red times 36, green times 6, plus blue.
            d[j] = static_cast<uint8_t>(36 * L[c[2]] + 6 * L[c[1]] + L[c[0]]);
        }
    }
};

// Grey onto the palette's 20-entry ramp (entries 216-235): the ramp entry
// below the value, or the next one where the cell's ramp index is above it.
template <class Src>
struct CubeGreyOrdered {
    bool Begin(const Args&) { return true; }
    void End() {}
    // Reads s[j] directly as a grey byte and ignores the source adapter, so it is paired only with
    // grey sources.
    void Row(const Src&, const Args& a, int i, uint8_t* d, const uint8_t* s) const
    {
        const uint8_t* m = BayerMatrix + (PhaseSub(a.phaseY, i) & 7) * 8;
        const unsigned px = static_cast<unsigned>(a.phaseX);
        for (int j = 0; j < a.width; ++j) {
            // Each ramp step covers 13 values: 100 gives 216 + 7 = 223, and 255 gives 235.
            const int lower = 216 + s[j] / 13;
            // With s = 100 and a cell value of 40, the threshold is 216 + 760 / 63 = 228; since
            // 223 < 228 the pixel takes 224.
            const int threshold = 216 + (19 * m[(px + j) & 7]) / 63;
            d[j] = static_cast<uint8_t>(lower < threshold ? lower + 1 : lower);
        }
    }
};

template <class Src>
struct CubeNearest {
    const uint8_t* cube = nullptr;
    bool Begin(const Args& a)
    {
        cube = static_cast<const uint8_t*>(DitherTableArea(a.table, DITHER_CUBE_INDEX_BYTES));
        return cube != nullptr;
    }
    void End() {}
    void Row(const Src& src, const Args& a, int, uint8_t* d, const uint8_t* s) const
    {
        for (int j = 0; j < a.width; ++j) {
            int c[3];
            src.Colour(s, j, c);
            // Equal channels, which every grey pixel has, take the grey entry; other colours add
            // the red, green and blue parts of the table.
            d[j] = c[0] == c[1] && c[1] == c[2]
                       ? cube[CUBE_GREY_ENTRY + c[0]]
                       : static_cast<uint8_t>(cube[CUBE_PART_RED + c[2]] + cube[CUBE_PART_GREEN + c[1]] +
                                              cube[CUBE_PART_BLUE + c[0]]);
        }
    }
};

// Palette entries mapped once per call by the uniform palette's own rule.
template <class Src>
struct CubeIndexNearest {
    // Maps each source index straight to a cube index; it is filled once in Begin, so each row
    // costs one lookup per pixel.
    uint8_t index[256];
    bool Begin(const Args& a)
    {
        PaletteColours colours;
        // Indices at or past the source palette's count load as black, so they map to black's cube
        // entry.
        colours.Load(a.srcPalette);
        for (int i = 0; i < 256; ++i) {
            const uint8_t* e = colours.bgr[i];
            index[i] = static_cast<uint8_t>(UniformPaletteIndex(e[2], e[1], e[0]));
        }
        return true;
    }
    void End() {}
    void Row(const Src&, const Args& a, int, uint8_t* d, const uint8_t* s) const
    {
        for (int j = 0; j < a.width; ++j) d[j] = index[s[j]];
    }
};

/* ---- any palette ---------------------------------------------------------- */

// The nearest entry, or its nearest different entry where the colour's
// distance from it, against the palette's largest such distance, passes
// the cell's threshold.
template <class Src>
struct PaletteOrdered {
    InverseColorMap* map = nullptr;
    const uint8_t* entries = nullptr;
    const uint8_t* neighbours = nullptr;
    int bound = 0;
    bool Begin(const Args& a)
    {
        neighbours = static_cast<const uint8_t*>(DitherTableArea(a.table, DITHER_NEIGHBOUR_BYTES));
        if (!neighbours || !a.dstPalette) return false;
        // The kind-1 inverse map is made on the palette itself when the palette has another kind
        // or no map; a failure to make it fails Begin.
        if ((a.dstPalette->mapKind != 1 || !a.dstPalette->inverseMap) && !GfxPaletteSetMap(a.dstPalette, 1))
            return false;
        map = a.dstPalette->inverseMap;
        entries = a.dstPalette->entries;
        bound = InverseMapBound(map, entries);
        return true;
    }
    void End() {}
    void Row(const Src& src, const Args& a, int i, uint8_t* d, const uint8_t* s) const
    {
        // The Bayer row comes from i & 7 alone, without phaseX or phaseY.
        const uint8_t* m = BayerMatrix + (i & 7) * 8;
        for (int j = 0; j < a.width; ++j) {
            int c[3];
            src.Colour(s, j, c);
            const int p = InverseMapLookup(map, static_cast<uint8_t>(c[2]), static_cast<uint8_t>(c[1]),
                                           static_cast<uint8_t>(c[0]), entries);
            const uint8_t* e = entries + 3 * p;
            // Squared distance over blue, green and red between the colour and its nearest entry.
            const int D = (c[0] - e[0]) * (c[0] - e[0]) + (c[1] - e[1]) * (c[1] - e[1]) + (c[2] - e[2]) * (c[2] - e[2]);
            // The neighbour is chosen when D / bound exceeds m / 63: with bound 1000 and a cell of
            // 32, a D of 600 gives 37800 > 32000, so the neighbour is written.
            d[j] = 63 * D > bound * m[j & 7] ? neighbours[p] : static_cast<uint8_t>(p);
        }
    }
};

/* ---- 5 bits per channel, in place allowed ---------------------------------- */

template <class Src>
struct Rgb5Ordered {
    const uint8_t* levels = nullptr;
    bool Begin(const Args& a)
    {
        levels = static_cast<const uint8_t*>(DitherTableArea(a.table, DITHER_ORDERED_BYTES));
        return levels != nullptr;
    }
    void End() {}
    void Row(const Src&, const Args& a, int i, uint8_t* d, const uint8_t* s) const
    {
        constexpr int N = Src::kBytes;
        const uint8_t* row = levels + DitherOrderedOffset(PhaseSub(a.phaseY, i) & 7, 0, 0);
        const unsigned px = static_cast<unsigned>(a.phaseX);
        for (int j = 0; j < a.width; ++j) {
            const uint8_t* L = row + (((px + j) & 7) << 8);
            // Each byte is read before its own slot is written, so d equal to s converts in place.
            for (int k = 0; k < N; ++k) d[N * j + k] = L[s[N * j + k]];
        }
    }
};

template <class Src, template <class> class Method>
int OrderRows(const Args& a)
{
    // An empty area succeeds before the pointers are checked.
    if (a.width <= 0 || a.height <= 0) return 1;
    if (!a.dst || !a.src) return 0;
    Src source;
    Method<Src> method;
    // The source begins first; if either Begin fails End is never called, so a Begin must release
    // anything it took before returning false.
    if (!source.Begin(a) || !method.Begin(a)) return 0;
    const int result = RunRows(a, [&](int i, uint8_t* d, const uint8_t* s) { method.Row(source, a, i, d, s); });
    // Runs on both a finished and a stopped pass, before the result is returned.
    method.End();
    return result;
}

// One ordered method with two writers: nibbles for 4-bit targets, whole bytes for 8-bit ones.
template <class Src>
using Std4Ordered = StdOrdered<NibbleWriter>::Of<Src>;
template <class Src>
using Std8Ordered = StdOrdered<ByteWriter>::Of<Src>;

}  // namespace

extern "C" {

// Each use defines an extern "C" converter that packs its arguments into Args and runs one source
// with one method.
#define ORDERED(name, Source, Method) \
    DITHER_ROW_CONVERTER(name) { return OrderRows<Source, Method>(REDUCE_ARGS); }

// The grey cube-ordered converter uses the ramp method, and the index cube-nearest converter uses
// the per-call index map in place of the cube table.
ORDERED(RowBgrToBitsOrdered, BgrSource, BitsOrdered)
ORDERED(RowGreyToBitsOrdered, GreySource, BitsOrdered)
ORDERED(RowIndexToBitsOrdered, IndexSource, BitsOrdered)
ORDERED(RowBgrToStd4Ordered, BgrSource, Std4Ordered)
ORDERED(RowGreyToStd4Ordered, GreySource, Std4Ordered)
ORDERED(RowIndexToStd4Ordered, IndexSource, Std4Ordered)
ORDERED(RowBgrToStd4Nearest, BgrSource, Std4Nearest)
ORDERED(RowGreyToStd4Nearest, GreySource, Std4Nearest)
ORDERED(RowIndexToStd4Nearest, IndexSource, Std4Nearest)
ORDERED(RowBgrToStd8Ordered, BgrSource, Std8Ordered)
ORDERED(RowGreyToStd8Ordered, GreySource, Std8Ordered)
ORDERED(RowIndexToStd8Ordered, IndexSource, Std8Ordered)
ORDERED(RowBgrToCubeOrdered, BgrSource, CubeOrdered)
ORDERED(RowGreyToCubeOrdered, GreySource, CubeGreyOrdered)
ORDERED(RowIndexToCubeOrdered, IndexSource, CubeOrdered)
ORDERED(RowBgrToCubeNearest, BgrSource, CubeNearest)
ORDERED(RowGreyToCubeNearest, GreySource, CubeNearest)
ORDERED(RowIndexToCubeNearest, IndexSource, CubeIndexNearest)
ORDERED(RowBgrToPaletteOrdered, BgrSource, PaletteOrdered)
ORDERED(RowGreyToPaletteOrdered, GreySource, PaletteOrdered)
ORDERED(RowBgrToRgb5Ordered, BgrSource, Rgb5Ordered)
ORDERED(RowGreyToGrey5Ordered, GreySource, Rgb5Ordered)

}  // extern "C"
