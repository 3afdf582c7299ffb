// A loaded filter module and the filters it registers (PiPL, or PiMI + _8BFM + ENTRYPOINTn).
#ifndef FHOST_MODULE_H
#define FHOST_MODULE_H

#include "filter_api.h"
#include "pe_imports.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace fhost {

struct FilterInfo {
    int index = 0;              // position in the module's list, from 0
    std::string category;
    std::string name;           // menu name
    std::string entryName;      // exported entry point
    uint32_t imageModes = 0;    // bit (1 << image mode) per accepted mode; 0 when not declared
    bool fromPipl = false;
    bool listed = true;         // false for an export the registration does not list (PluginModule::Entry)
    // Registered as changing pixels outside the selection (FILTEROUTSIDE): the host hands such a
    // filter's result back as it is, unmasked.
    bool writesOutside = false;
    int resourceId = 0;         // PiPL id, or the PiMI number n of ENTRYPOINTn
    FilterEntryProc entry = nullptr;
    intptr_t data = 0;          // the data word the host keeps for the filter while the module is loaded
    Handle parameters = nullptr;  // the filter's parameters handle, kept between runs
};

// Whether the filter's registration lists the image mode (the interface's mode number); a filter
// that declares no modes takes every mode.
bool TakesImageMode(const FilterInfo& filter, int imageMode);
// The modes a registration lists, as "grey, rgb" (interface names; "any" when none are declared).
std::string ImageModeList(uint32_t imageModes);
// The interface's name of a mode number ("bitmap", "grey", "indexed", "rgb", "cmyk", ...).
std::string ImageModeName(int imageMode);

// How long Unload waits for threads of a module to leave its code.
constexpr double kThreadWaitSeconds = 2.0;

class PluginModule {
public:
    ~PluginModule();
    PluginModule(const PluginModule&) = delete;
    PluginModule& operator=(const PluginModule&) = delete;

    // Loads the module and reads its registration; null with a one-line reason on failure (a
    // library the module links that cannot be found is named).
    static std::unique_ptr<PluginModule> Load(const std::string& path, std::string& error);

    // Unloads the module once no other thread runs its code or that of the libraries beside it that
    // it links: a thread of a filter that outlives its run would go on in code that is gone. Such a
    // thread is waited for `seconds` at most; a module one still runs then is left loaded until the
    // process ends (its threads end with it), and the answer is false. The destructor unloads so.
    bool Unload(double seconds = kThreadWaitSeconds);

    const std::string& path() const { return path_; }
    void* handle() const { return module_; }
    std::vector<FilterInfo>& filters() { return filters_; }

    // By menu name (exact, or without a trailing "..."), or by index; null when there is none.
    FilterInfo* Find(const std::string& nameOrIndex);

    // The filter behind the export ENTRYPOINTn: the listed one when the registration names that
    // export, else one made for the export alone (named after it, taking every image mode: a module
    // that does not work in a mode says so when it starts). Null with a one-line reason when the
    // module has no such export.
    FilterInfo* Entry(int n, std::string& error);

private:
    PluginModule() = default;
    std::string path_;
    void* module_ = nullptr;
    std::vector<void*> libraries_;  // the libraries beside the module that it links
    std::vector<FilterInfo> filters_;
};

// The threads of this process other than the caller's, not counting those still in the code of a
// module that Unload left loaded.
int OtherThreads();

}  // namespace fhost

#endif
