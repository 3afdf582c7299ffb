// Scaled-merge row fetchers and steppers.
#include <gtest/gtest.h>

#include "gfx/core/engine.h"
#include "gfx/core/image.h"
#include "gfx/kernels/scalefetch.h"
#include "gfx/kernels/scalerow.h"

#include <cstring>
#include <vector>

namespace {

class ScaleFetch : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(EngineInit(), 1); }
    void TearDown() override { EngineTerm(); }
};

GfxImage* RowImage(int type, const std::vector<uint8_t>& bytes, int width)
{
    GfxImage* im = ImageAlloc(type, width, 1, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    if (im) std::memcpy(im->tileRows[0]->data, bytes.data(), bytes.size());
    return im;
}

// Start pixel and error of output column j0 (as the steppers compute them).
void Start(int j0, int sw, int dw, int* x, int* e)
{
    *x = j0 * sw / dw;
    *e = dw - (j0 * sw) % dw;
}

TEST_F(ScaleFetch, NearestPicksTheSourcePixelUnderTheRightEnd)
{
    const std::vector<uint8_t> src = {10, 20, 30, 40, 50};
    struct Case { int sw, dw, j0, count; std::vector<int> want; } cases[] = {
        {2, 5, 0, 5, {10, 10, 20, 20, 20}},
        {5, 2, 0, 2, {30, 50}},
        {2, 5, 3, 2, {20, 20}},  // starting mid-way keeps the same grid
        {5, 5, 1, 3, {20, 30, 40}},
    };
    GfxImage* im = RowImage(IMAGE_GREY, src, 5);
    for (const auto& c : cases) {
        int x, e;
        Start(c.j0, c.sw, c.dw, &x, &e);
        std::vector<uint8_t> fromRow(c.count), fromImage(c.count);
        ASSERT_EQ(FetchNearest8(fromRow.data(), 0, src.data() + x, 0, c.dw, c.sw, c.count, nullptr, x, 0, e), 1);
        ASSERT_EQ(FetchNearest8(fromImage.data(), 0, nullptr, 0, c.dw, c.sw, c.count, im, x, 0, e), 1);
        EXPECT_EQ(std::vector<int>(fromRow.begin(), fromRow.end()), c.want) << c.sw << "->" << c.dw;
        EXPECT_EQ(fromImage, fromRow);
    }
    // Reading past the image's right edge fails.
    uint8_t out[8];
    EXPECT_EQ(FetchNearest8(out, 0, nullptr, 0, 1, 1, 3, im, 3, 0, 1), 0);
    ImageFree(im);
}

TEST_F(ScaleFetch, NearestOneBitAtBitOffsets)
{
    // Source bits 1 0 1 1 0 0 1 0 starting at bit 3 of the row in memory.
    const uint8_t row[2] = {0x16, 0x40};  // 0001 0110 0100 0000 -> bits 3..10 = 1 0 1 1 0 0 1 0
    uint8_t out[2] = {0xFF, 0xFF};
    // 1:1 copy of 8 bits to destination bit 2.
    ASSERT_EQ(FetchNearest1(out, 2, row, 3, 1, 1, 8, nullptr, 0, 0, 1), 1);
    EXPECT_EQ(out[0], 0xC0 | (0xB2 >> 2));
    EXPECT_EQ(out[1], static_cast<uint8_t>((0xB2 << 6) | 0x3F));
    // From the image: the bit of the pixel within the tile row.
    GfxImage* im = RowImage(IMAGE_BITS, {0x16, 0x40}, 16);
    uint8_t img[1] = {0};
    ASSERT_EQ(FetchNearest1(img, 0, nullptr, 0, 1, 1, 8, im, 3, 0, 1), 1);
    EXPECT_EQ(img[0], 0xB2);
    ImageFree(im);
}

TEST_F(ScaleFetch, ReduceAveragesOverlaps)
{
    int32_t table[256];
    BuildWeightTable(table, 2);
    EXPECT_EQ(table[0], 0);
    EXPECT_EQ(table[255], 510);
    const std::vector<uint8_t> p = {10, 20, 30, 40, 200};
    uint8_t out[2];
    ASSERT_EQ(ReduceRow8(table, out, 2, p.data(), 5, 2, nullptr, 0, 0, 2), 1);
    EXPECT_EQ(out[0], (2 * 10 + 2 * 20 + 30) / 5);
    EXPECT_EQ(out[1], (30 + 2 * 40 + 2 * 200) / 5);
    // Three-byte pixels from the image give the same per channel.
    std::vector<uint8_t> rgb;
    for (uint8_t v : p) rgb.insert(rgb.end(), {v, static_cast<uint8_t>(255 - v), static_cast<uint8_t>(v / 2)});
    GfxImage* im = RowImage(IMAGE_RGB, rgb, 5);
    uint8_t o3[6];
    ASSERT_EQ(ReduceRow24(table, o3, 2, nullptr, 5, 2, im, 0, 0, 2), 1);
    EXPECT_EQ(o3[0], out[0]);
    EXPECT_EQ(o3[1], (2 * 245 + 2 * 235 + 225) / 5);
    EXPECT_EQ(o3[5], (15 + 2 * 20 + 2 * 100) / 5);
    ImageFree(im);
}

TEST_F(ScaleFetch, EnlargeInterpolatesFromTheGivenSourceX)
{
    // A 4-byte row read from the image, the source rectangle starting at x = 2.
    std::vector<uint8_t> bytes;
    for (int x = 0; x < 6; ++x)
        for (int c = 0; c < 4; ++c) bytes.push_back(static_cast<uint8_t>(x * 40 + c));
    GfxImage* im = RowImage(IMAGE_CMYK, bytes, 6);
    const int sw = 2, dw = 8, srcLeft = 2;
    uint8_t fromImage[8 * 4], fromRow[8 * 4];
    ASSERT_EQ(EnlargeRow32(fromImage, dw, nullptr, sw, 8, im, srcLeft, srcLeft, 0, 0), 1);
    ASSERT_EQ(EnlargeRow32(fromRow, dw, bytes.data() + 4 * srcLeft, sw, 8, nullptr, srcLeft, srcLeft, 0, 0), 1);
    EXPECT_EQ(std::memcmp(fromImage, fromRow, sizeof fromRow), 0);
    const int p0 = 80, p1 = 120;
    const int want[8] = {p0, p0, p0, (12 * p0 + 4 * p1) / 16, (8 * p0 + 8 * p1) / 16, (4 * p0 + 12 * p1) / 16, p1, p1};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(fromImage[4 * i], want[i]) << i;
        EXPECT_EQ(fromImage[4 * i + 3], want[i] + 3) << i;  // channel 3 is 3 higher in every source pixel
    }
    // Equal widths copy exactly count pixels from the given x.
    uint8_t same[3 * 4 + 4];
    std::memset(same, 0xEE, sizeof same);
    ASSERT_EQ(EnlargeRow32(same, 4, nullptr, 4, 3, im, 1, 2, 0, 4), 1);
    EXPECT_EQ(std::memcmp(same, bytes.data() + 8, 12), 0);
    EXPECT_EQ(same[12], 0xEE);
    ImageFree(im);
}

TEST_F(ScaleFetch, NearestStepperFetchesASourceRowOnce)
{
    GfxImage* src = ImageAlloc(IMAGE_GREY, 4, 2, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    for (int i = 0; i < 8; ++i) src->tileRows[0]->data[(i / 4) * src->rowBytes + i % 4] = static_cast<uint8_t>(i + 1);
    ImageMergeOp m;
    std::memset(&m, 0, sizeof m);
    m.source = src;
    m.workType = IMAGE_GREY;
    m.workBits = 8;
    m.targetBottom = 0;
    m.targetHeight = 4;
    m.targetWidth = 4;
    m.sourceMap = GfxRect{0, 1, 3, 0};
    m.targetMap = GfxRect{0, 3, 3, 0};
    m.sourceMapWidth = m.targetMapWidth = 4;
    m.sourceMapHeight = 2;
    m.targetMapHeight = 4;
    m.targetRect = m.targetMap;
    m.lastSourceRow = -1;
    m.rowImage = ImageAlloc(IMAGE_GREY, 4, 1, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    const uint8_t* out = m.rowImage->tileRows[0]->data;
    const int sourceRowOf[4] = {0, 0, 1, 1};
    for (int y = 0; y < 4; ++y) {
        // Spoil the output row: a reused row must not be fetched again.
        if (y == 1) m.rowImage->tileRows[0]->data[0] = 99;
        ASSERT_EQ(StepRowNearest(&m, y), 1);
        EXPECT_EQ(m.lastSourceRow, sourceRowOf[y]);
        EXPECT_EQ(out[0], y == 1 ? 99 : sourceRowOf[y] * 4 + 1) << y;
    }
    EXPECT_EQ(StepRowNearest(&m, 4), 0);  // outside the merge's rows
    EXPECT_EQ(StepRowNearest(&m, -1), 0);
    ImageFree(m.rowImage);
    ImageFree(src);
}

TEST_F(ScaleFetch, MaskedReduceAndEnlarge)
{
    const std::vector<uint8_t> p = {10, 20, 30, 40, 200};
    // The mask image starts at source column 1 (its column 0 is source column 1).
    GfxImage* src = RowImage(IMAGE_GREY, p, 5);
    GfxImage* mask = RowImage(IMAGE_MASK, {0, 0, 255, 255, 0}, 5);
    uint8_t out[2] = {0xAA, 0xBB}, outMask[2] = {9, 9};
    // 5 -> 2 from source x 0 needs mask column -1: the first pixel's mask is outside the mask image.
    EXPECT_EQ(ReduceRowMasked8(nullptr, out, 2, nullptr, 5, 2, src, 0, 0, outMask, mask, 1, 0, 2), 0);
    // Mask at left 0: pixels 2 and 3 are in.  Output 0 = p2 alone (share 1), output 1 = (p2 + 2 p3) / 3.
    ASSERT_EQ(ReduceRowMasked8(nullptr, out, 2, nullptr, 5, 2, src, 0, 0, outMask, mask, 0, 0, 2), 1);
    EXPECT_EQ(out[0], 30);
    EXPECT_EQ(outMask[0], 255);
    EXPECT_EQ(out[1], (30 + 2 * 40) / 3);
    EXPECT_EQ(outMask[1], 255);
    // No pixel in: mask 0 and the colour bytes untouched.
    GfxImage* none = RowImage(IMAGE_MASK, {0, 0, 0, 0, 0}, 5);
    out[0] = 0xAA;
    ASSERT_EQ(ReduceRowMasked8(nullptr, out, 2, nullptr, 5, 1, src, 0, 0, outMask, none, 0, 0, 2), 1);
    EXPECT_EQ(out[0], 0xAA);
    EXPECT_EQ(outMask[0], 0);
    // Enlarge between a masked-in and a masked-out pixel copies the masked-in one.
    uint8_t wide[8], wideMask[8];
    std::memset(wide, 0xEE, sizeof wide);
    ASSERT_EQ(EnlargeRowMasked8(wide, 8, nullptr, 2, 8, src, 3, 3, 0, wideMask, mask, 0, 0, 0), 1);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(wide[i], 40) << i;
        EXPECT_EQ(wideMask[i], 255) << i;
    }
    EXPECT_EQ(wide[6], 200);  // copied colour, masked out
    EXPECT_EQ(wideMask[6], 0);
    ImageFree(src);
    ImageFree(mask);
    ImageFree(none);
}

}  // namespace
