// Ornavel's symmetry patterns: the cell taken from a source image, the geometry of each of the 17
// symmetry types (tile size, cell extent, feather width, source rectangle) and the building of the
// repeating tile from the cell's pixels. One pattern object exists at a time, made by
// SymmetryCreate. Portable: no Windows header.
//
// Coordinates are source pixels, columns to the right and rows downwards, measured from the cell
// corner (cellX, cellY), the top-left corner of the cell's bounding box. Exact values are doubles;
// the integer measures every tile operation uses are truncated from them after a small epsilon.
#ifndef FILTERS_SYMMETRY_H
#define FILTERS_SYMMETRY_H

#include <stdint.h>

#include "filters/fixedpt.h"

struct OrnavelParams;

enum SymmetryType : int16_t {
    kShearedRepeat = 1,
    kDiagonalMirror = 2,
    kMirrorPair = 3,
    kTurnPair = 4,
    kFlipPair = 5,
    kFlipQuad = 6,
    kMirrorQuad = 7,
    kQuarterTurnQuad = 8,
    kDiagonalFlipQuad = 9,
    kDiagonalMirrorQuad = 10,
    kDiagonalTurnQuad = 11,
    kFourStrip = 12,
    kRhombusTriRotation = 13,
    kTriangleKaleidoscope = 14,
    kKiteMirror = 15,
    kKiteRotation = 16,
    kHalfTriangleKaleidoscope = 17,
};
constexpr int kSymmetryTypeCount = 17;
constexpr int kSymmetryDefaultType = kQuarterTurnQuad;

// Pixel layout of the buffers BuildTile and BlendCellEdges take: 1 grey byte, 3 three bytes,
// 4 four bytes, 10 four bytes of which the first is skipped and the other three are the colour.
enum PixelKind : int16_t { kPixelGrey = 1, kPixelThree = 3, kPixelFour = 4, kPixelSkipFirst = 10 };
// 1, 3, 4 and 4 bytes; 0 for any other code.
int PixelKindBytes(int kind);
// Bytes copied per pixel: 1, 3, 4, and 3 for kind 10 (read and written in its last three bytes).
int PixelKindCopyBytes(int kind);

// The cell as the user drew it: source pixels, rows downwards; shear is the horizontal offset of
// the bottom edge per unit of height (the parallelogram only).
struct CellSelection {
    double top, left, bottom, right, shear;
};

// Four 16-bit values top, left, bottom, right. As a source rectangle rows run downwards; as the
// bounds records of a pattern they are measured from the cell corner with the vertical axis up:
// {extentHeight + m, -m, -m, extentWidth + m}.
struct ShortRect {
    int16_t top, left, bottom, right;
};

// BuildTile's progress modes.
enum : int16_t { kProgressNone = 0, kProgressReport = 1, kProgressTotalOnly = 2 };

// The symmetry pattern: what every type holds, and its operations in the order of the classes'
// table. A new object has every field zero.
class SymmetryPattern {
public:
    virtual ~SymmetryPattern() = default;
    SymmetryPattern(const SymmetryPattern&) = delete;
    SymmetryPattern& operator=(const SymmetryPattern&) = delete;

    int Type() const { return type_; }

    // Cell geometry and feather from and into an Ornavel block (StoreParams also writes the type,
    // and for types 2 to 12 the source size).
    virtual void LoadParams(const OrnavelParams* block) = 0;
    virtual void StoreParams(OrnavelParams* block) const = 0;
    virtual void SetCellFromRect(const ShortRect* r) = 0;
    virtual void SetCellFromSelection(const CellSelection* sel) = 0;
    virtual void GetCellRect(ShortRect* r) const = 0;
    virtual void GetCellSelection(CellSelection* sel) const = 0;
    // Reduces feather to the largest width the cell allows: -1 when reduced, else 0.
    virtual int16_t LimitFeather() = 0;
    // Nonzero when the cell grown by its feather does not lie inside the source.
    virtual int16_t CellOutsideSource() const = 0;
    virtual void SetDefaultCell() = 0;
    virtual void SetCellScaled(int32_t x, int32_t y, int32_t width, int32_t height, int32_t shear, double scale) = 0;
    virtual void BeginSetup() {}
    virtual void ScaleCell(double factor) = 0;
    virtual void ReservedHook(int32_t, int32_t) {}
    // Sets tileWidth and tileHeight; a cell of no size (a source too small to hold one) gives a
    // 0 x 0 tile.
    virtual void ComputeTileSize() = 0;
    virtual void ComputeRowShift() { rowShift = 0; }
    virtual void ComputeCellExtent() = 0;
    virtual void SetFeatherPercent(int32_t percent) = 0;
    virtual void GetFeatherMargins(int32_t* horizontal, int32_t* vertical) const = 0;
    virtual void GetSourceRect(ShortRect* r) const = 0;
    // Writes tileHeight rows of tileWidth pixels of dstKind from the cell's bounding box at src.
    // Nothing happens for a cell or tile of no size, or for a kind of no bytes.
    virtual void BuildTile(const uint8_t* src, int32_t srcStride, int16_t srcKind, int16_t progressMode, uint8_t* dst,
                           int32_t dstStride, int16_t dstKind) = 0;
    // Seam blending: overwrites the pixels of the cell copy at dst (extentWidth x extentHeight)
    // near its edges with their blend across the seams, from the source area at src (the cell
    // grown by the feather margins, rows top first: a caller with bottom-up rows turns both
    // upside down around the call). The blend of the type's cell shape (SeamBlendOf); types
    // without one leave the copy as it is.
    virtual void BlendCellEdges(const uint8_t* src, int32_t srcStride, int16_t srcKind, int16_t ignored, uint8_t* dst,
                                int32_t dstStride, int16_t dstKind);
    virtual void ReservedEnd() {}

    // True when the cell and its tile have a size BuildTile can work with.
    virtual bool CellUsable() const = 0;

    // Shared operations.
    void ClearMargins();
    void ComputeFeatherMargins();
    void ComputeSeamMargins();
    void ComputeCellBounds();
    void ComputeFeatherBounds();
    void ComputeMaskBounds();
    void GetCellBounds(ShortRect* out) const { *out = cellBounds; }
    void GetFeatherBounds(ShortRect* out) const { *out = featherBounds; }
    void SetSourceSize(int32_t width, int32_t height);
    // Keeps a selection inside the source, at least 10 pixels (12 for types 13 to 17) each way.
    void ClampSelection(CellSelection* sel) const;

    int32_t srcWidth = 0, srcHeight = 0;
    int32_t outWidth = 0, outHeight = 0;
    int32_t cellX = 0, cellY = 0;
    double cellXExact = 0, cellYExact = 0;
    int32_t tileWidth = 0, tileHeight = 0;
    int32_t extentWidth = 0, extentHeight = 0;
    int32_t rowShift = 0;
    int32_t feather = 0;
    int32_t featherSpare = 0;
    int32_t bottomUp = 0;
    ShortRect margins = {};
    ShortRect cellBounds = {};
    ShortRect featherMargins = {};
    ShortRect featherBounds = {};
    ShortRect seamMargins = {};
    ShortRect maskBounds = {};

protected:
    explicit SymmetryPattern(int type) : type_(type) {}

    // Keeps the feather inside the source around the extent at (left, cellY).
    int32_t ClampFeatherAt(int32_t f, int32_t left) const;
    int32_t ClampFeather(int32_t f) const { return ClampFeatherAt(f, cellX); }
    void StoreCommon(OrnavelParams* block) const;
    void LoadCommon(const OrnavelParams* block);

    // The row loop's progress: sets the counter and total for a loop whose last row index is n,
    // then, in mode 1, reports each row and asks for abort. RowGoesOn answers false when the user
    // stopped the build (the last result is then 1 and the build-stopped mark set).
    void ProgressBegin(int16_t mode, int32_t n) const;
    static bool RowGoesOn(int16_t mode);
    // Turns the finished tile upside down (tileHeight rows of tileWidth pixels of dstKind).
    void FlipTile(uint8_t* dst, int32_t dstStride, int16_t dstKind) const;
    // The tile build of types 2 to 12 from a w x h cell (s x s for the square and triangles).
    void BuildByCopy(int32_t w, int32_t h, const uint8_t* src, int32_t srcStride, int16_t srcKind, int16_t progressMode,
                     uint8_t* dst, int32_t dstStride, int16_t dstKind);

private:
    int type_;
};

// The geometry every cell shape answers for itself (declared in each shape class).
#define SYMMETRY_CELL_GEOMETRY                                                                                \
    void SetCellFromRect(const ShortRect* r) override;                                                       \
    void SetCellFromSelection(const CellSelection* sel) override;                                            \
    void GetCellRect(ShortRect* r) const override;                                                           \
    void GetCellSelection(CellSelection* sel) const override;                                                \
    int16_t LimitFeather() override;                                                                         \
    int16_t CellOutsideSource() const override;                                                              \
    void SetDefaultCell() override;                                                                          \
    void SetCellScaled(int32_t x, int32_t y, int32_t width, int32_t height, int32_t shear, double scale) override; \
    void ComputeTileSize() override;                                                                         \
    void ComputeCellExtent() override;                                                                       \
    void SetFeatherPercent(int32_t percent) override;                                                        \
    void GetFeatherMargins(int32_t* horizontal, int32_t* vertical) const override

// Classes by cell shape. Their per-type differences are tables keyed by the type number.

// Rectangle w x h: types 3, 4, 5, 6, 7 and 12.
class RectangleCell : public SymmetryPattern {
public:
    void LoadParams(const OrnavelParams* block) override;
    void StoreParams(OrnavelParams* block) const override;
    SYMMETRY_CELL_GEOMETRY;
    void ScaleCell(double factor) override;
    void GetSourceRect(ShortRect* r) const override;
    void BuildTile(const uint8_t* src, int32_t srcStride, int16_t srcKind, int16_t progressMode, uint8_t* dst,
                   int32_t dstStride, int16_t dstKind) override;
    bool CellUsable() const override;

    int32_t cellHeight = 0, cellWidth = 0;
    double cellHeightExact = 0, cellWidthExact = 0;

protected:
    using SymmetryPattern::SymmetryPattern;
};

// Cells measured by one size s.
class SizedCell : public SymmetryPattern {
public:
    void LoadParams(const OrnavelParams* block) override;
    void StoreParams(OrnavelParams* block) const override;
    void GetCellSelection(CellSelection* sel) const override;
    bool CellUsable() const override;

    int32_t cellSize = 0;
    double cellSizeExact = 0;

protected:
    using SymmetryPattern::SymmetryPattern;
    // Exact position and size from doubles, integers truncated after adding epsilon.
    void SetExact(double x, double y, double size, double epsilon);
    // Corner at a third of the source, the size given.
    void SetThirdsCell(int32_t size);
};

// Square s x s: type 8.
class SquareCell : public SizedCell {
public:
    void SetCellFromRect(const ShortRect* r) override;
    void SetCellFromSelection(const CellSelection* sel) override;
    void GetCellRect(ShortRect* r) const override;
    int16_t LimitFeather() override;
    int16_t CellOutsideSource() const override;
    void SetDefaultCell() override;
    void SetCellScaled(int32_t x, int32_t y, int32_t width, int32_t height, int32_t shear, double scale) override;
    void ScaleCell(double factor) override;
    void ComputeTileSize() override;
    void ComputeCellExtent() override;
    void SetFeatherPercent(int32_t percent) override;
    void GetFeatherMargins(int32_t* horizontal, int32_t* vertical) const override;
    void GetSourceRect(ShortRect* r) const override;
    void BuildTile(const uint8_t* src, int32_t srcStride, int16_t srcKind, int16_t progressMode, uint8_t* dst,
                   int32_t dstStride, int16_t dstKind) override;

protected:
    using SizedCell::SizedCell;
};

// Right isosceles triangle, the lower-left half of an s x s square: types 2, 9, 10 and 11.
class RightTriangleCell : public SquareCell {
public:
    int16_t LimitFeather() override;
    int16_t CellOutsideSource() const override;
    void ScaleCell(double factor) override;
    void ComputeTileSize() override;
    void SetFeatherPercent(int32_t percent) override;
    void GetFeatherMargins(int32_t* horizontal, int32_t* vertical) const override;
    void BuildTile(const uint8_t* src, int32_t srcStride, int16_t srcKind, int16_t progressMode, uint8_t* dst,
                   int32_t dstStride, int16_t dstKind) override;

protected:
    using SquareCell::SquareCell;
};

// Parallelogram of height h, width w along a row, shear k: type 1.
class ParallelogramCell : public SymmetryPattern {
public:
    void LoadParams(const OrnavelParams* block) override;
    void StoreParams(OrnavelParams* block) const override;
    SYMMETRY_CELL_GEOMETRY;
    void ScaleCell(double factor) override;
    void ComputeRowShift() override;
    void GetSourceRect(ShortRect* r) const override;
    void BuildTile(const uint8_t* src, int32_t srcStride, int16_t srcKind, int16_t progressMode, uint8_t* dst,
                   int32_t dstStride, int16_t dstKind) override;
    bool CellUsable() const override;

    int32_t cellHeight = 0, cellWidth = 0, cellShear = 0;
    double cellHeightExact = 0, cellWidthExact = 0, cellShearExact = 0;

protected:
    using SymmetryPattern::SymmetryPattern;
    // |k| / h in 16.16.
    Fix ShearSlope() const;
};

// The types on the hexagonal lattice share the tile build of symhex.cpp.
class HexCell : public SizedCell {
public:
    void ScaleCell(double factor) override;
    void GetSourceRect(ShortRect* r) const override;
    void BuildTile(const uint8_t* src, int32_t srcStride, int16_t srcKind, int16_t progressMode, uint8_t* dst,
                   int32_t dstStride, int16_t dstKind) override;

protected:
    using SizedCell::SizedCell;
};

// 60-degree rhombus of height s: type 13.
class RhombusCell : public HexCell {
public:
    SYMMETRY_CELL_GEOMETRY;

protected:
    using HexCell::HexCell;
};

// Equilateral triangle of side s, base on top: type 14.
class TriangleCell : public HexCell {
public:
    SYMMETRY_CELL_GEOMETRY;

protected:
    using HexCell::HexCell;
};

// Kite, one sixth of a regular hexagon of side s about the cell corner: types 15 and 16.
class KiteCell : public HexCell {
public:
    SYMMETRY_CELL_GEOMETRY;

    // The kite's inscribed-circle centre (cx, cy); false for a kite of no size.
    bool InscribedCentre(int32_t* cx, int32_t* cy) const;

protected:
    using HexCell::HexCell;
};

// Right triangle with legs s and s x sqrt(3): type 17.
class HalfTriangleCell : public HexCell {
public:
    SYMMETRY_CELL_GEOMETRY;

protected:
    using HexCell::HexCell;
};

// Seam blends by cell shape, chosen by type.
typedef void (*SeamBlendFn)(SymmetryPattern& pattern, const uint8_t* src, int32_t srcStride, int16_t srcKind,
                            uint8_t* dst, int32_t dstStride, int16_t dstKind);
// The blend of a type: the rectangle blend for types 3 to 8 and 12, the polygon blend for types
// 1, 2, 9, 11, 13, 15 and 16; null for the types that never blend (10, 14, 17).
SeamBlendFn SeamBlendOf(int type);
// Rectangle and square cells: linear ramps over the feather, partners from the type's tiling.
// Nothing for another type, a feather below 1 or one wider than half the cell.
void BlendRectangleSeams(SymmetryPattern& pattern, const uint8_t* src, int32_t srcStride, int16_t srcKind,
                         uint8_t* dst, int32_t dstStride, int16_t dstKind);
// Polygon cells: each pixel near a seam averaged with its partners, weighted by the feather mask
// drawn around the cell's polygon (the pattern's seam margins and mask bounds are set on the
// way). Nothing for another type, a feather below 1 or when the mask cannot be had.
void BlendPolygonSeams(SymmetryPattern& pattern, const uint8_t* src, int32_t srcStride, int16_t srcKind,
                       uint8_t* dst, int32_t dstStride, int16_t dstKind);
// A partner of a polygon cell's pixel: its number in the type's table and where it lies, 16.16
// in cell coordinates (columns right, rows down from the cell corner), before any clamp.
struct SeamPartner {
    int index;
    Fix x, y;
};
constexpr int kSeamPartnersMax = 10;
// The partners pixel (x, y) of the pattern's cell blends with under its feather: their count,
// written to out (room for kSeamPartnersMax); 0 for a pixel the blend keeps.
int PolygonSeamPartners(const SymmetryPattern& pattern, int32_t x, int32_t y, SeamPartner* out);

// Factory: deletes the current pattern, then makes the one of type (1 to 17) with every field
// zero. Outside 1 to 17, or when memory runs out, no pattern is left.
void SymmetryCreate(int16_t type);
// Deletes the current pattern, if any.
void SymmetryFree();
SymmetryPattern* SymmetryCurrent();
// The type of the current pattern, 0 when there is none.
int SymmetryCurrentType();
// The class name of a type ("ShearedRepeat" ...), null outside 1 to 17.
const char* SymmetryTypeName(int type);

// Truncation after an epsilon: 29.9999999 becomes 30, 29.5 stays 29.
inline int32_t TruncAfter(double v, double epsilon) { return int32_t(v + epsilon); }

// Samplers and conversions of the hexagonal types (also used by the seam blend of those types).
// p is the upper-left of four source pixels, right and down the byte steps to the right and lower
// neighbours, fx and fy 16.16 fractions rightwards and downwards.
uint8_t SampleBilinear(const uint8_t* p, int32_t right, int32_t down, Fix fx, Fix fy);
void SampleBilinear1(const uint8_t* p, int32_t right, int32_t down, Fix fx, Fix fy, uint8_t* out);
void SampleBilinear3(const uint8_t* p, int32_t right, int32_t down, Fix fx, Fix fy, uint8_t* out);
void SampleBilinear4(const uint8_t* p, int32_t right, int32_t down, Fix fx, Fix fy, uint8_t* out);
// By pixel kind: p is the pixel's first byte (kind 10 skips it); outputs in channel order.
void SampleBilinearKind(int16_t kind, const uint8_t* p, int32_t right, int32_t down, Fix fx, Fix fy, uint8_t* out);
double DoubleFromFix16(Fix v);
Fix Fix16FromDouble(double x);

#endif
