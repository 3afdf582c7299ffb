// The colour-management state shared by every settings record, in one place so that it can be
// reset as a whole (a new start-up of the colour library, or a test).
#ifndef COLOUR_CLRCMS_STATE_H
#define COLOUR_CLRCMS_STATE_H

#include "clrcms_bridge.h"
#include "clrcms_settings.h"
#include "clrmain.h"

namespace clrcms {

// Profile statuses in memory: 1 not read yet, 3 absent, anything else present.
enum { kStatusUnread = 1, kStatusAbsent = 3, kStatusPresentUnknown = 2 };
enum { kScanner = 0, kMonitor = 1, kRgbPrinter = 2, kCmykPrinter = 3 };
// A cached header answer that has not been read since the start-up.
enum { kUnread = -1 };

// One transform kind: its transform, built on first use, and its lookup table.
struct KindRecord {
    SpXform xform;         // 0 when none
    int32_t loaded;        // built (the transform may still be 0 after the shut-down freed it)
    int32_t failed;        // the build failed; not tried again until the next start-up
    uint8_t* table;        // three planes of 32768 (RGB kinds) or 65536 (CMYK kinds) bytes
    int32_t tableFailed;   // the table could not be built; not tried again until the next start-up
};

struct State {
    // The profile library.
    CmsEntryTable entries;
    HMODULE library;
    SpCms cms;
    int32_t startFailed;
    DWORD initThread;

    // Settings records and the system profile.
    int32_t recordCount;
    int32_t profilePresent;
    uint8_t status[4];
    int32_t monitorUsable;
    int32_t rgbPrinterUsable;
    int32_t cmykPrinterUsable;
    int32_t printerSimUsable;
    int32_t printerIsCmyk;        // kUnread, 0 or 1
    int32_t rgbPrinterUsesCmyk;   // kUnread, 0 or 1
    int32_t matchMode;
    int32_t iniMatchMode;
    int32_t defaultRenderMode;
    int32_t intent[4];            // CMS_INTENT_*
    ColorSpec gamutAlarmColor;    // always RGB255
    int32_t gamutAlarmOn;
    int32_t extracted[4];         // one per embedded profile chunk

    // Transform kinds and their tables.
    KindRecord kinds[CMS_KIND_COUNT];

    // Hexachrome separation: the mode (0 "CRGB2HxN.PT", else "CRGB2HxH.PT") and its transform.
    int32_t hexMode;
    SpXform hexXform;
    // The screen depth the palettes are made for (0 until measured; kept once measured) and the
    // four cached colour-managed palettes.
    int32_t paletteDepth;
    HPALETTE palettes[4];
};

State& Globals();

// The bridge part of a start-up: the start-failed flag and the CMS handle are cleared. A library
// that is still bound (started by work done while no record lived) is stopped first.
void BridgeForget();
// Stops a started library, or lets go of a bound one whose start was refused.
void BridgeRelease();
// The stand-ins of every entry point (no library).
CmsEntryTable StubEntries();

// Start-up: every kind idle, without transform or table (the library that held the transforms has
// been let go already).
void ForgetKinds();
// Shut-down: the tables freed (after the library stopped).
void FreeTables();
// The profile paths of the row transforms, in force from the start-up to the shut-down.
void InstallRowHooks();
void RemoveRowHooks();
// The printer answer of the header (read once per start-up).
int PrinterIsCmyk();

}  // namespace clrcms

#endif
