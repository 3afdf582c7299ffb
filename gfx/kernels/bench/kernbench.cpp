/*
 * kernbench - megapixels per second of the merge kernels on a 24-megapixel
 * image (6000 x 4000, one kernel call per row), with memcpy of the same
 * bytes as the yardstick for the plain copies.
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

// 6000 x 4000 pixels is 24 megapixels, the figure each rate is divided into.
constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
constexpr double kMegapixels = kWidth * (double)kHeight / 1e6;

int g_repeats = 5;

/* Best of the repeats, in megapixels per second. */
void Measure(const char* name, const std::function<void(int y)>& row)
{
    double best = 1e30;
    for (int r = 0; r < g_repeats; ++r) {
        auto t0 = std::chrono::steady_clock::now();
        // One timed pass calls the row callback once for each of the kHeight rows.
        for (int y = 0; y < kHeight; ++y) row(y);
        auto t1 = std::chrono::steady_clock::now();
        double s = std::chrono::duration<double>(t1 - t0).count();
        if (s < best) best = s;
    }
    // The rate comes from the fastest repeat, which keeps one-off stalls out of the result.
    printf("  %-46s %9.1f MP/s  (%.1f ms)\n", name, kMegapixels / best, best * 1e3);
}

} // namespace

int main(int argc, char** argv)
{
    // atoi returns 0 for a non-numeric argument; the clamp below then raises that to one repeat.
    g_repeats = argc > 1 ? atoi(argv[1]) : 5;
    if (g_repeats < 1) g_repeats = 1;
    if (!EngineInit()) {
        fprintf(stderr, "engine start failed\n");
        return 1;
    }
    // The buffers are sized for 4-byte pixels so every family fits. The 3-byte and 1-byte families
    // use their own narrower row stride inside the same buffers.
    const size_t maxRow = (size_t)kWidth * 4;
    std::vector<uint8_t> dst(maxRow * kHeight), src(maxRow * kHeight), weights(kWidth);
    // The index is multiplied by a constant and its upper bits are kept, so source and destination
    // hold varied bytes rather than uniform data.
    for (size_t i = 0; i < src.size(); ++i) src[i] = (uint8_t)(i * 2654435761u >> 24);
    for (size_t i = 0; i < dst.size(); ++i) dst[i] = (uint8_t)(i * 40503u >> 8);
    // i * 7 wraps modulo 256, so the weights cycle through every byte value across the row.
    for (int i = 0; i < kWidth; ++i) weights[i] = (uint8_t)(i * 7);
    // Both weight pointers name the same row, so the two-row variant reads that one row twice.
    WeightRecord wr{weights.data(), weights.data(), 200};
    FillOpRecord op{};
    op.colour.c[0] = 10;
    op.colour.c[1] = 200;
    op.colour.c[2] = 77;
    op.colour.c[3] = 31;

    printf("24-megapixel image (%d x %d), one call per row, best of %d\n", kWidth, kHeight, g_repeats);
    // type, bits and bytes select the kernels and the row stride; hsb marks the family whose hue
    // and saturation kernels are also timed.
    struct Family {
        const char* title;
        int type, bits, bytes;
        bool hsb;
    } families[] = {{"3-byte colour pixels", 1, 24, 3, true},
                    {"4-byte CMYK pixels", 3, 32, 4, false},
                    {"1-byte grey pixels", 5, 8, 1, false}};
    for (const Family& f : families) {
        const size_t row = (size_t)kWidth * f.bytes;
        uint8_t* D = dst.data();
        const uint8_t* S = src.data();
        printf("%s\n", f.title);
        Measure("memcpy of the same bytes (yardstick)", [&](int y) { memcpy(D + y * row, S + y * row, row); });
        // p6 0 selects the generic kernels and 1 the P6 ones. The plain mode-0 copy and fill run
        // only on the generic pass, so each is timed once per family.
        for (int p6 = 0; p6 < 2; ++p6) {
            const FillKernel* fill = KernelFillRow(f.type, f.bits, MergeNormal, p6);
            const ImageKernel* image = KernelImageRow(f.type, f.bits, MergeNormal, p6);
            const char* tag = p6 ? "P6" : "generic";
            char name[96];
            if (!p6) {
                // The plain copy gets no op record and no weights.
                Measure("plain copy (mode 0)", [&](int y) { image[WeightNone](nullptr, kWidth, D + y * row, S + y * row, nullptr); });
                Measure("plain fill (mode 0)", [&](int y) { fill[WeightNone](&op, kWidth, D + y * row, nullptr); });
            }
            snprintf(name, sizeof name, "fill normal, one weight row (%s)", tag);
            Measure(name, [&](int y) { fill[WeightRow](&op, kWidth, D + y * row, &wr); });
            snprintf(name, sizeof name, "fill normal, constant weight (%s)", tag);
            Measure(name, [&](int y) { fill[WeightConstant](&op, kWidth, D + y * row, &wr); });
            snprintf(name, sizeof name, "image normal, one weight row (%s)", tag);
            Measure(name, [&](int y) { image[WeightRow](nullptr, kWidth, D + y * row, S + y * row, &wr); });
            snprintf(name, sizeof name, "image normal, constant and two rows (%s)", tag);
            Measure(name, [&](int y) { image[WeightConstantTwoRows](nullptr, kWidth, D + y * row, S + y * row, &wr); });
        }
        if (f.hsb) {
            // Hue and saturation are fetched only with p6 0.
            const ImageKernel* hue = KernelImageRow(f.type, f.bits, MergeHue, 0);
            Measure("image hue, plain", [&](int y) { hue[WeightNone](nullptr, kWidth, D + y * row, S + y * row, nullptr); });
            Measure("image hue, one weight row", [&](int y) { hue[WeightRow](nullptr, kWidth, D + y * row, S + y * row, &wr); });
            const FillKernel* sat = KernelFillRow(f.type, f.bits, MergeSaturation, 0);
            Measure("fill saturation, plain", [&](int y) { sat[WeightNone](&op, kWidth, D + y * row, nullptr); });
        }
    }
    printf("channel kernels (3-byte source channel into 4-byte destination channel)\n");
    // The record is zero-initialised; only the two pixel sizes are set.
    MergeOpRecord chan{};
    chan.srcPixelBytes = 3;
    chan.dstPixelBytes = 4;
    const ImageKernel* channel = KernelChannelRow(MergeNormal, 2, 4, 3, 4);
    Measure("channel copy, plain", [&](int y) {
        // The +3 and +1 offsets pick a byte inside the first pixel of each row. Rows are stepped
        // by maxRow in the destination and by kWidth * 3 in the source.
        channel[WeightNone](&chan, kWidth, dst.data() + y * maxRow + 3, src.data() + y * kWidth * 3 + 1, nullptr);
    });
    Measure("channel normal, one weight row", [&](int y) {
        channel[WeightRow](&chan, kWidth, dst.data() + y * maxRow + 3, src.data() + y * kWidth * 3 + 1, &wr);
    });
    EngineTerm();
    return 0;
}
