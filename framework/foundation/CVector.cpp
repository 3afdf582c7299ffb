/*
 * Computes lengths, unit and resized vectors, per-component interpolation and the cross product
 * for the three vector types. Squares go through Sq in double, and roots go through CMath before
 * rounding to float.
 */
#include "CVector.h"

#include "CMath.h"

namespace {

double Sq(float v) { return static_cast<double>(v) * v; }

}  // namespace

// --- C2Vector ----------------------------------------------------------------------------------

float C2Vector::Mag() const { return static_cast<float>(CMath::sqrt_(Sq(x) + Sq(y))); }
// The same squared sum as Mag, handed to CMath::sqrtoid_ instead.
float C2Vector::Magoid() const { return static_cast<float>(CMath::sqrtoid_(Sq(x) + Sq(y))); }

void C2Vector::Normalize() {
    const double m = CMath::sqrt_(Sq(x) + Sq(y));  // the 2-D form divides by the unrounded length
    x = static_cast<float>(x / m);
    y = static_cast<float>(y / m);
}

// Keeps the direction and sets the length: (3, 4) scaled to 10 gives (6, 8).
void C2Vector::Scale(float length) {
    const double m = CMath::sqrt_(Sq(x) + Sq(y));
    x = static_cast<float>((x / m) * length);
    y = static_cast<float>((y / m) * length);
}

// t blends each axis on its own: t = (0.5, 0) from (0, 0) to (4, 4) gives (2, 0).
C2Vector C2Vector::Lerp(const C2Vector& t, const C2Vector& a, const C2Vector& b) {
    const C2Vector d = b - a;
    const C2Vector e = t * d;
    return a + e;
}

// --- C3Vector ----------------------------------------------------------------------------------

float C3Vector::Mag() const { return static_cast<float>(CMath::sqrt_(Sq(x) + Sq(y) + Sq(z))); }
float C3Vector::Magoid() const { return static_cast<float>(CMath::sqrtoid_(Sq(x) + Sq(y) + Sq(z))); }

void C3Vector::Normalize() {
    // Divides by Mag(), the length already rounded to float.
    const double m = Mag();
    x = static_cast<float>(x / m);
    y = static_cast<float>(y / m);
    z = static_cast<float>(z / m);
}

void C3Vector::Scale(float length) {
    const double m = Mag();
    x = static_cast<float>((x / m) * length);
    y = static_cast<float>((y / m) * length);
    z = static_cast<float>((z / m) * length);
}

C3Vector C3Vector::Lerp(const C3Vector& t, const C3Vector& a, const C3Vector& b) {
    const C3Vector d = b - a;
    const C3Vector e = t * d;
    return a + e;
}

// Right-handed: Cross((1,0,0), (0,1,0)) = (0,0,1); swapping a and b flips the sign.
C3Vector C3Vector::Cross(const C3Vector& a, const C3Vector& b) {
    return C3Vector(static_cast<float>(static_cast<double>(a.y) * b.z - static_cast<double>(a.z) * b.y),
                    static_cast<float>(static_cast<double>(a.z) * b.x - static_cast<double>(a.x) * b.z),
                    static_cast<float>(static_cast<double>(a.x) * b.y - static_cast<double>(a.y) * b.x));
}

// --- C4Vector ----------------------------------------------------------------------------------

float C4Vector::Mag() const { return static_cast<float>(CMath::sqrt_(Sq(x) + Sq(y) + Sq(z) + Sq(w))); }
float C4Vector::Magoid() const { return static_cast<float>(CMath::sqrtoid_(Sq(x) + Sq(y) + Sq(z) + Sq(w))); }

void C4Vector::Normalize() {
    // w counts toward the length, so (3, 4, 0, 1) is divided by sqrt(26), not by 5.
    const double m = Mag();
    x = static_cast<float>(x / m);
    y = static_cast<float>(y / m);
    z = static_cast<float>(z / m);
    w = static_cast<float>(w / m);
}

void C4Vector::Scale(float length) {
    const double m = Mag();
    x = static_cast<float>((x / m) * length);
    y = static_cast<float>((y / m) * length);
    z = static_cast<float>((z / m) * length);
    w = static_cast<float>((w / m) * length);
}

// w is blended like the other components.
C4Vector C4Vector::Lerp(const C4Vector& t, const C4Vector& a, const C4Vector& b) {
    const C4Vector d = b - a;
    const C4Vector e = t * d;
    return a + e;
}
