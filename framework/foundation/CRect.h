// CRect and CRange: single-precision twins of CiRect and CiRange with the same edge conventions,
// plus linear interpolation. Results are computed in double and stored as float.
#pragma once

#include "CMath.h"
#include "CVector.h"

#include <windows.h>

class VX_API CRect {
public:
    CRect(float a = 0.0f) : top(a), left(a), bottom(a), right(a) {}
    // Arguments run top, left, bottom, right in this order.
    CRect(float t, float l, float b, float r) : top(t), left(l), bottom(b), right(r) {}
    // A single point gives a zero-size rectangle at that point.
    CRect(const C2Vector& p) : top(p.y), left(p.x), bottom(p.y), right(p.x) {}
    // a supplies the top-left corner and b the bottom-right; no ordering between them is enforced.
    CRect(const C2Vector& a, const C2Vector& b) : top(a.y), left(a.x), bottom(b.y), right(b.x) {}
    CRect(const tagRECT& w)
        : top(static_cast<float>(w.top)), left(static_cast<float>(w.left)),
          bottom(static_cast<float>(w.bottom)), right(static_cast<float>(w.right)) {}
    CRect(const CRect&) = default;
    CRect& operator=(const CRect&) = default;
    ~CRect() = default;

    operator tagRECT() const;
    // Exposes the four edges as a float array in declaration order: top, left, bottom, right.
    float* Access() { return &top; }
    const float* Access() const { return &top; }
    void Get(float& t, float& l, float& b, float& r) const { t = top; l = left; b = bottom; r = right; }
    void Set(float t, float l, float b, float r) { top = t; left = l; bottom = b; right = r; }

    // These compound operators work edge by edge, so *= and /= scale each edge by the matching
    // edge of r rather than by a scalar.
    CRect& operator+=(const CRect& r) { top += r.top; left += r.left; bottom += r.bottom; right += r.right; return *this; }
    CRect& operator-=(const CRect& r) { top -= r.top; left -= r.left; bottom -= r.bottom; right -= r.right; return *this; }
    CRect& operator*=(const CRect& r) { top *= r.top; left *= r.left; bottom *= r.bottom; right *= r.right; return *this; }
    CRect& operator/=(const CRect& r) { top /= r.top; left /= r.left; bottom /= r.bottom; right /= r.right; return *this; }
    CRect operator-() const { return CRect(-top, -left, -bottom, -right); }

    void Minimize(const CRect& r);
    void Maximize(const CRect& r);
    // A positive d shrinks the rectangle from every side: top 0, bottom 10 with d 2 becomes 2 to
    // 8. A negative d grows it.
    void Stretch(float d) { top += d; left += d; bottom -= d; right -= d; }
    void Stretch(float dh, float dv) { left += dh; right -= dh; top += dv; bottom -= dv; }
    void Offset(float dx, float dy) { left += dx; right += dx; top += dy; bottom += dy; }

    // True unless both extents are strictly positive, so zero-width rectangles and NaN edges count
    // as empty.
    bool Empty() const { return !(bottom > top && right > left); }
    // Encloses tests closed edges, Contains strict interiors, and InOpenR includes top and left
    // but excludes bottom and right. A point on the right edge is enclosed but neither contained
    // nor in InOpenR.
    bool Encloses(const C2Vector& p) const { return left <= p.x && p.x <= right && top <= p.y && p.y <= bottom; }
    // Only the two opposite corners are tested, which covers the whole of r only when r is not
    // inverted.
    bool Encloses(const CRect& r) const { return Encloses(r.TopLeft()) && Encloses(r.BottomRight()); }
    bool Contains(const C2Vector& p) const { return left < p.x && p.x < right && top < p.y && p.y < bottom; }
    bool Contains(const CRect& r) const { return Contains(r.TopLeft()) && Contains(r.BottomRight()); }
    bool InOpenR(const C2Vector& p) const { return left <= p.x && p.x < right && top <= p.y && p.y < bottom; }

    float Width() const { return right - left; }
    float Height() const { return bottom - top; }
    C2Vector TopLeft() const { return C2Vector(left, top); }
    C2Vector TopRight() const { return C2Vector(right, top); }
    C2Vector BottomLeft() const { return C2Vector(left, bottom); }
    C2Vector BottomRight() const { return C2Vector(right, bottom); }
    C2Vector Center() const;
    void CenterH(const CRect& r);
    void CenterV(const CRect& r);
    // The vertical and horizontal steps touch different edges, so their order does not change the
    // result.
    void Center(const CRect& r) { CenterV(r); CenterH(r); }
    // Moves the rectangle without resizing it: bottom shifts by the same amount as top, so the
    // height is kept.
    void AlignTop(const CRect& r) { bottom += r.top - top; top = r.top; }
    void AlignBottom(const CRect& r) { top += r.bottom - bottom; bottom = r.bottom; }
    void AlignLeft(const CRect& r) { right += r.left - left; left = r.left; }
    void AlignRight(const CRect& r) { left += r.right - right; right = r.right; }

    // Each returns a random coordinate from one draw on s, between top and bottom for ValueV or
    // between left and right for ValueH.
    float ValueV(CRndSeed& s) const;
    float ValueH(CRndSeed& s) const;

    static CRect Intersection(const CRect& a, const CRect& b);
    static CRect Union(const CRect& a, const CRect& b);
    // t holds one blend factor per edge, not a single scalar.
    static CRect Lerp(const CRect& t, const CRect& a, const CRect& b);

    float top, left, bottom, right;

protected:
    float _rnd(float a, CRndSeed& s) const;
};

class VX_API CRange {
public:
    CRange(float a = 0.0f) : low(a), high(a) {}
    CRange(float lo, float hi) : low(lo), high(hi) {}
    CRange(const CRange&) = default;
    CRange& operator=(const CRange&) = default;
    ~CRange() = default;

    float* Access() { return &low; }
    const float* Access() const { return &low; }
    void Get(float& lo, float& hi) const { lo = low; hi = high; }
    void Set(float lo, float hi) { low = lo; high = hi; }
    float Low() const { return low; }
    float High() const { return high; }

    CRange& operator+=(const CRange& r) { low += r.low; high += r.high; return *this; }
    CRange& operator-=(const CRange& r) { low -= r.low; high -= r.high; return *this; }
    CRange& operator*=(const CRange& r) { low *= r.low; high *= r.high; return *this; }
    CRange& operator/=(const CRange& r) { low /= r.low; high /= r.high; return *this; }
    CRange operator-() const { return CRange(-low, -high); }

    // Unlike an intersection, both ends move to the smaller value: [2,8] with [0,5] gives [0,5].
    void Minimize(const CRange& r) { low = r.low < low ? r.low : low; high = r.high < high ? r.high : high; }
    void Maximize(const CRange& r) { low = r.low > low ? r.low : low; high = r.high > high ? r.high : high; }
    // A positive d pulls both ends inward by d; a negative d widens the range.
    void Stretch(float d) { low += d; high -= d; }
    void Offset(float d) { low += d; high += d; }

    bool Empty() const { return !(high > low); }
    bool Encloses(const CRange& r) const { return r.low >= low && r.high <= high; }
    bool Contains(const CRange& r) const { return r.low > low && r.high < high; }
    bool InClosedRange(float v) const { return low <= v && v <= high; }
    // Includes low and excludes high, whereas InClosedRange includes both ends.
    bool InOpenRange(float v) const { return low <= v && v < high; }
    float Magnitude() const { return high - low; }
    float Center() const { return static_cast<float>(low + (static_cast<double>(high) - low) * 0.5); }
    void Center(const CRange& r);
    void AlignLow(const CRange& r) { high += r.low - low; low = r.low; }
    void AlignHigh(const CRange& r) { low += r.high - high; high = r.high; }
    // Returns low for v below low and high for v above high, otherwise v: with low 0 and high 10,
    // 12 gives 10.
    float ClampClosed(float v) const { return low > v ? low : (v > high ? high : v); }
    float ClampOpen(float v) const;
    float Value(CRndSeed& s) const;

    // Disjoint ranges give low above high, which Empty reports as empty.
    static CRange Intersection(const CRange& a, const CRange& b) {
        return CRange(a.low > b.low ? a.low : b.low, a.high < b.high ? a.high : b.high);
    }
    static CRange Union(const CRange& a, const CRange& b) {
        return CRange(a.low < b.low ? a.low : b.low, a.high > b.high ? a.high : b.high);
    }
    static CRange Lerp(const CRange& t, const CRange& a, const CRange& b);

    float low, high;

protected:
    float _rnd(float a, CRndSeed& s) const;
};

VX_LAYOUT32(CRect, 16);
VX_LAYOUT32(CRange, 8);
