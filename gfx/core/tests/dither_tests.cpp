// Dither tables: the static patterns, which kind and target makes which
// table, the quantised-level tables, the uniform palette's index tables, the
// second-choice entries and the error buffer.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <random>
#include <vector>

#include "dither.h"
#include "palette.h"
#include "qheap.h"
#include "rowreduce_reference.h"

namespace {

// The table's area read as bytes.
const uint8_t* Area(const DitherTable* t) { return static_cast<const uint8_t*>(t->data); }

TEST(Dither, ThePatterns)
{
    struct Case { const DitherPattern* p; int kind, size, levels; } cases[] = {
        {&BayerPattern, 3, 8, 63}, {&ClusterPattern4, 4, 8, 16}, {&ClusterPattern8, 5, 16, 64}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.p->size, c.size);
        EXPECT_EQ(c.p->levels, c.levels);
        // Counts how often each value appears across the whole pattern.
        std::vector<int> seen(c.levels + 1, 0);
        for (int r = 0; r < c.size; ++r)
            for (int col = 0; col < c.size; ++col) {
                const int v = c.p->cells[r * c.size + col];
                EXPECT_EQ(v, ref::PatternCell(c.kind, r, col)) << c.kind << " at " << r << "," << col;
                ++seen[v];
            }
        // Each matrix value appears equally often: the patterns tile their matrices.
        const int each = c.size * c.size / (c.kind == 3 ? 64 : (c.kind == 4 ? 16 : 64));
        for (int v = 0; v < (c.kind == 4 ? 16 : 64); ++v) EXPECT_EQ(seen[v], each) << c.kind << " value " << v;
    }
    // The clustered 4 x 4 rows 4-7 repeat rows 0-3 two columns on.
    const struct { int r, c, v; } cells[] = {{0, 0, 15}, {2, 2, 0}, {4, 0, 8}, {6, 0, 0}, {7, 3, 9}};
    for (const auto& c : cells) EXPECT_EQ(ClusterPattern4.cells[c.r * 8 + c.c], c.v) << c.r << "," << c.c;
    EXPECT_EQ(ClusterPattern8.cells[4 * 16 + 3], 0);
    EXPECT_EQ(ClusterPattern8.cells[12 * 16 + 7], 0);   // rows 8-15 four columns on
    EXPECT_EQ(BayerPattern.cells, BayerMatrix);
    EXPECT_EQ(BayerMatrix[63], 21);
}

// Which table shape a case wants; it also indexes the area sizes below, where kNull's 0 is never
// used.
enum Expect { kNull, kEmpty, kRef, kCube, kOrd6, kOrd32, kNeighbour };

TEST(Dither, WhichTableEachKindAndTargetMakes)
{
    GfxPalette* uniform = GfxPaletteCreate(PALETTE_UNIFORM, 0);
    GfxPalette* sixteen = GfxPaletteCreate(PALETTE_SIXTEEN, 0);
    GfxPalette* none = nullptr;
    struct Case { int kind; GfxPalette* palette; int variant; Expect expect; const DitherPattern* pattern; } cases[] = {
        {1, none, 0, kEmpty, nullptr},       {2, none, 0, kEmpty, nullptr},     {1, uniform, 1, kCube, nullptr},
        {2, uniform, 1, kCube, nullptr},     {2, sixteen, 1, kEmpty, nullptr},  {1, none, 1, kEmpty, nullptr},
        {2, uniform, 2, kEmpty, nullptr},    {3, none, 0, kRef, &BayerPattern}, {3, uniform, 1, kOrd6, nullptr},
        {3, sixteen, 1, kNeighbour, nullptr}, {3, none, 1, kNull, nullptr},     {3, none, 2, kOrd32, nullptr},
        {4, none, 0, kRef, &ClusterPattern4}, {4, uniform, 1, kNull, nullptr},  {4, none, 2, kNull, nullptr},
        {5, none, 0, kRef, &ClusterPattern8}, {5, sixteen, 1, kNull, nullptr},  {5, none, 2, kNull, nullptr},
        {6, none, 0, kRef, &BayerPattern},    {6, sixteen, 1, kRef, &BayerPattern}, {6, none, 2, kNull, nullptr},
        {0, none, 0, kNull, nullptr},         {7, none, 0, kNull, nullptr},     {2, none, 3, kNull, nullptr},
        {3, none, 3, kNull, nullptr},         {6, none, -1, kNull, nullptr},
    };
    for (const auto& c : cases) {
        DitherTable* t = DitherTableCreate(c.kind, c.palette, c.variant);
        const std::string what = "kind " + std::to_string(c.kind) + " variant " + std::to_string(c.variant);
        if (c.expect == kNull) {
            EXPECT_EQ(t, nullptr) << what;
            continue;
        }
        ASSERT_NE(t, nullptr) << what;
        EXPECT_EQ(DitherTableGetKind(t), c.kind);
        // The area lives in the same allocation, right behind the header.
        EXPECT_EQ(t->data, static_cast<void*>(t + 1)) << "the area lies behind the fields";
        EXPECT_EQ(DitherTablePattern(t), c.pattern) << what;
        const size_t sizes[] = {0,
                                4,
                                sizeof(void*),
                                DITHER_CUBE_INDEX_BYTES,
                                DITHER_ORDERED_BYTES,
                                DITHER_ORDERED_BYTES,
                                DITHER_NEIGHBOUR_BYTES};
        // The allocation is exactly header plus area, so a shape with an area of 0 or 4 bytes
        // allocates no more than that.
        EXPECT_EQ(QHeapSize(t), sizeof(DitherTable) + sizes[c.expect]) << what;
        // DitherTableArea allows asking for up to the area's size and refuses one byte more.
        EXPECT_NE(DitherTableArea(t, sizes[c.expect]), nullptr);
        EXPECT_EQ(DitherTableArea(t, sizes[c.expect] + 1), nullptr);
        EXPECT_EQ(DitherTableFree(t), 1);
    }
    EXPECT_EQ(DitherTableFree(nullptr), 0);
    EXPECT_EQ(DitherTableGetKind(nullptr), 0);
    EXPECT_EQ(DitherTableArea(nullptr, 0), nullptr);
    EXPECT_EQ(DitherTablePattern(nullptr), nullptr);

    // With allocation forced to fail, creation returns null; -1 stops the forcing again before the
    // palettes are freed.
    QHeapFailAfter(0, 0);
    EXPECT_EQ(DitherTableCreate(3, uniform, 1), nullptr);
    QHeapFailAfter(-1, 0);
    GfxPaletteFree(uniform);
    GfxPaletteFree(sixteen);
}

// The quantised level that value v takes at pattern cell (r, c).
int Ordered(const DitherTable* t, int r, int c, int v) { return Area(t)[DitherOrderedOffset(r, c, v)]; }

TEST(Dither, OrderedLevelTables)
{
    GfxPalette* uniform = GfxPaletteCreate(PALETTE_UNIFORM, 0);
    DitherTable* six = DitherTableCreate(3, uniform, 1);
    DitherTable* five = DitherTableCreate(3, nullptr, 2);
    ASSERT_NE(six, nullptr);
    ASSERT_NE(five, nullptr);
    // The uniform palette's variant 1 gives levels 0 to 5; variant 2 without a palette gives
    // multiples of 8 up to 248.
    struct Case { const DitherTable* t; int r, c, v, level; } cases[] = {
        {six, 0, 0, 0, 0},   {six, 0, 0, 1, 1},     {six, 0, 0, 51, 1},    {six, 0, 0, 255, 5},
        {six, 7, 0, 50, 0},  {six, 7, 0, 51, 1},    {six, 3, 4, 254, 4},   {six, 0, 1, 26, 1},
        {six, 0, 1, 25, 0},  {five, 0, 0, 1, 8},    {five, 0, 0, 248, 248}, {five, 0, 0, 255, 248},
        {five, 0, 0, 0, 0},  {five, 7, 0, 7, 0},    {five, 0, 1, 5, 8},    {five, 0, 1, 4, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Ordered(c.t, c.r, c.c, c.v), c.level)
            << (c.t == six ? "six " : "five ") << c.r << "," << c.c << " v " << c.v;
    // Every entry by its definition.
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c)
            for (int v = 0; v < 256; ++v) {
                const int m = ref::kBayer[r][c];
                // v / 51 and v / 8 give the level below; the cell's matrix value decides whether
                // the remainder moves it up, and the caps keep 255 at level 5 and at 8 * 31 = 248.
                int q6 = v / 51, q32 = v / 8;
                if (m * 51 < (v % 51) * 63 && q6 < 5) ++q6;
                if (m * 8 < (v % 8) * 63 && q32 < 31) ++q32;
                ASSERT_EQ(Ordered(six, r, c, v), q6) << r << "," << c << " v " << v;
                ASSERT_EQ(Ordered(five, r, c, v), 8 * q32) << r << "," << c << " v " << v;
            }
    DitherTableFree(six);
    DitherTableFree(five);
    GfxPaletteFree(uniform);
}

TEST(Dither, CubeIndexTable)
{
    GfxPalette* uniform = GfxPaletteCreate(PALETTE_UNIFORM, 0);
    DitherTable* t = DitherTableCreate(2, uniform, 1);
    ASSERT_NE(t, nullptr);
    const uint8_t* a = Area(t);
    struct Case { int v, level; } steps[] = {{0, 0}, {42, 0}, {43, 1}, {85, 1}, {86, 2}, {129, 3}, {172, 4}, {214, 4},
                                             {215, 5}, {255, 5}};
    for (const auto& s : steps) {
        // Red, green and blue parts hold 36, 6 and 1 times the level, so adding one lookup per
        // channel yields a cube index: pure blue is 0 + 0 + 5.
        EXPECT_EQ(a[CUBE_PART_RED + s.v], 36 * s.level) << s.v;
        EXPECT_EQ(a[CUBE_PART_GREEN + s.v], 6 * s.level) << s.v;
        EXPECT_EQ(a[CUBE_PART_BLUE + s.v], s.level) << s.v;
    }
    // Pure blue is cube index 5.
    EXPECT_EQ(a[CUBE_PART_RED + 0] + a[CUBE_PART_GREEN + 0] + a[CUBE_PART_BLUE + 255], 5);
    // Greys: the nearest grey entry, cube or ramp, lowest index on ties.
    struct Grey { int v, entry; } greys[] = {{0, 0}, {102, 86}, {107, 224}, {255, 215}, {51, 43}, {13, 217}};
    for (const auto& g : greys) EXPECT_EQ(a[CUBE_GREY_ENTRY + g.v], g.entry) << g.v;
    // Every grey value checked against the reference's nearest grey entry.
    for (int v = 0; v < 256; ++v) ASSERT_EQ(a[CUBE_GREY_ENTRY + v], ref::NearestGreyEntry(uniform, v)) << v;
    DitherTableFree(t);
    GfxPaletteFree(uniform);
}

TEST(Dither, NeighbourTableIsTheNearestDifferentEntry)
{
    std::mt19937 rng(4);
    // Two or three levels per channel make duplicate entries likely, which exercises the
    // nonzero-distance rule; 256 levels make them rare.
    for (int levels : {2, 3, 256}) {
        for (int count : {1, 2, 5, 64, 255, 256}) {
            GfxPalette* p = GfxPaletteCreate(PALETTE_SIZED_B, count);
            for (int i = 0; i < 3 * count; ++i)
                p->entries[i] = static_cast<uint8_t>(rng() % levels * 255 / (levels - 1));
            DitherTable* t = DitherTableCreate(3, p, 1);
            ASSERT_NE(t, nullptr);
            const uint8_t* n = Area(t);
            for (int i = 0; i < count; ++i) {
                // 196608 is 3 * 256 * 256, above any real distance (at most 3 * 255 * 255), so any
                // different entry replaces it; an entry with no different entry keeps itself.
                int best = i, bestD = 196608;
                for (int j = 0; j < count; ++j) {
                    int d = 0;
                    for (int k = 0; k < 3; ++k) {
                        const int diff = p->entries[3 * i + k] - p->entries[3 * j + k];
                        d += diff * diff;
                    }
                    // Zero distance is skipped, so duplicates never count as neighbours; the
                    // strict less-than keeps the lowest index on ties.
                    if (d > 0 && d < bestD) {
                        bestD = d;
                        best = j;
                    }
                }
                ASSERT_EQ(n[i], best) << "levels " << levels << " count " << count << " entry " << i;
            }
            // Bytes past the palette's count stay zero.
            for (int i = count; i < 256; ++i) ASSERT_EQ(n[i], 0) << "past the palette";
            DitherTableFree(t);
            GfxPaletteFree(p);
        }
    }
}

TEST(Dither, NeighbourTableOfOneColourAndOfEqualEntries)
{
    GfxPalette* p = GfxPaletteCreate(PALETTE_SIZED_A, 4);
    std::memset(p->entries, 90, 12);   // four equal entries: each is its own second choice
    DitherTable* t = DitherTableCreate(3, p, 1);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Area(t)[i], i);
    DitherTableFree(t);
    // Entries 0 and 1 equal, 2 and 3 at distances 1 and 1: the first of equal distances wins.
    const uint8_t e[12] = {10, 10, 10, 10, 10, 10, 11, 10, 10, 10, 11, 10};
    std::memcpy(p->entries, e, 12);
    t = DitherTableCreate(3, p, 1);
    // Entries 0 and 1 are both (10, 10, 10), entry 2 differs by one in the first byte and entry 3
    // in the second. Entry 0 skips entry 1 at distance 0 and ties 2 and 3 at 1, taking 2; entries
    // 2 and 3 are nearest to 0.
    const uint8_t want[4] = {2, 2, 0, 0};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Area(t)[i], want[i]) << i;
    DitherTableFree(t);
    GfxPaletteFree(p);
}

// A palette record claiming more entries than a byte can name: the table
// serves the first 256 and stays inside its 256 bytes.
TEST(Dither, NeighbourTableOfAnOversizedPalette)
{
    const int count = 300;
    // Allocated directly because the test needs a count past 256.
    auto* p = static_cast<GfxPalette*>(QHeapAlloc(offsetof(GfxPalette, entries) + 3 * count, QHEAP_ZERO));
    p->kind = PALETTE_SIZED_A;
    p->count = count;
    // Blue ramps over the first 256; entry 0 is also red 200, and every
    // entry past 255 (red 199) would be its nearest.
    for (int i = 0; i < 256; ++i) p->entries[3 * i] = static_cast<uint8_t>(i);
    p->entries[2] = 200;
    for (int i = 256; i < count; ++i) p->entries[3 * i + 2] = 199;
    DitherTable* t = DitherTableCreate(3, p, 1);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(QHeapSize(t), sizeof(DitherTable) + DITHER_NEIGHBOUR_BYTES);
    // Entry 0 (blue 0, red 200) is 1 + 200 * 200 from entry 1 and 4 + 200 * 200 from entry 2, so 1
    // wins; entries past 255 at distance 1 are ignored.
    EXPECT_EQ(Area(t)[0], 1);
    EXPECT_EQ(Area(t)[100], 99);     // 99 and 101 tie: the lower wins
    EXPECT_EQ(Area(t)[255], 254);    // entries past 255 take no part
    DitherTableFree(t);
    QHeapFree(p);
}

TEST(Dither, ErrorBuffer)
{
    // 3 * width + 12 values: width 10 gives 42, width 0 gives 12.
    struct Case { int width; size_t values; } cases[] = {{10, 42}, {0, 12}, {1, 15}, {6000, 18012}};
    for (const auto& c : cases) {
        int16_t* e = ErrorBufferCreate(c.width);
        ASSERT_NE(e, nullptr) << c.width;
        EXPECT_EQ(QHeapSize(e), c.values * sizeof(int16_t));
        // Every value starts at zero.
        for (size_t i = 0; i < c.values; ++i) ASSERT_EQ(e[i], 0) << i;
        QHeapFree(e);
    }
    // Negative widths get null, as does a failed allocation.
    EXPECT_EQ(ErrorBufferCreate(-1), nullptr);
    QHeapFailAfter(0, 0);
    EXPECT_EQ(ErrorBufferCreate(10), nullptr);
    QHeapFailAfter(-1, 0);
}

}  // namespace
