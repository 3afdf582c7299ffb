// Blend grid colours and hit test: the blends between the corners, the cell sizes, and the cell
// under a point.  No window is needed here.
#include "clrgrid.h"
#include "clrblend.h"

#include <algorithm>
#include <cstring>

namespace {

// True for the ink models (PANTONE, Hexachrome, user ink and its index form); GridBlend keeps
// blended steps as RGB255 when the first corner has one of these models.
bool IsInk(int model)
{
    return model == COLOR_MODEL_PANTONE || model == COLOR_MODEL_HEXACHROME || model == COLOR_MODEL_USERINK ||
           model == COLOR_MODEL_USERINK_INDEX;
}

// A two-stop blend with stop 0 at position 0 and stop 1 at position 100; the memset leaves every
// field not set here at zero, and the step count and kind are narrowed to int16_t.
BlendSpec TwoStops(const ColorSpec& a, const ColorSpec& b, int n, int kind)
{
    BlendSpec spec;
    std::memset(&spec, 0, sizeof spec);
    spec.steps = int16_t(n);
    spec.kind = int16_t(kind);
    spec.stopCount = 2;
    spec.stops[0].color = a;
    spec.stops[1].color = b;
    spec.stops[1].position = 100;
    return spec;
}

}  // namespace

extern "C" {

int GridBlend(int blendKind, const ColorSpec* a, const ColorSpec* b, int n, ColorSpec* out)
{
    // A null pointer or n below 1 fails before anything is allocated, so `out` stays untouched.
    if (!a || !b || !out || n < 1) return 0;
    HeapBlock* block = nullptr;
    // CMYK blends produce ColorSpec steps directly; each step is relabelled as a plain user CMYK
    // colour with index 0, so no corner's palette position is carried into the cells.
    if (blendKind == COLOR_MODEL_CMYK) {
        const BlendSpec spec = TwoStops(*a, *b, n, BLEND_DIRECT);
        if (!BlendCmyk(&spec, n, &block) || !block) return 0;
        const ColorSpec* steps = static_cast<const ColorSpec*>(HeapBlockLock(block));
        for (int i = 0; i < n; ++i) {
            out[i] = steps[i];
            out[i].model = COLOR_MODEL_CMYK;
            out[i].source = COLOR_SOURCE_USER;
            out[i].index = 0;
        }
        HeapBlockUnlock(block);
        HeapBlockRelease(&block);
        return 1;
    }
    // HSB blends go round the hue in increasing order; every other kind except CMYK is blended
    // directly in RGB.
    const int kind = blendKind == COLOR_MODEL_HSB ? BLEND_HUE_INCREASING : BLEND_DIRECT;
    const BlendSpec spec = TwoStops(*a, *b, n, kind);
    if (!BlendMakeColors(0, &spec, n, &block) || !block) return 0;
    const COLORREF* steps = static_cast<const COLORREF*>(HeapBlockLock(block));
    // The RGB steps are converted back into the first corner's model (RGB255 for an ink corner);
    // when ColorConvert returns 0 the RGB step itself is stored, so every one of the n outputs is
    // written.
    const int model = IsInk(a->model) ? int(COLOR_MODEL_RGB255) : int(a->model);
    for (int i = 0; i < n; ++i) {
        const ColorSpec rgb = ColorMakeRGB(GetRValue(steps[i]), GetGValue(steps[i]), GetBValue(steps[i]));
        if (model == COLOR_MODEL_RGB255 || !ColorConvert(&out[i], model, &rgb)) out[i] = rgb;
    }
    HeapBlockUnlock(block);
    HeapBlockRelease(&block);
    return 1;
}

// The cell size comes from integer division, e.g. a 200x200 image with side 8 gives 25-pixel
// cells; side 0 leaves sizes 0 and no colours and returns 0.
int GridBuildColors(ColorCtrlState* s)
{
    const int side = ColorCtrlGridSide(s->gridSizeIndex);
    // The old colours are freed before any check, so every return path leaves no stale colours
    // behind.
    HeapBlockRelease(&s->gridColors);
    s->gridRows = s->gridColumns = side;
    s->gridCells = side * side;
    s->gridCellHeight = side ? s->imageHeight / side : 0;
    s->gridCellWidth = side ? s->imageWidth / side : 0;
    if (!side) return 0;
    void* data = nullptr;
    if (!HeapBlockAllocLocked(&s->gridColors, &data, uint32_t(s->gridCells) * sizeof(ColorSpec))) {
        HeapBlockRelease(&s->gridColors);
        return 0;
    }
    ColorSpec* cells = static_cast<ColorSpec*>(data);
    std::memset(cells, 0, uint32_t(s->gridCells) * sizeof(ColorSpec));
    const int rows = s->gridRows, columns = s->gridColumns;
    ColorSpec* first = cells;
    // Points at the start of the bottom row; with side 1 it is the same row as `first`, so the
    // second blend overwrites the first.
    ColorSpec* last = cells + (rows - 1) * columns;
    // Blends corner 0 to corner 1 along the top row and corner 2 to corner 3 along the bottom;
    // each column is then blended from its top cell to its bottom cell.
    bool ok = GridBlend(s->blendKind, &s->corners[0], &s->corners[1], columns, first) &&
              GridBlend(s->blendKind, &s->corners[2], &s->corners[3], columns, last);
    ColorSpec column[32];
    for (int c = 0; ok && c < columns; ++c) {
        if (!GridBlend(s->blendKind, &first[c], &last[c], rows, column)) {
            ok = false;
            break;
        }
        // Only the inner rows 1 to rows-2 are copied, so the two edge rows keep their own blends;
        // e.g. with side 3, cell 4 is the middle step between cells 1 and 7.
        for (int r = 1; r + 1 < rows; ++r) cells[r * columns + c] = column[r];
    }
    HeapBlockUnlock(s->gridColors);
    if (!ok) {
        HeapBlockRelease(&s->gridColors);
        return 0;
    }
    // Keeps the selection inside the new grid, e.g. selection 80 in a new 5x5 grid becomes 24.
    s->gridSelected = std::max(0, std::min(s->gridSelected, s->gridCells - 1));
    return 1;
}

int GridHitCell(const ColorCtrlState* s, int x, int y)
{
    if (s->gridCellWidth <= 0 || s->gridCellHeight <= 0 || s->gridCells <= 0) return -1;
    // Cells start one pixel in from the client origin, matching GridCellRect's 1 + offset; e.g.
    // 25-pixel cells, 8 columns, point (60, 30) gives row 29/25 = 1, column 59/25 = 2, cell 10.
    const int gy = y - 1;
    if (gy < 0) return -1;
    const int row = gy / s->gridCellHeight;
    // A point below the last row gives the last cell rather than -1, whatever its x.
    if (row >= s->gridRows) return s->gridCells - 1;
    if (x <= 0) return -1;
    const int column = (x - 1) / s->gridCellWidth;
    if (column >= s->gridColumns) return -1;
    return column + row * s->gridColumns;
}

void GridCellRect(const ColorCtrlState* s, int cell, RECT* out)
{
    // max(1, ...) keeps the division defined before a grid is built; e.g. cell 10 with 8 columns
    // and 25-pixel cells gives left 51, top 26.
    const int columns = std::max(1, s->gridColumns);
    const int row = cell / columns, column = cell % columns;
    out->left = 1 + column * s->gridCellWidth;
    out->top = 1 + row * s->gridCellHeight;
    out->right = out->left + s->gridCellWidth;
    out->bottom = out->top + s->gridCellHeight;
}

int GridCellColor(const ColorCtrlState* s, int cell, ColorSpec* out)
{
    if (!s->gridColors || cell < 0 || cell >= s->gridCells || !out) return 0;
    const ColorSpec* cells = static_cast<const ColorSpec*>(HeapBlockLock(s->gridColors));
    // A failed lock gives 0 without touching `out`.
    if (!cells) return 0;
    *out = cells[cell];
    HeapBlockUnlock(s->gridColors);
    return 1;
}

}  // extern "C"
