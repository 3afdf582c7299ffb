// The palette window: a scrolling grid of swatches of one palette of a colour context, the
// selection frame, the notification of a pressed swatch and the reordering of the custom palette
// by dragging.
#include "palwnd.h"

#include "clrblend.h"
#include "palfile.h"
#include "palmain.h"

#include "controls/msgbox.h"
#include "controls/utils.h"

#include <string.h>

namespace {

// Resource id of the drag cursor in the window's module; MouseMove falls back to a stock system
// cursor when it cannot be loaded.
const int kDragCursor = 14336;

// One drag at a time for every palette window.
bool g_dragging = false;
// Index of the dragged entry, -1 when no drag; cleared together with g_dragging.
int g_dragStart = -1;

// Slot 0 holds the state block; WM_CREATE sets it and WM_DESTROY clears it.
HeapBlock* BlockOf(HWND window)
{
    return reinterpret_cast<HeapBlock*>(GetWindowLongPtrA(window, 0));
}

// The grid is usable only with cells and columns.
bool HasGrid(const PaletteWindowState* s)
{
    // Every division by cell size or by columns below is guarded by this test.
    return s->cellWidth > 0 && s->cellHeight > 0 && s->columns > 0 && s->visibleRows > 0;
}

void RefreshCount(PaletteWindowState* s)
{
    // Read from the store on each message, so entries added or removed elsewhere are drawn and
    // hit-tested at the current count.
    s->count = s->context ? PaletteCount(s->context, s->paletteType) : 0;
}

int Clamp(const PaletteWindowState* s, int row)
{
    // scrollLimit caps first and negatives then become 0, so a negative limit yields 0.
    if (row > s->scrollLimit) row = s->scrollLimit;
    return row < 0 ? 0 : row;
}

void SetScrollBar(HWND window, const PaletteWindowState* s)
{
    // Example: 50 entries, 8 columns and 4 visible rows give 50 / 8 - 4 + 2 = 4. That is then
    // capped by scrollLimit and floored at 0; the thumb shows firstRow.
    int range = s->columns > 0 ? s->count / s->columns - s->visibleRows + 2 : 0;
    if (range > s->scrollLimit) range = s->scrollLimit;
    if (range < 0) range = 0;
    SetScrollRange(window, SB_VERT, 0, range, FALSE);
    SetScrollPos(window, SB_VERT, s->firstRow, TRUE);
}

void BringSelectionIntoView(PaletteWindowState* s)
{
    if (s->columns <= 0) return;
    // Puts the selection's row at the bottom: selection 37 with 8 columns is row 4, and with 4
    // visible rows firstRow becomes 1. No selection scrolls to the top. The result is not capped
    // by scrollLimit.
    const int row = (s->selection < 0 ? 0 : s->selection / s->columns) - s->visibleRows + 1;
    s->firstRow = row < 0 ? 0 : row;
}

RECT CellRect(const PaletteWindowState* s, int column, int visibleRow)
{
    // visibleRow counts from the top of the window, not from the palette's first row.
    RECT r = {column * s->cellWidth, visibleRow * s->cellHeight, (column + 1) * s->cellWidth,
              (visibleRow + 1) * s->cellHeight};
    return r;
}

void Line(HDC dc, int x0, int y0, int x1, int y1, COLORREF colour)
{
    // A pen is made and deleted for each line, so no GDI object outlives the call.
    HPEN pen = CreatePen(PS_SOLID, 1, colour);
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, x0, y0, nullptr);
    LineTo(dc, x1, y1);
    SelectObject(dc, old);
    DeleteObject(pen);
}

// A sunken well: shadow left and top, highlight right and bottom; button text and face inside.
void DrawWell(HDC dc, RECT r)
{
    Line(dc, r.left, r.bottom - 1, r.left, r.top, GetSysColor(COLOR_BTNSHADOW));
    Line(dc, r.left, r.top, r.right, r.top, GetSysColor(COLOR_BTNSHADOW));
    Line(dc, r.right - 1, r.top + 1, r.right - 1, r.bottom, GetSysColor(COLOR_BTNHIGHLIGHT));
    Line(dc, r.left, r.bottom - 1, r.right - 1, r.bottom - 1, GetSysColor(COLOR_BTNHIGHLIGHT));
    // The second ring lies one pixel inside the first.
    InflateRect(&r, -1, -1);
    Line(dc, r.left, r.bottom - 1, r.left, r.top, GetSysColor(COLOR_BTNTEXT));
    Line(dc, r.left, r.top, r.right, r.top, GetSysColor(COLOR_BTNTEXT));
    Line(dc, r.right - 1, r.top + 1, r.right - 1, r.bottom, GetSysColor(COLOR_BTNFACE));
    Line(dc, r.left, r.bottom - 1, r.right - 1, r.bottom - 1, GetSysColor(COLOR_BTNFACE));
}

void Frame(HDC dc, int left, int top, int right, int bottom, int stockBrush)
{
    const RECT r = {left, top, right, bottom};
    FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(stockBrush)));
}

void DrawSelection(HWND window, const PaletteWindowState* s)
{
    // Needs the grid, since the row is found by dividing by columns.
    if (!HasGrid(s) || s->selection < 0 || s->selection > s->count) return;
    const int row = s->selection / s->columns - s->firstRow;
    // A selection scrolled out of view gets no frame.
    if (row < 0 || row >= s->visibleRows) return;
    const RECT c = CellRect(s, s->selection % s->columns, row);
    // Drawn straight on the window's dc after painting, so the frame lies over the swatches and
    // wells; it is not part of the WM_PAINT update.
    HDC dc = GetDC(window);
    // Three nested frames, black, white and black; the outer one reaches one pixel left of and
    // below the cell.
    Frame(dc, c.left - 1, c.top, c.right, c.bottom + 1, BLACK_BRUSH);
    Frame(dc, c.left, c.top + 1, c.right - 1, c.bottom, WHITE_BRUSH);
    Frame(dc, c.left + 1, c.top + 2, c.right - 2, c.bottom - 1, BLACK_BRUSH);
    ReleaseDC(window, dc);
}

void Paint(HWND window, PaletteWindowState* s)
{
    PAINTSTRUCT ps;
    // Locked only when there are entries to draw.
    PaletteEntry* entries = s->context && s->count > 0 ? PaletteLock(s->context, s->paletteType) : nullptr;
    if (s->count > 0 && !entries) {
        // Validated first, so the failed paint is not requested again while the error box is
        // shown.
        ValidateRect(window, nullptr);
        ErrorBox(1001, "palwind", 1036, nullptr, 0);
        return;
    }
    HDC dc = BeginPaint(window, &ps);
    // Selected before the brushes are made, so swatch colours map through the context's palette;
    // restored before EndPaint.
    HPALETTE oldPalette = s->context ? PaletteSelect(s->context, dc) : nullptr;
    if (HasGrid(s)) {
        HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
        for (int r = 0; r < s->visibleRows; ++r) {
            const RECT band = {0, r * s->cellHeight, s->columns * s->cellWidth, (r + 1) * s->cellHeight};
            // Skips whole rows that lie outside the update region.
            if (!RectVisible(dc, &band)) continue;
            for (int c = 0; c < s->columns; ++c) {
                // Example: column 2 of visible row 1, with firstRow 2 and 8 columns, is entry 2 +
                // 3 * 8 = 26.
                const int index = c + (s->firstRow + r) * s->columns;
                RECT cell = CellRect(s, c, r);
                // Cells past the last entry get the face colour and no well.
                if (index >= s->count) {
                    FillRect(dc, &cell, face);
                    continue;
                }
                RECT swatch = cell;
                InflateRect(&swatch, -2, -2);
                HBRUSH brush = ColorBrushCreate(s->context, dc, &entries[index].color, BRUSH_MODE_DEFAULT);
                // A failed brush leaves the swatch unfilled, but the well is still drawn.
                if (brush) {
                    FillRect(dc, &swatch, brush);
                    DeleteObject(brush);
                }
                DrawWell(dc, cell);
            }
        }
    }
    if (oldPalette) SelectPalette(dc, oldPalette, FALSE);
    EndPaint(window, &ps);
    // Unlocked after EndPaint, so the lock spans the whole drawing.
    if (entries) PaletteUnlock(s->context, s->paletteType);
    DrawSelection(window, s);
}

// The index under a client point, or -1; with notify an existing entry is told to the parent.
int HitTest(HWND window, const PaletteWindowState* s, int x, int y, bool notify)
{
    // Negative coordinates come from the sign-extended lParam when the pointer is left of or above
    // the client area during capture.
    if (!HasGrid(s) || x < 0 || y < 0) return -1;
    const int row = y / s->cellHeight, column = x / s->cellWidth;
    if (row >= s->visibleRows || column >= s->columns) return -1;
    // Can name an empty cell past count; callers test the index against count.
    const int index = column + s->columns * (row + s->firstRow);
    if (notify && index < s->count)
        SendMessageA(GetParent(window), PALWND_NOTIFY, WPARAM(index & 0xFFFF), reinterpret_cast<LPARAM>(window));
    return index;
}

void EndDrag()
{
    if (!g_dragging) return;
    g_dragging = false;
    g_dragStart = -1;
    // ReleaseCapture sends WM_CAPTURECHANGED. g_dragging is already false by then, so that handler
    // does nothing more.
    ReleaseCapture();
}

void ScrollTo(HWND window, PaletteWindowState* s, int row, bool byLine)
{
    row = Clamp(s, row);
    if (row == s->firstRow) return;
    // Scrolling down one row gives delta -1, which moves the pixels up by one cell height.
    const int delta = s->firstRow - row;
    s->firstRow = row;
    if (byLine) {
        // A line step moves the pixels and repaints only the uncovered strip at once; larger jumps
        // repaint everything.
        ScrollWindow(window, 0, delta * s->cellHeight, nullptr, nullptr);
        UpdateWindow(window);
    } else {
        InvalidateRect(window, nullptr, TRUE);
    }
    SetScrollBar(window, s);
}

void VScroll(HWND window, PaletteWindowState* s, WPARAM wParam)
{
    switch (LOWORD(wParam)) {
    case SB_LINEUP: ScrollTo(window, s, s->firstRow - 1, true); break;
    case SB_LINEDOWN: ScrollTo(window, s, s->firstRow + 1, true); break;
    // A page step keeps one row of overlap.
    case SB_PAGEUP: ScrollTo(window, s, s->firstRow - (s->visibleRows - 1), false); break;
    case SB_PAGEDOWN: ScrollTo(window, s, s->firstRow + (s->visibleRows - 1), false); break;
    // HIWORD carries only 16 bits of the thumb position.
    case SB_THUMBPOSITION: ScrollTo(window, s, int(HIWORD(wParam)), false); break;
    default: break;   // thumb tracking and the rest
    }
}

void ButtonDown(HWND window, PaletteWindowState* s, int x, int y)
{
    const int index = HitTest(window, s, x, y, true);
    // The selection takes the hit even when it is -1 or an empty cell.
    s->selection = index;
    InvalidateRect(window, nullptr, TRUE);
    if (index >= 0 && index < s->count && s->dragAllowed) {
        // Capture makes the button-up, and moves outside the window, still arrive here.
        SetCapture(window);
        g_dragging = true;
        g_dragStart = index;
    }
}

void ButtonUp(HWND window, PaletteWindowState* s, int x, int y)
{
    if (g_dragging) {
        int drop = HitTest(window, s, x, y, false);
        // Dropping past the last entry moves the entry to the end; dropping outside the grid (-1)
        // does nothing.
        if (drop >= s->count) drop = s->count - 1;
        // Only the custom palette is reordered.
        if (drop >= 0 && drop != g_dragStart && s->paletteType == COLOR_SOURCE_USER &&
            PaletteMoveEntry(s->context, g_dragStart, drop)) {
            s->selection = drop;
            InvalidateRect(window, nullptr, TRUE);
            UpdateWindow(window);
        }
    }
    // Called even when no drag is running.
    EndDrag();
}

void MouseMove(HWND window, const PaletteWindowState* s, int y)
{
    if (!g_dragging) {
        SetCursor(LoadCursorA(nullptr, MAKEINTRESOURCEA(32512)));
        return;
    }
    HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(window, GWLP_HINSTANCE));
    HCURSOR cursor = LoadCursorA(instance, MAKEINTRESOURCEA(kDragCursor));
    SetCursor(cursor ? cursor : LoadCursorA(nullptr, MAKEINTRESOURCEA(32512)));
    RECT client;
    GetClientRect(window, &client);
    // Each mouse move below or above the client area scrolls one row, so a still pointer does not
    // keep scrolling.
    if (y > client.bottom)
        SendMessageA(window, WM_VSCROLL, SB_LINEDOWN, 0);
    else if (y < client.top)
        SendMessageA(window, WM_VSCROLL, SB_LINEUP, 0);
    (void)s;
}

LRESULT CALLBACK PaletteWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CREATE) {
        HeapBlock* block = nullptr;
        void* data = nullptr;
        // Returning -1 from WM_CREATE makes window creation fail.
        if (!HeapBlockAllocLocked(&block, &data, sizeof(PaletteWindowState))) {
            HeapBlockRelease(&block);
            return -1;
        }
        const CREATESTRUCTA* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        // Without creation parameters the state stays as HeapBlockAllocLocked left it.
        if (cs && cs->lpCreateParams) memcpy(data, cs->lpCreateParams, sizeof(PaletteWindowState));
        SetWindowLongPtrA(window, 0, reinterpret_cast<LONG_PTR>(block));
        return 0;
    }
    PaletteWindowState* s = PaletteWindowStateOf(window);
    if (message == WM_DESTROY) {
        // Capture is released only when this window holds it; a drag in another palette window is
        // left alone.
        if (g_dragging && GetCapture() == window) EndDrag();
        HeapBlock* block = BlockOf(window);
        // The slot is cleared before the block is freed, so any later message finds no state.
        SetWindowLongPtrA(window, 0, 0);
        if (block) HeapBlockRelease(&block);
        return 0;
    }
    if (!s) return DefWindowProcA(window, message, wParam, lParam);
    // Every handler below works on the current count.
    RefreshCount(s);
    switch (message) {
    case WM_PAINT:
        Paint(window, s);
        SetScrollBar(window, s);
        return 0;
    case WM_ERASEBKGND: {
        RECT r;
        GetClientRect(window, &r);
        FillRect(reinterpret_cast<HDC>(wParam), &r, GetSysColorBrush(COLOR_BTNFACE));
        // Returning 1 tells the system the background is erased.
        return 1;
    }
    case WM_SHOWWINDOW:
        if (wParam) {
            // Showing the window ends any drag and scrolls the selection into view.
            EndDrag();
            BringSelectionIntoView(s);
            SetScrollBar(window, s);
        }
        return 0;
    case WM_VSCROLL:
        VScroll(window, s, wParam);
        return 0;
    case WM_MOUSEMOVE:
        MouseMove(window, s, int(int16_t(HIWORD(lParam))));
        return 0;
    case WM_LBUTTONDOWN:
        ButtonDown(window, s, int(int16_t(LOWORD(lParam))), int(int16_t(HIWORD(lParam))));
        return 0;
    case WM_LBUTTONUP:
        ButtonUp(window, s, int(int16_t(LOWORD(lParam))), int(int16_t(HIWORD(lParam))));
        return 0;
    case WM_CAPTURECHANGED:
        // Another window took capture. The drag is forgotten without releasing capture, because
        // this window no longer holds it.
        if (g_dragging && reinterpret_cast<HWND>(lParam) != window) {
            g_dragging = false;
            g_dragStart = -1;
        }
        return 0;
    case PALWND_SELECT_COLOR: {
        const ColorSpec* colour = reinterpret_cast<const ColorSpec*>(lParam);
        if (!colour || !s->context) return 0;
        // Returns -1 when no entry equals the colour, which clears the selection.
        const int index = PaletteFindColor(s->context, s->paletteType, colour, nullptr);
        if (index != s->selection) {
            s->selection = index;
            BringSelectionIntoView(s);
            InvalidateRect(window, nullptr, TRUE);
            UpdateWindow(window);
        }
        return 0;
    }
    case PALWND_CHANGED:
        InvalidateRect(window, nullptr, TRUE);
        SetScrollBar(window, s);
        return 0;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

}  // namespace

extern "C" PaletteWindowState* PaletteWindowStateOf(HWND window)
{
    if (!window) return nullptr;
    char name[32];
    // Only windows of this class keep state in slot 0. A longer class name is truncated to 31
    // characters, so it does not match.
    if (!GetClassNameA(window, name, sizeof name) || lstrcmpiA(name, PALWND_CLASS_NAME) != 0) return nullptr;
    HeapBlock* block = BlockOf(window);
    return block ? static_cast<PaletteWindowState*>(block->data) : nullptr;
}

extern "C" int PaletteWindowRegister(HINSTANCE instance)
{
    WNDCLASSA wc;
    memset(&wc, 0, sizeof wc);
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = PaletteWindowProc;
    // One pointer-sized slot, holding the state block's handle at offset 0.
    wc.cbWndExtra = int(sizeof(LONG_PTR));
    wc.hInstance = instance;
    wc.lpszClassName = PALWND_CLASS_NAME;
    // An already registered class counts as success, so repeated calls return 1.
    return RegisterClassA(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

extern "C" void PaletteWindowUnregister(HINSTANCE instance)
{
    UnregisterClassA(PALWND_CLASS_NAME, instance);
}
