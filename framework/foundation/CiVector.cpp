#include "CiVector.h"

#include "CMath.h"

namespace {

// Whole-number length of a wrapped squared magnitude, by the exact or the fast square root.
long WholeSqrt(long squared) { return static_cast<long>(CMath::sqrt_(static_cast<double>(squared))); }
long WholeSqrtoid(long squared) { return static_cast<long>(CMath::sqrtoid_(static_cast<double>(squared))); }

}  // namespace

// Normalize and Scale on a vector whose whole length is 0 leave it unchanged (no division by 0).

long C2iVector::Mag() const { return WholeSqrt(SquaredMag()); }
long C2iVector::Magoid() const { return WholeSqrtoid(SquaredMag()); }
void C2iVector::Normalize() {
    const long m = Mag();
    if (m != 0) *this /= m;
}
void C2iVector::Scale(long length) {
    const long m = Mag();
    if (m != 0) *this *= vx::WDiv(length, m);
}

long C3iVector::Mag() const { return WholeSqrt(SquaredMag()); }
long C3iVector::Magoid() const { return WholeSqrtoid(SquaredMag()); }
void C3iVector::Normalize() {
    const long m = Mag();
    if (m != 0) *this /= m;
}
void C3iVector::Scale(long length) {
    const long m = Mag();
    if (m != 0) *this *= vx::WDiv(length, m);
}

long C4iVector::Mag() const { return WholeSqrt(SquaredMag()); }
long C4iVector::Magoid() const { return WholeSqrtoid(SquaredMag()); }
void C4iVector::Normalize() {
    const long m = Mag();
    if (m != 0) *this /= m;
}
void C4iVector::Scale(long length) {
    const long m = Mag();
    if (m != 0) *this *= vx::WDiv(length, m);
}
