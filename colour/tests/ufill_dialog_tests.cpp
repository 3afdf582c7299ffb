// The Uniform Fill dialog played by the dialog driver over a colour context of the colour user
// interface (fixture palette files, the profile library double present or absent): the view
// chosen for a colour, the combo lists, the boxes with their roundings, the wheel kinds, OK and
// Cancel with the transaction on the context, [ColorDialog] keys, a nested dialog, the
// printability warning, help, and a colour drop-down's Others button. Screenshots of four views
// are written beside the test program (qorva62-screens\ufill-*.bmp).
#include "dialog_driver.h"
#include "instrument_sim.h"
#include "palette_files.h"
#include "palstore_fixture.h"
#include "ufill_test_support.h"

#include "clrctrl.h"
#include "clrdrop.h"
#include "clrui.h"
#include "instrument.h"
#include "paintarea.h"
#include "palfile.h"
#include "palmain.h"
#include "pscatalog.h"
#include "psdlg.h"
#include "ufill.h"
#include "ufill_menus.h"

#include "controls/dropgrid.h"
#include "controls/help.h"
#include "controls/numbox.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <string.h>

#include <string>
#include <vector>

namespace {

// One call to the help viewer. For HELP_WM_HELP the data points at pairs of uint32 values (control
// id, help context) that end at a 0,0 pair; they are copied flat so contextOf can search them
// after the dialog has closed.
struct HelpCall {
    UINT command;
    ULONG_PTR data;
    std::vector<uint32_t> table;
};
// Global because the viewer is a plain function pointer with no user data; SetUp clears it before
// each test.
std::vector<HelpCall> g_help;

// Has the signature HelpSetViewer expects and returns TRUE so the dialog sees success. The table
// walk stops only when both words of a pair are zero.
BOOL RecordHelp(HWND, const char*, UINT command, ULONG_PTR data)
{
    HelpCall call{command, data, {}};
    if (command == HELP_WM_HELP && data) {
        for (const uint32_t* p = reinterpret_cast<const uint32_t*>(data); p[0] || p[1]; p += 2) {
            call.table.push_back(p[0]);
            call.table.push_back(p[1]);
        }
    }
    g_help.push_back(call);
    return TRUE;
}

// Reads the box as a plain number, so the tests compare against what the dialog shows, such as 50
// for a saturation byte of 128.
double BoxValue(HWND dialog, int id) { return NumboxGetValue(dialog, id, kUnitNumber); }

// Sets the value and then sends kNbxNotifyTaken, so the dialog handles the value as if the user
// had committed it. The tests read NewColour straight afterwards.
void TypeInBox(HWND dialog, int id, double value)
{
    NumboxSetValue(dialog, id, value, kUnitNumber);
    Send(dialog, id, kNbxNotifyTaken);
}

// IsWindowVisible is also false when the dialog itself is hidden, so callers use this only while
// the dialog is showing.
bool Visible(HWND dialog, int id) { return IsWindowVisible(GetDlgItem(dialog, id)) != 0; }

std::string Ini(const std::string& path, const char* section, const char* key)
{
    char text[300] = "";
    GetPrivateProfileStringA(section, key, "<none>", text, sizeof text, path.c_str());
    return text;
}

}  // namespace

// Built on the palette store fixture, which supplies hostIni_, owner_ and the fixture palette
// files. Each test must call Open before Run; SetUp installs the recording help viewer and the
// owner window first.
class UniformFillTest : public PaletteStoreTest {
protected:
    void SetUp() override
    {
        PaletteStoreTest::SetUp();
        g_help.clear();
        HelpSetViewer(RecordHelp);
        window_ = CreateOwnerWindow();
    }
    void TearDown() override
    {
        // The context is closed before the owner window goes and before the help viewer is reset,
        // undoing SetUp and Open in reverse order. The base TearDown runs last.
        if (context_) ColorUiClose(context_);
        context_ = nullptr;
        DestroyOwnerWindow(window_);
        window_ = nullptr;
        HelpSetViewer(nullptr);
        PaletteStoreTest::TearDown();
    }
    // The colour UI's context, with colour management on the double's profiles or without it.
    ColourContext* Open(bool cms)
    {
        // Profiles are installed before ColorUiOpen, so the context sees them when it opens; the
        // tests then assert CmsAvailable either way.
        if (cms) InstallProfiles();
        context_ = ColorUiOpen(hostIni_.c_str(), owner_.hwnd(), 5, nullptr);
        EXPECT_NE(context_, nullptr);
        // Registers MRUCONTROL_CLASS_NAME, which the drop-down test creates a window of.
        MruControlRegister();
        // Drains the messages posted while opening, so Messages later counts only what the dialog
        // run sends.
        owner_.Take();
        return context_;
    }
    int Run(ColorSpec* colour, std::vector<Step> steps, const char* title = "Test Fill")
    {
        // The driver plays each step against each dialog that appears in turn. The result is what
        // CDGUniformFill returns: 1 after OK and 0 after Cancel in these tests.
        return RunWithSteps(std::move(steps), [&] { return CDGUniformFill(context_, window_, title, colour, nullptr, 0); });
    }
    int Messages(UINT message, WPARAM wParam)
    {
        // Take empties the owner's queue, so each call counts only the messages since the previous
        // one; the title test relies on this when it expects one close message after each run.
        int n = 0;
        for (const OwnerMessage& m : owner_.Take())
            if (m.message == message && m.wParam == wParam) ++n;
        return n;
    }

    ColourContext* context_ = nullptr;
    HWND window_ = nullptr;
};

TEST_F(UniformFillTest, OpensInTheViewOfItsColourWithColourManagement)
{
    Open(true);
    ASSERT_TRUE(CmsAvailable());
    struct Case {
        const char* what;
        ColorSpec colour;
        const char* combo;
        const char* label;
        int controlView;
        int comboCount;
    } cases[] = {
        {"a TRUMATCH CMYK colour", MakeColour(2, 1, 10, 20, 30, 0), "TRUMATCH Colors", "Typ&e:", COLORCTRL_VIEW_STRIP, 13},
        {"a plain CMYK colour", MakeColour(2, 5, 10, 20, 30, 0), "CMYK", "Mo&del:", COLORCTRL_VIEW_CMYK, 10},
        {"an L*a*b* colour", MakeColour(18, 5, 128, 128, 128), "L*a*b*", "Mo&del:", COLORCTRL_VIEW_HSB, 10},
        {"a TOYO colour", MakeColour(2, 10, 0, 50, 50, 0), "TOYO COLOR FINDER", "Typ&e:", COLORCTRL_VIEW_STRIP, 13},
        {"a grey", MakeColour(9, 5, 77), "Grayscale", "Mo&del:", COLORCTRL_VIEW_GREY, 10},
    };
    for (const Case& k : cases) {
        ColorSpec colour = k.colour;
        // The context keeps the last view; resetting it makes the view depend only on the case's
        // colour. The combo holds 13 catalogue entries in the palette view and 10 models in the
        // models view.
        context_->dialogView = 0;
        const int result = Run(&colour, {[&](HWND d) {
                                   EXPECT_EQ(Selected(d, UFILL_ID_COMBO), k.combo) << k.what;
                                   EXPECT_EQ(ItemText(d, UFILL_ID_COMBO_LABEL), k.label) << k.what;
                                   EXPECT_EQ(ControlView(d), k.controlView) << k.what;
                                   EXPECT_EQ(ListItems(d, UFILL_ID_COMBO).size(), size_t(k.comboCount)) << k.what;
                                   Post(d, IDCANCEL);
                               }});
        EXPECT_EQ(result, 0) << k.what;
        EXPECT_TRUE(ColorEqual(&colour, &k.colour)) << k.what << ": Cancel leaves the colour alone";
    }
}

TEST_F(UniformFillTest, WithoutColourManagementTheListsArePlainAndLabShowsAsRgb)
{
    Open(false);
    ASSERT_FALSE(CmsAvailable());
    // Without colour management the L*a*b* colour is converted to RGB255. Box 20 then shows c[2],
    // which is red because RGB keeps its bytes as blue, green, red.
    ColorSpec colour = MakeColour(18, 5, 255, 128, 128);   // L* 100, neutral: white
    const int result = Run(&colour, {[&](HWND d) {
                               EXPECT_EQ(Selected(d, UFILL_ID_COMBO), "RGB");
                               EXPECT_EQ(ListItems(d, UFILL_ID_COMBO),
                                         (std::vector<std::string>{"CMY", "CMYK", "CMYK255", "RGB", "HSB", "HLS", "YIQ",
                                                                   "Grayscale", "Registration Color"}));
                               EXPECT_EQ(NewColour(d).model, COLOR_MODEL_RGB255);
                               EXPECT_EQ(BoxValue(d, 20), NewColour(d).c[2]);
                               EXPECT_FALSE(Visible(d, UFILL_ID_PRINTABLE));
                               // Switching to palettes shows nine entries here against thirteen
                               // with colour management, and the label changes to the catalogue
                               // form.
                               Post(d, UFILL_ID_PALETTES);
                           },
                           [&](HWND d) {
                               EXPECT_EQ(ListItems(d, UFILL_ID_COMBO).size(), 9u);
                               EXPECT_EQ(ItemText(d, UFILL_ID_COMBO_LABEL), "Typ&e:");
                               Post(d, IDOK);
                           }});
    EXPECT_EQ(result, 1);
    EXPECT_EQ(colour.model, COLOR_MODEL_RGB255);
}

TEST_F(UniformFillTest, BoxesShowAndTakeValuesWithTheirRoundings)
{
    Open(true);
    // HSB: saturation byte 128 shows 50, and 50 typed back gives 128.
    ColorSpec hsb = MakeColour(6, 5, 200, 0, 128, 255);
    int result = Run(&hsb, {[&](HWND d) {
                         EXPECT_EQ(Selected(d, UFILL_ID_COMBO), "HSB");
                         EXPECT_EQ(ItemText(d, 23), "&S");
                         EXPECT_EQ(BoxValue(d, 20), 200);
                         EXPECT_EQ(BoxValue(d, 22), 50);
                         EXPECT_EQ(BoxValue(d, 24), 100);
                         TypeInBox(d, 22, 25);
                         EXPECT_EQ(NewColour(d).c[2], 64);   // 63.75
                         TypeInBox(d, 22, 50);
                         EXPECT_EQ(NewColour(d).c[2], 128);
                         Post(d, IDOK);
                     }});
    EXPECT_EQ(result, 1);
    EXPECT_EQ(hsb.model, COLOR_MODEL_HSB);
    EXPECT_EQ(hsb.c[2], 128);

    // L*a*b*: a* of -127 shows -60.0; 60 typed gives a* 127, kept as LAB255.
    ColorSpec lab = MakeColour(12, 5, 255, uint8_t(-127), 0);
    result = Run(&lab, {[&](HWND d) {
                     EXPECT_EQ(Selected(d, UFILL_ID_COMBO), "L*a*b*");
                     EXPECT_EQ(ItemText(d, 23), "&a*");
                     EXPECT_DOUBLE_EQ(BoxValue(d, 22), -60.0);
                     EXPECT_DOUBLE_EQ(BoxValue(d, 20), 100.0);
                     TypeInBox(d, 22, 60);
                     Post(d, IDOK);
                 }});
    EXPECT_EQ(result, 1);
    EXPECT_EQ(lab.model, COLOR_MODEL_LAB255);
    EXPECT_EQ(lab.c[1], 255);

    // RGB: boxes in reading order; the values panel shows CMYK, HSB and L*a*b*.
    ColorSpec rgb = ColorMakeRGB(255, 128, 0);
    result = Run(&rgb, {[&](HWND d) {
                     EXPECT_EQ(BoxValue(d, 20), 255);
                     EXPECT_EQ(BoxValue(d, 22), 128);
                     EXPECT_EQ(BoxValue(d, 24), 0);
                     EXPECT_FALSE(Visible(d, 26));
                     EXPECT_EQ(ItemText(d, 180), "C");
                     EXPECT_EQ(ItemText(d, 198), "H");
                     EXPECT_EQ(ItemText(d, 199), "30");   // hue of orange
                     EXPECT_EQ(ItemText(d, 210), "L");
                     EXPECT_FALSE(Visible(d, 219));
                     // Blue is the first stored byte, so the blue box changes c[0]; Cancel then
                     // leaves the caller's c[0] at 0.
                     TypeInBox(d, 24, 255);
                     EXPECT_EQ(NewColour(d).c[0], 255);
                     Post(d, IDCANCEL);
                 }});
    EXPECT_EQ(result, 0);
    EXPECT_EQ(rgb.c[0], 0);
}

TEST_F(UniformFillTest, ModesAndComboSwitchViewsAndWheelKindsComeBack)
{
    Open(true);
    // The two wheel keys are preset so the test can see each model family open in its own stored
    // wheel kind: 1 for CMYK and 2 for the other models.
    WritePrivateProfileStringA("ColorDialog", "ColorWheel", "2", hostIni_.c_str());
    WritePrivateProfileStringA("ColorDialog", "CMYKColorWheel", "1", hostIni_.c_str());
    ColorSpec colour = MakeColour(2, 5, 10, 20, 30, 40);
    const int result = Run(&colour, {[&](HWND d) {
                                         EXPECT_EQ(ControlView(d), 1);   // the CMYK wheel kind
                                         EXPECT_EQ(BoxValue(d, 26), 40);
                                         Choose(d, UFILL_ID_COMBO, "RGB");
                                         EXPECT_EQ(ControlView(d), 2);    // the models' wheel kind
                                         EXPECT_EQ(NewColour(d).model, COLOR_MODEL_RGB255);
                                         EXPECT_FALSE(Visible(d, 26));
                                         Choose(d, UFILL_ID_COMBO, "CMYK");
                                         EXPECT_EQ(ControlView(d), 1);
                                         // Choosing CMYK from the combo converts the colour to the
                                         // 0 to 100 CMYK model, not to plain CMYK.
                                         EXPECT_EQ(NewColour(d).model, COLOR_MODEL_CMYK100);
                                         Post(d, UFILL_ID_PALETTES);
                                     },
                                     [&](HWND d) {
                                         EXPECT_EQ(ControlView(d), COLORCTRL_VIEW_STRIP);
                                         EXPECT_EQ(ItemText(d, UFILL_ID_COMBO_LABEL), "Typ&e:");
                                         // Choosing the spot-ink catalogue shows the tint box and
                                         // hides the first component box.
                                         Choose(d, UFILL_ID_COMBO, "PANTONE MATCHING SYSTEM\xae Colors");
                                         EXPECT_TRUE(Visible(d, UFILL_ID_TINT));
                                         EXPECT_FALSE(Visible(d, 20));
                                         Post(d, UFILL_ID_BLENDER);
                                     },
                                     [&](HWND d) {
                                         EXPECT_EQ(ControlView(d), COLORCTRL_VIEW_BLEND_GRID);
                                         EXPECT_EQ(ListItems(d, UFILL_ID_COMBO),
                                                   (std::vector<std::string>{"RGB", "CMYK", "HSB"}));
                                         EXPECT_TRUE(Visible(d, 45));
                                         // The mixer view shows the paint area, and its slider
                                         // starts disabled.
                                         Post(d, UFILL_ID_MIXER);
                                     },
                                     [&](HWND d) {
                                         EXPECT_EQ(ControlView(d), COLORCTRL_VIEW_MIXER_SLOTS);
                                         EXPECT_TRUE(Visible(d, UFILL_ID_PAINT_AREA));
                                         EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, UFILL_ID_SLIDER)));
                                         Post(d, UFILL_ID_MODELS);
                                     },
                                     [&](HWND d) {
                                         // Returning to the models mode brings back the CMYK model
                                         // and its wheel kind, not the blender's RGB. After OK,
                                         // ColorModel is stored as 0 and the wheel keys stay as
                                         // preset.
                                         EXPECT_EQ(Selected(d, UFILL_ID_COMBO), "CMYK");
                                         EXPECT_EQ(ControlView(d), 1);
                                         Post(d, IDOK);
                                     }});
    EXPECT_EQ(result, 1);
    EXPECT_EQ(Ini(hostIni_, "ColorDialog", "ColorModel"), "0");
    EXPECT_EQ(Ini(hostIni_, "ColorDialog", "ColorWheel"), "2");
    EXPECT_EQ(Ini(hostIni_, "ColorDialog", "CMYKColorWheel"), "1");
}

TEST_F(UniformFillTest, StoredColorModelAndTitlesAndTheOwnersNotices)
{
    Open(true);
    // The stored -5 is expected to read as model 0, which the combo shows as CMYK.
    WritePrivateProfileStringA("ColorDialog", "ColorModel", "-5", hostIni_.c_str());
    ColorSpec none = {};
    int result = RunWithSteps({[&](HWND d) {
                                   EXPECT_EQ(Caption(d), "Select Color");
                                   EXPECT_EQ(Selected(d, UFILL_ID_COMBO), "CMYK");   // -5 reads as 0
                                   EXPECT_EQ(CDGOpenCount(context_), 1);
                                   Post(d, IDOK);
                               }},
                              [&] { return CDGUniformFill(context_, window_, nullptr, &none, nullptr, 0x1234); });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(CDGOpenCount(context_), 0);
    EXPECT_EQ(Ini(hostIni_, "ColorDialog", "ColorModel"), "0");
    // Two notices to the owner: the first, when the dialog opens, carries 0x1234; the second, when
    // it closes, carries 0. Both have the same first member.
    ASSERT_EQ(g_ownerNotices.size(), 2u);
    EXPECT_EQ(g_ownerNotices[0].second, 0x1234);
    EXPECT_EQ(g_ownerNotices[1].second, 0);
    EXPECT_EQ(g_ownerNotices[0].first, g_ownerNotices[1].first);
    EXPECT_EQ(Messages(COLORUI_OWNER_MESSAGE, COLORUI_DIALOG_CLOSED), 1);

    ColorSpec colour = ColorMakeRGB(1, 2, 3);
    result = Run(&colour, {[&](HWND d) {
                     EXPECT_EQ(Caption(d), "");
                     Post(d, IDCANCEL);
                 }},
                 "");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Messages(COLORUI_OWNER_MESSAGE, COLORUI_DIALOG_CLOSED), 1);
}

TEST_F(UniformFillTest, CancelPutsThePaletteItsPathAndUserPaletteBack)
{
    Open(true);
    WriteBytes(Custom("other.cpl"), CurrentCpl({{Cmyk(9, 9, 9, 9), "nine"}, {Cmyk(8, 8, 8, 8), "eight"}}));
    const std::string before = context_->custom.path;
    const int countBefore = PaletteCount(context_, COLOR_SOURCE_USER);
    // The current user palette path is written to [Configuration] UserPalette so Cancel can be
    // seen to put that key back.
    WritePrivateProfileStringA("Configuration", "UserPalette", before.c_str(), hostIni_.c_str());
    // Cancel runs first, so the OK run starts from the state Cancel restored.
    for (const bool ok : {false, true}) {
        ColorSpec colour = ColorMakeRGB(10, 20, 30);
        const int result = Run(&colour, {[&](HWND d) {
                                   // What the Palette Options' Open Palette does.
                                   ASSERT_EQ(PaletteOpenAs(context_, Custom("other.cpl").c_str(), PALETTE_KIND_CPL), 1);
                                   ColourContextStoreUserPalette(context_);
                                   EXPECT_EQ(PaletteCount(context_, COLOR_SOURCE_USER), 2);
                                   Post(d, ok ? IDOK : IDCANCEL);
                               }});
        EXPECT_EQ(result, ok ? 1 : 0);
        if (!ok) {
            // Cancel restores the palette path, its entry count, its first entry (the fixture's
            // "first") and the stored ini key.
            EXPECT_EQ(std::string(context_->custom.path), before);
            EXPECT_EQ(PaletteCount(context_, COLOR_SOURCE_USER), countBefore);
            ColorSpec first;
            char name[PALETTE_NAME_MAX] = "";
            ASSERT_EQ(PaletteGetEntry(context_, COLOR_SOURCE_USER, 0, &first, name), 1);
            EXPECT_STREQ(name, "first");
            EXPECT_EQ(Ini(hostIni_, "Configuration", "UserPalette"), before);
        } else {
            EXPECT_EQ(std::string(context_->custom.path), Custom("other.cpl"));
            const std::string stored = Ini(hostIni_, "Configuration", "UserPalette");
            // "other.cpl" is nine characters long, so the stored path must end with the file that
            // was opened. At least one palette-changed message reaches the owner.
            EXPECT_EQ(stored.substr(stored.size() - 9), "other.cpl");
            EXPECT_GE(Messages(PALETTE_MSG_CHANGED, PALETTE_MSG_CHANGED_WPARAM), 1);
        }
    }
}

TEST_F(UniformFillTest, ANestedDialogKeepsTheOuterCanvasAndRestoresAsTheOuterHadIt)
{
    Open(true);
    GfxImage* outerCanvas = nullptr;
    std::string outerPath;
    ColorSpec colour = ColorMakeRGB(200, 100, 50);
    const int result =
        Run(&colour, {[&](HWND d) {
                          EXPECT_EQ(CDGOpenCount(context_), 1);
                          outerCanvas = context_->paintAreaImage;
                          ASSERT_NE(outerCanvas, nullptr);
                          // The outer dialog opens another palette file before nesting, so the
                          // test can check that the inner Cancel restores that path and not the
                          // one the context was opened with.
                          ASSERT_EQ(PaletteOpenAs(context_, Custom("velloran.cpl").c_str(), PALETTE_KIND_CPL), 1);
                          outerPath = context_->custom.path;
                          // The Others button of the first blend corner.
                          PostMessageA(d, WM_COMMAND, MAKEWPARAM(45, kDropNotifyOthers),
                                       LPARAM(GetDlgItem(d, 45)));
                      },
                      [&](HWND inner) {
                          // The inner dialog has an empty caption. The context now points at a
                          // fresh canvas, while the outer dialog's mixing area (control 73) still
                          // holds the outer canvas.
                          EXPECT_EQ(CDGOpenCount(context_), 2);
                          EXPECT_EQ(Caption(inner), "");
                          EXPECT_NE(context_->paintAreaImage, outerCanvas);
                          PaintAreaState* area = PaintAreaStateOf(GetDlgItem(GetWindow(inner, GW_OWNER), 73));
                          ASSERT_NE(area, nullptr);
                          EXPECT_EQ(area->image, outerCanvas);
                          // An entry appended inside the inner dialog must be gone after its
                          // Cancel; the lookup after it closes expects -1.
                          PaletteAppend(context_, &colour, "inner");
                          Post(inner, IDCANCEL);
                      },
                      [&](HWND d) {
                          EXPECT_EQ(CDGOpenCount(context_), 1);
                          EXPECT_EQ(context_->paintAreaImage, outerCanvas);
                          EXPECT_EQ(std::string(context_->custom.path), outerPath);
                          EXPECT_EQ(PaletteFindColor(context_, COLOR_SOURCE_USER, &colour, nullptr), -1);
                          // The outer mixing area still paints on its canvas.
                          PaintAreaSetColor(d, 73, &colour);
                          // Filling after the inner dialog has closed shows the outer mixing area
                          // still works on its own canvas.
                          SendDlgItemMessageA(d, 73, PAINTAREA_FILL, 0, 0);
                          Post(d, IDOK);
                      }});
    EXPECT_EQ(result, 1);
    EXPECT_EQ(CDGOpenCount(context_), 0);
}

TEST_F(UniformFillTest, PrintabilityWarningAndUsePrintableColor)
{
    Open(true);
    ColorSpec red = ColorMakeRGB(255, 0, 0);
    const int result = Run(&red, {[&](HWND d) {
                               ASSERT_TRUE(Visible(d, UFILL_ID_PRINTABLE));
                               // Sending COLORCTRL_NOTIFY with the warning's id takes the
                               // printable colour. The warning hides, the colour stays RGB255, and
                               // its red byte drops below 255 with box 20 following it.
                               SendMessageA(d, COLORCTRL_NOTIFY, UFILL_ID_PRINTABLE, 0);
                               EXPECT_FALSE(Visible(d, UFILL_ID_PRINTABLE));
                               const ColorSpec now = NewColour(d);
                               EXPECT_EQ(now.model, COLOR_MODEL_RGB255);
                               EXPECT_LT(now.c[2], 255);
                               EXPECT_EQ(BoxValue(d, 20), now.c[2]);
                               // Update Reference copies the new colour into slot 0 of the
                               // reference control, which the next step compares.
                               Post(d, UFILL_ID_UPDATE_REFERENCE);
                           },
                           [&](HWND d) {
                               ColorCtrlState* ref = ColorCtrlStateOf(GetDlgItem(d, UFILL_ID_REFERENCE));
                               ASSERT_NE(ref, nullptr);
                               const ColorSpec now = NewColour(d);
                               EXPECT_TRUE(ColorEqual(&ref->slots[0].color, &now));
                               Post(d, IDOK);
                           }});
    EXPECT_EQ(result, 1);
    EXPECT_LT(red.c[2], 255);
    // The warning is not shown for CMYK colours.
    ColorSpec cmyk = MakeColour(2, 5, 100, 0, 0, 0);   // CMYK colours are not tested
    Run(&cmyk, {[&](HWND d) {
            EXPECT_FALSE(Visible(d, UFILL_ID_PRINTABLE));
            Post(d, IDCANCEL);
        }});
}

TEST_F(UniformFillTest, HelpContextsFollowTheView)
{
    Open(true);
    ColorSpec toyo = MakeColour(2, COLOR_SOURCE_TOYO, 0, 50, 50, 0);
    // A colour from the catalogue opens the palette view, so the help contexts recorded here
    // belong to that view.
    Run(&toyo, {[&](HWND d) {
            HELPINFO info = {};
            info.cbSize = sizeof info;
            info.iContextType = HELPINFO_WINDOW;
            info.iCtrlId = UFILL_ID_CONTROL;
            info.hItemHandle = GetDlgItem(d, UFILL_ID_CONTROL);
            SendMessageA(d, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
            // Help is then asked for box 20, and after that for the dialog window itself.
            info.iCtrlId = 20;
            info.hItemHandle = GetDlgItem(d, 20);
            SendMessageA(d, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
            info.hItemHandle = d;
            SendMessageA(d, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
            Post(d, IDCANCEL);
        }});
    ASSERT_EQ(g_help.size(), 3u);
    // Returns 0 when the id is not in the table.
    auto contextOf = [](const HelpCall& call, uint32_t id) {
        for (size_t i = 0; i + 1 < call.table.size(); i += 2)
            if (call.table[i] == id) return call.table[i + 1];
        return 0u;
    };
    EXPECT_EQ(g_help[0].command, UINT(HELP_WM_HELP));
    EXPECT_EQ(contextOf(g_help[0], UFILL_ID_CONTROL), 0x38000421u);
    EXPECT_EQ(contextOf(g_help[1], 20), 0x380003F4u);
    // The table sent for box 20 also maps control 60, so one table covers several controls of the
    // view.
    EXPECT_EQ(contextOf(g_help[1], 60), 0x38000429u);
    // Help for the dialog window itself uses HELP_CONTEXT with the dialog's own id, not a table.
    EXPECT_EQ(g_help[2].command, UINT(HELP_CONTEXT));
    EXPECT_EQ(g_help[2].data, ULONG_PTR(UFILL_DIALOG));
}

TEST_F(UniformFillTest, ScreenshotsOfFourViews)
{
    Open(true);
    struct Case {
        const char* name;
        ColorSpec colour;
    } cases[] = {
        {"ufill-cmyk", MakeColour(2, 5, 20, 60, 0, 10)},
        {"ufill-rgb", ColorMakeRGB(40, 120, 200)},
        {"ufill-hsb", MakeColour(6, 5, 90, 0, 200, 220)},
        {"ufill-pantone", Pantone(185, 100)},
    };
    for (const Case& k : cases) {
        ColorSpec colour = k.colour;
        // Wait(150) lets the dialog paint before it is captured. The control must show more than
        // three colours and the new-colour swatch at least one.
        Run(&colour, {Wait(150), [&](HWND d) {
                          const Shot shot = Screenshot(d, k.name);
                          EXPECT_GT(ColoursIn(shot, d, GetDlgItem(d, UFILL_ID_CONTROL)), 3u) << k.name;
                          EXPECT_GT(ColoursIn(shot, d, GetDlgItem(d, UFILL_ID_NEW)), 0u) << k.name;
                          Post(d, IDCANCEL);
                      }});
    }
}

TEST_F(UniformFillTest, ADropDownsOthersButtonOpensTheDialogAndReturnsTheColour)
{
    Open(true);
    // The host page uses the standard dialog window class. Control 100 is the MRU control the
    // drop-down is bound to.
    HWND page = CreateWindowExA(0, "#32770", "page", WS_POPUP, 0, 0, 200, 100, window_, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(page, nullptr);
    HWND item = CreateWindowExA(0, MRUCONTROL_CLASS_NAME, "", WS_CHILD | WS_VISIBLE, 10, 10, 40, 16, page,
                                reinterpret_cast<HMENU>(INT_PTR(100)), GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(item, nullptr);
    const ColorSpec initial = ColorMakeRGB(0, 0, 255);
    ASSERT_NE(ColorDropDownCreate(context_, page, 100, &initial, 0, 0), 0);
    ColorSpec out = initial;
    const int result = RunWithSteps({[&](HWND d) {
                                         EXPECT_EQ(Caption(d), "Paper Color");
                                         EXPECT_EQ(BoxValue(d, 24), 255);
                                         TypeInBox(d, 20, 255);
                                         Post(d, IDOK);
                                     }},
                                    [&] {
                                        // The Others notice for control 100 opens the Uniform Fill
                                        // dialog with the given title on the drop-down's colour,
                                        // blue at first. Typing 255 in the red box gives c[2] =
                                        // 255 beside the blue c[0] = 255.
                                        return ColorDropDownNotify(context_, page, MAKEWPARAM(100, kDropNotifyOthers), 0,
                                                                   "Paper Color", &out, nullptr, 0x80000000u);
                                    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(out.c[2], 255);
    EXPECT_EQ(out.c[0], 255);
    // The drop-down keeps the colour the dialog returned.
    const ColorSpec* kept = ColorDropDownKept(item);
    ASSERT_NE(kept, nullptr);
    EXPECT_TRUE(ColorEqual(kept, &out));
    // The drop-down is destroyed before its page window.
    ColorDropDownDestroy(page, 100);
    DestroyWindow(page);
}

TEST_F(UniformFillTest, OkTakesTheInkOfTheSelectedEntryForAnUnknownPantoneInk)
{
    Open(true);
    ColorSpec expected;
    // Entry 1 of the spot catalogue is the expected result after the dialog selects it.
    ASSERT_EQ(PaletteGetEntry(context_, COLOR_SOURCE_PANTONE_SPOT, 1, &expected, nullptr), 1);
    // An ink that is not in the catalogue still opens in the catalogue view with its tint, 100, in
    // an enabled box.
    ColorSpec colour = Pantone(999, 100);   // no such ink in the catalogue
    const int result = Run(&colour, {[&](HWND d) {
                               EXPECT_EQ(Selected(d, UFILL_ID_COMBO), "PANTONE MATCHING SYSTEM\xae Colors");
                               EXPECT_EQ(BoxValue(d, UFILL_ID_TINT), 100);
                               EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d, UFILL_ID_TINT)));
                               TypeInBox(d, UFILL_ID_TINT, 40);
                               EXPECT_EQ(NewColour(d).c[2], 40);
                               SendDlgItemMessageA(d, UFILL_ID_CONTROL, COLORCTRL_SELECT_ENTRY, 1, 0);
                               Post(d, IDOK);
                           }});
    ASSERT_EQ(result, 1);
    EXPECT_EQ(colour.model, COLOR_MODEL_PANTONE);
    // The first two bytes hold the 16-bit ink number. OK takes the ink of the selected entry but
    // keeps the typed tint, 40.
    EXPECT_EQ(colour.c[0] | colour.c[1] << 8, expected.c[0] | expected.c[1] << 8);
    EXPECT_EQ(colour.c[2], 40);   // the tint stays
}

TEST_F(UniformFillTest, OkOnAnEditedPalPaletteAsksAndNoKeepsTheDialogOpen)
{
    Open(true);
    ColorSpec colour = ColorMakeRGB(5, 6, 7);
    std::vector<Box> asked;
    const int result = Run(&colour, {[&](HWND d) {
                               // Setting a .pal path and the modified flag makes OK ask about
                               // saving the palette.
                               lstrcpynA(context_->custom.path, Custom("process.pal").c_str(),
                                         sizeof context_->custom.path);
                               context_->custom.modified = 1;
                               // The first call empties the recorded message boxes, so the later
                               // call returns only the question asked by this OK.
                               Boxes();
                               // SendMessage runs the OK handler at once, so the dialog's
                               // visibility can be checked right after the answer no.
                               SendMessageA(d, WM_COMMAND, IDOK, 0);   // the recorded box answers no
                               asked = Boxes();
                               EXPECT_TRUE(IsWindowVisible(d));
                               // With the flag cleared, the second OK closes without asking.
                               context_->custom.modified = 0;
                               Post(d, IDOK);
                           }});
    EXPECT_EQ(result, 1);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].text.find("process.pal"), std::string::npos);
    EXPECT_NE(asked[0].text.find(".cpl"), std::string::npos);
    EXPECT_EQ(asked[0].caption, "Quendal Color Manager");
    // A yes/no question with the second button, no, as the default.
    EXPECT_EQ(asked[0].type, UINT(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2));
}

TEST_F(UniformFillTest, TheInstrumentChoiceIsKeptAndAnInstrumentThatDoesNotOpenCountsAsNone)
{
    Open(true);
    for (const char* stored : {"3", "9", "-1"}) {
        WritePrivateProfileStringA("ColorimeterData", "DeviceId", stored, hostIni_.c_str());
        ColorSpec colour = ColorMakeRGB(5, 6, 7);
        Run(&colour, {[&](HWND d) { Post(d, IDCANCEL); }});
        // With no simulated instrument in this test, each stored choice is expected to end as -1
        // after the dialog closes.
        EXPECT_EQ(Ini(hostIni_, "ColorimeterData", "DeviceId"), "-1") << stored;
    }
}

TEST_F(UniformFillTest, AMeasuredColourIsHeldAtTheEndsOfItsComponents)
{
    Open(true);
    // The simulated clock makes the instrument's waits independent of real time.
    InstrumentSetClock(SimClockSeconds);
    {
        InstrumentSim sim(kInstrumentGretagSpm55, "COM2");
        sim.SetReading(100.2, 110, -110);   // past L* 100 and past the ends of a* and b*
        // DeviceId 0 and Port 2 point the dialog at the simulated instrument on COM2.
        WritePrivateProfileStringA("ColorimeterData", "DeviceId", "0", hostIni_.c_str());
        WritePrivateProfileStringA("ColorimeterData", "Port", "2", hostIni_.c_str());
        ColorSpec colour = MakeColour(COLOR_MODEL_LAB255, 5, 128, 128, 128);
        HWND dialog = nullptr;
        const int result = Run(&colour, {[&](HWND d) {
                                             dialog = d;
                                             EXPECT_TRUE(sim.WaitForReader(5000));
                                             // The first step waits until the dialog is reading
                                             // the port and then presses the simulated button. The
                                             // next step polls for up to ten seconds until the L
                                             // byte reaches 255.
                                             sim.PressButton();
                                         },
                                         WaitUntil([&] { return NewColour(dialog).c[0] == 255; }, 10000),
                                         [&](HWND d) {
                                             const ColorSpec measured = NewColour(d);
                                             EXPECT_EQ(measured.model, COLOR_MODEL_LAB255);
                                             EXPECT_EQ(measured.c[0], 255);
                                             EXPECT_EQ(measured.c[1], 255);   // a* 127
                                             EXPECT_EQ(measured.c[2], 0);     // b* -128
                                             EXPECT_DOUBLE_EQ(BoxValue(d, 20), 100.0);
                                             Post(d, IDOK);
                                         }});
        EXPECT_EQ(result, 1);
        EXPECT_EQ(Ini(hostIni_, "ColorimeterData", "DeviceId"), "0");
        EXPECT_EQ(Ini(hostIni_, "ColorimeterData", "Port"), "2");
        // Once the dialog closes, the port must be closed and the instrument settings kept.
        EXPECT_FALSE(sim.IsOpen());
    }
    // The port opener and the clock are reset only after the simulator's scope has ended.
    InstrumentSetPortOpener(nullptr);
    InstrumentSetClock(nullptr);
}

TEST_F(UniformFillTest, TooltipsNameTheButtons)
{
    Open(true);
    ColorSpec colour = ColorMakeRGB(5, 6, 7);
    Run(&colour, {[&](HWND d) {
            HWND tip = nullptr;
            // Searches this thread's windows for a tooltip by class name; the last match wins.
            EnumThreadWindows(
                GetCurrentThreadId(),
                [](HWND w, LPARAM found) {
                    char name[64] = "";
                    GetClassNameA(w, name, sizeof name);
                    if (lstrcmpiA(name, TOOLTIPS_CLASSA) == 0) *reinterpret_cast<HWND*>(found) = w;
                    return TRUE;
                },
                reinterpret_cast<LPARAM>(&tip));
            ASSERT_NE(tip, nullptr);
            EXPECT_EQ(GetWindow(tip, GW_OWNER), d);
            // The tooltip is owned by the dialog and holds ten tools.
            EXPECT_EQ(SendMessageA(tip, TTM_GETTOOLCOUNT, 0, 0), 10);
            const struct {
                int id;
                const char* text;
            } rows[] = {{53, "Color Models"}, {60, "Mixing Area"}, {66, "Update Reference Color"},
                        {79, "Palette Options"}};
            for (const auto& row : rows) {
                NMTTDISPINFOA need = {};
                need.hdr.hwndFrom = tip;
                // With TTF_IDISHWND the id is the button's window handle. The dialog fills szText
                // in its WM_NOTIFY handler.
                need.hdr.idFrom = reinterpret_cast<UINT_PTR>(GetDlgItem(d, row.id));
                need.hdr.code = TTN_NEEDTEXTA;
                need.uFlags = TTF_IDISHWND;
                SendMessageA(d, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&need));
                EXPECT_STREQ(need.szText, row.text) << row.id;
            }
            Post(d, IDCANCEL);
        }});
}

// PostScript Options, Make UserInks Color and Measure From open their own dialogs over the Uniform
// Fill dialog; what they make comes back into it.
TEST_F(UniformFillTest, PostScriptOptionsUserInksAndMeasureFromOpenTheirDialogs)
{
    Open(true);
    {
        PsHalftone record = {1, 0, 0, PSOPTIONS_DEFAULT_ANGLE, PSOPTIONS_DEFAULT_FREQUENCY, 0};
        ColorSpec colour = ColorMakeRGB(10, 20, 30);
        std::string inner;
        // Catalogue use goes from 0 to 2 while the options dialog is open over the fill dialog,
        // and back to 0 afterwards. The typed frequency reaches the record, while the screen type
        // keeps its value of 1.
        const int result = RunWithSteps(
            {[](HWND d) { Post(d, UFCMD_POSTSCRIPT); },
             [&](HWND ps) {
                 inner = Caption(ps);
                 EXPECT_EQ(PsCatalogueUseCount(), 2) << "the Uniform Fill dialog and PostScript Options hold it";
                 TypeInBox(ps, PSOPTIONS_FREQUENCY, 120);
                 Post(ps, IDOK);
             },
             [](HWND d) { Post(d, IDOK); }},
            [&] { return CDGRunUniformFill(context_, window_, "Spot", &colour, &record, 0, 0, 0, nullptr); });
        EXPECT_EQ(result, 1);
        EXPECT_EQ(inner, "PostScript Options");
        EXPECT_EQ(record.frequency, 120);
        EXPECT_EQ(record.screenType, 1);
        EXPECT_EQ(PsCatalogueUseCount(), 0) << "the dialog gives its catalogue reference back";
    }
    {
        // Without a record the command does nothing.
        ColorSpec colour = ColorMakeRGB(10, 20, 30);
        std::string after;
        // With no record the command opens nothing, so the second step still finds the fill dialog
        // and its caption.
        Run(&colour, {[](HWND d) { Post(d, UFCMD_POSTSCRIPT); }, [&](HWND d) {
                          after = Caption(d);
                          Post(d, IDCANCEL);
                      }});
        EXPECT_EQ(after, "Test Fill");
    }
    {
        ColorSpec colour = ColorMakeRGB(10, 20, 30);
        char name[33] = "";
        // The command is posted after the user-ink palette is chosen. The ink's name comes back in
        // the caller's 33-byte buffer, and the colour becomes one of the two user-ink models.
        const int result = RunWithSteps(
            {[](HWND d) { Post(d, UFILL_ID_PALETTES); },
             [](HWND d) {
                 // The menu offers the command in the user-ink palette.
                 Choose(d, UFILL_ID_COMBO, "USERINKS Colors");
                 Post(d, UFCMD_USERINK);
             },
             [](HWND inks) {
                 EXPECT_EQ(Caption(inks), "UserInks");
                 TypeInBox(inks, USERINKS_RED, 200);
                 SetDlgItemTextA(inks, USERINKS_NAME, "Lagoon");
                 Post(inks, IDOK);
             },
             [](HWND d) { Post(d, IDOK); }},
            [&] { return CDGRunUniformFill(context_, window_, "Inks", &colour, nullptr, 0, 0, 0, name); });
        EXPECT_EQ(result, 1);
        EXPECT_TRUE(colour.model == COLOR_MODEL_USERINK || colour.model == COLOR_MODEL_USERINK_INDEX) << colour.model;
        EXPECT_STREQ(name, "Lagoon");
    }
    {
        // Measure From XRite DTP22 opens the Connection dialog; cancelling it keeps no instrument.
        ColorSpec colour = ColorMakeRGB(10, 20, 30);
        std::string inner;
        // The third measuring command opens the Connection dialog. Cancelling it keeps DeviceId at
        // -1.
        Run(&colour, {[](HWND d) { Post(d, UFCMD_MEASURE_NONE + 3); },
                      [&](HWND c) {
                          inner = Caption(c);
                          Post(c, IDCANCEL);
                      },
                      [](HWND d) { Post(d, IDCANCEL); }});
        EXPECT_EQ(inner, "Connection");
        EXPECT_EQ(Ini(hostIni_, "ColorimeterData", "DeviceId"), "-1");
    }
}
