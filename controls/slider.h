// The slider control (window class VLR60_Slider): an integer slider with a pointer-shaped
// thumb, tick marks and an optional edit child that shows and takes the number.
#ifndef CONTROLS_SLIDER_H
#define CONTROLS_SLIDER_H

#include <windows.h>
#include <stdint.h>

// Window styles (low word).
enum : uint32_t {
    kSliderVertical = 0x0001,
    kSliderEditEnd = 0x0100,    // edit at the right (horizontal) or bottom (vertical)
    kSliderEditStart = 0x0200,  // edit at the left (horizontal) or top (vertical)
    kSliderNoSplit = 0x0400,
    kSliderNoTicks = 0x0800,
    kSliderTickEachStep = 0x1000,
};

#define SLIDER_CLASS_NAME "VLR60_Slider"

struct SliderData {
    int32_t minimum;
    int32_t maximum;
    int32_t value;
    int32_t step;
    int32_t tickSpacing;
    HWND edit;
    int32_t dragging;
    RECT track;
    RECT groove;
    int32_t thumbHalfWidth;
    int32_t thumbHalfHeight;
    int32_t autoTicks;
};
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(SliderData) == 72, "32-bit slider record layout");
#endif

int SliderRegister();
int SliderUnregister();
void SliderSetup(HWND dialog, int id, int32_t minimum, int32_t maximum, int32_t step, int32_t value);
void SliderSetValue(HWND dialog, int id, int32_t value);
int32_t SliderGetValue(HWND dialog, int id);
void SliderSetTicks(HWND dialog, int id, int32_t spacing);

// Read-only views used by the dialogs' own drawing and by tests.
const SliderData* SliderGetData(HWND slider);
int32_t SliderTickCount(HWND slider);
RECT SliderThumbRect(HWND slider);

#endif
