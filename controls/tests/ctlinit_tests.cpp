/*
 * Tests the controls library's start and stop, the window helpers and the busy cursor against real
 * Win32 calls. ControlsInit and ControlsTerm keep one use count for the process, so each test that
 * starts the library stops it again to bring the count back to zero for the next test. Tests that
 * redirect the instances or the version source with ControlsSetInstances or
 * ControlsSetVersionSource set them back to nullptr before returning. Class checks look only under
 * ControlsResourceInstance unless a test names a second instance.
 */
#include <gtest/gtest.h>

#include <string.h>

#include "controls/ctlinit.h"
#include "controls/gdicache.h"
#include "controls/morebtn.h"
#include "controls/slider.h"
#include "window_support.h"

namespace {

// GetClassInfoA returns nonzero only when a class of that name is registered for the given
// instance, so this reports registration for the resource instance alone.
bool ClassRegistered(const char* name) {
    WNDCLASSA wc;
    return GetClassInfoA(ControlsResourceInstance(), name, &wc) != 0;
}

// Walks the count 0, 1, 2, 1, 0. Font, brushes, cache and slider class are created at the first
// start and released only at the last stop.
TEST(ControlsStart, UseCountedStartAndStop) {
    ASSERT_EQ(ControlsUseCount(), 0);
    ASSERT_EQ(ControlsInit(), 1);
    HFONT font = GetDialogFont();
    ASSERT_TRUE(font);
    EXPECT_TRUE(ControlsGdiCache());
    EXPECT_TRUE(GetFaceBrush() && GetShadowBrush() && GetHighlightBrush() && GetFrameBrush());
    EXPECT_TRUE(ClassRegistered(SLIDER_CLASS_NAME));
    // DialogFontUnits fills two entries, both positive, and the second matches
    // GetDialogUnitHeight.
    int32_t units[2] = {};
    ASSERT_EQ(DialogFontUnits(units), 1);
    EXPECT_GT(units[0], 0);
    EXPECT_GT(units[1], 0);
    EXPECT_EQ(GetDialogUnitHeight(), units[1]);
    LOGFONTA lf;
    ASSERT_EQ(GetObjectA(font, sizeof lf, &lf), static_cast<int>(sizeof lf));
    EXPECT_EQ(lf.lfWeight, FW_NORMAL);
    EXPECT_EQ(DialogFontOwned(), 1);

    // A second start still returns 1 and shares the first start's font instead of making another.
    ASSERT_EQ(ControlsInit(), 1);  // the second client
    EXPECT_EQ(ControlsUseCount(), 2);
    EXPECT_EQ(GetDialogFont(), font);
    ControlsTerm();
    EXPECT_EQ(ControlsUseCount(), 1);
    EXPECT_TRUE(ClassRegistered(SLIDER_CLASS_NAME));
    // GetObjectA succeeds only on a live GDI object, so this shows one stop of two did not delete
    // the font.
    EXPECT_EQ(GetObjectA(font, sizeof lf, &lf), static_cast<int>(sizeof lf)) << "font alive after one stop";

    ControlsTerm();
    EXPECT_EQ(ControlsUseCount(), 0);
    EXPECT_FALSE(ClassRegistered(SLIDER_CLASS_NAME));
    EXPECT_EQ(GetDialogFont(), nullptr);
    EXPECT_EQ(DialogFontUnits(units), 0);
    EXPECT_EQ(ControlsGdiCache(), nullptr);
    // A stop at count zero must not drive the count negative.
    ControlsTerm();  // an extra stop changes nothing
    EXPECT_EQ(ControlsUseCount(), 0);
}

LRESULT CALLBACK OtherProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    return DefWindowProcA(h, m, w, l);
}

// Checks that the library's table is an in-order subsequence of kOrder, then that start registers
// every entry and stop removes every one.
TEST(ControlsStart, ClassesRegisterInTheLibrarysOrder) {
    // The full order of the library's plain classes; the table holds those written so far.
    const char* const kOrder[] = {"VLR60_TabCtl", "VLR60_MoreBtn", "VLR60_UnitNumBox", "VLR60_Slider",
                                  "VLR60_ScrollSlider", "VLR60_Circle", "VLR60_Arcball"};
    int count = 0;
    const ControlClassEntry* table = ControlClassTable(&count);
    ASSERT_GE(count, 3);
    size_t at = 0;
    for (int i = 0; i < count; ++i) {
        while (at < sizeof kOrder / sizeof kOrder[0] && strcmp(kOrder[at], table[i].name) != 0) ++at;
        ASSERT_LT(at, sizeof kOrder / sizeof kOrder[0]) << table[i].name << " out of order";
    }
    ASSERT_EQ(ControlsInit(), 1);
    for (int i = 0; i < count; ++i) EXPECT_TRUE(ClassRegistered(table[i].name)) << table[i].name;
    EXPECT_TRUE(ClassRegistered(MOREBTN_CLASS_NAME));
    ControlsTerm();
    for (int i = 0; i < count; ++i) EXPECT_FALSE(ClassRegistered(table[i].name)) << table[i].name;
}

TEST(ControlsStart, FailedStartIsRepeatedWhole) {
    // A class of the same name already there makes the slider's registration fail; the classes
    // before it stay registered, and the next start takes them as its own.  Each failed start
    // lets go of its GDI cache, brushes and font.
    WNDCLASSA wc = {};
    wc.lpfnWndProc = OtherProc;
    wc.hInstance = ControlsResourceInstance();
    wc.lpszClassName = SLIDER_CLASS_NAME;
    // Registering the slider's name first with an unrelated procedure makes the library's own
    // registration of that class fail.
    ASSERT_TRUE(RegisterClassA(&wc));
    // Snapshot of the GDI cache count. Every failed attempt must leave it unchanged, so nothing
    // leaks across the five tries.
    const int caches = GdiCacheUseCount();
    for (int attempt = 0; attempt < 5; ++attempt) {
        EXPECT_EQ(ControlsInit(), 0);
        EXPECT_EQ(ControlsUseCount(), 0);
        EXPECT_EQ(GdiCacheUseCount(), caches) << attempt;
        EXPECT_EQ(ControlsGdiCache(), nullptr);
        EXPECT_EQ(GetDialogFont(), nullptr);
        EXPECT_EQ(GetFaceBrush(), nullptr);
        // With no font, DialogFontUnits answers 0 even for a null output.
        EXPECT_EQ(DialogFontUnits(nullptr), 0);
    }
    // MoreBtn is registered ahead of the slider and stays registered after the failed starts.
    EXPECT_TRUE(ClassRegistered(MOREBTN_CLASS_NAME));
    ASSERT_TRUE(UnregisterClassA(SLIDER_CLASS_NAME, ControlsResourceInstance()));

    // Once the blocking class is gone, the next start succeeds and takes over the classes left
    // behind.
    ASSERT_EQ(ControlsInit(), 1);
    EXPECT_EQ(ControlsUseCount(), 1);
    EXPECT_TRUE(ClassRegistered(SLIDER_CLASS_NAME));
    ControlsTerm();
    EXPECT_FALSE(ClassRegistered(SLIDER_CLASS_NAME));
}

TEST(ControlsStart, WithoutTheFontTemplateTheSystemFontIsUsedAndNotDeleted) {
    // kernel32 holds no dialog template 20528; the classes are registered there too.
    HINSTANCE other = GetModuleHandleA("kernel32.dll");
    // The first instance is the one searched for the font template. With it missing, the start
    // still succeeds on the stock font.
    ControlsSetInstances(other, nullptr);
    ASSERT_EQ(ControlsInit(), 1);
    HFONT font = GetDialogFont();
    EXPECT_EQ(font, static_cast<HFONT>(GetStockObject(ANSI_VAR_FONT)));
    // DialogFontOwned of 0 marks the stock font as borrowed, so ControlsTerm leaves it undeleted.
    EXPECT_EQ(DialogFontOwned(), 0);
    int32_t units[2];
    EXPECT_EQ(DialogFontUnits(units), 1);
    ControlsTerm();
    LOGFONTA lf;
    EXPECT_EQ(GetObjectA(font, sizeof lf, &lf), static_cast<int>(sizeof lf)) << "the stock font lives on";
    ControlsSetInstances(nullptr, nullptr);
}

TEST(ControlsStart, ClassesAreRegisteredForBothInstances) {
    HINSTANCE second = GetModuleHandleA("kernel32.dll");
    // The second instance gets every class too, and the stop unregisters it there as well.
    ControlsSetInstances(nullptr, second);
    ASSERT_EQ(ControlsInit(), 1);
    WNDCLASSA wc;
    EXPECT_TRUE(GetClassInfoA(ControlsResourceInstance(), SLIDER_CLASS_NAME, &wc));
    EXPECT_TRUE(GetClassInfoA(second, SLIDER_CLASS_NAME, &wc));
    ControlsTerm();
    EXPECT_FALSE(GetClassInfoA(second, SLIDER_CLASS_NAME, &wc));
    ControlsSetInstances(nullptr, nullptr);
}

TEST(WindowUtils, SetDialogFontReachesEveryDescendant) {
    ASSERT_EQ(ControlsInit(), 1);
    HWND parent = MakeTestParent();
    HWND group = CreateWindowExA(0, "STATIC", "", WS_CHILD, 0, 0, 50, 50, parent, nullptr, nullptr, nullptr);
    HWND inner = CreateWindowExA(0, "EDIT", "", WS_CHILD, 0, 0, 40, 20, group, nullptr, nullptr, nullptr);
    // SetDialogFont reaches the grandchild inside the static group, not only direct children.
    SetDialogFont(parent);
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageA(inner, WM_GETFONT, 0, 0)), GetDialogFont());
    RECT r = {-1, -1, -1, -1};
    // No child has id 4242, so the rectangle keeps its -1 values.
    DlgItemGetRect(parent, 4242, &r);
    EXPECT_EQ(r.left, -1) << "a missing item leaves the rectangle alone";
    HWND item = CreateWindowExA(0, "STATIC", "", WS_CHILD, 30, 40, 20, 10, parent,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(77)), nullptr, nullptr);
    ASSERT_TRUE(item);
    // The item at 30,40 sized 20x10 reports 30,40,50,50 in the parent's client coordinates.
    DlgItemGetRect(parent, 77, &r);
    EXPECT_EQ(r.left, 30);
    EXPECT_EQ(r.top, 40);
    EXPECT_EQ(r.right, 50);
    EXPECT_EQ(r.bottom, 50);
    // DialogCtlColor with all-zero arguments and Apply3DLook on a plain static both return 0.
    EXPECT_EQ(DialogCtlColor(WM_CTLCOLORSTATIC, 0, 0, 0), 0);
    EXPECT_EQ(Apply3DLook(item), 0);
    ReleaseTestParent(parent);
    ControlsTerm();
}

TEST(WindowUtils, CentringHoldsTheWindowOnScreen) {
    int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    int bx = GetSystemMetrics(SM_CXBORDER), by = GetSystemMetrics(SM_CYBORDER);
    HWND other = CreateWindowExA(0, "STATIC", "", WS_POPUP, 100, 100, 200, 100, nullptr, nullptr, nullptr, nullptr);
    HWND wnd = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 60, 40, nullptr, nullptr, nullptr, nullptr);
    RECT r;

    WindowCenterOver(wnd, other);
    GetWindowRect(wnd, &r);
    // The other window spans 100..300 by 100..200. Centring 60x40 gives (100+300-60)/2 = 170 and
    // (100+200-40)/2 = 130.
    EXPECT_EQ(r.left, (100 + 300 - 60) / 2);
    EXPECT_EQ(r.top, (100 + 200 - 40) / 2);
    EXPECT_EQ(r.right - r.left, 60) << "size kept";

    // Near the right and bottom edges it is pulled back on screen.
    SetWindowPos(other, nullptr, sw - 20, sh - 10, 40, 20, SWP_NOZORDER | SWP_NOACTIVATE);
    WindowCenterOver(wnd, other);
    GetWindowRect(wnd, &r);
    EXPECT_EQ(r.left, sw + bx - 60);
    EXPECT_EQ(r.top, sh + by - 40);

    // A null other window centres on the screen; a window larger than the screen ends at
    // minus the border on that axis.
    WindowCenterOver(wnd, nullptr);
    GetWindowRect(wnd, &r);
    EXPECT_EQ(r.left, (sw - 60) / 2);
    EXPECT_EQ(r.top, (sh - 40) / 2);
    // A window 100 pixels wider than the screen is placed at -bx horizontally while its height
    // still centres.
    SetWindowPos(wnd, nullptr, 0, 0, sw + 100, 40, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
    WindowCenterOnScreen(wnd);
    GetWindowRect(wnd, &r);
    EXPECT_EQ(r.left, -bx);
    EXPECT_EQ(r.top, (sh - 40) / 2);
    DestroyWindow(wnd);
    DestroyWindow(other);
}

TEST(WindowUtils, MinimisedParentCentresOnScreen) {
    int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    HWND other = CreateWindowExA(0, "STATIC", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 200, 100, nullptr,
                                 nullptr, nullptr, nullptr);
    // A minimised other window is not used as a reference, so centring falls back to the screen.
    ShowWindow(other, SW_MINIMIZE);
    ASSERT_TRUE(IsIconic(other));
    HWND wnd = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 60, 40, nullptr, nullptr, nullptr, nullptr);
    WindowCenterOver(wnd, other);
    RECT r;
    GetWindowRect(wnd, &r);
    EXPECT_EQ(r.left, (sw - 60) / 2);
    EXPECT_EQ(r.top, (sh - 40) / 2);
    DestroyWindow(wnd);
    DestroyWindow(other);
}

// One fake version reading and the IsNewShell answer expected for it.
struct ShellCase {
    DWORD platform, major, minor;
    int expected;
};
ShellCase g_shellCase;
int g_versionReads = 0;
bool g_versionFails = false;

// Counts every read and expects the caller to have set the size field to 148 first. On failure it
// leaves the fields untouched.
BOOL FakeVersion(OSVERSIONINFOA* info) {
    ++g_versionReads;
    EXPECT_EQ(info->dwOSVersionInfoSize, 148u);
    if (g_versionFails) return FALSE;
    info->dwPlatformId = g_shellCase.platform;
    info->dwMajorVersion = g_shellCase.major;
    info->dwMinorVersion = g_shellCase.minor;
    return TRUE;
}

TEST(WindowUtils, IsNewShellByPlatformAndVersion) {
    // NT below 3.51 or at 3.51 answers 0, NT 3.52 and later answers 1, the Windows platform at 4.0
    // answers 1, and Win32s answers 0.
    const ShellCase cases[] = {
        {VER_PLATFORM_WIN32_NT, 3, 51, 0}, {VER_PLATFORM_WIN32_NT, 4, 0, 1},  {VER_PLATFORM_WIN32_NT, 3, 52, 1},
        {VER_PLATFORM_WIN32_NT, 3, 10, 0}, {VER_PLATFORM_WIN32_WINDOWS, 4, 0, 1}, {VER_PLATFORM_WIN32s, 3, 11, 0},
    };
    for (const ShellCase& c : cases) {
        g_shellCase = c;
        // Setting the source again drops the previous case's kept answer, otherwise the read count
        // would stay 0 here.
        ControlsSetVersionSource(FakeVersion);
        g_versionReads = 0;
        EXPECT_EQ(IsNewShell(), c.expected) << c.platform << " " << c.major << "." << c.minor;
        EXPECT_EQ(IsNewShell(), c.expected);
        EXPECT_EQ(g_versionReads, 1) << "read once and kept";
    }
    // A failed read answers 1 and is tried again next time.
    g_versionFails = true;
    ControlsSetVersionSource(FakeVersion);
    g_versionReads = 0;
    EXPECT_EQ(IsNewShell(), 1);
    EXPECT_EQ(IsNewShell(), 1);
    EXPECT_EQ(g_versionReads, 2);
    g_versionFails = false;
    ControlsSetVersionSource(nullptr);
}

TEST(BusyCursor, NestedBeginsRestoreOnlyAtTheOutermostEnd) {
    ASSERT_EQ(ControlsInit(), 1);
    HCURSOR arrow = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));
    HCURSOR wait = LoadCursorA(nullptr, MAKEINTRESOURCEA(32514));
    SetCursor(arrow);
    // An end with no matching begin leaves the depth at 0 and the cursor as it was.
    BusyCursorEnd();  // without a begin: nothing
    EXPECT_EQ(BusyCursorDepth(), 0);
    EXPECT_EQ(GetCursor(), arrow);

    BusyCursorBegin();
    EXPECT_EQ(GetCursor(), wait);
    BusyCursorBegin();
    BusyCursorStep();
    // Only the end that brings the depth back to 0 puts back the cursor that was showing before
    // the first begin.
    BusyCursorEnd();
    EXPECT_EQ(BusyCursorDepth(), 1);
    EXPECT_EQ(GetCursor(), wait) << "inner end keeps the busy cursor";
    BusyCursorEnd();
    EXPECT_EQ(BusyCursorDepth(), 0);
    EXPECT_EQ(GetCursor(), arrow);
    ControlsTerm();
}

}  // namespace
