// Screenshots of windows in the window tests: the pixels as the screen shows them, kept as bitmap
// files beside the test program for review, and small measures of them.
#ifndef TESTSUPPORT_SCREENSHOT_H
#define TESTSUPPORT_SCREENSHOT_H

#include <windows.h>

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

struct Shot {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;  // top row first, 0x00RRGGBB
    uint32_t At(int x, int y) const { return pixels[size_t(y) * width + x]; }
};

// The folder beside the test program the named screenshots are kept in.
constexpr const char* kShotFolder = "qorva62-screens";

// The window (frame included) as the screen shows it now.
Shot Screenshot(HWND window);
// The window painted afresh first (unless `asShown`), kept as <kShotFolder>\<name>.bmp.
Shot Screenshot(HWND window, const char* name, bool asShown = false);
// Writes the shot as an opaque 32-bit bitmap file beside the test program: <folder>\<name>.bmp.
void Keep(const Shot& shot, const std::string& name, const char* folder = kShotFolder);

// Number of pixels inside a child's rectangle that differ between two shots of a window.
size_t DifferingIn(const Shot& a, const Shot& b, HWND window, HWND child);
// Number of different colours inside a child's rectangle of the shot (counting stops past 64).
size_t ColoursIn(const Shot& shot, HWND window, HWND child);

#endif
