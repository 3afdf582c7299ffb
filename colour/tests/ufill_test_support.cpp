/*
 * Builds test colours, reads back the colour a dialog holds and the view of its colour control,
 * and keeps a top-level owner window. The window's procedure appends every UFILL_PARENT_NOTICE to
 * g_ownerNotices before passing it to DefWindowProcA. CreateOwnerWindow clears that record, so it
 * must run before the dialogs it owns. DestroyOwnerWindow also unregisters the class, so the next
 * CreateOwnerWindow registers it afresh.
 */
#include "ufill_test_support.h"

#include "clrctrl.h"

#include <string.h>

ColorSpec MakeColour(int model, int source, int c0, int c1, int c2, int c3)
{
    ColorSpec c;
    // memset zeroes every byte, so each field not set below stays zero.
    memset(&c, 0, sizeof c);
    c.model = int16_t(model);
    c.source = int16_t(source);
    c.c[0] = uint8_t(c0);
    c.c[1] = uint8_t(c1);
    c.c[2] = uint8_t(c2);
    c.c[3] = uint8_t(c3);
    return c;
}

ColorSpec NewColour(HWND dialog)
{
    ColorSpec c = {};
    // The control writes the colour through the pointer in lParam; if nothing writes it, c stays
    // zero-initialised.
    SendMessageA(dialog, COLORCTRL_GET_COLOR, 0, reinterpret_cast<LPARAM>(&c));
    return c;
}

int ControlView(HWND dialog)
{
    ColorCtrlState* s = ColorCtrlStateOf(GetDlgItem(dialog, UFILL_ID_CONTROL));
    // Gives -1 when the state lookup for the control yields null.
    return s ? s->view : -1;
}

std::vector<std::pair<WPARAM, LPARAM>> g_ownerNotices;

namespace {

const char kOwnerClass[] = "UfillTestOwner";

LRESULT CALLBACK OwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == UFILL_PARENT_NOTICE) g_ownerNotices.push_back({wParam, lParam});
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

HWND CreateOwnerWindow()
{
    g_ownerNotices.clear();
    WNDCLASSA wc = {};
    wc.lpfnWndProc = OwnerProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = kOwnerClass;
    RegisterClassA(&wc);
    return CreateWindowExA(0, kOwnerClass, "owner", WS_OVERLAPPEDWINDOW, 10, 10, 200, 100, nullptr, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
}

void DestroyOwnerWindow(HWND window)
{
    if (window) DestroyWindow(window);
    UnregisterClassA(kOwnerClass, GetModuleHandleA(nullptr));
}
