// Choosing, connecting and calibrating the colour instruments: the Connection dialog (14340) with
// its port list, which leaves out the serial port a pen tablet uses; the X-Rite DTP22's white
// plaque calibration (14341); the X-Rite 918's five-step calibration (14342), which programs the
// reference standard into the instrument and checks a measurement against it; and the Colortron
// II's calibration through its driver.
#ifndef COLOUR_INSTRUMENT_DIALOGS_H
#define COLOUR_INSTRUMENT_DIALOGS_H

#include <windows.h>
#include <stddef.h>
#include <stdint.h>

struct ColorInstrument;

// Templates and their items.
enum {
    kIddConnection = 14340,
    kIddDtp22Calibration = 14341,
    kIddXrite918Calibration = 14342,

    kIdcConnectionPorts = 10,
    kIdcConnectionCalibrate = 11,

    kIdc918Prepare = 1001,
    kIdc918X = 1002,
    kIdc918Y = 1003,
    kIdc918Z = 1004,
    kIdc918Finish = 1005,
    kIdc918Status = 1007,
};

enum {
    kIdsDtp22Calibrated = 14689,
    kIds918Successful = 14723,
    kIds918Error = 14724,
    kIds918Awaiting = 14725,
    kIdsPortNone = 14733,
};

// What the Connection dialog is handed and edits.
struct ConnectionRequest {
    int32_t deviceId;          // asked for
    int32_t previousId;        // in force before (-1 none)
    HWND owner;                // the window the instrument reports to
    ColorInstrument* record;   // the instrument in force, then the one opened
    int32_t port;              // chosen in the list
    int32_t listenOnly;
};

// Measure From: chooses device `newId` (-1 none) for `owner`. Nothing when it is the device in
// force; -1 closes the instrument in force; otherwise the Connection dialog asks for the port and,
// on OK, closes the old instrument and opens and starts the new one (a device that cannot be
// opened becomes -1). Cancel changes nothing. The device id and the record are written back.
// Returns 1 when the device was changed (or the dialog confirmed), 0 otherwise.
int ConnectionChoose(int32_t* deviceId, ColorInstrument** record, HWND owner, int32_t newId, int32_t listenOnly);

// Fills a drop-down list with "None" and the ports the device can use, and selects "None".
void PortListFill(HWND list, int32_t deviceId);
// The port of the selected item: for the Colortron II its index (0 "None"), otherwise the number
// after "COM" (0-4; 0 for "None").
int32_t PortListChosen(HWND list, int32_t deviceId);
// The serial port of an attached pen tablet, from its driver's registry key; 0 without one.
int32_t TabletPortNumber();
// Calibrates the device on the port: 1 when a Colortron II calibration succeeded, else 0.
int CalibrateInstrument(HWND owner, int32_t deviceId, int32_t port);

// ---- The X-Rite 918's reference standard ----

// The six-line reply to the reference read (registers 502 to 507) as X, Y, Z: each value from
// two lines of hexadecimal digits (the first line's last two characters for X), in hundredths.
// 0 when the reply does not hold them.
int Xrite918ParseReferences(const char* text, size_t length, double values[3]);
// A reference value in hundredths as four lower-case hexadecimal digits.
void Xrite918ReferenceDigits(double value, char digits[5]);
// Writes one reference value (0 X, 1 Y, 2 Z) into its two registers, between the unlock and the
// lock command.
void Xrite918WriteReference(ColorInstrument* record, int which, double value);

#endif
