// C22Matrix, C33Matrix, C44Matrix: square single-precision matrices, row-major, with the usual
// algebra. A × B applied to a column vector applies B first.
#pragma once

#include "CVector.h"

// Four floats in row-major order. The default constructor makes the identity; the explicit float
// constructor fills every entry with one value.
class VX_API C22Matrix {
public:
    C22Matrix() : m00(1), m01(0), m10(0), m11(1) {}
    explicit C22Matrix(float a) : m00(a), m01(a), m10(a), m11(a) {}
    C22Matrix(float a0, float a1, float a2, float a3) : m00(a0), m01(a1), m10(a2), m11(a3) {}
    // The vectors become rows, not columns.
    C22Matrix(const C2Vector& r0, const C2Vector& r1) : m00(r0.x), m01(r0.y), m10(r1.x), m11(r1.y) {}
    C22Matrix(const C22Matrix&) = default;
    C22Matrix& operator=(const C22Matrix&) = default;
    ~C22Matrix() = default;

    float* Access() { return e; }
    const float* Access() const { return e; }
    // Returns a pointer into the matrix's own storage, so writes through it change the matrix and
    // it is valid only as long as the matrix; Row0 and the Col accessors return copies instead.
    C2Vector* Row0AsVec2() { return reinterpret_cast<C2Vector*>(&e[0]); }
    C2Vector* Row1AsVec2() { return reinterpret_cast<C2Vector*>(&e[2]); }
    C2Vector Row0() const { return C2Vector(m00, m01); }
    C2Vector Row1() const { return C2Vector(m10, m11); }
    C2Vector Col0() const { return C2Vector(m00, m10); }
    C2Vector Col1() const { return C2Vector(m01, m11); }

    void Zero();
    void Identity();
    C22Matrix& operator+=(const C22Matrix& b);
    C22Matrix& operator-=(const C22Matrix& b);
    C22Matrix& operator*=(const C22Matrix& b);
    C22Matrix& operator*=(float f);
    C22Matrix& operator/=(float f);
    C22Matrix Transpose() const { return C22Matrix(m00, m10, m01, m11); }
    float Determinant() const;
    C22Matrix Inverse() const;

    // The named fields and e share one storage in row-major order, so m10 is e[2] here, e[3] in
    // the 3×3 and e[4] in the 4×4.
    union {
        struct { float m00, m01, m10, m11; };
        float e[4];
    };
};

// The default constructor makes the identity, and the explicit float constructor fills all nine
// entries with one value.
class VX_API C33Matrix {
public:
    C33Matrix();
    explicit C33Matrix(float a);
    C33Matrix(float a0, float a1, float a2, float a3, float a4, float a5, float a6, float a7, float a8);
    C33Matrix(const C3Vector& r0, const C3Vector& r1, const C3Vector& r2);
    C33Matrix(const C33Matrix&) = default;
    C33Matrix& operator=(const C33Matrix&) = default;
    ~C33Matrix() = default;

    float* Access() { return e; }
    const float* Access() const { return e; }
    C3Vector* Row0AsVec3() { return reinterpret_cast<C3Vector*>(&e[0]); }
    C3Vector* Row1AsVec3() { return reinterpret_cast<C3Vector*>(&e[3]); }
    C3Vector* Row2AsVec3() { return reinterpret_cast<C3Vector*>(&e[6]); }
    C3Vector Row0() const { return C3Vector(e[0], e[1], e[2]); }
    C3Vector Row1() const { return C3Vector(e[3], e[4], e[5]); }
    C3Vector Row2() const { return C3Vector(e[6], e[7], e[8]); }
    C3Vector Col0() const { return C3Vector(e[0], e[3], e[6]); }
    C3Vector Col1() const { return C3Vector(e[1], e[4], e[7]); }
    C3Vector Col2() const { return C3Vector(e[2], e[5], e[8]); }

    void Zero();
    void Identity();
    C33Matrix& operator+=(const C33Matrix& b);
    C33Matrix& operator-=(const C33Matrix& b);
    C33Matrix& operator*=(const C33Matrix& b);
    C33Matrix& operator*=(float f);
    C33Matrix& operator/=(float f);
    C33Matrix Transpose() const;
    float Determinant() const;
    C33Matrix Cofactors() const;
    C33Matrix Adjoint() const;
    C33Matrix Inverse() const;

    union {
        struct { float m00, m01, m02, m10, m11, m12, m20, m21, m22; };
        float e[9];
    };

protected:
    // 2×2 determinant helper used by Cofactors.
    static float Det(float a, float b, float c, float d);
};

class VX_API C44Matrix {
public:
    C44Matrix();
    explicit C44Matrix(float a);
    C44Matrix(float a0, float a1, float a2, float a3, float a4, float a5, float a6, float a7,
              float a8, float a9, float a10, float a11, float a12, float a13, float a14, float a15);
    C44Matrix(const C4Vector& r0, const C4Vector& r1, const C4Vector& r2, const C4Vector& r3);
    // Three-vector rows give a matrix with a zero fourth column and a last row of 0 0 0 1.
    C44Matrix(const C3Vector& r0, const C3Vector& r1, const C3Vector& r2);
    // Widening from C33Matrix must be explicit, but the narrowing operator C33Matrix below is
    // implicit and drops row and column 3.
    explicit C44Matrix(const C33Matrix& m);
    C44Matrix(const C44Matrix&) = default;
    C44Matrix& operator=(const C44Matrix&) = default;
    ~C44Matrix() = default;

    float* Access() { return e; }
    const float* Access() const { return e; }
    // Rows start every four floats, so Row1AsVec3 covers e[4] to e[6] and leaves out the fourth
    // column.
    C3Vector* Row0AsVec3() { return reinterpret_cast<C3Vector*>(&e[0]); }
    C3Vector* Row1AsVec3() { return reinterpret_cast<C3Vector*>(&e[4]); }
    C3Vector* Row2AsVec3() { return reinterpret_cast<C3Vector*>(&e[8]); }
    C3Vector* Row3AsVec3() { return reinterpret_cast<C3Vector*>(&e[12]); }
    C4Vector* Row0AsVec4() { return reinterpret_cast<C4Vector*>(&e[0]); }
    C4Vector* Row1AsVec4() { return reinterpret_cast<C4Vector*>(&e[4]); }
    C4Vector* Row2AsVec4() { return reinterpret_cast<C4Vector*>(&e[8]); }
    C4Vector* Row3AsVec4() { return reinterpret_cast<C4Vector*>(&e[12]); }
    C4Vector Row0() const { return C4Vector(e[0], e[1], e[2], e[3]); }
    C4Vector Row1() const { return C4Vector(e[4], e[5], e[6], e[7]); }
    C4Vector Row2() const { return C4Vector(e[8], e[9], e[10], e[11]); }
    C4Vector Row3() const { return C4Vector(e[12], e[13], e[14], e[15]); }
    C4Vector Col0() const { return C4Vector(e[0], e[4], e[8], e[12]); }
    C4Vector Col1() const { return C4Vector(e[1], e[5], e[9], e[13]); }
    C4Vector Col2() const { return C4Vector(e[2], e[6], e[10], e[14]); }
    C4Vector Col3() const { return C4Vector(e[3], e[7], e[11], e[15]); }
    operator C33Matrix() const;

    void Zero();
    void Identity();
    C44Matrix& operator+=(const C44Matrix& b);
    C44Matrix& operator-=(const C44Matrix& b);
    C44Matrix& operator*=(const C44Matrix& b);
    C44Matrix& operator*=(float f);
    C44Matrix& operator/=(float f);
    C44Matrix Transpose() const;
    float Determinant() const;
    C44Matrix Cofactors() const;
    C44Matrix Adjoint() const;
    C44Matrix Inverse() const;

    union {
        struct {
            float m00, m01, m02, m03, m10, m11, m12, m13, m20, m21, m22, m23, m30, m31, m32, m33;
        };
        float e[16];
    };

protected:
    // 3×3 determinant helper over nine loose values, expanded along the first row.
    static float Det(float a, float b, float c, float d, float e_, float f, float g, float h, float i);
};

VX_LAYOUT32(C22Matrix, 16);
VX_LAYOUT32(C33Matrix, 36);
VX_LAYOUT32(C44Matrix, 64);

// Each returns a new matrix and leaves both operands unchanged; only matrix × scalar and matrix ÷
// scalar are declared, with the scalar on the right.
VX_API C22Matrix operator+(const C22Matrix& a, const C22Matrix& b);
VX_API C22Matrix operator-(const C22Matrix& a, const C22Matrix& b);
VX_API C22Matrix operator*(const C22Matrix& a, const C22Matrix& b);
VX_API C22Matrix operator*(const C22Matrix& a, float f);
VX_API C22Matrix operator/(const C22Matrix& a, float f);
VX_API C33Matrix operator+(const C33Matrix& a, const C33Matrix& b);
VX_API C33Matrix operator-(const C33Matrix& a, const C33Matrix& b);
VX_API C33Matrix operator*(const C33Matrix& a, const C33Matrix& b);
VX_API C33Matrix operator*(const C33Matrix& a, float f);
VX_API C33Matrix operator/(const C33Matrix& a, float f);
VX_API C44Matrix operator+(const C44Matrix& a, const C44Matrix& b);
VX_API C44Matrix operator-(const C44Matrix& a, const C44Matrix& b);
VX_API C44Matrix operator*(const C44Matrix& a, const C44Matrix& b);
VX_API C44Matrix operator*(const C44Matrix& a, float f);
VX_API C44Matrix operator/(const C44Matrix& a, float f);
