// The Uniform Fill dialog's menus, names, search and mixers played by the dialog driver over a
// colour context of the colour user interface (fixture palette files): the Color Options menu's
// checks and greying on a live dialog, its commands posted as a menu would post them, the Palette
// Options commands through a file dialog that answers by itself, the context menus, the search,
// the blender's corners, grid sizes and Add All, and the mixing area with its canvas file.
#include "dialog_driver.h"
#include "palette_files.h"
#include "palstore_fixture.h"
#include "ufill_test_support.h"

#include "clrctrl.h"
#include "clrdrop.h"
#include "clrui.h"
#include "paintarea.h"
#include "palfile.h"
#include "palmain.h"
#include "palwnd.h"
#include "ufill.h"
#include "ufill_menus.h"

#include "controls/dropgrid.h"
#include "controls/help.h"
#include "controls/msgbox.h"
#include "controls/numbox.h"
#include "gfx/core/image.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string.h>

#include <string>
#include <vector>

namespace {

// Message boxes: recorded, answered with g_answer.
std::vector<Box> g_boxes;
int g_answer = IDNO;
int WINAPI AnswerBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type)
{
    g_boxes.push_back({owner, text ? text : "", caption ? caption : "", type});
    return g_answer;
}

// File dialogs: recorded by title, answered with g_filePath (cancelled when empty).
std::vector<std::string> g_fileTitles;
std::string g_filePath;
BOOL AnswerFile(OPENFILENAMEA* info, int)
{
    g_fileTitles.push_back(info->lpstrTitle ? info->lpstrTitle : "");
    if (g_filePath.empty()) return FALSE;
    lstrcpynA(info->lpstrFile, g_filePath.c_str(), int(info->nMaxFile));
    info->nFilterIndex = 1;
    return TRUE;
}

// Popup menus: recorded (their commands in order, "-" for separators, "(" and ")" around
// submenus) and closed at once.
std::vector<std::string> g_menus;
std::string MenuText(HMENU menu)
{
    std::string out;
    const int n = GetMenuItemCount(menu);
    for (int i = 0; i < n; ++i) {
        if (!out.empty()) out += ' ';
        MENUITEMINFOA info = {};
        info.cbSize = sizeof info;
        info.fMask = MIIM_ID | MIIM_SUBMENU | MIIM_FTYPE;
        GetMenuItemInfoA(menu, UINT(i), TRUE, &info);
        if (info.hSubMenu) out += "(" + MenuText(info.hSubMenu) + ")";
        else if (info.fType & MFT_SEPARATOR) out += "-";
        else out += std::to_string(info.wID);
    }
    return out;
}
int RecordMenu(HMENU menu, int, int, HWND)
{
    g_menus.push_back(MenuText(menu));
    return 0;
}

std::vector<UINT> g_helpCommands;
BOOL RecordHelp(HWND, const char*, UINT command, ULONG_PTR)
{
    g_helpCommands.push_back(command);
    return TRUE;
}

UINT MenuState(HMENU menu, UINT id) { return GetMenuState(menu, id, MF_BYCOMMAND); }

ColorSpec CornerColour(HWND dialog, int corner)
{
    ColorSpec c = {};
    SendDlgItemMessageA(dialog, UFILL_ID_CONTROL, COLORCTRL_GET_CORNER, WPARAM(corner), reinterpret_cast<LPARAM>(&c));
    return c;
}

POINT CentreOf(HWND window)
{
    RECT r;
    GetWindowRect(window, &r);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

int Notices(HWND dialog)
{
    int n = 0;
    for (const auto& m : g_ownerNotices)
        if (m.first == WPARAM(dialog) && m.second == LPARAM(UFILL_DEFAULT_FLAGS)) ++n;
    return n;
}

// The first pixel of a 24-bit BMP (blue, green, red), or {} when it cannot be read.
std::vector<int> FirstPixel(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 57) return {};
    return {bytes[54], bytes[55], bytes[56]};
}

// A custom palette of n distinct RGB colours named "c<i>", with the given names first.
std::vector<CplEntry> Palette(int n, const std::vector<std::string>& names = {})
{
    std::vector<CplEntry> entries;
    for (int i = 0; i < n; ++i) {
        ColorSpec c = ColorMakeRGB(i % 256, (i / 256) % 256, 7);
        c.source = COLOR_SOURCE_USER;
        entries.push_back({c, size_t(i) < names.size() ? names[size_t(i)] : "c" + std::to_string(i)});
    }
    return entries;
}

}  // namespace

class UniformFillMenuTest : public PaletteStoreTest {
protected:
    void SetUp() override
    {
        PaletteStoreTest::SetUp();
        g_boxes.clear();
        g_answer = IDNO;
        g_fileTitles.clear();
        g_filePath.clear();
        g_menus.clear();
        g_helpCommands.clear();
        ControlsSetMessageBox(AnswerBox);
        FileDialogSetRunner(AnswerFile);
        CDGSetMenuTracker(RecordMenu);
        HelpSetViewer(RecordHelp);
        window_ = CreateOwnerWindow();
        InstallProfiles();
        context_ = ColorUiOpen(hostIni_.c_str(), owner_.hwnd(), 5, nullptr);
        ASSERT_NE(context_, nullptr);
        MruControlRegister();
        owner_.Take();
    }
    void TearDown() override
    {
        if (context_) ColorUiClose(context_);
        context_ = nullptr;
        DestroyOwnerWindow(window_);
        window_ = nullptr;
        HelpSetViewer(nullptr);
        CDGSetMenuTracker(nullptr);
        FileDialogSetRunner(nullptr);
        PaletteStoreTest::TearDown();
    }
    // Opens a custom palette file of these entries in the context.
    void UsePalette(const std::string& file, const std::vector<CplEntry>& entries)
    {
        WriteBytes(Custom(file), CurrentCpl(entries));
        ASSERT_EQ(PaletteOpenAs(context_, Custom(file).c_str(), PALETTE_KIND_CPL), 1);
        owner_.Take();
    }
    int Run(ColorSpec* colour, std::vector<Step> steps)
    {
        return RunWithSteps(std::move(steps), [&] { return CDGUniformFill(context_, window_, "Menus", colour, nullptr, 0); });
    }
    UfDialog DialogOf(HWND d)
    {
        UfDialog u;
        memset(&u, 0, sizeof u);
        EXPECT_EQ(CDGDialogOf(d, &u), 1);
        return u;
    }
    int OwnerMessages(UINT message)
    {
        int n = 0;
        for (const OwnerMessage& m : owner_.Take())
            if (m.message == message) ++n;
        return n;
    }
    std::vector<std::string> TakeBoxes()
    {
        std::vector<std::string> texts;
        for (const Box& b : g_boxes) texts.push_back(b.text);
        g_boxes.clear();
        return texts;
    }

    ColourContext* context_ = nullptr;
    HWND window_ = nullptr;
};

TEST_F(UniformFillMenuTest, ColorOptionsMenuChecksGreysAndCommands)
{
    ColorSpec colour = ColorMakeRGB(10, 20, 30);
    const int result = Run(
        &colour,
        {[&](HWND d) {
             // CDGDialogOf gives 0 for the owner window, which is not a dialog of the driver, and
             // accepts a null out pointer in that case.
             EXPECT_EQ(CDGDialogOf(window_, nullptr), 0);
             UfDialog u = DialogOf(d);
             // The menu is built from the dialog's current state (wheel kind, gamut flag, measure,
             // palette contents), so each later step builds it again to see the effect of the
             // commands posted before.
             HMENU menu = CDGBuildOptionsMenu(&u, 0);
             ASSERT_NE(menu, nullptr);
             // The wheel kind in use (3, HSB) is checked; the colour is not in the palette yet.
             EXPECT_EQ(MenuState(menu, UFCMD_WHEEL_HSB) & MF_CHECKED, UINT(MF_CHECKED));
             EXPECT_EQ(MenuState(menu, UFCMD_WHEEL_RGB) & MF_CHECKED, 0u);
             EXPECT_EQ(MenuState(menu, UFCMD_ADD_COLOR) & MF_GRAYED, 0u);
             EXPECT_EQ(MenuState(menu, UFCMD_GAMUT) & (MF_GRAYED | MF_CHECKED), 0u);
             EXPECT_EQ(MenuState(menu, UFCMD_MEASURE_NONE) & MF_CHECKED, UINT(MF_CHECKED));
             // GetMenuState returns UINT(-1) for an id the menu lacks; Run passes no PostScript
             // record, so the PostScript Options item is left out entirely rather than greyed.
             EXPECT_EQ(MenuState(menu, UFCMD_POSTSCRIPT), UINT(-1));
             char text[64] = "";
             GetMenuStringA(menu, UFCMD_ADD_COLOR, text, sizeof text, MF_BYCOMMAND);
             EXPECT_STREQ(text, "&Add Color to Palette");
             GetMenuStringA(menu, 0, text, sizeof text, MF_BYPOSITION);
             EXPECT_STREQ(text, "&Color Model");
             // The Color Options button shows the menu built afresh at this moment.
             const int before = Notices(d);
             Send(d, UFILL_ID_COLOR_OPTIONS, BN_CLICKED);
             ASSERT_EQ(g_menus.size(), 1u);
             // The recorded string is the ids as RecordMenu wrote them: a submenu in brackets,
             // separators as "-", then commands and a second submenu; the context menu over the
             // control expects the same string with one item appended.
             EXPECT_EQ(g_menus[0], "(125 - 165 162 124 161 123 164 163) - 132 111 - 115 (156 157 158 159 160)");
             EXPECT_EQ(Notices(d), before + 1);
             // The three commands are queued in this order and handled before the next step runs:
             // gamut alarm on, the RGB wheel, then the current colour added to the custom palette.
             Post(d, UFCMD_GAMUT);
             Post(d, UFCMD_WHEEL_RGB);
             Post(d, UFCMD_ADD_COLOR);
         },
         [&](HWND d) {
             UfDialog u = DialogOf(d);
             EXPECT_EQ(ColorCtrlStateOf(GetDlgItem(d, UFILL_ID_CONTROL))->gamutFlags, COLORCTRL_GAMUT_ALARM);
             EXPECT_EQ(ColorCtrlStateOf(GetDlgItem(d, UFILL_ID_STRIP))->gamutFlags, COLORCTRL_GAMUT_ALARM);
             EXPECT_EQ(ColorCtrlStateOf(GetDlgItem(d, UFILL_ID_CONTROL))->view, COLORCTRL_VIEW_RGB);
             EXPECT_EQ(PaletteCount(context_, COLOR_SOURCE_USER), 2);
             HMENU menu = CDGBuildOptionsMenu(&u, 0);
             EXPECT_EQ(MenuState(menu, UFCMD_GAMUT) & MF_CHECKED, UINT(MF_CHECKED));
             EXPECT_EQ(MenuState(menu, UFCMD_WHEEL_RGB) & MF_CHECKED, UINT(MF_CHECKED));
             EXPECT_EQ(MenuState(menu, UFCMD_WHEEL_HSB) & MF_CHECKED, 0u);
             EXPECT_EQ(Notices(d), 5);   // set-up, the button and three commands
             // Posting the gamut command a second time turns the alarm off again, as the next step
             // checks; the mixer command then switches the dialog to the mixing area.
             Post(d, UFCMD_GAMUT);
             Post(d, UFILL_ID_MIXER);
         },
         [&](HWND d) {
             EXPECT_EQ(ColorCtrlStateOf(GetDlgItem(d, UFILL_ID_CONTROL))->gamutFlags, 0);
             // Large brush is expected to give a paint-area size of 40, and soft brush a brush
             // type of 0.
             Post(d, UFCMD_BRUSH_LARGE);
             Post(d, UFCMD_BRUSH_SOFT);
         },
         [&](HWND d) {
             EXPECT_EQ(SendDlgItemMessageA(d, UFILL_ID_PAINT_AREA, PAINTAREA_GET_SIZE, 0, 0), 40);
             EXPECT_EQ(SendDlgItemMessageA(d, UFILL_ID_PAINT_AREA, PAINTAREA_GET_BRUSH_TYPE, 0, 0), 0);
             UfDialog u = DialogOf(d);
             HMENU menu = CDGBuildOptionsMenu(&u, 0);
             EXPECT_EQ(MenuState(menu, UFCMD_BRUSH_LARGE) & MF_CHECKED, UINT(MF_CHECKED));
             EXPECT_EQ(MenuState(menu, UFCMD_BRUSH_SMALL) & MF_CHECKED, 0u);
             EXPECT_EQ(MenuState(menu, UFCMD_BRUSH_SOFT) & MF_CHECKED, UINT(MF_CHECKED));
             // Clear Bitmap is enabled in the mixer view; in the blender view below the item is
             // absent (UINT(-1)), not greyed.
             EXPECT_EQ(MenuState(menu, UFCMD_CLEAR_BITMAP) & MF_GRAYED, 0u);
             Post(d, UFILL_ID_BLENDER);
         },
         [&](HWND d) {
             UfDialog u = DialogOf(d);
             HMENU menu = CDGBuildOptionsMenu(&u, 0);
             // Grid-size items are numbered from UFCMD_GRID_FIRST, so the default size n is
             // checked at UFCMD_GRID_FIRST + n.
             EXPECT_EQ(MenuState(menu, UFCMD_GRID_FIRST + COLORCTRL_DEFAULT_GRID_SIZE) & MF_CHECKED, UINT(MF_CHECKED));
             EXPECT_EQ(MenuState(menu, UFCMD_CLEAR_BITMAP), UINT(-1));
             // Both sizes are posted; the later one wins, so the next step sees the GRID_LAST item
             // checked and the control reporting a grid size of 10.
             Post(d, UFCMD_GRID_FIRST);
             Post(d, UFCMD_GRID_LAST);
         },
         [&](HWND d) {
             EXPECT_EQ(SendDlgItemMessageA(d, UFILL_ID_CONTROL, COLORCTRL_GET_GRID_SIZE, 0, 0), 10);
             EXPECT_EQ(ColorCtrlStateOf(GetDlgItem(d, UFILL_ID_CONTROL))->view, COLORCTRL_VIEW_BLEND_GRID);
             UfDialog u = DialogOf(d);
             HMENU menu = CDGBuildOptionsMenu(&u, 0);
             EXPECT_EQ(MenuState(menu, UFCMD_GRID_LAST) & MF_CHECKED, UINT(MF_CHECKED));
             // The grid's corners sit around the square of the colour control.
             RECT grid, corner;
             GetWindowRect(GetDlgItem(d, UFILL_ID_CONTROL), &grid);
             // The dialog item 48 must start at or right of the grid's right edge (1 pixel of
             // slack) and no more than 6 pixels above its bottom.
             GetWindowRect(GetDlgItem(d, 48), &corner);
             EXPECT_GE(corner.left, grid.right - 1);
             EXPECT_GE(corner.top, grid.bottom - 6);
             // OK makes CDGUniformFill return 1, checked after Run.
             Post(d, IDOK);
         }});
    EXPECT_EQ(result, 1);
}

TEST_F(UniformFillMenuTest, AddColorAsksOnlyWhenThePaletteIsFull)
{
    ColorSpec colour = ColorMakeRGB(250, 1, 2);
    for (const int count : {3005, 3006}) {
        UsePalette("big.cpl", Palette(count));
        // Reset on each pass, since the 3006 pass sets IDYES before its second Add Color.
        g_answer = IDNO;
        Run(&colour, {[&](HWND d) { Post(d, UFCMD_ADD_COLOR); },
                      [&](HWND d) {
                          const std::vector<std::string> boxes = TakeBoxes();
                          // With 3005 entries the add fits silently and reaches 3006; with 3006
                          // the palette is full, a box asks, and IDNO leaves it unchanged.
                          if (count == 3005) {
                              EXPECT_TRUE(boxes.empty());
                              EXPECT_EQ(PaletteCount(context_, COLOR_SOURCE_USER), 3006);
                          } else {
                              ASSERT_EQ(boxes.size(), 1u);
                              EXPECT_NE(boxes[0].find("has reached its maximum"), std::string::npos);
                              EXPECT_EQ(PaletteCount(context_, COLOR_SOURCE_USER), 3006);
                              // -1 means the colour is not in the custom palette, so the refused
                              // add changed nothing.
                              EXPECT_EQ(PaletteFindColor(context_, COLOR_SOURCE_USER, &colour, nullptr), -1);
                              g_answer = IDYES;
                              Post(d, UFCMD_ADD_COLOR);
                          }
                      },
                      [&](HWND d) {
                          if (count == 3006) {
                              EXPECT_EQ(TakeBoxes().size(), 1u);
                              // The last entry gives way to the new colour.
                              EXPECT_EQ(PaletteCount(context_, COLOR_SOURCE_USER), 3006);
                              // Index 3005 is the last slot of 3006, so with IDYES the new colour
                              // replaces the final entry and the count stays at the maximum.
                              EXPECT_EQ(PaletteFindColor(context_, COLOR_SOURCE_USER, &colour, nullptr), 3005);
                          }
                          Post(d, IDCANCEL);
                      }});
    }
}

TEST_F(UniformFillMenuTest, SearchFindsAColourByName)
{
    // Palette colours depend only on the index, so these named entries share their colours with
    // the unnamed Palette(6) built below for comparison.
    UsePalette("named.cpl", Palette(6, {"Blue", "dark RED", "Red", "PANTONE 1185 CV", "PANTONE 1853 CV", "Green"}));
    ColorSpec colour = ColorMakeRGB(200, 200, 200);
    const std::vector<CplEntry> entries = Palette(6);
    Run(&colour, {[&](HWND d) {
                      SetDlgItemTextA(d, UFILL_ID_SEARCH, "red");
                      // "red" selects index 1 "dark RED" although "Red" at index 2 also contains
                      // it: case is ignored and the earlier entry wins.
                      EXPECT_EQ(SendDlgItemMessageA(d, UFILL_ID_STRIP, COLORCTRL_GET_SELECTION, 0, 0), 1);
                      EXPECT_EQ(ItemText(d, UFILL_ID_NAME), "dark RED");
                      const ColorSpec now = NewColour(d);
                      // Only the first component is compared, which is enough to tell the six
                      // entries apart since each has a distinct index-derived value.
                      EXPECT_EQ(now.c[0], entries[1].colour.c[0]);
                      SetDlgItemTextA(d, UFILL_ID_SEARCH, "185");
                      // "185" selects index 4 "PANTONE 1853 CV", not index 3 whose "1185" also
                      // contains it, so the expected match is not a plain substring test.
                      EXPECT_EQ(SendDlgItemMessageA(d, UFILL_ID_STRIP, COLORCTRL_GET_SELECTION, 0, 0), 4);
                      SetDlgItemTextA(d, UFILL_ID_SEARCH, "nothing");
                      // A search with no match leaves the earlier selection in place.
                      EXPECT_EQ(SendDlgItemMessageA(d, UFILL_ID_STRIP, COLORCTRL_GET_SELECTION, 0, 0), 4);
                      // The entry found again after an edit gives its colour back.
                      NumboxSetValue(d, UFILL_ID_BOX1, 99, kUnitNumber);
                      // kNbxNotifyTaken commits the value 99 as if the user had left the box, so
                      // the new colour moves away from entry 4's colour.
                      Send(d, UFILL_ID_BOX1, kNbxNotifyTaken);
                      EXPECT_NE(NewColour(d).c[2], entries[4].colour.c[2]);
                      SetDlgItemTextA(d, UFILL_ID_SEARCH, "1853");
                      // The strip already selected entry 4, yet searching again reapplies that
                      // entry's colour and name over the edit.
                      EXPECT_EQ(NewColour(d).c[2], entries[4].colour.c[2]);
                      EXPECT_EQ(ItemText(d, UFILL_ID_NAME), "PANTONE 1853 CV");
                      // In a palette view the search runs over the palette shown.
                      Post(d, UFILL_ID_PALETTES);
                  },
                  [&](HWND d) {
                      // The Pantone palette is picked by its combo text; the search is cleared
                      // first so that "yellow" starts a fresh search on that palette.
                      Choose(d, UFILL_ID_COMBO, "PANTONE MATCHING SYSTEM\xae Colors");
                      SetDlgItemTextA(d, UFILL_ID_SEARCH, "");
                      SetDlgItemTextA(d, UFILL_ID_SEARCH, "yellow");
                      // The selection of the colour control indexes the Pantone spot palette, so
                      // its entry name is read through PaletteGetEntry with that source.
                      const int at = int(SendDlgItemMessageA(d, UFILL_ID_CONTROL, COLORCTRL_GET_SELECTION, 0, 0));
                      char name[PALETTE_NAME_MAX] = "";
                      ColorSpec ink;
                      ASSERT_EQ(PaletteGetEntry(context_, COLOR_SOURCE_PANTONE_SPOT, at, &ink, name), 1);
                      std::string upper = name;
                      // Upper-cased before the check so the assertion does not depend on how the
                      // found name is cased.
                      for (char& ch : upper) ch = char(toupper(static_cast<unsigned char>(ch)));
                      EXPECT_NE(upper.find("YELLOW"), std::string::npos) << name;
                      Post(d, IDCANCEL);
                  }});
}

TEST_F(UniformFillMenuTest, RenameAndDeleteTouchOnlyTheEntryOfTheName)
{
    // Greys: they come back unchanged from the colour control's wheel.
    std::vector<CplEntry> entries;
    for (int i = 0; i < 3; ++i) {
        // Greys of 60, 120 and 180 in each channel; the colour passed to Run is entry 1 (120),
        // whose name the dialog shows.
        ColorSpec grey = ColorMakeRGB(60 * (i + 1), 60 * (i + 1), 60 * (i + 1));
        grey.source = COLOR_SOURCE_USER;
        entries.push_back({grey, i == 0 ? "alpha" : i == 1 ? "beta" : "gamma"});
    }
    UsePalette("edit.cpl", entries);
    ColorSpec colour = entries[1].colour;
    Run(&colour,
        {[&](HWND d) {
             EXPECT_EQ(ItemText(d, UFILL_ID_NAME), "beta");
             EXPECT_EQ(std::string(ItemText(d, UFILL_ID_GROUP)), "Custom palette - edit.cpl");
             SetDlgItemTextA(d, UFILL_ID_NAME, "bravo");
             // Rename applies the text now in the name box to the entry that carries the dialog's
             // colour, entry 1.
             Post(d, UFCMD_RENAME);
         },
         [&](HWND d) {
             char name[PALETTE_NAME_MAX] = "";
             ColorSpec got;
             ASSERT_EQ(PaletteGetEntry(context_, COLOR_SOURCE_USER, 1, &got, name), 1);
             EXPECT_STREQ(name, "bravo");
             // The palette menu offers Delete for the colour under its name.
             UfDialog u = DialogOf(d);
             // The first submenu of the palette menu is the popup that CDGEnableMenu greys
             // according to the name held in u.
             HMENU popup = GetSubMenu(u.paletteMenu, 0);
             CDGEnableMenu(&u, popup, 0);
             EXPECT_EQ(MenuState(popup, UFCMD_DELETE) & MF_GRAYED, 0u);
             Send(d, UFILL_ID_PALETTE_OPTIONS, BN_CLICKED);
             ASSERT_EQ(g_menus.size(), 1u);
             // Ids of the Palette Options popup as recorded; the context menu over the strip
             // expects this string with one item appended.
             EXPECT_EQ(g_menus[0], "146 147 - 148 149 150 151");
             // Under a name the palette does not give it, Delete is greyed; posted anyway it
             // deletes nothing, whatever the strip has selected.
             SetDlgItemTextA(d, UFILL_ID_NAME, "zulu");
             // DialogOf returns a copy of the state, so the name is written into that copy to ask
             // CDGEnableMenu how it greys Delete for a name the palette lacks; 33 bytes lets
             // lstrcpynA copy "zulu" and its terminator.
             u = DialogOf(d);
             lstrcpynA(u.name, "zulu", 33);
             CDGEnableMenu(&u, popup, 0);
             EXPECT_EQ(MenuState(popup, UFCMD_DELETE) & MF_GRAYED, UINT(MF_GRAYED));
             // The strip now points at entry 2, to show that Delete follows the name, not the
             // strip's selection.
             SendDlgItemMessageA(d, UFILL_ID_STRIP, COLORCTRL_SELECT_ENTRY, 2, 0);
             // IDYES answers the question; with no entry named "zulu" the count stays at 3.
             g_answer = IDYES;
             Post(d, UFCMD_DELETE);
         },
         [&](HWND d) {
             std::vector<std::string> boxes = TakeBoxes();
             ASSERT_EQ(boxes.size(), 1u);
             EXPECT_EQ(boxes[0], "Delete zulu from palette?");
             EXPECT_EQ(PaletteCount(context_, COLOR_SOURCE_USER), 3);
             // Back to the renamed entry: its colour and name.
             SendDlgItemMessageA(d, UFILL_ID_STRIP, COLORCTRL_SELECT_ENTRY, 1, 0);
             // The strip's notification is sent by hand, as the strip would send it, so the dialog
             // takes entry 1's colour and name.
             SendMessageA(d, COLORCTRL_NOTIFY, UFILL_ID_STRIP, 0);
             EXPECT_EQ(ItemText(d, UFILL_ID_NAME), "bravo");
             g_answer = IDNO;
             // IDNO: the question is asked again (one box), and nothing is deleted.
             Post(d, UFCMD_DELETE);
         },
         [&](HWND d) {
             EXPECT_EQ(TakeBoxes().size(), 1u);
             EXPECT_EQ(PaletteCount(context_, COLOR_SOURCE_USER), 3);
             SetDlgItemTextA(d, UFILL_ID_NAME, "bravo");
             g_answer = IDYES;
             // With the name restored and IDYES, entry 1 goes, and "gamma" moves down to index 1.
             Post(d, UFCMD_DELETE);
         },
         [&](HWND d) {
             EXPECT_EQ(TakeBoxes(), std::vector<std::string>{"Delete bravo from palette?"});
             EXPECT_EQ(PaletteCount(context_, COLOR_SOURCE_USER), 2);
             EXPECT_EQ(PaletteFindColor(context_, COLOR_SOURCE_USER, &entries[1].colour, nullptr), -1);
             EXPECT_EQ(PaletteFindColor(context_, COLOR_SOURCE_USER, &entries[2].colour, nullptr), 1);
             // No PALETTE_MSG_NEW reaches the owner while the palette still has entries.
             EXPECT_EQ(OwnerMessages(PALETTE_MSG_NEW), 0);
             Post(d, IDCANCEL);
         }});

    // Deleting the last colour tells the context's owner of an empty palette.
    UsePalette("one.cpl", Palette(1, {"only"}));
    ColorSpec only = Palette(1)[0].colour;
    // Set before Run so the one question the single Delete raises is answered yes.
    g_answer = IDYES;
    Run(&only, {[&](HWND d) {
                    EXPECT_EQ(ItemText(d, UFILL_ID_NAME), "only");
                    Post(d, UFCMD_DELETE);
                },
                [&](HWND d) {
                    EXPECT_EQ(PaletteCount(context_, COLOR_SOURCE_USER), 0);
                    // Emptying the palette is the case that sends PALETTE_MSG_NEW to the owner.
                    EXPECT_EQ(OwnerMessages(PALETTE_MSG_NEW), 1);
                    Post(d, IDCANCEL);
                }});
}

TEST_F(UniformFillMenuTest, PaletteFileCommands)
{
    ColorSpec colour = ColorMakeRGB(1, 2, 3);
    // The file for Open Palette later: four entries, the first two named "o1" and "o2".
    WriteBytes(Custom("other.cpl"), CurrentCpl(Palette(4, {"o1", "o2"})));
    ASSERT_EQ(PaletteNew(context_, Custom("Untitled.cpl").c_str()), 1);
    // The owner's messages from PaletteNew are drained so later counts cover only the dialog's
    // work.
    owner_.Take();
    Run(&colour,
        {[&](HWND d) {
             // Save Palette on the untitled palette asks for a name; cancelled, nothing is saved.
             Post(d, UFCMD_SAVE_PALETTE);
             // Add Color is queued behind the cancelled save; it is one of the seven commands
             // counted in the notices at the end.
             Post(d, UFCMD_ADD_COLOR);
         },
         [&](HWND d) {
             EXPECT_EQ(g_fileTitles, std::vector<std::string>{"Save Palette As"});
             // INVALID_FILE_ATTRIBUTES means the file does not exist: the cancelled dialog saved
             // nothing.
             EXPECT_EQ(GetFileAttributesA(Custom("Untitled.cpl").c_str()), INVALID_FILE_ATTRIBUTES);
             g_fileTitles.clear();
             // Save As under a name: saved there, the caption follows.
             g_filePath = Custom("mine.cpl");
             Post(d, UFCMD_SAVE_AS);
         },
         [&](HWND d) {
             EXPECT_EQ(g_fileTitles, std::vector<std::string>{"Save Palette As"});
             EXPECT_NE(GetFileAttributesA(Custom("mine.cpl").c_str()), INVALID_FILE_ATTRIBUTES);
             EXPECT_EQ(ItemText(d, UFILL_ID_GROUP), "Custom palette - mine.cpl");
             g_fileTitles.clear();
             // Save Palette under a name of its own asks nothing.
             DeleteFileA(Custom("mine.cpl").c_str());
             Post(d, UFCMD_SAVE_PALETTE);
         },
         [&](HWND d) {
             EXPECT_TRUE(g_fileTitles.empty());
             EXPECT_NE(GetFileAttributesA(Custom("mine.cpl").c_str()), INVALID_FILE_ATTRIBUTES);
             // Open Palette.
             g_filePath = Custom("other.cpl");
             Post(d, UFCMD_OPEN_PALETTE);
         },
         [&](HWND d) {
             EXPECT_EQ(g_fileTitles, std::vector<std::string>{"Open Palette"});
             EXPECT_EQ(ItemText(d, UFILL_ID_GROUP), "Custom palette - other.cpl");
             EXPECT_EQ(PaletteCount(context_, COLOR_SOURCE_USER), 4);
             // An opened palette starts with its first entry selected in the strip.
             EXPECT_EQ(SendDlgItemMessageA(d, UFILL_ID_STRIP, COLORCTRL_GET_SELECTION, 0, 0), 0);
             g_fileTitles.clear();
             // Drained so the PALETTE_MSG_NEW count below covers New Palette alone.
             owner_.Take();
             // New Palette: empty, announced, saved under its name.
             g_filePath = Custom("fresh.cpl");
             Post(d, UFCMD_NEW_PALETTE);
         },
         [&](HWND d) {
             EXPECT_EQ(g_fileTitles, std::vector<std::string>{"New Palette"});
             EXPECT_EQ(PaletteCount(context_, COLOR_SOURCE_USER), 0);
             EXPECT_EQ(ItemText(d, UFILL_ID_GROUP), "Custom palette - fresh.cpl");
             EXPECT_NE(GetFileAttributesA(Custom("fresh.cpl").c_str()), INVALID_FILE_ATTRIBUTES);
             EXPECT_GE(OwnerMessages(PALETTE_MSG_NEW), 1);
             // The caption shows at most 24 characters of the file's name, in lower case.
             g_filePath = Custom("Bright-Colours-Of-Summer1.cpl");
             Post(d, UFCMD_SAVE_AS);
         },
         [&](HWND d) {
             EXPECT_EQ(ItemText(d, UFILL_ID_GROUP), "Custom palette - bright-colours-of-summer");
             // Each palette command told the parent: six of them and Add Color.
             EXPECT_EQ(Notices(d), 1 + 7);
             // Cleared so any file dialog that might still come up is cancelled.
             g_filePath.clear();
             Post(d, IDCANCEL);
         }});
}

TEST_F(UniformFillMenuTest, ContextMenusAndWhatsThis)
{
    ColorSpec colour = ColorMakeRGB(9, 8, 7);
    Run(&colour, {[&](HWND d) {
                      HWND control = GetDlgItem(d, UFILL_ID_CONTROL);
                      const POINT p = CentreOf(control);
                      // WM_CONTEXTMENU carries screen coordinates, which GetWindowRect also gives,
                      // so the control's centre stands for a right click on the colour control.
                      SendMessageA(d, WM_CONTEXTMENU, WPARAM(control), MAKELPARAM(p.x, p.y));
                      ASSERT_EQ(g_menus.size(), 1u);
                      EXPECT_EQ(g_menus[0],
                                "(125 - 165 162 124 161 123 164 163) - 132 111 - 115 (156 157 158 159 160) - 114");
                      // By keyboard over the strip: the palette menu with What's This?.
                      SendMessageA(d, WM_CONTEXTMENU, WPARAM(GetDlgItem(d, UFILL_ID_STRIP)), LPARAM(-1));
                      ASSERT_EQ(g_menus.size(), 2u);
                      EXPECT_EQ(g_menus[1], "146 147 - 148 149 150 151 - 114");
                      // Elsewhere: help at once.
                      HWND box = GetDlgItem(d, UFILL_ID_BOX1);
                      const POINT q = CentreOf(box);
                      // Over a number box no menu is tracked (the menu count stays at 2); the help
                      // viewer gets HELP_CONTEXTMENU straight away.
                      SendMessageA(d, WM_CONTEXTMENU, WPARAM(box), MAKELPARAM(q.x, q.y));
                      EXPECT_EQ(g_menus.size(), 2u);
                      ASSERT_EQ(g_helpCommands.size(), 1u);
                      EXPECT_EQ(g_helpCommands[0], UINT(HELP_CONTEXTMENU));
                      // The posted command reaches the help viewer as a second call with
                      // HELP_WM_HELP.
                      Post(d, UFCMD_WHATS_THIS);
                  },
                  [&](HWND d) {
                      ASSERT_EQ(g_helpCommands.size(), 2u);
                      EXPECT_EQ(g_helpCommands[1], UINT(HELP_WM_HELP));
                      Post(d, IDCANCEL);
                  }});
}

TEST_F(UniformFillMenuTest, SwapColorAndShowColorNames)
{
    ColorSpec colour = ColorMakeRGB(100, 110, 120);
    Run(&colour, {[&](HWND d) {
                      NumboxSetValue(d, UFILL_ID_BOX1, 33, kUnitNumber);
                      // Committing 33 into the first box makes the new colour differ from the one
                      // passed in, so the swap below has two distinct colours to exchange.
                      Send(d, UFILL_ID_BOX1, kNbxNotifyTaken);
                      Post(d, UFCMD_SWAP);
                  },
                  [&](HWND d) {
                      const ColorSpec now = NewColour(d);
                      ColorSpec rgb;
                      ASSERT_TRUE(ColorConvert(&rgb, COLOR_MODEL_RGB255, &now));
                      // After the swap the new colour converts back to the original 100, while the
                      // reference slot holds the edited colour, whose value differs.
                      EXPECT_EQ(rgb.c[2], 100);
                      ColorCtrlState* ref = ColorCtrlStateOf(GetDlgItem(d, UFILL_ID_REFERENCE));
                      ASSERT_NE(ref, nullptr);
                      ColorSpec was;
                      ASSERT_TRUE(ColorConvert(&was, COLOR_MODEL_RGB255, &ref->slots[0].color));
                      EXPECT_NE(was.c[2], 100);
                      // The palettes view shows the colour control as a strip with names off; each
                      // Show Names command toggles the flag, 0 to 1 and back to 0.
                      Post(d, UFILL_ID_PALETTES);
                  },
                  [&](HWND d) {
                      ColorCtrlState* s = ColorCtrlStateOf(GetDlgItem(d, UFILL_ID_CONTROL));
                      ASSERT_EQ(s->view, COLORCTRL_VIEW_STRIP);
                      EXPECT_EQ(s->strip.names, 0);
                      Post(d, UFCMD_SHOW_NAMES);
                  },
                  [&](HWND d) {
                      EXPECT_EQ(ColorCtrlStateOf(GetDlgItem(d, UFILL_ID_CONTROL))->strip.names, 1);
                      Post(d, UFCMD_SHOW_NAMES);
                  },
                  [&](HWND d) {
                      EXPECT_EQ(ColorCtrlStateOf(GetDlgItem(d, UFILL_ID_CONTROL))->strip.names, 0);
                      Post(d, IDCANCEL);
                  }});
}

TEST_F(UniformFillMenuTest, BlenderCornersDropsAndAddAll)
{
    ColorSpec colour = ColorMakeRGB(12, 34, 56);
    // 2400 entries leave room for 606 more below the full 3006, fewer than a 25 x 25 grid needs.
    UsePalette("many.cpl", Palette(2400));
    Run(&colour,
        {[&](HWND d) { Post(d, UFILL_ID_BLENDER); },
         [&](HWND d) {
             const ColorSpec before = CornerColour(d, 2);
             // Beside the corners nothing changes there.
             const POINT ok = CentreOf(GetDlgItem(d, IDOK));
             // COLORCTRL_DROP takes screen x in wParam and y in lParam; the OK button's centre
             // lies on no corner, so corner 2 is unchanged.
             SendMessageA(d, COLORCTRL_DROP, WPARAM(ok.x), LPARAM(ok.y));
             const ColorSpec still = CornerColour(d, 2);
             EXPECT_TRUE(ColorEqual(&before, &still));
             // On corner 46 it becomes the top-right corner.
             const POINT p = CentreOf(GetDlgItem(d, 46));
             // A drop over dialog item 46 sets corner 2 to the dialog's new colour.
             SendMessageA(d, COLORCTRL_DROP, WPARAM(p.x), LPARAM(p.y));
             const ColorSpec now = CornerColour(d, 2);
             const ColorSpec current = NewColour(d);
             EXPECT_TRUE(ColorEqual(&now, &current));
             // Auto-Blend: on, shown pushed; again: off.
             Send(d, UFILL_ID_AUTO_BLEND, BN_CLICKED);
             int32_t on = 0;
             SendDlgItemMessageA(d, UFILL_ID_CONTROL, COLORCTRL_GET_AUTO_BLEND, 0, reinterpret_cast<LPARAM>(&on));
             EXPECT_NE(on, 0);
             EXPECT_NE(SendDlgItemMessageA(d, UFILL_ID_AUTO_BLEND, BM_GETSTATE, 0, 0) & BST_PUSHED, 0);
             Send(d, UFILL_ID_AUTO_BLEND, BN_CLICKED);
             SendDlgItemMessageA(d, UFILL_ID_CONTROL, COLORCTRL_GET_AUTO_BLEND, 0, reinterpret_cast<LPARAM>(&on));
             EXPECT_EQ(on, 0);
             EXPECT_EQ(SendDlgItemMessageA(d, UFILL_ID_AUTO_BLEND, BM_GETSTATE, 0, 0) & BST_PUSHED, 0);
             // 25 x 25 over 2400 colours is 19 too many.
             Post(d, UFCMD_GRID_LAST);
             // 2400 + 625 = 3025, which is 3006 + 19, so the box reports 19 too many and the
             // palette stays at 2400.
             Post(d, UFCMD_ADD_GRID);
         },
         [&](HWND d) {
             const std::vector<std::string> boxes = TakeBoxes();
             ASSERT_EQ(boxes.size(), 1u);
             EXPECT_NE(boxes[0].find("exceeded by 19 colors"), std::string::npos) << boxes[0];
             EXPECT_EQ(PaletteCount(context_, COLOR_SOURCE_USER), 2400);
             Post(d, IDCANCEL);
         }});
    // A grid that fills the palette exactly is added.
    UsePalette("fits.cpl", Palette(3006 - 625));
    Run(&colour, {[&](HWND d) { Post(d, UFILL_ID_BLENDER); },
                  [&](HWND d) {
                      Post(d, UFCMD_GRID_LAST);
                      Post(d, UFCMD_ADD_GRID);
                  },
                  [&](HWND d) {
                      EXPECT_TRUE(TakeBoxes().empty());
                      EXPECT_EQ(PaletteCount(context_, COLOR_SOURCE_USER), 3006);
                      Post(d, IDCANCEL);
                  }});
}

TEST_F(UniformFillMenuTest, ACornerDropDownOpensANestedDialogWhoseColourBecomesTheCorner)
{
    ColorSpec colour = ColorMakeRGB(200, 100, 50);
    const int result = Run(
        &colour, {[&](HWND d) { Post(d, UFILL_ID_BLENDER); },
                  [&](HWND d) {
                      // Only the outer dialog is open before the drop-down opens a nested one.
                      EXPECT_EQ(CDGOpenCount(context_), 1);
                      // The WM_COMMAND is posted as item 46 would post it, with its handle in
                      // lParam and kDropNotifyOthers as the code; the nested dialog it opens
                      // receives the next steps.
                      PostMessageA(d, WM_COMMAND, MAKEWPARAM(46, kDropNotifyOthers), LPARAM(GetDlgItem(d, 46)));
                  },
                  [&](HWND inner) {
                      EXPECT_EQ(CDGOpenCount(context_), 2);
                      // The nested dialog is opened with an empty caption.
                      EXPECT_EQ(Caption(inner), "");
                      Post(inner, UFILL_ID_MODELS);
                  },
                  [&](HWND inner) {
                      Choose(inner, UFILL_ID_COMBO, "RGB");
                      NumboxSetValue(inner, UFILL_ID_BOX1, 1, kUnitNumber);
                      NumboxSetValue(inner, UFILL_ID_BOX2, 2, kUnitNumber);
                      NumboxSetValue(inner, UFILL_ID_BOX3, 3, kUnitNumber);
                      // Only the third box gets the commit notice; the expected corner shows that
                      // all three values were taken.
                      Send(inner, UFILL_ID_BOX3, kNbxNotifyTaken);
                      Post(inner, IDOK);
                  },
                  [&](HWND d) {
                      // Closing the inner dialog with OK brings the count back to 1, and its
                      // colour lands in corner 2.
                      EXPECT_EQ(CDGOpenCount(context_), 1);
                      ColorSpec rgb;
                      const ColorSpec corner = CornerColour(d, 2);
                      ASSERT_TRUE(ColorConvert(&rgb, COLOR_MODEL_RGB255, &corner));
                      // In the converted spec c[2], c[1] and c[0] hold the values entered in boxes
                      // 1, 2 and 3.
                      EXPECT_EQ(rgb.c[2], 1);
                      EXPECT_EQ(rgb.c[1], 2);
                      EXPECT_EQ(rgb.c[0], 3);
                      Post(d, IDCANCEL);
                  }});
    // The outer dialog was cancelled, so the result is 0, and no dialog of the context stays open.
    EXPECT_EQ(result, 0);
    EXPECT_EQ(CDGOpenCount(context_), 0);
}

TEST_F(UniformFillMenuTest, MixingAreaButtonsKindsBitmapsAndItsFile)
{
    ColorSpec colour = ColorMakeRGB(255, 0, 0);
    const std::string canvas = Custom("pntarea.bmp");
    // Removed so the checks after Run see a canvas written by this run.
    DeleteFileA(canvas.c_str());
    const int result = Run(
        &colour,
        {[&](HWND d) { Post(d, UFILL_ID_MIXER); },
         [&](HWND d) {
             HWND slider = GetDlgItem(d, UFILL_ID_SLIDER);
             EXPECT_TRUE(IsWindowVisible(slider));
             // The slider shows but stays disabled until Paint mode is chosen.
             EXPECT_FALSE(IsWindowEnabled(slider));
             // BM_SETSTATE TRUE then FALSE presses and releases the Paint button, which is how it
             // is taken here; Paint mode enables the slider.
             SendDlgItemMessageA(d, UFILL_ID_PAINT, BM_SETSTATE, TRUE, 0);
             SendDlgItemMessageA(d, UFILL_ID_PAINT, BM_SETSTATE, FALSE, 0);
         },
         [&](HWND d) {
             EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d, UFILL_ID_SLIDER)));
             EXPECT_EQ(SendDlgItemMessageA(d, UFILL_ID_PAINT_AREA, PAINTAREA_GET_MODE, 0, 0), PAINTAREA_MODE_PAINT);
             // Pressing and releasing Pick switches the area to pick mode, which disables the
             // slider again.
             SendDlgItemMessageA(d, UFILL_ID_PICK, BM_SETSTATE, TRUE, 0);
             SendDlgItemMessageA(d, UFILL_ID_PICK, BM_SETSTATE, FALSE, 0);
         },
         [&](HWND d) {
             EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, UFILL_ID_SLIDER)));
             EXPECT_EQ(SendDlgItemMessageA(d, UFILL_ID_PAINT_AREA, PAINTAREA_GET_MODE, 0, 0), PAINTAREA_MODE_PICK);
             // The CMYK blend kind turns the canvas to CMYK pixels; RGB turns it back.
             PaintAreaState* area = PaintAreaStateOf(GetDlgItem(d, UFILL_ID_PAINT_AREA));
             ASSERT_NE(area, nullptr);
             EXPECT_EQ(area->image->type, IMAGE_RGB);
             // Choosing a blend kind in the combo converts the canvas image type on the spot; the
             // same area pointer is read after each choice.
             Choose(d, UFILL_ID_COMBO, "CMYK");
             EXPECT_EQ(area->image->type, IMAGE_CMYK);
             Choose(d, UFILL_ID_COMBO, "RGB");
             EXPECT_EQ(area->image->type, IMAGE_RGB);
             // A colour picked in the area becomes the new colour.
             const ColorSpec green = ColorMakeRGB(0, 200, 0);
             PaintAreaSetColor(d, UFILL_ID_PAINT_AREA, &green);
             // PAINTAREA_PICKED sent to the dialog makes it take the area's colour as an RGB255
             // new colour.
             SendMessageA(d, PAINTAREA_PICKED, 0, 0);
             const ColorSpec now = NewColour(d);
             EXPECT_EQ(now.model, COLOR_MODEL_RGB255);
             EXPECT_EQ(now.c[1], 200);
             // Save Bitmap through the file dialog, then Clear Bitmap.
             SendDlgItemMessageA(d, UFILL_ID_PAINT_AREA, PAINTAREA_FILL, 0, reinterpret_cast<LPARAM>(&green));
             g_filePath = Custom("saved.bmp");
             Post(d, UFCMD_SAVE_BITMAP);
             // Queued after the save, so the file keeps the green canvas while the area turns
             // white.
             Post(d, UFCMD_CLEAR_BITMAP);
         },
         [&](HWND d) {
             EXPECT_EQ(g_fileTitles, std::vector<std::string>{"Save Mixing Area File As"});
             EXPECT_EQ(FirstPixel(Custom("saved.bmp")), (std::vector<int>{0, 200, 0}));
             // Load Bitmap brings the green canvas back.
             g_fileTitles.clear();
             // g_filePath still names saved.bmp, so loading brings the green canvas back over the
             // cleared one.
             Post(d, UFCMD_LOAD_BITMAP);
         },
         [&](HWND d) {
             EXPECT_EQ(g_fileTitles, std::vector<std::string>{"Load Mixing Area File"});
             Post(d, IDCANCEL);
         }});
    EXPECT_EQ(result, 0);
    // Cancel still writes the canvas to the custom folder's "pntarea.bmp".
    EXPECT_EQ(FirstPixel(canvas), (std::vector<int>{0, 200, 0}));
    const std::string stored = [&] {
        char text[300] = "";
        // Reads Configuration/PaintArea from the host ini; the empty default makes a missing key
        // fail the comparison with the canvas path.
        GetPrivateProfileStringA("Configuration", "PaintArea", "", text, sizeof text, hostIni_.c_str());
        return std::string(text);
    }();
    EXPECT_EQ(stored, canvas);

    // Clear Bitmap gives a white canvas, kept on OK.
    Run(&colour, {[&](HWND d) { Post(d, UFILL_ID_MIXER); },
                  [&](HWND d) { Post(d, UFCMD_CLEAR_BITMAP); },
                  [&](HWND d) { Post(d, IDOK); }});
    // Clear then OK writes a white canvas, three 255 bytes, over the green one.
    EXPECT_EQ(FirstPixel(canvas), (std::vector<int>{255, 255, 255}));
}

TEST_F(UniformFillMenuTest, PostScriptOptionsAndAddColorGreying)
{
    // The record's first byte is 1 and the rest are zero; after PostScript Options is cancelled it
    // must still read 1.
    uint8_t record[UFILL_POSTSCRIPT_BYTES] = {1, 0, 0, 0};
    for (const bool withRecord : {true, false}) {
        // The Pantone ink opens in the strip view, as the first step checks.
        ColorSpec ink = Pantone(185, 100);
        std::vector<Step> steps = {[&](HWND d) {
            EXPECT_EQ(ControlView(d), COLORCTRL_VIEW_STRIP);
            UfDialog u = DialogOf(d);
            HMENU menu = CDGBuildOptionsMenu(&u, 0);
            // Without a record the PostScript item is greyed, not absent as in the first test;
            // Show Names stays enabled in the strip view.
            EXPECT_EQ(MenuState(menu, UFCMD_POSTSCRIPT) & MF_GRAYED, withRecord ? 0u : UINT(MF_GRAYED));
            EXPECT_EQ(MenuState(menu, UFCMD_SHOW_NAMES) & MF_GRAYED, 0u);
            // With a record PostScript Options opens on it; without one the command changes
            // nothing. Either way the parent is told.
            Post(d, UFCMD_POSTSCRIPT);
        }};
        // Steps are consumed in order, so the PostScript Options dialog's step is added only on
        // the pass where that dialog opens.
        if (withRecord)
            steps.push_back([](HWND ps) {
                EXPECT_EQ(Caption(ps), "PostScript Options");
                Post(ps, IDCANCEL);
            });
        // Measure command number two opens a dialog captioned "Connection", whose step cancels it.
        steps.push_back([](HWND d) { Post(d, UFCMD_MEASURE_NONE + 2); });
        steps.push_back([](HWND connection) {
            EXPECT_EQ(Caption(connection), "Connection");
            Post(connection, IDCANCEL);
        });
        steps.push_back([&](HWND d) {
            EXPECT_EQ(Notices(d), 2);   // set-up and PostScript Options; Measure From tells nothing
            Post(d, IDOK);
        });
        const int result = RunWithSteps(
            steps, [&] { return CDGUniformFill(context_, window_, "Ink", &ink, withRecord ? record : nullptr, 0); });
        EXPECT_EQ(result, 1);
        EXPECT_EQ(record[0], 1);
        // Cleared so the second pass counts its notices from zero.
        g_ownerNotices.clear();
    }
    // The colour held in the custom palette under its name cannot be added again.
    ColorSpec first = ColorMakeRGB(90, 90, 90);
    first.source = COLOR_SOURCE_USER;
    UsePalette("grey.cpl", {{first, "first"}});
    Run(&first, {[&](HWND d) {
            EXPECT_EQ(ItemText(d, UFILL_ID_NAME), "first");
            UfDialog u = DialogOf(d);
            HMENU menu = CDGBuildOptionsMenu(&u, 0);
            // The name box shows the palette's name for this colour, so Add Color is greyed.
            EXPECT_EQ(MenuState(menu, UFCMD_ADD_COLOR) & MF_GRAYED, UINT(MF_GRAYED));
            SetDlgItemTextA(d, UFILL_ID_NAME, "another");
            Send(d, UFILL_ID_COLOR_OPTIONS, BN_CLICKED);
            u = DialogOf(d);
            // The menu the button built at the click is read through u.optionsMenu; with a name
            // the palette does not hold, Add Color is enabled again.
            EXPECT_EQ(MenuState(*u.optionsMenu, UFCMD_ADD_COLOR) & MF_GRAYED, 0u);
            Post(d, IDCANCEL);
        }});
}

TEST_F(UniformFillMenuTest, StyleModeShowsTheColourNameInItsLabelAndReturnsTheStyleName)
{
    ColorSpec first = ColorMakeRGB(90, 90, 90);
    first.source = COLOR_SOURCE_USER;
    UsePalette("grey.cpl", {{first, "first"}});
    // Style name in and out: the dialog shows it in the name box and writes the edited text back
    // here on OK.
    char name[33] = "Heading";
    ColorSpec colour = first;
    const int result = RunWithSteps(
        {[&](HWND d) {
             EXPECT_TRUE(IsWindowVisible(GetDlgItem(d, UFILL_ID_STYLE_NAME)));
             EXPECT_FALSE(IsWindowVisible(GetDlgItem(d, UFILL_ID_NAME_LABEL)));
             // The style label shows the palette name of the colour, while the name box holds the
             // style name passed in.
             EXPECT_EQ(ItemText(d, UFILL_ID_STYLE_NAME), "Color Name - first");
             EXPECT_EQ(ItemText(d, UFILL_ID_NAME), "Heading");
             // The name commands read the colour's name from the label.
             UfDialog u = DialogOf(d);
             HMENU popup = GetSubMenu(u.paletteMenu, 0);
             CDGEnableMenu(&u, popup, 0);
             // Delete is enabled although the name box holds "Heading", since the colour's name is
             // taken from the label.
             EXPECT_EQ(MenuState(popup, UFCMD_DELETE) & MF_GRAYED, 0u);
             SetDlgItemTextA(d, UFILL_ID_NAME, "Body");
             Post(d, IDOK);
         }},
        [&] { return CDGEditColor(context_, window_, "Style", &colour, nullptr, 0, 0, 1, name); });
    EXPECT_EQ(result, 1);
    // OK returns 1 and copies the edited name box into the caller's buffer.
    EXPECT_STREQ(name, "Body");
}

// A model view drawn on another model's wheel (RGB on the HSB wheel): when the control reports the
// colour, the name of the custom-palette colour stays, so Delete stays offered.
TEST_F(UniformFillMenuTest, TheNameStaysWhenTheWheelReportsTheColourInItsOwnModel)
{
    std::vector<CplEntry> entries;
    const int rgb[3][3] = {{200, 40, 40}, {30, 160, 90}, {250, 200, 10}};
    const char* names[3] = {"brick", "fern", "amber"};
    // Three saturated colours, so the HSB wheel shows them in a model other than their own.
    for (int i = 0; i < 3; ++i) {
        ColorSpec c = ColorMakeRGB(rgb[i][0], rgb[i][1], rgb[i][2]);
        c.source = COLOR_SOURCE_USER;
        entries.push_back({c, names[i]});
    }
    UsePalette("named.cpl", entries);
    for (int i = 0; i < 3; ++i) {
        ColorSpec colour = entries[size_t(i)].colour;
        Run(&colour, {[&](HWND d) {
                          EXPECT_EQ(ItemText(d, UFILL_ID_NAME), names[i]);
                          // The control's notification is sent as the wheel would send it; the
                          // name must survive the colour coming back as RGB255.
                          SendMessageA(d, COLORCTRL_NOTIFY, UFILL_ID_CONTROL, 0);
                          EXPECT_EQ(ItemText(d, UFILL_ID_NAME), names[i]);
                          EXPECT_EQ(NewColour(d).model, COLOR_MODEL_RGB255);
                          Post(d, IDCANCEL);
                      }});
    }
}
