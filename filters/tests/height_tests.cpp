// The height field: drop-off profiles, the distance pass, the blur and the table sizes.
#include <gtest/gtest.h>

#include <string.h>

#include <cmath>
#include <string>
#include <vector>

#include "filters/bevel.h"

namespace {

struct Field {
    int workW, workH;
    std::vector<Fix> heights;
    Fix At(int x, int y) const { return heights[size_t(y) * workW + x]; }
};

// Builds the height field of a mask given as rows of text ('#' selected) placed at (left, top)
// of a work area of workW x workH, with bevel width w, smoothness s and a drop-off.
Field HeightOf(const std::vector<std::string>& rows, int workW, int workH, int left, int top, int w, int s,
               int dropOff) {
    FilterRecord rec;
    memset(&rec, 0, sizeof rec);
    memset(&g_bevel, 0, sizeof g_bevel);
    g_bevel.workWidth = workW;
    g_bevel.workHeight = workH;
    g_bevel.filterOffset = Rect16{int16_t(top), int16_t(left), int16_t(top + rows.size()),
                                  int16_t(left + rows[0].size())};
    g_bevel.params.width = int16_t(w);
    g_bevel.params.smoothness = int16_t(s);
    g_bevel.params.dropOff = int16_t(dropOff);
    BevelArray* mask = ByteArrayAlloc(int(rows[0].size()), int(rows.size()), 1);
    BevelArray* height = IntArrayAlloc(workW, workH, 1);
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t c = 0; c < rows[r].size(); ++c) ByteRow(mask, int(r))[c] = rows[r][c] == '#' ? 255 : 0;
    EXPECT_EQ(BevelDistanceMap(&rec, mask, height, w, s), 0);
    if (s > 0) {
        EXPECT_EQ(BevelSmooth(&rec, height, FixFromInt(s)), 0);
    }
    Field f{workW, workH, {}};
    for (int y = 0; y < workH; ++y) f.heights.insert(f.heights.end(), FixRow(height, y), FixRow(height, y) + workW);
    BevelArrayFree(mask);
    BevelArrayFree(height);
    return f;
}

std::vector<std::string> Blank(int w, int h) { return std::vector<std::string>(size_t(h), std::string(size_t(w), '.')); }

TEST(HeightField, ProfilesPutTheSeedAt65532AndFallAsDrawn) {
    std::vector<Fix> table(64);
    struct Row {
        const char* what;
        int count;
        std::vector<Fix> first;
    };
    const Row rows[] = {
        {"Flat, w = 3", DropFlat(table.data(), 3), {65532, 32768, 0}},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(r.count, 3) << r.what;
        for (size_t i = 0; i < r.first.size(); ++i) EXPECT_EQ(table[i], r.first[i]) << r.what << " entry " << i;
    }
    EXPECT_EQ(DropMesa(table.data(), 5), 5);
    EXPECT_EQ(table[0], 65532);
    Fix c = FixDiv(FixFromInt(3), FixFromInt(4));
    EXPECT_EQ(table[1], FixMul(FixMul(FixMul(c, c), c), c));
    EXPECT_EQ(table[4], 0);
    // Gaussian, w = 20: exp(-(2d/w)^2) until the first entry below 0.003.
    std::vector<Fix> g(200);
    int count = DropGaussian(g.data(), FixFromInt(20), 100);
    EXPECT_EQ(g[0], 65532);
    EXPECT_NEAR(g[5] / 65536.0, std::exp(-0.25), 2e-3);
    EXPECT_LT(g[count - 1], 197);
    EXPECT_GE(g[count - 2], 197);
    EXPECT_EQ(count, 26);  // exp(-(2 x 25 / 20)^2) = 0.0019 is the first below the threshold
}

TEST(HeightField, DistancesFromTheSelection) {
    // One seed at column 2, row 2 of a 10 x 10 area; Flat w = 10 (count 10 > 7), no blur.
    auto rows = Blank(10, 10);
    rows[2][2] = '#';
    Field f = HeightOf(rows, 10, 10, 0, 0, 10, 0, 1);
    std::vector<Fix> flat(16);
    DropFlat(flat.data(), 10);
    struct Case {
        const char* what;
        int x, y;
        Fix expected;
    };
    const Case cases[] = {
        {"the seed itself", 2, 2, 65532},
        {"one right", 3, 2, flat[1]},
        {"two above", 2, 0, flat[2]},
        {"3 right and 4 below, no seed in its column: D = 25, distance 5", 5, 6, flat[5]},
        {"4 left of the seed's column is outside the mask: none nearer", 9, 9, flat[9]},
    };
    for (const Case& c : cases) EXPECT_EQ(f.At(c.x, c.y), c.expected) << c.what;
}

TEST(HeightField, FlatWidth3ZeroesEverythingTwoAway) {
    auto rows = Blank(8, 8);
    for (int y = 3; y < 5; ++y) rows[y] = "...##...";
    Field f = HeightOf(rows, 8, 8, 0, 0, 3, 0, 1);
    EXPECT_EQ(f.At(3, 3), 65532);
    EXPECT_EQ(f.At(2, 3), 32768);
    EXPECT_EQ(f.At(5, 4), 32768);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            int dx = x < 3 ? 3 - x : x > 4 ? x - 4 : 0, dy = y < 3 ? 3 - y : y > 4 ? y - 4 : 0;
            if (dx * dx + dy * dy >= 4) {
                EXPECT_EQ(f.At(x, y), 0) << x << "," << y;
            }
        }
}

TEST(HeightField, CellsFarAboveTheFirstSeedTakeTheLastEntry) {
    // A full seed row at row 200 of a 4 x 300 area: the column pass fills only 127 rows above it.
    auto rows = Blank(4, 300);
    rows[200] = "####";
    Field f = HeightOf(rows, 4, 300, 0, 0, 100, 0, 0);
    std::vector<Fix> g(400);
    int count = DropGaussian(g.data(), FixFromInt(100), 300);
    ASSERT_GT(count, 101);
    EXPECT_EQ(f.At(1, 100), g[100]);       // 100 rows above: its own distance
    EXPECT_EQ(f.At(1, 60), g[count - 1]);  // 140 rows above: farther than the cap
    EXPECT_EQ(f.At(1, 0), g[count - 1]);
    EXPECT_EQ(f.At(1, 250), g[50]);        // below the seed, the counter runs on
}

TEST(HeightField, BlurKernelOfSmoothness1HasThreeTaps) {
    std::vector<Fix> k(50);
    int count = BlurKernel(k.data(), FixFromInt(1), 50);
    EXPECT_EQ(count, 2);
    // exp(-4) = 0.018 before normalising; entry 0 plus twice the others is 1.
    EXPECT_NEAR(k[0] + 2 * k[1], 65536, 4);
    EXPECT_NEAR(double(k[1]) / k[0], std::exp(-4.0), 1e-3);
    EXPECT_EQ(BlurKernel(k.data(), FixFromInt(10), 50), 12);
}

// The drop-off table holds max(n, w) + 1 entries: a bevel wider than the work area, and a Gaussian
// that never falls below its threshold inside the area, read and write only inside it.
TEST(HeightField, TablesCoverBevelsWiderThanTheWorkArea) {
    EXPECT_EQ(DropTableSize(5, 20), 21);
    EXPECT_EQ(DropTableSize(300, 20), 301);
    auto rows = Blank(1, 1);
    rows[0] = "#";
    struct Case {
        const char* what;
        int dropOff;
    };
    for (const Case& c : {Case{"Flat", 1}, Case{"Mesa", 2}, Case{"Gaussian", 0}}) {
        Field f = HeightOf(rows, 6, 5, 0, 0, 20, 0, c.dropOff);
        std::vector<Fix> expected(64);
        int count = c.dropOff == 1 ? DropFlat(expected.data(), 20)
                    : c.dropOff == 2 ? DropMesa(expected.data(), 20)
                                     : DropGaussian(expected.data(), FixFromInt(20), 6);
        EXPECT_EQ(f.At(0, 0), 65532) << c.what;
        EXPECT_EQ(f.At(4, 3), expected[std::min(5, count - 1)]) << c.what;  // D = 25
        EXPECT_GT(f.At(5, 4), 0) << c.what;  // a 20-pixel bevel has not fallen off 6 pixels out
    }
}

TEST(HeightField, UnknownDropOffIsGaussian) {
    auto rows = Blank(12, 12);
    rows[5] = ".....##.....";
    Field gaussian = HeightOf(rows, 12, 12, 0, 0, 8, 2, 0);
    Field rounded = HeightOf(rows, 12, 12, 0, 0, 8, 2, 3);  // "Rounded Dropoff" carries 3
    BevelParams odd = {};
    odd.dropOff = 3;
    EXPECT_EQ(BevelParamsSanitised(odd).dropOff, 0);
    odd.dropOff = -1;
    EXPECT_EQ(BevelParamsSanitised(odd).dropOff, 0);
    EXPECT_EQ(gaussian.heights, rounded.heights);
}

TEST(HeightField, BlurKeepsASymmetricFieldSymmetricAndLosesWeightAtTheEnds) {
    auto rows = Blank(9, 9);
    rows[4][4] = '#';
    Field f = HeightOf(rows, 9, 9, 0, 0, 6, 3, 1);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x) {
            EXPECT_EQ(f.At(x, y), f.At(8 - x, y)) << x << "," << y;
            // Rows are blurred before columns: across the diagonal only the rounding differs.
            EXPECT_NEAR(f.At(x, y), f.At(y, x), 3) << x << "," << y;
        }
    EXPECT_LT(f.At(4, 4), 65532);  // the peak spreads out
}

TEST(HeightField, AbortStopsTheDistancePassAndTheBlur) {
    for (int s : {0, 2}) {
        FilterRecord rec;
        memset(&rec, 0, sizeof rec);
        static int calls;
        calls = 0;
        rec.abortProc = [] { return Boolean(++calls >= 3); };
        memset(&g_bevel, 0, sizeof g_bevel);
        g_bevel.workWidth = g_bevel.workHeight = 10;
        g_bevel.filterOffset = Rect16{0, 0, 10, 10};
        g_bevel.params.width = 5;
        BevelArray* mask = ByteArrayAlloc(10, 10, 1);
        BevelArray* height = IntArrayAlloc(10, 10, 1);
        if (s == 0) {
            EXPECT_EQ(BevelDistanceMap(&rec, mask, height, 5, 0), 1);
        } else {
            EXPECT_EQ(BevelSmooth(&rec, height, FixFromInt(s)), 1);
        }
        BevelArrayFree(mask);
        BevelArrayFree(height);
    }
}

}  // namespace
