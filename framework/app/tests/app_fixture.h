// Shared ground of the plug-in host's tests: folders of our own under the temporary folder with
// copies of the test modules, modules registered in the framework's module table for the life of
// a test, and a fixture whose registered folder holds the test module NUX3QX_T1 (found by the
// module search, and where the settings file goes).
#pragma once

#include "app/CPlugin.h"
#include "app/CPluginAppl.h"
#include "app/CPluginManager.h"
#include "app/VxHostRecords.h"
#include "T1Probe.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

namespace nxh {

const unsigned long kNXT1 = 0x4E585431UL;  // 'NXT1', the test module's family

std::string BinPath(const std::string& name);
// A fresh empty folder (no trailing separator).
std::string NewFolder(const std::string& tag);
// Deletes a folder and what is in it (what a loaded module keeps open stays).
void RemoveFolder(const std::string& folder);
// Copies a file of the build into a folder under another name; the path of the copy.
std::string CopyInto(const std::string& folder, const std::string& binName, const std::string& name);

// A module loaded by its path and registered for the framework's look-ups while it lives.
class Registered {
public:
    explicit Registered(const std::string& path);
    ~Registered();
    Registered(const Registered&) = delete;
    Registered& operator=(const Registered&) = delete;
    HMODULE module() const { return module_; }

private:
    HMODULE module_;
};

// The framework library's module (the application's context).
HMODULE FrameworkModule();

// A registered folder with the host's resource module and the test module, loaded.
// The boxes the application showed through its message box seam (answered with OK), kept while a
// PluginHostTest runs.
struct ShownBox {
    std::string text, caption;
    UINT type;
};
std::vector<ShownBox>& ShownBoxes();

class PluginHostTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // An application over `event`, made as the framework's entry makes it; null fails the test.
    CPluginAppl* MakeApp(CHostEvent& event);
    void DeleteApp();
    NxT1Probe* Probe() const;
    std::string SettingsPath() const { return folder + "\\NUX3QXPref.nux"; }

    std::string folder;
    std::unique_ptr<Registered> anchor;
    HMODULE t1 = nullptr;
    CPluginAppl* app = nullptr;
};

}  // namespace nxh
