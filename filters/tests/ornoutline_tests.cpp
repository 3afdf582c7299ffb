// The tile outline of every symmetry type in a box and against the limit's bottom, the hit test's
// handle squares and polygon, moves and handle drags kept inside the limit, the feather a shape
// allows, its lowering near the picture's edge and the feather border's corners.
#include <gtest/gtest.h>

#include <vector>

#include "filters/ornoutline.h"

namespace {

struct Outline {
    OrnavelPoint points[kOutlineMaxPoints] = {};
    int32_t handles[3] = {-1, -1, -1};
    uint32_t count = 0;
};

Outline Make(int type, int32_t x, int32_t y, int32_t w, int32_t h, int32_t shear, const OrnavelRect& limit) {
    Outline o;
    EXPECT_EQ(1, OutlineForType(type, x, y, w, h, shear, o.points, o.handles, &o.count, limit)) << type;
    return o;
}

std::vector<OrnavelPoint> Open(const Outline& o) {
    return std::vector<OrnavelPoint>(o.points, o.points + o.count - 1);
}

bool operator==(const OrnavelPoint& a, const OrnavelPoint& b) { return a.x == b.x && a.y == b.y; }
bool operator==(const OrnavelRect& a, const OrnavelRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string Text(const std::vector<OrnavelPoint>& v) {
    std::string s;
    for (const OrnavelPoint& p : v) s += "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")";
    return s;
}

const OrnavelRect kLimit{10, 10, 200, 200};

}  // namespace

TEST(OrnavelOutline, ShapesOfEveryTypeInABoxAndAgainstTheLimitsBottom) {
    struct Case {
        int type;
        int32_t x, y, shear;
        OrnavelRect limit;
        std::vector<OrnavelPoint> points;
        int32_t firstHandle;
    };
    const OrnavelRect low{10, 10, 200, 100};
    const Case cases[] = {
        // A 60 x 60 box at (20, 30) well inside the limit.
        {3, 20, 30, 0, kLimit, {{20, 30}, {20, 89}, {79, 89}, {79, 30}}, 2},
        {8, 20, 30, 0, kLimit, {{20, 30}, {20, 89}, {79, 89}, {79, 30}}, 2},
        {2, 20, 30, 0, kLimit, {{20, 30}, {20, 89}, {79, 89}}, 2},
        {10, 20, 30, 0, kLimit, {{20, 30}, {20, 89}, {79, 89}}, 2},
        {1, 20, 30, -10, kLimit, {{20, 30}, {30, 89}, {79, 89}, {69, 30}}, 1},
        {1, 20, 30, 10, kLimit, {{30, 30}, {20, 89}, {69, 89}, {79, 30}}, 1},
        {13, 20, 30, 0, kLimit, {{20, 30}, {39, 64}, {79, 64}, {59, 30}}, 3},
        {14, 20, 30, 0, kLimit, {{20, 30}, {49, 81}, {79, 30}}, 2},
        {15, 20, 30, 0, kLimit, {{20, 30}, {20, 98}, {59, 98}, {79, 64}}, 3},
        {16, 20, 30, 0, kLimit, {{20, 30}, {20, 98}, {59, 98}, {79, 64}}, 3},
        {17, 20, 30, 0, kLimit, {{20, 30}, {20, 132}, {79, 132}}, 2},
        // The same box reaching the limit's bottom (100): the shapes give up width for height.
        {2, 20, 50, 0, low, {{20, 50}, {20, 99}, {69, 99}}, 2},
        {8, 20, 50, 0, low, {{20, 50}, {20, 99}, {69, 99}, {69, 50}}, 2},
        {3, 20, 50, 0, low, {{20, 50}, {20, 99}, {79, 99}, {79, 50}}, 2},
        {17, 20, 50, 0, low, {{20, 50}, {20, 99}, {48, 99}}, 2},
        {14, 20, 70, 0, low, {{20, 70}, {36, 99}, {53, 70}}, 2},
        {15, 20, 50, 0, low, {{20, 50}, {20, 99}, {48, 99}, {62, 74}}, 3},
        {13, 20, 80, 0, low, {{20, 80}, {31, 99}, {53, 99}, {42, 80}}, 3},
    };
    for (const Case& c : cases) {
        const Outline o = Make(c.type, c.x, c.y, 60, 60, c.shear, c.limit);
        EXPECT_EQ(Text(c.points), Text(Open(o))) << "type " << c.type << " at " << c.y;
        EXPECT_TRUE(o.points[0] == o.points[o.count - 1]);
        EXPECT_EQ(c.firstHandle, o.handles[0]);
    }
    // Every type, boxes small and large, reaching past the limit: bounds stay inside, the closing
    // point repeats the first, triangles have 4 points and the rest 5, handles end with -1.
    for (int type = 1; type <= 17; ++type) {
        for (const OrnavelRect box : {OrnavelRect{12, 12, 3, 2}, OrnavelRect{20, 30, 60, 60}, OrnavelRect{150, 150, 190, 190},
                                      OrnavelRect{5, 5, 400, 400}}) {
            const Outline o = Make(type, box.left, box.top, box.right, box.bottom, 0, kLimit);
            const OrnavelRect b = OutlineBounds(o.points, o.count);
            EXPECT_GE(b.left, kLimit.left) << type;
            EXPECT_GE(b.top, kLimit.top) << type;
            EXPECT_LE(b.right, kLimit.right) << type;
            EXPECT_LE(b.bottom, kLimit.bottom) << type;
            const bool triangle = type == 2 || type == 9 || type == 10 || type == 11 || type == 14 || type == 17;
            EXPECT_EQ(triangle ? 4u : 5u, o.count) << type;
            EXPECT_TRUE(o.points[0] == o.points[o.count - 1]);
            EXPECT_EQ(-1, o.handles[type == 1 ? 2 : 1]);
        }
    }
    // A tiny box still gives a 10-pixel rectangle; types outside 1 to 17 give nothing.
    const Outline tiny = Make(3, 20, 30, 2, 3, 0, kLimit);
    EXPECT_TRUE(OutlineBounds(tiny.points, tiny.count) == (OrnavelRect{20, 30, 30, 40}));
    Outline none;
    EXPECT_EQ(0, OutlineForType(0, 20, 30, 60, 60, 0, none.points, none.handles, &none.count, kLimit));
    EXPECT_EQ(0, OutlineForType(18, 20, 30, 60, 60, 0, none.points, none.handles, &none.count, kLimit));
    EXPECT_TRUE(OutlineBounds(none.points, 0) == (OrnavelRect{0, 0, 0, 0}));
}

TEST(OrnavelOutline, HitTestFindsHandleSquaresThenThePolygon) {
    const Outline o = Make(3, 20, 30, 60, 60, 0, kLimit);  // handle 2 at (79, 89)
    struct Case {
        OrnavelPoint at;
        int expected;
    };
    const Case cases[] = {
        {{75, 85}, 2}, {{82, 92}, 2},                  // the square's first and last pixels
        {{83, 89}, kOutlineOutside}, {{79, 93}, kOutlineOutside},  // right and bottom edges excluded
        {{74, 88}, kOutlineInside},                    // just left of the square, inside the rectangle
        {{74, 89}, kOutlineOutside},                   // the polygon's bottom row is not its own
        {{50, 50}, kOutlineInside}, {{20, 30}, kOutlineInside},
        {{5, 5}, kOutlineOutside}, {{100, 50}, kOutlineOutside}, {{19, 50}, kOutlineOutside},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, OutlineHitTest(c.at, o.points, o.handles, o.count)) << c.at.x << "," << c.at.y;
    // Type 1's two handles, tried in list order; a triangle's inside stops at its slope.
    const Outline p = Make(1, 20, 30, 60, 60, -10, kLimit);
    EXPECT_EQ(1, OutlineHitTest({30, 89}, p.points, p.handles, p.count));
    EXPECT_EQ(3, OutlineHitTest({69, 30}, p.points, p.handles, p.count));
    const Outline t = Make(2, 20, 30, 60, 60, 0, kLimit);
    EXPECT_EQ(kOutlineInside, OutlineHitTest({25, 80}, t.points, t.handles, t.count));
    EXPECT_EQ(kOutlineOutside, OutlineHitTest({70, 40}, t.points, t.handles, t.count));
}

TEST(OrnavelOutline, MovesStayInsideTheLimit) {
    struct Case {
        OrnavelPoint delta, limited;
    };
    const Case cases[] = {
        {{5, -7}, {5, -7}},
        {{500, -500}, {120, -20}},   // right edge 80 -> 200, top 30 -> 10
        {{-500, 500}, {-10, 110}},   // left 20 -> 10, bottom 90 -> 200
        {{0, 0}, {0, 0}},
    };
    for (const Case& c : cases) {
        Outline o = Make(3, 20, 30, 60, 60, 0, kLimit);
        OrnavelPoint d = c.delta;
        OutlineMove(&d, o.points, o.count, kLimit);
        EXPECT_EQ(c.limited.x, d.x);
        EXPECT_EQ(c.limited.y, d.y);
        EXPECT_TRUE(OutlineBounds(o.points, o.count) ==
                    (OrnavelRect{20 + d.x, 30 + d.y, 80 + d.x, 90 + d.y}));
        EXPECT_TRUE(o.points[0] == o.points[4]);
    }
}

TEST(OrnavelOutline, HandleDragsReshapeWithinTheirLimits) {
    // Type 1's width handle: never narrower than 10 nor than the shear, never past the limit.
    Outline o = Make(1, 20, 30, 60, 60, 0, kLimit);
    OutlineDragHandle(1, {-100, 3}, o.points, o.handles, &o.count, 3, kLimit, false);
    EXPECT_EQ(10, o.points[3].x - o.points[0].x);
    EXPECT_EQ(o.points[3].x, o.points[2].x);
    EXPECT_EQ(30, o.points[3].y);  // only sideways
    Outline s = Make(1, 20, 30, 60, 60, -15, kLimit);
    OutlineDragHandle(1, {-100, 0}, s.points, s.handles, &s.count, 3, kLimit, false);
    EXPECT_EQ(15, s.points[3].x - s.points[0].x);
    EXPECT_EQ(s.points[3].x + 15, s.points[2].x);  // the bottom side keeps its slant
    OutlineDragHandle(1, {1000, 0}, s.points, s.handles, &s.count, 3, kLimit, false);
    EXPECT_EQ(kLimit.right - 1, s.points[2].x);
    EXPECT_LE(OutlineBounds(s.points, s.count).right, kLimit.right);

    // Its other handle: the bottom side moves as a whole (shear and height).
    Outline h = Make(1, 20, 30, 60, 60, 0, kLimit);
    OutlineDragHandle(1, {8, 6}, h.points, h.handles, &h.count, 1, kLimit, false);
    EXPECT_TRUE(h.points[1] == (OrnavelPoint{28, 95}));
    EXPECT_TRUE(h.points[2] == (OrnavelPoint{28 + 59, 95}));
    EXPECT_TRUE(h.points[0] == (OrnavelPoint{20, 30}));
    OutlineDragHandle(1, {0, -200}, h.points, h.handles, &h.count, 1, kLimit, false);
    EXPECT_EQ(40, h.points[1].y);  // at least 10 high
    OutlineDragHandle(1, {0, 500}, h.points, h.handles, &h.count, 1, kLimit, false);
    EXPECT_EQ(kLimit.bottom - 1, h.points[1].y);
    OutlineDragHandle(1, {-500, 0}, h.points, h.handles, &h.count, 1, kLimit, false);
    EXPECT_EQ(kLimit.left, h.points[1].x);  // inside the limit, and the shear not beyond the width
    EXPECT_LE(h.points[0].x - h.points[1].x, h.points[3].x - h.points[0].x);

    // With Control, type 1 resizes from its left edge; other types from the right and bottom.
    Outline c = Make(1, 20, 30, 60, 60, -10, kLimit);
    OutlineDragHandle(1, {-5, 10}, c.points, c.handles, &c.count, 1, kLimit, true);
    EXPECT_TRUE(OutlineBounds(c.points, c.count) == (OrnavelRect{15, 30, 80, 100}));
    EXPECT_EQ(c.points[0].x, c.points[1].x);  // rebuilt without shear
    Outline r = Make(3, 20, 30, 60, 60, 0, kLimit);
    OutlineDragHandle(3, {7, -12}, r.points, r.handles, &r.count, 2, kLimit, false);
    EXPECT_TRUE(OutlineBounds(r.points, r.count) == (OrnavelRect{20, 30, 87, 78}));
    OutlineDragHandle(3, {-500, -500}, r.points, r.handles, &r.count, 2, kLimit, false);
    EXPECT_TRUE(OutlineBounds(r.points, r.count) == (OrnavelRect{20, 30, 30, 40}));
}

TEST(OrnavelOutline, FeatherExtentAndPixelsPerType) {
    struct Case {
        int type;
        int32_t w, h, shear;
        double extent;
    };
    const Case cases[] = {
        {3, 60, 40, 0, 19}, {12, 41, 90, 0, 19}, {8, 60, 60, 0, 29},
        {2, 100, 100, 0, 29.28932}, {9, 100, 100, 0, 29.28932}, {11, 100, 100, 0, 29.28932},
        {13, 60, 60, 0, 60 * 0.57735025 * 0.8660254 - 1},
        {15, 60, 60, 0, 24.3590}, {16, 60, 60, 0, 24.3590},
        {1, 60, 100, 0, 30}, {1, 60, 40, 0, 20}, {1, 60, 100, 100, 21.2132}, {1, 60, 100, -100, 21.2132},
        {7, 60, 60, 0, 0}, {10, 60, 60, 0, 0}, {14, 60, 60, 0, 0}, {17, 60, 60, 0, 0},
    };
    for (const Case& c : cases) {
        // Type 1 goes through 16.16 square roots: within a tenth of a pixel.
        EXPECT_NEAR(c.extent, FeatherExtent(c.type, c.w, c.h, c.shear), c.type == 1 ? 0.1 : 0.002) << c.type;
        const int32_t pixels = FeatherPixels(c.type, 50, c.w, c.h, c.shear);
        if (c.extent == 0)
            EXPECT_EQ(-1, pixels) << c.type;
        else
            EXPECT_EQ(int32_t(50 * FeatherExtent(c.type, c.w, c.h, c.shear) * 0.01), pixels) << c.type;
    }
    EXPECT_EQ(9, FeatherPixels(3, 50, 60, 40, 0));
    EXPECT_EQ(0, FeatherPixels(3, 0, 60, 40, 0));
    EXPECT_EQ(-1, FeatherPixels(0, 50, 60, 40, 0));
}

TEST(OrnavelOutline, FeatherClampLowersTheFeatherAndThePercent) {
    const OrnavelRect picture{10, 10, 200, 200};
    const OrnavelRect bounds{20, 30, 80, 90};  // a 60 x 60 rectangle: extent 29
    int32_t feather = 5;
    EXPECT_EQ(-1, FeatherClamp(3, &feather, 0, bounds, picture));
    EXPECT_EQ(5, feather);
    feather = 15;  // the left side has room for 10
    EXPECT_EQ(34, FeatherClamp(3, &feather, 0, bounds, picture));
    EXPECT_EQ(10, feather);
    struct Case {
        OrnavelRect bounds;
        int32_t fits;
    };
    const Case sides[] = {
        {{150, 100, 190, 140}, 10}, {{100, 14, 140, 54}, 4}, {{100, 100, 140, 197}, 3}, {{12, 100, 52, 140}, 2},
    };
    for (const Case& c : sides) {
        feather = 20;
        EXPECT_NE(-1, FeatherClamp(3, &feather, 0, c.bounds, picture));
        EXPECT_EQ(c.fits, feather);
    }
}

TEST(OrnavelOutline, FeatherBorderCornersAndClip) {
    const OrnavelRect picture{0, 0, 200, 200};
    // A 60 x 60 rectangle at 50 %: feather 14, edges pushed out by 14.
    const Outline o = Make(3, 20, 30, 60, 60, 0, kLimit);
    int32_t percent = 50, feather = -1;
    FeatherBorder border;
    ASSERT_EQ(1, OutlineFeatherBorder(3, o.points, o.count, 0, &percent, &feather, picture, &border));
    EXPECT_EQ(50, percent);
    EXPECT_EQ(14, feather);
    EXPECT_EQ("(6,103)(93,103)(93,16)(6,16)",
              Text(std::vector<OrnavelPoint>(border.corners, border.corners + border.cornerCount)));
    EXPECT_TRUE(border.clip == (OrnavelRect{6, 16, 94, 104}));

    // Two edges on one line (no intersection): their shared corner moved out along the normal.
    Outline line = o;
    line.points[1] = {20, 60};
    line.points[2] = {20, 89};
    line.points[3] = {79, 89};
    line.points[4] = line.points[0];
    percent = 50;
    ASSERT_EQ(1, OutlineFeatherBorder(3, line.points, line.count, 0, &percent, &feather, picture, &border));
    EXPECT_TRUE(border.corners[0] == (OrnavelPoint{6, 60}));

    // 100 % near the picture's left edge: lowered to the 5 pixels there, the percent follows.
    const Outline edge = Make(3, 5, 30, 60, 60, 0, picture);
    percent = 100;
    ASSERT_EQ(1, OutlineFeatherBorder(3, edge.points, edge.count, 0, &percent, &feather, picture, &border));
    EXPECT_EQ(5, feather);
    EXPECT_EQ(17, percent);

    // No feather: a type without one, or 0 %.
    const Outline t = Make(14, 20, 30, 60, 60, 0, kLimit);
    percent = 50;
    EXPECT_EQ(0, OutlineFeatherBorder(14, t.points, t.count, 0, &percent, &feather, picture, &border));
    EXPECT_EQ(0, feather);
    percent = 0;
    EXPECT_EQ(0, OutlineFeatherBorder(3, o.points, o.count, 0, &percent, &feather, picture, &border));

    EXPECT_TRUE(OutlineLimitFor({10, 20, 110, 120}, 5) == (OrnavelRect{16, 26, 105, 115}));
    EXPECT_TRUE(OutlineLimitFor({10, 20, 110, 120}, -1) == (OrnavelRect{11, 21, 110, 120}));
}
