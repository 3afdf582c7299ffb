// The automatic enhancement pass: tone, saturation, sharpening, despeckle, in this order.
#pragma once

#include "enhance_params.h"
#include "pixel_access.h"

// Analyses the image and corrects it. With `image` null the pass works on the host's image
// through the filter record, otherwise on that buffer in place.
void RunAutoEnhance(const MemoryImage* image, EnhanceParams* params);

// Rows of the hint tables.
struct ContrastHint { double darkPercent, lightPercent, strength; };
struct SaturationHint { double strength, target; };

// Table lookups; a choice outside its table gives the "Off" row (all zeros, or 0 for K).
ContrastHint ContrastHintFor(int contrast);
double BrightnessWeightFor(int brightness);
SaturationHint SaturationHintFor(int saturation);
int SharpnessConstantFor(int sharpness);
struct DespeckleHint { uint16_t lower, upper; bool on; };
DespeckleHint DespeckleHintFor(int despeckle);

// Saturation factor x 100 from the measured factor s (x 100) and the tone gamma of the same
// pass: s clamped to 85..115, plus (gamma - 100) / 2 truncated toward zero.
int16_t SaturationGammaFor(int32_t measured, int16_t gamma100);

// What the sharpening step decides from the sharpness measure.
struct SharpenPlan {
    int32_t acutance;    // the measure, scaled to the host's resolution, at least 1
    int16_t amount;      // K / acutance, at most 200
    int16_t radius;      // 1, 2 or 3 by the resolution (1 when no sharpening runs)
    int16_t threshold;   // amount / 75 (0 when no sharpening runs)
    bool run;            // amount above 15
};
// `measure` is MeasureSharpness's answer; `imageHeight` the height of the MemoryImage the pass
// works on (0 for the host's image); `hostHeight` the filter rectangle's height; `hres` the host's
// imageHRes (16.16 dots per inch).
SharpenPlan PlanSharpening(int64_t measure, int sharpnessConstant, int32_t imageHeight,
                           int32_t hostHeight, int32_t hres);
