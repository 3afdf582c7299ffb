// The multi-effect dialog's resources as NUX3QX_MX carries them: the dialog's rectangles, item
// records and status rows agree in count and content, the menus hold the effects, apply modes,
// filter modes and options with the values the dialog sends, and every picture the items name is
// there.
#include "app/dialogs/VxDialogResource.h"
#include "app/dialogs/VxMenuResource.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Packs four characters into one 32-bit code, first character in the top byte, so "  ok" gives
// 0x20206F6B. Each byte goes through unsigned char first so that a character above 0x7F cannot
// sign-extend into the higher bytes. The string must have at least four readable characters.
unsigned long Code(const char* s) {
    return static_cast<unsigned long>(static_cast<unsigned char>(s[0])) << 24 |
           static_cast<unsigned long>(static_cast<unsigned char>(s[1])) << 16 |
           static_cast<unsigned long>(static_cast<unsigned char>(s[2])) << 8 | static_cast<unsigned char>(s[3]);
}

class MxResources : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The module is loaded once for the whole suite, as a data file, so its resources can be
        // read without running its code. If the file is missing, the handle stays null and each
        // test stops at its first assertion.
        module = LoadLibraryExA("NUX3QX_MX.8bf", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    }
    static void TearDownTestSuite() {
        if (module) FreeLibrary(module);
        module = nullptr;
    }
    // Returns a copy of the resource's bytes, so the data stays usable after the lock. A type or
    // id that is not found gives an empty vector, which the callers test with empty().
    static std::vector<unsigned char> Res(const char* type, long id) {
        HRSRC r = FindResourceA(module, MAKEINTRESOURCEA(id), type);
        if (!r) return {};
        HGLOBAL g = LoadResource(module, r);
        const unsigned char* p = static_cast<const unsigned char*>(LockResource(g));
        return std::vector<unsigned char>(p, p + SizeofResource(module, r));
    }
    struct Entry {
        std::string name;
        long identity;
        unsigned long flags;
    };
    // Reads the header and then h.count records in order. A missing resource or an unreadable
    // header gives an empty list and leaves *title untouched. The record reads get no size, so
    // they rely on the header's count matching the data.
    static std::vector<Entry> Menu(long id, std::string* title = nullptr) {
        const std::vector<unsigned char> m = Res("CMNU", id);
        vx::MenuHeader h;
        if (m.empty() || !vx::ReadMenuHeader(m.data(), m.size(), h)) return {};
        if (title) *title = h.title;
        std::vector<Entry> v;
        for (std::size_t i = 0; i < h.count; ++i) {
            vx::MenuRecord r;
            vx::ReadMenuRecord(m.data(), i, r);
            v.push_back(Entry{r.name, r.identity, r.flags});
        }
        return v;
    }
    static HMODULE module;
};
HMODULE MxResources::module = nullptr;

TEST_F(MxResources, DialogItemsRectanglesAndStatusRowsAgree) {
    ASSERT_NE(nullptr, module);
    // All three resources share id 2100, and the three counts below must all be 21, so each index
    // from 0 to 20 is valid in every resource.
    const std::vector<unsigned char> dlgs = Res("DLGS", 2100), pril = Res("PrIL", 2100), stx = Res("sTx#", 2100);
    ASSERT_EQ(21, vx::DialogRectCount(dlgs.data(), dlgs.size()));
    ASSERT_EQ(21, vx::ItemRecordCount(pril.data(), pril.size()));
    ASSERT_EQ(21, vx::StatusRowCount(stx.data(), stx.size()));
    struct Case {
        std::size_t index;
        const char* type;
        const char* identity;
        unsigned long flags;
        const char* status;
    };
    // Each case gives an item index, its type and identity codes, its flags and its status row
    // text. Some status texts are printf-style formats, where "%%" prints a single percent sign.
    const Case cases[] = {
        {0, "drgn", "drgM", 0x40400000, ""},
        {2, "butn", "  ok", 0xE0700000, "Apply"},
        {3, "butn", "cncl", 0xE0700000, "Cancel"},
        {4, "armb", "inty", 0x5C300002, "Intensity %ld%%"},
        {5, "armb", "comp", 0x5C300002, "Opacity %ld%%"},
        {10, "armb", "drct", 0x40300002, "Direction %ld\xB0"},
        {11, "armb", "fmod", 0x60800005, "Filter Mode"},
        {13, "armb", "chop", 0x60800005, "Preview Mode"},
        {15, "wild", "wcrd", 0x60100005, "%ld, %ld, %ld"},
        {17, "stxt", "stat", 0x00400000, "Under Construction"},
        {20, "null", "drg2", 0, ""},
    };
    for (const Case& c : cases) {
        const vx::ItemRecord r = vx::DialogItemRecord(pril.data(), c.index);
        EXPECT_EQ(Code(c.type), r.type) << c.index;
        EXPECT_EQ(Code(c.identity), r.identity) << c.index;
        EXPECT_EQ(c.flags, r.flags) << c.index;
        EXPECT_STREQ(c.status, vx::DialogStatusRow(stx.data(), c.index).text) << c.index;
    }
    // Row 4 carries a second string besides its text.
    EXPECT_STREQ("Slices", vx::DialogStatusRow(stx.data(), 4).extra1);
    // The dials' modes, radii and centres.
    const vx::ItemRecord inty = vx::DialogItemRecord(pril.data(), 4), drct = vx::DialogItemRecord(pril.data(), 10);
    // Slot 5 holds a mode code. Slot 7 packs two 16-bit halves, 141 in the high half and 80 in the
    // low one, which is 141 * 65536 + 80 = 9240656. The direction dial shares the high half and
    // differs in the low half (106).
    EXPECT_EQ(static_cast<std::int32_t>(Code("arcs")), inty.value[5]);
    EXPECT_EQ(107, inty.value[6]);
    EXPECT_EQ(141 << 16 | 80, inty.value[7]);
    EXPECT_EQ(114, inty.value[8]);
    EXPECT_EQ(static_cast<std::int32_t>(Code("rdil")), drct.value[5]);
    EXPECT_EQ(141 << 16 | 106, drct.value[7]);
    // The frame measures 264 by 225, and item 0, the hole, is 128 wide.
    const vx::DialogRect frame = vx::DialogFrame(dlgs.data());
    const vx::DialogRect hole = vx::DialogItemRect(dlgs.data(), 0);
    EXPECT_EQ(264, frame.right - frame.left);
    EXPECT_EQ(225, frame.bottom - frame.top);
    EXPECT_EQ(128, hole.right - hole.left);
    // Every picture an item names is in the module.
    for (std::size_t i = 0; i < 21; ++i) {
        const vx::ItemRecord r = vx::DialogItemRecord(pril.data(), i);
        // Only dials, buttons and the wildcard item name pictures, in value slots 0 to 3. A zero
        // slot names no picture and is skipped.
        const bool pictures = r.type == Code("armb") || r.type == Code("butn") || r.type == Code("wild");
        for (int k = 0; pictures && k < 4; ++k) {
            if (r.value[k]) {
                // Numeric type 2 is the standard Windows bitmap resource type.
                EXPECT_FALSE(Res(MAKEINTRESOURCEA(2), r.value[k]).empty()) << r.value[k];
            }
        }
    }
    for (long id : {2100L, 2116L, 2117L, 440L}) EXPECT_FALSE(Res(MAKEINTRESOURCEA(2), id).empty()) << id;
}

TEST_F(MxResources, MenusHoldWhatTheDialogSends) {
    ASSERT_NE(nullptr, module);
    std::string title;
    const std::vector<Entry> effects = Menu(2101, &title);
    ASSERT_EQ(9u, effects.size());
    EXPECT_EQ("Options", title);
    EXPECT_EQ("About NUX 3.0...", effects[0].name);
    EXPECT_EQ(static_cast<long>(Code("abot")), effects[0].identity);
    // Bit 0x20000000 is set on entries 0 and 1 and clear on entry 3. Entry 2 is the "-" separator.
    EXPECT_NE(0u, effects[0].flags & 0x20000000);  // not checkable
    EXPECT_NE(0u, effects[1].flags & 0x20000000);
    EXPECT_EQ(0u, effects[3].flags & 0x20000000);
    EXPECT_EQ("-", effects[2].name);
    EXPECT_EQ(static_cast<long>(Code("nois")), effects[8].identity);
    const std::vector<Entry> lens = Menu(2105, &title);
    ASSERT_EQ(5u, lens.size());
    EXPECT_EQ("Options", title);
    EXPECT_EQ(static_cast<long>(Code("glas")), lens[3].identity);
    EXPECT_EQ(static_cast<long>(Code("kscp")), lens[4].identity);
    const std::vector<Entry> modes = Menu(2102, &title);
    ASSERT_EQ(10u, modes.size());
    EXPECT_EQ("", title);
    EXPECT_EQ(static_cast<long>(Code("norm")), modes[0].identity);
    EXPECT_EQ(static_cast<long>(Code("add ")), modes[8].identity);
    EXPECT_EQ("Subtract", modes[9].name);
    EXPECT_EQ(static_cast<long>(Code("subt")), modes[9].identity);
    // Filter modes and options per effect: counts, and the value "None" carries.
    const unsigned filterCounts[8] = {3, 4, 3, 3, 3, 1, 2, 2};
    const unsigned optionCounts[8] = {1, 1, 2, 1, 3, 1, 1, 1};
    for (long i = 0; i < 8; ++i) {
        EXPECT_EQ(filterCounts[i], Menu(2150 + i).size()) << i;
        const std::vector<Entry> options = Menu(2180 + i);
        EXPECT_EQ(optionCounts[i], options.size()) << i;
        if (options.size() == 1) {
            EXPECT_EQ("None", options[0].name);
            // Where an effect's options menu holds only "None", its identity is 0 for effect 0 and
            // 1 for every other effect.
            EXPECT_EQ(i == 0 ? 0 : 1, options[0].identity) << i;
        }
    }
    // Index 1 is in range because filterCounts[7] is 2. Likewise optionCounts[4] is 3, so
    // Menu(2184)[2] below is in range.
    EXPECT_EQ("Prismora", Menu(2157)[1].name);
    EXPECT_EQ(2, Menu(2184)[2].identity);  // "Omnidirectional"
}

}  // namespace
