/*
 * Supplies the vector and quaternion arithmetic, the window mapping and the flat-shaded box model
 * that the arcball draws with. Quaternions keep the vector part in x, y, z and the scalar in w:
 * FromArc builds a turn from two ball points, Product chains turns, and Rotate applies them to
 * vectors. Lights add integer channel sums in which 256 means full light, and ArcLighting caps
 * each channel at 256 before scaling the face colour by it. A Rotate or colour change marks a
 * model stale; Prepare reshades and re-sorts it by z, and Draw answers -1 until Prepare has run.
 * BoxRing draws seven copies of two shared boxes, farthest first, each moved to its place on the
 * ring.
 */
#include "controls/arcmath.h"

#include <math.h>

#include <cmath>
#include <stdint.h>

namespace {

const double kEpsilon = 2.220446049250313e-16;      // 2^-52
const double kCleanEpsilon = 2.220446049250313e-13;  // 1000 x 2^-52
const double kPi = 3.141592653589793;
const double kOneOverPi = 0.3183098861837907;
const double kSegmentsPerRadian = 10.18591635788063;  // 32 / pi
const double kEighthTurn = 0.39269908169872414;       // pi / 8

// trunc(v) as an int32, held to the type's range (NaN gives 0).
int32_t TruncToInt32(double v) {
    // NaN is the only value unequal to itself, so it is caught here before the range tests, both
    // of which it would fail.
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// Adds in 64 bits and pins the result to the int32 range, so light sums can't wrap.
int32_t AddSaturated(int32_t a, int64_t b) {
    int64_t s = static_cast<int64_t>(a) + b;
    if (s > INT32_MAX) return INT32_MAX;
    if (s < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(s);
}

double Clamp(double v, double lo, double hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

ArcVector Scaled(const ArcVector& v, double s) {
    return ArcVector(v.x * s, v.y * s, v.z * s);
}

// Insertion by key, largest first; an entry goes after every entry whose key is greater than or
// equal to its own, so ties keep index order.
void SortByKey(ArcOrderEntry* out, const double* keys, int32_t count) {
    // Example: keys 0.5, 1, 0.5 give the order 1, 0, 2. The 1 goes in front, and the second 0.5
    // passes both entries whose key is at least 0.5.
    for (int32_t i = 0; i < count; ++i) {
        int32_t at = 0;
        while (at < i && out[at].key >= keys[i]) ++at;
        for (int32_t k = i; k > at; --k) out[k] = out[k - 1];
        out[at].index = i;
        out[at].key = keys[i];
    }
}

uint32_t Channel(COLORREF c, int shift) {
    return (static_cast<uint32_t>(c) >> shift) & 0xFFu;
}

COLORREF MakeColour(uint32_t red, uint32_t green, uint32_t blue) {
    return static_cast<COLORREF>((red & 0xFF) | ((green & 0xFF) << 8) | ((blue & 0xFF) << 16));
}

int32_t Limited(int32_t light) {
    return light > 256 ? 256 : light;
}

int32_t ShiftRight(int64_t v, int32_t shift) {
    // The shift is held to 0..62, inside int64's width, and the shifted value is saturated to
    // int32.
    if (shift < 0) shift = 0;
    if (shift > 62) shift = 62;
    int64_t r = v >> shift;  // arithmetic
    if (r > INT32_MAX) return INT32_MAX;
    if (r < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(r);
}

}  // namespace

// ---- Vectors

ArcVector ArcVector::Cross(const ArcVector& a, const ArcVector& b) {
    return ArcVector(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

ArcVector ArcVector::Add(const ArcVector& a, const ArcVector& b) {
    return ArcVector(a.x + b.x, a.y + b.y, a.z + b.z);
}

double ArcVector::Dot(const ArcVector& a, const ArcVector& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

double ArcVector::Length() const {
    return sqrt(x * x + y * y + z * z);
}

// Answers 1 after scaling to unit length. A length at or below 2^-52, or NaN, answers 0 and leaves
// the vector as it was.
int32_t ArcVector::Normalize() {
    double len = Length();
    if (!(len > kEpsilon)) return 0;
    x /= len;
    y /= len;
    z /= len;
    return 1;
}

// Angle of the x, y part from +x, in -pi..pi; a point on the z axis answers 0.
double ArcVector::Azimuth() const {
    if (x == 0.0 && y == 0.0) return 0.0;
    return atan2(y, x);
}

// Angle from +z, in 0..pi. z / len is clamped because rounding can push it just past ±1, where
// acos gives NaN. A near-zero vector answers 0.
double ArcVector::Polar() const {
    double len = Length();
    if (!(len > kEpsilon)) return 0.0;
    return acos(Clamp(z / len, -1.0, 1.0));
}

// Rounds to the nearest multiple of pi / n, with halves going away from zero: h adds half a step
// in the angle's sign, and trunc cuts toward zero. Example with n 4: 0.5 rad is 0.159 pi, plus
// 0.125 makes 0.284, times 4 is 1.14, which truncates to 1, so pi / 4. 0.3 rad gives 0.88 and
// snaps to 0.
double SnapAngle(double angle, int32_t n) {
    if (angle == 0.0 || n == 0) return angle;
    double h = 1.0 / (2.0 * n);
    if (!(angle > 0.0)) h = -h;
    double k = trunc(n * (angle * kOneOverPi + h));
    return k / n * kPi;
}

// ---- Quaternions

ArcQuat ArcQuat::Identity() {
    return ArcQuat{0.0, 0.0, 0.0, 1.0};
}

// Take unit a and b at angle theta. The cross has length sin theta and the dot is cos theta, so
// the quaternion is unit and turns by 2 theta about a x b. Example: +x to +y gives (0, 0, 1, 0), a
// half turn about z.
ArcQuat ArcQuat::FromArc(const ArcVector& a, const ArcVector& b) {
    ArcVector c = ArcVector::Cross(a, b);
    return ArcQuat{c.x, c.y, c.z, ArcVector::Dot(a, b)};
}

// Hamilton product p r with w as the scalar. Applied through Rotate, it turns by r first and then
// by p.
ArcQuat ArcQuat::Product(const ArcQuat& p, const ArcQuat& r) {
    ArcQuat q;
    q.x = p.w * r.x + p.x * r.w + p.y * r.z - p.z * r.y;
    q.y = p.w * r.y - p.x * r.z + p.y * r.w + p.z * r.x;
    q.z = p.w * r.z + p.x * r.y - p.y * r.x + p.z * r.w;
    q.w = p.w * r.w - p.x * r.x - p.y * r.y - p.z * r.z;
    return q;
}

// Computes q v q*, where the conjugate negates only the vector part. For a unit q this turns v by
// Angle() about (x, y, z); a non-unit q also scales v by its squared length.
void ArcQuat::Rotate(ArcVector* v) const {
    ArcQuat asQuat = {v->x, v->y, v->z, 0.0};
    ArcQuat conjugate = {-x, -y, -z, w};
    ArcQuat r = Product(Product(*this, asQuat), conjugate);
    v->x = r.x;
    v->y = r.y;
    v->z = r.z;
}

// Not a rotation by q: sets v to w v + (x, y, z) x v. Take the step quaternion of
// ArcPolylinePoints and a start perpendicular to its unit axis: each call turns v by t. A
// component along the axis is only multiplied by w.
void ArcQuat::Turn(ArcVector* v) const {
    ArcVector c = ArcVector::Cross(ArcVector(x, y, z), *v);
    *v = ArcVector::Add(Scaled(*v, w), c);
}

// Turn angle in 0..2 pi; w is clamped so that rounding past ±1 gives no NaN.
double ArcQuat::Angle() const {
    return 2.0 * acos(Clamp(w, -1.0, 1.0));
}

// Zeroes components that are rounding noise; the vector part uses the wider cut of 1000 x 2^-52.
void ArcQuat::Clean() {
    if (fabs(x) < kCleanEpsilon) x = 0.0;
    if (fabs(y) < kCleanEpsilon) y = 0.0;
    if (fabs(z) < kCleanEpsilon) z = 0.0;
    if (fabs(w) < kEpsilon) w = 0.0;
}

// ---- The window mapping and drawing through it

ArcVector BallMap::ToBall(ArcPoint p) const {
    // Maps a window point to the ball plane as its offset from the centre over the scales; z stays
    // 0.
    return ArcVector((p.x - cx) / sx, (p.y - cy) / sy, 0.0);
}

ArcPoint BallMap::ToWindow(const ArcVector& v) const {
    ArcPoint p;
    // The scaled offset is truncated before the centre is added, then the sum is truncated again.
    // Example: x 0.5 with sx 40 and cx 50 gives 20 + 50 = 70.
    p.x = TruncToInt32(TruncToInt32(v.x * sx) + static_cast<double>(cx));
    p.y = TruncToInt32(TruncToInt32(v.y * sy) + static_cast<double>(cy));
    return p;
}

int32_t ArcPolylinePoints(const BallMap* map, const ArcVector* start, const ArcVector* axis, double angle,
                          ArcPoint out[kArcMaxPoints]) {
    if (!map || !start || !axis || !out) return 0;
    if (angle == 0.0 || !std::isfinite(angle)) return 0;
    // About 32 segments per pi radians, plus one, truncated. An angle of 1 rad gives trunc(11.19)
    // = 11 segments, t = 1/11 rad and 12 points. A negative angle takes its count from its size
    // and steps backward through t.
    double segments = trunc(fabs(angle) * kSegmentsPerRadian + 1.0);
    // Long arcs are held to kArcMaxSegments, which makes their steps coarser. The count returned
    // is n + 1, the start included.
    int32_t n = segments > kArcMaxSegments ? kArcMaxSegments : static_cast<int32_t>(segments);
    double t = angle / n;
    double s = sin(t);
    ArcQuat step = {s * axis->x, s * axis->y, s * axis->z, cos(t)};
    ArcVector p = *start;
    for (int32_t i = 0; i <= n; ++i) {
        out[i] = map->ToWindow(p);
        step.Turn(&p);
    }
    return n + 1;
}

int32_t DrawArc(ArcCanvas* canvas, const BallMap* map, const ArcVector* start, const ArcVector* axis,
                const double* angle) {
    // Draws nothing and answers 0 when canvas or angle is null, or when no points came back;
    // otherwise answers the point count.
    if (!canvas || !angle) return 0;
    ArcPoint points[kArcMaxPoints];
    int32_t n = ArcPolylinePoints(map, start, axis, *angle, points);
    if (n > 0) canvas->Polyline(points, n);
    return n;
}

int32_t DrawBallPolygon(ArcCanvas* canvas, const BallMap* map, const ArcVector* points, int32_t count) {
    // A count outside 1..kArcMaxPoints draws nothing, since mapped holds at most kArcMaxPoints
    // points.
    if (!canvas || !map || !points || count < 1 || count > kArcMaxPoints) return 0;
    ArcPoint mapped[kArcMaxPoints];
    for (int32_t i = 0; i < count; ++i) mapped[i] = map->ToWindow(points[i]);
    canvas->Polygon(mapped, count);
    return count;
}

// ---- Lights

void ArcLightColour::Set(COLORREF colour) {
    // Scales each 0..255 channel to 0..256, so a full channel becomes 256, the level Lit passes
    // through unchanged. 255 gives 256; 128 gives 32768 / 255 truncated, which is 128.
    red = Channel(colour, 0) * 256 / 255;
    green = Channel(colour, 8) * 256 / 255;
    blue = Channel(colour, 16) * 256 / 255;
}

// Lights ignore moves.
int32_t ArcLight::Translate(const ArcVector*) {
    return 1;
}

int32_t ArcAmbientLight::Rotate(const ArcQuat*) {
    return 1;
}

// Ambient light adds its full colour whatever the point and normal.
void ArcAmbientLight::AddLight(ArcLightSum* sum, const ArcVector*, const ArcVector*) const {
    sum->red = AddSaturated(sum->red, colour_.red);
    sum->green = AddSaturated(sum->green, colour_.green);
    sum->blue = AddSaturated(sum->blue, colour_.blue);
}

void ArcAmbientLight::AddLightFixed(ArcLightSum* sum, const ArcVector* point, const ArcFixedNormal*,
                                    int32_t) const {
    AddLight(sum, point, nullptr);
}

ArcDirectionalLight::ArcDirectionalLight() {
    SetDirection(ArcVector(-0.57735, 0.57735, 0.57735));
}

void ArcDirectionalLight::SetDirection(const ArcVector& v) {
    direction_ = v;
    // Keeps a copy in 128ths for the fixed-point path, truncated toward zero: 0.57735 becomes 73.
    fixedDirection_.x = TruncToInt32(v.x * 128.0);
    fixedDirection_.y = TruncToInt32(v.y * 128.0);
    fixedDirection_.z = TruncToInt32(v.z * 128.0);
}

int32_t ArcDirectionalLight::Rotate(const ArcQuat* q) {
    ArcVector d = direction_;
    // Turns the direction and then refreshes the fixed copy through SetDirection.
    q->Rotate(&d);
    SetDirection(d);
    return 1;
}

void ArcDirectionalLight::AddLight(ArcLightSum* sum, const ArcVector*, const ArcVector* normal) const {
    double d = ArcVector::Dot(direction_, *normal);
    // Only normals that face the light add, scaled by the cosine; a NaN dot adds nothing too.
    if (!(d > 0.0)) return;
    sum->red = AddSaturated(sum->red, TruncToInt32(colour_.red * d));
    sum->green = AddSaturated(sum->green, TruncToInt32(colour_.green * d));
    sum->blue = AddSaturated(sum->blue, TruncToInt32(colour_.blue * d));
}

void ArcDirectionalLight::AddLightFixed(ArcLightSum* sum, const ArcVector*, const ArcFixedNormal* normal,
                                        int32_t shift) const {
    // The direction is in 128ths. After the shift, a also counts in 128ths, so an a of 128 adds
    // the full colour. Example: direction (0, 0, 128) and normal (0, 0, 128) with shift 7 give
    // 16384 >> 7 = 128. Results at or below zero add nothing.
    int64_t dot = static_cast<int64_t>(fixedDirection_.x) * normal->x +
                  static_cast<int64_t>(fixedDirection_.y) * normal->y +
                  static_cast<int64_t>(fixedDirection_.z) * normal->z;
    int64_t a = ShiftRight(dot, shift);
    if (a <= 0) return;
    sum->red = AddSaturated(sum->red, a * colour_.red / 128);
    sum->green = AddSaturated(sum->green, a * colour_.green / 128);
    sum->blue = AddSaturated(sum->blue, a * colour_.blue / 128);
}

// ---- Shading

COLORREF ArcShading::ShadeNormal(const ArcVector*, const ArcVector*) {
    // These base versions return COLORREF 0, black, for every face. ArcLighting's versions below
    // sum its lights.
    return 0;
}

COLORREF ArcShading::ShadeFixedNormal(const ArcVector*, const ArcFixedNormal*, int32_t) {
    return 0;
}

COLORREF ArcShading::ShadeColour(COLORREF, const ArcVector*, const ArcVector*) {
    return 0;
}

COLORREF ArcShading::ShadeFixedColour(COLORREF, const ArcVector*, const ArcFixedNormal*, int32_t) {
    return 0;
}

namespace {

// Caps each channel at 256, which is full light. Negative sums stay as they are, and Lit treats
// them as dark.
ArcLightSum Limited(ArcLightSum s) {
    s.red = Limited(s.red);
    s.green = Limited(s.green);
    s.blue = Limited(s.blue);
    return s;
}

// A light sum below zero lights nothing.
uint32_t Lit(int32_t light, uint32_t channel) {
    // Scales the channel by light / 256. A light of 256 keeps the channel; a light of 128 with
    // channel 200 gives 100.
    return light > 0 ? (static_cast<uint32_t>(light) * channel) >> 8 : 0;
}

COLORREF Grey(const ArcLightSum& s) {
    return MakeColour(Lit(s.red, 255), Lit(s.green, 255), Lit(s.blue, 255));
}

COLORREF Modulated(const ArcLightSum& s, COLORREF base) {
    return MakeColour(Lit(s.red, Channel(base, 0)), Lit(s.green, Channel(base, 8)), Lit(s.blue, Channel(base, 16)));
}

}  // namespace

ArcLightSum ArcLighting::Sum(const ArcVector* point, const ArcVector* normal) const {
    // Ambient and directional light add into one sum. The cap applies to the total only, and
    // AddSaturated keeps the partial sums from wrapping.
    ArcLightSum s = {0, 0, 0};
    ambient.AddLight(&s, point, normal);
    directional.AddLight(&s, point, normal);
    return Limited(s);
}

ArcLightSum ArcLighting::SumFixed(const ArcVector* point, const ArcFixedNormal* normal, int32_t shift) const {
    ArcLightSum s = {0, 0, 0};
    ambient.AddLightFixed(&s, point, normal, shift);
    directional.AddLightFixed(&s, point, normal, shift);
    return Limited(s);
}

COLORREF ArcLighting::ShadeNormal(const ArcVector* point, const ArcVector* normal) {
    return Grey(Sum(point, normal));
}

COLORREF ArcLighting::ShadeFixedNormal(const ArcVector* point, const ArcFixedNormal* normal, int32_t shift) {
    return Grey(SumFixed(point, normal, shift));
}

COLORREF ArcLighting::ShadeColour(COLORREF base, const ArcVector* point, const ArcVector* normal) {
    return Modulated(Sum(point, normal), base);
}

COLORREF ArcLighting::ShadeFixedColour(COLORREF base, const ArcVector* point, const ArcFixedNormal* normal,
                                       int32_t shift) {
    return Modulated(SumFixed(point, normal, shift), base);
}

// ---- The model

int32_t ArcObject::Translate(const ArcVector*) {
    return 1;
}

// The base model ignores moves and turns.
int32_t ArcObject::Rotate(const ArcQuat*) {
    return 1;
}

namespace {

// The corners of each face, in drawing order.
const int32_t kFaceCorners[kArcFaces][4] = {
    {0, 2, 6, 4}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 2, 3, 1}, {4, 6, 7, 5},
};

}  // namespace

// A new box is stale in both order and shade, so Draw refuses it until Prepare has run. Its faces
// start grey, 0x808080, and its size starts at zero.
ArcBox::ArcBox() : state(kArcBoxOrderStale | kArcBoxShadeStale), centre(0.0, 0.0, 0.0), halfSize(0.0) {
    ResetNormals();
    for (int32_t f = 0; f < kArcFaces; ++f) {
        colours[f] = 0x808080;
        shaded[f] = 0;
        faceOrder[f].index = f;
        faceOrder[f].key = 0.0;
    }
}

void ArcBox::ResetNormals() {
    // Face f's normal, in order: +z, -z, +y, -y, +x, -x. kFaceCorners and FaceCorners rely on this
    // order.
    normals[0] = ArcVector(0.0, 0.0, 1.0);
    normals[1] = ArcVector(0.0, 0.0, -1.0);
    normals[2] = ArcVector(0.0, 1.0, 0.0);
    normals[3] = ArcVector(0.0, -1.0, 0.0);
    normals[4] = ArcVector(1.0, 0.0, 0.0);
    normals[5] = ArcVector(-1.0, 0.0, 0.0);
}

// Undoes any earlier turn by resetting the centre and normals. Answers -1 because Prepare is
// needed before Draw.
int32_t ArcBox::Setup(double size) {
    centre = ArcVector(0.0, 0.0, 0.0);
    halfSize = size * 0.5;
    ResetNormals();
    state |= kArcBoxOrderStale | kArcBoxShadeStale;
    return -1;
}

// Leaves the stale flags alone. The face order keys on normals only, and neither light here reads
// the point, so a moved prepared box can still be drawn. Answers 1 only when the box was already
// prepared.
int32_t ArcBox::Translate(const ArcVector* v) {
    centre = ArcVector::Add(centre, *v);
    return state == 0 ? 1 : -1;
}

// Turns about the origin, so a box whose centre is off the origin moves as well as turns.
int32_t ArcBox::Rotate(const ArcQuat* q) {
    for (ArcVector& n : normals) q->Rotate(&n);
    q->Rotate(&centre);
    state |= kArcBoxOrderStale | kArcBoxShadeStale;
    return -1;
}

int32_t ArcBox::SetFaceColours(COLORREF colour) {
    for (COLORREF& c : colours) c = colour;
    state |= kArcBoxShadeStale;
    return -1;
}

int32_t ArcBox::SetFaceColour(COLORREF colour, int32_t face) {
    // An out-of-range face changes nothing, but the shades are still marked stale.
    if (face >= 0 && face < kArcFaces) colours[face] = colour;
    state |= kArcBoxShadeStale;
    return -1;
}

int32_t ArcBox::Prepare(ArcShading* shading) {
    // With a null shading the old shades stay, yet the flags are still cleared below.
    if ((state & kArcBoxShadeStale) && shading) {
        for (int32_t f = 0; f < kArcFaces; ++f) shaded[f] = shading->ShadeColour(colours[f], &centre, &normals[f]);
    }
    if (state & kArcBoxOrderStale) {
        double keys[kArcFaces];
        // Faces sort by normal z, largest first, so faceOrder[0] points most toward +z.
        for (int32_t f = 0; f < kArcFaces; ++f) keys[f] = normals[f].z;
        SortByKey(faceOrder, keys, kArcFaces);
    }
    state = 0;
    return 1;
}

bool ArcBox::FaceCorners(int32_t face, ArcVector out[4]) const {
    if (face < 0 || face >= kArcFaces) return false;
    for (int32_t i = 0; i < 4; ++i) {
        int32_t k = kFaceCorners[face][i];
        // The corner index bits choose the sides: 4 picks -x over +x, 2 picks -y over +y, 1 picks
        // -z over +z. Unturned with halfSize 5, corner 0 is (5, 5, 5) and corner 7 is (-5, -5,
        // -5).
        const ArcVector& a = normals[(k & 4) ? 5 : 4];
        const ArcVector& b = normals[(k & 2) ? 3 : 2];
        const ArcVector& c = normals[(k & 1) ? 1 : 0];
        ArcVector sum = ArcVector::Add(ArcVector::Add(a, b), c);
        out[i] = ArcVector::Add(centre, Scaled(sum, halfSize));
    }
    return true;
}

int32_t ArcBox::Draw(ArcCanvas* canvas, const BallMap* map) {
    // Answers -1 and draws nothing until Prepare has cleared state.
    if (state != 0) return -1;
    if (!canvas || !map) return -1;
    ArcGdiObject oldPen = canvas->Select(canvas->NullPen());
    // The face pointing most toward the viewer last: a face drawn first that points away is
    // covered by the later ones.
    for (int32_t entry = 2; entry >= 0; --entry) {
        // Only entries 2..0 are drawn. Faces come in opposite pairs, so the top three by z hold
        // one face of each pair, including every face whose normal z is above zero.
        int32_t face = faceOrder[entry].index;
        ArcVector corners[4];
        if (!FaceCorners(face, corners)) continue;
        ArcGdiObject brush = canvas->MakeSolidBrush(shaded[face]);
        if (!brush) continue;
        ArcGdiObject oldBrush = canvas->Select(brush);
        DrawBallPolygon(canvas, map, corners, 4);
        // The brush is deselected before Delete, because GDI does not delete an object that is
        // selected into a DC.
        canvas->Select(oldBrush);
        canvas->Delete(brush);
    }
    canvas->Select(oldPen);
    return 1;
}

// Starts stale (state 1) with every position at the origin until Setup places them.
BoxRing::BoxRing() : state(1) {
    LinkBoxes();
    for (int32_t i = 0; i < kArcRingPlaces; ++i) {
        positions[i] = ArcVector(0.0, 0.0, 0.0);
        order[i].index = i;
        order[i].key = 0.0;
    }
}

// boxes[] points at this ring's own members, so the copy relinks them rather than taking the
// source's pointers. The copy starts stale.
BoxRing::BoxRing(const BoxRing& other) : ArcObject(other), state(1), boxA(other.boxA), boxB(other.boxB) {
    LinkBoxes();
    for (int32_t i = 0; i < kArcRingPlaces; ++i) {
        positions[i] = other.positions[i];
        order[i] = other.order[i];
    }
}

// Copies the boxes, positions and order. The pointers keep pointing at this ring's own boxes, and
// state stays as it was.
BoxRing& BoxRing::operator=(const BoxRing& other) {
    if (this == &other) return *this;
    for (int32_t i = 0; i < kArcRingPlaces; ++i) {
        positions[i] = other.positions[i];
        order[i] = other.order[i];
    }
    boxA = other.boxA;
    boxB = other.boxB;
    return *this;
}

void BoxRing::LinkBoxes() {
    // Even places share boxB and odd places share boxA, so seven places need only two boxes to
    // shade.
    for (int32_t i = 0; i < kArcRingPlaces; ++i) boxes[i] = (i % 2 == 0) ? &boxB : &boxA;
}

void BoxRing::SortPositions() {
    double keys[kArcRingPlaces];
    for (int32_t i = 0; i < kArcRingPlaces; ++i) keys[i] = positions[i].z;
    SortByKey(order, keys, kArcRingPlaces);
}

int32_t BoxRing::Setup(double size) {
    boxA.Setup(size);
    boxB.Setup(size);
    // A half angle of pi / 8 about z turns boxB by pi / 4, so the even places show boxes at 45
    // degrees.
    ArcQuat turn = {0.0, 0.0, sin(kEighthTurn), cos(kEighthTurn)};
    boxB.Rotate(&turn);
    // Every place lies at radius r = size + size / sqrt 2, since (d, d) has length d sqrt 2 = r.
    // Example with size 10: c 7.07, d 12.07, r 17.07. The places step by 45 degrees from (d, d)
    // through (0, r) to (d, -d), and none is at (r, 0).
    double c = sqrt(size * size * 0.5);
    double d = size * 0.5 + c;
    double r = size + c;
    positions[0] = ArcVector(d, d, 0.0);
    positions[1] = ArcVector(0.0, r, 0.0);
    positions[2] = ArcVector(-d, d, 0.0);
    positions[3] = ArcVector(-r, 0.0, 0.0);
    positions[4] = ArcVector(-d, -d, 0.0);
    positions[5] = ArcVector(0.0, -r, 0.0);
    positions[6] = ArcVector(d, -d, 0.0);
    state = 1;
    SortPositions();
    return -1;
}

int32_t BoxRing::Translate(const ArcVector* v) {
    // Moves only the places; the boxes stay at the origin and are moved per copy in Draw.
    for (ArcVector& p : positions) p = ArcVector::Add(p, *v);
    return state == 0 ? 1 : -1;
}

// Turns both boxes and all places about the origin, then re-sorts the places by z.
int32_t BoxRing::Rotate(const ArcQuat* q) {
    boxA.Rotate(q);
    boxB.Rotate(q);
    for (ArcVector& p : positions) q->Rotate(&p);
    SortPositions();
    state = 1;
    return -1;
}

// Face 1, which was -z before any turn, gets the second colour on both boxes.
int32_t BoxRing::SetColours(COLORREF main, COLORREF second) {
    boxA.SetFaceColours(main);
    boxA.SetFaceColour(second, 1);
    boxB.SetFaceColours(main);
    boxB.SetFaceColour(second, 1);
    state = 1;
    return -1;
}

// Prepares only the two shared boxes, so every place of one kind gets the same shades.
int32_t BoxRing::Prepare(ArcShading* shading) {
    boxA.Prepare(shading);
    boxB.Prepare(shading);
    state = 0;
    return 1;
}

int32_t BoxRing::Draw(ArcCanvas* canvas, const BallMap* map) {
    if (state != 0) return -1;
    for (int32_t entry = kArcRingPlaces - 1; entry >= 0; --entry) {
        int32_t place = order[entry].index;
        // Entries run from the smallest z to the largest, so nearer boxes cover farther ones. Each
        // place draws a copy of its shared box moved to that place, leaving the shared box at the
        // origin. The copy stays prepared because Translate does not mark it stale.
        ArcBox box = *boxes[place];
        box.Translate(&positions[place]);
        box.Draw(canvas, map);
    }
    return 1;
}
