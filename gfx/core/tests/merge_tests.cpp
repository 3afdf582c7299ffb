// The image merge: direct, channel, masked and scaled merges of strip images.
#include <gtest/gtest.h>

#include "context.h"
#include "engine.h"
#include "gfxglobals.h"
#include "image.h"
#include "merge.h"
#include "qheap.h"
#include "runmask.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Address of the byte holding pixel (x, y) in a strip image: row start plus x * bitsPerPixel / 8.
// RGB at x 2 gives offset 6; for 1-bit images, x 0..7 all give the row's first byte.
uint8_t* Px(GfxImage* im, int x, int y)
{
    return im->tileRows[0]->data + y * im->rowBytes + (x * im->bitsPerPixel) / 8;
}

// Makes a strip image where byte b of pixel (x, y) is (seed + 16y + 3x + 50b) mod 256, so any
// expected value can be recomputed. Returns null if allocation fails. Formats under 8 bits get
// bytes = 0 and stay unfilled.
GfxImage* Ramp(int type, int w, int h, int seed)
{
    GfxImage* im = ImageAlloc(type, w, h, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    if (!im) return nullptr;
    int bytes = im->bitsPerPixel / 8;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int b = 0; b < bytes; ++b) Px(im, x, y)[b] = static_cast<uint8_t>(seed + 16 * y + 3 * x + 50 * b);
    return im;
}

// Returns one channel of row y as ints for direct comparison. byte is taken modulo the pixel size,
// so asking a grey image for byte 2 reads byte 0.
std::vector<int> Row(GfxImage* im, int y, int byte = 0)
{
    std::vector<int> r;
    int bytes = im->bitsPerPixel / 8;
    for (int x = 0; x < im->width; ++x) r.push_back(Px(im, x, y)[byte % bytes]);
    return r;
}

class MergeTest : public ::testing::Test {
protected:
    // Records the live heap blocks right after engine start, so TearDown can require each test to
    // release everything its merges allocated.
    void SetUp() override
    {
        ASSERT_EQ(EngineInit(), 1);
        blocks_ = QHeapLiveBlocks();
    }
    void TearDown() override
    {
        EXPECT_EQ(QHeapLiveBlocks(), blocks_) << "a merge left blocks behind";
        EngineTerm();
    }
    size_t blocks_ = 0;
};

TEST_F(MergeTest, NothingToDo)
{
    GfxImage* dst = Ramp(IMAGE_GREY, 6, 4, 1);
    GfxImage* src = Ramp(IMAGE_GREY, 6, 4, 100);
    GfxContext* gc = GcCreate();
    GcSetOpacity(gc, 0);
    GfxImage* pal4 = ImageAlloc(IMAGE_PAL4, 6, 4, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    GfxImage* rgb = Ramp(IMAGE_RGB, 6, 4, 3);
    // Each case is an argument set that MergeImage must accept (return 1) without changing the
    // destination. Row 2 is compared after every case.
    struct Case { GfxContext* gc; GfxImage* src; int w, h, sw, sh; uint32_t flags; } cases[] = {
        {gc, src, 6, 4, 6, 4, 0},              // opacity 0
        {nullptr, src, 0, 4, 6, 4, 0},         // w = 0
        {nullptr, src, 6, 0, 6, 4, 0},         // h = 0
        {nullptr, src, 6, 4, 0, 4, 0},         // no source width
        {nullptr, src, 6, 4, 6, 4, 25},        // no such mode
        {nullptr, pal4, 6, 4, 6, 4, 0},        // 4-bit palette source
        {nullptr, src, 6, 4, 6, 4, MergeHue},  // no effect on grey
    };
    std::vector<int> before = Row(dst, 2);
    for (const auto& c : cases) {
        EXPECT_EQ(MergeImage(c.gc, dst, 0, 0, c.w, c.h, nullptr, c.src, 0, 0, c.sw, c.sh, nullptr, c.flags), 1);
        EXPECT_EQ(Row(dst, 2), before);
    }
    // A null destination and a 4-bit palette destination also return 1.
    EXPECT_EQ(MergeImage(nullptr, nullptr, 0, 0, 1, 1, nullptr, src, 0, 0, 1, 1, nullptr, 0), 1);
    EXPECT_EQ(MergeImage(nullptr, pal4, 0, 0, 1, 1, nullptr, src, 0, 0, 1, 1, nullptr, 0), 1);
    // Onto itself, same place: unchanged.
    EXPECT_EQ(MergeImage(nullptr, dst, 0, 0, 6, 4, nullptr, nullptr, 0, 0, 0, 0, nullptr, 0), 1);
    EXPECT_EQ(Row(dst, 2), before);
    GcFree(gc);
    ImageFree(dst);
    ImageFree(src);
    ImageFree(pal4);
    ImageFree(rgb);
}

TEST_F(MergeTest, CopiesAndClipsUnscaled)
{
    struct Case { int type; } cases[] = {{IMAGE_RGB}, {IMAGE_CMYK}, {IMAGE_GREY}, {IMAGE_LAB}};
    for (const auto& c : cases) {
        GfxImage* dst = Ramp(c.type, 8, 5, 0);
        GfxImage* src = Ramp(c.type, 6, 3, 120);
        // Source area partly outside the source (x -2): only the overlap, at the matching place.
        ASSERT_EQ(MergeImage(nullptr, dst, 1, 1, 5, 3, nullptr, src, -2, 0, 5, 3, nullptr, 0), 1);
        // The destination area is x 1..5, y 1..3. Of source columns -2..2, only 0..2 exist, and
        // they land at destination x 3..5. For example, destination (3, 1) gets source (0, 0) =
        // 120.
        int bytes = dst->bitsPerPixel / 8;
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 8; ++x)
                for (int b = 0; b < bytes; ++b) {
                    // Inside the landed area, the expected byte is the seed-120 source ramp
                    // shifted by (3, 1). Outside it, the untouched seed-0 destination ramp is
                    // expected.
                    bool in = y >= 1 && y <= 3 && x >= 3 && x <= 5;
                    int want = in ? static_cast<uint8_t>(120 + 16 * (y - 1) + 3 * (x - 3) + 50 * b)
                                  : static_cast<uint8_t>(16 * y + 3 * x + 50 * b);
                    ASSERT_EQ(Px(dst, x, y)[b], want) << c.type << " " << x << "," << y << " byte " << b;
                }
        // Whole-image copy of equal strips: one move.
        GfxImage* same = Ramp(c.type, 8, 5, 77);
        ASSERT_EQ(MergeImage(nullptr, dst, 0, 0, 8, 5, nullptr, same, 0, 0, 8, 5, nullptr, 0), 1);
        // The whole strip must equal the source strip byte for byte; this holds only because both
        // images share size, type and row layout.
        EXPECT_EQ(std::memcmp(dst->tileRows[0]->data, same->tileRows[0]->data, static_cast<size_t>(dst->byteSize)), 0);
        ImageFree(dst);
        ImageFree(src);
        ImageFree(same);
    }
}

TEST_F(MergeTest, GreyOntoMaskIsADirectCopyAndModesApply)
{
    GfxImage* dst = Ramp(IMAGE_MASK, 4, 2, 10);
    GfxImage* src = Ramp(IMAGE_GREY, 4, 2, 200);
    ASSERT_EQ(MergeImage(nullptr, dst, 0, 0, 4, 2, nullptr, src, 0, 0, 4, 2, nullptr, 0), 1);
    EXPECT_EQ(Row(dst, 1), Row(src, 1));
    // Mode 7 (add) saturates.
    ASSERT_EQ(MergeImage(nullptr, dst, 0, 0, 4, 2, nullptr, src, 0, 0, 4, 2, nullptr, MergeAdd), 1);
    // After the copy dst equals src, so the add doubles each source byte. Row 0 holds 200, 203,
    // 206 and 209, all of which saturate to 255.
    for (int x = 0; x < 4; ++x) EXPECT_EQ(*Px(dst, x, 0), std::min(255, 2 * *Px(src, x, 0)));
    ImageFree(dst);
    ImageFree(src);
}

TEST_F(MergeTest, ChannelMergeMovesOneByte)
{
    GfxImage* dst = Ramp(IMAGE_RGB, 5, 2, 0);
    GfxImage* src = Ramp(IMAGE_RGB, 5, 2, 90);
    std::vector<int> keep1 = Row(dst, 0, 1), keep2 = Row(dst, 0, 2);
    // The checks below show what this flag value asks for: byte 2 of each source pixel goes into
    // byte 0 of the destination, while bytes 1 and 2 keep their old values.
    ASSERT_EQ(MergeImage(nullptr, dst, 0, 0, 5, 2, nullptr, src, 0, 0, 5, 2, nullptr, 0x31000000u), 1);
    EXPECT_EQ(Row(dst, 0, 0), Row(src, 0, 2));
    EXPECT_EQ(Row(dst, 1, 0), Row(src, 1, 2));
    EXPECT_EQ(Row(dst, 0, 1), keep1);
    EXPECT_EQ(Row(dst, 0, 2), keep2);
    // Grey source channel 1 into the CMYK black channel.
    GfxImage* cmyk = Ramp(IMAGE_CMYK, 5, 1, 0);
    GfxImage* grey = Ramp(IMAGE_GREY, 5, 1, 33);
    // Checked on byte 3 of each CMYK pixel against the single grey byte.
    ASSERT_EQ(MergeImage(nullptr, cmyk, 0, 0, 5, 1, nullptr, grey, 0, 0, 5, 1, nullptr, 0x14000000u), 1);
    EXPECT_EQ(Row(cmyk, 0, 3), Row(grey, 0));
    // A channel past the pixel is refused (nothing drawn).
    std::vector<int> before = Row(cmyk, 0, 0);
    // Still returns 1: the refused channel is not reported as a failure, it only draws nothing.
    EXPECT_EQ(MergeImage(nullptr, cmyk, 0, 0, 5, 1, nullptr, grey, 0, 0, 5, 1, nullptr, 0x25000000u), 1);
    EXPECT_EQ(Row(cmyk, 0, 0), before);
    ImageFree(dst);
    ImageFree(src);
    ImageFree(cmyk);
    ImageFree(grey);
}

TEST_F(MergeTest, MasksOfBothImages)
{
    GfxImage* dst = Ramp(IMAGE_GREY, 4, 1, 0);
    GfxImage* src = Ramp(IMAGE_GREY, 4, 1, 200);
    GfxImage* dmask = Ramp(IMAGE_MASK, 4, 1, 0);
    *Px(dmask, 0, 0) = 0;
    *Px(dmask, 1, 0) = 255;
    *Px(dmask, 2, 0) = 128;
    *Px(dmask, 3, 0) = 255;
    GfxRect r = dst->bounds;
    // Mask bytes 0, 255, 128 and 255 give the four cases checked below: keep, replace, mix,
    // replace.
    ImageSetMask(nullptr, nullptr, dst, dmask, &r);
    std::vector<int> old = Row(dst, 0);
    // Bit 19: the destination mask is ignored.
    GfxImage* copy = ImageDuplicate(dst);
    ASSERT_EQ(MergeImage(nullptr, copy, 0, 0, 4, 1, nullptr, src, 0, 0, 4, 1, nullptr, MERGE_IGNORE_DST_MASK), 1);
    EXPECT_EQ(Row(copy, 0), Row(src, 0));
    ImageFree(copy);
    ASSERT_EQ(MergeImage(nullptr, dst, 0, 0, 4, 1, nullptr, src, 0, 0, 4, 1, nullptr, 0), 1);
    const uint8_t* t = GfxMultiplyTable();
    EXPECT_EQ(*Px(dst, 0, 0), old[0]);
    EXPECT_EQ(*Px(dst, 1, 0), *Px(src, 1, 0));
    // Mask 128 blends through the multiply table, indexed [weight * 256 + value]: 128 parts of the
    // source plus 255 - 128 = 127 parts of the old destination byte.
    EXPECT_EQ(*Px(dst, 2, 0), t[128 * 256 + *Px(src, 2, 0)] + t[127 * 256 + old[2]]);
    EXPECT_EQ(*Px(dst, 3, 0), *Px(src, 3, 0));
    ImageFree(dst);

    // A source mask applies only with bit 17.
    GfxImage* d2 = Ramp(IMAGE_GREY, 4, 1, 0);
    GfxImage* smask = Ramp(IMAGE_MASK, 4, 1, 0);
    // The source mask is zero everywhere except pixel 2, so with the flag only that pixel is
    // merged.
    std::memset(Px(smask, 0, 0), 0, 4);
    *Px(smask, 2, 0) = 255;
    GfxRect sr = src->bounds;
    ImageSetMask(nullptr, nullptr, src, smask, &sr);
    std::vector<int> old2 = Row(d2, 0);
    ASSERT_EQ(MergeImage(nullptr, d2, 0, 0, 4, 1, nullptr, src, 0, 0, 4, 1, nullptr, MERGE_USE_SRC_MASK), 1);
    EXPECT_EQ(Row(d2, 0), (std::vector<int>{old2[0], old2[1], *Px(src, 2, 0), old2[3]}));
    // Without MERGE_USE_SRC_MASK the attached source mask plays no part, and the whole row is
    // copied.
    ASSERT_EQ(MergeImage(nullptr, d2, 0, 0, 4, 1, nullptr, src, 0, 0, 4, 1, nullptr, 0), 1);
    EXPECT_EQ(Row(d2, 0), Row(src, 0));
    ImageFree(d2);
    ImageFree(src);
}

TEST_F(MergeTest, SourceRunMaskUsesTheGeneralRowOperation)
{
    GfxImage* dst = Ramp(IMAGE_RGB, 6, 1, 0);
    GfxImage* src = Ramp(IMAGE_RGB, 6, 1, 100);
    RunMask* rm = RunMaskCreate(6, 1);
    RunList* l = &rm->rows->lists[0];
    // Empties the row's run list so it holds only the three runs appended next. Read as (inside
    // flag, length) they are 2 out, 2 in, 2 out, which is why only pixels 2 and 3 take the source.
    l->runCount = 0;
    RunListAppend(l, 0, 2);
    RunListAppend(l, 1, 2);
    RunListAppend(l, 0, 2);
    ImageSetRunMask(src, rm);
    std::vector<int> old = Row(dst, 0);
    ASSERT_EQ(MergeImage(nullptr, dst, 0, 0, 6, 1, nullptr, src, 0, 0, 6, 1, nullptr, MERGE_USE_SRC_RUNMASK), 1);
    std::vector<int> got = Row(dst, 0), s = Row(src, 0);
    EXPECT_EQ(got, (std::vector<int>{old[0], old[1], s[2], s[3], old[4], old[5]}));
    ImageFree(dst);
    ImageFree(src);
}

TEST_F(MergeTest, OneBitImagesMergeAtBitOffsets)
{
    GfxImage* dst = ImageAlloc(IMAGE_BITS, 16, 1, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    GfxImage* src = ImageAlloc(IMAGE_BITS, 8, 1, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    *Px(src, 0, 0) = 0xB3;  // 1011 0011
    // The 8 source bits land at destination bits 5..12, most significant first. Byte 0 gets 0xB3
    // >> 5 = 0x05 in its low 3 bits. Byte 1 gets the low 5 bits shifted up: 0xB3 << 3 truncated to
    // 0x98. The zero high bits expected in byte 0 rely on a zeroed new image.
    ASSERT_EQ(MergeImage(nullptr, dst, 5, 0, 8, 1, nullptr, src, 0, 0, 8, 1, nullptr, 0), 1);
    EXPECT_EQ(dst->tileRows[0]->data[0], 0xB3 >> 5);
    EXPECT_EQ(dst->tileRows[0]->data[1], static_cast<uint8_t>(0xB3 << 3));
    ImageFree(dst);
    ImageFree(src);
}

TEST_F(MergeTest, ClipHelpers)
{
    GfxRect so, dof;
    // Source 100 x 50 onto 200 x 100, source clipped on the left by 10: destination starts 20 further right.
    GfxRect srcLimit = {10, 49, 99, 0}, dstLimit = {0, 999, 999, 0};
    // The source left clipped at 10, at ratio 200 / 100 = 2, moves the destination left to 20. The
    // destination right stays at 199, the last of 200 columns.
    ASSERT_EQ(ClipScaledRects(0, 0, 200, 100, &dstLimit, 0, 0, 100, 50, &srcLimit, &so, &dof), 1);
    EXPECT_EQ(dof.left, 20);
    EXPECT_EQ(so.left, 10);
    EXPECT_EQ(dof.right, 199);
    // 100 x 100 onto 200 x 50: each axis its own ratio.
    GfxRect srcLimit2 = {10, 99, 99, 20};
    // The horizontal ratio is 2 again, giving left 20. The vertical ratio 50 / 100 maps the source
    // limit at 20 to 10 in the destination.
    ASSERT_EQ(ClipScaledRects(0, 0, 200, 50, &dstLimit, 0, 0, 100, 100, &srcLimit2, &so, &dof), 1);
    EXPECT_EQ(dof.left, 20);
    EXPECT_EQ(dof.bottom, 10);
    GfxRect tiny = {0, 0, 0, 0};
    GfxRect far = {500, 500, 600, 500};
    // A destination limit far from the destination area leaves no overlap, so 0 is returned.
    EXPECT_EQ(ClipScaledRects(0, 0, 10, 10, &far, 0, 0, 5, 5, &tiny, &so, &dof), 0);

    GfxRect a = {0, 9, 9, 0}, b = {0, 4, 4, 0}, outA, outB;
    // A 6-wide area placed at x -2 over limit a (0..9) loses its first 2 columns: the a side
    // starts at 0 and the b side at 2. Both keep equal widths up to column 4, the edge of b.
    ASSERT_EQ(ClipCopyRects(&a, -2, 3, 6, 6, &b, 0, 0, &outB, &outA), 1);
    EXPECT_EQ(outA.left, 0);
    EXPECT_EQ(outB.left, 2);
    EXPECT_EQ(outA.right - outA.left, outB.right - outB.left);
    EXPECT_EQ(outB.right, 4);
    // At x 20 the area lies wholly right of a, so nothing remains and 0 is returned.
    EXPECT_EQ(ClipCopyRects(&a, 20, 0, 3, 3, &b, 0, 0, &outB, &outA), 0);
}

TEST_F(MergeTest, ScaledNearest)
{
    // 2 wide onto 5: source pixels 0, 0, 1, 1, 1; 5 onto 2: pixels 2 and 4.
    GfxImage* src = Ramp(IMAGE_GREY, 5, 2, 10);
    GfxImage* dst = ImageAlloc(IMAGE_GREY, 5, 4, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    // Each expected index fits ((x + 1) * sw - 1) / dw. For example, 5 onto 2 at x 1 gives (2 * 5
    // - 1) / 2 = 4, and the same rule on rows 2 onto 4 gives the y / 2 used below.
    ASSERT_EQ(MergeImage(nullptr, dst, 0, 0, 5, 4, nullptr, src, 0, 0, 2, 2, nullptr, 0), 1);
    for (int y = 0; y < 4; ++y) {
        int sy = y / 2;
        std::vector<int> want = {*Px(src, 0, sy), *Px(src, 0, sy), *Px(src, 1, sy), *Px(src, 1, sy), *Px(src, 1, sy)};
        EXPECT_EQ(Row(dst, y), want) << y;
    }
    GfxImage* small = ImageAlloc(IMAGE_GREY, 2, 1, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    ASSERT_EQ(MergeImage(nullptr, small, 0, 0, 2, 1, nullptr, src, 0, 0, 5, 2, nullptr, 0), 1);
    EXPECT_EQ(Row(small, 0), (std::vector<int>{*Px(src, 2, 0), *Px(src, 4, 0)}));
    ImageFree(small);
    ImageFree(dst);
    ImageFree(src);
}

TEST_F(MergeTest, ScaledSmoothAveragesAndInterpolates)
{
    GfxContext* gc = GcCreate();
    // Mode 2 is the one these smoothed expectations use; the clipped-merge cases below name mode 1
    // nearest.
    GcSetResampleMode(gc, 2);
    // 5 x 1 onto 2 x 1: (2p0 + 2p1 + p2) / 5 and (p2 + 2p3 + 2p4) / 5.
    GfxImage* src = ImageAlloc(IMAGE_GREY, 5, 1, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    const int p[5] = {10, 20, 30, 40, 200};
    for (int i = 0; i < 5; ++i) *Px(src, i, 0) = static_cast<uint8_t>(p[i]);
    GfxImage* dst = ImageAlloc(IMAGE_GREY, 2, 1, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    ASSERT_EQ(MergeImage(gc, dst, 0, 0, 2, 1, nullptr, src, 0, 0, 5, 1, nullptr, 0), 1);
    // Each output covers 2.5 source pixels, counted in halves: 10, 20, 30, 40 and 200 give 90 / 5
    // = 18 and 510 / 5 = 102.
    EXPECT_EQ(Row(dst, 0), (std::vector<int>{(2 * 10 + 2 * 20 + 30) / 5, (30 + 2 * 40 + 2 * 200) / 5}));
    // 2 x 1 onto 8 x 1: p0 p0 p0, (12p0+4p1)/16, (8p0+8p1)/16, (4p0+12p1)/16, p1 p1.
    GfxImage* two = ImageAlloc(IMAGE_GREY, 2, 1, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    *Px(two, 0, 0) = 16;
    *Px(two, 1, 0) = 208;
    GfxImage* wide = ImageAlloc(IMAGE_GREY, 8, 1, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    // In integers the mixed values come to 64, 112 and 160 between the end values 16 and 208.
    ASSERT_EQ(MergeImage(gc, wide, 0, 0, 8, 1, nullptr, two, 0, 0, 2, 1, nullptr, 0), 1);
    EXPECT_EQ(Row(wide, 0), (std::vector<int>{16, 16, 16, (12 * 16 + 4 * 208) / 16, (8 * 16 + 8 * 208) / 16,
                                              (4 * 16 + 12 * 208) / 16, 208, 208}));
    // Vertically: 1 x 2 onto 1 x 4 grows between the two rows, RGB keeps its channels apart.
    GfxImage* col = ImageAlloc(IMAGE_RGB, 1, 2, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    uint8_t* c0 = Px(col, 0, 0);
    uint8_t* c1 = Px(col, 0, 1);
    c0[0] = 0;
    c0[1] = 100;
    c0[2] = 200;
    c1[0] = 160;
    c1[1] = 100;
    c1[2] = 40;
    GfxImage* tall = ImageAlloc(IMAGE_RGB, 1, 4, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    ASSERT_EQ(MergeImage(gc, tall, 0, 0, 1, 4, nullptr, col, 0, 0, 1, 2, nullptr, 0), 1);
    // dh 4, sh 2, P = 2 k sh - dh: rows 0 and 1 take row 0 (P < 0, then g = 0),
    // row 2 mixes both (g = 4 of 8), row 3 is the top row alone.
    EXPECT_EQ(Px(tall, 0, 0)[0], 0);
    EXPECT_EQ(Px(tall, 0, 1)[0], 0);
    EXPECT_EQ(Px(tall, 0, 2)[0], (4 * 0 + 4 * 160) / 8);
    EXPECT_EQ(Px(tall, 0, 3)[0], 160);
    // Channel 1 is 100 in both source rows, so any mix keeps 100.
    EXPECT_EQ(Px(tall, 0, 2)[1], 100);
    EXPECT_EQ(Px(tall, 0, 1)[2], 200);
    // The mix (4 * 200 + 4 * 40) / 8 gives 120.
    EXPECT_EQ(Px(tall, 0, 2)[2], (4 * 200 + 4 * 40) / 8);
    GcFree(gc);
    ImageFree(src);
    ImageFree(dst);
    ImageFree(two);
    ImageFree(wide);
    ImageFree(col);
    ImageFree(tall);
}

// A scaled merge whose source rectangle reaches outside the source scales
// the clipped source area onto the clipped destination area: the same as
// merging a cut-out of the overlapping source part onto that area.
TEST_F(MergeTest, ClippedScaledMergesScaleTheClippedAreas)
{
    // Each case is a merge whose source rectangle reaches outside the source, plus the cut-out
    // (columns cutX to cutX + cutW - 1) and the destination area that the merge must reproduce.
    struct Case {
        const char* name;
        int resample, sw0, sh0;                        // source image
        int dw0, dh0;                                  // destination image
        int x, y, w, h, sx, sy, sw, sh;                // the merge asked for
        int cutX, cutW, areaX, areaW, areaY, areaH;    // the overlap and where it lands
    } cases[] = {
        {"smooth 100 x 50 onto 200 x 100 from x -10", 2, 100, 50, 200, 100, 0, 0, 200, 100, -10, 0, 100, 50, 0, 90, 20,
         180, 0, 100},
        {"nearest 30 x 30 onto 20 x 20 from x -1", 1, 30, 30, 20, 20, 0, 0, 20, 20, -1, 0, 30, 30, 0, 29, 0, 20, 0, 20},
        {"a 20-wide source merged as 30 onto 20", 1, 20, 10, 20, 10, 0, 0, 20, 10, 0, 0, 30, 10, 0, 20, 0, 14, 0, 10},
    };
    // In case 1, source x -10..89 keeps columns 0..89 (cutW 90), which land at x 20 with width 180
    // at ratio 2. In case 3, only 20 of the 30 columns asked for exist; at 20 / 30 they cover
    // about 13.3 destination pixels, which the case expects as 14.
    GfxContext* gc = GcCreate();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GcSetResampleMode(gc, c.resample);
        GfxImage* src = Ramp(IMAGE_RGB, c.sw0, c.sh0, 7);
        GfxImage* dst = Ramp(IMAGE_RGB, c.dw0, c.dh0, 200);
        GfxImage* want = ImageDuplicate(dst);
        GfxImage* cut = ImageAlloc(IMAGE_RGB, c.cutW, c.sh0, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
        ASSERT_TRUE(src && dst && want && cut);
        // Copies the overlapping source columns into the cut-out row by row, 3 bytes per RGB
        // pixel.
        for (int y = 0; y < c.sh0; ++y) std::memcpy(Px(cut, 0, y), Px(src, c.cutX, y), static_cast<size_t>(3 * c.cutW));
        // The reference result: the cut-out merged unclipped onto a duplicate of dst at the
        // expected area.
        ASSERT_EQ(MergeImage(gc, want, c.areaX, c.areaY, c.areaW, c.areaH, nullptr, cut, 0, 0, c.cutW, c.sh0, nullptr, 0),
                  1);
        EXPECT_EQ(MergeImage(gc, dst, c.x, c.y, c.w, c.h, nullptr, src, c.sx, c.sy, c.sw, c.sh, nullptr, 0), 1);
        // The clipped merge must match the reference in every byte of the strip.
        EXPECT_EQ(std::memcmp(dst->tileRows[0]->data, want->tileRows[0]->data, static_cast<size_t>(dst->byteSize)), 0);
        ImageFree(src);
        ImageFree(dst);
        ImageFree(want);
        ImageFree(cut);
    }
    GcFree(gc);
}

TEST_F(MergeTest, ScaledOneBitRunsNearestEvenWhenSmoothIsAsked)
{
    GfxContext* gc = GcCreate();
    GcSetResampleMode(gc, 2);
    GfxImage* src = ImageAlloc(IMAGE_BITS, 4, 1, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    *Px(src, 0, 0) = 0xA0;  // 1010
    GfxImage* dst = ImageAlloc(IMAGE_BITS, 8, 1, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    // The top nibble 1010 of 0xA0, with each bit doubled, gives 1100 1100 = 0xCC.
    ASSERT_EQ(MergeImage(gc, dst, 0, 0, 8, 1, nullptr, src, 0, 0, 4, 1, nullptr, 0), 1);
    EXPECT_EQ(dst->tileRows[0]->data[0], 0xCC);
    GcFree(gc);
    ImageFree(src);
    ImageFree(dst);
}

TEST_F(MergeTest, ScaledMergesCarryTheSourceMasks)
{
    // Source 2 x 1 with a run mask {inside 1, outside 1}, scaled to 4 x 1.
    GfxImage* src = ImageAlloc(IMAGE_GREY, 2, 1, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    *Px(src, 0, 0) = 100;
    *Px(src, 1, 0) = 200;
    RunMask* rm = RunMaskCreate(2, 1);
    RunList* l = &rm->rows->lists[0];
    l->runCount = 0;
    // Read as (inside flag, length): pixel 0 is in, pixel 1 is out.
    RunListAppend(l, 1, 1);
    RunListAppend(l, 0, 1);
    ImageSetRunMask(src, rm);
    GfxImage* dst = ImageAlloc(IMAGE_GREY, 4, 1, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    ASSERT_EQ(MergeImage(nullptr, dst, 0, 0, 4, 1, nullptr, src, 0, 0, 2, 1, nullptr, MERGE_USE_SRC_RUNMASK), 1);
    // Each source pixel covers two destination pixels; the masked-out half keeps the zeros of the
    // new image.
    EXPECT_EQ(Row(dst, 0), (std::vector<int>{100, 100, 0, 0}));
    // Detaches the run mask from src before freeing it.
    ImageSetRunMask(src, nullptr);
    RunMaskFree(rm);
    // The same with a mask image {255, 128}: the scaled mask weights the second half.
    GfxImage* mask = ImageAlloc(IMAGE_MASK, 2, 1, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    *Px(mask, 0, 0) = 255;
    *Px(mask, 1, 0) = 128;
    GfxRect mr = src->bounds;
    ImageSetMask(nullptr, nullptr, src, mask, &mr);
    GfxImage* d2 = ImageAlloc(IMAGE_GREY, 4, 1, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    ASSERT_EQ(MergeImage(nullptr, d2, 0, 0, 4, 1, nullptr, src, 0, 0, 2, 1, nullptr, MERGE_USE_SRC_MASK), 1);
    const uint8_t* t = GfxMultiplyTable();
    // The destination is zero, so only the source term of the blend is expected in the second
    // half: 128 parts of 200 from the multiply table.
    const int half = t[128 * 256 + 200];
    EXPECT_EQ(Row(d2, 0), (std::vector<int>{100, 100, half, half}));
    ImageFree(dst);
    ImageFree(d2);
    ImageFree(src);
}

TEST_F(MergeTest, CancelFromTheProgressCallbackFails)
{
    GfxImage* dst = Ramp(IMAGE_GREY, 8, 40, 0);
    GfxImage* src = Ramp(IMAGE_GREY, 8, 40, 100);
    GfxContext* gc = GcCreate();
    int calls = 0;
    // Counts calls through progressData and returns nonzero for the first two calls. The third
    // call returns 0, which cancels the merge.
    gc->progress = [](int, int, void* d) -> int { return ++*static_cast<int*>(d) < 3; };
    gc->progressData = &calls;
    GcSetOpacity(gc, 200);  // per-row operation, so progress is reported per row
    EXPECT_EQ(MergeImage(gc, dst, 0, 0, 8, 40, nullptr, src, 0, 0, 8, 40, nullptr, 0), 0);
    EXPECT_EQ(calls, 3);
    // Rows merged before the cancel stay merged; the top row is untouched.
    EXPECT_NE(*Px(dst, 0, 0), 0);
    // Row 39 still holds its ramp value, 16 * 39 mod 256 = 112.
    EXPECT_EQ(*Px(dst, 0, 39), static_cast<uint8_t>(16 * 39));
    GcFree(gc);
    ImageFree(dst);
    ImageFree(src);
}

TEST_F(MergeTest, SmoothScaledMergeLeavesMaskedOutSourcePixelsOut)
{
    GfxContext* gc = GcCreate();
    GcSetResampleMode(gc, 2);
    GfxImage* src = ImageAlloc(IMAGE_GREY, 4, 1, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    const int p[4] = {10, 20, 30, 40};
    for (int i = 0; i < 4; ++i) *Px(src, i, 0) = static_cast<uint8_t>(p[i]);
    GfxImage* mask = ImageAlloc(IMAGE_MASK, 4, 1, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    const uint8_t mb[4] = {255, 0, 255, 255};
    std::memcpy(Px(mask, 0, 0), mb, 4);
    GfxRect mr = src->bounds;
    ImageSetMask(nullptr, nullptr, src, mask, &mr);
    // Shrinking 4 -> 2: the masked-out pixel takes no part in the first average.
    GfxImage* dst = ImageAlloc(IMAGE_GREY, 2, 1, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    ASSERT_EQ(MergeImage(gc, dst, 0, 0, 2, 1, nullptr, src, 0, 0, 4, 1, nullptr, MERGE_USE_SRC_MASK), 1);
    // Output 0 averages pixel 0 alone, since pixel 1 has mask 0, giving 10. Output 1 averages 30
    // and 40, giving 35.
    EXPECT_EQ(Row(dst, 0), (std::vector<int>{10, 35}));
    // Nothing masked in under the first output: the destination keeps its pixel.
    Px(mask, 0, 0)[0] = 0;
    *Px(dst, 0, 0) = 77;
    ASSERT_EQ(MergeImage(gc, dst, 0, 0, 2, 1, nullptr, src, 0, 0, 4, 1, nullptr, MERGE_USE_SRC_MASK), 1);
    EXPECT_EQ(Row(dst, 0), (std::vector<int>{77, 35}));
    // Growing 2 -> 8 with the second source pixel masked out.
    GfxImage* two = ImageAlloc(IMAGE_GREY, 2, 1, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    *Px(two, 0, 0) = 16;
    *Px(two, 1, 0) = 208;
    // Only byte 0 is set, so pixel 1 keeps the new mask's 0 and is masked out.
    GfxImage* twoMask = ImageAlloc(IMAGE_MASK, 2, 1, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    *Px(twoMask, 0, 0) = 255;
    GfxRect tr = two->bounds;
    ImageSetMask(nullptr, nullptr, two, twoMask, &tr);
    GfxImage* wide = ImageAlloc(IMAGE_GREY, 8, 1, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    // Filled with 1 so that untouched outputs stand out.
    for (int i = 0; i < 8; ++i) *Px(wide, i, 0) = 1;
    ASSERT_EQ(MergeImage(gc, wide, 0, 0, 8, 1, nullptr, two, 0, 0, 2, 1, nullptr, MERGE_USE_SRC_MASK), 1);
    // Unmasked, this merge gives 16, 16, 16, 64, 112, 160, 208, 208. Here the mixed outputs take
    // pixel 0 alone, and the two outputs belonging wholly to pixel 1 keep 1.
    EXPECT_EQ(Row(wide, 0), (std::vector<int>{16, 16, 16, 16, 16, 16, 1, 1}));
    GcFree(gc);
    ImageFree(src);
    ImageFree(dst);
    ImageFree(two);
    ImageFree(wide);
}

TEST_F(MergeTest, MappingRectanglesSetTheScale)
{
    // With both mapping rectangles the whole source maps onto dstMap; the
    // destination area only clips.  Source 2 x 1 onto a 4 x 1 map at x = 2.
    GfxImage* src = ImageAlloc(IMAGE_GREY, 2, 1, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    *Px(src, 0, 0) = 50;
    *Px(src, 1, 0) = 60;
    GfxImage* dst = ImageAlloc(IMAGE_GREY, 8, 1, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    // The maps cover destination x 2..5 (4 pixels) and source x 0..1 (2 pixels), so each source
    // pixel fills 2. The source width and height are passed as 0 because the maps carry the scale.
    GfxRect dstMap = {2, 0, 5, 0}, srcMap = {0, 0, 1, 0};
    ASSERT_EQ(MergeImage(nullptr, dst, 0, 0, 8, 1, &dstMap, src, 0, 0, 0, 0, &srcMap, 0), 1);
    // Pixels outside dstMap keep the zeros of the new destination.
    EXPECT_EQ(Row(dst, 0), (std::vector<int>{0, 0, 50, 50, 60, 60, 0, 0}));
    // A source map reaching past the source fails cleanly instead of reading outside.
    GfxRect badMap = {0, 0, 5, 0};
    // A source map ending at 5 lies past column 1, the last column of the 2-wide source.
    EXPECT_EQ(MergeImage(nullptr, dst, 0, 0, 8, 1, &dstMap, src, 0, 0, 0, 0, &badMap, 0), 0);
    ImageFree(src);
    ImageFree(dst);
}

}  // namespace
