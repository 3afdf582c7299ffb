// The feather mask built through the graphics engine: the outline's levels and rings on a square
// and a right triangle at feather widths 0, 1 and 5, the width held to 127, and polygons touching
// the frame.
#include <gtest/gtest.h>

#include <string>

#include "filters/feathermask.h"

namespace {

struct Built {
    const uint8_t* mask;
    int32_t width, height, rowBytes;
    int At(int x, int y) const { return mask[ptrdiff_t(y) * rowBytes + x]; }
    std::string Text() const {
        std::string s;
        for (int y = height - 1; y >= 0; --y) {
            for (int x = 0; x < width; ++x) s += std::to_string(At(x, y)) + (At(x, y) < 10 ? "  " : " ");
            s += '\n';
        }
        return s;
    }
};

Built Build(const ShortRect& frame, std::initializer_list<FeatherPoint> points, int a, int32_t sx, int32_t sy) {
    FeatherPolygon poly{};
    for (const FeatherPoint& p : points) poly.points[poly.count++] = p;
    Built b{};
    b.mask = FeatherMaskBuild(&frame, &b.rowBytes, &poly, a, sx, sy);
    b.width = frame.right - frame.left;
    b.height = frame.top - frame.bottom;
    return b;
}

class FeatherMaskDraw : public ::testing::Test {
protected:
    void TearDown() override { FeatherMaskFree(); }
};

TEST_F(FeatherMaskDraw, SquareLevelsAndRings) {
    // The square (0, 0)-(10, 10) in a frame 8 pixels wider on every side: its pixels 8 to 18.
    for (int a : {0, 1, 5}) {
        const Built b = Build({19 + 8, -8, -8, 19 + 8}, {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, a, 13, 13);
        ASSERT_NE(b.mask, nullptr);
        ASSERT_EQ(b.rowBytes, 36);
        for (int y = 0; y < b.height; ++y)
            for (int x = 0; x < b.width; ++x) {
                const int dx = x < 8 ? 8 - x : x > 18 ? x - 18 : 0, dy = y < 8 ? 8 - y : y > 18 ? y - 18 : 0;
                const int in = std::min(std::min(x - 8, 18 - x), std::min(y - 8, 18 - y));
                const int want = dx + dy > 0 ? std::max(0, a + 1 - (dx + dy)) : std::min(2 * a + 1, a + 1 + in);
                ASSERT_EQ(b.At(x, y), want) << "a = " << a << " at (" << x << ", " << y << ")\n" << b.Text();
            }
        FeatherMaskFree();
    }
}

TEST_F(FeatherMaskDraw, TriangleLevelsAndRings) {
    // The lower-left triangle (0, 0), (0, 16), (16, 16) of the cells, in a frame 7 pixels wider.
    for (int a : {0, 1, 5}) {
        const Built b = Build({16 + 7, -7, -7, 16 + 7}, {{0, 0}, {0, 16}, {16, 16}}, a, 7 + 4, 7 + 11);
        ASSERT_NE(b.mask, nullptr);
        int count[12] = {};
        for (int y = 0; y < b.height; ++y)
            for (int x = 0; x < b.width; ++x) {
                const int v = b.At(x, y), cx = x - 7, cy = y - 7;
                ASSERT_LE(v, 2 * a + 1);
                ++count[v];
                // The legs are the outline; the corner far from the triangle is beyond every ring.
                if ((cx == 0 && cy >= 0 && cy <= 16) || (cy == 16 && cx >= 0 && cx <= 16)) {
                    ASSERT_EQ(v, a + 1) << cx << ", " << cy << "\n" << b.Text();
                }
                if (cx > cy + a + 2) {
                    ASSERT_EQ(v, 0) << cx << ", " << cy << "\n" << b.Text();
                }
                if (cx >= 1 && cy <= 15 && cx < cy) {
                    ASSERT_GE(v, a + 1) << cx << ", " << cy << "\n" << b.Text();
                }
                if (cx < -a || cy > 16 + a || cy < -a) {
                    ASSERT_EQ(v, 0) << cx << ", " << cy << "\n" << b.Text();
                }
            }
        for (int v = 1; v <= 2 * a + 1; ++v) EXPECT_GT(count[v], 0) << "a = " << a << " level " << v << "\n" << b.Text();
        if (a == 0) {
            EXPECT_GT(count[1], 16 * 17 / 2);
        }
        FeatherMaskFree();
    }
}

TEST_F(FeatherMaskDraw, WidthHeldTo127) {
    const Built b = Build({60, -1, -1, 60}, {{0, 0}, {58, 0}, {58, 58}, {0, 58}}, 200, 30, 30);
    ASSERT_NE(b.mask, nullptr);
    EXPECT_EQ(b.At(1, 1), 128);    // the outline, a + 1 with a = 127
    EXPECT_EQ(b.At(30, 30), 157);  // 29 rings in, where 2a + 1 = 255 is never reached
    EXPECT_EQ(b.At(0, 30), 127);
}

TEST_F(FeatherMaskDraw, PolygonTouchingTheFrame) {
    // The polygon covers the frame's first and last columns and rows: the rings stay inside it
    // and the bytes past each row's 10 pixels stay 0.
    const Built b = Build({10, 0, 0, 10}, {{0, 0}, {9, 0}, {9, 9}, {0, 9}}, 3, 5, 5);
    ASSERT_NE(b.mask, nullptr);
    ASSERT_EQ(b.rowBytes, 12);
    for (int y = 0; y < 10; ++y) {
        EXPECT_EQ(b.mask[y * 12 + 10], 0);
        EXPECT_EQ(b.mask[y * 12 + 11], 0);
        for (int x = 0; x < 10; ++x) {
            const int in = std::min(std::min(x, 9 - x), std::min(y, 9 - y));
            EXPECT_EQ(b.At(x, y), std::min(7, 4 + in)) << x << ", " << y << "\n" << b.Text();
        }
    }
}

}  // namespace
