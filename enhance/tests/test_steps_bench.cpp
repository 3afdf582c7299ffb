// Micro benchmark of the enhancement steps of this build (no test framework):
// each step and the whole pass on a W x H image, on the whole image at once
// and in 64-row bands through a minimal in-process host.
//
//   enhance_steps_bench_<build> [width height [repeat]]     (default 6000 4000 3)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "despeckle.h"
#include "enhance_host.h"
#include "enhance_params.h"
#include "enhance_pass.h"
#include "filter_api.h"
#include "finetune.h"
#include "levels.h"
#include "pixel_access.h"
#include "saturation.h"
#include "sharpness.h"

namespace {

// Bytes per pixel of this build; every row offset in the host and in the picture generator is a
// pixel index times this value.
constexpr int kBpp = enhance_build::kBytesPerPixel;

// The document and a host that hands out the filter area whole or band by band.
struct BenchHost {
    int width = 0, height = 0;
    // Holds the whole image, so the offset of pixel (x, y) is (y x width + x) x kBpp.
    std::vector<uint8_t> doc;      // width x kBpp bytes a row
    // Holds a tightly packed copy of the lent rectangle; its row stride is the rectangle's width x
    // kBpp, with no padding.
    std::vector<uint8_t> buffer;   // the host's buffer for outRect
    // Marks the rectangle now lent to the step; while nothing is lent it stays all zero, so
    // TakeBack copies no rows.
    Rect16 held{};
    FilterRecord record{};
    EnhanceParams params{};

    // The host is reached through this static pointer because Advance and NoAbort are plain
    // function pointers with no context; Start sets it, so only one host can be in use at a time.
    static BenchHost* current;

    // Copies the previous band back before lending the rectangle the step asked for in outRect;
    // reversing the order would let Deliver overwrite the buffer before its edits reach doc.
    static OSErr Advance() {
        current->TakeBack();
        current->Deliver(current->record.outRect);
        return 0;
    }
    static Boolean NoAbort() { return false; }

    void Deliver(const Rect16& r) {
        // With 4 bytes a pixel, a 6000-wide rectangle gives 24000 bytes a row.
        const size_t rowBytes = static_cast<size_t>(r.right - r.left) * kBpp;
        record.outRowBytes = static_cast<int32_t>(rowBytes);
        buffer.resize(rowBytes * (r.bottom - r.top));
        for (int y = r.top; y < r.bottom; ++y)
            std::memcpy(&buffer[(y - r.top) * rowBytes], &doc[(static_cast<size_t>(y) * width + r.left) * kBpp], rowBytes);
        record.outData = buffer.data();
        held = r;
    }
    void TakeBack() {
        const size_t rowBytes = static_cast<size_t>(held.right - held.left) * kBpp;
        for (int y = held.top; y < held.bottom; ++y)
            std::memcpy(&doc[(static_cast<size_t>(y) * width + held.left) * kBpp], &buffer[(y - held.top) * rowBytes], rowBytes);
        // Clearing held makes a second TakeBack, such as Finish after the last Advance, copy
        // nothing.
        held = Rect16{};
    }

    // Sets up a run as the start selector does: whole area or bands.
    void Start(bool banded, const std::vector<uint8_t>& source) {
        current = this;
        // Restores the untouched picture on every run, so each timing starts from the same pixels.
        doc = source;
        std::memset(&record, 0, sizeof record);
        record.abortProc = &NoAbort;
        record.advanceState = &Advance;
        record.imageMode = enhance_build::kImageMode;
        // Sets 300 in 16.16 fixed point.
        record.imageHRes = 300 << 16;
        record.filterRect = Rect16{0, 0, static_cast<int16_t>(height), static_cast<int16_t>(width)};
        EnhanceParamsSetInitial(&params);
        params.filterRecord = &record;
        params.processing = 1;
        params.banded = banded ? 1 : 0;
        params.bandShift = banded ? kBandShift : 0;
        params.currentBand = -1;
        held = Rect16{};
        // In whole mode the full area is lent before the step starts; in banded mode nothing is
        // lent until the step's first call to advanceState.
        if (!banded) Deliver(record.filterRect);
        // Sets fixed hints, so every RunAutoEnhance run makes the same choices.
        params.contrast = 4;
        params.brightness = 4;
        params.saturation = 4;
        params.sharpness = 3;
        params.despeckle = 2;
    }
    // Writes the last lent rectangle back into doc; it runs inside the timed span.
    void Finish() { TakeBack(); }
};
BenchHost* BenchHost::current = nullptr;

// Fine grain on smooth gradients, like a scanned photograph.
std::vector<uint8_t> MakePicture(int w, int h) {
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * kBpp);
    // Uses a fixed seed, so every run and build sees the same picture.
    uint32_t s = 12345;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < kBpp; ++c) {
                s = s * 1103515245u + 12345u;
                // The modulo keeps base within 30..219; with the noise of 0..16 added below,
                // values stay within 30..235 and never wrap a byte.
                const int base = 30 + ((x * (c + 2) / 37 + y * (4 - c % 3) / 23) % 190);
                px[(static_cast<size_t>(y) * w + x) * kBpp + c] = static_cast<uint8_t>(base + ((s >> 16) % 17));
            }
    return px;
}

struct Step {
    const char* name;
    std::function<void(EnhanceParams*)> run;
};

}  // namespace

int main(int argc, char** argv) {
    // The size is read only when both width and height are given; a lone width is ignored.
    const int width = argc > 2 ? std::atoi(argv[1]) : 6000;
    const int height = argc > 2 ? std::atoi(argv[2]) : 4000;
    // Repeat is at least 1, so t is never empty when front() and the median index are read.
    const int repeat = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
    // Computed in double so large sizes don't overflow int; 6000 x 4000 gives 24.0.
    const double mp = width * static_cast<double>(height) / 1e6;
    const std::vector<uint8_t> picture = MakePicture(width, height);

    BenchHost host;
    host.width = width;
    host.height = height;

    const Step steps[] = {
        {"histogram (tone analysis)", [](EnhanceParams* p) {
             int16_t b = 0, w = 255, g = 100;
             AnalyzeLevels(0.25, 0.25, 1.0, 1.0, &b, &w, &g, nullptr, p);
         }},
        {"ApplyLevels", [](EnhanceParams* p) { ApplyLevels(10, 245, 120, nullptr, p); }},
        {"AnalyzeSaturation", [](EnhanceParams* p) { AnalyzeSaturation(1.5, 0.5, nullptr, p); }},
        {"ApplySaturation", [](EnhanceParams* p) { ApplySaturation(1.1, nullptr, p); }},
        {"MeasureSharpness", [](EnhanceParams* p) { MeasureSharpness(nullptr, p); }},
        {"UnsharpMask3x3", [](EnhanceParams* p) { UnsharpMask3x3(100, 1, nullptr, p); }},
        {"UnsharpMask5x5", [](EnhanceParams* p) { UnsharpMask5x5(100, 1, nullptr, p); }},
        {"UnsharpMask7x7", [](EnhanceParams* p) { UnsharpMask7x7(100, 1, nullptr, p); }},
        {"Despeckle", [](EnhanceParams* p) { Despeckle(0, 255, 25, nullptr, p); }},
        {"RunAutoEnhance (every step, 5x5)", [](EnhanceParams* p) { RunAutoEnhance(nullptr, p); }},
        {"ApplyFineTune (every step, 5x5)", [](EnhanceParams* p) {
             // Packs 10 and 245 into one value, with 245 in the high byte.
             p->levels = 10 + 256 * 245;
             p->gamma = 120;
             p->saturationGamma = 110;
             p->sharpenAmount = 100;
             p->sharpenRadius = 2;
             p->sharpenThreshold = 1;
             p->despeckleAmount = 30;
             ApplyFineTune(nullptr, p);
         }},
    };

    std::printf("%s build, %d x %d (%.1f MP), best and median of %d\n",
                enhance_build::kIsGrey ? "grey" : enhance_build::kIsRGB ? "RGB" : "CMYK", width, height, mp, repeat);
    std::printf("%-36s %10s %10s %10s %10s\n", "step", "whole s", "MP/s", "banded s", "MP/s");
    for (const Step& step : steps) {
        // Builds without saturation skip both saturation steps by matching on their names.
        if (!enhance_build::kHasSaturation && std::strstr(step.name, "Saturation")) continue;
        double best[2], median[2];
        for (int banded = 0; banded < 2; ++banded) {
            std::vector<double> t;
            for (int r = 0; r < repeat; ++r) {
                // Setup, including the whole-mode copy out, stays outside the timed span.
                host.Start(banded != 0, picture);
                const auto t0 = std::chrono::steady_clock::now();
                step.run(&host.params);
                host.Finish();
                const auto t1 = std::chrono::steady_clock::now();
                t.push_back(std::chrono::duration<double>(t1 - t0).count());
                if (host.params.result != 0) std::printf("  (result %d)\n", host.params.result);
            }
            std::sort(t.begin(), t.end());
            best[banded] = t.front();
            // With 3 runs this is the middle value at index 1; with an even count it is the upper
            // of the two middle ones.
            median[banded] = t[t.size() / 2];
        }
        // MP/s divides megapixels by the best time, so 24 MP in 0.5 s prints 48.0.
        std::printf("%-36s %10.3f %10.1f %10.3f %10.1f   (median %.3f / %.3f)\n", step.name, best[0], mp / best[0],
                    best[1], mp / best[1], median[0], median[1]);
    }
    return 0;
}
