// Integer and float rectangles and ranges: edge conventions, moves and random picks.
#include "foundation/CRect.h"
#include "foundation/CiRect.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

// Compares through CiRect's operator== and prints the members on failure. The arguments follow the
// constructor order: top, left, bottom, right.
void ExpectRect(const CiRect& r, long t, long l, long b, long rt) {
    EXPECT_EQ(r, CiRect(t, l, b, rt)) << r.top << "," << r.left << "," << r.bottom << "," << r.right;
}
// CRect is checked member by member with exact float equality, so every result below must be
// exact.
void ExpectRect(const CRect& r, float t, float l, float b, float rt) {
    EXPECT_EQ(r.top, t);
    EXPECT_EQ(r.left, l);
    EXPECT_EQ(r.bottom, b);
    EXPECT_EQ(r.right, rt);
}

}  // namespace

// Encloses counts both edges and Contains counts only interior points. InOpenR includes the top
// and left edges but not the bottom and right, as the rows for (0,0), (10,10) and (10,5) show.
TEST(IntRect, EdgeConventions) {
    const CiRect r(0, 0, 10, 10);
    EXPECT_EQ(r.Width(), 10);
    EXPECT_EQ(r.Height(), 10);
    EXPECT_FALSE(r.Empty());
    struct Case { C2iVector p; bool encloses, contains, inOpen; };
    const Case cases[] = {{{0, 0}, true, false, true}, {{10, 10}, true, false, false}, {{5, 5}, true, true, true},
                          {{10, 5}, true, false, false}, {{-1, 5}, false, false, false}};
    for (const Case& c : cases) {
        // Encodes the point as one number, for example (10, 5) becomes 1005 and (−1, 5) becomes
        // −95.
        SCOPED_TRACE(c.p.x * 100 + c.p.y);
        EXPECT_EQ(r.Encloses(c.p), c.encloses);
        EXPECT_EQ(r.Contains(c.p), c.contains);
        EXPECT_EQ(r.InOpenR(c.p), c.inOpen);
    }
    // A rect is empty when its height or width is zero, and also when bottom lies above top.
    EXPECT_TRUE(CiRect(5, 5, 5, 10).Empty());
    EXPECT_TRUE(CiRect(10, 0, 0, 10).Empty());
    // Rect containment follows the point rules: a shared edge is enclosed but not contained.
    EXPECT_TRUE(r.Encloses(CiRect(2, 2, 10, 10)));
    EXPECT_FALSE(r.Contains(CiRect(2, 2, 10, 10)));
    EXPECT_TRUE(r.Contains(CiRect(2, 2, 9, 9)));

    // Disjoint rects intersect to an inverted rect, taking the larger tops and lefts and the
    // smaller bottoms and rights, not to a zero rect. Empty reports that result as empty.
    const CiRect inter = CiRect::Intersection(CiRect(0, 0, 10, 10), CiRect(20, 20, 30, 30));
    ExpectRect(inter, 20, 20, 10, 10);
    EXPECT_TRUE(inter.Empty());
    // Union does not skip an empty input: the zero rect's origin widens the result to 0..20.
    ExpectRect(CiRect::Union(CiRect(0, 0, 0, 0), CiRect(10, 10, 20, 20)), 0, 0, 20, 20);

    // The conversion to the Windows RECT goes by member name, so the constructor's top-first order
    // does not carry over.
    const RECT w = CiRect(1, 2, 3, 4);
    EXPECT_EQ(w.left, 2);
    EXPECT_EQ(w.top, 1);
    EXPECT_EQ(w.right, 4);
    EXPECT_EQ(w.bottom, 3);
    ExpectRect(CiRect(w), 1, 2, 3, 4);
    // A vector is (x, y). A single vector gives a rect with both corners at that point, with y
    // going to top and bottom.
    ExpectRect(CiRect(C2iVector(3, 4)), 4, 3, 4, 3);
    // Two vectors give the top-left and bottom-right corners.
    ExpectRect(CiRect(C2iVector(1, 2), C2iVector(3, 4)), 2, 1, 4, 3);
    // Corners come back as (x, y), so TopRight of (1,2,3,4) is (right 4, top 1).
    EXPECT_EQ(CiRect(1, 2, 3, 4).TopRight(), C2iVector(4, 1));
    EXPECT_EQ(CiRect(1, 2, 3, 4).BottomLeft(), C2iVector(2, 3));
}

TEST(IntRect, MovesKeepTheExtent) {
    CiRect s(0, 0, 10, 10);
    // Stretch moves every edge inward by its amount, and a negative amount grows the rect.
    s.Stretch(2);
    ExpectRect(s, 2, 2, 8, 8);
    s = CiRect(0, 0, 10, 10);
    s.Stretch(-2);
    ExpectRect(s, -2, -2, 12, 12);
    s = CiRect(0, 0, 10, 10);
    // The first amount is horizontal and the second vertical: left and right move by 1, top and
    // bottom by 3.
    s.Stretch(1, 3);
    ExpectRect(s, 3, 1, 7, 9);
    s = CiRect(0, 0, 10, 10);
    // Offset takes dx first, then dy.
    s.Offset(5, -1);
    ExpectRect(s, -1, 5, 9, 15);

    // Halving truncates toward zero: 5/2 gives 2, and −5/2 gives −2, not −3.
    EXPECT_EQ(CiRect(0, 0, 5, 5).Center(), C2iVector(2, 2));
    EXPECT_EQ(CiRect(0, 0, -5, -5).Center(), C2iVector(-2, -2));
    CiRect c(0, 100, 3, 104);
    // Worked: width 4 inside width 11 leaves 7, and half of that is 3. So left becomes 0 + 3 and
    // right 7, while top and bottom stay.
    c.CenterH(CiRect(0, 0, 10, 11));
    EXPECT_EQ(c.left, 3);
    EXPECT_EQ(c.right, 7);
    CiRect both(0, 0, 4, 4);
    // A size of 4 inside 10..20 starts at 10 + (10 − 4)/2 = 13 on both axes.
    both.Center(CiRect(10, 10, 20, 20));
    ExpectRect(both, 13, 13, 17, 17);

    CiRect a(0, 0, 4, 4);
    // An align moves one axis only and keeps the size: bottom goes to 50 and top to 50 − 4.
    a.AlignBottom(CiRect(10, 10, 50, 50));
    ExpectRect(a, 46, 0, 50, 4);
    a.AlignRight(CiRect(10, 10, 50, 50));
    ExpectRect(a, 46, 46, 50, 50);
    // Only the aligned edge of the target is used, so the target's other members do not matter.
    a.AlignTop(CiRect(-3, 0, 0, 0));
    a.AlignLeft(CiRect(0, -7, 0, 0));
    ExpectRect(a, -3, -7, 1, -3);

    CiRect m(0, 5, 10, 20);
    // Minimize takes the smaller of each member pair and Maximize the larger, member by member.
    // This is not an intersection or a union.
    m.Minimize(CiRect(2, 1, 30, 15));
    ExpectRect(m, 0, 1, 10, 15);
    m.Maximize(CiRect(2, 1, 30, 15));
    ExpectRect(m, 2, 1, 30, 15);
    CiRect d(10, 20, 30, 40);
    d /= CiRect(2, 0, 3, -1);  // a zero member must not trap
    ExpectRect(d, 5, 0, 10, -40);
    // Unary minus negates each member, which leaves an inverted rect.
    ExpectRect(-CiRect(1, -2, 3, 4), -1, 2, -3, -4);
}

TEST(IntRange, ClampsAndTests) {
    const CiRange r(0, 10);
    // ClampClosed keeps values in [low, high], while ClampOpen keeps them in [low, high − 1].
    EXPECT_EQ(r.ClampClosed(-5), 0);
    EXPECT_EQ(r.ClampClosed(15), 10);
    EXPECT_EQ(r.ClampOpen(15), 9);
    EXPECT_EQ(r.ClampOpen(3), 3);
    EXPECT_EQ(r.ClampOpen(-3), 0);
    EXPECT_FALSE(r.InOpenRange(10));
    EXPECT_TRUE(r.InClosedRange(10));
    // On an empty range, ClampOpen passes the value through unchanged.
    EXPECT_EQ(CiRange(4, 4).ClampOpen(99), 99) << "all-ones limit on an empty range";
    EXPECT_TRUE(CiRange(3, 3).Empty());
    EXPECT_TRUE(r.Encloses(CiRange(0, 10)));
    EXPECT_FALSE(r.Contains(CiRange(0, 10)));
    EXPECT_TRUE(r.Contains(CiRange(1, 9)));
    EXPECT_EQ(r.Center(), 5);
    CiRange c(0, 4);
    // Ranges center the same way as rects: 10 + (11 − 4)/2 = 13.
    c.Center(CiRange(10, 21));
    EXPECT_EQ(c, CiRange(13, 17));
    c.AlignLow(CiRange(0, 100));
    EXPECT_EQ(c, CiRange(0, 4));
    c.AlignHigh(CiRange(0, 100));
    EXPECT_EQ(c, CiRange(96, 100));
    // Stretch(1) pulls both ends in by 1, so 96..100 becomes 97..99.
    c.Stretch(1);
    EXPECT_EQ(c, CiRange(97, 99));
    c.Offset(-97);
    EXPECT_EQ(c, CiRange(0, 2));
    // As with rects, disjoint ranges intersect to an inverted range, and the union spans both.
    EXPECT_EQ(CiRange::Intersection(CiRange(0, 5), CiRange(8, 9)), CiRange(8, 5));
    EXPECT_EQ(CiRange::Union(CiRange(0, 5), CiRange(8, 9)), CiRange(0, 9));
    CiRange z(7, 8);
    // Both divisors are zero, and each member comes out zero.
    z /= CiRange(0, 0);
    EXPECT_EQ(z, CiRange(0, 0));
}

TEST(IntRect, RandomPicksDrawOnceAndStayInside) {
    // The first draw after seeding returns the seed: seed 2^31 picks half the extent.
    CRndSeed s(0x80000000UL);
    // Worked: 10 + 10 × 0.5 = 15. Afterwards i = 2, which shows exactly one draw was taken.
    EXPECT_EQ(CiRange(10, 20).Value(s), 15);
    EXPECT_EQ(s.i, 2u);
    s.SetSeed(0x80000000UL);
    EXPECT_EQ(CiRange(0, -10).Value(s), -5) << "negative extents truncate toward zero";
    s.SetSeed(0xFFFFFFFFUL);
    // Worked with a 32-bit long: (1 − 2^-32) × (2^31 − 1) ≈ 2^31 − 1.5, which truncates to 2^31 −
    // 2, one below LONG_MAX.
    EXPECT_EQ(CiRange(0, LONG_MAX).Value(s), LONG_MAX - 1) << "the pick never reaches the extent";

    s.SetSeed(12345);
    // Members are top 3, left 7, bottom 9, right 7.
    const CiRect flat(3, 7, 9, 7);
    EXPECT_EQ(flat.ValueH(s), 7) << "width 0 gives left";
    EXPECT_EQ(s.i, 2u) << "and still draws one value";

    // ValueV and ValueH alternate on one seed, and every pick must stay within [top, bottom) and
    // [left, right).
    CRndSeed t(42);
    const CiRect r(-5, 10, 5, 13);
    for (int k = 0; k < 2000; ++k) {
        const long v = r.ValueV(t), h = r.ValueH(t);
        ASSERT_GE(v, -5);
        ASSERT_LT(v, 5);
        ASSERT_GE(h, 10);
        ASSERT_LT(h, 13);
    }
}

TEST(FloatRect, EdgeConventionsAndConversion) {
    const CRect r(0, 0, 10, 10);
    // Float centers are exact halves, with no truncation.
    EXPECT_EQ(r.Center().x, 5.0f);
    EXPECT_EQ(r.Center().y, 5.0f);
    // The float rect keeps the integer edge rules for Encloses, InOpenR and Contains.
    EXPECT_TRUE(r.Encloses(C2Vector(10, 10)));
    EXPECT_FALSE(r.InOpenR(C2Vector(10, 10)));
    EXPECT_FALSE(r.Contains(C2Vector(10, 10)));
    EXPECT_TRUE(r.InOpenR(C2Vector(0, 0)));

    // Float members convert to RECT by truncation toward zero, so −3.9 becomes −3, not −4.
    const RECT w = CRect(0.5f, 1.5f, 2.7f, -3.9f);
    EXPECT_EQ(w.left, 1);
    EXPECT_EQ(w.top, 0);
    EXPECT_EQ(w.right, -3);
    EXPECT_EQ(w.bottom, 2);
    // RECT's aggregate order is left, top, right, bottom, so this is left 1, top 2, right 3,
    // bottom 4.
    RECT in = {1, 2, 3, 4};
    ExpectRect(CRect(in), 2, 1, 4, 3);

    const CRect inter = CRect::Intersection(CRect(0, 0, 1, 1), CRect(2, 2, 3, 3));
    ExpectRect(inter, 2, 2, 1, 1);
    EXPECT_TRUE(inter.Empty());
    ExpectRect(CRect::Union(CRect(0, 0, 0, 0), CRect(1, 1, 2, 2)), 0, 0, 2, 2);
    // With 0.25 in every member of the first rect, each member goes a quarter of the way from 0
    // toward the third rect's member. So 4, 8, 12, 16 become 1, 2, 3, 4.
    ExpectRect(CRect::Lerp(CRect(0.25f), CRect(0, 0, 0, 0), CRect(4, 8, 12, 16)), 1, 2, 3, 4);

    CRect c(0, 0, 2, 4);
    // Height 2 and width 4 centered in 0..10 give top 4 and left 3.
    c.Center(CRect(0, 0, 10, 10));
    ExpectRect(c, 4, 3, 6, 7);
    c.AlignBottom(CRect(0, 0, 1, 1));
    ExpectRect(c, -1, 3, 1, 7);
    // The horizontal amount 0.5 comes first and the vertical 0.25 second, as with integer rects.
    c.Stretch(0.5f, 0.25f);
    ExpectRect(c, -0.75f, 3.5f, 0.75f, 6.5f);
}

TEST(FloatRange, ClampsLerpAndRandomPositions) {
    const CRange unit(0, 1);
    // For this range the open clamp returns a value strictly below high. For a high of 255 (next
    // check), the result compares equal to high.
    EXPECT_EQ(unit.ClampOpen(2), 0.99999976f);
    EXPECT_EQ(unit.ClampOpen(-1), 0.0f);
    EXPECT_EQ(unit.ClampClosed(2), 1.0f);
    EXPECT_EQ(CRange(0, 255).ClampOpen(300), 255.0f);
    // Each member of the first range is the factor for that member, so low uses 0 and high uses 1.
    const CRange l = CRange::Lerp(CRange(0, 1), CRange(10, 10), CRange(20, 20));
    EXPECT_EQ(l.low, 10.0f);
    EXPECT_EQ(l.high, 20.0f);
    EXPECT_EQ(CRange(2, 6).Center(), 4.0f);
    EXPECT_TRUE(CRange(3, 3).Empty());

    CRndSeed s(0x40000000UL);
    // Worked: 10 + 20 × 0.25 = 15. Below, the same draw gives 4 + 4 × 0.25 = 5.
    EXPECT_EQ(CRange(10, 30).Value(s), 15.0f);
    s.SetSeed(0x40000000UL);
    EXPECT_EQ(CRect(4, 0, 8, 0).ValueV(s), 5.0f);
    s.SetSeed(777);
    // Even with height 0, one draw is still consumed, so i reaches 2.
    EXPECT_EQ(CRect(3, 0, 3, 1).ValueV(s), 3.0f) << "height 0 gives top";
    EXPECT_EQ(s.i, 2u);
    // Float picks are checked against the closed range, since a float pick may round up to high.
    CRndSeed t(5);
    for (int k = 0; k < 2000; ++k) {
        const float v = CRange(-1, 1).Value(t);
        ASSERT_GE(v, -1.0f);
        ASSERT_LE(v, 1.0f);
    }
}
