// Slow references of the reduced-format row converters: plain per-pixel
// loops over the same buffers, with tables of their own (the matrices are
// typed in here, the quantised levels computed at every pixel, nearest
// entries found by brute force).
#ifndef GFX_CORE_TESTS_ROWREDUCE_REFERENCE_H
#define GFX_CORE_TESTS_ROWREDUCE_REFERENCE_H

#include <cstdint>

#include "palette.h"

namespace ref {

extern const uint8_t kBayer[8][8];
extern const uint8_t kM4[4][4];
extern const uint8_t kM8[8][8];

enum class Src { Bgr, Grey, Index };
enum class Tgt { Bits, Std4, Std8, Cube, Palette, Rgb5 };
enum class How { Diffused, Ordered, Nearest };

struct Call {
    int width = 0, height = 0;
    uint8_t* dst = nullptr;
    int dstRowBytes = 0;
    const GfxPalette* dstPalette = nullptr;
    int dstBit = 0;
    const uint8_t* src = nullptr;
    int srcRowBytes = 0;
    const GfxPalette* srcPalette = nullptr;
    int phaseX = 0, phaseY = 0;
    int16_t* errors = nullptr;   // the diffusing converters' lines
    int patternKind = 3;         // one-bit ordered: 3 or 6 Bayer, 4 and 5 clustered
    int bound = 0;               // any-palette ordered: the palette's distance bound
};

void Convert(Src src, Tgt tgt, How how, const Call& call);

// Pieces the tests check on their own.
int Std16(int red, int green, int blue);
int StdOrdered(int red, int green, int blue, int m);
int NearestEntry(const GfxPalette* palette, int red, int green, int blue);   // lowest index on ties
int NearestGreyEntry(const GfxPalette* palette, int v);
int PatternCell(int kind, int row, int column);   // one-bit patterns
int PatternSize(int kind);
int PatternLevels(int kind);

}  // namespace ref

#endif
