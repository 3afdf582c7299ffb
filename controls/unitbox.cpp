/*
 * Runs the unit number box window. Each box allocates a UnitNumBoxState on WM_CREATE, keeps it in
 * window long 0, and creates a child Edit whose procedure is swapped for a filter that rejects
 * characters the unit does not allow. Typing sets textChanged and notifies the parent. Losing
 * focus commits the typed value through ReadTyped. Spin scroll codes step the value through Step,
 * which rewrites the text with Show and arms a one-shot timer for a delayed change notice. The
 * embedded SpinState drives the arrow column's painting, mouse tracking and repeat timers.
 */
#include "controls/unitbox.h"

#include <math.h>
#include <stdio.h>

#include "controls/config.h"
#include "controls/ctlinit.h"
#include "controls/msgbox.h"
#include "qheap.h"

namespace {

// The system edit procedure; every box's edit has it.
WNDPROC g_editProc = nullptr;

// Reads window long 0 without checking the window's class; outside callers go through
// UnitNumBoxGetState, which checks the class name first.
UnitNumBoxState* StateOf(HWND box) {
    return box ? reinterpret_cast<UnitNumBoxState*>(GetWindowLongPtrA(box, 0)) : nullptr;
}

// A factor of 0 counts as 1, so a zero-filled state still steps and reads bounds normally.
double Factor(const UnitNumBoxState* st) {
    return st->stepFactor != 0 ? st->stepFactor : 1.0;
}

// The maximum is applied last, so if minimum exceeds maximum every value becomes the maximum.
double Clamp(const UnitNumBoxState* st, double v) {
    if (v < st->minimum) v = st->minimum;
    if (v > st->maximum) v = st->maximum;
    return v;
}

// The arrow column: twice the width of 4 horizontal dialog units, at the right; one pixel
// taller above and below with the 3-D look.
void Layout(HWND box, RECT* edit, RECT* spin) {
    RECT c;
    GetClientRect(box, &c);
    int32_t units[2];
    // Without dialog font units the system base width is used; a base width of 8 gives a 16-pixel
    // arrow column.
    if (!DialogFontUnits(units)) units[0] = LOWORD(GetDialogBaseUnits());
    int width = 2 * units[0];
    if (edit) SetRect(edit, c.left, c.top, c.right - width, c.bottom);
    if (spin) {
        SetRect(spin, c.right - width, c.top, c.right, c.bottom);
        // With the 3-D look the arrow rectangle reaches one pixel beyond the client area above and
        // below.
        if (Config3DLook()) InflateRect(spin, 0, 1);
    }
}

// The id is cut to 16 bits to fit the low word of WM_COMMAND; a box without a parent notifies no
// one.
void Notify(HWND box, int code) {
    if (HWND parent = GetParent(box))
        SendMessageA(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(box) & 0xFFFF, code), reinterpret_cast<LPARAM>(box));
}

// The value is clamped and stored before formatting, so it stays clamped even when UnitFormat
// fails and the text is left alone.
void Show(UnitNumBoxState* st, double value) {
    st->value = Clamp(st, value);
    char plain[48];
    const char* text;
    if (st->unit) {
        text = UnitFormat(st->value, st->unit, st->resolution, st->precision);
    } else {
        // Without a unit only the display is truncated toward zero: 7.9 shows "7" and -2.5 shows
        // "-2", while value keeps the fraction.
        snprintf(plain, sizeof plain, "%.0f", trunc(st->value));
        text = plain;
    }
    if (!text) return;
    // Change notices are muted so the EN_CHANGE from this write neither tells the parent nor sets
    // textChanged; restoring the old flag keeps a client's 0 in place.
    int32_t was = st->notifyOnChange;
    st->notifyOnChange = 0;
    SetWindowTextA(st->edit, text);
    st->notifyOnChange = was;
}

// The typed text as a value: the maximum (over the step factor) when it is no number, the nearer
// bound when it lies outside them. Returns 1 when the text stood within the bounds.
int ReadTyped(const UnitNumBoxState* st, double* out) {
    // At most kUnitBoxTextMax characters are read, so longer entries are parsed truncated.
    char text[kUnitBoxTextMax + 1] = {};
    GetWindowTextA(st->edit, text, sizeof text);
    const double f = Factor(st);
    double parsed;
    if (!UnitParse(text, st->unit, &parsed, st->resolution)) {
        *out = st->maximum / f;
        return 0;
    }
    // The entry and the bounds are both divided by the factor before they are compared. In a plain
    // box with factor 2 and maximum 100, typing 150 gives 75 against a bound of 50, so 50 is
    // returned along with 0.
    double v = UnitToInternal(st->unit, st->resolution, parsed / f);
    if (v < st->minimum / f) {
        *out = st->minimum / f;
        return 0;
    }
    if (v > st->maximum / f) {
        *out = st->maximum / f;
        return 0;
    }
    *out = v;
    return 1;
}

// Focus lost: an entry within the bounds becomes the value and stays as typed; any other entry
// is replaced. Text the user did not touch is the value's own and leaves it as it is.
void Commit(UnitNumBoxState* st) {
    double v;
    if (ReadTyped(st, &v)) {
        if (st->textChanged) st->value = v;
    } else {
        Show(st, v);
    }
    // Cleared on every path, so the next step starts from value instead of reading the text again.
    st->textChanged = 0;
}

void Step(HWND box, UnitNumBoxState* st, bool up, int repeat) {
    double v = st->value;
    // Edited text is read first, so the step applies to what the user typed; out-of-range text
    // counts as its bound.
    if (st->textChanged) {
        ReadTyped(st, &v);
        st->textChanged = 0;
    }
    // The repeat count comes from the high word of WM_VSCROLL, so a repeat of 2 makes three steps
    // at once.
    const int32_t count = repeat + 1;
    if (st->unit) {
        UnitNudge(st->unit, &v, st->stepIndex, count, up ? 1 : 0, st->resolution, Factor(st));
    } else {
        // Without a unit, stepIndex is a plain multiplier: stepIndex 1, repeat 2 and factor 0.5
        // give a delta of 1.5. With a unit, UnitNudge moves the value in display units and Show
        // then clamps it.
        double delta = static_cast<double>(st->stepIndex) * count * Factor(st);
        v = Clamp(st, up ? v + delta : v - delta);
    }
    Show(st, v);
    if (st->notifyOnStep & kUnitBoxNotifyEachStep) Notify(box, kUnitBoxChanged);
    // Setting the same timer id restarts the 500 ms wait, so a run of steps ends in a single
    // delayed change notice.
    SetTimer(box, kUnitBoxNotifyTimer, kUnitBoxNotifyDelay, nullptr);
}

// The parent's area under the box, one pixel larger, is repainted when the box hides.
void ExposeParent(HWND box) {
    HWND parent = GetParent(box);
    if (!parent) return;
    RECT r;
    GetWindowRect(box, &r);
    // Turns screen coordinates into the parent's client coordinates; the inflation covers the
    // pixel the 3-D look adds around the arrows.
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    InflateRect(&r, 1, 1);
    InvalidateRect(parent, &r, TRUE);
}

LRESULT CALLBACK EditFilterProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam) {
    // Only typed characters are filtered. Backspace and keys pressed with Ctrl held, such as
    // clipboard shortcuts, pass through. A rejected character beeps and is swallowed.
    if (message == WM_CHAR && wParam != VK_BACK && !(ControlsKeyState(VK_CONTROL) & 0x8000)) {
        UnitNumBoxState* st = StateOf(GetParent(edit));
        if (st && !UnitNumBoxCharAllowed(st->unit, st->minimum, static_cast<unsigned>(wParam))) {
            ControlsMessageBeep(MB_OK);
            return 0;
        }
    }
    // Falls back to default handling if no original edit procedure was recorded.
    return g_editProc ? CallWindowProcA(g_editProc, edit, message, wParam, lParam)
                      : DefWindowProcA(edit, message, wParam, lParam);
}

LRESULT Create(HWND box) {
    // The zeroed allocation leaves minimum, value, unit and the other flags at 0; the lines below
    // set the remaining defaults.
    UnitNumBoxState* st = static_cast<UnitNumBoxState*>(QHeapAlloc(sizeof(UnitNumBoxState), QHEAP_ZERO));
    if (!st) return -1;
    st->maximum = 100.0;
    st->stepIndex = 1;
    st->notifyOnChange = 1;
    st->stepFactor = 1.0;
    SetWindowLongPtrA(box, 0, reinterpret_cast<LONG_PTR>(st));
    RECT e;
    Layout(box, &e, nullptr);
    st->edit = CreateWindowExA(0, "Edit", "", WS_CHILD | WS_VISIBLE | WS_BORDER, e.left, e.top, e.right - e.left,
                               e.bottom - e.top, box, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kUnitBoxEditId)),
                               reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(box, GWLP_HINSTANCE)), nullptr);
    // Undoing the store and returning -1 from WM_CREATE makes the box's creation fail, with no
    // state left behind.
    if (!st->edit) {
        SetWindowLongPtrA(box, 0, 0);
        QHeapFree(st);
        return -1;
    }
    if (Config3DLook()) Apply3DLook(st->edit);
    HWND parent = GetParent(box);
    // The parent's font is used only when it is a real font object.
    HFONT font = parent ? reinterpret_cast<HFONT>(SendMessageA(parent, WM_GETFONT, 0, 0)) : nullptr;
    if (font && GetObjectType(font) == OBJ_FONT)
        SendMessageA(st->edit, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    WNDPROC old = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(st->edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(EditFilterProc)));
    // The guard keeps g_editProc from ever holding the filter itself, which would make the filter
    // call itself. The first subclassed edit records the system procedure that all boxes share.
    if (old != EditFilterProc) g_editProc = old;
    return 0;
}

LRESULT CALLBACK UnitNumBoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CREATE) return Create(box);
    UnitNumBoxState* st = StateOf(box);
    // Messages that arrive before WM_CREATE or after WM_DESTROY find no state and get default
    // handling.
    if (!st) return DefWindowProcA(box, message, wParam, lParam);
    // The sign-extended mouse position is meaningful only for the mouse messages below.
    POINT p = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    switch (message) {
    case WM_DESTROY:
        SetWindowLongPtrA(box, 0, 0);
        QHeapFree(st);
        return 0;
    case WM_SETFOCUS:
        // Focus goes straight to the edit, with its whole text selected so typing replaces it.
        SetFocus(st->edit);
        SendMessageA(st->edit, EM_SETSEL, 0, -1);
        return 0;
    case WM_ENABLE: {
        // The arrow column is repainted at once so it shows the new enabled state.
        EnableWindow(st->edit, wParam ? TRUE : FALSE);
        RECT spin;
        Layout(box, nullptr, &spin);
        InvalidateRect(box, &spin, FALSE);
        UpdateWindow(box);
        return 0;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(box, &ps);
        RECT spin;
        Layout(box, nullptr, &spin);
        SpinPaint(box, dc, &ps.rcPaint, &spin);
        EndPaint(box, &ps);
        return 0;
    }
    case WM_SHOWWINDOW:
        // Both hiding paths, ShowWindow and SetWindowPos with SWP_HIDEWINDOW, expose the parent
        // while the box's rectangle is still known.
        if (!wParam) ExposeParent(box);
        break;
    case WM_WINDOWPOSCHANGING:
        if (reinterpret_cast<const WINDOWPOS*>(lParam)->flags & SWP_HIDEWINDOW) ExposeParent(box);
        break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        RECT spin;
        Layout(box, nullptr, &spin);
        SpinMouseDown(box, static_cast<UINT>(wParam), p, &spin, &st->spin);
        return 0;
    }
    case WM_MOUSEMOVE: {
        RECT spin;
        Layout(box, nullptr, &spin);
        SpinSetCursor(box, box, static_cast<UINT>(wParam), p, &spin, &st->spin, 0);
        return 0;
    }
    case WM_LBUTTONUP:
    case WM_CANCELMODE:
        SpinMouseUp(box, box, &st->spin);
        return 0;
    case WM_TIMER:
        // The notification timer is one-shot: it is killed, then the change is sent. Any other
        // timer id belongs to the spin's auto-repeat.
        if (wParam == kUnitBoxNotifyTimer) {
            KillTimer(box, kUnitBoxNotifyTimer);
            Notify(box, kUnitBoxChanged);
        } else {
            SpinTimer(box, box, wParam, &st->spin);
        }
        return 0;
    case WM_VSCROLL:
        // Arrow steps arrive as scroll codes. SB_ENDSCROLL sends the pending change at once; any
        // other code cancels it without a notice.
        switch (LOWORD(wParam)) {
        case SB_LINEUP:
        case SB_LINEDOWN:
            Step(box, st, LOWORD(wParam) == SB_LINEUP, HIWORD(wParam));
            break;
        case SB_ENDSCROLL:
            KillTimer(box, kUnitBoxNotifyTimer);
            Notify(box, kUnitBoxChanged);
            break;
        default:
            KillTimer(box, kUnitBoxNotifyTimer);
            break;
        }
        return 0;
    case WM_SETFONT:
        SendMessageA(st->edit, WM_SETFONT, wParam, lParam);
        return 0;
    case WM_GETDLGCODE:
        // Asking for arrow keys keeps the dialog from using them for navigation.
        return DLGC_WANTARROWS;
    case WM_COMMAND:
        // Only commands from the box's own edit are handled; others get default handling.
        if (reinterpret_cast<HWND>(lParam) != st->edit || !st->edit) break;
        switch (HIWORD(wParam)) {
        case EN_SETFOCUS:
            if (st->forwardFocus) Notify(box, kUnitBoxFocusGained);
            break;
        case EN_KILLFOCUS:
            Commit(st);
            if (st->forwardFocus) Notify(box, kUnitBoxFocusLost);
            break;
        case EN_CHANGE:
            // Text written during spin tracking or by Show does not count as typing.
            if (!st->spin.tracking && st->notifyOnChange) {
                Notify(box, kUnitBoxChanged);
                st->textChanged = 1;
            }
            break;
        default:
            break;
        }
        return 0;
    default:
        break;
    }
    return DefWindowProcA(box, message, wParam, lParam);
}

bool RegisterFor(HINSTANCE instance) {
    WNDCLASSA wc = {};
    // CS_DBLCLKS makes double clicks arrive as WM_LBUTTONDBLCLK, which is handled like a press;
    // the window extra holds the state pointer.
    wc.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
    wc.lpfnWndProc = UnitNumBoxProc;
    wc.cbWndExtra = sizeof(LONG_PTR);
    wc.hInstance = instance;
    wc.lpszClassName = UNITNUMBOX_CLASS_NAME;
    return ControlClassRegister(&wc) != 0;
}

}  // namespace

int UnitNumBoxRegister() {
    HINSTANCE res = ControlsResourceInstance(), reg = ControlsRegistrationInstance();
    bool ok = RegisterFor(res);
    // Both instances are tried even when the first fails; the result is 1 only if every
    // registration succeeded.
    if (reg != res) ok = RegisterFor(reg) && ok;
    return ok ? 1 : 0;
}

int UnitNumBoxUnregister() {
    HINSTANCE res = ControlsResourceInstance(), reg = ControlsRegistrationInstance();
    bool ok = UnregisterClassA(UNITNUMBOX_CLASS_NAME, res) != 0;
    if (reg != res) ok = UnregisterClassA(UNITNUMBOX_CLASS_NAME, reg) && ok;
    return ok ? 1 : 0;
}

UnitNumBoxState* UnitNumBoxGetState(HWND box) {
    char name[32];
    // The class name is compared case-insensitively, so any other window gets null rather than a
    // foreign window long.
    if (!box || !GetClassNameA(box, name, sizeof name) || lstrcmpiA(name, UNITNUMBOX_CLASS_NAME) != 0)
        return nullptr;
    return StateOf(box);
}

void UnitNumBoxSetValue(HWND box, double value) {
    UnitNumBoxState* st = UnitNumBoxGetState(box);
    if (!st) return;
    Show(st, value);
    // Clearing textChanged means the next focus loss keeps the value just set instead of the old
    // text.
    st->textChanged = 0;
}

int UnitNumBoxCharAllowed(UnitType unit, double minimum, unsigned character) {
    // A box without a unit and with minimum 0 therefore accepts digits only.
    if (character >= '0' && character <= '9') return 1;
    if (character == '.') return unit != 0 ? 1 : 0;
    if (character == ',') return unit == kUnitPicas ? 1 : 0;
    if (character == '-') return minimum < 0 ? 1 : 0;
    return 0;
}
