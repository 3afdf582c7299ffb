// The colour record: defaults, validation, equality and palette colour names.
#include "clrmain.h"
#include "clrpriv.h"

#include <cstdio>
#include <cstring>

namespace colour {

// All null until an ink catalogue installs its lookups; without spotInk ColorValidate accepts any
// PANTONE ink.
ColorInkSource g_inks = {nullptr, nullptr, nullptr};

// Two component bytes read little-endian, c[at] being the low byte, e.g. c[0] = 0x68, c[1] = 0x01
// gives 360.
int16_t GetInt16(const ColorSpec& c, int at) { return int16_t(uint16_t(c.c[at] | c.c[at + 1] << 8)); }

void SetInt16(ColorSpec* c, int at, int v)
{
    c->c[at] = uint8_t(v & 0xFF);
    c->c[at + 1] = uint8_t((v >> 8) & 0xFF);
}

int32_t GetInt32(const ColorSpec& c)
{
    return int32_t(uint32_t(c.c[0]) | uint32_t(c.c[1]) << 8 | uint32_t(c.c[2]) << 16 | uint32_t(c.c[3]) << 24);
}

void SetInt32(ColorSpec* c, int32_t v)
{
    uint32_t u = uint32_t(v);
    for (int i = 0; i < 4; ++i) c->c[i] = uint8_t(u >> (8 * i));
}

}  // namespace colour

using namespace colour;

extern "C" {

ColorSpec* ColorSetBlack(ColorSpec* color)
{
    if (!color) return color;
    // Zeroes index and all components, so black is RGB255 0, 0, 0 from the user source.
    std::memset(color, 0, sizeof *color);
    color->model = COLOR_MODEL_RGB255;
    color->source = COLOR_SOURCE_USER;
    return color;
}

ColorSpec* ColorSetWhite(ColorSpec* color)
{
    if (!ColorSetBlack(color)) return color;
    color->c[0] = color->c[1] = color->c[2] = 255;
    return color;
}

ColorSpec ColorMakeRGB(int red, int green, int blue)
{
    ColorSpec c;
    ColorSetBlack(&c);
    // Blue goes in c[0] and red in c[2].
    c.c[0] = uint8_t(blue); c.c[1] = uint8_t(green); c.c[2] = uint8_t(red);
    return c;
}

ColorSpec ColorMakeGrey(int grey)
{
    ColorSpec c;
    ColorSetBlack(&c);
    c.model = COLOR_MODEL_GRAY255;
    c.c[0] = uint8_t(grey);
    return c;
}

ColorSpec ColorMakeCMYK(int cyan, int magenta, int yellow, int black)
{
    ColorSpec c;
    ColorSetBlack(&c);
    c.model = COLOR_MODEL_CMYK255;
    c.c[0] = uint8_t(cyan); c.c[1] = uint8_t(magenta); c.c[2] = uint8_t(yellow); c.c[3] = uint8_t(black);
    return c;
}

void ColorSetInkSource(const ColorInkSource* source)
{
    if (source) g_inks = *source;
    else g_inks = ColorInkSource{nullptr, nullptr, nullptr};
}

int ColorValidate(ColorSpec* color)
{
    if (!color) return 0;
    int ok = 1;
    switch (color->model) {
    case COLOR_MODEL_PANTONE: {
        color->source = COLOR_SOURCE_PANTONE_SPOT;
        // The tint is compared unsigned, so a stored -1 reads as 65535 and is clamped to 100 like
        // any tint above 100.
        if (uint16_t(GetInt16(*color, 2)) > 100) SetInt16(color, 2, 100);
        ColorSpec stored;
        // Without a spot ink catalogue no ink can be judged absent.
        if (g_inks.spotInk && !g_inks.spotInk(GetInt16(*color, 0), &stored)) ok = 0;
        break;
    }
    case COLOR_MODEL_CMYK:
        // Clamps each of the four component bytes to 100 percent.
        for (uint8_t& v : color->c) if (v > 100) v = 100;
        break;
    case COLOR_MODEL_HSB:
    case COLOR_MODEL_HLS:
        // Only a hue above 360 is clamped; a negative hue is kept.
        if (GetInt16(*color, 0) > 360) SetInt16(color, 0, 360);
        break;
    case COLOR_MODEL_BW:
        // Any positive value becomes 1; zero and negative values are kept.
        if (GetInt32(*color) > 0) SetInt32(color, 1);
        break;
    default:
        break;
    }
    // A source whose low byte is 0 becomes user, and the high byte is replaced with it.
    if ((color->source & 0xFF) == 0) color->source = COLOR_SOURCE_USER;
    return ok;
}

int ColorEqual(const ColorSpec* a, const ColorSpec* b)
{
    if (!a || !b || a->model != b->model) return 0;
    int bytes;
    switch (a->model) {
    // Only the bytes each model uses are compared, and source and index never are; models not
    // listed compare no bytes, so any two records of such a model are equal.
    case 1: case 2: case 3: case 6: case 7: case 8: case 13: case 14: case 21: case 22: bytes = 4; break;
    case 4: case 5: case 11: case 12: case 18: bytes = 3; break;
    case 9: bytes = 1; break;
    default: bytes = 0; break;
    }
    return std::memcmp(a->c, b->c, size_t(bytes)) == 0 ? 1 : 0;
}

void PaletteColorName(char* out, size_t size, const char* storedName, int paletteType)
{
    if (!out || !storedName || size == 0) return;
    static const char* const kPrefix[17] = {
        nullptr, "TRUMATCH ", "PANTONE S", nullptr, nullptr, nullptr, nullptr, "RGB ", "FOCOLTONE ",
        "SpectraMaster\xAE ", "TOYO ", "DIC ", nullptr, "L*a*b* ", nullptr, nullptr, nullptr};
    // Types outside 0 to 16 or without a prefix get the stored name alone, e.g. type 7 with "Red"
    // gives "RGB Red".
    const char* prefix = (paletteType >= 0 && paletteType <= 16) ? kPrefix[paletteType] : nullptr;
    std::snprintf(out, size, "%s%s", prefix ? prefix : "", storedName);
}

}  // extern "C"
