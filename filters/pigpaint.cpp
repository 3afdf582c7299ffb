// Pigmora's painting pass: every row activates the strokes whose first row it is, paints the span
// each active stroke covers in it, and retires the strokes that have reached their last row.
#include "filters/pigengine.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <new>
#include <vector>

#include "filters/pigparams.h"
#include "filters/tilefile.h"

namespace {

// A real as a 32-bit integer, truncated toward zero and wrapped as 32-bit arithmetic wraps.
int32_t ToFixed16(double v) {
    if (!(fabs(v) < 9.0e18)) return 0;
    return int32_t(uint32_t(uint64_t(int64_t(v))));
}

// (int) of a float row or column, held to a range every caller can add 1 to.
int32_t Trunc(float v) {
    if (!(v > -1.0e9f)) return -1000000000;
    if (v > 1.0e9f) return 1000000000;
    return int32_t(v);
}

int32_t Wrap(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }

// One edge of the turned rectangle, walked from corner to corner: `step` 1 for the right edge
// (forwards), 3 for the left (backwards).
void AdvanceEdge(PaintRecord* r, int step, uint8_t* corner, float* slope, float* x, float* previous) {
    const int row = r->currentRow;
    int c = *corner;
    if (Trunc(r->cornerY[c]) != row) {
        *previous = *x;
        *x += *slope;
        return;
    }
    if (c == r->bottomCorner) {
        *x = r->cornerX[c];
        return;
    }
    // Edges that begin and end inside this row are passed over.
    while (Trunc(r->cornerY[(c + step) % 4]) == Trunc(r->cornerY[c]) && c != r->bottomCorner) c = (c + step) % 4;
    const int n = (c + step) % 4;
    const float dy = r->cornerY[n] - r->cornerY[c];
    if (fabsf(dy) <= 0.0001f) {
        *x = *previous = r->cornerX[c];
    } else {
        *slope = (r->cornerX[n] - r->cornerX[c]) / dy;
        *previous = r->cornerX[c];
        *x = r->cornerX[c] - (r->cornerY[c] - float(Trunc(r->cornerY[c]))) * *slope + *slope;
    }
    *corner = uint8_t(n);
}

}  // namespace

void BrushSetGeometry(PigmoraBrush* brush) {
    brush->halfWidth = brush->width * 0.5;
    brush->halfHeight = brush->height * 0.5;
    brush->rowLength = ((brush->width + 3) / 4) * 4;
}

int BrushOpen() {
    PigmoraEngine& e = g_pigmora;
    if (e.brushOpen) return e.brush.pixels != nullptr;
    e.brushOpen = 1;
    int16_t width = 0, height = 0;
    uint8_t* pixels = nullptr;
    int loaded = -1;
    if (e.params && e.params->brushPath[0]) {
        char path[kBrushPathSize];
        memcpy(path, e.params->brushPath, sizeof path);
        path[sizeof path - 1] = '\0';
        loaded = BrushLoad(path, &pixels, &width, &height);
    }
    // A brush that did not load whole is no brush: the run says so rather than painting nothing.
    if (loaded != 0) {
        free(pixels);
        pixels = nullptr;
    }
    e.brush.pixels = pixels;
    e.brush.width = pixels ? width : 0;
    e.brush.height = pixels ? height : 0;
    BrushSetGeometry(&e.brush);
    return pixels != nullptr;
}

void BrushClose() {
    PigmoraEngine& e = g_pigmora;
    free(e.brush.pixels);
    e.brush = PigmoraBrush{};
    e.brushOpen = 0;
}

int StrokeRasterSetup(StrokeNode* stroke) {
    PaintRecord* r = stroke->raster;
    StrokeCorners(*stroke, g_pigmora.brush, r->cornerX, r->cornerY);
    const float* y = r->cornerY;
    int top = 0, bottom = 0;
    for (int k = 1; k < 4; ++k) {
        if (y[k] < y[top]) top = k;
        if (y[k] > y[bottom]) bottom = k;
    }
    if (y[bottom] < 0) return 0;

    int right = top, left = top;
    if (bottom != (top + 1) % 4)
        while (Trunc(y[(right + 1) % 4]) == Trunc(y[right]) && (right + 1) % 4 != bottom) right = (right + 1) % 4;
    if (bottom != (top + 3) % 4)
        while (Trunc(y[(left + 3) % 4]) == Trunc(y[left]) && (left + 3) % 4 != bottom) left = (left + 3) % 4;
    r->bottomCorner = uint8_t(bottom);
    r->rightCorner = uint8_t(right);
    r->leftCorner = uint8_t(left);

    const double a = stroke->angle / 255.0 * 6.28318, t = stroke->size / 255.0;
    const double c = cos(a), s = sin(a);
    const int32_t y0 = Trunc(y[top]);
    if (t != 0) {
        const double x0 = 0 - stroke->x, dy = y0 - stroke->y;
        r->uAtRow = ToFixed16(((x0 * c + dy * s) / t + g_pigmora.brush.halfWidth) * 65536);
        r->uPerColumn = ToFixed16(c / t * 65536);
        r->uPerRow = ToFixed16(s / t * 65536);
        r->vAtRow = ToFixed16(((dy * c - x0 * s) / t + g_pigmora.brush.halfHeight) * 65536);
        r->vPerColumn = ToFixed16(-s / t * 65536);
        r->vPerRow = ToFixed16(c / t * 65536);
    }
    r->currentRow = int16_t(std::clamp<int32_t>(y0, -32768, 32767));
    const float lowest = std::min(y[bottom], float(g_pigmora.height - 1));
    r->lastRow = int16_t(std::clamp<int32_t>(Trunc(lowest), -32768, 32767));
    return 1;
}

void StrokeStampSpan(StrokeNode* stroke, const PigmoraRow& in, const PigmoraRow& out, int32_t first, int32_t count) {
    const PaintRecord* r = stroke->raster;
    const PigmoraBrush& brush = g_pigmora.brush;
    const int paintMode = g_pigmora.settings.paintMode;
    const int o = stroke->opacity;
    const uint8_t* c = stroke->colour;
    int32_t u = Wrap(int32_t(uint32_t(first) * uint32_t(r->uPerColumn)), r->uAtRow);
    int32_t v = Wrap(int32_t(uint32_t(first) * uint32_t(r->vPerColumn)), r->vAtRow);
    for (int32_t x = first; x < first + count; ++x) {
        int coverage = 0;
        if (u >= 0 && v >= 0 && (u >> 16) < brush.width && (v >> 16) < brush.height)
            coverage = brush.pixels[size_t(v >> 16) * size_t(brush.rowLength) + size_t(u >> 16)];
        if (coverage) {
            uint8_t* d = in.data + size_t(x) * in.stride;
            uint8_t* m = out.data + size_t(x) * out.stride;
            if (!paintMode) {
                const int a = ((o * coverage + 128) >> 8) & 255;
                for (int k = 0; k < 3; ++k) d[k] = uint8_t(d[k] + (((c[k] - d[k]) * a + 128) >> 8));
            } else if (coverage > *m) {
                for (int k = 0; k < 3; ++k) {
                    const int kk = ((c[k] * coverage + 128) >> 8) & 255;
                    const int e = (d[k] + (((kk - d[k]) * o + 128) >> 8)) & 255;
                    d[k] = uint8_t(d[k] + (((e - d[k]) * coverage + 128) >> 8));
                }
                *m = uint8_t(coverage);
            }
        }
        u = Wrap(u, r->uPerColumn);
        v = Wrap(v, r->vPerColumn);
    }
}

int StrokeStampRow(StrokeNode* stroke, const PigmoraRow& in, const PigmoraRow& out, const PigmoraArea& area) {
    PaintRecord* r = stroke->raster;
    AdvanceEdge(r, 3, &r->leftCorner, &r->leftSlope, &r->leftX, &r->previousLeftX);
    AdvanceEdge(r, 1, &r->rightCorner, &r->rightSlope, &r->rightX, &r->previousRightX);
    if (r->currentRow >= area.top) {
        int32_t first = Trunc(std::min(r->leftX, r->previousLeftX)) + 1;
        int32_t last = Trunc(std::max(r->rightX, r->previousRightX));
        first = std::max(first, area.left);
        last = std::min(last, area.right - 1);
        if (last >= first) StrokeStampSpan(stroke, in, out, first, last - first + 1);
    }
    r->uAtRow = Wrap(r->uAtRow, r->uPerRow);
    r->vAtRow = Wrap(r->vAtRow, r->vPerRow);
    r->currentRow = int16_t(r->currentRow + 1);
    return r->lastRow < r->currentRow;
}

int32_t StrokeInsertIndex(int32_t length) {
    if (!g_pigmora.randomInsertion || length == 0) return 0;
    const int32_t n = length - 1;
    return 1 + (n > 1 ? PigmoraDraw() % n : 0);
}

void StrokeInsert(StrokeNode* stroke) {
    PigmoraEngine& e = g_pigmora;
    const int32_t index = StrokeInsertIndex(e.listLength);
    StrokeNode** link = &e.head;
    for (int32_t k = 0; k < index; ++k) link = &(*link)->next;
    stroke->next = *link;
    *link = stroke;
    ++e.listLength;
}

void StrokeInsertAll(const StrokeInsertion* insertions, int32_t count) {
    PigmoraEngine& e = g_pigmora;
    if (count <= 0) return;
    const int32_t total = e.listLength + count;
    std::vector<StrokeNode*> order;
    std::vector<int32_t> free;  // Fenwick tree of the free places of the final list
    try {
        order.assign(size_t(total), nullptr);
        free.assign(size_t(total) + 1, 0);
    } catch (const std::bad_alloc&) {
        // One at a time: the same list, by walking it.
        for (int32_t i = 0; i < count; ++i) {
            StrokeNode** link = &e.head;
            for (int32_t k = 0; k < insertions[i].index; ++k) link = &(*link)->next;
            insertions[i].stroke->next = *link;
            *link = insertions[i].stroke;
            ++e.listLength;
        }
        return;
    }
    for (int32_t i = 1; i <= total; ++i) {
        free[size_t(i)] += 1;
        const int32_t parent = i + (i & -i);
        if (parent <= total) free[size_t(parent)] += free[size_t(i)];
    }
    int32_t top = 1;
    while (top * 2 <= total) top *= 2;
    // The last insertion keeps its place in the final list; each earlier one takes the place of its
    // index among the places the later ones left free. The strokes already listed fill the rest.
    for (int32_t i = count - 1; i >= 0; --i) {
        int32_t place = 0, remaining = insertions[i].index + 1;
        for (int32_t step = top; step > 0; step >>= 1)
            if (place + step <= total && free[size_t(place + step)] < remaining) {
                place += step;
                remaining -= free[size_t(place)];
            }
        order[size_t(place)] = insertions[i].stroke;  // the place-th free place (0-based)
        for (int32_t j = place + 1; j <= total; j += j & -j) free[size_t(j)] -= 1;
    }
    StrokeNode* s = e.head;
    for (StrokeNode*& slot : order)
        if (!slot) {
            slot = s;
            s = s->next;
        }
    for (int32_t i = 0; i + 1 < total; ++i) order[size_t(i)]->next = order[size_t(i) + 1];
    order[size_t(total) - 1]->next = nullptr;
    e.head = order[0];
    e.listLength = total;
}

void StrokeListRelease() {
    PigmoraEngine& e = g_pigmora;
    for (StrokeNode* s = e.head; s; s = s->next) {
        free(s->raster);
        s->raster = nullptr;
    }
    e.head = nullptr;
    e.listLength = 0;
}

// The painting stays on the host's thread. Strokes overlap and are laid in list order, so a pixel's
// colour depends on every stroke before it in the row: rows are painted in turn, each stroke's
// state stepping on from the row before. Only a split of one row by columns would keep that order,
// and the host hands the painter one row per call: a few hundred microseconds of work, less than
// waking a pool of threads (which does not outlive a host call) would cost. The planning pass is
// fed the same way, row by row, and the brush is prepared once.
void StrokePaintRow(const PigmoraRow& in, const PigmoraRow& out, const PigmoraArea& area) {
    PigmoraEngine& e = g_pigmora;
    const int32_t row = in.index;
    // Activation, in the strokes' painting order. Each new stroke's place in the list is drawn as
    // it comes; the row's strokes then go into the list together.
    std::vector<StrokeInsertion>& inserting = e.inserting;
    inserting.clear();
    int32_t length = e.listLength;
    while (e.cursor < e.strokeCount) {
        StrokeNode* s = &e.strokes[e.cursor];
        if (s->boxTop > row) break;
        ++e.cursor;
        if (s->done) continue;
        s->raster = static_cast<PaintRecord*>(calloc(1, sizeof(PaintRecord)));
        if (!s->raster) continue;
        if (!StrokeRasterSetup(s)) {
            free(s->raster);
            s->raster = nullptr;
            continue;
        }
        // Rows above the area are stepped through, not painted.
        while (s->raster->currentRow < area.top) StrokeStampRow(s, in, out, area);
        inserting.push_back({s, StrokeInsertIndex(length++)});
    }
    StrokeInsertAll(inserting.data(), int32_t(inserting.size()));
    // Painting, head first; finished strokes leave the list.
    StrokeNode* previous = nullptr;
    for (StrokeNode* s = e.head; s;) {
        StrokeNode* next = s->next;
        if (StrokeStampRow(s, in, out, area)) {
            free(s->raster);
            s->raster = nullptr;
            if (previous) previous->next = next;
            else e.head = next;
            s->next = nullptr;
            --e.listLength;
        } else {
            previous = s;
        }
        s = next;
    }
}

int PaintRow(const PigmoraRow& in, const PigmoraRow& out, const PigmoraArea& area) {
    const PigmoraSettings& s = g_pigmora.settings;
    for (int32_t x = 0; x < out.width; ++x) out.data[size_t(x) * out.stride] = 0;
    if (s.backgroundFill)
        for (int32_t x = 0; x < in.width; ++x) memcpy(in.data + size_t(x) * in.stride, s.backgroundBytes, 3);
    StrokePaintRow(in, out, area);
    for (int32_t x = 0; x < in.width; ++x) memcpy(out.data + size_t(x) * out.stride, in.data + size_t(x) * in.stride, 3);
    return 0;
}

void PigmoraRelease() {
    PigmoraEngine& e = g_pigmora;
    BrushClose();
    StrokeListRelease();
    if (e.strokes)
        for (int32_t i = 0; i < e.strokeCount; ++i) {
            free(e.strokes[i].raster);
            e.strokes[i].raster = nullptr;
        }
    free(e.strokes);
    const int rule = e.randomInsertion;
    e = PigmoraEngine{};
    e.randomInsertion = rule;
}
