// The text side of the number box: the edit children with their character filter and keys,
// the full-value editor, the context menu with its units submenu, and the unit combo.
#include <string.h>

#include <new>
#include <string>

#include "controls/ctlinit.h"
#include "controls/loadstr.h"
#include "controls/msgbox.h"
#include "controls/numbox.h"

namespace {

// While null, TrackMenu falls back to TrackPopupMenu.
NumboxTrackMenuFn g_trackMenu = nullptr;
const char kFullEditFrameClass[] = "VLR60_NumboxFullEditFrame";

// A null window or empty text gives "". The string is cut to the count actually copied, dropping
// the terminator slot.
std::string Text(HWND wnd) {
    int n = wnd ? GetWindowTextLengthA(wnd) : 0;
    std::string s(static_cast<size_t>(n) + 1, '\0');
    if (n > 0) n = GetWindowTextA(wnd, &s[0], n + 1);
    s.resize(static_cast<size_t>(n > 0 ? n : 0));
    return s;
}

// Strips spaces, tabs, CR and LF from both ends, so all-blank text gives "". A NUL character also
// counts as blank, because strchr matches the set's terminator.
std::string Trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && strchr(" \t\r\n", s[a])) ++a;
    while (b > a && strchr(" \t\r\n", s[b - 1])) --b;
    return s.substr(a, b - a);
}

BOOL TrackMenu(HMENU menu, UINT flags, int x, int y, HWND owner) {
    // The hook's return value is passed back unchanged.
    if (g_trackMenu) return g_trackMenu(menu, flags, x, y, owner);
    return TrackPopupMenu(menu, flags, x, y, 0, owner, nullptr);
}

// The page case: the box's parent is a property page (told by its window object's run-time
// class), whose parent, the sheet, holds the OK and Cancel buttons. Any other parent, a plain
// child dialog such as a tab page included, hears Enter and Escape itself.
HWND SheetOfPage(HWND boxParent) {
    CWnd* page = CWnd::FromHandlePermanent(boxParent);
    if (!page || !page->IsKindOf(MFC_RUNTIME_CLASS(CPropertyPage))) return nullptr;
    return GetParent(boxParent);
}

// The class is registered once in the resource instance; later calls find it through
// GetClassInfoA. wc is cleared first because the failed lookup may have written into it.
bool FrameClassReady() {
    HINSTANCE inst = ControlsResourceInstance();
    WNDCLASSA wc;
    if (GetClassInfoA(inst, kFullEditFrameClass, &wc)) return true;
    wc = WNDCLASSA{};
    wc.style = CS_SAVEBITS;
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = inst;
    wc.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
    wc.lpszClassName = kFullEditFrameClass;
    return RegisterClassA(&wc) != 0;
}

}  // namespace

void NumboxSetMenuTracker(NumboxTrackMenuFn fn) {
    g_trackMenu = fn;
}

// The edit classes' records name CWnd as their base.
MFC_IMPLEMENT_DYNAMIC(WNbxBaseEdit, CWnd)
MFC_IMPLEMENT_DYNAMIC(WNumboxEdit, CWnd)
MFC_IMPLEMENT_DYNAMIC(WFullEdit, CWnd)
MFC_IMPLEMENT_DYNAMIC(WNumboxCombo, CWnd)

// ---- WNbxBaseEdit

int WNbxBaseEdit::SetOwnerBox(WNumbox* box) {
    // Returns 1 only for a non-null box. Every method that uses m_box checks it first.
    m_box = box;
    return box ? 1 : 0;
}

void WNbxBaseEdit::UseDialogFont() {
    if (!m_box || !m_hWnd) return;
    HWND parent = GetParent(m_box->m_hWnd);
    // The font is taken from the box's parent dialog. GetObjectA confirms the handle is a readable
    // font before it is set without a redraw.
    HFONT font = parent ? reinterpret_cast<HFONT>(SendMessageA(parent, WM_GETFONT, 0, 0)) : nullptr;
    LOGFONTA lf;
    if (font && GetObjectA(font, sizeof lf, &lf)) SendMessageA(m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
}

double WNbxBaseEdit::ReadValue() {
    if (!m_box) return 0.0;
    std::string text = Trim(Text(m_hWnd));
    double v = 0.0;
    // Parsing is done in the box's display unit, and text that fails to parse counts as 0 before
    // conversion. With kNbxFactorIsScale, the internal value is then divided by the scale. For
    // example, a scale of 2 halves the converted number. This mirrors WNumbox::ReadText(true).
    if (!UnitParse(text.c_str(), m_box->m_unit, &v, m_box->m_resolution)) v = 0.0;
    v = UnitToInternal(m_box->m_unit, m_box->m_resolution, v);
    if ((m_box->m_style & kNbxFactorIsScale) && m_box->m_scale != 1.0 && m_box->m_scale != 0.0) v /= m_box->m_scale;
    return v;
}

LRESULT WNbxBaseEdit::OnChar(WPARAM wParam, LPARAM) {
    // Tab is swallowed here and never reaches the edit.
    if (wParam == '\t') return 0;
    std::string saved = Text(m_hWnd);
    DWORD sel = static_cast<DWORD>(SendMessageA(m_hWnd, EM_GETSEL, 0, 0));
    int selStart = LOWORD(sel);
    LRESULT result = 0;
    // Enter (13) and Escape (27) skip default edit handling; the key-down handlers act on them
    // instead.
    if (wParam != 13 && wParam != 27) result = Default();
    if (!m_box) return result;
    std::string now = Trim(Text(m_hWnd));
    // A null output pointer only checks that the new text parses in the box's unit.
    bool refused = !UnitParse(now.c_str(), m_box->m_unit, nullptr, m_box->m_resolution);
    // A typed minus is refused when the minimum, in display units, is not negative. For example,
    // with a minimum of 0, typing '-' into "5" brings back "5".
    if (!refused && wParam == '-' &&
        UnitFromInternal(m_box->m_unit, m_box->m_resolution, m_box->m_minimum) >= 0.0)
        refused = true;
    if (refused) {
        // The saved text comes back with the caret collapsed at the old selection start. The
        // modify flag is set again because SetWindowTextA cleared it; that way, losing the focus
        // still commits.
        SetWindowTextA(m_hWnd, saved.c_str());
        SendMessageA(m_hWnd, EM_SETSEL, static_cast<WPARAM>(selStart), selStart);
        SendMessageA(m_hWnd, EM_SCROLLCARET, 0, 0);
        SendMessageA(m_hWnd, EM_SETMODIFY, TRUE, 0);
        ControlsMessageBeep(MB_OK);
    } else if (IsBoxEdit()) {
        m_box->Notify(kNbxNotifyChar);
    }
    return result;
}

const MessageMapEntry kBaseEditEntries[] = {
    {WM_CHAR, MFC_HANDLER(WNbxBaseEdit, OnChar)},
    {0, nullptr},
};
const MessageMap WNbxBaseEdit::messageMap = {&CWnd::messageMap, kBaseEditEntries};

// ---- WNumboxEdit

void WNumboxEdit::Commit() {
    if (!m_box) return;
    // SetValue with -1 takes an internal value and passes it through ShowValue, so the range check
    // runs before the taken notification goes out.
    m_box->SetValue(m_box->ReadText(true), -1);
    m_box->Notify(kNbxNotifyTaken);
}

LRESULT WNumboxEdit::OnKeyDown(WPARAM wParam, LPARAM lParam) {
    if (!m_box) return Default();
    HWND boxParent = GetParent(m_box->m_hWnd);
    // A non-null sheet means the box sits on a property page. There, OK and Cancel go to the sheet
    // together with its own button handle; otherwise they go to the box's parent with a null
    // lParam.
    HWND sheet = SheetOfPage(boxParent);
    switch (wParam) {
    case VK_ESCAPE:
    case VK_CANCEL:
        if (sheet)
            SendMessageA(sheet, WM_COMMAND, IDCANCEL, reinterpret_cast<LPARAM>(GetDlgItem(sheet, IDCANCEL)));
        else
            SendMessageA(boxParent, WM_COMMAND, IDCANCEL, 0);
        return 0;
    case VK_TAB:
        // WM_NEXTDLGCTL with 1 moves backwards, chosen when Shift's state is negative.
        SendMessageA(boxParent, WM_NEXTDLGCTL, ControlsKeyState(VK_SHIFT) < 0 ? 1 : 0, 0);
        return 0;
    case VK_RETURN: {
        // Committing first stores the typed value before the dialog acts on OK or its default
        // button.
        Commit();
        if (sheet) {
            SendMessageA(sheet, WM_COMMAND, IDOK, reinterpret_cast<LPARAM>(GetDlgItem(sheet, IDOK)));
        } else {
            // The low word of DM_GETDEFID is the default button id. When it is 0, IDOK is sent
            // instead.
            LRESULT def = SendMessageA(boxParent, DM_GETDEFID, 0, 0);
            WORD id = LOWORD(def);
            SendMessageA(boxParent, WM_COMMAND, id ? id : IDOK, 0);
        }
        return 0;
    }
    case VK_INSERT:
    case VK_DELETE: {
        LRESULT r = Default();
        m_box->Notify(kNbxNotifyChar);
        // After the edit handles Insert or Delete, the box hears the change and then receives the
        // key itself.
        SendMessageA(m_box->m_hWnd, WM_KEYDOWN, wParam, lParam);
        return r;
    }
    case VK_UP:
    case VK_DOWN:
        // Up and Down go to the box, which steps the value and starts its repeat timers; OnKeyUp
        // forwards the release that stops them.
        SendMessageA(m_box->m_hWnd, WM_KEYDOWN, wParam, lParam);
        return 0;
    default:
        return Default();
    }
}

LRESULT WNumboxEdit::OnKeyUp(WPARAM wParam, LPARAM lParam) {
    if (m_box && (wParam == VK_UP || wParam == VK_DOWN)) {
        SendMessageA(m_box->m_hWnd, WM_KEYUP, wParam, lParam);
        return 0;
    }
    return Default();
}

LRESULT WNumboxEdit::OnGetDlgCode(WPARAM, LPARAM) {
    // Claiming all keys stops the dialog manager from acting on Enter, Escape and Tab, which is
    // why OnKeyDown handles all three itself.
    return Default() | DLGC_WANTALLKEYS;
}

LRESULT WNumboxEdit::OnKillFocus(WPARAM, LPARAM) {
    LRESULT r = Default();
    // Only text the user changed is committed. The flag is cleared first, so a later focus loss
    // with no edits commits nothing.
    if (m_hWnd && SendMessageA(m_hWnd, EM_GETMODIFY, 0, 0)) {
        SendMessageA(m_hWnd, EM_SETMODIFY, FALSE, 0);
        Commit();
    }
    return r;
}

LRESULT WNumboxEdit::OnPassToBox(WPARAM wParam, LPARAM lParam) {
    // Context-menu and help messages reach the box under their own message id. The edit's default
    // handling is skipped.
    if (m_box) SendMessageA(m_box->m_hWnd, CurrentMessage(), wParam, lParam);
    return 0;
}

const MessageMapEntry kBoxEditEntries[] = {
    {WM_KILLFOCUS, MFC_HANDLER(WNumboxEdit, OnKillFocus)},
    {WM_KEYDOWN, MFC_HANDLER(WNumboxEdit, OnKeyDown)},
    {WM_KEYUP, MFC_HANDLER(WNumboxEdit, OnKeyUp)},
    {WM_GETDLGCODE, MFC_HANDLER(WNumboxEdit, OnGetDlgCode)},
    {WM_CONTEXTMENU, MFC_HANDLER(WNumboxEdit, OnPassToBox)},
    {WM_HELP, MFC_HANDLER(WNumboxEdit, OnPassToBox)},
    {0, nullptr},
};
const MessageMap WNumboxEdit::messageMap = {&WNbxBaseEdit::messageMap, kBoxEditEntries};

// ---- WFullEdit

WFullEdit::~WFullEdit() {
    // m_frame is cleared before the frame is destroyed, so nothing run during destruction can post
    // to it.
    HWND frame = m_frame;
    m_frame = nullptr;
    m_commit = 0;  // a frame torn down with its box takes nothing over
    if (frame && IsWindow(frame)) DestroyWindow(frame);
}

int WFullEdit::CreatePopup(const RECT& r, HWND dialog) {
    if (!FrameClassReady()) return 0;
    int w = r.right - r.left, h = r.bottom - r.top;
    // The popup takes screen coordinates, which PlaceFullEdit provides, and is owned by the
    // dialog. The edit inside fills its client area.
    m_frame = CreateWindowExA(0, kFullEditFrameClass, "", WS_POPUP | WS_VISIBLE | WS_BORDER, r.left, r.top, w, h,
                              dialog, nullptr, ControlsResourceInstance(), nullptr);
    if (!m_frame) return 0;
    RECT inner;
    GetClientRect(m_frame, &inner);
    HWND edit = CreateWindowExA(0, "Edit", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, 0, 0,
                                inner.right, inner.bottom, m_frame, reinterpret_cast<HMENU>(static_cast<INT_PTR>(4)),
                                ControlsResourceInstance(), nullptr);
    // Subclassing sends the edit's messages to this object's handlers. On failure the frame is
    // destroyed, 0 is returned, and the caller deletes the object.
    if (!edit || !SubclassWindow(edit)) {
        DestroyWindow(m_frame);
        m_frame = nullptr;
        return 0;
    }
    return 1;
}

void WFullEdit::Commit() {
    if (!m_box) return;
    // One commit per editor: the focus moving back to the box must not take the text over twice.
    m_commit = 0;
    // The value is read before the close is posted. Because the close is posted, not sent, the
    // frame and edit stay alive until this handler returns.
    double value = ReadValue();
    if (m_frame) PostMessageA(m_frame, WM_CLOSE, 0, 0);
    WNumbox* box = m_box;
    box->SetValue(value, -1);
    box->Notify(kNbxNotifyTaken);
    InvalidateRect(box->m_hWnd, nullptr, FALSE);
    // Moving the focus back to the box triggers this edit's kill-focus handler, which finds
    // m_commit already cleared.
    SetFocus(box->m_hWnd);
}

LRESULT WFullEdit::OnGetDlgCode(WPARAM, LPARAM lParam) {
    // lParam may be null. Claiming Escape and Return keeps the dialog from treating them as Cancel
    // or its default button.
    const MSG* msg = reinterpret_cast<const MSG*>(lParam);
    if (msg && (msg->message == WM_KEYDOWN || msg->message == WM_KEYUP) &&
        (msg->wParam == VK_ESCAPE || msg->wParam == VK_RETURN))
        return DLGC_WANTALLKEYS;
    return Default();
}

LRESULT WFullEdit::OnKeyDown(WPARAM wParam, LPARAM) {
    if (wParam == VK_ESCAPE) {
        // Escape closes the frame without taking the text over, so the box keeps its value.
        m_commit = 0;
        if (m_frame) PostMessageA(m_frame, WM_CLOSE, 0, 0);
        return 0;
    }
    if (wParam == VK_RETURN) {
        Commit();
        return 0;
    }
    return Default();
}

LRESULT WFullEdit::OnKillFocus(WPARAM, LPARAM) {
    LRESULT r = Default();
    // Leaving the editor by clicking elsewhere commits, unless Escape or an earlier commit cleared
    // m_commit.
    if (m_commit) Commit();
    return r;
}

const MessageMapEntry kFullEditEntries[] = {
    {WM_GETDLGCODE, MFC_HANDLER(WFullEdit, OnGetDlgCode)},
    {WM_KEYDOWN, MFC_HANDLER(WFullEdit, OnKeyDown)},
    {WM_KILLFOCUS, MFC_HANDLER(WFullEdit, OnKillFocus)},
    {0, nullptr},
};
const MessageMap WFullEdit::messageMap = {&WNbxBaseEdit::messageMap, kFullEditEntries};

// ---- WNumboxCombo

LRESULT WNumboxCombo::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND && HIWORD(wParam) == 1 && m_box) {
        HWND parent = GetParent(m_hWnd);
        int id = GetDlgCtrlID();
        if (SendMessageA(m_hWnd, CB_GETCURSEL, 0, 0) != CB_ERR) {
            UnitType unit = UnitGetSelected(parent, id, m_box->m_units, kUnitCtlPlural | kUnitCtlCombo);
            // Unit ids outside 1..22 are ignored, the same range OnUnitCommand accepts. The
            // message always continues to CWnd::WindowProc.
            if (unit >= 1 && unit <= 22) m_box->SetUnit(unit);
        }
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

// ---- The box's context menu and the commands behind it

void WNumbox::FillUnitsMenu(HMENU units) {
    // The placeholder item goes, and units are appended up to the -1 terminator, each using its
    // unit id as command id. WNumbox::WindowProc routes those ids to OnUnitCommand.
    DeleteMenu(units, kCmdNbxUnitsNone, MF_BYCOMMAND);
    bool grid = (m_style & kNbxGridUnit) != 0;
    if (grid) {
        AppendMenuA(units, MF_STRING, kCmdNbxGridUnit, LoadText(kIdsNumboxGridUnit));
        AppendMenuA(units, MF_SEPARATOR, 0, nullptr);
    }
    for (const int32_t* u = m_units; u && *u != -1; ++u)
        AppendMenuA(units, MF_STRING, static_cast<UINT_PTR>(*u), UnitName(*u, kUnitNamePlural));
    if (grid) {
        // In grid mode the check mark and m_followGridUnit are kept in step. If m_unit equals
        // m_nativeUnit, the grid item is checked and following turns on.
        if (m_unit == m_nativeUnit || m_followGridUnit) {
            CheckMenuItem(units, kCmdNbxGridUnit, MF_BYCOMMAND | MF_CHECKED);
            m_followGridUnit = 1;
        } else {
            CheckMenuItem(units, static_cast<UINT>(m_unit), MF_BYCOMMAND | MF_CHECKED);
            m_followGridUnit = 0;
        }
    } else {
        CheckMenuItem(units, static_cast<UINT>(m_unit), MF_BYCOMMAND | MF_CHECKED);
    }
}

void WNumbox::OnUnitCommand(WPARAM id) {
    // Choosing the grid unit turns following on even when the native unit is outside 1..22. In
    // that case the unit itself does not change.
    if (id == kCmdNbxGridUnit) {
        m_followGridUnit = 1;
        if (m_nativeUnit >= 1 && m_nativeUnit <= 22) {
            SetUnit(m_nativeUnit);
            Notify(kNbxNotifyUnit);
        }
    } else if (id >= 1 && id <= 22) {
        SetUnit(static_cast<UnitType>(id));
        m_followGridUnit = 0;
        Notify(kNbxNotifyUnit);
    }
    SelectAllText();
}

LRESULT WNumbox::OnContextMenu(WPARAM, LPARAM lParam) {
    // While something holds the mouse capture, no menu appears.
    if (GetCapture()) return 0;
    SetFocus(m_hWnd);
    if (m_style & kNbxNoContextMenu) return 0;
    // The menu is loaded fresh for each click and destroyed at the end; DestroyMenu frees its
    // submenus with it.
    HMENU menu = LoadMenuA(ControlsResourceInstance(), MAKEINTRESOURCEA(kIdNumboxMenu));
    if (!menu) return 0;
    HMENU popup = GetSubMenu(menu, 0);
    if (popup) {
        // Position 2 is the units submenu. It is removed for plain units or when the style forbids
        // it.
        if ((m_style & kNbxNoUnitsMenu) || m_unit == kUnitPlain || m_unit == kUnitPlainInteger)
            DeleteMenu(popup, 2, MF_BYPOSITION);
        else
            FillUnitsMenu(GetSubMenu(popup, 2));
        if (m_style & kNbxNoFullEdit) DeleteMenu(popup, kCmdNbxFullValue, MF_BYCOMMAND);
        int x = static_cast<short>(LOWORD(lParam)), y = static_cast<short>(HIWORD(lParam));
        // Coordinates of -1 mean the menu was opened from the keyboard. It then opens at the
        // centre of the edit, or at (0, 0) when there is no edit.
        if (x == -1 || y == -1) {
            RECT r = {0, 0, 0, 0};
            if (m_edit.m_hWnd) GetWindowRect(m_edit.m_hWnd, &r);
            x = (r.left + r.right) / 2;
            y = (r.top + r.bottom) / 2;
        }
        // No TPM_RETURNCMD is given, so the chosen item arrives at the box as WM_COMMAND.
        TrackMenu(popup, TPM_RIGHTBUTTON, x, y, m_hWnd);
    }
    DestroyMenu(menu);
    return 0;
}

RECT WNumbox::PlaceFullEdit() const {
    HWND dialog = GetParent(m_hWnd);
    RECT d;
    GetClientRect(dialog, &d);
    RECT e = {0, 0, 0, 0};
    if (m_edit.m_hWnd) GetWindowRect(m_edit.m_hWnd, &e);
    // The edit's screen rectangle is mapped into dialog client coordinates so it can be checked
    // against the dialog's edges.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&e), 2);
    int w = e.right - e.left, h = e.bottom - e.top;
    // If doubling the width still fits, the popup extends to the right. Otherwise it is shifted
    // right by the spin width and grows leftwards. For example, with an edit at 100..160, a dialog
    // right edge of 200 and a spin width of 16, the shift gives 116..176 and then left = 232 - 176
    // = 56.
    if (e.right + w <= d.right) {
        e.right += w;
    } else {
        int spin = m_spinRect.right - m_spinRect.left;
        e.left += spin;
        e.right += spin;
        e.left = 2 * e.left - e.right;
        if (e.left < d.left) e.left = d.left + 4;
    }
    // The popup goes one pixel below the edit, or above it when it would pass the dialog's bottom.
    if (e.bottom + h > d.bottom)
        OffsetRect(&e, 0, -(h + 1));
    else
        OffsetRect(&e, 0, h + 1);
    MapWindowPoints(dialog, nullptr, reinterpret_cast<POINT*>(&e), 2);
    return e;
}

void WNumbox::OnEditFullValue() {
    // Any earlier editor is deleted first; its destructor destroys its frame.
    delete m_fullEdit;
    m_fullEdit = new (std::nothrow) WFullEdit;
    if (!m_fullEdit) return;
    m_fullEdit->SetOwnerBox(this);
    m_fullEdit->SetOwner(this);
    RECT r = PlaceFullEdit();
    if (!m_fullEdit->CreatePopup(r, GetParent(m_hWnd))) {
        delete m_fullEdit;
        m_fullEdit = nullptr;
        return;
    }
    HWND edit = m_fullEdit->m_hWnd;
    SetFocus(edit);
    m_fullEdit->UseDialogFont();
    SendMessageA(edit, EM_LIMITTEXT, static_cast<WPARAM>(m_textLimit), 0);
    // The popup starts with the edit's current display text and the same character limit as the
    // box.
    SetWindowTextA(edit, GetText().c_str());
}
