// Fine-tune application: the stored correction values applied without analysis.
#pragma once

#include "enhance_params.h"
#include "pixel_access.h"

// Applies levels, gamma, saturationGamma, the sharpening values and the
// despeckle values of params in the order tone, saturation, sharpening,
// despeckle. With image null it works on the host's image.
void ApplyFineTune(const MemoryImage* image, EnhanceParams* params);
