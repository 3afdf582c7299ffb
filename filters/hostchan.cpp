/*
 * Talks to the maker's paint program through the record's hostProc. Each call passes a
 * HostInfoRecord whose head (host signature, version, filter record) is set just before the call.
 * HostGetInfo zeroes the record and fetches the host's state with selector hostInfoFetch.
 * HostSyncDisplay uses that fetch to bring the module's colour context and display object in line
 * with the host's, then hands the caller the host's state with the module's own objects in their
 * place. HostCall sends any other selector, and does nothing unless HostIsMaker passes.
 */
#include "filters/hostchan.h"

#include "colour/clrcms_settings.h"
#include "colour/clrcontext.h"

#include <string.h>

#include "filters/driver.h"
#include "gfx/core/palette.h"
#include "gfx/display/display.h"

// Needs both the signature and a non-null hostProc; a record with the signature but no callback
// does not count as the maker's.
bool HostIsMaker(const FilterRecord* record) {
    return record && record->hostSig == kMakerHostSig && record->hostProc != nullptr;
}

FilterRecord* HostInfoInit(HostInfoRecord* info, FilterRecord* record) {
    memset(info, 0, sizeof *info);
    // A null record gives signature 0, so the head marks no host.
    info->hostSig = record ? record->hostSig : 0;
    info->version = kHostInfoVersion;
    info->filterRecord = record;
    return record;
}

void HostGetInfo(HostInfoRecord* info, FilterRecord* record) {
    HostInfoInit(info, record);
    // The info record is the callback's pointer argument, so whatever the host writes lands in the
    // caller's record.
    if (record && record->hostProc) record->hostProc(hostInfoFetch, reinterpret_cast<intptr_t*>(info));
}

void HostCall(FilterRecord* record, int16 selector, HostInfoRecord* info) {
    if (!HostIsMaker(record)) return;
    // Unlike HostInfoInit, the body is not zeroed: only the head is set, so fields the caller
    // filled in for the selector reach the host.
    info->hostSig = record->hostSig;
    info->version = kHostInfoVersion;
    info->filterRecord = record;
    record->hostProc(selector, reinterpret_cast<intptr_t*>(info));
}

HostInfoRecord* HostSyncDisplay(HostInfoRecord* out, FilterRecord* record) {
    HostInfoRecord local;
    if (HostIsMaker(record)) {
        HostGetInfo(&local, record);
        ColourContext* mine = g_filterModule.colourContext;
        ColourContext* theirs = local.colourContext;
        // A host or module without a colour context or display object has nothing to copy.
        if (mine && theirs) {
            CmsSettingsSetRenderMode(mine->settings, CmsSettingsGetRenderMode(theirs->settings));
            ColourContextSetCorrection(mine, ColourContextGetCorrection(theirs));
            CmsSettingsCopy(mine->settings, theirs->settings);
        }
        GfxDisplay* display = mine ? mine->display : nullptr;
        GfxDisplay* host = local.display;
        if (display && host) {
            // The display's own palette is freed and replaced only when the copy succeeds, so a
            // failed copy leaves the old palette in place.
            if (GfxPalette* copy = GfxPaletteCopy(DisplayGetPalette(host))) {
                GfxPaletteFree(DisplayGetPalette(display));
                DisplaySetPalette(display, copy);
            }
            DisplaySetSystemPalette(display, DisplayGetSystemPalette(host));
            DisplaySetDitherKind(display, DisplayGetDitherKind(host));
            DisplaySetCpuStretch(display, DisplayGetCpuStretch(host));
            DisplaySetCpuShrink(display, DisplayGetCpuShrink(host));
            ColorSpec background;
            DisplayGetBackground(host, &background);
            DisplaySetBackground(display, &background);
        }
        // The host's other fields stay as fetched, but callers get the module's objects, or null
        // where the module has no colour context.
        local.display = display;
        local.colourContext = mine;
    } else {
        // Without the maker's host, the caller gets a zeroed record with only its head set.
        HostInfoInit(&local, record);
    }
    memcpy(out, &local, sizeof local);
    return out;
}
