// Pigmora's run inside the host's selector calls: start requests the first row of the filter
// area; each continue call takes one row (or, while planning, skips to the next row that holds
// stroke centres); the planning pass is followed by the painting pass over every row.
#include "filters/pigmora.h"

#include <string.h>
#include <time.h>

#include "controls/loadstr.h"
#include "controls/msgbox.h"
#include "filters/driver.h"
#include "filters/hostchan.h"
#include "filters/pigengine.h"
#include "filters/pigparams.h"

namespace {

// Null makes PigmoraClock fall back to time(nullptr); PigmoraSetClock installs a clock or, with
// null, clears it.
PigmoraClockFn g_clock = nullptr;

// Percent boundaries of the phases: phase p runs from kProgress[p] to kProgress[p + 1], so start
// 0-10, planning 10-40, painting 40-95 and end 95-100.
const double kProgress[5] = {0, 10, 40, 95, 100};

// Progress phases 0-3 scale (done, total) into the phase's part of the run; phase 4 marks the end.
void PigmoraProgress(int phase, double done, double total) {
    const FilterRecord* record = g_pigmora.record;
    // Without a record or a progressProc nothing is reported, so progress calls are harmless
    // before a run starts.
    if (!record || !record->progressProc) return;
    if (phase >= 0 && phase <= 3) {
        // Example: phase 1 with 50 rows done of 200 gives share 0.25, 10 + 0.25 x 30 = 17.5, sent
        // as 17 of 100; a total of 0 counts as no progress.
        const double share = total > 0 ? done / total : 0;
        record->progressProc(int32(kProgress[phase] + share * (kProgress[phase + 1] - kProgress[phase])), 100);
    } else if (phase == 4) {
        // Phase 4 sends -3 over 100 instead of a percentage; phases outside 0-4 send nothing.
        record->progressProc(-3, 100);
    }
}

// True for rectangles without rows or columns, inverted ones included.
bool Empty(const Rect16& r) { return r.right <= r.left || r.bottom <= r.top; }

}  // namespace

void PigmoraShowError(const char* text) {
    char caption[128];
    LoadTextInto(kIdsPigmoraError, caption, sizeof caption);
    ControlsMessageBox(nullptr, text, caption, MB_OK | MB_ICONSTOP);
}

// Picks one of three messages: no brush path (named by the style), a path that does not exist or
// is a folder, or a file that exists but is no brush (named by the path).
int PigmoraReportBrush(const FilterRecord* record) {
    const PigmoraParams* p = PigmoraParamsOf(record);
    char path[kBrushPathSize] = "", style[kStyleNameSize] = "", format[256], text[256 + kBrushPathSize];
    if (p) {
        // The fields are copied and then terminated, so a field filled to its end still gives a
        // terminated string; without a block both stay empty and the no-brush message is chosen.
        memcpy(path, p->brushPath, sizeof path);
        path[sizeof path - 1] = '\0';
        memcpy(style, p->styleName, sizeof style);
        style[sizeof style - 1] = '\0';
    }
    const DWORD attributes = path[0] ? GetFileAttributesA(path) : INVALID_FILE_ATTRIBUTES;
    const uint32_t id = !path[0] ? kIdsNoBrush
                        : attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)
                            ? kIdsBrushOpenError
                            : kIdsBrushInvalid;
    LoadTextInto(id, format, sizeof format);
    FormatText(text, sizeof text, format, id == kIdsNoBrush ? style : path);
    PigmoraShowError(text);
    return kResultBrushReported;
}

// The clock seam when set, else seconds from time().
uint32_t PigmoraClock() { return g_clock ? g_clock() : uint32_t(time(nullptr)); }
void PigmoraSetClock(PigmoraClockFn fn) { g_clock = fn; }

int32_t StrokeCount(int32_t density) {
    const FilterRecord* record = g_filterModule.currentRecord;
    // Without a current record there is no filter area, and the count is 1.
    if (!record) return 1;
    const Rect16& r = record->filterRect;
    return StrokeCountFor(r.right - r.left, r.bottom - r.top, density);
}

int PigmoraStart(FilterRecord* record, CallRecord*) {
    // What an earlier run left when it ended without its finish.
    PigmoraRelease();
    g_pigmora.record = record;
    // Only this host is asked for its info record.
    if (HostIsMaker(record)) {
        HostInfoRecord info;
        HostGetInfo(&info, record);
    }
    // Strokes take their colours from three planes in red, green, blue order.
    if (record->imageMode != plugInModeRGBColor || record->planes < 3) return filterBadMode;
    // An empty filter area requests no rows, and start still answers 0.
    if (Empty(record->filterRect)) {
        record->inRect = record->outRect = Rect16{0, 0, 0, 0};
        return 0;
    }
    // The first request is the filter area's top row alone, planes 0-2 in and out; continue keeps
    // in and out on the same row.
    record->inRect = record->filterRect;
    record->inRect.bottom = int16(record->inRect.top + 1);
    record->inLoPlane = 0;
    record->inHiPlane = 2;
    record->outRect = record->inRect;
    record->outLoPlane = 0;
    record->outHiPlane = 2;
    return 0;
}

int PigmoraContinue(FilterRecord* record, CallRecord*) {
    PigmoraEngine& e = g_pigmora;
    // Only the first continue of a run sets up the engine; savedIn and savedOut keep the first-row
    // requests so the painting pass can ask for them again.
    if (!e.started) {
        PigmoraRelease();
        e.record = record;
        e.savedIn = record->inRect;
        e.savedOut = record->outRect;
        e.pass = kPassPlanning;
        e.firstRow = record->filterRect.top;
        e.started = 1;
        PigmoraProgress(0, 0, 1);
    }
    e.record = record;
    e.params = PigmoraParamsOf(record);
    const int32_t width = record->filterRect.right - record->filterRect.left;
    const int32_t height = record->filterRect.bottom - record->filterRect.top;
    if (!record->inData || !record->outData || width <= 0 || height <= 0) return filterBadParameters;
    // Row indices count from the filter area's top, so the first row is 0 in both passes.
    const PigmoraRow in = {3, width, record->inRect.top - e.firstRow, static_cast<uint8_t*>(record->inData)};
    const PigmoraRow out = {3, width, record->outRect.top - e.firstRow, static_cast<uint8_t*>(record->outData)};
    const PigmoraArea area = {0, 0, height, width};

    int32_t advance;
    if (e.pass == kPassPlanning) {
        advance = StrokePlanRow(in, out, width, height, area);
        // A failure in planning (for example -108 with no memory for the strokes) ends the run
        // with that code.
        if (e.failed) return e.failed;
        PigmoraProgress(1, in.index, height);
    } else {
        PaintRow(in, out, area);
        advance = 1;
        PigmoraProgress(2, in.index, height);
    }

    // Example: filterRect rows 10-12 (bottom 13): after row 12, top is 13 and 13 + 1 > 13, so the
    // pass ends.
    const int32_t top = record->inRect.top + advance;
    if (top + 1 > record->filterRect.bottom || advance == 0) {
        // End of planning: the first row is requested again, strokes are sorted, and painting
        // starts over from the top.
        if (e.pass == kPassPlanning) {
            record->inRect = e.savedIn;
            record->outRect = e.savedOut;
            e.pass = kPassPainting;
            StrokeSortForPainting();
            // Returns before outRect is copied, since both requests were already restored.
            return 0;
        }
        // End of painting: an empty inRect asks the host for no more rows.
        record->inRect = Rect16{0, 0, 0, 0};
        PigmoraProgress(3, 1, 1);
    } else {
        record->inRect.top = int16(top);
        record->inRect.bottom = int16(top + 1);
    }
    // outRect follows inRect in every branch that reaches here.
    record->outRect = record->inRect;
    return 0;
}

int PigmoraContinueWithAbort(FilterRecord* record) {
    int result = PigmoraContinue(record, nullptr);
    if (result != 0) return result;
    // An error from the row wins over the abort check; abortProc is asked only after a row
    // succeeds.
    return record->abortProc && record->abortProc() ? 1 : 0;
}

void PigmoraFinish(FilterRecord* record) {
    // Nothing to report or release if no continue ever started the run.
    if (!g_pigmora.started) return;
    g_pigmora.record = record;
    PigmoraProgress(3, 0, 1);
    // PigmoraRelease clears the engine's record, so it is set again for the final progress call
    // and then cleared.
    PigmoraRelease();
    g_pigmora.record = record;
    PigmoraProgress(4, 0, 1);
    g_pigmora.record = nullptr;
}
