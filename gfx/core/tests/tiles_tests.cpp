// Tile walks and rectangle transfer over strip images.
#include <gtest/gtest.h>

#include "engine.h"
#include "image.h"
#include "palette.h"
#include "qheap.h"
#include "tiles.h"
#include "gfx/kernels/kernels.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Each test runs between an engine start that must report 1 and an engine shutdown, so no state
// carries from one test to the next.
class TilesTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(EngineInit(), 1); }
    void TearDown() override { EngineTerm(); }
};

// Arguments go in left, top, right, bottom order. Bounds here are inclusive and y grows upwards: a
// 12 x 8 image is R(0, 7, 11, 0).
GfxRect R(int l, int t, int r, int b)
{
    return GfxRect{l, t, r, b};
}

// Compares the four fields one by one. The tests use it to check a walk's part against the
// expected rectangle.
bool Eq(const GfxRect& a, const GfxRect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// A fake 3 x 2 grid of 4 x 4 tiles over caller storage, to exercise walks
// over more than one tile (what a tiled image would look like).
struct Grid {
    GfxImage im{};
    ImageTile tiles[2][3]{};
    ImageTile* rows[2];
    uint8_t pixels[2][3][16]{};
    int locks = 0, unlocks = 0;
    Grid()
    {
        im.type = IMAGE_GREY;
        im.width = 12;
        im.height = 8;
        im.bitsPerPixel = 8;
        im.planes = 1;
        im.rowBytes = 12;
        im.tilesAcross = 3;
        im.tilesDown = 2;
        im.tileWidth = 4;
        im.tileHeight = 4;
        // Inclusive bounds: right is width - 1 and top is height - 1.
        im.bounds = R(0, 7, 11, 0);
        for (int r = 0; r < 2; ++r) {
            // rows[r] points at the first tile of row r, so tileRows[r] + c is tile (r, c), the
            // addressing that TakeTile, LockBand and TileAt rely on.
            rows[r] = tiles[r];
            for (int c = 0; c < 3; ++c) {
                ImageTile& t = tiles[r][c];
                t.data = pixels[r][c];
                // Tile (r, c) covers four columns and four rows; for example r = 1, c = 2 gives
                // R(8, 7, 11, 4). No tile has a cache record, so TileLockRead and TileLockWrite
                // succeed at once.
                t.bounds = R(c * 4, r * 4 + 3, c * 4 + 3, r * 4);
                t.rowBytes = 4;
                t.type = IMAGE_GREY;
            }
        }
        im.tileRows = rows;
    }
};

TEST_F(TilesTest, ByTileWalkOverStripYieldsOneClippedPart)
{
    GfxImage* im = ImageAlloc(IMAGE_RGB, 20, 10, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    ASSERT_NE(im, nullptr);
    // Each ask is clipped to the image bounds R(0, 9, 19, 0). For example, R(-5, 3, 4, -2) keeps x
    // 0..4 and y 0..3.
    struct Case { GfxRect ask, part; } cases[] = {
        {R(0, 9, 19, 0), R(0, 9, 19, 0)},
        {R(-5, 3, 4, -2), R(0, 3, 4, 0)},
        {R(15, 40, 30, 8), R(15, 9, 19, 8)},
        {R(7, 7, 7, 7), R(7, 7, 7, 7)},
    };
    for (const auto& c : cases) {
        TileIter it;
        ImageTile* t = TileIterFirst(&it, im, &c.ask, 1);
        ASSERT_NE(t, nullptr);
        // A strip image has a single tile, so every walk meets only tileRows[0].
        EXPECT_EQ(t, im->tileRows[0]);
        EXPECT_TRUE(Eq(it.part, c.part)) << it.part.left << "," << it.part.top << "," << it.part.right << "," << it.part.bottom;
        EXPECT_EQ(TileIterCount(&it), 1);
        // Next unlocks, steps past the last row and returns null. The row then lies outside the
        // range, so End reports success.
        EXPECT_EQ(TileIterNext(&it), nullptr);
        EXPECT_EQ(TileIterEnd(&it), 1);
    }
    // A rectangle that misses the image: nothing to walk, and the end is clean.
    TileIter it;
    // left 20 is past the image's right edge 19, so Prepare finds no intersection and leaves the
    // iterator cleared with row -1.
    GfxRect miss = R(20, 5, 25, 0);
    EXPECT_EQ(TileIterFirst(&it, im, &miss, 0), nullptr);
    EXPECT_EQ(TileIterEnd(&it), 1);
    EXPECT_EQ(TileBandFirst(&it, im, &miss, 1, 0), nullptr);
    // Finish succeeds when End and TileBandUnlock both do; with no band held, the unlock returns
    // 1.
    EXPECT_EQ(TileIterFinish(&it), 1);
    TileIterReset(&it);
    EXPECT_EQ(TileIterFinish(&it), 1);
    EXPECT_EQ(TileIterFinish(nullptr), 0);
    ImageFree(im);
}

TEST_F(TilesTest, ByTileWalkOrderAndPartsOverAGrid)
{
    Grid g;
    // Columns 2/4 = 0 to 9/4 = 2 and rows 1/4 = 0 to 6/4 = 1 give six tiles.
    GfxRect ask = R(2, 6, 9, 1);
    TileIter it;
    std::vector<GfxRect> parts;
    std::vector<ImageTile*> seen;
    // With a null lock function, TakeTile takes each tile without locking and TileIterNext skips
    // the unlock.
    for (ImageTile* t = TileIterFirstWith(&it, &g.im, &ask, nullptr); t; t = TileIterNext(&it)) {
        parts.push_back(it.part);
        seen.push_back(t);
    }
    EXPECT_EQ(TileIterEnd(&it), 1);
    // Left to right, then the next tile row upwards.
    ASSERT_EQ(parts.size(), 6u);
    // Each part is ask intersected with the tile bounds. For example, tile (0, 1), R(4, 3, 7, 0),
    // gives R(4, 3, 7, 1).
    GfxRect want[] = {R(2, 3, 3, 1), R(4, 3, 7, 1), R(8, 3, 9, 1), R(2, 6, 3, 4), R(4, 6, 7, 4), R(8, 6, 9, 4)};
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(Eq(parts[i], want[i])) << i;
        // Walk index i maps to tile row i / 3 and column i % 3.
        EXPECT_EQ(seen[i], &g.tiles[i / 3][i % 3]) << i;
    }
}

TEST_F(TilesTest, LockFailureStopsTheWalkAndIsReported)
{
    Grid g;
    int dummy = 0;
    // The second tile in walk order now goes through LockThroughCache instead of locking at once.
    g.tiles[0][1].cacheRecord = &dummy;  // a cache tile: cannot be locked without the cache
    GfxRect all = g.im.bounds;
    TileIter it;
    int n = 0;
    for (ImageTile* t = TileIterFirst(&it, &g.im, &all, 1); t; t = TileIterNext(&it)) ++n;
    // Only tile (0, 0) is yielded; the failed lock leaves no current tile, so the loop stops.
    EXPECT_EQ(n, 1);
    // No tile is current while row 0 is still inside the range, so End reports the failure.
    EXPECT_EQ(TileIterEnd(&it), 0);
    // A walk that locks nothing never fails.
    n = 0;
    // Without a lock function the cache record is never consulted, and all six tiles come through.
    for (ImageTile* t = TileIterFirstWith(&it, &g.im, &all, nullptr); t; t = TileIterNext(&it)) ++n;
    EXPECT_EQ(n, 6);
    EXPECT_EQ(TileIterEnd(&it), 1);
}

// Counting lock function for the band tests.
int g_locks = 0;
// Counts every lock, then locks for reading; Grid tiles have no record, so the lock succeeds.
int CountingLock(ImageTile* t)
{
    ++g_locks;
    return TileLockRead(t);
}

TEST_F(TilesTest, BandSeekLocksEachBandOnce)
{
    Grid g;
    // Covers columns 1..2 and rows 0..1, so a band is two tiles wide.
    GfxRect ask = R(5, 7, 11, 0);
    TileIter it;
    g_locks = 0;
    // With lockNow 0 the first call only prepares the walk; no band is current and nothing is
    // locked.
    EXPECT_EQ(TileBandFirstWith(&it, &g.im, &ask, 0, CountingLock), nullptr);
    EXPECT_EQ(it.bandTiles, 2);
    EXPECT_EQ(g_locks, 0);
    // y = 1 falls in tile row 0; LockBand locks tiles (0, 1) and (0, 2), one call each.
    ImageTile* b = TileBandSeek(&it, 1);
    ASSERT_EQ(b, &g.tiles[0][1]);
    EXPECT_EQ(g_locks, 2);
    // y = 3 is still row 0 and the band is held, so the held band is returned as it is.
    EXPECT_EQ(TileBandSeek(&it, 3), b);  // same band: no new lock
    EXPECT_EQ(g_locks, 2);
    // Left and right come from the ask; top and bottom come from the band's first tile, R(4, 3, 7,
    // 0).
    EXPECT_EQ(it.part.left, 5);
    EXPECT_EQ(it.part.right, 11);
    EXPECT_EQ(it.part.bottom, 0);
    EXPECT_EQ(it.part.top, 3);
    // y = 6 is row 1: the row 0 band is unlocked, then (1, 1) and (1, 2) are locked, bringing the
    // count to 4.
    ImageTile* up = TileBandSeek(&it, 6);
    EXPECT_EQ(up, &g.tiles[1][1]);
    EXPECT_EQ(g_locks, 4);
    EXPECT_EQ(it.part.bottom, 4);
    // Row 9/4 = 2 is past lastRow 1: the band is unlocked and nothing is locked in its place.
    EXPECT_EQ(TileBandSeek(&it, 9), nullptr);  // outside the walk's rows
    EXPECT_EQ(TileIterFinish(&it), 1);

    // lockNow locks the bottom band at once.
    g_locks = 0;
    EXPECT_EQ(TileBandFirstWith(&it, &g.im, &ask, 1, CountingLock), &g.tiles[0][1]);
    EXPECT_EQ(g_locks, 2);
    EXPECT_EQ(TileBandUnlock(&it), 1);
    // The column walk prepares the iterator again, and bandTiles now counts rows (2) instead of
    // columns.
    EXPECT_EQ(TileColumnsBegin(&it, &g.im, &ask), 1);
    EXPECT_EQ(it.bandTiles, 2);
    EXPECT_EQ(it.columnIndex, 1);
}

TEST_F(TilesTest, TileAtAndPixelAddress)
{
    Grid g;
    // The tile holding pixel (x, y) is row y/4, column x/4; for example, (11, 7) is row 1, column
    // 2.
    struct { int x, y, r, c; } hits[] = {{0, 0, 0, 0}, {11, 7, 1, 2}, {4, 3, 0, 1}, {7, 4, 1, 1}};
    for (auto& h : hits) EXPECT_EQ(TileAt(&g.im, h.x, h.y), &g.tiles[h.r][h.c]) << h.x << "," << h.y;
    EXPECT_EQ(TileAt(&g.im, -1, 0), nullptr);
    EXPECT_EQ(TileAt(&g.im, 12, 0), nullptr);
    EXPECT_EQ(TileAt(&g.im, 0, 8), nullptr);
    EXPECT_EQ(TileAt(nullptr, 0, 0), nullptr);
    const ImageTile* t = &g.tiles[1][2];
    // Row v lies v * rowBytes bytes in and column u lies u * 8 / 8 bytes in, giving data + 8 + 1.
    EXPECT_EQ(TilePixelAddress(&g.im, t, 1, 2), t->data + 2 * 4 + 1);
    // u = 4 equals tileWidth, so the offset falls outside the tile and no address is returned.
    EXPECT_EQ(TilePixelAddress(&g.im, t, 4, 0), nullptr);
    EXPECT_EQ(TilePixelAddress(&g.im, t, 0, -1), nullptr);

    GfxImage* strip = ImageAlloc(IMAGE_GREY, 5, 3, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(TileAt(strip, 4, 2), strip->tileRows[0]);
    EXPECT_EQ(TileAt(strip, 5, 0), nullptr);
    // A strip tile has no cache record, so it has no solid colour and always counts as valid.
    EXPECT_EQ(TileSolidColor(strip->tileRows[0]), nullptr);
    EXPECT_EQ(TileIsValid(strip->tileRows[0]), 1);
    ImageFree(strip);
}

// ---- rectangle transfer ------------------------------------------------------

TEST_F(TilesTest, GetRectClipsLeftOnOneBitImagesAtTheRightBit)
{
    GfxImage* im = ImageAlloc(IMAGE_BITS, 10, 2, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    ASSERT_NE(im, nullptr);
    uint8_t* p = im->tileRows[0]->data;
    p[0] = 0xA5;  // row 0: 1010 0101 10
    p[1] = 0x80;
    p[im->rowBytes] = 0xFF;  // row 1
    p[im->rowBytes + 1] = 0xC0;
    uint8_t buf[8];
    std::memset(buf, 0x00, sizeof buf);
    // w = 8 from x = -3: buffer rows 4 bytes apart; first three bits untouched.
    EXPECT_EQ(ImageGetRect(im, -3, 0, 8, 2, buf), 1);
    // From x = -3 the image bits land at buffer bit 3 onwards. One byte of row data is padded to
    // four, so row 1 starts at buf[4].
    EXPECT_EQ(buf[0], 0xA5 >> 3);
    EXPECT_EQ(buf[4], 0xFF >> 3);
    std::memset(buf, 0xFF, sizeof buf);
    EXPECT_EQ(ImageGetRect(im, -3, 0, 8, 1, buf), 1);
    // The three bits left of the image keep their 1s: 0xE0 | 0x14.
    EXPECT_EQ(buf[0], 0xE0 | (0xA5 >> 3));
    // Entirely to the right: nothing written.
    std::memset(buf, 0x5A, sizeof buf);
    // x = 10 equals the width: nothing falls inside, yet the call still reports success.
    EXPECT_EQ(ImageGetRect(im, 10, 0, 4, 1, buf), 1);
    EXPECT_EQ(buf[0], 0x5A);
    EXPECT_EQ(ImageGetRect(nullptr, 0, 0, 1, 1, buf), 0);
    EXPECT_EQ(ImageGetRect(im, 0, 0, 1, 1, nullptr), 0);
    ImageFree(im);
}

TEST_F(TilesTest, GetAndPutRectRoundTripAcrossTypes)
{
    struct Case { int type; int w, h; } cases[] = {
        {IMAGE_RGB, 7, 5}, {IMAGE_CMYK, 6, 4}, {IMAGE_GREY, 9, 3}, {IMAGE_MASK, 4, 4}, {IMAGE_BITS, 19, 3},
        {IMAGE_LAB, 5, 5}, {IMAGE_PAL4, 7, 3}, {IMAGE_PAL8, 6, 2},
    };
    for (const auto& c : cases) {
        GfxImage* im = ImageAlloc(c.type, c.w, c.h, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
        ASSERT_NE(im, nullptr) << c.type;
        int bits = im->bitsPerPixel;
        // Row length is the block's bytes rounded up to a multiple of 4. For example, 17 one-bit
        // pixels take 3 bytes and round up to 4.
        int rowLen = static_cast<int>(((static_cast<int64_t>(c.w - 2) * bits + 7) / 8 + 3) & ~3);
        std::vector<uint8_t> src(static_cast<size_t>(rowLen) * (c.h - 1));
        // Multiplying by 37 makes neighbouring bytes differ, so a shifted or dropped bit shows up.
        for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i * 37 + 11);
        // Put a (w - 2) x (h - 1) block at (1, 1), read it back, compare the pixel bits.
        ASSERT_EQ(ImagePutRect(im, 1, 1, c.w - 2, c.h - 1, rowLen, src.data(), 0), 1) << c.type;
        std::vector<uint8_t> back(src.size(), 0);
        ASSERT_EQ(ImageGetRect(im, 1, 1, c.w - 2, c.h - 1, back.data()), 1);
        int usedBits = (c.w - 2) * bits;
        for (int r = 0; r < c.h - 1; ++r) {
            for (int b = 0; b < usedBits; ++b) {
                // Bits are numbered from the row's start, most significant first, and only the
                // block's pixel bits are compared, so padding is ignored.
                int i = r * rowLen * 8 + b;
                int want = (src[i / 8] >> (7 - i % 8)) & 1, got = (back[i / 8] >> (7 - i % 8)) & 1;
                ASSERT_EQ(got, want) << "type " << c.type << " row " << r << " bit " << b;
            }
        }
        // Column 0 and row 0 stay as they were (zero).
        std::vector<uint8_t> edge(64, 0xEE);
        ASSERT_EQ(ImageGetRect(im, 0, 0, 1, c.h, edge.data()), 1);
        int edgeRow = ((bits + 7) / 8 + 3) & ~3;
        // Only the first pixel's leading bits, at most one byte's worth, are checked in each row.
        for (int r = 0; r < c.h; ++r) EXPECT_EQ(edge[r * edgeRow] >> (8 - std::min(bits, 8)), 0) << c.type << " row " << r;
        ImageFree(im);
    }
}

TEST_F(TilesTest, PutRectArgumentsAndFourBitIgnoresMasks)
{
    GfxImage* im = ImageAlloc(IMAGE_PAL4, 8, 2, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    ASSERT_NE(im, nullptr);
    GfxImage* mask = ImageAlloc(IMAGE_MASK, 8, 2, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);  // all zero
    GfxRect mr = im->bounds;
    // Installs the all-zero mask over the whole image; the expected bytes below show the four-bit
    // write ignoring it.
    ImageSetMask(nullptr, nullptr, im, mask, &mr);
    uint8_t px[4] = {0x12, 0x34, 0, 0};
    // At four bits per pixel, x = 2 starts at byte 1, so 0x12 and 0x34 fill bytes 1 and 2 of row
    // 1.
    EXPECT_EQ(ImagePutRect(im, 2, 1, 4, 1, 4, px, 0), 1);
    const uint8_t* row1 = im->tileRows[0]->data + im->rowBytes;
    EXPECT_EQ(row1[0], 0x00);
    EXPECT_EQ(row1[1], 0x12);
    EXPECT_EQ(row1[2], 0x34);
    EXPECT_EQ(row1[3], 0x00);
    EXPECT_EQ(ImagePutRect(nullptr, 0, 0, 1, 1, 4, px, 0), 0);
    // A negative x is rejected here, while ImageGetRect accepts one and clips it.
    EXPECT_EQ(ImagePutRect(im, -1, 0, 1, 1, 4, px, 0), 0);
    EXPECT_EQ(ImagePutRect(im, 0, 0, 0, 1, 4, px, 0), 0);
    EXPECT_EQ(ImagePutRect(im, 0, 0, 1, 1, 4, nullptr, 0), 0);
    ImageFree(im);
}

TEST_F(TilesTest, PutRectPastTheEdgeOrWithAModeGoesThroughTheMerge)
{
    GfxImage* im = ImageAlloc(IMAGE_GREY, 4, 1, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    ASSERT_NE(im, nullptr);
    uint8_t* p = im->tileRows[0]->data;
    p[0] = 10;
    p[1] = 20;
    p[2] = 30;
    p[3] = 40;
    uint8_t src[8] = {200, 201, 202, 203, 204, 205, 0, 0};
    // Reaches 2 pixels past the right edge: only the inside part is written.
    EXPECT_EQ(ImagePutRect(im, 2, 0, 4, 1, 8, src, 0), 1);
    EXPECT_EQ(p[0], 10);
    EXPECT_EQ(p[1], 20);
    EXPECT_EQ(p[2], 200);
    EXPECT_EQ(p[3], 201);
    // Mode 9 (multiply) inside the image multiplies through the merge.
    uint8_t half[4] = {128, 128, 255, 0};
    EXPECT_EQ(ImagePutRect(im, 0, 0, 4, 1, 4, half, MergeMultiply), 1);
    // Roughly dst * src / 255: 10 * 128 / 255 is about 5, and 20 * 128 / 255 about 10. NEAR allows
    // rounding either way.
    EXPECT_NEAR(p[0], 5, 1);
    EXPECT_NEAR(p[1], 10, 1);
    EXPECT_EQ(p[2], 200);
    EXPECT_EQ(p[3], 0);
    ImageFree(im);
}

TEST_F(TilesTest, BitRowCopyChangesOnlyTheRun)
{
    const uint8_t src[4] = {0xB7, 0x3C, 0xE1, 0x5A};
    for (int srcBit = 0; srcBit < 8; ++srcBit) {
        for (int dstBit = 0; dstBit < 8; ++dstBit) {
            // A count of 20 from bit 7 reaches bit 26, so runs cross up to four byte boundaries.
            for (int count : {1, 5, 8, 13, 20}) {
                uint8_t dst[5];
                // 0x96 mixes 0s and 1s, so an untouched bit that changes shows up whichever value
                // is written.
                std::memset(dst, 0x96, sizeof dst);
                BitRowCopy(dst, dstBit, src, srcBit, count);
                for (int i = 0; i < 40; ++i) {
                    int got = (dst[i / 8] >> (7 - i % 8)) & 1;
                    int want;
                    if (i >= dstBit && i < dstBit + count) {
                        // Destination bit i takes source bit srcBit + (i - dstBit); the largest is
                        // 7 + 19 = 26, still inside src.
                        int s = srcBit + i - dstBit;
                        want = (src[s / 8] >> (7 - s % 8)) & 1;
                    } else {
                        want = (0x96 >> (7 - i % 8)) & 1;
                    }
                    ASSERT_EQ(got, want) << srcBit << " " << dstBit << " " << count << " bit " << i;
                }
            }
        }
    }
}

}  // namespace
