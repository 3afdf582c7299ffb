/*
 * Links window objects to HWNDs through a window property and routes each message of an attached
 * window through StandardWndProc, Dispatch and the object's virtual WindowProc. CreateEx installs
 * a CBT hook on the current thread, and that hook subclasses the window the moment its creation is
 * announced. Dispatch saves the current message and restores it around nested calls. It also keeps
 * a chain of frames that the destructor marks, so calls unwinding after a deletion leave the
 * object alone. Dialogs enter through DialogProc, which attaches the object named by
 * WM_INITDIALOG's parameter.
 */
#include "platform/mfc/mfcwnd.h"

#include "platform/mfc/mfcclass.h"

namespace {

// The object CWnd::CreateEx is making a window for, taken by the creation hook when the
// window's creation is announced (before its first message).
thread_local CWnd* t_creating = nullptr;

LRESULT CALLBACK CreationHook(int code, WPARAM wParam, LPARAM lParam) {
    // t_creating is cleared before subclassing, so a window that a handler creates during this
    // creation (a child made in WM_CREATE, say) is not taken by the same object; its own CreateEx
    // sets t_creating again.
    if (code == HCBT_CREATEWND && t_creating) {
        CWnd* wnd = t_creating;
        t_creating = nullptr;
        wnd->SubclassWindow(reinterpret_cast<HWND>(wParam));
    }
    // The hook always passes the notification on and never blocks the creation.
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// The window property that holds a window's permanent object.
const char kObjectProp[] = "QMfcWndObject";

// Messages whose answer a dialog procedure returns itself instead of through DWLP_MSGRESULT.
bool DialogReturnsDirectly(UINT message) {
    switch (message) {
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
    case WM_COMPAREITEM:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
    case WM_QUERYDRAGICON:
    case WM_INITDIALOG:
        return true;
    default:
        return false;
    }
}

}  // namespace

MFC_IMPLEMENT_DYNAMIC(CWnd, CObject)
MFC_IMPLEMENT_DYNAMIC(CDialog, CWnd)
MFC_IMPLEMENT_DYNAMIC(CPropertyPage, CDialog)

const MessageMapEntry kCWndEntries[] = {{0, nullptr}};
// CWnd's map is empty and has no base, so every map walk ends here and WindowProc falls back to
// CallDefault.
const MessageMap CWnd::messageMap = {nullptr, kCWndEntries};

CWnd::CWnd()
    : m_hWnd(nullptr), m_prevProc(nullptr), m_owner(nullptr), m_msg(0), m_wParam(0), m_lParam(0),
      m_dispatch(nullptr) {}

CWnd::~CWnd() {
    // Marking every open frame tells the Dispatch calls still on the stack that the object is
    // gone, so they return without touching its members.
    for (DispatchFrame* f = m_dispatch; f; f = f->outer) f->objectAlive = false;
    m_dispatch = nullptr;
    // The previous procedure is put back only while StandardWndProc is still installed, so a
    // procedure that other code set over it is not undone. With no previous procedure recorded,
    // the window keeps StandardWndProc, which after Detach finds no object and uses
    // DefWindowProcA.
    if (m_hWnd) {
        // An object that dies before its window leaves the window to the previous procedure.
        if (m_prevProc && reinterpret_cast<WNDPROC>(GetWindowLongPtrA(m_hWnd, GWLP_WNDPROC)) == StandardWndProc)
            SetWindowLongPtrA(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_prevProc));
        Detach();
    }
}

BOOL CWnd::Attach(HWND hwnd) {
    // The check refuses a null window, an object already linked, or a window that already has an
    // object, so a window has at most one permanent object.
    if (!hwnd || m_hWnd || FromHandlePermanent(hwnd)) return FALSE;
    if (!SetPropA(hwnd, kObjectProp, reinterpret_cast<HANDLE>(this))) return FALSE;
    m_hWnd = hwnd;
    return TRUE;
}

HWND CWnd::Detach() {
    HWND hwnd = m_hWnd;
    if (hwnd) RemovePropA(hwnd, kObjectProp);
    m_hWnd = nullptr;
    return hwnd;
}

BOOL CWnd::SubclassWindow(HWND hwnd) {
    if (!Attach(hwnd)) return FALSE;
    WNDPROC old = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CWnd::StandardWndProc)));
    // A window that already ran StandardWndProc has no earlier procedure worth keeping: recording
    // it would send CallDefault back into StandardWndProc, so DefWindowProcA is used instead.
    if (old == StandardWndProc) old = nullptr;
    m_prevProc = old;
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, HWND parent) {
    HWND item = GetDlgItem(parent, static_cast<int>(id));
    return item ? SubclassWindow(item) : FALSE;
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                    int height, HWND parent, HMENU menuOrId, LPVOID param) {
    if (m_hWnd) return FALSE;
    HHOOK hook = SetWindowsHookExA(WH_CBT, CreationHook, nullptr, GetCurrentThreadId());
    if (!hook) return FALSE;
    // Restoring the earlier value afterwards means a creation that never reaches the hook (an
    // unknown class, say) leaves nothing waiting for the next window made on this thread.
    CWnd* outer = t_creating;
    t_creating = this;
    HWND hwnd = CreateWindowExA(exStyle, className, windowName, style, x, y, width, height, parent, menuOrId,
                                MfcInstance(), param);
    t_creating = outer;
    UnhookWindowsHookEx(hook);
    if (!hwnd) return FALSE;  // a failed creation has detached the object again (WM_NCDESTROY)
    // When the hook did not attach the object, it is subclassed now; if that also fails, the
    // window is destroyed so that no window is left without its object.
    if (!m_hWnd && !SubclassWindow(hwnd)) {
        DestroyWindow(hwnd);
        return FALSE;
    }
    return TRUE;
}

BOOL CWnd::Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    HWND parentWnd = parent ? parent->m_hWnd : nullptr;
    // Only child windows read the HMENU argument as a control id; for a pop-up it would be taken
    // as a menu handle, so null is passed.
    HMENU menu = (style & WS_CHILD) ? reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)) : nullptr;
    return CreateEx(0, className, windowName, style, rect.left, rect.top, rect.right - rect.left,
                    rect.bottom - rect.top, parentWnd, menu);
}

CWnd* CWnd::FromHandlePermanent(HWND hwnd) {
    if (!hwnd) return nullptr;
    return reinterpret_cast<CWnd*>(GetPropA(hwnd, kObjectProp));
}

const MessageMap* CWnd::GetMessageMap() const {
    return &messageMap;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Derived maps are searched before their bases, and the first matching entry wins, so a
    // derived handler hides a base one for the same message.
    for (const MessageMap* map = GetMessageMap(); map; map = map->base) {
        for (const MessageMapEntry* e = map->entries; e->message; ++e) {
            if (e->message == message) return (this->*(e->handler))(wParam, lParam);
        }
    }
    return CallDefault(message, wParam, lParam);
}

void CWnd::PostNcDestroy() {}

BOOL CWnd::PreTranslateMessage(MSG*) {
    return FALSE;
}

LRESULT CWnd::Default() {
    return CallDefault(m_msg, m_wParam, m_lParam);
}

LRESULT CWnd::CallDefault(UINT message, WPARAM wParam, LPARAM lParam) {
    // A subclassed window's own class procedure does the default work; otherwise DefWindowProcA
    // does.
    if (m_prevProc) return CallWindowProcA(m_prevProc, m_hWnd, message, wParam, lParam);
    return ::DefWindowProcA(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::Dispatch(CWnd* wnd, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Nested messages keep the outer message for the outer handler's Default().
    UINT savedMsg = wnd->m_msg;
    WPARAM savedW = wnd->m_wParam;
    LPARAM savedL = wnd->m_lParam;
    wnd->m_msg = message;
    wnd->m_wParam = wParam;
    wnd->m_lParam = lParam;
    // The frame lives on this call's stack and links to the frame of any outer message still being
    // handled.
    DispatchFrame frame = {wnd->m_dispatch, true};
    wnd->m_dispatch = &frame;
    LRESULT result = 0;
    try {
        result = wnd->WindowProc(message, wParam, lParam);
    } catch (...) {
        result = 0;
    }
    if (!frame.objectAlive) return result;  // deleted by the handler (its window destroyed, say)
    wnd->m_dispatch = frame.outer;
    wnd->m_msg = savedMsg;
    wnd->m_wParam = savedW;
    wnd->m_lParam = savedL;
    // WM_NCDESTROY is handled only after the handler has run. The previous procedure comes back
    // first, then the object is detached, and PostNcDestroy runs last because it may delete the
    // object.
    if (message == WM_NCDESTROY) {
        WNDPROC prev = wnd->m_prevProc;
        if (prev) SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(prev));
        wnd->m_prevProc = nullptr;
        wnd->Detach();
        wnd->PostNcDestroy();  // may delete the object
    }
    return result;
}

LRESULT CALLBACK CWnd::StandardWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    CWnd* wnd = FromHandlePermanent(hwnd);
    // Messages for a window with no object (before the hook attaches, or after Detach) get the
    // default procedure.
    if (!wnd) return ::DefWindowProcA(hwnd, message, wParam, lParam);
    return Dispatch(wnd, hwnd, message, wParam, lParam);
}

// ---- CStatic and CButton

BOOL CStatic::Create(LPCSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create("STATIC", text, style, rect, parent, id);
}

BOOL CButton::Create(LPCSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create("BUTTON", text, style, rect, parent, id);
}

// ---- CScrollBar

BOOL CScrollBar::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create("SCROLLBAR", nullptr, style, rect, parent, id);
}

void CScrollBar::GetScrollRange(int* minimum, int* maximum) const {
    int a = 0, b = 0;
    ::GetScrollRange(m_hWnd, SB_CTL, &a, &b);
    // Either out pointer may be null, and only the values asked for are written.
    if (minimum) *minimum = a;
    if (maximum) *maximum = b;
}

// ---- CDialog

CDialog::CDialog(HINSTANCE instance, UINT templateId, HWND parent)
    : m_instance(instance), m_templateId(templateId), m_parent(parent) {}

INT_PTR CDialog::DoModal() {
    // The object travels as the creation parameter, and DialogProc takes it back out on
    // WM_INITDIALOG.
    return DialogBoxParamA(m_instance, MAKEINTRESOURCEA(m_templateId), m_parent, &CDialog::DialogProc,
                           reinterpret_cast<LPARAM>(this));
}

BOOL CDialog::Create(HWND parent) {
    if (m_hWnd) return FALSE;
    // A null argument falls back to the parent given to the constructor.
    HWND hwnd = CreateDialogParamA(m_instance, MAKEINTRESOURCEA(m_templateId), parent ? parent : m_parent,
                                   &CDialog::DialogProc, reinterpret_cast<LPARAM>(this));
    return hwnd != nullptr;
}

BOOL CDialog::OnCommand(WPARAM, LPARAM) {
    return FALSE;
}

LRESULT CDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        // WM_INITDIALOG and WM_COMMAND are answered here and never reach the message map.
        return OnInitDialog();
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK && HIWORD(wParam) == BN_CLICKED) {
            OnOK();
            return TRUE;
        }
        // Unlike IDOK, which needs BN_CLICKED, IDCANCEL is taken with any notification code.
        if (LOWORD(wParam) == IDCANCEL) {
            OnCancel();
            return TRUE;
        }
        return OnCommand(wParam, lParam);
    default:
        break;
    }
    for (const MessageMap* map = GetMessageMap(); map; map = map->base) {
        for (const MessageMapEntry* e = map->entries; e->message; ++e) {
            if (e->message == message) {
                HWND hwnd = m_hWnd;  // the handler may destroy the dialog and delete this object
                LRESULT answer = (this->*(e->handler))(wParam, lParam);
                // Other answers go into DWLP_MSGRESULT, and TRUE tells the dialog manager the
                // message was handled; the IsWindow check skips the write when the handler
                // destroyed the dialog.
                if (DialogReturnsDirectly(message)) return answer;
                if (IsWindow(hwnd)) SetWindowLongPtrA(hwnd, DWLP_MSGRESULT, answer);
                return TRUE;
            }
        }
    }
    return FALSE;  // the dialog manager's own processing
}

INT_PTR CALLBACK CDialog::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    CDialog* dlg = nullptr;
    if (message == WM_INITDIALOG) {
        dlg = reinterpret_cast<CDialog*>(lParam);
        // Messages that arrive before WM_INITDIALOG find no object, and the FALSE below leaves
        // them to the dialog manager.
        if (!dlg || !dlg->Attach(hwnd)) return FALSE;
    } else {
        dlg = static_cast<CDialog*>(FromHandlePermanent(hwnd));
    }
    if (!dlg) return FALSE;
    return static_cast<INT_PTR>(Dispatch(dlg, hwnd, message, wParam, lParam));
}
