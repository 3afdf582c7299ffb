// Stand-ins for services not built yet (see pending.h). Each is deleted by whoever builds the
// real one.
#include "filters/pending.h"

#include "filters/driver.h"
#include "gfx/core/engine.h"

namespace {

int g_colourUiOpened = 0;

}  // namespace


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

DLGPROC FilterDialogProcedure(int32_t) { return nullptr; }
