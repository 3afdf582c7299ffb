// The tablet probe against the system folder's library and against a double of our own.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "controls/tablet.h"
#include "wintabdouble/wintab_double.h"

namespace {

// Returns the executable's folder, including the trailing backslash.
std::string ProgramFolder() {
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    std::string p(path, n);
    return p.substr(0, p.find_last_of('\\') + 1);
}

// The double's folder sits under the program folder, and the library keeps the probe's library
// name.
std::string DoublePath(const char* folder) {
    return ProgramFolder() + folder + "\\" + TABLET_LIBRARY_NAME;
}

// Returns empty when the variable is unset; a return of n >= the buffer size means it did not fit,
// and that also gives empty.
std::string Env(const char* name) {
    char buffer[4096];
    DWORD n = GetEnvironmentVariableA(name, buffer, sizeof buffer);
    return n > 0 && n < sizeof buffer ? std::string(buffer, n) : std::string();
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Wine takes a library of this name from its own builtin copy wherever the file lies; the
// tests ask it, as Windows does, to take the file that is named (the user's DLL overrides, which
// Windows does not read).
const char kOverridesKey[] = "Software\\Wine\\DllOverrides";
// RegCreateKeyEx creates the key if it is missing. If the key cannot be opened, nothing is changed
// and the tests run as they are.
void PreferFilesOverBuiltins(bool on) {
    HKEY key;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kOverridesKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return;
    if (on) {
        const char order[] = "native,builtin";
        // sizeof includes the terminating null, as REG_SZ data should.
        RegSetValueExA(key, "wintab32", 0, REG_SZ, reinterpret_cast<const BYTE*>(order), sizeof order);
    } else {
        RegDeleteValueA(key, "wintab32");
    }
    RegCloseKey(key);
}

class TabletTest : public ::testing::Test {
protected:
    // The override is set before anything loads, and each test starts pointed at the double with
    // an empty description.
    void SetUp() override {
        PreferFilesOverBuiltins(true);
        Reset("");
        TabletSetLibraryPath(DoublePath("wintab_double").c_str());
    }
    // Clears every setting a test may change, including all three variables the double is read
    // through.
    void TearDown() override {
        PreferFilesOverBuiltins(false);
        TabletSetLibraryPath(nullptr);
        ControlsSetMainWindow(nullptr);
        SetEnvironmentVariableA(WINTAB_DOUBLE_VAR, nullptr);
        SetEnvironmentVariableA(WINTAB_DOUBLE_LOG_VAR, nullptr);
        SetEnvironmentVariableA(WINTAB_DOUBLE_LOADED_VAR, nullptr);
    }
    // Sets what the double is to answer and clears its log and loaded flag, so each case reads
    // back only its own calls.
    static void Reset(const char* description) {
        SetEnvironmentVariableA(WINTAB_DOUBLE_VAR, description);
        SetEnvironmentVariableA(WINTAB_DOUBLE_LOG_VAR, nullptr);
        SetEnvironmentVariableA(WINTAB_DOUBLE_LOADED_VAR, nullptr);
    }
    // Looks the double up by its full path, so it is only found while this copy is loaded.
    static bool DoubleLoaded() { return GetModuleHandleA(DoublePath("wintab_double").c_str()) != nullptr; }
};

TEST_F(TabletTest, TheSystemFoldersLibraryFindsNoTabletHereAndLeavesNothingLoaded) {
    // With no path set, the probe uses the system folder's library; the path is compared ignoring
    // case.
    TabletSetLibraryPath(nullptr);
    char system[MAX_PATH], path[MAX_PATH];
    ASSERT_GT(GetSystemDirectoryA(system, sizeof system), 0u);
    ASSERT_TRUE(TabletLibraryPath(path, sizeof path));
    EXPECT_EQ(lstrcmpiA(path, (std::string(system) + "\\Wintab32.dll").c_str()), 0) << path;
    char tiny[8];
    // An 8-byte buffer cannot hold the path, so the call fails and does not truncate it.
    EXPECT_FALSE(TabletLibraryPath(tiny, sizeof tiny)) << "a path that does not fit is not made";

    // Precondition: nothing is loaded under that name yet, so the later check really shows that
    // TabletOpen freed what it loaded.
    ASSERT_EQ(GetModuleHandleA("wintab32.dll"), nullptr);
    EXPECT_EQ(TabletOpen(), nullptr);
    EXPECT_EQ(GetModuleHandleA("wintab32.dll"), nullptr) << "nothing stays loaded";
    TabletClose(nullptr);  // ignored
}

TEST_F(TabletTest, WhatTheProbeMakesOfTheTabletsAnswers) {
    // Each row gives the double's description and the probe fields expected back; with maximum
    // equal to threshold the tablet is present with scale 0.
    struct Case {
        const char* what;
        const char* description;
        bool present;
        int32_t maximum, threshold, marksMissing, several, pressure;
        double scale;
        bool overlap;
    } cases[] = {
        {"pressure 1023, marks 0 and 15", "pressure=1023;marks=0,15;cursors=1", true, 1023, 0, 0, 0, 1, 9, true},
        {"the lower mark is the threshold", "pressure=1023;marks=40,15", true, 1023, 15, 0, 0, 1, 9, true},
        {"pressure 511 from 20", "pressure=511;marks=100,20", true, 511, 20, 0, 0, 1, 20, true},
        {"marks unreadable: the axis minimum", "pressure=1023;pmin=3", true, 1023, 3, 5, 0, 1, 9, true},
        {"maximum equal to the threshold: present, scale 0", "pressure=15;marks=15,40", true, 15, 15, 0, 0, 1, 0, true},
        {"no pressure axis, two cursor types", "cursors=2", true, 0, 0, 0, 1, 0, 0, false},
        {"the device index read back names the device", "device=2;pressure=255;marks=0,0;cursors=3", true, 255, 0,
         0, 1, 1, 39, true},
        {"a pressure axis of maximum 0 and one cursor type", "pressure=0;cursors=1", false, 0, 0, 0, 0, 0, 0, false},
        {"nothing answered", "", false, 0, 0, 0, 0, 0, 0, false},
        {"no default context", "nocontext;pressure=1023", false, 0, 0, 0, 0, 0, 0, false},
        {"opening fails", "noopen;pressure=1023", false, 0, 0, 0, 0, 0, 0, false},
        {"a default context said to be larger than the room for it", "big;pressure=1023", false, 0, 0, 0, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reset(c.description);
        TabletProbe* p = TabletOpen();
        std::string log = Env(WINTAB_DOUBLE_LOG_VAR);
        EXPECT_EQ(Env(WINTAB_DOUBLE_LOADED_VAR), "1");
        // For an absent tablet the probe is null and the library freed. A context is closed
        // exactly when an open was logged and did not fail.
        if (!c.present) {
            EXPECT_EQ(p, nullptr);
            EXPECT_FALSE(DoubleLoaded()) << "freed";
            bool opened = Contains(log, "open ") && !Contains(c.description, "noopen");
            EXPECT_EQ(Contains(log, "close"), opened) << "an opened context is closed: " << log;
            continue;
        }
        ASSERT_NE(p, nullptr) << log;
        EXPECT_EQ(p->kind, 1);
        EXPECT_TRUE(p->library);
        EXPECT_TRUE(p->context);
        EXPECT_EQ(p->pressureMaximum, c.maximum);
        EXPECT_EQ(p->pressureThreshold, c.threshold);
        EXPECT_EQ(p->marksMissing, c.marksMissing);
        EXPECT_EQ(p->severalCursorTypes, c.several);
        EXPECT_EQ(p->pressurePresent, c.pressure);
        // The scale is compared exactly as a double.
        EXPECT_EQ(p->pressureScale, c.scale);
        EXPECT_EQ(Contains(log, "overlap 1"), c.overlap) << log;
        // A present tablet keeps its context open and the library loaded until TabletClose.
        EXPECT_FALSE(Contains(log, "close"));
        EXPECT_TRUE(DoubleLoaded());
        TabletClose(p);
        EXPECT_TRUE(Contains(Env(WINTAB_DOUBLE_LOG_VAR), "close"));
        EXPECT_FALSE(DoubleLoaded()) << "closed and freed";
    }
}

// The window handle appears in the open line in decimal: 0x2A3C is 10812, and with no main window
// it is 0.
TEST_F(TabletTest, TheContextIsOpenedOnTheMainWindowForCursorButtonsAndPressure) {
    const struct {
        HWND window;
        const char* open;
    } cases[] = {
        {nullptr, "open Quendal 6.0 0 460 460 0 7 7 0 1;"},
        {reinterpret_cast<HWND>(static_cast<intptr_t>(0x2A3C)), "open Quendal 6.0 10812 460 460 0 7 7 10812 1;"},
    };
    for (const auto& c : cases) {
        Reset("cursors=2");
        ControlsSetMainWindow(c.window);
        EXPECT_EQ(ControlsMainWindow(), c.window);
        TabletProbe* p = TabletOpen();
        ASSERT_NE(p, nullptr);
        std::string log = Env(WINTAB_DOUBLE_LOG_VAR);
        EXPECT_TRUE(Contains(log, c.open)) << log;
        EXPECT_TRUE(Contains(log, "info 4 0;")) << log;
        EXPECT_TRUE(Contains(log, "get;")) << log;
        TabletClose(p);
    }
}

// The partial library is loaded, as the loaded flag shows, but nothing in it is called once an
// ordinal is missing, and it is freed again.
TEST_F(TabletTest, AMissingOrdinalFreesTheLibrary) {
    const std::string partial = DoublePath("wintab_partial");
    TabletSetLibraryPath(partial.c_str());
    Reset("pressure=1023;marks=0,15;cursors=2");
    EXPECT_EQ(TabletOpen(), nullptr);
    EXPECT_EQ(Env(WINTAB_DOUBLE_LOADED_VAR), "1") << "it was looked at";
    EXPECT_EQ(Env(WINTAB_DOUBLE_LOG_VAR), "") << "and nothing in it called";
    EXPECT_EQ(GetModuleHandleA(partial.c_str()), nullptr);
}

TEST_F(TabletTest, ACopyInTheCurrentOrTheProgramFolderIsNeverLoaded) {
    char temp[MAX_PATH], cwd[MAX_PATH];
    ASSERT_GT(GetTempPathA(sizeof temp, temp), 0u);
    // Process ids come round again: skip a folder an earlier process left behind.
    std::string folder;
    // Numbers are tried upward until a folder can be created; any error other than "already
    // exists" fails the test.
    for (int n = 0;; ++n) {
        folder = std::string(temp) + "tablet_probe_" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(n);
        if (CreateDirectoryA(folder.c_str(), nullptr)) break;
        ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS)) << folder;
    }
    const std::string planted[] = {ProgramFolder() + TABLET_LIBRARY_NAME, folder + "\\" + TABLET_LIBRARY_NAME};
    // The FALSE lets an existing copy be overwritten.
    for (const std::string& p : planted) ASSERT_TRUE(CopyFileA(DoublePath("wintab_double").c_str(), p.c_str(), FALSE));
    GetCurrentDirectoryA(sizeof cwd, cwd);
    SetCurrentDirectoryA(folder.c_str());
    TabletSetLibraryPath(nullptr);
    Reset("pressure=1023;marks=0,15;cursors=2");  // what the copies would answer

    // With no path set, only the system folder's library is tried, so neither planted copy is
    // loaded.
    EXPECT_EQ(TabletOpen(), nullptr);
    EXPECT_EQ(Env(WINTAB_DOUBLE_LOADED_VAR), "") << "neither copy was loaded";
    for (const std::string& p : planted) EXPECT_EQ(GetModuleHandleA(p.c_str()), nullptr) << p;
    // Whereas a load by bare name takes the program folder's copy.
    HMODULE byName = LoadLibraryA(TABLET_LIBRARY_NAME);
    EXPECT_EQ(Env(WINTAB_DOUBLE_LOADED_VAR), "1");
    if (byName) FreeLibrary(byName);

    // The current folder is restored first, because a folder that is still current cannot be
    // removed.
    SetCurrentDirectoryA(cwd);
    for (const std::string& p : planted) DeleteFileA(p.c_str());
    RemoveDirectoryA(folder.c_str());
}

}  // namespace
