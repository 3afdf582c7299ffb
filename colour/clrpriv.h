// Helpers shared by the colour library's modules.
#ifndef COLOUR_CLRPRIV_H
#define COLOUR_CLRPRIV_H

#include "clrmain.h"

namespace colour {

extern ColorInkSource g_inks;

// Little-endian fields over the component bytes.
int16_t GetInt16(const ColorSpec& c, int at);
void SetInt16(ColorSpec* c, int at, int v);
int32_t GetInt32(const ColorSpec& c);
void SetInt32(ColorSpec* c, int32_t v);

}  // namespace colour

#endif
