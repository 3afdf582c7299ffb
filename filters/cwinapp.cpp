#include "filters/cwinapp.h"

#include <stdio.h>
#include <string.h>

#include "colour/clrui.h"
#include "controls/config.h"
#include "controls/ctlinit.h"
#include "controls/dropgrid.h"
#include "controls/gridpick.h"
#include "controls/imageview.h"
#include "controls/loadstr.h"
#include "controls/msgbox.h"
#include "filters/driver.h"

namespace {

const char kSourceName[] = "cwinapp.cpp";
const char kStartCaption[] = "Quendal";

void StartFailed(int line) { ErrorBox(kCondStartFailed, kSourceName, line, kStartCaption, 0); }

// The recent-colour and grid picker classes stay registered once made; the module takes them
// away itself when it stops.
void UnregisterModuleClass(const char* name) {
    HINSTANCE resource = g_filterModule.resourceInstance, module = g_filterModule.instance;
    UnregisterClassA(name, resource);
    if (module && module != resource) UnregisterClassA(name, module);
}

}  // namespace

BOOL CQorvaApp::InitInstance() {
    HINSTANCE instance = AfxGetModuleState()->m_hCurrentInstanceHandle;
    g_filterModule.instance = g_filterModule.resourceInstance = instance;
    LoadTextSetInstance(instance);
    ControlsSetInstances(instance, instance);

    if (!ConfigOpen()) {
        ConfigClose();
        return FALSE;
    }
    char hostDir[kFolderSize] = "", iniPath[2 * kFolderSize];
    ConfigGetHostDir(hostDir, sizeof hostDir);
    char iniName[64];
    LoadTextInto(kIdsHostIni, iniName, sizeof iniName);
    snprintf(iniPath, sizeof iniPath, "%s%s", hostDir, iniName);

    g_filterModule.helpPath[0] = '\0';
    SetHelpFilePath(g_filterModule.helpPath);

    // Each failure takes back, newest first, what the steps before it started.
    if (!ControlsInit()) {
        ConfigClose();
        return FALSE;
    }
    if (!MruControlRegister()) {
        StartFailed(kStartLineMruControl);
        ControlsTerm();
        ConfigClose();
        return FALSE;
    }
    if (!GridPickerRegister()) {
        StartFailed(kStartLineGridPicker);
        UnregisterModuleClass(MRUCONTROL_CLASS_NAME);
        ControlsTerm();
        ConfigClose();
        return FALSE;
    }
    g_filterModule.colourContext = ColorUiOpen(iniPath, nullptr, 5, nullptr);
    if (!g_filterModule.colourContext) {
        StartFailed(kStartLineColourUi);
        g_filterModule.colourContext = nullptr;
        UnregisterModuleClass(GRIDPICKER_CLASS_NAME);
        UnregisterModuleClass(MRUCONTROL_CLASS_NAME);
        ControlsTerm();
        ConfigClose();
        return FALSE;
    }
    ImageViewRegister(g_filterModule.resourceInstance);
    return CWinApp::InitInstance();
}

int CQorvaApp::ExitInstance() {
    ImageViewUnregister(g_filterModule.resourceInstance);
    ColorUiClose(g_filterModule.colourContext);
    g_filterModule.colourContext = nullptr;
    UnregisterModuleClass(GRIDPICKER_CLASS_NAME);
    UnregisterModuleClass(MRUCONTROL_CLASS_NAME);
    ControlsTerm();
    ConfigClose();
    return CWinApp::ExitInstance();
}
