// What differs between the three builds of the enhancement filter (RGB, grey, CMYK).
// The build's image mode is fixed at compile time by ENHANCE_IMAGE_MODE (3, 1 or 4);
// nothing here is chosen at run time.
#pragma once

#include <cstdint>

#ifndef ENHANCE_IMAGE_MODE
#error "ENHANCE_IMAGE_MODE must be defined (3 RGB, 1 grey, 4 CMYK)"
#endif

namespace enhance_build {

constexpr int kImageModeGrey = 1;
constexpr int kImageModeRGB = 3;
constexpr int kImageModeCMYK = 4;

constexpr int kImageMode = ENHANCE_IMAGE_MODE;
static_assert(kImageMode == kImageModeGrey || kImageMode == kImageModeRGB || kImageMode == kImageModeCMYK,
              "ENHANCE_IMAGE_MODE must be 1, 3 or 4");

constexpr bool kIsGrey = kImageMode == kImageModeGrey;
constexpr bool kIsRGB = kImageMode == kImageModeRGB;
constexpr bool kIsCMYK = kImageMode == kImageModeCMYK;

// Bytes of one interleaved pixel.
constexpr int kBytesPerPixel = kIsGrey ? 1 : (kIsRGB ? 3 : 4);
// Highest plane the filter asks the host for (planes 0 .. kHiPlane).
constexpr int16_t kHiPlane = static_cast<int16_t>(kBytesPerPixel - 1);
// Whether the build carries the saturation step and the "Saturation" hint.
constexpr bool kHasSaturation = !kIsGrey;

// Registry key (under HKEY_LOCAL_MACHINE) of the remembered hint choices.
constexpr const char* kRegistryKey = kIsGrey ? "SOFTWARE\\Morvane\\Brantel\\BrantelGS"
                                   : kIsRGB  ? "SOFTWARE\\Morvane\\Brantel\\BrantelRGB"
                                             : "SOFTWARE\\Morvane\\Brantel\\BrantelCMYK";
// Key that holds the help file's path.
constexpr const char* kProductKey = "SOFTWARE\\Morvane\\Brantel";

// Menu name of the filter (also in the registration resource) and message-box caption.
constexpr const char* kMenuName = kIsGrey ? "Brantel GS..." : kIsRGB ? "Brantel RGB..." : "Brantel CMYK...";
constexpr const char* kCaption = kIsGrey ? "Brantel GS" : kIsRGB ? "Brantel RGB" : "Brantel CMYK";

}  // namespace enhance_build
