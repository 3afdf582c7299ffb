#include "nx_host_support.h"

#include "test_support.h"

#include <gtest/gtest.h>

namespace nxtest {

std::vector<std::pair<std::string, std::string>> ModuleFolder::DefaultFiles() {
    return {{"NUX3QXHUB.dll", "NUX3QXHUB.dll"},
            {"NUX3QX_MX.8bf", "NUX3QX_MX.8bf"},
            {"NUX3QX_PX.8bf", "NUX3QX_PX.8bf"},
            {"NUX3QX_T1.8bf", "NUX3QX_T1.8bf"},
            {"NUX3QX_RX.PRS", "NUX3QX_RX.PRS"}};  // the starter gradient presets, installed beside them
}

ModuleFolder::ModuleFolder(const std::string& tag, const std::vector<std::pair<std::string, std::string>>& files)
    : dir(fhost_test::TempDir(tag)) {
    for (const auto& f : files)
        EXPECT_TRUE(CopyFileA(fhost_test::BinPath(f.first).c_str(), Path(f.second).c_str(), FALSE))
            << f.first << " error " << GetLastError();
}

LoadedModule::LoadedModule(const ModuleFolder& folder, const std::string& name) {
    std::string error;
    module = fhost::PluginModule::Load(folder.Path(name), error);
    EXPECT_TRUE(module) << error;
}

FARPROC LoadedModule::Export(const char* name) const {
    return module ? GetProcAddress(static_cast<HMODULE>(module->handle()), name) : nullptr;
}

NxT1Probe* LoadedModule::Probe() const {
    auto proc = reinterpret_cast<NxT1ProbeDataProc>(reinterpret_cast<void*>(Export("NxT1ProbeData")));
    return proc ? proc() : nullptr;
}

bool LoadedModule::HasManager() const {
    auto proc = reinterpret_cast<NxT1HasManagerProc>(reinterpret_cast<void*>(Export("NxT1HasManager")));
    return proc && proc() != 0;
}

Buffer::Buffer(int w, int h, int p, int padding)
    : bytes(size_t(w * p + padding) * h, 0), width(w), height(h), planes(p), rowBytes(w * p + padding) {}

HostRecord::HostRecord(int width, int height, int16 mode, int planes) {
    rec.imageSize.h = int16(width);
    rec.imageSize.v = int16(height);
    rec.planes = int16(planes);
    rec.filterRect = Rect16{0, 0, int16(height), int16(width)};
    rec.imageMode = mode;
    rec.maxSpace = 1 << 24;
    rec.bufferSpace = 12345;
    platform.hwnd = fhost::HostWindow();
    rec.platformData = &platform;
}

int16 HostRecord::Call(FilterEntryProc entry, int16 selector) {
    int16 result = 0;
    entry(selector, &rec, &data, &result);
    return result;
}

}  // namespace nxtest
