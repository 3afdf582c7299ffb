/*
 * Holds the single current symmetry pattern and the per-type table that makes it, names it and
 * picks its seam blend, plus the geometry, margin, progress and flip helpers that every cell shape
 * shares. SymmetryCreate frees the old pattern before making a new one, so SymmetryCurrent is null
 * after an invalid type or a failed allocation. The margin and bounds steps depend on each other
 * in a fixed order: ComputeFeatherMargins reads margins and feather, ComputeSeamMargins reads
 * featherMargins, and each Compute...Bounds grows the extent by one of those margin sets. Build
 * progress, abort state and error results are kept in g_ornavel.
 */
#include "filters/symmetry.h"

#include <stddef.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <new>

#include "filters/ornavel.h"

int PixelKindBytes(int kind) {
    switch (kind) {
    case kPixelGrey: return 1;
    case kPixelThree: return 3;
    case kPixelFour:
    case kPixelSkipFirst: return 4;
    default: return 0;
    }
}

int PixelKindCopyBytes(int kind) {
    switch (kind) {
    case kPixelGrey: return 1;
    case kPixelThree:
    case kPixelSkipFirst: return 3;
    case kPixelFour: return 4;
    default: return 0;
    }
}

namespace {

// The one live pattern, owned here: SymmetryCreate replaces it and SymmetryFree deletes it.
SymmetryPattern* g_pattern = nullptr;

// One class per type, each on its shape's geometry.
class ShearedRepeat final : public ParallelogramCell {
public:
    ShearedRepeat() : ParallelogramCell(kShearedRepeat) {}
};
class DiagonalMirror final : public RightTriangleCell {
public:
    DiagonalMirror() : RightTriangleCell(kDiagonalMirror) {}
};
class MirrorPair final : public RectangleCell {
public:
    MirrorPair() : RectangleCell(kMirrorPair) {}
};
class TurnPair final : public RectangleCell {
public:
    TurnPair() : RectangleCell(kTurnPair) {}
};
class FlipPair final : public RectangleCell {
public:
    FlipPair() : RectangleCell(kFlipPair) {}
};
class FlipQuad final : public RectangleCell {
public:
    FlipQuad() : RectangleCell(kFlipQuad) {}
};
class MirrorQuad final : public RectangleCell {
public:
    MirrorQuad() : RectangleCell(kMirrorQuad) {}
};
class QuarterTurnQuad final : public SquareCell {
public:
    QuarterTurnQuad() : SquareCell(kQuarterTurnQuad) {}
};
class DiagonalFlipQuad final : public RightTriangleCell {
public:
    DiagonalFlipQuad() : RightTriangleCell(kDiagonalFlipQuad) {}
};
class DiagonalMirrorQuad final : public RightTriangleCell {
public:
    DiagonalMirrorQuad() : RightTriangleCell(kDiagonalMirrorQuad) {}
};
class DiagonalTurnQuad final : public RightTriangleCell {
public:
    DiagonalTurnQuad() : RightTriangleCell(kDiagonalTurnQuad) {}
};
class FourStrip final : public RectangleCell {
public:
    FourStrip() : RectangleCell(kFourStrip) {}
};
class RhombusTriRotation final : public RhombusCell {
public:
    RhombusTriRotation() : RhombusCell(kRhombusTriRotation) {}
};
class TriangleKaleidoscope final : public TriangleCell {
public:
    TriangleKaleidoscope() : TriangleCell(kTriangleKaleidoscope) {}
};
class KiteMirror final : public KiteCell {
public:
    KiteMirror() : KiteCell(kKiteMirror) {}
};
class KiteRotation final : public KiteCell {
public:
    KiteRotation() : KiteCell(kKiteRotation) {}
};
class HalfTriangleKaleidoscope final : public HalfTriangleCell {
public:
    HalfTriangleKaleidoscope() : HalfTriangleCell(kHalfTriangleKaleidoscope) {}
};

// The nothrow new yields null when memory runs out, so SymmetryCreate leaves no pattern and throws
// no exception.
template <class T>
SymmetryPattern* Make() {
    return new (std::nothrow) T();
}

struct TypeEntry {
    const char* name;
    SymmetryPattern* (*make)();
    SeamBlendFn seams;  // null: the copy keeps its seams
};

// Row i describes type i + 1, so the rows must follow the SymmetryType numbering, since every
// lookup indexes with type - 1.
const TypeEntry kTypes[kSymmetryTypeCount] = {
    {"ShearedRepeat", Make<ShearedRepeat>, BlendPolygonSeams},
    {"DiagonalMirror", Make<DiagonalMirror>, BlendPolygonSeams},
    {"MirrorPair", Make<MirrorPair>, BlendRectangleSeams},
    {"TurnPair", Make<TurnPair>, BlendRectangleSeams},
    {"FlipPair", Make<FlipPair>, BlendRectangleSeams},
    {"FlipQuad", Make<FlipQuad>, BlendRectangleSeams},
    {"MirrorQuad", Make<MirrorQuad>, BlendRectangleSeams},
    {"QuarterTurnQuad", Make<QuarterTurnQuad>, BlendRectangleSeams},
    {"DiagonalFlipQuad", Make<DiagonalFlipQuad>, BlendPolygonSeams},
    {"DiagonalMirrorQuad", Make<DiagonalMirrorQuad>, nullptr},
    {"DiagonalTurnQuad", Make<DiagonalTurnQuad>, BlendPolygonSeams},
    {"FourStrip", Make<FourStrip>, BlendRectangleSeams},
    {"RhombusTriRotation", Make<RhombusTriRotation>, BlendPolygonSeams},
    {"TriangleKaleidoscope", Make<TriangleKaleidoscope>, nullptr},
    {"KiteMirror", Make<KiteMirror>, BlendPolygonSeams},
    {"KiteRotation", Make<KiteRotation>, BlendPolygonSeams},
    {"HalfTriangleKaleidoscope", Make<HalfTriangleKaleidoscope>, nullptr},
};

// Bounds are measured from the cell corner with the vertical axis up: an extent of 100 x 60 with
// every margin 8 gives {68, -8, -8, 108}.
void Grow(ShortRect* bounds, const ShortRect& m, int32_t width, int32_t height) {
    bounds->top = int16_t(height + m.top);
    bounds->left = int16_t(-m.left);
    bounds->bottom = int16_t(-m.bottom);
    bounds->right = int16_t(width + m.right);
}

}  // namespace

void SymmetryCreate(int16_t type) {
    SymmetryFree();
    // The old pattern is already gone at this point, so an out-of-range type leaves none.
    if (type < 1 || type > kSymmetryTypeCount) return;
    g_pattern = kTypes[type - 1].make();
}

void SymmetryFree() {
    delete g_pattern;
    g_pattern = nullptr;
}

SymmetryPattern* SymmetryCurrent() { return g_pattern; }

int SymmetryCurrentType() { return g_pattern ? g_pattern->Type() : 0; }

const char* SymmetryTypeName(int type) {
    return type >= 1 && type <= kSymmetryTypeCount ? kTypes[type - 1].name : nullptr;
}

SeamBlendFn SeamBlendOf(int type) {
    return type >= 1 && type <= kSymmetryTypeCount ? kTypes[type - 1].seams : nullptr;
}

void SymmetryPattern::BlendCellEdges(const uint8_t* src, int32_t srcStride, int16_t srcKind, int16_t, uint8_t* dst,
                                     int32_t dstStride, int16_t dstKind) {
    // The blend is chosen by the stored type, not by the object's class; the ignored argument is
    // not passed on, and a type with a null blend leaves dst untouched.
    if (SeamBlendFn blend = SeamBlendOf(type_)) blend(*this, src, srcStride, srcKind, dst, dstStride, dstKind);
}

void SymmetryPattern::ClearMargins() { margins = ShortRect{0, 0, 0, 0}; }

void SymmetryPattern::ComputeFeatherMargins() {
    // Each side takes the larger of the feather and its own margin: with feather 6, margins.top 10
    // and margins.left 0, the result is top 10 and left 6.
    featherMargins.top = int16_t(std::max<int32_t>(feather, margins.top));
    featherMargins.left = int16_t(std::max<int32_t>(feather, margins.left));
    featherMargins.bottom = int16_t(std::max<int32_t>(feather, margins.bottom));
    featherMargins.right = int16_t(std::max<int32_t>(feather, margins.right));
}

void SymmetryPattern::ComputeSeamMargins() {
    // The polygon cells' masks need room for their outer rings beside slanted edges.
    int32_t m = -1;
    switch (type_) {
    case kShearedRepeat: {
        int32_t horizontal = 0, vertical = 0;
        // Type 1 takes its minimum from the shape's horizontal feather margin rather than from
        // feather directly.
        GetFeatherMargins(&horizontal, &vertical);
        m = horizontal + 5;
        break;
    }
    case kDiagonalMirror:
    case kDiagonalFlipQuad:
    case kDiagonalTurnQuad: m = feather + 5; break;
    case kRhombusTriRotation: m = int32_t(1.25 * feather) + 5; break;
    case kKiteMirror:
    case kKiteRotation: m = int32_t(1.5 * feather) + 5; break;
    default: break;
    }
    auto side = [m](int16_t featherMargin) { return int16_t(m < 0 ? featherMargin + 5 : std::max<int32_t>(featherMargin, m)); };
    seamMargins.top = side(featherMargins.top);
    seamMargins.left = side(featherMargins.left);
    seamMargins.bottom = side(featherMargins.bottom);
    seamMargins.right = side(featherMargins.right);
}

void SymmetryPattern::ComputeCellBounds() { Grow(&cellBounds, margins, extentWidth, extentHeight); }

void SymmetryPattern::ComputeFeatherBounds() { Grow(&featherBounds, featherMargins, extentWidth, extentHeight); }

void SymmetryPattern::ComputeMaskBounds() { Grow(&maskBounds, seamMargins, extentWidth, extentHeight); }

void SymmetryPattern::SetSourceSize(int32_t width, int32_t height) {
    srcWidth = width;
    srcHeight = height;
}

void SymmetryPattern::ClampSelection(CellSelection* sel) const {
    // Widening a side that is too small also clears the shear, so the parallelogram becomes
    // upright.
    const double minimum = type_ >= kRhombusTriRotation ? 12 : 10;
    if (sel->right - sel->left < minimum) {
        sel->right = sel->left + minimum;
        sel->shear = 0;
    }
    if (sel->bottom - sel->top < minimum) {
        sel->bottom = sel->top + minimum;
        sel->shear = 0;
    }
    // Shifts the span into [1, size - 1] while keeping its length, and clips it only if it still
    // does not fit. With size 100, a span of 95..115 becomes 79..99, and a span of -5..15 becomes
    // 1..21.
    auto keep = [](double& low, double& high, int32_t size) {
        const double extent = high - low;
        if (high > size - 1) {
            high = size - 1;
            low = high - extent;
            if (low < 1) low = 1;
        } else if (low < 1) {
            low = 1;
            high = extent + 1;
            if (high > size - 1) high = size - 1;
        }
    };
    keep(sel->left, sel->right, srcWidth);
    keep(sel->top, sel->bottom, srcHeight);
}

int32_t SymmetryPattern::ClampFeatherAt(int32_t f, int32_t x) const {
    // Returning early keeps a zero feather at zero; without it, the min steps below could make it
    // negative.
    if (f == 0) return 0;
    const int32_t w = extentWidth, h = extentHeight, y = cellY;
    int32_t d = f;
    // Each side that the feathered extent would push past pixel 1 or size - 1 lowers d to the room
    // left. With srcWidth 200, w 50, x 140 and f 20, 210 > 199, so d = 200 - 50 - 140 - 1 = 9. The
    // vertical checks always use cellY.
    if (x + w + f > srcWidth - 1) d = std::min(f, srcWidth - w - x - 1);
    if (x - f < 1) d = std::min(d, x - 1);
    if (y + h + f > srcHeight - 1) d = std::min(d, srcHeight - h - y - 1);
    if (y - f < 1) d = std::min(d, y - 1);
    // A cell flush with (or beyond) the source's edge leaves no room: no feather, never a
    // negative one.
    return std::max(d, 0);
}

void SymmetryPattern::LoadCommon(const OrnavelParams* block) {
    cellX = block->tilePosition.x;
    cellY = block->tilePosition.y;
    feather = block->featherPixels;
    // The percentage is truncated to an integer when it is held in featherSpare.
    featherSpare = int32_t(block->featherPercent);
}

void SymmetryPattern::StoreCommon(OrnavelParams* block) const {
    block->symmetryType = uint32_t(type_);
    block->tilePosition.x = cellX;
    block->tilePosition.y = cellY;
    block->featherPixels = feather;
    block->featherPercent = uint32_t(featherSpare);
    // Only types 2 to 12 write the source size into the block.
    if (type_ >= kDiagonalMirror && type_ <= kFourStrip) {
        block->sourceWidth = srcWidth;
        block->sourceHeight = srcHeight;
    }
}

// Mode 1 counts outHeight extra steps on top of n, mode 2 uses n + 1, and any other nonzero mode
// uses n. For example, n = 99 with outHeight 400 gives a total of 499 in mode 1.
void SymmetryPattern::ProgressBegin(int16_t mode, int32_t n) const {
    if (mode == kProgressNone) return;
    g_ornavel.progressDone = 0;
    g_ornavel.progressTotal = n;
    if (mode == kProgressReport) g_ornavel.progressTotal = outHeight + n;
    else if (mode == kProgressTotalOnly) g_ornavel.progressTotal = n + 1;
}

bool SymmetryPattern::RowGoesOn(int16_t mode) {
    // Only mode 1 reports progress or polls for abort; every other mode always continues.
    if (mode != kProgressReport) return true;
    // The progress is reported before the counter is incremented, so the first row reports 0 done.
    OrnavelProgress(g_ornavel.progressDone, g_ornavel.progressTotal);
    ++g_ornavel.progressDone;
    if (!OrnavelAbort()) return true;
    g_ornavel.lastResult = 1;
    g_ornavel.buildStopped = 1;
    return false;
}

void SymmetryPattern::FlipTile(uint8_t* dst, int32_t dstStride, int16_t dstKind) const {
    const int pixel = PixelKindBytes(dstKind);
    const size_t rowBytes = size_t(tileWidth) * size_t(pixel);
    // One tile row of scratch space is enough, because rows are swapped in pairs.
    std::unique_ptr<uint8_t[]> temp(new (std::nothrow) uint8_t[rowBytes]);
    if (!temp) {
        // If the scratch row cannot be allocated, the tile stays unflipped and the result is set
        // to -108.
        g_ornavel.lastResult = -108;
        return;
    }
    // Row i swaps with row tileHeight - 1 - i, and the loop stops at the middle, so an odd height
    // leaves its centre row in place. A height of 0 or 1 does nothing.
    for (int32_t i = 0, j = tileHeight - 1; i < j; ++i, --j) {
        uint8_t* a = dst + ptrdiff_t(i) * dstStride;
        uint8_t* b = dst + ptrdiff_t(j) * dstStride;
        if (dstKind == kPixelSkipFirst) {
            // Only the colour bytes move: the first byte of every pixel stays where it was.
            for (size_t k = 0; k < rowBytes; k += 4) {
                memcpy(temp.get(), a + k + 1, 3);
                memcpy(a + k + 1, b + k + 1, 3);
                memcpy(b + k + 1, temp.get(), 3);
            }
            continue;
        }
        memcpy(temp.get(), a, rowBytes);
        memcpy(a, b, rowBytes);
        memcpy(b, temp.get(), rowBytes);
    }
}
