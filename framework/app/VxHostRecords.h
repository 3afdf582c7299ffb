// The host's filter records as the framework reads them. The framework's RGBColor (three 16-bit
// channels) stands for the interface's record of the same name, so both headers can meet.
#pragma once

#include "foundation/CPDUtils.h"

#define SUITE_RGBCOLOR_DEFINED
#include "filter_api.h"

// Byte offsets the framework relies on in the 32-bit layouts.
#if !defined(_WIN64)
static_assert(offsetof(FilterRecord, imageSize) == 16 && offsetof(FilterRecord, planes) == 20, "FilterRecord size fields");
// Both layouts agree up to foreground at 36. After it, the 32-bit record places bufferSpace at 48
// against 46 in the packed one, and every field checked later sits at least 2 bytes further on.
static_assert(offsetof(FilterRecord, filterRect) == 22 && offsetof(FilterRecord, background) == 30 &&
                  offsetof(FilterRecord, foreground) == 36 && offsetof(FilterRecord, bufferSpace) == 48,
              "FilterRecord areas and colours");
static_assert(offsetof(FilterRecord, inRect) == 52 && offsetof(FilterRecord, inLoPlane) == 60 &&
                  offsetof(FilterRecord, inHiPlane) == 62 && offsetof(FilterRecord, outRect) == 64 &&
                  offsetof(FilterRecord, outLoPlane) == 72 && offsetof(FilterRecord, outHiPlane) == 74,
              "FilterRecord requests");
// The buffer pointers and row byte counts stay exactly 2 bytes apart between the layouts: inData
// 76 against 74, outRowBytes 88 against 86.
static_assert(offsetof(FilterRecord, inData) == 76 && offsetof(FilterRecord, inRowBytes) == 80 &&
                  offsetof(FilterRecord, outData) == 84 && offsetof(FilterRecord, outRowBytes) == 88,
              "FilterRecord buffers");
// haveMask is one byte at 93, and maskRect follows at 96, three bytes on; in the packed layout the
// same gap is 91 to 93.
static_assert(offsetof(FilterRecord, haveMask) == 93 && offsetof(FilterRecord, maskRect) == 96 &&
                  offsetof(FilterRecord, maskData) == 104 && offsetof(FilterRecord, maskRowBytes) == 108,
              "FilterRecord mask");
// The procedure pointers sit near the start at 4 and 8, and advanceState at 224 is checked only
// for the 32-bit record.
static_assert(offsetof(FilterRecord, imageMode) == 128 && offsetof(FilterRecord, platformData) == 188 &&
                  offsetof(FilterRecord, abortProc) == 4 && offsetof(FilterRecord, progressProc) == 8 &&
                  offsetof(FilterRecord, advanceState) == 224,
              "FilterRecord mode, window and procedures");
// The packed record holds the same first fields at the same offsets as the 32-bit one until
// bufferSpace at 46.
static_assert(offsetof(FilterRecord16, imageSize) == 16 && offsetof(FilterRecord16, planes) == 20 &&
                  offsetof(FilterRecord16, filterRect) == 22 && offsetof(FilterRecord16, background) == 30 &&
                  offsetof(FilterRecord16, foreground) == 36 && offsetof(FilterRecord16, bufferSpace) == 46,
              "FilterRecord16 size, areas and colours");
static_assert(offsetof(FilterRecord16, inRect) == 50 && offsetof(FilterRecord16, inLoPlane) == 58 &&
                  offsetof(FilterRecord16, inHiPlane) == 60 && offsetof(FilterRecord16, outRect) == 62 &&
                  offsetof(FilterRecord16, outLoPlane) == 70 && offsetof(FilterRecord16, outHiPlane) == 72,
              "FilterRecord16 requests");
static_assert(offsetof(FilterRecord16, inData) == 74 && offsetof(FilterRecord16, inRowBytes) == 78 &&
                  offsetof(FilterRecord16, outData) == 82 && offsetof(FilterRecord16, outRowBytes) == 86,
              "FilterRecord16 buffers");
// maskRect and maskData at 93 and 101 are not on 4-byte boundaries, which is why CopyIn reads
// packed members by value.
static_assert(offsetof(FilterRecord16, haveMask) == 91 && offsetof(FilterRecord16, maskRect) == 93 &&
                  offsetof(FilterRecord16, maskData) == 101 && offsetof(FilterRecord16, maskRowBytes) == 105,
              "FilterRecord16 mask");
// platformData at 183 is odd, so UpdateHostEvent16 copies its first bytes out with memcpy instead
// of reading a field.
static_assert(offsetof(FilterRecord16, imageMode) == 125 && offsetof(FilterRecord16, platformData) == 183,
              "FilterRecord16 mode and window");
#endif
