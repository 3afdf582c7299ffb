// BrantCMY as a host runs it: the host hands CMYK inverted (255 = no ink) and keeps ink amounts in
// its files. The numbers the CMYK build must find are worked out here from the tone and despeckle
// rules and the CMYK luminance, on the pixels the host hands over, and compared with what the module
// finds: the black and white points and gamma of the host's sample picture, the share of pixels the
// despeckle step replaces and the pixels it leaves, and the tone points of a picture of known inks,
// which the Report shows as levels and Fine Tune as ink percentages.
#include <gtest/gtest.h>
#include <windows.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "enhance_params.h"
#include "host.h"

namespace {

std::string ModulePath() {
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string dir(path, n);
    return dir.substr(0, dir.find_last_of("\\/") + 1) + "BrantCMY.8bf";
}

// Luminance of a pixel as the host hands it: (((77 c0 + 151 c1 + 28 c2) >> 8) x c3) >> 8.
int Luminance(const uint8_t* p) { return (((77 * p[0] + 151 * p[1] + 28 * p[2]) >> 8) * p[3]) >> 8; }

// The buffer the filter sees for an image of ink amounts.
std::vector<uint8_t> AsHanded(const fhost::Image& inks) {
    std::vector<uint8_t> b = inks.pixels;
    for (auto& v : b) v = uint8_t(255 - v);
    return b;
}

struct Levels {
    int black = 0, white = 255, gamma = 100;
    bool ok = false;
};

// The tone analysis: clip dark % and light % of the luminance histogram, apply the strength, and
// estimate the gamma from the stretched histogram with the tone weight.
Levels AnalyzeLevels(const std::vector<uint8_t>& handed, double dark, double light, double strength, double weight) {
    const size_t n = handed.size() / 4;
    std::vector<double> h(256, 0);
    for (size_t i = 0; i < n; ++i) h[Luminance(&handed[4 * i])] += 1;
    const double darkCount = std::trunc(n * dark / 100), lightCount = std::trunc(n * light / 100);
    int lo = 0, hi = 255;
    if (darkCount > 0)
        for (double sum = 0; lo < 255 && (sum += h[lo]) < darkCount;) ++lo;
    if (lightCount > 0)
        for (double sum = 0; hi > 0 && (sum += h[hi]) < lightCount;) --hi;
    Levels r;
    r.black = int(lo * strength);
    r.white = int(255 - (255 - hi) * strength);
    if (r.black >= r.white || r.white > 255) return r;
    const int step = 0xFF0000 / (r.white - r.black);
    std::vector<double> h2(256, 0);
    for (int i = 0; i < 256; ++i) {
        const int s = i < r.black ? 0 : std::min(255, ((i - r.black + 1) * step) >> 16);
        h2[s] += h[i];
    }
    double shadows = 0, mids = 0;
    for (int i = 0; i < 64; ++i) shadows += h2[i];
    for (int i = 64; i < 192; ++i) mids += h2[i];
    shadows /= double(n);
    mids /= double(n);
    r.gamma = weight == 0 ? 100 : int16_t(int(100 * (1 + weight * shadows - mids / (3 * weight))));
    r.gamma = std::max(50, std::min(300, r.gamma));
    r.ok = true;
    return r;
}

// The despeckle step over a whole image as handed: a pixel of the luminance range whose 3 x 3
// neighbourhood is flat in any channel takes each channel's mean. Answers the percentage replaced.
int Despeckle(std::vector<uint8_t>& handed, int width, int height, int lower, int upper, int amount) {
    const std::vector<uint8_t> in = handed;
    const int t = amount * amount;
    int count = 0;
    for (int y = 1; y < height - 1; ++y)
        for (int x = 1; x < width - 1; ++x) {
            int mean[4];
            bool flat = false;
            for (int c = 0; c < 4; ++c) {
                int s = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) s += in[(size_t(y + dy) * width + x + dx) * 4 + c];
                mean[c] = (s >> 4) + (s >> 5) + (s >> 6) + (s >> 9);
                int var = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int d = in[(size_t(y + dy) * width + x + dx) * 4 + c] - mean[c];
                        var += d * d;
                    }
                flat = flat || var < t;
            }
            const int lum = Luminance(&in[(size_t(y) * width + x) * 4]);
            if (flat && lum >= lower && lum <= upper) {
                for (int c = 0; c < 4; ++c) handed[(size_t(y) * width + x) * 4 + c] = uint8_t(mean[c]);
                ++count;
            }
        }
    return int(unsigned(count) * 100u / unsigned(width * height));
}

struct Hints {
    int16_t contrast, brightness, sharpness, saturation, despeckle;
};

struct Outcome {
    fhost::Image image;  // ink amounts, as the host keeps them
    EnhanceParams params{};
    int16_t result = -1;
};

// One headless run through the host program's library with the given hints (set at the first abort
// poll, after the remembered ones were loaded and before the pass reads them).
Outcome RunWith(fhost::PluginModule& module, const fhost::Image& source, const Hints& hints) {
    fhost::FilterInfo& filter = module.filters().at(0);
    Outcome out{source};
    bool set = false;
    fhost::RunOptions options;
    options.abort = [&] {
        if (!set && filter.data) {
            auto* p = reinterpret_cast<EnhanceParams*>(filter.data);
            p->contrast = hints.contrast;
            p->brightness = hints.brightness;
            p->sharpness = hints.sharpness;
            p->saturation = hints.saturation;
            p->despeckle = hints.despeckle;
            set = true;
        }
        return false;
    };
    out.result = fhost::RunFilter(module, filter, out.image, options).result;
    if (filter.data) std::memcpy(&out.params, reinterpret_cast<void*>(filter.data), sizeof out.params);
    return out;
}

class CmykHost : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        module_ = fhost::PluginModule::Load(ModulePath(), error);
        ASSERT_TRUE(module_) << error;
    }
    std::unique_ptr<fhost::PluginModule> module_;
};

// "Snappy", "Midtone Emphasis", "Extra Hard", "High", and despeckle "Overall" or "Off".
const Hints kEverything{4, 5, 5, 6, 2};
const Hints kNoDespeckle{4, 5, 5, 6, 1};

TEST(CmykLuminance, WorkedValues) {
    struct Case { uint8_t p[4]; int luminance; } cases[] = {
        {{255, 255, 255, 255}, 254},  // no ink: paper white
        {{255, 255, 255, 0}, 0},      // full black ink
        {{0, 0, 0, 255}, 0},          // full cyan, magenta and yellow
        {{255, 255, 255, 51}, 50},    // black ink 204 (80 %)
        {{255, 255, 255, 204}, 203},  // black ink 51 (20 %)
    };
    for (const auto& c : cases) EXPECT_EQ(Luminance(c.p), c.luminance);
}

// The sample picture as ink amounts: the tone step finds its points on the luminance of the handed
// (inverted) pixels, like the RGB build on the same picture (black 41, white 208 there).
TEST_F(CmykHost, SamplePictureToneAndNoiseFollowFromTheHandedPixels) {
    fhost::Image source = fhost::GenerateSample(640, 480, fhost::Mode::CMYK);
    source.hres = source.vres = 150;
    const Levels want = AnalyzeLevels(AsHanded(source), 0.25, 0.25, 1.0, 1.5);
    ASSERT_TRUE(want.ok);
    EXPECT_EQ(want.black, 40);
    EXPECT_EQ(want.white, 207);
    EXPECT_EQ(want.gamma, 91);

    const Outcome full = RunWith(*module_, source, kEverything);
    ASSERT_EQ(full.result, 0);
    EXPECT_EQ(full.params.levels & 0xFF, want.black);
    EXPECT_EQ(full.params.levels >> 8, want.white);
    EXPECT_EQ(full.params.gamma, want.gamma);
    EXPECT_EQ(full.params.despeckleAmount, want.gamma >> 2);

    // The despeckle step is the last: it works on what the run without it leaves.
    const Outcome before = RunWith(*module_, source, kNoDespeckle);
    ASSERT_EQ(before.result, 0);
    EXPECT_EQ(before.params.levels, full.params.levels);
    std::vector<uint8_t> handed = AsHanded(before.image);
    const int noise = Despeckle(handed, 640, 480, 0, 255, want.gamma >> 2);
    // Separated CMYK leaves at least one of cyan, magenta and yellow without ink in every pixel:
    // that channel is flat (all 255 as handed) wherever the picture is smooth or its noise is grey,
    // so nearly every inner pixel counts as flat.
    EXPECT_EQ(noise, 99);
    EXPECT_EQ(full.params.noise, noise);
    EXPECT_TRUE(AsHanded(full.image) == handed) << "the run leaves the despeckled pixels";
}

// A picture of known black inks: 80 % on the left, 20 % on the right, with a colour stripe between
// whose luminance lies between them. With full-strength clipping the black point is the luminance of
// the 80 % area and the white point that of the 20 % area: 50 and 203 as levels (the Report's
// readouts), (255 - 50) x 100 / 255 = 80 % and (255 - 203) x 100 / 255 = 20 % as Fine Tune reads them.
TEST_F(CmykHost, TonePointsOfKnownInksReadAsThoseInks) {
    fhost::Image inks;
    ASSERT_TRUE(fhost::MakeImage(150, 60, fhost::Mode::CMYK, inks));
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 150; ++x) {
            uint8_t* p = inks.row(y) + 4 * x;
            const uint8_t stripe[3][4] = {{0, 0, 0, 204}, {51, 102, 153, 0}, {0, 0, 0, 51}};
            std::memcpy(p, stripe[x / 50], 4);
        }
    const Levels want = AnalyzeLevels(AsHanded(inks), 0.25, 0.25, 1.0, 1.0);
    EXPECT_EQ(want.black, 50);
    EXPECT_EQ(want.white, 203);
    const Outcome run = RunWith(*module_, inks, Hints{4, 4, 1, 1, 1});
    ASSERT_EQ(run.result, 0);
    const int black = run.params.levels & 0xFF, white = run.params.levels >> 8;
    EXPECT_EQ(black, 50);
    EXPECT_EQ(white, 203);
    EXPECT_EQ((255 - black) * 100 / 255, 80);
    EXPECT_EQ((255 - white) * 100 / 255, 20);
    // The stretch darkens the dark area and lightens the light one, in ink: more black ink on the
    // left, less on the right.
    EXPECT_GT(run.image.row(30)[4 * 10 + 3], 204);
    EXPECT_LT(run.image.row(30)[4 * 140 + 3], 51);
}

}  // namespace
