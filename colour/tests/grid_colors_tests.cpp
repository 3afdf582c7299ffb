// Blend grid colours and hit test without a window: CMYK steps by the integer formula, the
// columns blended between the first and last rows, cell sizes, clamping of the selection, and the
// cell under a point (including cells of size 0).
#include "clrgrid.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

ColorSpec Cmyk(int c, int m, int y, int k)
{
    ColorSpec out = ColorMakeCMYK(c, m, y, k);
    out.model = COLOR_MODEL_CMYK;
    return out;
}

struct Grid {
    std::unique_ptr<ColorCtrlState> state{new ColorCtrlState};
    Grid(int sizeIndex, int width, int height)
    {
        std::memset(state.get(), 0, sizeof *state);
        state->gridSizeIndex = sizeIndex;
        state->imageWidth = width;
        state->imageHeight = height;
        state->corners[0] = ColorMakeRGB(0, 0, 0);
        state->corners[1] = ColorMakeRGB(0, 255, 0);
        state->corners[2] = ColorMakeRGB(0, 0, 255);
        state->corners[3] = ColorMakeRGB(255, 255, 255);
    }
    ~Grid() { HeapBlockRelease(&state->gridColors); }
    ColorCtrlState* operator->() { return state.get(); }
    ColorCtrlState* get() { return state.get(); }
    ColorSpec Cell(int i)
    {
        ColorSpec c;
        EXPECT_TRUE(GridCellColor(state.get(), i, &c)) << i;
        return c;
    }
};

bool Same(const ColorSpec& a, const ColorSpec& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(GridColors, CmykStepsFollowTheIntegerFormula)
{
    const ColorSpec a = Cmyk(0, 100, 20, 0), b = Cmyk(100, 0, 50, 10);
    std::vector<ColorSpec> steps(9);
    ASSERT_TRUE(GridBlend(COLOR_MODEL_CMYK, &a, &b, 9, steps.data()));
    // A + (B - A) x (i - 1) / (n - 1), truncated toward zero.
    const int expected[9][4] = {
        {0, 100, 20, 0}, {12, 88, 23, 1}, {25, 75, 27, 2}, {37, 63, 31, 3}, {50, 50, 35, 5},
        {62, 38, 38, 6}, {75, 25, 42, 7}, {87, 13, 46, 8}, {100, 0, 50, 10},
    };
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(steps[i].model, COLOR_MODEL_CMYK) << i;
        EXPECT_EQ(steps[i].source & 0xFF, COLOR_SOURCE_USER) << i;
        for (int k = 0; k < 4; ++k) EXPECT_EQ(steps[i].c[k], expected[i][k]) << i << "," << k;
    }
}

TEST(GridColors, RowsBetweenCornersAndColumnsBetweenRows)
{
    for (int blendKind : {0, int(COLOR_MODEL_HSB), int(COLOR_MODEL_CMYK)}) {
        Grid g(0, 91, 92);   // 3 x 3
        g->blendKind = blendKind;
        if (blendKind == COLOR_MODEL_CMYK) {
            g->corners[0] = Cmyk(0, 0, 0, 100);
            g->corners[1] = Cmyk(100, 0, 100, 0);
            g->corners[2] = Cmyk(100, 100, 0, 0);
            g->corners[3] = Cmyk(0, 0, 0, 0);
        } else if (blendKind == COLOR_MODEL_HSB) {
            for (ColorSpec& corner : g->corners) {
                ColorSpec hsb;
                ASSERT_TRUE(ColorConvert(&hsb, COLOR_MODEL_HSB, &corner));
                corner = hsb;
            }
        }
        ASSERT_TRUE(GridBuildColors(g.get()));
        EXPECT_EQ(g->gridRows, 3);
        EXPECT_EQ(g->gridColumns, 3);
        EXPECT_EQ(g->gridCells, 9);
        EXPECT_EQ(g->gridCellWidth, 30);
        EXPECT_EQ(g->gridCellHeight, 30);
        const ColorSpec c0 = g.Cell(0), c2 = g.Cell(2), c6 = g.Cell(6), c8 = g.Cell(8);
        const int model = blendKind == COLOR_MODEL_CMYK ? COLOR_MODEL_CMYK
                          : blendKind == COLOR_MODEL_HSB ? COLOR_MODEL_HSB
                                                         : COLOR_MODEL_RGB255;
        for (int i = 0; i < 9; ++i) EXPECT_EQ(g.Cell(i).model, model) << blendKind << " " << i;
        // Every column is the blend of its first and last cells.
        for (int c = 0; c < 3; ++c) {
            ColorSpec column[3];
            const ColorSpec top = g.Cell(c), bottom = g.Cell(6 + c);
            ASSERT_TRUE(GridBlend(blendKind, &top, &bottom, 3, column));
            EXPECT_TRUE(Same(column[1], g.Cell(3 + c))) << blendKind << " column " << c;
        }
        if (blendKind == 0) {
            EXPECT_EQ(std::vector<int>(c0.c, c0.c + 3), (std::vector<int>{0, 0, 0}));
            EXPECT_EQ(std::vector<int>(c2.c, c2.c + 3), (std::vector<int>{0, 255, 0}));
            EXPECT_EQ(std::vector<int>(c6.c, c6.c + 3), (std::vector<int>{255, 0, 0}));   // blue first
            EXPECT_EQ(std::vector<int>(c8.c, c8.c + 3), (std::vector<int>{255, 255, 255}));
        }
        if (blendKind == COLOR_MODEL_CMYK) {
            EXPECT_TRUE(Same(c0, g->corners[0]) || c0.c[3] == 100);
            EXPECT_EQ(g.Cell(1).c[0], 50);   // halfway along the first row
            EXPECT_EQ(g.Cell(1).c[3], 50);
            EXPECT_EQ(g.Cell(3).c[0], 50);   // halfway down the first column
        }
    }
}

TEST(GridColors, SizesSelectionAndRebuilds)
{
    struct Case { int index, side, width, height, cellWidth, cellHeight; } cases[] = {
        {0, 3, 90, 90, 30, 30},   {6, 9, 90, 90, 10, 10}, {9, 12, 130, 100, 10, 8},
        {10, 25, 100, 100, 4, 4}, {10, 25, 20, 60, 0, 2},
    };
    for (const Case& c : cases) {
        Grid g(c.index, c.width, c.height);
        g->gridSelected = 1000;
        ASSERT_TRUE(GridBuildColors(g.get())) << c.index;
        EXPECT_EQ(g->gridRows, c.side);
        EXPECT_EQ(g->gridCells, c.side * c.side);
        EXPECT_EQ(g->gridCellWidth, c.cellWidth);
        EXPECT_EQ(g->gridCellHeight, c.cellHeight);
        EXPECT_EQ(g->gridSelected, c.side * c.side - 1);
        ColorSpec out;
        EXPECT_FALSE(GridCellColor(g.get(), c.side * c.side, &out));
        EXPECT_FALSE(GridCellColor(g.get(), -1, &out));
    }
    // Rebuilding frees the old colours and follows the new corners.
    Grid g(0, 90, 90);
    ASSERT_TRUE(GridBuildColors(g.get()));
    g->corners[0] = ColorMakeRGB(200, 10, 10);
    ASSERT_TRUE(GridBuildColors(g.get()));
    EXPECT_EQ(g.Cell(0).c[2], 200);   // red is the third component
}

TEST(GridColors, HitTest)
{
    Grid g(6, 90, 90);   // 9 x 9 cells of 10 x 10
    ASSERT_TRUE(GridBuildColors(g.get()));
    struct Case { int x, y, cell; } cases[] = {
        {0, 5, -1},    // at the client's left edge
        {-4, 5, -1},
        {5, 0, -1},    // above the grid
        {1, 1, 0},    {10, 10, 0},  {11, 1, 1},  {1, 11, 9},  {90, 90, 80}, {45, 45, 40},
        {91, 5, -1},   // past the last column
        {5, 91, 80},   // below the grid: the last cell
        {500, 300, 80},
    };
    for (const Case& c : cases) EXPECT_EQ(GridHitCell(g.get(), c.x, c.y), c.cell) << c.x << "," << c.y;
    RECT r;
    GridCellRect(g.get(), 10, &r);
    EXPECT_EQ(r.left, 11);
    EXPECT_EQ(r.top, 11);
    EXPECT_EQ(r.right, 21);
    EXPECT_EQ(r.bottom, 21);

    // 25 x 25 on a small control: cells of width 0 find nothing, not even below the grid.
    Grid small(10, 20, 60);
    ASSERT_TRUE(GridBuildColors(small.get()));
    for (const Case& c : {Case{1, 1, -1}, Case{5, 30, -1}, Case{5, 500, -1}})
        EXPECT_EQ(GridHitCell(small.get(), c.x, c.y), c.cell) << c.x << "," << c.y;
}

}  // namespace
