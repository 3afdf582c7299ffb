// The feather mask's memory, its ring growth by contour tracing and the convex-cell lookup.
#include "filters/feathermask.h"

#include <stddef.h>

#include <algorithm>
#include <new>
#include <vector>

#include "filters/paramblk.h"

namespace {

uint8_t* g_mask = nullptr;
int32_t g_maskRowBytes = 0;

// Contour directions, counter-clockwise: (column step, row step).
constexpr int kStepX[8] = {1, 1, 0, -1, -1, -1, 0, 1};
constexpr int kStepY[8] = {0, 1, 1, 1, 0, -1, -1, -1};

// Side neighbours a trace step marks.
enum : uint8_t { E = 1, N = 2, W = 4, S = 8 };
constexpr int kSideX[4] = {1, 0, -1, 0};
constexpr int kSideY[4] = {0, 1, 0, -1};

// Rows: the direction the pixel was reached by; columns: the direction the trace leaves it by.
// The inner table marks the neighbours on the inner side of the contour, the outer table those
// on its outer side, corners included where the contour turns.
constexpr uint8_t kInner[8][8] = {
    {S, E | S, 0, 0, 0, 0, 0, S},
    {S, E | S, E | S, 0, 0, 0, 0, S},
    {0, E, E, E | N, 0, 0, 0, 0},
    {0, E, E, E | N, E | N, 0, 0, 0},
    {0, 0, 0, N, N, N | W, 0, 0},
    {0, 0, 0, N, N, N | W, N | W, 0},
    {0, 0, 0, 0, 0, W, W, S | W},
    {S | W, 0, 0, 0, 0, W, W, S | W},
};
constexpr uint8_t kOuter[8][8] = {
    {N, N, 0, 0, E | N | S, E | N | S, E | N, E | N},
    {N | W, N | W, W, 0, 0, E | N | S | W, E | N | W, E | N | W},
    {N | W, N | W, W, W, 0, 0, E | N | W, E | N | W},
    {N | S | W, N | S | W, S | W, S | W, S, 0, 0, E | N | S | W},
    {N | S | W, N | S | W, S | W, S | W, S, S, 0, 0},
    {0, E | N | S | W, E | S | W, E | S | W, E | S, E | S, E, 0},
    {0, 0, E | S | W, E | S | W, E | S, E | S, E, E},
    {N, 0, 0, E | N | S | W, E | N | S, E | N | S, E | N, E | N},
};

struct Grid {
    uint8_t* bytes;
    int32_t width, height, rowBytes;

    bool Inside(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    uint8_t& At(int32_t x, int32_t y) const { return bytes[ptrdiff_t(y) * rowBytes + x]; }
};

// What a ring's trace changed, so that a trace that never closes can be taken back.
struct Mark {
    uint8_t* at;
    uint8_t was;
};

class RingTracer {
public:
    explicit RingTracer(const Grid& g) : g_(g), limit_(8 * int64_t(g.width) * g.height) {}

    // Traces the contour of level v from the start pixel, marking each step's neighbours by the
    // table: with d where they hold onlyOver (the inner rings), with d whatever they hold when
    // onlyOver is negative (the outer rings).
    void Trace(int32_t sx, int32_t sy, uint8_t v, const uint8_t (*table)[8], int onlyOver, uint8_t d) {
        marks_.clear();
        int in = Next(sx, sy, 2, v);
        if (in < 0) return;
        const int32_t fx = sx + kStepX[in], fy = sy + kStepY[in];
        int32_t x = fx, y = fy;
        for (int64_t steps = 0;; ++steps) {
            if (steps >= limit_) {
                // Lost on a path that does not lead back: the ring is left out.
                for (auto m = marks_.rbegin(); m != marks_.rend(); ++m) *m->at = m->was;
                return;
            }
            const int out = Next(x, y, in, v);
            if (out < 0) return;
            if (!MarkSides(x, y, table[in][out], onlyOver, d)) return;
            x += kStepX[out];
            y += kStepY[out];
            if (x == fx && y == fy) return;
            in = out;
        }
    }

private:
    // The direction of the first neighbour of value v, trying k + 1, k, k - 1 ... ; -1 for none.
    int Next(int32_t x, int32_t y, int k, uint8_t v) const {
        for (int i = 0; i < 8; ++i) {
            const int dir = (k + 9 - i) & 7;
            const int32_t nx = x + kStepX[dir], ny = y + kStepY[dir];
            if (g_.Inside(nx, ny) && g_.At(nx, ny) == v) return dir;
        }
        return -1;
    }

    bool MarkSides(int32_t x, int32_t y, uint8_t sides, int onlyOver, uint8_t d) {
        for (int i = 0; i < 4; ++i) {
            if (!(sides & (1 << i))) continue;
            const int32_t nx = x + kSideX[i], ny = y + kSideY[i];
            if (!g_.Inside(nx, ny)) continue;
            uint8_t& p = g_.At(nx, ny);
            if ((onlyOver >= 0 && p != onlyOver) || p == d) continue;
            try {
                marks_.push_back({&p, p});
            } catch (const std::bad_alloc&) {
                return false;
            }
            p = d;
        }
        return true;
    }

    const Grid& g_;
    const int64_t limit_;
    std::vector<Mark> marks_;
};

}  // namespace

int32_t FeatherMaskRowBytes(int32_t width) { return (width + 3) / 4 * 4; }

void FeatherGrowRings(uint8_t* mask, int32_t width, int32_t height, int32_t rowBytes, int a, int32_t seedX,
                      int32_t seedY) {
    if (!mask || width <= 0 || height <= 0 || rowBytes < width || a < 1 || a > kFeatherMaskMaxWidth) return;
    const Grid g{mask, width, height, rowBytes};
    RingTracer tracer(g);
    const bool seedInside = g.Inside(seedX, seedY);
    const uint8_t* seedRow = seedInside ? &g.At(0, seedY) : nullptr;

    // Inner rings: each level's contour marks the deep inside next to it with the next level.
    for (int d = a + 2; d <= 2 * a && seedInside; ++d) {
        int32_t x = seedX;
        if (seedRow[x] >= d - 1) {
            while (x > 0 && seedRow[x - 1] >= d - 1) --x;
        } else if (++x >= width) {
            continue;
        }
        tracer.Trace(x, seedY, uint8_t(d - 1), kInner, 2 * a + 1, uint8_t(d));
    }
    // Outer rings: each level's contour sets the pixels outside it to the level below.
    for (int d = a; d >= 1 && seedInside; --d) {
        int32_t x = 0;
        while (x < width && seedRow[x] < d + 1) ++x;
        if (x == width) continue;
        tracer.Trace(x, seedY, uint8_t(d + 1), kOuter, -1, uint8_t(d));
    }
}

uint8_t* FeatherMaskBuild(const ShortRect* frame, int32_t* rowBytes, const FeatherPolygon* polygon, int a,
                          int32_t seedX, int32_t seedY) {
    if (!frame) return nullptr;
    const int32_t width = int32_t(frame->right) - frame->left, height = int32_t(frame->top) - frame->bottom;
    if (width <= 0 || height <= 0) return nullptr;
    const int32_t stride = FeatherMaskRowBytes(width);
    const int64_t bytes = int64_t(stride) * height;
    if (bytes > INT32_MAX) return nullptr;
    FeatherMaskFree();
    g_mask = static_cast<uint8_t*>(GlobalBlockAlloc(int32_t(bytes)));
    if (!g_mask) return nullptr;
    g_maskRowBytes = stride;
    if (rowBytes) *rowBytes = stride;

    a = std::clamp(a, 0, kFeatherMaskMaxWidth);
    if (polygon && polygon->count >= 1 && polygon->count <= 7) {
        FeatherPolygon moved = *polygon;
        const int32_t dx = frame->left < 0 ? -frame->left : frame->left;
        const int32_t dy = frame->bottom < 0 ? -frame->bottom : frame->bottom;
        for (int32_t i = 0; i < moved.count; ++i) {
            moved.points[i].x += dx;
            moved.points[i].y += dy;
        }
        if (FeatherOutlineDraw(g_mask, width, height, stride, moved, 2 * a + 1, a + 1))
            FeatherGrowRings(g_mask, width, height, stride, a, seedX, seedY);
    }
    return g_mask;
}

void FeatherMaskFree() {
    if (g_mask) GlobalBlockFree(g_mask);
    g_mask = nullptr;
    g_maskRowBytes = 0;
}

const uint8_t* FeatherMaskCurrent() { return g_mask; }

int32_t FeatherMaskCurrentRowBytes() { return g_maskRowBytes; }

const ConvexCell* CellsContainingPoint(int32_t x, int32_t y, const ConvexCell* first) {
    const ConvexCell* chain = nullptr;
    for (const ConvexCell* cell = first; cell; cell = cell->next) {
        bool inside = true;
        for (const ConvexEdge* e = cell->edges; e && inside; e = e->next)
            inside = int64_t(e->a) * x + int64_t(e->b) * y + e->c < 0;
        if (!inside) continue;
        cell->result = chain;
        chain = cell;
    }
    return chain;
}
