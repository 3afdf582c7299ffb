// The feather mask's rings grown over outlines written by hand (a square and a right triangle at
// feather widths 0, 1 and 5), outlines touching the mask's edge, a contour that never closes, the
// mask's row bytes and memory, and the convex-cell lookup.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "filters/feathermask.h"

namespace {

// A mask of width x height pixels in rows of rowBytes; the bytes past each row's pixels start as
// a sentinel that no ring may touch.
struct Grid {
    int width, height, rowBytes;
    std::vector<uint8_t> bytes;
    Grid(int w, int h, int rb) : width(w), height(h), rowBytes(rb), bytes(size_t(rb) * h, 0) {
        for (int y = 0; y < h; ++y) memset(&bytes[size_t(y) * rb + w], 0xEE, size_t(rb - w));
    }
    uint8_t& At(int x, int y) { return bytes[size_t(y) * rowBytes + x]; }
    std::string Text() {
        std::string s;
        for (int y = height - 1; y >= 0; --y) {
            for (int x = 0; x < width; ++x) s += std::to_string(At(x, y)) + (At(x, y) < 10 ? "  " : " ");
            s += '\n';
        }
        return s;
    }
};

// The drawn outline: a + 1 on the border, 2a + 1 inside, 0 elsewhere.
Grid Outline(int w, int h, int rb, int a, const std::function<bool(int, int)>& inside,
             const std::function<bool(int, int)>& border) {
    Grid g(w, h, rb);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) g.At(x, y) = uint8_t(border(x, y) ? a + 1 : inside(x, y) ? 2 * a + 1 : 0);
    return g;
}

// Square with corners (x0, y0) and (x1, y1), border included.
Grid Square(int w, int h, int a, int x0, int y0, int x1, int y1) {
    auto inside = [=](int x, int y) { return x >= x0 && x <= x1 && y >= y0 && y <= y1; };
    auto border = [=](int x, int y) { return inside(x, y) && (x == x0 || x == x1 || y == y0 || y == y1); };
    return Outline(w, h, (w + 3) / 4 * 4, a, inside, border);
}

TEST(FeatherRings, SquareRisesInwardAndFallsOutward) {
    // Outside, each ring is one side step further out (the corners are cut diagonally); inside,
    // each ring is one pixel further in, every way.
    for (int a : {0, 1, 5}) {
        // 22 pixels in rows of 24 bytes.
        Grid g = Square(22, 24, a, 5, 6, 16, 17);
        FeatherGrowRings(g.bytes.data(), g.width, g.height, g.rowBytes, a, 9, 12);
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 22; ++x) {
                const int dx = x < 5 ? 5 - x : x > 16 ? x - 16 : 0, dy = y < 6 ? 6 - y : y > 17 ? y - 17 : 0;
                const int in = std::min(std::min(x - 5, 16 - x), std::min(y - 6, 17 - y));
                const int want = dx + dy > 0 ? std::max(0, a + 1 - (dx + dy)) : std::min(2 * a + 1, a + 1 + in);
                ASSERT_EQ(g.At(x, y), want) << "a = " << a << " at (" << x << ", " << y << ")\n" << g.Text();
            }
        for (int y = 0; y < 24; ++y) EXPECT_EQ(g.At(22, y) + g.At(23, y), 2 * 0xEE);
    }
}

TEST(FeatherRings, TriangleOfOneFeather) {
    // a = 1: outline 2, inside 3, one outer ring of 1 along every side, no inner ring. Rows as
    // laid out in memory from row 0 (the triangle's legs are the left column and row 9).
    Grid g = Outline(
        12, 12, 12, 1, [](int x, int y) { return x >= 2 && y <= 9 && x - 2 <= y - 2 && y >= 2; },
        [](int x, int y) { return x >= 2 && y >= 2 && y <= 9 && x <= y && (x == 2 || y == 9 || x == y); });
    FeatherGrowRings(g.bytes.data(), 12, 12, 12, 1, 3, 7);
    const char* want[12] = {
        "000000000000", "001000000000", "012100000000", "012210000000", "012321000000", "012332100000",
        "012333210000", "012333321000", "012333332100", "012222222210", "001111111100", "000000000000",
    };
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) ASSERT_EQ(g.At(x, y), want[y][x] - '0') << x << ", " << y << "\n" << g.Text();
}

TEST(FeatherRings, TriangleOfFiveFeathers) {
    const int a = 5;
    auto inside = [](int x, int y) { return x >= 8 && y >= 8 && y <= 27 && x - 8 <= y - 8; };
    auto border = [&](int x, int y) { return inside(x, y) && (x == 8 || y == 27 || x - 8 == y - 8); };
    Grid g = Outline(36, 36, 36, a, inside, border);
    FeatherGrowRings(g.bytes.data(), 36, 36, 36, a, 11, 22);
    const std::string text = g.Text();
    auto value = [&](int x, int y) { return x >= 0 && y >= 0 && x < 36 && y < 36 ? int(g.At(x, y)) : 0; };
    std::vector<int> count(2 * a + 2, 0);
    for (int y = 0; y < 36; ++y)
        for (int x = 0; x < 36; ++x) {
            const int v = value(x, y);
            ++count[v];
            // The outline stays, and nothing inside falls below it.
            if (border(x, y)) {
                ASSERT_EQ(v, a + 1) << x << ", " << y << "\n" << text;
            }
            if (inside(x, y)) {
                ASSERT_GE(v, a + 1) << x << ", " << y << "\n" << text;
            }
            const int side[4] = {value(x + 1, y), value(x - 1, y), value(x, y + 1), value(x, y - 1)};
            if (v >= 1 && v <= a) {
                // An outer ring lies next to the ring above it and nowhere next to the inside.
                EXPECT_NE(std::find(side, side + 4, v + 1), side + 4) << x << ", " << y << "\n" << text;
                for (int s : side) EXPECT_LE(s, v + 1) << x << ", " << y << "\n" << text;
            }
            if (v == 0 && !inside(x, y)) {
                for (int s : side) EXPECT_LE(s, 1) << x << ", " << y << "\n" << text;
            }
            if (v == 2 * a + 1) {
                for (int s : side) EXPECT_GE(s, 2 * a) << x << ", " << y << "\n" << text;
            }
        }
    for (int v = 1; v <= 2 * a + 1; ++v) EXPECT_GT(count[v], 0) << "level " << v << "\n" << text;
}

TEST(FeatherRings, OutlineTouchingTheMaskEdgeKeepsItsMarksInside) {
    // The square fills the mask to its left, right and top edges: the rings stop there and the
    // bytes past each row's pixels stay as they were.
    for (int a : {1, 3, 5}) {
        Grid g = Square(10, 16, a, 0, 4, 9, 15);
        FeatherGrowRings(g.bytes.data(), g.width, g.height, g.rowBytes, a, 5, 10);
        for (int y = 0; y < 16; ++y) {
            EXPECT_EQ(g.At(10, y), 0xEE);
            EXPECT_EQ(g.At(11, y), 0xEE);
        }
        for (int x = 0; x < 10; ++x) {
            EXPECT_EQ(g.At(x, 15), a + 1) << g.Text();
            EXPECT_EQ(g.At(x, 3), a) << g.Text();
        }
    }
    // A seed outside the mask grows nothing.
    Grid g = Square(10, 16, 3, 0, 4, 9, 15);
    const std::vector<uint8_t> before = g.bytes;
    FeatherGrowRings(g.bytes.data(), g.width, g.height, g.rowBytes, 3, 5, 16);
    FeatherGrowRings(g.bytes.data(), g.width, g.height, g.rowBytes, 3, -1, 5);
    EXPECT_EQ(g.bytes, before);
}

TEST(FeatherRings, ContourThatNeverClosesLeavesItsRingOut) {
    // A thin outline whose trace runs round a loop that does not pass its first pixel again:
    // the trace ends after its bound and takes its marks back.
    const char* rows[5] = {"002000", "000022", "022020", "000222", "020020"};
    Grid g(6, 5, 8);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) g.At(x, y) = uint8_t(rows[y][x] - '0');
    const std::vector<uint8_t> before = g.bytes;
    FeatherGrowRings(g.bytes.data(), 6, 5, 8, 1, 0, 2);
    EXPECT_EQ(g.bytes, before) << g.Text();
}

TEST(FeatherMask, RowBytesAndMemory) {
    struct Case {
        ShortRect frame;
        int32_t rowBytes;
    } cases[] = {
        {{10, 0, 0, 10}, 12}, {{10, 0, 0, 12}, 12}, {{5, -3, -2, 10}, 16}, {{1, 0, 0, 1}, 4},
    };
    for (const Case& c : cases) {
        int32_t rowBytes = -1;
        FeatherPolygon none{};
        const uint8_t* mask = FeatherMaskBuild(&c.frame, &rowBytes, &none, 3, 0, 0);
        ASSERT_NE(mask, nullptr);
        EXPECT_EQ(rowBytes, c.rowBytes);
        EXPECT_EQ(FeatherMaskCurrent(), mask);
        EXPECT_EQ(FeatherMaskCurrentRowBytes(), c.rowBytes);
        // Without an outline the mask is all 0.
        const int rows = c.frame.top - c.frame.bottom;
        for (int i = 0; i < rows * c.rowBytes; ++i) ASSERT_EQ(mask[i], 0);
        FeatherMaskFree();
        EXPECT_EQ(FeatherMaskCurrent(), nullptr);
        EXPECT_EQ(FeatherMaskCurrentRowBytes(), 0);
    }
    FeatherMaskFree();  // nothing to free
    EXPECT_EQ(FeatherMaskRowBytes(10), 12);
    EXPECT_EQ(FeatherMaskRowBytes(12), 12);
    // An empty or upside-down frame gives no mask.
    const ShortRect empty{0, 0, 0, 10}, flipped{0, 0, 10, 10};
    int32_t rowBytes = -1;
    EXPECT_EQ(FeatherMaskBuild(&empty, &rowBytes, nullptr, 3, 0, 0), nullptr);
    EXPECT_EQ(FeatherMaskBuild(&flipped, &rowBytes, nullptr, 3, 0, 0), nullptr);
    EXPECT_EQ(FeatherMaskBuild(nullptr, &rowBytes, nullptr, 3, 0, 0), nullptr);
    EXPECT_EQ(rowBytes, -1);
}

TEST(ConvexCells, PointsOnEdgesAreOutsideAndTheChainRunsBackwards) {
    // Cell A: x < 10 (x - 10 < 0); cell B: y < 5; cell C: both; cell D: no edges.
    const ConvexEdge ax{1, 0, -10, nullptr}, by{0, 1, -5, nullptr};
    const ConvexEdge cy{0, 1, -5, nullptr}, cx{1, 0, -10, &cy};
    ConvexCell d{nullptr, nullptr, nullptr}, c{&cx, &d, nullptr}, b{&by, &c, nullptr}, a{&ax, &b, nullptr};
    auto chain = [&](int x, int y) {
        std::string s;
        for (const ConvexCell* r = CellsContainingPoint(x, y, &a); r; r = r->result)
            s += r == &a ? 'A' : r == &b ? 'B' : r == &c ? 'C' : 'D';
        return s;
    };
    EXPECT_EQ(chain(0, 0), "DCBA");
    EXPECT_EQ(chain(10, 0), "DB");   // on A's and C's edge
    EXPECT_EQ(chain(9, 5), "DA");    // on B's and C's edge
    EXPECT_EQ(chain(10, 5), "D");
    EXPECT_EQ(chain(-100000, 4), "DCBA");
    EXPECT_EQ(CellsContainingPoint(0, 0, nullptr), nullptr);
    // Without the cell that holds every point the chain can be empty.
    c.next = nullptr;
    EXPECT_EQ(CellsContainingPoint(20, 20, &a), nullptr);
}

}  // namespace
