// Swatch strips in the colour control's window: setting up a description, painting the cells and
// the overview track, scrolling by bar, track, arrow buttons and messages, selecting, dragging
// and dropping colours, editing the custom palette and the "Show Color Names" box.  Also the
// cell drawing shared with the blend grid and the fixed palettes.
#include "clrstrip.h"
#include "palfile.h"
#include "palmain.h"
#include "userinks.h"

#include "controls/ctlinit.h"
#include "controls/gdicache.h"
#include "gfx/core/context.h"
#include "gfx/core/flip.h"
#include "gfx/core/image.h"
#include "gfx/core/shapes.h"
#include "gfx/display/view.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Once StripInstall has registered the handlers, the control calls Setup or Measure with a
// StripDesc, ScrollBars once the window has its style, PaintStrip to paint, Press, Drag, Hover and
// Release for the mouse, and Message for scrolling, timer and COLORCTRL_ messages. All of them
// share one ColorCtrlState, whose cached stripCount, firstLine, stripSelection and insertPos must
// be kept in step; that is why most handlers recount before reading entries. Entries are read
// through Palette(s): the palette set on the state when there is one, otherwise the state's own
// store. insertPos is kept as stripCount minus the selected index and positions the track marker.
// shownInsertPos remembers where the marker was last drawn, so it can be erased by drawing it
// again in the face colour.
const char kCtrlProp[] = "CTRLPROP";
// Direction bits passed to DrawArrowButton: the first button gets up or left, the second down or
// right, depending on whether the track lies below the grid.
const int kArrowUp = 2048, kArrowDown = 512, kArrowLeft = 1024, kArrowRight = 256;
const int kArrowPressed = 2, kArrowDisabled = 4;

// The button class's own window procedure, taken from the first names box that is subclassed and
// then used for every box.
WNDPROC g_namesBoxBase;
// The auto-repeat delay: the first repeat waits longer; shared by every strip.
UINT g_repeatDelay = STRIP_REPEAT_FIRST_MS;

// Only the user palette counts as custom: only it accepts drops, reordering, appends, deletes and
// replacements.
bool Custom(const ColorCtrlState* s) { return s->paletteType == COLOR_SOURCE_USER; }
HWND Parent(const ColorCtrlState* s) { return GetParent(s->window); }

// Selects the dialog font only to read its height and then puts the old font back; gives 0 when
// there is no DC or the metrics cannot be read.
int FontHeight(HDC dc)
{
    if (!dc) return 0;
    HGDIOBJ old = SelectObject(dc, GetDialogFont());
    TEXTMETRICA tm;
    const int height = GetTextMetricsA(dc, &tm) ? int(tm.tmHeight) : 0;
    SelectObject(dc, old);
    return height;
}

// Gathers the sizes StripLayout needs: the scroll-bar thickness from system metrics, the names box
// height (0 without a box, otherwise the dialog unit height, or the high word of the dialog base
// units when that is not positive), and the dialog font height.
StripMetrics Metrics(const ColorCtrlState* s)
{
    StripMetrics m;
    m.scrollBar = GetSystemMetrics(s->strip.trackBelow ? SM_CXHSCROLL : SM_CYVSCROLL);
    int dlu8 = GetDialogUnitHeight();
    if (dlu8 <= 0) dlu8 = HIWORD(GetDialogBaseUnits());
    m.namesBoxHeight = s->strip.namesBox ? dlu8 : 0;
    HDC dc = GetDC(nullptr);
    m.fontHeight = FontHeight(dc);
    if (dc) ReleaseDC(nullptr, dc);
    return m;
}

// The palette set on the state when there is one, otherwise the state's embedded store.
ColourContext* Palette(ColorCtrlState* s) { return s->palette ? s->palette : &s->store; }

// Types outside 1 to 16, and the image source, have no entries, so they give 0. A negative count
// from the palette is also raised to 0.
int Count(ColorCtrlState* s)
{
    const int t = s->paletteType;
    if (t < 1 || t > 16 || t == COLOR_SOURCE_IMAGE) return 0;
    return std::max(0, PaletteCount(Palette(s), t));
}

// Checks the index against the cached stripCount rather than a live count, so a caller must
// refresh stripCount first. The name is cut to 31 characters plus a terminator, so name must hold
// at least 32 bytes. Example: a 40-character palette name comes back as its first 31 characters.
bool Entry(ColorCtrlState* s, int index, ColorSpec* colour, char* name)
{
    char buffer[PALETTE_NAME_MAX] = "";
    if (index < 0 || index >= s->stripCount) return false;
    if (!PaletteGetEntry(Palette(s), s->paletteType, index, colour, buffer)) return false;
    if (name) {
        const size_t n = std::min(std::strlen(buffer), size_t(31));
        std::memcpy(name, buffer, n);
        name[n] = 0;
    }
    return true;
}

int RoundToRows(const ColorCtrlState* s, int line)
{
    return s->strip.names && s->stripRows > 0 ? line / s->stripRows * s->stripRows : line;
}

void SetBarPosition(ColorCtrlState* s)
{
    if (s->strip.noScrollBar) return;
    // The bar is horizontal for horizontal strips and vertical otherwise, and it is always set to
    // the rounded line.
    SetScrollPos(s->window, s->strip.horizontal ? SB_HORZ : SB_VERT, RoundToRows(s, s->firstLine), TRUE);
}

void UpdateBarRange(ColorCtrlState* s)
{
    // Called before the no-bar return, so it runs for every strip. Its result decides whether the
    // bar is enabled, and when scrolling is not possible the bar gets the range 0 to 1.
    const int enabled = StripComputeLastFirstLine(s);
    if (s->strip.noScrollBar) return;
    const int bar = s->strip.horizontal ? SB_HORZ : SB_VERT;
    SetScrollRange(s->window, bar, 0, enabled ? s->lastFirstLine : 1, FALSE);
    EnableScrollBar(s->window, bar, enabled ? ESB_ENABLE_BOTH : ESB_DISABLE_BOTH);
    SetBarPosition(s);
}

// Refreshes the cached count and then the bar, whose range depends on it.
void Recount(ColorCtrlState* s)
{
    s->stripCount = Count(s);
    UpdateBarRange(s);
}

// The pixel area the cells cover, starting at 1,1. Names mode always uses one column. Example: 10
// columns of 12-pixel cells give right = 1 + 120 + 2 = 123.
RECT GridRect(const ColorCtrlState* s)
{
    const int columns = s->strip.names ? 1 : s->stripColumns;
    RECT r = {1, 1, 1 + columns * s->cellWidth + 2, 1 + s->stripRows * s->cellHeight + 1};
    return r;
}

// Returns without invalidating anything when StripCellOf finds no cell on screen for the entry.
void InvalidateEntry(ColorCtrlState* s, int entry)
{
    int row, column;
    if (!StripCellOf(s, entry, &row, &column)) return;
    RECT r;
    StripCellRect(s, row, column, &r);
    InvalidateRect(s->window, &r, FALSE);
}

// firstLine set, the bar and insert position following; a line's step moves the pixels.
void ScrollTo(ColorCtrlState* s, int line)
{
    // insertPos is recomputed from the new first line before anything is drawn, so the marker
    // follows the scroll.
    const int old = s->firstLine;
    if (line == old) return;
    s->firstLine = line;
    s->insertPos = StripInsertPos(s);
    SetBarPosition(s);
    // In names mode one step is a whole column of stripRows entries; otherwise it is one line.
    const int step = s->strip.names ? std::max(1, s->stripRows) : 1;
    const bool track = s->strip.track && s->strip.noScrollBar;
    if (std::abs(line - old) == step && !s->strip.names && !track) {
        RECT grid = GridRect(s);
        const int dx = s->strip.horizontal ? (old - line) * s->cellWidth : 0;
        const int dy = s->strip.horizontal ? 0 : (old - line) * s->cellHeight;
        ScrollWindowEx(s->window, dx, dy, &grid, &grid, nullptr, nullptr, SW_INVALIDATE);
        // Paints the uncovered strip at once, before any later scroll shifts the pixels again.
        UpdateWindow(s->window);
        return;
    }
    InvalidateRect(s->window, nullptr, FALSE);
}

// Puts the selection into view; centre is passed through to StripFirstLineForSelection. Unlike
// ScrollTo, it does not invalidate, so callers repaint themselves.
void ScrollToSelection(ColorCtrlState* s, int centre)
{
    s->firstLine = StripFirstLineForSelection(s, centre);
    s->insertPos = StripInsertPos(s);
    SetBarPosition(s);
}

// The parent's colour and name (message 2029 to the parent).
bool ParentColour(ColorCtrlState* s, PaletteEntry* out)
{
    // model -1 marks the reply as empty: the function reports a colour only if the parent
    // overwrote it.
    std::memset(out, 0, sizeof *out);
    out->color.model = -1;
    SendMessageA(Parent(s), COLORCTRL_GET_SELECTED, WPARAM(GetDlgCtrlID(s->window)), reinterpret_cast<LPARAM>(out));
    // Terminates the name whatever the parent wrote into it.
    out->name[sizeof out->name - 1] = 0;
    return out->color.model != -1;
}

// Sets the low byte of source to the user source and moves the old low byte into the high byte.
// Example: a source whose low byte is 5 becomes (5 << 8) | COLOR_SOURCE_USER.
void MakeCustom(ColorSpec* c)
{
    c->source = int16_t(COLOR_SOURCE_USER | ((c->source & 0xFF) << 8));
}

// What every addition ends with: the new last entry selected.
void AfterAppend(ColorCtrlState* s)
{
    // Remembers the old selection so its cell can be repainted without the highlight.
    const int oldSelection = s->stripSelection;
    Recount(s);
    ScrollToSelection(s, !s->strip.names);
    InvalidateEntry(s, oldSelection);
    s->stripSelection = s->stripCount - 1;
    InvalidateEntry(s, s->stripSelection);
    // The new last entry is the selection, and one entry runs from it to the end.
    s->insertPos = 1;
    InvalidateRect(s->window, nullptr, TRUE);
}

// An entry that the palette already has under the same colour and name is not added twice. A
// failed append changes nothing.
void Append(ColorCtrlState* s, ColorSpec colour, const char* name)
{
    MakeCustom(&colour);
    if (PaletteFindColorByName(Palette(s), COLOR_SOURCE_USER, &colour, name) >= 0) return;
    if (PaletteAppend(Palette(s), &colour, name) < 0) return;
    AfterAppend(s);
}

// Moves the entry when the places differ and selects its new place. insertPos = stripCount - to
// keeps the marker's rule. Example: 10 entries moved to index 7 give insertPos 3.
void SelectAndMove(ColorCtrlState* s, int from, int to)
{
    if (from != to) PaletteMoveEntry(Palette(s), from, to);
    s->stripSelection = to;
    s->insertPos = s->stripCount - to;
    InvalidateRect(s->window, nullptr, FALSE);
}

void Drop(ColorCtrlState* s, int screenX, int screenY)
{
    // Only the user palette takes drops, and only when the screen point falls inside this window.
    if (!Custom(s)) return;
    POINT p = {screenX, screenY};
    ScreenToClient(s->window, &p);
    RECT client;
    GetClientRect(s->window, &client);
    if (!PtInRect(&client, p)) return;
    PaletteEntry got;
    if (!ParentColour(s, &got)) return;
    ColorSpec colour = got.color;
    // A user-ink colour is looked up and stored as RGB255 when it converts. If the conversion
    // fails, the colour stays as it came.
    if (colour.model == COLOR_MODEL_USERINK_INDEX) {
        ColorSpec ink = colour, rgb;
        UserInkLookup(&colour, &ink);
        if (ColorConvert(&rgb, COLOR_MODEL_RGB255, &ink)) colour = rgb;
    }
    MakeCustom(&colour);
    const int at = StripHitEntry(s, p.x, p.y);
    const int equal = PaletteFindColorByName(Palette(s), COLOR_SOURCE_USER, &colour, got.name);
    // A drop past the last cell sends an existing equal entry to the end, or appends the colour as
    // a new entry.
    if (at < 0 || at >= s->stripCount) {
        if (equal >= 0) SelectAndMove(s, equal, s->stripCount - 1);
        else Append(s, colour, got.name);
        return;
    }
    // A drop on a cell moves an existing equal entry to that place, so the palette never gains a
    // duplicate.
    if (equal >= 0) {
        SelectAndMove(s, equal, at);
        return;
    }
    // Only a result of 1 from the insert counts as done; anything else leaves the strip as it was.
    if (PaletteInsertEntry(Palette(s), &colour, got.name, at) != 1) return;
    Recount(s);
    s->stripSelection = at;
    s->insertPos = s->stripCount - at;
    InvalidateRect(s->window, nullptr, FALSE);
}

void EraseMarker(ColorCtrlState* s);

// ---- the names box ----

LRESULT CALLBACK NamesBoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The button's own handler runs first, so an auto check box has already changed its check by
    // the time the control is told about the click.
    const LRESULT result = CallWindowProcA(g_namesBoxBase, box, message, wParam, lParam);
    if (message == WM_LBUTTONUP) {
        // The property set in MakeNamesBox links the box to its colour control. A box without it
        // sends nothing.
        HWND control = static_cast<HWND>(GetPropA(box, kCtrlProp));
        if (control) SendMessageA(control, COLORCTRL_NAMES_CLICKED, 0, 0);
    }
    return result;
}

void MakeNamesBox(ColorCtrlState* s)
{
    // A click on the box re-applies the description from inside the box's own handler: the box
    // stays then.
    if (s->reapplying && s->namesBox && s->strip.namesBox) return;
    // Any old box is unlinked and destroyed before a new one is made, so a state never owns two
    // boxes.
    if (s->namesBox) {
        RemovePropA(s->namesBox, kCtrlProp);
        DestroyWindow(s->namesBox);
        s->namesBox = nullptr;
    }
    if (!s->strip.namesBox) return;
    // The English text is used when the resource string cannot be loaded.
    char text[64] = "Show Color Names";
    LoadStringA(ControlsResourceInstance(), STRIP_NAMES_TEXT, text, sizeof text);
    HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(s->window, GWLP_HINSTANCE));
    // Created as a child of the parent, not of the control, and without WS_VISIBLE; PlaceNamesBox
    // sizes and shows it later.
    HWND box = CreateWindowExA(0, "BUTTON", text, WS_CHILD | BS_AUTOCHECKBOX, 0, 0, 10, 10, Parent(s), nullptr,
                               instance, nullptr);
    if (!box) return;
    SetPropA(box, kCtrlProp, s->window);
    const WNDPROC base =
        reinterpret_cast<WNDPROC>(SetWindowLongPtrA(box, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(NamesBoxProc)));
    // Every names box is a BUTTON, so the procedure saved from the first box also serves the later
    // ones.
    if (!g_namesBoxBase) g_namesBoxBase = base;
    SendMessageA(box, WM_SETFONT, reinterpret_cast<WPARAM>(GetDialogFont()), FALSE);
    s->namesBox = box;
}

// Puts the box along the bottom of homeRect, as wide as the layout and as tall as the metric from
// Metrics, shows it, and sets its check from the current names flag.
void PlaceNamesBox(ColorCtrlState* s)
{
    if (!s->namesBox) return;
    const int height = Metrics(s).namesBoxHeight;
    SetWindowPos(s->namesBox, nullptr, s->homeRect[0], s->homeRect[3] - height, s->layoutWidth, height,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    SendMessageA(s->namesBox, BM_SETCHECK, s->strip.names ? BST_CHECKED : BST_UNCHECKED, 0);
}

// ---- setting up ----

void SelectPalette(ColorCtrlState* s, const StripDesc& d)
{
    // For the user palette, a palette in the description wins. Without one, a reapply keeps the
    // current palette; otherwise the context is used, or the store when there is no context.
    const int type = d.type;
    if (type == COLOR_SOURCE_USER) {
        if (d.palette) s->palette = d.palette;
        else if (!s->reapplying || !s->palette) s->palette = s->context ? s->context : &s->store;
    } else if (type == COLOR_SOURCE_CUSTOM_FIXED) {
        s->palette = &s->store;
        // The fixed colours are loaded only on a first apply. A reapply leaves the store as it is,
        // which is why Setup can drop the fixedColors pointer from its stored copy.
        if (!s->reapplying) {
            ColourContextSelectPaletteType(&s->store, COLOR_SOURCE_CUSTOM_FIXED);
            s->store.named.paletteType = COLOR_SOURCE_CUSTOM_FIXED;
            if (d.fixedColors && d.fixedCount > 0) PaletteAddFixed(&s->store, d.fixedColors, d.fixedCount);
        }
    } else if ((type >= 1 && type <= 3) || (type >= 7 && type <= 16)) {
        s->palette = &s->store;
        // The store's palette type changes only when it differs or on a first apply, so a reapply
        // does not reload an unchanged palette.
        if (!s->reapplying || ColourContextGetPaletteType(&s->store) != type)
            ColourContextSelectPaletteType(&s->store, type);
    }
    s->paletteType = type;
}

void Setup(ColorCtrlState* s, const StripDesc* description, SIZE* size)
{
    // The stored copy keeps no palette or fixed-colour pointers. A reapply built from s->strip
    // therefore passes none, and SelectPalette keeps what is already in use.
    const StripDesc d = *description;
    s->strip = d;
    s->strip.palette = nullptr;
    s->strip.fixedColors = nullptr;
    // A track setting is kept only for strips without a scroll bar.
    if (!d.noScrollBar) s->strip.track = 0;
    SelectPalette(s, d);
    s->convertOnSet = 0;

    int rows = 0, columns = 0;
    StripDefaultGrid(d.type, d.names, &rows, &columns);
    // A rows or columns value of 0 or less takes the default grid for the type and names mode;
    // larger values are clamped by StripClampSide.
    s->stripRows = d.rows > 0 ? StripClampSide(d.rows) : rows;
    s->stripColumns = d.columns > 0 ? StripClampSide(d.columns) : columns;

    // The names box must exist before Metrics is read, because the box's height goes into the
    // layout.
    MakeNamesBox(s);
    const StripMetrics m = Metrics(s);
    SIZE need = {s->layoutWidth, s->layoutHeight};
    StripLayout(s, s->layoutWidth, s->layoutHeight, &m, 0, &need);

    s->stripCount = Count(s);
    StripComputeLastFirstLine(s);
    // A selection of -1 keeps the current one. The result is clamped into range: with 5 entries, 9
    // becomes 4 and -3 becomes 0; with no entries it is -1.
    const int wanted = d.selection == -1 ? s->stripSelection : d.selection;
    s->stripSelection = s->stripCount > 0 ? std::max(0, std::min(wanted, s->stripCount - 1)) : -1;
    s->strip.selection = s->stripSelection;
    // A firstEntry of -1 scrolls to the selection; otherwise the view starts at the line that
    // holds the given entry.
    if (d.firstEntry == -1) {
        ScrollToSelection(s, 0);
    } else {
        s->firstLine = StripFirstLineForEntry(s, d.firstEntry);
        s->insertPos = StripInsertPos(s);
        InvalidateRect(s->window, nullptr, FALSE);
    }
    // Marks the marker as drawn where it now is, so the next TrackMarker does not erase an old
    // spot.
    s->shownInsertPos = s->insertPos;
    // Rebuilds the swatch images at the cell size the layout has just set.
    StripMakeCellImages(s, s->cellWidth, s->cellHeight);
    if (size) *size = need;
}

// Lays out the description without keeping it: the strip and its grid are swapped in for
// StripLayout in mode 1 and then restored. The resolved rows and columns are written back into d.
void Measure(ColorCtrlState* s, StripDesc* d, SIZE* size)
{
    const StripDesc keep = s->strip;
    const int keepRows = s->stripRows, keepColumns = s->stripColumns;
    int rows = 0, columns = 0;
    StripDefaultGrid(d->type, d->names, &rows, &columns);
    d->rows = d->rows > 0 ? StripClampSide(d->rows) : rows;
    d->columns = d->columns > 0 ? StripClampSide(d->columns) : columns;
    s->strip = *d;
    s->stripRows = d->rows;
    s->stripColumns = d->columns;
    const StripMetrics m = Metrics(s);
    SIZE need = {0, 0};
    StripLayout(s, s->layoutWidth, s->layoutHeight, &m, 1, &need);
    s->strip = keep;
    s->stripRows = keepRows;
    s->stripColumns = keepColumns;
    if (size) *size = need;
}

// The scroll bar's range and position once the window has its style.
void ScrollBars(ColorCtrlState* s)
{
    UpdateBarRange(s);
    PlaceNamesBox(s);
}

// ---- painting ----

void Bevel(HDC dc, const RECT& r)
{
    // Each line gets its own pen from the system colour, and the pen is deleted once the line is
    // drawn.
    auto line = [dc](int x0, int y0, int x1, int y1, int sys) {
        HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(sys));
        HGDIOBJ old = SelectObject(dc, pen);
        MoveToEx(dc, x0, y0, nullptr);
        LineTo(dc, x1, y1);
        SelectObject(dc, old);
        DeleteObject(pen);
    };
    // Outer ring: highlight right and bottom, shadow left and top.
    line(r.left - 2, r.bottom + 1, r.right + 1, r.bottom + 1, COLOR_BTNHIGHLIGHT);
    line(r.right + 1, r.top - 2, r.right + 1, r.bottom + 2, COLOR_BTNHIGHLIGHT);
    line(r.left - 2, r.top - 2, r.right + 1, r.top - 2, COLOR_BTNSHADOW);
    line(r.left - 2, r.top - 2, r.left - 2, r.bottom + 1, COLOR_BTNSHADOW);
    // Inner ring: face right and bottom, text left and top.
    line(r.left - 1, r.bottom, r.right, r.bottom, COLOR_BTNFACE);
    line(r.right, r.top - 1, r.right, r.bottom + 1, COLOR_BTNFACE);
    line(r.left - 1, r.top - 1, r.right, r.top - 1, COLOR_BTNTEXT);
    line(r.left - 1, r.top - 1, r.left - 1, r.bottom, COLOR_BTNTEXT);
}

void Outline(HDC dc, const RECT& r, COLORREF colour)
{
    HBRUSH brush = CreateSolidBrush(colour);
    FrameRect(dc, &r, brush);
    DeleteObject(brush);
}

bool RgbOf(const ColorSpec* colour, COLORREF* out)
{
    ColorSpec c = *colour, rgb;
    if (c.model == COLOR_MODEL_USERINK_INDEX) {
        ColorSpec ink = c;
        if (UserInkLookup(&c, &ink)) c = ink;
    }
    if (!ColorConvert(&rgb, COLOR_MODEL_RGB255, &c)) return false;
    *out = RGB(rgb.c[2], rgb.c[1], rgb.c[0]);
    return true;
}

bool DarkColour(const ColorSpec* colour)
{
    COLORREF rgb = 0;
    if (!RgbOf(colour, &rgb)) return false;
    const int r = GetRValue(rgb), g = GetGValue(rgb), b = GetBValue(rgb);
    const int brightness = std::max(r, std::max(g, b));   // HSB brightness as RGB255
    return brightness < 170 || g + r < 170;
}

void Swatch(ColorCtrlState* s, HDC dc, const RECT& r, const ColorSpec* colour)
{
    FillSwatch(s->cellImages[2], s->cellImages[1], s->cellImages[0], s->cellGc, s->display, dc, &r, colour);
}

void PaintTrack(ColorCtrlState* s, HDC dc);

// Recounts first, because entries are read against the cached count.
void PaintStrip(ColorCtrlState* s, HDC dc)
{
    s->stripCount = Count(s);
    ColourContext* palette = Palette(s);
    if (s->context) PaletteSelect(s->context, dc);
    HGDIOBJ oldFont = SelectObject(dc, GetDialogFont());
    RECT clip;
    // Without a clip box, the whole client area is treated as needing paint.
    if (GetClipBox(dc, &clip) == ERROR) GetClientRect(s->window, &clip);
    const int columns = s->strip.names ? 1 : s->stripColumns;
    // Entry reads are bracketed by the palette lock, and the font is restored only after all cells
    // are drawn.
    PaletteLock(palette, s->paletteType);
    for (int row = 0; row < s->stripRows; ++row) {
        for (int column = 0; column < columns; ++column) {
            RECT cell, hit;
            StripCellRect(s, row, column, &cell);
            // Cells outside the clip box are skipped.
            if (!IntersectRect(&hit, &cell, &clip)) continue;
            // The separators between cells are face-coloured (the window is not erased).
            FillRect(dc, &cell, GetSysColorBrush(COLOR_BTNFACE));
            // The cell is shrunk by one pixel on the right, and also at the bottom unless names
            // are shown, so the face-coloured separator stays visible.
            cell.right -= 1;
            if (!s->strip.names) cell.bottom -= 1;
            const int index = StripEntryAt(s, row, column);
            ColorSpec colour;
            char name[32] = "";
            // Positions past the last entry, or entries that cannot be read, are drawn as empty
            // face-coloured cells.
            if (index < s->stripCount && Entry(s, index, &colour, name))
                DrawSwatchCell(s, dc, &cell, &colour, index == s->stripSelection, s->strip.names ? name : nullptr,
                               1);
            else
                DrawSwatchCell(s, dc, &cell, nullptr, 0, nullptr, 1);
        }
    }
    PaletteUnlock(palette, s->paletteType);
    const RECT grid = GridRect(s);
    // Names cells are frame-bordered one pixel lower, which matches the bottom separator kept when
    // names are off.
    RECT frame = {grid.left - 1, grid.top - 1, grid.right - 1, grid.bottom + (s->strip.names ? 1 : 0)};
    FrameRect(dc, &frame, GetSysColorBrush(COLOR_BTNFACE));
    // What lies right of and below the grid (the window is not erased).
    RECT client;
    GetClientRect(s->window, &client);
    const RECT right = {frame.right, client.top, client.right, client.bottom};
    const RECT below = {client.left, frame.bottom, frame.right, client.bottom};
    for (const RECT& r : {right, below})
        if (r.right > r.left && r.bottom > r.top) FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    SelectObject(dc, oldFont);
    // The track is drawn last, over the face fill of the area beside or below the grid.
    if (StripTrackShown(s)) PaintTrack(s, dc);
}

void DrawArrows(ColorCtrlState* s, HDC dc, int pressed)
{
    // When the whole palette fits, there is nothing to scroll, so both arrows are drawn disabled.
    const bool fits = StripPaletteFits(s) != 0;
    const bool below = s->strip.trackBelow != 0;
    for (int which = 0; which < 2; ++which) {
        RECT r;
        StripArrowRect(s, which, &r);
        uint32_t flags = which == 0 ? (below ? kArrowLeft : kArrowUp) : (below ? kArrowRight : kArrowDown);
        // dragMode 3 and 4 are the held first and second arrows, so a button is drawn pressed only
        // while it is being held.
        if (pressed == which + 3) flags |= kArrowPressed;
        if (fits) flags |= kArrowDisabled;
        DrawArrowButton(dc, &r, flags);
    }
}

void DrawMarker(ColorCtrlState* s, HDC dc, int insertPos, COLORREF colour)
{
    // e is the marker's pixel position along the track for the given insert position.
    const int e = StripMarkerPos(s, insertPos);
    RECT r;
    StripMarkerRect(s, e, &r);
    HBRUSH brush = CreateSolidBrush(colour);
    // A small solid triangle pointing at the track, drawn in one-pixel rows.
    const bool beside = !s->strip.trackBelow;
    const int length = beside ? r.right - r.left : r.bottom - r.top;
    const int span = beside ? r.bottom - r.top : r.right - r.left;
    for (int i = 0; i < length; ++i) {
        // Each row is one pixel wider on both sides until it reaches half the span. Example: a
        // span of 9 gives rows 1, 3, 5, 7 and 9 pixels wide, and 9 from then on.
        const int half = std::min(i, span / 2);
        RECT row;
        if (beside) SetRect(&row, r.left + i, e - half, r.left + i + 1, e + half + 1);
        else SetRect(&row, e - half, r.top + i, e + half + 1, r.top + i + 1);
        FillRect(dc, &row, brush);
    }
    DeleteObject(brush);
}

// The overview track as an image: a CMYK picture as long as the track in which position p shows
// entry p x count / length, in the pixel type of the model being edited, turned when the track
// lies below the grid, drawn through the display.  0 when it could not be drawn that way.
bool DrawTrackImage(ColorCtrlState* s, HDC dc, const RECT& track, int length)
{
    if (!s->display) return false;
    const bool beside = !s->strip.trackBelow;
    // across is the track's thickness and length its run. With no thickness or length, or without
    // a display, the direct drawing is used instead.
    const int across = beside ? track.right - track.left : track.bottom - track.top;
    if (across <= 0 || length <= 0) return false;
    GfxContext* gc = GcCreate();
    if (!gc) return false;
    GcSetZoom(gc, 1, 1, 1, -1);
    const GfxPoint origin = {0, length - 1};
    GcSetTargetOrigin(nullptr, gc, &origin);
    GfxImage* image = ImageAlloc(IMAGE_CMYK, across, length, 72, 72, STORAGE_WANT_STRIP, nullptr, nullptr);
    bool drawn = false;
    if (image) {
        for (int p = 0; p < length; ++p) {
            ColorSpec colour, cmyk;
            // The position is multiplied in 64 bits so a long track with many entries cannot
            // overflow. Example: 200 entries on a 100-pixel track put entry 100 at p = 50.
            // Positions whose entry cannot be read or converted stay unfilled.
            if (!Entry(s, int(int64_t(p) * s->stripCount / length), &colour, nullptr)) continue;
            if (colour.model == COLOR_MODEL_USERINK_INDEX) {
                ColorSpec ink = colour;
                if (UserInkLookup(&colour, &ink)) colour = ink;
            }
            if (!ColorConvert(&cmyk, COLOR_MODEL_CMYK255, &colour)) continue;
            FillRectColor(gc, image, 0, p, across, 1, &cmyk);
        }
        const int type = s->displayImageType;
        // The picture is copied into the display's image type only when that type is RGB or Lab
        // and differs; otherwise it stays CMYK.
        if ((type == IMAGE_RGB || type == IMAGE_LAB) && type != image->type) {
            GfxImage* converted = ImageAlloc(type, across, length, 72, 72, STORAGE_WANT_STRIP, nullptr, nullptr);
            if (converted) {
                ImageCopyArea(gc, converted, 0, 0, across, length, image, 0, 0, across, length, 0);
                ImageFree(image);
                image = converted;
            }
        }
        if (!beside) {
            // A quarter turn that brings the picture's top (entry 0) to the left end.
            GfxImage* turned = ImageRotate(gc, image, 90, 0);
            // If the turn yields no image, nothing is drawn and false sends PaintTrack to its
            // direct drawing.
            ImageFree(image);
            image = turned;
        }
    }
    if (image) {
        // The destination's right and bottom are the last pixels inside the track, not one past
        // them.
        const GfxRect dest = {track.left, track.top, track.right - 1, track.bottom - 1};
        drawn = DisplayDrawImage(s->display, dc, image, &dest, nullptr) != 0;
        ImageFree(image);
    }
    GcFree(gc);
    return drawn;
}

void PaintTrack(ColorCtrlState* s, HDC dc)
{
    // The arrows are drawn on every track paint, pressed according to the current dragMode.
    DrawArrows(s, dc, s->dragMode);
    const RECT track = {s->track[0], s->track[1], s->track[2], s->track[3]};
    const bool beside = !s->strip.trackBelow;
    const int length = StripTrackLength(s);
    // A palette that fits needs no overview, so the track is painted plain face colour.
    if (StripPaletteFits(s) || length <= 0) {
        FillRect(dc, &track, GetSysColorBrush(COLOR_BTNFACE));
    } else if (!DrawTrackImage(s, dc, track, length)) {
        // Without a display the entries' screen colours are drawn straight.
        // Position p along the track shows entry p x count / length.
        for (int p = 0; p < length; ++p) {
            ColorSpec colour;
            COLORREF rgb = GetSysColor(COLOR_BTNFACE);
            // Positions whose entry cannot be read, or whose colour cannot be converted, keep the
            // face colour.
            if (Entry(s, int(int64_t(p) * s->stripCount / length), &colour, nullptr)) RgbOf(&colour, &rgb);
            RECT line;
            if (beside) SetRect(&line, track.left, track.top + p, track.right, track.top + p + 1);
            else SetRect(&line, track.left + p, track.top, track.left + p + 1, track.bottom);
            HBRUSH brush = CreateSolidBrush(rgb);
            FillRect(dc, &line, brush);
            DeleteObject(brush);
        }
    }
    // The marker's lane is cleared first: a full paint does not erase the background.
    RECT lane;
    // The lane reaches past both ends of the track, so a marker at either end is cleared as well.
    if (beside) SetRect(&lane, track.right + 2, track.top - 5, track.right + 12, track.bottom + 8);
    else SetRect(&lane, track.left - 5, track.bottom + 2, track.right + 8, track.bottom + 12);
    FillRect(dc, &lane, GetSysColorBrush(COLOR_BTNFACE));
    DrawMarker(s, dc, s->insertPos, RGB(0, 0, 0));
    // Records where the marker now stands, for TrackMarker and EraseMarker.
    s->shownInsertPos = s->insertPos;
    RECT frame = track;
    if (beside) InflateRect(&frame, 0, 1);
    else InflateRect(&frame, 1, 0);
    Outline(dc, frame, RGB(0, 0, 0));
}

// Moves the marker without a full repaint: the old triangle is painted over in face colour and the
// new one is drawn in black.
void TrackMarker(ColorCtrlState* s, HDC dc)
{
    if (!StripTrackShown(s)) return;
    DrawMarker(s, dc, s->shownInsertPos, GetSysColor(COLOR_BTNFACE));
    DrawMarker(s, dc, s->insertPos, RGB(0, 0, 0));
    s->shownInsertPos = s->insertPos;
}

// Clears the marker before an edit changes the count or selection, so the triangle at the old spot
// cannot be left behind.
void EraseMarker(ColorCtrlState* s)
{
    if (!StripTrackShown(s)) return;
    HDC dc = GetDC(s->window);
    if (!dc) return;
    DrawMarker(s, dc, s->shownInsertPos, GetSysColor(COLOR_BTNFACE));
    ReleaseDC(s->window, dc);
}

// ---- mouse ----

void LineScroll(ColorCtrlState* s, bool down)
{
    // StripScrollTarget turns a line-up or line-down code into the target line.
    ScrollTo(s, StripScrollTarget(s, down ? SB_LINEDOWN : SB_LINEUP, 0));
}

bool OnArrow(const ColorCtrlState* s, int which, int x, int y)
{
    RECT r;
    StripArrowRect(s, which, &r);
    const POINT p = {x, y};
    return PtInRect(&r, p) != 0;
}

// Resets the shared delay as well, so the next press waits the first, longer delay again.
void StopRepeat(ColorCtrlState* s)
{
    KillTimer(s->window, COLORCTRL_STRIP_TIMER);
    g_repeatDelay = STRIP_REPEAT_FIRST_MS;
}

// Checks in order: the marker, then the track, then the arrows, and only then the cells. The track
// areas are tested only when the track is shown and the palette does not fit.
void Press(ColorCtrlState* s, int x, int y, WPARAM keys)
{
    s->stripCount = Count(s);
    if (StripTrackShown(s) && !StripPaletteFits(s)) {
        const RECT track = {s->track[0], s->track[1], s->track[2], s->track[3]};
        const POINT p = {x, y};
        if (StripOnMarker(s, x, y)) {
            s->dragMode = 2;
            return;
        }
        if (PtInRect(&track, p)) {
            int insert = s->insertPos;
            // A click on the track jumps straight there: firstLine and insertPos come from
            // StripTrackFirstLine, and dragMode is not set.
            const int line = StripTrackFirstLine(s, x, y, 0, &insert);
            s->firstLine = line;
            s->insertPos = insert;
            InvalidateRect(s->window, nullptr, FALSE);
            return;
        }
        for (int which = 0; which < 2; ++which) {
            if (!OnArrow(s, which, x, y)) continue;
            s->dragMode = 3 + which;
            // One line is scrolled at once; the timer then repeats it while the button is held.
            LineScroll(s, which == 1);
            g_repeatDelay = STRIP_REPEAT_FIRST_MS;
            SetTimer(s->window, COLORCTRL_STRIP_TIMER, g_repeatDelay, nullptr);
            InvalidateRect(s->window, nullptr, FALSE);
            return;
        }
    }
    const int index = StripHitEntry(s, x, y);
    // Clicks outside any entry do nothing and leave the drag state as it was.
    if (index < 0 || index >= s->stripCount) return;
    s->pressedIndex = index;
    if (index != s->stripSelection) {
        InvalidateEntry(s, s->stripSelection);
        s->stripSelection = index;
        // The new selection keeps the marker rule: insertPos is the count minus the index.
        s->insertPos = s->stripCount - index;
        InvalidateEntry(s, index);
    }
    ColorSpec colour;
    if (!Entry(s, index, &colour, nullptr)) return;
    // The parent hears of clicks on the user palette before the colour is applied.
    if (Custom(s)) SendMessageA(Parent(s), COLORCTRL_CUSTOM_CLICKED, 0, reinterpret_cast<LPARAM>(&colour));
    ColorCtrlApplyColor(s, &colour, 1, keys, 1, 0);
    // Mode 1 marks a press on a cell; Drag and Release use it to move or drop the colour.
    s->dragMode = 1;
}

void Drag(ColorCtrlState* s, int x, int y, WPARAM)
{
    switch (s->dragMode) {
    case 1: {
        // The user palette shows the palette drag cursor, and any other palette shows the state's
        // drag cursor.
        HCURSOR cursor = Custom(s) ? ColorCtrlPaletteDragCursor() : s->dragCursor;
        if (cursor) SetCursor(cursor);
        if (!Custom(s)) break;
        RECT client;
        GetClientRect(s->window, &client);
        // While dragging in the user palette, a pointer above or below the client area scrolls one
        // line that way, once for each move message.
        if (y >= client.bottom) LineScroll(s, true);
        else if (y < 0) LineScroll(s, false);
        break;
    }
    case 2: {
        int insert = s->insertPos;
        // Passing 1 tells StripTrackFirstLine that this is a drag. The window is repainted only
        // when the line or the insert position changes.
        const int line = StripTrackFirstLine(s, x, y, 1, &insert);
        if (line != s->firstLine || insert != s->insertPos) {
            s->firstLine = line;
            s->insertPos = insert;
            InvalidateRect(s->window, nullptr, FALSE);
        }
        break;
    }
    case 3:
    case 4:
        if (!OnArrow(s, s->dragMode - 3, x, y)) {
            StopRepeat(s);
            s->dragMode = 5;   // held off the button: nothing more until the release
            InvalidateRect(s->window, nullptr, FALSE);
        }
        break;
    default:
        break;
    }
}

void Hover(ColorCtrlState* s, int x, int y)
{
    // No hover report while the pointer is over a track arrow.
    if (StripTrackShown(s) && (OnArrow(s, 0, x, y) || OnArrow(s, 1, x, y))) return;
    SendMessageA(Parent(s), COLORCTRL_STRIP_HOVER, WPARAM(GetDlgCtrlID(s->window)), 0);
}

void Release(ColorCtrlState* s, int x, int y, WPARAM)
{
    const int mode = s->dragMode;
    // Ends modes 3, 4 and 5 together: the repeat stops and the arrows are redrawn released.
    if (mode >= 3) {
        StopRepeat(s);
        s->dragMode = 0;
        InvalidateRect(s->window, nullptr, FALSE);
        return;
    }
    if (mode != 1) return;
    POINT screen = {x, y};
    ClientToScreen(s->window, &screen);
    // A release that has moved less than STRIP_MOVE_SLOP on both axes from the press point is a
    // plain click and ends here.
    if (std::abs(screen.x - s->pressPoint.x) < STRIP_MOVE_SLOP && std::abs(screen.y - s->pressPoint.y) < STRIP_MOVE_SLOP)
        return;
    RECT client;
    GetClientRect(s->window, &client);
    // The client rectangle grows by one pixel so that a release on the right or bottom edge still
    // counts as inside.
    client.right += 1;
    client.bottom += 1;
    const POINT p = {x, y};
    if (PtInRect(&client, p)) {
        // Inside the window, a palette that is not custom takes no drop, and nothing is sent to
        // the parent.
        if (!Custom(s)) return;
        s->stripCount = Count(s);
        int to = StripHitEntry(s, x, y);
        // A release beyond the cells moves the pressed entry to the end.
        if (to < 0 || to >= s->stripCount) to = s->stripCount - 1;
        if (s->pressedIndex >= 0 && s->pressedIndex < s->stripCount && to >= 0)
            SelectAndMove(s, s->pressedIndex, to);
    }
    // The parent always gets screen coordinates; it forwards drops to its strip.
    SendMessageA(Parent(s), COLORCTRL_DROP, WPARAM(screen.x), LPARAM(screen.y));
}

// ---- messages ----

LRESULT Message(ColorCtrlState* s, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_VSCROLL:
    case WM_HSCROLL: {
        const int code = LOWORD(wParam);
        // SB_ENDSCROLL only stops any repeat. Every other code scrolls to the line
        // StripScrollTarget computes from the code and the thumb position.
        if (code == SB_ENDSCROLL) {
            StopRepeat(s);
            return 0;
        }
        s->stripCount = Count(s);
        ScrollTo(s, StripScrollTarget(s, code, short(HIWORD(wParam))));
        return 0;
    }
    case WM_TIMER:
        if (wParam != COLORCTRL_STRIP_TIMER) return 0;
        // The first tick comes after the first delay. The timer is then reset once to the shorter
        // STRIP_REPEAT_NEXT_MS, and later ticks keep that rate. A tick in any other mode stops the
        // timer.
        if (s->dragMode == 3 || s->dragMode == 4) {
            LineScroll(s, s->dragMode == 4);
            if (g_repeatDelay != STRIP_REPEAT_NEXT_MS) {
                g_repeatDelay = STRIP_REPEAT_NEXT_MS;
                SetTimer(s->window, COLORCTRL_STRIP_TIMER, g_repeatDelay, nullptr);
            }
        } else {
            StopRepeat(s);
        }
        return 0;
    case COLORCTRL_DROP:
        EraseMarker(s);
        Drop(s, int(wParam), int(lParam));
        return 0;
    case COLORCTRL_APPEND_PARENT: {
        if (!Custom(s)) return 0;
        EraseMarker(s);
        PaletteEntry got;
        // The parent's current colour is added to the user palette unless the palette already has
        // it.
        if (ParentColour(s, &got)) Append(s, got.color, got.name);
        return 0;
    }
    case COLORCTRL_DELETE_SELECTED:
        if (!Custom(s) || s->stripSelection < 0) return 0;
        EraseMarker(s);
        PaletteDeleteEntry(Palette(s), s->stripSelection);
        Recount(s);
        // The selection keeps its index, clamped to the new end. Example: deleting index 4 of 5
        // entries leaves 4 entries, selection 3 and insertPos 1. An empty palette gets selection
        // -1 and insertPos 0.
        s->stripSelection = s->stripCount > 0 ? std::min(s->stripSelection, s->stripCount - 1) : -1;
        s->insertPos = s->stripCount - std::max(0, s->stripSelection);
        // firstLine is pulled back when the palette got shorter, so the view does not start past
        // the last line.
        s->firstLine = std::min(s->firstLine, s->lastFirstLine);
        SetBarPosition(s);
        InvalidateRect(s->window, nullptr, TRUE);
        return 0;
    case COLORCTRL_GET_SELECTED: {
        PaletteEntry* out = reinterpret_cast<PaletteEntry*>(lParam);
        if (!out) return 0;
        s->stripCount = Count(s);
        // With no entries, only the name is cleared; the colour in the reply is left as it is.
        if (s->stripCount <= 0) {
            out->name[0] = 0;
            return 0;
        }
        // The selection is clamped into range before it is read, and the clamped value is kept.
        s->stripSelection = std::min(s->stripSelection, s->stripCount - 1);
        if (s->stripSelection < 0) s->stripSelection = 0;
        ColorSpec colour;
        char name[32] = "";
        if (Entry(s, s->stripSelection, &colour, name)) {
            out->color = colour;
            std::memcpy(out->name, name, sizeof out->name);
        }
        return 0;
    }
    case COLORCTRL_REPLACE_SELECTED: {
        if (!Custom(s) || s->stripSelection < 0) return 0;
        EraseMarker(s);
        PaletteEntry got;
        if (!ParentColour(s, &got)) return 0;
        // The selected entry takes the parent's colour and name in place, and only its cell is
        // repainted.
        PaletteSetEntry(Palette(s), s->stripSelection, &got.color, got.name);
        InvalidateEntry(s, s->stripSelection);
        return 0;
    }
    case COLORCTRL_NAMES_CLICKED: {
        if (!s->namesBox) return 0;
        const int checked = SendMessageA(s->namesBox, BM_GETCHECK, 0, 0) == BST_CHECKED;
        // Nothing happens unless the check state differs from the current names mode.
        if (checked == s->strip.names) return 0;
        StripDesc again = s->strip;
        again.names = checked;
        // Rows and columns of 0 take the new mode's default grid. firstEntry keeps the first
        // visible entry in view, and -1 keeps the current selection.
        again.rows = again.columns = 0;
        again.firstEntry = s->firstLine * StripPerLine(s);
        again.selection = -1;
        // The reapplying flag keeps the names box alive (this message comes from inside its
        // handler) and keeps the palettes that are in use. It must be cleared again once the view
        // is set.
        s->reapplying = 1;
        ColorCtrlSetView(Parent(s), GetDlgCtrlID(s->window), COLORCTRL_VIEW_STRIP, &again, 0);
        s->reapplying = 0;
        s->strip.firstEntry = again.firstEntry;
        return 0;
    }
    case COLORCTRL_SELECT_ENTRY: {
        const int index = int(wParam);
        s->stripCount = Count(s);
        if (index < 0 || index >= s->stripCount) return 0;
        const bool reloaded = Custom(s) && Palette(s)->custom.loadResult;
        // Selecting the current entry again does nothing, except for index 0 or when the user
        // palette has a load result.
        if (index == s->stripSelection && index != 0 && !reloaded) return 0;
        ColorSpec colour;
        if (!Entry(s, index, &colour, nullptr)) return 0;
        EraseMarker(s);
        s->stripSelection = index;
        ColorCtrlApplyColor(s, &colour, 0, 0, 0, 0);
        ScrollToSelection(s, !s->strip.names);
        InvalidateRect(s->window, nullptr, FALSE);
        return 0;
    }
    case COLORCTRL_REPAINT_STRIP:
        Recount(s);
        InvalidateRect(s->window, nullptr, TRUE);
        return 0;
    case COLORCTRL_SCROLL_TO: {
        // Returns the first entry that was showing before the jump.
        const LRESULT before = s->firstLine * StripPerLine(s);
        s->firstLine = StripFirstLineForEntry(s, int(wParam));
        s->insertPos = StripInsertPos(s);
        SetBarPosition(s);
        InvalidateRect(s->window, nullptr, FALSE);
        return before;
    }
    case COLORCTRL_ENTRY_AT_POINTER: {
        POINT p;
        GetCursorPos(&p);
        ScreenToClient(s->window, &p);
        // The pointer position is taken at the moment of the message, not from the message's
        // parameters.
        return StripHitEntry(s, p.x, p.y);
    }
    case COLORCTRL_ADD_USER_INK: {
        PaletteEntry* ink = reinterpret_cast<PaletteEntry*>(lParam);
        if (!ink) return 0;
        EraseMarker(s);
        // The name is terminated before use, whatever the sender put into it.
        ink->name[sizeof ink->name - 1] = 0;
        if (UserInkAdd(&ink->color, ink->name) < 0) return 0;
        // A failed add changes nothing; after a successful one, the last entry of the strip's
        // palette is selected.
        AfterAppend(s);
        return 0;
    }
    default:
        return 0;
    }
}

}  // namespace

extern "C" {

void StripMakeCellImages(ColorCtrlState* s, int width, int height)
{
    // All three images are freed first, so a zero size leaves the state with none, and FillSwatch
    // then uses its brush fill.
    for (GfxImage*& image : s->cellImages) {
        if (image) ImageFree(image);
        image = nullptr;
    }
    if (width <= 0 || height <= 0) return;
    // Slots 0, 1 and 2 hold Lab, CMYK and RGB images; Swatch passes them to FillSwatch in reverse
    // order to match its parameters.
    static const int kTypes[3] = {IMAGE_LAB, IMAGE_CMYK, IMAGE_RGB};
    for (int i = 0; i < 3; ++i)
        s->cellImages[i] = ImageAlloc(kTypes[i], width, height, 72, 72, STORAGE_WANT_STRIP, nullptr, nullptr);
    if (s->cellGc) {
        // The drawing origin is set to the image's last row.
        const GfxPoint origin = {0, height - 1};
        GcSetTargetOrigin(nullptr, s->cellGc, &origin);
    }
}

void FillSwatch(GfxImage* rgb, GfxImage* cmyk, GfxImage* lab, GfxContext* gc, GfxDisplay* display, HDC dc,
                const RECT* rect, const ColorSpec* color)
{
    // Empty rectangles, and calls without a colour or DC, draw nothing.
    if (!rect || !color || !dc || rect->right <= rect->left || rect->bottom <= rect->top) return;
    GfxImage* image = rgb;
    switch (color->model) {
    case COLOR_MODEL_CMYK:
    case COLOR_MODEL_CMYK255:
    case COLOR_MODEL_CMYK100:
        image = cmyk;
        break;
    case COLOR_MODEL_LAB:
    case COLOR_MODEL_LAB255:
        image = lab;
        break;
    case COLOR_MODEL_PANTONE: {
        ColorSpec catalogue;
        // A Pantone colour uses the CMYK image when it converts to CMYK, and the RGB image
        // otherwise.
        image = ColorConvert(&catalogue, COLOR_MODEL_CMYK, color) ? cmyk : rgb;
        break;
    }
    default:
        break;
    }
    const int w = rect->right - rect->left, h = rect->bottom - rect->top;
    // The image path needs a display, a context and an image at least as large as the rectangle.
    // Otherwise, or when the display draw fails, the colour is filled with a GDI brush in its
    // screen RGB.
    if (display && gc && image && image->width >= w && image->height >= h) {
        // The colour goes into the image in its own pixel type, then through the display path.
        const GfxPoint zero = {0, 0};
        GcSetSourceOrigin(nullptr, gc, &zero);
        FillRectColor(gc, image, 0, 0, image->width, image->height, color);
        // One colour throughout: the whole image may stand for the rectangle.
        const GfxRect dest = {rect->left, rect->top, rect->right - 1, rect->bottom - 1};
        if (DisplayDrawImage(display, dc, image, &dest, nullptr)) return;
    }
    COLORREF fill = 0;
    // A colour that cannot be converted to RGB leaves the rectangle unpainted.
    if (!RgbOf(color, &fill)) return;
    HBRUSH brush = CreateSolidBrush(fill);
    FillRect(dc, rect, brush);
    DeleteObject(brush);
}

void DrawSwatchCell(ColorCtrlState* s, HDC dc, const RECT* rect, const ColorSpec* color, int selected,
                    const char* name, int separators)
{
    if (!s || !dc || !rect) return;
    if (s->context) PaletteSelect(s->context, dc);
    // A missing colour paints an empty cell one pixel larger on the right and bottom, covering the
    // separators. The face brush is used when there is one, otherwise the system face colour.
    if (!color) {
        RECT r = *rect;
        r.right += 1;
        r.bottom += 1;
        FillRect(dc, &r, GetFaceBrush() ? GetFaceBrush() : GetSysColorBrush(COLOR_BTNFACE));
        return;
    }
    if (rect->right <= rect->left || rect->bottom <= rect->top) return;   // cells of size 0 draw nothing
    if (s->view == COLORCTRL_VIEW_BLEND_GRID) {
        Swatch(s, dc, *rect, color);
        if (separators) {
            RECT right = {rect->right - 1, rect->top, rect->right, rect->bottom};
            RECT bottom = {rect->left, rect->bottom - 1, rect->right, rect->bottom};
            FillRect(dc, &right, GetSysColorBrush(COLOR_BTNFACE));
            FillRect(dc, &bottom, GetSysColorBrush(COLOR_BTNFACE));
        }
        if (selected) {
            // R2_NOT inverts the pixels under the frame, so the selection shows on any swatch
            // colour.
            const int mode = SetROP2(dc, R2_NOT);
            HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
            HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
            Rectangle(dc, rect->left, rect->top, rect->right, rect->bottom);
            SelectObject(dc, oldPen);
            SelectObject(dc, oldBrush);
            SetROP2(dc, mode);
        }
        return;
    }
    if (!name) {
        RECT swatch = *rect;
        // Without names, the swatch sits 2 pixels in from the cell edge, leaving room for the
        // bevel and the three selection frames.
        InflateRect(&swatch, -2, -2);
        if (swatch.right <= swatch.left || swatch.bottom <= swatch.top) return;
        Swatch(s, dc, swatch, color);
        if (separators) Bevel(dc, swatch);
        if (selected && !s->strip.noSelectionFrame) {
            RECT r = swatch;
            Outline(dc, r, RGB(0, 0, 0));
            InflateRect(&r, 1, 1);
            Outline(dc, r, RGB(255, 255, 255));
            InflateRect(&r, 1, 1);
            Outline(dc, r, RGB(0, 0, 0));
        }
        return;
    }
    // With names, the cell is white and the swatch sits 4 pixels in from its edge.
    FillRect(dc, rect, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    RECT swatch = *rect;
    InflateRect(&swatch, -4, -4);
    if (swatch.right <= swatch.left || swatch.bottom <= swatch.top) return;
    Swatch(s, dc, swatch, color);
    Bevel(dc, swatch);
    // The name, cut at the first character that would not fit, centred on the swatch's bottom.
    const int room = swatch.right - swatch.left;
    int length = int(std::strlen(name));
    SIZE extent = {0, 0};
    while (length > 0 && GetTextExtentPoint32A(dc, name, length, &extent) && extent.cx > room) --length;
    TEXTMETRICA tm;
    // A height of 12 is used when the DC's metrics cannot be read.
    const int fontHeight = GetTextMetricsA(dc, &tm) ? int(tm.tmHeight) : 12;
    GetTextExtentPoint32A(dc, name, length, &extent);
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    // The text is white on dark colours and black otherwise, by DarkColour. Example: pure blue is
    // dark because red plus green is 0, while yellow is light because both its tests pass.
    const COLORREF oldColour = SetTextColor(dc, DarkColour(color) ? RGB(255, 255, 255) : RGB(0, 0, 0));
    // The text sits on the swatch's bottom edge, one font height up.
    TextOutA(dc, swatch.left + (room - extent.cx) / 2, swatch.bottom - fontHeight, name, length);
    SetTextColor(dc, oldColour);
    SetBkMode(dc, oldMode);
    if (selected && !s->strip.noSelectionFrame) Outline(dc, swatch, RGB(0, 0, 0));
}

// Registers this file's paint and mouse handlers under COLORCTRL_VIEW_STRIP, and the setup,
// measure, message and scroll-bar handlers as the strip operations. Handlers left unset stay zero.
void StripInstall(void)
{
    ColorCtrlViewOps view = {};
    view.drawOverlays = PaintStrip;
    view.trackMarker = TrackMarker;
    view.press = Press;
    view.drag = Drag;
    view.hover = Hover;
    view.release = Release;
    ColorCtrlSetViewOps(COLORCTRL_VIEW_STRIP, &view);
    ColorCtrlStripOps strip = {};
    strip.setup = Setup;
    strip.measure = Measure;
    strip.message = Message;
    strip.scrollBars = ScrollBars;
    ColorCtrlSetStripOps(&strip);
}

}  // extern "C"
