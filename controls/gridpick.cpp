/*
 * WGridPicker is a window that shows a GridGeometry grid of owner-drawn cells, with an optional
 * none item, a child vertical scroll bar and an optional magnifier popup (WGridZoom). The layout
 * arithmetic lives in the gridgeom functions; this window turns messages into those calls and
 * repaints. The mark on the current cell and the focus rectangle are drawn incrementally and
 * tracked by m_markShown and m_focusDrawn. Every change of current cell or scroll therefore runs
 * MarkOff, the change, then MarkOn on a prepared device context. Setup must follow window
 * creation, and results go to m_notify as WM_COMMAND and to the parent window as
 * kGridParentMessage.
 */
#include "controls/gridpick.h"

#include <stdio.h>
#include <windowsx.h>

#include <new>

#include "controls/ctlinit.h"
#include "platform/mfc/mfcclass.h"

namespace {

// Indexes into m_pens; kPenFace and kPenFace2 hold the same colour.
enum { kPenShadow = 0, kPenText, kPenHighlight, kPenFace, kPenFace2 };

// A 1-pixel outline with no fill.
void Outline(HDC dc, HPEN pen, int left, int top, int right, int bottom) {
    // The previous pen and brush are put back, so callers find their DC unchanged.
    HGDIOBJ oldPen = SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, left, top, right, bottom);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
}

void Line(HDC dc, int x0, int y0, int x1, int y1) {
    MoveToEx(dc, x0, y0, nullptr);
    LineTo(dc, x1, y1);
}

// The rectangle a cell's mark and frames reach: the cell and one pixel around it.
RECT MarkExtent(const RECT& cell) {
    RECT r = cell;
    // Empty rectangles stay empty, so IsRectEmpty on the result still means there is no cell.
    if (!IsRectEmpty(&cell)) InflateRect(&r, 1, 1);
    return r;
}

bool Contains(const RECT& outer, const RECT& inner) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

LRESULT CALLBACK TemplateItemProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // An item of a dialog template: a plain window from its first message on.
    SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&DefWindowProcA));
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

}  // namespace

MFC_IMPLEMENT_DYNCREATE(WGridPicker, CWnd)

// ---- The magnifier

const MessageMapEntry kGridZoomEntries[] = {
    {WM_PAINT, MFC_HANDLER(WGridZoom, OnPaint)},
    {WM_ERASEBKGND, MFC_HANDLER(WGridZoom, OnEraseBkgnd)},
    {WM_MOUSEACTIVATE, MFC_HANDLER(WGridZoom, OnMouseActivate)},
    {0, nullptr},
};
const MessageMap WGridZoom::messageMap = {&CWnd::messageMap, kGridZoomEntries};

LRESULT WGridZoom::OnPaint(WPARAM, LPARAM) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(m_hWnd, &ps);
    RECT r;
    GetClientRect(m_hWnd, &r);
    FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    // m_cell is the hovered index minus extra, so -1 with the none item means the none item. The
    // cell is drawn over the popup's whole client area, which makes it larger.
    if (m_picker) {
        m_picker->PrepareDC(dc);
        if (m_picker->m_hasNone && m_cell == -1)
            m_picker->DrawNoneItem(dc, &r);
        else
            m_picker->DrawCell(dc, &r, m_cell);
    }
    EndPaint(m_hWnd, &ps);
    return 0;
}

// OnPaint fills the whole client area itself, so erasing is reported as done.
LRESULT WGridZoom::OnEraseBkgnd(WPARAM, LPARAM) {
    return 1;
}

// A click on the popup does not activate it, so the active window and focus stay as they were.
LRESULT WGridZoom::OnMouseActivate(WPARAM, LPARAM) {
    return MA_NOACTIVATE;
}

// ---- Construction

WGridPicker::WGridPicker() {
    MakePens();
}

WGridPicker::~WGridPicker() {
    // An object deleted before its window takes the window with it.
    if (m_hWnd && IsWindow(m_hWnd)) DestroyWindow(m_hWnd);
    // The popup and the bar go with the object even when OnDestroy did not run.
    RemoveZoom();
    delete m_bar;
    m_bar = nullptr;
    m_menu.Detach();  // the caller's menu
}

void WGridPicker::MakePens() {
    m_pens[kPenShadow].CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
    m_pens[kPenText].CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNTEXT));
    m_pens[kPenHighlight].CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNHIGHLIGHT));
    m_pens[kPenFace].CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNFACE));
    m_pens[kPenFace2].CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNFACE));
}

int WGridPicker::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    // m_notify may stay null here; Setup then falls back to the parent window.
    m_notify = parent ? parent->m_hWnd : nullptr;
    m_layout = rect;
    if (!MfcRegisterStandardClass()) return 0;
    // Only child windows take the id as the menu parameter. The line after sets the id for every
    // style, so GetDlgCtrlID in Notify returns it.
    if (!CreateEx(0, MFC_STANDARD_CLASS, "", style, rect.left, rect.top, rect.right - rect.left,
                  rect.bottom - rect.top, parent ? parent->m_hWnd : nullptr,
                  (style & WS_CHILD) ? reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)) : nullptr))
        return 0;
    SetWindowLongPtrA(m_hWnd, GWLP_ID, static_cast<LONG_PTR>(id));
    return 1;
}

LRESULT WGridPicker::OnCreate(WPARAM, LPARAM) {
    RECT client;
    GetClientRect(m_hWnd, &client);
    m_bar = new (std::nothrow) CScrollBar;
    // The bar starts hidden (no WS_VISIBLE) and covering the client area; Setup moves it.
    // Returning -1 makes window creation fail.
    if (!m_bar || !m_bar->Create(WS_CHILD | SBS_VERT | SBS_RIGHTALIGN, client, this, kGridScrollBarId)) {
        delete m_bar;
        m_bar = nullptr;
        return -1;
    }
    m_barMade = 1;
    return Default();
}

LRESULT WGridPicker::OnDestroy(WPARAM, LPARAM) {
    RemoveZoom();
    delete m_bar;
    m_bar = nullptr;
    m_barMade = 0;
    // The pens are deleted here; MakePens builds them again only on a system-colour change.
    for (CPen& pen : m_pens) pen.DeleteObject();
    return Default();
}

// ---- Setup and the operations of the owner

int WGridPicker::Setup(const GridDropDownDesc& desc) {
    if (!m_notify) m_notify = GetParent(m_hWnd);
    RECT client;
    GetClientRect(m_hWnd, &client);
    // Cells are square: one size for both sides, at least 1.
    const int32_t size = GridCellSize(desc.cellSize);
    m_geo.cellWidth = m_geo.cellHeight = size;
    // Zero rows or columns in the description mean as many as the client area holds.
    m_geo.rows = desc.rows ? desc.rows : (client.bottom - client.top) / size;
    // As many columns as the width holds, but at least one: the layout divides by the count.
    if (desc.columns) {
        m_geo.columns = desc.columns;
    } else {
        m_geo.columns = (client.right - client.left) / size;
        if (m_geo.columns < 1) m_geo.columns = 1;
    }
    m_geo.count = desc.count;
    m_geo.first = desc.first;
    m_style = desc.style;
    m_userData = desc.userData;
    m_drawCell = desc.drawCell.grid;
    m_menu.Detach();
    if (desc.menu) m_menu.Attach(desc.menu);
    // Flat wins over sunken when both bits are set. Kind 0 draws no frames and no mark.
    m_frameKind = (m_style & kGridFlat) ? 4 : (m_style & kGridSunken) ? 8 : 0;
    m_hasNone = (m_style & kGridNoneItem) ? 1 : 0;
    m_geo.extra = m_hasNone;
    // From here on, count includes the none item.
    m_geo.count += m_geo.extra;

    m_layout = FitLayout(client);
    int bx = 0, by = 0;
    if (GetWindowLongA(m_hWnd, GWL_STYLE) & (WS_BORDER | WS_DLGFRAME)) {
        bx = GetSystemMetrics(SM_CXBORDER);
        by = GetSystemMetrics(SM_CYBORDER);
    }
    // SetWindowPos sends WM_WINDOWPOSCHANGING, so OnWindowPosChanging recomputes rows and columns
    // from this size with GridResize before the lines below run. With a bar, it also resets first
    // and the scroll state.
    SetWindowPos(m_hWnd, nullptr, 0, 0, m_layout.right - m_layout.left + 1 + bx, m_layout.bottom - m_layout.top + 1 + by,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

    // A failed bar leaves m_bar null, and every later use checks for that.
    if (!m_bar) {
        GetClientRect(m_hWnd, &client);
        m_bar = new (std::nothrow) CScrollBar;
        if (m_bar && m_bar->Create(WS_CHILD | SBS_VERT | SBS_RIGHTALIGN, client, this, kGridScrollBarId)) {
            m_barMade = 1;
        } else {
            delete m_bar;
            m_bar = nullptr;
        }
    }
    // scrollBarMode becomes 2 only when a fit needed the bar. The bar is then placed along the
    // right edge over the full client height.
    if (m_geo.scrollBarMode && m_bar) {
        GridScrollRange(&m_geo);
        m_bar->SetScrollRange(0, m_geo.scrollMax, FALSE);
        m_bar->SetScrollPos(m_geo.scrollPos, FALSE);
        m_bar->ShowScrollBar(m_geo.barShown);
        GetClientRect(m_hWnd, &client);
        RECT bar;
        GetWindowRect(m_bar->m_hWnd, &bar);
        const int width = bar.right - bar.left;
        MoveWindow(m_bar->m_hWnd, client.right - width, 0, width, client.bottom, TRUE);
    }
    // At 100% the magnifier popup is exactly the cell's size.
    if (m_style & kGridMagnifier) SetMagnifier(1, 100);
    InvalidateRect(m_hWnd, nullptr, TRUE);
    UpdateWindow(m_hWnd);
    return 1;
}

void WGridPicker::SetCellCount(int32_t cells) {
    // The mark is erased while current still names the cell it was drawn at. No MarkOn follows,
    // because the whole-window repaint draws the mark at the new first cell.
    HDC dc = GetDC(m_hWnd);
    PrepareDC(dc);
    MarkOff(dc);
    ReleaseDC(m_hWnd, dc);
    GridSetCount(&m_geo, cells);
    if (m_bar) {
        m_bar->SetScrollRange(0, m_geo.scrollMax, FALSE);
        m_bar->ShowScrollBar(m_geo.barShown);
        m_bar->SetScrollPos(m_geo.scrollPos);
    }
    InvalidateRect(m_hWnd, nullptr, TRUE);  // the cells are others now
}

void WGridPicker::SetSelection(int32_t cell) {
    // The same bounds as GridSetSelection, checked first so that an invalid number does not erase
    // the mark.
    if (cell < 0 || cell > m_geo.count - m_geo.extra - 1) return;
    HDC dc = GetDC(m_hWnd);
    PrepareDC(dc);
    MarkOff(dc);
    bool repaint = false;
    GridSetSelection(&m_geo, cell, &repaint);
    if (!repaint) MarkOn(dc);  // one column: the mark moves, nothing scrolls
    ReleaseDC(m_hWnd, dc);
    // After the invalidation, the coming paint draws the mark at its new place.
    if (repaint) {
        InvalidateRect(m_hWnd, nullptr, TRUE);
        if (m_bar) m_bar->SetScrollPos(m_geo.scrollPos);
    }
}

void WGridPicker::SetMagnifier(int32_t on, int32_t percent) {
    if (!(m_style & kGridMagnifier)) return;
    m_zoomOn = on ? 1 : 0;
    // A percent below 100 is raised to 100, so the popup is never smaller than the cell.
    m_zoomPercent = percent < 100 ? 100 : percent;
}

// ---- Layout

RECT WGridPicker::FitLayout(const RECT& r) {
    return GridFit(&m_geo, r, GridSystemMetrics());
}

int32_t WGridPicker::HitTest(int32_t x, int32_t y) {
    return GridHitTest(m_geo, x, y);
}

RECT WGridPicker::CellRect(int32_t position) {
    return GridCellRect(m_geo, position);
}

void WGridPicker::GetGridRect(RECT* out) {
    GetClientRect(m_hWnd, out);
    // Only a visible bar narrows the grid rectangle, and never below zero width.
    if (m_bar && m_bar->m_hWnd && (GetWindowLongA(m_bar->m_hWnd, GWL_STYLE) & WS_VISIBLE)) {
        RECT bar;
        GetWindowRect(m_bar->m_hWnd, &bar);
        out->right -= bar.right - bar.left;
        if (out->right < out->left) out->right = out->left;
    }
}

RECT WGridPicker::InteriorOf(int32_t index) {
    // An index that is not on screen gives an empty interior, and PointInInterior then returns
    // false.
    return GridInterior(CellRect(PositionOf(index)), m_frameKind);
}

bool WGridPicker::PointInInterior(POINT p, int32_t index) {
    if (index < 0) return false;
    RECT r = InteriorOf(index);
    return PtInRect(&r, p) != 0;
}

LRESULT WGridPicker::OnWindowPosChanging(WPARAM, LPARAM lParam) {
    WINDOWPOS* pos = reinterpret_cast<WINDOWPOS*>(lParam);
    // Moves and zero-by-zero sizes pass through unchanged.
    if (pos && !(pos->flags & SWP_NOSIZE) && !(pos->cx == 0 && pos->cy == 0)) {
        int bx = 0, by = 0;
        if (GetWindowLongA(m_hWnd, GWL_STYLE) & (WS_BORDER | WS_DLGFRAME)) {
            bx = GetSystemMetrics(SM_CXBORDER);
            by = GetSystemMetrics(SM_CYBORDER);
        }
        int32_t width = pos->cx, height = pos->cy;
        // The requested size is replaced by the fitted one, so the window always holds whole
        // cells. m_layout keeps the fitted rectangle at the origin, without the +1 and the border.
        GridResize(&m_geo, &width, &height, bx, by, GridSystemMetrics());
        m_layout = RECT{0, 0, width - 1 - bx, height - 1 - by};
        pos->cx = width;
        pos->cy = height;
        if (m_bar && m_bar->m_hWnd) {
            RECT bar;
            GetWindowRect(m_bar->m_hWnd, &bar);
            const int barWidth = bar.right - bar.left;
            MoveWindow(m_bar->m_hWnd, width - barWidth, 0, barWidth, height, TRUE);
            GridScrollRange(&m_geo);
            // first goes back to 0 along with the scroll position; current is left as it is.
            m_geo.first = 0;
            m_bar->SetScrollRange(0, m_geo.scrollMax, FALSE);
            m_bar->ShowScrollBar(m_geo.barShown);
            m_bar->SetScrollPos(0);
        }
        // Everything moves: the whole grid, marks included, is drawn again.
        m_markShown = false;
        m_focusDrawn = false;
        InvalidateRect(m_hWnd, nullptr, FALSE);
    }
    return Default();
}

// ---- Painting

void WGridPicker::PrepareDC(HDC dc) {
    // MM_TEXT with zero origins lets client-pixel cell rectangles be used directly on any DC from
    // GetDC, BeginPaint or WM_PRINTCLIENT.
    SetMapMode(dc, MM_TEXT);
    SetWindowOrgEx(dc, 0, 0, nullptr);
    SetViewportOrgEx(dc, 0, 0, nullptr);
    SetStretchBltMode(dc, COLORONCOLOR);
}

LRESULT WGridPicker::OnEraseBkgnd(WPARAM, LPARAM) {
    return 1;
}

LRESULT WGridPicker::OnPaint(WPARAM, LPARAM) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(m_hWnd, &ps);
    // Paint receives the update rectangle, and BeginPaint's DC is also clipped to the update
    // region.
    if (dc) Paint(dc, ps.rcPaint, true);
    EndPaint(m_hWnd, &ps);
    return 0;
}

LRESULT WGridPicker::OnPrintClient(WPARAM wParam, LPARAM) {
    HDC dc = reinterpret_cast<HDC>(wParam);
    if (!dc) return 0;
    RECT client;
    GetClientRect(m_hWnd, &client);
    // SaveDC and RestoreDC undo PrepareDC's changes to the caller's DC.
    int saved = SaveDC(dc);
    Paint(dc, client, false);
    RestoreDC(dc, saved);
    return 0;
}

void WGridPicker::Paint(HDC dc, const RECT& area, bool screen) {
    PrepareDC(dc);
    // A current index of -1 becomes the first index, so there is a mark to draw.
    if (m_geo.current == -1) m_geo.current = 0;
    PaintCells(dc, &area);
    const bool enabled = IsWindowEnabled(m_hWnd) != 0;
    const bool focused = GetFocus() == m_hWnd;
    // The flags describe the screen only, so they are neither read nor changed for a caller's DC.
    if (!screen) {
        // Into a device context of the caller's: the whole picture.
        if (enabled) {
            DrawMark(dc, TRUE);
            if (focused) DrawFocus(dc, m_geo.current);
        }
        return;
    }
    // A disabled window shows no mark or focus, and the flags record that.
    if (!enabled) {
        m_markShown = false;
        m_focusDrawn = false;
        return;
    }
    // The mark and the focus rectangle are drawn over what they cover; where only part of
    // the cell was painted and the mark was off, the cell is painted again whole later.
    const RECT extent = MarkExtent(CellRect(PositionOf(m_geo.current)));
    const bool whole = IsRectEmpty(&extent) || Contains(area, extent);
    // Drawing is clipped to the update region, so redrawing a mark that was shown only restores
    // the pixels just repainted. The same holds for the inverting focus rectangle. A mark that was
    // off is drawn only when its whole extent was repainted; otherwise the extent is invalidated,
    // and that later paint meets the whole case.
    if (m_markShown || whole) {
        DrawMark(dc, TRUE);
        m_markShown = true;
        if (focused && (m_focusDrawn || whole)) {
            DrawFocus(dc, m_geo.current);
            m_focusDrawn = true;
        }
    } else {
        InvalidateRect(m_hWnd, &extent, FALSE);
    }
}

void WGridPicker::PaintCells(HDC dc, const RECT* area) {
    RECT grid;
    GetGridRect(&grid);
    RECT fill;
    // The background is filled only inside the grid rectangle, leaving a visible scroll bar alone.
    if (IntersectRect(&fill, &grid, area)) FillRect(dc, &fill, GetSysColorBrush(COLOR_BTNFACE));
    const bool enabled = IsWindowEnabled(m_hWnd) != 0;
    for (int32_t row = 0; row < m_geo.rows; ++row) {
        for (int32_t column = 0; column < m_geo.columns; ++column) {
            const int32_t p = column + m_geo.columns * row;
            const RECT cell = GridPlaceRect(m_geo, p);
            RECT reach = MarkExtent(cell), hit;
            // Places whose cell plus its one-pixel mark ring miss the area are skipped.
            if (!IntersectRect(&hit, &reach, area)) continue;
            // l is the internal index at place p. At p = 0 with the none item, l equals first, and
            // the none item is drawn there.
            const int32_t l = p + m_geo.first;
            if (l < m_geo.count) {
                RECT interior = GridInterior(cell, m_frameKind);
                // Cells in a disabled window are filled with the face colour instead of being
                // drawn.
                if (!enabled)
                    FillRect(dc, &interior, GetSysColorBrush(COLOR_BTNFACE));
                else if (m_hasNone && l == m_geo.first)
                    DrawNoneItem(dc, &interior);
                else
                    DrawCell(dc, &interior, l - m_geo.extra);
                if (m_frameKind == 4) {
                    // The flat outline sits one pixel above the cell, where DrawMark draws its
                    // outer ring, so painting a cell also erases an old ring.
                    Outline(dc, m_pens[kPenFace], cell.left, cell.top - 1, cell.right, cell.bottom);
                } else if (m_frameKind == 8) {
                    DrawWell(dc, cell);
                }
            } else if (enabled) {
                FillRect(dc, &cell, GetSysColorBrush(COLOR_BTNFACE));
            } else {
                // The rest of the grid after the last cell.
                HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
                HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(LTGRAY_BRUSH));
                Rectangle(dc, cell.left, cell.top, cell.right + 1, cell.bottom + 1);
                SelectObject(dc, oldBrush);
                SelectObject(dc, oldPen);
            }
        }
    }
}

void WGridPicker::DrawWell(HDC dc, const RECT& cell) {
    // Top and left get the shadow and text lines, bottom and right the face and highlight lines,
    // so the cell looks sunken.
    const int a = cell.left, b = cell.top, c = cell.right, d = cell.bottom;
    HGDIOBJ old = SelectObject(dc, m_pens[kPenShadow]);
    MoveToEx(dc, a, d - 2, nullptr);
    LineTo(dc, a, b);
    LineTo(dc, c - 1, b);
    SelectObject(dc, m_pens[kPenText]);
    MoveToEx(dc, a + 1, d - 3, nullptr);
    LineTo(dc, a + 1, b + 1);
    LineTo(dc, c - 2, b + 1);
    SelectObject(dc, m_pens[kPenFace]);
    MoveToEx(dc, a + 1, d - 2, nullptr);
    LineTo(dc, c - 3, d - 2);
    LineTo(dc, c - 3, b);
    SelectObject(dc, m_pens[kPenHighlight]);
    MoveToEx(dc, a, d - 1, nullptr);
    LineTo(dc, c - 2, d - 1);
    LineTo(dc, c - 2, b - 1);
    SelectObject(dc, old);
    // This one-pixel face outline outside the cell lies exactly on the outer ring DrawMark draws
    // for frame kind 8.
    Outline(dc, m_pens[kPenFace2], a - 1, b - 1, c, d + 1);
}

void WGridPicker::DrawCell(HDC dc, const RECT* interior, int32_t cell) {
    if (m_drawCell) {
        // RestoreDC undoes whatever the drawer changed in the DC.
        int saved = SaveDC(dc);
        m_drawCell(dc, interior, cell, m_userData);
        RestoreDC(dc, saved);
        return;
    }
    // Without a drawer, only a style exactly equal to kGridNumbered draws anything. It draws a
    // rectangle with the DC's current pen and brush, plus the cell number centred and clipped to
    // the interior.
    if (m_style != kGridNumbered) return;
    Rectangle(dc, interior->left, interior->top, interior->right, interior->bottom);
    char text[16];
    int n = snprintf(text, sizeof text, "%d", static_cast<int>(cell));
    HFONT font = GetDialogFont();
    HGDIOBJ oldFont = SelectObject(dc, font ? static_cast<HGDIOBJ>(font) : GetStockObject(DEFAULT_GUI_FONT));
    SIZE extent = {0, 0};
    GetTextExtentPoint32A(dc, text, n, &extent);
    int oldMode = SetBkMode(dc, TRANSPARENT);
    // Centring example: an interior from 0 to 40 with text 10 wide puts the text at x = 15.
    ExtTextOutA(dc, (interior->left + interior->right - extent.cx) / 2, (interior->top + interior->bottom - extent.cy) / 2,
                ETO_CLIPPED, interior, text, static_cast<UINT>(n), nullptr);
    SetBkMode(dc, oldMode);
    SelectObject(dc, oldFont);
}

void WGridPicker::DrawNoneItem(HDC dc, const RECT* interior) {
    const RECT r = *interior;
    if (IsRectEmpty(&r)) return;
    int saved = SaveDC(dc);
    // The clip keeps the cross inside the interior.
    IntersectClipRect(dc, r.left, r.top, r.right, r.bottom);
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    HPEN wide = CreatePen(PS_SOLID, 2, GetSysColor(COLOR_BTNFACE));
    HPEN pens[2] = {wide, m_pens[kPenText]};
    // Each diagonal is drawn twice: a 2-pixel face-coloured line, then the 1-pixel text line over
    // it. A pen that could not be made is skipped.
    for (HPEN pen : pens) {
        if (!pen) continue;
        SelectObject(dc, pen);
        Line(dc, r.left, r.top, r.right, r.bottom);
        Line(dc, r.left - 2, r.bottom, r.right, r.top - 2);
    }
    // RestoreDC takes the wide pen out of the DC before it is deleted, since a pen still selected
    // into a DC is not deleted.
    RestoreDC(dc, saved);
    if (wide) DeleteObject(wide);
}

void WGridPicker::DrawMark(HDC dc, BOOL on) {
    // Nothing is drawn for a negative current, a current off screen, or frame kind 0.
    if (m_geo.current < 0) return;
    const RECT r = CellRect(PositionOf(m_geo.current));
    if (IsRectEmpty(&r)) return;
    if (m_frameKind == 4) {
        Outline(dc, on ? static_cast<HPEN>(GetStockObject(BLACK_PEN)) : static_cast<HPEN>(m_pens[kPenFace]), r.left,
                r.top - 1, r.right, r.bottom);
        // R2_NOTXORPEN with a black pen inverts the pixels, so the inner ring toggles: an off call
        // after an on call restores them.
        int oldRop = SetROP2(dc, R2_NOTXORPEN);
        Outline(dc, static_cast<HPEN>(GetStockObject(BLACK_PEN)), r.left + 1, r.top, r.right - 1, r.bottom - 1);
        SetROP2(dc, oldRop);
    } else if (m_frameKind == 8) {
        if (on) {
            // Three nested outlines (text, highlight, text) run from one pixel outside the cell to
            // one pixel inside it.
            Outline(dc, m_pens[kPenText], r.left - 1, r.top - 1, r.right, r.bottom + 1);
            Outline(dc, m_pens[kPenHighlight], r.left, r.top, r.right - 1, r.bottom);
            Outline(dc, m_pens[kPenText], r.left + 1, r.top + 1, r.right - 2, r.bottom - 1);
        } else {
            DrawWell(dc, r);  // covers every pixel of the mark
        }
    }
}

void WGridPicker::DrawFocus(HDC dc, int32_t index) {
    if (index < 0) return;
    RECT r = CellRect(PositionOf(index));
    if (IsRectEmpty(&r)) return;
    // DrawFocusRect inverts, so the same call both shows and removes the rectangle. Its right edge
    // is pulled in by one pixel.
    r.right -= 1;
    DrawFocusRect(dc, &r);
}

void WGridPicker::MarkOff(HDC dc) {
    // Focus comes off first, then the mark, the reverse of MarkOn's order. Each inverted drawing
    // is thus undone over the same pixels it was drawn on.
    if (m_focusDrawn) {
        DrawFocus(dc, m_geo.current);
        m_focusDrawn = false;
    }
    if (m_markShown) {
        DrawMark(dc, FALSE);
        m_markShown = false;
    }
}

void WGridPicker::MarkOn(HDC dc) {
    // A disabled window never gets a mark.
    if (!IsWindowEnabled(m_hWnd)) return;
    if (!m_markShown) {
        DrawMark(dc, TRUE);
        m_markShown = true;
    }
    if (!m_focusDrawn && GetFocus() == m_hWnd) {
        DrawFocus(dc, m_geo.current);
        m_focusDrawn = true;
    }
}

void WGridPicker::MoveMark(int32_t index) {
    // index may be -1 from a miss. The mark and focus then stay off, because DrawMark and
    // DrawFocus ignore negative indices.
    HDC dc = GetDC(m_hWnd);
    PrepareDC(dc);
    MarkOff(dc);
    m_geo.current = index;
    MarkOn(dc);
    ReleaseDC(m_hWnd, dc);
}

// ---- Notifications

int WGridPicker::MayMove(int32_t, int32_t) {
    return 1;
}

void WGridPicker::Notify(int code) {
    // Sent only when there is a notify window; several notifications share kGridNotifyOther.
    if (m_notify)
        SendMessageA(m_notify, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), code), reinterpret_cast<LPARAM>(m_hWnd));
}

void WGridPicker::NotifyClick() { Notify(kGridNotifyClick); }
void WGridPicker::NotifyHover() { Notify(kGridNotifyHover); }
void WGridPicker::NotifyDoubleClick() { Notify(kGridNotifyOther); }
void WGridPicker::NotifyRightClick() { Notify(kGridNotifyOther); }
void WGridPicker::NotifyNoneRightClick() { Notify(kGridNotifyOther); }
void WGridPicker::NotifyNoneClick() { Notify(kGridNotifyOther); }

void WGridPicker::SendToParent(UINT what, LPARAM lParam) {
    // Parent messages go to the parent window, not to m_notify.
    SendMessageA(GetParent(m_hWnd), kGridParentMessage, what, lParam);
}

void WGridPicker::ReportPointer(UINT what, POINT clientPoint) {
    POINT screen = clientPoint;
    ClientToScreen(m_hWnd, &screen);
    // The report lives on the stack; SendMessageA returns only after the parent has handled it.
    GridPointerReport report = {GetCurrentCell(), m_lastButton, screen.x, screen.y};
    SendToParent(what, reinterpret_cast<LPARAM>(&report));
}

// ---- Keyboard and focus

LRESULT WGridPicker::OnGetDlgCode(WPARAM, LPARAM) {
    // Arrow keys reach OnKeyDown inside dialogs.
    return DLGC_WANTARROWS;
}

LRESULT WGridPicker::OnKeyDown(WPARAM wParam, LPARAM) {
    const UINT key = static_cast<UINT>(wParam);
    const GridKeyStep step = GridKey(m_geo, key);
    // Unhandled keys go to default processing.
    if (!step.handled) return Default();
    const bool arrow = key == VK_LEFT || key == VK_RIGHT || key == VK_UP || key == VK_DOWN;
    // Only arrows move the current cell, and the mark is erased at the old cell before current
    // changes. Page keys only scroll.
    if (arrow) {
        HDC dc = GetDC(m_hWnd);
        PrepareDC(dc);
        MarkOff(dc);
        m_geo.current = step.current;
        ReleaseDC(m_hWnd, dc);
    }
    // Scroll erases and redraws the mark itself, so the MarkOn below draws only what is still off.
    if (step.scroll >= 0) Scroll(step.scroll);
    if (arrow) {
        HDC dc = GetDC(m_hWnd);
        PrepareDC(dc);
        MarkOn(dc);
        ReleaseDC(m_hWnd, dc);
    }
    return 0;
}

LRESULT WGridPicker::OnSetFocus(WPARAM, LPARAM) {
    // Focus arriving ends any mouse capture. The focus rectangle is drawn only where the mark is
    // shown.
    ReleaseCapture();
    if (!m_focusDrawn && m_markShown) {
        HDC dc = GetDC(m_hWnd);
        PrepareDC(dc);
        DrawFocus(dc, m_geo.current);
        ReleaseDC(m_hWnd, dc);
        m_focusDrawn = true;
    }
    return Default();
}

LRESULT WGridPicker::OnKillFocus(WPARAM, LPARAM) {
    if (m_focusDrawn) {
        HDC dc = GetDC(m_hWnd);
        PrepareDC(dc);
        DrawFocus(dc, m_geo.current);
        ReleaseDC(m_hWnd, dc);
        m_focusDrawn = false;
    }
    return Default();
}

// ---- Scrolling

void WGridPicker::Scroll(int code, int32_t thumb) {
    HDC dc = GetDC(m_hWnd);
    PrepareDC(dc);
    MarkOff(dc);
    // SB_ENDSCROLL, and requests clamped to nothing, just redraw the mark.
    const int32_t delta = code == SB_ENDSCROLL ? 0 : GridScrollDelta(m_geo, code, thumb);
    if (delta == 0) {
        MarkOn(dc);
        ReleaseDC(m_hWnd, dc);
        return;
    }
    ReleaseDC(m_hWnd, dc);
    GridScrollBy(&m_geo, delta);
    // The area is all cells plus one pixel for the rings. Without the none item, its pixels move
    // up by delta rows, so delta 1 with 20-pixel cells moves them 20 pixels, and the uncovered
    // strip is invalidated.
    RECT area = {0, 0, m_geo.columns * m_geo.cellWidth + 1, m_geo.rows * m_geo.cellHeight + 1};
    if (!m_hasNone) {
        ScrollWindowEx(m_hWnd, 0, -delta * m_geo.cellHeight, &area, &area, nullptr, nullptr, SW_INVALIDATE);
    } else {
        // The none item stays where it is while the rest moves: the cell area is drawn again.
        InvalidateRect(m_hWnd, &area, FALSE);
    }
    // The paint runs now, so the MarkOn below draws over the new cells.
    UpdateWindow(m_hWnd);
    if (m_bar) m_bar->SetScrollPos(m_geo.scrollPos);
    dc = GetDC(m_hWnd);
    PrepareDC(dc);
    MarkOn(dc);
    ReleaseDC(m_hWnd, dc);
}

LRESULT WGridPicker::OnVScroll(WPARAM wParam, LPARAM) {
    const int code = LOWORD(wParam);
    const int32_t before = m_geo.scrollPos;
    // The thumb position is a 16-bit signed value.
    Scroll(code, static_cast<int16_t>(HIWORD(wParam)));
    // Requests that did not move the grid go to default processing.
    if (m_geo.scrollPos == before) return Default();
    return 0;
}

// ---- Mouse

LRESULT WGridPicker::OnLButtonDown(WPARAM, LPARAM lParam) {
    const int32_t hit = HitTest(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    // Presses outside every cell are ignored and do not capture the mouse.
    if (hit < 0) return 0;
    m_lastButton = 1;
    m_tracking = 1;
    // The capture lets moves and a release outside the window still reach the picker.
    SetCapture(m_hWnd);
    m_leftPressed = 1;
    MoveMark(hit);
    m_movedWhilePressed = 0;
    m_hovered = hit;
    if (m_zoomOn) ShowZoom();
    return 0;
}

LRESULT WGridPicker::OnMouseMove(WPARAM wParam, LPARAM lParam) {
    // Cleared on every move and set again only while the left button is down, so at release it
    // tells whether the last move was a drag.
    m_movedWhilePressed = 0;
    const POINT p = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    RECT client;
    GetClientRect(m_hWnd, &client);
    bool inside = PtInRect(&client, p) != 0;
    const bool leftDown = (wParam & MK_LBUTTON) != 0;
    // While the left button is down, a pointer outside the client area is reported to the parent
    // in screen coordinates.
    if (!inside && leftDown) ReportPointer(kGridMoveOutside, p);
    int32_t hit = HitTest(p.x, p.y);
    if (leftDown) {
        if ((m_style & kGridDragMode) && inside) SetCursor(LoadCursorA(nullptr, MAKEINTRESOURCEA(32515)));  // IDC_CROSS
        if (m_zoomOn) {
            // Inside the window the cursor is hidden while the magnifier follows the pointer.
            if (inside) SetCursor(nullptr);
            MoveZoom(hit);
        }
        m_movedWhilePressed = 1;
    } else if (inside) {
        SetCursor(LoadCursorA(nullptr, MAKEINTRESOURCEA(32512)));  // IDC_ARROW
    }
    if (m_tracking) {
        GetGridRect(&m_client);
        // Above or below the grid with the bar shown, the grid scrolls one row per move, and the
        // hit is found again on the moved grid.
        if (m_geo.barShown && !(m_style & kGridNoAutoScroll)) {
            if (p.y < m_client.top)
                Scroll(SB_LINEUP);
            else if (p.y >= m_client.bottom)
                Scroll(SB_LINEDOWN);
            hit = HitTest(p.x, p.y);
        }
        // In drag mode the mark stays on the dragged cell. Otherwise it follows the pointer, and a
        // miss (-1) hides it.
        if (!(m_style & kGridDragMode)) MoveMark(hit);
    }
    m_hovered = hit;
    // Hover goes to the parent as a cell number without the none item; hovering the none item
    // itself sends nothing.
    if (hit >= 0 && inside && !(m_hasNone && hit == 0)) {
        SendToParent(kGridHoverCell, static_cast<LPARAM>(hit - m_geo.extra));
        NotifyHover();
    }
    return 0;
}

LRESULT WGridPicker::OnLButtonUp(WPARAM, LPARAM lParam) {
    if (GetCapture() == m_hWnd) ReleaseCapture();
    const POINT p = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    RECT client;
    GetClientRect(m_hWnd, &client);
    // Tracking, a pending press and the magnifier end with every left release.
    m_tracking = 0;
    m_noneClicked = 0;
    // A release outside the client area reports the screen point and ends the press without a
    // click.
    if (!PtInRect(&client, p)) {
        m_leftPressed = 0;
        ReportPointer(kGridReleaseOutside, p);
        RemoveZoom();
        return Default();
    }
    const int32_t hit = HitTest(p.x, p.y);
    if (hit < 0) {
        m_leftPressed = 0;
        RemoveZoom();
        return Default();
    }
    // A drag that ends over another cell sends the owner the move, with the from and to cell
    // numbers in the low and high words. Clearing m_leftPressed keeps the release from also being
    // a click.
    if ((m_style & kGridDragMode) && m_movedWhilePressed) {
        m_movedWhilePressed = 0;
        if (hit != m_geo.current) {
            // A drag: the owner is asked to move the cell; the current cell stays.
            m_leftPressed = 0;
            const int32_t from = m_geo.current - m_geo.extra, to = hit - m_geo.extra;
            SendToParent(kGridMoveCell, MAKELPARAM(static_cast<WORD>(from), static_cast<WORD>(to)));
            MayMove(from, to);
            HDC dc = GetDC(m_hWnd);
            PrepareDC(dc);
            // MarkOff then MarkOn redraws the mark on the unchanged current cell.
            MarkOff(dc);
            MarkOn(dc);
            ReleaseDC(m_hWnd, dc);
        }
    }
    // A press that was not a drag becomes a click on the cell under the release. The release
    // message carries 1 in the high word for the left button.
    if (m_leftPressed) {
        m_leftPressed = 0;
        MoveMark(hit);
        // A click on the none item sends the none notification instead of the plain click, while
        // the release message is still sent.
        m_noneClicked = (m_hasNone && hit == 0) ? 1 : 0;
        if (m_noneClicked) NotifyNoneClick();
        if (m_geo.current < m_geo.count) {
            SendToParent(kGridRelease, MAKELPARAM(static_cast<WORD>(GetCurrentCell()), 1));
            if (!m_noneClicked) NotifyClick();
        }
    }
    RemoveZoom();
    return Default();
}

LRESULT WGridPicker::OnLButtonDblClk(WPARAM, LPARAM) {
    NotifyDoubleClick();
    return Default();
}

LRESULT WGridPicker::OnRButtonDown(WPARAM, LPARAM lParam) {
    // m_lastButton 0 marks the right button for ReportPointer. The mark moves to the hit, and a
    // miss hides it.
    m_lastButton = 0;
    const int32_t hit = HitTest(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    m_rightClicked = hit;
    MoveMark(hit);
    return 0;
}

LRESULT WGridPicker::OnRButtonUp(WPARAM, LPARAM lParam) {
    m_lastButton = 0;
    const POINT p = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    const int32_t hit = HitTest(p.x, p.y);
    m_rightClicked = hit;
    m_noneClicked = (m_hasNone && hit == 0) ? 1 : 0;
    // The release goes to the parent with 0 in the high word for the right button, whether or not
    // a cell was hit.
    SendToParent(kGridRelease, MAKELPARAM(static_cast<WORD>(hit - m_geo.extra), 0));
    // Right-click notifications need the point inside the cell's interior, not just inside its
    // frame.
    if ((m_style & kGridRightPicks) && PointInInterior(p, hit)) {
        if (m_noneClicked)
            NotifyNoneRightClick();
        else
            NotifyRightClick();
    }
    return Default();  // the system follows with the context-menu request
}

LRESULT WGridPicker::OnContextMenu(WPARAM, LPARAM lParam) {
    // No menu is shown while any window has the capture.
    if (GetCapture()) return 0;
    if (!m_menu.m_hMenu) return Default();
    const POINT screen = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    if (m_style & kGridRightPicks) {
        POINT p = screen;
        ScreenToClient(m_hWnd, &p);
        // With right picks, a request over a cell interior gets no menu here and goes to default
        // processing.
        if (PointInInterior(p, HitTest(p.x, p.y))) return Default();
    }
    // Menu commands go to the notify window.
    m_menu.TrackPopupMenu(TPM_RIGHTBUTTON, screen.x, screen.y, m_notify);
    return 0;
}

LRESULT WGridPicker::OnRepaint(WPARAM, LPARAM) {
    // Enabling and setting changes repaint everything, with erasing.
    InvalidateRect(m_hWnd, nullptr, TRUE);
    return Default();
}

LRESULT WGridPicker::OnSysColorChange(WPARAM, LPARAM) {
    // The pens are rebuilt to follow the new system colours.
    MakePens();
    return Default();
}

// ---- The magnifier

namespace {

RECT ZoomRect(WGridPicker* picker, int32_t index) {
    RECT r = picker->CellRect(GridPositionOf(picker->m_geo, index));
    if (IsRectEmpty(&r)) return r;
    // Each side grows by (percent - 100)% of the cell size, then the rectangle is mapped to the
    // screen. At 150%, a 20 by 19 cell grows 10 pixels each way to 40 by 39. An index not on
    // screen gives an empty rectangle.
    const int32_t grow = picker->m_zoomPercent - 100;
    InflateRect(&r, grow * picker->m_geo.cellWidth / 100, grow * picker->m_geo.cellHeight / 100);
    MapWindowPoints(picker->m_hWnd, nullptr, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

}  // namespace

void WGridPicker::ShowZoom() {
    // Any existing popup is removed first.
    RemoveZoom();
    if (m_hovered < 0) return;
    const RECT r = ZoomRect(this, m_hovered);
    if (IsRectEmpty(&r)) return;
    const char* cls = MfcRegisterWndClass(CS_VREDRAW | CS_HREDRAW | CS_SAVEBITS);
    m_zoom = cls ? new (std::nothrow) WGridZoom : nullptr;
    if (!m_zoom) return;
    m_zoom->m_picker = this;
    m_zoom->m_cell = m_hovered - m_geo.extra;
    // Set before creation, and cleared again if creation fails.
    m_zoomShowing = 1;
    // The picker owns the popup, placed at ZoomRect's screen rectangle.
    if (!m_zoom->CreateEx(0, cls, "", WS_POPUP | WS_BORDER, r.left, r.top, r.right - r.left, r.bottom - r.top, m_hWnd,
                          nullptr)) {
        delete m_zoom;
        m_zoom = nullptr;
        m_zoomShowing = 0;
        return;
    }
    ShowWindow(m_zoom->m_hWnd, SW_SHOWNOACTIVATE);
}

void WGridPicker::MoveZoom(int32_t index) {
    if (!m_zoom || !m_zoom->m_hWnd || index < 0) return;
    const int32_t cell = index - m_geo.extra;
    // The same cell, or a cell not on screen, leaves the popup where it is.
    if (cell == m_zoom->m_cell) return;
    const RECT r = ZoomRect(this, index);
    if (IsRectEmpty(&r)) return;
    m_zoom->m_cell = cell;
    SetWindowPos(m_zoom->m_hWnd, nullptr, r.left, r.top, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    InvalidateRect(m_zoom->m_hWnd, nullptr, FALSE);
}

void WGridPicker::RemoveZoom() {
    WGridZoom* zoom = m_zoom;
    // The members are cleared before the window is destroyed.
    m_zoom = nullptr;
    m_zoomShowing = 0;
    if (!zoom) return;
    if (zoom->m_hWnd) DestroyWindow(zoom->m_hWnd);
    delete zoom;
}

// ---- Message map

const MessageMapEntry kGridPickerEntries[] = {
    {WM_CREATE, MFC_HANDLER(WGridPicker, OnCreate)},
    {WM_DESTROY, MFC_HANDLER(WGridPicker, OnDestroy)},
    {WM_WINDOWPOSCHANGING, MFC_HANDLER(WGridPicker, OnWindowPosChanging)},
    {WM_ERASEBKGND, MFC_HANDLER(WGridPicker, OnEraseBkgnd)},
    {WM_PAINT, MFC_HANDLER(WGridPicker, OnPaint)},
    {WM_PRINTCLIENT, MFC_HANDLER(WGridPicker, OnPrintClient)},
    {WM_SETFOCUS, MFC_HANDLER(WGridPicker, OnSetFocus)},
    {WM_KILLFOCUS, MFC_HANDLER(WGridPicker, OnKillFocus)},
    {WM_GETDLGCODE, MFC_HANDLER(WGridPicker, OnGetDlgCode)},
    {WM_KEYDOWN, MFC_HANDLER(WGridPicker, OnKeyDown)},
    {WM_LBUTTONDOWN, MFC_HANDLER(WGridPicker, OnLButtonDown)},
    {WM_MOUSEMOVE, MFC_HANDLER(WGridPicker, OnMouseMove)},
    {WM_LBUTTONUP, MFC_HANDLER(WGridPicker, OnLButtonUp)},
    {WM_LBUTTONDBLCLK, MFC_HANDLER(WGridPicker, OnLButtonDblClk)},
    {WM_RBUTTONDOWN, MFC_HANDLER(WGridPicker, OnRButtonDown)},
    {WM_RBUTTONUP, MFC_HANDLER(WGridPicker, OnRButtonUp)},
    {WM_CONTEXTMENU, MFC_HANDLER(WGridPicker, OnContextMenu)},
    {WM_VSCROLL, MFC_HANDLER(WGridPicker, OnVScroll)},
    {WM_ENABLE, MFC_HANDLER(WGridPicker, OnRepaint)},
    {WM_SETTINGCHANGE, MFC_HANDLER(WGridPicker, OnRepaint)},
    {WM_SYSCOLORCHANGE, MFC_HANDLER(WGridPicker, OnSysColorChange)},
    {0, nullptr},
};
const MessageMap WGridPicker::messageMap = {&CWnd::messageMap, kGridPickerEntries};

// ---- Registration for dialog templates

int GridPickerRegister() {
    HINSTANCE res = ControlsResourceInstance(), reg = ControlsRegistrationInstance();
    WNDCLASSA existing;
    // A class that already exists in the registration instance counts as success only when it is
    // this one.
    if (GetClassInfoA(reg, GRIDPICKER_CLASS_NAME, &existing)) return existing.lpfnWndProc == &TemplateItemProc;
    WNDCLASSA wc = {};
    wc.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS | CS_PARENTDC;  // 0x8B
    wc.lpfnWndProc = &TemplateItemProc;
    wc.lpszClassName = GRIDPICKER_CLASS_NAME;
    wc.hInstance = res;
    // The class is registered under both instances, and either success is enough.
    const bool a = MfcRegisterClass(&wc) != 0;
    wc.hInstance = reg;
    const bool b = MfcRegisterClass(&wc) != 0;
    return (a || b) ? 1 : 0;
}
