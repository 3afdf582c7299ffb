/*
 * clrcms_settings.h - colour-management settings records, the state they
 * share, and the system profile.
 *
 * A CmsSettings record says, for one client, which of the 46 transform kinds
 * are in force and how, whether the display simulates the printer, which
 * render mode applies and whether the gamut alarm is on.  The first record
 * created starts colour management (reads the system profile and the
 * [Color Calibration] settings of the suite ini); the last one destroyed
 * stops it.
 *
 * The system profile is a RIFF file of form "sp71" in the colour folder; its
 * "comh" chunk holds the profile statuses and its "mICC", "sICC", "3ICC" and
 * "4ICC" chunks the device profiles, copied out into the colour folder when a
 * transform needs them.
 */
#ifndef COLOUR_CLRCMS_SETTINGS_H
#define COLOUR_CLRCMS_SETTINGS_H

#include <stdint.h>

#include "clrcms.h"
#include "clrmain.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- records ---- */
/* A new record: kind 23 evaluates, every other kind is off.  The first record
   starts colour management.  Null when memory runs out. */
CmsSettings* CmsSettingsCreate(void);
/* Frees the record; the last one stops colour management.  1, or 0 for null. */
int CmsSettingsDestroy(CmsSettings* settings);
/* Asks for a state: kind 23 is never off (off becomes evaluate), kinds 0, 2,
   3, 9, 10, 17-20, 23 and 24 never use a table (table becomes evaluate), and
   a value that is not a state changes nothing.  0 for a bad record or kind. */
int CmsSettingsSetState(CmsSettings* settings, int kind, int32_t state);
/* Copies every kind but 25 through the state rule, printer simulation and the
   gamut alarm; the render mode stays. */
int CmsSettingsCopy(CmsSettings* destination, const CmsSettings* source);
CmsSettings* CmsSettingsSetPrinterSim(CmsSettings* settings, int32_t value);
/* Returns the previous value (0 without a record). */
int32_t CmsSettingsSetGamutAlarm(CmsSettings* settings, int32_t value);
/* Stores the mode, or the one the match mode in force imposes; returns the
   previous field (without a record: the render mode that applies without
   one). */
int32_t CmsSettingsSetRenderMode(CmsSettings* settings, int32_t mode);
/* The render mode that applies to the record (or to work without one). */
int32_t CmsSettingsGetRenderMode(const CmsSettings* settings);
/* Number of live records. */
int CmsSettingsCount(void);

/* ---- gamut alarm ---- */
int32_t CmsGamutAlarmBegin(const CmsSettings* settings);
int32_t CmsGamutAlarmEnd(void);
void CmsSetGamutAlarmColor(const ColorSpec* color);
/* The alarm colour (RGB255) and the flag the display transforms read. */
void CmsGetGamutAlarmColor(ColorSpec* color);
int32_t CmsGamutAlarmOn(void);

/* ---- match mode: 0 each record's render mode, 1 always 0, 2 always 1 ---- */
/* Reads [Color Calibration] ProfileMatchMode (without putting it in force). */
int32_t CmsReadMatchMode(void);
/* Puts a match mode in force; returns the previous one. */
int32_t CmsSetMatchMode(int32_t mode);
int32_t CmsGetMatchMode(void);
/* Puts `mode` in force only when the ini leaves the choice to the records;
   CmsMatchModeRestore puts the ini's back. */
void CmsMatchModeOverride(int32_t mode);
void CmsMatchModeRestore(void);

/* ---- rendering intents from the ini ---- */
enum { CMS_INTENT_MONITOR = 0, CMS_INTENT_SCANNER = 1, CMS_INTENT_PRINTER_PHOTO = 2, CMS_INTENT_PRINTER_ILLUSTRATION = 3 };
int32_t CmsRenderIntent(int which);

/* ---- the profiles the system profile describes ---- */
/* 1 when the system profile opened at the start-up. */
int CmsProfilePresent(void);
/* 1 unless the device's profile is absent (status 3); a status not read yet
   (1) is read from the header first. */
int CmsMonitorStatusOk(void);
int CmsRgbPrinterStatusOk(void);
int CmsCmykPrinterStatusOk(void);
int CmsPrinterStatusOk(int cmyk);
/* Takes the four statuses from the header; 2 (present) when it cannot be read. */
void CmsReadProfileStatus(void);
/* Read once per start-up: the RGB printer takes CMYK data; and (CmsPrinterIsCmyk
   in clrcms.h) the printer is the CMYK one.  "No" when the header cannot be
   read. */
int CmsRgbPrinterUsesCmyk(void);
/* Usability computed at the start-up (each also needs the profile present). */
int CmsMonitorUsable(void);
int CmsRgbPrinterUsable(void);
int CmsCmykPrinterUsable(void);
int CmsPrinterSimUsable(void);

/* ---- the system profile file ---- */
enum {
    SYSPROF_OK = 0,
    SYSPROF_ERR_READ = -5,        /* no handle, chunk missing or short */
    SYSPROF_ERR_WRITE = -6,       /* destination cannot be created or written */
    SYSPROF_ERR_OPEN = -12,       /* an existing file that cannot be opened */
    SYSPROF_ERR_MISSING = -13,
    SYSPROF_ERR_FORM = -17        /* not a RIFF file of form "sp71" */
};
enum { SYSPROF_HEADER_SIZE = 364 };

/* String ids of the embedded profile chunks and the files they are copied to. */
enum {
    CMS_IDS_CHUNK_MONITOR = 15053,       /* "mICC" */
    CMS_IDS_CHUNK_SCANNER = 15054,       /* "sICC" */
    CMS_IDS_CHUNK_RGB_PRINTER = 15055,   /* "3ICC" */
    CMS_IDS_CHUNK_CMYK_PRINTER = 15056,  /* "4ICC" */
    CMS_IDS_FILE_MONITOR = 15107,        /* "Monitor.CC" */
    CMS_IDS_FILE_SCANNER = 15108,
    CMS_IDS_FILE_RGB_PRINTER = 15109,
    CMS_IDS_FILE_CMYK_PRINTER = 15110
};

typedef struct SysProfile SysProfile;

/* The colour folder joined with [Color Calibration] SystemColorProfile, into
   a buffer of 260; 0 (buffer untouched) when there is no colour folder or the
   path does not fit. */
int SysProfilePath(char* buffer);
/* Opens the file for reading (readOnly is always set to 1); SYSPROF_OK, or
   MISSING, OPEN or FORM. */
int SysProfileOpen(const char* path, SysProfile** handle, int* readOnly);
void SysProfileClose(SysProfile* handle);
/* The 364 bytes of "comh" into a buffer of 364; SYSPROF_ERR_READ when there
   is no handle, no such chunk or fewer bytes. */
int SysProfileReadHeader(SysProfile* handle, uint8_t* buffer);
/* Copies the chunk named by string 15053-15056 to `destination` unless it was
   copied since the start-up. */
int SysProfileExtract(SysProfile* handle, int chunkStringId, const char* destination);
/* Copies a chunk's declared bytes to `destination`, which is replaced only by
   a complete copy. */
int SysProfileCopyChunk(SysProfile* handle, const char* chunkId, const char* destination);
/* The colour folder joined with `name`, in a buffer shared by every caller;
   the bare name when no colour folder is configured. */
const char* ColorDirPath(const char* name);
/* [Config] ColorDir of the suite ini, made absolute against the ini's folder,
   into `buffer`; 1 when it is configured (and fits), else 0 and "". */
int ConfigGetColorDir(char* buffer, int size);

/* Seam for the writes of a chunk copy: receives each piece and answers the
   bytes written.  Null restores the file write. */
typedef long (*SysProfileWriteFn)(void* file, const uint8_t* bytes, long count);
void SysProfileSetWriter(SysProfileWriteFn fn);

/* ---- work of later steps at the start-up and the shut-down ---- */
typedef struct CmsLifecycleHooks {
    void (*forget)(void);          /* start-up: forget kinds, tables and the Hexachrome mode */
    void (*freeTransforms)(void);  /* shut-down, while the library still runs */
    void (*freeHexachrome)(void);
    void (*freeTables)(void);      /* shut-down, after the library stopped */
    void (*deletePalettes)(void);
} CmsLifecycleHooks;
/* Installs the hooks (copied); null removes them. */
void CmsSetLifecycleHooks(const CmsLifecycleHooks* hooks);

/* Returns every part of colour management to its state at module load: the
   library is stopped and released, the record count is 0.  Records still
   alive must not be used afterwards. */
void CmsResetGlobals(void);

#ifdef __cplusplus
}
#endif

#endif
