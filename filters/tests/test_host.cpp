/*
 * Drives the filter driver the way a host program would, with the image and mask held in vectors.
 * One TestHost is current at a time through g_host, which the constructor and every Call set. The
 * static callbacks stored in the FilterRecord reach the host only through g_host. Run sends the
 * selectors in order, keeping continue going while the module asks for a band. Deliver copies each
 * requested band into a padded buffer; WriteBack copies the out buffer back into image. Both run
 * around each continue call, and also inside advanceState when the module calls it.
 */
#include "test_host.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <cmath>

#include "filters/driver.h"
#include "filters/presets.h"

namespace {

// The fake arrays give distinct non-null addresses to hand out when no real engine objects are
// set; nothing here reads them as images.
TestHost* g_host = nullptr;
uint8_t g_fakeImage[64], g_fakeDisplay[64], g_fakeMask[64];

// Rect16 holds top, left, bottom, right; a zero or negative width or height counts as empty.
bool Empty(const Rect16& r) { return r.right <= r.left || r.bottom <= r.top; }

}  // namespace

// Starts from a zeroed block, so any field the text does not set stays 0.
BevelParams BevelValues(int32_t filterType, const char* values) {
    BevelParams p = {};
    p.head.filterType = filterType;
    p.head.kind = kParamBevel;
    BevelParamsFromText(&p, filterType, values);
    return p;
}

TestHost::TestHost(int w, int h, int p) : width(w), height(h), planes(p), image(size_t(w) * h * p, 0) {
    memset(&rec, 0, sizeof rec);
    rec.imageSize.h = int16(w);
    rec.imageSize.v = int16(h);
    rec.planes = int16(p);
    // One plane gives greyscale and four give CMYK; any other count is taken as RGB.
    rec.imageMode = p == 1 ? plugInModeGrayScale : p == 4 ? plugInModeCMYKColor : plugInModeRGBColor;
    // In the brace order top, left, bottom, right this covers the whole image: an 8 x 4 host gets
    // {0, 0, 4, 8}.
    rec.filterRect = Rect16{0, 0, int16(h), int16(w)};
    rec.foreColor[0] = 200, rec.foreColor[1] = 20, rec.foreColor[2] = 10;
    rec.backColor[0] = rec.backColor[1] = rec.backColor[2] = 255;
    g_host = this;
}

TestHost::~TestHost() {
    // Only clears g_host while it still points here, so destroying an older host leaves a newer
    // one current.
    if (g_host == this) g_host = nullptr;
}

void TestHost::SetFilterRect(int left, int top, int right, int bottom) {
    // Takes left, top, right, bottom and reorders them into Rect16's field order.
    rec.filterRect = Rect16{int16(top), int16(left), int16(bottom), int16(right)};
}

// Replaces any earlier mask. Pixel centres sit on whole coordinates; for cx = cy = 2 and rx = ry =
// 1, (3, 2) gives 1 and is selected, (3, 3) gives 2 and is not.
void TestHost::FillMaskEllipse(double cx, double cy, double rx, double ry) {
    mask.assign(size_t(width) * height, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            double dx = (x - cx) / rx, dy = (y - cy) / ry;
            if (dx * dx + dy * dy <= 1.0) mask[size_t(y) * width + x] = 255;
        }
}

void TestHost::Deliver() {
    // Copies planes lo to hi of rectangle r into a fresh buffer. An empty rectangle leaves a null
    // pointer, zero rowBytes and an empty buffer.
    auto copy = [&](const std::vector<uint8_t>& from, int fromPlanes, const Rect16& r, std::vector<uint8_t>& to,
                    int32& rowBytes, void*& ptr, int lo, int hi) {
        if (Empty(r)) {
            ptr = nullptr;
            rowBytes = 0;
            to.clear();
            return;
        }
        int n = hi - lo + 1, w = r.right - r.left, h = r.bottom - r.top;
        // For 10 pixels of planes 0 to 2, n = 3 and rowBytes is 33.
        rowBytes = w * n + 3;  // rows padded beyond the pixels, as hosts may do
        // The row padding and the one spare byte at the end keep 0xCD, since only the pixels are
        // copied.
        to.assign(size_t(rowBytes) * h + 1, 0xCD);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int k = 0; k < n; ++k)
                    to[size_t(y) * rowBytes + size_t(x) * n + k] =
                        from[(size_t(r.top + y) * width + r.left + x) * fromPlanes + lo + k];
        ptr = to.data();
    };
    void* p;
    // Input comes from source_, the copy taken when Run started, so bands already written back
    // never change what the module reads.
    copy(source_, planes, rec.inRect, in_, rec.inRowBytes, p, rec.inLoPlane, rec.inHiPlane);
    rec.inData = p;
    copy(image, planes, rec.outRect, out_, rec.outRowBytes, p, rec.outLoPlane, rec.outHiPlane);
    rec.outData = p;
    // Remembers which rectangle the out buffer holds, since the module may set rec.outRect for its
    // next band before WriteBack runs.
    outHeld_ = rec.outRect;
    if (!mask.empty()) {
        copy(mask, 1, rec.maskRect, maskBuf_, rec.maskRowBytes, p, 0, 0);
        rec.maskData = p;
    } else {
        rec.maskData = nullptr;
    }
    // The mask band is recorded whenever it is non-empty, even when there is no mask data to
    // deliver.
    if (!Empty(rec.maskRect)) maskBands.push_back(rec.maskRect);
    if (!Empty(rec.inRect)) inBands.push_back(rec.inRect);
    if (!Empty(rec.outRect)) outBands.push_back(rec.outRect);
}

void TestHost::WriteBack() {
    const Rect16& r = outHeld_;
    if (Empty(r) || out_.empty()) return;
    // The plane count is taken from the record as it stands when WriteBack runs.
    int n = rec.outHiPlane - rec.outLoPlane + 1;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            for (int k = 0; k < n; ++k)
                At(x, y, rec.outLoPlane + k) =
                    out_[size_t(y - r.top) * rec.outRowBytes + size_t(x - r.left) * n + k];
    // Clearing outHeld_ makes a second WriteBack for the same band do nothing, as when AdvanceProc
    // has already written back before Run's own WriteBack.
    outHeld_ = Rect16{};
}

// Writes back the band the module finished, delivers the bands it now asks for, then returns
// advanceAnswer's result, or 0 when none is set.
OSErr TestHost::AdvanceProc() {
    TestHost* h = g_host;
    h->advanceCalls++;
    h->WriteBack();
    h->Deliver();
    return h->advanceAnswer ? h->advanceAnswer() : OSErr(0);
}

// Answers 1 only when a host is current, has an abort function, and that function returns true.
Boolean TestHost::AbortProc() { return g_host && g_host->abort && g_host->abort() ? 1 : 0; }

void TestHost::ProgressProc(int32 done, int32 total) {
    if (!g_host) return;
    g_host->progress.emplace_back(done, total);
    if (g_host->onProgress) g_host->onProgress(done, total);
}

// The data pointer is read as a HostInfoRecord. A fetch fills the image and display only when
// hostImageAndDisplay is set, and always fills the mask, command range and help path; helpPath is
// cut to the field's size. A run-command request only counts the call and keeps its id. Other
// selectors are ignored.
void TestHost::HostProcEntry(int16 selector, intptr_t* data) {
    TestHost* h = g_host;
    auto* info = reinterpret_cast<HostInfoRecord*>(data);
    if (!h || !info) return;
    if (selector == hostInfoFetch) {
        h->fetches++;
        if (h->hostImageAndDisplay) {
            info->hostImage = h->engineImage ? h->engineImage : reinterpret_cast<GfxImage*>(g_fakeImage);
            info->display = h->engineDisplay ? h->engineDisplay : reinterpret_cast<GfxDisplay*>(g_fakeDisplay);
        }
        info->maskImage = h->engineMask ? h->engineMask : reinterpret_cast<GfxImage*>(g_fakeMask);
        info->firstCommandId = 4000;
        info->commandSpan = 3;
        snprintf(info->helpPath, sizeof info->helpPath, "%s", h->helpPath.c_str());
    } else if (selector == hostInfoRunCommand) {
        h->commands++;
        h->lastCommand = info->commandId;
    }
}

int16_t TestHost::Call(int16_t selector, int32_t filterType) {
    // Makes this host current again and resets the callbacks before every call, so the driver
    // always sees this host's current options.
    g_host = this;
    rec.abortProc = AbortProc;
    rec.progressProc = ProgressProc;
    rec.advanceState = offerAdvance ? AdvanceProc : nullptr;
    rec.hostSig = maker ? kMakerHostSig : FourCC("8BIM");
    rec.hostProc = maker ? HostProcEntry : nullptr;
    rec.haveMask = mask.empty() ? 0 : 1;
    if (selector == filterSelectorContinue) continueCalls++;
    const int16_t result = FilterDriver(selector, &rec, &data, filterType);
    // afterCall also sees non-zero results, before Run returns them.
    if (afterCall) afterCall(selector, result);
    return result;
}

int16_t TestHost::Run(int32_t filterType, bool parameters) {
    source_ = image;
    int16_t r;
    if (parameters && (r = Call(filterSelectorParameters, filterType)) != 0) return r;
    if ((r = Call(filterSelectorPrepare, filterType)) != 0) return r;
    if ((r = Call(filterSelectorStart, filterType)) != 0) return r;
    // Continues while the module asks for an in or out band, or for a mask band when a mask
    // exists. A mask band asked for with no mask does not keep the loop going.
    while (!Empty(rec.inRect) || !Empty(rec.outRect) || (!mask.empty() && !Empty(rec.maskRect))) {
        Deliver();
        r = Call(filterSelectorContinue, filterType);
        // Writes back even when continue failed, so the band the module produced still reaches the
        // image.
        WriteBack();
        if (r != 0) return r;
    }
    return Call(filterSelectorFinish, filterType);
}

BevelParams* TestHost::Bevel() {
    FilterParams* p = GetFilterParams(&rec);
    // Null when there is no block, or when the block is of another kind.
    return p && p->kind == kParamBevel ? reinterpret_cast<BevelParams*>(p) : nullptr;
}

void TestHost::UseBevel(int32_t filterType, const BevelParams& values) {
    // Makes a block for filterType when there is none or it belongs to another filter. The values
    // are then copied over it, keeping its presetIndex and setting the header again.
    if (!Bevel() || Bevel()->head.filterType != filterType) FilterEnsureBlock(&rec, filterType);
    BevelParams* b = Bevel();
    int32_t index = b->presetIndex;
    *b = values;
    b->head.filterType = filterType;
    b->head.kind = kParamBevel;
    b->presetIndex = index;
}
