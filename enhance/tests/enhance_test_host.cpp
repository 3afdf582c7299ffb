/*
 * A fake host drives the filter entry through its selectors and records everything the filter
 * reports. Run calls selector 1 when wanted, then 2 and 3. While the filter requests a rectangle,
 * it copies that part of the test image into a padded buffer, calls selector 4 and copies the
 * buffer back. Selector 5 always ends the run. AdvanceState, TestAbort, Progress and Notice are
 * static callbacks that reach the active host through current. They can refuse a tile, abort after
 * a number of polls, or record notices and progress.
 */
#include "enhance_test_host.h"

#include <algorithm>
#include <cstring>

#include <gtest/gtest.h>

#include "enhance_host.h"

// The static callbacks carry no context, so they find the host through this pointer. It is set by
// the constructor and by every Call.
FakeHost* FakeHost::current = nullptr;

TestImage::TestImage(int w, int h, int bytesPerPixel)
    : width(w), height(h), bpp(bytesPerPixel), pixels(static_cast<size_t>(w) * h * bytesPerPixel) {}

TestImage MakeTestImage(int w, int h, int lo, int hi, uint32_t seed) {
    TestImage img(w, h);
    // A seeded linear congruential generator makes the same seed give the same image.
    uint32_t s = seed * 2654435761u + 12345u;
    const int span = hi - lo;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint8_t* p = img.At(x, y);
            for (int c = 0; c < img.bpp; ++c) {
                s = s * 1103515245u + 12345u;
                // The noise lies in -12 .. 12.
                const int noise = static_cast<int>((s >> 16) % 25) - 12;
                // The gradient depends on x, y and the channel, scaled into lo .. lo + span. For
                // example, with w = h = 10, lo 0, hi 100, x 2, y 1 and channel 0: (2 + 3) % 20 = 5
                // gives 100 x 5 / 20 = 25 before the noise is added.
                int v = lo + (span * ((x * (c + 1) + y * (3 - c % 3)) % (w + h))) / (w + h) + noise;
                p[c] = static_cast<uint8_t>(std::clamp(v, lo, hi));
            }
        }
    }
    return img;
}

TestImage MakeFlatImage(int w, int h, uint8_t value) {
    TestImage img(w, h);
    std::fill(img.pixels.begin(), img.pixels.end(), value);
    return img;
}

void FreeParams(intptr_t& data) {
    FreeWorkMemory(reinterpret_cast<void*>(data));
    // Clearing data keeps the destructor from freeing the block a second time.
    data = 0;
}

FakeHost::FakeHost(TestImage* image, int16_t imageMode) : image_(image) {
    record.imageMode = imageMode;
    record.imageSize.h = static_cast<int16_t>(image->width);
    record.imageSize.v = static_cast<int16_t>(image->height);
    record.planes = static_cast<int16_t>(image->bpp);
    record.abortProc = &FakeHost::TestAbort;
    record.progressProc = &FakeHost::Progress;
    record.advanceState = &FakeHost::AdvanceState;
    // Resolutions of 72 in 16.16 fixed point; the space limit is 64 MiB.
    record.imageHRes = 72 << 16;
    record.imageVRes = 72 << 16;
    record.maxSpace = 64 << 20;
    // The filter covers the whole image.
    SetFilterRect(0, 0, image->height, image->width);
    current = this;
    // The filter's boxes are recorded, not shown.
    g_notice = &FakeHost::Notice;
}

void FakeHost::Notice(intptr_t owner, const char* text, const char* caption) {
    if (!current) return;
    current->notices.emplace_back(text, caption);
    current->noticeOwner = owner;
}

FakeHost::~FakeHost() {
    FreeParams(data);
    if (current == this) current = nullptr;
}

void FakeHost::SetFilterRect(int top, int left, int bottom, int right) {
    record.filterRect.top = static_cast<int16_t>(top);
    record.filterRect.left = static_cast<int16_t>(left);
    record.filterRect.bottom = static_cast<int16_t>(bottom);
    record.filterRect.right = static_cast<int16_t>(right);
}

int16_t FakeHost::Call(int16_t selector) {
    current = this;
    // Setting offerAdvanceState to false withholds the callback.
    record.advanceState = offerAdvanceState ? &FakeHost::AdvanceState : nullptr;
    // A sentinel, so a result the filter never writes shows up in the test.
    int16_t result = 12345;
    const int16_t returned = EnhanceEntry(selector, &record, &data, &result);
    EXPECT_EQ(returned, result) << "selector " << selector;
    return result;
}

// Copies the filter's output rows from the buffer, stepping by outRowBytes, back into the image at
// the held rectangle. With nothing held, no rows are copied.
void FakeHost::TakeBack() {
    const Rect16 r = held_;
    const int w = r.right - r.left;
    for (int y = r.top; y < r.bottom; ++y)
        std::memcpy(image_->At(r.left, y), &buffer_[static_cast<size_t>(y - r.top) * record.outRowBytes],
                    static_cast<size_t>(w) * image_->bpp);
    held_ = Rect16{};
}

// Returns the previous tile before handing out the next one. The 0xEE fill stays in the row
// padding, so writes past a row's width show up.
void FakeHost::Deliver() {
    TakeBack();
    const Rect16 r = record.outRect;
    const int w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0 || withholdBuffer) {
        record.outData = nullptr;
        return;
    }
    EXPECT_TRUE(r.top >= 0 && r.left >= 0 && r.bottom <= image_->height && r.right <= image_->width)
        << "outRect outside the image: " << r.top << "," << r.left << "," << r.bottom << "," << r.right;
    record.outRowBytes = w * image_->bpp + rowPadding;
    buffer_.assign(static_cast<size_t>(record.outRowBytes) * h, 0xEE);
    for (int y = r.top; y < r.bottom; ++y)
        std::memcpy(&buffer_[static_cast<size_t>(y - r.top) * record.outRowBytes], image_->At(r.left, y),
                    static_cast<size_t>(w) * image_->bpp);
    record.outData = buffer_.data();
    held_ = r;
}

OSErr FakeHost::AdvanceState() {
    FakeHost* h = current;
    h->advanceRects.push_back(h->record.outRect);
    const int n = h->advanceCalls++;
    // Calls are counted from 0: with refuseAdvanceAt 2, the third call returns refuseCode and
    // delivers nothing.
    if (n == h->refuseAdvanceAt) return h->refuseCode;
    h->Deliver();
    return 0;
}

Boolean FakeHost::TestAbort() {
    FakeHost* h = current;
    const int n = h->abortPolls++;
    // A negative abortAfterPolls never aborts. With 3, the fourth poll and every later one report
    // an abort.
    return h->abortAfterPolls >= 0 && n >= h->abortAfterPolls;
}

void FakeHost::Progress(int32_t done, int32_t total) { current->progress.emplace_back(done, total); }

int16_t FakeHost::Run(bool withParameters) {
    int16_t first = 0;
    auto note = [&](int16_t r) {
        if (first == 0) first = r;
        return r;
    };
    // Keeps the first nonzero result; any failure before selector 3 skips straight to the return
    // without the selector 5 call.
    if (withParameters && note(Call(1)) != 0) return first;
    if (note(Call(2)) != 0) return first;
    if (note(Call(3)) == 0) {
        // The loop stops when both the out and in rectangles are empty, after a failing selector
        // 4, or after at most 1000 rounds.
        for (int guard = 0; guard < 1000; ++guard) {
            const Rect16 o = record.outRect;
            const Rect16 i = record.inRect;
            if (o.bottom <= o.top && i.bottom <= i.top) break;
            Deliver();
            const int16_t r = Call(4);
            TakeBack();
            if (note(r) != 0) break;
        }
    }
    // Selector 5 runs whatever selector 3 and the loop returned, and its result is not recorded.
    Call(5);
    return first;
}
