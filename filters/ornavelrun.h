// Ornavel's run as the driver calls it: its parameter block, prepare with the memory budget,
// start (the pattern set up and the source area requested), the first continue building the tile
// and every later one rendering a row, finish; the source file re-read at setup; the dialog's
// preview renderer; the message boxes of the filter.
#ifndef FILTERS_ORNAVELRUN_H
#define FILTERS_ORNAVELRUN_H

#include <stdint.h>

#include "filters/ornavel.h"
#include "pluginapi/filter_api.h"

struct CallRecord;
struct GfxImage;

// String ids of Ornavel's texts.
enum : uint32_t {
    kIdsOrnavelError = 1255,
    kIdsImageTooSmall = 1257,
    kIdsAreaTooSmall = 1259,    // the filter area (%s: "W x H") is too small for Ornavel
    kIdsOrnavelDamaged = 1613,  // the block's values cannot be used
};

constexpr int32_t kOrnavelLeastArea = 50;        // a filter area narrower or lower is refused
constexpr int32_t kOrnavelLeastFileSide = 14;    // a source file must hold the largest least cell

// The block behind the record's parameters field when it is Ornavel's, else null.
OrnavelParams* OrnavelParamsOf(const FilterRecord* record);

// Makes Ornavel's block with the defaults in the record's parameters field: 1, or 0 when there is
// no memory (the field is then empty).
int OrnavelParamsCreate(FilterRecord* record, CallRecord* call, int32_t type);
// Makes the record current (when given) and releases the pattern, the engine and the buffers.
void OrnavelResetEngineState(FilterRecord* record);

// Selector 2: kResultAreaReported, after message 1259 with the area's size, for a filter area
// under 50 pixels either way (a refusal the user was told of, not a cancel), else the budget and 0.
int OrnavelPrepare(FilterRecord* record);
// Selector 3: 0; -19 for an image mode other than 1, 3 or 4; when no cell fits the source, after a
// message, kResultAreaReported for the image (message 1259) and kResultSourceReported for a source
// file (message 1257); -30100 for a block whose symmetry type is not 1 to 17; kResultSourceReported,
// after the tile file's message, when the block's source file cannot be read or holds no cell (the
// block is left as it was).
int OrnavelStart(FilterRecord* record, CallRecord* call);
// The pattern and engine set up from the block for the source, and the source area requested.
int OrnavelRunSetup(FilterRecord* record, CallRecord* call);
// Copies the block's settings into the run and hands the pattern the cell over a source of
// width x height.
void OrnavelPatternSetup(OrnavelParams* block, int32_t width, int32_t height);
// Selector 4 after the driver's part: the tile build at the first call, a row at every later one.
int OrnavelContinue(FilterRecord* record, CallRecord* call);
// Builds the tile for the run (forSaving 0) or for saving it as a file (1): 0, 1 when the user
// stopped it, -108.
int OrnavelBuildTile(int forSaving, FilterRecord* record, CallRecord* call);
// Selector 5: keeps the engine's blend, opacity and offsets in the block, releases the engine. 0.
int OrnavelFinish(FilterRecord* record, CallRecord* call);
// Setup: a block naming a source file has the file read again into the call's source image. 0,
// also when the file cannot be read (the run's start and the dialog say why when they need it).
int OrnavelReloadSource(FilterRecord* record, CallRecord* call);
// Frees the images the call record holds for Ornavel (the source file image and the previews').
void OrnavelReleaseImages(CallRecord* call);
// After a failed run: the pattern, the engine and its memory go.
void OrnavelRelease();

// The dialog's result preview: the tile laid over the preview source image into the preview
// result image (both of one size, rows bottom first) at the preview zoom.
extern double g_ornavelPreviewZoom;
void OrnavelRenderPreview(const OrnavelParams* block, GfxImage* previewSource, GfxImage* previewResult);

// The dialog's preview tile: built as the run builds it, from the whole of `source` (an engine
// image of the previews' scale) with the block's area fractions, for an area of width x height;
// kept top row first, as the run keeps it for the host's rows. 0, 1 when stopped, -108.
int OrnavelBuildPreviewTile(FilterRecord* record, CallRecord* call, GfxImage* source, int32_t width, int32_t height);
// The tile size the run makes from a source of width x height with the block's geometry: 1, or 0
// when no cell fits.
int OrnavelTileSizeOf(OrnavelParams* block, int32_t width, int32_t height, int32_t* tileWidth, int32_t* tileHeight);

// The error box: caption 1255, OK, a stop sign, after the default beep; task-modal, owned by the
// active window.
int OrnavelError(const char* text);

#endif
