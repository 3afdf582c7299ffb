/*
 * Drives the drop-down grid control: its face, its popup window holding a grid picker and an
 * optional button, and the C-style functions that bind the control to dialog items. Pressing the
 * face by click, Space or Alt+Down opens the popup. A module-wide pointer holds the one open
 * popup, so a press while any popup is open only closes it. The grid picks by setting the owner's
 * selection and posting WM_CLOSE to the popup. The popup's WM_DESTROY then posts
 * kDropCommandClosed to the owner, whose OnCommand deletes the popup and raises the face. Owner
 * notifications reach m_notify as WM_COMMAND carrying the control id and a kDropNotify code.
 */
#include "controls/dropgrid.h"

#include <ctype.h>
#include <string.h>
#include <windowsx.h>

#include <new>

#include "controls/ctlinit.h"
#include "controls/loadstr.h"
#include "platform/mfc/mfcclass.h"
#include "platform/mfc/mfcmsg.h"

namespace {

// The module's open popup.
WMruDropDn* g_openPopup = nullptr;

// Optional hook asked before a deactivation closes the popup; null lets every deactivation close
// it.
DropDownDeactivationFilterFn g_deactivationFilter = nullptr;

// True when no filter is set or the filter agrees; OnActivate and OnActivateApp close the popup
// only on true.
bool ActOnDeactivation(HWND popup, HWND other, UINT message) {
    return !g_deactivationFilter || g_deactivationFilter(popup, other, message);
}

LRESULT CALLBACK TemplateItemProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // An item of a dialog template: a plain window from its first message on, until it is
    // attached.
    SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&DefWindowProcA));
    // The procedure is replaced before forwarding, so only the first message passes through here.
    // MruControlRegister recognises its own class registration by comparing against this function.
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

void FillLine(HDC dc, int x, int y, int width, HBRUSH brush) {
    RECT r = {x, y, x + width, y + 1};
    FillRect(dc, &r, brush);
}

// Row i starts i pixels right and down and is 2 * i pixels shorter. dx and dy shift the whole
// triangle for the pressed or etched copy.
void FillArrow(HDC dc, const DropDownArrow& a, int dx, int dy, int colour) {
    HBRUSH brush = GetSysColorBrush(colour);
    for (int32_t i = 0; i < a.lines; ++i) FillLine(dc, a.x + i + dx, a.y + i + dy, a.width - 2 * i, brush);
}

// Only a permanent wrapper whose class is WDropDnGrid, or derives from it, is returned. Foreign
// windows give null, so the function interface ignores them.
WDropDnGrid* DropDownOf(HWND item) {
    CWnd* wnd = CWnd::FromHandlePermanent(item);
    if (!wnd || !wnd->IsKindOf(MFC_RUNTIME_CLASS(WDropDnGrid))) return nullptr;
    return static_cast<WDropDnGrid*>(wnd);
}

}  // namespace

MFC_IMPLEMENT_DYNCREATE(WDropDnGrid, CWnd)
MFC_IMPLEMENT_DYNCREATE(WMruDropDn, CWnd)
MFC_IMPLEMENT_DYNCREATE(WGridDropDn, CWnd)

WMruDropDn* DropDownOpenPopup() {
    return g_openPopup;
}

void DropDownSetDeactivationFilter(DropDownDeactivationFilterFn fn) {
    g_deactivationFilter = fn;
}

// ---- The drop-down control

WDropDnGrid::WDropDnGrid() : m_release(10) {
    m_release.InitHashTable(17);
    // The recent row starts as the single value 0. If this allocation fails, m_recent stays null
    // and GridDropDownAttach refuses the control.
    m_recent = new (std::nothrow) int32_t[1];
    if (m_recent) {
        m_recent[0] = 0;
        m_recentCount = 1;
    }
}

WDropDnGrid::~WDropDnGrid() {
    // An open popup is dropped, not closed. DropPopup hides it and posts WM_CLOSE rather than
    // destroying it here.
    if (OwnPopup()) DropPopup();
    delete[] m_recent;
    m_recent = nullptr;
    m_recentCount = 0;
    m_menu.Detach();  // the caller's menu
}

void WDropDnGrid::PostNcDestroy() {
    // Only controls made by GridDropDownAttach set m_autoDelete and so free themselves after their
    // window is gone.
    if (m_autoDelete) delete this;
}

void WDropDnGrid::Send(int code) {
    // Without a notify window nothing is sent. lParam carries the control's own window.
    if (m_notify)
        SendMessageA(m_notify, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), code), reinterpret_cast<LPARAM>(m_hWnd));
}

void WDropDnGrid::Repaint() {
    if (m_hWnd) InvalidateRect(m_hWnd, nullptr, TRUE);
}

void WDropDnGrid::GetArrowRect(RECT* out) {
    RECT client;
    GetClientRect(m_hWnd, &client);
    *out = DropDownArrowStrip(client, GetSystemMetrics(SM_CYVSCROLL));
}

void WDropDnGrid::GetPressRect(RECT* out) {
    // The whole client area counts as the pressable face.
    GetClientRect(m_hWnd, out);
}

void WDropDnGrid::SendPick() { Send(kDropNotifyPick); }
void WDropDnGrid::SendRightPick() { Send(kDropNotifyRightPick); }
void WDropDnGrid::SendHover() { Send(kDropNotifyHover); }
void WDropDnGrid::SendDoubleClick() { Send(kDropNotifyDoubleClick); }
void WDropDnGrid::SendClosed() { Send(kDropNotifyClosed); }
void WDropDnGrid::SendOpening() { Send(kDropNotifyOpening); }
void WDropDnGrid::SendNoneRightPick() { Send(kDropNotifyNoneRightPick); }
void WDropDnGrid::SendNonePick() { Send(kDropNotifyNonePick); }
void WDropDnGrid::SendRelease() { Send(kDropNotifyRelease); }
void WDropDnGrid::SendOthers() { Send(kDropNotifyOthers); }

int WDropDnGrid::SendOthersOk() {
    SendOthers();
    // Returns 1 whatever the handler did.
    return 1;
}

// Draws nothing here; WCbDropDnGrid below draws through its callback.
void WDropDnGrid::DrawCell(HDC, const RECT*, int32_t) {}

void WDropDnGrid::DrawRecentCell(HDC dc, const RECT* interior, int32_t value) {
    // Recent cells are drawn the same way as grid cells.
    DrawCell(dc, interior, value);
}

BOOL WDropDnGrid::CreateChild(const RECT& rect, CWnd* parent, UINT id) {
    return Create(WS_CHILD | WS_VISIBLE, rect, parent, id);
}

BOOL WDropDnGrid::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    // Notifications go to the parent; with no parent nothing is sent.
    m_notify = parent ? parent->m_hWnd : nullptr;
    if (!MfcRegisterStandardClass()) return FALSE;
    // A child passes its id in the menu parameter, a popup passes none. The id is also set through
    // GWLP_ID afterwards, so both kinds carry it.
    if (!CreateEx(0, MFC_STANDARD_CLASS, "", style, rect.left, rect.top, rect.right - rect.left,
                  rect.bottom - rect.top, parent ? parent->m_hWnd : nullptr,
                  (style & WS_CHILD) ? reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)) : nullptr))
        return FALSE;
    SetWindowLongPtrA(m_hWnd, GWLP_ID, static_cast<LONG_PTR>(id));
    // The window text becomes the caption of the popup's button, which OnCreate copies.
    SetWindowTextA(m_hWnd, LoadText(kIdsOthers));
    return TRUE;
}

int WDropDnGrid::Setup(const GridDropDownDesc& desc) {
    // Runs only when Create did not run, as for a subclassed dialog item. The parent becomes the
    // notify target, and a blank caption gets the default text.
    if (!m_notify) {
        m_notify = GetParent(m_hWnd);
        // The window text is the caption of the popup's button.
        char text[256] = "";
        GetWindowTextA(m_hWnd, text, sizeof text);
        size_t n = strlen(text);
        while (n > 0 && isspace(static_cast<unsigned char>(text[n - 1]))) --n;
        if (n == 0) SetWindowTextA(m_hWnd, LoadText(kIdsOthers));
    }
    m_desc = desc;
    // The previous menu is detached, never destroyed; a null desc.menu leaves none attached.
    m_menu.Detach();
    if (desc.menu) m_menu.Attach(desc.menu);
    m_maxRows = desc.rows;
    // The magnifier starts at 100 percent when the style asks for it, and is fully off otherwise.
    // OpenPopup copies both values into each popup.
    if (desc.style & kDropMagnifier) {
        m_zoomOn = 1;
        m_zoomPercent = 100;
    } else {
        m_zoomOn = 0;
        m_zoomPercent = 0;
    }
    // Only the bits in kDropPopupStyleMask reach the popup, where they become its grid's setup
    // style.
    m_popupStyle = desc.style & kDropPopupStyleMask;
    return 1;
}

// ---- Painting

void WDropDnGrid::DrawArrow(HDC dc, const RECT& strip, int state) {
    const DropDownArrow a = DropDownArrowShape(strip);
    // State 1 is raised and 2 is pressed, drawn one pixel down-right; each erases the other's
    // image first. Any other state is disabled: a highlight copy offset by one under a shadow
    // copy.
    switch (state) {
    case 1:  // up: the pressed image is erased first
        FillArrow(dc, a, 1, 1, COLOR_BTNFACE);
        FillArrow(dc, a, 0, 0, COLOR_BTNTEXT);
        break;
    case 2:
        FillArrow(dc, a, 0, 0, COLOR_BTNFACE);
        FillArrow(dc, a, 1, 1, COLOR_BTNTEXT);
        break;
    default:
        FillArrow(dc, a, 1, 1, COLOR_BTNHIGHLIGHT);
        FillArrow(dc, a, 0, 0, COLOR_BTNSHADOW);
        break;
    }
}

void WDropDnGrid::Paint(HDC dc) {
    RECT client, strip;
    GetClientRect(m_hWnd, &client);
    // While this control's popup is open, the face is forced to the pressed state whatever the
    // mouse did.
    if (OwnPopup()) m_faceState = 2;
    GetPressRect(&m_face);
    GetArrowRect(&strip);
    const RECT inner = DropDownInnerRect(client, strip.right - strip.left);
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
    const int saved = SaveDC(dc);
    // Enabled: edge and arrow first, and the DC is restored before the row. Disabled: the row
    // first, and the DC is restored before the raised edge and etched arrow.
    if (IsWindowEnabled(m_hWnd)) {
        RECT face = m_face;
        DrawEdge(dc, &face, m_faceState == 2 ? EDGE_SUNKEN : EDGE_RAISED, BF_SOFT | BF_RECT);
        DrawArrow(dc, strip, m_faceState == 2 ? 2 : 1);
        RestoreDC(dc, saved);
        DrawRow(dc);
    } else {
        DrawRow(dc);
        RestoreDC(dc, saved);
        RECT face = m_face;
        DrawEdge(dc, &face, EDGE_RAISED, BF_SOFT | BF_RECT);
        DrawArrow(dc, strip, 0);
    }
    // The focus rectangle lies one pixel outside the inner rectangle and is drawn only while this
    // control has focus.
    if (GetFocus() == m_hWnd) {
        RECT focus = inner;
        InflateRect(&focus, 1, 1);
        DrawFocusRect(dc, &focus);
    }
}

LRESULT WDropDnGrid::OnPaint(WPARAM, LPARAM) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(m_hWnd, &ps);
    if (dc) Paint(dc);
    // EndPaint runs even when BeginPaint gave no DC.
    EndPaint(m_hWnd, &ps);
    return 0;
}

LRESULT WDropDnGrid::OnPrintClient(WPARAM wParam, LPARAM) {
    HDC dc = reinterpret_cast<HDC>(wParam);
    if (!dc) return 0;
    // The caller's DC state is saved around Paint, which changes it.
    const int saved = SaveDC(dc);
    Paint(dc);
    RestoreDC(dc, saved);
    return 0;
}

LRESULT WDropDnGrid::OnEraseBkgnd(WPARAM, LPARAM) {
    return 1;  // the paint covers everything
}

LRESULT WDropDnGrid::OnRepaint(WPARAM, LPARAM) {
    // Focus, enable and settings changes only invalidate, then fall through to default handling.
    Repaint();
    return Default();
}

// ---- Mouse and keys

LRESULT WDropDnGrid::OnLButtonDown(WPARAM, LPARAM lParam) {
    const POINT p = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    // Capture is taken on every press, so OnLButtonUp sees the release even outside the window.
    SetCapture(m_hWnd);
    GetPressRect(&m_press);
    SetFocus(m_hWnd);
    if (PtInRect(&m_press, p)) PressFace();
    return 0;
}

LRESULT WDropDnGrid::OnLButtonUp(WPARAM, LPARAM lParam) {
    // Releases without this window's capture are ignored, such as after a double click released
    // it.
    if (GetCapture() != m_hWnd) return 0;
    ReleaseCapture();
    m_faceState = 1;
    Repaint();
    const POINT p = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    // A release inside the pressed area ends the face press. Only a release elsewhere is tested
    // against the recent row.
    if (PtInRect(&m_press, p)) return 0;
    m_value = RecentHit(p.x, p.y);
    // kDropValueNoneItem is a pick of the none item; kDropValueNone is no pick at all, and nothing
    // is sent.
    if (m_value == kDropValueNoneItem)
        SendNonePick();
    else if (m_value != kDropValueNone)
        SendPick();
    return 0;
}

LRESULT WDropDnGrid::OnLButtonDblClk(WPARAM, LPARAM) {
    if (GetCapture() == m_hWnd) ReleaseCapture();
    SendDoubleClick();
    return 0;
}

LRESULT WDropDnGrid::OnRButtonUp(WPARAM, LPARAM lParam) {
    // Right clicks pick only with kDropRightPicks. The value is stored both as right-clicked and
    // as current before notifying.
    if (!(m_desc.style & kDropRightPicks)) return Default();
    const int32_t value = RecentHit(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    m_rightClicked = value;
    m_value = value;
    if (value == kDropValueNoneItem)
        SendNoneRightPick();
    else if (value != kDropValueNone)
        SendRightPick();
    return Default();  // the system follows with the context-menu request
}

LRESULT WDropDnGrid::OnMouseMove(WPARAM, LPARAM lParam) {
    m_hovered = RecentHit(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    // m_hovered is updated on every move, but hover is reported only over a real value.
    if (m_hovered != kDropValueNone && m_hovered != kDropValueNoneItem) SendHover();
    return 0;
}

LRESULT WDropDnGrid::OnContextMenu(WPARAM, LPARAM lParam) {
    // No menu while any window holds the mouse capture.
    if (GetCapture()) return 0;
    if (!m_menu.m_hMenu) return Default();
    // The menu's commands go to the notify window.
    m_menu.TrackPopupMenu(TPM_RIGHTBUTTON, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), m_notify);
    return 0;
}

LRESULT WDropDnGrid::OnGetDlgCode(WPARAM, LPARAM) {
    // Asking for arrow keys keeps the dialog from using them to move focus.
    return DLGC_WANTARROWS;
}

LRESULT WDropDnGrid::OnKeyDown(WPARAM wParam, LPARAM) {
    if (wParam != VK_SPACE) return Default();
    // Space toggles the popup like a click.
    PressFace();
    return 0;
}

LRESULT WDropDnGrid::OnSysKeyDown(WPARAM wParam, LPARAM) {
    if (wParam != VK_DOWN) return Default();
    // Alt+Down arrives as WM_SYSKEYDOWN and toggles the popup too.
    PressFace();
    return 0;
}

LRESULT WDropDnGrid::OnCommand(WPARAM wParam, LPARAM lParam) {
    // Only what the popup posts: no window comes with it.
    if (lParam != 0 || HIWORD(wParam) != 0) return Default();
    switch (LOWORD(wParam)) {
    case kDropCommandOthers:
        // The popup is closed, and kDropNotifyClosed sent, before kDropNotifyOthers. m_value reads
        // kDropValueOwn during the handler.
        m_value = kDropValueOwn;
        ClosePopup();
        SendOthersOk();
        SetSelection(m_value, FALSE);  // as the handler left it
        return 0;
    case kDropCommandClosed:
        // Posted by the popup's OnDestroy; ClosePopup does nothing when no popup is open.
        ClosePopup();
        return 0;
    default:
        return Default();
    }
}

LRESULT WDropDnGrid::OnDestroy(WPARAM, LPARAM) {
    // The popup goes first, then ReleaseAll, then default destruction.
    if (OwnPopup()) DropPopup();
    ReleaseAll();
    return Default();
}

// ---- The popup, from the control's side

WMruDropDn* WDropDnGrid::OwnPopup() const {
    // Null unless the single open popup belongs to this control.
    return (g_openPopup && g_openPopup->m_owner == this) ? g_openPopup : nullptr;
}

void WDropDnGrid::PressFace() {
    // Any open popup is closed and nothing opens, whether it is this control's or another's.
    if (WMruDropDn* open = g_openPopup) {
        if (WDropDnGrid* other = open->m_owner) {
            // ClosePopup raises only this control's face, so another owner's face is raised here.
            other->m_faceState = 1;
            other->Repaint();
        }
        ClosePopup();
        return;
    }
    m_faceState = 2;
    Repaint();
    // Paints the pressed face at once, before creating the popup.
    UpdateWindow(m_hWnd);
    // A failed open puts the face back up.
    if (!OpenPopup()) {
        m_faceState = 1;
        Repaint();
    }
}

int WDropDnGrid::OpenPopup() {
    SendOpening();  // the handler may still change the count
    // Stops after the notification if the window is gone or a popup is already open.
    if (!m_hWnd || g_openPopup) return 0;
    if (m_desc.columns < 1) m_desc.columns = 1;
    // m_desc.rows is overwritten by the computed count, which the popup passes to its grid.
    m_desc.rows = DropDownPopupRows(m_desc.count, m_desc.columns, m_maxRows);
    const SIZE size = DropDownPopupSize(m_desc.cellSize, m_desc.columns, m_desc.rows,
                                        (m_desc.style & kDropOthersButton) != 0, DropDownSystemMetrics());
    RECT screen, client;
    GetWindowRect(m_hWnd, &screen);
    GetClientRect(m_hWnd, &client);
    const RECT r = DropDownPopupPlace(screen, client.bottom - client.top, size, GetSystemMetrics(SM_CXSCREEN),
                                      GetSystemMetrics(SM_CYSCREEN));
    WMruDropDn* popup = new (std::nothrow) WMruDropDn;
    if (!popup) return 0;
    // Registered as the open popup before its window exists. On failure, the global, the owner
    // link and any partial window are undone below.
    g_openPopup = popup;
    popup->m_owner = this;
    popup->m_desc = m_desc;
    popup->m_gridStyle = m_popupStyle;
    popup->m_zoomOn = m_zoomOn;
    popup->m_zoomPercent = m_zoomPercent;
    if (!popup->CreatePopup(r, this)) {
        if (g_openPopup == popup) g_openPopup = nullptr;
        popup->m_owner = nullptr;
        if (popup->m_hWnd) DestroyWindow(popup->m_hWnd);
        delete popup;
        return 0;
    }
    // The grid opens with the current value selected.
    if (popup->m_grid) popup->m_grid->SetSelection(m_value);
    return 1;
}

void WDropDnGrid::ClosePopup() {
    WMruDropDn* popup = g_openPopup;
    if (!popup) return;
    // The global and the back-links are cleared before DestroyWindow, so handlers running during
    // destruction see no owner.
    g_openPopup = nullptr;
    popup->m_owner = nullptr;
    if (popup->m_grid) popup->m_grid->m_owner = nullptr;
    if (popup->m_hWnd) DestroyWindow(popup->m_hWnd);
    delete popup;
    m_faceState = 1;
    Repaint();
    // The face goes back up and the notify window hears kDropNotifyClosed.
    SendClosed();
}

void WDropDnGrid::DropPopup() {
    // Precondition: a popup is open, as the OwnPopup checks before each call ensure; g_openPopup
    // is dereferenced directly.
    WMruDropDn* popup = g_openPopup;
    g_openPopup = nullptr;
    popup->m_owner = nullptr;
    if (popup->m_grid) popup->m_grid->m_owner = nullptr;
    if (popup->m_hWnd) {
        // Its own handlers may be running below us: it goes with its window, later.
        popup->m_orphan = true;
        ShowWindow(popup->m_hWnd, SW_HIDE);
        PostMessageA(popup->m_hWnd, WM_CLOSE, 0, 0);
    } else {
        delete popup;
    }
}

void WDropDnGrid::SetCount(int32_t count) {
    m_desc.count = count;
    WMruDropDn* popup = OwnPopup();
    // A live popup's grid gets the new count at once; otherwise the count is used at the next
    // open.
    if (popup && popup->m_grid && popup->m_grid->m_hWnd) popup->m_grid->SetCellCount(count);
}

const MessageMapEntry kDropDnGridEntries[] = {
    {WM_PAINT, MFC_HANDLER(WDropDnGrid, OnPaint)},
    {WM_PRINTCLIENT, MFC_HANDLER(WDropDnGrid, OnPrintClient)},
    {WM_ERASEBKGND, MFC_HANDLER(WDropDnGrid, OnEraseBkgnd)},
    {WM_DESTROY, MFC_HANDLER(WDropDnGrid, OnDestroy)},
    {WM_LBUTTONDOWN, MFC_HANDLER(WDropDnGrid, OnLButtonDown)},
    {WM_LBUTTONUP, MFC_HANDLER(WDropDnGrid, OnLButtonUp)},
    {WM_LBUTTONDBLCLK, MFC_HANDLER(WDropDnGrid, OnLButtonDblClk)},
    {WM_RBUTTONUP, MFC_HANDLER(WDropDnGrid, OnRButtonUp)},
    {WM_MOUSEMOVE, MFC_HANDLER(WDropDnGrid, OnMouseMove)},
    {WM_CONTEXTMENU, MFC_HANDLER(WDropDnGrid, OnContextMenu)},
    {WM_GETDLGCODE, MFC_HANDLER(WDropDnGrid, OnGetDlgCode)},
    {WM_KEYDOWN, MFC_HANDLER(WDropDnGrid, OnKeyDown)},
    {WM_SYSKEYDOWN, MFC_HANDLER(WDropDnGrid, OnSysKeyDown)},
    {WM_SETFOCUS, MFC_HANDLER(WDropDnGrid, OnRepaint)},
    {WM_KILLFOCUS, MFC_HANDLER(WDropDnGrid, OnRepaint)},
    {WM_ENABLE, MFC_HANDLER(WDropDnGrid, OnRepaint)},
    {WM_SETTINGCHANGE, MFC_HANDLER(WDropDnGrid, OnRepaint)},
    {WM_SYSCOLORCHANGE, MFC_HANDLER(WDropDnGrid, OnRepaint)},
    {WM_COMMAND, MFC_HANDLER(WDropDnGrid, OnCommand)},
    {0, nullptr},
};
// Unhandled messages fall back to CWnd's map.
const MessageMap WDropDnGrid::messageMap = {&CWnd::messageMap, kDropDnGridEntries};

// ---- The callback drop-down

void WCbDropDnGrid::DrawCell(HDC dc, const RECT* interior, int32_t value) {
    // No callback, no drawing. The DC is saved around the callback so its changes do not carry
    // into later cells.
    if (!m_callback) return;
    const int saved = SaveDC(dc);
    m_callback(m_hWnd, dc, value, interior, m_desc.userData);
    RestoreDC(dc, saved);
}

// ---- The popup

WMruDropDn::WMruDropDn() {
    // The button's back pointer lets it move focus and close the popup.
    m_button.m_popup = this;
}

WMruDropDn::~WMruDropDn() {
    if (m_hWnd && IsWindow(m_hWnd)) {
        // Clearing m_orphan keeps PostNcDestroy from deleting this object again during its own
        // destructor.
        m_orphan = false;  // being deleted already
        DestroyWindow(m_hWnd);
    }
    delete m_grid;
    m_grid = nullptr;
    // Releases the single hook hold that CreatePopup may have taken.
    if (m_hookHeld) MfcReleasePreTranslateHook();
    m_hookHeld = false;
}

void WMruDropDn::PostNcDestroy() {
    // Only popups handed over by DropPopup free themselves; otherwise ClosePopup or OpenPopup
    // deletes them.
    if (m_orphan) delete this;
}

BOOL WMruDropDn::CreatePopup(const RECT& rect, WDropDnGrid* owner) {
    m_owner = owner;
    m_ownerWnd = owner ? owner->m_hWnd : nullptr;
    const char* cls = MfcRegisterWndClass(CS_DBLCLKS, nullptr,
                                          reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1)));
    if (!cls) return FALSE;
    // The popup's keys are seen before any loop dispatches them.
    if (!m_hookHeld) m_hookHeld = MfcHoldPreTranslateHook() != 0;
    // A dialog frame under IsNewShell; otherwise a border with a sizing frame, whose edges
    // OnNcHitTest turns into client area.
    const DWORD style = IsNewShell() ? (WS_POPUP | WS_VISIBLE | WS_DLGFRAME)
                                     : (WS_POPUP | WS_VISIBLE | WS_BORDER | WS_THICKFRAME);
    return CreateEx(0, cls, "", style, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                    m_ownerWnd, nullptr);
}

LRESULT WMruDropDn::OnCreate(WPARAM, LPARAM lParam) {
    const CREATESTRUCTA* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
    m_created.cx = cs->cx;
    m_created.cy = cs->cy;
    const int fx = GetSystemMetrics(SM_CXDLGFRAME), fy = GetSystemMetrics(SM_CYDLGFRAME);
    const bool button = (m_desc.style & kDropOthersButton) != 0;
    // The grid gets the window size less one frame, and less kDropButtonRoom when the button is
    // wanted.
    const int width = cs->cx - fx;
    const int height = cs->cy - fy - (button ? kDropButtonRoom : 0);

    m_grid = new (std::nothrow) WGridDropDn;
    // Returning -1 fails the window's creation, so CreatePopup fails and OpenPopup undoes the
    // open.
    if (!m_grid) return -1;
    m_grid->m_owner = m_owner;
    m_grid->m_popup = this;
    const RECT gridRect = {0, 0, width, height};
    if (!m_grid->Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP, gridRect, this, kDropGridId)) {
        delete m_grid;
        m_grid = nullptr;
        return -1;
    }
    // Built from the popup's copy of the description but with the masked popup style and first 0.
    // Other fields stay zero.
    GridDropDownDesc setup = {};
    setup.cellSize = m_desc.cellSize;
    setup.style = m_gridStyle;
    setup.count = m_desc.count;
    setup.rows = m_desc.rows;
    setup.columns = m_desc.columns;
    setup.first = 0;
    setup.menu = m_desc.menu;
    m_grid->Setup(setup);
    m_grid->SetMagnifier(m_zoomOn, m_zoomPercent);

    RECT gridClient;
    // The grid's actual client size, read after Setup, decides where the button goes and the
    // popup's final size.
    GetClientRect(m_grid->m_hWnd, &gridClient);
    int buttonHeight = 0;
    if (button && m_owner) {
        char caption[256] = "";
        GetWindowTextA(m_owner->m_hWnd, caption, sizeof caption);
        // The button spans the grid's width, from 3 pixels below the grid to two frames above the
        // window's bottom. Its caption is the owner's window text.
        const RECT r = {0, gridClient.bottom + 3, gridClient.right, cs->cy - 2 * fy};
        if (m_button.Create(caption, WS_CHILD | WS_VISIBLE | WS_TABSTOP, r, this, kDropButtonId)) {
            m_button.SetOwner(m_owner);
            m_font = GetDialogFont();
            if (m_font) SendMessageA(m_button.m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(m_font), FALSE);
            RECT b;
            GetClientRect(m_button.m_hWnd, &b);
            // The button adds its height plus the 3-pixel gap; if creating it fails, it adds
            // nothing.
            buttonHeight = b.bottom + 3;
        }
    }
    SetWindowPos(m_hWnd, nullptr, 0, 0, gridClient.right + 2 * fy, gridClient.bottom + 2 * fy + buttonHeight,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Keyboard focus goes to the grid, though clicks never activate the popup.
    SetFocus(m_grid->m_hWnd);
    return Default();
}

LRESULT WMruDropDn::OnDestroy(WPARAM, LPARAM) {
    // Posted, so the owner runs ClosePopup after this destruction has finished.
    if (m_ownerWnd) PostMessageA(m_ownerWnd, WM_COMMAND, kDropCommandClosed, 0);
    return Default();
}

void WMruDropDn::Close() {
    // Asynchronous: the window closes when the posted message is handled.
    if (m_hWnd) PostMessageA(m_hWnd, WM_CLOSE, 0, 0);
}

void WMruDropDn::FocusNext(HWND from) {
    HWND grid = m_grid ? m_grid->m_hWnd : nullptr;
    HWND button = m_button.m_hWnd;
    // From the grid, focus goes to the button; from anything else, to the grid. A hidden or
    // missing target leaves focus where it is.
    HWND next = from == grid ? button : grid;
    if (next && IsWindowVisible(next)) SetFocus(next);
}

BOOL WMruDropDn::PreTranslateMessage(MSG* msg) {
    bool close = false;
    switch (msg->message) {
    case WM_CHAR:
    case WM_SYSKEYDOWN:
        close = true;
        break;
    case WM_KEYDOWN:
        // Characters, Alt keys, Enter and Escape close the popup and are eaten; everything else
        // passes on.
        close = msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE;
        break;
    default:
        break;
    }
    if (!close) return FALSE;
    Close();
    return TRUE;
}

LRESULT WMruDropDn::OnActivate(WPARAM wParam, LPARAM lParam) {
    // No close once a pick or the button has cleared m_closeOnDeactivate. Also no close when
    // activation moves to the popup or its grid, or while the grid's magnifier shows.
    if (LOWORD(wParam) == WA_INACTIVE && m_closeOnDeactivate) {
        HWND other = reinterpret_cast<HWND>(lParam);
        const bool ours = other == m_hWnd || (m_grid && other == m_grid->m_hWnd);
        const bool magnifying = m_grid && m_grid->m_zoomShowing;
        if (!ours && !magnifying && ActOnDeactivation(m_hWnd, other, WM_ACTIVATE)) Close();
    }
    return Default();
}

LRESULT WMruDropDn::OnActivateApp(WPARAM wParam, LPARAM) {
    // Switching to another application closes the popup unless the filter declines.
    if (!wParam && ActOnDeactivation(m_hWnd, nullptr, WM_ACTIVATEAPP)) Close();
    return Default();
}

LRESULT WMruDropDn::OnNcHitTest(WPARAM, LPARAM) {
    const LRESULT hit = Default();
    // Sizing-border hits report client area, so the frame cannot be dragged.
    return (hit >= HTLEFT && hit <= HTBOTTOMRIGHT) ? HTCLIENT : hit;
}

LRESULT WMruDropDn::OnMouseActivate(WPARAM, LPARAM) {
    // Clicks leave activation with the window that had it.
    return MA_NOACTIVATE;
}

LRESULT WMruDropDn::OnCommand(WPARAM wParam, LPARAM lParam) {
    // Only a real click from the button window. Deactivation closing is switched off before the
    // owner is told, and the owner closes the popup when the posted command arrives.
    if (LOWORD(wParam) == kDropButtonId && HIWORD(wParam) == BN_CLICKED && lParam) {
        m_closeOnDeactivate = 0;
        if (m_ownerWnd) PostMessageA(m_ownerWnd, WM_COMMAND, kDropCommandOthers, 0);
        return 0;
    }
    return Default();
}

const MessageMapEntry kMruDropDnEntries[] = {
    {WM_CREATE, MFC_HANDLER(WMruDropDn, OnCreate)},
    {WM_DESTROY, MFC_HANDLER(WMruDropDn, OnDestroy)},
    {WM_ACTIVATE, MFC_HANDLER(WMruDropDn, OnActivate)},
    {WM_ACTIVATEAPP, MFC_HANDLER(WMruDropDn, OnActivateApp)},
    {WM_NCHITTEST, MFC_HANDLER(WMruDropDn, OnNcHitTest)},
    {WM_MOUSEACTIVATE, MFC_HANDLER(WMruDropDn, OnMouseActivate)},
    {WM_COMMAND, MFC_HANDLER(WMruDropDn, OnCommand)},
    {0, nullptr},
};
const MessageMap WMruDropDn::messageMap = {&CWnd::messageMap, kMruDropDnEntries};

// ---- The "Others..." button

namespace {

bool TravelKey(WPARAM key) {
    // Tab and the arrow keys move focus inside the popup.
    return key == VK_TAB || key == VK_LEFT || key == VK_RIGHT || key == VK_UP || key == VK_DOWN;
}

}  // namespace

BOOL WDropDnButton::PreTranslateMessage(MSG* msg) {
    // Handled before dispatch: travel keys move focus, and other messages pass on.
    if (msg->message != WM_KEYDOWN || !TravelKey(msg->wParam) || !m_popup) return FALSE;
    m_popup->FocusNext(m_hWnd);
    return TRUE;
}

LRESULT WDropDnButton::OnKeyDown(WPARAM wParam, LPARAM) {
    if (!m_popup) return Default();
    // Any other key closes the popup.
    if (TravelKey(wParam))
        m_popup->FocusNext(m_hWnd);
    else
        m_popup->Close();
    return 0;
}

const MessageMapEntry kDropDnButtonEntries[] = {
    {WM_KEYDOWN, MFC_HANDLER(WDropDnButton, OnKeyDown)},
    {0, nullptr},
};
const MessageMap WDropDnButton::messageMap = {&CWnd::messageMap, kDropDnButtonEntries};

// ---- The popup's grid

void WGridDropDn::DrawCell(HDC dc, const RECT* interior, int32_t cell) {
    if (m_owner) m_owner->DrawCell(dc, interior, cell);
}

void WGridDropDn::Deliver(int32_t value) {
    // Deactivation closing is stopped first. The popup pointer is taken before the owner's
    // selection runs, and Close only posts, so the popup closes after the owner has the value.
    if (m_popup) m_popup->m_closeOnDeactivate = 0;
    WMruDropDn* popup = m_popup;
    if (m_owner) m_owner->SetSelection(value, TRUE);
    if (popup) popup->Close();
}

void WGridDropDn::NotifyClick() {
    Deliver(GetCurrentCell());
}

void WGridDropDn::NotifyNoneClick() {
    Deliver(kDropValueNoneItem);
}

void WGridDropDn::PickCurrent() {
    const int32_t cell = GetCurrentCell();
    // With a none item, cell -1 means it is current. Otherwise only cells below count - extra are
    // values: count 20 with extra 2 accepts 0 to 17.
    if (m_hasNone && cell == -1) {
        Deliver(kDropValueNoneItem);
    } else if (cell >= 0 && cell < m_geo.count - m_geo.extra) {
        Deliver(cell);
    } else if (m_popup) {
        m_popup->Close();  // no cell is current: nothing to pick
    }
}

void WGridDropDn::NotifyHover() {
    const int32_t cell = GetHoveredCell();
    if (cell < 0 || !m_owner) return;
    // Reported through the owner's own hover notification, with m_hovered set to the cell.
    m_owner->m_hovered = cell;
    m_owner->SendHover();
}

void WGridDropDn::NotifyDoubleClick() {
    if (m_popup) m_popup->m_closeOnDeactivate = 0;
    WMruDropDn* popup = m_popup;
    if (m_owner) m_owner->SendDoubleClick();
    if (popup) popup->Close();
}

void WGridDropDn::NotifyRightClick() {
    if (m_popup) m_popup->m_closeOnDeactivate = 0;
    WMruDropDn* popup = m_popup;
    // Shifted by the grid's extra cells: a right click on cell 5 with extra 1 gives the owner 4.
    const int32_t cell = m_rightClicked - m_geo.extra;
    if (WDropDnGrid* owner = m_owner) {
        owner->m_rightClicked = cell;
        owner->SendRightPick();
        owner->SetSelection(cell, FALSE);
    }
    if (popup) popup->Close();
}

void WGridDropDn::NotifyNoneRightClick() {
    if (m_popup) m_popup->m_closeOnDeactivate = 0;
    WMruDropDn* popup = m_popup;
    if (WDropDnGrid* owner = m_owner) {
        owner->m_rightClicked = kDropValueNoneItem;
        owner->SendNoneRightPick();
        owner->SetSelection(kDropValueNoneItem, FALSE);
    }
    if (popup) popup->Close();
}

BOOL WGridDropDn::PreTranslateMessage(MSG* msg) {
    if (msg->message != WM_KEYDOWN || !m_popup) return FALSE;
    // Tab, Escape and Enter are taken before dispatch; other keys reach OnKeyDown.
    switch (msg->wParam) {
    case VK_TAB:
        m_popup->FocusNext(m_hWnd);
        return TRUE;
    case VK_ESCAPE:
        m_popup->Close();
        return TRUE;
    case VK_RETURN:
        PickCurrent();
        return TRUE;
    default:
        return FALSE;
    }
}

LRESULT WGridDropDn::OnKeyDown(WPARAM wParam, LPARAM lParam) {
    switch (wParam) {
    case VK_TAB:
        if (m_popup) m_popup->FocusNext(m_hWnd);
        return 0;
    case VK_RETURN:
        PickCurrent();
        return 0;
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_HOME:
    case VK_END:
        // Navigation keys go to the base picker; every key not listed closes the popup.
        return WGridPicker::OnKeyDown(wParam, lParam);
    default:
        if (m_popup) m_popup->Close();
        return 0;
    }
}

LRESULT WGridDropDn::OnMouseActivate(WPARAM, LPARAM) {
    return MA_NOACTIVATE;
}

LRESULT WGridDropDn::OnContextMenu(WPARAM, LPARAM lParam) {
    // With right picks on, a context request over a cell's interior gets default handling.
    // Otherwise it is forwarded in screen coordinates to the owner, whose menu appears.
    if (m_style & kGridRightPicks) {
        POINT p = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        ScreenToClient(m_hWnd, &p);
        if (PointInInterior(p, HitTest(p.x, p.y))) return Default();
    }
    if (m_owner && m_owner->m_hWnd)
        SendMessageA(m_owner->m_hWnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(m_owner->m_hWnd), lParam);
    return 0;
}

const MessageMapEntry kGridDropDnEntries[] = {
    {WM_KEYDOWN, MFC_HANDLER(WGridDropDn, OnKeyDown)},
    {WM_MOUSEACTIVATE, MFC_HANDLER(WGridDropDn, OnMouseActivate)},
    {WM_CONTEXTMENU, MFC_HANDLER(WGridDropDn, OnContextMenu)},
    {0, nullptr},
};
// Chains to WGridPicker's map.
const MessageMap WGridDropDn::messageMap = {&WGridPicker::messageMap, kGridDropDnEntries};

// ---- Registration for dialog templates and the function interface

int MruControlRegister() {
    HINSTANCE res = ControlsResourceInstance(), reg = ControlsRegistrationInstance();
    WNDCLASSA existing;
    // Already registered: success only if it is this module's registration, known by its
    // procedure.
    if (GetClassInfoA(reg, MRUCONTROL_CLASS_NAME, &existing)) return existing.lpfnWndProc == &TemplateItemProc;
    WNDCLASSA wc = {};
    wc.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS | CS_PARENTDC;  // 0x8B
    wc.lpfnWndProc = &TemplateItemProc;
    wc.lpszClassName = MRUCONTROL_CLASS_NAME;
    wc.hInstance = res;
    // Registered under both the resource and the registration instance; either success counts.
    const bool a = MfcRegisterClass(&wc) != 0;
    wc.hInstance = reg;
    const bool b = MfcRegisterClass(&wc) != 0;
    return (a || b) ? 1 : 0;
}

int GridDropDownAttach(const GridDropDownDesc* desc, HWND dialog, int id) {
    if (!desc) return 0;
    WCbDropDnGrid* grid = new (std::nothrow) WCbDropDnGrid;
    if (!grid) return 0;
    // Frees the object and fails if the recent row was not allocated or the item cannot be
    // subclassed.
    if (!grid->m_recent || !grid->SubclassDlgItem(static_cast<UINT>(id), dialog)) {
        delete grid;
        return 0;
    }
    // Self-deleting from here on. It draws through the description's callback, and Setup's 1 is
    // the result.
    grid->m_autoDelete = 1;
    grid->m_callback = desc->drawCell.dropDown;
    return grid->Setup(*desc);
}

int GridDropDownGetSel(HWND item) {
    WDropDnGrid* grid = DropDownOf(item);
    // Items that are not drop-downs read as kDropValueNone.
    return grid ? grid->m_value : kDropValueNone;
}

int GridDropDownSetSel(HWND item, int value) {
    WDropDnGrid* grid = DropDownOf(item);
    if (!grid) return 0;
    grid->SetSelection(value, FALSE);
    // Returns 1 for a drop-down item, 0 otherwise.
    return 1;
}

void GridDropDownSetCount(HWND item, int count) {
    // Items that are not drop-downs are ignored.
    if (WDropDnGrid* grid = DropDownOf(item)) grid->SetCount(count);
}
