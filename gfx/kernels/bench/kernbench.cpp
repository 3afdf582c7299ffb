/*
 * kernbench - megapixels per second of the merge kernels on a 24-megapixel
 * image (6000 x 4000, one kernel call per row), with memcpy of the same
 * bytes as the yardstick for the plain copy.
 *
 *   gfx_kernels_bench [repeats]
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <functional>
#include <vector>

#include "gfx/core/engine.h"
#include "gfx/kernels/kernels.h"

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
constexpr double kMegapixels = kWidth * (double)kHeight / 1e6;

double BestSeconds(int repeats, const std::function<void()>& body)
{
    double best = 1e30;
    for (int r = 0; r < repeats; ++r) {
        auto t0 = std::chrono::steady_clock::now();
        body();
        auto t1 = std::chrono::steady_clock::now();
        double s = std::chrono::duration<double>(t1 - t0).count();
        if (s < best) best = s;
    }
    return best;
}

void Report(const char* name, double seconds)
{
    printf("%-44s %9.1f MP/s  (%.1f ms)\n", name, kMegapixels / seconds, seconds * 1e3);
}

} // namespace

int main(int argc, char** argv)
{
    int repeats = argc > 1 ? atoi(argv[1]) : 5;
    if (repeats < 1) repeats = 1;
    if (!EngineInit()) {
        fprintf(stderr, "engine start failed\n");
        return 1;
    }
    const size_t row3 = (size_t)kWidth * 3;
    std::vector<uint8_t> dst(row3 * kHeight), src(row3 * kHeight), weights(kWidth);
    for (size_t i = 0; i < src.size(); ++i) src[i] = (uint8_t)(i * 2654435761u >> 24);
    for (size_t i = 0; i < dst.size(); ++i) dst[i] = (uint8_t)(i * 40503u >> 8);
    for (int i = 0; i < kWidth; ++i) weights[i] = (uint8_t)(i * 7);
    WeightRecord wr{weights.data(), weights.data(), 200};
    FillOpRecord op{};
    op.colour.c[0] = 10;
    op.colour.c[1] = 200;
    op.colour.c[2] = 77;

    auto fillRows = [&](FillKernel k, WeightRecord* w) {
        return [&, k, w] {
            for (int y = 0; y < kHeight; ++y) k(&op, kWidth, dst.data() + y * row3, w);
        };
    };
    auto mergeRows = [&](ImageKernel k, WeightRecord* w) {
        return [&, k, w] {
            for (int y = 0; y < kHeight; ++y) k(nullptr, kWidth, dst.data() + y * row3, src.data() + y * row3, w);
        };
    };

    printf("24-megapixel image (%d x %d), 3-byte pixels, best of %d\n", kWidth, kHeight, repeats);
    Report("memcpy of the same bytes (yardstick)", BestSeconds(repeats, [&] {
               for (int y = 0; y < kHeight; ++y) memcpy(dst.data() + y * row3, src.data() + y * row3, row3);
           }));
    Report("memcpy, one call for the whole image", BestSeconds(repeats, [&] { memcpy(dst.data(), src.data(), dst.size()); }));
    Report("plain copy (image, mode 0)", BestSeconds(repeats, mergeRows(KernelImageRow(1, 24, MergeNormal, 0)[0], nullptr)));
    Report("plain copy, whole image in one run", BestSeconds(repeats, [&] {
               KernelImageRow(1, 24, MergeNormal, 0)[0](nullptr, kWidth * kHeight, dst.data(), src.data(), nullptr);
           }));
    Report("FillRow24 (plain fill)", BestSeconds(repeats, fillRows(&FillRow24, nullptr)));
    for (int p6 = 0; p6 < 2; ++p6) {
        const char* tag = p6 ? "P6" : "generic";
        char name[96];
        snprintf(name, sizeof name, "fill normal, one weight row (%s)", tag);
        Report(name, BestSeconds(repeats, fillRows(KernelFillRow(1, 24, MergeNormal, p6)[WeightRow], &wr)));
        snprintf(name, sizeof name, "fill normal, constant weight (%s)", tag);
        Report(name, BestSeconds(repeats, fillRows(KernelFillRow(1, 24, MergeNormal, p6)[WeightConstant], &wr)));
        snprintf(name, sizeof name, "image normal, one weight row (%s)", tag);
        Report(name, BestSeconds(repeats, mergeRows(KernelImageRow(1, 24, MergeNormal, p6)[WeightRow], &wr)));
        snprintf(name, sizeof name, "image normal, constant and two rows (%s)", tag);
        Report(name, BestSeconds(repeats, mergeRows(KernelImageRow(1, 24, MergeNormal, p6)[WeightConstantTwoRows], &wr)));
    }
    Report("image hue, plain", BestSeconds(repeats, mergeRows(KernelImageRow(1, 24, MergeHue, 0)[WeightNone], nullptr)));
    Report("image hue, one weight row", BestSeconds(repeats, mergeRows(KernelImageRow(1, 24, MergeHue, 0)[WeightRow], &wr)));
    Report("fill saturation, plain", BestSeconds(repeats, fillRows(KernelFillRow(1, 24, MergeSaturation, 0)[WeightNone], nullptr)));
    Report("image multiply, constant weight", BestSeconds(repeats, mergeRows(KernelImageRow(1, 24, MergeMultiply, 0)[WeightConstant], &wr)));
    EngineTerm();
    return 0;
}
