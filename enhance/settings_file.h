// Settings files ("*.QTS"): the Preferences dialog's choices as a small tagged file.
//
// Layout (little-endian):
//   uint32 n            length of the header text (15)
//   n bytes             "TavloSettings\r\n" (no terminator)
//   uint16 256          format version (any value is accepted when reading)
//   { uint16 tag, uint16 value } ...
//   uint16 0xFFFF       end marker (a file that ends without it is accepted)
//
// Tags 1-5 hold the 0-based selection of the Contrast, Brightness, Sharpness, Saturation and
// Despeckle boxes, tag 6 the hint flag. The grey build neither writes nor reads tag 4.
//
// This part works on byte buffers only and includes no platform header, so that it also builds
// natively (and under a fuzzer); settings_file_dialog.h does the file dialogs and the file itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "enhance_params.h"

namespace settings_file {

constexpr char kHeaderText[] = "TavloSettings\r\n";
constexpr uint32_t kHeaderLength = sizeof(kHeaderText) - 1;  // 15
constexpr uint16_t kVersion = 256;
constexpr uint16_t kEndMarker = 0xFFFF;

enum Tag : uint16_t {
    kTagContrast = 1,
    kTagBrightness = 2,
    kTagSharpness = 3,
    kTagSaturation = 4,
    kTagDespeckle = 5,
    kTagHintFlag = 6,
};

// Number of entries in each choice box of the Preferences dialog (a file holds positions in these
// lists). The Contrast box offers 6 of the 8 contrast choices the enhancement pass knows.
constexpr int kContrastBoxEntries = 6;
constexpr int kBrightnessBoxEntries = kBrightnessChoices;
constexpr int kSharpnessBoxEntries = kSharpnessChoices;
constexpr int kSaturationBoxEntries = kSaturationChoices;
constexpr int kDespeckleBoxEntries = kDespeckleChoices;

// Largest file a reader takes in; anything bigger is not a settings file.
constexpr size_t kMaxFileSize = 1u << 20;

}  // namespace settings_file

// The bytes of a settings file holding the record's hint choices, as this build writes it:
// tags 1 to 6 in order (no tag 4 in the grey build), then the end marker. A choice outside its
// box's list is written as the position of its initial value.
std::vector<uint8_t> SettingsFileEncode(const EnhanceParams& params);

enum class SettingsFileStatus {
    kOk,
    kNotSettingsFile,  // the header, the version or an entry's value cannot be read, or the text differs
};

// Reads a settings file's bytes into the record's hint choices. Only the fields whose tags the
// file holds change; a position beyond its box's list gives the field its initial value; unknown
// tags are skipped; tag 4 is ignored by the grey build; tag 6 sets hintFlag to 0 or 1.
// A damaged file changes nothing in the record.
SettingsFileStatus SettingsFileDecode(const uint8_t* data, size_t size, EnhanceParams* params);
