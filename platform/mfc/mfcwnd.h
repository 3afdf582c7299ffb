// A small window-object layer in the manner of MFC 4.2, of our own, for the controls that are
// written as window classes: a CWnd attached to an HWND, a message map walked by WindowProc,
// subclassing of existing windows, and thin CEdit/CStatic/CButton/CComboBox/CDialog kin.
//
// What it offers and nothing more:
//   - CWnd::Attach/Detach keep a permanent HWND -> object link (a window property);
//     FromHandlePermanent finds the object again.
//   - StandardWndProc is the window procedure of every attached window: it dispatches each
//     message to the object's virtual WindowProc, whose default walks the message map chain
//     (GetMessageMap) and falls back to Default(), the window's previous procedure.
//   - After WM_NCDESTROY the object is detached and PostNcDestroy runs (objects that own
//     themselves delete themselves there).
//   - CDialog::DoModal runs a modal dialog from a template resource with the object attached
//     from WM_INITDIALOG on, CDialog::Create a modeless one; OnInitDialog/OnOK/OnCancel are
//     virtual. A dialog's map handlers answer through DWLP_MSGRESULT, except for the messages
//     whose answer a dialog procedure returns itself (WM_CTLCOLOR*, WM_COMPAREITEM,
//     WM_VKEYTOITEM, WM_CHARTOITEM, WM_QUERYDRAGICON): their handlers' results are returned.
//   - Inside a handler, CurrentMessage() and its parameters are the message being handled,
//     in dialogs too; a nested message leaves them as they were for the outer handler.
//   - A handler may destroy its own window even when the object deletes itself in
//     PostNcDestroy: nothing touches the object after that.
//   - Run-time class records (platform/mfc/mfcobj.h): CWnd, CDialog and CPropertyPage carry
//     theirs.
//   - CWnd::CreateEx/Create make a window for the object and attach the object before the
//     window's first message (WM_NCCREATE, WM_CREATE) reaches it, for windows of any class.
//   - PreTranslateMessage: a message taken from the queue can be offered to the objects of its
//     window and of that window's parents before it is dispatched (MfcWalkPreTranslateTree),
//     by any message loop once the thread's pre-translation hook is held (mfcmsg.h).
// C++ exceptions never cross the window procedures: a handler that throws is answered with 0.
#ifndef PLATFORM_MFC_MFCWND_H
#define PLATFORM_MFC_MFCWND_H

#include <windows.h>

#include "platform/mfc/mfcobj.h"

class CWnd;

// A message handler: member of a CWnd-derived class taking (wParam, lParam).
typedef LRESULT (CWnd::*MsgHandler)(WPARAM wParam, LPARAM lParam);

struct MessageMapEntry {
    UINT message;        // 0 ends the table
    MsgHandler handler;
};

struct MessageMap {
    const MessageMap* base;          // the base class's map, or null
    const MessageMapEntry* entries;  // ends with an entry whose message is 0
};

// Turns a derived class's handler into a table entry.
#define MFC_HANDLER(cls, fn) static_cast<MsgHandler>(&cls::fn)

class CWnd : public CObject {
    MFC_DECLARE_DYNAMIC(CWnd)

public:
    CWnd();
    ~CWnd() override;

    HWND m_hWnd;

    HWND GetSafeHwnd() const { return m_hWnd; }

    // Links the object with an existing window without changing the window's procedure.
    BOOL Attach(HWND hwnd);
    HWND Detach();
    // Links the object and makes StandardWndProc the window's procedure; the old procedure
    // becomes the one Default() calls.
    BOOL SubclassWindow(HWND hwnd);
    BOOL SubclassDlgItem(UINT id, HWND parent);

    // Makes a window for this object (which must not have one yet). The object is attached and
    // its procedure installed before the window's first message, so its handlers see
    // WM_NCCREATE and WM_CREATE; FALSE when the window cannot be made (a handler that fails the
    // creation included). Windows of classes of this layer are made for MfcInstance().
    BOOL CreateEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                  int height, HWND parent, HMENU menuOrId, LPVOID param = nullptr);
    // A child window (or, without a parent, a pop-up) with control id `id`.
    BOOL Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id);

    static CWnd* FromHandlePermanent(HWND hwnd);
    static LRESULT CALLBACK StandardWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    virtual const MessageMap* GetMessageMap() const;
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual void PostNcDestroy();
    // A queued message for this window or one of its children, before it is dispatched; TRUE
    // takes it (it is then not dispatched). The default takes nothing.
    virtual BOOL PreTranslateMessage(MSG* msg);

    // The current message given to the previous procedure.
    LRESULT Default();
    LRESULT CallDefault(UINT message, WPARAM wParam, LPARAM lParam);

    // The message being dispatched to this object (valid inside a handler).
    UINT CurrentMessage() const { return m_msg; }
    WPARAM CurrentWParam() const { return m_wParam; }
    LPARAM CurrentLParam() const { return m_lParam; }

    // Owner used by the controls (not the window's system owner).
    void SetOwner(CWnd* owner) { m_owner = owner; }
    CWnd* GetOwner() const { return m_owner; }

    HWND GetParentHwnd() const { return ::GetParent(m_hWnd); }
    LRESULT SendMsg(UINT m, WPARAM w = 0, LPARAM l = 0) const { return ::SendMessageA(m_hWnd, m, w, l); }
    int GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }

    static const MessageMap messageMap;

protected:
    WNDPROC m_prevProc;
    CWnd* m_owner;

    // Gives one message of `hwnd` to the object's WindowProc with the current message set and
    // restored afterwards; after WM_NCDESTROY it detaches the object and calls PostNcDestroy.
    // The object is left alone once it has been deleted inside the call.
    static LRESULT Dispatch(CWnd* wnd, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

private:
    // One message being handled by the object; the innermost is m_dispatch. The destructor
    // marks every open one, so that the calls unwinding through them leave the object alone.
    struct DispatchFrame {
        DispatchFrame* outer;
        bool objectAlive;
    };

    UINT m_msg;
    WPARAM m_wParam;
    LPARAM m_lParam;
    DispatchFrame* m_dispatch;

    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;
};

// Thin kin of CWnd: the names the controls use for their child objects.
class CStatic : public CWnd {
public:
    // A static control with that text, style and rectangle inside `parent`.
    BOOL Create(LPCSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id = 0xFFFF);
};
class CEdit : public CWnd {};
class CComboBox : public CWnd {};

// A push button, check box or other button control.
class CButton : public CWnd {
public:
    BOOL Create(LPCSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id);
};

// A scroll-bar control.
class CScrollBar : public CWnd {
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    int GetScrollPos() const { return ::GetScrollPos(m_hWnd, SB_CTL); }
    int SetScrollPos(int pos, BOOL redraw = TRUE) { return ::SetScrollPos(m_hWnd, SB_CTL, pos, redraw); }
    void GetScrollRange(int* minimum, int* maximum) const;
    void SetScrollRange(int minimum, int maximum, BOOL redraw = TRUE) {
        ::SetScrollRange(m_hWnd, SB_CTL, minimum, maximum, redraw);
    }
    void ShowScrollBar(BOOL show = TRUE) { ::ShowScrollBar(m_hWnd, SB_CTL, show); }
};

// A modal or modeless dialog from a template resource.
class CDialog : public CWnd {
    MFC_DECLARE_DYNAMIC(CDialog)

public:
    CDialog(HINSTANCE instance, UINT templateId, HWND parent);
    // Returns the value given to EndDialog, or -1 when the dialog cannot be made.
    INT_PTR DoModal();
    // Makes the dialog modeless, owned by (or, for a child template, inside) `parent`, or the
    // parent given to the constructor when that is null; FALSE when it cannot be made. The
    // object is attached from WM_INITDIALOG on; DestroyWindow ends it.
    BOOL Create(HWND parent = nullptr);
    void EndDialog(INT_PTR result) { ::EndDialog(m_hWnd, result); }

    virtual BOOL OnInitDialog() { return TRUE; }
    virtual void OnOK() { EndDialog(IDOK); }
    virtual void OnCancel() { EndDialog(IDCANCEL); }
    // Commands other than IDOK and IDCANCEL; return TRUE when handled.
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    HINSTANCE m_instance;
    UINT m_templateId;
    HWND m_parent;

private:
    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
};

// A page of a property sheet: a child dialog from its own template (made with Create(sheet))
// inside the sheet, which holds the OK and Cancel buttons. Controls on a page tell it from a
// plain child dialog by its run-time class.
class CPropertyPage : public CDialog {
    MFC_DECLARE_DYNAMIC(CPropertyPage)

public:
    CPropertyPage(HINSTANCE instance, UINT templateId) : CDialog(instance, templateId, nullptr) {}
};

#endif
