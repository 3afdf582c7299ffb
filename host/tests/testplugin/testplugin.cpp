// A small filter used only by the host's tests: inverts the filter area band by band, through the
// host's continue loop or its advanceState callback, honouring a selection mask, keeping a run count
// in its parameters and answering any result code on request.
//
// The environment variable FHOST_TESTPLUGIN steers it: "result=CODE@SELECTOR" answers CODE at that
// selector, "band=N" sets the band height (default 16).
#include "filter_api.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>

namespace {

struct Params {
    uint32 magic;  // 'TINV'
    int32 runs;
};

struct State {
    FilterRecord* rec;
    int band;
    int forcedResult;
    int forcedSelector;
};

void ReadSteering(State& s) {
    s.band = 16;
    s.forcedResult = 0;
    s.forcedSelector = -1;
    char text[128];
    DWORD n = GetEnvironmentVariableA("FHOST_TESTPLUGIN", text, sizeof text);
    if (!n || n >= sizeof text) return;
    for (char* item = std::strtok(text, ","); item; item = std::strtok(nullptr, ",")) {
        if (std::strncmp(item, "result=", 7) == 0) {
            char* at = nullptr;
            s.forcedResult = int(std::strtol(item + 7, &at, 10));
            s.forcedSelector = (at && *at == '@') ? int(std::strtol(at + 1, nullptr, 10)) : 4;
        } else if (std::strncmp(item, "band=", 5) == 0) {
            int b = int(std::strtol(item + 5, nullptr, 10));
            if (b > 0) s.band = b;
        }
    }
}

bool EmptyRect(const Rect16& r) { return r.right <= r.left || r.bottom <= r.top; }

void SetBand(FilterRecord* r, int top, int band) {
    if (top >= r->filterRect.bottom) {
        r->inRect = r->outRect = r->maskRect = Rect16{0, 0, 0, 0};
        return;
    }
    int bottom = top + band < r->filterRect.bottom ? top + band : r->filterRect.bottom;
    Rect16 rect{int16(top), r->filterRect.left, int16(bottom), r->filterRect.right};
    r->inRect = r->outRect = rect;
    r->maskRect = r->haveMask ? rect : Rect16{0, 0, 0, 0};
    r->inLoPlane = r->outLoPlane = 0;
    r->inHiPlane = r->outHiPlane = int16(r->planes - 1);
}

// Inverts the current band; a mask blends the inverse in by its value.
void InvertBand(FilterRecord* r) {
    int w = r->outRect.right - r->outRect.left, h = r->outRect.bottom - r->outRect.top, planes = r->planes;
    for (int y = 0; y < h; ++y) {
        const uint8* in = static_cast<const uint8*>(r->inData) + intptr_t(y) * r->inRowBytes;
        uint8* out = static_cast<uint8*>(r->outData) + intptr_t(y) * r->outRowBytes;
        const uint8* m = r->haveMask && r->maskData ? static_cast<const uint8*>(r->maskData) + intptr_t(y) * r->maskRowBytes : nullptr;
        for (int x = 0; x < w; ++x) {
            int a = m ? m[x] : 255;
            for (int p = 0; p < planes; ++p) {
                int v = in[x * planes + p];
                out[x * planes + p] = uint8((v * (255 - a) + (255 - v) * a + 127) / 255);
            }
        }
    }
}

int16 Continue(State& s) {
    FilterRecord* r = s.rec;
    int total = r->filterRect.bottom - r->filterRect.top;
    for (;;) {
        if (r->abortProc && r->abortProc()) return userCanceled;
        InvertBand(r);
        int next = r->outRect.bottom;
        if (r->progressProc) r->progressProc(next - r->filterRect.top, total);
        SetBand(r, next, s.band);
        if (!r->advanceState || EmptyRect(r->outRect)) return noErr;
        OSErr e = r->advanceState();
        if (e != noErr) return e;
    }
}

Params* LockParams(FilterRecord* r) {
    if (!r->parameters) {
        if (!r->handleProcs) return nullptr;
        r->parameters = r->handleProcs->newProc(sizeof(Params));
        if (!r->parameters) return nullptr;
        Params* p = reinterpret_cast<Params*>(r->handleProcs->lockProc(r->parameters, 0));
        p->magic = FourCC("TINV");
        p->runs = 0;
        return p;
    }
    Params* p = reinterpret_cast<Params*>(r->handleProcs ? r->handleProcs->lockProc(r->parameters, 0) : *r->parameters);
    if (r->handleProcs && r->handleProcs->getSizeProc(r->parameters) < int32(sizeof(Params))) return nullptr;
    return p && p->magic == FourCC("TINV") ? p : nullptr;
}

int16 Dispatch(int16 selector, void* record, intptr_t* data) {
    State s{};
    ReadSteering(s);
    if (selector == s.forcedSelector) return int16(s.forcedResult);
    if (selector == filterSelectorAbout) return noErr;
    FilterRecord* r = static_cast<FilterRecord*>(record);
    s.rec = r;
    switch (selector) {
    case filterSelectorParameters:
        return LockParams(r) ? noErr : filterBadParameters;
    case filterSelectorPrepare:
        r->bufferSpace = 0;
        return noErr;
    case filterSelectorStart:
        if (r->imageMode != plugInModeGrayScale && r->imageMode != plugInModeRGBColor && r->imageMode != plugInModeCMYKColor)
            return filterBadMode;
        *data = 1;
        SetBand(r, r->filterRect.top, s.band);
        return noErr;
    case filterSelectorContinue:
        return Continue(s);
    case filterSelectorFinish: {
        Params* p = LockParams(r);
        if (p) p->runs++;
        *data = 0;
        return noErr;
    }
    default:
        return filterBadParameters;
    }
}

}  // namespace

extern "C" __declspec(dllexport) int16 TestPluginMain(int16 selector, void* record, intptr_t* data, int16* result) {
    int16 r = Dispatch(selector, record, data);
    if (result) *result = r;
    return r;
}

// The same filter under the numbered entry points of the older registration.
extern "C" __declspec(dllexport) int16 ENTRYPOINT1(int16 selector, void* record, intptr_t* data, int16* result) {
    return TestPluginMain(selector, record, data, result);
}
extern "C" __declspec(dllexport) int16 ENTRYPOINT2(int16 selector, void* record, intptr_t* data, int16* result) {
    return TestPluginMain(selector, record, data, result);
}
