// The Colortron II: device 3 of the colour instruments, measured through its maker's libraries
// "cddriver.dll" and "ctcolor.dll" (instrument_colortron_api.h) instead of a serial protocol.
//
// The driver is started once (ColortronStart, when the Uniform Fill dialog opens) and then serves
// four device slots. The first record opened for a port opens the device in a free slot and gives
// the driver the notification function with the slot's index; every later record for that port
// shares the slot, as its owner or as one of four listener windows. The driver calls the
// notification function on a thread of its own; the function only posts WM_COMMNOTIFY (wParam
// the notification word, lParam its value) to the slot's owner while the slot is active and to
// every listener, and the windows answer with InstrumentOnNotify on their own thread.
//
// Both libraries are taken only from the suite's programs folder, by absolute path; anywhere else
// they count as missing. When the colour library stops (ColortronStop) every open device is told
// to forget the notification function, deactivated and closed, and the driver is let go.
#ifndef COLOUR_INSTRUMENT_COLORTRON_H
#define COLOUR_INSTRUMENT_COLORTRON_H

#include <windows.h>
#include <stddef.h>
#include <stdint.h>

#include "instrument_colortron_api.h"

struct ColorInstrument;

enum {
    kColortronSlots = 4,
    kColortronListeners = 4,
    kColortronListPorts = -2,  // the port index of a record that only binds the libraries
};

enum {
    kIdsColortronMissing = 14676,
    kIdsColortronDeviceError = 14664,
};

// One device slot: nine words.
struct ColortronSlot {
    CdDevice device;
    int32_t port;
    int32_t open;
    int32_t active;
    HWND owner;
    HWND listeners[kColortronListeners];
};
#if !defined(_WIN64)
static_assert(sizeof(ColortronSlot) == 36, "a device slot is nine 32-bit words");
#endif

// Starts the driver: 1 when it is started (at once when it already is). Without the driver or its
// CdInit: the unavailable flag, the missing-library message when `showMessage`, and 0.
int ColortronStart(HWND owner, HWND contextWindow, int showMessage);
// Sets the unavailable flag and shows the missing-library message.
void ColortronMissing(HWND window);
// Binds the libraries to the record and opens or shares the device on its port (see above); port
// kColortronListPorts only binds. 1 on success.
int ColortronOpen(HWND window, ColorInstrument* record, int showMessage);
// Unregisters the record from its slot, deactivates the device when nobody else uses it and
// unbinds the libraries. The slot stays open.
int ColortronClose(ColorInstrument* record);
// InstrumentStart for the Colortron II: the record's window owns the slot, which becomes active.
int ColortronStartRecord(ColorInstrument* record);
// The owning window's activation: an inactive owner's device is deactivated unless a listener
// still uses it.
int ColortronActivate(ColorInstrument* record, int active);
// The owner's answer to WM_COMMNOTIFY (word 1 a measurement is ready, 2 one has started, 3 a device
// error). Returns 1.
int ColortronOnNotify(HWND window, WPARAM word, LPARAM value, double* values, int* readingOut,
                      ColorInstrument* record);
// The notification function given to the driver.
void WINAPI ColortronNotify(int32_t word, int32_t value, int32_t slot);
// The colour library's stop: closes every open device and frees the driver.
void ColortronStop();

// The library's path in the programs folder (string id of its name); 0 when the programs folder
// is not configured, not absolute, or the path does not fit.
int ColortronLibraryPath(uint32_t nameId, char* buffer, size_t size);

// State, for the instrument dialogs and the tests.
int ColortronStarted();
int ColortronUnavailable();
int ColortronMeasuring();
const ColortronSlot* ColortronSlotAt(int index);

// Seam for the posts of the notification function (PostMessageA's answer). Null restores the
// system's.
typedef BOOL(WINAPI* ColortronPostFn)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void ColortronSetPoster(ColortronPostFn fn);
// How often a failed post is tried again while its window exists.
enum { kColortronPostRetries = 50 };

#endif
