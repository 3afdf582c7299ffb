/*
 * Starts and stops the controls library with a use count. The first ControlsInit creates the
 * shared brushes, makes and measures the dialog font, loads the error texts, creates the GDI cache
 * and registers every class in kClasses; later calls only count. ControlsTerm undoes this at the
 * last matching stop through ReleaseShared, which a failed start also uses. The busy cursor keeps
 * a nesting depth, so only the outermost Begin sets the cursor and the matching End restores it.
 * The version read and the key state go through sources that can be replaced for tests.
 */
#include "controls/ctlinit.h"

#include <commctrl.h>

#include "controls/loadstr.h"
#include "controls/msgbox.h"
#include "controls/arcball.h"
#include "controls/circle.h"
#include "controls/morebtn.h"
#include "controls/scrlslid.h"
#include "controls/slider.h"
#include "controls/tabctl.h"
#include "controls/unitbox.h"

namespace {

// The number of successful starts not yet stopped; at 0 none of the shared objects exist.
int g_useCount = 0;
HINSTANCE g_resource = nullptr;
HINSTANCE g_registration = nullptr;
GdiCache* g_cache = nullptr;
HFONT g_font = nullptr;
// True only when g_font was created here; the stock fallback font is never deleted.
bool g_fontOwned = false;
// The pixel size of 4 by 8 dialog units, which is one average character cell of the font; 0 until
// a start measures it.
int32_t g_units[2] = {0, 0};
HBRUSH g_brushes[4] = {};  // face, shadow, highlight, window frame
VersionReadFn g_versionRead = nullptr;
OSVERSIONINFOA g_version;
// True once g_version holds a successful read.
bool g_versionRead_ok = false;

// The plain control classes in registration order. Controls whose modules are not written yet
// join this table when they arrive.
const ControlClassEntry kClasses[] = {
    {"VLR60_TabCtl", TabCtlRegister, TabCtlUnregister},
    {"VLR60_MoreBtn", MoreBtnRegister, MoreBtnUnregister},
    {"VLR60_UnitNumBox", UnitNumBoxRegister, UnitNumBoxUnregister},
    {"VLR60_Slider", SliderRegister, SliderUnregister},
    {"VLR60_ScrollSlider", ScrollSliderRegister, ScrollSliderUnregister},
    {"VLR60_Circle", CircleRegister, CircleUnregister},
    // Registered and unregistered for the resource instance only.
    {"VLR60_Arcball", ArcballRegister, ArcballUnregister},
};

// Dialog procedure of the probe dialog, which exists only to supply the template's font and its
// measurements.
INT_PTR CALLBACK IgnoreAll(HWND, UINT, WPARAM, LPARAM) {
    return FALSE;
}

void MakeDialogFont() {
    HWND probe = CreateDialogParamA(ControlsResourceInstance(), MAKEINTRESOURCEA(kIdDialogFontTemplate), nullptr,
                                    IgnoreAll, 0);
    LOGFONTA lf;
    HFONT templateFont = probe ? reinterpret_cast<HFONT>(SendMessageA(probe, WM_GETFONT, 0, 0)) : nullptr;
    // The template font is copied with normal weight. If that font cannot be made, the template's
    // own weight is tried, and if both fail the stock variable-pitch font is used.
    if (templateFont && GetObjectA(templateFont, sizeof lf, &lf) == sizeof lf) {
        LONG own = lf.lfWeight;
        lf.lfWeight = FW_NORMAL;
        g_font = CreateFontIndirectA(&lf);
        if (!g_font) {
            lf.lfWeight = own;
            g_font = CreateFontIndirectA(&lf);
        }
    }
    g_fontOwned = g_font != nullptr;
    if (!g_font) g_font = static_cast<HFONT>(GetStockObject(ANSI_VAR_FONT));
    if (probe) {
        SendMessageA(probe, WM_SETFONT, reinterpret_cast<WPARAM>(g_font), FALSE);
        // MapDialogRect turns 4 by 8 dialog units into pixels: one average character width by one
        // character height.
        RECT r = {0, 0, 4, 8};
        MapDialogRect(probe, &r);
        g_units[0] = r.right - r.left;
        g_units[1] = r.bottom - r.top;
        DestroyWindow(probe);
    } else {
        // Without the template the system's dialog base units stand in for the font's.
        LONG base = GetDialogBaseUnits();
        g_units[0] = LOWORD(base);
        g_units[1] = HIWORD(base);
    }
}

BOOL SystemVersion(OSVERSIONINFOA* info) {
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#endif
    return GetVersionExA(info);
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
}

// Busy cursor. The animation switch is off: the table holds the system wait cursor alone.
const bool kAnimateBusyCursor = false;
HCURSOR g_busyCursors[kBusyCursorFrames] = {};
int g_busyFrame = 0;
int g_busyDepth = 0;
DWORD g_busyLastTick = 0;
HCURSOR g_busyBefore = nullptr;
int g_busyStarts = 0;

}  // namespace

void ControlsSetInstances(HINSTANCE resource, HINSTANCE registration) {
    g_resource = resource;
    g_registration = registration;
}

HINSTANCE ControlsResourceInstance() {
    // Without explicit instances both fall back in a chain: the registration instance to the
    // resource instance, and the resource instance to the string-table module.
    return g_resource ? g_resource : LoadTextInstance();
}

HINSTANCE ControlsRegistrationInstance() {
    return g_registration ? g_registration : ControlsResourceInstance();
}

const ControlClassEntry* ControlClassTable(int* count) {
    // count may be null when only the table is wanted.
    if (count) *count = static_cast<int>(sizeof kClasses / sizeof kClasses[0]);
    return kClasses;
}

int ControlClassRegister(const WNDCLASSA* wc) {
    if (!wc) return 0;
    // RegisterClassA fails for a name already registered for the instance. That case is accepted
    // only when the existing class uses the same window procedure.
    if (RegisterClassA(wc)) return 1;
    WNDCLASSA existing;
    return GetClassInfoA(wc->hInstance, wc->lpszClassName, &existing) && existing.lpfnWndProc == wc->lpfnWndProc
               ? 1
               : 0;
}

namespace {

// The cache, the brushes and the font of a start, let go of by the stop and by a start that fails
// (the next start makes them again).
void ReleaseShared() {
    // (Destroying no cache would still count one user less.)
    if (g_cache) GdiCacheDestroy(g_cache);
    g_cache = nullptr;
    for (HBRUSH& b : g_brushes) {
        if (b) DeleteObject(b);
        b = nullptr;
    }
    // Only a font made by MakeDialogFont is deleted; the stock font is just dropped.
    if (g_font && g_fontOwned) DeleteObject(g_font);
    g_font = nullptr;
    g_fontOwned = false;
    // The zeroed units make DialogFontUnits report failure until the next start.
    g_units[0] = g_units[1] = 0;
}

}  // namespace

int ControlsInit() {
    // A nested start only counts; it does not read the system colours again or rebuild anything.
    if (g_useCount > 0) {
        ++g_useCount;
        return 1;
    }
    // The brushes take the system colours current at the first start, and later starts keep them.
    g_brushes[0] = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
    g_brushes[1] = CreateSolidBrush(GetSysColor(COLOR_BTNSHADOW));
    g_brushes[2] = CreateSolidBrush(GetSysColor(COLOR_BTNHIGHLIGHT));
    g_brushes[3] = CreateSolidBrush(GetSysColor(COLOR_WINDOWFRAME));
    MakeDialogFont();
    ErrorBoxLoadTexts();
    g_cache = GdiCacheCreate(ControlsResourceInstance());
    bool started = g_cache != nullptr;
    // The classes registered before one that fails stay registered; the next start takes them
    // as its own.
    for (const ControlClassEntry& c : kClasses) {
        if (!started) break;
        // Registration stops at the first class that fails, and a missing cache stops it before
        // any class.
        started = c.registerFn() != 0;
    }
    if (!started) {
        // g_useCount stays 0, so the next ControlsInit repeats the whole start.
        ReleaseShared();
        return 0;
    }
    // The busy cursor and the common controls are set up only once every class has registered.
    BusyCursorInit();
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&icc);
    g_useCount = 1;
    return 1;
}

void ControlsTerm() {
    // Stops beyond the number of starts are ignored, and only the last matching stop unregisters
    // the classes and frees the shared objects.
    if (g_useCount <= 0) return;
    if (--g_useCount > 0) return;
    BusyCursorTerm();
    for (const ControlClassEntry& c : kClasses) c.unregisterFn();
    ReleaseShared();
}

int ControlsUseCount() {
    return g_useCount;
}

GdiCache* ControlsGdiCache() {
    return g_cache;
}

HFONT GetDialogFont() {
    return g_font;
}

int DialogFontOwned() {
    return g_fontOwned ? 1 : 0;
}

namespace {
// The font is sent without a redraw; returning TRUE keeps the enumeration going over every
// descendant.
BOOL CALLBACK SetFontOnChild(HWND child, LPARAM font) {
    SendMessageA(child, WM_SETFONT, static_cast<WPARAM>(font), FALSE);
    return TRUE;
}
}  // namespace

void SetDialogFont(HWND window) {
    // Does nothing before a start has made the font, or after the last stop.
    if (!window || !g_font) return;
    SendMessageA(window, WM_SETFONT, reinterpret_cast<WPARAM>(g_font), FALSE);
    EnumChildWindows(window, SetFontOnChild, reinterpret_cast<LPARAM>(g_font));
}

int DialogFontUnits(int32_t units[2]) {
    // Fails before a successful start and after the last stop; units may be null when the caller
    // only wants to test.
    if (g_units[0] <= 0 || g_units[1] <= 0) return 0;
    if (units) {
        units[0] = g_units[0];
        units[1] = g_units[1];
    }
    return 1;
}

int32_t GetDialogUnitHeight() {
    return g_units[1];
}

HBRUSH GetFaceBrush() { return g_brushes[0]; }
HBRUSH GetShadowBrush() { return g_brushes[1]; }
HBRUSH GetHighlightBrush() { return g_brushes[2]; }
HBRUSH GetFrameBrush() { return g_brushes[3]; }

int Apply3DLook(HWND) {
    return 0;
}

LRESULT DialogCtlColor(UINT, WPARAM, LPARAM, int) {
    return 0;
}

void WindowCenterOnScreen(HWND window) {
    RECT r;
    if (!GetWindowRect(window, &r)) return;
    int w = r.right - r.left, h = r.bottom - r.top;
    int x = (GetSystemMetrics(SM_CXSCREEN) - w) / 2;
    int y = (GetSystemMetrics(SM_CYSCREEN) - h) / 2;
    int bx = GetSystemMetrics(SM_CXBORDER), by = GetSystemMetrics(SM_CYBORDER);
    // The window may hang off the screen by at most the border width. A 1200-pixel-wide window on
    // a 1024-pixel screen gives x = -88, which a 1-pixel border clamps to -1.
    if (x < -bx) x = -bx;
    if (y < -by) y = -by;
    SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void WindowCenterOver(HWND window, HWND other) {
    // A missing or minimized other window makes the window centre on the screen instead.
    if (!other || IsIconic(other)) {
        WindowCenterOnScreen(window);
        return;
    }
    RECT r, o;
    if (!GetWindowRect(window, &r) || !GetWindowRect(other, &o)) return;
    int w = r.right - r.left, h = r.bottom - r.top;
    int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    int bx = GetSystemMetrics(SM_CXBORDER), by = GetSystemMetrics(SM_CYBORDER);
    int x = (o.left + o.right - w) / 2;
    int y = (o.top + o.bottom - h) / 2;
    // The right and bottom edges are pulled onto the screen first, then the left and top, so a
    // window larger than the screen ends with its left or top edge at minus the border width.
    if (x + w > sw + bx) x = sw + bx - w;
    if (x < -bx) x = -bx;
    if (y + h > sh + by) y = sh + by - h;
    if (y < -by) y = -by;
    SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void WindowCenterOnParent(HWND window) {
    WindowCenterOver(window, GetParent(window));
}

void DlgItemGetRect(HWND dialog, int id, RECT* out) {
    HWND item = GetDlgItem(dialog, id);
    // out is left unchanged when the item or out is missing.
    if (!item || !out) return;
    RECT r;
    GetWindowRect(item, &r);
    // The screen rectangle is converted to the dialog's client coordinates.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    *out = r;
}

void ControlsSetVersionSource(VersionReadFn fn) {
    g_versionRead = fn;
    // Clearing the stored answer makes the next IsNewShell call read from the new source.
    g_versionRead_ok = false;
}

int IsNewShell() {
    if (!g_versionRead_ok) {
        OSVERSIONINFOA info = {};
        info.dwOSVersionInfoSize = 148;
        // A failed read answers 1 and stores nothing, so the next call reads again.
        if (!(g_versionRead ? g_versionRead : SystemVersion)(&info)) return 1;
        g_version = info;
        g_versionRead_ok = true;
    }
    switch (g_version.dwPlatformId) {
    case VER_PLATFORM_WIN32_WINDOWS:
        return 1;
    case VER_PLATFORM_WIN32_NT:
        // NT counts only from after 3.51: version 3.51 gives 0 and 4.0 gives 1. Any other platform
        // id gives 0.
        return (g_version.dwMajorVersion > 3 || (g_version.dwMajorVersion == 3 && g_version.dwMinorVersion > 51))
                   ? 1
                   : 0;
    default:
        return 0;
    }
}

namespace {
KeyStateFn g_keyState = nullptr;
}  // namespace

void ControlsSetKeyStateSource(KeyStateFn fn) {
    g_keyState = fn;
}

SHORT ControlsKeyState(int virtualKey) {
    return g_keyState ? g_keyState(virtualKey) : GetKeyState(virtualKey);
}

void BusyCursorInit() {
    // With animation off only the first slot is filled, and it holds a shared system cursor.
    if (kAnimateBusyCursor) {
        for (int i = 0; i < kBusyCursorFrames; ++i)
            g_busyCursors[i] = LoadCursorA(ControlsResourceInstance(), MAKEINTRESOURCEA(kIdBusyCursorFirst + i));
    } else {
        g_busyCursors[0] = LoadCursorA(nullptr, MAKEINTRESOURCEA(32514));  // IDC_WAIT
    }
    g_busyFrame = 0;
    g_busyDepth = 0;
    // Starts are counted separately from the library's use count.
    ++g_busyStarts;
}

void BusyCursorTerm() {
    // Loaded frames are destroyed only when animating, so the shared system cursor is never
    // destroyed.
    if (--g_busyStarts <= 0 && kAnimateBusyCursor) {
        for (HCURSOR& c : g_busyCursors) {
            if (c) DestroyCursor(c);
            c = nullptr;
        }
    }
}

void BusyCursorBegin() {
    // A negative depth left by unmatched calls restarts at 1.
    g_busyDepth = g_busyDepth <= 0 ? 1 : g_busyDepth + 1;
    if (kAnimateBusyCursor) {
        DWORD now = GetTickCount();
        // When animating, a last frame change more than 100 ms ago, or a tick count that wrapped,
        // restarts at the first frame.
        if (now < g_busyLastTick || now - g_busyLastTick > 100) {
            g_busyFrame = 0;
            g_busyLastTick = now;
        }
    } else {
        g_busyFrame = 0;
    }
    HCURSOR before = SetCursor(g_busyCursors[g_busyFrame]);
    // Only the outermost Begin keeps the cursor it replaced, and the matching End restores it.
    if (g_busyDepth == 1) g_busyBefore = before;
}

void BusyCursorStep() {
    if (!kAnimateBusyCursor || g_busyDepth <= 0) return;
    DWORD now = GetTickCount();
    // Advances one frame at most every 100 ms and wraps after the last frame; outside a Begin
    // nothing happens.
    if (now < g_busyLastTick || now - g_busyLastTick > 100) {
        g_busyFrame = (g_busyFrame + 1) % kBusyCursorFrames;
        g_busyLastTick = now;
        SetCursor(g_busyCursors[g_busyFrame]);
    }
}

void BusyCursorEnd() {
    // An End without a Begin only clamps the depth to 0 and leaves the cursor alone.
    if (g_busyDepth <= 0) {
        g_busyDepth = 0;
        return;
    }
    if (--g_busyDepth == 0) SetCursor(g_busyBefore);
}

int BusyCursorDepth() {
    return g_busyDepth;
}
