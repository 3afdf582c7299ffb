/*
 * clrgrid.h - the blend grid: view 13 of the colour control.
 *
 * A square grid of cells whose colours blend between four corner colours:
 * corner 1 to corner 2 along the first row, corner 3 to corner 4 along the
 * last, and down every column between the two.  The colours and the hit
 * test are plain functions over the control's state record; the window
 * part paints, selects and drags cells and adds them to the custom palette.
 */
#ifndef COLOUR_CLRGRID_H
#define COLOUR_CLRGRID_H

#include "clrctrl.h"

#ifdef __cplusplus
extern "C" {
#endif

/* n steps from a to b in the space of a blend kind (CMYK percent for 2,
   through hue for 6, straight RGB otherwise) into `out`.  1, or 0 when the
   steps could not be made (out untouched). */
int GridBlend(int blendKind, const ColorSpec* a, const ColorSpec* b, int n, ColorSpec* out);
/* Sizes, cell size and colours from the corners (the old colours freed);
   the selected cell kept within the grid.  1, or 0 without memory (the
   grid then has no colours). */
int GridBuildColors(ColorCtrlState* state);
/* The cell under a client point, or -1. */
int GridHitCell(const ColorCtrlState* state, int x, int y);
/* The rectangle of a cell in client coordinates. */
void GridCellRect(const ColorCtrlState* state, int cell, RECT* out);
/* A cell's colour; 0 outside the grid or without colours. */
int GridCellColor(const ColorCtrlState* state, int cell, ColorSpec* out);

/* Installs the grid's operations into the colour control (view 13). */
void GridInstall(void);

#ifdef __cplusplus
}
#endif

#endif
