// C33iMatrix, C44iMatrix: square matrices of signed 32-bit integers, row-major, wrapping
// arithmetic. A zero divisor (operator/= by 0, Inverse of a singular matrix) gives zero elements.
#pragma once

#include "CiVector.h"

// Nine longs, row-major, in the public m; the default constructor gives the identity, while the
// explicit long constructor fills every element with that value.
class VX_API C33iMatrix {
public:
    C33iMatrix();
    explicit C33iMatrix(long a);
    C33iMatrix(long a0, long a1, long a2, long a3, long a4, long a5, long a6, long a7, long a8);
    // Each vector becomes a row, so r0 fills m[0], m[1] and m[2].
    C33iMatrix(const C3iVector& r0, const C3iVector& r1, const C3iVector& r2);
    C33iMatrix(const C33iMatrix&) = default;
    C33iMatrix& operator=(const C33iMatrix&) = default;
    ~C33iMatrix() = default;

    long* Access() { return m; }
    const long* Access() const { return m; }
    // These point into m at the row's first element, so writing through them changes the matrix;
    // Row and Col below return copies, Col gathering every third element.
    C3iVector* Row0AsVec3() { return reinterpret_cast<C3iVector*>(&m[0]); }
    C3iVector* Row1AsVec3() { return reinterpret_cast<C3iVector*>(&m[3]); }
    C3iVector* Row2AsVec3() { return reinterpret_cast<C3iVector*>(&m[6]); }
    C3iVector Row0() const { return C3iVector(m[0], m[1], m[2]); }
    C3iVector Row1() const { return C3iVector(m[3], m[4], m[5]); }
    C3iVector Row2() const { return C3iVector(m[6], m[7], m[8]); }
    C3iVector Col0() const { return C3iVector(m[0], m[3], m[6]); }
    C3iVector Col1() const { return C3iVector(m[1], m[4], m[7]); }
    C3iVector Col2() const { return C3iVector(m[2], m[5], m[8]); }

    void Zero();
    void Identity();
    C33iMatrix& operator+=(const C33iMatrix& b);
    C33iMatrix& operator-=(const C33iMatrix& b);
    C33iMatrix& operator*=(const C33iMatrix& b);
    C33iMatrix& operator*=(long s);
    C33iMatrix& operator/=(long s);
    C33iMatrix Transpose() const;
    long Determinant() const;
    C33iMatrix Cofactors() const;
    C33iMatrix Adjoint() const;
    C33iMatrix Inverse() const;

    long m[9];

protected:
    // Forwards to the 2×2 determinant ad − bc; protected, so only the class and types derived from
    // it reach it.
    static long Det(long a, long b, long c, long d);
};

// Sixteen longs, row-major; the conversion to C33iMatrix is implicit and drops row 3 and column 3,
// while the constructor from a C33iMatrix is explicit and pads with the identity's last row and
// column.
class VX_API C44iMatrix {
public:
    C44iMatrix();
    explicit C44iMatrix(long a);
    C44iMatrix(long a0, long a1, long a2, long a3, long a4, long a5, long a6, long a7,
               long a8, long a9, long a10, long a11, long a12, long a13, long a14, long a15);
    C44iMatrix(const C4iVector& r0, const C4iVector& r1, const C4iVector& r2, const C4iVector& r3);
    // Each 3-vector row gets a 0 in column 3, and the fourth row is (0, 0, 0, 1).
    C44iMatrix(const C3iVector& r0, const C3iVector& r1, const C3iVector& r2);
    explicit C44iMatrix(const C33iMatrix& a);
    C44iMatrix(const C44iMatrix&) = default;
    C44iMatrix& operator=(const C44iMatrix&) = default;
    ~C44iMatrix() = default;

    long* Access() { return m; }
    const long* Access() const { return m; }
    operator C33iMatrix() const;
    // The Vec3 views cover only the first three elements of a row, leaving column 3 out; the Vec4
    // views cover the whole row.
    C3iVector* Row0AsVec3() { return reinterpret_cast<C3iVector*>(&m[0]); }
    C3iVector* Row1AsVec3() { return reinterpret_cast<C3iVector*>(&m[4]); }
    C3iVector* Row2AsVec3() { return reinterpret_cast<C3iVector*>(&m[8]); }
    C3iVector* Row3AsVec3() { return reinterpret_cast<C3iVector*>(&m[12]); }
    C4iVector* Row0AsVec4() { return reinterpret_cast<C4iVector*>(&m[0]); }
    C4iVector* Row1AsVec4() { return reinterpret_cast<C4iVector*>(&m[4]); }
    C4iVector* Row2AsVec4() { return reinterpret_cast<C4iVector*>(&m[8]); }
    C4iVector* Row3AsVec4() { return reinterpret_cast<C4iVector*>(&m[12]); }
    C4iVector Row0() const { return C4iVector(m[0], m[1], m[2], m[3]); }
    C4iVector Row1() const { return C4iVector(m[4], m[5], m[6], m[7]); }
    C4iVector Row2() const { return C4iVector(m[8], m[9], m[10], m[11]); }
    C4iVector Row3() const { return C4iVector(m[12], m[13], m[14], m[15]); }
    // Columns gather every fourth element of m, starting at the column index.
    C4iVector Col0() const { return C4iVector(m[0], m[4], m[8], m[12]); }
    C4iVector Col1() const { return C4iVector(m[1], m[5], m[9], m[13]); }
    C4iVector Col2() const { return C4iVector(m[2], m[6], m[10], m[14]); }
    C4iVector Col3() const { return C4iVector(m[3], m[7], m[11], m[15]); }

    void Zero();
    void Identity();
    C44iMatrix& operator+=(const C44iMatrix& b);
    C44iMatrix& operator-=(const C44iMatrix& b);
    C44iMatrix& operator*=(const C44iMatrix& b);
    C44iMatrix& operator*=(long s);
    C44iMatrix& operator/=(long s);
    C44iMatrix Transpose() const;
    long Determinant() const;
    C44iMatrix Cofactors() const;
    C44iMatrix Adjoint() const;
    C44iMatrix Inverse() const;

    long m[16];

protected:
    // Forwards to the 3×3 first-row expansion used for the 4×4 minors.
    static long Det(long a, long b, long c, long d, long e, long f, long g, long h, long i);
};

VX_LAYOUT32(C33iMatrix, 36);
VX_LAYOUT32(C44iMatrix, 64);
