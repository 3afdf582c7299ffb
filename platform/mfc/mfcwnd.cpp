#include "platform/mfc/mfcwnd.h"

namespace {

// The window property that holds a window's permanent object.
const char kObjectProp[] = "QMfcWndObject";

}  // namespace

const MessageMapEntry kCWndEntries[] = {{0, nullptr}};
const MessageMap CWnd::messageMap = {nullptr, kCWndEntries};

CWnd::CWnd() : m_hWnd(nullptr), m_prevProc(nullptr), m_owner(nullptr), m_msg(0), m_wParam(0), m_lParam(0) {}

CWnd::~CWnd() {
    if (m_hWnd) {
        // An object that dies before its window leaves the window to the previous procedure.
        if (m_prevProc && reinterpret_cast<WNDPROC>(GetWindowLongPtrA(m_hWnd, GWLP_WNDPROC)) == StandardWndProc)
            SetWindowLongPtrA(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_prevProc));
        Detach();
    }
}

BOOL CWnd::Attach(HWND hwnd) {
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
    if (old == StandardWndProc) old = nullptr;
    m_prevProc = old;
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, HWND parent) {
    HWND item = GetDlgItem(parent, static_cast<int>(id));
    return item ? SubclassWindow(item) : FALSE;
}

CWnd* CWnd::FromHandlePermanent(HWND hwnd) {
    if (!hwnd) return nullptr;
    return reinterpret_cast<CWnd*>(GetPropA(hwnd, kObjectProp));
}

const MessageMap* CWnd::GetMessageMap() const {
    return &messageMap;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    for (const MessageMap* map = GetMessageMap(); map; map = map->base) {
        for (const MessageMapEntry* e = map->entries; e->message; ++e) {
            if (e->message == message) return (this->*(e->handler))(wParam, lParam);
        }
    }
    return CallDefault(message, wParam, lParam);
}

void CWnd::PostNcDestroy() {}

LRESULT CWnd::Default() {
    return CallDefault(m_msg, m_wParam, m_lParam);
}

LRESULT CWnd::CallDefault(UINT message, WPARAM wParam, LPARAM lParam) {
    if (m_prevProc) return CallWindowProcA(m_prevProc, m_hWnd, message, wParam, lParam);
    return ::DefWindowProcA(m_hWnd, message, wParam, lParam);
}

LRESULT CALLBACK CWnd::StandardWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    CWnd* wnd = FromHandlePermanent(hwnd);
    if (!wnd) return ::DefWindowProcA(hwnd, message, wParam, lParam);
    // Nested messages keep the outer message for the outer handler's Default().
    UINT savedMsg = wnd->m_msg;
    WPARAM savedW = wnd->m_wParam;
    LPARAM savedL = wnd->m_lParam;
    wnd->m_msg = message;
    wnd->m_wParam = wParam;
    wnd->m_lParam = lParam;
    LRESULT result = 0;
    try {
        result = wnd->WindowProc(message, wParam, lParam);
    } catch (...) {
        result = 0;
    }
    if (message == WM_NCDESTROY) {
        WNDPROC prev = wnd->m_prevProc;
        if (prev) SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(prev));
        wnd->m_prevProc = nullptr;
        wnd->Detach();
        wnd->PostNcDestroy();
        return result;
    }
    wnd->m_msg = savedMsg;
    wnd->m_wParam = savedW;
    wnd->m_lParam = savedL;
    return result;
}

// ---- CDialog

CDialog::CDialog(HINSTANCE instance, UINT templateId, HWND parent)
    : m_instance(instance), m_templateId(templateId), m_parent(parent) {}

INT_PTR CDialog::DoModal() {
    return DialogBoxParamA(m_instance, MAKEINTRESOURCEA(m_templateId), m_parent, &CDialog::DialogProc,
                           reinterpret_cast<LPARAM>(this));
}

BOOL CDialog::OnCommand(WPARAM, LPARAM) {
    return FALSE;
}

LRESULT CDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        return OnInitDialog();
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK && HIWORD(wParam) == BN_CLICKED) {
            OnOK();
            return TRUE;
        }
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
                SetWindowLongPtrA(m_hWnd, DWLP_MSGRESULT, (this->*(e->handler))(wParam, lParam));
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
        if (!dlg || !dlg->Attach(hwnd)) return FALSE;
    } else {
        dlg = static_cast<CDialog*>(FromHandlePermanent(hwnd));
    }
    if (!dlg) return FALSE;
    INT_PTR result = FALSE;
    try {
        result = static_cast<INT_PTR>(dlg->WindowProc(message, wParam, lParam));
    } catch (...) {
        result = FALSE;
    }
    if (message == WM_NCDESTROY) {
        dlg->Detach();
        dlg->PostNcDestroy();
    }
    return result;
}
