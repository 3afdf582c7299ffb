// CBaseObject: root of the framework's classes; zero-filled class-level allocation from the
// objects pool and a process-wide count of live objects.
#pragma once

#include "VxDefs.h"

class VX_API CBaseObject {
public:
    CBaseObject();
    CBaseObject(const CBaseObject& other);
    CBaseObject& operator=(const CBaseObject& other);
    virtual ~CBaseObject();

    static unsigned long ObjectCount();

    // Zero-filled memory from the objects pool's heap (process heap when no pool exists);
    // null when the heap refuses, so a new-expression yields null instead of throwing.
    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* p) noexcept;

private:
    static VX_API unsigned long gObjCount;
};
VX_LAYOUT32(CBaseObject, 4);
