// Despeckle step: variance-gated 3 x 3 smoothing in a luminance range.
#pragma once

#include <cstdint>

#include "enhance_params.h"
#include "pixel_access.h"

// Replaces each inner pixel whose 3 x 3 neighbourhood is flat in at least one
// channel (squared deviations summed below amount x amount) and whose
// luminance lies in lower..upper by the neighbourhood mean. Answers the
// percentage of pixels replaced; 1 after an abort or a refused band; 0 when
// its work memory cannot be had or the area is smaller than 3 x 3.
uint32_t Despeckle(uint16_t lower, uint16_t upper, int16_t amount, const MemoryImage* image,
                   EnhanceParams* params);
