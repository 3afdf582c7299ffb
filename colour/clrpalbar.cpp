// The fixed palette, the on-screen palette bar and the popup palette above it.
#include "clrpalbar.h"

#include "clrstrip.h"
#include "palfile.h"

#include "controls/config.h"
#include "controls/ctlinit.h"

#include <initializer_list>

namespace {

// ---- fixed palette ----

// Extra bytes: the colour control's state at byte 4 (where the control keeps it), then the
// button of the last pick, the owner and the button-down flag, each in a pointer-sized slot
// (20 bytes on 32-bit builds).
const int kSlot = int(sizeof(LONG_PTR));
const int kFixState = 4;
const int kFixButton = kFixState + kSlot;
const int kFixOwner = kFixButton + kSlot;
const int kFixDown = kFixOwner + kSlot;
// kFixExtra is the number of extra window bytes the class reserves: with 8-byte pointers it is 4 +
// 4 × 8 = 36.
const int kFixExtra = kFixDown + kSlot;

// Set by OnscreenPaletteRegister from the scroll-bar metrics and zero until then. Size treats a
// zero width as no visible columns.
int g_buttonWidth = 0, g_buttonHeight = 0;

// Counts the entries the strip can show. Types outside 1..16, and the image source, give 0. The
// control's own store is counted when no palette is bound, and a negative count becomes 0.
int StripCount(ColorCtrlState* s)
{
    const int t = s->paletteType;
    if (t < 1 || t > 16 || t == COLOR_SOURCE_IMAGE) return 0;
    const int n = PaletteCount(s->palette ? s->palette : &s->store, t);
    return n > 0 ? n : 0;
}

// The owner handle stored at WM_CREATE; it is null when the window was created without parameters.
HWND FixOwner(HWND window) { return reinterpret_cast<HWND>(GetWindowLongPtrA(window, kFixOwner)); }

// Sends control id 0 with the code in the high word and this window as lParam. That lets the
// on-screen bar's ChildCommand tell its strip from its popup.
void Notify(HWND window, int code)
{
    HWND owner = FixOwner(window);
    if (owner) SendMessageA(owner, WM_COMMAND, MAKEWPARAM(0, code), reinterpret_cast<LPARAM>(window));
}

// Works on a copy, so the caller's description keeps its column count. A horizontal strip without
// a scroll bar (the bar's strip) keeps the place and size its parent gave it. Any other strip is
// centred in homeRect with its scroll bar emptied, before ColorCtrlStripScrollBars runs.
LRESULT FixSetup(HWND window, ColorCtrlState* s, const StripDesc* description)
{
    if (!s || !description) return 0;
    StripDesc d = *description;
    const bool keepPlace = d.noScrollBar && d.horizontal;
    if (keepPlace) ++d.columns;   // a partly visible extra column
    SIZE size = {0, 0};
    ColorCtrlApplyStrip(s, &d, &size);
    if (!keepPlace) {
        // Centring example: homeRect 0,0,200,100 and a 150 × 40 strip give left 25 and top 30.
        const int homeWidth = s->homeRect[2] - s->homeRect[0], homeHeight = s->homeRect[3] - s->homeRect[1];
        const int left = s->homeRect[0] + (homeWidth - size.cx) / 2;
        const int top = s->homeRect[1] + (homeHeight - size.cy) / 2;
        const int bar = d.horizontal ? SB_HORZ : SB_VERT;
        SetScrollRange(window, bar, 0, 0, FALSE);
        SetScrollPos(window, bar, 0, FALSE);
        SetWindowPos(window, nullptr, left, top, size.cx, size.cy + 1, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    ColorCtrlStripScrollBars(s);
    InvalidateRect(window, nullptr, FALSE);
    return 1;
}

// Pages step by one line less than a page, clamped to the lines there are.
LRESULT FixScroll(HWND window, ColorCtrlState* s, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!s) return 0;
    const int code = LOWORD(wParam);
    if (code != SB_PAGEUP && code != SB_PAGEDOWN && code != SB_THUMBPOSITION && code != SB_THUMBTRACK)
        return ColorCtrlDefProc(window, message, wParam, lParam);
    // The number of lines on view along the scroll direction: columns for a horizontal strip, rows
    // otherwise.
    const int lines = s->strip.horizontal ? s->stripColumns : s->stripRows;
    int target = s->firstLine;
    if (code == SB_PAGEUP) {
        if (s->firstLine <= 0) return 0;
        target = s->firstLine - lines + 1;
    } else if (code == SB_PAGEDOWN) {
        if (s->firstLine >= s->lastFirstLine) return 0;
        target = s->firstLine + lines - 1;
    } else {
        // The short cast sign-extends the thumb position, so a negative value reaches the clamp
        // below as negative and becomes 0.
        target = short(HIWORD(wParam));
    }
    if (target > s->lastFirstLine) target = s->lastFirstLine;
    if (target < 0) target = 0;
    return ColorCtrlDefProc(window, message, MAKEWPARAM(SB_THUMBPOSITION, target), lParam);
}

// Acts only when this window saw the matching button-down, and clears that flag first, so a second
// button-up does nothing. A popup released outside its frame destroys itself. Otherwise a hit on
// an existing entry selects it, keeps the view, records the button and tells the owner.
void FixRelease(HWND window, ColorCtrlState* s, int button, LPARAM lParam)
{
    if (!GetWindowLongPtrA(window, kFixDown)) return;
    SetWindowLongPtrA(window, kFixDown, 0);
    ReleaseCapture();
    POINT p = {short(LOWORD(lParam)), short(HIWORD(lParam))};
    POINT screen = p;
    ClientToScreen(window, &screen);
    RECT frame;
    GetWindowRect(window, &frame);
    if ((GetWindowLongA(window, GWL_STYLE) & WS_POPUP) && !PtInRect(&frame, screen)) {
        DestroyWindow(window);
        return;
    }
    RECT client;
    GetClientRect(window, &client);
    if (!s || !PtInRect(&client, p)) return;
    const int entry = StripHitEntry(s, p.x, p.y);
    // Recounted here so that the bounds check below uses the palette's present size.
    s->stripCount = StripCount(s);
    if (entry < 0 || entry >= s->stripCount) return;
    // The entry was on view: selecting it keeps the view where it is.
    const int32_t firstLine = s->firstLine, insertPos = s->insertPos;
    SendMessageA(window, COLORCTRL_SELECT_ENTRY, WPARAM(entry), 0);
    s->firstLine = firstLine;
    s->insertPos = insertPos;
    ColorCtrlStripScrollBars(s);
    s->prevColor = s->color;
    InvalidateRect(window, nullptr, FALSE);
    // Stored before Notify, so the owner's FIXPALETTE_GET_BUTTON query during the notification
    // reads this pick: 1 for the left button, 2 for the right.
    SetWindowLongPtrA(window, kFixButton, button);
    Notify(window, FIXPALETTE_PICKED);
}

LRESULT CALLBACK FixPaletteProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CREATE) {
        const CREATESTRUCTA* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        // Returning -1 from WM_CREATE makes CreateWindow fail when the control state cannot be
        // made. The owner comes from the first field of the creation parameter.
        if (!ColorCtrlStateCreate(window)) return -1;
        const FixPaletteCreate* params = static_cast<const FixPaletteCreate*>(cs->lpCreateParams);
        SetWindowLongPtrA(window, kFixOwner, reinterpret_cast<LONG_PTR>(params ? params->owner : nullptr));
        return 0;
    }
    ColorCtrlState* s = ColorCtrlStateOf(window);
    switch (message) {
    case WM_DESTROY:
        ColorCtrlStateDestroy(window);
        return 0;
    case FIXPALETTE_SETUP:
        return FixSetup(window, s, reinterpret_cast<const StripDesc*>(lParam));
    case FIXPALETTE_GET_BUTTON:
        return GetWindowLongPtrA(window, kFixButton);
    case WM_SIZE:
        // The resize only recounts and refits the scroll bars once the control is bound to a
        // palette.
        if (s && s->bound) {
            s->stripCount = StripCount(s);
            ColorCtrlStripScrollBars(s);
        }
        return 0;
    case WM_MOUSEACTIVATE:
        // Clicks do not activate the window, so a popup or strip never takes activation from the
        // window holding the bar.
        return MA_NOACTIVATE;
    case WM_HSCROLL:
    case WM_VSCROLL:
        return FixScroll(window, s, message, wParam, lParam);
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
        // Capture lets the button-up arrive even outside the window. FixRelease uses that to close
        // a popup released elsewhere.
        SetCapture(window);
        SetWindowLongPtrA(window, kFixDown, 1);
        return 0;
    case WM_LBUTTONUP:
        FixRelease(window, s, 1, lParam);
        return 0;
    case WM_RBUTTONUP:
        FixRelease(window, s, 2, lParam);
        return 0;
    case WM_MOUSEMOVE:
        Notify(window, FIXPALETTE_HOVER);
        return 0;
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
        return 0;
    default:
        return ColorCtrlDefProc(window, message, wParam, lParam);
    }
}

}  // namespace

extern "C" int FixPaletteRegister(HINSTANCE instance)
{
    WNDCLASSA wc = {};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = FixPaletteProc;
    wc.cbWndExtra = kFixExtra;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = FIXPALETTE_CLASS_NAME;
    // A class that is already registered also counts as success, so registering twice is harmless.
    return RegisterClassA(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

extern "C" void FixPaletteUnregister(HINSTANCE instance) { UnregisterClassA(FIXPALETTE_CLASS_NAME, instance); }

// ---- on-screen palette ----

namespace {

// The order matches the part indices in the header and in OnscreenPaletteLayout, and kPartCount
// sizes every parts array.
enum { kPartLeft, kPartNone, kPartSwatches, kPartPopup, kPartRight, kPartCount };
// Bitmap images of the buttons (12 x 12 each in one strip).
const int kImageOf[kPartCount] = {6, 3, -1, 12, 7};
const int kImageSide = 12;
const uint32_t kButtonUp = 16, kButtonDown = 18;

// The record lives in extra word 0. It is null for a null bar and after Destroy clears the word.
OnscreenPaletteState* BarState(HWND bar)
{
    return bar ? reinterpret_cast<OnscreenPaletteState*>(GetWindowLongPtrA(bar, 0)) : nullptr;
}

// Swatches has no pressed flag, so Press ignores clicks on that part.
int32_t* Held(OnscreenPaletteState* s, int part)
{
    switch (part) {
    case kPartLeft: return &s->leftPressed;
    case kPartNone: return &s->nonePressed;
    case kPartPopup: return &s->popupPressed;
    case kPartRight: return &s->rightPressed;
    default: return nullptr;
    }
}

// Returns the first pressed part in the order left, none, popup, right, or -1 when none is
// pressed.
int HeldPart(OnscreenPaletteState* s)
{
    for (int part : {kPartLeft, kPartNone, kPartPopup, kPartRight})
        if (*Held(s, part)) return part;
    return -1;
}

// The layout rectangles reach one border above and below the client area. Points outside every
// part give -1.
int PartAt(HWND bar, POINT p)
{
    RECT parts[kPartCount];
    OnscreenPaletteLayout(bar, parts);
    for (int part = 0; part < kPartCount; ++part)
        if (PtInRect(&parts[part], p)) return part;
    return -1;
}

// Each button is widened by one border, outwards from the swatches for the left pair and to the
// right for the popup and right buttons. Only pressedPart is drawn down.
void DrawButtons(HWND bar, OnscreenPaletteState* s, HDC dc, int pressedPart)
{
    RECT parts[kPartCount];
    OnscreenPaletteLayout(bar, parts);
    const int border = GetSystemMetrics(SM_CXBORDER);
    for (int part : {kPartLeft, kPartNone, kPartPopup, kPartRight}) {
        RECT r = parts[part];
        if (part == kPartLeft || part == kPartNone)
            r.left -= border;
        else
            r.right += border;
        DrawBitmapButton(s->gdi, dc, &r, ONSCREEN_BUTTONS_BITMAP, kImageSide * kImageOf[part], 0, kImageSide,
                         kImageSide, part == pressedPart ? kButtonDown : kButtonUp);
    }
}

// Paints outside WM_PAINT when the pressed look changes; does nothing if no DC is available.
void RedrawButtons(HWND bar, OnscreenPaletteState* s, int pressedPart)
{
    HDC dc = GetDC(bar);
    if (!dc) return;
    DrawButtons(bar, s, dc, pressedPart);
    ReleaseDC(bar, dc);
}

// The context's palette in the strip: one row of visibleColumns.
void GivePalette(OnscreenPaletteState* s, int selection, int firstEntry)
{
    if (!s->strip || !s->context) return;
    StripDesc d = {};
    d.palette = s->context;
    d.type = s->context->dropDownPaletteType;
    d.columns = s->visibleColumns;
    d.rows = 1;
    d.names = 0;
    d.noSelectionFrame = 1;
    d.selection = selection;
    d.firstEntry = firstEntry;
    d.noScrollBar = 1;
    d.horizontal = 1;
    SendMessageA(s->strip, FIXPALETTE_SETUP, COLORCTRL_VIEW_STRIP, reinterpret_cast<LPARAM>(&d));
    InvalidateRect(s->strip, nullptr, FALSE);
}

// Fits the strip over the swatch part, widened by one pixel on each side. Example: a 200-wide bar
// with 17-pixel buttons gives a swatch part from 32 to 167; widened to 31..168 it is 137 wide, so
// 137 / 17 = 8 columns. The first visible entry is read back so that a resize keeps the scroll
// position, with no selection.
void Size(HWND bar, OnscreenPaletteState* s)
{
    RECT parts[kPartCount];
    OnscreenPaletteLayout(bar, parts);
    RECT r = parts[kPartSwatches];
    r.left -= 1;
    r.right += 1;
    const int width = r.right - r.left, height = r.bottom - r.top;
    s->visibleColumns = g_buttonWidth > 0 && width > 0 ? width / g_buttonWidth : 0;
    MoveWindow(s->strip, r.left, r.top, width > 0 ? width : 0, height > 0 ? height : 0, TRUE);
    if (ColorCtrlState* strip = ColorCtrlStateOf(s->strip)) {
        // The strip's home is where the bar put it.
        strip->homeRect[0] = r.left;
        strip->homeRect[1] = r.top;
        strip->homeRect[2] = r.right;
        strip->homeRect[3] = r.bottom;
    }
    RECT bounds = {0, 0, width, height};
    ColorCtrlSetBounds(s->strip, &bounds);
    const int first = int(SendMessageA(s->strip, COLORCTRL_FIRST_VISIBLE, 0, 0));
    GivePalette(s, -1, first < 0 ? -1 : first);
}

// Runs from the timer and once directly from Press. It updates the pressed look when the cursor
// moves on or off the held button. It scrolls the strip by a line for a left-button press and by a
// page for a right-button press. The first re-arm waits 250 ms and later ones 100 ms; Release
// resets the delay to 0.
void Tick(HWND bar, OnscreenPaletteState* s)
{
    POINT p;
    GetCursorPos(&p);
    ScreenToClient(bar, &p);
    const int held = HeldPart(s);
    if (held >= 0) {
        const bool over = PartAt(bar, p) == held;
        if (over != bool(s->hoverShown)) {
            s->hoverShown = over;
            RedrawButtons(bar, s, over ? held : -1);
        }
    }
    if (s->leftPressed)
        SendMessageA(s->strip, s->pressButton ? COLORCTRL_LINE_UP : COLORCTRL_PAGE_UP, 0, 0);
    else if (s->rightPressed)
        SendMessageA(s->strip, s->pressButton ? COLORCTRL_LINE_DOWN : COLORCTRL_PAGE_DOWN, 0, 0);
    if (s->popupPressed && s->popup) {
        POINT screen;
        GetCursorPos(&screen);
        RECT popup;
        GetWindowRect(s->popup, &popup);
        // Dragging from the popup button into the popup hands the press over. The timer stops, the
        // flags clear, capture moves to the popup and modal tracking runs, and the timer is not
        // re-armed.
        if (PtInRect(&popup, screen)) {
            s->popupPending = 0;
            KillTimer(bar, ONSCREEN_TIMER);
            s->repeatDelay = 0;
            ReleaseCapture();
            s->leftPressed = s->rightPressed = s->nonePressed = s->popupPressed = 0;
            RedrawButtons(bar, s, -1);
            SetCapture(s->popup);
            PopupPaletteTrack(bar, s);
            return;
        }
    }
    s->repeatDelay = s->repeatDelay == 0 ? 250 : 100;
    SetTimer(bar, ONSCREEN_TIMER, UINT(s->repeatDelay), nullptr);
}

// left is 1 for the left button and 0 for the right. Pressing the popup button closes an open
// popup, or opens one and leaves popupPending for Release. A failed open clears the flag and takes
// no capture.
void Press(HWND bar, OnscreenPaletteState* s, LPARAM lParam, int left)
{
    s->hoverShown = 0;
    s->pressButton = left;
    s->pickedNone = 0;
    POINT p = {short(LOWORD(lParam)), short(HIWORD(lParam))};
    const int part = PartAt(bar, p);
    int32_t* held = part >= 0 ? Held(s, part) : nullptr;
    if (!held) return;
    *held = 1;
    if (part == kPartPopup) {
        if (s->popup) {
            PopupPaletteClose(s);
        } else if (PopupPaletteOpen(bar, s, g_buttonWidth)) {
            s->popupPending = 1;
        } else {
            *held = 0;
            return;
        }
    }
    Tick(bar, s);
    // Tick may have destroyed the bar or handed the press to the popup and cleared every flag.
    // Capture is taken only when the bar still exists and a part is still held.
    if (IsWindow(bar) && HeldPart(s) >= 0) SetCapture(bar);
}

void Release(HWND bar, OnscreenPaletteState* s, LPARAM lParam)
{
    KillTimer(bar, ONSCREEN_TIMER);
    s->repeatDelay = 0;
    if (GetCapture() == bar) ReleaseCapture();
    RedrawButtons(bar, s, -1);
    POINT p = {short(LOWORD(lParam)), short(HIWORD(lParam))};
    // The no-colour button picks only if the button goes up over it. pickedLeft records which
    // mouse button pressed it.
    if (s->nonePressed && PartAt(bar, p) == kPartNone) {
        s->pickedLeft = s->pressButton;
        s->pickedNone = 1;
        SendMessageA(GetParent(bar), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(bar), ONSCREEN_PICKED),
                     reinterpret_cast<LPARAM>(bar));
    }
    s->leftPressed = s->rightPressed = s->nonePressed = s->popupPressed = 0;
    // Tracking for a popup opened by this press starts only now. The flag is cleared only if the
    // bar survived, because its record is freed with it.
    if (s->popupPending) {
        PopupPaletteTrack(bar, s);
        if (IsWindow(bar)) s->popupPending = 0;
    }
}

// A pick in the popup copies its selection into the strip, reads the popup's button and then
// closes it. A pick in the strip reads the strip's button. Button 1 sets pickedLeft, button 2
// clears it, and any other value leaves it as it was.
void ChildCommand(HWND bar, OnscreenPaletteState* s, int code, HWND child)
{
    if (code == FIXPALETTE_PICKED) {
        LRESULT button = 0;
        if (child && child == s->popup) {
            const LRESULT selection = SendMessageA(child, COLORCTRL_GET_SELECTION, 0, 0);
            SendMessageA(s->strip, COLORCTRL_SELECT_ENTRY, WPARAM(selection), 0);
            button = SendMessageA(child, FIXPALETTE_GET_BUTTON, 0, 0);
            PopupPaletteClose(s);
        } else {
            button = SendMessageA(s->strip, FIXPALETTE_GET_BUTTON, 0, 0);
        }
        s->pickedNone = 0;
        if (button & 1)
            s->pickedLeft = 1;
        else if (button & 2)
            s->pickedLeft = 0;
        SendMessageA(GetParent(bar), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(bar), ONSCREEN_PICKED),
                     reinterpret_cast<LPARAM>(bar));
    } else if (code == FIXPALETTE_HOVER) {
        s->hoverSource = child;
        SendMessageA(GetParent(bar), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(bar), ONSCREEN_HOVER),
                     reinterpret_cast<LPARAM>(bar));
    }
}

LRESULT Create(HWND bar, const CREATESTRUCTA* cs)
{
    ColourContext* context = static_cast<ColourContext*>(cs->lpCreateParams);
    // A missing context or display makes window creation fail. A default height becomes the button
    // height.
    if (!context || !context->display) return -1;
    if (cs->cy == CW_USEDEFAULT)
        SetWindowPos(bar, nullptr, 0, 0, cs->cx, g_buttonHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // The record is zeroed movable global memory, locked for the bar's whole life. Destroy
    // recovers the handle with GlobalHandle. Creation still succeeds if the strip window cannot be
    // made.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(OnscreenPaletteState));
    OnscreenPaletteState* s = block ? static_cast<OnscreenPaletteState*>(GlobalLock(block)) : nullptr;
    if (!s) {
        if (block) GlobalFree(block);
        return -1;
    }
    SetWindowLongPtrA(bar, 0, reinterpret_cast<LONG_PTR>(s));
    s->context = context;
    s->gdi = GdiCacheCreate(ControlsResourceInstance());
    FixPaletteCreate params = {bar};
    const HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(bar, GWLP_HINSTANCE));
    s->strip = CreateWindowExA(0, FIXPALETTE_CLASS_NAME, "", WS_CHILD | WS_CLIPSIBLINGS, 0, 0, 0, 0, bar, nullptr,
                               instance, &params);
    if (s->strip) {
        ColorCtrlBind(context, s->strip, 1, 0, instance, context->display);
        GivePalette(s, 0, -1);
        ShowWindow(s->strip, SW_SHOWNA);
    }
    return 0;
}

void Destroy(HWND bar)
{
    OnscreenPaletteState* s = BarState(bar);
    if (!s) return;
    KillTimer(bar, ONSCREEN_TIMER);
    PopupPaletteClose(s);
    if (s->gdi) GdiCacheDestroy(s->gdi);
    // The word is cleared before the memory is freed, so later messages find no record and go to
    // DefWindowProcA.
    SetWindowLongPtrA(bar, 0, 0);
    HGLOBAL block = GlobalHandle(s);
    if (block) {
        GlobalUnlock(block);
        GlobalFree(block);
    }
}

LRESULT CALLBACK OnscreenPaletteProc(HWND bar, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CREATE) return Create(bar, reinterpret_cast<const CREATESTRUCTA*>(lParam));
    OnscreenPaletteState* s = BarState(bar);
    // Mouse movement reaches the parent before the record check, so the parent hears it even when
    // the bar has no record.
    if (message == WM_MOUSEMOVE || message == WM_NCMOUSEMOVE)
        SendMessageA(GetParent(bar), ONSCREEN_MOUSE_OVER, reinterpret_cast<WPARAM>(bar), 0);
    if (!s) return DefWindowProcA(bar, message, wParam, lParam);
    switch (message) {
    case WM_DESTROY:
        Destroy(bar);
        return 0;
    case ONSCREEN_GET_ID:
        return GetDlgCtrlID(bar);
    case WM_SIZE:
        if (LOWORD(lParam) > 0) Size(bar, s);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(bar, &ps);
        if (dc) DrawButtons(bar, s, dc, s->hoverShown ? HeldPart(s) : -1);
        EndPaint(bar, &ps);
        return 0;
    }
    case WM_ACTIVATE:
        // When the bar itself becomes active, activation is passed back to its parent.
        if (LOWORD(wParam) == WA_ACTIVE && GetParent(bar)) SetActiveWindow(GetParent(bar));
        return 0;
    case WM_MOUSEACTIVATE:
        SetWindowPos(bar, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        return MA_NOACTIVATE;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        Press(bar, s, lParam, 1);
        return 0;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
        Press(bar, s, lParam, 0);
        return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
        Release(bar, s, lParam);
        return 0;
    case WM_TIMER:
        if (wParam == ONSCREEN_TIMER) Tick(bar, s);
        return 0;
    case WM_COMMAND:
        // Only commands from child windows (a non-null lParam) are handled.
        if (lParam) ChildCommand(bar, s, HIWORD(wParam), reinterpret_cast<HWND>(lParam));
        return 0;
    default:
        return DefWindowProcA(bar, message, wParam, lParam);
    }
}

}  // namespace

extern "C" int OnscreenPaletteRegister(HINSTANCE instance)
{
    // Buttons take the horizontal scroll-bar size. The big palette doubles it less a border: 17
    // with a border of 1 becomes 32. This must run before any bar is created, and the bar's strip
    // and popup also need FixPaletteRegister.
    g_buttonWidth = GetSystemMetrics(SM_CXHSCROLL);
    g_buttonHeight = GetSystemMetrics(SM_CYHSCROLL);
    if (ConfigBigPalette()) {
        g_buttonWidth = (g_buttonWidth - GetSystemMetrics(SM_CXBORDER)) * 2;
        g_buttonHeight = (g_buttonHeight - GetSystemMetrics(SM_CYBORDER)) * 2;
    }
    WNDCLASSA wc = {};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = OnscreenPaletteProc;
    wc.cbWndExtra = int(sizeof(LONG_PTR));
    wc.hInstance = instance;
    wc.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = ONSCREENPALETTE_CLASS_NAME;
    return RegisterClassA(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

extern "C" void OnscreenPaletteUnregister(HINSTANCE instance)
{
    UnregisterClassA(ONSCREENPALETTE_CLASS_NAME, instance);
}

extern "C" OnscreenPaletteState* OnscreenPaletteStateOf(HWND bar)
{
    char name[32];
    // The class name is compared case-insensitively, so the extra word of another class's window
    // is never read as a record.
    if (!bar || !GetClassNameA(bar, name, sizeof name) || lstrcmpiA(name, ONSCREENPALETTE_CLASS_NAME) != 0)
        return nullptr;
    return BarState(bar);
}

extern "C" void OnscreenPaletteButtonSize(int* width, int* height)
{
    if (width) *width = g_buttonWidth;
    if (height) *height = g_buttonHeight;
}

// Example: a client area 200 wide and 17 high, with a border of 1 and 17-pixel buttons, gives w =
// 16. Left is 0..16, none 16..32, popup 168..184, right 184..200 and swatches 32..167, each
// spanning -1..18 vertically.
extern "C" void OnscreenPaletteLayout(HWND bar, RECT parts[5])
{
    RECT r;
    GetClientRect(bar, &r);
    const int border = GetSystemMetrics(SM_CYBORDER);
    r.top -= border;
    r.bottom += border;
    const int w = g_buttonWidth - 1;
    SetRect(&parts[kPartLeft], r.left, r.top, r.left + w, r.bottom);
    SetRect(&parts[kPartNone], r.left + w, r.top, r.left + 2 * w, r.bottom);
    SetRect(&parts[kPartRight], r.right - w, r.top, r.right, r.bottom);
    SetRect(&parts[kPartPopup], r.right - 2 * w, r.top, r.right - w, r.bottom);
    SetRect(&parts[kPartSwatches], r.left + 2 * w, r.top, r.right - 2 * w - 1, r.bottom);
}

// ---- popup palette ----

extern "C" int PopupPaletteOpen(HWND bar, OnscreenPaletteState* s, int buttonWidth)
{
    // Returns 1 and stores the handle on success, 0 otherwise.
    if (!bar || !s || !s->context) return 0;
    StripDesc d = {};
    d.palette = s->context;
    d.type = s->context->dropDownPaletteType;
    // A bar narrower than one swatch still shows one column.
    d.columns = s->visibleColumns > 0 ? s->visibleColumns : 1;
    const int count = PaletteCount(s->context, d.type);
    // Rows are the entry count divided by the columns, rounded up and capped at
    // ONSCREEN_MAX_POPUP_ROWS. For example, 40 entries in 11 columns give 4 rows, and 100 give 10,
    // capped to 5.
    const int rows = count > 0 ? (count + d.columns - 1) / d.columns : 1;
    d.rows = rows < ONSCREEN_MAX_POPUP_ROWS ? rows : ONSCREEN_MAX_POPUP_ROWS;
    d.noSelectionFrame = 1;
    d.selection = -1;
    d.firstEntry = -1;
    RECT size = {0, 0, 0, 0};
    ColorCtrlMeasureStrip(s->strip, &d, &size);
    RECT frame;
    GetWindowRect(bar, &frame);
    // The popup's right edge lands at the bar's right edge, less two button widths, plus one
    // scroll-bar width and 1. Its bottom sits one pixel above the bar.
    const int x = frame.right + GetSystemMetrics(SM_CXHSCROLL) + size.left - 2 * buttonWidth - size.right + 1;
    const int y = frame.top - 1 + size.top - size.bottom;
    FixPaletteCreate params = {bar};
    const HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(bar, GWLP_HINSTANCE));
    HWND popup = CreateWindowExA(0, FIXPALETTE_CLASS_NAME, "", WS_POPUP | WS_VSCROLL, x, y, size.right - size.left,
                                 size.bottom - size.top, bar, nullptr, instance, &params);
    if (!popup) return 0;
    s->popup = popup;
    ColorCtrlBind(s->context, popup, 1, 0, instance, s->context->display);
    SendMessageA(popup, FIXPALETTE_SETUP, COLORCTRL_VIEW_STRIP, reinterpret_cast<LPARAM>(&d));
    ShowWindow(popup, SW_SHOWNA);
    return 1;
}

extern "C" void PopupPaletteTrack(HWND bar, OnscreenPaletteState* s)
{
    if (!s) return;
    RECT parts[kPartCount];
    // A modal loop that runs while the popup exists. Each message is peeked first, so WM_QUIT and
    // keystrokes close the popup but stay queued for the outer loop.
    while (s->popup && IsWindow(s->popup)) {
        MSG m;
        if (!PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE)) {
            // Nothing to do until the next message.
            WaitMessage();
            continue;
        }
        RECT popup;
        GetWindowRect(s->popup, &popup);
        if (m.message == WM_QUIT) {
            PopupPaletteClose(s);
            break;
        }
        if (m.message >= WM_KEYDOWN && m.message <= WM_SYSDEADCHAR) {
            // The key stays in the queue for its target.
            PopupPaletteClose(s);
            break;
        }
        if (m.message == WM_NCLBUTTONDOWN && !PtInRect(&popup, m.pt)) {
            PopupPaletteClose(s);
            break;
        }
        // Removes the message just peeked, matched by its window and message number.
        PeekMessageA(&m, m.hwnd, m.message, m.message, PM_REMOVE);
        // Mouse moves go only to the popup; moves aimed elsewhere are dropped.
        if (m.message == WM_MOUSEMOVE) {
            if (m.hwnd == s->popup) DispatchMessageA(&m);
            continue;
        }
        if (m.message == WM_LBUTTONDOWN) {
            POINT p = m.pt;
            ScreenToClient(bar, &p);
            OnscreenPaletteLayout(bar, parts);
            // A click on the popup button closes the popup and is consumed, so Press does not
            // reopen it. A click elsewhere outside the popup closes it but is still dispatched to
            // its target.
            if (PtInRect(&parts[kPartPopup], p)) {
                PopupPaletteClose(s);
                break;
            }
            if (!PtInRect(&popup, m.pt)) PopupPaletteClose(s);
        }
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
    // Clears a handle left stale when the popup destroyed itself, for example when a button was
    // released outside it.
    if (s->popup && !IsWindow(s->popup)) s->popup = nullptr;
}

extern "C" void PopupPaletteClose(OnscreenPaletteState* s)
{
    if (!s || !s->popup) return;
    HWND popup = s->popup;
    // The handle is cleared before destruction, so a nested Close finds none and the tracking loop
    // ends.
    s->popup = nullptr;
    if (IsWindow(popup)) DestroyWindow(popup);
}
