// Ornavel's tile engine: where each output row starts in the tile, offsets and origin, the block's
// settings in and out, its memory, the row renderer over a whole area against a reference that
// places every tile pixel, and the pixel block utilities.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "filters/ornavel.h"
#include "filters/tileblend.h"
#include "filters/tileengine.h"
#include "ornavel_support.h"

namespace {

// The module's engine made, with a tile of the picture's size in the mode filled from it;
// destroyed with the object.
struct ModuleTile {
    TileEngine* e;
    ModuleTile(const Picture& tile, int16_t mode) {
        TileEngineCreate();
        e = OrnavelEngine();
        // With global memory off, an allocation reports 0 yet leaves nothing to lock, as
        // TileBufferAlloc does below, and the copy would have no pointer.
        g_ornavel.globalMemory = 1;
        e->width = tile.width;
        e->height = tile.height;
        e->mode = mode;
        // Each tile row is padded to a multiple of four bytes: a 7-pixel, 3-byte tile has 21 bytes
        // of pixels in a row of 24.
        e->rowBytes = (tile.width * tile.bytes + 3) & ~3;
        EXPECT_EQ(TileEngineAlloc(e), 0);
        uint8_t* p = TileBufferLock(e);
        // Each picture row goes to the start of its padded row; the bytes past the picture's
        // stride are left as allocated.
        for (int y = 0; y < tile.height; ++y) memcpy(p + y * e->rowBytes, tile.At(0, y), size_t(tile.Stride()));
        TileBufferUnlock(e);
    }
    ~ModuleTile() { TileEngineDestroy(); }
};

TEST(TileEngineMap, RowsAndColumnsOfTheFirstPixel) {
    struct Case {
        const char* what;
        int w, h, originX, originY, shift, y, column, row;
    };
    // The row is y minus origin y, wrapped into the tile, and the column is minus origin x, moved
    // back by the shift for each whole tile height passed: origin y 3 at y 0 gives (0 - 3) mod 10
    // = 7; origin x 47 gives -47 mod 20 = 13; with shift 5, y 25 is band 2 and row 5, so the
    // column is -10 mod 20 = 10; y 0 with origin 4 is band -1, row 6, column 5.
    const Case cases[] = {
        {"origin y 3, row 0", 20, 10, 0, 3, 0, 0, 0, 7},
        {"origin y 3, row 3", 20, 10, 0, 3, 0, 3, 0, 0},
        {"origin y 3, row 12", 20, 10, 0, 3, 0, 12, 0, 9},
        {"origin y 3, row 13", 20, 10, 0, 3, 0, 13, 0, 0},
        {"origin x 7", 20, 10, 7, 0, 0, 0, 13, 0},
        {"origin x -7", 20, 10, -7, 0, 0, 0, 7, 0},
        {"origin x 47 wraps", 20, 10, 47, 0, 0, 0, 13, 0},
        {"shift 5, rows 0-9", 20, 10, 0, 0, 5, 9, 0, 9},
        {"shift 5, rows 10-19", 20, 10, 0, 0, 5, 10, 15, 0},
        {"shift 5, row 19", 20, 10, 0, 0, 5, 19, 15, 9},
        {"shift 5, rows 20-29", 20, 10, 0, 0, 5, 25, 10, 5},
        {"shift 5, above the origin", 20, 10, 0, 4, 5, 0, 5, 6},
        {"a tile of no size", 0, 0, 3, 3, 0, 5, 0, 0},
    };
    for (const Case& c : cases) {
        TileEngine e = {};
        e.width = c.w;
        e.height = c.h;
        e.originX = c.originX;
        e.originY = c.originY;
        e.rowShift = c.shift;
        // Starting both at -1 shows the map writes them even for a tile of no size, where both
        // come back 0.
        int32_t column = -1, row = -1;
        TileEngineMap(&e, c.y, &column, &row);
        EXPECT_EQ(column, c.column) << c.what;
        EXPECT_EQ(row, c.row) << c.what;
    }
}

TEST(TileEngineOffsets, FractionsWrapOriginAndMoves) {
    TileEngine e = {};
    TileEngineInit(&e, 4, 5);
    EXPECT_EQ(e.opacity, 100);
    EXPECT_EQ(e.blendMode, 1);
    e.width = e.height = 20;
    e.offsetX = -3;
    e.offsetY = 25;
    // Wrapping brings each offset into 0..size-1: on a 20 by 20 tile, -3 becomes 17 and 25 becomes
    // 5.
    TileEngineWrapOffsets(&e);
    EXPECT_EQ(e.offsetX, 17);
    EXPECT_EQ(e.offsetY, 5);
    // The origin is the given point plus the wrapped offsets: 100 + 17 and 200 + 5.
    TileEngineSetOrigin(&e, 100, 200);
    EXPECT_EQ(e.originX, 117);
    EXPECT_EQ(e.originY, 205);
    // Moving adds to the offsets without wrapping them again: 17 - 20 gives -3 and 5 + 3 gives 8.
    TileEngineMoveOffsets(&e, -20, 3);
    EXPECT_EQ(e.offsetX, -3);
    EXPECT_EQ(e.offsetY, 8);

    struct Case {
        double fx, fy;
        int x, y;
    };
    e.filterWidth = 300;
    e.filterHeight = 200;
    // Fractions scale by the filter size and truncate toward zero: 0.999 x 300 = 299.7 gives 299,
    // -0.0099 x 300 = -2.97 gives -2 and 0.0049 x 200 = 0.98 gives 0; products far out of range
    // give 0.
    for (const Case& c : {Case{0.1234, -0.5, 37, -100}, Case{0.999, 0.0049, 299, 0}, Case{-0.0099, 1.5, -2, 300},
                          Case{1e300, -1e300, 0, 0}}) {
        TileEngineSetOffsetFractions(&e, c.fx, c.fy);
        EXPECT_EQ(e.offsetX, c.x) << c.fx;
        EXPECT_EQ(e.offsetY, c.y) << c.fy;
    }
}

TEST(TileEngineParams, OpacityFromABlockStaysInItsRange) {
    struct Case {
        uint32_t opacity;
        int kept;
    };
    // Opacity is clamped to 1..100: 0 keeps 1, and anything above 100, up to values near the top
    // of 32 bits, keeps 100.
    for (const Case& c : {Case{0, 1}, Case{1, 1}, Case{55, 55}, Case{100, 100}, Case{101, 100}, Case{250, 100},
                          Case{4000000000u, 100}}) {
        OrnavelParams block = {};
        block.opacity = c.opacity;
        block.blendMode = 6;
        block.tilePosition = OrnavelPoint{30, 40};
        block.offsetFractions[0] = 0.1;
        block.offsetFractions[1] = -0.25;
        TileEngine e = {};
        e.filterWidth = 200;
        e.filterHeight = 100;
        TileEngineLoadParams(&e, &block);
        EXPECT_EQ(e.opacity, c.kept) << c.opacity;
        EXPECT_EQ(e.blendMode, 6);
        // The fractions give offsets 0.1 x 200 = 20 and -0.25 x 100 = -25, and the origin is the
        // tile position plus them: 30 + 20 and 40 - 25.
        EXPECT_EQ(e.offsetX, 20);
        EXPECT_EQ(e.offsetY, -25);
        EXPECT_EQ(e.originX, 50);
        EXPECT_EQ(e.originY, 15);
        // The weight the renderer passes moves from the tile to the source as opacity falls.
        const int d = TileBlendDistance(e.opacity);
        EXPECT_GE(d, 0);
        // Opacity never falls below 1, so the distance tops out at 99 x 255 / 100 = 252.
        EXPECT_LE(d, 252) << c.opacity;
        EXPECT_EQ(d, (100 - c.kept) * 255 / 100);
    }
    // A block opacity of 250 renders as 100: the tile itself under Normal.
    const Picture tile = RandomPicture(7, 3, 3, 2);
    ModuleTile t(tile, 3);
    OrnavelParams block = {};
    block.opacity = 250;
    block.blendMode = kTileBlendNormal;
    // The filter is 7 pixels wide like the tile, so the 21-byte row spans exactly one tile row.
    t.e->filterWidth = 7;
    TileEngineLoadParams(t.e, &block);
    std::vector<uint8_t> src(21, 9), dst(21, 0);
    TileBufferLock(t.e);
    TileRenderRow(t.e, src.data(), dst.data(), 0, 1, 3);
    TileBufferUnlock(t.e);
    EXPECT_EQ(memcmp(dst.data(), tile.At(0, 1), 21), 0);

    // Stored back: the blend, the opacity and the offsets with their fractions.
    TileEngine e = {};
    e.filterWidth = 200;
    e.filterHeight = 50;
    e.offsetX = 30;
    e.offsetY = 5;
    e.opacity = 40;
    e.blendMode = 9;
    OrnavelParams out = {};
    // The stored fractions are the offsets over the filter size: 30 / 200 = 0.15 and 5 / 50 = 0.1.
    TileEngineStoreParams(&e, &out);
    EXPECT_EQ(out.opacity, 40u);
    EXPECT_EQ(out.blendMode, 9);
    EXPECT_EQ(out.tileOffset.x, 30);
    EXPECT_EQ(out.tileOffset.y, 5);
    EXPECT_DOUBLE_EQ(out.offsetFractions[0], 0.15);
    EXPECT_DOUBLE_EQ(out.offsetFractions[1], 0.1);
}

TEST(TileEngineMemory, GlobalBlocksOnlyAfterTheBudget) {
    TileBuffer b;
    TileBufferInit(&b);
    EXPECT_EQ(b.kind, kTileMemoryNone);
    b.planes = 3;
    b.pixelCount = 100;
    // With global memory off, the allocation still reports 0 but leaves nothing to lock.
    g_ornavel.globalMemory = 0;
    EXPECT_EQ(TileBufferAlloc(&b), 0);
    EXPECT_EQ(TileBufferLock(&b), nullptr);

    g_ornavel.globalMemory = 1;
    ASSERT_EQ(TileBufferAlloc(&b), 0);
    EXPECT_EQ(b.kind, kTileMemoryGlobal);
    uint8_t* p = TileBufferLock(&b);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(b.locked, 1);
    // The block holds planes x pixelCount = 300 bytes, all zero when first locked.
    for (int i = 0; i < 300; ++i) ASSERT_EQ(p[i], 0);
    TileBufferUnlock(&b);
    EXPECT_EQ(b.locked, 0);
    // Freeing sets the kind back to none, after which a lock gives null again.
    TileBufferFree(&b);
    EXPECT_EQ(b.kind, kTileMemoryNone);
    EXPECT_EQ(TileBufferLock(&b), nullptr);

    // More than one block can hold: no memory, nothing held.
    TileEngine e = {};
    TileBufferInit(&e);
    // 65536 x 40000 = 2,621,440,000 bytes; the engine comes back with no memory kind.
    e.rowBytes = 65536;
    e.height = 40000;
    EXPECT_EQ(TileEngineAlloc(&e), -108);
    EXPECT_EQ(e.kind, kTileMemoryNone);
    // A negative size fails with the same -108.
    EXPECT_EQ(OrnavelBufferAlloc(-1, &e), -108);
}

// The host's side of a run over a whole filter area: rows delivered one at a time until the
// module empties the rectangles.
struct RowHost {
    RecordingHost host;
    Picture image, out;
    int calls = 0;
    RowHost(const Picture& picture, int16_t mode) : image(picture), out(picture) {
        host.rec.imageMode = mode;
        // Rectangles are top, left, bottom, right: the filter area is the whole picture, and the
        // first output and input rectangles cover row 0 only.
        host.rec.filterRect = Rect16{0, 0, int16(picture.height), int16(picture.width)};
        host.rec.outRect = Rect16{0, 0, 1, int16(picture.width)};
        host.rec.inRect = host.rec.outRect;
    }
    int Run(int stopAfter = 1 << 30) {
        std::vector<uint8_t> in, row;
        // The module moves the rectangles on after each row and empties them after the last, which
        // ends the loop; stopAfter caps the calls if that never happens.
        while (host.rec.outRect.bottom > host.rec.outRect.top && calls < stopAfter) {
            const int y = host.rec.outRect.top;
            // Each call gets fresh copies of the source row and of the output row so far, and the
            // output row is copied back even when the call fails.
            in.assign(image.At(0, y), image.At(0, y) + image.Stride());
            row.assign(out.At(0, y), out.At(0, y) + out.Stride());
            host.rec.inData = in.data();
            host.rec.outData = row.data();
            ++calls;
            const int r = OrnavelRenderRow(&host.rec);
            memcpy(out.At(0, y), row.data(), row.size());
            // The first non-zero result ends the run and is returned as it is.
            if (r != 0) return r;
        }
        return 0;
    }
};

TEST(TileRendering, EveryRowAgainstTheReference) {
    struct Case {
        int16_t layout;
        int mode, opacity, ox, oy, shift, tw, th;
    };
    const Case cases[] = {
        {3, kTileBlendNormal, 100, 0, 0, 0, 9, 7},   {3, kTileBlendNormal, 100, 13, -4, 0, 9, 7},
        {1, kTileBlendNormal, 100, -5, 22, 3, 11, 6}, {4, kTileBlendNormal, 100, 2, 3, 0, 5, 5},
        {3, kTileBlendColor, 100, 7, 1, 4, 8, 9},    {3, kTileBlendLuminosity, 60, 1, 2, 0, 12, 4},
        {4, kTileBlendMultiply, 35, -9, -9, 0, 6, 6}, {1, kTileBlendScreen, 1, 3, 0, 5, 10, 3},
        {3, kTileBlendDarken, 99, 0, 5, 0, 17, 2},   {3, kTileBlendHue, 50, 4, 4, 9, 13, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " layout " + std::to_string(c.layout));
        // Layout 1 has one byte per pixel, layout 3 has three and layout 4 has four.
        const int bytes = c.layout == 1 ? 1 : c.layout == 3 ? 3 : 4;
        const Picture tile = RandomPicture(c.tw, c.th, bytes, uint32_t(c.mode + 7 * c.tw));
        const Picture image = RandomPicture(37, 23, bytes, uint32_t(c.mode * 3 + c.layout));
        ModuleTile t(tile, c.layout);
        TileEngine* e = t.e;
        e->filterWidth = image.width;
        e->filterHeight = image.height;
        e->originX = c.ox;
        e->originY = c.oy;
        e->rowShift = c.shift;
        TileEngineSetBlend(e, c.opacity, c.mode);
        RowHost host(image, c.layout);
        // Progress starts at 0 of 40, and each row then reports its own index against that total.
        g_ornavel.progressDone = 0;
        g_ornavel.progressTotal = 40;
        EXPECT_EQ(host.Run(), 0);
        // One call per image row: 23 calls for the 37 by 23 picture.
        EXPECT_EQ(host.calls, image.height);
        // LayTile places every tile pixel itself, so equality means the row renderer's wrapping
        // and blending agree with it on each pixel.
        EXPECT_TRUE(host.out.pixels == LayTile(image, tile, c.mode, c.opacity, c.ox, c.oy, c.shift).pixels);
        // After the last row both rectangles are empty; every row was reported.
        EXPECT_EQ(host.host.rec.inRect.bottom - host.host.rec.inRect.top, 0);
        EXPECT_EQ(host.host.rec.outRect.right, 0);
        ASSERT_EQ(host.host.progress.size(), size_t(image.height));
        EXPECT_EQ(host.host.progress.front(), std::make_pair(0, 40));
        EXPECT_EQ(host.host.progress.back(), std::make_pair(image.height - 1, 40));
    }
}

TEST(TileRendering, ModesOutsideTheListAbortAndMissingTiles) {
    const Picture tile = RandomPicture(5, 4, 3, 1);
    const Picture image = RandomPicture(12, 6, 3, 2);
    // 0, 10 and -1 lie outside modes 1 to 9, yet each run still visits every row and returns 0.
    for (int mode : {0, 10, -1}) {
        ModuleTile t(tile, 3);
        t.e->filterWidth = image.width;
        t.e->filterHeight = image.height;
        TileEngineSetBlend(t.e, 100, mode);
        RowHost host(image, 3);
        EXPECT_EQ(host.Run(), 0) << mode;
        EXPECT_EQ(host.calls, image.height);
        EXPECT_TRUE(host.out.pixels == image.pixels) << mode;  // the rows as the host gave them
    }
    // The host asks to stop: 1, and the rectangles stay where they were.
    {
        ModuleTile t(tile, 3);
        t.e->filterWidth = image.width;
        RowHost host(image, 3);
        // The host reports an abort from row 2, so the third call returns 1 and the loop stops
        // after it.
        host.host.abortFrom = 2;
        EXPECT_EQ(host.Run(), 1);
        EXPECT_EQ(host.calls, 3);
        EXPECT_EQ(host.host.rec.outRect.top, 2);
        EXPECT_EQ(host.host.rec.inRect.top, 2);
    }
    // A tile that gives no pointer: no memory.
    {
        // The engine is created but never allocated, and the run ends with -108.
        TileEngineCreate();
        OrnavelEngine()->filterWidth = image.width;
        RowHost host(image, 3);
        EXPECT_EQ(host.Run(), -108);
        TileEngineDestroy();
    }
}

TEST(PixelBlocks, FlipInvertAndSwap) {
    std::vector<uint8_t> rows = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    // Three rows of 3 bytes: the order reverses, with the middle row staying in place.
    EXPECT_EQ(FlipRows(rows.data(), 3, 3), 1);
    EXPECT_EQ(rows, (std::vector<uint8_t>{7, 8, 9, 4, 5, 6, 1, 2, 3}));
    // With a count of 2 only the first two rows swap; the third is untouched.
    EXPECT_EQ(FlipRows(rows.data(), 3, 2), 1);
    EXPECT_EQ(rows, (std::vector<uint8_t>{4, 5, 6, 7, 8, 9, 1, 2, 3}));
    // A single row has nothing to swap and still returns 1.
    EXPECT_EQ(FlipRows(rows.data(), 3, 1), 1);
    // The first eight bytes become 255 minus themselves, so 4 becomes 251, and the ninth stays 3.
    EXPECT_EQ(InvertBytes(rows.data(), 4, 2), 1);
    EXPECT_EQ(rows, (std::vector<uint8_t>{251, 250, 249, 248, 247, 246, 254, 253, 3}));
    std::vector<uint8_t> rgb = {1, 2, 3, 4, 5, 6, 0xEE, 0xEE, 7, 8, 9, 10, 11, 12, 0xEE, 0xEE};
    // Two rows of eight bytes, each holding two three-byte pixels and then two padding bytes:
    // bytes 0 and 2 of each pixel trade places, and the 0xEE padding is untouched.
    SwapRedBlue(rgb.data(), 8, 2, 2);
    EXPECT_EQ(rgb, (std::vector<uint8_t>{3, 2, 1, 6, 5, 4, 0xEE, 0xEE, 9, 8, 7, 12, 11, 10, 0xEE, 0xEE}));
}

}  // namespace
