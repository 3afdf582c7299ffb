// A context's logical palette: realised from colour management's cached palettes, selected before
// colour drawing, dropped when the correction changes.  The names of colours and the search of a
// palette for a colour.
#include "palmain.h"
#include "clrcms_print.h"
#include "clrinks.h"
#include "palfile.h"
#include "palhex.h"
#include "palpriv.h"

#include <cstdio>
#include <cstring>

#include "controls/loadstr.h"
#include "controls/msgbox.h"

namespace {

// Selects the palette in the foreground and realises it.
UINT SelectAndRealize(HDC dc, HPALETTE palette)
{
    // FALSE selects the palette in the foreground. A GDI_ERROR from realising becomes 0, so
    // callers see only a count.
    SelectPalette(dc, palette, FALSE);
    const UINT realised = RealizePalette(dc);
    return realised == GDI_ERROR ? 0 : realised;
}

const char kModule[] = "palmain";
// Passed to pal::Report to tell which lookup's lock failed.
enum { kLineFind = 394, kLineFindByName = 469 };

// The entries and count of palette t, or null without a block (reported at `line` unless 0).
const PaletteEntry* Palette(ColourContext* context, int t, int line, int* count)
{
    *count = 0;
    if (!context) return nullptr;
    const PaletteEntry* e = PaletteLock(context, t);
    if (!e) {
        if (line) pal::Report(kCondLockFailed, kModule, line);
        return nullptr;
    }
    // Palette 4 counts the image's entries, or the custom count when the image has none. Types 1
    // to 3 and 6 to 16 use the named count; every other type uses the custom count.
    if (t == 4 && !context->image.entries) *count = context->custom.count;
    else if (t == 4) *count = context->image.count;
    else if ((t >= 1 && t <= 3) || (t >= 6 && t <= 16)) *count = context->named.count;
    else *count = context->custom.count;
    return e;
}

// Two bytes, low first: c[0] 0x2C and c[1] 0x01 give 300.
int UserInkIndex(const ColorSpec& c) { return c.c[0] | c.c[1] << 8; }

}  // namespace

extern "C" {

UINT PaletteRealize(ColourContext* context, HDC dc)
{
    if (!context) return 0;
    HDC screen = nullptr;
    // Without a dc the screen's is borrowed, and it is released before returning.
    if (!dc) dc = screen = GetDC(nullptr);
    UINT realised = 0;
    // Once realised, the palette is only selected again. Colour management is asked only on the
    // first call after creation or after PaletteDrop.
    if (context->paletteRealised) {
        if (context->palette && dc) realised = SelectAndRealize(dc, context->palette);
    } else {
        HPALETTE palette = nullptr;
        realised = CmsRealizePalette(dc, context->settings, &palette);
        context->palette = palette;
        context->paletteFromCms = palette ? 1 : 0;
        // Set even when no palette came back, so a display without one does not ask again on every
        // call.
        context->paletteRealised = 1;
        // The display object gets the same handle, null included.
        ColourDisplaySetSystemPalette(context->display, palette);
    }
    if (screen) ReleaseDC(nullptr, screen);
    return realised;
}

HPALETTE PaletteSelect(ColourContext* context, HDC dc)
{
    if (!context) return nullptr;
    if (!context->paletteRealised) PaletteRealize(context, dc);
    // Runs before the null checks, so the dither kind follows the context even when nothing is
    // selected.
    if (context->ditherOnPalette && context->display) ColourDisplaySetDitherKind(context->display, 6);
    else if (ColourDisplayGetDitherKind(context->display) == 6) ColourDisplaySetDitherKind(context->display, 3);
    if (!context->palette || !dc) return nullptr;
    // The previous palette is returned so the caller can restore the dc, as the palette window's
    // painting does.
    return SelectPalette(dc, context->palette, FALSE);
}

HPALETTE PaletteDrop(ColourContext* context)
{
    if (!context) return nullptr;
    // Read before clearing; a handle held while not realised is not returned.
    HPALETTE held = context->paletteRealised ? context->palette : nullptr;
    context->palette = nullptr;
    context->paletteRealised = 0;
    context->paletteFromCms = 0;
    // After this, the next PaletteRealize asks colour management anew.
    ColourDisplaySetSystemPalette(context->display, nullptr);
    return held;
}

const char* ColorName(ColourContext* context, int t, const ColorSpec* colour)
{
    // One static buffer: each call overwrites the text that an earlier call returned.
    static char name[PALETTE_NAME_MAX];
    name[0] = '\0';
    if (!colour) return name;
    if (colour->model == COLOR_MODEL_PANTONE) {
        // The ink number is read as a signed 16-bit value from the first two bytes.
        SpotInkName(int16_t(colour->c[0] | colour->c[1] << 8), name, sizeof name);
        return name;
    }
    if (colour->model == COLOR_MODEL_HEXACHROME) {
        HexachromeInkName(int16_t(colour->c[0] | colour->c[1] << 8), name, sizeof name);
        return name;
    }
    int count = 0;
    const PaletteEntry* e = Palette(context, t, 0, &count);
    for (int i = 0; i < count; ++i)
        if (ColorEqual(&e[i].color, colour)) {
            PaletteColorName(name, sizeof name, e[i].name, t);
            return name;
        }
    LoadTextInto(PAL_IDS_UNNAMED, name, sizeof name);
    return name;
}

int PaletteFindColor(ColourContext* context, int t, const ColorSpec* colour, char* name)
{
    if (!context || !colour) return -1;
    int count = 0;
    const PaletteEntry* e = Palette(context, t, kLineFind, &count);
    int found = -1;
    if (colour->model == COLOR_MODEL_USERINK_INDEX) {
        // A user-ink reference is taken as its own index without comparing. An index at or beyond
        // count is returned but gets no name.
        found = UserInkIndex(*colour);
    } else if (e) {
        for (int i = 0; i < count && found < 0; ++i)
            if (ColorEqual(&e[i].color, colour)) found = i;
    }
    if (name && e && found >= 0 && found < count) PaletteColorName(name, PALETTE_NAME_MAX, e[found].name, t);
    return found;
}

int PaletteFindColorByName(ColourContext* context, int t, const ColorSpec* colour, const char* name)
{
    if (!context || !colour) return -1;
    // Returned without looking at name or at the palette.
    if (colour->model == COLOR_MODEL_USERINK_INDEX) return UserInkIndex(*colour);
    int count = 0;
    const PaletteEntry* e = Palette(context, t, kLineFindByName, &count);
    if (!e || !name) return -1;
    char shown[PALETTE_NAME_MAX];
    for (int i = 0; i < count; ++i) {
        // Colour is tested first, so a display name is built only for equal entries; two entries
        // of one colour are told apart by that name.
        if (!ColorEqual(&e[i].color, colour)) continue;
        PaletteColorName(shown, sizeof shown, e[i].name, t);
        if (lstrcmpiA(shown, name) == 0) return i;
    }
    return -1;
}

}  // extern "C"
