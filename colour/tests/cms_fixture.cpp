#include "cms_fixture.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "controls/config.h"
#include "controls/msgbox.h"
#include "sp71_builder.h"
#include "sprofdouble/sprof_double.h"

namespace {

// Set in SetUp to the sandbox's program folder and read by TestProgramFolder.
std::string g_programFolder;

size_t TestProgramFolder(char* buffer, size_t capacity)
{
    // Returns 0 when the folder and its terminator do not fit; otherwise it copies the folder and
    // returns its length.
    if (g_programFolder.size() >= capacity) return 0;
    std::snprintf(buffer, capacity, "%s", g_programFolder.c_str());
    return g_programFolder.size();
}

// No message box may stop a test: a configuration warning shows up as a failure instead.
int WINAPI FailBox(HWND, LPCSTR text, LPCSTR caption, UINT)
{
    ADD_FAILURE() << "message box \"" << (caption ? caption : "") << "\": " << (text ? text : "");
    return IDOK;
}

// folder must end in a backslash. Read-only attributes are cleared before deleting, and subfolders
// are emptied first so RemoveDirectoryA can succeed.
void RemoveTree(const std::string& folder)
{
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((folder + "*").c_str(), &found);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = found.cFileName;
            if (name == "." || name == "..") continue;
            const std::string path = folder + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(path + "\\");
            } else {
                SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileA(path.c_str());
            }
        } while (FindNextFileA(h, &found));
        FindClose(h);
    }
    RemoveDirectoryA(folder.c_str());
}

}  // namespace

// args holds space-separated name=value words. Returns the value of the first word starting with
// name and '=', or an empty string. For "cms=1f a=0", Arg("a") gives "0".
std::string LogLine::Arg(const std::string& name) const
{
    std::istringstream words(args);
    std::string word;
    while (words >> word)
        if (word.compare(0, name.size() + 1, name + "=") == 0) return word.substr(name.size() + 1);
    return "";
}

void CmsTest::SetUp()
{
    const std::string id = std::to_string(GetCurrentProcessId());
    root_ = "C:\\qcms\\" + id + "\\";
    prog_ = root_ + "prog\\";
    cfg_ = root_ + "cfg\\";
    colour_ = root_ + "colour\\";
    lib_ = root_ + "lib\\";
    ini_ = cfg_ + QCONFIG_APP_INI;
    log_ = root_ + "sprof.log";
    const std::string subkey = "CmsTest\\" + id;
    key_ = std::string(QCONFIG_ROOT_KEY "\\") + subkey;
    // Clears whatever an earlier run with the same process id left behind.
    RemoveTree(root_);
    CreateDirectoryA("C:\\qcms", nullptr);
    for (const std::string& folder : {root_, prog_, cfg_, colour_, lib_}) CreateDirectoryA(folder.c_str(), nullptr);

    // The marker file holds the registry subkey followed by CRLF. The key's value names cfg_, with
    // its terminator counted in the size.
    const std::string marker = subkey + "\r\n";
    WriteBytes(prog_ + QCONFIG_MARKER, std::vector<uint8_t>(marker.begin(), marker.end()));
    HKEY k;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, key_.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(k, QCONFIG_VALUE, 0, REG_SZ, reinterpret_cast<const BYTE*>(cfg_.c_str()),
                             DWORD(cfg_.size() + 1)),
              ERROR_SUCCESS);
    RegCloseKey(k);
    // Starts from an empty ini before the two folder entries are written.
    WriteBytes(ini_, {});
    SetIni("Config", "ProgramsDir", lib_.c_str());
    SetIni("Config", "ColorDir", colour_.c_str());

    ControlsSetMessageBox(FailBox);
    g_programFolder = prog_;
    ConfigSetProgramFolderSource(TestProgramFolder);
    // Closes any open configuration and resets the bridge so that this test starts from the
    // sandbox.
    ConfigClose();
    CmsResetGlobals();
    SetEnvironmentVariableA(SPROF_DOUBLE_LOG_VAR, log_.c_str());
    // No entry is refused unless a test calls Refuse.
    SetEnvironmentVariableA(SPROF_DOUBLE_REFUSE_VAR, nullptr);
}

void CmsTest::TearDown()
{
    // Resets bridge state and hooks before the folders and key are removed.
    CmsResetGlobals();
    SysProfileSetWriter(nullptr);
    CmsSetLifecycleHooks(nullptr);
    SetEnvironmentVariableA(SPROF_DOUBLE_LOG_VAR, nullptr);
    SetEnvironmentVariableA(SPROF_DOUBLE_REFUSE_VAR, nullptr);
    ConfigClose();
    ConfigSetProgramFolderSource(nullptr);
    ControlsSetMessageBox(nullptr);
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, key_.c_str());
    RemoveTree(root_);
}

void CmsTest::SetIni(const char* section, const char* key, const char* value)
{
    WritePrivateProfileStringA(section, key, value, ini_.c_str());
}

void CmsTest::WriteSystemProfile(const std::vector<uint8_t>& bytes, const std::string& name)
{
    WriteBytes(colour_ + name, bytes);
    SetIni("Color Calibration", "SystemColorProfile", name.c_str());
}

std::string CmsTest::ExeFolder()
{
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    std::string s(path, n);
    // Keeps the trailing backslash.
    return s.substr(0, s.find_last_of('\\') + 1);
}

void CmsTest::InstallDouble(const char* which)
{
    // Copies Sprof32.dll from the subfolder named which beside the test executable, overwriting
    // any earlier copy.
    const std::string from = ExeFolder() + which + "\\Sprof32.dll";
    ASSERT_TRUE(CopyFileA(from.c_str(), (lib_ + "Sprof32.dll").c_str(), FALSE)) << from;
}

void CmsTest::RemoveDouble()
{
    DeleteFileA((lib_ + "Sprof32.dll").c_str());
}

std::vector<uint8_t> DoubleProfile(const std::string& operations)
{
    // A double profile is the line SPDOUBLE followed by the operations text.
    const std::string text = "SPDOUBLE\n" + operations + "\n";
    return std::vector<uint8_t>(text.begin(), text.end());
}

void CmsTest::WriteColourFile(const std::string& name, const std::string& operations)
{
    WriteBytes(colour_ + name, DoubleProfile(operations));
}

std::vector<LogLine> CmsTest::Log() const
{
    std::vector<LogLine> lines;
    std::ifstream in(log_);
    std::string text;
    while (std::getline(in, text)) {
        // Drops the carriage return of CRLF lines.
        if (!text.empty() && text.back() == '\r') text.pop_back();
        const size_t space = text.find(' ');
        const size_t tid = text.rfind(" tid=");
        // Lines without a space or a " tid=" field are skipped.
        if (space == std::string::npos || tid == std::string::npos) continue;
        LogLine line;
        line.entry = text.substr(0, space);
        // With no arguments the space and " tid=" coincide: in "SpGetInfo tid=7" both are at 9, so
        // args is empty.
        line.args = tid > space ? text.substr(space + 1, tid - space - 1) : "";
        // The thread id is the number after the five characters of " tid=".
        line.thread = DWORD(std::stoul(text.substr(tid + 5)));
        lines.push_back(line);
    }
    return lines;
}

std::vector<LogLine> CmsTest::LogOf(const std::string& entry) const
{
    std::vector<LogLine> out;
    for (const LogLine& line : Log())
        if (line.entry == entry) out.push_back(line);
    return out;
}

void CmsTest::ClearLog()
{
    DeleteFileA(log_.c_str());
}

void CmsTest::Refuse(const char* entries)
{
    SetEnvironmentVariableA(SPROF_DOUBLE_REFUSE_VAR, entries);
}

void CmsTest::WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    // ASSERT_NE returns from this helper only, not from the calling test.
    ASSERT_NE(f, nullptr) << path;
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

std::vector<uint8_t> CmsTest::ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool CmsTest::Exists(const std::string& path)
{
    // True for files and folders alike.
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::vector<uint8_t> PlainSystemProfile()
{
    return Sp71Builder().Header(Comh()).Chunk("mICC", Pattern(100)).Build();
}
