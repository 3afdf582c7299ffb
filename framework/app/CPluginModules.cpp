// Plug-in modules: the search for the module of a family by file pattern and marker resource,
// the registry of loaded plug-ins, and the create and destroy messages.
#include "CPluginAppl.h"

#include "app/VxResourceText.h"
#include "foundation/CFile.h"
#include "foundation/CMemPool.h"
#include "foundation/CWindowsEnv.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

const long kPluginPriority = 16;

CPluginAppl::MessageBoxProcPtr gMessageBox = nullptr;

// The framework's texts of a module it could not find.
const UINT kModuleMissingCaption = 64;
const UINT kModuleMissingText = 65;    // "%s": the pattern, "%s": the family marker
const UINT kModuleMisnamedText = 66;   // "%s": the module, "%s": the pattern
const UINT kModuleNotLoadedText = 67;  // "%s": the module, "%s": the system's error number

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

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether a file name matches a pattern of '*' and '?', in any case, as the search matches it.
bool Matches(const char* name, const char* pattern) {
    if (!*pattern) return !*name;
    if (*pattern == '*') return Matches(name, pattern + 1) || (*name && Matches(name + 1, pattern));
    if (!*name) return false;
    return (*pattern == '?' || Lower(*pattern) == Lower(*name)) && Matches(name + 1, pattern + 1);
}

// What a search that found no module saw, for the words that say so: the folders it looked in,
// a registered module that holds the family's marker under a name outside the pattern (a module
// renamed), and a module with the marker that would not load, with the system's error.
struct SSearchReport {
    std::vector<std::string> folders;
    std::string misnamed;
    std::string refused;
    unsigned long error = 0;
};

// The search of GetWindowsPlugin; with a report, what it saw when it finds nothing.
short Search(unsigned long family, void*& module, CCFEntry::ProcPtr& entry, SSearchReport* report) {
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
        if (report) {
            bool seen = false;
            for (const std::string& f : report->folders) seen = seen || lstrcmpiA(f.c_str(), folder.c_str()) == 0;
            if (!seen) report->folders.push_back(folder);
            if (report->misnamed.empty() && FindResourceA(registered, MAKEINTRESOURCEA(1), type) &&
                !Matches(file + folder.size(), pattern))
                report->misnamed = file;
        }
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
            if (!loaded) {
                if (report) {
                    report->refused = path;
                    report->error = GetLastError();
                }
                return 2;
            }
            CCFEntry::ProcPtr proc =
                reinterpret_cast<CCFEntry::ProcPtr>(reinterpret_cast<void*>(GetProcAddress(loaded, "PluginEntry")));
            if (!proc) {
                if (report) {
                    report->refused = path;
                    report->error = GetLastError();
                }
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

// Text `id` of the framework's string table with its "%s" marks replaced by the fills in order.
std::string FrameworkText(UINT id, const std::string& first = std::string(), const std::string& second = std::string()) {
    char format[1024];
    HMODULE framework = static_cast<HMODULE>(VexilFrameworkModule_());
    if (!framework || LoadStringA(framework, id, format, sizeof(format)) <= 0) return std::string();
    const std::string* fill[2] = {&first, &second};
    std::string out;
    int used = 0;
    for (const char* p = format; *p; ++p) {
        if (p[0] == '%' && p[1] == 's') {
            if (used < 2) out += *fill[used];
            ++used;
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

// The box that says which module the search looked for, where, and what it found instead.
void TellModuleMissing(HWND owner, unsigned long family, const SSearchReport& report) {
    const char marker[5] = {static_cast<char>(family >> 24), static_cast<char>(family >> 16),
                            static_cast<char>(family >> 8), static_cast<char>(family), 0};
    char pattern[MAX_PATH];
    if (!vx::ReadResourceText("FILN", 3, pattern, sizeof(pattern))) pattern[0] = 0;
    std::string text;
    if (!report.refused.empty()) {
        text = FrameworkText(kModuleNotLoadedText, report.refused, std::to_string(report.error));
    } else {
        text = FrameworkText(kModuleMissingText, pattern, marker);
        for (const std::string& folder : report.folders) text += "\r\n" + folder;
        if (!report.misnamed.empty()) text += "\r\n\r\n" + FrameworkText(kModuleMisnamedText, report.misnamed, pattern);
    }
    if (owner && !IsWindow(owner)) owner = nullptr;
    const std::string caption = FrameworkText(kModuleMissingCaption);
    const UINT style = MB_OK | MB_ICONWARNING | MB_TASKMODAL;
    // The system's box is called by name, so that a host that answers the module's boxes itself
    // (one without a display) finds the call.
    if (gMessageBox)
        gMessageBox(owner, text.c_str(), caption.c_str(), style);
    else
        MessageBoxA(owner, text.c_str(), caption.c_str(), style);
}

}  // namespace

void CPluginAppl::SetMessageBoxProc(MessageBoxProcPtr proc) { gMessageBox = proc; }

short CPluginAppl::GetWindowsPlugin(unsigned long family, void*& module, ProcPtr& entry) {
    return Search(family, module, entry, nullptr);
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
    // A module that is missing, cannot be loaded or has no entry: the user learns which file was
    // looked for and where, and the run ends as one whose reason was told.
    SSearchReport report;
    if (Search(family, module, entry, &report) != 0) {
        TellModuleMissing(hostEvent ? hostEvent->hostWindow : nullptr, family, report);
        return kModuleMissingTold;
    }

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
