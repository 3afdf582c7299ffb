// The arcball's small 3-D toolkit: vectors and quaternions, the mapping between window pixels and
// ball coordinates, arcs and filled polygons drawn through that mapping, the model shown inside
// the ball (a ring of seven flat-shaded boxes with a gap) and the lights that shade it.
//
// Ball coordinates: the ball is the unit sphere, x points right, y up and z toward the viewer, so
// the visible hemisphere has z >= 0; the window mapping is orthographic and drops z.
//
// Plain portable code: it draws through the ArcCanvas interface below (the arcball control hands
// it one over its off-screen device context), keeps no global state and needs no Windows header,
// so it is also built and tested natively.
#ifndef CONTROLS_ARCMATH_H
#define CONTROLS_ARCMATH_H

#include <stdint.h>

#ifdef _WIN32
#include <windef.h>
#else
typedef uint32_t COLORREF;
#endif

struct ArcVector {
    double x, y, z;

    ArcVector() = default;  // unset
    ArcVector(double ax, double ay, double az) : x(ax), y(ay), z(az) {}

    static ArcVector Cross(const ArcVector& a, const ArcVector& b);
    static ArcVector Add(const ArcVector& a, const ArcVector& b);
    static double Dot(const ArcVector& a, const ArcVector& b);
    double Length() const;
    // Divides by the length when it is greater than 2^-52 and answers 1; otherwise leaves the
    // vector as it is and answers 0.
    int32_t Normalize();
    // atan2(y, x); 0 when x and y are both zero.
    double Azimuth() const;
    // The angle from +z, acos(z / length); 0 for a vector of length 2^-52 or less.
    double Polar() const;
};

// Moves an angle (radians) to the nearest multiple of pi / n, halves away from zero; zero stays.
double SnapAngle(double angle, int32_t n);

// A rotation: vector part first; the identity is (0, 0, 0, 1).
struct ArcQuat {
    double x, y, z, w;

    static ArcQuat Identity();
    // (a x b, a . b): for unit vectors, the rotation about a x b by twice the angle from a to b.
    static ArcQuat FromArc(const ArcVector& a, const ArcVector& b);
    // The Hamilton product p r: r is applied first.
    static ArcQuat Product(const ArcQuat& p, const ArcQuat& r);
    // v becomes q v q*.
    void Rotate(ArcVector* v) const;
    // v becomes w v + (x, y, z) x v: for v perpendicular to the axis of (sin t axis, cos t), v
    // turned by t about the axis.
    void Turn(ArcVector* v) const;
    // 2 acos(w), with w held to [-1, 1] (a product of unit vectors may stray past 1 by a bit).
    double Angle() const;
    // Vector components below 1000 x 2^-52 and a w below 2^-52 in magnitude become 0.
    void Clean();
};

// A window point.
struct ArcPoint {
    int32_t x, y;
};

// The projection between window pixels and ball coordinates: scale and centre.
struct BallMap {
    double sx = 1.0, sy = 1.0;
    int32_t cx = 0, cy = 0;

    void SetScale(double scaleX, double scaleY) {
        sx = scaleX;
        sy = scaleY;
    }
    void SetCentre(int32_t centreX, int32_t centreY) {
        cx = centreX;
        cy = centreY;
    }
    // (px - cx) / sx, (py - cy) / sy, 0.
    ArcVector ToBall(ArcPoint p) const;
    // trunc(x sx) + cx, trunc(y sy) + cy; z is ignored.
    ArcPoint ToWindow(const ArcVector& v) const;
};

// What the drawing functions draw on: a device context's selection and its polylines and
// polygons. Handles are the device's own objects, opaque here.
typedef void* ArcGdiObject;
class ArcCanvas {
public:
    virtual ~ArcCanvas() = default;
    virtual ArcGdiObject NullPen() = 0;  // the stock null pen
    virtual ArcGdiObject MakeSolidBrush(COLORREF colour) = 0;  // null when it cannot be made
    virtual ArcGdiObject Select(ArcGdiObject object) = 0;  // answers the object it replaced
    virtual void Delete(ArcGdiObject object) = 0;
    // With the selected pen (and brush).
    virtual void Polyline(const ArcPoint* points, int32_t count) = 0;
    virtual void Polygon(const ArcPoint* points, int32_t count) = 0;
};

enum {
    kArcMaxSegments = 64,
    kArcMaxPoints = kArcMaxSegments + 1,
};

// The points of the arc traced by `start` turned about the unit `axis` by `angle`: one per
// segment and one more, about one segment per 5.6 degrees and at most 64. Nothing (0) for a zero
// or non-finite angle.
int32_t ArcPolylinePoints(const BallMap* map, const ArcVector* start, const ArcVector* axis, double angle,
                          ArcPoint out[kArcMaxPoints]);
// That arc as one polyline; answers the number of points drawn.
int32_t DrawArc(ArcCanvas* canvas, const BallMap* map, const ArcVector* start, const ArcVector* axis,
                const double* angle);
// Maps the points and fills the polygon; counts outside 1 to 65 are refused (0, nothing drawn).
int32_t DrawBallPolygon(ArcCanvas* canvas, const BallMap* map, const ArcVector* points, int32_t count);

// ---- Lights

struct ArcFixedNormal {
    int32_t x, y, z;
};

// Light summed per channel.
struct ArcLightSum {
    int32_t red, green, blue;
};

// Channels on a 0-256 scale: a byte b becomes b x 256 / 255.
struct ArcLightColour {
    uint32_t red = 256, green = 256, blue = 256;
    void Set(COLORREF colour);
};

class ArcLight {
public:
    virtual ~ArcLight() = default;
    virtual int32_t Translate(const ArcVector* v);
    virtual int32_t Rotate(const ArcQuat* q) = 0;
    virtual void AddLight(ArcLightSum* sum, const ArcVector* point, const ArcVector* normal) const = 0;
    virtual void AddLightFixed(ArcLightSum* sum, const ArcVector* point, const ArcFixedNormal* normal,
                               int32_t shift) const = 0;

    void SetColour(COLORREF colour) { colour_.Set(colour); }
    const ArcLightColour& Colour() const { return colour_; }

protected:
    ArcLightColour colour_;
};

class ArcAmbientLight : public ArcLight {
public:
    int32_t Rotate(const ArcQuat* q) override;
    void AddLight(ArcLightSum* sum, const ArcVector* point, const ArcVector* normal) const override;
    void AddLightFixed(ArcLightSum* sum, const ArcVector* point, const ArcFixedNormal* normal,
                       int32_t shift) const override;
};

class ArcDirectionalLight : public ArcLight {
public:
    ArcDirectionalLight();
    int32_t Rotate(const ArcQuat* q) override;
    void AddLight(ArcLightSum* sum, const ArcVector* point, const ArcVector* normal) const override;
    void AddLightFixed(ArcLightSum* sum, const ArcVector* point, const ArcFixedNormal* normal,
                       int32_t shift) const override;

    // Toward the light, kept as given (not normalised).
    void SetDirection(const ArcVector& v);
    const ArcVector& Direction() const { return direction_; }
    const ArcFixedNormal& FixedDirection() const { return fixedDirection_; }

private:
    ArcVector direction_;
    ArcFixedNormal fixedDirection_;  // each component x 128, truncated
};

// Shading: colours from a point and a normal (float or fixed point); black in the base.
class ArcShading {
public:
    virtual ~ArcShading() = default;
    virtual COLORREF ShadeNormal(const ArcVector* point, const ArcVector* normal);
    virtual COLORREF ShadeFixedNormal(const ArcVector* point, const ArcFixedNormal* normal, int32_t shift);
    virtual COLORREF ShadeColour(COLORREF base, const ArcVector* point, const ArcVector* normal);
    virtual COLORREF ShadeFixedColour(COLORREF base, const ArcVector* point, const ArcFixedNormal* normal,
                                      int32_t shift);
};

// An ambient and a directional light, both white at first.
class ArcLighting : public ArcShading {
public:
    ArcAmbientLight ambient;
    ArcDirectionalLight directional;

    COLORREF ShadeNormal(const ArcVector* point, const ArcVector* normal) override;
    COLORREF ShadeFixedNormal(const ArcVector* point, const ArcFixedNormal* normal, int32_t shift) override;
    COLORREF ShadeColour(COLORREF base, const ArcVector* point, const ArcVector* normal) override;
    COLORREF ShadeFixedColour(COLORREF base, const ArcVector* point, const ArcFixedNormal* normal,
                              int32_t shift) override;

private:
    ArcLightSum Sum(const ArcVector* point, const ArcVector* normal) const;
    ArcLightSum SumFixed(const ArcVector* point, const ArcFixedNormal* normal, int32_t shift) const;
};

// ---- The model

class ArcObject {
public:
    virtual ~ArcObject() = default;
    virtual int32_t Translate(const ArcVector* v);
    virtual int32_t Rotate(const ArcQuat* q);
};

struct ArcOrderEntry {
    int32_t index;
    double key;
};

// Faces in order: 0 +z, 1 -z, 2 +y, 3 -y, 4 +x, 5 -x (before any rotation).
enum { kArcFaces = 6, kArcRingPlaces = 7 };

// State bits of a box; it draws only when none is set.
enum : int32_t {
    kArcBoxOrderStale = 0x1,
    kArcBoxShadeStale = 0x2,
};

// One cube of the model.
class ArcBox : public ArcObject {
public:
    int32_t state;
    ArcVector normals[kArcFaces];
    ArcVector centre;
    double halfSize;
    ArcOrderEntry faceOrder[kArcFaces];  // by the z of the normals, largest first
    COLORREF shaded[kArcFaces];
    COLORREF colours[kArcFaces];

    ArcBox();

    int32_t Translate(const ArcVector* v) override;
    int32_t Rotate(const ArcQuat* q) override;
    // The three faces that can face the viewer, farthest of them first, through fresh solid
    // brushes and the null pen; -1 without drawing while the box needs preparing.
    virtual int32_t Draw(ArcCanvas* canvas, const BallMap* map);
    // Shades and sorts the faces as the state asks; state becomes 0.
    virtual int32_t Prepare(ArcShading* shading);

    int32_t Setup(double size);
    int32_t SetFaceColours(COLORREF colour);
    int32_t SetFaceColour(COLORREF colour, int32_t face);

    // The corners of a face, in drawing order (ball coordinates); false for no such face.
    bool FaceCorners(int32_t face, ArcVector out[4]) const;

private:
    void ResetNormals();
};

// The ring of seven boxes on a circle about z, the place on +x left empty; the boxes at the
// diagonal places are turned by 45 degrees about z.
class BoxRing : public ArcObject {
public:
    int32_t state;  // 1 after a change until Prepare; draws only at 0
    ArcVector positions[kArcRingPlaces];
    ArcBox* boxes[kArcRingPlaces];  // always this ring's own boxB, boxA, boxB, ...
    ArcOrderEntry order[kArcRingPlaces];  // positions by z, largest first
    ArcBox boxA;
    ArcBox boxB;

    BoxRing();
    // Copies the positions, the order and both boxes; not the state, nor the box pointers.
    BoxRing(const BoxRing& other);
    BoxRing& operator=(const BoxRing& other);

    int32_t Translate(const ArcVector* v) override;
    int32_t Rotate(const ArcQuat* q) override;
    // The boxes farthest first; -1 without drawing while the ring needs preparing.
    virtual int32_t Draw(ArcCanvas* canvas, const BallMap* map);
    virtual int32_t Prepare(ArcShading* shading);

    int32_t Setup(double size);
    int32_t SetColours(COLORREF main, COLORREF second);

private:
    void LinkBoxes();
    void SortPositions();
};

#endif
