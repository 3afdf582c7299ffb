/*
 * Shared plumbing for the plug-in host tests: locating build outputs beside the running
 * executable, making and deleting private temporary folders, and loading modules registered with
 * the framework. SetUp routes message boxes into ShownBoxes, makes a fresh folder, registers a
 * copy of the resource module as the anchor, then loads the test module from that folder. TearDown
 * undoes this in reverse: the application, the message box seam, the test module, the anchor, and
 * finally the folder. MakeApp always deletes any earlier application first.
 */
#include "app_fixture.h"

#include "foundation/CWindowsEnv.h"

#include <atomic>

namespace nxh {

// Takes the executable's own path up to its last separator and appends the name.
std::string BinPath(const std::string& name) {
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string p(path, n);
    return p.substr(0, p.find_last_of("\\/")) + "\\" + name;
}

std::string NewFolder(const std::string& tag) {
    // The counter is shared by all calls in the process, so one process never tries the same name
    // twice; for example, tag "host" in process 1234 gives "nxh-host-1234-0", then
    // "nxh-host-1234-1".
    static std::atomic<int> counter{0};
    char base[MAX_PATH];
    GetTempPathA(MAX_PATH, base);
    // Process ids come round again (under one Wine server from one test program to the next): a
    // name that is there already is an earlier process's folder, with its settings file in it.
    // Take the first name that is not there yet, so the folder is empty.
    for (;;) {
        const std::string dir = std::string(base) + "nxh-" + tag + "-" + std::to_string(GetCurrentProcessId()) +
                                "-" + std::to_string(counter++);
        if (CreateDirectoryA(dir.c_str(), nullptr)) return dir;
        const DWORD error = GetLastError();
        // Any error other than "already exists" fails the test but still returns the name, so the
        // loop cannot spin forever.
        if (error != ERROR_ALREADY_EXISTS) {
            ADD_FAILURE() << "cannot create " << dir << " (error " << error << ")";
            return dir;
        }
    }
}

void RemoveFolder(const std::string& folder) {
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = found.cFileName;
            // Skipping "." and ".." keeps the recursion from revisiting the folder itself or its
            // parent.
            if (name == "." || name == "..") continue;
            const std::string path = folder + "\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveFolder(path);
            } else {
                // Resetting the attributes clears read-only, which would otherwise make
                // DeleteFileA fail.
                SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileA(path.c_str());
            }
        } while (FindNextFileA(h, &found));
        FindClose(h);
    }
    // The directory can only go once it is empty, so anything that could not be deleted leaves it
    // in place.
    RemoveDirectoryA(folder.c_str());
}

std::string CopyInto(const std::string& folder, const std::string& binName, const std::string& name) {
    const std::string to = folder + "\\" + name;
    EXPECT_TRUE(CopyFileA(BinPath(binName).c_str(), to.c_str(), FALSE)) << binName << " -> " << to;
    return to;
}

Registered::Registered(const std::string& path) : module_(LoadLibraryA(path.c_str())) {
    EXPECT_TRUE(module_) << path << " error " << GetLastError();
    if (module_) {
        // The test expects this call to return 1 for the freshly loaded module.
        EXPECT_EQ(CWindowsEnv::AddResReference(reinterpret_cast<std::intptr_t>(module_)), 1) << path;
    }
}

Registered::~Registered() {
    if (!module_) return;
    // The module is unregistered before it is freed, so the framework's table never holds an
    // unloaded module.
    CWindowsEnv::RemoveResReference(reinterpret_cast<std::intptr_t>(module_));
    FreeLibrary(module_);
}

HMODULE FrameworkModule() { return GetModuleHandleA("NUX3QXHUB.dll"); }

std::vector<ShownBox>& ShownBoxes() {
    static std::vector<ShownBox> boxes;
    return boxes;
}

namespace {

// Records the box instead of showing it, turning null text or caption into empty strings, and
// answers OK.
int KeepBox(HWND, const char* text, const char* caption, UINT type) {
    ShownBoxes().push_back({text ? text : "", caption ? caption : "", type});
    return IDOK;
}

}  // namespace

void PluginHostTest::SetUp() {
    // Boxes from an earlier test are dropped first.
    ShownBoxes().clear();
    CPluginAppl::SetMessageBoxProc(KeepBox);
    folder = NewFolder("host");
    anchor.reset(new Registered(CopyInto(folder, "nxh_res.dll", "anchor.dll")));
    // The test module registers itself when it is loaded: its folder is the last registered one.
    t1 = LoadLibraryA(CopyInto(folder, "NUX3QX_T1.8bf", "NUX3QX_T1.8bf").c_str());
    ASSERT_TRUE(t1);
    gFrameworkInitMarker = kFrameworkInitMarker;
}

void PluginHostTest::TearDown() {
    // The application is deleted while the modules are still loaded, and the folder is removed
    // only after the modules are freed.
    DeleteApp();
    CPluginAppl::SetMessageBoxProc(nullptr);
    if (t1) FreeLibrary(t1);
    t1 = nullptr;
    anchor.reset();
    if (!folder.empty()) RemoveFolder(folder);
}

CPluginAppl* PluginHostTest::MakeApp(CHostEvent& event) {
    DeleteApp();
    // Both sizes are 1UL << 21, which is 2,097,152.
    app = new CPluginAppl(CAppContext(FrameworkModule()), &event, 1UL << 21, 1UL << 21);
    EXPECT_TRUE(app && app->IsValid()) << (VexilLastFatality_() ? VexilLastFatality_() : "");
    return app;
}

void PluginHostTest::DeleteApp() {
    if (!app) return;
    // Plug-ins are terminated before the application is deleted.
    app->TerminateAllPlugins();
    delete app;
    app = nullptr;
}

NxT1Probe* PluginHostTest::Probe() const {
    auto proc = reinterpret_cast<NxT1ProbeDataProc>(reinterpret_cast<void*>(GetProcAddress(t1, "NxT1ProbeData")));
    // Returns null when the test module lacks the export.
    return proc ? proc() : nullptr;
}

}  // namespace nxh
