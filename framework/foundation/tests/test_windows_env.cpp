// Registered-module table and first-hit resource look-ups of CWindowsEnv.
#include "foundation/CWindowsEnv.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Turns a module handle into the integer form that AddResReference, RemoveResReference and Slot
// use, so module handles and table slots compare directly.
std::intptr_t H(HMODULE m) { return reinterpret_cast<std::intptr_t>(m); }

// Empties the table for a test and puts the original registrations back afterwards.
class ResTable : public ::testing::Test {
protected:
    // Saves every slot's handle before the table is emptied, so the registrations made when the
    // library loaded can be put back in TearDown.
    void SetUp() override {
        for (unsigned long s = 0; s < CWindowsEnv::kSlots; ++s) {
            saved_.push_back(reinterpret_cast<std::intptr_t>(CWindowsEnv::GetResRef(s)));
        }
        ClearAll();
    }
    // Clears first so the handles a test added are gone. Re-adding the saved handles into an empty
    // table then fills slots from 0 in the saved order, so any empty slots between saved handles
    // are closed up.
    void TearDown() override {
        ClearAll();
        // Empty slots are skipped because AddResReference(0) is refused (see the registration
        // test).
        for (std::intptr_t h : saved_)
            if (h) CWindowsEnv::AddResReference(h);
    }
    // Removal clears only the first slot that holds a handle, and one handle can sit in two slots.
    // Removing repeatedly until it returns 0 therefore clears every copy of the handle read from
    // slot s.
    static void ClearAll() {
        for (unsigned long s = 0; s < CWindowsEnv::kSlots; ++s) {
            std::intptr_t h = reinterpret_cast<std::intptr_t>(CWindowsEnv::GetResRef(s));
            while (h && CWindowsEnv::RemoveResReference(h)) {
            }
        }
    }
    static std::intptr_t Slot(unsigned long s) { return reinterpret_cast<std::intptr_t>(CWindowsEnv::GetResRef(s)); }
    // One entry per slot, in slot order, zeros included.
    std::vector<std::intptr_t> saved_;
};

// Fake handles for table-only tests: never used for a look-up.
const std::intptr_t kA = 0x10000, kB = 0x20000, kC = 0x30000, kD = 0x40000;

}  // namespace

// The library's own module must already sit in slot 0 before any test registers anything.
TEST(WindowsEnv, LibraryRegistersItsOwnModuleFirst) {
    HMODULE hub = GetModuleHandleA("NUX3QXHUB.dll");
    ASSERT_NE(hub, nullptr);
    EXPECT_EQ(CWindowsEnv::GetResRef(0), static_cast<void*>(hub));
}

// Cases with the top bit clear give NT. With the top bit set, a low byte of 3 gives Win32s and a
// low byte of 4 gives Windows 95, whatever the other top bits are. Win32s alone gets the movable
// global allocation.
TEST(WindowsEnv, SystemFactsFollowTheVersionWord) {
    struct Case { unsigned long version; CWindowsEnv::EOSType type; CWindowsEnv::EAllocMethod method; const char* text; };
    const Case cases[] = {
        {0x00000A05UL, CWindowsEnv::kWindowsNT, CWindowsEnv::kGlobalFixed, "Windows NT"},
        {0x80000003UL, CWindowsEnv::kWin32s, CWindowsEnv::kGlobalMovable, "Windows 32s"},
        {0x80000004UL, CWindowsEnv::kWindows95, CWindowsEnv::kGlobalFixed, "Windows 95"},
        {0xC0000A04UL, CWindowsEnv::kWindows95, CWindowsEnv::kGlobalFixed, "Windows 95"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        const CWindowsEnv::EOSType t = CWindowsEnv::TypeFromVersion(c.version);
        EXPECT_EQ(t, c.type);
        EXPECT_EQ(CWindowsEnv::MethodForType(t), c.method);
        EXPECT_STREQ(CWindowsEnv::DescriptionForType(t), c.text);
    }
    struct Cpu { unsigned long type; const char* text; };
    const Cpu cpus[] = {{386, "Intel i386"}, {486, "Intel i486"}, {586, "Intel Pentium"}, {4000, "MIPS R4000"},
                        {21064, "DEC Alpha 21064"}, {8664, "Unknown Processor"}, {0, "Unknown Processor"}};
    // Types outside the listed ones, including 0, fall back to the same "Unknown Processor" text.
    for (const Cpu& c : cpus) EXPECT_STREQ(CWindowsEnv::DescribeProcessor(c.type), c.text);

    // What the load-time object recorded agrees with those rules.
    EXPECT_EQ(CWindowsEnv::OSType(), CWindowsEnv::TypeFromVersion(CWindowsEnv::OSGetVersion()));
    // Major is the low byte and minor the next byte: for 0x00000A05 that is major 5, minor 10.
    EXPECT_EQ(CWindowsEnv::OSMajorVersion(), CWindowsEnv::OSGetVersion() & 0xFF);
    EXPECT_EQ(CWindowsEnv::OSMinorVersion(), (CWindowsEnv::OSGetVersion() >> 8) & 0xFF);
    EXPECT_STREQ(CWindowsEnv::ProcessorDescription(), CWindowsEnv::DescribeProcessor(CWindowsEnv::ProcessorType()));
    EXPECT_GE(CWindowsEnv::NumberProcessors(), 1);
}

// A, B and C fill slots 0, 1 and 2. The scan stops at the first empty slot, so a handle counts as
// a duplicate only if it is found before that slot.
TEST_F(ResTable, RegistrationFillsTheFirstFreeSlotAndRefusesDuplicates) {
    EXPECT_EQ(CWindowsEnv::AddResReference(kA), 1);
    EXPECT_EQ(CWindowsEnv::AddResReference(kB), 1);
    EXPECT_EQ(CWindowsEnv::AddResReference(kC), 1);
    EXPECT_EQ(CWindowsEnv::AddResReference(kB), 0) << "no empty slot before B: a duplicate";
    EXPECT_EQ(CWindowsEnv::AddResReference(0), 0) << "0 marks an empty slot";

    // The second removal returns 0 because no slot holds A any more.
    EXPECT_EQ(CWindowsEnv::RemoveResReference(kA), 1);
    EXPECT_EQ(CWindowsEnv::RemoveResReference(kA), 0);
    EXPECT_EQ(Slot(0), 0);
    EXPECT_EQ(CWindowsEnv::AddResReference(kD), 1);
    EXPECT_EQ(Slot(0), kD) << "D takes the slot A left";
    EXPECT_EQ(Slot(1), kB);
    EXPECT_EQ(Slot(2), kC);

    // A handle behind the first empty slot is not seen: it is stored again in front.
    EXPECT_EQ(CWindowsEnv::RemoveResReference(kD), 1);
    // With slot 0 empty again, the scan stops there before it reaches C in slot 2, so C ends up in
    // two slots.
    EXPECT_EQ(CWindowsEnv::AddResReference(kC), 1);
    EXPECT_EQ(Slot(0), kC);
    EXPECT_EQ(CWindowsEnv::RemoveResReference(kC), 1);
    EXPECT_EQ(Slot(0), 0) << "removal clears the first slot holding the handle";
    EXPECT_EQ(Slot(2), kC);
}

// Fills all kSlots slots with distinct handles kA+16, kA+32, and so on, none equal to kB. It then
// empties every slot but the last. The table therefore has 30 slots, since slot 29 is the one
// left.
TEST_F(ResTable, AnOccupiedLastSlotRefusesEveryRegistration) {
    for (unsigned long s = 0; s < CWindowsEnv::kSlots; ++s) ASSERT_EQ(CWindowsEnv::AddResReference(kA + 16 * (s + 1)), 1);
    EXPECT_EQ(CWindowsEnv::AddResReference(kB), 0) << "full table";
    for (unsigned long s = 0; s + 1 < CWindowsEnv::kSlots; ++s) ASSERT_EQ(CWindowsEnv::RemoveResReference(kA + 16 * (s + 1)), 1);
    EXPECT_EQ(Slot(0), 0);
    EXPECT_NE(Slot(29), 0);
    EXPECT_EQ(CWindowsEnv::AddResReference(kB), 0) << "slots 0-28 empty, slot 29 taken";
    // Out-of-range indices, up to the largest unsigned long, give nullptr instead of reading past
    // the table.
    EXPECT_EQ(CWindowsEnv::GetResRef(30), nullptr);
    EXPECT_EQ(CWindowsEnv::GetResRef(0xFFFFFFFFUL), nullptr);
}

// Adds two loaded resource modules to the emptied table. TearDown restores the table before
// freeing them, so no slot is left holding a freed module.
class ResLookup : public ResTable {
protected:
    void SetUp() override {
        ResTable::SetUp();
        a_ = LoadLibraryA("vxres_a.dll");
        b_ = LoadLibraryA("vxres_b.dll");
        ASSERT_NE(a_, nullptr);
        ASSERT_NE(b_, nullptr);
    }
    void TearDown() override {
        ResTable::TearDown();
        // Either handle may be null if an ASSERT in SetUp stopped early.
        if (a_) FreeLibrary(a_);
        if (b_) FreeLibrary(b_);
    }
    HMODULE a_ = nullptr;
    HMODULE b_ = nullptr;
};

// A goes into slot 0 and B into slot 1, so A is searched first.
TEST_F(ResLookup, TheFirstRegisteredModuleThatHasTheResourceWins) {
    ASSERT_EQ(CWindowsEnv::AddResReference(H(a_)), 1);
    ASSERT_EQ(CWindowsEnv::AddResReference(H(b_)), 1);

    struct Case { const char* type; long id; const char* text; };
    const Case cases[] = {
        {"FILN", 1, "A-prefs.nux"},          // in both: slot 0 wins
        {"FILN", 2, "B-only.rsr"},           // only in B
        {"FILN", 3, "A_*.8BF"},              // only in A
        {"filn", 1, "A-prefs.nux"},          // type names compare without case
        {"FILN", 65536 + 1, "A-prefs.nux"},  // looked up by the low 16 bits
        {"CMnu", 7, "A menu"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        SCOPED_TRACE(c.id);
        const char* p = CWindowsEnv::GetResource(c.type, c.id);
        ASSERT_NE(p, nullptr);
        EXPECT_STREQ(p, c.text);
        // The size counts the terminating zero: "A-prefs.nux" has 11 characters, so the expected
        // size is 12.
        EXPECT_EQ(CWindowsEnv::GetResourceSize(c.type, c.id), std::strlen(c.text) + 1);
    }

    const char* stx = CWindowsEnv::GetResource("sTx#", 128);
    ASSERT_NE(stx, nullptr);
    EXPECT_EQ(std::memcmp(stx + 3, "A first", 7), 0);
    const char* pril = CWindowsEnv::GetResource("PrIL", 5);
    ASSERT_NE(pril, nullptr);
    EXPECT_EQ(std::memcmp(pril, "butnokay", 8), 0);
    // Only the size of this resource is checked, not its contents.
    EXPECT_EQ(CWindowsEnv::GetResourceSize("POOL", 1), 8u);

    // A miss gives nullptr and size 0. So do a type that no module has and a null type.
    EXPECT_EQ(CWindowsEnv::GetResource("FILN", 4), nullptr);
    EXPECT_EQ(CWindowsEnv::GetResourceSize("FILN", 4), 0u);
    EXPECT_EQ(CWindowsEnv::GetResource("XTRA", 1), nullptr);
    EXPECT_EQ(CWindowsEnv::GetResource(nullptr, 1), nullptr);
}

TEST_F(ResLookup, RemovingAndReregisteringChangesTheOrder) {
    ASSERT_EQ(CWindowsEnv::AddResReference(H(a_)), 1);
    ASSERT_EQ(CWindowsEnv::AddResReference(H(b_)), 1);
    // Removal empties slot 0 and leaves B in slot 1, so B's copy of FILN 1 is now the first hit.
    ASSERT_EQ(CWindowsEnv::RemoveResReference(H(a_)), 1);
    EXPECT_STREQ(CWindowsEnv::GetResource("FILN", 1), "B-prefs.nux");
    EXPECT_EQ(CWindowsEnv::GetResource("FILN", 3), nullptr) << "an unregistered module is not searched";

    // Registering A again puts it into the free slot 0, in front of B.
    ASSERT_EQ(CWindowsEnv::AddResReference(H(a_)), 1);
    EXPECT_EQ(Slot(0), H(a_));
    EXPECT_STREQ(CWindowsEnv::GetResource("FILN", 1), "A-prefs.nux");
}

TEST_F(ResLookup, BitmapsComeFromTheFirstModuleThatHasThem) {
    ASSERT_EQ(CWindowsEnv::AddResReference(H(a_)), 1);
    ASSERT_EQ(CWindowsEnv::AddResReference(H(b_)), 1);

    const BITMAPINFOHEADER* dib = CWindowsEnv::GetDIBResource(100);
    ASSERT_NE(dib, nullptr);
    // 40 is sizeof(BITMAPINFOHEADER). The 24-bit pixels follow the header directly, which is why
    // dib + 1 addresses the first pixel bytes.
    EXPECT_EQ(dib->biSize, 40u);
    EXPECT_EQ(dib->biWidth, 2);
    EXPECT_EQ(dib->biBitCount, 24);
    const unsigned char* px = reinterpret_cast<const unsigned char*>(dib + 1);
    EXPECT_EQ(px[0], 1);
    EXPECT_EQ(px[2], 3);

    const BITMAPINFOHEADER* only_b = CWindowsEnv::GetDIBResource(101);
    ASSERT_NE(only_b, nullptr);
    EXPECT_EQ(only_b->biWidth, 1);
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(only_b + 1)[0], 4);
    // Id 102 is in neither module.
    EXPECT_EQ(CWindowsEnv::GetDIBResource(102), nullptr);

    // A DDB is a GDI bitmap handle, and the test deletes each one it receives.
    HBITMAP ddb = static_cast<HBITMAP>(CWindowsEnv::GetDDBResource(100));
    ASSERT_NE(ddb, nullptr);
    BITMAP info;
    // GetObjectA returns the number of bytes it wrote, so a full BITMAP comes back only for a real
    // bitmap handle.
    ASSERT_EQ(GetObjectA(ddb, sizeof info, &info), static_cast<int>(sizeof info));
    EXPECT_EQ(info.bmWidth, 2);
    EXPECT_EQ(info.bmHeight, 2);
    DeleteObject(ddb);

    HBITMAP ddb_b = static_cast<HBITMAP>(CWindowsEnv::GetDDBResource(101));
    ASSERT_NE(ddb_b, nullptr);
    ASSERT_EQ(GetObjectA(ddb_b, sizeof info, &info), static_cast<int>(sizeof info));
    EXPECT_EQ(info.bmWidth, 1);
    DeleteObject(ddb_b);
    EXPECT_EQ(CWindowsEnv::GetDDBResource(102), nullptr);
}

TEST(WindowsEnv, CopiesHaveNoEffect) {
    // Only construction records the system facts: a copy or an assignment that recorded them
    // again would put the allocation method back to the one the system calls for.
    const CWindowsEnv::EAllocMethod method = CWindowsEnv::AllocMethod();
    // Saved so the test can check afterwards that copying left the module table alone.
    const void* slot0 = CWindowsEnv::GetResRef(0);
    CWindowsEnv a;
    // Constructing a new object has just recorded the system facts again, so the method matches
    // the OS type.
    ASSERT_EQ(CWindowsEnv::MethodForType(CWindowsEnv::OSType()), CWindowsEnv::AllocMethod());
    // The check is meaningful only if kProcessHeap differs from the method the system calls for.
    ASSERT_NE(CWindowsEnv::kProcessHeap, CWindowsEnv::AllocMethod());
    CWindowsEnv::SetAllocMethod(CWindowsEnv::kProcessHeap);
    {
        CWindowsEnv b(a);
        EXPECT_EQ(CWindowsEnv::kProcessHeap, CWindowsEnv::AllocMethod()) << "copy construction";
        b = a;
        EXPECT_EQ(CWindowsEnv::kProcessHeap, CWindowsEnv::AllocMethod()) << "assignment";
    }
    EXPECT_EQ(CWindowsEnv::kProcessHeap, CWindowsEnv::AllocMethod()) << "destruction of a copy";
    EXPECT_EQ(slot0, CWindowsEnv::GetResRef(0));  // the module table is left alone too
    // Puts back the method that was in effect before the test.
    CWindowsEnv::SetAllocMethod(method);
}
