// The image view's arithmetic without a window: the zoom steps of clicks, placing the image on an
// axis of the view area, the fitted zoom of an attach and the caption's percentage.
#include <gtest/gtest.h>

#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

#include "controls/imageviewgeom.h"

namespace {

using Ratio = std::pair<int32_t, int32_t>;

std::string Text(const Ratio& r) {
    return std::to_string(r.first) + ":" + std::to_string(r.second);
}

// The ratios of successive clicks from `start`; a click that changes nothing ends the walk.
std::vector<Ratio> Walk(Ratio start, int zoomIn, int clicks) {
    std::vector<Ratio> out;
    Ratio r = start;
    for (int i = 0; i < clicks; ++i) {
        Ratio next;
        if (!ImageViewZoomStep(r.first, r.second, zoomIn, &next.first, &next.second)) break;
        out.push_back(next);
        r = next;
    }
    return out;
}

TEST(ImageViewZoom, ClicksFromOneToOneWalkTheSteps) {
    const std::vector<Ratio> in = {{2, 1}, {3, 1}, {4, 1}, {6, 1}, {16, 1}, {16, 1}, {16, 1}};
    EXPECT_EQ(Walk({1, 1}, 1, 7), in);
    // Zooming out ends at 1:10: the next click changes nothing.
    const std::vector<Ratio> out = {{1, 2}, {1, 3}, {1, 4}, {1, 10}};
    EXPECT_EQ(Walk({1, 1}, 0, 7), out);
    // And back again from each end.
    const std::vector<Ratio> back = {{6, 1}, {4, 1}, {3, 1}, {2, 1}, {1, 1}, {1, 2}};
    EXPECT_EQ(Walk({16, 1}, 0, 6), back);
    const std::vector<Ratio> up = {{1, 4}, {1, 3}, {1, 2}, {1, 1}, {2, 1}};
    EXPECT_EQ(Walk({1, 10}, 1, 5), up);
}

TEST(ImageViewZoom, RatiosBetweenStepsMoveToTheNextStep) {
    struct Case {
        Ratio from;
        int zoomIn;
        int changes;
        Ratio to;
    } cases[] = {
        // A fitted 300 : 60 (500%): in 6:1, out 4:1.
        {{300, 60}, 1, 1, {6, 1}},
        {{300, 60}, 0, 1, {4, 1}},
        // 5:4 (e = 1, not exact): in 2:1, out 1:1.
        {{5, 4}, 1, 1, {2, 1}},
        {{5, 4}, 0, 1, {1, 1}},
        // 7:2 (e = 3): in 4:1, out 3:1; 8:2 is exactly 4:1 and steps down to 3:1.
        {{7, 2}, 1, 1, {4, 1}},
        {{7, 2}, 0, 1, {3, 1}},
        {{8, 2}, 0, 1, {3, 1}},
        // e = 5 or 6 out gives 4:1; e of 7 and above 6:1; in from e >= 6 gives 16:1.
        {{11, 2}, 0, 1, {4, 1}},
        {{13, 2}, 0, 1, {4, 1}},
        {{15, 2}, 0, 1, {6, 1}},
        {{40, 1}, 0, 1, {6, 1}},
        {{13, 2}, 1, 1, {16, 1}},
        {{9, 2}, 1, 1, {6, 1}},
        // Reductions: t / s above 4 in gives 1:4; 4:5 (n = 1) in gives 1:1; 2:5 (n = 2, not
        // exact) in 1:2, 2:4 (exactly 1:2) in 1:1.
        {{1, 7}, 1, 1, {1, 4}},
        {{4, 5}, 1, 1, {1, 1}},
        {{2, 5}, 1, 1, {1, 2}},
        {{2, 4}, 1, 1, {1, 1}},
        // Out from a reduction: n below 4 goes one further, n of 4 and more to 1:10, except 1:10
        // itself; 2:20 is 1:10 in other terms and clicks to 1:10 again.
        {{2, 5}, 0, 1, {1, 3}},
        {{3, 14}, 0, 1, {1, 10}},
        {{1, 20}, 0, 1, {1, 10}},
        {{2, 20}, 0, 1, {1, 10}},
        {{1, 10}, 0, 0, {0, 0}},
        // The signs of the terms do not matter.
        {{-2, 1}, 1, 1, {3, 1}},
        {{1, -3}, 0, 1, {1, 4}},
    };
    for (const Case& c : cases) {
        Ratio got = {0, 0};
        EXPECT_EQ(ImageViewZoomStep(c.from.first, c.from.second, c.zoomIn, &got.first, &got.second), c.changes)
            << Text(c.from) << (c.zoomIn ? " in" : " out");
        if (c.changes) {
            EXPECT_EQ(got, c.to) << Text(c.from) << (c.zoomIn ? " in" : " out");
        }
    }
}

// Zero terms (a mapping that was never fitted sensibly) step as 1:1 would, without dividing by 0.
TEST(ImageViewZoom, ZeroTermsStepAsOneToOne) {
    const struct {
        int32_t s, t;
    } cases[] = {{0, 60}, {300, 0}, {0, 0}, {-1, 0}};
    for (const auto& c : cases) {
        Ratio in = {0, 0}, out = {0, 0};
        EXPECT_EQ(ImageViewZoomStep(c.s, c.t, 1, &in.first, &in.second), 1);
        EXPECT_EQ(ImageViewZoomStep(c.s, c.t, 0, &out.first, &out.second), 1);
        EXPECT_EQ(in, Ratio(2, 1)) << c.s << ":" << c.t;
        EXPECT_EQ(out, Ratio(1, 2)) << c.s << ":" << c.t;
    }
    // Extreme terms neither overflow nor divide by zero.
    Ratio r = {0, 0};
    EXPECT_EQ(ImageViewZoomStep(INT32_MIN, 1, 1, &r.first, &r.second), 1);
    EXPECT_EQ(r, Ratio(16, 1));
    EXPECT_EQ(ImageViewZoomStep(1, INT32_MIN, 0, &r.first, &r.second), 1);
    EXPECT_EQ(r, Ratio(1, 10));
}

TEST(ImageViewPlace, SmallImagesAreCentredLargeOnesCoverTheArea) {
    // The area runs from 3 to 303: 300 pixels across.
    struct Case {
        const char* what;
        int32_t origin, extent, expected;
    } cases[] = {
        {"a 100-pixel image is centred", 3, 100, 103},
        {"wherever it was asked to go", -500, 100, 103},
        {"an odd leftover truncates", 3, 101, 102},
        {"exactly the area's width fits at its edge", 50, 300, 3},
        {"an empty image sits in the middle", 3, 0, 153},
        {"a larger image keeps a position inside the range", -100, 600, -100},
        {"but never leaves a gap on the left", 40, 600, 3},
        {"nor on the right", -400, 600, -297},
        {"one pixel more than the area", 3, 301, 3},
        {"and pulled right", -5, 301, 2},
    };
    for (const Case& c : cases) EXPECT_EQ(ImageViewPlaceAxis(c.origin, c.extent, 3, 303), c.expected) << c.what;
    // Huge extents and origins stay in range.
    EXPECT_EQ(ImageViewPlaceAxis(INT32_MIN, INT32_MAX, 3, 303), 303 - INT32_MAX);
    EXPECT_EQ(ImageViewPlaceAxis(INT32_MAX, INT32_MAX, 3, 303), 3);
}

TEST(ImageViewFit, EachAxisScaledAndOneToOneWhenATermIsNotPositive) {
    struct Case {
        const char* what;
        int32_t w, h, iw, ih;
        int32_t expected[4];
    } cases[] = {
        {"300 x 200 onto 60 x 40", 300, 200, 60, 40, {300, 200, 60, -40}},
        {"axes differ", 300, 100, 60, 40, {300, 100, 60, -40}},
        {"a view area of no width", 0, 200, 60, 40, {1, 1, 1, -1}},
        {"a client narrower than the frame", -1, 200, 60, 40, {1, 1, 1, -1}},
        {"a view area of no height", 300, 0, 60, 40, {1, 1, 1, -1}},
        {"an empty image rectangle", 300, 200, 0, 40, {1, 1, 1, -1}},
        {"an inverted image rectangle", 300, 200, 60, -3, {1, 1, 1, -1}},
    };
    for (const Case& c : cases) {
        int32_t terms[4] = {7, 7, 7, 7};
        ImageViewFitTerms(c.w, c.h, c.iw, c.ih, terms);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(terms[i], c.expected[i]) << c.what << " term " << i;
    }
}

TEST(ImageViewCaption, PercentOfTheXTerms) {
    const struct {
        int32_t s, t, percent;
    } cases[] = {{1, 1, 100}, {1, 3, 33}, {16, 1, 1600}, {300, 60, 500}, {1, 10, 10}, {2, 3, 66},
                 {-2, 1, 200}, {1, -4, 25}, {5, 0, 0}, {0, 5, 0}, {INT32_MAX, 1, INT32_MAX}};
    for (const auto& c : cases) EXPECT_EQ(ImageViewZoomPercent(c.s, c.t), c.percent) << c.s << ":" << c.t;
}

}  // namespace
