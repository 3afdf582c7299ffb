// Fine-tune application.
#include "finetune.h"

#include "despeckle.h"
#include "engines.h"
#include "filter_api.h"
#include "levels.h"
#include "saturation.h"
#include "sharpness.h"

void ApplyFineTune(const MemoryImage* image, EnhanceParams* params) {
    FilterRecord* fr = params->filterRecord;
    if (fr && fr->abortProc && fr->abortProc()) return;

    const int32_t hostHeight = fr ? fr->filterRect.bottom - fr->filterRect.top : 0;
    const bool saturate = BuildLayout::kHasSaturation && params->saturationGamma != 100;
    const bool sharpen = params->sharpenAmount > 15;
    const bool despeckle = params->despeckleAmount != 0;
    params->progressTotal = (1 + saturate + sharpen + despeckle) * hostHeight;
    params->progressDone = 0;

    // A band the host refuses ends the pass; its code stays in result. A code stored before the
    // pass (-30900 from a preview) neither ends it nor is overwritten by a granted band.
    params->hostRefused = 0;
    auto refused = [&] { return params->hostRefused != 0; };

    ApplyLevels(params->levels & 0xFF, params->levels >> 8, static_cast<uint16_t>(params->gamma), image, params);
    if (refused()) return;
    if (saturate) {
        ApplySaturation(params->saturationGamma * 0.01, image, params);
        if (refused()) return;
    }
    if (sharpen) {
        UnsharpMaskRadius(params->sharpenRadius, static_cast<uint16_t>(params->sharpenAmount),
                          static_cast<uint16_t>(params->sharpenThreshold), image, params);
        if (refused()) return;
    }
    if (despeckle)
        params->noise = static_cast<int16_t>(Despeckle(params->despeckleLower, params->despeckleUpper,
                                                       static_cast<int16_t>(params->despeckleAmount),
                                                       image, params));
}
