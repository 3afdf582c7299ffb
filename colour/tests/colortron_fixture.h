// The Colortron II's tests: a suite layout (CmsTest) whose programs folder holds the doubles of
// the instrument's two libraries, whose calls are logged to the fixture's log; owner windows that
// record the notifications they get and answer them as the Uniform Fill dialog does; message
// boxes recorded.
#ifndef COLOUR_TESTS_COLORTRON_FIXTURE_H
#define COLOUR_TESTS_COLORTRON_FIXTURE_H

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "cms_fixture.h"
#include "colortrondouble/colortron_double.h"
#include "instrument.h"

struct RecordedBox {
    HWND owner;
    std::string text;
    std::string caption;
    UINT type;
};
std::vector<RecordedBox>& RecordedBoxes();
int WINAPI RecordBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

// A message-only window that keeps the WM_COMMNOTIFY messages it gets and, while it has an
// instrument, answers each with InstrumentOnNotify.
struct NoticeWindow {
    struct Notice {
        WPARAM word;
        LPARAM value;
    };
    struct Reading {
        double values[3];
    };
    HWND window = nullptr;
    ColorInstrument* instrument = nullptr;
    std::vector<Notice> notices;
    std::vector<Reading> readings;

    // A message-only window, or a hidden top-level one that can own dialogs.
    explicit NoticeWindow(bool topLevel = false);
    ~NoticeWindow();
    NoticeWindow(const NoticeWindow&) = delete;
    NoticeWindow& operator=(const NoticeWindow&) = delete;
    // InstrumentOpen for device 3 on the port; the record is kept.
    int Open(int32_t port, int32_t listenOnly);
    void Close();
};

// Dispatches the thread's messages until `done` or the time limit.
bool PumpUntil(const std::function<bool()>& done, DWORD ms);

class ColortronTest : public CmsTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Puts a driver ("cddriver_double" or "cddriver_partial") and, when asked, the colour
    // conversion double into the programs folder.
    void InstallDoubles(const char* driver = "cddriver_double", bool colour = true);
    std::string DriverPath() const { return lib_ + "cddriver.dll"; }
    std::string ColourPath() const { return lib_ + "ctcolor.dll"; }
    // The driver double's test entry points, through a reference of the test's own.
    int32_t Notify(int32_t port, int32_t word, int32_t value = 0);
    int32_t DeviceState(int32_t port);
    int32_t DeviceSlot(int32_t port);
    void SetReading(float l, float a, float b);
    void SetReferences(int32_t result, int32_t first, int32_t second);
    void ReleaseDriver();
    void RefuseCalls(const char* entries);
    void SetPorts(const char* names);
    // Entries of the log in order ("CdOpen", "CdFlush", ...), leaving out the test's own.
    std::vector<std::string> Entries() const;
    bool Loaded(const std::string& path) const { return GetModuleHandleA(path.c_str()) != nullptr; }

    HWND context_ = nullptr;

private:
    FARPROC TestEntry(const char* name);
    HMODULE driver_ = nullptr;
};

#endif
