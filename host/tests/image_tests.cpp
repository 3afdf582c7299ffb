// Image files and mode conversions of the host program.
#include "host.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>

using namespace fhost;

TEST(Image, ModeConversionsFollowTheDocumentedFormulas) {
    struct Case { uint8_t r, g, b; uint8_t grey; uint8_t c, m, y, k; };
    const Case cases[] = {
        {0, 0, 0, 0, 0, 0, 0, 255},
        {255, 255, 255, 255, 0, 0, 0, 0},
        {255, 0, 0, 76, 0, 255, 255, 0},
        {10, 200, 100, 132, 190, 0, 100, 55},
    };
    for (const Case& c : cases) {
        Image rgb;
        ASSERT_TRUE(MakeImage(1, 1, Mode::RGB, rgb));
        rgb.pixels = {c.r, c.g, c.b};
        Image grey = ConvertImage(rgb, Mode::Grey), cmyk = ConvertImage(rgb, Mode::CMYK);
        EXPECT_EQ(grey.pixels[0], c.grey);
        EXPECT_EQ(cmyk.pixels, (std::vector<uint8_t>{c.c, c.m, c.y, c.k}));
        EXPECT_EQ(ConvertImage(cmyk, Mode::RGB).pixels, rgb.pixels);  // exact round trip
    }
}

TEST(Image, FilesRoundTripInEveryFormatAndMode) {
    std::string dir = fhost_test::TempDir("images"), error;
    struct Case { const char* ext; Mode mode; bool exact; };
    const Case cases[] = {
        {"png", Mode::RGB, true}, {"png", Mode::Grey, true}, {"bmp", Mode::RGB, true},
        {"pam", Mode::CMYK, true}, {"pam", Mode::Grey, true}, {"pgm", Mode::Grey, true},
        {"ppm", Mode::RGB, true}, {"png", Mode::CMYK, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.ext) + " " + ModeName(c.mode));
        Image img = GenerateSample(37, 23, c.mode);
        std::string path = dir + "\\img." + c.ext;
        ASSERT_TRUE(SaveImageFile(path, img, error)) << error;
        Image back;
        ASSERT_TRUE(LoadImageFile(path, c.mode, back, error)) << error;
        ASSERT_EQ(back.width, 37);
        ASSERT_EQ(back.height, 23);
        if (c.exact) {
            EXPECT_EQ(back.pixels, img.pixels);
        } else {  // CMYK through RGB keeps the colour, not the black split
            EXPECT_EQ(ConvertImage(back, Mode::RGB).pixels, ConvertImage(img, Mode::RGB).pixels);
        }
    }
}

TEST(Image, DamagedOrMissingFilesGiveAReasonAndLeaveTheTargetAlone) {
    std::string dir = fhost_test::TempDir("bad"), error;
    Image img;
    EXPECT_FALSE(LoadImageFile(dir + "\\missing.png", Mode::RGB, img, error));
    EXPECT_NE(error.find("cannot open"), std::string::npos);

    const char* bad[][2] = {
        {"empty.png", ""},
        {"junk.png", "this is not an image at all"},
        {"short.pam", "P7\nWIDTH 100\nHEIGHT 100\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\nabc"},
        {"deep.pam", "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 3\nMAXVAL 65535\nTUPLTYPE RGB\nENDHDR\n"},
        {"huge.pgm", "P5\n999999999 1\n255\n"},
    };
    for (auto& b : bad) {
        std::string path = dir + "\\" + b[0];
        ASSERT_TRUE(WriteFileAtomically(path, b[1], strlen(b[1]), error));
        error.clear();
        EXPECT_FALSE(LoadImageFile(path, Mode::RGB, img, error)) << b[0];
        EXPECT_FALSE(error.empty()) << b[0];
    }
    // An unknown extension is refused and nothing is written.
    Image sample = GenerateSample(4, 4, Mode::RGB);
    EXPECT_FALSE(SaveImageFile(dir + "\\out.xyz", sample, error));
    EXPECT_EQ(GetFileAttributesA((dir + "\\out.xyz").c_str()), INVALID_FILE_ATTRIBUTES);
}
