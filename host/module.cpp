#include "module.h"

#include "registration.h"

#include "timing.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

namespace fhost {
namespace {

bool ResourceBytes(HMODULE module, const char* type, LPCSTR name, const uint8_t*& data, size_t& size) {
    HRSRC r = FindResourceA(module, name, type);
    if (!r) return false;
    HGLOBAL g = LoadResource(module, r);
    if (!g) return false;
    data = static_cast<const uint8_t*>(LockResource(g));
    size = SizeofResource(module, r);
    return data != nullptr;
}

struct IdList {
    std::vector<LPSTR> ids;  // integer ids only
};

BOOL CALLBACK CollectIds(HMODULE, LPCSTR, LPSTR name, LONG_PTR param) {
    if (IS_INTRESOURCE(name)) reinterpret_cast<IdList*>(param)->ids.push_back(name);
    return TRUE;
}

std::vector<int> ResourceIds(HMODULE module, const char* type) {
    IdList list;
    EnumResourceNamesA(module, type, CollectIds, reinterpret_cast<LONG_PTR>(&list));
    std::vector<int> ids;
    for (LPSTR id : list.ids) ids.push_back(int(reinterpret_cast<uintptr_t>(id)));
    std::sort(ids.begin(), ids.end());
    return ids;
}

bool IsWin64() { return sizeof(void*) == 8; }

}  // namespace

PluginModule::~PluginModule() {
    if (module_) FreeLibrary(static_cast<HMODULE>(module_));
}

std::unique_ptr<PluginModule> PluginModule::Load(const std::string& path, std::string& error) {
    DWORD attrs = GetFileAttributesA(path.c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES || (attrs & FILE_ATTRIBUTE_DIRECTORY)) {
        error = "no such module: " + path;
        return nullptr;
    }
    // Modules are loaded by full path; their own folder is searched for the libraries they link.
    char full[MAX_PATH];
    DWORD n = GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr);
    if (!n || n >= MAX_PATH) {
        error = "module path too long: " + path;
        return nullptr;
    }
    UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE h = LoadLibraryExA(full, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    SetErrorMode(oldMode);
    TimingMark("load library");
    if (!h) {
        DWORD e = GetLastError();
        error = std::string(path) + " is not a loadable plug-in module" +
                (e == ERROR_BAD_EXE_FORMAT ? " (not a module for this architecture)" : " (error " + std::to_string(e) + ")");
        return nullptr;
    }
    std::unique_ptr<PluginModule> m(new PluginModule());
    m->path_ = full;
    m->module_ = h;

    for (int id : ResourceIds(h, "PIPL")) {
        const uint8_t* data; size_t size;
        if (!ResourceBytes(h, "PIPL", MAKEINTRESOURCEA(id), data, size)) continue;
        pluginapi::PiplInfo pipl;
        std::string why;
        if (!pluginapi::ParsePipl(data, size, pipl, &why)) {
            error = path + ": damaged PiPL resource " + std::to_string(id) + ": " + why;
            return nullptr;
        }
        if (pipl.Kind() != "8BFM") continue;  // not a filter
        FilterInfo f;
        f.fromPipl = true;
        f.resourceId = id;
        f.category = pipl.Category();
        f.name = pipl.Name();
        f.entryName = pipl.EntryPoint(IsWin64());
        // 'mode' flags: bit 15 bitmap, 14 grey, 13 indexed, 12 RGB, 11 CMYK ... (mode m at bit 15 - m).
        uint16_t flags = pipl.ModeFlags();
        for (int mode = 0; mode < 16; ++mode)
            if (flags & (0x8000 >> mode)) f.imageModes |= 1u << mode;
        m->filters_.push_back(f);
    }
    if (m->filters_.empty()) {
        for (int id : ResourceIds(h, "PIMI")) {
            const uint8_t* data; size_t size;
            if (!ResourceBytes(h, "PIMI", MAKEINTRESOURCEA(id), data, size)) continue;
            pluginapi::PimiInfo pimi;
            std::string why;
            if (!pluginapi::ParsePimi(data, size, pimi, &why)) {
                error = path + ": damaged PiMI resource " + std::to_string(id) + ": " + why;
                return nullptr;
            }
            FilterInfo f;
            f.resourceId = id;
            f.category = pimi.category;
            f.imageModes = pimi.imageModes;
            f.entryName = "ENTRYPOINT" + std::to_string(id);
            const uint8_t* mdata; size_t msize;
            if (ResourceBytes(h, "_8BFM", MAKEINTRESOURCEA(id), mdata, msize))
                pluginapi::ParseMenuName(mdata, msize, f.name, nullptr);
            // FILTEROUTSIDE n: a 16-bit flag, non-zero when the filter changes pixels outside the selection.
            if (ResourceBytes(h, "FILTEROUTSIDE", MAKEINTRESOURCEA(id), mdata, msize) && msize >= 2)
                f.writesOutside = (mdata[0] | mdata[1]) != 0;
            m->filters_.push_back(f);
        }
    }
    if (m->filters_.empty()) {
        error = path + " registers no filter (no PiPL or PiMI resource)";
        return nullptr;
    }
    int index = 0;
    for (auto& f : m->filters_) {
        f.index = index++;
        f.entry = reinterpret_cast<FilterEntryProc>(reinterpret_cast<void*>(GetProcAddress(h, f.entryName.c_str())));
    }
    return m;
}

FilterInfo* PluginModule::Entry(int n, std::string& error) {
    const std::string name = "ENTRYPOINT" + std::to_string(n);
    for (auto& f : filters_)
        if (f.entryName == name && f.entry) return &f;
    FARPROC proc = GetProcAddress(static_cast<HMODULE>(module_), name.c_str());
    if (!proc) {
        error = path_ + " has no export " + name + " (fhost list shows the filters it registers)";
        return nullptr;
    }
    FilterInfo f;
    f.index = int(filters_.size());
    f.listed = false;
    f.name = name;
    f.entryName = name;
    f.resourceId = n;
    f.entry = reinterpret_cast<FilterEntryProc>(reinterpret_cast<void*>(proc));
    filters_.push_back(f);
    return &filters_.back();
}

bool TakesImageMode(const FilterInfo& filter, int imageMode) {
    if (filter.imageModes == 0) return true;
    return imageMode >= 0 && imageMode < 32 && (filter.imageModes >> imageMode & 1u) != 0;
}

std::string ImageModeName(int imageMode) {
    static const char* const kNames[] = {"bitmap", "grey", "indexed", "rgb", "cmyk", "hsl", "hsb",
                                         "multichannel", "duotone", "lab", "grey16", "rgb48"};
    if (imageMode >= 0 && imageMode < int(sizeof kNames / sizeof kNames[0])) return kNames[imageMode];
    return "mode " + std::to_string(imageMode);
}

std::string ImageModeList(uint32_t imageModes) {
    if (imageModes == 0) return "any";
    std::string list;
    for (int m = 0; m < 32; ++m)
        if (imageModes >> m & 1u) list += (list.empty() ? "" : ", ") + ImageModeName(m);
    return list;
}

FilterInfo* PluginModule::Find(const std::string& key) {
    if (!key.empty() && std::all_of(key.begin(), key.end(), ::isdigit)) {
        size_t i = std::stoul(key);
        return i < filters_.size() ? &filters_[i] : nullptr;
    }
    auto strip = [](std::string s) {
        while (!s.empty() && (s.back() == '.' || s.back() == ' ')) s.pop_back();
        while (!s.empty() && s.front() == ' ') s.erase(s.begin());
        return s;
    };
    for (auto& f : filters_)
        if (f.name == key || strip(f.name) == strip(key)) return &f;
    return nullptr;
}

}  // namespace fhost
