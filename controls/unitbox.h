// The unit number box (window class VLR60_UnitNumBox): an edit field with a column of spin
// arrows. The user types a number, with a unit suffix where the box has a unit, or steps it with
// the arrows; the box keeps the value in internal units between a minimum and a maximum.
//
// Client interface: the state record in window long 0 (UnitNumBoxGetState). A client sets the
// range, unit, resolution, precision, step index, step factor and flags there after creating the
// box, then the value with UnitNumBoxSetValue. The parent hears WM_COMMAND with the box's id, the
// code in the high word (below) and the box as lParam: a change 500 ms after the last step, at
// once when the arrows are released, and whenever the user edits the text.
#ifndef CONTROLS_UNITBOX_H
#define CONTROLS_UNITBOX_H

#include <windows.h>
#include <stdint.h>

#include "controls/spin.h"
#include "controls/units.h"

#define UNITNUMBOX_CLASS_NAME "VLR60_UnitNumBox"

enum {
    kUnitBoxEditId = 1,
    kUnitBoxNotifyTimer = 976,
    kUnitBoxNotifyDelay = 500,  // milliseconds after the last step
    kUnitBoxTextMax = 31,       // characters of typed text read
    // Notification codes.
    kUnitBoxFocusGained = 0x100,
    kUnitBoxFocusLost = 0x200,
    kUnitBoxChanged = 0x300,
    // Bits of notifyOnStep.
    kUnitBoxNotifyEachStep = 0x1,
};

struct UnitNumBoxState {
    double value;       // in internal units when a unit is set
    double resolution;  // pixels per kilometre for pixel units; 0: 300 dots per inch
    double minimum;
    double maximum;
    int32_t stepIndex;  // with a unit: 0 small, 1 medium, 2 large step; without: a multiplier
    UnitType unit;      // 0: a plain number shown as an integer
    int32_t precision;  // decimals of the unit's text (0: the unit's default)
    HWND edit;
    int32_t textChanged;  // the text was edited since the value was last set
    int32_t notifyOnStep;
    int32_t notifyOnChange;  // 0 while the box writes its own text
    int32_t forwardFocus;    // pass the edit's focus changes to the parent
    SpinState spin;
    double stepFactor;  // multiplies every step and divides the bounds for typed text; 0 counts as 1
};

int UnitNumBoxRegister();
int UnitNumBoxUnregister();

// The box's state; null for any other window.
UnitNumBoxState* UnitNumBoxGetState(HWND box);
// Clamps the value to the range, stores it and shows it (with the unit, or as an integer).
void UnitNumBoxSetValue(HWND box, double value);

// Whether the box's edit takes a typed character: digits always; "." with a unit; "," with
// picas and points; "-" when the minimum is negative.
int UnitNumBoxCharAllowed(UnitType unit, double minimum, unsigned character);

#endif
