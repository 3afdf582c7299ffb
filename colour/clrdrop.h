/*
 * clrdrop.h - colour drop-downs: a dialog item (of the drop-down grid's
 * class) that shows one colour and opens a grid of the colours of the
 * client's palette, with "Others..." opening the Uniform Fill dialog.
 *
 * The chosen colour is kept with the item (behind GWLP_USERDATA); the
 * cells are drawn with the context's display object, swatch drawing
 * context and swatch images, shared by every drop-down of the context.
 */
#ifndef COLOUR_CLRDROP_H
#define COLOUR_CLRDROP_H

#include <windows.h>

#include <stdint.h>

#include "clrcontext.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Turns item `id` of `dialog` into a colour drop-down listing the
   context's drop-down palette type (the wide form with `wide`); `initial`
   (may be null) becomes the kept colour.  `reserved` is not read.  Nonzero
   when the item became a drop-down. */
int ColorDropDownCreate(ColourContext* context, HWND dialog, int id, const ColorSpec* initial, int reserved, int wide);
/* Turns the drop-down's WM_COMMAND (wParam = code << 16 | id) into a colour:
   1 when `out` received a new colour (a palette cell picked, or the Uniform
   Fill dialog's OK for code 11), else 0.  title, block and flags go to the
   Uniform Fill dialog. */
int ColorDropDownNotify(ColourContext* context, HWND dialog, uint32_t wParam, LPARAM lParam, const char* title,
                        ColorSpec* out, void* block, uint32_t flags);
/* A new kept colour; clears the grid selection and repaints.  0 when the
   item keeps no colour. */
int ColorDropDownSetColor(HWND dialog, int id, const ColorSpec* colour);
/* Frees the kept colour; the dialog calls it on WM_DESTROY. */
void ColorDropDownDestroy(HWND dialog, int id);
/* The grid's draw-cell callback (userData: the ColourContext). */
void CALLBACK ColorDropDownDrawCell(HWND item, HDC dc, int32_t index, const RECT* cell, LONG_PTR userData);
/* The kept colour of a drop-down item (null when it keeps none). */
ColorSpec* ColorDropDownKept(HWND item);

/* The Uniform Fill dialog (ufill.h): edits `colour` (and the PostScript
   record `block`, when given) in place; nonzero on OK. */
int CDGUniformFill(ColourContext* context, HWND owner, const char* title, ColorSpec* colour, void* block,
                   uint32_t flags);
/* Seam for the Uniform Fill dialog the drop-down opens; null restores
   CDGUniformFill. */
typedef int (*ColorDropUniformFillFn)(ColourContext* context, HWND owner, const char* title, ColorSpec* colour,
                                      void* block, uint32_t flags);
void ColorDropDownSetUniformFill(ColorDropUniformFillFn fn);

#ifdef __cplusplus
}
#endif

#endif
