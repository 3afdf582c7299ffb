// The Colortron II's libraries, doubles of our own for the tests: "cddriver.dll" (the driver) and
// "ctcolor.dll" (colour conversion), with the entry points the colour library binds and a few
// more that only the tests call.
//
// The driver keeps its devices by port (handle 0x100 + port). It names its ports from
// COLORTRON_DOUBLE_PORTS (names separated by commas; default "Modem Port,Printer Port"). It
// remembers each device's notification function and slot; CdTestNotify calls that function from a
// thread of its own, as the real driver does, and waits for the call to end. CdReadMeasurement
// fills a spectrum record that carries the L*a*b* values given to CdTestSetReading, which the
// colour double's ClSpectrumToXYZ turns into XYZ (D50) and its ClXYZToLab back into L*a*b*.
// CdAbsoluteReferencesDialog answers what CdTestSetReferences told it.
//
// Every call appends one line to the file named by COLORTRON_DOUBLE_LOG:
//   <entry> <name=value ...> tid=<thread id>
// An entry named in COLORTRON_DOUBLE_REFUSE (names separated by commas) does nothing, logs
// "refused" and answers kColortronDoubleRefused.
#ifndef COLOUR_TESTS_COLORTRON_DOUBLE_H
#define COLOUR_TESTS_COLORTRON_DOUBLE_H

#include <windows.h>
#include <stdint.h>

#define COLORTRON_DOUBLE_LOG_VAR "COLORTRON_DOUBLE_LOG"
#define COLORTRON_DOUBLE_REFUSE_VAR "COLORTRON_DOUBLE_REFUSE"
#define COLORTRON_DOUBLE_PORTS_VAR "COLORTRON_DOUBLE_PORTS"

enum {
    kColortronDoubleRefused = 77,
    kColortronDoubleNoPort = 5,
    kColortronDoubleNoDevice = 6,
    kColortronDoubleDeviceBase = 0x100,
};

// What CdTestState answers for a port, as bits.
enum {
    kColortronDoubleOpen = 1,
    kColortronDoubleActive = 2,
    kColortronDoubleNotifySet = 4,
};

extern "C" {
// Calls the notification function of the device on `port` from a new thread; 0 when it has none.
typedef int32_t(WINAPI* CdTestNotifyFn)(int32_t port, int32_t word, int32_t value);
typedef void(WINAPI* CdTestSetReadingFn)(float l, float a, float b);
typedef void(WINAPI* CdTestSetReferencesFn)(int32_t result, int32_t first, int32_t second);
typedef int32_t(WINAPI* CdTestStateFn)(int32_t port);
// The slot the device's notification function was given (-1 without one).
typedef int32_t(WINAPI* CdTestSlotFn)(int32_t port);
}

#endif
