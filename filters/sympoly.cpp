// Geometry of the parallelogram (type 1) and of the cells on the hexagonal lattice: rhombus
// (type 13), equilateral triangle (14), kite (15, 16) and half triangle (17).
#include <stdlib.h>

#include <algorithm>

#include "filters/ornavel.h"
#include "filters/symmetry.h"

namespace {

// Converts each cell shape between an integer rectangle, an exact selection with a shear ratio and
// the stored parameter block, and derives from it the tile size, the bounding extent, the source
// rectangle and the feather width. Each cell keeps integer fields beside double *Exact fields; the
// Set* methods fill both, while ScaleCell changes only the integer ones. Tile sizes start at zero
// and stay zero for an empty or negative size. LimitFeather returns 0 when the feather already
// fits its shape's limit, and -1 after cutting it down.
constexpr double kEpsilon = 1e-7;
constexpr int32_t kFeatherCap = 127;  // the seam mask holds 2 x feather + 1 levels in a byte

// The integer part of v + 1 of a 16.16 value.
int32_t Trunc1(Fix v) { return (v + kFixOne) >> 16; }

}  // namespace

// Parallelogram.

Fix ParallelogramCell::ShearSlope() const {
    // Gives the tangent of the slant, |shear| / height, in 16.16 fixed point; shear 30 over height
    // 60 gives 0.5 (32768). The sign is dropped, so both slant directions give the same margins,
    // and both callers make sure the height is positive first.
    return FixDiv(FixFromInt(abs(cellShear)), FixFromInt(cellHeight));
}

void ParallelogramCell::LoadParams(const OrnavelParams* block) {
    // Only height, width and shear are read here; the exact fields are left as they were.
    LoadCommon(block);
    cellHeight = block->tileSize.height;
    cellWidth = block->tileSize.width;
    cellShear = block->shear;
}

void ParallelogramCell::StoreParams(OrnavelParams* block) const {
    StoreCommon(block);
    block->tileSize = OrnavelTileSize{cellHeight, cellWidth, cellWidth, 0};
    block->shear = cellShear;
}

void ParallelogramCell::SetCellFromRect(const ShortRect* r) {
    cellX = r->left;
    cellY = r->top;
    cellHeight = r->bottom - r->top;
    cellWidth = r->right - r->left;
    // A plain rectangle carries no slant, so any earlier shear is cleared.
    cellShear = 0;
}

void ParallelogramCell::SetCellFromSelection(const CellSelection* sel) {
    cellHeightExact = sel->bottom - sel->top;
    cellYExact = sel->top;
    // The selection is the bounding box and sel->shear a shift per unit of height, which is taken
    // off the box width. Left 10, right 110, top 0, bottom 50, shear -0.4 gives shift -20, width
    // 80 and x 30, and GetCellSelection turns these back into 10, 110 and -0.4.
    if (sel->shear > 0) {
        cellShearExact = cellHeightExact * sel->shear;
        cellWidthExact = sel->right - sel->left - cellShearExact;
        cellXExact = sel->left;
    } else if (sel->shear < 0) {
        cellShearExact = cellHeightExact * sel->shear;
        cellWidthExact = sel->right - sel->left + cellShearExact;
        cellXExact = sel->left - cellShearExact;
    } else {
        cellShearExact = 0;
        cellWidthExact = sel->right - sel->left;
        cellXExact = sel->left;
    }
    cellWidth = TruncAfter(cellWidthExact, kEpsilon);
    cellHeight = TruncAfter(cellHeightExact, kEpsilon);
    cellX = TruncAfter(cellXExact, kEpsilon);
    cellY = TruncAfter(cellYExact, kEpsilon);
    cellShear = TruncAfter(cellShearExact, kEpsilon);
}

void ParallelogramCell::GetCellRect(ShortRect* r) const {
    r->top = int16_t(cellY);
    r->bottom = int16_t(cellY + cellHeight);
    // The box spans width plus |shear|, reaching left of cellX for a negative shear and right of
    // it otherwise; width 80, x 30, shear -20 gives left 10, right 110.
    if (cellShear < 0) {
        r->left = int16_t(cellX + cellShear);
        r->right = int16_t(cellX + cellWidth);
    } else {
        r->left = int16_t(cellX);
        r->right = int16_t(cellX + cellWidth + cellShear);
    }
}

void ParallelogramCell::GetCellSelection(CellSelection* sel) const {
    sel->top = cellYExact;
    sel->bottom = cellYExact + cellHeightExact;
    if (cellShearExact < 0) {
        sel->left = cellXExact + cellShearExact;
        sel->right = cellXExact + cellWidthExact;
    } else {
        sel->left = cellXExact;
        sel->right = cellXExact + cellWidthExact + cellShearExact;
    }
    // A zero height yields ratio 0 instead of a division by zero.
    sel->shear = cellHeightExact != 0 ? cellShearExact / cellHeightExact : 0;
}

// The parallelogram never trims its feather, so it always reports no change.
int16_t ParallelogramCell::LimitFeather() { return 0; }

int16_t ParallelogramCell::CellOutsideSource() const { return 0; }

void ParallelogramCell::SetDefaultCell() {
    // Places the cell a third of the way in, a third of the source in size: a 300 by 150 source
    // gives x and width 100, y and height 50.
    cellX = cellWidth = srcWidth / 3;
    cellY = cellHeight = srcHeight / 3;
    cellShear = 0;
    cellXExact = cellWidthExact = cellX;
    cellYExact = cellHeightExact = cellY;
    cellShearExact = 0;
    feather = 0;
}

void ParallelogramCell::SetCellScaled(int32_t x, int32_t y, int32_t width, int32_t height, int32_t shear, double scale) {
    cellXExact = x * scale;
    cellYExact = y * scale;
    cellWidthExact = width * scale;
    cellHeightExact = height * scale;
    cellShearExact = shear * scale;
    // The width given is the bounding width: the parallelogram's own is that less the shear.
    const double k = cellShearExact;
    // A zero or negative shear moves the left edge right by |k|, as SetCellFromSelection does; x
    // 0, width 100, shear -20 at scale 1 gives x 20 and width 80.
    if (k <= 0) {
        cellWidth = TruncAfter(width * scale + k, kEpsilon);
        cellX = TruncAfter(x * scale - k, kEpsilon);
    } else {
        cellWidth = TruncAfter(width * scale - k, kEpsilon);
        cellX = TruncAfter(x * scale, kEpsilon);
    }
    cellHeight = TruncAfter(cellHeightExact, kEpsilon);
    cellY = TruncAfter(cellYExact, kEpsilon);
    cellShear = TruncAfter(k, kEpsilon);
}

void ParallelogramCell::ScaleCell(double factor) {
    // Only the integer fields are scaled, each truncated toward zero; the exact fields keep their
    // old values.
    cellHeight = int32_t(cellHeight * factor);
    cellWidth = int32_t(cellWidth * factor);
    cellX = int32_t(cellX * factor);
    cellY = int32_t(cellY * factor);
    cellShear = int32_t(cellShear * factor);
}

void ParallelogramCell::ComputeTileSize() {
    tileWidth = tileHeight = 0;
    // A zero or negative side leaves both tile sizes at zero, which makes CellUsable false.
    if (cellWidth <= 0 || cellHeight <= 0) return;
    tileWidth = cellWidth;
    tileHeight = cellHeight;
}

void ParallelogramCell::ComputeRowShift() { rowShift = cellShear; }

void ParallelogramCell::ComputeCellExtent() {
    // Bounding width: width 80 with shear -20 gives 100.
    extentWidth = abs(cellShear) + cellWidth;
    extentHeight = cellHeight;
}

void ParallelogramCell::SetFeatherPercent(int32_t percent) {
    if (cellWidth <= 0 || cellHeight <= 0) {
        feather = 0;
        return;
    }
    // Half the distance between the slanted sides, (w / 2) cos(theta) with tan(theta) = |k| / h,
    // and half the height.
    const Fix t = ShearSlope();
    const Fix c = FixDiv(kFixOne, FixSqrt(FixMul(t, t) + kFixOne));
    const int32_t half = FixMul(FixFromInt(cellWidth / 2), c) >> 16;
    // With width 100, height 60 and no shear the slope is 0 and half is about 50, so the base is
    // min(30, 50) = 30 and 50 percent gives 15; ClampFeatherAt then gets the box's left edge and
    // kFeatherCap bounds the result.
    const int32_t f = percent * std::min(cellHeight / 2, half) / 100;
    feather = std::min(ClampFeatherAt(f, cellShear < 0 ? cellX + cellShear : cellX), kFeatherCap);
}

void ParallelogramCell::GetFeatherMargins(int32_t* horizontal, int32_t* vertical) const {
    // ShearSlope would divide by zero for an empty height, so the slope is taken as 0 then.
    const Fix t = cellHeight > 0 ? ShearSlope() : 0;
    // The horizontal margin is the shift f·t plus the run f·sqrt(t² + 1), each made whole by
    // Trunc1, which adds one before truncating; with no shear the first term is 1. The vertical
    // margin is the feather plus one.
    const Fix f = FixFromInt(feather);
    *horizontal = Trunc1(FixMul(f, t)) + Trunc1(FixMul(f, FixSqrt(FixMul(t, t) + kFixOne)));
    *vertical = feather + 1;
}

void ParallelogramCell::GetSourceRect(ShortRect* r) const {
    // Widens the GetCellRect box by the stored featherMargins on each side rather than by the
    // feather itself.
    const ShortRect& m = featherMargins;
    r->top = int16_t(cellY - m.top);
    r->bottom = int16_t(cellY + cellHeight + m.bottom);
    if (cellShear < 0) {
        r->left = int16_t(cellX + cellShear - m.left);
        r->right = int16_t(cellX + cellWidth + m.right);
    } else {
        r->left = int16_t(cellX - m.left);
        r->right = int16_t(cellX + cellWidth + cellShear + m.right);
    }
}

bool ParallelogramCell::CellUsable() const {
    // A degenerate cell fails here directly or through the zero tile sizes ComputeTileSize leaves
    // for it.
    return cellWidth > 0 && cellHeight > 0 && tileWidth > 0 && tileHeight > 0;
}

// The hexagonal types.

void HexCell::ScaleCell(double factor) {
    // Only the integer size and position are scaled, truncated toward zero.
    cellSize = int32_t(cellSize * factor);
    cellX = int32_t(cellX * factor);
    cellY = int32_t(cellY * factor);
}

void HexCell::GetSourceRect(ShortRect* r) const {
    // The rectangle spans the extent fields plus the stored margins, so ComputeCellExtent has to
    // run after any size change before this.
    const ShortRect& m = featherMargins;
    *r = ShortRect{int16_t(cellY - m.top), int16_t(cellX - m.left), int16_t(cellY + extentHeight + m.bottom),
                   int16_t(cellX + extentWidth + m.right)};
}

// Rhombus.

void RhombusCell::SetCellFromRect(const ShortRect* r) {
    cellX = r->left;
    cellY = r->top;
    // cellSize is the rhombus's height, bounded by the rect's height and its scaled width: 173 by
    // 120 gives min(99, 120) = 99, whose GetCellRect width is 171.
    cellSize = std::min(int32_t((r->right - r->left) * 0.5773503), int32_t(r->bottom - r->top));
}

void RhombusCell::SetCellFromSelection(const CellSelection* sel) {
    // Same bound on doubles, with 0.01 as the epsilon for the integer fields.
    SetExact(sel->left, sel->top, std::min(sel->bottom - sel->top, (sel->right - sel->left) * 0.5773502691925848),
             0.01);
}

void RhombusCell::GetCellRect(ShortRect* r) const {
    *r = ShortRect{int16_t(cellY), int16_t(cellX), int16_t(cellY + cellSize),
                   int16_t(cellX + int32_t(cellSize * 1.73202508))};
}

void RhombusCell::GetCellSelection(CellSelection* sel) const {
    sel->top = cellYExact;
    sel->left = cellXExact;
    sel->bottom = cellYExact + cellSizeExact;
    sel->right = cellXExact + cellSizeExact * 1.73205080756;
}

namespace {

// The rhombus's inscribed radius, from its height s.
int32_t RhombusRadius(int32_t s) { return int32_t(std::min(double(int32_t(0.5 * s)), s * 0.57735025 * 0.8660254)); }

}  // namespace

int16_t RhombusCell::LimitFeather() {
    // Size 100 gives RhombusRadius 49 and limit 45, so a feather of 50 is cut to 45; a radius
    // under 4 allows none.
    const int32_t limit = std::max(RhombusRadius(cellSize) - 4, 0);
    if (feather <= limit) return 0;
    feather = limit;
    return -1;
}

int16_t RhombusCell::CellOutsideSource() const { return 0; }

void RhombusCell::SetDefaultCell() {
    // A 600 by 300 source gives min(115.47, 100) = 100, placed by SetThirdsCell at (200, 100).
    SetThirdsCell(int32_t(std::min(srcWidth * 0.19245009057086163, srcHeight * 0.3333333333333333)));
}

void RhombusCell::SetCellScaled(int32_t x, int32_t y, int32_t, int32_t height, int32_t, double scale) {
    // Width and shear are ignored; only position and height set the cell.
    SetExact(x * scale, y * scale, height * scale, 0.01);
}

void RhombusCell::ComputeTileSize() {
    tileWidth = tileHeight = 0;
    if (cellSize <= 0) return;
    // Size 100 gives a tile 200 high and 2 × 172 + 2 = 346 wide; the extent for the same size is
    // 173 by 100.
    tileHeight = 2 * cellSize;
    tileWidth = 2 * int32_t(cellSize * 1.1547005 * 1.5 - 0.5) + 2;
}

void RhombusCell::ComputeCellExtent() {
    extentHeight = cellSize;
    extentWidth = int32_t(cellSize * 1.1547005 * 1.5 - 0.5) + 1;
}

void RhombusCell::SetFeatherPercent(int32_t percent) {
    // Size 100 gives base 48, so 50 percent yields 24 before ClampFeather and the cap.
    feather = std::min(ClampFeather(percent * (RhombusRadius(cellSize) - 1) / 100), kFeatherCap);
}

void RhombusCell::GetFeatherMargins(int32_t* horizontal, int32_t* vertical) const {
    *horizontal = *vertical = feather + 4;
}

// Equilateral triangle.

void TriangleCell::SetCellFromRect(const ShortRect* r) {
    cellX = r->left;
    cellY = r->top;
    // cellSize is the side, bounded by the width and the scaled height: 100 by 80 gives min(92,
    // 100) = 92, whose GetCellRect height is 79.
    cellSize = std::min(int32_t((r->bottom - r->top) * 1.1547005), int32_t(r->right - r->left));
}

void TriangleCell::SetCellFromSelection(const CellSelection* sel) {
    // Only the selection's width sets the side; its height is not read.
    SetExact(sel->left, sel->top, sel->right - sel->left, 0.001);
}

void TriangleCell::GetCellRect(ShortRect* r) const {
    *r = ShortRect{int16_t(cellY), int16_t(cellX), int16_t(cellY + int32_t(cellSize * 0.8660254)),
                   int16_t(cellX + cellSize)};
}

void TriangleCell::GetCellSelection(CellSelection* sel) const {
    sel->top = cellYExact;
    sel->left = cellXExact;
    sel->bottom = cellYExact + cellSizeExact * 0.866025403784438;
    sel->right = cellXExact + cellSizeExact;
}

int16_t TriangleCell::LimitFeather() {
    // Any positive feather is reset to zero and reported with -1.
    if (feather <= 0) return 0;
    feather = 0;
    return -1;
}

int16_t TriangleCell::CellOutsideSource() const {
    // Returns 1 when the side or the rounded height overruns the source or the origin is negative;
    // no feather is added.
    return cellX + cellSize > srcWidth || cellY + int32_t(cellSize * 0.8660254 - 0.5) > srcHeight || cellX < 0 ||
           cellY < 0;
}

void TriangleCell::SetDefaultCell() {
    // srcWidth / 3 is integer division; a 300 by 240 source gives min(100, 92.4) = 92.
    SetThirdsCell(int32_t(std::min(double(srcWidth / 3), srcHeight * 0.38490018114172325)));
}

void TriangleCell::SetCellScaled(int32_t x, int32_t y, int32_t width, int32_t, int32_t, double scale) {
    SetExact(x * scale, y * scale, width * scale, 0.001);
}

void TriangleCell::ComputeTileSize() {
    tileWidth = tileHeight = 0;
    if (cellSize <= 0) return;
    // The side is reduced at every call.
    --cellSize;
    // A side of 1 reaches 0 here and leaves the tiles at zero.
    if (cellSize <= 0) return;
    // Size 100 becomes 99, giving tile height 2 × 85 + 2 = 172 and width 2 × 148 = 296.
    tileHeight = 2 * int32_t(cellSize * 0.8660254 - 0.5) + 2;
    tileWidth = 2 * (3 * cellSize / 2);
}

void TriangleCell::ComputeCellExtent() {
    extentWidth = cellSize;
    // Size 100 gives extent 100 by 88.
    extentHeight = int32_t(cellSize * 0.8660254) + 2;
}

void TriangleCell::SetFeatherPercent(int32_t) { feather = 0; }

// Leaves both outputs as the caller set them.
void TriangleCell::GetFeatherMargins(int32_t*, int32_t*) const {}

// Kite.

bool KiteCell::InscribedCentre(int32_t* cx, int32_t* cy) const {
    // Returns false for an empty size without writing the outputs.
    if (cellSize <= 0) return false;
    const double s = cellSize, v = s * 0.8660254;
    // Size 100: v = 86.6 and q = 86.6 / 2.732 = 31.7, giving cx 31 and cy 54.
    const double q = v / (2 * v / s + 1);
    *cx = int32_t(q);
    *cy = int32_t(v / s * q * 2);
    return true;
}

void KiteCell::SetCellFromRect(const ShortRect* r) {
    cellX = r->left;
    cellY = r->top;
    // cellSize is the long side; a 90 wide, 87 high rect gives min(100.46, 120) = 100.
    cellSize = int32_t(std::min((r->bottom - r->top) * 1.1547005, (r->right - r->left) * 1.33333333));
}

void KiteCell::SetCellFromSelection(const CellSelection* sel) {
    SetExact(sel->left, sel->top, std::min((sel->bottom - sel->top) * 1.1547005, (sel->right - sel->left) * 1.33333333),
             0.001);
}

void KiteCell::GetCellRect(ShortRect* r) const {
    *r = ShortRect{int16_t(cellY), int16_t(cellX), int16_t(cellY + int32_t(cellSize * 0.8660254)),
                   int16_t(cellX + int32_t(cellSize * 0.75))};
}

void KiteCell::GetCellSelection(CellSelection* sel) const {
    sel->top = cellYExact;
    sel->left = cellXExact;
    sel->bottom = cellYExact + cellSizeExact * 0.8660254;
    sel->right = cellXExact + cellSizeExact * 0.75;
}

int16_t KiteCell::LimitFeather() {
    int32_t cx, cy;
    if (!InscribedCentre(&cx, &cy)) {
        if (feather <= 0) return 0;
        feather = 0;
        return -1;
    }
    // The limit depends on the current feather through cy - (feather + 6); size 100, cy 54,
    // feather 10 gives int(86.6 - 38) - 6 = 42, so nothing changes.
    const int32_t limit = std::max(int32_t(cellSize * 0.8660254 - (cy - (feather + 6))) - 6, 0);
    if (feather <= limit) return 0;
    feather = limit;
    return -1;
}

int16_t KiteCell::CellOutsideSource() const { return 0; }

// A 300 by 240 source gives min(92.4, 133.3) = 92.
void KiteCell::SetDefaultCell() { SetThirdsCell(int32_t(std::min(srcHeight * 0.3849002, srcWidth * 0.444444))); }

void KiteCell::SetCellScaled(int32_t x, int32_t y, int32_t width, int32_t, int32_t, double scale) {
    SetExact(x * scale, y * scale, width * scale, 0.001);
    // The integer side is the scaled width times 4/3, while cellSizeExact keeps the scaled width.
    cellSize = TruncAfter(cellSizeExact * 1.3333333333333333, 0.001);
}

void KiteCell::ComputeTileSize() {
    tileWidth = tileHeight = 0;
    if (cellSize <= 0) return;
    // Clearing the low bit keeps the side even, 101 becoming 100; a side of 1 becomes 0 and the
    // tiles stay zero. Size 100 gives tile height 174 and width 300.
    cellSize &= ~1;
    if (cellSize <= 0) return;
    tileHeight = 2 * int32_t(cellSize * 0.8660254 - 0.5) + 2;
    tileWidth = 2 * (3 * cellSize / 2);
}

void KiteCell::ComputeCellExtent() {
    // Size 100 gives extent 75 by 87.
    extentWidth = int32_t(cellSize * 0.75);
    extentHeight = int32_t(cellSize * 0.8660254 - 0.5) + 1;
}

void KiteCell::SetFeatherPercent(int32_t percent) {
    int32_t cx, cy;
    if (!InscribedCentre(&cx, &cy)) {
        feather = 0;
        return;
    }
    // Size 100 with cy 54 gives base int(32.6) - 1 = 31, so 50 percent yields 15.
    feather = std::min(ClampFeather(percent * (int32_t(cellSize * 0.8660254 - cy) - 1) / 100), kFeatherCap);
}

// Margins are the feather plus 6 on both axes.
void KiteCell::GetFeatherMargins(int32_t* horizontal, int32_t* vertical) const {
    *horizontal = *vertical = feather + 6;
}

// Half triangle.

void HalfTriangleCell::SetCellFromRect(const ShortRect* r) {
    cellX = r->left;
    cellY = r->top;
    // cellSize is the short side: 50 by 100 gives min(50, 57.7) = 50, whose GetCellRect height is
    // 86.
    cellSize = int32_t(std::min(double(r->right - r->left), (r->bottom - r->top) * 0.5773503));
}

void HalfTriangleCell::SetCellFromSelection(const CellSelection* sel) {
    SetExact(sel->left, sel->top, std::min(sel->right - sel->left, (sel->bottom - sel->top) * 0.5773502691925848),
             kEpsilon);
}

void HalfTriangleCell::GetCellRect(ShortRect* r) const {
    *r = ShortRect{int16_t(cellY), int16_t(cellX), int16_t(cellY + int32_t(cellSize * 1.7320508)),
                   int16_t(cellX + cellSize)};
}

void HalfTriangleCell::GetCellSelection(CellSelection* sel) const {
    sel->top = cellYExact;
    sel->left = cellXExact;
    sel->bottom = cellYExact + cellSizeExact * 1.73205080756;
    sel->right = cellXExact + cellSizeExact;
}

int16_t HalfTriangleCell::LimitFeather() {
    if (feather <= 0) return 0;
    feather = 0;
    return -1;
}

int16_t HalfTriangleCell::CellOutsideSource() const {
    // Pads one pixel right and three below the rounded height; returns 1 when any side leaves the
    // source.
    return cellX + cellSize + 1 > srcWidth || cellY + int32_t(cellSize * 1.7320508) + 3 > srcHeight || cellX < 0 ||
           cellY < 0;
}

void HalfTriangleCell::SetDefaultCell() {
    // A 300 by 600 source gives min(100, 115.5) = 100.
    SetThirdsCell(int32_t(std::min(double(srcWidth / 3), srcHeight * 0.19245009057086163)));
}

void HalfTriangleCell::SetCellScaled(int32_t x, int32_t y, int32_t width, int32_t, int32_t, double scale) {
    SetExact(x * scale, y * scale, width * scale, kEpsilon);
}

void HalfTriangleCell::ComputeTileSize() {
    tileWidth = tileHeight = 0;
    if (cellSize <= 0) return;
    // Forced even as in the kite; size 50 gives tile height 2 × 86 + 2 = 174 and width 300.
    cellSize &= ~1;
    if (cellSize <= 0) return;
    tileHeight = 2 * int32_t(cellSize * 1.7320508 - 0.5) + 2;
    tileWidth = 6 * cellSize;
}

void HalfTriangleCell::ComputeCellExtent() {
    extentWidth = cellSize;
    // Size 50 gives extent 50 by 87.
    extentHeight = int32_t(cellSize * 1.7320508) + 1;
}

void HalfTriangleCell::SetFeatherPercent(int32_t) { feather = 0; }

void HalfTriangleCell::GetFeatherMargins(int32_t*, int32_t*) const {}
