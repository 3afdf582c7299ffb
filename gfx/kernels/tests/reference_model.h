/*
 * reference_model.h - a slow, plainly written model of what each kernel
 * cell must compute, pixel by pixel, with ordinary division and rounding
 * instead of the kernels' table reads and shift sequences.
 */
#ifndef GFX_KERNELS_TESTS_REFERENCE_MODEL_H
#define GFX_KERNELS_TESTS_REFERENCE_MODEL_H

#include <stdint.h>

namespace ref {

/* (a*b)/255 rounded */
unsigned T(unsigned a, unsigned b);
/* x / (255*255) rounded to nearest */
unsigned R(uint64_t x);
/* weight of a pixel in slot 1..5 (A, B row bytes, K constant) */
unsigned WeightOf(int slot, unsigned A, unsigned B, unsigned K);
/* T[w][r] + T[255-w][d] */
unsigned Blend(unsigned w, unsigned r, unsigned d);
/* d + (e*w*65793 + round) / 2^24 with e = r - d, rounded up by the bias
   only for e >= 0 and floored */
unsigned BlendP6(unsigned w, unsigned r, unsigned d);

struct Hsb {
    int h, s, v;
};
Hsb ToHsb(int r, int g, int b);
void FromHsb(const Hsb& hsb, int* r, int* g, int* b);

enum class Pixel3 { Colour, Lab };

/* One 3-byte pixel: destination d, source (or colour) s, weight w (ignored
   for slot 0).  p6 selects the Pentium Pro members of mode 0. */
void Merge3(Pixel3 family, int mode, int slot, bool p6, const uint8_t d[3], const uint8_t s[3], unsigned w,
            uint8_t out[3]);

/* One byte (grey and mask pixels, and the channel kernels): d, source s,
   weight w (ignored for slot 0). */
unsigned Merge1(int mode, int slot, bool p6, unsigned d, unsigned s, unsigned w);

/* One CMYK pixel (C, M, Y, K ink bytes). */
void Merge4(int mode, int slot, bool p6, const uint8_t d[4], const uint8_t s[4], unsigned w, uint8_t out[4]);

} // namespace ref

#endif
