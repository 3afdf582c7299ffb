// Running one filter of a loaded module over an image: the host side of the selector protocol.
#ifndef FHOST_RUN_H
#define FHOST_RUN_H

#include "image.h"
#include "module.h"

#include <cstdint>
#include <functional>
#include <string>

namespace fhost {

struct RunOptions {
    bool about = false;          // selector 0 only
    bool showDialog = false;     // selector 1 before the run
    bool advanceState = true;    // offer advanceState (false: the host withholds it)
    bool fresh = false;          // start from empty parameters
    bool haveRect = false;       // filter rectangle (left, top, right, bottom; right/bottom exclusive)
    int rect[4] = {0, 0, 0, 0};
    // Selection mask, one byte a pixel, the image's size (an image, or rows kept elsewhere, say a
    // mask file mapped into memory).
    const ImageView* mask = nullptr;
    // The image's pixels as they are before the run, kept elsewhere by the caller (rows of the
    // image's row size, in the image's mode; say a file mapped into memory). The host then hands
    // them as inData instead of keeping a copy of the image. Not used for CMYK (the filter sees it
    // in another form).
    const uint8_t* original = nullptr;
    // Where the result goes when the image keeps no pixels (`image.pixels` empty): the filter gets
    // copies of the output rectangles it asks for, and each goes to the store when the filter moves
    // on; once the run completes, the stored rows are kept to the selection and rows the filter
    // never wrote go there from `original`. Only with `original` set, not in CMYK (the caller keeps
    // to that). The store is read and written from several threads at once (never the same rows).
    RowStore* store = nullptr;
    uint8_t foreground[3] = {0, 0, 0};
    uint8_t background[3] = {255, 255, 255};
    int32_t maxSpace = 512 * 1024 * 1024;
    uint32_t hostSig = 0x46484F53;  // 'FHOS'
    HostProc hostProc = nullptr;
    // The window platformData names; 0: the host's hidden top-level window when the run shows a
    // dialog or the about box, else none.
    intptr_t window = 0;
    // Extra bytes at the end of each row of the n-th buffer handed to the plug-in (tests vary it).
    std::function<int(int n)> rowPadding;
    std::function<bool()> abort;                        // true: ask the plug-in to stop
    std::function<void(int32_t done, int32_t total)> progress;  // each call of the plug-in's progressProc
    // Called once the record is set up, before the first selector: lets the host program bind a
    // private channel (hostSig, hostProc) to this run's document (as it is before the run) and mask.
    // The document's pixels stay valid until the run ends.
    std::function<void(FilterRecord& record, const ImageView& document, const ImageView* mask)> bindHost;
};

struct RunResult {
    int16_t result = 0;          // the plug-in's result code (or the host's own, see hostError)
    std::string hostError;       // set when the host stopped the run itself
    int selectorCalls = 0;
    int continueCalls = 0;
    int advanceCalls = 0;
    long progressCalls = 0;
    double seconds = 0;          // wall time inside the selector calls
    // Bytes of pixels the host copied for the run: its copy of the picture before the run, into and
    // out of copies it handed, to and from a store, rows it took from before the run, and the
    // result kept to the selection. A filter that asks for each pixel once has the host move a few
    // bytes a pixel whatever the picture's size; a figure a pixel that grows with the size is a cost
    // that grows faster than the picture. (Also counted in CountPixelBytes.)
    uint64_t bytesMoved = 0;
    // The bands of rows the host kept the result to the selection in, on its threads (1: on the
    // calling thread alone; 0: the result was not kept to a selection). FHOST_TIMING tells it.
    int selectionBands = 0;
};

// Runs the filter over `image` (changed in place). The filter's parameters handle and data word live
// in `filter` between runs while the module stays loaded. CMYK pixels are handed to the filter
// inverted, as the interface stores them (inData, outData, the colours, displayPixels), and come back
// as ink amounts. Where a request covers every plane and no row padding is asked for, the filter
// works on the image's own rows (outData; unless they go to a store) and on a copy of them taken
// before the run, or on the caller's `original` rows (inData).
RunResult RunFilter(PluginModule& module, FilterInfo& filter, Image& image, const RunOptions& options);

// The parameters handle as bytes: saved after a run, restored before one.
bool SaveParameters(const FilterInfo& filter, const std::string& path, std::string& error);
bool LoadParameters(FilterInfo& filter, const std::string& path, std::string& error);
void DropParameters(FilterInfo& filter);

// From here on Ctrl-C asks a filter that runs to stop (the run ends as cancelled), and ends the
// process at once anywhere else or at a second Ctrl-C: exit status 1, "cancelled", nothing written.
void CatchInterrupts();
// Whether Ctrl-C was pressed.
bool Interrupted();

// A clear one-line text for a result code.
std::string DescribeResult(int16_t result);

// The host's hidden top-level window (made once).
intptr_t HostWindow();

}  // namespace fhost

#endif
