// C2iVector, C3iVector, C4iVector: whole-pixel points, sizes and offsets (signed 32-bit,
// wrapping arithmetic, quotients truncated toward zero).
#pragma once

#include "VxDefs.h"
#include "VxIntOps.h"

#include <windows.h>

// Whole-number vectors of two, three and four components, where every sum, difference, product,
// quotient and negation goes through the vx wrapping helpers rather than the built-in operators.
// Wider types are built from narrower ones by padding (z becomes 0, w becomes 1), and narrower
// ones from wider by dropping trailing components. C2iVector also converts both ways with the
// Windows POINT. Dot, Cross and SquaredMag are built from the same wrapping products. Mag, Magoid,
// Normalize and Scale are defined out of line and take a whole-number square root of SquaredMag.
class VX_API C2iVector {
public:
    // Not explicit, so a bare long converts to a vector with every component equal to it:
    // C2iVector v = 5 gives (5,5), and a + 2 adds 2 to both components.
    C2iVector(long a = 0) : x(a), y(a) {}
    C2iVector(long x_, long y_) : x(x_), y(y_) {}
    // Copies a Windows POINT; with operator tagPOINT below, the type can be passed where an API
    // takes a POINT by value.
    C2iVector(const tagPOINT& p) : x(p.x), y(p.y) {}
    C2iVector(const C2iVector&) = default;
    C2iVector& operator=(const C2iVector&) = default;
    ~C2iVector() = default;

    // Access()[0] is x and Access()[1] is y, which relies on the members lying next to each other
    // in declaration order.
    long* Access() { return &x; }
    const long* Access() const { return &x; }
    void Get(long& ox, long& oy) const { ox = x; oy = y; }
    void Set(long x_, long y_) { x = x_; y = y_; }
    operator tagPOINT() const { tagPOINT p; p.x = x; p.y = y; return p; }

    C2iVector& operator+=(const C2iVector& v) { x = vx::WAdd(x, v.x); y = vx::WAdd(y, v.y); return *this; }
    C2iVector& operator-=(const C2iVector& v) { x = vx::WSub(x, v.x); y = vx::WSub(y, v.y); return *this; }
    // Vector-by-vector * and / work per component, not as dot or cross products: (2,3) *= (4,5)
    // gives (8,15).
    C2iVector& operator*=(const C2iVector& v) { x = vx::WMul(x, v.x); y = vx::WMul(y, v.y); return *this; }
    C2iVector& operator/=(const C2iVector& v) { x = vx::WDiv(x, v.x); y = vx::WDiv(y, v.y); return *this; }
    C2iVector& operator+=(long s) { x = vx::WAdd(x, s); y = vx::WAdd(y, s); return *this; }
    C2iVector& operator-=(long s) { x = vx::WSub(x, s); y = vx::WSub(y, s); return *this; }
    C2iVector& operator*=(long s) { x = vx::WMul(x, s); y = vx::WMul(y, s); return *this; }
    // Each component is divided by s, so (7,-7) /= 2 gives (3,-3).
    C2iVector& operator/=(long s) { x = vx::WDiv(x, s); y = vx::WDiv(y, s); return *this; }
    C2iVector operator-() const { return C2iVector(vx::WNeg(x), vx::WNeg(y)); }

    // The squares and their sum wrap like every other step, so a component much past 46340 in size
    // gives a meaningless result: (3,4) gives 25, but (50000,0) does not give 2500000000.
    long SquaredMag() const { return vx::WAdd(vx::WMul(x, x), vx::WMul(y, y)); }
    // The square root of SquaredMag, cut to a whole number: (3,4) gives 5 and (1,1) gives 1.
    // Magoid uses the faster square root instead.
    long Mag() const;
    long Magoid() const;
    long SumC() const { return vx::WAdd(x, y); }
    // Divides each component by Mag with truncation, so the result seldom has length one: (5,0)
    // becomes (1,0), but (3,4) becomes (0,0).
    void Normalize();
    // The factor length / Mag is truncated before it multiplies: (3,4).Scale(10) uses factor 2 and
    // gives (6,8), while Scale(7) uses factor 1 and leaves (3,4).
    void Scale(long length);
    // Per-component minimum, so passing points through Minimize and Maximize yields the corners of
    // their bounding box: (1,5) with (3,2) gives (1,2).
    void Minimize(const C2iVector& v) { x = v.x < x ? v.x : x; y = v.y < y ? v.y : y; }
    void Maximize(const C2iVector& v) { x = v.x > x ? v.x : x; y = v.y > y ? v.y : y; }
    static long Dot(const C2iVector& a, const C2iVector& b) { return vx::WAdd(vx::WMul(a.x, b.x), vx::WMul(a.y, b.y)); }

    long x, y;
};

class VX_API C3iVector {
public:
    C3iVector(long a = 0) : x(a), y(a), z(a) {}
    C3iVector(long x_, long y_, long z_) : x(x_), y(y_), z(z_) {}
    // Lifts a 2D vector onto the z = 0 plane; the conversion back to C2iVector drops z.
    C3iVector(const C2iVector& v) : x(v.x), y(v.y), z(0) {}
    C3iVector(const C3iVector&) = default;
    C3iVector& operator=(const C3iVector&) = default;
    ~C3iVector() = default;

    long* Access() { return &x; }
    const long* Access() const { return &x; }
    void Get(long& ox, long& oy, long& oz) const { ox = x; oy = y; oz = z; }
    void Set(long x_, long y_, long z_) { x = x_; y = y_; z = z_; }
    operator C2iVector() const { return C2iVector(x, y); }

    C3iVector& operator+=(const C3iVector& v) { x = vx::WAdd(x, v.x); y = vx::WAdd(y, v.y); z = vx::WAdd(z, v.z); return *this; }
    C3iVector& operator-=(const C3iVector& v) { x = vx::WSub(x, v.x); y = vx::WSub(y, v.y); z = vx::WSub(z, v.z); return *this; }
    C3iVector& operator*=(const C3iVector& v) { x = vx::WMul(x, v.x); y = vx::WMul(y, v.y); z = vx::WMul(z, v.z); return *this; }
    C3iVector& operator/=(const C3iVector& v) { x = vx::WDiv(x, v.x); y = vx::WDiv(y, v.y); z = vx::WDiv(z, v.z); return *this; }
    C3iVector& operator+=(long s) { x = vx::WAdd(x, s); y = vx::WAdd(y, s); z = vx::WAdd(z, s); return *this; }
    C3iVector& operator-=(long s) { x = vx::WSub(x, s); y = vx::WSub(y, s); z = vx::WSub(z, s); return *this; }
    C3iVector& operator*=(long s) { x = vx::WMul(x, s); y = vx::WMul(y, s); z = vx::WMul(z, s); return *this; }
    C3iVector& operator/=(long s) { x = vx::WDiv(x, s); y = vx::WDiv(y, s); z = vx::WDiv(z, s); return *this; }
    C3iVector operator-() const { return C3iVector(vx::WNeg(x), vx::WNeg(y), vx::WNeg(z)); }

    long SquaredMag() const { return vx::WAdd(vx::WAdd(vx::WMul(x, x), vx::WMul(y, y)), vx::WMul(z, z)); }
    long Mag() const;
    long Magoid() const;
    long SumC() const { return vx::WAdd(vx::WAdd(x, y), z); }
    void Normalize();
    void Scale(long length);
    void Minimize(const C3iVector& v) { x = v.x < x ? v.x : x; y = v.y < y ? v.y : y; z = v.z < z ? v.z : z; }
    void Maximize(const C3iVector& v) { x = v.x > x ? v.x : x; y = v.y > y ? v.y : y; z = v.z > z ? v.z : z; }
    static long Dot(const C3iVector& a, const C3iVector& b) {
        return vx::WAdd(vx::WAdd(vx::WMul(a.x, b.x), vx::WMul(a.y, b.y)), vx::WMul(a.z, b.z));
    }
    // Right-handed cross product built from wrapped products: (1,0,0) and (0,1,0) give (0,0,1).
    static C3iVector Cross(const C3iVector& a, const C3iVector& b) {
        return C3iVector(vx::WSub(vx::WMul(a.y, b.z), vx::WMul(a.z, b.y)),
                         vx::WSub(vx::WMul(a.z, b.x), vx::WMul(a.x, b.z)),
                         vx::WSub(vx::WMul(a.x, b.y), vx::WMul(a.y, b.x)));
    }

    long x, y, z;
};

class VX_API C4iVector {
public:
    // Unlike the conversions below, the single-value constructor sets w to a as well, so
    // C4iVector(0) has w 0.
    C4iVector(long a = 0) : x(a), y(a), z(a), w(a) {}
    C4iVector(long x_, long y_, long z_, long w_) : x(x_), y(y_), z(z_), w(w_) {}
    // Vectors converted from 2D or 3D get w = 1. Arithmetic treats w like any other component, so
    // adding two such vectors gives w = 2.
    C4iVector(const C2iVector& v) : x(v.x), y(v.y), z(0), w(1) {}
    C4iVector(const C3iVector& v) : x(v.x), y(v.y), z(v.z), w(1) {}
    C4iVector(const C4iVector&) = default;
    C4iVector& operator=(const C4iVector&) = default;
    ~C4iVector() = default;

    long* Access() { return &x; }
    const long* Access() const { return &x; }
    void Get(long& ox, long& oy, long& oz, long& ow) const { ox = x; oy = y; oz = z; ow = w; }
    void Set(long x_, long y_, long z_, long w_) { x = x_; y = y_; z = z_; w = w_; }
    operator C2iVector() const { return C2iVector(x, y); }
    operator C3iVector() const { return C3iVector(x, y, z); }

    C4iVector& operator+=(const C4iVector& v) { x = vx::WAdd(x, v.x); y = vx::WAdd(y, v.y); z = vx::WAdd(z, v.z); w = vx::WAdd(w, v.w); return *this; }
    C4iVector& operator-=(const C4iVector& v) { x = vx::WSub(x, v.x); y = vx::WSub(y, v.y); z = vx::WSub(z, v.z); w = vx::WSub(w, v.w); return *this; }
    C4iVector& operator*=(const C4iVector& v) { x = vx::WMul(x, v.x); y = vx::WMul(y, v.y); z = vx::WMul(z, v.z); w = vx::WMul(w, v.w); return *this; }
    C4iVector& operator/=(const C4iVector& v) { x = vx::WDiv(x, v.x); y = vx::WDiv(y, v.y); z = vx::WDiv(z, v.z); w = vx::WDiv(w, v.w); return *this; }
    C4iVector& operator+=(long s) { x = vx::WAdd(x, s); y = vx::WAdd(y, s); z = vx::WAdd(z, s); w = vx::WAdd(w, s); return *this; }
    C4iVector& operator-=(long s) { x = vx::WSub(x, s); y = vx::WSub(y, s); z = vx::WSub(z, s); w = vx::WSub(w, s); return *this; }
    C4iVector& operator*=(long s) { x = vx::WMul(x, s); y = vx::WMul(y, s); z = vx::WMul(z, s); w = vx::WMul(w, s); return *this; }
    C4iVector& operator/=(long s) { x = vx::WDiv(x, s); y = vx::WDiv(y, s); z = vx::WDiv(z, s); w = vx::WDiv(w, s); return *this; }
    C4iVector operator-() const { return C4iVector(vx::WNeg(x), vx::WNeg(y), vx::WNeg(z), vx::WNeg(w)); }

    // Includes w: a vector converted from (3,4) has squared length 26 and Mag 5.
    long SquaredMag() const {
        return vx::WAdd(vx::WAdd(vx::WMul(x, x), vx::WMul(y, y)), vx::WAdd(vx::WMul(z, z), vx::WMul(w, w)));
    }
    long Mag() const;
    long Magoid() const;
    long SumC() const { return vx::WAdd(vx::WAdd(x, y), vx::WAdd(z, w)); }
    void Normalize();
    void Scale(long length);
    void Minimize(const C4iVector& v) {
        x = v.x < x ? v.x : x; y = v.y < y ? v.y : y; z = v.z < z ? v.z : z; w = v.w < w ? v.w : w;
    }
    void Maximize(const C4iVector& v) {
        x = v.x > x ? v.x : x; y = v.y > y ? v.y : y; z = v.z > z ? v.z : z; w = v.w > w ? v.w : w;
    }
    static long Dot(const C4iVector& a, const C4iVector& b) {
        return vx::WAdd(vx::WAdd(vx::WMul(a.x, b.x), vx::WMul(a.y, b.y)), vx::WAdd(vx::WMul(a.z, b.z), vx::WMul(a.w, b.w)));
    }

    long x, y, z, w;
};

VX_LAYOUT32(C2iVector, 8);
VX_LAYOUT32(C3iVector, 12);
VX_LAYOUT32(C4iVector, 16);

// Binary + and - copy the left operand and apply the compound operator, so they wrap the same way;
// == compares both components exactly.
inline C2iVector operator+(const C2iVector& a, const C2iVector& b) { C2iVector r(a); return r += b; }
inline C2iVector operator-(const C2iVector& a, const C2iVector& b) { C2iVector r(a); return r -= b; }
inline bool operator==(const C2iVector& a, const C2iVector& b) { return a.x == b.x && a.y == b.y; }
inline bool operator!=(const C2iVector& a, const C2iVector& b) { return !(a == b); }
