// The simulated serial line and its device models.
#include "instrument_sim.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "instrument.h"
#include "instrument_dtp22.h"
#include "instrument_port.h"

namespace {

// The line's time, shared by every simulator; polls move it on.
volatile LONG64 g_nowMs = 1000000;

// Returns the shared clock without changing it. A compare-exchange of 0 with 0 leaves the value as
// it is and yields it as one whole 64-bit read.
long long NowMs() {
    return InterlockedCompareExchange64(&g_nowMs, 0, 0);
}

// Enters the critical section on construction and leaves it when the scope ends, so each early
// return in the port methods still unlocks.
struct Lock {
    explicit Lock(CRITICAL_SECTION* cs) : cs_(cs) { EnterCriticalSection(cs_); }
    ~Lock() { LeaveCriticalSection(cs_); }
    CRITICAL_SECTION* cs_;
};

enum class Kind { Read, Write, Wait };

// An overlapped operation the simulator has taken but not finished; it keeps the caller's
// OVERLAPPED, buffer and events pointer until Complete fills them in. thread is the starting
// thread, so CancelPending ends only that thread's transfers.
struct Transfer {
    Kind kind;
    OVERLAPPED* overlapped;
    void* buffer;
    DWORD size;
    DWORD* events;
    DWORD thread;
};

// Bytes the device will send once the shared clock reaches due; ReleaseDue moves them into rx.
struct Scheduled {
    long long due;
    std::string bytes;
};

}  // namespace

// One simulated port and the device behind it, shared by the InstrumentSim that made it and each
// SimPort opened on it. Every member is read or written with cs held, and the methods below assume
// the caller already holds it.
struct SimLine {
    SimLine(int id, const char* name) : deviceId(id), portName(name) {
        InitializeCriticalSection(&cs);
        std::memset(&dcb, 0, sizeof dcb);
        const unsigned char code[5] = {0x3A, 0x7F, 0x0C, 0x91, 0xE2};
        std::memcpy(dtp22Code, code, sizeof code);
    }
    ~SimLine() { DeleteCriticalSection(&cs); }

    // Mutable so the const getters can lock it.
    mutable CRITICAL_SECTION cs;
    int deviceId;
    std::string portName;

    // Device
    double reading[3] = {50.0, 10.0, -20.0};
    // When set, Hears is false and written commands are dropped unheard.
    bool silent = false;
    std::string input;                // bytes written to the device, not yet a whole command
    // Set by "prgenabl" and cleared by "lm"; register writes made while it is false only raise
    // refused918.
    bool unlocked918 = false;
    int refused918 = 0;
    unsigned char dtp22Code[5];
    // Makes every DTP22 answer fail, even a correct one.
    bool dtp22Reject = false;
    // Set by a correct answer and cleared by the next "0SR", so each reading needs a fresh code
    // exchange.
    bool dtp22Validated = false;
    // These three replies, when empty, are built from reading instead.
    std::string gretagRequestReply;
    std::string xrite918Line;
    std::string dtp22Reading;
    // The X-Rite 918's reference registers (two hexadecimal digits each) and calibration mode.
    std::map<std::string, std::string> registers918 = {
        {"502", "25"}, {"503", "1c"}, {"504", "27"}, {"505", "10"}, {"506", "2a"}, {"507", "30"}};
    std::string referenceReply918;  // in place of the register reply
    // Switched on by "21y" and off by "03y"; when on, a button press sends one XYZ line instead of
    // "k4" and a delayed Lab line.
    bool xyz918 = false;
    double xyzReading[3] = {95.0, 100.0, 108.0};

    // Line
    bool refuseOpen = false, refuseLine = false, refuseMask = false;
    // Leave Write or Read transfers pending instead of completing them.
    bool stallWrites = false, stallReads = false;
    // opens counts every SimPort made, portsAlive those not yet destroyed, and open whether one is
    // still unclosed.
    int opens = 0;
    bool open = false;
    int portsAlive = 0;
    DCB dcb;
    bool lineSet = false;
    bool dtr = false;
    // The OR of every Purge flag set seen.
    DWORD purged = 0;
    // mask is the last SetEventMask value; history holds events raised while no wait was pending,
    // for the next WaitEvent.
    DWORD mask = 0;
    DWORD history = 0;
    // Collected by RaiseErrors, returned and cleared by ClearError.
    DWORD errors = 0;
    long long polls = 0;
    // Bytes that have arrived and are not yet read.
    std::string rx;
    std::vector<Scheduled> scheduled;
    std::vector<Transfer> pending;
    int cancelled = 0;
    std::vector<std::string> writes;

    // ---- Under the lock ----

    bool Hears() const {
        // The device hears nothing until the first accepted SetState, and then only at 8 data
        // bits, no parity and one stop bit at its own speed: 1200 baud for kInstrumentXrite918,
        // 9600 for every other id. A 918 set to 9600, for example, gets false here and Hear drops
        // whatever is written.
        if (silent || !lineSet) return false;
        const DWORD baud = deviceId == kInstrumentXrite918 ? 1200 : 9600;
        return dcb.BaudRate == baud && dcb.ByteSize == 8 && dcb.Parity == NOPARITY && dcb.StopBits == ONESTOPBIT;
    }

    // The transfer is copied out before erase, since erase invalidates it. Internal carries the
    // error and InternalHigh the byte count, the fields OverlappedResult reads back; events is
    // written only for waits.
    void Complete(size_t index, DWORD error, DWORD bytes, DWORD events) {
        Transfer t = pending[index];
        pending.erase(pending.begin() + long(index));
        if (t.kind == Kind::Wait && t.events) *t.events = events;
        t.overlapped->Internal = error;
        t.overlapped->InternalHigh = bytes;
        SetEvent(t.overlapped->hEvent);
    }

    // WaitEvent refuses a second wait, so this index is of the only one.
    int FindWait() const {
        for (size_t i = 0; i < pending.size(); ++i)
            if (pending[i].kind == Kind::Wait) return int(i);
        return -1;
    }

    // Events outside the mask are lost. Otherwise a pending wait completes with the masked bits,
    // or the event is kept in history. Example: with mask EV_RXCHAR|EV_ERR and no wait, EV_ERR
    // goes into history.
    void RaiseEvent(DWORD event) {
        if (!(mask & event)) return;
        const int wait = FindWait();
        if (wait >= 0)
            Complete(size_t(wait), 0, 0, mask & event);
        else
            history |= event;
    }

    void Arrive(const std::string& bytes) {
        // Bytes arriving while no port is open are lost, not queued.
        if (bytes.empty() || !open) return;
        rx += bytes;
        RaiseEvent(EV_RXCHAR);
    }

    void ReleaseDue() {
        const long long now = NowMs();
        // i moves on only when nothing was erased, since erase shifts the next entry into slot i.
        for (size_t i = 0; i < scheduled.size();) {
            if (scheduled[i].due <= now) {
                std::string bytes = scheduled[i].bytes;
                scheduled.erase(scheduled.begin() + long(i));
                Arrive(bytes);
            } else {
                ++i;
            }
        }
    }

    // A delay of zero or less delivers now. Otherwise the bytes wait until ReleaseDue runs in
    // ClearError or WaitEvent. Example: at clock 1000000 a delay of 800 is due at 1000800, which
    // takes 800 polls if nothing else moves the clock.
    void Out(const std::string& bytes, long long delayMs = 0) {
        if (delayMs <= 0)
            Arrive(bytes);
        else
            scheduled.push_back({NowMs() + delayMs, bytes});
    }

    // Fills the format with the three readings; snprintf cuts anything past 127 characters.
    std::string Values(const char* format) const {
        char text[128];
        std::snprintf(text, sizeof text, format, reading[0], reading[1], reading[2]);
        return text;
    }

    // The device hears a written command.
    void Hear(const std::string& bytes) {
        // The SPM55 ends a command with "\r\n", the others with "\r". A partial command stays in
        // input for later writes: "; 7" then "\r\n" in two writes make one command. Several
        // commands in one write run in order.
        if (!Hears()) return;
        input += bytes;
        const char* end = deviceId == kInstrumentGretagSpm55 ? "\r\n" : "\r";
        size_t at;
        while ((at = input.find(end)) != std::string::npos) {
            std::string command = input.substr(0, at);
            input.erase(0, at + std::strlen(end));
            Command(command);
        }
    }

    void Command(std::string command) {
        switch (deviceId) {
        case kInstrumentGretagSpm55: {
            // Leading NULs are stripped; an all-NUL command becomes empty and gets the ": 99 0 0"
            // reply.
            const size_t start = command.find_first_not_of('\0');
            command = start == std::string::npos ? std::string() : command.substr(start);
            if (command == "; 7")
                Out(": 7 0 0\r\n");
            else if (command == "; 6 9 1")
                Out(gretagRequestReply.empty() ? Values(": 6 9 1 %.2f %.2f %.2f\r\n") : gretagRequestReply);
            else
                Out(": 99 0 0\r\n");
            break;
        }
        case kInstrumentXrite918: {
            // NUL bytes between commands carry nothing.
            std::string plain;
            for (char c : command)
                if (c) plain += c;
            command = plain;
            // Unknown 918 commands are ignored. A register write such as "3f504l" has six
            // characters ending in 'l': characters 2 to 4 name the register ("504") and the first
            // two are the digits ("3f").
            if (command == "prgenabl") {
                unlocked918 = true;
            } else if (command == "lm") {
                unlocked918 = false;
            } else if (command.size() == 6 && command[5] == 'l') {
                // A parameter write: two digits and the register.
                if (!unlocked918)
                    ++refused918;
                else
                    registers918[command.substr(2, 3)] = command.substr(0, 2);
            } else if (command == "v") {
                Out("X-Rite 918 V2.10\r\n");
            } else if (command == "507502i") {
                // With no override the reply is "R " and each register's digits plus "\r", from
                // 502 to 507; the defaults give "R 25\r1c\r27\r10\r2a\r30\r".
                if (!referenceReply918.empty()) {
                    Out(referenceReply918);
                } else {
                    std::string reply = "R ";
                    for (const char* r : {"502", "503", "504", "505", "506", "507"}) reply += registers918[r] + "\r";
                    Out(reply);
                }
            } else if (command == "21y") {
                xyz918 = true;
            } else if (command == "03y") {
                xyz918 = false;
            }
            break;
        }
        case kInstrumentXriteDtp22:
            // These commands are simply acknowledged with "<00>\r".
            if (command == "CE" || command == "1OK" || command == "3PB" || command == "0121CF" || command == "1CA") {
                Out("<00>\r");
            } else if (command + "\r" == DTP22_CODE_REQUEST) {
                char text[16];
                // The five code bytes become ten upper-case hex digits; sixteen characters hold
                // them and the NUL.
                std::snprintf(text, sizeof text, "%02X%02X%02X%02X%02X", dtp22Code[0], dtp22Code[1], dtp22Code[2],
                              dtp22Code[3], dtp22Code[4]);
                Out(std::string(text) + "<00>\r");
            } else if (command.size() == 6 && command.substr(4) + "\r" == DTP22_ANSWER_COMMAND) {
                const unsigned long answer = std::strtoul(command.substr(0, 4).c_str(), nullptr, 16);
                dtp22Validated = !dtp22Reject && answer == Dtp22Answer(dtp22Code);
                Out(dtp22Validated ? DTP22_CONFIRMATION " <00>\r" : "DENIED <00>\r");
            } else if (command == "0SR") {
                // Unvalidated reads get "<27>\r"; in both cases the validation is used up.
                if (!dtp22Validated)
                    Out("<27>\r");
                else
                    Out(dtp22Reading.empty() ? Values(" L %.2f a %.2f b %.2f <00>\r") : dtp22Reading);
                dtp22Validated = false;
            } else {
                // Any other command gets "<01>\r".
                Out("<01>\r");
            }
            break;
        default:
            break;
        }
    }

    void Press() {
        switch (deviceId) {
        case kInstrumentGretagSpm55:
            Out(": 18 1 9\r\n");
            break;
        case kInstrumentXrite918:
            if (xyz918) {
                char text[128];
                std::snprintf(text, sizeof text, " X %.2f Y %.2f Z %.2f\r", xyzReading[0], xyzReading[1], xyzReading[2]);
                Out(text);
                break;
            }
            Out("k4\r");
            Out(xrite918Line.empty() ? Values(" L %.2f a %.2f b %.2f\r\n") : xrite918Line, 800);
            break;
        case kInstrumentXriteDtp22:
            Out("k0\r");
            Out("r0\r", 1000);
            break;
        default:
            break;
        }
    }
};

namespace {

// Port name to line. Weak pointers leave ownership to InstrumentSim and open ports, so an expired
// entry simply fails to open.
std::map<std::string, std::weak_ptr<SimLine>>& Lines() {
    static std::map<std::string, std::weak_ptr<SimLine>> lines;
    return lines;
}

// The static lambda runs InitializeCriticalSection once, under C++11 thread-safe static
// initialisation.
CRITICAL_SECTION* LinesLock() {
    static CRITICAL_SECTION cs;
    static bool made = [] {
        InitializeCriticalSection(&cs);
        return true;
    }();
    (void)made;
    return &cs;
}

// Mimics overlapped Win32 comm calls on a SimLine. Work done at once returns TRUE with the event
// set; otherwise FALSE with ERROR_IO_PENDING and a pending Transfer. Failures set the last error
// through Fail.
class SimPort : public SerialPort {
public:
    // Opening clears the mask, history and rx so nothing leaks from an earlier open; line
    // settings, partial input and scheduled bytes carry over.
    explicit SimPort(std::shared_ptr<SimLine> line) : line_(std::move(line)) {
        Lock lock(&line_->cs);
        ++line_->opens;
        ++line_->portsAlive;
        line_->open = true;
        line_->mask = 0;
        line_->history = 0;
        line_->rx.clear();
    }
    ~SimPort() override {
        // Close first, so pending transfers are aborted before the count drops.
        Close();
        Lock lock(&line_->cs);
        --line_->portsAlive;
    }

    // The SimLine's address, the same value InstrumentSim::PortHandle gives, so tests can match
    // the two.
    HANDLE Handle() override { return HANDLE(line_.get()); }

    BOOL SetState(const DCB* dcb) override {
        Lock lock(&line_->cs);
        // A refused SetState keeps the earlier settings.
        if (!Usable() || line_->refuseLine) return Fail(ERROR_INVALID_PARAMETER);
        line_->dcb = *dcb;
        line_->lineSet = true;
        return TRUE;
    }

    BOOL SetEventMask(DWORD mask) override {
        Lock lock(&line_->cs);
        if (!Usable() || line_->refuseMask) return Fail(ERROR_INVALID_PARAMETER);
        // A new mask ends a pending wait with no events and forgets what happened before.
        const int wait = line_->FindWait();
        if (wait >= 0) line_->Complete(size_t(wait), 0, 0, 0);
        line_->mask = mask;
        line_->history = 0;
        return TRUE;
    }

    BOOL WaitEvent(DWORD* events, OVERLAPPED* overlapped) override {
        Lock lock(&line_->cs);
        // Fails with no mask or with a wait already pending. Due bytes are released first so their
        // EV_RXCHAR counts. Saved events return at once; otherwise the wait stays pending until
        // RaiseEvent, SetEventMask, CancelPending or Close.
        if (!Usable() || !line_->mask || line_->FindWait() >= 0) return Fail(ERROR_INVALID_PARAMETER);
        line_->ReleaseDue();
        ResetEvent(overlapped->hEvent);
        if (line_->history & line_->mask) {
            *events = line_->history & line_->mask;
            line_->history = 0;
            overlapped->Internal = 0;
            overlapped->InternalHigh = 0;
            SetEvent(overlapped->hEvent);
            return TRUE;
        }
        line_->pending.push_back({Kind::Wait, overlapped, nullptr, 0, events, GetCurrentThreadId()});
        return Fail(ERROR_IO_PENDING);
    }

    // Read never waits for data: it takes up to size bytes of rx, possibly none, and completes at
    // once. Example: with 5 bytes in rx and size 3, 3 are read and 2 remain.
    BOOL Read(void* buffer, DWORD size, DWORD* done, OVERLAPPED* overlapped) override {
        Lock lock(&line_->cs);
        *done = 0;
        if (!Usable()) return Fail(ERROR_INVALID_HANDLE);
        ResetEvent(overlapped->hEvent);
        if (line_->stallReads) {
            line_->pending.push_back({Kind::Read, overlapped, buffer, size, nullptr, GetCurrentThreadId()});
            return Fail(ERROR_IO_PENDING);
        }
        const DWORD count = DWORD(line_->rx.size() < size ? line_->rx.size() : size);
        std::memcpy(buffer, line_->rx.data(), count);
        line_->rx.erase(0, count);
        *done = count;
        overlapped->Internal = 0;
        overlapped->InternalHigh = count;
        SetEvent(overlapped->hEvent);
        return TRUE;
    }

    // Every write is logged before the stall check; a stalled write is logged but the device does
    // not hear it.
    BOOL Write(const void* bytes, DWORD count, DWORD* done, OVERLAPPED* overlapped) override {
        Lock lock(&line_->cs);
        *done = 0;
        if (!Usable()) return Fail(ERROR_INVALID_HANDLE);
        ResetEvent(overlapped->hEvent);
        const std::string written(static_cast<const char*>(bytes), count);
        line_->writes.push_back(written);
        if (line_->stallWrites) {
            line_->pending.push_back({Kind::Write, overlapped, const_cast<void*>(bytes), count, nullptr,
                                      GetCurrentThreadId()});
            return Fail(ERROR_IO_PENDING);
        }
        line_->Hear(written);
        *done = count;
        overlapped->Internal = 0;
        overlapped->InternalHigh = count;
        SetEvent(overlapped->hEvent);
        return TRUE;
    }

    // The lock is dropped before waiting because Complete, which signals the event, needs it. A
    // nonzero Internal becomes the last error, such as ERROR_OPERATION_ABORTED after a cancel.
    BOOL OverlappedResult(OVERLAPPED* overlapped, DWORD* done, BOOL wait) override {
        {
            Lock lock(&line_->cs);
            bool pending = false;
            for (const Transfer& t : line_->pending) pending = pending || t.overlapped == overlapped;
            if (pending && !wait) return Fail(ERROR_IO_INCOMPLETE);
        }
        if (wait) WaitForSingleObject(overlapped->hEvent, INFINITE);
        Lock lock(&line_->cs);
        *done = DWORD(overlapped->InternalHigh);
        if (overlapped->Internal) return Fail(DWORD(overlapped->Internal));
        return TRUE;
    }

    BOOL CancelPending() override {
        Lock lock(&line_->cs);
        if (!Usable()) return Fail(ERROR_INVALID_HANDLE);
        // Only what the calling thread started.
        const DWORD self = GetCurrentThreadId();
        // Going backwards means erasing entry i shifts no entry still to be visited.
        for (size_t i = line_->pending.size(); i-- > 0;) {
            if (line_->pending[i].thread != self) continue;
            ++line_->cancelled;
            line_->Complete(i, ERROR_OPERATION_ABORTED, 0, 0);
        }
        return TRUE;
    }

    BOOL ClearError(DWORD* errors, COMSTAT* status) override {
        Lock lock(&line_->cs);
        if (!Usable()) return Fail(ERROR_INVALID_HANDLE);
        // Each poll moves the shared clock on by 1 ms and releases due bytes, so a polling caller
        // drives the delayed replies.
        InterlockedIncrement64(&g_nowMs);
        ++line_->polls;
        line_->ReleaseDue();
        *errors = line_->errors;
        line_->errors = 0;
        // COMSTAT is zeroed except cbInQue, the unread byte count.
        std::memset(status, 0, sizeof *status);
        status->cbInQue = DWORD(line_->rx.size());
        return TRUE;
    }

    BOOL Escape(DWORD function) override {
        Lock lock(&line_->cs);
        if (!Usable()) return Fail(ERROR_INVALID_HANDLE);
        // Only SETDTR and CLRDTR change state; other functions succeed doing nothing.
        if (function == SETDTR) line_->dtr = true;
        if (function == CLRDTR) line_->dtr = false;
        return TRUE;
    }

    BOOL Purge(DWORD flags) override {
        Lock lock(&line_->cs);
        if (!Usable()) return Fail(ERROR_INVALID_HANDLE);
        line_->purged |= flags;
        // PURGE_RXCLEAR drops unread bytes; the abort flags end pending reads or writes, while
        // waits stay.
        if (flags & PURGE_RXCLEAR) line_->rx.clear();
        for (size_t i = line_->pending.size(); i-- > 0;) {
            const Kind kind = line_->pending[i].kind;
            if ((kind == Kind::Read && (flags & PURGE_RXABORT)) || (kind == Kind::Write && (flags & PURGE_TXABORT)))
                line_->Complete(i, ERROR_OPERATION_ABORTED, 0, 0);
        }
        return TRUE;
    }

    void Close() override {
        Lock lock(&line_->cs);
        // A second Close does nothing. The first marks the line closed, which allows a new open
        // and makes Arrive drop bytes. It then aborts every pending transfer, whatever thread
        // started it.
        if (closed_) return;
        closed_ = true;
        line_->open = false;
        while (!line_->pending.empty()) line_->Complete(line_->pending.size() - 1, ERROR_OPERATION_ABORTED, 0, 0);
    }

private:
    // After Close every other method fails.
    bool Usable() const { return !closed_; }
    static BOOL Fail(DWORD error) {
        SetLastError(error);
        return FALSE;
    }

    std::shared_ptr<SimLine> line_;
    bool closed_ = false;
};

// Gives nullptr for unknown names, expired lines, refuseOpen or a line already open; a null name
// looks up "". The registry lock is released before the line lock is taken, so the two never nest.
SerialPort* OpenSimPort(const char* name) {
    std::shared_ptr<SimLine> line;
    {
        Lock lock(LinesLock());
        auto it = Lines().find(name ? name : "");
        if (it != Lines().end()) line = it->second.lock();
    }
    if (!line) return nullptr;
    {
        Lock lock(&line->cs);
        // Opened exclusively.
        if (line->refuseOpen || line->open) return nullptr;
    }
    return new SimPort(line);
}

}  // namespace

// Registers the line under its port name, replacing any earlier entry of that name, and makes
// OpenSimPort the opener for instrument code.
InstrumentSim::InstrumentSim(int deviceId, const char* portName)
    : line_(std::make_shared<SimLine>(deviceId, portName)) {
    Lock lock(LinesLock());
    Lines()[portName] = line_;
    InstrumentSetPortOpener(OpenSimPort);
}

// Ports still open keep the line alive through their shared_ptr.
InstrumentSim::~InstrumentSim() {
    Lock lock(LinesLock());
    Lines().erase(line_->portName);
}

// Holds the line's lock for the rest of the enclosing accessor.
#define LOCKED Lock lock(&line_->cs)

void InstrumentSim::SetReading(double l, double a, double b) {
    LOCKED;
    line_->reading[0] = l;
    line_->reading[1] = a;
    line_->reading[2] = b;
}
void InstrumentSim::SetSilent(bool silent) { LOCKED; line_->silent = silent; }
// Runs under the lock, so the press's replies cannot interleave with a port call.
void InstrumentSim::PressButton() { LOCKED; line_->Press(); }
void InstrumentSim::Send(const std::string& bytes, long long delayMs) { LOCKED; line_->Out(bytes, delayMs); }
// Copies exactly five bytes.
void InstrumentSim::SetDtp22Code(const unsigned char code[5]) { LOCKED; std::memcpy(line_->dtp22Code, code, 5); }
void InstrumentSim::SetDtp22RejectAnswers(bool reject) { LOCKED; line_->dtp22Reject = reject; }
void InstrumentSim::SetGretagRequestReply(const std::string& reply) { LOCKED; line_->gretagRequestReply = reply; }
void InstrumentSim::SetXrite918ReadingLine(const std::string& line) { LOCKED; line_->xrite918Line = line; }
void InstrumentSim::SetXyzReading(double x, double y, double z) {
    LOCKED;
    line_->xyzReading[0] = x;
    line_->xyzReading[1] = y;
    line_->xyzReading[2] = z;
}
void InstrumentSim::SetXrite918Register(const std::string& reg, const std::string& digits) {
    LOCKED;
    line_->registers918[reg] = digits;
}
std::string InstrumentSim::Xrite918Register(const std::string& reg) const {
    LOCKED;
    auto it = line_->registers918.find(reg);
    return it == line_->registers918.end() ? std::string() : it->second;
}
void InstrumentSim::SetXrite918ReferenceReply(const std::string& reply) { LOCKED; line_->referenceReply918 = reply; }
bool InstrumentSim::Xrite918XyzMode() const { LOCKED; return line_->xyz918; }
void InstrumentSim::SetDtp22ReadingReply(const std::string& reply) { LOCKED; line_->dtp22Reading = reply; }
void InstrumentSim::SetRefuseOpen(bool refuse) { LOCKED; line_->refuseOpen = refuse; }
void InstrumentSim::SetRefuseLineSettings(bool refuse) { LOCKED; line_->refuseLine = refuse; }
void InstrumentSim::SetRefuseEventMask(bool refuse) { LOCKED; line_->refuseMask = refuse; }
void InstrumentSim::SetStallWrites(bool stall) { LOCKED; line_->stallWrites = stall; }
void InstrumentSim::SetStallReads(bool stall) { LOCKED; line_->stallReads = stall; }
// Errors are kept for ClearError even if the mask lacks EV_ERR and no event fires.
void InstrumentSim::RaiseErrors(DWORD errors) {
    LOCKED;
    line_->errors |= errors;
    line_->RaiseEvent(EV_ERR);
}

std::vector<std::string> InstrumentSim::Writes() const { LOCKED; return line_->writes; }
void InstrumentSim::ClearWrites() { LOCKED; line_->writes.clear(); }
int InstrumentSim::Opens() const { LOCKED; return line_->opens; }
bool InstrumentSim::IsOpen() const { LOCKED; return line_->open; }
int InstrumentSim::PortsAlive() const { LOCKED; return line_->portsAlive; }
DCB InstrumentSim::LastLineSettings() const { LOCKED; return line_->dcb; }
bool InstrumentSim::Dtr() const { LOCKED; return line_->dtr; }
DWORD InstrumentSim::Purged() const { LOCKED; return line_->purged; }
long long InstrumentSim::Polls() const { LOCKED; return line_->polls; }
DWORD InstrumentSim::PendingErrors() const { LOCKED; return line_->errors; }
// Counts stalled reads and writes, not waits.
int InstrumentSim::PendingTransfers() const {
    LOCKED;
    int count = 0;
    for (const Transfer& t : line_->pending) count += t.kind != Kind::Wait;
    return count;
}
int InstrumentSim::CancelledTransfers() const { LOCKED; return line_->cancelled; }
int InstrumentSim::Refused918Parameters() const { LOCKED; return line_->refused918; }
// No lock is needed: the pointer is fixed for the simulator's lifetime.
HANDLE InstrumentSim::PortHandle() const { return HANDLE(line_.get()); }
DWORD InstrumentSim::EventMask() const { LOCKED; return line_->mask; }
bool InstrumentSim::ReaderWaiting() const { LOCKED; return line_->FindWait() >= 0; }

// Checks about every millisecond of real time until a WaitEvent is pending; unsigned subtraction
// keeps this right across GetTickCount wrap.
bool InstrumentSim::WaitForReader(DWORD ms) const {
    const DWORD began = GetTickCount();
    while (!ReaderWaiting()) {
        if (GetTickCount() - began > ms) return false;
        Sleep(1);
    }
    return true;
}

#undef LOCKED

// Simulated time, not wall time: it starts at 1000000 ms and moves only with ClearError polls.
long long SimNowMs() {
    return NowMs();
}

// Whole simulated seconds, 1000 at the start.
long long SimClockSeconds() {
    return NowMs() / 1000;
}
