/*
 * Implements a slider window class whose minimum, maximum, position and two ramp colours live in
 * the window's extra words. Painting draws a coloured bar chosen by the style's ramp bits, then
 * ticks, then a thumb masked from a shared bitmap. Presses, drags and keys never move the position
 * themselves: they are reported to the parent as WM_HSCROLL or WM_VSCROLL, and the parent answers
 * with ScrollSliderSetPos. The exported plain functions hold all the pixel and value arithmetic,
 * so painting, tracking and redrawing agree. ScrollSliderRegister must run before any slider is
 * created.
 */
#include "controls/scrlslid.h"

#include <stdlib.h>

#include "controls/config.h"
#include "controls/ctlinit.h"
#include "controls/msgbox.h"

namespace {

// The pointer's offset from the centre of the thumb it pressed, kept while it drags; one for all
// sliders, since only one can hold the capture.
int32_t g_grabOffset = 0;
// Loaded from the resource instance on the first paint and shared by every slider. Only
// ScrollSliderUnregister deletes it.
HBITMAP g_thumbBitmap = nullptr;

bool IsScrollSlider(HWND wnd) {
    char name[32];
    return wnd && GetClassNameA(wnd, name, sizeof name) && lstrcmpiA(name, SCROLLSLIDER_CLASS_NAME) == 0;
}

// A window the set and get functions may work on; anything else beeps.
bool Usable(HWND wnd) {
    if (IsScrollSlider(wnd)) return true;
    ControlsMessageBeep(MB_OK);
    return false;
}

int32_t Word(HWND s, int offset) {
    return static_cast<int32_t>(GetWindowLongA(s, offset));
}

void SetWord(HWND s, int offset, int32_t value) {
    SetWindowLongA(s, offset, static_cast<LONG>(value));
}

// Only the low 16 bits are kept; the vertical flag and the ramp bits are read from them.
uint32_t Style(HWND s) {
    return static_cast<uint32_t>(GetWindowLongA(s, GWL_STYLE)) & 0xFFFFu;
}

bool Vertical(HWND s) {
    return (Style(s) & kScrollSliderVertical) != 0;
}

// The layout is recomputed from the current client size on every call and nothing is cached, so a
// resized slider is laid out afresh.
ScrollSliderGeometry GeometryOf(HWND s) {
    RECT c;
    GetClientRect(s, &c);
    return ScrollSliderLayout(c.right - c.left, c.bottom - c.top, Vertical(s) ? 1 : 0);
}

int64_t Clamp(int64_t v, int64_t lo, int64_t hi) {
    if (v < lo) v = lo;
    if (v > hi) v = hi;
    return v;
}

HBRUSH FaceBrush() {
    HBRUSH b = GetFaceBrush();
    return b ? b : static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
}

HBITMAP ThumbBitmap() {
    if (!g_thumbBitmap)
        g_thumbBitmap = LoadBitmapA(ControlsResourceInstance(), MAKEINTRESOURCEA(kIdScrollSliderThumb));
    return g_thumbBitmap;
}

// The value is cut to its low 16 bits in wParam, so the parent receives 70000 as 4464. The
// slider's handle in lParam lets one parent tell its sliders apart.
void Notify(HWND s, WORD code, int32_t value) {
    HWND parent = GetParent(s);
    if (!parent) return;
    SendMessageA(parent, Vertical(s) ? WM_VSCROLL : WM_HSCROLL,
                 MAKEWPARAM(code, static_cast<WORD>(static_cast<uint32_t>(value) & 0xFFFFu)),
                 reinterpret_cast<LPARAM>(s));
}

// --- The bar ---

void FillSolid(HDC dc, const RECT& r, const RECT& clip, COLORREF colour) {
    // Clipping to clip lets callers pass stripes that overlap by a pixel without spilling past the
    // bar's inside.
    RECT x;
    if (!IntersectRect(&x, &r, &clip)) return;
    if (HBRUSH b = CreateSolidBrush(colour)) {
        FillRect(dc, &x, b);
        DeleteObject(b);
    }
}

// The pen is white for a white fill and black otherwise, so the polygon's edge matches its fill.
void Triangle(HDC dc, const POINT (&corners)[3], int stock) {
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(stock == WHITE_BRUSH ? WHITE_PEN : BLACK_PEN));
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(stock));
    Polygon(dc, corners, 3);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
}

// The inner rectangle starts one pixel inside the outline on the leading side and stops at the end
// of the usable length. Each stripe spans n*w/n40 to that plus w/n40+1, so integer rounding leaves
// no gap between stripes.
void DrawBar(HDC dc, HWND s, const ScrollSliderGeometry& g) {
    const int32_t h = g.margin, len = g.usable, b = g.barEdge;
    RECT outline, in;
    if (g.vertical) {
        outline = {0, h, b, g.height - h};
        in = {1, h + 1, b, h + len};
    } else {
        outline = {h, 0, g.width - h, b};
        in = {h + 1, 1, h + len, b};
    }
    const int32_t w = in.right - in.left, hh = in.bottom - in.top;
    const int n40 = kScrollSliderStripes;
    uint32_t style = Style(s);
    uint32_t ramp = style & kScrollSliderRampMask;
    COLORREF first, last;
    if (ScrollSliderRampEnds(style, static_cast<COLORREF>(Word(s, kScrollSliderWordFrom)),
                             static_cast<COLORREF>(Word(s, kScrollSliderWordTo)), &first, &last)) {
        // A vertical bar passes the colours swapped and counts from the top, so first always sits
        // at the minimum end. When both ends are black, nothing is filled and the background
        // shows.
        for (int n = 0; n < n40 && (first || last); ++n) {
            if (g.vertical)
                FillSolid(dc, {in.left, in.top + n * hh / n40, in.right, in.top + n * hh / n40 + hh / n40 + 1}, in,
                          ScrollSliderStripeColour(last, first, n));
            else
                FillSolid(dc, {in.left + n * w / n40, in.top, in.left + n * w / n40 + w / n40 + 1, in.bottom}, in,
                          ScrollSliderStripeColour(first, last, n));
        }
    } else if (ramp == kRampToneBands || ramp == 0xD0) {
        for (int n = 0; n < n40; ++n) {
            int k = (255 * n) / 78;
            int x0 = in.left + n * w / n40, x1 = x0 + w / n40 + 1;
            FillSolid(dc, {x0, in.top, x1, in.top + hh / 2}, in, RGB(128 + k, 128 + k, 128 + k));
            FillSolid(dc, {x0, in.top + hh / 2, x1, in.bottom}, in, RGB(127 - k, 127 - k, 127 - k));
        }
    } else if (ramp == kRampContrastWedges || ramp == kRampBlackWedge) {
        // The triangles reach from the outline's top row to its bottom row.
        const int top = outline.top, bottom = outline.bottom - 1, half = (bottom - top) / 2;
        // The wedges use horizontal coordinates in both orientations. The contrast ramp puts a
        // white wedge on grey along the top and a black one along the bottom; the black wedge
        // points to the middle of the right edge.
        const int left = in.left, right = in.right - 1;
        if (ramp == kRampContrastWedges) {
            FillRect(dc, &in, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
            Triangle(dc, {{left, top}, {left, top + half}, {right, top}}, WHITE_BRUSH);
            Triangle(dc, {{left, bottom}, {left, bottom - half}, {right, bottom}}, BLACK_BRUSH);
        } else {
            FillRect(dc, &in, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
            Triangle(dc, {{left, top}, {left, bottom}, {right, top + half}}, BLACK_BRUSH);
        }
    } else if (ramp == kRampHue) {
        // Hue runs in tenths of a degree: stripe 0 is 0 and stripe 39 is 3600, red at both ends. A
        // vertical bar reverses it so hue 0 is at the bottom.
        for (int n = 0; n < n40; ++n) {
            if (g.vertical)
                FillSolid(dc, {in.left, in.top + n * hh / n40, in.right, in.top + n * hh / n40 + hh / n40 + 1}, in,
                          ScrollSliderHueColour(3600 * (39 - n) / 39));
            else
                FillSolid(dc, {in.left + n * w / n40, in.top, in.left + n * w / n40 + w / n40 + 1, in.bottom}, in,
                          ScrollSliderHueColour(3600 * n / 39));
        }
    }
    // The outline is drawn last with a null brush, so the fill inside stays. The stock black pen
    // stands in when CreatePen fails.
    HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_WINDOWTEXT));
    HGDIOBJ oldPen = SelectObject(dc, pen ? static_cast<HGDIOBJ>(pen) : GetStockObject(BLACK_PEN));
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, outline.left, outline.top, outline.right, outline.bottom);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    if (pen) DeleteObject(pen);
}

// --- Ticks and thumb ---

void DrawTicks(HDC dc, const ScrollSliderGeometry& g, int32_t minimum, int32_t maximum) {
    HBRUSH brush = CreateSolidBrush(GetSysColor(COLOR_BTNTEXT));
    if (!brush) return;
    ScrollSliderTickPlan plan = ScrollSliderPlanTicks(g.usable, minimum, maximum);
    ScrollSliderTickWalk walk = {};
    // Ticks that land on one pixel are drawn once, at the longest of their lengths (they are all
    // drawn from the bar's side, so the picture is the same).
    int32_t at = 0, size = -1;
    // Draws the pending run one pixel wide at margin+at, reaching outward from the side of the
    // bar. Nothing is drawn before the first tick, since size starts at -1.
    auto flush = [&]() {
        if (size <= 0) return;
        RECT r = g.vertical ? RECT{g.barEdge + 1, g.margin + at, g.barEdge + 1 + size, g.margin + at + 1}
                            : RECT{g.margin + at, g.barEdge + 1, g.margin + at + 1, g.barEdge + 1 + size};
        FillRect(dc, &r, brush);
    };
    for (int32_t i = 0;; ++i) {
        int kind = ScrollSliderNextTick(&plan, &walk);
        if (!kind) break;
        int32_t offset = ScrollSliderTickOffset(&plan, g.usable, i);
        int32_t length = ScrollSliderTickSize(kind, g.tickLength);
        if (offset != at) {
            flush();
            at = offset;
            size = length;
        } else if (length > size) {
            size = length;
        }
    }
    flush();
    DeleteObject(brush);
}

// The bitmap holds three 16-pixel mask columns (0, 16, 32) and rows 0/16 for horizontal
// small/large and 32/48 for vertical. The four blits cut the thumb's shape, fill it with the face
// brush and then lay its edges on top.
void DrawThumb(HDC dc, const ScrollSliderGeometry& g, int32_t minimum, int32_t maximum, int32_t position) {
    HBITMAP bitmap = ThumbBitmap();
    if (!bitmap) return;
    int64_t range = static_cast<int64_t>(maximum) - minimum;
    int x, y, w, h, row;
    if (g.vertical) {
        // Divides by range; Paint only calls this when range is not zero. The top of a vertical
        // slider is the maximum.
        int64_t centre = g.margin + static_cast<int64_t>(g.usable) * (static_cast<int64_t>(maximum) - position) / range - 1;
        x = g.barEdge + 2;
        y = static_cast<int>(centre - g.margin);
        w = g.thumbDepth;
        h = g.thumbLength;
        row = g.large ? 48 : 32;
    } else {
        // The margin cancels out: the thumb's left edge equals the value's offset, since the
        // margin is half the thumb's length.
        x = g.margin + ScrollSliderOffset(g.usable, minimum, maximum, position) - g.margin;
        y = g.barEdge + 2;
        w = g.thumbLength;
        h = g.thumbDepth;
        row = g.large ? 16 : 0;
    }
    HDC mem = CreateCompatibleDC(dc);
    if (!mem) return;
    HGDIOBJ oldBitmap = SelectObject(mem, bitmap);
    HGDIOBJ oldBrush = SelectObject(dc, FaceBrush());
    BitBlt(dc, x, y, w, h, mem, 32, row, SRCAND);
    BitBlt(dc, x, y, w, h, mem, 32, row, 0x00BA0B09);  // D | (P & ~S): the face inside the triangle
    BitBlt(dc, x, y, w, h, mem, 16, row, SRCAND);
    BitBlt(dc, x, y, w, h, mem, 0, row, SRCPAINT);
    SelectObject(dc, oldBrush);
    SelectObject(mem, oldBitmap);
    DeleteDC(mem);
}

// The bar is redrawn only when the invalid area meets it. Ticks and thumb are skipped when minimum
// equals maximum, because they have no place. The difference is taken in 64 bits so the full int32
// span does not overflow.
void Paint(HWND s) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(s, &ps);
    ScrollSliderGeometry g = GeometryOf(s);
    int32_t minimum = Word(s, kScrollSliderWordMinimum), maximum = Word(s, kScrollSliderWordMaximum);
    RECT bar = g.vertical ? RECT{0, g.margin, g.barEdge, g.height - g.margin}
                          : RECT{g.margin, 0, g.width - g.margin, g.barEdge};
    RECT meet;
    if (IntersectRect(&meet, &bar, &ps.rcPaint)) DrawBar(dc, s, g);
    if (static_cast<int64_t>(maximum) - minimum != 0) {
        DrawTicks(dc, g, minimum, maximum);
        DrawThumb(dc, g, minimum, maximum, Word(s, kScrollSliderWordPosition));
    }
    EndPaint(s, &ps);
}

// --- Mouse and keys ---

void Track(HWND s, int x, int y) {
    // p is the pixel distance from the minimum end, measured up from the bottom margin on a
    // vertical slider. On a horizontal one the grab offset is added so the value stays under the
    // pointer. Only a notification is sent; the stored position is unchanged.
    ScrollSliderGeometry g = GeometryOf(s);
    int32_t minimum = Word(s, kScrollSliderWordMinimum), maximum = Word(s, kScrollSliderWordMaximum);
    if (static_cast<int64_t>(maximum) - minimum == 0 || g.usable <= 0) return;
    int32_t p = g.vertical ? (g.height - g.margin) - y : x + g_grabOffset - g.margin;
    Notify(s, SB_THUMBTRACK, ScrollSliderValueAt(g.usable, minimum, maximum, p));
}

// A press within one margin of the thumb's centre keeps that distance for the drag. Example:
// centre 50, margin 7, press at 46 gives offset 4, and Track reports 50, the same value. A press
// farther off jumps the value to the pointer.
void Press(HWND s, int x, int y) {
    g_grabOffset = 0;
    int32_t minimum = Word(s, kScrollSliderWordMinimum), maximum = Word(s, kScrollSliderWordMaximum);
    if (static_cast<int64_t>(maximum) - minimum != 0) {
        ScrollSliderGeometry g = GeometryOf(s);
        int32_t c = g.margin + ScrollSliderOffset(g.usable, minimum, maximum, Word(s, kScrollSliderWordPosition));
        if (abs(c - x) < g.margin) g_grabOffset = c - x;
    }
    Track(s, x, y);
}

// Tab, Return and Escape move focus to the parent and hand it the key. The arrows and the paging
// keys only send scroll codes with value 0, so the parent decides the step.
void Key(HWND s, UINT message, WPARAM key, LPARAM lParam) {
    switch (key) {
    case VK_TAB:
    case VK_RETURN:
    case VK_ESCAPE:
        if (HWND parent = GetParent(s)) {
            SetFocus(parent);
            SendMessageA(parent, message, key, lParam);
        }
        return;
    case VK_UP:
    case VK_RIGHT:
        Notify(s, SB_LINEUP, 0);
        return;
    case VK_DOWN:
    case VK_LEFT:
        Notify(s, SB_LINEDOWN, 0);
        return;
    case VK_PRIOR:
        Notify(s, SB_PAGEUP, 0);
        return;
    case VK_NEXT:
        Notify(s, SB_PAGEDOWN, 0);
        return;
    case VK_HOME:
        Notify(s, SB_TOP, 0);
        return;
    case VK_END:
        Notify(s, SB_BOTTOM, 0);
        return;
    default:
        return;
    }
}

// A vertical slider grows at creation so that its usable length is its client height less one,
// the margins added above and below.
void FitVertical(HWND s) {
    // Example: a client height of 100 and a margin of 7 give a window 113 high, moved up by 7.
    RECT c, w;
    GetClientRect(s, &c);
    GetWindowRect(s, &w);
    MapWindowPoints(nullptr, GetParent(s), reinterpret_cast<POINT*>(&w), 2);
    ScrollSliderGeometry g = ScrollSliderLayout(c.right, c.bottom, 1);
    MoveWindow(s, w.left, w.top - g.margin, c.right, c.bottom - 1 + 2 * g.margin, TRUE);
}

LRESULT CALLBACK ScrollSliderProc(HWND s, UINT message, WPARAM wParam, LPARAM lParam) {
    // x and y are sign-extended so that, under capture, points left of or above the window arrive
    // negative.
    const int x = static_cast<short>(LOWORD(lParam)), y = static_cast<short>(HIWORD(lParam));
    switch (message) {
    // New sliders start at 0..100, position 0, with a black-to-white ramp.
    case WM_CREATE:
        SetWord(s, kScrollSliderWordMinimum, 0);
        SetWord(s, kScrollSliderWordMaximum, 100);
        SetWord(s, kScrollSliderWordPosition, 0);
        SetWord(s, kScrollSliderWordFrom, static_cast<int32_t>(RGB(0, 0, 0)));
        SetWord(s, kScrollSliderWordTo, static_cast<int32_t>(RGB(255, 255, 255)));
        if (Vertical(s)) FitVertical(s);
        return 0;
    case WM_DESTROY:
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_KEYUP:
        return 0;
    case WM_PAINT:
        Paint(s);
        return 0;
    // The dialog leaves arrow keys to the slider; Tab and the other keys come back through Key's
    // forwarding.
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS;
    case WM_KEYDOWN:
        Key(s, message, wParam, lParam);
        return 0;
    case WM_SYSKEYDOWN:
        if (HWND parent = GetParent(s)) {
            SetFocus(parent);
            SendMessageA(parent, message, wParam, lParam);
        }
        return 0;
    case WM_LBUTTONDOWN:
        SetCapture(s);
        SetFocus(s);
        Press(s, x, y);
        return 0;
    case WM_MOUSEMOVE:
        if (GetCapture() == s) Track(s, x, y);
        return 0;
    // Capture is released before the final Track, so that report carries the release point.
    case WM_LBUTTONUP:
        if (GetCapture() == s) {
            ReleaseCapture();
            Track(s, x, y);
        }
        return 0;
    default:
        return DefWindowProcA(s, message, wParam, lParam);
    }
}

// hbrBackground takes a system colour index plus one, using button face when the 3D look is
// configured.
bool RegisterFor(HINSTANCE instance) {
    WNDCLASSA wc = {};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = ScrollSliderProc;
    wc.cbWndExtra = kScrollSliderExtraBytes;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));  // IDC_ARROW
    wc.hbrBackground =
        reinterpret_cast<HBRUSH>(static_cast<INT_PTR>((Config3DLook() ? COLOR_BTNFACE : COLOR_WINDOW) + 1));
    wc.lpszClassName = SCROLLSLIDER_CLASS_NAME;
    return ControlClassRegister(&wc) != 0;
}

}  // namespace

// --- Plain functions ---

ScrollSliderGeometry ScrollSliderLayout(int32_t width, int32_t height, int vertical) {
    ScrollSliderGeometry g = {};
    g.vertical = vertical ? 1 : 0;
    g.width = width;
    g.height = height;
    int32_t cross = vertical ? width : height, length = vertical ? height : width;
    int32_t a = cross - 1;
    g.large = a >= 23 ? 1 : 0;
    g.thumbLength = g.large ? 15 : 10;
    g.thumbDepth = g.large ? 14 : 10;
    g.margin = g.thumbLength / 2;
    g.barEdge = a - g.thumbDepth - 2;
    if (g.barEdge % 2) g.barEdge -= 1;
    g.usable = length - 2 * g.margin;
    g.tickLength = cross - 1 - g.barEdge;
    return g;
}

// The offset is truncated toward zero: usable 186, range 0..100, value 50 gives 93. An empty range
// gives 0.
int32_t ScrollSliderOffset(int32_t usable, int32_t minimum, int32_t maximum, int32_t value) {
    int64_t range = static_cast<int64_t>(maximum) - minimum;
    if (range == 0) return 0;
    return static_cast<int32_t>(static_cast<int64_t>(usable) * (static_cast<int64_t>(value) - minimum) / range);
}

// Returns the smallest step, in values, whose ticks lie at least 3 pixels apart; 256 values use
// powers of two. Example: 186 pixels and 101 values: step 1 gives 1 pixel, step 2 gives 3, so 2.
int32_t NiceStep(int32_t pixels, int64_t values) {
    if (values == 0) return 1;
    static const int32_t k256[] = {1, 2, 4, 8};
    static const int32_t kOther[] = {1, 2, 5, 10, 25, 50};
    const int32_t* steps = values == 256 ? k256 : kOther;
    int count = values == 256 ? 4 : 6;
    for (int i = 0; i < count; ++i)
        if (static_cast<int64_t>(steps[i]) * pixels / values >= 3) return steps[i];
    return values == 256 ? 16 : 100;
}

// Medium and long spacings are fixed for the ranges 255, 360, 1000 and 3600/3610; other ranges use
// 10 and 50. A range of 255 is counted as 256 intervals, so steps divide it evenly. Example:
// 0..100 with step 2 gives medium 10, long 50 and 50 intervals.
ScrollSliderTickPlan ScrollSliderPlanTicks(int32_t usable, int32_t minimum, int32_t maximum) {
    int64_t n = static_cast<int64_t>(maximum) - minimum;
    if (n <= 0) n = 1;
    ScrollSliderTickPlan plan;
    plan.step = NiceStep(usable, n + 1);
    switch (n) {
    case 255:
        plan.medium = plan.step > 4 ? 32 : 16;
        plan.longEvery = 64;
        break;
    case 360:
        plan.medium = 30;
        plan.longEvery = 60;
        break;
    case 1000:
        plan.medium = 50;
        plan.longEvery = 250;
        break;
    case 3600:
    case 3610:
        plan.medium = 300;
        plan.longEvery = 600;
        break;
    default:
        plan.medium = plan.step > 10 ? plan.step : 10;
        plan.longEvery = 50;
        break;
    }
    if (n == 255) n = 256;
    int64_t intervals = n / plan.step;
    plan.intervals = intervals < 1 ? 1 : static_cast<int32_t>(intervals);
    return plan;
}

// The counters start full, so tick 0 is long, and the last tick is always long. A long tick needs
// sinceLong to reach longEvery exactly at a medium boundary. For 0..100 with step 2, ticks 5, 10,
// 15 and 20 are medium, 25 is long, and 0 is returned after tick 50.
int ScrollSliderNextTick(const ScrollSliderTickPlan* plan, ScrollSliderTickWalk* walk) {
    if (!walk->started) {
        walk->started = 1;
        walk->index = 0;
        walk->sinceMedium = plan->medium;
        walk->sinceLong = plan->longEvery;
    }
    if (walk->index > plan->intervals) return 0;
    int kind;
    if (walk->index == plan->intervals) {
        kind = kTickLong;
    } else if (walk->sinceMedium >= plan->medium) {
        walk->sinceMedium = 0;
        if (walk->sinceLong == plan->longEvery) {
            walk->sinceLong = 0;
            kind = kTickLong;
        } else {
            kind = kTickMedium;
        }
    } else {
        kind = kTickShort;
    }
    walk->sinceMedium += plan->step;
    walk->sinceLong += plan->step;
    ++walk->index;
    return kind;
}

// Spreads the rounding over all ticks instead of adding a rounded spacing each time.
int32_t ScrollSliderTickOffset(const ScrollSliderTickPlan* plan, int32_t usable, int32_t index) {
    return static_cast<int32_t>(static_cast<int64_t>(index) * usable / plan->intervals);
}

// With a full length of 17, the ticks are 5, 10 and 17.
int32_t ScrollSliderTickSize(int kind, int32_t full) {
    switch (kind) {
    case kTickShort:
        return full / 3;
    case kTickMedium:
        return 2 * (full / 3);
    default:
        return full;
    }
}

// Inverts ScrollSliderOffset, rounding to the nearest value. Example: usable 186, range 0..100, p
// 93: f = 1, and (100*93+50)/186 gives 50.
int32_t ScrollSliderValueAt(int32_t usable, int32_t minimum, int32_t maximum, int32_t p) {
    const int64_t len = usable, lo = minimum, hi = maximum;
    const int64_t range = hi - lo;
    if (range == 0 || len <= 0) return minimum;
    // The half-step term; a range of one value has no step between values.
    const int64_t f = range - 1 != 0 ? len / (range - 1) : 0;
    int64_t v = Clamp(lo + (range * (p + f / 2) + range / 2) / len, lo, hi);
    // Taken only when there are at least as many values as pixels. Afterwards, a multiple of
    // NiceStep that lands on the same pixel is preferred, so drags report round values.
    if (range > 0 && range / len != 0) {
        // At least as many values as pixels: the first value whose pixel reaches the pointer.
        // (No value past the maximum is needed: the result is held to it below.)
        if (p > 0) {
            int64_t first = lo + (static_cast<int64_t>(p) * range + len - 1) / len;
            if (first > v) v = first < hi ? first : hi;
        }
        int64_t k = NiceStep(usable, range + 1);
        int64_t m = (v / k) * k;
        if (len * (m - lo) / range == p)
            v = m;
        else if (len * (m + k - lo) / range == p)
            v = m + k;
    }
    return static_cast<int32_t>(Clamp(v, lo, hi));
}

// Each channel runs linearly from first at n=0 to last at n=39. Example: 0 to 255 at n=13 gives
// 85.
COLORREF ScrollSliderStripeColour(COLORREF first, COLORREF last, int n) {
    auto channel = [n](int a, int b) { return (39 * a + n * (b - a)) / 39; };
    return RGB(channel(GetRValue(first), GetRValue(last)), channel(GetGValue(first), GetGValue(last)),
               channel(GetBValue(first), GetBValue(last)));
}

// Example: hue 1200 gives levels 0, 1000 and 0, so pure green (0, 255, 0).
COLORREF ScrollSliderHueColour(int32_t hueTenths) {
    // Lightness 0.5 and saturation 1 in thousandths: the two levels are 0 and 1000.
    const int32_t m1 = 0, m2 = 1000;
    auto level = [](int32_t h) {
        h %= 3600;
        if (h < 0) h += 3600;
        if (h < 600) return m1 + (m2 - m1) * h / 600;
        if (h < 1800) return m2;
        if (h < 2400) return m1 + (m2 - m1) * (2400 - h) / 600;
        return m1;
    };
    return RGB(level(hueTenths + 1200) * 255 / 1000, level(hueTenths) * 255 / 1000,
               level(hueTenths - 1200) * 255 / 1000);
}

// Returns 0 for ramps that are not two-colour stripes; DrawBar then tries the tone, wedge and hue
// ramps. Some style values take their ends from the slider's stored colours.
int ScrollSliderRampEnds(uint32_t style, COLORREF from, COLORREF to, COLORREF* first, COLORREF* last) {
    COLORREF a, b;
    switch (style & kScrollSliderRampMask) {
    case 0x00:
    case 0x10:
    case 0xC0:
    case 0xE0:
    case 0xF0:
        a = from;
        b = to;
        break;
    case kRampBlackWhite:
    case 0xA0:
        a = RGB(0, 0, 0);
        b = RGB(255, 255, 255);
        break;
    case kRampBlackRed:
        a = RGB(0, 0, 0);
        b = RGB(255, 0, 0);
        break;
    case kRampBlackGreen:
        a = RGB(0, 0, 0);
        b = RGB(0, 255, 0);
        break;
    case kRampBlackBlue:
        a = RGB(0, 0, 0);
        b = RGB(0, 0, 255);
        break;
    case kRampGreyBlue:
        a = RGB(128, 128, 128);
        b = RGB(0, 0, 255);
        break;
    default:
        return 0;
    }
    if (first) *first = a;
    if (last) *last = b;
    return 1;
}

// --- The class and its functions ---

int ScrollSliderRegister() {
    // Registers the class under both instances when they differ, and answers 1 only if every
    // registration succeeded.
    HINSTANCE res = ControlsResourceInstance(), reg = ControlsRegistrationInstance();
    bool ok = RegisterFor(res);
    if (reg != res) ok = RegisterFor(reg) && ok;
    return ok ? 1 : 0;
}

int ScrollSliderUnregister() {
    HINSTANCE res = ControlsResourceInstance(), reg = ControlsRegistrationInstance();
    bool ok = UnregisterClassA(SCROLLSLIDER_CLASS_NAME, res) != 0;
    if (reg != res) ok = UnregisterClassA(SCROLLSLIDER_CLASS_NAME, reg) && ok;
    // The thumb goes with the library; the next start may use other resources.
    if (g_thumbBitmap) DeleteObject(g_thumbBitmap);
    g_thumbBitmap = nullptr;
    return ok ? 1 : 0;
}

// The position is neither checked against the new range nor changed. The redraw covers the bar and
// tick side between the margins, without erasing first.
void ScrollSliderSetRange(HWND s, int32_t minimum, int32_t maximum, int32_t redraw) {
    if (!Usable(s)) return;
    SetWord(s, kScrollSliderWordMinimum, minimum);
    SetWord(s, kScrollSliderWordMaximum, maximum);
    if (!redraw) return;
    ScrollSliderGeometry g = GeometryOf(s);
    RECT r = {0, 0, g.width, g.height};
    if (g.vertical) {
        r.right -= 1;
        r.top += g.margin;
        r.bottom -= g.margin;
    } else {
        r.bottom -= 1;
        r.left += g.margin;
        r.right -= g.margin;
    }
    InvalidateRect(s, &r, FALSE);
    UpdateWindow(s);
}

// Returns the previous position, and does nothing more when the position is unchanged. With
// redraw, the old thumb is erased at once with the face brush, and the strip spanning both thumbs
// is repainted. An empty range counts as 1 so the offsets can be computed.
int32_t ScrollSliderSetPos(HWND s, int32_t position, int32_t redraw) {
    if (!Usable(s)) return 0;
    int32_t old = Word(s, kScrollSliderWordPosition);
    if (position == old) return old;
    SetWord(s, kScrollSliderWordPosition, position);
    if (!redraw) return old;
    ScrollSliderGeometry g = GeometryOf(s);
    const int64_t minimum = Word(s, kScrollSliderWordMinimum);
    int64_t range = Word(s, kScrollSliderWordMaximum) - minimum;
    if (range == 0) range = 1;
    auto offset = [&](int32_t v) { return static_cast<int32_t>(int64_t{g.usable} * (v - minimum) / range); };
    int32_t from = offset(old), to = offset(position);
    RECT erase, strip;
    if (g.vertical) {
        from = (g.height - g.margin) - from;
        to = (g.height - g.margin) - to;
        erase = {g.barEdge + 2, from - g.margin, g.barEdge + 2 + g.thumbDepth, from - g.margin + g.thumbLength + 1};
        strip = {g.barEdge + 1, (from < to ? from : to) - g.margin - 1, g.width - 1,
                 (from > to ? from : to) + g.margin + 2};
    } else {
        from += g.margin;
        to += g.margin;
        erase = {from - g.margin, g.barEdge + 2, from - g.margin + g.thumbLength + 1, g.barEdge + 2 + g.thumbDepth};
        strip = {(from < to ? from : to) - g.margin - 1, g.barEdge + 1, (from > to ? from : to) + g.margin + 2,
                 g.height - 1};
    }
    if (HDC dc = GetDC(s)) {
        FillRect(dc, &erase, FaceBrush());
        ReleaseDC(s, dc);
    }
    InvalidateRect(s, &strip, FALSE);
    UpdateWindow(s);
    return old;
}

// The colours show only for ramps whose ends come from the stored colours.
void ScrollSliderSetColors(HWND s, COLORREF from, COLORREF to, int32_t redraw) {
    if (!Usable(s)) return;
    SetWord(s, kScrollSliderWordFrom, static_cast<int32_t>(from));
    SetWord(s, kScrollSliderWordTo, static_cast<int32_t>(to));
    if (redraw) InvalidateRect(s, nullptr, FALSE);
}

// Outputs are left untouched when the window is not a slider.
void ScrollSliderGetRange(HWND s, int32_t* minimum, int32_t* maximum) {
    if (!Usable(s)) return;
    if (minimum) *minimum = Word(s, kScrollSliderWordMinimum);
    if (maximum) *maximum = Word(s, kScrollSliderWordMaximum);
}

int32_t ScrollSliderGetPos(HWND s) {
    if (!Usable(s)) return 0;
    return Word(s, kScrollSliderWordPosition);
}
