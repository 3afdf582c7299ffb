// Driving the filter dialogs in the dialog tests: a modal dialog is opened by the driver and played
// by steps from inside its own message loop; a host with a real engine picture; screenshots of
// windows (written beside the test program in qorva62-screens) and comparisons of them.
#ifndef FILTERS_TESTS_DIALOG_DRIVER_H
#define FILTERS_TESTS_DIALOG_DRIVER_H

#include <windows.h>

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "gfx/core/image.h"
#include "gfx/display/display.h"
#include "test_host.h"

// ---- Driving a modal dialog from inside its message loop ----

using Step = std::function<void(HWND dialog)>;
// Runs `open` with the steps played one per tick inside the dialogs it shows (each step gets the
// newest visible dialog); a step that ends a dialog posts its command. Returns what `open`
// returned.
int RunWithSteps(std::vector<Step> steps, const std::function<int()>& open);

// Milliseconds of a steady clock (the one the system's timers follow), for timing what a dialog does.
int64_t ClockMs();
// A step that lets the dialog's own timers run for `ms` milliseconds from when it comes up.
Step Wait(DWORD ms);
// A step that waits until `done` holds, at most `ms` milliseconds.
Step WaitUntil(std::function<bool()> done, DWORD ms);
// A step that plays `action` in the first tick at least `ms` milliseconds after it came up. Unlike
// Wait followed by a step, nothing else the dialog has queued (an expired timer of its own) can
// run between the wait's end and the action.
Step After(DWORD ms, Step action);

void Post(HWND dialog, int id);
void Send(HWND dialog, int id, int code = 0);
std::string Caption(HWND window);
std::vector<std::string> ListItems(HWND dialog, int id);
std::string Selected(HWND dialog, int id);
void Choose(HWND dialog, int list, const char* text);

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

// ---- Screenshots ----

struct Shot {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;  // top row first, 0x00RRGGBB
    uint32_t At(int x, int y) const { return pixels[size_t(y) * width + x]; }
};

// The window as the screen shows it, written as a bitmap file beside the test program
// (qorva62-screens\<name>.bmp), painted afresh first unless `asShown`.
Shot Screenshot(HWND window, const char* name, bool asShown = false);
// Number of pixels inside a child's rectangle that differ between two shots of a window.
size_t DifferingIn(const Shot& a, const Shot& b, HWND window, HWND child);
// Number of different colours inside a child's rectangle of the shot.
size_t ColoursIn(const Shot& shot, HWND window, HWND child);

#endif
