// Mixing-area bitmaps over byte buffers: every depth under both headers and odd widths, the colour
// table's count and bounds, refused files with their codes, and the 24-bit headers.
#include "bmp_fixture.h"

#include "bmpbytes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Decodes every row: pixels as 0xRRGGBB, top row first.
std::vector<uint32_t> Decode(const std::vector<uint8_t>& file, int* code, BmpLayout* layout = nullptr)
{
    // BmpParse fills the layout from the headers. The layout is handed back before the code is
    // checked, so a test can inspect what was read even when parsing fails.
    BmpLayout l;
    *code = BmpParse(file.data(), file.size(), &l);
    if (layout) *layout = l;
    if (*code != BMP_OK) return {};
    // Rows are 24-bit triplets at the stride BmpRgbRowBytes gives. Filling with 0xEE makes any
    // byte the decoder leaves unwritten show up as a wrong colour rather than as black.
    const size_t rowBytes = size_t(BmpRgbRowBytes(l.width));
    std::vector<uint8_t> rows(rowBytes * size_t(l.height), 0xEE);
    *code = BmpDecodeRows(file.data(), file.size(), &l, 0, l.height, rows.data(), rowBytes);
    if (*code != BMP_OK) return {};
    std::vector<uint32_t> out;
    // Buffer row 0 holds the file's bottom row, so walking y downward yields the top row first,
    // the order MakeBmp takes its pixels in.
    for (int32_t y = l.height - 1; y >= 0; --y)
        for (int32_t x = 0; x < l.width; ++x) {
            const uint8_t* p = rows.data() + size_t(y) * rowBytes + size_t(x) * 3;
            // Each triplet is blue, green, red in memory: bytes 0x30, 0x20, 0x10 give 0x102030.
            out.push_back(uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
        }
    return out;
}

// Sixteen distinct table colours: index i is (i * 16, 255 - i, i) as red, green, blue.
std::vector<std::array<uint8_t, 3>> Table(int n)
{
    std::vector<std::array<uint8_t, 3>> t;
    // Entries are stored blue, green, red, the order MakeBmp writes them. For i = 20 the red byte
    // wraps to uint8_t(320) = 64, while green 255 - i keeps every entry distinct.
    for (int i = 0; i < n; ++i) t.push_back({uint8_t(i), uint8_t(255 - i), uint8_t(i * 16)});
    return t;
}
// Mirrors Table's entry i as 0xRRGGBB: i = 3 gives 0x30FC03.
uint32_t TableRgb(int i) { return uint32_t(uint8_t(i * 16)) << 16 | uint32_t(255 - i) << 8 | uint32_t(i); }

}  // namespace

TEST(BmpBytes, EveryDepthUnderBothHeadersAndOddWidths)
{
    struct Case {
        int bits;
        uint32_t header;
        int32_t width, height;
    };
    // The widths exercise row padding. At 1 bit a 9-pixel row takes 4 bytes and a 33-pixel row
    // spills into 8. At 24 bits a 5-pixel row is 15 bytes padded to 16. Header 12 is the core
    // header, with 3-byte table entries.
    const Case cases[] = {{1, 40, 9, 3}, {1, 12, 33, 2}, {4, 40, 5, 3}, {4, 12, 3, 2},   {8, 40, 7, 2},
                          {8, 12, 1, 4}, {24, 40, 5, 3}, {24, 12, 3, 3}, {24, 40, 1, 1}, {8, 40, 3, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bits) + " bits, header " + std::to_string(c.header) + ", " +
                     std::to_string(c.width) + " x " + std::to_string(c.height));
        BmpSpec s;
        s.bits = c.bits;
        s.headerSize = c.header;
        s.width = c.width;
        s.height = c.height;
        std::vector<uint32_t> expected;
        // 1-bit files get black then white, the table the expected values assume.
        if (c.bits == 1) s.table = {{0, 0, 0}, {255, 255, 255}};
        // 4 and 8 bits get 16 and 256 entries. Pixel values only use indices 0 to 15, so TableRgb
        // gives the expected colour for both.
        if (c.bits == 4 || c.bits == 8) s.table = Table(1 << c.bits);
        for (int32_t i = 0; i < c.width * c.height; ++i) {
            uint32_t v;
            switch (c.bits) {
            // The bits alternate irregularly: i = 0, 1, 2, 3 give 0, 1, 0, 0.
            case 1: v = (i * 7 + i / 3) & 1; expected.push_back(v ? 0xFFFFFF : 0); break;
            case 4:
            // i * 5 % 16 cycles through all sixteen indices; i = 3 gives 15.
            case 8: v = uint32_t(i * 5 % 16); expected.push_back(TableRgb(int(v))); break;
            // Distinct 24-bit colours: i = 1 gives 0x0A1B2C + 0x102030 = 0x1A3B5C. The mask keeps
            // larger sums within 24 bits.
            default: v = uint32_t(i * 0x0A1B2C + 0x102030) & 0xFFFFFF; expected.push_back(v); break;
            }
            s.pixels.push_back(v);
        }
        // Starting at -1 shows that Decode really writes the code.
        int code = -1;
        EXPECT_EQ(Decode(MakeBmp(s), &code), expected);
        EXPECT_EQ(code, BMP_OK);
    }
}

TEST(BmpBytes, ColourTableCountAndBounds)
{
    // biClrUsed 0 with 4 bits and one plane: a 16-colour table.
    BmpSpec s;
    // coloursUsed stays 0, so the table size must come from the depth: 16 entries for 4 bits.
    s.bits = 4;
    s.width = 16;
    s.table = Table(16);
    for (uint32_t i = 0; i < 16; ++i) s.pixels.push_back(i);
    int code = -1;
    BmpLayout layout;
    std::vector<uint32_t> got = Decode(MakeBmp(s), &code, &layout);
    EXPECT_EQ(code, BMP_OK);
    EXPECT_EQ(layout.tableCount, 16);
    ASSERT_EQ(got.size(), 16u);
    // Index 15 is read from the table's final slot.
    EXPECT_EQ(got[15], TableRgb(15));

    // Indices past a short table (biClrUsed 2) read black.
    s.coloursUsed = 2;
    // The file now carries only two entries, so the pixel data starts 8 bytes after the 40-byte
    // info header.
    s.table = Table(2);
    got = Decode(MakeBmp(s), &code);
    EXPECT_EQ(code, BMP_OK);
    ASSERT_EQ(got.size(), 16u);
    EXPECT_EQ(got[1], TableRgb(1));
    for (int i = 2; i < 16; ++i) EXPECT_EQ(got[i], 0u) << i;

    // 8 bits of 256 colours; index 255 is read from the end of the table.
    BmpSpec e;
    e.bits = 8;
    e.width = 2;
    // Entry i is blue i and red 255 - i, so index 255 decodes to 0x0000FF and index 0 to 0xFF0000.
    for (int i = 0; i < 256; ++i) e.table.push_back({uint8_t(i), 0, uint8_t(255 - i)});
    e.pixels = {255, 0};
    got = Decode(MakeBmp(e), &code);
    EXPECT_EQ(code, BMP_OK);
    EXPECT_EQ(got, (std::vector<uint32_t>{0x0000FF, 0xFF0000}));
}

TEST(BmpBytes, OneBitSetBitsReadWhiteWhateverTheTable)
{
    BmpSpec s;
    s.bits = 1;
    s.width = 3;
    s.table = {{255, 255, 255}, {0, 0, 0}};   // the table starts with white
    s.pixels = {1, 0, 1};
    int code = -1;
    BmpLayout layout;
    // Set bits decode white and clear bits black even though entry 0 is white and entry 1 black.
    // The layout only records that the first entry is white.
    EXPECT_EQ(Decode(MakeBmp(s), &code, &layout), (std::vector<uint32_t>{0xFFFFFF, 0, 0xFFFFFF}));
    EXPECT_EQ(code, BMP_OK);
    EXPECT_EQ(layout.firstIsWhite, 1);
}

TEST(BmpBytes, RefusedFilesGiveTheirCodes)
{
    // A valid 4 x 2, 8-bit file with a 16-entry table. Each case below breaks one thing in a copy
    // of it.
    auto base = [] {
        BmpSpec s;
        s.bits = 8;
        s.width = 4;
        s.height = 2;
        s.table = Table(16);
        s.coloursUsed = 16;
        s.pixels.assign(8, 3);
        return s;
    };
    struct Case {
        const char* name;
        int code;
        std::vector<uint8_t> file;
    };
    std::vector<Case> cases;
    {
        auto f = MakeBmp(base());
        f[0] = 'X';
        cases.push_back({"bad magic", BMP_INVALID, f});
    }
    cases.push_back({"empty", BMP_INVALID, {}});
    {
        auto f = MakeBmp(base());
        // 30 bytes hold the 14-byte file header and only 16 bytes of the 40-byte info header.
        f.resize(30);
        cases.push_back({"header cut short", BMP_INVALID, f});
    }
    // Every non-zero compression value tried is refused.
    for (uint32_t comp : {1u, 2u, 3u}) {
        BmpSpec s = base();
        s.compression = comp;
        cases.push_back({"compressed", BMP_INVALID, MakeBmp(s)});
    }
    {
        BmpSpec s = base();
        // MakeBmp cuts the written info header to 20 bytes. Sizes 12, 40 and 124 are accepted
        // elsewhere in these tests.
        s.headerSize = 20;
        cases.push_back({"header of 20 bytes", BMP_INVALID, MakeBmp(s)});
    }
    {
        BmpSpec s = base();
        s.planes = 2;
        cases.push_back({"two planes", BMP_INVALID, MakeBmp(s)});
    }
    // With pixels cleared, MakeBmp writes only headers and table. The case still expects
    // BMP_INVALID rather than the BMP_READ_ERROR missing rows would give.
    for (int bits : {2, 16, 32}) {
        BmpSpec s = base();
        s.bits = bits;
        s.pixels.clear();
        cases.push_back({"bits", BMP_INVALID, MakeBmp(s)});
    }
    for (int32_t w : {0, -3}) {
        BmpSpec s = base();
        s.width = w;
        s.pixels.clear();
        cases.push_back({"width", BMP_INVALID, MakeBmp(s)});
    }
    for (int32_t h : {0, -2}) {
        BmpSpec s = base();
        s.height = h;
        s.pixels.clear();
        cases.push_back({"height", BMP_INVALID, MakeBmp(s)});
    }
    {
        BmpSpec s = base();
        // 257 entries exceed the 256 an 8-bit index reaches, and 17 exceed the 16 of 4 bits. These
        // count as header faults, unlike the short table below.
        s.coloursUsed = 257;
        cases.push_back({"more colours than 8 bits hold", BMP_INVALID, MakeBmp(s)});
        s.bits = 4;
        s.coloursUsed = 17;
        cases.push_back({"more colours than 4 bits hold", BMP_INVALID, MakeBmp(s)});
    }
    {
        BmpSpec s = base();
        s.coloursUsed = 200;   // the file holds only 16 entries and no rows to stand in for them
        s.pixels.clear();
        // The header values are acceptable, so the missing table bytes give BMP_READ_ERROR rather
        // than BMP_INVALID.
        cases.push_back({"short colour table", BMP_READ_ERROR, MakeBmp(s)});
    }
    {
        // A damaged header declaring a huge image: its rows are missing, which is what is reported.
        BmpSpec s = base();
        s.width = 100000;
        s.height = 100000;
        s.coloursUsed = 25;
        s.table = Table(25);
        s.pixels.clear();
        const std::vector<uint8_t> f = MakeBmp(s);
        // 154 = 14-byte file header + 40-byte info header + 25 four-byte entries. No rows are
        // written.
        EXPECT_EQ(f.size(), 154u);
        cases.push_back({"100000 x 100000 in 154 bytes", BMP_READ_ERROR, f});
        s.bits = 24;
        s.coloursUsed = 0;
        s.table.clear();
        // At 24 bits a 0x7FFFFFFF-pixel row needs about 6.4e9 bytes, beyond 32 bits. MakeBmp's own
        // file size field wraps too.
        s.width = 0x7FFFFFFF;
        s.height = 0x7FFFFFFF;
        cases.push_back({"row size overflowing 32 bits", BMP_READ_ERROR, MakeBmp(s)});
    }
    {
        auto f = MakeBmp(base());
        // Dropping the last byte cuts the final row short.
        f.pop_back();
        cases.push_back({"pixel data one byte short", BMP_READ_ERROR, f});
    }
    {
        BmpSpec s = base();
        s.pixelOffsetAdjust = 1000;
        auto f = MakeBmp(s);
        // The offset becomes 14 + 40 + 64 + 1000 = 1118. Removing the 1000 padding bytes and the 8
        // row bytes leaves a 118-byte file that ends before that offset.
        f.resize(f.size() - 1000 - 8);
        cases.push_back({"data offset past the end", BMP_READ_ERROR, f});
    }
    for (const Case& c : cases) {
        int code = -1;
        // Each refusal must also leave Decode's result empty.
        EXPECT_TRUE(Decode(c.file, &code).empty()) << c.name;
        EXPECT_EQ(code, c.code) << c.name;
    }
}

TEST(BmpBytes, AnImageWhoseRowsAreThereButTooLargeIsLowMemory)
{
    // 20000 x 20000 at 24 bits needs 1.2 GB; the buffer's size says the rows follow the headers
    // (only the headers are read).
    BmpSpec s;
    s.width = 20000;
    s.height = 20000;
    const std::vector<uint8_t> f = MakeBmp(s);
    ASSERT_EQ(f.size(), 54u);
    // rows is the exact byte count of the pixel data at the stride BmpRgbRowBytes gives.
    const size_t rows = size_t(BmpRgbRowBytes(20000)) * 20000u;
    BmpLayout layout;
    // With the length covering every row, the parse reports BMP_NO_MEMORY. One byte less gives
    // BMP_READ_ERROR, so a short buffer is reported as such even when the image is too large.
    EXPECT_EQ(BmpParse(f.data(), 54 + rows, &layout), BMP_NO_MEMORY);
    EXPECT_EQ(BmpParse(f.data(), 54 + rows - 1, &layout), BMP_READ_ERROR);
}

TEST(BmpBytes, LongerInfoHeadersAreReadByTheirFirstFortyBytes)
{
    BmpSpec s;
    // MakeBmp pads the info header with zeros up to 124 bytes; only its first 40 carry values.
    s.headerSize = 124;
    s.width = 2;
    s.pixels = {0x123456, 0xABCDEF};
    s.xPerMetre = 2835;
    int code = -1;
    BmpLayout layout;
    EXPECT_EQ(Decode(MakeBmp(s), &code, &layout), s.pixels);
    EXPECT_EQ(code, BMP_OK);
    // The horizontal resolution, written at byte 38 of the file, reaches the layout.
    EXPECT_EQ(layout.xPelsPerMeter, 2835);
}

TEST(BmpBytes, HeadersOfA24BitFile)
{
    uint8_t h[BMP_HEADERS_24];
    ASSERT_EQ(BmpHeaders24(5, 3, h), 1);
    const uint32_t data = 16 * 3;   // 15 bytes a row padded to 16
    auto u32 = [&](int at) { return uint32_t(h[at] | h[at + 1] << 8 | h[at + 2] << 16 | uint32_t(h[at + 3]) << 24); };
    auto u16 = [&](int at) { return uint32_t(h[at] | h[at + 1] << 8); };
    EXPECT_EQ(h[0], 'B');
    EXPECT_EQ(h[1], 'M');
    // Bytes 2, 10 and 34 give file size 102, pixel offset 54 and image size 48.
    EXPECT_EQ(u32(2), data + 54);
    EXPECT_EQ(u32(6), 0u);
    EXPECT_EQ(u32(10), 54u);
    EXPECT_EQ(u32(14), 40u);
    EXPECT_EQ(u32(18), 5u);
    EXPECT_EQ(u32(22), 3u);
    EXPECT_EQ(u16(26), 1u);
    EXPECT_EQ(u16(28), 24u);
    EXPECT_EQ(u32(30), 0u);
    EXPECT_EQ(u32(34), data);
    // Bytes 38 to 53 are the two resolutions, colours used and important colours, all zero.
    for (int at = 38; at < 54; at += 4) EXPECT_EQ(u32(at), 0u) << at;
    EXPECT_EQ(BmpHeaders24(0, 3, h), 0);
    EXPECT_EQ(BmpHeaders24(3, -1, h), 0);
    // 60000 x 60000 at 24 bits is 180000 bytes a row, about 10.8e9 bytes in all, more than the
    // 32-bit size field at byte 2 holds. Zero width and negative height are refused as well.
    EXPECT_EQ(BmpHeaders24(60000, 60000, h), 0);
}
