// The thread functions that every module links in place of the MinGW-w64 thread library
// (module_threads.cpp), tried inside a module that links them as the filter modules do
// (probe_module.cpp): locks plain and recursive, conditions, static locals and std::call_once with
// a function that throws, each on several threads, through the C++ library; and a key's values at
// a thread's end and at the module's unloading. (This program cannot link them itself: GoogleTest
// brings the MinGW-w64 thread library along.)
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace {

std::string ProbeModulePath() {
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string p(path, n);
    return p.substr(0, p.find_last_of("\\/") + 1) + "module_threads_probe.dll";
}

DWORD NextTlsIndex() {
    const DWORD index = TlsAlloc();
    TlsFree(index);
    return index;
}

// Each case of the module in a fresh load of it: 0 right, 1 wrong (and why), 2 deadlocked (threads
// stuck in the module, which then stays loaded). The old functions took a recursive lock as a plain
// one (its owner's second lock deadlocked), and an error-checking one too, and left a once whose
// function threw running for ever.
TEST(ModuleThreads, LocksConditionsAndOnceInAModule) {
    struct Case {
        const char* name;
        const char* probe;
    };
    const Case cases[] = {
        {"a plain lock lets one thread in at a time", "ProbePlainLock"},
        {"a recursive lock is taken again by its owner, and by no other thread meanwhile", "ProbeRecursiveLock"},
        {"a recursive lock refuses a depth it cannot keep and a release by another thread",
         "ProbeRecursiveLockLimits"},
        {"an error-checking lock answers its owner's second lock and others' releases", "ProbeErrorCheckLock"},
        {"threads take turns through a condition", "ProbeConditionTurns"},
        {"the C++ library's condition over its recursive lock opens a gate", "ProbeConditionOverARecursiveLock"},
        {"a static local reached by every thread at once is made once", "ProbeStaticLocal"},
        {"std::call_once runs again after a throw, on many threads", "ProbeCallOnceThatThrows"},
        {"std::call_once runs again after a throw, in turn", "ProbeCallOnceInTurn"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HMODULE module = LoadLibraryA(ProbeModulePath().c_str());
        ASSERT_TRUE(module) << ProbeModulePath();
        using Probe = int (*)(char*, int);
        const auto probe = reinterpret_cast<Probe>(reinterpret_cast<void*>(GetProcAddress(module, c.probe)));
        ASSERT_TRUE(probe) << c.probe;
        char why[512] = "";
        const int answer = probe(why, sizeof why);
        EXPECT_NE(answer, 2) << "deadlocked";
        EXPECT_EQ(answer == 1 ? std::string(why) : std::string(), "");
        if (answer != 2) FreeLibrary(module);
    }
}

CRITICAL_SECTION g_toldLock;
std::vector<std::pair<void*, DWORD>> g_told;  // value, thread

void Tell(void* value) {
    EnterCriticalSection(&g_toldLock);
    g_told.emplace_back(value, GetCurrentThreadId());
    LeaveCriticalSection(&g_toldLock);
}

std::vector<std::pair<void*, DWORD>> TakeTold() {
    EnterCriticalSection(&g_toldLock);
    std::vector<std::pair<void*, DWORD>> told;
    told.swap(g_told);
    LeaveCriticalSection(&g_toldLock);
    return told;
}

using Keep = int (*)(void (*)(void*), void*);

struct Keeper {
    Keep keep;
    void* value;
    HANDLE kept, leave;
    int result;
};

DWORD WINAPI KeeperMain(void* p) {
    auto* k = static_cast<Keeper*>(p);
    k->result = k->keep(Tell, k->value);
    SetEvent(k->kept);
    WaitForSingleObject(k->leave, INFINITE);
    return 0;
}

// A value a thread keeps under the module's key is given back once, by the key's destructor: on the
// thread when it ends, or on the unloading thread when the module is unloaded while the thread is
// still there (or is the unloading thread). The module leaves no TLS index behind.
TEST(ModuleThreads, KeysAreGivenBackAtTheThreadsEndOrAtUnloading) {
    InitializeCriticalSection(&g_toldLock);
    enum class Where { kEndedBefore, kStillThere, kTheUnloadingThread };
    struct Case {
        const char* name;
        Where where;
    };
    const Case cases[] = {
        {"the thread ends first", Where::kEndedBefore},
        {"the thread is still there", Where::kStillThere},
        {"the unloading thread keeps it", Where::kTheUnloadingThread},
    };
    int value = 0;
    for (int cycle = 0; cycle < 3; ++cycle)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", cycle " + std::to_string(cycle));
            const DWORD index = NextTlsIndex();
            HMODULE module = LoadLibraryA(ProbeModulePath().c_str());
            ASSERT_TRUE(module) << ProbeModulePath();
            const auto keep = reinterpret_cast<Keep>(reinterpret_cast<void*>(GetProcAddress(module, "ProbeKeep")));
            ASSERT_TRUE(keep);
            TakeTold();
            Keeper keeper{keep, &value, CreateEventW(nullptr, TRUE, FALSE, nullptr),
                          CreateEventW(nullptr, TRUE, FALSE, nullptr), -1};
            DWORD keeperId = GetCurrentThreadId();
            HANDLE thread = nullptr;
            if (c.where == Where::kTheUnloadingThread) {
                keeper.result = keep(Tell, &value);
            } else {
                thread = CreateThread(nullptr, 0, KeeperMain, &keeper, 0, &keeperId);
                ASSERT_TRUE(thread);
                ASSERT_EQ(WaitForSingleObject(keeper.kept, 60000), WAIT_OBJECT_0);
            }
            EXPECT_EQ(keeper.result, 0);
            EXPECT_TRUE(TakeTold().empty()) << "given back while kept";
            if (c.where == Where::kEndedBefore) {
                SetEvent(keeper.leave);
                ASSERT_EQ(WaitForSingleObject(thread, 60000), WAIT_OBJECT_0);
            }
            const auto atEnd = TakeTold();
            FreeLibrary(module);
            const auto atUnload = TakeTold();
            ASSERT_FALSE(GetModuleHandleA("module_threads_probe.dll")) << "not unloaded (held by stuck threads?)";
            if (c.where == Where::kStillThere) {
                SetEvent(keeper.leave);
                ASSERT_EQ(WaitForSingleObject(thread, 60000), WAIT_OBJECT_0);
                EXPECT_TRUE(TakeTold().empty()) << "given back again when the thread ended";
            }
            const bool first = c.where == Where::kEndedBefore;
            const auto& given = first ? atEnd : atUnload;
            EXPECT_TRUE((first ? atUnload : atEnd).empty());
            ASSERT_EQ(given.size(), 1u);
            EXPECT_EQ(given[0].first, &value);
            EXPECT_EQ(given[0].second, first ? keeperId : GetCurrentThreadId());
            if (thread) CloseHandle(thread);
            CloseHandle(keeper.kept);
            CloseHandle(keeper.leave);
            EXPECT_EQ(NextTlsIndex(), index) << "a TLS index left behind";
        }
    DeleteCriticalSection(&g_toldLock);
}

}  // namespace
