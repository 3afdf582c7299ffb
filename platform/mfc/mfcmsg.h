// Pre-translation of queued messages for the window objects, whatever loop takes them from the
// queue: a dialog box's own loop, a host program's loop or a test's.
//
//   - MfcWalkPreTranslateTree offers a message to the object of its window, then to the objects
//     of that window's parents up to its top-level window, innermost first, until one takes it.
//   - While a thread holds the pre-translation hook (a thread message hook, use-counted), every
//     message a loop of that thread removes from the queue is walked so before the loop sees it;
//     a message taken is handed to the loop as WM_NULL, which nothing acts on.
#ifndef PLATFORM_MFC_MFCMSG_H
#define PLATFORM_MFC_MFCMSG_H

#include <windows.h>

// TRUE when an object took the message. Messages without a window are offered to nobody.
BOOL MfcWalkPreTranslateTree(MSG* msg);

// Holds the calling thread's hook (installed at the first hold); FALSE when it cannot be
// installed, and the hold then does not count.
BOOL MfcHoldPreTranslateHook();
// Gives up one hold; the hook goes with the last.
void MfcReleasePreTranslateHook();
// Holds on the calling thread's hook.
int MfcPreTranslateHookHolds();

#endif
