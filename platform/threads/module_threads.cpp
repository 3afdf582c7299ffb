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
// Locks and conditions live in their own word (as the library's static initialisers want); a
// thread that has to wait sleeps on one condition variable of the module's, which every release
// that may have a waiter wakes. The waits are rare (two threads starting the same static, say).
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

// Where waiting threads sleep.
SRWLOCK g_parking = SRWLOCK_INIT;
CONDITION_VARIABLE g_parked = CONDITION_VARIABLE_INIT;

void WakeParked() {
    // Taking the lock orders this wake after the check of a thread that is about to sleep.
    AcquireSRWLockExclusive(&g_parking);
    ReleaseSRWLockExclusive(&g_parking);
    WakeAllConditionVariable(&g_parked);
}

// Sleeps while blocked() answers true.
template <class Blocked>
void ParkWhile(const Blocked& blocked) {
    AcquireSRWLockExclusive(&g_parking);
    while (blocked()) SleepConditionVariableSRW(&g_parked, &g_parking, INFINITE, 0);
    ReleaseSRWLockExclusive(&g_parking);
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
// 0: not yet, 1: running, 2: done.

int pthread_once(pthread_once_t* once, void (*function)(void)) {
    volatile LONG* state = reinterpret_cast<volatile LONG*>(once);
    if (InterlockedCompareExchange(state, 2, 2) == 2) return 0;
    if (InterlockedCompareExchange(state, 1, 0) == 0) {
        function();
        InterlockedExchange(state, 2);
        WakeParked();
        return 0;
    }
    ParkWhile([&] { return InterlockedCompareExchange(state, 2, 2) != 2; });
    return 0;
}

// ---- Locks ----------------------------------------------------------------------------------------
// The word: 0 or the static initialiser (-1) free, 1 held, 2 held and perhaps waited for.

int pthread_mutex_init(pthread_mutex_t* mutex, const pthread_mutexattr_t* attributes) {
    // The run-time asks for plain locks only.
    if (attributes) return ENOTSUP;
    *mutex = 0;
    return 0;
}

int pthread_mutex_destroy(pthread_mutex_t* mutex) {
    *mutex = 0;
    return 0;
}

int pthread_mutex_lock(pthread_mutex_t* mutex) {
    volatile LONG_PTR* word = reinterpret_cast<volatile LONG_PTR*>(mutex);
    for (int spin = 0; spin < 64; ++spin) {
        LONG_PTR seen = *word;
        if (seen <= 0 && InterlockedCompareExchangePointer(reinterpret_cast<PVOID volatile*>(word),
                                                           reinterpret_cast<PVOID>(1),
                                                           reinterpret_cast<PVOID>(seen)) == reinterpret_cast<PVOID>(seen))
            return 0;
        YieldProcessor();
    }
    // Marked as waited for; whoever frees it wakes the parked threads.
    while (reinterpret_cast<LONG_PTR>(InterlockedExchangePointer(reinterpret_cast<PVOID volatile*>(word),
                                                                 reinterpret_cast<PVOID>(2))) > 0)
        ParkWhile([&] { return *word == 2; });
    return 0;
}

int pthread_mutex_unlock(pthread_mutex_t* mutex) {
    volatile LONG_PTR* word = reinterpret_cast<volatile LONG_PTR*>(mutex);
    if (reinterpret_cast<LONG_PTR>(InterlockedExchangePointer(reinterpret_cast<PVOID volatile*>(word), nullptr)) == 2)
        WakeParked();
    return 0;
}

// ---- Conditions -----------------------------------------------------------------------------------
// The word counts broadcasts; a waiter sleeps until it changes.

int pthread_cond_wait(pthread_cond_t* condition, pthread_mutex_t* mutex) {
    volatile LONG_PTR* word = reinterpret_cast<volatile LONG_PTR*>(condition);
    const LONG_PTR seen = *word;
    pthread_mutex_unlock(mutex);
    ParkWhile([&] { return *word == seen; });
    return pthread_mutex_lock(mutex);
}

int pthread_cond_broadcast(pthread_cond_t* condition) {
    volatile LONG_PTR* word = reinterpret_cast<volatile LONG_PTR*>(condition);
#ifdef _WIN64
    InterlockedIncrement64(reinterpret_cast<volatile LONG64*>(word));
#else
    InterlockedIncrement(reinterpret_cast<volatile LONG*>(word));
#endif
    WakeParked();
    return 0;
}

}  // extern "C"
