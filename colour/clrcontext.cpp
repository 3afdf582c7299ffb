// Colour contexts: the library's start with the first context and its stop with the last, the
// correction flags masked by what colour management and the screen allow, the context's files,
// and conversions in a context.
#include "clrcontext.h"
#include "clrcms_bridge.h"
#include "clrcms_print.h"
#include "clrcms_settings.h"
#include "clrscreen.h"
#include "palfile.h"
#include "palmain.h"

#include <cstdio>
#include <cstring>

#include "controls/config.h"
#include "controls/ioutils.h"

namespace {

// Keeps one process-wide record of the colour library and counts the contexts that use it. The
// first context created makes the shared monitor and printer settings and registers the monitor
// settings; destroying the last one undoes this. Each context lives in a locked heap block
// together with its own settings, ini path, custom folder and palette slots. Correction requests
// are masked by what the screen and colour management allow, then turned into a state for each
// transform kind. Conversions use the context's settings or the shared ones, and the hook and
// display tables let a test replace the palette and display work.
struct Library {
    // The number of live contexts; 0 means the library is stopped. LibraryStart sets it to 1, and
    // LibraryStop acts only when it is exactly 1.
    int32_t useCount;
    // Set only once both shared settings exist, and cleared when they are destroyed.
    int32_t started;
    CmsSettings* monitor;
    CmsSettings* printer;
    // The first context created while none is held. ContextFree clears it so that it never names a
    // freed context.
    ColourContext* userInk;
};

Library g_lib = {0, 0, nullptr, nullptr, nullptr};
// The palette store's own work unless a test puts its own in place.
ColourLibraryHooks g_hooks = *PaletteStoreHooks();
// All null means the ColourDisplay wrappers at the end of the file do nothing and return 0.
ColourDisplayOps g_display = {nullptr, nullptr, nullptr, nullptr};

// The kinds the printer settings evaluate, in the order they are set.
const int kPrinterKinds[] = {2, 3, 7, 6, 8, 21, 9, 10, 14, 13, 15, 22, 27, 28, 32, 31, 33, 34, 38, 37};
// Kinds that follow the correction whether or not the printer is simulated, in this order.
const int kDisplayKinds[] = {1, 23, 24, 26, 2, 3, 6, 7, 8, 21, 9, 10, 13, 14, 15, 22, 27, 28, 31, 32, 33, 34, 37, 38};
// The printer-simulating display kinds.
const int kSimulationKinds[] = {11, 12, 21, 22, 29, 30, 35, 36};
// With simulation off, these kinds are forced off whatever the correction. Kinds 4 and 5 follow
// the correction only while simulation is on.
const int kSimulationOffKinds[] = {4, 5, 11, 12, 29, 30, 35, 36};

// The 1500-byte block; larger where pointers take 8 bytes.
const uint32_t kContextBlockBytes = sizeof(ColourContext) > size_t(COLOUR_CONTEXT_BLOCK_BYTES)
                                        ? uint32_t(sizeof(ColourContext))
                                        : uint32_t(COLOUR_CONTEXT_BLOCK_BYTES);

// The monitor settings are made before the printer settings; if the printer settings fail, the
// monitor settings are destroyed so that no half-started library remains. The hex catalogue is
// loaded on every call, and the count is set to 1 rather than incremented, so callers use this
// only at a count of 0.
bool LibraryStart()
{
    if (!g_lib.started) {
        g_lib.monitor = CmsSettingsCreate();
        if (!g_lib.monitor) return false;
        g_lib.printer = CmsSettingsCreate();
        if (!g_lib.printer) {
            CmsSettingsDestroy(g_lib.monitor);
            g_lib.monitor = nullptr;
            return false;
        }
        // The shared printer settings always evaluate every printer kind exactly, whatever
        // correction any context asks for.
        for (int kind : kPrinterKinds) CmsSettingsSetState(g_lib.printer, kind, CMS_STATE_EVALUATE);
        ColorSetMonitorSettings(g_lib.monitor);
        g_lib.started = 1;
    }
    if (g_hooks.loadHexCatalogue) g_hooks.loadHexCatalogue();
    g_lib.useCount = 1;
    return true;
}

// Only with the use count at 1.
void LibraryStop()
{
    // Any other count returns at once, so callers with more contexts must decrement the count
    // themselves.
    if (g_lib.useCount != 1) return;
    if (g_hooks.freeHexCatalogue) g_hooks.freeHexCatalogue();
    if (g_lib.started) {
        // The monitor settings are unregistered before they are destroyed, so the registered
        // pointer never names freed settings.
        ColorSetMonitorSettings(nullptr);
        CmsSettingsDestroy(g_lib.monitor);
        CmsSettingsDestroy(g_lib.printer);
        g_lib.monitor = nullptr;
        g_lib.printer = nullptr;
        g_lib.started = 0;
    }
    if (g_hooks.freeSpotCatalogue) g_hooks.freeSpotCatalogue();
    g_lib.useCount = 0;
}

// Strictly shorter leaves room for the terminator: a 259-character text fits a 260-byte buffer.
bool Fits(const char* text, size_t capacity)
{
    return std::strlen(text) < capacity;
}

// A path from the ini as it stands when it names its drive and file; else the custom folder
// followed by its file name.  The length written, or 0 when the result does not fit.
int InCustomFolder(const ColourContext* c, const char* value, char* out, int size)
{
    char path[kPathMax];
    // For example, "C:\pal\x.cpl" is kept as it is, while "pal\x.cpl" becomes the custom folder
    // followed by "x.cpl"; only the name that PathSplit separates is kept.
    if (PathHasDriveAndName(value)) {
        if (!Fits(value, sizeof path)) return 0;
        std::strcpy(path, value);
    } else {
        char folder[kPathMax], name[kPathMax];
        PathSplit(value, folder, name);
        const int n = std::snprintf(path, sizeof path, "%s%s", c->customDir, name);
        if (n < 0 || n >= int(sizeof path)) return 0;
    }
    const int n = int(std::strlen(path));
    // The result needs n + 1 bytes, so n equal to size is refused.
    if (n >= size) return 0;
    std::memcpy(out, path, size_t(n) + 1);
    return n;
}

// The whole slot is zeroed first; ContextInit gives the named slot type 0 and the image slot type
// 4.
void EmptySlot(PaletteSlot* slot, uint32_t type)
{
    std::memset(slot, 0, sizeof *slot);
    slot->paletteType = type;
}

void TellOwner(const ColourContext* c)
{
    // Without an owner there is nobody to tell: a message to no window would land in the calling
    // thread's own queue, which belongs to the host program.
    if (c->owner) PostMessageA(c->owner, WM_QUERYNEWPALETTE, 0, 0);
}

bool ContextInit(ColourContext* c, const char* iniPath, HWND owner, int paletteType)
{
    if (!iniPath) iniPath = "";
    if (!Fits(iniPath, sizeof c->iniPathBuffer)) return false;   // a cut path names another file
    c->iniPath = c->iniPathBuffer;
    std::strcpy(c->iniPathBuffer, iniPath);
    c->customDir = c->customDirBuffer;
    ConfigGetCustomDir(c->customDirBuffer, sizeof c->customDirBuffer);
    c->dropDownPaletteType = uint8_t(paletteType);
    c->owner = owner;
    c->ditherOnPalette = 0;
    c->paletteRealised = 0;
    c->paletteFromCms = 0;
    c->paletteDisplay = uint32_t(DisplayIsPaletted());
    EmptySlot(&c->named, 0);
    EmptySlot(&c->image, 4);

    char value[kPathMax];
    if (ConfigGetUserPalette(value, sizeof value, c->iniPath) <= 0)
        std::snprintf(value, sizeof value, "%svelloran.cpl", c->customDir);
    // A path that does not fit becomes empty rather than a shortened path.
    if (!InCustomFolder(c, value, c->custom.path, int(sizeof c->custom.path))) c->custom.path[0] = '\0';
    if (g_hooks.loadCustomPalette) g_hooks.loadCustomPalette(c);

    if (c->paletteDisplay) TellOwner(c);
    return true;
}

// The steps run in order (block, settings, then init), and each failure releases everything
// acquired so far.
ColourContext* ContextAlloc(const char* iniPath, HWND owner, int paletteType)
{
    HeapBlock* block = nullptr;
    void* data = nullptr;
    if (!HeapBlockAllocLocked(&block, &data, kContextBlockBytes)) {
        HeapBlockRelease(&block);
        return nullptr;
    }
    ColourContext* c = static_cast<ColourContext*>(data);
    // The context records its own block, because the context itself lives inside that block and
    // ContextFree must release it.
    c->ownBlock = block;

    c->settings = CmsSettingsCreate();
    if (!c->settings) {
        HeapBlockRelease(&block);
        return nullptr;
    }
    CmsSettingsSetRenderMode(c->settings, 0);
    c->printerSettingsSelector = 2;
    c->correction = 0;
    c->palette = nullptr;
    c->paletteRealised = 0;
    CmsSetHexMode(0);

    if (!ContextInit(c, iniPath, owner, paletteType)) {
        CmsSettingsDestroy(c->settings);
        HeapBlockRelease(&block);
        return nullptr;
    }
    return c;
}

// Palettes are released through the hooks while the settings still exist; the block goes last
// because it holds the context.
void ContextFree(ColourContext* c)
{
    if (g_hooks.releasePalette) {
        g_hooks.releasePalette(c, &c->custom);
        g_hooks.releasePalette(c, &c->named);
        g_hooks.releasePalette(c, &c->image);
    }
    if (g_lib.userInk == c) g_lib.userInk = nullptr;
    CmsSettingsDestroy(c->settings);
    // The block pointer is copied to a local first: releasing the block frees the memory that
    // holds c.
    HeapBlock* block = c->ownBlock;
    HeapBlockRelease(&block);
}

// ColorSpec keeps its channels in blue, green, red order, so {10, 20, 30} gives RGB(30, 20, 10).
COLORREF Ref(const ColorSpec& c)
{
    return RGB(c.c[2], c.c[1], c.c[0]);
}

// The bit that PALETTERGB sets in a COLORREF, so GDI matches the colour against the selected
// palette.
const COLORREF kPaletteFlag = 0x02000000;

}  // namespace

extern "C" {

ColourContext* ColourContextCreate(const char* iniPath, HWND owner, int paletteType)
{
    bool startedHere = false;
    // Only the creation that starts the library loads the palette messages; later creations just
    // add a use.
    if (g_lib.useCount == 0) {
        if (!LibraryStart()) return nullptr;
        startedHere = true;
        if (g_hooks.loadPaletteMessages) g_hooks.loadPaletteMessages();
    } else {
        ++g_lib.useCount;
    }
    ColourContext* c = ContextAlloc(iniPath, owner, paletteType);
    if (!c) {
        // Nothing holds the library for this context: the start is undone.
        if (startedHere) LibraryStop();
        else --g_lib.useCount;
        return nullptr;
    }
    // The first context that succeeds becomes the user-ink context when none is set.
    if (!g_lib.userInk) g_lib.userInk = c;
    c->cmsHandle = CmsHandle();
    return c;
}

void ColourContextDestroy(ColourContext* context)
{
    if (!context) return;
    ContextFree(context);
    // At a count of 1 the stop brings it to 0; above 1 the count is decremented; at 0 nothing
    // changes.
    if (g_lib.useCount == 1) LibraryStop();
    else if (g_lib.useCount > 1) --g_lib.useCount;
}

uint32_t ColourContextSetCorrection(ColourContext* context, uint32_t flags)
{
    if (!context) return 0;
    const uint32_t available = ColourCorrectionAvailable(context);
    // Only available bits are kept, and only if one of the two low bits survives. A request with
    // neither of them gives 0, so any other bit is dropped along with it. The table state wins
    // when both low bits are set.
    const uint32_t inForce = (flags & available & 3) ? flags & available : 0;
    const int32_t state = (inForce & COLOUR_CORRECT_TABLE)   ? CMS_STATE_TABLE
                          : (inForce & COLOUR_CORRECT_EXACT) ? CMS_STATE_EVALUATE
                                                             : CMS_STATE_OFF;
    CmsSettings* s = context->settings;
    if (inForce & COLOUR_CORRECT_PRINTER_SIM) {
        CmsSettingsSetPrinterSim(s, 1);
        CmsSettingsSetState(s, 4, state);
        CmsSettingsSetState(s, 5, state);
        for (int kind : kSimulationKinds) CmsSettingsSetState(s, kind, state);
    } else {
        CmsSettingsSetPrinterSim(s, 0);
        for (int kind : kSimulationOffKinds) CmsSettingsSetState(s, kind, CMS_STATE_OFF);
    }
    for (int kind : kDisplayKinds) CmsSettingsSetState(s, kind, state);
    // The gamut alarm is on only while a correction is in force.
    CmsSettingsSetGamutAlarm(s, (inForce & 3) ? int32_t(inForce & COLOUR_CORRECT_GAMUT_ALARM) : 0);

    ColourDisplaySetSettings(context->display, s);
    context->correction = inForce;
    // The palette that fits the new correction: the one held so far may carry the old one.
    PaletteDrop(context);
    // The palette is realised whenever the table bit is available, even if this request turned
    // correction off.
    if (available & COLOUR_CORRECT_TABLE) PaletteRealize(context, nullptr);
    // The whole value is compared, so any flags value at or above COLOUR_CORRECT_QUIET skips
    // telling the owner.
    if (flags < COLOUR_CORRECT_QUIET) TellOwner(context);
    return inForce;
}

uint32_t ColourContextGetCorrection(const ColourContext* context)
{
    return context ? context->correction : 0;
}

uint32_t ColourCorrectionAvailable(const ColourContext* context)
{
    if (!context) return 0;
    // Depths up to 3 never get correction; depths 4 to 8 need a palette-capable device; deeper
    // screens get whatever the library offers.
    const int depth = ColourDeviceDepth(nullptr);
    if (depth <= 3) return 0;
    if (depth <= 8 && !(ColourDeviceCaps(nullptr, RASTERCAPS) & RC_PALETTE)) return 0;
    return CmsCapability();
}

uint32_t CmsCapability(void)
{
    char path[kPathMax];
    if (!CmsLibraryPath(path)) return 0;
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return 0;
    if (!CmsMonitorStatusOk()) return 0;
    // The result is 0 without the library file or a usable monitor profile, 15 when either printer
    // profile is usable, and 3 otherwise.
    return CmsRgbPrinterStatusOk() || CmsCmykPrinterStatusOk() ? 15 : 3;
}

int DisplayIsPaletted(void)
{
    return ColourDeviceDepth(nullptr) <= 8 && (ColourDeviceCaps(nullptr, RASTERCAPS) & RC_PALETTE) ? 1 : 0;
}

int ColourContextPaintAreaPath(const ColourContext* context, char* out, int size)
{
    if (!context || !out || size <= 0) return 0;
    char value[kPathMax];
    if (ConfigGetPaintArea(value, sizeof value, context->iniPath) <= 0) return 0;
    return InCustomFolder(context, value, out, size);
}

int ColourContextRollupPaintAreaPath(const ColourContext* context, char* out, int size)
{
    if (!context || !out || size <= 0) return 0;
    char value[kPathMax];
    if (ConfigGetRollupPaintArea(value, sizeof value, context->iniPath) <= 0) return 0;
    return InCustomFolder(context, value, out, size);
}

int ColourContextStoreUserPalette(const ColourContext* context)
{
    return context ? ConfigSetUserPalette(context->custom.path, context->iniPath) : 0;
}

int ColourContextStorePaintArea(const ColourContext* context, const char* path)
{
    return context && path ? ConfigSetPaintArea(path, context->iniPath) : 0;
}

int ColorConvertInContext(const ColourContext* context, ColorSpec* out, int targetModel, const ColorSpec* in)
{
    // A null context uses the shared monitor settings; printer targets switch to the shared
    // printer settings when the selector is nonzero.
    const CmsSettings* settings = context ? context->settings : g_lib.monitor;
    switch (targetModel) {
    case COLOR_TARGET_PRINTER_RGB:
    case COLOR_TARGET_PRINTER_CMYK:
    case COLOR_TARGET_PRINTER_CMYK2:
        settings = context && context->printerSettingsSelector ? g_lib.printer : g_lib.monitor;
        break;
    case COLOR_TARGET_DISPLAY_RGB:
        // The realised palette carries the correction already.
        if (context && context->paletteDisplay && context->paletteRealised && context->palette &&
            context->paletteFromCms)
            targetModel = COLOR_MODEL_RGB255;
        break;
    default:
        break;
    }
    return ColorConvertWithSettings(out, settings, targetModel, in);
}

COLORREF ColorToColorRef(const ColourContext* context, const ColorSpec* colour, int paletteFlag)
{
    const COLORREF flag = paletteFlag ? kPaletteFlag : 0;
    // With no colour, or when the conversion fails, only the flag is returned, which is black.
    if (!colour) return flag;
    ColorSpec display = *colour;
    if (!ColorConvertInContext(context, &display, COLOR_TARGET_DISPLAY_RGB, colour)) return flag;
    return Ref(display) | flag;
}

COLORREF ColorToColorRefForDc(const ColourContext* context, HDC dc, const ColorSpec* colour, int paletteFlag)
{
    if (!colour) return 0;
    int target = COLOR_MODEL_RGB255;
    switch (ColourDeviceCaps(dc, TECHNOLOGY)) {
    case DT_RASDISPLAY:
        // Plain RGB255 with no correction in force needs no conversion and goes straight into a
        // COLORREF.
        if (colour->model == COLOR_MODEL_RGB255 && !ColourContextGetCorrection(context))
            return Ref(*colour) | (paletteFlag ? kPaletteFlag : 0);
        return ColorToColorRef(context, colour, paletteFlag);
    case DT_RASPRINTER:
    case 11:
        // Printer results are converted to printer RGB. Results that are not for a display never
        // carry the palette flag, and a failed conversion gives 0.
        target = COLOR_TARGET_PRINTER_RGB;
        break;
    default:
        break;
    }
    ColorSpec converted = *colour;
    if (!ColorConvertInContext(context, &converted, target, colour)) return 0;
    return Ref(converted);
}

int ColourLibraryUseCount(void)
{
    return g_lib.useCount;
}

void ColourLibraryReset(void)
{
    ColorSetMonitorSettings(nullptr);
    // Tests use this to put the record back to its unstarted state with a count of 0.
    g_lib = Library{0, 0, nullptr, nullptr, nullptr};
}

CmsSettings* ColourMonitorSettings(void)
{
    return g_lib.monitor;
}

CmsSettings* ColourPrinterSettings(void)
{
    return g_lib.printer;
}

ColourContext* ColourUserInkContext(void)
{
    return g_lib.userInk;
}

void ColourSetLibraryHooks(const ColourLibraryHooks* hooks)
{
    // A null table brings back the palette store's own hooks.
    g_hooks = hooks ? *hooks : *PaletteStoreHooks();
}

void ColourSetDisplayOps(const ColourDisplayOps* ops)
{
    if (ops) g_display = *ops;
    else g_display = ColourDisplayOps{nullptr, nullptr, nullptr, nullptr};
}

void ColourDisplaySetSettings(GfxDisplay* display, CmsSettings* settings)
{
    if (display && g_display.setSettings) g_display.setSettings(display, settings);
}

void ColourDisplaySetSystemPalette(GfxDisplay* display, HPALETTE palette)
{
    if (display && g_display.setSystemPalette) g_display.setSystemPalette(display, palette);
}

int ColourDisplayGetDitherKind(GfxDisplay* display)
{
    return display && g_display.getDitherKind ? g_display.getDitherKind(display) : 0;
}

int ColourDisplaySetDitherKind(GfxDisplay* display, int kind)
{
    return display && g_display.setDitherKind ? g_display.setDitherKind(display, kind) : 0;
}

}  // extern "C"
