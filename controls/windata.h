// Window data: one heap block per dialog, reached from the dialog's DWLP_USER word, for dialog
// procedures that keep per-instance state. Dialog positions: where the user left a dialog, kept
// in a client's ini file on a 640 x 480 scale and applied again next time.
#ifndef CONTROLS_WINDATA_H
#define CONTROLS_WINDATA_H

#include <windows.h>
#include <stdint.h>

// Sent to a dialog by DlgPositionSave: a dialog with tab pages answers with its tab control.
enum { kMsgGetTabControl = WM_USER + 116 };

#define DLGPOSITION_SECTION "DlgPosition"

enum {
    kDlgPositionTitleMax = 39,  // characters of the title kept after the numbers
    kDlgPositionValueMax = 86,  // characters read back
};

void* WindowDataAlloc(HWND window, uint32_t size);
void* WindowDataLock(HWND window);
void WindowDataUnlock(HWND window);
void WindowDataFree(HWND window);

// Position clients, found by their id. Adding an id that is there already replaces its ini file
// and restore switch. The list owns copies of the paths.
int DlgPositionAddClient(intptr_t client, const char* iniPath, int32_t restoreEnabled);
int DlgPositionRemoveClient(intptr_t client);

int DlgPositionSave(intptr_t client, HWND dialog, int32_t dialogId);
int DlgPositionRestore(intptr_t client, HWND dialog, int32_t dialogId);

// The first two ";"-separated fields of a saved position as integers (what a number that does
// not fit 32 bits saturates to). Returns 1 when the text holds two such fields.
int DlgPositionParse(const char* value, int32_t* x, int32_t* y);

// Seam: the screen size the positions are scaled by and the work area they are kept inside.
// Null restores the system's.
typedef void (*ScreenAreaFn)(int32_t* width, int32_t* height, RECT* workArea);
void DlgPositionSetScreenSource(ScreenAreaFn fn);

#endif
