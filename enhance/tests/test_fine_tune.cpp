// The Fine Tune dialog in a real window: pages, linked tone sliders, readouts, delayed refresh,
// Clear All and Reset All, and the Control key's original view.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "dialog_chain.h"
#include "dialog_ids.h"
#include "dialog_test_support.h"
#include "enhance_host.h"
#include "enhance_test_host.h"
#include "fine_tune_dialog.h"
#include "finetune.h"
#include "preview.h"
#include "workpool.h"

namespace {

// Reports success without drawing, so previews can be displayed without a host window.
OSErr DisplayOk(const PSPixelMap*, const VRect*, int32, int32, void*) { return 0; }

bool g_ctrl = false;
// Reports Control as down while g_ctrl is set; every other key is always up.
bool CtrlKey(int key) { return key == VK_CONTROL && g_ctrl; }

// Runs selectors 1, 2 and 3 and delivers the pixels, so the dialog gets a prepared record that has
// pixel data for its preview. TearDown returns the buffer and frees the record.
struct FineTuneTest : ::testing::Test {
    void SetUp() override {
        SetUpDialogTests();
        savedKeys = g_keyDown;
        g_keyDown = CtrlKey;
        g_ctrl = false;
        image = MakeTestImage(80, 60);
        host = std::make_unique<FakeHost>(&image);
        host->record.displayPixels = DisplayOk;
        ASSERT_EQ(host->Call(1), 0);
        ASSERT_EQ(host->Call(2), 0);
        ASSERT_EQ(host->Call(3), 0);
        host->Deliver();
        params = host->Params();
    }
    void TearDown() override {
        g_keyDown = savedKeys;
        host->TakeBack();
        FreeParams(host->data);
    }
    // Creates the dialog on the record and runs it modally. The driver executes each step from
    // inside the dialog's message loop. The dialog's end code is returned.
    INT_PTR Run(std::vector<ModalDriver::Step> steps) {
        auto* dialog = new FineTuneDialog(params, nullptr, TestInstance());
        ModalDriver driver(std::move(steps));
        return driver.Run([&] { return dialog->DoModal(); });
    }
    static FineTuneDialog* Object(HWND d) { return static_cast<FineTuneDialog*>(GetWindowObject(d)); }
    static int Slider(HWND d, int i) {
        return static_cast<int>(SendDlgItemMessageA(d, IDC_FT_SLIDER_1 + i, kSliderGetValue, 0, 0));
    }
    // Moves a slider and reports it like the slider does.
    static void Move(HWND d, int i, int value, int code = 8) {
        HWND s = GetDlgItem(d, IDC_FT_SLIDER_1 + i);
        SendMessageA(s, kSliderSetPos, 1, value);
        SendMessageA(d, WM_HSCROLL, MAKEWPARAM(code, value), reinterpret_cast<LPARAM>(s));
    }
    static int Readout(HWND d, int i) {
        BOOL ok = FALSE;
        // The value field is read as a signed number; ok is not checked.
        return static_cast<int>(GetDlgItemInt(d, IDC_FT_VALUE_1 + i, &ok, TRUE));
    }
    // Runs the fine-tune again on a copy of the preview's original and compares the result with
    // the processed picture. A match shows that the preview is up to date with params_.
    static bool ProcessedIsFineTuneOfOriginal(FineTuneDialog* f) {
        const MemoryImage& o = f->preview_.original;
        std::vector<uint8_t> copy(o.pixels, o.pixels + size_t(o.rowBytes) * o.height);
        MemoryImage mi = o;
        mi.pixels = copy.data();
        ApplyFineTune(&mi, f->params_);
        return std::memcmp(copy.data(), f->preview_.processed.pixels, copy.size()) == 0;
    }

    KeyDownFn savedKeys = nullptr;
    TestImage image;
    std::unique_ptr<FakeHost> host;
    EnhanceParams* params = nullptr;
};

// The mid point maps to a gamma. Both 44 and 45 give 250, 211 gives 10, and 128 gives about 100.
// Across the range the gamma never increases as the mid point rises.
TEST(MidToGammaTable, EndsAndMiddle) {
    SetUpDialogTests();
    EXPECT_EQ(MidToGamma(44), 250u);
    EXPECT_EQ(MidToGamma(211), 10u);
    EXPECT_EQ(MidToGamma(45), 250u);  // the table's first entry: 45 is a deep mid
    EXPECT_NEAR(static_cast<int>(MidToGamma(128)), 100, 1);
    for (int m = 46; m <= 210; ++m) EXPECT_LE(MidToGamma(m), MidToGamma(m - 1)) << m;
}

TEST_F(FineTuneTest, TonePageShowsTheAnalysisAndLinksTheSliders) {
    bool ran = false;
    const INT_PTR code = Run({[&](HWND d) {
        FineTuneDialog* f = Object(d);
        EXPECT_EQ(f->page_, 1);
        EXPECT_STREQ(f->tabs_->first_->text, "Tone");
        EXPECT_EQ(Slider(d, 0), params->levels & 0xFF);
        EXPECT_EQ(Slider(d, 2), params->levels >> 8);
        // White to 180, mid to 150, then black to 200: mid and white follow to 201.
        Move(d, 2, 180);
        Move(d, 1, 150);
        Move(d, 0, 200);
        EXPECT_EQ(Slider(d, 0), 200);
        EXPECT_EQ(Slider(d, 1), 201);
        EXPECT_EQ(Slider(d, 2), 201);
        EXPECT_EQ(params->levels, (201 << 8) + 200);
        EXPECT_EQ(params->gamma, static_cast<int16_t>(MidToGamma(201)));
        // Grey and CMYK read the tone points as ink percentages: (255 - 200) x 100 / 255 = 21.
        EXPECT_EQ(Readout(d, 0), enhance_build::kIsRGB ? 200 : 21);
        if (!enhance_build::kIsRGB) {
            Move(d, 0, 0);
            Move(d, 2, 255);
            EXPECT_EQ(Readout(d, 0), 100);
            EXPECT_EQ(Readout(d, 2), 0);
        }
        EXPECT_TRUE(ProcessedIsFineTuneOfOriginal(f));
        ran = true;
        PostCommand(d, IDCANCEL);
    }});
    // Cancel ends the dialog with 2. After Cancel the grey and CMYK builds keep white at 255, the
    // last value written.
    EXPECT_EQ(code, 2);
    EXPECT_TRUE(ran);
    // Cancel keeps what the sliders wrote.
    EXPECT_EQ(params->levels >> 8, enhance_build::kIsRGB ? 201 : 255);
}

TEST_F(FineTuneTest, PagesRangesAndReadouts) {
    Run({[&](HWND d) {
        FineTuneDialog* f = Object(d);
        // Tab positions depend on the build: the sharpness page is tab 3 when there is a
        // saturation page and tab 2 when there is not.
        const int sharpnessTab = enhance_build::kHasSaturation ? 3 : 2;
        SendMessageA(d, WM_COMMAND, IDC_FT_TABS, sharpnessTab);
        auto* radius = static_cast<TSlider*>(GetWindowObject(GetDlgItem(d, IDC_FT_SLIDER_2)));
        EXPECT_EQ(radius->minimum_, 1);
        EXPECT_EQ(radius->maximum_, 3);
        EXPECT_EQ(Slider(d, 1), params->sharpenRadius);
        Move(d, 0, 120);
        Move(d, 1, 3);
        Move(d, 2, 9);
        EXPECT_EQ(params->sharpenAmount, 120);
        EXPECT_EQ(params->sharpenRadius, 3);
        EXPECT_EQ(params->sharpenThreshold, 9);
        EXPECT_EQ(Readout(d, 1), 3);
        if (enhance_build::kHasSaturation) {
            params->saturationGamma = 100;
            SendMessageA(d, WM_COMMAND, IDC_FT_TABS, 2);
            EXPECT_EQ(Readout(d, 0), 0);
            EXPECT_FALSE(IsWindowVisible(GetDlgItem(d, IDC_FT_SLIDER_2)));
            EXPECT_TRUE(IsWindowVisible(GetDlgItem(d, IDC_FT_SLIDER_1)));
        }
        // Despeckle: the upper limit pulls the lower one below it.
        SendMessageA(d, WM_COMMAND, IDC_FT_TABS, enhance_build::kHasSaturation ? 4 : 3);
        EXPECT_TRUE(IsWindowVisible(GetDlgItem(d, IDC_FT_SLIDER_3)));
        // Lower is set to 100, and then upper is moved to 60. The lower limit is pulled to 59, one
        // below upper.
        Move(d, 1, 100);
        Move(d, 2, 60);
        EXPECT_EQ(params->despeckleLower, 59);
        EXPECT_EQ(params->despeckleUpper, 60);
        (void)f;
        PostCommand(d, IDOK);
    }});
}

TEST_F(FineTuneTest, RefreshWaitsFourTicksAfterAMoveWithoutEndScroll) {
    Run({[&](HWND d) {
        FineTuneDialog* f = Object(d);
        // The dialog's own timer is stopped so that only the ticks sent by the test count.
        KillTimer(d, f->timer_);  // the test sends the ticks itself
        const int sharpnessTab = enhance_build::kHasSaturation ? 3 : 2;
        SendMessageA(d, WM_COMMAND, IDC_FT_TABS, sharpnessTab);
        // Both moves use SB_THUMBTRACK, so the values change at once but the preview waits.
        Move(d, 0, 180, 5);
        Move(d, 2, 0, 5);
        EXPECT_EQ(params->sharpenAmount, 180);
        EXPECT_TRUE(f->refreshPending_);
        // Three ticks leave the refresh pending and the preview out of date. The fourth tick
        // redraws the preview.
        for (int tick = 0; tick < 3; ++tick) SendMessageA(d, WM_TIMER, 1, 0);
        EXPECT_TRUE(f->refreshPending_);
        EXPECT_FALSE(ProcessedIsFineTuneOfOriginal(f));
        SendMessageA(d, WM_TIMER, 1, 0);
        EXPECT_FALSE(f->refreshPending_);
        EXPECT_TRUE(ProcessedIsFineTuneOfOriginal(f));
        PostCommand(d, IDOK);
    }});
}

TEST_F(FineTuneTest, ResetAllReturnsToTheValuesBeforeTheAnalysis) {
    params->levels = 0xF010;
    params->gamma = 140;
    params->sharpenAmount = 33;
    params->despeckleUpper = 200;
    Run({[&](HWND d) {
        FineTuneDialog* f = Object(d);
        // Opening the dialog runs the analysis, which writes over the values set above. Reset All
        // brings back the values from before the analysis.
        EXPECT_NE(params->levels, 0xF010);  // the preview's analysis wrote its own values
        SendMessageA(d, WM_COMMAND, IDC_FT_RESET, 0);
        EXPECT_EQ(params->levels, 0xF010);
        EXPECT_EQ(params->gamma, 140);
        EXPECT_EQ(params->sharpenAmount, 33);
        EXPECT_EQ(params->despeckleUpper, 200);
        EXPECT_EQ(Slider(d, 0), 0x10);
        EXPECT_EQ(Slider(d, 2), 0xF0);
        EXPECT_TRUE(ProcessedIsFineTuneOfOriginal(f));
        // Clear All sets the initial values: levels 0xFF00, gamma 100, radius 1 and despeckle
        // upper limit 255.
        SendMessageA(d, WM_COMMAND, IDC_FT_CLEAR, 0);
        EXPECT_EQ(params->levels, 0xFF00);
        EXPECT_EQ(params->gamma, 100);
        EXPECT_EQ(params->sharpenRadius, 1);
        EXPECT_EQ(params->despeckleUpper, 255);
        EXPECT_EQ(Slider(d, 2), 255);
        EXPECT_TRUE(ProcessedIsFineTuneOfOriginal(f));
        // The Preferences command also ends the dialog.
        PostCommand(d, kCmdPreferences);
    }});
}

TEST_F(FineTuneTest, ControlShowsTheOriginal) {
    std::vector<bool> enhancedShown, originalShown;
    Run({[&](HWND d) {
        FineTuneDialog* f = Object(d);
        KillTimer(d, f->timer_);
        // On each timer tick the dialog checks Control. While Control is held it shows the
        // original and hides the enhanced view; after release it shows the enhanced view again.
        for (bool ctrl : {true, false}) {
            g_ctrl = ctrl;
            SendMessageA(d, WM_TIMER, 1, 0);
            enhancedShown.push_back(IsWindowVisible(GetDlgItem(d, IDC_FT_ENHANCED)) != 0);
            originalShown.push_back(IsWindowVisible(GetDlgItem(d, IDC_FT_ORIGINAL)) != 0);
        }
        PostCommand(d, IDCANCEL);
    }});
    EXPECT_EQ(enhancedShown, (std::vector<bool>{false, true}));
    EXPECT_EQ(originalShown, (std::vector<bool>{true, false}));
}

// A part of the preview's work that fails (a part on the worker pool, through the pool's test hook)
// ends that preview: no exception reaches the dialog's window procedure, the preview window shows
// why in words instead of the picture, and the dialog goes on: the next refresh that succeeds
// shows the picture again, and OK ends the dialog as always.
int g_displayCalls = 0;
// Counts display calls, so the test can tell whether the preview drew a picture.
OSErr DisplayCounted(const PSPixelMap*, const VRect*, int32, int32, void*) {
    ++g_displayCalls;
    return 0;
}

// A worker part that throws ends that preview. The preview keeps the failure text, gives no pixel
// readout and draws no picture. More than 20 dark pixels show that the reason was drawn in words.
// The next successful move clears the failure, and the picture is drawn once again.
TEST_F(FineTuneTest, AFailedPartEndsThePreviewInWordsAndTheDialogGoesOn) {
    host->record.displayPixels = DisplayCounted;
    const INT_PTR code = Run({[&](HWND d) {
        FineTuneDialog* f = Object(d);
        HWND enhanced = GetDlgItem(d, IDC_FT_ENHANCED);
        auto* window = static_cast<TPreviewWindow*>(GetWindowObject(enhanced));
        ASSERT_TRUE(window);
        RECT client;
        GetClientRect(enhanced, &client);
        Capture cap(client.right, client.bottom);
        // The hook applies only to the move below; it is cleared straight afterwards, so the
        // refresh that follows succeeds.
        workpool::SetPartHook([](int) { throw std::runtime_error("a worker stopped"); });
        Move(d, 0, 40);
        workpool::SetPartHook(nullptr);
        EXPECT_EQ(f->preview_.failure, "a worker stopped");
        EXPECT_EQ(PreviewPixel(&f->preview_, POINT{1, 1}, 0), nullptr) << "no readout of a failed picture";
        g_displayCalls = 0;
        window->PaintAll(cap.dc());
        EXPECT_EQ(g_displayCalls, 0) << "the failed picture was drawn";
        int dark = 0;
        for (int y = 0; y < client.bottom; ++y)
            for (int x = 0; x < client.right; ++x) dark += GetRValue(cap.At(x, y)) < 64;
        EXPECT_GT(dark, 20) << "no words";

        Move(d, 0, 30);
        EXPECT_EQ(f->preview_.failure, "");
        EXPECT_TRUE(ProcessedIsFineTuneOfOriginal(f));
        window->PaintAll(cap.dc());
        EXPECT_EQ(g_displayCalls, 1);
        PostCommand(d, IDOK);
    }});
    EXPECT_EQ(code, 1);
}

TEST_F(FineTuneTest, EndCodes) {
    struct Case { int button; INT_PTR code; };
    // OK ends with 1, Cancel with 2, and the Preferences button with kCmdPreferences.
    for (const Case c : {Case{IDOK, 1}, Case{IDCANCEL, 2}, Case{IDC_PREFERENCES, kCmdPreferences}})
        EXPECT_EQ(Run({[&](HWND d) { PostCommand(d, c.button); }}), c.code) << c.button;
}

}  // namespace
