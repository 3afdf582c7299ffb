// Shared helpers of the window tests: a plain parent window that records the commands and
// help requests its children send, a fixed locale, and key state under the test's control.
#ifndef CONTROLS_WINDOW_SUPPORT_H
#define CONTROLS_WINDOW_SUPPORT_H

#include <windows.h>
#include <stdint.h>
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

// A 32-bit memory canvas whose pixels tests compare.
struct PixelCanvas {
    HDC dc = nullptr;
    HBITMAP bmp = nullptr;
    HGDIOBJ old = nullptr;
    uint32_t* bits = nullptr;
    int w, h;
    PixelCanvas(int width, int height) : w(width), h(height) {
        BITMAPINFO bi = {};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = w;
        bi.bmiHeader.biHeight = -h;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        dc = CreateCompatibleDC(nullptr);
        void* p = nullptr;
        bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &p, nullptr, 0);
        bits = static_cast<uint32_t*>(p);
        old = SelectObject(dc, bmp);
    }
    ~PixelCanvas() {
        SelectObject(dc, old);
        DeleteObject(bmp);
        DeleteDC(dc);
    }
    PixelCanvas(const PixelCanvas&) = delete;
    PixelCanvas& operator=(const PixelCanvas&) = delete;
    std::vector<uint32_t> Pixels() const {
        GdiFlush();
        std::vector<uint32_t> out(bits, bits + w * h);
        for (uint32_t& v : out) v &= 0xFFFFFFu;
        return out;
    }
};

// What a window shows in its client area, painted first.
inline std::vector<uint32_t> GrabClient(HWND wnd) {
    UpdateWindow(wnd);
    RECT c;
    GetClientRect(wnd, &c);
    PixelCanvas canvas(c.right, c.bottom);
    HDC dc = GetDC(wnd);
    BitBlt(canvas.dc, 0, 0, c.right, c.bottom, dc, 0, 0, SRCCOPY);
    ReleaseDC(wnd, dc);
    return canvas.Pixels();
}

// Counts of the process's GDI objects and of the thread's windows, for leak checks across
// create and destroy cycles. GetGuiResources answers where the system keeps the count; where it
// is not implemented (Wine), the GDI objects are counted in the process's shared GDI handle
// table (the PEB's GdiSharedHandleTable: entries of 24 bytes on x86_64, 16 on i686, a non-zero
// object type in the word at offset 14 or 10).
struct GuiCounts {
    long gdi;
    long windows;
    bool operator==(const GuiCounts& o) const { return gdi == o.gdi && windows == o.windows; }
};

inline BOOL CALLBACK CountChildWindow(HWND, LPARAM counter) {
    ++*reinterpret_cast<long*>(counter);
    return TRUE;
}

inline BOOL CALLBACK CountWindow(HWND wnd, LPARAM counter) {
    ++*reinterpret_cast<long*>(counter);
    EnumChildWindows(wnd, CountChildWindow, counter);
    return TRUE;
}

inline long CountGdiHandleTable() {
    const uint8_t* peb = nullptr;
#if defined(_WIN64)
    const size_t tableAt = 0xF8, entry = 24, typeAt = 14;
    __asm__("movq %%gs:0x60, %0" : "=r"(peb));
#else
    const size_t tableAt = 0x94, entry = 16, typeAt = 10;
    __asm__("movl %%fs:0x30, %0" : "=r"(peb));
#endif
    const uint8_t* table = peb ? *reinterpret_cast<const uint8_t* const*>(peb + tableAt) : nullptr;
    if (!table) return -1;
    long n = 0;
    for (size_t i = 0; i < 0x4000; ++i) n += table[i * entry + typeAt] != 0;
    return n;
}

inline GuiCounts CountGuiObjects() {
    GdiFlush();
    GuiCounts c = {0, 0};
    SetLastError(0);
    c.gdi = static_cast<long>(GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS));
    if (c.gdi == 0) c.gdi = CountGdiHandleTable();
    EnumThreadWindows(GetCurrentThreadId(), CountWindow, reinterpret_cast<LPARAM>(&c.windows));
    return c;
}

#endif
