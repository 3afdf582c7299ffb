// The profile paths of the row transforms: evaluators over the profile library, lookup tables,
// and the family of row functions as one table of gates, kinds and actions.
#include "clrcms_kinds.h"
#include "clrcms_bridge.h"
#include "clrcms_settings.h"
#include "clrcms_state.h"

#include <cstring>

#include "controls/msgbox.h"
#include "qheap.h"

namespace {

using clrcms::Globals;

// ---- evaluation ----

// A block of pixels for the library: RGB pixels given red first (bytes 2, 1, 0), every other
// format in storage order.
CmsPixelLayout Layout(const uint8_t* base, int stride, int width, int height, int channels, bool rgb)
{
    // Zeroed, so that channel pointers beyond `channels` are null. For RGB, base p gives channel
    // pointers p+2, p+1 and p, turning blue-green-red storage into red-first channels.
    CmsPixelLayout l;
    std::memset(&l, 0, sizeof l);
    l.kind = CMS_LAYOUT_KIND;
    l.width = width;
    l.rows = height;
    l.channels = channels;
    l.rowBytes = stride;
    l.pixelBytes = channels;
    for (int c = 0; c < channels; ++c) l.channel[c] = const_cast<uint8_t*>(base) + (rgb ? 2 - c : c);
    return l;
}

bool Evaluate(int kind, const CmsPixelLayout& src, CmsPixelLayout& dst)
{
    // The kind's transform is built on demand. False when it cannot be built or when the library
    // answers any status other than OK.
    if (!CmsEnsureKind(kind)) return false;
    CmsEnsureStarted();
    CmsThreadScope bracket;
    return CmsEntries()->SpEvaluate(CmsKindTransform(kind), &src, &dst, nullptr, nullptr) == SP_STATUS_OK;
}

// The gamut mask of a block (width bytes a row), or null when it cannot be made.
uint8_t* GamutMask(const uint8_t* src, int srcStride, int srcIsLab, int width, int height)
{
    // One mask byte per pixel, `width` bytes a row with no padding. When the check fails the mask
    // is freed, and callers then paint no alarm.
    uint8_t* mask = static_cast<uint8_t*>(QHeapAlloc(size_t(width) * size_t(height), 0));
    if (mask && !CmsGamutCheck(mask, src, srcIsLab, width, height, srcStride)) {
        QHeapFree(mask);
        mask = nullptr;
    }
    return mask;
}

// The alarm colour's bytes (blue, green, red) into every marked pixel.
void PaintAlarm(uint8_t* dst, int dstStride, const uint8_t* mask, int width, int height)
{
    ColorSpec alarm;
    // The alarm's first three bytes are copied as they are, so they must already be in storage
    // order.
    CmsGetGamutAlarmColor(&alarm);
    for (int y = 0; y < height; ++y) {
        uint8_t* d = dst + ptrdiff_t(y) * dstStride;
        const uint8_t* m = mask + ptrdiff_t(y) * width;
        for (int x = 0; x < width; ++x, d += 3)
            if (m[x]) std::memcpy(d, alarm.c, 3);
    }
}

// ---- lookup tables ----

bool RgbTableKind(int kind)
{
    // The only kinds that get a five-bit RGB lookup table.
    return kind == 1 || kind == 4 || kind == 5 || kind == 11 || kind == 12;
}

bool CmykTableKind(int kind)
{
    // The only kinds that get a four-bit CMYK lookup table.
    return kind == 7 || kind == 8 || kind == 14 || kind == 15;
}

// What a table of the kind needs when a device profile is missing.
bool TableCheckPasses(int kind)
{
    // When all three device statuses are OK, every kind passes. Otherwise each listed kind needs
    // its devices, and kinds not listed always pass.
    if (CmsMonitorStatusOk() && CmsRgbPrinterStatusOk() && CmsCmykPrinterStatusOk()) return true;
    switch (kind) {
    case 1:
        return CmsMonitorStatusOk();
    case 5: case 7: case 8: case 12: case 14: case 15:
        return CmsCmykPrinterStatusOk() && CmsMonitorStatusOk();
    case 4: case 11: case 21:
        return CmsRgbPrinterStatusOk() && CmsCmykPrinterStatusOk() && CmsMonitorStatusOk();
    default:
        return true;
    }
}

const char kModule[] = "clrcms";
const int kTableAllocLine = 4258;

// Evaluates the kind over every grid point into the three planes of `table`.
bool FillTable(int kind, uint8_t* table, bool rgb)
{
    // Every grid point is one pixel. The RGB grid has 32 levels per channel and the CMYK grid 16,
    // matching the indices the lookups compute.
    const int count = rgb ? CMS_RGB_TABLE_PLANE : CMS_CMYK_TABLE_PLANE;
    uint8_t* sample = static_cast<uint8_t*>(QHeapAlloc(size_t(count) * (rgb ? 3 : 4), 0));
    // RGB samples are converted in place, because input and output are both three bytes. CMYK
    // input has four bytes, so it needs a separate result.
    uint8_t* result = rgb ? sample : static_cast<uint8_t*>(QHeapAlloc(size_t(count) * 3, 0));
    if (!sample || !result) {
        QHeapFree(sample);
        if (!rgb) QHeapFree(result);
        ErrorBox(kCondAllocFailed, kModule, kTableAllocLine, "", 1);
        return false;
    }
    for (int i = 0; i < count; ++i) {
        if (rgb) {
            uint8_t* p = sample + 3 * i;
            // Low bits drive byte 0 (blue in storage). For example, i = 1025 gives bytes 8, 0, 8.
            // This is the same order the lookup uses for base = b/8 + g/8·32 + r/8·1024.
            p[0] = uint8_t((i & 31) << 3);
            p[1] = uint8_t(((i >> 5) & 31) << 3);
            p[2] = uint8_t(((i >> 10) & 31) << 3);
        } else {
            uint8_t* p = sample + 4 * i;
            // Steps of 16 per channel, channel 0 in the low four bits, matching the CMYK lookup
            // index.
            p[0] = uint8_t((i & 15) << 4);
            p[1] = uint8_t(((i >> 4) & 15) << 4);
            p[2] = uint8_t(((i >> 8) & 15) << 4);
            p[3] = uint8_t(((i >> 12) & 15) << 4);
        }
    }
    // One row of every grid point; the RGB sample is converted in place.
    const CmsPixelLayout in = Layout(sample, count * (rgb ? 3 : 4), count, 1, rgb ? 3 : 4, rgb);
    CmsPixelLayout out = Layout(result, count * 3, count, 1, 3, true);
    // A kind without a transform leaves the table unfilled and returns false.
    const bool ok = CmsKindTransform(kind) && Evaluate(kind, in, out);
    if (ok)
        for (int i = 0; i < count; ++i)
            for (int j = 0; j < 3; ++j) table[j * count + i] = result[3 * i + j];
    QHeapFree(sample);
    if (!rgb) QHeapFree(result);
    return ok;
}

// ---- the family ----

enum Fmt : uint8_t { kRgb, kLab, kLab255, kCmyk };

int RowBytes(Fmt f, int width)
{
    // L*a*b* rows of either kind are padded like RGB rows.
    return f == kCmyk ? CmsRowBytesCmyk(width) : CmsRowBytesRgb(width);
}

// Conditions of the gates, on the state colour management started with.
enum Cond : uint8_t {
    kProfilePresent,
    kMonitorUsable,
    kRgbPrinterUsable,
    kCmykPrinterUsable,
    kPrinterSimUsable,
    kCmykStatusWithProfile,   // the CMYK printer's status is OK and the system profile present
    kCmykStatus,
    kRgbStatusWithProfile,
    kRgbPrinterTakesCmyk,
    kRgbPrinterTakesRgb,
    kPrinterTakesCmyk,        // the CMYK printer, or an RGB printer that takes CMYK data
};

enum Op : uint8_t {
    kCopy,             // the source's rows copied whole (the whole block for packed rows)
    kCopyPixels,       // width x 3 bytes of each row
    kBasic,            // the built-in conversion between the row's formats
    kEvaluate,         // the chosen kind through the library
    kEvaluate23,       // kind 23 (L*a*b* to RGB), without alarm
    kTable,            // the chosen kind's lookup table
    kCall,             // another row function on the same rows
    kCallThenInPlace,  // `first` into the destination, then `second` on the destination in place
    kThroughBlock,     // `first` into a packed block of its result format, then `second` from it
};

// The built-in conversion as the second step of kThroughBlock.
const int8_t kBasicStep = -1;

// `first` and `second` are CmsRowFn indices; `second` can also be kBasicStep.
struct Action {
    Op op;
    int8_t first;
    int8_t second;
};

// How the kind is chosen beyond "kinds[render mode]".
enum KindRule : uint8_t {
    kByMode,
    kSettingsUnused,   // one kind, always evaluated; the settings are not read
    kLabMonitor,       // 26 when the monitor is usable and 26 is not off (or no settings), else 23
    kLabRgbPrinter,    // 23 when the RGB printer's status is not OK
    kCmykMonitor,      // the CMYK printer's kinds, else the RGB printer's 21 / 22
};

// When `cond` does not hold, `orElse` replaces everything else the family would do.
struct Gate {
    Cond cond;
    Action orElse;
};

// state0 runs when the chosen kind's state is off and state2 when it is a table; any other state
// evaluates. `failure` runs when the chosen action reports failure.
struct Family {
    CmsRowFn fn;
    Fmt in, out;
    KindRule rule;
    int8_t kinds[2];   // render mode 0, 1
    bool alarm;        // the evaluation and the table mark out-of-gamut pixels while the alarm is on
    uint8_t gateCount;
    Gate gates[3];
    Action state0, state2, failure;
};

// Narrows row-function indices and kBasicStep to the int8_t fields of Action.
constexpr Action A(Op op, int first = 0, int second = 0) { return Action{op, int8_t(first), int8_t(second)}; }

// clang-format off
constexpr Family kFamily[CMS_ROW_FN_COUNT] = {
    {CMS_ROW_RGB_TO_MONITOR, kRgb, kRgb, kByMode, {1, 1}, false,
     1, {{kMonitorUsable, A(kCopy)}},
     A(kCopy), A(kTable), A(kCopy)},
    {CMS_ROW_LAB_TO_MONITOR, kLab, kRgb, kLabMonitor, {26, 26}, false,
     0, {},
     A(kEvaluate), A(kEvaluate), A(kCopy)},
    {CMS_ROW_RGB_TO_RGB_PRINTER, kRgb, kRgb, kByMode, {2, 9}, false,
     2, {{kRgbPrinterUsable, A(kCopy)},
         {kRgbPrinterTakesRgb, A(kThroughBlock, CMS_ROW_RGB_TO_CMYK, kBasicStep)}},
     A(kCopy), A(kEvaluate), A(kCopy)},
    {CMS_ROW_LAB_TO_RGB_PRINTER, kLab, kRgb, kLabRgbPrinter, {27, 33}, false,
     1, {{kRgbPrinterTakesRgb, A(kThroughBlock, CMS_ROW_LAB_TO_CMYK, kBasicStep)}},
     A(kEvaluate23), A(kEvaluate), A(kCopy)},
    {CMS_ROW_RGB_TO_CMYK, kRgb, kCmyk, kByMode, {3, 10}, false,
     1, {{kCmykStatusWithProfile, A(kBasic)}},
     A(kBasic), A(kEvaluate), A(kBasic)},
    {CMS_ROW_RGB_TO_RGB_PRINTER_CMYK, kRgb, kCmyk, kByMode, {2, 9}, false,
     2, {{kRgbPrinterTakesCmyk, A(kThroughBlock, CMS_ROW_RGB_TO_RGB_PRINTER, kBasicStep)},
         {kRgbStatusWithProfile, A(kBasic)}},
     A(kBasic), A(kEvaluate), A(kBasic)},
    {CMS_ROW_LAB_TO_CMYK, kLab, kCmyk, kByMode, {28, 34}, false,
     1, {{kCmykStatus, A(kBasic)}},
     A(kEvaluate), A(kEvaluate), A(kBasic)},
    {CMS_ROW_RGB_TO_MONITOR_RGB_PRINTER, kRgb, kRgb, kByMode, {4, 11}, true,
     3, {{kProfilePresent, A(kCopy)},
         {kMonitorUsable, A(kCall, CMS_ROW_RGB_TO_RGB_PRINTER)},
         {kRgbPrinterUsable, A(kCall, CMS_ROW_RGB_TO_MONITOR)}},
     A(kCopy), A(kTable), A(kCopy)},
    {CMS_ROW_LAB_TO_MONITOR_RGB_PRINTER, kLab, kRgb, kByMode, {29, 35}, true,
     2, {{kMonitorUsable, A(kCall, CMS_ROW_LAB_TO_RGB_PRINTER)},
         {kRgbPrinterUsable, A(kCall, CMS_ROW_LAB_TO_MONITOR)}},
     A(kEvaluate23), A(kEvaluate), A(kCopy)},
    {CMS_ROW_CMYK_TO_RGB, kCmyk, kRgb, kByMode, {7, 14}, false,
     1, {{kCmykPrinterUsable, A(kBasic)}},
     A(kBasic), A(kTable), A(kBasic)},
    {CMS_ROW_CMYK_TO_LAB, kCmyk, kLab, kByMode, {32, 38}, false,
     1, {{kCmykPrinterUsable, A(kBasic)}},
     A(kEvaluate), A(kEvaluate), A(kBasic)},
    {CMS_ROW_CMYK_TO_MONITOR, kCmyk, kRgb, kCmykMonitor, {8, 15}, false,
     2, {{kPrinterSimUsable, A(kCallThenInPlace, CMS_ROW_CMYK_TO_RGB, CMS_ROW_RGB_TO_MONITOR)},
         {kPrinterTakesCmyk, A(kThroughBlock, CMS_ROW_CMYK_TO_RGB, CMS_ROW_RGB_TO_MONITOR_RGB_PRINTER)}},
     A(kBasic), A(kTable), A(kBasic)},
    {CMS_ROW_RGB_TO_MONITOR_CMYK_PRINTER, kRgb, kRgb, kByMode, {5, 12}, true,
     1, {{kPrinterSimUsable, A(kThroughBlock, CMS_ROW_RGB_TO_CMYK, CMS_ROW_CMYK_TO_MONITOR)}},
     A(kCopy), A(kTable), A(kCopy)},
    {CMS_ROW_LAB_TO_MONITOR_CMYK_PRINTER, kLab, kRgb, kByMode, {30, 36}, true,
     1, {{kPrinterSimUsable, A(kThroughBlock, CMS_ROW_LAB_TO_CMYK, CMS_ROW_CMYK_TO_MONITOR)}},
     A(kEvaluate), A(kEvaluate), A(kCopy)},
    {CMS_ROW_LAB_TO_RGB, kLab, kRgb, kSettingsUnused, {23, 23}, false,
     0, {},
     A(kEvaluate), A(kEvaluate), A(kCopyPixels)},
    {CMS_ROW_RGB_TO_LAB, kRgb, kLab, kSettingsUnused, {24, 24}, false,
     0, {},
     A(kEvaluate), A(kEvaluate), A(kCopyPixels)},
    {CMS_ROW_LAB255_TO_RGB, kLab255, kRgb, kSettingsUnused, {23, 23}, false,
     0, {},
     A(kEvaluate), A(kEvaluate), A(kCopy)},
};
// clang-format on

constexpr bool FamilyInOrder()
{
    // RunFn indexes kFamily by function number, so every entry must sit at its own index.
    for (int i = 0; i < CMS_ROW_FN_COUNT; ++i)
        if (kFamily[i].fn != i) return false;
    return true;
}
static_assert(FamilyInOrder(), "one entry per row function, in the order of CmsRowFn");

// `packed` means the rows fill the whole stride, which lets kCopy copy entire rows. `result`
// starts at 1 and is set to 0 only when the L*a*b* 255 working block cannot be allocated.
struct Rows {
    const CmsSettings* settings;
    uint8_t* dst;
    int dstStride;
    const uint8_t* src;
    int srcStride;
    int width, height;
    int packed;
    int result;   // what the row function answers
};

bool Holds(Cond c)
{
    // The first five conditions read flags in the globals. The rest query the device statuses on
    // every call.
    const clrcms::State& g = Globals();
    switch (c) {
    case kProfilePresent: return g.profilePresent != 0;
    case kMonitorUsable: return g.monitorUsable != 0;
    case kRgbPrinterUsable: return g.rgbPrinterUsable != 0;
    case kCmykPrinterUsable: return g.cmykPrinterUsable != 0;
    case kPrinterSimUsable: return g.printerSimUsable != 0;
    case kCmykStatusWithProfile: return CmsCmykPrinterStatusOk() && g.profilePresent;
    case kCmykStatus: return CmsCmykPrinterStatusOk() != 0;
    case kRgbStatusWithProfile: return CmsRgbPrinterStatusOk() && g.profilePresent;
    case kRgbPrinterTakesCmyk: return CmsRgbPrinterUsesCmyk() != 0;
    case kRgbPrinterTakesRgb: return CmsRgbPrinterUsesCmyk() == 0;
    case kPrinterTakesCmyk: return clrcms::PrinterIsCmyk() || CmsRgbPrinterUsesCmyk();
    }
    return false;
}

// Do and RunFn call each other for the kCall, kCallThenInPlace and kThroughBlock actions.
void RunFn(int fn, Rows& r);

bool EvaluateFamily(const Family& f, Rows& r, int kind)
{
    // Only alarm families mark pixels, and only while the alarm is on.
    const int alarm = f.alarm ? CmsGamutAlarmOn() : 0;
    switch (f.in) {
    case kCmyk:
        return CmsEvalFromCmyk(r.dst, r.dstStride, r.src, r.srcStride, f.out == kLab, r.width, r.height, kind) != 0;
    case kLab255: {
        // The offset taken off a and b in a working block, which is then evaluated as L*a*b*.
        const size_t bytes = size_t(r.srcStride) * size_t(r.height);
        uint8_t* lab = static_cast<uint8_t*>(QHeapAlloc(bytes, 0));
        if (!lab) {
            r.result = 0;
            return false;
        }
        std::memcpy(lab, r.src, bytes);
        for (int y = 0; y < r.height; ++y) {
            uint8_t* p = lab + ptrdiff_t(y) * r.srcStride;
            for (int x = 0; x < r.width; ++x, p += 3) {
                // The subtraction wraps: stored 128 becomes 0, 0 becomes 128 and 255 becomes 127.
                p[1] = uint8_t(p[1] - 128);
                p[2] = uint8_t(p[2] - 128);
            }
        }
        // Evaluated as L*a*b* input without the alarm, whatever the family's alarm flag.
        const bool ok = CmsEvalToRgb(r.dst, r.dstStride, lab, r.srcStride, 1, r.width, r.height, kind, 0) != 0;
        QHeapFree(lab);
        return ok;
    }
    default:
        break;
    }
    // From here the input is RGB or L*a*b*; only the output format selects the evaluator.
    const int isLab = f.in == kLab;
    switch (f.out) {
    case kCmyk: return CmsEvalTo4(r.dst, r.dstStride, r.src, r.srcStride, isLab, r.width, r.height, kind) != 0;
    case kLab: return CmsEvalTo3(r.dst, r.dstStride, r.src, r.srcStride, isLab, r.width, r.height, kind) != 0;
    default:
        return CmsEvalToRgb(r.dst, r.dstStride, r.src, r.srcStride, isLab, r.width, r.height, kind, alarm) != 0;
    }
}

bool Do(const Family& f, const Action& a, Rows& r, int kind)
{
    // Copies, built-in conversions and calls always report success. Only evaluations, lookups and
    // a failed block allocation return false.
    switch (a.op) {
    case kCopy:
        // Unpacked rows copy only width × 3 bytes, so the destination's padding is left as it was.
        CmsCopyRows(r.dst, r.dstStride, r.src, r.srcStride, r.packed ? r.srcStride : r.width * 3, r.height);
        return true;
    case kCopyPixels:
        CmsCopyRows(r.dst, r.dstStride, r.src, r.srcStride, r.width * 3, r.height);
        return true;
    case kBasic:
        // The input format sets the direction: CMYK input converts to RGB, and every other input
        // is treated as RGB going to CMYK.
        if (f.in == kCmyk) CmsBasicCmykToRgb(r.src, r.srcStride, r.dst, r.dstStride, r.width, r.height);
        else CmsBasicRgbToCmyk(r.src, r.srcStride, r.dst, r.dstStride, r.width, r.height);
        return true;
    case kEvaluate:
        return EvaluateFamily(f, r, kind);
    case kEvaluate23:
        // The chosen kind is ignored here; kind 23 is always used, without the alarm.
        return CmsEvalToRgb(r.dst, r.dstStride, r.src, r.srcStride, 1, r.width, r.height, 23, 0) != 0;
    case kTable:
        if (f.in == kCmyk)
            return CmsTableLookupCmyk(r.dst, r.dstStride, r.src, r.srcStride, r.width, r.height, kind) != 0;
        // RGB lookups use the source stride for the destination as well.
        return CmsTableLookupRgb(r.dst, r.src, r.width, r.height, r.srcStride, kind,
                                 f.alarm ? CmsGamutAlarmOn() : 0) != 0;
    case kCall:
        // The same Rows are passed on, so the called function's result becomes this one's.
        RunFn(a.first, r);
        return true;
    case kCallThenInPlace: {
        Rows first = r;
        RunFn(a.first, first);
        Rows second = r;
        // The second function reads the destination the first one just wrote, converting it in
        // place.
        second.src = r.dst;
        second.srcStride = r.dstStride;
        RunFn(a.second, second);
        return true;
    }
    case kThroughBlock: {
        // The block has the first function's output format. For example, 10 RGB pixels take 30
        // bytes, padded to a 32-byte stride.
        const Fmt mid = kFamily[a.first].out;
        const int stride = RowBytes(mid, r.width);
        uint8_t* block = static_cast<uint8_t*>(QHeapAlloc(size_t(stride) * size_t(r.height), 0));
        // With no block, the caller falls back to the family's failure action.
        if (!block) return false;
        Rows first = r;
        first.dst = block;
        first.dstStride = stride;
        first.packed = 1;
        // The results of the nested calls on copies of the Rows are not carried back into `r`.
        RunFn(a.first, first);
        if (a.second == kBasicStep) {
            // The built-in conversion writes straight from the block into the destination, in the
            // direction set by the block's format.
            if (mid == kCmyk) CmsBasicCmykToRgb(block, stride, r.dst, r.dstStride, r.width, r.height);
            else CmsBasicRgbToCmyk(block, stride, r.dst, r.dstStride, r.width, r.height);
        } else {
            Rows second = r;
            second.src = block;
            second.srcStride = stride;
            second.packed = 1;
            RunFn(a.second, second);
        }
        QHeapFree(block);
        return true;
    }
    }
    return false;
}

void RunFn(int fn, Rows& r)
{
    const Family& f = kFamily[fn];
    // Gates are checked in order. The first that fails runs its action, falling back to `failure`,
    // and ends the call.
    for (int i = 0; i < f.gateCount; ++i)
        if (!Holds(f.gates[i].cond)) {
            // Kind −1: no gate action or failure action in the table reads the kind.
            if (!Do(f, f.gates[i].orElse, r, -1)) Do(f, f.failure, r, -1);
            return;
        }

    // Families marked kSettingsUnused never read the settings, so their state below is always
    // evaluate.
    const CmsSettings* s = f.rule == kSettingsUnused ? nullptr : r.settings;
    // Any non-zero render mode selects kinds[1]. Without settings, the global default mode
    // decides.
    const int mode = (s ? CmsSettingsGetRenderMode(s) : Globals().defaultRenderMode) ? 1 : 0;
    int kind = f.kinds[mode];
    switch (f.rule) {
    case kLabMonitor:
        // The monitor-and-L*a*b* rule overrides both kinds[] entries whatever the render mode.
        kind = Globals().monitorUsable && (!s || s->state[26] != CMS_STATE_OFF) ? 26 : 23;
        break;
    case kLabRgbPrinter:
        if (!CmsRgbPrinterStatusOk()) kind = 23;
        break;
    case kCmykMonitor:
        // When the printer is not the CMYK one, render mode 0 takes kind 21 and mode 1 takes kind
        // 22.
        if (!clrcms::PrinterIsCmyk()) kind = mode ? 22 : 21;
        break;
    default:
        break;
    }
    // Without settings every kind evaluates, so the off and table actions are never chosen.
    const int32_t state = s ? s->state[kind] : CMS_STATE_EVALUATE;
    const Action& a = state == CMS_STATE_OFF ? f.state0 : state == CMS_STATE_TABLE ? f.state2 : A(kEvaluate);
    if (!Do(f, a, r, kind)) Do(f, f.failure, r, kind);
}

int HookRows(CmsRowFn fn, const CmsSettings* s, uint8_t* dst, int dstStride, const uint8_t* src, int srcStride,
             int width, int height, int packed)
{
    // An unknown row function answers 0 and writes nothing.
    if (fn < 0 || fn >= CMS_ROW_FN_COUNT) return 0;
    Rows r = {s, dst, dstStride, src, srcStride, width, height, packed, 1};
    RunFn(fn, r);
    return r.result;
}

int HookPrinterIsCmyk()
{
    return clrcms::PrinterIsCmyk();
}

}  // namespace

namespace clrcms {

void InstallRowHooks()
{
    // Registers the row-function and printer-type hooks; RemoveRowHooks clears them again with
    // null.
    const CmsRowHooks hooks = {HookRows, HookPrinterIsCmyk};
    CmsSetRowHooks(&hooks);
}

void RemoveRowHooks()
{
    CmsSetRowHooks(nullptr);
}

void FreeTables()
{
    // `tableFailed` is not reset, so a kind whose table once failed keeps answering 0 from
    // CmsBuildTable.
    for (KindRecord& k : Globals().kinds) {
        QHeapFree(k.table);
        k.table = nullptr;
    }
}

}  // namespace clrcms

extern "C" {

int CmsEvalToRgb(uint8_t* dst, int dstStride, const uint8_t* src, int srcStride, int srcIsLab, int width, int height,
                 int kind, int alarm)
{
    if (!dst || !src || width <= 0 || height <= 0) return 0;
    // The mask comes first: the evaluation may overwrite its source.
    uint8_t* mask = alarm ? GamutMask(src, srcStride, srcIsLab, width, height) : nullptr;
    // L*a*b* sources are read in storage order; RGB sources and the RGB result are red-first.
    const CmsPixelLayout in = Layout(src, srcStride, width, height, 3, !srcIsLab);
    CmsPixelLayout out = Layout(dst, dstStride, width, height, 3, true);
    const bool ok = Evaluate(kind, in, out);
    if (ok && mask) PaintAlarm(dst, dstStride, mask, width, height);
    QHeapFree(mask);
    return ok ? 1 : 0;
}

int CmsEvalTo3(uint8_t* dst, int dstStride, const uint8_t* src, int srcStride, int srcIsLab, int width, int height,
               int kind)
{
    if (!dst || !src || width <= 0 || height <= 0) return 0;
    const CmsPixelLayout in = Layout(src, srcStride, width, height, 3, !srcIsLab);
    // The three output bytes are written in storage order, as an L*a*b* result needs.
    CmsPixelLayout out = Layout(dst, dstStride, width, height, 3, false);
    return Evaluate(kind, in, out) ? 1 : 0;
}

int CmsEvalTo4(uint8_t* dst, int dstStride, const uint8_t* src, int srcStride, int srcIsLab, int width, int height,
               int kind)
{
    if (!dst || !src || width <= 0 || height <= 0) return 0;
    const CmsPixelLayout in = Layout(src, srcStride, width, height, 3, !srcIsLab);
    // Four output channels in storage order.
    CmsPixelLayout out = Layout(dst, dstStride, width, height, 4, false);
    return Evaluate(kind, in, out) ? 1 : 0;
}

int CmsEvalFromCmyk(uint8_t* dst, int dstStride, const uint8_t* src, int srcStride, int resultIsLab, int width,
                    int height, int kind)
{
    if (!dst || !src || width <= 0 || height <= 0) return 0;
    const CmsPixelLayout in = Layout(src, srcStride, width, height, 4, false);
    // CMYK input is read in storage order. The result is red-first RGB unless resultIsLab.
    CmsPixelLayout out = Layout(dst, dstStride, width, height, 3, !resultIsLab);
    return Evaluate(kind, in, out) ? 1 : 0;
}

int CmsGamutCheck(uint8_t* mask, const uint8_t* src, int srcIsLab, int width, int height, int srcStride)
{
    if (!mask || !src || width <= 0 || height <= 0) return 0;
    const CmsPixelLayout in = Layout(src, srcStride, width, height, 3, !srcIsLab);
    // One mask byte per pixel, packed at `width` bytes a row. L*a*b* sources use kind 43 and RGB
    // sources kind 16.
    CmsPixelLayout out = Layout(mask, width, width, height, 1, false);
    return Evaluate(srcIsLab ? 43 : 16, in, out) ? 1 : 0;
}

int CmsBuildTable(int kind)
{
    if (kind < 0 || kind >= CMS_KIND_COUNT) return 0;
    clrcms::KindRecord& k = Globals().kinds[kind];
    // A built table answers 1 at once, and a latched failure answers 0 without trying again.
    if (k.table) return 1;
    if (k.tableFailed) return 0;
    // A failed device check is not latched, so the build is tried again on a later call.
    if (!TableCheckPasses(kind)) return 0;
    CmsEnsureKind(kind);   // a kind that cannot be built shows below as one without a transform
    const bool rgb = RgbTableKind(kind);
    // Kinds without a table type count as done even though no table exists, and their lookups then
    // answer 0.
    if (!rgb && !CmykTableKind(kind)) return 1;

    uint8_t* table = static_cast<uint8_t*>(QHeapAlloc(rgb ? CMS_RGB_TABLE_BYTES : CMS_CMYK_TABLE_BYTES, 0));
    if (!table) {
        ErrorBox(kCondAllocFailed, kModule, kTableAllocLine, "", 1);
        k.tableFailed = 1;
        return 0;
    }
    if (!FillTable(kind, table, rgb)) {
        QHeapFree(table);
        k.tableFailed = 1;
        return 0;
    }
    k.table = table;
    return 1;
}

const uint8_t* CmsKindTable(int kind)
{
    return kind >= 0 && kind < CMS_KIND_COUNT ? Globals().kinds[kind].table : nullptr;
}

int CmsTableLookupRgb(uint8_t* dst, const uint8_t* src, int width, int height, int stride, int kind, int alarm)
{
    if (kind < 0 || kind >= CMS_KIND_COUNT) return 0;
    // Built on first use; the table is read back from the globals because the build may fail.
    if (!Globals().kinds[kind].table) CmsBuildTable(kind);
    const uint8_t* table = Globals().kinds[kind].table;
    if (!table || !RgbTableKind(kind) || !dst || !src) return 0;
    // An empty block counts as success once a usable table exists.
    if (width <= 0 || height <= 0) return 1;
    // The mask is taken before the loop, so an in-place lookup still tests the original pixels.
    uint8_t* mask = alarm ? GamutMask(src, stride, 0, width, height) : nullptr;
    const uint8_t* p0 = table;
    const uint8_t* p1 = table + CMS_RGB_TABLE_PLANE;
    const uint8_t* p2 = table + 2 * CMS_RGB_TABLE_PLANE;
    for (int y = 0; y < height; ++y) {
        const uint8_t* s = src + ptrdiff_t(y) * stride;
        uint8_t* d = dst + ptrdiff_t(y) * stride;
        for (int x = 0; x < width; ++x, s += 3, d += 3) {
            const unsigned b = s[0], g = s[1], r = s[2];
            // The top five bits pick the cell and the low three bits the fraction. For example, b
            // = 13 gives cell 1 and fraction 5, so o0 = (p0[base]·3 + p0[base+1]·5) / 8.
            const unsigned base = (b >> 3) + (g >> 3) * 32 + (r >> 3) * 1024;
            const unsigned fb = b & 7, fg = g & 7, fr = r & 7;
            // The next cell along each channel, except in the top cell.
            const unsigned sb = b < 248 ? 1 : 0, sg = g < 248 ? 32 : 0, sr = r < 248 ? 1024 : 0;
            // Each output byte interpolates only along its own input channel: plane 0 along blue,
            // plane 1 along green and plane 2 along red.
            const unsigned o0 = (p0[base] * (8 - fb) + p0[base + sb] * fb) >> 3;
            const unsigned o1 = (p1[base] * (8 - fg) + p1[base + sg] * fg) >> 3;
            const unsigned o2 = (p2[base] * (8 - fr) + p2[base + sr] * fr) >> 3;
            d[0] = uint8_t(o0);
            d[1] = uint8_t(o1);
            d[2] = uint8_t(o2);
        }
    }
    if (mask) PaintAlarm(dst, stride, mask, width, height);
    QHeapFree(mask);
    return 1;
}

int CmsTableLookupCmyk(uint8_t* dst, int dstStride, const uint8_t* src, int srcStride, int width, int height,
                       int kind)
{
    if (kind < 0 || kind >= CMS_KIND_COUNT) return 0;
    if (!Globals().kinds[kind].table) CmsBuildTable(kind);
    const uint8_t* table = Globals().kinds[kind].table;
    // A missing table, or a kind that is not a CMYK table kind, answers 0.
    if (!table || !CmykTableKind(kind) || !dst || !src) return 0;
    if (width <= 0 || height <= 0) return 1;
    const uint8_t* p0 = table;
    const uint8_t* p1 = table + CMS_CMYK_TABLE_PLANE;
    const uint8_t* p2 = table + 2 * CMS_CMYK_TABLE_PLANE;
    for (int y = 0; y < height; ++y) {
        const uint8_t* s = src + ptrdiff_t(y) * srcStride;
        uint8_t* d = dst + ptrdiff_t(y) * dstStride;
        for (int x = 0; x < width; ++x, s += 4, d += 3) {
            // The nearest lower grid point, with no interpolation. For example, bytes 0x3A, 0, 0,
            // 0x10 give index 3 + 4096 = 4099.
            const unsigned i = (s[0] >> 4) + (s[1] >> 4) * 16u + (s[2] >> 4) * 256u + (s[3] >> 4) * 4096u;
            const uint8_t o0 = p0[i], o1 = p1[i], o2 = p2[i];
            d[0] = o0;
            d[1] = o1;
            d[2] = o2;
        }
    }
    return 1;
}

}  // extern "C"
