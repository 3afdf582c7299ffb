// Saturation step: analysis on a sampled histogram, correction in HLS.
#include "saturation.h"

#include <array>
#include <vector>

#include "engines.h"
#include "enhance_host.h"

namespace {

using Layout = BuildLayout;
// The row kernels below step through pixels by this many bytes.
constexpr int kBpp = Layout::kBytes;

}  // namespace

int16_t AnalyzeSaturation(double strength, double target, const MemoryImage* image, EnhanceParams* params) {
    if constexpr (!Layout::kHasSaturation) {
        (void)strength; (void)target; (void)image; (void)params;
        // Builds without saturation answer 100, a factor of 1.0.
        return 100;
    } else {
        uint8_t* row;
        int32_t rowGap, height, rowBytes;
        uint32_t width;
        if (BeginImageAccess(&row, &rowGap, &height, &width, &rowBytes, 0, image, params) != 0) return 1;
        // Every other row, each part of the worker pool counting into its own table.
        std::vector<std::array<uint32_t, 256>> partCounts(static_cast<size_t>(AreaParts(width, height - 1)));
        for (auto& c : partCounts) c.fill(0);
        // Rows 0, 2, 4 and so on are sampled, below height - 1.
        const int status = RowsOnPool(
            0, height - 1, 2, row, rowGap, rowBytes, width, image, params,
            [&] {
                // A true result from ReportProgress stops the pool.
                if (ReportProgress(params)) return true;
                params->progressDone += 1;  // the row skipped
                return false;
            },
            [&](int part, int32_t, const uint8_t* p) {
                uint32_t* counts = partCounts[size_t(part)].data();
                // The pixels taken are 0, 2, 4 and so on while x + 1 < width, so with a width of 5
                // only pixels 0 and 2 are counted.
                for (uint32_t x = 0; x + 1 < width; x += 2, p += 2 * kBpp) ++counts[PixelSaturation(p)];
            });
        // A nonzero status, from an abort or a refused band, gives 1.
        if (status != 0) return 1;
        uint32_t counts[256] = {};
        for (const auto& c : partCounts)
            for (int i = 0; i < 256; ++i) counts[i] += c[size_t(i)];
        return SaturationFactorFromHistogram(counts, strength, target);
    }
}

void ApplySaturation(double factor, const MemoryImage* image, EnhanceParams* params) {
    if constexpr (!Layout::kHasSaturation) {
        (void)factor; (void)image; (void)params;
    } else {
        uint8_t* row;
        int32_t rowGap, height, rowBytes;
        uint32_t width;
        if (BeginImageAccess(&row, &rowGap, &height, &width, &rowBytes, 0, image, params) != 0) return;
        // The tables take 531456 bytes (8192 for sat and 261632 each for m2 and hueStep), so they
        // come from work memory.
        auto* tables = static_cast<SaturationTables*>(AllocWorkMemory(sizeof(SaturationTables)));
        // If the tables cannot be allocated, the image is left unchanged and no error is reported.
        if (!tables) return;
        BuildSaturationTables(factor, tables);
        // Each row on its own: the rows go to the worker pool.
        RowsOnPool(0, height, 1, row, rowGap, rowBytes, width, image, params, [&] { return ReportProgress(params); },
                   [&](int, int32_t, uint8_t* p) { SaturateRow(p, width, kBpp, tables); });
        FreeWorkMemory(tables);
    }
}
