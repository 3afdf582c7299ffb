// Driving the filter dialogs in the dialog tests: the shared dialog driver and screenshots, and a
// host with a real engine picture for the dialogs to preview.
#ifndef FILTERS_TESTS_DIALOG_DRIVER_H
#define FILTERS_TESTS_DIALOG_DRIVER_H

#include <windows.h>

#include <stdint.h>

#include <vector>

#include "gfx/core/image.h"
#include "gfx/display/display.h"
#include "test_host.h"
#include "testsupport/dialog_driver.h"

// ---- A host with a real picture ----

// The host's pixels (top row first, planes in order) as an engine image (bottom row first, RGB as
// blue, green, red).
GfxImage* EngineImageOf(const std::vector<uint8_t>& pixels, int w, int h, int planes);
std::vector<uint8_t> Picture(int w, int h, int planes);

struct PictureHost {
    TestHost host;
    GfxImage* image = nullptr;
    GfxImage* mask = nullptr;
    GfxDisplay* display = nullptr;
    PictureHost(int w, int h, int planes) : host(w, h, planes) {
        host.image = Picture(w, h, planes);
        host.FillMaskEllipse(w / 2.0, h / 2.0, w / 3.0, h / 3.0);
        image = EngineImageOf(host.image, w, h, planes);
        mask = EngineImageOf(host.mask, w, h, 1);
        display = DisplayCreate();
        host.engineImage = image;
        host.engineMask = mask;
        host.engineDisplay = display;
    }
    ~PictureHost() {
        ImageFree(image);
        ImageFree(mask);
        DisplayFree(display);
    }
};

#endif
