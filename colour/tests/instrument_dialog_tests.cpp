// The instrument dialogs on the desktop: the port list with and without a pen tablet, the
// Connection dialog opening serial devices (on the simulated line) and the Colortron II (through
// its doubles), the Colortron II's calibration, the X-Rite DTP22's white plaque and the X-Rite
// 918's five steps with its reference registers; and the 918's reference reply and digits.
#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <string>
#include <vector>

#include "colortron_fixture.h"
#include "controls/ctlinit.h"
#include "controls/loadstr.h"
#include "controls/numbox.h"
#include "controls/tablet.h"
#include "controls/units.h"
#include "dialog_driver.h"
#include "instrument.h"
#include "instrument_colortron.h"
#include "instrument_dialogs.h"
#include "instrument_sim.h"

namespace {

// Shown when a chosen serial device does not answer on its port.
const char kNotDetected[] =
    "Color Manager was unable to detect the selected device.  \n Please check that the correct device has been "
    "selected, \n and that connections are in order.";
// The message the DTP22 calibration shows on success.
const char kCalibrated[] = "The calibration was successful.";
// The registry keys holding the tablet driver's PortNumber; the first key wins when both exist.
const char kTabletKey95[] = "System\\CurrentControlSet\\Services\\VxD\\cc95drv\\Parameters";
const char kTabletKeyNt[] = "SYSTEM\\CurrentControlSet\\Services\\ccntdrv\\Parameters";

// ---- Texts without a window ----

TEST(Xrite918References, TheSixLineReplyGivesXYZInHundredths) {
    // In each reply, the last two characters of the first line are X's high byte and five lines
    // follow. Each pair of lines is one value's high and low byte, read as hexadecimal and divided
    // by 100.
    const struct {
        const char* name;
        std::string reply;
        int ok;
        double values[3];
    } cases[] = {
        {"registers after a prefix", "R 25\r1c\r27\r10\r2a\r30\r", 1, {95.00, 100.00, 108.00}},
        {"no prefix", "04\re2\r00\r00\r3a\r98\r", 1, {12.50, 0, 150.00}},
        {"upper case", "xyFF\rFF\r00\r01\r10\r00\r", 1, {655.35, 0.01, 40.96}},
        {"short lines later", "ab25\r1c\r2\r10\r2a\r3\r", 1, {95.00, 5.28, 6.75}},
        {"a reply that begins with its carriage return", "\r25\r1c\r27\r10\r2a\r", 0, {}},
        {"one character before the first carriage return", "5\r1c\r27\r10\r2a\r30\r", 0, {}},
        {"not hexadecimal", "R 25\r1g\r27\r10\r2a\r30\r", 0, {}},
        {"five digits", "R 25\r1c0\r27\r10\r2a\r30\r", 0, {}},
        {"five lines", "R 25\r1c\r27\r10\r2a\r", 0, {}},
        {"an empty value", "R 25\r1c\r\r\r2a\r30\r", 0, {}},
        {"nothing", "", 0, {}},
    };
    // "R 25" and "1c" give 0x251c = 9500, or 95.00. A short line is padded on the left, so "2a"
    // and "3" give 0x02a3 = 675, or 6.75. "FF" and "FF" give 65535, or 655.35.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set to -1 so the test can see that a failed parse leaves the values alone.
        double values[3] = {-1, -1, -1};
        ASSERT_EQ(Xrite918ParseReferences(c.reply.data(), c.reply.size(), values), c.ok);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(values[i], c.ok ? c.values[i] : -1.0, 1e-9) << i;
    }
    // Nothing beyond the text is read: a reply cut before its last carriage return fails.
    const std::string whole = "R 25\r1c\r27\r10\r2a\r30\r";
    double values[3];
    // Without its final carriage return the sixth line is not complete, so the parse fails.
    EXPECT_EQ(Xrite918ParseReferences(whole.data(), whole.size() - 1, values), 0);
}

TEST(Xrite918References, ValuesAreWrittenAsFourHexadecimalDigits) {
    const struct {
        double value;
        const char* digits;
    } cases[] = {
        {95.00, "251c"}, {12.50, "04e2"}, {0.29, "001d"}, {150.00, "3a98"}, {0, "0000"}, {1.005, "0064"}, {-3, "0000"},
    };
    // The value is multiplied by 100, rounded to the nearest whole number and written as four
    // lowercase hex digits. So 0.29 gives 29, or 001d; 1.005 gives 100, or 0064; and a negative
    // value gives 0000.
    for (const auto& c : cases) {
        char digits[5];
        Xrite918ReferenceDigits(c.value, digits);
        EXPECT_STREQ(digits, c.digits) << c.value;
    }
}

// ---- On the desktop ----

// Wine takes a library named Wintab32.dll from its own builtin copy wherever the file lies; the
// tests ask it, as Windows does, to take the file that is named.
void PreferFilesOverBuiltins(bool on) {
    HKEY key;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Wine\\DllOverrides", 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
        return;
    if (on) {
        // sizeof counts the terminator, which REG_SZ data includes.
        const char order[] = "native,builtin";
        RegSetValueExA(key, "wintab32", 0, REG_SZ, reinterpret_cast<const BYTE*>(order), sizeof order);
    } else {
        // Turning it off deletes the value the tests added.
        RegDeleteValueA(key, "wintab32");
    }
    RegCloseKey(key);
}

void WriteTabletPort(const char* subkey, DWORD port) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, subkey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The tablet's serial port is kept as the DWORD PortNumber.
    RegSetValueExA(key, "PortNumber", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&port), sizeof port);
    RegCloseKey(key);
}

void RemoveTabletKeys() {
    // Both keys are deleted, so each case holds only the key it writes.
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, kTabletKey95);
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, kTabletKeyNt);
}

class InstrumentDialogs : public ColortronTest {
protected:
    // Sets up the Colortron doubles, the controls and the simulated clock before any dialog runs;
    // TearDown undoes them in reverse order.
    void SetUp() override {
        ColortronTest::SetUp();
        InstallDoubles();
        HINSTANCE self = GetModuleHandleA(nullptr);
        LoadTextSetInstance(self);
        ControlsSetInstances(self, self);
        ASSERT_EQ(ControlsInit(), 1);
        ASSERT_EQ(NumboxRegister(), 1);
        InstrumentSetClock(SimClockSeconds);
        PreferFilesOverBuiltins(true);
        // Tablet detection loads the Wintab32 double found at this path.
        TabletSetLibraryPath((ExeFolder() + "wintab_double\\Wintab32.dll").c_str());
        // SetTablet sets WINTAB_DOUBLE for a present tablet and clears it otherwise; each test
        // starts without a tablet.
        SetTablet(false);
        RemoveTabletKeys();
        owner_.reset(new NoticeWindow(true));
        // A hidden combo box, without WS_VISIBLE, filled by Ports and by the chosen-port test.
        list_ = CreateWindowExA(0, "COMBOBOX", "", WS_CHILD | CBS_DROPDOWNLIST, 0, 0, 100, 100, owner_->window,
                                HMENU(10), self, nullptr);
    }
    void TearDown() override {
        // The owner window goes first, then SetUp's work is undone in reverse.
        owner_.reset();
        RemoveTabletKeys();
        SetTablet(false);
        TabletSetLibraryPath(nullptr);
        PreferFilesOverBuiltins(false);
        InstrumentSetClock(nullptr);
        NumboxUnregister();
        ControlsTerm();
        ColortronTest::TearDown();
    }
    static void SetTablet(bool present) {
        SetEnvironmentVariableA("WINTAB_DOUBLE", present ? "pressure=1024" : nullptr);
    }
    std::vector<std::string> Ports(int32_t deviceId) {
        // The filled list is expected to start selected on None.
        PortListFill(list_, deviceId);
        EXPECT_EQ(SendMessageA(list_, CB_GETCURSEL, 0, 0), 0) << "None is selected";
        return ComboItems(list_);
    }
    INT_PTR Connect(int32_t* deviceId, ColorInstrument** record, int32_t newId, int32_t listenOnly,
                   std::vector<Step> steps) {
        // Runs ConnectionChoose as a modal dialog while the steps act on it one after another.
        return RunWithSteps(std::move(steps),
                            [&] { return INT_PTR(ConnectionChoose(deviceId, record, owner_->window, newId, listenOnly)); });
    }

    std::unique_ptr<NoticeWindow> owner_;
    HWND list_ = nullptr;
};

using Names = std::vector<std::string>;

TEST_F(InstrumentDialogs, TheSerialPortListLeavesOutThePortOfAPenTablet) {
    const struct {
        const char* name;
        bool tablet;
        const char* key;
        DWORD port;
        Names ports;
    } cases[] = {
        {"no tablet, though its driver names a port", false, kTabletKey95, 2, {"None", "COM1", "COM2", "COM3", "COM4"}},
        {"a tablet on port 2", true, kTabletKey95, 2, {"None", "COM1", "COM3", "COM4"}},
        {"a tablet found through the NT driver's key", true, kTabletKeyNt, 4, {"None", "COM1", "COM2", "COM3"}},
        {"a tablet whose driver names no port", true, nullptr, 0, {"None", "COM1", "COM2", "COM3", "COM4"}},
        {"a tablet on a port beyond the list", true, kTabletKey95, 9, {"None", "COM1", "COM2", "COM3", "COM4"}},
    };
    // Only a present tablet with a key removes a port, and only one in the list: COM2 for port 2,
    // COM4 for port 4. Port 9 is beyond COM4 and removes nothing.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RemoveTabletKeys();
        SetTablet(c.tablet);
        if (c.key) WriteTabletPort(c.key, c.port);
        // TabletPortNumber gives the key's port only when the tablet is present and a key exists,
        // else 0.
        EXPECT_EQ(TabletPortNumber(), c.tablet && c.key ? int32_t(c.port) : 0);
        EXPECT_EQ(Ports(kInstrumentXrite918), c.ports);
    }
    // The older driver's key wins when both are there.
    WriteTabletPort(kTabletKeyNt, 3);
    WriteTabletPort(kTabletKey95, 1);
    // With both keys, the first key's port 1 is returned, not the NT key's 3.
    EXPECT_EQ(TabletPortNumber(), 1);
}

TEST_F(InstrumentDialogs, TheChosenPortIsTheNumberAfterComOrTheDriversIndex) {
    SendMessageA(list_, CB_RESETCONTENT, 0, 0);
    const struct {
        const char* text;
        int32_t port;
    } items[] = {
        {"None", 0}, {"COM3", 3}, {"COM1", 1}, {"COM", 0}, {"COM9", 4}, {"COM-2", 0}, {"COMx", 0},
        {"COM2 with a long tail beyond twenty", 2}, {"COM12345678901234567890", 4},
    };
    // The list has no CBS_SORT, so CB_ADDSTRING keeps the items in this order and index i is
    // items[i].
    for (const auto& item : items) SendMessageA(list_, CB_ADDSTRING, 0, LPARAM(item.text));
    for (int i = 0; i < int(sizeof items / sizeof items[0]); ++i) {
        SendMessageA(list_, CB_SETCURSEL, WPARAM(i), 0);
        // For serial devices the result is the number after COM, and numbers above 4 give 4: COM9
        // and the 20-digit number both give 4. No digits, or a minus sign, give 0, and text after
        // the digits is ignored.
        EXPECT_EQ(PortListChosen(list_, kInstrumentGretagSpm55), items[i].port) << items[i].text;
        // The Colortron uses the item's index instead.
        EXPECT_EQ(PortListChosen(list_, kInstrumentColortron), i) << "the Colortron II counts items";
    }
    // No selection gives 0 for both.
    SendMessageA(list_, CB_SETCURSEL, WPARAM(-1), 0);
    EXPECT_EQ(PortListChosen(list_, kInstrumentGretagSpm55), 0);
    EXPECT_EQ(PortListChosen(list_, kInstrumentColortron), 0);
}

TEST_F(InstrumentDialogs, TheColortronsPortListComesFromItsDriver) {
    // The driver not started, after a start that found nothing: the missing-library message.
    DeleteFileA(DriverPath().c_str());
    EXPECT_EQ(ColortronStart(nullptr, context_, 0), 0);
    EXPECT_EQ(Ports(kInstrumentColortron), Names{"None"});
    ASSERT_EQ(RecordedBoxes().size(), 1u);
    EXPECT_EQ(RecordedBoxes()[0].owner, owner_->window);
    ColortronStop();
    // Puts the driver back before starting again.
    InstallDoubles();

    ASSERT_EQ(ColortronStart(nullptr, context_, 0), 1);
    // The third name is longer than the 40-byte buffer, so it comes back as its first 39
    // characters plus the terminator.
    SetPorts("Modem Port,Printer Port,A port whose name is far too long for the forty-byte buffer");
    ClearLog();
    const Names ports = Ports(kInstrumentColortron);
    ASSERT_EQ(ports.size(), 4u);
    EXPECT_EQ(ports[0], "None");
    EXPECT_EQ(ports[1], "Modem Port");
    EXPECT_EQ(ports[3], std::string("A port whose name is far too long for the forty-byte buffer").substr(0, 39));
    // One count call, then one name call per port.
    EXPECT_EQ(Entries(), (std::vector<std::string>{"CdCountPorts", "CdGetPortName", "CdGetPortName", "CdGetPortName"}));
    EXPECT_EQ(LogOf("CdGetPortName")[2].Arg("size"), "40");
    EXPECT_FALSE(Loaded(ColourPath())) << "the libraries are unbound again";
}

TEST_F(InstrumentDialogs, TheConnectionDialogOpensAndStartsTheChosenSerialDevice) {
    // The simulated Gretag answers on COM3, and a tablet on port 2 takes COM2 out of the list.
    InstrumentSim sim(kInstrumentGretagSpm55, "COM3");
    SetTablet(true);
    WriteTabletPort(kTabletKey95, 2);
    int32_t device = kInstrumentNone;
    ColorInstrument* record = nullptr;

    // Cancel changes nothing.
    EXPECT_EQ(Connect(&device, &record, kInstrumentGretagSpm55, 0, {[](HWND d) { Send(d, IDCANCEL); }}), 0);
    EXPECT_EQ(device, kInstrumentNone);
    EXPECT_EQ(record, nullptr);

    // The dialog starts on None with Calibrate and OK off. Choosing a port turns them on, and None
    // turns them off again.
    const INT_PTR chosen = Connect(&device, &record, kInstrumentGretagSpm55, 0,
                                  {[](HWND d) {
                                       EXPECT_EQ(ItemText(d, 0), "") << "no caption item";
                                       EXPECT_EQ(ComboItems(GetDlgItem(d, kIdcConnectionPorts)),
                                                 (Names{"None", "COM1", "COM3", "COM4"}));
                                       EXPECT_FALSE(Enabled(d, kIdcConnectionCalibrate));
                                       EXPECT_FALSE(Enabled(d, IDOK));
                                       char caption[64] = "";
                                       GetWindowTextA(d, caption, sizeof caption);
                                       EXPECT_STREQ(caption, "Connection");
                                   },
                                   [](HWND d) {
                                       Choose(d, kIdcConnectionPorts, "COM3");
                                       EXPECT_TRUE(Enabled(d, kIdcConnectionCalibrate));
                                       EXPECT_TRUE(Enabled(d, IDOK));
                                       Choose(d, kIdcConnectionPorts, "None");
                                       EXPECT_FALSE(Enabled(d, kIdcConnectionCalibrate));
                                       EXPECT_FALSE(Enabled(d, IDOK));
                                       Choose(d, kIdcConnectionPorts, "COM3");
                                   },
                                   [](HWND d) { Send(d, IDOK); }});
    // OK returns 1 with a new record for port 3, owned by the caller's window, and the device's
    // reader starts.
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(device, kInstrumentGretagSpm55);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->portNumber, 3);
    EXPECT_EQ(record->owner, owner_->window);
    EXPECT_TRUE(sim.WaitForReader(5000)) << "started";
    EXPECT_TRUE(RecordedBoxes().empty());

    // The same device again: nothing. None: closed.
    EXPECT_EQ(ConnectionChoose(&device, &record, owner_->window, kInstrumentGretagSpm55, 0), 0);
    // Choosing the device already in force returns 0 without a dialog. Choosing None closes it,
    // returns 1 and clears device and record.
    EXPECT_EQ(ConnectionChoose(&device, &record, owner_->window, kInstrumentNone, 0), 1);
    EXPECT_EQ(device, kInstrumentNone);
    EXPECT_EQ(record, nullptr);
    EXPECT_FALSE(sim.IsOpen());
}

TEST_F(InstrumentDialogs, ADeviceThatCannotBeOpenedBecomesNone) {
    int32_t device = kInstrumentNone;
    ColorInstrument* record = nullptr;
    // No simulated device on COM4: OK still returns 1, but the device falls back to None and the
    // not-detected message is shown once.
    EXPECT_EQ(Connect(&device, &record, kInstrumentXriteDtp22, 0,
                     {[](HWND d) { Choose(d, kIdcConnectionPorts, "COM4"); }, [](HWND d) { Send(d, IDOK); }}),
              1);
    EXPECT_EQ(device, kInstrumentNone);
    EXPECT_EQ(record, nullptr);
    ASSERT_EQ(RecordedBoxes().size(), 1u);
    EXPECT_EQ(RecordedBoxes()[0].text, kNotDetected);
}

TEST_F(InstrumentDialogs, ChoosingTheColortronReplacesTheDeviceInForce) {
    InstrumentSim sim(kInstrumentXriteDtp22, "COM1");
    int32_t device = kInstrumentNone;
    ColorInstrument* record = nullptr;
    ASSERT_EQ(Connect(&device, &record, kInstrumentXriteDtp22, 0,
                     {[](HWND d) { Choose(d, kIdcConnectionPorts, "COM1"); }, [](HWND d) { Send(d, IDOK); }}),
              1);
    ASSERT_EQ(device, kInstrumentXriteDtp22);
    ASSERT_TRUE(sim.IsOpen());

    // Starting the Colortron driver lets its doubles supply the port names.
    ASSERT_EQ(ColortronStart(nullptr, context_, 0), 1);
    ClearLog();
    EXPECT_EQ(Connect(&device, &record, kInstrumentColortron, 0,
                     {[](HWND d) {
                          EXPECT_EQ(ComboItems(GetDlgItem(d, kIdcConnectionPorts)),
                                    (Names{"None", "Modem Port", "Printer Port"}));
                          Choose(d, kIdcConnectionPorts, "Printer Port");
                      },
                      [](HWND d) { Send(d, IDOK); }}),
              1);
    // Switching devices closes the DTP22 first.
    EXPECT_FALSE(sim.IsOpen()) << "the DTP22 was closed";
    EXPECT_EQ(device, kInstrumentColortron);
    ASSERT_NE(record, nullptr);
    // Printer Port is item 2. The Colortron's port is the item's index, and it reaches CdOpen
    // unchanged.
    EXPECT_EQ(record->portNumber, 2);
    EXPECT_EQ(LogOf("CdOpen").at(0).Arg("port"), "2");
    EXPECT_EQ(ColortronSlotAt(record->vendorSlot)->owner, owner_->window);
    EXPECT_EQ(ColortronSlotAt(record->vendorSlot)->active, 1) << "started";
    owner_->instrument = record;  // closed with the window
}

TEST_F(InstrumentDialogs, TheColortronIsCalibratedThroughItsDriversDialog) {
    ASSERT_EQ(ColortronStart(nullptr, context_, 0), 1);
    const struct {
        int32_t result, first, second;
        int calibrated;
    } cases[] = {{0, 1, 1, 1}, {0, 1, 0, 0}, {0, 0, 1, 0}, {3, 1, 1, 0}};
    for (const auto& c : cases) {
        SetReferences(c.result, c.first, c.second);
        ClearLog();
        EXPECT_EQ(CalibrateInstrument(owner_->window, kInstrumentColortron, 1), c.calibrated);
        const auto calls = LogOf("CdAbsoluteReferencesDialog");
        ASSERT_EQ(calls.size(), 1u);
        // Each call opens the driver's dialog with all four flags set to 1 and then deactivates
        // the driver once.
        EXPECT_EQ(calls[0].Arg("a") + calls[0].Arg("b") + calls[0].Arg("c") + calls[0].Arg("zeroed"), "1111");
        EXPECT_EQ(LogOf("CdDeactivate").size(), 1u) << "closed again";
    }
    ClearLog();
    // A Gretag gets no calibration here, and port 7 is past the Colortron's ports: both give 0 and
    // no dialog.
    EXPECT_EQ(CalibrateInstrument(owner_->window, kInstrumentGretagSpm55, 1), 0);
    EXPECT_EQ(CalibrateInstrument(owner_->window, kInstrumentColortron, 7), 0) << "no such port";
    EXPECT_TRUE(LogOf("CdAbsoluteReferencesDialog").empty());

    // From the Connection dialog's Calibrate button.
    SetReferences(0, 1, 1);
    ClearLog();
    int32_t device = kInstrumentNone;
    ColorInstrument* record = nullptr;
    // The Calibrate button opens the same driver dialog, and cancelling Connection still leaves
    // the device None.
    EXPECT_EQ(Connect(&device, &record, kInstrumentColortron, 0,
                     {[](HWND d) {
                          Choose(d, kIdcConnectionPorts, "Modem Port");
                          Send(d, kIdcConnectionCalibrate);
                      },
                      [](HWND d) { Send(d, IDCANCEL); }}),
              0);
    EXPECT_EQ(LogOf("CdAbsoluteReferencesDialog").size(), 1u);
    EXPECT_EQ(device, kInstrumentNone);
}

bool HasBox(const char* text) {
    for (const RecordedBox& box : RecordedBoxes())
        if (box.text == text) return true;
    return false;
}

TEST_F(InstrumentDialogs, TheDtp22MeasuresItsWhitePlaque) {
    InstrumentSim sim(kInstrumentXriteDtp22, "COM1");
    HWND seen = nullptr;
    // Opening writes CE then 1CA. Once the reader waits, pressing the instrument's button
    // completes a measurement, the success box follows, and CE and 1CA are sent again.
    const INT_PTR result = RunWithSteps(
        {[&](HWND d) {
             seen = d;
             char caption[64] = "";
             GetWindowTextA(d, caption, sizeof caption);
             EXPECT_STREQ(caption, "Calibrate");
             const std::vector<std::string> writes = sim.Writes();
             ASSERT_GE(writes.size(), 2u);
             EXPECT_EQ(writes[writes.size() - 2], "CE\r");
             EXPECT_EQ(writes.back(), "1CA\r");
             sim.ClearWrites();
         },
         WaitUntil([&] { return sim.ReaderWaiting(); }), [&](HWND) { sim.PressButton(); },
         WaitUntil([] { return HasBox(kCalibrated); }),
         [&](HWND d) {
             const std::vector<std::string> writes = sim.Writes();
             ASSERT_GE(writes.size(), 2u);
             EXPECT_EQ(writes[writes.size() - 2], "CE\r");
             EXPECT_EQ(writes.back(), "1CA\r");
             // The success box is owned by the calibration dialog and uses MB_OK with the
             // exclamation icon.
             EXPECT_EQ(RecordedBoxes().back().owner, d);
             EXPECT_EQ(RecordedBoxes().back().type, UINT(MB_OK | MB_ICONEXCLAMATION));
             sim.ClearWrites();
             Send(d, IDCANCEL);
         }},
        [&] { return INT_PTR(CalibrateInstrument(owner_->window, kInstrumentXriteDtp22, 1)); });
    // Cancel returns 0, writes a carriage return and two zero bytes, and closes the port.
    EXPECT_EQ(result, 0);
    EXPECT_NE(seen, nullptr);
    EXPECT_EQ(sim.Writes(), std::vector<std::string>{std::string("\r\0\0", 3)});
    EXPECT_FALSE(sim.IsOpen());
    EXPECT_EQ(RecordedBoxes().size(), 1u);
}

TEST_F(InstrumentDialogs, CalibrationDialogsWithoutTheirInstrumentCloseAtOnce) {
    // No device on the port: the message, no dialog.
    EXPECT_EQ(RunWithSteps({}, [&] { return INT_PTR(CalibrateInstrument(owner_->window, kInstrumentXriteDtp22, 2)); }),
              0);
    // Nothing answers on port 2, so each device shows its message and no dialog opens.
    EXPECT_EQ(RunWithSteps({}, [&] { return INT_PTR(CalibrateInstrument(owner_->window, kInstrumentXrite918, 2)); }),
              0);
    EXPECT_EQ(RecordedBoxes().size(), 2u);
    // A 918 whose reference standard cannot be read.
    InstrumentSim sim(kInstrumentXrite918, "COM2");
    // A reply that begins with its carriage return fails to parse. The dialog closes at once, no
    // further message is shown, and the port is shut.
    sim.SetXrite918ReferenceReply("\r25\r1c\r27\r10\r2a\r30\r");
    EXPECT_EQ(RunWithSteps({}, [&] { return INT_PTR(CalibrateInstrument(owner_->window, kInstrumentXrite918, 2)); }),
              0);
    EXPECT_FALSE(sim.IsOpen());
    EXPECT_EQ(RecordedBoxes().size(), 2u);
}

// The item or its edit child has the focus.
bool HasFocus(HWND dialog, int id) {
    HWND item = GetDlgItem(dialog, id);
    HWND focus = GetFocus();
    // A focused child of the item counts as well.
    return focus && (focus == item || IsChild(item, focus));
}

// The four writes that program one value: enable programming, the high byte's two digits with its
// register, the low byte's digits with the next register, then lm. "251c" at 502 and 503 gives
// "25502l" and "1c503l".
std::vector<std::string> ReferenceWrites(const char* high, const char* low, const char* digits) {
    return {"prgenabl\r", std::string(digits, 2) + high + "l\r", std::string(digits + 2, 2) + low + "l\r", "lm\r"};
}

// Joins the groups of expected writes in order.
std::vector<std::string> Concat(std::vector<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

TEST_F(InstrumentDialogs, TheXrite918ProgramsItsReferenceStandardAndChecksAMeasurement) {
    InstrumentSim sim(kInstrumentXrite918, "COM2");
    // Joins with | the status text, whether Prepare is on, and the finishing button's text, or -
    // when that button is off.
    auto state = [](HWND d) {
        return ItemText(d, kIdc918Status) + "|" + (Enabled(d, kIdc918Prepare) ? "prepare" : "-") + "|" +
               (Enabled(d, kIdc918Finish) ? ItemText(d, kIdc918Finish) : "-");
    };
    const INT_PTR result = RunWithSteps(
        {[&](HWND d) {
             char caption[64] = "";
             GetWindowTextA(d, caption, sizeof caption);
             EXPECT_STREQ(caption, "X-Rite Calibration");
             // The standard read from the instrument, shown and written back.
             EXPECT_DOUBLE_EQ(NumboxGetValue(d, kIdc918X, kUnitNumber), 95.00);
             EXPECT_DOUBLE_EQ(NumboxGetValue(d, kIdc918Y, kUnitNumber), 100.00);
             EXPECT_DOUBLE_EQ(NumboxGetValue(d, kIdc918Z, kUnitNumber), 108.00);
             const std::vector<std::string> writes = sim.Writes();
             // Opening asks for the references with 507502i, then writes X, Y and Z back to
             // registers 502 to 507.
             const std::vector<std::string> expected =
                 Concat({{"507502i\r"}, ReferenceWrites("502", "503", "251c"), ReferenceWrites("504", "505", "2710"),
                         ReferenceWrites("506", "507", "2a30")});
             ASSERT_GE(writes.size(), expected.size());
             EXPECT_EQ(std::vector<std::string>(writes.end() - long(expected.size()), writes.end()), expected);
             // No status yet, Prepare on, and the finishing button labelled Cancel.
             EXPECT_EQ(state(d), "|prepare|Cancel");
             EXPECT_TRUE(HasFocus(d, kIdc918X)) << "the X box has the focus";
             EXPECT_EQ(sim.Refused918Parameters(), 0);
             // Step 1: the user gives the standard's Y as 12.50.
             NumboxSetValue(d, kIdc918Y, 12.5, kUnitNumber);
             // The notification on the Y box lets the dialog take the new value before Prepare.
             Send(d, kIdc918Y, 15);
             sim.ClearWrites();
         },
         [&](HWND d) {
             // Step 2.
             Send(d, kIdc918Prepare);
             // Prepare writes p with two zero bytes, 00y and 21y, then the three values with Y now
             // 12.50 = 1250 = 0x04e2, then g. Registers 504 and 505 then hold 04e2.
             EXPECT_EQ(sim.Writes(), Concat({{std::string("p\r\0\0", 4), "00y\r", "21y\r"},
                                             ReferenceWrites("502", "503", "251c"), ReferenceWrites("504", "505", "04e2"),
                                             ReferenceWrites("506", "507", "2a30"), {"g\r"}}));
             EXPECT_EQ(sim.Xrite918Register("504") + sim.Xrite918Register("505"), "04e2");
             // While awaiting a reading, Finish is off and the busy cursor has been released.
             EXPECT_EQ(state(d), "Awaiting calibration data.|prepare|-");
             EXPECT_TRUE(HasFocus(d, kIdc918Prepare));
             EXPECT_EQ(BusyCursorDepth(), 0);
         },
         WaitUntil([&] { return sim.ReaderWaiting(); }),
         [&](HWND) {
             // Steps 3 and 4: a measurement within 2.5 per cent.
             sim.SetXyzReading(95.8, 12.9, 106.0);
             sim.PressButton();
         },
         WaitFor([](HWND d) { return ItemText(d, kIdc918Status) == "Calibration successful."; }),
         [&](HWND d) {
             // Success turns the button into Finish and moves the focus to it.
             EXPECT_EQ(state(d), "Calibration successful.|prepare|Finish");
             EXPECT_TRUE(HasFocus(d, kIdc918Finish));
             // Again, with a measurement that misses: back to the start.
             Send(d, kIdc918Prepare);
         },
         WaitUntil([&] { return sim.ReaderWaiting(); }),
         [&](HWND) {
             sim.SetXyzReading(80.0, 12.5, 108.0);
             sim.PressButton();
         },
         WaitFor([](HWND d) { return ItemText(d, kIdc918Status) == "Calibration error."; }),
         [&](HWND d) {
             // A missed reading goes back to the start: the button reads Cancel again and the
             // focus is on X.
             EXPECT_EQ(state(d), "Calibration error.|prepare|Cancel");
             EXPECT_TRUE(HasFocus(d, kIdc918X));
             // Changing a box only resets the state.
             Send(d, kIdc918Z, 1);
             // Changing a box clears the status but keeps its value.
             EXPECT_EQ(state(d), "|prepare|Cancel");
             EXPECT_DOUBLE_EQ(NumboxGetValue(d, kIdc918Z, kUnitNumber), 108.00);
             sim.ClearWrites();
             Send(d, kIdc918Finish);
         }},
        [&] { return INT_PTR(CalibrateInstrument(owner_->window, kInstrumentXrite918, 2)); });
    // Finish ends the dialog with 0.
    EXPECT_EQ(result, 0);
    // Leaving: "03y", then the closing "p" and the instrument's goodbye.
    const std::vector<std::string> writes = sim.Writes();
    ASSERT_GE(writes.size(), 2u);
    EXPECT_EQ(writes[0], "03y\r");
    EXPECT_EQ(writes[1], std::string("p\r\0\0", 4));
    EXPECT_FALSE(sim.IsOpen());
    EXPECT_TRUE(RecordedBoxes().empty());
    // The X registers still hold 251c, the standard read at the start.
    EXPECT_EQ(sim.Xrite918Register("502") + sim.Xrite918Register("503"), "251c");
}

}  // namespace
