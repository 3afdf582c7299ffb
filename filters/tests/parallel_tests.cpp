// The worker pool and the bevel engine on it: every part runs once, nested and stopped pools,
// and Glass and Vardane giving the same bytes with 1, 3 and 7 threads on an odd-sized picture.
#include <gtest/gtest.h>

#include <windows.h>
#include <tlhelp32.h>

#include <string.h>

#include <algorithm>
#include <atomic>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "filters/bevel.h"
#include "filters/driver.h"
#include "workpool.h"
#include "test_host.h"

namespace {

// Runs the body with FILTER_THREADS at n (a fresh pool reads it), then puts the variable back.
template <class Body>
void WithThreads(const char* n, const Body& body) {
    char old[32] = {};
    const bool had = GetEnvironmentVariableA("FILTER_THREADS", old, sizeof old) > 0;
    workpool::Stop();
    SetEnvironmentVariableA("FILTER_THREADS", n);
    body();
    workpool::Stop();
    SetEnvironmentVariableA("FILTER_THREADS", had ? old : nullptr);
}

TEST(WorkPool, EveryPartRunsOnceWhateverTheThreadCount) {
    for (const char* threads : {"1", "3", "7"})
        for (int parts : {0, 1, 2, 7, 101}) {
            SCOPED_TRACE(std::string(threads) + " threads, " + std::to_string(parts) + " parts");
            WithThreads(threads, [&] {
                EXPECT_EQ(workpool::Threads(), atoi(threads));
                std::vector<std::atomic<int>> runs(size_t(parts) + 1);
                for (int round = 0; round < 3; ++round)
                    workpool::Run(parts, [&](int part) { runs[size_t(part)] += 1; });
                for (int part = 0; part < parts; ++part) EXPECT_EQ(runs[size_t(part)].load(), 3) << part;
                EXPECT_EQ(runs[size_t(parts)].load(), 0);
            });
        }
}

TEST(WorkPool, ThreadCountFromTheEnvironmentOrTheProcessors) {
    // The processors this process may run on (a test run pinned to a few gets those few).
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    int cores = int(info.dwNumberOfProcessors);
    DWORD_PTR mine = 0, system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &mine, &system) && mine) {
        int allowed = 0;
        for (; mine; mine &= mine - 1) ++allowed;
        cores = std::min(cores, allowed);
    }
    cores = std::min(64, std::max(1, cores));
    struct Case {
        const char* value;
        int threads;
    };
    const Case cases[] = {{"1", 1}, {"5", 5}, {"64", 64}, {"200", 64}, {"0", cores}, {"-3", cores},
                          {"4x", cores}, {"", cores}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        WithThreads(c.value, [&] { EXPECT_EQ(workpool::Threads(), c.threads); });
    }
}

TEST(WorkPool, NestedRunsStopAndStartAgain) {
    WithThreads("3", [] {
        std::atomic<int> inner{0};
        // A Run inside a part runs its parts on that part's thread.
        workpool::Run(4, [&](int) {
            const DWORD self = GetCurrentThreadId();
            workpool::Run(5, [&](int) {
                EXPECT_EQ(GetCurrentThreadId(), self);
                inner += 1;
            });
        });
        EXPECT_EQ(inner.load(), 20);
        EXPECT_LE(workpool::LiveWorkers(), 2);
        workpool::Stop();
        EXPECT_EQ(workpool::LiveWorkers(), 0);
        std::atomic<int> again{0};
        workpool::Run(9, [&](int) { again += 1; });
        EXPECT_EQ(again.load(), 9);
        EXPECT_LE(workpool::LiveWorkers(), 2);
    });
    EXPECT_EQ(workpool::LiveWorkers(), 0);
}

// The thread of each part of a job that keeps them all busy at once (each part waits until
// `parts` parts run together).
std::vector<DWORD> ThreadsOfABusyJob(int parts) {
    std::atomic<int> running{0};
    std::vector<DWORD> threads(size_t(parts), 0);
    workpool::Run(parts, [&](int part) {
        threads[size_t(part)] = GetCurrentThreadId();
        running += 1;
        for (int i = 0; i < 20000 && running.load() < parts; ++i) Sleep(1);
    });
    return threads;
}

size_t Distinct(std::vector<DWORD> threads) {
    std::sort(threads.begin(), threads.end());
    return size_t(std::unique(threads.begin(), threads.end()) - threads.begin());
}

// The threads of this process now.
std::vector<DWORD> ProcessThreads() {
    std::vector<DWORD> ids;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return ids;
    THREADENTRY32 entry;
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        if (entry.th32OwnerProcessID == GetCurrentProcessId()) ids.push_back(entry.th32ThreadID);
    CloseHandle(snapshot);
    return ids;
}

// Every thread of the count takes part, and a run after Stop is done by threads that were there
// before it: they are made once, not for every run.
TEST(WorkPool, EveryThreadWorksAndTheThreadsStayBetweenRuns) {
    WithThreads("3", [] {
        EXPECT_EQ(Distinct(ThreadsOfABusyJob(3)), 3u);
        workpool::Stop();
        EXPECT_EQ(workpool::LiveWorkers(), 0);
        const std::vector<DWORD> before = ProcessThreads();
        const std::vector<DWORD> second = ThreadsOfABusyJob(3);
        EXPECT_EQ(Distinct(second), 3u);
        for (DWORD id : second)
            EXPECT_NE(std::find(before.begin(), before.end(), id), before.end()) << "thread " << id << " is new";
    });
}

// Warm calls the helpers before there is a job: they wait for the next one and take their parts
// of it. With one thread there is none to call.
TEST(WorkPool, WarmCallsTheHelpersAheadOfAJob) {
    WithThreads("4", [] {
        workpool::Warm();
        EXPECT_GT(workpool::LiveWorkers(), 0);
        EXPECT_EQ(Distinct(ThreadsOfABusyJob(4)), 4u);
    });
    WithThreads("1", [] {
        workpool::Warm();
        EXPECT_EQ(workpool::LiveWorkers(), 0);
    });
}

// A job split as the one before it has each part on the thread that had it then (the part's
// memory is still in that processor's caches); the caller keeps part 0. Each job keeps all its
// parts busy at once, so no thread can take another's part first. Jobs that follow at once find
// the helpers still waiting; after a pause longer than they wait, every helper has gone back to
// the pool and comes back, in any order, for the next job. (A thread the system holds back long
// enough goes back to the pool too, so most, not all, must match.)
TEST(WorkPool, EachPartGoesBackToItsThreadJobAfterJob) {
    for (DWORD pause : {0u, 10u})
        WithThreads("4", [&] {
            std::vector<DWORD> last;
            int same = 0, pairs = 0;
            for (int job = 0; job < 12; ++job) {
                const std::vector<DWORD> threads = ThreadsOfABusyJob(4);
                EXPECT_EQ(threads[0], GetCurrentThreadId());
                if (!last.empty())
                    for (size_t p = 0; p < 4; ++p) {
                        ++pairs;
                        same += threads[p] == last[p];
                    }
                last = threads;
                Sleep(pause);
            }
            EXPECT_GE(same, pairs * 3 / 4) << same << " of " << pairs << " parts on the same thread as before, "
                                           << pause << " ms between jobs";
        });
}

// Touching pages keeps what they hold, for any thread count, size and start within a page.
TEST(WorkPool, TouchingPagesKeepsTheirBytes) {
    for (const char* threads : {"1", "3", "7"})
        WithThreads(threads, [&] {
            for (size_t bytes : {size_t(1), size_t(4095), size_t(4097), size_t(3 * 4096 + 5), size_t(2 << 20)})
                for (size_t offset : {size_t(0), size_t(1), size_t(4095)}) {
                    std::vector<uint8_t> memory(bytes + offset);
                    for (size_t k = 0; k < memory.size(); ++k) memory[k] = uint8_t(k * 7 + 3);
                    const std::vector<uint8_t> before = memory;
                    workpool::TouchPages(memory.data() + offset, bytes);
                    ASSERT_EQ(memory, before) << threads << " threads, " << bytes << " bytes at " << offset;
                }
        });
}

// A part's exception reaches the caller, as it would had the caller done the parts in turn: after
// every other part has run, with its own type, on one thread and on several.
TEST(WorkPool, APartThatThrowsReachesTheCallerAfterTheOthersRan) {
    for (const char* threads : {"1", "3"}) {
        SCOPED_TRACE(threads);
        WithThreads(threads, [] {
            std::atomic<int> runs{0};
            try {
                workpool::Run(12, [&](int part) {
                    runs += 1;
                    if (part == 5) throw std::bad_alloc();
                    if (part == 9) throw std::runtime_error("part 9");
                });
                ADD_FAILURE() << "the failure was lost";
            } catch (const std::bad_alloc&) {
            } catch (const std::runtime_error&) {
                // Either part may fail first when the parts run side by side.
            }
            EXPECT_EQ(runs.load(), 12);
            std::atomic<int> again{0};
            workpool::Run(3, [&](int) { again += 1; });  // the next run starts clean
            EXPECT_EQ(again.load(), 3);
            // A part made to fail from outside (the tests' hook) fails the same way.
            workpool::SetPartHook([](int part) {
                if (part == 2) throw std::bad_alloc();
            });
            EXPECT_THROW(workpool::Run(4, [](int) {}), std::bad_alloc);
            workpool::SetPartHook(nullptr);
        });
    }
}

// The workers stay between the continue calls of a run, and are gone once it finishes or fails.
TEST(WorkPool, NoWorkerOutlivesARun) {
    WithThreads("4", [] {
        for (bool advance : {true, false}) {
            SCOPED_TRACE(advance ? "advanceState" : "continue loop");
            TestHost host(77, 101, 3);
            host.offerAdvance = advance;
            host.FillMaskEllipse(38, 50, 30, 40);
            host.UseBevel(kFilterGlass, BevelValues(kFilterGlass, "20, 70, 2, 50, 3, 1, 65, 40, 135, 50"));
            int workingCalls = 0;
            host.afterCall = [&](int16_t selector, int16_t) {
                if (selector == filterSelectorFinish) {
                    EXPECT_EQ(workpool::LiveWorkers(), 0);
                }
                if (selector == filterSelectorContinue && workpool::LiveWorkers() > 0) ++workingCalls;
            };
            ASSERT_EQ(host.Run(kFilterGlass), 0);
            EXPECT_GT(workingCalls, 0);
            EXPECT_EQ(workpool::LiveWorkers(), 0);
        }
        // A run that fails lets them go too.
        TestHost host(77, 101, 3);
        host.FillMaskEllipse(38, 50, 30, 40);
        host.UseBevel(kFilterGlass, BevelValues(kFilterGlass, "20, 70, 2, 50, 3, 1, 65, 40, 135, 50"));
        int asked = 0;
        host.abort = [&] { return ++asked > 120; };
        EXPECT_EQ(host.Run(kFilterGlass), kResultCancel);
        EXPECT_EQ(workpool::LiveWorkers(), 0);
    });
}

// A part that fails in the middle of a run ends the run with the filter's error, never with a
// picture reported as done: out of memory as such, any other failure as a failed run.
TEST(WorkPool, AFailedPartFailsTheFilterRun) {
    struct Case {
        void (*hook)(int);
        int16_t result;
    } cases[] = {{[](int part) { if (part == 1) throw std::bad_alloc(); }, kResultNoMemory},
                 {[](int part) { if (part == 1) throw std::runtime_error("failed"); }, kResultFailed}};
    WithThreads("4", [&] {
        for (const Case& c : cases)
            for (int32_t filter : {kFilterGlass, kFilterVardane}) {
                const char* values = filter == kFilterGlass ? "20, 70, 2, 50, 3, 1, 65, 40, 135, 50"
                                                            : "20, 30, 3, 0, 60, 30, 135, 45";
                TestHost host(77, 101, 3);
                host.FillMaskEllipse(38, 50, 30, 40);
                host.UseBevel(filter, BevelValues(filter, values));
                workpool::SetPartHook(c.hook);
                const int16_t result = host.Run(filter);
                workpool::SetPartHook(nullptr);
                EXPECT_EQ(result, c.result) << filter;
                EXPECT_EQ(workpool::LiveWorkers(), 0);
                // The module is ready for the next run.
                TestHost again(77, 101, 3);
                again.FillMaskEllipse(38, 50, 30, 40);
                again.UseBevel(filter, BevelValues(filter, values));
                EXPECT_EQ(again.Run(filter), 0) << filter;
            }
    });
}

// A worker nobody asks for leaves the module by itself (a host that stopped calling in the middle
// of a run).
TEST(WorkPool, IdleWorkersLeaveByThemselves) {
    WithThreads("3", [] {
        workpool::Run(6, [](int) {});
        EXPECT_LE(workpool::LiveWorkers(), 2);
        for (int i = 0; i < 200 && workpool::LiveWorkers() > 0; ++i) Sleep(100);
        EXPECT_EQ(workpool::LiveWorkers(), 0);
        std::atomic<int> runs{0};
        workpool::Run(6, [&](int) { runs += 1; });  // and come back when asked
        EXPECT_EQ(runs.load(), 6);
        EXPECT_EQ(Distinct(ThreadsOfABusyJob(3)), 3u);
    });
}

// The arrays, cleared on the pool: every element 0 whatever the heap gave back (its blocks are
// dirtied and freed first), for any thread count and row counts around the parts' sizes.
TEST(BevelThreads, ArraysComeZeroFilledWithAnyThreadCount) {
    for (const char* threads : {"1", "3", "7"}) {
        WithThreads(threads, [&] {
            for (int rows : {1, 7, 8, 9, 61, 301}) {
                for (int unit : {1, 4}) {
                    SCOPED_TRACE(std::string(threads) + " threads, " + std::to_string(rows) + " rows, " +
                                 std::to_string(unit) + "-byte elements");
                    BevelArray* dirty = unit == 1 ? ByteArrayAlloc(53, rows, 3) : IntArrayAlloc(53, rows, 3);
                    ASSERT_NE(dirty, nullptr);
                    const size_t rowBytes = size_t(53) * 3 * unit;
                    for (int r = 0; r < rows; ++r) memset(dirty->rowTable[r], 0xA5, rowBytes);
                    BevelArrayFree(dirty);
                    BevelArray* a = unit == 1 ? ByteArrayAlloc(53, rows, 3) : IntArrayAlloc(53, rows, 3);
                    ASSERT_NE(a, nullptr);
                    EXPECT_EQ(a->rows, rows);
                    size_t nonZero = 0;
                    for (int r = 0; r < rows; ++r) {
                        ASSERT_NE(a->rowTable[r], nullptr);
                        for (size_t i = 0; i < rowBytes; ++i) nonZero += ByteRow(a, r)[i] != 0;
                    }
                    EXPECT_EQ(nonZero, 0u);
                    BevelArrayFree(a);
                }
            }
            EXPECT_EQ(IntArrayAlloc(32767, 3, 32767), nullptr);  // rows past 2 GB
        });
    }
}

// Glass and Vardane over a 77 x 101 picture with a ramp and an elliptical selection.
std::vector<uint8_t> BevelBytes(int32_t type, int planes, int smoothness, int dropOff, int width, bool advance,
                                const char* threads) {
    std::vector<uint8_t> out;
    WithThreads(threads, [&] {
        TestHost host(77, 101, planes);
        host.offerAdvance = advance;
        for (int y = 0; y < host.height; ++y)
            for (int x = 0; x < host.width; ++x)
                for (int k = 0; k < planes; ++k) host.At(x, y, k) = uint8_t((x * 7 + y * 3 + k * 50) & 0xFF);
        host.FillMaskEllipse(40, 47, 25, 33);
        const char* values =
            type == kFilterGlass ? "20, 70, 2, 50, 3, 1, 65, 40, 135, 50" : "20, 30, 3, 0, 60, 30, 135, 45";
        host.UseBevel(type, BevelValues(type, values));
        host.Bevel()->smoothness = int16_t(smoothness);
        host.Bevel()->dropOff = int16_t(dropOff);
        host.Bevel()->width = int16_t(width);
        EXPECT_EQ(host.Run(type), 0);
        out = host.image;
    });
    return out;
}

TEST(BevelThreads, GlassAndVardaneGiveTheSameBytesWithAnyThreadCount) {
    struct Case {
        int32_t type;
        int planes, smoothness, dropOff, width;
        bool advance;
    };
    const Case cases[] = {
        {kFilterGlass, 3, 0, 0, 20, true},    {kFilterGlass, 3, 4, 1, 9, true},  {kFilterGlass, 1, 10, 2, 31, true},
        {kFilterVardane, 3, 0, 0, 20, true},  {kFilterVardane, 3, 3, 2, 7, true}, {kFilterVardane, 1, 7, 1, 45, true},
        {kFilterVardane, 3, 2, 0, 13, false}, {kFilterGlass, 3, 2, 0, 13, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type == kFilterGlass ? "Glass" : "Vardane") + ", planes " +
                     std::to_string(c.planes) + ", smoothness " + std::to_string(c.smoothness) + ", drop-off " +
                     std::to_string(c.dropOff) + ", width " + std::to_string(c.width) +
                     (c.advance ? "" : ", continue loop"));
        const std::vector<uint8_t> one = BevelBytes(c.type, c.planes, c.smoothness, c.dropOff, c.width, c.advance, "1");
        for (const char* threads : {"3", "7"}) {
            const std::vector<uint8_t> many =
                BevelBytes(c.type, c.planes, c.smoothness, c.dropOff, c.width, c.advance, threads);
            ASSERT_EQ(one.size(), many.size());
            size_t differ = 0;
            for (size_t i = 0; i < one.size(); ++i) differ += one[i] != many[i];
            EXPECT_EQ(differ, 0u) << threads << " threads";
        }
    }
}

// The host's calls are the same in number and order, progress from the host's thread.
TEST(BevelThreads, TheHostSeesTheSameCalls) {
    struct Seen {
        std::vector<std::pair<int32_t, int32_t>> progress;
        int advanceCalls = 0, aborts = 0;
        bool otherThread = false;
    };
    auto run = [](const char* threads) {
        Seen seen;
        WithThreads(threads, [&] {
            TestHost host(77, 101, 3);
            host.FillMaskEllipse(40, 47, 25, 33);
            host.UseBevel(kFilterGlass, BevelValues(kFilterGlass, "20, 70, 2, 50, 3, 1, 65, 40, 135, 50"));
            host.Bevel()->smoothness = 5;
            const DWORD self = GetCurrentThreadId();
            host.abort = [&] {
                ++seen.aborts;
                seen.otherThread |= GetCurrentThreadId() != self;
                return false;
            };
            host.onProgress = [&](int32_t, int32_t) { seen.otherThread |= GetCurrentThreadId() != self; };
            EXPECT_EQ(host.Run(kFilterGlass), 0);
            seen.progress = host.progress;
            seen.advanceCalls = host.advanceCalls;
        });
        return seen;
    };
    const Seen one = run("1"), seven = run("7");
    EXPECT_FALSE(one.otherThread);
    EXPECT_FALSE(seven.otherThread);
    EXPECT_EQ(one.progress, seven.progress);
    EXPECT_EQ(one.advanceCalls, seven.advanceCalls);
    EXPECT_EQ(one.aborts, seven.aborts);
}

// An abort asked for in the middle stops the run with the same answer for any thread count.
TEST(BevelThreads, AnAbortStopsTheRun) {
    for (const char* threads : {"1", "3"}) {
        WithThreads(threads, [&] {
            TestHost host(77, 101, 3);
            host.FillMaskEllipse(40, 47, 25, 33);
            host.UseBevel(kFilterGlass, BevelValues(kFilterGlass, "20, 70, 2, 50, 3, 1, 65, 40, 135, 50"));
            int asked = 0;
            host.abort = [&] { return ++asked > 150; };
            EXPECT_EQ(host.Run(kFilterGlass), kResultCancel) << threads;
            EXPECT_EQ(asked, 151) << threads;
        });
    }
}

}  // namespace
