/*
 * Checks the runtime class records that the declare/implement macros produce: the class name, the
 * object size, and the schema of 0xFFFF. IsKindOf follows the base named in each record, not C++
 * inheritance, as Skipping shows by naming CWnd although it derives from Thing. A second test
 * makes an object from a record and finds that only a class implemented as dynamically creatable
 * has a creation function.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/mfc/mfcwnd.h"

namespace {

// `marker` lets the creation test see that the default constructor ran.
class Thing : public CWnd {
    MFC_DECLARE_DYNCREATE(Thing)

public:
    int marker = 42;
};
MFC_IMPLEMENT_DYNCREATE(Thing, CWnd)

// Derives from Thing in C++, but its record names CWnd as the base.
class Skipping : public Thing {
    MFC_DECLARE_DYNAMIC(Skipping)
};
// Because this record names CWnd as the base, IsKindOf(Thing) is false for a Skipping object.
MFC_IMPLEMENT_DYNAMIC(Skipping, CWnd)

TEST(MfcRuntimeClass, RecordsNameTheClassAndIsKindOfFollowsTheirBases) {
    CWnd wnd;
    CDialog dialog(nullptr, 1, nullptr);
    CPropertyPage page(nullptr, 1);
    Thing thing;
    Skipping skipping;
    const CRuntimeClass* classes[] = {MFC_RUNTIME_CLASS(CObject), MFC_RUNTIME_CLASS(CWnd), MFC_RUNTIME_CLASS(CDialog),
                                      MFC_RUNTIME_CLASS(CPropertyPage), MFC_RUNTIME_CLASS(Thing)};
    const struct {
        const CObject* object;
        const char* name;
        int size;
        // One column per record in `classes`, in the same order: CObject, CWnd, CDialog,
        // CPropertyPage, Thing.
        bool kindOf[5];  // of each class above
    } cases[] = {
        {&wnd, "CWnd", sizeof(CWnd), {true, true, false, false, false}},
        {&dialog, "CDialog", sizeof(CDialog), {true, true, true, false, false}},
        {&page, "CPropertyPage", sizeof(CPropertyPage), {true, true, true, true, false}},
        {&thing, "Thing", sizeof(Thing), {true, true, false, false, true}},
        {&skipping, "Skipping", sizeof(Skipping), {true, true, false, false, false}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const CRuntimeClass* record = k.object->GetRuntimeClass();
        ASSERT_TRUE(record);
        EXPECT_EQ(std::string(record->m_lpszClassName), k.name);
        EXPECT_EQ(record->m_nObjectSize, k.size);
        EXPECT_EQ(record->m_wSchema, 0xFFFFu);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(k.object->IsKindOf(classes[i]) != FALSE, k.kindOf[i]) << classes[i]->m_lpszClassName;
        // Asking about a null record answers FALSE for every object.
        EXPECT_FALSE(k.object->IsKindOf(nullptr));
    }
    EXPECT_EQ(MFC_RUNTIME_CLASS(CObject)->m_pBaseClass, nullptr);
    EXPECT_EQ(MFC_RUNTIME_CLASS(Skipping)->m_pBaseClass, MFC_RUNTIME_CLASS(CWnd));
}

TEST(MfcRuntimeClass, OnlyDynamicallyCreatableClassesAreMadeFromTheirRecords) {
    // The object is made through the record's creation function and owned through a CObject
    // pointer.
    std::unique_ptr<CObject> made(MFC_RUNTIME_CLASS(Thing)->CreateObject());
    ASSERT_TRUE(made);
    EXPECT_EQ(made->GetRuntimeClass(), MFC_RUNTIME_CLASS(Thing));
    ASSERT_TRUE(made->IsKindOf(MFC_RUNTIME_CLASS(Thing)));
    EXPECT_EQ(static_cast<Thing*>(made.get())->marker, 42) << "made with its default constructor";
    EXPECT_EQ(static_cast<Thing*>(made.get())->m_hWnd, nullptr);

    const CRuntimeClass* notCreatable[] = {MFC_RUNTIME_CLASS(CObject), MFC_RUNTIME_CLASS(CWnd),
                                           MFC_RUNTIME_CLASS(CDialog), MFC_RUNTIME_CLASS(Skipping)};
    for (const CRuntimeClass* c : notCreatable) {
        // Records made without the dynamic-creation macro have no creation function, and
        // CreateObject answers nullptr for them.
        EXPECT_EQ(c->m_pfnCreateObject, nullptr) << c->m_lpszClassName;
        EXPECT_EQ(c->CreateObject(), nullptr) << c->m_lpszClassName;
    }
}

}  // namespace
