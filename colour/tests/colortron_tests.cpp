// The Colortron II through the doubles of its two libraries: starting the driver, opening and
// sharing devices by port, notifications from the driver's thread, readings and messages, the
// missing-library paths, and letting the driver go when the colour library stops.
#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <string>
#include <vector>

#include "colortron_fixture.h"
#include "controls/config.h"
#include "controls/ctlinit.h"
#include "instrument.h"
#include "instrument_colortron.h"

namespace {

// These texts must match what the library shows exactly, including the double spaces and the
// embedded line breaks.
const char kMissing[] =
    "The DLL's cddriver.dll and ctcolor.dll are both required for the Colortron II,\n and at least one could not be "
    "found.";
const char kNotDetected[] =
    "Color Manager was unable to detect the selected device.  \n Please check that the correct device has been "
    "selected, \n and that connections are in order.";
const char kUnreadable[] = "Color Manager was unable to read the measurement.  Please try again.";
const char kDeviceError[] = "An unspecified device error occurred with the Colortron II";
const char kCaption[] = "Quendal Color Manager";
// Every message box the tests check carries this type and kCaption.
const UINT kWarning = MB_OK | MB_ICONEXCLAMATION;

std::vector<std::string> Texts() {
    std::vector<std::string> texts;
    for (const RecordedBox& box : RecordedBoxes()) texts.push_back(box.text);
    return texts;
}

// Lower-case hexadecimal without a prefix, the form the doubles' log gives window handles in.
std::string Hex(uintptr_t value) {
    char text[32];
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(value));
    return text;
}

class Colortron : public ColortronTest {
protected:
    void SetUp() override {
        ColortronTest::SetUp();
        // Every test in this suite begins with the full driver double and the colour double
        // installed.
        InstallDoubles();
    }
    // No message owner and a zero last argument; the missing-libraries test shows that this form
    // stays silent.
    void Start() { ASSERT_EQ(ColortronStart(nullptr, context_, 0), 1); }
    // Waits until the window holds `count` notices.
    static bool Await(NoticeWindow& w, size_t count) {
        // Counts are cumulative, so each wait names the total number of notices expected so far,
        // not the new ones.
        return PumpUntil([&] { return w.notices.size() >= count; }, 5000);
    }
};

// ---- Starting and opening ----

TEST_F(Colortron, TheDriverStartsOnceAndADeviceIsSetUpInTheHighestFreeSlot) {
    ASSERT_EQ(ColortronStart(nullptr, context_, 0), 1);
    // A second start still returns 1 but must not reach CdInit again.
    ASSERT_EQ(ColortronStart(nullptr, context_, 0), 1);
    const auto init = LogOf("CdInit");
    ASSERT_EQ(init.size(), 1u) << "once only";
    // The window handed to CdInit is context_, the fixture's message-only window, not any owner.
    EXPECT_EQ(init[0].Arg("window"), Hex(uintptr_t(context_)));
    EXPECT_TRUE(ColortronStarted());

    NoticeWindow owner;
    ClearLog();
    // Port 2 lands in slot 3, the highest, because no slot is taken yet; the device handle is the
    // double's base plus the port, 2.
    ASSERT_EQ(owner.Open(2, 0), 1);
    ColorInstrument* record = owner.instrument;
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->vendorSlot, 3);
    EXPECT_EQ(record->vendorDevice, uintptr_t(kColortronDoubleDeviceBase + 2));
    EXPECT_EQ(Entries(), (std::vector<std::string>{"CdOpen", "CdFlush", "CdSetMeasurementParameters",
                                                   "CdSetNotificationFunction", "CdSetFootMode"}));
    EXPECT_EQ(LogOf("CdOpen")[0].Arg("port"), "2");
    const LogLine params = LogOf("CdSetMeasurementParameters")[0];
    // The arguments are joined to check all three at once: first and second both 0, and mode 32.
    EXPECT_EQ(params.Arg("first") + params.Arg("second") + "," + params.Arg("mode"), "00,32");
    EXPECT_EQ(LogOf("CdSetNotificationFunction")[0].Arg("slot"), "3");
    EXPECT_EQ(LogOf("CdSetFootMode")[0].Arg("mode"), "49");
    const ColortronSlot* slot = ColortronSlotAt(3);
    EXPECT_EQ(slot->open, 1);
    EXPECT_EQ(slot->port, 2);
    EXPECT_EQ(slot->owner, owner.window);
    EXPECT_EQ(slot->active, 0) << "inactive until the instrument starts";
    // The double's own record agrees that port 2 was registered under slot 3.
    EXPECT_EQ(DeviceSlot(2), 3);

    ClearLog();
    ASSERT_EQ(InstrumentStart(record), 1);
    EXPECT_EQ(ColortronSlotAt(3)->active, 1);
    EXPECT_EQ(Entries(), std::vector<std::string>{"CdActivate"});
    // After InstrumentStart, the double's state holds its open, active and notify-set bits
    // together.
    EXPECT_EQ(DeviceState(2), kColortronDoubleOpen | kColortronDoubleActive | kColortronDoubleNotifySet);
    EXPECT_TRUE(RecordedBoxes().empty());

    // Closing deactivates and unregisters; the slot stays open for the next window on the port.
    ClearLog();
    owner.Close();
    EXPECT_EQ(Entries(), std::vector<std::string>{"CdDeactivate"});
    EXPECT_EQ(ColortronSlotAt(3)->open, 1);
    EXPECT_EQ(ColortronSlotAt(3)->active, 0);
    NoticeWindow next;
    ClearLog();
    // Reopening on the same port reuses slot 3 without another CdOpen.
    ASSERT_EQ(next.Open(2, 0), 1);
    EXPECT_TRUE(LogOf("CdOpen").empty());
    EXPECT_EQ(next.instrument->vendorSlot, 3);
}

TEST_F(Colortron, SlotsFillFromTheTopAndAFifthPortFindsNone) {
    // Five port names are given, so the double has a fifth port, yet the fifth open still fails.
    SetPorts("A,B,C,D,E");
    Start();
    NoticeWindow windows[5];
    for (int port = 1; port <= 4; ++port) {
        ASSERT_EQ(windows[port - 1].Open(port, 0), 1) << port;
        // Ports 1 to 4 take slots 3, 2, 1 and 0 in turn: port 1 gets 4 - 1 = 3, and port 4 gets 0.
        EXPECT_EQ(windows[port - 1].instrument->vendorSlot, 4 - port);
    }
    ClearLog();
    // With every slot in use, the open fails quietly: no CdOpen is tried and no message is shown.
    EXPECT_EQ(windows[4].Open(5, 0), 0);
    EXPECT_EQ(windows[4].instrument, nullptr);
    EXPECT_TRUE(LogOf("CdOpen").empty());
    EXPECT_TRUE(RecordedBoxes().empty());
}

TEST_F(Colortron, ADeviceThatWillNotOpenOrSetUpLeavesItsSlotFree) {
    Start();
    NoticeWindow owner;
    RefuseCalls("CdOpen");
    EXPECT_EQ(owner.Open(1, 0), 0);
    EXPECT_EQ(owner.instrument, nullptr);
    ASSERT_EQ(RecordedBoxes().size(), 1u);
    EXPECT_EQ(RecordedBoxes()[0].text, kNotDetected);
    // The not-detected message has no owner window, unlike the messages that come from
    // notifications.
    EXPECT_EQ(RecordedBoxes()[0].owner, nullptr);
    EXPECT_EQ(RecordedBoxes()[0].caption, kCaption);
    EXPECT_EQ(RecordedBoxes()[0].type, kWarning);

    for (const char* refused : {"CdFlush", "CdSetMeasurementParameters", "CdSetNotificationFunction", "CdSetFootMode"}) {
        SCOPED_TRACE(refused);
        // Each pass overwrites the variable, so only this one call is refused while CdOpen works
        // again.
        RefuseCalls(refused);
        ClearLog();
        EXPECT_EQ(owner.Open(1, 0), 0);
        // The device opened before the refused step is closed again, and no slot stays marked
        // open.
        EXPECT_EQ(LogOf("CdClose").size(), 1u) << "the opened device is closed again";
        EXPECT_EQ(DeviceState(1), 0);
        for (int i = 0; i < kColortronSlots; ++i) EXPECT_EQ(ColortronSlotAt(i)->open, 0);
    }
    RefuseCalls(nullptr);
    // With nothing refused, the open lands in slot 3, which shows that the failed attempts used up
    // no slot.
    EXPECT_EQ(owner.Open(1, 0), 1);
    EXPECT_EQ(owner.instrument->vendorSlot, 3);
}

TEST_F(Colortron, PortListRecordsBindTheLibrariesWithoutOpeningADevice) {
    Start();
    ColorInstrument record = {};
    record.deviceId = kInstrumentColortron;
    // The port-list number binds both libraries and the vendor table but opens nothing: vendorSlot
    // stays -1 and no driver entry is logged.
    record.portNumber = kColortronListPorts;
    ClearLog();
    ASSERT_EQ(ColortronOpen(nullptr, &record, 1), 1);
    EXPECT_NE(record.driverLibrary, nullptr);
    EXPECT_NE(record.colourLibrary, nullptr);
    EXPECT_NE(record.vendor.CdCountPorts, nullptr);
    EXPECT_EQ(record.vendorSlot, -1);
    EXPECT_TRUE(Entries().empty());
    EXPECT_EQ(ColortronClose(&record), 1);
    EXPECT_EQ(record.driverLibrary, nullptr);
    EXPECT_EQ(record.colourLibrary, nullptr);
    EXPECT_TRUE(Entries().empty());

    record.portNumber = 0;
    // Port 0 and a null record are both turned away.
    EXPECT_EQ(ColortronOpen(nullptr, &record, 1), 0);
    EXPECT_EQ(ColortronOpen(nullptr, nullptr, 1), 0);
}

// ---- Notifications and readings ----

TEST_F(Colortron, AMeasurementComesFromTheDriversThreadAndReachesTheOwnerAsLab) {
    Start();
    NoticeWindow owner;
    ASSERT_EQ(owner.Open(1, 0), 1);
    ASSERT_EQ(InstrumentStart(owner.instrument), 1);
    SetReading(62.5f, 20.0f, -35.0f);

    // The value 7 goes out with the word and comes back as the notice's LPARAM. A started
    // measurement raises the busy cursor to depth 1.
    ASSERT_EQ(Notify(1, kCdNotifyMeasurementStarted, 7), 1);
    ASSERT_TRUE(Await(owner, 1));
    EXPECT_EQ(owner.notices[0].word, WPARAM(kCdNotifyMeasurementStarted));
    EXPECT_EQ(owner.notices[0].value, 7);
    EXPECT_EQ(ColortronMeasuring(), 1);
    EXPECT_EQ(BusyCursorDepth(), 1);

    ASSERT_EQ(Notify(1, kCdNotifyMeasurementReady), 1);
    ASSERT_TRUE(Await(owner, 2));
    ASSERT_EQ(owner.readings.size(), 1u);
    EXPECT_NEAR(owner.readings[0].values[0], 62.5, 1e-3);
    // The expected a and b are 0.6 times the values set (20 becomes 12, -35 becomes -21), while L
    // stays 62.5. The logged ClSpectrumToXYZ and ClXYZToLab calls show that the reading went
    // through the conversions.
    EXPECT_NEAR(owner.readings[0].values[1], 12.0, 1e-3);
    EXPECT_NEAR(owner.readings[0].values[2], -21.0, 1e-3);
    EXPECT_EQ(ColortronMeasuring(), 0);
    EXPECT_EQ(BusyCursorDepth(), 0);
    EXPECT_TRUE(RecordedBoxes().empty());

    // The driver's thread calls; the conversions run on the window's.
    const auto notify = LogOf("notify");
    ASSERT_EQ(notify.size(), 2u);
    // The notify callback runs on a thread other than the test's, while ClXYZToLab is logged on
    // the test's own thread, the one pumping the owner's messages.
    EXPECT_NE(notify[0].thread, GetCurrentThreadId());
    EXPECT_EQ(notify[0].Arg("slot"), "3");
    const auto toXyz = LogOf("ClSpectrumToXYZ");
    const auto toLab = LogOf("ClXYZToLab");
    ASSERT_EQ(toXyz.size(), 1u);
    ASSERT_EQ(toLab.size(), 1u);
    EXPECT_EQ(toXyz[0].Arg("illuminant"), "5");
    EXPECT_EQ(toXyz[0].Arg("size"), "128");
    EXPECT_EQ(toLab[0].Arg("illuminant"), "5");
    EXPECT_EQ(toLab[0].thread, GetCurrentThreadId());
}

TEST_F(Colortron, DeviceErrorsAndUnreadableMeasurementsShowTheirMessages) {
    Start();
    NoticeWindow owner;
    ASSERT_EQ(owner.Open(1, 0), 1);
    ASSERT_EQ(InstrumentStart(owner.instrument), 1);

    // No measurement started: the device error message.
    Notify(1, kCdNotifyDeviceError);
    // A device error with no measurement under way gives kDeviceError, the first text expected
    // below.
    ASSERT_TRUE(Await(owner, 1));
    // A measurement started: the read message, and the busy cursor ends.
    Notify(1, kCdNotifyMeasurementStarted);
    Notify(1, kCdNotifyDeviceError);
    // Three notices have come so far; this error, arriving after a start, gives kUnreadable and
    // ends the busy cursor.
    ASSERT_TRUE(Await(owner, 3));
    EXPECT_EQ(BusyCursorDepth(), 0);
    EXPECT_EQ(ColortronMeasuring(), 0);
    // A measurement the driver cannot hand over.
    RefuseCalls("CdReadMeasurement");
    Notify(1, kCdNotifyMeasurementReady);
    // The refused CdReadMeasurement gives the second kUnreadable and no reading.
    ASSERT_TRUE(Await(owner, 4));
    // Words the library does not know do nothing.
    Notify(1, 9);
    // Word 9 is the fifth notice and adds no box.
    ASSERT_TRUE(Await(owner, 5));

    EXPECT_EQ(Texts(), (std::vector<std::string>{kDeviceError, kUnreadable, kUnreadable}));
    for (const RecordedBox& box : RecordedBoxes()) {
        // These boxes are owned by the notified window, unlike the not-detected box.
        EXPECT_EQ(box.owner, owner.window);
        EXPECT_EQ(box.type, kWarning);
        EXPECT_EQ(box.caption, kCaption);
    }
    EXPECT_TRUE(owner.readings.empty());
    EXPECT_EQ(BusyCursorDepth(), 0);
}

TEST_F(Colortron, ASecondWindowListensToTheSameDeviceWithoutOpeningItAgain) {
    Start();
    NoticeWindow owner, listener;
    ASSERT_EQ(owner.Open(1, 0), 1);
    ASSERT_EQ(InstrumentStart(owner.instrument), 1);
    ClearLog();
    // A last argument of 1 opens as a listener: there is no CdOpen, the slot and device are the
    // same, the listener position is 0, and the slot's owner is unchanged.
    ASSERT_EQ(listener.Open(1, 1), 1);
    ASSERT_EQ(InstrumentStart(listener.instrument), 1);
    EXPECT_TRUE(LogOf("CdOpen").empty());
    EXPECT_EQ(listener.instrument->vendorSlot, 3);
    EXPECT_EQ(listener.instrument->listenerPosition, 0);
    EXPECT_EQ(listener.instrument->vendorDevice, owner.instrument->vendorDevice);
    EXPECT_EQ(ColortronSlotAt(3)->listeners[0], listener.window);
    EXPECT_EQ(ColortronSlotAt(3)->owner, owner.window) << "a listener does not take the slot over";

    SetReading(40, 5, 5);
    Notify(1, kCdNotifyMeasurementReady);
    ASSERT_TRUE(Await(owner, 1));
    // Both the owner and the listener get the reading from one notification.
    ASSERT_TRUE(Await(listener, 1));
    EXPECT_EQ(owner.readings.size(), 1u);
    EXPECT_EQ(listener.readings.size(), 1u);

    // An inactive owner hears nothing; the device stays on for the listener.
    ClearLog();
    ASSERT_EQ(ColortronActivate(owner.instrument, 0), 1);
    // With a listener still attached, deactivating the owner leaves the device active.
    EXPECT_TRUE(LogOf("CdDeactivate").empty());
    Notify(1, kCdNotifyMeasurementReady);
    ASSERT_TRUE(Await(listener, 2));
    // Pumping for 50 ms more gives any notice posted to the owner time to arrive before the count
    // is checked.
    PumpUntil([] { return false; }, 50);
    EXPECT_EQ(owner.notices.size(), 1u);
    // Activation is refused for a listener's record.
    EXPECT_EQ(ColortronActivate(listener.instrument, 1), 0) << "listeners are not activated";

    // The listener goes: its position is free again and the active owner keeps its device.
    ASSERT_EQ(ColortronActivate(owner.instrument, 1), 1);
    ClearLog();
    listener.Close();
    // Closing the listener empties its position but leaves the device active for the owner, which
    // still gets notices.
    EXPECT_EQ(ColortronSlotAt(3)->listeners[0], nullptr);
    EXPECT_TRUE(LogOf("CdDeactivate").empty());
    EXPECT_EQ(DeviceState(1) & kColortronDoubleActive, kColortronDoubleActive);
    Notify(1, kCdNotifyMeasurementStarted);
    ASSERT_TRUE(Await(owner, 2));
    Notify(1, kCdNotifyMeasurementReady);
    ASSERT_TRUE(Await(owner, 3));

    // With no listener, an inactive owner's device is deactivated.
    ClearLog();
    ASSERT_EQ(ColortronActivate(owner.instrument, 0), 1);
    // With no listener left, deactivating the owner calls CdDeactivate once.
    EXPECT_EQ(LogOf("CdDeactivate").size(), 1u);
    EXPECT_EQ(DeviceState(1) & kColortronDoubleActive, 0);
}

TEST_F(Colortron, AFifthListenerIsRefused) {
    Start();
    NoticeWindow owner;
    ASSERT_EQ(owner.Open(1, 0), 1);
    NoticeWindow listeners[5];
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(listeners[i].Open(1, 1), 1);
        // Four listeners take positions 0 to 3 on the owner's slot; a fifth is refused, and only
        // the owner's CdOpen was ever logged.
        EXPECT_EQ(listeners[i].instrument->listenerPosition, i);
    }
    EXPECT_EQ(listeners[4].Open(1, 1), 0);
    EXPECT_EQ(listeners[4].instrument, nullptr);
    EXPECT_EQ(LogOf("CdOpen").size(), 1u);
    // A position given back is taken again.
    listeners[2].Close();
    // The failed open left no instrument, so Open closes nothing here, and the freed position 2 is
    // handed out again.
    ASSERT_EQ(listeners[4].Open(1, 1), 1);
    EXPECT_EQ(listeners[4].instrument->listenerPosition, 2);
}

TEST_F(Colortron, TheNotificationFunctionIgnoresStrangeSlotsAndGivesUpOnAPostThatKeepsFailing) {
    Start();
    NoticeWindow owner;
    ASSERT_EQ(owner.Open(1, 0), 1);
    ASSERT_EQ(InstrumentStart(owner.instrument), 1);
    // Slots -1 and 4 lie outside 0 to 3, and slot 0 was never opened, so none of these three calls
    // reaches the owner.
    ColortronNotify(kCdNotifyMeasurementStarted, 0, -1);
    ColortronNotify(kCdNotifyMeasurementStarted, 0, 4);
    ColortronNotify(kCdNotifyMeasurementStarted, 0, 0);  // a slot that is not open
    PumpUntil([] { return false; }, 50);
    EXPECT_TRUE(owner.notices.empty());

    // The counter is static because the poster must be a captureless lambda to convert to a
    // function pointer.
    static int posts;
    posts = 0;
    ColortronSetPoster([](HWND, UINT, WPARAM, LPARAM) -> BOOL {
        ++posts;
        return FALSE;
    });
    ColortronNotify(kCdNotifyMeasurementStarted, 0, 3);
    // Each failed post is retried, so one notification makes kColortronPostRetries + 1 attempts
    // and then gives up.
    EXPECT_EQ(posts, kColortronPostRetries + 1) << "a full queue is tried a bounded number of times";

    // A window that is gone is not tried again.
    NoticeWindow gone;
    ASSERT_EQ(gone.Open(1, 1), 1);
    DestroyWindow(gone.window);
    owner.Close();
    posts = 0;
    ColortronNotify(kCdNotifyMeasurementStarted, 0, 3);
    // With the listener's window destroyed and the owner closed, only one attempt is expected.
    EXPECT_EQ(posts, 1);
    gone.Close();
    // Set to null so that the destructor doesn't destroy the handle a second time.
    gone.window = nullptr;
}

// ---- Missing libraries ----

TEST_F(Colortron, MissingLibrariesOrEntryPointsShowTheMissingMessageWhereAsked) {
    struct Case {
        const char* name;
        const char* driver;  // null: none installed
        bool colour;
        bool starts;
    };
    // Each case gives the driver double to install (null for none), whether the colour double is
    // installed, and whether starting should succeed.
    const Case cases[] = {
        {"no libraries", nullptr, false, false},
        {"no colour library", "cddriver_double", false, true},
        {"a driver without CdMoveToBand", "cddriver_partial", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each pass begins from a stopped library and an empty programs folder.
        ColortronStop();
        DeleteFileA(DriverPath().c_str());
        DeleteFileA(ColourPath().c_str());
        if (c.driver) InstallDoubles(c.driver, c.colour);
        RecordedBoxes().clear();

        // Without the message first, then with it.
        EXPECT_EQ(ColortronStart(nullptr, context_, 0), c.starts ? 1 : 0);
        EXPECT_TRUE(RecordedBoxes().empty());
        if (!c.starts) {
            EXPECT_TRUE(ColortronUnavailable());
            // When asked to show the message, the box is owned by the first argument.
            EXPECT_EQ(ColortronStart(context_, context_, 1), 0);
            ASSERT_EQ(RecordedBoxes().size(), 1u);
            EXPECT_EQ(RecordedBoxes()[0].owner, context_);
            // Opening then shows the message too, where asked.
            NoticeWindow w;
            // Opening after a failed start adds the missing message as well.
            EXPECT_EQ(w.Open(1, 0), 0);
            EXPECT_EQ(RecordedBoxes().size(), 2u);
        } else {
            NoticeWindow w;
            // Here starting succeeds, but the open finds a library or entry point missing, shows
            // the message owned by the opening window and marks the library unavailable.
            EXPECT_EQ(w.Open(1, 0), 0);
            EXPECT_EQ(w.instrument, nullptr);
            EXPECT_TRUE(ColortronUnavailable());
            ASSERT_EQ(RecordedBoxes().size(), 1u);
            EXPECT_EQ(RecordedBoxes()[0].owner, w.window);
            ColorInstrument record = {};
            record.portNumber = 1;
            // A zero last argument keeps ColortronOpen silent, and the record is left with no
            // library bound.
            EXPECT_EQ(ColortronOpen(w.window, &record, 0), 0);
            EXPECT_EQ(RecordedBoxes().size(), 1u) << "silent when not asked";
            EXPECT_EQ(record.driverLibrary, nullptr);
            EXPECT_EQ(record.colourLibrary, nullptr);
            EXPECT_TRUE(LogOf("CdOpen").empty());
        }
        for (const RecordedBox& box : RecordedBoxes()) {
            EXPECT_EQ(box.text, kMissing);
            EXPECT_EQ(box.caption, kCaption);
            EXPECT_EQ(box.type, kWarning);
        }
        // No pass may leave the colour library loaded.
        EXPECT_FALSE(Loaded(ColourPath()));
    }
}

TEST_F(Colortron, BeforeTheDriverStartsNothingOpensAndNothingIsSaid) {
    NoticeWindow w;
    // Before ColortronStart, the open fails with no message and the driver is never loaded.
    EXPECT_EQ(w.Open(1, 0), 0);
    EXPECT_TRUE(RecordedBoxes().empty());
    EXPECT_FALSE(Loaded(DriverPath()));
}

TEST_F(Colortron, LibrariesAreTakenOnlyFromAnAbsoluteProgramsFolder) {
    // The configuration folder given relative to the current folder, so that the programs folder
    // read from its ini stays relative; the libraries lie wherever that could lead.
    char current[MAX_PATH];
    ASSERT_GT(GetCurrentDirectoryA(sizeof current, current), 0u);
    // The current folder becomes root_, and both libraries are copied into a lib folder under
    // cfg_, so a relative path could reach them.
    ASSERT_TRUE(SetCurrentDirectoryA(root_.c_str()));
    CreateDirectoryA((cfg_ + "lib").c_str(), nullptr);
    for (const char* name : {"cddriver.dll", "ctcolor.dll"})
        ASSERT_TRUE(CopyFileA((lib_ + name).c_str(), (cfg_ + "lib\\" + name).c_str(), FALSE));
    HKEY k;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, key_.c_str(), 0, KEY_WRITE, &k), ERROR_SUCCESS);
    // Four bytes: the three characters and the terminating null.
    RegSetValueExA(k, QCONFIG_VALUE, 0, REG_SZ, reinterpret_cast<const BYTE*>("cfg"), 4);
    RegCloseKey(k);
    // Dropping the first two characters removes the drive and leaves a path rooted on the current
    // drive; "C:lib" is relative to drive C's current folder.
    const std::string rooted = lib_.substr(2);  // "\qcms\<pid>\lib\"
    for (const std::string& folder : {std::string("lib"), rooted, std::string("C:lib")}) {
        SCOPED_TRACE(folder);
        SetIni("Config", "ProgramsDir", folder.c_str());
        // The configuration is closed after each change, and the lookups that follow are expected
        // to see the new folder.
        ConfigClose();
        RecordedBoxes().clear();
        char path[MAX_PATH];
        // Each relative, drive-rooted or drive-relative form is refused: no path, a missing
        // message on start, no driver loaded and nothing logged by the doubles.
        EXPECT_EQ(ColortronLibraryPath(kIdsColortronDriverLibrary, path, sizeof path), 0);
        EXPECT_EQ(ColortronStart(nullptr, context_, 1), 0);
        EXPECT_EQ(Texts(), std::vector<std::string>{kMissing});
        EXPECT_EQ(GetModuleHandleA("cddriver.dll"), nullptr);
        EXPECT_TRUE(Log().empty());
        ColortronStop();
    }
    SetCurrentDirectoryA(current);
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, key_.c_str(), 0, KEY_WRITE, &k), ERROR_SUCCESS);
    // The length plus one writes the terminating null as well.
    RegSetValueExA(k, QCONFIG_VALUE, 0, REG_SZ, reinterpret_cast<const BYTE*>(cfg_.c_str()), DWORD(cfg_.size() + 1));
    RegCloseKey(k);
    SetIni("Config", "ProgramsDir", lib_.c_str());
    ConfigClose();

    char path[MAX_PATH];
    ASSERT_EQ(ColortronLibraryPath(kIdsColortronColourLibrary, path, sizeof path), 1);
    EXPECT_EQ(std::string(path), ColourPath());
    char small[8];
    // An 8-byte buffer cannot hold the path, so the lookup returns 0.
    EXPECT_EQ(ColortronLibraryPath(kIdsColortronColourLibrary, small, sizeof small), 0);
    EXPECT_EQ(ColortronStart(nullptr, context_, 1), 1);
}

// ---- Stopping ----

TEST_F(Colortron, StoppingClosesEveryOpenDeviceAndFreesTheDriver) {
    Start();
    {
        NoticeWindow a, b;
        ASSERT_EQ(a.Open(1, 0), 1);
        ASSERT_EQ(b.Open(2, 0), 1);
        ASSERT_EQ(InstrumentStart(a.instrument), 1);
    }
    // The windows' destructors closed their instruments, but both slots stay open.
    EXPECT_EQ(ColortronSlotAt(3)->open, 1) << "slots outlive their windows";
    EXPECT_EQ(ColortronSlotAt(2)->open, 1);
    ClearLog();
    ColortronStop();
    const auto forget = LogOf("CdSetNotificationFunction");
    ASSERT_EQ(forget.size(), 2u);
    for (const LogLine& line : forget) EXPECT_EQ(line.Arg("fn"), "none");
    EXPECT_EQ(LogOf("CdDeactivate").size(), 2u);
    EXPECT_EQ(LogOf("CdClose").size(), 2u);
    // Stop handles one device at a time: the notification function is cleared to none, then
    // CdDeactivate runs, then CdClose, for the started and the unstarted device alike.
    EXPECT_EQ(Entries(), (std::vector<std::string>{"CdSetNotificationFunction", "CdDeactivate", "CdClose",
                                                   "CdSetNotificationFunction", "CdDeactivate", "CdClose"}));
    EXPECT_FALSE(ColortronStarted());
    EXPECT_FALSE(Loaded(DriverPath()));
    for (int i = 0; i < kColortronSlots; ++i) EXPECT_EQ(ColortronSlotAt(i)->open, 0);

    // A later start begins afresh.
    Start();
    NoticeWindow c;
    ASSERT_EQ(c.Open(1, 0), 1);
    // After a stop, slot 3 is the first to be handed out again.
    EXPECT_EQ(c.instrument->vendorSlot, 3);
}

}  // namespace
