/*
 * Gives each test program, once, a configuration of its own. SetUp builds a temporary folder named
 * by the process id, with program, config and scratch subfolders. It writes a marker file naming a
 * registry subkey, installs the configuration under that subkey, and routes message boxes and
 * WinHelp into the recorded lists. TearDown undoes the routing, deletes the registry key and
 * removes the folder tree. The accessors below read the g_ strings SetUp fills; before SetUp runs
 * they return empty strings.
 */
#include "test_env.h"

#include "colour_data.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <stdio.h>

#include "controls/config.h"
#include "controls/msgbox.h"
#include "controls/qconfig/install.h"
#include "filters/driver.h"

namespace {

// Every folder string ends in a backslash; g_subkey is relative to QCONFIG_ROOT_KEY.
std::string g_root, g_programs, g_config, g_scratch, g_subkey;

// Copies the folder with its terminator and returns its length. It returns 0 when capacity cannot
// hold both: a 10-character folder needs a capacity of 11.
size_t TestProgramFolder(char* buffer, size_t capacity) {
    if (g_programs.size() + 1 > capacity) return 0;
    memcpy(buffer, g_programs.c_str(), g_programs.size() + 1);
    return g_programs.size();
}

// Null text or caption are recorded as empty, and owned records whether an owner window was
// passed. It always answers IDOK, so code that waits for a button goes on as if OK were pressed.
int WINAPI RecordBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    ShownBoxes().push_back({text ? text : "", caption ? caption : "", type, owner != nullptr});
    return IDOK;
}

BOOL WINAPI RecordHelp(HWND, LPCSTR file, UINT command, ULONG_PTR data) {
    HelpCalls().push_back({file ? file : "", command, (long long)(LONG_PTR)data});
    return TRUE;
}

// The folder must end in a backslash, because "*" and the entry names are appended to it directly.
// Subfolders recurse with a backslash added, and the folder itself is removed last, once it is
// empty.
void DeleteTree(const std::string& folder) {
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((folder + "*").c_str(), &found);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            std::string name = found.cFileName;
            if (name == "." || name == "..") continue;
            std::string path = folder + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) DeleteTree(path + "\\");
            else DeleteFileA(path.c_str());
        } while (FindNextFileA(h, &found));
        FindClose(h);
    }
    RemoveDirectoryA(folder.c_str());
}

class ModuleTestEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        char id[64];
        // The prefix plus the process id keeps test programs running at the same time apart, both
        // in their folders and in their subkeys.
        snprintf(id, sizeof id, "q62test-%lu", GetCurrentProcessId());
        g_root = std::string(temp) + id + "\\";
        g_programs = g_root + "prog\\";
        g_config = g_root + "config\\";
        g_scratch = g_root + "scratch\\";
        g_subkey = std::string("Q62Test\\") + id;
        // Process ids come round again: an earlier process of this id that ended before its
        // TearDown left this folder, with the files its tests wrote.
        DeleteTree(g_root);
        CreateDirectoryA(g_root.c_str(), nullptr);
        CreateDirectoryA(g_programs.c_str(), nullptr);
        CreateDirectoryA(g_scratch.c_str(), nullptr);
        // The marker holds the subkey text without a terminating NUL and is written before the
        // install reads the program folder.
        HANDLE marker = CreateFileA((g_programs + QCONFIG_MARKER).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD written;
        WriteFile(marker, g_subkey.c_str(), DWORD(g_subkey.size()), &written, nullptr);
        CloseHandle(marker);
        // Must come before QConfigInstall so that the configuration code finds its program folder
        // in g_programs.
        ConfigSetProgramFolderSource(TestProgramFolder);
        QConfigOptions options = {};
        options.configDir = g_config.c_str();
        options.subkey = g_subkey.c_str();
        char message[512];
        ASSERT_EQ(QConfigInstall(options, message, sizeof message), 1) << message;
        // Drops whatever the install opened, so the first test reads the configuration afresh.
        ConfigClose();
        std::string error;
        ASSERT_TRUE(InstallTestColourData(error)) << error;
        ControlsSetMessageBox(RecordBox);
        FilterSetWinHelp(RecordHelp);
    }
    void TearDown() override {
        ConfigClose();
        ConfigSetProgramFolderSource(nullptr);
        ControlsSetMessageBox(nullptr);
        FilterSetWinHelp(nullptr);
        std::string key = std::string(QCONFIG_ROOT_KEY "\\") + g_subkey;
        // Removes the key in the default view, then in the 32-bit registry view.
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, key.c_str());
        RegDeleteKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), KEY_WOW64_32KEY, 0);
        DeleteTree(g_root);
    }
};

::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new ModuleTestEnvironment);

}  // namespace

// Function-local statics: every test file shares one list, and the tests clear it themselves.
std::vector<ShownBox>& ShownBoxes() {
    static std::vector<ShownBox> boxes;
    return boxes;
}

std::vector<HelpCall>& HelpCalls() {
    static std::vector<HelpCall> calls;
    return calls;
}

const std::string& TestConfigFolder() { return g_config; }

const std::string& TestScratchFolder() { return g_scratch; }

void UseTestConfiguration() {
    ConfigClose();
    ConfigSetProgramFolderSource(TestProgramFolder);
}
