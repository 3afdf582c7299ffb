// Lighting of the height field under one directional light, and Vardane's emboss band.
#include <stdlib.h>
#include <string.h>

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

namespace {

// The light on a slope: out = d x in + s for every channel (0 in the shadow).
struct ShadeTerms {
    Fix d, s;
};

ShadeTerms ShadeOf(Fix gx, Fix gy, Fix exponent, Fix brightness, const LightVec& light) {
    Fix n = FixSqrt(FixMul(gx, gx) + FixMul(gy, gy) + kFixOne);
    Fix d = FixDiv(light.z - FixMul(light.x, gx) - FixMul(light.y, gy), n);
    if (d < 0) return {0, 0};
    Fix q = FixDiv(FixMul(FixFromInt(2), d), n) - light.z;
    if (q <= 0) return {d, 0};
    return {d, q > kFixOne ? brightness : FixMul(brightness, FixPow(q, exponent))};
}

}  // namespace

void BevelShade(const Fix* in, int planes, Fix gx, Fix gy, Fix exponent, Fix brightness, const LightVec& light,
                Fix* out) {
    const ShadeTerms t = ShadeOf(gx, gy, exponent, brightness, light);
    for (int k = 0; k < planes; ++k) out[k] = FixMul(t.d, in[k]) + t.s;
}

// Vardane's light depends on the height field alone, not on the pixels: it is worked out on the
// worker pool for many rows at once, ahead of the host's bands, which are a few rows each. A band
// is then only the pixels copied where the field is flat and the ready terms applied on the
// slopes, quick enough for the host's thread alone: no wait for the workers at every band.
namespace {

// A pixel on a slope: its column, its light, and on a gentle slope how much of the light shows.
struct SlopePixel {
    int32_t column;
    int32_t gentle;  // the light fades into the pixel as it is by `fade`
    Fix d, s, fade;
};

// Rows first .. end - 1 of the work area are ready: row r's slope pixels, left to right, are
// pixels[(r - first) x width ...], counts[r - first] of them.
struct ReadyRows {
    int32_t first, end;
    int32_t capacity;  // rows the buffers hold
    SlopePixel* pixels;
    int32_t* counts;
};
ReadyRows g_ready;

// Pixels made ready at a time: the buffers hold this many slope pixels, whose pages are only
// touched where slopes are.
constexpr int32_t kReadyPixels = 1 << 20;

bool MakeReady(int first, const LightVec& light, Fix b, Fix exponent) {
    const int W = g_bevel.workWidth, R = g_bevel.workHeight;
    const int rows = std::min(R - first, std::max(1, kReadyPixels / std::max(W, 1)));
    if (rows > g_ready.capacity) {
        VardaneRowsFree();
        g_ready.pixels = static_cast<SlopePixel*>(malloc(sizeof(SlopePixel) * size_t(W) * size_t(rows)));
        g_ready.counts = static_cast<int32_t*>(malloc(sizeof(int32_t) * size_t(rows)));
        if (!g_ready.pixels || !g_ready.counts) {
            VardaneRowsFree();
            return false;
        }
        g_ready.capacity = rows;
    }
    BevelRows(first, first + rows, 1, [&](int r0, int r1) {
        for (int r = r0; r < r1; ++r) {
            SlopePixel* list = g_ready.pixels + size_t(r - first) * W;
            int32_t n = 0;
            for (int c = 0; c < W; ++c) {
                Fix gx, gy;
                BevelGradient(g_bevel.height, W, R, r, c, &gx, &gy);
                if (gx == 0 && gy == 0) continue;
                const ShadeTerms t = ShadeOf(gx, gy, exponent, b, light);
                const Fix g2 = FixMul(gx, gx) + FixMul(gy, gy);
                const bool gentle = !(g2 >= kFlatSlope);
                list[n++] = SlopePixel{c, gentle, t.d, t.s, gentle ? FixDiv(g2, kFlatSlope) : 0};
            }
            g_ready.counts[r - first] = n;
        }
    });
    g_ready.first = first;
    g_ready.end = first + rows;
    return true;
}

// Row r of the work area from src to dst.
void VardaneRow(int r, int planes, const uint8_t* src, uint8_t* dst) {
    const SlopePixel* list = g_ready.pixels + size_t(r - g_ready.first) * g_bevel.workWidth;
    const int32_t n = g_ready.counts[r - g_ready.first];
    int32_t flat = 0;  // the first column not yet written
    for (int32_t i = 0; i < n; ++i) {
        const SlopePixel& p = list[i];
        if (p.column > flat) memmove(dst + flat * planes, src + flat * planes, size_t(p.column - flat) * planes);
        const uint8_t* in = src + p.column * planes;
        uint8_t* out = dst + p.column * planes;
        for (int k = 0; k < planes; ++k) {
            const Fix px = in[k] * 256;
            const Fix shaded = FixMul(p.d, px) + p.s;
            out[k] = p.gentle ? BevelClamp(FixMul(shaded, p.fade) + FixMul(px, kFixOne - p.fade)) : BevelClamp(shaded);
        }
        flat = p.column + 1;
    }
    const int W = g_bevel.workWidth;
    if (W > flat) memmove(dst + flat * planes, src + flat * planes, size_t(W - flat) * planes);
}

}  // namespace

void VardaneRowsFree() {
    free(g_ready.pixels);
    free(g_ready.counts);
    g_ready = ReadyRows{0, 0, 0, nullptr, nullptr};
}

int VardaneBand(FilterRecord* record) {
    const BevelParams& p = g_bevel.params;
    const Fix b = FixMul(655, FixFromInt(p.brightness));
    const Fix exponent = FixMul(FixFromInt(p.sharpness), kSixtyHundredths) + FixFromInt(2);
    LightVec light;
    BevelLight(p, &light);

    const int planes = record->planes;
    const uint8_t* in = static_cast<const uint8_t*>(record->inData);
    uint8_t* out = static_cast<uint8_t*>(record->outData);
    if (!in || !out || planes > 4) return 0;
    const int first = g_bevel.bandFirst;
    // A pass over the picture starts at its first band: what was ready belongs to another.
    if (first == 0) g_ready.first = g_ready.end = 0;
    for (int r = first; r < g_bevel.bandEnd; ++r) {
        if (r < g_ready.first || r >= g_ready.end) {
            if (!MakeReady(r, light, b, exponent)) return kResultNoMemory;
        }
        VardaneRow(r, planes, in + int64_t(r - first) * record->inRowBytes,
                   out + int64_t(r - first) * record->outRowBytes);
    }
    BevelProgress(record, g_bevel.bandEnd - g_bevel.bandFirst);
    return 0;
}
