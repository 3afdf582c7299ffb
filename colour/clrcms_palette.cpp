// Colour-managed logical palettes for screens of 4 and 8 bits per pixel: the screen's standard
// colours corrected for the monitor or simulating the printer, one cached palette per correction.
#include "clrcms_print.h"
#include "clrcms_settings.h"
#include "clrcms_state.h"
#include "clrscreen.h"

#include <cstring>

#include "gfx/core/palette.h"
#include "qheap.h"

namespace {

using clrcms::Globals;

using PaletteRow = int (*)(const CmsSettings*, uint8_t*, const uint8_t*, int, int);

// Picks the printer-simulating row function by whether the printer is the CMYK one; both share the
// PaletteRow signature, so Correct can call either one with null or scratch settings.
PaletteRow SimulatingRow()
{
    return CmsPrinterIsCmyk() ? CmsRgbToMonitorCmykPrinter : CmsRgbToMonitorRgbPrinter;
}

// The engine palette's entries (blue, green, red) converted in place as one row of pixels.
void Correct(GfxPalette* palette, int32_t renderMode, int32_t printerSim)
{
    const int count = palette->count;
    // The palette is treated as one row of `count` pixels, padded to a multiple of four bytes like
    // every packed row. Allocating it zeroed leaves the padding bytes defined.
    const int stride = CmsRowBytesRgb(count);
    uint8_t* row = static_cast<uint8_t*>(QHeapAlloc(size_t(stride), QHEAP_ZERO));
    // CmsCreatePalette still builds its palette from the unconverted entries.
    if (!row) return;   // the colours stay uncorrected
    std::memcpy(row, palette->entries, size_t(count) * 3);
    // Three cases: when printerSim is not 1, only the monitor correction runs; when it is 1 with
    // render mode 1, the simulating row runs without settings; any other render mode uses scratch
    // settings.
    if (printerSim != 1) {
        CmsRgbToMonitor(nullptr, row, row, count, 1);
    } else if (renderMode == 1) {
        SimulatingRow()(nullptr, row, row, count, 1);
    } else {
        // A record of its own for the other render mode, simulating the printer the profile names.
        CmsSettings scratch;
        // Zeroed, so that only the render mode and the one state set below differ from an empty
        // record.
        std::memset(&scratch, 0, sizeof scratch);
        CmsSettingsSetRenderMode(&scratch, renderMode);
        // The state index is 5 for a CMYK printer and 4 otherwise, set to evaluate. In the row
        // table these are the render-mode-0 kinds of the monitor-with-CMYK-printer and
        // monitor-with-RGB-printer families.
        CmsSettingsSetState(&scratch, CmsPrinterIsCmyk() ? 5 : 4, CMS_STATE_EVALUATE);
        SimulatingRow()(&scratch, row, row, count, 1);
    }
    // Only count × 3 bytes go back, so the row's padding never reaches the engine palette.
    std::memcpy(palette->entries, row, size_t(count) * 3);
    QHeapFree(row);
}

// The cache slot to use and the three arguments that build its palette when the slot is empty.
struct Choice {
    int cache;
    int32_t renderMode, corrected, printerSim;
};

}  // namespace

extern "C" {

HPALETTE CmsCreatePalette(int32_t renderMode, int corrected, int32_t printerSim)
{
    // A depth of 4 takes the sixteen-colour palette. Any other depth, including 0 before
    // CmsRealizePalette has measured the screen, takes the uniform one.
    GfxPalette* palette = GfxPaletteCreate(Globals().paletteDepth == 4 ? PALETTE_SIXTEEN : PALETTE_UNIFORM, 0);
    if (!palette) return nullptr;
    if (corrected) Correct(palette, renderMode, printerSim);

    const int count = palette->count;
    // LOGPALETTE already holds one PALETTEENTRY, so only count − 1 more are added. For example, 16
    // colours need the header plus 15 entries; a count of 0 adds none.
    const size_t bytes = sizeof(LOGPALETTE) + sizeof(PALETTEENTRY) * size_t(count > 0 ? count - 1 : 0);
    LOGPALETTE* logical = static_cast<LOGPALETTE*>(QHeapAlloc(bytes, QHEAP_ZERO));
    HPALETTE handle = nullptr;
    if (logical) {
        logical->palVersion = 0x300;
        logical->palNumEntries = WORD(count);
        for (int i = 0; i < count; ++i) {
            const uint8_t* e = palette->entries + 3 * i;
            // The engine stores blue, green, red, so bytes 2, 1 and 0 become red, green and blue.
            logical->palPalEntry[i].peRed = e[2];
            logical->palPalEntry[i].peGreen = e[1];
            logical->palPalEntry[i].peBlue = e[0];
            // PC_NOCOLLAPSE asks GDI to give each entry its own system-palette slot instead of
            // matching it to an existing colour.
            logical->palPalEntry[i].peFlags = PC_NOCOLLAPSE;
        }
        handle = CreatePalette(logical);
        QHeapFree(logical);
    }
    GfxPaletteFree(palette);
    return handle;
}

UINT CmsRealizePalette(HDC dc, const CmsSettings* s, HPALETTE* out)
{
    clrcms::State& g = Globals();
    if (out) *out = nullptr;
    // A depth of 0 means not measured yet. It is measured once, on the first device context given,
    // and kept for every later call.
    if (!g.paletteDepth) g.paletteDepth = ColourDeviceDepth(dc);
    if (g.paletteDepth != 4 && g.paletteDepth != 8) return 0;
    if (!s) return 0;

    const int32_t mode = CmsSettingsGetRenderMode(s);
    Choice c;
    // The cache slot follows the state of kind 1, the kind the RGB-to-monitor rows use in both
    // render modes.
    switch (s->state[1]) {
    case CMS_STATE_OFF:
        // The plain palette is built uncorrected, so the mode recorded here has no effect on it.
        c = {CMS_PALETTE_PLAIN, mode, 0, 0};
        break;
    case CMS_STATE_EVALUATE:
    case CMS_STATE_TABLE:
        // Only printer simulation depends on the render mode: mode 1 selects the photo palette,
        // and any other mode selects the illustration palette, built with render mode 0.
        if (s->printerSim != 1) c = {CMS_PALETTE_MONITOR, 1, 1, 0};
        else if (mode == 1) c = {CMS_PALETTE_PHOTO, 1, 1, 1};
        else c = {CMS_PALETTE_ILLUSTRATION, 0, 1, 1};
        break;
    default:
        return 0;
    }
    // A reference into the globals, so a palette made here stays cached until CmsDeletePalettes. A
    // failed make leaves the slot null, and the next call tries again.
    HPALETTE& cached = g.palettes[c.cache];
    if (!cached) cached = CmsCreatePalette(c.renderMode, c.corrected, c.printerSim);
    if (out) *out = cached;
    if (!cached || !dc) return 0;
    HPALETTE previous = SelectPalette(dc, cached, FALSE);
    const UINT realised = RealizePalette(dc);
    // Putting the previous palette back leaves the device context's selection as the caller had
    // it.
    if (previous) SelectPalette(dc, previous, FALSE);
    // GDI_ERROR is folded into 0, so callers see a failure the same way as nothing realised.
    return realised == GDI_ERROR ? 0 : realised;
}

HPALETTE CmsCachedPalette(int which)
{
    // Out-of-range slots answer null instead of indexing past the array.
    return which >= 0 && which < CMS_PALETTE_COUNT ? Globals().palettes[which] : nullptr;
}

void CmsDeletePalettes(void)
{
    for (HPALETTE& palette : Globals().palettes) {
        if (palette) DeleteObject(palette);
        // The slot is reset to null so that a later CmsRealizePalette builds the palette again.
        palette = nullptr;
    }
}

}  // extern "C"
