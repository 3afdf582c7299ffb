/*
 * Records facts about the running system in static fields when a CWindowsEnv is constructed, and
 * keeps a fixed table of module handles that is searched for resources. The constructor derives
 * the type, allocation method and description from the version number through the pure static
 * helpers. The accessors read the statics, so they show the initial values until some constructor
 * has run. Resource lookups walk the table in slot order and take the first module that holds the
 * requested type and number.
 */
#include "CWindowsEnv.h"

unsigned long CWindowsEnv::envOSVersion = 0;
unsigned short CWindowsEnv::envOSMajorVersion = 0;
unsigned short CWindowsEnv::envOSMinorVersion = 0;
CWindowsEnv::EOSType CWindowsEnv::envOSType = CWindowsEnv::kWindowsNT;
const char* CWindowsEnv::envOSDescription = "Windows NT";
CWindowsEnv::EAllocMethod CWindowsEnv::envAllocMethod = CWindowsEnv::kGlobalFixed;
unsigned short CWindowsEnv::envNumberProcessors = 1;
unsigned long CWindowsEnv::envProcessorType = 0;
const char* CWindowsEnv::envProcessorDescription = "Unknown Processor";
std::intptr_t CWindowsEnv::resrefs[CWindowsEnv::kSlots] = {};

CWindowsEnv::EOSType CWindowsEnv::TypeFromVersion(unsigned long version) {
    // A clear top bit means Windows NT. Otherwise the low byte decides: with the top bit set, 3
    // gives Win32s and 4 gives Windows 95.
    if ((version & 0x80000000UL) == 0) return kWindowsNT;
    return (version & 0xFF) < 4 ? kWin32s : kWindows95;
}

CWindowsEnv::EAllocMethod CWindowsEnv::MethodForType(EOSType type) {
    return type == kWin32s ? kGlobalMovable : kGlobalFixed;
}

const char* CWindowsEnv::DescriptionForType(EOSType type) {
    switch (type) {
    case kWin32s: return "Windows 32s";
    case kWindows95: return "Windows 95";
    default: return "Windows NT";
    }
}

const char* CWindowsEnv::DescribeProcessor(unsigned long processorType) {
    switch (processorType) {
    case 386: return "Intel i386";
    case 486: return "Intel i486";
    case 586: return "Intel Pentium";
    case 4000: return "MIPS R4000";
    case 21064: return "DEC Alpha 21064";
    default: return "Unknown Processor";
    }
}

CWindowsEnv::CWindowsEnv() {
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#endif
    envOSVersion = static_cast<unsigned long>(GetVersion());
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
    // The major version is the low byte and the minor version the next byte.
    envOSMajorVersion = static_cast<unsigned short>(envOSVersion & 0xFF);
    envOSMinorVersion = static_cast<unsigned short>((envOSVersion >> 8) & 0xFF);
    envOSType = TypeFromVersion(envOSVersion);
    envAllocMethod = MethodForType(envOSType);
    envOSDescription = DescriptionForType(envOSType);

    SYSTEM_INFO info;
    GetSystemInfo(&info);
    // The count is narrowed to 16 bits to fit the field.
    envNumberProcessors = static_cast<unsigned short>(info.dwNumberOfProcessors);
    envProcessorType = info.dwProcessorType;
    envProcessorDescription = DescribeProcessor(envProcessorType);
}

int CWindowsEnv::AddResReference(std::intptr_t module) {
    // Zero is refused, and so is any add once the last slot is taken, even if a removal left an
    // earlier slot empty.
    if (module == 0 || resrefs[kSlots - 1] != 0) return 0;
    // The scan stops at the first empty slot; finding the module before that slot refuses it as a
    // duplicate.
    for (unsigned long slot = 0; slot < kSlots; ++slot) {
        if (resrefs[slot] == module) return 0;
        if (resrefs[slot] == 0) {
            resrefs[slot] = module;
            return 1;
        }
    }
    return 0;
}

int CWindowsEnv::RemoveResReference(std::intptr_t module) {
    if (module == 0) return 0;
    // Clears the first matching slot and leaves a hole, which the next add fills.
    for (unsigned long slot = 0; slot < kSlots; ++slot) {
        if (resrefs[slot] == module) {
            resrefs[slot] = 0;
            return 1;
        }
    }
    return 0;
}

void* CWindowsEnv::GetResRef(unsigned long slot) {
    // Slots past the table hold nothing.
    if (slot >= kSlots) return nullptr;
    return reinterpret_cast<void*>(resrefs[slot]);
}

namespace {

struct Found {
    HMODULE module;
    HRSRC info;
};

// First registered module (slot order) that has a resource of the type and number.
Found FindFirst(LPCSTR type, long id) {
    // Only the low 16 bits of id name the resource: id 0x10005 looks up resource 5.
    LPCSTR name = MAKEINTRESOURCEA(static_cast<WORD>(id & 0xFFFF));
    for (unsigned long slot = 0; slot < CWindowsEnv::kSlots; ++slot) {
        HMODULE module = static_cast<HMODULE>(CWindowsEnv::GetResRef(slot));
        if (!module) continue;
        // The first module in slot order that holds the resource wins; later modules are not
        // searched.
        HRSRC info = FindResourceA(module, name, type);
        if (info) return Found{module, info};
    }
    return Found{nullptr, nullptr};
}

// Returns null when the lookup found nothing or the load failed.
const void* LoadFound(const Found& f) {
    if (!f.info) return nullptr;
    HGLOBAL g = LoadResource(f.module, f.info);
    return g ? LockResource(g) : nullptr;
}

}  // namespace

const char* CWindowsEnv::GetResource(const char* type, long id) {
    if (!type) return nullptr;
    return static_cast<const char*>(LoadFound(FindFirst(type, id)));
}

// Gives 0 both when no module has the resource and when the type is null.
unsigned long CWindowsEnv::GetResourceSize(const char* type, long id) {
    if (!type) return 0;
    Found f = FindFirst(type, id);
    return f.info ? static_cast<unsigned long>(SizeofResource(f.module, f.info)) : 0;
}

const BITMAPINFOHEADER* CWindowsEnv::GetDIBResource(long id) {
    return static_cast<const BITMAPINFOHEADER*>(LoadFound(FindFirst(MAKEINTRESOURCEA(2), id)));
}

// The lookup only decides which module to load from; the bitmap is then loaded by number from that
// module.
void* CWindowsEnv::GetDDBResource(long id) {
    Found f = FindFirst(MAKEINTRESOURCEA(2), id);
    if (!f.info) return nullptr;
    return LoadBitmapA(f.module, MAKEINTRESOURCEA(static_cast<WORD>(id & 0xFFFF)));
}
