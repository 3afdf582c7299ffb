/*
 * userinks.h - the user's own inks.
 *
 * The user-ink palette (palette type 16) is kept in "userinks.cpl" in the
 * data folder, in the .cpl form; each entry is a model 21 colour (blue,
 * green, red, tint 100), source 16, index 0, with the ink's name.  A colour
 * refers to a user ink by model 22: its position in c0-c1 and its tint in c2.
 *
 * The module keeps the palette itself, loaded on first need (the file is
 * made with five default inks when it is missing) and freed when the colour
 * library stops; a context's named slot that holds palette type 16 shares
 * its entries, so the user inks survive while the named slot changes hands.
 * They are written back when a named slot lets go of them, and when the
 * library stops, while they are touched and modified; never while the
 * library runs after the file was there but could not be read whole.
 */
#ifndef COLOUR_USERINKS_H
#define COLOUR_USERINKS_H

#include "clrcontext.h"
#include "clrmain.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The entry at a model 22 colour's index with its tint (c3) replaced by the
   colour's (c2): 1, or 0 (nothing written) past the end. */
int UserInkLookup(const ColorSpec* colour, ColorSpec* out);
/* The name of a model 22 colour's entry, or of the first entry equal to a
   model 21 colour taken at tint 100 (source and index aside): 1, or 0. */
int UserInkName(const ColorSpec* colour, char* out, int size);
/* The position of the n-th entry (from 0) whose name begins with `name`,
   ignoring case, and its colour; -1 when there is none. */
int UserInkFindByName(ColourContext* owner, const char* name, ColorSpec* out, int n);
/* Turns a model 21 colour into a reference to the user ink of that name and
   colour, appending one when no entry of that name holds the colour: 1, or 0
   for another model, no name or a full palette. */
int UserInkAdd(ColorSpec* colour, const char* name);
/* Writes the user inks to their file: 1, or 0 (reported; the old file stays).
   0 and nothing written when the file could not be read whole at the load
   (reported then). */
int UserInksSave(void);
/* Writes "userinks.cpl" with the five default inks: 1, or 0 (reported). */
int UserInksCreateDefault(void);

/* ---- for the palette store ---- */
/* The user-ink palette, loaded first when needed (null when it cannot be). */
PaletteSlot* UserInksSlot(void);
int UserInksLoaded(void);
/* `slot` shares the user inks from now on / is one that does. */
void UserInksShare(PaletteSlot* slot);
int UserInksShared(const PaletteSlot* slot);
/* The slot stops sharing them (they are saved first when touched and
   modified); the slot is left without a block. */
void UserInksDetach(PaletteSlot* slot);
/* Copies the palette to every slot that shares it, after a change. */
void UserInksSync(void);
/* Saves them when touched and modified, and frees them (the library's stop). */
void UserInksFree(void);
/* Entry `index` (model 21) for the conversions: 1, or 0 past the end. */
int UserInkEntry(int index, ColorSpec* out);

#ifdef __cplusplus
}
#endif

#endif
