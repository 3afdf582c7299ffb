// Settings files: byte layout of the Preferences dialog's choices.
#include "settings_file.h"

#include <cstring>

using namespace settings_file;

namespace {

// One choice box: its tag, the record field, its entry count and the fallback. The record holds
// 1-based choices and the file 0-based positions.
struct ChoiceEntry {
    Tag tag;
    int16_t EnhanceParams::*field;
    int boxEntries;
    int16_t initial;
};

// The choice boxes in the order the writer emits their tags.
const ChoiceEntry kChoices[] = {
    {kTagContrast, &EnhanceParams::contrast, kContrastBoxEntries, kInitialContrast},
    {kTagBrightness, &EnhanceParams::brightness, kBrightnessBoxEntries, kInitialBrightness},
    {kTagSharpness, &EnhanceParams::sharpness, kSharpnessBoxEntries, kInitialSharpness},
    {kTagSaturation, &EnhanceParams::saturation, kSaturationBoxEntries, kInitialSaturation},
    {kTagDespeckle, &EnhanceParams::despeckle, kDespeckleBoxEntries, kInitialDespeckle},
};

bool InBuild(const ChoiceEntry& c) {
    return enhance_build::kHasSaturation || c.tag != kTagSaturation;
}

// A known tag left out of this build yields null, like an unknown tag, so the decoder skips its
// pair.
const ChoiceEntry* FindChoice(uint16_t tag) {
    for (const ChoiceEntry& c : kChoices)
        if (c.tag == tag) return InBuild(c) ? &c : nullptr;
    return nullptr;
}

// Little-endian, low byte first: the version 256 is written as 00 01.
void PutU16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

// Low half first: the header length 15 is written as 0F 00 00 00.
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    PutU16(out, static_cast<uint16_t>(v));
    PutU16(out, static_cast<uint16_t>(v >> 16));
}

// Reads forward through a byte buffer; every read checks what is left.
struct Reader {
    // p is the next unread byte and left the count still unread; each read moves both together or
    // neither.
    const uint8_t* p;
    size_t left;

    bool U16(uint16_t* v) {
        if (left < 2) return false;
        *v = static_cast<uint16_t>(p[0] | (p[1] << 8));
        p += 2;
        left -= 2;
        return true;
    }
    bool U32(uint32_t* v) {
        if (left < 4) return false;
        *v = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
             (static_cast<uint32_t>(p[3]) << 24);
        p += 4;
        left -= 4;
        return true;
    }
    // Hands back a pointer into the caller's buffer, not a copy, valid only as long as that buffer
    // is.
    bool Bytes(const uint8_t** bytes, size_t n) {
        if (left < n) return false;
        *bytes = p;
        p += n;
        left -= n;
        return true;
    }
};

}  // namespace

std::vector<uint8_t> SettingsFileEncode(const EnhanceParams& params) {
    std::vector<uint8_t> out;
    // Room for the largest output: 4 + 15 + 2, then five choice pairs and the hint-flag pair (6 ×
    // 4), then the 2-byte end marker, 47 bytes in all.
    out.reserve(4 + kHeaderLength + 2 + 4 * 6 + 2);
    PutU32(out, kHeaderLength);
    out.insert(out.end(), kHeaderText, kHeaderText + kHeaderLength);
    PutU16(out, kVersion);
    for (const ChoiceEntry& c : kChoices) {
        if (!InBuild(c)) continue;
        int16_t v = params.*c.field;
        // Contrast 3 is written as position 2; contrast 0 or 7, outside its 6 entries, is written
        // as the position of kInitialContrast.
        if (v < 1 || v > c.boxEntries) v = c.initial;
        PutU16(out, c.tag);
        PutU16(out, static_cast<uint16_t>(v - 1));
    }
    PutU16(out, kTagHintFlag);
    // Written raw; the decoder turns any non-zero value into 1.
    PutU16(out, static_cast<uint16_t>(params.hintFlag));
    PutU16(out, kEndMarker);
    return out;
}

SettingsFileStatus SettingsFileDecode(const uint8_t* data, size_t size, EnhanceParams* params) {
    // A null pointer or a buffer over 1 MiB is rejected before any byte is read.
    if (!data || size > kMaxFileSize) return SettingsFileStatus::kNotSettingsFile;
    Reader in{data, size};

    uint32_t textLength = 0;
    const uint8_t* text = nullptr;
    uint16_t version = 0;
    // The length word must be exactly 15; a buffer too short for the text fails in Bytes before
    // memcmp runs. The version is read but not checked.
    if (!in.U32(&textLength) || textLength != kHeaderLength || !in.Bytes(&text, textLength) ||
        std::memcmp(text, kHeaderText, kHeaderLength) != 0 || !in.U16(&version))
        return SettingsFileStatus::kNotSettingsFile;

    // Entries go into a copy first, so that a file damaged halfway changes nothing.
    EnhanceParams result = *params;
    for (;;) {
        uint16_t tag = 0, value = 0;
        if (!in.U16(&tag) || tag == kEndMarker) break;  // the end of the data ends the list too
        // A tag without its value fails the whole decode, and params keeps what it had.
        if (!in.U16(&value)) return SettingsFileStatus::kNotSettingsFile;
        // The hint flag is not in kChoices, so it is handled before the lookup.
        if (tag == kTagHintFlag) {
            result.hintFlag = value != 0 ? 1 : 0;
        } else if (const ChoiceEntry* c = FindChoice(tag)) {
            // A position past the box's list would index past the pass's hint tables.
            result.*c->field = value < c->boxEntries ? static_cast<int16_t>(value + 1) : c->initial;
        }
    }
    *params = result;
    // Reached only at the end marker or the end of the data; when a tag repeats, its last value is
    // the one kept.
    return SettingsFileStatus::kOk;
}
