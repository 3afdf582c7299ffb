// Solid lines: the run-slice stepper, the line clipper, the direct and the
// region writers.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "context.h"
#include "draw_support.h"
#include "engine.h"
#include "geometry.h"
#include "gfxglobals.h"
#include "lines.h"
#include "qheap.h"
#include "runmask.h"

using namespace draw;

namespace {

// Each test starts a fresh engine and a fresh context with merge mode 0. TearDown frees the
// context before EngineTerm, the reverse of SetUp.
class LinesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(EngineInit(), 1);
        gc = GcCreate();
        ASSERT_NE(gc, nullptr);
        GcSetMergeMode(gc, 0);
    }
    void TearDown() override
    {
        GcFree(gc);
        EngineTerm();
    }
    GfxContext* gc = nullptr;
};

const ColorSpec kWhite = ColorMakeGrey(255);

// Collects the first run's length, then one length for each LineRunsNext that returns nonzero; it
// returns zero after the last run. A segment with `minor` steps yields minor + 1 runs.
std::vector<int64_t> RunLengths(int64_t major, int64_t minor, int skip0, int skip1)
{
    LineRuns runs;
    LineRunsInit(&runs, major, minor, skip0, skip1);
    std::vector<int64_t> lengths = {runs.length};
    while (LineRunsNext(&runs)) lengths.push_back(runs.length);
    return lengths;
}

TEST(LineRuns, RunLengthsFollowTheWholeRunAndTheErrorTerm)
{
    // Each case gives the major and minor extents, the pixels skipped at the start and the end,
    // and the expected run lengths. Unskipped runs sum to major + 1 pixels, for example 2 + 3 + 4
    // + 2 = 11 for 10/3, and each skip takes one pixel from the first or last run.
    struct Case {
        int64_t major, minor;
        int skip0, skip1;
        std::vector<int64_t> runs;
    } cases[] = {
        {10, 3, 0, 0, {2, 3, 4, 2}},  // whole run 3, remainder 1: the third run takes 4
        {10, 3, 0, 1, {2, 3, 4, 1}},
        {10, 3, 1, 0, {1, 3, 4, 2}},
        {8, 2, 0, 0, {2, 4, 3}},      // whole run 4, even, remainder 0: the first run is one short
        {8, 2, 1, 1, {1, 4, 2}},
        {5, 2, 0, 0, {2, 2, 2}},
        {2, 1, 0, 0, {1, 2}},
        {2, 1, 1, 0, {0, 2}},         // the first run emptied by its skip
        {3, 1, 0, 1, {2, 1}},
        {4, 4, 0, 0, {1, 1, 1, 1, 1}},
        {17, 5, 0, 0, {2, 4, 3, 3, 4, 2}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RunLengths(c.major, c.minor, c.skip0, c.skip1), c.runs)
            << c.major << "/" << c.minor << " skips " << c.skip0 << c.skip1;
        // Seeking a run gives what stepping to it gives, and every offset is
        // found in the run that holds it.
        LineRuns stepped, sought;
        LineRunsInit(&stepped, c.major, c.minor, c.skip0, c.skip1);
        // sought is a copy of the fresh state, so each LineRunsSeek(k) jumps straight to run k.
        // stepped reaches the same run by repeated LineRunsNext in the loop's increment.
        sought = stepped;
        for (int64_t k = 0; k <= c.minor; ++k, LineRunsNext(&stepped)) {
            LineRunsSeek(&sought, k);
            EXPECT_EQ(sought.start, stepped.start) << c.major << "/" << c.minor << " run " << k;
            EXPECT_EQ(sought.length, stepped.length) << c.major << "/" << c.minor << " run " << k;
            // LineRunsFind maps an offset along the major axis to the index of the run that holds
            // it. An emptied first run, as in {2, 1, 1, 0}, has no offsets to check.
            for (int64_t t = stepped.start; t < stepped.start + stepped.length; ++t)
                EXPECT_EQ(LineRunsFind(&stepped, t), k) << c.major << "/" << c.minor << " offset " << t;
        }
    }
}

TEST(LineRuns, EveryPixelLiesWithinHalfAPixelOfTheLine)
{
    std::mt19937 rng(3);
    for (int trial = 0; trial < 400; ++trial) {
        // Extents run from 1 to 300, and minor is never above major, so each pixel advances one
        // unit along the major axis.
        const int64_t major = 1 + rng() % 300, minor = 1 + rng() % major;
        LineRuns runs;
        LineRunsInit(&runs, major, minor, 0, 0);
        int64_t next = 0;
        do {
            ASSERT_EQ(runs.start, next) << major << "/" << minor;
            ASSERT_GE(runs.length, 1) << major << "/" << minor;
            for (int64_t t = runs.start; t < runs.start + runs.length; ++t) {
                // Minor offset of the ideal line at t is t x minor / major.
                const int64_t off = 2 * (runs.run * major - t * minor);
                ASSERT_LE(off < 0 ? -off : off, major) << major << "/" << minor << " offset " << t;
            }
            next = runs.start + runs.length;
        } while (LineRunsNext(&runs));
        // The runs must tile offsets 0..major with no gap or overlap, and the last run's index
        // must be minor.
        EXPECT_EQ(next, major + 1);
        EXPECT_EQ(runs.run, minor);
    }
}

TEST(LineRuns, SeekingIsExactOnThirtyTwoBitExtents)
{
    std::mt19937_64 rng(4);
    for (int trial = 0; trial < 300; ++trial) {
        // Extents reach 2^32 - 1, so run x major products exceed 32 bits. Seeking run k and
        // stepping once must match seeking run k + 1 directly.
        const int64_t major = static_cast<int64_t>(rng() % 0xFFFFFFFFull) + 1;
        const int64_t minor = static_cast<int64_t>(rng() % static_cast<uint64_t>(major)) + 1;
        LineRuns a, b;
        LineRunsInit(&a, major, minor, 1, 1);
        b = a;
        const int64_t k = static_cast<int64_t>(rng() % static_cast<uint64_t>(minor));
        LineRunsSeek(&a, k);
        LineRunsNext(&a);
        LineRunsSeek(&b, k + 1);
        ASSERT_EQ(a.start, b.start) << major << "/" << minor << " run " << k;
        ASSERT_EQ(a.length, b.length) << major << "/" << minor << " run " << k;
        EXPECT_EQ(LineRunsFind(&a, a.start), k + 1);
        LineRunsSeek(&b, minor);
        // With skip1 = 1 the final pixel, at offset major, is dropped, so the last run stops just
        // before it.
        EXPECT_EQ(b.start + b.length, major) << major << "/" << minor;  // the last pixel less its skip
    }
}

bool Same(const GfxPoint& p, int x, int y)
{
    return p.x == x && p.y == y;
}

TEST(LineClip, WorkedValues)
{
    // GfxRect is {left, top, right, bottom} with inclusive edges, so {0, 10, 10, 0} covers 0..10
    // on both axes. Fractional crossings are expected as their integer part: 7.5 gives 7, and 5.75
    // gives 5.
    struct Case {
        GfxPoint p0, p1;
        GfxRect r;
        int visible;
        GfxPoint out0, out1;
    } cases[] = {
        {{-5, 5}, {15, 5}, {0, 10, 10, 0}, 1, {0, 5}, {10, 5}},
        {{-5, 20}, {-1, 30}, {0, 10, 10, 0}, 0, {}, {}},
        {{2, 3}, {7, 8}, {0, 10, 10, 0}, 1, {2, 3}, {7, 8}},          // inside: unchanged
        {{5, 5}, {25, 15}, {0, 10, 10, 0}, 1, {5, 5}, {10, 7}},        // leaves right: 5 + 5 x 10 / 20
        {{5, 5}, {8, 25}, {0, 10, 10, 0}, 1, {5, 5}, {5, 10}},         // leaves top: 5 + 5 x 3 / 20 = 5.75
        {{-3, -3}, {13, 13}, {0, 10, 10, 0}, 1, {0, 0}, {10, 10}},     // through two corners
        {{-10, 2}, {2, -10}, {0, 10, 10, 0}, 0, {}, {}},               // misses the bottom left corner
        {{-10, 10}, {10, -10}, {0, 10, 10, 0}, 1, {0, 0}, {0, 0}},     // touches it
        {{-1, 30}, {11, -4}, {0, 10, 10, 0}, 1, {6, 10}, {9, 0}},      // enters at the top, leaves at the bottom
        {{-1, 30}, {21, -4}, {0, 10, 10, 0}, 0, {}, {}},               // leaves the columns before it reaches the rows
        {{15, 3}, {-5, 3}, {0, 10, 10, 0}, 1, {10, 3}, {0, 3}},        // right to left
        {{4, -6}, {4, 16}, {0, 10, 10, 0}, 1, {4, 0}, {4, 10}},        // vertical
        {{3, 3}, {3, 3}, {0, 10, 10, 0}, 1, {3, 3}, {3, 3}},           // a point inside
        {{3, 13}, {3, 13}, {0, 10, 10, 0}, 0, {}, {}},
        // Coordinates at the ends of the 32-bit range: products need 64 bits.
        {{INT_MIN, 0}, {INT_MAX, 0}, {0, 10, 10, 0}, 1, {0, 0}, {10, 0}},
        {{INT_MIN, INT_MIN}, {INT_MAX, INT_MAX}, {0, 10, 10, 0}, 1, {0, 0}, {10, 10}},
        {{INT_MIN, INT_MAX}, {INT_MAX, INT_MIN}, {-5, 5, 5, -5}, 1, {-5, 4}, {4, -5}},  // y = -x - 1
        {{INT_MIN, 1}, {INT_MAX, 2}, {0, 10, 10, 0}, 1, {0, 1}, {10, 1}},
    };
    for (const Case& c : cases) {
        // The outputs start at -99, so a visible case cannot pass with outputs the call never
        // wrote.
        GfxPoint a{-99, -99}, b{-99, -99};
        ASSERT_EQ(LineClip(&a, &b, &c.p0, &c.p1, &c.r) != 0, c.visible != 0)
            << c.p0.x << "," << c.p0.y << " - " << c.p1.x << "," << c.p1.y;
        if (!c.visible) continue;
        EXPECT_TRUE(Same(a, c.out0.x, c.out0.y)) << c.p0.x << "," << c.p0.y << ": " << a.x << "," << a.y;
        EXPECT_TRUE(Same(b, c.out1.x, c.out1.y)) << c.p1.x << "," << c.p1.y << ": " << b.x << "," << b.y;
    }
    const GfxPoint p = {1, 1};
    // Left 5 beyond right 4 makes the rectangle empty. Both calls must return 0, with null output
    // pointers and, in the second call, a null first point.
    const GfxRect empty = {5, 0, 4, 3};
    EXPECT_EQ(LineClip(nullptr, nullptr, &p, &p, &empty), 0);
    EXPECT_EQ(LineClip(nullptr, nullptr, nullptr, &p, &empty), 0);
}

TEST(LineClip, AgreesWithAWalkAlongTheSegment)
{
    std::mt19937 rng(12);
    const int64_t M = 2048;  // samples along the segment
    for (int trial = 0; trial < 3000; ++trial) {
        // Endpoints fall in -15..35 and the rectangle within 0..20, so segments often cross, touch
        // or miss it.
        auto coord = [&] { return static_cast<int32_t>(rng() % 51) - 15; };
        const GfxPoint p0 = {coord(), coord()}, p1 = {coord(), coord()};
        const int32_t a = static_cast<int32_t>(rng() % 21), b = static_cast<int32_t>(rng() % 21);
        const int32_t c = static_cast<int32_t>(rng() % 21), d = static_cast<int32_t>(rng() % 21);
        const GfxRect r = {std::min(a, b), std::max(c, d), std::max(a, b), std::min(c, d)};
        // Exact inside test of the point p0 + i / M (p1 - p0).
        auto inside = [&](int64_t i) {
            // Scaling every coordinate by M keeps the sample point p0 + i / M (p1 - p0) in
            // integers, so the inside test has no rounding.
            const int64_t x = p0.x * M + i * (p1.x - p0.x), y = p0.y * M + i * (p1.y - p0.y);
            return x >= r.left * M && x <= r.right * M && y >= r.bottom * M && y <= r.top * M;
        };
        int64_t first = -1, last = -1;
        for (int64_t i = 0; i <= M; ++i)
            if (inside(i)) {
                if (first < 0) first = i;
                last = i;
            }
        GfxPoint o0, o1;
        const int visible = LineClip(&o0, &o1, &p0, &p1, &r);
        const std::string what = std::to_string(p0.x) + "," + std::to_string(p0.y) + " - " + std::to_string(p1.x) +
                                 "," + std::to_string(p1.y);
        // A sample inside forces a visible result. The converse is not required, since 2049
        // samples can miss a segment that only grazes a corner.
        if (first >= 0) {
            ASSERT_TRUE(visible) << what;
        }
        if (!visible) continue;
        const GfxPoint ends[2] = {o0, o1};
        for (const GfxPoint& e : ends) {
            ASSERT_TRUE(e.x >= r.left && e.x <= r.right && e.y >= r.bottom && e.y <= r.top) << what;
            // On the segment within one unit across it.
            const double dx = p1.x - p0.x, dy = p1.y - p0.y, len = std::sqrt(dx * dx + dy * dy);
            if (len > 0) {
                // The cross product divided by the length is the perpendicular distance from the
                // clipped end to the line through p0 and p1.
                ASSERT_LE(std::fabs((e.x - p0.x) * dy - (e.y - p0.y) * dx) / len, 1.0) << what;
            }
        }
        if (RectContainsPoint(&r, &p0)) {
            ASSERT_TRUE(Same(o0, p0.x, p0.y)) << what;
        }
        if (RectContainsPoint(&r, &p1)) {
            ASSERT_TRUE(Same(o1, p1.x, p1.y)) << what;
        }
        if (first >= 0) {
            // Within a unit (and the sample spacing) of the walk's first and last points inside.
            const double fx = p0.x + first * (p1.x - p0.x) / double(M), fy = p0.y + first * (p1.y - p0.y) / double(M);
            const double lx = p0.x + last * (p1.x - p0.x) / double(M), ly = p0.y + last * (p1.y - p0.y) / double(M);
            // The 1.1 allows one unit plus the sample spacing, which is at most 50 / 2048 per
            // coordinate for these endpoints.
            ASSERT_LE(std::fabs(o0.x - fx), 1.1) << what;
            ASSERT_LE(std::fabs(o0.y - fy), 1.1) << what;
            ASSERT_LE(std::fabs(o1.x - lx), 1.1) << what;
            ASSERT_LE(std::fabs(o1.y - ly), 1.1) << what;
        }
    }
}

// Columns set (value != 0) in each row of a grey image, as "a-b" runs.
std::vector<std::string> RowRuns(const TestImage& im)
{
    std::vector<std::string> rows;
    for (int y = 0; y < im.height(); ++y) {
        std::string s;
        for (int x = 0; x < im.width();) {
            if (!im.Get(x, y)) {
                ++x;
                continue;
            }
            int e = x;
            while (e + 1 < im.width() && im.Get(e + 1, y)) ++e;
            // A row with columns 2..4 and 7 set gives "2-4 7-7". Rows are pushed in rising y, so
            // the bottom row comes first.
            s += (s.empty() ? "" : " ") + std::to_string(x) + "-" + std::to_string(e);
            x = e + 1;
        }
        rows.push_back(s);
    }
    return rows;
}

TEST_F(LinesTest, SegmentsWriteTheirRunsRowByRow)
{
    // Images are 16 wide and 5 high. The first case follows the 10/3 runs 2, 3, 4, 2 along x.
    // Reversing the ends and moving the skip to p0 removes the same pixel, (10, 3). Steep segments
    // step along y, so (1, 0)-(3, 4) lays the 4/2 runs 1, 2, 2 as rows per column.
    struct Case {
        GfxPoint p0, p1;
        int skip0, skip1;
        std::vector<std::string> rows;  // bottom row first
    } cases[] = {
        {{0, 0}, {10, 3}, 0, 0, {"0-1", "2-4", "5-8", "9-10", ""}},
        {{0, 0}, {10, 3}, 0, 1, {"0-1", "2-4", "5-8", "9-9", ""}},
        {{10, 3}, {0, 0}, 1, 0, {"0-1", "2-4", "5-8", "9-9", ""}},  // the skip follows its end
        {{10, 0}, {0, 3}, 0, 0, {"9-10", "6-8", "2-5", "0-1", ""}},
        {{0, 0}, {8, 2}, 0, 0, {"0-1", "2-5", "6-8", "", ""}},
        {{2, 1}, {4, 2}, 1, 0, {"", "", "3-4", "", ""}},           // first run emptied: the start moves up a row
        {{1, 0}, {3, 4}, 0, 0, {"1-1", "2-2", "2-2", "3-3", "3-3"}},
        {{3, 0}, {1, 4}, 0, 0, {"3-3", "2-2", "2-2", "1-1", "1-1"}},
        {{0, 0}, {4, 4}, 1, 1, {"", "1-1", "2-2", "3-3", ""}},
        {{2, 0}, {12, 0}, 1, 1, {"3-11", "", "", "", ""}},
        {{12, 4}, {2, 4}, 0, 1, {"", "", "", "", "3-12"}},
        {{6, 4}, {6, 0}, 0, 1, {"", "6-6", "6-6", "6-6", "6-6"}},
        {{5, 2}, {5, 2}, 0, 0, {"", "", "5-5", "", ""}},
        {{5, 2}, {5, 2}, 1, 0, {"", "", "", "", ""}},
        {{1, 1}, {2, 1}, 1, 1, {"", "", "", "", ""}},
    };
    for (const Case& c : cases) {
        TestImage im(IMAGE_GREY, 8, 16, 5);
        ASSERT_EQ(DrawLineSolid(gc, im.image(), &c.p0, &c.p1, c.skip0, c.skip1, &kWhite), 1);
        EXPECT_EQ(RowRuns(im), c.rows) << c.p0.x << "," << c.p0.y << " - " << c.p1.x << "," << c.p1.y << " skips "
                                       << c.skip0 << c.skip1;
    }
}

TEST_F(LinesTest, SegmentsOffTheImageOrOnItsBorderWriteNothing)
{
    struct Case {
        GfxPoint p0, p1;
    } cases[] = {
        {{-5, -5}, {-2, -9}},       // outside
        {{-1, -1}, {10, -1}},       // the border row below
        {{10, 0}, {10, 7}},         // the border column to the right
        {{-1, 8}, {10, 8}},         // the border row above
        {{-1, 3}, {-1, 3}},
        {{-6, 2}, {-1, 7}},         // diagonal ending on the border
        {{13, 1}, {10, 8}},         // steep, ending on the border
        {{INT_MIN, -1}, {INT_MAX, -1}},
    };
    for (const Case& c : cases) {
        // The image is 10 x 8, so column 10, row 8 and row or column -1 lie just outside it. Both
        // writers must report success and leave every byte unchanged.
        TestImage im(IMAGE_GREY, 8, 10, 8);
        const auto before = im.Raw();
        for (int region = 0; region < 2; ++region) {
            EXPECT_EQ((region ? DrawLineSolidRegion : DrawLineSolid)(gc, im.image(), &c.p0, &c.p1, 0, 0, &kWhite), 1)
                << c.p0.x << "," << c.p0.y;
            EXPECT_EQ(im.Raw(), before) << c.p0.x << "," << c.p0.y;
        }
    }
}

TEST_F(LinesTest, SegmentsFromFarOutsideDrawTheirVisiblePixels)
{
    struct Case {
        GfxPoint p0, p1;
        int width, height;
        std::vector<std::string> rows;
    } cases[] = {
        // Two runs of 2^31 pixels: the first ends at x = -1, the second starts at 0.
        {{INT_MIN, 0}, {INT_MAX, 1}, 8, 3, {"", "0-7", ""}},
        {{INT_MAX, 0}, {INT_MIN, 1}, 8, 3, {"0-7", "", ""}},
        {{1, INT_MIN}, {2, INT_MAX}, 4, 3, {"2-2", "2-2", "2-2"}},
        {{-1000003, -1000000}, {1000004, 1000001}, 4, 3, {"0-0", "1-1", "2-2"}},
    };
    // The reversed case starts at x = INT_MAX on row 0, so its first run ends at column 0 and row
    // 1 gets only negative columns. The steep case is at x = 2 from row 0 up, and the nearly
    // diagonal one crosses the 4 x 3 image one pixel per row.
    for (const Case& c : cases) {
        TestImage im(IMAGE_GREY, 8, c.width, c.height);
        ASSERT_EQ(DrawLineSolid(gc, im.image(), &c.p0, &c.p1, 0, 0, &kWhite), 1);
        EXPECT_EQ(RowRuns(im), c.rows) << c.p0.x << "," << c.p0.y;
    }
}

// A mask of the image's own: a mask image or a run mask over `rect`,
// letting paint through where pattern(x, y) (mask coordinates) holds.
enum class MaskKind { Image, Runs };
void AttachMask(GfxImage* im, MaskKind kind, const GfxRect& rect, bool (*pattern)(int, int))
{
    // Width and height count both inclusive edges, so the rect {0, 29, 19, 6} gives a 20 x 24
    // mask.
    const int w = rect.right - rect.left + 1, h = rect.top - rect.bottom + 1;
    if (kind == MaskKind::Image) {
        GfxImage* mask = ImageAlloc(IMAGE_MASK, w, h, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) SetPixelValue(mask, x, y, pattern(x, y) ? 255 : 0);
        im->maskImage = mask;
        im->maskRect = rect;
    } else {
        GfxImage* bits = ImageAlloc(IMAGE_BITS, w, h, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) SetPixelValue(bits, x, y, pattern(x, y) ? 1 : 0);
        im->runMask = RunMaskFromBitmap(bits);
        im->runMaskRect = rect;
        ImageFree(bits);
    }
}

bool Everywhere(int, int) { return true; }
// Blocks one column pair in three per row, shifted by each row: (x / 2 + y) % 3 == 0 at (0, 0),
// (1, 0), (4, 1) and (2, 2).
bool Checker(int x, int y) { return ((x / 2) + y) % 3 != 0; }

TEST_F(LinesTest, MaskedSegmentsWriteTheUnmaskedPixelsInsideTheMask)
{
    struct Case {
        const char* what;
        GfxPoint p0, p1;
        int skip0, skip1;
        GfxRect mask;
    } cases[] = {
        {"steep, mask starting above its first row", {3, 0}, {9, 27}, 0, 0, {0, 29, 19, 6}},
        {"steep leftward, mask from row 11", {15, 1}, {4, 28}, 1, 1, {2, 25, 17, 11}},
        {"steep, mask to the right of its start", {2, 2}, {10, 29}, 0, 0, {6, 29, 19, 0}},
        {"shallow, mask to the right of its start", {0, 3}, {19, 11}, 0, 0, {7, 29, 19, 0}},
        {"shallow leftward, mask to the left of its start", {19, 2}, {0, 9}, 0, 1, {0, 29, 12, 0}},
        {"shallow, mask above its first rows", {1, 1}, {18, 8}, 1, 0, {0, 29, 19, 5}},
        {"shallow, mask inside", {0, 4}, {19, 12}, 0, 0, {5, 10, 14, 6}},
        {"diagonal", {1, 2}, {19, 20}, 0, 1, {4, 15, 16, 7}},
        {"vertical", {8, 1}, {8, 28}, 1, 0, {3, 20, 12, 9}},
        {"horizontal", {19, 13}, {0, 13}, 0, 0, {4, 15, 11, 10}},
    };
    for (MaskKind kind : {MaskKind::Image, MaskKind::Runs}) {
        for (auto pattern : {Everywhere, Checker}) {
            for (const Case& c : cases) {
                TestImage plain(IMAGE_GREY, 8, 20, 30), masked(IMAGE_GREY, 8, 20, 30);
                AttachMask(masked.image(), kind, c.mask, pattern);
                ASSERT_EQ(DrawLineSolid(gc, plain.image(), &c.p0, &c.p1, c.skip0, c.skip1, &kWhite), 1);
                ASSERT_EQ(DrawLineSolid(gc, masked.image(), &c.p0, &c.p1, c.skip0, c.skip1, &kWhite), 1) << c.what;
                int written = 0;
                for (int y = 0; y < 30; ++y)
                    for (int x = 0; x < 20; ++x) {
                        // A pixel may be written only inside the mask rectangle where the pattern,
                        // taken from the mask's bottom-left corner, lets paint through. There it
                        // must match the unmasked drawing exactly.
                        const bool through = x >= c.mask.left && x <= c.mask.right && y >= c.mask.bottom &&
                                             y <= c.mask.top && pattern(x - c.mask.left, y - c.mask.bottom);
                        ASSERT_EQ(masked.Get(x, y), through ? plain.Get(x, y) : 0u)
                            << c.what << (kind == MaskKind::Image ? ", mask image" : ", run mask") << " at " << x
                            << "," << y;
                        written += masked.Get(x, y) != 0;
                    }
                // written > 0 shows that each case's segment actually crosses an open part of the
                // mask.
                EXPECT_GT(written, 0) << c.what;
            }
        }
    }
}

TEST_F(LinesTest, DirectAndRegionWritersWriteTheSamePixels)
{
    std::mt19937 rng(13);
    struct Target {
        // The last two fields are passed after width and height, in the same form as the 4 x 4
        // tiled image in the failure test.
        int type, bits, tw, th;
    } targets[] = {
        {IMAGE_RGB, 24, 0, 0},    {IMAGE_RGB, 24, 7, 5},  {IMAGE_CMYK, 32, 0, 0},     {IMAGE_GREY, 8, 6, 9},
        {IMAGE_MASK, 8, 0, 0},    {IMAGE_LAB, 24, 9, 4},  {IMAGE_PALETTE, 8, 0, 0},   {IMAGE_BITS, 1, 0, 0},
        {IMAGE_BITS, 1, 10, 6},
    };
    // Each paint sets a merge mode and an opacity for all 40 segments drawn with it.
    struct Paint {
        int mode, opacity;
    } paints[] = {{0, 255}, {0, 90}, {7, 255}, {12, 170}};
    for (const Target& t : targets) {
        TestImage base(t.type, t.bits, 33, 27, t.tw, t.th);
        base.FillRandom(rng);
        for (const Paint& p : paints) {
            GcSetMergeMode(gc, p.mode);
            GcSetOpacity(gc, p.opacity);
            // Both copies start from the same random base and get the same 40 segments, skips and
            // colour, so any byte that differs comes from the writer.
            TestImage direct(base), region(base);
            const ColorSpec colour = ColorMakeRGB(static_cast<int>(rng() % 256), static_cast<int>(rng() % 256),
                                                  static_cast<int>(rng() % 256));
            for (int i = 0; i < 40; ++i) {
                const GfxPoint a = {static_cast<int32_t>(rng() % 33), static_cast<int32_t>(rng() % 27)};
                const GfxPoint b = {static_cast<int32_t>(rng() % 33), static_cast<int32_t>(rng() % 27)};
                const int s0 = static_cast<int>(rng() & 1), s1 = static_cast<int>(rng() & 1);
                const int rd = DrawLineSolidDirect(gc, direct.image(), &a, &b, s0, s1, &colour);
                const int rr = DrawLineSolidRegion(gc, region.image(), &a, &b, s0, s1, &colour);
                ASSERT_EQ(rd, rr) << base.Name();
                ASSERT_EQ(rd, 1) << base.Name() << " mode " << p.mode << " opacity " << p.opacity;
            }
            if (p.mode == 0) {
                // For mode 0 the drawn image must differ from the base, so the final equality
                // cannot pass with both writers drawing nothing.
                EXPECT_NE(direct.Values(), base.Values()) << base.Name() << " opacity " << p.opacity;
            }
            EXPECT_EQ(direct.Raw(), region.Raw()) << base.Name() << " mode " << p.mode << " opacity " << p.opacity;
        }
    }
}

TEST_F(LinesTest, OpacityAndMaskWeightsMixLinePixels)
{
    struct Case {
        int opacity, maskValue;
        uint32_t want;  // white over 40
    } cases[] = {
        {255, 255, 255}, {128, 255, 128 + 20}, {255, 128, 128 + 20}, {128, 128, 64 + 30}, {0, 255, 40}, {255, 0, 40},
    };
    const uint8_t* T = GfxMultiplyTable();
    for (const Case& c : cases) {
        TestImage im(IMAGE_GREY, 8, 12, 6);
        im.Fill(40);
        GfxImage* mask = ImageAlloc(IMAGE_MASK, 12, 6, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
        ImageFillValue(mask, c.maskValue);
        im.image()->maskImage = mask;
        GcSetOpacity(gc, c.opacity);
        const GfxPoint a = {1, 1}, b = {10, 4};
        ASSERT_EQ(DrawLineSolid(gc, im.image(), &a, &b, 0, 0, &kWhite), 1);
        // Weight w = opacity x mask; the pixel becomes T[w][255] + T[255 - w][40].
        const int w = T[c.opacity * 256 + c.maskValue];
        EXPECT_EQ(im.Get(1, 1), static_cast<uint32_t>(T[w * 256 + 255] + T[(255 - w) * 256 + 40])) << c.opacity;
        EXPECT_EQ(im.Get(1, 1), c.want) << c.opacity << "/" << c.maskValue;
        EXPECT_EQ(im.Get(10, 4), c.want);
        // Pixel (0, 0) is off the line and must keep the fill.
        EXPECT_EQ(im.Get(0, 0), 40u);
    }
}

// Returns 0 on every call; the draw that gets it as its progress callback must then return 0.
int StopAtOnce(int, int, void*)
{
    return 0;
}

TEST_F(LinesTest, FailuresReturnZero)
{
    TestImage im(IMAGE_GREY, 8, 12, 8);
    const GfxPoint a = {1, 1}, b = {10, 6};
    EXPECT_EQ(DrawLineSolid(gc, nullptr, &a, &b, 0, 0, &kWhite), 0);
    EXPECT_EQ(DrawLineSolid(gc, im.image(), &a, &b, 0, 0, nullptr), 0);
    EXPECT_EQ(DrawLineSolid(gc, im.image(), nullptr, &b, 0, 0, &kWhite), 0);
    EXPECT_EQ(DrawLineSolid(nullptr, im.image(), &a, &b, 0, 0, &kWhite), 0);  // no context, no merge mode
    GcSetMergeMode(gc, 25);
    // Merge mode 25 is expected to be refused with 0.
    EXPECT_EQ(DrawLineSolid(gc, im.image(), &a, &b, 0, 0, &kWhite), 0);
    GcSetMergeMode(gc, 0);
    TestImage pal4(IMAGE_PALETTE, 4, 12, 8);  // no fill for 4-bit pixels
    EXPECT_EQ(DrawLineSolid(gc, pal4.image(), &a, &b, 0, 0, &kWhite), 0);
    // A tile that cannot be locked, on either writer.
    for (int region = 0; region < 2; ++region) {
        TestImage tiled(IMAGE_GREY, 8, 12, 8, 4, 4);
        // BreakTileAt(6, 4) spoils the 4 x 4 tile holding that pixel, and the segment from (1, 1)
        // to (10, 6) crosses that tile. Each writer must return 0 and release what it allocated,
        // leaving QHeapLiveBlocks unchanged.
        tiled.BreakTileAt(6, 4);
        const size_t blocks = QHeapLiveBlocks();
        EXPECT_EQ((region ? DrawLineSolidRegion : DrawLineSolidDirect)(gc, tiled.image(), &a, &b, 0, 0, &kWhite), 0);
        EXPECT_EQ(QHeapLiveBlocks(), blocks);
    }
    // A cancel through the region writer's progress.
    GfxImage* mask = ImageAlloc(IMAGE_MASK, 12, 8, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    ImageFillValue(mask, 255);
    im.image()->maskImage = mask;
    gc->progress = StopAtOnce;
    EXPECT_EQ(DrawLineSolid(gc, im.image(), &a, &b, 0, 0, &kWhite), 0);
    gc->progress = nullptr;
    // Nothing left after the skips is not a failure.
    const GfxPoint c = {3, 3};
    // A point is one run of one pixel, so either skip removes it. The all-255 mask from the cancel
    // case is still attached, but no progress callback is set.
    EXPECT_EQ(DrawLineSolid(gc, im.image(), &c, &c, 1, 1, &kWhite), 1);
}

}  // namespace
