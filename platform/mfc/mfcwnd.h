// A small window-object layer in the manner of MFC 4.2, of our own, for the controls that are
// written as window classes: a CWnd attached to an HWND, a message map walked by WindowProc,
// subclassing of existing windows, and thin CEdit/CStatic/CComboBox/CDialog kin.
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
//     from WM_INITDIALOG on; OnInitDialog/OnOK/OnCancel are virtual.
// C++ exceptions never cross the window procedures: a handler that throws is answered with 0.
#ifndef PLATFORM_MFC_MFCWND_H
#define PLATFORM_MFC_MFCWND_H

#include <windows.h>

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

class CWnd {
public:
    CWnd();
    virtual ~CWnd();

    HWND m_hWnd;

    HWND GetSafeHwnd() const { return m_hWnd; }

    // Links the object with an existing window without changing the window's procedure.
    BOOL Attach(HWND hwnd);
    HWND Detach();
    // Links the object and makes StandardWndProc the window's procedure; the old procedure
    // becomes the one Default() calls.
    BOOL SubclassWindow(HWND hwnd);
    BOOL SubclassDlgItem(UINT id, HWND parent);

    static CWnd* FromHandlePermanent(HWND hwnd);
    static LRESULT CALLBACK StandardWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    virtual const MessageMap* GetMessageMap() const;
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual void PostNcDestroy();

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

private:
    UINT m_msg;
    WPARAM m_wParam;
    LPARAM m_lParam;

    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;
};

// Thin kin of CWnd: the names the controls use for their child objects.
class CStatic : public CWnd {};
class CEdit : public CWnd {};
class CComboBox : public CWnd {};

// A modal dialog from a template resource.
class CDialog : public CWnd {
public:
    CDialog(HINSTANCE instance, UINT templateId, HWND parent);
    // Returns the value given to EndDialog, or -1 when the dialog cannot be made.
    INT_PTR DoModal();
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

#endif
