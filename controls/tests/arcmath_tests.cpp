// The arcball's geometry, model and lighting without a window: numbers checked against the
// worked values, drawing read back from a canvas that records what it is asked to draw. Built for
// Windows and natively (controls/native).
#include <gtest/gtest.h>

#include <math.h>
#include <stdint.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "controls/arcmath.h"

namespace {

const double kPi = 3.141592653589793;

// Compares each component separately within an absolute tolerance. The default 1e-12 absorbs
// round-off from a few products; callers pass 1e-30 to ask for exact components, or 1e-15 for
// values built from sqrt.
void ExpectVector(const ArcVector& v, double x, double y, double z, double tolerance = 1e-12) {
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
}

// ---- A canvas that records

class RecordingCanvas : public ArcCanvas {
public:
    // One recorded draw call. The points are copied into the vector, so the record stays valid
    // after the caller's array is gone.
    struct Shape {
        COLORREF brush;  // for polygons: the colour of the brush selected
        // True when the null pen was the selected pen at the moment of the call; this is how the
        // tests see that faces are filled without an outline.
        bool nullPen;
        std::vector<ArcPoint> points;
    };
    // Kept in call order, so a test can index them to check that faces were painted back to front.
    std::vector<Shape> polygons;
    std::vector<Shape> polylines;
    // brushesMade counts only brushes actually returned, brushesDeleted counts every Delete call,
    // and deletedWhileSelected counts deletes of whichever brush is selected at that moment.
    int brushesMade = 0, brushesDeleted = 0, deletedWhileSelected = 0;
    // When set, MakeSolidBrush returns nullptr, which exercises the drawing code's path for a
    // brush that cannot be made.
    bool failBrushes = false;

    // Ids travel in the handle type by cast and are read back the same way; no object is ever
    // created behind them.
    static ArcGdiObject Handle(intptr_t id) { return reinterpret_cast<ArcGdiObject>(id); }
    static intptr_t Id(ArcGdiObject h) { return reinterpret_cast<intptr_t>(h); }

    // Pens below 100, brushes from 100 on; the canvas starts with pen 2 and brush 100.
    enum : intptr_t { kNullPen = 1, kFirstPen = 2, kFirstBrush = 100 };
    intptr_t pen = kFirstPen, brush = kFirstBrush;
    // Indexed by brush id minus kFirstBrush. Entry 0 is the colour recorded for the starting brush
    // 100, so Polygon can look up the colour of any brush, original or made.
    std::vector<COLORREF> brushColours = {0x123456};

    ArcGdiObject NullPen() override { return Handle(kNullPen); }
    // Each brush made appends its colour and gets the id matching its index: the first one made
    // grows the vector to two entries and returns handle 101.
    ArcGdiObject MakeSolidBrush(COLORREF colour) override {
        if (failBrushes) return nullptr;
        ++brushesMade;
        brushColours.push_back(colour);
        return Handle(kFirstBrush + static_cast<intptr_t>(brushColours.size()) - 1);
    }
    // Picks the pen or brush slot by the id's range, stores the new id and hands back the one it
    // replaced, so the code under test can select that one again to restore the canvas.
    ArcGdiObject Select(ArcGdiObject object) override {
        intptr_t id = Id(object);
        intptr_t& slot = id >= kFirstBrush ? brush : pen;
        intptr_t before = slot;
        slot = id;
        return Handle(before);
    }
    // Counts every deletion and notes any that removes the brush still selected, which
    // ExpectRestored then reports.
    void Delete(ArcGdiObject object) override {
        ++brushesDeleted;
        if (Id(object) == brush) ++deletedWhileSelected;
    }
    void Polyline(const ArcPoint* points, int32_t count) override {
        // A polyline uses no brush, so its colour is recorded as 0.
        polylines.push_back({0, pen == kNullPen, std::vector<ArcPoint>(points, points + count)});
    }
    void Polygon(const ArcPoint* points, int32_t count) override {
        // Looks up the colour of the brush selected now, so each recorded polygon carries the
        // shade it would have been filled with.
        polygons.push_back({brushColours[static_cast<size_t>(brush - kFirstBrush)], pen == kNullPen,
                            std::vector<ArcPoint>(points, points + count)});
    }

    // The selection is as it was, and every brush made was deleted once deselected.
    void ExpectRestored() const {
        // Pen 2 and brush 100 are the starting selections; equal made and deleted counts mean no
        // brush was left behind.
        EXPECT_EQ(pen, kFirstPen);
        EXPECT_EQ(brush, kFirstBrush);
        EXPECT_EQ(brushesMade, brushesDeleted);
        EXPECT_EQ(deletedWhileSelected, 0);
    }
};

// Shoelace area, taken as an absolute value so either winding gives the same result; collinear
// corners, as on an edge-on face, give 0. The square (0,0), (2,0), (2,2), (0,2) sums 0 + 4 + 4 + 0
// = 8 and returns 4.
double Area(const std::vector<ArcPoint>& p) {
    double twice = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        const ArcPoint& a = p[i];
        // The modulo wraps the last corner back to the first, closing the polygon.
        const ArcPoint& b = p[(i + 1) % p.size()];
        // The products are taken in double, so large window coordinates cannot overflow int
        // arithmetic.
        twice += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
    }
    return fabs(twice) / 2;
}

// ---- Vectors and angles

TEST(ArcVector, Operations) {
    ArcVector a(1, 2, 3), b(-4, 5, 0.5);
    // The cross product is written out componentwise: (2·0.5 − 3·5, 3·(−4) − 1·0.5, 1·5 − 2·(−4))
    // = (−14, −12.5, 13).
    ExpectVector(ArcVector::Cross(a, b), 2 * 0.5 - 3 * 5, 3 * -4 - 1 * 0.5, 1 * 5 - 2 * -4);
    ExpectVector(ArcVector::Add(a, b), -3, 7, 3.5);
    EXPECT_DOUBLE_EQ(ArcVector::Dot(a, b), -4 + 10 + 1.5);
    // 9 + 16 + 144 = 169, whose root is exactly 13.
    EXPECT_DOUBLE_EQ(ArcVector(3, 4, 12).Length(), 13.0);

    // Normalize reports 1 when it scaled the vector and 0 when it left it alone. The zero vector
    // and a length at the limit stay untouched, while twice that length is scaled to unit length.
    const struct {
        const char* what;
        ArcVector v;
        int32_t result;
        ArcVector after;
    } normalize[] = {
        {"zero", ArcVector(0, 0, 0), 0, ArcVector(0, 0, 0)},
        {"3-4-0", ArcVector(3, 4, 0), 1, ArcVector(0.6, 0.8, 0)},
        {"at the limit: left alone", ArcVector(2.220446049250313e-16, 0, 0), 0,
         ArcVector(2.220446049250313e-16, 0, 0)},
        {"just above it", ArcVector(0, 0, -4.440892098500626e-16), 1, ArcVector(0, 0, -1)},
    };
    for (const auto& c : normalize) {
        SCOPED_TRACE(c.what);
        ArcVector v = c.v;
        EXPECT_EQ(v.Normalize(), c.result);
        // A tolerance of 1e-30 asks for the exact components.
        ExpectVector(v, c.after.x, c.after.y, c.after.z, 1e-30);
    }

    // The expected angles fit azimuth as the angle of (x, y) from +x and polar as the angle from
    // +z. For (1, −1, √2) the length is 2, so polar is acos(√2/2) = π/4 and azimuth is −π/4. The
    // zero vector and the negative zeros of the second case both give azimuth 0.
    const struct {
        ArcVector v;
        double azimuth, polar;
    } angles[] = {
        {ArcVector(0, 0, 1), 0.0, 0.0},
        {ArcVector(-0.0, -0.0, -2), 0.0, kPi},
        {ArcVector(0, 0, 0), 0.0, 0.0},
        {ArcVector(0, 1, 0), kPi / 2, kPi / 2},
        {ArcVector(-1, 0, 0), kPi, kPi / 2},
        {ArcVector(1, -1, sqrt(2.0)), -kPi / 4, kPi / 4},
    };
    for (const auto& c : angles) {
        EXPECT_NEAR(c.v.Azimuth(), c.azimuth, 1e-15) << c.v.x << "," << c.v.y << "," << c.v.z;
        EXPECT_NEAR(c.v.Polar(), c.polar, 1e-15) << c.v.x << "," << c.v.y << "," << c.v.z;
    }
}

TEST(ArcAngles, SnapToMultiplesOfPiOverN) {
    const struct {
        double angle;
        int32_t n;
        double expected;
    } cases[] = {
        {0.0, 24, 0.0},
        {0.06, 24, 0.0},
        {0.07, 24, 1.0 / 24 * kPi},
        {-0.06, 24, 0.0},
        {-0.07, 24, -1.0 / 24 * kPi},
        {1.0, 24, 8.0 / 24 * kPi},
        {-1.0, 24, -8.0 / 24 * kPi},
        {kPi / 2 + 0.01, 24, 12.0 / 24 * kPi},
        {2.0, 4, 3.0 / 4 * kPi},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(SnapAngle(c.angle, c.n), c.expected) << c.angle << " n " << c.n;
    EXPECT_TRUE(std::signbit(SnapAngle(-0.0, 24))) << "a zero keeps its sign";
}

// ---- Quaternions

TEST(ArcQuat, FromArcProductTurnAngleAndClean) {
    // The three FromArc cases fit a quaternion whose vector part is the cross product and whose w
    // is the dot product of the two vectors: x with x gives (0, 0, 0, 1), x with −x gives w = −1,
    // and z with x gives (0, 1, 0, 0).
    const ArcVector x(1, 0, 0), z(0, 0, 1);
    ArcQuat same = ArcQuat::FromArc(x, x);
    EXPECT_EQ(same.x, 0.0);
    EXPECT_EQ(same.y, 0.0);
    EXPECT_EQ(same.z, 0.0);
    EXPECT_EQ(same.w, 1.0) << "equal vectors: the identity";
    ArcQuat opposite = ArcQuat::FromArc(x, ArcVector(-1, 0, 0));
    EXPECT_EQ(opposite.x, 0.0);
    EXPECT_EQ(opposite.y, 0.0);
    EXPECT_EQ(opposite.z, 0.0);
    EXPECT_EQ(opposite.w, -1.0);
    ArcQuat half = ArcQuat::FromArc(z, x);  // 90 degrees between them: a turn of 180 about y
    EXPECT_DOUBLE_EQ(half.y, 1.0);
    // With w = 0 the expected angle is π, which matches 2·acos(w).
    EXPECT_DOUBLE_EQ(half.Angle(), kPi);

    // The Hamilton product, vector part first.
    ArcQuat p = {1, 2, 3, 4}, r = {5, 6, 7, 8};
    // Vector part pw·rv + rw·pv + pv × rv = (20, 24, 28) + (8, 16, 24) + (−4, 8, −4) = (24, 48,
    // 48); w = pw·rw − pv·rv = 32 − 38 = −6.
    ArcQuat pr = ArcQuat::Product(p, r);
    EXPECT_EQ(pr.x, 24);
    EXPECT_EQ(pr.y, 48);
    EXPECT_EQ(pr.z, 48);
    EXPECT_EQ(pr.w, -6);
    // r first: a quarter turn about x, then one about z.
    const double s = sin(kPi / 4), c = cos(kPi / 4);
    ArcQuat aboutZ = {0, 0, s, c}, aboutX = {s, 0, 0, c};
    ArcVector v(0, 1, 0);
    // Product(aboutZ, aboutX) applies aboutX first: y goes to z, which the turn about z leaves in
    // place. In the other order, y first goes to −x and the turn about x leaves it there.
    ArcQuat::Product(aboutZ, aboutX).Rotate(&v);
    ExpectVector(v, 0, 0, 1);
    v = ArcVector(0, 1, 0);
    ArcQuat::Product(aboutX, aboutZ).Rotate(&v);
    ExpectVector(v, -1, 0, 0);

    // Turn goes by t, Rotate by 2t.
    const double t = 0.3;
    ArcQuat q = {0, 0, sin(t), cos(t)};
    ArcVector turned(1, 0, 0), rotated(1, 0, 0);
    q.Turn(&turned);
    q.Rotate(&rotated);
    ExpectVector(turned, cos(t), sin(t), 0);
    ExpectVector(rotated, cos(2 * t), sin(2 * t), 0);

    EXPECT_EQ(ArcQuat::Identity().Angle(), 0.0);
    ArcQuat past = {0, 0, 0, 1.0000000000000002};
    EXPECT_EQ(past.Angle(), 0.0) << "a w a hair above 1 is no angle, not NaN";

    // Clean zeroes components that are tiny in magnitude. The table puts the cut for x and y
    // between 2.2e-13 and 2.3e-13, and for w between 2.2e-16 and 2.3e-16, so the last case keeps
    // its w.
    const struct {
        ArcQuat in, out;
    } cleans[] = {
        {{2.2e-13, -2.2e-13, 1e-300, 1.0}, {0, 0, 0, 1.0}},
        {{2.3e-13, -2.3e-13, 0.5, 2.2e-16}, {2.3e-13, -2.3e-13, 0.5, 0}},
        {{0, 0, 0, -2.3e-16}, {0, 0, 0, -2.3e-16}},
    };
    for (const auto& cl : cleans) {
        ArcQuat got = cl.in;
        got.Clean();
        EXPECT_EQ(got.x, cl.out.x);
        EXPECT_EQ(got.y, cl.out.y);
        EXPECT_EQ(got.z, cl.out.z);
        EXPECT_EQ(got.w, cl.out.w);
    }
}

// ---- The window mapping and arcs

TEST(BallMap, MapsBothWaysWithTheControlsScale) {
    // A fresh map has unit scale and its centre at the origin.
    BallMap fresh;
    EXPECT_EQ(fresh.sx, 1.0);
    EXPECT_EQ(fresh.sy, 1.0);
    EXPECT_EQ(fresh.cx, 0);
    EXPECT_EQ(fresh.cy, 0);

    BallMap map;
    // The negative y scale turns window y, which grows downward, into ball y growing upward: (150,
    // 20) lies 100 pixels above the centre and maps to (0, 1, 0).
    map.SetScale(100, -100);
    map.SetCentre(150, 120);
    ExpectVector(map.ToBall({250, 120}), 1, 0, 0);
    ExpectVector(map.ToBall({150, 20}), 0, 1, 0);
    const struct {
        ArcVector v;
        int32_t x, y;
    } cases[] = {
        {ArcVector(0.5, -0.5, 0.9), 200, 170},
        {ArcVector(-0.0155, 0.0155, 0), 149, 119},  // toward zero, not down
        {ArcVector(0, 1, 0), 150, 20},
    };
    // ToWindow drops z and truncates each offset toward zero. (0.5, −0.5) gives 150 + 50 = 200 and
    // 120 + 50 = 170. For (−0.0155, 0.0155) both offsets are −1.55 and become −1, giving 149 and
    // 119 where flooring would give 148 and 118.
    for (const auto& c : cases) {
        ArcPoint p = map.ToWindow(c.v);
        EXPECT_EQ(p.x, c.x);
        EXPECT_EQ(p.y, c.y);
    }
}

// The counts fit one segment per π/32 of |angle|, at least one and at most 64, with one more point
// than segments: a quarter turn is 16 segments and 17 points. Zero of either sign, NaN and
// infinity give no points.
TEST(DrawArc, PointsAlongTheArcOneSegmentPerFivePointSixDegrees) {
    BallMap map;
    map.SetScale(1000, -1000);
    map.SetCentre(0, 0);
    const ArcVector start(1, 0, 0), axis(0, 0, 1);
    const struct {
        const char* what;
        double angle;
        int32_t points;
    } cases[] = {
        {"zero", 0.0, 0},
        {"negative zero", -0.0, 0},
        {"not a number", NAN, 0},
        {"infinite", INFINITY, 0},
        {"a tiny angle: one segment", 1e-9, 2},
        {"a quarter turn", kPi / 2, 17},  // trunc(16.0 + 1) segments
        {"a quarter turn back", -kPi / 2, 17},
        {"a full turn: 64 segments", 2 * kPi, 65},
        {"more is held to 64", 100.0, 65},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ArcPoint pts[kArcMaxPoints];
        const int32_t n = ArcPolylinePoints(&map, &start, &axis, c.angle, pts);
        ASSERT_EQ(n, c.points);
        RecordingCanvas canvas;
        // DrawArc must return the same count and draw exactly the points ArcPolylinePoints
        // computed, as one polyline.
        EXPECT_EQ(DrawArc(&canvas, &map, &start, &axis, &c.angle), n);
        if (n == 0) {
            EXPECT_TRUE(canvas.polylines.empty()) << "nothing drawn";
            continue;
        }
        ASSERT_EQ(canvas.polylines.size(), 1u) << "one polyline";
        ASSERT_EQ(canvas.polylines[0].points.size(), static_cast<size_t>(n));
        // The first point is the start vector (1, 0, 0) at scale 1000.
        EXPECT_EQ(pts[0].x, 1000);
        EXPECT_EQ(pts[0].y, 0);
        // Every point on the circle, in steps of equal angle.
        for (int32_t i = 0; i < n; ++i) {
            EXPECT_EQ(canvas.polylines[0].points[i].x, pts[i].x);
            EXPECT_EQ(canvas.polylines[0].points[i].y, pts[i].y);
            // Every point lies within 1.5 pixels of radius 1000, the slack left by truncating both
            // coordinates.
            EXPECT_NEAR(hypot(pts[i].x, pts[i].y), 1000, 1.5) << i;
        }
    }
    // The quarter turn ends on +y (up: window y negative), the one back on -y.
    ArcPoint pts[kArcMaxPoints];
    // With the flipped y scale, +y on the ball is window y −1000 and −y is +1000.
    int32_t n = ArcPolylinePoints(&map, &start, &axis, kPi / 2, pts);
    EXPECT_NEAR(pts[n - 1].x, 0, 1);
    EXPECT_NEAR(pts[n - 1].y, -1000, 1);
    n = ArcPolylinePoints(&map, &start, &axis, -kPi / 2, pts);
    EXPECT_NEAR(pts[n - 1].y, 1000, 1);
}

TEST(DrawBallPolygon, TakesAtMostSixtyFivePoints) {
    BallMap map;
    // Seventy identical points give enough storage for every count tried; only the accepted range
    // of 1 to 65 is checked, not the shape.
    std::vector<ArcVector> points(70, ArcVector(0.5, 0.5, 0));
    const struct {
        int32_t count;
        bool drawn;
    } cases[] = {{-1, false}, {0, false}, {1, true}, {4, true}, {65, true}, {66, false}, {70, false}};
    for (const auto& c : cases) {
        RecordingCanvas canvas;
        // A rejected count draws nothing and returns 0; an accepted one returns the count.
        EXPECT_EQ(DrawBallPolygon(&canvas, &map, points.data(), c.count), c.drawn ? c.count : 0) << c.count;
        EXPECT_EQ(canvas.polygons.size(), c.drawn ? 1u : 0u) << c.count;
    }
}

// ---- Lights and shading

TEST(ArcLighting, ShadesFacesAsTheWorkedExampleAndItsNeighbours) {
    // Ambient 0x606060 is 96 per channel and the directional light is 160. The fixed components of
    // ±73 fit 0.57735 × 128 = 73.9, truncated toward zero.
    ArcLighting light;  // the control's lighting
    light.ambient.SetColour(0x606060);
    light.directional.SetColour(0xA0A0A0);
    light.directional.SetDirection(ArcVector(-0.57735, 0.57735, 0.57735));
    EXPECT_EQ(light.ambient.Colour().red, 96u);
    EXPECT_EQ(light.directional.Colour().green, 160u);
    EXPECT_EQ(light.directional.FixedDirection().x, -73);
    EXPECT_EQ(light.directional.FixedDirection().z, 73);

    const ArcVector origin(0, 0, 0);
    const ArcVector front(0, 0, 1), back(0, 0, -1), toLight(-0.57735, 0.57735, 0.57735);
    // COLORREF keeps red in its low byte. Facing the viewer, the normal meets the light at
    // 0.57735, so the sum is 96 + 160 × 0.57735 = 188.4 → 188, and red 255 becomes 255 × 188 / 256
    // = 187, or 0xBB. Facing away, only ambient 96 remains: 255 × 96 / 256 = 95, or 0x5F. Grey 128
    // gives 94, or 0x5E. For 0x2040C0 the channels 192, 64 and 32 give 141, 47 and 23.
    const struct {
        const char* what;
        COLORREF base;
        ArcVector normal;
        COLORREF expected;
    } colours[] = {
        {"red facing the viewer: 188 of 256", 0x0000FF, front, 0x0000BB},
        {"red facing away: ambient alone", 0x0000FF, back, 0x00005F},
        {"the boxes' first grey", 0x808080, front, 0x5E5E5E},
        {"blue facing the viewer", 0xFF0000, front, 0xBB0000},
        {"mixed channels", 0x2040C0, front, 0x172F8D},
    };
    for (const auto& c : colours) {
        EXPECT_EQ(light.ShadeColour(c.base, &origin, &c.normal), c.expected) << c.what;
    }
    // ShadeNormal shades white, so each channel is 187. Facing the light, the sum reaches 255, and
    // 255 × 255 / 256 = 254, or 0xFE.
    EXPECT_EQ(light.ShadeNormal(&origin, &front), 0xBBBBBBu);
    EXPECT_EQ(light.ShadeNormal(&origin, &toLight), 0xFEFEFEu) << "96 + 159";

    // Fixed point: (F . m) >> shift, then a x 160 / 128.
    const ArcFixedNormal m = {0, 0, 128};
    // The sum of 187 scales red 255 to 186, or 0xBA; facing away, ambient alone again gives 0x5F.
    EXPECT_EQ(light.ShadeFixedColour(0x0000FF, &origin, &m, 7), 0x0000BAu) << "96 + 73 x 160 / 128 = 187";
    EXPECT_EQ(light.ShadeFixedNormal(&origin, &m, 7), 0xBABABAu);
    const ArcFixedNormal away = {0, 0, -128};
    EXPECT_EQ(light.ShadeFixedNormal(&origin, &away, 7), 0x5F5F5Fu);

    // White light on white saturates at 256.
    ArcLighting white;
    // Default lighting sums to 256 per channel facing the viewer, so white stays 0xFF and any base
    // colour comes back unchanged.
    EXPECT_EQ(white.ShadeNormal(&origin, &front), 0xFFFFFFu);
    EXPECT_EQ(white.ShadeColour(0x804020, &origin, &front), 0x804020u);

    // The base shades black.
    ArcShading none;
    // ArcShading itself adds no light, so every colour shades to black.
    EXPECT_EQ(none.ShadeColour(0xFFFFFF, &origin, &front), 0u);
    EXPECT_EQ(none.ShadeFixedNormal(&origin, &m, 0), 0u);
}

TEST(ArcLighting, LightsTurnAndAddPerChannel) {
    ArcDirectionalLight d;
    // The default direction is the same one the worked example sets explicitly.
    ExpectVector(d.Direction(), -0.57735, 0.57735, 0.57735);
    const double s = sin(kPi / 4), c = cos(kPi / 4);
    ArcQuat quarterAboutZ = {0, 0, s, c};
    // The quarter turn about z takes (x, y) to (−y, x) and refreshes the fixed direction, whose x
    // and y are now both −73.
    EXPECT_EQ(d.Rotate(&quarterAboutZ), 1);
    ExpectVector(d.Direction(), -0.57735, -0.57735, 0.57735);
    EXPECT_EQ(d.FixedDirection().x, -73);
    EXPECT_EQ(d.FixedDirection().y, -73);
    // Translate(nullptr) still returns 1; the test expects the directional light to need no
    // position.
    EXPECT_EQ(d.Translate(nullptr), 1);

    ArcAmbientLight a;
    a.SetColour(0x00FF80);  // red 0x80, green 0xFF, blue 0
    ArcLightSum sum = {1, 2, 3};
    // The ambient light adds its own colour, counting a full 0xFF channel as 256 while 0x80 stays
    // 128; the position and normal arguments may be null.
    a.AddLight(&sum, nullptr, nullptr);
    EXPECT_EQ(sum.red, 1 + 128);
    EXPECT_EQ(sum.green, 2 + 256);
    EXPECT_EQ(sum.blue, 3);
    EXPECT_EQ(a.Rotate(&quarterAboutZ), 1);

    ArcDirectionalLight up;
    // The default colour counts 256 per channel, and the unnormalized direction (0, 0, 2) dotted
    // with the normal (0, 0, 0.75) gives 1.5.
    up.SetDirection(ArcVector(0, 0, 2));  // kept as given
    ArcLightSum lit = {0, 0, 0};
    const ArcVector n(0, 0, 0.75);
    up.AddLight(&lit, nullptr, &n);
    EXPECT_EQ(lit.red, 384) << "256 x 1.5, no limit while summing";
    const ArcVector side(1, 0, 0);
    // A perpendicular normal dots to 0, so the sum stays at 384.
    up.AddLight(&lit, nullptr, &side);
    EXPECT_EQ(lit.red, 384) << "a normal at right angles adds nothing";
}

// ---- The model

TEST(ArcBox, PreparesSortsAndDrawsItsFrontFaces) {
    // A new box starts in state 3 with every face grey, and it must be set up and prepared before
    // Draw does anything but return −1.
    ArcBox box;
    EXPECT_EQ(box.state, 3);
    for (COLORREF c : box.colours) EXPECT_EQ(c, 0x808080u);
    RecordingCanvas canvas;
    BallMap map;
    map.SetScale(100, -100);
    map.SetCentre(200, 200);
    EXPECT_EQ(box.Draw(&canvas, &map), -1) << "not prepared";
    EXPECT_TRUE(canvas.polygons.empty());

    // Setup halves the size it is given, so 0.5 becomes halfSize 0.25, and it returns −1 because
    // the box still needs Prepare.
    EXPECT_EQ(box.Setup(0.5), -1);
    EXPECT_EQ(box.halfSize, 0.25);
    box.SetFaceColour(0x0000FF, 0);
    box.SetFaceColour(0x00FF00, 9);  // no such face
    ArcLighting light;
    light.ambient.SetColour(0x606060);
    light.directional.SetColour(0xA0A0A0);
    ArcVector step(0.125, 0, 0), none(0, 0, 0);
    // Translate returns −1 until Prepare has run, then 1 with a zero step once the box is ready.
    EXPECT_EQ(box.Translate(&step), -1) << "moved, but not ready to draw";
    EXPECT_EQ(box.Prepare(&light), 1);
    EXPECT_EQ(box.state, 0);
    EXPECT_EQ(box.Translate(&none), 1);
    // Prepare sorts the faces with the one most facing the viewer first: face 0 looks at the
    // viewer, face 1 away, and the four side faces fall between them in index order.
    const int32_t expectedOrder[] = {0, 2, 3, 4, 5, 1};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(box.faceOrder[i].index, expectedOrder[i]) << i;
    EXPECT_EQ(box.shaded[0], 0x0000BBu);
    // Grey 128 lit by ambient 96 alone gives 128 × 96 / 256 = 48.
    EXPECT_EQ(box.shaded[1], 0x303030u) << "grey facing away";

    // Draw paints only the first three sorted faces, from the third back to the first, so the
    // front face covers the others; each face's brush is deleted after use.
    ASSERT_EQ(box.Draw(&canvas, &map), 1);
    ASSERT_EQ(canvas.polygons.size(), 3u);
    // Entries 2, 1 and 0: faces 3, 2 and 0, the front one last, all without a pen.
    EXPECT_EQ(canvas.polygons[0].brush, box.shaded[3]);
    EXPECT_EQ(canvas.polygons[1].brush, box.shaded[2]);
    EXPECT_EQ(canvas.polygons[2].brush, 0x0000BBu);
    for (const auto& p : canvas.polygons) EXPECT_TRUE(p.nullPen);
    // Face 0's corners 0, 2, 6, 4: (+x, +y), (+x, -y), (-x, -y), (-x, +y) around x = 0.125,
    // truncated toward the centre of the window mapping.
    const int32_t corners[4][2] = {{237, 175}, {237, 225}, {188, 225}, {188, 175}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(canvas.polygons[2].points[i].x, corners[i][0]) << i;
        EXPECT_EQ(canvas.polygons[2].points[i].y, corners[i][1]) << i;
    }
    // Face 3 is a side face seen exactly edge-on, so its corners project onto a line.
    EXPECT_DOUBLE_EQ(Area(canvas.polygons[0].points), 0.0) << "edge-on";
    canvas.ExpectRestored();

    // A brush that cannot be made skips its face.
    RecordingCanvas failing;
    failing.failBrushes = true;
    // Draw still reports success and leaves the selection as it was.
    EXPECT_EQ(box.Draw(&failing, &map), 1);
    EXPECT_TRUE(failing.polygons.empty());
    failing.ExpectRestored();

    // Copies carry everything; a turn makes the box stale again.
    ArcBox copy = box;
    EXPECT_EQ(copy.state, 0);
    EXPECT_EQ(copy.shaded[0], box.shaded[0]);
    ExpectVector(copy.centre, 0.125, 0, 0);
    // As a full rotation, (0, 1, 0, 0) is half a turn about y: the centre moves to −x and the
    // normal that faced −z now faces +z. The turn returns −1 and marks the box stale in state 3.
    ArcQuat half = {0, 1, 0, 0};
    EXPECT_EQ(copy.Rotate(&half), -1);
    EXPECT_EQ(copy.state, 3);
    ExpectVector(copy.centre, -0.125, 0, 0);
    ExpectVector(copy.normals[1], 0, 0, 1);
    copy.Prepare(&light);
    EXPECT_EQ(copy.faceOrder[0].index, 1) << "the back face now looks at the viewer";
}

TEST(BoxRing, AtRestSevenBoxesShowTheirFrontFacesFromPositionSixBackToZero) {
    BoxRing ring;
    // Setup returns −1 and leaves the ring in state 1 until Prepare.
    EXPECT_EQ(ring.Setup(0.375), -1);
    EXPECT_EQ(ring.state, 1);
    // c = 0.375 × √0.5 ≈ 0.265, so d ≈ 0.453 and r ≈ 0.640. The seven places run counterclockwise
    // from the upper right; even places hold boxB and odd places boxA, and all share z = 0, so the
    // sort keeps place order.
    const double c = sqrt(0.375 * 0.375 * 0.5), d = 0.1875 + c, r = 0.375 + c;
    const double expected[7][2] = {{d, d}, {0, r}, {-d, d}, {-r, 0}, {-d, -d}, {0, -r}, {d, -d}};
    for (int i = 0; i < 7; ++i) {
        ExpectVector(ring.positions[i], expected[i][0], expected[i][1], 0, 1e-15);
        EXPECT_EQ(ring.order[i].index, i) << "ties keep position order";
        EXPECT_EQ(ring.boxes[i], i % 2 == 0 ? &ring.boxB : &ring.boxA);
    }
    EXPECT_NEAR(r, 0.640165, 1e-6);
    // The turned box: its +y face points up and to the left.
    ExpectVector(ring.boxB.normals[2], -sqrt(0.5), sqrt(0.5), 0, 1e-15);

    BallMap map;
    map.SetScale(200, -200);
    map.SetCentre(250, 250);
    RecordingCanvas canvas;
    EXPECT_EQ(ring.Draw(&canvas, &map), -1) << "prepare first";
    ArcLighting light;
    light.ambient.SetColour(0x606060);
    light.directional.SetColour(0xA0A0A0);
    ASSERT_EQ(ring.Prepare(&light), 1);
    ASSERT_EQ(ring.Draw(&canvas, &map), 1);
    // Three polygons per box for seven boxes: each box paints two edge-on side faces and then its
    // front face.
    ASSERT_EQ(canvas.polygons.size(), 21u);
    canvas.ExpectRestored();
    for (int k = 0; k < 7; ++k) {
        SCOPED_TRACE(k);
        // The ring is drawn in reverse of its order, so group k belongs to place 6 − k.
        const int place = 6 - k;
        for (int f = 0; f < 2; ++f) EXPECT_DOUBLE_EQ(Area(canvas.polygons[3 * k + f].points), 0.0) << "edge-on";
        const auto& front = canvas.polygons[3 * k + 2];
        EXPECT_EQ(front.brush, 0x5E5E5Eu) << "the +z face in the first grey";
        // This lower bound on area only shows that the front face is seen face on rather than
        // edge-on.
        EXPECT_GT(Area(front.points), 0.3 * 0.375 * 0.375 * 200 * 200);
        // The mean of the four corners should land within a pixel of the place mapped to the
        // window, with y flipped by the negative scale.
        double mx = 0, my = 0;
        for (const ArcPoint& p : front.points) {
            mx += p.x / 4.0;
            my += p.y / 4.0;
        }
        EXPECT_NEAR(mx, 250 + expected[place][0] * 200, 1.0);
        EXPECT_NEAR(my, 250 - expected[place][1] * 200, 1.0);
    }
}

TEST(BoxRing, TurnsRecoloursAndCopies) {
    ArcLighting light;
    light.ambient.SetColour(0x606060);
    light.directional.SetColour(0xA0A0A0);
    BoxRing ring;
    ring.Setup(0.375);
    // SetColours returns −1 and leaves the ring needing Prepare. Afterwards boxA shows red on face
    // 0, and boxB's face 1 is blue; blue 255 under ambient 96 alone gives 95, or 0x5F, in the blue
    // byte.
    EXPECT_EQ(ring.SetColours(0x0000FF, 0xFF0000), -1);
    EXPECT_EQ(ring.state, 1);
    ring.Prepare(&light);
    EXPECT_EQ(ring.boxA.shaded[0], 0x0000BBu);
    EXPECT_EQ(ring.boxB.shaded[1], 0x5F0000u) << "the back face blue, in the dark";

    // A quarter turn about x lifts the upper places toward the viewer.
    BoxRing lifted = ring;
    // Copy construction leaves the copy unprepared in state 1 and points its boxes at its own
    // members.
    EXPECT_EQ(lifted.state, 1) << "a copy is not prepared";
    EXPECT_EQ(lifted.boxes[0], &lifted.boxB) << "a copy points at its own boxes";
    const double s = sin(kPi / 4), c = cos(kPi / 4);
    ArcQuat aboutX = {s, 0, 0, c};
    EXPECT_EQ(lifted.Rotate(&aboutX), -1);
    // Turning about x sends y to z, so each place's z becomes its old y. Place 1 at r leads,
    // places 0 and 2 tie at d and keep their order, place 3 sits at 0, then come 4 and 6 at −d,
    // and place 5 at −r comes last.
    const int32_t order[] = {1, 0, 2, 3, 4, 6, 5};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(lifted.order[i].index, order[i]) << i;
    EXPECT_NEAR(lifted.positions[1].z, 0.640165, 1e-6);
    EXPECT_EQ(ring.order[0].index, 0) << "the original is untouched";

    // Half a turn about y: the blue back faces look at the viewer.
    ArcQuat aboutY = {0, 1, 0, 0};
    BoxRing turned;
    turned = ring;
    // Half a turn about y puts every box's former back face toward the viewer, so all seven front
    // polygons come out 0xBB0000, blue at 187. Translate by a place's position still returns −1
    // before Prepare.
    turned.Rotate(&aboutY);
    EXPECT_EQ(turned.Translate(&ring.positions[0]), -1);
    turned.Prepare(&light);
    BallMap map;
    map.SetScale(100, -100);
    RecordingCanvas canvas;
    ASSERT_EQ(turned.Draw(&canvas, &map), 1);
    ASSERT_EQ(canvas.polygons.size(), 21u);
    for (int k = 0; k < 7; ++k) EXPECT_EQ(canvas.polygons[3 * k + 2].brush, 0xBB0000u) << k;

    // Assignment keeps the target's state and pointers.
    BoxRing target;
    target.Setup(0.375);
    target.Prepare(&light);
    // Unlike copy construction, assignment leaves the target in its prepared state 0 with its
    // boxes pointing at its own members, while the order is taken from lifted.
    target = lifted;
    EXPECT_EQ(target.state, 0);
    EXPECT_EQ(target.boxes[1], &target.boxA);
    EXPECT_EQ(target.order[0].index, 1);
}

}  // namespace
