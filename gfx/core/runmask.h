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

void RunListInit(RunList* list, int length);
void RunListFree(RunList* list);
int RunListGrow(RunList* list);

#ifdef __cplusplus
}
#endif

#endif
