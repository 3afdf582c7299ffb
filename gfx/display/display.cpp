// The display object: the screen's facts, its palette and dither table, background and switches.
#include "display.h"

#include "gfx/core/dither.h"
#include "gfx/core/palette.h"
#include "qheap.h"

namespace {

// The reader that DisplayCreate and DisplayReadCaps call. DisplaySetCapsReader replaces it, and it
// is never null, because a null reader falls back to the system's.
DisplayCapsReader g_capsReader = DisplayReadSystemCaps;

int32_t ScreenColours(const DisplayCaps& caps, int depth)
{
    // Depths above 24 count as 16777216 colours. The palette test comes before the negative test,
    // so a negative depth on a palette device still reports sizePalette.
    if (depth > 24) return 16777216;
    // Below 15 bits, a palette device reports its palette size rather than 1 << depth: depth 8
    // with the palette bit gives sizePalette, not 256.
    if (depth < 15 && (caps.rasterCaps & DISPLAY_RC_PALETTE)) return caps.sizePalette;
    if (depth < 0) return 0;
    // For example, depth 16 gives 65536 and depth 0 gives 1.
    return static_cast<int32_t>(1) << depth;
}

// The table variant for the screen, and the kind such a screen takes for `kind`.
int VariantFor(int depth, int* kind)
{
    // Only depths 1, 4 and 8 take the bits or palette variants. Every other depth, including 2,
    // takes the direct variant.
    if (depth == 1) return DITHER_VARIANT_BITS;
    if (depth == 4 || depth == 8) return DITHER_VARIANT_PALETTE;
    // The kind is rewritten through the pointer, so the caller builds the table with the changed
    // kind.
    if (*kind == DITHER_KIND_STANDARD16) *kind = DITHER_KIND_NEAREST;  // no sixteen colours on deep screens
    return DITHER_VARIANT_DIRECT;
}

void TakeCaps(GfxDisplay* d, const DisplayCaps& caps)
{
    d->width = caps.horzRes;
    d->height = caps.vertRes;
    d->dpiX = caps.logPixelsX;
    d->dpiY = caps.logPixelsY;
    d->bitsPerPixel = caps.bitsPixel;
    d->planes = caps.planes;
    // The product is taken in 64 bits before narrowing. Planes 1 and bitsPixel 32 give depth 32
    // and, through ScreenColours, 16777216 colours.
    d->depth = static_cast<int32_t>(static_cast<int64_t>(caps.planes) * caps.bitsPixel);
    d->colours = ScreenColours(caps, d->depth);
}

}  // namespace

extern "C" {

DisplayCapsReader DisplaySetCapsReader(DisplayCapsReader reader)
{
    DisplayCapsReader previous = g_capsReader;
    g_capsReader = reader ? reader : DisplayReadSystemCaps;
    return previous;
}

// This refreshes only the fields TakeCaps sets. The palette and dither table are not rebuilt, so a
// changed depth needs DisplayMakePalette and DisplaySetDitherKind afterwards.
int DisplayReadCaps(GfxDisplay* d)
{
    if (!d) return 0;
    DisplayCaps caps = {};
    if (!g_capsReader(&caps)) return 0;
    TakeCaps(d, caps);
    return 1;
}

void DisplayFreePalette(GfxDisplay* d)
{
    if (!d) return;
    GfxPaletteFree(d->palette);
    d->palette = nullptr;
}

int DisplayMakePalette(GfxDisplay* d)
{
    if (!d) return 0;
    DisplayFreePalette(d);
    // Only depth 4 gets the sixteen-colour palette; every other depth, deep ones included, gets
    // the uniform palette. If creation fails, the field stays null and 0 is returned.
    d->palette = GfxPaletteCreate(d->depth == 4 ? PALETTE_SIXTEEN : PALETTE_UNIFORM, 0);
    return d->palette != nullptr;
}

GfxDisplay* DisplayCreate(void)
{
    // The block is zeroed, so palette and dither are null if the later steps fail before setting
    // them.
    auto* d = static_cast<GfxDisplay*>(QHeapAlloc(sizeof(GfxDisplay), QHEAP_ZERO));
    if (!d) return nullptr;
    DisplayCaps caps = {};
    if (!g_capsReader(&caps)) {
        QHeapFree(d);
        return nullptr;
    }
    // buttonFace is stored blue, green, red, so its index 2, the red byte, goes in first.
    const ColorSpec face = ColorMakeRGB(caps.buttonFace[2], caps.buttonFace[1], caps.buttonFace[0]);
    DisplaySetBackground(d, &face);
    d->cpuStretch = 1;
    d->cpuShrink = 1;
    // The caps must be taken before the palette and dither kind, which both depend on depth.
    TakeCaps(d, caps);
    // The palette comes first because DisplaySetDitherKind builds its table over d->palette.
    // Screens deeper than 8 bits start with nearest, the rest with Bayer.
    if (!DisplayMakePalette(d) ||
        !DisplaySetDitherKind(d, d->depth > 8 ? DITHER_KIND_NEAREST : DITHER_KIND_BAYER)) {
        DisplayFreePalette(d);
        DitherTableFree(d->dither);
        QHeapFree(d);
        return nullptr;
    }
    return d;
}

int DisplayFree(GfxDisplay* d)
{
    if (!d) return 0;
    // The result is 1 only when a dither table existed, and 0 for a null display.
    const int hadTable = d->dither != nullptr;
    DisplayFreePalette(d);
    DitherTableFree(d->dither);
    QHeapFree(d);
    return hadTable;
}

int DisplaySetDitherKind(GfxDisplay* d, int kind)
{
    if (!d) return 0;
    // An unchanged kind returns at once and does not rebuild the table, even if the palette has
    // changed since.
    if (kind == DitherTableGetKind(d->dither)) return 1;
    // The comparison above uses the requested kind. So asking for STANDARD16 on a 16-bit screen
    // whose current kind is NEAREST still builds a new table, of kind NEAREST.
    const int variant = VariantFor(d->depth, &kind);
    // The new table first: a kind that cannot be made leaves the current one in place.
    DitherTable* table = DitherTableCreate(kind, d->palette, variant);
    if (!table) return 0;
    DitherTableFree(d->dither);
    d->dither = table;
    return 1;
}

int DisplayGetDitherKind(const GfxDisplay* d) { return d ? DitherTableGetKind(d->dither) : 0; }

void DisplaySetBackground(GfxDisplay* d, const ColorSpec* colour)
{
    if (!d || !colour) return;
    ColorSpec rgb;
    // A colour that cannot be converted to 0..255 RGB leaves the background as it was.
    if (!ColorConvert(&rgb, COLOR_MODEL_RGB255, colour)) return;
    d->background[0] = rgb.c[0];
    d->background[1] = rgb.c[1];
    d->background[2] = rgb.c[2];
}

void DisplayGetBackground(const GfxDisplay* d, ColorSpec* out)
{
    if (!d || !out) return;
    *out = ColorMakeRGB(d->background[2], d->background[1], d->background[0]);  // source 5, index 0
}

GfxDisplay* DisplaySetCpuStretch(GfxDisplay* d, int flag)
{
    if (d) d->cpuStretch = flag;
    return d;
}

GfxDisplay* DisplaySetCpuShrink(GfxDisplay* d, int flag)
{
    if (d) d->cpuShrink = flag;
    return d;
}

int DisplayGetCpuStretch(const GfxDisplay* d) { return d ? d->cpuStretch : 0; }
int DisplayGetCpuShrink(const GfxDisplay* d) { return d ? d->cpuShrink : 0; }

GfxPalette* DisplayGetPalette(const GfxDisplay* d) { return d ? d->palette : nullptr; }

void DisplaySetPalette(GfxDisplay* d, GfxPalette* palette)
{
    // This replaces the pointer without freeing the palette it held.
    if (d) d->palette = palette;
}

HPALETTE DisplayGetSystemPalette(const GfxDisplay* d) { return d ? d->systemPalette : nullptr; }

void DisplaySetSystemPalette(GfxDisplay* d, HPALETTE palette)
{
    if (d) d->systemPalette = palette;
}

CmsSettings* DisplayGetCms(const GfxDisplay* d) { return d ? d->cms : nullptr; }

void DisplaySetCms(GfxDisplay* d, CmsSettings* cms)
{
    if (d) d->cms = cms;
}

}  // extern "C"
