// Geometry of the rectangle (types 3-7, 12), square (type 8) and right isosceles triangle
// (types 2, 9, 10, 11) cells.
#include <algorithm>

#include "filters/ornavel.h"
#include "filters/symmetry.h"

namespace {

// Gives the rectangle, square and right triangle cells the same conversions as the other shapes:
// from a rect, a selection or scaled values into paired integer and *Exact fields, back out again,
// and on to tile size, extent, feather and source rectangle. The rectangle keeps width and height
// apart, while SizedCell supplies the load, store, selection and exact-field code for cells
// described by one size. Type() decides the tile layout and whether a feather is allowed at all.
constexpr double kEpsilon = 1e-7;
constexpr int32_t kFeatherCap = 127;  // the triangle seam mask holds 2 x feather + 1 levels in a byte

// A cell too small for any feather allows none, not a negative one.
int32_t NoLessThanNone(int32_t limit) { return std::max(limit, 0); }

}  // namespace

// Rectangle.

void RectangleCell::LoadParams(const OrnavelParams* block) {
    // Width and height come from the block's tile size; the exact fields are not set here.
    LoadCommon(block);
    cellHeight = block->tileSize.height;
    cellWidth = block->tileSize.width;
}

void RectangleCell::StoreParams(OrnavelParams* block) const {
    StoreCommon(block);
    block->tileSize = OrnavelTileSize{cellHeight, cellWidth, cellWidth, 0};
}

void RectangleCell::SetCellFromRect(const ShortRect* r) {
    cellX = r->left;
    cellY = r->top;
    cellHeight = r->bottom - r->top;
    cellWidth = r->right - r->left;
}

void RectangleCell::SetCellFromSelection(const CellSelection* sel) {
    cellXExact = sel->left;
    cellYExact = sel->top;
    cellHeightExact = sel->bottom - sel->top;
    cellWidthExact = sel->right - sel->left;
    cellX = TruncAfter(cellXExact, kEpsilon);
    cellY = TruncAfter(cellYExact, kEpsilon);
    cellHeight = TruncAfter(cellHeightExact, kEpsilon);
    cellWidth = TruncAfter(cellWidthExact, kEpsilon);
}

void RectangleCell::GetCellRect(ShortRect* r) const {
    *r = ShortRect{int16_t(cellY), int16_t(cellX), int16_t(cellY + cellHeight), int16_t(cellX + cellWidth)};
}

void RectangleCell::GetCellSelection(CellSelection* sel) const {
    sel->top = cellYExact;
    sel->left = cellXExact;
    sel->bottom = cellYExact + cellHeightExact;
    sel->right = cellXExact + cellWidthExact;
}

int16_t RectangleCell::LimitFeather() {
    // A 40 by 30 cell allows 14; a side of 1 would give -1, held at 0.
    const int32_t limit = NoLessThanNone(std::min(cellWidth, cellHeight) / 2 - 1);
    if (feather <= limit) return 0;
    feather = limit;
    return -1;
}

int16_t RectangleCell::CellOutsideSource() const {
    const int32_t f = feather;
    // Returns 1 when the cell widened by the feather on every side leaves the source.
    return cellX + cellWidth + f > srcWidth || cellY + cellHeight + f > srcHeight || cellX - f < 0 || cellY - f < 0;
}

void RectangleCell::SetDefaultCell() {
    // A 300 by 150 source puts the cell at (100, 50), 100 by 50 in size.
    cellX = cellWidth = srcWidth / 3;
    cellY = cellHeight = srcHeight / 3;
    cellXExact = cellWidthExact = cellX;
    cellYExact = cellHeightExact = cellY;
    feather = 0;
}

void RectangleCell::SetCellScaled(int32_t x, int32_t y, int32_t width, int32_t height, int32_t, double scale) {
    cellXExact = x * scale;
    cellYExact = y * scale;
    cellWidthExact = width * scale;
    cellHeightExact = height * scale;
    cellX = TruncAfter(cellXExact, kEpsilon);
    cellY = TruncAfter(cellYExact, kEpsilon);
    cellWidth = TruncAfter(cellWidthExact, kEpsilon);
    cellHeight = TruncAfter(cellHeightExact, kEpsilon);
}

void RectangleCell::ScaleCell(double factor) {
    // Integer fields only, truncated toward zero; the exact ones keep their values.
    cellWidth = int32_t(cellWidth * factor);
    cellHeight = int32_t(cellHeight * factor);
    cellX = int32_t(cellX * factor);
    cellY = int32_t(cellY * factor);
}

void RectangleCell::ComputeTileSize() {
    tileWidth = tileHeight = 0;
    if (cellWidth <= 0 || cellHeight <= 0) return;
    // A 40 by 30 cell gives 80 by 60 for the two quad types, 160 by 30 for the four-strip and 80
    // by 30 otherwise.
    switch (Type()) {
    case kFlipQuad:
    case kMirrorQuad:
        tileWidth = 2 * cellWidth;
        tileHeight = 2 * cellHeight;
        break;
    case kFourStrip:
        tileWidth = 4 * cellWidth;
        tileHeight = cellHeight;
        break;
    default:
        tileWidth = 2 * cellWidth;
        tileHeight = cellHeight;
        break;
    }
}

void RectangleCell::ComputeCellExtent() {
    extentWidth = cellWidth;
    extentHeight = cellHeight;
}

void RectangleCell::SetFeatherPercent(int32_t percent) {
    // The mirror quad takes no feather.
    if (Type() == kMirrorQuad) {
        feather = 0;
        return;
    }
    // A 40 by 30 cell gives base 14, so 50 percent yields 7 before ClampFeather.
    feather = ClampFeather(percent * (std::min(cellWidth, cellHeight) / 2 - 1) / 100);
}

void RectangleCell::GetFeatherMargins(int32_t* horizontal, int32_t* vertical) const {
    *horizontal = *vertical = feather;
}

void RectangleCell::GetSourceRect(ShortRect* r) const {
    // Widens by the feather itself, not by the stored featherMargins as SquareCell does.
    const int32_t f = feather;
    *r = ShortRect{int16_t(cellY - f), int16_t(cellX - f), int16_t(cellY + cellHeight + f),
                   int16_t(cellX + cellWidth + f)};
}

bool RectangleCell::CellUsable() const {
    // Zero tile sizes, left by ComputeTileSize for a degenerate cell, make it unusable.
    return cellWidth > 0 && cellHeight > 0 && tileWidth > 0 && tileHeight > 0;
}

// Cells of one size.

void SizedCell::LoadParams(const OrnavelParams* block) {
    LoadCommon(block);
    // The single size comes from the block's height field.
    cellSize = block->tileSize.height;
}

void SizedCell::StoreParams(OrnavelParams* block) const {
    StoreCommon(block);
    block->tileSize = OrnavelTileSize{cellSize, cellSize, cellSize, 0};
}

void SizedCell::GetCellSelection(CellSelection* sel) const {
    sel->top = cellYExact;
    sel->left = cellXExact;
    sel->bottom = cellYExact + cellSizeExact;
    sel->right = cellXExact + cellSizeExact;
}

bool SizedCell::CellUsable() const { return cellSize > 0 && tileWidth > 0 && tileHeight > 0; }

void SizedCell::SetExact(double x, double y, double size, double epsilon) {
    cellXExact = x;
    cellYExact = y;
    cellSizeExact = size;
    // Each integer field is the TruncAfter of its exact twin under the caller's epsilon, which
    // differs by shape.
    cellX = TruncAfter(x, epsilon);
    cellY = TruncAfter(y, epsilon);
    cellSize = TruncAfter(size, epsilon);
}

void SizedCell::SetThirdsCell(int32_t size) {
    // Puts the corner at a third of the source width and height with the given size, copies them
    // into the exact fields and resets the feather.
    cellSize = size;
    cellX = srcWidth / 3;
    cellY = srcHeight / 3;
    cellSizeExact = cellSize;
    cellXExact = cellX;
    cellYExact = cellY;
    feather = 0;
}

// Square.

void SquareCell::SetCellFromRect(const ShortRect* r) {
    cellX = r->left;
    cellY = r->top;
    // The shorter side of the rect becomes the square's side.
    cellSize = std::min(r->right - r->left, r->bottom - r->top);
}

void SquareCell::SetCellFromSelection(const CellSelection* sel) {
    SetExact(sel->left, sel->top, std::min(sel->bottom - sel->top, sel->right - sel->left), kEpsilon);
}

void SquareCell::GetCellRect(ShortRect* r) const {
    *r = ShortRect{int16_t(cellY), int16_t(cellX), int16_t(cellY + cellSize), int16_t(cellX + cellSize)};
}

int16_t SquareCell::LimitFeather() {
    const int32_t limit = NoLessThanNone(cellSize / 2 - 1);
    if (feather <= limit) return 0;
    feather = limit;
    return -1;
}

int16_t SquareCell::CellOutsideSource() const {
    const int32_t f = feather, s = cellSize;
    // Returns -1, not 1, when the feathered square leaves the source.
    return s + cellX + f > srcWidth || s + cellY + f > srcHeight || cellX - f < 0 || cellY - f < 0 ? -1 : 0;
}

void SquareCell::SetDefaultCell() {
    cellSize = std::min(srcWidth / 3, srcHeight / 3);
    // Centres the square: a 300 by 240 source gives side 80 at (110, 80).
    cellX = srcWidth / 2 - cellSize / 2;
    cellY = srcHeight / 2 - cellSize / 2;
    cellSizeExact = cellSize;
    cellXExact = cellX;
    cellYExact = cellY;
    feather = 0;
}

void SquareCell::SetCellScaled(int32_t x, int32_t y, int32_t width, int32_t, int32_t, double scale) {
    SetExact(x * scale, y * scale, width * scale, kEpsilon);
}

// Leaves the cell unchanged for any factor.
void SquareCell::ScaleCell(double) {}

void SquareCell::ComputeTileSize() {
    tileWidth = tileHeight = 0;
    if (cellSize <= 0) return;
    tileWidth = tileHeight = 2 * cellSize;
}

void SquareCell::ComputeCellExtent() { extentWidth = extentHeight = cellSize; }

// Side 40 gives base 19, so 50 percent yields 9 before ClampFeather.
void SquareCell::SetFeatherPercent(int32_t percent) { feather = ClampFeather(percent * (cellSize / 2 - 1) / 100); }

void SquareCell::GetFeatherMargins(int32_t* horizontal, int32_t* vertical) const {
    *horizontal = *vertical = feather;
}

void SquareCell::GetSourceRect(ShortRect* r) const {
    // Widens by the stored featherMargins on each side.
    const ShortRect& m = featherMargins;
    *r = ShortRect{int16_t(cellY - m.top), int16_t(cellX - m.left), int16_t(cellY + cellSize + m.bottom),
                   int16_t(cellX + cellSize + m.right)};
}

// Right isosceles triangle.

int16_t RightTriangleCell::LimitFeather() {
    // The diagonal mirror quad takes no feather; a positive one is reset and reported with -1.
    if (Type() == kDiagonalMirrorQuad) {
        if (feather <= 0) return 0;
        feather = 0;
        return -1;
    }
    // The inscribed circle's radius, s (1 - 1/sqrt 2), less 2.
    const int32_t limit = NoLessThanNone(int32_t(cellSize * 0.2928932) - 2);
    // Side 100 gives int(29.29) - 2 = 27.
    if (feather <= limit) return 0;
    feather = limit;
    return -1;
}

int16_t RightTriangleCell::CellOutsideSource() const {
    const int32_t f = feather, s = cellSize;
    // Pads one pixel beyond the feather on every side.
    return s + cellX + f + 1 > srcWidth || s + cellY + f + 1 > srcHeight || cellX - f - 1 < 0 || cellY - f - 1 < 0;
}

void RightTriangleCell::ScaleCell(double factor) {
    cellSize = int32_t(cellSize * factor);
    cellX = int32_t(cellX * factor);
    cellY = int32_t(cellY * factor);
}

void RightTriangleCell::ComputeTileSize() {
    tileWidth = tileHeight = 0;
    if (cellSize <= 0) return;
    // Side 50 gives a 50 by 50 tile for the diagonal mirror and 100 by 100 otherwise.
    tileWidth = tileHeight = Type() == kDiagonalMirror ? cellSize : 2 * cellSize;
}

void RightTriangleCell::SetFeatherPercent(int32_t percent) {
    if (Type() == kDiagonalMirrorQuad) {
        feather = 0;
        return;
    }
    // Side 100 gives base 27, so 50 percent yields 13, then ClampFeather and kFeatherCap apply.
    feather = std::min(ClampFeather(percent * int32_t(cellSize * 0.2728932) / 100), kFeatherCap);
}

// Margins are the feather plus 2 on both axes.
void RightTriangleCell::GetFeatherMargins(int32_t* horizontal, int32_t* vertical) const {
    *horizontal = *vertical = feather + 2;
}
