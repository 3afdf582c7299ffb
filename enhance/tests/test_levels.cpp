// Tone step: stretch table, gamma estimate, black and white points, tone table and its application.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "enhance_test_host.h"
#include "levels.h"

namespace {
constexpr int kBpp = enhance_build::kBytesPerPixel;
}

TEST(StretchTable, WorkedValues) {
    uint8_t s[256];
    BuildStretchTable(10, 245, s);  // step = 0xFF0000 / 235 = 71113
    EXPECT_EQ(s[0], 0);
    EXPECT_EQ(s[9], 0);
    EXPECT_EQ(s[10], 1);
    EXPECT_EQ(s[244], 254);
    EXPECT_EQ(s[245], 255);
    EXPECT_EQ(s[255], 255);
    for (int i = 11; i < 256; ++i) ASSERT_GE(s[i], s[i - 1]) << i;

    BuildStretchTable(0, 255, s);  // step 65536: every level below 255 moves one up
    for (int i = 0; i < 255; ++i) ASSERT_EQ(s[i], i + 1) << i;
    EXPECT_EQ(s[255], 255);
}

TEST(GammaEstimate, WorkedValues) {
    struct Case { double shadows, mids, weight; int16_t expected; };
    const Case cases[] = {
        {1.0, 0.0, 2.0, 300},   // all shadows: 3.0
        {0.0, 1.0, 0.5, 50},    // all mid-tones: 0.333 -> 33, clamped
        {0.25, 0.5, 1.0, 108},  // 1.0833
        {0.7, 0.2, 0.0, 100},   // weight 0
        {0.0, 0.0, 1.0, 100},
        {0.0, 0.2, 1.0, 93},    // 1 - 0.0667
        {0.9, 0.0, 2.0, 280},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EstimateGamma(c.shadows, c.mids, c.weight), c.expected)
            << c.shadows << " " << c.mids << " " << c.weight;
}

TEST(AnalyzeLevels, BlackAndWhitePointsFromTheHistogram) {
    // One luminance level 100: "Snappy" (strength 1) has no range, "Soft" (0.5) gives 50 and 177.
    uint64_t flat[256] = {};
    flat[100] = 5000;
    int16_t black = 0, white = 255, gamma = 100;
    EXPECT_EQ(AnalyzeLevelsHistogram(flat, 5000, 0.25, 0.25, 1.0, 1.0, &black, &white, &gamma), kLevelsUnusable);
    EXPECT_EQ(black, 0);
    EXPECT_EQ(white, 255);
    EXPECT_EQ(gamma, 100);
    EXPECT_EQ(AnalyzeLevelsHistogram(flat, 5000, 0.25, 0.25, 0.5, 1.0, &black, &white, &gamma), kLevelsOk);
    EXPECT_EQ(black, 50);
    EXPECT_EQ(white, 177);

    // N = 1000 and 0.25 %: two pixels are clipped at each end.
    uint64_t h[256] = {};
    h[3] = 1;
    h[5] = 1;
    h[7] = 1;
    h[128] = 994;
    h[240] = 1;
    h[250] = 1;
    h[252] = 1;
    black = 0, white = 255, gamma = 100;
    ASSERT_EQ(AnalyzeLevelsHistogram(h, 1000, 0.25, 0.25, 1.0, 0.0, &black, &white, &gamma), kLevelsOk);
    EXPECT_EQ(black, 5);
    EXPECT_EQ(white, 250);
    EXPECT_EQ(gamma, 100);

    // Nothing to clip and weight 0: the caller's values stay.
    black = 7, white = 200, gamma = 150;
    ASSERT_EQ(AnalyzeLevelsHistogram(h, 1000, 0.0, 0.0, 0.0, 0.0, &black, &white, &gamma), kLevelsOk);
    EXPECT_EQ(black, 7);
    EXPECT_EQ(white, 200);
    EXPECT_EQ(gamma, 150);

    // Strength 0 gives 0 and 255 whatever the histogram; the weight still measures a gamma.
    // All pixels at level 20: stretched to 21, all shadows -> 1 + 2 x 1 = 3.0 with weight 2.
    uint64_t dark[256] = {};
    dark[20] = 400;
    ASSERT_EQ(AnalyzeLevelsHistogram(dark, 400, 0.0, 0.0, 0.0, 2.0, &black, &white, &gamma), kLevelsOk);
    EXPECT_EQ(black, 0);
    EXPECT_EQ(white, 255);
    EXPECT_EQ(gamma, 300);
}

TEST(LevelsLut, IdentityForUnusableInput) {
    uint8_t t[256];
    for (auto args : {std::array<uint16_t, 3>{0, 255, 0}, std::array<uint16_t, 3>{200, 100, 100},
                      std::array<uint16_t, 3>{100, 100, 100}, std::array<uint16_t, 3>{0, 300, 100}}) {
        BuildLevelsLut(args[0], args[1], args[2], t);
        for (int i = 0; i < 256; ++i) ASSERT_EQ(t[i], i) << args[0] << " " << args[1] << " " << args[2];
    }
}

TEST(LevelsLut, PowerCurveThenStretch) {
    uint8_t t[256];
    // Black 0, white 255, gamma 100 is not the identity: the stretch moves levels up by one,
    // the running sum of 1/255 sometimes lands just below the level.
    BuildLevelsLut(0, 255, 100, t);
    EXPECT_EQ(t[0], 1);
    EXPECT_EQ(t[255], 255);
    bool identity = true;
    for (int i = 0; i < 256; ++i) {
        identity &= t[i] == i;
        ASSERT_TRUE(t[i] == i || t[i] == i + 1) << i;
    }
    EXPECT_FALSE(identity);

    // Reference computed here the same way: y = 255 x^(1/g), x a running sum of 1/255.
    // (LevelsPow stands for pow so that both targets agree; its accuracy is checked below.)
    for (uint16_t gamma : {50, 80, 108, 150, 300}) {
        BuildLevelsLut(10, 245, gamma, t);
        uint8_t s[256];
        BuildStretchTable(10, 245, s);
        double x = 0.0;
        for (int i = 0; i < 256; ++i) {
            double y = 255.0 * LevelsPow(x, 1.0 / (gamma * 0.01));
            y = y > 255.0 ? 255.0 : (y <= 0.0 ? 0.0 : y);
            ASSERT_EQ(t[i], s[static_cast<int>(y)]) << "gamma " << gamma << " level " << i;
            x += 1.0 / 255.0;
        }
        if (gamma > 100) {
            EXPECT_GT(t[128], s[128]) << "larger gamma brightens";
        } else if (gamma < 100) {
            EXPECT_LT(t[128], s[128]);
        }
    }
}

TEST(ApplyLevels, SameTableOnEveryChannelWholeBandedAndInMemory) {
    const TestImage src = MakeTestImage(1200, 260, 0, 255, 5);
    uint8_t t[256];
    BuildLevelsLut(10, 245, 130, t);
    TestImage expected = src;
    for (uint8_t& v : expected.pixels) v = t[v];

    for (bool banded : {false, true}) {
        TestImage img = src;
        FakeHost host(&img);
        host.offerAdvanceState = banded;
        ASSERT_EQ(host.Call(2), 0);
        ASSERT_EQ(host.Call(3), 0);
        host.Deliver();
        ASSERT_EQ(host.Params()->banded, banded ? 1 : 0);
        EXPECT_EQ(ApplyLevels(10, 245, 130, nullptr, host.Params()), 0);
        host.TakeBack();
        EXPECT_TRUE(img == expected) << (banded ? "banded" : "whole");
    }
    TestImage img = src;
    FakeHost host(&img);
    ASSERT_EQ(host.Call(2), 0);
    ASSERT_EQ(host.Call(3), 0);
    MemoryImage m{img.pixels.data(), 0, img.height, static_cast<uint32_t>(img.width), img.width * kBpp};
    EXPECT_EQ(ApplyLevels(10, 245, 130, &m, host.Params()), 0);
    EXPECT_TRUE(img == expected) << "memory";
}

TEST(ApplyChannelLuts, OneTablePerChannel) {
    TestImage img = MakeTestImage(40, 30);
    const TestImage src = img;
    uint8_t tables[4][256];
    for (int c = 0; c < 4; ++c)
        for (int i = 0; i < 256; ++i) tables[c][i] = static_cast<uint8_t>((i * (c + 2) + c * 17) & 0xFF);
    const uint8_t* ptrs[4] = {tables[0], tables[1], tables[2], tables[3]};
    FakeHost host(&img);
    ASSERT_EQ(host.Call(2), 0);
    MemoryImage m{img.pixels.data(), 0, img.height, static_cast<uint32_t>(img.width), img.width * kBpp};
    host.Params()->filterRecord = &host.record;
    ASSERT_EQ(ApplyChannelLuts(ptrs, &m, host.Params()), 0);
    for (size_t i = 0; i < img.pixels.size(); ++i)
        ASSERT_EQ(img.pixels[i], tables[i % kBpp][src.pixels[i]]) << i;
}

TEST(AnalyzeLevels, OnAnImageWithFewDarkAndLightPixels) {
    // Mid-grey image with a thin dark and light border: the clip finds the interior's range.
    TestImage img = MakeFlatImage(100, 100, 0);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) {
            const uint8_t v = static_cast<uint8_t>(60 + (x + y) * 130 / 198);
            std::memset(img.At(x, y), v, kBpp);
        }
    FakeHost host(&img);
    ASSERT_EQ(host.Call(2), 0);
    ASSERT_EQ(host.Call(3), 0);
    host.Deliver();
    int16_t black = 0, white = 255, gamma = 100;
    ASSERT_EQ(AnalyzeLevels(0.25, 0.25, 1.0, 1.0, &black, &white, &gamma, nullptr, host.Params()), kLevelsOk);
    uint64_t h[256] = {};
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) ++h[Luminance(img.At(x, y))];
    int16_t b2 = 0, w2 = 255, g2 = 100;
    ASSERT_EQ(AnalyzeLevelsHistogram(h, 10000, 0.25, 0.25, 1.0, 1.0, &b2, &w2, &g2), kLevelsOk);
    EXPECT_EQ(black, b2);
    EXPECT_EQ(white, w2);
    EXPECT_EQ(gamma, g2);
    EXPECT_GT(black, 0);
    EXPECT_LT(white, 255);
}

TEST(LevelsPow, AgreesWithThePowerFunction) {
    // Exact cases.
    EXPECT_EQ(LevelsPow(0.0, 0.5), 0.0);
    EXPECT_EQ(LevelsPow(1.0, 3.0), 1.0);
    EXPECT_EQ(LevelsPow(0.25, 1.0), 0.25);
    EXPECT_EQ(LevelsPow(0.3, 0.0), 1.0);
    // The exponents of gamma 0.01 .. 655.35 over the levels' running sums, and beyond 1.
    double worst = 0.0;
    for (int g = 1; g <= 65535; g += (g < 400 ? 1 : 97)) {
        const double e = 1.0 / (g * 0.01);
        double x = 0.0;
        for (int i = 0; i < 258; ++i) {
            const double expected = std::pow(x, e);
            const double got = LevelsPow(x, e);
            if (expected > 1e-300) worst = std::max(worst, std::fabs(got - expected) / expected);
            else ASSERT_LE(got, 1e-290) << x << " ^ " << e;
            x += 1.0 / 255.0;
        }
    }
    EXPECT_LT(worst, 1e-13);
    for (double x : {1e-30, 1e-10, 0.5, 0.999999, 2.0, 1000.0})
        for (double e : {0.003, 0.333, 2.0, 7.5})
            EXPECT_NEAR(LevelsPow(x, e) / std::pow(x, e), 1.0, 1e-13) << x << " ^ " << e;
}
