// The angle dial (window class VLR60_Circle): picks a direction in whole degrees on a round
// face; 0 points right and angles grow counter-clockwise. An optional edit child shows and
// takes the angle.
#ifndef CONTROLS_CIRCLE_H
#define CONTROLS_CIRCLE_H

#include <windows.h>
#include <stdint.h>

#include "controls/gdicache.h"

#define CIRCLE_CLASS_NAME "VLR60_Circle"

enum : uint32_t {
    kCircleEditRight = 0x0100,
    kCircleEditLeft = 0x0200,
    kCircleOtherIcon = 0x1000,
};

enum {
    kIdCircleFaceFull = 20608,
    kIdCircleFaceHalf = 20609,
    kIdCircleFaceQuarter = 20610,
    kIdCircleIcon = 20496,
    kIdCircleIconOther = 20497,
    kCircleEditTimer = 2000,
};

struct CircleData {
    int32_t minimum;
    int32_t maximum;
    int32_t value;
    int32_t step;
    HWND edit;
    GdiCache* cache;
};
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(CircleData) == 24, "32-bit dial record layout");
#endif

int CircleRegister();
int CircleUnregister();
void CircleSetup(HWND dialog, int id, int32_t ignored, int32_t maximum, int32_t step, int32_t value);
int32_t CircleGetValue(HWND dialog, int id);

// The dial's whole-degree trigonometry (ten-thousandths).
int32_t CircleCos(int32_t angle);
int32_t CircleSin(int32_t angle);
int32_t CircleArcCos(int32_t value);
// Angle of a client position, snapped for a pointer; and the snapping itself.
int32_t CircleAngleAt(HWND dial, int x, int y);
int32_t CircleSnap(const CircleData* data, int32_t angle, int pointer);
const CircleData* CircleGetData(HWND dial);
// The face bitmap the dial draws for its maximum.
uint32_t CircleFaceBitmap(int32_t maximum);

#endif
