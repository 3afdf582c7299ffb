// Stand-ins for services not built yet (see pending.h). Each is deleted by whoever builds the
// real one.
#include "filters/pending.h"

#include "filters/driver.h"
#include "gfx/core/engine.h"

const char kMruControlClass[] = "VLR60_MruControl";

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

int g_colourUiOpened = 0;

}  // namespace

int MruControlRegister() { return RegisterForModule(kMruControlClass); }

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

CmsSettings* ColourContextCms(ColourContext* context) { return context ? context->settings : nullptr; }
GfxDisplay* ColourContextDisplay(ColourContext* context) { return context ? context->display : nullptr; }

int OrnavelParamsCreate(FilterRecord*, CallRecord*, int32_t) { return 0; }
int OrnavelPrepare(FilterRecord*) { return kResultFailed; }
int OrnavelStart(FilterRecord*, CallRecord*) { return kResultFailed; }
int OrnavelContinue(FilterRecord*, intptr_t*) { return kResultFailed; }
int OrnavelFinish(FilterRecord*, intptr_t*) { return 0; }
int OrnavelReloadSource(FilterRecord*, CallRecord*) { return 0; }

DLGPROC FilterDialogProcedure(int32_t) { return nullptr; }
