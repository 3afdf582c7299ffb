// The arithmetic of the dialogs' value items, apart from their windows and pictures: slider steps
// (clamped or wrapped), the deflection blend of a slider widget, real-valued slider scales, the
// rotation dial's angles and its beam of light, the opacity percentage, the checkerboard squares,
// and the steps of the apply-mode, background and effect pickers.
#pragma once

#include "foundation/VxDefs.h"

namespace vx {

// --- sliders -------------------------------------------------------------------------------------
// value + step clamped to [minimum, maximum].
VX_API long SliderStep(long value, long step, long minimum, long maximum);
// A slider widget's step: clamped (wrap false) or wrapped to the other end (wrap true; always a
// change). `changed` says whether the value moved.
VX_API long WidgetStep(long value, long step, long minimum, long maximum, bool wrap, bool& changed);
// The blend toward the full-deflection picture: |value| scaled to 255 at the maximum (|value|
// itself with a maximum of 0), kept within 0..255.
VX_API unsigned long WidgetBlend(long value, long maximum);
// A slider's real value (value x numerator / denominator) and back (truncated toward zero); both
// scale values must be non-zero for a scale to apply.
VX_API float ScaledValue(long value, long numerator, long denominator);
VX_API long UnscaledValue(float r, long numerator, long denominator);

// --- rotation ------------------------------------------------------------------------------------
// The beam angle in radians (counter-clockwise from +x, y up) of an offset from the centre.
VX_API float PointAngle(long dx, long dyUp);
// The nearest multiple of 45 degrees (plus a hair so that it never falls below it).
VX_API float SnapAngle(float angle);
// Whole degrees clockwise, 0..359, of a beam angle.
VX_API long AngleToRotation(float angle);
// The beam angle of a rotation in degrees.
VX_API float RotationToAngle(long rotation);
// The brightness table of a beam: 1024 steps around the circle, 255 on the beam's centre line,
// falling to 0 at 0.2 radians on each side.
VX_API void BeamTable(float angle, unsigned char table[1024]);
// The grey of every pixel of a width x height beam picture, row by row.
VX_API void BeamGreys(float angle, long width, long height, unsigned char* greys);

// --- opacity -------------------------------------------------------------------------------------
VX_API long ClampBlend(long blend);
// The opacity shown for a blend: trunc((255 - blend) / 255 x 100) in single precision.
VX_API long OpacityPercent(long blend);
// Whether the pixel (x, y) of a checkerboard of size-pixel squares takes the second colour.
inline bool CheckerSecond(long x, long y, unsigned long size) {
    return ((static_cast<unsigned long>(x) / size + static_cast<unsigned long>(y) / size) & 1) != 0;
}
// One step along the ring of opacity backgrounds, forward for direction 0; a selection outside
// the ring stays.
VX_API long OpacityRingStep(long selection, long direction);

// --- pickers -------------------------------------------------------------------------------------
// The number of choices between two picture ids (at least one).
VX_API long PickerCount(long firstPicture, long lastPicture);
// The apply-mode picker's 1-based selection after SetGlueSelection(value): -1 back, 0 forward
// (both wrapping), any other value a menu index (the separator's index 2 stays 2, above it one
// less), kept within 1..count.
VX_API long GlueSelection(long selection, long value, long count);
// The menu index of a selection (the separator at index 2 is skipped).
inline long GlueMenuIndex(long selection) { return selection == 1 ? 1 : selection + 1; }
// The modes a horizontal drag steps over: (x - anchor) / 10, truncated toward zero.
inline long GlueDragSteps(long x, long anchor) { return (x - anchor) / 10; }
// The effect picker's 0-based index after SetEffectSelection(value): -1 back, 0 forward (both
// wrapping), any other value the index itself, wrapped into 0..count - 1.
VX_API long EffectSelection(long index, long value, long count);
// An index wrapped into 0..count - 1 (count at least 1).
VX_API long WrapIndex(long value, long count);

}  // namespace vx
