// CiRect and CiRange: whole-number rectangle (top, left, bottom, right) and interval (low, high).
// Empty unless top < bottom and left < right (low < high); nothing normalises them. Encloses is
// closed, Contains open, InOpenR / InOpenRange half-open.
#pragma once

#include "CMath.h"
#include "CiVector.h"

// Four longs in the order top, left, bottom, right, which Access exposes as an array; constructors
// and Set take that order, unlike tagRECT's left, top, right, bottom, which the conversions in
// both directions reorder.
class VX_API CiRect {
public:
    // Not explicit, so a long converts to the degenerate rectangle with all four edges equal to
    // it: r += 5 adds 5 to every edge.
    CiRect(long a = 0) : top(a), left(a), bottom(a), right(a) {}
    CiRect(long t, long l, long b, long r) : top(t), left(l), bottom(b), right(r) {}
    // A point becomes a zero-size rectangle, which Empty reports as empty.
    CiRect(const C2iVector& p) : top(p.y), left(p.x), bottom(p.y), right(p.x) {}
    CiRect(const C2iVector& a, const C2iVector& b) : top(a.y), left(a.x), bottom(b.y), right(b.x) {}
    CiRect(const tagRECT& w) : top(w.top), left(w.left), bottom(w.bottom), right(w.right) {}
    CiRect(const CiRect&) = default;
    CiRect& operator=(const CiRect&) = default;
    ~CiRect() = default;

    operator tagRECT() const { tagRECT w; w.left = left; w.top = top; w.right = right; w.bottom = bottom; return w; }
    long* Access() { return &top; }
    const long* Access() const { return &top; }
    void Get(long& t, long& l, long& b, long& r) const { t = top; l = left; b = bottom; r = right; }
    void Set(long t, long l, long b, long r) { top = t; left = l; bottom = b; right = r; }

    CiRect& operator+=(const CiRect& r);
    CiRect& operator-=(const CiRect& r);
    CiRect& operator*=(const CiRect& r);
    CiRect& operator/=(const CiRect& r);  // a zero member of r gives 0 for that edge
    CiRect operator-() const { return CiRect(vx::WNeg(top), vx::WNeg(left), vx::WNeg(bottom), vx::WNeg(right)); }

    void Minimize(const CiRect& r);
    void Maximize(const CiRect& r);
    void Stretch(long d) { Stretch(d, d); }
    void Stretch(long dh, long dv);
    void Offset(long dx, long dy);

    // A zero width or height counts as empty, as does an inverted rectangle.
    bool Empty() const { return !(top < bottom && left < right); }
    // Encloses includes the edges and Contains excludes them on all four sides, so a rectangle
    // Encloses itself but never Contains itself; InOpenR takes left and top but not right and
    // bottom.
    bool Encloses(const C2iVector& p) const { return left <= p.x && p.x <= right && top <= p.y && p.y <= bottom; }
    // Tests only the top-left and bottom-right corners of r.
    bool Encloses(const CiRect& r) const { return Encloses(r.TopLeft()) && Encloses(r.BottomRight()); }
    bool Contains(const C2iVector& p) const { return left < p.x && p.x < right && top < p.y && p.y < bottom; }
    bool Contains(const CiRect& r) const { return Contains(r.TopLeft()) && Contains(r.BottomRight()); }
    bool InOpenR(const C2iVector& p) const { return left <= p.x && p.x < right && top <= p.y && p.y < bottom; }

    long Width() const { return vx::WSub(right, left); }
    long Height() const { return vx::WSub(bottom, top); }
    C2iVector TopLeft() const { return C2iVector(left, top); }
    C2iVector TopRight() const { return C2iVector(right, top); }
    C2iVector BottomLeft() const { return C2iVector(left, bottom); }
    C2iVector BottomRight() const { return C2iVector(right, bottom); }
    // Halves truncate, so left 0, right 5 gives x = 2.
    C2iVector Center() const { return C2iVector(vx::WAdd(left, Width() / 2), vx::WAdd(top, Height() / 2)); }
    void CenterH(const CiRect& r);
    void CenterV(const CiRect& r);
    void Center(const CiRect& r) { CenterV(r); CenterH(r); }
    void AlignTop(const CiRect& r);
    void AlignBottom(const CiRect& r);
    void AlignLeft(const CiRect& r);
    void AlignRight(const CiRect& r);

    // Offsets top or left by Pick scaled by the height or width, one draw from s per call.
    long ValueV(CRndSeed& s) const { return vx::WAdd(top, _rnd(Height(), s)); }
    long ValueH(CRndSeed& s) const { return vx::WAdd(left, _rnd(Width(), s)); }

    static CiRect Intersection(const CiRect& a, const CiRect& b);
    static CiRect Union(const CiRect& a, const CiRect& b);

    long top, left, bottom, right;

    // One draw from s; the pick a × r × 2^-32 truncated toward zero, computed exactly.
    static long Pick(long a, CRndSeed& s);

protected:
    // Protected wrapper over the public Pick, which CiRange also calls directly.
    long _rnd(long a, CRndSeed& s) const { return Pick(a, s); }
};

// Two longs, low then high, with Access exposing them as an array; the operators act on each end
// separately.
class VX_API CiRange {
public:
    CiRange(long a = 0) : low(a), high(a) {}
    CiRange(long lo, long hi) : low(lo), high(hi) {}
    CiRange(const CiRange&) = default;
    CiRange& operator=(const CiRange&) = default;
    ~CiRange() = default;

    long* Access() { return &low; }
    const long* Access() const { return &low; }
    void Get(long& lo, long& hi) const { lo = low; hi = high; }
    void Set(long lo, long hi) { low = lo; high = hi; }
    long Low() const { return low; }
    long High() const { return high; }

    CiRange& operator+=(const CiRange& r) { low = vx::WAdd(low, r.low); high = vx::WAdd(high, r.high); return *this; }
    CiRange& operator-=(const CiRange& r) { low = vx::WSub(low, r.low); high = vx::WSub(high, r.high); return *this; }
    CiRange& operator*=(const CiRange& r) { low = vx::WMul(low, r.low); high = vx::WMul(high, r.high); return *this; }
    CiRange& operator/=(const CiRange& r) { low = vx::WDiv(low, r.low); high = vx::WDiv(high, r.high); return *this; }
    CiRange operator-() const { return CiRange(vx::WNeg(low), vx::WNeg(high)); }

    // Minimize lowers each end on its own, so it is no intersection: [0, 10] with [5, 8] gives [0,
    // 8], where Intersection gives [5, 8].
    void Minimize(const CiRange& r) { low = r.low < low ? r.low : low; high = r.high < high ? r.high : high; }
    void Maximize(const CiRange& r) { low = r.low > low ? r.low : low; high = r.high > high ? r.high : high; }
    // A positive d narrows from both ends, 2d in all.
    void Stretch(long d) { low = vx::WAdd(low, d); high = vx::WSub(high, d); }
    void Offset(long d) { low = vx::WAdd(low, d); high = vx::WAdd(high, d); }

    bool Empty() const { return !(low < high); }
    // Encloses allows shared ends; Contains needs both ends strictly inside.
    bool Encloses(const CiRange& r) const { return r.low >= low && r.high <= high; }
    bool Contains(const CiRange& r) const { return r.low > low && r.high < high; }
    bool InClosedRange(long v) const { return low <= v && v <= high; }
    bool InOpenRange(long v) const { return low <= v && v < high; }
    long Magnitude() const { return vx::WSub(high, low); }
    // Truncated half: low 0, high 5 gives 2.
    long Center() const { return vx::WAdd(low, Magnitude() / 2); }
    void Center(const CiRange& r);
    // The new high is computed from the old low before low changes, so the length is kept.
    void AlignLow(const CiRange& r) { high = vx::WAdd(high, vx::WSub(r.low, low)); low = r.low; }
    void AlignHigh(const CiRange& r) { low = vx::WAdd(low, vx::WSub(r.high, high)); high = r.high; }
    // ClampClosed keeps v within low..high inclusive, ClampOpen within low..high − 1.
    long ClampClosed(long v) const;
    long ClampOpen(long v) const;
    long Value(CRndSeed& s) const { return vx::WAdd(low, _rnd(Magnitude(), s)); }

    // Can return an empty range (low ≥ high) when a and b do not overlap.
    static CiRange Intersection(const CiRange& a, const CiRange& b) {
        return CiRange(a.low > b.low ? a.low : b.low, a.high < b.high ? a.high : b.high);
    }
    static CiRange Union(const CiRange& a, const CiRange& b) {
        return CiRange(a.low < b.low ? a.low : b.low, a.high > b.high ? a.high : b.high);
    }

    long low, high;

protected:
    long _rnd(long a, CRndSeed& s) const { return CiRect::Pick(a, s); }
};

VX_LAYOUT32(CiRect, 16);
VX_LAYOUT32(CiRange, 8);

// Compares the stored edges exactly, so two empty rectangles with different coordinates are
// unequal.
inline bool operator==(const CiRect& a, const CiRect& b) {
    return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}
inline bool operator!=(const CiRect& a, const CiRect& b) { return !(a == b); }
inline bool operator==(const CiRange& a, const CiRange& b) { return a.low == b.low && a.high == b.high; }
inline bool operator!=(const CiRange& a, const CiRange& b) { return !(a == b); }
