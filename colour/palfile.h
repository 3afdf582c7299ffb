/*
 * palfile.h - the palette store of a colour context and its files.
 *
 * Each context holds three palettes: the custom palette, which the user edits
 * and saves (.cpl, or read from a .pal process palette or an .ipl spot
 * palette); one named palette at a time (a catalogue such as TRUMATCH, the
 * PANTONE spot or Hexachrome inks, the user inks, a fixed custom palette);
 * and the palette of the current image.  Palette types are ColorSource codes:
 * 5 custom, 4 image, 1 to 3 and 6 to 16 named.
 *
 * Changes to the custom palette mark it modified and touched and, where said,
 * are announced to the context's owner window (PALETTE_MSG_CHANGED with
 * wParam PALETTE_MSG_CHANGED_WPARAM, lParam 0).  Files are written to a
 * temporary name in their folder and renamed over the old file.
 */
#ifndef COLOUR_PALFILE_H
#define COLOUR_PALFILE_H

#include <windows.h>

#include "clrcontext.h"
#include "clrmain.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    PALETTE_CUSTOM_MAX = 3006,       /* entries of a full custom palette */
    PALETTE_ENTRY_NAME_MAX = 31,     /* characters of an entry's name */
    PALETTE_NAME_MAX = 64,           /* room for a display name: a catalogue prefix and a name */
    PALETTE_NEW_ROOM = 100           /* entries a new or empty palette has room for */
};

enum { PALETTE_MSG_CHANGED = 0x4803, PALETTE_MSG_CHANGED_WPARAM = 0x402 };

/* PaletteFileMessage operations. */
enum { PALETTE_FILE_OPENING = 1, PALETTE_FILE_READING = 2, PALETTE_FILE_WRITING = 3 };

/* PaletteOpenAs and PaletteFileValid kinds. */
enum { PALETTE_KIND_CPL = 0, PALETTE_KIND_IPL = 1, PALETTE_KIND_PAL = 2 };

/* String ids of the palette store's texts. */
enum {
    PAL_IDS_FILE_ERROR = 15200,      /* "Error %s %s file." */
    PAL_IDS_OPENING = 15201,
    PAL_IDS_READING = 15202,
    PAL_IDS_WRITING = 15203,
    PAL_IDS_CAPTION = 15204,         /* "Quendal Color Manager" */
    PAL_IDS_NAME_USED = 15205,
    PAL_IDS_UNNAMED = 15206,         /* "unnamed color" */
    PAL_IDS_BUILTIN_INK = 15207      /* the spot ink catalogue's built-in line */
};

/* ---- access ---- */
/* The entries of palette t: types 1 to 3 and 7 to 16 load the named palette
   first; 6 is the named slot as it stands; 4 the image palette (the custom
   one while the image slot has no block); any other value the custom
   palette.  Null when the slot has no block. */
PaletteEntry* PaletteLock(ColourContext* context, int t);
void PaletteUnlock(ColourContext* context, int t);
/* 0 for t outside 1 to 16; the image, custom or named count for 4, 5, 6;
   otherwise the count of the named palette t, loaded first. */
int PaletteCount(ColourContext* context, int t);
/* 1 when index lies in 0 to count - 1.  The colour is the entry's (for t 16 a
   user-ink reference, model 22); for t 1 to 3 and 7 to 16 its source is t.
   The name (PALETTE_NAME_MAX bytes) is the display name. */
int PaletteGetEntry(ColourContext* context, int t, int index, ColorSpec* colour, char* name);

/* ---- editing the custom palette ---- */
/* Sets entry `index` (the colour's source becomes 5 first); an index at or
   past the count appends, under `name` or the colour's ColorName.  Inside the
   palette a name must be given: an empty one clears the entry's name of the
   same colour; a name that another entry of this colour already has shows
   the "already been used" box and changes nothing (-1).  The index, or -1. */
int PaletteSetEntry(ColourContext* context, int index, ColorSpec* colour, const char* name);
/* Appends to the custom palette, or a model 21 colour to the user inks; model
   22 is refused.  A full custom palette (PALETTE_CUSTOM_MAX entries or more)
   takes the colour in place of its last entry; full user inks refuse it.
   The entry's index, or -1. */
int PaletteAppend(ColourContext* context, const ColorSpec* colour, const char* name);
/* Inserts before `index` (0 to count - 1): 1; 0 for another index, a full
   palette or no block; -1 when the block cannot grow.  Not announced. */
int PaletteInsertEntry(ColourContext* context, const ColorSpec* colour, const char* name, int index);
/* Removes entry `index` (past the end: the last one); the index of the entry
   now in its place (at most count - 1), -1 when the palette is empty. */
int PaletteDeleteEntry(ColourContext* context, int index);
/* 1, or 0 when either index lies outside 0 to count - 1. */
int PaletteMoveEntry(ColourContext* context, int from, int to);
/* Room for count + extra entries in the slot of palette t; 1 or 0. */
int PaletteGrow(ColourContext* context, int t, int extra);
/* An empty custom palette with room for 100 entries at `path` (null: the
   custom folder's "untitled.cpl"); touched, not modified.  1 or 0. */
int PaletteNew(ColourContext* context, const char* path);
/* Appends n colours without names to the named slot as the fixed custom
   palette (type 6); the new count. */
int PaletteAddFixed(ColourContext* context, const ColorSpec* colours, int n);

/* ---- files ---- */
/* Loads palette t: 5 the custom palette from `path` (null: the custom slot's
   path) by its extension (.pal, .ipl, else .cpl); the named types from the
   data folder (3 and 12 from the ink catalogues, 16 the user inks).  1 on
   success.  A file that cannot be opened is reported and leaves an empty
   palette of type t; a .cpl that ends early keeps what it holds, is reported
   and gives 0. */
int PaletteLoad(ColourContext* context, int t, const char* path);
/* Reads `path` into the custom palette as kind 0 (.cpl through PaletteLoad),
   1 (.ipl) or 2 (.pal); the result is also the slot's load result. */
int PaletteOpenAs(ColourContext* context, const char* path, int kind);
/* 1 when the file opens and looks like its kind. */
int PaletteFileValid(const char* path, int kind);
/* Writes the custom palette to its path as a .cpl and stores it as
   [Configuration] UserPalette: 1.  0 without writing for a .pal or .ipl path,
   and when the file cannot be written (the old file stays); both are
   reported.  The modified flag is the caller's to clear after success. */
int PaletteSave(ColourContext* context);
/* Frees a slot's entries (user inks are saved first when touched and
   modified; the named slot only lets go of them). */
void PaletteRelease(PaletteSlot* slot);
/* Empties the named slot (type 0) and the image slot (type 4). */
void PaletteStoreReset(ColourContext* context);
void PaletteReleaseCustomAndNamed(ColourContext* context);
/* Releases the custom and named palettes, loads the named palette t (1 to 3,
   7 to 16) and records t as the palette type the context lists. */
void ColourContextSelectPaletteType(ColourContext* context, int t);
int ColourContextGetPaletteType(const ColourContext* context);

/* "Error <Opening|Reading|Writing> <path> file.": a task-modal warning box. */
void PaletteFileMessage(int operation, const char* path);
/* Loads the texts of the palette-file messages (the library's start). */
void PaletteMessagesLoad(void);

/* Seam for the file writes of palettes: answers like WriteFile.  Null
   restores WriteFile. */
typedef BOOL (*PaletteWriteFn)(HANDLE file, const void* bytes, DWORD count, DWORD* written);
void PaletteSetFileWriter(PaletteWriteFn fn);

/* The palette store's and the ink catalogues' work at the library's start
   and stop and at a context's creation and release. */
const ColourLibraryHooks* PaletteStoreHooks(void);

#ifdef __cplusplus
}
#endif

#endif
