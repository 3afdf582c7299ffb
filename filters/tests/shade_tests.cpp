// Lighting, Vardane's emboss and Glass's refraction and tint, pixel by pixel over height fields
// drawn for each case.
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "filters/bevel.h"
#include "filters/driver.h"

namespace {

const double kPi = 3.14159265358979323846;

// One band over a work area of w x h whose height field a function draws.
struct Band {
    int w, h, planes;
    std::vector<uint8_t> in, out;
    FilterRecord rec;
    Band(int w_, int h_, int planes_, const std::function<Fix(int, int)>& height, const BevelParams& p)
        : w(w_), h(h_), planes(planes_), in(size_t(w_) * h_ * planes_), out(size_t(w_) * h_ * planes_, 0xAB) {
        memset(&rec, 0, sizeof rec);
        memset(&g_bevel, 0, sizeof g_bevel);
        g_bevel.workWidth = w;
        g_bevel.workHeight = h;
        g_bevel.work = Rect16{0, 0, int16_t(h), int16_t(w)};
        g_bevel.bandFirst = 0;
        g_bevel.bandEnd = h;
        g_bevel.params = p;
        g_bevel.height = IntArrayAlloc(w, h, 1);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) FixRow(g_bevel.height, y)[x] = height(x, y);
        rec.planes = int16_t(planes);
        rec.inRowBytes = rec.outRowBytes = w * planes;
    }
    ~Band() {
        BevelArrayFree(g_bevel.height);
        g_bevel.height = nullptr;
    }
    void Fill(const std::function<uint8_t(int, int, int)>& f) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int k = 0; k < planes; ++k) in[(size_t(y) * w + x) * planes + k] = f(x, y, k);
    }
    int Vardane() {
        rec.inData = in.data();
        rec.outData = out.data();
        return VardaneBand(&rec);
    }
    int Glass(const Fix colour[3]) {
        for (int k = 0; k < 3; ++k) g_bevel.glassColour[k] = colour[k];
        rec.inData = in.data();
        rec.outData = out.data();
        return GlassBandPrepare(&rec);
    }
    uint8_t In(int x, int y, int k = 0) const { return in[(size_t(y) * w + x) * planes + k]; }
    uint8_t Out(int x, int y, int k = 0) const { return out[(size_t(y) * w + x) * planes + k]; }
};

BevelParams Settings(int brightness, int sharpness, int direction, int angle) {
    BevelParams p = {};
    p.brightness = int16_t(brightness);
    p.sharpness = int16_t(sharpness);
    p.direction = int16_t(direction);
    p.angle = int16_t(angle);
    p.width = 20;
    p.height = 30;
    p.colour = 2;
    return p;
}

const Fix kLeaded[3] = {26214, 26214, 26214};

TEST(Lighting, LightVectorPointsAtTheLight) {
    struct Case {
        int angle, direction;
    };
    for (const Case& c : {Case{45, 135}, Case{50, 135}, Case{30, 0}, Case{60, 270}, Case{90, 45}, Case{0, 90}}) {
        LightVec v;
        LightVector(c.angle, c.direction, &v);
        double a = c.angle * kPi / 180, d = c.direction * kPi / 180;
        EXPECT_NEAR(v.x / 65536.0, std::cos(a) * std::cos(d), 2e-3) << c.angle << "/" << c.direction;
        EXPECT_NEAR(v.y / 65536.0, -std::cos(a) * std::sin(d), 2e-3) << c.angle << "/" << c.direction;
        EXPECT_NEAR(v.z / 65536.0, std::sin(a), 2e-3) << c.angle << "/" << c.direction;
    }
}

// The filters' light comes from where the dial points: its y grows down the picture, so a dial at
// 90 (up) gives a light with y < 0, and the settings' direction is not mirrored.
TEST(Lighting, TheFiltersLightFollowsTheDial) {
    struct Case {
        int direction;
        int sx, sy;  // signs of x and y (y downwards)
    };
    for (const Case& c : {Case{0, 1, 0}, Case{90, 0, -1}, Case{135, -1, -1}, Case{180, -1, 0}, Case{270, 0, 1},
                          Case{315, 1, 1}}) {
        BevelParams p = {};
        p.angle = 30;
        p.direction = int16_t(c.direction);
        LightVec v;
        BevelLight(p, &v);
        auto sign = [](Fix f) { return f > 100 ? 1 : f < -100 ? -1 : 0; };
        EXPECT_EQ(sign(v.x), c.sx) << c.direction;
        EXPECT_EQ(sign(v.y), c.sy) << c.direction;
        EXPECT_GT(v.z, 0) << c.direction;
    }
}

TEST(Lighting, ShadeOfOnePixel) {
    const Fix p[3] = {100 * 256, 150 * 256, 200 * 256};
    Fix out[3];
    LightVec light;
    LightVector(45, 0, &light);  // light from the right (x > 0)
    const Fix exponent = FixFromInt(20), b = FixMul(655, FixFromInt(60));

    // Facing away from the light: every plane 0.
    BevelShade(p, 3, FixFromInt(2), 0, exponent, b, light, out);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[2], 0);

    // Brightness 0: the diffuse term alone.
    BevelShade(p, 3, -FixFromInt(1), 0, exponent, 0, light, out);
    Fix n = FixSqrt(FixMul(FixFromInt(1), FixFromInt(1)) + 65536);
    Fix d = FixDiv(light.z + light.x, n);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(out[k], FixMul(d, p[k])) << k;

    // A reflection that rounds above 1.0 takes the whole brightness.
    bool seen = false;
    for (Fix gx = -40000; gx <= 0 && !seen; gx += 97) {
        Fix nn = FixSqrt(FixMul(gx, gx) + 65536);
        Fix dd = FixDiv(light.z - FixMul(light.x, gx), nn);
        Fix q = FixDiv(FixMul(FixFromInt(2), dd), nn) - light.z;
        if (q <= 65536) continue;
        seen = true;
        BevelShade(p, 3, gx, 0, exponent, b, light, out);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(out[k], FixMul(dd, p[k]) + b) << k;
    }
    EXPECT_TRUE(seen);
}

// One-sided differences at the edges, twice the step; an axis with a single sample has no slope.
TEST(Lighting, GradientAtEdgesAndAcrossASingleSample) {
    struct Case {
        const char* what;
        int w, h, x, y;
        Fix gx, gy;
    };
    // Height = 100 x column + 10000 x row.
    const Case cases[] = {
        {"interior", 5, 4, 2, 1, 200, 20000},
        {"first column and row", 5, 4, 0, 0, 200, 20000},
        {"last column and row", 5, 4, 4, 3, 200, 20000},
        {"one column wide", 1, 4, 0, 2, 0, 20000},
        {"one row high", 5, 1, 3, 0, 200, 0},
        {"one pixel", 1, 1, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        BevelArray* h = IntArrayAlloc(c.w, c.h, 1);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) FixRow(h, y)[x] = 100 * x + 10000 * y;
        Fix gx = -1, gy = -1;
        BevelGradient(h, c.w, c.h, c.y, c.x, &gx, &gy);
        EXPECT_EQ(gx, c.gx) << c.what;
        EXPECT_EQ(gy, c.gy) << c.what;
        BevelArrayFree(h);
    }
}

TEST(Vardane, PlateauIsCopiedSlopesAreLit) {
    // A plateau of 65532 on the left half, falling to 0 over the right half.
    Band band(40, 10, 3, [](int x, int) { return x < 20 ? 65532 : std::max(0, 65532 - (x - 19) * 8000); },
              Settings(60, 30, 135, 45));
    band.Fill([](int x, int y, int k) { return uint8_t(60 + x + y + 30 * k); });
    ASSERT_EQ(band.Vardane(), 0);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 18; ++x)
            for (int k = 0; k < 3; ++k) EXPECT_EQ(band.Out(x, y, k), band.In(x, y, k)) << x << "," << y;
    int changed = 0;
    for (int x = 21; x < 28; ++x) changed += band.Out(x, 5) != band.In(x, 5);
    EXPECT_GT(changed, 0);
}

TEST(Vardane, SlopesFacingAwayGoBlackAndGentleOnesBlendIn) {
    // Light from the right; the height rises steeply to the right (faces away), or barely.
    BevelParams p = Settings(60, 30, 0, 45);
    Band steep(20, 4, 1, [](int x, int) { return x * 65536; }, p);
    steep.Fill([](int, int, int) { return uint8_t(180); });
    ASSERT_EQ(steep.Vardane(), 0);
    EXPECT_EQ(steep.Out(10, 2), 0);

    Band gentle(20, 4, 1, [](int x, int) { return x * 400; }, p);  // g2 far below 0.1
    gentle.Fill([](int, int, int) { return uint8_t(180); });
    ASSERT_EQ(gentle.Vardane(), 0);
    EXPECT_NEAR(gentle.Out(10, 2), 180, 2);
    EXPECT_NE(gentle.Out(10, 2), 0);
}

TEST(Vardane, LightStraightAboveLeavesFlatPixelsAndBrightensNoSlopeTowardsIt) {
    BevelParams p = Settings(0, 30, 135, 90);
    LightVec v;
    LightVector(90, -135, &v);
    EXPECT_LT(std::abs(v.x), 40);
    EXPECT_LT(std::abs(v.y), 40);
    EXPECT_GT(v.z, 65500);
    // Symmetric slopes either side of a ridge shade alike under a light from straight above.
    Band band(21, 3, 1, [](int x, int) { return std::max(0, 65532 - std::abs(x - 10) * 6000); }, p);
    band.Fill([](int, int, int) { return uint8_t(200); });
    ASSERT_EQ(band.Vardane(), 0);
    for (int dx = 2; dx <= 8; ++dx) EXPECT_NEAR(band.Out(10 - dx, 1), band.Out(10 + dx, 1), 1) << dx;
}

struct GlassCase {
    const char* what;
    int refraction, opacity;
};

// The light of the slopes is worked out for many rows at a time, ahead of the bands: a picture
// far wider than those rows' share, in bands of three rows that straddle their ends and of one
// row, matches every pixel lit on its own (flat pixels copied, steep ones lit, gentle ones faded
// in), and a second pass over the same rows after the height field changed is lit anew.
TEST(Vardane, BandsAcrossTheRowsLitAheadMatchEachPixelLitOnItsOwn) {
    const int w = 30011, h = 75, planes = 2;
    const BevelParams p = Settings(40, 30, 135, 45);
    auto heightAt = [](int x, int y) -> Fix {
        const int cell = (x / 7 + y / 5) % 4;  // plateaus, steep steps and gentle ramps
        return cell == 0 ? 0 : cell == 1 ? FixFromInt(3) : cell == 2 ? Fix(x % 13 * 1500) : Fix(y * 900);
    };
    Band band(w, h, planes, heightAt, p);
    band.Fill([](int x, int y, int k) { return uint8_t((x * 3 + y * 11 + k * 97) & 0xFF); });
    auto expected = [&](int x, int y, int k) {
        Fix gx, gy;
        BevelGradient(g_bevel.height, w, h, y, x, &gx, &gy);
        const uint8_t in = band.In(x, y, k);
        if (gx == 0 && gy == 0) return in;
        LightVec light;
        BevelLight(p, &light);
        Fix px[1] = {in * 256}, shaded[1];
        BevelShade(px, 1, gx, gy, FixMul(FixFromInt(p.sharpness), 39300) + FixFromInt(2),
                   FixMul(655, FixFromInt(p.brightness)), light, shaded);
        const Fix g2 = FixMul(gx, gx) + FixMul(gy, gy);
        if (g2 >= 6554) return BevelClamp(shaded[0]);
        const Fix t = FixDiv(g2, 6554);
        return BevelClamp(FixMul(shaded[0], t) + FixMul(px[0], kFixOne - t));
    };
    for (int rowsPerBand : {3, 1}) {
        SCOPED_TRACE(std::to_string(rowsPerBand) + " rows a band");
        if (rowsPerBand == 1) {
            // The first rows again (they are ready now), then the whole picture over another field.
            g_bevel.bandFirst = 0;
            g_bevel.bandEnd = 1;
            band.rec.inData = band.in.data();
            band.rec.outData = band.out.data();
            ASSERT_EQ(VardaneBand(&band.rec), 0);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) FixRow(g_bevel.height, y)[x] = heightAt(x + 3, y);
        }
        for (int first = 0; first < h; first += rowsPerBand) {
            g_bevel.bandFirst = first;
            g_bevel.bandEnd = std::min(h, first + rowsPerBand);
            band.rec.inData = band.in.data() + size_t(first) * w * planes;
            band.rec.outData = band.out.data() + size_t(first) * w * planes;
            ASSERT_EQ(VardaneBand(&band.rec), 0);
        }
        int wrong = 0, slopes = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                Fix gx, gy;
                BevelGradient(g_bevel.height, w, h, y, x, &gx, &gy);
                slopes += gx != 0 || gy != 0;
                for (int k = 0; k < planes; ++k)
                    if (band.Out(x, y, k) != expected(x, y, k) && ++wrong <= 5)
                        ADD_FAILURE() << "pixel (" << x << ", " << y << ") plane " << k << ": "
                                      << int(band.Out(x, y, k)) << ", lit on its own " << int(expected(x, y, k));
            }
        EXPECT_EQ(wrong, 0);
        EXPECT_GT(slopes, w * h / 4);
    }
    VardaneRowsFree();
}

TEST(Glass, OutsideTheBevelPixelsAreCopiedAndThePlateauOnlyTinted) {
    // Left: height 0 (outside); right: the plateau 65532; a slope between.
    auto height = [](int x, int) { return x < 10 ? 0 : x >= 20 ? 65532 : (x - 10) * 6553; };
    for (const GlassCase& c : {GlassCase{"refraction 0, opacity 0", 0, 0}, GlassCase{"refraction 70, opacity 50", 70, 50},
                               GlassCase{"refraction 100, opacity 100", 100, 100}}) {
        BevelParams p = Settings(100, 40, 135, 50);
        p.refraction = int16_t(c.refraction);
        p.opacity = int16_t(c.opacity);
        Band band(30, 12, 3, height, p);
        band.Fill([](int x, int y, int k) { return uint8_t(90 + 3 * x + y + 20 * k); });
        ASSERT_EQ(band.Glass(kLeaded), 0) << c.what;
        for (int y = 1; y < 11; ++y) {
            for (int x = 0; x < 8; ++x)
                for (int k = 0; k < 3; ++k) EXPECT_EQ(band.Out(x, y, k), band.In(x, y, k)) << c.what << " " << x;
            for (int x = 22; x < 29; ++x) {
                // On the plateau nothing is displaced and the highlight has faded: the pixel is the
                // input tinted by Leaded (0.4) through a path of Z = 655320 (just under 10.0).
                const Fix o = FixMul(655, FixFromInt(c.opacity));
                const Fix a = FixMul(-32768, FixMul(o + 65536, o + 65536) - 65536);
                const Fix Z = FixMul(655360, 65532);
                EXPECT_EQ(Z, 655320);
                const Fix T = FixExp(FixMul(a, FixDiv(FixSqrt(FixMul(Z, Z)), FixMul(FixFromInt(20), 13107))));
                for (int k = 0; k < 3; ++k) {
                    Fix expected = FixMul(T + FixMul(65536 - T, 26214), band.In(x, y, k) * 256);
                    EXPECT_EQ(band.Out(x, y, k), BevelClamp(expected)) << c.what << " " << x;
                }
            }
        }
    }
    // Opacity 100 gives the absorption -0.5 x ((1 + 0.9995)^2 - 1).
    const Fix o = FixMul(655, FixFromInt(100));
    EXPECT_EQ(FixMul(-32768, FixMul(o + 65536, o + 65536) - 65536), -98232);
}

TEST(Glass, TintDeepensWithThePathThroughTheGlass) {
    BevelParams p = Settings(0, 40, 135, 50);
    p.opacity = 100;
    // Two plateaus: full height on the left, half height on the right.
    Band band(40, 6, 3, [](int x, int) { return x < 20 ? 65532 : 32768; }, p);
    band.Fill([](int, int, int) { return uint8_t(200); });
    ASSERT_EQ(band.Glass(kLeaded), 0);
    EXPECT_LT(band.Out(5, 3), band.Out(35, 3));
    EXPECT_LT(band.Out(35, 3), 200);
}

TEST(Glass, ASampleBeyondTheRightEdgeComesFromTheLastColumn) {
    BevelParams p = Settings(0, 40, 135, 50);
    p.refraction = 100;
    p.opacity = 0;
    // Height rising steeply towards the right edge pushes samples past it.
    Band band(12, 8, 3, [](int x, int) { return x < 6 ? 0 : (x - 5) * 10923; }, p);
    band.Fill([](int x, int, int) { return uint8_t(x == 11 ? 250 : 10); });
    ASSERT_EQ(band.Glass(kLeaded), 0);
    EXPECT_EQ(band.Out(10, 4), 250);
    EXPECT_EQ(band.Out(9, 4), 250);
}

TEST(Glass, PaintTintsEachPlaneWithItsOwnByteOfTheHostColour) {
    BevelParams p = Settings(0, 40, 135, 50);
    p.opacity = 100;
    // An RGB host colour red (bytes 200, 20, 10 in plane order) tints a grey plateau red.
    Band rgb(10, 6, 3, [](int, int) { return 65532; }, p);
    rgb.Fill([](int, int, int) { return uint8_t(160); });
    const Fix red[3] = {200 * 256, 20 * 256, 10 * 256};
    ASSERT_EQ(rgb.Glass(red), 0);
    EXPECT_GT(rgb.Out(5, 3, 0), rgb.Out(5, 3, 1));
    EXPECT_GT(rgb.Out(5, 3, 1), rgb.Out(5, 3, 2));
    // A grey image: a white paint colour (byte 0) leaves it almost as it was.
    Band grey(10, 6, 1, [](int, int) { return 65532; }, p);
    grey.Fill([](int, int, int) { return uint8_t(160); });
    const Fix white[3] = {255 * 256, 0, 0};
    ASSERT_EQ(grey.Glass(white), 0);
    EXPECT_GE(grey.Out(5, 3), 158);
}

TEST(Glass, FourPlanesAreLeftUnwritten) {
    Band band(10, 6, 4, [](int x, int) { return x * 6000; }, Settings(60, 40, 135, 50));
    band.Fill([](int, int, int) { return uint8_t(77); });
    ASSERT_EQ(band.Glass(kLeaded), 0);
    for (uint8_t v : band.out) EXPECT_EQ(v, 0xAB);
}

}  // namespace
