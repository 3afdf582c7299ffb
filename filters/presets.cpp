/*
 * Turns bevel style texts into parameter blocks and keeps the per-filter style file. Built-in
 * "name=values" strings from the string table are split at their last '='. Their comma-separated
 * numbers are parsed one at a time into the block's fields, and the same strings seed the file's
 * section. Every file access goes through a ProfileAccess record, and each change is followed by a
 * write with three nulls that writes the file out. A deleted built-in keeps its key with the
 * deleted marker as value, so PresetBuiltinsWrite never restores it and PresetListNames hides it.
 */
#include "filters/presets.h"

#include <stdio.h>
#include <string.h>

#include <windows.h>

#include "controls/config.h"
#include "controls/loadstr.h"
#include "filters/driver.h"

// The cursor moves past the separator before the field is parsed, so a field with no digits still
// counts as one value. Example: "20, -30" gives 20, then -30 (blank and sign skipped), then 0 with
// the cursor at the terminator.
int PresetNextInt(const char** cursor) {
    const char* p = *cursor;
    if (!p) return 0;
    while (*p == ',') ++p;  // empty fields are skipped, as a tokenizer does
    if (!*p) {
        *cursor = p;
        return 0;
    }
    const char* end = strchr(p, ',');
    *cursor = end ? end + 1 : p + strlen(p);
    while (*p == ' ' || *p == '\t') ++p;
    bool negative = false;
    if (*p == '-' || *p == '+') negative = *p++ == '-';
    long long v = 0;
    while (*p >= '0' && *p <= '9') {
        // Digits are added only while v is below 100000000, so v never passes 999999999 and later
        // digits are read but dropped: "12345678901" yields 123456789.
        if (v < 100000000) v = v * 10 + (*p - '0');
        ++p;
    }
    if (negative) v = -v;
    if (v > 2147483647LL) v = 2147483647LL;
    if (v < -2147483647LL) v = -2147483647LL;
    return int(v);
}

void BevelParamsFromText(BevelParams* b, int32_t filterType, const char* values) {
    const char* cursor = values;
    // Each value is clamped to the int16 range. Values past the end of the list come back as 0.
    auto next = [&]() -> int16_t {
        int v = PresetNextInt(&cursor);
        return int16_t(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
    };
    // Any filter type other than Vardane is read in the Glass order. Both orders end in the same
    // four fields.
    if (filterType == kFilterVardane) {
        b->width = next();
        b->height = next();
        b->smoothness = next();
        b->dropOff = next();
    } else {
        b->width = next();
        b->refraction = next();
        b->colour = next();
        b->opacity = next();
        b->smoothness = next();
        b->dropOff = next();
    }
    b->brightness = next();
    b->sharpness = next();
    b->direction = next();
    b->angle = next();
}

// The text is cut in place, and the pointers are set even when false is returned. "Defaults=20,30"
// gives "Defaults" and "20,30".
bool PresetSplit(char* text, const char** name, const char** values) {
    char* eq = strrchr(text, '=');
    if (!eq) return false;
    *eq = '\0';
    *name = text;
    *values = eq + 1;
    return text[0] != '\0' && eq[1] != '\0';
}

uint32_t BevelDefaultsStringId(int32_t filterType) {
    if (filterType == kFilterGlass) return kIdsGlassDefaults;
    if (filterType == kFilterVardane) return kIdsVardaneDefaults;
    return 0;
}

bool BevelParamsLoadDefaults(BevelParams* block, int32_t filterType) {
    uint32_t id = BevelDefaultsStringId(filterType);
    char text[256];
    // The block is left untouched on every false return.
    if (!id || LoadTextInto(id, text, sizeof text) <= 0) return false;
    const char *name, *values;
    if (!PresetSplit(text, &name, &values)) return false;
    BevelParamsFromText(block, filterType, values);
    return true;
}

// ---- The style file -----------------------------------------------------------------------

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The text without blanks at either end.
std::string Trimmed(const char* text) {
    const char* begin = text;
    while (IsBlank(*begin)) ++begin;
    const char* end = begin + strlen(begin);
    while (end > begin && IsBlank(end[-1])) --end;
    return std::string(begin, end);
}

// Filled once by PresetFilePath. Its static storage keeps the path valid for as long as
// PresetFile's records use it, as SystemProfile requires.
char g_presetPath[2 * kFolderSize];
bool g_presetPathBuilt = false;

}  // namespace

bool PresetNamesEqual(const char* a, const char* b) { return lstrcmpiA(a, b) == 0; }

const char* PresetFilePath() {
    if (!g_presetPathBuilt) {
        char folder[kFolderSize] = "";
        char name[64] = "";
        ConfigGetHostDir(folder, sizeof folder);
        LoadTextInto(kIdsPresetFile, name, sizeof name);
        snprintf(g_presetPath, sizeof g_presetPath, "%s%s", folder, name);
        g_presetPathBuilt = true;
    }
    return g_presetPath;
}

ProfileAccess PresetFile() { return SystemProfile(PresetFilePath()); }

// A read that returns size - 1 may have been cut, so the buffer grows fourfold and the read
// repeats. A 300-character value gives n = 255 in 256 bytes, then 300 in 1024. At 1 MiB the cut
// value is returned.
std::string PresetReadValue(const ProfileAccess& file, const char* section, const char* name) {
    std::vector<char> buffer(256);
    for (;;) {
        uint32_t n = file.read(file.self, section, name, "", buffer.data(), uint32_t(buffer.size()));
        if (n + 1 < buffer.size() || buffer.size() >= (1u << 20)) return std::string(buffer.data(), n);
        buffer.resize(buffer.size() * 4);
    }
}

int PresetBuiltinsWrite(const ProfileAccess& file, const char* section, uint32_t firstId, int count) {
    int written = 0;
    for (int i = 0; i < count; ++i) {
        char text[256];
        if (LoadTextInto(firstId + uint32_t(i), text, sizeof text) <= 0) break;
        const char *name, *values;
        if (!PresetSplit(text, &name, &values)) continue;
        const std::string key = Trimmed(name);
        // Keys with a non-empty value, including the deleted marker, are left alone, so user edits
        // survive.
        if (key.empty() || !PresetReadValue(file, section, key.c_str()).empty()) continue;
        if (file.write(file.self, section, key.c_str(), values)) ++written;
    }
    // The file is written out even when nothing was added.
    file.write(file.self, nullptr, nullptr, nullptr);
    return written;
}

bool PresetKeyNames(const ProfileAccess& file, const char* section, std::vector<std::string>* names) {
    names->clear();
    // The system cuts a list that does not fit and says so by its length: read it again, larger.
    std::vector<char> buffer(1024);
    uint32_t n;
    for (;;) {
        n = file.read(file.self, section, nullptr, "", buffer.data(), uint32_t(buffer.size()));
        // Growth stops at 16 MiB, and the cut list is parsed as it is.
        if (n + 2 != buffer.size() || buffer.size() >= (1u << 24)) break;
        buffer.resize(buffer.size() * 4);
    }
    // The walk ends at the empty name or at n. For "A\0BC\0\0" with n = 5 it yields "A", then
    // "BC".
    for (uint32_t at = 0; at < n && buffer[at];) {
        const char* name = buffer.data() + at;
        size_t length = strnlen(name, n - at);
        names->emplace_back(name, length);
        at += uint32_t(length) + 1;
    }
    return !names->empty();
}

// True means the section has keys, even when every key is filtered out and names ends up empty.
bool PresetListNames(const ProfileAccess& file, const char* section, std::vector<std::string>* names) {
    std::vector<std::string> keys;
    names->clear();
    if (!PresetKeyNames(file, section, &keys)) return false;
    char deleted[32] = "";
    LoadTextInto(kIdsPresetDeleted, deleted, sizeof deleted);
    for (const std::string& key : keys) {
        std::string value = PresetReadValue(file, section, key.c_str());
        if (value.empty() || PresetNamesEqual(value.c_str(), deleted)) continue;
        names->push_back(key);
    }
    return true;
}

bool PresetNameAllowed(const char* name) {
    if (!name || !*name) return false;
    if (strchr(name, '=')) return false;
    if (name[0] == '[' || name[0] == ';') return false;
    // The name is not empty here, so strlen(name) - 1 indexes its last character.
    return !IsBlank(name[0]) && !IsBlank(name[strlen(name) - 1]);
}

// Walks ids from firstId until a string is missing. Any text after the last '=' is dropped before
// comparing.
int BuiltinPresetIndex(uint32_t firstId, const char* name) {
    const std::string wanted = Trimmed(name);
    for (int i = 0;; ++i) {
        char text[48];
        if (LoadTextInto(firstId + uint32_t(i), text, sizeof text) <= 0) return -1;
        char* eq = strrchr(text, '=');
        if (eq) *eq = '\0';
        if (PresetNamesEqual(Trimmed(text).c_str(), wanted.c_str())) return i;
    }
}

bool PresetStoreStyle(const ProfileAccess& file, const char* section, const char* name, const char* text) {
    if (!PresetNameAllowed(name)) return false;
    bool ok = file.write(file.self, section, name, text) != 0;
    file.write(file.self, nullptr, nullptr, nullptr);
    return ok;
}

// A built-in gets the marker under `name` as passed, and any other name has its key removed. 1 is
// returned whatever the writes report.
int PresetDeleteStyle(const ProfileAccess& file, const char* section, uint32_t firstId, const char* name) {
    const int index = BuiltinPresetIndex(firstId, name);
    if (index == 0) return 0;
    if (index > 0) {
        char deleted[32] = "";
        LoadTextInto(kIdsPresetDeleted, deleted, sizeof deleted);
        file.write(file.self, section, name, deleted);
    } else {
        file.write(file.self, section, name, nullptr);
    }
    file.write(file.self, nullptr, nullptr, nullptr);
    return 1;
}
