// The ink catalogues against files in the data folder: PANTONE spot inks from "velloran.ink",
// Hexachrome inks from "pantone.hex", the user inks in "userinks.cpl", and the conversions that
// resolve ink colours through them.
#include "palstore_fixture.h"

#include "clrinks.h"
#include "palhex.h"
#include "userinks.h"

#include <cstring>

namespace {

// Compares byte for byte, so model, source and every value byte must match.
bool Same(const ColorSpec& a, const ColorSpec& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The same RGB255 colour (the fourth byte aside).
bool SameRgb(const ColorSpec& a, const ColorSpec& b)
{
    return a.model == COLOR_MODEL_RGB255 && b.model == COLOR_MODEL_RGB255 && std::memcmp(a.c, b.c, 3) == 0;
}

std::string SpotName(int ink)
{
    char name[PALETTE_NAME_MAX];
    // The "?" would stay only if SpotInkName wrote nothing, which no case expects.
    std::strcpy(name, "?");
    SpotInkName(ink, name, sizeof name);
    return name;
}

std::string HexName(int ink)
{
    char name[PALETTE_NAME_MAX];
    std::strcpy(name, "?");
    HexachromeInkName(ink, name, sizeof name);
    return name;
}

ColorSpec Rgb(const ColorSpec& in)
{
    ColorSpec out;
    // Filled with 0xEE first, so bytes the conversion leaves unwritten show up in Same instead of
    // matching by chance.
    std::memset(&out, 0xEE, sizeof out);
    EXPECT_EQ(ColorConvert(&out, COLOR_MODEL_RGB255, &in), 1);
    return out;
}

ColorSpec Hex(int ink, int tint)
{
    // The ink number is split over two bytes, low first, and so is the tint. Ink 2023 gives 231
    // and 7, and tint 200 gives 200 and 0.
    return Spec(COLOR_MODEL_HEXACHROME, ink & 0xFF, ink >> 8, tint & 0xFF, tint >> 8, COLOR_SOURCE_HEXACHROME);
}

// A user ink as the palette holds it: blue, green, red, tint.
ColorSpec UserInk(int red, int green, int blue, int tint = 100)
{
    return Spec(COLOR_MODEL_USERINK, blue, green, red, tint, COLOR_SOURCE_USERINKS);
}

ColorSpec UserInkRef(int index, int tint)
{
    // The index is split low byte then high, with the tint in the third byte alone.
    return Spec(COLOR_MODEL_USERINK_INDEX, index & 0xFF, index >> 8, tint, 0, COLOR_SOURCE_USERINKS);
}

Bytes DefaultUserInks()
{
    // The five inks the library creates when userinks.cpl is missing; the first user-ink test
    // compares the written file with this one byte for byte.
    return CurrentCpl({{UserInk(0, 0, 0), "Quendal Black"},
                       {UserInk(255, 0, 0), "Quendal Red"},
                       {UserInk(0, 255, 0), "Quendal Green"},
                       {UserInk(0, 0, 255), "Quendal Blue"},
                       {UserInk(255, 255, 255), "Quendal White"}});
}

}  // namespace

TEST_F(PaletteStoreTest, SpotInksAreReadWithTheirColoursAndNames)
{
    ColourContext* c = Context();
    struct Case {
        int ink;
        int present;
        ColorSpec colour;
        const char* name;
    } cases[] = {
        {185, 1, Cmyk(0, 91, 76, 0), "PANTONE Red 032 CV"},
        {300, 1, ColorMakeRGB(10, 20, 30), "PANTONE 300 CV"},
        {286, 1, Cmyk(100, 66, 0, 2), "PANTONE 32 CV"},
        {187, 1, Cmyk(0, 100, 79, 20), "PANTONE 187 CV"},
        {120, 1, Cmyk(0, 4, 52, 0), "PANTONE Yellow-Warm CV"},
        {190, 0, ColorMakeRGB(0, 0, 0), "unknown PANTONE color 190"},   // one number short
        {0, 1, ColorMakeRGB(0, 0, 0), "BLACK"},
        {-1, 0, ColorMakeRGB(0, 0, 0), "unknown PANTONE color -1"},
        {1000, 0, ColorMakeRGB(0, 0, 0), "unknown PANTONE color 1000"},   // a line of ink 1000 is not taken
    };
    for (const Case& k : cases) {
        // Absent inks still give a colour, black, and SpotInkColor still returns 1, so only
        // SpotInkPresent tells them apart. Ink 0 is present without any line in the file.
        EXPECT_EQ(SpotInkPresent(k.ink), k.present) << k.ink;
        ColorSpec colour;
        EXPECT_EQ(SpotInkColor(k.ink, &colour), 1);
        EXPECT_TRUE(Same(colour, k.colour)) << k.ink;
        EXPECT_EQ(SpotName(k.ink), k.name);
        // The conversions resolve the ink through the catalogue.
        EXPECT_TRUE(Same(Rgb(Pantone(k.ink, 100)), Rgb(k.colour))) << k.ink;
    }
    // Five lines of the fixture file are taken; the lines for inks 190 and 1000 are not.
    EXPECT_EQ(SpotCatalogueCount(), 5);
    char shortName[8];
    // Cut to the buffer as in the byte tests: 7 letters and the terminator.
    SpotInkName(185, shortName, sizeof shortName);
    EXPECT_STREQ(shortName, "PANTONE");

    // The spot palette: one entry per ink in file order.
    ASSERT_EQ(PaletteCount(c, COLOR_SOURCE_PANTONE_SPOT), 5);
    const int order[] = {185, 300, 286, 187, 120};
    for (int i = 0; i < 5; ++i) {
        ColorSpec entry, colour;
        char name[PALETTE_NAME_MAX];
        // Entries are PANTONE colours at tint 100 that refer to the ink, not its catalogue colour.
        // Their palette names match SpotInkName.
        ASSERT_EQ(SpotCatalogueEntry(i, &entry), 1);
        EXPECT_TRUE(Same(entry, Pantone(order[i], 100)));
        ASSERT_EQ(PaletteGetEntry(c, COLOR_SOURCE_PANTONE_SPOT, i, &colour, name), 1);
        EXPECT_TRUE(Same(colour, Pantone(order[i], 100)));
        EXPECT_EQ(std::string(name), SpotName(order[i]));
    }
    ColorSpec none;
    // Positions past the last record, and negative ones, give 0.
    EXPECT_EQ(SpotCatalogueEntry(5, &none), 0);
    EXPECT_EQ(SpotCatalogueEntry(-1, &none), 0);
    // No message box came up while the file was read.
    EXPECT_TRUE(Boxes().empty());

    // A validated PANTONE colour keeps the spot source; an absent ink is judged absent.
    ColorSpec spot = Pantone(185, 100);
    // The source is set to another value first, so ColorValidate has to restore it.
    spot.source = COLOR_SOURCE_USER;
    EXPECT_EQ(ColorValidate(&spot), 1);
    EXPECT_EQ(spot.source, COLOR_SOURCE_PANTONE_SPOT);
    ColorSpec absent = Pantone(190, 100);
    // Ink 190's line is one number short, so the ink is absent and the colour is refused.
    EXPECT_EQ(ColorValidate(&absent), 0);
}

TEST_F(PaletteStoreTest, WithoutItsFileTheSpotCatalogueHoldsOneBuiltInInk)
{
    // Deleted before the context is taken, so loading fails, reports once and falls back to the
    // built-in ink.
    DeleteFileA(Data("velloran.ink").c_str());
    ColourContext* c = Context();
    EXPECT_EQ(SpotName(1), "PANTONE 100 CV");
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Error Opening " + Data("velloran.ink") + " file."});
    ColorSpec colour;
    SpotInkColor(1, &colour);
    // The built-in ink is held as an RGB colour.
    EXPECT_TRUE(Same(colour, ColorMakeRGB(249, 245, 131)));
    EXPECT_EQ(PaletteCount(c, COLOR_SOURCE_PANTONE_SPOT), 1);
    // Ink 0 is present with no file; ink 185, which the deleted file held, is not.
    EXPECT_EQ(SpotInkPresent(0), 1);
    EXPECT_EQ(SpotInkPresent(185), 0);

    // Loaded once: the library's stop lets go of it, the next use reads the file again.
    Destroy(c);
    // Destroying the only context brings the use count to 0. That releases the catalogue, so the
    // next context reads the file again.
    EXPECT_EQ(SpotCatalogueUseCount(), 0);
    WriteSpotInks("; nothing but a comment\r\n");
    Context();
    EXPECT_EQ(SpotInkPresent(0), 1);
    EXPECT_EQ(SpotInkPresent(1), 0);
    // A file with only a comment loads without error: no records, no built-in ink, no message box,
    // and ink 0 is still present.
    EXPECT_EQ(SpotCatalogueCount(), 0);
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(PaletteStoreTest, ASpotCatalogueOfLongNamesGrowsItsBlock)
{
    std::string text;
    // Names as long as a line lets them be: far more than the first block holds.
    const std::string longName(100, 'n');
    // Each line carries a 100-letter name and stays within the line limit, but 1000 such records
    // exceed the first block.
    for (int ink = 0; ink < 1000; ++ink) text += "P " + std::to_string(ink) + " 1 2 3 4 \"" + longName + "\"\r\n";
    WriteSpotInks(text);
    Context();
    EXPECT_EQ(SpotInkPresent(999), 1);
    EXPECT_EQ(SpotCatalogueCount(), 1000);
    size_t size = 0;
    // SpotCatalogueLock gives a pointer and the block's size, here past 56000 bytes.
    ASSERT_NE(SpotCatalogueLock(&size), nullptr);
    EXPECT_GT(size, size_t(56000));
    char name[200];
    SpotInkName(999, name, sizeof name);
    EXPECT_EQ(std::string(name), "PANTONE " + longName + " CV");
    ColorSpec colour;
    SpotInkColor(999, &colour);
    EXPECT_TRUE(Same(colour, Cmyk(1, 2, 3, 4)));
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(PaletteStoreTest, SpotInkNamesMatchPatternsIgnoringCaseAndHyphens)
{
    struct Case {
        const char* name;
        const char* pattern;
        int match;
        const char* nameAfter;
    } cases[] = {
        {"PANTONE Yellow-Warm CV", "yellowwarm", 1, "PANTONE YELLOWWARM CV"},
        {"PANTONE Yellow-Warm CV", "w-w", 1, "PANTONE YELLOW-WARM CV"},
        {"PANTONE Red 032 CV", "red 03", 1, "PANTONE RED 032 CV"},
        {"PANTONE Red 032 CV", "blue", 0, "PANTONE RED 032 CV"},
        {"ab", "", 1, "AB"},
    };
    for (const Case& k : cases) {
        // Copied into writable buffers because SpotInkNameMatch rewrites the name in place, as
        // nameAfter records.
        char name[64], pattern[64];
        std::strcpy(name, k.name);
        std::strcpy(pattern, k.pattern);
        // The name is upper-cased. Its hyphens are dropped when the pattern has none
        // ("yellowwarm") and kept when it has one ("w-w"). The pattern then matches anywhere in
        // the name, and an empty pattern matches anything.
        EXPECT_EQ(SpotInkNameMatch(name, pattern), k.match) << k.name << " / " << k.pattern;
        EXPECT_STREQ(name, k.nameAfter);
    }
}

TEST_F(PaletteStoreTest, HexachromeInksAreReadWithTheirInksColoursAndNames)
{
    ColourContext* c = Context();
    // The fixture's pantone.hex holds 2023 records, and this one context counts as one use.
    EXPECT_EQ(HexCatalogueCount(), 2023);
    EXPECT_EQ(HexCatalogueUseCount(), 1);
    struct Case {
        int ink;
        const char* name;
    } names[] = {{1, "PANTONE Yellow CV"},        {5, "PANTONE 5 CV"},        {0, "BLACK"},
                 {10, "unknown PANTONE color 10"}, {2023, "PANTONE H2023 CV"}, {2024, "unknown PANTONE color 2024"},
                 {-3, "unknown PANTONE color -3"}};
    // Ink 1 is named Yellow, ink 5 by its number and ink 2023 as H2023. Ink 10 has no record in
    // the fixture file, and 0 is BLACK.
    for (const Case& k : names) EXPECT_EQ(HexName(k.ink), k.name);

    // Ink 1's Lab values (lightness 233, a of -13 stored as its byte, b of 107), converted the
    // same way the catalogue colour should be.
    ColorSpec lab = Spec(COLOR_MODEL_LAB, 233, uint8_t(int8_t(-13)), 107, 0);
    const ColorSpec yellow = Rgb(lab);
    ColorSpec rgb;
    EXPECT_EQ(HexachromeInkColor(1, 100, &rgb), 1);
    EXPECT_TRUE(SameRgb(rgb, yellow));
    EXPECT_TRUE(SameRgb(Rgb(Hex(1, 100)), yellow));
    EXPECT_EQ(HexachromeInkColor(1, 50, &rgb), 1);
    // Tint 50 moves each channel halfway to white with integer division. A channel of 200 gives
    // 255 - 50 * 55 / 100 = 255 - 27 = 228.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(rgb.c[i], 255 - 50 * (255 - yellow.c[i]) / 100) << i;
    // An ink with no record returns 0 and black.
    EXPECT_EQ(HexachromeInkColor(10, 100, &rgb), 0);
    EXPECT_TRUE(Same(rgb, ColorMakeRGB(0, 0, 0)));

    // The separation of Hexachrome inks: their catalogue inks, tinted and at most 100.
    struct Sep {
        ColorSpec colour;
        uint8_t inks[6];
    } seps[] = {{Hex(1, 100), {90, 10, 0, 0, 0, 0}},
                {Hex(1, 50), {45, 5, 0, 0, 0, 0}},
                {Hex(5, 200), {0, 0, 0, 0, 100, 80}},
                {Hex(10, 100), {0, 0, 0, 0, 0, 0}},
                // Other colours through RGB and the built-in separation (yellow, then magenta at
                // byte 2, cyan at 3, black at 5), in percent.
                {ColorMakeRGB(255, 0, 0), {100, 0, 100, 0, 0, 0}},
                {ColorMakeRGB(255, 255, 255), {0, 0, 0, 0, 0, 0}},
                {ColorMakeRGB(0, 0, 0), {0, 0, 0, 0, 0, 100}},
                {Cmyk(100, 0, 0, 0), {0, 0, 0, 100, 0, 0}}};
    // Catalogue inks scale with the tint and stop at 100. Ink 1's 90 and 10 halve at tint 50, and
    // at tint 200 ink 5's values double and cap.
    for (const Sep& s : seps) {
        SixInkColor six;
        // Filled with 0xEE so any byte left unwritten would fail the checks.
        std::memset(&six, 0xEE, sizeof six);
        EXPECT_EQ(HexachromeSeparate(&six, &s.colour), 1);
        EXPECT_EQ(six.color.model, COLOR_MODEL_HEXSEP);
        EXPECT_EQ(six.color.source, COLOR_SOURCE_USER);
        EXPECT_EQ(six.color.index, 0);
        // The six inks are the four value bytes of color followed by the two bytes of more.
        const uint8_t got[6] = {six.color.c[0], six.color.c[1], six.color.c[2], six.color.c[3], six.more[0], six.more[1]};
        EXPECT_EQ(std::memcmp(got, s.inks, 6), 0) << int(s.colour.c[0]) << " tint " << int(s.colour.c[2]);
    }

    // The Hexachrome palette: one entry per ink in file order.
    ASSERT_EQ(PaletteCount(c, COLOR_SOURCE_HEXACHROME), 2023);
    ColorSpec entry;
    char name[PALETTE_NAME_MAX];
    // Position 9 of the fixture file is ink 0, named BLACK.
    ASSERT_EQ(PaletteGetEntry(c, COLOR_SOURCE_HEXACHROME, 9, &entry, name), 1);
    EXPECT_TRUE(Same(entry, Hex(0, 100)));
    EXPECT_STREQ(name, "BLACK");
    // The last position, 2022, holds ink 2023; one past it gives 0.
    ASSERT_EQ(HexCatalogueEntry(2022, &entry), 1);
    EXPECT_TRUE(Same(entry, Hex(2023, 100)));
    EXPECT_EQ(HexCatalogueEntry(2023, &entry), 0);
    EXPECT_TRUE(Boxes().empty());

    Destroy(c);
    // Destroying the context releases the catalogue, after which it cannot be locked.
    EXPECT_EQ(HexCatalogueUseCount(), 0);
    EXPECT_EQ(HexCatalogueLock(nullptr), nullptr);
}

TEST_F(PaletteStoreTest, AHexachromeFileOfAnotherCountLoadsOnlyTheBuiltInInk)
{
    // A Hexachrome file of 2022 records is refused as not a catalogue.
    WriteBytes(Data("pantone.hex"), HexFile(HexRecords(), 2022));
    ColourContext* c = NewContext(owner_.hwnd());
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Error Opening " + Data("pantone.hex") + " file."});
    EXPECT_EQ(HexCatalogueCount(), 1);
    // The built-in ink stands alone: ink 1 under its own name, ink 2 unknown.
    EXPECT_EQ(HexName(1), "PANTONE Hex. Yellow CV");
    EXPECT_EQ(HexName(2), "unknown PANTONE color 2");
    ASSERT_EQ(PaletteCount(c, COLOR_SOURCE_HEXACHROME), 1);
    SixInkColor six;
    const ColorSpec yellow = Hex(1, 100);
    HexachromeSeparate(&six, &yellow);
    // Its separation is 100 of the first ink, and its colour matches the Lab values ink 1 has in
    // the full file.
    EXPECT_EQ(six.color.c[0], 100);
    ColorSpec lab = Spec(COLOR_MODEL_LAB, 233, uint8_t(int8_t(-13)), 107, 0);
    EXPECT_TRUE(SameRgb(Rgb(yellow), Rgb(lab)));
}

TEST_F(PaletteStoreTest, UserInksStartWithFiveDefaultInks)
{
    ColourContext* c = Context();
    // No userinks.cpl at the start, so the library creates the five defaults and writes them out.
    EXPECT_FALSE(Exists(Data("userinks.cpl")));
    ASSERT_EQ(PaletteCount(c, COLOR_SOURCE_USERINKS), 5);
    EXPECT_EQ(ReadBytes(Data("userinks.cpl")), DefaultUserInks());
    EXPECT_TRUE(Boxes().empty());

    ColorSpec ref;
    char name[PALETTE_NAME_MAX];
    ASSERT_EQ(PaletteGetEntry(c, COLOR_SOURCE_USERINKS, 1, &ref, name), 1);
    // Palette entries are references by index with tint 100, not the ink colours.
    EXPECT_TRUE(Same(ref, UserInkRef(1, 100)));
    EXPECT_STREQ(name, "Quendal Red");

    // References resolve to their entries with their own tint.
    ColorSpec ink;
    // The lookup returns the entry's colour with the reference's own tint of 40.
    EXPECT_EQ(UserInkLookup(&(ref = UserInkRef(1, 40)), &ink), 1);
    EXPECT_TRUE(Same(ink, UserInk(255, 0, 0, 40)));
    ColorSpec untouched = Cmyk(1, 2, 3, 4);
    // Index 5 is past the five entries, so the lookup returns 0 and leaves the output as it was.
    EXPECT_EQ(UserInkLookup(&(ref = UserInkRef(5, 40)), &untouched), 0);
    EXPECT_TRUE(Same(untouched, Cmyk(1, 2, 3, 4)));
    // Through the conversions a reference resolves to its entry's colour: entry 1 is red and entry
    // 3 is blue.
    EXPECT_TRUE(Same(Rgb(UserInkRef(1, 100)), ColorMakeRGB(255, 0, 0)));
    EXPECT_TRUE(Same(Rgb(UserInkRef(3, 100)), ColorMakeRGB(0, 0, 255)));

    struct NameCase {
        ColorSpec colour;
        int found;
        const char* name;
    } names[] = {{UserInkRef(4, 10), 1, "Quendal White"},
                 {UserInk(0, 255, 0, 30), 1, "Quendal Green"},
                 {UserInk(0, 254, 0), 0, ""},
                 {UserInkRef(5, 100), 0, ""},
                 {ColorMakeRGB(0, 255, 0), 0, ""}};
    // A reference is named by its index, whatever its tint. A user ink colour is named by an entry
    // of the same colour at any tint, like green at 30. A colour one step off, a missing index and
    // an RGB colour find no name.
    for (const NameCase& k : names) {
        char got[PALETTE_NAME_MAX] = "";
        EXPECT_EQ(UserInkName(&k.colour, got, sizeof got), k.found) << k.name;
        if (k.found) {
            EXPECT_STREQ(got, k.name);
        }
    }

    struct FindCase {
        const char* name;
        int n;
        int position;
    } finds[] = {{"quendal", 0, 0}, {"QUENDAL", 4, 4}, {"quendal", 5, -1}, {"Quendal B", 1, 3}, {"Red", 0, -1}};
    // n skips that many matches. Names are compared from their start, ignoring case, so "Quendal
    // B" matches Black at 0 and Blue at 3, and n = 1 gives 3. "Red" is not at the start of any
    // name.
    for (const FindCase& k : finds) {
        ColorSpec colour = Cmyk(0, 0, 0, 0);
        EXPECT_EQ(UserInkFindByName(c, k.name, &colour, k.n), k.position) << k.name << " " << k.n;
        if (k.position >= 0) {
            // A found ink comes back as the entry's colour, not as a reference.
            EXPECT_EQ(colour.model, COLOR_MODEL_USERINK);
        }
    }
}

TEST_F(PaletteStoreTest, AddingAUserInkReusesAnEqualEntryAndSurvivesTheNamedSlotChanging)
{
    // Both palette files are written before the context is taken, so they load from disk.
    WriteBytes(Data("userinks.cpl"), DefaultUserInks());
    WriteBytes(Data("trumatch.cpl"), OlderCpl({{Cmyk(10, 0, 0, 0), "TRUMATCH 1-a"}}));
    ColourContext* c = Context();

    ColorSpec red = UserInk(255, 0, 0, 60);
    // Same colour and name as entry 1, so the call reuses that entry. Red turns into a reference
    // with its own tint of 60, and the palette stays at five.
    ASSERT_EQ(UserInkAdd(&red, "Quendal Red"), 1);
    EXPECT_TRUE(Same(red, UserInkRef(1, 60)));
    EXPECT_EQ(PaletteCount(c, COLOR_SOURCE_USERINKS), 5);
    // Nothing was added, so nothing is announced.
    EXPECT_EQ(Announcements(), 0);

    ColorSpec darker = UserInk(200, 0, 0, 70);
    // Same name but a different colour, so a sixth entry at index 5 is added and announced once.
    ASSERT_EQ(UserInkAdd(&darker, "Quendal Red"), 1);
    EXPECT_TRUE(Same(darker, UserInkRef(5, 70)));
    EXPECT_EQ(Announcements(), 1);
    ColorSpec again = UserInk(200, 0, 0, 20);
    // The name is compared ignoring case, so this matches the new entry.
    ASSERT_EQ(UserInkAdd(&again, "quendal red"), 1);
    EXPECT_TRUE(Same(again, UserInkRef(5, 20)));

    ColorSpec other = Cmyk(1, 2, 3, 4);
    // Only user ink colours with a non-empty name are taken.
    EXPECT_EQ(UserInkAdd(&other, "x"), 0);
    ColorSpec noName = UserInk(1, 2, 3);
    EXPECT_EQ(UserInkAdd(&noName, ""), 0);
    EXPECT_EQ(UserInkAdd(&noName, nullptr), 0);

    // The named slot holds another palette and then the user inks again: the new ink is there.
    EXPECT_EQ(PaletteCount(c, COLOR_SOURCE_TRUMATCH), 1);
    // After the slot showed TRUMATCH, the user inks still count six, so the added entry is kept in
    // the user ink list itself.
    EXPECT_EQ(PaletteCount(c, COLOR_SOURCE_USERINKS), 6);
    char name[PALETTE_NAME_MAX];
    ASSERT_EQ(PaletteGetEntry(c, COLOR_SOURCE_USERINKS, 5, nullptr, name), 1);
    EXPECT_STREQ(name, "Quendal Red");
    EXPECT_TRUE(Same(Rgb(UserInkRef(5, 100)), ColorMakeRGB(200, 0, 0)));

    // A model 21 colour appended to the palette goes to the user inks.
    ColorSpec teal = UserInk(0, 128, 128);
    // PaletteAppend returns the new position, 6, the seventh entry.
    EXPECT_EQ(PaletteAppend(c, &teal, "Teal"), 6);
    EXPECT_EQ(PaletteCount(c, COLOR_SOURCE_USERINKS), 7);
    EXPECT_TRUE(Boxes().empty());

    // The library's stop writes them back.
    Destroy(c);
    const Bytes file = ReadBytes(Data("userinks.cpl"));
    ASSERT_GE(file.size(), 4u);
    // Byte 2 of the file holds the entry count.
    EXPECT_EQ(file[2], 7);
    Context();
    // A new context reads the saved file; this call accepts a null context and a null colour.
    EXPECT_EQ(UserInkFindByName(nullptr, "Teal", nullptr, 0), 6);
}

TEST_F(PaletteStoreTest, AUserInkFileThatCannotBeWrittenIsReportedAndKept)
{
    WriteBytes(Data("userinks.cpl"), DefaultUserInks());
    ColourContext* c = Context();
    ColorSpec teal = UserInk(0, 128, 128);
    ASSERT_EQ(UserInkAdd(&teal, "Teal"), 1);
    // The writer fails every write, reporting 0 bytes written.
    PaletteSetFileWriter([](HANDLE, const void*, DWORD, DWORD* written) -> BOOL {
        *written = 0;
        return FALSE;
    });
    // A failed save returns 0, shows one message and leaves the file as it was.
    EXPECT_EQ(UserInksSave(), 0);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Error Writing " + Data("userinks.cpl") + " file."});
    EXPECT_EQ(ReadBytes(Data("userinks.cpl")), DefaultUserInks());
    // With the default writer restored, the next save succeeds, and the list in memory is
    // unchanged.
    PaletteSetFileWriter(nullptr);
    EXPECT_EQ(UserInksSave(), 1);
    EXPECT_EQ(ReadBytes(Data("userinks.cpl"))[2], 6);
    EXPECT_EQ(PaletteCount(c, COLOR_SOURCE_USERINKS), 6);
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(PaletteStoreTest, AUserInkFileThatIsThereButCannotBeReadIsNeverReplacedThatSession)
{
    // Held open by another program, of another kind, cut short: reported, and neither the
    // default inks nor the inks of that session replace the file, not even when the library
    // stops; the next session reads it again and saves as usual.
    Bytes shortFile = DefaultUserInks();
    // Dropping the last four bytes leaves four whole entries readable.
    shortFile.resize(shortFile.size() - 4);
    // A GIF header, of another kind than a palette file.
    const Bytes otherKind = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0};
    struct Case {
        const char* what;
        Bytes file;
        bool held;
        const char* shown;
        int count;
    } cases[] = {
        {"held open", DefaultUserInks(), true, "Error Opening ", 0},
        {"of another kind", otherKind, false, "Error Reading ", 0},
        {"cut short", shortFile, false, "Error Reading ", 4},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        WriteBytes(Data("userinks.cpl"), k.file);
        HANDLE holder = INVALID_HANDLE_VALUE;
        if (k.held) {
            // Share mode 0 keeps the file held, so the library's open fails.
            holder = CreateFileA(Data("userinks.cpl").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
            ASSERT_NE(holder, INVALID_HANDLE_VALUE);
        }
        ColourContext* c = Context();
        // Held open and of another kind give no entries; cut short gives the four entries that
        // could be read.
        EXPECT_EQ(PaletteCount(c, COLOR_SOURCE_USERINKS), k.count);
        EXPECT_EQ(BoxTexts(), std::vector<std::string>{k.shown + Data("userinks.cpl") + " file."});
        // Released before the ink is added and saved, so the file could now be written; the
        // library still does not write it.
        if (holder != INVALID_HANDLE_VALUE) CloseHandle(holder);
        ColorSpec teal = UserInk(0, 128, 128);
        ASSERT_EQ(UserInkAdd(&teal, "Teal"), 1);
        EXPECT_EQ(PaletteCount(c, COLOR_SOURCE_USERINKS), k.count + 1);
        // The save is refused for the whole session, and the library's stop writes nothing either,
        // so the file stays byte for byte.
        EXPECT_EQ(UserInksSave(), 0);
        Destroy(c);
        EXPECT_EQ(ReadBytes(Data("userinks.cpl")), k.file);
        EXPECT_TRUE(Boxes().empty());
    }

    // Readable again: the next session saves.
    WriteBytes(Data("userinks.cpl"), DefaultUserInks());
    ColourContext* c = Context();
    ColorSpec teal = UserInk(0, 128, 128);
    ASSERT_EQ(UserInkAdd(&teal, "Teal"), 1);
    Destroy(c);
    EXPECT_EQ(ReadBytes(Data("userinks.cpl"))[2], 6);
    EXPECT_TRUE(Boxes().empty());
}
