// A module for the tests of the thread functions (module_threads_tests.cpp): it links them as every
// filter module does, and runs each case of the tests inside a module, through the C++ library's
// locks, conditions, static locals and std::call_once, on threads of its own (made with
// CreateThread: std::thread would bring the MinGW-w64 thread library along, which defines these
// functions too, and the module would not link). It also gives a thread a value under a key, which
// tells the test program when it is destroyed: at the thread's end, or when the module is unloaded.
//
// Each case answers 0 when right, 1 when wrong (with what went wrong), 2 when its threads have not
// all ended after a minute: deadlocked, left where they stand (the module must then stay loaded).
#include <windows.h>

#include <errno.h>
#include <pthread.h>
#include <string.h>

#include <atomic>
#include <ext/concurrence.h>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr DWORD kDeadlocked = 60000;
const char* const kDeadlockedCase = "deadlocked";

struct Start {
    std::function<void(int)> body;
    int index;
};

DWORD WINAPI ThreadMain(void* start) {
    const Start* s = static_cast<const Start*>(start);
    s->body(s->index);
    return 0;
}

// Runs body(0 .. count - 1) on `count` threads at once; false when they have not all ended in
// kDeadlocked (their records are then left to them).
bool OnThreads(int count, std::function<void(int)> body) {
    auto* starts = new std::vector<Start>(size_t(count), Start{std::move(body), 0});
    std::vector<HANDLE> threads;
    for (int i = 0; i < count; ++i) {
        (*starts)[size_t(i)].index = i;
        if (HANDLE h = CreateThread(nullptr, 0, ThreadMain, &(*starts)[size_t(i)], 0, nullptr)) threads.push_back(h);
    }
    const bool ended = threads.size() == size_t(count) &&
                       WaitForMultipleObjects(DWORD(count), threads.data(), TRUE, kDeadlocked) == WAIT_OBJECT_0;
    for (HANDLE h : threads) CloseHandle(h);
    if (ended) delete starts;
    return ended;
}

// A read and a write apart, so that two threads inside at once lose a count.
void CountOne(long& counter) {
    const long seen = counter;
    YieldProcessor();
    counter = seen + 1;
}

// ---- The cases: each answers "" or what went wrong ------------------------------------------------

std::string PlainLock() {
    struct State {
        std::mutex lock;
        long counter = 0;
    };
    auto* s = new State;
    if (!OnThreads(8, [s](int) {
            for (int i = 0; i < 20000; ++i) {
                std::lock_guard<std::mutex> hold(s->lock);
                CountOne(s->counter);
            }
        }))
        return kDeadlockedCase;
    const long counted = s->counter;
    delete s;
    return counted == 8 * 20000 ? "" : "counted " + std::to_string(counted);
}

// The owner takes its lock again (a nested call), and is the only one inside until it has let go
// as many times.
std::string RecursiveLock() {
    struct State {
        std::recursive_mutex lock;
        long counter = 0;
        int inside = 0;
        int together = 0;
    };
    auto* s = new State;
    if (!OnThreads(8, [s](int) {
            for (int i = 0; i < 5000; ++i) {
                std::lock_guard<std::recursive_mutex> outer(s->lock);
                if (++s->inside != 1) ++s->together;
                {
                    std::lock_guard<std::recursive_mutex> middle(s->lock);
                    std::lock_guard<std::recursive_mutex> inner(s->lock);
                    CountOne(s->counter);
                }
                CountOne(s->counter);
                --s->inside;
            }
        }))
        return kDeadlockedCase;
    const long counted = s->counter;
    const int together = s->together;
    delete s;
    if (together) return std::to_string(together) + " times two threads inside";
    return counted == 2 * 8 * 5000 ? "" : "counted " + std::to_string(counted);
}

// A recursive lock refuses a depth it cannot keep and a release by a thread that does not hold it,
// and is free for another thread once its owner has let go of every level.
std::string RecursiveLockLimits() {
    auto* lock = new pthread_mutex_t(PTHREAD_RECURSIVE_MUTEX_INITIALIZER);
    int depth = 0, released = -1, afterwards = -1;
    // The owner on a thread of its own, too: the old functions deadlocked at its second lock.
    if (!OnThreads(1, [&, lock](int) {
            while (depth < 5000 && pthread_mutex_lock(lock) == 0) ++depth;
            if (!OnThreads(1, [&, lock](int) { released = pthread_mutex_unlock(lock); })) return;
            for (int i = 0; i < depth; ++i) afterwards = pthread_mutex_unlock(lock);
        }))
        return kDeadlockedCase;
    std::string wrong;
    if (depth != 1023) wrong += "depth " + std::to_string(depth) + "; ";
    if (released != EPERM) wrong += "another thread's release answered " + std::to_string(released) + "; ";
    if (afterwards != 0) wrong += "the owner's last release answered " + std::to_string(afterwards) + "; ";
    int taken = -1;
    if (!OnThreads(1, [lock, &taken](int) {
            taken = pthread_mutex_lock(lock);
            if (taken == 0) pthread_mutex_unlock(lock);
        }))
        return kDeadlockedCase;
    if (taken != 0) wrong += "another thread's lock answered " + std::to_string(taken);
    delete lock;
    return wrong;
}

// An error-checking lock (its static initialiser) answers its owner's second lock with EDEADLK
// rather than waiting for ever, and a release by another thread, or of the free lock, with EPERM;
// it lets one thread in at a time, is busy to destroy while held, and a condition waits on it only
// for its owner.
std::string ErrorCheckLock() {
    struct State {
        pthread_mutex_t lock = PTHREAD_ERRORCHECK_MUTEX_INITIALIZER;
        pthread_cond_t changed = PTHREAD_COND_INITIALIZER;
        long counter = 0;
        std::atomic<int> refused{0};
    };
    auto* s = new State;
    int first = -1, second = -1, released = -1, waited = -1, busy = -1, last = -1, again = -1, destroyed = -1;
    if (!OnThreads(1, [&, s](int) {
            first = pthread_mutex_lock(&s->lock);
            second = pthread_mutex_lock(&s->lock);
            if (!OnThreads(1, [&, s](int) {
                    released = pthread_mutex_unlock(&s->lock);
                    waited = pthread_cond_wait(&s->changed, &s->lock);
                }))
                return;
            busy = pthread_mutex_destroy(&s->lock);
            last = pthread_mutex_unlock(&s->lock);
            again = pthread_mutex_unlock(&s->lock);
        }))
        return kDeadlockedCase;
    std::string wrong;
    if (first != 0) wrong += "the first lock answered " + std::to_string(first) + "; ";
    if (second != EDEADLK) wrong += "the owner's second lock answered " + std::to_string(second) + "; ";
    if (released != EPERM) wrong += "another thread's release answered " + std::to_string(released) + "; ";
    if (waited != EPERM) wrong += "another thread's wait answered " + std::to_string(waited) + "; ";
    if (busy != EBUSY) wrong += "a destroy while held answered " + std::to_string(busy) + "; ";
    if (last != 0) wrong += "the owner's release answered " + std::to_string(last) + "; ";
    if (again != EPERM) wrong += "a release of the free lock answered " + std::to_string(again) + "; ";
    if (!OnThreads(8, [s](int) {
            for (int i = 0; i < 20000; ++i) {
                if (pthread_mutex_lock(&s->lock) != 0) ++s->refused;
                CountOne(s->counter);
                if (pthread_mutex_unlock(&s->lock) != 0) ++s->refused;
            }
        }))
        return kDeadlockedCase;
    if (s->counter != 8 * 20000) wrong += "counted " + std::to_string(s->counter) + "; ";
    if (s->refused) wrong += std::to_string(s->refused.load()) + " locks or releases refused; ";
    destroyed = pthread_mutex_destroy(&s->lock);
    if (destroyed != 0) wrong += "a destroy of the free lock answered " + std::to_string(destroyed);
    delete s;
    return wrong;
}

// Threads take turns through one condition: each waits until the count comes to it, so that every
// broadcast finds sleepers to wake and most of them sleep again.
std::string ConditionTurns() {
    struct State {
        pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
        pthread_cond_t changed = PTHREAD_COND_INITIALIZER;
        long turn = 0;
    };
    constexpr int kThreads = 6, kRounds = 400;
    auto* s = new State;
    if (!OnThreads(kThreads, [s](int me) {
            for (int round = 0; round < kRounds; ++round) {
                pthread_mutex_lock(&s->lock);
                while (s->turn % kThreads != me) pthread_cond_wait(&s->changed, &s->lock);
                ++s->turn;
                pthread_mutex_unlock(&s->lock);
                pthread_cond_broadcast(&s->changed);
            }
        }))
        return kDeadlockedCase;
    const long turns = s->turn;
    delete s;
    return turns == kThreads * kRounds ? "" : "turns " + std::to_string(turns);
}

// The C++ library's own condition over its recursive lock (as its guard of static locals uses
// them): every thread waits at a gate until it opens.
std::string ConditionOverARecursiveLock() {
    struct State {
        __gnu_cxx::__recursive_mutex lock;
        __gnu_cxx::__cond opened;
        int waiting = 0;
        bool open = false;
        std::atomic<int> through{0};
    };
    constexpr int kThreads = 8;
    auto* s = new State;
    HANDLE opener = CreateThread(
        nullptr, 0,
        [](void* p) -> DWORD {
            auto* state = static_cast<State*>(p);
            for (;;) {
                state->lock.lock();
                const bool all = state->waiting == kThreads;
                if (all) state->open = true;
                state->lock.unlock();
                if (all) break;
                Sleep(1);
            }
            state->opened.broadcast();
            return 0;
        },
        s, 0, nullptr);
    const bool done = OnThreads(kThreads, [s](int) {
        s->lock.lock();
        ++s->waiting;
        while (!s->open) s->opened.wait_recursive(&s->lock);
        s->lock.unlock();
        ++s->through;
    });
    const bool ended = WaitForSingleObject(opener, kDeadlocked) == WAIT_OBJECT_0;
    CloseHandle(opener);
    if (!done || !ended) return kDeadlockedCase;
    const int through = s->through;
    delete s;
    return through == kThreads ? "" : std::to_string(through) + " through the gate";
}

// A static local whose making takes a while, reached by every thread at once: made once, and seen
// made by all.
std::atomic<int> g_made{0};

struct Slow {
    int value = 0;
    Slow() {
        ++g_made;
        Sleep(20);
        value = 42;
    }
};

const Slow& TheSlowOne() {
    static const Slow slow;
    return slow;
}

std::string StaticLocal() {
    constexpr int kThreads = 8;
    std::atomic<int> ready{0}, wrong{0};
    if (!OnThreads(kThreads, [&](int) {
            // All at once.
            ++ready;
            while (ready < kThreads) SwitchToThread();
            if (TheSlowOne().value != 42) ++wrong;
        }))
        return kDeadlockedCase;
    if (g_made != 1) return "made " + std::to_string(g_made.load()) + " times";
    return wrong ? "seen unmade" : "";
}

// std::call_once on several threads with a function that throws at its first three runs: each
// throw reaches the thread that ran it, which calls again; the fourth run is the last.
std::string CallOnceThatThrows() {
    struct State {
        std::once_flag flag;
        std::atomic<int> runs{0}, thrown{0}, done{0}, after{0};
    };
    auto* s = new State;
    if (!OnThreads(8, [s](int) {
            for (;;) {
                try {
                    std::call_once(s->flag, [s] {
                        const int run = ++s->runs;
                        Sleep(2);  // the others come to the flag meanwhile
                        if (run <= 3) throw std::runtime_error("not yet");
                        ++s->done;
                    });
                    ++s->after;
                    return;
                } catch (const std::runtime_error&) {
                    ++s->thrown;
                }
            }
        }))
        return kDeadlockedCase;
    std::string wrong;
    if (s->runs != 4) wrong += "ran " + std::to_string(s->runs.load()) + " times; ";
    if (s->thrown != 3) wrong += "threw " + std::to_string(s->thrown.load()) + " times; ";
    if (s->done != 1 || s->after != 8) wrong += "not done once for every thread";
    delete s;
    return wrong;
}

// The same on one thread, in turn: the throw reaches the caller, the next call runs its function,
// and a call after that runs nothing.
std::string CallOnceInTurn() {
    std::once_flag flag;
    int value = 0;
    std::string wrong;
    try {
        std::call_once(flag, [] { throw std::runtime_error("first"); });
        wrong += "no exception; ";
    } catch (const std::runtime_error& e) {
        if (std::string(e.what()) != "first") wrong += std::string("exception '") + e.what() + "'; ";
    }
    if (!OnThreads(1, [&](int) {
            std::call_once(flag, [&] { value = 1; });
            std::call_once(flag, [&] { value = 2; });
        }))
        return kDeadlockedCase;
    if (value != 1) wrong += "value " + std::to_string(value);
    return wrong;
}

// Keys.

void (*g_told)(void* value) = nullptr;

void KeyDestroyed(void* value) {
    if (g_told) g_told(value);
}

pthread_key_t MakeKey() {
    pthread_key_t key = 0;
    pthread_key_create(&key, KeyDestroyed);
    return key;
}

int Answer(const std::string& wrong, char* why, int size) {
    if (wrong == kDeadlockedCase) return 2;
    if (wrong.empty()) return 0;
    if (why && size > 0) {
        strncpy(why, wrong.c_str(), size_t(size) - 1);
        why[size - 1] = 0;
    }
    return 1;
}

}  // namespace

#define PROBE_CASE(name)                                                  \
    extern "C" __declspec(dllexport) int Probe##name(char* why, int size) { \
        return Answer(name(), why, size);                                  \
    }

PROBE_CASE(PlainLock)
PROBE_CASE(RecursiveLock)
PROBE_CASE(RecursiveLockLimits)
PROBE_CASE(ErrorCheckLock)
PROBE_CASE(ConditionTurns)
PROBE_CASE(ConditionOverARecursiveLock)
PROBE_CASE(StaticLocal)
PROBE_CASE(CallOnceThatThrows)
PROBE_CASE(CallOnceInTurn)

// Gives the calling thread `value` under the module's key; `told` hears of it when the key's
// destructor runs.
extern "C" __declspec(dllexport) int ProbeKeep(void (*told)(void* value), void* value) {
    g_told = told;
    static const pthread_key_t key = MakeKey();
    return pthread_setspecific(key, value);
}
