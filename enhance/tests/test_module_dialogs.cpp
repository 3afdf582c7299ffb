// The dialogs as a host meets them: each built module, loaded by the host program's library,
// shows its dialog chain and about box from its own resources and window classes.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "dialog_ids.h"
#include "dialog_test_support.h"
#include "host.h"
#include "test_support.h"

namespace {

// The module file to load from the build's output folder and the image mode its sample picture is
// generated in; each case is one of the three builds.
struct ModuleCase {
    const char* module;
    fhost::Mode mode;
};

class ModuleDialogs : public ::testing::TestWithParam<ModuleCase> {
protected:
    // Each test gets a freshly loaded module, and a failed load or an empty filter list stops the
    // test in SetUp before its body can dereference `filter_`, which points into the module's own
    // filter list.
    void SetUp() override {
        std::string error;
        module_ = fhost::PluginModule::Load(fhost_test::BinPath(GetParam().module), error);
        ASSERT_TRUE(module_) << error;
        ASSERT_FALSE(module_->filters().empty());
        filter_ = &module_->filters()[0];
    }
    // Reads at most 63 characters of the caption; a longer caption comes back cut short, and a
    // failed read gives an empty string.
    static std::string Caption(HWND d) {
        char text[64] = {};
        GetWindowTextA(d, text, sizeof(text));
        return text;
    }
    // Looks only at the dialog's direct children, by exact class name, so a control nested inside
    // another child is not found.
    static bool HasChildOfClass(HWND d, const char* cls) {
        for (HWND c = GetWindow(d, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
            char name[64] = {};
            GetClassNameA(c, name, sizeof(name));
            if (std::string(name) == cls) return true;
        }
        return false;
    }
    std::unique_ptr<fhost::PluginModule> module_;
    fhost::FilterInfo* filter_ = nullptr;
};

TEST_P(ModuleDialogs, QuickEnhanceRunsThePassAndTheChainReachesEveryDialog) {
    const fhost::Image source = fhost::GenerateSample(160, 120, GetParam().mode);
    fhost::Image plain = source;
    fhost::RunOptions direct;
    // The run without dialogs is the reference that the dialog run's pixels must match.
    ASSERT_EQ(fhost::RunFilter(*module_, *filter_, plain, direct).result, 0);

    // Quick Enhance's "Enhance Image" gives what a run without dialogs gives.
    fhost::Image viaDialog = source;
    fhost::RunOptions withDialog;
    withDialog.showDialog = true;
    std::string firstCaption;
    bool banner = false;
    // The first dialog is checked for its caption and banner, then closed with OK, which is the
    // "Enhance Image" path.
    ModalDriver quick({[&](HWND d) {
        firstCaption = Caption(d);
        banner = HasChildOfClass(d, "TBitmapClass");
        PostCommand(d, IDOK);
    }});
    // Starts at -1 so that a run whose callback never finishes cannot pass as success with 0.
    int16_t result = -1;
    // The filter runs inside the driver's callback and hands its code out through `result`,
    // because the callback's own return value is always 0.
    quick.Run([&] {
        result = fhost::RunFilter(*module_, *filter_, viaDialog, withDialog).result;
        return 0;
    });
    EXPECT_EQ(firstCaption, "Quick Enhance");
    EXPECT_TRUE(banner);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(viaDialog.pixels == plain.pixels);

    // Quick Enhance, Preferences, Fine Tune, and Cancel there: the image stays as it was.
    fhost::Image cancelled = source;
    std::vector<std::string> captions;
    // Three steps, one for each dialog in the chain; each records the caption and then posts the
    // command that opens the next dialog or, in the last one, cancels.
    ModalDriver chain({[&](HWND d) {
                           captions.push_back(Caption(d));
                           PostCommand(d, IDC_PREFERENCES);
                       },
                       [&](HWND d) {
                           captions.push_back(Caption(d));
                           EXPECT_TRUE(HasChildOfClass(d, "TPreviewWindowClass"));
                           EXPECT_TRUE(HasChildOfClass(d, "TTabsClass"));
                           PostCommand(d, IDC_PREF_FINE_TUNE);
                       },
                       [&](HWND d) {
                           captions.push_back(Caption(d));
                           EXPECT_TRUE(HasChildOfClass(d, "TSliderClass"));
                           PostCommand(d, IDCANCEL);
                       }});
    chain.Run([&] {
        result = fhost::RunFilter(*module_, *filter_, cancelled, withDialog).result;
        return 0;
    });
    EXPECT_EQ(captions, (std::vector<std::string>{"Quick Enhance", "Brantel", "Fine tune"}));
    // Cancelling ends the run with 1, and the pixels must stay equal to the source.
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(cancelled.pixels == source.pixels);
}

TEST_P(ModuleDialogs, AboutSelectorShowsTheAboutBox) {
    fhost::Image image = fhost::GenerateSample(32, 32, GetParam().mode);
    fhost::RunOptions about;
    about.about = true;
    bool picture = false;
    ModalDriver driver({[&](HWND d) {
        picture = GetDlgItem(d, IDC_ABOUT_PICTURE) != nullptr;
        PostCommand(d, IDOK);
    }});
    int16_t result = -1;
    driver.Run([&] {
        result = fhost::RunFilter(*module_, *filter_, image, about).result;
        return 0;
    });
    // Exactly one dialog, the about box, may open for the about selector.
    EXPECT_EQ(driver.stepsRun(), 1u);
    EXPECT_TRUE(picture);
    EXPECT_EQ(result, 0);
}

INSTANTIATE_TEST_SUITE_P(Builds, ModuleDialogs,
                         ::testing::Values(ModuleCase{"BrantRGB.8bf", fhost::Mode::RGB},
                                           ModuleCase{"BrantGS.8bf", fhost::Mode::Grey},
                                           ModuleCase{"BrantCMY.8bf", fhost::Mode::CMYK}),
                         [](const ::testing::TestParamInfo<ModuleCase>& info) {
                             // The test name is the module name up to the dot, for example
                             // "BrantRGB.8bf" becomes "BrantRGB", since a dot is not allowed in a
                             // parameter name.
                             return std::string(info.param.module).substr(0, std::string(info.param.module).find('.'));
                         });

}  // namespace
