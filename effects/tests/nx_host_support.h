// A small host for the effect modules' tests: a folder of our own with the framework library and
// the modules copied in (where the module search and the settings file look), the modules loaded
// from there, and a filter record with pixel buffers that the tests fill and read as a host would.
#pragma once

#include "SDispatchRequest.h"
#include "T1Probe.h"
#include "filter_api.h"
#include "host.h"

#include <windows.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace nxtest {

// A fresh folder holding copies of the named files of the build (source name, name in the folder).
struct ModuleFolder {
    explicit ModuleFolder(const std::string& tag,
                          const std::vector<std::pair<std::string, std::string>>& files = DefaultFiles());
    static std::vector<std::pair<std::string, std::string>> DefaultFiles();
    std::string Path(const std::string& name) const { return dir + "\\" + name; }
    std::string dir;
};

// A module of the folder loaded by the host library, with the test module's probes when it has them.
struct LoadedModule {
    LoadedModule(const ModuleFolder& folder, const std::string& name);
    fhost::FilterInfo& Filter() { return module->filters()[0]; }
    FARPROC Export(const char* name) const;
    NxT1Probe* Probe() const;   // NUX3QX_T1 only
    bool HasManager() const;    // NUX3QX_T1 only
    DispatchProc Dispatcher() const { return reinterpret_cast<DispatchProc>(reinterpret_cast<void*>(Export("_DISPATCH@4"))); }
    std::unique_ptr<fhost::PluginModule> module;
};

// Pixels of one host buffer: width x height pixels of `planes` bytes, rows of rowBytes.
struct Buffer {
    Buffer() = default;
    Buffer(int width, int height, int planes, int padding = 3);
    std::vector<uint8_t> bytes;
    int width = 0, height = 0, planes = 0, rowBytes = 0;
    uint8_t& At(int x, int y, int plane) { return bytes[size_t(y) * rowBytes + size_t(x) * planes + plane]; }
};

// A host's filter record over an image of the given size and mode, with a window of its own.
struct HostRecord {
    HostRecord(int width, int height, int16 mode, int planes);
    FilterRecord rec{};
    PlatformData platform{};
    // Calls an entry point; data is the host's data word for the filter.
    int16 Call(FilterEntryProc entry, int16 selector);
    intptr_t data = 0;
};

// A program run to its end with its message boxes answered as they come: each box's caption and
// text kept, its default button pressed.
struct Box {
    std::string caption, text;
};
struct BoxedRun {
    int exitCode = -1;
    bool timedOut = false;
    std::string output;  // standard output and error together
    std::vector<Box> boxes;
};
// Runs the command line (at most `limit` milliseconds, then it is ended), answering the message
// boxes of its process; `dialog`, when given, gets the first visible window of the framework's
// dialog class ("NUX 3") once, and must end it.
BoxedRun RunAnsweringBoxes(const std::string& commandLine, const std::function<void(HWND)>& dialog = nullptr,
                           DWORD limit = 180000);

// Message boxes shown on this thread while an answerer is alive: each one's text is kept and its
// OK pressed at the first timer tick.
struct BoxAnswerer {
    static std::vector<std::string>& Texts() {
        static std::vector<std::string> texts;
        return texts;
    }
    static BOOL CALLBACK Answer(HWND window, LPARAM) {
        char name[16] = "", text[1024] = "";
        GetClassNameA(window, name, sizeof name);
        HWND body = GetDlgItem(window, 0xFFFF);
        if (std::strcmp(name, "#32770") == 0 && IsWindowVisible(window) && body &&
            GetWindowTextA(body, text, sizeof text) > 0 && !GetPropA(window, "answered")) {
            SetPropA(window, "answered", HANDLE(1));
            Texts().push_back(text);
            PostMessageA(window, WM_COMMAND, IDOK, 0);
        }
        return TRUE;
    }
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) { EnumThreadWindows(GetCurrentThreadId(), Answer, 0); }
    BoxAnswerer() : timer(SetTimer(nullptr, 0, 20, Tick)) { Texts().clear(); }
    ~BoxAnswerer() { KillTimer(nullptr, timer); }
    UINT_PTR timer;
};

// The value of a pixel byte of the test images: differs by position and plane.
inline uint8_t PixelValue(int x, int y, int plane) { return uint8_t((x * 7 + y * 13 + plane * 61 + 5) & 0xFF); }

}  // namespace nxtest
