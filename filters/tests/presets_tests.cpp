// The style file of Glass and Vardane: built-in styles written once, the list, names the file can
// keep, saving and deleting, over a file kept in memory and once over a real "PLGPARAM.INI".
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "filters/driver.h"
#include "filters/presets.h"
#include "memory_profile.h"

namespace {

// Section names under which each filter's styles are kept in the file; each test passes them as
// the section argument.
const char kVardane[] = "Vardane";
const char kGlass[] = "Glass";

// Collects the section's names through PresetListNames; a false return is recorded as a test
// failure, but whatever the vector holds is still returned so the caller's comparison also
// reports.
std::vector<std::string> Listed(MemoryProfile& file, const char* section) {
    std::vector<std::string> names;
    EXPECT_TRUE(PresetListNames(file.Access(), section, &names));
    return names;
}

// Reads the file in 4096-byte chunks until ReadFile fails or returns zero bytes; a missing file
// gives an empty string, so the byte comparison fails instead of the test stopping.
std::string ReadFileBytes(const std::string& path) {
    std::string bytes;
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return bytes;
    char buffer[4096];
    DWORD got;
    while (ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got) bytes.append(buffer, got);
    CloseHandle(h);
    return bytes;
}

}  // namespace

TEST(BevelStyles, AFirstVardaneOpeningWritesTheSevenBuiltInsByteForByte) {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    // The process id keeps parallel runs from sharing a folder; CreateDirectoryA's result is
    // ignored because the folder may already exist.
    const std::string folder = std::string(temp) + "q62styles-" + std::to_string(GetCurrentProcessId()) + "\\";
    CreateDirectoryA(folder.c_str(), nullptr);
    const std::string path = folder + "PLGPARAM.INI";
    // Removing any earlier file makes this a first opening, the only case in which built-ins are
    // written.
    DeleteFileA(path.c_str());

    ProfileAccess file = SystemProfile(path.c_str());
    // The return value counts the styles actually written: all seven here.
    EXPECT_EQ(PresetBuiltinsWrite(file, kVardane, kIdsVardaneDefaults, kVardaneBuiltinCount), 7);
    const std::string expected =
        "[Vardane]\r\n"
        "Defaults=20, 30, 3, 0, 60, 30, 135, 45\r\n"
        "Flat Dropoff=20, 30, 3, 1, 60, 30, 135, 45\r\n"
        "Mesa Dropoff=20, 30, 3, 2, 60, 30, 135, 45\r\n"
        "Rounded Dropoff=20, 30, 3, 3, 60, 30, 135, 45\r\n"
        "Smooth=50, 60, 5, 0, 60, 30, 135, 45\r\n"
        "Wet=30, 45, 5, 0, 80, 100, 135, 45\r\n"
        "Dry=30, 45, 5, 0, 25, 0, 135, 45\r\n";
    // The whole file is compared, so the section header, the key order and the CRLF line ends must
    // all match.
    EXPECT_EQ(ReadFileBytes(path), expected);

    // Listed in file order; a second opening writes nothing and leaves the bytes as they are.
    std::vector<std::string> names;
    ASSERT_TRUE(PresetListNames(file, kVardane, &names));
    EXPECT_EQ(names, (std::vector<std::string>{"Defaults", "Flat Dropoff", "Mesa Dropoff", "Rounded Dropoff", "Smooth",
                                               "Wet", "Dry"}));
    // Every built-in name is already present, so nothing is written and the count is 0.
    EXPECT_EQ(PresetBuiltinsWrite(file, kVardane, kIdsVardaneDefaults, kVardaneBuiltinCount), 0);
    EXPECT_EQ(ReadFileBytes(path), expected);

    // Glass's section goes below, with its eight styles.
    EXPECT_EQ(PresetBuiltinsWrite(file, kGlass, kIdsGlassDefaults, kGlassBuiltinCount), 8);
    ASSERT_TRUE(PresetListNames(file, kGlass, &names));
    ASSERT_EQ(names.size(), 8u);
    EXPECT_EQ(names[4], "Colored lens");
    EXPECT_EQ(PresetReadValue(file, kGlass, "Wet"), "20, 80, 2, 100, 7, 2, 80, 60, 135, 45");
    // Only the prefix is compared: the Vardane section must still open the file unchanged, with
    // Glass's section after it.
    EXPECT_EQ(ReadFileBytes(path).compare(0, expected.size(), expected), 0);

    // However many styles the user saved, the system's list of names is read whole.
    for (int i = 0; i < 60; ++i) {
        // Sixty long names add to Glass's eight built-ins, so the list must give 68 with the last
        // one stored at the end.
        const std::string name = "A style with a rather long name, number " + std::to_string(i);
        ASSERT_TRUE(PresetStoreStyle(file, kGlass, name.c_str(), "1, 2"));
    }
    ASSERT_TRUE(PresetListNames(file, kGlass, &names));
    ASSERT_EQ(names.size(), 68u);
    EXPECT_EQ(names.back(), "A style with a rather long name, number 59");

    // Cleanup only after the assertions pass; a failed ASSERT leaves the temporary folder behind.
    DeleteFileA(path.c_str());
    RemoveDirectoryA(folder.c_str());
}

TEST(BevelStyles, DeletedAndEmptyStylesAreNeitherListedNorWrittenAgain) {
    MemoryProfile file;
    // Seeds a built-in already marked deleted, a user style and a key with an empty value.
    file.sections.push_back({kVardane, {{"Flat Dropoff", "<DELETED>"}, {"Mine", "1, 2, 3"}, {"Blank", ""}}});
    // Six of the seven built-ins are written because the deleted marker keeps Flat Dropoff out;
    // the single flush shows the batch is saved once.
    EXPECT_EQ(PresetBuiltinsWrite(file.Access(), kVardane, kIdsVardaneDefaults, kVardaneBuiltinCount), 6);
    EXPECT_EQ(*file.Find(kVardane, "Flat Dropoff"), "<DELETED>");
    EXPECT_EQ(file.flushes, 1);
    // Existing keys come first in file order, then the appended built-ins; the deleted and the
    // empty key are both left out.
    EXPECT_EQ(Listed(file, kVardane), (std::vector<std::string>{"Mine", "Defaults", "Mesa Dropoff", "Rounded Dropoff",
                                                                "Smooth", "Wet", "Dry"}));
    // A style whose value was emptied is written again (it had no non-empty value).
    EXPECT_EQ(file.Find(kVardane, "Blank")->size(), 0u);
}

// Eighty keys of some forty bytes each; the last name must arrive whole, so the list is not cut
// off at any fixed size.
TEST(BevelStyles, EveryStyleIsListedHoweverLongTheList) {
    MemoryProfile file;
    MemoryProfile::Section section{kGlass, {}};
    for (int i = 0; i < 80; ++i)
        section.keys.push_back({"A style with a rather long name, number " + std::to_string(i), "1, 2"});
    file.sections.push_back(section);
    std::vector<std::string> names = Listed(file, kGlass);
    ASSERT_EQ(names.size(), 80u);
    EXPECT_EQ(names.back(), "A style with a rather long name, number 79");
}

// An empty file lists nothing, returns false and clears the vector's old contents; a broken file
// writes no built-ins.
TEST(BevelStyles, ASectionWithoutKeysOrAFileThatCannotBeReadListsNothing) {
    MemoryProfile file;
    std::vector<std::string> names{"left over"};
    EXPECT_FALSE(PresetListNames(file.Access(), kVardane, &names));
    EXPECT_TRUE(names.empty());
    file.broken = true;
    EXPECT_EQ(PresetBuiltinsWrite(file.Access(), kVardane, kIdsVardaneDefaults, kVardaneBuiltinCount), 0);
    EXPECT_FALSE(PresetListNames(file.Access(), kVardane, &names));
}

// Names match their built-in case-insensitively and give the index from the first id; a name
// outside that filter's set, such as Dry for Glass, or an empty one gives -1.
TEST(BevelStyles, BuiltInsAreRecognisedWithoutTheirPadding) {
    struct Case {
        uint32_t first;
        const char* name;
        int index;
    };
    const Case cases[] = {
        {kIdsVardaneDefaults, "Defaults", 0},      {kIdsVardaneDefaults, "defaults", 0},
        {kIdsVardaneDefaults, "Flat Dropoff", 1},  {kIdsVardaneDefaults, "Rounded Dropoff", 3},
        {kIdsVardaneDefaults, "Dry", 6},           {kIdsVardaneDefaults, "Lens", -1},
        {kIdsVardaneDefaults, "Mine", -1},         {kIdsGlassDefaults, "Colored lens", 4},
        {kIdsGlassDefaults, "WET", 7},             {kIdsGlassDefaults, "Dry", -1},
        {kIdsGlassDefaults, "", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(BuiltinPresetIndex(c.first, c.name), c.index) << c.name;
}

// Refused: the empty name, any '=', a fully bracketed name, a leading ';', and leading or trailing
// whitespace; brackets and ';' elsewhere pass. Refused names are never stored, so only three keys
// remain.
TEST(BevelStyles, NamesTheFileCannotGiveBackAreRefused) {
    struct Case {
        const char* name;
        bool allowed;
    };
    const Case cases[] = {
        {"My style", true},   {"50% [soft]", true}, {"a;b", true},   {"", false},   {"a=b", false},
        {"[Glass]", false},   {";note", false},     {" lead", false}, {"trail ", false}, {"tab\t", false},
    };
    MemoryProfile file;
    for (const Case& c : cases) {
        EXPECT_EQ(PresetNameAllowed(c.name), c.allowed) << c.name;
        EXPECT_EQ(PresetStoreStyle(file.Access(), kGlass, c.name, "1, 2"), c.allowed) << c.name;
    }
    EXPECT_EQ(file.Keys(kGlass), (std::vector<std::string>{"My style", "50% [soft]", "a;b"}));
}

// The second save matches "Wet" case-insensitively, so the key keeps its first spelling and only
// the value changes; each save flushes once, and a broken file makes the save return false.
TEST(BevelStyles, SavingOverAnExistingNameReplacesItsValue) {
    MemoryProfile file;
    ASSERT_TRUE(PresetStoreStyle(file.Access(), kVardane, "Wet", "1, 2, 3"));
    ASSERT_TRUE(PresetStoreStyle(file.Access(), kVardane, "wet", "4, 5, 6"));
    EXPECT_EQ(file.Keys(kVardane), (std::vector<std::string>{"Wet"}));
    EXPECT_EQ(*file.Find(kVardane, "Wet"), "4, 5, 6");
    EXPECT_EQ(file.flushes, 2);
    file.broken = true;
    EXPECT_FALSE(PresetStoreStyle(file.Access(), kVardane, "Wet", "7"));
}

// Defaults cannot be deleted: it returns 0, keeps its value and flushes nothing. Other built-ins
// are marked "<deleted>", a user style loses its key, and each of these flushes once.
TEST(BevelStyles, DeletingBuiltInsMarksThemAndUserStylesLoseTheirKey) {
    MemoryProfile file;
    PresetBuiltinsWrite(file.Access(), kVardane, kIdsVardaneDefaults, kVardaneBuiltinCount);
    PresetStoreStyle(file.Access(), kVardane, "Mine", "1, 2");
    const int flushes = file.flushes;

    EXPECT_EQ(PresetDeleteStyle(file.Access(), kVardane, kIdsVardaneDefaults, "Defaults"), 0);
    EXPECT_EQ(*file.Find(kVardane, "Defaults"), "20, 30, 3, 0, 60, 30, 135, 45");
    EXPECT_EQ(file.flushes, flushes);

    EXPECT_EQ(PresetDeleteStyle(file.Access(), kVardane, kIdsVardaneDefaults, "Rounded Dropoff"), 1);
    EXPECT_EQ(*file.Find(kVardane, "Rounded Dropoff"), "<deleted>");
    EXPECT_EQ(PresetDeleteStyle(file.Access(), kVardane, kIdsVardaneDefaults, "Smooth"), 1);
    EXPECT_EQ(*file.Find(kVardane, "Smooth"), "<deleted>");
    EXPECT_EQ(PresetDeleteStyle(file.Access(), kVardane, kIdsVardaneDefaults, "Mine"), 1);
    EXPECT_EQ(file.Find(kVardane, "Mine"), nullptr);
    EXPECT_EQ(file.flushes, flushes + 3);

    // The next opening brings none of them back.
    EXPECT_EQ(PresetBuiltinsWrite(file.Access(), kVardane, kIdsVardaneDefaults, kVardaneBuiltinCount), 0);
    // The marked built-ins and the removed user style stay out of the list, and the surviving
    // built-ins keep their file order.
    EXPECT_EQ(Listed(file, kVardane),
              (std::vector<std::string>{"Defaults", "Flat Dropoff", "Mesa Dropoff", "Wet", "Dry"}));
}
