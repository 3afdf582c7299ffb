// The POSIX thread functions that the C++ run-time library calls inside a module (static locals'
// guards, thread-local variables, the exception handler's globals and its emergency memory), made
// on Win32 alone, so that a module gives back everything it took when it is unloaded.
//
// The MinGW-w64 thread library, linked statically, takes a TLS index, a record with two handles for
// each thread that reaches it, and the thread-local blocks of the run-time, and never gives any of
// them back: a paint program that loads and unloads a filter module at every use ran out of TLS
// indexes after a thousand uses. Every module links this object instead (only these functions are
// asked for; a module that needed more of the library would fail to link, both defining them).
//
// What it holds: one TLS index, taken at the first key, and for each thread that set a key a small
// block on the process heap, listed. A thread that ends gives its block back (the keys' destructors
// run first, as POSIX says); when the module is unloaded, the destructors run for the threads that
// are still there, their blocks go, the index is freed, and so is the run-time's emergency memory
// for exceptions. At the end of the process nothing is done: the other threads are gone, perhaps
// holding locks, and the system takes everything back.
//
// Locks, conditions and once flags live in their own word (as the library's static initialisers
// want). A thread that has to wait sleeps on a record of its own, filed under the address of the
// word it waits on; a lock that is freed wakes the first thread filed under its word, a broadcast
// or a once that ends wakes those of its word, and no other thread wakes.
//
// A lock is plain, error-checking or recursive by its static initialiser (std::recursive_mutex's
// is the recursive one): those two keep their owner in their word, a recursive lock its depth too.
// An error-checking lock answers its owner's second lock with EDEADLK, and a release by a thread
// that does not hold it (or of a free lock) with EPERM, as a recursive lock does a release by
// another thread. A once whose function throws is not done: the
// exception goes on to the caller, and the next call runs the function again (as std::call_once
// wants). What is not here a module cannot use, or it fails to link: locks with attributes, a lock
// tried without waiting, a timed wait, a signal to one waiter, a key deleted (as the library's
// thread-local objects with destructors want), threads.
#include "module_life.h"

#include <windows.h>

#include <errno.h>
#include <pthread.h>
#include <stdint.h>

namespace __gnu_cxx {
void __freeres();  // libstdc++: gives back the memory it keeps for exceptions thrown without memory
}

namespace {

constexpr unsigned kKeys = 8;
constexpr int kDestructorRounds = 4;

// ---- Parking --------------------------------------------------------------------------------------
// A waiting thread's record, on its own stack, in the list of its word's bucket while it sleeps.

struct Parked {
    const volatile void* word;
    Parked* next;
    CONDITION_VARIABLE wake;
    bool woken;
};

struct Bucket {
    SRWLOCK lock;
    Parked* first;
    Parked* last;
};

constexpr unsigned kBuckets = 64;
Bucket g_buckets[kBuckets];  // all zero: free locks (SRWLOCK_INIT) and empty lists

Bucket& BucketOf(const volatile void* word) {
    const uintptr_t a = reinterpret_cast<uintptr_t>(word);
    return g_buckets[((a >> 3) ^ (a >> 11)) % kBuckets];
}

// Sleeps until woken for `word`, when blocked() answers true. The answer is taken under the
// bucket's lock, which a wake takes after the word changed: a change made before the thread sleeps
// is seen by blocked(), one made after it finds the thread's record.
template <class Blocked>
void Park(const volatile void* word, const Blocked& blocked) {
    Bucket& bucket = BucketOf(word);
    AcquireSRWLockExclusive(&bucket.lock);
    if (blocked()) {
        Parked self{word, nullptr, CONDITION_VARIABLE_INIT, false};
        if (bucket.last) bucket.last->next = &self;
        else bucket.first = &self;
        bucket.last = &self;
        while (!self.woken) SleepConditionVariableSRW(&self.wake, &bucket.lock, INFINITE, 0);
    }
    ReleaseSRWLockExclusive(&bucket.lock);
}

// Wakes the thread that has slept longest on `word` (all: every thread sleeping on it).
void Unpark(const volatile void* word, bool all) {
    Bucket& bucket = BucketOf(word);
    AcquireSRWLockExclusive(&bucket.lock);
    Parked* previous = nullptr;
    for (Parked* p = bucket.first; p;) {
        Parked* const next = p->next;
        if (p->word != word) {
            previous = p;
        } else {
            if (previous) previous->next = next;
            else bucket.first = next;
            if (bucket.last == p) bucket.last = previous;
            p->woken = true;
            // Under the lock: the record stays on its thread's stack until the thread has the
            // lock again.
            WakeConditionVariable(&p->wake);
            if (!all) break;
        }
        p = next;
    }
    ReleaseSRWLockExclusive(&bucket.lock);
}

// ---- Keys -----------------------------------------------------------------------------------------

struct ThreadValues {
    void* values[kKeys];
    ThreadValues* next;
    ThreadValues* previous;
};

SRWLOCK g_keysLock = SRWLOCK_INIT;
// Under g_keysLock:
DWORD g_slot = TLS_OUT_OF_INDEXES;
bool g_keyUsed[kKeys];
void (*g_destructors[kKeys])(void*);
ThreadValues* g_threads = nullptr;

ThreadValues* CurrentValues() {
    const DWORD slot = g_slot;
    return slot == TLS_OUT_OF_INDEXES ? nullptr : static_cast<ThreadValues*>(TlsGetValue(slot));
}

// Runs the destructors of a thread's values (the thread's own, or one of a module being unloaded).
void RunDestructors(ThreadValues* block) {
    for (int round = 0; round < kDestructorRounds; ++round) {
        bool ran = false;
        for (unsigned key = 0; key < kKeys; ++key) {
            void* value = block->values[key];
            void (*destructor)(void*) = g_destructors[key];
            if (!value || !destructor) continue;
            block->values[key] = nullptr;
            destructor(value);
            ran = true;
        }
        if (!ran) return;
    }
}

void Unlist(ThreadValues* block) {
    AcquireSRWLockExclusive(&g_keysLock);
    if (block->previous) block->previous->next = block->next;
    else g_threads = block->next;
    if (block->next) block->next->previous = block->previous;
    ReleaseSRWLockExclusive(&g_keysLock);
}

// A thread that ends gives its values back.
void ThreadEnded() {
    ThreadValues* block = CurrentValues();
    if (!block) return;
    RunDestructors(block);
    TlsSetValue(g_slot, nullptr);
    Unlist(block);
    HeapFree(GetProcessHeap(), 0, block);
}

// The module is unloaded: no thread runs its code any more (the worker pools have stopped).
void ModuleUnloaded() {
    for (;;) {
        AcquireSRWLockExclusive(&g_keysLock);
        ThreadValues* block = g_threads;
        if (block) g_threads = block->next;
        ReleaseSRWLockExclusive(&g_keysLock);
        if (!block) break;
        RunDestructors(block);
        HeapFree(GetProcessHeap(), 0, block);
    }
    if (g_slot != TLS_OUT_OF_INDEXES) {
        TlsFree(g_slot);  // also clears the slot in every thread
        g_slot = TLS_OUT_OF_INDEXES;
    }
    __gnu_cxx::__freeres();
}

void NTAPI ThreadCallback(PVOID, DWORD reason, PVOID) {
    if (reason == DLL_THREAD_DETACH) ThreadEnded();
}

// After every static destructor and every other exit function of the module (they may still use
// the keys).
__attribute__((constructor(101))) void RegisterCleaning() { modulelife::AtUnload(ModuleUnloaded); }

// ---- Locks ----------------------------------------------------------------------------------------
// A plain lock's word: 0 or its static initialiser (-1) free, 1 held, 2 held and perhaps waited for.
// The word of a lock that keeps its owner, recursive (static initialiser -3) or error-checking (-2):
// that value free; held, the address of the owner's thread environment block (a page of its own,
// so its low 12 bits are free), the depth in bits 1 to 10 (always 1 for an error-checking lock),
// bit 11 set for an error-checking lock, and bit 0 set when a thread may be waiting. No held word
// of one kind is a value of another.

constexpr intptr_t kErrorCheckFree = -2;
constexpr intptr_t kRecursiveFree = -3;
constexpr intptr_t kWaited = 1;
constexpr intptr_t kDepthOne = 2;
constexpr intptr_t kDepthMask = 0x7FE;
constexpr intptr_t kErrorCheck = 0x800;
constexpr intptr_t kOwnerMask = ~intptr_t(0xFFF);
constexpr int kSpins = 64;

bool IsOwned(intptr_t word) { return word < -1 || word > 2; }
bool IsFree(intptr_t word) { return word == kRecursiveFree || word == kErrorCheckFree; }

// The calling thread's environment block (what NtCurrentTeb answers, read here directly: GCC 12
// takes the header's segment read for an access out of bounds).
intptr_t Self() {
    intptr_t block;
#ifdef _WIN64
    __asm__("movq %%gs:0x30, %0" : "=r"(block));
#else
    __asm__("movl %%fs:0x18, %0" : "=r"(block));
#endif
    return block;
}

bool HeldBySelf(intptr_t word) { return !IsFree(word) && (word & kOwnerMask) == Self(); }

int LockOwned(intptr_t* word) {
    intptr_t seen = __atomic_load_n(word, __ATOMIC_RELAXED);
    if (HeldBySelf(seen)) {
        if (seen & kErrorCheck) return EDEADLK;
        // One level deeper: only the owner changes the depth, another thread only the mark.
        if ((seen & kDepthMask) == kDepthMask) return EAGAIN;
        __atomic_fetch_add(word, kDepthOne, __ATOMIC_RELAXED);
        return 0;
    }
    for (int spin = 0;; ++spin) {
        seen = __atomic_load_n(word, __ATOMIC_RELAXED);
        if (IsFree(seen)) {
            // A thread past its spins takes the lock marked: others may sleep on it still.
            const intptr_t held = Self() | kDepthOne | (seen == kErrorCheckFree ? kErrorCheck : 0) |
                                  (spin >= kSpins ? kWaited : 0);
            if (__atomic_compare_exchange_n(word, &seen, held, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED)) return 0;
            continue;
        }
        if (spin < kSpins) {
            YieldProcessor();
            continue;
        }
        if (!(seen & kWaited) &&
            !__atomic_compare_exchange_n(word, &seen, seen | kWaited, false, __ATOMIC_SEQ_CST, __ATOMIC_RELAXED))
            continue;
        const intptr_t marked = seen | kWaited;
        Park(word, [&] { return __atomic_load_n(word, __ATOMIC_RELAXED) == marked; });
    }
}

int UnlockOwned(intptr_t* word) {
    const intptr_t seen = __atomic_load_n(word, __ATOMIC_RELAXED);
    if (!HeldBySelf(seen)) return EPERM;
    if ((seen & kDepthMask) != kDepthOne) {
        __atomic_fetch_sub(word, kDepthOne, __ATOMIC_RELEASE);
        return 0;
    }
    const intptr_t free = seen & kErrorCheck ? kErrorCheckFree : kRecursiveFree;
    if (__atomic_exchange_n(word, free, __ATOMIC_SEQ_CST) & kWaited) Unpark(word, false);
    return 0;
}

}  // namespace

// The loader calls this for every thread that ends while the module is loaded.
extern "C" __attribute__((section(".CRT$XLF"), used)) const PIMAGE_TLS_CALLBACK g_moduleThreadsCallback =
    ThreadCallback;

extern "C" {

int pthread_key_create(pthread_key_t* key, void (*destructor)(void*)) {
    int result = EAGAIN;
    AcquireSRWLockExclusive(&g_keysLock);
    if (g_slot == TLS_OUT_OF_INDEXES) g_slot = TlsAlloc();
    if (g_slot != TLS_OUT_OF_INDEXES) {
        for (unsigned k = 0; k < kKeys; ++k) {
            if (g_keyUsed[k]) continue;
            g_keyUsed[k] = true;
            g_destructors[k] = destructor;
            *key = k;
            result = 0;
            break;
        }
    }
    ReleaseSRWLockExclusive(&g_keysLock);
    return result;
}

void* pthread_getspecific(pthread_key_t key) {
    // Reading a thread-local variable must not change the caller's last error.
    const DWORD error = GetLastError();
    ThreadValues* block = key < kKeys ? CurrentValues() : nullptr;
    void* value = block ? block->values[key] : nullptr;
    SetLastError(error);
    return value;
}

int pthread_setspecific(pthread_key_t key, const void* value) {
    if (key >= kKeys || g_slot == TLS_OUT_OF_INDEXES) return EINVAL;
    const DWORD error = GetLastError();
    ThreadValues* block = CurrentValues();
    if (!block) {
        if (!value) {
            SetLastError(error);
            return 0;
        }
        block = static_cast<ThreadValues*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(ThreadValues)));
        if (!block) return ENOMEM;
        if (!TlsSetValue(g_slot, block)) {
            HeapFree(GetProcessHeap(), 0, block);
            return ENOMEM;
        }
        AcquireSRWLockExclusive(&g_keysLock);
        block->next = g_threads;
        if (g_threads) g_threads->previous = block;
        g_threads = block;
        ReleaseSRWLockExclusive(&g_keysLock);
    }
    block->values[key] = const_cast<void*>(value);
    SetLastError(error);
    return 0;
}

// ---- Once -----------------------------------------------------------------------------------------
// 0: not yet, 1: running, 2: done, 3: running and waited for.

int pthread_once(pthread_once_t* once, void (*function)(void)) {
    long* state = once;
    for (;;) {
        long seen = __atomic_load_n(state, __ATOMIC_ACQUIRE);
        if (seen == 2) return 0;
        if (seen == 0) {
            if (!__atomic_compare_exchange_n(state, &seen, 1, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED)) continue;
            try {
                function();
            } catch (...) {
                // Not done: the exception goes to the caller, and a waiting thread (or the next
                // caller) runs the function again.
                if (__atomic_exchange_n(state, 0, __ATOMIC_SEQ_CST) == 3) Unpark(state, true);
                throw;
            }
            if (__atomic_exchange_n(state, 2, __ATOMIC_SEQ_CST) == 3) Unpark(state, true);
            return 0;
        }
        if (seen == 1 && !__atomic_compare_exchange_n(state, &seen, 3, false, __ATOMIC_SEQ_CST, __ATOMIC_RELAXED))
            continue;
        Park(state, [&] { return __atomic_load_n(state, __ATOMIC_RELAXED) == 3; });
    }
}

// ---- Locks ----------------------------------------------------------------------------------------

int pthread_mutex_init(pthread_mutex_t* mutex, const pthread_mutexattr_t* attributes) {
    // The run-time makes its locks with static initialisers, and asks for no attributes.
    if (attributes) return ENOTSUP;
    *mutex = 0;
    return 0;
}

int pthread_mutex_destroy(pthread_mutex_t* mutex) {
    const intptr_t seen = __atomic_load_n(mutex, __ATOMIC_RELAXED);
    if (IsOwned(seen) ? !IsFree(seen) : seen > 0) return EBUSY;
    return 0;
}

int pthread_mutex_lock(pthread_mutex_t* mutex) {
    intptr_t* word = mutex;
    intptr_t seen = __atomic_load_n(word, __ATOMIC_RELAXED);
    if (IsOwned(seen)) return LockOwned(word);
    for (int spin = 0; spin < kSpins; ++spin) {
        if (seen <= 0 && __atomic_compare_exchange_n(word, &seen, 1, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED))
            return 0;
        YieldProcessor();
        seen = __atomic_load_n(word, __ATOMIC_RELAXED);
    }
    // Marked as waited for; whoever frees it wakes one sleeper, which takes it marked again.
    while (__atomic_exchange_n(word, 2, __ATOMIC_SEQ_CST) > 0)
        Park(word, [&] { return __atomic_load_n(word, __ATOMIC_RELAXED) == 2; });
    return 0;
}

int pthread_mutex_unlock(pthread_mutex_t* mutex) {
    intptr_t* word = mutex;
    if (IsOwned(__atomic_load_n(word, __ATOMIC_RELAXED))) return UnlockOwned(word);
    if (__atomic_exchange_n(word, 0, __ATOMIC_SEQ_CST) == 2) Unpark(word, false);
    return 0;
}

// ---- Conditions -----------------------------------------------------------------------------------
// The word counts broadcasts; a waiter sleeps until it changes.

int pthread_cond_wait(pthread_cond_t* condition, pthread_mutex_t* mutex) {
    intptr_t* word = condition;
    // A recursive lock held more than once would stay held while this thread slept; a lock that
    // keeps its owner must be the caller's.
    const intptr_t lock = __atomic_load_n(mutex, __ATOMIC_RELAXED);
    if (IsOwned(lock) && (!HeldBySelf(lock) || (lock & kDepthMask) != kDepthOne)) return EPERM;
    const intptr_t seen = __atomic_load_n(word, __ATOMIC_ACQUIRE);
    pthread_mutex_unlock(mutex);
    Park(word, [&] { return __atomic_load_n(word, __ATOMIC_RELAXED) == seen; });
    return pthread_mutex_lock(mutex);
}

int pthread_cond_broadcast(pthread_cond_t* condition) {
    intptr_t* word = condition;
    __atomic_fetch_add(word, 1, __ATOMIC_SEQ_CST);
    Unpark(word, true);
    return 0;
}

}  // extern "C"
