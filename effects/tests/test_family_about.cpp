// The family's about box through fhost: `fhost run NUX3QX_PX.8bf --about` and the same on
// NUX3QX_MX (whose one registered host entry is its seventh) show NUX3QXHUB's about box (the size of
// its two pictures, centred) until a click closes it, and answer 0.
#include "test_support.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {

struct Found {
    DWORD pid;
    HWND window;
};

BOOL CALLBACK FindDialogOf(HWND window, LPARAM param) {
    Found& f = *reinterpret_cast<Found*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    char name[16] = "";
    GetClassNameA(window, name, sizeof name);
    if (pid == f.pid && IsWindowVisible(window) && std::string(name) == "#32770") {
        f.window = window;
        return FALSE;
    }
    return TRUE;
}

// A visible dialog of the process, or null.
HWND DialogOf(DWORD pid) {
    Found f{pid, nullptr};
    EnumWindows(FindDialogOf, reinterpret_cast<LPARAM>(&f));
    return f.window;
}

// fhost's about run of a module of the build, started without waiting for it.
bool StartAbout(const std::string& module, PROCESS_INFORMATION& pi) {
    std::string cmd = "\"" + fhost_test::BinPath("fhost.exe") + "\" run \"" + fhost_test::BinPath(module) + "\" --about";
    STARTUPINFOA si{};
    si.cb = sizeof si;
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::string line = cmd;
        if (CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return true;
        Sleep(200);
    }
    return false;
}

// Waits for the process to end; its exit code, or -1 when it had to be stopped.
int Finish(PROCESS_INFORMATION& pi, DWORD ms) {
    DWORD code = DWORD(-1);
    if (WaitForSingleObject(pi.hProcess, ms) == WAIT_OBJECT_0)
        GetExitCodeProcess(pi.hProcess, &code);
    else
        TerminateProcess(pi.hProcess, 99);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return int(code);
}

// The size of a bitmap of the framework library.
SIZE HubBitmap(WORD id) {
    SIZE s{0, 0};
    HMODULE hub = LoadLibraryExA(fhost_test::BinPath("NUX3QXHUB.dll").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!hub) return s;
    HRSRC info = FindResourceA(hub, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(2));
    if (info) {
        const auto* h = static_cast<const BITMAPINFOHEADER*>(LockResource(LoadResource(hub, info)));
        if (h) s = SIZE{h->biWidth, h->biHeight};
    }
    FreeLibrary(hub);
    return s;
}

}  // namespace

TEST(FamilyAbout, FhostShowsTheAboutBoxOfEachModule) {
    const SIZE right = HubBitmap(32000), left = HubBitmap(32010);
    ASSERT_GT(right.cx, 0);
    ASSERT_GT(left.cx, 0);
    for (const char* module : {"NUX3QX_PX.8bf", "NUX3QX_MX.8bf"}) {
        SCOPED_TRACE(module);
        PROCESS_INFORMATION pi{};
        ASSERT_TRUE(StartAbout(module, pi));
        HWND box = nullptr;
        for (int i = 0; i < 600 && !box; ++i) {
            if (WaitForSingleObject(pi.hProcess, 50) == WAIT_OBJECT_0) break;
            box = DialogOf(pi.dwProcessId);
        }
        EXPECT_TRUE(box) << "no about box";
        if (box) {
            RECT r;
            GetWindowRect(box, &r);
            EXPECT_EQ(r.right - r.left, right.cx + left.cx);
            EXPECT_EQ(r.bottom - r.top, right.cy > left.cy ? right.cy : left.cy);
            EXPECT_EQ(r.left, GetSystemMetrics(SM_CXSCREEN) / 2 - (r.right - r.left) / 2);
            PostMessageA(box, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
        }
        EXPECT_EQ(Finish(pi, 30000), 0);
    }
}
