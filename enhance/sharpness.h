// Sharpening step: sharpness measure and the three thresholded unsharp masks.
#pragma once

#include <cstdint>

#include "enhance_params.h"
#include "pixel_access.h"

// Mean squared Laplacian of the luminance sampled on every third row and
// column (about one ninth of it); at least 1, and 1 after an abort, a refused
// band or on an area too small to sample.
uint32_t MeasureSharpness(const MemoryImage* image, EnhanceParams* params);

// 8 x luminance of the pixel minus the luminance of its eight neighbours.
int Laplacian(const uint8_t* pixel, int32_t rowBytes);

// Unsharp masks of radius 1, 2 and 3 with amount in percent and threshold t.
// The r outermost rows and columns keep their values; areas smaller than the
// neighbourhood are left alone.
void UnsharpMask3x3(uint16_t amount, uint16_t threshold, const MemoryImage* image, EnhanceParams* params);
void UnsharpMask5x5(uint16_t amount, uint16_t threshold, const MemoryImage* image, EnhanceParams* params);
void UnsharpMask7x7(uint16_t amount, uint16_t threshold, const MemoryImage* image, EnhanceParams* params);

// The mask of the given radius (1..3); any other radius sharpens nothing.
void UnsharpMaskRadius(int radius, uint16_t amount, uint16_t threshold, const MemoryImage* image,
                       EnhanceParams* params);
