#include "filters/bevel.h"

#include <windows.h>
#include <string.h>

#include <algorithm>

#include "controls/loadstr.h"
#include "controls/msgbox.h"
#include "filters/driver.h"

BevelState g_bevel;

// ---- Arrays -----------------------------------------------------------------------------------

namespace {

BevelArray* ArrayAlloc(int width, int rows, int elementSize, int unitBytes) {
    if (width < 0 || rows < 0 || elementSize < 0 || width > 32767 || rows > 32767) return nullptr;
    const int64_t rowBytes = int64_t(width) * elementSize * unitBytes;
    if (rowBytes > INT32_MAX) return nullptr;
    auto* a = static_cast<BevelArray*>(GlobalBlockAlloc(sizeof(BevelArray)));
    if (!a) return nullptr;
    a->width = int16_t(width);
    a->rows = int16_t(rows);
    a->elementSize = int16_t(elementSize);
    a->rowTable = static_cast<void**>(GlobalBlockAlloc(int32_t(sizeof(void*)) * rows));
    if (!a->rowTable) {
        GlobalBlockFree(a);
        return nullptr;
    }
    // The rows lie one after the other in a single block of fresh pages, which the system hands
    // over zero-filled: a page is first touched by whichever thread first writes it, and rows a
    // pass never writes are never made. (A block of the heap for every row costs a call into the
    // system for nearly each of them, and clearing them all touches every page on one thread.)
    if (rows == 0) return a;
    const uint64_t total = std::max<uint64_t>(1, uint64_t(rowBytes) * uint64_t(rows));
    const bool fits = uint64_t(SIZE_T(total)) == total;  // not past a 32-bit address space
    uint8_t* block = fits ? static_cast<uint8_t*>(VirtualAlloc(nullptr, SIZE_T(total), MEM_COMMIT | MEM_RESERVE,
                                                               PAGE_READWRITE))
                          : nullptr;
    if (!block) {
        GlobalBlockFree(a->rowTable);
        GlobalBlockFree(a);
        return nullptr;
    }
    for (int r = 0; r < rows; ++r) a->rowTable[r] = block + size_t(r) * size_t(rowBytes);
    return a;
}

}  // namespace

BevelArray* ByteArrayAlloc(int width, int rows, int elementSize) { return ArrayAlloc(width, rows, elementSize, 1); }
BevelArray* IntArrayAlloc(int width, int rows, int elementSize) { return ArrayAlloc(width, rows, elementSize, 4); }

void BevelArrayFree(BevelArray* a) {
    if (!a) return;
    if (a->rowTable) {
        if (a->rows > 0 && a->rowTable[0]) VirtualFree(a->rowTable[0], 0, MEM_RELEASE);
        GlobalBlockFree(a->rowTable);
    }
    GlobalBlockFree(a);
}

// ---- Short rectangles -------------------------------------------------------------------------

void SRectSet(Rect16* r, int left, int top, int right, int bottom) {
    r->left = int16_t(left);
    r->top = int16_t(top);
    r->right = int16_t(right);
    r->bottom = int16_t(bottom);
}

int SRectIntersect(const Rect16* a, const Rect16* b, Rect16* out) {
    Rect16 r;
    r.top = std::max(a->top, b->top);
    r.left = std::max(a->left, b->left);
    r.bottom = std::min(a->bottom, b->bottom);
    r.right = std::min(a->right, b->right);
    if (r.top >= r.bottom || r.left >= r.right) {
        *out = Rect16{0, 0, 0, 0};
        return 0;
    }
    *out = r;
    return 1;
}

void SRectOffset(Rect16* r, int dh, int dv) {
    r->left = int16_t(r->left + dh);
    r->right = int16_t(r->right + dh);
    r->top = int16_t(r->top + dv);
    r->bottom = int16_t(r->bottom + dv);
}

// ---- Progress and abort -----------------------------------------------------------------------

void BevelProgress(FilterRecord* record, int32_t step) {
    g_bevel.progressDone += step;
    if (record->progressProc) record->progressProc(g_bevel.progressDone, g_bevel.progressTotal);
}

bool BevelAborted(FilterRecord* record) { return record->abortProc && record->abortProc(); }

// ---- Run --------------------------------------------------------------------------------------

namespace {

const Rect16 kEmpty = {0, 0, 0, 0};

void EmptyRects(FilterRecord* record) {
    record->inRect = record->outRect = record->maskRect = kEmpty;
}

bool IsBevelFilter(int32_t type) { return type == kFilterGlass || type == kFilterVardane; }

// Copies the delivered mask rows into the mask array.
void CopyMaskBand(FilterRecord* record) {
    const uint8_t* src = static_cast<const uint8_t*>(record->maskData);
    if (!src || !g_bevel.mask) return;
    int width = record->filterRect.right - record->filterRect.left;
    for (int row = record->maskRect.top; row < record->maskRect.bottom; ++row) {
        memcpy(ByteRow(g_bevel.mask, row - record->filterRect.top), src, size_t(width));
        src += record->maskRowBytes;
    }
}

// Where a preview run keeps the memory images' first rows.
struct PreviewPointers {
    uint8_t* mask;
    uint8_t* in;
    uint8_t* out;
};
PreviewPointers g_preview;

void PointPreviewImage(FilterRecord* record) {
    record->inData = g_preview.in + int64_t(record->inRect.top) * record->inRowBytes;
    record->outData = g_preview.out + int64_t(record->outRect.top) * record->outRowBytes;
}

// Asks the host for the rectangles just set. 0 when they are there (advanceState delivered them),
// its error when it failed, and -1 when the host must deliver them at the next continue call.
int AskHost(FilterRecord* record) {
    if (!record->advanceState) {
        g_bevel.waitingForHost = 1;
        return -1;
    }
    return record->advanceState();
}

int FinishFailed(int result) {
    BevelReset();
    return result;
}

}  // namespace

void BevelReset() {
    BevelArrayFree(g_bevel.mask);
    BevelArrayFree(g_bevel.height);
    g_bevel.mask = g_bevel.height = nullptr;
    VardaneRowsFree();
    g_bevel.phase = kBevelIdle;
    g_bevel.waitingForHost = 0;
}

bool BevelWaitingForHost() { return g_bevel.waitingForHost != 0; }

void BevelWorkRect(FilterRecord* record) {
    const Rect16& f = record->filterRect;
    int w = g_bevel.params.width;
    // Grown in 32 bits and cut to the image before it goes back into 16.
    int top = std::max(0, f.top - w), left = std::max(0, f.left - w);
    int bottom = std::min<int>(record->imageSize.v, f.bottom + w);
    int right = std::min<int>(record->imageSize.h, f.right + w);
    Rect16 grown, image;
    SRectSet(&grown, left, top, std::max(left, right), std::max(top, bottom));
    SRectSet(&image, 0, 0, record->imageSize.h, record->imageSize.v);
    SRectIntersect(&grown, &image, &g_bevel.work);
    g_bevel.workWidth = g_bevel.work.right - g_bevel.work.left;
    g_bevel.workHeight = g_bevel.work.bottom - g_bevel.work.top;
    g_bevel.filterOffset = f;
    SRectOffset(&g_bevel.filterOffset, -g_bevel.work.left, -g_bevel.work.top);
    g_bevel.bandFirst = 0;
    g_bevel.bandEnd = g_bevel.workHeight;
    g_bevel.progressDone = 0;
    g_bevel.progressTotal = 2 * g_bevel.workHeight;
    if (g_bevel.params.smoothness > 0) g_bevel.progressTotal += g_bevel.workWidth + g_bevel.workHeight;
}

int BevelRefuseDamaged(const FilterRecord* record) {
    const FilterParams* block = GetFilterParams(record);
    if (!block || block->kind != kParamBevel || !IsBevelFilter(block->filterType)) return 0;
    if (BevelParamsUsable(*reinterpret_cast<const BevelParams*>(block))) return 0;
    char name[64], format[256], text[320], caption[64];
    LoadTextInto(block->filterType == kFilterGlass ? kIdsFilterNames : kIdsFilterNames + 1, name, sizeof name);
    LoadTextInto(kIdsBevelDamaged, format, sizeof format);
    FormatText(text, sizeof text, format, name, name);
    LoadTextInto(kIdsError, caption, sizeof caption);
    ControlsMessageBox(nullptr, text, caption, MB_OK | MB_ICONSTOP);
    return kResultBlockReported;
}

int BevelStart(FilterRecord* record, CallRecord* call) {
    BevelReset();
    // The kept block is checked before the run takes anything from the host; the block of a
    // dialog's preview is the dialog's own, scaled to the preview (to a height of 1, say).
    if (!(call && call->previewRun))
        if (int refused = BevelRefuseDamaged(record)) return refused;
    record->inLoPlane = record->outLoPlane = 0;
    record->inHiPlane = record->outHiPlane = int16_t(record->planes - 1);
    const Rect16& f = record->filterRect;
    int filterWidth = f.right - f.left, filterHeight = f.bottom - f.top;
    // An empty filter area has nothing to shade: the host goes straight on to finish.
    if (filterWidth <= 0 || filterHeight <= 0 || record->planes <= 0) {
        EmptyRects(record);
        return 0;
    }
    call->rowsPerBand = std::max(1, 64000 / (filterWidth * record->planes));

    const FilterParams* block = GetFilterParams(record);
    if (!block || block->kind != kParamBevel || !IsBevelFilter(block->filterType)) return 0;
    g_bevel.filterType = block->filterType;
    g_bevel.params = BevelParamsSanitised(*reinterpret_cast<const BevelParams*>(block));
    BevelWorkRect(record);
    if (g_bevel.workWidth <= 0 || g_bevel.workHeight <= 0) {
        EmptyRects(record);
        return 0;
    }
    g_bevel.mask = ByteArrayAlloc(filterWidth, filterHeight, 1);
    if (!g_bevel.mask) return kResultNoMemory;
    // The host hands the mask a few rows a call, copied in on this thread: the array's pages (one
    // block) are made on the pool first, as a page's first touch costs more than copying into it.
    workpool::TouchPages(ByteRow(g_bevel.mask, 0), size_t(filterWidth) * size_t(filterHeight));
    record->maskRect = f;
    record->maskRect.bottom = int16_t(std::min(f.top + call->rowsPerBand, int(f.bottom)));
    SRectSet(&record->inRect, f.left, f.top, f.left + 1, f.top + 1);
    record->outRect = record->inRect;
    g_bevel.phase = kBevelMask;
    return 0;
}

int BevelContinue(FilterRecord* record, CallRecord* call) {
    if (!IsBevelFilter(g_bevel.filterType) || g_bevel.phase == kBevelIdle) return 0;
    const bool preview = call && call->previewRun;
    const int rowsPerBand = call && call->rowsPerBand > 0 ? call->rowsPerBand : 1;
    const Rect16& f = record->filterRect;
    if (preview && g_bevel.phase == kBevelMask && !g_bevel.waitingForHost) {
        g_preview.mask = static_cast<uint8_t*>(record->maskData);
        g_preview.in = static_cast<uint8_t*>(record->inData);
        g_preview.out = static_cast<uint8_t*>(record->outData);
    }
    g_bevel.waitingForHost = 0;

    if (g_bevel.phase == kBevelMask) {
        for (;;) {
            CopyMaskBand(record);
            if (BevelAborted(record)) return FinishFailed(kResultCancel);
            if (record->maskRect.bottom >= f.bottom) break;
            record->maskRect.top = record->maskRect.bottom;
            record->maskRect.bottom = int16_t(std::min(record->maskRect.top + rowsPerBand, int(f.bottom)));
            if (preview) {
                record->maskData = g_preview.mask + int64_t(record->maskRect.top) * record->maskRowBytes;
                continue;
            }
            int asked = AskHost(record);
            if (asked == -1) return 0;
            if (asked != 0) return FinishFailed(asked);
        }

        int result = g_bevel.filterType == kFilterVardane ? BevelHeightVardane(record) : BevelHeightGlass(record);
        if (result != 0) return FinishFailed(result);
        if (g_bevel.filterType == kFilterVardane) {
            record->inRect = g_bevel.work;
            record->inRect.bottom = int16_t(std::min(g_bevel.work.top + rowsPerBand, int(g_bevel.work.bottom)));
            g_bevel.bandFirst = 0;
            g_bevel.bandEnd = record->inRect.bottom - record->inRect.top;
        } else {
            record->inRect = g_bevel.work;
            g_bevel.bandFirst = 0;
            g_bevel.bandEnd = g_bevel.workHeight;
            const int p = g_bevel.params.colour;
            for (int k = 0; k < 3; ++k) {
                // Channel k is plane k of the host's pixels: it takes byte k of the host colour.
                if (p == 0) g_bevel.glassColour[k] = record->foreColor[k] * 256;
                else if (p == 1) g_bevel.glassColour[k] = record->backColor[k] * 256;
                else g_bevel.glassColour[k] = 26214;
            }
        }
        record->outRect = record->inRect;
        record->maskRect = kEmpty;
        g_bevel.phase = kBevelImage;
        if (preview) {
            PointPreviewImage(record);
        } else {
            int asked = AskHost(record);
            if (asked == -1) return 0;
            if (asked != 0) return FinishFailed(asked);
        }
    }

    for (;;) {
        int result = g_bevel.filterType == kFilterVardane ? VardaneBand(record) : GlassBandPrepare(record);
        if (result != 0) return FinishFailed(result);
        if (BevelAborted(record)) return FinishFailed(kResultCancel);
        if (record->outRect.bottom >= g_bevel.work.bottom) {
            BevelReset();
            EmptyRects(record);
            return 0;
        }
        record->inRect.top = record->inRect.bottom;
        record->inRect.bottom = int16_t(std::min(record->inRect.top + rowsPerBand, int(g_bevel.work.bottom)));
        record->outRect = record->inRect;
        g_bevel.bandFirst = g_bevel.bandEnd;
        g_bevel.bandEnd += record->inRect.bottom - record->inRect.top;
        if (preview) {
            PointPreviewImage(record);
            continue;
        }
        int asked = AskHost(record);
        if (asked == -1) return 0;
        if (asked != 0) return FinishFailed(asked);
    }
}
