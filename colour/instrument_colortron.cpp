// The Colortron II through its maker's libraries (see instrument_colortron.h).
#include "instrument_colortron.h"

#include <cstdio>
#include <cstring>

#include "controls/config.h"
#include "controls/ctlinit.h"
#include "controls/loadstr.h"
#include "controls/msgbox.h"
#include "instrument.h"

namespace {

// Pause after each failed post. Post makes kColortronPostRetries + 1 attempts, 51 in all, and
// sleeps after each failure. A window whose queue stays full therefore holds the driver's thread
// for at least 51 pauses of this length before the notification is dropped.
const DWORD kPostRetryMs = 2;

// Set only by ColortronStart and cleared only by ColortronStop. While it is set, ColortronStart
// returns at once and ColortronOpen may bind records.
int g_started = 0;         // CdInit has been called; g_driver stays loaded
// Once set, it stays set until ColortronStop. ColortronOpen reads it to decide whether a closed
// driver is worth the missing-library message.
int g_unavailable = 0;     // a library or an entry point was missing
// Written by ColortronOnNotify with InterlockedExchange, so only a 0-to-1 change begins the busy
// cursor and only a 1-to-0 change ends it.
volatile LONG g_measuring = 0;  // the driver said a measurement has started
// The driver handle that ColortronStart loaded. CloseDevice binds its entries from this handle at
// stop, because no record's bindings are left by then.
HMODULE g_driver = nullptr;
// Written on the window thread and read by ColortronNotify on the driver's thread. The slot's
// index is the value handed to the driver with the notification function.
ColortronSlot g_slots[kColortronSlots];
// Null means PostMessageA; see Post.
ColortronPostFn g_post = nullptr;

// Record indices use -1 for "no slot", so every access to g_slots from a record or from the driver
// goes through this check.
bool ValidSlot(int32_t slot) {
    return slot >= 0 && slot < kColortronSlots;
}

// Only a folder that names its drive or server: a relative one would be resolved against the
// current folder, which whoever starts the host program chooses.
bool IsAbsoluteFolder(const char* p) {
    auto sep = [](char c) { return c == '\\' || c == '/'; };
    // The drive form needs a letter, a colon and a separator: "C:\x" passes, while the
    // drive-relative "C:x" fails. The && chain stops at the terminator of a short string, so
    // nothing past it is read.
    if (((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z')) && p[1] == ':' && sep(p[2])) return true;
    // The server form needs two separators and then a non-separator. "\\srv\share" passes, while
    // "\\\x" and a bare "\\" fail.
    return sep(p[0]) && sep(p[1]) && p[2] && !sep(p[2]);
}

// Null when ColortronLibraryPath cannot build an absolute path, so a library is never searched for
// by bare name.
HMODULE LoadVendorLibrary(uint32_t nameId) {
    char path[MAX_PATH];
    if (!ColortronLibraryPath(nameId, path, sizeof path)) return nullptr;
    // By absolute path, the library's own imports looked for beside it first.
    return LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

// A null library or an empty name gives null without calling GetProcAddress, so EntryAs after a
// failed load yields a null pointer.
FARPROC Entry(HMODULE library, uint32_t nameId) {
    char name[kTextLoadMax];
    if (!library || LoadTextInto(nameId, name, sizeof name) <= 0) return nullptr;
    return GetProcAddress(library, name);
}

template <typename Fn>
Fn EntryAs(HMODULE library, uint32_t nameId) {
    // Goes through void* because FARPROC and the typed function pointers are unrelated pointer
    // types.
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(Entry(library, nameId)));
}

// Nulls the handles and zeroes every entry pointer, so Bound is false afterwards. Calling it again
// frees nothing.
void Unbind(ColorInstrument* record) {
    if (record->driverLibrary) FreeLibrary(record->driverLibrary);
    if (record->colourLibrary) FreeLibrary(record->colourLibrary);
    record->driverLibrary = nullptr;
    record->colourLibrary = nullptr;
    std::memset(&record->vendor, 0, sizeof record->vendor);
}

// Both libraries and all eighteen entry points, or nothing.
bool Bind(ColorInstrument* record) {
    // Each record loads the libraries itself. LoadLibrary counts references, so this record's
    // FreeLibrary does not unload the driver copy that g_driver holds.
    record->driverLibrary = LoadVendorLibrary(kIdsColortronDriverLibrary);
    record->colourLibrary = LoadVendorLibrary(kIdsColortronColourLibrary);
    // Binding goes on after a miss so that the macro stays uniform; complete only records that
    // something failed. Library flag 1 selects the colour library, 0 the driver.
    bool complete = record->driverLibrary && record->colourLibrary;
#define COLORTRON_BIND(name, id, library)                                                           \
    record->vendor.name = EntryAs<name##Fn>(library ? record->colourLibrary : record->driverLibrary, id); \
    complete = complete && record->vendor.name;
    COLORTRON_ENTRIES(COLORTRON_BIND)
#undef COLORTRON_BIND
    if (!complete) Unbind(record);
    return complete;
}

// Checking the two handles is enough: Bind keeps both only when every entry point was found.
bool Bound(const ColorInstrument* record) {
    return record && record->driverLibrary && record->colourLibrary;
}

// Returns the first empty position, scanning from 0.
int FreeListener(const ColortronSlot& slot) {
    for (int i = 0; i < kColortronListeners; ++i)
        if (!slot.listeners[i]) return i;
    return -1;
}

bool HasListeners(const ColortronSlot& slot) {
    for (HWND listener : slot.listeners)
        if (listener) return true;
    return false;
}

// Takes a listener position of the slot for the record's window; false when all are taken.
bool Listen(ColorInstrument* record, int32_t slotIndex, HWND window) {
    // The caller has already checked slotIndex. The position is stored in the record so that
    // ColortronClose can clear exactly that entry.
    ColortronSlot& slot = g_slots[slotIndex];
    const int position = FreeListener(slot);
    if (position < 0) return false;
    slot.listeners[position] = window;
    record->listenerPosition = position;
    return true;
}

void Post(HWND window, int32_t word, int32_t value) {
    if (!window) return;
    // The seam set by ColortronSetPoster is read on each call, on the driver's thread.
    ColortronPostFn post = g_post ? g_post : PostMessageA;
    // A full queue empties as its window works; a window that goes away, or a queue that stays
    // full, is given up so that the driver's thread is not held.
    for (int attempt = 0; attempt <= kColortronPostRetries; ++attempt) {
        if (post(window, WM_COMMNOTIFY, WPARAM(word), LPARAM(value))) return;
        if (!IsWindow(window)) return;
        Sleep(kPostRetryMs);
    }
}

// Closes a device the driver opened: it forgets the notification function first.
void CloseDevice(HMODULE driver, CdDevice device, int32_t slot) {
    // These are the string ids that COLORTRON_ENTRIES lists for CdSetNotificationFunction,
    // CdDeactivate and CdClose. Any entry that cannot be found is skipped rather than called.
    auto setNotify = EntryAs<CdSetNotificationFunctionFn>(driver, 14680);
    auto deactivate = EntryAs<CdDeactivateFn>(driver, 14682);
    auto close = EntryAs<CdCloseFn>(driver, 14683);
    // The notification function is removed first so the driver has nothing to call while the
    // device shuts down.
    if (setNotify) setNotify(device, nullptr, slot);
    if (deactivate) deactivate(device);
    if (close) close(device);
}

}  // namespace

int ColortronLibraryPath(uint32_t nameId, char* buffer, size_t size) {
    // The result is 1 only for a full path that fits. For example, folder "D:\Suite" gets a "\"
    // added before the name, while "D:\Suite\" gets none.
    if (!buffer || !size) return 0;
    char folder[MAX_PATH];
    char name[kTextLoadMax];
    if (ConfigGetProgramsDir(folder, sizeof folder) <= 0 || !IsAbsoluteFolder(folder)) return 0;
    if (LoadTextInto(nameId, name, sizeof name) <= 0) return 0;
    const size_t length = std::strlen(folder);
    const char* separator = length && (folder[length - 1] == '\\' || folder[length - 1] == '/') ? "" : "\\";
    const int n = std::snprintf(buffer, size, "%s%s%s", folder, separator, name);
    // snprintf returns the length it needed, so n >= size means the path was cut short; that
    // counts as a failure.
    return n > 0 && size_t(n) < size;
}

int ColortronStart(HWND owner, HWND contextWindow, int showMessage) {
    // A second start changes nothing. Neither the slots nor the driver are touched.
    if (g_started) return 1;
    HMODULE driver = LoadVendorLibrary(kIdsColortronDriverLibrary);
    auto init = EntryAs<CdInitFn>(driver, kIdsColortronInit);
    // A driver that failed to load also lands here, because Entry returns null for a null library.
    if (!init) {
        if (driver) FreeLibrary(driver);
        g_unavailable = 1;
        if (showMessage) ColortronMissing(owner);
        return 0;
    }
    init(contextWindow);
    // Slots are cleared only on a fresh start; open devices survive until ColortronStop.
    std::memset(g_slots, 0, sizeof g_slots);
    g_driver = driver;
    g_started = 1;
    return 1;
}

void ColortronMissing(HWND window) {
    g_unavailable = 1;
    char format[kTextLoadMax];
    char driver[kTextLoadMax];
    char colour[kTextLoadMax];
    char caption[kTextLoadMax];
    LoadTextInto(kIdsColortronMissing, format, sizeof format);
    LoadTextInto(kIdsColortronDriverLibrary, driver, sizeof driver);
    LoadTextInto(kIdsColortronColourLibrary, colour, sizeof colour);
    LoadTextInto(kIdsColorManagerCaption, caption, sizeof caption);
    // Big enough for the format plus the two library names it is filled with.
    char text[3 * kTextLoadMax];
    std::snprintf(text, sizeof text, format, driver, colour);
    ControlsMessageBox(window, text, caption, MB_OK | MB_ICONEXCLAMATION);
}

int ColortronOpen(HWND window, ColorInstrument* record, int showMessage) {
    // Port 0 is "none" in the port list, so it never binds.
    if (!record || record->portNumber == 0) return 0;
    if (!g_started) {
        if (showMessage && g_unavailable) ColortronMissing(window);
        return 0;
    }
    // Reset before binding, so every failure below leaves the record showing no slot, no listener
    // and no device.
    record->vendorSlot = -1;
    record->listenerPosition = -1;
    record->vendorDevice = 0;
    if (!Bind(record)) {
        g_unavailable = 1;
        if (showMessage) ColortronMissing(window);
        return 0;
    }
    // Binding alone is enough for PortListFill, which needs only CdCountPorts and CdGetPortName.
    if (record->portNumber == kColortronListPorts) return 1;

    // A port already open in a slot is shared. A non-listener does not become owner here;
    // ColortronStartRecord does that.
    for (int32_t i = 0; i < kColortronSlots; ++i) {
        const ColortronSlot& slot = g_slots[i];
        if (!slot.open || slot.port != record->portNumber) continue;
        if (record->listenOnly && !Listen(record, i, window)) {
            Unbind(record);
            return 0;
        }
        record->vendorSlot = i;
        record->vendorDevice = slot.device;
        return 1;
    }

    int32_t free = -1;
    // Free slots are searched from the highest index down. With all four free, slot 3 is used
    // first.
    for (int32_t i = kColortronSlots - 1; i >= 0 && free < 0; --i)
        if (!g_slots[i].open) free = i;
    if (free < 0) {
        Unbind(record);
        return 0;
    }
    const ColortronEntries& cd = record->vendor;
    CdDevice device = 0;
    if (cd.CdOpen(record->portNumber, &device) != 0 || !device) {
        InstrumentMessage(nullptr, kIdsDeviceNotDetected, MB_ICONEXCLAMATION);
        Unbind(record);
        return 0;
    }
    ColortronSlot& slot = g_slots[free];
    std::memset(&slot, 0, sizeof slot);
    slot.device = device;
    slot.port = record->portNumber;
    // The owner or listener is recorded before the notification function is given to the driver.
    // Until open is set, ColortronNotify still drops everything for this slot.
    if (record->listenOnly)
        Listen(record, free, window);
    else
        slot.owner = window;
    if (cd.CdFlush(device) != 0 || cd.CdSetMeasurementParameters(device, kCdMeasureFirst, kCdMeasureSecond, kCdMeasureMode) != 0 ||
        cd.CdSetNotificationFunction(device, ColortronNotify, free) != 0 || cd.CdSetFootMode(device, kCdFootMode) != 0) {
        // A device that would not set up is closed again, and its slot stays free.
        cd.CdSetNotificationFunction(device, nullptr, free);
        cd.CdClose(device);
        std::memset(&slot, 0, sizeof slot);
        record->listenerPosition = -1;
        Unbind(record);
        return 0;
    }
    slot.open = 1;
    record->vendorSlot = free;
    record->vendorDevice = device;
    return 1;
}

// The slot and the driver's device stay open for the next record on that port. Only ColortronStop
// closes devices.
int ColortronClose(ColorInstrument* record) {
    if (!record) return 0;
    if (g_started && Bound(record) && ValidSlot(record->vendorSlot)) {
        ColortronSlot& slot = g_slots[record->vendorSlot];
        // A listener frees only its own position. The owner's close clears active even if another
        // record made itself owner since.
        if (record->listenOnly) {
            if (record->listenerPosition >= 0 && record->listenerPosition < kColortronListeners)
                slot.listeners[record->listenerPosition] = nullptr;
        } else {
            slot.active = 0;
        }
        // The device goes quiet only when no other window still uses it.
        if (!slot.active && !HasListeners(slot)) record->vendor.CdDeactivate(record->vendorDevice);
    }
    // Reset and unbound even when the driver has stopped, so a record is never left holding
    // libraries.
    record->vendorSlot = -1;
    record->listenerPosition = -1;
    Unbind(record);
    return 1;
}

int ColortronStartRecord(ColorInstrument* record) {
    if (!Bound(record) || !ValidSlot(record->vendorSlot)) return 0;
    // The last non-listener to start takes the slot over; notifications then go to its owner
    // window. A listener only activates the device.
    if (!record->listenOnly) {
        ColortronSlot& slot = g_slots[record->vendorSlot];
        slot.owner = record->owner;
        slot.active = 1;
    }
    record->vendor.CdActivate(record->vendorDevice);
    return 1;
}

int ColortronActivate(ColorInstrument* record, int active) {
    // Only a Colortron owner record may switch the slot; listeners and other devices get 0.
    if (!record || record->deviceId != kInstrumentColortron || record->listenOnly) return 0;
    if (!Bound(record) || !ValidSlot(record->vendorSlot)) return 0;
    ColortronSlot& slot = g_slots[record->vendorSlot];
    if (active) {
        slot.owner = record->owner;
        slot.active = 1;
        record->vendor.CdActivate(record->vendorDevice);
    } else {
        slot.active = 0;
        if (!HasListeners(slot)) record->vendor.CdDeactivate(record->vendorDevice);
    }
    return 1;
}

int ColortronOnNotify(HWND window, WPARAM word, LPARAM, double* values, int* readingOut, ColorInstrument* record) {
    // Cleared first, so every notice other than a readable measurement reports no reading.
    if (readingOut) *readingOut = 0;
    switch (int(word)) {
    case kCdNotifyMeasurementReady: {
        CdSpectrum spectrum;
        // The driver is handed a zeroed spectrum, as its interface expects.
        std::memset(&spectrum, 0, sizeof spectrum);
        if (!Bound(record) || record->vendor.CdReadMeasurement(record->vendorDevice, &spectrum) != 0) {
            InstrumentMessage(window, kIdsMeasurementUnreadable, MB_ICONEXCLAMATION);
        } else {
            float x = 0, y = 0, z = 0, l = 0, a = 0, b = 0;
            // Spectrum to XYZ, then XYZ to Lab, both under kClIlluminant. Their results are not
            // tested, so a failure leaves zeros.
            record->vendor.ClSpectrumToXYZ(&spectrum, &x, &y, &z, kClIlluminant);
            record->vendor.ClXYZToLab(x, y, z, &l, &a, &b, kClIlluminant);
            if (values) {
                values[0] = l;
                // Only a and b are scaled. For example, L 50, a 20, b -10 come out as 50, 12, -6.
                values[1] = a * 0.6;
                values[2] = b * 0.6;
            }
            if (readingOut) *readingOut = 1;
        }
        // Only the busy cursor this measurement began is ended.
        if (InterlockedExchange(&g_measuring, 0)) BusyCursorEnd();
        break;
    }
    case kCdNotifyMeasurementStarted:
        // Repeated "started" notices begin only one busy cursor.
        if (!InterlockedExchange(&g_measuring, 1)) BusyCursorBegin();
        break;
    case kCdNotifyDeviceError: {
        // The message depends on whether a measurement was under way: an unreadable measurement if
        // so, a device error if not.
        const bool measuring = InterlockedExchange(&g_measuring, 0) != 0;
        if (measuring) BusyCursorEnd();
        InstrumentMessage(window, measuring ? uint32_t(kIdsMeasurementUnreadable) : uint32_t(kIdsColortronDeviceError),
                          MB_ICONEXCLAMATION);
        break;
    }
    default:
        break;
    }
    return 1;
}

// Runs on the driver's thread. It only reads the slot and posts; it never calls into a record.
void WINAPI ColortronNotify(int32_t word, int32_t value, int32_t slotIndex) {
    if (!ValidSlot(slotIndex)) return;
    const ColortronSlot& slot = g_slots[slotIndex];
    if (!slot.open) return;
    // The owner hears only while the slot is active. Every listener hears always, and Post skips
    // empty positions.
    if (slot.active) Post(slot.owner, word, value);
    for (HWND listener : slot.listeners) Post(listener, word, value);
}

void ColortronStop() {
    if (g_started) {
        // Each open device is closed through g_driver's entries, in slot order.
        for (int32_t i = 0; i < kColortronSlots; ++i)
            if (g_slots[i].open) CloseDevice(g_driver, g_slots[i].device, i);
        if (g_driver) FreeLibrary(g_driver);
    }
    // The state is reset even when the driver never started, which also clears a past unavailable
    // flag.
    std::memset(g_slots, 0, sizeof g_slots);
    g_driver = nullptr;
    g_started = 0;
    g_unavailable = 0;
    // A measurement cut short by the stop still ends its busy cursor.
    if (InterlockedExchange(&g_measuring, 0)) BusyCursorEnd();
}

int ColortronStarted() {
    return g_started;
}

int ColortronUnavailable() {
    return g_unavailable;
}

int ColortronMeasuring() {
    return int(g_measuring);
}

const ColortronSlot* ColortronSlotAt(int index) {
    // Null for any index outside 0..kColortronSlots-1.
    return ValidSlot(index) ? &g_slots[index] : nullptr;
}

void ColortronSetPoster(ColortronPostFn fn) {
    // Null restores PostMessageA through the fallback in Post.
    g_post = fn;
}
