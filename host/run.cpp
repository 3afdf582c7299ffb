#include "run.h"

#include "faults.h"
#include "files.h"
#include "timing.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <set>
#include <vector>

namespace fhost {
namespace {

// ---- Handles: a pointer to the data pointer, as the interface defines them ----------------------
struct HandleRec {
    char* data;   // first: a Handle points here
    int32 size;
    int32 locks;
};

std::set<Handle>& LiveHandles() {
    static std::set<Handle> live;
    return live;
}

HandleRec* RecOf(Handle h) {
    if (!h || !LiveHandles().count(h)) return nullptr;
    return reinterpret_cast<HandleRec*>(h);
}

Handle NewHandleProc(int32 size) {
    if (size < 0) return nullptr;
    auto* rec = static_cast<HandleRec*>(std::calloc(1, sizeof(HandleRec)));
    if (!rec) return nullptr;
    rec->data = static_cast<char*>(std::calloc(1, size_t(size) + 1));
    if (!rec->data) { std::free(rec); return nullptr; }
    rec->size = size;
    Handle h = &rec->data;
    LiveHandles().insert(h);
    return h;
}

void DisposeHandleProc(Handle h) {
    HandleRec* rec = RecOf(h);
    if (!rec) return;  // not one of ours: leave it alone
    LiveHandles().erase(h);
    std::free(rec->data);
    std::free(rec);
}

int32 GetHandleSizeProc(Handle h) {
    HandleRec* rec = RecOf(h);
    return rec ? rec->size : 0;
}

OSErr SetHandleSizeProc(Handle h, int32 size) {
    HandleRec* rec = RecOf(h);
    if (!rec || size < 0) return filterBadParameters;
    char* p = static_cast<char*>(std::realloc(rec->data, size_t(size) + 1));
    if (!p) return memFullErr;
    if (size > rec->size) std::memset(p + rec->size, 0, size_t(size - rec->size));
    rec->data = p;
    rec->size = size;
    return noErr;
}

Ptr LockHandleProc(Handle h, Boolean) {
    HandleRec* rec = RecOf(h);
    if (!rec) return h ? *h : nullptr;
    rec->locks++;
    return rec->data;
}

void UnlockHandleProc(Handle h) {
    if (HandleRec* rec = RecOf(h))
        if (rec->locks > 0) rec->locks--;
}

void RecoverSpaceProc(int32) {}

HandleProcs g_handleProcs = {1, 8, NewHandleProc, DisposeHandleProc, GetHandleSizeProc, SetHandleSizeProc,
                             LockHandleProc, UnlockHandleProc, RecoverSpaceProc, DisposeHandleProc};

// ---- The run in progress (the callbacks carry no context) -------------------------------------
// What the plug-in is handed for one of inRect, outRect and maskRect: the image's own rows when the
// request covers every plane and the host adds no padding, else a copy.
struct Buffer {
    std::vector<uint8_t> bytes;  // the copy
    std::unique_ptr<uint8_t[]> own;  // the copy of an output rectangle that goes to a store
    size_t ownSize = 0;
    uint8_t* data = nullptr;     // what the plug-in gets (null for an empty rectangle)
    bool direct = false;         // data points into the image
    Rect16 rect{};
    int lo = 0, hi = -1;
    int32 rowBytes = 0;
};

struct RunState {
    FilterRecord rec{};
    PlatformData platform{};
    BufferProcs bufferProcs{};
    PluginModule* module = nullptr;
    FilterInfo* filter = nullptr;
    Image* image = nullptr;  // in the interface's form for the length of the run
    uint8_t* rows = nullptr;  // its pixels (null when they go to a store)
    RowStore* store = nullptr;
    std::vector<uint8_t> stored;   // a byte a row: whether the store holds the row
    // Every row of the result in memory, read and changed in place, once the filter asked for
    // something other than whole rows of every plane (see HoldRows): the store's own rows, or
    // `heldCopy` where it cannot show them.
    uint8_t* held = nullptr;
    std::unique_ptr<uint8_t[]> heldCopy;
    bool storeFailed = false;
    std::atomic<uint64_t> bytesMoved{0};  // bytes of pixels the host copied (see RunResult)
    Image source;            // a copy of the pixels before the run, unless the caller keeps them
    const uint8_t* sourceRows = nullptr;  // the pixels before the run (what inData shows)
    const RunOptions* options = nullptr;
    RunResult* result = nullptr;
    Buffer in, out, mask;
    int buffersHanded = 0;
    int64_t bufferBytes = 0;
    bool failed = false;
    bool outOfMemory = false;  // a copy for the plug-in could not be made
    Rect16 selection{};        // the filter rectangle the host handed
};

RunState* g_run = nullptr;
volatile LONG g_ctrlC = 0;
volatile LONG g_filterRuns = 0;  // runs under way (the host asks them to stop on Ctrl-C)
volatile LONG g_saidTooLate = 0;

// Ctrl-C (or Ctrl-Break): a filter that runs is asked to stop through abortProc, and ends the run
// as cancelled; anywhere else, or at a second Ctrl-C, the process ends at once as cancelled. Either
// way the exit status is 1 and nothing is written (a temporary file goes with its handle). Once the
// output is renamed over the old one the run is complete: it goes on to its end, and says that the
// Ctrl-C came too late.
BOOL WINAPI CtrlHandler(DWORD type) {
    if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT) return FALSE;
    if (InterlockedExchange(&g_ctrlC, 1) == 0 && g_filterRuns > 0) return TRUE;
    if (!CancelAtOnce() && InterlockedExchange(&g_saidTooLate, 1) == 0) {
        static const char text[] = "fhost: Ctrl-C came too late to cancel: the output was written\n";
        DWORD written;
        WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, DWORD(sizeof text - 1), &written, nullptr);
    }
    return TRUE;
}

bool EmptyRect(const Rect16& r) { return r.right <= r.left || r.bottom <= r.top; }

Boolean AbortProc() {
    if (g_ctrlC) return 1;
    if (g_run && g_run->options->abort && g_run->options->abort()) return 1;
    return 0;
}

void ProgressProcImpl(int32 done, int32 total) {
    if (!g_run) return;
    g_run->result->progressCalls++;
    if (g_run->options->progress) g_run->options->progress(done, total);
}

// `w` pixels of `planes` planes between a row of the image (`ip` planes a pixel, from the request's
// first plane) and a row of a plug-in buffer (just those planes): out of the image, and back.
void TakePlanes(uint8_t* dst, const uint8_t* image, int w, int planes, int ip) {
    if (planes == ip) {
        std::memcpy(dst, image, size_t(w) * ip);
        return;
    }
    for (int x = 0; x < w; ++x)
        for (int p = 0; p < planes; ++p) dst[x * planes + p] = image[size_t(x) * ip + p];
}

void PutPlanes(uint8_t* image, const uint8_t* src, int w, int planes, int ip) {
    if (planes == ip) {
        std::memcpy(image, src, size_t(w) * ip);
        return;
    }
    for (int x = 0; x < w; ++x)
        for (int p = 0; p < planes; ++p) image[size_t(x) * ip + p] = src[x * planes + p];
}

// The start of handing a buffer: `b` takes the request of rectangle r, planes lo..hi (a mask has
// one) of an image of `img`'s shape; false when it lies outside the image or its planes. For a
// rectangle that is not empty, `pad` gets the bytes the row stride adds (the buffer counts as
// handed).
bool TakeRequest(RunState& s, Buffer& b, const ImageView& img, const Rect16& r, int lo, int hi, bool isMask, int& pad) {
    b.rect = r;
    b.lo = lo;
    b.hi = hi;
    b.data = nullptr;
    b.direct = false;
    b.rowBytes = 0;
    pad = 0;
    if (EmptyRect(r)) return true;
    if (r.left < 0 || r.top < 0 || r.right > img.width || r.bottom > img.height) return false;
    if (!isMask && (lo < 0 || hi >= img.planes() || hi < lo)) return false;
    pad = s.options->rowPadding ? std::max(0, s.options->rowPadding(s.buffersHanded)) : 0;
    s.buffersHanded++;
    return true;
}

// Copies the requested rectangle and planes out of `img` into a plug-in buffer, or hands the rows
// themselves unless `copy`. `rows`: where the rows are (of `img`'s size and mode).
bool FillBuffer(RunState& s, Buffer& b, const ImageView& img, const Rect16& r, int lo, int hi, bool isMask,
                const uint8_t* rows, bool copy = false) {
    auto row = [&](int y) { return rows + size_t(y) * img.rowBytes(); };
    int pad = 0;
    if (!TakeRequest(s, b, img, r, lo, hi, isMask, pad)) return false;
    if (EmptyRect(r)) return true;
    const int planes = isMask ? 1 : hi - lo + 1;
    if (isMask) lo = 0;
    int w = r.right - r.left, h = r.bottom - r.top;
    const int ip = img.planes();
    if (pad == 0 && planes == ip && !copy) {
        std::vector<uint8_t>().swap(b.bytes);
        b.direct = true;
        b.rowBytes = int32(img.rowBytes());
        b.data = const_cast<uint8_t*>(row(r.top)) + size_t(r.left) * ip;
        return true;
    }
    b.rowBytes = w * planes + pad;
    try {
        b.bytes.assign(size_t(b.rowBytes) * h + 1, 0);
    } catch (const std::bad_alloc&) {  // called from inside the plug-in: nothing may be thrown
        s.outOfMemory = true;
        b.rowBytes = 0;
        return false;
    }
    b.data = b.bytes.data();
    for (int y = 0; y < h; ++y) {
        const uint8_t* src = row(r.top + y) + size_t(r.left) * ip + lo;
        TakePlanes(b.bytes.data() + size_t(y) * b.rowBytes, src, w, planes, ip);
    }
    s.bytesMoved += size_t(w) * planes * h;
    return true;
}

// ---- Output that goes to a store ----------------------------------------------------------------
// While the filter asks for whole rows of every plane, each output rectangle is a copy of those rows
// as they stand (from the store once they went there, else as they were before the run; or the
// store's own rows, where it keeps many in memory) and goes to the store when the filter moves on.
// At its first request of anything else (columns, tiles, some planes) every row is held in memory
// from then on (HoldRows): a filter that walks the picture in columns would otherwise have each of
// its rectangles take every row out of the store and put it back, a cost that grows with the
// picture's width times its size.

// Copies `count` whole rows from before the run, on the host's threads when there are many.
void CopySourceRows(RunState& s, int y, int count, uint8_t* dst) {
    const size_t rowBytes = s.image->rowBytes();
    const uint8_t* src = s.sourceRows + size_t(y) * rowBytes;
    ForRowBands(count, rowBytes, [&](int first, int end) {
        std::memcpy(dst + size_t(first) * rowBytes, src + size_t(first) * rowBytes, size_t(end - first) * rowBytes);
    });
    s.bytesMoved += size_t(count) * rowBytes;
}

// Every row in memory as it stands, from here to the end of the run: the store's own rows where it
// can hold them (a file mapped into memory; a PNG written from memory), else a copy of ours that goes
// to the store once the run completes. False when neither could be had (outOfMemory) or the store
// failed (storeFailed).
bool HoldRows(RunState& s) {
    if (s.held) return true;
    const Image& img = *s.image;
    const size_t rowBytes = img.rowBytes();
    uint8_t* rows = s.store->HoldRows();
    const bool own = !rows;
    if (own) {
        s.heldCopy.reset(new (std::nothrow) uint8_t[rowBytes * size_t(img.height)]);
        if (!s.heldCopy) return !(s.outOfMemory = true);
        rows = s.heldCopy.get();
    }
    for (int y = 0; y < img.height;) {
        int end = y;
        while (end < img.height && s.stored[end] == s.stored[y]) ++end;
        uint8_t* dst = rows + size_t(y) * rowBytes;
        if (!s.stored[y]) {
            CopySourceRows(s, y, end - y, dst);
        } else if (own) {  // (the store's own rows already hold them)
            if (!s.store->Read(y, end - y, dst)) return !(s.storeFailed = true);
            s.bytesMoved += size_t(end - y) * rowBytes;
        }
        y = end;
    }
    if (!own) std::fill(s.stored.begin(), s.stored.end(), uint8_t(1));
    s.held = rows;
    return true;
}

bool WholeRows(const RunState& s, const Buffer& b) {
    return b.lo == 0 && b.hi == s.image->planes() - 1 && b.rect.left == 0 && b.rect.right == s.image->width &&
           size_t(b.rowBytes) == s.image->rowBytes();
}

// A buffer of its own for a copy of `need` bytes (kept from one request to the next).
bool OwnBytes(RunState& s, Buffer& b, size_t need) {
    if (b.ownSize < need) {
        b.own.reset();
        b.ownSize = 0;
        b.own.reset(new (std::nothrow) uint8_t[need]);  // filled by the caller: no need to clear it first
        if (!b.own) {
            s.outOfMemory = true;
            b.rowBytes = 0;
            return false;
        }
        b.ownSize = need;
    }
    b.data = b.own.get();
    return true;
}

bool FillFromStore(RunState& s, Buffer& b, const Rect16& r, int lo, int hi) {
    const Image& img = *s.image;
    int pad = 0;
    if (!TakeRequest(s, b, img, r, lo, hi, false, pad)) return false;
    if (EmptyRect(r)) return true;
    const int ip = img.planes(), planes = hi - lo + 1;
    const int w = r.right - r.left, h = r.bottom - r.top;
    b.rowBytes = w * planes + pad;
    const size_t rowBytes = img.rowBytes();
    if (!s.held && !WholeRows(s, b) && !HoldRows(s)) {
        b.rowBytes = 0;
        return false;
    }
    if (s.held) {
        uint8_t* first = s.held + size_t(r.top) * rowBytes + size_t(r.left) * ip + lo;
        if (planes == ip && pad == 0) {  // the rows themselves, as a host hands its image
            b.direct = true;
            b.rowBytes = int32(rowBytes);
            b.data = first;
            return true;
        }
        if (!OwnBytes(s, b, size_t(b.rowBytes) * h + 1)) return false;
        for (int y = 0; y < h; ++y) {
            uint8_t* dst = b.data + size_t(y) * b.rowBytes;
            TakePlanes(dst, first + size_t(y) * rowBytes, w, planes, ip);
            std::memset(dst + size_t(w) * planes, 0, size_t(pad));
        }
        s.bytesMoved += size_t(w) * planes * h;
        return true;
    }
    // Whole rows of every plane. Many rows are handed where the store keeps them in memory, if it
    // can: the filter writes them there, and nothing is copied back. (A copy would be as large, and
    // new memory costs more to touch than the work done in it.)
    constexpr size_t kInPlaceBytes = size_t(16) << 20;
    uint8_t* rows = size_t(h) * rowBytes >= kInPlaceBytes ? s.store->Rows() : nullptr;
    if (rows) {
        b.direct = true;
        b.data = rows + size_t(r.top) * rowBytes;
    } else if (!OwnBytes(s, b, size_t(b.rowBytes) * h + 1)) {
        return false;
    }
    for (int y = r.top; y < r.bottom;) {
        int end = y;
        while (end < r.bottom && s.stored[end] == s.stored[y]) ++end;
        uint8_t* dst = b.data + size_t(y - r.top) * rowBytes;
        if (!s.stored[y]) {
            CopySourceRows(s, y, end - y, dst);
        } else if (!b.direct) {
            if (!s.store->Read(y, end - y, dst)) return !(s.storeFailed = true);
            s.bytesMoved += size_t(end - y) * rowBytes;
        }
        y = end;
    }
    if (b.direct)  // the store holds these rows as they stand from here on
        std::fill(s.stored.begin() + r.top, s.stored.begin() + r.bottom, uint8_t(1));
    return true;
}

bool StoreBack(RunState& s) {
    Buffer& b = s.out;
    if (b.direct || !b.data || EmptyRect(b.rect)) return true;  // (written in place)
    const int top = b.rect.top, h = b.rect.bottom - b.rect.top;
    const size_t rowBytes = s.image->rowBytes();
    if (s.held) {
        const int ip = s.image->planes(), planes = b.hi - b.lo + 1, w = b.rect.right - b.rect.left;
        uint8_t* first = s.held + size_t(top) * rowBytes + size_t(b.rect.left) * ip + b.lo;
        for (int y = 0; y < h; ++y) PutPlanes(first + size_t(y) * rowBytes, b.data + size_t(y) * b.rowBytes, w, planes, ip);
        s.bytesMoved += size_t(w) * planes * h;
        return true;
    }
    // (Rows not held are whole rows of every plane, see FillFromStore.)
    if (!s.store->Write(top, h, b.data)) return false;
    s.bytesMoved += size_t(h) * rowBytes;
    std::fill(s.stored.begin() + top, s.stored.begin() + top + h, uint8_t(1));
    return true;
}

// The rows the filter never wrote, as they were before the run, for a run that completed; and rows
// held in a copy of ours, all of them.
bool StoreTheRest(RunState& s) {
    const int height = s.image->height;
    const size_t rowBytes = s.image->rowBytes();
    if (s.heldCopy) {
        if (!s.store->Write(0, height, s.heldCopy.get())) return false;
        s.bytesMoved += size_t(height) * rowBytes;
        std::fill(s.stored.begin(), s.stored.end(), uint8_t(1));
        return true;
    }
    for (int y = 0; y < height;) {
        if (s.stored[y]) {
            ++y;
            continue;
        }
        int end = y;
        while (end < height && !s.stored[end]) ++end;
        if (!s.store->Write(y, end - y, s.sourceRows + size_t(y) * rowBytes)) return false;
        s.bytesMoved += size_t(end - y) * rowBytes;
        std::fill(s.stored.begin() + y, s.stored.begin() + end, uint8_t(1));
        y = end;
    }
    return true;
}

void WriteBack(RunState& s) {
    Buffer& b = s.out;
    if (s.store) {
        if (!StoreBack(s)) {
            s.failed = true;
            s.storeFailed = !s.outOfMemory;
        }
        b.data = nullptr;  // (gone to the store once)
        return;
    }
    if (b.direct || !b.data || EmptyRect(b.rect)) return;
    Image& img = *s.image;
    int planes = b.hi - b.lo + 1, ip = img.planes();
    int w = b.rect.right - b.rect.left, h = b.rect.bottom - b.rect.top;
    for (int y = 0; y < h; ++y) {
        uint8_t* dst = s.rows + size_t(b.rect.top + y) * img.rowBytes() + size_t(b.rect.left) * ip + b.lo;
        PutPlanes(dst, b.bytes.data() + size_t(y) * b.rowBytes, w, planes, ip);
    }
    s.bytesMoved += size_t(w) * planes * h;
}

// A filter that leaves autoMask set has the host keep its result to the selection, as a paint
// program does: pixels outside the filter rectangle keep their old values, and inside it the mask
// blends the result with them, out = old + (new - old) x mask / 255, rounded (255 takes the result,
// 0 keeps the old pixel). A filter that cleared autoMask applied the mask itself; one registered as
// changing pixels outside the selection keeps what it wrote everywhere.
bool KeepsToSelection(const RunState& s) {
    if (!s.rec.autoMask || s.filter->writesOutside) return false;
    const Image& image = *s.image;
    const Rect16 sel = s.selection;
    return s.options->mask || sel.top != 0 || sel.left != 0 || sel.bottom != image.height || sel.right != image.width;
}

// Row y of the result kept to the selection: `row` holds what the filter wrote, `was` the row as
// it was before the run. Returns the bytes of the row it wrote.
size_t KeepRowToSelection(const RunState& s, int y, uint8_t* row, const uint8_t* was) {
    const Image& image = *s.image;
    const size_t rowBytes = image.rowBytes();
    const int planes = image.planes();
    const Rect16 sel = s.selection;
    if (y < sel.top || y >= sel.bottom) {
        std::memcpy(row, was, rowBytes);
        return rowBytes;
    }
    std::memcpy(row, was, size_t(sel.left) * planes);
    std::memcpy(row + size_t(sel.right) * planes, was + size_t(sel.right) * planes,
                size_t(image.width - sel.right) * planes);
    const ImageView* mask = s.options->mask;
    if (!mask) return rowBytes - size_t(sel.right - sel.left) * planes;
    const uint8_t* m = mask->row(y);
    for (int x = sel.left; x < sel.right; ++x) {
        const unsigned a = m[x];
        if (a == 255) continue;
        uint8_t* p = row + size_t(x) * planes;
        const uint8_t* q = was + size_t(x) * planes;
        // The quotient never ends in exactly one half (255 is odd): adding 127 rounds to nearest.
        for (int c = 0; c < planes; ++c) p[c] = uint8_t((q[c] * (255 - a) + p[c] * a + 127) / 255);
    }
    return rowBytes;  // (the mask is read for every pixel of the rectangle)
}

void KeepToSelection(RunState& s) {
    if (s.store || !KeepsToSelection(s)) return;  // (a store's rows are kept once the run completed)
    const size_t rowBytes = s.image->rowBytes();
    s.result->selectionBands = ForRowBands(s.image->height, rowBytes, [&](int first, int end) {
        uint64_t bytes = 0;
        for (int y = first; y < end; ++y)
            bytes += KeepRowToSelection(s, y, s.rows + size_t(y) * rowBytes, s.sourceRows + size_t(y) * rowBytes);
        s.bytesMoved += bytes;
    });
}

// The same for rows that went to a store, read back a few at a time on the host's threads (rows the
// filter never wrote go there as they were, see StoreTheRest).
bool KeepStoredRowsToSelection(RunState& s) {
    if (!KeepsToSelection(s)) return true;
    const size_t rowBytes = s.image->rowBytes();
    if (s.held) {  // (every row is there)
        s.result->selectionBands = ForRowBands(s.image->height, rowBytes, [&](int first, int end) {
            uint64_t bytes = 0;
            for (int y = first; y < end; ++y)
                bytes += KeepRowToSelection(s, y, s.held + size_t(y) * rowBytes, s.sourceRows + size_t(y) * rowBytes);
            s.bytesMoved += bytes;
        });
        return true;
    }
    std::atomic<bool> good{true};
    s.result->selectionBands = ForRowBands(s.image->height, rowBytes, [&](int first, int end) {
        constexpr int kRows = 64;
        std::vector<uint8_t> rows;
        try {
            rows.resize(rowBytes * size_t(std::min(kRows, end - first)));
        } catch (const std::bad_alloc&) {
            good = false;
            return;
        }
        uint64_t bytes = 0;
        for (int y = first; y < end && good;) {
            if (!s.stored[y]) {
                ++y;
                continue;
            }
            int n = 1;
            while (n < kRows && y + n < end && s.stored[y + n]) ++n;
            if (!s.store->Read(y, n, rows.data())) good = false;
            for (int i = 0; i < n && good; ++i)
                bytes += KeepRowToSelection(s, y + i, rows.data() + size_t(i) * rowBytes,
                                            s.sourceRows + size_t(y + i) * rowBytes);
            if (good && !s.store->Write(y, n, rows.data())) good = false;
            bytes += 2 * size_t(n) * rowBytes;  // (read and written back)
            y += n;
        }
        s.bytesMoved += bytes;
    });
    return good;
}

// Hands the plug-in the pixels its rectangles ask for. False (with hostError set) when a request
// is outside the image or names planes the image does not have.
//
// inData and maskData are the plug-in's to write as well as to read (Pigmora paints each input row in
// place before it copies it out): where the host reads those pixels again at the end, to keep the
// result to the selection, it hands copies of them, not the rows it keeps.
bool SupplyBuffers(RunState& s) {
    FilterRecord& r = s.rec;
    auto refuse = [&s](const char* what) {
        s.result->hostError = s.outOfMemory ? "not enough memory for the pixels the plug-in asked for" : what;
        if (s.storeFailed) s.result->hostError.clear();  // (the store says what went wrong)
        return false;
    };
    const bool keptRows = KeepsToSelection(s);
    if (!FillBuffer(s, s.in, *s.image, r.inRect, r.inLoPlane, r.inHiPlane, false, s.sourceRows, keptRows))
        return refuse("the plug-in asked for input pixels outside the image or its planes");
    if (!(s.store ? FillFromStore(s, s.out, r.outRect, r.outLoPlane, r.outHiPlane)
                  : FillBuffer(s, s.out, *s.image, r.outRect, r.outLoPlane, r.outHiPlane, false, s.rows)))
        return refuse("the plug-in asked for output pixels outside the image or its planes");
    if (s.options->mask) {
        if (!FillBuffer(s, s.mask, *s.options->mask, r.maskRect, 0, 0, true, s.options->mask->pixels, keptRows))
            return refuse("the plug-in asked for mask pixels outside the image");
    } else {
        s.mask = Buffer();
    }
    r.inData = s.in.data;
    r.inRowBytes = s.in.data ? s.in.rowBytes : 0;
    r.outData = s.out.data;
    r.outRowBytes = s.out.data ? s.out.rowBytes : 0;
    r.maskData = s.mask.data;
    r.maskRowBytes = s.mask.data ? s.mask.rowBytes : 0;
    return true;
}

OSErr AdvanceStateProc() {
    if (!g_run) return filterBadParameters;
    RunState& s = *g_run;
    s.result->advanceCalls++;
    WriteBack(s);
    if (s.failed || !SupplyBuffers(s)) {
        s.failed = true;
        return s.storeFailed ? ioErr : s.outOfMemory ? memFullErr : filterBadParameters;
    }
    return noErr;
}

// ---- Buffer suite ----
OSErr AllocateBufferProc(int32 size, void** id) {
    if (!id) return filterBadParameters;
    *id = nullptr;
    if (size < 0) return filterBadParameters;
    if (g_run && g_run->bufferBytes + size > int64_t(g_run->options->maxSpace)) return memFullErr;
    auto* p = static_cast<int64_t*>(std::calloc(1, size_t(size) + 16));
    if (!p) return memFullErr;
    p[0] = size;
    if (g_run) g_run->bufferBytes += size;
    *id = p;
    return noErr;
}
Ptr LockBufferProc(void* id, Boolean) { return id ? reinterpret_cast<Ptr>(static_cast<int64_t*>(id) + 2) : nullptr; }
void UnlockBufferProc(void*) {}
void FreeBufferProc(void* id) {
    if (!id) return;
    if (g_run) g_run->bufferBytes -= static_cast<int64_t*>(id)[0];
    std::free(id);
}
int32 BufferSpaceProcImpl() {
    if (!g_run) return 0;
    int64_t left = int64_t(g_run->options->maxSpace) - g_run->rec.bufferSpace - g_run->bufferBytes;
    return int32(std::max<int64_t>(0, left));
}

// ---- displayPixels: draws a pixel map into the device context the plug-in passes ----
OSErr DisplayPixelsProc(const PSPixelMap* src, const VRect* srcRect, int32 dstRow, int32 dstCol, void* context) {
    if (!src || !srcRect || !context || !src->baseAddr) return filterBadParameters;
    int w = srcRect->right - srcRect->left, h = srcRect->bottom - srcRect->top;
    if (w <= 0 || h <= 0) return noErr;
    if (srcRect->left < src->bounds.left || srcRect->top < src->bounds.top || srcRect->right > src->bounds.right ||
        srcRect->bottom > src->bounds.bottom)
        return filterBadParameters;
    int dibRow = (w * 3 + 3) & ~3;
    std::vector<uint8_t> dib(size_t(dibRow) * h);
    const uint8_t* base = static_cast<const uint8_t*>(src->baseAddr);
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = base + int64_t(srcRect->top - src->bounds.top + y) * src->rowBytes +
                             int64_t(srcRect->left - src->bounds.left) * src->colBytes;
        uint8_t* d = dib.data() + size_t(y) * dibRow;
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = row + int64_t(x) * src->colBytes;
            uint8_t r, g, b;
            switch (src->imageMode) {
            case plugInModeGrayScale: r = g = b = p[0]; break;
            case plugInModeCMYKColor: {  // inverted: 255 is no ink
                const int k = 255 - p[3 * src->planeBytes];
                r = uint8_t(255 - std::min(255, 255 - p[0] + k));
                g = uint8_t(255 - std::min(255, 255 - p[src->planeBytes] + k));
                b = uint8_t(255 - std::min(255, 255 - p[2 * src->planeBytes] + k));
                break;
            }
            default:
                r = p[0]; g = p[src->planeBytes]; b = p[2 * src->planeBytes];
                break;
            }
            d[3 * x] = b; d[3 * x + 1] = g; d[3 * x + 2] = r;
        }
    }
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 24;
    bi.bmiHeader.biCompression = BI_RGB;
    int lines = SetDIBitsToDevice(static_cast<HDC>(context), dstCol, dstRow, w, h, 0, 0, 0, h, dib.data(), &bi, DIB_RGB_COLORS);
    return lines == h ? noErr : filterBadParameters;
}

LRESULT CALLBACK HostWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) { return DefWindowProcA(hwnd, msg, wp, lp); }

double Now() {
    static LARGE_INTEGER freq = [] { LARGE_INTEGER f; QueryPerformanceFrequency(&f); return f; }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return double(t.QuadPart) / double(freq.QuadPart);
}

Fixed ToFixed(double v) { return Fixed(v * 65536.0 + 0.5); }

// Calls the entry point, timing the call and catching nothing: a plug-in must not throw across it.
// A fault inside the call is noted (faults.h).
int16 Call(RunState& s, int16 selector, void* record) {
    int16 result = 0;
    double t0 = Now();
    s.result->selectorCalls++;
    if (selector == filterSelectorContinue) s.result->continueCalls++;
    FilterCallScope inside(selector);
    s.filter->entry(selector, record, &s.filter->data, &result);
    s.result->seconds += Now() - t0;
    return result;
}

}  // namespace

intptr_t HostWindow() {
    static HWND hwnd = [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = HostWndProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "FhostMainWindow";
        RegisterClassA(&wc);
        return CreateWindowExA(0, "FhostMainWindow", "fhost", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 640,
                               480, nullptr, nullptr, wc.hInstance, nullptr);
    }();
    return reinterpret_cast<intptr_t>(hwnd);
}

RunResult RunFilter(PluginModule& module, FilterInfo& filter, Image& image, const RunOptions& options) {
    RunResult result;
    if (!filter.entry) {
        result.result = filterBadParameters;
        result.hostError = "the module does not export the entry point " + filter.entryName;
        return result;
    }
    InterlockedIncrement(&g_filterRuns);
    struct Ran { ~Ran() { InterlockedDecrement(&g_filterRuns); } } ran;

    auto state = std::make_unique<RunState>();
    RunState& s = *state;
    s.module = &module;
    s.filter = &filter;
    s.image = &image;
    s.rows = options.store ? nullptr : image.pixels.data();
    s.store = options.store;
    s.options = &options;
    s.result = &result;
    // A run that shows the filter's dialog or about box hands it the host's own (hidden) window as
    // owner; a run without them hands no window, as a batch run of a paint program shows nothing.
    // (Under Wine the first window of a process, even the desktop's handle, costs a connection to the
    // display: tens of milliseconds that a headless run does not need.)
    s.platform.hwnd = options.window ? options.window : options.showDialog || options.about ? HostWindow() : 0;

    if (options.fresh) DropParameters(filter);

    RunState* outer = g_run;
    g_run = &s;
    struct Restore {
        RunState& s;
        RunState* outer;
        ~Restore() {
            s.result->bytesMoved = s.bytesMoved;
            CountPixelBytes(s.bytesMoved);
            g_run = outer;
        }
    } restore{s, outer};

    if (options.about) {
        AboutRecord about{};
        about.platformData = &s.platform;
        result.result = Call(s, filterSelectorAbout, &about);
        return result;
    }

    if (options.mask && (options.mask->width != image.width || options.mask->height != image.height)) {
        result.result = filterBadParameters;
        result.hostError = "the mask is " + std::to_string(options.mask->width) + " x " +
                           std::to_string(options.mask->height) + " pixels, not the size of the image (" +
                           std::to_string(image.width) + " x " + std::to_string(image.height) + " pixels)";
        return result;
    }
    if (image.width > 32767 || image.height > 32767) {
        result.result = filterBadParameters;
        result.hostError = "the image is larger than this interface can describe (32767 pixels a side)";
        return result;
    }

    if (options.store && (image.mode == Mode::CMYK || !options.original)) {
        result.result = filterBadParameters;
        result.hostError = "a run whose result goes to a store reads the caller's rows, and is not in CMYK";
        return result;
    }
    if (options.store) s.stored.assign(size_t(image.height), 0);

    // The filter sees CMYK as the interface hands it; the image is back in ink amounts when this returns.
    struct InterfaceForm {
        uint8_t* pixels;
        size_t size;
        InterfaceForm(uint8_t* p, size_t n) : pixels(p), size(n) { InvertBytes(pixels, size); }
        ~InterfaceForm() { InvertBytes(pixels, size); }
    };
    std::unique_ptr<InterfaceForm> interfaceForm;
    const size_t imageBytes = image.rowBytes() * size_t(image.height);
    if (image.mode == Mode::CMYK) interfaceForm = std::make_unique<InterfaceForm>(s.rows, imageBytes);
    if (options.original && image.mode != Mode::CMYK) {
        s.sourceRows = options.original;
    } else {
        try {
            s.source.width = image.width;
            s.source.height = image.height;
            s.source.mode = image.mode;
            s.source.hres = image.hres;
            s.source.vres = image.vres;
            s.source.pixels.assign(s.rows, s.rows + imageBytes);
        } catch (const std::bad_alloc&) {
            result.result = memFullErr;
            result.hostError = "not enough memory for a copy of the image";
            return result;
        }
        s.sourceRows = s.source.pixels.data();
        s.bytesMoved += imageBytes;
    }
    TimingMark("copy before the run");
    FilterRecord& r = s.rec;
    r.serialNumber = 0;
    r.abortProc = AbortProc;
    r.progressProc = ProgressProcImpl;
    r.parameters = filter.parameters;
    r.imageSize.h = int16(image.width);
    r.imageSize.v = int16(image.height);
    r.planes = int16(image.planes());
    if (options.haveRect) {
        int L = std::clamp(options.rect[0], 0, image.width), T = std::clamp(options.rect[1], 0, image.height);
        int R = std::clamp(options.rect[2], 0, image.width), B = std::clamp(options.rect[3], 0, image.height);
        if (R <= L || B <= T) {
            result.result = filterBadParameters;
            result.hostError = "the filter rectangle lies outside the image or is empty";
            return result;
        }
        r.filterRect = Rect16{int16(T), int16(L), int16(B), int16(R)};
    } else {
        r.filterRect = Rect16{0, 0, int16(image.height), int16(image.width)};
    }
    auto to16 = [](uint8_t v) { return uint16(v * 257); };
    r.foreground = RGBColor{to16(options.foreground[0]), to16(options.foreground[1]), to16(options.foreground[2])};
    r.background = RGBColor{to16(options.background[0]), to16(options.background[1]), to16(options.background[2])};
    auto setColor = [&](FilterColor& c, const uint8_t rgb[3]) {
        uint8_t px[4] = {0, 0, 0, 0};
        Image one;
        MakeImage(1, 1, Mode::RGB, one);
        std::memcpy(one.pixels.data(), rgb, 3);
        Image conv = ConvertImage(one, image.mode);
        ToInterfaceForm(conv);
        std::memcpy(px, conv.pixels.data(), size_t(conv.planes()));
        std::memcpy(c, px, 4);
    };
    setColor(r.foreColor, options.foreground);
    setColor(r.backColor, options.background);
    r.maxSpace = options.maxSpace;
    r.bufferSpace = 0;
    r.isFloating = 0;
    r.haveMask = options.mask ? 1 : 0;
    r.autoMask = 1;
    r.hostSig = options.hostSig;
    r.hostProc = options.hostProc;
    r.imageMode = int16(image.mode);
    r.imageHRes = ToFixed(image.hres);
    r.imageVRes = ToFixed(image.vres);
    r.wholeSize = r.imageSize;
    r.monitor.gamma = ToFixed(1.8);
    r.platformData = &s.platform;
    s.bufferProcs = BufferProcs{2, 5, AllocateBufferProc, LockBufferProc, UnlockBufferProc, FreeBufferProc, BufferSpaceProcImpl};
    r.bufferProcs = &s.bufferProcs;
    r.displayPixels = DisplayPixelsProc;
    r.handleProcs = &g_handleProcs;
    r.advanceState = options.advanceState ? AdvanceStateProc : nullptr;
    r.filterCase = 0;
    r.inputRate = r.maskRate = 1 << 16;
    r.depth = 8;

    if (options.bindHost) {
        options.bindHost(r, ImageView(image, s.sourceRows), options.mask);
        TimingMark("bind the host");
    }

    // Whatever way the run ends from here, what the filter wrote is kept to the selection (before the
    // image goes back from the interface's form: the blend is the same in either form).
    s.selection = r.filterRect;
    struct Selection {
        RunState& s;
        ~Selection() { KeepToSelection(s); }
    } selection{s};

    auto finishParams = [&] { filter.parameters = r.parameters; };

    if (options.showDialog) {
        result.result = Call(s, filterSelectorParameters, &r);
        finishParams();
        if (result.result != 0) return result;
    }
    result.result = Call(s, filterSelectorPrepare, &r);
    finishParams();
    if (result.result != 0) return result;
    if (r.bufferSpace < 0 || r.bufferSpace > r.maxSpace) {
        result.result = memFullErr;
        result.hostError = "the plug-in asks for more buffer memory than the host offers";
        return result;
    }
    result.result = Call(s, filterSelectorStart, &r);
    finishParams();
    if (result.result != 0) return result;

    while (!EmptyRect(r.inRect) || !EmptyRect(r.outRect) || (options.mask && !EmptyRect(r.maskRect))) {
        if (!SupplyBuffers(s)) {
            result.result = s.outOfMemory ? memFullErr : filterBadParameters;
            return result;
        }
        result.result = Call(s, filterSelectorContinue, &r);
        if (!s.failed) WriteBack(s);
        if (s.failed) {
            if (result.result == 0) result.result = s.storeFailed ? ioErr : s.outOfMemory ? memFullErr : filterBadParameters;
            return result;
        }
        if (result.result != 0) {
            finishParams();
            return result;
        }
    }
    r.inData = r.outData = r.maskData = nullptr;
    result.result = Call(s, filterSelectorFinish, &r);
    finishParams();
    if (result.result == 0 && s.store && !(KeepStoredRowsToSelection(s) && StoreTheRest(s))) {
        s.storeFailed = true;
        result.result = ioErr;
    }
    return result;
}

bool SaveParameters(const FilterInfo& filter, const std::string& path, std::string& error) {
    HandleRec* rec = RecOf(filter.parameters);
    if (!rec) return true;  // nothing the host can keep as bytes
    return WriteFileUnlessSame(path, rec->data, size_t(rec->size), error);
}

bool LoadParameters(FilterInfo& filter, const std::string& path, std::string& error) {
    std::vector<unsigned char> bytes;
    if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) return true;  // none yet
    if (!ReadFileBytes(path, bytes, 64u << 20, error)) return false;
    Handle h = NewHandleProc(int32(bytes.size()));
    if (!h) {
        error = "out of memory";
        return false;
    }
    if (!bytes.empty()) std::memcpy(*h, bytes.data(), bytes.size());
    DropParameters(filter);
    filter.parameters = h;
    return true;
}

void CatchInterrupts() { SetConsoleCtrlHandler(CtrlHandler, TRUE); }

bool Interrupted() { return g_ctrlC != 0; }

void DropParameters(FilterInfo& filter) {
    if (RecOf(filter.parameters)) DisposeHandleProc(filter.parameters);
    filter.parameters = nullptr;
}

std::string DescribeResult(int16_t result) {
    switch (result) {
    case 0: return "done";
    case 1: return "stopped without giving a reason (1): a filter stops so when its dialog is cancelled, or when the image "
                   "or the selection is too small for it";
    case -108: return "out of memory (-108)";
    case -128: return "cancelled by the user (-128)";
    case -30100: return "bad parameters (-30100)";
    case -30101: return "the filter does not work in this image mode (-30101)";
    case -43: return "a file the filter needs could not be opened (-43)";
    case -36: return "the host could not read or write the image (-36)";
    case -30900: return "the filter needs something this host cannot give it here, such as a display for its dialog (-30900)";
    case -9987: return "the filter's request failed (-9987)";
    case -19: return "the filter cannot handle this image mode (-19)";
    case 9987: return "the filter needs a selection mask (9987)";
    default:
        if (result > 0) return "stopped (" + std::to_string(result) + "); the filter tells why in a message of its own";
        return "failed with error " + std::to_string(result);
    }
}

}  // namespace fhost
