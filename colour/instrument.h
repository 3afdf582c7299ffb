// Colour measuring instruments: the Gretag SPM55, the X-Rite 918 and the X-Rite DTP22 on a
// serial port, and the Colortron II through its maker's driver, behind one record and one set
// of calls. One reader thread per open serial instrument waits for the port and posts
// WM_COMMNOTIFY (wParam the port's handle, lParam 4) to the owner window; the owner answers each
// with InstrumentOnNotify, which reads, talks to the device and turns its reply into a reading
// (L, a x 0.6, b x 0.6) or a message. All reading, parsing and writing happens on the owner's
// thread; the thread only waits and posts, and posts again only after the handler has finished
// with the last notification.
#ifndef COLOUR_INSTRUMENT_H
#define COLOUR_INSTRUMENT_H

#include <windows.h>
#include <stdint.h>

#include "instrument_colortron_api.h"
#include "instrument_port.h"

// Device ids.
enum {
    kInstrumentNone = -1,
    kInstrumentGretagSpm55 = 0,
    kInstrumentXrite918 = 1,
    kInstrumentXriteDtp22 = 2,
    kInstrumentColortron = 3,
};

// String ids.
enum {
    kIdsColorManagerCaption = 14336,
    kIdsPortPrefix = 14438,
    kIdsDeviceNotDetected = 14661,
    kIdsMeasurementUnreadable = 14662,
    kIdsPasswordFailed = 14663,
    kIdsCalibrationFailed = 14690,
    kIdsXrite918Unlock = 14691,
    kIdsXrite918Lock = 14692,
    kIdsXrite918Parameters = 14693,
    kIdsXrite918OneJ = 14694,
    kIdsXrite918ZeroJ = 14695,
};

// The flag of a notification that brings data.
enum { kInstrumentNotifyData = 4 };

struct ColorInstrument {
    SerialPort* port;                // the serial port, open for overlapped input and output
    int32_t deviceId;                // 0-3
    volatile LONG connected;         // 1 while the port is open and the reader thread may run
    HANDLE readyEvent;               // manual reset; set while the owner may be notified again
    HANDLE thread;                   // the reader thread; closed by whoever ends it
    volatile DWORD threadId;         // cleared by the thread when it ends
    HWND owner;                      // receives the notifications
    OVERLAPPED writeOverlapped;      // each with a manual-reset event of its own
    OVERLAPPED readOverlapped;
    int32_t portNumber;              // 1-4 (for the Colortron II the i-th port)
    // The Colortron II's driver.
    int32_t vendorSlot;              // the device slot, -1 while none
    int32_t listenerPosition;        // the listener position taken, -1 while none
    int32_t listenOnly;              // listens to a device another window owns
    HMODULE driverLibrary;
    HMODULE colourLibrary;
    CdDevice vendorDevice;
    ColortronEntries vendor;         // bound while both libraries are
};

// Opens an instrument: the record, its events, the port with the device's set-up and a probe,
// and the reader thread, suspended until InstrumentStart. 1 on success; 0 with a null record
// otherwise (message 14661 when the device cannot be reached).
int InstrumentOpen(HWND owner, int32_t deviceId, int32_t portNumber, ColorInstrument** recordOut,
                   int32_t listenOnly);
// Lets the reader thread run. 1 when the record has one.
int InstrumentStart(ColorInstrument* record);
// Says goodbye to the device, ends the thread, closes the port and the events and frees the
// record. 1, or 0 for a null record.
int InstrumentClose(HWND owner, ColorInstrument* record);
// The owner's answer to WM_COMMNOTIFY. `values` (L, a, b) may be null; *readingOut is 1 when a
// reading was stored.
int InstrumentOnNotify(HWND owner, WPARAM word, LPARAM flags, double* values, int* readingOut,
                       ColorInstrument* record);

int SerialConnect(HWND owner, ColorInstrument* record, int32_t portNumber);
// Ends the reader thread and closes the port. 0 when the thread would not end (the record is
// then left alone: the thread may still use it).
int SerialDisconnect(ColorInstrument* record);
int SerialOnNotify(HWND owner, WPARAM word, LPARAM flags, double* values, int* readingOut,
                   ColorInstrument* record);
// Reads what is queued, at most `size` bytes; waits at most 1000 ms for the read.
DWORD SerialRead(ColorInstrument* record, void* buffer, DWORD size);
// Writes the bytes; waits at most 1000 ms. Returns the count written.
DWORD SerialWrite(ColorInstrument* record, const void* bytes, DWORD count);

// The hexadecimal number after the first "<" of the text (0 without one).
uint32_t InstrumentErrorCode(const char* text);
// Shows the message of a device error code and acknowledges it with "CE\r".
void InstrumentReportError(HWND owner, ColorInstrument* record, uint32_t code);
// Reads the numbers after "L", "a", "b" (or "X", "Y", "Z"); a and b are scaled by 0.6.
int ParseLetterValues(const char* text, double values[3], int xyz);

// A message of the instruments: the string, the library's caption, OK and the icon.
void InstrumentMessage(HWND owner, uint32_t id, UINT icon);

// Seam for the clock of the waits for a reply, in seconds. Null restores the system's.
typedef long long (*InstrumentClockFn)();
void InstrumentSetClock(InstrumentClockFn fn);
// The clock of the waits for a reply, in seconds (the seam's, or the system's).
long long InstrumentClockNow();

// Seam for the events the instruments make (CreateEvent's answer, null when none can be made).
// Null restores the system's.
typedef HANDLE (*InstrumentEventFn)(BOOL manualReset, BOOL initialState);
void InstrumentSetEventMaker(InstrumentEventFn fn);

#endif
