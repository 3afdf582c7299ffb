/*
 * Affine matrices: exact quarter turns, composition (also in place), the
 * rotation about the centre with its output sizes, the grown corners and
 * the span table's edge rasteriser.
 */
#include <gtest/gtest.h>

#include <math.h>

#include <vector>

#include "gfx/kernels/affine.h"

namespace {

// Compares the six terms in the order a, b, tx, c, d, ty. A zero tolerance demands exact equality;
// any other tolerance uses EXPECT_NEAR.
void ExpectMatrix(const AffineMatrix& m, double a, double b, double tx, double c, double d, double ty,
                  double tol = 0)
{
    const double got[6] = {m.a, m.b, m.tx, m.c, m.d, m.ty};
    const double want[6] = {a, b, tx, c, d, ty};
    for (int i = 0; i < 6; ++i) {
        if (tol == 0)
            EXPECT_EQ(got[i], want[i]) << "term " << i;
        else
            EXPECT_NEAR(got[i], want[i], tol) << "term " << i;
    }
}

// Only 0, 90, 180, 270 and 360 return 1 with a pure rotation. For example, 90 gives a = 0, b = -1,
// c = 1, d = 0. The others (45, -90, 450) return 0 but still leave the identity with zero
// translation.
TEST(Affine, ExactQuarterTurns)
{
    struct Case {
        int degrees, answer;
        double a, b, c, d;
    } cases[] = {
        {0, 1, 1, 0, 0, 1},    {90, 1, 0, -1, 1, 0},  {180, 1, -1, 0, 0, -1}, {270, 1, 0, 1, -1, 0},
        {360, 1, 1, 0, 0, 1},  {45, 0, 1, 0, 0, 1},   {-90, 0, 1, 0, 0, 1},   {450, 0, 1, 0, 0, 1},
    };
    for (const Case& c : cases) {
        AffineMatrix m;
        // Presetting every term to 7 shows that the call writes all six terms, tx and ty included,
        // on success and on failure.
        AffineSet(&m, 7, 7, 7, 7, 7, 7);
        EXPECT_EQ(AffineRotateExact(&m, c.degrees), c.answer) << c.degrees;
        ExpectMatrix(m, c.a, c.b, 0, c.c, c.d, 0);
    }
}

TEST(Affine, RotateTranslateAndApply)
{
    AffineMatrix m;
    // The angle is in radians, with a = cos, b = -sin, c = sin, d = cos.
    AffineRotate(&m, 0.5);
    ExpectMatrix(m, cos(0.5), -sin(0.5), 0, sin(0.5), cos(0.5), 0);
    // Translate replaces the whole matrix: the rotation set above is gone and only the identity
    // plus the offset remains.
    AffineTranslate(&m, 3.5, -2);
    ExpectMatrix(m, 1, 0, 3.5, 0, 1, -2);
    AffineSet(&m, 2, 3, 5, 7, 11, 13);
    double x, y;
    // x = a*px + b*py + tx = 2 + 6 + 5 = 13, and y = c*px + d*py + ty = 7 + 22 + 13 = 42.
    AffineApply(&m, 1, 2, &x, &y);
    EXPECT_EQ(x, 13);
    EXPECT_EQ(y, 42);
}

TEST(Affine, ComposeAppliesBAfterAAlsoInPlace)
{
    AffineMatrix A, B, out;
    AffineSet(&A, 2, 3, 5, 7, 11, 13);
    AffineSet(&B, -1, 4, 0.5, 2, -3, 6);
    // out maps a point through A and then through B, checked on a 3 x 3 grid of points.
    AffineCompose(&out, &A, &B);
    for (double px : {0.0, 1.0, -3.25}) {
        for (double py : {0.0, 2.0, 7.5}) {
            double ax, ay, bx, by, ox, oy;
            AffineApply(&A, px, py, &ax, &ay);
            AffineApply(&B, ax, ay, &bx, &by);
            AffineApply(&out, px, py, &ox, &oy);
            EXPECT_DOUBLE_EQ(ox, bx);
            EXPECT_DOUBLE_EQ(oy, by);
        }
    }
    AffineMatrix a2 = A, b2 = B;
    // The output may alias either input and still give the same matrix as the separate-output
    // call.
    AffineCompose(&a2, &a2, &B);
    AffineCompose(&b2, &A, &b2);
    ExpectMatrix(a2, out.a, out.b, out.tx, out.c, out.d, out.ty);
    ExpectMatrix(b2, out.a, out.b, out.tx, out.c, out.d, out.ty);
}

TEST(Affine, RotateAboutCentreWorkedSizesAndMatrices)
{
    struct Case {
        int w, h, degrees, keep, outW, outH;
        bool exact;
        double a, b, tx, c, d, ty;
    } cases[] = {
        {100, 50, 90, 0, 50, 100, true, 0, -1, 49, 1, 0, 0},
        {100, 50, 450, 0, 50, 100, true, 0, -1, 49, 1, 0, 0},
        {100, 50, 180, 0, 100, 50, true, -1, 0, 99, 0, -1, 49},
        {101, 51, 90, 1, 101, 51, true, 0, -1, 75, 1, 0, -25},
        {100, 50, 0, 0, 100, 50, true, 1, 0, 0, 0, 1, 0},
    };
    // At 90 degrees a 100 x 50 image becomes 50 x 100, with x' = -y + 49 and y' = x. With keep = 1
    // the size stays 101 x 51 and the offsets become 75 and -25. 450 behaves like 90.
    for (const Case& c : cases) {
        AffineMatrix m;
        int w = 0, h = 0;
        AffineRotateAboutCentre(&w, &h, &m, c.w, c.h, c.degrees, c.keep);
        EXPECT_EQ(w, c.outW) << c.w << "x" << c.h << " @" << c.degrees;
        EXPECT_EQ(h, c.outH) << c.w << "x" << c.h << " @" << c.degrees;
        ExpectMatrix(m, c.a, c.b, c.tx, c.c, c.d, c.ty);
    }
    // Where the worked corners land.
    AffineMatrix m;
    int w, h;
    AffineRotateAboutCentre(&w, &h, &m, 100, 50, 90, 0);
    double x, y;
    // Corner (99, 49) lands at (-49 + 49, 99) = (0, 99), the new image's top-left in its 50 x 100
    // frame.
    AffineApply(&m, 99, 49, &x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 99);
    AffineRotateAboutCentre(&w, &h, &m, 101, 51, 90, 1);
    // With the size kept, the centre (50, 25) maps to itself: x' = -25 + 75 = 50 and y' = 50 - 25
    // = 25.
    AffineApply(&m, 50, 25, &x, &y);
    EXPECT_EQ(x, 50);
    EXPECT_EQ(y, 25);
}

TEST(Affine, RotateAboutCentreThroughSineAndCosine)
{
    struct Case {
        int w, h, degrees, outW, outH;
    } cases[] = {
        {100, 100, 45, 143, 142}, {1, 1, 45, 3, 3}, {640, 480, 10, 714, 584}, {100, 50, -90, 50, 100},
    };
    // Angles without an exact quarter turn go through sine and cosine. -90 is one of them, since
    // AffineRotateExact rejects it.
    for (const Case& c : cases) {
        AffineMatrix m;
        int w = 0, h = 0;
        AffineRotateAboutCentre(&w, &h, &m, c.w, c.h, c.degrees, 0);
        EXPECT_EQ(w, c.outW) << c.w << "x" << c.h << " @" << c.degrees;
        EXPECT_EQ(h, c.outH) << c.w << "x" << c.h << " @" << c.degrees;
    }
    // -90 degrees: the tiny cosine survives, b = 1, c = -1.
    AffineMatrix m;
    int w, h;
    AffineRotateAboutCentre(&w, &h, &m, 100, 50, -90, 0);
    // On this path a and d are not exactly 0 but a small equal value near 1.8e-9, while b and c
    // come out as 1 and -1.
    EXPECT_NE(m.a, 0);
    EXPECT_NEAR(m.a, 1.8e-9, 0.1e-9);
    EXPECT_EQ(m.a, m.d);
    EXPECT_DOUBLE_EQ(m.b, 1);
    EXPECT_DOUBLE_EQ(m.c, -1);
}

TEST(Affine, MapRectCornersGrowsByNineTenthsAndTruncates)
{
    AffineMatrix id;
    AffineSet(&id, 1, 0, 0, 0, 1, 0);
    GfxRect r = {0, 49, 99, 0};
    GfxPoint p[4];
    // Each side grows by 0.9 before mapping, and the mapped values truncate toward zero. The
    // corners come back as (left, bottom), (left, top), (right, top), (right, bottom).
    AffineMapRectCorners(p, &r, &id);
    // -0.9 truncates to 0, 99.9 to 99: order (l,b) (l,t) (r,t) (r,b).
    const GfxPoint want[4] = {{0, 0}, {0, 49}, {99, 49}, {99, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(p[i].x, want[i].x) << i;
        EXPECT_EQ(p[i].y, want[i].y) << i;
    }
    AffineMatrix shift;
    AffineSet(&shift, 2, 0, -10, 0, -1, 0);
    // x' = 2x - 10 and y' = -y. The left edge -0.9 maps to -11.8, giving -11. The right edge 99.9
    // maps to 189.8, giving 189. The top 49.9 maps to -49.9, giving -49. The bottom -0.9 maps to
    // 0.9, giving 0.
    AffineMapRectCorners(p, &r, &shift);
    const GfxPoint want2[4] = {{-11, 0}, {-11, -49}, {189, -49}, {189, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(p[i].x, want2[i].x) << i;
        EXPECT_EQ(p[i].y, want2[i].y) << i;
    }
}

// Holds a low/high column pair for each row from bottom to top, indexed by y - bottom, in storage
// the span table writes into.
struct Table {
    std::vector<int32_t> pairs;
    SpanTable t;
    Table(int left, int top, int right, int bottom)
        : pairs(static_cast<size_t>(2 * (top - bottom + 1)))
    {
        GfxRect w = {left, top, right, bottom};
        SpanTableInit(&t, &w, pairs.data());
    }
    int lo(int y) const { return pairs[2 * (y - t.bottom)]; }
    int hi(int y) const { return pairs[2 * (y - t.bottom) + 1]; }
};

TEST(SpanTable, FreshTableIsEmpty)
{
    Table tb(-3, 5, 4, 1);
    // rowCount = top - bottom + 1 = 5. Each row starts as the empty span {right + 1, left - 1} =
    // {5, -4}, and rowLow > rowHigh marks that no row has been touched.
    EXPECT_EQ(tb.t.rowCount, 5);
    EXPECT_GT(tb.t.rowLow, tb.t.rowHigh);
    for (int y = 1; y <= 5; ++y) {
        EXPECT_EQ(tb.lo(y), 5);
        EXPECT_EQ(tb.hi(y), -4);
    }
}

TEST(SpanTable, SlopedEdgeWorkedValues)
{
    // (0,0) to (-5,3): x = 0, -1, -3, -5 in rows 0..3.
    Table wide(-10, 5, 10, 0);
    // The edge crosses x = 0, -1, -3, -5 in rows 0 to 3. Row 4 keeps its fresh lo of right + 1 =
    // 11, and rowLow/rowHigh cover only rows 0 to 3.
    SpanTableAddEdge(&wide.t, GfxPoint{0, 0}, GfxPoint{-5, 3});
    const int xs[4] = {0, -1, -3, -5};
    for (int y = 0; y < 4; ++y) {
        EXPECT_EQ(wide.lo(y), xs[y]) << y;
        EXPECT_EQ(wide.hi(y), xs[y]) << y;
    }
    EXPECT_EQ(wide.lo(4), 11);
    EXPECT_EQ(wide.t.rowLow, 0);
    EXPECT_EQ(wide.t.rowHigh, 3);

    // A window beginning at column 0 clamps the crossings left of it.
    Table narrow(0, 5, 10, 0);
    // Crossings left of the window end as the empty {left, left - 1} = {0, -1}, while row 0's
    // crossing at 0 lies inside.
    SpanTableAddEdge(&narrow.t, GfxPoint{0, 0}, GfxPoint{-5, 3});
    EXPECT_EQ(narrow.lo(0), 0);
    EXPECT_EQ(narrow.hi(0), 0);
    for (int y = 1; y <= 3; ++y) {
        EXPECT_EQ(narrow.lo(y), 0) << y;
        EXPECT_EQ(narrow.hi(y), -1) << y;
    }
    // Crossings right of the window end as {right + 1, right}.
    Table left(-20, 5, -10, 0);
    // The row-2 crossing at -3 lies right of the window -20..-10, so the row ends as {right + 1,
    // right} = {-9, -10}.
    SpanTableAddEdge(&left.t, GfxPoint{0, 0}, GfxPoint{-5, 3});
    EXPECT_EQ(left.lo(2), -9);
    EXPECT_EQ(left.hi(2), -10);
}

TEST(SpanTable, HorizontalEdgesAndEdgesOutsideTheWindow)
{
    Table tb(0, 9, 20, 0);
    // A horizontal edge fills both ends of its row whichever way it runs, and is clipped to the
    // window's columns 0..20.
    SpanTableAddEdge(&tb.t, GfxPoint{15, 4}, GfxPoint{3, 4});
    EXPECT_EQ(tb.lo(4), 3);
    EXPECT_EQ(tb.hi(4), 15);
    SpanTableAddEdge(&tb.t, GfxPoint{-5, 6}, GfxPoint{40, 6});
    EXPECT_EQ(tb.lo(6), 0);
    EXPECT_EQ(tb.hi(6), 20);
    EXPECT_EQ(tb.t.rowLow, 4);
    EXPECT_EQ(tb.t.rowHigh, 6);

    // Wholly below, wholly above and horizontal outside: rows clamp, nothing is drawn.
    Table below(0, 9, 20, 0);
    // Rows are clamped to the window. Edges below or above it, or horizontal outside it, leave
    // every row empty and rowLow > rowHigh.
    SpanTableAddEdge(&below.t, GfxPoint{1, -8}, GfxPoint{5, -3});
    SpanTableAddEdge(&below.t, GfxPoint{1, -2}, GfxPoint{9, -2});
    EXPECT_GT(below.t.rowLow, below.t.rowHigh);
    for (int y = 0; y <= 9; ++y) EXPECT_GT(below.lo(y), below.hi(y));
    Table above(0, 9, 20, 0);
    SpanTableAddEdge(&above.t, GfxPoint{1, 12}, GfxPoint{5, 30});
    EXPECT_GT(above.t.rowLow, above.t.rowHigh);
}

TEST(SpanTable, RotatedOutlineCoversTheTurnedImage)
{
    // A turned rectangle's outline: every pixel centre the source covers lies
    // inside its row's span.
    AffineMatrix m;
    int w, h;
    AffineRotateAboutCentre(&w, &h, &m, 37, 23, 30, 0);
    Table tb(0, h - 1, w - 1, 0);
    GfxRect src = {0, 22, 36, 0};
    GfxPoint p[4];
    AffineMapRectCorners(p, &src, &m);
    // The (i + 1) & 3 index joins corner 3 back to corner 0, closing the outline.
    for (int i = 0; i < 4; ++i) SpanTableAddEdge(&tb.t, p[i], p[(i + 1) & 3]);
    EXPECT_EQ(tb.t.rowLow, 0);
    EXPECT_EQ(tb.t.rowHigh, h - 1);
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 37; ++x) {
            double X, Y;
            AffineApply(&m, x, y, &X, &Y);
            // Each source pixel's mapped centre is rounded to a pixel, then allowed one column of
            // slack on either side of its row's span.
            const int row = static_cast<int>(lround(Y)), col = static_cast<int>(lround(X));
            ASSERT_GE(col, tb.lo(row) - 1) << x << "," << y;
            ASSERT_LE(col, tb.hi(row) + 1) << x << "," << y;
        }
}

}  // namespace
