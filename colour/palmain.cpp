// A context's logical palette: realised from colour management's cached palettes, selected before
// colour drawing, dropped when the correction changes.
#include "palmain.h"
#include "clrcms_print.h"

namespace {

// Selects the palette in the foreground and realises it.
UINT SelectAndRealize(HDC dc, HPALETTE palette)
{
    SelectPalette(dc, palette, FALSE);
    const UINT realised = RealizePalette(dc);
    return realised == GDI_ERROR ? 0 : realised;
}

}  // namespace

extern "C" {

UINT PaletteRealize(ColourContext* context, HDC dc)
{
    if (!context) return 0;
    HDC screen = nullptr;
    if (!dc) dc = screen = GetDC(nullptr);
    UINT realised = 0;
    if (context->paletteRealised) {
        if (context->palette && dc) realised = SelectAndRealize(dc, context->palette);
    } else {
        HPALETTE palette = nullptr;
        realised = CmsRealizePalette(dc, context->settings, &palette);
        context->palette = palette;
        context->paletteFromCms = palette ? 1 : 0;
        context->paletteRealised = 1;
        ColourDisplaySetSystemPalette(context->display, palette);
    }
    if (screen) ReleaseDC(nullptr, screen);
    return realised;
}

HPALETTE PaletteSelect(ColourContext* context, HDC dc)
{
    if (!context) return nullptr;
    if (!context->paletteRealised) PaletteRealize(context, dc);
    if (context->ditherOnPalette && context->display) ColourDisplaySetDitherKind(context->display, 6);
    else if (ColourDisplayGetDitherKind(context->display) == 6) ColourDisplaySetDitherKind(context->display, 3);
    if (!context->palette || !dc) return nullptr;
    return SelectPalette(dc, context->palette, FALSE);
}

HPALETTE PaletteDrop(ColourContext* context)
{
    if (!context) return nullptr;
    HPALETTE held = context->paletteRealised ? context->palette : nullptr;
    context->palette = nullptr;
    context->paletteRealised = 0;
    context->paletteFromCms = 0;
    ColourDisplaySetSystemPalette(context->display, nullptr);
    return held;
}

}  // extern "C"
