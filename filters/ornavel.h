// Ornavel's parameter block with its defaults and geometry, the run state its steps and symmetry
// patterns share (phase, source, progress counter and total, last result, the mark a stopped tile
// build leaves) and the memory budget the run tells the host. Portable: no Windows header.
#ifndef FILTERS_ORNAVEL_H
#define FILTERS_ORNAVEL_H

#include <stdint.h>

#include <type_traits>

#include "filters/paramblk.h"
#include "filters/symmetry.h"
#include "pluginapi/filter_api.h"

struct OrnavelRect {
    int32_t left, top, right, bottom;
};

struct OrnavelPoint {
    int32_t x, y;
};

// The patch size as the block keeps it: height, width, the width once more, and a zero word.
struct OrnavelTileSize {
    int32_t height, width, widthCopy, zero;
};

// Kind 2 of the parameter blocks (filter type 266).
struct OrnavelParams {
    FilterParams head;
    OrnavelRect previewRect;        // where the scaled source is drawn in the source preview
    OrnavelRect outlineLimit;       // previewRect inset by the feather: the outline stays inside
    OrnavelRect resultPreviewRect;  // where the result is drawn in the result preview
    OrnavelPoint outline[5];        // the tile outline in the source preview's client coordinates
    int32_t handles[3];             // outline points that carry drag handles, ending with -1
    uint32_t pointCount;            // outline points in use (4 or 5)
    double previewScale[2];         // source-preview pixels per source pixel, x and y
    OrnavelRect sourceArea;         // the part of a source file used, in file pixels
    uint32_t areaSmaller;           // 1 when a source file is not larger than the filter area both ways
    uint32_t applied;               // set by the dialog's OK, cleared by the run's first tile build
    uint32_t outlineValid;          // 0: the source preview rebuilds the outline from the fractions
    uint32_t showFeatherBoundary;
    uint32_t showTile;
    uint32_t continuousPreview;
    uint32_t symmetryType;          // 1 to 17
    int32_t blendMode;              // TileBlendMode, 1 to 9
    uint32_t opacity;               // percent, 1 to 100
    OrnavelRect tileBox;            // the patch in source pixels (values kept to 16 bits)
    int32_t filterHeight, filterWidth;
    uint32_t sourceKind;            // 1 a source file, 2 the image itself
    uint32_t sourceFileMode;        // host image mode of the loaded file
    int32_t sourceWidth, sourceHeight;
    double areaFractions[5];        // top, left, bottom, right, and the shear over the patch height
    double aspect;                  // source height / source width
    OrnavelPoint tileOffset;        // the tile's shift in pixels
    double offsetFractions[2];      // the offset over the filter width and height
    OrnavelPoint tilePosition;      // the patch's corner in source pixels
    OrnavelTileSize tileSize;       // the patch size in source pixels
    int32_t shear;                  // type 1: horizontal shear of the patch in source pixels
    int32_t featherPixels;          // feather width in source-preview pixels
    uint32_t featherPercent;        // 0 to 100
    char sourcePath[260];           // full path of the source BMP file
};
static_assert(std::is_standard_layout<OrnavelParams>::value && std::is_trivially_copyable<OrnavelParams>::value,
              "the block lives in zero-filled global memory");

// Source kinds of the block.
enum : uint32_t { kOrnavelSourceFile = 1, kOrnavelSourceImage = 2 };

// Run phases.
enum : int16_t { kOrnavelPhaseStarted = 2, kOrnavelPhaseRendering = 3 };

// Module-wide state of an Ornavel run (one filter runs at a time).
struct OrnavelState {
    int16_t lastResult;     // of the run's steps; 1 when the user stopped the tile build
    int16_t buildStopped;   // set together with lastResult 1 when the user stopped the tile build
    int32_t progressDone;   // one progress bar covers the tile build and the rendered rows
    int32_t progressTotal;
    int16_t phase;          // kOrnavelPhaseStarted, kOrnavelPhaseRendering, else 0
    int16_t sourceKind;     // a copy of the block's
    int16_t symmetryType;   // a copy of the block's
    int16_t imageMode;      // the host's, as the pattern was set up for it
    int16_t patternMode;    // pixel kind of the pattern's source: the image mode, 10 for a file
    ShortRect sourceFrame;  // the whole source, rows downwards
    ShortRect sourceRect;   // the part of it the cell is taken from
    int32_t budget;         // what the last budget left the host
    int32_t globalMemory;   // 1 once the budget has run: buffers may come from global memory
    // Copied from the block when a pattern is set up.
    int32_t opacity;
    int32_t featherPercent;
    int32_t showFeatherBoundary;
    int32_t showTile;
    int32_t continuousPreview;
};
extern OrnavelState g_ornavel;

// The current record's progressProc with (done, total): 0, or 1 when there is no such callback.
int OrnavelProgress(int32_t done, int32_t total);
// Nonzero when the current record's abortProc answers true; 0 without one.
int OrnavelAbort();

// Fills the block with the defaults for the record's filter area: symmetry type 8, Normal at
// opacity 100, the image itself as the source, a square patch in the middle of it.
void OrnavelDefaults(const FilterRecord* record, OrnavelParams* block);
// A square patch a third of the source's smaller side, in the middle of the source (of the source
// area for a source file).
void OrnavelDefaultGeometry(OrnavelParams* block);
// A box {top, left, bottom, right, shear} as fractions of a width and height, and back.
void AreaToFractions(const double box[5], double out[5], double width, double height);
void AreaFromFractions(const double fractions[5], double out[5], double width, double height);
// Turns the area fractions upside down (top = 1 - bottom, bottom = 1 - top), for sources whose
// rows are counted from the bottom.
void OrnavelFlipArea(OrnavelParams* block);
// The block's opacity held to 1-100.
int32_t OrnavelOpacityOf(const OrnavelParams* block);
// The ranges of the block's fractions. The patch's box lies in the source, its edges in order and
// apart (the dialog rounds the box to a pixel of the source at least, either way; on a smaller
// source, say another picture, it may span less than a pixel, which the run widens to the least
// cell): 0 to 1 of the source's height and width, with the slack of one pixel of the smallest
// source (14 pixels a side) past the far edges, where the dialog's rounding of the box to whole
// pixels, edge and size each, may put them. The shear, over the patch height, is at most the patch's width
// (the dialog keeps it so), itself at most the widest source (32767 pixels), over the least patch
// height (10 pixels), either way. The offset moves the tile by at most the largest tile (32767
// pixels) over the least filter area (50 pixels), either way.
constexpr double kOrnavelAreaSlack = 1.0 / 14;
constexpr double kOrnavelMostShear = 32767.0 / 10;
constexpr double kOrnavelMostOffset = 32767.0 / 50;
// Whether a run can use the block's values: a symmetry type of 1 to 17, a blend mode of 1 to 9, an
// opacity of 1 to 100, a feather percent of 0 to 100, a source kind of 1 or 2, area, shear and
// offset fractions within their ranges above (a box with some height and width), scale and aspect finite numbers (a NaN would pass
// every size test as false and place the cell nowhere), and a source path that ends inside its
// field.
bool OrnavelParamsUsable(const OrnavelParams* block);

// The budget: what the host may keep for its own buffers, given the largest free block of global
// memory, the host's maxSpace and the filter area. Computed in 64 bits; at least 2,459,776 and at
// most maxSpace (2,459,776 when maxSpace is below that).
constexpr int32_t kOrnavelLeastBufferSpace = 2459776;
int32_t OrnavelBufferSpace(uint64_t largestFree, int32_t maxSpace, int imageMode, int32_t width, int32_t height);
// Sets bufferSpace of the current record from the largest free block after compaction, and allows
// buffers from global memory from then on. 0.
int OrnavelBudget();

// Seam: global memory compaction, answering the largest free block after making `bytes` free
// (0: none in particular). Null restores the system's own (OrnavelSystemCompact).
typedef uint64_t (*OrnavelCompactFn)(uint64_t bytes);
void OrnavelSetCompact(OrnavelCompactFn fn);
uint64_t OrnavelCompact(uint64_t bytes);
uint64_t OrnavelSystemCompact(uint64_t bytes);

#endif
