// Saturation step: measure of the mean HLS saturation and its correction
// through a 4096-entry table. The grey build has no saturation step.
#pragma once

#include <cstdint>

#include "enhance_params.h"
#include "pixel_access.h"
#include "saturation_kernels.h"

// Factor x 100 from the mean saturation of every second pixel of every second
// row and the target b with strength a; 0 when no pixel is usefully coloured,
// 1 after an abort or a refused band.
int16_t AnalyzeSaturation(double strength, double target, const MemoryImage* image, EnhanceParams* params);

// Multiplies the HLS saturation of every pixel by factor (1.0 = unchanged),
// keeping hue and lightness. The fourth CMYK channel is left alone.
void ApplySaturation(double factor, const MemoryImage* image, EnhanceParams* params);
