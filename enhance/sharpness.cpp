// Sharpening step: sharpness measure and the unsharp masks of radius 1 to 3.
#include "sharpness.h"

#include <vector>

#include "engines.h"
#include "enhance_host.h"
#include "sharpness_kernels.h"

namespace {

using Layout = BuildLayout;
constexpr int kBpp = Layout::kBytes;

struct UnsharpContext {
    int gain;
    int threshold;
    uint16_t* scratch;    // one stretch for each part of the worker pool
    size_t partEntries;   // entries of one stretch
};

template <int R>
void UnsharpRingRow(void* context, int part, uint8_t* out, const uint8_t* row, int32_t rowBytes,
                    uint32_t width, int32_t) {
    const auto* ctx = static_cast<const UnsharpContext*>(context);
    const uint8_t* rows[2 * R + 1];
    for (int k = 0; k <= 2 * R; ++k) rows[k] = row + static_cast<intptr_t>(k - R) * rowBytes;
    UnsharpRow<Layout, R>(rows, out, width, ctx->gain, ctx->threshold,
                          ctx->scratch + static_cast<size_t>(part) * ctx->partEntries);
}

// Rows the first band brings beyond its 64 for the mask of radius R.
constexpr int kFirstBandExtra[4] = {0, 2, 3, 4};

template <int R>
void UnsharpMask(uint16_t amount, uint16_t threshold, const MemoryImage* image, EnhanceParams* params) {
    int32_t width, height;
    StepAreaSize(image, params, &width, &height);
    if (width < 2 * R + 1 || height < 2 * R + 1) return;  // no pixel has a whole neighbourhood

    UnsharpContext ctx;
    ctx.gain = SharpenGain(amount);
    ctx.threshold = threshold;
    ctx.partEntries = UnsharpScratchEntries(static_cast<uint32_t>(width), kBpp);
    const HeldWorkMemory scratch(ctx.partEntries * static_cast<size_t>(AreaParts(uint32_t(width), height)) *
                                 sizeof(uint16_t));
    if (!scratch.memory) return;
    ctx.scratch = static_cast<uint16_t*>(scratch.memory);
    WriteBackRing(R, kFirstBandExtra[R], &UnsharpRingRow<R>, &ctx, image, params);
}

}  // namespace

int Laplacian(const uint8_t* pixel, int32_t rowBytes) { return LaplacianT<Layout>(pixel, rowBytes); }

uint32_t MeasureSharpness(const MemoryImage* image, EnhanceParams* params) {
    int32_t areaWidth, areaHeight;
    StepAreaSize(image, params, &areaWidth, &areaHeight);
    if (areaWidth < 3 || areaHeight < 3) return 1;

    uint8_t* row;
    int32_t rowGap, height, rowBytes;
    uint32_t width;
    if (BeginImageAccess(&row, &rowGap, &height, &width, &rowBytes, 1, image, params) != 0) return 1;
    row += static_cast<intptr_t>(width) * kBpp + rowGap;  // row 1

    // Every third row from row 1, each part of the worker pool summing into its own count. A new
    // band is entered at row y itself, the row a run on the whole image samples: banded and whole
    // runs so measure, and sharpen, alike.
    std::vector<uint64_t> partTotals(static_cast<size_t>(AreaParts(width, height - 4)), 0);
    const int status = RowsAroundOnPool(
        1, height - 3, 3, 1, 1, row, rowGap, rowBytes, width, image, params,
        [&] {
            if (ReportProgress(params)) return true;
            params->progressDone += 2;  // the rows skipped
            return false;
        },
        [&](int part, int32_t, const uint8_t* p, int32_t stride) {
            partTotals[size_t(part)] += SharpnessRowSum<Layout>(p, stride, width) / width;
        });
    if (status != 0) return 1;
    // Whole numbers: the sum is the same whichever part took which row.
    uint64_t total = 0;
    for (uint64_t t : partTotals) total += t;
    const uint64_t measure = total / static_cast<uint64_t>(height);
    return measure == 0 ? 1 : static_cast<uint32_t>(measure);
}

void UnsharpMask3x3(uint16_t amount, uint16_t threshold, const MemoryImage* image, EnhanceParams* params) {
    UnsharpMask<1>(amount, threshold, image, params);
}
void UnsharpMask5x5(uint16_t amount, uint16_t threshold, const MemoryImage* image, EnhanceParams* params) {
    UnsharpMask<2>(amount, threshold, image, params);
}
void UnsharpMask7x7(uint16_t amount, uint16_t threshold, const MemoryImage* image, EnhanceParams* params) {
    UnsharpMask<3>(amount, threshold, image, params);
}

void UnsharpMaskRadius(int radius, uint16_t amount, uint16_t threshold, const MemoryImage* image,
                       EnhanceParams* params) {
    switch (radius) {
    case 1: UnsharpMask3x3(amount, threshold, image, params); break;
    case 2: UnsharpMask5x5(amount, threshold, image, params); break;
    case 3: UnsharpMask7x7(amount, threshold, image, params); break;
    default: break;
    }
}
