// Remembered hint settings in the registry.
#include "settings.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Read on each ReadValue and WriteValue call, so it must be set before SettingsLoadRegistry or
// SettingsSaveRegistry runs.
bool g_oldRegistry = false;

namespace {

// One remembered value: its registry name, the EnhanceParams member reached through the
// pointer-to-member, and how a loaded number is checked.
struct RegistryField {
    const char* name;
    int16_t EnhanceParams::*choice;  // null for defaultDialog
    int validCount;                  // 1-based choices 1..validCount; 0: not a choice list
    // Replaces a loaded choice outside 1..validCount; saving never uses it.
    int16_t initial;
};

// The hint values, in the order they are written. "Saturation" is absent from the grey build.
const RegistryField kFields[] = {
    {"Contrast", &EnhanceParams::contrast, kContrastChoices, kInitialContrast},
    {"Brightness", &EnhanceParams::brightness, kBrightnessChoices, kInitialBrightness},
    {"Sharpness", &EnhanceParams::sharpness, kSharpnessChoices, kInitialSharpness},
    {"Saturation", &EnhanceParams::saturation, kSaturationChoices, kInitialSaturation},
    {"Noise", &EnhanceParams::despeckle, kDespeckleChoices, kInitialDespeckle},
    {"Tavlo", &EnhanceParams::hintFlag, 0, kInitialHintFlag},
};
constexpr const char* kDefaultDialogValue = "Default Dialog";

// False only for the Saturation entry in a build without saturation, so load and save both skip
// that name there.
bool FieldInBuild(const RegistryField& f) {
    return enhance_build::kHasSaturation || f.choice != &EnhanceParams::saturation;
}

bool ReadValue(HKEY key, const char* name, uint32_t* out) {
    if (g_oldRegistry) {
        char text[21] = {};
        LONG size = sizeof(text) - 1;
        // Text form: strtol in base 10 gives 0 for text that is not a number, and "-3" becomes
        // 0xFFFFFFFD, whose low 16 bits load back as -3.
        if (RegQueryValueA(key, name, text, &size) != ERROR_SUCCESS) return false;
        text[sizeof(text) - 1] = '\0';
        *out = static_cast<uint32_t>(std::strtol(text, nullptr, 10));
        return true;
    }
    DWORD type = 0, value = 0, size = sizeof(value);
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS)
        return false;
    // A value of another type or size counts as missing, so its field keeps what it had.
    if (type != REG_DWORD || size != sizeof(value)) return false;
    *out = value;
    return true;
}

bool WriteValue(HKEY key, const char* name, uint32_t value) {
    if (g_oldRegistry) {
        char text[24];
        // Writes the signed 32-bit value, so a field of -1, passed as 0xFFFFFFFF, is stored as
        // "-1".
        std::snprintf(text, sizeof(text), "%ld", static_cast<long>(static_cast<int32_t>(value)));
        return RegSetValueA(key, name, REG_SZ, text, static_cast<DWORD>(std::strlen(text))) == ERROR_SUCCESS;
    }
    const DWORD v = value;
    return RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof(v)) == ERROR_SUCCESS;
}

}  // namespace

void SettingsLoadRegistry(EnhanceParams* params) {
    HKEY key;
    // Only reading: ask for no more than that, so that users without write rights on
    // HKEY_LOCAL_MACHINE still get their remembered choices.
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, enhance_build::kRegistryKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return;
    for (const RegistryField& f : kFields) {
        if (!FieldInBuild(f)) continue;
        uint32_t raw;
        if (!ReadValue(key, f.name, &raw)) continue;
        // Only the low 16 bits count: 0x00010003 loads as 3, and 0xFFFF as -1, which a choice list
        // then replaces with its initial value.
        int16_t v = static_cast<int16_t>(raw & 0xFFFF);
        // A stored choice outside its list would index past the hint tables.
        if (f.validCount > 0 && (v < 1 || v > f.validCount)) v = f.initial;
        params->*f.choice = v;
    }
    uint32_t raw;
    if (ReadValue(key, kDefaultDialogValue, &raw)) {
        const uint16_t v = static_cast<uint16_t>(raw & 0xFFFF);
        // Read as unsigned: 0, 1 and 2 are kept, while 7 or 0xFFFF becomes 0.
        params->defaultDialog = v > 2 ? 0 : v;
    }
    RegCloseKey(key);
}

bool SettingsSaveRegistry(const EnhanceParams* params) {
    HKEY key;
    DWORD disposition;
    char emptyClass[] = "";
    // Creating the key needs write access to HKEY_LOCAL_MACHINE; without it the save returns false
    // and writes nothing.
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, enhance_build::kRegistryKey, 0, emptyClass, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &key, &disposition) != ERROR_SUCCESS)
        return false;
    // Every value is tried even after one fails; ok ends false if any write failed, and the writes
    // that worked stay.
    bool ok = true;
    for (const RegistryField& f : kFields) {
        if (!FieldInBuild(f)) continue;
        // Sign-extended from 16 bits.
        ok &= WriteValue(key, f.name, static_cast<uint32_t>(static_cast<int32_t>(params->*f.choice)));
    }
    ok &= WriteValue(key, kDefaultDialogValue, params->defaultDialog);  // zero-extended
    RegCloseKey(key);
    return ok;
}
