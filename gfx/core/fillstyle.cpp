// Fill styles: creation, change and release.
#include "fillstyle.h"

#include "qheap.h"

#include <cstring>

namespace {
// Keeps a centre coordinate within -100 .. 100, the range FillStyle documents: 150 becomes 100,
// -130 becomes -100.
int ClampCentre(int v) { return v < -100 ? -100 : (v > 100 ? 100 : v); }
}  // namespace

extern "C" {

FillStyle* FillStyleCreate(uint32_t type, int steps, uint32_t stopCount, const ColorSpec* stops,
                           const uint32_t* positions, const ColorSpec* fromColor,
                           const ColorSpec* toColor, uint32_t angle, int centreX, int centreY,
                           uint32_t edgePad, GfxImage* texture, FillCallback callback,
                           uint32_t fillRule)
{
    // The stop arrays hold FILL_MAX_STOPS entries, so a larger count is refused before anything is
    // allocated.
    if (stopCount > FILL_MAX_STOPS) return nullptr;
    // Zeroed, so the fields that the chosen type does not set (texture, angle, centre,
    // callbackData) start at zero.
    auto* s = static_cast<FillStyle*>(QHeapAlloc(sizeof(FillStyle), QHEAP_ZERO));
    if (!s) return nullptr;
    // Defaults that FillStyleSet keeps when it is given null colours; the midpoint starts at the
    // middle of 0 .. 100.
    s->midpoint = 50;
    s->fromColor.model = COLOR_MODEL_RGB255;
    s->fromColor.source = 5;
    s->toColor = s->fromColor;
    FillStyleSet(s, type, steps, stopCount, stops, positions, fromColor, toColor, angle, centreX,
                 centreY, edgePad, texture, callback, fillRule);
    return s;
}

int FillStyleSet(FillStyle* s, uint32_t type, int steps, uint32_t stopCount,
                 const ColorSpec* stops, const uint32_t* positions, const ColorSpec* fromColor,
                 const ColorSpec* toColor, uint32_t angle, int centreX, int centreY,
                 uint32_t edgePad, GfxImage* texture, FillCallback callback, uint32_t fillRule)
{
    if (!s || stopCount > FILL_MAX_STOPS) return 0;
    // Each type writes only the fields it uses; the others keep their earlier values, so a style
    // reset from linear to texture still holds its old angle.
    s->type = type;
    switch (type) {
    case FILL_LINEAR:
        s->angle = angle;
        s->edgePad = edgePad;
        break;
    case FILL_RADIAL:
    case FILL_RECT_FITTED:
    case FILL_RECT_SIMILAR:
        s->edgePad = edgePad;
        s->centreX = ClampCentre(centreX);
        s->centreY = ClampCentre(centreY);
        break;
    case FILL_CONICAL:
        s->angle = angle;
        s->centreX = ClampCentre(centreX);
        s->centreY = ClampCentre(centreY);
        break;
    case FILL_TEXTURE:
    case FILL_CALLBACK:
        s->texture = texture;
        break;
    default:
        break;
    }
    // A null pointer leaves that colour as it was.
    if (fromColor) s->fromColor = *fromColor;
    if (toColor) s->toColor = *toColor;
    s->fillRule = fillRule;
    s->steps = steps;
    s->stopCount = stopCount;
    s->callback = callback;
    // Without positions each stop sits at its index (3 stops: 0, 1, 2); without stops the colours
    // already held stay.
    for (uint32_t i = 0; i < stopCount; ++i) {
        if (stops) s->stops[i] = stops[i];
        s->stopPositions[i] = positions ? positions[i] : i;
    }
    return 1;
}

int FillStyleFree(FillStyle* style)
{
    // Only the style's own block is released; the texture it points to is not freed here.
    QHeapFree(style);
    return 1;
}

void FillStyleSetStop(ColorSpec* old, FillStyle* style, const ColorSpec* colour, uint32_t index)
{
    // `old` is marked empty first, so it stays empty when the index or arguments are rejected.
    if (old) old->model = 0;
    if (!style || !colour || index >= style->stopCount) return;
    ColorSpec next = *colour;
    if (old) *old = style->stops[index];
    style->stops[index] = next;
}

void FillStyleGetStop(ColorSpec* out, const FillStyle* style, uint32_t index)
{
    // On a bad index `out` is left untouched.
    if (!out || !style || index >= style->stopCount) return;
    *out = style->stops[index];
}

int FillStyleSetMidpoint(FillStyle* style, int midpoint)
{
    // Returns the previous midpoint, or 50 for a null style; the new one is clamped, so 120 is
    // stored as 100.
    if (!style) return 50;
    int previous = static_cast<int>(style->midpoint);
    style->midpoint = static_cast<uint32_t>(midpoint < 0 ? 0 : (midpoint > 100 ? 100 : midpoint));
    return previous;
}

}  // extern "C"
