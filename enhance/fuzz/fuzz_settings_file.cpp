// Fuzz target for the settings-file reader (built natively with libFuzzer, see CMakeLists.txt).
// Checks, beyond the sanitizers: a refused file changes nothing; an accepted one leaves every hint
// inside its choice list; what is accepted writes back to bytes that read the same.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "settings_file.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

bool HintsValid(const EnhanceParams& p) {
    return p.contrast >= 1 && p.contrast <= settings_file::kContrastBoxEntries && p.brightness >= 1 &&
           p.brightness <= settings_file::kBrightnessBoxEntries && p.sharpness >= 1 &&
           p.sharpness <= settings_file::kSharpnessBoxEntries && p.saturation >= 1 &&
           p.saturation <= settings_file::kSaturationBoxEntries && p.despeckle >= 1 &&
           p.despeckle <= settings_file::kDespeckleBoxEntries && (p.hintFlag == 0 || p.hintFlag == 1);
}

bool SameHints(const EnhanceParams& a, const EnhanceParams& b) {
    return a.contrast == b.contrast && a.brightness == b.brightness && a.sharpness == b.sharpness &&
           a.saturation == b.saturation && a.despeckle == b.despeckle && a.hintFlag == b.hintFlag;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    EnhanceParams before;
    std::memset(&before, 0, sizeof(before));
    before.contrast = 2;
    before.brightness = 5;
    before.sharpness = 4;
    before.saturation = 2;
    before.despeckle = 2;
    before.hintFlag = 1;

    EnhanceParams p = before;
    if (SettingsFileDecode(data, size, &p) != SettingsFileStatus::kOk) {
        Check(std::memcmp(&p, &before, sizeof(p)) == 0);
        return 0;
    }
    Check(HintsValid(p));
    const std::vector<uint8_t> written = SettingsFileEncode(p);
    EnhanceParams again = before;
    Check(SettingsFileDecode(written.data(), written.size(), &again) == SettingsFileStatus::kOk);
    Check(SameHints(again, p));
    return 0;
}
