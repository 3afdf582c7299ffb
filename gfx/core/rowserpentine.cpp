// Serpentine error diffusion into any 8-bit palette: rows alternately left
// to right and right to left, each pixel's entry chosen by the palette's
// inverse colour map.
//
// The error lines are those of the other diffusing converters (blue at
// element 0, green at width + 1, red at 2 x (width + 1); line[k] the error
// of the previous row's pixel k - 1).  Every row starts with carry 0; the
// first row uses only the error carried within it.  In both directions the
// pixel behind weighs 7/16, the one above 5/16, above and behind 1/16 and
// above and ahead 3/16.
#include "rowreduce.h"

#include "invmap.h"
#include "rowreduce_impl.h"

namespace {

using namespace reduce;

template <class Src>
int Serpentine(const Args& a, InverseColorMap* map)
{
    if (a.width <= 0 || a.height <= 0) return 1;
    if (!map || !a.dstPalette || !a.errors || !a.dst || !a.src) return 0;
    Src source;
    if (!source.Begin(a)) return 0;
    const uint8_t* entries = a.dstPalette->entries;
    const int width = a.width;
    int16_t* line[3];
    for (int k = 0; k < 3; ++k) line[k] = a.errors + k * (width + 1);

    return RunRows(a, [&](int i, uint8_t* d, const uint8_t* s) {
        int c[3] = {0, 0, 0};
        // Chooses pixel x's entry from its diffused values; the clamped
        // values less the entry carry on.
        auto choose = [&](int x, int* v) {
            for (int k = 0; k < 3; ++k) v[k] = Clamp255(v[k]);
            const int index = InverseMapLookup(map, static_cast<uint8_t>(v[2]), static_cast<uint8_t>(v[1]),
                                               static_cast<uint8_t>(v[0]), entries);
            d[x] = static_cast<uint8_t>(index);
            const uint8_t* e = entries + 3 * index;
            for (int k = 0; k < 3; ++k) c[k] = v[k] - e[k];
        };
        int sv[3], v[3];
        if (i == 0) {
            for (int x = 0; x < width; ++x) {
                source.Colour(s, x, sv);
                for (int k = 0; k < 3; ++k) {
                    line[k][x] = static_cast<int16_t>(c[k]);
                    v[k] = static_cast<int16_t>(16 * sv[k] + 7 * c[k]) / 16;
                }
                choose(x, v);
            }
            for (int k = 0; k < 3; ++k) line[k][width] = static_cast<int16_t>(c[k]);
        } else if ((i & 1) == 0) {
            for (int x = 0; x < width; ++x) {
                source.Colour(s, x, sv);
                for (int k = 0; k < 3; ++k) {
                    int16_t* L = line[k];
                    const int u = L[x];
                    L[x] = static_cast<int16_t>(c[k]);
                    v[k] = static_cast<int16_t>(16 * sv[k] + 7 * c[k] + u + 5 * L[x + 1] + 3 * L[x + 2]) / 16;
                }
                choose(x, v);
            }
            for (int k = 0; k < 3; ++k) line[k][width] = static_cast<int16_t>(c[k]);
        } else {
            for (int x = width - 1; x >= 0; --x) {
                source.Colour(s, x, sv);
                for (int k = 0; k < 3; ++k) {
                    int16_t* L = line[k];
                    const int u = L[x + 2];
                    L[x + 2] = static_cast<int16_t>(c[k]);
                    v[k] = static_cast<int16_t>(16 * sv[k] + 7 * c[k] + u + 5 * L[x + 1] + 3 * L[x]) / 16;
                }
                choose(x, v);
            }
            for (int k = 0; k < 3; ++k) line[k][1] = static_cast<int16_t>(c[k]);
        }
    });
}

// The palette's inverse colour map, made when it has none.
InverseColorMap* MapOf(GfxPalette* palette)
{
    if (!palette) return nullptr;
    if ((palette->mapKind != 1 || !palette->inverseMap) && !GfxPaletteSetMap(palette, 1)) return nullptr;
    return palette->inverseMap;
}

Args SerpentineArgs(GfxContext* gc, int width, int height, uint8_t* dst, GfxPalette* dstPalette, int dstRowBytes,
                    const uint8_t* src, GfxPalette* srcPalette, int srcRowBytes, int16_t* errors)
{
    return Args{gc,  nullptr,     errors,     width, height, dst, dstRowBytes, dstPalette, 0,
                src, srcRowBytes, srcPalette, 0,     0};
}

}  // namespace

extern "C" {

int ErrorDiffusionDither(GfxContext* gc, int width, int height, uint8_t* dst, GfxPalette* dstPalette,
                         int dstRowBytes, const uint8_t* src, int srcRowBytes, int16_t* errors, InverseColorMap* map)
{
    return Serpentine<BgrSource>(
        SerpentineArgs(gc, width, height, dst, dstPalette, dstRowBytes, src, nullptr, srcRowBytes, errors), map);
}

int ErrorDiffusionDitherGrey(GfxContext* gc, int width, int height, uint8_t* dst, GfxPalette* dstPalette,
                             int dstRowBytes, const uint8_t* src, int srcRowBytes, int16_t* errors,
                             InverseColorMap* map)
{
    return Serpentine<GreySource>(
        SerpentineArgs(gc, width, height, dst, dstPalette, dstRowBytes, src, nullptr, srcRowBytes, errors), map);
}

int ErrorDiffusionDitherIndexed(GfxContext* gc, int width, int height, uint8_t* dst, GfxPalette* dstPalette,
                                int dstRowBytes, const uint8_t* src, GfxPalette* srcPalette, int srcRowBytes,
                                int16_t* errors, InverseColorMap* map)
{
    return Serpentine<IndexSource>(
        SerpentineArgs(gc, width, height, dst, dstPalette, dstRowBytes, src, srcPalette, srcRowBytes, errors), map);
}

// The table, the bit offset and the phases play no part.
#define SERPENTINE(name, call)                \
    DITHER_ROW_CONVERTER(name)                \
    {                                         \
        (void)table;                          \
        (void)dstBit;                         \
        (void)phaseX;                         \
        (void)phaseY;                         \
        (void)srcPalette;                     \
        InverseColorMap* map = MapOf(dstPalette); \
        if (!map) return 0;                   \
        return call;                          \
    }

SERPENTINE(RowBgrToPaletteDiffused,
           ErrorDiffusionDither(gc, width, height, dst, dstPalette, dstRowBytes, src, srcRowBytes, errors, map))
SERPENTINE(RowGreyToPaletteDiffused,
           ErrorDiffusionDitherGrey(gc, width, height, dst, dstPalette, dstRowBytes, src, srcRowBytes, errors, map))
SERPENTINE(RowIndexToPaletteDiffused, ErrorDiffusionDitherIndexed(gc, width, height, dst, dstPalette, dstRowBytes,
                                                                  src, srcPalette, srcRowBytes, errors, map))

}  // extern "C"
