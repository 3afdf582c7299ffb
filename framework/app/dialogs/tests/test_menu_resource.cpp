// The CMNU reader on byte buffers: counts checked against the size, texts bounded to 63
// characters, colour channels and row heights.
#include <gtest/gtest.h>

#include "app/dialogs/VxMenuResource.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Builds a header followed by records, all filled with one byte, and writes the record count into
// bytes 102 to 105, lowest byte first.
std::vector<unsigned char> Resource(unsigned long count, std::size_t records, unsigned char fill = 'x') {
    std::vector<unsigned char> b(vx::kMenuHeaderBytes + records * vx::kMenuRecordBytes, fill);
    b[102] = static_cast<unsigned char>(count & 0xFF);
    b[103] = static_cast<unsigned char>(count >> 8 & 0xFF);
    b[104] = static_cast<unsigned char>(count >> 16 & 0xFF);
    b[105] = static_cast<unsigned char>(count >> 24 & 0xFF);
    return b;
}

TEST(MenuResource, CountsAreCheckedAgainstTheSize) {
    struct Case {
        unsigned long count;
        std::size_t records;
        std::size_t cut;  // bytes taken off the end
        // The header is accepted only when the buffer holds at least count records; spare records
        // are allowed, and one byte too few is refused.
        bool accepted;
    } cases[] = {
        {0, 0, 0, true},   {3, 3, 0, true},  {3, 4, 0, true},         {3, 2, 0, false},
        {3, 3, 1, false},  {1, 0, 0, false}, {0xFFFFFFFFUL, 2, 0, false}, {0x03333334UL, 1, 0, false},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> b = Resource(c.count, c.records);
        b.resize(b.size() - c.cut);
        vx::MenuHeader h;
        // Filling the header with 0x5A shows whether a refused read wrote anything into it.
        std::memset(&h, 0x5A, sizeof h);
        EXPECT_EQ(c.accepted, vx::ReadMenuHeader(b.data(), b.size(), h)) << c.count << " " << c.records;
        if (!c.accepted) {
            EXPECT_EQ(0x5A5A5A5AUL, h.count) << "a refused header leaves the record untouched";
        }
    }
    vx::MenuHeader h;
    unsigned char tiny[105] = {};
    // 105 bytes are too few for a header, and null data is refused whatever size is passed.
    EXPECT_FALSE(vx::ReadMenuHeader(tiny, sizeof tiny, h));
    EXPECT_FALSE(vx::ReadMenuHeader(nullptr, 200, h));
}

TEST(MenuResource, FieldsAndBoundedTexts) {
    std::vector<unsigned char> b = Resource(1, 1, 'N');
    // Bytes 0 to 3 hold the flags, 12 and 13 the style, 14 and 15 the font size and 16 the
    // padding, each lowest byte first.
    const unsigned char head[20] = {0, 0, 0, 0x80, 'n', 'u', 'l', 'l', 0, 0, 0, 0, 0x00, 0xC0, 12, 0, 2, 0, 0, 0};
    std::memcpy(b.data(), head, sizeof head);
    const unsigned short colours[9] = {1, 2, 3, 0xFFFF, 0xFF37, 0x0800, 0x9966, 0x9966, 0x00FF};
    for (int i = 0; i < 9; ++i) {
        // Nine 16-bit colour values follow from byte 20.
        b[20 + 2 * i] = static_cast<unsigned char>(colours[i] & 0xFF);
        b[21 + 2 * i] = static_cast<unsigned char>(colours[i] >> 8);
    }
    unsigned char* rec = b.data() + vx::kMenuHeaderBytes;
    // Bytes 64 to 79 of a record hold the identity, submenu, flags and width as 32-bit values,
    // lowest byte first; the 'N' bytes before them have no terminator.
    const unsigned char tail[16] = {0xFE, 0xFF, 0xFF, 0xFF, 0xF5, 1, 0, 0, 2, 0, 0, 0x30, 9, 0, 0, 0};
    std::memcpy(rec + 64, tail, sizeof tail);
    vx::MenuHeader h;
    ASSERT_TRUE(vx::ReadMenuHeader(b.data(), b.size(), h));
    EXPECT_EQ(0x80000000UL, h.flags);
    EXPECT_EQ(0xC000, h.style);
    EXPECT_EQ(12, h.fontSize);
    EXPECT_EQ(2, h.padding);
    EXPECT_EQ(0xFFFF, h.back[0]);
    EXPECT_EQ(0x9966, h.hilite[0]);
    EXPECT_EQ(63u, std::strlen(h.title)) << "a title without NUL is cut to 63 characters";
    vx::MenuRecord r;
    vx::ReadMenuRecord(b.data(), 0, r);
    EXPECT_EQ(63u, std::strlen(r.name));
    // 0xFFFFFFFE reads back as -2, so the identity is signed.
    EXPECT_EQ(-2, r.identity);
    EXPECT_EQ(0x1F5u, r.submenu);
    EXPECT_EQ(0x30000002UL, r.flags);
    EXPECT_EQ(9u, r.width);
}

TEST(MenuResource, ChannelsRowsAndCopies) {
    struct Shade {
        unsigned short stored;
        unsigned short shade;
        unsigned char hilite;
    } shades[] = {{0xFFFF, 255, 0xFF}, {0xFF37, 230, 0x37}, {0x9966, 0x2C, 102}, {0x0800, 0, 0}, {0, 0, 0}};
    for (const Shade& s : shades) {
        // The highlight channel is the stored value's low byte in every row of this table, while
        // the shade channel maps differently, as 0x9966 to 0x2C shows.
        EXPECT_EQ(s.shade, vx::MenuShadeChannel(s.stored)) << std::hex << s.stored;
        EXPECT_EQ(s.hilite, vx::MenuHiliteChannel(s.stored)) << std::hex << s.stored;
    }
    struct Rows {
        unsigned short font;
        unsigned char padding;
        long height;
    } rows[] = {{12, 2, 17}, {11, 2, 15}, {10, 0, 11}, {9, 3, 15}, {0, 0, 1}};
    // Row heights for several font and padding pairs; a zero font still gives a 1-pixel row.
    for (const Rows& r : rows) EXPECT_EQ(r.height, vx::MenuRowHeight(r.font, r.padding)) << r.font;

    char field[vx::kMenuTextBytes];
    // CopyMenuText stops at 63 characters and keeps byte 63 as the terminator.
    vx::CopyMenuText(field, std::string(100, 'q').c_str());
    EXPECT_EQ(63u, std::strlen(field));
    vx::CopyMenuText(field, "Screen");
    EXPECT_STREQ("Screen", field);
    EXPECT_EQ(0, field[63]);
    // A null source leaves an empty string.
    vx::CopyMenuText(field, nullptr);
    EXPECT_STREQ("", field);
    // 105 bytes fit no record, and 345 bytes fit exactly two.
    EXPECT_EQ(0u, vx::MenuRecordsThatFit(105));
    EXPECT_EQ(2u, vx::MenuRecordsThatFit(106 + 160 + 79));
}

}  // namespace
