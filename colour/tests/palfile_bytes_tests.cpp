// Palette files over byte buffers: text lines, the .cpl reader and writer, .pal and .ipl lines.
#include "palfile_bytes.h"

#include "palette_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace palbytes;

namespace {

// Collects every piece TextLines gives for the text, each at most max characters, until Next
// returns a negative count.
std::vector<std::string> Lines(const std::string& text, size_t max)
{
    const Bytes b = Text(text);
    TextLines lines(b.data(), b.size(), max);
    std::vector<std::string> got;
    // One byte more than max leaves room for the terminating NUL of a full piece.
    std::vector<char> buffer(max + 1);
    int n;
    while ((n = lines.Next(buffer.data())) >= 0) {
        // The returned count must equal the string length: for "ab\0cd" the piece holds "ab" and
        // the count is 2, not the bytes consumed.
        EXPECT_EQ(size_t(n), std::strlen(buffer.data()));
        got.push_back(buffer.data());
    }
    return got;
}

// Reads the header, then up to its declared count of entries, and shrinks the result to the number
// actually read.
std::vector<PaletteEntry> ReadCpl(const Bytes& b, int type, uint32_t* declared = nullptr)
{
    const CplHeader h = CplReadHeader(b.data(), b.size());
    if (declared) *declared = h.count;
    // One slot more than declared keeps the buffer from being empty when the count is zero.
    std::vector<PaletteEntry> e(h.count + 1);
    e.resize(CplReadEntries(b.data(), b.size(), type, e.data(), h.count));
    return e;
}

}  // namespace

TEST(PaletteTextLines, LongLinesContinueAndLineEndsAreTextMode)
{
    const std::string x79(79, 'x');
    struct Case {
        std::string text;
        size_t max;
        std::vector<std::string> want;
    } cases[] = {
        {"a\nb\r\nc", 79, {"a", "b", "c"}},
        {"a\n\nb\n", 79, {"a", "", "b"}},
        {x79 + "yz\n", 79, {x79, "yz"}},
        // A piece that ends where the line ends is followed by an empty line.
        {x79 + "\n" + "next", 79, {x79, "", "next"}},
        {x79 + "\r\nnext", 79, {x79, "", "next"}},
        {"abcdefg", 3, {"abc", "def", "g"}},
        {"a\rb\n", 79, {"a\rb"}},   // a lone carriage return is a character
        {std::string("ab\0cd\nef", 8), 79, {"ab", "ef"}},
        {"", 79, {}},
    };
    // 81 characters at max 79 split as 79 plus "yz"; a piece that fills max right before a line
    // end gives an extra empty line; text after a NUL up to the line end is dropped; empty text
    // gives no lines.
    for (const Case& c : cases) EXPECT_EQ(Lines(c.text, c.max), c.want) << c.text;
}

TEST(PaletteTextLines, ANulCountsTowardThePiece)
{
    // Three characters a piece: "a", NUL, "b" are one piece; "cd" the next.
    EXPECT_EQ(Lines(std::string("a\0bcd", 5), 3), (std::vector<std::string>{"a", "cd"}));
}

TEST(ProcessPaletteLine, ReadsANameAndFourPercentages)
{
    struct Case {
        const char* line;
        bool taken;
        int c, m, y, k;
        const char* name;
    } cases[] = {
        {"\"Sky\" 120 30 0 -5", true, 100, 30, 0, 5, "Sky"},
        {"\"Sky\" 120 30 0", false, 0, 0, 0, 0, ""},
        {"\"Deep Sea\"\t10,20;30 x40", true, 10, 20, 30, 40, "Deep Sea"},
        {"junk \"Moss\" 1 2 3 4 5", true, 1, 2, 3, 4, "Moss"},
        {"Sky 1 2 3 4", false, 0, 0, 0, 0, ""},              // no quoted name
        {"\"Sky 1 2 3 4", false, 0, 0, 0, 0, ""},            // the name does not end
        {"\"   \" 1 2 3 4", false, 0, 0, 0, 0, ""},          // nothing above the blank
        {"\"\" 1 2 3 4", false, 0, 0, 0, 0, ""},
        {"\"\xE9t\xE9\" 1 2 3 99999999", true, 1, 2, 3, 100, "\xE9t\xE9"},
        {"\"0123456789012345678901234567890123456789\" 0 0 0 0", true, 0, 0, 0, 0,
         "0123456789012345678901234567890"},
        {"", false, 0, 0, 0, 0, ""},
    };
    for (const Case& c : cases) {
        PaletteEntry e;
        // A fill pattern, so any byte of the entry the parser leaves unwritten would fail the
        // comparison below.
        std::memset(&e, 0x5A, sizeof e);
        // 120 is capped at 100 and -5 reads as 5; three numbers are refused; tabs, commas,
        // semicolons and letters all separate numbers; text before the quoted name and numbers
        // past the fourth are ignored; a name of blanks only or an empty name is refused; 99999999
        // becomes 100; names are cut to 31 characters.
        ASSERT_EQ(PalParseLine(c.line, &e), c.taken) << c.line;
        if (!c.taken) continue;
        const ColorSpec want = Spec(COLOR_MODEL_CMYK, c.c, c.m, c.y, c.k);
        // The whole ColorSpec is compared byte by byte, so fields the parser should not set must
        // match those Spec leaves.
        EXPECT_EQ(std::memcmp(&e.color, &want, sizeof want), 0) << c.line;
        EXPECT_STREQ(e.name, c.name) << c.line;
    }
}

TEST(SpotPaletteLine, ReadsInksWithTintsAndTintedCmyk)
{
    struct Case {
        const char* line;
        bool taken;
        int kind, ink, tint;
        int cmyk[4];
    } cases[] = {
        {"P 0 40", true, 'P', 0, 40, {}},
        {"  \tP 185,75", true, 'P', 185, 75, {}},
        {"P 185", false, 0, 0, 0, {}},
        {"U 100 50 0 0 50", true, 'U', 0, 0, {50, 25, 0, 0}},
        {"U 10 20 30 40", false, 0, 0, 0, {}},
        {"U 80 60 40 20 100", true, 'U', 0, 0, {80, 60, 40, 20}},
        // C x tint / 100 never passes 100, as a percentage may not.
        {"U 300 100 0 255 100", true, 'U', 0, 0, {100, 100, 0, 100}},
        {"U 90 90 90 90 200", true, 'U', 0, 0, {100, 100, 100, 100}},
        {"U 99999 1 1 1 99999", true, 'U', 0, 0, {100, 100, 100, 100}},
        {"p 1 2", false, 0, 0, 0, {}},
        {"X 1 2", false, 0, 0, 0, {}},
        {"; P 1 2", false, 0, 0, 0, {}},
        {"", false, 0, 0, 0, {}},
    };
    for (const Case& c : cases) {
        IplLine got;
        // U scales each component by tint/100 and caps it at 100: with tint 50, 100 gives 50 and
        // 50 gives 25; 300 at tint 100 gives 300, capped to 100. Only upper-case P or U after
        // optional blanks is taken, and P needs both ink and tint.
        ASSERT_EQ(IplParseLine(c.line, &got), c.taken) << c.line;
        if (!c.taken) continue;
        EXPECT_EQ(got.kind, c.kind) << c.line;
        // A P line carries an ink and a tint, a U line four tinted components, so only the fields
        // of its kind are checked.
        if (c.kind == 'P') {
            EXPECT_EQ(got.ink, c.ink) << c.line;
            EXPECT_EQ(got.tint, c.tint) << c.line;
        } else {
            for (int i = 0; i < 4; ++i) EXPECT_EQ(got.cmyk[i], c.cmyk[i]) << c.line << " component " << i;
        }
    }
}

TEST(CustomPaletteFile, ReadsBothFormsAndStripsCataloguePrefixesOfOlderCatalogues)
{
    const ColorSpec a = Spec(COLOR_MODEL_CMYK, 12, 0, 100, 3, 1, 0);
    const ColorSpec b = Spec(COLOR_MODEL_RGB255, 1, 2, 3, 0, 0x0305, 7);
    // Two names carry a catalogue prefix, the second with extra blanks after it, and one has none.
    const Bytes older = OlderCpl({{a, "TRUMATCH 12-a"}, {b, "TRUMATCH    12-b"}, {b, "plain"}});
    struct Case {
        int type;
        const char* names[3];
    } cases[] = {
        {1, {"12-a", "12-b", "plain"}},
        {5, {"TRUMATCH 12-a", "TRUMATCH    12-b", "plain"}},   // custom palettes keep names
        {2, {"TRUMATCH 12-a", "TRUMATCH    12-b", "plain"}},   // another catalogue's prefix
        {16, {"TRUMATCH 12-a", "TRUMATCH    12-b", "plain"}},
    };
    // Type 1 strips its own prefix and the blanks after it; the custom type 5 and the types of
    // other catalogues keep the names whole.
    for (const Case& c : cases) {
        const std::vector<PaletteEntry> e = ReadCpl(older, c.type);
        ASSERT_EQ(e.size(), 3u) << c.type;
        for (int i = 0; i < 3; ++i) EXPECT_STREQ(e[size_t(i)].name, c.names[i]) << c.type << " entry " << i;
        // Stripping a name leaves the colours as written.
        EXPECT_EQ(std::memcmp(&e[0].color, &a, sizeof a), 0);
        EXPECT_EQ(std::memcmp(&e[1].color, &b, sizeof b), 0);
    }
    // Prefixes of every catalogue that has one; the current form keeps its names.
    const Bytes pantone = OlderCpl({{a, "PANTONE S 200-1"}});
    // Each type strips only its own catalogue's prefix, and only in the older form; the current
    // form keeps the prefix for type 1 too.
    EXPECT_STREQ(ReadCpl(pantone, 2)[0].name, "200-1");
    const Bytes dupont = OlderCpl({{a, "xSpectraMaster\xAE   77"}});
    EXPECT_STREQ(ReadCpl(dupont, 9)[0].name, "77");
    const Bytes current = CurrentCpl({{a, "TRUMATCH 12-a"}});
    EXPECT_STREQ(ReadCpl(current, 1)[0].name, "TRUMATCH 12-a");
}

// A declared count larger than the entries present reads just the whole entries; an entry cut
// short anywhere is not read; an unknown leading pair gives the unknown form and count 0; the
// current form's two leading bytes alone give that form but an incomplete header.
TEST(CustomPaletteFile, HeadersAndEntriesThatEndEarly)
{
    const ColorSpec a = Spec(COLOR_MODEL_RGB255, 10, 20, 30, 0);
    const Bytes three = CurrentCpl({{a, "one"}, {a, "two"}, {a, "three"}});
    const Bytes olderTwo = OlderCpl({{a, "x"}, {a, "y"}});
    struct Case {
        const char* what;
        Bytes bytes;
        int form;
        uint32_t declared;
        bool whole;
        size_t read;
    } cases[] = {
        {"whole", three, kCplCurrent, 3, true, 3},
        {"count of 5 over 3 entries", CurrentCpl({{a, "one"}, {a, "two"}, {a, "three"}}, 5), kCplCurrent, 5, true, 3},
        {"cut inside an entry's name", Bytes(three.begin(), three.end() - 2), kCplCurrent, 3, true, 2},
        {"cut inside an entry's colour", Bytes(three.begin(), three.begin() + 4 + 16 + 5), kCplCurrent, 3, true, 1},
        {"older form cut", Bytes(olderTwo.begin(), olderTwo.end() - 1), kCplOlder, 2, true, 1},
        {"magic 0x1234", CurrentCpl({{a, "one"}}, 1, 0x1234), kCplUnknown, 0, true, 0},
        {"magic alone", Bytes{0xCC, 0xDC}, kCplCurrent, 0, false, 0},
        {"one byte", Bytes{0xCC}, kCplUnknown, 0, true, 0},
        {"empty", Bytes{}, kCplUnknown, 0, true, 0},
    };
    for (const Case& c : cases) {
        const CplHeader h = CplReadHeader(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(h.form, c.form) << c.what;
        EXPECT_EQ(h.count, c.declared) << c.what;
        EXPECT_EQ(h.whole, c.whole) << c.what;
        // Type 5 is used so no names are stripped.
        EXPECT_EQ(ReadCpl(c.bytes, 5).size(), c.read) << c.what;
    }
}

TEST(CustomPaletteFile, NamesAreCutTo31CharactersAndWrittenFilesReadBackByteForByte)
{
    const std::string longName(200, 'n');
    const Bytes in = CurrentCpl({{Spec(COLOR_MODEL_CMYK, 1, 2, 3, 4, 0x0C05, 9), longName},
                                 {Spec(COLOR_MODEL_USERINK_INDEX, 3, 0, 50, 0, 16), ""}});
    const std::vector<PaletteEntry> e = ReadCpl(in, 5);
    ASSERT_EQ(e.size(), 2u);
    // A 200-character name is cut to 31 characters; an empty name stays empty.
    EXPECT_EQ(std::string(e[0].name), std::string(31, 'n'));
    EXPECT_STREQ(e[1].name, "");

    // What is written is what is read again, byte for byte.
    const Bytes file = CurrentCpl({{Spec(COLOR_MODEL_CMYK, 1, 2, 3, 4, 0x0C05, 9), "Sky"},
                                   {Spec(COLOR_MODEL_PANTONE, 185, 0, 100, 0, 3, -1), std::string(31, 'z')},
                                   {Spec(COLOR_MODEL_RGB255, 255, 0, 7, 0xEE, 5, 3005), ""}});
    Bytes out;
    const std::vector<PaletteEntry> read = ReadCpl(file, 5);
    // Writing back the entries just read must give the same bytes as the file they came from.
    ASSERT_TRUE(CplWrite(read.data(), uint32_t(read.size()), &out));
    EXPECT_EQ(out, file);
    ASSERT_TRUE(CplWrite(nullptr, 0, &out));
    // An empty palette writes only a header: the current form's two leading bytes and a count of
    // zero.
    EXPECT_EQ(out, (Bytes{0xCC, 0xDC, 0, 0}));
    std::vector<PaletteEntry> many(65536);
    // 65536 entries are refused.
    EXPECT_FALSE(CplWrite(many.data(), 65536, &out));
}

TEST(PaletteFirstLines, TellTheKindOfAFile)
{
    struct Case {
        const char* text;
        bool pal, ipl;
    } cases[] = {
        {"\"Sky\" 1 2 3 4\nrest", true, false},
        {"\"Sky\" 1 2 3\n\"Sky\" 1 2 3 4", false, false},
        {"P 185 100\n", false, true},
        {"  U 1 2\n", false, true},
        {"U 1\n", false, false},
        {"; a comment\nP 1 2", false, false},
        {"", false, false},
    };
    // A process file's first line needs a quoted name and four numbers, a later valid line does
    // not make up for it; a spot file's first line takes P or U after blanks with two numbers, so
    // "U 1 2" passes here though IplParseLine refuses it, while "U 1" does not; a comment line
    // first makes neither.
    for (const Case& c : cases) {
        const Bytes b = Text(c.text);
        EXPECT_EQ(PalFirstLineValid(b.data(), b.size()), c.pal) << c.text;
        EXPECT_EQ(IplFirstLineValid(b.data(), b.size()), c.ipl) << c.text;
    }
}
