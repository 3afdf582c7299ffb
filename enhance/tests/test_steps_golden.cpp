// Golden-image runs of this build's module through the host program's
// library: the automatic pass on the host's sample picture must give the
// same pixels whether the host hands the whole area at once, in 64-row
// bands, or in bands with a changing row stride, and the fine-tune
// application of the analysed values on an in-memory copy must give them too.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>

#include "enhance_params.h"
#include "filter_api.h"
#include "finetune.h"
#include "host.h"
#include "pixel_access.h"

namespace {

std::string ModulePath() {
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string dir(path, n);
    dir = dir.substr(0, dir.find_last_of("\\/") + 1);
    return dir + ENHANCE_GOLDEN_MODULE;
}

fhost::Mode BuildMode() {
    return enhance_build::kIsGrey ? fhost::Mode::Grey : enhance_build::kIsRGB ? fhost::Mode::RGB : fhost::Mode::CMYK;
}

uint64_t Fnv1a(const std::vector<uint8_t>& bytes) {
    uint64_t h = 1469598103934665603ull;
    for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
    return h;
}

// Analysed values and pixel hash of "every step at 150 dpi" on the host's
// 640 x 480 sample picture, per build (RGB, grey, CMYK). The CMYK build works
// on the pixels as the host hands them (inverted, 255 = no ink); its black and
// white points, gamma and noise are worked out in test_cmyk_host.cpp.
struct Golden {
    uint16_t levels;
    int16_t gamma, saturationGamma;
    int32_t acutance;
    int16_t noise;
    uint64_t hash;
};
const Golden kGolden[3] = {
    {0xd029, 90, 110, 241, 49, 0x4237210304d3d0feull},
    {0xd029, 90, 100, 233, 48, 0xd6474aded662ce95ull},
    {0xcf28, 91, 111, 247, 99, 0xbd8e6032d40b1107ull},
};

struct Hints {
    int16_t contrast, brightness, sharpness, saturation, despeckle;
};

// The hints a run uses are set at the first abort poll of the continue
// selector: after the prepare selector has loaded the remembered ones and
// before the pass reads them. Nothing is written to the registry.
struct HintHook {
    fhost::FilterInfo* filter = nullptr;
    const Hints* hints = nullptr;
    bool set = false;
    long polls = 0;
    long abortFrom = -1;  // answer true from this poll on (-1: never)
    bool operator()() {
        const long n = polls++;
        if (!set && hints && filter->data) {
            auto* p = reinterpret_cast<EnhanceParams*>(filter->data);
            p->contrast = hints->contrast;
            p->brightness = hints->brightness;
            p->sharpness = hints->sharpness;
            p->saturation = hints->saturation;
            p->despeckle = hints->despeckle;
            set = true;
        }
        return abortFrom >= 0 && n >= abortFrom;
    }
};

struct HostRun {
    fhost::Image image;
    fhost::RunResult result;
    EnhanceParams params;
};

HostRun RunThroughHost(fhost::PluginModule& module, const fhost::Image& source, const Hints* hints,
                       bool advanceState, bool varyPadding) {
    fhost::FilterInfo& filter = module.filters().at(0);
    HostRun run{source, {}, {}};
    fhost::RunOptions options;
    options.advanceState = advanceState;
    if (varyPadding) options.rowPadding = [](int n) { return (n * 29) % 67; };
    HintHook hook{&filter, hints};
    options.abort = [&hook]() { return hook(); };
    run.result = fhost::RunFilter(module, filter, run.image, options);
    EXPECT_NE(filter.data, 0);
    if (filter.data) std::memcpy(&run.params, reinterpret_cast<void*>(filter.data), sizeof(EnhanceParams));
    return run;
}

// The analysed values applied without analysis to a memory copy of the pixels
// as the host hands them (CMYK inverted), answered as the host keeps them.
std::vector<uint8_t> FineTuneInMemory(const fhost::Image& source, const EnhanceParams& analysed) {
    const int bpp = enhance_build::kBytesPerPixel;
    const int gap = 3;
    const int rowBytes = source.width * bpp + gap;
    std::vector<uint8_t> buf(static_cast<size_t>(rowBytes) * source.height);
    fhost::Image handed = source;
    fhost::ToInterfaceForm(handed);
    for (int y = 0; y < source.height; ++y)
        std::memcpy(&buf[static_cast<size_t>(y) * rowBytes], handed.row(y), source.rowBytes());
    MemoryImage mem{buf.data(), gap, source.height, static_cast<uint32_t>(source.width), rowBytes};
    FilterRecord record;
    std::memset(&record, 0, sizeof record);
    record.filterRect = Rect16{0, 0, static_cast<int16_t>(source.height), static_cast<int16_t>(source.width)};
    record.imageMode = static_cast<int16_t>(enhance_build::kImageMode);
    EnhanceParams p = analysed;
    p.filterRecord = &record;
    p.processing = 0;
    p.banded = 0;
    p.result = 0;
    ApplyFineTune(&mem, &p);
    EXPECT_EQ(p.noise, analysed.noise);
    std::vector<uint8_t> out;
    out.reserve(source.pixels.size());
    for (int y = 0; y < source.height; ++y)
        out.insert(out.end(), &buf[static_cast<size_t>(y) * rowBytes], &buf[static_cast<size_t>(y) * rowBytes] + source.rowBytes());
    if (enhance_build::kIsCMYK) fhost::InvertBytes(out.data(), out.size());
    return out;
}

TEST(GoldenImage, WholeBandedAndInMemoryAgree) {
    std::string error;
    auto module = fhost::PluginModule::Load(ModulePath(), error);
    ASSERT_TRUE(module) << error;
    ASSERT_EQ(module->filters().size(), 1u);

    const Hints defaults{3, 4, 3, 4, 1};     // the initial choices
    const Hints everything{4, 5, 5, 6, 2};   // "Snappy", "Midtone Emphasis", "Extra Hard", "High", "Overall"
    const Hints darkOnly{2, 2, 2, 2, 3};     // "Soft", "Deeper Shadows", "Soft", "Low", "Dark Tones only"
    struct Case { const char* name; const Hints* hints; double dpi; bool golden; } cases[] = {
        {"remembered choices at 72 dpi", nullptr, 72, false},
        {"every step at 72 dpi", &everything, 72, false},
        {"every step at 150 dpi", &everything, 150, true},
        {"every step at 400 dpi", &everything, 400, false},
        {"dark tones at 300 dpi", &darkOnly, 300, false},
        {"initial choices at 320 dpi", &defaults, 320, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 640 x 480 is banded in every build when the host offers advanceState.
        fhost::Image source = fhost::GenerateSample(640, 480, BuildMode());
        source.hres = source.vres = c.dpi;
        const HostRun whole = RunThroughHost(*module, source, c.hints, false, false);
        const HostRun banded = RunThroughHost(*module, source, c.hints, true, false);
        const HostRun padded = RunThroughHost(*module, source, c.hints, true, true);
        ASSERT_EQ(whole.result.result, 0) << whole.result.hostError;
        ASSERT_EQ(banded.result.result, 0) << banded.result.hostError;
        ASSERT_EQ(padded.result.result, 0) << padded.result.hostError;
        EXPECT_EQ(whole.result.advanceCalls, 0);
        EXPECT_GT(banded.result.advanceCalls, 8);

        EXPECT_NE(whole.image.pixels, source.pixels);
        EXPECT_EQ(whole.image.pixels, banded.image.pixels);
        EXPECT_EQ(whole.image.pixels, padded.image.pixels);
        EXPECT_EQ(FineTuneInMemory(source, whole.params), whole.image.pixels);

        // The analysis finds the same values in every mode.
        for (const HostRun* r : {&banded, &padded}) {
            EXPECT_EQ(r->params.levels, whole.params.levels);
            EXPECT_EQ(r->params.gamma, whole.params.gamma);
            EXPECT_EQ(r->params.saturationGamma, whole.params.saturationGamma);
            EXPECT_EQ(r->params.acutance, whole.params.acutance);
            EXPECT_EQ(r->params.sharpenAmount, whole.params.sharpenAmount);
            EXPECT_EQ(r->params.sharpenRadius, whole.params.sharpenRadius);
            EXPECT_EQ(r->params.sharpenThreshold, whole.params.sharpenThreshold);
            EXPECT_EQ(r->params.noise, whole.params.noise);
        }
        const EnhanceParams& p = whole.params;
        if (c.hints == &everything) {
            EXPECT_EQ(p.sharpenRadius, c.dpi < 100 ? 1 : c.dpi < 320 ? 2 : 3);
            EXPECT_GT(p.sharpenAmount, 15);
            EXPECT_GT(p.noise, 0);
            EXPECT_EQ(p.despeckleAmount, p.gamma >> 2);
        }
        if (!enhance_build::kHasSaturation) {
            EXPECT_EQ(p.saturationGamma, 100);
        }
        if (c.golden) {
            // The pinned result of this build (the line printed below gives the values).
            const Golden& g = kGolden[enhance_build::kIsGrey ? 1 : enhance_build::kIsRGB ? 0 : 2];
            EXPECT_EQ(p.levels, g.levels);
            EXPECT_EQ(p.gamma, g.gamma);
            EXPECT_EQ(p.saturationGamma, g.saturationGamma);
            EXPECT_EQ(p.acutance, g.acutance);
            EXPECT_EQ(p.noise, g.noise);
            EXPECT_EQ(Fnv1a(whole.image.pixels), g.hash);
        }
        std::printf("[ golden ] %s: levels %04x gamma %d sat %d acutance %d amount %d radius %d threshold %d "
                    "noise %d hash %016llx\n",
                    c.name, p.levels, p.gamma, p.saturationGamma, p.acutance, p.sharpenAmount, p.sharpenRadius,
                    p.sharpenThreshold, p.noise, static_cast<unsigned long long>(Fnv1a(whole.image.pixels)));
    }
}

// The host's abort in the middle of the pass: the run answers 1 (user
// cancel), progress never goes back nor past its total, and the image holds
// a consistent state: every row that the abort stopped short of keeps what the
// earlier steps left.
TEST(GoldenImage, AbortThroughTheHostStopsCleanly) {
    std::string error;
    auto module = fhost::PluginModule::Load(ModulePath(), error);
    ASSERT_TRUE(module) << error;
    fhost::FilterInfo& filter = module->filters().at(0);
    const Hints everything{4, 5, 5, 6, 2};
    const fhost::Image source = fhost::GenerateSample(640, 480, BuildMode());
    for (bool advance : {false, true}) {
        for (long abortFrom : {1L, 300L, 900L, 1500L}) {  // a whole grey run polls about 2000 times
            SCOPED_TRACE(std::string(advance ? "banded" : "whole") + " abort at poll " + std::to_string(abortFrom));
            fhost::Image image = source;
            fhost::RunOptions options;
            options.advanceState = advance;
            HintHook hook{&filter, &everything};
            hook.abortFrom = abortFrom;
            options.abort = [&hook]() { return hook(); };
            std::vector<std::pair<int32_t, int32_t>> progress;
            options.progress = [&](int32_t done, int32_t total) { progress.emplace_back(done, total); };
            const fhost::RunResult r = fhost::RunFilter(*module, filter, image, options);
            EXPECT_EQ(r.result, 1) << r.hostError;
            for (size_t i = 0; i < progress.size(); ++i) {
                EXPECT_LE(progress[i].first, progress[i].second);
                if (i) {
                    EXPECT_GE(progress[i].first, progress[i - 1].first);
                }
            }
            // Stopped before the end: fewer progress reports than a full run makes.
            EXPECT_LT(static_cast<long>(progress.size()), 5 * 480);
            // Up to poll 480 the tone analysis reads the histogram: nothing is written yet.
            if (abortFrom <= 300) {
                EXPECT_EQ(image.pixels, source.pixels);
            } else {
                EXPECT_NE(image.pixels, source.pixels);
            }
        }
    }
}

}  // namespace
