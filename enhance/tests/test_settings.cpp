// Remembered hint settings in the build's registry key (a throwaway Wine prefix's HKLM).
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>

#include "enhance_params.h"
#include "settings.h"

namespace {

// Each test starts and ends with the key deleted and g_oldRegistry cleared, so neither the stored
// values nor the registry form chosen by one test carry into the next.
class RegistryTest : public testing::Test {
protected:
    // The delete's result is ignored because a missing key is the usual case here.
    void SetUp() override {
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, enhance_build::kRegistryKey);
        g_oldRegistry = false;
    }
    void TearDown() override {
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, enhance_build::kRegistryKey);
        g_oldRegistry = false;
    }

    // Creates the key if it is absent, so tests can plant values before the code under test writes
    // anything; a failure is recorded but the (possibly null) handle is still returned.
    static HKEY OpenKey() {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, enhance_build::kRegistryKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        return key;
    }
    // Writes a raw REG_DWORD directly, which lets tests store values SettingsSaveRegistry would
    // never write.
    static void PutDword(const char* name, DWORD v) {
        HKEY key = OpenKey();
        RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof(v));
        RegCloseKey(key);
    }
    // Succeeds only when the value exists and is a REG_DWORD; a value of any other type counts as
    // absent.
    static bool GetDword(const char* name, DWORD* v) {
        HKEY key = OpenKey();
        DWORD type = 0, size = sizeof(*v);
        const bool ok = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(v), &size) ==
                            ERROR_SUCCESS &&
                        type == REG_DWORD;
        RegCloseKey(key);
        return ok;
    }
    // The baseline record that load results are compared against.
    static EnhanceParams Initial() {
        EnhanceParams p{};
        EnhanceParamsSetInitial(&p);
        return p;
    }
};

}  // namespace

// With no key present, EnhanceParamsInit must produce the initial record exactly; both records
// start zeroed with {}, so memcmp can compare the whole struct.
TEST_F(RegistryTest, MissingKeyKeepsTheInitialValues) {
    EnhanceParams p{};
    EnhanceParamsInit(&p);
    const EnhanceParams expected = Initial();
    EXPECT_EQ(std::memcmp(&p, &expected, sizeof(p)), 0);
}

// EnhanceParamsInit, not SettingsLoadRegistry, reads the values back here, which shows that Init
// itself loads from the key when it exists.
TEST_F(RegistryTest, SaveThenLoadRoundTrips) {
    EnhanceParams p = Initial();
    p.contrast = 4;
    p.brightness = 2;
    p.sharpness = 5;
    p.saturation = 6;
    p.despeckle = 3;
    p.hintFlag = 1;
    p.defaultDialog = 2;
    ASSERT_TRUE(SettingsSaveRegistry(&p));

    DWORD v = 0;
    // The despeckle choice is stored under "Noise" and the hint flag under "Tavlo".
    ASSERT_TRUE(GetDword("Contrast", &v));
    EXPECT_EQ(v, 4u);
    ASSERT_TRUE(GetDword("Noise", &v));
    EXPECT_EQ(v, 3u);
    ASSERT_TRUE(GetDword("Tavlo", &v));
    EXPECT_EQ(v, 1u);
    ASSERT_TRUE(GetDword("Default Dialog", &v));
    EXPECT_EQ(v, 2u);
    // GetDword's result must match kHasSaturation: the value is written only in builds that have
    // saturation.
    EXPECT_EQ(GetDword("Saturation", &v), enhance_build::kHasSaturation) << "the grey build keeps no Saturation";

    EnhanceParams q{};
    EnhanceParamsInit(&q);
    EXPECT_EQ(q.contrast, 4);
    EXPECT_EQ(q.brightness, 2);
    EXPECT_EQ(q.sharpness, 5);
    EXPECT_EQ(q.saturation, enhance_build::kHasSaturation ? 6 : kInitialSaturation);
    EXPECT_EQ(q.despeckle, 3);
    EXPECT_EQ(q.hintFlag, 1);
    EXPECT_EQ(q.defaultDialog, 2);
    // Only the hint settings come from the registry; the fine-tune values are the initial ones.
    EXPECT_EQ(q.gamma, 100);
    EXPECT_EQ(q.levels, 0xFF00);
}

// hintFlag -2 is stored sign-extended as 0xFFFFFFFE and reads back as -2, while the 16 bits 0xFFFF
// of defaultDialog are stored zero-extended as 0x0000FFFF and fall back to 0 on load.
TEST_F(RegistryTest, ValuesAreSignExtendedChoicesAndZeroExtendedDialog) {
    EnhanceParams p = Initial();
    p.hintFlag = -2;
    p.defaultDialog = 0xFFFF;
    ASSERT_TRUE(SettingsSaveRegistry(&p));
    DWORD v = 0;
    ASSERT_TRUE(GetDword("Tavlo", &v));
    EXPECT_EQ(v, 0xFFFFFFFEu);
    ASSERT_TRUE(GetDword("Default Dialog", &v));
    EXPECT_EQ(v, 0xFFFFu);
    EnhanceParams q = Initial();
    SettingsLoadRegistry(&q);
    EXPECT_EQ(q.hintFlag, -2);
    EXPECT_EQ(q.defaultDialog, 0) << "above 2 reads as 0";
}

// Each case plants one value and checks the field it loads into. Contrast 9 and 0 fall back to 3
// while 8 is kept. 0x10004 loads as 4, so only the low 16 bits are checked. The initial values are
// brightness 4, sharpness 3, despeckle 1 and saturation 4.
TEST_F(RegistryTest, ChoicesOutsideTheirListsFallBackToTheInitialValue) {
    struct Case { const char* name; DWORD stored; int16_t EnhanceParams::*field; int16_t expected; };
    const Case cases[] = {
        {"Contrast", 9, &EnhanceParams::contrast, 3},     {"Contrast", 0, &EnhanceParams::contrast, 3},
        {"Contrast", 8, &EnhanceParams::contrast, 8},     {"Contrast", 0x10004, &EnhanceParams::contrast, 4},
        {"Brightness", 7, &EnhanceParams::brightness, 4}, {"Brightness", 6, &EnhanceParams::brightness, 6},
        {"Sharpness", 6, &EnhanceParams::sharpness, 3},   {"Sharpness", 0xFFFFFFFF, &EnhanceParams::sharpness, 3},
        {"Sharpness", 5, &EnhanceParams::sharpness, 5},   {"Noise", 5, &EnhanceParams::despeckle, 1},
        {"Noise", 4, &EnhanceParams::despeckle, 4},       {"Saturation", 7, &EnhanceParams::saturation, 4},
        {"Saturation", 1, &EnhanceParams::saturation, enhance_build::kHasSaturation ? 1 : 4},
    };
    for (const Case& c : cases) {
        // Deleting the key before every case ensures that only the planted value is present.
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, enhance_build::kRegistryKey);
        PutDword(c.name, c.stored);
        EnhanceParams p = Initial();
        SettingsLoadRegistry(&p);
        EXPECT_EQ(p.*c.field, c.expected) << c.name << " = " << c.stored;
    }
}

// A stored Default Dialog of 7 resets the field to 0 even when the record held 1. A REG_SZ
// Contrast and a two-byte REG_BINARY Brightness are both skipped, so those fields keep what the
// record already had.
TEST_F(RegistryTest, DefaultDialogAndWrongTypes) {
    PutDword("Default Dialog", 7);
    HKEY key = OpenKey();
    const char text[] = "5";
    RegSetValueExA(key, "Contrast", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof(text));
    const BYTE small[2] = {4, 0};
    RegSetValueExA(key, "Brightness", 0, REG_BINARY, small, sizeof(small));
    RegCloseKey(key);
    EnhanceParams p = Initial();
    p.defaultDialog = 1;
    p.contrast = 2;
    p.brightness = 5;
    SettingsLoadRegistry(&p);
    EXPECT_EQ(p.defaultDialog, 0);
    EXPECT_EQ(p.contrast, 2) << "a value stored as text is ignored";
    EXPECT_EQ(p.brightness, 5);
}

// In the old form, each setting is a subkey of the key, and that subkey's default value holds the
// number as decimal text; RegQueryValueA reads such a default value.
TEST_F(RegistryTest, OldRegistryFormKeepsDecimalTextInSubkeys) {
    g_oldRegistry = true;
    EnhanceParams p = Initial();
    p.contrast = 5;
    p.hintFlag = -3;
    p.defaultDialog = 1;
    ASSERT_TRUE(SettingsSaveRegistry(&p));
    HKEY key = OpenKey();
    char text[32] = {};
    // RegQueryValueA takes the buffer size as an in/out LONG, so it is reset before each query.
    LONG size = sizeof(text);
    ASSERT_EQ(RegQueryValueA(key, "Contrast", text, &size), ERROR_SUCCESS);
    EXPECT_STREQ(text, "5");
    size = sizeof(text);
    ASSERT_EQ(RegQueryValueA(key, "Tavlo", text, &size), ERROR_SUCCESS);
    EXPECT_STREQ(text, "-3");
    RegCloseKey(key);
    EnhanceParams q = Initial();
    SettingsLoadRegistry(&q);
    EXPECT_EQ(q.contrast, 5);
    EXPECT_EQ(q.hintFlag, -3);
    EXPECT_EQ(q.defaultDialog, 1);
    // Subkeys have to go before the key can.
    g_oldRegistry = false;
    // TearDown's RegDeleteKeyA cannot remove a key that still has subkeys, so each subkey is
    // deleted here first; deleting a name that was never created just fails.
    key = OpenKey();
    for (const char* name : {"Contrast", "Brightness", "Sharpness", "Saturation", "Noise", "Tavlo", "Default Dialog"})
        RegDeleteKeyA(key, name);
    RegCloseKey(key);
}
