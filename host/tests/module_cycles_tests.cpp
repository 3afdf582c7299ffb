// Every module as a paint program uses it through a long day: loaded, run on a small picture and
// unloaded, again and again, in one process. Nothing may grow from one cycle to the next: the
// process's TLS indexes (it has about a thousand; a module that kept one per load made the next
// pooled run hang after as many uses), its handles, its threads, its memory. Each filter that
// splits its work runs with a pool of four threads, so that its helpers and their thread-local
// state come and go with every cycle.
//
// MODULE_CYCLES sets the cycles per case (default 150; a run by hand takes thousands: a process has
// about a thousand TLS indexes).
#include "host.h"
#include "maker_host.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <tlhelp32.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace fhost;

namespace {

// What a process holds, each read so that a leak shows as growth.
struct Holdings {
    DWORD tlsIndex = 0;      // the index a new TlsAlloc gets: the lowest free one
    uintptr_t handle = 0;    // the value a new handle gets: the lowest free one
    int threads = 0;
    size_t heaps = 0;
    size_t heapBytes = 0;    // in use in every heap of the process
    size_t committed = 0;    // private memory committed

    static Holdings Now() {
        Holdings h;
        h.tlsIndex = TlsAlloc();
        TlsFree(h.tlsIndex);
        HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        h.handle = reinterpret_cast<uintptr_t>(event);
        CloseHandle(event);
        h.threads = ThreadCount();
        std::vector<HANDLE> heaps(64);
        for (DWORD n; (n = GetProcessHeaps(DWORD(heaps.size()), heaps.data())) != heaps.size();) heaps.resize(n);
        h.heaps = heaps.size();
        for (size_t i = 0; i < heaps.size(); ++i) {
            PROCESS_HEAP_ENTRY entry{};
            if (!HeapLock(heaps[i])) continue;
            while (HeapWalk(heaps[i], &entry))
                if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) h.heapBytes += entry.cbData;
            HeapUnlock(heaps[i]);
        }
        MEMORY_BASIC_INFORMATION m;
        const char* at = nullptr;
        while (VirtualQuery(at, &m, sizeof m) == sizeof m) {
            if (m.State == MEM_COMMIT && m.Type == MEM_PRIVATE) h.committed += m.RegionSize;
            const char* next = static_cast<const char*>(m.BaseAddress) + m.RegionSize;
            if (next <= at) break;
            at = next;
        }
        return h;
    }

    static int ThreadCount() {
        HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
        if (snapshot == INVALID_HANDLE_VALUE) return -1;
        THREADENTRY32 entry{};
        entry.dwSize = sizeof entry;
        int n = 0;
        for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
            if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++n;
        CloseHandle(snapshot);
        return n;
    }
};

int Cycles() {
    const char* text = std::getenv("MODULE_CYCLES");
    const int n = text ? std::atoi(text) : 0;
    return n > 10 ? n : 150;
}

struct Case {
    const char* module;
    const char* filter;  // name, or "" for the first
    Mode mode;
    bool pooled;         // splits its work on the module's pool
};

class ModuleCycles : public ::testing::TestWithParam<Case> {
protected:
    static void SetUpTestSuite() {
        std::string error;
        ASSERT_TRUE(EnsureMakerConfiguration(fhost_test::TempDir("cycles-config"), error)) << error;
        folder_ = new std::string(fhost_test::TempDir("cycles"));
        // NUX3QX_MX's stored settings (kept beside the module) choose the Gaussian at its widest,
        // whose parts take the pool's scratch memory.
        for (const char* file : {"NUX3QXHUB.dll", "NUX3QX_MX.8bf", "NUX3QX_PX.8bf", "NUX3QX_RX.PRS"})
            ASSERT_TRUE(CopyFileA(fhost_test::BinPath(file).c_str(), (*folder_ + "\\" + file).c_str(), FALSE)) << file;
        const auto r = fhost_test::RunProcess("\"" + fhost_test::BinPath("nx_mx_settings.exe") + "\" \"" + *folder_ +
                                              "\" gaus 1000");
        ASSERT_EQ(r.exitCode, 0) << r.output;
        SetEnvironmentVariableA("FILTER_THREADS", "4");
    }
    static void TearDownTestSuite() {
        SetEnvironmentVariableA("FILTER_THREADS", nullptr);
        delete folder_;
        folder_ = nullptr;
    }
    static std::string ModulePath(const std::string& name) {
        return name.rfind("NUX3QX", 0) == 0 ? *folder_ + "\\" + name : fhost_test::BinPath(name);
    }
    static std::string* folder_;
};
std::string* ModuleCycles::folder_ = nullptr;

// Waits until no more than `threads` threads are left (those of a pool end soon after their module
// is gone, not at once); the holdings then.
Holdings Settled(int threads) {
    Holdings h = Holdings::Now();
    for (int wait = 0; wait < 100 && h.threads > threads; ++wait) {
        Sleep(20);
        h = Holdings::Now();
    }
    return h;
}

TEST_P(ModuleCycles, LoadRunUnloadLeavesNothingBehind) {
    const Case& c = GetParam();
    const std::string path = ModulePath(c.module);
    // Brant keeps a picture under 2 MB on the host's thread: its pictures are just over that.
    const bool brant = std::string(c.module).rfind("Brant", 0) == 0;
    const int width = brant ? 1280 : 640;
    const int height = brant ? int((2300u * 1024u) / (1280u * PlanesOf(c.mode))) + 1 : 480;
    const Image picture = GenerateSample(width, height, c.mode);
    // A selection for the filters that want one (Glass and Vardane in their maker's program).
    Image mask;
    ASSERT_TRUE(MakeImage(width, height, Mode::Grey, mask));
    for (int y = 0; y < height; ++y)
        for (int x = width / 8; x < width - width / 8; ++x) mask.row(y)[x] = 255;
    const ImageView maskView(mask);
    MakerHost maker(true);
    const bool forMaker = IsMakerModule(path);
    const int threadsBefore = Holdings::ThreadCount();
    int peakThreads = 0;
    // The filter's parameters, which the program keeps from one use to the next (as it does to
    // repeat the last filter).
    Handle parameters = nullptr;
    // One cycle: what a paint program does at each use of a filter.
    auto cycle = [&](int n) {
        std::string error;
        auto module = PluginModule::Load(path, error);
        ASSERT_TRUE(module) << "cycle " << n << ": " << error;
        FilterInfo* filter = *c.filter ? module->Find(c.filter) : &module->filters()[0];
        ASSERT_TRUE(filter) << c.filter;
        filter->parameters = parameters;
        Image work = picture;
        RunOptions options;
        if (forMaker) {
            options.mask = &maskView;
            options.bindHost = [&](FilterRecord& r, const ImageView& doc, const ImageView* m) { maker.BeginRun(r, doc, m); };
        }
        const RunResult result = RunFilter(*module, *filter, work, options);
        ASSERT_EQ(result.result, 0) << "cycle " << n << ": " << result.hostError << DescribeResult(result.result);
        ASSERT_NE(work.pixels, picture.pixels) << "cycle " << n << ": the filter changed nothing";
        if (n % 50 < 2) peakThreads = std::max(peakThreads, Holdings::ThreadCount());
        parameters = filter->parameters;
    };
    // The first cycles load what stays (system libraries, the host's own tables); then the count starts.
    for (int n = 0; n < 10; ++n) {
        cycle(n);
        if (HasFatalFailure()) return;
    }
    const Holdings before = Settled(threadsBefore);
    const int cycles = Cycles();
    for (int n = 10; n < cycles; ++n) {
        cycle(n);
        if (HasFatalFailure()) return;
    }
    const Holdings after = Settled(threadsBefore);
    const int counted = cycles - 10;
    EXPECT_EQ(after.tlsIndex, before.tlsIndex) << "TLS indexes kept over " << counted << " cycles";
    // A few handles and blocks may come and go with the system's own bookkeeping; a leak of one a
    // cycle is hundreds.
    EXPECT_LE(after.handle, before.handle + 8 * 4) << "handles kept over " << counted << " cycles";
    EXPECT_LE(after.threads, threadsBefore) << "threads kept over " << counted << " cycles";
    EXPECT_EQ(after.heaps, before.heaps) << "heaps kept over " << counted << " cycles";
    EXPECT_LE(after.heapBytes, before.heapBytes + 4096) << "heap memory kept over " << counted << " cycles";
    EXPECT_LE(after.committed, before.committed + 256 * 1024) << "memory committed over " << counted << " cycles";
    if (c.pooled) {
        EXPECT_GT(peakThreads, threadsBefore) << "the filter's pool never ran";
    }
}

const Case kCases[] = {
    {"TestInvert.8bf", "", Mode::RGB, false},
    {"BrantRGB.8bf", "", Mode::RGB, true},
    {"BrantGS.8bf", "", Mode::Grey, true},
    {"BrantCMY.8bf", "", Mode::CMYK, true},
    {"QORVA62.8bf", "Glass", Mode::RGB, true},
    {"QORVA62.8bf", "Vardane", Mode::Grey, true},
    {"QORVA62.8bf", "Ornavel", Mode::RGB, false},
    {"NUX3QX_MX.8bf", "", Mode::RGB, true},
    {"NUX3QX_PX.8bf", "", Mode::RGB, true},
};

std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
    std::string name = info.param.module;
    name = name.substr(0, name.find('.')) + info.param.filter;
    for (char& ch : name)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(EveryModule, ModuleCycles, ::testing::ValuesIn(kCases), CaseName);

}  // namespace
