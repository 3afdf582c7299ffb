#include "module.h"

#include "files.h"
#include "registration.h"

#include "timing.h"

#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstring>
#include <set>

namespace fhost {
namespace {

bool ResourceBytes(HMODULE module, const char* type, LPCSTR name, const uint8_t*& data, size_t& size) {
    HRSRC r = FindResourceA(module, name, type);
    if (!r) return false;
    HGLOBAL g = LoadResource(module, r);
    if (!g) return false;
    data = static_cast<const uint8_t*>(LockResource(g));
    size = SizeofResource(module, r);
    return data != nullptr;
}

struct IdList {
    std::vector<LPSTR> ids;  // integer ids only
};

BOOL CALLBACK CollectIds(HMODULE, LPCSTR, LPSTR name, LONG_PTR param) {
    if (IS_INTRESOURCE(name)) reinterpret_cast<IdList*>(param)->ids.push_back(name);
    return TRUE;
}

std::vector<int> ResourceIds(HMODULE module, const char* type) {
    IdList list;
    EnumResourceNamesA(module, type, CollectIds, reinterpret_cast<LONG_PTR>(&list));
    std::vector<int> ids;
    for (LPSTR id : list.ids) ids.push_back(int(reinterpret_cast<uintptr_t>(id)));
    std::sort(ids.begin(), ids.end());
    return ids;
}

bool IsWin64() { return sizeof(void*) == 8; }

std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

std::string FileNameOf(const std::string& path) {
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

// The libraries a module file links, from its bytes; false when the file cannot be read or holds
// no import table that can be read.
bool ImportsOfFile(const std::string& path, std::vector<std::string>& names) {
    FileReader file;
    FileMapping map;
    std::string error;
    return file.Open(path, error) && map.Map(file) && ImportedLibraries(map.data(), size_t(map.size()), names);
}

// Where the system looks for the libraries of a module loaded by its full path with
// LOAD_WITH_ALTERED_SEARCH_PATH: the module's folder, the system's folders, the current folder and
// the folders of PATH.
std::string LibrarySearchPath(const std::string& folder) {
    char system[MAX_PATH] = "", windows[MAX_PATH] = "";
    GetSystemDirectoryA(system, MAX_PATH);
    GetWindowsDirectoryA(windows, MAX_PATH);
    std::string path = folder + ";" + system + ";" + windows + "\\System;" + windows + ";.";
    const DWORD n = GetEnvironmentVariableA("PATH", nullptr, 0);
    if (n > 1) {
        std::string more(n, '\0');
        const DWORD got = GetEnvironmentVariableA("PATH", &more[0], n);
        if (got > 0 && got < n) path += ";" + more.substr(0, got);
    }
    return path;
}

// The library among those `file` links (and, for one found outside the system's folder, among those
// that it links in turn) that cannot be found, as "A.dll" or "A.dll, which needs B.dll"; empty when
// each is found.
std::string MissingLibrary(const std::string& file, const std::string& searchPath, std::set<std::string>& seen,
                           int depth) {
    std::vector<std::string> names;
    if (!ImportsOfFile(file, names)) return "";
    char windows[MAX_PATH] = "";
    GetWindowsDirectoryA(windows, MAX_PATH);
    const std::string systemFolders = Lower(windows) + "\\";
    for (const std::string& name : names) {
        const std::string lower = Lower(name);
        if (!seen.insert(lower).second) continue;
        // Sets of the system's interfaces, and libraries already loaded, which the loader takes by name.
        if (lower.compare(0, 7, "api-ms-") == 0 || lower.compare(0, 7, "ext-ms-") == 0) continue;
        if (GetModuleHandleA(name.c_str())) continue;
        char found[MAX_PATH];
        const DWORD n = SearchPathA(searchPath.c_str(), name.c_str(), nullptr, MAX_PATH, found, nullptr);
        if (n > 0 && n < MAX_PATH) {
            if (depth < 8 && Lower(found).compare(0, systemFolders.size(), systemFolders) != 0) {
                const std::string deeper = MissingLibrary(found, searchPath, seen, depth + 1);
                if (!deeper.empty()) return name + ", which needs " + deeper;
            }
            continue;
        }
        // One the system provides without a file of its own in its folders.
        if (HMODULE h = LoadLibraryExA(name.c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) {
            FreeLibrary(h);
            continue;
        }
        return name;
    }
    return "";
}

// Why a module could not be loaded, in words.
std::string LoadFailure(const std::string& path, const std::string& full, DWORD code) {
    if (code == ERROR_BAD_EXE_FORMAT)
        return path + " is not a loadable plug-in module (not a module for this architecture)";
    if (code == ERROR_MOD_NOT_FOUND) {
        std::set<std::string> seen;
        const std::string folder = FolderOf(full);
        const std::string missing = MissingLibrary(full, LibrarySearchPath(folder), seen, 0);
        if (!missing.empty())
            return FileNameOf(full) + " needs " + missing + ", which was not found beside it (in " + folder +
                   ") or on the system";
    }
    return path + " is not a loadable plug-in module (error " + std::to_string(code) + ")";
}

// Threads of this process, and whether one is in a module's code.

using NextThreadCall = LONG(WINAPI*)(HANDLE, HANDLE, ACCESS_MASK, ULONG, ULONG, HANDLE*);
using QueryThreadCall = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);

FARPROC SystemCall(const char* name) { return GetProcAddress(GetModuleHandleA("ntdll.dll"), name); }

// Calls visit(handle, id) for every thread of this process but the caller's, opened for `access`;
// a visit that answers true keeps the handle (and closes it). The system's own walk over a
// process's threads (NtGetNextThread) costs a call a thread; a snapshot of every process's
// threads, the fallback where there is no such walk, costs tens of milliseconds under Wine.
template <class Visit>
void EachOtherThread(DWORD access, const Visit& visit) {
    static const auto next = reinterpret_cast<NextThreadCall>(reinterpret_cast<void*>(SystemCall("NtGetNextThread")));
    const DWORD self = GetCurrentThreadId();
    access |= THREAD_QUERY_LIMITED_INFORMATION;
    if (next) {
        HANDLE thread = nullptr, following = nullptr;
        bool kept = false;
        while (next(GetCurrentProcess(), thread, access, 0, 0, &following) >= 0) {
            if (thread && !kept) CloseHandle(thread);
            thread = following;
            const DWORD id = GetThreadId(thread);
            kept = id != self && visit(thread, id);
        }
        if (thread && !kept) CloseHandle(thread);
        return;
    }
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    const DWORD process = GetCurrentProcessId();
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID != process || entry.th32ThreadID == self) continue;
        if (HANDLE thread = OpenThread(access, FALSE, entry.th32ThreadID))
            if (!visit(thread, entry.th32ThreadID)) CloseHandle(thread);
    }
    CloseHandle(snapshot);
}

// Threads a module left running when Unload kept it loaded (their ids), and the lock over them.
SRWLOCK g_heldLock = SRWLOCK_INIT;
std::vector<DWORD> g_held;

bool Held(DWORD id) {
    AcquireSRWLockShared(&g_heldLock);
    const bool held = std::find(g_held.begin(), g_held.end(), id) != g_held.end();
    ReleaseSRWLockShared(&g_heldLock);
    return held;
}

struct Span {
    uintptr_t begin, end;
};

bool InSpans(const std::vector<Span>& spans, uintptr_t address) {
    for (const Span& s : spans)
        if (address >= s.begin && address < s.end) return true;
    return false;
}

// The code of a loaded module: its executable sections.
void AddCode(HMODULE module, std::vector<Span>& code) {
    const auto base = reinterpret_cast<const uint8_t*>(module);
    const auto nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(nt);
    for (unsigned i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++section)
        if (section->Characteristics & IMAGE_SCN_MEM_EXECUTE)
            code.push_back({uintptr_t(base + section->VirtualAddress),
                            uintptr_t(base + section->VirtualAddress + section->Misc.VirtualSize)});
}

// A thread's stack: from its lowest committed address to its base (the end of its first frame).
bool StackOf(HANDLE thread, uintptr_t& low, uintptr_t& high) {
    static const auto query =
        reinterpret_cast<QueryThreadCall>(reinterpret_cast<void*>(SystemCall("NtQueryInformationThread")));
    struct {
        LONG exitStatus;
        void* teb;
        void* clientId[2];
        ULONG_PTR affinity;
        LONG priority, basePriority;
    } basic{};
    if (!query || query(thread, 0 /* ThreadBasicInformation */, &basic, sizeof basic, nullptr) < 0 || !basic.teb)
        return false;
    const NT_TIB* tib = static_cast<const NT_TIB*>(basic.teb);
    low = uintptr_t(tib->StackLimit);
    high = uintptr_t(tib->StackBase);
    return low < high;
}

// Whether a thread has not ended.
bool Alive(HANDLE thread) {
    DWORD code = 0;
    return GetExitCodeThread(thread, &code) && code == STILL_ACTIVE;
}

// Where a thread started: the routine its creator gave (0 when not known).
uintptr_t StartOf(HANDLE thread) {
    static const auto query =
        reinterpret_cast<QueryThreadCall>(reinterpret_cast<void*>(SystemCall("NtQueryInformationThread")));
    void* start = nullptr;
    if (!query || query(thread, 9 /* ThreadQuerySetWin32StartAddress */, &start, sizeof start, nullptr) < 0) return 0;
    return uintptr_t(start);
}

// Whether `address` in the code follows a call instruction, as a return address does: a direct
// call (E8 and four bytes), or an indirect one through a register or memory (FF /2, two to seven
// bytes).
bool FollowsCall(const std::vector<Span>& code, uintptr_t address) {
    for (const Span& s : code) {
        if (address < s.begin || address >= s.end) continue;
        const auto p = reinterpret_cast<const uint8_t*>(address);
        const uintptr_t room = address - s.begin;
        if (room >= 5 && p[-5] == 0xE8) return true;
        for (unsigned length = 2; length <= 7 && length <= room; ++length)
            if (p[-int(length)] == 0xFF && (p[1 - int(length)] >> 3 & 7) == 2) return true;
        return false;
    }
    return false;
}

// Whether one of the words from `from` to the stack's base is an address in the code that follows
// a call: the return addresses of calls not yet returned from are among them (and perhaps words
// left over from calls that have returned).
bool StackHoldsCode(uintptr_t from, uintptr_t high, const std::vector<Span>& code) {
    from = (from + sizeof(uintptr_t) - 1) & ~uintptr_t(sizeof(uintptr_t) - 1);
    for (uintptr_t at = from; at + sizeof(uintptr_t) <= high; at += sizeof(uintptr_t))
        if (FollowsCall(code, *reinterpret_cast<const uintptr_t*>(at))) return true;
    return false;
}

#ifdef _WIN64
// A loaded module's table of functions and how to unwind each (x64 modules all have one).
struct UnwindTable {
    uintptr_t base, end;
    const RUNTIME_FUNCTION* functions;
    size_t count;
};

UnwindTable TableOf(HMODULE module) {
    const auto base = reinterpret_cast<const uint8_t*>(module);
    const auto nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
    UnwindTable t{uintptr_t(base), uintptr_t(base) + nt->OptionalHeader.SizeOfImage, nullptr, 0};
    const IMAGE_DATA_DIRECTORY& d = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXCEPTION];
    if (nt->OptionalHeader.NumberOfRvaAndSizes > IMAGE_DIRECTORY_ENTRY_EXCEPTION && d.VirtualAddress && d.Size) {
        t.functions = reinterpret_cast<const RUNTIME_FUNCTION*>(base + d.VirtualAddress);
        t.count = d.Size / sizeof(RUNTIME_FUNCTION);
    }
    return t;
}

const UnwindTable* TableAt(const std::vector<UnwindTable>& tables, uintptr_t pc) {
    for (const UnwindTable& t : tables)
        if (pc >= t.base && pc < t.end) return &t;
    return nullptr;
}

const RUNTIME_FUNCTION* FunctionAt(const UnwindTable& t, uintptr_t pc) {
    const DWORD rva = DWORD(pc - t.base);
    size_t lo = 0, hi = t.count;
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (rva < t.functions[mid].BeginAddress)
            hi = mid;
        else if (rva >= t.functions[mid].EndAddress)
            lo = mid + 1;
        else
            return &t.functions[mid];
    }
    return nullptr;
}

// The register a function's frame is addressed by (its number; 0, which names none), along the
// chain of its unwind records.
int FrameRegister(uintptr_t base, const RUNTIME_FUNCTION* f) {
    for (int link = 0; link < 8 && f; ++link) {
        const auto info = reinterpret_cast<const uint8_t*>(base + f->UnwindData);
        if (info[3] & 0x0F) return info[3] & 0x0F;
        if (!(info[0] >> 3 & UNW_FLAG_CHAININFO)) return 0;
        const unsigned codes = (info[2] + 1u) & ~1u;  // the unwind codes, two bytes each, an even count
        f = reinterpret_cast<const RUNTIME_FUNCTION*>(info + 4 + codes * 2);
    }
    return 0;
}
#endif

// What looking at a thread found.
enum class Found { Nothing, Code, Unknown };

// Code addresses that lie in no module (past a thread's first frame, say), met before.
SRWLOCK g_nowhereLock = SRWLOCK_INIT;
std::vector<uintptr_t> g_nowhere;

// Whether the thread held still at `c` runs code in `code`, or will return into it. Its frames
// are unwound (on x64) as the system unwinds them for an exception: Unknown, with the address in
// `unknown`, at code of a module whose table is not among `tables` (the caller looks the module
// up once no thread is held still, since that takes the loader's lock, which one held still may
// hold, and looks again). Where frames cannot be unwound (code of no module, listed in `nowhere`;
// a frame register that is not on the stack; the 32-bit build, whose modules have no tables) the
// rest of the stack is looked at word by word.
template <class Tables>
Found LookAt(const CONTEXT& context, uintptr_t low, uintptr_t high, const Tables& tables,
             const std::vector<uintptr_t>& nowhere, const std::vector<Span>& code, uintptr_t& unknown) {
#ifdef _WIN64
    CONTEXT c = context;
    for (int frame = 0; frame < 1000; ++frame) {
        if (InSpans(code, c.Rip)) return Found::Code;
        if (c.Rsp < low || c.Rsp >= high) return Found::Nothing;
        const UnwindTable* table = TableAt(tables, c.Rip);
        if (!table) {
            if (std::find(nowhere.begin(), nowhere.end(), c.Rip) != nowhere.end()) break;
            unknown = c.Rip;
            return Found::Unknown;
        }
        const RUNTIME_FUNCTION* f = FunctionAt(*table, c.Rip);
        if (f) {
            if (const int r = FrameRegister(table->base, f)) {
                const DWORD64 value = (&c.Rax)[r];  // Rax, Rcx, Rdx, Rbx, Rsp, Rbp, ... in their order
                if (value < low || value >= high) break;
            }
            void* handlerData = nullptr;
            DWORD64 establisher = 0;
            RtlVirtualUnwind(UNW_FLAG_NHANDLER, table->base, c.Rip, const_cast<RUNTIME_FUNCTION*>(f), &c,
                             &handlerData, &establisher, nullptr);
        } else {  // a leaf function: its caller's address is on top of the stack
            if (c.Rsp + 8 > high) return Found::Nothing;
            c.Rip = *reinterpret_cast<const DWORD64*>(c.Rsp);
            c.Rsp += 8;
        }
        if (c.Rip == 0) return Found::Nothing;  // past the thread's first frame
    }
    const uintptr_t sp = c.Rsp;
#else
    (void)tables, (void)nowhere, (void)unknown;
    if (InSpans(code, context.Eip)) return Found::Code;
    const uintptr_t sp = context.Esp;
#endif
    return sp >= low && sp < high && StackHoldsCode(sp, high, code) ? Found::Code : Found::Nothing;
}

// The threads of this process (the caller's excepted) that run code in `code` or will return
// into it; `modules`: those whose code the threads are likely in. They are held still together
// while they are looked at (each takes a while to stop under Wine, the longer the busier the
// machine: together, they stop in the time of one), and nothing meanwhile takes a lock or memory
// that one may hold.
std::vector<DWORD> ThreadsInCode(const std::vector<Span>& code, const std::vector<HMODULE>& modules) {
    struct Looked {
        HANDLE handle;
        DWORD id;
        uintptr_t low, high;  // its stack, when known
        bool held;
        Found found;
        uintptr_t unknown;
    };
    std::vector<Looked> threads;
    EachOtherThread(THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT | THREAD_QUERY_INFORMATION, [&](HANDLE thread, DWORD id) {
        Looked t{thread, id, 0, 0, false, Found::Unknown, 0};
        // A thread that starts in the code runs it, or will (one just made may not have run yet:
        // its stack holds nothing); so may one that has not started yet, whose start the system
        // does not know until it starts (under Wine).
        const uintptr_t start = StartOf(thread);
        if (!start || InSpans(code, start)) t.found = Found::Code;
        if (!StackOf(thread, t.low, t.high)) t.low = t.high = 0;
        threads.push_back(t);
        return true;
    });
    std::vector<CONTEXT> contexts(threads.size());
#ifdef _WIN64
    std::vector<UnwindTable> tables;
    for (HMODULE m : modules) tables.push_back(TableOf(m));
#else
    const int tables = 0;
    (void)modules;
#endif
    AcquireSRWLockShared(&g_nowhereLock);
    std::vector<uintptr_t> nowhere = g_nowhere;
    ReleaseSRWLockShared(&g_nowhereLock);
    // Code of a module not among the tables stops a look: the module is looked up once the threads
    // go on again, and the threads that met it are looked at again (a few times at most; one that
    // still meets such code then counts as in the code).
    for (int round = 0; round < 8; ++round) {
        for (Looked& t : threads)
            if (t.found == Found::Unknown) t.held = SuspendThread(t.handle) != DWORD(-1);  // not when it is ending
        for (size_t i = 0; i < threads.size(); ++i) {
            Looked& t = threads[i];
            if (t.found != Found::Unknown) continue;
            CONTEXT& c = contexts[i];
            c.ContextFlags = CONTEXT_CONTROL | CONTEXT_INTEGER;
            if (t.held && GetThreadContext(t.handle, &c))
                t.found = LookAt(c, t.low, t.high, tables, nowhere, code, t.unknown);
            else  // one that cannot be looked at is taken as in the code while it is there
                t.found = Alive(t.handle) ? Found::Code : Found::Nothing;
        }
        for (Looked& t : threads)
            if (t.held) ResumeThread(t.handle), t.held = false;
        bool again = false;
#ifdef _WIN64
        for (const Looked& t : threads) {
            if (t.found != Found::Unknown) continue;
            again = true;
            if (TableAt(tables, t.unknown) || std::find(nowhere.begin(), nowhere.end(), t.unknown) != nowhere.end())
                continue;
            HMODULE m = nullptr;
            if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                   reinterpret_cast<LPCWSTR>(t.unknown), &m))
                tables.push_back(TableOf(m));
            else
                nowhere.push_back(t.unknown);
        }
#endif
        if (!again) break;
    }
    AcquireSRWLockExclusive(&g_nowhereLock);
    if (nowhere.size() <= 64) g_nowhere = nowhere;
    ReleaseSRWLockExclusive(&g_nowhereLock);
    std::vector<DWORD> found;
    for (Looked& t : threads) {
        CloseHandle(t.handle);
        if (t.found != Found::Nothing) found.push_back(t.id);
    }
    return found;
}

}  // namespace

int OtherThreads() {
    int n = 0;
    EachOtherThread(0, [&n](HANDLE, DWORD id) {
        n += !Held(id);
        return false;
    });
    return n;
}

PluginModule::~PluginModule() { Unload(); }

bool PluginModule::Unload(double seconds) {
    if (!module_) return true;
    HMODULE module = static_cast<HMODULE>(module_);
    module_ = nullptr;
    std::vector<Span> code;
    AddCode(module, code);
    for (void* library : libraries_) AddCode(static_cast<HMODULE>(library), code);
    // The modules whose code the threads are likely in: these, the system's, the program's.
    std::vector<HMODULE> modules{module, GetModuleHandleA(nullptr)};
    for (void* library : libraries_) modules.push_back(static_cast<HMODULE>(library));
    for (const char* name : {"ntdll.dll", "kernelbase.dll", "kernel32.dll", "msvcrt.dll"})
        if (HMODULE m = GetModuleHandleA(name)) modules.push_back(m);
    // A thread may be on its way out of the code (a pool's worker that stays a few milliseconds for
    // more work, say): it is looked for again after a pause, each pause longer, until the time is up.
    const ULONGLONG end = GetTickCount64() + ULONGLONG(seconds * 1000);
    std::vector<DWORD> inside = ThreadsInCode(code, modules);
    for (DWORD pause = 1; !inside.empty() && GetTickCount64() < end; pause = std::min<DWORD>(pause * 2, 32)) {
        Sleep(pause);
        inside = ThreadsInCode(code, modules);
    }
    if (!inside.empty()) {
        AcquireSRWLockExclusive(&g_heldLock);
        g_held.insert(g_held.end(), inside.begin(), inside.end());
        ReleaseSRWLockExclusive(&g_heldLock);
        return false;
    }
    FreeLibrary(module);
    return true;
}

std::unique_ptr<PluginModule> PluginModule::Load(const std::string& path, std::string& error) {
    DWORD attrs = GetFileAttributesA(path.c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES) {
        error = "no such module: " + path + " (no such file)";
        return nullptr;
    }
    if (attrs & FILE_ATTRIBUTE_DIRECTORY) {
        error = path + " is a folder, not a module";
        return nullptr;
    }
    // Modules are loaded by full path; their own folder is searched for the libraries they link.
    char full[MAX_PATH];
    DWORD n = GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr);
    if (!n || n >= MAX_PATH) {
        error = "module path too long: " + path;
        return nullptr;
    }
    UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE h = LoadLibraryExA(full, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!h) error = LoadFailure(path, full, GetLastError());
    SetErrorMode(oldMode);
    TimingMark("load library");
    if (!h) return nullptr;
    std::unique_ptr<PluginModule> m(new PluginModule());
    m->path_ = full;
    m->module_ = h;
    // The libraries beside the module that it links go with it when it is unloaded.
    std::vector<std::string> imports;
    if (ImportsOfFile(full, imports))
        for (const std::string& name : imports)
            if (HMODULE library = GetModuleHandleA((FolderOf(full) + "\\" + name).c_str())) m->libraries_.push_back(library);

    for (int id : ResourceIds(h, "PIPL")) {
        const uint8_t* data; size_t size;
        if (!ResourceBytes(h, "PIPL", MAKEINTRESOURCEA(id), data, size)) continue;
        pluginapi::PiplInfo pipl;
        std::string why;
        if (!pluginapi::ParsePipl(data, size, pipl, &why)) {
            error = path + ": damaged PiPL resource " + std::to_string(id) + ": " + why;
            return nullptr;
        }
        if (pipl.Kind() != "8BFM") continue;  // not a filter
        FilterInfo f;
        f.fromPipl = true;
        f.resourceId = id;
        f.category = pipl.Category();
        f.name = pipl.Name();
        f.entryName = pipl.EntryPoint(IsWin64());
        // 'mode' flags: bit 15 bitmap, 14 grey, 13 indexed, 12 RGB, 11 CMYK ... (mode m at bit 15 - m).
        uint16_t flags = pipl.ModeFlags();
        for (int mode = 0; mode < 16; ++mode)
            if (flags & (0x8000 >> mode)) f.imageModes |= 1u << mode;
        m->filters_.push_back(f);
    }
    if (m->filters_.empty()) {
        for (int id : ResourceIds(h, "PIMI")) {
            const uint8_t* data; size_t size;
            if (!ResourceBytes(h, "PIMI", MAKEINTRESOURCEA(id), data, size)) continue;
            pluginapi::PimiInfo pimi;
            std::string why;
            if (!pluginapi::ParsePimi(data, size, pimi, &why)) {
                error = path + ": damaged PiMI resource " + std::to_string(id) + ": " + why;
                return nullptr;
            }
            FilterInfo f;
            f.resourceId = id;
            f.category = pimi.category;
            f.imageModes = pimi.imageModes;
            f.entryName = "ENTRYPOINT" + std::to_string(id);
            const uint8_t* mdata; size_t msize;
            if (ResourceBytes(h, "_8BFM", MAKEINTRESOURCEA(id), mdata, msize))
                pluginapi::ParseMenuName(mdata, msize, f.name, nullptr);
            // FILTEROUTSIDE n: a 16-bit flag, non-zero when the filter changes pixels outside the selection.
            if (ResourceBytes(h, "FILTEROUTSIDE", MAKEINTRESOURCEA(id), mdata, msize) && msize >= 2)
                f.writesOutside = (mdata[0] | mdata[1]) != 0;
            m->filters_.push_back(f);
        }
    }
    if (m->filters_.empty()) {
        error = path + " registers no filter (no PiPL or PiMI resource)";
        return nullptr;
    }
    int index = 0;
    for (auto& f : m->filters_) {
        f.index = index++;
        f.entry = reinterpret_cast<FilterEntryProc>(reinterpret_cast<void*>(GetProcAddress(h, f.entryName.c_str())));
    }
    return m;
}

FilterInfo* PluginModule::Entry(int n, std::string& error) {
    const std::string name = "ENTRYPOINT" + std::to_string(n);
    for (auto& f : filters_)
        if (f.entryName == name && f.entry) return &f;
    FARPROC proc = GetProcAddress(static_cast<HMODULE>(module_), name.c_str());
    if (!proc) {
        error = path_ + " has no export " + name + " (fhost list shows the filters it registers)";
        return nullptr;
    }
    FilterInfo f;
    f.index = int(filters_.size());
    f.listed = false;
    f.name = name;
    f.entryName = name;
    f.resourceId = n;
    f.entry = reinterpret_cast<FilterEntryProc>(reinterpret_cast<void*>(proc));
    filters_.push_back(f);
    return &filters_.back();
}

bool TakesImageMode(const FilterInfo& filter, int imageMode) {
    if (filter.imageModes == 0) return true;
    return imageMode >= 0 && imageMode < 32 && (filter.imageModes >> imageMode & 1u) != 0;
}

std::string ImageModeName(int imageMode) {
    static const char* const kNames[] = {"bitmap", "grey", "indexed", "rgb", "cmyk", "hsl", "hsb",
                                         "multichannel", "duotone", "lab", "grey16", "rgb48"};
    if (imageMode >= 0 && imageMode < int(sizeof kNames / sizeof kNames[0])) return kNames[imageMode];
    return "mode " + std::to_string(imageMode);
}

std::string ImageModeList(uint32_t imageModes) {
    if (imageModes == 0) return "any";
    std::string list;
    for (int m = 0; m < 32; ++m)
        if (imageModes >> m & 1u) list += (list.empty() ? "" : ", ") + ImageModeName(m);
    return list;
}

FilterInfo* PluginModule::Find(const std::string& key) {
    if (!key.empty() && std::all_of(key.begin(), key.end(), ::isdigit)) {
        size_t i = std::stoul(key);
        return i < filters_.size() ? &filters_[i] : nullptr;
    }
    auto strip = [](std::string s) {
        while (!s.empty() && (s.back() == '.' || s.back() == ' ')) s.pop_back();
        while (!s.empty() && s.front() == ' ') s.erase(s.begin());
        return s;
    };
    for (auto& f : filters_)
        if (f.name == key || strip(f.name) == strip(key)) return &f;
    return nullptr;
}

}  // namespace fhost
