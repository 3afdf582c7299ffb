// Small modules for the module search: a family marker from their resources, a PluginEntry when
// built with SEARCH_ENTRY, and a refusal to load when built with SEARCH_REFUSES.
#include <windows.h>

#include <cstdint>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) {
#if defined(SEARCH_REFUSES)
    return FALSE;
#else
    return TRUE;
#endif
}

#if defined(SEARCH_ENTRY)
extern "C" __declspec(dllexport) long PluginEntry(std::intptr_t, const void*, void*) { return 0; }
#endif
