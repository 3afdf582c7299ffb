// The image view's arithmetic as plain functions: the zoom steps a click takes, the placement of
// the image on one axis of the view area, the fitted zoom of an attach and the percentage the zoom
// caption shows. No window or graphics context is needed; the view (imageview.h) calls these.
//
// A zoom is a pair of terms s:t, s window pixels showing t image pixels.
#ifndef CONTROLS_IMAGEVIEWGEOM_H
#define CONTROLS_IMAGEVIEWGEOM_H

#include <stdint.h>

// The ratio one click moves to from s:t, zooming in (nonzero) or out, in *a:*b. 1 with a ratio
// (a click at the largest zoom gives 16:1 again, so that it still re-centres); 0 when the click
// changes nothing (zooming out at 1:10). Terms are taken by magnitude; a zero term counts as 1:1.
// The steps are 1:10, 1:4, 1:3, 1:2, 1:1, 2:1, 3:1, 4:1, 6:1 and 16:1; a ratio between two steps
// moves to the next step in the click's direction (or the nearer one where it lies within one).
int ImageViewZoomStep(int32_t s, int32_t t, int zoomIn, int32_t* a, int32_t* b);

// Places the window position `origin` of the image's first pixel on one axis of a view area that
// runs from `low` to `high` (the plain difference high - low pixels are shown), the image being
// `extent` window pixels long: an image that fits is centred, one that does not always covers the
// whole area. Returns the placed position.
int32_t ImageViewPlaceAxis(int32_t origin, int32_t extent, int32_t low, int32_t high);

// The zoom terms (source x, source y, target x, target y) of an attach that fits an image
// rectangle of imageWidth x imageHeight pixels to a view area of width x height: each axis scaled
// separately, the y axis mirrored. A term that is not positive (a view area too small to show
// anything, or an empty rectangle) gives 1:1 instead: (1, 1, 1, -1).
void ImageViewFitTerms(int32_t width, int32_t height, int32_t imageWidth, int32_t imageHeight, int32_t terms[4]);

// The percentage the zoom caption shows for s:t: abs(s) x 100 / abs(t), truncated; 0 for a zero
// target term.
int32_t ImageViewZoomPercent(int32_t s, int32_t t);

#endif
