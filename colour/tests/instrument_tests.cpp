// The serial colour instruments against the simulated line: opening and set-up, the probe, the
// reader thread and its notifications, each device's exchanges, readings, messages and error
// codes, and closing.
#include <gtest/gtest.h>

#include <windows.h>
#include <tlhelp32.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "controls/ctlinit.h"
#include "controls/msgbox.h"
#include "instrument.h"
#include "instrument_dtp22.h"
#include "instrument_sim.h"
#include "qheap.h"

namespace {

// The exact texts the instrument code shows. Tests compare Box::text with these byte for byte, so
// changing a message in the instrument code needs the same change here.
const char kNotDetected[] =
    "Color Manager was unable to detect the selected device.  \n Please check that the correct device has been "
    "selected, \n and that connections are in order.";
const char kUnreadable[] = "Color Manager was unable to read the measurement.  Please try again.";
const char kPassword[] =
    "Device failed to validate password.\n Possible transmission error, please check connections and try again.";
const char kCalibration[] = "The calibration was not successful. Please try again.";
// The caption every recorded box is expected to carry, whatever its text or type.
const char kCaption[] = "Quendal Color Manager";

// The two box types the tests expect. Most messages are warnings; the hand-icon type appears only
// for some device error codes (0x14, 0x18, 0x1FF in
// DeviceErrorCodesShowTheirMessageAndAreAcknowledged, and 0x14 in Dtp22ErrorsAndRefusals).
const UINT kWarning = MB_OK | MB_ICONEXCLAMATION;
const UINT kError = MB_OK | MB_ICONHAND;

// One message-box call as RecordBox received it: owner, text, caption and type, with null strings
// kept as empty.
struct Box {
    HWND owner;
    std::string text;
    std::string caption;
    UINT type;
};

// A function-local static, so the vector exists before RecordBox first uses it. It is shared by
// every test, so SetUp and each table-driven case clear it before counting boxes.
std::vector<Box>& Boxes() {
    static std::vector<Box> boxes;
    return boxes;
}

// Installed through ControlsSetMessageBox in SetUp in place of a real box. It returns IDOK at
// once, so the instrument code carries on as if the user had pressed OK, and no modal window
// blocks the test.
int WINAPI RecordBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    Boxes().push_back({owner, text ? text : "", caption ? caption : "", type});
    return IDOK;
}

// Builds the bytes expected for a command: 100 NULs, then the command. The count constructor keeps
// the NULs, which a literal would cut at the first one. For example, "; 7\r\n" (5 bytes) gives 105
// bytes and "; 6 9 1\r\n" (9 bytes) gives 109.
std::string Gretag(const char* command) {
    return std::string(100, '\0') + command;
}

// The reset and reading-request writes, as they appear in InstrumentSim::Writes() for the
// kInstrumentGretagSpm55 device.
const std::string kGretagReset = Gretag("; 7\r\n");
const std::string kGretagRequest = Gretag("; 6 9 1\r\n");

// Formats Dtp22Answer(code) as lower-case hexadecimal, padded with blanks to at least four
// characters, followed by DTP22_ANSWER_COMMAND. The expected answer is built by the same function
// the instrument uses, so tests check the exchange rather than the arithmetic. snprintf cuts
// anything past 15 characters.
std::string Dtp22AnswerCommand(const unsigned char code[5]) {
    char text[16];
    std::snprintf(text, sizeof text, "%4x" DTP22_ANSWER_COMMAND, unsigned(Dtp22Answer(code)));
    return text;
}

// Counts the threads owned by this process. The snapshot lists threads of all processes, so each
// entry is filtered by owner id. dwSize must be set before Thread32First, or the walk fails. It
// returns -1 if no snapshot can be taken; tests compare counts before and after to see the reader
// thread appear (+1) and end.
int ThreadsInProcess() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return -1;
    THREADENTRY32 entry;
    entry.dwSize = sizeof entry;
    int count = 0;
    const DWORD self = GetCurrentProcessId();
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        count += entry.th32OwnerProcessID == self;
    CloseHandle(snapshot);
    return count;
}

// ---- The owner window ----

struct Notice {
    // The WM_COMMNOTIFY wParam and lParam as posted. Tests expect the port's handle and the flags
    // 4.
    WPARAM word;
    LPARAM flags;
};

struct Reading {
    double values[3];
};

// Reached through the owner window's GWLP_USERDATA. `instrument` must be set before notices
// arrive, or InstrumentOnNotify gets null. Setting `answer` false leaves notices unanswered, so a
// test can see that the reader posts no more.
struct OwnerState {
    ColorInstrument* instrument = nullptr;
    bool answer = true;  // call InstrumentOnNotify for each notice
    std::vector<Notice> notices;
    std::vector<Reading> readings;
};

// Until MakeOwner stores the state, GWLP_USERDATA is zero, so messages during window creation go
// to DefWindowProcA. Each reading starts as zeros, and it is kept only when InstrumentOnNotify
// sets `reading`, so notices without values add nothing to `readings`.
LRESULT CALLBACK OwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    OwnerState* state = reinterpret_cast<OwnerState*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (message == WM_COMMNOTIFY && state) {
        state->notices.push_back({wParam, lParam});
        if (state->answer) {
            Reading r = {{0, 0, 0}};
            int reading = 0;
            InstrumentOnNotify(window, wParam, lParam, r.values, &reading, state->instrument);
            if (reading) state->readings.push_back(r);
        }
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// The class is registered once through a static initialiser. HWND_MESSAGE makes a message-only
// window that is never shown but still takes posted messages. It belongs to the test thread, so
// WM_COMMNOTIFY posts are handled only while a test pumps.
HWND MakeOwner(OwnerState* state) {
    static ATOM atom = [] {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = OwnerProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "InstrumentTestOwner";
        return RegisterClassA(&wc);
    }();
    (void)atom;
    HWND window = CreateWindowExA(0, "InstrumentTestOwner", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    SetWindowLongPtrA(window, GWLP_USERDATA, LONG_PTR(state));
    return window;
}

// Dispatches the thread's messages until `done` or the time limit.
bool PumpUntil(const std::function<bool()>& done, DWORD ms) {
    // Unsigned subtraction of tick counts stays right across a GetTickCount wrap. `done` is
    // checked after each dispatch pass, so a message just handled counts. The 10 ms
    // MsgWaitForMultipleObjects keeps the loop from spinning, and it can overrun `ms` by about
    // that much.
    const DWORD began = GetTickCount();
    for (;;) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
        if (done()) return true;
        if (GetTickCount() - began > ms) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

// Dispatches what arrives for `ms` milliseconds.
void PumpFor(DWORD ms) {
    // `done` is never true, so this always runs the full time. Tests use it to show that nothing
    // more arrives.
    PumpUntil([] { return false; }, ms);
}

// The failing event maker: the call numbered `failAt` (from 1) fails; every event it makes is
// kept so that a test can see whether it was closed.
volatile LONG g_eventCalls = 0;

// CountingEventMaker can run on the reader thread (the fourth event in
// AReaderThreadWithoutItsEventEndsWithoutAMessage) while the test thread reads g_eventsMade, so
// pushes go through this lock. It is initialised once by a static initialiser and never deleted.
CRITICAL_SECTION* EventsLock() {
    static CRITICAL_SECTION cs;
    static bool made = [] {
        InitializeCriticalSection(&cs);
        return true;
    }();
    (void)made;
    return &cs;
}

// InterlockedIncrement numbers calls from 1, so 0 fails none. With 3, calls 1 and 2 make events,
// call 3 returns null, and g_eventsMade holds two handles.
LONG g_eventFailAt = 0;
std::vector<HANDLE> g_eventsMade;

// The failing call still advances g_eventCalls but creates nothing, so only real handles are kept
// for the later closed-handle checks.
HANDLE CountingEventMaker(BOOL manualReset, BOOL initialState) {
    const LONG call = InterlockedIncrement(&g_eventCalls);
    if (call == g_eventFailAt) return nullptr;
    HANDLE event = CreateEventA(nullptr, manualReset, initialState, nullptr);
    EnterCriticalSection(EventsLock());
    g_eventsMade.push_back(event);
    LeaveCriticalSection(EventsLock());
    return event;
}

// GetHandleInformation fails for a handle that is no longer open. Tests use this to see that each
// event made was closed.
bool HandleOpen(HANDLE handle) {
    DWORD flags = 0;
    return GetHandleInformation(handle, &flags) != FALSE;
}

class Instruments : public ::testing::Test {
protected:
    // Installs the seams for each test: recorded boxes, the simulated line's clock, and the
    // default event maker. It also makes a fresh owner window whose state is state_.
    void SetUp() override {
        ControlsSetMessageBox(RecordBox);
        InstrumentSetClock(SimClockSeconds);
        InstrumentSetEventMaker(nullptr);
        Boxes().clear();
        owner_ = MakeOwner(&state_);
        ASSERT_NE(owner_, nullptr);
    }

    // Closes any instrument a test left open (for example after a failed ASSERT) before the owner
    // window goes, since closing takes the owner. It then resets every seam, so the next test
    // starts with the defaults.
    void TearDown() override {
        if (state_.instrument) InstrumentClose(owner_, state_.instrument);
        state_.instrument = nullptr;
        DestroyWindow(owner_);
        InstrumentSetClock(nullptr);
        InstrumentSetEventMaker(nullptr);
        InstrumentSetPortOpener(nullptr);
        ControlsSetMessageBox(nullptr);
    }

    // Opens the device on COM2 and keeps it as the owner's instrument.
    ColorInstrument* Open(int deviceId) {
        // Port number 2 is what makes the instrument open "COM2", the name each test gives its
        // InstrumentSim. EXPECT rather than ASSERT lets the helper return null, for the caller to
        // assert on.
        ColorInstrument* record = nullptr;
        EXPECT_EQ(InstrumentOpen(owner_, deviceId, 2, &record, 0), 1);
        state_.instrument = record;
        return record;
    }

    // Waits until the reader thread has an event wait pending. Bytes sent after that raise an
    // event the thread sees, instead of arriving before it waits.
    ColorInstrument* OpenAndStart(int deviceId, InstrumentSim& sim) {
        ColorInstrument* record = Open(deviceId);
        if (!record) return nullptr;
        EXPECT_EQ(InstrumentStart(record), 1);
        EXPECT_TRUE(sim.WaitForReader(5000));
        return record;
    }

    void Close() {
        EXPECT_EQ(InstrumentClose(owner_, state_.instrument), 1);
        state_.instrument = nullptr;
    }

    // One notification answered on the spot, as the owner does for WM_COMMNOTIFY.
    int Notify(double values[3], int* reading) {
        // Calls the handler directly, with wParam 0 and kInstrumentNotifyData, as the owner would
        // for a post. A test can then run an exchange on its own thread, without starting the
        // reader.
        return InstrumentOnNotify(owner_, 0, kInstrumentNotifyData, values, reading, state_.instrument);
    }

    OwnerState state_;
    HWND owner_ = nullptr;
};

// ---- Texts ----

TEST(InstrumentTexts, ErrorCodeIsTheHexadecimalNumberAfterTheFirstAngleBracket) {
    // The code is the hexadecimal after the first '<' only. For example, "r0\r<1A>\r<16>\r" gives
    // 0x1A. At most ten characters are read, so "<0000000015FF>" reads "0000000015" and gives
    // 0x15. Empty, non-hex or missing digits give 0, as does null.
    const struct {
        const char* text;
        uint32_t code;
    } cases[] = {
        {"<15>\r", 0x15},
        {"<25>\r", 0x25},
        {"<00>\r", 0},
        {"r0\r<1A>\r<16>\r", 0x1A},
        {"<ff", 0xFF},               // ends at the NUL
        {"<12\r>", 0x12},            // ends at the carriage return
        {"<0000000015FF>", 0x15},    // at most ten characters
        {"no code here", 0},
        {"", 0},
        {"<>", 0},
        {"<zz>", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(InstrumentErrorCode(c.text), c.code) << c.text;
    EXPECT_EQ(InstrumentErrorCode(nullptr), 0u);
}

// a and b come out multiplied by 0.6 (10 gives 6, -20 gives -12, 100 gives 60), while L and X, Y,
// Z stay as written. The call returns 1 even when letters are missing, leaving later slots
// untouched. In the last case only the 20 characters "12345678901234567890" after L are read, and
// a 1 gives 0.6.
TEST(InstrumentTexts, LetterValuesScaleAAndBButNotXyz) {
    const double kUnset = -999;
    const struct {
        const char* text;
        int xyz;
        double values[3];
    } cases[] = {
        {" L 50.00 a 10.00 b -20.00\r\n", 0, {50, 6, -12}},
        {" L  50.00 a  10.00 b -20.00 <00>\r", 0, {50, 6, -12}},
        {" L 99.5\ra 0 b 100", 0, {99.5, 0, 60}},
        {" X 41.24 Y 21.26 Z 1.93\r", 1, {41.24, 21.26, 1.93}},
        // Stops at the first missing letter.
        {" L 50 b 3", 0, {50, kUnset, kUnset}},
        {" X 1 Y 2", 1, {1, 2, kUnset}},
        {"nothing", 0, {kUnset, kUnset, kUnset}},
        // A number is read up to the next blank or carriage return, at most 20 characters.
        {"L123456789012345678901234 a 1 b 1", 0, {12345678901234567890.0, 0.6, 0.6}},
    };
    for (const auto& c : cases) {
        double values[3] = {kUnset, kUnset, kUnset};
        EXPECT_EQ(ParseLetterValues(c.text, values, c.xyz), 1);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(values[i], c.values[i], 1e-9 * (1 + std::fabs(c.values[i]))) << c.text << " " << i;
    }
}

// ---- Opening ----

TEST_F(Instruments, EachDeviceGetsItsLineSettingsAndSetUpAndSaysGoodbyeAtClose) {
    // Per device: the baud rate, the set-up commands written at open in this order, and the
    // commands written at close. kInstrumentXrite918 alone uses 1200 baud and says goodbye with
    // "0k\r" and "1j\r".
    const struct {
        int deviceId;
        DWORD baud;
        std::vector<std::string> setup;
        std::vector<std::string> goodbye;
    } cases[] = {
        {kInstrumentGretagSpm55, 9600, {kGretagReset}, {}},
        {kInstrumentXrite918, 1200,
         {"0j\r", "1k\r", "03y\r", "od\r", "prgenabl\r", "000F1l\r", "lm\r", "v\r"}, {"0k\r", "1j\r"}},
        {kInstrumentXriteDtp22, 9600, {"CE\r", "1OK\r", "3PB\r", "0121CF\r"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.deviceId);
        InstrumentSim sim(c.deviceId, "COM2");
        // Taken before the open, so the single extra thread after start is the reader and must be
        // gone after Close.
        const int threads = ThreadsInProcess();
        ColorInstrument* record = OpenAndStart(c.deviceId, sim);
        ASSERT_NE(record, nullptr);
        EXPECT_TRUE(Boxes().empty());
        EXPECT_EQ(BusyCursorDepth(), 0);
        EXPECT_EQ(record->deviceId, c.deviceId);
        EXPECT_EQ(record->portNumber, 2);
        EXPECT_EQ(LONG(record->connected), 1);
        EXPECT_EQ(record->owner, owner_);
        const DCB dcb = sim.LastLineSettings();
        EXPECT_EQ(dcb.BaudRate, c.baud);
        EXPECT_EQ(dcb.ByteSize, 8);
        EXPECT_EQ(dcb.Parity, NOPARITY);
        EXPECT_EQ(dcb.StopBits, ONESTOPBIT);
        EXPECT_EQ(sim.Writes(), c.setup);
        EXPECT_EQ(sim.Refused918Parameters(), 0);
        EXPECT_TRUE(sim.Dtr());
        // The mask once the started reader is waiting.
        // AReaderThreadWithoutItsEventEndsWithoutAMessage sees EV_RXCHAR alone, because there the
        // thread ends before it waits.
        EXPECT_EQ(sim.EventMask(), DWORD(EV_ERR | EV_BREAK | EV_RXCHAR));
        EXPECT_EQ(GetThreadPriority(record->thread), THREAD_PRIORITY_BELOW_NORMAL);
        EXPECT_EQ(ThreadsInProcess(), threads + 1);

        // Cleared so that only the bytes written by InstrumentClose are compared with `goodbye`.
        sim.ClearWrites();
        Close();
        EXPECT_EQ(sim.Writes(), c.goodbye);
        EXPECT_FALSE(sim.IsOpen());
        EXPECT_EQ(sim.PortsAlive(), 0);
        EXPECT_FALSE(sim.Dtr());
        // The simulator ORs together the flags of every purge, so this shows that all four kinds
        // were requested at some point during close.
        EXPECT_EQ(sim.Purged(), DWORD(PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR));
        EXPECT_EQ(ThreadsInProcess(), threads);
    }
}

// The simulator answers only on its own name, so one open of "COM4" shows the port name was built
// from the number 4.
TEST_F(Instruments, OpensThePortOfTheGivenNumber) {
    InstrumentSim sim(kInstrumentGretagSpm55, "COM4");
    ColorInstrument* record = nullptr;
    ASSERT_EQ(InstrumentOpen(owner_, kInstrumentGretagSpm55, 4, &record, 0), 1);
    state_.instrument = record;
    EXPECT_EQ(sim.Opens(), 1);
    EXPECT_EQ(record->portNumber, 4);
}

// Every failure to open hands back nothing: no record, no thread, no port, no event, no memory.
TEST_F(Instruments, AFailedOpenLeavesNothingBehind) {
    enum Fault { kNone, kRefuseOpen, kRefuseMask, kRefuseLine, kSilent, kWrongPort, kEvent1, kEvent2, kEvent3 };
    const struct {
        const char* name;
        int deviceId;
        Fault fault;
        bool message;
        bool setupWritten;
        bool portOpened;
    } cases[] = {
        {"port cannot be opened", 0, kRefuseOpen, true, false, false},
        {"event mask refused", 2, kRefuseMask, true, false, true},
        {"line cannot be set", 1, kRefuseLine, true, true, true},
        {"silent Gretag", 0, kSilent, true, true, true},
        {"silent 918", 1, kSilent, true, true, true},
        {"silent DTP22", 2, kSilent, true, true, true},
        {"no such port", 2, kWrongPort, true, false, false},
        {"no read event", 0, kEvent1, false, false, false},
        {"no write event", 0, kEvent2, false, false, false},
        {"no ready event", 0, kEvent3, false, false, false},
        {"Colortron II", kInstrumentColortron, kNone, false, false, false},
        {"no device", kInstrumentNone, kNone, false, false, false},
        {"unknown device", 4, kNone, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Boxes().clear();
        // Ids outside 0..2 still need a simulator on COM2, so it is built as device 0. Those ids
        // fail before any port is opened (portOpened is false).
        InstrumentSim sim(c.deviceId < 0 || c.deviceId > 2 ? 0 : c.deviceId, "COM2");
        sim.SetRefuseOpen(c.fault == kRefuseOpen);
        sim.SetRefuseEventMask(c.fault == kRefuseMask);
        sim.SetRefuseLineSettings(c.fault == kRefuseLine);
        sim.SetSilent(c.fault == kSilent);
        g_eventCalls = 0;
        g_eventsMade.clear();
        // kEvent1..kEvent3 make the first, second or third event call fail, which the case names
        // give as the read, write and ready events. Otherwise 0 lets every call succeed.
        g_eventFailAt = c.fault == kEvent1 ? 1 : c.fault == kEvent2 ? 2 : c.fault == kEvent3 ? 3 : 0;
        InstrumentSetEventMaker(CountingEventMaker);
        const size_t blocks = QHeapLiveBlocks();
        const int threads = ThreadsInProcess();
        const long long polls = sim.Polls();

        // Preset to a non-null value, so the check below shows that InstrumentOpen writes null on
        // failure rather than leaving the argument alone.
        ColorInstrument* record = reinterpret_cast<ColorInstrument*>(1);
        // kWrongPort opens port 3, on which no simulator listens.
        EXPECT_EQ(InstrumentOpen(owner_, c.deviceId, c.fault == kWrongPort ? 3 : 2, &record, 0), 0);
        EXPECT_EQ(record, nullptr);
        // QHeapLiveBlocks unchanged means that every block allocated during the failed open was
        // freed.
        EXPECT_EQ(QHeapLiveBlocks(), blocks);
        EXPECT_EQ(ThreadsInProcess(), threads);
        EXPECT_EQ(BusyCursorDepth(), 0);
        EXPECT_EQ(sim.Opens(), c.portOpened ? 1 : 0);
        EXPECT_FALSE(sim.IsOpen());
        EXPECT_EQ(sim.PortsAlive(), 0);
        // Whether any set-up command reached the line before the failure. It is false when
        // opening, the event mask or event creation failed first.
        EXPECT_EQ(!sim.Writes().empty(), c.setupWritten);
        for (HANDLE event : g_eventsMade) EXPECT_FALSE(HandleOpen(event));
        if (c.message) {
            ASSERT_EQ(Boxes().size(), 1u);
            EXPECT_EQ(Boxes()[0].text, kNotDetected);
            EXPECT_EQ(Boxes()[0].caption, kCaption);
            EXPECT_EQ(Boxes()[0].owner, owner_);
            EXPECT_EQ(Boxes()[0].type, kWarning);
        } else {
            EXPECT_TRUE(Boxes().empty());
        }
        // A silent device had 25 tries of 500 reads each.
        if (c.fault == kSilent) {
            // Each poll is one millisecond of line time, so the probe of a silent device costs
            // 12500 polls, or 12.5 seconds of line time and none of real time.
            EXPECT_EQ(sim.Polls() - polls, 25 * 500);
        }
        InstrumentSetEventMaker(nullptr);
    }
}

// The device's first answer may come late: it counts while it comes within the 25th try.
TEST_F(Instruments, TheProbeGivesTheDeviceTwentyFiveTries) {
    // The poll at which the answer arrives. 24*500+1 is the first poll of the 25th try, 25*500 its
    // last, and 25*500+1 the first poll after the probe has given up.
    const struct {
        long long answerAtPoll;
        bool connected;
    } cases[] = {{1, true}, {24 * 500 + 1, true}, {25 * 500, true}, {25 * 500 + 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answerAtPoll);
        Boxes().clear();
        InstrumentSim sim(kInstrumentGretagSpm55, "COM2");
        sim.SetSilent(true);
        // A silent device answers no command, but bytes scheduled with Send still arrive when the
        // line's time reaches the delay; one poll is one millisecond. ": 7 0 0\r\n" is the reply
        // the GretagStatusLines table names as the answer to a reset.
        sim.Send(": 7 0 0\r\n", c.answerAtPoll);
        ColorInstrument* record = nullptr;
        EXPECT_EQ(InstrumentOpen(owner_, kInstrumentGretagSpm55, 2, &record, 0), c.connected ? 1 : 0);
        EXPECT_EQ(record != nullptr, c.connected);
        EXPECT_EQ(Boxes().size(), c.connected ? 0u : 1u);
        if (record) {
            // state_.instrument is never set here, so TearDown would not close this record.
            EXPECT_EQ(InstrumentClose(owner_, record), 1);
        }
        EXPECT_FALSE(sim.IsOpen());
    }
}

// ---- The reader thread ----

TEST_F(Instruments, AMeasurementReachesTheOwnerAsLab) {
    // Expected a and b are 0.6 times what the device reports. For example, 127.5 gives 76.5, -128
    // gives -76.8 and -0.5 gives -0.3; L passes unchanged.
    const struct {
        int deviceId;
        double reading[3];
        double expected[3];
    } cases[] = {
        {kInstrumentGretagSpm55, {50, 10, -20}, {50, 6, -12}},
        {kInstrumentXrite918, {50, 10, -20}, {50, 6, -12}},
        {kInstrumentXriteDtp22, {50, 10, -20}, {50, 6, -12}},
        {kInstrumentGretagSpm55, {1, -100, 100}, {1, -60, 60}},
        {kInstrumentXrite918, {97.25, 0, -0.5}, {97.25, 0, -0.3}},
        {kInstrumentXriteDtp22, {0, 127.5, -128}, {0, 76.5, -76.8}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.deviceId);
        Boxes().clear();
        state_.notices.clear();
        state_.readings.clear();
        InstrumentSim sim(c.deviceId, "COM2");
        sim.SetReading(c.reading[0], c.reading[1], c.reading[2]);
        ASSERT_NE(OpenAndStart(c.deviceId, sim), nullptr);
        sim.PressButton();
        // The reading travels the whole path: simulated bytes, the reader thread, a WM_COMMNOTIFY
        // post, OwnerProc, then InstrumentOnNotify.
        ASSERT_TRUE(PumpUntil([&] { return !state_.readings.empty(); }, 10000));
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(state_.readings[0].values[i], c.expected[i], 1e-9);
        ASSERT_FALSE(state_.notices.empty());
        EXPECT_EQ(state_.notices[0].word, WPARAM(sim.PortHandle()));
        EXPECT_EQ(state_.notices[0].flags, LPARAM(4));
        EXPECT_TRUE(Boxes().empty());
        EXPECT_EQ(BusyCursorDepth(), 0);
        // The device's later chatter (the answer to an acknowledgement) brings no second reading.
        PumpFor(100);
        EXPECT_EQ(state_.readings.size(), 1u);
        Close();
    }
}

// The thread posts again only after the owner has answered the notification before.
TEST_F(Instruments, AtMostOneNotificationIsOutstanding) {
    InstrumentSim sim(kInstrumentXriteDtp22, "COM2");
    ASSERT_NE(OpenAndStart(kInstrumentXriteDtp22, sim), nullptr);
    // OwnerProc now records notices without calling InstrumentOnNotify, so the first stays
    // outstanding.
    state_.answer = false;
    sim.Send("<00>\r");
    ASSERT_TRUE(PumpUntil([&] { return state_.notices.size() == 1; }, 5000));
    sim.Send("<00>\r");
    // Sleep lets the second and third sends arrive separately, each able to raise a port event
    // while the first notice is unanswered.
    Sleep(50);
    sim.Send("<00>\r");
    PumpFor(300);
    EXPECT_EQ(state_.notices.size(), 1u);
    // Answered: the data queued meanwhile brings one more notification, then none while that
    // one is unanswered.
    int reading = 0;
    // Answers the first notice by hand. With no reading in "<00>\r", null values are accepted.
    EXPECT_EQ(Notify(nullptr, &reading), 1);
    ASSERT_TRUE(PumpUntil([&] { return state_.notices.size() == 2; }, 5000));
    PumpFor(200);
    EXPECT_EQ(state_.notices.size(), 2u);
}

// ---- The Gretag SPM55 ----

TEST_F(Instruments, GretagStatusLines) {
    // The status line decides what is written. A third number of 9 after 1 or 2 brings the reading
    // request and then the reset. 0 4 and 1 4 bring the reset only, and 2 4 nothing. Two XON bytes
    // bring a reset, one does not. An empty line gives result 0.
    const struct {
        const char* name;
        std::string line;
        std::string rest;  // sent later, during the wait for the line's end
        bool reading;
        std::vector<std::string> written;
        int result;
    } cases[] = {
        {"key on a sample: 18, 1, 9", ": 18 1 9\r\n", "", true, {kGretagRequest, kGretagReset}, 1},
        {"key on a sample: 18, 2, 9", ": 18 2 9\r\n", "", true, {kGretagRequest, kGretagReset}, 1},
        {"18, 0, 4", ": 18 0 4\r\n", "", false, {kGretagReset}, 1},
        {"18, 1, 4", ": 18 1 4\r\n", "", false, {kGretagReset}, 1},
        {"18, 2, 4", ": 18 2 4\r\n", "", false, {}, 1},
        {"answer to a reset", ": 7 0 0\r\n", "", false, {}, 1},
        {"two XON", "\x11\x11", "", false, {kGretagReset}, 1},
        {"one XON", "\x11", "", false, {}, 1},
        {"line in two parts", ": 18 1", " 9\r\n", true, {kGretagRequest, kGretagReset}, 1},
        {"nothing", "", "", false, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Boxes().clear();
        InstrumentSim sim(kInstrumentGretagSpm55, "COM2");
        ASSERT_NE(Open(kInstrumentGretagSpm55), nullptr);
        sim.ClearWrites();
        sim.Send(c.line);
        // Arrives 2000 ms of line time later, while the handler waits for the line's end, so the
        // two parts make one line.
        if (!c.rest.empty()) sim.Send(c.rest, 2000);
        double values[3] = {-1, -1, -1};
        // Preset to 7, so the check sees the handler write 0 when there is no reading.
        int reading = 7;
        EXPECT_EQ(Notify(values, &reading), c.result);
        EXPECT_EQ(reading, c.reading ? 1 : 0);
        if (reading) {
            // Without SetReading the device's reading yields 50, 6 and -12, with a and b already
            // scaled.
            EXPECT_DOUBLE_EQ(values[0], 50);
            EXPECT_DOUBLE_EQ(values[1], 6);
            EXPECT_DOUBLE_EQ(values[2], -12);
        }
        EXPECT_EQ(sim.Writes(), c.written);
        EXPECT_TRUE(Boxes().empty());
        EXPECT_EQ(BusyCursorDepth(), 0);
        Close();
    }
}

// The exact bytes of the Gretag's commands: 100 NULs before each, 105 and 109 bytes.
TEST_F(Instruments, GretagCommandsComeAfterOneHundredNuls) {
    InstrumentSim sim(kInstrumentGretagSpm55, "COM2");
    ASSERT_NE(Open(kInstrumentGretagSpm55), nullptr);
    sim.ClearWrites();
    sim.PressButton();
    int reading = 0;
    // No reader thread was started, so the whole press exchange runs inside this one direct
    // notification.
    EXPECT_EQ(Notify(nullptr, &reading), 1);
    EXPECT_EQ(reading, 1);
    const std::vector<std::string> writes = sim.Writes();
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].size(), 109u);
    EXPECT_EQ(writes[0].substr(0, 100), std::string(100, '\0'));
    EXPECT_EQ(writes[0].substr(100), "; 6 9 1\r\n");
    EXPECT_EQ(writes[1].size(), 105u);
    EXPECT_EQ(writes[1].substr(0, 100), std::string(100, '\0'));
    EXPECT_EQ(writes[1].substr(100), "; 7\r\n");
}

// ---- Replies without their values ----

// Where the device owes values, a reply without them, or one that never ends, is reported after
// at most five seconds of waiting.
TEST_F(Instruments, AReplyWithoutItsValuesShowsTheReadMessage) {
    // Only the cut-off replies lack a line end, so only they make the handler wait its full five
    // seconds. Complete lines without values fail at once.
    const struct {
        const char* name;
        int deviceId;
        std::string gretagReply;
        std::string xrite918Line;
        std::string dtp22Reading;
        bool waitsFiveSeconds;
    } cases[] = {
        {"Gretag reply cut off", 0, ": 6 9 1 50.00 10.00", "", "", true},
        {"Gretag reply that is no reading", 0, ": 6 3 1\r\n", "", "", false},
        {"Gretag reading without numbers", 0, ": 6 9 4\r\n", "", "", false},
        {"918 line cut off", 1, "", " L 50.00 a 10.0", "", true},
        {"918 line without values", 1, "", " E03\r\n", "", false},
        {"DTP22 reading cut off", 2, "", "", " L 50.00 a 10.00", true},
        {"DTP22 reading without values", 2, "", "", "<00>\r", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Boxes().clear();
        InstrumentSim sim(c.deviceId, "COM2");
        sim.SetGretagRequestReply(c.gretagReply);
        sim.SetXrite918ReadingLine(c.xrite918Line);
        sim.SetDtp22ReadingReply(c.dtp22Reading);
        ASSERT_NE(Open(c.deviceId), nullptr);
        sim.PressButton();
        // Measured in line time, which advances only as the instrument polls, so the wait costs no
        // real time.
        const long long began = SimNowMs();
        double values[3] = {-1, -1, -1};
        int reading = 7;
        EXPECT_EQ(Notify(values, &reading), 1);
        const long long took = SimNowMs() - began;
        EXPECT_EQ(reading, 0);
        EXPECT_EQ(values[0], -1);
        ASSERT_EQ(Boxes().size(), 1u);
        EXPECT_EQ(Boxes()[0].text, kUnreadable);
        EXPECT_EQ(Boxes()[0].caption, kCaption);
        EXPECT_EQ(Boxes()[0].type, kWarning);
        EXPECT_EQ(Boxes()[0].owner, owner_);
        // Five seconds of the clock in whole seconds: more than four, at most five, after the
        // first reads (and the 918's measurement time).
        if (c.waitsFiveSeconds) {
            EXPECT_GT(took, 4000);
            EXPECT_LE(took, 500 + 1000 + 5000 + 10);
        } else {
            EXPECT_LT(took, 4000);
        }
        EXPECT_EQ(BusyCursorDepth(), 0);
        Close();
    }
}

// ---- The X-Rite 918 ----

TEST_F(Instruments, Xrite918Replies) {
    // Each entry is bytes and their delay in ms of line time. "k4\r" is the key line announcing a
    // reading, and other lines give result 1 with no reading.
    const struct {
        const char* name;
        std::vector<std::pair<std::string, long long>> sent;
        int result;
        bool reading;
        double values[3];
    } cases[] = {
        {"key line, then the reading", {{"k4\r", 0}, {" L 50.00 a 10.00 b -20.00\r\n", 800}}, 1, true, {50, 6, -12}},
        {"key line and reading together", {{"k4\r L 50.00 a 10.00 b -20.00\r\n", 0}}, 1, true, {50, 6, -12}},
        {"key line in two parts", {{"k", 0}, {"4\r", 700}, {" L 1 a 1 b 1\r", 1400}}, 1, true, {1, 0.6, 0.6}},
        {"version line", {{"X-Rite 918 V2.10\r\n", 0}}, 1, false, {0, 0, 0}},
        {"other key", {{"k3\r", 0}}, 1, false, {0, 0, 0}},
        {"nothing", {}, 0, false, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Boxes().clear();
        InstrumentSim sim(kInstrumentXrite918, "COM2");
        ASSERT_NE(Open(kInstrumentXrite918), nullptr);
        for (const auto& s : c.sent) sim.Send(s.first, s.second);
        double values[3] = {0, 0, 0};
        int reading = 7;
        EXPECT_EQ(Notify(values, &reading), c.result);
        EXPECT_EQ(reading, c.reading ? 1 : 0);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(values[i], c.values[i], 1e-9);
        EXPECT_TRUE(Boxes().empty());
        EXPECT_EQ(BusyCursorDepth(), 0);
        Close();
    }
}

// ---- The X-Rite DTP22 ----

TEST_F(Instruments, Dtp22MeasuresAfterItsPasswordExchange) {
    const unsigned char codes[][5] = {{0x3A, 0x7F, 0x0C, 0x91, 0xE2}, {0, 0, 0, 0, 0}, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
    for (const auto& code : codes) {
        Boxes().clear();
        InstrumentSim sim(kInstrumentXriteDtp22, "COM2");
        sim.SetDtp22Code(code);
        ASSERT_NE(Open(kInstrumentXriteDtp22), nullptr);
        sim.ClearWrites();
        sim.PressButton();
        double values[3] = {0, 0, 0};
        int reading = 0;
        EXPECT_EQ(Notify(values, &reading), 1);
        EXPECT_EQ(reading, 1);
        EXPECT_DOUBLE_EQ(values[0], 50);
        EXPECT_DOUBLE_EQ(values[1], 6);
        EXPECT_DOUBLE_EQ(values[2], -12);
        const std::string answer = Dtp22AnswerCommand(code);
        EXPECT_EQ(answer.size(), 7u);
        // The exchange in order: the code request, the answer to the device's code, then "0SR\r"
        // for the reading.
        EXPECT_EQ(sim.Writes(), (std::vector<std::string>{DTP22_CODE_REQUEST, answer, "0SR\r"}));
        EXPECT_TRUE(Boxes().empty());
        Close();
    }
}

// A device error code brings its message and a "CE\r" acknowledgement. "<00>\r" brings neither. A
// refused password shows its message but is not acknowledged, and no reading is asked for.
TEST_F(Instruments, Dtp22ErrorsAndRefusals) {
    const struct {
        const char* name;
        std::vector<std::pair<std::string, long long>> sent;
        bool press;
        bool reject;
        const char* message;
        UINT type;
        std::vector<std::string> written;
    } cases[] = {
        {"calibration error 15", {{"<15>\r", 0}}, false, false, kCalibration, kWarning, {"CE\r"}},
        {"calibration error 12", {{"<12>\r", 0}}, false, false, kCalibration, kWarning, {"CE\r"}},
        {"error 25", {{"<25>\r", 0}}, false, false, kUnreadable, kWarning, {"CE\r"}},
        {"error 14", {{"<14>\r", 0}}, false, false, kUnreadable, kError, {"CE\r"}},
        {"no error", {{"<00>\r", 0}}, false, false, nullptr, 0, {}},
        {"error during the measurement", {{"k0\r", 0}, {"<16>\r", 300}}, false, false, kCalibration, kWarning, {"CE\r"}},
        {"password refused", {}, true, true, kPassword, kWarning, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Boxes().clear();
        InstrumentSim sim(kInstrumentXriteDtp22, "COM2");
        sim.SetDtp22RejectAnswers(c.reject);
        ASSERT_NE(Open(kInstrumentXriteDtp22), nullptr);
        sim.ClearWrites();
        for (const auto& s : c.sent) sim.Send(s.first, s.second);
        if (c.press) sim.PressButton();
        int reading = 7;
        EXPECT_EQ(Notify(nullptr, &reading), 1);
        EXPECT_EQ(reading, 0);
        if (c.message) {
            ASSERT_EQ(Boxes().size(), 1u);
            EXPECT_EQ(Boxes()[0].text, c.message);
            EXPECT_EQ(Boxes()[0].caption, kCaption);
            EXPECT_EQ(Boxes()[0].type, c.type);
        } else {
            EXPECT_TRUE(Boxes().empty());
        }
        std::vector<std::string> writes = sim.Writes();
        if (c.reject) {
            // Refused: the code request and the answer, and no request for the reading.
            ASSERT_EQ(writes.size(), 2u);
            EXPECT_EQ(writes[0], DTP22_CODE_REQUEST);
            EXPECT_EQ(writes[1].size(), 7u);
        } else {
            EXPECT_EQ(writes, c.written);
        }
        EXPECT_EQ(BusyCursorDepth(), 0);
        Close();
    }
}

// Calls InstrumentReportError directly. Codes 0x12, 0x13 and 0x15 to 0x17 give the calibration
// warning; 0x14, 0x18 and 0x1FF the read message as an error; 0x25 the read message as a warning;
// 0 nothing. Each message is followed by exactly one "CE\r".
TEST_F(Instruments, DeviceErrorCodesShowTheirMessageAndAreAcknowledged) {
    const struct {
        uint32_t code;
        const char* message;
        UINT type;
    } cases[] = {
        {0, nullptr, 0},
        {0x12, kCalibration, kWarning},
        {0x13, kCalibration, kWarning},
        {0x15, kCalibration, kWarning},
        {0x16, kCalibration, kWarning},
        {0x17, kCalibration, kWarning},
        {0x14, kUnreadable, kError},
        {0x18, kUnreadable, kError},
        {0x25, kUnreadable, kWarning},
        {0x1FF, kUnreadable, kError},
    };
    InstrumentSim sim(kInstrumentXriteDtp22, "COM2");
    ColorInstrument* record = Open(kInstrumentXriteDtp22);
    ASSERT_NE(record, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        Boxes().clear();
        sim.ClearWrites();
        InstrumentReportError(owner_, record, c.code);
        if (c.message) {
            ASSERT_EQ(Boxes().size(), 1u);
            EXPECT_EQ(Boxes()[0].text, c.message);
            EXPECT_EQ(Boxes()[0].caption, kCaption);
            EXPECT_EQ(Boxes()[0].owner, owner_);
            EXPECT_EQ(Boxes()[0].type, c.type);
            EXPECT_EQ(sim.Writes(), std::vector<std::string>{"CE\r"});
        } else {
            EXPECT_TRUE(Boxes().empty());
            EXPECT_TRUE(sim.Writes().empty());
        }
    }
}

// A null record, or flags other than 4, makes InstrumentOnNotify return 0 without reading the
// port: the poll count stays put and the only write is the reset from set-up. InstrumentClose with
// null returns 0, and TearDown closes the real record.
TEST_F(Instruments, NotificationsThatAreNotForAnOpenSerialInstrument) {
    InstrumentSim sim(kInstrumentGretagSpm55, "COM2");
    ColorInstrument* record = Open(kInstrumentGretagSpm55);
    ASSERT_NE(record, nullptr);
    sim.Send(": 18 1 9\r\n");
    const long long polls = sim.Polls();
    const struct {
        ColorInstrument* record;
        LPARAM flags;
    } cases[] = {{nullptr, 4}, {record, 0}, {record, 1}, {record, 0x10}};
    for (const auto& c : cases) {
        int reading = 7;
        EXPECT_EQ(InstrumentOnNotify(owner_, 0, c.flags, nullptr, &reading, c.record), 0);
        EXPECT_EQ(reading, 0);
    }
    EXPECT_EQ(sim.Polls(), polls);
    EXPECT_TRUE(sim.Writes().size() == 1u);
    EXPECT_EQ(InstrumentClose(owner_, nullptr), 0);
}

// ---- Faults of the old code, mended ----

struct CloseJob {
    HWND owner;
    ColorInstrument* record;
    int result;
};

// Closing runs on its own thread, so a close that never returns shows as a wait timeout instead of
// stalling the whole test run.
DWORD WINAPI CloseOnThread(void* param) {
    CloseJob* job = static_cast<CloseJob*>(param);
    job->result = InstrumentClose(job->owner, job->record);
    return 0;
}

// An instrument opened and closed without being started: its thread never ran, and closing
// used to wait for it for ever.
TEST_F(Instruments, ClosingAnInstrumentThatWasNeverStartedEndsItsThread) {
    for (int deviceId : {kInstrumentGretagSpm55, kInstrumentXrite918, kInstrumentXriteDtp22}) {
        SCOPED_TRACE(deviceId);
        InstrumentSim sim(deviceId, "COM2");
        const int threads = ThreadsInProcess();
        const size_t blocks = QHeapLiveBlocks();
        ColorInstrument* record = nullptr;
        ASSERT_EQ(InstrumentOpen(owner_, deviceId, 2, &record, 0), 1);
        EXPECT_EQ(ThreadsInProcess(), threads + 1);
        CloseJob job = {owner_, record, -1};
        HANDLE closer = CreateThread(nullptr, 0, CloseOnThread, &job, 0, nullptr);
        ASSERT_NE(closer, nullptr);
        // Five seconds of real time are allowed, far more than a close needs when the reader ends.
        const DWORD waited = WaitForSingleObject(closer, 5000);
        ASSERT_EQ(waited, WAIT_OBJECT_0) << "closing hangs";
        CloseHandle(closer);
        EXPECT_EQ(job.result, 1);
        EXPECT_EQ(ThreadsInProcess(), threads);
        EXPECT_EQ(QHeapLiveBlocks(), blocks);
        EXPECT_FALSE(sim.IsOpen());
        EXPECT_EQ(sim.PortsAlive(), 0);
    }
}

// A read or write that does not end within a second is cancelled before the call returns, so
// that the port never writes into a buffer its caller has given up.
TEST_F(Instruments, ATransferThatTimesOutIsCancelledBeforeTheCallReturns) {
    // Both directions are checked against one DTP22 record each, with the line stalled so that the
    // transfer never ends on its own.
    for (bool write : {true, false}) {
        SCOPED_TRACE(write ? "write" : "read");
        InstrumentSim sim(kInstrumentXriteDtp22, "COM2");
        ColorInstrument* record = Open(kInstrumentXriteDtp22);
        ASSERT_NE(record, nullptr);
        char buffer[16] = {};
        const DWORD began = GetTickCount();
        if (write) {
            sim.SetStallWrites(true);
            // A timed-out write reports 0 bytes. `took` is real time, since GetTickCount does not
            // follow the simulated clock.
            EXPECT_EQ(SerialWrite(record, "CE\r", 3), 0u);
        } else {
            // Queued bytes make the read start before the stall holds it.
            sim.Send("<00>\r");
            sim.SetStallReads(true);
            EXPECT_EQ(SerialRead(record, buffer, sizeof buffer), 0u);
        }
        const DWORD took = GetTickCount() - began;
        EXPECT_GE(took, 900u);
        EXPECT_EQ(sim.PendingTransfers(), 0);
        EXPECT_EQ(sim.CancelledTransfers(), 1);
        // Lifted before Close, so that the transfers made while closing can end.
        sim.SetStallWrites(false);
        sim.SetStallReads(false);
        Close();
    }
}

// A communication error shows nothing: it is cleared and the reading goes on.
TEST_F(Instruments, ACommunicationErrorIsClearedAndReadingGoesOn) {
    InstrumentSim sim(kInstrumentXriteDtp22, "COM2");
    ASSERT_NE(OpenAndStart(kInstrumentXriteDtp22, sim), nullptr);
    sim.ClearWrites();
    // Raised before the press, so the reader's next poll reports them. PendingErrors of 0
    // afterwards shows that a poll cleared them, and the reading still arrives.
    sim.RaiseErrors(CE_FRAME | CE_OVERRUN);
    sim.PressButton();
    ASSERT_TRUE(PumpUntil([&] { return !state_.readings.empty(); }, 10000));
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(sim.PendingErrors(), 0u);
    EXPECT_DOUBLE_EQ(state_.readings[0].values[0], 50);
}

// A reader thread that cannot make its event ends, quietly, and the instrument still closes.
TEST_F(Instruments, AReaderThreadWithoutItsEventEndsWithoutAMessage) {
    InstrumentSim sim(kInstrumentGretagSpm55, "COM2");
    g_eventCalls = 0;
    g_eventsMade.clear();
    g_eventFailAt = 4;  // the read, write and ready events succeed; the thread's own fails
    InstrumentSetEventMaker(CountingEventMaker);
    const int threads = ThreadsInProcess();
    ColorInstrument* record = Open(kInstrumentGretagSpm55);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(InstrumentStart(record), 1);
    const DWORD began = GetTickCount();
    while (record->threadId && GetTickCount() - began < 5000) Sleep(1);
    EXPECT_EQ(DWORD(record->threadId), 0u);
    // Exactly four calls: the three events made by the open, then the reader's, which failed.
    EXPECT_EQ(LONG(g_eventCalls), 4);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(sim.EventMask(), DWORD(EV_RXCHAR));  // the thread never waited on the port
    Close();
    EXPECT_EQ(ThreadsInProcess(), threads);
    EXPECT_FALSE(sim.IsOpen());
    // The three events made before the failure must all be closed once the instrument is closed.
    for (HANDLE event : g_eventsMade) EXPECT_FALSE(HandleOpen(event));
}

}  // namespace
