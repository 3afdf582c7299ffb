// The colour-model views without a window: geometry, the mappings between colours and points, hit
// tests and the rendered view and bar images.
#include "clrviews.h"
#include "testutil.h"

#include "gfx/core/context.h"
#include "gfx/core/image.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

struct Rgb3 {
    int r, g, b;
    bool operator==(const Rgb3& o) const { return r == o.r && g == o.g && b == o.b; }
};
std::ostream& operator<<(std::ostream& os, const Rgb3& c) { return os << "(" << c.r << "," << c.g << "," << c.b << ")"; }

ColorSpec Hsb(int hue, int s, int b) { return MakeWide(COLOR_MODEL_HSB, hue, s, b); }
ColorSpec Hls(int hue, int l, int s) { return MakeWide(COLOR_MODEL_HLS, hue, l, s); }

Rgb3 AsRgb(const ColorSpec& c)
{
    ColorSpec out = c;
    ColorConvert(&out, COLOR_MODEL_RGB255, &c);
    return {out.c[2], out.c[1], out.c[0]};
}

class ViewState {
public:
    ViewState(int view, int w, int h) : s_(new ColorCtrlState())
    {
        s_->view = view;
        s_->viewGc = GcCreate();
        GcSetZoom(s_->viewGc, 1, 1, 1, -1);
        s_->background = Rgb(10, 20, 30);
        const int32_t r[4] = {0, 0, w, h};
        std::memcpy(s_->layoutRect, r, sizeof r);
        ColorViewLayout(s_.get());
    }
    ~ViewState()
    {
        if (s_->viewImage) ImageFree(s_->viewImage);
        if (s_->yiqRow) ImageFree(s_->yiqRow);
        if (s_->xyzRow) ImageFree(s_->xyzRow);
        GcFree(s_->viewGc);
    }
    ColorCtrlState* operator->() { return s_.get(); }
    ColorCtrlState* get() { return s_.get(); }

    // The view image's pixel at window (x, y).
    Rgb3 Pixel(int x, int y) const { return PixelOf(s_->viewImage, x, y); }
    static Rgb3 PixelOf(const GfxImage* image, int x, int y)
    {
        const uint8_t* p = ImagePixelAddress(image, x, image->height - 1 - y);
        return {p[2], p[1], p[0]};
    }
    std::vector<uint8_t> Bytes(int x, int y) const
    {
        const uint8_t* p = ImagePixelAddress(s_->viewImage, x, s_->viewImage->height - 1 - y);
        return std::vector<uint8_t>(p, p + s_->viewImage->bitsPerPixel / 8);
    }

private:
    std::unique_ptr<ColorCtrlState> s_;
};

const Rgb3 kBackground = {10, 20, 30};

// ---- geometry ----

TEST(ColorViewGeometry, BoundsGiveRadiusCentreBarsAndCubePoints)
{
    struct Case {
        int w, h;
        int r, cx, cy;
        int bar[4], grey[4];
        int cube[7][2];   // O, A1, A2, A3, C23, C12, C13
    };
    const Case cases[] = {
        {200, 150, 70, 74, 75, {152, 6, 172, 145}, {60, 5, 140, 145},
         {{74, 75}, {74, 12}, {9, 106}, {139, 106}, {74, 137}, {9, 43}, {139, 43}}},
        {100, 60, 25, 29, 30, {62, 6, 69, 55}, {10, 5, 90, 55},
         {{29, 30}, {29, 12}, {9, 39}, {49, 39}, {29, 48}, {9, 21}, {49, 21}}},
        // Narrow: the field is limited by the width.
        {60, 100, 15, 19, 50, {42, 6, 46, 95}, {-10, 5, 70, 95},
         {{19, 50}, {19, 12}, {9, 69}, {29, 69}, {19, 88}, {9, 31}, {29, 31}}},
        // A bar 2R/7 wide would not be narrower than the room left: it fills to w - 4.
        {121, 200, 46, 50, 100, {104, 6, 117, 195}, {20, 5, 100, 195},
         {{50, 100}, {50, 12}, {9, 144}, {91, 144}, {50, 188}, {9, 56}, {91, 56}}},
        // Under 10 pixels high: R truncates towards zero.
        {100, 8, 0, 4, 4, {12, 6, 12, 3}, {10, 5, 90, 3},
         {{4, 5}, {4, 12}, {9, 2}, {-1, 2}, {4, -1}, {9, 9}, {-1, 9}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        ViewState s(COLORCTRL_VIEW_HSB, c.w, c.h);
        EXPECT_EQ(s->imageWidth, c.w + 1);
        EXPECT_EQ(s->imageHeight, c.h + 1);
        EXPECT_EQ(s->fieldRadius, c.r);
        EXPECT_EQ(s->fieldCentre[0], c.cx);
        EXPECT_EQ(s->fieldCentre[1], c.cy);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(s->valueBar[i], c.bar[i]) << "value bar " << i;
            EXPECT_EQ(s->greyBar[i], c.grey[i]) << "grey bar " << i;
        }
        for (int i = 0; i < 7; ++i) {
            EXPECT_EQ(s->cubePoints[i][0], c.cube[i][0]) << "cube point " << i;
            EXPECT_EQ(s->cubePoints[i][1], c.cube[i][1]) << "cube point " << i;
        }
    }
}

// ---- colours to points ----

TEST(ColorViewPoints, FieldMarkerPointsByView)
{
    // 200 x 150: R 70, centre (74, 75), H 151.
    struct Case {
        int view;
        ColorSpec colour;
        int x, y;
    };
    const Case cases[] = {
        {COLORCTRL_VIEW_HSB, Hsb(0, 0, 0), 4, 146},
        {COLORCTRL_VIEW_HSB, Hsb(200, 255, 255), 144, 5},
        {COLORCTRL_VIEW_HSB_FIELD, Hsb(0, 128, 128), 4 + 140 * 128 / 255, 146 - 128 * 141 / 255},
        {COLORCTRL_VIEW_HSB_BRIGHTNESS, Hsb(359, 255, 0), 144, 5},
        {COLORCTRL_VIEW_HSB_SATURATION, Hsb(180, 255, 0), 4 + 140 * 180 / 359, 146},
        {COLORCTRL_VIEW_LAB, Make(COLOR_MODEL_LAB, 50, uint8_t(-128), 127), 4, 5},
        {COLORCTRL_VIEW_LAB, Make(COLOR_MODEL_LAB, 50, 127, uint8_t(-128)), 144, 146},
        {COLORCTRL_VIEW_YIQ, Make(COLOR_MODEL_YIQ255, 0, 255, 0), 144, 146},
        // XYZ: x = X / sum over 0.9 of the width, y = Y / sum over 0.8 of the height.
        {COLORCTRL_VIEW_XYZ, Make(COLOR_MODEL_XYZ, 45, 40, 15), 4 + 140 * 45 / 90, 146 - 141 / 2},
        // Wheels: hue 0 to the right, 90 up; full saturation reaches the square's edge.
        {COLORCTRL_VIEW_HSB_WHEEL, Hsb(0, 255, 255), 144, 75},
        {COLORCTRL_VIEW_HSB_WHEEL, Hsb(90, 255, 255), 74, 5},
        {COLORCTRL_VIEW_HSB_WHEEL, Hsb(180, 0, 255), 74, 75},
        {COLORCTRL_VIEW_HSB_WHEEL, Hsb(45, 255, 255), 144, 5},
        {COLORCTRL_VIEW_HLS, Hls(270, 128, 255), 74, 145},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "view " << c.view);
        ViewState s(c.view, 200, 150);
        POINT p = {-1, -1};
        ASSERT_EQ(ColorViewFieldPoint(s.get(), &c.colour, &p), 1);
        EXPECT_EQ(p.x, c.x);
        EXPECT_EQ(p.y, c.y);
    }
}

TEST(ColorViewPoints, WheelWithoutRadiusAndBlackXyzHaveNoMarker)
{
    ViewState wheel(COLORCTRL_VIEW_HSB_WHEEL, 100, 8);
    const ColorSpec hsb = Hsb(0, 255, 255);
    POINT p = {7, 7};
    EXPECT_EQ(ColorViewFieldPoint(wheel.get(), &hsb, &p), 0);
    ViewState xyz(COLORCTRL_VIEW_XYZ, 200, 150);
    const ColorSpec black = Make(COLOR_MODEL_XYZ, 0, 0, 0);
    EXPECT_EQ(ColorViewFieldPoint(xyz.get(), &black, &p), 0);
    EXPECT_EQ(p.x, 7);
}

TEST(ColorViewPoints, CubeMarkerPointsRunAlongTheAxes)
{
    ViewState s(COLORCTRL_VIEW_RGB, 200, 150);   // O (74, 75), A1 (74, 12), A2 (9, 106), A3 (139, 106)
    const ColorSpec c = Rgb(255, 0, 51);           // axis 1 red, axis 2 green, axis 3 blue
    POINT p[3];
    ASSERT_EQ(ColorViewCubePoints(s.get(), &c, p), 1);
    EXPECT_EQ(p[0].x, 74);
    EXPECT_EQ(p[0].y, 12);
    EXPECT_EQ(p[1].x, 74);
    EXPECT_EQ(p[1].y, 75);
    EXPECT_EQ(p[2].x, 74 + 65 * 51 / 255);
    EXPECT_EQ(p[2].y, 75 + 31 * 51 / 255);
    ViewState cmy(COLORCTRL_VIEW_CMYK, 200, 150);
    const ColorSpec k = ColorMakeCMYK(0, 255, 0, 99);   // C axis 1, M axis 2
    ASSERT_EQ(ColorViewCubePoints(cmy.get(), &k, p), 1);
    EXPECT_EQ(p[0].y, 75);
    EXPECT_EQ(p[1].x, 9);
    EXPECT_EQ(p[1].y, 106);
}

// ---- points to colours ----

TEST(ColorViewMapping, FieldPointsGiveColours)
{
    // 200 x 150: R 70, field x 4..144, rows 5..146 (H 151), centre (74, 75).
    struct Case {
        int view;
        ColorSpec current;
        int x, y;
        ColorSpec want;
    };
    const Case cases[] = {
        // S = f x 255 / 2R: 127 at the centre column; B by the height; the hue kept.
        {COLORCTRL_VIEW_HSB, Hsb(33, 0, 0), 74, 146, Hsb(33, 127, 0)},
        {COLORCTRL_VIEW_HSB, Hsb(33, 0, 0), 144, 5, Hsb(33, 255, 255)},
        {COLORCTRL_VIEW_HSB, Hsb(33, 0, 0), 500, -40, Hsb(33, 255, 255)},   // clamped into the field
        {COLORCTRL_VIEW_HSB_FIELD, Hsb(33, 0, 0), 4, 146, Hsb(33, 0, 0)},
        {COLORCTRL_VIEW_HSB_BRIGHTNESS, Hsb(0, 0, 77), 144, 5, Hsb(359, 255, 77)},
        {COLORCTRL_VIEW_HSB_SATURATION, Hsb(0, 66, 0), 74, 5, Hsb(179, 66, 255)},
        // L*a*b*: a and b from the centre by R, 127 one way and -128 the other, never beyond.
        {COLORCTRL_VIEW_LAB, Make(COLOR_MODEL_LAB, 60), 144, 5, Make(COLOR_MODEL_LAB, 60, 127, 127)},
        {COLORCTRL_VIEW_LAB, Make(COLOR_MODEL_LAB, 60), 4, 145,
         Make(COLOR_MODEL_LAB, 60, uint8_t(-128), uint8_t(-128))},
        {COLORCTRL_VIEW_LAB, Make(COLOR_MODEL_LAB, 60), -90, 900,
         Make(COLOR_MODEL_LAB, 60, uint8_t(-128), uint8_t(-128 * 71 / 70 < -128 ? -128 : -128))},
        {COLORCTRL_VIEW_LAB, Make(COLOR_MODEL_LAB, 60), 74, 75, Make(COLOR_MODEL_LAB, 60, 0, 0)},
        {COLORCTRL_VIEW_YIQ, Make(COLOR_MODEL_YIQ255, 90), 74, 146, Make(COLOR_MODEL_YIQ255, 90, 127, 0)},
        // Wheels: hue counter-clockwise from the right, saturation by the distance to the edge.
        {COLORCTRL_VIEW_HLS, Hls(0, 99, 0), 74 + 35, 75, Hls(0, 99, 127)},
        {COLORCTRL_VIEW_HLS, Hls(0, 99, 0), 74, 75 + 69, Hls(270, 99, 251)},
        {COLORCTRL_VIEW_HSB_WHEEL, Hsb(0, 0, 44), 74 - 69, 75, Hsb(180, 251, 44)},
        {COLORCTRL_VIEW_HSB_WHEEL, Hsb(0, 0, 44), 74 + 69, 75 - 69, Hsb(45, 251, 44)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "view " << c.view << " at " << c.x << "," << c.y);
        ViewState s(c.view, 200, 150);
        s->color = c.current;
        ColorSpec out = Make(0, 0);
        ASSERT_EQ(ColorViewFieldColor(s.get(), c.x, c.y, 0, &out), 1);
        EXPECT_EQ(out.model, c.want.model);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(out.c[i], c.want.c[i]) << "component " << i;
    }
}

TEST(ColorViewMapping, WheelPressOutsideTheSquareIsIgnoredButADragIsCapped)
{
    ViewState s(COLORCTRL_VIEW_HSB_WHEEL, 200, 150);
    s->color = Hsb(10, 10, 10);
    ColorSpec out = Make(0, 0);
    for (const POINT p : {POINT{74 + 70, 75}, POINT{74, 75 - 70}, POINT{400, 75}, POINT{74, -20}})
        EXPECT_EQ(ColorViewFieldColor(s.get(), p.x, p.y, 1, &out), 0) << p.x << "," << p.y;
    EXPECT_EQ(out.model, 0);
    ASSERT_EQ(ColorViewFieldColor(s.get(), 74 + 300, 75, 0, &out), 1);
    EXPECT_EQ(Word16(out, 0), 0);
    EXPECT_EQ(out.c[2], 255);
    ASSERT_EQ(ColorViewFieldColor(s.get(), 74, 75 + 300, 0, &out), 1);
    EXPECT_EQ(Word16(out, 0), 270);
    EXPECT_EQ(out.c[2], 255);
    EXPECT_EQ(out.c[3], 10);
}

TEST(ColorViewMapping, FieldPressOutsideTheFieldIsIgnored)
{
    ViewState s(COLORCTRL_VIEW_HSB_FIELD, 200, 150);
    ColorSpec out = Make(0, 0);
    EXPECT_EQ(ColorViewFieldColor(s.get(), 160, 50, 1, &out), 0);   // in the value bar
    EXPECT_EQ(ColorViewFieldColor(s.get(), 50, 2, 1, &out), 0);
    EXPECT_EQ(ColorViewFieldColor(s.get(), 50, 50, 1, &out), 1);
}

TEST(ColorViewMapping, ChromaticityFieldKeepsY)
{
    // 200 x 149: R 70, H 150 (field rows over 140). The centre column is x 0.45; 70 rows up y 0.4.
    ViewState s(COLORCTRL_VIEW_XYZ, 200, 149);
    s->color = Make(COLOR_MODEL_XYZ, 1, 100, 1);
    ColorSpec out = Make(0, 0);
    ASSERT_EQ(ColorViewFieldColor(s.get(), 74, 150 - 5 - 70, 0, &out), 1);
    EXPECT_EQ(out.model, COLOR_MODEL_XYZ);
    EXPECT_EQ(out.c[0], 112);   // 0.45 x 100 / 0.4
    EXPECT_EQ(out.c[1], 100);
    EXPECT_EQ(out.c[2], 37);    // 0.15 x 100 / 0.4
    // The bottom row has chromaticity y 0: nothing to divide by.
    EXPECT_EQ(ColorViewFieldColor(s.get(), 74, 145, 0, &out), 0);
}

TEST(ColorViewMapping, LabFieldMapsYByRadiusWhileItsMarkerUsesTheHeight)
{
    // Taller than wide: R 15, centre (19, 50), H 101.
    ViewState s(COLORCTRL_VIEW_LAB, 60, 100);
    s->color = Make(COLOR_MODEL_LAB, 50);
    ColorSpec out = Make(0, 0);
    ASSERT_EQ(ColorViewFieldColor(s.get(), 19, 50 - 15, 0, &out), 1);
    EXPECT_EQ(int8_t(out.c[2]), 127);
    POINT p;
    ASSERT_EQ(ColorViewFieldPoint(s.get(), &out, &p), 1);
    EXPECT_EQ(p.y, 101 - 5 - 91);   // the top of the field, not where the press was
    ASSERT_EQ(ColorViewFieldColor(s.get(), 19, 3, 0, &out), 1);
    EXPECT_EQ(int8_t(out.c[2]), 127);   // clamped to the field, then capped
}

TEST(ColorViewMapping, CubeFacesAndHandles)
{
    ViewState s(COLORCTRL_VIEW_RGB, 200, 150);   // O (74, 75), A1 (74, 12), A2 (9, 106), A3 (139, 106)
    s->color = Rgb(1, 2, 3);
    ColorSpec out = Make(0, 0);
    // Left face: half way to A2 on the axis-2 line, 31 rows up -> green 127, red 31 x 255 / 63.
    ASSERT_EQ(ColorViewCubeFaceColor(s.get(), 74 - 32, 75 + 15 - 31, &out), 1);
    EXPECT_EQ(out.c[2], 31 * 255 / 63);
    EXPECT_EQ(out.c[1], 32 * 255 / 65);
    EXPECT_EQ(out.c[0], 0);
    // Right face: 60 columns out (on the axis line at row 103), 10 rows up.
    ASSERT_EQ(ColorViewCubeFaceColor(s.get(), 74 + 60, 103 - 10, &out), 1);
    EXPECT_EQ(out.c[0], 60 * 255 / 65);
    EXPECT_EQ(out.c[1], 0);
    EXPECT_EQ(out.c[2], 10 * 255 / 63);
    // Bottom face: the far corner C23 is full green and full blue, red 0.
    ASSERT_EQ(ColorViewCubeFaceColor(s.get(), 74, 136, &out), 1);
    EXPECT_EQ(out.c[2], 0);
    EXPECT_GE(out.c[1], 240);
    EXPECT_GE(out.c[0], 240);
    // Outside every face.
    EXPECT_EQ(ColorViewCubeFaceColor(s.get(), 180, 20, &out), 0);

    // Handles clamp to their axis.
    ASSERT_EQ(ColorViewCubeHandleColor(s.get(), 1, 0, -50, &out), 1);
    EXPECT_EQ(out.c[2], 255);
    EXPECT_EQ(out.c[1], 2);
    ASSERT_EQ(ColorViewCubeHandleColor(s.get(), 2, 300, 0, &out), 1);
    EXPECT_EQ(out.c[1], 0);
    ASSERT_EQ(ColorViewCubeHandleColor(s.get(), 3, 74 + 13, 0, &out), 1);
    EXPECT_EQ(out.c[0], 13 * 255 / 65);

    // View 5 keeps its black; axis 1 is cyan.
    ViewState k(COLORCTRL_VIEW_CMYK, 200, 150);
    k->color = ColorMakeCMYK(0, 0, 0, 77);
    k->color.model = COLOR_MODEL_CMYK255;
    ASSERT_EQ(ColorViewCubeHandleColor(k.get(), 1, 0, 12, &out), 1);
    EXPECT_EQ(out.c[0], 255);
    EXPECT_EQ(out.c[3], 77);
}

TEST(ColorViewMapping, CollapsedFacesFieldsAndBarsDoNothing)
{
    ColorSpec out = Make(0, 0);
    // 23 high: the cube's faces have no height.
    ViewState cube(COLORCTRL_VIEW_RGB, 200, 23);
    EXPECT_EQ(cube->cubePoints[CUBE_O][1], 12);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 200; x += 3) EXPECT_EQ(ColorViewCubeFaceColor(cube.get(), x, y, &out), 0);
    EXPECT_EQ(ColorViewCubeHandleColor(cube.get(), 1, 50, 5, &out), 0);
    // R of 0: no field, no wheel.
    for (int view : {COLORCTRL_VIEW_HSB, COLORCTRL_VIEW_LAB, COLORCTRL_VIEW_HLS, COLORCTRL_VIEW_XYZ}) {
        ViewState s(view, 20, 60);
        EXPECT_LE(s->fieldRadius, 0);
        EXPECT_EQ(ColorViewFieldColor(s.get(), 4, 30, 0, &out), 0) << view;
        EXPECT_EQ(ColorViewFieldColor(s.get(), 4, 30, 1, &out), 0) << view;
    }
    // A value bar without height.
    ViewState bar(COLORCTRL_VIEW_HSB, 200, 11);
    EXPECT_EQ(bar->valueBar[3] - bar->valueBar[1], 0);
    EXPECT_EQ(ColorViewBarColor(bar.get(), 6, &out), 0);
    EXPECT_EQ(out.model, 0);
}

TEST(ColorViewMapping, BarRowsGiveValues)
{
    // 200 x 150: value bar rows 6 (top) to 145 (bottom), 139 rows.
    struct Case {
        int view;
        ColorSpec current;
        int y;
        int component;   // -1: the hue word
        int want;
    };
    const Case cases[] = {
        {COLORCTRL_VIEW_HSB, Hsb(0, 9, 9), 6, -1, 359},
        {COLORCTRL_VIEW_HSB, Hsb(0, 9, 9), 145, -1, 0},
        {COLORCTRL_VIEW_HSB, Hsb(0, 9, 9), 0, -1, 359},
        {COLORCTRL_VIEW_HSB_BRIGHTNESS, Hsb(0, 9, 9), 76, 3, 69 * 255 / 139},
        {COLORCTRL_VIEW_HSB_WHEEL, Hsb(0, 9, 9), 200, 3, 0},
        {COLORCTRL_VIEW_HSB_SATURATION, Hsb(0, 9, 9), 6, 2, 255},
        {COLORCTRL_VIEW_LAB, Make(COLOR_MODEL_LAB, 1, 2, 3), 6, 0, 255},
        {COLORCTRL_VIEW_YIQ, Make(COLOR_MODEL_YIQ255, 1, 2, 3), 145, 0, 0},
        {COLORCTRL_VIEW_HLS, Hls(0, 1, 2), 6, 2, 255},
        {COLORCTRL_VIEW_CMYK, Make(COLOR_MODEL_CMYK255, 1, 2, 3, 4), 6, 3, 255},
        {COLORCTRL_VIEW_GREY, Make(COLOR_MODEL_GRAY255, 5), 6, 0, 255},
        {COLORCTRL_VIEW_XYZ, Make(COLOR_MODEL_XYZ, 1, 2, 3), 6, 1, 2},   // Y is the bar value / 100
        {COLORCTRL_VIEW_RGB, Rgb(255, 0, 0), 76, 2, 69 * 255 / 139},     // red keeps its hue
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "view " << c.view << " row " << c.y);
        ViewState s(c.view, 200, 150);
        s->color = c.current;
        ColorSpec out = Make(0, 0);
        ASSERT_EQ(ColorViewBarColor(s.get(), c.y, &out), 1);
        EXPECT_EQ(out.model, c.current.model);
        EXPECT_EQ(c.component < 0 ? Word16(out, 0) : out.c[c.component], c.want);
    }
    ViewState field(COLORCTRL_VIEW_HSB_FIELD, 200, 150);
    ColorSpec out = Make(0, 0);
    EXPECT_EQ(ColorViewBarColor(field.get(), 50, &out), 0);
}

TEST(ColorViewMapping, CmyBarSetsTheBrightnessThroughRgb)
{
    ViewState s(COLORCTRL_VIEW_CMY, 200, 150);
    s->color = Make(COLOR_MODEL_CMY255, 0, 255, 255);   // red
    ColorSpec out = Make(0, 0);
    ASSERT_EQ(ColorViewBarColor(s.get(), 145, &out), 1);   // brightness 0: black
    EXPECT_EQ(out.model, COLOR_MODEL_CMY255);
    EXPECT_EQ(out.c[0], 255);
    EXPECT_EQ(out.c[1], 255);
    EXPECT_EQ(out.c[2], 255);
}

// ---- hit tests ----

TEST(ColorViewHits, HandlesAndBarMarkers)
{
    ViewState s(COLORCTRL_VIEW_HSB, 200, 150);   // bar 152..172 x 6..145
    s->color = Hsb(359, 0, 0);
    int row = 0;
    ASSERT_EQ(ColorViewBarMarkerRow(s.get(), &s->color, &row), 1);
    EXPECT_EQ(row, 145 + 359 * (6 - 145 - 1) / 359);   // the hue bar's range is 359
    EXPECT_TRUE(ColorViewHitTest(s.get(), 2, 150, row - 4));
    EXPECT_TRUE(ColorViewHitTest(s.get(), 2, 173, row + 2));
    EXPECT_FALSE(ColorViewHitTest(s.get(), 2, 174, row));
    EXPECT_FALSE(ColorViewHitTest(s.get(), 2, 160, row + 3));
    EXPECT_FALSE(ColorViewHitTest(s.get(), 2, 149, row));
    s->color = Hsb(180, 0, 0);
    EXPECT_TRUE(ColorViewHitTest(s.get(), 2, 160, 145 + 180 * -140 / 359));
    EXPECT_FALSE(ColorViewHitTest(s.get(), 2, 160, 145 + 255 * -140 / 359 - 8));
    // The field marker: 9 x 9 around (4, 146) with its right and bottom edges outside.
    s->color = Hsb(0, 0, 0);
    EXPECT_TRUE(ColorViewHitTest(s.get(), 1, 0, 142));
    EXPECT_TRUE(ColorViewHitTest(s.get(), 1, 7, 149));
    EXPECT_FALSE(ColorViewHitTest(s.get(), 1, 8, 146));
    EXPECT_FALSE(ColorViewHitTest(s.get(), 1, 4, 141));

    // Views 16 and 17 have no bar marker.
    ViewState f(COLORCTRL_VIEW_HSB_FIELD, 200, 150);
    EXPECT_FALSE(ColorViewHitTest(f.get(), 2, 160, 145));

    // Cube handles: 7 x 7 around the points; kind 4 the bar marker.
    ViewState c(COLORCTRL_VIEW_RGB, 200, 150);
    c->color = Rgb(255, 0, 0);   // P1 at A1 (74, 12); P2 = P3 = O; brightness 255
    EXPECT_TRUE(ColorViewHitTest(c.get(), 1, 71, 9));
    EXPECT_TRUE(ColorViewHitTest(c.get(), 1, 76, 14));
    EXPECT_FALSE(ColorViewHitTest(c.get(), 1, 77, 12));
    EXPECT_TRUE(ColorViewHitTest(c.get(), 2, 74, 75));
    EXPECT_TRUE(ColorViewHitTest(c.get(), 3, 74, 75));
    EXPECT_TRUE(ColorViewHitTest(c.get(), 4, 160, 145 - 140));
    EXPECT_FALSE(ColorViewHitTest(c.get(), 4, 160, 145));

    // The grey bars: kind 4 on greyBar (60..140).
    ViewState g(COLORCTRL_VIEW_GREY, 200, 150);
    g->color = Make(COLOR_MODEL_GRAY255, 0);
    EXPECT_TRUE(ColorViewHitTest(g.get(), 4, 58, 145));
    EXPECT_TRUE(ColorViewHitTest(g.get(), 4, 141, 145));
    EXPECT_FALSE(ColorViewHitTest(g.get(), 1, 100, 145));
}

// ---- rendering ----

TEST(ColorViewRender, CubeFacesCarryTheAxes)
{
    for (int view : {COLORCTRL_VIEW_RGB, COLORCTRL_VIEW_CMY, COLORCTRL_VIEW_CMYK}) {
        SCOPED_TRACE(testing::Message() << "view " << view);
        ViewState s(view, 200, 150);   // O (74, 75), A1 (74, 12), A2 (9, 106), A3 (139, 106), C23 (74, 137)
        ColorViewRender(s.get());
        ASSERT_NE(s->viewImage, nullptr);
        EXPECT_EQ(s->viewImage->type, view == COLORCTRL_VIEW_CMYK ? IMAGE_CMYK : IMAGE_RGB);
        EXPECT_EQ(s->renderedView, view);
        // axis values (1, 2, 3) at A2, A3 and the top of the left face over O
        const int at[3][2] = {{9, 106}, {139, 106}, {74, 12}};
        const int axes[3][3] = {{0, 255, 0}, {0, 0, 255}, {255, 0, 0}};
        for (int i = 0; i < 3; ++i) {
            const std::vector<uint8_t> px = s.Bytes(at[i][0], at[i][1]);
            if (view == COLORCTRL_VIEW_CMYK) {
                EXPECT_EQ(px, (std::vector<uint8_t>{uint8_t(axes[i][0]), uint8_t(axes[i][1]), uint8_t(axes[i][2]), 0}));
            } else {
                const bool flip = view == COLORCTRL_VIEW_CMY;
                const Rgb3 want = {flip ? 255 - axes[i][0] : axes[i][0], flip ? 255 - axes[i][1] : axes[i][1],
                                   flip ? 255 - axes[i][2] : axes[i][2]};
                EXPECT_EQ(s.Pixel(at[i][0], at[i][1]), want) << "point " << i;
            }
        }
        if (view == COLORCTRL_VIEW_RGB) {
            // The bottom face half way from A2 to C23: no red; the next lines, one step nearer O,
            // overwrite some pixels of the first.
            const Rgb3 bottom = s.Pixel(9 + 32, 106 + 15);
            EXPECT_EQ(bottom.r, 0);
            EXPECT_NEAR(bottom.g, 255, 4);
            EXPECT_NEAR(bottom.b, 32 * 255 / 65, 4);
        }
        // No pinholes between the bottom face's lines: every point of the face is painted, red 0.
        if (view == COLORCTRL_VIEW_RGB) {
            int holes = 0, points = 0;
            for (int y = 70; y < 140; ++y) {
                for (int x = 5; x < 145; ++x) {
                    int u, v;
                    if (!ColorViewCubeBottomAxes(s.get(), x, y, &u, &v)) continue;
                    ++points;
                    const Rgb3 px = s.Pixel(x, y);
                    holes += px == kBackground || px.r != 0;
                }
            }
            EXPECT_GT(points, 3000);
            EXPECT_EQ(holes, 0);
        }
        if (view != COLORCTRL_VIEW_CMYK) {
            EXPECT_EQ(s.Pixel(0, 0), kBackground);
            EXPECT_EQ(s.Pixel(180, 75), kBackground);
        }
    }
}

TEST(ColorViewRender, CubeRendersOncePerSizeAndView)
{
    ViewState s(COLORCTRL_VIEW_RGB, 200, 150);
    ColorViewRender(s.get());
    GfxImage* first = s->viewImage;
    uint8_t* p = ImagePixelAddress(first, 0, 0);
    p[0] = 99;
    ColorViewRender(s.get());
    EXPECT_EQ(s->viewImage, first);
    EXPECT_EQ(ImagePixelAddress(s->viewImage, 0, 0)[0], 99);   // not rendered again
    // A new button-face colour renders again.
    s->background = Rgb(200, 201, 202);
    ColorViewRender(s.get());
    EXPECT_EQ(s.Pixel(0, 0), (Rgb3{200, 201, 202}));
    s->background = Rgb(10, 20, 30);
    s->view = COLORCTRL_VIEW_CMY;
    ColorViewRender(s.get());
    EXPECT_EQ(ImagePixelAddress(s->viewImage, 0, 0)[0], 30);
    // A new size brings a new image.
    const int32_t bigger[4] = {0, 0, 220, 150};
    std::memcpy(s->layoutRect, bigger, sizeof bigger);
    ColorViewLayout(s.get());
    ColorViewRender(s.get());
    EXPECT_EQ(s->viewImage->width, 221);
}

TEST(ColorViewRender, HsbFieldCornersAndRenderingEveryTime)
{
    ViewState s(COLORCTRL_VIEW_HSB, 200, 150);   // field x 4..143, window rows 5..145 (image rows 5..145)
    s->color = Hsb(0, 0, 0);
    ColorViewRender(s.get());
    ASSERT_NE(s->viewImage, nullptr);
    const int h = 151;
    EXPECT_EQ(s.Pixel(4, h - 1 - 5), (Rgb3{0, 0, 0}));           // bottom left: brightness 0
    EXPECT_EQ(s.Pixel(143, h - 1 - 5), (Rgb3{0, 0, 0}));         // bottom right
    EXPECT_EQ(s.Pixel(4, h - 1 - 145), (Rgb3{253, 253, 253}));   // top left: saturation 0, brightness 253
    EXPECT_EQ(s.Pixel(143, h - 1 - 145), (Rgb3{253, 2, 2}));     // top right: hue 0 at 253 / 253
    EXPECT_EQ(s.Pixel(3, 75), kBackground);
    EXPECT_EQ(s.Pixel(144, 75), kBackground);
    EXPECT_EQ(s.Pixel(50, h - 1 - 4), kBackground);
    EXPECT_EQ(s.Pixel(50, h - 1 - 146), kBackground);
    // The hue changes the next rendering.
    s->color = Hsb(120, 0, 0);
    ColorViewRender(s.get());
    EXPECT_EQ(s.Pixel(143, h - 1 - 145), (Rgb3{2, 253, 2}));
}

TEST(ColorViewRender, OtherFieldsByView)
{
    const int h = 151;
    ViewState bri(COLORCTRL_VIEW_HSB_BRIGHTNESS, 200, 150);
    ColorViewRender(bri.get());
    EXPECT_EQ(bri.Pixel(4, h - 1 - 5), (Rgb3{255, 255, 255}));   // saturation 0, brightness 255
    ViewState sat(COLORCTRL_VIEW_HSB_SATURATION, 200, 150);
    ColorViewRender(sat.get());
    EXPECT_EQ(sat.Pixel(4, h - 1 - 5), (Rgb3{0, 0, 0}));
    EXPECT_EQ(sat.Pixel(4, h - 1 - 145), AsRgb(Hsb(0, 255, 253)));
    // L*a*b*: a type-11 image of the current L, a and b bytes by position.
    ViewState lab(COLORCTRL_VIEW_LAB, 200, 150);
    lab->color = Make(COLOR_MODEL_LAB, 77);
    ColorViewRender(lab.get());
    ASSERT_EQ(lab->viewImage->type, IMAGE_LAB);
    EXPECT_EQ(lab.Bytes(4 + 70, h - 1 - 5), (std::vector<uint8_t>{77, 127, 0}));
    EXPECT_EQ(lab.Bytes(143, h - 1 - 145), (std::vector<uint8_t>{77, 253, 253}));
    // YIQ through the one-row work image.
    ViewState yiq(COLORCTRL_VIEW_YIQ, 200, 150);
    yiq->color = Make(COLOR_MODEL_YIQ255, 128);
    ColorViewRender(yiq.get());
    EXPECT_EQ(yiq.Pixel(74, h - 1 - 75), AsRgb(Make(COLOR_MODEL_YIQ255, 128, 127, 70 * 255 / 141)));
    EXPECT_EQ(yiq.Pixel(3, 75), kBackground);
    // XYZ: the wrapped L*a*b* row.
    ViewState xyz(COLORCTRL_VIEW_XYZ, 200, 150);
    ColorViewRender(xyz.get());
    ColorSpec lab255 = Make(COLOR_MODEL_LAB255, 255, uint8_t(0 - 128), uint8_t(0 + 128));
    EXPECT_EQ(xyz.Pixel(4, h - 1 - 5), AsRgb(lab255));
    EXPECT_EQ(xyz.Pixel(3, 75), kBackground);
}

TEST(ColorViewRender, WheelRimHues)
{
    for (int view : {COLORCTRL_VIEW_HLS, COLORCTRL_VIEW_HSB_WHEEL}) {
        SCOPED_TRACE(testing::Message() << "view " << view);
        ViewState s(view, 200, 150);   // R 70 around (74, 75)
        ColorViewRender(s.get());
        const struct {
            int x, y, hue;
        } rim[] = {{144, 75, 0}, {74, 5, 90}, {4, 75, 180}, {74, 145, 270}, {144, 5, 45}};
        for (const auto& r : rim) EXPECT_EQ(s.Pixel(r.x, r.y), AsRgb(Hls(r.hue, 128, 255))) << r.hue;
        const Rgb3 centre = view == COLORCTRL_VIEW_HLS ? AsRgb(Hls(0, 128, 0)) : Rgb3{255, 255, 255};
        EXPECT_EQ(s.Pixel(74, 75), centre);
        EXPECT_EQ(s.Pixel(3, 75), kBackground);
        EXPECT_EQ(s.Pixel(74, 146), kBackground);
    }
}

TEST(ColorViewRender, TinyControlsDrawOnlyTheBackground)
{
    // Under 10 pixels high there are no field rows; R of 0 draws no wheel.
    for (int view : {COLORCTRL_VIEW_HSB, COLORCTRL_VIEW_YIQ, COLORCTRL_VIEW_HLS, COLORCTRL_VIEW_HSB_WHEEL,
                     COLORCTRL_VIEW_RGB}) {
        for (const SIZE size : {SIZE{100, 8}, SIZE{20, 60}, SIZE{200, 23}}) {
            // 23 high, the cube's left and right faces have no height; the bottom face is a line on O's row.
            if (size.cy == 23 && view != COLORCTRL_VIEW_RGB) continue;
            SCOPED_TRACE(testing::Message() << "view " << view << " " << size.cx << "x" << size.cy);
            ViewState s(view, size.cx, size.cy);
            ColorViewRender(s.get());
            ASSERT_NE(s->viewImage, nullptr);
            for (int y = 0; y < s->imageHeight; ++y)
                for (int x = 0; x < s->imageWidth; ++x) {
                    if (size.cy == 23 && y == 12) continue;
                    ASSERT_EQ(s.Pixel(x, y), kBackground) << x << "," << y;
                }
        }
    }
}

TEST(ColorViewRender, BarImagesByView)
{
    // 200 x 150: value bar 20 x 139.
    struct Case {
        int view;
        ColorSpec current;
        int row;   // from the bottom
        Rgb3 want;
    };
    const Case cases[] = {
        {COLORCTRL_VIEW_HSB, Hsb(0, 0, 0), 0, {255, 0, 0}},
        {COLORCTRL_VIEW_HSB, Hsb(0, 0, 0), 46, AsRgb(Hsb(46 * 359 / 139, 255, 255))},
        {COLORCTRL_VIEW_CMYK, Make(COLOR_MODEL_CMYK255, 0, 0, 0, 0), 0, {255, 255, 255}},
        {COLORCTRL_VIEW_CMYK, Make(COLOR_MODEL_CMYK255, 0, 0, 0, 0), 138, {2, 2, 2}},
        {COLORCTRL_VIEW_RGB, Rgb(255, 0, 0), 138, {253, 0, 0}},
        {COLORCTRL_VIEW_RGB, Rgb(255, 0, 0), 0, {0, 0, 0}},
        {COLORCTRL_VIEW_HSB_BRIGHTNESS, Hsb(240, 255, 0), 138, AsRgb(Hsb(240, 255, 253))},
        {COLORCTRL_VIEW_HSB_SATURATION, Hsb(240, 0, 255), 138, AsRgb(Hsb(240, 253, 255))},
        {COLORCTRL_VIEW_HLS, Hls(120, 0, 255), 70, AsRgb(Hls(120, 70 * 255 / 139, 255))},
        {COLORCTRL_VIEW_LAB, Make(COLOR_MODEL_LAB, 0, 20, uint8_t(-20)), 70,
         AsRgb(Make(COLOR_MODEL_LAB, 70 * 255 / 139, 20, uint8_t(-20)))},
        {COLORCTRL_VIEW_YIQ, Make(COLOR_MODEL_YIQ255, 0, 140, 100), 70,
         AsRgb(Make(COLOR_MODEL_YIQ255, 70 * 255 / 139, 140, 100))},
        // The grey bar (80 x 140): barFrom at the bottom, barTo upwards.
        {COLORCTRL_VIEW_GREY, Make(COLOR_MODEL_GRAY255, 0), 0, {0, 0, 0}},
        {COLORCTRL_VIEW_GREY, Make(COLOR_MODEL_GRAY255, 0), 70, {127, 127, 127}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "view " << c.view << " row " << c.row);
        ViewState s(c.view, 200, 150);
        s->color = c.current;
        s->barFrom = Rgb(0, 0, 0);
        s->barTo = Rgb(255, 255, 255);
        GfxImage* bar = ColorViewBarImage(s.get());
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->type, IMAGE_RGB);
        const Rgb3 left = ViewState::PixelOf(bar, 0, bar->height - 1 - c.row);
        const Rgb3 right = ViewState::PixelOf(bar, bar->width - 1, bar->height - 1 - c.row);
        EXPECT_EQ(left, c.want);
        EXPECT_EQ(right, c.want);
        ImageFree(bar);
    }
    // The bar is shown in the pixel type of the model the dialog edits.
    {
        ViewState s(COLORCTRL_VIEW_HSB, 200, 150);
        EXPECT_EQ(ColorViewBarPixelType(s.get()), IMAGE_RGB);   // no context
        ColourContext context = {};
        s->context = &context;
        const int types[][2] = {{0, IMAGE_CMYK}, {5, IMAGE_CMYK}, {1, IMAGE_RGB}, {8, IMAGE_RGB},
                                {3, IMAGE_LAB},  {2, IMAGE_RGB},  {4, IMAGE_RGB}};
        for (const auto& t : types) {
            context.dialogView = uint8_t(t[0]);
            EXPECT_EQ(ColorViewBarPixelType(s.get()), t[1]) << t[0];
        }
        s->context = nullptr;
    }
    // Views 16 and 17 have no bar.
    for (int view : {COLORCTRL_VIEW_XYZ, COLORCTRL_VIEW_HSB_FIELD}) {
        ViewState s(view, 200, 150);
        EXPECT_EQ(ColorViewBarImage(s.get()), nullptr);
    }
}

}  // namespace
