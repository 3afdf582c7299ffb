// Inverse colour map: exact nearest entry (lowest index on ties) against brute force.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "invmap.h"
#include "palette.h"
#include "qheap.h"

namespace {

// Reference answer: a linear scan over all entries by squared RGB distance. Each entry is three
// bytes with blue first, so e[2] pairs with r and e[0] with b. The strict less-than keeps the
// earliest index among equal distances, which is the tie rule the map is checked against. A count
// of 0 returns -1.
int BruteNearest(const uint8_t* entries, int count, int r, int g, int b)
{
    int best = -1, bestD = 0;
    for (int i = 0; i < count; ++i) {
        const uint8_t* e = entries + 3 * i;
        int d = (e[2] - r) * (e[2] - r) + (e[1] - g) * (e[1] - g) + (e[0] - b) * (e[0] - b);
        if (best < 0 || d < bestD) {
            best = i;
            bestD = d;
        }
    }
    return best;
}

// Spreads `levels` values evenly over 0..255: levels 3 gives only 0, 127 and 255 (d * 255 / 2),
// and levels 2 gives only 0 and 255. Levels 256 takes the drawn value as it is.
std::vector<uint8_t> RandomEntries(std::mt19937& rng, int count, int levels)
{
    // Few levels per channel make many equal distances (and duplicate entries).
    std::uniform_int_distribution<int> d(0, levels - 1);
    std::vector<uint8_t> e(3 * count);
    for (auto& v : e) v = static_cast<uint8_t>(levels == 256 ? d(rng) : d(rng) * 255 / (levels - 1));
    return e;
}

// Every colour of the cube, or every `step`-th value per channel plus the cell corners.
void CheckAgainstBruteForce(const uint8_t* entries, int count, int step, const char* what)
{
    InverseColorMap* map = InverseMapCreate(count);
    ASSERT_NE(map, nullptr);
    // A value ending an 8-wide block (v % 8 == 7) steps by one, so the next block's first value is
    // sampled too. With step 3 the values run 0, 3, 6, 9, 12, 15, 16, 19; step 1 visits all 256.
    for (int r = 0; r < 256; r += (r % 8 == 7 ? 1 : step))
        for (int g = 0; g < 256; g += (g % 8 == 7 ? 1 : step))
            for (int b = 0; b < 256; b += (b % 8 == 7 ? 1 : step)) {
                int got = InverseMapLookup(map, (uint8_t)r, (uint8_t)g, (uint8_t)b, entries);
                int want = BruteNearest(entries, count, r, g, b);
                ASSERT_EQ(got, want) << what << " colour " << r << "," << g << "," << b;
            }
    InverseMapFree(map);
}

TEST(InverseMap, StandardPalettesWholeCube)
{
    const int kinds[] = {PALETTE_BW, PALETTE_SIXTEEN, PALETTE_UNIFORM, PALETTE_GREY};
    for (int kind : kinds) {
        GfxPalette* p = GfxPaletteCreate(kind, 0);
        // Palettes of up to 16 entries are checked on all 16,777,216 colours, and larger ones on
        // the step-3 grid.
        CheckAgainstBruteForce(p->entries, p->count, p->count > 16 ? 3 : 1, "standard");
        GfxPaletteFree(p);
    }
}

TEST(InverseMap, RandomPalettesWithTies)
{
    std::mt19937 rng(1234);
    // Each pair is {count, levels}. 256 entries drawn from 5 levels per channel (125 distinct
    // colours) must repeat, and 40 drawn from 4 levels (64 colours) often will, so identical
    // entries and equal distances are common. {256, 256} and {3, 256} use the full range.
    struct { int count, levels; } cases[] = {{2, 2}, {7, 3}, {40, 4}, {100, 6}, {256, 5}, {256, 256}, {3, 256}};
    for (auto& c : cases) {
        auto e = RandomEntries(rng, c.count, c.levels);
        CheckAgainstBruteForce(e.data(), c.count, 3, "random");
    }
}

// Entry 2 duplicates entry 0, so wherever entry 2 is nearest, entry 0 is nearest too, and the
// lower index must be returned.
TEST(InverseMap, EqualEntriesLowerIndexWins)
{
    const uint8_t e[9] = {10, 20, 30, 200, 200, 200, 10, 20, 30};   // entries 0 and 2 equal
    InverseColorMap* map = InverseMapCreate(3);
    for (int v = 0; v < 256; v += 5) {
        int got = InverseMapLookup(map, (uint8_t)v, (uint8_t)v, (uint8_t)v, e);
        EXPECT_NE(got, 2) << v;
    }
    // Red 30, green 20, blue 10 is exactly entries 0 and 2 (stored 10, 20, 30), both at distance
    // 0.
    EXPECT_EQ(InverseMapLookup(map, 30, 20, 10, e), 0);
    InverseMapFree(map);
}

TEST(InverseMap, OneEntryAndLimits)
{
    const uint8_t one[3] = {9, 9, 9};
    InverseColorMap* map = InverseMapCreate(1);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(InverseMapLookup(map, 255, 0, 128, one), 0);
    // The first byte of a cell's list is its candidate count less one (list[0] + 1 is compared
    // with the node count further down), so 0 means the single entry.
    EXPECT_EQ(map->cells[InverseMapCellIndex(255, 0, 128)][0], 0);   // a one-entry list
    InverseMapFree(map);
    // Entry counts outside 1..256 are refused with a null map.
    EXPECT_EQ(InverseMapCreate(0), nullptr);
    EXPECT_EQ(InverseMapCreate(257), nullptr);
    InverseMapFree(nullptr);
    // The cell index packs the top five bits of each channel as red << 10 | green << 5 | blue. Red
    // 8 gives 1024, green 8 gives 32, blue 15 falls in blue cell 1, and white is the last of the
    // 32 x 32 x 32 cells.
    EXPECT_EQ(InverseMapCellIndex(255, 255, 255), 32767);
    EXPECT_EQ(InverseMapCellIndex(8, 0, 0), 1024);
    EXPECT_EQ(InverseMapCellIndex(0, 8, 0), 32);
    EXPECT_EQ(InverseMapCellIndex(0, 0, 15), 1);
}

TEST(InverseMap, RecordAndTreeShape)
{
    GfxPalette* u = GfxPaletteCreate(PALETTE_UNIFORM, 0);
    InverseColorMap* map = InverseMapCreate(u->count);
    // The uniform palette has 236 entries. 8-wide cells need 5 bits per channel (256 / 8 = 32),
    // and the cell table holds 32768 slots of four bytes.
    EXPECT_EQ(map->count, 236);
    EXPECT_EQ(map->cellSize, 8);
    EXPECT_EQ(map->bitsPerChannel, 5);
    EXPECT_EQ(map->cellTableBytes, 4 * 32768);
    // squareAt is indexed by a signed channel difference from -255 to 255 and gives its square
    // directly: (-255)^2 = 65025, 3^2 = 9.
    EXPECT_EQ(map->squareAt[-255], 65025);
    EXPECT_EQ(map->squareAt[3], 9);
    SearchNode* root = map->root;
    // The root holds every entry as a candidate, in index order, and its red range reaches 255.
    EXPECT_EQ(root->count, 236);
    EXPECT_EQ(root->candidates[235], 235);
    EXPECT_EQ(root->redHi, 255);

    EXPECT_EQ(InverseMapLookup(map, 255, 255, 255, u->entries), 215);
    // The descent made one node per depth down to the 8-wide cell.
    SearchNode* n = root;
    int depth = 0;
    // Following children[7] from the root visits the nodes made by the white lookup. Each one must
    // have its bound computed, hold at least one candidate and no more than its parent, and list
    // candidates in strictly rising index order.
    while (n->children[7]) {
        n = n->children[7];
        ++depth;
        EXPECT_EQ(n->depth, depth);
        EXPECT_EQ(n->boundKnown, 1);
        EXPECT_GT(n->count, 0);
        EXPECT_LE(n->count, n->parent->count);
        for (int i = 1; i < n->count; ++i) EXPECT_LT(n->candidates[i - 1], n->candidates[i]);
    }
    // Five levels take the 256-wide root down to an 8-wide node (256 / 2^5 = 8), and its red range
    // 248..255 is the top cell, which holds white.
    EXPECT_EQ(depth, 5);
    EXPECT_EQ(n->redLo, 248);
    EXPECT_EQ(n->redHi, 255);
    uint8_t* list = map->cells[32767];
    ASSERT_NE(list, nullptr);
    // The white cell's list holds exactly as many candidates as that deepest node.
    EXPECT_EQ(list[0] + 1, n->count);
    InverseMapFree(map);
    GfxPaletteFree(u);
}

TEST(InverseMap, BoundIsStableAndCovers)
{
    GfxPalette* u = GfxPaletteCreate(PALETTE_UNIFORM, 0);
    InverseColorMap* map = InverseMapCreate(u->count);
    // The pool's head block and cursor are saved between the two InverseMapBound calls, so the
    // test can show that the second call allocates no nodes.
    int b1 = InverseMapBound(map, u->entries);
    uint8_t* cursor = map->pool->cursor;
    NodePoolBlock* block = map->pool;
    int b2 = InverseMapBound(map, u->entries);
    EXPECT_EQ(b1, b2);
    EXPECT_EQ(map->pool, block);      // no new nodes the second time
    EXPECT_EQ(map->pool->cursor, cursor);
    EXPECT_GT(b1, 0);
    // No colour lies farther than the bound from its nearest entry.
    int worst = 0;
    // Takes the largest squared distance from any sampled colour to its nearest entry, on a step-3
    // grid over 0..255.
    for (int r = 0; r < 256; r += 3)
        for (int g = 0; g < 256; g += 3)
            for (int b = 0; b < 256; b += 3) {
                int i = BruteNearest(u->entries, u->count, r, g, b);
                const uint8_t* e = u->entries + 3 * i;
                int d = (e[2] - r) * (e[2] - r) + (e[1] - g) * (e[1] - g) + (e[0] - b) * (e[0] - b);
                if (d > worst) worst = d;
            }
    EXPECT_LE(worst, b1);
    // Lookups after the bound still agree with brute force.
    EXPECT_EQ(InverseMapLookup(map, 17, 200, 99, u->entries), BruteNearest(u->entries, 236, 17, 200, 99));
    InverseMapFree(map);
    GfxPaletteFree(u);
}

TEST(InverseMap, AllocationFailures)
{
    GfxPalette* u = GfxPaletteCreate(PALETTE_UNIFORM, 0);
    // QHeapLiveBlocks counts outstanding heap blocks. After each injected failure InverseMapCreate
    // must return null and release what it had taken, so the count returns to its earlier value.
    // QHeapFailAfter(-1, 0) is called before the count is read and before the later successful
    // creation.
    size_t before = QHeapLiveBlocks();
    for (long n = 0; n < 3; ++n) {
        QHeapFailAfter(n, 0);
        EXPECT_EQ(InverseMapCreate(236), nullptr) << n;
        QHeapFailAfter(-1, 0);
        EXPECT_EQ(QHeapLiveBlocks(), before);
    }
    InverseColorMap* map = InverseMapCreate(236);
    ASSERT_NE(map, nullptr);
    // With every allocation failing, look up fresh cells until one needs a
    // new pool block: that lookup answers 0 and leaves the cell without a list.
    QHeapFailAfter(0, 1);
    int failedCell = -1, answer = -1;
    for (int i = 0; i < 32768 && failedCell < 0; ++i) {
        if (map->cells[i]) continue;
        // Turns a cell index back into the lowest colour of that cell: cell 1057 = 1 << 10 | 1 <<
        // 5 | 1 gives (8, 8, 8). Cells that already have a list are skipped.
        int r = (i >> 10) << 3, g = ((i >> 5) & 31) << 3, b = (i & 31) << 3;
        int got = InverseMapLookup(map, (uint8_t)r, (uint8_t)g, (uint8_t)b, u->entries);
        if (!map->cells[i]) {
            failedCell = i;
            answer = got;
        }
    }
    QHeapFailAfter(-1, 0);
    ASSERT_GE(failedCell, 0);
    // The failed lookup is expected to answer index 0; this answer is not compared with brute
    // force.
    EXPECT_EQ(answer, 0);
    int r = (failedCell >> 10) << 3, g = ((failedCell >> 5) & 31) << 3, b = (failedCell & 31) << 3;
    // Once allocation works again, the same colour must get the brute-force answer, and the cell
    // must now hold its list.
    EXPECT_EQ(InverseMapLookup(map, (uint8_t)r, (uint8_t)g, (uint8_t)b, u->entries),
              BruteNearest(u->entries, 236, r, g, b));   // tried again, now with a list
    EXPECT_NE(map->cells[failedCell], nullptr);
    InverseMapFree(map);
    GfxPaletteFree(u);
}

}  // namespace
