// The Uniform Fill dialog's mixers, as far as their menu commands go: the blender's grid sizes
// and Add All Grid Colors, and the mixing area's Load, Save and Clear Bitmap.
#include "ufill_menus.h"

#include "paintarea.h"
#include "palfile.h"
#include "palwnd.h"

#include "controls/loadstr.h"
#include "controls/msgbox.h"

#include <stdio.h>

namespace {

// The caption and the warning text are string ids loaded through LoadText; the warning is used as
// a printf format that takes the excess count.
enum { IDS_CAPTION = 14336, IDS_GRID_TOO_MANY = 14493 };

// Reads the grid size index from the colour control, then the rows and columns for that index, and
// asks UfGridExcess whether that many colours fit beside the custom palette's current count. When
// they fit, the control adds the grid and the strip is told to repaint and invalidated. Otherwise
// nothing is added and a warning box reports how many colours are too many.
void AddAllGridColours(UfDialog* d)
{
    const int size = int(SendMessageA(d->control, COLORCTRL_GET_GRID_SIZE, 0, 0));
    const int rows = int(SendMessageA(d->control, COLORCTRL_GRID_ROWS, WPARAM(size), 0));
    const int columns = int(SendMessageA(d->control, COLORCTRL_GRID_COLUMNS, WPARAM(size), 0));
    const int excess = UfGridExcess(rows, columns, PaletteCount(d->context, COLOR_SOURCE_USER));
    // A grid that fills the palette exactly still fits.
    if (excess <= 0) {
        SendMessageA(d->control, COLORCTRL_ADD_GRID, 0, 0);
        SendMessageA(d->strip, COLORCTRL_REPAINT_STRIP, 0, 0);
        InvalidateRect(d->strip, nullptr, TRUE);
        return;
    }
    const char* format = LoadText(IDS_GRID_TOO_MANY);
    char text[400];
    // When the string cannot be loaded, a bare "%d" still shows the count; the text is cut at 400
    // bytes by snprintf.
    snprintf(text, sizeof text, format ? format : "%d", excess);
    const char* caption = LoadText(IDS_CAPTION);
    char title[80];
    lstrcpynA(title, caption ? caption : "", sizeof title);
    ControlsMessageBox(d->dialog, text, title, MB_ICONWARNING);
}

// The blend layout is redone for the new size before the control is told the size, so the control
// lays out in the space the dialog has already made.
void GridSize(UfDialog* d, int index)
{
    d->ops->layoutBlend(d->state, index);
    SendMessageA(d->control, COLORCTRL_SET_GRID_SIZE, WPARAM(index), 0);
    RECT r = {};
    GetWindowRect(d->control, &r);
    // MapWindowPoints with a null source turns the screen rectangle, read as two POINTs, into
    // dialog client coordinates; growing it by 3 pixels on each side also repaints the frame
    // around the control.
    MapWindowPoints(nullptr, d->dialog, reinterpret_cast<POINT*>(&r), 2);
    InflateRect(&r, 3, 3);
    InvalidateRect(d->dialog, &r, TRUE);
    ColorCtrlSetView(d->dialog, UFILL_ID_CONTROL, COLORCTRL_VIEW_BLEND_GRID, nullptr, 0);
}

}  // namespace

extern "C" {

int CDGBlendCommand(UfDialog* d, int id, LPARAM)
{
    if (id == UFCMD_ADD_GRID) {
        AddAllGridColours(d);
        return 1;
    }
    // The eleven grid commands map in order to size indexes 0 to 10; for example command 138 gives
    // index 3.
    if (id >= UFCMD_GRID_FIRST && id <= UFCMD_GRID_LAST) {
        GridSize(d, id - UFCMD_GRID_FIRST);
        return 1;
    }
    return 0;
}

int CDGBitmapCommand(UfDialog* d, int id)
{
    switch (id) {
    case UFCMD_LOAD_BITMAP:
        // The paint area is redrawn only when the load reports success; a failed or cancelled load
        // leaves the picture as it was.
        if (MixingAreaLoad(d->context, d->dialog, 1)) PaintAreaRedraw(d->dialog, UFILL_ID_PAINT_AREA);
        return 1;
    case UFCMD_SAVE_BITMAP:
        MixingAreaSave(d->context, d->dialog, 1);
        return 1;
    case UFCMD_CLEAR_BITMAP: {
        // Clearing fills the paint area with white; the pointer to the local colour is enough
        // because SendDlgItemMessage returns only after the fill.
        const ColorSpec white = ColorMakeRGB(255, 255, 255);
        SendDlgItemMessageA(d->dialog, UFILL_ID_PAINT_AREA, PAINTAREA_FILL, 0, reinterpret_cast<LPARAM>(&white));
        return 1;
    }
    default:
        return 0;
    }
}

}  // extern "C"
