// fhost as QORVA62's maker's paint program: the private hostProc channel (the document and its
// selection mask as engine images, a display object, a menu of host commands and a help file, and
// the host command a filter dialog hands back), the suite configuration the module needs to load,
// and message boxes answered on the terminal while no one watches the screen.
#ifndef FHOST_MAKER_HOST_H
#define FHOST_MAKER_HOST_H

#include "filter_api.h"
#include "host_info.h"
#include "image.h"
#include "module.h"

#include <cstdint>
#include <string>
#include <vector>

namespace fhost {

constexpr uint16_t kMakerFirstCommand = 40000;  // the host commands a filter dialog may offer
constexpr int16_t kMakerCommandSpan = 1;        // 40000 and 40001

class MakerHost {
public:
    // headless: message boxes that a module shows are answered at once, their text printed.
    explicit MakerHost(bool headless);
    ~MakerHost();
    MakerHost(const MakerHost&) = delete;
    MakerHost& operator=(const MakerHost&) = delete;

    // Binds a run: the document as it is before the run, its selection mask (or none) and the
    // record the module sees, whose hostSig and hostProc it sets. Releases the previous run's
    // images.
    void BeginRun(FilterRecord& record, const ImageView& document, const ImageView* mask);

    // What the module asked for: the host command chosen in a dialog (0 none), how often it
    // fetched the host state, and the texts of message boxes answered while headless.
    int32_t command() const { return command_; }
    int fetches() const { return fetches_; }
    const std::vector<std::string>& messages() const { return messages_; }
    const std::string& helpPath() const { return helpPath_; }

    // The module's parameter block kept in the ".params" file between runs: the module hands the
    // host a small record of its own (a block pointer and the tag "KEPO", both in movable global
    // memory), so the host keeps the block's bytes and rebuilds such a record from them. Load
    // finds no file as nothing to do; a file that is no block is refused and left alone. Save
    // writes the block the filter holds (nothing when it holds none); when the filter did not take
    // the block loaded from the file, the file is left as it was and the answer is false; a file
    // that could not be read as a block is not written either, and the answer is false when the
    // filter holds settings that are lost so.
    bool LoadParameters(FilterInfo& filter, const std::string& path, std::string& error);
    bool SaveParameters(const FilterInfo& filter, const std::string& path, std::string& error);

private:
    static void HostProcEntry(int16 selector, intptr_t* data);
    void Fetch(HostInfoRecord& info);
    void ReleaseImages();

    bool headless_;
    void* hook_ = nullptr;
    void* menu_ = nullptr;
    GfxImage* document_ = nullptr;
    GfxImage* mask_ = nullptr;
    GfxDisplay* display_ = nullptr;  // the screen the module draws its previews on
    std::string helpPath_;
    int32_t command_ = 0;
    int fetches_ = 0;
    std::vector<std::string> messages_;
    bool engineStarted_ = false;
    Handle loaded_ = nullptr;  // the parameters rebuilt from the file (the host's own)
    std::string loadedPath_;
    std::string refusedPath_;  // a file that could not be read as a block
};

// True for the module the maker's program was made for (QORVA62.8bf, any case and folder).
bool IsMakerModule(const std::string& path);

// The suite configuration the module opens when it loads. When none is found (registry value
// and ini file), one is installed with `folder` as its configuration and host folder. Either way
// the host folder gets what the filters keep there and lacks: Pigmora's style file and brushes
// (from "pigmora-starter" beside fhost.exe) and Ornavel's "Tiles" folder; the data folder gets the
// catalogues it lacks (from "quendal-data" beside fhost.exe) and the custom folder an empty
// "velloran.cpl".
bool EnsureMakerConfiguration(const std::string& folder, std::string& error, bool* installed = nullptr);

// The folder fhost installs its configuration in by default: "Quendal" beside fhost.exe.
std::string DefaultMakerConfigFolder();

// Converts an image of the host into an engine image (bottom row first): grey type 5, RGB type 1
// (blue, green, red), CMYK type 3. Null when memory is short.
GfxImage* EngineImageOf(const ImageView& image);

}  // namespace fhost

#endif
