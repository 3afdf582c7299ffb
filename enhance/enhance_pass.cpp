// The automatic enhancement pass: analyses the image and corrects it in four steps, always in the
// order tone, saturation, sharpening, despeckle.
#include "enhance_pass.h"

#include <cmath>

#include "enhance_host.h"
#include "filter_api.h"
#include "despeckle.h"
#include "levels.h"
#include "saturation.h"
#include "sharpness.h"

namespace {

// Contrast: dark %, light % and strength, rows 1..8.
const ContrastHint kContrastTable[kContrastChoices] = {
    {0.0, 0.0, 0.0},      // 1 "Off"
    {0.25, 0.25, 0.5},    // 2 "Soft"
    {0.25, 0.25, 0.8},    // 3 "Normal"
    {0.25, 0.25, 1.0},    // 4 "Snappy"
    {2.0, 2.0, 1.0},      // 5 "Flatten Shadows"
    {0.0, 0.0, 0.0},      // 6 "Flatten Hilights"
    {2.0, 0.25, 1.0},     // 7
    {0.25, 2.0, 1.0},     // 8
};

// Brightness: tone weight of the gamma estimate, rows 1..6.
const double kBrightnessTable[kBrightnessChoices] = {0.0, 0.5, 0.8, 1.0, 1.5, 2.0};

// Saturation: strength a and target mean saturation b, rows 2..6 (row 1 "Off" skips the step).
const SaturationHint kSaturationTable[kSaturationChoices] = {
    {0.0, 0.0}, {1.8, 0.3}, {1.5, 0.4}, {1.5, 0.5}, {1.5, 0.6}, {1.8, 0.7},
};

// Sharpness: the constant K that the sharpness measure divides, rows 2..5.
const int kSharpnessTable[kSharpnessChoices] = {0, 10500, 22500, 37500, 60000};

// Despeckle: luminance range of the pixels that may be smoothed, rows 1..4.
const DespeckleHint kDespeckleTable[kDespeckleChoices] = {
    {0, 255, false}, {0, 255, true}, {0, 128, true}, {128, 255, true},
};

// Sharpening radius by resolution (dots per inch).
constexpr int32_t kRadius2Dpi = 100;
constexpr int32_t kRadius3Dpi = 320;
constexpr int16_t kMaxSharpenAmount = 200;
constexpr int16_t kMinSharpenAmount = 15;  // amounts up to this sharpen nothing
constexpr int16_t kThresholdDivisor = 75;

bool InRange(int v, int count) { return v >= 1 && v <= count; }

// Tone step. Returns false when the pass must stop (the code is then in params->result).
// A refused band shows in params->hostRefused: result may hold a code from before the pass.
bool RunToneStep(const MemoryImage* image, EnhanceParams* params) {
    const ContrastHint contrast = ContrastHintFor(params->contrast);
    const double weight = BrightnessWeightFor(params->brightness);
    int16_t black = 0, white = 255, gamma = 100;
    bool usable = true;
    if (params->contrast != 0 || params->brightness != 0) {
        const int r = AnalyzeLevels(contrast.darkPercent, contrast.lightPercent, contrast.strength, weight,
                                    &black, &white, &gamma, image, params);
        if (r == kLevelsAccessFailed) {
            params->result = -30100;
            return false;
        }
        if (params->hostRefused) return false;  // a later band of the histogram was refused
        if (r == kLevelsUnusable) {
            // One tone level (or a clip that meets itself): there is no range to stretch. Kept on
            // purpose: the tone correction is skipped and the other steps still run, instead of
            // failing the whole run with -30100 (a flat area under "Snappy" is a normal picture,
            // not an error the user should hear about from the host).
            usable = false;
            black = 0;
            white = 255;
            gamma = 100;
        }
    }
    params->levels = static_cast<uint16_t>(black + 256 * white);
    params->gamma = gamma;
    if (usable && (params->contrast > 1 || params->brightness > 1)) {
        ApplyLevels(static_cast<uint16_t>(black), static_cast<uint16_t>(white), static_cast<uint16_t>(gamma),
                    image, params);
    }
    return !params->hostRefused;
}

}  // namespace

ContrastHint ContrastHintFor(int contrast) {
    return InRange(contrast, kContrastChoices) ? kContrastTable[contrast - 1] : ContrastHint{0.0, 0.0, 0.0};
}

double BrightnessWeightFor(int brightness) {
    return InRange(brightness, kBrightnessChoices) ? kBrightnessTable[brightness - 1] : 0.0;
}

SaturationHint SaturationHintFor(int saturation) {
    return InRange(saturation, kSaturationChoices) ? kSaturationTable[saturation - 1] : SaturationHint{0.0, 0.0};
}

int SharpnessConstantFor(int sharpness) {
    return InRange(sharpness, kSharpnessChoices) ? kSharpnessTable[sharpness - 1] : 0;
}

DespeckleHint DespeckleHintFor(int despeckle) {
    return InRange(despeckle, kDespeckleChoices) ? kDespeckleTable[despeckle - 1] : kDespeckleTable[0];
}

int16_t SaturationGammaFor(int32_t measured, int16_t gamma100) {
    int32_t s = measured;
    if (s > 115) s = 115;
    if (s <= 85) s = 85;
    return static_cast<int16_t>(s + (gamma100 - 100) / 2);
}

SharpenPlan PlanSharpening(int64_t measure, int sharpnessConstant, int32_t imageHeight, int32_t hostHeight,
                           int32_t hres) {
    SharpenPlan plan{0, 0, 1, 0, false};
    int64_t m = measure;
    if (imageHeight > 0) {
        // A preview copy: bring the measure to the host image's resolution.
        m = static_cast<int64_t>(static_cast<double>(m) / ((2.0 * hostHeight) / imageHeight));
    }
    if (m < 1) m = 1;
    if (m > INT32_MAX) m = INT32_MAX;
    plan.acutance = static_cast<int32_t>(m);
    int64_t amount = sharpnessConstant / m;
    if (amount > kMaxSharpenAmount) amount = kMaxSharpenAmount;
    plan.amount = static_cast<int16_t>(amount);
    if (plan.amount > kMinSharpenAmount) {
        const int32_t dpi = hres >> 16;
        plan.radius = dpi < kRadius2Dpi ? 1 : (dpi < kRadius3Dpi ? 2 : 3);
        plan.threshold = static_cast<int16_t>(plan.amount / kThresholdDivisor);
        plan.run = true;
    }
    return plan;
}

void RunAutoEnhance(const MemoryImage* image, EnhanceParams* params) {
    FilterRecord* fr = params->filterRecord;
    if (fr->abortProc && fr->abortProc()) return;

    const int32_t hostHeight = fr->filterRect.bottom - fr->filterRect.top;

    // 1. Progress: analysis and correction each report about one row per image row.
    // A choice outside its table counts as "Off": it neither runs nor counts.
    const bool saturate = enhance_build::kHasSaturation && params->saturation > 1 &&
                          SaturationHintFor(params->saturation).strength > 0.0;
    const int sharpnessConstant = params->sharpness > 1 ? SharpnessConstantFor(params->sharpness) : 0;
    const bool despeckleOn = params->despeckle > 1 && DespeckleHintFor(params->despeckle).on;
    int32_t units = 0;
    if (params->contrast > 1 || params->brightness > 1) units += 2;
    if (saturate) units += 2;
    if (sharpnessConstant > 0) units += 2;
    if (despeckleOn) units += 1;
    params->progressTotal = units * hostHeight;
    params->progressDone = 0;

    // A refused band stops the pass at once and the host gets that first failure: no later band
    // is asked for. What result held before the pass (a preview that could not be drawn leaves
    // -30900) neither stops the pass nor is overwritten by a granted band.
    params->hostRefused = 0;

    // 2. Tone: black point, white point, gamma.
    if (!RunToneStep(image, params)) return;

    // 3. Saturation (not in the grey build).
    if constexpr (enhance_build::kHasSaturation) {
        params->saturationGamma = 100;
        if (saturate) {
            const SaturationHint hint = SaturationHintFor(params->saturation);
            const int16_t measured = AnalyzeSaturation(hint.strength, hint.target, image, params);
            if (params->hostRefused) return;
            params->saturationGamma = SaturationGammaFor(measured, params->gamma);
            ApplySaturation(params->saturationGamma * 0.01, image, params);
            if (params->hostRefused) return;
        }
    }

    // 4. Sharpening.
    params->acutance = 0;
    params->sharpenAmount = 0;
    params->sharpenThreshold = 0;
    params->sharpenRadius = 1;
    if (sharpnessConstant > 0) {
        const uint32_t measure = MeasureSharpness(image, params);
        if (params->hostRefused) return;
        const SharpenPlan plan = PlanSharpening(measure, sharpnessConstant, image ? image->height : 0,
                                                hostHeight, fr->imageHRes);
        params->acutance = plan.acutance;
        params->sharpenAmount = plan.amount;
        if (plan.run) {
            params->sharpenRadius = plan.radius;
            params->sharpenThreshold = plan.threshold;
            UnsharpMaskRadius(plan.radius, static_cast<uint16_t>(plan.amount),
                              static_cast<uint16_t>(plan.threshold), image, params);
        } else {
            params->progressDone += hostHeight;  // the share of the skipped correction
        }
        if (params->hostRefused) return;
    }

    // 5. Despeckle.
    params->noise = 0;
    const DespeckleHint despeckle = DespeckleHintFor(params->despeckle);
    params->despeckleLower = despeckle.lower;
    params->despeckleUpper = despeckle.upper;
    params->despeckleAmount = despeckle.on ? static_cast<uint16_t>(params->gamma >> 2) : 0;
    if (despeckleOn) {
        params->noise = static_cast<int16_t>(Despeckle(despeckle.lower, despeckle.upper,
                                                       static_cast<int16_t>(params->despeckleAmount), image,
                                                       params));
    }
}
