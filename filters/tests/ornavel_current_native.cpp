// Where the module's driver is not built (the native sanitizer build): the current record is kept
// here, and global memory blocks, parameter handles and compaction are plain heap memory; the
// feather mask's outline is drawn without the graphics engine.
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "filters/current.h"
#include "filters/feathermask.h"
#include "filters/ornavel.h"
#include "filters/paramblk.h"
#include "ornavel_support.h"

namespace {
FilterRecord* g_current = nullptr;
}

FilterRecord* FilterCurrentRecord() { return g_current; }

void MakeRecordCurrent(FilterRecord* record) { g_current = record; }

int16_t ParamLastError = 0;

void* GlobalBlockAlloc(int32_t bytes) { return bytes < 0 ? nullptr : calloc(1, size_t(bytes > 0 ? bytes : 1)); }

void GlobalBlockFree(void* block) { free(block); }

ParamHandle* ParamHandleAlloc(int32_t bytes) {
    ParamLastError = 0;
    if (bytes < 0) return nullptr;
    auto* handle = static_cast<ParamHandle*>(GlobalBlockAlloc(sizeof(ParamHandle)));
    void* block = handle ? GlobalBlockAlloc(bytes) : nullptr;
    if (!handle || !block) {
        GlobalBlockFree(handle);
        ParamLastError = -108;
        return nullptr;
    }
    handle->tag = kParamHandleTag;
    handle->block = static_cast<FilterParams*>(block);
    return handle;
}

void ParamHandleFree(ParamHandle* handle) {
    ParamLastError = 0;
    if (!handle) {
        ParamLastError = -109;
        return;
    }
    GlobalBlockFree(handle->block);
    GlobalBlockFree(handle);
}

uint64_t OrnavelSystemCompact(uint64_t) { return 0; }

// The feather mask's outline without the graphics engine: pixels whose centre lies inside the
// polygon (even-odd) take the fill value, the border's pixels (stepped lines between the points)
// the pen value. Close to the engine's drawing, which the module's own tests check.
namespace {
bool g_outlineFails = false;
}

bool FailFeatherOutline(bool fail) {
    g_outlineFails = fail;
    return true;
}

bool FeatherOutlineDraw(uint8_t* mask, int32_t width, int32_t height, int32_t rowBytes, const FeatherPolygon& polygon,
                        int fillValue, int penValue) {
    if (g_outlineFails) return false;
    if (!mask || width <= 0 || height <= 0 || polygon.count < 1 || polygon.count > 7) return false;
    const int n = polygon.count;
    const FeatherPoint* p = polygon.points;
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = mask + ptrdiff_t(y) * rowBytes;
        for (int32_t x = 0; x < width; ++x) {
            bool inside = false;
            const double cx = x + 0.5, cy = y + 0.5;
            for (int i = 0, j = n - 1; i < n; j = i++) {
                if ((p[i].y > cy) == (p[j].y > cy)) continue;
                const double ix = p[j].x + (cy - p[j].y) * double(p[i].x - p[j].x) / double(p[i].y - p[j].y);
                if (cx < ix) inside = !inside;
            }
            row[x] = uint8_t(inside ? fillValue : 0);
        }
    }
    for (int i = 0; i < n; ++i) {
        const FeatherPoint a = p[i], b = p[(i + 1) % n];
        const int32_t steps = std::max(std::abs(b.x - a.x), std::abs(b.y - a.y));
        for (int32_t k = 0; k <= steps; ++k) {
            const int32_t x = steps ? a.x + int32_t(std::lround(double(b.x - a.x) * k / steps)) : a.x;
            const int32_t y = steps ? a.y + int32_t(std::lround(double(b.y - a.y) * k / steps)) : a.y;
            if (x >= 0 && y >= 0 && x < width && y < height) mask[ptrdiff_t(y) * rowBytes + x] = uint8_t(penValue);
        }
    }
    return true;
}
