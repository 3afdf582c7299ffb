// Polylines, polygons and the scan converter: worked cases, fills checked against the winding
// at pixel centres in every anti-alias mode, several polygons at once, every pixel written once,
// pixel layouts and tiles, masks, fountain fills through masks, crossing lists, far points and
// failures.
#include <cmath>
#include <functional>
#include <random>

#include "draw_support.h"
#include "geometry.h"
#include "gfx/kernels/kernels.h"
#include "fillrender.h"
#include "gfxglobals.h"
#include "palette.h"
#include "polygon.h"
#include "qheap.h"
#include "runmask.h"
#include "shape_test_support.h"

using namespace shapetest;

namespace {

class PolygonTest : public ShapeTest {};

using Points = std::vector<GfxPoint>;

// Every pixel 255 where `inside` holds and 0 elsewhere.
::testing::AssertionResult Covers(GfxImage* im, const std::function<bool(int, int)>& inside)
{
    for (int y = 0; y < im->height; ++y)
        for (int x = 0; x < im->width; ++x) {
            const int want = inside(x, y) ? 255 : 0;
            if (*At(im, x, y) != want)
                return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << int(*At(im, x, y))
                                                     << ", not " << want << Picture(im);
        }
    return ::testing::AssertionSuccess();
}

Points Star(int cx, int cy, int r)
{
    Points p;
    for (int k = 0; k < 5; ++k) {
        const double a = (90.0 + 144.0 * k) * 3.14159265358979 / 180.0;
        p.push_back({cx + static_cast<int32_t>(std::lround(r * std::cos(a))),
                     cy + static_cast<int32_t>(std::lround(r * std::sin(a)))});
    }
    return p;
}

TEST_F(PolygonTest, WorkedCasesWithoutAntiAliasing)
{
    const Points square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    const Points star = Star(12, 12, 11);
    auto inSquare = [](int x, int y) { return x <= 10 && y <= 10; };
    struct Case {
        const char* name;
        Points points;
        uint32_t type;
        int rule;
        std::function<bool(int, int)> inside;
    } cases[] = {
        // Bottom and top rows by the horizontal edges, the right column by its edge pixels, rows
        // 1 to 9 by spans from column 0 to 9.
        {"square", square, FILL_UNIFORM, 0, inSquare},
        {"square, first point repeated", {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, FILL_UNIFORM, 0, inSquare},
        {"square, clockwise", {{0, 0}, {0, 10}, {10, 10}, {10, 0}}, FILL_UNIFORM, 1, inSquare},
        {"outside the image", {{-20, -20}, {-5, -20}, {-5, -5}}, FILL_UNIFORM, 0, [](int, int) { return false; }},
        {"one point", {{4, 5}}, FILL_UNIFORM, 0, [](int x, int y) { return x == 4 && y == 5; }},
        {"two points", {{2, 3}, {9, 3}}, FILL_UNIFORM, 0, [](int x, int y) { return y == 3 && x >= 2 && x <= 9; }},
        {"hollow square", square, FILL_HOLLOW, 0,
         [](int x, int y) { return (x == 0 || x == 10 || y == 0 || y == 10) && x <= 10 && y <= 10; }},
        {"hollow, one point", {{7, 2}}, FILL_HOLLOW, 0, [](int x, int y) { return x == 7 && y == 2; }},
    };
    gc->penColor = ColorMakeGrey(255);
    for (const Case& c : cases) {
        GfxImage* im = GreyImage(25, 25);
        Style(ColorMakeGrey(255), c.type, c.rule);
        EXPECT_EQ(DrawPolygon(gc, im, c.points.data(), static_cast<int>(c.points.size())), 1) << c.name;
        EXPECT_TRUE(Covers(im, c.inside)) << c.name;
        ImageFree(im);
    }
    // The star's centre has winding 2: filled under the non-zero rule, empty under even-odd; its
    // points are filled either way.
    for (int rule = 0; rule <= 1; ++rule) {
        GfxImage* im = GreyImage(25, 25);
        Style(ColorMakeGrey(255), FILL_UNIFORM, rule);
        ASSERT_EQ(DrawPolygon(gc, im, star.data(), 5), 1);
        EXPECT_EQ(*At(im, 12, 12), rule == 1 ? 255 : 0) << "rule " << rule << Picture(im);
        EXPECT_EQ(*At(im, 12, 20), 255) << "rule " << rule << Picture(im);
        ImageFree(im);
    }
}

TEST_F(PolygonTest, PolylinesWriteEachPixelOnce)
{
    // Added in grey 10: a pixel written twice would read 20.
    GcSetMergeMode(gc, MergeAdd);
    gc->penColor = ColorMakeGrey(10);
    GfxImage* im = GreyImage(12, 12);
    const Points bend = {{1, 1}, {8, 1}, {8, 8}};
    ASSERT_EQ(DrawPolyline(gc, im, bend.data(), 3), 1);
    int total = 0;
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) {
            EXPECT_LE(*At(im, x, y), 10) << x << "," << y;
            total += *At(im, x, y);
        }
    EXPECT_EQ(*At(im, 8, 1), 10);  // the shared vertex
    EXPECT_EQ(*At(im, 8, 8), 0);  // the last segment leaves out its last pixel
    EXPECT_EQ(total, 14 * 10);
    EXPECT_EQ(gc->current.x, 8);
    EXPECT_EQ(gc->current.y, 8);
    // One point is no polyline.
    GfxImage* other = GreyImage(12, 12);
    EXPECT_EQ(DrawPolyline(gc, other, bend.data(), 1), 0);
    EXPECT_TRUE(Covers(other, [](int, int) { return false; }));
    ImageFree(other);
    ImageFree(im);
}

TEST_F(PolygonTest, FillsFollowTheWindingAtPixelCentres)
{
    // Away from the edges (beyond the pixels an edge writes) a pixel is painted exactly when its
    // centre lies inside the polygon under the rule: in mode 2 on points in quarter pixels.
    std::mt19937 rng(25);
    const int W = 40, H = 36;
    for (int mode = 0; mode <= 2; ++mode) {
        // Mode 2 draws its end cells whole: their pixels reach half a cell past the vertex.
        const double margin = mode == 0 ? 1.0 : (mode == 1 ? 2.6 : 3.1);
        for (int trial = 0; trial < 120; ++trial) {
            const int rule = trial & 1;
            const int n = 3 + static_cast<int>(rng() % 7);
            const int scale = mode == 2 ? 4 : 1;
            Points source;
            for (int i = 0; i < n; ++i)
                source.push_back({static_cast<int32_t>(static_cast<int>(rng() % ((W + 16) * scale)) - 8 * scale),
                                  static_cast<int32_t>(static_cast<int>(rng() % ((H + 16) * scale)) - 8 * scale)});
            // The polygon where pixel (x, y) has its centre at (x, y), in 1/1024 pixel.
            Points scaled;
            for (const GfxPoint& p : source) {
                const double ix = mode == 2 ? (p.x + 0.5) / 4 - 0.5 : p.x;
                const double iy = mode == 2 ? (p.y + 0.5) / 4 - 0.5 : p.y;
                scaled.push_back(
                    {static_cast<int32_t>(std::lround(ix * 1024)), static_cast<int32_t>(std::lround(iy * 1024))});
            }
            GfxImage* im = GreyImage(W, H);
            Style(ColorMakeGrey(255), FILL_UNIFORM, rule);
            gc->antiAlias = mode;
            GcSetZoom(gc, scale, scale, 1, 1);
            ASSERT_EQ(DrawPolygon(gc, im, source.data(), n), 1);
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) {
                    const double d = EdgeDistance(scaled, x * 1024.0, y * 1024.0) / 1024;
                    if (d <= margin) continue;
                    const int w = WindingAt(scaled, x * 1024.0, y * 1024.0);
                    const bool inside = rule == 1 ? w != 0 : (w & 1) != 0;
                    ASSERT_EQ(*At(im, x, y), inside ? 255 : 0) << "mode " << mode << " rule " << rule << " trial "
                                                               << trial << " pixel " << x << "," << y << " d " << d
                                                               << " pts " <<
                        [&] {
                            std::string t;
                            for (auto& q : source) t += std::to_string(q.x) + "," + std::to_string(q.y) + " ";
                            return t;
                        }() << Picture(im);
                }
            ImageFree(im);
        }
    }
}

TEST_F(PolygonTest, SeveralPolygonsAtOnce)
{
    const Points outer = {{2, 2}, {20, 2}, {20, 20}, {2, 20}};
    const Points sameWay = {{7, 7}, {15, 7}, {15, 15}, {7, 15}};
    const Points otherWay = {{7, 7}, {7, 15}, {15, 15}, {15, 7}};
    struct Case {
        const Points* inner;
        int rule;
        bool holeFilled;
    } cases[] = {{&sameWay, 0, false}, {&otherWay, 0, false}, {&sameWay, 1, true}, {&otherWay, 1, false}};
    Style(ColorMakeGrey(255));
    for (const Case& c : cases) {
        Points all = outer;
        all.insert(all.end(), c.inner->begin(), c.inner->end());
        all.push_back({24, 1});  // a pixel
        all.push_back({23, 4});  // a line of two points
        all.push_back({23, 9});
        const int counts[] = {4, 4, 1, 2};
        GfxImage* im = GreyImage(26, 24);
        ASSERT_EQ(ScanFillPolygon(gc, im, all.data(), nullptr, 11, counts, c.rule), 1);
        EXPECT_EQ(*At(im, 11, 11), c.holeFilled ? 255 : 0) << "rule " << c.rule << Picture(im);
        EXPECT_EQ(*At(im, 4, 4), 255);
        EXPECT_EQ(*At(im, 7, 11), 255);  // the hole's edge pixels belong to the fill
        EXPECT_EQ(*At(im, 24, 1), 255);
        for (int y = 4; y <= 9; ++y) EXPECT_EQ(*At(im, 23, y), 255) << y;
        EXPECT_EQ(*At(im, 23, 10), 0);
        ImageFree(im);
    }
    // Counts that run past the points, or an empty polygon among them.
    GfxImage* im = GreyImage(26, 24);
    const int shortCounts[] = {4, 5};
    const int zero[] = {4, 0, 4};
    Points eight = outer;
    eight.insert(eight.end(), sameWay.begin(), sameWay.end());
    EXPECT_EQ(ScanFillPolygon(gc, im, eight.data(), nullptr, 8, shortCounts, 0), 0);
    EXPECT_EQ(ScanFillPolygon(gc, im, eight.data(), nullptr, 8, zero, 0), 0);
    EXPECT_TRUE(Covers(im, [](int, int) { return false; }));
    ImageFree(im);
}

TEST_F(PolygonTest, WithoutAntiAliasingEveryPixelIsWrittenOnce)
{
    // Exclusive-or of 255 on black turns a pixel written once white and one written twice back to
    // black; at opacity 128 every pixel written once reads 128.  Edges of every kind and both rules.
    const Points shapes[] = {
        {{1, 1}, {30, 4}, {14, 26}},  // shallow and steep edges
        {{3, 2}, {28, 2}, {28, 20}, {3, 20}},  // horizontal and vertical edges
        {{2, 14}, {14, 2}, {26, 14}, {14, 26}},  // diagonal edges
        Star(15, 14, 12),  // crossing edges
        {{2, 2}, {25, 3}, {5, 6}, {27, 9}, {3, 12}, {20, 24}},  // a zigzag with vertices on every side
    };
    for (const Points& shape : shapes) {
        for (int rule = 0; rule <= 1; ++rule) {
            Style(ColorMakeGrey(255), FILL_UNIFORM, rule);
            GcSetMergeMode(gc, MergeNormal);
            GcSetOpacity(gc, 255);
            GfxImage* plain = GreyImage(32, 30);
            ASSERT_EQ(DrawPolygon(gc, plain, shape.data(), static_cast<int>(shape.size())), 1);
            GcSetMergeMode(gc, MergeXor);
            GfxImage* xored = GreyImage(32, 30);
            ASSERT_EQ(DrawPolygon(gc, xored, shape.data(), static_cast<int>(shape.size())), 1);
            EXPECT_EQ(Bytes(xored), Bytes(plain)) << "rule " << rule << Picture(plain) << Picture(xored);
            GcSetMergeMode(gc, MergeNormal);
            GcSetOpacity(gc, 128);
            GfxImage* half = GreyImage(32, 30);
            ASSERT_EQ(DrawPolygon(gc, half, shape.data(), static_cast<int>(shape.size())), 1);
            for (int y = 0; y < 30; ++y)
                for (int x = 0; x < 32; ++x)
                    ASSERT_EQ(*At(half, x, y), *At(plain, x, y) ? 128 : 0) << x << "," << y << " rule " << rule;
            ImageFree(plain);
            ImageFree(xored);
            ImageFree(half);
        }
    }
}

TEST_F(PolygonTest, EveryLayoutAndTileGridGetsTheSamePixels)
{
    std::mt19937 rng(7);
    struct Target {
        int type, bits;
    } targets[] = {{IMAGE_RGB, 24}, {IMAGE_LAB, 24},    {IMAGE_CMYK, 32}, {IMAGE_GREY, 8},
                   {IMAGE_MASK, 8}, {IMAGE_PALETTE, 8}, {IMAGE_BITS, 1}};
    struct Paint {
        int antiAlias, mode, opacity;
    } paints[] = {{0, MergeNormal, 255},
                  {0, MergeAdd, 150},
                  {1, MergeNormal, 255},
                  {1, MergeIfDarker, 200},
                  {2, MergeNormal, 255}};
    for (const Target& t : targets) {
        draw::TestImage base(t.type, t.bits, 33, 27);
        base.FillRandom(rng);
        for (const Paint& p : paints) {
            draw::TestImage strip(base), tiled(t.type, t.bits, 33, 27, 7, 5);
            for (int y = 0; y < 27; ++y)
                for (int x = 0; x < 33; ++x) tiled.Set(x, y, base.Get(x, y));
            draw::TestImage untouched(tiled);
            gc->antiAlias = p.antiAlias;
            GcSetMergeMode(gc, p.mode);
            GcSetOpacity(gc, p.opacity);
            Style(ColorMakeRGB(static_cast<int>(rng() % 256), static_cast<int>(rng() % 256),
                               static_cast<int>(rng() % 256)),
                  FILL_UNIFORM, static_cast<int>(rng() % 2));
            for (int i = 0; i < 6; ++i) {
                Points poly;
                const int n = 3 + static_cast<int>(rng() % 6);
                for (int k = 0; k < n; ++k)
                    poly.push_back({static_cast<int32_t>(rng() % 45) - 6, static_cast<int32_t>(rng() % 39) - 6});
                ASSERT_EQ(DrawPolygon(gc, strip.image(), poly.data(), n), 1) << strip.Name();
                ASSERT_EQ(DrawPolygon(gc, tiled.image(), poly.data(), n), 1) << tiled.Name();
            }
            EXPECT_TRUE(draw::SamePixels(strip, tiled)) << tiled.Name() << " anti-alias " << p.antiAlias;
            if (p.mode == MergeNormal) {
                EXPECT_NE(strip.Values(), base.Values()) << strip.Name();
            }
            // Nothing outside the pixels changed: guards and row padding of every tile.
            for (int y = 0; y < 27; ++y)
                for (int x = 0; x < 33; ++x) untouched.Set(x, y, tiled.Get(x, y));
            EXPECT_EQ(untouched.Raw(), tiled.Raw()) << tiled.Name();
        }
    }
}

TEST_F(PolygonTest, MasksAndOpacityWeighTheFill)
{
    // Over grey 40 in white: a pixel of weight w reads T[w][255] + T[255 - w][40], w the opacity
    // times the mask byte; pixels outside the run mask stay.
    const uint8_t* T = GfxMultiplyTable();
    const Points square = {{2, 2}, {17, 2}, {17, 13}, {2, 13}};
    for (int opacity : {255, 100}) {
        GfxImage* im = GreyImage(20, 16, 40);
        GfxImage* mask = ImageAlloc(IMAGE_MASK, 20, 16, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 20; ++x) *At(mask, x, y) = static_cast<uint8_t>(x * 13);
        ImageSetMask(nullptr, nullptr, im, mask, &im->bounds);
        GfxImage* bits = ImageAlloc(IMAGE_BITS, 20, 16, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
        ImageFillValue(bits, 0);
        // One-bit rows: every pixel white but row 8's.
        for (int y = 0; y < 16; ++y) {
            if (y == 8) continue;
            uint8_t* row = At(bits, 0, y);
            row[0] = row[1] = 0xFF;
            row[2] |= 0xF0;
        }
        RunMask* runs = RunMaskFromBitmap(bits);
        ASSERT_NE(runs, nullptr);
        ImageSetRunMask(im, runs);
        GcSetOpacity(gc, opacity);
        Style(ColorMakeGrey(255));
        ASSERT_EQ(DrawPolygon(gc, im, square.data(), 4), 1);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 20; ++x) {
                const bool painted = x >= 2 && x <= 17 && y >= 2 && y <= 13 && y != 8;
                const int w = T[opacity * 256 + x * 13];
                const int want = painted ? T[w * 256 + 255] + T[(255 - w) * 256 + 40] : 40;
                ASSERT_EQ(*At(im, x, y), want) << x << "," << y << " opacity " << opacity;
            }
        ImageFree(bits);
        ImageFree(im);
    }
}

TEST_F(PolygonTest, FountainsAreFilledThroughTheScanFilledPolygon)
{
    const Points poly = {{3, 2}, {40, 6}, {30, 30}, {12, 25}, {20, 14}};
    GfxRect box;
    RectFromPoints(&box, poly.data(), 5);
    const int bw = box.right - box.left + 1, bh = box.top - box.bottom + 1;
    for (uint32_t type : {FILL_LINEAR, FILL_RADIAL, FILL_CONICAL}) {
        // Where the polygon is, drawn uniform; the fountain over its bounding rectangle alone.
        GfxImage* where = GreyImage(44, 34);
        Style(ColorMakeGrey(255));
        ASSERT_EQ(DrawPolygon(gc, where, poly.data(), 5), 1);
        Style(ColorMakeRGB(250, 200, 30), type);
        GfxImage* fountain = RgbImage(bw, bh);
        ASSERT_EQ(FillArea(gc, fountain, 0, 0, bw, bh), 1);
        GfxImage* im = RgbImage(44, 34, 9, 9, 9);
        ASSERT_EQ(DrawPolygon(gc, im, poly.data(), 5), 1);
        for (int y = 0; y < 34; ++y)
            for (int x = 0; x < 44; ++x) {
                const uint8_t* got = At(im, x, y);
                if (*At(where, x, y)) {
                    const uint8_t* want = At(fountain, x - box.left, y - box.bottom);
                    ASSERT_EQ(std::vector<uint8_t>(got, got + 3), std::vector<uint8_t>(want, want + 3))
                        << "type " << type << " at " << x << "," << y;
                } else {
                    ASSERT_EQ(got[0] + got[1] + got[2], 27) << "type " << type << " at " << x << "," << y;
                }
            }
        ImageFree(where);
        ImageFree(fountain);
        ImageFree(im);
    }
}

TEST_F(PolygonTest, AntiAliasedStyledPolygonsHangingOffAnEdgeKeepTheirPlaceInTheStyle)
{
    // A polygon hanging off any edge of the image, or larger than the image, paints its visible
    // part as the whole polygon drawn inside a larger image has it there: the style is laid over
    // the polygon's box, wherever the box lies.  (dx, dy) moves the polygon, whose box is about
    // 37 x 28 pixels from (3, 2).
    const Points poly = {{3, 2}, {40, 6}, {30, 30}, {12, 25}, {20, 14}};
    struct Case {
        const char* where;
        int w, h, dx, dy;
    } cases[] = {
        {"inside", 50, 40, 4, 5},
        {"off the left edge", 50, 40, -20, 5},
        {"off the right edge", 50, 40, 30, 5},
        {"off the bottom edge", 50, 40, 4, -15},
        {"off the top edge", 50, 40, 4, 25},
        {"off the bottom-left corner", 50, 40, -12, -9},
        {"larger than the image", 20, 14, -8, -6},
        {"off the left edge of a smaller image", 24, 18, -20, -5},
        {"off the right edge of a smaller image", 24, 18, 10, -5},
        {"off the bottom edge of a smaller image", 24, 18, -8, -20},
        {"off the top edge of a smaller image", 24, 18, -8, 8},
    };
    const int refX = 40, refY = 40;
    for (int mode = 1; mode <= 2; ++mode)
        for (int p = kPatternLinear; p <= kPatternCallback; ++p) {
            PatternStyle(static_cast<Pattern>(p));
            gc->antiAlias = mode;
            GfxImage* ref = RgbImage(120, 120, 9, 9, 9);
            Points placed = poly;
            for (GfxPoint& q : placed) q = {q.x + refX, q.y + refY};
            ASSERT_EQ(DrawPolygon(gc, ref, placed.data(), 5), 1) << kPatternNames[p];
            for (const Case& c : cases) {
                GfxImage* im = RgbImage(c.w, c.h, 9, 9, 9);
                for (size_t i = 0; i < poly.size(); ++i) placed[i] = {poly[i].x + c.dx, poly[i].y + c.dy};
                EXPECT_EQ(DrawPolygon(gc, im, placed.data(), 5), 1)
                    << "mode " << mode << ", " << kPatternNames[p] << ", " << c.where;
                EXPECT_TRUE(SamePlaced(ref, refX, refY, im, c.dx, c.dy))
                    << "mode " << mode << ", " << kPatternNames[p] << ", " << c.where;
                int painted = 0;
                for (int y = 0; y < c.h; ++y)
                    for (int x = 0; x < c.w; ++x) painted += At(im, x, y)[1] != 9;
                EXPECT_GT(painted, 0) << "mode " << mode << ", " << kPatternNames[p] << ", " << c.where;
                ImageFree(im);
            }
            ImageFree(ref);
        }
}

TEST_F(PolygonTest, AntiAliasedFountainsKeepTheFillRuleAndTheContext)
{
    // The coverage mask is scan-filled under the style's own rule: the star's centre is painted
    // under the non-zero rule, not under even-odd.  Mode, opacity, style and mapping come back.
    const Points star = Star(16, 16, 14);
    for (int mode = 1; mode <= 2; ++mode)
        for (int rule = 0; rule <= 1; ++rule) {
            FillStyle* style = Style(ColorMakeRGB(250, 250, 250), FILL_LINEAR, rule);
            gc->antiAlias = mode;
            GcSetMergeMode(gc, MergeIfLighter);
            GcSetOpacity(gc, 255);
            GfxImage* im = RgbImage(33, 33);
            ASSERT_EQ(DrawPolygon(gc, im, star.data(), 5), 1);
            EXPECT_EQ(At(im, 16, 16)[0] != 0, rule == 1) << "mode " << mode << " rule " << rule;
            EXPECT_NE(At(im, 16, 26)[0], 0);  // a point of the star
            EXPECT_EQ(At(im, 1, 1)[0], 0);
            EXPECT_EQ(GcGetFillStyle(gc), style);
            EXPECT_EQ(GcGetMergeMode(gc), MergeIfLighter);
            EXPECT_EQ(gc->zoomTargetX, 1);
            EXPECT_EQ(gc->targetOrigin.x, 0);
            ImageFree(im);
        }
}

TEST_F(PolygonTest, SubtractingAPolygonInModeTwoCutsItsCoverage)
{
    // Under the subtract mode the edges darken by the inverted coverage: cutting a polygon out of
    // white leaves exactly the complement of drawing it on black.
    const Points poly = {{13, 9}, {141, 30}, {90, 130}, {20, 100}};
    gc->antiAlias = 2;
    GcSetZoom(gc, 4, 4, 1, 1);
    Style(ColorMakeGrey(255));
    GfxImage* drawn = GreyImage(40, 36, 0);
    ASSERT_EQ(DrawPolygon(gc, drawn, poly.data(), 4), 1);
    GcSetMergeMode(gc, MergeSubtract);
    GfxImage* cut = GreyImage(40, 36, 255);
    ASSERT_EQ(DrawPolygon(gc, cut, poly.data(), 4), 1);
    int partial = 0;
    for (int y = 0; y < 36; ++y)
        for (int x = 0; x < 40; ++x) {
            ASSERT_EQ(*At(cut, x, y), 255 - *At(drawn, x, y)) << x << "," << y;
            partial += *At(drawn, x, y) != 0 && *At(drawn, x, y) != 255;
        }
    EXPECT_GT(partial, 40) << Picture(drawn);
    ImageFree(drawn);
    ImageFree(cut);
}

TEST_F(PolygonTest, AntiAliasedAxisEdgesAreSolid)
{
    // Horizontal and vertical edges are not softened: a rectangle looks the same in all modes.
    const Points square = {{3, 2}, {16, 2}, {16, 11}, {3, 11}};
    Style(ColorMakeGrey(255));
    GfxImage* solid = GreyImage(20, 14);
    ASSERT_EQ(DrawPolygon(gc, solid, square.data(), 4), 1);
    gc->antiAlias = 1;
    GfxImage* smooth = GreyImage(20, 14);
    ASSERT_EQ(DrawPolygon(gc, smooth, square.data(), 4), 1);
    EXPECT_EQ(Bytes(smooth), Bytes(solid)) << Picture(solid) << Picture(smooth);
    ImageFree(solid);
    ImageFree(smooth);
}

TEST_F(PolygonTest, CrossingListsGrowFromBlocksOfTheirPool)
{
    const size_t blocks = QHeapLiveBlocks();
    CrossingPool* pool = CrossingPoolCreate(4);
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(CrossingPoolTake(pool, 8193), nullptr);
    EXPECT_EQ(CrossingPoolTake(pool, 0), nullptr);
    EdgeCrossing* a = CrossingPoolTake(pool, 5000);
    EdgeCrossing* b = CrossingPoolTake(pool, 3192);  // the rest of the block, carved from its end
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(b + 3192, a);
    EdgeCrossing* c = CrossingPoolTake(pool, 1);  // a new block
    ASSERT_NE(c, nullptr);
    EXPECT_NE(pool->blocks->next, nullptr);
    // A row grows 10, 20, 40 ... 5,120 entries; the next would not fit a block.
    EdgeRow row = {0, 0, nullptr};
    std::vector<int> capacities;
    int added = 0;
    while (EdgeRowAdd(&row, pool, added, 1)) {
        if (capacities.empty() || capacities.back() != row.capacity) capacities.push_back(row.capacity);
        ++added;
    }
    EXPECT_EQ(added, 5120);
    EXPECT_EQ(capacities, (std::vector<int>{10, 20, 40, 80, 160, 320, 640, 1280, 2560, 5120}));
    for (int i = 0; i < added; ++i) ASSERT_EQ(row.crossings[i].x, i);
    CrossingPoolFree(pool);
    EXPECT_EQ(QHeapLiveBlocks(), blocks);
}

TEST_F(PolygonTest, ARowOfMoreThan5120CrossingsFailsTheFill)
{
    // A zigzag whose every edge crosses rows 1 to 9: 5,120 crossings a row fit, 5,122 do not.
    Style(ColorMakeGrey(255));
    for (int edges : {5120, 5122}) {
        Points zigzag;
        for (int i = 0; i <= edges; ++i) zigzag.push_back({i, i % 2 ? 10 : 0});
        GfxImage* im = GreyImage(16, 12);
        const size_t blocks = QHeapLiveBlocks();
        EXPECT_EQ(DrawPolygon(gc, im, zigzag.data(), static_cast<int>(zigzag.size())), edges == 5120 ? 1 : 0);
        EXPECT_EQ(QHeapLiveBlocks(), blocks) << edges;
        ImageFree(im);
    }
}

TEST_F(PolygonTest, FarPointsDrawTheirVisiblePart)
{
    // Edges millions of pixels long are drawn by the part that can reach the image.
    const int far = 1000000000;
    const Points cases[] = {
        {{-far, -far + 7}, {far, -far + 3}, {far - 5, far}, {-far + 2, far - 9}},
        {{-far, 5}, {far, 20}, {3, far}},
        {{5, -far}, {far, 17}, {-far, 30}},
    };
    Style(ColorMakeGrey(255));
    for (int mode = 0; mode <= 1; ++mode)
        for (const Points& poly : cases) {
            gc->antiAlias = mode;
            GfxImage* im = GreyImage(30, 24);
            ASSERT_EQ(DrawPolygon(gc, im, poly.data(), static_cast<int>(poly.size())), 1);
            for (int y = 0; y < 24; ++y)
                for (int x = 0; x < 30; ++x) {
                    if (EdgeDistance(poly, x, y) <= 2.6) continue;
                    ASSERT_EQ(*At(im, x, y), WindingAt(poly, x, y) ? 255 : 0)
                        << "mode " << mode << " " << x << "," << y << Picture(im);
                }
            ImageFree(im);
        }
}

TEST_F(PolygonTest, ArgumentsFailuresAndCancels)
{
    GfxImage* im = GreyImage(20, 20);
    const Points tri = {{1, 1}, {18, 3}, {9, 17}};
    Style(ColorMakeGrey(255));
    EXPECT_EQ(DrawPolygon(nullptr, im, tri.data(), 3), 0);
    EXPECT_EQ(DrawPolygon(gc, nullptr, tri.data(), 3), 0);
    EXPECT_EQ(DrawPolygon(gc, im, tri.data(), -1), 0);
    EXPECT_EQ(DrawPolygon(gc, im, tri.data(), 0), 1);
    EXPECT_EQ(DrawPolyline(nullptr, im, tri.data(), 3), 0);
    GfxImage* bare = ImageCreate(IMAGE_GREY, 20, 20, 0, 0, nullptr);  // no pixels
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(DrawPolygon(gc, bare, tri.data(), 3), 0);
    EXPECT_EQ(DrawPolyline(gc, bare, tri.data(), 3), 0);
    ImageFree(bare);
    FillStyle* style = GcSetFillStyle(gc, nullptr);
    EXPECT_EQ(DrawPolygon(gc, im, tri.data(), 3), 1);  // no style: nothing to draw
    GcSetFillStyle(gc, style);
    EXPECT_TRUE(Covers(im, [](int, int) { return false; }));
    // A stop answered by the progress callback while the spans are written.
    Stopper stop;
    gc->progress = StopProgress;
    gc->progressData = &stop;
    EXPECT_EQ(DrawPolygon(gc, im, tri.data(), 3), 0);
    gc->progress = nullptr;
    // A tile that cannot be locked.
    draw::TestImage tiled(IMAGE_GREY, 8, 20, 20, 8, 8);
    tiled.BreakTileAt(9, 9);
    EXPECT_EQ(DrawPolygon(gc, tiled.image(), tri.data(), 3), 0);
    ImageFree(im);
}

TEST_F(PolygonTest, AllocationFailuresFreeEverythingAndRestoreTheContext)
{
    // Every allocation of every path failing in turn: 0, nothing left allocated, the context as it
    // was; once nothing fails, the picture of an undisturbed run.
    const Points poly = {{2, 1}, {27, 5}, {21, 22}, {4, 18}, {14, 11}};
    struct Path {
        uint32_t type;
        int antiAlias;
    } paths[] = {{FILL_UNIFORM, 0}, {FILL_UNIFORM, 1}, {FILL_UNIFORM, 2}, {FILL_LINEAR, 0},
                 {FILL_LINEAR, 1},  {FILL_LINEAR, 2},  {FILL_HOLLOW, 2}};
    for (const Path& p : paths) {
        FillStyle* style = Style(ColorMakeRGB(200, 120, 40), p.type, 1);
        gc->antiAlias = p.antiAlias;
        GcSetMergeMode(gc, MergeMultiply);
        GcSetOpacity(gc, 200);
        GcSetZoom(gc, 3, 3, 2, 2);
        GfxImage* want = RgbImage(30, 24, 200, 200, 200);
        ASSERT_EQ(DrawPolygon(gc, want, poly.data(), 5), 1);
        bool succeeded = false;
        for (long countdown = 0; countdown < 400 && !succeeded; ++countdown) {
            GfxImage* im = RgbImage(30, 24, 200, 200, 200);
            const size_t blocks = QHeapLiveBlocks();
            QHeapFailAfter(countdown, 0);
            const int result = DrawPolygon(gc, im, poly.data(), 5);
            QHeapFailAfter(-1, 0);
            EXPECT_EQ(QHeapLiveBlocks(), blocks) << "type " << p.type << " mode " << p.antiAlias << " at " << countdown;
            EXPECT_EQ(GcGetFillStyle(gc), style);
            EXPECT_EQ(GcGetMergeMode(gc), MergeMultiply);
            EXPECT_EQ(GcGetOpacity(gc), 200);
            EXPECT_EQ(gc->zoomSourceX, 3);
            EXPECT_EQ(gc->zoomTargetX, 2);
            if (result) {
                succeeded = true;
                EXPECT_EQ(Bytes(im), Bytes(want))
                    << "type " << p.type << " mode " << p.antiAlias << " at " << countdown;
            }
            ImageFree(im);
        }
        EXPECT_TRUE(succeeded) << "type " << p.type << " mode " << p.antiAlias;
        ImageFree(want);
    }
}

}  // namespace
