// Stand-ins for services not built yet (see pending.h). Each is deleted by whoever builds the
// real one.
#include "filters/pending.h"

#include "filters/driver.h"
#include "gfx/core/engine.h"
#include "gfx/display/display.h"

const char kImageViewClass[] = "VLR60_RipImageView";

namespace {

int g_imageViewUses = 0;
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

int ImageViewRegister(HINSTANCE instance) {
    if (g_imageViewUses == 0) {
        WNDCLASSA wc = {};
        wc.style = CS_HREDRAW | CS_VREDRAW;
        wc.cbWndExtra = 4;
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = instance;
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.lpszClassName = kImageViewClass;
        RegisterClassA(&wc);
    }
    ++g_imageViewUses;
    return 1;
}

int ImageViewUnregister(HINSTANCE instance) {
    if (g_imageViewUses <= 0) return 0;
    if (--g_imageViewUses > 0) return 1;
    return UnregisterClassA(kImageViewClass, instance) != 0;
}

void ImageViewSetMode(HWND view, int mode) {
    if (view) SetWindowLongA(view, 0, mode);
}

int ImageViewGetMode(HWND view) { return view ? int(GetWindowLongA(view, 0)) : 0; }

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

int OrnavelParamsCreate(FilterRecord*, CallRecord*, int32_t) { return 0; }
int OrnavelPrepare(FilterRecord*) { return kResultFailed; }
int OrnavelStart(FilterRecord*, CallRecord*) { return kResultFailed; }
int OrnavelContinue(FilterRecord*, intptr_t*) { return kResultFailed; }
int OrnavelFinish(FilterRecord*, intptr_t*) { return 0; }
int OrnavelReloadSource(FilterRecord*, CallRecord*) { return 0; }

DLGPROC FilterDialogProcedure(int32_t) { return nullptr; }
