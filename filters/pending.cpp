// Stand-ins for services not built yet (see pending.h). Each is deleted by whoever builds the
// real one.
#include "filters/pending.h"

#include "filters/driver.h"
#include "gfx/core/engine.h"
#include "gfx/display/display.h"

namespace {

int g_colourUiOpened = 0;

// A process without a display device (a run from a bare terminal) still gets a display object,
// of an ordinary 24-bit screen.
int OrdinaryScreen(DisplayCaps* caps) {
    *caps = DisplayCaps{};
    caps->horzRes = 1024;
    caps->vertRes = 768;
    caps->logPixelsX = caps->logPixelsY = 96;
    caps->bitsPixel = 24;
    caps->planes = 1;
    caps->buttonFace[0] = caps->buttonFace[1] = caps->buttonFace[2] = 192;
    return 1;
}

GfxDisplay* ScreenDisplay() {
    if (GfxDisplay* d = DisplayCreate()) return d;
    DisplayCapsReader system = DisplaySetCapsReader(OrdinaryScreen);
    GfxDisplay* d = DisplayCreate();
    DisplaySetCapsReader(system);
    return d;
}

}  // namespace


ColourContext* ColorUiOpen(const char* iniPath, HWND owner, int paletteType, GfxDisplay* display) {
    if (!EngineInit()) {
        EngineTerm();  // a failed open keeps no engine reference
        return nullptr;
    }
    ColourContext* context = ColourContextCreate(iniPath, owner, paletteType);
    GfxDisplay* own = display ? nullptr : ScreenDisplay();
    if (!context || !(display || own)) {
        DisplayFree(own);
        ColourContextDestroy(context);
        EngineTerm();
        return nullptr;
    }
    context->display = display ? display : own;
    DisplaySetCms(context->display, context->settings);
    g_colourUiOpened = 1;
    return context;
}

void ColorUiClose(ColourContext* context) {
    if (!g_colourUiOpened) return;
    if (context) {
        DisplayFree(context->display);
        context->display = nullptr;
        ColourContextDestroy(context);
    }
    EngineTerm();
    g_colourUiOpened = 0;
}

int ColorUiOpened(const ColourContext* context) { return g_colourUiOpened && context; }

CmsSettings* ColourContextCms(ColourContext* context) { return context ? context->settings : nullptr; }
GfxDisplay* ColourContextDisplay(ColourContext* context) { return context ? context->display : nullptr; }

DLGPROC FilterDialogProcedure(int32_t) { return nullptr; }
