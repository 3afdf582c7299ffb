// The ink catalogues over byte buffers: spot ink lines and blocks, the Hexachrome file and block,
// and the names of inks.
#include "clrinks_bytes.h"
#include "palhex_bytes.h"

#include "palette_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace inkbytes;
using namespace hexbytes;

namespace {

// Result of one catalogue lookup. The record is filled in only when held is true, so tests read it
// only after checking held or after a lookup that must succeed.
struct Spot {
    bool held;
    SpotRecord record;
};

// Looks the ink up in the ink table, then reads the record at that offset. An ink with no record
// gets offset 0, and SpotRecordAt then reads nothing, so held comes back false.
Spot SpotOf(const std::vector<uint8_t>& block, int ink)
{
    Spot s{false, {}};
    s.held = SpotRecordAt(block.data(), block.size(), SpotOffsetOfInk(block.data(), block.size(), ink), &s.record);
    return s;
}

// Passes a null record when the lookup failed. SpotInkNameOf then falls back to its own wording,
// as the names table below shows for inks 0, 186 and -1.
std::string SpotName(const std::vector<uint8_t>& block, int ink)
{
    const Spot s = SpotOf(block, ink);
    char name[200];
    SpotInkNameOf(ink, s.held ? &s.record : nullptr, name, sizeof name);
    return name;
}

// The Hexachrome counterpart of SpotName: the same lookup-then-name path over a Hexachrome block,
// with a null record for inks the block does not hold.
std::string HexName(const std::vector<uint8_t>& block, int ink)
{
    HexInk r;
    const bool held = HexRecordAt(block.data(), block.size(), HexOffsetOfInk(block.data(), block.size(), ink), &r);
    char name[300];
    HexInkNameOf(ink, held ? &r : nullptr, name, sizeof name);
    return name;
}

}  // namespace

TEST(SpotInkLine, ReadsCmykAndRgbInksWithTheirNames)
{
    // One line and what it should yield. Ink, colour and name kind are compared only when taken is
    // true; number is compared only for kNameNumber, and name only for kNameText.
    struct Case {
        const char* line;
        bool taken;
        int ink;
        ColorSpec colour;
        int nameKind;
        int number;
        const char* name;
    } cases[] = {
        {"P 185 0 91 76 0 \"Red 032\"", true, 185, Spec(2, 0, 91, 76, 0), kNameText, 0, "Red 032"},
        {"300 10 20 30", true, 300, Spec(5, 30, 20, 10, 0), kNameNone, 0, ""},
        {"301 10 20 30 \"032\"", true, 301, Spec(5, 30, 20, 10, 0), kNameNumber, 32, ""},
        {"  1 249 245 131 \"100\"", true, 1, Spec(5, 131, 245, 249, 0), kNameNumber, 100, ""},
        {"2 1 2 3 \"100 Warm\"", true, 2, Spec(5, 3, 2, 1, 0), kNameNumber, 100, ""},
        {"3 1 2 3 \"0 Cool\"", true, 3, Spec(5, 3, 2, 1, 0), kNameText, 0, "0 Cool"},
        {"4 1 2 3 \"\"", true, 4, Spec(5, 3, 2, 1, 0), kNameNone, 0, ""},
        {"5 1 2 3 \"Open end", true, 5, Spec(5, 3, 2, 1, 0), kNameText, 0, "Open end"},
        {"P 6 120 0 0 300", true, 6, Spec(2, 100, 0, 0, 100), kNameNone, 0, ""},
        {"7 300 256 1000", true, 7, Spec(5, 255, 255, 255, 0), kNameNone, 0, ""},
        {"P0,1;2-3 4", true, 0, Spec(2, 1, 2, 3, 4), kNameNone, 0, ""},
        {"999 1 2 3", true, 999, Spec(5, 3, 2, 1, 0), kNameNone, 0, ""},
        {"P 185 0 91 76", false, 0, {}, 0, 0, ""},                // one number short
        {"P 185 0 91 76 \"Red\"", false, 0, {}, 0, 0, ""},        // the name is not a number
        {"1000 1 2 3", false, 0, {}, 0, 0, ""},
        {"99999 1 2 3", false, 0, {}, 0, 0, ""},
        {"; 185 1 2 3", false, 0, {}, 0, 0, ""},
        {"   ", false, 0, {}, 0, 0, ""},
    };
    // The rows show the parser's rules. A leading P keeps four values in order under model 2. A
    // plain line keeps three in reverse order under model 5 with a zero fourth, so "300 10 20 30"
    // becomes 30, 20, 10, 0. Values clamp: 120 and 300 become 100 under P, and 256 and 1000 become
    // 255 otherwise. Commas, semicolons and hyphens separate numbers. Inks of 1000 and up, and
    // lines starting with ; are refused.
    for (const Case& c : cases) {
        SpotInkLine got;
        // ASSERT stops the test at the first line whose acceptance is wrong, since the later
        // checks would read a line that was never filled.
        ASSERT_EQ(SpotInkParseLine(c.line, &got), c.taken) << c.line;
        if (!c.taken) continue;
        EXPECT_EQ(got.ink, c.ink) << c.line;
        // Compares every byte of the ColorSpec, so model and all value bytes must match what Spec
        // builds, not just the four values.
        EXPECT_EQ(std::memcmp(&got.colour, &c.colour, sizeof c.colour), 0) << c.line;
        EXPECT_EQ(got.nameKind, c.nameKind) << c.line;
        // A quoted name counts as a number when it begins with a nonzero number: "100 Warm" gives
        // 100 and "032" gives 32. "0 Cool" stays text, and an empty pair of quotes gives no name.
        if (c.nameKind == kNameNumber) {
            EXPECT_EQ(got.number, c.number) << c.line;
        }
        if (c.nameKind == kNameText) {
            EXPECT_STREQ(got.name, c.name) << c.line;
        }
    }
}

TEST(SpotInkCatalogue, BuildsBothTablesAndNamesItsInks)
{
    const Bytes text = Text(
        "; spot inks\n"
        "P 185 0 91 76 0 \"Red 032\"\r\n"
        "\n"
        "300 10 20 30\n"
        "301 10 20 30 \"032\"\n"
        "P 185 0 100 100 0 \"Warm Red\"\n"
        "1000 1 2 3\n");
    std::vector<uint8_t> block;
    // Four records. The comment line, the empty line and the line for ink 1000 add none, while the
    // two lines for ink 185 add one each.
    ASSERT_EQ(SpotCatalogueBuild(text.data(), text.size(), &block), 4);
    // Cut to what the records use: the tables, 17 + 7, 17, 20 and 17 + 8 bytes.
    EXPECT_EQ(block.size(), size_t(kSpotTablesBytes + 24 + 17 + 20 + 25));

    // File order keeps both lines of ink 185; the later one wins the ink table.
    const int wantOrder[] = {185, 300, 301, 185};
    // SpotOffsetAt indexes the position table, which keeps every taken line in file order,
    // duplicates included.
    for (int i = 0; i < 4; ++i) {
        SpotRecord r;
        ASSERT_TRUE(SpotRecordAt(block.data(), block.size(), SpotOffsetAt(block.data(), block.size(), i), &r));
        EXPECT_EQ(r.ink, wantOrder[i]);
    }
    // The position just past the last record gives offset 0.
    EXPECT_EQ(SpotOffsetAt(block.data(), block.size(), 4), 0u);
    // The ink table points at the later line of 185, whose third value is 100, not the first
    // line's 76.
    EXPECT_EQ(SpotOf(block, 185).record.colour.c[2], 100);

    // A named record gives "PANTONE <name> CV", and a numeric name gives its number without
    // leading zeros ("032" becomes 32). An unnamed record gives its ink number, ink 0 is BLACK
    // without any record, and an ink with no record is unknown.
    struct Name {
        int ink;
        const char* want;
    } names[] = {{185, "PANTONE Warm Red CV"}, {300, "PANTONE 300 CV"}, {301, "PANTONE 32 CV"},
                 {0, "BLACK"}, {186, "unknown PANTONE color 186"}, {-1, "unknown PANTONE color -1"}};
    for (const Name& n : names) EXPECT_EQ(SpotName(block, n.ink), n.want) << n.ink;
    // An 8-byte buffer takes the 7 letters of "PANTONE" and its terminator, so the name is cut to
    // fit.
    char cut[8];
    const Spot ink300 = SpotOf(block, 300);
    SpotInkNameOf(300, &ink300.record, cut, sizeof cut);
    EXPECT_STREQ(cut, "PANTONE");
}

TEST(SpotInkCatalogue, LongLinesContinueAndAThousandInksEndTheRead)
{
    // A line of 127 characters ends where the next begins: its last number is cut off there.
    std::string line = "10 1 2 3 \"" + std::string(200, 'a') + "\"";
    // Eleven characters before the spaces, 120 spaces and the 4 make 132, so the limit of 127
    // falls among the spaces. The 4 then starts a line of its own, ink 20 is one number short, and
    // neither line is taken.
    std::string text = "P 20 1 2 3 " + std::string(120, ' ') + "4\n" + line + "\n";
    std::vector<uint8_t> block;
    Bytes b = Text(text);
    EXPECT_EQ(SpotCatalogueBuild(b.data(), b.size(), &block), 1);
    EXPECT_FALSE(SpotOf(block, 20).held);
    ASSERT_TRUE(SpotOf(block, 10).held);
    // The ink-10 line has 10 characters before its name, so 117 of the 200 letters fit in 127. The
    // remaining letters and the closing quote become further lines, and none of them is taken.
    EXPECT_EQ(std::string(SpotOf(block, 10).record.name), std::string(127 - 10, 'a'));

    text.clear();
    // Inks 0 to 999 come once, then 0 to 199 again. The read stops at kSpotInkMax records, so the
    // last position holds ink 999 from the first pass.
    for (int i = 0; i < 1200; ++i) text += std::to_string(i % 1000) + " 1 2 3\n";
    b = Text(text);
    EXPECT_EQ(SpotCatalogueBuild(b.data(), b.size(), &block), kSpotInkMax);
    SpotRecord last;
    ASSERT_TRUE(SpotRecordAt(block.data(), block.size(), SpotOffsetAt(block.data(), block.size(), 999), &last));
    EXPECT_EQ(last.ink, 999);
}

TEST(SpotInkCatalogue, RecordsPastTheFirstBlockSizeGrowIt)
{
    // A thousand inks named by whole lines need far more than the first 56000 bytes.
    std::string text;
    // Each name is 100 copies of one letter plus the index, so a misplaced record shows. With its
    // prefix, the longest line, for ink 999, is 119 characters, under the 127 limit.
    const auto nameOf = [](int i) { return std::string(100, char('a' + i % 26)) + std::to_string(i); };
    for (int i = 0; i < 1000; ++i) text += "P " + std::to_string(i) + " 1 2 3 4 \"" + nameOf(i) + "\"\n";
    const Bytes b = Text(text);
    std::vector<uint8_t> block;
    ASSERT_EQ(SpotCatalogueBuild(b.data(), b.size(), &block), 1000);
    EXPECT_GT(block.size(), size_t(kSpotBlockBytes));
    // The first, middle and last records, including those stored after the block grew, keep their
    // full names and their fourth value.
    for (int i : {0, 1, 500, 998, 999}) {
        const Spot s = SpotOf(block, i);
        ASSERT_TRUE(s.held) << i;
        ASSERT_EQ(s.record.nameKind, kNameText) << i;
        EXPECT_EQ(std::string(s.record.name), nameOf(i)) << i;
        EXPECT_EQ(s.record.colour.c[3], 4) << i;
    }
}

TEST(SpotInkCatalogue, RecordsOutsideTheBlockAreNotRead)
{
    const Bytes text = Text("5 1 2 3 \"Five\"\n");
    std::vector<uint8_t> block;
    ASSERT_EQ(SpotCatalogueBuild(text.data(), text.size(), &block), 1);
    SpotRecord r;
    // The offset of the only record; the checks below move the size or the offset relative to it.
    const uint32_t at = SpotOffsetOfInk(block.data(), block.size(), 5);
    EXPECT_TRUE(SpotRecordAt(block.data(), block.size(), at, &r));
    // Cut before the name's end, inside the record, inside the tables, at the end.
    EXPECT_FALSE(SpotRecordAt(block.data(), block.size() - 1, at, &r));
    EXPECT_FALSE(SpotRecordAt(block.data(), at + 10, at, &r));
    EXPECT_FALSE(SpotRecordAt(block.data(), block.size(), 12, &r));
    EXPECT_FALSE(SpotRecordAt(block.data(), block.size(), uint32_t(block.size()), &r));
    // A size that cuts off the block, and ink 1000, both give offset 0 rather than an offset into
    // bytes that are not there.
    EXPECT_EQ(SpotOffsetOfInk(block.data(), 100, 5), 0u);
    EXPECT_EQ(SpotOffsetOfInk(block.data(), block.size(), 1000), 0u);
}

TEST(HexachromeCatalogue, ReadsTheFileIntoBothTables)
{
    // Ink 7 at the first position and again later; ink 2022 again at the last position, unnamed.
    const Bytes file = HexFile(HexRecords({{0, {7, {10, 20, 30, 40, 50, 60}, 0x1E9, -13, 0x16B, "Yellow C"}},
                                           {2020, {7, {99, 0, 0, 0, 0, 0}, 5, 5, 5, "Later"}},
                                           {2022, {2022, {1, 1, 1, 1, 1, 1}, 1, 2, 3, ""}}}));
    std::vector<uint8_t> block;
    int count = 0;
    ASSERT_EQ(HexCatalogueBuild(file.data(), file.size(), &block, &count), kHexOk);
    // The count is kHexInkCount, taken from the file, and does not drop when two records carry the
    // same ink.
    EXPECT_EQ(count, kHexInkCount);

    HexInk r;
    // Position 0 holds the record written there, with its six ink values and its Lab values.
    ASSERT_TRUE(HexRecordAt(block.data(), block.size(), HexOffsetAt(block.data(), block.size(), 0), &r));
    EXPECT_EQ(r.ink, 7);
    EXPECT_EQ(r.inks[5], 60);
    EXPECT_EQ(r.lightness, 0xE9);   // only the low bytes count
    EXPECT_EQ(r.a, -13);
    EXPECT_EQ(r.b, 0x6B);
    EXPECT_STREQ(r.name, "Yellow C");
    // The later record of ink 7 wins its ink number; inks 1, 2021 and 2023 lost their records.
    ASSERT_TRUE(HexRecordAt(block.data(), block.size(), HexOffsetOfInk(block.data(), block.size(), 7), &r));
    EXPECT_STREQ(r.name, "Later");

    // Ink 2022's record has an empty name, so its ink number is used, and ink 5 is named from its
    // plain record. Inks whose records were overwritten are now unknown, like 2024, which no
    // record holds.
    struct Name {
        int ink;
        const char* want;
    } names[] = {{7, "PANTONE Later CV"}, {2022, "PANTONE 2022 CV"}, {0, "BLACK"}, {5, "PANTONE H5 CV"},
                 {1, "unknown PANTONE color 1"}, {2021, "unknown PANTONE color 2021"},
                 {2023, "unknown PANTONE color 2023"}, {2024, "unknown PANTONE color 2024"}};
    for (const Name& n : names) EXPECT_EQ(HexName(block, n.ink), n.want) << n.ink;
}

TEST(HexachromeCatalogue, FilesThatAreNotWholeCataloguesAreRefused)
{
    // A whole catalogue of plain records; each case below is built from it or from the same
    // records.
    const Bytes good = HexFile(HexRecords());
    std::vector<HexRecord> short2022 = HexRecords();
    short2022.pop_back();
    struct Case {
        const char* what;
        Bytes bytes;
        int want;
    } cases[] = {
        {"count 2022", HexFile(short2022, 2022), kHexNotCatalogue},
        {"another magic", HexFile(HexRecords(), 2023, 0xDDCD), kHexNotCatalogue},
        {"three bytes", Bytes(good.begin(), good.begin() + 3), kHexNotCatalogue},
        {"records end early", Bytes(good.begin(), good.end() - 1), kHexDamaged},
        {"ink 2024", HexFile(HexRecords({{5, {2024, {}, 0, 0, 0, "x"}}})), kHexDamaged},
        {"ink -1", HexFile(HexRecords({{5, {-1, {}, 0, 0, 0, "x"}}})), kHexDamaged},
        {"whole", good, kHexOk},
    };
    for (const Case& c : cases) {
        // Block and count start with leftover values, so the checks below show that a refused file
        // clears both.
        std::vector<uint8_t> block{1, 2, 3};
        int count = 9;
        // Too few records under count 2022, another magic value, or a three-byte file is not a
        // catalogue. A truncated record area, or an ink outside 0 to 2023, is damage.
        EXPECT_EQ(HexCatalogueBuild(c.bytes.data(), c.bytes.size(), &block, &count), c.want) << c.what;
        if (c.want != kHexOk) {
            EXPECT_TRUE(block.empty()) << c.what;
            EXPECT_EQ(count, 0) << c.what;
        }
    }
}

TEST(HexachromeCatalogue, LongNamesGrowTheBlockAndTheBuiltInInkStandsAlone)
{
    std::vector<std::pair<int, HexRecord>> special;
    // Every position gets ink i + 1 and a 255-character name, so the records outgrow
    // kHexBlockBytes and the block must grow to hold them.
    for (int i = 0; i < 2023; ++i)
        special.push_back({i, {i + 1, {1, 2, 3, 4, 5, 6}, 9, 9, 9, std::string(255, char('A' + i % 26))}});
    const Bytes file = HexFile(HexRecords(special));
    std::vector<uint8_t> block;
    int count = 0;
    ASSERT_EQ(HexCatalogueBuild(file.data(), file.size(), &block, &count), kHexOk);
    EXPECT_GT(block.size(), size_t(kHexBlockBytes));
    for (int ink : {1, 1000, 2023}) {
        HexInk r;
        ASSERT_TRUE(HexRecordAt(block.data(), block.size(), HexOffsetOfInk(block.data(), block.size(), ink), &r));
        // Ink 1000 sits at position 999, whose letter is 'A' + 999 % 26 = 'A' + 11 = 'L'.
        EXPECT_EQ(std::string(r.name), std::string(255, char('A' + (ink - 1) % 26))) << ink;
    }

    // HexCatalogueBuiltIn replaces the grown block with its single ink, dropping all 2023 file
    // records.
    HexCatalogueBuiltIn(&block, &count);
    EXPECT_EQ(count, 1);
    // Tables, one record and 12 bytes of name: "Hex. Yellow" is 11 characters plus its terminator.
    EXPECT_EQ(block.size(), size_t(kHexTablesBytes + kHexRecordBytes + 12));
    HexInk r;
    ASSERT_TRUE(HexRecordAt(block.data(), block.size(), HexOffsetOfInk(block.data(), block.size(), 1), &r));
    const uint8_t wantInks[6] = {100, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(r.inks, wantInks, 6), 0);
    EXPECT_EQ(r.lightness, 233);
    EXPECT_EQ(r.a, -13);
    EXPECT_EQ(r.b, 107);
    EXPECT_EQ(HexName(block, 1), "PANTONE Hex. Yellow CV");
    // Only position 0 exists, so position 1 gives 0.
    EXPECT_EQ(HexOffsetAt(block.data(), block.size(), 1), 0u);
}
