// The colour user interface's start and stop: the use count, the colour window classes, and the
// display object, drawing context and images each context gets.
#include "clrui.h"

#include "clrctrl.h"
#include "clrpalbar.h"
#include "clrscreen.h"
#include "clrviews.h"
#include "instrument_colortron.h"
#include "paintarea.h"
#include "palwnd.h"

#include "controls/config.h"
#include "controls/ctlinit.h"
#include "controls/numbox.h"
#include "gfx/core/context.h"
#include "gfx/core/engine.h"
#include "gfx/core/image.h"
#include "gfx/display/display.h"

namespace {

int g_useCount = 0;
HCURSOR g_dragCursor = nullptr;
ColorUiBaseUnitsFn g_baseUnits = nullptr;

const int kDragCursorId = 14336;

// The mixing areas in dialog units: the palette window's and the roll-up's.
const int kPaintAreaDlu[2] = {90, 61};
const int kRollupPaintAreaDlu[2] = {74, 72};

// The control draws its colour-model views through the operations the views install.
int RegisterColorCtrl(HINSTANCE instance)
{
    if (!ColorCtrlRegister(instance)) return 0;
    ColorViewsInstall();
    return 1;
}
void UnregisterColorCtrl(HINSTANCE instance) { ColorCtrlUnregister(instance); }

// Registered in this order and unregistered in the same order, the palette window last.
const ColorUiClass kClasses[] = {
    {PALWND_CLASS_NAME, PaletteWindowRegister, PaletteWindowUnregister},
    {COLORCTRL_CLASS_NAME, RegisterColorCtrl, UnregisterColorCtrl},
    {PAINTAREA_CLASS_NAME, PaintAreaRegister, PaintAreaUnregister},
    {ONSCREENPALETTE_CLASS_NAME, OnscreenPaletteRegister, OnscreenPaletteUnregister},
    {FIXPALETTE_CLASS_NAME, FixPaletteRegister, FixPaletteUnregister},
};
const int kClassCount = int(sizeof kClasses / sizeof kClasses[0]);

HINSTANCE ModuleInstance() { return ControlsResourceInstance(); }

void UnregisterClasses(HINSTANCE instance, int count)
{
    // The palette window's class goes last.
    for (int i = 1; i < count; ++i) kClasses[i].unregisterFn(instance);
    if (count > 0) kClasses[0].unregisterFn(instance);
}

int RegisterClasses()
{
    if (g_useCount > 0) return 1;
    const HINSTANCE instance = ModuleInstance();
    for (int i = 0; i < kClassCount; ++i) {
        if (!kClasses[i].registerFn(instance)) {
            // Leave nothing of this attempt behind, so that a later open can try again.
            UnregisterClasses(instance, i);
            return 0;
        }
    }
    if (!ControlsInit()) {
        ControlsTerm();
        UnregisterClasses(instance, kClassCount);
        return 0;
    }
    if (!NumboxRegister()) {
        ControlsTerm();
        UnregisterClasses(instance, kClassCount);
        return 0;
    }
    EngineInit();
    g_dragCursor = LoadCursorA(instance, MAKEINTRESOURCEA(kDragCursorId));
    g_useCount = 1;
    return 1;
}

void UnregisterAll()
{
    // The instrument driver calls into this module: it lets go of it before the module can go.
    ColortronStop();
    UnregisterClasses(ModuleInstance(), kClassCount);
    if (g_dragCursor) DestroyCursor(g_dragCursor);
    g_dragCursor = nullptr;
    EngineTerm();
    NumboxUnregister();
    ControlsTerm();
    g_useCount = 0;
}

// A process without a display device (a run from a bare terminal) still gets a display object,
// of an ordinary 24-bit screen.
int OrdinaryScreen(DisplayCaps* caps)
{
    *caps = DisplayCaps{};
    caps->horzRes = 1024;
    caps->vertRes = 768;
    caps->logPixelsX = caps->logPixelsY = 96;
    caps->bitsPixel = 24;
    caps->planes = 1;
    caps->buttonFace[0] = caps->buttonFace[1] = caps->buttonFace[2] = 192;
    return 1;
}

GfxDisplay* ScreenDisplay()
{
    if (GfxDisplay* d = DisplayCreate()) return d;
    DisplayCapsReader system = DisplaySetCapsReader(OrdinaryScreen);
    GfxDisplay* d = DisplayCreate();
    DisplaySetCapsReader(system);
    return d;
}

GfxImage* MixingImage(const int dlu[2], int bx, int by)
{
    return ImageAlloc(IMAGE_RGB, dlu[0] * bx / 4, dlu[1] * by / 8, 0, 0, STORAGE_ALLOW_TILES, nullptr, nullptr);
}

int Attach(ColourContext* context, GfxDisplay* display)
{
    context->display = display;
    context->swatchRgb = context->swatchCmyk = context->swatchLab = nullptr;
    for (int& side : context->swatchRect) side = 0;
    context->dialogView = 0;
    context->swatchContext = GcCreate();
    if (!context->display) context->display = ScreenDisplay();
    DisplaySetCms(context->display, context->settings);
    DisplaySetCpuStretch(context->display, ConfigCpuStretch());
    DisplaySetCpuShrink(context->display, ConfigCpuShrink());

    const LONG units = g_baseUnits ? g_baseUnits() : GetDialogBaseUnits();
    const int bx = LOWORD(units), by = HIWORD(units);
    context->rollupPaintAreaImage = MixingImage(kRollupPaintAreaDlu, bx, by);
    if (!context->rollupPaintAreaImage) return 0;
    MixingAreaLoadRollup(context, nullptr, 0);
    context->paintAreaImage = MixingImage(kPaintAreaDlu, bx, by);
    if (!context->paintAreaImage) return 0;
    MixingAreaLoad(context, nullptr, 0);
    return 1;
}

void FreeImage(GfxImage*& image)
{
    if (image) ImageFree(image);
    image = nullptr;
}

void Release(ColourContext* context)
{
    FreeImage(context->rollupPaintAreaImage);
    FreeImage(context->paintAreaImage);
    FreeImage(context->swatchRgb);
    FreeImage(context->swatchCmyk);
    FreeImage(context->swatchLab);
    if (context->swatchContext) GcFree(context->swatchContext);
    context->swatchContext = nullptr;
}

// One user more: the first starts the colour UI.
bool AddUser()
{
    if (g_useCount > 0) {
        ++g_useCount;
        return true;
    }
    return RegisterClasses() != 0;
}

// One user less: the last stops the colour UI.
void DropUser()
{
    if (g_useCount == 1)
        UnregisterAll();
    else if (g_useCount > 1)
        --g_useCount;
}

void Detach(ColourContext* context)
{
    Release(context);
    DisplayFree(context->display);
    context->display = nullptr;
}

// The screen of a context made before any window: a 24-bit display, asked nothing.
int UnseenScreen(HDC, int index)
{
    switch (index) {
    case PLANES: return 1;
    case BITSPIXEL: return 24;
    case TECHNOLOGY: return DT_RASDISPLAY;
    default: return 0;
    }
}

}  // namespace

extern "C" ColourContext* ColorUiOpen(const char* iniPath, HWND owner, int paletteType, GfxDisplay* display)
{
    ColourContext* context = ColourContextCreate(iniPath, owner, paletteType);
    if (!context) return nullptr;
    if (!AddUser()) {
        ColourContextDestroy(context);
        return nullptr;
    }
    Attach(context, display);
    return context;
}

extern "C" void ColorUiClose(ColourContext* context)
{
    if (!context) return;
    Detach(context);
    ColourContextDestroy(context);
    DropUser();
}

extern "C" ColourContext* ColorUiMakeContext(const char* iniPath, HWND owner, int paletteType)
{
    const ColourDeviceCapsFn screen = ColourSetDeviceCapsSource(UnseenScreen);
    ColourContext* context = ColourContextCreate(iniPath, owner, paletteType);
    ColourSetDeviceCapsSource(screen);
    return context;
}

extern "C" int ColorUiStartContext(ColourContext* context, GfxDisplay* display)
{
    if (!context || !AddUser()) return 0;
    context->paletteDisplay = uint32_t(DisplayIsPaletted());
    // The owner is told of a palette screen now, as a context made on one tells it at once.
    if (context->paletteDisplay && context->owner) PostMessageA(context->owner, WM_QUERYNEWPALETTE, 0, 0);
    Attach(context, display);
    return 1;
}

extern "C" void ColorUiStopContext(ColourContext* context)
{
    if (!context) return;
    Detach(context);
    DropUser();
}

extern "C" char* ColorUiGetPalettePath(ColourContext* context) { return context ? context->custom.path : nullptr; }

extern "C" int ColorUiUseCount(void) { return g_useCount; }

extern "C" HCURSOR ColorUiDragCursor(void) { return g_dragCursor; }

extern "C" void ColorUiSetBaseUnitsSource(ColorUiBaseUnitsFn fn) { g_baseUnits = fn; }

extern "C" const ColorUiClass* ColorUiClasses(int* count)
{
    if (count) *count = kClassCount;
    return kClasses;
}
