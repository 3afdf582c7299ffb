// The PostScript screen catalogue read from the custom folder with real atoms, and the PostScript
// Options and UserInks dialogs played in their own message loops over a colour context made by
// the colour user interface: the screen list and its selection, the boxes and what OK and Cancel
// leave in the halftone record, the parent's notices, the live swatch and the made user ink.
#include "palstore_fixture.h"
#include "modal_steps.h"

#include "clrctrl.h"
#include "clrui.h"
#include "psdlg.h"
#include "pscatalog.h"
#include "userinks.h"

#include "controls/config.h"
#include "controls/ctlinit.h"
#include "controls/windata.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Three announced definitions: two screens and one function. The second screen is announced in
// lower case and still counts as a screen. The opening header line and the closing PostScript line
// are not announcements, so they add no entries. The Windows line endings show that the reader
// accepts CR LF.
const char kCatalogue[] =
    "%!PS-Adobe-3.0 screens and functions\r\n"
    "%@Screen\r\n"
    "%Round, 2, Size=3, Gap=4\r\n"
    "%@Function\r\n"
    "%alpha,1,Weight=2\r\n"
    "%@screen\r\n"
    "%ellipse,1,Ratio=7\r\n"
    "{ pop } bind def\r\n";

std::string AtomText(ATOM atom)
{
    // The buffer starts empty, so an atom whose name the lookup does not write, such as 0 from a
    // failed FindNth, reads back as the empty string.
    char text[256] = "";
    GetAtomNameA(atom, text, sizeof text);
    return text;
}

// Collects each entry the enumeration hands back as a pair of its name and its atom's text, in the
// order the enumeration calls. The mask chooses the kinds: screens, functions, both, or with 0
// none.
std::vector<std::pair<std::string, std::string>> Walk(int mask)
{
    std::vector<std::pair<std::string, std::string>> got;
    PsCatalogueEnum(
        mask,
        [](ATOM atom, const char* name, LPARAM user) {
            // The lambda captures nothing, so it converts to the plain function pointer the
            // enumeration takes. The vector therefore has to travel through the LPARAM as its
            // address.
            reinterpret_cast<std::vector<std::pair<std::string, std::string>>*>(user)->push_back(
                {name, AtomText(atom)});
            // Answering 1 asks for the next entry; the test at the end of the first catalogue case
            // shows that 0 stops the walk.
            return 1;
        },
        reinterpret_cast<LPARAM>(&got));
    return got;
}

// What the owner of the dialogs got of the colour dialogs' notices.
struct Notice {
    // The handle of the dialog that sent the notice; the tests compare it with the window the
    // first step was handed.
    WPARAM dialog;
    LPARAM flags;
};
// Global because a window procedure cannot capture state; PsDialogTest clears it after it creates
// the owner window.
std::vector<Notice> g_notices;

LRESULT CALLBACK OwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Only the colour dialogs' notice is recorded, and every message still goes on to default
    // handling so the owner window behaves normally.
    if (message == CLRDLG_PARENT_NOTICE) g_notices.push_back({wParam, lParam});
    return DefWindowProcA(window, message, wParam, lParam);
}

const char kOwnerClass[] = "PsDialogTestOwner";

PsHalftone Record(int type, int angle, int frequency, int id)
{
    // The two fields the dialogs are not asked to change get distinctive values, 0x1234 and 77, so
    // a test can see whether OK or Cancel touched them. Angles are in millionths of a degree: 45
    // degrees is 45000000.
    PsHalftone r = {};
    r.screenType = int16_t(type);
    r.second = 0x1234;
    r.third = 77;
    r.angle = angle;
    r.frequency = uint16_t(frequency);
    r.screenId = uint16_t(id);
    return r;
}

bool Same(const PsHalftone& a, const PsHalftone& b)
{
    // Compares every byte, so any field the dialog changed, not only the ones a test names, makes
    // the records differ.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace

// Shares one process-wide catalogue and use count across tests. SetUp insists the count is 0 so
// that no test starts with a hold left by another.
class PsCatalogueTest : public PaletteStoreTest {
protected:
    void SetUp() override
    {
        PaletteStoreTest::SetUp();
        ASSERT_EQ(PsCatalogueUseCount(), 0);
    }
    void TearDown() override
    {
        // The last release frees what an enumeration loaded.
        while (PsCatalogueUseCount() > 0) PsCatalogueRelease();
        // A walk can load the catalogue without taking a hold, so dropping the holds alone may
        // leave entries loaded. This add and release pair forces one last release that frees them.
        PsCatalogueAddRef();
        PsCatalogueRelease();
        PaletteStoreTest::TearDown();
    }
    void WriteCatalogue(const std::string& text)
    {
        // The catalogue is read from psscreen.txt in the custom folder the palette store fixture
        // sets up.
        WriteBytes(Custom("psscreen.txt"), std::vector<uint8_t>(text.begin(), text.end()));
    }
};

TEST_F(PsCatalogueTest, EntriesOfTheFileInTheCustomFolderWalkInNameOrderByKind)
{
    WriteCatalogue(kCatalogue);
    EXPECT_EQ(PsCatalogueCount(), -1);   // nothing read before the first need
    using Rows = std::vector<std::pair<std::string, std::string>>;
    // Names sort without regard to case, so "ellipse" comes before "Round". The function "alpha"
    // appears only under its own kind.
    EXPECT_EQ(Walk(PSCATALOGUE_KIND_S), (Rows{{"ellipse", "Sellipse,1,Ratio=7"}, {"Round", "SRound,2,Size=3,Gap=4"}}));
    EXPECT_EQ(Walk(PSCATALOGUE_KIND_F), (Rows{{"alpha", "Falpha,1,Weight=2"}}));
    EXPECT_EQ(Walk(PSCATALOGUE_KIND_S | PSCATALOGUE_KIND_F).size(), 3u);
    EXPECT_TRUE(Walk(0).empty());
    // The walks alone loaded the file: the count is 3 here although nothing took a hold.
    EXPECT_EQ(PsCatalogueCount(), 3);

    // FindNth counts within the name order of the chosen kinds. Index 1 of the screens is Round,
    // and index 0 of both kinds is alpha, the first name overall.
    EXPECT_EQ(AtomText(PsCatalogueFindNth(PSCATALOGUE_KIND_S, 1)), "SRound,2,Size=3,Gap=4");
    EXPECT_EQ(AtomText(PsCatalogueFindNth(PSCATALOGUE_KIND_S | PSCATALOGUE_KIND_F, 0)), "Falpha,1,Weight=2");
    // Asking beyond the last entry, or with a negative index, gives atom 0.
    EXPECT_EQ(PsCatalogueFindNth(PSCATALOGUE_KIND_S, 2), 0);
    EXPECT_EQ(PsCatalogueFindNth(PSCATALOGUE_KIND_S, -1), 0);
    EXPECT_EQ(PsCatalogueFindNth(PSCATALOGUE_KIND_F, 1), 0);

    // A callback answering 0 stops the walk.
    int calls = 0;
    PsCatalogueEnum(
        PSCATALOGUE_KIND_S | PSCATALOGUE_KIND_F, [](ATOM, const char*, LPARAM user) {
            ++*reinterpret_cast<int*>(user);
            return 0;
        },
        reinterpret_cast<LPARAM>(&calls));
    EXPECT_EQ(calls, 1);
}

TEST_F(PsCatalogueTest, TheCatalogueIsReadOnceAndTheLastReleaseFreesIt)
{
    WriteCatalogue(kCatalogue);
    PsCatalogueAddRef();
    PsCatalogueAddRef();
    // Loading while the catalogue is held reports success and reads the file once; a second hold
    // does not read it again.
    EXPECT_EQ(PsCatalogueLoad(), 1);
    EXPECT_EQ(PsCatalogueCount(), 3);
    // A changed file is not read again while the catalogue is held.
    WriteCatalogue("%@S\n%Only,0\n");
    // Still the two screens of the first file, not the single entry just written.
    EXPECT_EQ(Walk(PSCATALOGUE_KIND_S).size(), 2u);
    PsCatalogueRelease();
    EXPECT_EQ(PsCatalogueCount(), 3);
    PsCatalogueRelease();
    EXPECT_EQ(PsCatalogueUseCount(), 0);
    // The last release both drops the count to 0 and frees the entries, so the count reads -1
    // again.
    EXPECT_EQ(PsCatalogueCount(), -1);
    // A release without a holder changes nothing.
    PsCatalogueRelease();
    EXPECT_EQ(PsCatalogueUseCount(), 0);
    // Read afresh on the next need.
    EXPECT_EQ(Walk(PSCATALOGUE_KIND_S), (std::vector<std::pair<std::string, std::string>>{{"Only", "SOnly,0"}}));
}

TEST_F(PsCatalogueTest, AMissingFileOrCustomFolderGivesAnEmptyCatalogue)
{
    // A missing file is not a failure: the load succeeds with zero entries.
    EXPECT_EQ(PsCatalogueLoad(), 1);
    EXPECT_EQ(PsCatalogueCount(), 0);
    EXPECT_TRUE(Walk(PSCATALOGUE_KIND_S | PSCATALOGUE_KIND_F).empty());
    EXPECT_EQ(PsCatalogueFindNth(PSCATALOGUE_KIND_S, 0), 0);
    PsCatalogueAddRef();
    // Frees the empty catalogue, so the load below reads afresh under the changed settings instead
    // of reusing it.
    PsCatalogueRelease();

    WriteCatalogue(kCatalogue);
    // Removing the CustomDir setting and closing the configuration makes the reader fall back to
    // the default custom folder, which does not hold the file just written.
    SetIni("Config", "CustomDir", nullptr);
    ConfigClose();
    char folder[MAX_PATH] = "";
    ConfigGetCustomDir(folder, sizeof folder);
    // The check depends on the machine's default folder, so the test is skipped where that folder
    // already has a catalogue.
    if (folder[0] && Exists(std::string(folder) + "psscreen.txt")) GTEST_SKIP() << "the default custom folder holds one";
    EXPECT_EQ(PsCatalogueLoad(), 1);
    EXPECT_EQ(PsCatalogueCount(), 0);
}

// ---- the dialogs ----

class PsDialogTest : public PsCatalogueTest {
protected:
    void SetUp() override
    {
        PsCatalogueTest::SetUp();
        // Every dialog test runs against a colour context opened on the fixture's host settings
        // file.
        context_ = ColorUiOpen(hostIni_.c_str(), nullptr, 5, nullptr);
        ASSERT_NE(context_, nullptr);
        WNDCLASSA wc = {};
        wc.lpfnWndProc = OwnerProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = kOwnerClass;
        // The owner window's class routes notices to OwnerProc, which is how the tests see what
        // the dialogs send their parent.
        RegisterClassA(&wc);
        owner_window_ = CreateWindowExA(0, kOwnerClass, "owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 500, 400,
                                        nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(owner_window_, nullptr);
        // Cleared after the window exists, so only notices from this test's dialogs are counted.
        g_notices.clear();
    }
    void TearDown() override
    {
        // The window is destroyed before its class is unregistered, because a class cannot be
        // unregistered while a window of it remains.
        if (owner_window_) DestroyWindow(owner_window_);
        UnregisterClassA(kOwnerClass, GetModuleHandleA(nullptr));
        if (context_) ColorUiClose(context_);
        PsCatalogueTest::TearDown();
    }

    // Runs PostScript Options on the record with the steps.
    void Options(PsHalftone* record, std::vector<Step> steps)
    {
        // RunWithSteps plays the steps inside the dialog's own message loop while the modal call
        // runs, and returns that call's result.
        RunWithSteps(std::move(steps), [&] { return CDGPostScriptOptions(owner_window_, record, 0, 1); });
    }

    ColourContext* context_ = nullptr;
    HWND owner_window_ = nullptr;
};

TEST_F(PsDialogTest, TheListOffersDefaultDotLineThenTheCataloguesScreensAndSelectsTheRecordsScreen)
{
    WriteCatalogue(kCatalogue);
    PsCatalogueAddRef();   // the Uniform Fill dialog holds the catalogue while it is open
    // Round is at index 1 because "ellipse" sorts first.
    const ATOM round = PsCatalogueFindNth(PSCATALOGUE_KIND_S, 1);
    ASSERT_NE(round, 0);
    // A type 3 record names a catalogue screen by its atom, so the list should select Round, row 4
    // after the three fixed rows.
    PsHalftone record = Record(3, -30500000, 85, round);
    const PsHalftone before = record;
    HWND seen = nullptr;
    Options(&record, {
        [&](HWND d) {
            seen = d;
            EXPECT_EQ(Caption(d), "PostScript Options");
            EXPECT_EQ(ListRows(d, PSOPTIONS_TYPE_LIST),
                      (std::vector<std::string>{"Default", "Dot", "Line", "ellipse", "Round"}));
            // Row 4 is Round: the three fixed rows come first, then the catalogue's screens in
            // name order, and the function "alpha" is not listed.
            EXPECT_EQ(SendDlgItemMessageA(d, PSOPTIONS_TYPE_LIST, LB_GETCURSEL, 0, 0), 4);
            EXPECT_EQ(ItemText(d, PSOPTIONS_INCH), "inch");
            EXPECT_EQ(ItemText(d, PSOPTIONS_GROUP), "Halftone Screen");
            EXPECT_EQ(BoxText(d, PSOPTIONS_FREQUENCY), "85");
            EXPECT_EQ(BoxText(d, PSOPTIONS_ANGLE), "-30.5");
            for (int id = PSOPTIONS_FREQUENCY; id <= PSOPTIONS_ANGLE_LABEL; ++id) EXPECT_TRUE(Enabled(d, id)) << id;
            // Two holds while the dialog is open: the test's own and the dialog's.
            EXPECT_EQ(PsCatalogueUseCount(), 2);
        },
        Press(CLRDLG_HELP_BUTTON),   // Help does nothing
        Press(IDOK),
    });
    // OK without edits writes back exactly what was shown, so no byte of the record changes.
    EXPECT_TRUE(Same(record, before));
    // The owner heard of the dialog when it opened and when it closed.
    ASSERT_EQ(g_notices.size(), 2u);
    EXPECT_EQ(g_notices[0].dialog, WPARAM(seen));
    // The opening notice carries PSOPTIONS_OPEN_FLAGS and the closing one 0; both name the same
    // dialog window.
    EXPECT_EQ(g_notices[0].flags, PSOPTIONS_OPEN_FLAGS);
    EXPECT_EQ(g_notices[1].dialog, WPARAM(seen));
    EXPECT_EQ(g_notices[1].flags, 0);
    // The dialog's own hold is gone; the catalogue stays for its holder.
    EXPECT_EQ(PsCatalogueUseCount(), 1);
    EXPECT_EQ(PsCatalogueCount(), 3);
}

TEST_F(PsDialogTest, OkStoresTheTypedAngleAndFrequencyAsTheBoxesHoldThem)
{
    struct Case {
        const char* angle;
        const char* frequency;
        int32_t storedAngle;
        uint16_t storedFrequency;
    } cases[] = {
        {"45", "60", 45000000, 60},
        {"-30.5", "133", -30500000, 133},
        {"0.25", "85.9", 250000, 85},          // the frequency is truncated
        {"-0.25", "1500", -250000, 1500},       // half a millionth rounds away from zero
        {"400", "2000", 360000000, 1500},       // the boxes keep their ranges
        {"-500", "-3", -360000000, 0},
    };
    // Each case starts from a fresh type 1 record, so an earlier case cannot leak into a later
    // one.
    for (const Case& k : cases) {
        PsHalftone record = Record(1, 0, 100, 0);
        Options(&record, {Type(PSOPTIONS_ANGLE, k.angle), Type(PSOPTIONS_FREQUENCY, k.frequency), Press(IDOK)});
        // The angle is stored in millionths of a degree. For example "-30.5" becomes -30500000,
        // and "400" is clamped to 360 degrees, stored as 360000000.
        EXPECT_EQ(record.angle, k.storedAngle) << k.angle;
        // The frequency drops any fraction and is clamped to 0 to 1500: "85.9" gives 85 and "-3"
        // gives 0.
        EXPECT_EQ(record.frequency, k.storedFrequency) << k.frequency;
        EXPECT_EQ(record.screenType, 1) << k.angle;
        // OK writes the angle and frequency but leaves both untouched fields as they were.
        EXPECT_EQ(record.second, 0x1234);
        EXPECT_EQ(record.third, 77);
    }
}

TEST_F(PsDialogTest, DefaultFillsInTheDefaultValuesAndDisablesTheBoxes)
{
    PsHalftone record = Record(2, 10000000, 120, 5);
    Options(&record, {
        [](HWND d) { EXPECT_EQ(SendDlgItemMessageA(d, PSOPTIONS_TYPE_LIST, LB_GETCURSEL, 0, 0), 2); },
        SelectRow(PSOPTIONS_TYPE_LIST, 0),
        [](HWND d) {
            EXPECT_EQ(BoxText(d, PSOPTIONS_FREQUENCY), "60");
            EXPECT_EQ(BoxText(d, PSOPTIONS_ANGLE), "45.0");   // one decimal
            // Choosing Default disables the ids from the frequency box through the angle label as
            // one contiguous range, but leaves the list enabled.
            for (int id = PSOPTIONS_FREQUENCY; id <= PSOPTIONS_ANGLE_LABEL; ++id) EXPECT_FALSE(Enabled(d, id)) << id;
            EXPECT_TRUE(Enabled(d, PSOPTIONS_TYPE_LIST));
        },
        SelectRow(PSOPTIONS_TYPE_LIST, 1),
        [](HWND d) {
            for (int id = PSOPTIONS_FREQUENCY; id <= PSOPTIONS_ANGLE_LABEL; ++id) EXPECT_TRUE(Enabled(d, id)) << id;
        },
        SelectRow(PSOPTIONS_TYPE_LIST, 0),
        Press(IDOK),
    });
    // OK on Default writes type 0, 60, 45 degrees and screen 0. It also zeroes the third field,
    // yet keeps the second at 0x1234.
    PsHalftone expected = Record(0, 45000000, 60, 0);
    expected.third = 0;
    EXPECT_TRUE(Same(record, expected));

    // A record of type 0 opens with the default values shown, whatever it holds.
    PsHalftone plain = Record(0, 5000000, 99, 0);
    Options(&plain, {
        [](HWND d) {
            EXPECT_EQ(SendDlgItemMessageA(d, PSOPTIONS_TYPE_LIST, LB_GETCURSEL, 0, 0), 0);
            EXPECT_EQ(BoxText(d, PSOPTIONS_FREQUENCY), "60");
            EXPECT_FALSE(Enabled(d, PSOPTIONS_ANGLE));
        },
        Press(IDCANCEL),
    });
    // Cancel leaves the record as it was, even though the dialog displayed the default values
    // instead of the record's own.
    EXPECT_TRUE(Same(plain, Record(0, 5000000, 99, 0)));
}

TEST_F(PsDialogTest, CancelLeavesTheRecordAsItWas)
{
    PsHalftone record = Record(1, 15000000, 90, 0);
    Options(&record, {
        SelectRow(PSOPTIONS_TYPE_LIST, 0),
        Type(PSOPTIONS_ANGLE, "12"),
        Press(IDCANCEL),
    });
    EXPECT_TRUE(Same(record, Record(1, 15000000, 90, 0)));
    // A null record opens nothing.
    EXPECT_EQ(CDGPostScriptOptions(owner_window_, nullptr, 0, 1), 0);
}

TEST_F(PsDialogTest, ACataloguesScreenChosenIsStoredAsType3WithItsAtom)
{
    WriteCatalogue(kCatalogue);
    PsHalftone record = Record(1, 45000000, 60, 0);
    Options(&record, {SelectRow(PSOPTIONS_TYPE_LIST, 3), Press(IDOK)});
    EXPECT_EQ(record.screenType, 3);
    // Choosing a catalogue row stores type 3 and the atom of that screen's full definition text.
    EXPECT_EQ(AtomText(record.screenId), "Sellipse,1,Ratio=7");
    // Opened again, the record's screen is selected.
    Options(&record, {
        [](HWND d) { EXPECT_EQ(SendDlgItemMessageA(d, PSOPTIONS_TYPE_LIST, LB_GETCURSEL, 0, 0), 3); },
        SelectRow(PSOPTIONS_TYPE_LIST, 4),
        Press(IDOK),
    });
    EXPECT_EQ(AtomText(record.screenId), "SRound,2,Size=3,Gap=4");
    // Neither the test nor any dialog holds the catalogue, so it is freed as soon as the dialog
    // releases its hold.
    EXPECT_EQ(PsCatalogueUseCount(), 0);
    EXPECT_EQ(PsCatalogueCount(), -1);   // freed with the dialog's hold
}

TEST_F(PsDialogTest, AScreenMissingFromTheCatalogueOpensUnselectedAndOkKeepsIt)
{
    // The atom exists but names a screen the catalogue does not hold, because no catalogue file is
    // written in this test.
    const ATOM gone = AddAtomA("SGone,0");
    PsHalftone record = Record(3, 20000000, 70, gone);
    Options(&record, {
        [](HWND d) {
            EXPECT_EQ(ListRows(d, PSOPTIONS_TYPE_LIST).size(), 3u);
            // No row matches the record's screen, so nothing is selected, yet the boxes stay
            // enabled for editing.
            EXPECT_EQ(SendDlgItemMessageA(d, PSOPTIONS_TYPE_LIST, LB_GETCURSEL, 0, 0), LB_ERR);
            EXPECT_TRUE(Enabled(d, PSOPTIONS_FREQUENCY));
            EXPECT_TRUE(Enabled(d, PSOPTIONS_ANGLE));
        },
        Type(PSOPTIONS_FREQUENCY, "75"),
        Press(IDOK),
    });
    PsHalftone expected = Record(3, 20000000, 75, gone);
    // OK changes only the typed frequency; the type and the atom of the missing screen survive.
    EXPECT_TRUE(Same(record, expected));
}

// ---- UserInks ----

TEST_F(PsDialogTest, UserInksMakesAModel21InkWithItsNameAndShowsItInTheSwatch)
{
    ColorSpec made = {};
    char name[32] = "untouched";
    HWND swatch = nullptr;
    // Samples the centre pixel of the swatch through its device context. The first step must set
    // the swatch handle before this runs.
    auto pixel = [&]() -> COLORREF {
        RECT r;
        GetClientRect(swatch, &r);
        HDC dc = GetDC(swatch);
        const COLORREF c = GetPixel(dc, r.right / 2, r.bottom / 2);
        ReleaseDC(swatch, dc);
        return c;
    };
    const int result = RunWithSteps(
        {
            [&](HWND d) {
                EXPECT_EQ(Caption(d), "UserInks");
                swatch = GetDlgItem(d, USERINKS_SWATCH);
                ColorCtrlState* s = ColorCtrlStateOf(swatch);
                ASSERT_NE(s, nullptr);
                EXPECT_EQ(s->view, COLORCTRL_VIEW_SLOTS);
                for (int id : {USERINKS_RED, USERINKS_GREEN, USERINKS_BLUE}) EXPECT_EQ(BoxText(d, id), "0");
                EXPECT_EQ(ItemText(d, USERINKS_NAME), "");
                UpdateWindow(d);
                // Painting is done first so the sample reads what is drawn, not a stale surface.
                // The boxes start at 0, so the swatch shows black.
                EXPECT_EQ(pixel(), RGB(0, 0, 0));
            },
            Type(USERINKS_RED, "255"),
            Type(USERINKS_GREEN, "128"),
            Type(USERINKS_BLUE, "0"),
            [&](HWND d) {
                EXPECT_EQ(pixel(), RGB(255, 128, 0));
                const ColorCtrlState* s = ColorCtrlStateOf(swatch);
                const ColorSpec orange = ColorMakeRGB(255, 128, 0);
                // The preview shows the typed colour from slot 1 of the swatch's slots view.
                EXPECT_TRUE(ColorEqual(&s->slots[1].color, &orange));
                // Painting the dialog again paints the preview again.
                InvalidateRect(d, nullptr, TRUE);
                UpdateWindow(d);
                EXPECT_EQ(pixel(), RGB(255, 128, 0));
                SetDlgItemTextA(d, USERINKS_NAME, "Sunset");
            },
            Press(IDOK),
        },
        [&] { return CDGUserInk(owner_window_, &made, name, context_); });
    // A nonzero result means OK. The ink keeps its components in blue, green, red order, the
    // reverse of the boxes' order.
    EXPECT_NE(result, 0);
    EXPECT_EQ(made.model, COLOR_MODEL_USERINK);
    EXPECT_EQ(made.source, COLOR_SOURCE_USERINKS);
    EXPECT_EQ(made.index, 0);
    EXPECT_EQ(made.c[0], 0);     // blue
    EXPECT_EQ(made.c[1], 128);   // green
    EXPECT_EQ(made.c[2], 255);   // red
    EXPECT_EQ(made.c[3], 100);   // tint
    EXPECT_STREQ(name, "Sunset");
}

TEST_F(PsDialogTest, UserInksCancelWritesNothingAndLongNamesAreCut)
{
    ColorSpec made = ColorMakeRGB(1, 2, 3);
    char name[32] = "kept";
    EXPECT_EQ(RunWithSteps({Type(USERINKS_RED, "9"), Press(IDCANCEL)},
                         [&] { return CDGUserInk(owner_window_, &made, name, context_); }),
              0);
    const ColorSpec before = ColorMakeRGB(1, 2, 3);
    // Cancel returns 0 and writes neither the colour nor the name.
    EXPECT_TRUE(ColorEqual(&made, &before));
    EXPECT_STREQ(name, "kept");

    const std::string longName(40, 'n');
    EXPECT_NE(RunWithSteps({[&](HWND d) { SetDlgItemTextA(d, USERINKS_NAME, longName.c_str()); }, Type(USERINKS_BLUE, "300"),
                          Press(IDOK)},
                         [&] { return CDGUserInk(owner_window_, &made, name, nullptr); }),
              0);
    // A 40 character name is cut to 31 characters, so it fits the 32 byte buffer with its
    // terminator. A null context is accepted.
    EXPECT_EQ(std::string(name), longName.substr(0, 31));
    EXPECT_EQ(made.c[0], 255);   // the box keeps its range
}

TEST_F(PsDialogTest, MakeUserInksColorAddsTheInkToTheUserInksAndGivesAReferenceToIt)
{
    ColorSpec colour = ColorMakeRGB(0, 0, 0);
    char name[32] = "";
    const int result = RunWithSteps(
        {Type(USERINKS_RED, "12"), Type(USERINKS_GREEN, "34"), Type(USERINKS_BLUE, "56"),
         [](HWND d) { SetDlgItemTextA(d, USERINKS_NAME, "Harbour Blue"); }, Press(IDOK)},
        [&] { return CDGMakeUserInkColor(owner_window_, context_, &colour, name); });
    EXPECT_NE(result, 0);
    EXPECT_STREQ(name, "Harbour Blue");
    EXPECT_EQ(colour.model, COLOR_MODEL_USERINK_INDEX);
    ColorSpec entry = {};
    const int at = UserInkFindByName(context_, "Harbour Blue", &entry, 0);
    ASSERT_GE(at, 0);
    // The result is a reference to the added ink: its index is split into a low byte in c[0] and a
    // high byte in c[1]. For example, index 3 gives c[0] 3 and c[1] 0.
    EXPECT_EQ(colour.c[0] | colour.c[1] << 8, at);
    EXPECT_EQ(colour.c[2], 100);
    EXPECT_EQ(entry.model, COLOR_MODEL_USERINK);
    EXPECT_EQ(entry.c[0], 56);
    EXPECT_EQ(entry.c[1], 34);
    EXPECT_EQ(entry.c[2], 12);
}

TEST_F(PsDialogTest, MakeUserInksColorAddsThroughTheUserInksStripTheDialogShows)
{
    HWND control = CreateWindowExA(0, COLORCTRL_CLASS_NAME, "", WS_CHILD | WS_VISIBLE, 10, 10, 300, 120, owner_window_,
                                   reinterpret_cast<HMENU>(INT_PTR(76)), ControlsResourceInstance(), nullptr);
    ASSERT_NE(control, nullptr);
    ASSERT_EQ(ColorCtrlBind(context_, owner_window_, 0, 76, ControlsResourceInstance(), nullptr), 1);
    StripDesc strip = {};
    strip.palette = context_;
    strip.type = COLOR_SOURCE_USERINKS;
    // Both -1 values leave the strip with no selection and no chosen first entry.
    strip.selection = -1;
    strip.firstEntry = -1;
    ASSERT_EQ(ColorCtrlSetView(owner_window_, 76, COLORCTRL_VIEW_STRIP, &strip, 0), 1);
    const int before = ColorCtrlStateOf(control)->stripCount;

    ColorSpec colour = {};
    ASSERT_NE(RunWithSteps({Type(USERINKS_GREEN, "200"), [](HWND d) { SetDlgItemTextA(d, USERINKS_NAME, "Meadow"); },
                          Press(IDOK)},
                         [&] { return CDGMakeUserInkColor(owner_window_, context_, &colour, nullptr); }),
              0);
    EXPECT_EQ(ColorCtrlStateOf(control)->stripCount, before + 1);
    EXPECT_EQ(colour.model, COLOR_MODEL_USERINK_INDEX);
    ColorSpec entry = {};
    // The new ink is appended, so its index equals the strip's previous count. The strip bound to
    // the owner grew by one without being set up again.
    EXPECT_EQ(UserInkFindByName(context_, "Meadow", &entry, 0), before);
    EXPECT_EQ(entry.c[1], 200);
    DestroyWindow(control);
}

TEST_F(PsDialogTest, PostScriptOptionsKeepsItsPositionUnderTheColourDialogsClient)
{
    const std::string ini = root_ + "positions.ini";
    // Registering the colour dialogs' position client makes PostScript Options save and restore
    // where it stood in this settings file.
    ASSERT_EQ(DlgPositionAddClient(CLRDLG_POSITION_CLIENT, ini.c_str(), 1), 1);
    PsHalftone record = Record(1, 0, 60, 0);
    Options(&record, {[](HWND d) { SetWindowPos(d, nullptr, 64, 48, 0, 0, SWP_NOSIZE | SWP_NOZORDER); },
                      Press(IDCANCEL)});
    char value[128] = "";
    GetPrivateProfileStringA("DlgPosition", "14336", "", value, sizeof value, ini.c_str());
    // The saved value carries the dialog's caption as well as its position.
    EXPECT_NE(std::string(value).find("PostScript Options"), std::string::npos) << value;
    int32_t x = 0, y = 0;
    ASSERT_EQ(DlgPositionParse(value, &x, &y), 1);
    RECT seen = {};
    Options(&record, {[&](HWND d) { GetWindowRect(d, &seen); }, Press(IDCANCEL)});
    DlgPositionRemoveClient(CLRDLG_POSITION_CLIENT);
    // The stored position is in a 640 by 480 grid and is scaled to the screen on reopening. For
    // example, x 32 on a 1280 pixel wide screen places the left edge at 64.
    EXPECT_EQ(seen.left, x * GetSystemMetrics(SM_CXSCREEN) / 640);
    EXPECT_EQ(seen.top, y * GetSystemMetrics(SM_CYSCREEN) / 480);
}
