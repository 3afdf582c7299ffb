/*
 * Gives CObject the root run-time class record and answers class questions by following the base
 * records each class names, never the C++ hierarchy.
 */
#include "platform/mfc/mfcobj.h"

// A null base ends every IsDerivedFrom walk, and the null creation function makes CreateObject
// answer null for CObject.
const CRuntimeClass CObject::runtimeClass = {"CObject", static_cast<int>(sizeof(CObject)), 0xFFFF, nullptr, nullptr};

CObject::~CObject() {}

const CRuntimeClass* CObject::GetRuntimeClass() const {
    return &runtimeClass;
}

BOOL CObject::IsKindOf(const CRuntimeClass* cls) const {
    const CRuntimeClass* own = GetRuntimeClass();
    return own && own->IsDerivedFrom(cls);
}

CObject* CRuntimeClass::CreateObject() const {
    if (!m_pfnCreateObject) return nullptr;
    try {
        return m_pfnCreateObject();
    } catch (...) {
        return nullptr;  // a constructor that throws makes nothing
    }
}

BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const {
    if (!base) return FALSE;
    // The walk starts at the class itself, so a class counts as derived from itself.
    for (const CRuntimeClass* c = this; c; c = c->m_pBaseClass) {
        if (c == base) return TRUE;
    }
    return FALSE;
}
