// Ornavel's block defaults and geometry, the area fractions, and the memory budget it tells the
// host.
#include <gtest/gtest.h>

#include <string.h>

#include "filters/ornavel.h"
#include "ornavel_support.h"

namespace {

TEST(OrnavelBlock, DefaultsOnAFilterArea) {
    FilterRecord rec = {};
    // The 300 x 120 size comes from 320 - 20 and 130 - 10, which reads the rectangle's four values
    // as top, left, bottom and right.
    rec.filterRect = Rect16{10, 20, 130, 320};  // 300 x 120
    OrnavelParams b;
    // The 0xAB fill leaves a visible pattern in any field OrnavelDefaults does not write, so each
    // expectation below shows that the field was set.
    memset(&b, 0xAB, sizeof b);
    OrnavelDefaults(&rec, &b);
    EXPECT_EQ(b.symmetryType, 8u);
    EXPECT_EQ(b.blendMode, 1);
    EXPECT_EQ(b.opacity, 100u);
    EXPECT_EQ(b.sourceKind, 2u);
    EXPECT_EQ(b.sourceWidth, 300);
    EXPECT_EQ(b.sourceHeight, 120);
    EXPECT_EQ(b.filterWidth, 300);
    EXPECT_EQ(b.filterHeight, 120);
    // Side 40, centre (150, 60).
    EXPECT_EQ(b.tileBox.left, 130);
    // The side is min(300, 120) / 3 = 40, so top = 60 - 20 and bottom = 60 + 20.
    EXPECT_EQ(b.tileBox.top, 40);
    EXPECT_EQ(b.tileBox.right, 170);
    EXPECT_EQ(b.tileBox.bottom, 80);
    EXPECT_EQ(b.tilePosition.x, 130);
    EXPECT_EQ(b.tilePosition.y, 40);
    EXPECT_EQ(b.tileSize.height, 40);
    EXPECT_EQ(b.tileSize.width, 40);
    EXPECT_EQ(b.tileSize.widthCopy, 40);
    EXPECT_EQ(b.tileSize.zero, 0);
    // The aspect is height over width: 120 / 300 = 0.4.
    EXPECT_DOUBLE_EQ(b.aspect, 0.4);
    // The fractions go top, left, bottom, right, each divided by the matching dimension, for
    // example 130 / 300 for the left edge; slot 4 stays 0.
    EXPECT_DOUBLE_EQ(b.areaFractions[0], 40.0 / 120);
    EXPECT_DOUBLE_EQ(b.areaFractions[1], 130.0 / 300);
    EXPECT_DOUBLE_EQ(b.areaFractions[2], 80.0 / 120);
    EXPECT_DOUBLE_EQ(b.areaFractions[3], 170.0 / 300);
    EXPECT_EQ(b.areaFractions[4], 0);
    EXPECT_EQ(b.featherPixels, 0);
    EXPECT_EQ(b.featherPercent, 0u);
    EXPECT_EQ(b.offsetFractions[0], 0);
    EXPECT_EQ(b.offsetFractions[1], 0);
    EXPECT_EQ(b.tileOffset.x, 0);
    EXPECT_EQ(b.continuousPreview, 0u);
    EXPECT_EQ(b.showTile, 1u);
    EXPECT_EQ(b.showFeatherBoundary, 1u);
    EXPECT_EQ(b.outlineValid, 0u);
    EXPECT_EQ(b.areaSmaller, 0u);
}

TEST(OrnavelBlock, GeometryOfAFileAreaAndFractions) {
    OrnavelParams b = {};
    b.sourceKind = 1;
    b.sourceWidth = 600;
    b.sourceHeight = 400;
    b.sourceArea = OrnavelRect{150, 100, 450, 300};
    b.outlineValid = 1;
    OrnavelDefaultGeometry(&b);
    // Side min(200, 300) / 3 = 66, centre (300, 200).
    EXPECT_EQ(b.tileSize.width, 66);
    EXPECT_EQ(b.tilePosition.x, 267);
    EXPECT_EQ(b.tilePosition.y, 167);
    EXPECT_EQ(b.tileBox.right, 333);
    EXPECT_DOUBLE_EQ(b.areaFractions[1], 267.0 / 600);
    EXPECT_DOUBLE_EQ(b.areaFractions[2], 233.0 / 400);
    // OrnavelDefaultGeometry clears outlineValid even though it was set to 1 before the call.
    EXPECT_EQ(b.outlineValid, 0u);

    // An empty source gives no fractions out of a division by nothing.
    OrnavelParams empty = {};
    OrnavelDefaultGeometry(&empty);
    EXPECT_EQ(empty.tileSize.width, 0);
    EXPECT_EQ(empty.aspect, 0);
    EXPECT_EQ(empty.areaFractions[2], 0);

    // With width 200 and height 100, the vertical values are divided by 100 and the horizontal
    // ones by 200; the fifth value passes through unchanged.
    const double box[5] = {10, 30, 50, 90, 0.25};
    double f[5], back[5];
    AreaToFractions(box, f, 200, 100);
    EXPECT_DOUBLE_EQ(f[0], 0.1);
    EXPECT_DOUBLE_EQ(f[1], 0.15);
    EXPECT_DOUBLE_EQ(f[2], 0.5);
    EXPECT_DOUBLE_EQ(f[3], 0.45);
    EXPECT_DOUBLE_EQ(f[4], 0.25);
    // AreaFromFractions multiplies the same dimensions back, so the round trip returns the box
    // exactly.
    AreaFromFractions(f, back, 200, 100);
    for (int i = 0; i < 5; ++i) EXPECT_DOUBLE_EQ(back[i], box[i]) << i;

    OrnavelParams flip = {};
    flip.areaFractions[0] = 0.25;
    flip.areaFractions[2] = 0.5;
    flip.areaFractions[1] = 0.125;
    // The flip mirrors the vertical pair about 1 and swaps it: top = 1 - 0.5 (old bottom) and
    // bottom = 1 - 0.25 (old top); slot 1 is left alone.
    OrnavelFlipArea(&flip);
    EXPECT_DOUBLE_EQ(flip.areaFractions[0], 0.5);
    EXPECT_DOUBLE_EQ(flip.areaFractions[2], 0.75);
    EXPECT_DOUBLE_EQ(flip.areaFractions[1], 0.125);
}

TEST(OrnavelBudget, WhatTheHostKeeps) {
    struct Case {
        const char* what;
        uint64_t largestFree;
        int32_t maxSpace;
        int mode, w, h;
        int32_t space;
    };
    // In the two small-image cases the result is maxSpace less one row and the whole image, at one
    // byte per pixel for mode 1 and four for mode 4: for 10 x 10 in mode 4 that is 40 + 400.
    const Case cases[] = {
        {"no free memory and no maxSpace: the floor", 0, 0, 3, 1000, 1000, 2459776},
        {"11 MB for a 1000 x 1000 RGB area", 0, 11534336, 3, 1000, 1000, 10220616},
        {"11 MB: the image is less than the reserve", 0, 11534336, 1, 100, 100, 11534336 - 100 - 10000},
        {"a CMYK image smaller than the reserve", 0, 2600000, 4, 10, 10, 2600000 - 40 - 400},
        {"free memory above maxSpace: never more than maxSpace", 13569808, 8000000, 3, 1000, 1000, 8000000},
        {"free memory below maxSpace: maxSpace counts", 1000000, 11534336, 3, 1000, 1000, 10220616},
        {"85% of a 32-bit free size no longer wraps", 0xFFFFFFFFull, 536870912, 3, 6000, 4000, 536870912},
        {"a free size beyond 32 bits", 0x40000000000ull, 536870912, 4, 100, 100, 536870912},
        {"maxSpace below the floor: the floor", 0xFFFFFFFFull, 1000000, 3, 100, 100, 2459776},
        {"an unknown mode counts no bytes", 0, 11534336, 9, 1000, 1000, 11534336},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OrnavelBufferSpace(c.largestFree, c.maxSpace, c.mode, c.w, c.h), c.space) << c.what;
}

// g_asked starts at 1, so reading 0 afterwards shows that the compaction was called and asked for
// 0 bytes.
uint64_t g_free = 0;
uint64_t g_asked = 1;
// The fake compaction records the requested size and reports g_free as the largest free block.
uint64_t FakeCompact(uint64_t bytes) {
    g_asked = bytes;
    return g_free;
}

TEST(OrnavelBudget, SetsTheCurrentRecordThroughTheCompaction) {
    RecordingHost host;
    host.rec.imageMode = 3;
    host.rec.filterRect = Rect16{0, 0, 1000, 1000};
    host.rec.maxSpace = 11534336;
    OrnavelSetCompact(FakeCompact);
    g_free = 0;
    g_ornavel.globalMemory = 0;
    // OrnavelBudget writes the same space both into the host's record and into g_ornavel.budget,
    // and sets globalMemory. The value matches the table's 1000 x 1000 RGB case.
    EXPECT_EQ(OrnavelBudget(), 0);
    EXPECT_EQ(g_asked, 0u);
    EXPECT_EQ(host.rec.bufferSpace, 10220616);
    EXPECT_EQ(g_ornavel.budget, 10220616);
    EXPECT_EQ(g_ornavel.globalMemory, 1);
    g_free = 0xFFFFFFFFull;
    host.rec.maxSpace = 64 << 20;
    OrnavelBudget();
    // With a 32-bit free size above the 64 MB maxSpace, the space is maxSpace, as in the table's
    // "never more than maxSpace" case.
    EXPECT_EQ(host.rec.bufferSpace, 64 << 20);
    // Removing the seam keeps later tests from using the fake.
    OrnavelSetCompact(nullptr);
}

}  // namespace
