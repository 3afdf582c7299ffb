// Load and unload handling of the framework library: the system facts are recorded by the
// CWindowsEnv object below, and the library registers its own module for resource look-ups.
#include "foundation/CWindowsEnv.h"

#include <windows.h>

namespace {

CWindowsEnv gWindowsEnv;  // fills CWindowsEnv's static facts when the library is loaded

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        CWindowsEnv::AddResReference(reinterpret_cast<std::intptr_t>(instance));
        break;
    case DLL_PROCESS_DETACH:
        CWindowsEnv::RemoveResReference(reinterpret_cast<std::intptr_t>(instance));
        break;
    default:
        break;
    }
    return TRUE;
}
