// The module's exported entry point and its process-attach handler.
#include <windows.h>

#include <cstdint>

#include "dialog_chain.h"
#include "enhance_host.h"
#include "settings.h"

HINSTANCE g_moduleInstance = nullptr;

// Hands all four arguments unchanged to EnhanceEntry and returns its result to the host.
extern "C" __declspec(dllexport) int16_t PSEntryPoint(int16_t selector, void* filterRecord, intptr_t* data,
                                                      int16_t* result) {
    return EnhanceEntry(selector, filterRecord, data, result);
}

namespace {
bool IsWin32s() {
    OSVERSIONINFOA info = {};
    // GetVersionExA needs the structure size filled in before the call.
    info.dwOSVersionInfoSize = sizeof(info);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    const BOOL ok = GetVersionExA(&info);
#pragma GCC diagnostic pop
    // A failed version query counts as not Win32s.
    return ok && info.dwPlatformId == VER_PLATFORM_WIN32s;
}
}  // namespace

// Runs for every notification reason: only process attach stores the instance and installs the
// dialogs, while g_oldRegistry is set again on each call.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_moduleInstance = instance;
        InstallDialogs(instance);
    }
    // The old-registry form is only for Win32s.
    g_oldRegistry = IsWin32s();
    return TRUE;
}
