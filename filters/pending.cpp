// Stand-ins for services not built yet (see pending.h). Each is deleted by whoever builds the
// real one.
#include "filters/pending.h"

#include "filters/driver.h"
#include "gfx/core/engine.h"

const char kImageViewClass[] = "VLR60_RipImageView";

namespace {

int g_imageViewUses = 0;
int g_colourUiOpened = 0;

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

int PigmoraParamsCreate(FilterRecord*, CallRecord*, int32_t) { return 0; }
int OrnavelParamsCreate(FilterRecord*, CallRecord*, int32_t) { return 0; }
int PigmoraStart(FilterRecord*, CallRecord*) { return kResultFailed; }
int PigmoraContinue(FilterRecord*, CallRecord*) { return kResultFailed; }
void PigmoraFinish(FilterRecord*) {}
int OrnavelPrepare(FilterRecord*) { return kResultFailed; }
int OrnavelStart(FilterRecord*, CallRecord*) { return kResultFailed; }
int OrnavelContinue(FilterRecord*, intptr_t*) { return kResultFailed; }
int OrnavelFinish(FilterRecord*, intptr_t*) { return 0; }
int OrnavelReloadSource(FilterRecord*, CallRecord*) { return 0; }

DLGPROC FilterDialogProcedure(int32_t) { return nullptr; }
