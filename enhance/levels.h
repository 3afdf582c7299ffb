// Tone step: black point, white point and gamma.
#pragma once

#include <cstdint>

#include "enhance_params.h"
#include "pixel_access.h"

// Results of AnalyzeLevels.
enum LevelsResult {
    kLevelsOk = 0,
    kLevelsAccessFailed = 1,    // the first band was refused (the host's code is in params->result)
    kLevelsUnusable = 2,        // the clipped black point is not below the white point
};

// Stretch table for black point b and white point w (b < w <= 255).
void BuildStretchTable(int black, int white, uint8_t table[256]);

// Finds black and white points by clipping dark% and light% of the pixels at each end of the
// luminance histogram (scaled by strength), and estimates a gamma with the tone weight.
// The in/out values keep what the caller put in when there is nothing to measure.
int AnalyzeLevels(double darkPercent, double lightPercent, double strength, double weight,
                  int16_t* black, int16_t* white, int16_t* gamma100,
                  const MemoryImage* image, EnhanceParams* params);

// The same analysis on a histogram already taken (N = pixelCount).
int AnalyzeLevelsHistogram(const uint64_t histogram[256], uint64_t pixelCount, double darkPercent,
                           double lightPercent, double strength, double weight,
                           int16_t* black, int16_t* white, int16_t* gamma100);

// Gamma x 100 from the shares of shadows and mid-tones, clamped to 50..300 (weight 0 gives 100).
int16_t EstimateGamma(double shadows, double mids, double weight);

// x to the power e for x >= 0, in plain double arithmetic (no library call), so that the 32-bit
// and the 64-bit modules, whose run-time libraries compute pow differently, build the same tables.
// Relative error within a few units in the last place of std::pow.
double LevelsPow(double x, double e);

// One 256-entry tone table; unusable points or a gamma of 0 give the identity.
void BuildLevelsLut(uint16_t black, uint16_t white, uint16_t gamma100, uint8_t table[256]);

// Builds the tone table and applies it to every channel. Returns 0 when every row was done.
int ApplyLevels(uint16_t black, uint16_t white, uint16_t gamma100, const MemoryImage* image,
                EnhanceParams* params);

// Replaces every channel value v by tables[channel][v] (one table per channel of the build).
// Returns 0 when every row was done, 1 when stopped by an abort or a refused band.
int ApplyChannelLuts(const uint8_t* const tables[], const MemoryImage* image, EnhanceParams* params);
