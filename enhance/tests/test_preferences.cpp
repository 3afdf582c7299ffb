// The Preferences dialog in a real window, over a small host image with a display callback.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dialog_chain.h"
#include "dialog_ids.h"
#include "dialog_test_support.h"
#include "enhance_pass.h"
#include "enhance_test_host.h"
#include "preferences_dialog.h"
#include "enhance_host.h"
#include "settings.h"
#include "settings_file.h"
#include "settings_file_dialog.h"

namespace {

// A display callback that always succeeds, so the previews draw normally.
OSErr DisplayOk(const PSPixelMap*, const VRect*, int32, int32, void*) { return 0; }

struct PreferencesTest : ::testing::Test {
    void SetUp() override {
        SetUpDialogTests();
        image = MakeTestImage(90, 60);
        host = std::make_unique<FakeHost>(&image);
        host->record.displayPixels = DisplayOk;
        // Selector 1 runs before prepare and start here, unlike the pass tests. TearDown frees the
        // record that these calls set up.
        ASSERT_EQ(host->Call(1), 0);
        ASSERT_EQ(host->Call(2), 0);
        ASSERT_EQ(host->Call(3), 0);
        host->Deliver();
        params = host->Params();
    }
    void TearDown() override {
        host->TakeBack();
        FreeParams(host->data);
    }
    // Runs the dialog's modal loop while the driver plays `steps` inside it. It returns DoModal's
    // result and, on request, how many steps actually ran.
    INT_PTR Run(std::vector<ModalDriver::Step> steps, size_t* stepsRun = nullptr) {
        auto* dialog = new PreferencesDialog(params, nullptr, TestInstance());
        last = dialog;
        ModalDriver driver(std::move(steps));
        const INT_PTR code = driver.Run([&] { return dialog->DoModal(); });
        if (stepsRun) *stepsRun = driver.stepsRun();
        return code;
    }
    // Recovers the dialog object stored on the window, so steps can inspect its private state.
    static PreferencesDialog* Object(HWND d) { return static_cast<PreferencesDialog*>(GetWindowObject(d)); }
    // Reads at most 31 characters, which is enough for a readout.
    static std::string Text(HWND d, int id) {
        char text[32] = {};
        GetDlgItemTextA(d, id, text, sizeof(text));
        return text;
    }

    TestImage image;
    std::unique_ptr<FakeHost> host;
    EnhanceParams* params = nullptr;
    PreferencesDialog* last = nullptr;
};

TEST_F(PreferencesTest, OpensOnTheOriginalPageWithTheRecordsChoices) {
    params->contrast = 2;
    params->despeckle = 3;
    params->defaultDialog = 5;
    bool checked = false;
    const INT_PTR code = Run({[&](HWND d) {
        // Record choices start at 1 and combo indices at 0, so contrast 2 selects 1 and despeckle
        // 3 selects 2.
        EXPECT_EQ(SendDlgItemMessageA(d, IDC_PREF_CONTRAST, CB_GETCURSEL, 0, 0), 1);
        EXPECT_EQ(SendDlgItemMessageA(d, IDC_PREF_DESPECKLE, CB_GETCURSEL, 0, 0), 2);
        EXPECT_EQ(SendDlgItemMessageA(d, IDC_PREF_CONTRAST, CB_GETCOUNT, 0, 0), 6);
        EXPECT_EQ(SendDlgItemMessageA(d, IDC_PREF_SHARPNESS, CB_GETCOUNT, 0, 0), 5);
        EXPECT_EQ(SendDlgItemMessageA(d, IDC_PREF_DESPECKLE, CB_GETCOUNT, 0, 0), 4);
        EXPECT_EQ(GetDlgItem(d, IDC_PREF_SATURATION) != nullptr, enhance_build::kHasSaturation);
        // The posted tab notification has arrived: the Original page.
        PreferencesDialog* p = Object(d);
        EXPECT_EQ(p->page_, 2);
        EXPECT_TRUE(IsWindowVisible(GetDlgItem(d, IDC_PREF_ORIGINAL)));
        EXPECT_TRUE(IsWindowVisible(GetDlgItem(d, IDC_PREF_ENHANCED)));
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(d, IDC_PREF_CONTRAST)));
        EXPECT_STREQ(p->tabs_->first_->text, "Original");
        EXPECT_TRUE(p->tabs_->first_->selected);
        EXPECT_EQ(IsDlgButtonChecked(d, IDC_FIRST_QUICK), static_cast<UINT>(BST_CHECKED));
        // The Preferences tab shows the choices.
        SendMessageA(d, WM_COMMAND, IDC_PREF_TABS, 1);
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(d, IDC_PREF_ORIGINAL)));
        EXPECT_TRUE(IsWindowVisible(GetDlgItem(d, IDC_PREF_CONTRAST)));
        EXPECT_TRUE(IsWindowVisible(GetDlgItem(d, IDC_FIRST_FINE_TUNE)));
        checked = true;
        PostCommand(d, IDCANCEL);
    }});
    // 2 is IDCANCEL's value.
    EXPECT_EQ(code, 2);
    EXPECT_TRUE(checked);
}

TEST_F(PreferencesTest, AChoiceIsStoredAtOnceAndKeptOnCancel) {
    params->contrast = 3;
    std::vector<uint8_t> expected;
    bool same = false;
    const INT_PTR code = Run({[&](HWND d) {
        PreferencesDialog* p = Object(d);
        // Index 3 is stored as choice 4, as soon as the selection changes and without waiting for
        // OK.
        SendDlgItemMessageA(d, IDC_PREF_CONTRAST, CB_SETCURSEL, 3, 0);  // "Snappy"
        SendMessageA(d, WM_COMMAND, MAKEWPARAM(IDC_PREF_CONTRAST, CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(GetDlgItem(d, IDC_PREF_CONTRAST)));
        EXPECT_EQ(params->contrast, 4);
        // The enhanced picture is the full pass with the new choice on the original picture.
        const MemoryImage& o = p->preview_.original;
        // The pass runs on a copy so the dialog's original picture stays untouched. The processed
        // preview must match it byte for byte.
        std::vector<uint8_t> copy(o.pixels, o.pixels + size_t(o.rowBytes) * o.height);
        MemoryImage mi = o;
        mi.pixels = copy.data();
        RunAutoEnhance(&mi, params);
        same = std::memcmp(copy.data(), p->preview_.processed.pixels, copy.size()) == 0;
        PostCommand(d, IDCANCEL);
    }});
    EXPECT_EQ(code, 2);
    EXPECT_TRUE(same);
    // Cancel does not roll the choice back.
    EXPECT_EQ(params->contrast, 4);
}

TEST_F(PreferencesTest, OkStoresTheFirstDialogAndTheRegistryFineTuneLeavesTheRegistry) {
    struct Case {
        int radio;
        int button;
        INT_PTR code;
        uint16_t defaultDialog;
        bool saved;
    };
    // The remembered settings are shared with the other tests: put them back afterwards.
    EnhanceParams before{};
    EnhanceParamsSetInitial(&before);
    SettingsLoadRegistry(&before);
    // OK with Fine Tune as the first dialog returns 1, stores defaultDialog 2 and saves sharpness
    // index 4 as 5 to the registry. The Fine Tune button returns kCmdFineTune with defaultDialog 1
    // in the record only, leaving the registry as it was.
    const Case cases[] = {
        {IDC_FIRST_FINE_TUNE, IDOK, 1, 2, true},
        {IDC_FIRST_PREFERENCES, IDC_PREF_FINE_TUNE, kCmdFineTune, 1, false},
    };
    for (const Case& c : cases) {
        // Start from a registry that says Quick Enhance with sharpness 2.
        EnhanceParams stored{};
        EnhanceParamsSetInitial(&stored);
        stored.sharpness = 2;
        stored.defaultDialog = 0;
        ASSERT_TRUE(SettingsSaveRegistry(&stored));
        params->defaultDialog = 0;
        params->sharpness = 2;
        const INT_PTR code = Run({[&](HWND d) {
            CheckRadioButton(d, IDC_FIRST_QUICK, IDC_FIRST_FINE_TUNE, c.radio);
            SendDlgItemMessageA(d, IDC_PREF_SHARPNESS, CB_SETCURSEL, 4, 0);
            PostCommand(d, c.button);
        }});
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(params->defaultDialog, c.defaultDialog);
        EnhanceParams reread{};
        EnhanceParamsSetInitial(&reread);
        SettingsLoadRegistry(&reread);
        EXPECT_EQ(reread.defaultDialog, c.saved ? c.defaultDialog : 0);
        EXPECT_EQ(reread.sharpness, c.saved ? 5 : 2);
    }
    EXPECT_TRUE(SettingsSaveRegistry(&before));
}

TEST_F(PreferencesTest, ReadoutsShowThePixelAndClearOffThePreviews) {
    std::vector<std::string> oldTexts, newTexts, cleared;
    std::vector<uint8_t> before, after;
    Run({[&](HWND d) {
        PreferencesDialog* p = Object(d);
        HWND enhanced = GetDlgItem(d, IDC_PREF_ENHANCED);
        const RECT pic = p->enhancedWindow_->PictureRect();
        // The mouse position is given in client coordinates of the enhanced picture, offset (4, 6)
        // from its corner, matching the preview point below.
        SendMessageA(enhanced, WM_MOUSEMOVE, 0, MAKELPARAM(pic.left + 4, pic.top + 6));
        const POINT pt = {4, 6};
        const uint8_t* o = PreviewPixel(&p->preview_, pt, 1);
        const uint8_t* n = PreviewPixel(&p->preview_, pt, 0);
        before.assign(o, o + enhance_build::kBytesPerPixel);
        after.assign(n, n + enhance_build::kBytesPerPixel);
        // A grey build shows two readouts per picture from its one byte; other builds show one per
        // byte.
        const int count = enhance_build::kIsGrey ? 2 : enhance_build::kBytesPerPixel;
        for (int i = 0; i < count; ++i) {
            oldTexts.push_back(Text(d, IDC_READOUT_OLD + i));
            newTexts.push_back(Text(d, IDC_READOUT_NEW + i));
        }
        // The pointer is elsewhere: the timer clears the readouts.
        SetCursorPos(0, 0);
        // With the cursor moved away, a tick of timer 1 must empty every readout.
        SendMessageA(d, WM_TIMER, 1, 0);
        for (int i = 0; i < count; ++i) cleared.push_back(Text(d, IDC_READOUT_OLD + i) + Text(d, IDC_READOUT_NEW + i));
        PostCommand(d, IDCANCEL);
    }});
    ASSERT_FALSE(before.empty());
    // RGB values and the grey build's second readout are shown as plain numbers. Other channels
    // are shown as percentage ink, (255 - v) * 100 / 255, with a percent sign except in the grey
    // build: v = 0 gives 100 and v = 255 gives 0.
    auto expect = [](int channel, unsigned v) {
        char s[16];
        if (enhance_build::kIsRGB || (enhance_build::kIsGrey && channel == 1))
            std::snprintf(s, sizeof(s), "%u", v);
        else if (enhance_build::kIsGrey)
            std::snprintf(s, sizeof(s), "%d", static_cast<int>((255 - v) * 100 / 255));
        else
            std::snprintf(s, sizeof(s), "%d%%", static_cast<int>((255 - v) * 100 / 255));
        return std::string(s);
    };
    for (size_t i = 0; i < oldTexts.size(); ++i) {
        const size_t byte = enhance_build::kIsGrey ? 0 : i;
        EXPECT_EQ(oldTexts[i], expect(static_cast<int>(i), before[byte])) << i;
        EXPECT_EQ(newTexts[i], expect(static_cast<int>(i), after[byte])) << i;
        EXPECT_EQ(cleared[i], "") << i;
    }
}

// The common file dialogs answer with the file a test chose; the message boxes are recorded.
struct FileDialogs {
    static inline std::string file;
    static inline std::vector<std::string> messages;
    // Stands in for the common file dialogs by copying the test's chosen path into the caller's
    // buffer, cut to nMaxFile - 1 characters, and reporting success.
    static BOOL Answer(OPENFILENAMEA* info) {
        std::strncpy(info->lpstrFile, file.c_str(), info->nMaxFile - 1);
        return TRUE;
    }
    static int Message(HWND, const char* text, const char*, UINT) {
        messages.push_back(text);
        return IDOK;
    }
};

// The process id in the name keeps concurrent test processes from sharing files in the temp
// folder.
std::string TempFile(const char* name) {
    char folder[MAX_PATH] = {};
    GetTempPathA(sizeof(folder), folder);
    return std::string(folder) + "enh" + std::to_string(GetCurrentProcessId()) + name;
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// Returns an empty vector when the file cannot be opened.
std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::vector<uint8_t> bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return bytes;
    int c;
    while ((c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
    std::fclose(f);
    return bytes;
}

TEST_F(PreferencesTest, SaveWritesTheBoxesAndLoadSelectsTheFilesChoices) {
    const std::string saved = TempFile("saved.QTS"), loaded = TempFile("loaded.QTS"), damaged = TempFile("bad.QTS");
    // An earlier process of the same id may have left them: what is read back must be this save's.
    for (const std::string& f : {saved, loaded, damaged}) DeleteFileA(f.c_str());
    // The file to load: choices no test starts from.
    EnhanceParams fromFile{};
    EnhanceParamsSetInitial(&fromFile);
    fromFile.contrast = 2;
    fromFile.brightness = 6;
    fromFile.sharpness = 5;
    fromFile.saturation = 2;
    fromFile.despeckle = 3;
    WriteBytes(loaded, SettingsFileEncode(fromFile));
    WriteBytes(damaged, {15, 0, 0, 0, 'N', 'o', 't', 'S', 'e', 't', 't', 'i', 'n', 'g', 's', '\r', '\n', 0, 1});
    // The dialog hooks are globals, so the originals are saved here and put back after the run.
    const SettingsFileDialogFn savedSave = g_settingsSaveDialog, savedOpen = g_settingsOpenDialog;
    const SettingsMessageBoxFn savedMessage = g_settingsMessageBox;
    g_settingsSaveDialog = FileDialogs::Answer;
    g_settingsOpenDialog = FileDialogs::Answer;
    g_settingsMessageBox = FileDialogs::Message;
    FileDialogs::messages.clear();

    params->contrast = 3;
    params->despeckle = 1;
    std::vector<uint8_t> written;
    int16_t contrastAfterSave = 0;
    std::vector<LRESULT> selections;
    bool previewFollows = false;
    EnhanceParams afterLoad{}, afterDamaged{};
    Run({[&](HWND d) {
        // The boxes show "Flatten Shadows" and "Light Tones only" while the record still holds
        // its own choices: Save writes what the boxes show.
        SendDlgItemMessageA(d, IDC_PREF_CONTRAST, CB_SETCURSEL, 4, 0);
        SendDlgItemMessageA(d, IDC_PREF_DESPECKLE, CB_SETCURSEL, 3, 0);
        FileDialogs::file = saved;
        SendMessageA(d, WM_COMMAND, MAKEWPARAM(IDC_PREF_SAVE, BN_CLICKED), 0);
        written = ReadBytes(saved);
        contrastAfterSave = params->contrast;

        FileDialogs::file = loaded;
        SendMessageA(d, WM_COMMAND, MAKEWPARAM(IDC_PREF_LOAD, BN_CLICKED), 0);
        for (int id : {IDC_PREF_CONTRAST, IDC_PREF_BRIGHTNESS, IDC_PREF_SHARPNESS, IDC_PREF_SATURATION, IDC_PREF_DESPECKLE})
            if (id != IDC_PREF_SATURATION || enhance_build::kHasSaturation)
                selections.push_back(SendDlgItemMessageA(d, id, CB_GETCURSEL, 0, 0));
        afterLoad = *params;
        // The enhanced picture is the full pass with the loaded choices.
        PreferencesDialog* p = Object(d);
        const MemoryImage& o = p->preview_.original;
        std::vector<uint8_t> copy(o.pixels, o.pixels + size_t(o.rowBytes) * o.height);
        MemoryImage mi = o;
        mi.pixels = copy.data();
        EnhanceParams reference = *params;
        RunAutoEnhance(&mi, &reference);
        previewFollows = std::memcmp(copy.data(), p->preview_.processed.pixels, copy.size()) == 0;

        FileDialogs::file = damaged;
        SendMessageA(d, WM_COMMAND, MAKEWPARAM(IDC_PREF_LOAD, BN_CLICKED), 0);
        afterDamaged = *params;
        PostCommand(d, IDCANCEL);
    }});
    g_settingsSaveDialog = savedSave;
    g_settingsOpenDialog = savedOpen;
    g_settingsMessageBox = savedMessage;

    EnhanceParams savedChoices{};
    EnhanceParamsSetInitial(&savedChoices);
    // Save must write what the combos show, not the record: index 4 is stored as 5 and index 3 as
    // 4. The record is then updated to match.
    ASSERT_EQ(SettingsFileDecode(written.data(), written.size(), &savedChoices), SettingsFileStatus::kOk);
    EXPECT_EQ(savedChoices.contrast, 5);
    EXPECT_EQ(savedChoices.despeckle, 4);
    EXPECT_EQ(contrastAfterSave, 5) << "the record holds what was saved";

    // After loading, each combo shows the file's choice minus one, and the saturation combo is
    // checked only in builds that have it.
    const std::vector<LRESULT> expected =
        enhance_build::kHasSaturation ? std::vector<LRESULT>{1, 5, 4, 1, 2} : std::vector<LRESULT>{1, 5, 4, 2};
    EXPECT_EQ(selections, expected);
    EXPECT_EQ(afterLoad.contrast, 2);
    EXPECT_EQ(afterLoad.brightness, 6);
    EXPECT_EQ(afterLoad.sharpness, 5);
    EXPECT_EQ(afterLoad.despeckle, 3);
    if (enhance_build::kHasSaturation) {
        EXPECT_EQ(afterLoad.saturation, 2);
    }
    EXPECT_TRUE(previewFollows);

    // The damaged file is reported and changes nothing.
    ASSERT_EQ(FileDialogs::messages.size(), 1u);
    EXPECT_EQ(FileDialogs::messages[0], "File is not an brantel settings file.");
    EXPECT_EQ(afterDamaged.contrast, 2);
    EXPECT_EQ(afterDamaged.sharpness, 5);
    for (const std::string& f : {saved, loaded, damaged}) DeleteFileA(f.c_str());
}

// The program's path names the old host in which the grey and CMYK builds show no previews:
// each picture becomes a white box with a note, and Fine Tune cannot be reached.
struct NoteBoxDisplay {
    static inline int calls = 0;
    static OSErr Display(const PSPixelMap*, const VRect*, int32, int32, void*) {
        ++calls;
        return 0;
    }
    // Reports a fixed program path, so the dialog takes its restricted-host branch without a real
    // host.
    static bool OldHostPath(char* path, size_t capacity) {
        std::strncpy(path, "C:\\XRES\\XRES20.EXE", capacity - 1);
        return true;
    }
};

TEST_F(PreferencesTest, TheRestrictedHostGetsNoteBoxesAndNoFineTune) {
    // Only non-RGB builds are restricted in that host.
    const bool restricted = !enhance_build::kIsRGB;
    const ProgramPathFn savedPath = g_programPath;
    g_programPath = NoteBoxDisplay::OldHostPath;
    host->record.displayPixels = NoteBoxDisplay::Display;
    bool fineTuneButton = false, fineTuneFirst = false;
    int displayCalls = -1;
    int w = 0, h = 0;
    std::vector<COLORREF> drawn, reference;
    Run({[&](HWND d) {
        fineTuneButton = IsWindowEnabled(GetDlgItem(d, IDC_PREF_FINE_TUNE)) != 0;
        fineTuneFirst = IsWindowEnabled(GetDlgItem(d, IDC_FIRST_FINE_TUNE)) != 0;
        PreferencesDialog* p = Object(d);
        RECT client;
        GetClientRect(GetDlgItem(d, IDC_PREF_ENHANCED), &client);
        w = static_cast<int>(p->preview_.processed.width);
        h = p->preview_.processed.height;
        // Paints the enhanced preview into an off-screen capture, so the drawn pixels and the
        // number of display callbacks can be compared.
        Capture cap(client.right, client.bottom);
        NoteBoxDisplay::calls = 0;
        p->enhancedWindow_->PaintAll(cap.dc());
        displayCalls = NoteBoxDisplay::calls;
        // The box as it should look: from (0, 0) to (width + 5, height), the note centred and
        // wrapped in it, in the same device context's pen and font.
        Capture ref(client.right, client.bottom);
        // The reference draws the same box with the same resource note, a white fill and
        // transparent centred wrapped text, on a fresh capture with default pen and font.
        char note[81] = {};
        LoadStringA(TestInstance(), 16309, note, sizeof(note));
        SelectObject(ref.dc(), GetStockObject(WHITE_BRUSH));
        Rectangle(ref.dc(), 0, 0, w + 5, h);
        RECT box = {0, 0, w + 5, h};
        SetBkMode(ref.dc(), TRANSPARENT);
        DrawTextA(ref.dc(), note, -1, &box, DT_CENTER | DT_WORDBREAK);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w + 5; ++x) {
                drawn.push_back(cap.At(x, y));
                reference.push_back(ref.At(x, y));
            }
        PostCommand(d, IDCANCEL);
    }});
    g_programPath = savedPath;
    EXPECT_EQ(fineTuneButton, !restricted);
    EXPECT_EQ(fineTuneFirst, !restricted);
    EXPECT_EQ(displayCalls, restricted ? 0 : 1);
    ASSERT_GT(w, 20);
    ASSERT_GT(h, 20);
    if (restricted) {
        EXPECT_TRUE(drawn == reference) << "the white box with the note";
        // The point (2, h - 3) lies inside the box but below the note, so it must be white fill.
        EXPECT_EQ(drawn[static_cast<size_t>(h - 3) * (w + 5) + 2], RGB(255, 255, 255));
        EXPECT_NE(std::count(drawn.begin(), drawn.end(), RGB(0, 0, 0)), 0) << "frame and text";
    }
    char note[81] = {};
    LoadStringA(TestInstance(), 16309, note, sizeof(note));
    EXPECT_STREQ(note, "Preview is not available in this mode.");
}

TEST(PreferencesNoDisplay, BeepsAndEndsAsCancelled) {
    SetUpDialogTests();
    TestImage image = MakeTestImage(40, 40);
    FakeHost host(&image);
    ASSERT_EQ(host.Call(1), 0);
    ASSERT_EQ(host.Call(2), 0);
    ASSERT_EQ(host.Call(3), 0);
    host.Deliver();
    // The count is a static because BeepFn takes a lambda without captures.
    static int beeps;
    beeps = 0;
    const BeepFn saved = g_beep;
    g_beep = [](UINT type) { beeps += type == MB_ICONHAND; };
    // No display callback is set on this host, so the dialog cannot preview. It must beep once
    // with the hand icon and end as cancelled (2).
    auto* dialog = new PreferencesDialog(host.Params(), nullptr, TestInstance());
    ModalDriver driver({});
    EXPECT_EQ(driver.Run([&] { return dialog->DoModal(); }), 2);
    g_beep = saved;
    EXPECT_EQ(beeps, 1);
    host.TakeBack();
    FreeParams(host.data);
}

}  // namespace
