// BrantCMY's Fine Tune dialog as the host program shows it: on a picture of known inks its readouts
// give those inks in percent (the host hands CMYK inverted, and the readouts turn the handed bytes
// back into ink).
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>

#include "dialog_ids.h"
#include "dialog_test_support.h"
#include "host.h"
#include "test_support.h"

namespace {

const char kKey[] = "SOFTWARE\\Morvane\\Brantel\\BrantelCMYK";

void SetChoices(std::initializer_list<std::pair<const char*, DWORD>> values) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    for (const auto& v : values)
        RegSetValueExA(key, v.first, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v.second), sizeof(DWORD));
    RegCloseKey(key);
}

std::string Text(HWND dialog, int id) {
    char text[32] = {};
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

// Three stripes of known inks (cyan, magenta, yellow, black): 80 % black; 20 % cyan, 40 % magenta,
// 60 % yellow; 20 % black.
fhost::Image KnownInks() {
    fhost::Image img;
    fhost::MakeImage(180, 90, fhost::Mode::CMYK, img);
    const uint8_t stripes[3][4] = {{0, 0, 0, 204}, {51, 102, 153, 0}, {0, 0, 0, 51}};
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) std::memcpy(img.row(y) + 4 * x, stripes[x * 3 / img.width], 4);
    return img;
}

TEST(CmykReadouts, FineTuneShowsTheInksOfThePicture) {
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, kKey);
    // Fine Tune first; full-strength clipping ("Snappy"), nothing else.
    SetChoices({{"Default Dialog", 2}, {"Contrast", 4}, {"Brightness", 4}, {"Sharpness", 1}, {"Saturation", 1},
                {"Noise", 1}});
    std::string error;
    auto module = fhost::PluginModule::Load(fhost_test::BinPath("BrantCMY.8bf"), error);
    ASSERT_TRUE(module) << error;
    fhost::Image image = KnownInks();
    const fhost::Image before = image;
    fhost::RunOptions options;
    options.showDialog = true;
    std::string caption, black, white, inks[4];
    ModalDriver driver({[&](HWND d) {
        char text[64] = {};
        GetWindowTextA(d, text, sizeof text);
        caption = text;
        // The Tone page: black and white point of the analysis, read as ink.
        black = Text(d, IDC_FT_VALUE_1);
        white = Text(d, IDC_FT_VALUE_1 + 2);
        // The pointer over the middle of the preview: the colour stripe.
        HWND preview = GetDlgItem(d, IDC_FT_ENHANCED);
        RECT r;
        GetClientRect(preview, &r);
        SendMessageA(preview, WM_MOUSEMOVE, 0, MAKELPARAM(r.right / 2, r.bottom / 2));
        for (int i = 0; i < 4; ++i) inks[i] = Text(d, IDC_FT_READOUT_OLD + i);
        PostCommand(d, IDCANCEL);
    }});
    int16_t result = -1;
    driver.Run([&] {
        result = fhost::RunFilter(*module, module->filters()[0], image, options).result;
        return 0;
    });
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, kKey);
    EXPECT_EQ(caption, "Fine tune");
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(image.pixels == before.pixels);
    // Black point: the luminance of the 80 % black stripe; white point: that of the 20 % stripe.
    EXPECT_EQ(black, "80");
    EXPECT_EQ(white, "20");
    EXPECT_EQ(inks[0], "20%");
    EXPECT_EQ(inks[1], "40%");
    EXPECT_EQ(inks[2], "60%");
    EXPECT_EQ(inks[3], "0%");
}

}  // namespace
