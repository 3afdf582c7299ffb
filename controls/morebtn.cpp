/*
 * Implements the more button window class. MoreBtnProc handles creation, painting, focus, mouse
 * capture and the space key, and sends the parent a WM_COMMAND for each click. One module-wide
 * g_pressed flag, together with which window holds the capture, decides whether a button paints
 * pushed in. The state word in window long 0 chooses the arrow, whether text is drawn and whether
 * the click is sent on press. Registering and unregistering act on the resource instance and also
 * on the registration instance when it differs.
 */
#include "controls/morebtn.h"

#include "controls/ctlinit.h"
#include "controls/gdicache.h"

namespace {

// Set while a captured more button is held down with the pointer over it; one for all buttons.
bool g_pressed = false;

bool IsMoreButton(HWND wnd) {
    char name[32];
    // Class names compare without case; 32 characters hold the class name.
    return wnd && GetClassNameA(wnd, name, sizeof name) && lstrcmpiA(name, MOREBTN_CLASS_NAME) == 0;
}

uint32_t State(HWND button) {
    return static_cast<uint32_t>(GetWindowLongA(button, 0));
}

void RepaintNow(HWND button) {
    InvalidateRect(button, nullptr, TRUE);
    UpdateWindow(button);
}

void Click(HWND button) {
    // The WM_COMMAND carries the control id in the low word and zero in the high word, with the
    // button's handle as lParam.
    if (HWND parent = GetParent(button))
        SendMessageA(parent, WM_COMMAND, static_cast<WPARAM>(GetDlgCtrlID(button) & 0xFFFF),
                     reinterpret_cast<LPARAM>(button));
}

bool PointerInside(HWND button, LPARAM lParam) {
    RECT c;
    GetClientRect(button, &c);
    // Coordinates are signed, so a pointer left of or above the button gives negative values and
    // counts as outside.
    POINT p = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    return PtInRect(&c, p) != 0;
}

void Paint(HWND button) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(button, &ps);
    RECT r;
    GetClientRect(button, &r);
    uint32_t state = State(button);
    uint32_t flags = MoreBtnFaceFlags(state);
    // The face is pushed only while this button holds the capture with the pointer over it, and a
    // pushed face wins over a disabled one.
    bool pressed = GetCapture() == button && g_pressed;
    bool disabled = !IsWindowEnabled(button);
    if (pressed)
        flags |= kFaceShownDown;
    else if (disabled)
        flags |= kFaceDisabled;
    if (state & kMoreShowText) {
        char text[kMoreTextMax + 1] = {};
        GetWindowTextA(button, text, sizeof text);
        DrawTextButton(dc, &r, flags, text);
    } else {
        DrawArrowButton(dc, &r, flags);
    }
    // The focus rectangle is drawn only for an enabled, focused button that is not pushed.
    if (GetFocus() == button && !pressed && !disabled) {
        RECT f = {r.left + 2, r.top + 2, r.right - 3, r.bottom - 3};
        DrawFocusRect(dc, &f);
    }
    EndPaint(button, &ps);
}

LRESULT CALLBACK MoreBtnProc(HWND button, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        // A new button starts as a plain up arrow with no other state bits.
        SetWindowLongA(button, 0, kMoreArrowUp);
        InvalidateRect(button, nullptr, TRUE);
        return 0;
    case WM_PAINT:
        Paint(button);
        return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        InvalidateRect(button, nullptr, FALSE);
        return 0;
    case WM_LBUTTONDOWN:
        g_pressed = true;
        SetFocus(button);
        SetCapture(button);
        if (State(button) & kMoreClickOnPress) {
            RepaintNow(button);
            Click(button);
            // The click is sent at once while the button shows pushed. The capture is dropped
            // afterwards only if this button still holds it after the parent handled the click.
            if (GetCapture() == button) ReleaseCapture();
        }
        RepaintNow(button);
        return 0;
    case WM_MOUSEMOVE:
        if (GetCapture() == button) {
            bool inside = PointerInside(button, lParam);
            // The button repaints only when the pointer crosses its edge.
            if (inside != g_pressed) {
                g_pressed = inside;
                RepaintNow(button);
            }
        }
        return 0;
    case WM_LBUTTONUP:
    case WM_CANCELMODE:
        if (GetCapture() == button) {
            ReleaseCapture();
            if (g_pressed) {
                g_pressed = false;
                RepaintNow(button);
            }
            // A release sends the click only inside the button; WM_CANCELMODE just unpresses and
            // then reaches DefWindowProcA.
            if (message == WM_LBUTTONUP && PointerInside(button, lParam)) Click(button);
        }
        if (message == WM_CANCELMODE) break;
        return 0;
    case WM_KEYDOWN:
        // Space clicks on key down, and every other key is consumed without reaching
        // DefWindowProcA.
        if (wParam == VK_SPACE) {
            Click(button);
            RepaintNow(button);
        }
        return 0;
    default:
        break;
    }
    return DefWindowProcA(button, message, wParam, lParam);
}

bool RegisterFor(HINSTANCE instance) {
    WNDCLASSA wc = {};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = MoreBtnProc;
    // The four extra bytes hold the state word.
    wc.cbWndExtra = 4;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));  // IDC_ARROW
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    wc.lpszClassName = MOREBTN_CLASS_NAME;
    return ControlClassRegister(&wc) != 0;
}

}  // namespace

uint32_t MoreBtnFaceFlags(uint32_t state) {
    static const uint32_t kArrows[] = {0, kGlyphUp, kGlyphDown, kGlyphLeft, kGlyphRight};
    uint32_t direction = state & kMoreArrowMask;
    uint32_t flags = kFaceFlat;
    // Directions 0 and 5 to 7 add no glyph, and the flat fill is always set.
    if (direction < sizeof kArrows / sizeof kArrows[0]) flags |= kArrows[direction];
    return flags;
}

int MoreBtnRegister() {
    HINSTANCE res = ControlsResourceInstance(), reg = ControlsRegistrationInstance();
    bool ok = RegisterFor(res);
    // RegisterFor runs before &&, so the second registration is tried even when the first failed;
    // success needs both.
    if (reg != res) ok = RegisterFor(reg) && ok;
    return ok ? 1 : 0;
}

int MoreBtnUnregister() {
    HINSTANCE res = ControlsResourceInstance(), reg = ControlsRegistrationInstance();
    bool ok = UnregisterClassA(MOREBTN_CLASS_NAME, res) != 0;
    if (reg != res) ok = UnregisterClassA(MOREBTN_CLASS_NAME, reg) && ok;
    return ok ? 1 : 0;
}

void MoreBtnSetState(HWND dialog, int id, uint32_t state) {
    HWND button = GetDlgItem(dialog, id);
    if (!IsMoreButton(button)) return;
    SetWindowLongA(button, 0, static_cast<LONG>(state));
    RepaintNow(button);
}

uint32_t MoreBtnGetState(HWND button) {
    return IsMoreButton(button) ? State(button) : 0;
}
