/*
 * runmask.h - run-length masks: records, creation, copying and release.
 * Each row is a list of runs; drawing lands only on the inside runs.
 */
#ifndef GFX_CORE_RUNMASK_H
#define GFX_CORE_RUNMASK_H

#include "gfxtypes.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { RUN_OUTSIDE = 0, RUN_INSIDE = 1, RUN_PARTIAL = 2 };

#define RUNLIST_GROW 20

typedef struct Run {
    int16_t state;
    int16_t length;
    ImageTile* tile;    /* null in run masks */
    int32_t offset;     /* 0 in run masks */
} Run;

typedef struct RunList {
    Run* runs;
    int16_t length;     /* sum of the run lengths: the row width */
    int16_t runCount;
    int16_t capacity;
} RunList;

typedef struct RunRows {
    int32_t sourceKind; /* 0: built from one-bit data */
    int32_t rowCount;
    int32_t rowWidth;
    uint8_t threshold;  /* 128 */
    RunList* lists;     /* bottom row first; follows the record */
} RunRows;

struct RunMask {
    int32_t width;
    int32_t height;
    RunRows* rows;      /* null until built */
};

GFX_LAYOUT32(sizeof(Run) == 12, "Run 32-bit layout");
GFX_LAYOUT32(sizeof(RunList) == 12, "RunList 32-bit layout");
GFX_LAYOUT32(sizeof(RunRows) == 20, "RunRows 32-bit layout");

#define RUNMASK_MAX_WIDTH 32767  /* a run length is 16 bits */

RunMask* RunMaskAlloc(int width, int height);
RunMask* RunMaskCreate(int width, int height);
int RunMaskReset(RunMask* runMask);
int RunMaskFree(RunMask* runMask);
void RunMaskFreeRows(RunMask* runMask);
RunMask* RunMaskCopy(const RunMask* runMask);
int RunMaskStateAt(const RunRows* rows, int x, int row);

/* Builders: one-bit images, scaling. */
RunMask* RunMaskFromBitmap(GfxImage* image);
int RunMaskBuildFromBitmap(RunMask* runMask, GfxImage* image, const GfxRect* rect);
int RunMaskScale(RunMask* target, const GfxRect* targetRect, const RunMask* source, const GfxRect* sourceRect);
GfxImage* MaskImageScale(const GfxRect* rect, GfxImage* maskImage, const GfxRect* sourceRect, int resampleMode);

void RunListInit(RunList* list, int length);
void RunListFree(RunList* list);
int RunListGrow(RunList* list);
/* Prepares replacing columns a .. b of a row: *first = the run holding a,
   *headOffset = a's offset inside it and *headState its state; the run
   holding b + 1 is shortened from the left so that it starts at b + 1, and
   *last = the index of the run before it.  0 when a is not inside the row. */
int RunListSplit(RunList* list, int a, int b, int* first, int* headOffset, int* headState, int* last);
/* Replaces runs first .. last (none when last < first) by the runs of
   newRuns, growing the array (to the needed count plus 20) when full. */
int RunListReplace(RunList* list, const RunList* newRuns, int first, int last);
/* Appends a run, extending the last one when it has the same state. */
int RunListAppend(RunList* list, int state, int length);

#ifdef __cplusplus
}
#endif

#endif
