// CWindowsEnv: facts about the running system and the table of registered modules in which the
// framework looks up its resources (first hit in slot order).
#pragma once

#include "VxDefs.h"

#include <windows.h>

class VX_API CWindowsEnv {
public:
    enum EOSType { kWindowsNT = 1, kWin32s = 2, kWindows95 = 3 };
    enum EAllocMethod { kGlobalFixed = 1, kGlobalMovable = 2, kProcessHeap = 3 };
    static const unsigned long kSlots = 30;

    CWindowsEnv();                              // records the system facts
    CWindowsEnv(const CWindowsEnv&) {}          // copying has no effect
    CWindowsEnv& operator=(const CWindowsEnv&) { return *this; }
    ~CWindowsEnv() {}

    static unsigned long OSGetVersion() { return envOSVersion; }
    static unsigned short OSMajorVersion() { return envOSMajorVersion; }
    static unsigned short OSMinorVersion() { return envOSMinorVersion; }
    static EOSType OSType() { return envOSType; }
    static const char* OSDescription() { return envOSDescription; }

    static EAllocMethod AllocMethod() { return envAllocMethod; }
    static void SetAllocMethod(EAllocMethod method) { envAllocMethod = method; }

    static unsigned short NumberProcessors() { return envNumberProcessors; }
    static unsigned long ProcessorType() { return envProcessorType; }
    static const char* ProcessorDescription() { return envProcessorDescription; }

    static int AddResReference(std::intptr_t module);
    static int RemoveResReference(std::intptr_t module);
    static void* GetResRef(unsigned long slot);

    static const char* GetResource(const char* type, long id);
    static unsigned long GetResourceSize(const char* type, long id);
    static const BITMAPINFOHEADER* GetDIBResource(long id);
    static void* GetDDBResource(long id);

    // Pure decisions of the constructor, kept apart so every branch can be checked.
    static EOSType TypeFromVersion(unsigned long version);
    static EAllocMethod MethodForType(EOSType type);
    static const char* DescriptionForType(EOSType type);
    static const char* DescribeProcessor(unsigned long processorType);

private:
    static VX_API unsigned long envOSVersion;
    static VX_API unsigned short envOSMajorVersion;
    static VX_API unsigned short envOSMinorVersion;
    static VX_API EOSType envOSType;
    static VX_API const char* envOSDescription;
    static VX_API EAllocMethod envAllocMethod;
    static VX_API unsigned short envNumberProcessors;
    static VX_API unsigned long envProcessorType;
    static VX_API const char* envProcessorDescription;
    static VX_API std::intptr_t resrefs[kSlots];
};
