// Drop-down grids: a push-button-like dialog control that shows the current value of a choice
// beside a drop-down arrow and opens a popup grid of all the choices (a grid picker, optionally
// followed by an "Others..." button); a row of recently picked values is drawn in its face.
// Cells are drawn by the caller's callback. The control reports to its notification window
// (the dialog) with WM_COMMAND codes 1 to 12.
//
// Values: 0 and above a cell of the grid; -1 none; -2 the grid's none item (drawn crossed out);
// -3 and below a value of the caller's own, drawn by the caller's callback.
//
// A dialog item of the class VLR60_MruControl (MruControlRegister) is turned into a drop-down
// grid by GridDropDownAttach; the object lives as long as the item. One popup is open at a time
// in the module.
#ifndef CONTROLS_DROPGRID_H
#define CONTROLS_DROPGRID_H

#include <windows.h>
#include <stdint.h>

#include "controls/dropgeom.h"
#include "controls/gridpick.h"
#include "platform/mfc/mfccoll.h"
#include "platform/mfc/mfcmenu.h"
#include "platform/mfc/mfcwnd.h"

#define MRUCONTROL_CLASS_NAME "VLR60_MruControl"

// Values.
enum : int32_t {
    kDropValueNone = -1,
    kDropValueNoneItem = -2,
    kDropValueOwn = -3,
};

// Style bits read by the drop-down itself (the rest are the popup grid's, gridpick.h).
enum : uint32_t {
    kDropMagnifier = 0x20,
    kDropOthersButton = 0x400,
    kDropRightPicks = 0x800,
    kDropPopupStyleMask = 0x9FD,  // what the popup's grid keeps of the style
};

// WM_COMMAND codes sent to the notification window.
enum {
    kDropNotifyPick = 1,
    kDropNotifyHover = 2,
    kDropNotifyDoubleClick = 3,
    kDropNotifyClosed = 4,
    kDropNotifyOpening = 5,
    kDropNotifyRightPick = 8,
    kDropNotifyNoneRightPick = 9,
    kDropNotifyNonePick = 10,
    kDropNotifyOthers = 11,
    kDropNotifyRelease = 12,
};

// Commands the popup posts to its drop-down, and the popup's children.
enum {
    kDropCommandOthers = 11,
    kDropCommandClosed = 12,
    kDropGridId = 154,
    kDropButtonId = 177,
    kIdsOthers = 21774,  // "Others..."
};

class WMruDropDn;
class WGridDropDn;

// The drop-down control.
class WDropDnGrid : public CWnd {
    MFC_DECLARE_DYNCREATE(WDropDnGrid)

public:
    WDropDnGrid();
    ~WDropDnGrid() override;

    HWND m_notify = nullptr;
    int32_t m_value = 0;
    int32_t m_rightClicked = -1;
    int32_t m_hovered = -1;
    uint32_t m_popupStyle = 0;
    RECT m_face = {0, 0, 0, 0};
    RECT m_press = {0, 0, 0, 0};
    int32_t m_autoDelete = 0;
    int32_t m_zoomOn = 0;
    int32_t m_zoomPercent = 0;
    int32_t m_released = -1;
    int32_t m_releasing = 0;
    int32_t m_maxRows = 0;
    int32_t m_faceState = 1;  // 1 up, 2 pressed or open
    int32_t* m_recent = nullptr;
    int32_t m_recentCount = 0;
    GridDropDownDesc m_desc = {};
    CMenu m_menu;            // the descriptor's menu, not owned
    CMapPtrToPtr m_release;  // value -> the caller's datum

    // The control's own operations, in their table order.
    virtual void GetArrowRect(RECT* out);
    virtual void GetPressRect(RECT* out);
    virtual void SendPick();
    virtual void SendRightPick();
    virtual void SendHover();
    virtual void SendDoubleClick();
    virtual void SendClosed();
    virtual void SendOpening();
    virtual void SendNoneRightPick();
    virtual void SendNonePick();
    virtual void SendRelease();
    virtual void DrawCell(HDC dc, const RECT* interior, int32_t value);
    virtual void DrawRecentCell(HDC dc, const RECT* interior, int32_t value);
    virtual BOOL CreateChild(const RECT& rect, CWnd* parent, UINT id);
    virtual void SendOthers();
    virtual int SendOthersOk();
    // Paints the whole control into `dc`.
    virtual void Paint(HDC dc);

    // Makes the window (of the standard class) for a control made in code: the parent becomes
    // the notification window, the id is set and the window text becomes "Others...".
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    // Takes a copy of the descriptor; 1.
    int Setup(const GridDropDownDesc& desc);

    // ---- The recent row (mrulist.cpp)
    // The value becomes current; with `notify` code 10 (for -2) or 1 is sent first; then the
    // value enters the row unless it is there already.
    void SetSelection(int32_t value, BOOL notify);
    // Replaces the row with a copy; 0 when memory runs out (the row is then unchanged).
    int SetRow(const int32_t* values, int32_t count);
    int32_t RecentHit(int32_t x, int32_t y);
    void DrawRow(HDC dc);
    // The crossed-out white square of the none item.
    static void DrawCross(HDC dc, const RECT& r);
    // Announces every release-table entry with code 12 and empties the table.
    void ReleaseAll();
    int32_t RowCell(int32_t i) const { return (i >= 0 && i < m_recentCount) ? m_recent[i] : -1; }

    // ---- The popup
    // Opens the popup under (or above) the control; 0 when it cannot be made.
    int OpenPopup();
    // The close operation: when a popup is open in the module, its window and object go, this
    // control's face comes up and code 4 is sent.
    void ClosePopup();
    // A press on the face or the keys that open: closes the module's open popup, or opens
    // this control's.
    void PressFace();
    // A new cell count; the open popup of this control takes it too.
    void SetCount(int32_t count);
    WMruDropDn* OwnPopup() const;

    const MessageMap* GetMessageMap() const override { return &messageMap; }
    static const MessageMap messageMap;
    void PostNcDestroy() override;

    LRESULT OnPaint(WPARAM, LPARAM);
    LRESULT OnPrintClient(WPARAM, LPARAM);
    LRESULT OnEraseBkgnd(WPARAM, LPARAM);
    LRESULT OnDestroy(WPARAM, LPARAM);
    LRESULT OnLButtonDown(WPARAM, LPARAM);
    LRESULT OnLButtonUp(WPARAM, LPARAM);
    LRESULT OnLButtonDblClk(WPARAM, LPARAM);
    LRESULT OnRButtonUp(WPARAM, LPARAM);
    LRESULT OnMouseMove(WPARAM, LPARAM);
    LRESULT OnContextMenu(WPARAM, LPARAM);
    LRESULT OnGetDlgCode(WPARAM, LPARAM);
    LRESULT OnKeyDown(WPARAM, LPARAM);
    LRESULT OnSysKeyDown(WPARAM, LPARAM);
    LRESULT OnRepaint(WPARAM, LPARAM);
    LRESULT OnCommand(WPARAM, LPARAM);

protected:
    void Send(int code);
    void Repaint();
    // The arrow in one of its states: 1 up, 2 pressed, 0 disabled.
    void DrawArrow(HDC dc, const RECT& strip, int state);
    // The popup's object goes without notification (this control is going).
    void DropPopup();
};

// What GridDropDownAttach makes: a drop-down whose cells the caller's callback draws.
class WCbDropDnGrid : public WDropDnGrid {
public:
    DropDownDrawCellFn m_callback = nullptr;
    void DrawCell(HDC dc, const RECT* interior, int32_t value) override;
};

// The recent-colour strip: a row of recent cells filling its width that are picked by a click,
// and the arrow strip that opens the popup.
class WMruCtrl : public WDropDnGrid {
    MFC_DECLARE_DYNCREATE(WMruCtrl)

public:
    int32_t m_lastWidth = 0;
    int32_t m_lastHeight = 0;

    void GetPressRect(RECT* out) override;
    void Paint(HDC dc) override;

    const MessageMap* GetMessageMap() const override { return &messageMap; }
    static const MessageMap messageMap;
    LRESULT OnSize(WPARAM, LPARAM);
    LRESULT OnContextMenu(WPARAM, LPARAM);
};

// The "Others..." button of the popup.
class WDropDnButton : public CButton {
public:
    WMruDropDn* m_popup = nullptr;
    BOOL PreTranslateMessage(MSG* msg) override;

    const MessageMap* GetMessageMap() const override { return &messageMap; }
    static const MessageMap messageMap;
    LRESULT OnKeyDown(WPARAM, LPARAM);
};

// The popup: a grid of all the choices and, with style 0x400, the "Others..." button.
class WMruDropDn : public CWnd {
    MFC_DECLARE_DYNCREATE(WMruDropDn)

public:
    WMruDropDn();
    ~WMruDropDn() override;

    int32_t m_zoomOn = 0;
    int32_t m_zoomPercent = 0;
    uint32_t m_gridStyle = 0;
    WDropDnGrid* m_owner = nullptr;  // null once the owner has gone
    int32_t m_closeOnDeactivate = 1;
    WGridDropDn* m_grid = nullptr;
    WDropDnButton m_button;
    HFONT m_font = nullptr;
    GridDropDownDesc m_desc = {};

    BOOL PreTranslateMessage(MSG* msg) override;
    // Makes the popup window with that screen rectangle, owned by `owner`'s window; FALSE when
    // the window or its grid cannot be made.
    virtual BOOL CreatePopup(const RECT& rect, WDropDnGrid* owner);

    // Posts WM_CLOSE to the popup.
    void Close();
    // Moves the focus from one tab stop of the popup to the other.
    void FocusNext(HWND from);
    // The window's size when it was made (before it was fitted to its grid).
    SIZE CreatedSize() const { return m_created; }

    const MessageMap* GetMessageMap() const override { return &messageMap; }
    static const MessageMap messageMap;
    void PostNcDestroy() override;

    LRESULT OnCreate(WPARAM, LPARAM);
    LRESULT OnDestroy(WPARAM, LPARAM);
    LRESULT OnActivate(WPARAM, LPARAM);
    LRESULT OnActivateApp(WPARAM, LPARAM);
    LRESULT OnNcHitTest(WPARAM, LPARAM);
    LRESULT OnMouseActivate(WPARAM, LPARAM);
    LRESULT OnCommand(WPARAM, LPARAM);

    // Set when the owner went while the popup's window was still up: the object deletes itself
    // with its window.
    bool m_orphan = false;

private:
    HWND m_ownerWnd = nullptr;
    bool m_hookHeld = false;
    SIZE m_created = {0, 0};
};

// The grid inside the popup: its cells are drawn by the owner drop-down, its picks go to it.
class WGridDropDn : public WGridPicker {
    MFC_DECLARE_DYNCREATE(WGridDropDn)

public:
    WDropDnGrid* m_owner = nullptr;
    WMruDropDn* m_popup = nullptr;

    BOOL PreTranslateMessage(MSG* msg) override;
    void DrawCell(HDC dc, const RECT* interior, int32_t cell) override;
    void NotifyClick() override;
    void NotifyHover() override;
    void NotifyDoubleClick() override;
    void NotifyRightClick() override;
    void NotifyNoneRightClick() override;
    void NotifyNoneClick() override;

    // Picks the current cell (Enter) and closes the popup.
    void PickCurrent();

    const MessageMap* GetMessageMap() const override { return &messageMap; }
    static const MessageMap messageMap;
    LRESULT OnKeyDown(WPARAM, LPARAM);
    LRESULT OnMouseActivate(WPARAM, LPARAM);
    LRESULT OnContextMenu(WPARAM, LPARAM);

private:
    // A value reaches the owner as a pick (with notification) and the popup closes.
    void Deliver(int32_t value);
};

// The module's open popup, or null.
WMruDropDn* DropDownOpenPopup();

// Seam for the window system's deactivations of the popup, which other programs cause too:
// asked whether one is acted on (WM_ACTIVATE in favour of `other`, or WM_ACTIVATEAPP with
// `other` null). Null, the default, acts on every one.
typedef bool (*DropDownDeactivationFilterFn)(HWND popup, HWND other, UINT message);
void DropDownSetDeactivationFilter(DropDownDeactivationFilterFn fn);

// Registers VLR60_MruControl for the controls' resource and registration instances; 1 when
// either registration succeeded or the class exists already with this procedure.
int MruControlRegister();

// The function interface of the dialogs.
int GridDropDownAttach(const GridDropDownDesc* desc, HWND dialog, int id);
int GridDropDownGetSel(HWND item);
int GridDropDownSetSel(HWND item, int value);
void GridDropDownSetCount(HWND item, int count);

#endif
