// Load and unload handling of the framework library: the system facts are recorded by the
// CWindowsEnv object below, and the library remembers its own module and registers it for
// resource look-ups (it registers before any plug-in module that links it).
#include "app/CPluginAppl.h"
#include "foundation/CWindowsEnv.h"

#include <windows.h>

namespace {

CWindowsEnv gWindowsEnv;  // fills CWindowsEnv's static facts when the library is loaded

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        DisableThreadLibraryCalls(instance);
        VexilSetFrameworkModule_(instance);
        CWindowsEnv::AddResReference(reinterpret_cast<std::intptr_t>(instance));
        break;
    case DLL_PROCESS_DETACH:
        // The work pool is never waited for here: its workers hold a reference on the library,
        // so none is left when it detaches (at process exit they are already gone).
        CWindowsEnv::RemoveResReference(reinterpret_cast<std::intptr_t>(instance));
        VexilSetFrameworkModule_(nullptr);
        break;
    default:
        break;
    }
    return TRUE;
}
