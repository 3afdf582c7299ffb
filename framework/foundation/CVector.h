// C2Vector, C3Vector, C4Vector: points, offsets and directions of single-precision floats.
// Arithmetic is done in double and rounded to float when stored.
#pragma once

#include "VxDefs.h"

class VX_API C2Vector {
public:
    // One value fills both components, so C2Vector(3) is (3, 3). Because the constructor is not
    // explicit, a bare float can stand in for a vector: v * 2.0f multiplies each component by 2.
    C2Vector(float a = 0.0f) : x(a), y(a) {}
    C2Vector(float x_, float y_) : x(x_), y(y_) {}
    C2Vector(const C2Vector&) = default;
    C2Vector& operator=(const C2Vector&) = default;
    ~C2Vector() = default;

    // Address of x, the first component in declaration order.
    float* Access() { return &x; }
    const float* Access() const { return &x; }
    void Get(float& ox, float& oy) const { ox = x; oy = y; }
    void Set(float x_, float y_) { x = x_; y = y_; }

    C2Vector& operator+=(const C2Vector& v) { x += v.x; y += v.y; return *this; }
    C2Vector& operator-=(const C2Vector& v) { x -= v.x; y -= v.y; return *this; }
    // Works component by component, not as a dot or cross product: (2, 3) *= (4, 5) gives (8, 15).
    C2Vector& operator*=(const C2Vector& v) { x *= v.x; y *= v.y; return *this; }
    C2Vector& operator/=(const C2Vector& v) { x /= v.x; y /= v.y; return *this; }
    // Scalar forms apply f to every component: (1, 2) += 3 gives (4, 5).
    C2Vector& operator+=(float f) { x += f; y += f; return *this; }
    C2Vector& operator-=(float f) { x -= f; y -= f; return *this; }
    C2Vector& operator*=(float f) { x *= f; y *= f; return *this; }
    C2Vector& operator/=(float f) { x /= f; y /= f; return *this; }
    C2Vector operator-() const { return C2Vector(-x, -y); }

    // Length squared with no root, enough for comparing lengths: (3, 4) gives 25.
    float SquaredMag() const { return static_cast<float>(static_cast<double>(x) * x + static_cast<double>(y) * y); }
    float Mag() const;
    float Magoid() const;
    // Component sum in double, rounded once: (1.5, 2) gives 3.5.
    float SumC() const { return static_cast<float>(static_cast<double>(x) + y); }
    void Normalize();
    void Scale(float length);
    // Keeps the smaller of each pair: (1, 5) with (3, 2) becomes (1, 2). Applied over many points,
    // it yields the low corner of their box.
    void Minimize(const C2Vector& v) { x = v.x < x ? v.x : x; y = v.y < y ? v.y : y; }
    void Maximize(const C2Vector& v) { x = v.x > x ? v.x : x; y = v.y > y ? v.y : y; }
    static C2Vector Lerp(const C2Vector& t, const C2Vector& a, const C2Vector& b);
    // Products are summed in double before rounding: (1, 2) and (3, 4) give 11.
    static float Dot(const C2Vector& a, const C2Vector& b) {
        return static_cast<float>(static_cast<double>(a.x) * b.x + static_cast<double>(a.y) * b.y);
    }

    float x, y;
};

class VX_API C3Vector {
public:
    // Same fill rule as C2Vector: C3Vector(1) is (1, 1, 1).
    C3Vector(float a = 0.0f) : x(a), y(a), z(a) {}
    C3Vector(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    // Widening sets z to 0; the conversion to C2Vector below drops z.
    C3Vector(const C2Vector& v) : x(v.x), y(v.y), z(0.0f) {}
    C3Vector(const C3Vector&) = default;
    C3Vector& operator=(const C3Vector&) = default;
    ~C3Vector() = default;

    float* Access() { return &x; }
    const float* Access() const { return &x; }
    void Get(float& ox, float& oy, float& oz) const { ox = x; oy = y; oz = z; }
    void Set(float x_, float y_, float z_) { x = x_; y = y_; z = z_; }
    // Implicit, so a C3Vector is accepted where a C2Vector is expected.
    operator C2Vector() const { return C2Vector(x, y); }

    C3Vector& operator+=(const C3Vector& v) { x += v.x; y += v.y; z += v.z; return *this; }
    C3Vector& operator-=(const C3Vector& v) { x -= v.x; y -= v.y; z -= v.z; return *this; }
    // Per component, as in C2Vector.
    C3Vector& operator*=(const C3Vector& v) { x *= v.x; y *= v.y; z *= v.z; return *this; }
    C3Vector& operator/=(const C3Vector& v) { x /= v.x; y /= v.y; z /= v.z; return *this; }
    C3Vector& operator+=(float f) { x += f; y += f; z += f; return *this; }
    C3Vector& operator-=(float f) { x -= f; y -= f; z -= f; return *this; }
    C3Vector& operator*=(float f) { x *= f; y *= f; z *= f; return *this; }
    C3Vector& operator/=(float f) { x /= f; y /= f; z /= f; return *this; }
    C3Vector operator-() const { return C3Vector(-x, -y, -z); }

    float SquaredMag() const {
        return static_cast<float>(static_cast<double>(x) * x + static_cast<double>(y) * y + static_cast<double>(z) * z);
    }
    float Mag() const;
    float Magoid() const;
    // Sum of all three: (1, 2, 3) gives 6.
    float SumC() const { return static_cast<float>(static_cast<double>(x) + y + z); }
    void Normalize();
    void Scale(float length);
    void Minimize(const C3Vector& v) { x = v.x < x ? v.x : x; y = v.y < y ? v.y : y; z = v.z < z ? v.z : z; }
    // Keeps the larger of each pair, giving the high corner over many points.
    void Maximize(const C3Vector& v) { x = v.x > x ? v.x : x; y = v.y > y ? v.y : y; z = v.z > z ? v.z : z; }
    static C3Vector Lerp(const C3Vector& t, const C3Vector& a, const C3Vector& b);
    // (1, 0, 0) and (0, 1, 0) give 0, as perpendicular vectors do.
    static float Dot(const C3Vector& a, const C3Vector& b) {
        return static_cast<float>(static_cast<double>(a.x) * b.x + static_cast<double>(a.y) * b.y +
                                  static_cast<double>(a.z) * b.z);
    }
    static C3Vector Cross(const C3Vector& a, const C3Vector& b);

    float x, y, z;
};

class VX_API C4Vector {
public:
    // The one-value form sets w to the value too: C4Vector(2) is (2, 2, 2, 2).
    C4Vector(float a = 0.0f) : x(a), y(a), z(a), w(a) {}
    C4Vector(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    // Widening sets w to 1 (and z to 0 from 2-D): C4Vector(C3Vector(1, 2, 3)) is (1, 2, 3, 1).
    C4Vector(const C2Vector& v) : x(v.x), y(v.y), z(0.0f), w(1.0f) {}
    C4Vector(const C3Vector& v) : x(v.x), y(v.y), z(v.z), w(1.0f) {}
    C4Vector(const C4Vector&) = default;
    C4Vector& operator=(const C4Vector&) = default;
    ~C4Vector() = default;

    float* Access() { return &x; }
    const float* Access() const { return &x; }
    void Get(float& ox, float& oy, float& oz, float& ow) const { ox = x; oy = y; oz = z; ow = w; }
    void Set(float x_, float y_, float z_, float w_) { x = x_; y = y_; z = z_; w = w_; }
    operator C2Vector() const { return C2Vector(x, y); }
    // Both conversions drop w without dividing by it: (2, 4, 6, 2) becomes (2, 4, 6).
    operator C3Vector() const { return C3Vector(x, y, z); }

    C4Vector& operator+=(const C4Vector& v) { x += v.x; y += v.y; z += v.z; w += v.w; return *this; }
    C4Vector& operator-=(const C4Vector& v) { x -= v.x; y -= v.y; z -= v.z; w -= v.w; return *this; }
    // w is multiplied like the other components, so a point's w = 1 becomes v.w.
    C4Vector& operator*=(const C4Vector& v) { x *= v.x; y *= v.y; z *= v.z; w *= v.w; return *this; }
    C4Vector& operator/=(const C4Vector& v) { x /= v.x; y /= v.y; z /= v.z; w /= v.w; return *this; }
    C4Vector& operator+=(float f) { x += f; y += f; z += f; w += f; return *this; }
    C4Vector& operator-=(float f) { x -= f; y -= f; z -= f; w -= f; return *this; }
    C4Vector& operator*=(float f) { x *= f; y *= f; z *= f; w *= f; return *this; }
    C4Vector& operator/=(float f) { x /= f; y /= f; z /= f; w /= f; return *this; }
    C4Vector operator-() const { return C4Vector(-x, -y, -z, -w); }

    // w counts toward the squared length: (1, 2, 2, 1) gives 10.
    float SquaredMag() const {
        return static_cast<float>(static_cast<double>(x) * x + static_cast<double>(y) * y +
                                  static_cast<double>(z) * z + static_cast<double>(w) * w);
    }
    float Mag() const;
    float Magoid() const;
    // w is part of the sum: the point (1, 2, 3, 1) gives 7.
    float SumC() const { return static_cast<float>(static_cast<double>(x) + y + z + w); }
    void Normalize();
    void Scale(float length);
    // w is compared like x, y and z.
    void Minimize(const C4Vector& v) {
        x = v.x < x ? v.x : x; y = v.y < y ? v.y : y; z = v.z < z ? v.z : z; w = v.w < w ? v.w : w;
    }
    void Maximize(const C4Vector& v) {
        x = v.x > x ? v.x : x; y = v.y > y ? v.y : y; z = v.z > z ? v.z : z; w = v.w > w ? v.w : w;
    }
    static C4Vector Lerp(const C4Vector& t, const C4Vector& a, const C4Vector& b);
    // Includes w: two points with w = 1 add 1 to their 3-D dot.
    static float Dot(const C4Vector& a, const C4Vector& b) {
        return static_cast<float>(static_cast<double>(a.x) * b.x + static_cast<double>(a.y) * b.y +
                                  static_cast<double>(a.z) * b.z + static_cast<double>(a.w) * b.w);
    }

    float x, y, z, w;
};

VX_LAYOUT32(C2Vector, 8);
VX_LAYOUT32(C3Vector, 12);
VX_LAYOUT32(C4Vector, 16);

// Each copies a and applies the matching compound operator, so results follow +=, -= and *= per
// component.
inline C2Vector operator+(const C2Vector& a, const C2Vector& b) { C2Vector r(a); return r += b; }
inline C2Vector operator-(const C2Vector& a, const C2Vector& b) { C2Vector r(a); return r -= b; }
inline C2Vector operator*(const C2Vector& a, const C2Vector& b) { C2Vector r(a); return r *= b; }
inline C3Vector operator+(const C3Vector& a, const C3Vector& b) { C3Vector r(a); return r += b; }
inline C3Vector operator-(const C3Vector& a, const C3Vector& b) { C3Vector r(a); return r -= b; }
inline C3Vector operator*(const C3Vector& a, const C3Vector& b) { C3Vector r(a); return r *= b; }
inline C4Vector operator+(const C4Vector& a, const C4Vector& b) { C4Vector r(a); return r += b; }
inline C4Vector operator-(const C4Vector& a, const C4Vector& b) { C4Vector r(a); return r -= b; }
inline C4Vector operator*(const C4Vector& a, const C4Vector& b) { C4Vector r(a); return r *= b; }
