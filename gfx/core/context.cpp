// Graphics context: defaults, setters, per-axis mapping and progress spans.
#include "context.h"

#include "fillstyle.h"
#include "qheap.h"

#include <climits>
#include <cmath>
#include <cstring>

namespace {

// Shared by every context; while null, GcFree leaves nibs and nib masks alone.
GcNibRelease g_nibRelease = nullptr;
GcNibMaskRelease g_nibMaskRelease = nullptr;

int32_t ToInt32(double v)
{
    // v == v is false only for NaN, which maps to 0; out-of-range values saturate and the rest
    // truncate toward zero.
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// One axis: d is relative to the origin, k the ratio for this direction.
int32_t MapAxis(int32_t kase, int32_t d, double k)
{
    double dd = static_cast<double>(d);
    switch (kase) {
    case MAP_ZERO: return 0;
    case MAP_IDENTITY: return d;
    case MAP_MIRROR: return ToInt32(-dd);
    // Scaled cases sample the pixel centre d + 0.5 (or 0.5 - d when the source runs backwards) and
    // floor. Example: k = 2, d = 3 gives floor(7) = 7 for POS_POS, -7 for POS_NEG, and floor(-2.5
    // * 2) = -5 for NEG_POS.
    case MAP_POS_POS: return ToInt32(std::floor((dd + 0.5) * k));
    case MAP_POS_NEG: return ToInt32(-std::floor((dd + 0.5) * k));
    case MAP_NEG_POS: return ToInt32(std::floor((0.5 - dd) * k));
    case MAP_NEG_NEG: return ToInt32(-std::floor((0.5 - dd) * k));
    default: return 0;
    }
}

int MapLength(int32_t kase, int n, double k)
{
    if (kase == MAP_ZERO) return 0;
    // floor(n * k): n = 3, k = 0.5 gives 1; identity and mirror carry k = 1 from MappingCaseFor,
    // so they keep n.
    return ToInt32(std::floor(static_cast<double>(n) * k));
}

ProgressNode* InnermostNode(const GfxContext* gc)
{
    // A node is recognised only by the callback being ProgressNodeCallback; a plain callback has
    // no node.
    if (gc && gc->progress == ProgressNodeCallback) return static_cast<ProgressNode*>(gc->progressData);
    return nullptr;
}

uint32_t SpanShare(const ProgressNode* parent)
{
    if (!parent || parent->total == 0) return 1;
    // The child's report count is the parent's share of its step: step 1280 of total 12800 with
    // span 20 gives 2. At least one report is always granted.
    uint64_t share = static_cast<uint64_t>(static_cast<uint32_t>(parent->step)) * parent->span / parent->total;
    if (share < 1) share = 1;
    if (share > UINT32_MAX) share = UINT32_MAX;
    return static_cast<uint32_t>(share);
}

}  // namespace

extern "C" {

void GcSetNibReleasers(GcNibRelease nibRelease, GcNibMaskRelease maskRelease)
{
    g_nibRelease = nibRelease;
    g_nibMaskRelease = maskRelease;
}

GfxContext* GcCreate(void)
{
    // Zeroed allocation, so origins, current point, nib, mask and progress start at zero or null.
    auto* gc = static_cast<GfxContext*>(QHeapAlloc(sizeof(GfxContext), QHEAP_ZERO));
    if (!gc) return nullptr;
    gc->altColor = ColorMakeRGB(0, 0, 200);
    gc->penColor = ColorMakeRGB(255, 255, 0);
    gc->ditherMode = 3;
    gc->resampleMode = 1;
    gc->mergeMode = 0;
    gc->antiAlias = 0;
    gc->opacity = 255;
    gc->zoomSourceX = gc->zoomSourceY = gc->zoomTargetX = gc->zoomTargetY = 1;
    gc->caseX = gc->caseY = MAP_IDENTITY;
    gc->srcPerTgtX = gc->srcPerTgtY = gc->tgtPerSrcX = gc->tgtPerSrcY = 1.0;
    ColorSpec green = ColorMakeRGB(0, 255, 0);
    ColorSpec black = ColorMakeRGB(0, 0, 0);
    gc->fillStyle = FillStyleCreate(FILL_HOLLOW, 1, 1, &green, nullptr, &black, &black, 0, 0, 0, 0,
                                    nullptr, nullptr, 0);
    // Without the default fill style the context is freed and creation fails.
    if (!gc->fillStyle) {
        QHeapFree(gc);
        return nullptr;
    }
    return gc;
}

int GcFree(GfxContext* gc)
{
    if (!gc) return 1;
    if (gc->nib && g_nibRelease) g_nibRelease(gc->nib);
    if (gc->nibMask && g_nibMaskRelease) g_nibMaskRelease(gc->nibMask);
    // Frees whichever style is attached now; a style swapped out by GcSetFillStyle is no longer
    // freed here, so the caller who received it holds it.
    FillStyleFree(gc->fillStyle);
    QHeapFree(gc);
    return 1;
}

BrushNib* GcSetNib(GfxContext* gc, BrushNib* nib)
{
    if (!gc) return nullptr;
    BrushNib* previous = gc->nib;
    gc->nib = nib;
    return previous;
}

BrushNib* GcGetNib(const GfxContext* gc) { return gc ? gc->nib : nullptr; }

void GcGetPenColor(ColorSpec* out, const GfxContext* gc)
{
    if (out && gc) *out = gc->penColor;
}

int GcSetOpacity(GfxContext* gc, int value)
{
    if (!gc) return 255;
    int previous = gc->opacity;
    // Truncated to 8 bits: 300 is stored as 44. A null context reports 255, the default.
    gc->opacity = static_cast<uint8_t>(value);
    return previous;
}

int GcGetOpacity(const GfxContext* gc) { return gc ? gc->opacity : 255; }

int GcSetMergeMode(GfxContext* gc, int mode)
{
    if (!gc) return GC_NO_MERGE_MODE;
    int previous = gc->mergeMode;
    // Only the low 16 bits are kept.
    gc->mergeMode = mode & 0xFFFF;
    return previous;
}

int GcGetMergeMode(const GfxContext* gc) { return gc ? gc->mergeMode : GC_NO_MERGE_MODE; }

int GcSetResampleMode(GfxContext* gc, int mode)
{
    if (!gc) return 0;
    int previous = gc->resampleMode;
    gc->resampleMode = mode;
    return previous;
}

int GcGetResampleMode(const GfxContext* gc) { return gc ? gc->resampleMode : 0; }

FillStyle* GcSetFillStyle(GfxContext* gc, FillStyle* style)
{
    if (!gc) return nullptr;
    FillStyle* previous = gc->fillStyle;
    gc->fillStyle = style;
    return previous;
}

FillStyle* GcGetFillStyle(const GfxContext* gc) { return gc ? gc->fillStyle : nullptr; }

int MappingCaseFor(int s, int t, double* srcPerTgt, double* tgtPerSrc)
{
    double a = 1.0, b = 1.0;
    int kase;
    // s + t computed in 64 bits: INT_MIN + x must not wrap.
    if (s != 0 && t != 0 && s != t && static_cast<int64_t>(s) + t != 0) {
        a = std::fabs(static_cast<double>(s) / static_cast<double>(t));
        b = std::fabs(static_cast<double>(t) / static_cast<double>(s));
        if (s < 0)
            kase = t > 0 ? MAP_NEG_POS : MAP_NEG_NEG;
        else
            kase = t > 0 ? MAP_POS_POS : MAP_POS_NEG;
    } else if (s == 0 || t == 0) {
        kase = MAP_ZERO;
    } else if (s == t) {
        kase = MAP_IDENTITY;
    } else {
        kase = MAP_MIRROR;
    }
    if (srcPerTgt) *srcPerTgt = a;
    if (tgtPerSrc) *tgtPerSrc = b;
    return kase;
}

int GcSetZoom(GfxContext* gc, int sourceX, int sourceY, int targetX, int targetY)
{
    if (!gc) return 0;
    gc->zoomSourceX = sourceX;
    gc->zoomSourceY = sourceY;
    gc->zoomTargetX = targetX;
    gc->zoomTargetY = targetY;
    gc->caseX = MappingCaseFor(sourceX, targetX, &gc->srcPerTgtX, &gc->tgtPerSrcX);
    gc->caseY = MappingCaseFor(sourceY, targetY, &gc->srcPerTgtY, &gc->tgtPerSrcY);
    // The scales are stored even when an axis collapses; the result is 1 only when both axes map.
    return gc->caseX != MAP_ZERO && gc->caseY != MAP_ZERO;
}

void GcGetZoom(const GfxContext* gc, int* sourceX, int* sourceY, int* targetX, int* targetY)
{
    if (!gc) return;
    if (sourceX) *sourceX = gc->zoomSourceX;
    if (sourceY) *sourceY = gc->zoomSourceY;
    if (targetX) *targetX = gc->zoomTargetX;
    if (targetY) *targetY = gc->zoomTargetY;
}

void GcSetSourceOrigin(GfxPoint* previous, GfxContext* gc, const GfxPoint* point)
{
    if (!gc || !point) return;
    if (previous) *previous = gc->sourceOrigin;
    gc->sourceOrigin = *point;
}

void GcSetTargetOrigin(GfxPoint* previous, GfxContext* gc, const GfxPoint* point)
{
    if (!gc || !point) return;
    if (previous) *previous = gc->targetOrigin;
    gc->targetOrigin = *point;
}

void GcGetSourceOrigin(GfxPoint* out, const GfxContext* gc)
{
    if (out && gc) *out = gc->sourceOrigin;
}

void GcGetTargetOrigin(GfxPoint* out, const GfxContext* gc)
{
    if (out && gc) *out = gc->targetOrigin;
}

int GcCopyMapping(GfxContext* gc, const GfxContext* from)
{
    if (!gc || !from) return 0;
    // Only the mapping is copied: scales, cases, ratios and both origins, not the current point or
    // other settings.
    gc->zoomSourceX = from->zoomSourceX;
    gc->zoomSourceY = from->zoomSourceY;
    gc->zoomTargetX = from->zoomTargetX;
    gc->zoomTargetY = from->zoomTargetY;
    gc->caseX = from->caseX;
    gc->caseY = from->caseY;
    gc->srcPerTgtX = from->srcPerTgtX;
    gc->srcPerTgtY = from->srcPerTgtY;
    gc->tgtPerSrcX = from->tgtPerSrcX;
    gc->tgtPerSrcY = from->tgtPerSrcY;
    gc->sourceOrigin = from->sourceOrigin;
    gc->targetOrigin = from->targetOrigin;
    return 1;
}

void GcMapPoint(GfxPoint* out, const GfxContext* gc, const GfxPoint* in)
{
    if (!out || !gc || !in) return;
    // The difference is taken in uint32 so it wraps instead of overflowing signed arithmetic; the
    // sum with the target origin below is wrapped the same way.
    int32_t dx = static_cast<int32_t>(static_cast<uint32_t>(in->x) - static_cast<uint32_t>(gc->sourceOrigin.x));
    int32_t dy = static_cast<int32_t>(static_cast<uint32_t>(in->y) - static_cast<uint32_t>(gc->sourceOrigin.y));
    GfxPoint r;
    r.x = static_cast<int32_t>(static_cast<uint32_t>(MapAxis(gc->caseX, dx, gc->tgtPerSrcX)) +
                               static_cast<uint32_t>(gc->targetOrigin.x));
    r.y = static_cast<int32_t>(static_cast<uint32_t>(MapAxis(gc->caseY, dy, gc->tgtPerSrcY)) +
                               static_cast<uint32_t>(gc->targetOrigin.y));
    *out = r;
}

void GcUnmapPoint(GfxPoint* out, const GfxContext* gc, const GfxPoint* in)
{
    if (!out || !gc || !in) return;
    // The inverse of GcMapPoint: origins swap roles and the source-per-target ratio is used with
    // the same case.
    int32_t dx = static_cast<int32_t>(static_cast<uint32_t>(in->x) - static_cast<uint32_t>(gc->targetOrigin.x));
    int32_t dy = static_cast<int32_t>(static_cast<uint32_t>(in->y) - static_cast<uint32_t>(gc->targetOrigin.y));
    GfxPoint r;
    r.x = static_cast<int32_t>(static_cast<uint32_t>(MapAxis(gc->caseX, dx, gc->srcPerTgtX)) +
                               static_cast<uint32_t>(gc->sourceOrigin.x));
    r.y = static_cast<int32_t>(static_cast<uint32_t>(MapAxis(gc->caseY, dy, gc->srcPerTgtY)) +
                               static_cast<uint32_t>(gc->sourceOrigin.y));
    *out = r;
}

int GcMapPoints(GfxPoint* out, const GfxContext* gc, const GfxPoint* in, int n)
{
    if (!out || !gc || !in || n <= 0) return 0;
    for (int i = 0; i < n; ++i) GcMapPoint(&out[i], gc, &in[i]);
    return 1;
}

void GcMapRect(GfxRect* out, const GfxContext* gc, int x, int y, int w, int h)
{
    if (!out || !gc) return;
    GfxPoint a = {x, y};
    // Corners are inclusive, so the far corner is x + w - 1, computed in 64 bits and then
    // truncated to 32.
    GfxPoint b = {static_cast<int32_t>(static_cast<int64_t>(x) + w - 1),
                  static_cast<int32_t>(static_cast<int64_t>(y) + h - 1)};
    GfxPoint ma, mb;
    GcMapPoint(&ma, gc, &a);
    GcMapPoint(&mb, gc, &b);
    // Mapped corners may swap under mirroring, so they are reordered; bottom takes the smaller y.
    out->left = ma.x < mb.x ? ma.x : mb.x;
    out->right = ma.x < mb.x ? mb.x : ma.x;
    out->bottom = ma.y < mb.y ? ma.y : mb.y;
    out->top = ma.y < mb.y ? mb.y : ma.y;
}

void GcUnmapRect(const GfxContext* gc, int* x, int* y, int* w, int* h, const GfxRect* rect)
{
    if (!gc || !rect) return;
    GfxPoint a = {rect->left, rect->bottom};
    GfxPoint b = {rect->right, rect->top};
    GfxPoint ua, ub;
    GcUnmapPoint(&ua, gc, &a);
    GcUnmapPoint(&ub, gc, &b);
    // Width and height come back inclusive: corners 5 and 9 give 5.
    int64_t dx = static_cast<int64_t>(ua.x) - ub.x;
    int64_t dy = static_cast<int64_t>(ua.y) - ub.y;
    if (x) *x = ua.x < ub.x ? ua.x : ub.x;
    if (y) *y = ua.y < ub.y ? ua.y : ub.y;
    if (w) *w = static_cast<int>((dx < 0 ? -dx : dx) + 1);
    if (h) *h = static_cast<int>((dy < 0 ? -dy : dy) + 1);
}

int GcMapWidth(const GfxContext* gc, int n) { return gc ? MapLength(gc->caseX, n, gc->tgtPerSrcX) : 0; }
int GcMapHeight(const GfxContext* gc, int n) { return gc ? MapLength(gc->caseY, n, gc->tgtPerSrcY) : 0; }
int GcUnmapWidth(const GfxContext* gc, int n) { return gc ? MapLength(gc->caseX, n, gc->srcPerTgtX) : 0; }
int GcUnmapHeight(const GfxContext* gc, int n) { return gc ? MapLength(gc->caseY, n, gc->srcPerTgtY) : 0; }

int GcMoveTo(GfxContext* gc, const GfxPoint* point)
{
    if (!gc || !point) return 0;
    // The current point is kept in target coordinates.
    GcMapPoint(&gc->current, gc, point);
    return 1;
}

/* ---- progress ---------------------------------------------------------- */

void ProgressPush(ProgressNode* node, GfxContext* gc, int step, int total)
{
    if (!node || !gc || !gc->progress) return;
    // Pushing the innermost node again does nothing, so it is never linked to itself.
    if (InnermostNode(gc) == node) return;   // already the innermost span
    ProgressNode* parent = InnermostNode(gc);
    node->done = 0;
    // Units are kept in 1/128; a span too large for that saturates rather than wraps.
    int64_t s = static_cast<int64_t>(step) * 128;
    // Step and total are stored in 1/128 units: step 10 of total 100 becomes 1280 of 12800.
    uint64_t t = static_cast<uint64_t>(static_cast<uint32_t>(total)) * 128;
    node->step = static_cast<int32_t>(s > INT32_MAX ? INT32_MAX : (s < INT32_MIN ? INT32_MIN : s));
    node->total = static_cast<uint32_t>(t > UINT32_MAX ? UINT32_MAX : t);
    // The previous callback is saved so nodes nest; they must be popped innermost first, since
    // ProgressPop ignores any other node.
    node->previousData = gc->progressData;
    node->previousCallback = gc->progress;
    // A top-level span gets 20 reports; a nested one its share of the parent's current step.
    node->span = parent ? SpanShare(parent) : 20;
    gc->progress = ProgressNodeCallback;
    gc->progressData = node;
}

void ProgressStep(ProgressNode* node, int next)
{
    if (!node) return;
    // The finished step is added to done before the next step size replaces it: from done 0, step
    // 1280, ProgressStep(node, 30) gives done 1280, step 3840.
    int64_t d = static_cast<int64_t>(node->done) + node->step;
    int64_t s = static_cast<int64_t>(next) * 128;
    node->done = static_cast<int32_t>(d > INT32_MAX ? INT32_MAX : d);
    node->step = static_cast<int32_t>(s > INT32_MAX ? INT32_MAX : (s < INT32_MIN ? INT32_MIN : s));
}

void ProgressStepRest(ProgressNode* node)
{
    if (!node) return;
    int64_t d = static_cast<int64_t>(node->done) + node->step;
    node->done = static_cast<int32_t>(d > INT32_MAX ? INT32_MAX : d);
    // The last step takes whatever remains up to total, never negative.
    int64_t rest = static_cast<int64_t>(node->total) - node->done;
    node->step = static_cast<int32_t>(rest < 0 ? 0 : (rest > INT32_MAX ? INT32_MAX : rest));
}

void ProgressPop(ProgressNode* node, GfxContext* gc)
{
    if (!node || !gc || !gc->progress) return;
    if (InnermostNode(gc) != node) return;
    // Restores the callback and data saved by ProgressPush.
    gc->progress = node->previousCallback;
    gc->progressData = node->previousData;
}

int ProgressNodeCallback(int units, int of, void* data)
{
    auto* node = static_cast<ProgressNode*>(data);
    if (!node || !node->previousCallback) return 1;
    // 64-bit intermediates: units x step overflows 32 bits on large spans.
    uint64_t part = 0;
    // The child's units-of-of fraction is scaled into the current step; of == 0 adds nothing.
    // Example: done 1280, step 3840, 1 of 2 reports 3200 of 12800.
    if (of != 0)
        part = static_cast<uint64_t>(static_cast<uint32_t>(units)) * static_cast<uint32_t>(node->step) /
               static_cast<uint32_t>(of);
    uint64_t done = static_cast<uint32_t>(node->done) + part;
    // Clamped so the parent never sees more than the total.
    if (done > node->total) done = node->total;
    return node->previousCallback(static_cast<int>(static_cast<uint32_t>(done)),
                                  static_cast<int>(node->total), node->previousData);
}

int ProgressReportCount(const GfxContext* gc)
{
    if (!gc || !gc->progress) return 0;
    ProgressNode* node = InnermostNode(gc);
    // 20 reports at top level, matching ProgressPush's root span.
    if (!node) return 20;
    return static_cast<int>(SpanShare(node) > INT32_MAX ? INT32_MAX : SpanShare(node));
}

void ProgressReporterBegin(ProgressReporter* r, GfxContext* gc, int units)
{
    if (!r) return;
    r->gc = gc;
    r->units = units;
    int n = ProgressReportCount(gc);
    // With no callback, reports or units, next is INT32_MAX and interval 0, so ProgressReporterAt
    // never calls out.
    if (!gc || !gc->progress || n <= 0 || units <= 0) {
        r->interval = 0;
        r->next = INT32_MAX;
        return;
    }
    // Units are split into n intervals and the remainder goes first: 100 units over 20 reports
    // gives interval 5, first report at 5; 50 units gives interval 2, first report at 10, then
    // every 2.
    int32_t interval = units / n;
    int32_t rest = units - static_cast<int32_t>(static_cast<int64_t>(n) * interval);
    r->interval = interval < 1 ? 1 : interval;
    r->next = rest > 0 ? rest : r->interval;
}

int ProgressReporterAt(ProgressReporter* r, int done)
{
    if (!r || !r->gc || !r->gc->progress || r->interval <= 0) return 1;
    if (done < r->next) return 1;
    // If done jumped past several thresholds, all of them are skipped but only one report is made.
    while (r->next <= done) {
        int64_t n = static_cast<int64_t>(r->next) + r->interval;
        r->next = static_cast<int32_t>(n > INT32_MAX ? INT32_MAX : n);
    }
    // A zero from the callback becomes 0, which EachRow takes as the signal to stop.
    return r->gc->progress(done, r->units, r->gc->progressData) != 0;
}

}  // extern "C"

