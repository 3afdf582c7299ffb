// Driving the filter dialogs in the dialog tests (see dialog_driver.h).
#include "dialog_driver.h"

#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <memory>

#include "filters/bvldlg.h"

// ---- Driving a modal dialog from inside its message loop ----

namespace {

std::vector<HWND> g_dialogs;
HHOOK g_hook = nullptr;

LRESULT CALLBACK CbtHook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_CREATEWND) {
        char name[16] = "";
        GetClassNameA(reinterpret_cast<HWND>(wParam), name, sizeof name);
        const auto* create = reinterpret_cast<CBT_CREATEWNDA*>(lParam);
        // Top-level dialogs only: tab pages are dialogs too, but children.
        if (strcmp(name, "#32770") == 0 && !(create->lpcs->style & WS_CHILD))
            g_dialogs.push_back(reinterpret_cast<HWND>(wParam));
    }
    return CallNextHookEx(g_hook, code, wParam, lParam);
}

std::vector<Step> g_steps;
size_t g_next = 0;
bool g_busy = false;

// The newest dialog still there, once it shows (a dialog just made waits for its first tick).
HWND TopDialog() {
    for (auto it = g_dialogs.rbegin(); it != g_dialogs.rend(); ++it)
        if (IsWindow(*it)) return IsWindowVisible(*it) ? *it : nullptr;
    return nullptr;
}

int g_idleTicks = 0;

void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    if (g_busy) return;
    HWND top = TopDialog();
    if (!top) return;
    if (g_next >= g_steps.size()) {
        // A step that failed before it closed its dialog: close what stays open, so the test ends.
        if (++g_idleTicks > 200) {
            ADD_FAILURE() << "a dialog stayed open after the last step";
            PostMessageA(top, WM_COMMAND, IDCANCEL, 0);
            g_idleTicks = 0;
        }
        return;
    }
    g_busy = true;
    Step step = g_steps[g_next++];
    step(top);
    g_busy = false;
}

// Runs `open` with the steps played one per tick inside the dialogs it shows; a step that ends a
// dialog posts its command. Returns what `open` returned.
}  // namespace

int RunWithSteps(std::vector<Step> steps, const std::function<int()>& open) {
    g_dialogs.clear();
    g_steps = std::move(steps);
    g_next = 0;
    g_idleTicks = 0;
    g_hook = SetWindowsHookExA(WH_CBT, CbtHook, nullptr, GetCurrentThreadId());
    UINT_PTR timer = SetTimer(nullptr, 0, 15, Tick);
    int result = open();
    KillTimer(nullptr, timer);
    UnhookWindowsHookEx(g_hook);
    g_hook = nullptr;
    EXPECT_EQ(g_next, g_steps.size()) << "steps left when the dialog closed";
    return result;
}

int64_t ClockMs() {
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart / frequency.QuadPart * 1000 + now.QuadPart % frequency.QuadPart * 1000 / frequency.QuadPart;
}

namespace {

// When a timed step first came up. A separate flag marks it started: no clock value can stand for
// "not yet" (a start mark nudged to tell it apart would lie ahead of the clock, and the unsigned
// difference to it would wrap and end the wait at once).
struct StepClock {
    bool started = false;
    int64_t at = 0;
    bool Passed(DWORD ms) {
        const int64_t now = ClockMs();
        if (!started) {
            started = true;
            at = now;
        }
        return now - at >= int64_t(ms);
    }
};

}  // namespace

Step Wait(DWORD ms) {
    auto clock = std::make_shared<StepClock>();
    return [clock, ms](HWND) {
        if (!clock->Passed(ms)) --g_next;
    };
}

Step WaitUntil(std::function<bool()> done, DWORD ms) {
    auto clock = std::make_shared<StepClock>();
    return [clock, done, ms](HWND) {
        const bool late = clock->Passed(ms);
        if (!done() && !late) --g_next;
    };
}

Step After(DWORD ms, Step action) {
    auto clock = std::make_shared<StepClock>();
    return [clock, ms, action](HWND dialog) {
        if (clock->Passed(ms)) action(dialog);
        else --g_next;
    };
}

void Post(HWND dialog, int id) { PostMessageA(dialog, WM_COMMAND, WPARAM(id), 0); }
void Send(HWND dialog, int id, int code) {
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, code), LPARAM(GetDlgItem(dialog, id)));
}

std::string Caption(HWND window) {
    char text[128] = "";
    GetWindowTextA(window, text, sizeof text);
    return text;
}

std::vector<std::string> ListItems(HWND dialog, int id) {
    std::vector<std::string> items;
    HWND list = GetDlgItem(dialog, id);
    const int n = int(SendMessageA(list, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        char text[256] = "";
        SendMessageA(list, CB_GETLBTEXT, WPARAM(i), LPARAM(text));
        items.push_back(text);
    }
    return items;
}

std::string Selected(HWND dialog, int id) {
    char text[256] = "";
    ComboGetSelText(GetDlgItem(dialog, id), text, sizeof text);
    return text;
}

void Choose(HWND dialog, int list, const char* text) {
    LRESULT at = SendDlgItemMessageA(dialog, list, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(text));
    ASSERT_NE(at, CB_ERR) << text;
    SendDlgItemMessageA(dialog, list, CB_SETCURSEL, WPARAM(at), 0);
    Send(dialog, list, CBN_SELCHANGE);
}

// ---- A host with a real picture ----

// The host's pixels (top row first, planes in order) as an engine image (bottom row first, RGB as
// blue, green, red).
GfxImage* EngineImageOf(const std::vector<uint8_t>& pixels, int w, int h, int planes) {
    GfxImage* image = ImageAlloc(planes == 1 ? IMAGE_GREY : IMAGE_RGB, w, h, 2835, 2835, STORAGE_WANT_STRIP, nullptr, nullptr);
    if (!image) return nullptr;
    for (int y = 0; y < h; ++y) {
        uint8_t* row = ImagePixelAddress(image, 0, h - 1 - y);
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < planes; ++k)
                row[x * planes + (planes == 3 ? 2 - k : k)] = pixels[(size_t(y) * w + x) * planes + k];
    }
    return image;
}

std::vector<uint8_t> Picture(int w, int h, int planes) {
    std::vector<uint8_t> p(size_t(w) * h * planes);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < planes; ++k) p[(size_t(y) * w + x) * planes + k] = uint8_t((x * 7 + y * 3 + k * 60) & 255);
    return p;
}


// ---- Screenshots ----


// The window as the screen shows it, written as a bitmap file beside the test program
// (qorva62-screens\<name>.bmp), painted afresh first unless `asShown`.
Shot Screenshot(HWND window, const char* name, bool asShown) {
    Shot shot;
    if (!asShown) RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_ERASE);
    RECT r;
    GetWindowRect(window, &r);
    shot.width = r.right - r.left;
    shot.height = r.bottom - r.top;
    HDC screen = GetWindowDC(window);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, shot.width, shot.height);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, shot.width, shot.height, screen, 0, 0, SRCCOPY);
    SelectObject(memory, old);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = shot.width;
    info.bmiHeader.biHeight = -shot.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    shot.pixels.resize(size_t(shot.width) * shot.height);
    GetDIBits(memory, bitmap, 0, UINT(shot.height), shot.pixels.data(), &info, DIB_RGB_COLORS);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(window, screen);
    for (uint32_t& p : shot.pixels) p &= 0xFFFFFF;

    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder = path;
    folder = folder.substr(0, folder.find_last_of('\\') + 1) + "qorva62-screens\\";
    CreateDirectoryA(folder.c_str(), nullptr);
    HANDLE file = CreateFileA((folder + name + ".bmp").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        BITMAPFILEHEADER head = {};
        const DWORD bytes = DWORD(shot.pixels.size() * 4);
        head.bfType = 0x4D42;
        head.bfOffBits = sizeof head + sizeof info.bmiHeader;
        head.bfSize = head.bfOffBits + bytes;
        DWORD written;
        WriteFile(file, &head, sizeof head, &written, nullptr);
        WriteFile(file, &info.bmiHeader, sizeof info.bmiHeader, &written, nullptr);
        // Opaque in the file. GDI leaves the fourth byte 0 but where it inverts pixels (a focus
        // rectangle makes it 255), and viewers reading that byte as alpha show such a picture
        // blank except for those pixels (or all of it blank when every byte is 0).
        std::vector<uint32_t> opaque(shot.pixels);
        for (uint32_t& p : opaque) p |= 0xFF000000u;
        WriteFile(file, opaque.data(), bytes, &written, nullptr);
        CloseHandle(file);
    }
    return shot;
}

// Number of pixels inside a child's rectangle that differ between two shots of a window.
size_t DifferingIn(const Shot& a, const Shot& b, HWND window, HWND child) {
    RECT w, c;
    GetWindowRect(window, &w);
    GetClientRect(child, &c);
    MapWindowPoints(child, nullptr, reinterpret_cast<POINT*>(&c), 2);
    size_t n = 0;
    for (int y = c.top - w.top; y < c.bottom - w.top; ++y)
        for (int x = c.left - w.left; x < c.right - w.left; ++x)
            if (x >= 0 && y >= 0 && x < a.width && y < a.height && a.At(x, y) != b.At(x, y)) ++n;
    return n;
}

// Number of different colours inside a child's rectangle of the shot.
size_t ColoursIn(const Shot& shot, HWND window, HWND child) {
    RECT w, c;
    GetWindowRect(window, &w);
    GetClientRect(child, &c);
    MapWindowPoints(child, nullptr, reinterpret_cast<POINT*>(&c), 2);
    std::vector<uint32_t> seen;
    for (int y = c.top - w.top; y < c.bottom - w.top; ++y)
        for (int x = c.left - w.left; x < c.right - w.left; ++x) {
            if (x < 0 || y < 0 || x >= shot.width || y >= shot.height) continue;
            uint32_t p = shot.At(x, y);
            if (std::find(seen.begin(), seen.end(), p) == seen.end()) seen.push_back(p);
            if (seen.size() > 64) return seen.size();
        }
    return seen.size();
}
