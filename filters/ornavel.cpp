/*
 * Gives the Ornavel parameter block its defaults and geometry, tests whether a run can use a
 * block, and sets the memory budget on the host's record. OrnavelDefaults fills the block from the
 * record's filter area, then OrnavelDefaultGeometry places a centred square patch. The patch is
 * kept both in pixels (tilePosition, tileBox, tileSize) and as fractions of the source
 * (areaFractions), and outlineValid is cleared so the preview rebuilds the outline. Progress and
 * abort go through the current record's callbacks, looked up on each call. The budget asks a
 * replaceable compaction function for the largest free block.
 */
#include "filters/ornavel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "filters/current.h"
#include "filters/tileblend.h"

OrnavelState g_ornavel;

namespace {

// Null means OrnavelSystemCompact is used.
OrnavelCompactFn g_compact = nullptr;

// Keeps the low 16 bits, so values past 32767 wrap: 40000 becomes -25536.
int16_t Keep16(int32_t v) { return int16_t(v); }

// A zero divisor gives 0 instead of infinity or NaN, so a source with no width or height leaves
// the aspect and fractions at 0.
double Ratio(double a, double b) { return b != 0 ? a / b : 0; }

}  // namespace

int OrnavelProgress(int32_t done, int32_t total) {
    FilterRecord* record = FilterCurrentRecord();
    if (!record || !record->progressProc) return 1;
    record->progressProc(done, total);
    return 0;
}

int OrnavelAbort() {
    FilterRecord* record = FilterCurrentRecord();
    if (!record || !record->abortProc) return 0;
    return record->abortProc() ? 1 : 0;
}

void OrnavelDefaults(const FilterRecord* record, OrnavelParams* block) {
    const Rect16& r = record->filterRect;
    block->symmetryType = kSymmetryDefaultType;
    block->blendMode = 1;
    block->sourceKind = kOrnavelSourceImage;
    // The defaults take the image itself as the source, so the source size is the filter area's.
    // These fields must be set before OrnavelDefaultGeometry, which reads them.
    block->sourceWidth = block->filterWidth = r.right - r.left;
    block->sourceHeight = block->filterHeight = r.bottom - r.top;
    OrnavelDefaultGeometry(block);
    block->featherPixels = 0;
    block->featherPercent = 0;
    block->tileOffset = OrnavelPoint{0, 0};
    block->offsetFractions[0] = block->offsetFractions[1] = 0;
    block->continuousPreview = 0;
    block->opacity = 100;
    block->showTile = 1;
    block->showFeatherBoundary = 1;
    block->outlineValid = 0;
    block->areaSmaller = 0;
}

void OrnavelDefaultGeometry(OrnavelParams* block) {
    int32_t side, cx, cy;
    if (block->sourceKind == kOrnavelSourceFile) {
        const OrnavelRect& a = block->sourceArea;
        // Example for a file area 300 wide and 90 high from (0, 0): side min(30, 100) = 30, centre
        // (150, 45), corner (135, 30).
        side = std::min((a.bottom - a.top) / 3, (a.right - a.left) / 3);
        cx = a.left + (a.right - a.left) / 2;
        cy = a.top + (a.bottom - a.top) / 2;
    } else {
        // Example for a 200 x 120 image: side 40, centre (100, 60), corner (80, 40); the fractions
        // become top 0.333, left 0.4, bottom 0.667, right 0.6.
        side = std::min(block->sourceHeight / 3, block->sourceWidth / 3);
        cx = block->sourceWidth / 2;
        cy = block->sourceHeight / 2;
    }
    block->tileSize = OrnavelTileSize{side, side, side, 0};
    const int32_t x = cx - side / 2, y = cy - side / 2;
    block->tilePosition = OrnavelPoint{x, y};
    block->tileBox = OrnavelRect{Keep16(x), Keep16(y), Keep16(x + side), Keep16(y + side)};
    // The fractions are taken over sourceWidth and sourceHeight even when the patch was placed in
    // a file's sourceArea.
    const double w = block->sourceWidth, h = block->sourceHeight;
    block->aspect = Ratio(h, w);
    block->areaFractions[0] = Ratio(y, h);
    block->areaFractions[1] = Ratio(x, w);
    block->areaFractions[2] = Ratio(y + side, h);
    block->areaFractions[3] = Ratio(x + side, w);
    block->areaFractions[4] = 0;
    block->outlineValid = 0;
}

// Vertical entries go over the height and horizontal ones over the width; the shear passes
// unchanged, and a zero size is not guarded here.
void AreaToFractions(const double box[5], double out[5], double width, double height) {
    out[0] = box[0] / height;
    out[1] = box[1] / width;
    out[2] = box[2] / height;
    out[3] = box[3] / width;
    out[4] = box[4];
}

void AreaFromFractions(const double fractions[5], double out[5], double width, double height) {
    out[0] = fractions[0] * height;
    out[1] = fractions[1] * width;
    out[2] = fractions[2] * height;
    out[3] = fractions[3] * width;
    out[4] = fractions[4];
}

// Left, right and shear are untouched: top 0.2 and bottom 0.5 become top 0.5 and bottom 0.8.
void OrnavelFlipArea(OrnavelParams* block) {
    const double top = block->areaFractions[0], bottom = block->areaFractions[2];
    block->areaFractions[0] = 1 - bottom;
    block->areaFractions[2] = 1 - top;
}

bool OrnavelParamsUsable(const OrnavelParams* block) {
    // symmetryType is unsigned, so 0 fails the lower test.
    if (!block || block->symmetryType < 1 || block->symmetryType > uint32_t(kSymmetryTypeCount)) return false;
    // The choices the dialog offers, each within its range: a value outside was never chosen.
    if (block->blendMode < kTileBlendNormal || block->blendMode > kTileBlendScreen) return false;
    if (block->opacity < 1 || block->opacity > 100 || block->featherPercent > 100) return false;
    if (block->sourceKind != kOrnavelSourceFile && block->sourceKind != kOrnavelSourceImage) return false;
    for (double v : {block->previewScale[0], block->previewScale[1], block->aspect})
        if (!std::isfinite(v)) return false;
    // Fractions out of their ranges would place the cell elsewhere in the source, or shift the tile
    // by an offset no pixel count holds; a box with no height or no width (an edge on the one across
    // from it) holds nothing to tile. (Each test below is false for a NaN.)
    const double* f = block->areaFractions;
    // low < high rejects an empty box; the far edge may pass 1 by the slack, so a bottom of 1.05
    // passes.
    auto edges = [](double low, double high) { return 0 <= low && low < high && high <= 1 + kOrnavelAreaSlack; };
    if (!edges(f[0], f[2]) || !edges(f[1], f[3])) return false;
    // Written as a negated <= so that a NaN fails.
    if (!(std::fabs(f[4]) <= kOrnavelMostShear)) return false;
    for (double offset : block->offsetFractions)
        if (!(std::fabs(offset) <= kOrnavelMostOffset)) return false;
    // The path must hold a zero byte within its field.
    return std::memchr(block->sourcePath, 0, sizeof block->sourcePath) != nullptr;
}

int32_t OrnavelOpacityOf(const OrnavelParams* block) {
    return int32_t(std::clamp<uint32_t>(block->opacity, 1, 100));
}

int32_t OrnavelBufferSpace(uint64_t largestFree, int32_t maxSpace, int imageMode, int32_t width, int32_t height) {
    // 85% of the largest free block, or maxSpace when that is more. Example: 10,000,000 free,
    // maxSpace 4,000,000, RGB 1000 x 1000 gives total 8,500,000, row 3000, reserve 931,428, space
    // 7,565,572, and a capped result of 4,000,000.
    int64_t total = int64_t(double(largestFree) * 0.85);
    if (maxSpace > total) total = maxSpace;
    // Other modes count 0 bytes a pixel, so nothing is taken off for the row or the image.
    const int64_t bytes = imageMode == 1 ? 1 : imageMode == 3 ? 3 : imageMode == 4 ? 4 : 0;
    const int64_t w = std::max(width, 0), h = std::max(height, 0);
    const int64_t row = bytes * w, image = bytes * w * h;
    // An eighth of whatever exceeds 1 MiB, taken off only up to the image's size.
    const int64_t reserve = total < 1048576 ? 0 : (total - 1048576) / 8;
    int64_t space = total - row - std::min(reserve, image);
    if (space < kOrnavelLeastBufferSpace) space = kOrnavelLeastBufferSpace;
    // Never more than the host offers: a host refuses a request beyond its maxSpace.
    const int64_t cap = std::max<int64_t>(maxSpace, kOrnavelLeastBufferSpace);
    return int32_t(std::min(space, cap));
}

int OrnavelBudget() {
    // Set before the record check, so it is set even when there is no record.
    g_ornavel.globalMemory = 1;
    FilterRecord* record = FilterCurrentRecord();
    if (!record) return 0;
    const Rect16& r = record->filterRect;
    // 0 asks for no particular amount to be freed, only the largest free block.
    g_ornavel.budget = OrnavelBufferSpace(OrnavelCompact(0), record->maxSpace, record->imageMode, r.right - r.left,
                                          r.bottom - r.top);
    record->bufferSpace = g_ornavel.budget;
    return 0;
}

void OrnavelSetCompact(OrnavelCompactFn fn) { g_compact = fn; }

uint64_t OrnavelCompact(uint64_t bytes) { return g_compact ? g_compact(bytes) : OrnavelSystemCompact(bytes); }
