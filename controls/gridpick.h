// The grid picker (WGridPicker): a child window of square owner-drawn cells in rows and columns
// with a current cell moved by the mouse and the keys, a vertical scroll bar when there are more
// cells than fit, an optional none item pinned in the top-left cell, a magnifier while the left
// button is down, dragging one cell onto another, and a context menu. It reports to its
// notification window with WM_COMMAND and to its parent with message 1034.
//
// Built on the window objects of platform/mfc: the picker is made with Create (a window of the
// standard class) and belongs to whoever made it. The window class VLR60_GridPicker is only
// registered for dialog templates; an item of that class is a plain window.
#ifndef CONTROLS_GRIDPICK_H
#define CONTROLS_GRIDPICK_H

#include <windows.h>
#include <stdint.h>

#include "controls/gridgeom.h"
#include "platform/mfc/mfcgdi.h"
#include "platform/mfc/mfcmenu.h"
#include "platform/mfc/mfcwnd.h"

#define GRIDPICKER_CLASS_NAME "VLR60_GridPicker"

// Draws one cell of a stand-alone picker into `interior` (coordinates of `dc`).
typedef void(CALLBACK* GridDrawCellFn)(HDC dc, const RECT* interior, int32_t cell, LONG_PTR userData);
// Draws one cell of a drop-down grid: the drop-down control's window, the device context, the
// value of the cell and its interior.
typedef void(CALLBACK* DropDownDrawCellFn)(HWND control, HDC dc, int32_t value, const RECT* interior,
                                           LONG_PTR userData);

// The description a grid picker is set up from, and that a drop-down grid is attached with. The
// first field is read as the reader's own kind of callback.
struct GridDropDownDesc {
    union {
        GridDrawCellFn grid;
        DropDownDrawCellFn dropDown;
    } drawCell;
    LONG_PTR userData;
    int32_t cellSize;  // width and height of a cell, pixels
    uint32_t style;
    int32_t count;     // cells
    int32_t rows;      // 0: as many as the client height holds
    int32_t columns;   // 0: as many as the client width holds
    int32_t first;     // first internal index shown
    HMENU menu;        // context menu, or null
};
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(GridDropDownDesc) == 36, "nine 32-bit fields");
#endif

// Style bits.
enum : uint32_t {
    kGridNumbered = 0x1,     // alone: cells drawn as framed numbers when there is no callback
    kGridFlat = 0x4,         // flat frames
    kGridSunken = 0x8,       // three-dimensional wells (0x4 wins)
    kGridNoneItem = 0x10,    // a none item in the top-left cell
    kGridMagnifier = 0x20,   // magnifier while the left button is down
    kGridDragMode = 0x80,    // dragging a cell onto another asks the parent to move it
    kGridNoAutoScroll = 0x200,
    kGridRightPicks = 0x800,  // right-button releases on a cell's interior are notified
};

// WM_COMMAND codes sent to the notification window.
enum {
    kGridNotifyClick = 1,
    kGridNotifyHover = 2,
    kGridNotifyOther = 3,  // double-click, right-clicks, none-item click
};

// Message 1034 to the parent window and its wParam values.
enum : UINT {
    kGridParentMessage = WM_USER + 10,
    kGridMoveCell = 1035,      // lParam: MAKELPARAM(dragged cell, target cell)
    kGridHoverCell = 1036,     // lParam: the hovered cell
    kGridRelease = 1037,       // lParam: MAKELPARAM(cell, last button)
    kGridReleaseOutside = 1041,  // lParam: GridPointerReport*
    kGridMoveOutside = 1042,     // lParam: GridPointerReport*
};

// What messages 1041 and 1042 point to; valid during the call.
struct GridPointerReport {
    int32_t current;     // cell number
    int32_t lastButton;  // 1 left, 0 right
    int32_t x, y;        // screen coordinates
};

enum { kGridScrollBarId = 201 };

class WGridPicker;

// The magnifier: a pop-up over the pressed cell, drawn larger by the picker's own cell drawing.
class WGridZoom : public CWnd {
public:
    WGridPicker* m_picker = nullptr;
    int32_t m_cell = -1;

    const MessageMap* GetMessageMap() const override { return &messageMap; }
    static const MessageMap messageMap;
    LRESULT OnPaint(WPARAM, LPARAM);
    LRESULT OnEraseBkgnd(WPARAM, LPARAM);
    LRESULT OnMouseActivate(WPARAM, LPARAM);
};

class WGridPicker : public CWnd {
    MFC_DECLARE_DYNCREATE(WGridPicker)

public:
    WGridPicker();
    ~WGridPicker() override;

    int32_t m_zoomShowing = 0;
    int32_t m_zoomOn = 0;
    int32_t m_zoomPercent = 100;
    int32_t m_barMade = 0;
    int32_t m_movedWhilePressed = 1;
    int32_t m_hovered = -1;
    RECT m_layout = {0, 0, 0, 0};
    WGridZoom* m_zoom = nullptr;
    HWND m_notify = nullptr;
    int32_t m_lastButton = 0;
    CMenu m_menu;  // the setup record's menu, not owned
    int32_t m_hasNone = 0;
    int32_t m_noneClicked = 0;
    int32_t m_leftPressed = 0;
    CPen m_pens[5];  // shadow, text, highlight, face, face
    CScrollBar* m_bar = nullptr;
    GridGeometry m_geo;  // cell size, rows, columns, count, first, extra, current, scrolling
    uint32_t m_style = 0;
    int32_t m_frameKind = 0;
    LONG_PTR m_userData = 0;
    GridDrawCellFn m_drawCell = nullptr;
    int32_t m_tracking = 0;
    int32_t m_rightClicked = -1;
    RECT m_client = {0, 0, 0, 0};

    // The picker's own operations, in their table order.
    virtual void DrawNoneItem(HDC dc, const RECT* interior);
    virtual int Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    virtual void SetCellCount(int32_t cells);
    virtual void PrepareDC(HDC dc);
    virtual void PaintCells(HDC dc, const RECT* area);
    virtual void DrawCell(HDC dc, const RECT* interior, int32_t cell);
    virtual void DrawMark(HDC dc, BOOL on);
    virtual int MayMove(int32_t from, int32_t to);
    virtual void GetGridRect(RECT* out);
    virtual void NotifyClick();
    virtual void NotifyHover();
    virtual void NotifyDoubleClick();
    virtual void NotifyRightClick();
    virtual void NotifyNoneRightClick();
    virtual void NotifyNoneClick();
    virtual RECT FitLayout(const RECT& r);
    virtual int32_t HitTest(int32_t x, int32_t y);
    virtual RECT CellRect(int32_t position);

    int Setup(const GridDropDownDesc& desc);
    void SetSelection(int32_t cell);
    int32_t GetCurrentCell() const { return m_geo.current - m_geo.extra; }
    int32_t GetHoveredCell() const { return m_hovered - m_geo.extra; }
    void SetMagnifier(int32_t on, int32_t percent);
    void SetNotifyWindow(HWND wnd) { m_notify = wnd; }
    // Runs a scroll-bar request (SB_* code) as the bar, the keys and the tracking do.
    void Scroll(int code, int32_t thumb = 0);

    const MessageMap* GetMessageMap() const override { return &messageMap; }
    static const MessageMap messageMap;

    LRESULT OnCreate(WPARAM, LPARAM);
    LRESULT OnDestroy(WPARAM, LPARAM);
    LRESULT OnWindowPosChanging(WPARAM, LPARAM);
    LRESULT OnEraseBkgnd(WPARAM, LPARAM);
    LRESULT OnPaint(WPARAM, LPARAM);
    LRESULT OnPrintClient(WPARAM, LPARAM);
    LRESULT OnSetFocus(WPARAM, LPARAM);
    LRESULT OnKillFocus(WPARAM, LPARAM);
    LRESULT OnGetDlgCode(WPARAM, LPARAM);
    LRESULT OnKeyDown(WPARAM, LPARAM);
    LRESULT OnLButtonDown(WPARAM, LPARAM);
    LRESULT OnMouseMove(WPARAM, LPARAM);
    LRESULT OnLButtonUp(WPARAM, LPARAM);
    LRESULT OnLButtonDblClk(WPARAM, LPARAM);
    LRESULT OnRButtonDown(WPARAM, LPARAM);
    LRESULT OnRButtonUp(WPARAM, LPARAM);
    LRESULT OnContextMenu(WPARAM, LPARAM);
    LRESULT OnVScroll(WPARAM, LPARAM);
    LRESULT OnRepaint(WPARAM, LPARAM);
    LRESULT OnSysColorChange(WPARAM, LPARAM);

protected:
    // Position of an internal index in the shown grid, and its cell's interior.
    int32_t PositionOf(int32_t index) const { return GridPositionOf(m_geo, index); }
    RECT InteriorOf(int32_t index);
    void MakePens();
    void Notify(int code);
    void SendToParent(UINT what, LPARAM lParam);
    void ReportPointer(UINT what, POINT clientPoint);
    bool PointInInterior(POINT p, int32_t index);
    void Paint(HDC dc, const RECT& area, bool screen);
    // The sunken well of frame kind 8 around a cell rectangle.
    void DrawWell(HDC dc, const RECT& cell);

    // The current mark and the focus rectangle drawn over it: removed, moved and drawn again.
    void MarkOff(HDC dc);
    void MarkOn(HDC dc);
    void MoveMark(int32_t index);
    void DrawFocus(HDC dc, int32_t index);

    void ShowZoom();
    void MoveZoom(int32_t index);
    void RemoveZoom();

    bool m_markShown = false;
    bool m_focusDrawn = false;
    int32_t m_markIndex = -1;
};

// Registers VLR60_GridPicker for the controls' resource and registration instances; 1 when
// either registration succeeded or the class exists already with this procedure.
int GridPickerRegister();

#endif
