/*
 * Computes, byte by byte with plain integer arithmetic, the result each kernel cell must give, for
 * the tests to compare against. T and R are the rounded divisions by 255 and 255*255 that the
 * formulas share. WeightOf turns a slot's row bytes and constant into a weight, and Blend and
 * BlendP6 mix a result into the destination by it. Channel holds the per-byte formulas; Merge1,
 * Merge3 and Merge4 send per-channel modes there and handle the rest themselves, with ToHsb and
 * FromHsb serving the hue, saturation and value modes. The three Merge functions force weight 255
 * for slot 0.
 */
#include "reference_model.h"

#include <algorithm>

namespace ref {

// Rounds to nearest; for example, T(128, 200) = 25727 / 255 = 100, and T(255, x) = x.
unsigned T(unsigned a, unsigned b) { return (a * b + 127) / 255; }

// This is x / 65025 rounded half up; for example, 32512 gives 0 and 32513 gives 1.
unsigned R(uint64_t x) { return (unsigned)((2 * x + 65025) / 130050); }

// Slot 1 uses row A, slot 2 the constant, slot 3 both rows, slot 4 the constant times row A, and
// slot 5 all three bytes. Slot 0 or any other value means 255.
unsigned WeightOf(int slot, unsigned A, unsigned B, unsigned K)
{
    switch (slot) {
    case 1: return A;
    case 2: return K;
    case 3: return T(A, B);
    case 4: return T(K, A);
    case 5: return R((uint64_t)A * B * K);
    default: return 255;
    }
}

// Returns r at w = 255 and d at w = 0, since T(255, x) = x and T(0, x) = 0.
unsigned Blend(unsigned w, unsigned r, unsigned d) { return T(w, r) + T(255 - w, d); }

unsigned BlendP6(unsigned w, unsigned r, unsigned d)
{
    int64_t e = (int64_t)r - (int64_t)d;
    int64_t W = (int64_t)w * 65793;
    if (e >= 0) return (unsigned)(d + (e * W + 8421376) / 16777216);
    /* floor of a negative quotient */
    int64_t num = -e * W;
    int64_t q = (num + 16777215) / 16777216;
    return (unsigned)((int64_t)d - q);
}

Hsb ToHsb(int r, int g, int b)
{
    int v = std::max({r, g, b});
    int m = std::min({r, g, b});
    int delta = v - m;
    Hsb o{0, 0, v};
    // The saturation is truncated. Grey and black leave hue 0.
    o.s = v == 0 ? 0 : 255 * delta / v;
    if (o.s == 0) return o;
    int x;
    // Ties pick red, then green, then blue. The 2- and 4-delta offsets become 120 and 240 degrees
    // after the scaling by 60.
    if (v == r)
        x = g - b;
    else if (v == g)
        x = 2 * delta + b - r;
    else
        x = 4 * delta + r - g;
    // For example, (255, 0, 85) gives x = -85 and num = -5100 + 127 = -4973. That truncates to -19
    // and becomes 341 after 360 is added.
    int num = 60 * x + delta / 2;
    int h = num / delta; /* C++ division truncates toward zero */
    if (h < 0) h += 360;
    o.h = h;
    return o;
}

void FromHsb(const Hsb& c, int* r, int* g, int* b)
{
    if (c.s == 0) {
        *r = *g = *b = c.v;
        return;
    }
    // Fixed point with 16 fraction bits: sigma is the saturation and f the position within the
    // sector.
    long long sigma = (long long)c.s * 65536 / 255;
    // The % 6 keeps the sector in 0..5 even for hue 360.
    int i = (c.h / 60) % 6;
    long long f = (long long)(c.h % 60) * 65536 / 60;
    long long V = c.v;
    long long p = (V * (65536 - sigma) + 32768) >> 16;
    // Halving f and sigma keeps their product within 2^30, and >> 14 restores the 2^16 scale. p, q
    // and t are each rounded by +32768 before the shift.
    long long q = (V * (65536 - (((f >> 1) * (sigma >> 1)) >> 14)) + 32768) >> 16;
    // For example, h 30, s 255 and v 255 give sigma 65536 and f 32768, so t = (255*32768 + 32768)
    // >> 16 = 128 and p = 0, making (255, 128, 0).
    long long t = (V * (65536 - ((((65536 - f) >> 1) * (sigma >> 1)) >> 14)) + 32768) >> 16;
    long long R_, G_, B_;
    switch (i) {
    case 0: R_ = V, G_ = t, B_ = p; break;
    case 1: R_ = q, G_ = V, B_ = p; break;
    case 2: R_ = p, G_ = V, B_ = t; break;
    case 3: R_ = p, G_ = q, B_ = V; break;
    case 4: R_ = t, G_ = p, B_ = V; break;
    default: R_ = V, G_ = p, B_ = q; break;
    }
    *r = (int)R_;
    *g = (int)G_;
    *b = (int)B_;
}

namespace {

/* The per-channel forms; returns false for modes that are not per channel. */
bool Channel(int mode, bool weighted, bool p6, unsigned d, unsigned s, unsigned w, unsigned* out)
{
    int dd = (int)d, ss = (int)s;
    unsigned r;
    switch (mode) {
    case 0:
        *out = !weighted ? s : p6 ? BlendP6(w, s, d) : Blend(w, s, d);
        return true;
    // These modes compute a plain r that the weighted form blends with d at the end.
    case 1: r = d & s; break;
    case 2: r = d | s; break;
    case 3: r = d ^ s; break;
    case 4: r = d & (255 - s); break;
    case 5: r = 255 - d; break;
    case 6: r = 255 - s; break;
    case 14: r = std::max(d, s); break;
    case 7:
        *out = weighted ? std::min(255u, d + T(w, s)) : std::min(255u, d + s);
        return true;
    // Weighted, this subtracts T(w, 255 - s) from d, so s = 255 leaves d unchanged.
    case 8:
        *out = weighted ? (unsigned)std::max(0, dd - (int)T(w, 255 - s)) : (unsigned)std::max(0, dd + ss - 255);
        return true;
    case 9:
        *out = weighted ? T(255 - w, d) + R((uint64_t)w * s * d) : T(s, d);
        return true;
    // For s = 0, the unweighted result is 255, and the weighted one moves d toward 255 by w*(255 -
    // d)/255. Otherwise the weighted result adds w*d*(255 - s)/(255*s), capped at 255.
    case 10:
        if (!weighted)
            *out = s == 0 ? 255u : std::min(255u, d * 255 / s);
        else if (s == 0)
            *out = d + w * (255 - d) / 255;
        else
            *out = (unsigned)std::min<uint64_t>(255, d + (uint64_t)w * d * (255 - s) / (255 * s));
        return true;
    case 22:
        *out = weighted ? (unsigned)std::abs(dd - (int)T(w, s)) : (unsigned)std::abs(dd - ss);
        return true;
    case 23:
        *out = weighted ? (unsigned)std::max(0, dd - (int)T(w, s)) : (unsigned)std::max(0, dd - ss);
        return true;
    case 24:
        *out = weighted ? T(255 - w, d) + R((uint64_t)w * (255 - s) * d) : T(255 - s, d);
        return true;
    default: return false;
    }
    *out = weighted ? Blend(w, r, d) : r;
    return true;
}

} // namespace

void Merge3(Pixel3 family, int mode, int slot, bool p6, const uint8_t d[3], const uint8_t s[3], unsigned w,
            uint8_t out[3])
{
    const bool weighted = slot != 0;
    if (!weighted) w = 255;
    for (int k = 0; k < 3; ++k) out[k] = d[k];
    if (family == Pixel3::Lab && mode == 17) mode = 18; /* L*a*b* value: the lightness byte */

    unsigned v;
    // This first call on zeros only asks whether the mode is per channel; the loop then applies it
    // to each byte.
    if (Channel(mode, weighted, p6 && mode == 0, 0, 0, w, &v)) {
        for (int k = 0; k < 3; ++k) {
            Channel(mode, weighted, p6 && mode == 0, d[k], s[k], w, &v);
            out[k] = (uint8_t)v;
        }
        return;
    }
    switch (mode) {
    case 11:
    case 12: {
        unsigned cand[3];
        // Mode 11 takes the candidates when brighter than d and mode 12 when not brighter, so
        // colour ties replace in mode 12. For colour, brightness is the largest byte; Lab compares
        // byte 0 with strict tests.
        for (int k = 0; k < 3; ++k) cand[k] = weighted ? Blend(w, s[k], d[k]) : s[k];
        bool replace;
        if (family == Pixel3::Colour) {
            unsigned lc = std::max({cand[0], cand[1], cand[2]});
            unsigned ld = std::max({d[0], d[1], d[2]});
            replace = mode == 11 ? lc > ld : lc <= ld;
        } else {
            replace = mode == 11 ? cand[0] > d[0] : cand[0] < d[0];
        }
        if (replace)
            for (int k = 0; k < 3; ++k) out[k] = (uint8_t)cand[k];
        return;
    }
    case 13: {
        // Source grey with weights 1, 6 and 3 over bytes 0, 1 and 2. Each destination byte is then
        // multiplied by it.
        unsigned g = (s[0] + 6u * s[1] + 3u * s[2]) / 10;
        for (int k = 0; k < 3; ++k) out[k] = (uint8_t)(weighted ? T(255 - w, d[k]) + R((uint64_t)w * g * d[k]) : T(g, d[k]));
        return;
    }
    case 15:
    case 16:
    case 17: {
        if (weighted && w == 0) return; /* zero weight: untouched */
        // Bytes 2, 1 and 0 go in as r, g and b, and come back in that reversed order.
        Hsb hs = ToHsb(s[2], s[1], s[0]);
        Hsb hd = ToHsb(d[2], d[1], d[0]);
        Hsb o = hd;
        // The weighted hue moves linearly toward hs.h, truncated, without wrapping round 360.
        if (mode == 15) o.h = weighted ? hd.h + (int)((hs.h - hd.h) * (int)w / 255) : hs.h;
        if (mode == 16) o.s = weighted ? (int)(T(255 - w, hd.s) + T(w, hs.s)) : hs.s;
        if (mode == 17) o.v = weighted ? (int)(T(255 - w, hd.v) + T(w, hs.v)) : hs.v;
        int r, g, b;
        FromHsb(o, &r, &g, &b);
        out[0] = (uint8_t)b;
        out[1] = (uint8_t)g;
        out[2] = (uint8_t)r;
        return;
    }
    case 18:
    case 19:
    case 20: {
        int k = mode - 18;
        out[k] = (uint8_t)(weighted ? Blend(w, s[k], d[k]) : s[k]);
        return;
    }
    default: return; /* 21: nothing */
    }
}

unsigned Merge1(int mode, int slot, bool p6, unsigned d, unsigned s, unsigned w)
{
    const bool weighted = slot != 0;
    if (!weighted) w = 255;
    switch (mode) {
    // A single byte has no hue, saturation or value to take, and these modes return d unchanged.
    case 15: case 16: case 17: case 19: case 20: case 21: return d;
    case 18: mode = 0, p6 = false; break;  /* the generic kernels of mode 0 */
    case 11: return weighted ? Blend(w, std::max(d, s), d) : std::max(d, s);
    case 12: return weighted ? Blend(w, std::min(d, s), d) : std::min(d, s);
    case 13: mode = 9; break;               /* a byte is its own grey */
    default: break;
    }
    // v starts at d, so a mode that Channel rejects returns d.
    unsigned v = d;
    Channel(mode, weighted, p6 && mode == 0, d, s, w, &v);
    return v;
}

namespace {

/* 255 - min(255, min(x0, x1, x2) + k) */
int LightnessCmyk(int x0, int x1, int x2, int k) { return 255 - std::min(255, std::min({x0, x1, x2}) + k); }

} // namespace

void Merge4(int mode, int slot, bool p6, const uint8_t d[4], const uint8_t s[4], unsigned w, uint8_t out[4])
{
    // More ink is darker, so several forms below work on 255 minus the byte.
    const bool wt = slot != 0;
    if (!wt) w = 255;
    for (int k = 0; k < 4; ++k) out[k] = d[k];
    switch (mode) {
    case 11:
    case 12: {
        int cand[4];
        for (int k = 0; k < 4; ++k) cand[k] = wt ? (int)Blend(w, s[k], d[k]) : s[k];
        int K = d[3];
        // Both lightnesses use the destination's K byte.
        int lc = LightnessCmyk(cand[0], cand[1], cand[2], K), ld = LightnessCmyk(d[0], d[1], d[2], K);
        if (mode == 11 ? lc > ld : lc <= ld)
            for (int k = 0; k < 4; ++k) out[k] = (uint8_t)cand[k];
        return;
    }
    case 13: {
        // The light of each source ink with K added, turned into grey with weights 3, 6 and 1.
        // Each of the four destination lights l is then multiplied by it.
        int Rl = 255 - std::min(255, s[0] + s[3]), Gl = 255 - std::min(255, s[1] + s[3]),
            Bl = 255 - std::min(255, s[2] + s[3]);
        unsigned g = (unsigned)(3 * Rl + 6 * Gl + Bl) / 10;
        for (int k = 0; k < 4; ++k) {
            unsigned l = 255u - d[k];
            out[k] = (uint8_t)(wt ? 255 - (R((uint64_t)w * (255 - g) * l) + T(255 - w, l)) : 255 - T(255 - g, l));
        }
        return;
    }
    case 15: case 16: case 17: return; /* no such rows */
    case 18: case 19: case 20: case 21: {
        // Acts on ink byte mode - 18 alone; mode 21 acts on K.
        int k = mode - 18;
        out[k] = (uint8_t)(wt ? Blend(w, s[k], d[k]) : s[k]);
        return;
    }
    default: break;
    }
    for (int k = 0; k < 4; ++k) {
        const int dd = d[k], ss = s[k];
        const unsigned ud = d[k], us = s[k];
        unsigned v;
        switch (mode) {
        case 7: v = wt ? (unsigned)std::max(0, dd - (int)T(w, 255 - us)) : (unsigned)std::max(0, dd + ss - 255); break;
        case 8: v = wt ? std::min(255u, ud + T(w, us)) : std::min(255u, ud + us); break;
        case 9:
            v = wt ? 255 - (R((uint64_t)w * (255 - us) * (255 - ud)) + T(255 - w, 255 - ud)) : 255 - T(255 - us, 255 - ud);
            break;
        case 10: {
            // Divides the destination light by the source light. A source ink of 255 gives 0
            // unweighted and, weighted, takes w*ud/255 off d.
            unsigned Ld = 255 - ud, Ls = 255 - us;
            if (!wt)
                v = us == 255 ? 0 : 255 - std::min(255u, Ld * 255 / Ls);
            else if (us == 255)
                v = ud - w * ud / 255;
            else
                v = 255 - (unsigned)std::min<uint64_t>(255, Ld + (uint64_t)w * us * Ld / (255 * Ls));
            break;
        }
        case 14: v = wt ? Blend(w, std::min(ud, us), ud) : std::min(ud, us); break;
        case 24:
            v = wt ? 255 - (T(255 - w, 255 - ud) + R((uint64_t)w * us * (255 - ud))) : 255 - T(us, 255 - ud);
            break;
        default: /* 0-6, 22, 23: the ink bytes as they are */
            v = ud;
            Channel(mode, wt, p6 && mode == 0, ud, us, w, &v);
            break;
        }
        out[k] = (uint8_t)v;
    }
}

} // namespace ref
