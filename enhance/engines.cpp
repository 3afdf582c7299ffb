// Image routines that every build carries and no step calls.
#include "engines.h"

#include "enhance_host.h"
#include "enhance_params.h"
#include "filter_api.h"
#include "pixel_access.h"

namespace {
constexpr int kBpp = BuildLayout::kBytes;
constexpr uint8_t kDiagonalGrey = 192;
}  // namespace

// The memory image's own size wins when there is one; otherwise the size is the filter rectangle's
// extent, so left 10 and right 110 give a width of 100.
void StepAreaSize(const MemoryImage* image, const EnhanceParams* params, int32_t* width, int32_t* height) {
    if (image) {
        *width = static_cast<int32_t>(image->width);
        *height = image->height;
        return;
    }
    const FilterRecord* fr = params->filterRecord;
    *width = fr->filterRect.right - fr->filterRect.left;
    *height = fr->filterRect.bottom - fr->filterRect.top;
}

void InvertImage(const MemoryImage* image, EnhanceParams* params) {
    uint8_t* row;
    int32_t rowGap, height, rowBytes;
    uint32_t width;
    // A nonzero answer from BeginImageAccess leaves the image untouched.
    if (BeginImageAccess(&row, &rowGap, &height, &width, &rowBytes, 0, image, params) != 0) return;
    for (int32_t y = 0; y < height; ++y) {
        // Progress and abort are checked before each row, so an abort returns with only the rows
        // above already inverted.
        if (ReportProgress(params)) return;
        if (FetchBand(&row, &rowGap, &rowBytes, y, 0, 0, image, params) != 0) return;
        InvertRow(row, width, kBpp);
        // Each row starts after the previous row's pixel bytes plus the gap; with width 100, three
        // bytes per pixel and a gap of 4, that is 304 bytes on.
        row += static_cast<intptr_t>(width) * kBpp + rowGap;
    }
}

void DrawDiagonals(const MemoryImage* image, EnhanceParams* params) {
    uint8_t* row;
    int32_t rowGap, height, rowBytes;
    uint32_t width;
    if (BeginImageAccess(&row, &rowGap, &height, &width, &rowBytes, 0, image, params) != 0) return;
    // The pixels come in non-decreasing rows, one row at most apart, so the
    // row pointer walks down like any step's.
    int32_t current = 0;
    bool failed = false;
    ForEachDiagonalPixel(static_cast<int32_t>(width), height, [&](int32_t x, int32_t y) {
        // The lambda cannot stop the walk, so after a failed fetch every later pixel is skipped
        // here.
        if (failed) return;
        while (current < y) {
            row += static_cast<intptr_t>(width) * kBpp + rowGap;
            ++current;
        }
        const int32_t bandBefore = params->currentBand;
        if (FetchBand(&row, &rowGap, &rowBytes, y, 0, 0, image, params) != 0) {
            failed = true;
            return;
        }
        // When the fetch moved to another band, the pointer is shifted by y's distance from that
        // band's first image row; with bandShift 6, band 1 starts at row 64, so y 70 lies 6 rows
        // of rowBytes further.
        if (params->currentBand != bandBefore)
            row += static_cast<intptr_t>(y - (params->currentBand << params->bandShift)) * rowBytes;
        uint8_t* p = row + static_cast<intptr_t>(x) * kBpp;
        for (int c = 0; c < kBpp; ++c) p[c] = kDiagonalGrey;
    });
}
