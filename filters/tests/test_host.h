// A host for the driver and engine tests: holds an image and a selection mask in memory, answers
// the selectors as a paint program does (bands through advanceState or the continue loop), plays
// the maker's private channel, and records what the module asked for.
#ifndef FILTERS_TESTS_TEST_HOST_H
#define FILTERS_TESTS_TEST_HOST_H

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "filters/paramblk.h"
#include "pluginapi/filter_api.h"
#include "pluginapi/host_info.h"

struct GfxImage;
struct GfxDisplay;

struct TestHost {
    TestHost(int width, int height, int planes);
    ~TestHost();

    int width, height, planes;
    std::vector<uint8_t> image;  // top row first, planes interleaved
    std::vector<uint8_t> mask;   // one byte a pixel; empty: no selection
    FilterRecord rec;
    intptr_t data = 0;

    // What the host offers.
    bool offerAdvance = true;
    bool maker = true;             // hostSig and hostProc of the maker's program
    bool hostImageAndDisplay = true;
    std::string helpPath = "C:\\Host\\VISTREL.HLP";  // the help file the channel names (not installed)
    // Real engine images and display handed through the channel instead of stand-ins (the
    // dialogs' previews draw them); the caller owns them.
    GfxImage* engineImage = nullptr;
    GfxImage* engineMask = nullptr;
    GfxDisplay* engineDisplay = nullptr;
    std::function<bool()> abort;   // answered by abortProc
    std::function<OSErr()> advanceAnswer;  // overrides advanceState's result (after delivering)
    std::function<void(int16_t selector, int16_t result)> afterCall;  // after every selector call
    std::function<void(int32_t done, int32_t total)> onProgress;      // at every progress call

    // What the module asked for.
    std::vector<Rect16> maskBands, inBands, outBands;  // every rectangle delivered
    int advanceCalls = 0, continueCalls = 0, fetches = 0, commands = 0;
    int32_t lastCommand = 0;
    std::vector<std::pair<int32_t, int32_t>> progress;

    void SetFilterRect(int left, int top, int right, int bottom);
    void FillMaskEllipse(double cx, double cy, double rx, double ry);
    int16_t Call(int16_t selector, int32_t filterType);
    // Selectors 2 to 5 (and 1 first when asked), the continue loop included; stops at the first
    // non-zero result, which it returns.
    int16_t Run(int32_t filterType, bool parameters = false);
    // The bevel block behind the parameters field, or null.
    BevelParams* Bevel();
    // Sets the filter's block to the given values (making it first through selector 2).
    void UseBevel(int32_t filterType, const BevelParams& values);

    // Pixel (x, y) plane k of the image.
    uint8_t& At(int x, int y, int k = 0) { return image[(size_t(y) * width + x) * planes + k]; }

private:
    void Deliver();
    void WriteBack();
    std::vector<uint8_t> source_, in_, out_, maskBuf_;
    Rect16 outHeld_{};
    static OSErr AdvanceProc();
    static Boolean AbortProc();
    static void ProgressProc(int32 done, int32 total);
    static void HostProcEntry(int16 selector, intptr_t* data);
};

// Values of a bevel block in the order of the style texts (see BevelParamsFromText).
BevelParams BevelValues(int32_t filterType, const char* values);

#endif
