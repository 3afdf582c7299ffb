/*
 * Tests the configuration lookup and the installer. A marker file in the host program's folder
 * names a registry subkey under QCONFIG_ROOT_KEY, that key's value names the configuration folder,
 * and QCONFIG_APP_INI in that folder answers the folder, switch and per-client ini queries. The
 * Config fixture builds a per-process folder layout and registry key, points the program-folder
 * and colour-count sources at this file's globals, and calls ConfigClose before and after each
 * test so no cached state carries over. The tests also cover IniReadPath, IniWritePath and
 * QConfigInstall, and read each warning box from the fixture's BoxRecorder.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <thread>

#include "controls/config.h"
#include "controls/ioutils.h"
#include "controls/qconfig/install.h"
#include "test_support.h"

namespace {

// These globals are what the configuration code reads once SetUp installs TestProgramFolder and
// TestColorCount as its sources.
std::string g_programFolder;
int g_colorCount = 256;

// Copies the folder and returns its length, or returns 0 and copies nothing when the text plus its
// terminator would not fit: a capacity of 10 takes at most 9 characters.
size_t TestProgramFolder(char* buffer, size_t capacity) {
    if (g_programFolder.size() >= capacity) return 0;
    strcpy(buffer, g_programFolder.c_str());
    return g_programFolder.size();
}

int TestColorCount() {
    return g_colorCount;
}

// Lowercases through unsigned char so bytes above 127 stay valid for tolower; the expectations are
// lowercased because the getters return lowercased paths for paths they resolve.
std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return s;
}

void WriteText(const std::string& path, const std::string& text) {
    // Binary mode writes the "\r\n" line ends exactly as given.
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
}

std::string IniValue(const std::string& ini, const char* section, const char* key) {
    char value[kPathMax];
    // "<absent>" as the default separates a missing key from one that is present but empty.
    GetPrivateProfileStringA(section, key, "<absent>", value, sizeof value, ini.c_str());
    return value;
}

// A throwaway suite layout under C:\qctl\<pid>\: the host program's folder "prog\" (where
// "box.id" lives), the configuration folder "cfg\", and a registry subkey of its own.
struct Config : ::testing::Test {
    std::string root, prog, cfg, appIni, subkey, key;
    BoxRecorder recorder;

    void SetUp() override {
        char id[32];
        // The process id makes both the folder root and the registry subkey unique to the running
        // process.
        snprintf(id, sizeof id, "%lu", GetCurrentProcessId());
        root = std::string("C:\\qctl\\") + id + "\\";
        prog = root + "prog\\";
        cfg = root + "cfg\\";
        appIni = cfg + QCONFIG_APP_INI;
        subkey = std::string("CtlTest\\") + id;
        key = std::string(QCONFIG_ROOT_KEY "\\") + subkey;
        // Process ids come round again: an earlier process of this id that ended before its
        // TearDown left its layout and registry key, which would be read as this test's.
        RemoveKeys();
        RemoveTree(root);
        // CreateDirectoryA makes one level per call, so each parent is created first; a failure
        // because the folder exists does no harm.
        CreateDirectoryA("C:\\qctl", nullptr);
        CreateDirectoryA(root.c_str(), nullptr);
        CreateDirectoryA(prog.c_str(), nullptr);
        CreateDirectoryA(cfg.c_str(), nullptr);
        g_programFolder = prog;
        g_colorCount = 256;
        ConfigSetProgramFolderSource(TestProgramFolder);
        ConfigSetColorCountSource(TestColorCount);
        // Drops any configuration cached by an earlier test before this test's marker exists.
        ConfigClose();
        // Only the first line names the subkey; the second line checks that the rest of the file
        // is ignored.
        WriteText(prog + QCONFIG_MARKER, subkey + "\r\nsecond line\r\n");
    }

    void TearDown() override {
        ConfigClose();
        ConfigSetProgramFolderSource(nullptr);
        ConfigSetColorCountSource(nullptr);
        RemoveKeys();
        // Removes the key that MarkerIsReadFromTheProgramFolderOnly creates.
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, QCONFIG_ROOT_KEY "\\CtlTest\\evil");
        RemoveTree(root);
    }

    void RemoveKeys() const {
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, key.c_str());
        // The installer also writes the 32-bit registry view, so that view's key is removed
        // separately.
        RegDeleteKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), KEY_WOW64_32KEY, 0);
    }

    // The folder must end in a backslash. Files are deleted, subfolders are emptied recursively,
    // and then the folder itself is removed.
    static void RemoveTree(const std::string& folder) {
        WIN32_FIND_DATAA found;
        HANDLE h = FindFirstFileA((folder + "*").c_str(), &found);
        if (h != INVALID_HANDLE_VALUE) {
            do {
                std::string name = found.cFileName;
                if (name == "." || name == "..") continue;
                std::string path = folder + name;
                if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                    RemoveTree(path + "\\");
                } else {
                    DeleteFileA(path.c_str());
                }
            } while (FindNextFileA(h, &found));
            FindClose(h);
        }
        RemoveDirectoryA(folder.c_str());
    }

    // A size of DWORD(-1) means the string's length plus its terminator. An explicit size lets a
    // test store a value without a terminator or with raw bytes.
    void SetValue(const std::string& value, DWORD type = REG_SZ, DWORD size = DWORD(-1)) {
        SetValueIn(key, value, type, size);
    }

    static void SetValueIn(const std::string& k, const std::string& value, DWORD type = REG_SZ,
                           DWORD size = DWORD(-1)) {
        HKEY h;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, k.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr),
                  ERROR_SUCCESS);
        if (size == DWORD(-1)) size = DWORD(value.size() + 1);
        ASSERT_EQ(RegSetValueExA(h, QCONFIG_VALUE, 0, type, reinterpret_cast<const BYTE*>(value.c_str()), size),
                  ERROR_SUCCESS);
        RegCloseKey(h);
    }

    // Installs a complete setup: the registry value names cfg and the ini is written there.
    // Getters add the backslash back when they join the ini name.
    void Install(const std::string& iniText) {
        SetValue(cfg.substr(0, cfg.size() - 1));  // stored without the trailing backslash
        WriteText(appIni, iniText);
    }

    std::string NoKeyText() const {
        // Must match the warning exactly, including the two spaces before "Value" and before
        // "not".
        return "Key: \"HKEY_LOCAL_MACHINE\\" + key + "\"  Value: \"ConfigDir\"  not found in the Registry.";
    }
};

TEST(BoxId, SubkeyIsTheFirstLine) {
    struct Case {
        std::string bytes;
        const char* subkey;
    } cases[] = {
        {"Velloran\\7.0\r\n", "Velloran\\7.0"},
        {"Velloran\\7.0", "Velloran\\7.0"},
        {"Other\\1.0\nVelloran\\7.0\n", "Other\\1.0"},
        {"Product\\2 trailing words", "Product\\2"},
        {" Velloran\\7.0", QCONFIG_DEFAULT_SUBKEY},  // first line begins with a blank
        {"\r\nVelloran\\7.0", QCONFIG_DEFAULT_SUBKEY},
        {"", QCONFIG_DEFAULT_SUBKEY},
        {std::string("A\0B", 3), "A"},
    };
    // The first line is taken up to a CR, LF, space or NUL. A line that starts with a blank, an
    // empty first line or an empty file gives QCONFIG_DEFAULT_SUBKEY.
    for (const auto& c : cases) {
        char out[kPathMax];
        BoxIdParseSubkey(c.bytes.data(), c.bytes.size(), out);
        EXPECT_STREQ(out, c.subkey) << c.bytes;
    }
    std::string longLine(400, 'k');
    char out[kPathMax];
    // A 400-character line is cut, and 259 is the length kept in out.
    EXPECT_EQ(BoxIdParseSubkey(longLine.data(), longLine.size(), out), 259u);
}

TEST_F(Config, LocatesThroughMarkerAndRegistry) {
    Install("[Config]\r\n");
    EXPECT_EQ(ConfigOpen(), 1);
    EXPECT_TRUE(recorder.boxes().empty());
    char text[kPathMax];
    EXPECT_EQ(ConfigGetIniPath(text, sizeof text), int(appIni.size()));
    EXPECT_EQ(std::string(text), appIni);  // the value got its backslash before the ini name
    // Locating after a successful open still succeeds.
    EXPECT_EQ(ConfigLocate(1), 1);
}

TEST_F(Config, MissingRegistryValueWarnsEachTime) {
    // ConfigLocate(0) fails without a box, while ConfigOpen warns on the same failure.
    EXPECT_EQ(ConfigLocate(0), 0);
    EXPECT_TRUE(recorder.boxes().empty());
    EXPECT_EQ(ConfigOpen(), 0);
    ASSERT_EQ(recorder.boxes().size(), 1u);
    const RecordedBox& box = recorder.boxes()[0];
    EXPECT_EQ(box.caption, "Quendal");
    EXPECT_EQ(box.text, NoKeyText());
    // The warning is task-modal and has no owner window.
    EXPECT_EQ(box.type, UINT(MB_OK | MB_ICONEXCLAMATION | MB_TASKMODAL));
    EXPECT_EQ(box.owner, nullptr);

    // Getters try again (and warn again) and work with empty folders.
    char text[kPathMax] = "x";
    // A failed getter empties the buffer and returns 0. Since nothing was located, it tries again
    // and shows a second warning.
    EXPECT_EQ(ConfigGetDataDir(text, sizeof text), 0);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(recorder.boxes().size(), 2u);
    // With no configuration CPUForBitmapDisplayStretch reads as 1.
    EXPECT_EQ(ConfigCpuStretch(), 1);
}

TEST_F(Config, MissingIniWarnsAndEmptiesTheFolder) {
    // The value names the folder, with its backslash, but no ini is there yet.
    SetValue(cfg);
    EXPECT_EQ(ConfigOpen(), 0);
    ASSERT_EQ(recorder.boxes().size(), 1u);
    EXPECT_EQ(recorder.boxes()[0].text, "Could not open " + appIni + ".\n\nPlease check Key: \"HKEY_LOCAL_MACHINE\\" +
                                            key + "\"  Value: \"ConfigDir\"  in the Registry.");
    char text[kPathMax] = "x";
    EXPECT_EQ(ConfigGetProgramsDir(text, sizeof text), 0);

    // Once the ini is there the next getter finds the configuration.
    WriteText(appIni, "[Config]\r\n");
    // Once the ini exists the getter locates it again and returns cfg itself, because ProgramsDir
    // is absent.
    EXPECT_EQ(ConfigGetProgramsDir(text, sizeof text), int(cfg.size()));
    EXPECT_EQ(std::string(text), cfg);
}

TEST_F(Config, RegistryValueMustBeAStringThatFits) {
    WriteText(appIni, "[Config]\r\n");
    const std::string folder = cfg.substr(0, cfg.size() - 1);
    struct Case {
        const char* what;
        std::string value;
        DWORD type;
        DWORD size;
        int located;
    } cases[] = {
        {"number", std::string("\x01\0\0\0", 4), REG_DWORD, 4, 0},
        {"binary", folder, REG_BINARY, DWORD(folder.size() + 1), 0},
        {"too long", "C:\\" + std::string(300, 'x'), REG_SZ, DWORD(-1), 0},
        {"no room for the backslash", "C:\\" + std::string(256, 'x'), REG_SZ, DWORD(-1), 0},
        {"without terminator", folder, REG_SZ, DWORD(folder.size()), 1},
        {"plain", folder, REG_SZ, DWORD(-1), 1},
    };
    // Numbers and binary data are refused. 303 characters are too long, and the 259-character
    // value is refused because the backslash added later would not fit. A string stored without a
    // terminator is accepted.
    for (const Case& c : cases) {
        ConfigClose();
        SetValue(c.value, c.type, c.size);
        EXPECT_EQ(ConfigLocate(0), c.located) << c.what;
        char folderOut[kPathMax], keyOut[kPathMax];
        // The key's full name is reported even when its value is refused, and the folder is then
        // empty.
        EXPECT_EQ(BoxIdReadConfigDir(folderOut, keyOut), c.located) << c.what;
        EXPECT_EQ(std::string(keyOut), key);
        EXPECT_EQ(std::string(folderOut), c.located ? folder : "") << c.what;
    }
}

TEST_F(Config, EmptyValueLooksInTheDriveRoot) {
    // An empty value leaves only a leading backslash before the ini name.
    SetValue("");
    EXPECT_EQ(ConfigOpen(), 0);
    ASSERT_EQ(recorder.boxes().size(), 1u);
    EXPECT_EQ(recorder.boxes()[0].text.rfind("Could not open \\quendalapp.ini.\n\n", 0), 0u)
        << recorder.boxes()[0].text;
}

TEST_F(Config, MarkerIsReadFromTheProgramFolderOnly) {
    // A marker in the current folder names a key that someone else controls.
    std::string elsewhere = root + "cwd\\";
    CreateDirectoryA(elsewhere.c_str(), nullptr);
    WriteText(elsewhere + QCONFIG_MARKER, "CtlTest\\evil\r\n");
    SetValueIn(QCONFIG_ROOT_KEY "\\CtlTest\\evil", "C:\\evil");
    char previous[kPathMax];
    GetCurrentDirectoryA(sizeof previous, previous);
    // The current folder now holds a marker that names a different key.
    ASSERT_TRUE(SetCurrentDirectoryA(elsewhere.c_str()));

    char folder[kPathMax], keyOut[kPathMax];
    BoxIdReadConfigDir(folder, keyOut);
    EXPECT_EQ(std::string(keyOut), key);  // the program folder's marker decides

    // With the program folder's marker gone, the default subkey is used even though the current
    // folder still has a marker.
    DeleteFileA((prog + QCONFIG_MARKER).c_str());
    BoxIdReadConfigDir(folder, keyOut);
    EXPECT_EQ(std::string(keyOut), QCONFIG_ROOT_KEY "\\" QCONFIG_DEFAULT_SUBKEY);  // no marker: the default
    SetCurrentDirectoryA(previous);
}

TEST_F(Config, FolderGettersAreAbsoluteWithBackslash) {
    // DataDir climbs one level from cfg, CustomDir has no dots, and VistrelDir is absolute.
    Install("[Config]\r\nDataDir=..\\data\r\nCustomDir=custom\r\nVistrelDir=D:\\Host\r\n");
    const std::string lowerRoot = Lower(root);
    struct Case {
        int (*getter)(char*, int);
        std::string expected;
    } cases[] = {
        {ConfigGetProgramsDir, cfg},  // absent: the configuration folder
        {ConfigGetDataDir, lowerRoot + "data\\"},
        {ConfigGetCustomDir, Lower(cfg) + "custom\\"},  // relative without dots: joined to the ini's folder
        {ConfigGetHostDir, "D:\\Host\\"},
    };
    for (const Case& c : cases) {
        char text[kPathMax];
        EXPECT_EQ(c.getter(text, sizeof text), int(c.expected.size())) << c.expected;
        EXPECT_EQ(std::string(text), c.expected);
        // A 10-byte buffer takes 9 characters. The getter copies that prefix and returns its
        // length rather than failing.
        char small[10];
        const size_t cut = std::min<size_t>(9, c.expected.size());
        EXPECT_EQ(c.getter(small, sizeof small), int(cut));
        EXPECT_EQ(std::string(small), c.expected.substr(0, cut));
    }
    // Read once: later changes of the ini are not seen.
    WritePrivateProfileStringA("Config", "DataDir", "elsewhere", appIni.c_str());
    char text[kPathMax];
    ConfigGetDataDir(text, sizeof text);
    EXPECT_EQ(std::string(text), lowerRoot + "data\\");
    EXPECT_TRUE(recorder.boxes().empty());
}

TEST_F(Config, Switches) {
    // A nonzero BigPalette reads as 1.
    Install("[Config]\r\nBigPalette=5\r\nCPUForBitmapDisplayStretch=0\r\n[Debug]\r\n3DLook=7\r\n");
    EXPECT_EQ(ConfigBigPalette(), 1);
    EXPECT_EQ(ConfigCpuStretch(), 0);
    EXPECT_EQ(ConfigCpuShrink(), 1);  // absent: 1
    EXPECT_EQ(Config3DLook(), 1);

    WritePrivateProfileStringA("Config", "BigPalette", "0", appIni.c_str());
    WritePrivateProfileStringA("Config", "CPUForBitmapDisplayStretch", "3", appIni.c_str());
    EXPECT_EQ(ConfigBigPalette(), 1);  // cached
    EXPECT_EQ(ConfigCpuStretch(), 1);  // read on every call

    struct Case {
        int colours;
        const char* look;
        int expected;
    } looks[] = {{16, "7", 1}, {2, "7", 0}, {15, "1", 0}, {256, "0", 0}, {256, nullptr, 1}};
    for (const Case& c : looks) {
        // The result is cached, so each case closes the configuration first.
        ConfigClose();
        g_colorCount = c.colours;
        WritePrivateProfileStringA("Debug", "3DLook", c.look, appIni.c_str());
        EXPECT_EQ(Config3DLook(), c.expected) << c.colours << " " << (c.look ? c.look : "absent");
    }
}

TEST_F(Config, ThreeDLookWithoutConfigurationNeitherWarnsNorFails) {
    // With no configuration at all, 3DLook gives 1 at 256 colours and shows no warning.
    EXPECT_EQ(Config3DLook(), 1);
    EXPECT_TRUE(recorder.boxes().empty());
    ConfigClose();
    g_colorCount = 8;
    EXPECT_EQ(Config3DLook(), 0);
}

TEST_F(Config, ClientIniKeys) {
    Install("[Config]\r\nCustomDir=.\\custom\r\n");
    const std::string hostIni = root + "prog\\vistrel.ini";
    char text[kPathMax];
    const std::string custom = Lower(cfg) + "custom\\";
    // The default palette is the custom folder plus "velloran.cpl", 12 characters.
    EXPECT_EQ(ConfigGetUserPalette(text, sizeof text, hostIni.c_str()), int(custom.size() + 12));
    EXPECT_EQ(std::string(text), custom + "velloran.cpl");
    // Returns 0 when the path does not fit, rather than a cut prefix.
    EXPECT_EQ(ConfigGetUserPalette(text, 10, hostIni.c_str()), 0);  // does not fit

    // Stored relative to the ini's folder, read back absolute.
    EXPECT_EQ(ConfigSetUserPalette((root + "cfg\\custom\\Mine.cpl").c_str(), hostIni.c_str()), 1);
    // A file under the ini's parent folder is stored relative, with "..", and lowercased.
    EXPECT_EQ(IniValue(hostIni, "Configuration", "UserPalette"), "..\\cfg\\custom\\mine.cpl");
    ConfigGetUserPalette(text, sizeof text, hostIni.c_str());
    EXPECT_EQ(std::string(text), Lower(root) + "cfg\\custom\\mine.cpl");
    // Elsewhere on the drive there is no common folder: stored as given.
    ConfigSetUserPalette("C:\\other\\x.cpl", hostIni.c_str());
    EXPECT_EQ(IniValue(hostIni, "Configuration", "UserPalette"), "C:\\other\\x.cpl");

    // Defaults are used when the host ini has no PaintArea or RollupPaintArea entry.
    EXPECT_EQ(ConfigGetPaintArea(text, sizeof text, hostIni.c_str()), 11);
    EXPECT_STREQ(text, "pntarea.bmp");
    EXPECT_EQ(ConfigGetRollupPaintArea(text, sizeof text, hostIni.c_str()), 12);
    EXPECT_STREQ(text, "pnt_roll.bmp");
    ConfigSetPaintArea("mine.bmp", hostIni.c_str());
    ConfigGetPaintArea(text, sizeof text, hostIni.c_str());
    EXPECT_STREQ(text, "mine.bmp");
    EXPECT_TRUE(recorder.boxes().empty());
}

TEST_F(Config, IniReadPathForms) {
    const std::string ini = cfg + "client.ini";
    WriteText(ini,
              "[P]\r\nrel=.\\a\\b.txt\r\nup=..\\x\r\nplain=sub\\f.txt\r\nrooted=\\top\\f.txt\r\n"
              "unc=\\\\server\\share\\f.txt\r\nabs=E:\\Some\\F.txt\r\nempty=\r\nbad=..\\..\\..\\..\\..\\y\r\n");
    const std::string lcfg = Lower(cfg);
    struct Case {
        const char* key;
        std::string expected;
    } cases[] = {
        {"rel", lcfg + "a\\b.txt"},
        {"up", Lower(root) + "x"},
        {"plain", lcfg + "sub\\f.txt"},
        {"rooted", "C:\\top\\f.txt"},
        {"unc", "\\\\server\\share\\f.txt"},
        {"abs", "E:\\Some\\F.txt"},
        {"empty", ""},
        {"bad", lcfg + "..\\..\\..\\..\\..\\y"},
        {"absent", lcfg + "def.txt"},
    };
    for (const Case& c : cases) {
        char text[kPathMax];
        EXPECT_EQ(IniReadPath("P", c.key, "def.txt", text, sizeof text, ini.c_str()), int(c.expected.size()))
            << c.key;
        EXPECT_EQ(std::string(text), c.expected) << c.key;
    }
    char small[8] = "keep";
    // When the result does not fit, the return is 0 and the buffer keeps its old contents.
    EXPECT_EQ(IniReadPath("P", "abs", "", small, sizeof small, ini.c_str()), 0);
    EXPECT_STREQ(small, "keep");

    EXPECT_EQ(IniWritePath("P", "w", (cfg + "data\\z.bin").c_str(), ini.c_str()), 1);
    // A path inside the ini's folder is stored with a leading ".\".
    EXPECT_EQ(IniValue(ini, "P", "w"), ".\\data\\z.bin");
}

TEST_F(Config, InstallerWritesWhatTheSuiteLooksFor) {
    const std::string inst = root + "inst";
    QConfigOptions options = {};
    options.configDir = inst.c_str();
    options.subkey = subkey.c_str();
    char message[256];
    // message receives the reason when the install fails.
    ASSERT_EQ(QConfigInstall(options, message, sizeof message), 1) << message;

    ASSERT_EQ(ConfigOpen(), 1);
    const std::string instFolder = inst + "\\";
    char text[kPathMax];
    ConfigGetIniPath(text, sizeof text);
    EXPECT_EQ(std::string(text), instFolder + QCONFIG_APP_INI);
    struct Case {
        int (*getter)(char*, int);
        std::string expected;
    } cases[] = {
        {ConfigGetProgramsDir, Lower(instFolder) + "programs\\"},
        {ConfigGetDataDir, Lower(instFolder) + "data\\"},
        {ConfigGetCustomDir, Lower(instFolder) + "custom\\"},
        {ConfigGetHostDir, Lower(instFolder)},
    };
    for (const Case& c : cases) {
        c.getter(text, sizeof text);
        EXPECT_EQ(std::string(text), c.expected);
        // Each folder the getters report was created by the installer.
        DWORD attributes = GetFileAttributesA(text);
        EXPECT_TRUE(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) << text;
    }
    EXPECT_EQ(ConfigCpuStretch(), 1);
    EXPECT_EQ(ConfigBigPalette(), 0);
    EXPECT_EQ(IniValue(instFolder + QCONFIG_APP_INI, "Debug", "3DLook"), "1");
    const std::string hostIni = instFolder + "vistrel.ini";
    EXPECT_EQ(IniValue(hostIni, "Configuration", "PaintArea"), "pntarea.bmp");
    EXPECT_EQ(IniValue(hostIni, "Configuration", "RollupPaintArea"), "pnt_roll.bmp");
    ConfigGetUserPalette(text, sizeof text, hostIni.c_str());
    EXPECT_EQ(std::string(text), Lower(instFolder) + "custom\\velloran.cpl");
    EXPECT_TRUE(recorder.boxes().empty());

    // The 32-bit view holds the value too.
    HKEY h;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ | KEY_WOW64_32KEY, &h), ERROR_SUCCESS);
    char value[kPathMax];
    DWORD size = sizeof value, type = 0;
    EXPECT_EQ(RegQueryValueExA(h, QCONFIG_VALUE, nullptr, &type, reinterpret_cast<BYTE*>(value), &size),
              ERROR_SUCCESS);
    RegCloseKey(h);
    EXPECT_EQ(type, DWORD(REG_SZ));
    EXPECT_EQ(std::string(value), instFolder);

    // Installing again keeps what the user changed and adds what is missing.
    WritePrivateProfileStringA("Config", "DataDir", "D:\\mine", (instFolder + QCONFIG_APP_INI).c_str());
    WritePrivateProfileStringA("Debug", nullptr, nullptr, (instFolder + QCONFIG_APP_INI).c_str());
    ASSERT_EQ(QConfigInstall(options, message, sizeof message), 1) << message;
    EXPECT_EQ(IniValue(instFolder + QCONFIG_APP_INI, "Config", "DataDir"), "D:\\mine");
    EXPECT_EQ(IniValue(instFolder + QCONFIG_APP_INI, "Debug", "3DLook"), "1");
}

// Programs started side by side on a fresh install set it up side by side while others read its
// ini files: an ini that misses nothing is left as it is, and one that another program holds for a
// moment is waited for, not refused.
TEST_F(Config, InstallerLeavesAWholeIniAloneAndWaitsForOneHeldOpen) {
    const std::string inst = root + "held";
    QConfigOptions options = {};
    options.configDir = inst.c_str();
    options.subkey = subkey.c_str();
    char message[256];
    ASSERT_EQ(QConfigInstall(options, message, sizeof message), 1) << message;
    const std::string ini = inst + "\\" + QCONFIG_APP_INI;
    auto written = [&] {
        WIN32_FILE_ATTRIBUTE_DATA a{};
        EXPECT_TRUE(GetFileAttributesExA(ini.c_str(), GetFileExInfoStandard, &a));
        return (uint64_t(a.ftLastWriteTime.dwHighDateTime) << 32) | a.ftLastWriteTime.dwLowDateTime;
    };
    // A fixed write time is set through a FILE_WRITE_ATTRIBUTES handle, so any rewrite of the ini
    // shows as a change.
    HANDLE h = CreateFileA(ini.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    FILETIME old{0x12345600u, 0x01D00000u};
    ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &old));
    CloseHandle(h);
    const uint64_t before = written();
    ASSERT_EQ(QConfigInstall(options, message, sizeof message), 1) << message;
    EXPECT_EQ(written(), before) << "an ini that misses nothing is not written again";

    // A key missing, and the file held by a reader (as the profile functions open it) for a moment.
    WritePrivateProfileStringA("Debug", nullptr, nullptr, ini.c_str());
    // The handle shares reading and writing, and the other thread closes it after 100 ms while the
    // install is running.
    HANDLE held = CreateFileA(ini.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    std::thread release([held] {
        Sleep(100);
        CloseHandle(held);
    });
    const int installed = QConfigInstall(options, message, sizeof message);
    // The thread is joined before the checks, so the handle is closed by then.
    release.join();
    EXPECT_EQ(installed, 1) << message;
    EXPECT_EQ(IniValue(ini, "Debug", "3DLook"), "1");
}

TEST_F(Config, InstallerRefusesWhatCannotWork) {
    QConfigOptions options = {};
    char message[256];
    // Options with no folder or subkey are refused.
    EXPECT_EQ(QConfigInstall(options, message, sizeof message), 0);
    // The 250-character folder name makes paths under it too long to work.
    const std::string deep = root + std::string(250, 'd');
    options.configDir = deep.c_str();
    options.subkey = subkey.c_str();
    EXPECT_EQ(QConfigInstall(options, message, sizeof message), 0);
    EXPECT_STRNE(message, "");
    HKEY h;
    // A refused install creates no registry key.
    EXPECT_NE(RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &h), ERROR_SUCCESS);
}

}  // namespace
