/*
 * Out-of-line geometry for CRect and CRange: conversion to integer window rectangles, edge-wise
 * min and max, centring, random sampling and interpolation. Every blend is computed as low + (high
 * - low) * factor in double and rounded to float once. The random factor is one draw from a
 * CRndSeed scaled by CMath::rscale_.
 */
#include "CRect.h"

namespace {

double Unit(CRndSeed& s) { return static_cast<double>(CMath::randomu_(s)) * static_cast<double>(CMath::rscale_); }

// Low edge plus the extent times u, one rounding to float at the end.
float Along(float lo, float hi, CRndSeed& s) {
    const double u = Unit(s);
    // With lo 10, hi 20 and u 0.25 the result is 12.5.
    return static_cast<float>(lo + (static_cast<double>(hi) - lo) * u);
}

float Lerp1(float t, float a, float b) { return static_cast<float>(a + (static_cast<double>(b) - a) * t); }

// The cast truncates toward zero, so 2.9 becomes 2 and -2.9 becomes -2; edges are not rounded
// outward.
long Trunc(float v) { return static_cast<long>(v); }

}  // namespace

CRect::operator tagRECT() const {
    tagRECT w;
    w.left = Trunc(left);
    w.top = Trunc(top);
    w.right = Trunc(right);
    w.bottom = Trunc(bottom);
    return w;
}

// Each edge drops to the smaller value on its own, so this is neither a union nor an intersection:
// top 5, bottom 20 against top 0, bottom 10 gives top 0, bottom 10.
void CRect::Minimize(const CRect& r) {
    if (r.top < top) top = r.top;
    if (r.left < left) left = r.left;
    if (r.bottom < bottom) bottom = r.bottom;
    if (r.right < right) right = r.right;
}

void CRect::Maximize(const CRect& r) {
    if (r.top > top) top = r.top;
    if (r.left > left) left = r.left;
    if (r.bottom > bottom) bottom = r.bottom;
    if (r.right > right) right = r.right;
}

C2Vector CRect::Center() const {
    return C2Vector(static_cast<float>(left + (static_cast<double>(right) - left) * 0.5),
                    static_cast<float>(top + (static_cast<double>(bottom) - top) * 0.5));
}

// Keeps the current width and centres it on r's horizontal midpoint: a width of 10 inside r from 0
// to 40 gives left 15, right 25.
void CRect::CenterH(const CRect& r) {
    const double w = static_cast<double>(right) - left;
    left = static_cast<float>(r.left + (static_cast<double>(r.right) - r.left) * 0.5 - w * 0.5);
    right = static_cast<float>(left + w);
}

void CRect::CenterV(const CRect& r) {
    const double h = static_cast<double>(bottom) - top;
    top = static_cast<float>(r.top + (static_cast<double>(r.bottom) - r.top) * 0.5 - h * 0.5);
    bottom = static_cast<float>(top + h);
}

float CRect::ValueV(CRndSeed& s) const { return Along(top, bottom, s); }
float CRect::ValueH(CRndSeed& s) const { return Along(left, right, s); }
float CRect::_rnd(float a, CRndSeed& s) const { return static_cast<float>(a * Unit(s)); }

// Disjoint inputs give top greater than bottom or left greater than right, which Empty reports as
// empty.
CRect CRect::Intersection(const CRect& a, const CRect& b) {
    return CRect(a.top > b.top ? a.top : b.top, a.left > b.left ? a.left : b.left,
                 a.bottom < b.bottom ? a.bottom : b.bottom, a.right < b.right ? a.right : b.right);
}

CRect CRect::Union(const CRect& a, const CRect& b) {
    return CRect(a.top < b.top ? a.top : b.top, a.left < b.left ? a.left : b.left,
                 a.bottom > b.bottom ? a.bottom : b.bottom, a.right > b.right ? a.right : b.right);
}

// Each edge has its own factor from t, so t.top 0 and t.bottom 1 keep a's top and take b's bottom.
CRect CRect::Lerp(const CRect& t, const CRect& a, const CRect& b) {
    return CRect(Lerp1(t.top, a.top, b.top), Lerp1(t.left, a.left, b.left),
                 Lerp1(t.bottom, a.bottom, b.bottom), Lerp1(t.right, a.right, b.right));
}

void CRange::Center(const CRange& r) {
    const double len = static_cast<double>(high) - low;
    low = static_cast<float>(r.low + (static_cast<double>(r.high) - r.low) * 0.5 - len * 0.5);
    high = static_cast<float>(low + len);
}

float CRange::ClampOpen(float v) const {
    // Values at or above high are pulled just under it. For ranges wider than that step the result
    // lies in [low, high): with low 0 and high 1, v = 1 yields 1 - 2^-22.
    const float h = high - 2.384185791015625e-07f;  // high - 2^-22 in single precision
    return low > v ? low : (v > h ? h : v);
}

float CRange::Value(CRndSeed& s) const { return Along(low, high, s); }
float CRange::_rnd(float a, CRndSeed& s) const { return static_cast<float>(a * Unit(s)); }

CRange CRange::Lerp(const CRange& t, const CRange& a, const CRange& b) {
    return CRange(Lerp1(t.low, a.low, b.low), Lerp1(t.high, a.high, b.high));
}
