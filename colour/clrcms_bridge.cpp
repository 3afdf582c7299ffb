// Binding, starting and stopping the profile library, its stand-ins, and the thread bracket.
#include "clrcms_bridge.h"
#include "clrcms_state.h"

#include <cstdio>
#include <cstring>

#include "controls/config.h"
#include "controls/ioutils.h"
#include "controls/loadstr.h"

namespace {

// Stand-ins: the library's arguments, a fixed failure.
#define CMS_SPROF_STUB(name, id, args, params, stub) \
    SpStatus WINAPI Stub##name params { return stub; }
CMS_SPROF_ENTRIES(CMS_SPROF_STUB)
#undef CMS_SPROF_STUB

// The stand-in starts also say "no instance".
SpStatus WINAPI StubStart(SpCms* cms, void*, void*)
{
    if (cms) *cms = 0;
    return SP_STATUS_STUB_NO_START;
}

SpStatus WINAPI StubStartEx(SpCms* cms, void*, void*, const CmsStartRecord*)
{
    if (cms) *cms = 0;
    return SP_STATUS_STUB_NO_START;
}

CmsEntryTable StubTable()
{
    CmsEntryTable t;
#define CMS_SPROF_BIND_STUB(name, id, args, params, stub) t.name = Stub##name;
    CMS_SPROF_ENTRIES(CMS_SPROF_BIND_STUB)
#undef CMS_SPROF_BIND_STUB
    t.SpInitialize = StubStart;
    t.SpInitializeEx = StubStartEx;
    return t;
}

// Only a folder that names its drive or server can hold the library: a relative folder would be
// resolved against the current folder, which whoever starts the host program chooses.
bool IsAbsoluteFolder(const char* p)
{
    auto sep = [](char c) { return c == '\\' || c == '/'; };
    if (((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z')) && p[1] == ':' && sep(p[2])) return true;
    return sep(p[0]) && sep(p[1]) && p[2] && !sep(p[2]);
}

void ReleaseLibrary()
{
    clrcms::State& g = clrcms::Globals();
    if (g.library) FreeLibrary(g.library);
    g.library = nullptr;
    g.entries = clrcms::StubEntries();
}

}  // namespace

namespace clrcms {

CmsEntryTable StubEntries()
{
    return StubTable();
}

void BridgeRelease()
{
    if (Globals().cms) CmsStop();
    else ReleaseLibrary();
}

void BridgeForget()
{
    State& g = Globals();
    BridgeRelease();
    g.startFailed = 0;
    g.cms = 0;
}

}  // namespace clrcms

using clrcms::Globals;

extern "C" {

const CmsEntryTable* CmsEntries(void)
{
    return &Globals().entries;
}

int CmsLibraryPath(char* buffer)
{
    if (!buffer) return 0;
    char folder[kPathMax];
    char name[kTextLoadMax];
    if (ConfigGetProgramsDir(folder, sizeof folder) <= 0 || !IsAbsoluteFolder(folder)) return 0;
    if (LoadTextInto(CMS_IDS_LIBRARY_NAME, name, sizeof name) <= 0) return 0;
    char path[kPathMax];
    int n = std::snprintf(path, sizeof path, "%s%s", folder, name);
    if (n <= 0 || n >= int(sizeof path)) return 0;
    std::memcpy(buffer, path, size_t(n) + 1);
    return 1;
}

int CmsLoadLibrary(void)
{
    clrcms::State& g = Globals();
    // One binding at a time: a library bound before is let go first.
    if (g.cms) CmsStop();
    ReleaseLibrary();

    char path[kPathMax];
    if (!CmsLibraryPath(path)) return 0;

    HMODULE module = LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module) return 0;
    g.library = module;
    // Each entry by the name in the string table; one the library lacks keeps its stand-in.
#define CMS_SPROF_BIND(entry, id, args, params, stub)                                              \
    if (FARPROC p = GetProcAddress(module, LoadText(id)))                                          \
        g.entries.entry = reinterpret_cast<entry##Fn>(reinterpret_cast<void*>(p));
    CMS_SPROF_ENTRIES(CMS_SPROF_BIND)
#undef CMS_SPROF_BIND
    return 1;
}

int CmsStart(void)
{
    clrcms::State& g = Globals();
    CmsLoadLibrary();
    CmsStartRecord record;
    record.size = CMS_START_RECORD_SIZE;
    record.instance = LoadTextInstance();
    SpCms cms = 0;
    SpStatus status = g.entries.SpInitializeEx(&cms, nullptr, nullptr, &record);
    g.initThread = GetCurrentThreadId();
    // A start that gives no instance counts as refused too: it is not tried again either.
    if (status != SP_STATUS_OK || !cms) {
        g.cms = 0;
        g.startFailed = 1;
        return 0;
    }
    g.cms = cms;
    return 1;
}

int CmsEnsureStarted(void)
{
    clrcms::State& g = Globals();
    if (!g.cms && !g.startFailed) CmsStart();
    return g.cms != 0;
}

void CmsStop(void)
{
    clrcms::State& g = Globals();
    g.entries.SpTerminate(&g.cms);
    g.cms = 0;
    ReleaseLibrary();
}

int CmsAvailable(void)
{
    clrcms::State& g = Globals();
    if (!g.cms && !g.startFailed && g.profilePresent) CmsStart();
    return g.cms != 0 && g.profilePresent ? 1 : 0;
}

SpCms CmsHandle(void)
{
    return Globals().cms;
}

int CmsStartFailed(void)
{
    return Globals().startFailed;
}

HMODULE CmsLibraryModule(void)
{
    return Globals().library;
}

int CmsThreadBegin(void)
{
    clrcms::State& g = Globals();
    if (GetCurrentThreadId() == g.initThread) return 0;
    return g.entries.SpInitThread(g.cms, nullptr, nullptr) == SP_STATUS_OK ? 1 : 0;
}

void CmsThreadEnd(int begun)
{
    clrcms::State& g = Globals();
    if (begun) g.entries.SpTermThread(g.cms);
}

}  // extern "C"
