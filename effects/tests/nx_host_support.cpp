/*
 * Implements the small host that the effect modules' tests use. It copies the built library,
 * modules and preset file into a temporary folder, loads modules from there through the host
 * library, and builds pixel buffers and a filter record to call entry points with. A ModuleFolder
 * must exist first, because LoadedModule resolves the module's path inside it. The probe and
 * manager lookups give null or false when the module failed to load or lacks those exports.
 * RunAnsweringBoxes checks the child's visible windows in the callback it hands to
 * fhost_test::RunProcess, pressing each message box's default button once and handing the first
 * framework dialog to the caller.
 */
#include "nx_host_support.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace nxtest {

std::vector<std::pair<std::string, std::string>> ModuleFolder::DefaultFiles() {
    return {{"NUX3QXHUB.dll", "NUX3QXHUB.dll"},
            {"NUX3QX_MX.8bf", "NUX3QX_MX.8bf"},
            {"NUX3QX_PX.8bf", "NUX3QX_PX.8bf"},
            {"NUX3QX_T1.8bf", "NUX3QX_T1.8bf"},
            {"NUX3QX_RX.PRS", "NUX3QX_RX.PRS"}};  // the starter gradient presets, installed beside them
}

// A copy that fails is a non-fatal expectation carrying the system error code, so construction
// goes on with the remaining files.
ModuleFolder::ModuleFolder(const std::string& tag, const std::vector<std::pair<std::string, std::string>>& files)
    : dir(fhost_test::TempDir(tag)) {
    for (const auto& f : files)
        EXPECT_TRUE(CopyFileA(fhost_test::BinPath(f.first).c_str(), Path(f.second).c_str(), FALSE))
            << f.first << " error " << GetLastError();
}

LoadedModule::LoadedModule(const ModuleFolder& folder, const std::string& name) {
    std::string error;
    module = fhost::PluginModule::Load(folder.Path(name), error);
    // A failed load leaves module null and records the host library's reason as a test failure.
    EXPECT_TRUE(module) << error;
}

// Looks the symbol up in the loaded module's handle; null when the load failed or the name is not
// exported.
FARPROC LoadedModule::Export(const char* name) const {
    return module ? GetProcAddress(static_cast<HMODULE>(module->handle()), name) : nullptr;
}

NxT1Probe* LoadedModule::Probe() const {
    // Goes through void* to turn the FARPROC into the probe's function type.
    auto proc = reinterpret_cast<NxT1ProbeDataProc>(reinterpret_cast<void*>(Export("NxT1ProbeData")));
    return proc ? proc() : nullptr;
}

bool LoadedModule::HasManager() const {
    auto proc = reinterpret_cast<NxT1HasManagerProc>(reinterpret_cast<void*>(Export("NxT1HasManager")));
    return proc && proc() != 0;
}

// Each row holds w*p pixel bytes plus padding: 4x2 pixels of 3 planes with the default padding 3
// give rowBytes 15 and 30 zero bytes.
Buffer::Buffer(int w, int h, int p, int padding)
    : bytes(size_t(w * p + padding) * h, 0), width(w), height(h), planes(p), rowBytes(w * p + padding) {}

HostRecord::HostRecord(int width, int height, int16 mode, int planes) {
    rec.imageSize.h = int16(width);
    rec.imageSize.v = int16(height);
    rec.planes = int16(planes);
    // Rect16's order is top, left, bottom, right, so the filter area is the whole image.
    rec.filterRect = Rect16{0, 0, int16(height), int16(width)};
    rec.imageMode = mode;
    rec.maxSpace = 1 << 24;
    rec.bufferSpace = 12345;
    platform.hwnd = fhost::HostWindow();
    // The record points at this object's own platform member, so a copy of rec still refers to the
    // original object.
    rec.platformData = &platform;
}

// result starts at 0, so an entry that leaves it untouched returns 0; data goes by address, so the
// filter's data word persists between calls.
int16 HostRecord::Call(FilterEntryProc entry, int16 selector) {
    int16 result = 0;
    entry(selector, &rec, &data, &result);
    return result;
}

namespace {

constexpr int kMessageTextId = 0xFFFF;  // the static control that holds a message box's text

// State for EnumWindows: the process id to match and the visible windows found for it.
struct Windows {
    DWORD pid;
    std::vector<HWND> found;
};

// Always returns TRUE, so enumeration goes on over every top-level window.
BOOL CALLBACK CollectVisible(HWND window, LPARAM param) {
    Windows& w = *reinterpret_cast<Windows*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid == w.pid && IsWindowVisible(window)) w.found.push_back(window);
    return TRUE;
}

// The buffer truncates longer names; it stays empty when the call fails.
std::string ClassOf(HWND window) {
    char name[64] = "";
    GetClassNameA(window, name, sizeof name);
    return name;
}

std::string TextOf(HWND window) {
    char text[4096] = "";
    GetWindowTextA(window, text, sizeof text);
    return text;
}

}  // namespace

BoxedRun RunAnsweringBoxes(const std::string& commandLine, const std::function<void(HWND)>& dialog, DWORD limit) {
    BoxedRun result;
    std::vector<HWND> answered;
    bool played = false;
    const DWORD start = GetTickCount();
    const auto ran = fhost_test::RunProcess(commandLine, [&](unsigned long pid) {
        Windows w{pid, {}};
        EnumWindows(CollectVisible, reinterpret_cast<LPARAM>(&w));
        for (HWND window : w.found) {
            const std::string name = ClassOf(window);
            if (name == "#32770" && GetDlgItem(window, kMessageTextId)) {
                // A box stays visible until it handles the posted click, so later checks find it
                // again; answered keeps each box to one click.
                if (std::find(answered.begin(), answered.end(), window) != answered.end()) continue;
                const std::string text = TextOf(GetDlgItem(window, kMessageTextId));
                if (text.empty()) continue;  // not filled in yet
                answered.push_back(window);
                result.boxes.push_back({TextOf(window), text});
                // DM_GETDEFID sets DC_HASDEFID in the high word when there is a default button;
                // otherwise IDOK is pressed. Posting rather than sending keeps the check from
                // waiting on the child.
                const LRESULT def = SendMessageA(window, DM_GETDEFID, 0, 0);
                const WORD button = HIWORD(def) == DC_HASDEFID ? LOWORD(def) : IDOK;
                PostMessageA(window, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
            } else if (name == "NUX 3" && dialog && !played) {
                played = true;
                dialog(window);
            }
        }
        // Unsigned subtraction keeps the elapsed time right across the tick count's wraparound;
        // false lets the runner end the process.
        if (GetTickCount() - start <= limit) return true;
        result.timedOut = true;
        return false;
    });
    result.output = ran.output;
    result.exitCode = ran.exitCode;
    // A dialog that never showed is a failure, yet the result is still returned.
    if (dialog && !played) ADD_FAILURE() << "no dialog showed: " << commandLine;
    return result;
}

}  // namespace nxtest
