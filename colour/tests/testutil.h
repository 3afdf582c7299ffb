// Small builders for the colour tests.
#ifndef COLOUR_TESTS_TESTUTIL_H
#define COLOUR_TESTS_TESTUTIL_H

#include "clrmain.h"

#include <cstring>

inline ColorSpec Make(int model, int c0, int c1 = 0, int c2 = 0, int c3 = 0, int source = 5, int index = 0)
{
    ColorSpec c;
    std::memset(&c, 0, sizeof c);
    c.model = int16_t(model);
    c.source = int16_t(source);
    c.index = index;
    c.c[0] = uint8_t(c0); c.c[1] = uint8_t(c1); c.c[2] = uint8_t(c2); c.c[3] = uint8_t(c3);
    return c;
}

// Models whose first two bytes hold an int16 (hue, ink number) and last two a uint16 or two bytes.
inline ColorSpec MakeWide(int model, int word, int c2, int c3, int source = 5)
{
    return Make(model, word & 0xFF, (word >> 8) & 0xFF, c2, c3, source);
}

inline ColorSpec MakeTint(int model, int ink, int tint) { return MakeWide(model, ink, tint & 0xFF, (tint >> 8) & 0xFF); }

inline ColorSpec Rgb(int r, int g, int b) { return Make(COLOR_MODEL_RGB255, b, g, r); }

inline int Word16(const ColorSpec& c, int at) { return int16_t(uint16_t(c.c[at] | c.c[at + 1] << 8)); }

#endif
