// The filter driver: the module's per-run record, its module-wide state, and the one routine that
// answers every selector of the filter plug-in interface for the four filters.
#ifndef FILTERS_DRIVER_H
#define FILTERS_DRIVER_H

#include <windows.h>
#include <stdint.h>

#include "filters/paramblk.h"
#include "pluginapi/filter_api.h"

struct GfxImage;
struct GfxDisplay;
struct ColourContext;

constexpr int kFolderSize = 260;

// Result codes of the entry points.
enum : int16_t {
    kResultOk = 0,
    kResultCancel = 1,
    kResultNoMemory = -108,
    kResultFailed = -9987,       // unrecognised selector, no parameter block, setup refused
    kResultNeedsMask = 9987,     // Glass or Vardane without a selection (the user was told)
    // Runs refused after the user was told why (a positive code: the host need not say it again).
    kResultStyleReported = 9989,  // Pigmora without a style it can load
    kResultBrushReported = 9990,  // Pigmora without a brush it can paint with
    kResultBlockReported = 9991,  // settings in the parameter block that no run can use
    kResultSourceReported = 9992, // Ornavel's source file cannot be read or is too small for a cell
    kResultAreaReported = 9993,   // Vardane, Pigmora or Ornavel on an area too small for them
    kResultHostReported = 9994,   // a host other than the maker's, which cannot give what the filters need
};

// One run's record, kept behind the host's data word from selector 1 (or 3) to selector 5.
struct CallRecord {
    int32_t paramBlockMade;    // 1: this run's selector 1 made the parameter block
    GfxImage* hostImage;       // the host's document image (maker's host)
    GfxDisplay* hostDisplay;   // the host's display object
    GfxImage* hostMask;        // the host's 8-bit selection mask image
    int32_t rowsPerBand;
    int32_t previewRun;        // 1 while a dialog preview drives an engine over memory images
    GfxImage* ornavelImages[4];
    char hostFolder[kFolderSize];
};

// Module-wide state (one filter runs at a time, on the host's thread).
struct FilterModule {
    HINSTANCE instance;
    HINSTANCE resourceInstance;
    char helpPath[kFolderSize];
    ColourContext* colourContext;
    FilterRecord* currentRecord;  // Pigmora's and Ornavel's record of the call
};
extern FilterModule g_filterModule;

// String ids of the module's texts.
enum : uint32_t {
    kIdsError = 1075,
    kIdsNeedsMask = 1084,
    kIdsHostIni = 1300,
    kIdsVardaneDefaults = 1420,
    kIdsGlassDefaults = 1450,
    kIdsAboutCaption = 1600,   // "About %s"
    kIdsAboutNoHelp = 1601,    // the about box's text when there is no help file
    kIdsFilterNames = 1602,    // Glass, Vardane, Pigmora, Ornavel (1602 to 1605)
    kIdsModuleName = 1614,     // the module's name, for a filter type it does not have
    kIdsHelpCaption = 1617,    // "%s Help"
    kIdsVardaneTooSmall = 1618,  // the picture (%s: "W x H") is too small for Vardane
    kIdsPigmoraTooSmall = 1619,  // the filter area (%s: "W x H") is too small for Pigmora
    kIdsForeignHost = 1620,    // "%s": the filter, twice: it runs only in the maker's paint program
};

int16_t FilterDriver(int16_t selector, void* record, intptr_t* data, int32_t filterType);

// A text of the string table with its "%s" marks replaced by the given texts, in order (a mark
// beyond them stays empty); nothing else in the text is read as a format. Cut to the size.
void FormatText(char* out, size_t size, const char* format, const char* first, const char* second = nullptr);

// Help on the filter's topic when the help file can be opened; otherwise an about box that names
// the filter and says there is no help (a help viewer that cannot find its file would wait for the
// user in a box of its own).
int FilterAbout(const AboutRecord* about, int32_t filterType);
// The box that names the filter and says there is no help, under the caption of that string id
// ("About %s", "%s Help"). The dialogs' help shows it, through the controls library's help, while
// the host's help file is not installed.
void FilterNoHelpBox(HWND owner, int32_t filterType, uint32_t captionId);
int32_t FilterHelpContext(int32_t filterType);
int FilterParameters(FilterRecord* record, intptr_t* data, int32_t filterType);
int FilterSetup(FilterRecord* record, CallRecord* call, int32_t filterType);
int FilterPrepare(FilterRecord* record, int32_t filterType);
// Start refuses, after a box that says how large an area the filter needs, an area on which it
// would change nothing: Vardane on a picture under 3 pixels both ways, Pigmora on an area under
// 2 x 2 pixels. 0 when the area will do (an empty one too: nothing to do), else kResultAreaReported.
int FilterAreaRefused(const FilterRecord* record, int32_t filterType);
int FilterStart(FilterRecord* record, intptr_t* data, int32_t filterType);
int FilterContinue(FilterRecord* record, CallRecord* call);
int FilterContinueDone(FilterRecord* record, intptr_t* data);
int FilterFinish(FilterRecord* record, intptr_t* data);
int FilterProgress(FilterRecord* record, int32_t done, int32_t total);

// Makes the entry point's block when the parameters field holds none of this filter's: a bevel
// block carries the built-in "Defaults" style. 0, or -9987 when no block can be made.
int FilterEnsureBlock(FilterRecord* record, int32_t filterType);

// Seams for the two effects outside the process the driver has itself: WinHelp and the message
// box of a missing mask (through the controls library's message box). Null restores the system's.
typedef BOOL(WINAPI* FilterWinHelpFn)(HWND window, LPCSTR helpFile, UINT command, ULONG_PTR data);
void FilterSetWinHelp(FilterWinHelpFn fn);
BOOL FilterWinHelp(HWND window, LPCSTR helpFile, UINT command, ULONG_PTR data);

#endif
