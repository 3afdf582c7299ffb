/*
 * Implements a dial window class whose value is a whole-degree angle from 0 to a maximum of at
 * most 360, drawn as a needle over a face bitmap, with an optional edit box beside it. Each
 * window's CircleData lives in a HeapBlock whose handle OnCreate stores in the window's extra
 * bytes, and each message looks it up again. Drags, keys and typed text clamp to the range (drags
 * and text also snap to the step grid), then the value is stored, the dial repainted and the
 * parent told through WM_NOTIFY or WM_COMMAND. Trigonometry uses a degree table scaled by 10000.
 */
#include "controls/circle.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include "controls/config.h"
#include "controls/ctlinit.h"
#include "controls/utils.h"

namespace {

bool g_dragging = false;     // shared by all dials
HICON g_icon = nullptr;      // shared needle icon
// The edit class's own procedure, taken when an edit is first subclassed; CircleEditProc passes
// messages on to it.
WNDPROC g_editProc = nullptr;

// t[d] is cos d degrees times 10000, rounded, for 0 to 90: t[0] 10000, t[60] 5000, t[90] 0. It is
// built once, on first use.
struct CosTable {
    int32_t t[91];
    CosTable() {
        const double pi = 3.14159265358979323846;
        for (int d = 0; d <= 90; ++d) t[d] = static_cast<int32_t>(lround(10000.0 * cos(d * pi / 180.0)));
    }
};

const CosTable& Table() {
    static const CosTable table;
    return table;
}

// The block kept in slot 0 of the window's extra bytes; 0 before OnCreate stores it and after
// WM_DESTROY clears it.
HeapBlock* Block(HWND dial) {
    return reinterpret_cast<HeapBlock*>(GetWindowLongPtrA(dial, 0));
}

CircleData* Data(HWND dial) {
    HeapBlock* b = dial ? Block(dial) : nullptr;
    return b ? static_cast<CircleData*>(HeapBlockLock(b)) : nullptr;
}

// The public functions take any handle; only a window whose class name matches, ignoring case,
// yields data.
CircleData* DialOf(HWND wnd) {
    char name[32];
    if (!wnd || !GetClassNameA(wnd, name, sizeof name) || lstrcmpiA(name, CIRCLE_CLASS_NAME) != 0) return nullptr;
    return Data(wnd);
}

uint32_t Style(HWND dial) {
    return static_cast<uint32_t>(GetWindowLongA(dial, GWL_STYLE)) & 0xFFFFu;
}

int32_t Clamp(const CircleData* d, int64_t v) {
    if (v < d->minimum) return d->minimum;
    if (v > d->maximum) return d->maximum;
    return static_cast<int32_t>(v);
}

void Command(HWND dial) {
    if (HWND parent = GetParent(dial))
        SendMessageA(parent, WM_COMMAND, static_cast<WPARAM>(GetDlgCtrlID(dial) & 0xFFFF),
                     reinterpret_cast<LPARAM>(dial));
}

void SetEditNumber(HWND edit, int32_t v) {
    char text[16];
    snprintf(text, sizeof text, "%ld", static_cast<long>(v));
    SetWindowTextA(edit, text);
}

// 360 is stored as 0, the same direction. The WM_NOTIFY code field carries the new angle itself.
// UpdateWindow repaints at once, so a drag shows each position.
void SetPos(HWND dial, CircleData* d, int32_t angle, bool notify) {
    if (angle == 360) angle = 0;
    d->value = angle;
    if (d->edit) SetEditNumber(d->edit, angle);
    InvalidateRect(dial, nullptr, FALSE);
    if (notify) {
        if (HWND parent = GetParent(dial)) {
            NMHDR hdr = {};
            hdr.hwndFrom = dial;
            hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(dial));
            hdr.code = static_cast<UINT>(angle);
            SendMessageA(parent, WM_NOTIFY, static_cast<WPARAM>(GetDlgCtrlID(dial)), reinterpret_cast<LPARAM>(&hdr));
        }
    }
    UpdateWindow(dial);
}

// Edit width: as wide as the wider of the range's numbers, with the edit's frame and margins.
void Layout(HWND dial, const CircleData* d, RECT* dialOut, RECT* editOut) {
    RECT c;
    GetClientRect(dial, &c);
    RECT dr = c, er = c;
    uint32_t style = Style(dial);
    if (style & (kCircleEditRight | kCircleEditLeft)) {
        HDC dc = GetDC(d->edit);
        char a[16], b[16];
        int la = snprintf(a, sizeof a, "%ld", static_cast<long>(d->minimum));
        int lb = snprintf(b, sizeof b, "%ld", static_cast<long>(d->maximum));
        SIZE sa = {}, sb = {};
        GetTextExtentPoint32A(dc, a, la, &sa);
        GetTextExtentPoint32A(dc, b, lb, &sb);
        TEXTMETRICA tm = {};
        GetTextMetricsA(dc, &tm);
        ReleaseDC(d->edit, dc);
        int32_t width, height;
        // Once the edit exists its present size is kept; otherwise the size comes from the
        // measured text.
        if (d->edit) {
            RECT w;
            GetWindowRect(d->edit, &w);
            width = w.right - w.left;
            height = w.bottom - w.top;
        } else {
            // About one character's width of slack, halved for numbers of more than one digit: for
            // a "360" that is 24 pixels wide, extra is 8, then 4.
            int32_t extra = sb.cx / lb;
            if (lb != 1) extra /= 2;
            // The edit's frame comes on top of the text, so that the widest number fits inside.
            RECT r = {0, 0, 0, 0};
            AdjustWindowRectEx(&r, WS_CHILD | WS_BORDER, FALSE, 0);
            width = (sa.cx > sb.cx ? sa.cx : sb.cx) + extra + (r.right - r.left);
            height = tm.tmHeight + tm.tmHeight / 4 + (r.bottom - r.top);
        }
        // The edit sits at the right or left edge, from the top, and the dial area stops one pixel
        // short of it.
        if (style & kCircleEditRight) {
            er.left = c.right - width;
            dr.right = er.left - 1;
        } else {
            er.right = c.left + width;
            dr.left = er.right + 1;
        }
        er.bottom = c.top + height;
    }
    if (dialOut) *dialOut = dr;
    if (editOut) *editOut = er;
}

void Paint(HWND dial, CircleData* d) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(dial, &ps);
    RECT c;
    GetClientRect(dial, &c);
    int cx = (c.right - c.left) / 2, cy = (c.bottom - c.top) / 2;
    DrawBitmapButton(d->cache, dc, &c, CircleFaceBitmap(d->maximum), 0, 0, 0, 0, kFaceShownDown);
    // Angle 0 points right and angles grow counter-clockwise; y is subtracted because window y
    // grows downward. For v 90 and radius 29 this gives (cx, cy - 29).
    auto P = [&](int32_t a, int32_t r) {
        return POINT{cx + r * CircleCos(a) / 10000, cy - r * CircleSin(a) / 10000};
    };
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
    int32_t v = d->value;
    // The needle runs from radius 29 in to radius 13, where two arms go out to radius 17 at 7
    // degrees either side, so the arrowhead points toward the centre.
    POINT outer = P(v, 29), head = P(v, 13), right = P(v + 7, 17), left = P(v - 7, 17);
    MoveToEx(dc, outer.x, outer.y, nullptr);
    LineTo(dc, head.x, head.y);
    LineTo(dc, right.x, right.y);
    MoveToEx(dc, head.x, head.y, nullptr);
    LineTo(dc, left.x, left.y);
    SelectObject(dc, oldPen);
    // One icon serves all dials, chosen by the style of whichever dial paints first after it was
    // cleared.
    if (!g_icon) {
        UINT id = (Style(dial) & kCircleOtherIcon) ? kIdCircleIconOther : kIdCircleIcon;
        g_icon = static_cast<HICON>(LoadImageA(ControlsResourceInstance(), MAKEINTRESOURCEA(id), IMAGE_ICON, 0, 0, 0));
    }
    if (g_icon) DrawIconEx(dc, outer.x - 6, outer.y - 6, g_icon, 0, 0, 0, nullptr, DI_NORMAL);
    EndPaint(dial, &ps);
}

void PointerAt(HWND dial, CircleData* d, LPARAM lParam) {
    // Read as signed shorts so that points left of or above the client area, seen while the mouse
    // is captured, stay negative.
    int32_t a = CircleAngleAt(dial, static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
    if (a != d->value) SetPos(dial, d, a, true);
}

void OnKey(HWND dial, CircleData* d, WPARAM key, LPARAM lParam) {
    int64_t v = d->value;
    switch (key) {
    case VK_TAB:
    case VK_RETURN:
    // These keys hand focus back to the parent and repeat the key there, so dialog navigation
    // keeps working.
    case VK_ESCAPE: {
        HWND parent = GetParent(dial);
        SetFocus(parent);
        SendMessageA(parent, WM_KEYDOWN, key, lParam);
        return;
    }
    case VK_PRIOR: v += 2 * static_cast<int64_t>(d->step); break;
    case VK_NEXT: v -= 2 * static_cast<int64_t>(d->step); break;
    case VK_END: v = d->maximum; break;
    case VK_HOME: v = d->minimum; break;
    case VK_LEFT:
    case VK_DOWN: v -= d->step; break;
    case VK_UP:
    case VK_RIGHT: v += d->step; break;
    default: return;
    }
    int32_t n = Clamp(d, v);
    if (n != d->value) SetPos(dial, d, n, true);
}

// While typing (final false) the text is clamped and rewritten only if it differs, the dial shows
// the snapped value and a one-second timer restarts; on the timer or loss of focus the snapped
// value also replaces the text. With step 45, typing 50 shows 45 on the dial at once, and the text
// becomes 45 when the timer fires.
void ApplyText(HWND edit, bool final) {
    HWND dial = GetParent(edit);
    CircleData* d = Data(dial);
    if (!d) return;
    char text[16] = {};
    GetWindowTextA(edit, text, sizeof text);
    if (!text[0]) return;
    int64_t a = strtoll(text, nullptr, 10);
    int32_t b = Clamp(d, a);
    if (final) {
        b = CircleSnap(d, b, 0);
        KillTimer(edit, kCircleEditTimer);
    }
    char btext[16];
    int blen = snprintf(btext, sizeof btext, "%ld", static_cast<long>(b));
    if (blen != lstrlenA(text) || a != b) SetWindowTextA(edit, btext);
    if (!final) {
        b = CircleSnap(d, b, 0);
        SetTimer(edit, kCircleEditTimer, 1000, nullptr);
    }
    if (b != d->value) {
        d->value = b == 360 ? 0 : b;
        InvalidateRect(dial, nullptr, FALSE);
        UpdateWindow(dial);
    }
    Command(dial);
}

LRESULT CALLBACK CircleEditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam) {
    HWND dial = GetParent(edit);
    switch (message) {
    case WM_KEYDOWN:
        switch (wParam) {
        // Navigation keys go to the dial and are kept from the edit; Left and Right are not among
        // them, so they still move the caret.
        case VK_TAB: case VK_RETURN: case VK_ESCAPE: case VK_PRIOR: case VK_NEXT:
        case VK_END: case VK_HOME: case VK_UP: case VK_DOWN:
            SendMessageA(dial, WM_KEYDOWN, wParam, lParam);
            return 0;
        default:
            break;
        }
        break;
    case WM_KEYUP:
        ApplyText(edit, false);
        break;
    case WM_KILLFOCUS:
    case WM_TIMER:
        ApplyText(edit, true);
        break;
    default:
        break;
    }
    if (!IsWindow(edit) || !g_editProc) return 0;
    return CallWindowProcA(g_editProc, edit, message, wParam, lParam);
}

// Returns -1 so that WM_CREATE fails and the window is not made. The block is stored before Layout
// and the edit run, and taken back out before it is freed if the edit cannot be created.
int OnCreate(HWND dial) {
    HeapBlock* block = HeapBlockAlloc(sizeof(CircleData));
    if (!block) return -1;
    g_dragging = false;
    CircleData* d = static_cast<CircleData*>(HeapBlockLock(block));
    d->minimum = 0;
    d->maximum = 360;
    d->value = 0;
    d->step = 45;
    d->cache = GdiCacheCreate(ControlsResourceInstance());
    SetWindowLongPtrA(dial, 0, reinterpret_cast<LONG_PTR>(block));
    if (Style(dial) & (kCircleEditRight | kCircleEditLeft)) {
        RECT e;
        Layout(dial, d, nullptr, &e);
        d->edit = CreateWindowExA(0, "Edit", "", WS_CHILD | WS_VISIBLE | WS_BORDER, e.left, e.top, e.right - e.left,
                                  e.bottom - e.top, dial, nullptr,
                                  reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(dial, GWLP_HINSTANCE)), nullptr);
        if (!d->edit) {
            SetWindowLongPtrA(dial, 0, 0);
            GdiCacheDestroy(d->cache);
            HeapBlockFree(block);
            return -1;
        }
        if (Config3DLook()) Apply3DLook(d->edit);
        HWND parent = GetParent(dial);
        HFONT font = parent ? reinterpret_cast<HFONT>(SendMessageA(parent, WM_GETFONT, 0, 0)) : nullptr;
        if (font) SendMessageA(d->edit, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        WNDPROC old = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(d->edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(CircleEditProc)));
        if (old != CircleEditProc) g_editProc = old;
        // The edit's margins are known only now: widen it by them.
        DWORD margins = static_cast<DWORD>(SendMessageA(d->edit, EM_GETMARGINS, 0, 0));
        int m = LOWORD(margins) + HIWORD(margins);
        // The margins widen the edit toward the dial side, its outer edge staying put.
        if (Style(dial) & kCircleEditRight)
            e.left -= m;
        else
            e.right += m;
        MoveWindow(d->edit, e.left, e.top, e.right - e.left, e.bottom - e.top, FALSE);
        SetEditNumber(d->edit, d->value);
    }
    return 0;
}

// Converts the dial's screen rectangle to the parent's client coordinates and grows it by a pixel
// each way, so the parent repaints the area a hidden dial leaves.
void InvalidateInParent(HWND dial) {
    HWND parent = GetParent(dial);
    if (!parent) return;
    RECT r;
    GetWindowRect(dial, &r);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    InflateRect(&r, 1, 1);
    InvalidateRect(parent, &r, FALSE);
}

LRESULT CALLBACK CircleProc(HWND dial, UINT message, WPARAM wParam, LPARAM lParam) {
    // WM_CREATE comes before any data exists; messages without data, before creation or after
    // WM_DESTROY, go to DefWindowProc.
    if (message == WM_CREATE) return OnCreate(dial);
    CircleData* d = Data(dial);
    if (!d) return DefWindowProcA(dial, message, wParam, lParam);
    switch (message) {
    case WM_DESTROY: {
        HeapBlock* block = Block(dial);
        // The slot is cleared before the block is freed, so later messages find no data. The
        // shared icon goes too, and the next dial to paint loads it again.
        SetWindowLongPtrA(dial, 0, 0);
        GdiCacheDestroy(d->cache);
        HeapBlockFree(block);
        if (g_icon) DestroyIcon(g_icon);
        g_icon = nullptr;
        return 0;
    }
    case WM_PAINT:
        Paint(dial, d);
        return 0;
    case WM_GETDLGCODE:
        // Asks the dialog manager to pass arrow keys to the dial instead of moving focus.
        return DLGC_WANTARROWS;
    case WM_KEYDOWN:
        OnKey(dial, d, wParam, lParam);
        return 0;
    case WM_KEYUP:
        Command(dial);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        RECT dr;
        Layout(dial, d, &dr, nullptr);
        POINT p = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        // Clicks outside the dial area, such as on the edit's side, are ignored; capture keeps the
        // drag following the mouse outside the window.
        if (!PtInRect(&dr, p)) return 0;
        g_dragging = true;
        SetCapture(dial);
        SetFocus(dial);
        PointerAt(dial, d, lParam);
        return 0;
    }
    case WM_MOUSEMOVE:
        if (g_dragging) PointerAt(dial, d, lParam);
        return 0;
    case WM_LBUTTONUP:
        g_dragging = false;
        Command(dial);
        ReleaseCapture();
        return 0;
    case WM_SETFOCUS:
        if (d->edit) {
            SetFocus(d->edit);
            SendMessageA(d->edit, EM_SETSEL, 0, -1);
        }
        InvalidateRect(dial, nullptr, FALSE);
        return 0;
    case WM_KILLFOCUS:
        InvalidateRect(dial, nullptr, FALSE);
        return 0;
    case WM_ENABLE:
        if (d->edit) {
            EnableWindow(d->edit, static_cast<BOOL>(wParam));
            InvalidateRect(dial, nullptr, FALSE);
        }
        return 0;
    case WM_SHOWWINDOW:
        if (!wParam) InvalidateInParent(dial);
        break;
    case WM_WINDOWPOSCHANGING:
        if (reinterpret_cast<WINDOWPOS*>(lParam)->flags & SWP_HIDEWINDOW) InvalidateInParent(dial);
        break;
    default:
        break;
    }
    return DefWindowProcA(dial, message, wParam, lParam);
}

bool RegisterFor(HINSTANCE instance) {
    WNDCLASSA wc = {};
    wc.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS | CS_PARENTDC;
    wc.lpfnWndProc = CircleProc;
    wc.cbWndExtra = sizeof(LONG_PTR);
    wc.hInstance = instance;
    wc.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    wc.lpszClassName = CIRCLE_CLASS_NAME;
    return ControlClassRegister(&wc) != 0;
}

}  // namespace

int32_t CircleCos(int32_t a) {
    const int32_t* t = Table().t;
    // Cosine is even and repeats every 360, so the sign is dropped and the angle folded into 0 to
    // 359, then mapped to the table by quadrant: -120 becomes 120 and gives -t[60], -5000.
    int32_t m = (a < 0 ? -a : a) % 360;
    if (m <= 90) return t[m];
    if (m <= 180) return -t[180 - m];
    if (m <= 270) return -t[m - 180];
    return t[360 - m];
}

int32_t CircleSin(int32_t a) {
    return CircleCos(a - 90);
}

// Takes a cosine times 10000 and answers the nearest table degree; a negative input answers 180
// minus the angle for its magnitude, so -5000 gives 120. Magnitudes past 10000 give 0 or 180.
int32_t CircleArcCos(int32_t v) {
    const int32_t* t = Table().t;
    int32_t m = v < 0 ? -v : v;
    int32_t best = 0;
    int32_t bestDiff = INT32_MAX;
    for (int32_t d = 0; d <= 90; ++d) {
        int32_t diff = t[d] > m ? t[d] - m : m - t[d];
        if (diff <= bestDiff) {  // on a tie the larger angle
            bestDiff = diff;
            best = d;
        }
    }
    return v < 0 ? 180 - best : best;
}

int32_t CircleSnap(const CircleData* d, int32_t a, int pointer) {
    // For the pointer on a partial range, an angle not strictly inside moves to the nearer end,
    // measured around the circle, with the minimum also seen one turn up at minimum + 360: with
    // range 0 to 90, 200 goes to 90 and 300 to 0.
    if (pointer && d->maximum != 360 && !(a > d->minimum && a < d->maximum)) {
        int32_t c = d->minimum + 360;
        if (a >= d->maximum && a < c)
            a = abs(a - d->maximum) < abs(a - c) ? d->maximum : d->minimum;
        else
            a = abs(a + 360 - d->maximum) < abs(a + 360 - c) ? d->maximum : d->minimum;
    }
    // g walks the grid from the minimum to the first point past a, or to the maximum, and the
    // nearer of g - step and g wins, g on a tie: with step 45, a 50 stops at g 90 and picks 45.
    if (a != d->maximum && a != d->minimum) {
        int32_t g = d->minimum;
        while (g <= a && g < d->maximum) g += d->step;
        a = abs(g - d->step - a) < abs(g - a) ? g - d->step : g;
    }
    return a == 360 ? 0 : a;
}

int32_t CircleAngleAt(HWND dial, int x, int y) {
    const CircleData* d = DialOf(dial);
    if (!d) return 0;
    RECT c;
    GetClientRect(dial, &c);
    int64_t dx = x - (c.right - c.left) / 2;
    int64_t dy = (c.bottom - c.top) / 2 - y;
    // The offsets are scaled by 100 to keep precision in the integer root; i is brought to the
    // least value whose square reaches the sum.
    int64_t A = 100 * (dx < 0 ? -dx : dx), B = 100 * (dy < 0 ? -dy : dy);
    int64_t big = A > B ? A : B;
    int64_t sum = A * A + B * B;
    int64_t i = static_cast<int64_t>(sqrt(static_cast<double>(sum)));
    if (i < big) i = big;
    while (i * i < sum) ++i;
    while (i > big && (i - 1) * (i - 1) >= sum) --i;
    // r is never below the longer scaled side, so dx * 1000000 / r, the cosine times 10000, stays
    // within plus or minus 10000.
    int64_t r = i > big ? i - 1 : i;
    int32_t angle = 0;
    if (r != 0) {
        angle = CircleArcCos(static_cast<int32_t>(dx * 1000000 / r));
        // The lower half mirrors to 360 minus the angle: a click straight below the centre gives
        // 90, then 270. The centre itself gives 0.
        if (dy < 0 && angle != 0) angle = 360 - angle;
    }
    return CircleSnap(d, angle, 1);
}

uint32_t CircleFaceBitmap(int32_t maximum) {
    // A maximum of exactly 90 or 180 picks the quarter or half face; any other picks the full one.
    return maximum == 90 ? kIdCircleFaceQuarter : maximum == 180 ? kIdCircleFaceHalf : kIdCircleFaceFull;
}

int CircleRegister() {
    HINSTANCE res = ControlsResourceInstance(), reg = ControlsRegistrationInstance();
    bool ok = RegisterFor(res);
    // Both instances are tried even if the first fails; 1 only when every attempt succeeds.
    if (reg != res) ok = RegisterFor(reg) && ok;
    return ok ? 1 : 0;
}

int CircleUnregister() {
    HINSTANCE res = ControlsResourceInstance(), reg = ControlsRegistrationInstance();
    bool ok = UnregisterClassA(CIRCLE_CLASS_NAME, res) != 0;
    if (reg != res) ok = UnregisterClassA(CIRCLE_CLASS_NAME, reg) && ok;
    return ok ? 1 : 0;
}

// The minimum argument is ignored and the minimum is always 0. A step of 0 becomes 1, the maximum
// is held to 0 to 360 and the value to 0 to maximum. With maximum 180 and step 45, value 50 gives
// 45; with step 200 it gives 180. The parent is not notified.
void CircleSetup(HWND dialog, int id, int32_t, int32_t maximum, int32_t step, int32_t value) {
    HWND dial = GetDlgItem(dialog, id);
    CircleData* d = DialOf(dial);
    if (!d) return;
    d->step = step == 0 ? 1 : step;
    if (maximum < 0) maximum = 0;
    if (maximum > 360) maximum = 360;
    if (value < 0) value = 0;
    if (value > maximum) value = maximum;
    d->minimum = 0;
    d->maximum = maximum;
    if (value % d->step == 0) {
        d->value = value;
    } else {
        // Off the grid: the setup takes the step itself, within the range.
        d->value = d->step > maximum ? maximum : d->step;
    }
    SetPos(dial, d, d->value, false);
}

int32_t CircleGetValue(HWND dialog, int id) {
    const CircleData* d = DialOf(GetDlgItem(dialog, id));
    return d ? d->value : 0;
}

const CircleData* CircleGetData(HWND dial) {
    return DialOf(dial);
}
