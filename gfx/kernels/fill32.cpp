/*
 * fill32.cpp - solid-colour kernels of 4-byte pixels.  For now the plain
 * fill, which the engine also calls directly as its 4-byte row fill.
 */
#include <string.h>

#include "gfx/kernels/kernels.h"

/* One 32-bit store per pixel, bytes c[0] c[1] c[2] c[3] in memory order. */
extern "C" void FillRow32(FillOpRecord* op, uint32_t count, uint8_t* row, WeightRecord*)
{
    uint32_t v;
    memcpy(&v, op->colour.c, 4);
    for (uint32_t i = 0; i < count; ++i, row += 4) memcpy(row, &v, 4);
}
