/*
 * Hands out zero-filled runs of Windows memory and counts them against a per-pool budget. Allocate
 * checks the budget in Alloc_, gets memory from SystemAllocate by the method CWindowsEnv reports,
 * and adds the real usable size to used. On a refusal it gives the recovery procedure one chance
 * before retrying. Dispose frees through SystemFree and subtracts what it reports. A 16-byte head
 * in each run records how it was obtained. Initialize builds the shared pools objects and data,
 * which Terminate deletes.
 */
#include "CMemPool.h"

#include "CWindowsEnv.h"

#include <cstring>
#include <windows.h>

// Shared pools: null until Initialize runs and again after Terminate.
CMemPool* CMemPool::objects = nullptr;
CMemPool* CMemPool::data = nullptr;

namespace {

// Every block handed out by Allocate and AllocateSys carries a small head in front of it that
// records how it was obtained, so it is always released by the matching call even when the
// allocation method changes while it lives.
struct BlockHead {
    std::uint32_t method;
    std::uint32_t magic;
    std::uint32_t pad[2];
};
static_assert(sizeof(BlockHead) == 16, "block head keeps 16-byte alignment");
const std::uint32_t kHeadMagic = 0x56784D62;  // 'VxMb'

// Zero-filled block of n usable bytes by the method; real usable size in *real.
char* SystemAllocate(unsigned long method, unsigned long n, unsigned long* real) {
    // Sizes that would pass 32 bits once the head is added are refused, so total never wraps.
    if (n > 0xFFFFFFFFUL - sizeof(BlockHead)) return nullptr;
    const SIZE_T total = static_cast<SIZE_T>(n) + sizeof(BlockHead);
    void* base = nullptr;
    SIZE_T size = 0;
    switch (method) {
    case CWindowsEnv::kGlobalFixed: {
        HGLOBAL g = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, total);
        if (!g) return nullptr;
        base = g;
        size = GlobalSize(g);
        break;
    }
    case CWindowsEnv::kGlobalMovable: {
        HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, total);
        if (!g) return nullptr;
        // A movable block needs a lock to have an address; it stays locked for its whole life, and
        // SystemFree unlocks it.
        base = GlobalLock(g);
        if (!base) {
            GlobalFree(g);
            return nullptr;
        }
        size = GlobalSize(g);
        break;
    }
    case CWindowsEnv::kProcessHeap: {
        HANDLE heap = GetProcessHeap();
        base = HeapAlloc(heap, HEAP_ZERO_MEMORY, total);
        if (!base) return nullptr;
        size = HeapSize(heap, 0, base);
        break;
    }
    default:
        return nullptr;
    }
    BlockHead* head = static_cast<BlockHead*>(base);
    head->method = method;
    head->magic = kHeadMagic;
    if (real) {
        // Usable size is what the system granted minus the head: 48 granted for 32 + 16 gives 32.
        // If less than requested is reported, n is used instead.
        const SIZE_T usable = size >= total ? size - sizeof(BlockHead) : n;
        *real = usable > 0xFFFFFFFFUL ? 0xFFFFFFFFUL : static_cast<unsigned long>(usable);
    }
    // Callers only see the bytes after the head; its 16 bytes keep their start at the system
    // block's alignment.
    return static_cast<char*>(base) + sizeof(BlockHead);
}

// Releases a block of SystemAllocate by the method recorded in its head; usable size in *real.
void SystemFree(char* p, unsigned long* real) {
    if (real) *real = 0;
    // Null and the zero-size marker own no memory, so they are skipped and report 0.
    if (!p || p == CMemPool::ZeroMarker()) return;
    BlockHead* head = reinterpret_cast<BlockHead*>(p - sizeof(BlockHead));
    if (head->magic != kHeadMagic) return;  // not one of ours: leave it alone
    const std::uint32_t method = head->method;
    head->magic = 0;
    SIZE_T size = 0;
    switch (method) {
    // For GMEM_FIXED the handle is the memory's address, so the head pointer serves as the handle.
    case CWindowsEnv::kGlobalFixed:
        size = GlobalSize(static_cast<HGLOBAL>(head));
        GlobalFree(static_cast<HGLOBAL>(head));
        break;
    case CWindowsEnv::kGlobalMovable: {
        // GlobalHandle turns the locked address back into the handle needed to unlock and free it.
        HGLOBAL g = GlobalHandle(head);
        if (!g) return;
        size = GlobalSize(g);
        GlobalUnlock(g);
        GlobalFree(g);
        break;
    }
    case CWindowsEnv::kProcessHeap: {
        HANDLE heap = GetProcessHeap();
        size = HeapSize(heap, 0, head);
        HeapFree(heap, 0, head);
        break;
    }
    default:
        return;
    }
    if (real) {
        // Reported without the head, matching the figure SystemAllocate normally gives, so Dispose
        // takes off used what Allocate added.
        const SIZE_T usable = size >= sizeof(BlockHead) ? size - sizeof(BlockHead) : 0;
        *real = usable > 0xFFFFFFFFUL ? 0xFFFFFFFFUL : static_cast<unsigned long>(usable);
    }
}

}  // namespace

// --- CSelector ---------------------------------------------------------------------------------

CMemPool::CSelector::CSelector(const CMemPool* p) : pool(p), selection(p ? p->Select() : nullptr) {}

CMemPool::CSelector::CSelector(const CSelector& other)
    : CBaseObject(other), pool(other.pool), selection(other.selection) {}

CMemPool::CSelector& CMemPool::CSelector::operator=(const CSelector& other) {
    if (this != &other) {
        pool = other.pool;
        selection = other.selection;
    }
    return *this;
}

// Deselect gets what Select returned when the selector was built; a selector without a pool does
// nothing.
CMemPool::CSelector::~CSelector() {
    if (pool) pool->Deselect(selection);
}

// --- CMemPool ----------------------------------------------------------------------------------

CMemPool::CMemPool(unsigned long budgetBytes, RecoveryProcPtr proc)
    : heap(GetProcessHeap()), budget(0), used(0), recoveryProc(nullptr), recovering(0), valid(0) {
    // The pool is valid only when the process heap handle was obtained; otherwise budget stays 0
    // and every nonzero request is refused.
    if (heap) {
        budget = budgetBytes;
        recoveryProc = proc;
        valid = 1;
    }
}

// A copy is a fresh, never valid pool with no budget; nothing is taken from the source, and
// assignment leaves the target as it was.
CMemPool::CMemPool(const CMemPool& other)
    : CBaseObject(other), heap(GetProcessHeap()), budget(0), used(0), recoveryProc(nullptr),
      recovering(0), valid(0) {}

CMemPool& CMemPool::operator=(const CMemPool&) { return *this; }

CMemPool::~CMemPool() { valid = 0; }

char* CMemPool::Alloc_(unsigned long n, unsigned long* realSize) {
    if (realSize) *realSize = 0;
    if (n == 0) return ZeroMarker();
    // Written so that it cannot wrap, also when used has already passed the budget.
    if (used > budget || n > budget - used) return nullptr;
    // Reached only when n fits what is left: budget 100 with used 90 accepts up to 10 bytes and
    // refuses 20.
    return SystemAllocate(static_cast<unsigned long>(CWindowsEnv::AllocMethod()), n, realSize);
}

void CMemPool::Free_(char* p, unsigned long* realSize) { SystemFree(p, realSize); }

// The first refusal sets amount to n and calls the recovery procedure once, and the loop retries;
// a second refusal returns null. recovering blocks re-entry, so an Allocate made from inside the
// procedure fails without calling it again.
char* CMemPool::Allocate(unsigned long n) {
    if (n == 0) return ZeroMarker();
    unsigned long amount = 0;
    for (int round = 0;; ++round) {
        unsigned long real = 0;
        char* p = Alloc_(n, &real);
        if (p) {
            // used grows by the real usable size, which can be more than n.
            used += real;
            return p;
        }
        if (amount != 0 || round >= kMaxRecoveryRounds) return nullptr;
        amount = n;
        if (recoveryProc && !recovering) {
            recovering = 1;
            recoveryProc(amount, nullptr);
            recovering = 0;
        }
    }
}

void CMemPool::Dispose(char* p) {
    if (!p || p == ZeroMarker()) return;
    unsigned long real = 0;
    Free_(p, &real);
    // Never goes below zero, even when the freed size is more than was counted.
    used = used >= real ? used - real : 0;
}

void CMemPool::Copy(void* dst, const void* src, unsigned long n) { MemCopy(dst, src, n); }

long CMemPool::Compare(const void* a, const void* b, unsigned long n) const { return MemCompare(a, b, n); }

// Success is reported only when amount reads 0 after the call; with no procedure, or one already
// running, amount keeps n, so any nonzero n gives 0.
unsigned char CMemPool::Recover(unsigned long n) {
    unsigned long amount = n;
    if (recoveryProc && !recovering) {
        recovering = 1;
        recoveryProc(amount, nullptr);
        recovering = 0;
    }
    return amount == 0 ? 1 : 0;
}

// Checks whether n bytes could be had by allocating and freeing at once through Alloc_ and Free_,
// leaving used unchanged; as in Allocate, one refusal earns one recovery attempt.
unsigned char CMemPool::RecoverContiguous(unsigned long n) {
    if (n == 0) return 1;
    unsigned long amount = 0;
    for (int round = 0;; ++round) {
        char* p = Alloc_(n);
        if (p) {
            Free_(p);
            return 1;
        }
        if (amount != 0 || round >= kMaxRecoveryRounds) return 0;
        amount = n;
        CallRecvProc(amount);
    }
}

void CMemPool::CallRecvProc(unsigned long& amount) {
    if (recoveryProc && !recovering) {
        recovering = 1;
        recoveryProc(amount, nullptr);
        recovering = 0;
    }
}

CMemPool* CMemPool::Objects() { return objects; }
CMemPool* CMemPool::Data() { return data; }

// Both pools start without a recovery procedure; if objects fails, data is never created.
unsigned char CMemPool::Initialize(unsigned long objectsBudget, unsigned long dataBudget) {
    objects = new CMemPool(objectsBudget, nullptr);
    if (!objects || !objects->IsValid()) return 0;
    data = new CMemPool(dataBudget, nullptr);
    return data && data->IsValid() ? 1 : 0;
}

unsigned char CMemPool::Terminate() {
    delete data;
    data = nullptr;
    CMemPool* o = objects;
    delete o;  // operator delete sees the pool itself and frees it uncounted
    objects = nullptr;
    return 1;
}

// Uncounted: budget and used are bypassed, and n = 0 still yields a real block with a head.
char* CMemPool::AllocateSys(unsigned long n) {
    return SystemAllocate(static_cast<unsigned long>(CWindowsEnv::AllocMethod()), n, nullptr);
}

void CMemPool::DisposeSys(char* p) { SystemFree(p, nullptr); }

unsigned long CMemPool::FreeTotalSys() {
    MEMORYSTATUSEX status;
    status.dwLength = sizeof(status);
    if (!GlobalMemoryStatusEx(&status)) return 0;
    // Available physical memory clamped to 32 bits, or 0 if the query fails.
    return status.ullAvailPhys > 0xFFFFFFFFULL ? 0xFFFFFFFFUL : static_cast<unsigned long>(status.ullAvailPhys);
}

void CMemPool::MemCopy(void* dst, const void* src, unsigned long n) {
    if (n) std::memmove(dst, src, n);
}

// Compares unsigned bytes up to the first difference: 0x10 against 0x90 gives -1.
long CMemPool::MemCompare(const void* a, const void* b, unsigned long n) {
    const unsigned char* pa = static_cast<const unsigned char*>(a);
    const unsigned char* pb = static_cast<const unsigned char*>(b);
    for (unsigned long k = 0; k < n; ++k) {
        if (pa[k] != pb[k]) return pa[k] < pb[k] ? -1 : 1;
    }
    return 0;
}

// p must be 4-byte aligned; SetMemory_ calls this only after aligning.
void CMemPool::Set32b_(void* p, unsigned long word, unsigned long words) {
    std::uint32_t* w = static_cast<std::uint32_t*>(p);
    for (unsigned long k = 0; k < words; ++k) w[k] = word;
}

void CMemPool::SetMemory_(void* p, unsigned char value, unsigned long n) {
    unsigned char* b = static_cast<unsigned char*>(p);
    // value repeated into all four bytes, so 0xAB becomes 0xABABABAB.
    const unsigned long word = 0x01010101UL * value;
    if (n < 64) {
        // Short ranges: whole words (possibly unaligned) then the rest.
        const unsigned long words = n / 4;
        for (unsigned long k = 0; k < words; ++k) std::memcpy(b + 4 * k, &word, 4);
        for (unsigned long k = words * 4; k < n; ++k) b[k] = value;
        return;
    }
    // Bytes up to the next 4-byte boundary: an address with low bits 01 needs 3. For n = 100
    // there: 3 lead bytes, 24 words for 96 of the remaining 97 bytes, and 1 tail byte.
    unsigned long lead = static_cast<unsigned long>((4 - (reinterpret_cast<std::uintptr_t>(b) & 3)) & 3);
    for (unsigned long k = 0; k < lead; ++k) b[k] = value;
    b += lead;
    n -= lead;
    Set32b_(b, word, n / 4);
    for (unsigned long k = n & ~3UL; k < n; ++k) b[k] = value;
}
