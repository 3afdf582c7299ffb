// The worker pool. A job is published by one word, the ticket: its generation in the high half and
// the next part to take in the low half. A thread takes a part by moving the ticket on from the
// value it read, so a thread that woke for an older job takes nothing of a newer one.
//
// Each thread of a job has a place: the caller 0, each helper one of its own while it stays. A
// thread first takes the part of its place, then goes along the ticket like the others: so when a
// caller splits its work the same way job after job (the bands of a picture, say), each band goes
// to the thread that had it last time, whose processor still holds its memory in its caches.
// The first kPlaces parts are taken by setting their bit in a second word, which carries the
// job's generation too: whoever sets a part's bit runs it, whether it came to it by its place or
// by the ticket.
//
// The helpers are callbacks of a thread pool of the module's own, whose threads are made once and
// wait outside the module's code between runs: a thread's start and end go through the loader
// (every library is told of them), which under Wine costs a good part of a millisecond each. A
// helper works the current job, then spins a little for the next one (so that the short jobs of
// one filter call follow each other quickly) and returns to the pool. Each helper, from the moment
// it is queued until it has returned, holds a reference on the module, so a host that unloads the
// module without ending its run leaves it mapped until the helpers are out of it.
#include "workpool.h"

#include "module_life.h"

#include <windows.h>

#include <atomic>
#include <exception>
#include <stdlib.h>

namespace workpool {
namespace {

constexpr int kMaxThreads = 64;
// How long a helper keeps looking for the next job before it goes back to the pool: about the time
// a host takes between two calls that give the pool work, so that the helpers are there when the
// next one comes.
constexpr int64_t kSpinMicros = 2000;
// Places, and parts that go first to the thread of their place.
constexpr int kPlaces = 32;

struct Job {
    std::atomic<void (*)(void*, int)> fn{nullptr};
    std::atomic<void*> context{nullptr};
    std::atomic<int> parts{0};
};

SRWLOCK g_lock = SRWLOCK_INIT;
CONDITION_VARIABLE g_finished = CONDITION_VARIABLE_INIT;  // the caller waits here for the last part
Job g_jobs[2];                                            // by generation: the current and the last
std::atomic<uint64_t> g_ticket{0};
// The job's generation, and a bit for each of its first parts taken (job 0, before the first, has
// none to take).
std::atomic<uint64_t> g_taken{~uint32_t(0)};
std::atomic<uint32_t> g_places{1};  // places held (the caller's, 0, always)
std::atomic<int> g_done{0};
std::atomic<bool> g_failed{false};
std::exception_ptr g_failure;  // the first failed part's exception, set by whoever set g_failed
std::atomic<void (*)(int)> g_partHook{nullptr};
std::atomic<bool> g_busy{false};
std::atomic<bool> g_stop{false};
std::atomic<int> g_helpers{0};  // helpers queued or running: each holds the module
std::atomic<int> g_poolThreads{0};  // threads the pool keeps (set under g_lock)
// Under g_lock:
int g_threads = 0;  // 0: not read since the pool last stopped
PTP_POOL g_pool = nullptr;
PTP_WORK g_work = nullptr;
TP_CALLBACK_ENVIRON g_environment;
HMODULE g_module = nullptr;  // this module, which each helper holds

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
    // The processors this process may run on: one started on a few (Windows' start /affinity, or
    // taskset under Wine) makes no more threads than it has processors to run them.
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    int cores = int(info.dwNumberOfProcessors);
    DWORD_PTR mine = 0, system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &mine, &system) && mine) {
        int allowed = 0;
        for (; mine; mine &= mine - 1) ++allowed;
        if (allowed < cores) cores = allowed;
    }
    return cores < 1 ? 1 : cores > kMaxThreads ? kMaxThreads : cores;
}

// Sets the bit of part `part` (below kPlaces) of job `generation`: true when this thread took it.
bool TakeBit(uint32_t generation, int part) {
    const uint64_t bit = uint64_t(1) << part;
    uint64_t taken = g_taken.load(std::memory_order_acquire);
    for (;;) {
        if (Generation(taken) != generation || (taken & bit)) return false;
        if (g_taken.compare_exchange_weak(taken, taken | bit, std::memory_order_acq_rel)) return true;
    }
}

// Runs part `part` of the job and counts it done.
void RunPart(const Job& job, int part) {
    const int parts = job.parts.load(std::memory_order_relaxed);
    void (*fn)(void*, int) = job.fn.load(std::memory_order_relaxed);
    void* context = job.context.load(std::memory_order_relaxed);
    try {
        if (void (*hook)(int) = g_partHook.load(std::memory_order_relaxed)) hook(part);
        fn(context, part);
    } catch (...) {
        if (!g_failed.exchange(true)) g_failure = std::current_exception();
    }
    if (g_done.fetch_add(1, std::memory_order_acq_rel) + 1 == parts) {
        AcquireSRWLockExclusive(&g_lock);
        ReleaseSRWLockExclusive(&g_lock);
        WakeAllConditionVariable(&g_finished);
    }
}

// Takes parts of job `generation`, the part of place `place` first (-1: none), until none is left.
void Work(uint32_t generation, int place) {
    const Job& job = g_jobs[generation & 1];
    uint64_t ticket = g_ticket.load(std::memory_order_acquire);
    if (Generation(ticket) != generation) return;
    if (place >= 0 && place < kPlaces && TakeBit(generation, place)) RunPart(job, place);
    ticket = g_ticket.load(std::memory_order_acquire);
    for (;;) {
        if (Generation(ticket) != generation) return;
        const int part = int(uint32_t(ticket));
        if (part >= job.parts.load(std::memory_order_relaxed)) return;
        if (!g_ticket.compare_exchange_weak(ticket, ticket + 1, std::memory_order_acq_rel)) continue;
        if (part >= kPlaces || TakeBit(generation, part)) RunPart(job, part);
        ticket = g_ticket.load(std::memory_order_acquire);
    }
}

// A place for a helper: the one its thread held last, when that is still free and within the
// pool's count, else the first free one (-1 when every place is held). A pool thread keeps its
// place across its helpers, so the parts stay with their threads even when every helper has gone
// back to the pool between two jobs (a host slow to make its next call) and they come back in any
// order.
thread_local int t_place = -1;

int TakePlace(int threads) {
    uint32_t places = g_places.load(std::memory_order_relaxed);
    for (;;) {
        if (places == ~uint32_t(0)) return -1;
        int place = 0;
        if (t_place > 0 && t_place < threads && !(places & (uint32_t(1) << t_place)))
            place = t_place;
        else
            while (places & (uint32_t(1) << place)) ++place;
        if (g_places.compare_exchange_weak(places, places | (uint32_t(1) << place), std::memory_order_relaxed)) {
            t_place = place;
            return place;
        }
    }
}

void ReturnPlace(int place) {
    if (place >= 0) g_places.fetch_and(~(uint32_t(1) << place), std::memory_order_relaxed);
}

void CALLBACK Helper(PTP_CALLBACK_INSTANCE instance, void*, PTP_WORK) {
    // The reference taken when this helper was queued goes when it has returned.
    FreeLibraryWhenCallbackReturns(instance, g_module);
    const int place = TakePlace(g_poolThreads.load(std::memory_order_relaxed) + 1);
    uint32_t generation = Generation(g_ticket.load(std::memory_order_acquire));
    for (;;) {
        while (!g_stop.load(std::memory_order_relaxed)) {
            Work(generation, place);
            const uint32_t seen = generation;
            if (!Spin([&] {
                    generation = Generation(g_ticket.load(std::memory_order_acquire));
                    return generation != seen || g_stop.load(std::memory_order_relaxed);
                }))
                break;
        }
        g_helpers.fetch_sub(1, std::memory_order_acq_rel);
        // A job published while this helper was leaving may have counted on it: it stays for that.
        const uint32_t now = Generation(g_ticket.load(std::memory_order_acquire));
        if (now == generation || g_stop.load()) {
            ReturnPlace(place);
            return;
        }
        g_helpers.fetch_add(1, std::memory_order_acq_rel);
        generation = now;
    }
}

// The pool with `threads` threads, made or resized (under g_lock). False when there is none.
bool EnsurePool(int threads) {
    if (g_pool && g_poolThreads != 0 && g_poolThreads != threads && g_helpers.load() == 0) {
        // A new count (read again after a stop): a pool of its own size. The system keeps the
        // threads a pool has beyond a lowered maximum for a while and gives them work, so the
        // parts would wander among more threads than the count.
        CloseThreadpoolWork(g_work);
        CloseThreadpool(g_pool);
        g_work = nullptr;
        g_pool = nullptr;
    }
    if (!g_pool) {
        PTP_POOL pool = CreateThreadpool(nullptr);
        if (!pool) return false;
        InitializeThreadpoolEnvironment(&g_environment);
        SetThreadpoolCallbackPool(&g_environment, pool);
        PTP_WORK work = CreateThreadpoolWork(Helper, nullptr, &g_environment);
        if (!work) {
            CloseThreadpool(pool);
            return false;
        }
        g_pool = pool;
        g_work = work;
        g_poolThreads = 0;
    }
    if (g_poolThreads != threads) {
        SetThreadpoolThreadMaximum(g_pool, DWORD(threads));
        if (!SetThreadpoolThreadMinimum(g_pool, DWORD(threads)) && g_poolThreads == 0) return false;
        g_poolThreads = threads;
    }
    return true;
}

// Queues helpers until `wanted` are there (under g_lock); fewer when the module cannot be held.
void CallHelpers(int wanted) {
    for (int n = g_helpers.load(std::memory_order_acquire); n < wanted; ++n) {
        HMODULE self = nullptr;
        if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&Helper), &self))
            return;
        g_module = self;
        g_helpers.fetch_add(1, std::memory_order_acq_rel);
        SubmitThreadpoolWork(g_work);
    }
}

// The pool goes with the module when it is unloaded (its threads wait outside the module's code,
// and no helper is left: each holds the module).
struct PoolCloser {
    ~PoolCloser() {
        if (modulelife::ProcessEnding()) return;
        if (g_work) CloseThreadpoolWork(g_work);
        if (g_pool) CloseThreadpool(g_pool);
    }
} g_poolCloser;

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

void TouchPages(void* begin, size_t bytes) {
    constexpr uintptr_t kPage = 4096;
    uint8_t* const first = static_cast<uint8_t*>(begin);
    if (!first || bytes == 0) return;
    const int parts = PartsFor(int64_t((bytes + kPage - 1) / kPage), 256);
    Run(parts, [&](int part) {
        // Part p rewrites the bytes at the page starts in its share (and the very first byte):
        // no byte is rewritten by two parts.
        const size_t from = bytes * size_t(part) / size_t(parts), to = bytes * size_t(part + 1) / size_t(parts);
        volatile uint8_t* p = first + from;
        volatile uint8_t* const stop = first + to;
        if (part > 0) p = reinterpret_cast<volatile uint8_t*>((reinterpret_cast<uintptr_t>(p) + kPage - 1) & ~(kPage - 1));
        for (; p < stop; p = reinterpret_cast<volatile uint8_t*>((reinterpret_cast<uintptr_t>(p) + kPage) & ~(kPage - 1)))
            *p = *p;
    });
}

void Run(int parts, void (*fn)(void*, int), void* context) {
    if (parts <= 0) return;
    const int threads = Threads();
    bool expected = false;
    if (parts == 1 || threads <= 1 || !g_busy.compare_exchange_strong(expected, true)) {
        // One thread, one part, or inside another Run: the parts in turn, here.
        std::exception_ptr failure;
        for (int part = 0; part < parts; ++part) {
            try {
                if (void (*hook)(int) = g_partHook.load(std::memory_order_relaxed)) hook(part);
                fn(context, part);
            } catch (...) {
                if (!failure) failure = std::current_exception();
            }
        }
        if (failure) std::rethrow_exception(failure);
        return;
    }
    const uint32_t generation = Generation(g_ticket.load()) + 1;
    Job& job = g_jobs[generation & 1];
    job.fn.store(fn, std::memory_order_relaxed);
    job.context.store(context, std::memory_order_relaxed);
    job.parts.store(parts, std::memory_order_relaxed);
    g_done.store(0, std::memory_order_relaxed);
    g_failed.store(false, std::memory_order_relaxed);
    // The bits of parts the job does not have are set: a thread that still looks at an older job
    // (whose bits are all set once it is done) takes nothing of it.
    const uint64_t none = parts >= kPlaces ? 0 : ~uint32_t(0) & ~((uint64_t(1) << parts) - 1);
    g_taken.store(uint64_t(generation) << 32 | none, std::memory_order_relaxed);
    g_ticket.store(uint64_t(generation) << 32, std::memory_order_release);
    // Helpers spinning from the last job take this one; the pool's threads bring the rest.
    AcquireSRWLockExclusive(&g_lock);
    if (EnsurePool(threads - 1)) CallHelpers(threads - 1);
    ReleaseSRWLockExclusive(&g_lock);

    Work(generation, 0);
    if (!Spin([&] { return g_done.load(std::memory_order_acquire) >= parts; })) {
        AcquireSRWLockExclusive(&g_lock);
        while (g_done.load(std::memory_order_acquire) < parts)
            SleepConditionVariableSRW(&g_finished, &g_lock, INFINITE, 0);
        ReleaseSRWLockExclusive(&g_lock);
    }
    std::exception_ptr failure;
    if (g_failed.load()) failure.swap(g_failure);
    g_busy.store(false);
    if (failure) std::rethrow_exception(failure);
}

void SetPartHook(void (*hook)(int)) { g_partHook.store(hook); }

void Warm() {
    const int threads = Threads();
    if (threads <= 1 || g_busy.load()) return;
    AcquireSRWLockExclusive(&g_lock);
    if (EnsurePool(threads - 1)) CallHelpers(threads - 1);
    ReleaseSRWLockExclusive(&g_lock);
}

void Stop() {
    AcquireSRWLockExclusive(&g_lock);
    g_threads = 0;
    PTP_WORK work = g_work;
    ReleaseSRWLockExclusive(&g_lock);
    if (!work) return;
    // Every helper, those still queued too, sees the stop and returns to the pool.
    g_stop.store(true);
    WaitForThreadpoolWorkCallbacks(work, FALSE);
    g_stop.store(false);
}

void Close() {
    Stop();
    AcquireSRWLockExclusive(&g_lock);
    if (g_work) CloseThreadpoolWork(g_work);
    if (g_pool) CloseThreadpool(g_pool);
    g_work = nullptr;
    g_pool = nullptr;
    g_poolThreads = 0;
    ReleaseSRWLockExclusive(&g_lock);
}

int LiveWorkers() { return g_helpers.load(std::memory_order_acquire); }

}  // namespace workpool
