/*
 * pscatalog.h - the PostScript screen catalogue.
 *
 * The halftone screens (kind 'S') and PostScript functions (kind 'F') of
 * the catalogue file, string 13138 ("psscreen.txt") in the custom folder,
 * read once into a block of at most 100 entries sorted by name.  Each entry
 * is identified by an atom (AddAtom) whose text is its kind letter followed
 * by the definition's first token; atoms are never deleted, so an
 * identifier kept in a halftone record stays valid while the process runs.
 *
 * The catalogue is read by the first enumeration or search; holders of a use
 * count (the Uniform Fill and PostScript Options dialogs while they are open)
 * keep it, and the last release frees it.  A missing file gives an empty
 * catalogue; nothing is reported.
 */
#ifndef COLOUR_PSCATALOG_H
#define COLOUR_PSCATALOG_H

#include <windows.h>

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Kind masks. */
enum { PSCATALOGUE_KIND_F = 1, PSCATALOGUE_KIND_S = 2 };

/* The string-table entry of the catalogue's file name. */
enum { PSCATALOGUE_FILE_NAME_ID = 13138 };

/* Called for each entry of an enumeration: its atom, its name and the
   caller's value; 0 stops the walk. */
typedef int (*PsCatalogueEnumFn)(ATOM atom, const char* name, LPARAM user);

void PsCatalogueAddRef(void);
/* Lowers the use count and frees the block when it was 1. */
void PsCatalogueRelease(void);
/* 1 when the catalogue is (or already was) in memory, 0 when its block
   cannot be made.  A file that cannot be read leaves it empty. */
int PsCatalogueLoad(void);
/* Walks the entries of the kinds in `kindMask`, in sorted order: 1, or 0
   when the catalogue cannot be loaded. */
int PsCatalogueEnum(int kindMask, PsCatalogueEnumFn fn, LPARAM user);
/* The atom of the n-th entry (from 0, in sorted order) among those of the
   kinds in `kindMask`; 0 when there is none. */
ATOM PsCatalogueFindNth(int kindMask, int n);

/* The use count, and the entries in memory (-1 while none is loaded). */
int PsCatalogueUseCount(void);
int PsCatalogueCount(void);

#ifdef __cplusplus
}
#endif

#endif
