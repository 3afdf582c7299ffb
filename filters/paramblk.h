// Parameter blocks: the settings each filter keeps in the host between runs, behind a small
// ParamHandle record in the host's parameters field, and the zero-filled global memory blocks the
// module hands to the host.
#ifndef FILTERS_PARAMBLK_H
#define FILTERS_PARAMBLK_H

#include <stdint.h>

#include "pluginapi/filter_api.h"

struct CallRecord;

// Filter types (the number each entry point passes and each block carries).
enum FilterType : int32_t {
    kFilterGlass = 250,
    kFilterVardane = 251,
    kFilterPigmora = 265,
    kFilterOrnavel = 266,
};

// Kinds of parameter block.
enum ParamKind : int32_t {
    kParamPigmora = 1,
    kParamOrnavel = 2,
    kParamBevel = 3,
};

// Head of every parameter block.
struct FilterParams {
    int32_t filterType;
    int32_t kind;
};

// The settings of Glass and Vardane.
struct BevelParams {
    FilterParams head;
    int16_t brightness;   // 0-100, percent of the highlight
    int16_t sharpness;    // 0-100, highlight exponent 2 + 0.6 x sharpness
    int16_t direction;    // 0-360, light direction in degrees
    int16_t angle;        // 0-90, light elevation in degrees
    int16_t smoothness;   // 0-10, height-field blur
    int16_t width;        // 3-100, bevel width in pixels
    int16_t height;       // 3-200, Vardane's relief height (x 0.1)
    int16_t refraction;   // 0-100, Glass
    int16_t dropOff;      // 0 Gaussian, 1 Flat, 2 Mesa
    int16_t opacity;      // 0-100, Glass
    int16_t colour;       // 0 Paint, 1 Paper, 2 Leaded
    int32_t presetIndex;  // style list position the dialog last closed on
};

// The record the host keeps in its parameters field.
struct ParamHandle {
    FilterParams* block;
    uint32_t tag;  // kParamHandleTag
};

constexpr uint32_t kParamHandleTag = FourCC("KEPO");

// Movable, zero-filled global memory, locked from allocation to release. Null for a negative size
// or when the system has none.
void* GlobalBlockAlloc(int32_t bytes);
// The same block with its bytes left as they come, for a caller that fills it itself.
void* GlobalBlockAllocUncleared(int32_t bytes);
void GlobalBlockFree(void* block);

// The error word of the handle functions: 0, -108 (no memory) or -109 (freed none).
extern int16_t ParamLastError;

ParamHandle* ParamHandleAlloc(int32_t bytes);
void ParamHandleFree(ParamHandle* handle);
// True for a handle this module made and has not freed, carrying its tag and a block; and for a
// handle the host rebuilt from a block it kept (as the maker's paint program keeps settings from
// one session to the next) when it has the form this module gives its handles: locked movable
// global blocks, the tag, a block as large as its kind with a type of that kind and its texts
// ending inside their fields. The host owns such a handle: the module never frees it.
bool ParamHandleIsLive(const void* handle);

// The block behind the record's parameters field; null unless that field holds a live handle.
FilterParams* GetFilterParams(const FilterRecord* record);
int SetFilterType(FilterRecord* record, CallRecord* call, int32_t type);

// Block creators: each stores a new handle in the parameters field (none on failure).
int BevelParamsCreate(FilterRecord* record, CallRecord* call, int32_t type);  // 0 or -108

// The bevel settings as the engine uses them: drop-off outside 0-2 becomes Gaussian, colour
// outside 0-2 Leaded, every other field is held to its range. (A run's block is first checked
// with BevelParamsUsable; the dialog's preview scales the block to its own size.)
BevelParams BevelParamsSanitised(const BevelParams& params);
// Whether a run can use a kept block: each field its filter uses within the range its dialog
// offers (brightness, sharpness, Glass's refraction and opacity 0-100, direction 0-360, angle
// 0-90, smoothness 0-10, width 3-100, Vardane's height 3-200, Glass's colour 0-2), and a drop-off
// of 0-2, or the -1 or 3 the dialog and the preset "Rounded Dropoff" leave, which run as Gaussian.
// A value outside was never chosen: the block is damaged.
bool BevelParamsUsable(const BevelParams& params);

#endif
