// The error box: one place where unexpected internal conditions are reported to the user.
#ifndef CONTROLS_MSGBOX_H
#define CONTROLS_MSGBOX_H

#include <windows.h>
#include <stdint.h>

// String ids of the error box texts.
enum {
    kIdsErrorTitleFormat = 20848,
    kIdsErrorMemory = 20849,
    kIdsErrorUnexpected = 20850,
    kIdsErrorCaption = 20851,
};

// Condition codes.
enum {
    kCondAllocFailed = 1000,
    kCondLockFailed = 1001,
    kCondResizeFailed = 1002,
    kCondStartFailed = 5000,
    kCondBadUnitType = 5002,
};

// Seams for the two effects outside the process. Null restores the system's own.
// Every message box of the library goes through the message-box seam.
typedef int(WINAPI* MessageBoxFn)(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
typedef BOOL(WINAPI* MessageBeepFn)(UINT type);
void ControlsSetMessageBox(MessageBoxFn fn);
void ControlsSetMessageBeep(MessageBeepFn fn);
int ControlsMessageBox(HWND owner, const char* text, const char* caption, UINT type);
BOOL ControlsMessageBeep(UINT type);

// Loads the four texts again from the string table.
void ErrorBoxLoadTexts();

// Beeps and shows the system-modal error box; returns the box's result.
int ErrorBox(int32_t code, const char* sourceName, int32_t line, const char* caption, int32_t memoryFlag);

#endif
