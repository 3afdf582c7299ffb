// The Glass and Vardane dialogs: their style list over the test program's "PLGPARAM.INI", the
// controls and the block, OK and Cancel, the timed preview and what it shows, help and host
// commands, and the Save and Delete style dialogs. The dialogs are opened by the driver's
// parameters selector and driven by messages from inside their own message loop.
#include <gtest/gtest.h>

#include <windows.h>

#include <string.h>

#include <algorithm>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "controls/circle.h"
#include "controls/ctlinit.h"
#include "controls/help.h"
#include "controls/loadstr.h"
#include "controls/numbox.h"
#include "controls/slider.h"
#include "controls/units.h"
#include "filters/bvldlg.h"
#include "filters/driver.h"
#include "filters/fltdlg.h"
#include "filters/presets.h"
#include "gfx/core/engine.h"
#include "gfx/core/image.h"
#include "gfx/display/display.h"
#include "bmp_builder.h"
#include "dialog_driver.h"
#include "test_env.h"
#include "test_host.h"
#include "workpool.h"

namespace {

// One help request as the viewer received it.
struct HelpShown {
    UINT command;
    ULONG_PTR data;
};
// Cleared by the fixture's SetUp and again for each case of the help-file test.
std::vector<HelpShown> g_help;
// Stands in for the help viewer: it records each request instead of showing anything and reports
// success.
BOOL RecordViewer(HWND, const char*, UINT command, ULONG_PTR data) {
    g_help.push_back({command, data});
    return TRUE;
}

// Points the filter module, text loading and controls at the test program's own instance, so
// resources are looked up there, then starts the controls and the engine and installs the
// recording viewer. TearDown undoes this in the reverse order.
class DialogEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        HINSTANCE self = GetModuleHandleA(nullptr);
        g_filterModule.instance = g_filterModule.resourceInstance = self;
        LoadTextSetInstance(self);
        ControlsSetInstances(self, self);
        // A failed ASSERT returns from SetUp at once, so the engine and the viewer are then not
        // set up.
        ASSERT_TRUE(ControlsInit());
        ASSERT_TRUE(EngineInit());
        HelpSetViewer(RecordViewer);
    }
    void TearDown() override {
        HelpSetViewer(nullptr);
        EngineTerm();
        ControlsTerm();
    }
};
::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new DialogEnvironment);


// Counts the progress entries (-1, 100), each of which these tests take as one finished preview.
int Previews(const TestHost& host) {
    int n = 0;
    for (auto& p : host.progress) n += p.first == -1 && p.second == 100;
    return n;
}


// The preset file is deleted before and after every test, so each test starts from the built-in
// styles only.
struct BevelDialogs : ::testing::Test {
    void SetUp() override {
        DeleteFileA(PresetFilePath());
        ShownBoxes().clear();
        g_help.clear();
    }
    void TearDown() override { DeleteFileA(PresetFilePath()); }
    // One value from the preset file; the tests expect "" for a name that is absent.
    static std::string Stored(const char* section, const char* name) {
        return PresetReadValue(PresetFile(), section, name);
    }
};



}  // namespace

TEST_F(BevelDialogs, VardaneOpensWithItsStylesAndOkKeepsTheControlsAsLastUsed) {
    PictureHost p(120, 80, 3);
    const auto& ids = kVardaneDialog;
    // The steps run in order, each getting the dialog shown at that moment, which for the Save and
    // Delete steps below is that smaller dialog; the last argument opens the dialog and gives its
    // result.
    int result = RunWithSteps(
        {[&](HWND d) {
             EXPECT_EQ(Caption(d), "Vardane");
             EXPECT_EQ(ListItems(d, ids.styleList),
                       (std::vector<std::string>{"Defaults", "Flat Dropoff", "Mesa Dropoff", "Rounded Dropoff",
                                                 "Smooth", "Wet", "Dry"}));
             EXPECT_EQ(Selected(d, ids.styleList), "Defaults");
             EXPECT_EQ(ListItems(d, ids.dropOff), (std::vector<std::string>{"Gaussian", "Flat", "Mesa"}));
             EXPECT_EQ(SliderGetValue(d, ids.width), 20);
             EXPECT_EQ(SliderGetValue(d, ids.height), 30);
             EXPECT_EQ(SliderGetValue(d, ids.smoothness), 30);
             EXPECT_EQ(SliderGetValue(d, ids.brightness), 60);
             EXPECT_EQ(CircleGetValue(d, ids.directionDial), 135);
             EXPECT_EQ(CircleGetValue(d, ids.angleDial), 45);
             EXPECT_EQ(NumboxGetValue(d, ids.directionBox, kUnitNumber), 135);
             EXPECT_EQ(NumboxGetValue(d, ids.angleBox, kUnitNumber), 45);
         },
         [&](HWND d) {
             // "Wet" applies its values; "Rounded Dropoff" shows Gaussian, the engine's reading.
             Choose(d, ids.styleList, "Wet");
             EXPECT_EQ(SliderGetValue(d, ids.sharpness), 100);
             EXPECT_EQ(SliderGetValue(d, ids.smoothness), 50);
             Choose(d, ids.styleList, "Rounded Dropoff");
             EXPECT_EQ(Selected(d, ids.dropOff), "Gaussian");
             SliderSetValue(d, ids.width, 44);
             // Send delivers the slider's command to the dialog; the block is then expected to
             // hold 44.
             Send(d, ids.width);
             // Posted rather than sent, so OK is handled after this step has returned.
             Post(d, IDOK);
         }},
        [&] { return int(p.host.Call(filterSelectorParameters, kFilterVardane)); });
    EXPECT_EQ(result, 0);
    ASSERT_NE(p.host.Bevel(), nullptr);
    EXPECT_EQ(p.host.Bevel()->width, 44);
    EXPECT_EQ(p.host.Bevel()->dropOff, 0);
    // Rounded Dropoff is the fourth style in the list (Defaults 0, Flat 1, Mesa 2, Rounded 3).
    EXPECT_EQ(p.host.Bevel()->presetIndex, 3);
    // The two stored lines differ in the width (44 against 20) and in the fourth value (0 against
    // 3).
    EXPECT_EQ(Stored("Vardane", "Last Used"), "44, 30, 3, 0, 60, 30, 135, 45");
    EXPECT_EQ(Stored("Vardane", "Rounded Dropoff"), "20, 30, 3, 3, 60, 30, 135, 45");

    // The run uses the dialog's values.
    EXPECT_EQ(p.host.Run(kFilterVardane), 0);
    EXPECT_EQ(p.host.Bevel()->width, 44);

    // The next opening lists "Last Used" and comes back on the style it closed on.
    result = RunWithSteps({[&](HWND d) {
                              // "Last Used" is added at the end of the list.
                              EXPECT_EQ(ListItems(d, ids.styleList).back(), "Last Used");
                              EXPECT_EQ(Selected(d, ids.styleList), "Rounded Dropoff");
                              Post(d, IDCANCEL);
                          }},
                          [&] { return int(p.host.Call(filterSelectorParameters, kFilterVardane)); });
    // Cancel makes the selector return 1, OK 0.
    EXPECT_EQ(result, 1);
}

TEST_F(BevelDialogs, CancelAfterPreviewsLeavesTheBlockAndThePicture) {
    PictureHost p(120, 80, 3);
    p.host.UseBevel(kFilterGlass, BevelValues(kFilterGlass, "15, 60, 0, 50, 5, 1, 75, 50, 135, 50"));
    // This run leaves a block, so Cancel has something it must leave unchanged.
    ASSERT_EQ(p.host.Run(kFilterGlass), 0);  // the block of an earlier run
    // Only the dialog's previews should be counted below.
    p.host.progress.clear();
    // Copies taken before the dialog; after Cancel the block must match byte for byte and the
    // picture exactly.
    const BevelParams before = *p.host.Bevel();
    const std::vector<uint8_t> picture = p.host.image;
    const auto& ids = kGlassDialog;
    int result = RunWithSteps({[&](HWND d) {
                                   EXPECT_EQ(Caption(d), "Glass");
                                   EXPECT_EQ(ListItems(d, ids.colour),
                                             (std::vector<std::string>{"Paint", "Paper", "Leaded"}));
                                   SliderSetValue(d, ids.refraction, 90);
                                   Send(d, ids.refraction);
                                   Send(d, ids.preview);
                                   Send(d, ids.reset);
                                   Post(d, IDCANCEL);
                               }},
                              [&] { return int(p.host.Call(filterSelectorParameters, kFilterGlass)); });
    EXPECT_EQ(result, 1);
    // One preview from the Preview button and one from Reset.
    EXPECT_EQ(Previews(p.host), 2);
    ASSERT_NE(p.host.Bevel(), nullptr);
    EXPECT_EQ(memcmp(p.host.Bevel(), &before, sizeof before), 0);
    EXPECT_EQ(p.host.image, picture);
    // Cancel stores no "Last Used" line.
    EXPECT_EQ(Stored("Glass", "Last Used"), "");
}

// A preview whose run fails (a part on the worker pool, through its test hook) says why in the result
// box; the dialog goes on: the next preview runs, and OK keeps the controls' values for the run.
TEST_F(BevelDialogs, AFailedPreviewSaysWhyAndTheDialogGoesOn) {
    PictureHost p(120, 80, 3);
    const auto& ids = kGlassDialog;
    COLORREF corner = 0;
    int dark = 0;
    int result = RunWithSteps(
        {[&](HWND d) {
            SliderSetValue(d, ids.refraction, 90);
            Send(d, ids.refraction);
            // The hook is set only around the first preview, so the second one runs normally.
            workpool::SetPartHook([](int) { throw std::runtime_error("a worker stopped"); });
            Send(d, ids.preview);
            workpool::SetPartHook(nullptr);
            // Reads the result box's pixels back: the corner must keep the window colour and more
            // than 20 pixels with red below 64 count as written words.
            HWND box = GetDlgItem(d, ids.result);
            RECT r;
            GetClientRect(box, &r);
            HDC dc = GetDC(box);
            corner = GetPixel(dc, 1, 1);
            for (int y = 0; y < r.bottom; ++y)
                for (int x = 0; x < r.right; ++x) dark += GetRValue(GetPixel(dc, x, y)) < 64;
            ReleaseDC(box, dc);
            // A failed preview leaves previewRun at 0.
            EXPECT_EQ(DialogContext(d)->call->previewRun, 0);
            Send(d, ids.preview);
            Post(d, IDOK);
        }},
        [&] { return int(p.host.Call(filterSelectorParameters, kFilterGlass)); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(corner, GetSysColor(COLOR_WINDOW)) << "the box does not show the words";
    EXPECT_GT(dark, 20) << "no words";
    EXPECT_EQ(Previews(p.host), 2);
    ASSERT_NE(p.host.Bevel(), nullptr);
    // OK after the failed preview still keeps the slider's value.
    EXPECT_EQ(p.host.Bevel()->refraction, 90);
    EXPECT_EQ(p.host.Run(kFilterGlass), 0);
}

TEST_F(BevelDialogs, TheTimerPreviewsOnceASecondAfterTheLastChangeAndResetPreviewsAtOnce) {
    // One plane: a grey picture.
    PictureHost p(120, 80, 1);
    const auto& ids = kVardaneDialog;
    int result = RunWithSteps(
        {[&](HWND d) {
             // Auto-preview off: a change starts no timer.
             SliderSetValue(d, ids.brightness, 80);
             Send(d, ids.brightness);
             // lParam 0 with auto-preview off; KillTimer returning FALSE shows that no timer was
             // set.
             SendMessageA(d, kMsgPreviewLater, 0, 0);
             EXPECT_FALSE(KillTimer(d, kPreviewTimer));
             // Reset previews at once and selects "Defaults".
             Choose(d, ids.styleList, "Dry");
             Send(d, ids.reset);
             EXPECT_EQ(Selected(d, ids.styleList), "Defaults");
             EXPECT_EQ(SliderGetValue(d, ids.brightness), 60);
             EXPECT_EQ(Previews(p.host), 1);
             // Auto-preview on: the change's message starts the timer (not with lParam 1).
             Send(d, ids.autoPreview);
             EXPECT_EQ(DialogContext(d)->autoPreview, 1);
             // With lParam 1 the message starts no timer even though auto-preview is on.
             SendMessageA(d, kMsgPreviewLater, 0, 1);
             EXPECT_FALSE(KillTimer(d, kPreviewTimer));
             SliderSetValue(d, ids.sharpness, 10);
             // This change posts kMsgPreviewLater, which is dispatched in the next step.
             Send(d, ids.sharpness);
         },
         [&](HWND d) {
             // The posted message has arrived: the timer runs; its tick posts the Preview command,
             // which stops it and previews once.
             MSG m;
             while (PeekMessageA(&m, d, kMsgPreviewLater, kMsgPreviewLater, PM_REMOVE)) DispatchMessageA(&m);
             // The tick is sent directly rather than waited for.
             SendMessageA(d, WM_TIMER, kPreviewTimer, 0);
         },
         [&](HWND d) {
             EXPECT_EQ(Previews(p.host), 2);
             // FALSE here means the tick has already stopped the timer.
             EXPECT_FALSE(KillTimer(d, kPreviewTimer));
             Post(d, IDCANCEL);
         }},
        [&] { return int(p.host.Call(filterSelectorParameters, kFilterVardane)); });
    EXPECT_EQ(result, 1);
}

TEST_F(BevelDialogs, DirectionAndAngleBoxesSetTheDialsThroughTheirRanges) {
    PictureHost p(60, 40, 3);
    const auto& ids = kVardaneDialog;
    RunWithSteps({[&](HWND d) {
                      NumboxSetValue(d, ids.angleBox, 30, kUnitNumber);
                      // The numbox's taken notification passes the typed value to the dial.
                      Send(d, ids.angleBox, kNbxNotifyTaken);
                      EXPECT_EQ(CircleGetValue(d, ids.angleDial), 30);
                      NumboxSetValue(d, ids.directionBox, 200, kUnitNumber);
                      Send(d, ids.directionBox, kNbxNotifyTaken);
                      EXPECT_EQ(CircleGetValue(d, ids.directionDial), 200);
                      // 400 typed is held to the dial's range: a full turn, which the dial shows as 0.
                      HWND edit = GetDlgItem(GetDlgItem(d, ids.directionBox), kNbxEditId);
                      ASSERT_NE(edit, nullptr);
                      SendMessageA(edit, EM_SETSEL, 0, -1);
                      // Typed into the numbox's inner edit control one character at a time, as a
                      // user would type it.
                      for (char c : std::string("400")) SendMessageA(edit, WM_CHAR, WPARAM(c), 0);
                      SendMessageA(edit, WM_KILLFOCUS, 0, 0);  // leaving the box takes the value
                      // Modulo 360 accepts a dial value of either 0 or 360 for the full turn.
                      EXPECT_EQ(CircleGetValue(d, ids.directionDial) % 360, 0);
                      EXPECT_EQ(NumboxGetValue(d, ids.directionBox, kUnitNumber),
                                CircleGetValue(d, ids.directionDial));
                      Post(d, IDCANCEL);
                  }},
                 [&] { return int(p.host.Call(filterSelectorParameters, kFilterVardane)); });
}

TEST_F(BevelDialogs, HelpAndHostCommands) {
    PictureHost p(60, 40, 3);
    // The host names a help file that is installed.
    p.host.helpPath = TestScratchFolder() + "VISTREL.HLP";
    // Two bytes are enough; the file only has to exist.
    ASSERT_TRUE(WriteBytes(p.host.helpPath, {'?', '_'}));
    int result = RunWithSteps({[&](HWND d) {
                                   Send(d, kIdDialogHelp);
                                   ASSERT_EQ(g_help.size(), 1u);
                                   EXPECT_EQ(g_help[0].command, UINT(HELP_CONTEXT));
                                   // The Help button asks for the dialog's context 26465.
                                   EXPECT_EQ(g_help[0].data, ULONG_PTR(26465));
                                   HELPINFO info = {};
                                   info.cbSize = sizeof info;
                                   info.iCtrlId = kGlassDialog.width;
                                   info.hItemHandle = GetDlgItem(d, kGlassDialog.width);
                                   SendMessageA(d, WM_HELP, 0, LPARAM(&info));
                                   ASSERT_EQ(g_help.size(), 2u);
                                   EXPECT_EQ(g_help[1].command, UINT(HELP_WM_HELP));
                                   // The first id of the help table for context 26465 is 101.
                                   EXPECT_EQ(HelpTableLoad(g_filterModule.instance, 26465)[0], 101u);
                                   // The shared command handler: the image view's repeat (code 1) asks for a
                                   // preview, its other codes do not; the view buttons set the mode.
                                   FilterDialogContext* context = DialogContext(d);
                                   // DialogCommand returns 1 for a command it handles and 0
                                   // otherwise.
                                   EXPECT_EQ(DialogCommand(d, MAKEWPARAM(kIdImageView, 2), 0), 0);
                                   EXPECT_EQ(DialogCommand(d, MAKEWPARAM(kIdImageView, 1), 0), 1);
                                   MSG m;
                                   // The preview request arrives as a posted WM_COMMAND carrying
                                   // kIdPreviewCommand.
                                   ASSERT_TRUE(PeekMessageA(&m, d, WM_COMMAND, WM_COMMAND, PM_REMOVE));
                                   EXPECT_EQ(LOWORD(m.wParam), kIdPreviewCommand);
                                   // Show Result sets viewMode to 2.
                                   EXPECT_EQ(DialogCommand(d, kIdShowResult, 0), 1);
                                   EXPECT_EQ(context->viewMode, 2);
                                   EXPECT_EQ(DialogCommand(d, kIdAutoPreview, 0), 1);
                                   EXPECT_EQ(context->autoPreview, 1);
                                   EXPECT_EQ(DialogCommand(d, 3999, 0), 0);
                                   // 3999 is none of the host's; 4003 is its last.
                                   Send(d, 3999);
                                   // 3999 lies below the host's range, so the host counts no
                                   // command.
                                   EXPECT_EQ(p.host.commands, 0);
                                   Send(d, 4003);
                                   EXPECT_EQ(p.host.commands, 1);
                                   EXPECT_EQ(p.host.lastCommand, 4003);
                               }},
                              [&] { return int(p.host.Call(filterSelectorParameters, kFilterGlass)); });
    EXPECT_EQ(result, 1);
}

// Help asked for in a dialog while the host's help file is not installed: the Help button and F1
// on an item show the module's box that names the filter and says there is no help (WinHelp would
// wait for the user in its own box and offer a file picker); a right click offers nothing.
TEST_F(BevelDialogs, HelpWithoutAHelpFileSaysThereIsNone) {
    struct Case {
        int32_t type;
        const char* name;
    };
    // Three of the filters, Ornavel among them, are expected to give the same box with their own
    // name.
    for (const Case& c : {Case{kFilterGlass, "Glass"}, Case{kFilterVardane, "Vardane"}, Case{kFilterOrnavel, "Ornavel"}}) {
        SCOPED_TRACE(c.name);
        PictureHost p(120, 80, 3);
        // The fixture's SetUp runs once for the whole loop, so each case clears these itself.
        ShownBoxes().clear();
        g_help.clear();
        const std::string text = std::string(c.name) +
                                 " is one of the four QORVA62 filters: Glass, Vardane, Pigmora and Ornavel.\r\n\r\n"
                                 "No help file is installed, so there is no help to show.";
        const int result = RunWithSteps(
            {[&](HWND d) {
                 Send(d, kIdDialogHelp);
                 ASSERT_EQ(ShownBoxes().size(), 1u);
                 EXPECT_EQ(ShownBoxes()[0].caption, std::string(c.name) + " Help");
                 EXPECT_EQ(ShownBoxes()[0].text, text);
                 EXPECT_TRUE(ShownBoxes()[0].owned);
                 HELPINFO info = {};
                 info.cbSize = sizeof info;
                 info.iCtrlId = IDOK;
                 info.hItemHandle = GetDlgItem(d, IDOK);
                 SendMessageA(d, WM_HELP, 0, LPARAM(&info));
                 ASSERT_EQ(ShownBoxes().size(), 2u);
                 EXPECT_EQ(ShownBoxes()[1].text, text);
                 RECT r;
                 GetWindowRect(GetDlgItem(d, IDOK), &r);
                 // A right click at a point inside the OK button, in screen coordinates as
                 // GetWindowRect gives them.
                 SendMessageA(d, WM_CONTEXTMENU, WPARAM(d), MAKELPARAM(r.left + 2, r.top + 2));
                 EXPECT_EQ(ShownBoxes().size(), 2u);
                 // No case calls the help viewer.
                 EXPECT_TRUE(g_help.empty());
                 Post(d, IDCANCEL);
             }},
            [&] { return int(p.host.Call(filterSelectorParameters, c.type)); });
        EXPECT_EQ(result, 1);
    }
}

TEST_F(BevelDialogs, SavingAndDeletingStyles) {
    PictureHost p(60, 40, 3);
    const auto& ids = kVardaneDialog;
    // Makes a step for the Save dialog: check its caption, type the name and post OK.
    auto typeName = [](const char* name) {
        return [name](HWND save) {
            EXPECT_EQ(Caption(save), "Save Settings...");
            SetDlgItemTextA(save, kIdSaveName, name);
            Post(save, IDOK);
        };
    };
    RunWithSteps(
        {[&](HWND d) {
             SliderSetValue(d, ids.width, 55);
             Post(d, ids.saveStyle);
         },
         typeName("Bad=Name"),  // refused: the Save dialog stays open
         [&](HWND save) {
             EXPECT_EQ(Caption(save), "Save Settings...");
             ASSERT_EQ(ShownBoxes().size(), 1u);
             // The same step, called directly on the still open Save dialog.
             typeName("Mine")(save);
         },
         [&](HWND d) {
             EXPECT_EQ(Stored("Vardane", "Mine"), "55, 30, 3, 0, 60, 30, 135, 45");
             EXPECT_EQ(Selected(d, ids.styleList), "Mine");
             SliderSetValue(d, ids.width, 66);
             Post(d, ids.saveStyle);
         },
         typeName("mine"),
         [&](HWND d) {
             EXPECT_EQ(Stored("Vardane", "Mine"), "66, 30, 3, 0, 60, 30, 135, 45");
             // Seven built-in styles plus "Mine"; no "Last Used", since the preset file was
             // deleted in SetUp.
             EXPECT_EQ(ListItems(d, ids.styleList).size(), 8u);
             Choose(d, ids.styleList, "Rounded Dropoff");
             Post(d, ids.deleteStyle);
         },
         [&](HWND del) {
             char text[128] = "";
             GetDlgItemTextA(del, kIdDeleteText, text, sizeof text);
             EXPECT_STREQ(text, "Delete \"Rounded Dropoff\"?");
             Post(del, IDYES);
         },
         [&](HWND d) {
             // A deleted built-in style stays in the file marked "<deleted>", and the selection
             // moves to the style above it.
             EXPECT_EQ(Stored("Vardane", "Rounded Dropoff"), "<deleted>");
             EXPECT_EQ(Selected(d, ids.styleList), "Mesa Dropoff");
             Choose(d, ids.styleList, "Mine");
             Post(d, ids.deleteStyle);
         },
         [&](HWND del) { Post(del, IDYES); },
         [&](HWND d) {
             // A deleted saved style leaves no entry at all.
             EXPECT_EQ(Stored("Vardane", "Mine"), "");
             EXPECT_EQ(ListItems(d, ids.styleList),
                       (std::vector<std::string>{"Defaults", "Flat Dropoff", "Mesa Dropoff", "Smooth", "Wet", "Dry"}));
             Choose(d, ids.styleList, "Defaults");
             Post(d, ids.deleteStyle);
         },
         [&](HWND del) { Post(del, IDYES); },
         [&](HWND d) {
             // Deleting "Defaults" changes nothing: the list still holds six styles.
             EXPECT_EQ(ListItems(d, ids.styleList).size(), 6u) << "Defaults stays";
             Post(d, IDCANCEL);
         }},
        [&] { return int(p.host.Call(filterSelectorParameters, kFilterVardane)); });
}

TEST_F(BevelDialogs, AStyleFileThatCannotBeReadEndsTheDialog) {
    // A directory at the preset file's path cannot be read as a file, so the selector returns 1
    // without opening the dialog.
    ASSERT_TRUE(CreateDirectoryA(PresetFilePath(), nullptr));
    PictureHost p(60, 40, 3);
    EXPECT_EQ(p.host.Call(filterSelectorParameters, kFilterVardane), 1);
    ASSERT_EQ(ShownBoxes().size(), 1u);
    EXPECT_EQ(ShownBoxes()[0].text, "Cannot access filter presets");
    EXPECT_EQ(ShownBoxes()[0].caption, "Error");
    EXPECT_FALSE(ShownBoxes()[0].owned);
    // TearDown's DeleteFileA does not remove a directory, so it is removed here.
    RemoveDirectoryA(PresetFilePath());
}

// ---- The preview run ----

TEST(BevelPreview, TheSettingsScaleWithThePreviewAndKeepUsableSizes) {
    struct Case {
        int width, height, imageW, imageH, previewW, previewH, outWidth, outHeight;
    };
    // 20 × 100 / 400 = 5 and 30 × 80 / 300 = 8; where 30 scales to 7.5 the cases expect 7. A 50 by
    // 5 preview expects 3 and 1 where the ratios give 2.5 and 0.5, and a preview as large as the
    // picture keeps 100 and 200.
    const Case cases[] = {
        {20, 30, 400, 300, 100, 75, 5, 7},  {20, 30, 400, 320, 100, 80, 5, 7}, {20, 30, 400, 300, 100, 80, 5, 8},
        {20, 30, 400, 300, 50, 5, 3, 1},    {100, 200, 50, 50, 50, 50, 100, 200},
    };
    for (const Case& c : cases) {
        BevelParams b = {};
        b.width = int16_t(c.width);
        b.height = int16_t(c.height);
        BevelPreviewScale(&b, c.imageW, c.imageH, c.previewW, c.previewH);
        EXPECT_EQ(b.width, c.outWidth) << c.width << " " << c.previewW;
        EXPECT_EQ(b.height, c.outHeight) << c.height << " " << c.previewH;
    }
}

TEST(BevelPreview, FitRectangles) {
    struct Case {
        int imageW, imageH, right, bottom;
        PreviewRect at;
    };
    // right and bottom are inclusive: 99 gives a 100-pixel area. 400 by 300 fits as 100 by 75 with
    // y = (100 - 75) / 2 = 12, and 1 by 1000 becomes 0 wide at x 50.
    const Case cases[] = {
        {400, 300, 99, 99, {0, 12, 100, 75}},
        {300, 400, 99, 99, {12, 0, 75, 100}},
        {100, 100, 99, 49, {25, 0, 50, 50}},
        {7, 3, 69, 29, {0, 0, 70, 30}},
        {1, 1000, 99, 99, {50, 0, 0, 100}},
    };
    for (const Case& c : cases) {
        PreviewRect at = PreviewFitRect(c.imageW, c.imageH, c.right, c.bottom);
        EXPECT_EQ(at.x, c.at.x) << c.imageW << "x" << c.imageH;
        EXPECT_EQ(at.y, c.at.y) << c.imageW << "x" << c.imageH;
        EXPECT_EQ(at.w, c.at.w) << c.imageW << "x" << c.imageH;
        EXPECT_EQ(at.h, c.at.h) << c.imageW << "x" << c.imageH;
    }
}

// The preview of a picture four times as large gives what a host run gives on the small picture
// with the scaled settings: same rows, same planes, same light.
TEST(BevelPreview, ThePreviewIsAHostRunOnTheScaledPicture) {
    struct Case {
        int32_t filter;
        int planes;
        const char* values;
    };
    const Case cases[] = {
        {kFilterVardane, 3, "20, 30, 3, 0, 60, 30, 135, 45"},
        {kFilterVardane, 1, "40, 60, 0, 1, 80, 50, 300, 30"},
        {kFilterGlass, 3, "16, 60, 0, 50, 5, 1, 75, 50, 135, 50"},
        {kFilterGlass, 3, "16, 60, 1, 50, 0, 2, 75, 50, 45, 50"},
    };
    const int w = 36, h = 24;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.values);
        TestHost small(w, h, c.planes);
        small.image = Picture(w, h, c.planes);
        // An ellipse a third of the size across, so the bevel has an edge inside the picture.
        small.FillMaskEllipse(w / 2.0, h / 2.0, w / 3.0, h / 3.0);
        BevelParams scaled = BevelValues(c.filter, c.values);
        // The settings scaled from the four-times picture down to the small one, as the preview
        // would scale them.
        BevelPreviewScale(&scaled, 4 * w, 4 * h, w, h);
        small.UseBevel(c.filter, scaled);
        std::vector<uint8_t> source = small.image;
        ASSERT_EQ(small.Run(c.filter), 0);
        // A run that changed nothing would make the comparison below prove nothing.
        ASSERT_NE(small.image, source);

        // The dialog's run: the large picture's record, the small picture as engine images.
        TestHost large(4 * w, 4 * h, c.planes);
        large.UseBevel(c.filter, BevelValues(c.filter, c.values));
        // Both runs then use the same foreground colour.
        large.rec.foreColor[0] = small.rec.foreColor[0];
        GfxImage* plain = EngineImageOf(source, w, h, c.planes);
        GfxImage* mask = EngineImageOf(small.mask, w, h, 1);
        GfxImage* out = ImageCreateLike(plain, w, h);
        ASSERT_TRUE(plain && mask && out);
        CallRecord call = {};
        // Copies for checking that the preview run leaves the block and the record byte for byte
        // as they were.
        const BevelParams before = *large.Bevel();
        const FilterRecord record = large.rec;
        ASSERT_EQ(BevelPreviewRun(&large.rec, &call, large.Bevel(), plain, mask, out), 0);
        EXPECT_EQ(memcmp(large.Bevel(), &before, sizeof before), 0);
        EXPECT_EQ(memcmp(&large.rec, &record, sizeof record), 0);
        EXPECT_EQ(call.previewRun, 0);

        GfxImage* expected = EngineImageOf(small.image, w, h, c.planes);
        int differing = 0;
        for (int y = 0; y < h; ++y)
            differing += memcmp(ImagePixelAddress(out, 0, y), ImagePixelAddress(expected, 0, y), size_t(w) * c.planes) != 0;
        EXPECT_EQ(differing, 0);
        ImageFree(plain);
        ImageFree(mask);
        ImageFree(out);
        ImageFree(expected);
    }
}

// A part of the preview's run that fails (through the worker pool's test hook: want of memory,
// another error) ends the run there: nothing is thrown to the dialog's window procedure, the words
// say why, the records are as they were, and the next run goes through.
TEST(BevelPreview, AFailedPartEndsThePreviewRunInWords) {
    struct Failure {
        const char* name;
        void (*hook)(int part);
        int result;
        const char* words;
    };
    // A bad_alloc gives kResultNoMemory, another standard exception its own text, and anything
    // else kResultFailed with generic words.
    const Failure failures[] = {
        {"memory", [](int) { throw std::bad_alloc(); }, kResultNoMemory, "there is not enough memory"},
        {"another error", [](int) { throw std::runtime_error("a worker stopped"); }, kResultFailed,
         "a worker stopped"},
        {"no standard type", [](int) { throw 7; }, kResultFailed, "an error of no known kind"},
    };
    const int w = 36, h = 24;
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.name);
        TestHost large(4 * w, 4 * h, 3);
        large.UseBevel(kFilterVardane, BevelValues(kFilterVardane, "20, 30, 3, 0, 60, 30, 135, 45"));
        std::vector<uint8_t> mask(size_t(w) * h, 255);
        GfxImage* plain = EngineImageOf(Picture(w, h, 3), w, h, 3);
        GfxImage* maskImage = EngineImageOf(mask, w, h, 1);
        GfxImage* out = ImageCreateLike(plain, w, h);
        ASSERT_TRUE(plain && maskImage && out);
        CallRecord call = {};
        const BevelParams before = *large.Bevel();
        const FilterRecord record = large.rec;
        // Set beforehand so the check shows that the run wrote its words.
        char why[256] = "(none)";
        int run = 0;
        workpool::SetPartHook(f.hook);
        EXPECT_NO_THROW(run = BevelPreviewRun(&large.rec, &call, large.Bevel(), plain, maskImage, out, why, sizeof why));
        workpool::SetPartHook(nullptr);
        EXPECT_EQ(run, f.result);
        EXPECT_STREQ(why, f.words);
        EXPECT_EQ(memcmp(large.Bevel(), &before, sizeof before), 0);
        EXPECT_EQ(memcmp(&large.rec, &record, sizeof record), 0);
        EXPECT_EQ(call.previewRun, 0);
        // The next run with no hook succeeds and empties the words.
        EXPECT_EQ(BevelPreviewRun(&large.rec, &call, large.Bevel(), plain, maskImage, out, why, sizeof why), 0);
        EXPECT_STREQ(why, "");
        ImageFree(plain);
        ImageFree(maskImage);
        ImageFree(out);
    }
}

// ---- What the filter dialogs share ----

TEST(FilterDialogs, HostCommandRange) {
    FilterDialogContext context = {};
    context.firstCommandId = 4000;
    context.commandSpan = 3;
    // A span of 3 from 4000 takes four ids, 4000 to 4003.
    for (uint32_t id : {4000u, 4001u, 4002u, 4003u}) EXPECT_TRUE(DialogIsHostCommand(&context, id)) << id;
    for (uint32_t id : {3999u, 4004u, 0u, 65535u}) EXPECT_FALSE(DialogIsHostCommand(&context, id)) << id;
    context.commandSpan = -1;
    // A negative span takes no id, not even the first.
    EXPECT_FALSE(DialogIsHostCommand(&context, 4000));
}

TEST(FilterDialogs, Placement) {
    DialogPlacementMetrics m = {1024, 768, 18, 13, 24, 26};
    struct Case {
        const char* what;
        RECT dialog;
        bool hasParent;
        RECT parent;
        bool ownerIsParent;
        POINT at;
    };
    // The expected value is the dialog's top-left corner; "larger than the parent" expects the
    // parent's corner moved by the last two metrics, 100 + 24 and 100 + 26.
    const Case cases[] = {
        {"centred on the parent", {0, 0, 199, 99}, true, {100, 100, 599, 499}, false, {249, 249}},
        {"below the owner's caption", {0, 0, 199, 99}, true, {100, 100, 599, 499}, true, {249, 149}},
        {"larger than the parent", {0, 0, 399, 299}, true, {100, 100, 299, 199}, false, {124, 126}},
        {"larger, off the screen", {0, 0, 399, 299}, true, {800, 600, 899, 699}, false, {312, 234}},
        {"no parent", {0, 0, 199, 99}, false, {0, 0, 0, 0}, false, {411, 333}},
        {"larger than the screen", {0, 0, 1199, 899}, false, {0, 0, 0, 0}, false, {0, 0}},
    };
    for (const Case& c : cases) {
        // A null parent pointer stands for no parent.
        POINT at = DialogCenterPosition(c.dialog, c.hasParent ? &c.parent : nullptr, c.ownerIsParent, m);
        EXPECT_EQ(at.x, c.at.x) << c.what;
        EXPECT_EQ(at.y, c.at.y) << c.what;
    }
}

// The four dialogs as they look, with the picture in the Original box and a preview in the Result
// box (qorva62-screens\*.bmp beside the test program).
TEST_F(BevelDialogs, Screenshots) {
    PictureHost p(160, 110, 3);
    for (const BevelDialogIds* ids : {&kGlassDialog, &kVardaneDialog}) {
        const bool glass = ids == &kGlassDialog;
        // ids and glass are captured by value.
        std::vector<Step> steps = {[&, ids, glass](HWND d) {
            Shot before = Screenshot(d, glass ? "glass-opened" : "vardane-opened");
            // More than 16 colours in the Original box shows that the picture was drawn there.
            EXPECT_GT(ColoursIn(before, d, GetDlgItem(d, ids->original)), 16u) << "the picture, marked";
            Send(d, ids->preview);
            Shot after = Screenshot(d, glass ? "glass" : "vardane", true);
            EXPECT_GT(ColoursIn(after, d, GetDlgItem(d, ids->result)), 16u) << "the preview";
            EXPECT_GT(DifferingIn(before, after, d, GetDlgItem(d, ids->result)), 100u)
                << "the preview differs from the picture";
            // Glass closes here; Vardane goes on to the Save and Delete dialogs.
            if (glass) {
                Post(d, IDCANCEL);
                return;
            }
            Post(d, ids->saveStyle);
        }};
        // Appended in the order in which the dialogs appear.
        if (!glass) {
            steps.push_back([](HWND save) {
                SetDlgItemTextA(save, kIdSaveName, "My style");
                Screenshot(save, "save-style");
                Post(save, IDCANCEL);
            });
            steps.push_back([ids](HWND d) { Post(d, ids->deleteStyle); });
            steps.push_back([](HWND del) {
                Screenshot(del, "delete-style");
                // No keeps the style.
                Post(del, IDNO);
            });
            steps.push_back([](HWND d) { Post(d, IDCANCEL); });
        }
        RunWithSteps(steps, [&] { return int(p.host.Call(filterSelectorParameters, ids->filterType)); });
    }
}
