// Helpers shared by the Uniform Fill dialog's test programs: colours to open it on, what the
// dialog holds, and a top-level window that owns the dialogs.
#pragma once

#include "ufill.h"

#include <windows.h>

#include <utility>
#include <vector>

// A colour of this model and source with these component bytes, everything else zero.
ColorSpec MakeColour(int model, int source, int c0 = 0, int c1 = 0, int c2 = 0, int c3 = 0);

// The colour the dialog holds now.
ColorSpec NewColour(HWND dialog);

// The view of the dialog's colour control, or -1 without one.
int ControlView(HWND dialog);

// The notices (wParam, lParam) the dialogs sent their owner window, in the order they came.
extern std::vector<std::pair<WPARAM, LPARAM>> g_ownerNotices;

// Creates the owner window (its class registered on the way) and clears the notices.
HWND CreateOwnerWindow();
// Destroys the owner window (when there is one) and unregisters its class.
void DestroyOwnerWindow(HWND window);
