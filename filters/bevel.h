// The bevel engine of Glass and Vardane: the run (work rectangle, mask and image bands pulled from
// the host inside one continue call, the same code over memory images for the dialog preview), the
// height field grown from the selection mask, Vardane's lighting and Glass's refraction and tint.
#ifndef FILTERS_BEVEL_H
#define FILTERS_BEVEL_H

#include <stdint.h>

#include <algorithm>

#include "filters/fixedpt.h"
#include "filters/paramblk.h"
#include "workpool.h"
#include "pluginapi/filter_api.h"

struct CallRecord;

// A two-dimensional array: a header and a table of row pointers to zero-filled rows (one block of
// fresh pages holds them all, row after row).
struct BevelArray {
    int16_t width;
    int16_t rows;
    int16_t elementSize;  // bytes (byte array) or 32-bit words (integer array) per element
    void** rowTable;
};

BevelArray* ByteArrayAlloc(int width, int rows, int elementSize);
BevelArray* IntArrayAlloc(int width, int rows, int elementSize);
void BevelArrayFree(BevelArray* array);
inline uint8_t* ByteRow(const BevelArray* a, int row) { return static_cast<uint8_t*>(a->rowTable[row]); }
inline Fix* FixRow(const BevelArray* a, int row) { return static_cast<Fix*>(a->rowTable[row]); }

// Short rectangles: top, left, bottom, right; bottom and right exclusive.
void SRectSet(Rect16* r, int left, int top, int right, int bottom);
int SRectIntersect(const Rect16* a, const Rect16* b, Rect16* out);
void SRectOffset(Rect16* r, int dh, int dv);

enum BevelPhase : int32_t { kBevelIdle = 0, kBevelMask = 1, kBevelImage = 2 };

// The engine's module-wide state (one run at a time).
struct BevelState {
    BevelArray* mask;    // filter width x filter height bytes
    BevelArray* height;  // work width x work height, 16.16
    Rect16 work;
    int32_t workWidth, workHeight;
    Rect16 filterOffset;  // the filter rectangle in work coordinates
    int32_t bandFirst, bandEnd;
    int32_t progressDone, progressTotal;
    Fix glassColour[3];
    int32_t filterType;
    BevelParams params;  // the block's settings, held to their ranges
    int32_t phase;
    // Set when a host without advanceState must deliver the next band: the run goes on at the next
    // continue call, so the driver leaves the rectangles as they are.
    int32_t waitingForHost;
};
extern BevelState g_bevel;

// String ids of the bevel run's texts.
enum : uint32_t {
    kIdsBevelDamaged = 1630,  // "%s": the filter, twice: its kept settings cannot be used
};

// A kept block with a value outside its range (BevelParamsUsable) is damaged: the user is told
// in a box, and the answer is kResultBlockReported; 0 for a block a run can use, or none.
int BevelRefuseDamaged(const FilterRecord* record);
// Run (selector 3, then the first selector 4): first the kept block's check, for a run of the
// host (not a dialog's preview).
int BevelStart(FilterRecord* record, CallRecord* call);
void BevelWorkRect(FilterRecord* record);
int BevelContinue(FilterRecord* record, CallRecord* call);
// Frees what a run left (a host that stopped calling, a new start).
void BevelReset();
bool BevelWaitingForHost();

// Height field.
int BevelHeightGlass(FilterRecord* record);
int BevelHeightVardane(FilterRecord* record);
int BevelDistanceMap(FilterRecord* record, BevelArray* mask, BevelArray* height, int w, int smoothness);
int BevelSmooth(FilterRecord* record, BevelArray* height, Fix smoothness);
int DropGaussian(Fix* table, Fix w, int n);
int DropFlat(Fix* table, int w);
int DropMesa(Fix* table, int w);
int BlurKernel(Fix* table, Fix s, int n);
// Entries a drop-off table needs for work size n and bevel width w.
int DropTableSize(int n, int w);

// Lighting.
struct LightVec {
    Fix x, y, z;
};
void LightVector(int elevationDegrees, int azimuthDegrees, LightVec* out);
// The light of Glass and Vardane, from where the Direction dial points: 0 from the right, 90 from
// the top of the picture, 180 from the left; raised by the angle. The one place the settings
// become a light vector.
void BevelLight(const BevelParams& params, LightVec* out);
// Gradient of the height field at (row, column); 0 across an axis with a single sample.
void BevelGradient(const BevelArray* height, int width, int rows, int row, int column, Fix* gx, Fix* gy);
void BevelShade(const Fix* in, int planes, Fix gx, Fix gy, Fix exponent, Fix brightness, const LightVec& light,
                Fix* out);
int VardaneBand(FilterRecord* record);
// Frees what Vardane made ready ahead of the bands (a run ends or starts again).
void VardaneRowsFree();
uint8_t BevelClamp(Fix v);

// Glass.
int GlassBandPrepare(FilterRecord* record);

// Progress: done += step, then the host's progressProc (done, total) when it has one.
void BevelProgress(FilterRecord* record, int32_t step);
bool BevelAborted(FilterRecord* record);

// The rows of the engine's passes split among the worker pool: rows(r0, r1) does rows r0 .. r1 - 1
// and touches nothing another row's call writes. Work rows first .. end - 1 in parts of at least
// `least` rows.
template <class Rows>
void BevelRows(int first, int end, int least, const Rows& rows) {
    if (end <= first) return;
    const int parts = workpool::PartsFor(end - first, least);
    workpool::Run(parts, [&](int part) {
        int32_t r0, r1;
        workpool::Share(first, end, parts, part, &r0, &r1);
        if (r1 > r0) rows(r0, r1);
    });
}

// The same with the host's abort and progress before every row, as a one-thread loop asks them:
// the calling thread asks for a chunk of rows in turn (abort, then progress of one row), then the
// chunk's rows run on the pool. A stop at row r leaves rows r and later undone; false then.
template <class Rows>
bool BevelRowsPolled(FilterRecord* record, int first, int end, const Rows& rows) {
    // Chunks of some tens of rows a thread: few waits for the slowest thread, and an abort still
    // heard within a chunk's time.
    const int threads = workpool::Threads();
    const int chunk = 32 * threads;
    for (int r0 = first; r0 < end; r0 += chunk) {
        const int r1 = r0 + chunk < end ? r0 + chunk : end;
        int stop = r1;
        for (int r = r0; r < r1; ++r) {
            if (BevelAborted(record)) {
                stop = r;
                break;
            }
            BevelProgress(record, 1);
        }
        // The rows of a chunk cost very different times (a selection crosses some of them): small
        // parts, a row or two each, taken in turn, keep every thread busy up to the chunk's end.
        const int n = stop - r0;
        const int parts = threads > 1 ? std::min(n, 16 * threads) : 1;
        workpool::Run(parts, [&](int part) {
            int32_t p0, p1;
            workpool::Share(r0, stop, parts, part, &p0, &p1);
            if (p1 > p0) rows(p0, p1);
        });
        if (stop < r1) return false;
    }
    return true;
}

#endif
