// Lighting of the height field under one directional light, and Vardane's emboss band.
#include <algorithm>

#include "filters/bevel.h"
#include "filters/driver.h"

namespace {

constexpr Fix kFixOneEightyDegrees = 11796480;  // 180.0
constexpr Fix kSixtyHundredths = 39300;         // FixDiv(60.0, 100.0)
constexpr Fix kFlatSlope = 6554;                // 0.1: below it the shading fades in

Fix Radians(int degrees) { return FixDiv(FixMul(FixFromInt(degrees), kFixPi), kFixOneEightyDegrees); }

}  // namespace

void LightVector(int elevation, int azimuth, LightVec* out) {
    Fix e = Radians(elevation), a = Radians(azimuth);
    out->z = FixSin(e);
    out->x = FixMul(FixCos(e), FixCos(a));
    out->y = -FixMul(FixCos(e), FixSin(a));
}

// The vector's y grows downwards and its azimuth counter-clockwise, as the dial's angles do on
// the screen: the dial's direction is the azimuth itself.
void BevelLight(const BevelParams& params, LightVec* out) { LightVector(params.angle, params.direction, out); }

uint8_t BevelClamp(Fix v) {
    if (v < 0) return 0;
    if (v >= 0xFF00) return 255;
    return uint8_t(v >> 8);
}

void BevelGradient(const BevelArray* height, int width, int rows, int r, int c, Fix* gx, Fix* gy) {
    const Fix* row = FixRow(height, r);
    // An axis with a single sample has no neighbour to take a difference from: no slope there.
    if (width < 2) *gx = 0;
    else if (c == 0) *gx = FixMul(FixFromInt(2), row[1] - row[0]);
    else if (c == width - 1) *gx = FixMul(FixFromInt(2), row[width - 1] - row[width - 2]);
    else *gx = row[c + 1] - row[c - 1];
    if (rows < 2) *gy = 0;
    else if (r == 0) *gy = FixMul(FixFromInt(2), FixRow(height, 1)[c] - row[c]);
    else if (r == rows - 1) *gy = FixMul(FixFromInt(2), row[c] - FixRow(height, rows - 2)[c]);
    else *gy = FixRow(height, r + 1)[c] - FixRow(height, r - 1)[c];
}

void BevelShade(const Fix* in, int planes, Fix gx, Fix gy, Fix exponent, Fix brightness, const LightVec& light,
                Fix* out) {
    Fix n = FixSqrt(FixMul(gx, gx) + FixMul(gy, gy) + kFixOne);
    Fix d = FixDiv(light.z - FixMul(light.x, gx) - FixMul(light.y, gy), n);
    if (d < 0) {
        for (int k = 0; k < planes; ++k) out[k] = 0;
        return;
    }
    for (int k = 0; k < planes; ++k) out[k] = FixMul(d, in[k]);
    Fix q = FixDiv(FixMul(FixFromInt(2), d), n) - light.z;
    if (q <= 0) return;
    Fix s = q > kFixOne ? brightness : FixMul(brightness, FixPow(q, exponent));
    for (int k = 0; k < planes; ++k) out[k] += s;
}

int VardaneBand(FilterRecord* record) {
    const BevelParams& p = g_bevel.params;
    const Fix b = FixMul(655, FixFromInt(p.brightness));
    const Fix exponent = FixMul(FixFromInt(p.sharpness), kSixtyHundredths) + FixFromInt(2);
    LightVec light;
    BevelLight(p, &light);

    const int planes = record->planes, W = g_bevel.workWidth, R = g_bevel.workHeight;
    const uint8_t* in = static_cast<const uint8_t*>(record->inData);
    uint8_t* out = static_cast<uint8_t*>(record->outData);
    if (!in || !out || planes > 4) return 0;
    // A band is a few rows: it is split by pixels, row after row, each part a run of them. Only the
    // pixels on a slope cost much, and they gather where the bevel crosses the band, so the parts
    // are small and many (taken in turn by whichever thread is free) for every thread to get its
    // share of the slopes.
    const int first = g_bevel.bandFirst;
    const int64_t pixels = int64_t(g_bevel.bandEnd - first) * W;
    const int threads = workpool::Threads();
    const int parts = threads > 1 ? int(std::max<int64_t>(1, std::min<int64_t>(pixels / 256, 8 * threads))) : 1;
    workpool::Run(parts, [&](int part) {
        const int64_t p0 = pixels * part / parts, p1 = pixels * (part + 1) / parts;
        Fix px[4], shaded[4];
        for (int64_t p = p0; p < p1;) {
            const int r = first + int(p / W), c0 = int(p % W);
            const int c1 = int(std::min<int64_t>(W, c0 + (p1 - p)));
            p += c1 - c0;
            const uint8_t* src = in + int64_t(r - first) * record->inRowBytes + int64_t(c0) * planes;
            uint8_t* dst = out + int64_t(r - first) * record->outRowBytes + int64_t(c0) * planes;
            for (int c = c0; c < c1; ++c, src += planes, dst += planes) {
                Fix gx, gy;
                BevelGradient(g_bevel.height, W, R, r, c, &gx, &gy);
                if (gx == 0 && gy == 0) {
                    for (int k = 0; k < planes; ++k) dst[k] = src[k];
                    continue;
                }
                for (int k = 0; k < planes; ++k) px[k] = src[k] * 256;
                BevelShade(px, planes, gx, gy, exponent, b, light, shaded);
                Fix g2 = FixMul(gx, gx) + FixMul(gy, gy);
                if (g2 >= kFlatSlope) {
                    for (int k = 0; k < planes; ++k) dst[k] = BevelClamp(shaded[k]);
                } else {
                    Fix t = FixDiv(g2, kFlatSlope);
                    for (int k = 0; k < planes; ++k)
                        dst[k] = BevelClamp(FixMul(shaded[k], t) + FixMul(px[k], kFixOne - t));
                }
            }
        }
    });
    BevelProgress(record, g_bevel.bandEnd - g_bevel.bandFirst);
    return 0;
}
