// Run masks built from one-bit images, run-list editing and scaling.
#include <gtest/gtest.h>

#include "engine.h"
#include "image.h"
#include "qheap.h"
#include "runmask.h"

#include <utility>
#include <vector>

namespace {

using Runs = std::vector<std::pair<int, int>>;  // {state, length}

// Keeps only each run's state and length, dropping tile and offset, so lists can be compared with
// == against literal pairs.
Runs RunsOf(const RunList& l)
{
    Runs r;
    for (int i = 0; i < l.runCount; ++i) r.push_back({l.runs[i].state, l.runs[i].length});
    return r;
}

// Each test gets a started engine, and it is shut down again after the test.
class RunMaskBuild : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(EngineInit(), 1); }
    void TearDown() override { EngineTerm(); }
};

// Writes packed one-bit rows, byte i of row y landing at y * rowBytes + i. Rows not listed keep
// whatever ImageAlloc left in them.
GfxImage* Bits(int w, int h, std::initializer_list<std::initializer_list<uint8_t>> rows)
{
    GfxImage* im = ImageAlloc(IMAGE_BITS, w, h, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    if (!im) return nullptr;
    int y = 0;
    for (auto& r : rows) {
        int i = 0;
        for (uint8_t b : r) im->tileRows[0]->data[y * im->rowBytes + i++] = b;
        ++y;
    }
    return im;
}

TEST_F(RunMaskBuild, FromBitmapRuns)
{
    // Bits are read MSB first, and only the first w count. For example, 16 bits of 0xF0 0x0F give
    // 1111 0000 0000 1111, which is {1,4},{0,8},{1,4}. Ten bits of 0x80 0x40 give 1, then eight
    // 0s, then 1. Thirteen bits of 0xAA 0xA8 alternate, giving 13 runs. Twenty bits of 00 0F F0
    // give twelve 0s, then eight 1s.
    struct Case { int w; std::initializer_list<uint8_t> bytes; Runs want; } cases[] = {
        {16, {0xF0, 0x0F}, {{1, 4}, {0, 8}, {1, 4}}},
        {8, {0x00}, {{0, 8}}},
        {8, {0xFF}, {{1, 8}}},
        {10, {0x80, 0x40}, {{1, 1}, {0, 8}, {1, 1}}},
        {13, {0xAA, 0xA8}, {{1, 1}, {0, 1}, {1, 1}, {0, 1}, {1, 1}, {0, 1}, {1, 1}, {0, 1},
                            {1, 1}, {0, 1}, {1, 1}, {0, 1}, {1, 1}}},
        {20, {0x00, 0x0F, 0xF0}, {{0, 12}, {1, 8}}},
    };
    for (const auto& c : cases) {
        GfxImage* im = Bits(c.w, 1, {c.bytes});
        ASSERT_NE(im, nullptr);
        RunMask* m = RunMaskFromBitmap(im);
        ASSERT_NE(m, nullptr);
        ASSERT_NE(m->rows, nullptr);
        EXPECT_EQ(m->width, c.w);
        EXPECT_EQ(RunsOf(m->rows->lists[0]), c.want) << c.w;
        for (int x = 0; x < c.w; ++x) {
            // Column x is bit 7 - x % 8 of byte x / 8, which is the same MSB-first order the cases
            // assume.
            int bit = (im->tileRows[0]->data[x / 8] >> (7 - x % 8)) & 1;
            EXPECT_EQ(RunMaskStateAt(m->rows, x, 0), bit) << x;
        }
        RunMaskFree(m);
        ImageFree(im);
    }
    // A grey image is refused, as is a null image.
    GfxImage* grey = ImageAlloc(IMAGE_GREY, 4, 4, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    EXPECT_EQ(RunMaskFromBitmap(grey), nullptr);
    EXPECT_EQ(RunMaskFromBitmap(nullptr), nullptr);
    ImageFree(grey);
}

TEST_F(RunMaskBuild, BuildIntoARectangleKeepsTheRestOfTheRow)
{
    // A 12-wide run mask (all inside); rebuild columns from a 2 x 2 bitmap
    // rectangle starting at image column 3 of rows 1..2.
    GfxImage* im = Bits(8, 3, {{0x00}, {0x10}, {0xE0}});
    ASSERT_NE(im, nullptr);
    // The mask is 4 columns by 2 rows. Its list 0 is filled from image row 1 and list 1 from image
    // row 2.
    RunMask* m = RunMaskCreate(4, 2);
    ASSERT_NE(m, nullptr);
    GfxRect r = {2, 2, 5, 1};  // columns 2..5, rows 1..2
    EXPECT_EQ(RunMaskBuildFromBitmap(m, im, &r), 1);
    // row 1 (0x10): columns 2..5 = 0,1,0,0 ; row 2 (0xE0): 1,0,0,0
    EXPECT_EQ(RunsOf(m->rows->lists[0]), (Runs{{0, 1}, {1, 1}, {0, 2}}));
    EXPECT_EQ(RunsOf(m->rows->lists[1]), (Runs{{1, 1}, {0, 3}}));
    // The rebuilt row keeps its length of 4.
    EXPECT_EQ(m->rows->lists[0].length, 4);
    RunMaskFree(m);
    ImageFree(im);
}

TEST_F(RunMaskBuild, SplitAndReplaceEditARow)
{
    RunMask* m = RunMaskCreate(10, 1);
    ASSERT_NE(m, nullptr);
    RunList* l = &m->rows->lists[0];
    int first, off, state, last;
    // Replace columns 3..5 of one 10-run by {0, 3}: head 3 + new + tail 4.
    ASSERT_EQ(RunListSplit(l, 3, 5, &first, &off, &state, &last), 1);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(off, 3);
    EXPECT_EQ(state, 1);
    EXPECT_EQ(last, -1);
    RunList fresh;
    RunListInit(&fresh, 0);
    ASSERT_EQ(RunListAppend(&fresh, 1, 3), 1);
    ASSERT_EQ(RunListAppend(&fresh, 0, 3), 1);
    // fresh covers columns 0..5, including the 3-column head, so replacing from run first keeps
    // only the 4-column tail of the old run.
    ASSERT_EQ(RunListReplace(l, &fresh, first, last), 1);
    EXPECT_EQ(RunsOf(*l), (Runs{{1, 3}, {0, 3}, {1, 4}}));
    // Replace columns 2..8 wholesale: runs 0..2 hit; tail run shortened to 1.
    ASSERT_EQ(RunListSplit(l, 2, 8, &first, &off, &state, &last), 1);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 1);
    fresh.runCount = 0;
    RunListAppend(&fresh, 1, 2);
    RunListAppend(&fresh, 0, 7);
    ASSERT_EQ(RunListReplace(l, &fresh, first, last), 1);
    EXPECT_EQ(RunsOf(*l), (Runs{{1, 2}, {0, 7}, {1, 1}}));
    // Column 10 is past a 10-long row, so the split is refused.
    EXPECT_EQ(RunListSplit(l, 10, 10, &first, &off, &state, &last), 0);
    // Growing past the capacity keeps every run.
    fresh.runCount = 0;
    // Forty-five alternating runs of length 1 start with state 0, so run 44 (even) has state 0.
    for (int i = 0; i < 45; ++i) RunListAppend(&fresh, i & 1, 1);
    ASSERT_EQ(RunListSplit(l, 0, 9, &first, &off, &state, &last), 1);
    ASSERT_EQ(RunListReplace(l, &fresh, first, last), 1);
    EXPECT_EQ(l->runCount, 45);
    EXPECT_GE(l->capacity, 45);
    EXPECT_EQ(l->runs[44].state, 0);
    // fresh owns its own run array, grown by RunListAppend, and must be freed apart from the mask.
    RunListFree(&fresh);
    RunMaskFree(m);
}

TEST_F(RunMaskBuild, ScaleRowsAndColumns)
{
    RunMask* src = RunMaskCreate(4, 4);
    ASSERT_NE(src, nullptr);
    // Row i: {1, 2}, {0, 2} except row 1 and 3 which are {0, 1}, {1, 3}.
    for (int i = 0; i < 4; ++i) {
        RunList* l = &src->rows->lists[i];
        l->runCount = 0;
        if (i & 1) {
            RunListAppend(l, 0, 1);
            RunListAppend(l, 1, 3);
        } else {
            RunListAppend(l, 1, 2);
            RunListAppend(l, 0, 2);
        }
    }
    // In these rects the first and third values bound the columns and the second and fourth bound
    // the rows, all inclusive. {0,0,7,0} is 8 columns of row 0, so each of the 4 source columns is
    // doubled to give {1,4},{0,4}. The last case reads source columns 1..3 (1,0,0) into 3 columns.
    struct Case { GfxRect target, source; int row; Runs want; } cases[] = {
        {{0, 0, 7, 0}, {0, 0, 3, 0}, 0, {{1, 4}, {0, 4}}},
        {{0, 0, 1, 0}, {0, 0, 3, 0}, 0, {{1, 1}, {0, 1}}},
        {{0, 0, 2, 0}, {1, 0, 3, 0}, 0, {{1, 1}, {0, 2}}},
    };
    for (const auto& c : cases) {
        // The target starts with no rows. RunMaskScale sizes and fills it.
        RunMask* t = RunMaskAlloc(0, 0);
        ASSERT_EQ(RunMaskScale(t, &c.target, src, &c.source), 1);
        EXPECT_EQ(RunsOf(t->rows->lists[c.row]), c.want);
        RunMaskFree(t);
    }
    // 4 rows onto 2: source rows 1 and 3 (both odd rows).
    RunMask* t = RunMaskAlloc(0, 0);
    GfxRect two = {0, 1, 3, 0}, all = {0, 3, 3, 0};
    ASSERT_EQ(RunMaskScale(t, &two, src, &all), 1);
    EXPECT_EQ(RunsOf(t->rows->lists[0]), (Runs{{0, 1}, {1, 3}}));
    EXPECT_EQ(RunsOf(t->rows->lists[1]), (Runs{{0, 1}, {1, 3}}));
    RunMaskFree(t);
    // 4 rows onto 8: each source row twice.
    t = RunMaskAlloc(0, 0);
    GfxRect eight = {0, 7, 3, 0};
    ASSERT_EQ(RunMaskScale(t, &eight, src, &all), 1);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(RunsOf(t->rows->lists[i]), RunsOf(src->rows->lists[i / 2])) << i;
    RunMaskFree(t);
    // A null target is refused with 0.
    EXPECT_EQ(RunMaskScale(nullptr, &two, src, &all), 0);
    RunMaskFree(src);
}

TEST_F(RunMaskBuild, MaskImageScaleNearest)
{
    GfxImage* mask = ImageAlloc(IMAGE_MASK, 4, 1, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    ASSERT_NE(mask, nullptr);
    uint8_t* p = mask->tileRows[0]->data;
    p[0] = 0;
    p[1] = 100;
    p[2] = 200;
    p[3] = 255;
    // rect is 4 columns by 2 rows. part is source columns 1..2 of row 0 (100 and 200), so each
    // value fills two columns of both rows.
    GfxRect rect = {0, 1, 3, 0}, part = {1, 0, 2, 0};
    GfxImage* out = MaskImageScale(&rect, mask, &part, 1);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->type, IMAGE_MASK);
    EXPECT_EQ(out->width, 4);
    EXPECT_EQ(out->height, 2);
    const uint8_t want[4] = {100, 100, 200, 200};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(out->tileRows[0]->data[y * out->rowBytes + x], want[x]) << x << "," << y;
    ImageFree(out);
    // A null source mask gives no image.
    EXPECT_EQ(MaskImageScale(&rect, nullptr, &part, 1), nullptr);
    ImageFree(mask);
}

}  // namespace
