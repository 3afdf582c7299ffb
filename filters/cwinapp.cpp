#include "filters/cwinapp.h"

#include <stdio.h>
#include <string.h>

#include "colour/clrcontext.h"
#include "colour/clrui.h"
#include "controls/config.h"
#include "controls/ctlinit.h"
#include "controls/dropgrid.h"
#include "controls/gridpick.h"
#include "controls/imageview.h"
#include "controls/loadstr.h"
#include "controls/msgbox.h"
#include "filters/driver.h"
#include "gfx/core/engine.h"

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

// The window system's part of the start, made once (QorvaStartWindows) and stopped at unload.
SRWLOCK g_windowsLock = SRWLOCK_INIT;
bool g_loaded = false;   // from InitInstance to ExitInstance
bool g_windows = false;  // the window system's part is started

// Each failure takes back, newest first, what the steps before it started.
bool StartWindows() {
    if (!ControlsInit()) return false;
    if (!MruControlRegister()) {
        StartFailed(kStartLineMruControl);
        ControlsTerm();
        return false;
    }
    if (!GridPickerRegister()) {
        StartFailed(kStartLineGridPicker);
        UnregisterModuleClass(MRUCONTROL_CLASS_NAME);
        ControlsTerm();
        return false;
    }
    if (!ColorUiStartContext(g_filterModule.colourContext, nullptr)) {
        StartFailed(kStartLineColourUi);
        UnregisterModuleClass(GRIDPICKER_CLASS_NAME);
        UnregisterModuleClass(MRUCONTROL_CLASS_NAME);
        ControlsTerm();
        return false;
    }
    ImageViewRegister(g_filterModule.resourceInstance);
    return true;
}

void StopWindows() {
    ImageViewUnregister(g_filterModule.resourceInstance);
    ColorUiStopContext(g_filterModule.colourContext);
    UnregisterModuleClass(GRIDPICKER_CLASS_NAME);
    UnregisterModuleClass(MRUCONTROL_CLASS_NAME);
    ControlsTerm();
}

}  // namespace

bool QorvaStartWindows() {
    AcquireSRWLockExclusive(&g_windowsLock);
    if (g_loaded && !g_windows) g_windows = StartWindows();
    const bool started = !g_loaded || g_windows;
    ReleaseSRWLockExclusive(&g_windowsLock);
    return started;
}

bool QorvaWindowsStarted() {
    AcquireSRWLockShared(&g_windowsLock);
    const bool started = g_windows;
    ReleaseSRWLockShared(&g_windowsLock);
    return started;
}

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

    // What a run without a dialog uses too, and which needs no window: the module's colour context
    // (the colour library and its colour management, which the runs' colour conversions go
    // through), made without asking the screen, and the graphics engine.
    g_filterModule.colourContext = ColorUiMakeContext(iniPath, nullptr, 5);
    if (!g_filterModule.colourContext) {
        StartFailed(kStartLineColourUi);
        ConfigClose();
        return FALSE;
    }
    EngineInit();
    AcquireSRWLockExclusive(&g_windowsLock);
    g_loaded = true;
    g_windows = false;
    ReleaseSRWLockExclusive(&g_windowsLock);
    return CWinApp::InitInstance();
}

int CQorvaApp::ExitInstance() {
    AcquireSRWLockExclusive(&g_windowsLock);
    if (g_windows) StopWindows();
    g_windows = g_loaded = false;
    ReleaseSRWLockExclusive(&g_windowsLock);
    EngineTerm();
    ColourContextDestroy(g_filterModule.colourContext);
    g_filterModule.colourContext = nullptr;
    ConfigClose();
    return CWinApp::ExitInstance();
}
