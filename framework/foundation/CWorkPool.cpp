// CWorkPool: NUX3QXHUB's face of the worker pool the modules share (workpool.h); the library has a
// pool of its own, which the effect plug-ins reach through this class.
#include "CWorkPool.h"

#include "workpool.h"

#include <windows.h>

#include <new>
#include <stdint.h>
#include <stdlib.h>

namespace {

// Scratch memory. A thread finds its block through a thread-local slot; every block is also on a
// list with a handle of its thread, so that Stop can give up the blocks of threads that ended.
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
ScratchBlock* g_scratch = nullptr;  // under g_scratchLock

BOOL CALLBACK MakeScratchSlot(INIT_ONCE*, void*, void**) {
    g_scratchSlot = TlsAlloc();
    return TRUE;
}

void Dispose(ScratchBlock* block) {
    if (block->thread) CloseHandle(block->thread);
    free(block->raw);
    delete block;
}

// Takes the block off the list (under g_scratchLock).
void Unlink(ScratchBlock* block) {
    for (ScratchBlock** at = &g_scratch; *at; at = &(*at)->next) {
        if (*at == block) {
            *at = block->next;
            return;
        }
    }
}

// Gives up the calling thread's block and those of ended threads.
void GiveUpScratch() {
    if (g_scratchSlot == TLS_OUT_OF_INDEXES) return;
    auto* own = static_cast<ScratchBlock*>(TlsGetValue(g_scratchSlot));
    TlsSetValue(g_scratchSlot, nullptr);
    ScratchBlock* freed = nullptr;
    AcquireSRWLockExclusive(&g_scratchLock);
    for (ScratchBlock** at = &g_scratch; *at;) {
        ScratchBlock* block = *at;
        if (block == own || (block->thread && WaitForSingleObject(block->thread, 0) == WAIT_OBJECT_0)) {
            *at = block->next;
            block->next = freed;
            freed = block;
        } else {
            at = &block->next;
        }
    }
    ReleaseSRWLockExclusive(&g_scratchLock);
    while (freed) {
        ScratchBlock* next = freed->next;
        Dispose(freed);
        freed = next;
    }
}

// At unloading every block goes (no thread runs the library's code any more).
struct ScratchList {
    ~ScratchList() {
        while (g_scratch) {
            ScratchBlock* next = g_scratch->next;
            Dispose(g_scratch);
            g_scratch = next;
        }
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

unsigned char CWorkPool::Run(long parts, PartFn fn, void* context) {
    LongCall call{fn, context};
    return workpool::Run(int(parts), &LongCall::Part, &call) ? 1 : 0;
}

unsigned char* CWorkPool::Scratch(unsigned long bytes) {
    InitOnceExecuteOnce(&g_scratchOnce, MakeScratchSlot, nullptr, nullptr);
    if (g_scratchSlot == TLS_OUT_OF_INDEXES) return nullptr;
    auto* block = static_cast<ScratchBlock*>(TlsGetValue(g_scratchSlot));
    if (block && block->size >= bytes) return block->data;
    if (block) {
        TlsSetValue(g_scratchSlot, nullptr);
        AcquireSRWLockExclusive(&g_scratchLock);
        Unlink(block);
        ReleaseSRWLockExclusive(&g_scratchLock);
        Dispose(block);
    }
    if (bytes > 0xFFFFFFFFUL - 64) return nullptr;
    block = new (std::nothrow) ScratchBlock{bytes, nullptr, nullptr, nullptr, nullptr};
    if (!block) return nullptr;
    block->raw = malloc(static_cast<size_t>(bytes) + 64);
    if (!block->raw || !DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &block->thread,
                                        SYNCHRONIZE, FALSE, 0)) {
        block->thread = nullptr;
        Dispose(block);
        return nullptr;
    }
    block->data = reinterpret_cast<unsigned char*>((reinterpret_cast<uintptr_t>(block->raw) + 63) & ~uintptr_t(63));
    if (!TlsSetValue(g_scratchSlot, block)) {
        Dispose(block);
        return nullptr;
    }
    AcquireSRWLockExclusive(&g_scratchLock);
    block->next = g_scratch;
    g_scratch = block;
    ReleaseSRWLockExclusive(&g_scratchLock);
    return block->data;
}

void CWorkPool::Stop() {
    workpool::Stop();
    GiveUpScratch();
}

long CWorkPool::LiveWorkers() { return workpool::LiveWorkers(); }
