// EnhanceParams: the enhancement filter's record behind the host's data word.
// It holds the hint choices, the fine-tune values and the state of the current run.
#pragma once

#include <cstddef>
#include <cstdint>

#include "build_mode.h"

struct FilterRecord;

struct EnhanceParams {
    // Hint settings (1-based choices), remembered in the registry and settings files.
    int16_t contrast;
    int16_t brightness;
    int16_t sharpness;
    int16_t saturation;       // the grey build keeps it at its initial value
    int16_t despeckle;
    int16_t hintFlag;         // stored and loaded, read by no processing step

    // Fine-tune values: written by the analysis, edited by Fine Tune, applied by ApplyFineTune.
    int32_t acutance;         // sharpness measure
    int16_t sharpenAmount;    // percent, 0..200
    int16_t gamma;            // tone gamma x 100
    int16_t saturationGamma;  // saturation factor x 100
    int16_t sharpenRadius;    // 1..3
    int16_t sharpenThreshold; // 0..255
    int16_t noise;            // percentage of pixels the despeckle step replaced
    uint16_t levels;          // black point in the low byte, white point in the high byte
    uint16_t despeckleAmount;
    uint16_t despeckleUpper;
    uint16_t despeckleLower;

    // Run state.
    int16_t processing;       // 1 while the engine works on the host's image (progress goes to the host)
    int16_t showDialog;       // 1 when the dialog chain runs at the next continue selector
    uint16_t defaultDialog;   // first dialog of the chain: 0 Quick Enhance, 1 Preferences, 2 Fine Tune
    FilterRecord* filterRecord;  // the host's record of the current call
    int16_t result;           // result code handed back to the host (see hostRefused)
    int32_t currentBand;      // banded mode: index of the band the host buffer holds (-1: none yet)
    int16_t banded;           // 1 when this run works in bands
    int16_t bandShift;        // log2 of the band height (6: 64 rows)
    int32_t progressDone;
    int32_t progressTotal;

    // Code of a start selector that refused the run (wrong mode, area too small); the continue
    // selector returns it without touching pixels. 0 when the start went through.
    int16_t startResult;
    // Banded mode: image row (from the top of the filter rectangle) of the host buffer's first row.
    int32_t bandTop;
    // 1 once the host refused a band (or handed over no usable buffer) during the current pass:
    // the pass stops at it. Kept apart from `result`, which may hold a code from before the pass
    // (-30900 from a preview that could not be drawn) that must neither stop the pass nor be lost.
    int16_t hostRefused;
};

// The record's layout in the 32-bit modules (fields in their listed order, natural alignment).
#if !defined(_WIN64) && !defined(__x86_64__)
static_assert(offsetof(EnhanceParams, acutance) == 12, "EnhanceParams.acutance");
static_assert(offsetof(EnhanceParams, levels) == 28, "EnhanceParams.levels");
static_assert(offsetof(EnhanceParams, defaultDialog) == 40, "EnhanceParams.defaultDialog");
static_assert(offsetof(EnhanceParams, filterRecord) == 44, "EnhanceParams.filterRecord");
static_assert(offsetof(EnhanceParams, result) == 48, "EnhanceParams.result");
static_assert(offsetof(EnhanceParams, currentBand) == 52, "EnhanceParams.currentBand");
static_assert(offsetof(EnhanceParams, progressTotal) == 64, "EnhanceParams.progressTotal");
#endif

// Initial values of the hint settings.
constexpr int16_t kInitialContrast = 3;
constexpr int16_t kInitialBrightness = 4;
constexpr int16_t kInitialSharpness = 3;
constexpr int16_t kInitialSaturation = 4;
constexpr int16_t kInitialDespeckle = 1;
constexpr int16_t kInitialHintFlag = 0;

// Number of valid 1-based choices of each hint (the rows of its table in the enhancement pass).
constexpr int kContrastChoices = 8;     // 6 offered by the dialogs, 7 and 8 only by stored settings
constexpr int kBrightnessChoices = 6;
constexpr int kSaturationChoices = 6;
constexpr int kSharpnessChoices = 5;
constexpr int kDespeckleChoices = 4;

// Band height in banded mode: 1 << kBandShift rows.
constexpr int16_t kBandShift = 6;
constexpr int32_t kBandRows = 1 << kBandShift;

// Sets the initial hint settings and fine-tune values, then overwrites the hint settings and
// defaultDialog with the ones remembered in the registry.
void EnhanceParamsInit(EnhanceParams* params);

// Only the initial values, without reading the registry.
void EnhanceParamsSetInitial(EnhanceParams* params);
