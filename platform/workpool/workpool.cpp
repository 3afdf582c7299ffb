// The worker pool. A job is published by one word, the ticket: its generation in the high half and
// the next part to take in the low half. A thread takes a part by moving the ticket on from the
// value it read, so a thread that woke for an older job takes nothing of a newer one. Workers spin
// a little before they sleep, so that the short jobs of one filter call follow each other quickly.
#include "workpool.h"

#include <windows.h>

#include <atomic>
#include <new>
#include <stdlib.h>

namespace workpool {
namespace {

constexpr int kMaxThreads = 64;
constexpr DWORD kIdleMs = 5000;  // a worker with nothing to do this long leaves
// How long a waiting thread keeps looking before it sleeps: about the time a host takes between
// two calls that give the pool work, so that the workers are awake when the next one comes.
constexpr int64_t kSpinMicros = 2000;

struct Job {
    std::atomic<void (*)(void*, int)> fn{nullptr};
    std::atomic<void*> context{nullptr};
    std::atomic<int> parts{0};
};

SRWLOCK g_lock = SRWLOCK_INIT;
CONDITION_VARIABLE g_wake = CONDITION_VARIABLE_INIT;      // workers wait here for a job
CONDITION_VARIABLE g_finished = CONDITION_VARIABLE_INIT;  // the caller waits here for the last part
Job g_jobs[2];                                            // by generation: the current and the last
std::atomic<uint64_t> g_ticket{0};
std::atomic<int> g_done{0};
std::atomic<bool> g_failed{false};
std::atomic<bool> g_busy{false};
std::atomic<bool> g_stop{false};
// Under g_lock:
HANDLE g_handles[kMaxThreads];  // running workers; null where none
int g_live = 0;
int g_threads = 0;  // 0: not read since the pool last stopped

uint32_t Generation(uint64_t ticket) { return uint32_t(ticket >> 32); }

// Looks at ready() until it answers true (true) or kSpinMicros have passed (false). After the first
// tens of microseconds it gives the processor to other threads between looks.
template <class Ready>
bool Spin(const Ready& ready) {
    LARGE_INTEGER frequency, start, now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    const int64_t limit = frequency.QuadPart * kSpinMicros / 1000000;
    for (unsigned i = 0;; ++i) {
        if (ready()) return true;
        if ((i & 63) == 63) {
            QueryPerformanceCounter(&now);
            if (now.QuadPart - start.QuadPart > limit) return false;
            if (i >= 2048) SwitchToThread();
        }
        YieldProcessor();
    }
}

int ReadThreadCount() {
    char text[16];
    const DWORD n = GetEnvironmentVariableA("FILTER_THREADS", text, sizeof text);
    if (n > 0 && n < sizeof text) {
        char* end = nullptr;
        const long v = strtol(text, &end, 10);
        if (end != text && *end == 0 && v >= 1) return v > kMaxThreads ? kMaxThreads : int(v);
    }
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    const int cores = int(info.dwNumberOfProcessors);
    return cores < 1 ? 1 : cores > kMaxThreads ? kMaxThreads : cores;
}

// Takes parts of job `generation` until none is left.
void Work(uint32_t generation) {
    const Job& job = g_jobs[generation & 1];
    uint64_t ticket = g_ticket.load(std::memory_order_acquire);
    for (;;) {
        if (Generation(ticket) != generation) return;
        const int part = int(uint32_t(ticket));
        const int parts = job.parts.load(std::memory_order_relaxed);
        void (*fn)(void*, int) = job.fn.load(std::memory_order_relaxed);
        void* context = job.context.load(std::memory_order_relaxed);
        if (part >= parts) return;
        if (!g_ticket.compare_exchange_weak(ticket, ticket + 1, std::memory_order_acq_rel)) continue;
        try {
            fn(context, part);
        } catch (...) {
            g_failed.store(true);
        }
        if (g_done.fetch_add(1, std::memory_order_acq_rel) + 1 == parts) {
            AcquireSRWLockExclusive(&g_lock);
            ReleaseSRWLockExclusive(&g_lock);
            WakeAllConditionVariable(&g_finished);
        }
        ticket = g_ticket.load(std::memory_order_acquire);
    }
}

struct Start {
    int slot;
    HMODULE module;
    uint32_t seen;
};

DWORD WINAPI Worker(void* argument) {
    Start start = *static_cast<Start*>(argument);
    delete static_cast<Start*>(argument);
    uint32_t seen = start.seen;
    for (;;) {
        uint32_t generation = seen;
        Spin([&] {
            generation = Generation(g_ticket.load(std::memory_order_acquire));
            return generation != seen || g_stop.load(std::memory_order_relaxed);
        });
        if (generation == seen) {
            bool leave = false;
            AcquireSRWLockExclusive(&g_lock);
            for (;;) {
                generation = Generation(g_ticket.load(std::memory_order_acquire));
                if (g_stop.load()) {
                    leave = true;  // Stop closes the handle
                    break;
                }
                if (generation != seen) break;
                if (!SleepConditionVariableSRW(&g_wake, &g_lock, kIdleMs, 0) && GetLastError() == ERROR_TIMEOUT &&
                    Generation(g_ticket.load(std::memory_order_acquire)) == seen && !g_stop.load()) {
                    // Nobody has asked for a while: leave, and take this worker off the list.
                    CloseHandle(g_handles[start.slot]);
                    g_handles[start.slot] = nullptr;
                    --g_live;
                    leave = true;
                    break;
                }
            }
            ReleaseSRWLockExclusive(&g_lock);
            if (leave) break;
        }
        if (g_stop.load()) break;
        seen = generation;
        Work(generation);
    }
    // The module stays mapped until this thread is out of it.
    FreeLibraryAndExitThread(start.module, 0);
    return 0;
}

// Starts workers until `wanted` run (under g_lock). Fewer when a thread cannot be had.
void StartWorkers(int wanted) {
    for (int slot = 0; slot < kMaxThreads && g_live < wanted; ++slot) {
        if (g_handles[slot]) continue;
        HMODULE module = nullptr;
        if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&Worker), &module))
            return;
        auto* start = new (std::nothrow) Start{slot, module, Generation(g_ticket.load())};
        HANDLE thread = start ? CreateThread(nullptr, 0, Worker, start, 0, nullptr) : nullptr;
        if (!thread) {
            delete start;
            FreeLibrary(module);
            return;
        }
        g_handles[slot] = thread;
        ++g_live;
    }
}

}  // namespace

int Threads() {
    AcquireSRWLockExclusive(&g_lock);
    if (g_threads == 0) g_threads = ReadThreadCount();
    const int threads = g_threads;
    ReleaseSRWLockExclusive(&g_lock);
    return threads;
}

int PartsFor(int64_t n, int64_t least) {
    // A few parts a thread, so that a thread the system holds back leaves less for the others to
    // wait on; one part when there is one thread.
    const int threads = Threads();
    const int wanted = threads > 1 ? 4 * threads : 1;
    if (least < 1) least = 1;
    const int64_t most = n / least;
    return most < 1 ? 1 : most < wanted ? int(most) : wanted;
}

bool Run(int parts, void (*fn)(void*, int), void* context) {
    if (parts <= 0) return true;
    const int threads = Threads();
    bool expected = false;
    if (parts == 1 || threads <= 1 || !g_busy.compare_exchange_strong(expected, true)) {
        // One thread, one part, or inside another Run: the parts in turn, here.
        bool ok = true;
        for (int part = 0; part < parts; ++part) {
            try {
                fn(context, part);
            } catch (...) {
                ok = false;
            }
        }
        return ok;
    }
    AcquireSRWLockExclusive(&g_lock);
    StartWorkers(threads - 1);
    ReleaseSRWLockExclusive(&g_lock);

    const uint32_t generation = Generation(g_ticket.load()) + 1;
    Job& job = g_jobs[generation & 1];
    job.fn.store(fn, std::memory_order_relaxed);
    job.context.store(context, std::memory_order_relaxed);
    job.parts.store(parts, std::memory_order_relaxed);
    g_done.store(0, std::memory_order_relaxed);
    g_failed.store(false, std::memory_order_relaxed);
    g_ticket.store(uint64_t(generation) << 32, std::memory_order_release);
    AcquireSRWLockExclusive(&g_lock);
    ReleaseSRWLockExclusive(&g_lock);
    WakeAllConditionVariable(&g_wake);

    Work(generation);
    if (!Spin([&] { return g_done.load(std::memory_order_acquire) >= parts; })) {
        AcquireSRWLockExclusive(&g_lock);
        while (g_done.load(std::memory_order_acquire) < parts)
            SleepConditionVariableSRW(&g_finished, &g_lock, INFINITE, 0);
        ReleaseSRWLockExclusive(&g_lock);
    }
    const bool ok = !g_failed.load();
    g_busy.store(false);
    return ok;
}

void Stop() {
    HANDLE leaving[kMaxThreads];
    int n = 0;
    AcquireSRWLockExclusive(&g_lock);
    g_threads = 0;
    if (g_live > 0) {
        g_stop.store(true);
        for (HANDLE& h : g_handles)
            if (h) {
                leaving[n++] = h;
                h = nullptr;
            }
        g_live = 0;
    }
    ReleaseSRWLockExclusive(&g_lock);
    if (n == 0) return;
    WakeAllConditionVariable(&g_wake);
    WaitForMultipleObjects(DWORD(n), leaving, TRUE, INFINITE);
    for (int i = 0; i < n; ++i) CloseHandle(leaving[i]);
    AcquireSRWLockExclusive(&g_lock);
    g_stop.store(false);
    ReleaseSRWLockExclusive(&g_lock);
}

int LiveWorkers() {
    AcquireSRWLockExclusive(&g_lock);
    const int live = g_live;
    ReleaseSRWLockExclusive(&g_lock);
    return live;
}

}  // namespace workpool
