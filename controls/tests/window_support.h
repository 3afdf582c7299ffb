// Shared helpers of the window tests: a plain parent window that records the commands and
// help requests its children send, a fixed locale, and key state under the test's control.
#ifndef CONTROLS_WINDOW_SUPPORT_H
#define CONTROLS_WINDOW_SUPPORT_H

#include <windows.h>
#include <string.h>

#include <vector>

#include "controls/ctlinit.h"
#include "controls/units.h"

struct CommandRecord {
    int id;
    int code;
    HWND from;
};

struct ParentLog {
    std::vector<CommandRecord> commands;
    std::vector<HELPINFO> helps;
    std::vector<WPARAM> keys;
    std::vector<WPARAM> nextControl;  // WM_NEXTDLGCTL wParams
    std::vector<WPARAM> scrolls;      // WM_VSCROLL wParams
    std::vector<NMHDR> notifies;
    std::vector<int> codesOf(int id) const {
        std::vector<int> out;
        for (const CommandRecord& c : commands)
            if (c.id == id) out.push_back(c.code);
        return out;
    }
};

inline ParentLog& TheParentLog() {
    static ParentLog log;
    return log;
}

inline LRESULT CALLBACK TestParentProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
        TheParentLog().commands.push_back({LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam)});
        return 0;
    case WM_HELP:
        TheParentLog().helps.push_back(*reinterpret_cast<HELPINFO*>(lParam));
        return TRUE;
    case WM_KEYDOWN:
        TheParentLog().keys.push_back(wParam);
        return 0;
    case WM_NOTIFY:
        TheParentLog().notifies.push_back(*reinterpret_cast<NMHDR*>(lParam));
        return 0;
    case WM_VSCROLL:
        TheParentLog().scrolls.push_back(wParam);
        return 0;
    case WM_GETFONT:  // like a dialog: its children take the library's dialog font
        return reinterpret_cast<LRESULT>(GetDialogFont());
    case WM_NEXTDLGCTL:
        TheParentLog().nextControl.push_back(wParam);
        return 0;
    default:
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

// A visible top-level window of the given client size that children are placed in, or a
// plain child window of `parent`. Top-level windows take the system a while to show, so one is
// made per process and handed out again, emptied, to each test (see ReleaseTestParent).
inline HWND MakeTestParent(int width = 400, int height = 300, HWND parent = nullptr) {
    static bool registered = false;
    static HWND shared = nullptr;
    if (!registered) {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = TestParentProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));
        wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
        wc.lpszClassName = "CtlTestParent";
        registered = RegisterClassA(&wc) != 0;
    }
    DWORD style = parent ? WS_CHILD | WS_VISIBLE : WS_OVERLAPPEDWINDOW | WS_VISIBLE;
    RECT r = {0, 0, width, height};
    AdjustWindowRect(&r, style, FALSE);
    if (!parent && shared && IsWindow(shared)) {
        SetWindowPos(shared, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER);
        SetFocus(shared);
        TheParentLog() = ParentLog();
        return shared;
    }
    HWND wnd = CreateWindowExA(0, "CtlTestParent", "test", style, parent ? 0 : 10, parent ? 0 : 10,
                               r.right - r.left, r.bottom - r.top, parent, nullptr, GetModuleHandleA(nullptr),
                               nullptr);
    if (!parent) {
        shared = wnd;
        TheParentLog() = ParentLog();
    }
    return wnd;
}

// Ends a test's use of the shared parent: its children are destroyed, the window stays.
inline void ReleaseTestParent(HWND parent) {
    while (HWND child = GetWindow(parent, GW_CHILD)) DestroyWindow(child);
}

inline void PumpMessages() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// Locale: "." decimals, "," lists, "-" sign, leading zeros.
inline int FixedLocale(LCTYPE item, char* buffer, int capacity) {
    const char* text = item == LOCALE_SLIST ? "," : item == LOCALE_SDECIMAL ? "." : item == LOCALE_ILZERO ? "1" : "-";
    if (capacity < 2) return 0;
    strcpy(buffer, text);
    return static_cast<int>(strlen(text)) + 1;
}

// Key state the test sets: keys in the list read as down.
inline std::vector<int>& KeysDown() {
    static std::vector<int> keys;
    return keys;
}

inline SHORT TestKeyState(int vk) {
    for (int k : KeysDown())
        if (k == vk) return static_cast<SHORT>(0x8000);
    return 0;
}

inline LPARAM PointParam(int x, int y) {
    return MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y));
}

#endif
