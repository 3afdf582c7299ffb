// The palette store of a context: named palettes from the data folder, the custom palette read
// from .cpl, .pal and .ipl files and written back, editing with its announcements, and the
// search of palettes by colour and name.
#include "palstore_fixture.h"

#include "clrinks.h"
#include "palmain.h"

#include <cstring>

namespace {

// Copies the stored name into a std::string so names compare with ==.
std::string Name(const PaletteEntry& e) { return e.name; }

// Compares the whole ColorSpec byte for byte, so the source and every value must match, not just
// the colour.
bool Same(const ColorSpec& a, const ColorSpec& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

std::string Shown(ColourContext* c, int t, int index, ColorSpec* colour = nullptr)
{
    char name[PALETTE_NAME_MAX] = "?";
    ColorSpec ignored;
    // A failed lookup, such as index 3 of a three-entry palette or index -1, gives "(none)". The
    // colour is optional and falls back to a scratch spec.
    if (!PaletteGetEntry(c, t, index, colour ? colour : &ignored, name)) return "(none)";
    return name;
}

// A custom palette of n entries: CMYK (i % 101, i / 101, 0, 0) named "c<i>".
std::vector<CplEntry> ManyEntries(int n)
{
    std::vector<CplEntry> e;
    // Cyan cycles through 0..100 and magenta counts the wraps: i = 205 gives CMYK (3, 2, 0, 0)
    // named "c205".
    for (int i = 0; i < n; ++i) e.push_back({Cmyk(i % 101, i / 101, 0, 0), "c" + std::to_string(i)});
    return e;
}

}  // namespace

TEST_F(PaletteStoreTest, OlderCatalogueFilesLoseTheirPrefixAndTheDisplayNamePutsItBack)
{
    // Two names carry the TRUMATCH prefix, with one and with four spaces after it, and one name
    // has no prefix.
    WriteBytes(Data("trumatch.cpl"), OlderCpl({{Cmyk(10, 0, 0, 0), "TRUMATCH 12-a"},
                                               {Cmyk(20, 0, 0, 0), "TRUMATCH    4-b1"},
                                               {Cmyk(30, 0, 0, 0), "Plain"}}));
    WriteBytes(Data("pantone.cpl"), CurrentCpl({{Cmyk(1, 1, 1, 1), "x"}}, -1, 0x1234));
    ColourContext* c = Context();

    ASSERT_EQ(PaletteCount(c, COLOR_SOURCE_TRUMATCH), 3);
    const std::vector<PaletteEntry> e = EntriesOf(c, COLOR_SOURCE_TRUMATCH);
    ASSERT_EQ(e.size(), 3u);
    // Stored names lose the prefix and the spaces after it.
    EXPECT_EQ(Name(e[0]), "12-a");
    EXPECT_EQ(Name(e[1]), "4-b1");
    EXPECT_EQ(Name(e[2]), "Plain");
    ColorSpec colour;
    // The display name puts the prefix back with a single space, and the colour's source is set to
    // the palette type.
    EXPECT_EQ(Shown(c, COLOR_SOURCE_TRUMATCH, 0, &colour), "TRUMATCH 12-a");
    EXPECT_EQ(colour.source, COLOR_SOURCE_TRUMATCH);
    EXPECT_EQ(colour.c[0], 10);
    EXPECT_EQ(Shown(c, COLOR_SOURCE_TRUMATCH, 3), "(none)");
    EXPECT_EQ(Shown(c, COLOR_SOURCE_TRUMATCH, -1), "(none)");
    EXPECT_TRUE(Boxes().empty());

    // Another magic: an empty palette, no message; the TRUMATCH palette made way for it.
    EXPECT_EQ(PaletteCount(c, COLOR_SOURCE_PANTONE_PROCESS), 0);
    // Counting the PANTONE process palette loaded it into the named slot in place of TRUMATCH.
    EXPECT_EQ(c->named.paletteType, uint32_t(COLOR_SOURCE_PANTONE_PROCESS));
    EXPECT_TRUE(Boxes().empty());

    // A missing file is reported and leaves an empty, usable palette of the type asked for.
    EXPECT_EQ(PaletteLoad(c, COLOR_SOURCE_TOYO, nullptr), 0);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Error Opening " + Data("toyo.cpl") + " file."});
    EXPECT_EQ(c->named.paletteType, uint32_t(COLOR_SOURCE_TOYO));
    EXPECT_EQ(c->named.count, 0);
    EXPECT_NE(PaletteLock(c, COLOR_SOURCE_CUSTOM_FIXED), nullptr);
    PaletteUnlock(c, COLOR_SOURCE_CUSTOM_FIXED);
    // Types 0 and 17 count as empty.
    EXPECT_EQ(PaletteCount(c, 0), 0);
    EXPECT_EQ(PaletteCount(c, 17), 0);
}

TEST_F(PaletteStoreTest, TheMessagesOfPaletteFilesAreTaskModalWarnings)
{
    Context();
    PaletteFileMessage(PALETTE_FILE_OPENING, "a.cpl");
    PaletteFileMessage(PALETTE_FILE_READING, "b.cpl");
    PaletteFileMessage(PALETTE_FILE_WRITING, "c.cpl");
    // The unknown code 7 gets the Writing text.
    PaletteFileMessage(7, "d.cpl");
    const std::vector<Box> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 4u);
    const char* texts[] = {"Error Opening a.cpl file.", "Error Reading b.cpl file.", "Error Writing c.cpl file.",
                           "Error Writing d.cpl file."};
    for (size_t i = 0; i < boxes.size(); ++i) {
        EXPECT_EQ(boxes[i].text, texts[i]);
        EXPECT_EQ(boxes[i].caption, "Quendal Color Manager");
        EXPECT_EQ(boxes[i].owner, nullptr);
        EXPECT_EQ(boxes[i].type & MB_TASKMODAL, UINT(MB_TASKMODAL));
        EXPECT_EQ(boxes[i].type & MB_ICONWARNING, UINT(MB_ICONWARNING));
    }
}

TEST_F(PaletteStoreTest, ProcessPaletteFilesGiveCmykPercentColours)
{
    // Only Sky and Grass are kept: 120 is held to 100 and -5 comes back as 5, and commas between
    // values are accepted. The line of three values, the blank quoted name and the unquoted name
    // are dropped.
    WriteBytes(Custom("process.pal"), Text("\"Sky\" 120 30 0 -5\r\n"
                                           "\"Three\" 1 2 3\r\n"
                                           "\"   \" 1 2 3 4\r\n"
                                           "no name 1 2 3 4\r\n"
                                           "\"Grass\" 50, 0, 100, 10\n"));
    ColourContext* c = Context();
    EXPECT_EQ(PaletteOpenAs(c, Custom("process.pal").c_str(), PALETTE_KIND_PAL), 1);
    // Opening sets touched but leaves modified at 0, since nothing was edited.
    EXPECT_EQ(c->custom.loadResult, 1u);
    const std::vector<PaletteEntry> e = EntriesOf(c, COLOR_SOURCE_USER);
    ASSERT_EQ(e.size(), 2u);
    EXPECT_TRUE(Same(e[0].color, Cmyk(100, 30, 0, 5)));
    EXPECT_EQ(Name(e[0]), "Sky");
    EXPECT_TRUE(Same(e[1].color, Cmyk(50, 0, 100, 10)));
    EXPECT_EQ(c->custom.path, Custom("process.pal"));
    EXPECT_EQ(c->custom.touched, 1u);
    EXPECT_EQ(c->custom.modified, 0);
    EXPECT_TRUE(Boxes().empty());

    // The same file by its extension, through PaletteLoad.
    EXPECT_EQ(PaletteLoad(c, COLOR_SOURCE_USER, Custom("process.pal").c_str()), 1);
    EXPECT_EQ(PaletteCount(c, COLOR_SOURCE_USER), 2);

    EXPECT_EQ(PaletteOpenAs(c, Custom("missing.pal").c_str(), PALETTE_KIND_PAL), 0);
    EXPECT_EQ(c->custom.loadResult, 0u);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Error Opening " + Custom("missing.pal") + " file."});
}

TEST_F(PaletteStoreTest, SpotPaletteFilesGiveInksBlackTintsAndTintedCmyk)
{
    // P 0 is black at the tint. U gives CMYK scaled by its last number as a percent. P with a
    // catalogue ink gives a spot colour. The unknown letter X and the P without a tint are
    // dropped.
    WriteBytes(Custom("spot.ipl"), Text("P 0 40\r\n"
                                        "  U 100 50 0 0 50\r\n"
                                        "P 185 50\r\n"
                                        "P 777 100\r\n"
                                        "U 300 250 0 7 90\r\n"
                                        "X 1 2\r\n"
                                        "P 12\r\n"));
    ColourContext* c = Context();
    EXPECT_EQ(PaletteOpenAs(c, Custom("spot.ipl").c_str(), PALETTE_KIND_IPL), 1);
    const std::vector<PaletteEntry> e = EntriesOf(c, COLOR_SOURCE_USER);
    ASSERT_EQ(e.size(), 5u);
    EXPECT_TRUE(Same(e[0].color, Cmyk(0, 0, 0, 40)));
    EXPECT_EQ(Name(e[0]), "BLACK");
    // U 100 50 0 0 50, scaled by 50 percent, gives (50, 25, 0, 0) and an empty name.
    EXPECT_TRUE(Same(e[1].color, Cmyk(50, 25, 0, 0)));
    EXPECT_EQ(Name(e[1]), "");
    EXPECT_TRUE(Same(e[2].color, Pantone(185, 50)));
    // The name comes from the velloran.ink line for ink 185, with PANTONE and CV around it.
    EXPECT_EQ(Name(e[2]), "PANTONE Red 032 CV");
    // An ink the catalogue lacks is still taken.
    EXPECT_TRUE(Same(e[3].color, Pantone(777, 100)));
    EXPECT_EQ(Name(e[3]), "unknown PANTONE color 777");
    // Tinted values that pass 100 stay 100.
    EXPECT_TRUE(Same(e[4].color, Cmyk(100, 100, 0, 6)));
    EXPECT_EQ(c->custom.modified, 0);
    EXPECT_TRUE(Boxes().empty());

    // Extension matching ignores case.
    EXPECT_EQ(PaletteLoad(c, COLOR_SOURCE_USER, Custom("spot.IPL").c_str()), 1);
    EXPECT_EQ(PaletteCount(c, COLOR_SOURCE_USER), 5);
}

TEST_F(PaletteStoreTest, FilesAreTakenForTheirKindByTheirFirstBytes)
{
    WriteBytes(Custom("now.cpl"), CurrentCpl({}));
    WriteBytes(Custom("old.cpl"), OlderCpl({}));
    WriteBytes(Custom("other.cpl"), CurrentCpl({}, -1, 0x1234));
    WriteBytes(Custom("good.pal"), Text("\"Sky\" 1 2 3 4\r\n\"x\"\r\n"));
    WriteBytes(Custom("bad.pal"), Text("\"Sky\" 1 2 3\r\n\"Sea\" 1 2 3 4\r\n"));
    WriteBytes(Custom("good.ipl"), Text("  P 185 100\r\n"));
    WriteBytes(Custom("u.ipl"), Text("U 1 2\r\n"));
    WriteBytes(Custom("bad.ipl"), Text("P 185\r\n"));
    // Each text file is judged by its first line: good.pal passes despite a bad second line, and
    // bad.pal fails despite a good one. u.ipl passes with two numbers after U, while bad.ipl fails
    // with P and no tint. Kind 3 and a file that does not exist give 0.
    struct Case {
        const char* file;
        int kind;
        int valid;
    } cases[] = {{"now.cpl", PALETTE_KIND_CPL, 1},   {"old.cpl", PALETTE_KIND_CPL, 1},
                 {"other.cpl", PALETTE_KIND_CPL, 0}, {"good.pal", PALETTE_KIND_PAL, 1},
                 {"bad.pal", PALETTE_KIND_PAL, 0},   {"good.ipl", PALETTE_KIND_IPL, 1},
                 {"u.ipl", PALETTE_KIND_IPL, 1},     {"bad.ipl", PALETTE_KIND_IPL, 0},
                 {"missing.cpl", PALETTE_KIND_CPL, 0}, {"now.cpl", 3, 0}};
    for (const Case& k : cases)
        EXPECT_EQ(PaletteFileValid(Custom(k.file).c_str(), k.kind), k.valid) << k.file << " kind " << k.kind;
}

TEST_F(PaletteStoreTest, ACustomPaletteWrittenAndReadBackIsByteIdentical)
{
    const Bytes file = CurrentCpl({{Cmyk(1, 2, 3, 4), "one"},
                                   {Spec(COLOR_MODEL_RGB255, 9, 8, 7, 0), ""},
                                   {Pantone(185, 100), "a name of exactly thirty-one ch"}});
    WriteBytes(Custom("mine.cpl"), file);
    ColourContext* c = Context();
    EXPECT_EQ(PaletteOpenAs(c, Custom("mine.cpl").c_str(), PALETTE_KIND_CPL), 1);
    EXPECT_EQ(c->custom.loadResult, 1u);
    EXPECT_EQ(PaletteCount(c, COLOR_SOURCE_USER), 3);
    // Deleting first means the comparison reads only what PaletteSave wrote.
    DeleteFileA(Custom("mine.cpl").c_str());
    EXPECT_EQ(PaletteSave(c), 1);
    EXPECT_EQ(ReadBytes(Custom("mine.cpl")), file);
    char stored[MAX_PATH] = "";
    // Saving records the palette path under Configuration, UserPalette in the host ini.
    GetPrivateProfileStringA("Configuration", "UserPalette", "", stored, sizeof stored, hostIni_.c_str());
    const std::string written = stored;
    // Searching backwards from ten characters before the end skips the backslash before mine.cpl,
    // nine from the end. It lands on the one before custom, so only the last two path parts are
    // compared.
    EXPECT_EQ(written.substr(written.find_last_of('\\', written.size() - 10)), "\\custom\\mine.cpl") << written;

    // An older-form file is written in the current form.
    WriteBytes(Custom("old.cpl"), OlderCpl({{Cmyk(5, 6, 7, 8), "TRUMATCH 1-a"}}));
    EXPECT_EQ(PaletteLoad(c, COLOR_SOURCE_USER, Custom("old.cpl").c_str()), 1);
    EXPECT_EQ(PaletteSave(c), 1);
    // The saved name still carries its TRUMATCH prefix.
    EXPECT_EQ(ReadBytes(Custom("old.cpl")), CurrentCpl({{Cmyk(5, 6, 7, 8), "TRUMATCH 1-a"}}));
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(PaletteStoreTest, ACustomPaletteFileThatEndsEarlyKeepsTheEntriesItHolds)
{
    Bytes file = CurrentCpl({{Cmyk(1, 2, 3, 4), "one"}, {Cmyk(5, 6, 7, 8), "two"}}, 5);
    file.push_back(0x02);   // a third entry's first byte
    WriteBytes(Custom("short.cpl"), file);
    ColourContext* c = Context();
    // The load fails with a Reading box, yet it keeps the two whole entries.
    EXPECT_EQ(PaletteLoad(c, COLOR_SOURCE_USER, Custom("short.cpl").c_str()), 0);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Error Reading " + Custom("short.cpl") + " file."});
    const std::vector<PaletteEntry> e = EntriesOf(c, COLOR_SOURCE_USER);
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(Name(e[1]), "two");
    EXPECT_EQ(c->custom.loadResult, 0u);

    // A custom palette file that does not open: reported, an empty palette of type 5.
    EXPECT_EQ(PaletteLoad(c, COLOR_SOURCE_USER, Custom("nothing.cpl").c_str()), 0);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Error Opening " + Custom("nothing.cpl") + " file."});
    EXPECT_EQ(PaletteCount(c, COLOR_SOURCE_USER), 0);
    EXPECT_EQ(c->custom.paletteType, uint32_t(COLOR_SOURCE_USER));
    // The append lands at index 0, so the two earlier entries were dropped by the failed open.
    EXPECT_EQ(PaletteAppend(c, &e[0].color, "back"), 0);
}

TEST_F(PaletteStoreTest, ACustomPaletteFileOfAnotherKindIsAReadErrorAndAnEmptyOneANewPalette)
{
    struct Case {
        const char* what;
        Bytes file;
        int result;
        bool reported;
    } cases[] = {
        {"another magic", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0}, 0, true},
        {"one byte", {0xCC}, 0, true},
        {"an empty file", {}, 1, false},
    };
    // The GIF header and the single byte are read errors, while the empty file opens as a new
    // palette with result 1 and no box. In every case the palette is empty, its type is 5, and the
    // file is left as written.
    ColourContext* c = Context();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        WriteBytes(Custom("other.cpl"), k.file);
        EXPECT_EQ(PaletteLoad(c, COLOR_SOURCE_USER, Custom("other.cpl").c_str()), k.result);
        EXPECT_EQ(c->custom.loadResult, uint32_t(k.result));
        EXPECT_EQ(PaletteCount(c, COLOR_SOURCE_USER), 0);
        EXPECT_EQ(c->custom.paletteType, uint32_t(COLOR_SOURCE_USER));
        EXPECT_EQ(BoxTexts(), k.reported ? std::vector<std::string>{"Error Reading " + Custom("other.cpl") + " file."}
                                         : std::vector<std::string>{});
        EXPECT_EQ(ReadBytes(Custom("other.cpl")), k.file);
    }
}

TEST_F(PaletteStoreTest, ASaveThatWritesNothingFailsAndLeavesTheOldFile)
{
    ColourContext* c = Context();
    const Bytes before = ReadBytes(Custom("velloran.cpl"));
    ColorSpec red = Cmyk(0, 100, 100, 0);
    ASSERT_EQ(PaletteAppend(c, &red, "red"), 1);
    EXPECT_EQ(c->custom.modified, 1);

    // A short write: the old file stays, Writing is shown, modified stays set.
    PaletteSetFileWriter([](HANDLE, const void*, DWORD count, DWORD* written) -> BOOL {
        *written = count / 2;
        return TRUE;
    });
    EXPECT_EQ(PaletteSave(c), 0);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Error Writing " + Custom("velloran.cpl") + " file."});
    EXPECT_EQ(ReadBytes(Custom("velloran.cpl")), before);
    // A failed save keeps modified set, so the edit still counts as unsaved.
    EXPECT_EQ(c->custom.modified, 1);
    PaletteSetFileWriter(nullptr);

    // A file in a folder that does not exist.
    std::strcpy(c->custom.path, (root_ + "no folder\\x.cpl").c_str());
    EXPECT_EQ(PaletteSave(c), 0);
    EXPECT_EQ(Boxes().size(), 1u);

    // Text palette paths are not written over, in any case of the extension.
    for (const char* name : {"sky.PAL", "spot.ipl"}) {
        std::strcpy(c->custom.path, Custom(name).c_str());
        EXPECT_EQ(PaletteSave(c), 0) << name;
        // The save is refused before any file is made.
        EXPECT_FALSE(Exists(Custom(name))) << name;
        EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Error Writing " + Custom(name) + " file."});
    }
    EXPECT_EQ(c->custom.modified, 1);
}

TEST_F(PaletteStoreTest, EditingTheCustomPaletteIsAnnounced)
{
    ColourContext* c = Context();
    ASSERT_EQ(PaletteNew(c, nullptr), 1);
    // A null name gives untitled.cpl in the custom folder.
    EXPECT_EQ(c->custom.path, Custom("untitled.cpl"));
    EXPECT_EQ(c->custom.touched, 1u);
    EXPECT_EQ(c->custom.modified, 0);
    EXPECT_EQ(PaletteCount(c, COLOR_SOURCE_USER), 0);

    ColorSpec a = Cmyk(10, 0, 0, 0), b = Cmyk(20, 0, 0, 0), d = Cmyk(30, 0, 0, 0), user = a;
    user.model = COLOR_MODEL_USERINK_INDEX;
    // Append returns the new entry's index.
    EXPECT_EQ(PaletteAppend(c, &a, "a"), 0);
    EXPECT_EQ(PaletteAppend(c, &b, "b"), 1);
    // A user-ink index colour is refused with -1 and not announced, so three calls give two
    // announcements.
    EXPECT_EQ(PaletteAppend(c, &user, "u"), -1);
    EXPECT_EQ(Announcements(), 2);
    EXPECT_EQ(c->custom.modified, 1);

    // Insert is not announced; an index outside the palette is refused.
    EXPECT_EQ(PaletteInsertEntry(c, &d, "d", 1), 1);
    // Index 3 equals the count and is refused, so insert never appends.
    EXPECT_EQ(PaletteInsertEntry(c, &d, "d", 3), 0);
    EXPECT_EQ(PaletteInsertEntry(c, &d, "d", -1), 0);
    EXPECT_EQ(Announcements(), 0);
    std::vector<PaletteEntry> e = EntriesOf(c, COLOR_SOURCE_USER);
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(Name(e[0]) + Name(e[1]) + Name(e[2]), "adb");

    // Move takes the entry out and puts it at the target. Moving a from 0 to 2 turns adb into dba,
    // then moving a from 2 to 1 gives dab.
    EXPECT_EQ(PaletteMoveEntry(c, 0, 2), 1);
    e = EntriesOf(c, COLOR_SOURCE_USER);
    EXPECT_EQ(Name(e[0]) + Name(e[1]) + Name(e[2]), "dba");
    EXPECT_EQ(PaletteMoveEntry(c, 2, 1), 1);
    e = EntriesOf(c, COLOR_SOURCE_USER);
    EXPECT_EQ(Name(e[0]) + Name(e[1]) + Name(e[2]), "dab");
    EXPECT_EQ(PaletteMoveEntry(c, 0, 3), 0);
    EXPECT_EQ(PaletteMoveEntry(c, -1, 0), 0);
    // Only the two accepted moves are announced.
    EXPECT_EQ(Announcements(), 2);

    // Deleting: the entry that takes the place, the new last one, or -1 for an empty palette.
    EXPECT_EQ(PaletteDeleteEntry(c, 0), 0);
    // Deleting b, the last entry of ab, returns 0, the new last index.
    EXPECT_EQ(PaletteDeleteEntry(c, 1), 0);
    EXPECT_EQ(PaletteCount(c, COLOR_SOURCE_USER), 1);
    // Index 9 is past the end, so the last and only entry goes, and -1 reports the palette empty.
    EXPECT_EQ(PaletteDeleteEntry(c, 9), -1);
    EXPECT_EQ(PaletteCount(c, COLOR_SOURCE_USER), 0);
    EXPECT_EQ(PaletteDeleteEntry(c, 0), -1);
    EXPECT_EQ(Announcements(), 3);
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(PaletteStoreTest, DeletingPastTheEndRemovesTheLastEntry)
{
    ColourContext* c = Context();
    PaletteNew(c, Custom("three.cpl").c_str());
    for (int i = 0; i < 3; ++i) {
        ColorSpec x = Cmyk(i, 0, 0, 0);
        PaletteAppend(c, &x, std::to_string(i).c_str());
    }
    // Deleting index 2 of three returns 1, the new last index.
    EXPECT_EQ(PaletteDeleteEntry(c, 2), 1);
    // Index 50 of two removes the last entry, leaving index 0 as the last.
    EXPECT_EQ(PaletteDeleteEntry(c, 50), 0);
    const std::vector<PaletteEntry> e = EntriesOf(c, COLOR_SOURCE_USER);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(Name(e[0]), "0");
}

TEST_F(PaletteStoreTest, RenamingAnEntryRefusesANameThatTheSameColourHasElsewhere)
{
    ColourContext* c = Context();
    PaletteNew(c, nullptr);
    ColorSpec a = Cmyk(10, 0, 0, 0), b = Cmyk(20, 0, 0, 0);
    PaletteAppend(c, &a, "first");
    PaletteAppend(c, &a, "second");
    PaletteAppend(c, &b, "other");
    Announcements();

    struct Case {
        int index;
        ColorSpec colour;
        const char* name;
        int result;
        const char* names;   // the three names afterwards, joined by '|'
        bool box;
    } cases[] = {
        {1, a, "first", -1, "first|second|other", true},     // the same colour has it at 0
        {1, a, "second", 1, "first|second|other", false},    // its own name
        {1, a, "other", 1, "first|other|other", false},      // another colour has it
        {1, a, "", 1, "first||other", false},                // an empty name clears it
        {1, b, "blue", 1, "first|blue|other", false},        // another colour: both replaced
        {1, b, nullptr, -1, "first|blue|other", false},      // inside the palette a name is needed
        {-1, a, "x", -1, "first|blue|other", false},
    };
    for (const Case& k : cases) {
        ColorSpec colour = k.colour;
        // Each call starts from a TRUMATCH source, so the check below shows whether the call
        // rewrote it.
        colour.source = COLOR_SOURCE_TRUMATCH;
        EXPECT_EQ(PaletteSetEntry(c, k.index, &colour, k.name), k.result) << (k.name ? k.name : "(null)");
        // With an index inside the palette the source becomes USER even when the name is refused,
        // and with -1 it is untouched.
        EXPECT_EQ(colour.source, k.index < 0 ? COLOR_SOURCE_TRUMATCH : COLOR_SOURCE_USER);
        const std::vector<PaletteEntry> e = EntriesOf(c, COLOR_SOURCE_USER);
        ASSERT_EQ(e.size(), 3u);
        EXPECT_EQ(Name(e[0]) + "|" + Name(e[1]) + "|" + Name(e[2]), k.names) << (k.name ? k.name : "(null)");
        const std::vector<Box> boxes = Boxes();
        ASSERT_EQ(boxes.size(), k.box ? 1u : 0u) << (k.name ? k.name : "(null)");
        if (k.box) {
            EXPECT_EQ(boxes[0].text,
                      "The specified color name has already been used.  Please choose another name for this color.");
            EXPECT_EQ(boxes[0].caption, "Quendal Color Manager");
            // The duplicate-name box is owned by the context's owner window, unlike the file
            // boxes, and uses the plain OK button set.
            EXPECT_EQ(boxes[0].owner, owner_.hwnd());
            EXPECT_EQ(boxes[0].type & 0xF, UINT(MB_OK));
        }
    }
    // Four calls were accepted, and three announcements came.
    EXPECT_EQ(Announcements(), 3);

    // At or past the count: appended, under the colour's name when none is given.
    ColorSpec d = Cmyk(30, 0, 0, 0);
    // Index 7 is past the count of 3, so the colour is appended at 3.
    EXPECT_EQ(PaletteSetEntry(c, 7, &d, "new"), 3);
    ColorSpec e = b;
    // With no name given, colour b takes blue, the name it already has in the palette.
    EXPECT_EQ(PaletteSetEntry(c, 4, &e, nullptr), 4);
    EXPECT_EQ(EntriesOf(c, COLOR_SOURCE_USER)[4].name, std::string("blue"));
    ColorSpec f = Cmyk(40, 0, 0, 0);
    // A colour found nowhere gets the fallback name.
    EXPECT_EQ(PaletteSetEntry(c, 5, &f, nullptr), 5);
    EXPECT_EQ(EntriesOf(c, COLOR_SOURCE_USER)[5].name, std::string("unnamed color"));
}

TEST_F(PaletteStoreTest, AFullCustomPaletteTakesNewColoursInPlaceOfItsLastEntry)
{
    // 3006 entries fill the palette, and 3100 go past that.
    WriteBytes(Custom("full.cpl"), CurrentCpl(ManyEntries(3006)));
    WriteBytes(Custom("fuller.cpl"), CurrentCpl(ManyEntries(3100)));
    ColourContext* c = Context();
    ColorSpec x = Cmyk(0, 0, 0, 99);

    ASSERT_EQ(PaletteLoad(c, COLOR_SOURCE_USER, Custom("full.cpl").c_str()), 1);
    // On a full palette, append writes over the last entry and returns its index 3005, and the
    // count stays the same.
    EXPECT_EQ(PaletteAppend(c, &x, "new"), 3005);
    EXPECT_EQ(PaletteCount(c, COLOR_SOURCE_USER), 3006);
    EXPECT_EQ(EntriesOf(c, COLOR_SOURCE_USER)[3005].name, std::string("new"));
    // Insert on a full palette is refused.
    EXPECT_EQ(PaletteInsertEntry(c, &x, "refused", 0), 0);
    EXPECT_EQ(PaletteCount(c, COLOR_SOURCE_USER), 3006);

    // A loaded palette of more entries keeps them all.
    ASSERT_EQ(PaletteLoad(c, COLOR_SOURCE_USER, Custom("fuller.cpl").c_str()), 1);
    EXPECT_EQ(PaletteCount(c, COLOR_SOURCE_USER), 3100);
    // The over-full palette also takes the new colour in its last slot, 3099, leaving c3098 in
    // place.
    EXPECT_EQ(PaletteAppend(c, &x, "new"), 3099);
    const std::vector<PaletteEntry> e = EntriesOf(c, COLOR_SOURCE_USER);
    ASSERT_EQ(e.size(), 3100u);
    EXPECT_EQ(Name(e[3098]), "c3098");
    EXPECT_EQ(Name(e[3099]), "new");

    // Text palettes stop at 3006 entries.
    std::string text;
    // Each file has 3010 lines, and loading keeps the first 3006.
    for (int i = 0; i < 3010; ++i) text += "\"p" + std::to_string(i) + "\" 1 2 3 4\r\n";
    WriteBytes(Custom("many.pal"), Text(text));
    EXPECT_EQ(PaletteLoad(c, COLOR_SOURCE_USER, Custom("many.pal").c_str()), 1);
    EXPECT_EQ(PaletteCount(c, COLOR_SOURCE_USER), 3006);
    std::string spots;
    // Spot lines read U 1 2 3 k 100, with k from 0 to 99.
    for (int i = 0; i < 3010; ++i) spots += "U 1 2 3 " + std::to_string(i % 100) + " 100\r\n";
    WriteBytes(Custom("many.ipl"), Text(spots));
    EXPECT_EQ(PaletteLoad(c, COLOR_SOURCE_USER, Custom("many.ipl").c_str()), 1);
    EXPECT_EQ(PaletteCount(c, COLOR_SOURCE_USER), 3006);
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(PaletteStoreTest, ColoursAreFoundByColourAndByName)
{
    WriteBytes(Data("trumatch.cpl"), OlderCpl({{Cmyk(10, 0, 0, 0), "TRUMATCH 1-a"}, {Cmyk(10, 0, 0, 0), "TRUMATCH 1-b"}}));
    ColourContext* c = Context();
    PaletteNew(c, nullptr);
    ColorSpec a = Cmyk(10, 0, 0, 0), b = Cmyk(20, 0, 0, 0);
    PaletteAppend(c, &a, "Sky");
    PaletteAppend(c, &b, "Sea");
    PaletteAppend(c, &b, "Lake");

    char name[PALETTE_NAME_MAX] = "";
    // Lookup by colour returns the first match, Sea at 1 rather than Lake at 2, and copies its
    // name.
    EXPECT_EQ(PaletteFindColor(c, COLOR_SOURCE_USER, &b, name), 1);
    EXPECT_STREQ(name, "Sea");
    ColorSpec none = Cmyk(1, 1, 1, 1);
    EXPECT_EQ(PaletteFindColor(c, COLOR_SOURCE_USER, &none, name), -1);
    // Lookup by name ignores case but also needs the colour to match: LAKE with b finds 2, and
    // lake with a finds nothing.
    EXPECT_EQ(PaletteFindColorByName(c, COLOR_SOURCE_USER, &b, "LAKE"), 2);
    EXPECT_EQ(PaletteFindColorByName(c, COLOR_SOURCE_USER, &a, "lake"), -1);
    // In TRUMATCH, whose stored names lack the prefix, a prefixed name in any case still finds
    // entry 1.
    EXPECT_EQ(PaletteFindColorByName(c, COLOR_SOURCE_TRUMATCH, &a, "trumatch 1-B"), 1);
    EXPECT_EQ(PaletteFindColor(c, COLOR_SOURCE_TRUMATCH, &a, name), 0);
    EXPECT_STREQ(name, "TRUMATCH 1-a");
    ColorSpec ref = Spec(COLOR_MODEL_USERINK_INDEX, 7, 0, 100, 0, COLOR_SOURCE_USERINKS);
    // A user-ink index colour gives back 7, the first value it was built with, though the palette
    // holds three entries.
    EXPECT_EQ(PaletteFindColor(c, COLOR_SOURCE_USER, &ref, nullptr), 7);
    EXPECT_EQ(PaletteFindColorByName(c, COLOR_SOURCE_USER, &ref, "x"), 7);

    // Names of any colour.
    EXPECT_STREQ(ColorName(c, COLOR_SOURCE_USER, &b), "Sea");
    EXPECT_STREQ(ColorName(c, COLOR_SOURCE_TRUMATCH, &a), "TRUMATCH 1-a");
    EXPECT_STREQ(ColorName(c, COLOR_SOURCE_USER, &none), "unnamed color");
    const ColorSpec spot = Pantone(185, 40);
    // A spot colour is named by its ink from velloran.ink, whatever its tint.
    EXPECT_STREQ(ColorName(c, COLOR_SOURCE_USER, &spot), "PANTONE Red 032 CV");
    const ColorSpec hex = Spec(COLOR_MODEL_HEXACHROME, 1, 0, 100, 0, COLOR_SOURCE_HEXACHROME);
    // A hexachrome colour is named from the hex catalogue record called Yellow.
    EXPECT_STREQ(ColorName(c, COLOR_SOURCE_USER, &hex), "PANTONE Yellow CV");
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(PaletteStoreTest, TheNamedSlotHoldsFixedAndImagePalettesAndIsReplacedOnDemand)
{
    WriteBytes(Data("rgbstd.cpl"), CurrentCpl({{Spec(COLOR_MODEL_RGB255, 1, 2, 3, 0), "std"}}));
    ColourContext* c = Context();
    const ColorSpec fixed[3] = {Cmyk(1, 0, 0, 0), Cmyk(2, 0, 0, 0), Cmyk(3, 0, 0, 0)};
    // PaletteAddFixed returns the count after adding: 2, then 3.
    EXPECT_EQ(PaletteAddFixed(c, fixed, 2), 2);
    EXPECT_EQ(PaletteAddFixed(c, fixed + 2, 1), 3);
    EXPECT_EQ(PaletteCount(c, COLOR_SOURCE_CUSTOM_FIXED), 3);
    // Fixed entries carry empty names.
    EXPECT_EQ(Shown(c, COLOR_SOURCE_CUSTOM_FIXED, 2), "");

    // The image palette reads the custom palette until it has a block of its own.
    EXPECT_EQ(PaletteCount(c, COLOR_SOURCE_IMAGE), 0);
    ColorSpec colour;
    // Though its count is 0, reading the image palette gives the custom palette's entry.
    EXPECT_EQ(PaletteGetEntry(c, COLOR_SOURCE_IMAGE, 0, &colour, nullptr), 1);
    EXPECT_EQ(colour.c[0], 1);   // the custom palette's "first"
    ASSERT_EQ(PaletteGrow(c, COLOR_SOURCE_IMAGE, 4), 1);
    // After PaletteGrow the image palette has its own block, and entry 0 is no longer readable.
    EXPECT_EQ(PaletteGetEntry(c, COLOR_SOURCE_IMAGE, 0, &colour, nullptr), 0);

    // Selecting the RGB standard type loads rgbstd.cpl into the named slot, and the custom count
    // then reads 0.
    ColourContextSelectPaletteType(c, COLOR_SOURCE_RGB_STANDARD);
    EXPECT_EQ(ColourContextGetPaletteType(c), COLOR_SOURCE_RGB_STANDARD);
    EXPECT_EQ(c->named.paletteType, uint32_t(COLOR_SOURCE_RGB_STANDARD));
    EXPECT_EQ(c->named.count, 1);
    EXPECT_EQ(c->custom.count, 0);
    // The display name gains the RGB prefix.
    EXPECT_EQ(Shown(c, COLOR_SOURCE_RGB_STANDARD, 0, &colour), "RGB std");
    EXPECT_EQ(colour.source, COLOR_SOURCE_RGB_STANDARD);

    // Reset clears the named slot and the image block but keeps the image palette's type.
    PaletteStoreReset(c);
    EXPECT_EQ(c->named.paletteType, 0u);
    EXPECT_EQ(c->named.entries, nullptr);
    EXPECT_EQ(c->image.entries, nullptr);
    EXPECT_EQ(c->image.paletteType, uint32_t(COLOR_SOURCE_IMAGE));
    EXPECT_TRUE(Boxes().empty());
}
