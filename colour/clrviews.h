/*
 * clrviews.h - the colour-model views of the colour control: colour cubes
 * (views 1, 2, 5), colour fields beside a value bar (3, 7, 9, 16-19), colour
 * wheels beside a value bar (10, 20) and single bars (6, 8, 15).
 *
 * Three layers: the geometry and the point-to-colour mappings (pure functions
 * of a state record, usable without a window), the renderers that write the
 * view and bar images, and the window layer (paint, XOR markers, presses and
 * drags) installed into the control with ColorViewsInstall.
 *
 * Every mapping answers 0 and leaves its output alone when the view has no
 * such part or when the control is too small for it (a field or face of no
 * size, a bar of no height, a wheel of radius 0).
 */
#ifndef COLOUR_CLRVIEWS_H
#define COLOUR_CLRVIEWS_H

#include "clrctrl.h"

struct GfxImage;

/* Installs the operations of views 1-3, 5-10 and 15-20 into the colour control. */
void ColorViewsInstall(void);

/* ---- geometry ---- */
/* Computes imageWidth/Height, fieldRadius, fieldCentre, valueBar, greyBar and
   the cube points from the layout bounds (state->layoutRect). */
void ColorViewLayout(ColorCtrlState* s);
enum { CUBE_O = 0, CUBE_A1, CUBE_A2, CUBE_A3, CUBE_C23, CUBE_C12, CUBE_C13 };

/* ---- colour <-> point ---- */
/* The three cube axis values (0-255) of a colour in a cube view. */
int ColorViewCubeAxes(const ColorCtrlState* s, const ColorSpec* color, int axes[3]);
/* The cube marker points P1, P2, P3 of a colour. */
int ColorViewCubePoints(const ColorCtrlState* s, const ColorSpec* color, POINT p[3]);
/* The colour of a press on a cube face (left, right, bottom), from the current colour. */
int ColorViewCubeFaceColor(const ColorCtrlState* s, int x, int y, ColorSpec* out);
/* The axis-2 and axis-3 values (0-255) of a point of the cube's bottom face; 0 outside it. */
int ColorViewCubeBottomAxes(const ColorCtrlState* s, int x, int y, int* axis2, int* axis3);
/* The colour of a drag of cube handle `kind` (1-3) to (x, y). */
int ColorViewCubeHandleColor(const ColorCtrlState* s, int kind, int x, int y, ColorSpec* out);
/* The field marker point of a colour (views 3, 7, 9, 10, 16-20). */
int ColorViewFieldPoint(const ColorCtrlState* s, const ColorSpec* color, POINT* p);
/* The colour of a field or wheel point, from the current colour.  `press` set:
   a point outside the field (for a wheel, on or outside its square) gives
   nothing; a drag is clamped to the field (a wheel's is not). */
int ColorViewFieldColor(const ColorCtrlState* s, int x, int y, int press, ColorSpec* out);

/* ---- bars ---- */
/* The rectangle of the view's bar (greyBar for views 6, 8 and 15); 0 when the view has none. */
int ColorViewBarRect(const ColorCtrlState* s, RECT* r);
/* 359 for the hue bar of view 3, else 255. */
int ColorViewBarRange(int view);
/* The bar marker's value of a colour (by its model). */
int ColorViewBarValue(const ColorCtrlState* s, const ColorSpec* color);
/* The window row of the bar marker for a colour. */
int ColorViewBarMarkerRow(const ColorCtrlState* s, const ColorSpec* color, int* row);
/* The colour of a bar press or drag at window row y, from the current colour. */
int ColorViewBarColor(const ColorCtrlState* s, int y, ColorSpec* out);
/* Hit test of a handle (kind 1-4) of the current colour. */
int ColorViewHitTest(const ColorCtrlState* s, int kind, int x, int y);

/* ---- rendering (no window needed) ---- */
/* Renders viewImage when due (cubes and bars by size and view, fields and wheels always). */
void ColorViewRender(ColorCtrlState* s);
/* A new RGB image of the view's bar (row 0 at the bottom), before any
   conversion to the edited model's pixel type; null when the view has no bar. */
struct GfxImage* ColorViewBarImage(const ColorCtrlState* s);
/* The pixel type a bar image is shown in for the context's dialog view code (1 RGB, 3 CMYK, 11 L*a*b*). */
int ColorViewBarPixelType(const ColorCtrlState* s);

#endif
