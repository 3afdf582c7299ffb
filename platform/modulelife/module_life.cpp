#include "module_life.h"

#include <windows.h>

#include <stdlib.h>

namespace modulelife {
namespace {

constexpr int kMost = 8;
void (*g_releases[kMost])();
int g_count = 0;

// The exit function of each release: the exit functions run newest first, so this call is the one
// of the newest release not yet run.
void RunRelease() {
    if (g_count == 0) return;
    void (*release)() = g_releases[--g_count];
    if (!ProcessEnding()) release();
}

}  // namespace

bool InModule() {
    HMODULE self = nullptr;
    return GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              reinterpret_cast<LPCWSTR>(&InModule), &self) &&
           self != GetModuleHandleW(nullptr);
}

bool ProcessEnding() {
    using Query = BOOLEAN(WINAPI*)();
    static const Query query = reinterpret_cast<Query>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlDllShutdownInProgress")));
    return query && query();
}

void AtUnload(void (*release)()) {
    if (!InModule() || g_count >= kMost) return;
    // Each release gets an exit function of its own, so that it keeps its place among the module's
    // static destructors.
    g_releases[g_count++] = release;
    atexit(RunRelease);
}

}  // namespace modulelife
