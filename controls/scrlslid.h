// The scroll slider (window class VLR60_ScrollSlider): a horizontal or vertical bar showing a
// colour or tone ramp, a ruler of ticks beside it and a triangular thumb pointing at the bar.
// Mouse and keys only report to the parent (WM_HSCROLL from a horizontal, WM_VSCROLL from a
// vertical slider, lParam = the slider); the parent moves the thumb with ScrollSliderSetPos.
// The state is five 32-bit window words: minimum, maximum, position, from colour, to colour.
#ifndef CONTROLS_SCRLSLID_H
#define CONTROLS_SCRLSLID_H

#include <windows.h>
#include <stdint.h>

#define SCROLLSLIDER_CLASS_NAME "VLR60_ScrollSlider"

// Window styles (low word).
enum : uint32_t {
    kScrollSliderVertical = 0x0001,  // maximum at the top; without it, maximum at the right
    kScrollSliderRampMask = 0x00F0,
    // Ramps drawn in the bar; every value the table does not name is the two-colour ramp of the
    // from and to colours.
    kRampTwoColour = 0x00,
    kRampBlackWhite = 0x20,  // also 0xA0
    kRampToneBands = 0x30,   // also 0xD0
    kRampContrastWedges = 0x40,
    kRampBlackWedge = 0x50,
    kRampBlackRed = 0x60,
    kRampBlackGreen = 0x70,
    kRampBlackBlue = 0x80,
    kRampHue = 0x90,
    kRampGreyBlue = 0xB0,
};

enum {
    kIdScrollSliderThumb = 20512,  // bitmap: image and masks of the four thumbs
    kScrollSliderWordMinimum = 0,  // window word offsets
    kScrollSliderWordMaximum = 4,
    kScrollSliderWordPosition = 8,
    kScrollSliderWordFrom = 12,
    kScrollSliderWordTo = 16,
    kScrollSliderExtraBytes = 20,
    kScrollSliderStripes = 40,
};

int ScrollSliderRegister();
int ScrollSliderUnregister();

// A null window (or one of another class) beeps and changes nothing; the getters then answer 0
// or leave their outputs as they were.
void ScrollSliderSetRange(HWND slider, int32_t minimum, int32_t maximum, int32_t redraw);
// Returns the previous position; the stored one again returns at once, drawing nothing.
int32_t ScrollSliderSetPos(HWND slider, int32_t position, int32_t redraw);
void ScrollSliderSetColors(HWND slider, COLORREF from, COLORREF to, int32_t redraw);
void ScrollSliderGetRange(HWND slider, int32_t* minimum, int32_t* maximum);
int32_t ScrollSliderGetPos(HWND slider);

// Geometry of a slider of a client size. Along the slider: the thumb's length T, the margin
// h = T / 2 at both ends and the usable length len = L - 2h; across it: the thumb's depth S, the
// bar from 0 to the bar edge b, and beside it the strip of ticks (full length F) and thumb.
struct ScrollSliderGeometry {
    int32_t vertical;
    int32_t width, height;  // client size W x H
    int32_t large;          // the large thumb (15 x 14) rather than the small one (10 x 10)
    int32_t thumbLength;    // T
    int32_t thumbDepth;     // S
    int32_t margin;         // h
    int32_t barEdge;        // b
    int32_t usable;         // len
    int32_t tickLength;     // F
};
ScrollSliderGeometry ScrollSliderLayout(int32_t width, int32_t height, int vertical);

// Pixels from the start of the usable length to a value: len x (value - minimum) / range,
// computed in 64 bits; 0 for an empty range.
int32_t ScrollSliderOffset(int32_t usable, int32_t minimum, int32_t maximum, int32_t value);

// The smallest step k of 1, 2, then 4, 8 for 256 values (16 when neither) or 5, 10, 25, 50
// otherwise (100 when none) for which k x pixels / values >= 3; 0 values give 1.
int32_t NiceStep(int32_t pixels, int64_t values);

// The ruler of a range over a usable length: a tick every `step` values, `intervals` of them
// (at least one), at least medium every `medium` values and long every `longEvery` values.
struct ScrollSliderTickPlan {
    int32_t step;
    int32_t medium;
    int32_t longEvery;
    int32_t intervals;
};
ScrollSliderTickPlan ScrollSliderPlanTicks(int32_t usable, int32_t minimum, int32_t maximum);

enum { kTickShort = 1, kTickMedium = 2, kTickLong = 3 };
// Walks the ticks 0 .. intervals in order: each call gives the next tick's kind (0 after the
// last). Start with a zeroed walk.
struct ScrollSliderTickWalk {
    int64_t sinceMedium;
    int64_t sinceLong;
    int32_t index;
    int32_t started;
};
int ScrollSliderNextTick(const ScrollSliderTickPlan* plan, ScrollSliderTickWalk* walk);
// Pixel offset of tick i from the start of the usable length: i x len / intervals.
int32_t ScrollSliderTickOffset(const ScrollSliderTickPlan* plan, int32_t usable, int32_t index);
// Length of a tick of a kind, for a full length F: F / 3, 2 x (F / 3) or F.
int32_t ScrollSliderTickSize(int kind, int32_t full);

// The value under a pointer offset p (pixels from the start of the usable length towards the
// maximum), snapped to a multiple of the range's nice step when one lands on the same pixel, and
// kept in [minimum, maximum]. The minimum for an empty range or length.
int32_t ScrollSliderValueAt(int32_t usable, int32_t minimum, int32_t maximum, int32_t p);

// Ramp colours: stripe n (0-39) of the two-colour ramp from `first` to `last`, channel by channel
// (39 x first + n x (last - first)) / 39; and the hue circle at full saturation and lightness
// 0.5 for a hue in tenths of a degree.
COLORREF ScrollSliderStripeColour(COLORREF first, COLORREF last, int n);
COLORREF ScrollSliderHueColour(int32_t hueTenths);
// The two ends of a style's two-colour ramp (the from and to colours for the custom ramp);
// 0 when the style draws another kind of ramp.
int ScrollSliderRampEnds(uint32_t style, COLORREF from, COLORREF to, COLORREF* first, COLORREF* last);

#endif
