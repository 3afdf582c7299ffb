/*
 * Drives a spin control whose state lives in a caller-owned SpinState and whose rectangle the
 * caller passes to each call. SpinSplitRect divides that rectangle into an up arrow, a middle drag
 * band and a down arrow. SpinMouseDown captures the mouse and either starts a band drag or presses
 * an arrow. An arrow press repeats through SpinTimer; a band drag is turned into steps by
 * SpinSetCursor as the pointer moves. SpinMouseUp ends either mode, and SpinPaint redraws the
 * three parts. Cursors and the message-position seam are shared by every spin in the process.
 */
#include "controls/spin.h"

#include "controls/ctlinit.h"
#include "controls/gdicache.h"

namespace {

MessagePosFn g_messagePos = nullptr;
HCURSOR g_dragCursor = nullptr;
HCURSOR g_arrowCursor = nullptr;

// The shared brushes from the GDI cache may be null; the system colour brush stands in for them.
HBRUSH Brush(HBRUSH shared, int colour) {
    return shared ? shared : GetSysColorBrush(colour);
}

// Frame colour first, then shadow inset one pixel; with allSides false only the left and right
// edges stay in frame colour.
void FillBand(HDC dc, const RECT& band, bool allSides) {
    if (band.bottom <= band.top) return;
    FillRect(dc, &band, Brush(GetFrameBrush(), COLOR_WINDOWFRAME));
    RECT inside = band;
    InflateRect(&inside, -1, allSides ? -1 : 0);
    if (inside.right > inside.left && inside.bottom > inside.top)
        FillRect(dc, &inside, Brush(GetShadowBrush(), COLOR_BTNSHADOW));
}

// A null area means the whole control is being painted.
bool Meets(const RECT& r, const RECT* area) {
    RECT x;
    return !area || IntersectRect(&x, &r, area);
}

void DrawArrow(HWND window, const RECT& r, uint32_t flags) {
    HDC dc = GetDC(window);
    DrawArrowButton(dc, &r, flags);
    ReleaseDC(window, dc);
}

// Loaded on first use and kept for the process; a missing drag cursor resource falls back to the
// system's.
void LoadCursors() {
    if (!g_dragCursor) {
        g_dragCursor = LoadCursorA(ControlsResourceInstance(), MAKEINTRESOURCEA(kIdSpinDragCursor));
        if (!g_dragCursor) g_dragCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32645));  // IDC_SIZENS
    }
    if (!g_arrowCursor) g_arrowCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));
}

}  // namespace

void SpinSetMessagePosSource(MessagePosFn fn) {
    g_messagePos = fn;
}

// Decrements s->bottom in place, so callers pass a copy. Example for {0,0,16,21}: bottom becomes
// 20 and m is 10, giving up {0,0,16,10}, band {0,9,16,12} and down {0,11,16,21}. A tall, narrow
// rectangle widens the band by one pixel on each side, and an odd height pushes the down arrow one
// pixel lower.
void SpinSplitRect(RECT* s, RECT* up, RECT* band, RECT* down) {
    s->bottom -= 1;
    RECT u = *s, b = *s, d = *s;
    int m = (s->top + s->bottom) / 2;
    u.bottom = m - 1;
    d.top = m + 1;
    if (u.right - u.left < u.bottom - u.top) {
        u.bottom -= 1;
        d.top += 1;
    }
    if ((s->bottom - s->top) % 2) d.top += 1;
    b.top = u.bottom;
    b.bottom = d.top;
    u.bottom += 1;
    b.bottom += 1;
    d.bottom += 1;
    if (up) *up = u;
    if (band) *band = b;
    if (down) *down = d;
}

void SpinMouseDown(HWND window, UINT, POINT p, const RECT* spin, SpinState* st) {
    RECT s = *spin, up, band, down;
    SpinSplitRect(&s, &up, &band, &down);
    // The band test comes first because the band overlaps one pixel of each arrow.
    if (PtInRect(&band, p)) {
        st->dragging = 1;
        HDC dc = GetDC(window);
        DrawArrowButton(dc, &up, 0x0812);
        DrawArrowButton(dc, &down, 0x0212);
        FillBand(dc, band, true);
        ReleaseDC(window, dc);
        st->anchor = p;
        st->pressed = band;
    } else if (PtInRect(&up, p) || PtInRect(&down, p)) {
        st->dragging = 0;
        st->direction = PtInRect(&up, p) ? 0 : 1;
        st->inside = 0;
        st->pressed = st->direction == 0 ? up : down;
    } else {
        // A press outside all three parts takes no capture.
        return;
    }
    st->tracking = 1;
    SetCapture(window);
    if (!st->dragging) {
        // The synchronous WM_TIMER makes the first step at once; with delay 0 that call then arms
        // the 500 ms repeat.
        st->delay = 0;
        SendMessageA(window, WM_TIMER, kSpinTimerId, 0);
    }
}

void SpinTimer(HWND window, HWND owner, UINT_PTR timerId, SpinState* st) {
    if (timerId != kSpinTimerId || !st->tracking) return;
    DWORD pos = g_messagePos ? g_messagePos() : GetMessagePos();
    // The short casts keep negative screen coordinates on monitors left of or above the primary
    // one.
    POINT p = {static_cast<short>(LOWORD(pos)), static_cast<short>(HIWORD(pos))};
    ScreenToClient(window, &p);
    int inside = PtInRect(&st->pressed, p) ? 1 : 0;
    if (inside != st->inside) {
        st->inside = inside;
        uint32_t flags = st->direction == 0 ? (inside ? 0x0812 : 0x0810) : (inside ? 0x0212 : 0x0210);
        DrawArrow(window, st->pressed, flags);
    }
    // While the pointer is off the pressed arrow the timer keeps running but sends no steps.
    if (!st->inside) return;
    SendMessageA(owner, WM_VSCROLL, st->direction == 0 ? SB_LINEUP : SB_LINEDOWN, reinterpret_cast<LPARAM>(window));
    if (st->delay == 0) {
        st->delay = 500;
        SetTimer(window, kSpinTimerId, 500, nullptr);
    } else if (st->delay == 500) {
        st->delay = 100;
        SetTimer(window, kSpinTimerId, 100, nullptr);
    }
}

int SpinSetCursor(HWND window, HWND owner, UINT, POINT p, const RECT* spin, SpinState* st, int endEachStep) {
    LoadCursors();
    if (st->tracking && st->dragging) {
        SetCursor(g_dragCursor);
        // Movement is counted in units of half the band height, at least 1. Example: e = 1, anchor
        // y 10 and pointer y 13 give three steps, sent as one SB_LINEDOWN with 2 in the high word.
        int e = (st->pressed.bottom - st->pressed.top) / 2;
        if (e < 1) e = 1;
        int was = st->anchor.y / e, now = p.y / e;
        if (was == now) return 1;
        st->anchor = p;
        WORD code = now >= was ? SB_LINEDOWN : SB_LINEUP;
        int steps = now >= was ? now - was : was - now;
        SendMessageA(owner, WM_VSCROLL, MAKEWPARAM(code, static_cast<WORD>(steps - 1)),
                     reinterpret_cast<LPARAM>(window));
        if (endEachStep) SendMessageA(owner, WM_VSCROLL, SB_ENDSCROLL, reinterpret_cast<LPARAM>(window));
        return 1;
    }
    // During an arrow press it returns 0 and leaves the cursor to the caller.
    if (st->tracking) return 0;
    RECT s = *spin, band;
    SpinSplitRect(&s, nullptr, &band, nullptr);
    SetCursor(PtInRect(&band, p) ? g_dragCursor : g_arrowCursor);
    return 1;
}

void SpinMouseUp(HWND window, HWND owner, SpinState* st) {
    if (!st->tracking) return;
    st->tracking = 0;
    ReleaseCapture();
    KillTimer(window, kSpinTimerId);
    SendMessageA(owner, WM_VSCROLL, SB_ENDSCROLL, reinterpret_cast<LPARAM>(window));
    if (st->dragging) {
        st->dragging = 0;
        ReleaseCapture();
        SendMessageA(owner, WM_VSCROLL, SB_ENDSCROLL, reinterpret_cast<LPARAM>(window));
    }
    InvalidateRect(window, nullptr, FALSE);
    UpdateWindow(window);
}

void SpinPaint(HWND window, HDC dc, const RECT* area, const RECT* spin) {
    RECT s = *spin, up, band, down;
    SpinSplitRect(&s, &up, &band, &down);
    if (IsWindowEnabled(window)) {
        if (Meets(up, area)) DrawArrowButton(dc, &up, 0x0810);
        if (Meets(down, area)) DrawArrowButton(dc, &down, 0x0210);
        if (Meets(band, area)) FillBand(dc, band, true);
    } else {
        if (Meets(band, area) && band.bottom > band.top) FillRect(dc, &band, Brush(GetShadowBrush(), COLOR_BTNSHADOW));
        if (Meets(up, area)) DrawArrowButton(dc, &up, 0x0814);
        if (Meets(down, area)) DrawArrowButton(dc, &down, 0x0214);
        if (Meets(band, area)) FillBand(dc, band, false);
    }
}
