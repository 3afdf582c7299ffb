// The PostScript screen catalogue's file reader over small text fixtures: definitions and their
// parameters, the atom texts, the kinds, the limit of 100 entries, the sort by name and lines
// that are damaged or too long.
#include "pscatalog_bytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace psbytes;

namespace {

// A fake atom table: atom 0xC000 + position, texts kept in order of creation.
struct Atoms {
    std::vector<std::string> texts;
    static uint16_t Make(const char* text, void* user)
    {
        auto* self = static_cast<Atoms*>(user);
        for (size_t i = 0; i < self->texts.size(); ++i)
            if (self->texts[i] == text) return uint16_t(0xC000 + i);
        self->texts.push_back(text);
        return uint16_t(0xC000 + self->texts.size() - 1);
    }
    std::string Text(uint16_t atom) const { return atom >= 0xC000 ? texts.at(atom - 0xC000) : std::string(); }
};

struct Catalogue {
    PsBlock block;
    Atoms atoms;
    explicit Catalogue(const std::string& text)
    {
        PsReadCatalogue(reinterpret_cast<const uint8_t*>(text.data()), text.size(), &block, Atoms::Make, &atoms);
    }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (int i = 0; i < block.count; ++i) names.push_back(block.entries[i].name);
        return names;
    }
};

bool Unnamed(const char* slot) { return slot[0] == '\0' && slot[1] == '3'; }

}  // namespace

TEST(PsCatalogueBytes, AScreenDefinitionGivesItsNameCountValuesAndParameterNames)
{
    Catalogue c("%!PS screens\r\n%@Screen\r\n  % Dot , 2 ,\tSize = 3 , Gap=4 \r\nshow\r\n");
    ASSERT_EQ(c.block.count, 1);
    const PsEntry& e = c.block.entries[0];
    EXPECT_STREQ(e.name, "Dot");
    EXPECT_EQ(e.count, 2);
    EXPECT_EQ(e.values[0], 3);
    EXPECT_EQ(e.values[1], 4);
    EXPECT_STREQ(e.paramNames[0], "Size");
    EXPECT_STREQ(e.paramNames[1], "Gap");
    for (int i = 2; i < kPsParamMax; ++i) EXPECT_TRUE(Unnamed(e.paramNames[i])) << i;
    EXPECT_EQ(c.atoms.Text(e.atom), "SDot,2,Size=3,Gap=4");
    EXPECT_EQ(c.atoms.Text(e.atom)[0], 'S');
}

TEST(PsCatalogueBytes, TheThirdCharacterOfTheAnnouncementGivesTheKind)
{
    struct Case {
        const char* announcement;
        char kind;
    } cases[] = {{"%@S", 'S'}, {"%@s", 'S'}, {"%@Screen x", 'S'}, {"%@F", 'F'}, {"%@", 'F'},
                 {"%@x", 'F'}, {"%@ S", 'F'}};
    for (const Case& k : cases) {
        Catalogue c(std::string(k.announcement) + "\n%Line,0\n");
        ASSERT_EQ(c.block.count, 1) << k.announcement;
        EXPECT_EQ(c.atoms.Text(c.block.entries[0].atom), std::string(1, k.kind) + "Line,0") << k.announcement;
    }
}

TEST(PsCatalogueBytes, DefinitionsParseAsFarAsTheirPiecesGo)
{
    struct Case {
        const char* definition;
        const char* name;
        int count;
        std::vector<int> values;
        std::vector<const char*> params;   // names of the slots that got one
    } cases[] = {
        // A declared count of 7 stores 5 and reads at most five parameters.
        {"%Many,7,a=1,b=2,c=3,d=4,e=5,f=6,g=7", "Many", 5, {1, 2, 3, 4, 5}, {"a", "b", "c", "d", "e"}},
        {"%Short,3,a=1", "Short", 3, {1, 0, 0}, {"a"}},
        {"%NoValue,2,a=1,b", "NoValue", 2, {1, 0}, {"a", "b"}},
        {"%NoCount", "NoCount", 0, {}, {}},
        {"%Zero,0,a=1", "Zero", 0, {}, {}},
        {"%Negative,-3,a=1", "Negative", 0, {}, {}},
        {"no percent sign", "", 0, {}, {}},
        {"", "", 0, {}, {}},
        {"%ANameOfMoreThanTwentyCharacters,1,AParameterNameTooLongToKeep=9", "ANameOfMoreThanTwent", 1, {9},
         {"AParameterNameTooLon"}},
        {"%Big,2,a=70000,b=-1", "Big", 2, {70000 & 0xFFFF, 0xFFFF}, {"a", "b"}},
        {"%Huge,1,a=99999999999999999999", "Huge", 1, {0xFFFF}, {"a"}},
    };
    for (const Case& k : cases) {
        PsEntry e;
        PsParseDefinition(k.definition, &e);
        EXPECT_STREQ(e.name, k.name) << k.definition;
        EXPECT_EQ(e.count, k.count) << k.definition;
        for (size_t i = 0; i < k.values.size(); ++i) EXPECT_EQ(e.values[i], k.values[i]) << k.definition << " " << i;
        for (int i = 0; i < kPsParamMax; ++i) {
            if (size_t(i) < k.params.size())
                EXPECT_STREQ(e.paramNames[i], k.params[i]) << k.definition << " " << i;
            else
                EXPECT_TRUE(Unnamed(e.paramNames[i])) << k.definition << " " << i;
        }
        EXPECT_EQ(e.atom, 0);
    }
}

TEST(PsCatalogueBytes, TheAtomTextIsTheKindThenTheFirstToken)
{
    struct Case {
        const char* definition;
        const char* text;
    } cases[] = {
        {"%Dot,2,Size=3,Gap=4", "SDot,2,Size=3,Gap=4"},
        // The token starts after the leading delimiters and ends at the next one.
        {"{[(%<Dot,1,a=2}", "SDot,1,a=2}"},
        {"%Dot{x}", "SDot"},
        {"Dot(1)", "SDot"},
        // The definition starts at the line's first character: nothing lies before it.
        {"%", "S"},
        {"", "S"},
    };
    for (const Case& k : cases) {
        char text[kPsAtomTextMax + 1];
        EXPECT_EQ(PsAtomText(k.definition, 'S', text, sizeof text), std::strlen(k.text)) << k.definition;
        EXPECT_STREQ(text, k.text) << k.definition;
    }
    char small[4];
    EXPECT_EQ(PsAtomText("%Dot", 'F', small, sizeof small), 3u);
    EXPECT_STREQ(small, "FDo");
}

TEST(PsCatalogueBytes, EntriesSortByNameIgnoringCase)
{
    Catalogue c("%@S\n%line,0\n%@S\n%Dot,0\n%@F\n%alpha,0\n%@S\n%Beta,0\n%@S\n%beta,1\n");
    EXPECT_EQ(c.Names(), (std::vector<std::string>{"alpha", "Beta", "beta", "Dot", "line"}));
    // Equal names keep their file order.
    EXPECT_EQ(c.block.entries[1].count, 0);
    EXPECT_EQ(c.block.entries[2].count, 1);
}

TEST(PsCatalogueBytes, TheHundredAndFirstDefinitionIsNotReadAndEndsTheReading)
{
    std::string text;
    for (int i = 0; i < 100; ++i) text += "%@S\n%S" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ",0\n";
    Catalogue full(text);
    EXPECT_EQ(full.block.count, 100);
    Catalogue over(text + "%@S\n%Extra,0\n%@S\n%Another,0\n");
    EXPECT_EQ(over.block.count, 100);
    EXPECT_EQ(over.atoms.texts.size(), 100u);
    for (const std::string& name : over.Names()) EXPECT_NE(name, "Extra");
    EXPECT_EQ(over.Names().front(), "S00");
    EXPECT_EQ(over.Names().back(), "S99");
}

TEST(PsCatalogueBytes, OtherLinesAndAMissingDefinitionLineAreIgnored)
{
    // Comments, blank lines and a definition without announcement are skipped; an announcement on
    // the last line has nothing to read.
    Catalogue c("%comment\n\n%Stray,1,a=1\n%@S\n%Dot,0\n  %@S indented\n%@S");
    EXPECT_EQ(c.Names(), (std::vector<std::string>{"Dot"}));
    Catalogue empty("");
    EXPECT_EQ(empty.block.count, 0);
    PsBlock block;
    EXPECT_EQ(PsReadCatalogue(nullptr, 0, &block, nullptr, nullptr), 0);
}

TEST(PsCatalogueBytes, ALineLongerThanTheLimitContinuesAsTheNextLine)
{
    // 149 characters make a line; the 150th starts the next one, which is then the definition.
    const std::string longAnnouncement = "%@S" + std::string(146, 'x');
    Catalogue c(longAnnouncement + "%Cut,0\n%Dot,0\n");
    EXPECT_EQ(c.Names(), (std::vector<std::string>{"Cut"}));
    // A definition line too long for one read keeps its first 149 characters.
    const std::string longDefinition = "%Long,1,a=" + std::string(139, '1') + "9";
    ASSERT_EQ(longDefinition.size(), 150u);
    Catalogue d("%@S\n" + longDefinition + "\n");
    ASSERT_EQ(d.block.count, 1);
    EXPECT_EQ(d.atoms.Text(d.block.entries[0].atom), "S" + longDefinition.substr(1, 148));
    EXPECT_EQ(d.block.entries[0].values[0], 0xFFFF);
}

TEST(PsCatalogueBytes, WithoutAnAtomMakerEntriesKeepAtomZero)
{
    PsBlock block;
    const std::string text = "%@S\n%Dot,0\n";
    EXPECT_EQ(PsReadCatalogue(reinterpret_cast<const uint8_t*>(text.data()), text.size(), &block, nullptr, nullptr), 1);
    EXPECT_EQ(block.entries[0].atom, 0);
    EXPECT_STREQ(block.entries[0].name, "Dot");
}
