/*
 * Bridges the host's filter records and the framework's CHostEvent. The constructor opens the
 * resource file named by FILN text 2 of the registered modules and takes PluginApplEntry as the
 * entry. Each host call then takes three steps: UpdateHostEvent32 or UpdateHostEvent16 copies the
 * record into the one event the object keeps, CallCApplEntry hands that event to the entry, and
 * GetRequestedAreas32 or GetRequestedAreas16 copies the requested areas and planes back. The
 * static helpers need no instance.
 */
#include "CPluginManager.h"

#include "app/CPluginAppl.h"
#include "app/VxHostRecords.h"
#include "app/VxResourceText.h"
#include "foundation/CWindowsEnv.h"
#include "foundation/CWorkPool.h"

#include <cstring>

namespace {

// Each of the four pool sizes once a POOL resource is found: 3,276,800 = 3200 × 1024.
const unsigned long kDefaultPoolSize = 3276800UL;

// Rect16 fields go to the CiRect constructor in the same top, left, bottom, right order, widening
// without loss.
CiRect FromHost(const Rect16& r) { return CiRect(r.top, r.left, r.bottom, r.right); }

// Each coordinate is narrowed to int16, so the framework's areas must stay within -32768..32767 to
// reach the host unchanged.
Rect16 ToHost(const CiRect& r) {
    Rect16 h;
    h.top = static_cast<int16>(r.top);
    h.left = static_cast<int16>(r.left);
    h.bottom = static_cast<int16>(r.bottom);
    h.right = static_cast<int16>(r.right);
    return h;
}

// The fields both layouts share, read and written by name. Packed members are read by value.
template <class Record>
void CopyIn(CHostEvent& e, const Record* r) {
    const Point16 size = r->imageSize;
    e.totalImageSize.Set(size.h, size.v);
    e.processArea = FromHost(r->filterRect);
    e.inputArea = FromHost(r->inRect);
    e.outputArea = FromHost(r->outRect);
    e.maskExists = r->haveMask;
    // Without a mask, maskArea and maskRowBytes keep whatever an earlier call left in the event,
    // because the event lives as long as the manager.
    if (e.maskExists) {
        e.maskArea = FromHost(r->maskRect);
        e.maskRowBytes = static_cast<unsigned long>(r->maskRowBytes);
    }
    e.inData = static_cast<unsigned char*>(r->inData);
    e.inRowBytes = static_cast<unsigned long>(r->inRowBytes);
    e.outData = static_cast<unsigned char*>(r->outData);
    e.outRowBytes = static_cast<unsigned long>(r->outRowBytes);
    e.maskData = static_cast<unsigned char*>(r->maskData);
    // The int16 count is widened through long, so 3 planes stays 3.
    e.totalPlanes = static_cast<unsigned long>(static_cast<long>(r->planes));
    // The low plane goes to x and the high plane to y; CopyOut reads them back in that order.
    e.inPlanes.Set(r->inLoPlane, r->inHiPlane);
    e.outPlanes.Set(r->outLoPlane, r->outHiPlane);
    e.foreColor = r->foreground;
    e.backColor = r->background;
}

template <class Record>
void CopyOut(const CHostEvent& e, Record* r) {
    // maskRect is written even when the host has no mask. The image size, filter area and buffer
    // pointers are never written back.
    r->inRect = ToHost(e.inputArea);
    r->outRect = ToHost(e.outputArea);
    r->maskRect = ToHost(e.maskArea);
    r->planes = static_cast<int16>(e.totalPlanes);
    r->inLoPlane = static_cast<int16>(e.inPlanes.x);
    r->inHiPlane = static_cast<int16>(e.inPlanes.y);
    r->outLoPlane = static_cast<int16>(e.outPlanes.x);
    r->outHiPlane = static_cast<int16>(e.outPlanes.y);
}

}  // namespace

const char CPluginManager::kPoolSizesResType[] = "POOL";

// valid becomes 1 and entry is set only when both the name lookup and the open succeed. Otherwise
// entry stays null and CallCApplEntry does nothing.
CPluginManager::CPluginManager(short* error) : resFile(), entry(nullptr), event(), valid(0) {
    short code = 0;
    char name[kResFileNameSize];
    if (!vx::ReadResourceText("FILN", 2, name, sizeof(name))) {
        code = -108;
    } else {
        resFile.Setup(reinterpret_cast<const unsigned char*>(name), 0);
        if (!resFile.OpenReadOnly()) {
            code = -43;
        } else {
            entry = PluginApplEntry;
            valid = 1;
        }
    }
    // The error word is optional; a null pointer just drops the code.
    if (error) *error = code;
}

CPluginManager::CPluginManager(const CPluginManager& o)
    : resFile(o.resFile), entry(o.entry), event(o.event), valid(o.valid) {}

CPluginManager& CPluginManager::operator=(const CPluginManager& o) {
    if (this != &o) {
        resFile = o.resFile;
        entry = o.entry;
        event = o.event;
        valid = o.valid;
    }
    return *this;
}

// The host's run is over: the work pool's threads go with it.
CPluginManager::~CPluginManager() {
    // CWorkPool::Stop is static, so destroying any instance, copies included, calls it.
    valid = 0;
    CWorkPool::Stop();
}

// Keeping the record in hostRecord matters to SendToPlugin: with hostRecord set and no interface
// flag, it sends the pulse instead of the pointer.
void CPluginManager::UpdateHostEvent32(FilterRecord* r) {
    if (!r) return;
    CopyIn(event, r);
    // A host without platform data has no window to offer.
    event.hostWindow = r->platformData ? reinterpret_cast<HWND>(r->platformData->hwnd) : nullptr;
    event.hostRecord = r;
}

void CPluginManager::UpdateHostEvent16(FilterRecord16* r) {
    if (!r) return;
    CopyIn(event, r);
    event.hostWindow = nullptr;
    const PlatformData* platform = r->platformData;
    if (platform) {
        // The packed layout carries a 16-bit window handle; it is used only when it names a window.
        int16 word = 0;
        // Only the first two bytes are read, with memcpy, because the packed record puts
        // platformData at an odd offset. The word is sign-extended through intptr_t before it
        // becomes a handle.
        std::memcpy(&word, platform, sizeof(word));
        HWND window = reinterpret_cast<HWND>(static_cast<std::intptr_t>(word));
        if (window && IsWindow(window)) event.hostWindow = window;
    }
    // The 16-bit form never keeps its record, so SendToPlugin always takes its pointer path for
    // it.
    event.hostRecord = nullptr;
}

void CPluginManager::GetRequestedAreas32(FilterRecord* r) const {
    if (r) CopyOut(event, r);
}

void CPluginManager::GetRequestedAreas16(FilterRecord16* r) const {
    if (r) CopyOut(event, r);
}

void CPluginManager::CallCApplEntry() {
    if (entry) entry(&event);
}

unsigned char CPluginManager::GetPoolSizes(PoolSizes& sizes, long id) {
    // Sizes are zeroed first, so a failed lookup leaves all four at 0.
    for (unsigned long& s : sizes.size) s = 0;
    if (!CWindowsEnv::GetResource(kPoolSizesResType, id)) return 0;
    for (unsigned long& s : sizes.size) s = kDefaultPoolSize;
    return 1;
}

unsigned char CPluginManager::GetResFileName(long id, unsigned char* name) {
    return vx::ReadResourceText("FILN", id, reinterpret_cast<char*>(name), kResFileNameSize) ? 1 : 0;
}

short CPluginManager::DoAboutBox() {
    const LPCSTR dialog = MAKEINTRESOURCEA(10001);
    for (unsigned long slot = 0; slot < CWindowsEnv::kSlots; ++slot) {
        HMODULE module = static_cast<HMODULE>(CWindowsEnv::GetResRef(slot));
        // Type 5 is the system's dialog resource type. Slots are tried from 0 upward, and the
        // first module that holds dialog 10001 shows it.
        if (!module || !FindResourceA(module, dialog, MAKEINTRESOURCEA(5))) continue;
        const INT_PTR shown = DialogBoxParamA(module, dialog, GetForegroundWindow(), CPluginAppl::WinAboutDlgProc, 0);
        // DialogBoxParamA returns -1 when the box cannot be created; every other result, whatever
        // the dialog ended with, becomes 0.
        return shown == -1 ? CPluginAppl::kNoDisplayResult : 0;
    }
    return -43;
}

void CPluginManager::ReportMemBar(CMemPool*) {}
