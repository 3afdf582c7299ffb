// Plug-in modules: the search for the module of a family by file pattern and marker resource,
// the registry of loaded plug-ins, and the create and destroy messages.
#include "CPluginAppl.h"

#include "app/VxResourceText.h"
#include "foundation/CFile.h"
#include "foundation/CMemPool.h"
#include "foundation/CWindowsEnv.h"

#include <cstring>
#include <string>

namespace {

const long kPluginPriority = 16;

// Loads without the system's error boxes.
HMODULE Load(const std::string& path, DWORD flags) {
    const UINT old = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE module = LoadLibraryExA(path.c_str(), nullptr, flags);
    SetErrorMode(old);
    return module;
}

bool HasMarker(const std::string& path, const char* type) {
    HMODULE data = Load(path, LOAD_LIBRARY_AS_DATAFILE);
    if (!data) return false;
    const bool found = FindResourceA(data, MAKEINTRESOURCEA(1), type) != nullptr;
    FreeLibrary(data);
    return found;
}

}  // namespace

short CPluginAppl::GetWindowsPlugin(unsigned long family, void*& module, ProcPtr& entry) {
    module = nullptr;
    entry = nullptr;
    const char type[5] = {static_cast<char>(family >> 24), static_cast<char>(family >> 16),
                          static_cast<char>(family >> 8), static_cast<char>(family), 0};
    char pattern[MAX_PATH];
    if (!vx::ReadResourceText("FILN", 3, pattern, sizeof(pattern))) pattern[0] = 0;

    for (long slot = static_cast<long>(CWindowsEnv::kSlots) - 1; slot >= 0; --slot) {
        HMODULE registered = static_cast<HMODULE>(CWindowsEnv::GetResRef(static_cast<unsigned long>(slot)));
        if (!registered) continue;
        char file[MAX_PATH + 1];
        const DWORD n = GetModuleFileNameA(registered, file, sizeof(file));
        if (n == 0 || n >= MAX_PATH) continue;  // no path, or one longer than a path may be
        file[n] = 0;
        char folderText[MAX_PATH];
        vx::FolderOf(file, folderText, sizeof(folderText));
        const std::string folder = folderText;
        const std::string search = folder + pattern;
        if (search.size() >= MAX_PATH) continue;

        WIN32_FIND_DATAA found;
        HANDLE walk = FindFirstFileA(search.c_str(), &found);
        if (walk == INVALID_HANDLE_VALUE) continue;
        do {
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
            const std::string path = folder + found.cFileName;
            if (path.size() >= MAX_PATH || !HasMarker(path, type)) continue;
            FindClose(walk);
            // Loaded by its full path; the libraries it links come from its own folder first.
            HMODULE loaded = Load(path, LOAD_WITH_ALTERED_SEARCH_PATH);
            if (!loaded) return 2;
            ProcPtr proc = reinterpret_cast<ProcPtr>(reinterpret_cast<void*>(GetProcAddress(loaded, "PluginEntry")));
            if (!proc) {
                FreeLibrary(loaded);
                return 2;
            }
            module = loaded;
            entry = proc;
            return 0;
        } while (FindNextFileA(walk, &found));
        FindClose(walk);
    }
    return 2;
}

long CPluginAppl::SendToPlugin(SPluginRegItem* item, unsigned long message) {
    // A call that shows nothing hands the pointer's place as (0, 0), as DispatchHostEvent does.
    const bool pointer = !(hostEvent && hostEvent->hostRecord && !hostEvent->interfaceFlag);
    CReceiverData payload(pointer ? this : nullptr, reinterpret_cast<char*>(hostEvent));
    if (!pointer) {
        payload.application = this;
        payload.pulse = HBCurrentPulse();
    }
    CCFEntryParms parms(0, static_cast<long>(message), reinterpret_cast<std::intptr_t>(&payload), 0);
    CCFEntryData data;
    return CallPluginEntry(item, &parms, &data);
}

short CPluginAppl::CallPlugin(unsigned long family) {
    if (GetPlugin(family)) {
        VexilBeep_();
        return 0;
    }
    if (RCFExecuting())
        return queue.Add(CCFQueue::kCallPlugin, static_cast<std::intptr_t>(family), nullptr, 0) ? 0 : -108;

    void* module = nullptr;
    ProcPtr entry = nullptr;
    // A module that is missing, cannot be loaded or has no entry is a file the family cannot open.
    if (GetWindowsPlugin(family, module, entry) != 0) return -43;

    SPluginRegItem* item = reinterpret_cast<SPluginRegItem*>(CMemPool::AllocateSys(sizeof(SPluginRegItem)));
    if (!item) {
        FreeLibrary(static_cast<HMODULE>(module));
        return -108;
    }
    item->family = family;
    item->entry = entry;
    item->plugin = nullptr;
    item->module = module;
    if (!registry.Append(item)) {
        FreeLibrary(static_cast<HMODULE>(module));
        CMemPool::DisposeSys(reinterpret_cast<char*>(item));
        return -108;
    }
    if (!CAppl::SubscribeToRCF(reinterpret_cast<std::intptr_t>(item), entry, kPluginPriority)) {
        FreeLibrary(static_cast<HMODULE>(module));
        registry.Remove(registry.Used() - 1, 1);
        CMemPool::DisposeSys(reinterpret_cast<char*>(item));
        return -108;
    }
    SetTarget(family);
    SendToPlugin(item, kPluginCreate);
    return GetHostResult() != 0 ? -108 : 0;
}

CPlugin* CPluginAppl::GetPlugin(unsigned long family) {
    for (unsigned long i = 0; i < registry.Used(); ++i) {
        SPluginRegItem* item = registry.Item(i);
        if (item && item->family == family) return item->plugin;
    }
    return nullptr;
}

unsigned char CPluginAppl::TerminatePlugin(unsigned long family) {
    if (RCFExecuting())
        return queue.Add(CCFQueue::kTerminatePlugin, static_cast<std::intptr_t>(family), nullptr, 0) ? 0 : 148;
    unsigned char found = 0;
    for (unsigned long i = registry.Used(); i-- > 0;) {
        SPluginRegItem* item = registry.Item(i);
        if (!item || item->family != family) continue;
        SetTarget(family);
        SendToPlugin(item, kPluginDestroy);
        CAppl::RemoveFromRCF(reinterpret_cast<std::intptr_t>(item));
        FreeLibrary(static_cast<HMODULE>(item->module));
        CMemPool::DisposeSys(reinterpret_cast<char*>(item));
        registry.Remove(i, 1);
        found = 1;
    }
    return found;
}

void CPluginAppl::TerminateAllPlugins() {
    for (unsigned long i = 0; i < registry.Used(); ++i) {
        SPluginRegItem* item = registry.Item(i);
        if (!item) continue;
        SetTarget(item->family);
        SendToPlugin(item, kPluginDestroy);
        CAppl::RemoveFromRCF(reinterpret_cast<std::intptr_t>(item));
        FreeLibrary(static_cast<HMODULE>(item->module));
        CMemPool::DisposeSys(reinterpret_cast<char*>(item));
        registry.SetItem(i, nullptr);
    }
    registry.RemoveAll();
    SetTarget(0);
}
