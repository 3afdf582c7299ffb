// The instrument dialogs and the port list (see instrument_dialogs.h).
#include "instrument_dialogs.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "controls/ctlinit.h"
#include "controls/loadstr.h"
#include "controls/numbox.h"
#include "controls/tablet.h"
#include "controls/units.h"
#include "instrument.h"
#include "instrument_colortron.h"

namespace {

// Serial ports offered in the list are 1 to 4; PortListChosen clamps to the same bound.
const int kSerialPorts = 4;
const int kPortTextMax = 20;
// Caps what the driver's CdCountPorts may add to the list.
const int kMaxDriverPorts = 255;
const long long kReplyWaitSeconds = 5;
// The Reply holds this many characters plus its terminator.
const int kReplyMax = 259;
// Three reference values of two lines each; see Xrite918ParseReferences.
const int kReferenceLines = 6;
const double kCalibrationTolerance = 2.5;  // per cent

// Tried first; the second key is read only when this one does not open.
const char kTabletKey95[] = "System\\CurrentControlSet\\Services\\VxD\\cc95drv\\Parameters";
const char kTabletKeyNt[] = "SYSTEM\\CurrentControlSet\\Services\\ccntdrv\\Parameters";
const char kTabletValue[] = "PortNumber";

// The X-Rite 918's reference registers: high and low byte of X, Y and Z.
const char* const kHighRegister[3] = {"502", "504", "506"};
const char* const kLowRegister[3] = {"503", "505", "507"};
// Matched index for index with kHighRegister and kLowRegister: 0 is X, 1 is Y, 2 is Z.
const int kReferenceBox[3] = {kIdc918X, kIdc918Y, kIdc918Z};

void SendBytes(ColorInstrument* record, const char* bytes, DWORD count) {
    SerialWrite(record, bytes, count);
}

void SendText(ColorInstrument* record, const char* text) {
    SendBytes(record, text, DWORD(std::strlen(text)));
}

void SendString(ColorInstrument* record, uint32_t id) {
    char text[kTextLoadMax];
    // A string that fails to load, or is empty, sends nothing.
    const int length = LoadTextInto(id, text, sizeof text);
    if (length > 0) SendBytes(record, text, DWORD(length));
}

// A reply as it is collected: at most 259 characters, NUL bytes left out.
struct Reply {
    char text[kReplyMax + 1];
    int length;
};

// Appends at most up to kReplyMax characters and drops the rest of the chunk. The return is the
// raw count read, NULs included.
int ReadMore(ColorInstrument* record, Reply& reply) {
    char scratch[64];
    const DWORD count = SerialRead(record, scratch, sizeof scratch);
    for (DWORD i = 0; i < count && reply.length < kReplyMax; ++i)
        if (scratch[i]) reply.text[reply.length++] = scratch[i];
    // Always terminated, so strstr and the parser can rely on a C string.
    reply.text[reply.length] = '\0';
    return int(count);
}

int CountCarriageReturns(const Reply& reply) {
    int n = 0;
    for (int i = 0; i < reply.length; ++i) n += reply.text[i] == '\r';
    return n;
}

// Keeps reading until the reply holds `returns` carriage returns or five seconds have passed.
bool ReadUntilReturns(ColorInstrument* record, Reply& reply, int returns) {
    // The count is checked before each read, so a reply that already holds enough carriage returns
    // costs no read. The timeout counts in InstrumentClockNow's units.
    const long long began = InstrumentClockNow();
    for (;;) {
        if (CountCarriageReturns(reply) >= returns) return true;
        if (InstrumentClockNow() - began >= kReplyWaitSeconds) return false;
        ReadMore(record, reply);
    }
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Gathers the characters from `from` up to the next carriage return (before `end`) into the
// value; the position after the carriage return comes back. Null when there is no carriage return,
// a character is not a hexadecimal digit or the value would have more than four digits.
const char* Gather(const char* from, const char* end, unsigned& value, int& digits) {
    const char* p = from;
    // value and digits come in by reference, so two calls over consecutive lines build one number,
    // and the four-digit limit counts both together.
    for (; p < end && *p != '\r'; ++p) {
        const int v = HexValue(*p);
        if (v < 0 || ++digits > 4) return nullptr;
        value = value << 4 | unsigned(v);
    }
    return p < end ? p + 1 : nullptr;
}

// The connection request of the open dialog.
ConnectionRequest* RequestOf(HWND dialog) {
    // Valid only after WM_INITDIALOG has stored the request; the request lives on
    // ConnectionChoose's stack for the whole modal dialog.
    return reinterpret_cast<ConnectionRequest*>(GetWindowLongPtrA(dialog, DWLP_USER));
}

void ConnectionListChanged(HWND dialog) {
    ConnectionRequest* request = RequestOf(dialog);
    // A port above 0 is a real choice. Entry 0 of the list is always the "none" entry that
    // PortListFill adds.
    request->port = PortListChosen(GetDlgItem(dialog, kIdcConnectionPorts), request->deviceId);
    EnableWindow(GetDlgItem(dialog, kIdcConnectionCalibrate), request->port > 0);
    EnableWindow(GetDlgItem(dialog, IDOK), request->port > 0);
}

void ConnectionOk(HWND dialog) {
    ConnectionRequest* request = RequestOf(dialog);
    // The old instrument is closed before the new one is opened, so both never hold the same port.
    if (request->previousId != kInstrumentNone) {
        InstrumentClose(request->owner, request->record);
        request->record = nullptr;
    }
    ColorInstrument* record = nullptr;
    if (InstrumentOpen(request->owner, request->deviceId, request->port, &record, request->listenOnly)) {
        InstrumentStart(record);
    } else {
        // A failed open still ends with IDOK. The caller sees kInstrumentNone and a null record
        // instead of its old one.
        request->deviceId = kInstrumentNone;
    }
    request->record = record;
    EndDialog(dialog, IDOK);
}

INT_PTR CALLBACK ConnectionProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        // Stored first, because PortListFill and ConnectionListChanged both read the request
        // through RequestOf.
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        PortListFill(GetDlgItem(dialog, kIdcConnectionPorts), RequestOf(dialog)->deviceId);
        ConnectionListChanged(dialog);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case kIdcConnectionPorts:
            if (HIWORD(wParam) == CBN_SELCHANGE) ConnectionListChanged(dialog);
            return TRUE;
        case kIdcConnectionCalibrate:
            CalibrateInstrument(dialog, RequestOf(dialog)->deviceId, RequestOf(dialog)->port);
            return TRUE;
        case IDOK:
            ConnectionOk(dialog);
            return TRUE;
        case IDCANCEL:
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        default:
            break;
        }
        break;
    default:
        break;
    }
    return FALSE;
}

// ---- The calibration dialogs ----

struct Calibration {
    int32_t deviceId;
    int32_t port;
    ColorInstrument* record;
    int state;
    double reference[3];
    bool ready;  // set up: the number boxes' reports count from here on
};

Calibration* CalibrationOf(HWND dialog) {
    return reinterpret_cast<Calibration*>(GetWindowLongPtrA(dialog, DWLP_USER));
}

void SendDtp22Calibrate(ColorInstrument* record) {
    SendText(record, "CE\r");
    SendText(record, "1CA\r");
}

INT_PTR CALLBACK Dtp22Proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // Null until WM_INITDIALOG stores the Calibration, which is why every later case checks c.
    Calibration* c = CalibrationOf(dialog);
    switch (message) {
    case WM_INITDIALOG:
        c = reinterpret_cast<Calibration*>(lParam);
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        // Opened as owner, never as listener, so the readings come to this dialog.
        if (!InstrumentOpen(dialog, c->deviceId, c->port, &c->record, 0)) {
            EndDialog(dialog, 0);
            return TRUE;
        }
        SendDtp22Calibrate(c->record);
        InstrumentStart(c->record);
        return TRUE;
    case WM_COMMNOTIFY: {
        if (!c || !c->record) return TRUE;
        double values[3];
        int reading = 0;
        InstrumentOnNotify(dialog, wParam, lParam, values, &reading, c->record);
        // Each reading triggers the message and then sends the calibrate commands again, so a
        // further reading repeats the round.
        if (reading) {
            InstrumentMessage(dialog, kIdsDtp22Calibrated, MB_ICONEXCLAMATION);
            SendDtp22Calibrate(c->record);
        }
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, 0);
            return TRUE;
        }
        break;
    case WM_DESTROY:
        if (c && c->record) {
            // Sent before the close, while the record can still write.
            SendBytes(c->record, "\r\0\0", 3);
            InstrumentClose(dialog, c->record);
            c->record = nullptr;
        }
        break;
    default:
        break;
    }
    return FALSE;
}

// Reads the reference standard from the 918: X, Y and Z.
bool ReadReferences(ColorInstrument* record, double values[3]) {
    Reply reply = {{0}, 0};
    // Whatever was already waiting is read and thrown away. The reset below keeps it from counting
    // toward the six carriage returns.
    ReadMore(record, reply);  // drain what was waiting
    reply.length = 0;
    reply.text[0] = '\0';
    SendText(record, "507502i\r");
    if (!ReadUntilReturns(record, reply, kReferenceLines)) return false;
    return Xrite918ParseReferences(reply.text, size_t(reply.length), values) != 0;
}

void Apply918State(HWND dialog, int state) {
    Calibration* c = CalibrationOf(dialog);
    c->state = state;
    // Prepare is disabled only in state 1 and Finish only in state 2. The button reads "Finish"
    // only in state 3 and "Cancel" otherwise.
    EnableWindow(GetDlgItem(dialog, kIdc918Prepare), state != 1);
    EnableWindow(GetDlgItem(dialog, kIdc918Finish), state != 2);
    SetDlgItemTextA(dialog, kIdc918Finish, state > 2 ? "Finish" : "Cancel");
    char text[kTextLoadMax] = "";
    if (state == 1 || state == 2) LoadTextInto(kIds918Awaiting, text, sizeof text);
    if (state == 3) LoadTextInto(kIds918Successful, text, sizeof text);
    SetDlgItemTextA(dialog, kIdc918Status, text);
}

void Set918State(HWND dialog, int state, bool focus) {
    // Clamped to 0..3, the range of kFocus and of Apply918State's cases.
    if (state < 0) state = 0;
    if (state > 3) state = 3;
    Apply918State(dialog, state);
    if (!focus) return;
    static const int kFocus[4] = {kIdc918X, kIdc918Prepare, kIdc918Prepare, kIdc918Finish};
    SendMessageA(dialog, WM_NEXTDLGCTL, WPARAM(GetDlgItem(dialog, kFocus[state])), TRUE);
    // A number box that loses the focus reports its value, which resets the state: the state
    // asked for stands.
    if (CalibrationOf(dialog)->state != state) Apply918State(dialog, state);
}

void Xrite918Measured(HWND dialog) {
    Calibration* c = CalibrationOf(dialog);
    BusyCursorBegin();
    Reply reply = {{0}, 0};
    // The outcome is not checked. A reply that timed out simply fails the letter test below.
    ReadUntilReturns(c->record, reply, 1);
    if (std::strstr(reply.text, " X") && std::strstr(reply.text, " Y") && std::strstr(reply.text, " Z")) {
        double xyz[3] = {0, 0, 0};
        ParseLetterValues(reply.text, xyz, 1);
        // Readings taken in state 0, before Prepare, are not compared with the references.
        if (c->state > 0) {
            const double* r = c->reference;
            const double dx = xyz[0] - r[0], dy = xyz[1] - r[1], dz = xyz[2] - r[2];
            // The percentage distance of the reading from the references. For example, references
            // 50, 50, 50 and a reading of 51, 50, 50 give about 1.0005 / 86.60 × 100, about 1.16,
            // which is within tolerance, so the state becomes 3.
            const double error = std::sqrt(dx * dx + dy * dy + dz * dz + 0.001) /
                                 (std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2] + 0.0001) + 0.0001) * 100.0;
            if (error > kCalibrationTolerance) {
                Set918State(dialog, 0, true);
                char text[kTextLoadMax];
                LoadTextInto(kIds918Error, text, sizeof text);
                SetDlgItemTextA(dialog, kIdc918Status, text);
            } else {
                Set918State(dialog, 3, true);
            }
        }
    }
    // Signalled whether or not the reply could be used.
    SetEvent(c->record->readyEvent);
    BusyCursorEnd();
}

void Xrite918Prepare(HWND dialog) {
    Calibration* c = CalibrationOf(dialog);
    BusyCursorBegin();
    // Four bytes, so the two NULs after the carriage return are sent as well.
    SendBytes(c->record, "p\r\0\0", 4);
    SendText(c->record, "00y\r");
    SendText(c->record, "21y\r");
    // The references as edited in the boxes are written before the final command.
    for (int i = 0; i < 3; ++i) Xrite918WriteReference(c->record, i, c->reference[i]);
    SendText(c->record, "g\r");
    BusyCursorEnd();
    Set918State(dialog, 2, true);
}

INT_PTR CALLBACK Xrite918Proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    Calibration* c = CalibrationOf(dialog);
    switch (message) {
    case WM_INITDIALOG:
        c = reinterpret_cast<Calibration*>(lParam);
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        if (!InstrumentOpen(dialog, c->deviceId, c->port, &c->record, 0)) {
            EndDialog(dialog, 0);
            return TRUE;
        }
        // On failure the record is closed and nulled here, so WM_DESTROY does not close it a
        // second time.
        if (!ReadReferences(c->record, c->reference)) {
            InstrumentClose(dialog, c->record);
            c->record = nullptr;
            EndDialog(dialog, 0);
            return TRUE;
        }
        for (int i = 0; i < 3; ++i) {
            NumboxInit(dialog, kReferenceBox[i], 17, 0, 0, 0, nullptr);
            NumboxSetup(dialog, kReferenceBox[i], 0, 150, c->reference[i], nullptr, kUnitNumber, 0, 1.0, kUnitNumber);
            NumboxSetPrecision(dialog, kReferenceBox[i], 2);
            NumboxSetValue(dialog, kReferenceBox[i], c->reference[i], kUnitNumber);
            // The values just read are written back through the same unlock, write and lock
            // sequence that Prepare uses.
            Xrite918WriteReference(c->record, i, c->reference[i]);
        }
        InstrumentStart(c->record);
        // Set only after the boxes are set up, so their reports during setup do not reset the
        // state.
        c->ready = true;
        Set918State(dialog, 0, true);
        // FALSE because Set918State has already moved the focus.
        return FALSE;  // the focus is set
    case WM_COMMNOTIFY:
        if (c && c->record) Xrite918Measured(dialog);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case kIdc918X:
        case kIdc918Y:
        case kIdc918Z:
            if (c && c->ready) {
                Set918State(dialog, 0, false);
                if (HIWORD(wParam) == 15) {
                    // Relies on kIdc918X, kIdc918Y and kIdc918Z being consecutive in that order,
                    // so that i indexes reference.
                    const int i = LOWORD(wParam) - kIdc918X;
                    c->reference[i] = NumboxGetValue(dialog, LOWORD(wParam), kUnitNumber);
                }
            }
            return TRUE;
        case kIdc918Prepare:
            if (c && c->record) Xrite918Prepare(dialog);
            return TRUE;
        case IDCANCEL:
        case kIdc918Finish:
            // Sent only on the way out; WM_DESTROY then sends its own bytes and closes the record.
            if (c && c->record) SendText(c->record, "03y\r");
            EndDialog(dialog, 0);
            return TRUE;
        default:
            break;
        }
        break;
    case WM_DESTROY:
        if (c && c->record) {
            SendBytes(c->record, "p\r\0\0", 4);
            InstrumentClose(dialog, c->record);
            c->record = nullptr;
        }
        break;
    default:
        break;
    }
    return FALSE;
}

int ShowCalibration(HWND owner, int templateId, DLGPROC proc, int32_t deviceId, int32_t port) {
    // Zeroed, so record is null and ready false until the dialog procedure fills them in. The
    // result is always 0.
    Calibration c = {};
    c.deviceId = deviceId;
    c.port = port;
    DialogBoxParamA(ControlsResourceInstance(), MAKEINTRESOURCEA(templateId), owner, proc, LPARAM(&c));
    return 0;
}

int CalibrateColortron(HWND owner, int32_t port) {
    ColorInstrument* record = nullptr;
    // Opened as owner, because a non-listener is needed for the reference dialog.
    if (!InstrumentOpen(owner, kInstrumentColortron, port, &record, 0)) return 0;
    char buffer[kCdReferenceBufferSize];
    std::memset(buffer, 0, sizeof buffer);
    int32_t first = 0, second = 0;
    const int32_t result =
        record->vendor.CdAbsoluteReferencesDialog(record->vendorDevice, 1, 1, 1, buffer, &first, &second);
    InstrumentClose(owner, record);
    // Success requires the call to return 0 and both out values to come back as 1; the record is
    // closed either way.
    return result == 0 && first == 1 && second == 1;
}

}  // namespace

int ConnectionChoose(int32_t* deviceId, ColorInstrument** record, HWND owner, int32_t newId, int32_t listenOnly) {
    // Choosing the current device again does nothing and returns 0.
    if (!deviceId || !record || newId == *deviceId) return 0;
    // "None" needs no dialog: the old record is closed at once.
    if (newId == kInstrumentNone) {
        InstrumentClose(owner, *record);
        *record = nullptr;
        *deviceId = kInstrumentNone;
        return 1;
    }
    ConnectionRequest request = {newId, *deviceId, owner, *record, 0, listenOnly};
    const INT_PTR result = DialogBoxParamA(ControlsResourceInstance(), MAKEINTRESOURCEA(kIddConnection), owner,
                                           ConnectionProc, LPARAM(&request));
    // Cancel leaves both outputs as they were.
    if (result != IDOK) return 0;
    *deviceId = request.deviceId;
    *record = request.record;
    return 1;
}

void PortListFill(HWND list, int32_t deviceId) {
    SendMessageA(list, CB_RESETCONTENT, 0, 0);
    SendMessageA(list, CB_ADDSTRING, 0, LPARAM(LoadText(kIdsPortNone)));
    if (deviceId == kInstrumentColortron) {
        // A throwaway record: kColortronListPorts makes ColortronOpen only bind the libraries, and
        // ColortronClose below unbinds them.
        ColorInstrument scratch;
        std::memset(&scratch, 0, sizeof scratch);
        scratch.deviceId = kInstrumentColortron;
        scratch.portNumber = kColortronListPorts;
        scratch.vendorSlot = -1;
        scratch.listenerPosition = -1;
        if (ColortronOpen(GetParent(list), &scratch, 1)) {
            int32_t count = 0;
            scratch.vendor.CdCountPorts(&count);
            if (count > kMaxDriverPorts) count = kMaxDriverPorts;
            // Driver ports start at 1, so list index i is driver port i, which is the number
            // PortListChosen returns for the Colortron.
            for (int32_t i = 1; i <= count; ++i) {
                char name[kCdPortNameSize];
                std::memset(name, 0, sizeof name);
                scratch.vendor.CdGetPortName(i, name, kCdPortNameSize);
                // Terminated even when the driver fills the whole buffer.
                name[kCdPortNameSize - 1] = '\0';
                SendMessageA(list, CB_ADDSTRING, 0, LPARAM(name));
            }
            ColortronClose(&scratch);
        }
    } else {
        const int32_t tablet = TabletPortNumber();
        char prefix[kTextLoadMax];
        LoadTextInto(kIdsPortPrefix, prefix, sizeof prefix);
        for (int port = 1; port <= kSerialPorts; ++port) {
            // The port held by the tablet is left out, so its number is missing from the list.
            if (port == tablet) continue;
            char name[kTextLoadMax + 16];
            std::snprintf(name, sizeof name, "%s%d", prefix, port);
            SendMessageA(list, CB_ADDSTRING, 0, LPARAM(name));
        }
    }
    SendMessageA(list, CB_SETCURSEL, 0, 0);
}

int32_t PortListChosen(HWND list, int32_t deviceId) {
    const LRESULT selected = SendMessageA(list, CB_GETCURSEL, 0, 0);
    // For the Colortron, the list index is the port.
    if (deviceId == kInstrumentColortron) return selected < 0 ? 0 : int32_t(selected);
    if (selected < 0) return 0;
    const LRESULT length = SendMessageA(list, CB_GETLBTEXTLEN, WPARAM(selected), 0);
    if (length <= 3) return 0;
    char* whole = static_cast<char*>(std::calloc(size_t(length) + 1, 1));
    if (!whole) return 0;
    SendMessageA(list, CB_GETLBTEXT, WPARAM(selected), LPARAM(whole));
    char text[kPortTextMax + 1];
    // The entry is cut to 20 characters before its number is read.
    std::snprintf(text, sizeof text, "%s", whole);
    std::free(whole);
    if (std::strlen(text) <= 3) return 0;
    // The number follows a three-character prefix, and the result is clamped to 0..kSerialPorts. A
    // text with no digits there reads as 0.
    const long port = std::strtol(text + 3, nullptr, 10);
    return port < 0 ? 0 : port > kSerialPorts ? kSerialPorts : int32_t(port);
}

int32_t TabletPortNumber() {
    TabletProbe* probe = TabletOpen();
    // Without a tablet the registry is not read, and no port is excluded.
    if (!probe) return 0;
    int32_t port = 0;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kTabletKey95, 0, KEY_READ, &key) != ERROR_SUCCESS &&
        RegOpenKeyExA(HKEY_LOCAL_MACHINE, kTabletKeyNt, 0, KEY_READ, &key) != ERROR_SUCCESS)
        key = nullptr;
    if (key) {
        DWORD value = 0;
        DWORD size = sizeof value;
        DWORD type = 0;
        // Accepted only when exactly a DWORD was returned; otherwise the port stays 0.
        if (RegQueryValueExA(key, kTabletValue, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) ==
                ERROR_SUCCESS &&
            size == sizeof value)
            port = int32_t(value);
        RegCloseKey(key);
    }
    TabletClose(probe);
    return port;
}

int CalibrateInstrument(HWND owner, int32_t deviceId, int32_t port) {
    switch (deviceId) {
    case kInstrumentXrite918:
        return ShowCalibration(owner, kIddXrite918Calibration, Xrite918Proc, deviceId, port);
    case kInstrumentXriteDtp22:
        return ShowCalibration(owner, kIddDtp22Calibration, Dtp22Proc, deviceId, port);
    case kInstrumentColortron:
        // The Colortron uses the driver's own reference dialog instead of a dialog of this
        // program.
        return CalibrateColortron(owner, port);
    default:
        // Devices with no calibration return 0.
        return 0;
    }
}

int Xrite918ParseReferences(const char* text, size_t length, double values[3]) {
    if (!text || !values) return 0;
    const char* end = text + length;
    const char* firstReturn = static_cast<const char*>(std::memchr(text, '\r', length));
    // The first value begins two characters before the first carriage return: both must be there.
    if (!firstReturn || firstReturn - text < 2) return 0;
    // Each value spans two lines of up to two hexadecimal digits. For example, "04\rd2\r" gathers
    // 0x04d2 = 1234, which is read as 12.34.
    const char* p = firstReturn - 2;
    double read[3];
    for (int i = 0; i < 3; ++i) {
        unsigned value = 0;
        int digits = 0;
        p = Gather(p, end, value, digits);
        if (p) p = Gather(p, end, value, digits);
        // One empty line is allowed, but a value with no digits at all fails the whole parse.
        if (!p || digits == 0) return 0;
        read[i] = value * 0.01;
    }
    // values is written only when all three parsed, so a failure leaves it untouched.
    for (int i = 0; i < 3; ++i) values[i] = read[i];
    return 1;
}

void Xrite918ReferenceDigits(double value, char digits[5]) {
    // Hundredths, truncated; a value that is a whole number of hundredths stays that number
    // whatever the binary fraction makes of it.
    double hundredths = std::floor(value * 100.0 + 1e-6);
    // Negative values, and NaN (for which the comparison is false), become 0.
    if (!(hundredths >= 0)) hundredths = 0;
    // The cap at 0xFFFF keeps the result within four hexadecimal digits.
    if (hundredths > 0xFFFF) hundredths = 0xFFFF;
    // Four digits plus the terminator fill the five characters exactly; 12.34 gives "04d2".
    std::snprintf(digits, 5, "%04x", unsigned(hundredths));
}

void Xrite918WriteReference(ColorInstrument* record, int which, double value) {
    if (which < 0 || which > 2) return;
    char digits[5];
    Xrite918ReferenceDigits(value, digits);
    char command[16];
    SendString(record, kIdsXrite918Unlock);
    // The first two digits go to the high register; with 12.34 and X this sends "04502l\r".
    std::snprintf(command, sizeof command, "%2.2s%3sl\r", digits, kHighRegister[which]);
    SendText(record, command);
    // The last two digits go to the low register: "d2503l\r" for the same value.
    std::snprintf(command, sizeof command, "%2.2s%3sl\r", digits + 2, kLowRegister[which]);
    SendText(record, command);
    // The lock always follows the two writes, since nothing between the unlock and the lock can
    // return early.
    SendString(record, kIdsXrite918Lock);
}
