#include "faults.h"

#include "files.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

namespace fhost {
namespace {

// The thread inside a call of the filter and the call's selector (-1: none). One filter call runs
// at a time, on the host's thread.
volatile DWORD g_callThread = 0;
volatile int16_t g_selector = -1;

// The first fault noted inside a call: its record's fields, copied as it was raised (nothing that
// takes a lock: the faulting thread may hold any).
struct Noted {
    DWORD code;
    uintptr_t at;
    ULONG_PTR access, target;
    int params;
    int16_t selector;
    bool otherThread;  // not the thread that called the filter (one of the filter's own, say)
};
Noted g_noted;
volatile LONG g_haveNote = 0;  // 0 none, 1 being written, 2 noted

LPTOP_LEVEL_EXCEPTION_FILTER g_previousFilter = nullptr;
INIT_ONCE g_installed = INIT_ONCE_STATIC_INIT;

// The exceptions the processor raises for code that went wrong. (C++ exceptions, the debugger's
// and the system's own notices are how modules and the system work, not faults.)
const char* FaultName(DWORD code) {
    switch (code) {
    case EXCEPTION_ACCESS_VIOLATION: return "an access violation";
    case EXCEPTION_IN_PAGE_ERROR: return "a page that could not be read in";
    case EXCEPTION_ILLEGAL_INSTRUCTION: return "an illegal instruction";
    case EXCEPTION_PRIV_INSTRUCTION: return "a privileged instruction";
    case EXCEPTION_INT_DIVIDE_BY_ZERO: return "an integer division by zero";
    case EXCEPTION_INT_OVERFLOW: return "an integer overflow";
    case EXCEPTION_STACK_OVERFLOW: return "a stack overflow";
    case EXCEPTION_DATATYPE_MISALIGNMENT: return "a misaligned access";
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED: return "an array bounds check";
    case EXCEPTION_FLT_DIVIDE_BY_ZERO: return "a floating-point division by zero";
    case EXCEPTION_FLT_INVALID_OPERATION: return "an invalid floating-point operation";
    case EXCEPTION_FLT_OVERFLOW: return "a floating-point overflow";
    case EXCEPTION_FLT_UNDERFLOW: return "a floating-point underflow";
    case EXCEPTION_FLT_INEXACT_RESULT: return "an inexact floating-point result";
    case EXCEPTION_FLT_DENORMAL_OPERAND: return "a denormal floating-point operand";
    case EXCEPTION_FLT_STACK_CHECK: return "a floating-point stack check";
    default: return nullptr;
    }
}

bool InFilterCall() { return g_selector >= 0 && g_callThread == GetCurrentThreadId(); }
// A call of the filter under way, on whatever thread.
bool FilterCallUnderWay() { return g_selector >= 0; }

Noted NoteOf(const EXCEPTION_RECORD& r) {
    Noted n{};
    n.code = r.ExceptionCode;
    n.at = uintptr_t(r.ExceptionAddress);
    n.params = int(r.NumberParameters);
    if (r.NumberParameters >= 2) {
        n.access = r.ExceptionInformation[0];
        n.target = r.ExceptionInformation[1];
    }
    n.selector = g_selector;
    n.otherThread = g_callThread != GetCurrentThreadId();
    return n;
}

// "QORVA62.8bf+0x1a2b3", or the bare address where no module holds it.
std::string PlaceOf(uintptr_t at) {
    char text[MAX_PATH + 40];
    HMODULE module = nullptr;
    char path[MAX_PATH];
    DWORD n = 0;
    if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCSTR>(at), &module))
        n = GetModuleFileNameA(module, path, MAX_PATH);
    if (n > 0 && n < MAX_PATH) {
        const char* name = path + n;
        while (name > path && name[-1] != '\\' && name[-1] != '/') --name;
        std::snprintf(text, sizeof text, "%s+0x%llx", name,
                      static_cast<unsigned long long>(at - reinterpret_cast<uintptr_t>(module)));
    } else {
        std::snprintf(text, sizeof text, "0x%0*llx (in no module)", int(2 * sizeof(void*)),
                      static_cast<unsigned long long>(at));
    }
    return text;
}

std::string Words(const Noted& n) {
    const char* where = n.selector == 0 ? "the filter failed inside its about box: "
                        : n.selector == 1 ? "the filter failed inside its dialog: "
                                          : "the filter failed: ";
    char fault[200];
    int used = std::snprintf(fault, sizeof fault, "%s (exception 0x%08lX)", FaultName(n.code),
                             static_cast<unsigned long>(n.code));
    if ((n.code == EXCEPTION_ACCESS_VIOLATION || n.code == EXCEPTION_IN_PAGE_ERROR) && n.params >= 2 && used > 0)
        std::snprintf(fault + used, sizeof fault - size_t(used), " %s address 0x%0*llx",
                      n.access == 1 ? "writing" : n.access == 8 ? "executing" : "reading", int(2 * sizeof(void*)),
                      static_cast<unsigned long long>(n.target));
    return std::string(where) + fault + ", at " + PlaceOf(n.at) + (n.otherThread ? ", on another thread" : "");
}

// First sight of every exception: a fault on the thread inside a filter's call is noted, whoever
// catches it after.
LONG CALLBACK NoteFault(EXCEPTION_POINTERS* e) {
    const EXCEPTION_RECORD* r = e->ExceptionRecord;
    if (!FaultName(r->ExceptionCode) || !InFilterCall()) return EXCEPTION_CONTINUE_SEARCH;
    if (InterlockedCompareExchange(&g_haveNote, 1, 0) == 0) {
        g_noted = NoteOf(*r);
        InterlockedExchange(&g_haveNote, 2);
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

// A fault that nothing caught while a filter's call is under way (on its thread, or on another,
// a thread of the filter's say): the words and the end at once; otherwise, what was there before.
LONG WINAPI UncaughtFault(EXCEPTION_POINTERS* e) {
    if (FaultName(e->ExceptionRecord->ExceptionCode) && FilterCallUnderWay())
        EndAtOnce(Words(NoteOf(*e->ExceptionRecord)).c_str(), 1);
    return g_previousFilter ? g_previousFilter(e) : EXCEPTION_CONTINUE_SEARCH;
}

BOOL CALLBACK Install(INIT_ONCE*, void*, void**) {
    AddVectoredExceptionHandler(0, NoteFault);
    g_previousFilter = SetUnhandledExceptionFilter(UncaughtFault);
    return TRUE;
}

}  // namespace

FilterCallScope::FilterCallScope(int16_t selector) : outerSelector_(g_selector), outerThread_(g_callThread) {
    InitOnceExecuteOnce(&g_installed, Install, nullptr, nullptr);
    g_callThread = GetCurrentThreadId();
    g_selector = selector < 0 ? int16_t(0x7FFF) : selector;
}

FilterCallScope::~FilterCallScope() {
    g_selector = outerSelector_;
    g_callThread = outerThread_;
}

std::string TakeFilterFault() {
    if (g_haveNote != 2) return {};
    const std::string words = Words(g_noted);
    InterlockedExchange(&g_haveNote, 0);
    return words;
}

}  // namespace fhost
