// Pixel layouts of the three enhancement builds (RGB, grey, CMYK) and the
// image routines every build carries but no step calls.
//
// The per-pixel arithmetic of the steps is written once as templates over a
// layout; each build instantiates it with `BuildLayout`, fixed at compile time.
#pragma once

#include <cstdint>

struct MemoryImage;
struct EnhanceParams;

// Three bytes R, G, B.
struct RgbLayout {
    static constexpr int kBytes = 3;        // bytes per pixel
    static constexpr int kChannels = 3;     // channels taking part in the masks
    static constexpr bool kHasSaturation = true;
    static inline int Luma(const uint8_t* p) {
        return (77 * p[0] + 151 * p[1] + 28 * p[2]) >> 8;
    }
    // Gain of channel c of the unsharp mask.
    static inline int ChannelGain(int gain, int) { return gain; }
};

// One grey byte.
struct GreyLayout {
    static constexpr int kBytes = 1;
    static constexpr int kChannels = 1;
    static constexpr bool kHasSaturation = false;
    static inline int Luma(const uint8_t* p) { return p[0]; }
    static inline int ChannelGain(int gain, int) { return gain; }
};

// Four bytes c0..c3 in the host's plane order; c3 scales the luminance of the
// first three and gets the full sharpening gain while c0..c2 get half of it.
struct CmykLayout {
    static constexpr int kBytes = 4;
    static constexpr int kChannels = 4;
    static constexpr bool kHasSaturation = true;
    static inline int Luma(const uint8_t* p) {
        return (((77 * p[0] + 151 * p[1] + 28 * p[2]) >> 8) * p[3]) >> 8;
    }
    static inline int ChannelGain(int gain, int c) { return c == 3 ? gain : gain >> 1; }
};

// The layout of this build (ENHANCE_IMAGE_MODE 3 RGB, 1 grey, 4 CMYK).
#if defined(ENHANCE_IMAGE_MODE)
#if ENHANCE_IMAGE_MODE == 1
using BuildLayout = GreyLayout;
#elif ENHANCE_IMAGE_MODE == 4
using BuildLayout = CmykLayout;
#else
using BuildLayout = RgbLayout;
#endif
#endif

// Width and height of the area a step works on (the memory image, else the
// filter rectangle), found without asking the host for pixels.
void StepAreaSize(const MemoryImage* image, const EnhanceParams* params, int32_t* width, int32_t* height);

// ---------------------------------------------------------------------------
// Routines carried by every build that nothing calls.

// Replaces every channel byte of every pixel by 255 minus its value, row by
// row through the access layer. Stops at an abort or a refused band.
void InvertImage(const MemoryImage* image, EnhanceParams* params);

// Draws both diagonals of the area in grey 192 (every channel byte 192),
// three pixels in from each edge. Areas narrower or lower than 7 pixels get
// nothing.
void DrawDiagonals(const MemoryImage* image, EnhanceParams* params);

// Row-buffer forms of the two routines above (used by the drivers and tests).
void InvertRow(uint8_t* row, uint32_t width, int bytesPerPixel);
// Calls plot(x, y) for every diagonal pixel of a width x height area, rows in
// non-decreasing order (both diagonals share a row at each step).
template <class Plot>
void ForEachDiagonalPixel(int32_t width, int32_t height, Plot plot) {
    if (width < 7 || height < 7) return;
    const int32_t spanX = width - 7, spanY = height - 7;
    if (spanX >= spanY) {
        const int32_t step = spanX ? (int32_t)(((int64_t)spanY << 16) / spanX) : 0;
        int32_t yFixed = (3 << 16) + 0x8000;  // rounded to the nearest row
        for (int32_t x = 3; x <= width - 4; ++x, yFixed += step) {
            const int32_t y = yFixed >> 16;
            plot(x, y);
            plot(width - 1 - x, y);
        }
    } else {
        const int32_t step = (int32_t)(((int64_t)spanX << 16) / spanY);
        int32_t xFixed = (3 << 16) + 0x8000;
        for (int32_t y = 3; y <= height - 4; ++y, xFixed += step) {
            const int32_t x = xFixed >> 16;
            plot(x, y);
            plot(width - 1 - x, y);
        }
    }
}

#if !defined(ENHANCE_IMAGE_MODE) || ENHANCE_IMAGE_MODE == 4
#define ENHANCE_HAS_CMYK_TABLE_ROUTINES 1
// CMYK build only: conversion of a CMYK pixel to RGB through a
// caller-supplied table.
struct CmykRgbTable {
    // 33 x 33 x 33 RGB triples indexed by c0 / 8, c1 / 8, c2 / 8, c0 slowest.
    uint8_t grid[33 * 33 * 33][3];
    // Per level of c3: each component of the triple is scaled by factor / 256.
    uint16_t factor[256];
};
// Converts the CMYK pixel cmyk[0..3] to rgb[0..2].
void CmykToRgbViaTable(const uint8_t* cmyk, const CmykRgbTable* table, uint8_t* rgb);
// Luminance of the converted pixel widened to 16 bits (times 257).
uint16_t CmykLuminanceViaTable(const uint8_t* cmyk, const CmykRgbTable* table);
// The four bytes at entry index of a table of four-byte entries, as stored.
uint32_t LookupFourBytes(const uint8_t* table, uint32_t index);
#endif
