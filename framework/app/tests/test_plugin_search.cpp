// The module search: the framework's pattern in the folders of the registered modules, from the
// last registered down, the family marker in each match, the exported PluginEntry of the module
// it finds.
#include "app_fixture.h"

#include <vector>

using namespace nxh;

namespace {

// The search is a protected member of the application; it needs no application object.
struct Search : CPluginAppl {
    using CPluginAppl::GetWindowsPlugin;
};

unsigned long Family(const char* s) {
    return static_cast<unsigned long>(static_cast<unsigned char>(s[0])) << 24 |
           static_cast<unsigned long>(static_cast<unsigned char>(s[1])) << 16 |
           static_cast<unsigned long>(static_cast<unsigned char>(s[2])) << 8 | static_cast<unsigned char>(s[3]);
}

std::string ModulePath(void* module) {
    char path[MAX_PATH] = "";
    GetModuleFileNameA(static_cast<HMODULE>(module), path, MAX_PATH);
    return path;
}

bool SamePath(const std::string& a, const std::string& b) { return lstrcmpiA(a.c_str(), b.c_str()) == 0; }

// A folder of the test with the files copied in (build name, name there) and, optionally, the
// registered module the search starts from.
struct Folder {
    Folder(const std::string& tag, const std::vector<std::pair<std::string, std::string>>& files,
           bool registerAnchor = true)
        : path(NewFolder(tag)) {
        for (const auto& f : files) CopyInto(path, f.first, f.second);
        if (registerAnchor) anchor.reset(new Registered(CopyInto(path, "nxh_res.dll", "anchor.dll")));
    }
    ~Folder() {
        anchor.reset();
        RemoveFolder(path);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    std::string File(const std::string& name) const { return path + "\\" + name; }
    std::string path;
    std::unique_ptr<Registered> anchor;
};

// A folder whose path is so long that the pattern no longer fits after it, with a registered
// module of a short name inside.
std::string LongFolder() {
    std::string dir = NewFolder("long");
    while (dir.size() < 247) {
        const size_t room = 247 - dir.size() - 1;
        dir += "\\" + std::string(room < 60 ? room : 60, 'd');
        CreateDirectoryA(dir.c_str(), nullptr);
    }
    return dir;
}

}  // namespace

class PluginSearch : public ::testing::Test {};

TEST_F(PluginSearch, FindsTheModuleOfTheFamilyByItsMarker) {
    struct Case {
        const char* name;
        const char* family;
        std::vector<std::pair<std::string, std::string>> files;
        const char* expect;  // file found in the folder, or null
    } cases[] = {
        // Only the second match carries the marker.
        {"marker in the second match", "NXS1",
         {{"nxh_res.dll", "NUX3QX_A.8bf"}, {"nxh_s1.dll", "NUX3QX_B.8bf"}},
         "NUX3QX_B.8bf"},
        // A module with another family's marker, and one outside the pattern, are not taken.
        {"another family", "NXS1", {{"nxh_s2.dll", "NUX3QX_C.8bf"}, {"nxh_s1.dll", "Other_S1.8bf"}}, nullptr},
        {"no PluginEntry", "NXS3", {{"nxh_noentry.dll", "NUX3QX_D.8bf"}}, nullptr},
        {"refuses to load", "NXS4", {{"nxh_refuses.dll", "NUX3QX_E.8bf"}}, nullptr},
    };
    for (const Case& c : cases) {
        Folder folder("search", c.files);
        void* module = nullptr;
        CCFEntry::ProcPtr entry = nullptr;
        const short r = Search::GetWindowsPlugin(Family(c.family), module, entry);
        EXPECT_EQ(r, c.expect ? 0 : 2) << c.name;
        if (c.expect) {
            ASSERT_TRUE(module && entry) << c.name;
            EXPECT_TRUE(SamePath(ModulePath(module), folder.File(c.expect))) << c.name << ": " << ModulePath(module);
            FreeLibrary(static_cast<HMODULE>(module));
        } else {
            EXPECT_EQ(module, nullptr) << c.name;
        }
        // Nothing the search looked at stays loaded.
        for (const auto& f : c.files) EXPECT_EQ(GetModuleHandleA(folder.File(f.second).c_str()), nullptr) << c.name;
    }
}

// Folders are searched from the last registered module down, each match once: two registered
// modules in one folder find the module there once; of two folders the later registered wins;
// a folder too long for the pattern is passed over.
TEST_F(PluginSearch, SearchesTheRegisteredFoldersFromTheLast) {
    const unsigned long s1 = Family("NXS1");
    void* module = nullptr;
    CCFEntry::ProcPtr entry = nullptr;
    {
        Folder first("first", {{"nxh_s1.dll", "NUX3QX_B.8bf"}});
        Folder second("second", {{"nxh_s1.dll", "NUX3QX_B.8bf"}});
        Registered again(CopyInto(second.path, "nxh_res.dll", "again.dll"));
        ASSERT_EQ(Search::GetWindowsPlugin(s1, module, entry), 0);
        EXPECT_TRUE(SamePath(ModulePath(module), second.File("NUX3QX_B.8bf"))) << ModulePath(module);
        FreeLibrary(static_cast<HMODULE>(module));
        EXPECT_EQ(GetModuleHandleA(second.File("NUX3QX_B.8bf").c_str()), nullptr) << "loaded more than once";
    }
    {
        Folder lower("lower", {{"nxh_s1.dll", "NUX3QX_B.8bf"}});
        const std::string deep = LongFolder();
        ASSERT_EQ(deep.size(), 247u);
        Registered longOne(CopyInto(deep, "nxh_res.dll", "a.dll"));
        ASSERT_TRUE(longOne.module());
        ASSERT_EQ(Search::GetWindowsPlugin(s1, module, entry), 0);
        EXPECT_TRUE(SamePath(ModulePath(module), lower.File("NUX3QX_B.8bf"))) << ModulePath(module);
        FreeLibrary(static_cast<HMODULE>(module));
    }
}
