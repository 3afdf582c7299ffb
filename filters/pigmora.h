// Pigmora's run as the driver calls it: its parameter block, start, one row per continue call,
// finish, and the stroke count the dialog shows.
#ifndef FILTERS_PIGMORA_H
#define FILTERS_PIGMORA_H

#include <stdint.h>

#include "pluginapi/filter_api.h"

struct CallRecord;

// PigmoraParamsLoad's answer when no style could be loaded.
constexpr int kResultStyleFailed = -9989;

// Makes Pigmora's block in the record's parameters field and loads the current style into it:
// 1, or 0 when there is no memory (the field is then empty).
int PigmoraParamsCreate(FilterRecord* record, CallRecord* call, int32_t type);
// Loads the current style into the record's block: 0, or -9989.
int PigmoraParamsLoad(FilterRecord* record);

// Selector 3: requests the first row of the filter area. 0; -30101 for an image that is not RGB.
int PigmoraStart(FilterRecord* record, CallRecord* call);
// Selector 4: one row of the planning or painting pass. 0; -108 when the strokes find no memory.
int PigmoraContinue(FilterRecord* record, CallRecord* call);
// One PigmoraContinue; 1 when the host's abortProc then answers true, else 0.
int PigmoraContinueWithAbort(FilterRecord* record);
// Selector 5: releases the run.
void PigmoraFinish(FilterRecord* record);

// Pigmora's error message box (caption "Pigmora - Error") with the given text.
void PigmoraShowError(const char* text);
// Tells the user why the block's brush cannot be painted with (no brush named, a file that does
// not open, or one that is no brush) and answers kResultBrushReported.
int PigmoraReportBrush(const FilterRecord* record);

// The number of strokes the grid gives the current record's filter area at a density.
int32_t StrokeCount(int32_t density);

// Seams: the clock that replaces seed 13 (seconds), and the allocation of the stroke array.
// Null restores the system's own.
typedef uint32_t (*PigmoraClockFn)();
typedef void* (*PigmoraAllocFn)(size_t bytes);
void PigmoraSetClock(PigmoraClockFn fn);
void PigmoraSetStrokeAllocator(PigmoraAllocFn fn);

#endif
