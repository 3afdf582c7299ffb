// CWorkPool: NUX3QXHUB's face of the worker pool the modules share (workpool.h); the library has a
// pool of its own, which the effect plug-ins reach through this class.
#include "CWorkPool.h"

#include "workpool.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <exception>
#include <new>
#include <stdint.h>
#include <stdlib.h>

namespace {

// Scratch memory. A thread finds its block through a thread-local slot; every block is also on a
// list with a handle of its thread. Stop gives up the memory of blocks larger than kKeptScratch
// and the records of threads that ended; the pool's threads live on between runs, and a smaller
// block stays with its thread for the next run (memory taken afresh at every run costs a fault a
// page on every thread, which showed as a slow first job of each pass).
struct ScratchBlock {
    unsigned long size;  // usable bytes from data
    unsigned char* data;
    void* raw;
    HANDLE thread;  // the owner, to see whether it has ended
    ScratchBlock* next;
};

INIT_ONCE g_scratchOnce = INIT_ONCE_STATIC_INIT;
DWORD g_scratchSlot = TLS_OUT_OF_INDEXES;
SRWLOCK g_scratchLock = SRWLOCK_INIT;
const unsigned long kKeptScratch = 4UL << 20;
ScratchBlock* g_scratch = nullptr;  // under g_scratchLock

BOOL CALLBACK MakeScratchSlot(INIT_ONCE*, void*, void**) {
    g_scratchSlot = TlsAlloc();
    return TRUE;
}

void Empty(ScratchBlock* block) {
    free(block->raw);
    block->raw = nullptr;
    block->data = nullptr;
    block->size = 0;
}

void Dispose(ScratchBlock* block) {
    if (block->thread) CloseHandle(block->thread);
    free(block->raw);
    delete block;
}

// Gives up the memory of the blocks larger than kKeptScratch, and the records of ended threads.
// No part runs.
void GiveUpScratch() {
    if (g_scratchSlot == TLS_OUT_OF_INDEXES) return;
    ScratchBlock* ended = nullptr;
    AcquireSRWLockExclusive(&g_scratchLock);
    for (ScratchBlock** at = &g_scratch; *at;) {
        ScratchBlock* block = *at;
        if (block->thread && WaitForSingleObject(block->thread, 0) == WAIT_OBJECT_0) {
            *at = block->next;
            block->next = ended;
            ended = block;
        } else {
            if (block->size > kKeptScratch) Empty(block);
            at = &block->next;
        }
    }
    ReleaseSRWLockExclusive(&g_scratchLock);
    while (ended) {
        ScratchBlock* next = ended->next;
        Dispose(ended);
        ended = next;
    }
}

// At unloading every block goes, and the slot (no thread runs the library's code any more).
struct ScratchList {
    ~ScratchList() {
        while (g_scratch) {
            ScratchBlock* next = g_scratch->next;
            Dispose(g_scratch);
            g_scratch = next;
        }
        if (g_scratchSlot != TLS_OUT_OF_INDEXES) TlsFree(g_scratchSlot);
    }
} g_scratchList;

struct LongCall {
    CWorkPool::PartFn fn;
    void* context;
    static void Part(void* c, int part) {
        const LongCall* call = static_cast<const LongCall*>(c);
        call->fn(call->context, long(part));
    }
};

}  // namespace

long CWorkPool::Threads() { return workpool::Threads(); }

long CWorkPool::PartsFor(long long n, long long least) { return workpool::PartsFor(n, least); }

unsigned char CWorkPool::Run(long parts, PartFn fn, void* context, char* why, unsigned long whySize) {
    LongCall call{fn, context};
    const auto say = [why, whySize](const char* words) {
        if (why && whySize) std::snprintf(why, whySize, "%s", words);
    };
    try {
        workpool::Run(int(parts), &LongCall::Part, &call);
    } catch (const std::bad_alloc&) {
        return kPartOutOfMemory;
    } catch (const std::exception& e) {
        say(e.what());
        return kPartFailed;
    } catch (...) {
        say("an error of no known kind");
        return kPartFailed;
    }
    return kDone;
}

unsigned char* CWorkPool::Scratch(unsigned long bytes) {
    InitOnceExecuteOnce(&g_scratchOnce, MakeScratchSlot, nullptr, nullptr);
    if (g_scratchSlot == TLS_OUT_OF_INDEXES) return nullptr;
    auto* block = static_cast<ScratchBlock*>(TlsGetValue(g_scratchSlot));
    if (block && block->data && block->size >= bytes) return block->data;
    if (bytes > 0xFFFFFFFFUL - 64) return nullptr;
    if (!block) {
        block = new (std::nothrow) ScratchBlock{0, nullptr, nullptr, nullptr, nullptr};
        if (!block) return nullptr;
        if (!DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &block->thread, SYNCHRONIZE,
                             FALSE, 0) ||
            !TlsSetValue(g_scratchSlot, block)) {
            if (block->thread) CloseHandle(block->thread);
            delete block;
            return nullptr;
        }
        AcquireSRWLockExclusive(&g_scratchLock);
        block->next = g_scratch;
        g_scratch = block;
        ReleaseSRWLockExclusive(&g_scratchLock);
    }
    // The list's lock: Stop may empty blocks (never while a part runs, but the list is shared).
    AcquireSRWLockExclusive(&g_scratchLock);
    Empty(block);
    block->raw = malloc(static_cast<size_t>(bytes) + 64);
    if (block->raw) {
        block->size = bytes;
        block->data = reinterpret_cast<unsigned char*>((reinterpret_cast<uintptr_t>(block->raw) + 63) & ~uintptr_t(63));
    }
    unsigned char* data = block->data;
    ReleaseSRWLockExclusive(&g_scratchLock);
    return data;
}

void CWorkPool::Warm() { workpool::Warm(); }

void CWorkPool::Stop() {
    workpool::Stop();
    GiveUpScratch();
}

long CWorkPool::LiveWorkers() { return workpool::LiveWorkers(); }

namespace {
std::atomic<void (*)(long)> g_partHook{nullptr};
void CallPartHook(int part) {
    if (void (*hook)(long) = g_partHook.load()) hook(part);
}
}  // namespace

void CWorkPool::SetPartHook(void (*hook)(long part)) {
    g_partHook.store(hook);
    workpool::SetPartHook(hook ? CallPartHook : nullptr);
}
