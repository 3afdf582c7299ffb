// Saturation step: analysis on a sampled histogram, correction in HLS.
#include "saturation.h"

#include "engines.h"
#include "enhance_host.h"

namespace {

using Layout = BuildLayout;
constexpr int kBpp = Layout::kBytes;

}  // namespace

int16_t AnalyzeSaturation(double strength, double target, const MemoryImage* image, EnhanceParams* params) {
    if constexpr (!Layout::kHasSaturation) {
        (void)strength; (void)target; (void)image; (void)params;
        return 100;
    } else {
        uint8_t* row;
        int32_t rowGap, height, rowBytes;
        uint32_t width;
        if (BeginImageAccess(&row, &rowGap, &height, &width, &rowBytes, 0, image, params) != 0) return 1;
        uint32_t counts[256] = {};
        for (int32_t y = 0; y + 1 < height; y += 2) {
            if (ReportProgress(params)) return 1;
            params->progressDone += 1;  // the row skipped
            if (FetchBand(&row, &rowGap, &rowBytes, y, 0, 0, image, params) != 0) return 1;
            const uint8_t* p = row;
            for (uint32_t x = 0; x + 1 < width; x += 2, p += 2 * kBpp) ++counts[PixelSaturation(p)];
            row += 2 * (static_cast<intptr_t>(width) * kBpp + rowGap);
        }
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
        auto* tables = static_cast<SaturationTables*>(AllocWorkMemory(sizeof(SaturationTables)));
        if (!tables) return;
        BuildSaturationTables(factor, tables);
        for (int32_t y = 0; y < height; ++y) {
            if (ReportProgress(params)) break;
            if (FetchBand(&row, &rowGap, &rowBytes, y, 0, 0, image, params) != 0) break;
            SaturateRow(row, width, kBpp, tables);
            row += static_cast<intptr_t>(width) * kBpp + rowGap;
        }
        FreeWorkMemory(tables);
    }
}
