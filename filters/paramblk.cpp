#include "filters/paramblk.h"

#include <windows.h>

#include <string.h>

#include <algorithm>
#include <set>

#include "filters/ornavel.h"
#include "filters/pigparams.h"

int16_t ParamLastError = 0;

namespace {

// Handles this module made and has not freed: the host's parameters field is only trusted when it
// names one of these.
std::set<const void*>& LiveHandles() {
    static std::set<const void*> live;
    return live;
}

}  // namespace

namespace {

void* LockedBlock(int32_t bytes, UINT flags) {
    if (bytes < 0) return nullptr;
    // A zero-byte movable block cannot be locked: every block has at least one byte.
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | flags, SIZE_T(bytes > 0 ? bytes : 1));
    if (!h) return nullptr;
    void* p = GlobalLock(h);
    if (!p) GlobalFree(h);
    return p;
}

}  // namespace

void* GlobalBlockAlloc(int32_t bytes) { return LockedBlock(bytes, GMEM_ZEROINIT); }

void* GlobalBlockAllocUncleared(int32_t bytes) { return LockedBlock(bytes, 0); }

void GlobalBlockFree(void* block) {
    if (!block) return;
    HGLOBAL h = GlobalHandle(block);
    if (!h) return;
    GlobalUnlock(h);
    GlobalFree(h);
}

ParamHandle* ParamHandleAlloc(int32_t bytes) {
    ParamLastError = 0;
    if (bytes < 0) return nullptr;
    auto* handle = static_cast<ParamHandle*>(GlobalBlockAlloc(sizeof(ParamHandle)));
    void* block = handle ? GlobalBlockAlloc(bytes) : nullptr;
    if (!handle || !block) {
        GlobalBlockFree(handle);
        ParamLastError = -108;
        return nullptr;
    }
    handle->tag = kParamHandleTag;
    handle->block = static_cast<FilterParams*>(block);
    LiveHandles().insert(handle);
    return handle;
}

void ParamHandleFree(ParamHandle* handle) {
    ParamLastError = 0;
    if (!handle) {
        ParamLastError = -109;
        return;
    }
    LiveHandles().erase(handle);
    GlobalBlockFree(handle->block);
    handle->block = nullptr;
    handle->tag = 0;
    GlobalBlockFree(handle);
}

namespace {

// The size of a locked movable global block that starts at `p`, or 0 when `p` is not the start of
// one (the system looks the pointer up without reading through it).
size_t LockedGlobalSize(const void* p) {
    HGLOBAL h = p ? GlobalHandle(p) : nullptr;
    if (!h) return 0;
    void* locked = GlobalLock(h);
    if (locked) GlobalUnlock(h);
    return locked == p ? GlobalSize(h) : 0;
}

template <size_t N>
bool Ends(const char (&text)[N]) {
    return memchr(text, 0, N) != nullptr;
}

// A handle the host made from what it kept of an earlier block (the maker's paint program keeps
// a filter's settings from one session to the next): the handle and its block are locked movable
// global blocks as this module makes them, the block as large as its kind, its type one of that
// kind, and its texts ending inside their fields.
bool HostKeptHandleUsable(const void* handle) {
    if (LockedGlobalSize(handle) < sizeof(ParamHandle)) return false;
    const auto* h = static_cast<const ParamHandle*>(handle);
    if (h->tag != kParamHandleTag || !h->block) return false;
    const size_t size = LockedGlobalSize(h->block);
    if (size < sizeof(FilterParams)) return false;
    const FilterParams& head = *h->block;
    switch (head.kind) {
    case kParamBevel:
        return size >= sizeof(BevelParams) && (head.filterType == kFilterGlass || head.filterType == kFilterVardane);
    case kParamPigmora: {
        if (size < sizeof(PigmoraParams) || head.filterType != kFilterPigmora) return false;
        const auto* p = reinterpret_cast<const PigmoraParams*>(h->block);
        return Ends(p->styleName) && Ends(p->brushPath) && Ends(p->userBrushPath);
    }
    case kParamOrnavel:
        return size >= sizeof(OrnavelParams) && head.filterType == kFilterOrnavel &&
               Ends(reinterpret_cast<const OrnavelParams*>(h->block)->sourcePath);
    default: return false;
    }
}

}  // namespace

bool ParamHandleIsLive(const void* handle) {
    if (!handle) return false;
    if (!LiveHandles().count(handle)) return HostKeptHandleUsable(handle);
    const auto* h = static_cast<const ParamHandle*>(handle);
    return h->tag == kParamHandleTag && h->block != nullptr;
}

FilterParams* GetFilterParams(const FilterRecord* record) {
    if (!record || !ParamHandleIsLive(record->parameters)) return nullptr;
    return reinterpret_cast<const ParamHandle*>(record->parameters)->block;
}

int SetFilterType(FilterRecord* record, CallRecord*, int32_t type) {
    if (FilterParams* p = GetFilterParams(record)) p->filterType = type;
    return 1;
}

int BevelParamsCreate(FilterRecord* record, CallRecord* call, int32_t type) {
    ParamHandle* handle = ParamHandleAlloc(sizeof(BevelParams));
    record->parameters = reinterpret_cast<Handle>(handle);
    if (!handle) return -108;
    SetFilterType(record, call, type);
    handle->block->kind = kParamBevel;
    return 0;
}

BevelParams BevelParamsSanitised(const BevelParams& in) {
    BevelParams p = in;
    auto hold = [](int16_t& v, int lo, int hi) { v = int16_t(std::clamp<int>(v, lo, hi)); };
    hold(p.brightness, 0, 100);
    hold(p.sharpness, 0, 100);
    hold(p.direction, 0, 360);
    hold(p.angle, 0, 90);
    hold(p.smoothness, 0, 10);
    hold(p.width, 3, 100);
    hold(p.height, 3, 200);
    hold(p.refraction, 0, 100);
    hold(p.opacity, 0, 100);
    if (p.dropOff < 0 || p.dropOff > 2) p.dropOff = 0;
    if (p.colour < 0 || p.colour > 2) p.colour = 2;
    return p;
}

bool BevelParamsUsable(const BevelParams& p) {
    auto within = [](int16_t v, int lo, int hi) { return v >= lo && v <= hi; };
    const bool glass = p.head.filterType == kFilterGlass;
    if (!within(p.brightness, 0, 100) || !within(p.sharpness, 0, 100) || !within(p.direction, 0, 360) ||
        !within(p.angle, 0, 90) || !within(p.smoothness, 0, 10) || !within(p.width, 3, 100) ||
        !within(p.dropOff, -1, 3))
        return false;
    // Each filter's own fields: a Glass block holds no height, a Vardane block no refraction,
    // opacity or colour.
    if (glass) return within(p.refraction, 0, 100) && within(p.opacity, 0, 100) && within(p.colour, 0, 2);
    return within(p.height, 3, 200);
}
