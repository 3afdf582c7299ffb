#include "platform/mfc/mfcmsg.h"

#include "platform/mfc/mfcwnd.h"

namespace {

thread_local HHOOK t_hook = nullptr;
thread_local int t_holds = 0;

LRESULT CALLBACK GetMessageHook(int code, WPARAM wParam, LPARAM lParam) {
    // Only what the loop removes: a peek that leaves the message in the queue sees it again.
    if (code == HC_ACTION && wParam == PM_REMOVE && lParam) {
        MSG* msg = reinterpret_cast<MSG*>(lParam);
        BOOL taken = FALSE;
        try {
            taken = MfcWalkPreTranslateTree(msg);
        } catch (...) {
            taken = FALSE;  // nothing thrown reaches the system's loop
        }
        if (taken) {
            msg->message = WM_NULL;
            msg->wParam = 0;
            msg->lParam = 0;
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

BOOL MfcWalkPreTranslateTree(MSG* msg) {
    if (!msg) return FALSE;
    for (HWND wnd = msg->hwnd; wnd && IsWindow(wnd);) {
        // The next window is read first: the object may destroy this one.
        const bool child = (GetWindowLongA(wnd, GWL_STYLE) & WS_CHILD) != 0;
        HWND next = child ? GetParent(wnd) : nullptr;
        CWnd* object = CWnd::FromHandlePermanent(wnd);
        if (object && object->PreTranslateMessage(msg)) return TRUE;
        wnd = next;
    }
    return FALSE;
}

BOOL MfcHoldPreTranslateHook() {
    if (!t_hook) {
        t_hook = SetWindowsHookExA(WH_GETMESSAGE, GetMessageHook, nullptr, GetCurrentThreadId());
        if (!t_hook) return FALSE;
    }
    ++t_holds;
    return TRUE;
}

void MfcReleasePreTranslateHook() {
    if (t_holds <= 0) return;
    if (--t_holds == 0 && t_hook) {
        UnhookWindowsHookEx(t_hook);
        t_hook = nullptr;
    }
}

int MfcPreTranslateHookHolds() {
    return t_holds;
}
