// Pixel access layer: band rectangles, row pointers, luminance, histogram and the write-back ring.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "enhance_host.h"
#include "enhance_test_host.h"
#include "pixel_access.h"

namespace {

constexpr int kBpp = enhance_build::kBytesPerPixel;

// Width that makes an area of `height` rows reach the banding threshold of 300,000 bytes.
constexpr int BandedWidth(int height) { return (300000 + kBpp * height - 1) / (kBpp * height); }

// Starts a run on the fake host (prepare + start) without running the pass.
EnhanceParams* StartRun(FakeHost& host) {
    EXPECT_EQ(host.Call(2), 0);
    EXPECT_EQ(host.Call(3), 0);
    host.Deliver();
    return host.Params();
}

// Wraps the test image's own pixel storage without copying, so writes through the MemoryImage land
// in `img`, and `img` must outlive it. Rows are packed back to back, so the row gap is 0.
MemoryImage MemoryFor(TestImage& img) {
    MemoryImage m;
    m.pixels = img.pixels.data();
    m.width = static_cast<uint32_t>(img.width);
    m.height = img.height;
    m.rowBytes = img.width * kBpp;
    m.rowGap = 0;
    return m;
}

}  // namespace

TEST(Luminance, WorkedValuesOfTheBuild) {
    struct Case { uint8_t px[4]; int expected; };
    std::vector<Case> cases;
    // Only the branch for the build's pixel format is compiled into the cases. Each build is
    // checked against its own luminance worked values.
    if constexpr (enhance_build::kIsRGB) {
        cases = {{{255, 255, 255}, 255}, {{255, 0, 0}, 76}, {{0, 255, 0}, 150}, {{0, 0, 255}, 27}, {{0, 0, 0}, 0}};
    } else if constexpr (enhance_build::kIsGrey) {
        cases = {{{0}, 0}, {{128}, 128}, {{255}, 255}};
    } else {
        cases = {{{255, 255, 255, 255}, 254}, {{255, 255, 255, 0}, 0}, {{0, 0, 0, 255}, 0}, {{255, 0, 0, 255}, 75}};
    }
    for (const Case& c : cases) EXPECT_EQ(Luminance(c.px), c.expected) << int(c.px[0]) << "," << int(c.px[1]);
}

TEST(PixelAccess, BandRectanglesFollowTheFilterRectangle) {
    const int W = BandedWidth(200);
    TestImage img = MakeTestImage(W + 70, 320);
    FakeHost host(&img);
    // The arguments are top, left, bottom and right, as the rectangle checks below read them. This
    // gives an area of 200 rows starting at row 100 and column 50, exactly W columns wide.
    host.SetFilterRect(100, 50, 300, 50 + W);
    EnhanceParams* p = StartRun(host);
    ASSERT_EQ(p->banded, 1);
    ASSERT_EQ(p->currentBand, -1);

    uint8_t* row;
    int32_t gap, h, rowBytes;
    uint32_t w;
    // The request here has 1 row below and none above. Band 0 therefore covers area rows 0 to 63
    // plus one extra row, giving a bottom of 100 + 64 + 1.
    ASSERT_EQ(BeginImageAccess(&row, &gap, &h, &w, &rowBytes, 1, nullptr, p), 0);
    EXPECT_EQ(h, 200);
    EXPECT_EQ(w, static_cast<uint32_t>(W));
    ASSERT_EQ(host.advanceRects.size(), 1u);
    const Rect16 b0 = host.advanceRects[0];
    EXPECT_EQ(b0.top, 100);
    EXPECT_EQ(b0.bottom, 100 + 64 + 1);
    EXPECT_EQ(b0.left, 50);
    EXPECT_EQ(b0.right, 50 + W);
    EXPECT_EQ(rowBytes, host.record.outRowBytes);
    // The gap is the number of bytes between the end of one row's pixels and the start of the
    // next.
    EXPECT_EQ(gap, host.record.outRowBytes - kBpp * W);

    // Rows of band 0 request nothing more.
    for (int y = 0; y < 64; ++y) ASSERT_EQ(FetchBand(&row, &gap, &rowBytes, y, 2, 1, nullptr, p), 0);
    EXPECT_EQ(host.advanceRects.size(), 1u);

    // Band 1 with 2 rows above and 1 below: top 162, bottom 229.
    ASSERT_EQ(FetchBand(&row, &gap, &rowBytes, 64, 2, 1, nullptr, p), 0);
    ASSERT_EQ(host.advanceRects.size(), 2u);
    EXPECT_EQ(host.advanceRects[1].top, 162);
    EXPECT_EQ(host.advanceRects[1].bottom, 229);
    EXPECT_EQ(host.advanceRects[1].left, 50);
    EXPECT_EQ(host.advanceRects[1].right, 50 + W);
    EXPECT_EQ(std::memcmp(row, img.At(50, 164), static_cast<size_t>(W) * kBpp), 0) << "band's first row";

    // The last band is cut at the filter rectangle's bottom.
    ASSERT_EQ(FetchBand(&row, &gap, &rowBytes, 199, 2, 1, nullptr, p), 0);
    // The last band holds area rows 192 to 199. Its top is moved up by the 2 rows above, while its
    // bottom stops at the filter bottom 300 instead of 100 + 200 + 1.
    EXPECT_EQ(host.advanceRects.back().top, 100 + 192 - 2);
    EXPECT_EQ(host.advanceRects.back().bottom, 300);
    EXPECT_EQ(std::memcmp(row, img.At(50, 100 + 192), static_cast<size_t>(W) * kBpp), 0);
}

// Shows that after a band change FetchBand points at the new band's first row, whatever row was
// asked for. A caller stepping by more than one row therefore loses rows at band edges.
TEST(PixelAccess, SteppingByThreeRestartsAtTheBandStart) {
    const int W = BandedWidth(300);
    TestImage img = MakeTestImage(W, 300);
    FakeHost host(&img);
    EnhanceParams* p = StartRun(host);
    ASSERT_EQ(p->banded, 1);
    uint8_t* row;
    int32_t gap, h, rowBytes;
    uint32_t w;
    ASSERT_EQ(BeginImageAccess(&row, &gap, &h, &w, &rowBytes, 0, nullptr, p), 0);
    // Visit rows 1, 4, 7, ...: the pointer tracks the row count until a band change.
    int32_t y = 1;
    // Moves the pointer from row 0 to row 1 so that it matches the first y.
    row += rowBytes;
    std::vector<int> rowsRead;
    for (; y < 140; y += 3) {
        ASSERT_EQ(FetchBand(&row, &gap, &rowBytes, y, 0, 0, nullptr, p), 0);
        // Identify which image row the pointer holds by comparing with the document.
        int found = -1;
        for (int r = 0; r < img.height && found < 0; ++r)
            if (std::memcmp(row, img.At(0, r), static_cast<size_t>(W) * kBpp) == 0) found = r;
        rowsRead.push_back(found);
        row += 3 * rowBytes;
    }
    // Row 64 starts band 1 exactly; after row 127 the step asks for 130 (band 2) and reads 128.
    EXPECT_EQ(rowsRead[21], 64);
    EXPECT_EQ(rowsRead[42], 127);
    EXPECT_EQ(rowsRead[43], 128);
    EXPECT_EQ(rowsRead[44], 131);
}

TEST(PixelAccess, RowPointerInWholeImageModeIsTheRowItself) {
    TestImage img = MakeTestImage(40, 30);  // small: whole-image mode
    FakeHost host(&img);
    // This gives top 5, left 3, bottom 30 and right 40, so each row is 37 pixels starting at
    // column 3.
    host.SetFilterRect(5, 3, 30, 40);
    EnhanceParams* p = StartRun(host);
    ASSERT_EQ(p->banded, 0);
    for (int rowsAbove : {0, 2, 4}) {
        for (int y : {0, 7, 24}) {
            uint8_t* row = nullptr;
            int32_t gap = -1, rowBytes = -1;
            ASSERT_EQ(RowPointer(&row, &gap, &rowBytes, y, rowsAbove, 1, p), 0);
            // In whole-image mode the pointer is simply the row's offset in the host buffer,
            // whatever number of rows above is requested.
            EXPECT_EQ(row, static_cast<uint8_t*>(host.record.outData) + y * host.record.outRowBytes)
                << "row " << y << " rows above " << rowsAbove;
            EXPECT_EQ(std::memcmp(row, img.At(3, 5 + y), 37 * kBpp), 0);
        }
    }
}

TEST(PixelAccess, RowPointerInBandedModeFetchesFromTheFirstAccess) {
    const int W = BandedWidth(240);
    TestImage img = MakeTestImage(W + 40, 260);
    FakeHost host(&img);
    host.SetFilterRect(10, 20, 250, 20 + W);
    EnhanceParams* p = StartRun(host);
    ASSERT_EQ(p->banded, 1);
    // No band is held yet: asking for row 5 fetches band 0 (never rows above the filter area).
    for (int y : {5, 70, 63, 64, 239, 0, 130}) {
        uint8_t* row = nullptr;
        int32_t gap, rowBytes;
        ASSERT_EQ(RowPointer(&row, &gap, &rowBytes, y, 3, 2, p), 0);
        EXPECT_EQ(std::memcmp(row, img.At(20, 10 + y), static_cast<size_t>(W) * kBpp), 0) << "row " << y;
        EXPECT_GE(host.record.outRect.top, 10);
        EXPECT_LE(host.record.outRect.bottom, 250);
    }
}

TEST(PixelAccess, RefusedBandLeavesTheHostCode) {
    TestImage img = MakeTestImage(BandedWidth(260), 260);
    FakeHost host(&img);
    EnhanceParams* p = StartRun(host);
    ASSERT_EQ(p->banded, 1);
    // Call 0 is made by BeginImageAccess, so call 1 is the request for band 1.
    host.refuseAdvanceAt = 1;
    host.refuseCode = -108;
    uint8_t* row;
    int32_t gap, h, rowBytes;
    uint32_t w;
    ASSERT_EQ(BeginImageAccess(&row, &gap, &h, &w, &rowBytes, 0, nullptr, p), 0);
    EXPECT_EQ(FetchBand(&row, &gap, &rowBytes, 64, 0, 0, nullptr, p), 1);
    EXPECT_EQ(p->result, -108);
    // The buffer holds no usable band any more: the next access asks again.
    EXPECT_EQ(FetchBand(&row, &gap, &rowBytes, 64, 0, 0, nullptr, p), 0);
    // One call for band 0, the refused call, and one retry.
    EXPECT_EQ(host.advanceCalls, 3);
}

TEST(Histogram, WholeBandedAndMemoryAgree) {
    const int W = BandedWidth(270);
    TestImage img = MakeTestImage(W, 270, 0, 255, 7);
    uint64_t whole[256], banded[256], memory[256];
    {
        FakeHost host(&img);
        // Without the advance-state service the host falls back to whole-image mode even at
        // banding size, so the same pixels are counted in both modes.
        host.offerAdvanceState = false;
        EnhanceParams* p = StartRun(host);
        ASSERT_EQ(p->banded, 0);
        ASSERT_EQ(LuminanceHistogram(whole, nullptr, p), 0);
    }
    {
        FakeHost host(&img);
        EnhanceParams* p = StartRun(host);
        ASSERT_EQ(p->banded, 1);
        ASSERT_EQ(LuminanceHistogram(banded, nullptr, p), 0);
        // One advance call per 64-row band: (270 + 63) / 64 = 5.
        EXPECT_EQ(host.advanceCalls, (270 + 63) / 64);
    }
    {
        FakeHost host(&img);
        EnhanceParams* p = StartRun(host);
        MemoryImage m = MemoryFor(img);
        ASSERT_EQ(LuminanceHistogram(memory, &m, p), 0);
    }
    uint64_t total = 0;
    std::vector<uint64_t> direct(256, 0);
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) ++direct[Luminance(img.At(x, y))];
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(whole[i], direct[i]) << i;
        EXPECT_EQ(banded[i], direct[i]) << i;
        EXPECT_EQ(memory[i], direct[i]) << i;
        total += whole[i];
    }
    EXPECT_EQ(total, static_cast<uint64_t>(W) * 270u);
}

TEST(Histogram, FlatImageFillsOneBinAndAbortKeepsPartialCounts) {
    TestImage img = MakeFlatImage(50, 40, 200);
    FakeHost host(&img);
    EnhanceParams* p = StartRun(host);
    uint64_t h[256];
    ASSERT_EQ(LuminanceHistogram(h, nullptr, p), 0);
    const int bin = Luminance(img.At(0, 0));
    // 50 * 40 = 2000 pixels all fall into the one luminance bin.
    for (int i = 0; i < 256; ++i) EXPECT_EQ(h[i], i == bin ? 2000u : 0u) << i;

    host.abortPolls = 0;
    // Each row costs one poll, so the abort ends the walk after 10 rows.
    host.abortAfterPolls = 10;  // rows 0..9 are counted
    EXPECT_EQ(LuminanceHistogram(h, nullptr, p), 1);
    // Only 500 are counted, not 2500 on top of the first call's counts. The histogram is therefore
    // cleared at the start of each call, and the rows already walked stay counted after the abort.
    EXPECT_EQ(h[bin], 10u * 50u);
}

namespace {

// Box mean of the (2r + 1)^2 neighbourhood, per channel; reads rows above and below the pointer.
struct BoxContext { int radius; };
// The row callback reads neighbours at negative and positive multiples of rowBytes, so the caller
// must keep `r` rows above and below the current row readable. Border columns of `out` are left
// unwritten, and the integer division truncates each mean.
void BoxMeanRow(void* context, int, uint8_t* out, const uint8_t* row, int32_t rowBytes, uint32_t width, int32_t) {
    const int r = static_cast<BoxContext*>(context)->radius;
    const int n = (2 * r + 1) * (2 * r + 1);
    for (uint32_t x = r; x + r < width; ++x)
        for (int c = 0; c < kBpp; ++c) {
            int sum = 0;
            for (int dy = -r; dy <= r; ++dy)
                for (int dx = -r; dx <= r; ++dx) sum += row[dy * rowBytes + (static_cast<int>(x) + dx) * kBpp + c];
            out[x * kBpp + c] = static_cast<uint8_t>(sum / n);
        }
}

// Reads only the untouched source, so every output is the mean of the original pixels. The
// `r`-pixel border keeps its source values.
TestImage BoxMeanReference(const TestImage& src, int r) {
    TestImage out = src;
    const int n = (2 * r + 1) * (2 * r + 1);
    for (int y = r; y < src.height - r; ++y)
        for (int x = r; x < src.width - r; ++x)
            for (int c = 0; c < kBpp; ++c) {
                int sum = 0;
                for (int dy = -r; dy <= r; ++dy)
                    for (int dx = -r; dx <= r; ++dx) sum += src.At(x + dx, y + dy)[c];
                out.At(x, y)[c] = static_cast<uint8_t>(sum / n);
            }
    return out;
}

}  // namespace

// The in-place run must equal the reference built from the original source. A row may therefore
// only be written back once no row still to be computed reads it; otherwise already-changed pixels
// would feed into later means.
TEST(WriteBackRing, MatchesTheReferenceWholeBandedAndInMemory) {
    for (int r = 1; r <= 3; ++r) {
        SCOPED_TRACE(testing::Message() << "radius " << r);
        const TestImage src = MakeTestImage(BandedWidth(200), 200, 0, 255, 3 + r);
        const TestImage expected = BoxMeanReference(src, r);
        BoxContext ctx{r};
        for (bool banded : {false, true}) {
            TestImage img = src;
            FakeHost host(&img);
            host.offerAdvanceState = banded;
            EnhanceParams* p = StartRun(host);
            ASSERT_EQ(p->banded, banded ? 1 : 0);
            ASSERT_EQ(WriteBackRing(r, r + 1, BoxMeanRow, &ctx, nullptr, p), 0);
            host.TakeBack();
            EXPECT_TRUE(img == expected) << (banded ? "banded" : "whole");
        }
        {
            TestImage img = src;
            FakeHost host(&img);
            EnhanceParams* p = StartRun(host);
            MemoryImage m = MemoryFor(img);
            ASSERT_EQ(WriteBackRing(r, r, BoxMeanRow, &ctx, &m, p), 0);
            EXPECT_TRUE(img == expected) << "memory";
        }
    }
}

TEST(WriteBackRing, StoppedRingLeavesLaterRowsUnchanged) {
    const int W = BandedWidth(200);
    const TestImage src = MakeTestImage(W, 200, 0, 255, 9);
    BoxContext ctx{1};
    {
        // Refused second band: rows of band 0 that left the ring changed, nothing below them.
        TestImage img = src;
        FakeHost host(&img);
        EnhanceParams* p = StartRun(host);
        host.refuseAdvanceAt = 1;
        host.refuseCode = -30100;
        // Radius 1 with band 1 refused: row 63 needs row 64, which never arrives, so rows from 63
        // down stay as they were.
        EXPECT_EQ(WriteBackRing(1, 2, BoxMeanRow, &ctx, nullptr, p), 1);
        host.TakeBack();
        EXPECT_EQ(p->result, -30100);
        for (int y = 63; y < 200; ++y)
            ASSERT_EQ(std::memcmp(img.At(0, y), src.At(0, y), static_cast<size_t>(W) * kBpp), 0) << y;
        EXPECT_NE(std::memcmp(img.At(0, 10), src.At(0, 10), static_cast<size_t>(W) * kBpp), 0);
    }
    {
        // Tiny image: nothing inside the border, nothing changes.
        TestImage img = MakeTestImage(20, 20);
        const TestImage before = img;
        FakeHost host(&img);
        EnhanceParams* p = StartRun(host);
        MemoryImage m = MemoryFor(img);
        // A 6 x 6 view over the top-left corner that keeps the full 20-pixel stride. With radius 3
        // no pixel lies 3 away from every edge.
        m.height = 6;
        m.width = 6;
        EXPECT_EQ(WriteBackRing(3, 3, BoxMeanRow, &ctx, &m, p), 0);
        EXPECT_TRUE(img == before);
    }
}

TEST(PixelAccess, HostWithoutPixelsIsRefusedNotWalked) {
    for (bool banded : {false, true}) {
        TestImage img = MakeTestImage(BandedWidth(100), 100);
        FakeHost host(&img);
        host.offerAdvanceState = banded;
        EnhanceParams* p = StartRun(host);
        ASSERT_EQ(p->banded, banded ? 1 : 0);
        // The host is made to hand over no pixel buffer, and each access entry point must then
        // fail with -30100 instead of walking rows.
        host.withholdBuffer = true;
        host.Deliver();
        uint8_t* row;
        int32_t gap, h, rowBytes;
        uint32_t w;
        EXPECT_EQ(BeginImageAccess(&row, &gap, &h, &w, &rowBytes, 0, nullptr, p), 1) << banded;
        EXPECT_EQ(p->result, -30100);
        p->result = 0;
        EXPECT_EQ(RowPointer(&row, &gap, &rowBytes, 70, 0, 0, p), 1) << banded;
        EXPECT_EQ(p->result, -30100);
        // A stride shorter than a row of the filter area is refused too.
        if (!banded) {
            host.withholdBuffer = false;
            host.Deliver();
            const int32_t stride = host.record.outRowBytes;
            // One byte short of a filter row, the smallest stride that must be refused.
            host.record.outRowBytes = kBpp * (host.record.filterRect.right - host.record.filterRect.left) - 1;
            p->result = 0;
            EXPECT_EQ(BeginImageAccess(&row, &gap, &h, &w, &rowBytes, 0, nullptr, p), 1);
            EXPECT_EQ(p->result, -30100);
            // Restores the stride so the host record is left consistent for teardown.
            host.record.outRowBytes = stride;
        }
    }
}
