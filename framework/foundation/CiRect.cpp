/*
 * Out-of-line arithmetic for CiRect and CiRange: member-wise operators through the W helpers,
 * edge-wise minimum and maximum, moves that keep a rectangle's size, and clamping by unsigned
 * offsets. Pick scales one draw from a CRndSeed and serves the random value helpers of both
 * classes.
 */
#include "CiRect.h"

using namespace vx;

long CiRect::Pick(long a, CRndSeed& s) {
    const std::uint64_t r = CMath::randomu_(s);
    if (a >= 0) return static_cast<long>((static_cast<std::uint64_t>(a) * r) >> 32);
    // A negative a is scaled by its magnitude and the result negated, so truncation goes toward
    // zero instead of down: a = −10 with r = 2^31 gives −5. Widening before negating keeps a =
    // −2^31 representable.
    const std::uint64_t m = static_cast<std::uint64_t>(-static_cast<std::int64_t>(a));
    return static_cast<long>(-static_cast<std::int64_t>((m * r) >> 32));
}

CiRect& CiRect::operator+=(const CiRect& r) {
    top = WAdd(top, r.top); left = WAdd(left, r.left); bottom = WAdd(bottom, r.bottom); right = WAdd(right, r.right);
    return *this;
}
CiRect& CiRect::operator-=(const CiRect& r) {
    top = WSub(top, r.top); left = WSub(left, r.left); bottom = WSub(bottom, r.bottom); right = WSub(right, r.right);
    return *this;
}
CiRect& CiRect::operator*=(const CiRect& r) {
    top = WMul(top, r.top); left = WMul(left, r.left); bottom = WMul(bottom, r.bottom); right = WMul(right, r.right);
    return *this;
}
CiRect& CiRect::operator/=(const CiRect& r) {
    top = WDiv(top, r.top); left = WDiv(left, r.left); bottom = WDiv(bottom, r.bottom); right = WDiv(right, r.right);
    return *this;
}

void CiRect::Minimize(const CiRect& r) {
    if (r.top < top) top = r.top;
    if (r.left < left) left = r.left;
    if (r.bottom < bottom) bottom = r.bottom;
    if (r.right < right) right = r.right;
}

void CiRect::Maximize(const CiRect& r) {
    if (r.top > top) top = r.top;
    if (r.left > left) left = r.left;
    if (r.bottom > bottom) bottom = r.bottom;
    if (r.right > right) right = r.right;
}

// A positive dh or dv moves each edge inward, shrinking by twice the amount: left 0, right 10 with
// Stretch(2) gives 2..8.
void CiRect::Stretch(long dh, long dv) {
    left = WAdd(left, dh);
    right = WSub(right, dh);
    top = WAdd(top, dv);
    bottom = WSub(bottom, dv);
}

void CiRect::Offset(long dx, long dy) {
    left = WAdd(left, dx);
    right = WAdd(right, dx);
    top = WAdd(top, dy);
    bottom = WAdd(bottom, dy);
}

// Keeps the width and lines up truncated halves: r.left 0, r width 10 and own width 4 give left 0
// + 5 − 2 = 3, right 7.
void CiRect::CenterH(const CiRect& r) {
    const long w = Width();
    left = WSub(WAdd(r.left, r.Width() / 2), w / 2);
    right = WAdd(left, w);
}

void CiRect::CenterV(const CiRect& r) {
    const long h = Height();
    top = WSub(WAdd(r.top, r.Height() / 2), h / 2);
    bottom = WAdd(top, h);
}

// The opposite edge moves first, while the old edge is still there to measure from, so the size is
// kept.
void CiRect::AlignTop(const CiRect& r) { bottom = WAdd(bottom, WSub(r.top, top)); top = r.top; }
void CiRect::AlignBottom(const CiRect& r) { top = WAdd(top, WSub(r.bottom, bottom)); bottom = r.bottom; }
void CiRect::AlignLeft(const CiRect& r) { right = WAdd(right, WSub(r.left, left)); left = r.left; }
void CiRect::AlignRight(const CiRect& r) { left = WAdd(left, WSub(r.right, right)); right = r.right; }

// Gives an empty rectangle when a and b do not overlap; nothing normalises it.
CiRect CiRect::Intersection(const CiRect& a, const CiRect& b) {
    return CiRect(a.top > b.top ? a.top : b.top, a.left > b.left ? a.left : b.left,
                  a.bottom < b.bottom ? a.bottom : b.bottom, a.right < b.right ? a.right : b.right);
}

CiRect CiRect::Union(const CiRect& a, const CiRect& b) {
    return CiRect(a.top < b.top ? a.top : b.top, a.left < b.left ? a.left : b.left,
                  a.bottom > b.bottom ? a.bottom : b.bottom, a.right > b.right ? a.right : b.right);
}

void CiRange::Center(const CiRange& r) {
    const long len = Magnitude();
    low = WSub(WAdd(r.low, r.Magnitude() / 2), len / 2);
    high = WAdd(low, len);
}

long CiRange::ClampClosed(long v) const {
    // v − low and high − low are taken modulo 2^32 so one unsigned compare tests low ≤ v ≤ high;
    // low 10, high 20: v 25 gives off 15 > 10, positive as signed, so high; v 5 gives off 2^32 −
    // 5, negative, so low.
    const std::uint32_t off = static_cast<std::uint32_t>(v) - static_cast<std::uint32_t>(low);
    const std::uint32_t lim = static_cast<std::uint32_t>(high) - static_cast<std::uint32_t>(low);
    if (off <= lim) return v;
    return static_cast<std::int32_t>(off) < 0 ? low : high;
}

long CiRange::ClampOpen(long v) const {
    const std::uint32_t off = static_cast<std::uint32_t>(v) - static_cast<std::uint32_t>(low);
    // The limit one less leaves high out: with low 0 and high 10, v = 10 gives off 10 > 9 and
    // returns 9.
    const std::uint32_t lim = static_cast<std::uint32_t>(high) - static_cast<std::uint32_t>(low) - 1u;
    if (off <= lim) return v;
    return static_cast<std::int32_t>(off) < 0 ? low : WSub(high, 1);
}
