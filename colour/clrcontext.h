/*
 * clrcontext.h - the colour context: everything one client of the colour
 * library needs in one record.
 *
 * A context holds the client's palette store, the ini file it keeps its
 * colour settings in, its custom folder, the window that owns its palettes,
 * the display correction it asked for, its own colour-management settings
 * and the graphics engine's display object.  The first context starts the
 * colour library as a whole (the monitor and printer settings, the
 * Hexachrome catalogue, the palette-file messages); the last one stops it.
 *
 * Correction flags: 1 table correction, 2 exact correction, 4 printer
 * simulation, 8 gamut alarm; printer simulation and gamut alarm never stand
 * without one of the first two.
 */
#ifndef COLOUR_CLRCONTEXT_H
#define COLOUR_CLRCONTEXT_H

#include <windows.h>

#include <stddef.h>
#include <stdint.h>

#include "clrcms.h"
#include "clrmain.h"
#include "controls/utils.h"

struct GfxDisplay;
struct GfxImage;
struct GfxContext;

#ifdef __cplusplus
extern "C" {
#endif

enum {
    COLOUR_CORRECT_TABLE = 1,
    COLOUR_CORRECT_EXACT = 2,
    COLOUR_CORRECT_PRINTER_SIM = 4,
    COLOUR_CORRECT_GAMUT_ALARM = 8
};

/* Correction requests from this value up change the settings without
   telling the owner window to realise its palette again. */
#define COLOUR_CORRECT_QUIET 0xFFFF0000u

/* One palette of a context's palette store. */
typedef struct PaletteSlot {
    uint32_t paletteType;   /* ColorSource code: 5 custom, 4 image, 1-3 and 6-16 named */
    HeapBlock* entries;     /* PaletteEntry records */
    int32_t count;
    char path[264];         /* the file the palette came from */
    uint32_t loadResult;    /* 1 when the last open of a custom palette file succeeded */
    int32_t modified;
    uint32_t touched;
} PaletteSlot;

typedef struct ColourContext {
    PaletteSlot custom;
    PaletteSlot named;
    PaletteSlot image;                /* palette type 4 from the start */
    char* iniPath;                    /* points at iniPathBuffer */
    char iniPathBuffer[260];          /* the host program's ini: [Configuration] keys */
    char* customDir;                  /* points at customDirBuffer */
    char customDirBuffer[260];
    HWND owner;                       /* receives the palette messages */
    uint8_t dialogView;               /* the Uniform Fill dialog's view; 0 from the ini */
    uint8_t dropDownPaletteType;      /* what the colour drop-downs list */
    uint32_t ditherOnPalette;         /* dither with kind 6 on a palette display */
    uint32_t paletteDisplay;          /* the screen is a palette device of at most 8 bits */
    HPALETTE palette;                 /* the logical palette */
    uint32_t paletteRealised;
    uint32_t paletteFromCms;          /* the logical palette came from colour management */
    uint32_t correction;              /* the correction flags in force */
    CmsSettings* settings;
    struct GfxImage* paintAreaImage;
    struct GfxDisplay* display;       /* its settings are always `settings` */
    HeapBlock* ownBlock;              /* the block that holds this record */
    uint32_t printerSettingsSelector; /* non-zero: printer targets use the printer settings */
    struct GfxImage* swatchRgb;
    struct GfxImage* swatchCmyk;
    int32_t swatchRect[4];            /* left, top, right, bottom */
    struct GfxContext* swatchContext;
    struct GfxImage* rollupPaintAreaImage;
    int32_t colourControlState;
    uintptr_t cmsHandle;              /* the profile library's handle value at creation */
    struct GfxImage* swatchLab;
} ColourContext;

enum { COLOUR_CONTEXT_BLOCK_BYTES = 1500 };

#ifdef __cplusplus
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(PaletteSlot) == 288, "PaletteSlot is 288 bytes");
static_assert(sizeof(ColourContext) <= COLOUR_CONTEXT_BLOCK_BYTES, "the context fits its 1500-byte block");
#endif
#endif

/* ---- contexts ---- */
/* A context on `iniPath` (the client's ini file) whose palette messages go to
   `owner` (may be null), listing palettes of `paletteType`.  The first one
   starts the colour library.  Null when the library, the context or its
   settings cannot be made; the library is then stopped again if this call
   started it. */
ColourContext* ColourContextCreate(const char* iniPath, HWND owner, int paletteType);
/* Frees the context; the last one stops the library.  Null is ignored. */
void ColourContextDestroy(ColourContext* context);

/* ---- correction ---- */
/* Puts the available part of `flags` in force and returns it (0 without a
   context).  Realises the context's palette again when table correction is
   available, else drops it; tells the owner window to realise its palette
   unless `flags` is COLOUR_CORRECT_QUIET or above. */
uint32_t ColourContextSetCorrection(ColourContext* context, uint32_t flags);
uint32_t ColourContextGetCorrection(const ColourContext* context);
/* The correction bits the context may use: 0 on screens of 3 bits or fewer,
   and of 8 or fewer without a palette; else CmsCapability. */
uint32_t ColourCorrectionAvailable(const ColourContext* context);
/* 0 without "Sprof32.dll" in the programs folder or without the monitor's
   profile; 15 when a printer's profile is present too; else 3. */
uint32_t CmsCapability(void);
/* 1 when the screen is a palette device of at most 8 bits per pixel. */
int DisplayIsPaletted(void);

/* ---- files of the context ---- */
/* [Configuration] PaintArea / RollupPaintArea of the context's ini; a value
   without drive and file name is taken in the custom folder.  The length
   written, or 0 when it does not fit `size`. */
int ColourContextPaintAreaPath(const ColourContext* context, char* out, int size);
int ColourContextRollupPaintAreaPath(const ColourContext* context, char* out, int size);
/* Writes the custom palette's path as [Configuration] UserPalette. */
int ColourContextStoreUserPalette(const ColourContext* context);
/* Writes [Configuration] PaintArea. */
int ColourContextStorePaintArea(const ColourContext* context, const char* path);

/* ---- conversions in a context ---- */
/* ColorConvertWithSettings with the context's settings, or the monitor
   settings without a context; the printer targets 1005, 1007 and 1008 take
   the printer settings when the context's selector asks for them.  Display
   RGB (1006) is plain RGB255 while the context shows a realised palette that
   colour management made (the palette carries the correction).  1, or 0 for
   an unhandled source or target. */
int ColorConvertInContext(const ColourContext* context, ColorSpec* out, int targetModel, const ColorSpec* in);
/* The display colour as a COLORREF (with the PALETTERGB flag when
   paletteFlag is set); black when it cannot be converted. */
COLORREF ColorToColorRef(const ColourContext* context, const ColorSpec* colour, int paletteFlag);
/* The colour for a device: a raster display as ColorToColorRef (an RGB255
   colour taken as it stands while no correction is in force); a raster
   printer (and technology 11) the printer's rendition; any other device
   plain RGB, the last two without the palette flag. */
COLORREF ColorToColorRefForDc(const ColourContext* context, HDC dc, const ColorSpec* colour, int paletteFlag);

/* ---- the library ---- */
int ColourLibraryUseCount(void);
/* Forgets the library's state as at module load, without freeing anything
   (contexts still alive must not be used afterwards); for tests that reset
   colour management as a whole. */
void ColourLibraryReset(void);
/* The global settings (null while the library is stopped). */
CmsSettings* ColourMonitorSettings(void);
CmsSettings* ColourPrinterSettings(void);
/* The context that holds the user-ink palette: the first one made (null when
   it is gone). */
ColourContext* ColourUserInkContext(void);

/* Work of the palette store and the ink catalogues, done at the library's
   start and stop and at a context's creation and release.  Each may be null. */
typedef struct ColourLibraryHooks {
    void (*loadPaletteMessages)(void);
    int (*loadHexCatalogue)(void);
    void (*freeHexCatalogue)(void);
    void (*freeSpotCatalogue)(void);
    /* The custom slot's path is set; reads the palette (type 5) into it. */
    void (*loadCustomPalette)(ColourContext* context);
    void (*releasePalette)(ColourContext* context, PaletteSlot* slot);
} ColourLibraryHooks;
/* Installs the hooks (copied); null puts back the palette store's own
   (PaletteStoreHooks), which are in place from the start. */
void ColourSetLibraryHooks(const ColourLibraryHooks* hooks);

/* What the colour library sets on the graphics engine's display object: its
   colour-management settings, its system palette, and its dither kind.  The
   engine's display installs these; without them nothing is set. */
typedef struct ColourDisplayOps {
    void (*setSettings)(struct GfxDisplay* display, CmsSettings* settings);
    void (*setSystemPalette)(struct GfxDisplay* display, HPALETTE palette);
    int (*getDitherKind)(struct GfxDisplay* display);
    int (*setDitherKind)(struct GfxDisplay* display, int kind);
} ColourDisplayOps;
void ColourSetDisplayOps(const ColourDisplayOps* ops);

/* The display calls, each doing nothing (0) without a display or its ops. */
void ColourDisplaySetSettings(struct GfxDisplay* display, CmsSettings* settings);
void ColourDisplaySetSystemPalette(struct GfxDisplay* display, HPALETTE palette);
int ColourDisplayGetDitherKind(struct GfxDisplay* display);
int ColourDisplaySetDitherKind(struct GfxDisplay* display, int kind);

#ifdef __cplusplus
}
#endif

#endif
