// The Uniform Fill dialog's menus and search without a window: the Color Options menu for each
// kind of view, the wheel-kind and brush commands, the search's matching of names and the room a
// blend grid needs in the custom palette.
#include "ufill_menus.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The menu as text: commands by number, "-" a separator, "<text id>( ... )" a submenu.
std::string Render(int viewCode, int controlView, int wheel, int withHelp)
{
    // UF_MENU_MAX_ITEMS slots hold the longest menu the cases ask for; the EXPECT_LE fails a test
    // whose menu would not fit.
    UfMenuItem items[UF_MENU_MAX_ITEMS];
    const int n = UfOptionsMenuItems(viewCode, controlView, wheel, withHelp, items, UF_MENU_MAX_ITEMS);
    EXPECT_LE(n, UF_MENU_MAX_ITEMS);
    std::string out;
    // The count is the whole menu's even when the list is shorter, so it is bounded by the array
    // too and never read past its end.
    for (int i = 0; i < n && i < UF_MENU_MAX_ITEMS; ++i) {
        if (!out.empty()) out += ' ';
        switch (items[i].kind) {
        case UF_MENU_ITEM: out += std::to_string(items[i].id); break;
        case UF_MENU_SEPARATOR: out += "-"; break;
        case UF_MENU_POPUP: out += std::to_string(items[i].text) + "("; break;
        case UF_MENU_END_POPUP: out += ")"; break;
        // An unknown kind shows as "?" so the string comparison fails visibly instead of dropping
        // the item.
        default: out += "?"; break;
        }
    }
    return out;
}

// The trailing space lets kWheels be glued straight onto kBase, as in "... ) - 132 ...".
const std::string kWheels = "14638( 125 - 165 162 124 161 123 164 163 ) - ";
const std::string kBase = "132 111 - 115 14615( 156 157 158 159 160 )";

struct NameList {
    std::vector<std::string> names;
};

// The name source handed to UfSearchNames: it copies the name at index into a buffer of size
// bytes, and lstrcpynA truncates and terminates it; index is used unchecked, on the understanding
// that the search asks only for indices below the count it was given.
int NameAt(void* user, int index, char* name, int size)
{
    const NameList* list = static_cast<const NameList*>(user);
    lstrcpynA(name, list->names[size_t(index)].c_str(), size);
    return 1;
}

int Find(std::vector<std::string> names, const char* text, int start = -1)
{
    NameList list{std::move(names)};
    // The count passed is the list's size, which keeps NameAt's indices within the vector.
    return UfSearchNames(text, int(list.names.size()), start, NameAt, &list);
}

}  // namespace

TEST(UfillMenus, OptionsMenuPerView)
{
    const struct {
        const char* what;
        int viewCode, controlView, wheel, help;
        std::string menu;
    } cases[] = {
        {"RGB on the HSB wheel", UFILL_VIEW_RGB, 3, 3, 0, kWheels + kBase},
        {"CMYK on its own wheel kind", UFILL_VIEW_CMYK, 5, 5, 0, kWheels + kBase},
        {"a model view whose control is not the wheel in use", UFILL_VIEW_GREY, 6, 3, 0, kBase},
        {"registration", UFILL_VIEW_REGISTRATION, 14, 3, 0, kBase},
        {"a named palette", UFILL_VIEW_TRUMATCH, 4, 3, 0, kBase + " 127 126"},
        {"PANTONE", UFILL_VIEW_PANTONE, 4, 3, 0, kBase + " 127 126"},
        {"the user inks", UFILL_VIEW_USERINKS, 4, 3, 0, kBase + " 127 113 126"},
        {"the mixing area", UFILL_VIEW_MIXING_AREA, 12, 3, 0,
         kBase + " - 14634( 128 129 130 ) 14401( 153 154 155 ) - 120 121 122"},
        {"the blender", UFILL_VIEW_BLEND, 13, 3, 0,
         kBase + " - 131 14647( 135 136 137 138 139 140 141 142 143 144 145 )"},
        {"context menu over a wheel", UFILL_VIEW_HSB, 20, 20, 1, kWheels + kBase + " - 114"},
        {"context menu over the mixing area", UFILL_VIEW_MIXING_AREA, 12, 3, 1,
         kBase + " - 14634( 128 129 130 ) 14401( 153 154 155 ) - 120 121 122 - 114"},
        {"context menu over a palette", UFILL_VIEW_DIC, 4, 3, 1, kBase + " 127 126 - 114"},
    };
    // Each case compares the whole rendered menu, so an added, dropped or moved item fails it; the
    // cases show the wheel submenu only where the control view equals the wheel kind in use, and
    // the trailing 114 only when help is asked for.
    for (const auto& k : cases) EXPECT_EQ(Render(k.viewCode, k.controlView, k.wheel, k.help), k.menu) << k.what;
}

TEST(UfillMenus, GridSizeLabelsAndATooSmallList)
{
    UfMenuItem items[UF_MENU_MAX_ITEMS];
    const int n = UfOptionsMenuItems(UFILL_VIEW_BLEND, 13, 3, 0, items, UF_MENU_MAX_ITEMS);
    std::vector<std::string> labels;
    for (int i = 0; i < n; ++i)
        if (items[i].id >= UFCMD_GRID_FIRST && items[i].id <= UFCMD_GRID_LAST) {
            EXPECT_EQ(items[i].text, 0u);
            labels.push_back(items[i].label);
        }
    const std::vector<std::string> expected = {"3x3", "4x4", "5x5", "6x6", "7x7", "8x8",
                                               "9x9", "10x10", "11x11", "12x12", "25x25"};
    EXPECT_EQ(labels, expected);
    // A short list is filled as far as it goes; the count is the whole menu's.
    UfMenuItem few[3];
    // With three slots the call still returns the full count and fills the first items; the
    // blender's menu has no wheel submenu, so the first is the add-colour command.
    EXPECT_EQ(UfOptionsMenuItems(UFILL_VIEW_BLEND, 13, 3, 0, few, 3), n);
    EXPECT_EQ(few[0].id, unsigned(UFCMD_ADD_COLOR));
    // A null list of size 0 only asks for the count.
    EXPECT_EQ(UfOptionsMenuItems(UFILL_VIEW_BLEND, 13, 3, 0, nullptr, 0), n);
}

TEST(UfillMenus, WheelAndBrushCommands)
{
    // Each pair is a command and its wheel kind, checked in both directions; 167 maps even though
    // no menu above lists it.
    const int wheels[][2] = {{123, 5}, {124, 1}, {125, 3}, {161, 2}, {162, 20}, {163, 9}, {164, 7}, {165, 18}, {167, 19}};
    for (const auto& w : wheels) {
        EXPECT_EQ(UfWheelOfCommand(w[0]), w[1]) << w[0];
        EXPECT_EQ(UfCommandOfWheel(w[1]), w[0]) << w[1];
    }
    // Misses differ by direction: a non-wheel command gives -1, a wheel kind without a command
    // gives 0.
    EXPECT_EQ(UfWheelOfCommand(126), -1);
    EXPECT_EQ(UfCommandOfWheel(4), 0);
    // Size commands and type commands share one lookup; 155 gives type 0, which is why a non-brush
    // command must give -1 rather than 0.
    const int brushes[][2] = {{128, 10}, {129, 25}, {130, 40}, {153, 100}, {154, 50}, {155, 0}};
    for (const auto& b : brushes) EXPECT_EQ(UfBrushOfCommand(b[0]), b[1]) << b[0];
    EXPECT_EQ(UfBrushOfCommand(131), -1);
    EXPECT_EQ(UfBrushSizeCommand(25), 129);
    // Only sizes that have a command map; 30 falls between 25 and 40 and gives 0.
    EXPECT_EQ(UfBrushSizeCommand(30), 0);
    EXPECT_EQ(UfBrushTypeCommand(0), 155);
    EXPECT_EQ(UfBrushTypeCommand(75), 0);
}

TEST(UfillMenus, SearchFindsNames)
{
    const struct {
        const char* what;
        std::vector<std::string> names;
        const char* text;
        int start, found;
    } cases[] = {
        {"any case, first match", {"Blue", "dark RED", "Red"}, "red", -1, 1},
        {"a number passes over a longer number", {"PANTONE 1185 CV", "PANTONE 1853 CV", "PANTONE 185 CV"}, "185", -1, 1},
        {"the first in palette order", {"PANTONE 1185 CV", "PANTONE 185 CV", "PANTONE 1853 CV"}, "185", -1, 1},
        {"at the very start", {"11850", "185"}, "185", -1, 1},
        {"found only inside longer numbers: the last such", {"PANTONE 1185 CV", "X", "PANTONE 2185 CV"}, "185", 0, 2},
        {"nothing: where it stood", {"Blue", "Green"}, "red", 1, 1},
        {"empty text: where it stood", {"Blue"}, "", 0, 0},
        {"hyphens of the name are ignored", {"Blue", "Yellow-Warm"}, "lowwa", -1, 1},
        {"unless the text has one", {"YellowWarm", "Yellow-Warm"}, "w-w", -1, 1},
        {"a number after the hyphens go", {"PANTONE 11-85", "PANTONE 1-85"}, "185", -1, 1},
    };
    for (const auto& k : cases) EXPECT_EQ(Find(k.names, k.text, k.start), k.found) << k.what;
    // Grades: 2 when the text sits right after a digit, 1 for a plain hit, 0 for none. The search
    // takes the first grade-1 name, else the last grade-2 one, else returns start unchanged;
    // hyphens are dropped before grading, so "11-85" grades as "1185".
    EXPECT_EQ(UfSearchTest("PANTONE 1185 CV", "185"), 2);
    EXPECT_EQ(UfSearchTest("PANTONE 185 CV", "185"), 1);
    EXPECT_EQ(UfSearchTest("PANTONE 186 CV", "185"), 0);
}

TEST(UfillMenus, GridRoomInTheCustomPalette)
{
    // The cases fit rows*cols plus entries in use minus 3006: 625+2400 gives 19, 625+2381 gives 0,
    // and a 6x6 grid in an empty palette gives a negative number meaning spare room.
    EXPECT_EQ(UfGridExcess(25, 25, 2400), 19);
    EXPECT_EQ(UfGridExcess(25, 25, 2381), 0);   // fills the palette exactly: it fits
    EXPECT_EQ(UfGridExcess(6, 6, 0), 36 - 3006);
}
