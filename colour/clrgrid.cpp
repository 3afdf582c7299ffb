// The blend grid in the colour control's window: rebuilding on demand, painting the cells,
// picking a cell with the mouse or by message, finding a colour and adding every cell to the
// custom palette.
#include "clrgrid.h"
#include "clrcms_settings.h"
#include "clrstrip.h"
#include "palfile.h"
#include "palmain.h"

#include "controls/ctlinit.h"

#include <algorithm>
#include <cstring>

namespace {

// Converts under the same match-mode rule as ColorConvertForContext. The override and its restore
// are both guarded by the context, so they stay paired. Only when the build succeeds in view 13 is
// the selected cell's colour applied, drawn and announced, and the window invalidated.
void Rebuild(ColorCtrlState* s)
{
    if (s->context) CmsMatchModeOverride(s->context->colourControlState == 0 ? 2 : 1);
    if (GridBuildColors(s) && s->view == COLORCTRL_VIEW_BLEND_GRID) {
        ColorSpec colour;
        if (GridCellColor(s, s->gridSelected, &colour)) ColorCtrlApplyColor(s, &colour, 1, 0, 1, 0);
        InvalidateRect(s->window, nullptr, TRUE);
    }
    if (s->context) CmsMatchModeRestore();
}

void Paint(ColorCtrlState* s, HDC dc)
{
    // The grid is built lazily on first paint; if the build fails, nothing is drawn.
    if (!s->gridColors) Rebuild(s);
    if (!s->gridColors) return;
    StripMakeCellImages(s, s->gridCellWidth, s->gridCellHeight);
    if (s->context) PaletteSelect(s->context, dc);
    HGDIOBJ oldFont = SelectObject(dc, GetDialogFont());
    RECT clip;
    // When the clip box cannot be read, the whole client area is painted.
    if (GetClipBox(dc, &clip) == ERROR) GetClientRect(s->window, &clip);
    // The alarm runs only when gamutFlags equals COLORCTRL_GAMUT_ALARM exactly. The context's
    // correction is saved, replaced while painting, and restored with COLOUR_CORRECT_QUIET added.
    const bool alarm = s->gamutFlags == COLORCTRL_GAMUT_ALARM && s->context;
    uint32_t saved = 0;
    if (alarm) {
        saved = ColourContextGetCorrection(s->context);
        ColourContextSetCorrection(s->context, (COLOUR_CORRECT_EXACT | COLOUR_CORRECT_PRINTER_SIM |
                                                COLOUR_CORRECT_GAMUT_ALARM) | COLOUR_CORRECT_QUIET);
        CmsGamutAlarmBegin(s->context->settings);
    }
    if (s->gridCellWidth > 0 && s->gridCellHeight > 0) {
        for (int cell = 0; cell < s->gridCells; ++cell) {
            RECT r, hit;
            GridCellRect(s, cell, &r);
            // Cells outside the clip box are skipped, so a one-cell invalidation redraws only that
            // cell.
            if (!IntersectRect(&hit, &r, &clip)) continue;
            ColorSpec colour;
            if (!GridCellColor(s, cell, &colour)) continue;
            DrawSwatchCell(s, dc, &r, &colour, cell == s->gridSelected, nullptr, 0);
        }
    }
    if (alarm) {
        CmsGamutAlarmEnd();
        ColourContextSetCorrection(s->context, saved | COLOUR_CORRECT_QUIET);
    }
    // The frame is one pixel outside the cells on each side: 6 columns of 20 pixels give right =
    // 122.
    RECT frame = {0, 0, s->gridColumns * s->gridCellWidth + 2, s->gridRows * s->gridCellHeight + 2};
    HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    FrameRect(dc, &frame, black);
    // What lies right of and below the grid (the window is not erased).
    RECT client;
    GetClientRect(s->window, &client);
    // The right band spans the full height, and the lower band stops at frame.right, so their
    // corner is filled only once.
    const RECT right = {frame.right, client.top, client.right, client.bottom};
    const RECT below = {client.left, frame.bottom, frame.right, client.bottom};
    for (const RECT& r : {right, below})
        if (r.right > r.left && r.bottom > r.top) FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    SelectObject(dc, oldFont);
}

void InvalidateCell(ColorCtrlState* s, int cell)
{
    // Out-of-range cells, such as a gridSelected of -1, are ignored; erase is off because painting
    // covers the whole cell.
    if (cell < 0 || cell >= s->gridCells) return;
    RECT r;
    GridCellRect(s, cell, &r);
    InvalidateRect(s->window, &r, FALSE);
}

// Clicks that miss, or cells whose colour cannot be read, are ignored. Both the old and new cells
// are redrawn, the colour is set with the key flags and announced, and dragMode 1 captures the
// mouse.
void Press(ColorCtrlState* s, int x, int y, WPARAM keys)
{
    const int cell = GridHitCell(s, x, y);
    ColorSpec colour;
    if (cell < 0 || !GridCellColor(s, cell, &colour)) return;
    InvalidateCell(s, s->gridSelected);
    s->gridSelected = cell;
    InvalidateCell(s, cell);
    ColorCtrlApplyColor(s, &colour, 1, keys, 1, 0);
    s->dragMode = 1;
}

void Select(ColorCtrlState* s, int cell)
{
    if (cell < 0 || cell >= s->gridCells) return;
    // Picking the same cell again does nothing, except cell 0, whose colour is applied again.
    if (cell == s->gridSelected && cell != 0) return;
    ColorSpec colour;
    if (!GridCellColor(s, cell, &colour)) return;
    s->gridSelected = cell;
    // Applied without drawing or notifying the parent; the invalidation then repaints the whole
    // grid.
    ColorCtrlApplyColor(s, &colour, 0, 0, 0, 0);
    InvalidateRect(s->window, nullptr, FALSE);
}

int Find(ColorCtrlState* s, const ColorSpec* colour)
{
    for (int cell = 0; cell < s->gridCells; ++cell) {
        ColorSpec c;
        // Compares every byte, so a colour that differs in any field, such as source, does not
        // match; the first match wins.
        if (GridCellColor(s, cell, &c) && std::memcmp(&c, colour, sizeof c) == 0) return cell;
    }
    return -1;
}

// Each cell's source becomes a user source with its old low byte moved up: low byte 0x03 gives
// COLOR_SOURCE_USER | 0x0300. A cell is appended only when no user entry with an empty name
// matches, so repeated calls add no duplicates.
void AddAll(ColorCtrlState* s)
{
    if (!s->context || !s->gridColors) return;
    BusyCursorBegin();
    for (int cell = 0; cell < s->gridCells; ++cell) {
        ColorSpec c;
        if (!GridCellColor(s, cell, &c)) continue;
        c.source = int16_t(COLOR_SOURCE_USER | ((c.source & 0xFF) << 8));
        if (PaletteFindColorByName(s->context, COLOR_SOURCE_USER, &c, "") < 0) PaletteAppend(s->context, &c, "");
    }
    BusyCursorEnd();
}

}  // namespace

// View 13 gets only drawing and press; its other view operations stay null, so drag, hover and
// release do nothing.
extern "C" void GridInstall(void)
{
    ColorCtrlViewOps view = {};
    view.drawOverlays = Paint;
    view.press = Press;
    ColorCtrlSetViewOps(COLORCTRL_VIEW_BLEND_GRID, &view);
    ColorCtrlGridOps grid = {};
    grid.rebuild = Rebuild;
    grid.select = Select;
    grid.find = Find;
    grid.addAll = AddAll;
    ColorCtrlSetGridOps(&grid);
}
