// A serial line with a colour instrument on its far end, for the instrument tests.
//
// The simulator stands in for the system's ports (InstrumentSetPortOpener): the instrument code
// opens "COMn", and the port it gets talks to a model of the device attached to that name. The
// model answers commands the way the device does (the Gretag SPM55's status lines and readings,
// the X-Rite 918's set-up and "k4" readings, the X-Rite DTP22's error codes and its password
// exchange) and raises the port's events as bytes arrive, so that the instrument's own reader
// thread, ready event and WM_COMMNOTIFY posts run as they do on a real line.
//
// Time on the line is virtual: every poll of the port's error state (a read) moves it on by one
// millisecond, and the instruments' clock seam reads it (SimClockSeconds). A device's delayed
// output (the measurement after the button, say) comes out when the line's time reaches it.
#ifndef COLOUR_TESTS_INSTRUMENT_SIM_H
#define COLOUR_TESTS_INSTRUMENT_SIM_H

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

struct SimLine;

class InstrumentSim {
public:
    // A device of the given id (0 Gretag SPM55, 1 X-Rite 918, 2 X-Rite DTP22) on the named port.
    InstrumentSim(int deviceId, const char* portName);
    ~InstrumentSim();
    InstrumentSim(const InstrumentSim&) = delete;
    InstrumentSim& operator=(const InstrumentSim&) = delete;

    // ---- The device ----
    // The L, a, b values the device reports (a and b as the device writes them).
    void SetReading(double l, double a, double b);
    // A device that answers nothing (switched off, or the wrong cable).
    void SetSilent(bool silent);
    // The measuring key pressed on a sample: each device's own sequence follows.
    void PressButton();
    // Bytes the device sends now, or after `delayMs` of line time.
    void Send(const std::string& bytes, long long delayMs = 0);
    // The DTP22's code for its password exchange, and whether it refuses every answer.
    void SetDtp22Code(const unsigned char code[5]);
    void SetDtp22RejectAnswers(bool reject);
    // The Gretag's answer to the reading request, in place of its reading.
    void SetGretagRequestReply(const std::string& reply);
    // The X-Rite 918's reading line after "k4", in place of its reading.
    void SetXrite918ReadingLine(const std::string& line);
    // The X-Rite 918's calibration: the X, Y, Z it reports for a press once "21y" asked for XYZ
    // (until "03y"), its reference registers 502-507 (two hexadecimal digits each, read by
    // "507502i" as six lines, the first after a prefix, and written by "NNRRRl" while unlocked),
    // and a reply to the register read in place of the registers.
    void SetXyzReading(double x, double y, double z);
    void SetXrite918Register(const std::string& reg, const std::string& digits);
    std::string Xrite918Register(const std::string& reg) const;
    void SetXrite918ReferenceReply(const std::string& reply);
    bool Xrite918XyzMode() const;
    // The DTP22's answer to "0SR" after a right password, in place of its reading.
    void SetDtp22ReadingReply(const std::string& reply);

    // ---- The line ----
    void SetRefuseOpen(bool refuse);
    void SetRefuseLineSettings(bool refuse);
    void SetRefuseEventMask(bool refuse);
    // Transfers that never end by themselves (a line held by flow control, a read that hangs).
    void SetStallWrites(bool stall);
    void SetStallReads(bool stall);
    // Communication errors (CE_FRAME, CE_OVERRUN ...) reported by the next poll.
    void RaiseErrors(DWORD errors);

    // ---- What happened ----
    std::vector<std::string> Writes() const;
    void ClearWrites();
    int Opens() const;
    bool IsOpen() const;             // opened and not closed
    int PortsAlive() const;          // port objects not yet deleted
    DCB LastLineSettings() const;
    bool Dtr() const;
    DWORD Purged() const;            // the flags of every purge, together
    long long Polls() const;
    DWORD PendingErrors() const;     // raised and not yet cleared by a poll
    int PendingTransfers() const;    // reads and writes not yet ended
    int CancelledTransfers() const;  // ended by a cancellation
    int Refused918Parameters() const;
    HANDLE PortHandle() const;       // the handle the port names itself by
    DWORD EventMask() const;
    // Whether the reader thread has an event wait pending; waits up to `ms` for one.
    bool ReaderWaiting() const;
    bool WaitForReader(DWORD ms) const;

private:
    std::shared_ptr<SimLine> line_;
};

// The line's time in milliseconds, and in seconds for the instruments' clock seam.
long long SimNowMs();
long long SimClockSeconds();

#endif
