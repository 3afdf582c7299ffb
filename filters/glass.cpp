// Glass: the image seen through a slab of tinted glass lying on the height field, displaced by
// refraction where the surface slopes and lit by a white highlight. The whole work rectangle is
// one band: a displaced sample can come from anywhere in it.
#include <algorithm>

#include "filters/bevel.h"
#include "filters/driver.h"

namespace {

constexpr Fix kSixtyHundredths = 39300;  // FixDiv(60.0, 100.0)
constexpr Fix kHundredth = 655;          // 0.01
constexpr Fix kNinetyEight = 64225;      // 0.98
constexpr Fix kFifth = 13107;            // 0.2
constexpr Fix kTen = 655360;             // 10.0

struct GlassSettings {
    Fix brightness, exponent, absorption, rho, depth;
    LightVec light;
    Fix colour[3];
};

struct Source {
    const uint8_t* data;
    int planes;
    int32_t rowBytes;
    // Channel k of pixel (x, y) as byte x 256; one byte serves every channel unless there are 3.
    Fix At(int x, int y, int k) const {
        const uint8_t* p = data + int64_t(y) * rowBytes + int64_t(x) * planes;
        return (planes == 3 ? p[k] : p[0]) * 256;
    }
};

Fix Mix(Fix a, Fix b, Fix f) { return FixMul(kFixOne - f, a) + FixMul(f, b); }

// Row r of the work rectangle into out. Reads only the source and the height field.
void GlassRow(int r, int planes, const Source& src, uint8_t* out, const GlassSettings& g) {
    const int W = g_bevel.workWidth, R = g_bevel.workHeight;
    const LightVec& L = g.light;
    {
        const Fix* hrow = FixRow(g_bevel.height, r);
        for (int c = 0; c < W; ++c, out += planes) {
            Fix gx, gy;
            BevelGradient(g_bevel.height, W, R, r, c, &gx, &gy);
            const Fix sx = FixMul(g.depth, gx), sy = FixMul(g.depth, gy);

            // Highlight.
            Fix s = 0;
            const Fix t = L.z - FixMul(L.y, sy) - FixMul(L.x, sx);
            if (t >= 0) {
                Fix q = FixDiv(FixMul(FixFromInt(2), t), FixMul(sy, sy) + FixMul(sx, sx) + kFixOne) - L.z;
                s = q <= 0 ? 0 : q > kFixOne ? kFixOne : FixPow(q, g.exponent);
            }

            // Displacement.
            const Fix J = FixMul(kTen, sx), K = FixMul(kTen, sy), Z = FixMul(kTen, hrow[c]);
            const Fix lambda =
                FixDiv(FixMul(g.rho - kFixOne, Z), FixMul(g.rho, FixMul(K, K) + FixMul(J, J)) + kFixOne);
            const Fix dx = -FixMul(lambda, J), dy = -FixMul(lambda, K);
            const Fix X = c * 65536 + dx, Y = r * 65536 + dy;
            const int xi = X >> 16, yi = Y >> 16;

            // Sample.
            Fix S[3];
            if (xi >= 0 && xi < W - 1 && yi >= 0 && yi < R - 1) {
                const Fix fx = X - xi * 65536, fy = Y - yi * 65536;
                for (int k = 0; k < 3; ++k) {
                    Fix top = fx ? Mix(src.At(xi, yi, k), src.At(xi + 1, yi, k), fx) : src.At(xi, yi, k);
                    if (!fy) {
                        S[k] = top;
                        continue;
                    }
                    Fix bottom = fx ? Mix(src.At(xi, yi + 1, k), src.At(xi + 1, yi + 1, k), fx) : src.At(xi, yi + 1, k);
                    S[k] = Mix(top, bottom, fy);
                }
            } else {
                const Fix tL = FixDivBy(-c * 65536, dx);
                const Fix tR = FixDivBy((W - 1) * 65536 - c * 65536, dx);
                const Fix tB = FixDivBy((R - 1) * 65536 - r * 65536, dy);
                if (tL >= 0 || tR >= 0) {
                    const bool left = tL >= 0 && (tR < 0 || tL < tR);
                    const Fix tt = left ? tL : tR;
                    const int column = left ? 0 : W - 1;
                    const Fix u = std::clamp<Fix>(r * 65536 + FixMul(tt, dy), 0, std::max(0, (R - 1) * 65536 - 4));
                    const int ui = u >> 16, below = std::min(ui + 1, R - 1);
                    const Fix fu = u & 0xFFFF;
                    for (int k = 0; k < 3; ++k) S[k] = Mix(src.At(column, ui, k), src.At(column, below, k), fu);
                } else {
                    const Fix u = std::clamp<Fix>(c * 65536 + FixMul(tB, dx), 0, std::max(0, (W - 1) * 65536 - 4));
                    const int ui = u >> 16, next = std::min(ui + 1, W - 1);
                    const Fix fu = u & 0xFFFF;
                    for (int k = 0; k < 3; ++k) S[k] = Mix(src.At(ui, R - 1, k), src.At(next, R - 1, k), fu);
                }
                if ((xi == W - 1 && yi >= 0 && yi < R) || (yi == R - 1 && xi >= 0 && xi < W))
                    for (int k = 0; k < 3; ++k) S[k] = src.At(xi, yi, k);
            }

            // Tint by the length of the path through the glass.
            if (dx || dy || Z) {
                const Fix len = FixSqrt(FixMul(dy, dy) + FixMul(dx, dx) + FixMul(Z, Z));
                const Fix T = FixExp(FixMul(g.absorption, FixDiv(len, g.depth)));
                for (int k = 0; k < 3; ++k) S[k] = FixMul(T + FixMul(kFixOne - T, g.colour[k]), S[k]);
            }

            // The highlight fades out on the flat levels.
            const Fix h = hrow[c];
            const Fix hh = kFixOne - h < kHundredth ? kFixOne - h : h;
            if (hh < kHundredth) s = FixMul(FixDiv(hh, kHundredth), s);

            const Fix lift = FixMul(g.brightness, s);
            if (planes == 3) {
                for (int k = 0; k < 3; ++k) out[k] = BevelClamp(lift + S[k]);
            } else if (planes == 1) {
                out[0] = BevelClamp(lift + S[0]);
            }
        }
    }
}

// Every row is displaced from the source alone: the rows go to the pool, the host's abort and
// progress stay on its thread before each row.
int GlassBand(FilterRecord* record, const Source& src, uint8_t* out, int32_t outRowBytes, const GlassSettings& g) {
    const int planes = record->planes;
    const bool done = BevelRowsPolled(record, 0, g_bevel.workHeight, [&](int r0, int r1) {
        for (int r = r0; r < r1; ++r) GlassRow(r, planes, src, out + int64_t(r) * outRowBytes, g);
    });
    return done ? 0 : kResultCancel;
}

}  // namespace

int GlassBandPrepare(FilterRecord* record) {
    const BevelParams& p = g_bevel.params;
    GlassSettings g;
    g.brightness = FixMul(kHundredth, FixFromInt(p.brightness));
    g.exponent = FixMul(FixFromInt(p.sharpness), kSixtyHundredths) + FixFromInt(2);
    const Fix opacity = FixMul(kHundredth, FixFromInt(p.opacity));
    g.rho = FixMul(kHundredth, FixFromInt(100) - FixMul(kNinetyEight, FixFromInt(p.refraction)));
    g.depth = FixMul(FixFromInt(p.width), kFifth);
    BevelLight(p, &g.light);
    g.absorption = FixMul(-32768, FixMul(opacity + kFixOne, opacity + kFixOne) - kFixOne);
    for (int k = 0; k < 3; ++k) g.colour[k] = g_bevel.glassColour[k];

    Source src{static_cast<const uint8_t*>(record->inData), record->planes, record->inRowBytes};
    uint8_t* out = static_cast<uint8_t*>(record->outData);
    if (!src.data || !out) return 0;
    return GlassBand(record, src, out, record->outRowBytes, g);
}
