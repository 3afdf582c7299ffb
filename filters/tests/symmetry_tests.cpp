// The symmetry pattern's factory, selection and feather clamps, parameter block pairing, and the
// cell geometry of every shape.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "filters/ornavel.h"
#include "filters/symmetry.h"
#include "ornavel_support.h"

namespace {

// Casts the factory's current pattern to one shape class. The result is null when there is no
// pattern or it has another shape.
template <class T>
T* Current() {
    return dynamic_cast<T*>(SymmetryCurrent());
}

// A source large enough that no clamp bites, and a rectangle cell well inside it.
SymmetryPattern* Make(int type, int srcWidth = 2000, int srcHeight = 2000) {
    // SymmetryCreate replaces the current pattern. For a type it does not make there is none, and
    // setting the source size is skipped.
    SymmetryCreate(int16_t(type));
    SymmetryPattern* p = SymmetryCurrent();
    if (p) p->SetSourceSize(srcWidth, srcHeight);
    return p;
}

void FromRect(SymmetryPattern* p, int left, int top, int right, int bottom) {
    // ShortRect holds top, left, bottom, right, while this helper takes left, top, right, bottom.
    const ShortRect r{int16_t(top), int16_t(left), int16_t(bottom), int16_t(right)};
    p->SetCellFromRect(&r);
}

void Geometry(SymmetryPattern* p) {
    // Runs the geometry steps in one fixed order: tile size, then extent, then row shift. The
    // feather tests call SetFeatherPercent only after these.
    p->BeginSetup();
    p->ComputeTileSize();
    p->ComputeCellExtent();
    p->ComputeRowShift();
}

// Prints in the ShortRect's own order, top, left, bottom, right, to match the expected strings.
std::string Rect(const ShortRect& r) {
    return std::to_string(r.top) + "," + std::to_string(r.left) + "," + std::to_string(r.bottom) + "," +
           std::to_string(r.right);
}

TEST(SymmetryFactory, TypesOutsideTheRangeLeaveNoPattern) {
    for (int type : {0, 18, -1, 300}) {
        // A MirrorPair is made first each time, so the check sees an existing pattern being
        // removed.
        SymmetryCreate(kMirrorPair);
        ASSERT_NE(SymmetryCurrent(), nullptr);
        SymmetryCreate(int16_t(type));
        EXPECT_EQ(SymmetryCurrent(), nullptr) << type;
        EXPECT_EQ(SymmetryCurrentType(), 0) << type;
    }
}

TEST(SymmetryFactory, EveryTypeMakesItsClass) {
    // Indexed by type - 1, with 17 names.
    const char* names[] = {"ShearedRepeat",        "DiagonalMirror",     "MirrorPair",       "TurnPair",
                           "FlipPair",             "FlipQuad",           "MirrorQuad",       "QuarterTurnQuad",
                           "DiagonalFlipQuad",     "DiagonalMirrorQuad", "DiagonalTurnQuad", "FourStrip",
                           "RhombusTriRotation",   "TriangleKaleidoscope", "KiteMirror",     "KiteRotation",
                           "HalfTriangleKaleidoscope"};
    for (int type = 1; type <= kSymmetryTypeCount; ++type) {
        SymmetryCreate(int16_t(type));
        ASSERT_NE(SymmetryCurrent(), nullptr) << type;
        EXPECT_EQ(SymmetryCurrent()->Type(), type);
        EXPECT_EQ(SymmetryCurrentType(), type);
        EXPECT_STREQ(SymmetryTypeName(type), names[type - 1]);
        // The shape classes the types share.
        const bool rectangle = (type >= 3 && type <= 7) || type == 12;
        EXPECT_EQ(Current<RectangleCell>() != nullptr, rectangle) << type;
        EXPECT_EQ(Current<ParallelogramCell>() != nullptr, type == 1) << type;
        EXPECT_EQ(Current<RightTriangleCell>() != nullptr, type == 2 || (type >= 9 && type <= 11)) << type;
        EXPECT_EQ(Current<HexCell>() != nullptr, type >= 13) << type;
        EXPECT_EQ(Current<KiteCell>() != nullptr, type == 15 || type == 16) << type;
    }
    EXPECT_EQ(SymmetryTypeName(0), nullptr);
    EXPECT_EQ(SymmetryTypeName(18), nullptr);
    // After SymmetryFree there is no current pattern.
    SymmetryFree();
    EXPECT_EQ(SymmetryCurrent(), nullptr);
}

// A pattern made where an earlier one's memory lay holds no stale values: an operation called
// before its fields' setters reads zeros.
TEST(SymmetryFactory, ANewPatternHasEveryFieldZero) {
    for (int type = 1; type <= kSymmetryTypeCount; ++type) {
        SymmetryCreate(int16_t(type));
        SymmetryPattern* old = SymmetryCurrent();
        // Fills the old pattern's fields, so any value the new pattern fails to clear shows as
        // non-zero.
        old->srcWidth = old->tileWidth = old->feather = old->featherSpare = old->bottomUp = 0x5A5A5A5A;
        old->cellXExact = 1e9;
        SymmetryCreate(int16_t(type));
        SymmetryPattern* p = SymmetryCurrent();
        EXPECT_EQ(p->srcWidth, 0) << type;
        EXPECT_EQ(p->srcHeight, 0);
        EXPECT_EQ(p->outWidth | p->outHeight | p->cellX | p->cellY | p->tileWidth | p->tileHeight, 0) << type;
        EXPECT_EQ(p->extentWidth | p->extentHeight | p->rowShift | p->feather | p->featherSpare | p->bottomUp, 0)
            << type;
        EXPECT_EQ(p->cellXExact, 0.0);
        EXPECT_EQ(p->cellYExact, 0.0);
        for (const ShortRect* r : {&p->margins, &p->cellBounds, &p->featherMargins, &p->featherBounds,
                                   &p->seamMargins, &p->maskBounds})
            EXPECT_EQ(Rect(*r), "0,0,0,0") << type;
        // StoreParams before any feather was set stores zeros; LimitFeather before a feather keeps 0.
        OrnavelParams block;
        // The 0xCD fill shows which fields StoreParams writes: each field checked must come back
        // zero.
        memset(&block, 0xCD, sizeof block);
        p->StoreParams(&block);
        EXPECT_EQ(block.featherPixels, 0) << type;
        EXPECT_EQ(block.featherPercent, 0u) << type;
        EXPECT_EQ(block.tilePosition.x, 0) << type;
        EXPECT_EQ(p->LimitFeather(), 0) << type;
        EXPECT_EQ(p->feather, 0) << type;
    }
    // The comma expression creates the pattern and then casts it, so each block runs only for the
    // matching shape.
    if (auto* r = (SymmetryCreate(kMirrorPair), Current<RectangleCell>())) {
        EXPECT_EQ(r->cellWidth | r->cellHeight, 0);
        EXPECT_EQ(r->cellWidthExact, 0.0);
    }
    if (auto* q = (SymmetryCreate(kShearedRepeat), Current<ParallelogramCell>())) {
        EXPECT_EQ(q->cellWidth | q->cellHeight | q->cellShear, 0);
        EXPECT_EQ(q->cellShearExact, 0.0);
    }
    if (auto* s = (SymmetryCreate(kKiteRotation), Current<SizedCell>())) {
        EXPECT_EQ(s->cellSize, 0);
        EXPECT_EQ(s->cellSizeExact, 0.0);
    }
}

TEST(SymmetrySelection, ClampKeepsTheMinimumSizeAndTheSourceEdges) {
    struct Case {
        const char* what;
        int type, srcWidth, srcHeight;
        CellSelection in, expected;  // top, left, bottom, right, shear
    };
    // A width or height under the minimum (10, or 12 for types 14 and 17) is widened at the right
    // or bottom, and in those cases the shear comes back 0. A cell past an edge keeps its size and
    // moves back: right 230 on a 200 source becomes 199 and left becomes 139. A cell bigger than
    // the source is held between 1 and size - 1.
    const Case cases[] = {
        {"5 wide becomes 10 (type 3)", 3, 200, 200, {20, 30, 60, 35, 0.5}, {20, 30, 60, 40, 0}},
        {"5 wide becomes 12 for the hexagonal types", 14, 200, 200, {20, 30, 60, 35, 0.5}, {20, 30, 60, 42, 0}},
        {"5 high becomes 12 (type 17)", 17, 200, 200, {20, 30, 25, 90, 0.25}, {20, 30, 32, 90, 0}},
        {"the minimum rule keeps the shear of a large cell", 1, 200, 200, {20, 30, 60, 90, 0.25},
         {20, 30, 60, 90, 0.25}},
        {"past the right edge: moved left, width kept", 8, 200, 150, {10, 170, 50, 230, 0}, {10, 139, 50, 199, 0}},
        {"moved left but never below column 1", 8, 50, 150, {10, 20, 50, 100, 0}, {10, 1, 50, 49, 0}},
        {"left of column 1: moved right, width kept", 3, 200, 150, {10, -5, 50, 25, 0}, {10, 1, 50, 31, 0}},
        {"moved right but capped at the source", 3, 20, 150, {10, -5, 50, 25, 0}, {10, 1, 50, 19, 0}},
        {"below the bottom edge: moved up", 3, 200, 150, {140, 10, 180, 50, 0}, {109, 10, 149, 50, 0}},
        {"above row 1: moved down", 3, 200, 150, {0, 10, 40, 50, 0}, {1, 10, 41, 50, 0}},
        {"inside: unchanged", 9, 200, 150, {10.5, 20.25, 60.5, 70.75, 0}, {10.5, 20.25, 60.5, 70.75, 0}},
    };
    for (const Case& c : cases) {
        SymmetryPattern* p = Make(c.type, c.srcWidth, c.srcHeight);
        CellSelection s = c.in;
        p->ClampSelection(&s);
        EXPECT_DOUBLE_EQ(s.top, c.expected.top) << c.what;
        EXPECT_DOUBLE_EQ(s.left, c.expected.left) << c.what;
        EXPECT_DOUBLE_EQ(s.bottom, c.expected.bottom) << c.what;
        EXPECT_DOUBLE_EQ(s.right, c.expected.right) << c.what;
        EXPECT_DOUBLE_EQ(s.shear, c.expected.shear) << c.what;
    }
}

TEST(SymmetryFeather, ClampKeepsTheFeatherInsideTheSource) {
    struct Case {
        const char* what;
        int type, srcWidth, srcHeight, left, top, right, bottom, percent, expected;
    };
    // Room is counted from column or row 1 on the near sides and to srcWidth - 1 or srcHeight - 1
    // on the far ones. Left 4 leaves 3, right 190 of 200 leaves 9, and bottom 160 of 163 leaves 2.
    // For the triangle, trunc(0.2728932 x 100) = 27 and 40 % of it is 10.
    const Case cases[] = {
        {"90 x 60 rectangle, 50 %, room on every side", 3, 400, 400, 100, 100, 190, 160, 50, 14},
        {"cell at column 1: no feather", 3, 400, 400, 1, 100, 91, 160, 100, 0},
        {"cell at row 1: no feather", 8, 400, 400, 100, 1, 160, 61, 100, 0},
        {"nine pixels of room on the right", 3, 200, 400, 100, 100, 190, 160, 100, 9},
        {"two pixels of room at the bottom", 6, 400, 163, 100, 100, 190, 160, 100, 2},
        {"three pixels of room on the left", 4, 400, 400, 4, 100, 94, 160, 100, 3},
        {"square, 12 pixels above", 8, 400, 400, 100, 13, 160, 73, 100, 12},
        {"a cell flush with the source's edge gets none, never a negative one", 3, 400, 400, 0, 100, 90, 160, 100, 0},
        {"nor one whose far edge lies on the source's", 3, 190, 400, 100, 100, 190, 160, 100, 0},
        {"triangle: 40 % of trunc(0.2728932 s)", 2, 400, 400, 100, 100, 200, 200, 40, 10},
        {"kite: percent of the inscribed radius less 1", 15, 400, 400, 100, 100, 175, 187, 100, 30},
        {"rhombus: percent of its radius less 1", 13, 400, 400, 100, 100, 274, 200, 100, 48},
    };
    for (const Case& c : cases) {
        SymmetryPattern* p = Make(c.type, c.srcWidth, c.srcHeight);
        FromRect(p, c.left, c.top, c.right, c.bottom);
        Geometry(p);
        p->SetFeatherPercent(c.percent);
        EXPECT_EQ(p->feather, c.expected) << c.what;
    }
}

TEST(SymmetryFeather, TypesWithoutSeamBlendingKeepNoFeather) {
    // For types 7, 10, 14 and 17, the feather ends at 0 whatever the percent. LimitFeather returns
    // -1 when it changes the feather: types 10, 14 and 17 clear a feather of 5, while type 7
    // leaves it and returns 0.
    for (int type : {7, 10, 14, 17}) {
        for (int percent : {1, 50, 80, 100}) {
            SymmetryPattern* p = Make(type);
            FromRect(p, 300, 300, 700, 700);
            Geometry(p);
            p->SetFeatherPercent(percent);
            EXPECT_EQ(p->feather, 0) << type << " at " << percent;
        }
        SymmetryPattern* p = Make(type);
        FromRect(p, 300, 300, 700, 700);
        Geometry(p);
        p->feather = 5;
        EXPECT_EQ(p->LimitFeather(), type == 7 ? 0 : -1) << type;
        EXPECT_EQ(p->feather, type == 7 ? 5 : 0) << type;
    }
}

TEST(SymmetryBounds, MarginsAndBoundsFollowTheExtentAndTheFeather) {
    SymmetryPattern* p = Make(kFlipQuad, 400, 400);
    FromRect(p, 100, 100, 190, 160);
    Geometry(p);
    p->SetFeatherPercent(100);
    // At 100 % the 90 x 60 cell's feather is 29, the most LimitFeather allows it.
    ASSERT_EQ(p->feather, 29);
    p->ClearMargins();
    p->ComputeCellBounds();
    p->ComputeFeatherMargins();
    p->ComputeFeatherBounds();
    p->ComputeSeamMargins();
    p->ComputeMaskBounds();
    ShortRect r;
    p->GetCellBounds(&r);
    // The cell bounds come out top 60, left 0, bottom 0, right 90. The feather bounds move every
    // side outward by 29, and the mask bounds move them by 34.
    EXPECT_EQ(Rect(r), "60,0,0,90");
    p->GetFeatherBounds(&r);
    EXPECT_EQ(Rect(r), "89,-29,-29,119");
    EXPECT_EQ(Rect(p->featherMargins), "29,29,29,29");
    EXPECT_EQ(Rect(p->maskBounds), "94,-34,-34,124");
    p->GetSourceRect(&r);
    // The source rect is the cell's rect, 100, 100 to 190, 160, grown by the 29-pixel feather on
    // every side.
    EXPECT_EQ(Rect(r), "71,71,189,219");

    // Margins beyond the feather win in the feather margins.
    p->margins = ShortRect{40, 1, 2, 3};
    p->ComputeFeatherMargins();
    EXPECT_EQ(Rect(p->featherMargins), "40,29,29,29");
}

TEST(SymmetryParams, BlockPairingByShape) {
    struct Case {
        int type;
        int left, top, right, bottom;
        bool writesSource;
    };
    // In these cases the source size is stored for types 3, 8, 11 and 12 and left at 0 for types
    // 1, 13 and 16.
    const Case cases[] = {{1, 100, 110, 190, 160, false}, {3, 100, 110, 190, 160, true},
                          {8, 100, 110, 160, 170, true},  {11, 100, 110, 160, 170, true},
                          {12, 100, 110, 140, 135, true}, {13, 100, 110, 200, 160, false},
                          {16, 100, 110, 175, 197, false}};
    for (const Case& c : cases) {
        SymmetryPattern* p = Make(c.type, 700, 500);
        FromRect(p, c.left, c.top, c.right, c.bottom);
        // A non-zero shear for the parallelogram type makes the round trip carry a shear as well.
        if (auto* q = Current<ParallelogramCell>()) q->cellShear = -7;
        p->feather = 9;
        p->featherSpare = 35;
        ShortRect stored;
        p->GetCellRect(&stored);
        OrnavelParams block = {};
        p->StoreParams(&block);
        EXPECT_EQ(block.symmetryType, uint32_t(c.type));
        EXPECT_EQ(block.tilePosition.x, c.left);
        EXPECT_EQ(block.tilePosition.y, c.top);
        EXPECT_EQ(block.featherPixels, 9);
        EXPECT_EQ(block.featherPercent, 35u);
        EXPECT_EQ(block.sourceWidth, c.writesSource ? 700 : 0) << c.type;
        EXPECT_EQ(block.sourceHeight, c.writesSource ? 500 : 0) << c.type;
        EXPECT_EQ(block.tileSize.widthCopy, block.tileSize.width);
        EXPECT_EQ(block.tileSize.zero, 0);
        // A new pattern loaded from the block has the same cell and feather.
        SymmetryPattern* again = Make(c.type, 10, 10);
        again->LoadParams(&block);
        ShortRect loaded;
        again->GetCellRect(&loaded);
        EXPECT_EQ(Rect(loaded), Rect(stored)) << c.type;
        EXPECT_EQ(again->feather, 9);
        EXPECT_EQ(again->featherSpare, 35);
    }
    auto* q = (Make(kShearedRepeat), Current<ParallelogramCell>());
    OrnavelParams block = {};
    // The first tile-size value lands in cellHeight and the second in cellWidth. The shear, the
    // position and both feather values are taken as stored.
    block.tileSize = OrnavelTileSize{60, 80, 80, 0};
    block.shear = -12;
    block.tilePosition = OrnavelPoint{33, 44};
    block.featherPixels = 4;
    block.featherPercent = 70;
    q->LoadParams(&block);
    EXPECT_EQ(q->cellHeight, 60);
    EXPECT_EQ(q->cellWidth, 80);
    EXPECT_EQ(q->cellShear, -12);
    EXPECT_EQ(q->cellX, 33);
    EXPECT_EQ(q->cellY, 44);
    EXPECT_EQ(q->feather, 4);
    EXPECT_EQ(q->featherSpare, 70);
}

TEST(RectangleGeometry, WorkedValues) {
    auto* r = (Make(kMirrorPair, 400, 400), Current<RectangleCell>());
    FromRect(r, 100, 100, 190, 160);
    Geometry(r);
    // The first LimitFeather cuts 100 to 29 and returns -1. The second finds 29 within the limit
    // and returns 0. Then 50 % gives 14.
    r->feather = 100;
    EXPECT_EQ(r->LimitFeather(), -1);
    EXPECT_EQ(r->feather, 29);
    EXPECT_EQ(r->LimitFeather(), 0);
    r->SetFeatherPercent(50);
    EXPECT_EQ(r->feather, 14);

    struct Tile {
        int type, w, h, tileWidth, tileHeight;
    };
    // Types 3 to 5 double the width, types 6 and 7 double both sides, and type 12 makes the tile
    // four cells wide. In every case the extent is the cell and no row is shifted.
    const Tile tiles[] = {{3, 40, 25, 80, 25}, {4, 40, 25, 80, 25}, {5, 40, 25, 80, 25},
                          {6, 40, 25, 80, 50}, {7, 40, 25, 80, 50}, {12, 40, 25, 160, 25}};
    for (const Tile& t : tiles) {
        SymmetryPattern* p = Make(t.type);
        FromRect(p, 10, 10, 10 + t.w, 10 + t.h);
        Geometry(p);
        EXPECT_EQ(p->tileWidth, t.tileWidth) << t.type;
        EXPECT_EQ(p->tileHeight, t.tileHeight) << t.type;
        EXPECT_EQ(p->extentWidth, t.w);
        EXPECT_EQ(p->extentHeight, t.h);
        EXPECT_EQ(p->rowShift, 0);
    }
}

TEST(RectangleGeometry, ExactValuesTruncateAfterAnEpsilon) {
    auto* r = (Make(kFlipPair), Current<RectangleCell>());
    const CellSelection sel{10.5, 20.25, 40.0, 20.25 + 99.99999995, 0};
    r->SetCellFromSelection(&sel);
    // Sizes are truncated after a small epsilon: 99.99999995 becomes 100, but 29.5 (40 - 10.5)
    // stays 29, and the positions 20.25 and 10.5 become 20 and 10.
    EXPECT_EQ(r->cellWidth, 100);
    EXPECT_EQ(r->cellHeight, 29);  // 29.5 stays 29
    EXPECT_EQ(r->cellX, 20);
    EXPECT_EQ(r->cellY, 10);
    CellSelection back{};
    back.shear = 7;
    // Returns the exact values, not the integers.
    r->GetCellSelection(&back);
    EXPECT_DOUBLE_EQ(back.left, 20.25);
    EXPECT_DOUBLE_EQ(back.right, 20.25 + 99.99999995);
    EXPECT_DOUBLE_EQ(back.top, 10.5);
    EXPECT_DOUBLE_EQ(back.bottom, 40.0);
    EXPECT_EQ(back.shear, 7);  // not written
    // SetCellFromRect keeps the exact values; ScaleCell works on the integers.
    FromRect(r, 10, 20, 50, 80);
    // ScaleCell multiplies the integer position and size: 10, 20, 40, 60 times 1.5 gives 15, 30,
    // 60, 90, while cellWidthExact keeps the value from the selection.
    r->ScaleCell(1.5);
    EXPECT_EQ(r->cellX, 15);
    EXPECT_EQ(r->cellY, 30);
    EXPECT_EQ(r->cellWidth, 60);
    EXPECT_EQ(r->cellHeight, 90);
    EXPECT_DOUBLE_EQ(r->cellWidthExact, 99.99999995);
    ShortRect rect;
    r->GetCellRect(&rect);
    EXPECT_EQ(Rect(rect), "30,15,120,75");
    // SetCellScaled takes x, y, width and height, then a shear and the scale. 10, 20, 30, 40 at
    // 0.5 give 5, 10, 15, 20.
    r->SetCellScaled(10, 20, 30, 40, 99, 0.5);
    EXPECT_EQ(r->cellX, 5);
    EXPECT_EQ(r->cellY, 10);
    EXPECT_EQ(r->cellWidth, 15);
    EXPECT_EQ(r->cellHeight, 20);
}

TEST(SquareAndTriangleGeometry, WorkedValues) {
    auto* s = (Make(kQuarterTurnQuad), Current<SquareCell>());
    FromRect(s, 10, 20, 60, 50);
    // The square's side is the smaller of the rect's width 50 and height 30. ScaleCell then leaves
    // this type's side and position as they were, and the tile is two sides each way.
    EXPECT_EQ(s->cellSize, 30);
    s->ScaleCell(2.0);
    EXPECT_EQ(s->cellSize, 30);
    EXPECT_EQ(s->cellX, 10);
    Geometry(s);
    EXPECT_EQ(s->tileWidth, 60);
    EXPECT_EQ(s->tileHeight, 60);
    s->feather = 20;
    EXPECT_EQ(s->LimitFeather(), -1);
    EXPECT_EQ(s->feather, 14);

    struct Feather {
        int size, percent, expected;
    };
    // trunc(0.2728932 s) scaled, then at most 127.
    for (const Feather& f : {Feather{200, 100, 54}, Feather{600, 100, 127}, Feather{600, 50, 81}}) {
        // Side 200 gives trunc(54.6) = 54. Side 600 gives 163, held at 127. At 50 %, side 600
        // gives 81, half of 163, so the cap applies after the percent.
        SymmetryPattern* p = Make(kDiagonalMirror, 3000, 3000);
        FromRect(p, 1000, 1000, 1000 + f.size, 1000 + f.size);
        Geometry(p);
        p->SetFeatherPercent(f.percent);
        EXPECT_EQ(p->feather, f.expected) << f.size << " " << f.percent;
    }
    // Type 10 never feathers.
    SymmetryPattern* t10 = Make(kDiagonalMirrorQuad);
    FromRect(t10, 100, 100, 300, 300);
    Geometry(t10);
    t10->SetFeatherPercent(80);
    EXPECT_EQ(t10->feather, 0);
    t10->feather = 5;
    EXPECT_EQ(t10->LimitFeather(), -1);
    EXPECT_EQ(t10->feather, 0);
    // The triangle's limit: its inscribed radius less 2; its margins the feather plus 2.
    SymmetryPattern* t9 = Make(kDiagonalFlipQuad);
    FromRect(t9, 100, 100, 300, 300);
    Geometry(t9);
    EXPECT_EQ(t9->tileWidth, 400);
    // For side 200 the right triangle's inscribed radius is 200(2 - sqrt 2) / 2 = 58.6, so the
    // limit is 58 - 2 = 56 and the margins are 56 + 2 = 58.
    t9->feather = 90;
    EXPECT_EQ(t9->LimitFeather(), -1);
    EXPECT_EQ(t9->feather, 56);
    int32_t h = 0, v = 0;
    t9->GetFeatherMargins(&h, &v);
    EXPECT_EQ(h, 58);
    EXPECT_EQ(v, 58);
    // Unlike type 8 above, ScaleCell halves this type's side and position: 200 to 100 and 100 to
    // 50.
    t9->ScaleCell(0.5);
    EXPECT_EQ(dynamic_cast<SizedCell*>(t9)->cellSize, 100);
    EXPECT_EQ(t9->cellX, 50);
    SymmetryPattern* t2 = Make(kDiagonalMirror);
    FromRect(t2, 10, 10, 50, 90);
    // The 40 x 80 rect gives side 40 and a tile 40 x 40.
    Geometry(t2);
    EXPECT_EQ(t2->tileWidth, 40);
    EXPECT_EQ(t2->tileHeight, 40);
}

TEST(CellGeometry, DefaultCellsAndOutsideTests) {
    struct Case {
        int type;
        const char* rect;  // GetCellRect of the default cell on a 300 x 120 source
    };
    // On a 300 x 120 source the default rectangle is a third of each side, centred: left (300 -
    // 100) / 2 = 100 and top (120 - 40) / 2 = 40. The square and triangle take side 40 and centre
    // it at column 130.
    const Case cases[] = {
        {1, "40,100,80,200"},   {3, "40,100,80,200"},  {8, "40,130,80,170"},  {2, "40,130,80,170"},
        {13, "40,100,80,169"},  {14, "40,100,79,146"}, {15, "40,100,79,134"}, {17, "40,100,79,123"},
    };
    for (const Case& c : cases) {
        SymmetryPattern* p = Make(c.type, 300, 120);
        p->feather = 7;
        p->SetDefaultCell();
        // SetDefaultCell also clears the feather.
        EXPECT_EQ(p->feather, 0) << c.type;
        ShortRect r;
        p->GetCellRect(&r);
        EXPECT_EQ(Rect(r), c.rect) << c.type;
    }
    struct Outside {
        int type, left, top, right, bottom, feather, expected;
    };
    // On a 100 x 100 source, a rectangle at column 0 or with its right edge at 100 counts as
    // outside only with a feather. The square with a feather returns -1. The triangle at 80..100
    // returns 1 without a feather, while 79..99 returns 0.
    const Outside outside[] = {
        {3, 0, 10, 20, 30, 0, 0},     {3, 0, 10, 20, 30, 1, 1},     {3, 80, 10, 100, 30, 0, 0},
        {3, 80, 10, 100, 30, 1, 1},   {8, 80, 10, 100, 30, 1, -1},  {8, 70, 10, 90, 30, 0, 0},
        {2, 79, 10, 99, 30, 0, 0},    {2, 80, 10, 100, 30, 0, 1},   {2, 1, 1, 21, 21, 1, 1},
        {14, 80, 10, 100, 40, 0, 0},  {14, 81, 10, 101, 40, 0, 1},  {17, 80, 10, 100, 100, 0, 1},
        {17, 10, 10, 20, 100, 0, 0},  {1, -50, -50, 500, 500, 9, 0}, {13, -50, -50, 500, 500, 9, 0},
    };
    for (const Outside& o : outside) {
        SymmetryPattern* p = Make(o.type, 100, 100);
        FromRect(p, o.left, o.top, o.right, o.bottom);
        p->feather = o.feather;
        EXPECT_EQ(p->CellOutsideSource(), o.expected)
            << o.type << " " << o.left << "," << o.top << " feather " << o.feather;
    }
}

TEST(ParallelogramGeometry, FeatherAndShear) {
    struct Case {
        int w, h, k, percent, feather;
    };
    // min(h / 2, (w / 2) cos(theta)) with tan(theta) = |k| / h, in 16.16.
    for (const Case& c : {Case{80, 100, 0, 100, 40}, Case{80, 100, 100, 100, 28}, Case{80, 100, -100, 100, 28},
                          Case{80, 40, 0, 100, 20}, Case{80, 100, 0, 50, 20}, Case{400, 600, 0, 100, 127}}) {
        auto* q = (Make(kShearedRepeat, 3000, 3000), Current<ParallelogramCell>());
        FromRect(q, 1000, 1000, 1000 + c.w, 1000 + c.h);
        q->cellShear = c.k;
        Geometry(q);
        q->SetFeatherPercent(c.percent);
        EXPECT_EQ(q->feather, c.feather) << c.w << " " << c.h << " " << c.k;
    }

    auto* q = (Make(kShearedRepeat), Current<ParallelogramCell>());
    FromRect(q, 100, 50, 180, 150);
    q->cellShear = -30;
    Geometry(q);
    ShortRect r;
    q->GetCellRect(&r);
    // With k = -30 the bounding rect runs from x + k to x + w, 70 to 180, so the extent is 80 + 30
    // = 110 wide and rows shift by -30. With k = 30 it runs from 100 to 210.
    EXPECT_EQ(Rect(r), "50,70,150,180");
    EXPECT_EQ(q->extentWidth, 110);
    EXPECT_EQ(q->extentHeight, 100);
    EXPECT_EQ(q->rowShift, -30);
    EXPECT_EQ(q->tileWidth, 80);
    EXPECT_EQ(q->tileHeight, 100);
    q->cellShear = 30;
    q->GetCellRect(&r);
    EXPECT_EQ(Rect(r), "50,100,150,210");
    // Margins: trunc1(f t) + trunc1(f sqrt(1 + t^2)) across, f + 1 down.
    q->cellShear = 100;
    q->feather = 10;
    int32_t a = 0, b = 0;
    q->GetFeatherMargins(&a, &b);
    // Here t = k / h = 1: f t gives 10 and f sqrt 2 = 14.14 counts as 15. Down, the margin is f +
    // 1 = 11.
    EXPECT_EQ(a, 10 + 15);
    EXPECT_EQ(b, 11);
    // The feather's own clamp starts at the bounding box's left edge e = x + k.
    q->cellShear = -30;
    q->SetSourceSize(400, 400);
    Geometry(q);
    q->SetFeatherPercent(100);
    // tan(theta) = 30 / 100 gives cos(theta) = 0.958, and 40 x 0.958 = 38.3 truncates to 38.
    EXPECT_EQ(q->feather, 38);  // min(50, trunc(40 cos(theta))) with room on every side
    FromRect(q, 35, 50, 115, 150);
    q->cellShear = -30;
    Geometry(q);
    q->SetFeatherPercent(100);
    // At left 35 with shear -30 the bounding box starts at column 5, leaving 4 columns from column
    // 1.
    EXPECT_EQ(q->feather, 4);  // e = 5
}

TEST(ParallelogramGeometry, SelectionsWithShear) {
    struct Case {
        CellSelection sel;
        int x, w, k;
        double backLeft, backRight;
    };
    // Shear is a fraction of the height 100: 0.3 gives k = 30, and the width is the selection's
    // 120 less 30, so 90. For -0.25 the cell starts 25 further right, at 45, and is 95 wide.
    // GetCellSelection rebuilds left, right and shear from the exact values.
    const Case cases[] = {
        {{10, 20, 110, 140, 0.3}, 20, 90, 30, 20, 140},
        {{10, 20, 110, 140, -0.25}, 45, 95, -24, 20, 140},  // -25 + 1e-7 truncates to -24
        {{10, 20, 110, 140, 0}, 20, 120, 0, 20, 140},
    };
    for (const Case& c : cases) {
        auto* q = (Make(kShearedRepeat), Current<ParallelogramCell>());
        q->SetCellFromSelection(&c.sel);
        EXPECT_EQ(q->cellX, c.x);
        EXPECT_EQ(q->cellWidth, c.w);
        EXPECT_EQ(q->cellShear, c.k);
        EXPECT_EQ(q->cellHeight, 100);
        CellSelection back{};
        q->GetCellSelection(&back);
        EXPECT_NEAR(back.left, c.backLeft, 1e-9);
        EXPECT_NEAR(back.right, c.backRight, 1e-9);
        EXPECT_NEAR(back.shear, c.sel.shear, 1e-12);
    }
    // The scaled cell's width is the bounding width.
    auto* q = (Make(kShearedRepeat), Current<ParallelogramCell>());
    // At scale 0.5 the 120 bounding width becomes 60 and the shear about 10, leaving a cell 50
    // wide. The negative shear moves cellX from 10 to 20, and the positive one leaves it at 10.
    q->SetCellScaled(20, 10, 120, 100, -20, 0.5);
    EXPECT_EQ(q->cellWidth, 50);
    EXPECT_EQ(q->cellX, 20);
    EXPECT_EQ(q->cellShear, -9);
    q->SetCellScaled(20, 10, 120, 100, 20, 0.5);
    EXPECT_EQ(q->cellWidth, 50);
    EXPECT_EQ(q->cellX, 10);
    EXPECT_EQ(q->cellShear, 10);
}

TEST(HexGeometry, TileAndExtentSizes) {
    struct Case {
        const char* what;
        int type, size;
        int tileWidth, tileHeight, extentWidth, extentHeight, sizeAfter;
    };
    // Side 100 gives tiles of 3s x 2(f + 1) = 300 x 174 and 6s x 2(u + 1) = 600 x 346, as in the
    // hexagonal reference plans. Type 14 turns side 100 into 99. Types 15 to 17 turn 101 into 100
    // and leave 100 as it is.
    const Case cases[] = {
        {"rhombus s = 60", 13, 60, 208, 120, 104, 60, 60},
        {"triangle side 100 works with 99", 14, 100, 296, 172, 99, 87, 99},
        {"kite mirror s = 101 works with 100", 15, 101, 300, 174, 75, 87, 100},
        {"kite rotation s = 101 works with 100", 16, 101, 300, 174, 75, 87, 100},
        {"half triangle s = 101 works with 100", 17, 101, 600, 346, 100, 174, 100},
        {"kite s = 100 stays", 15, 100, 300, 174, 75, 87, 100},
    };
    for (const Case& c : cases) {
        SymmetryPattern* p = Make(c.type);
        auto* sized = Current<SizedCell>();
        sized->cellSize = c.size;
        Geometry(p);
        EXPECT_EQ(p->tileWidth, c.tileWidth) << c.what;
        EXPECT_EQ(p->tileHeight, c.tileHeight) << c.what;
        EXPECT_EQ(p->extentWidth, c.extentWidth) << c.what;
        EXPECT_EQ(p->extentHeight, c.extentHeight) << c.what;
        EXPECT_EQ(sized->cellSize, c.sizeAfter) << c.what;
        EXPECT_EQ(p->rowShift, 0);
    }
    // Type 14 shrinks its side at every call.
    auto* t = (Make(kTriangleKaleidoscope), Current<SizedCell>());
    t->cellSize = 100;
    t->ComputeTileSize();
    t->ComputeTileSize();
    // Two calls take the side from 100 to 98.
    EXPECT_EQ(t->cellSize, 98);
}

TEST(HexGeometry, CellsFromRectanglesAndSelections) {
    struct Case {
        const char* what;
        int type;
        CellSelection sel;
        int size, x, y;
        const char* rect;
    };
    // The rhombus takes the height 60 over the width 130 / sqrt 3 = 75.1. The kite takes the width
    // 75 x 4/3 = 100 over the height 100 x 1.1547 = 115.5. The half triangle takes 173.21 / sqrt 3
    // = 100.0006 over the width 180, while 173.2 / sqrt 3 = 99.997 truncates to 99.
    const Case cases[] = {
        {"rhombus: the height, or the width / sqrt 3", 13, {10, 20, 70, 150, 0}, 60, 20, 10, "10,20,70,123"},
        {"rhombus: integers after + 0.01", 13, {9.995, 19.995, 69.995, 200, 0}, 60, 20, 10, "10,20,70,123"},
        {"triangle: the width alone", 14, {10, 20, 30, 120.9995, 0}, 101, 20, 10, "10,20,97,121"},
        {"kite: min(h x 1.1547, w x 4/3), integers after + 0.001", 15, {10, 20, 110, 95, 0}, 100, 20, 10, "10,20,96,95"},
        {"half triangle: min(w, h / sqrt 3)", 17, {10, 20, 183.21, 200, 0}, 100, 20, 10, "10,20,183,120"},
        {"half triangle: just under 100 stays 99", 17, {10, 20, 183.2, 200, 0}, 99, 20, 10, "10,20,181,119"},
    };
    for (const Case& c : cases) {
        SymmetryPattern* p = Make(c.type);
        p->SetCellFromSelection(&c.sel);
        auto* sized = Current<SizedCell>();
        EXPECT_EQ(sized->cellSize, c.size) << c.what;
        EXPECT_EQ(p->cellX, c.x) << c.what;
        EXPECT_EQ(p->cellY, c.y) << c.what;
        ShortRect r;
        p->GetCellRect(&r);
        EXPECT_EQ(Rect(r), c.rect) << c.what;
    }
    struct FromRectCase {
        int type, left, top, right, bottom, size;
    };
    // From rectangles, the rhombus 100 x 80 takes 100 / sqrt 3 = 57.7, so 57, and the rhombus 200
    // x 80 takes the height 80. The half triangle 60 x 80 takes 80 / sqrt 3 = 46.2, so 46.
    for (const FromRectCase& c : {FromRectCase{13, 0, 0, 100, 80, 57}, FromRectCase{13, 0, 0, 200, 80, 80},
                                  FromRectCase{14, 0, 0, 100, 50, 57}, FromRectCase{15, 0, 0, 60, 100, 79},
                                  FromRectCase{17, 0, 0, 60, 80, 46}}) {
        SymmetryPattern* p = Make(c.type);
        FromRect(p, c.left, c.top, c.right, c.bottom);
        EXPECT_EQ(Current<SizedCell>()->cellSize, c.size) << c.type;
    }
    // The kite's scaled cell: the width x 4/3.
    SymmetryPattern* k = Make(kKiteRotation);
    // The kite's side is 75 x 4/3 = 100, but cellSizeExact keeps the width 75.
    k->SetCellScaled(30, 40, 75, 0, 0, 1.0);
    EXPECT_EQ(Current<SizedCell>()->cellSize, 100);
    EXPECT_DOUBLE_EQ(Current<SizedCell>()->cellSizeExact, 75.0);
}

TEST(HexGeometry, FeatherLimits) {
    auto* kite = (Make(kKiteMirror), Current<KiteCell>());
    kite->cellSize = 100;
    int32_t cx = 0, cy = 0;
    // For side 100 the inscribed centre is at column 31, row 54.
    ASSERT_TRUE(kite->InscribedCentre(&cx, &cy));
    EXPECT_EQ(cx, 31);
    EXPECT_EQ(cy, 54);
    kite->feather = 40;
    // trunc(86.60254 - (54 - 46)) - 6 = 72: within.
    EXPECT_EQ(kite->LimitFeather(), 0);
    int32_t h = 0, v = 0;
    kite->GetFeatherMargins(&h, &v);
    // For a feather of 40 the margin across is 46.
    EXPECT_EQ(h, 46);
    kite->cellSize = 0;
    // With side 0 there is no centre, and SetFeatherPercent leaves the feather at 0.
    EXPECT_FALSE(kite->InscribedCentre(&cx, &cy));
    kite->SetFeatherPercent(100);
    EXPECT_EQ(kite->feather, 0);

    SymmetryPattern* rhombus = Make(kRhombusTriRotation);
    Current<SizedCell>()->cellSize = 60;
    rhombus->feather = 40;
    EXPECT_EQ(rhombus->LimitFeather(), -1);
    EXPECT_EQ(rhombus->feather, 25);  // trunc(min(30, 29.99)) - 4
    rhombus->GetFeatherMargins(&h, &v);
    // LimitFeather cut 40 to 25 and returned -1. The margin across is 29, four more than the
    // feather.
    EXPECT_EQ(h, 29);
}

}  // namespace
