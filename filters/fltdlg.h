// What every filter dialog opens with: the dialog context built from the run and the host's
// synchronised display state, and the modal run of the filter's dialog.
#ifndef FILTERS_FLTDLG_H
#define FILTERS_FLTDLG_H

#include <windows.h>
#include <stdint.h>

#include "controls/gdicache.h"
#include "filters/driver.h"
#include "pluginapi/host_info.h"

constexpr int kDialogStateSize = 256;

struct FilterDialogContext {
    FilterRecord* record;
    FilterParams* params;
    CallRecord* call;
    int32_t dialogId;       // the template number, also the Help button's context
    int32_t autoPreview;    // 0 when the dialog opens
    int32_t viewMode;       // 1 original, 2 result
    GfxImage* hostImage;
    GfxDisplay* display;    // the module's display object after HostSyncDisplay
    GdiCache* gdiCache;
    HWND owner;
    int16_t commandSpan;
    HMENU commandMenu;
    uint16_t firstCommandId;
    ColourContext* colourContext;
    uint8_t dialogState[kDialogStateSize];  // each filter's dialog keeps its own state here
    char hostFolder[kFolderSize];
    HostInfoRecord hostInfo;
};

// Dialog template numbers of the filters (0 for another type).
int32_t FilterDialogId(int32_t filterType);

// Runs the filter's modal dialog: 0 when it ended with OK (the owner window is repainted at
// once), else 1, and then the parameter block holds again what it held before the dialog.
int FilterRunDialog(FilterRecord* record, CallRecord* call);

// Seam: how a modal dialog is run. The default runs DialogBoxParam, and answers 0 (cancelled) for
// a filter whose dialog procedure is not there. Null restores it.
typedef INT_PTR (*DialogRunnerFn)(HINSTANCE instance, int32_t templateId, HWND owner, DLGPROC procedure,
                                  FilterDialogContext* context);
void FilterSetDialogRunner(DialogRunnerFn fn);

#endif
