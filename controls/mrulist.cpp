// The row of recent values every drop-down grid carries, its release table, and the
// recent-colour strip (WMruCtrl) whose recent cells fill its width.
#include "controls/dropgrid.h"

#include <string.h>
#include <windowsx.h>

#include <initializer_list>
#include <new>

// The strip is a drop-down grid: its record names that class as its base, so the dialog functions
// (GridDropDownGetSel and the others) take it for one.
MFC_IMPLEMENT_DYNCREATE(WMruCtrl, WDropDnGrid)

namespace {

// Widens a 32-bit value into a pointer-sized key for m_release. ReleaseAll casts the keys back to
// int32_t the same way.
void* KeyOf(int32_t value) {
    return reinterpret_cast<void*>(static_cast<intptr_t>(value));
}

// Leaves the DC's current position at (x1, y1).
void Line(HDC dc, int x0, int y0, int x1, int y1) {
    MoveToEx(dc, x0, y0, nullptr);
    LineTo(dc, x1, y1);
}

// The sunken frame of a strip cell (a, b)-(c, d).
void SunkenFrame(HDC dc, const RECT& cell) {
    const int a = cell.left, b = cell.top, c = cell.right, d = cell.bottom;
    // Saving the DC lets RestoreDC put back whatever pen and brush were selected. That happens
    // before the four pens are deleted, so none of them is still selected in the DC when it is
    // freed.
    const int saved = SaveDC(dc);
    HPEN shadow = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
    HPEN text = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNTEXT));
    HPEN face = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNFACE));
    HPEN light = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNHIGHLIGHT));
    // Shadow runs on the outer left and top edges and dark text on the inner left and top. Face
    // and highlight fill the inner and outer bottom and right edges, which gives the sunken look.
    SelectObject(dc, shadow);
    MoveToEx(dc, a, d - 2, nullptr);
    LineTo(dc, a, b);
    LineTo(dc, c - 1, b);
    SelectObject(dc, text);
    MoveToEx(dc, a + 1, d - 3, nullptr);
    LineTo(dc, a + 1, b + 1);
    LineTo(dc, c - 2, b + 1);
    SelectObject(dc, face);
    MoveToEx(dc, a + 1, d - 2, nullptr);
    LineTo(dc, c - 3, d - 2);
    LineTo(dc, c - 3, b);
    SelectObject(dc, light);
    MoveToEx(dc, a, d - 1, nullptr);
    LineTo(dc, c - 2, d - 1);
    LineTo(dc, c - 2, b - 1);
    // With a null brush, Rectangle only outlines the area one pixel outside the cell in
    // button-face colour, covering what was there before.
    SelectObject(dc, face);
    SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, a - 1, b - 1, c, d + 1);
    RestoreDC(dc, saved);
    DeleteObject(shadow);
    DeleteObject(text);
    DeleteObject(face);
    DeleteObject(light);
}

}  // namespace

// ---- The row

void WDropDnGrid::SetSelection(int32_t value, BOOL notify) {
    // The value is stored before any notification, so a pick handler already sees the new
    // selection.
    m_value = value;
    if (notify) {
        if (value == kDropValueNoneItem)
            SendNonePick();
        else
            SendPick();
    }
    // A value already in the row does not move. Only caller-defined values, those at or below
    // kDropValueOwn, are redrawn.
    if (RecentRowHas(m_recent, m_recentCount, value)) {
        // The row stays; a value of the caller's own may look different now.
        if (value <= kDropValueOwn) Repaint();
        return;
    }
    // Entry 0, which the code takes as the oldest, is handed to the release handler only when
    // m_release holds a key for it. m_released names the value, and m_releasing is 1 only while
    // SendRelease runs.
    if (m_recentCount > 0) {
        void* datum = nullptr;
        const int32_t oldest = m_recent[0];
        if (m_release.Lookup(KeyOf(oldest), datum)) {
            m_released = oldest;
            m_releasing = 1;
            SendRelease();
            m_releasing = 0;
            m_release.RemoveKey(KeyOf(oldest));
        }
    }
    RecentRowPush(m_recent, m_recentCount, value);
    Repaint();
}

// Returns 0 for a negative count, for a null array with a positive count, or when allocation
// fails; in each of those cases the old row stays. A count of 0 leaves a null row. The caller
// keeps its array, since the values are copied.
int WDropDnGrid::SetRow(const int32_t* values, int32_t count) {
    if (count < 0 || (count > 0 && !values)) return 0;
    int32_t* row = nullptr;
    if (count > 0) {
        row = new (std::nothrow) int32_t[count];
        if (!row) return 0;
        memcpy(row, values, sizeof(int32_t) * static_cast<size_t>(count));
    }
    // The old row is freed only after the new one exists, so a failed allocation never leaves the
    // grid without a row.
    delete[] m_recent;
    m_recent = row;
    m_recentCount = count;
    Repaint();
    return 1;
}

int32_t WDropDnGrid::RecentHit(int32_t x, int32_t y) {
    RECT client;
    GetClientRect(m_hWnd, &client);
    // Uses the same inner rectangle as DrawRow. Changing one of the two calculations alone would
    // make hits miss the painted faces.
    const RECT inner = DropDownInnerRect(client, GetSystemMetrics(SM_CYVSCROLL));
    return RecentRowHit(inner, m_desc.cellSize, m_recent, m_recentCount, x, y);
}

void WDropDnGrid::DrawCross(HDC dc, const RECT& r) {
    const int saved = SaveDC(dc);
    // The white fill is drawn with a null pen, so it has no border. Each diagonal is then drawn
    // twice: a 2-pixel face-coloured line, then a 1-pixel text-coloured line on top of it.
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    SelectObject(dc, GetStockObject(NULL_PEN));
    Rectangle(dc, r.left, r.top, r.right, r.bottom);
    HPEN wide = CreatePen(PS_INSIDEFRAME, 2, GetSysColor(COLOR_BTNFACE));
    HPEN thin = CreatePen(PS_INSIDEFRAME, 1, GetSysColor(COLOR_BTNTEXT));
    for (HPEN pen : {wide, thin}) {
        // A pen that could not be created is skipped. The cross is then drawn with only the other
        // pen.
        if (!pen) continue;
        SelectObject(dc, pen);
        Line(dc, r.left + 1, r.top + 1, r.right - 2, r.bottom - 2);
        Line(dc, r.left + 1, r.bottom - 2, r.right - 2, r.top + 1);
    }
    RestoreDC(dc, saved);
    if (wide) DeleteObject(wide);
    if (thin) DeleteObject(thin);
}

void WDropDnGrid::DrawRow(HDC dc) {
    RECT client;
    GetClientRect(m_hWnd, &client);
    const RECT inner = DropDownInnerRect(client, GetSystemMetrics(SM_CYVSCROLL));
    // Each face is outlined with whatever pen and brush the caller selected into dc. The cross is
    // inset only on the left and top, while other cells are inset by one pixel on every side.
    for (int32_t i = 0; i < m_recentCount; ++i) {
        const RECT cell = RecentFaceCell(inner, m_recentCount, i);
        Rectangle(dc, cell.left, cell.top, cell.right, cell.bottom);
        if (m_recent[i] == kDropValueNoneItem) {
            const RECT r = {cell.left + 1, cell.top + 1, cell.right, cell.bottom};
            DrawCross(dc, r);
        } else {
            const RECT r = {cell.left + 1, cell.top + 1, cell.right - 1, cell.bottom - 1};
            DrawRecentCell(dc, &r, m_recent[i]);
        }
    }
}

// Sends one release per key in m_release, framed by m_released and m_releasing just as in
// SetSelection. RemoveAll runs after the walk, so no entry is removed under the running position.
void WDropDnGrid::ReleaseAll() {
    MFC_POSITION pos = m_release.GetStartPosition();
    while (pos) {
        void *key = nullptr, *datum = nullptr;
        m_release.GetNextAssoc(pos, key, datum);
        m_released = static_cast<int32_t>(reinterpret_cast<intptr_t>(key));
        m_releasing = 1;
        SendRelease();
        m_releasing = 0;
    }
    m_release.RemoveAll();
}

// ---- The recent-colour strip

void WMruCtrl::GetPressRect(RECT* out) {
    // The press area is exactly the arrow rectangle.
    GetArrowRect(out);
}

void WMruCtrl::Paint(HDC dc) {
    RECT client, strip;
    GetClientRect(m_hWnd, &client);
    GetArrowRect(&strip);
    // m_face keeps the press rectangle from the latest paint.
    GetPressRect(&m_face);
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
    RECT area = client;
    // The raised edge stops one pixel short of the arrow, leaving a gap between the cell area and
    // the arrow's own edge.
    area.right = strip.left - 1;
    DrawEdge(dc, &area, EDGE_RAISED, BF_SOFT | BF_RECT);
    for (int32_t i = 0; i < m_recentCount; ++i) {
        const RECT cell = RecentStripCell(client, m_desc.cellSize, i);
        SunkenFrame(dc, cell);
        const RECT interior = RecentStripInterior(cell);
        if (m_recent[i] == kDropValueNoneItem)
            DrawCross(dc, interior);
        else
            DrawCell(dc, &interior, m_recent[i]);
    }
    const bool enabled = IsWindowEnabled(m_hWnd) != 0;
    RECT face = strip;
    DrawEdge(dc, &face, EDGE_RAISED, BF_SOFT | BF_RECT);
    DrawArrow(dc, strip, enabled ? 1 : 0);
}

LRESULT WMruCtrl::OnSize(WPARAM, LPARAM lParam) {
    const int32_t width = LOWORD(lParam), height = HIWORD(lParam);
    // m_lastWidth holds the fitted width. The WM_SIZE caused by the SetWindowPos below therefore
    // arrives with width equal to m_lastWidth and an unchanged height, and returns here instead of
    // resizing again.
    if (!IsWindowVisible(m_hWnd) || (width == m_lastWidth && height == m_lastHeight)) return Default();
    const int32_t arrow = GetSystemMetrics(SM_CYVSCROLL);
    const int32_t cells = RecentStripCells(width, arrow, m_desc.cellSize);
    int32_t* row = new (std::nothrow) int32_t[cells];
    if (row) {
        // The row holds the cell indexes 0..cells-1. SetRow copies them, so the temporary array is
        // freed right away. If allocation fails, the row stays as it was.
        for (int32_t i = 0; i < cells; ++i) row[i] = i;
        SetRow(row, cells);
        delete[] row;
    }
    // The grid keeps at least 3 columns: 2 cells still give 3 columns.
    m_desc.columns = cells < 3 ? 3 : cells;
    const int32_t fitted = RecentStripWidth(cells, arrow, m_desc.cellSize);
    m_lastWidth = fitted;
    m_lastHeight = height;
    if (fitted != width) {
        RECT w;
        GetWindowRect(m_hWnd, &w);
        // Window width minus client width is the non-client border. For example, a window 130 wide
        // with client 126 has a frame of 4, so a fitted width of 120 resizes the window to 124.
        const int32_t frame = (w.right - w.left) - width;  // whatever border the window has
        SetWindowPos(m_hWnd, nullptr, 0, 0, fitted + frame, w.bottom - w.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    return Default();
}

LRESULT WMruCtrl::OnContextMenu(WPARAM wParam, LPARAM lParam) {
    // With kDropRightPicks set, a right click on a cell interior goes to Default instead of the
    // grid's menu handler. Clicks elsewhere still reach WDropDnGrid::OnContextMenu.
    if (m_desc.style & kDropRightPicks) {
        POINT p = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        ScreenToClient(m_hWnd, &p);
        RECT client;
        GetClientRect(m_hWnd, &client);
        for (int32_t i = 0; i < m_recentCount; ++i) {
            const RECT interior = RecentStripInterior(RecentStripCell(client, m_desc.cellSize, i));
            if (PtInRect(&interior, p)) return Default();
        }
    }
    return WDropDnGrid::OnContextMenu(wParam, lParam);
}

const MessageMapEntry kMruCtrlEntries[] = {
    {WM_SIZE, MFC_HANDLER(WMruCtrl, OnSize)},
    {WM_CONTEXTMENU, MFC_HANDLER(WMruCtrl, OnContextMenu)},
    {0, nullptr},
};
// Chaining to WDropDnGrid's map lets every other message reach the grid's handlers.
const MessageMap WMruCtrl::messageMap = {&WDropDnGrid::messageMap, kMruCtrlEntries};
