// Pigmora's planning pass: the random sequence, the grid of stroke centres, and each stroke's
// colour, size, opacity, angle and box from the row under its centre.
#include "filters/pigengine.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "colour/clrmain.h"
#include "filters/driver.h"
#include "filters/pigmora.h"
#include "filters/pigparams.h"

// Engine state shared by the functions below: the derived settings, the random state, the stroke
// array with its count and cursor, and the run's failure code.
PigmoraEngine g_pigmora = [] {
    PigmoraEngine e = {};
    e.randomInsertion = 1;  // random until a run says otherwise
    return e;
}();

namespace {

// Degrees per radian to three decimals; dividing degrees by it gives radians.
constexpr double kDegreesPerRadian = 57.296;

double Lerp(double t, double a, double b) { return a + (b - a) * t; }
double Clamp01(double v) { return v < 0 ? 0 : v > 1 ? 1 : v; }

// These casts saturate; the negated comparisons also send NaN to the low end, -32768 here and 0 in
// ToByte.
int16_t ToInt16(double v) {
    if (!(v > -32768.0)) return -32768;
    if (v > 32767.0) return 32767;
    return int16_t(v);
}

uint8_t ToByte(double v) {
    if (!(v > 0)) return 0;
    if (v > 255) return 255;
    return uint8_t(v);
}

// The radial distance of a place from the centre of distribution.
double Radial(double u, double v) {
    const PigmoraSettings& s = g_pigmora.settings;
    // Twice the distance, with the vertical centre taken as 1 - cy: with cx = cy = 0.5, the place
    // u = 1, v = 0.5 gives 1, and a corner gives about 1.41, past the b end of a Lerp.
    return 2 * sqrt((u - s.cx) * (u - s.cx) + (v - (1 - s.cy)) * (v - (1 - s.cy)));
}

// The value of rows 0 to 4 of the variation table (and 6 to 8 when `hsv` is given), else 0.
double Varied(int code, double a, double b, double u, double v, const uint8_t* hsv) {
    // Code 0 gives the first value, 1 a random mix of both, 2 the radial distance, 3 the v
    // position, 4 the u position, and 6 to 8 an HSV byte as a fraction; code 5 and unknown codes
    // give 0.
    switch (code) {
    case 0: return a;
    case 1: return Lerp(PigmoraR(), a, b);
    case 2: return Lerp(Radial(u, v), a, b);
    case 3: return Lerp(v, a, b);
    case 4: return Lerp(u, a, b);
    case 6:
    case 7:
    case 8: return hsv ? Lerp(hsv[code - 6] / 255.0, a, b) : 0;
    default: return 0;
    }
}

void Rotate(double& x, double& y, double radians) {
    const double c = cos(radians), s = sin(radians);
    const double nx = x * c - y * s, ny = x * s + y * c;
    x = nx;
    y = ny;
}

PigmoraAllocFn g_strokeAlloc = nullptr;

}  // namespace

void PigmoraSetStrokeAllocator(PigmoraAllocFn fn) { g_strokeAlloc = fn; }

void PigmoraSeed(uint32_t seed) { g_pigmora.random = seed; }

int32_t PigmoraDraw() {
    // A linear congruential step modulo 2^32 that returns bits 16 to 30, so 0 to 32767; seeded
    // with 1, the first draw is 41.
    g_pigmora.random = g_pigmora.random * 214013u + 2531011u;
    return int32_t((g_pigmora.random >> 16) & 0x7FFF);
}

// PigmoraR spans 0 to 1 and PigmoraS -1 to 1; each call uses one draw, so the order of calls fixes
// every stroke's values for a given seed.
double PigmoraR() { return PigmoraDraw() / 32767.0; }
double PigmoraS() { return 2 * PigmoraR() - 1; }

int VariationCode(int32_t type) {
    switch (type) {
    case kVaryNone: return 0;
    case kVaryRandom: return 1;
    case kVaryRadial: return 2;
    case kVaryVertical: return 3;
    case kVaryHorizontal: return 4;
    case kVaryHue: return 6;
    case kVarySaturation: return 7;
    case kVaryBrightness: return 8;
    default: {
        // An unlisted type becomes its distance from kVaryNone, e.g. 1141 gives -1, which Varied
        // and OpacityValue treat as 0 and AngleValue as no direction at all.
        const int64_t v = int64_t(type) - kVaryNone;
        return int(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    }
    }
}

void PigmoraDeriveSettings(const PigmoraParams& p, PigmoraSettings* s) {
    *s = PigmoraSettings{};
    // The settings were reset just above so nothing from an earlier run survives; density is held
    // to 1 to 100.
    s->density = std::clamp<int32_t>(p.density, 1, 100);
    s->seed = p.seed;
    s->paintMode = p.layering == kLayerPaint;
    s->cx = p.centreX;
    s->cy = p.centreY;
    // Percents become fractions: horizontalVariation 50 gives jitterX 0.5, so half of a cell's
    // half width either way.
    s->jitterX = p.horizontalVariation * 0.01;
    s->jitterY = p.verticalVariation * 0.01;
    s->solidBrush = p.solidBrushColour != 0;
    s->backgroundFill = p.solidBackground != 0;
    // Solid colours as RGB, in the host's plane order (byte 0 red).
    auto bytes = [](const ColorSpec& colour, uint8_t out[3]) {
        ColorSpec rgb = colour;
        ColorConvert(&rgb, COLOR_MODEL_RGB255, &rgb);
        // The components are copied in reverse order, c[2] first.
        out[0] = rgb.c[2];
        out[1] = rgb.c[1];
        out[2] = rgb.c[0];
    };
    bytes(p.brushColour, s->brushBytes);
    bytes(p.backgroundColour, s->backgroundBytes);
    s->hueSpread = p.hueVariation * 0.01;
    s->saturationSpread = p.saturationVariation * 0.01;
    s->brightnessSpread = p.brightnessVariation * 0.01;
    s->sizeType = VariationCode(p.sizeType);
    s->sizeFirst = p.sizeFirst * 0.01;
    s->sizeSecond = p.sizeSecond * 0.01;
    s->sizeSpread = p.sizeVariation * 0.01;
    s->opacityType = VariationCode(p.transparencyType);
    // Transparency turns into opacity: transparencyFirst 25 gives opacityFirst 0.75.
    s->opacityFirst = 1 - p.transparencyFirst * 0.01;
    s->opacitySecond = 1 - p.transparencySecond * 0.01;
    s->opacitySpread = p.transparencyVariation * 0.01;
    s->angleType = VariationCode(p.angleType);
    // Angles are shifted by 180 into the range 0 to 360 degrees: -90 becomes 90.
    s->angleFirst = p.angleFirst + 180.0;
    s->angleSecond = p.angleSecond + 180.0;
    s->angleSpread = p.angleVariation;
}

void StrokeGridSize(int32_t width, int32_t height, int32_t density, int32_t* columns, int32_t* rows) {
    const int32_t m = std::max(width, height);
    // An empty or negative size plans a single stroke.
    if (width <= 0 || height <= 0) {
        *columns = *rows = 1;
        return;
    }
    const double d = std::clamp<int32_t>(density, 1, 100);
    // The number of strokes grows with density times the square of the longer side: 1000 x 500 at
    // density 50 gives s = sqrt(28000) ≈ 167.3, so 167 columns and 83.7, rounded to 84, rows.
    const double s = sqrt(d * m * m * 0.00056);
    double c = double(width) / m * s, r = double(height) / m * s;
    if (c < 1.0) c = 1.0;
    if (r < 1.0) r = 1.0;
    *columns = int32_t(c + 0.5);
    *rows = int32_t(r + 0.5);
}

int32_t StrokeCountFor(int32_t width, int32_t height, int32_t density) {
    int32_t columns, rows;
    StrokeGridSize(width, height, density, &columns, &rows);
    return std::max(1, columns * rows);
}

// Hue, saturation and value come out in 0 to 1: pure blue (0, 0, 1) has bc 0 and gc = rc = 1, so h
// = 4/6 ≈ 0.667.
void RgbToHsv(double r, double g, double b, double* h, double* s, double* v) {
    const double mx = std::max(r, std::max(g, b)), mn = std::min(r, std::min(g, b));
    *v = mx;
    *s = mx != 0 ? (mx - mn) / mx : 0;
    if (*s == 0) {
        *h = 0;
    } else {
        const double span = mx - mn;
        const double rc = (mx - r) / span, gc = (mx - g) / span, bc = (mx - b) / span;
        if (r == mx) *h = bc - gc;
        else if (g == mx) *h = 2 + rc - bc;
        else *h = 4 + gc - rc;
        *h /= 6;
        if (*h < 0) *h += 1;
    }
    *h = Clamp01(*h);
    *s = Clamp01(*s);
    *v = Clamp01(*v);
}

void HsvToRgb(double h, double s, double v, double* r, double* g, double* b) {
    if (s == 0) {
        *r = *g = *b = v;
        return;
    }
    double h6 = 360 * h;
    // A hue of exactly 1 wraps to 0 so that it lands in sector 0.
    if (h6 == 360) h6 = 0;
    h6 /= 60;
    const double fi = floor(h6);
    const double f = h6 - fi;
    const double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    // Example: h = 0.5 and s = v = 1 give h6 = 3 and f = 0, so sector 3 sets r = p = 0, g = q = 1
    // and b = 1.
    int sector = int(fmod(fi, 6.0));
    if (sector < 0) sector += 6;
    switch (sector) {
    case 0: *r = v, *g = t, *b = p; break;
    case 1: *r = q, *g = v, *b = p; break;
    case 2: *r = p, *g = v, *b = t; break;
    case 3: *r = p, *g = q, *b = v; break;
    case 4: *r = t, *g = p, *b = v; break;
    default: *r = v, *g = p, *b = q; break;
    }
}

double SizeValue(double u, double v, const uint8_t hsv[3]) {
    const PigmoraSettings& s = g_pigmora.settings;
    double value = Varied(s.sizeType, s.sizeFirst, s.sizeSecond, u, v, hsv);
    // The random spread is drawn only when it is non-zero, so a zero spread leaves the random
    // sequence for later strokes unchanged.
    if (s.sizeSpread != 0) value += PigmoraS() * s.sizeSpread;
    return Clamp01(value);
}

double OpacityValue(double u, double v, const uint8_t hsv[3]) {
    const PigmoraSettings& s = g_pigmora.settings;
    const int code = s.opacityType;
    // Opacity driven by HSV is returned scaled, with no spread and no clamping; StrokeSample's
    // ToByte holds it to 0 to 255.
    if (code >= 6 && code <= 8) return Varied(code, s.opacityFirst, s.opacitySecond, u, v, hsv) * 255;
    // Codes outside 0 to 4 start from 0, so only the spread can raise them.
    double value = code >= 0 && code <= 4 ? Varied(code, s.opacityFirst, s.opacitySecond, u, v, nullptr) : 0;
    if (s.opacitySpread != 0) value += PigmoraS() * s.opacitySpread;
    value *= 255;
    return value < 0 ? 0 : value > 255 ? 255 : value;
}

double AngleValue(double u, double v, const uint8_t hsv[3]) {
    const PigmoraSettings& s = g_pigmora.settings;
    const int code = s.angleType;
    const double a1 = s.angleFirst, a2 = s.angleSecond;
    double x = 0, y = 0, degrees = 0;
    bool fromAngle = true;
    // A negative code leaves x and y at 0, and atan2(0, 0) then gives an angle of 0.
    if (code < 0) {
        fromAngle = false;
    } else if (code == 2) {
        fromAngle = false;
        // In radial mode the direction points away from the centre, is turned by the interpolated
        // angle, and is then normalised.
        x = u - s.cx;
        y = v - (1 - s.cy);
        // The very centre has no direction of its own: it points along x.
        if (x == 0 && y == 0) x = 1;
        Rotate(x, y, Lerp(Radial(u, v), a1, a2) / kDegreesPerRadian);
        const double length = sqrt(x * x + y * y);
        x /= length;
        y /= length;
    } else if (code == 0) {
        degrees = a1;
    } else if (code == 1) {
        degrees = Lerp(PigmoraR(), a1, a2);
    } else if (code == 3) {
        degrees = Lerp(v, a1, a2);
    } else if (code == 4) {
        degrees = Lerp(u, a1, a2);
    } else {
        // Code 5 and codes above 8 read the saturation byte, as code 7 does.
        const uint8_t byte = code == 6 ? hsv[0] : code == 8 ? hsv[2] : hsv[1];
        degrees = Lerp(byte / 255.0, a1, a2);
    }
    if (fromAngle) {
        x = cos(degrees / kDegreesPerRadian);
        y = sin(degrees / kDegreesPerRadian);
    }
    // Unlike size and opacity, the spread rotation always uses a draw, even with a zero spread;
    // atan2 returns -pi to pi.
    Rotate(x, y, PigmoraS() * s.angleSpread / kDegreesPerRadian);
    return atan2(y, x);
}

void ColourVary(StrokeNode* stroke) {
    const PigmoraSettings& s = g_pigmora.settings;
    // In solid-brush mode the brush colour is varied instead of the sampled one; three draws are
    // taken every time.
    const uint8_t* base = s.solidBrush ? s.brushBytes : stroke->colour;
    const double dh = PigmoraS() * s.hueSpread;
    const double ds = PigmoraS() * s.saturationSpread;
    const double dv = PigmoraS() * s.brightnessSpread;
    double h, sat, val;
    RgbToHsv(base[0] / 255.0, base[1] / 255.0, base[2] / 255.0, &h, &sat, &val);
    h += dh;
    sat += ds;
    val += dv;
    // Hue wraps around, while saturation and value are clamped below.
    if (h > 1) h -= 1;
    else if (h < 0) h += 1;
    double r, g, b;
    HsvToRgb(h, Clamp01(sat), Clamp01(val), &r, &g, &b);
    stroke->colour[0] = ToByte(255 * r);
    stroke->colour[1] = ToByte(255 * g);
    stroke->colour[2] = ToByte(255 * b);
}

void StrokeCorners(const StrokeNode& stroke, const PigmoraBrush& brush, float x[4], float y[4]) {
    // The angle byte maps back to 0 to 2 pi radians and the size byte to a scale of 0 to 1.
    const double a = stroke.angle / 255.0 * 6.28318, t = stroke.size / 255.0;
    const double c = cos(a), s = sin(a);
    const double hw = brush.halfWidth, hh = brush.halfHeight;
    // The brush rectangle's corners, taken relative to the point at halfWidth, halfHeight, are
    // rotated, scaled, and then placed at the stroke centre.
    const double p[4] = {-hw, brush.width - 1 - hw, brush.width - 1 - hw, -hw};
    const double q[4] = {-hh, -hh, brush.height - 1 - hh, brush.height - 1 - hh};
    for (int k = 0; k < 4; ++k) {
        x[k] = float((p[k] * c) * t - (q[k] * s) * t + stroke.x);
        y[k] = float((p[k] * s) * t + (q[k] * c) * t + stroke.y);
    }
}

int StrokeBox(StrokeNode* stroke, const PigmoraArea& area) {
    float x[4], y[4];
    StrokeCorners(*stroke, g_pigmora.brush, x, y);
    const float minX = std::min(std::min(x[0], x[1]), std::min(x[2], x[3]));
    const float maxX = std::max(std::max(x[0], x[1]), std::max(x[2], x[3]));
    const float minY = std::min(std::min(y[0], y[1]), std::min(y[2], y[3]));
    const float maxY = std::max(std::max(y[0], y[1]), std::max(y[2], y[3]));
    stroke->boxLeft = ToInt16(minX);
    stroke->boxTop = ToInt16(minY);
    // Only the box's left and top are kept; the return says whether the box reaches the area, 0 to
    // right by 0 to bottom.
    return !(minX > area.right || maxX < 0 || maxY < 0 || minY > area.bottom);
}

void StrokeSample(StrokeNode* stroke, const PigmoraRow& in) {
    const double u = double(stroke->x) / g_pigmora.width, v = double(stroke->y) / g_pigmora.height;
    // u and v are the centre as fractions of the image; the column is clamped so the pixel read
    // lies within the row.
    const int32_t column = std::clamp<int32_t>(stroke->x, 0, in.width - 1);
    // The first three bytes of the pixel at column * stride become the stroke's colour before
    // variation.
    memcpy(stroke->colour, in.data + size_t(column) * in.stride, 3);
    uint8_t hsv[3] = {0, 0, 0};
    if (g_pigmora.needHsv) {
        double h, s, val;
        RgbToHsv(stroke->colour[0] / 255.0, stroke->colour[1] / 255.0, stroke->colour[2] / 255.0, &h, &s, &val);
        hsv[0] = ToByte(255 * h);
        hsv[1] = ToByte(255 * s);
        hsv[2] = ToByte(255 * val);
    }
    stroke->size = ToByte(255 * SizeValue(u, v, hsv));
    stroke->opacity = ToByte(OpacityValue(u, v, hsv));
    const double theta = AngleValue(u, v, hsv);
    // theta in -pi to pi maps to 0 to 255: theta 0 gives 127.
    stroke->angle = ToByte((theta + 3.14159) / 6.28318 * 255);
    // Colour variation runs last, so for each stroke its three draws follow those of size, opacity
    // and angle.
    ColourVary(stroke);
}

int32_t StrokeSampleRow(const PigmoraRow& in, const PigmoraArea& area) {
    PigmoraEngine& e = g_pigmora;
    // 0 tells the caller that every stroke has been handled.
    if (e.cursor >= e.strokeCount) return 0;
    const int32_t row = in.index;
    // Until the next stroke's row arrives, the return is how many rows ahead it lies; strokes
    // whose row already passed are then skipped unsampled.
    if (e.strokes[e.cursor].y > row) return e.strokes[e.cursor].y - row;
    while (e.cursor < e.strokeCount && e.strokes[e.cursor].y < row) ++e.cursor;
    while (e.cursor < e.strokeCount && e.strokes[e.cursor].y == row) {
        StrokeNode* s = &e.strokes[e.cursor];
        // Centres outside the area are marked done without sampling, so they use no draws.
        if (s->x < 0 || s->x > area.right || s->y < 0 || s->y > area.bottom) {
            s->done = 1;
        } else {
            StrokeSample(s, in);
            // A stroke whose box misses the area is marked done too.
            if (!StrokeBox(s, area)) s->done = 1;
        }
        s->raster = nullptr;
        ++e.cursor;
    }
    // The distance to the next stroke's row, or 1 after the last ones.
    return e.cursor < e.strokeCount ? e.strokes[e.cursor].y - row : 1;
}

int32_t StrokePlanRow(const PigmoraRow& in, const PigmoraRow&, int32_t width, int32_t height, const PigmoraArea& area) {
    PigmoraEngine& e = g_pigmora;
    // The first call plans the whole run; later calls only sample rows.
    if (!e.planned) {
        e.planned = 1;
        e.width = width;
        e.height = height;
        PigmoraParams none = {};
        // With no params attached, a zeroed block is used.
        const PigmoraParams& p = e.params ? *e.params : none;
        PigmoraDeriveSettings(p, &e.settings);
        // Other layering values keep the insertion mode from before.
        if (p.layering == kLayerRandom) e.randomInsertion = 1;
        else if (p.layering == kLayerOrdered || p.layering == kLayerPaint) e.randomInsertion = 0;
        // Seed 13 takes a fresh seed from the clock, so those runs differ; any other seed replays
        // the same plan.
        PigmoraSeed(uint32_t(e.settings.seed == 13 ? PigmoraClock() : uint32_t(e.settings.seed)));

        int32_t columns, rows;
        StrokeGridSize(width, height, e.settings.density, &columns, &rows);
        const size_t count = size_t(columns) * size_t(rows);
        // The size check keeps count * sizeof(StrokeNode) from wrapping; an allocator set through
        // PigmoraSetStrokeAllocator replaces malloc.
        void* block = count <= SIZE_MAX / sizeof(StrokeNode)
                          ? (g_strokeAlloc ? g_strokeAlloc : malloc)(count * sizeof(StrokeNode))
                          : nullptr;
        if (!block) {
            // When allocation fails, the run records -108 and asks for no more rows.
            e.failed = -108;
            return 0;
        }
        memset(block, 0, count * sizeof(StrokeNode));
        e.strokes = static_cast<StrokeNode*>(block);
        e.strokeCount = int32_t(count);
        const double dx = 1.0 / columns, dy = 1.0 / rows;
        StrokeNode* s = e.strokes;
        for (int32_t j = 0; j < rows; ++j)
            for (int32_t i = 0; i < columns; ++i, ++s) {
                // Each cell centre moves by up to half a cell times the jitter: with 4 columns and
                // jitterX 1, column 0 lands anywhere from 0 to 0.25; two draws are taken per cell,
                // in row order.
                const double px = (i + 0.5) * dx + PigmoraS() * e.settings.jitterX * dx / 2;
                const double py = (j + 0.5) * dy + PigmoraS() * e.settings.jitterY * dy / 2;
                s->x = ToInt16(width * px + 0.5);
                s->y = ToInt16(height * py + 0.5);
            }
        // Jitter can move a centre out of row order, so strokes are stably sorted by y and then x,
        // the order StrokeSampleRow's cursor walks.
        std::stable_sort(e.strokes, e.strokes + e.strokeCount, [](const StrokeNode& a, const StrokeNode& b) {
            return a.y != b.y ? a.y < b.y : a.x < b.x;
        });
        auto hsvCode = [](int code) { return code >= 6 && code <= 8; };
        // HSV bytes are computed for each stroke only when some setting reads them.
        e.needHsv = hsvCode(e.settings.sizeType) || hsvCode(e.settings.opacityType) || hsvCode(e.settings.angleType);
        // Strokes of no brush would leave the picture as it was: the run ends, and the driver says
        // why (the plan is still made, as tests and the preview see it).
        if (!BrushOpen()) e.failed = kResultBrushReported;
        e.lastRow = height - 1;
        e.cursor = 0;
    }
    return StrokeSampleRow(in, area);
}

void StrokeSortForPainting() {
    PigmoraEngine& e = g_pigmora;
    // Sampled strokes are reordered by their box's top and then its left for painting, and the
    // cursor restarts at the first.
    if (e.strokes)
        std::stable_sort(e.strokes, e.strokes + e.strokeCount, [](const StrokeNode& a, const StrokeNode& b) {
            return a.boxTop != b.boxTop ? a.boxTop < b.boxTop : a.boxLeft < b.boxLeft;
        });
    e.cursor = 0;
    StrokeListRelease();
}
