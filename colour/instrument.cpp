// Colour measuring instruments on a serial port: opening and setting up the port, the reader
// thread, the devices' exchanges and the readings and messages they end in.
#include "instrument.h"
#include "instrument_colortron.h"
#include "instrument_dtp22.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "controls/ctlinit.h"
#include "controls/loadstr.h"
#include "controls/msgbox.h"
#include "qheap.h"

namespace {

// Connect calls SerialOnNotify up to this many times, stopping at the first call that reports the
// device sent anything.
const int kProbeTries = 25;
// Collect makes this many reads back to back without waiting. Each takes at most 64 of the bytes
// already queued, so one notification gathers what arrives while the reads run.
const int kCollectReads = 500;
// Compared with differences of Now(). The system clock counts whole seconds, so a wait ends once
// the count has moved on by five.
const long long kReplyWaitSeconds = 5;
// How long FinishTransfer waits for an overlapped read or write before cancelling it.
const DWORD kIoWaitMs = 1000;
const DWORD kReaderEndMs = 2000;
// Capacity of Reply::text without its terminator. Also used to size the DTP22 word buffer, so that
// buffer holds any reply.
const int kTextMax = 259;
// Number of NUL bytes SendGretag puts ahead of each command.
const int kGretagNuls = 100;

const char kGretagReset[] = "; 7\r\n";     // also the acknowledgement
// Sent by GretagNotify after the button status line, to ask for the reading.
const char kGretagRequest[] = "; 6 9 1\r\n";
const char kDtp22SendReading[] = "0SR\r";
const char kDtp22Acknowledge[] = "CE\r";
const char kDtp22Done[] = "<00>\r";

// Used only when no clock has been set through InstrumentSetClock.
long long SystemClock() {
    return (long long)std::time(nullptr);
}

HANDLE SystemEvent(BOOL manualReset, BOOL initialState) {
    return CreateEventA(nullptr, manualReset, initialState, nullptr);
}

// Each of these seams is null until it is set. Null means the system's port opener, clock or
// event.
SerialPortOpenFn g_openPort = nullptr;
InstrumentClockFn g_clock = nullptr;
InstrumentEventFn g_makeEvent = nullptr;

long long Now() {
    return g_clock ? g_clock() : SystemClock();
}

HANDLE MakeEvent(BOOL manualReset, BOOL initialState) {
    return g_makeEvent ? g_makeEvent(manualReset, initialState) : SystemEvent(manualReset, initialState);
}

// Clears the handle after closing it, so a second call on the same field does nothing.
void CloseEvent(HANDLE& event) {
    if (event) CloseHandle(event);
    event = nullptr;
}

void Message(HWND owner, uint32_t id, UINT icon) {
    InstrumentMessage(owner, id, icon);
}

// ---- Port transfers ----

void PrepareOverlapped(OVERLAPPED* overlapped) {
    // The OVERLAPPED is cleared before each transfer, but its event, made once in InstrumentOpen,
    // has to survive the clearing.
    HANDLE event = overlapped->hEvent;
    std::memset(overlapped, 0, sizeof *overlapped);
    overlapped->hEvent = event;
}

// Waits for an overlapped transfer that `started` did not finish at once. One that has not ended
// within the time limit is cancelled, and the cancellation is waited for: when this returns the
// port no longer holds the caller's buffer.
DWORD FinishTransfer(SerialPort* port, OVERLAPPED* overlapped, BOOL started, DWORD done) {
    // A transfer that ended at once has its byte count in `done` already. Any failure other than
    // "pending" counts as nothing transferred.
    if (started) return done;
    if (GetLastError() != ERROR_IO_PENDING) return 0;
    done = 0;
    if (WaitForSingleObject(overlapped->hEvent, kIoWaitMs) == WAIT_OBJECT_0)
        return port->OverlappedResult(overlapped, &done, FALSE) ? done : 0;
    // The blocking OverlappedResult after the cancel holds the caller until the port has let go of
    // the buffer. Returning straight after CancelPending would leave the port able to write into a
    // stack buffer that no longer exists.
    port->CancelPending();
    done = 0;
    port->OverlappedResult(overlapped, &done, TRUE);
    return done;  // what went through before the cancellation
}

DWORD Send(ColorInstrument* record, const char* bytes, DWORD count) {
    return SerialWrite(record, bytes, count);
}

DWORD SendText(ColorInstrument* record, const char* text) {
    return Send(record, text, DWORD(std::strlen(text)));
}

// A string that fails to load sends nothing and returns 0.
DWORD SendString(ColorInstrument* record, uint32_t id) {
    char text[kTextLoadMax];
    int length = LoadTextInto(id, text, sizeof text);
    return length > 0 ? Send(record, text, DWORD(length)) : 0;
}

// The Gretag's commands go out after 100 NUL bytes, in one write.
DWORD SendGretag(ColorInstrument* record, const char* command) {
    // Room for 16 command bytes. Both Gretag commands fit: they are 5 and 9 bytes. The command's
    // NUL is not sent.
    char bytes[kGretagNuls + 16];
    size_t length = std::strlen(command);
    std::memset(bytes, 0, kGretagNuls);
    std::memcpy(bytes + kGretagNuls, command, length);
    return Send(record, bytes, DWORD(kGretagNuls + length));
}

// The writes' results are not checked. The device's answer is judged later by the probe in
// Connect.
void SendSetup(ColorInstrument* record) {
    switch (record->deviceId) {
    case kInstrumentGretagSpm55:
        SendGretag(record, kGretagReset);
        break;
    case kInstrumentXrite918:
        SendString(record, kIdsXrite918ZeroJ);
        SendText(record, "1k\r");
        SendText(record, "03y\r");
        SendText(record, "od\r");
        // Parameters are written only between the unlock command and "lm\r".
        SendString(record, kIdsXrite918Unlock);
        SendString(record, kIdsXrite918Parameters);
        SendString(record, kIdsXrite918Lock);
        SendText(record, "v\r");
        break;
    case kInstrumentXriteDtp22:
        SendText(record, kDtp22Acknowledge);
        SendText(record, "1OK\r");
        SendText(record, "3PB\r");
        SendText(record, "0121CF\r");
        break;
    default:
        break;
    }
}

// Mode strings for BuildCommDCBA: 9600 or 1200 baud, no parity, 8 data bits, 1 stop bit. Every
// device other than the Gretag and the DTP22 gets 1200.
const char* LineSettings(int32_t deviceId) {
    return deviceId == kInstrumentGretagSpm55 || deviceId == kInstrumentXriteDtp22 ? "9600,N,8,1" : "1200,N,8,1";
}

// ---- Replies ----

// The text of a reply as it is collected: at most 259 characters, the rest dropped. NUL bytes
// on the line carry nothing and are left out, so that they cannot hide what follows them.
struct Reply {
    char text[kTextMax + 1];
    int length;
    // Set by ReadMore when a read returns bytes. ReplyClear leaves it alone, so it stays true for
    // the rest of a notification; SerialOnNotify clears it itself.
    bool anythingRead;
};

void ReplyClear(Reply& reply) {
    reply.text[0] = '\0';
    reply.length = 0;
}

void ReplyAppend(Reply& reply, const char* bytes, DWORD count) {
    // Bytes past 259 kept characters are dropped without notice. The terminator is rewritten after
    // each append, so the text is always a C string.
    for (DWORD i = 0; i < count && reply.length < kTextMax; ++i)
        if (bytes[i]) reply.text[reply.length++] = bytes[i];
    reply.text[reply.length] = '\0';
}

bool Has(const Reply& reply, const char* what) {
    return std::strstr(reply.text, what) != nullptr;
}

// Returns 0 without waiting when nothing is queued, because SerialRead reads only what the port
// reports as queued.
DWORD ReadMore(ColorInstrument* record, Reply& reply) {
    char scratch[64];
    DWORD count = SerialRead(record, scratch, sizeof scratch);
    if (count) {
        reply.anythingRead = true;
        ReplyAppend(reply, scratch, count);
    }
    return count;
}

void Collect(ColorInstrument* record, Reply& reply) {
    for (int i = 0; i < kCollectReads; ++i) ReadMore(record, reply);
}

// Keeps reading until the text holds `terminator` or the wait has lasted five seconds.
bool WaitFor(ColorInstrument* record, Reply& reply, const char* terminator) {
    // The text is checked before each read, so a terminator that is already there ends the wait
    // without reading. The loop polls without sleeping until the terminator appears or five
    // seconds pass.
    const long long began = Now();
    for (;;) {
        if (Has(reply, terminator)) return true;
        if (Now() - began >= kReplyWaitSeconds) return false;
        ReadMore(record, reply);
    }
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// Up to three decimal numbers after the first colon; -1 for those that are missing. False
// without a colon.
bool ColonNumbers(const char* text, long numbers[3]) {
    // Example: "S: 18 2 9\r\n" gives {18, 2, 9}. ": 18 x" gives {18, -1, -1} and still returns
    // true. A '-' stops the scan, because only digits start a number.
    numbers[0] = numbers[1] = numbers[2] = -1;
    const char* p = std::strchr(text, ':');
    if (!p) return false;
    ++p;
    for (int i = 0; i < 3; ++i) {
        while (IsBlank(*p)) ++p;
        if (!std::isdigit((unsigned char)*p)) break;
        char* end = nullptr;
        numbers[i] = std::strtol(p, &end, 10);
        p = end;
    }
    return true;
}

// The Gretag's reading: three numbers after the first " 1 ".
bool GretagReading(const char* text, double values[3]) {
    // Example: "... 1 52.5 10 -20" gives {52.5, 6, -12}, with a and b scaled here. strtod also
    // skips leading white space. A number it cannot read makes the whole reading false, with
    // `values` partly written.
    const char* p = std::strstr(text, " 1 ");
    if (!p) return false;
    p += 3;
    for (int i = 0; i < 3; ++i) {
        while (IsBlank(*p)) ++p;
        char* end = nullptr;
        double v = std::strtod(p, &end);
        if (end == p) return false;
        values[i] = v;
        p = end;
    }
    values[1] *= 0.6;
    values[2] *= 0.6;
    return true;
}

// `values` may be null; the reading is then flagged without being kept.
void StoreReading(const double reading[3], double* values, int* readingOut) {
    if (values) {
        values[0] = reading[0];
        values[1] = reading[1];
        values[2] = reading[2];
    }
    *readingOut = 1;
}

// A presence check only: the letters may come in any order. The numbers are found later by
// ParseLetterValues.
bool HasLabLetters(const Reply& reply) {
    return Has(reply, " L") && Has(reply, " a") && Has(reply, " b");
}

// Returns 0 only when nothing was read at all; every other path returns 1. That is how the probe
// in Connect tells a live Gretag.
int GretagNotify(HWND owner, ColorInstrument* record, Reply& reply, double* values, int* readingOut) {
    if (!reply.anythingRead) return 0;
    // The result is not checked: after five seconds parsing goes on with whatever part of the line
    // came.
    WaitFor(record, reply, "\r\n");
    long numbers[3];
    const bool colon = ColonNumbers(reply.text, numbers);
    // Status 18 with a nonzero second number and 9 third is the button case. Status 18 with 0 or 1
    // gets a reset as acknowledgement. A line without a colon that holds two 0x11 bytes also gets
    // a reset.
    if (colon && numbers[0] == 18 && numbers[1] != 0 && numbers[2] == 9) {
        // The button was pressed on a sample: ask for the reading.
        BusyCursorBegin();
        SendGretag(record, kGretagRequest);
        // Clearing makes the parse see only the reply to the request. anythingRead stays true.
        ReplyClear(reply);
        WaitFor(record, reply, "\r\n");
        double reading[3];
        if (ColonNumbers(reply.text, numbers) && numbers[1] == 9 && GretagReading(reply.text, reading)) {
            StoreReading(reading, values, readingOut);
            // The acknowledging reset is sent only after a reading was stored.
            SendGretag(record, kGretagReset);
        } else {
            Message(owner, kIdsMeasurementUnreadable, MB_ICONEXCLAMATION);
        }
        BusyCursorEnd();
        return 1;
    }
    if (colon) {
        if (numbers[0] == 18 && (numbers[1] == 0 || numbers[1] == 1)) SendGretag(record, kGretagReset);
        return reply.anythingRead ? 1 : 0;
    }
    if (Has(reply, "\x11\x11")) SendGretag(record, kGretagReset);
    return 1;
}

int Xrite918Notify(HWND owner, ColorInstrument* record, Reply& reply, double* values, int* readingOut) {
    // Waits for the line end only when a key or "X" line may be in progress.
    if (Has(reply, "k") || Has(reply, "X")) WaitFor(record, reply, "\r");
    // Example: "k4\rL 50" has the key at 0. kept = 7 - 3 = 4, and the text becomes "L 50".
    const char* key = std::strstr(reply.text, "k4\r");
    if (!key) return reply.anythingRead ? 1 : 0;
    // The reading line follows the key line; keep whatever of it has come already.
    const int kept = reply.length - int(key + 3 - reply.text);
    // The ranges overlap, hence memmove. The +1 carries the terminator.
    std::memmove(reply.text, key + 3, size_t(kept) + 1);
    reply.length = kept;
    WaitFor(record, reply, "\r");
    if (HasLabLetters(reply)) {
        double reading[3] = {0, 0, 0};
        ParseLetterValues(reply.text, reading, 0);
        StoreReading(reading, values, readingOut);
    } else {
        Message(owner, kIdsMeasurementUnreadable, MB_ICONEXCLAMATION);
    }
    return 1;
}

// An error code in the text goes to InstrumentReportError; true when there was one.
bool ReportedError(HWND owner, ColorInstrument* record, const char* text) {
    // A code of 0 (no "<", or "<00>") means no error and shows nothing.
    const uint32_t code = InstrumentErrorCode(text);
    if (!code) return false;
    InstrumentReportError(owner, record, code);
    return true;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The instrument's code: five bytes in the first ten characters, two hexadecimal digits each.
bool Dtp22Code(const char* text, uint8_t code[kDtp22CodeBytes]) {
    for (int i = 0; i < kDtp22CodeBytes; ++i) {
        const int high = HexDigit(text[2 * i]);
        // The low digit is not looked at once the high digit has failed. A NUL in either place
        // ends the scan, so nothing past the string's end is read.
        const int low = high < 0 ? -1 : HexDigit(text[2 * i + 1]);
        if (low < 0) return false;
        code[i] = uint8_t(high << 4 | low);
    }
    return true;
}

// The exchange after the DTP22's button: the measurement, the password and the reading. Each
// command starts a fresh reply.
void Dtp22Measure(HWND owner, ColorInstrument* record, Reply& reply, double* values, int* readingOut) {
    // The measurement ends with "r0\r". An error code in that reply stops the exchange after its
    // message and acknowledgement.
    WaitFor(record, reply, "r0\r");
    if (ReportedError(owner, record, reply.text)) return;

    ReplyClear(reply);
    SendText(record, DTP22_CODE_REQUEST);
    WaitFor(record, reply, "\r");
    if (ReportedError(owner, record, reply.text)) return;
    uint8_t code[kDtp22CodeBytes];
    if (!Dtp22Code(reply.text, code)) {
        Message(owner, kIdsPasswordFailed, MB_ICONEXCLAMATION);
        return;
    }
    char answer[16];
    // The answer is four lowercase hex digits, space-padded, followed by the answer command.
    // Example: 0x1a gives "  1a" and then the command. snprintf cuts anything past 15 characters.
    std::snprintf(answer, sizeof answer, "%4x" DTP22_ANSWER_COMMAND, unsigned(Dtp22Answer(code)));
    ReplyClear(reply);
    SendText(record, answer);
    WaitFor(record, reply, kDtp22Done);
    char word[kTextMax + 1];
    // Only the first word, without surrounding white space, is checked for an error code and the
    // confirmation. length is at most reply.length, which is at most 259, so it fits `word`.
    const char* p = reply.text;
    while (*p && std::isspace((unsigned char)*p)) ++p;
    size_t length = 0;
    while (p[length] && !std::isspace((unsigned char)p[length])) ++length;
    std::memcpy(word, p, length);
    word[length] = '\0';
    if (ReportedError(owner, record, word)) return;
    if (!std::strstr(word, DTP22_CONFIRMATION)) {
        Message(owner, kIdsPasswordFailed, MB_ICONEXCLAMATION);
        return;
    }

    ReplyClear(reply);
    SendText(record, kDtp22SendReading);
    // The reading reply ends with "<00>\r", which InstrumentErrorCode would read as no error.
    WaitFor(record, reply, kDtp22Done);
    if (HasLabLetters(reply)) {
        double reading[3] = {0, 0, 0};
        ParseLetterValues(reply.text, reading, 0);
        StoreReading(reading, values, readingOut);
    } else {
        Message(owner, kIdsMeasurementUnreadable, MB_ICONEXCLAMATION);
    }
}

int Dtp22Notify(HWND owner, ColorInstrument* record, Reply& reply, double* values, int* readingOut) {
    // "k0\r" is the button. A complete "<..>\r" otherwise is an error report: it is shown and
    // acknowledged unless its code is 0.
    if (Has(reply, "k0\r")) {
        Dtp22Measure(owner, record, reply, values, readingOut);
        return 1;
    }
    if (Has(reply, "<") && Has(reply, ">") && Has(reply, "\r")) {
        ReportedError(owner, record, reply.text);
        return 1;
    }
    return reply.anythingRead ? 1 : 0;
}

// ---- The reader thread ----

DWORD WINAPI ReaderThread(void* param) {
    ColorInstrument* record = static_cast<ColorInstrument*>(param);
    SerialPort* port = record->port;
    // The event is manual reset and starts unset. No event is made when the record is not
    // connected, so a thread resumed after a failed connection ends at once.
    HANDLE wait = record->connected ? MakeEvent(TRUE, FALSE) : nullptr;
    // Without its event the thread cannot wait, and ends.
    if (wait && port->SetEventMask(EV_ERR | EV_BREAK | EV_RXCHAR)) {
        while (record->connected) {
            DWORD events = 0;
            OVERLAPPED overlapped;
            std::memset(&overlapped, 0, sizeof overlapped);
            overlapped.hEvent = wait;
            // A pending wait blocks in OverlappedResult until a character arrives or the mask
            // changes. SerialDisconnect relies on the mask change to wake it. Any failure ends the
            // loop.
            if (!port->WaitEvent(&events, &overlapped)) {
                DWORD ignored = 0;
                if (GetLastError() != ERROR_IO_PENDING || !port->OverlappedResult(&overlapped, &ignored, TRUE))
                    break;
            }
            // Errors and breaks wake the thread but post nothing.
            if (!(events & EV_RXCHAR)) continue;
            // At most one notification outstanding: the handler sets the event when it is done.
            WaitForSingleObject(record->readyEvent, INFINITE);
            // After the wake from EndReader, connected is already 0, so the thread ends instead of
            // posting.
            if (!record->connected) break;
            ResetEvent(record->readyEvent);
            PostMessageA(record->owner, WM_COMMNOTIFY, WPARAM(port->Handle()), kInstrumentNotifyData);
        }
    }
    if (wait) CloseHandle(wait);
    // Cleared last, after the thread's own handle cleanup.
    record->threadId = 0;
    return 0;
}

// Ends the reader thread: one never started is let run (it ends at once when not connected),
// one waiting for the owner finds the ready event set. 1 when it has ended.
int EndReader(ColorInstrument* record) {
    // ResumeThread returns the suspend count before the call. Resuming until that count is at most
    // 1 leaves the thread running. Example: created suspended, the first call returns 1 and the
    // loop stops.
    HANDLE thread = record->thread;
    if (!thread) return 1;
    DWORD count;
    do count = ResumeThread(thread);
    while (count != DWORD(-1) && count > 1);
    SetEvent(record->readyEvent);
    // On timeout the handle is kept and 0 returned, so the caller may try again.
    if (WaitForSingleObject(thread, kReaderEndMs) != WAIT_OBJECT_0) return 0;
    CloseHandle(thread);
    record->thread = nullptr;
    record->threadId = 0;
    return 1;
}

void DropPort(ColorInstrument* record) {
    if (!record->port) return;
    record->port->Close();
    delete record->port;
    record->port = nullptr;
}

// Frees a record with what it holds; one whose thread would not end stays allocated.
void ReleaseRecord(ColorInstrument* record) {
    // The record stays allocated when the thread does not end, because the thread may still read
    // it.
    if (record->thread && !EndReader(record)) return;
    DropPort(record);
    CloseEvent(record->readOverlapped.hEvent);
    CloseEvent(record->writeOverlapped.hEvent);
    CloseEvent(record->readyEvent);
    QHeapFree(record);
}

int Connect(HWND owner, ColorInstrument* record, int32_t portNumber) {
    char prefix[kTextLoadMax];
    char name[kTextLoadMax + 16];
    LoadTextInto(kIdsPortPrefix, prefix, sizeof prefix);
    // The port name is the loaded prefix followed by the decimal port number.
    std::snprintf(name, sizeof name, "%s%d", prefix, int(portNumber));
    SerialPort* port = InstrumentOpenPort(name);
    if (!port) return 0;
    record->port = port;
    if (!port->SetEventMask(EV_RXCHAR)) {
        DropPort(record);
        return 0;
    }

    DCB dcb;
    std::memset(&dcb, 0, sizeof dcb);
    dcb.DCBlength = sizeof dcb;
    // The set-up commands go out before the outcome of the line settings is acted on. When the
    // settings failed, the port is dropped afterwards.
    const BOOL lineSet = BuildCommDCBA(LineSettings(record->deviceId), &dcb) && port->SetState(&dcb);
    SendSetup(record);
    if (!lineSet) {
        DropPort(record);
        return 0;
    }

    // Set before the thread exists, because the thread reads it first thing. The thread is created
    // suspended, so it posts nothing until InstrumentStart or EndReader resumes it.
    record->connected = 1;
    DWORD threadId = 0;
    HANDLE thread = CreateThread(nullptr, 0, ReaderThread, record, CREATE_SUSPENDED, &threadId);
    if (!thread) {
        record->connected = 0;
        DropPort(record);
        return 0;
    }
    record->thread = thread;
    record->threadId = threadId;

    // DTR is raised before the probe.
    port->Escape(SETDTR);
    int answered = 0;
    for (int i = 0; i < kProbeTries && !answered; ++i) {
        int reading = 0;
        // Each probe gathers with Collect and passes the reply to the device's handler. `answered`
        // becomes 1 as soon as any byte came back. The readings and values of the probe are
        // discarded.
        answered = SerialOnNotify(owner, 0, kInstrumentNotifyData, nullptr, &reading, record);
    }
    if (!answered) {
        record->connected = 0;
        // EndReader resumes the suspended thread, which sees connected 0 and ends. The port is
        // dropped only once the thread has ended.
        if (EndReader(record)) DropPort(record);
        return 0;
    }
    // Lowered only after a successful probe.
    SetThreadPriority(thread, THREAD_PRIORITY_BELOW_NORMAL);
    return 1;
}

}  // namespace

// ---- Seams ----

void InstrumentSetPortOpener(SerialPortOpenFn fn) {
    g_openPort = fn;
}

SerialPort* InstrumentOpenPort(const char* name) {
    return g_openPort ? g_openPort(name) : Win32SerialPortOpen(name);
}

void InstrumentSetClock(InstrumentClockFn fn) {
    g_clock = fn;
}

long long InstrumentClockNow() {
    return Now();
}

void InstrumentSetEventMaker(InstrumentEventFn fn) {
    g_makeEvent = fn;
}

// ---- The record ----

int InstrumentOpen(HWND owner, int32_t deviceId, int32_t portNumber, ColorInstrument** recordOut,
                   int32_t listenOnly) {
    if (!recordOut) return 0;
    *recordOut = nullptr;
    // Only ids 0 to 3 are accepted; kInstrumentNone and anything else return 0.
    if (deviceId < kInstrumentGretagSpm55 || deviceId > kInstrumentColortron) return 0;
    ColorInstrument* record = static_cast<ColorInstrument*>(QHeapAlloc(sizeof(ColorInstrument), QHEAP_ZERO));
    if (!record) return 0;
    record->deviceId = deviceId;
    record->owner = owner;
    record->portNumber = portNumber;
    record->listenOnly = listenOnly;
    // -1 marks that no device slot and no listener position are taken yet.
    record->vendorSlot = -1;
    record->listenerPosition = -1;

    // The Colortron II makes none of the serial events and no port.
    if (deviceId == kInstrumentColortron) {
        if (!ColortronOpen(owner, record, 1)) {
            ReleaseRecord(record);
            return 0;
        }
        *recordOut = record;
        return 1;
    }

    // Each event is made only when the one before was made. A null readyEvent therefore covers
    // every failure. readyEvent starts set so the reader thread may post at once.
    record->readOverlapped.hEvent = MakeEvent(TRUE, FALSE);
    record->writeOverlapped.hEvent = record->readOverlapped.hEvent ? MakeEvent(TRUE, FALSE) : nullptr;
    record->readyEvent = record->writeOverlapped.hEvent ? MakeEvent(TRUE, TRUE) : nullptr;
    if (!record->readyEvent) {
        ReleaseRecord(record);
        return 0;
    }
    if (!SerialConnect(owner, record, portNumber)) {
        Message(owner, kIdsDeviceNotDetected, MB_ICONEXCLAMATION);
        ReleaseRecord(record);
        return 0;
    }
    *recordOut = record;
    return 1;
}

int InstrumentStart(ColorInstrument* record) {
    if (record && record->deviceId == kInstrumentColortron) return ColortronStartRecord(record);
    if (!record || !record->thread) return 0;
    // One resume is enough: Connect creates the thread suspended once.
    ResumeThread(record->thread);
    return 1;
}

int InstrumentClose(HWND, ColorInstrument* record) {
    if (!record) return 0;
    if (record->deviceId == kInstrumentColortron) ColortronClose(record);
    // The 918 is sent its closing commands only while the port is still connected.
    if (record->deviceId == kInstrumentXrite918 && record->connected) {
        SendText(record, "0k\r");
        SendString(record, kIdsXrite918OneJ);
    }
    // A disconnect whose thread would not end leaves the record allocated and still returns 1.
    if (record->connected && !SerialDisconnect(record)) return 1;
    ReleaseRecord(record);
    return 1;
}

int InstrumentOnNotify(HWND owner, WPARAM word, LPARAM flags, double* values, int* readingOut,
                       ColorInstrument* record) {
    int reading = 0;
    int result = 0;
    if (record && record->deviceId == kInstrumentColortron) {
        result = ColortronOnNotify(owner, word, flags, values, &reading, record);
    } else {
        result = SerialOnNotify(owner, word, flags, values, &reading, record);
    }
    // readingOut may be null; the handlers always get a local flag.
    if (readingOut) *readingOut = reading;
    return result;
}

// ---- The serial side ----

int SerialConnect(HWND owner, ColorInstrument* record, int32_t portNumber) {
    if (!record) return 0;
    BusyCursorBegin();
    const int connected = Connect(owner, record, portNumber);
    BusyCursorEnd();
    return connected;
}

int SerialDisconnect(ColorInstrument* record) {
    if (!record || !record->port) return 1;
    // Cleared first so the reader thread, once woken, leaves its loop. The mask change wakes its
    // pending wait, and EndReader wakes it if it is waiting for readyEvent.
    record->connected = 0;
    SerialPort* port = record->port;
    port->SetEventMask(0);  // ends the thread's pending wait
    int ended = EndReader(record);
    port->Escape(CLRDTR);
    port->Purge(PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
    port->Close();
    // Closing the port ends any wait the mask did not.
    if (!ended) ended = EndReader(record);
    if (!ended) return 0;
    delete port;
    record->port = nullptr;
    return 1;
}

DWORD SerialRead(ColorInstrument* record, void* buffer, DWORD size) {
    if (!record || !record->port || !buffer || !size) return 0;
    SerialPort* port = record->port;
    // A communication error (an overrun, a framing error) is cleared with the error state, and
    // reading goes on with what is queued.
    DWORD errors = 0;
    COMSTAT status;
    std::memset(&status, 0, sizeof status);
    // ClearError reports how much is queued. Example: 100 bytes queued with size 64 reads 64;
    // nothing queued returns 0 without starting a read.
    if (!port->ClearError(&errors, &status)) return 0;
    const DWORD wanted = status.cbInQue < size ? status.cbInQue : size;
    if (!wanted) return 0;
    OVERLAPPED* overlapped = &record->readOverlapped;
    PrepareOverlapped(overlapped);
    DWORD done = 0;
    const BOOL finished = port->Read(buffer, wanted, &done, overlapped);
    return FinishTransfer(port, overlapped, finished, done);
}

DWORD SerialWrite(ColorInstrument* record, const void* bytes, DWORD count) {
    if (!record || !record->port || !bytes || !count) return 0;
    SerialPort* port = record->port;
    OVERLAPPED* overlapped = &record->writeOverlapped;
    PrepareOverlapped(overlapped);
    DWORD done = 0;
    // The return value may be less than count when the write was cancelled after 1000 ms.
    const BOOL finished = port->Write(bytes, count, &done, overlapped);
    return FinishTransfer(port, overlapped, finished, done);
}

int SerialOnNotify(HWND owner, WPARAM, LPARAM flags, double* values, int* readingOut, ColorInstrument* record) {
    int reading = 0;
    if (readingOut) *readingOut = 0;
    // These early returns leave readyEvent as it was; only a notification that gets past them sets
    // it again.
    if (!record || !record->connected || !(flags & kInstrumentNotifyData)) return 0;
    // The Gretag shows its busy cursor only while it fetches a reading, inside GretagNotify.
    const bool busy = record->deviceId == kInstrumentXrite918 || record->deviceId == kInstrumentXriteDtp22;
    if (busy) BusyCursorBegin();

    Reply reply;
    ReplyClear(reply);
    // Cleared here because ReplyClear leaves the flag alone.
    reply.anythingRead = false;
    Collect(record, reply);
    int result = 0;
    switch (record->deviceId) {
    case kInstrumentGretagSpm55:
        result = GretagNotify(owner, record, reply, values, &reading);
        break;
    case kInstrumentXrite918:
        result = Xrite918Notify(owner, record, reply, values, &reading);
        break;
    case kInstrumentXriteDtp22:
        result = Dtp22Notify(owner, record, reply, values, &reading);
        break;
    default:
        break;
    }

    // Set after the device's handler, so the reader thread posts no new notification while this
    // one is being handled.
    SetEvent(record->readyEvent);
    if (busy) BusyCursorEnd();
    if (readingOut) *readingOut = reading;
    return result;
}

// ---- Texts ----

void InstrumentMessage(HWND owner, uint32_t id, UINT icon) {
    char text[kTextLoadMax];
    char caption[kTextLoadMax];
    LoadTextInto(id, text, sizeof text);
    LoadTextInto(kIdsColorManagerCaption, caption, sizeof caption);
    ControlsMessageBox(owner, text, caption, MB_OK | icon);
}

uint32_t InstrumentErrorCode(const char* text) {
    if (!text) return 0;
    const char* open = std::strchr(text, '<');
    if (!open) return 0;
    char digits[11];
    int n = 0;
    // Takes up to 10 characters after the first '<', stopping at CR, '>' or the end. strtoul then
    // stops at the first non-hex character. Example: "<25>\r" gives 0x25; "<xy>" gives 0.
    for (const char* p = open + 1; n < 10 && *p && *p != '\r' && *p != '>'; ++p) digits[n++] = *p;
    digits[n] = '\0';
    return uint32_t(std::strtoul(digits, nullptr, 16));
}

void InstrumentReportError(HWND owner, ColorInstrument* record, uint32_t code) {
    switch (code) {
    // Code 0 returns without the acknowledgement that every other code gets.
    case 0:
        return;
    case 0x12:
    case 0x13:
    case 0x15:
    case 0x16:
    case 0x17:
        Message(owner, kIdsCalibrationFailed, MB_ICONEXCLAMATION);
        break;
    case 0x25:
        Message(owner, kIdsMeasurementUnreadable, MB_ICONEXCLAMATION);
        break;
    default:
        // Codes not listed here get the same text with a stop icon.
        Message(owner, kIdsMeasurementUnreadable, MB_ICONHAND);
        break;
    }
    SendText(record, kDtp22Acknowledge);
}

int ParseLetterValues(const char* text, double values[3], int xyz) {
    static const char kLab[] = "Lab";
    static const char kXyz[] = "XYZ";
    const char* letters = xyz ? kXyz : kLab;
    for (int i = 0; i < 3; ++i) {
        // Each letter is looked for from the start of the whole text, not after the previous
        // number. A missing letter stops the scan and leaves the values from there on as they
        // were.
        const char* p = std::strchr(text, letters[i]);
        if (!p) break;
        ++p;
        while (IsBlank(*p)) ++p;
        char number[21];
        int n = 0;
        // A number ends at a space, a CR, the end of the text or 20 characters. Example: "L 50.1 a
        // 10 b -20\r" gives {50.1, 6, -12}.
        while (n < 20 && p[n] && p[n] != ' ' && p[n] != '\r') {
            number[n] = p[n];
            ++n;
        }
        number[n] = '\0';
        values[i] = std::atof(number);
        // Only a and b are scaled, and only for Lab. X, Y and Z are kept as read.
        if (!xyz && i > 0) values[i] *= 0.6;
    }
    return 1;
}
