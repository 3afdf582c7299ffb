/*
 * Implements a tab strip window whose TabCtlState is kept in extra window slot 0, made on
 * WM_CREATE and freed on WM_DESTROY. Pages are added with TabCtlAddTab before the first paint,
 * either as an id range of the parent's direct children or as a null-terminated window list, and
 * one control never mixes the two. The first paint measures the tabs and selects tab 0. Each later
 * TabCtlSelect hides the old page and shows the new one in one deferred positioning batch, then
 * notifies the parent with WM_COMMAND. Hidden static and button controls get a marker prefixed to
 * their text until shown again.
 */
#include "controls/tabctl.h"

#include <string.h>

#include "controls/ctlinit.h"
#include "controls/msgbox.h"
#include "qheap.h"

namespace {

const char kSource[] = "tabctl";
// One pen shared by every tab control, made at registration; painting falls back to the black
// stock pen while it is null.
HPEN g_shadowPen = nullptr;
// Seam for the deferred-positioning calls; each null member falls back to the matching system
// function.
TabCtlDeferFns g_defer = {nullptr, nullptr, nullptr};

TabCtlState* StateOf(HWND wnd) {
    return reinterpret_cast<TabCtlState*>(GetWindowLongPtrA(wnd, 0));
}

void FreeItem(TabCtlItem& item) {
    QHeapFree(item.text);
    QHeapFree(item.windows);
    QHeapFree(item.wasVisible);
    QHeapFree(item.wasEnabled);
    // Resets the item so its freed pointers do not linger.
    item = TabCtlItem{};
}

void FreeState(TabCtlState* st) {
    for (int32_t i = 0; i < st->count; ++i) FreeItem(st->items[i]);
    QHeapFree(st->items);
    QHeapFree(st);
}

// --- Fonts and measuring ---

HFONT FontOf(const TabCtlState* st) {
    // A font from WM_SETFONT wins; otherwise the parent's font is used, and a null result leaves
    // the DC's own font.
    if (st->font) return st->font;
    return st->parent ? reinterpret_cast<HFONT>(SendMessageA(st->parent, WM_GETFONT, 0, 0)) : nullptr;
}

// Selects a font for one scope and restores the previous one on exit, only when a font was
// actually selected.
struct FontIn {
    HDC dc;
    HGDIOBJ old;
    FontIn(HDC d, HFONT f) : dc(d), old(f ? SelectObject(d, f) : nullptr) {}
    ~FontIn() {
        if (old) SelectObject(dc, old);
    }
};

SIZE TextSize(HDC dc, const char* text) {
    SIZE s = {0, 0};
    if (text) GetTextExtentPoint32A(dc, text, static_cast<int>(strlen(text)), &s);
    return s;
}

// The size of a tab's bitmap; false when it cannot be loaded.
bool BitmapSize(const TabCtlState* st, uint32_t id, SIZE* out) {
    // Only the low 16 bits of the id name the resource; the bitmap is loaded from the window's
    // instance and deleted as soon as its size is read.
    HBITMAP b = LoadBitmapA(st->instance, MAKEINTRESOURCEA(id & 0xFFFF));
    if (!b) return false;
    BITMAP bm;
    bool ok = GetObjectA(b, sizeof bm, &bm) == sizeof bm;
    DeleteObject(b);
    if (ok) *out = {bm.bmWidth, bm.bmHeight};
    return ok;
}

void Measure(TabCtlState* st, HDC paintDc) {
    // A zero size means not yet measured; each size is measured once and then kept, which is why
    // TabCtlAddTab refuses pages afterwards.
    if (st->tabHeight == 0) {
        HWND from = st->parent ? st->parent : st->window;
        HDC dc = GetDC(from);
        {
            FontIn f(dc, FontOf(st));
            int32_t cy = TextSize(dc, "0").cy, m = cy;
            for (int32_t i = 0; i < st->count; ++i) {
                SIZE s;
                if (st->items[i].bitmapId && BitmapSize(st, st->items[i].bitmapId, &s) && s.cy > m) m = s.cy;
            }
            // Example: with a "0" height of 13 and no taller bitmap, the tab is 13 + 6 + 6 = 25
            // pixels high.
            st->tabHeight = m + cy / 2 + 6;
        }
        ReleaseDC(from, dc);
    }
    if (st->tabWidth == 0) {
        FontIn f(paintDc, FontOf(st));
        int32_t w = 0;
        for (int32_t i = 0; i < st->count; ++i) {
            const TabCtlItem& item = st->items[i];
            SIZE s = {0, 0};
            if (item.bitmapId)
                BitmapSize(st, item.bitmapId, &s);
            else
                s = TextSize(paintDc, item.text);
            if (s.cx > w) w = s.cx;
        }
        // Example: the widest label 40 pixels and a "0" 7 pixels wide give 40 + 14 + 6 = 60.
        st->tabWidth = w + 2 * TextSize(paintDc, "0").cx + 6;
    }
    // Rebuilt on every paint; the extra pixel covers the right and bottom outline.
    SetRect(&st->stripRect, 0, 0, st->count * st->tabWidth + 1, st->tabHeight + 1);
}

// --- Focus rectangle ---

void FocusRect(TabCtlState* st, HDC given) {
    // DrawFocusRect inverts, so each call toggles the rectangle; WM_SETFOCUS and WM_KILLFOCUS both
    // call this to draw and remove it.
    if (st->current < 0 || st->current >= st->count || st->tabWidth == 0) return;
    const int32_t c = st->current, w = st->tabWidth, h = st->tabHeight;
    HDC dc = given ? given : GetDC(st->window);
    if (!dc) return;
    RECT r = {c * w + 1, 1, w + c * w, h - 1};
    const TabCtlItem& item = st->items[c];
    if (!item.bitmapId && item.text) {
        FontIn f(dc, FontOf(st));
        SIZE t = TextSize(dc, item.text);
        RECT x;
        // Example: tab 1 with w 60 and h 25 starts as {61,1,120,24}; a 40 by 13 label gives the
        // box {68,5,112,22} around the centred text.
        x.left = (r.right - t.cx - r.left) / 2 + r.left - 2;
        x.top = (r.bottom - t.cy - 3) / 2 + 3 - 2;
        x.right = x.left + t.cx + 4;
        x.bottom = x.top + t.cy + 4;
        r = x;
    }
    DrawFocusRect(dc, &r);
    if (!given) ReleaseDC(st->window, dc);
}

// --- Pages ---

bool Markable(HWND w) {
    // Only static and button children carry the marker; other classes keep their text untouched.
    char name[16];
    if (!GetClassNameA(w, name, sizeof name)) return false;
    return lstrcmpiA(name, "static") == 0 || lstrcmpiA(name, "button") == 0;
}

void Mark(HWND w) {
    if (!Markable(w)) return;
    // The text is read into the buffer just after the marker, so a single SetWindowTextA writes
    // marker and text together.
    char text[kTabCtlMarkerLength + kTabCtlTextRead + 1];
    memcpy(text, TABCTL_MARKER, kTabCtlMarkerLength);
    int n = GetWindowTextA(w, text + kTabCtlMarkerLength, kTabCtlTextRead + 1);
    if (n < 0) n = 0;
    text[kTabCtlMarkerLength + n] = '\0';
    // Text that already begins with the marker is left alone, so a second Mark does not stack
    // markers.
    if (strncmp(text + kTabCtlMarkerLength, TABCTL_MARKER, kTabCtlMarkerLength) == 0) return;
    // Longer texts stay unmarked.
    if (n < 128 - 2 * kTabCtlMarkerLength) SetWindowTextA(w, text);
}

void Unmark(HWND w) {
    if (!Markable(w)) return;
    char text[kTabCtlTextRead + 1];
    int n = GetWindowTextA(w, text, sizeof text);
    if (n < 0) n = 0;
    text[n] = '\0';
    // Text without the marker is left as it is.
    if (strncmp(text, TABCTL_MARKER, kTabCtlMarkerLength) == 0) SetWindowTextA(w, text + kTabCtlMarkerLength);
}

bool Visible(HWND w) {
    return (GetWindowLongA(w, GWL_STYLE) & WS_VISIBLE) != 0;
}

// A deferred positioning under way; once a step fails, the rest goes at once.
struct Deferred {
    HDWP handle;
    bool failed;
};

void Position(HWND w, bool show, Deferred* d) {
    // Only visibility changes; position, size and z-order are kept.
    UINT flags = SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE | (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW);
    if (d && d->handle) {
        d->handle = (g_defer.defer ? g_defer.defer : DeferWindowPos)(d->handle, w, nullptr, 0, 0, 0, 0, flags);
        // When DeferWindowPos returns null the handle is gone, so this window and every later one
        // in the batch goes straight through SetWindowPos.
        if (d->handle) return;
        d->failed = true;
    }
    SetWindowPos(w, nullptr, 0, 0, 0, 0, flags);
}

// The parent's direct children whose ids lie in a page's range.
template <typename Fn>
void ForIdRange(const TabCtlState* st, const TabCtlItem& item, Fn fn) {
    if (!st->parent) return;
    for (HWND w = GetWindow(st->parent, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
        int id = GetDlgCtrlID(w);
        // The range is inclusive and covers only the parent's direct children, not their
        // descendants.
        if (id >= item.firstId && id <= item.lastId) fn(w);
    }
}

void ShowPage(TabCtlState* st, int32_t k, bool show, Deferred* d, bool save) {
    if (k < 0 || k >= st->count) return;
    TabCtlItem& item = st->items[k];
    if (st->byIdRange) {
        // Id-range pages keep no saved state: showing enables and shows every child in the range.
        ForIdRange(st, item, [&](HWND w) {
            EnableWindow(w, show ? TRUE : FALSE);
            if (show)
                Unmark(w);
            else
                Mark(w);
            Position(w, show, d);
        });
    } else if (st->byWindowList && item.windows) {
        for (int32_t i = 0; item.windows[i]; ++i) {
            HWND w = item.windows[i];
            if (!IsWindow(w)) continue;
            if (show) {
                // List pages restore the enabled and visible states saved when they were last
                // hidden; TabCtlAddTab starts every entry as visible.
                EnableWindow(w, item.wasEnabled[i] ? TRUE : FALSE);
                Unmark(w);
                Position(w, item.wasVisible[i] != 0, d);
            } else {
                // The retry pass in TabCtlSelect passes false, so states saved from the first pass
                // are not overwritten by windows that pass already hid.
                if (save) {
                    item.wasVisible[i] = Visible(w) ? 1 : 0;
                    item.wasEnabled[i] = IsWindowEnabled(w) ? 1 : 0;
                }
                // Redraw is suppressed while the control is disabled and its text replaced, so
                // neither change is painted before it hides.
                SendMessageA(w, WM_SETREDRAW, FALSE, 0);
                EnableWindow(w, FALSE);
                Mark(w);
                SendMessageA(w, WM_SETREDRAW, TRUE, 0);
                Position(w, false, d);
            }
        }
    }
}

// Before the first selection: every page control that is not shown is disabled and marked.
void SilenceHidden(TabCtlState* st) {
    // Only controls that are already hidden are touched; visible ones stay as they are.
    auto silence = [](HWND w) {
        if (Visible(w)) return;
        EnableWindow(w, FALSE);
        Mark(w);
    };
    for (int32_t k = 0; k < st->count; ++k) {
        const TabCtlItem& item = st->items[k];
        if (st->byIdRange) {
            ForIdRange(st, item, silence);
        } else if (st->byWindowList && item.windows) {
            for (int32_t i = 0; item.windows[i]; ++i)
                if (IsWindow(item.windows[i])) silence(item.windows[i]);
        }
    }
}

// --- Painting ---

void Line(HDC dc, int x0, int y0, int x1, int y1) {
    MoveToEx(dc, x0, y0, nullptr);
    LineTo(dc, x1, y1);
}

int Paint(TabCtlState* st) {
    // Read before the first selection below can move the focus, so the focus rectangle is drawn
    // only if the control held focus as painting began.
    const bool hadFocus = GetFocus() == st->window;
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(st->window, &ps);
    Measure(st, dc);
    if (st->current == -1 && st->count > 0) {
        // The first paint makes the first selection, with redraw 0 so that nothing is invalidated
        // in the middle of BeginPaint.
        TabCtlSelect(st, 0, 0);
        if (IsWindowVisible(st->window)) SetFocus(st->window);
    }
    RECT c;
    GetClientRect(st->window, &c);
    const int L = c.left, R = c.right, B = c.bottom;
    const int w = st->tabWidth, h = st->tabHeight, cur = st->current;
    FontIn f(dc, FontOf(st));
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkMode(dc, TRANSPARENT);
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));

    // The black baseline at h - 2 leaves a gap under the current tab, joining it to the page
    // frame.
    Line(dc, L + 1, h - 2, cur * w + L, h - 2);
    Line(dc, (cur + 1) * w + L + 1, h - 2, R - 1, h - 2);
    Line(dc, R - 1, h - 2, R - 1, B - 1);
    Line(dc, L, h - 1, L, B - 1);
    Line(dc, L, B - 1, R, B - 1);
    for (int i = 0; i < st->count; ++i) {
        const TabCtlItem& item = st->items[i];
        // The current tab is drawn raised to y = 0; the others start at y = 2.
        const int x0 = i * w, x1 = x0 + w, y = i == cur ? 0 : 2;
        Line(dc, x0 + 1, y, x1, y);
        Line(dc, x0, y + 1, x0, h - 1);
        Line(dc, x1, y + 1, x1, h - 1);
        if (item.bitmapId) {
            if (HBITMAP b = LoadBitmapA(st->instance, MAKEINTRESOURCEA(item.bitmapId & 0xFFFF))) {
                BITMAP bm;
                HDC mem = CreateCompatibleDC(dc);
                if (mem && GetObjectA(b, sizeof bm, &bm) == sizeof bm) {
                    HGDIOBJ old = SelectObject(mem, b);
                    // The bitmap is stretched to the tab interior inset by 2 pixels, whatever its
                    // own size.
                    StretchBlt(dc, x0 + 2, y + 2, x1 - x0 - 4, h - 1 - y - 4, mem, 0, 0, bm.bmWidth, bm.bmHeight,
                               SRCCOPY);
                    SelectObject(mem, old);
                }
                if (mem) DeleteDC(mem);
                DeleteObject(b);
            }
        } else if (item.text) {
            RECT t = {x0, y, x1, h + 1};
            DrawTextA(dc, item.text, -1, &t, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        }
    }

    // White highlight along the top and left edges of the frame and of each tab.
    SelectObject(dc, GetStockObject(WHITE_PEN));
    Line(dc, L + 1, h - 1, cur * w + L + 2, h - 1);
    Line(dc, (cur + 1) * w + L, h - 1, R - 2, h - 1);
    Line(dc, L + 1, h - 1, L + 1, B - 2);
    for (int i = 0; i < st->count; ++i) {
        const int x0 = i * w, x1 = x0 + w, y = i == cur ? 0 : 2, b = i == cur ? h - 1 : h - 2;
        Line(dc, x0 + 1, y + 1, x1 - 1, y + 1);
        Line(dc, x0 + 1, y + 1, x0 + 1, b);
    }

    // Shadow along the right and bottom edges of the frame and of each tab.
    SelectObject(dc, g_shadowPen ? static_cast<HGDIOBJ>(g_shadowPen) : GetStockObject(BLACK_PEN));
    Line(dc, R - 2, h, R - 2, B - 1);
    Line(dc, L + 2, B - 2, R - 1, B - 2);
    for (int i = 0; i < st->count; ++i) {
        const int x1 = (i + 1) * w, y = i == cur ? 0 : 2, b = i == cur ? h - 1 : h - 2;
        Line(dc, x1 - 1, y + 2, x1 - 1, b);
    }
    SelectObject(dc, oldPen);
    if (hadFocus) FocusRect(st, dc);
    EndPaint(st->window, &ps);
    return 1;
}

// --- Messages ---

LRESULT Create(HWND wnd) {
    // The state is zero-filled, which leaves the font null and both tab sizes unmeasured.
    TabCtlState* st = static_cast<TabCtlState*>(QHeapAlloc(sizeof(TabCtlState), QHEAP_ZERO));
    if (!st) {
        ErrorBox(kCondAllocFailed, kSource, 263, "", 1);
        // Returning -1 from WM_CREATE makes window creation fail.
        return -1;
    }
    // One zeroed item slot is made at once; TabCtlAddTab grows the array only when it already
    // holds items.
    st->items = static_cast<TabCtlItem*>(QHeapAlloc(sizeof(TabCtlItem), QHEAP_ZERO));
    if (!st->items) {
        QHeapFree(st);
        ErrorBox(kCondAllocFailed, kSource, 289, "", 1);
        return -1;
    }
    st->instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(wnd, GWLP_HINSTANCE));
    st->window = wnd;
    st->parent = GetParent(wnd);
    st->current = -1;
    SetRectEmpty(&st->stripRect);
    SetWindowLongPtrA(wnd, 0, reinterpret_cast<LONG_PTR>(st));
    return 0;
}

void Notify(TabCtlState* st) {
    // The low word is the control's id and the high word is kTabCtlChanged.
    if (st->parent)
        SendMessageA(st->parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(st->window) & 0xFFFF, kTabCtlChanged),
                     reinterpret_cast<LPARAM>(st->window));
}

LRESULT CALLBACK TabCtlProc(HWND wnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // WM_CREATE comes before any state exists; messages arriving with no state go to
    // DefWindowProcA.
    if (message == WM_CREATE) return Create(wnd);
    TabCtlState* st = StateOf(wnd);
    if (!st) return DefWindowProcA(wnd, message, wParam, lParam);
    switch (message) {
    case WM_DESTROY:
        // The slot is cleared before freeing, so any later message sees no state.
        SetWindowLongPtrA(wnd, 0, 0);
        FreeState(st);
        return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        FocusRect(st, nullptr);
        return 0;
    case WM_PAINT:
        return Paint(st);
    case WM_ERASEBKGND: {
        HBRUSH face = GetFaceBrush();
        // Only the tab strip is erased; the rest of the client area is left for the page controls
        // drawn there.
        FillRect(reinterpret_cast<HDC>(wParam), &st->stripRect, face ? face : GetSysColorBrush(COLOR_BTNFACE));
        return 0;
    }
    case WM_SETFONT:
        st->font = reinterpret_cast<HFONT>(wParam);
        if (LOWORD(lParam)) InvalidateRect(wnd, &st->stripRect, TRUE);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(st->font);
    case WM_NCHITTEST: {
        POINT p = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        ScreenToClient(wnd, &p);
        // Outside the strip the control reports itself transparent, so clicks there reach the page
        // controls beneath it.
        return PtInRect(&st->stripRect, p) ? HTCLIENT : HTTRANSPARENT;
    }
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_BUTTON;
    case WM_KEYDOWN:
        switch (wParam) {
        case VK_RETURN:
        case VK_ESCAPE:
            if (st->parent) {
                SetFocus(st->parent);
                // Focus moves to the parent and the key is forwarded, so Enter and Escape reach
                // the dialog.
                SendMessageA(st->parent, message, wParam, lParam);
            }
            return 0;
        case VK_LEFT:
        case VK_UP:
            // Clamped at the first tab; with no tabs the index comes out negative and TabCtlSelect
            // rejects it.
            TabCtlSelect(st, st->current - 1 > 0 ? st->current - 1 : 0, 1);
            return 0;
        case VK_RIGHT:
        case VK_DOWN:
            TabCtlSelect(st, st->current + 1 < st->count - 1 ? st->current + 1 : st->count - 1, 1);
            return 0;
        default:
            break;
        }
        break;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
        // Until the first paint has measured the tabs there is nothing to hit.
        if (st->tabWidth > 0 && st->count > 0) {
            // Example: with tabWidth 60, x = 130 picks tab 2; the point at the strip's last pixel
            // column is clamped to the last tab.
            uint32_t index = static_cast<uint32_t>(LOWORD(lParam)) / static_cast<uint32_t>(st->tabWidth);
            if (index > static_cast<uint32_t>(st->count - 1)) index = static_cast<uint32_t>(st->count - 1);
            TabCtlSelect(st, static_cast<int32_t>(index), 1);
        }
        return 0;
    default:
        break;
    }
    return DefWindowProcA(wnd, message, wParam, lParam);
}

bool RegisterFor(HINSTANCE instance) {
    WNDCLASSA wc = {};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = TabCtlProc;
    // One pointer-sized slot holds the state.
    wc.cbWndExtra = sizeof(LONG_PTR);
    wc.hInstance = instance;
    wc.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));  // IDC_ARROW
    wc.lpszClassName = TABCTL_CLASS_NAME;
    // Registered under the resource instance and, when it differs, the registration instance too;
    // success needs both.
    return ControlClassRegister(&wc) != 0;
}

}  // namespace

int TabCtlRegister() {
    // A start that failed at a later class leaves the pen made; it is not made twice.
    if (!g_shadowPen) g_shadowPen = CreatePen(PS_SOLID, 0, GetSysColor(COLOR_BTNSHADOW));
    HINSTANCE res = ControlsResourceInstance(), reg = ControlsRegistrationInstance();
    bool ok = RegisterFor(res);
    if (reg != res) ok = RegisterFor(reg) && ok;
    return ok ? 1 : 0;
}

int TabCtlUnregister() {
    // Every tab control paints with this pen, so the classes are expected to be unregistered only
    // after all tab controls are gone.
    if (g_shadowPen) DeleteObject(g_shadowPen);
    g_shadowPen = nullptr;
    HINSTANCE res = ControlsResourceInstance(), reg = ControlsRegistrationInstance();
    bool ok = UnregisterClassA(TABCTL_CLASS_NAME, res) != 0;
    if (reg != res) ok = UnregisterClassA(TABCTL_CLASS_NAME, reg) && ok;
    return ok ? 1 : 0;
}

TabCtlState* TabCtlGetState(HWND control) {
    char name[32];
    // The class name is checked case-insensitively, so any other window yields null instead of a
    // misread window slot.
    if (!control || !GetClassNameA(control, name, sizeof name) || lstrcmpiA(name, TABCTL_CLASS_NAME) != 0)
        return nullptr;
    return StateOf(control);
}

void TabCtlSetDeferSource(const TabCtlDeferFns* fns) {
    // A null table restores all three system functions.
    g_defer = fns ? *fns : TabCtlDeferFns{nullptr, nullptr, nullptr};
}

int TabCtlSelect(TabCtlState* st, int32_t index, int32_t redraw) {
    if (!st || index < 0 || index >= st->count) return 0;
    // Reselecting the current tab only takes the focus: no notice and no redraw.
    if (st->current >= 0 && index == st->current) {
        SetFocus(st->window);
        return 1;
    }
    // The first selection silences hidden controls and shows the page directly, with no batch and
    // no change notice to the parent.
    if (st->current < 0) {
        SilenceHidden(st);
        ShowPage(st, index, true, nullptr, false);
        st->current = index;
    } else {
        // kTabCtlDeferCount is only the starting size of the batch. If BeginDeferWindowPos fails,
        // Position goes straight to SetWindowPos for every window.
        Deferred d = {(g_defer.begin ? g_defer.begin : BeginDeferWindowPos)(kTabCtlDeferCount), false};
        if (!d.handle) d.failed = true;
        ShowPage(st, st->current, false, &d, true);
        ShowPage(st, index, true, &d, true);
        if (d.handle && !(g_defer.end ? g_defer.end : EndDeferWindowPos)(d.handle)) d.failed = true;
        // After any failure in the batch both pages are set again directly, so the final state
        // does not depend on which step failed.
        if (d.failed) {
            ShowPage(st, st->current, false, nullptr, false);
            ShowPage(st, index, true, nullptr, false);
        }
        st->current = index;
        Notify(st);
    }
    if (redraw) {
        InvalidateRect(st->window, &st->stripRect, TRUE);
        UpdateWindow(st->window);
        SetFocus(st->window);
    }
    return 1;
}

int TabCtlAddTab(HWND control, const TabCtlPage* page) {
    TabCtlState* st = TabCtlGetState(control);
    // Pages are accepted only before the first paint measures the tabs.
    if (!st || !page || st->tabWidth || st->tabHeight) return -1;
    const bool list = page->windows != nullptr;
    // A list page cannot join id-range pages, and an id-range page cannot join list pages.
    if (list ? st->byIdRange : st->byWindowList) return -1;
    if (st->count > 0) {
        void* grown = QHeapRealloc(st->items, (static_cast<size_t>(st->count) + 1) * sizeof(TabCtlItem), QHEAP_ZERO);
        if (!grown) return -1;
        st->items = static_cast<TabCtlItem*>(grown);
    }
    TabCtlItem item = {};
    bool ok = true;
    if (page->text) {
        size_t n = strlen(page->text) + 1;
        item.text = static_cast<char*>(QHeapAlloc(n, 0));
        if (item.text)
            memcpy(item.text, page->text, n);
        else
            ok = false;
    }
    item.bitmapId = page->bitmapId;
    if (list) {
        const HWND* end = page->windows;
        while (*end) ++end;
        size_t count = static_cast<size_t>(end - page->windows);
        // Each array is one slot longer and zero-filled, keeping the null terminator that the page
        // loops stop at.
        item.windows = static_cast<HWND*>(QHeapAlloc((count + 1) * sizeof(HWND), QHEAP_ZERO));
        item.wasVisible = static_cast<int32_t*>(QHeapAlloc((count + 1) * sizeof(int32_t), QHEAP_ZERO));
        item.wasEnabled = static_cast<int32_t*>(QHeapAlloc((count + 1) * sizeof(int32_t), QHEAP_ZERO));
        if (item.windows && item.wasVisible && item.wasEnabled) {
            for (size_t i = 0; i < count; ++i) {
                item.windows[i] = page->windows[i];
                item.wasVisible[i] = 1;
                item.wasEnabled[i] = IsWindowEnabled(page->windows[i]) ? 1 : 0;
            }
        } else {
            ok = false;
        }
    } else {
        item.firstId = page->firstId;
        item.lastId = page->lastId;
    }
    if (!ok) {
        // Releases whatever parts of the item were already allocated.
        FreeItem(item);
        return -1;
    }
    st->items[st->count] = item;
    if (list)
        st->byWindowList = 1;
    else
        st->byIdRange = 1;
    // The new tab's index is returned; -1 means the page was refused or could not be stored.
    return st->count++;
}
