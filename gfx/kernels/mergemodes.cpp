/*
 * mergemodes.cpp - the HSB conversions of the hue, saturation and value
 * modes as routines (the kernels use the inline forms of mergemodes.h).
 */
#include <string.h>

#include "gfx/kernels/mergemodes.h"

extern "C" void RgbToHsv(ColorSpec* out, int R, int G, int B)
{
    kern::Hsb h = kern::RgbToHsb(R & 255, G & 255, B & 255);
    int16_t hue = (int16_t)h.h;
    out->model = COLOR_MODEL_HSB;
    out->source = 5;
    out->index = 0;
    memcpy(out->c, &hue, 2);
    out->c[2] = (uint8_t)h.s;
    out->c[3] = (uint8_t)h.v;
}

extern "C" void HsvToRgb(ColorSpec* out, const ColorSpec* hsb)
{
    int16_t hue;
    memcpy(&hue, hsb->c, 2);
    kern::Bgr c = kern::HsbToBgr(hue, hsb->c[2], hsb->c[3]);
    out->model = COLOR_MODEL_RGB255;
    out->source = 5;
    out->index = 0;
    out->c[0] = c.b;
    out->c[1] = c.g;
    out->c[2] = c.r;
    out->c[3] = 0;
}
