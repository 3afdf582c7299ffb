// Host services and the selector handlers of the enhancement filter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "enhance_params.h"

struct FilterRecord;

// Reports progress (only while params->processing is 1) and then asks abortProc.
// Returns true when the host asks to stop.
bool ReportProgress(EnhanceParams* params);

// Asks the host for the rectangles now set in the filter record; answers the host's result
// (0 success). A host without advanceState answers -30100.
int16_t HostAdvanceState(EnhanceParams* params);

// Zero-filled movable global memory, locked while held; null when it cannot be had.
void* AllocWorkMemory(size_t bytes);
void FreeWorkMemory(void* memory);

// Work memory given back when its holder goes, also when a part on the worker pool throws.
struct HeldWorkMemory {
    void* memory;
    explicit HeldWorkMemory(size_t bytes) : memory(AllocWorkMemory(bytes)) {}
    ~HeldWorkMemory() { FreeWorkMemory(memory); }
    HeldWorkMemory(const HeldWorkMemory&) = delete;
    HeldWorkMemory& operator=(const HeldWorkMemory&) = delete;
};

// Seam for where AllocWorkMemory takes its memory. The product's source is GlobalWorkMemory;
// tests put one that refuses chosen requests and hands the others on to it.
typedef void* (*WorkMemorySourceFn)(size_t bytes);
extern WorkMemorySourceFn g_workMemorySource;
void* GlobalWorkMemory(size_t bytes);

// True when the host program's path contains "XRES20.EXE" (grey and CMYK builds only).
bool IsRestrictedHost();
// The same test on a given program path (case-sensitive).
bool PathIsRestrictedHost(const char* programPath);

// Seam for the full path of the program the module runs in: fills `path` (terminated, at most
// `capacity` bytes) and answers false when it cannot be had. The product asks GetModuleFileNameA.
typedef bool (*ProgramPathFn)(char* path, size_t capacity);
extern ProgramPathFn g_programPath;

// Opens the help file named by the "Help File" value of the product key at the given context
// (the dialogs pass their template id). Nothing happens when the value cannot be read.
void ShowHelp(intptr_t ownerWindow, int32_t context);

// Seam for the help viewer: (owner window, help file, context). The product calls WinHelp.
typedef void (*HelpViewerFn)(intptr_t ownerWindow, const char* helpFile, int32_t context);
extern HelpViewerFn g_helpViewer;

// Seam for the box that tells the user why a run cannot start (a filter area under 16 x 16
// pixels): (owner window, text, caption). The product shows a message box; tests record it.
typedef void (*NoticeFn)(intptr_t ownerWindow, const char* text, const char* caption);
extern NoticeFn g_notice;

// Selector handlers.
void EnhanceStart(EnhanceParams* params);
void EnhanceContinue(EnhanceParams* params);
void EnhanceFinish(EnhanceParams* params);

// The entry point's body, without the export: the selector switch on a record kept behind *data.
int16_t EnhanceEntry(int16_t selector, void* filterRecord, intptr_t* data, int16_t* result);

// Seam for the keyboard state (Alt at prepare, Control at finish). Returns true while the
// virtual key is down. Tests replace it; the product reads GetAsyncKeyState.
typedef bool (*KeyDownFn)(int virtualKey);
extern KeyDownFn g_keyDown;

// The dialog chain, which runs at the continue selector when the host asked for parameters (or
// Alt was held). Returns the code that ended the chain. InstallDialogs (dialog_chain.h) puts the
// real chain here when the module is loaded; tests may put their own. Without one the continue
// selector answers as after a cancelled chain and leaves the image alone.
typedef int (*DialogChainFn)(EnhanceParams* params);
extern DialogChainFn g_dialogChain;

// The about box (selector 0, owned by the active window) and the Report dialog (finish selector
// with Control held, after a run that showed the dialog chain; owned by the platformData window).
// Installed with the chain by InstallDialogs.
typedef void (*DialogFn)(EnhanceParams* params);
extern DialogFn g_aboutBox;
extern DialogFn g_reportDialog;

// A run that stops on an error other than want of memory (a part of the work on the worker pool
// that failed, say) is told in a box with the filter's caption, owned by the host's window, and
// answers kResultFailureTold: a positive code, for which a host shows nothing more. (Want of memory
// answers -108, which the host puts in its own words.)
constexpr int16_t kResultFailureTold = 9;

// Seam for that box: (owner window, text, caption). The product shows a warning MessageBoxA (a host
// without a display prints what it says).
typedef void (*TellFailureFn)(intptr_t ownerWindow, const char* text, const char* caption);
extern TellFailureFn g_tellFailure;

// The words of that box for an error described by `why` (null: an error of no known kind).
std::string FailureWords(const char* why);
