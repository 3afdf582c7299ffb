/*
 * Implements a slider control with an optional number edit beside it: a sunken groove, a
 * five-sided thumb pointing at a row of ticks, and a subclassed edit that shows and accepts the
 * value. Each window keeps a SliderData in a heap block whose pointer lives in window long 0.
 * OnCreate fills the block, lays out the edit and track, then the thumb sizes and the groove, and
 * WM_DESTROY frees it. Keys, clicks, drags and typing become values through TrackValue,
 * RoundToStep and Clamp; SetPos then repaints the old and new thumb areas, and the parent hears a
 * WM_COMMAND. The dialog-level functions find the slider by id, check its class, then change
 * range, step, ticks or value.
 */
#include "controls/slider.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>

#include "controls/config.h"
#include "controls/ctlinit.h"
#include "controls/utils.h"

namespace {

// Set each time OnCreate subclasses an edit whose procedure was not already SliderEditProc;
// SliderEditProc hands every slider edit's messages to it.
WNDPROC g_editProc = nullptr;  // the system edit procedure, shared by every slider edit
// Counts TakePens calls not yet matched by GivePens; the pens exist only while it is above zero.
int g_penUsers = 0;
HPEN g_pens[4] = {};  // face, highlight, shadow, text
enum { kPenFace, kPenLight, kPenShadow, kPenText };

// The heap block pointer OnCreate stores in window long 0; zero before that and after WM_DESTROY.
HeapBlock* Block(HWND slider) {
    return reinterpret_cast<HeapBlock*>(GetWindowLongPtrA(slider, 0));
}

// Locks the block on each call to reach the data; null for a null window or a cleared long 0.
SliderData* Data(HWND slider) {
    HeapBlock* b = slider ? Block(slider) : nullptr;
    return b ? static_cast<SliderData*>(HeapBlockLock(b)) : nullptr;
}

// Only windows of this class carry a SliderData in long 0.
SliderData* SliderOf(HWND wnd) {
    char name[32];
    if (!wnd || !GetClassNameA(wnd, name, sizeof name) || lstrcmpiA(name, SLIDER_CLASS_NAME) != 0) return nullptr;
    return Data(wnd);
}

// Only the low word holds the slider's own style bits (vertical, edit placement, ticks).
uint32_t Style(HWND slider) {
    return static_cast<uint32_t>(GetWindowLongA(slider, GWL_STYLE)) & 0xFFFFu;
}

bool Vertical(HWND slider) {
    return (Style(slider) & kSliderVertical) != 0;
}

// Gives the pixel size of 4 horizontal and 8 vertical dialog units, that is the average character
// width and height, falling back to the system base units when DialogFontUnits fails; h8 * 12 / 8
// is then 12 vertical dialog units.
void FontUnits(int32_t* w4, int32_t* h8) {
    int32_t u[2];
    if (!DialogFontUnits(u)) {
        LONG base = GetDialogBaseUnits();
        u[0] = LOWORD(base);
        u[1] = HIWORD(base);
    }
    *w4 = u[0];
    *h8 = u[1];
}

// Takes 64 bits so that a value plus or minus a step cannot overflow before it is brought into
// [minimum, maximum].
int32_t Clamp(const SliderData* d, int64_t v) {
    if (v < d->minimum) return d->minimum;
    if (v > d->maximum) return d->maximum;
    return static_cast<int32_t>(v);
}

// Low word of wParam is the control id, high word 0 as the notification code; the send is
// synchronous, so the parent can read the new value at once.
void Notify(HWND slider) {
    HWND parent = GetParent(slider);
    if (parent)
        SendMessageA(parent, WM_COMMAND, static_cast<WPARAM>(GetDlgCtrlID(slider) & 0xFFFF),
                     reinterpret_cast<LPARAM>(slider));
}

void SetEditNumber(HWND edit, int32_t v) {
    char text[16];
    snprintf(text, sizeof text, "%ld", static_cast<long>(v));
    SetWindowTextA(edit, text);
}

int32_t EditWidth(HWND edit, int32_t minimum, int32_t maximum) {
    // Measured in the edit's device context as it comes (the system font), which is at least as
    // wide as the dialog font the edit shows.
    HDC dc = GetDC(edit);
    char a[16], b[16];
    int la = snprintf(a, sizeof a, "%ld", static_cast<long>(minimum));
    int lb = snprintf(b, sizeof b, "%ld", static_cast<long>(maximum));
    SIZE sa = {}, sb = {};
    GetTextExtentPoint32A(dc, a, la, &sa);
    GetTextExtentPoint32A(dc, b, lb, &sb);
    ReleaseDC(edit, dc);
    // Spare room of one average character of the maximum's text, halved when that text is longer
    // than one character: '100' 21 pixels wide gives 7, then 3, so 21 + 3 = 24 when it is the
    // wider number.
    int32_t extra = sb.cx / lb;
    if (lb != 1) extra /= 2;
    return (sa.cx > sb.cx ? sa.cx : sb.cx) + extra;
}

// The edit window's width for a text width: its frame and margins come on top, so that the
// widest number of the range fits inside.
int32_t EditWindowWidth(HWND edit, int32_t minimum, int32_t maximum) {
    // The frame is what the window rect adds to the client rect plus the left and right margins
    // (low and high words of EM_GETMARGINS); before the edit exists, AdjustWindowRectEx gives the
    // frame of a bordered child with a client edge.
    int32_t frame;
    if (edit) {
        RECT w, c;
        GetWindowRect(edit, &w);
        GetClientRect(edit, &c);
        DWORD margins = static_cast<DWORD>(SendMessageA(edit, EM_GETMARGINS, 0, 0));
        frame = (w.right - w.left) - (c.right - c.left) + LOWORD(margins) + HIWORD(margins);
    } else {
        RECT r = {0, 0, 0, 0};
        AdjustWindowRectEx(&r, WS_CHILD | WS_BORDER, FALSE, WS_EX_CLIENTEDGE);
        frame = r.right - r.left;
    }
    return EditWidth(edit, minimum, maximum) + frame;
}

// Splits the client area into the edit rectangle e and the track k; with no edit style, or with
// kSliderNoSplit, both are the whole client area. Vertical: the edit is 12 dialog units high at
// the top (kSliderEditStart) or bottom, then a 6-unit gap; h8 = 16 gives an edit 24 pixels high
// and a track from 36 down. Horizontal: the edit gets the width the range's numbers need, 2 pixels
// below the top, then a 6-unit gap.
void Layout(HWND slider, const SliderData* d, bool remeasure, RECT* editOut, RECT* trackOut) {
    RECT c;
    GetClientRect(slider, &c);
    RECT e = c, k = c;
    uint32_t style = Style(slider);
    int32_t w4, h8;
    FontUnits(&w4, &h8);
    bool hasEdit = (style & (kSliderEditEnd | kSliderEditStart)) != 0;
    if (!(style & kSliderNoSplit) && hasEdit) {
        if (style & kSliderVertical) {
            int32_t g = h8 * 6 / 8, dd = h8 * 12 / 8;
            if (style & kSliderEditStart) {
                e.bottom = c.top + dd;
                k.top = c.top + dd + g;
            } else {
                e.top = c.bottom - dd;
                k.bottom = c.bottom - dd - g;
            }
        } else {
            int32_t g = w4 * 6 / 4;
            e.top = c.top + 2;
            int32_t dd;
            // Measures afresh when asked or before the edit exists; otherwise keeps the edit's
            // present width.
            if (remeasure || !d->edit) {
                dd = EditWindowWidth(d->edit, d->minimum, d->maximum);
            } else {
                RECT ew;
                GetWindowRect(d->edit, &ew);
                dd = ew.right - ew.left;
            }
            if (style & kSliderEditEnd) {
                e.left = c.right - dd;
                k.right = c.right - dd - g;
            } else {
                e.right = c.left + dd;
                k.left = c.left + dd + g;
            }
        }
    }
    if (editOut) *editOut = e;
    if (trackOut) *trackOut = k;
}

// The groove is the track shrunk along by half a thumb at each end (one more for vertical) and
// across to a band of about a third of the client height, or 12/21 of h8 for vertical, centred
// because the track starts at the client's edge across. Horizontal example: height 30 gives dy =
// (10 - 30) / 2 = -10, so the band runs 10..20, then its top moves to 9.
RECT GrooveRect(HWND slider, const SliderData* d) {
    RECT k;
    Layout(slider, d, true, nullptr, &k);
    RECT g = k;
    RECT c;
    GetClientRect(slider, &c);
    if (Vertical(slider)) {
        int32_t w4, h8;
        FontUnits(&w4, &h8);
        // dx is negative when the track is wider than the band, so subtracting it from left and
        // adding it to right narrows the groove.
        int dx = (h8 * 12 / 21 - k.right) / 2 - 1;
        g.left -= dx;
        g.right += dx;
        g.top += d->thumbHalfWidth + 1;
        g.bottom -= d->thumbHalfWidth + 1;
        g.left -= 1;
    } else {
        g.left += d->thumbHalfWidth;
        g.right -= d->thumbHalfWidth;
        int dy = ((c.bottom - c.top) / 3 - k.bottom) / 2;
        g.top -= dy;
        g.bottom += dy;
        g.top -= 1;
    }
    return g;
}

// Half sizes of the thumb along (thumbHalfWidth) and across (thumbHalfHeight) in the ratio 4 : 6,
// scaled from the 12-dialog-unit edit height for vertical or the client height for horizontal: 23
// pixels give 4 and 6. Must run before GrooveRect, which insets by thumbHalfWidth.
void ThumbSizes(HWND slider, SliderData* d) {
    RECT c;
    GetClientRect(slider, &c);
    if (Vertical(slider)) {
        int32_t w4, h8;
        FontUnits(&w4, &h8);
        int32_t e = h8 * 12 / 8;
        d->thumbHalfWidth = MulDiv(e, 4, 20);
        d->thumbHalfHeight = MulDiv(e, 6, 20);
    } else {
        int32_t h = c.bottom - c.top;
        d->thumbHalfWidth = MulDiv(h, 4, 23);
        d->thumbHalfHeight = MulDiv(h, 6, 23);
    }
}

// Along, the value maps linearly onto the groove in 64 bits, maximum at the top or right; an empty
// range puts the thumb at the bottom or right end. Across, it spans m - h - 2 to m + h around the
// track's centre m, clipped to the track, the horizontal one ending 5 pixels above the track's
// bottom. Example: groove 4..96, range 0..100, value 50, half width 4: x = 4 + 92 x 50 / 100 = 50,
// thumb 46..54.
RECT ThumbRect(HWND slider, const SliderData* d) {
    const RECT& g = d->groove;
    const RECT& k = d->track;
    int32_t w = d->thumbHalfWidth, h = d->thumbHalfHeight;
    int64_t range = static_cast<int64_t>(d->maximum) - d->minimum;
    RECT t;
    if (Vertical(slider)) {
        int y = range == 0 ? g.bottom
                           : static_cast<int>(g.top + (static_cast<int64_t>(d->maximum) - d->value) *
                                                          (g.bottom - g.top) / range);
        int m = (k.left + k.right) / 2;
        t.left = std::max<LONG>(k.left, m - h - 2);
        t.top = std::max<LONG>(k.top, y - w);
        t.right = std::min<LONG>(k.right, m + h);
        t.bottom = std::min<LONG>(k.bottom, y + w);
    } else {
        int x = range == 0 ? g.right
                           : static_cast<int>(g.left + static_cast<int64_t>(g.right - g.left) *
                                                           (static_cast<int64_t>(d->value) - d->minimum) / range);
        int m = (k.top + k.bottom) / 2;
        t.left = std::max<LONG>(k.left, x - w);
        t.top = std::max<LONG>(k.top, m - h - 2);
        t.right = std::min<LONG>(k.right, x + w);
        t.bottom = std::min<LONG>(k.bottom - 5, m + h);
    }
    return t;
}

// Each-step ticks count every step unless SetTicks made them automatic; otherwise one per
// tickSpacing plus the end one: range 100 and spacing 25 give 5. Spacing 0 means none.
int32_t TickCount(HWND slider, const SliderData* d) {
    int64_t range = static_cast<int64_t>(d->maximum) - d->minimum;
    if ((Style(slider) & kSliderTickEachStep) && !d->autoTicks) return static_cast<int32_t>(range / d->step + 1);
    if (d->tickSpacing == 0) return 0;
    return static_cast<int32_t>(range / d->tickSpacing + 1);
}

// The old rectangle is taken before the value changes and grown by 2 along and 1 across; both
// areas are erased and UpdateWindow paints them at once. The value is clamped, so callers may pass
// anything; rewrite puts the clamped number in the edit.
void SetPos(HWND slider, SliderData* d, int64_t v, bool rewrite) {
    RECT old = ThumbRect(slider, d);
    if (Vertical(slider))
        InflateRect(&old, 1, 2);
    else
        InflateRect(&old, 2, 1);
    d->value = Clamp(d, v);
    if (rewrite && d->edit) SetEditNumber(d->edit, d->value);
    RECT now = ThumbRect(slider, d);
    InflateRect(&now, 1, 1);
    InvalidateRect(slider, &old, TRUE);
    InvalidateRect(slider, &now, TRUE);
    UpdateWindow(slider);
}

// Maps the slider's screen rectangle into the parent's client coordinates and invalidates it
// there, then the whole slider; used on hiding and after range or tick changes.
void InvalidateInParent(HWND slider) {
    HWND parent = GetParent(slider);
    RECT r;
    GetWindowRect(slider, &r);
    if (parent) {
        MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
        InvalidateRect(parent, &r, TRUE);
    }
    InvalidateRect(slider, nullptr, TRUE);
}

// A spacing of 0 or more is taken as given and ends automatic ticks. -1 with a range of at least 4
// picks a quarter of the range (100 gives 25, so 5 ticks) and marks them automatic. With a smaller
// range the spacing is stored as given; for -1 without kSliderTickEachStep, TickCount then gives
// range / -1 + 1, at most 1, so Paint draws none. Any other value leaves the ticks as they are.
void SetTicks(HWND slider, SliderData* d, int32_t s) {
    int64_t range = static_cast<int64_t>(d->maximum) - d->minimum;
    if (s >= 0) {
        d->tickSpacing = s;
        d->autoTicks = 0;
    } else if (s == -1 && range >= 4) {
        d->tickSpacing = static_cast<int32_t>(range / 4);
        d->autoTicks = 1;
    } else if (range < 4) {
        d->tickSpacing = s;
    }
    InvalidateInParent(slider);
}

// ---- Painting

void TakePens() {
    // The first user creates the four pens from the current system colours; later users share
    // them.
    if (g_penUsers++ == 0) {
        g_pens[kPenFace] = CreatePen(PS_SOLID, 0, GetSysColor(COLOR_BTNFACE));
        g_pens[kPenLight] = CreatePen(PS_SOLID, 0, GetSysColor(COLOR_BTNHIGHLIGHT));
        g_pens[kPenShadow] = CreatePen(PS_SOLID, 0, GetSysColor(COLOR_BTNSHADOW));
        g_pens[kPenText] = CreatePen(PS_SOLID, 0, GetSysColor(COLOR_BTNTEXT));
    }
}

void GivePens() {
    // The last user deletes them; the count never stays below zero.
    if (--g_penUsers <= 0) {
        g_penUsers = 0;
        for (HPEN& p : g_pens) {
            if (p) DeleteObject(p);
            p = nullptr;
        }
    }
}

// Draws in the slider's own frame; a vertical slider swaps the axes (u along, v across).
struct Painter {
    HDC dc;
    bool vertical;
    void Move(int u, int v) const {
        if (vertical)
            MoveToEx(dc, v, u, nullptr);
        else
            MoveToEx(dc, u, v, nullptr);
    }
    void Line(int u, int v) const {
        if (vertical)
            LineTo(dc, v, u);
        else
            LineTo(dc, u, v);
    }
    void Dot(int u, int v, COLORREF c) const {
        if (vertical)
            SetPixelV(dc, v, u, c);
        else
            SetPixelV(dc, u, v, c);
    }
};

// Draws the groove, the thumb, then the ticks beyond the thumb, and restores the DC's pen and
// brush and releases the pens before EndPaint; the class brush erases the background.
void Paint(HWND slider, SliderData* d) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(slider, &ps);
    TakePens();
    HGDIOBJ oldBrush = SelectObject(dc, GetFaceBrush() ? GetFaceBrush() : GetSysColorBrush(COLOR_BTNFACE));
    HGDIOBJ oldPen = SelectObject(dc, g_pens[kPenShadow]);
    bool vert = Vertical(slider);
    Painter p{dc, vert};
    // Along (u) and across (v) coordinates of the groove and thumb.
    RECT g = d->groove;
    RECT t = ThumbRect(slider, d);
    // gs..ge is the groove along and gt its near edge across; ts..te and tt..tb are the thumb
    // along and across.
    int gs = vert ? g.top : g.left, ge = vert ? g.bottom : g.right;
    int gt = vert ? g.left : g.top;
    int ts = vert ? t.top : t.left, te = vert ? t.bottom : t.right;
    int tt = vert ? t.left : t.top, tb = vert ? t.right : t.bottom;
    HPEN black = static_cast<HPEN>(GetStockObject(BLACK_PEN));

    // Four one-pixel lines from gt to gt + 3 form a sunken rule: shadow (with a short stub at the
    // start), black, face, then highlight, which also turns back across at the far end.
    SelectObject(dc, g_pens[kPenShadow]);
    p.Move(gs, gt + 2);
    p.Line(gs, gt);
    p.Line(ge, gt);
    SelectObject(dc, black);
    p.Move(gs + 1, gt + 1);
    p.Line(ge, gt + 1);
    SelectObject(dc, g_pens[kPenFace]);
    p.Move(gs + 1, gt + 2);
    p.Line(ge - 1, gt + 2);
    SelectObject(dc, g_pens[kPenLight]);
    p.Move(gs, gt + 3);
    p.Line(ge, gt + 3);
    p.Line(ge, gt - 1);

    // Thumb.
    RECT inside = t;
    if (vert) {
        inside = RECT{t.left + 1, t.top + 1, t.right, t.bottom - 1};
    } else {
        inside = RECT{t.left + 1, t.top + 1, t.right - 1, t.bottom};
    }
    FillRect(dc, &inside, GetFaceBrush() ? GetFaceBrush() : GetSysColorBrush(COLOR_BTNFACE));
    int w = d->thumbHalfWidth;
    // While dragging or disabled, highlight dots on every other pixel across, shifted by one on
    // alternate columns, give the thumb a checkered face.
    if (d->dragging || !IsWindowEnabled(slider)) {
        COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT);
        for (int u = ts + 2, col = 0; u <= te - 2; ++u, ++col) {
            for (int v = tt + ((col & 1) ? 2 : 3); v <= tb - 2; v += 2) p.Dot(u, v, light);
        }
    }
    // Highlight runs from the tip up the start side and along the near edge, black down the far
    // side and back along the diagonal to the tip at the thumb's centre, shadow just inside; the
    // tip points across towards the ticks.
    SelectObject(dc, g_pens[kPenLight]);
    p.Move(ts + w, tb);
    p.Line(ts, tb - w);
    p.Line(ts, tt);
    p.Line(te, tt);
    SelectObject(dc, black);
    p.Line(te, tb - w);
    p.Line(ts + w - 1, tb + 1);
    SelectObject(dc, g_pens[kPenShadow]);
    p.Move(ts + w, tb - 1);
    p.Line(te - 1, tb - w);
    p.Line(te - 1, tt);

    // Ticks, when the painted area reaches below the thumb.
    int paintEnd = vert ? ps.rcPaint.right : ps.rcPaint.bottom;
    // Skipped unless the update region reaches the tick row 2 pixels past the thumb, so repainting
    // only the thumb leaves the ticks alone.
    if (!(Style(slider) & kSliderNoTicks) && paintEnd >= tb + 2) {
        int32_t n = TickCount(slider, d);
        if (n > 1) {
            // n ticks spread over the groove; below 2 pixels apart the gap becomes 2 and the count
            // what fits. Example: 92 pixels and 11 ticks give 9.2, tick 5 at gs + 46; 101 ticks
            // give 0.92, so 2 pixels and 47 ticks. End ticks are 4 pixels long, inner ones 3.
            float s = static_cast<float>(ge - gs) / static_cast<float>(n - 1);
            if (s < 2) {
                s = 2;
                n = (ge - gs) / 2 + 1;
            }
            SelectObject(dc, g_pens[kPenText]);
            p.Move(gs, tb + 2);
            p.Line(gs, tb + 6);
            for (int i = 1; i <= n - 2; ++i) {
                int u = gs + static_cast<int>(static_cast<float>(i) * s);
                p.Move(u, tb + 2);
                p.Line(u, tb + 5);
            }
            p.Move(ge, tb + 2);
            p.Line(ge, tb + 6);
        }
    }
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    GivePens();
    EndPaint(slider, &ps);
}

// ---- Input

int AlongPointer(HWND slider, LPARAM lParam) {
    // Signed, so positions left of or above the client area under capture come out negative.
    return Vertical(slider) ? static_cast<short>(HIWORD(lParam)) : static_cast<short>(LOWORD(lParam));
}

// Maps a pointer position linearly onto the range over the track less half a thumb at each end:
// track 0..100, half width 4, range 0..100, position 50 gives 100 / 92 x 46 = 50. It grows
// downwards on a vertical slider, so callers mirror it; a zero span counts as 1.
double TrackValue(HWND slider, const SliderData* d, int pos) {
    int ks = Vertical(slider) ? d->track.top : d->track.left;
    int ke = Vertical(slider) ? d->track.bottom : d->track.right;
    int w = d->thumbHalfWidth;
    int span = ke - 2 * w - ks;
    if (span == 0) span = 1;
    return (static_cast<double>(d->maximum) - d->minimum) / span * (pos - w - ks) + d->minimum;
}

// Nearest multiple of the step counted from 0, not from the minimum: step 10 turns 46 into 50;
// division truncates, so -46 becomes -40.
int64_t RoundToStep(const SliderData* d, int64_t v) {
    if (d->step > 1) v = d->step * ((v + d->step / 2) / d->step);
    return v;
}

// Tab, Enter and Escape give focus to the parent and repeat the key there. Page keys move two
// steps, Home and End jump to the bounds, arrows one step with Up and Right increasing; SetPos
// clamps. The notification comes with WM_KEYUP.
void OnKey(HWND slider, SliderData* d, WPARAM key, LPARAM lParam) {
    int64_t v = d->value;
    switch (key) {
    case VK_TAB:
    case VK_RETURN:
    case VK_ESCAPE: {
        HWND parent = GetParent(slider);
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
    SetPos(slider, d, v, true);
}

// Presses outside the track are ignored; any press inside starts a drag with capture, and on the
// thumb nothing else changes. Elsewhere the pointer's value is rounded away from the current
// value, snapped to the step, then moved one step back by the tests below: value 50, step 10, t =
// 83.2 gives 84, then 80, then 70.
void OnPress(HWND slider, SliderData* d, LPARAM lParam) {
    POINT pt = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    if (!PtInRect(&d->track, pt)) return;
    d->dragging = 1;
    SetCapture(slider);
    SetFocus(slider);
    RECT thumb = ThumbRect(slider, d);
    if (PtInRect(&thumb, pt)) return;
    float t = static_cast<float>(TrackValue(slider, d, AlongPointer(slider, lParam)));
    int64_t v = d->value < t ? static_cast<int64_t>(ceilf(t)) : static_cast<int64_t>(floorf(t));
    v = RoundToStep(d, v);
    if (d->step >= 1) {
        if (d->value < t && d->value - v != -1 && v - 1 >= d->minimum)
            v -= d->step;
        else if (t < d->value && d->value - v != 1 && v + 1 <= d->maximum)
            v += d->step;
    }
    v = Clamp(d, v);
    // A vertical slider's value grows upwards, so the result is mirrored within the range.
    if (Vertical(slider)) v = static_cast<int64_t>(d->maximum) + d->minimum - v;
    if (v != d->value) SetPos(slider, d, v, true);
    Notify(slider);
}

// Rounds half up, snaps, clamps and mirrors for vertical; the parent is notified on every move,
// even when the value stays.
void OnDrag(HWND slider, SliderData* d, LPARAM lParam) {
    double t = TrackValue(slider, d, AlongPointer(slider, lParam));
    double f = floor(t);
    int64_t v = static_cast<int64_t>(f) + ((t - f >= 0.5) ? 1 : 0);
    v = Clamp(d, RoundToStep(d, v));
    if (Vertical(slider)) v = static_cast<int64_t>(d->maximum) + d->minimum - v;
    if (v != d->value) SetPos(slider, d, v, true);
    Notify(slider);
}

// Repaints the thumb to drop the drag pattern, notifies and releases capture; runs on every button
// release, dragging or not.
void OnRelease(HWND slider, SliderData* d) {
    d->dragging = 0;
    RECT thumb = ThumbRect(slider, d);
    InvalidateRect(slider, &thumb, FALSE);
    UpdateWindow(slider);
    Notify(slider);
    ReleaseCapture();
}

// The slider is the edit's parent; once the slider's data is gone, messages pass straight to the
// saved edit procedure.
LRESULT CALLBACK SliderEditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam) {
    HWND slider = GetParent(edit);
    SliderData* d = Data(slider);
    if (d) {
        switch (message) {
        case WM_KILLFOCUS:
            // Losing focus rewrites the edit with the current value, replacing any half-typed
            // text.
            SetPos(slider, d, d->value, true);
            break;
        case WM_KEYDOWN:
            switch (wParam) {
            // Navigation keys go to the slider instead of the edit; Left and Right stay with the
            // edit.
            case VK_TAB: case VK_RETURN: case VK_ESCAPE: case VK_PRIOR: case VK_NEXT:
            case VK_END: case VK_HOME: case VK_UP: case VK_DOWN:
                SendMessageA(slider, WM_KEYDOWN, wParam, lParam);
                return 0;
            default:
                break;
            }
            break;
        case WM_KEYUP:
            if (wParam != VK_TAB) {
                char text[16] = {};
                GetWindowTextA(edit, text, sizeof text);
                if (text[0]) {
                    int64_t a = strtoll(text, nullptr, 10);
                    int32_t c = Clamp(d, a);
                    char ctext[16];
                    int clen = snprintf(ctext, sizeof ctext, "%ld", static_cast<long>(c));
                    int tlen = lstrlenA(text);
                    // The number is taken unless it is non-negative and below a positive minimum,
                    // so with minimum 10 a '1' typed on the way to '15' is left alone. Taken
                    // numbers are written back when outside the range (except a leading minus
                    // clamped to the maximum) or when their decimal form has another length: 250
                    // in 0..100 becomes 100, '007' becomes 7.
                    if (a >= d->minimum || d->minimum <= 0 || a < 0) {
                        d->value = c;
                        bool outside = a < d->minimum || a > d->maximum;
                        bool minusAtMax = text[0] == '-' && c == d->maximum;
                        if ((outside && !minusAtMax) || clen != tlen) SetWindowTextA(edit, ctext);
                        InvalidateRect(slider, nullptr, TRUE);
                        UpdateWindow(slider);
                        Notify(slider);
                    } else {
                        char atext[24];
                        int alen = snprintf(atext, sizeof atext, "%lld", static_cast<long long>(a));
                        if (alen != tlen) SetWindowTextA(edit, atext);
                    }
                }
            }
            break;
        default:
            break;
        }
    }
    // Forwarded keys have already returned; everything else reaches the original edit procedure
    // while the edit exists.
    if (!IsWindow(edit) || !g_editProc) return 0;
    return CallWindowProcA(g_editProc, edit, message, wParam, lParam);
}

// Defaults: range 0..100, value 50, step 10, ticks every 10. The block is in long 0 before the
// edit is subclassed, so SliderEditProc finds the data when OnCreate sets the edit's text.
int OnCreate(HWND slider) {
    HeapBlock* block = HeapBlockAlloc(sizeof(SliderData));
    // Returning -1 from WM_CREATE makes creation fail; the edit path below does the same after
    // freeing the block.
    if (!block) return -1;
    SliderData* d = static_cast<SliderData*>(HeapBlockLock(block));
    d->minimum = 0;
    d->maximum = 100;
    d->value = 50;
    d->step = 10;
    d->tickSpacing = 10;
    SetWindowLongPtrA(slider, 0, reinterpret_cast<LONG_PTR>(block));
    uint32_t style = Style(slider);
    if (style & (kSliderEditEnd | kSliderEditStart)) {
        RECT e;
        // No edit exists yet, so its width is measured in the screen's device context with a
        // computed frame.
        Layout(slider, d, true, &e, nullptr);
        d->edit = CreateWindowExA(WS_EX_CLIENTEDGE, "Edit", "", WS_CHILD | WS_VISIBLE | WS_BORDER, e.left, e.top,
                                  e.right - e.left, e.bottom - e.top, slider, nullptr,
                                  reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(slider, GWLP_HINSTANCE)), nullptr);
        if (!d->edit) {
            SetWindowLongPtrA(slider, 0, 0);
            HeapBlockFree(block);
            return -1;
        }
        if (Config3DLook()) Apply3DLook(d->edit);
        HWND dialog = GetParent(slider);
        HFONT font = dialog ? reinterpret_cast<HFONT>(SendMessageA(dialog, WM_GETFONT, 0, 0)) : nullptr;
        if (font) SendMessageA(d->edit, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        WNDPROC old = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(d->edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SliderEditProc)));
        // Saves the procedure only when it is not SliderEditProc, so the saved one is never
        // SliderEditProc itself.
        if (old != SliderEditProc) g_editProc = old;
        SetEditNumber(d->edit, d->value);
        // Now that the edit's frame and margins are known, size it to hold the range's numbers.
        Layout(slider, d, true, &e, nullptr);
        MoveWindow(d->edit, e.left, e.top, e.right - e.left, e.bottom - e.top, FALSE);
    }
    // Thumb sizes first, as GrooveRect insets by thumbHalfWidth; track and groove are kept for
    // ThumbRect, painting and input.
    ThumbSizes(slider, d);
    Layout(slider, d, true, nullptr, &d->track);
    d->groove = GrooveRect(slider, d);
    return 0;
}

LRESULT CALLBACK SliderProc(HWND slider, UINT message, WPARAM wParam, LPARAM lParam) {
    // Before WM_CREATE and after WM_DESTROY there is no data, and messages get default handling.
    if (message == WM_CREATE) return OnCreate(slider);
    SliderData* d = Data(slider);
    if (!d) return DefWindowProcA(slider, message, wParam, lParam);
    switch (message) {
    case WM_DESTROY: {
        HeapBlock* block = Block(slider);
        // Cleared before freeing, so later messages, including the edit's while the system
        // destroys it after its parent, see no data.
        SetWindowLongPtrA(slider, 0, 0);
        HeapBlockFree(block);
        return 0;
    }
    case WM_PAINT:
        Paint(slider, d);
        return 0;
    case WM_GETDLGCODE:
        // Asks the dialog manager only for arrow keys, leaving Tab and Enter to the dialog.
        return DLGC_WANTARROWS;
    case WM_KEYDOWN:
        OnKey(slider, d, wParam, lParam);
        return 0;
    case WM_KEYUP:
        Notify(slider);
        return 0;
    case WM_LBUTTONDOWN:
        OnPress(slider, d, lParam);
        return 0;
    case WM_MOUSEMOVE:
        if (d->dragging) OnDrag(slider, d, lParam);
        return 0;
    case WM_LBUTTONUP:
        OnRelease(slider, d);
        return 0;
    case WM_SETFOCUS:
        if (d->edit) {
            // Focus moves on to the edit with all its text selected; the slider repaints either
            // way.
            SetFocus(d->edit);
            SendMessageA(d->edit, EM_SETSEL, 0, -1);
        }
        InvalidateRect(slider, nullptr, TRUE);
        return 0;
    case WM_KILLFOCUS:
        InvalidateRect(slider, nullptr, TRUE);
        return 0;
    case WM_ENABLE:
        if (d->edit) {
            // Only with an edit: it follows the slider's enabled state, and the repaint shows or
            // clears the thumb's disabled pattern.
            EnableWindow(d->edit, static_cast<BOOL>(wParam));
            InvalidateRect(slider, nullptr, FALSE);
        }
        return 0;
    case WM_SHOWWINDOW:
        // On hiding, the parent repaints the area the slider covered; the message still reaches
        // the default procedure.
        if (!wParam) InvalidateInParent(slider);
        break;
    case WM_WINDOWPOSCHANGING:
        if (reinterpret_cast<WINDOWPOS*>(lParam)->flags & SWP_HIDEWINDOW) InvalidateInParent(slider);
        break;
    default:
        break;
    }
    return DefWindowProcA(slider, message, wParam, lParam);
}

// Extra bytes hold only the heap block pointer; the background brush is the button-face system
// colour index plus one.
bool RegisterFor(HINSTANCE instance) {
    WNDCLASSA wc = {};
    wc.style = CS_HREDRAW | CS_VREDRAW | CS_PARENTDC;
    wc.lpfnWndProc = SliderProc;
    wc.cbWndExtra = sizeof(LONG_PTR);
    wc.hInstance = instance;
    wc.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));  // IDC_ARROW
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    wc.lpszClassName = SLIDER_CLASS_NAME;
    return ControlClassRegister(&wc) != 0;
}

}  // namespace

int SliderRegister() {
    // RegisterFor runs before && is evaluated, so the second registration is tried even when the
    // first failed; both must succeed.
    HINSTANCE res = ControlsResourceInstance(), reg = ControlsRegistrationInstance();
    bool ok = RegisterFor(res);
    if (reg != res) ok = RegisterFor(reg) && ok;
    return ok ? 1 : 0;
}

int SliderUnregister() {
    HINSTANCE res = ControlsResourceInstance(), reg = ControlsRegistrationInstance();
    bool ok = UnregisterClassA(SLIDER_CLASS_NAME, res) != 0;
    if (reg != res) ok = UnregisterClassA(SLIDER_CLASS_NAME, reg) && ok;
    return ok ? 1 : 0;
}

// A step below 1 becomes 1, keeping TickCount's division by the step defined. Ticks follow the
// step for kSliderTickEachStep, otherwise a quarter of the range. A horizontal edit whose width no
// longer suits the range is resized and track and groove laid out again; a vertical edit spans the
// width and keeps its size. Last, slider and parent area repaint and the edit is rewritten.
void SliderSetup(HWND dialog, int id, int32_t minimum, int32_t maximum, int32_t step, int32_t value) {
    HWND slider = GetDlgItem(dialog, id);
    SliderData* d = SliderOf(slider);
    if (!d) return;
    if (step < 1) step = 1;
    d->minimum = minimum;
    d->maximum = maximum;
    d->step = step;
    d->value = Clamp(d, value);
    SetTicks(slider, d, (Style(slider) & kSliderTickEachStep) ? step : -1);
    if (!Vertical(slider) && d->edit) {
        RECT ew;
        GetWindowRect(d->edit, &ew);
        if (ew.right - ew.left != EditWindowWidth(d->edit, minimum, maximum)) {
            RECT e;
            Layout(slider, d, true, &e, &d->track);
            d->groove = GrooveRect(slider, d);
            MoveWindow(d->edit, e.left, e.top, e.right - e.left, e.bottom - e.top, TRUE);
        }
    }
    InvalidateInParent(slider);
    SetPos(slider, d, d->value, true);
}

void SliderSetValue(HWND dialog, int id, int32_t value) {
    HWND slider = GetDlgItem(dialog, id);
    SliderData* d = SliderOf(slider);
    if (d) SetPos(slider, d, value, true);
}

int32_t SliderGetValue(HWND dialog, int id) {
    SliderData* d = SliderOf(GetDlgItem(dialog, id));
    // Answers 0 when the id names no window or one of another class.
    return d ? Clamp(d, d->value) : 0;
}

void SliderSetTicks(HWND dialog, int id, int32_t spacing) {
    HWND slider = GetDlgItem(dialog, id);
    SliderData* d = SliderOf(slider);
    if (d) SetTicks(slider, d, spacing);
}

const SliderData* SliderGetData(HWND slider) {
    return SliderOf(slider);
}

int32_t SliderTickCount(HWND slider) {
    SliderData* d = SliderOf(slider);
    return d ? TickCount(slider, d) : 0;
}

RECT SliderThumbRect(HWND slider) {
    SliderData* d = SliderOf(slider);
    // An all-zero rectangle for a window of another class.
    return d ? ThumbRect(slider, d) : RECT{0, 0, 0, 0};
}
