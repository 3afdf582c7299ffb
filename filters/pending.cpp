// Stand-ins for services not built yet (see pending.h). Each is deleted by whoever builds the
// real one.
#include "filters/pending.h"

#include "filters/driver.h"
#include "gfx/core/engine.h"

const char kMruControlClass[] = "VLR60_MruControl";
const char kImageViewClass[] = "VLR60_RipImageView";

namespace {

// Plain windows until the controls are built: on its first message a window of these classes
// hands itself to DefWindowProc.
LRESULT CALLBACK PlainControlProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(DefWindowProcA));
    return DefWindowProcA(window, message, wParam, lParam);
}

int RegisterPlainClass(const char* name, HINSTANCE instance) {
    WNDCLASSA existing;
    if (GetClassInfoA(instance, name, &existing)) return existing.lpfnWndProc == PlainControlProc ? 1 : 0;
    WNDCLASSA wc = {};
    wc.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS | CS_GLOBALCLASS;
    wc.lpfnWndProc = PlainControlProc;
    wc.hInstance = instance;
    wc.lpszClassName = name;
    return RegisterClassA(&wc) != 0;
}

int RegisterForModule(const char* name) {
    HINSTANCE resource = g_filterModule.resourceInstance, module = g_filterModule.instance;
    int ok = RegisterPlainClass(name, resource);
    if (module && module != resource) ok = RegisterPlainClass(name, module) || ok;
    return ok;
}

int g_imageViewUses = 0;
int g_colourUiOpened = 0;

}  // namespace

int MruControlRegister() { return RegisterForModule(kMruControlClass); }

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

ColourContext* ColorUiOpen(const char*, HWND, int, GfxDisplay*) {
    g_colourUiOpened = EngineInit() ? 1 : 0;
    if (!g_colourUiOpened) EngineTerm();  // a failed open keeps no engine reference
    return nullptr;
}

void ColorUiClose(ColourContext*) {
    if (g_colourUiOpened) EngineTerm();
    g_colourUiOpened = 0;
}

int ColorUiOpened(const ColourContext*) { return g_colourUiOpened; }

CmsSettings* ColourContextCms(ColourContext*) { return nullptr; }
GfxDisplay* ColourContextDisplay(ColourContext*) { return nullptr; }
uint32_t ColourContextGetCorrection(ColourContext*) { return 0; }
void ColourContextSetCorrection(ColourContext*, uint32_t) {}
int CmsSettingsGetRenderMode(const CmsSettings*) { return 0; }
void CmsSettingsSetRenderMode(CmsSettings*, int) {}
void CmsSettingsCopy(CmsSettings*, const CmsSettings*) {}

GfxPalette* DisplayGetPalette(GfxDisplay*) { return nullptr; }
void DisplaySetPalette(GfxDisplay*, GfxPalette*) {}
HPALETTE DisplayGetSystemPalette(GfxDisplay*) { return nullptr; }
void DisplaySetSystemPalette(GfxDisplay*, HPALETTE) {}
int DisplayGetDitherKind(GfxDisplay*) { return 0; }
int DisplaySetDitherKind(GfxDisplay*, int) { return 0; }
int DisplayGetCpuStretch(GfxDisplay*) { return 0; }
GfxDisplay* DisplaySetCpuStretch(GfxDisplay* display, int) { return display; }
int DisplayGetCpuShrink(GfxDisplay*) { return 0; }
GfxDisplay* DisplaySetCpuShrink(GfxDisplay* display, int) { return display; }
void DisplayGetBackground(GfxDisplay*, ColorSpec*) {}
void DisplaySetBackground(GfxDisplay*, const ColorSpec*) {}

DLGPROC FilterDialogProcedure(int32_t) { return nullptr; }
