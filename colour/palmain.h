/*
 * palmain.h - a colour context's logical palette.
 *
 * On a palette display every window that shows colours selects and realises
 * a logical palette, and display correction only looks right through the
 * palette that colour management built for it.  Each context has one: made
 * on demand by colour management (which keeps the handles), selected into
 * device contexts before colour drawing, handed to the graphics engine's
 * display object, and dropped when the correction changes.
 *
 * Also the names of colours and the search of a palette for a colour.
 */
#ifndef COLOUR_PALMAIN_H
#define COLOUR_PALMAIN_H

#include <windows.h>

#include "clrcontext.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Realises the context's palette in `dc` (a screen device context when
   null), getting it from colour management the first time; the number of
   entries the system mapped, 0 without a context or a palette.  The context
   counts as realised afterwards, with or without a palette. */
UINT PaletteRealize(ColourContext* context, HDC dc);
/* Realises first when needed, sets the display's dither kind (6 when the
   context dithers on a palette display, else 3 in place of 6), and selects
   the palette into `dc`; the palette selected before, or null when the
   context has no palette. */
HPALETTE PaletteSelect(ColourContext* context, HDC dc);
/* Forgets the context's palette; returns the handle it held while realised
   (null otherwise).  The handle stays colour management's. */
HPALETTE PaletteDrop(ColourContext* context);

/* A name for any colour: the spot ink name of a PANTONE colour, the
   Hexachrome ink name of a Hexachrome colour, else the display name of the
   first entry of palette t equal to it, else "unnamed color".  The text lies
   in one buffer that the next call overwrites. */
const char* ColorName(ColourContext* context, int t, const ColorSpec* colour);
/* The index of the first entry of palette t equal to the colour (a user-ink
   reference gives its own index), or -1; `name` (PALETTE_NAME_MAX bytes, may
   be null) gets that entry's display name. */
int PaletteFindColor(ColourContext* context, int t, const ColorSpec* colour, char* name);
/* The first index whose entry equals the colour and whose display name is
   `name` ignoring case (a user-ink reference gives its own index), or -1. */
int PaletteFindColorByName(ColourContext* context, int t, const ColorSpec* colour, const char* name);

#ifdef __cplusplus
}
#endif

#endif
