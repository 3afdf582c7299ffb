// Ornavel's parameter block and the run state its symmetry patterns report into: the progress
// counter and total shared by the tile build and the row rendering, the last result and the mark
// a stopped tile build leaves. Portable: no Windows header.
#ifndef FILTERS_ORNAVEL_H
#define FILTERS_ORNAVEL_H

#include <stdint.h>

#include <type_traits>

#include "filters/paramblk.h"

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

// Module-wide state of an Ornavel run (one filter runs at a time).
struct OrnavelState {
    int16_t lastResult;     // of the run's steps; 1 when the user stopped the tile build
    int16_t buildStopped;   // set together with lastResult 1 when the user stopped the tile build
    int32_t progressDone;   // one progress bar covers the tile build and the rendered rows
    int32_t progressTotal;
};
extern OrnavelState g_ornavel;

// The current record's progressProc with (done, total): 0, or 1 when there is no such callback.
int OrnavelProgress(int32_t done, int32_t total);
// Nonzero when the current record's abortProc answers true; 0 without one.
int OrnavelAbort();

#endif
