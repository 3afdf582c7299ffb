/*
 * Counts live framework objects and sends their class-level allocation to the objects pool's heap
 * when one exists, charging the pool's used total for each block.
 */
#include "CBaseObject.h"

#include "CMemPool.h"

#include <windows.h>

unsigned long CBaseObject::gObjCount = 0;

// The count moves in the constructors and the destructor, so copies are counted too.
CBaseObject::CBaseObject() { ++gObjCount; }

CBaseObject::CBaseObject(const CBaseObject&) { ++gObjCount; }

CBaseObject& CBaseObject::operator=(const CBaseObject&) { return *this; }

CBaseObject::~CBaseObject() { --gObjCount; }

unsigned long CBaseObject::ObjectCount() { return gObjCount; }

void* CBaseObject::operator new(std::size_t size) noexcept {
    CMemPool* pool = CMemPool::objects;
    if (pool && pool->heap) {
        void* p = HeapAlloc(static_cast<HANDLE>(pool->heap), HEAP_ZERO_MEMORY, size);
        // The pool is charged the heap's real block size, which can exceed size, and delete
        // subtracts the same HeapSize figure.
        if (p) pool->used += static_cast<unsigned long>(HeapSize(static_cast<HANDLE>(pool->heap), 0, p));
        return p;
    }
    return HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, size);
}

void CBaseObject::operator delete(void* p) noexcept {
    if (!p) return;
    CMemPool* pool = CMemPool::objects;
    if (pool && pool->heap && p != pool) {
        HANDLE heap = static_cast<HANDLE>(pool->heap);
        unsigned long size = static_cast<unsigned long>(HeapSize(heap, 0, p));
        // An object made before the pool existed was never counted: never let the count wrap.
        pool->used = pool->used >= size ? pool->used - size : 0;
        HeapFree(heap, 0, p);
        return;
    }
    HeapFree(GetProcessHeap(), 0, p);
}
