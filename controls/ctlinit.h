// Controls library start and stop, the shared dialog font and brushes, the busy cursor and the
// small window utilities the dialogs use.
#ifndef CONTROLS_CTLINIT_H
#define CONTROLS_CTLINIT_H

#include <windows.h>
#include <stdint.h>

#include "controls/gdicache.h"

enum {
    kIdDialogFontTemplate = 20528,
    kIdBusyCursorFirst = 20512,  // 20512-20521, the animated busy cursor
    kBusyCursorFrames = 10,
};

// The module whose resources the library uses and a second instance its classes are also
// registered for. Both default to the module holding the string table (LoadTextInstance).
void ControlsSetInstances(HINSTANCE resource, HINSTANCE registration);
HINSTANCE ControlsResourceInstance();
HINSTANCE ControlsRegistrationInstance();

int ControlsInit();
void ControlsTerm();
int ControlsUseCount();
GdiCache* ControlsGdiCache();

HFONT GetDialogFont();
int DialogFontOwned();
void SetDialogFont(HWND window);
int DialogFontUnits(int32_t units[2]);
int32_t GetDialogUnitHeight();

HBRUSH GetFaceBrush();
HBRUSH GetShadowBrush();
HBRUSH GetHighlightBrush();
HBRUSH GetFrameBrush();

int Apply3DLook(HWND window);
LRESULT DialogCtlColor(UINT message, WPARAM wParam, LPARAM lParam, int flag);

void WindowCenterOnParent(HWND window);
void WindowCenterOver(HWND window, HWND other);
void WindowCenterOnScreen(HWND window);
void DlgItemGetRect(HWND dialog, int id, RECT* out);

int IsNewShell();
// Seam for the system version read of IsNewShell; null restores the system's. Setting it also
// forgets the stored answer.
typedef BOOL (*VersionReadFn)(OSVERSIONINFOA* info);
void ControlsSetVersionSource(VersionReadFn fn);

// Seam for key and mouse-button state (GetKeyState's answer: high bit set while down).
// Null restores the system's.
typedef SHORT (*KeyStateFn)(int virtualKey);
void ControlsSetKeyStateSource(KeyStateFn fn);
SHORT ControlsKeyState(int virtualKey);

void BusyCursorInit();
void BusyCursorTerm();
void BusyCursorBegin();
void BusyCursorStep();
void BusyCursorEnd();
int BusyCursorDepth();

// The plain control classes: each entry registers its class for the resource instance and,
// when it differs, for the registration instance.
struct ControlClassEntry {
    const char* name;
    int (*registerFn)();
    int (*unregisterFn)();
};
const ControlClassEntry* ControlClassTable(int* count);

// Registers one of the library's classes. A class of that name that is already registered for
// the instance with the same window procedure (left by an earlier start that failed at a later
// class) counts as registered; one with another procedure does not.
int ControlClassRegister(const WNDCLASSA* wc);

#endif
