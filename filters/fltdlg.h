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

// Control ids of the preview conventions the dialogs share.
enum : int {
    kIdDialogHelp = 9,
    kIdAutoPreview = 190,
    kIdShowOriginal = 191,
    kIdShowResult = 192,
    kIdImageView = 193,
    kIdPreviewCommand = 195,
    kIdHostCommandPopup = 197,
    kIdSecondView = 199,
};

// The preview timer: a change posts kMsgPreviewLater; with auto-preview on, that (re)starts
// timer kPreviewTimer, whose tick posts the dialog's Preview command.
constexpr UINT kMsgPreviewLater = 1924;
constexpr UINT_PTR kPreviewTimer = 2900;
constexpr UINT kPreviewDelay = 1000;  // milliseconds after the last change

// The context a filter dialog keeps in its window data.
FilterDialogContext* DialogContext(HWND dialog);

// The commands every filter dialog shares (help, auto-preview, the view buttons, the image view's
// repeat, the host command popup and host commands). 1 when handled.
int DialogCommand(HWND dialog, WPARAM wParam, LPARAM lParam);
// True for an id of the host's command range: first id to first id + span, both included.
bool DialogIsHostCommand(const FilterDialogContext* context, uint32_t id);
// Hands a host command to the host and closes the dialog as cancelled.
void DialogRunHostCommand(HWND dialog, FilterDialogContext* context, uint32_t id);
// Shows the host command menu at the top-right corner of the button.
void DialogHostCommandPopup(HWND dialog, FilterDialogContext* context, int buttonId);
// Message kMsgPreviewLater: with auto-preview on and lParam 0, the timer starts again.
void DialogPreviewLater(HWND dialog, const FilterDialogContext* context, LPARAM lParam);

// Places a dialog as it opens (centred on its parent, below the owner's caption when the owner is
// its parent, inside the screen).
void DialogCenter(HWND dialog, HWND owner);
// The placement itself. Rectangles as the system gives window rectangles; parent null for none.
struct DialogPlacementMetrics {
    int screenWidth, screenHeight;
    int captionHeight;  // SM_CYCAPTION
    int down8;          // 8 dialog units down, in pixels
    int across16;       // 16 dialog units across
    int down16;         // 16 dialog units down
};
POINT DialogCenterPosition(const RECT& dialog, const RECT* parent, bool ownerIsParent,
                           const DialogPlacementMetrics& metrics);

// The dialog preview of a filter: the bevel preview for a bevel block of Glass or Vardane (0 for
// another filter type), -9987 for another kind of block.
int FilterPreview(HWND dialog, int previewItem, FilterDialogContext* context);

// The filter's dialog procedure, or null when the filter has none.
DLGPROC FilterDialogProc(int32_t filterType);

// Seam: how a modal dialog is run. The default runs DialogBoxParam, and answers 0 (cancelled) for
// a filter whose dialog procedure is not there. Null restores it.
typedef INT_PTR (*DialogRunnerFn)(HINSTANCE instance, int32_t templateId, HWND owner, DLGPROC procedure,
                                  FilterDialogContext* context);
void FilterSetDialogRunner(DialogRunnerFn fn);

#endif
