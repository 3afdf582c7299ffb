// Run-length masks: records, creation, copying and release.
#include "runmask.h"

#include "qheap.h"

#include <cstddef>
#include <cstring>

namespace {

RunRows* AllocRows(int rowCount, int rowWidth)
{
    size_t bytes = sizeof(RunRows) + sizeof(RunList) * static_cast<size_t>(rowCount);
    auto* rows = static_cast<RunRows*>(QHeapAlloc(bytes, QHEAP_ZERO));
    if (!rows) return nullptr;
    rows->sourceKind = 0;
    rows->rowCount = rowCount;
    rows->rowWidth = rowWidth;
    rows->threshold = 128;
    rows->lists = reinterpret_cast<RunList*>(rows + 1);
    return rows;
}

void FreeRows(RunRows* rows)
{
    if (!rows) return;
    for (int i = 0; i < rows->rowCount; ++i) RunListFree(&rows->lists[i]);
    QHeapFree(rows);
}

bool SizeFits(int width, int height)
{
    return width >= 0 && height >= 0 && width <= RUNMASK_MAX_WIDTH;
}

}  // namespace

extern "C" {

void RunListInit(RunList* list, int length)
{
    if (!list) return;
    list->runs = nullptr;
    list->length = static_cast<int16_t>(length);
    list->runCount = 0;
    list->capacity = 0;
}

void RunListFree(RunList* list)
{
    if (!list) return;
    QHeapFree(list->runs);
    std::memset(list, 0, sizeof *list);
}

int RunListGrow(RunList* list)
{
    if (!list || list->capacity < 0) return 0;
    size_t cap = static_cast<size_t>(list->capacity);
    void* p = QHeapRealloc(list->runs, (cap ? cap : 1) * sizeof(Run), 0);
    if (!p) return 0;
    list->runs = static_cast<Run*>(p);
    return 1;
}

RunMask* RunMaskAlloc(int width, int height)
{
    if (!SizeFits(width, height)) return nullptr;
    auto* m = static_cast<RunMask*>(QHeapAlloc(sizeof(RunMask), QHEAP_ZERO));
    if (!m) return nullptr;
    m->width = width;
    m->height = height;
    m->rows = nullptr;
    return m;
}

RunMask* RunMaskCreate(int width, int height)
{
    RunMask* m = RunMaskAlloc(width, height);
    if (m) RunMaskReset(m);
    return m;
}

int RunMaskReset(RunMask* m)
{
    if (!m || !SizeFits(m->width, m->height)) return 0;
    RunMaskFreeRows(m);
    RunRows* rows = AllocRows(m->height, m->width);
    if (!rows) return 0;
    for (int i = 0; i < m->height; ++i) {
        RunList* l = &rows->lists[i];
        RunListInit(l, m->width);
        l->capacity = RUNLIST_GROW;
        l->runs = static_cast<Run*>(QHeapAlloc(sizeof(Run) * RUNLIST_GROW, QHEAP_ZERO));
        if (!l->runs) {
            FreeRows(rows);
            return 0;
        }
        l->runs[0].state = RUN_INSIDE;
        l->runs[0].length = static_cast<int16_t>(m->width);
        l->runCount = 1;
    }
    m->rows = rows;
    return 1;
}

void RunMaskFreeRows(RunMask* m)
{
    if (!m) return;
    FreeRows(m->rows);
    m->rows = nullptr;
}

int RunMaskFree(RunMask* m)
{
    if (!m) return 1;
    RunMaskFreeRows(m);
    QHeapFree(m);
    return 1;
}

RunMask* RunMaskCopy(const RunMask* src)
{
    if (!src) return nullptr;
    RunMask* m = RunMaskAlloc(src->width, src->height);
    if (!m) return nullptr;
    if (!src->rows) return m;
    const RunRows* sr = src->rows;
    RunRows* rows = AllocRows(sr->rowCount, sr->rowWidth);
    if (!rows) {
        RunMaskFree(m);
        return nullptr;
    }
    rows->sourceKind = sr->sourceKind;
    rows->threshold = sr->threshold;
    for (int i = 0; i < sr->rowCount; ++i) {
        const RunList* s = &sr->lists[i];
        RunList* d = &rows->lists[i];
        *d = *s;
        d->runs = nullptr;
        if (s->capacity > 0 && s->runs) {
            d->runs = static_cast<Run*>(QHeapAlloc(sizeof(Run) * static_cast<size_t>(s->capacity), 0));
            if (!d->runs) {
                d->capacity = 0;
                FreeRows(rows);
                RunMaskFree(m);
                return nullptr;
            }
            std::memcpy(d->runs, s->runs, sizeof(Run) * static_cast<size_t>(s->capacity));
        } else {
            d->capacity = 0;
            d->runCount = 0;
        }
    }
    m->rows = rows;
    return m;
}

int RunMaskStateAt(const RunRows* rows, int x, int row)
{
    if (!rows || row < 0 || row >= rows->rowCount || x < 0) return 0;
    const RunList* l = &rows->lists[row];
    int start = 0;
    for (int i = 0; i < l->runCount; ++i) {
        int end = start + l->runs[i].length;
        if (x < end) return l->runs[i].state == RUN_INSIDE;
        start = end;
    }
    return 0;
}

}  // extern "C"
