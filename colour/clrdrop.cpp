// Colour drop-downs over the controls' drop-down grid: the descriptor, the kept colour, the
// notifications turned into colours, and the cells drawn through the context's swatch images.
#include "clrdrop.h"

#include "clrstrip.h"
#include "palfile.h"

#include "controls/ctlinit.h"
#include "controls/dropgrid.h"
#include "gfx/core/image.h"

#include <stdlib.h>

namespace {

// When null, ColorDropDownNotify opens CDGUniformFill; ColorDropDownSetUniformFill sets or clears
// it.
ColorDropUniformFillFn g_uniformFill = nullptr;

enum : uint32_t { kStyle = 0x208, kWideStyle = 0x608 };
// Each grid cell is 16 pixels, and the open grid shows 8 rows of 5 columns.
const int kCellSize = 16, kRows = 8, kColumns = 5;

// Gives 0 without a context, so the grid then lists no palette cells.
int Count(ColourContext* context)
{
    return context ? PaletteCount(context, context->dropDownPaletteType) : 0;
}

// Nulls the caller's pointer so that FitSwatchImages' missing-image test sees the image as gone.
void FreeImage(GfxImage*& image)
{
    if (image) ImageFree(image);
    image = nullptr;
}

// The shared swatch images fit the cell: made anew at its size when its size changed or one
// of them is missing.
void FitSwatchImages(ColourContext* context, const RECT* cell)
{
    // abs keeps a cell with reversed edges positive: left 20 and right 4 gives w = 16.
    const int w = abs(cell->right - cell->left), h = abs(cell->bottom - cell->top);
    const int* r = context->swatchRect;
    // Only the stored rectangle's size is compared, not its place, so moving from cell (0,0,16,16)
    // to (16,0,32,16) keeps the images.
    if (abs(r[2] - r[0]) != w || abs(r[3] - r[1]) != h || !context->swatchRgb || !context->swatchCmyk ||
        !context->swatchLab) {
        // All three images are freed and remade together, even when only one of them was missing.
        FreeImage(context->swatchRgb);
        FreeImage(context->swatchCmyk);
        FreeImage(context->swatchLab);
        // If an allocation leaves a pointer null, the next paint sees a missing image and tries
        // the remake again.
        context->swatchRgb = ImageAlloc(IMAGE_RGB, w, h, 0, 0, STORAGE_ALLOW_TILES, nullptr, nullptr);
        context->swatchCmyk = ImageAlloc(IMAGE_CMYK, w, h, 0, 0, STORAGE_ALLOW_TILES, nullptr, nullptr);
        context->swatchLab = ImageAlloc(IMAGE_LAB, w, h, 0, 0, STORAGE_ALLOW_TILES, nullptr, nullptr);
    }
    // The rectangle is stored on every call, so it always holds the cell drawn last.
    context->swatchRect[0] = cell->left;
    context->swatchRect[1] = cell->top;
    context->swatchRect[2] = cell->right;
    context->swatchRect[3] = cell->bottom;
}

// The images are fitted first because FillSwatch draws through all three, along with the context's
// swatch context and display.
void Paint(ColourContext* context, HDC dc, const RECT* cell, const ColorSpec* colour)
{
    FitSwatchImages(context, cell);
    FillSwatch(context->swatchRgb, context->swatchCmyk, context->swatchLab, context->swatchContext,
               context->display, dc, cell, colour);
}

}  // namespace

extern "C" ColorSpec* ColorDropDownKept(HWND item)
{
    return item ? reinterpret_cast<ColorSpec*>(GetWindowLongPtrA(item, GWLP_USERDATA)) : nullptr;
}

extern "C" int ColorDropDownCreate(ColourContext* context, HWND dialog, int id, const ColorSpec* initial,
                                   int /*reserved*/, int wide)
{
    // Zeroed so that every field not set below stays 0.
    GridDropDownDesc desc = {};
    desc.drawCell.dropDown = ColorDropDownDrawCell;
    // The grid hands this value back to ColorDropDownDrawCell as userData.
    desc.userData = reinterpret_cast<LONG_PTR>(context);
    desc.cellSize = kCellSize;
    desc.style = wide ? kWideStyle : kStyle;
    // This count is only the starting one; the opening notification recounts it each time the grid
    // opens.
    desc.count = Count(context);
    desc.rows = kRows;
    desc.columns = kColumns;
    desc.first = 0;
    desc.menu = nullptr;
    // A failed attach returns 0 before any memory is taken.
    const int attached = GridDropDownAttach(&desc, dialog, id);
    if (!attached) return 0;
    HWND item = GetDlgItem(dialog, id);
    // The block stays locked for the item's life; ColorDropDownDestroy finds it again with
    // GlobalHandle. Without `initial`, zero-fill leaves model 0, which ColorDropDownDrawCell
    // treats as nothing to draw.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(ColorSpec));
    ColorSpec* kept = block ? static_cast<ColorSpec*>(GlobalLock(block)) : nullptr;
    // If the allocation fails, the item stays a drop-down that keeps no colour.
    // ColorDropDownSetColor then returns 0, and the own-value cell draws nothing.
    if (!kept) {
        if (block) GlobalFree(block);
        return attached;
    }
    if (initial) {
        // Selecting kDropValueOwn makes the item show the kept colour rather than a palette cell.
        GridDropDownSetSel(item, kDropValueOwn);
        *kept = *initial;
    }
    SetWindowLongPtrA(item, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(kept));
    return attached;
}

extern "C" int ColorDropDownNotify(ColourContext* context, HWND dialog, uint32_t wParam, LPARAM /*lParam*/,
                                   const char* title, ColorSpec* out, void* block, uint32_t flags)
{
    // The low word of wParam is the item id; the high word is the notification code.
    HWND item = GetDlgItem(dialog, LOWORD(wParam));
    ColorSpec* kept = ColorDropDownKept(item);
    switch (HIWORD(wParam)) {
    case kDropNotifyPick:
    case kDropNotifyDoubleClick: {
        const int index = GridDropDownGetSel(item);
        if (index < 0 || !context || !out) return 0;
        // The kept colour changes only when the entry is read, so a failed read leaves the shown
        // colour as it was.
        if (!PaletteGetEntry(context, context->dropDownPaletteType, index, out, nullptr)) return 0;
        if (kept) *kept = *out;
        return 1;
    }
    case kDropNotifyOpening:
        // Recounting before the grid opens lists entries added since creation; no colour is
        // chosen, so the result is 0.
        GridDropDownSetCount(item, Count(context));
        return 0;
    case kDropNotifyOthers: {
        // Any selection above kDropValueOwn skips the dialog.
        if (GridDropDownGetSel(item) > kDropValueOwn) return 0;
        ColorDropUniformFillFn run = g_uniformFill ? g_uniformFill : CDGUniformFill;
        // The top bit of flags is cleared before they reach the dialog.
        const int result = run(context, dialog, title, out, block, flags & 0x7FFFFFFFu);
        // The kept colour follows only a nonzero dialog result that wrote into `out`.
        if (result && kept && out) *kept = *out;
        return result;
    }
    default:
        return 0;
    }
}

extern "C" int ColorDropDownSetColor(HWND dialog, int id, const ColorSpec* colour)
{
    HWND item = GetDlgItem(dialog, id);
    ColorSpec* kept = ColorDropDownKept(item);
    if (!kept || !colour) return 0;
    *kept = *colour;
    // Resetting the selection to kDropValueOwn makes the item draw the kept colour; UpdateWindow
    // repaints it at once rather than later.
    GridDropDownSetSel(item, kDropValueOwn);
    InvalidateRect(item, nullptr, TRUE);
    UpdateWindow(item);
    return 1;
}

extern "C" void ColorDropDownDestroy(HWND dialog, int id)
{
    HWND item = GetDlgItem(dialog, id);
    ColorSpec* kept = ColorDropDownKept(item);
    if (!kept) return;
    // User data is cleared first, so a later draw or ColorDropDownKept sees no kept colour.
    SetWindowLongPtrA(item, GWLP_USERDATA, 0);
    HGLOBAL block = GlobalHandle(kept);
    if (block) {
        GlobalUnlock(block);
        GlobalFree(block);
    }
}

// Cells are chosen by index: at or below kDropValueOwn the kept colour is drawn; other negative
// indexes draw a face-coloured cell crossed by both diagonals in the DC's current pen; 0 and up
// draw that palette entry.
extern "C" void CALLBACK ColorDropDownDrawCell(HWND item, HDC dc, int32_t index, const RECT* cell, LONG_PTR userData)
{
    ColourContext* context = reinterpret_cast<ColourContext*>(userData);
    if (!dc || !cell) return;
    if (index <= kDropValueOwn) {
        const ColorSpec* kept = ColorDropDownKept(item);
        if (!kept || kept->model == 0 || !context) return;
        Paint(context, dc, cell, kept);
    } else if (index < 0) {
        FillRect(dc, cell, GetFaceBrush());
        MoveToEx(dc, cell->left, cell->top, nullptr);
        LineTo(dc, cell->right, cell->bottom);
        MoveToEx(dc, cell->left, cell->bottom, nullptr);
        LineTo(dc, cell->right, cell->top);
    } else if (context) {
        ColorSpec colour = {};
        if (!PaletteGetEntry(context, context->dropDownPaletteType, index, &colour, nullptr)) return;
        Paint(context, dc, cell, &colour);
    }
}

extern "C" void ColorDropDownSetUniformFill(ColorDropUniformFillFn fn) { g_uniformFill = fn; }
