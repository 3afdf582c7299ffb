// Brush and tile bitmap files: what is read from brushes and tile sources and what is refused,
// the tiles written, the file dialogs and the messages of the tile functions.
#include <gtest/gtest.h>

#include <windows.h>

#include <string.h>

#include <string>
#include <vector>

#include "bmp_builder.h"
#include "filters/bmpfile.h"
#include "filters/tilefile.h"
#include "gfx/core/image.h"
#include "test_env.h"

namespace {

// Not a folder named by the process id alone: ids come round again, and an earlier process's tile
// would pass for one this test saved.
std::string TempFolder() { return TestScratchFolder(); }

// Any file or folder at the path counts as existing.
bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

TEST(BrushFile, WhatIsReadAndWhatIsRefused) {
    // A 4 x 3 brush needs no row padding, since 4 is a multiple of 4, so these 12 bytes are
    // exactly its rows.
    const std::vector<uint8_t> coverage = {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110};  // 4 x 3
    struct Case {
        const char* what;
        BmpSpec spec;
        int result;
        int16_t width, height;  // 0: not stored
    };
    std::vector<Case> cases;
    auto brush = [&] { return BrushSpec(4, 3, coverage); };
    // Each case gives the expected result and the size that ReadBrush should have stored; the
    // pixels are checked from the result alone.
    cases.push_back({"a 4 x 3 grey brush", brush(), 0, 4, 3});
    {
        BmpSpec s = brush();
        // A 12-byte core header is refused for brushes, though tile sources read it.
        s.headerSize = 12;
        cases.push_back({"a core header", s, -1, 0, 0});
    }
    {
        BmpSpec s = brush();
        // One entry of the brush palette is given a colour; the brush is refused.
        s.palette[17] = 0x00FF0000;
        cases.push_back({"a palette with one coloured entry", s, -1, 0, 0});
    }
    {
        BmpSpec s = brush();
        s.bits = 24;
        cases.push_back({"24 bits", s, -1, 0, 0});
    }
    {
        BmpSpec s = brush();
        s.compression = 1;
        cases.push_back({"run-length compressed", s, -1, 0, 0});
    }
    {
        BmpSpec s = brush();
        s.type = 0x4142;
        cases.push_back({"no BM", s, -1, 0, 0});
    }
    {
        BmpSpec s = brush();
        s.coloursUsed = 300;
        cases.push_back({"300 colours", s, -1, 0, 0});
    }
    {
        BmpSpec s = brush();
        s.planes = 2;
        cases.push_back({"two planes of 8 bits", s, -1, 0, 0});
    }
    // All three widths share one description, so a failure names the group but not which width.
    for (int32_t w : {0, -4, 40000}) {
        BmpSpec s = brush();
        s.width = w;
        cases.push_back({"width 0, -4 or 40000", s, -1, 0, 0});
    }
    for (int32_t h : {0, -3, 40000}) {
        BmpSpec s = brush();
        s.height = h;
        // A negative height marks rows stored top first; brushes refuse it.
        cases.push_back({"height 0, -3 (rows top first) or 40000", s, -1, 0, 0});
    }
    {
        BmpSpec s = brush();
        // The header declares 200 colours, but only 100 entries are written.
        s.palette.resize(100);
        s.coloursUsed = 200;
        cases.push_back({"a palette the file does not hold", s, -1, 0, 0});
    }
    {
        BmpSpec s = brush();
        // Leaves 6 of the 12 row bytes. The size has already been read and is stored, but no
        // pixels are.
        s.rows.resize(s.rows.size() - 6);
        cases.push_back({"rows cut short: size kept, no pixels", s, -1, 4, 3});
    }
    {
        // A header that claims far more rows than the file holds (a gigabyte in a few hundred
        // bytes): refused before the rows are allocated.
        BmpSpec s = brush();
        // With rows padded to 32768 bytes, 32767 rows declare 1,073,709,056 bytes of pixels. The
        // file holds a few hundred bytes, yet the size is still stored.
        s.width = s.height = 32767;
        cases.push_back({"32767 x 32767 declared in a small file", s, -1, 32767, 32767});
    }
    for (const Case& c : cases) {
        const std::vector<uint8_t> bytes = BuildBmp(c.spec);
        bmp::Brush b;
        EXPECT_EQ(bmp::ReadBrush(bytes.data(), bytes.size(), &b), c.result) << c.what;
        EXPECT_EQ(b.width, c.width) << c.what;
        EXPECT_EQ(b.height, c.height) << c.what;
        if (c.result == 0) {
            // On success the pixels must equal the rows exactly as written, padding included.
            ASSERT_EQ(b.pixels.size(), 12u) << c.what;
            EXPECT_EQ(b.pixels, c.spec.rows) << c.what;
        } else {
            EXPECT_TRUE(b.pixels.empty()) << c.what;
        }
    }
}

TEST(BrushFile, RowsStartAtThePixelOffsetWhenItLiesPastThePalette) {
    const std::vector<uint8_t> coverage(16, 200);
    BmpSpec s = BrushSpec(4, 4, coverage);
    // The bytes between the palette and the rows must be skipped by following the pixel offset.
    s.gap.assign(32, 7);  // bytes between the palette and the rows
    std::vector<uint8_t> bytes = BuildBmp(s);
    bmp::Brush b;
    ASSERT_EQ(bmp::ReadBrush(bytes.data(), bytes.size(), &b), 0);
    EXPECT_EQ(b.pixels, std::vector<uint8_t>(16, 200));

    // An offset inside the palette is not followed: the rows begin after the palette.
    s.gap.clear();
    // 54 is where the palette starts, just after the 14- and 40-byte headers. The file's last 16
    // bytes (the rows) are then swapped for 99s. Reading those 99s shows the rows were taken after
    // the palette and not at the offset.
    s.pixelOffset = 54;
    bytes = BuildBmp(s);
    bytes.resize(bytes.size() - 16);
    const std::vector<uint8_t> rows(16, 99);
    bytes.insert(bytes.end(), rows.begin(), rows.end());
    ASSERT_EQ(bmp::ReadBrush(bytes.data(), bytes.size(), &b), 0);
    EXPECT_EQ(b.pixels, rows);
}

TEST(BrushFile, AWideBrushKeepsItsPaddedRows) {
    std::vector<uint8_t> coverage(130 * 2);
    // Each coverage byte equals its index, so a pixel's value shows where it came from: row 1
    // starts at 130.
    for (size_t i = 0; i < coverage.size(); ++i) coverage[i] = uint8_t(i);
    const std::vector<uint8_t> bytes = BuildBmp(BrushSpec(130, 2, coverage));
    bmp::Brush b;
    ASSERT_EQ(bmp::ReadBrush(bytes.data(), bytes.size(), &b), 0);
    // Rows of 130 pixels are padded to 132, and the padding is kept.
    ASSERT_EQ(b.pixels.size(), 2u * 132);
    // The bottom row is stored first; the top row starts 132 bytes on.
    EXPECT_EQ(b.pixels[0], uint8_t(130));
    // The byte at 0 is 130, the first pixel of row 1, so the bottom row is stored first; the top
    // row then starts at 132 with 0.
    EXPECT_EQ(b.pixels[132], 0);
    EXPECT_EQ(b.pixels[132 + 129], 129);
}

TEST(TileSource, DecodesEveryDepthItReads) {
    struct Case {
        const char* what;
        BmpSpec spec;
        std::vector<uint8_t> pixels;  // decoded rows, bottom first, 3 bytes a pixel, padded to 4
    };
    std::vector<Case> cases;
    {
        BmpSpec s;
        s.width = 1, s.height = 2, s.bits = 24;
        // Width 1 at 24 bits is 3 bytes plus 1 of padding; the decoded form has the same layout,
        // so the bytes come back unchanged.
        s.rows = {1, 2, 3, 0xAA, 4, 5, 6, 0xBB};  // rows of 4 bytes, read unchanged
        cases.push_back({"24 bits, width 1", s, s.rows});
    }
    {
        BmpSpec s;
        s.width = 3, s.height = 1, s.bits = 4;
        s.palette = {0x000000, 0x0000FF, 0x00FF00, 0xFF0000};
        s.coloursUsed = 4;
        // Nibbles 1, 2 and 3 pick entries 0x0000FF, 0x00FF00 and 0xFF0000. Written blue first,
        // these give {FF,0,0}, {0,FF,0} and {0,0,FF}. The 9 bytes are then padded to 12.
        s.rows = {0x12, 0x30, 0xEE, 0xEE};  // 2 bytes of nibbles padded to 4; pixel 2 is 0x3
        cases.push_back({"4 bits, width 3", s, {0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0}});
    }
    {
        BmpSpec s;
        s.width = 3, s.height = 1, s.bits = 8;
        s.palette = {0x102030, 0x405060};
        s.coloursUsed = 2;
        // Index 1 gives 0x405060, written as 60 50 40, and index 0 gives 30 20 10. Index 200 lies
        // past the two entries and decodes as 0 0 0.
        s.rows = {1, 0, 200, 0};  // index 200 lies past the two entries
        cases.push_back({"8 bits, an index past the palette", s, {0x60, 0x50, 0x40, 0x30, 0x20, 0x10, 0, 0, 0, 0, 0, 0}});
    }
    {
        BmpSpec s;
        s.headerSize = 12;
        s.width = 2, s.height = 1, s.bits = 8;
        // Each core palette entry is 3 bytes. Index 1 gives 6 5 4 and index 0 gives 3 2 1; the 6
        // bytes are padded to 8.
        s.palette = GreyPalette(256);  // a core header has no count: 1 << 8 entries
        s.palette[0] = 0x010203;
        s.palette[1] = 0x040506;
        s.rows = {1, 0, 0, 0};
        cases.push_back({"a core header's 3-byte palette", s, {6, 5, 4, 3, 2, 1, 0, 0}});
    }
    {
        BmpSpec s;
        // The palette is found after the 108-byte header, not after 40 bytes. Index 1, 0x0D0E0F,
        // gives 0F 0E 0D plus 1 byte of padding.
        s.headerSize = 108;
        s.width = 1, s.height = 1, s.bits = 8;
        s.palette = {0x0A0B0C, 0x0D0E0F};
        s.coloursUsed = 2;
        s.rows = {1, 0, 0, 0};
        cases.push_back({"a 108-byte header: the palette follows it", s, {0x0F, 0x0E, 0x0D, 0}});
    }
    {
        BmpSpec s;
        s.width = 10, s.height = 1, s.bits = 1;
        s.palette = {0x000000, 0xFFFFFF};
        // Bits 1010 0000 01 set pixels 0, 2 and 9, which take entry 1. The 10 pixels take 30
        // bytes, padded to 32.
        s.rows = {0xA0, 0x40, 0, 0};  // 1010 0000 01..
        std::vector<uint8_t> px(32, 0);
        for (int x : {0, 2, 9}) memset(&px[3 * x], 255, 3);
        cases.push_back({"1 bit, black first", s, px});
        // With the entries swapped the same bits give the inverse image, so the decoder uses the
        // palette and not a fixed black and white.
        s.palette = {0xFFFFFF, 0x000000};
        std::vector<uint8_t> inverted(32, 0);
        for (int x = 0; x < 10; ++x)
            if (x != 0 && x != 2 && x != 9) memset(&inverted[3 * x], 255, 3);
        cases.push_back({"1 bit, white first: 0 bits are white", s, inverted});
    }
    for (const Case& c : cases) {
        const std::vector<uint8_t> bytes = BuildBmp(c.spec);
        bmp::Source source;
        // An ASSERT inside the loop stops the whole test at the first source that fails to read.
        ASSERT_EQ(bmp::ReadSource(bytes.data(), bytes.size(), &source), bmp::kTileOk) << c.what;
        EXPECT_EQ(source.layout.width, c.spec.width) << c.what;
        EXPECT_EQ(source.layout.height, c.spec.height) << c.what;
        EXPECT_EQ(source.pixels, c.pixels) << c.what;
    }
}

TEST(TileSource, RefusalsAndTheirCodes) {
    auto good = [] {
        BmpSpec s;
        s.width = 2, s.height = 2, s.bits = 8;
        s.palette = GreyPalette(4);
        s.coloursUsed = 4;
        s.rows.assign(8, 1);
        return s;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int code;
    };
    std::vector<Case> cases;
    auto add = [&](const char* what, BmpSpec s, int code) { cases.push_back({what, BuildBmp(s), code}); };
    add("a good 8-bit source", good(), bmp::kTileOk);
    {
        BmpSpec s = good();
        // A 32-bit file, the depth at which CMYK tiles are written, is refused as a source.
        s.bits = 32;
        s.palette.clear();
        s.coloursUsed = 0;
        add("32 bits (a saved CMYK tile)", s, bmp::kTileInvalid);
    }
    {
        BmpSpec s = good();
        s.bits = 16;
        add("16 bits", s, bmp::kTileInvalid);
    }
    {
        BmpSpec s = good();
        s.compression = 1;
        add("compressed", s, bmp::kTileInvalid);
    }
    {
        BmpSpec s = good();
        s.type = 0;
        add("no BM", s, bmp::kTileInvalid);
    }
    for (int32_t v : {0, -2}) {
        BmpSpec s = good();
        s.width = v;
        add("width 0 or -2", s, bmp::kTileInvalid);
        s = good();
        s.height = v;
        add("height 0 or -2", s, bmp::kTileInvalid);
    }
    // 32768 is the first width or height refused as too large; 32767 passes this check but is
    // refused further on when the rows are missing.
    for (int32_t v : {32768, 100000}) {
        BmpSpec s = good();
        s.width = v;
        add("width 32768 or 100000: too large", s, bmp::kTileTooLarge);
        s = good();
        s.height = v;
        add("height 32768 or 100000: too large", s, bmp::kTileTooLarge);
    }
    {
        BmpSpec s = good();
        s.planes = 2;
        s.coloursUsed = 0;
        // Two planes of 8 bits give 16 bits a pixel, and a palette image of that depth is refused.
        add("planes x bits of 16 on a palette image", s, bmp::kTileInvalid);
        s.bits = 1;
        s.planes = 9;
        add("nine planes of one bit", s, bmp::kTileInvalid);
    }
    {
        BmpSpec s = good();
        s.coloursUsed = 257;
        add("257 colours", s, bmp::kTileInvalid);
    }
    {
        BmpSpec s = good();
        // The offset points past the 2000 bytes left in the file, so this is a read error and not
        // an invalid header.
        s.pixelOffset = 5000;
        std::vector<uint8_t> bytes = BuildBmp(s);
        bytes.resize(2000);
        cases.push_back({"a pixel offset beyond the file", bytes, bmp::kTileReadError});
    }
    {
        BmpSpec s = good();
        // The rows need 8 bytes; only 5 are left.
        s.rows.resize(5);
        add("rows cut short", s, bmp::kTileReadError);
    }
    for (int bits : {1, 8, 24}) {
        // A small file whose header claims 32767 x 32767: refused before any row is allocated.
        BmpSpec s = good();
        s.width = s.height = 32767;
        s.bits = bits;
        // A 24-bit source has no palette, so both the palette and the colour count are cleared.
        if (bits == 24) s.palette.clear(), s.coloursUsed = 0;
        add("32767 x 32767 declared in a small file", s, bmp::kTileReadError);
    }
    {
        std::vector<uint8_t> bytes = BuildBmp(good());
        // Four palette entries need 16 bytes after the 54 header bytes, and only 6 are kept: a
        // read error. Cutting to 30 bytes ends inside the 40-byte header, which counts as invalid.
        bytes.resize(54 + 6);
        cases.push_back({"a palette cut short", bytes, bmp::kTileReadError});
        bytes.resize(30);
        cases.push_back({"a header cut short", bytes, bmp::kTileInvalid});
    }
    for (const Case& c : cases) {
        bmp::Source source;
        EXPECT_EQ(bmp::ReadSource(c.bytes.data(), c.bytes.size(), &source), c.code) << c.what;
        if (c.code != bmp::kTileOk) {
            // A refused source never keeps pixels.
            EXPECT_TRUE(source.pixels.empty()) << c.what;
        }
    }
}

// The resolution is stored per kilometre: 2835 per metre becomes 2,835,000. 3,000,000 becomes
// 3,000,000,000, which is past INT32_MAX and is held at INT32_MAX.
TEST(TileSource, ResolutionInPixelsPerKilometre) {
    BmpSpec s;
    s.width = 1, s.height = 1, s.bits = 24;
    s.xPelsPerMeter = 2835;
    s.yPelsPerMeter = 3000000;  // beyond what a kilometre count holds
    s.rows.assign(4, 0);
    const std::vector<uint8_t> bytes = BuildBmp(s);
    bmp::Source source;
    ASSERT_EQ(bmp::ReadSource(bytes.data(), bytes.size(), &source), bmp::kTileOk);
    EXPECT_EQ(source.layout.xResolution, 2835000);
    EXPECT_EQ(source.layout.yResolution, INT32_MAX);
}

TEST(TileHeader, ValuesOfEachDepth) {
    struct Case {
        int bits;
        uint32_t pixelOffset, imageSize, colours;
    };
    // For a 5 x 3 tile: at 8 bits each row of 5 pads to 8, so 24 bytes, after a 256-entry palette
    // of 1024 bytes. At 24 bits each row of 15 pads to 16, giving 48. At 32 bits each row is 20,
    // giving 60.
    for (const Case& c : {Case{8, 54 + 1024, 8 * 3, 256}, Case{24, 54, 16 * 3, 0}, Case{32, 54, 20 * 3, 0}}) {
        const std::vector<uint8_t> h = bmp::TileHeader(5, 3, c.bits);
        ASSERT_EQ(h.size(), c.pixelOffset) << c.bits;
        bmp::Header read;
        ASSERT_TRUE(bmp::ReadHeader(h.data(), h.size(), &read));
        EXPECT_EQ(read.fileSize, c.imageSize + c.pixelOffset) << c.bits;
        EXPECT_EQ(read.pixelOffset, c.pixelOffset) << c.bits;
        EXPECT_EQ(read.headerSize, 40u) << c.bits;
        EXPECT_EQ(read.width, 5) << c.bits;
        EXPECT_EQ(read.height, 3) << c.bits;
        EXPECT_EQ(read.planes, 1) << c.bits;
        EXPECT_EQ(read.bitCount, c.bits) << c.bits;
        EXPECT_EQ(read.imageSize, c.imageSize) << c.bits;
        EXPECT_EQ(read.coloursUsed, c.colours) << c.bits;
        EXPECT_EQ(read.coloursImportant, c.colours) << c.bits;
        EXPECT_EQ(read.xPelsPerMeter, 0) << c.bits;
        if (c.bits == 8) {
            // Palette entry 200 of the grey palette is 200 in its blue and red bytes, and its
            // fourth byte is 0.
            EXPECT_EQ(h[54 + 4 * 200], 200);
            EXPECT_EQ(h[54 + 4 * 200 + 2], 200);
            EXPECT_EQ(h[54 + 4 * 200 + 3], 0);
        }
    }
    // A zero width, or a depth other than 8, 24 or 32 such as 16, yields no header.
    EXPECT_TRUE(bmp::TileHeader(0, 3, 24).empty());
    EXPECT_TRUE(bmp::TileHeader(3, 3, 16).empty());
}

class TileFiles : public ::testing::Test {
protected:
    // Each test gets the scratch folder and starts with no recorded message boxes; TearDown puts
    // the real file dialogs back.
    void SetUp() override {
        folder_ = TempFolder();
        ShownBoxes().clear();
    }
    void TearDown() override { TileFileSetDialogs(nullptr, nullptr); }
    std::string folder_;
};

TEST_F(TileFiles, BrushLoadReadsWholeBrushesOnly) {
    const std::vector<uint8_t> coverage = {1, 2, 3, 4, 5, 6};
    const std::string path = folder_ + "brush.bmp";
    ASSERT_TRUE(WriteBytes(path, BuildBmp(BrushSpec(3, 2, coverage))));
    uint8_t* pixels = nullptr;
    int16_t w = -1, h = -1;
    ASSERT_EQ(BrushLoad(path.c_str(), &pixels, &w, &h), 0);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    ASSERT_NE(pixels, nullptr);
    // Rows of 3 are padded to 4, bottom row first: {4,5,6,0} then {1,2,3,0}. The buffer is
    // released below with free.
    EXPECT_EQ(std::vector<uint8_t>(pixels, pixels + 8), (std::vector<uint8_t>{4, 5, 6, 0, 1, 2, 3, 0}));
    free(pixels);

    // Rows cut short, or a header claiming 32767 x 32767 in a few hundred bytes: the size is
    // read, no pixels are made.
    for (int side : {0, 32767}) {
        BmpSpec shortBrush = BrushSpec(3, 2, coverage);
        // Side 0 keeps the real size but leaves 5 of the 8 row bytes; side 32767 declares a size
        // the file cannot hold.
        if (side) shortBrush.width = shortBrush.height = side;
        else shortBrush.rows.resize(5);
        ASSERT_TRUE(WriteBytes(path, BuildBmp(shortBrush)));
        pixels = nullptr;
        w = h = -1;
        EXPECT_EQ(BrushLoad(path.c_str(), &pixels, &w, &h), -1) << side;
        EXPECT_EQ(pixels, nullptr) << side;
        // On these failures the size read from the header is still stored.
        EXPECT_EQ(w, side ? side : 3);
        EXPECT_EQ(h, side ? side : 2);
    }

    // Missing, or refused before its palette: nothing is stored.
    pixels = nullptr;
    w = h = -1;
    EXPECT_EQ(BrushLoad((folder_ + "none.bmp").c_str(), &pixels, &w, &h), -1);
    BmpSpec grey24 = BrushSpec(3, 2, coverage);
    grey24.bits = 24;
    ASSERT_TRUE(WriteBytes(path, BuildBmp(grey24)));
    EXPECT_EQ(BrushLoad(path.c_str(), &pixels, &w, &h), -1);
    EXPECT_EQ(pixels, nullptr);
    // A missing file and a 24-bit brush both leave w and h as they were.
    EXPECT_EQ(w, -1);
    EXPECT_EQ(h, -1);
}

TEST_F(TileFiles, ReadIntoTheImageTypeOfTheMode) {
    BmpSpec s;
    s.width = 2, s.height = 1, s.bits = 24;
    // Stored blue, green, red: the first pixel is white and the second black.
    s.rows = {255, 255, 255, 0, 0, 0, 0, 0};  // white, black (blue, green, red)
    const std::string path = folder_ + "source.bmp";
    ASSERT_TRUE(WriteBytes(path, BuildBmp(s)));
    struct Case {
        int mode, type;
        std::vector<uint8_t> first, second;
    };
    // Mode 3 gives RGB, 1 gives grey and 4 gives CMYK. White becomes 0 0 0 0 in CMYK and black
    // becomes 0 0 0 255, with all of it in the last plane.
    const Case cases[] = {
        {3, IMAGE_RGB, {255, 255, 255}, {0, 0, 0}},
        {1, IMAGE_GREY, {255}, {0}},
        {4, IMAGE_CMYK, {0, 0, 0, 0}, {0, 0, 0, 255}},
    };
    for (const Case& c : cases) {
        GfxImage* image = nullptr;
        ASSERT_EQ(BmpReadImage(path.c_str(), &image, c.mode), 0) << c.mode;
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->type, c.type) << c.mode;
        EXPECT_EQ(image->width, 2);
        EXPECT_EQ(image->height, 1);
        const uint8_t* p = ImagePixelAddress(image, 0, 0);
        const size_t n = c.first.size();
        EXPECT_EQ(std::vector<uint8_t>(p, p + n), c.first) << c.mode;
        EXPECT_EQ(std::vector<uint8_t>(p + n, p + 2 * n), c.second) << c.mode;
        ImageFree(image);
    }
    // Starts non-null, to show that a failed read sets the image to null.
    GfxImage* image = reinterpret_cast<GfxImage*>(1);
    EXPECT_EQ(BmpReadImage((folder_ + "missing.bmp").c_str(), &image, 3), bmp::kTileOpenError);
    EXPECT_EQ(image, nullptr);
    s.bits = 32;
    ASSERT_TRUE(WriteBytes(path, BuildBmp(s)));
    EXPECT_EQ(BmpReadImage(path.c_str(), &image, 3), bmp::kTileInvalid);
    EXPECT_EQ(image, nullptr);
}

TEST_F(TileFiles, WrittenTilesReadBackExceptCmyk) {
    struct Case {
        int type, bits;
    };
    for (const Case& c : {Case{IMAGE_GREY, 8}, Case{IMAGE_RGB, 24}, Case{IMAGE_CMYK, 32}}) {
        GfxImage* image = ImageAlloc(c.type, 5, 3, 0, 0, 1, nullptr, nullptr);
        ASSERT_NE(image, nullptr);
        for (int y = 0; y < 3; ++y) {
            uint8_t* row = ImagePixelAddress(image, 0, y);
            // Every byte of each row, padding included, is set to y * 50 + i, so a wrong row or
            // offset shows up in the file.
            for (int i = 0; i < image->rowBytes; ++i) row[i] = uint8_t(y * 50 + i);
        }
        const std::string path = folder_ + "tile" + std::to_string(c.bits) + ".bmp";
        ASSERT_EQ(BmpWriteImage(nullptr, image, path.c_str()), 0) << c.bits;
        const std::vector<uint8_t> bytes = ReadBytes(path);
        const std::vector<uint8_t> header = bmp::TileHeader(5, 3, c.bits);
        // The file is the TileHeader bytes followed by the image rows just as they lie in memory,
        // rowBytes each.
        ASSERT_EQ(bytes.size(), header.size() + size_t(image->rowBytes) * 3) << c.bits;
        EXPECT_TRUE(std::equal(header.begin(), header.end(), bytes.begin())) << c.bits;
        for (int y = 0; y < 3; ++y)
            EXPECT_EQ(0, memcmp(&bytes[header.size() + size_t(y) * image->rowBytes], ImagePixelAddress(image, 0, y),
                                size_t(image->rowBytes)))
                << c.bits << " row " << y;
        GfxImage* back = nullptr;
        // Grey tiles are read back in mode 1 and the others in mode 3; the 32-bit CMYK tile is
        // refused.
        const int code = BmpReadImage(path.c_str(), &back, c.type == IMAGE_GREY ? 1 : 3);
        if (c.bits == 32) {
            EXPECT_EQ(code, bmp::kTileInvalid);
        } else {
            ASSERT_EQ(code, 0) << c.bits;
            // Compares the pixels of row 2 only: 5 bytes at 8 bits and 15 at 24 bits.
            EXPECT_EQ(0, memcmp(ImagePixelAddress(back, 0, 2), ImagePixelAddress(image, 0, 2), 5 * c.bits / 8)) << c.bits;
            ImageFree(back);
        }
        ImageFree(image);
    }
}

TEST_F(TileFiles, AFailedWriteKeepsTheOldFileAndSaysSo) {
    GfxImage* image = ImageAlloc(IMAGE_RGB, 4, 4, 0, 0, 1, nullptr, nullptr);
    ASSERT_NE(image, nullptr);
    // The old file is held open without sharing: it cannot be replaced.
    const std::string path = folder_ + "held.bmp";
    const std::vector<uint8_t> old = {'o', 'l', 'd'};
    ASSERT_TRUE(WriteBytes(path, old));
    // Share mode 0 makes any other open of the file fail while this handle is held.
    HANDLE held = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    // A failed write is reported with kTileReadError.
    EXPECT_EQ(BmpWriteImage(nullptr, image, path.c_str()), bmp::kTileReadError);
    CloseHandle(held);
    // The old contents must survive the failed write.
    EXPECT_EQ(ReadBytes(path), old);
    // A folder in the way, and a folder that does not exist.
    const std::string dir = folder_ + "adir.bmp";
    CreateDirectoryA(dir.c_str(), nullptr);
    EXPECT_EQ(BmpWriteImage(nullptr, image, dir.c_str()), bmp::kTileReadError);
    EXPECT_EQ(BmpWriteImage(nullptr, image, (folder_ + "no\\such\\tile.bmp").c_str()), bmp::kTileReadError);
    // No temporary file is left behind.
    WIN32_FIND_DATAA found;
    // Any *.tmp file left in the folder means a temporary file was not removed.
    HANDLE h = FindFirstFileA((folder_ + "*.tmp").c_str(), &found);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE) << found.cFileName;
    if (h != INVALID_HANDLE_VALUE) FindClose(h);
    ImageFree(image);
}

// The dialog seam: records the request and answers with a chosen name (or cancels).
OPENFILENAMEA g_request;  // its strings are the caller's, gone once it returns: kept below
// Copies of the request's strings, kept because the caller's strings are gone once the dialog
// returns.
std::string g_title, g_filter, g_initialFolder, g_proposedName, g_answer;
bool g_choose = true;
BOOL WINAPI AnswerDialog(OPENFILENAMEA* request) {
    g_request = *request;
    g_title = request->lpstrTitle ? request->lpstrTitle : "";
    g_filter.clear();
    // The filter is a list of NUL-terminated strings ending in an empty one. Each is joined with a
    // '|': "BMP File (*.bmp)\0*.bmp\0" becomes "BMP File (*.bmp)|*.bmp|".
    for (const char* f = request->lpstrFilter; f && *f; f += strlen(f) + 1) g_filter += std::string(f) + "|";
    g_initialFolder = request->lpstrInitialDir ? request->lpstrInitialDir : "";
    // lpstrFile is read unchecked, so callers must always pass a file buffer.
    g_proposedName = request->lpstrFile;
    // Cancelling returns FALSE and leaves the request's file buffer unchanged.
    if (!g_choose) return FALSE;
    // The answer is cut to nMaxFile, terminator included.
    snprintf(request->lpstrFile, request->nMaxFile, "%s", g_answer.c_str());
    return TRUE;
}

TEST_F(TileFiles, SaveTileAddsTheExtensionAndReportsAFailedWrite) {
    TileFileSetDialogs(AnswerDialog, AnswerDialog);
    // 5 RGB pixels take 15 bytes, padded to 16 a row.
    std::vector<uint8_t> pixels(16 * 2, 77);  // 5 x 2 RGB, rows of 16 bytes
    g_choose = true;
    g_answer = folder_ + "mytile";
    // The answer has no extension; the file must appear with .bmp added, and no file without it.
    ASSERT_EQ(SaveTile(pixels.data(), 5, 2, 3, nullptr), 1);
    EXPECT_TRUE(Exists(folder_ + "mytile.bmp"));
    EXPECT_FALSE(Exists(folder_ + "mytile"));
    EXPECT_EQ(g_title, "Save Tile");
    EXPECT_EQ(g_filter, "BMP File (*.bmp)|*.bmp|");
    EXPECT_EQ(g_request.nFilterIndex, 1u);
    EXPECT_TRUE(g_request.Flags & OFN_OVERWRITEPROMPT);
    EXPECT_TRUE(g_request.Flags & OFN_HIDEREADONLY);
    // Compared without case, and with no trailing backslash, unlike the Load Source folder checked
    // further on.
    EXPECT_EQ(_stricmp(g_initialFolder.c_str(), (TestConfigFolder() + "Tiles").c_str()), 0) << g_initialFolder;
    EXPECT_EQ(g_proposedName, "tile.bmp");
    EXPECT_TRUE(ShownBoxes().empty());

    // Cancelled: nothing.
    g_choose = false;
    EXPECT_EQ(SaveTile(pixels.data(), 5, 2, 3, nullptr), 0);
    EXPECT_TRUE(ShownBoxes().empty());

    // A write that fails: the message names the file.
    g_choose = true;
    // The folder "missing" does not exist, so the write fails and one warning names the chosen
    // file.
    g_answer = folder_ + "missing\\tile.bmp";
    EXPECT_EQ(SaveTile(pixels.data(), 5, 2, 3, nullptr), 0);
    ASSERT_EQ(ShownBoxes().size(), 1u);
    EXPECT_EQ(ShownBoxes()[0].text, "Error reading file " + g_answer + ".");
    EXPECT_EQ(ShownBoxes()[0].caption, "Ornavel Warning");
    EXPECT_EQ(ShownBoxes()[0].type, unsigned(MB_OK | MB_ICONWARNING));
}

TEST_F(TileFiles, LoadSourceOpensTheTilesFolderAndReportsWhatItCannotRead) {
    TileFileSetDialogs(AnswerDialog, AnswerDialog);
    BmpSpec s;
    s.width = 2, s.height = 2, s.bits = 24;
    s.rows.assign(16, 9);
    ASSERT_TRUE(WriteBytes(folder_ + "good.bmp", BuildBmp(s)));
    // Compression 2 must be refused with the not-valid message.
    s.compression = 2;
    ASSERT_TRUE(WriteBytes(folder_ + "rle.bmp", BuildBmp(s)));

    struct Case {
        std::string answer;
        int result;
        std::string message;
    };
    const Case cases[] = {
        {folder_ + "good.bmp", 1, ""},
        {folder_ + "rle.bmp", 0,
         folder_ + "rle.bmp is not a valid source file.\r\nOnly non-compressed BMP files are supported."},
        {folder_ + "gone.bmp", 0, "Error opening file " + folder_ + "gone.bmp."},
    };
    for (const Case& c : cases) {
        ShownBoxes().clear();
        g_choose = true;
        g_answer = c.answer;
        GfxImage* image = nullptr;
        char path[MAX_PATH] = "";
        EXPECT_EQ(LoadSource(&image, path, 3, nullptr), c.result) << c.answer;
        // The chosen name reaches path even when the file cannot be read.
        EXPECT_EQ(std::string(path), c.answer);
        EXPECT_EQ(g_initialFolder, TestConfigFolder() + "Tiles\\");
        EXPECT_EQ(g_title, "Load Source");
        EXPECT_TRUE(g_request.Flags & OFN_FILEMUSTEXIST);
        EXPECT_EQ(g_proposedName, "");
        if (c.result) {
            ASSERT_NE(image, nullptr);
            EXPECT_EQ(image->width, 2);
            ImageFree(image);
            EXPECT_TRUE(ShownBoxes().empty());
        } else {
            EXPECT_EQ(image, nullptr);
            ASSERT_EQ(ShownBoxes().size(), 1u) << c.answer;
            EXPECT_EQ(ShownBoxes()[0].text, c.message);
        }
    }
    g_choose = false;
    GfxImage* image = nullptr;
    // Cancelling with no path buffer returns 0.
    EXPECT_EQ(LoadSource(&image, nullptr, 3, nullptr), 0);
}

TEST_F(TileFiles, ErrorMessagesOfEachCode) {
    struct Case {
        int code;
        const char* text;
    };
    const Case cases[] = {
        {2, "C:\\t\\a.bmp is not a valid source file.\r\nOnly non-compressed BMP files are supported."},
        {3, "Error reading file C:\\t\\a.bmp."},
        {4, "Error opening file C:\\t\\a.bmp."},
        {5, "Error - low memory."},
        {6, "C:\\t\\a.bmp is too large to be read as a source file.\r\nA source file is at most 32767 pixels wide "
            "and high, and at most 1 GB."},
        {7, "C:\\t\\a.bmp is too small to be a source file.\r\nA source file is at least 14 pixels wide and high."},
    };
    for (const Case& c : cases) {
        ShownBoxes().clear();
        // Every code from 2 to 7 shows one warning with the file name built into the text; code 0
        // shows none.
        TileFileError(nullptr, "C:\\t\\a.bmp", c.code);
        ASSERT_EQ(ShownBoxes().size(), 1u) << c.code;
        EXPECT_EQ(ShownBoxes()[0].text, c.text);
        EXPECT_EQ(ShownBoxes()[0].caption, "Ornavel Warning");
    }
    ShownBoxes().clear();
    TileFileError(nullptr, "x", 0);
    EXPECT_TRUE(ShownBoxes().empty());
}

TEST_F(TileFiles, TileFileDialogFolders) {
    TileFileSetDialogs(AnswerDialog, AnswerDialog);
    struct Case {
        const char* initial;
        int open;
        const char* folder;
        const char* name;
    };
    // The initial path is split at its last backslash. A folder part shorter than 2 characters
    // falls back to the default. An open dialog proposes no name; a save dialog proposes the file
    // name.
    const Case cases[] = {
        {"C:\\tiles\\a.bmp", 0, "C:\\tiles", "a.bmp"},
        {"C:\\tiles\\a.bmp", 1, "C:\\tiles", ""},
        {"\\a.bmp", 1, "D:\\default", ""},        // a folder part shorter than 2 characters
        {"x", 1, "D:\\default", ""},              // no backslash: its own folder, too short
        {"", 0, "D:\\default", ""},
    };
    g_choose = true;
    g_answer = "C:\\chosen.BMP";
    for (const Case& c : cases) {
        char out[MAX_PATH] = "";
        // The string literal adds a final NUL, which ends the filter list.
        ASSERT_EQ(TileFileDialog(c.initial, nullptr, "T", "F\0*.f\0", c.open, "D:\\default", out), 1);
        EXPECT_EQ(g_initialFolder, c.folder) << c.initial;
        EXPECT_EQ(g_proposedName, c.name) << c.initial;
        EXPECT_STREQ(out, "C:\\chosen.BMP");  // an extension of its own stays
    }
}

TEST(BrushBitmapTest, StretchesTheBrushOverTheRectangle) {
    const std::string path = TempFolder() + "button.bmp";
    // Left half full coverage (white), right half none (black).
    std::vector<uint8_t> coverage(4 * 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) coverage[size_t(y) * 4 + x] = x < 2 ? 255 : 0;
    ASSERT_TRUE(WriteBytes(path, BuildBmp(BrushSpec(4, 4, coverage))));
    // The rectangle is 8 x 4 (18 - 10 by 14 - 10), so the 4 x 4 brush is stretched to twice its
    // width.
    RECT rect = {10, 10, 18, 14};
    HBITMAP bitmap = BrushBitmap(&rect, path.c_str(), nullptr);
    ASSERT_NE(bitmap, nullptr);
    BITMAP info;
    GetObjectA(bitmap, sizeof info, &info);
    EXPECT_EQ(info.bmWidth, 8);
    EXPECT_EQ(info.bmHeight, 4);
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = 8;
    // A negative height has GetDIBits return rows top first.
    bi.bmiHeader.biHeight = -4;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    std::vector<uint32_t> px(32);
    HDC dc = GetDC(nullptr);
    ASSERT_EQ(GetDIBits(dc, bitmap, 0, 4, px.data(), &bi, DIB_RGB_COLORS), 4);
    ReleaseDC(nullptr, dc);
    // In row 1, pixel 1 lies in the left half (coverage 255, white) and pixel 6 in the right half
    // (coverage 0, black).
    EXPECT_EQ(px[8 + 1] & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(px[8 + 6] & 0xFFFFFF, 0u);
    DeleteObject(bitmap);
    BmpSpec bad = BrushSpec(4, 4, coverage);
    // One coloured palette entry makes BrushBitmap return null.
    bad.palette[3] = 0x0000FF;
    ASSERT_TRUE(WriteBytes(path, BuildBmp(bad)));
    EXPECT_EQ(BrushBitmap(&rect, path.c_str(), nullptr), nullptr);
}

}  // namespace
