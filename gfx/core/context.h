/*
 * context.h - graphics context: drawing state, source-to-target mapping and
 * nested progress.
 */
#ifndef GFX_CORE_CONTEXT_H
#define GFX_CORE_CONTEXT_H

#include "gfxtypes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ProgressCallback: work is done/total complete; 0 asks the operation to stop. */
typedef int (*ProgressCallback)(int done, int total, void* data);

/* MappingCase of one axis */
enum {
    MAP_ZERO = 0,       /* s = 0 or t = 0: everything maps to 0         */
    MAP_IDENTITY = 1,   /* s = t                                       */
    MAP_MIRROR = 2,     /* s = -t                                      */
    MAP_POS_POS = 3,    /* s > 0, t > 0                                */
    MAP_POS_NEG = 4,    /* s > 0, t < 0                                */
    MAP_NEG_POS = 5,    /* s < 0, t > 0                                */
    MAP_NEG_NEG = 6     /* s < 0, t < 0                                */
};

#define GC_NO_MERGE_MODE 25  /* what GcGetMergeMode answers for no context */

struct GfxContext {
    BrushNib* nib;           /* owned */
    NibMask* nibMask;        /* owned */
    ColorSpec altColor;
    ColorSpec penColor;
    int32_t ditherMode;
    int32_t resampleMode;    /* 1 nearest, 2 smooth */
    int32_t mergeMode;       /* MergeMode */
    int32_t antiAlias;
    uint8_t opacity;
    FillStyle* fillStyle;    /* owned */
    GfxPoint current;
    int32_t zoomSourceX, zoomSourceY, zoomTargetX, zoomTargetY;
    int32_t caseX, caseY;
    double srcPerTgtX, srcPerTgtY;
    double tgtPerSrcX, tgtPerSrcY;
    GfxPoint sourceOrigin;
    GfxPoint targetOrigin;
    ProgressCallback progress;
    void* progressData;
};

GFX_LAYOUT32(sizeof(GfxContext) == 144, "GfxContext 32-bit layout");

/* Lives on the reporting routine's stack. */
typedef struct ProgressNode {
    int32_t done;     /* 1/128 units */
    int32_t step;     /* 1/128 units */
    uint32_t total;   /* 1/128 units */
    uint32_t span;    /* reports the owning routine makes over its work */
    void* previousData;
    ProgressCallback previousCallback;
} ProgressNode;

GFX_LAYOUT32(sizeof(ProgressNode) == 24, "ProgressNode 32-bit layout");

/* Context */
GfxContext* GcCreate(void);
int GcFree(GfxContext* gc);
BrushNib* GcSetNib(GfxContext* gc, BrushNib* nib);
BrushNib* GcGetNib(const GfxContext* gc);
void GcGetPenColor(ColorSpec* out, const GfxContext* gc);
int GcSetOpacity(GfxContext* gc, int value);
int GcGetOpacity(const GfxContext* gc);
int GcSetMergeMode(GfxContext* gc, int mode);
int GcGetMergeMode(const GfxContext* gc);
int GcSetResampleMode(GfxContext* gc, int mode);
int GcGetResampleMode(const GfxContext* gc);
FillStyle* GcSetFillStyle(GfxContext* gc, FillStyle* style);
FillStyle* GcGetFillStyle(const GfxContext* gc);
int GcSetZoom(GfxContext* gc, int sourceX, int sourceY, int targetX, int targetY);
void GcGetZoom(const GfxContext* gc, int* sourceX, int* sourceY, int* targetX, int* targetY);
void GcSetSourceOrigin(GfxPoint* previous, GfxContext* gc, const GfxPoint* point);
void GcSetTargetOrigin(GfxPoint* previous, GfxContext* gc, const GfxPoint* point);
void GcGetSourceOrigin(GfxPoint* out, const GfxContext* gc);
void GcGetTargetOrigin(GfxPoint* out, const GfxContext* gc);
int GcCopyMapping(GfxContext* gc, const GfxContext* from);
int MappingCaseFor(int s, int t, double* srcPerTgt, double* tgtPerSrc);

/* Mapping */
void GcMapPoint(GfxPoint* out, const GfxContext* gc, const GfxPoint* in);
void GcUnmapPoint(GfxPoint* out, const GfxContext* gc, const GfxPoint* in);
int GcMapPoints(GfxPoint* out, const GfxContext* gc, const GfxPoint* in, int n);
void GcMapRect(GfxRect* out, const GfxContext* gc, int x, int y, int w, int h);
void GcUnmapRect(const GfxContext* gc, int* x, int* y, int* w, int* h, const GfxRect* rect);
int GcMapWidth(const GfxContext* gc, int n);
int GcMapHeight(const GfxContext* gc, int n);
int GcUnmapWidth(const GfxContext* gc, int n);
int GcUnmapHeight(const GfxContext* gc, int n);
int GcMoveTo(GfxContext* gc, const GfxPoint* point);

/* Progress spans */
void ProgressPush(ProgressNode* node, GfxContext* gc, int step, int total);
void ProgressStep(ProgressNode* node, int next);
void ProgressStepRest(ProgressNode* node);
void ProgressPop(ProgressNode* node, GfxContext* gc);
int ProgressNodeCallback(int units, int of, void* node);

/* Progress reports of one routine over `units` of its own work: the report
   count is 20 under a client callback, else the innermost span's share. */
typedef struct ProgressReporter {
    GfxContext* gc;
    int32_t units;      /* R */
    int32_t interval;   /* R / N, at least 1 */
    int32_t next;       /* units done at which the next report is due */
} ProgressReporter;

int ProgressReportCount(const GfxContext* gc);
void ProgressReporterBegin(ProgressReporter* r, GfxContext* gc, int units);
/* Call with the units done so far; reports when due.  0: the callback asked to stop. */
int ProgressReporterAt(ProgressReporter* r, int done);

#ifdef __cplusplus
}
#endif

#endif

#ifndef GFX_CORE_CONTEXT_HOOKS
#define GFX_CORE_CONTEXT_HOOKS
#ifdef __cplusplus
extern "C" {
#endif
/* The brush-nib module registers how a context releases the nib and the nib
   mask holder it owns (GcFree).  Until then a context never holds either. */
typedef void (*GcNibRelease)(BrushNib* nib);
typedef void (*GcNibMaskRelease)(NibMask* mask);
void GcSetNibReleasers(GcNibRelease nibRelease, GcNibMaskRelease maskRelease);
#ifdef __cplusplus
}
#endif
#endif
