// A small in-process host for the enhancement filter's tests: a document image, a filter record
// over it, the host's buffer for outRect, advanceState, progress and abort, and the selector loop.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "build_mode.h"
#include "enhance_params.h"
#include "filter_api.h"

struct TestImage {
    int width = 0;
    int height = 0;
    int bpp = enhance_build::kBytesPerPixel;
    std::vector<uint8_t> pixels;  // rows of width x bpp bytes

    TestImage() = default;
    TestImage(int w, int h, int bytesPerPixel = enhance_build::kBytesPerPixel);
    uint8_t* At(int x, int y) { return &pixels[(static_cast<size_t>(y) * width + x) * bpp]; }
    const uint8_t* At(int x, int y) const { return &pixels[(static_cast<size_t>(y) * width + x) * bpp]; }
    bool operator==(const TestImage& o) const { return width == o.width && height == o.height && pixels == o.pixels; }
};

// A deterministic image with smooth gradients and some texture, values within [lo, hi].
TestImage MakeTestImage(int w, int h, int lo = 20, int hi = 230, uint32_t seed = 1);
// Every pixel the same bytes.
TestImage MakeFlatImage(int w, int h, uint8_t value);

class FakeHost {
public:
    FakeHost(TestImage* image, int16_t imageMode = enhance_build::kImageMode);
    ~FakeHost();
    FakeHost(const FakeHost&) = delete;
    FakeHost& operator=(const FakeHost&) = delete;

    FilterRecord record{};
    intptr_t data = 0;           // the plug-in's data word
    bool offerAdvanceState = true;
    int rowPadding = 7;           // extra bytes after each buffer row (the host's row stride)
    int refuseAdvanceAt = -1;     // the n-th advanceState call (0-based) answers refuseCode
    int16_t refuseCode = -108;
    bool withholdBuffer = false;  // a faulty host: grants requests but hands over no pixels
    int abortAfterPolls = -1;     // abortProc answers true from this poll on
    int abortPolls = 0;
    int advanceCalls = 0;
    std::vector<Rect16> advanceRects;            // outRect at each advanceState call
    std::vector<std::pair<int32_t, int32_t>> progress;  // (done, total) of each progress call
    std::vector<std::pair<std::string, std::string>> notices;  // (text, caption) of each box shown
    intptr_t noticeOwner = 0;                                  // the owner of the last one

    void SetFilterRect(int top, int left, int bottom, int right);
    // Calls the entry point once (the record for every selector but 0).
    int16_t Call(int16_t selector);
    // prepare, start, continue while the rectangles ask for pixels, finish. Returns the first
    // non-zero result (the later selectors are still sent like a forgiving host would), or 0.
    int16_t Run(bool withParameters = false);
    // Delivers the pixels of the rectangle now in outRect into the buffer (after taking back the
    // previous one).
    void Deliver();
    void TakeBack();
    EnhanceParams* Params() const { return reinterpret_cast<EnhanceParams*>(data); }

    static FakeHost* current;

private:
    TestImage* image_;
    std::vector<uint8_t> buffer_;
    Rect16 held_{};  // rectangle whose pixels the buffer holds
    static OSErr AdvanceState();
    static Boolean TestAbort();
    static void Progress(int32_t done, int32_t total);
    static void Notice(intptr_t owner, const char* text, const char* caption);
};

// Releases the record a test's data word holds.
void FreeParams(intptr_t& data);
