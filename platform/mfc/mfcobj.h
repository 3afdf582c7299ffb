// Run-time class records in the manner of MFC 4.2, of our own: every class that declares one
// can be asked for its record (GetRuntimeClass), tested against a class and its bases
// (IsKindOf), and, when it declares dynamic creation, made from its record (CreateObject).
//
//   class WThing : public CWnd {
//       MFC_DECLARE_DYNCREATE(WThing)        // or MFC_DECLARE_DYNAMIC(WThing)
//   };
//   MFC_IMPLEMENT_DYNCREATE(WThing, CWnd)    // or MFC_IMPLEMENT_DYNAMIC(WThing, CWnd)
//
//   if (obj->IsKindOf(MFC_RUNTIME_CLASS(WThing))) ...
//   CObject* made = MFC_RUNTIME_CLASS(WThing)->CreateObject();
//
// A record names the base the class says it has; that need not be its direct C++ base (a class
// may name a base further up), and IsKindOf follows the records, not the C++ hierarchy.
#ifndef PLATFORM_MFC_MFCOBJ_H
#define PLATFORM_MFC_MFCOBJ_H

#include <windows.h>

#include <new>  // std::nothrow, for MFC_IMPLEMENT_DYNCREATE

class CObject;

struct CRuntimeClass {
    const char* m_lpszClassName;
    int m_nObjectSize;
    UINT m_wSchema;                      // 0xFFFF: no stored form
    CObject* (*m_pfnCreateObject)();     // null: no dynamic creation
    const CRuntimeClass* m_pBaseClass;   // null only for CObject

    // A new object of the class made with its default constructor, or null when the class has
    // no dynamic creation or memory runs out.
    CObject* CreateObject() const;
    // This class or one of the bases its records name is `base`.
    BOOL IsDerivedFrom(const CRuntimeClass* base) const;
};

#define MFC_RUNTIME_CLASS(cls) (&cls::runtimeClass)

#define MFC_DECLARE_DYNAMIC(cls) \
public:                          \
    static const CRuntimeClass runtimeClass; \
    const CRuntimeClass* GetRuntimeClass() const override;

#define MFC_DECLARE_DYNCREATE(cls) \
    MFC_DECLARE_DYNAMIC(cls)       \
    static CObject* CreateObject();

#define MFC_IMPLEMENT_RUNTIMECLASS(cls, base, schema, create)                                      \
    const CRuntimeClass cls::runtimeClass = {#cls, static_cast<int>(sizeof(cls)), schema, create, \
                                             MFC_RUNTIME_CLASS(base)};                            \
    const CRuntimeClass* cls::GetRuntimeClass() const { return MFC_RUNTIME_CLASS(cls); }

#define MFC_IMPLEMENT_DYNAMIC(cls, base) MFC_IMPLEMENT_RUNTIMECLASS(cls, base, 0xFFFF, nullptr)

#define MFC_IMPLEMENT_DYNCREATE(cls, base)                          \
    CObject* cls::CreateObject() { return new (std::nothrow) cls; } \
    MFC_IMPLEMENT_RUNTIMECLASS(cls, base, 0xFFFF, &cls::CreateObject)

// The root of the classes that carry run-time class records.
class CObject {
public:
    virtual ~CObject();
    virtual const CRuntimeClass* GetRuntimeClass() const;
    BOOL IsKindOf(const CRuntimeClass* cls) const;

    static const CRuntimeClass runtimeClass;

protected:
    CObject() = default;

private:
    CObject(const CObject&) = delete;
    CObject& operator=(const CObject&) = delete;
};

#endif
