// The region renderer: spans and weights through run masks and mask images.
#include <gtest/gtest.h>

#include "context.h"
#include "engine.h"
#include "image.h"
#include "render.h"
#include "runmask.h"

#include <vector>

namespace {

// Equality includes the weight vectors, so a span reported with weights never equals one expected
// without them.
struct Span {
    int x, y, count;
    std::vector<int> a, b;  // weights of the span, when given
    bool operator==(const Span& o) const { return x == o.x && y == o.y && count == o.count && a == o.a && b == o.b; }
};

// Counts Begin, NextRow and End calls and keeps the area passed to Begin. failAfter sets the Span
// call that first answers 0.
struct Recorder {
    std::vector<Span> spans;
    int begins = 0, ends = 0, rows = 0;
    GfxRect began{};
    int failAfter = -1;  // Span fails on this call
};

int RecBegin(void* s, const GfxRect* area)
{
    auto* r = static_cast<Recorder*>(s);
    ++r->begins;
    r->began = *area;
    return 1;
}
void RecNextRow(void* s) { ++static_cast<Recorder*>(s)->rows; }
// Copies count weights from rowA and from rowB only when the record and that row are given. The
// call returns 0 once the number of spans is above failAfter: with failAfter 2, the third call
// fails.
int RecSpan(void* s, int x, int y, int count, WeightRecord* w)
{
    auto* r = static_cast<Recorder*>(s);
    Span sp{x, y, count, {}, {}};
    if (w && w->rowA) sp.a.assign(w->rowA, w->rowA + count);
    if (w && w->rowB) sp.b.assign(w->rowB, w->rowB + count);
    r->spans.push_back(sp);
    return r->failAfter < 0 || static_cast<int>(r->spans.size()) <= r->failAfter;
}
void RecEnd(void* s) { ++static_cast<Recorder*>(s)->ends; }

RenderOps OpsFor(Recorder* r, bool rows = true)
{
    // Passing rows false leaves NextRow null, which the renderer takes as a request for one Span
    // call over the whole area.
    RenderOps ops{r, RecBegin, rows ? RecNextRow : nullptr, RecSpan, RecEnd};
    return ops;
}

// Makes a mask image one row wide per byte given and writes the same bytes into every row. Each
// row is written through tileRows[0] at y x rowBytes, with STORAGE_WANT_STRIP requested.
GfxImage* MaskRow(std::initializer_list<uint8_t> bytes, int height = 1)
{
    GfxImage* im = ImageAlloc(IMAGE_MASK, static_cast<int>(bytes.size()), height, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    for (int y = 0; y < height; ++y) {
        int i = 0;
        for (uint8_t b : bytes) im->tileRows[0]->data[y * im->rowBytes + i++] = b;
    }
    return im;
}

class RenderTest : public ::testing::Test {
protected:
    // Every render test runs between EngineInit and EngineTerm.
    void SetUp() override { ASSERT_EQ(EngineInit(), 1); }
    void TearDown() override { EngineTerm(); }
};

TEST_F(RenderTest, NoMasks)
{
    Recorder r;
    RenderOps ops = OpsFor(&r);
    // The third field, 4, is below the first, 5, so the area is empty: the call succeeds without
    // calling Begin.
    GfxRect empty = {5, 0, 4, 0};
    EXPECT_EQ(RenderRegion(nullptr, &ops, &empty, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr, nullptr),
              1);
    EXPECT_EQ(r.begins, 0);
    GfxRect area = {2, 4, 6, 3};
    EXPECT_EQ(RenderRegion(nullptr, &ops, &area, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr, nullptr),
              1);
    // x runs 2..6 inclusive, a count of 5. Rows 3 and 4 come from the fourth and second fields,
    // one span and one NextRow each, in rising y.
    ASSERT_EQ(r.spans.size(), 2u);
    EXPECT_EQ(r.spans[0], (Span{2, 3, 5, {}, {}}));
    EXPECT_EQ(r.spans[1], (Span{2, 4, 5, {}, {}}));
    EXPECT_EQ(r.rows, 2);
    EXPECT_EQ(r.ends, 1);
    // Without NextRow: one call for the whole area.
    Recorder w;
    RenderOps whole = OpsFor(&w, false);
    EXPECT_EQ(RenderRegion(nullptr, &whole, &area, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr, nullptr),
              1);
    ASSERT_EQ(w.spans.size(), 1u);
    // Without NextRow, the single span is given at (0, 0) with the row width as count.
    EXPECT_EQ(w.spans[0], (Span{0, 0, 5, {}, {}}));
    // With every operation null, the render fails with 0.
    RenderOps none{&r, nullptr, nullptr, nullptr, nullptr};
    EXPECT_EQ(RenderRegion(nullptr, &none, &area, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr, nullptr),
              0);
}

TEST_F(RenderTest, MaskImageBytesGiveSpansAndWeights)
{
    GfxImage* mask = MaskRow({0, 0, 128, 255, 0});
    GfxRect mr = {0, 0, 4, 0};
    Recorder r;
    RenderOps ops = OpsFor(&r);
    EXPECT_EQ(RenderRegion(nullptr, &ops, &mr, nullptr, nullptr, nullptr, mask, &mr, nullptr, nullptr, nullptr, nullptr), 1);
    ASSERT_EQ(r.spans.size(), 1u);
    // Only the nonzero bytes at x 2..3 of the 0..4 mask rect are painted. Their byte values become
    // rowA weights, and rowB is not given.
    EXPECT_EQ(r.spans[0], (Span{2, 0, 2, {128, 255}, {}}));
    // All zeros: rows visited, no span.
    GfxImage* zeros = MaskRow({0, 0, 0}, 3);
    GfxRect zr = {0, 2, 2, 0};
    Recorder z;
    RenderOps zops = OpsFor(&z);
    EXPECT_EQ(RenderRegion(nullptr, &zops, &zr, nullptr, nullptr, nullptr, zeros, &zr, nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_TRUE(z.spans.empty());
    // The rect's rows 0..2 are all visited (three NextRow calls) even though no byte is nonzero,
    // and End is still called once.
    EXPECT_EQ(z.rows, 3);
    EXPECT_EQ(z.ends, 1);
    ImageFree(mask);
    ImageFree(zeros);
}

TEST_F(RenderTest, RunMasksAndMaskImagesCombine)
{
    // Destination run mask: inside 0..5, outside 6..7; source run mask: outside 0, inside 1..7.
    RunMask* dr = RunMaskCreate(8, 1);
    RunMask* sr = RunMaskCreate(8, 1);
    RunList* l = &dr->rows->lists[0];
    // Clears the runs RunMaskCreate put in the list, so the appended runs alone describe the row.
    l->runCount = 0;
    RunListAppend(l, 1, 6);
    RunListAppend(l, 0, 2);
    l = &sr->rows->lists[0];
    l->runCount = 0;
    RunListAppend(l, 0, 1);
    RunListAppend(l, 2, 3);  // partial, no tile: painted without weights
    RunListAppend(l, 1, 4);
    GfxImage* dm = MaskRow({9, 9, 9, 0, 255, 255, 255, 255});
    GfxImage* sm = MaskRow({255, 255, 50, 60, 255, 70, 255, 255});
    GfxRect area = {0, 0, 7, 0};
    Recorder r;
    RenderOps ops = OpsFor(&r);
    // Passes, in order, the destination run mask and its rect, then the destination mask image,
    // then the source run mask and the source mask image, each with its own rect.
    EXPECT_EQ(RenderRegion(nullptr, &ops, &area, &area, dr, &area, dm, &area, sr, &area, sm, &area), 1);
    // Paintable: 1..2 (dm 9, sm 255/50), 4..5 (dm 255, sm 255/70).
    // Coverage and weights per pixel.
    std::vector<int> painted(8, 0), wa(8, -1), wb(8, -1);
    for (auto& s : r.spans)
        for (int i = 0; i < s.count; ++i) {
            painted[s.x + i] = 1;
            if (!s.a.empty()) wa[s.x + i] = s.a[i];
            if (!s.b.empty()) wb[s.x + i] = s.b[i];
        }
    // A pixel is painted only where both run masks let it through and both mask bytes are nonzero.
    // Pixel 0 is outside the source runs, pixel 3 has destination byte 0, and pixels 6..7 are
    // outside the destination runs.
    EXPECT_EQ(painted, (std::vector<int>{0, 1, 1, 0, 1, 1, 0, 0}));
    // Weights come from the two mask images: destination first.
    EXPECT_EQ(wa[1], 9);
    EXPECT_EQ(wb[1], 255);
    EXPECT_EQ(wa[2], 9);
    EXPECT_EQ(wb[2], 50);
    EXPECT_EQ(wa[5], 255);
    EXPECT_EQ(wb[5], 70);
    RunMaskFree(dr);
    RunMaskFree(sr);
    ImageFree(dm);
    ImageFree(sm);
}

TEST_F(RenderTest, RunMaskRunsPastTheAreaEndTheRow)
{
    // Inside 0..1, outside 2..3, inside 4..7; the area ends in the outside run.
    RunMask* rm = RunMaskCreate(8, 1);
    RunList* l = &rm->rows->lists[0];
    l->runCount = 0;
    RunListAppend(l, 1, 2);
    RunListAppend(l, 0, 2);
    RunListAppend(l, 1, 4);
    GfxRect maskRect = {0, 0, 7, 0};
    GfxRect area = {0, 0, 2, 0};
    Recorder r;
    RenderOps ops = OpsFor(&r);
    EXPECT_EQ(RenderRegion(nullptr, &ops, &area, nullptr, rm, &maskRect, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr),
              1);
    ASSERT_EQ(r.spans.size(), 1u);
    // The inside run 0..1 gives the one span. The outside run 2..3 reaches past the area's end at
    // x 2, so the row ends there without a second span.
    EXPECT_EQ(r.spans[0], (Span{0, 0, 2, {}, {}}));
    EXPECT_EQ(r.rows, 1);
    RunMaskFree(rm);
}

TEST_F(RenderTest, FailuresAndCancel)
{
    GfxRect area = {0, 44, 3, 0};
    // A run mask that does not cover the area.
    RunMask* small = RunMaskCreate(2, 45);
    Recorder r;
    RenderOps ops = OpsFor(&r);
    GfxRect place = {0, 44, 3, 0};
    // The area is 4 pixels wide, but the run mask is only 2. The render fails with 0 before Begin.
    EXPECT_EQ(RenderRegion(nullptr, &ops, &area, nullptr, small, &place, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(r.begins, 0);
    RunMaskFree(small);

    // Progress: 45 rows under a plain callback: first report after 5 rows, then every 2.
    struct Log { std::vector<std::pair<int, int>> calls; int stopAt = -1; } log;
    GfxContext* gc = GcCreate();
    // Answers 0 once the number of calls has reached stopAt; with stopAt -1 it keeps answering 1.
    gc->progress = [](int done, int total, void* d) -> int {
        auto* l = static_cast<Log*>(d);
        l->calls.push_back({done, total});
        return l->stopAt < 0 || static_cast<int>(l->calls.size()) < l->stopAt;
    };
    gc->progressData = &log;
    Recorder p;
    RenderOps pops = OpsFor(&p);
    EXPECT_EQ(RenderRegion(gc, &pops, &area, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
    // Rows 0..44 are 45 units. Reports fall at 5, 7, ..., 45, which is 21 calls, the same split
    // the progress tests check for 45 units.
    ASSERT_EQ(log.calls.size(), 21u);
    EXPECT_EQ(log.calls.front(), (std::pair<int, int>{5, 45}));
    EXPECT_EQ(log.calls[1], (std::pair<int, int>{7, 45}));
    EXPECT_EQ(log.calls.back(), (std::pair<int, int>{45, 45}));
    // Cancel at the first report: result 0, End once.
    log.calls.clear();
    log.stopAt = 1;
    Recorder c;
    RenderOps cops = OpsFor(&c);
    EXPECT_EQ(RenderRegion(gc, &cops, &area, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(c.ends, 1);
    // The first report comes after 5 rows, and its 0 stops the render after those 5 spans. End is
    // still called.
    EXPECT_EQ(c.spans.size(), 5u);
    // A failing span stops the rows.
    Recorder f;
    f.failAfter = 2;
    RenderOps fops = OpsFor(&f);
    EXPECT_EQ(RenderRegion(nullptr, &fops, &area, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    // The third span fails, and no further rows are rendered after it, but End is still called
    // once.
    EXPECT_EQ(f.spans.size(), 3u);
    EXPECT_EQ(f.ends, 1);
    GcFree(gc);
}

}  // namespace
