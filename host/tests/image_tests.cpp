// Image files and mode conversions of the host program.
#include "codecs.h"
#include "host.h"
#include "test_support.h"
#include "image_decode.h"
#include "image_formats.h"
#include "small_images.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>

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
    struct Case { const char* ext; Mode mode; bool exact; int width, height; };
    // 150 rows: more than one strip of the readers and writers, and not a whole number of strips.
    const Case cases[] = {
        {"png", Mode::RGB, true, 37, 23}, {"png", Mode::Grey, true, 37, 23}, {"bmp", Mode::RGB, true, 37, 23},
        {"pam", Mode::CMYK, true, 37, 23}, {"pam", Mode::Grey, true, 37, 23}, {"pgm", Mode::Grey, true, 37, 23},
        {"ppm", Mode::RGB, true, 37, 23}, {"png", Mode::CMYK, false, 37, 23},
        {"png", Mode::RGB, true, 37, 150}, {"png", Mode::Grey, true, 37, 150}, {"bmp", Mode::Grey, true, 37, 150},
        {"bmp", Mode::CMYK, false, 37, 150}, {"pam", Mode::RGB, true, 37, 150}, {"ppm", Mode::CMYK, false, 37, 150},
        {"pgm", Mode::RGB, false, 37, 150},
        // Several of the PNG writer's deflate blocks, joined into one stream.
        {"png", Mode::RGB, true, 1000, 900}, {"png", Mode::Grey, true, 3001, 1100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.ext) + " " + ModeName(c.mode) + " " + std::to_string(c.height) + " rows");
        Image img = GenerateSample(c.width, c.height, c.mode);
        std::string path = dir + "\\img." + c.ext;
        ASSERT_TRUE(SaveImageFile(path, img, error)) << error;
        Image back;
        ASSERT_TRUE(LoadImageFile(path, c.mode, back, error)) << error;
        ASSERT_EQ(back.width, c.width);
        ASSERT_EQ(back.height, c.height);
        if (std::string(c.ext) == "pgm" && c.mode == Mode::RGB) {  // kept only as grey
            EXPECT_EQ(ConvertImage(back, Mode::Grey).pixels, ConvertImage(img, Mode::Grey).pixels);
            continue;
        }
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

namespace {

std::string WriteBytes(const std::string& dir, const char* name, const uint8_t* data, size_t size) {
    std::string path = dir + "\\" + name, error;
    EXPECT_TRUE(WriteFileAtomically(path, data, size, error)) << error;
    return path;
}

}  // namespace

// Files of the kinds other programs write, through whichever decoder the host picks for them.
TEST(Image, ReadsPalette16BitAlphaGreyTgaGifAndJpegFiles) {
    using namespace fhost_test;
    std::string dir = fhost_test::TempDir("kinds"), error;
    struct Case {
        const char* name;
        const uint8_t* data;
        size_t size;
        Mode want;
        int width, height;
        std::vector<uint8_t> pixels;
        int tolerance;
    };
    const Case cases[] = {
        {"pal.png", kPalettePng, sizeof kPalettePng, Mode::RGB, 2, 2, {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255}, 0},
        {"rgb16.png", kRgb16Png, sizeof kRgb16Png, Mode::RGB, 2, 2, {255, 128, 0, 0, 0, 255, 64, 32, 16, 255, 255, 255}, 0},
        {"rgba.png", kRgbaPng, sizeof kRgbaPng, Mode::RGB, 2, 1, {10, 20, 30, 200, 100, 50}, 0},
        {"greya.png", kGreyAlphaPng, sizeof kGreyAlphaPng, Mode::Grey, 2, 1, {40, 220}, 0},
        {"grey16.png", kGrey16Png, sizeof kGrey16Png, Mode::Grey, 2, 1, {64, 192}, 0},
        {"img.tga", kTga, sizeof kTga, Mode::RGB, 2, 2, {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255}, 0},
        {"img.gif", kGif, sizeof kGif, Mode::RGB, 2, 2, {255, 0, 0, 0, 255, 0, 255, 255, 255, 0, 0, 255}, 0},
        {"img.jpg", kJpeg, sizeof kJpeg, Mode::RGB, 8, 8, {}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = WriteBytes(dir, c.name, c.data, c.size);
        Image img;
        ASSERT_TRUE(LoadImageFile(path, c.want, img, error)) << error;
        ASSERT_EQ(img.width, c.width);
        ASSERT_EQ(img.height, c.height);
        ASSERT_EQ(img.mode, c.want);
        std::vector<uint8_t> want = c.pixels;
        if (want.empty())  // every pixel (200, 100, 50)
            for (int i = 0; i < c.width * c.height; ++i) want.insert(want.end(), {200, 100, 50});
        ASSERT_EQ(img.pixels.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(img.pixels[i], want[i], c.tolerance) << i;
    }
}

// PNG layouts: every row filter, data over several IDAT chunks, Adam7 interlacing, grey in 1, 2 and
// 4 bits, 2-bit palette indices (one past the palette: black); and a damaged checksum.
TEST(Image, ReadsEveryPngLayoutAndRefusesABadChecksum) {
    using namespace fhost_test;
    std::string dir = fhost_test::TempDir("pnglayouts"), error;
    struct Case {
        const char* name;
        const uint8_t* data;
        size_t size;
        int width, height;
        Mode mode;
        std::vector<uint8_t> pixels;
    };
    const Case cases[] = {
        {"kFiltersPng", kFiltersPng, sizeof kFiltersPng, 6, 5, Mode::RGB, {165, 77, 202, 24, 37, 48, 187, 29, 109, 19, 44, 222, 214, 35, 123, 46, 217, 30, 63, 114, 31, 203, 25, 113, 23, 68, 148, 214, 73, 60, 157, 92, 52, 96, 190, 49, 32, 30, 105, 254, 218, 160, 238, 232, 185, 153, 127, 92, 124, 41, 153, 253, 175, 229, 147, 37, 60, 214, 84, 175, 77, 250, 215, 20, 39, 160, 174, 179, 254, 233, 35, 47, 138, 242, 33, 31, 158, 228, 145, 197, 177, 11, 236, 181, 86, 59, 252, 30, 111, 147}},
        {"kInterlacedPng", kInterlacedPng, sizeof kInterlacedPng, 9, 7, Mode::RGB, {66, 126, 203, 200, 254, 41, 85, 229, 205, 142, 70, 220, 142, 212, 183, 194, 118, 77, 42, 90, 77, 118, 119, 6, 248, 93, 134, 144, 2, 74, 214, 189, 163, 64, 27, 233, 200, 203, 204, 201, 53, 246, 205, 31, 97, 34, 106, 225, 83, 56, 174, 26, 52, 0, 77, 51, 186, 13, 36, 106, 192, 76, 129, 177, 186, 242, 62, 59, 249, 238, 245, 247, 159, 43, 73, 52, 175, 135, 245, 82, 11, 105, 185, 75, 13, 152, 46, 133, 187, 85, 182, 114, 168, 114, 99, 122, 205, 116, 102, 252, 182, 14, 14, 143, 241, 132, 99, 176, 228, 178, 186, 41, 112, 52, 116, 240, 100, 172, 104, 247, 0, 245, 176, 43, 61, 198, 102, 244, 91, 222, 170, 44, 202, 237, 205, 43, 81, 87, 65, 14, 77, 238, 74, 242, 179, 79, 67, 10, 7, 52, 71, 222, 99, 108, 14, 128, 108, 149, 123, 166, 132, 214, 67, 31, 181, 234, 215, 66, 77, 9, 225, 93, 2, 76, 88, 72, 242, 61, 31, 166, 247, 54, 29, 127, 97, 141, 21, 50, 231}},
        {"kGrey1Png", kGrey1Png, sizeof kGrey1Png, 5, 2, Mode::Grey, {0, 0, 255, 255, 0, 255, 255, 255, 0, 255}},
        {"kGrey2Png", kGrey2Png, sizeof kGrey2Png, 5, 2, Mode::Grey, {85, 255, 85, 255, 0, 255, 255, 170, 0, 85}},
        {"kGrey4Png", kGrey4Png, sizeof kGrey4Png, 5, 2, Mode::Grey, {221, 34, 102, 153, 51, 68, 187, 68, 136, 68}},
        {"kPalette2Png", kPalette2Png, sizeof kPalette2Png, 7, 3, Mode::RGB, {0, 0, 0, 5, 200, 30, 250, 10, 20, 0, 0, 0, 0, 0, 0, 5, 200, 30, 5, 200, 30, 5, 200, 30, 0, 0, 0, 0, 0, 0, 40, 50, 240, 0, 0, 0, 5, 200, 30, 40, 50, 240, 40, 50, 240, 250, 10, 20, 40, 50, 240, 250, 10, 20, 40, 50, 240, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image img;
        ASSERT_TRUE(LoadImageFileAsIs(WriteBytes(dir, "layout.png", c.data, c.size), img, error)) << error;
        ASSERT_EQ(img.width, c.width);
        ASSERT_EQ(img.height, c.height);
        EXPECT_EQ(img.mode, c.mode);
        EXPECT_EQ(img.pixels, c.pixels);
    }
    std::vector<uint8_t> bad(kFiltersPng, kFiltersPng + sizeof kFiltersPng);
    bad[95] ^= 0x10;  // the first IDAT chunk's CRC
    Image img;
    EXPECT_FALSE(LoadImageFile(WriteBytes(dir, "crc.png", bad.data(), bad.size()), Mode::RGB, img, error));
    EXPECT_NE(error.find("damaged image (bad checksum in the image data)"), std::string::npos) << error;
}

namespace {

// A PNG file rebuilt from chunks, each with its CRC computed (unless a test spoils it).
struct PngChunk {
    std::string type;
    std::vector<uint8_t> data;
};

uint32_t Crc32(const uint8_t* p, size_t n, uint32_t crc = 0) {
    crc = ~crc;
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k) crc = crc >> 1 ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

void PutBe32(std::vector<uint8_t>& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
}

std::vector<PngChunk> SplitPng(const uint8_t* p, size_t size) {
    std::vector<PngChunk> chunks;
    for (size_t pos = 8; pos + 12 <= size;) {
        const uint32_t len = uint32_t(p[pos]) << 24 | uint32_t(p[pos + 1]) << 16 | uint32_t(p[pos + 2]) << 8 | p[pos + 3];
        chunks.push_back({std::string(reinterpret_cast<const char*>(p + pos + 4), 4),
                          std::vector<uint8_t>(p + pos + 8, p + pos + 8 + len)});
        pos += 12 + len;
    }
    return chunks;
}

std::vector<uint8_t> JoinPng(const std::vector<PngChunk>& chunks) {
    std::vector<uint8_t> out(fhost_test::kPalettePng, fhost_test::kPalettePng + 8);  // the signature
    for (const PngChunk& c : chunks) {
        PutBe32(out, uint32_t(c.data.size()));
        std::vector<uint8_t> body(c.type.begin(), c.type.end());
        body.insert(body.end(), c.data.begin(), c.data.end());
        out.insert(out.end(), body.begin(), body.end());
        PutBe32(out, Crc32(body.data(), body.size()));
    }
    return out;
}

}  // namespace

// Damaged PNG files: each refused with the host's reason, in its words; and transparency, which
// the host drops, is no damage.
TEST(Image, DamagedPngFilesAreExplained) {
    using namespace fhost_test;
    std::string dir = fhost_test::TempDir("pngdamage"), error;
    const std::vector<PngChunk> good = SplitPng(kPalettePng, sizeof kPalettePng);  // IHDR PLTE IDAT IEND
    ASSERT_EQ(good.size(), 4u);
    auto with = [&](std::function<void(std::vector<PngChunk>&)> change) {
        std::vector<PngChunk> chunks = good;
        change(chunks);
        return JoinPng(chunks);
    };
    auto spoilCrc = [](std::vector<uint8_t> file, size_t chunkEnd) {  // the CRC ends at that offset
        file[chunkEnd - 1] ^= 0x55;
        return file;
    };
    const std::vector<uint8_t> whole = JoinPng(good);
    std::vector<uint8_t> longChunk(whole.begin(), whole.begin() + 33 + 12 + 12);  // up to the image data
    longChunk.insert(longChunk.end(), {0x80, 0, 0, 1, 'I', 'D', 'A', 'T', 0});
    struct Case { const char* name; std::vector<uint8_t> file; const char* says; };
    const Case cases[] = {
        {"header checksum", spoilCrc(whole, 33), "damaged image (bad checksum in the header)"},
        {"palette checksum", spoilCrc(whole, 33 + 12 + 12), "damaged image (bad checksum in the palette)"},
        {"16-bit palette", with([](auto& c) { c[0].data[8] = 16; }), "damaged image (unsupported pixel format)"},
        {"40000 wide", with([](auto& c) { c[0].data[1] = 0; c[0].data[2] = 0x9C; c[0].data[3] = 0x40; }), "image size out of range"},
        {"2^31 + 1 wide", with([](auto& c) { c[0].data[0] = 0x80; c[0].data[3] = 1; }), "image size out of range"},
        {"no palette", with([](auto& c) { c.erase(c.begin() + 1); }), "damaged image (no palette)"},
        {"palette of 13 bytes", with([](auto& c) { c[1].data.push_back(0); }), "damaged image (bad palette)"},
        {"unknown critical chunk", with([](auto& c) { c.insert(c.begin() + 2, PngChunk{"ABCD", {1, 2}}); }),
         "damaged image (unknown critical chunk ABCD)"},
        {"no image data", with([](auto& c) { c.erase(c.begin() + 2); }), "damaged image (no picture in the file)"},
        {"bad compressed data", with([](auto& c) { c[2].data[2] ^= 0x04; }), "damaged image (bad image data: "},
        {"chunk length past 2^31", longChunk, "damaged image (bad chunk length)"},
        {"cut in the image data", std::vector<uint8_t>(whole.begin(), whole.end() - 12 - 6), "damaged image (the file ends too early)"},
        // An interlaced picture's data is inflated ahead of libpng, which checks the CRC again.
        {"interlaced image data checksum", [] {
             std::vector<PngChunk> c = SplitPng(kInterlacedPng, sizeof kInterlacedPng);
             std::vector<uint8_t> f = JoinPng(c);
             size_t end = 8;
             for (const PngChunk& chunk : c) {
                 end += 12 + chunk.data.size();
                 if (chunk.type == "IDAT") break;
             }
             f[end - 1] ^= 0x55;
             return f;
         }(), "damaged image (bad checksum in the image data)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image img;
        error.clear();
        EXPECT_FALSE(LoadImageFile(WriteBytes(dir, "bad.png", c.file.data(), c.file.size()), Mode::RGB, img, error));
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
    // Palette entries with transparency (tRNS), and grey with a transparent value: read as they
    // stand, the transparency dropped.
    Image img;
    const std::vector<uint8_t> transparent = with([](auto& c) { c.insert(c.begin() + 2, PngChunk{"tRNS", {0, 128}}); });
    ASSERT_TRUE(LoadImageFileAsIs(WriteBytes(dir, "trns.png", transparent.data(), transparent.size()), img, error)) << error;
    EXPECT_EQ(img.mode, Mode::RGB);
    EXPECT_EQ(img.pixels, (std::vector<uint8_t>{255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255}));
    std::vector<PngChunk> grey = SplitPng(kGrey16Png, sizeof kGrey16Png);
    grey.insert(grey.begin() + 1, PngChunk{"tRNS", {0x40, 0x40}});
    const std::vector<uint8_t> greyFile = JoinPng(grey);
    ASSERT_TRUE(LoadImageFileAsIs(WriteBytes(dir, "greytrns.png", greyFile.data(), greyFile.size()), img, error)) << error;
    EXPECT_EQ(img.mode, Mode::Grey);
    EXPECT_EQ(img.pixels, (std::vector<uint8_t>{64, 192}));
}

// Read as the file holds it: grey files stay grey, colour stays colour, CMYK PAM stays CMYK; a file
// read into another mode is converted by the documented formulas.
TEST(Image, ReadsInTheFilesOwnModeOrConvertsOnTheWay) {
    std::string dir = fhost_test::TempDir("asis"), error;
    struct Case { const char* ext; Mode saved; };
    const Case cases[] = {{"png", Mode::Grey}, {"png", Mode::RGB}, {"pam", Mode::CMYK}, {"pgm", Mode::Grey}, {"ppm", Mode::RGB}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.ext) + " " + ModeName(c.saved));
        Image img = GenerateSample(41, 90, c.saved);
        std::string path = dir + "\\as." + c.ext;
        ASSERT_TRUE(SaveImageFile(path, img, error)) << error;
        Image back;
        ASSERT_TRUE(LoadImageFileAsIs(path, back, error)) << error;
        EXPECT_EQ(back.mode, c.saved);
        EXPECT_EQ(back.pixels, img.pixels);
        for (Mode other : {Mode::Grey, Mode::RGB, Mode::CMYK}) {
            ASSERT_TRUE(LoadImageFile(path, other, back, error)) << error;
            EXPECT_EQ(back.mode, other);
            EXPECT_EQ(back.pixels, ConvertImage(img, other).pixels) << ModeName(other);
        }
    }
}

TEST(Image, GreyPicturesStoredAsColourAreFound) {
    struct Case { std::vector<uint8_t> rgb; bool grey; };
    const Case cases[] = {
        {{0, 0, 0, 128, 128, 128, 255, 255, 255}, true},
        {{0, 0, 0, 128, 128, 128, 255, 255, 254}, false},
        {{7, 7, 7, 7, 8, 7, 7, 7, 7}, false},
    };
    for (const Case& c : cases) {
        Image img;
        ASSERT_TRUE(MakeImage(3, 1, Mode::RGB, img));
        img.pixels = c.rgb;
        EXPECT_EQ(HoldsOnlyGrey(img), c.grey);
        if (c.grey) {
            CollapseToGrey(img);
            EXPECT_EQ(img.mode, Mode::Grey);
            EXPECT_EQ(img.pixels, (std::vector<uint8_t>{c.rgb[0], c.rgb[3], c.rgb[6]}));
        }
    }
}

// Resolution: a PNG's pHYs chunk, and the resolution the host writes into PNG and BMP files.
TEST(Image, ResolutionIsReadFromAndWrittenToTheFile) {
    std::string dir = fhost_test::TempDir("dpi"), error;
    Image img;
    ASSERT_TRUE(LoadImageFile(WriteBytes(dir, "dpi.png", fhost_test::kDpiPng, sizeof fhost_test::kDpiPng), Mode::Grey, img,
                              error)) << error;
    EXPECT_NEAR(img.hres, 300.0, 0.01);
    EXPECT_EQ(img.pixels, std::vector<uint8_t>{7});
    ASSERT_TRUE(LoadImageFile(WriteBytes(dir, "nodpi.png", fhost_test::kRgbaPng, sizeof fhost_test::kRgbaPng), Mode::RGB,
                              img, error)) << error;
    EXPECT_EQ(img.hres, 72.0);  // none named: 72
    for (const char* ext : {"png", "bmp"}) {
        Image out = GenerateSample(5, 5, Mode::RGB);
        out.hres = out.vres = 240;
        std::string path = dir + "\\res." + ext;
        ASSERT_TRUE(SaveImageFile(path, out, error)) << error;
        ASSERT_TRUE(LoadImageFile(path, Mode::RGB, img, error)) << error;
        EXPECT_NEAR(img.hres, 240.0, 0.1) << ext;
        EXPECT_NEAR(img.vres, 240.0, 0.1) << ext;
    }
}

TEST(Image, NetpbmHeadersAreParsedFromTheFirstBytes) {
    struct Case { const char* text; HeaderResult result; int width, height; Mode mode; size_t offset; const char* error; };
    const Case cases[] = {
        {"P6\n3 2\n255\n", HeaderResult::Ok, 3, 2, Mode::RGB, 11, ""},
        {"P5 # a comment\n# another\n 4\t5 255 ", HeaderResult::Ok, 4, 5, Mode::Grey, 34, ""},
        {"P7\nWIDTH 2\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nTUPLTYPE CMYK\nENDHDR\n", HeaderResult::Ok, 2, 1, Mode::CMYK, 60, ""},
        {"P7\nWIDTH 2\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\nENDHDR\n", HeaderResult::Ok, 2, 1, Mode::Grey, 46, ""},
        {"P3\n1 1\n255\n", HeaderResult::NotThisKind, 0, 0, Mode::RGB, 0, ""},
        {"\x89PNG", HeaderResult::NotThisKind, 0, 0, Mode::RGB, 0, ""},
        {"P6\n3 x\n255\n", HeaderResult::Damaged, 0, 0, Mode::RGB, 0, "damaged PGM/PPM header"},
        {"P6\n3 2\n65535\n", HeaderResult::Ok, 3, 2, Mode::RGB, 13, ""},
        {"P5\n3 2\n0\n", HeaderResult::Damaged, 0, 0, Mode::RGB, 0, "damaged image (MAXVAL 0 is outside 1..65535)"},
        {"P7\nWIDTH 2\nHEIGHT 1\nDEPTH 1\nMAXVAL 65536\nENDHDR\n", HeaderResult::Damaged, 0, 0, Mode::RGB, 0,
         "damaged image (MAXVAL 65536 is outside 1..65535)"},
        {"P6\n0 2\n255\n", HeaderResult::Damaged, 0, 0, Mode::RGB, 0, "outside 1..30000"},
        {"P6\n1234567890 2\n255\n", HeaderResult::Damaged, 0, 0, Mode::RGB, 0, "damaged PGM/PPM header"},
        {"P7\nWIDTH 2\nHEIGHT 1\n", HeaderResult::Damaged, 0, 0, Mode::RGB, 0, "no ENDHDR"},
        {"P7\nWIDTH 2\nHEIGHT 1\nDEPTH 2\nMAXVAL 255\nENDHDR\n", HeaderResult::Damaged, 0, 0, Mode::RGB, 0,
         "not a readable image (a PAM of DEPTH 2 and no TUPLTYPE; the host reads GRAYSCALE, BLACKANDWHITE, RGB and CMYK "
         "tuples, each also with _ALPHA)"},
        {"P7\nWIDTH 2\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nTUPLTYPE GRAYSCALE_ALPHA\nENDHDR\n", HeaderResult::Damaged, 0, 0,
         Mode::RGB, 0, "not a readable image (a PAM of DEPTH 4 and TUPLTYPE GRAYSCALE_ALPHA;"},
        {"P7\nWIDTH 2\nHEIGHT 1\nDEPTH 2\nMAXVAL 1\nTUPLTYPE BLACKANDWHITE_ALPHA\nENDHDR\n", HeaderResult::Ok, 2, 1,
         Mode::Grey, 73, ""},
        // The tuple types of grey and RGB at their depths, or none; another type (samples of another
        // meaning), or one at a depth not its own, is not read.
        {"P7\nWIDTH 2\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\nTUPLTYPE GRAYSCALE\nENDHDR\n", HeaderResult::Ok, 2, 1,
         Mode::Grey, 65, ""},
        {"P7\nWIDTH 2\nHEIGHT 1\nDEPTH 1\nMAXVAL 1\nTUPLTYPE BLACKANDWHITE\nENDHDR\n", HeaderResult::Ok, 2, 1,
         Mode::Grey, 67, ""},
        {"P7\nWIDTH 2\nHEIGHT 1\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n", HeaderResult::Ok, 2, 1, Mode::RGB, 59, ""},
        {"P7\nWIDTH 2\nHEIGHT 1\nDEPTH 3\nMAXVAL 255\nENDHDR\n", HeaderResult::Ok, 2, 1, Mode::RGB, 46, ""},
        {"P7\nWIDTH 2\nHEIGHT 1\nDEPTH 3\nMAXVAL 255\nTUPLTYPE YCbCr\nENDHDR\n", HeaderResult::Damaged, 0, 0,
         Mode::RGB, 0,
         "not a readable image (a PAM of DEPTH 3 and TUPLTYPE YCbCr; the host reads GRAYSCALE, BLACKANDWHITE, RGB and "
         "CMYK tuples, each also with _ALPHA)"},
        {"P7\nWIDTH 2\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\nTUPLTYPE LABEL\nENDHDR\n", HeaderResult::Damaged, 0, 0,
         Mode::RGB, 0, "not a readable image (a PAM of DEPTH 1 and TUPLTYPE LABEL;"},
        {"P7\nWIDTH 2\nHEIGHT 1\nDEPTH 3\nMAXVAL 255\nTUPLTYPE GRAYSCALE\nENDHDR\n", HeaderResult::Damaged, 0, 0,
         Mode::RGB, 0, "not a readable image (a PAM of DEPTH 3 and TUPLTYPE GRAYSCALE;"},
        {"P7\nWIDTH 2\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n", HeaderResult::Damaged, 0, 0,
         Mode::RGB, 0, "not a readable image (a PAM of DEPTH 1 and TUPLTYPE RGB;"},
        {"P7\nWIDTH 2\nHEIGHT 1\nDEPTH 3\nMAXVAL 255\nTUPLTYPE rgb\nENDHDR\n", HeaderResult::Damaged, 0, 0,
         Mode::RGB, 0, "not a readable image (a PAM of DEPTH 3 and TUPLTYPE rgb;"},
        {"P7\nCOLOUR 2\nENDHDR\n", HeaderResult::Damaged, 0, 0, Mode::RGB, 0, "unknown PAM header field COLOUR"},
        // A field's bytes as a message can show them, and no more than 32 of them.
        {"P7\nWI\x01\xE9TH\\ 2\nENDHDR\n", HeaderResult::Damaged, 0, 0, Mode::RGB, 0, "unknown PAM header field WI\\x01\\xE9TH\\x5C"},
        {"P7\nABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789ABCDEFGHIJ 2\n", HeaderResult::Damaged, 0, 0,
         Mode::RGB, 0, "unknown PAM header field ABCDEFGHIJKLMNOPQRSTUVWXYZ012345..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        NetpbmHeader h;
        std::string error;
        const auto* data = reinterpret_cast<const uint8_t*>(c.text);
        ASSERT_EQ(ParseNetpbmHeader(data, std::strlen(c.text), h, error), c.result);
        if (c.result == HeaderResult::Ok) {
            EXPECT_EQ(h.width, c.width);
            EXPECT_EQ(h.height, c.height);
            EXPECT_EQ(h.mode, c.mode);
            EXPECT_EQ(h.dataOffset, c.offset);
        } else if (c.result == HeaderResult::Damaged) {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
            if (std::strstr(c.error, "unknown PAM header field")) {
                EXPECT_EQ(error, c.error);
            }
        }
    }
}

TEST(Image, TruncatedFilesAreReportedAsDamaged) {
    std::string dir = fhost_test::TempDir("cut"), error;
    Image big = GenerateSample(64, 64, Mode::RGB);
    for (const char* ext : {"png", "bmp", "ppm"}) {
        SCOPED_TRACE(ext);
        std::string whole = dir + "\\whole." + ext;
        ASSERT_TRUE(SaveImageFile(whole, big, error)) << error;
        std::vector<unsigned char> bytes;
        ASSERT_TRUE(ReadFileBytes(whole, bytes, 1 << 20, error)) << error;
        std::string cut = dir + "\\cut." + ext;
        ASSERT_TRUE(WriteFileAtomically(cut, bytes.data(), bytes.size() / 2, error));
        Image img;
        error.clear();
        EXPECT_FALSE(LoadImageFile(cut, Mode::RGB, img, error));
        EXPECT_EQ(error.find(cut + ": "), 0u) << error;
        EXPECT_TRUE(error.find("damaged image") != std::string::npos || error.find("shorter than its pixels") != std::string::npos)
            << error;
    }
}

// A PNG file written from rows as a run's result comes has the bytes SaveImageFile writes for the
// same picture: rows in order a few at a time, rows that come out of order, rows read back (in
// order, or once every row came), each row deflated once, when the file is written; and the same
// past a budget of rows held in memory, where the earliest blocks are deflated as the rows come
// (and inflated back for a row read back among them). A file missing rows is refused, and what PNG
// cannot take as it comes is not offered.
TEST(Image, PngWrittenAsRowsComeIsTheFileSaveWrites) {
    const std::string dir = fhost_test::TempDir("pngrows");
    struct Case {
        const char* name;
        int width, height;
        Mode mode;
        // 0: in order, 1: bands last first, 2: in order with a band read back midway, 3: the same
        // once every row came
        int order;
        size_t budget;  // 0: the writer's own
        bool once;      // every row deflated once
    } cases[] = {{"grey, one block", 300, 50, Mode::Grey, 0, 0, true},
                 {"rgb, five blocks", 1500, 1000, Mode::RGB, 0, 0, true},
                 {"rgb, bands last first", 701, 1200, Mode::RGB, 1, 0, true},
                 {"rgb, read back", 701, 1200, Mode::RGB, 2, 0, true},
                 {"grey, read back", 300, 50, Mode::Grey, 2, 0, true},
                 {"rgb, read back at the end", 1500, 1000, Mode::RGB, 3, 0, true},
                 {"rgb, past a budget", 1500, 1000, Mode::RGB, 0, 1 << 20, true},
                 {"rgb, read back past a budget", 701, 1200, Mode::RGB, 2, 1 << 20, true},
                 {"rgb, bands last first past a budget", 701, 1200, Mode::RGB, 1, 1 << 20, true},
                 {"rgb, read back at the end past a budget", 1500, 1000, Mode::RGB, 3, 2 << 20, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        const Image image = GenerateSample(c.width, c.height, c.mode);
        ASSERT_TRUE(SaveImageFile(dir + "\\saved.png", image, error)) << error;
        AtomicFileWriter out;
        ASSERT_TRUE(out.Open(dir + "\\rows.png", error)) << error;
        Image shape = image;
        shape.pixels.clear();
        const uint64_t deflated = PngBytesDeflated();
        std::unique_ptr<RowStore> rows = c.budget ? PngRowWriter::Begin(shape, out, dir + "\\rows.png", c.budget)
                                                  : BeginImageFileRows(dir + "\\rows.png", shape, out, false);
        ASSERT_TRUE(rows);
        const int band = 37;
        std::vector<uint8_t> back(image.rowBytes() * band);
        for (int i = 0; i * band < c.height; ++i) {
            const int first = c.order == 1 ? ((c.height - 1) / band - i) * band : i * band;
            const int n = std::min(band, c.height - first);
            ASSERT_TRUE(rows->Write(first, n, image.row(first)));
            if ((c.order == 2 && i == 3) || (c.order == 3 && (i + 1) * band >= c.height)) {
                ASSERT_TRUE(rows->Read(band, band, back.data()));
                ASSERT_EQ(std::memcmp(back.data(), image.row(band), back.size()), 0);
            }
        }
        ASSERT_TRUE(rows->Finish(error)) << error;
        ASSERT_TRUE(out.Commit(error)) << error;
        std::vector<unsigned char> want, got;
        ASSERT_TRUE(ReadFileBytes(dir + "\\saved.png", want, 64 << 20, error)) << error;
        ASSERT_TRUE(ReadFileBytes(dir + "\\rows.png", got, 64 << 20, error)) << error;
        EXPECT_TRUE(got == want) << got.size() << " bytes against " << want.size();
        const uint64_t stream = uint64_t(image.rowBytes() + 1) * uint64_t(c.height);
        if (c.once) {
            EXPECT_EQ(PngBytesDeflated() - deflated, stream);
        } else {
            EXPECT_GT(PngBytesDeflated() - deflated, stream);  // (the blocks read back are deflated again)
        }
    }
    std::string error;
    Image shape = GenerateSample(40, 30, Mode::RGB);
    {
        AtomicFileWriter out;
        ASSERT_TRUE(out.Open(dir + "\\cut.png", error)) << error;
        auto rows = BeginImageFileRows(dir + "\\cut.png", shape, out, false);
        ASSERT_TRUE(rows);
        ASSERT_TRUE(rows->Write(0, 29, shape.pixels.data()));
        EXPECT_FALSE(rows->Finish(error));
        EXPECT_EQ(error, "cannot write " + dir + "\\cut.png: not every row was written");
    }
    EXPECT_EQ(GetFileAttributesA((dir + "\\cut.png").c_str()), INVALID_FILE_ATTRIBUTES);
    AtomicFileWriter out;
    ASSERT_TRUE(out.Open(dir + "\\no.png", error)) << error;
    EXPECT_FALSE(BeginImageFileRows(dir + "\\no.png", shape, out, true));  // the run reads its rows back
    Image inks = GenerateSample(40, 30, Mode::CMYK), clear = shape;
    clear.alpha.assign(size_t(40) * 30, 7);
    EXPECT_FALSE(BeginImageFileRows(dir + "\\no.png", inks, out, false));
    EXPECT_FALSE(BeginImageFileRows(dir + "\\no.png", clear, out, false));
}

TEST(Image, RowBandsCoverEveryRowOnce) {
    struct Case {
        int rows;
        size_t bytesPerRow;
    };
    // One row, fewer rows than cores, a picture too small to split, odd counts of big rows.
    for (const Case& c : {Case{1, 1 << 24}, Case{3, 1 << 24}, Case{4001, 18000}, Case{4001, 3}, Case{97, 1 << 20}}) {
        std::vector<std::atomic<int>> seen(size_t(c.rows));
        std::atomic<int> calls{0};
        const int bands = ForRowBands(c.rows, c.bytesPerRow, [&](int first, int end) {
            ++calls;
            EXPECT_LT(first, end);
            for (int y = first; y < end; ++y) ++seen[size_t(y)];
        });
        EXPECT_EQ(bands, calls.load()) << "the count of bands it answers";
        for (int y = 0; y < c.rows; ++y) ASSERT_EQ(seen[size_t(y)].load(), 1) << c.rows << " rows, row " << y;
        if (size_t(c.rows) * c.bytesPerRow < (size_t(4) << 20)) {
            EXPECT_EQ(calls.load(), 1) << "small work stays on one thread";
        }
    }
    EXPECT_EQ(ForRowBands(0, 100, [](int, int) { ADD_FAILURE() << "no rows, no call"; }), 0);
}

namespace {

void PutLe(std::vector<uint8_t>& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// A BMP file: the file header, an info header of `headerSize` bytes (40, or 108/124 carrying the
// masks), the masks after a 40-byte header when `masks` is given, the palette (B, G, R, 0 each) and
// the pixel data as given.
std::vector<uint8_t> Bmp(int width, int height, int bits, uint32_t compression, const std::vector<uint8_t>& palette,
                         const std::vector<uint8_t>& data, std::vector<uint32_t> masks = {}, uint32_t headerSize = 40) {
    std::vector<uint8_t> info;
    PutLe(info, headerSize, 4);
    PutLe(info, uint32_t(width), 4);
    PutLe(info, uint32_t(height), 4);
    PutLe(info, 1, 2);
    PutLe(info, uint32_t(bits), 2);
    PutLe(info, compression, 4);
    PutLe(info, uint32_t(data.size()), 4);
    PutLe(info, 2835, 4);
    PutLe(info, 2835, 4);
    PutLe(info, uint32_t(palette.size() / 4), 4);
    PutLe(info, 0, 4);
    for (uint32_t m : masks) PutLe(info, m, 4);
    info.resize(std::max<size_t>(info.size(), headerSize), 0);
    const uint32_t offset = uint32_t(14 + info.size() + palette.size());
    std::vector<uint8_t> file = {'B', 'M'};
    PutLe(file, offset + uint32_t(data.size()), 4);
    PutLe(file, 0, 4);
    PutLe(file, offset, 4);
    file.insert(file.end(), info.begin(), info.end());
    file.insert(file.end(), palette.begin(), palette.end());
    file.insert(file.end(), data.begin(), data.end());
    return file;
}

// Black, red, green, blue (as a BMP palette stores them: B, G, R, 0).
const std::vector<uint8_t> kBmpPalette = {0, 0, 0, 0, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0};
const std::vector<uint8_t> K = {0, 0, 0}, R = {255, 0, 0}, G = {0, 255, 0}, B = {0, 0, 255};

std::vector<uint8_t> Pixels(std::initializer_list<std::vector<uint8_t>> colours) {
    std::vector<uint8_t> out;
    for (const auto& c : colours) out.insert(out.end(), c.begin(), c.end());
    return out;
}

std::vector<uint8_t> Bytes(const char* text) { return std::vector<uint8_t>(text, text + std::strlen(text)); }

// JPEG frames.
enum : uint8_t { kBaseline = 0xC0, kProgressive = 0xC2, kArithmetic = 0xC9, kArithmeticProgressive = 0xCA };

std::vector<uint8_t> JpegSegment(uint8_t marker, const std::vector<uint8_t>& body) {
    std::vector<uint8_t> out = {0xFF, marker, uint8_t((body.size() + 2) >> 8), uint8_t(body.size() + 2)};
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// The header of a scan of these components (indexes into the frame's) and coefficients Ss..Se.
std::vector<uint8_t> JpegScan(const std::vector<int>& components, int ss, int se) {
    std::vector<uint8_t> body = {uint8_t(components.size())};
    for (int c : components) body.insert(body.end(), {uint8_t(c + 1), 0});
    body.insert(body.end(), {uint8_t(ss), uint8_t(se), 0});
    return JpegSegment(0xDA, body);
}

// A JPEG made byte for byte, as an encoder could write its cheapest picture: a quantization table
// of ones, the frame (its sampling factors h x v for each component), Huffman tables (for Huffman
// frames) whose only codes are one bit each, DC difference 0 and the end of a block, so that zero
// bits code a mid-grey picture at the least data it can take (two bits a block in a sequential
// scan, one in a progressive DC scan or in an AC scan as runs of one block); then the first scan,
// of `scan`'s components (all when empty; of the DC coefficients in a progressive file), its
// `data`, the further scans in `more`, and the end. `restart`: the restart interval (in MCUs), when
// not 0.
std::vector<uint8_t> Jpeg(int width, int height, uint8_t frame, const std::vector<std::pair<int, int>>& sampling,
                          const std::vector<uint8_t>& data, std::vector<int> scan = {},
                          const std::vector<uint8_t>& more = {}, int restart = 0) {
    std::vector<uint8_t> file = {0xFF, 0xD8};
    std::vector<uint8_t> dqt(65, 1);
    dqt[0] = 0;
    const auto put = [&](const std::vector<uint8_t>& bytes) { file.insert(file.end(), bytes.begin(), bytes.end()); };
    put(JpegSegment(0xDB, dqt));
    std::vector<uint8_t> sof = {8, uint8_t(height >> 8), uint8_t(height), uint8_t(width >> 8), uint8_t(width),
                                uint8_t(sampling.size())};
    for (size_t i = 0; i < sampling.size(); ++i)
        sof.insert(sof.end(), {uint8_t(i + 1), uint8_t(sampling[i].first << 4 | sampling[i].second), 0});
    put(JpegSegment(frame, sof));
    if (frame == kBaseline || frame == kProgressive) {
        std::vector<uint8_t> dht;
        for (uint8_t table : {0x00, 0x10}) {  // DC table 0, AC table 0: one code of one bit, symbol 0
            dht.push_back(table);
            dht.push_back(1);
            dht.insert(dht.end(), 15, 0);
            dht.push_back(0);
        }
        put(JpegSegment(0xC4, dht));
    }
    if (restart) put(JpegSegment(0xDD, {uint8_t(restart >> 8), uint8_t(restart)}));
    if (scan.empty())
        for (size_t i = 0; i < sampling.size(); ++i) scan.push_back(int(i));
    const bool progressive = frame == kProgressive || frame == kArithmeticProgressive;
    put(JpegScan(scan, 0, progressive ? 0 : 63));
    put(data);
    put(more);
    put({0xFF, 0xD9});
    return file;
}

std::vector<uint8_t> Zeros(size_t n) { return std::vector<uint8_t>(n, 0); }

Image LoadBytes(const std::string& dir, const char* name, const std::vector<uint8_t>& file, bool* ok, std::string& error,
                Mode want = Mode::RGB, bool asIs = false) {
    Image img;
    const std::string path = WriteBytes(dir, name, file.data(), file.size());
    error.clear();
    *ok = asIs ? LoadImageFileAsIs(path, img, error) : LoadImageFile(path, want, img, error);
    return img;
}

}  // namespace

// BMP files as Windows reads them, pixel for pixel: rows from the top down (a negative height),
// run-length encoded indices (RLE8 and RLE4, with runs, indices as they stand, a move and the end
// codes; pixels they skip take the palette's first colour), 1-bit rows, 16-bit 5-6-5 masks and
// 32-bit masks with alpha.
TEST(Image, ReadsBmpLayoutsPixelForPixel) {
    std::string dir = fhost_test::TempDir("bmplayouts"), error;
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        int width, height;
        std::vector<uint8_t> pixels, alpha;
    };
    const Case cases[] = {
        {"top-down 24-bit", Bmp(2, -2, 24, 0, {}, {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0}), 2, 2,
         {3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10}, {}},
        {"bottom-up 24-bit", Bmp(2, 2, 24, 0, {}, {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0}), 2, 2,
         {9, 8, 7, 12, 11, 10, 3, 2, 1, 6, 5, 4}, {}},
        {"top-down 8-bit", Bmp(3, -2, 8, 0, kBmpPalette, {1, 2, 3, 0, 3, 0, 1, 0}), 3, 2, Pixels({R, G, B, B, K, R}), {}},
        {"RLE8",
         Bmp(4, 3, 8, 1, kBmpPalette,
             {2, 1, 2, 2, 0, 0,           // bottom row: red, red, green, green
              0, 3, 3, 2, 1, 0, 0, 0,     // middle row: blue, green, red as they stand, then skipped
              0, 2, 1, 0, 1, 3, 0, 1}),  // top row: one pixel skipped, a blue, the end of the picture
         4, 3, Pixels({K, B, K, K, B, G, R, K, R, R, G, G}), {}},
        {"RLE4", Bmp(4, 2, 4, 2, kBmpPalette, {4, 0x12, 0, 0, 0, 3, 0x31, 0x20, 1, 0x00, 0, 1}), 4, 2,
         Pixels({B, R, G, K, R, G, R, G}), {}},
        {"1-bit", Bmp(9, 1, 1, 0, {0, 0, 0, 0, 255, 255, 255, 0}, {0xA0, 0x80, 0, 0}), 9, 1,
         {255, 255, 255, 0, 0, 0, 255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255}, {}},
        {"16-bit 5-6-5", Bmp(2, 1, 16, 3, {}, {0x00, 0xF8, 0xE0, 0x07}, {0xF800, 0x07E0, 0x001F}), 2, 1,
         Pixels({R, G}), {}},
        {"32-bit with alpha", Bmp(2, 1, 32, 3, {}, {10, 20, 30, 40, 50, 60, 70, 255}, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, 124),
         2, 1, {30, 20, 10, 70, 60, 50}, {40, 255}},
        // 32 bits without masks: the fourth byte is alpha under the 40-byte header unless it is 0
        // in every pixel; a later header says by its masks whether it has alpha.
        {"32-bit, alpha in the fourth byte", Bmp(3, 1, 32, 0, {}, {10, 20, 30, 40, 50, 60, 70, 0, 1, 2, 3, 255}), 3, 1,
         {30, 20, 10, 70, 60, 50, 3, 2, 1}, {40, 0, 255}},
        {"32-bit, fourth bytes all 0", Bmp(2, 1, 32, 0, {}, {10, 20, 30, 0, 50, 60, 70, 0}), 2, 1, {30, 20, 10, 70, 60, 50}, {}},
        {"32-bit under a later header", Bmp(2, 1, 32, 0, {}, {10, 20, 30, 40, 50, 60, 70, 80}, {}, 124), 2, 1,
         {30, 20, 10, 70, 60, 50}, {}},
        // Moves down across rows: the rows between, and the pixels left of where the move lands,
        // take the first colour.
        {"RLE8 moving down", Bmp(3, 4, 8, 1, kBmpPalette, {3, 1, 0, 0, 0, 2, 1, 2, 1, 3, 0, 1}), 3, 4,
         Pixels({K, B, K, K, K, K, K, K, K, R, R, R}), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool ok;
        Image img = LoadBytes(dir, "layout.bmp", c.file, &ok, error);
        ASSERT_TRUE(ok) << error;
        ASSERT_EQ(img.width, c.width);
        ASSERT_EQ(img.height, c.height);
        EXPECT_EQ(img.pixels, c.pixels);
        EXPECT_EQ(img.alpha, c.alpha);
    }
}

// Plain Netpbm (samples in decimal, any MAXVAL, scaled to 0..255) and bitmaps (1 = black), pixel
// for pixel, in the file's own mode; 16-bit samples are reduced and the reduction is told.
TEST(Image, ReadsPlainNetpbmAndBitmaps) {
    std::string dir = fhost_test::TempDir("plainpnm"), error;
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        Mode mode;
        int width, height;
        std::vector<uint8_t> pixels;
        int bits;
    };
    std::vector<uint8_t> rawBitmap = Bytes("P4\n# 10 x 2\n10 2\n");
    rawBitmap.insert(rawBitmap.end(), {0xA5, 0x40, 0x0F, 0xC0});
    const Case cases[] = {
        {"P1 spaced", Bytes("P1\n3 2\n1 0 1\n0 0 1\n"), Mode::Grey, 3, 2, {0, 255, 0, 255, 255, 0}, 8},
        {"P1 packed", Bytes("P1 # no spaces between the bits\n3 2\n101001"), Mode::Grey, 3, 2, {0, 255, 0, 255, 255, 0}, 8},
        {"P4", rawBitmap, Mode::Grey, 10, 2,
         {0, 255, 0, 255, 255, 0, 255, 0, 255, 0, 255, 255, 255, 255, 0, 0, 0, 0, 0, 0}, 8},
        {"P2 MAXVAL 15", Bytes("P2\n2 2\n15\n0 15\n7 8\n"), Mode::Grey, 2, 2, {0, 255, 119, 136}, 8},
        {"P2 MAXVAL 255", Bytes("P2 2 1 255 12 250"), Mode::Grey, 2, 1, {12, 250}, 8},
        {"P2 16-bit", Bytes("P2\n2 1\n65535\n0 32896\n"), Mode::Grey, 2, 1, {0, 128}, 16},
        {"P3", Bytes("P3\n2 1\n255\n255 0 0  1 2 3\n"), Mode::RGB, 2, 1, {255, 0, 0, 1, 2, 3}, 8},
        {"P3 MAXVAL 1", Bytes("P3 1 1 1 1 0 1"), Mode::RGB, 1, 1, {255, 0, 255}, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool ok;
        Image img = LoadBytes(dir, "plain.pnm", c.file, &ok, error, Mode::RGB, true);
        ASSERT_TRUE(ok) << error;
        EXPECT_EQ(img.mode, c.mode);
        ASSERT_EQ(img.width, c.width);
        ASSERT_EQ(img.height, c.height);
        EXPECT_EQ(img.pixels, c.pixels);
        EXPECT_EQ(img.fileSampleBits, c.bits);
        EXPECT_EQ(ReadNote("x.pgm", img), c.bits == 16 ? "x.pgm has 16-bit samples; they were reduced to 8 bits" : "");
    }
}

// Damaged files of every kind, each refused with its reason, nothing padded: hostile JPEG Huffman
// tables, files cut anywhere from half way to the last byte, run-length data cut short, headers
// that promise more than the file can hold (answered before any memory is taken for the picture),
// samples that are no numbers or above MAXVAL; and files of kinds the host does not read, told as
// such, not as damaged.
TEST(Image, RefusesDamagedAndCutFilesOfEveryKind) {
    using namespace fhost_test;
    std::string dir = fhost_test::TempDir("damaged"), error;
    struct Case {
        std::string name;
        std::vector<uint8_t> file;
        const char* says;
    };
    std::vector<Case> cases;
    auto whole = [](const uint8_t* p, size_t n) { return std::vector<uint8_t>(p, p + n); };
    // Cut at half, three quarters, nine tenths and all but the last percent.
    auto addCuts = [&](const std::string& name, const std::vector<uint8_t>& file, const char* says,
                       std::vector<int> percents = {50, 75, 90, 99}) {
        for (int percent : percents) {
            const size_t keep = std::min(file.size() - 1, file.size() * size_t(percent) / 100);
            cases.push_back({name + " cut at " + std::to_string(percent) + "%",
                             std::vector<uint8_t>(file.begin(), file.begin() + long(keep)), says});
        }
    };
    const char* const early = "damaged image (the file ends too early)";
    addCuts("JPEG", whole(kJpeg16, sizeof kJpeg16), early);
    addCuts("GIF", whole(kGif16, sizeof kGif16), early);
    std::vector<uint8_t> tga(kTga, kTga + sizeof kTga);
    tga[12] = 64, tga[14] = 64;  // 64 x 64 pixels of 24 bits in a file of 100 bytes
    tga.resize(100, 0x55);
    cases.push_back({"TGA of 100 bytes", tga, early});
    std::vector<uint8_t> rleTga(kTga, kTga + 18);
    rleTga[2] = 10;  // run-length: three packets of 4 pixels for 2 x 2 ... and one of them cut
    rleTga.insert(rleTga.end(), {0x81, 0, 0, 255, 0x00, 0, 255});
    cases.push_back({"run-length TGA cut", rleTga, early});
    addCuts("BMP RLE8", Bmp(4, 3, 8, 1, kBmpPalette, {2, 1, 2, 2, 0, 0, 0, 3, 3, 2, 1, 0, 0, 0, 4, 3, 0, 0}), early);
    cases.push_back({"BMP 24-bit rows missing", Bmp(8, 8, 24, 0, {}, std::vector<uint8_t>(100, 7)), early});
    addCuts("plain PGM", Bytes("P2\n4 2\n255\n1 2 3 4\n5 6 7 8\n"), early, {50, 75, 90});  // (99 % cuts the last newline only)
    addCuts("PBM", [] { auto f = Bytes("P4 16 4\n"); f.insert(f.end(), 8, 0x3C); return f; }(), early);
    // A Huffman table whose code counts add up to more than 256 codes.
    std::vector<uint8_t> dht = whole(kJpeg, sizeof kJpeg);
    for (size_t i = 0; i + 1 < dht.size(); ++i)
        if (dht[i] == 0xFF && dht[i + 1] == 0xC4) {
            dht[i + 5 + 14] = 0xFF;
            dht[i + 5 + 15] = 0xFF;
            break;
        }
    cases.push_back({"JPEG Huffman table of 510 codes", dht, "damaged image (Bogus Huffman table definition)"});
    // A tiny PNG whose header claims 30000 x 30000, and one that claims 16000 x 16000 (within the
    // limits, but more than its few bytes of compressed data can hold).
    auto hugePng = [](uint32_t side) {
        std::vector<PngChunk> chunks = SplitPng(kGrey16Png, sizeof kGrey16Png);
        chunks[0].data = {uint8_t(side >> 24), uint8_t(side >> 16), uint8_t(side >> 8), uint8_t(side),
                          uint8_t(side >> 24), uint8_t(side >> 16), uint8_t(side >> 8), uint8_t(side), 8, 0, 0, 0, 0};
        return JoinPng(chunks);
    };
    cases.push_back({"PNG claiming 30000 x 30000", hugePng(30000),
                     "image size out of range: 30000 x 30000 pixels is more than the host's limit of 268435456 pixels (268 megapixels)"});
    cases.push_back({"PNG claiming 16000 x 16000", hugePng(16000), "damaged image (the file is too short to hold a 16000 x 16000 picture)"});
    cases.push_back({"GIF picture claiming 30000 x 20000",
                     [&] { auto f = whole(kGif, sizeof kGif); f[38] = 0x30, f[39] = 0x75, f[40] = 0x20, f[41] = 0x4E; return f; }(),
                     "268 megapixels"});
    // An RLE8 picture just past 4 megapixels that its codes could not code in runs (its pixels
    // skipped by the end code): the host's limit, whatever follows the codes in the file.
    cases.push_back({"RLE8 BMP of 2049 x 2048 in four bytes", Bmp(2049, 2048, 8, 1, kBmpPalette, {5, 1, 0, 1, 0, 0, 0, 0}),
                     "image size out of range: a run-length BMP of 2049 x 2048 pixels in 4 bytes of codes is more than "
                     "the host's limit for run-length pictures (4 megapixels, or 128 pixels a byte of their codes)"});
    // A BMP's height of -2^31 (top-down) is 2^31 rows, told as the file claims it.
    cases.push_back({"BMP of height -2^31", Bmp(161, INT32_MIN, 24, 0, {}, std::vector<uint8_t>(500, 7)),
                     "image size out of range: 161 x 2147483648 is outside 1..30000 pixels a side"});
    // Files of kinds the host does not read are not called damaged.
    cases.push_back({"BMP of 64 bits a pixel", Bmp(2, 2, 64, 0, {}, std::vector<uint8_t>(32, 7)),
                     "not a readable image (a BMP of 64 bits a pixel with compression 0, which the host does not read)"});
    cases.push_back({"JPEG of 12-bit samples", [] {
                         std::vector<uint8_t> f = Jpeg(16, 16, kBaseline, {{1, 1}}, Zeros(64));
                         for (size_t i = 0; i + 4 < f.size(); ++i)
                             if (f[i] == 0xFF && f[i + 1] == kBaseline) f[i + 4] = 12;  // the frame's precision
                         return f;
                     }(),
                     "not a readable image (libjpeg: Unsupported JPEG data precision 12)"});
    cases.push_back({"raw 16-bit PGM sample above MAXVAL", [] { auto f = Bytes("P5 2 1 1000\n"); f.insert(f.end(), {0, 9, 3, 233}); return f; }(),
                     "damaged image (a sample is above MAXVAL)"});
    cases.push_back({"raw 16-bit PPM cut", [] { auto f = Bytes("P6 2 1 65535\n"); f.insert(f.end(), 11, 0); return f; }(),
                     "damaged image (the file is shorter than its pixels)"});
    cases.push_back({"plain PGM sample above MAXVAL", Bytes("P2 2 1 15 3 16 "), "damaged image (a sample is above MAXVAL)"});
    cases.push_back({"plain PPM sample no number", Bytes("P3 1 1 255 1 x 3 "), "damaged image (a sample is not a number)"});
    cases.push_back({"PBM pixel 2", Bytes("P1 2 1 12"), "damaged image (a plain PBM pixel is neither 0 nor 1)"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool ok;
        Image img = LoadBytes(dir, "bad.img", c.file, &ok, error);
        EXPECT_FALSE(ok);
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_TRUE(img.pixels.empty());
    }
    // The tiny 30000 x 30000 PNG is not a truncated picture either when it is read as a mask.
    Image mask;
    const std::vector<uint8_t> huge = hugePng(30000);
    EXPECT_FALSE(LoadMaskFile(WriteBytes(dir, "huge.png", huge.data(), huge.size()), mask, error));
    EXPECT_NE(error.find("268 megapixels"), std::string::npos) << error;
}

// JPEG through libjpeg-turbo: exact against the same library's own decoder (the first pixels of
// kJpeg16 as djpeg writes them).
TEST(Image, ReadsJpegAsItsLibraryDecodesIt) {
    std::string dir = fhost_test::TempDir("jpeg"), error;
    bool ok;
    Image img = LoadBytes(dir, "in.jpg", std::vector<uint8_t>(fhost_test::kJpeg16, fhost_test::kJpeg16 + sizeof fhost_test::kJpeg16),
                          &ok, error, Mode::RGB, true);
    ASSERT_TRUE(ok) << error;
    ASSERT_EQ(img.mode, Mode::RGB);
    ASSERT_EQ(img.width, 16);
    ASSERT_EQ(img.height, 16);
    const std::vector<uint8_t> first(img.pixels.begin(), img.pixels.begin() + 12);
    // (djpeg -pnm of the same file: 06 49 7E  29 6E 98  54 9A B4  8B BC B6)
    EXPECT_EQ(first, (std::vector<uint8_t>{0x06, 0x49, 0x7E, 0x29, 0x6E, 0x98, 0x54, 0x9A, 0xB4, 0x8B, 0xBC, 0xB6}));
}

// What a JPEG may cost is bounded by its picture and its scans, not by a guess at what its data
// holds. Huffman-coded data holds its picture's blocks at a least cost a valid file cannot go under
// (two bits a block of a sequential scan, an interleaved one's padding blocks too; one a block of a
// progressive file's DC scan): files that take exactly that little read (mid-grey, as their zero
// bits code it; ImageMagick's one-colour pictures take as little), and a few bytes fewer are
// damaged, refused before the picture takes memory. Arithmetic-coded data has no least cost, and
// mostly white pages or flat pictures of any size in a few KB are read. A file of several scans
// keeps its coefficients in memory, 128 bytes a block, up to the host's limit (256 MB for a small
// file; FHOST_JPEG_MEMORY sets another), and its scans may go over the picture 128 times (each
// coefficient in two scans of its own): a file over either is refused in words that say it is the
// host's limit, never as damaged.
TEST(Image, JpegCostIsBoundedByItsPictureItsScansAndTheHostsLimits) {
    std::string dir = fhost_test::TempDir("jpegdata"), error;
    const std::vector<std::pair<int, int>> grey = {{1, 1}}, colour = {{2, 2}, {1, 1}, {1, 1}},
                                           oneSmall = {{1, 1}, {4, 4}, {4, 4}};
    // An AC Huffman table whose only code, one bit, is a run of 16384 blocks (its 14 further bits
    // zero), then n scans of 65,536 blocks in 8 bytes each: of every AC coefficient, or (eachOwn) of
    // coefficient 1, 2, ... 63, 1, ... each in a scan of its own.
    auto acScans = [](int n, bool eachOwn = false) {
        std::vector<uint8_t> dht = {0x10, 1};
        dht.insert(dht.end(), 15, 0);
        dht.push_back(0xE0);
        std::vector<uint8_t> scans = JpegSegment(0xC4, dht);
        for (int i = 0; i < n; ++i) {
            const int k = i % 63 + 1;
            const std::vector<uint8_t> header = eachOwn ? JpegScan({0}, k, k) : JpegScan({0}, 1, 63);
            scans.insert(scans.end(), header.begin(), header.end());
            scans.insert(scans.end(), 8, 0);
        }
        return scans;
    };
    const char* const scansLimit =
        "its scans go over the picture more than 128 times, the host's limit (every coefficient of every component in "
        "two scans of its own)";
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        int width, height;
        const char* says;  // null: read
        bool midGrey;
    };
    const Case cases[] = {
        {"baseline grey, 375000 blocks in 93750 bytes", Jpeg(6000, 4000, kBaseline, grey, Zeros(93750)), 6000, 4000, nullptr, true},
        {"baseline grey, 3 bytes fewer", Jpeg(6000, 4000, kBaseline, grey, Zeros(93747)), 6000, 4000,
         "damaged image (the file is too short to hold a 6000 x 4000 picture)", false},
        {"baseline 4:2:0, 94376 MCUs of 6 blocks", Jpeg(6001, 4003, kBaseline, colour, Zeros(141564)), 6001, 4003, nullptr, true},
        {"baseline 4:2:0, 3 bytes fewer", Jpeg(6001, 4003, kBaseline, colour, Zeros(141561)), 6001, 4003,
         "damaged image (the file is too short to hold a 6001 x 4003 picture)", false},
        {"progressive grey, a DC scan of 46875 bytes", Jpeg(6000, 4000, kProgressive, grey, Zeros(46875)), 6000, 4000, nullptr, true},
        {"progressive grey, 3 bytes fewer", Jpeg(6000, 4000, kProgressive, grey, Zeros(46872)), 6000, 4000,
         "damaged image (the file is too short to hold a 6000 x 4000 picture)", false},
        // Arithmetic coding: a few bytes for many blocks. An A4 page at 600 dpi in colour, 4:2:0,
        // in 16 KB, one scan or progressive (104 MB of coefficients).
        {"arithmetic grey of 262656 blocks and no data", Jpeg(4096, 4104, kArithmetic, grey, {}), 4096, 4104, nullptr, false},
        {"arithmetic A4 page at 600 dpi in 16 KB", Jpeg(4960, 7016, kArithmetic, colour, Zeros(16000)), 4960, 7016, nullptr, false},
        {"arithmetic progressive A4 page at 600 dpi in 16 KB", Jpeg(4960, 7016, kArithmeticProgressive, colour, Zeros(16000)),
         4960, 7016, nullptr, false},
        // 8000 x 8000 pixels in three components of 1 x 1: 3 million blocks, 367 MB of coefficients.
        {"arithmetic progressive 8000 x 8000, 4:4:4, in 1 KB",
         Jpeg(8000, 8000, kArithmeticProgressive, {{1, 1}, {1, 1}, {1, 1}}, Zeros(1000)), 8000, 8000,
         "a progressive JPEG of 8000 x 8000 pixels needs 367 MB of memory for its coefficients, more than the host's "
         "limit of 256 MB for a file of 1 KB; set FHOST_JPEG_MEMORY=367 (megabytes) to lift it", false},
        // Components a progressive file never scans are mid-grey, as libjpeg reads them.
        {"progressive, one small component of three scanned, 540672 blocks",
         Jpeg(4096, 4096, kProgressive, oneSmall, Zeros(2048), {0}), 4096, 4096, nullptr, true},
        {"progressive grey, a DC scan and each AC coefficient in a scan of its own",
         Jpeg(2048, 2048, kProgressive, grey, Zeros(8192), {}, acScans(63, true)), 2048, 2048, nullptr, true},
        {"progressive grey, a DC scan and 127 AC scans", Jpeg(2048, 2048, kProgressive, grey, Zeros(8192), {}, acScans(127)),
         2048, 2048, nullptr, true},
        {"progressive grey, a DC scan and 128 AC scans", Jpeg(2048, 2048, kProgressive, grey, Zeros(8192), {}, acScans(128)),
         2048, 2048, scansLimit, false},
        {"progressive grey, a DC scan and 4000 AC scans", Jpeg(2048, 2048, kProgressive, grey, Zeros(8192), {}, acScans(4000)),
         2048, 2048, scansLimit, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool ok;
        Image img = LoadBytes(dir, "data.jpg", c.file, &ok, error, Mode::Grey);
        if (c.says) {
            EXPECT_FALSE(ok);
            EXPECT_NE(error.find(c.says), std::string::npos) << error;
            if (std::strncmp(c.says, "damaged", 7) != 0) {
                EXPECT_EQ(error.find("damaged"), std::string::npos) << error;
            }
            continue;
        }
        EXPECT_TRUE(ok) << error;
        EXPECT_EQ(img.width, c.width);
        EXPECT_EQ(img.height, c.height);
        if (ok && c.midGrey) {
            EXPECT_TRUE(std::all_of(img.pixels.begin(), img.pixels.end(), [](uint8_t v) { return v == 128; }));
        }
    }
    // FHOST_JPEG_MEMORY sets the limit on the coefficients in place of the host's own.
    _putenv("FHOST_JPEG_MEMORY=64");
    bool ok;
    LoadBytes(dir, "page.jpg", Jpeg(4960, 7016, kArithmeticProgressive, colour, Zeros(16000)), &ok, error, Mode::Grey);
    _putenv("FHOST_JPEG_MEMORY=");
    EXPECT_FALSE(ok);
    EXPECT_NE(error.find("a progressive JPEG of 4960 x 7016 pixels needs 100 MB of memory for its coefficients, more "
                         "than the host's limit of 64 MB that FHOST_JPEG_MEMORY sets; set FHOST_JPEG_MEMORY=100 "
                         "(megabytes) to lift it"),
              std::string::npos)
        << error;
    LoadBytes(dir, "page.jpg", Jpeg(4960, 7016, kArithmeticProgressive, colour, Zeros(16000)), &ok, error, Mode::Grey);
    EXPECT_TRUE(ok) << error;
}

// A FHOST_JPEG_MEMORY that names no number of megabytes the host can use is said, with the limit
// used in its place (the host's own for the file), once in a run that reads two files of several
// scans (the input and the mask), before the refusal of a file past that limit; an empty one is no
// setting.
TEST(Image, AJpegMemorySettingTheHostCannotUseIsSaid) {
    using fhost_test::Fhost;
    using fhost_test::Quote;
    std::string dir = fhost_test::TempDir("jpegsetting"), error;
    const std::vector<uint8_t> small = Jpeg(64, 48, kProgressive, {{1, 1}}, Zeros(64)),
                               large = Jpeg(8000, 8000, kArithmeticProgressive, {{1, 1}, {1, 1}, {1, 1}}, Zeros(1000));
    ASSERT_LT(small.size(), 1024u);
    const std::string smallPath = WriteBytes(dir, "small.jpg", small.data(), small.size()),
                      largePath = WriteBytes(dir, "large.jpg", large.data(), large.size());
    const std::string ownSmall = "; the host's own limit is used instead: 256 MB for a file of " +
                                 std::to_string(small.size()) + " bytes\n";
    const std::string notNumber = " is not a number of megabytes (a whole number, 1 or more)";
    const std::string refused = "fhost: " + largePath + ": a progressive JPEG of 8000 x 8000 pixels needs 367 MB of memory "
                                "for its coefficients, more than the host's limit of 256 MB for a file of 1 KB; set "
                                "FHOST_JPEG_MEMORY=367 (megabytes) to lift it\n";
    struct Case { const char* value; const std::string& in; std::string words; };
    const Case cases[] = {
        {"abc", smallPath, "fhost: note: FHOST_JPEG_MEMORY=abc" + notNumber + ownSmall},
        {"0", smallPath, "fhost: note: FHOST_JPEG_MEMORY=0" + notNumber + ownSmall},
        {"-5", smallPath, "fhost: note: FHOST_JPEG_MEMORY=-5" + notNumber + ownSmall},
        {"99999999999999999999", smallPath,
         "fhost: note: FHOST_JPEG_MEMORY=99999999999999999999 is more megabytes than the host can count (at most "
         "1099511627775)" + ownSmall},
        {"512MB", largePath,
         "fhost: note: FHOST_JPEG_MEMORY=512MB" + notNumber +
             "; the host's own limit is used instead: 256 MB for a file of 1 KB\n" + refused},
        {"", largePath, refused},
        {"16", smallPath, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("FHOST_JPEG_MEMORY=") + c.value);
        SetEnvironmentVariableA("FHOST_JPEG_MEMORY", c.value);
        // (The small picture is its own mask: mid-grey selects every pixel.)
        auto r = fhost_test::RunProcess(Fhost("run " + Quote(fhost_test::BinPath("TestInvert.8bf")) + " --in " +
                                              Quote(c.in) + (&c.in == &smallPath ? " --mask " + Quote(smallPath) : "") +
                                              " --out " + Quote(dir + "\\out.png")));
        SetEnvironmentVariableA("FHOST_JPEG_MEMORY", nullptr);
        EXPECT_EQ(r.exitCode, &c.in == &smallPath ? 0 : 2) << r.output;
        EXPECT_EQ(fhost_test::Unix(r.output), c.words);
    }
}

// Transparency as the files hold it: PNG alpha and tRNS colours, TGA's 32-bit alpha, GIF's
// transparent colour, BMP's alpha mask, PAM's alpha tuples; written back into PNG and PAM files,
// told as dropped for the kinds that cannot hold it; a mask never takes a file's alpha.
TEST(Image, KeepsAlphaWhereTheFilesHoldIt) {
    using namespace fhost_test;
    std::string dir = fhost_test::TempDir("alpha"), error;
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        std::vector<uint8_t> alpha;
    };
    const std::vector<PngChunk> palette = SplitPng(kPalettePng, sizeof kPalettePng);
    std::vector<PngChunk> trns = palette;
    trns.insert(trns.begin() + 2, PngChunk{"tRNS", {0, 128}});
    std::vector<PngChunk> greyTrns = SplitPng(kGrey16Png, sizeof kGrey16Png);
    greyTrns.insert(greyTrns.begin() + 1, PngChunk{"tRNS", {0x40, 0x40}});
    std::vector<uint8_t> tga32(kTga, kTga + 18);
    tga32[16] = 32, tga32[17] = 0x28;  // 32 bits, 8 of alpha, top row first
    tga32.insert(tga32.end(), {0, 0, 255, 0, 0, 255, 0, 10, 255, 0, 0, 200, 255, 255, 255, 255});
    std::vector<uint8_t> gif(kGif, kGif + sizeof kGif);
    gif[28] = 0x01, gif[31] = 2;  // the graphic control's transparent colour: index 2
    const Case cases[] = {
        {"opaque RGBA PNG", std::vector<uint8_t>(kRgbaPng, kRgbaPng + sizeof kRgbaPng), {255, 255}},
        {"palette tRNS", JoinPng(trns), {0, 128, 255, 255}},
        {"grey tRNS", JoinPng(greyTrns), {0, 255}},
        {"TGA 32-bit", tga32, {0, 10, 200, 255}},
        {"GIF transparent colour", gif, {255, 255, 255, 0}},
        {"PAM RGB_ALPHA", Bytes("P7\nWIDTH 2\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n\x01\x02\x03\x04\x05\x06\x07\x08"), {4, 8}},
        {"no alpha", std::vector<uint8_t>(kPalettePng, kPalettePng + sizeof kPalettePng), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool ok;
        Image img = LoadBytes(dir, "alpha.img", c.file, &ok, error, Mode::RGB, true);
        ASSERT_TRUE(ok) << error;
        EXPECT_EQ(img.alpha, c.alpha);
        Image mask;
        ASSERT_TRUE(LoadMaskFile(dir + "\\alpha.img", mask, error)) << error;
        EXPECT_TRUE(mask.alpha.empty());
    }
    // Written and read back: PNG (grey and alpha, RGBA) and PAM keep it; the other kinds say so.
    for (Mode mode : {Mode::Grey, Mode::RGB, Mode::CMYK}) {
        Image img = GenerateSample(5, 70, mode);
        for (size_t i = 0; i < 5 * 70; ++i) img.alpha.push_back(uint8_t(i * 3));
        for (const char* ext : {"png", "pam", "ppm", "pgm", "bmp"}) {
            SCOPED_TRACE(std::string(ModeName(mode)) + " to " + ext);
            const std::string path = dir + "\\out." + ext;
            ASSERT_TRUE(SaveImageFile(path, img, error)) << error;
            Image back;
            ASSERT_TRUE(LoadImageFile(path, mode, back, error)) << error;
            const bool holds = std::string(ext) == "png" || std::string(ext) == "pam";
            EXPECT_EQ(back.alpha, holds ? img.alpha : std::vector<uint8_t>{});
            if (holds && (mode != Mode::CMYK || std::string(ext) == "pam")) {
                EXPECT_EQ(back.pixels, img.pixels);
            }
            std::vector<std::string> notes;  // (a PGM file also makes a colour image grey)
            if (std::string(ext) == "pgm" && mode != Mode::Grey)
                notes.push_back(path + " holds grey only; the " + (mode == Mode::RGB ? "RGB" : "CMYK") +
                                " result was made grey");
            if (!holds) notes.push_back(path + " cannot hold transparency; it was dropped");
            EXPECT_EQ(WriteNotes(path, img), notes);
        }
    }
    Image opaque = GenerateSample(3, 3, Mode::RGB);
    opaque.alpha.assign(9, 255);
    EXPECT_TRUE(WriteNotes("x.ppm", opaque).empty()) << "nothing is lost with an opaque alpha";
}

// Samples of 16 bits are rounded to 8 and the host says so, for PNG and plain Netpbm files.
TEST(Image, SixteenBitSamplesAreReducedAndTold) {
    using namespace fhost_test;
    std::string dir = fhost_test::TempDir("16bit"), error;
    struct Case { const char* name; const uint8_t* data; size_t size; int bits; };
    const Case cases[] = {
        {"rgb16.png", kRgb16Png, sizeof kRgb16Png, 16},
        {"grey16.png", kGrey16Png, sizeof kGrey16Png, 16},
        {"rgb8.png", kFiltersPng, sizeof kFiltersPng, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image img;
        const std::string path = WriteBytes(dir, c.name, c.data, c.size);
        ASSERT_TRUE(LoadImageFileAsIs(path, img, error)) << error;
        EXPECT_EQ(img.fileSampleBits, c.bits);
        EXPECT_EQ(ReadNote(path, img), c.bits == 16 ? path + " has 16-bit samples; they were reduced to 8 bits" : "");
    }
}

// Raw Netpbm files of any MAXVAL, pixel for pixel: samples of a byte (MAXVAL below 256) or of two
// (the most significant first) scaled to 0..255 and rounded, as Netpbm's own pamdepth scales them;
// 16-bit ones told as reduced. Alpha tuples are scaled the same way.
TEST(Image, ReadsRawNetpbmOfAnyMaxval) {
    std::string dir = fhost_test::TempDir("rawmaxval"), error;
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        Mode mode;
        int width, height;
        std::vector<uint8_t> pixels, alpha;
        int bits;
    };
    auto file = [](const char* header, std::vector<uint8_t> samples) {
        std::vector<uint8_t> f = Bytes(header);
        f.insert(f.end(), samples.begin(), samples.end());
        return f;
    };
    const Case cases[] = {
        // 0, 32896 (128.0), 14055 (54.69), 65535
        {"PGM 65535", file("P5\n4 1\n65535\n", {0, 0, 0x80, 0x80, 0x36, 0xE7, 0xFF, 0xFF}), Mode::Grey, 4, 1, {0, 128, 55, 255}, {}, 16},
        // 1023: 0, 512 (127.6), 1023; 256: the first MAXVAL of two bytes a sample
        {"PPM 1023", file("P6 1 1 1023\n", {0, 0, 2, 0, 3, 0xFF}), Mode::RGB, 1, 1, {0, 128, 255}, {}, 16},
        {"PPM 256", file("P6 1 1 256\n", {0, 128, 0, 130, 1, 0}), Mode::RGB, 1, 1, {128, 129, 255}, {}, 16},
        // A byte a sample below 256: 15 and 254
        {"PGM 15", file("P5 3 1 15\n", {0, 7, 15}), Mode::Grey, 3, 1, {0, 119, 255}, {}, 8},
        {"PGM 254", file("P5 2 1 254\n", {127, 253}), Mode::Grey, 2, 1, {128, 254}, {}, 8},
        {"PAM RGB_ALPHA 65535",
         file("P7\nWIDTH 1\nHEIGHT 2\nDEPTH 4\nMAXVAL 65535\nTUPLTYPE RGB_ALPHA\nENDHDR\n",
              {0xFF, 0xFF, 0, 0, 0x80, 0x80, 0x40, 0x00, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF}),
         Mode::RGB, 1, 2, {255, 0, 128, 0, 0, 0}, {64, 255}, 16},
        {"PAM GRAYSCALE_ALPHA 3", file("P7\nWIDTH 2\nHEIGHT 1\nDEPTH 2\nMAXVAL 3\nTUPLTYPE GRAYSCALE_ALPHA\nENDHDR\n", {1, 3, 2, 0}),
         Mode::Grey, 2, 1, {85, 170}, {255, 0}, 8},
        // Black 0 and white 1, each opaque 1 or clear 0 (ImageMagick: graya(0,1) graya(255,1) / graya(255,0) graya(0,0)).
        {"PAM BLACKANDWHITE_ALPHA",
         file("P7\nWIDTH 2\nHEIGHT 2\nDEPTH 2\nMAXVAL 1\nTUPLTYPE BLACKANDWHITE_ALPHA\nENDHDR\n", {0, 1, 1, 1, 1, 0, 0, 0}),
         Mode::Grey, 2, 2, {0, 255, 255, 0}, {255, 255, 0, 0}, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool ok;
        Image img = LoadBytes(dir, "raw.pnm", c.file, &ok, error, Mode::RGB, true);
        ASSERT_TRUE(ok) << error;
        EXPECT_EQ(img.mode, c.mode);
        ASSERT_EQ(img.width, c.width);
        ASSERT_EQ(img.height, c.height);
        EXPECT_EQ(img.pixels, c.pixels);
        EXPECT_EQ(img.alpha, c.alpha);
        EXPECT_EQ(ReadNote("x.ppm", img), c.bits == 16 ? "x.ppm has 16-bit samples; they were reduced to 8 bits" : "");
        // Read into another mode, and as a mask, the same samples.
        Image cmyk = LoadBytes(dir, "raw.pnm", c.file, &ok, error, Mode::CMYK);
        ASSERT_TRUE(ok) << error;
        EXPECT_EQ(cmyk.pixels, ConvertImage(img, Mode::CMYK).pixels);
        Image mask;
        ASSERT_TRUE(LoadMaskFile(dir + "\\raw.pnm", mask, error)) << error;
        EXPECT_EQ(mask.pixels, ConvertImage(img, Mode::Grey).pixels);
    }
}

// Run-length TGA whose packets run on across rows, in the file's corner orders, and a GIF's
// picture read at its own size wherever it stands on the file's screen.
TEST(Image, ReadsTgaRunsAcrossRowsAndGifPicturesAtTheirOwnSize) {
    std::string dir = fhost_test::TempDir("runs"), error;
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        int width, height;
        std::vector<uint8_t> pixels, alpha;
    };
    auto tga = [](int type, int bits, int descriptor, int width, int height, std::vector<uint8_t> data) {
        std::vector<uint8_t> f(18, 0);
        f[2] = uint8_t(type), f[12] = uint8_t(width), f[14] = uint8_t(height), f[16] = uint8_t(bits), f[17] = uint8_t(descriptor);
        f.insert(f.end(), data.begin(), data.end());
        return f;
    };
    // Grey 3 x 3: a run of 4, 4 as they stand, a run of 1: rows 10 10 10 | 10 1 2 | 3 4 99 in the file's order.
    const std::vector<uint8_t> grey = {0x83, 10, 0x03, 1, 2, 3, 4, 0x80, 99};
    const std::vector<uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', 10, 0, 10, 0, 0x80, 0, 0, 255, 0, 0, 0, 0, 255,
                                      0x2C, 3, 0, 4, 0, 2, 0, 1, 0, 0, 2, 2, 0x0C, 0x0A, 0, 0x3B};
    const Case cases[] = {
        {"grey, bottom row first", tga(11, 8, 0, 3, 3, grey), 3, 3, {3, 4, 99, 10, 1, 2, 10, 10, 10}, {}},
        {"grey, top row first, right to left", tga(11, 8, 0x30, 3, 3, grey), 3, 3, {10, 10, 10, 2, 1, 10, 99, 4, 3}, {}},
        {"24-bit, as they stand across rows", tga(10, 24, 0x20, 2, 2, {0x02, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0x80, 10, 11, 12}), 2, 2,
         {3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10}, {}},
        {"GIF 2 x 1 at (3, 4) on a 10 x 10 screen", gif, 2, 1, {0, 0, 255, 255, 0, 0}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool ok;
        Image img = LoadBytes(dir, "runs.img", c.file, &ok, error, Mode::RGB, true);
        ASSERT_TRUE(ok) << error;
        ASSERT_EQ(img.width, c.width);
        ASSERT_EQ(img.height, c.height);
        EXPECT_EQ(img.pixels, c.pixels);
        EXPECT_EQ(img.alpha, c.alpha);
    }
}

namespace {

// Bits written least significant first, as deflate and GIF's LZW pack them.
struct BitWriter {
    std::vector<uint8_t> out;
    uint32_t bits = 0;
    int count = 0;
    void Put(uint32_t value, int n) {
        bits |= value << count;
        count += n;
        for (; count >= 8; count -= 8, bits >>= 8) out.push_back(uint8_t(bits));
    }
    // A Huffman code: its most significant bit first.
    void PutCode(uint32_t code, int n) {
        for (int i = n - 1; i >= 0; --i) Put(code >> i & 1, 1);
    }
    std::vector<uint8_t> Done() {
        if (count) out.push_back(uint8_t(bits));
        return out;
    }
};

// What the hostile files below claim: 16384 x 16384 pixels, the host's largest picture.
constexpr int kSide = 16384;

// A GIF of one 16384 x 16384 picture whose LZW data (`bytes` of it) codes ever longer strings of
// index 0, then the longest again and again: 4091 pixels in 12 bits, yet fewer than the picture's.
std::vector<uint8_t> GifOfLongStrings(size_t bytes) {
    std::vector<uint8_t> f = {'G', 'I', 'F', '8', '9', 'a', 0, 0x40, 0, 0x40, 0x81, 0, 0};
    f.insert(f.end(), 12, 0x40);  // four colours
    f.insert(f.end(), {0x2C, 0, 0, 0, 0, 0, 0x40, 0, 0x40, 0, 2});
    BitWriter lzw;
    int width = 3, next = 6;
    lzw.Put(4, width);  // clear
    lzw.Put(0, width);
    while (lzw.out.size() < bytes) {
        lzw.Put(uint32_t(std::min(next, 4095)), width);  // the string being made: the last one and its first index
        if (next < 4096 && ++next == 1 << width && width < 12) ++width;
    }
    const std::vector<uint8_t> data = lzw.Done();
    for (size_t i = 0; i < data.size(); i += 255) {
        const size_t n = std::min<size_t>(255, data.size() - i);
        f.push_back(uint8_t(n));
        f.insert(f.end(), data.begin() + long(i), data.begin() + long(i + n));
    }
    f.insert(f.end(), {0, 0x3B});
    return f;
}

// An interlaced 16384 x 16384 RGB PNG of this image data.
std::vector<uint8_t> InterlacedPng(const std::vector<uint8_t>& data) {
    std::vector<uint8_t> header = {0, 0, 0x40, 0, 0, 0, 0x40, 0, 8, 2, 0, 0, 1};
    return JoinPng({{"IHDR", header}, {"IDAT", data}, {"IEND", {}}});
}

// Deflate data (a zlib stream) of zeros in matches of 258 bytes, fixed codes, that turns bad (a
// length code that does not exist) once `good` bytes are out.
std::vector<uint8_t> ZerosThenBadCode(uint64_t good) {
    BitWriter z;
    z.Put(0x78, 8);
    z.Put(0x01, 8);
    z.Put(1, 1);          // the last block,
    z.Put(1, 2);          // of fixed codes
    z.PutCode(0x30, 8);   // a literal 0
    for (uint64_t n = 1; n < good; n += 258) {
        z.PutCode(0xC5, 8);  // length 258
        z.PutCode(0, 5);     // distance 1
    }
    z.PutCode(0xC6, 8);  // length code 286
    return z.Done();
}

// A zlib stream of `zeros` zero bytes at the most deflate packs into a bit (one literal 0, then
// matches of 258 bytes in two bits each: a block of dynamic codes whose length code 258 and
// distance code 1 take one bit each), then `tail` as it stands (a stored block).
std::vector<uint8_t> DeflatedZeros(uint64_t zeros, const std::vector<uint8_t>& tail = {}) {
    BitWriter z;
    z.Put(0x78, 8);
    z.Put(0x01, 8);
    z.Put(0, 1);            // not the last block,
    z.Put(2, 2);            // of dynamic codes:
    z.Put(29, 5);           // literal/length codes up to 285,
    z.Put(0, 5);            // one distance code,
    z.Put(14, 4);           // the lengths of 18 code length codes, in their order
    for (int length : {0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2}) z.Put(uint32_t(length), 3);
    // Code length codes: 18 (a run of zero lengths) 0, 1 10, 2 11.
    const auto two = [&] { z.PutCode(3, 2); };
    const auto zeroRun = [&](uint32_t n) { z.PutCode(0, 1), z.Put(n - 11, 7); };
    two();                        // literal 0: two bits (10)
    zeroRun(138), zeroRun(117);   // literals 1 to 255: none
    two();                        // the end of the block: two bits (11)
    zeroRun(28);                  // lengths 257 to 284: none
    z.PutCode(2, 2);              // length 258 (code 285): one bit (0)
    z.PutCode(2, 2);              // distance 1: one bit (0)
    uint64_t left = zeros;
    if (left) z.PutCode(2, 2), --left;  // a literal 0
    for (; left >= 258; left -= 258) z.Put(0, 2);
    for (; left; --left) z.PutCode(2, 2);
    z.PutCode(3, 2);  // the end of the block
    z.Put(1, 1);      // the last block, stored: its length, and the length's complement, on whole bytes
    z.Put(0, 2);
    std::vector<uint8_t> out = z.Done();
    out.insert(out.end(), {uint8_t(tail.size()), uint8_t(tail.size() >> 8), uint8_t(~tail.size()), uint8_t(~tail.size() >> 8)});
    out.insert(out.end(), tail.begin(), tail.end());
    uint64_t a = 1, b = zeros % 65521;  // the Adler-32 of the bytes: zeros keep a at 1
    for (uint8_t v : tail) a = (a + v) % 65521, b = (b + a) % 65521;
    PutBe32(out, uint32_t(b << 16 | a));
    return out;
}

// A 16384-pixel-wide PNG of 1-bit palette indices with a transparent colour (tRNS), `height` rows,
// of these chunks of image data (IDAT, and others between them); or of this image data in one IDAT.
std::vector<uint8_t> PalettePng(uint32_t height, const std::vector<PngChunk>& data) {
    std::vector<uint8_t> header = {0, 0, 0x40, 0, 0, 0, 0, 0, 1, 3, 0, 0, 0};
    for (int i = 0; i < 4; ++i) header[4 + i] = uint8_t(height >> (24 - 8 * i));
    std::vector<PngChunk> chunks = {{"IHDR", header}, {"PLTE", {0, 0, 0, 255, 255, 255}}, {"tRNS", {0}}};
    chunks.insert(chunks.end(), data.begin(), data.end());
    chunks.push_back({"IEND", {}});
    return JoinPng(chunks);
}
std::vector<uint8_t> PalettePng(uint32_t height, const std::vector<uint8_t>& data) {
    return PalettePng(height, std::vector<PngChunk>{{"IDAT", data}});
}

// Image data cut in two IDAT chunks at `at` (from its end when negative), a tEXt chunk between them.
std::vector<PngChunk> TextBetween(const std::vector<uint8_t>& data, long at) {
    const auto cut = data.begin() + (at < 0 ? long(data.size()) + at : at);
    return {{"IDAT", {data.begin(), cut}}, {"tEXt", {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 'x'}}, {"IDAT", {cut, data.end()}}};
}

// These bytes, then those.
std::vector<uint8_t> Then(std::vector<uint8_t> first, const std::vector<uint8_t>& then) {
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

// A zlib stream whose Adler-32 (its last four bytes) is wrong by one bit.
std::vector<uint8_t> BadAdler(std::vector<uint8_t> data) {
    data.back() ^= 1;
    return data;
}

// A zlib stream of these bytes in stored blocks of at most `block` bytes.
std::vector<uint8_t> StoredZlib(const std::vector<uint8_t>& raw, size_t block = 65535) {
    std::vector<uint8_t> out = {0x78, 0x01};
    size_t at = 0;
    do {
        const size_t n = std::min(block, raw.size() - at);
        out.insert(out.end(), {uint8_t(at + n == raw.size()), uint8_t(n), uint8_t(n >> 8), uint8_t(~n), uint8_t(~n >> 8)});
        out.insert(out.end(), raw.begin() + long(at), raw.begin() + long(at + n));
        at += n;
    } while (at < raw.size());
    uint32_t a = 1, b = 0;
    for (uint8_t v : raw) a = (a + v) % 65521, b = (b + a) % 65521;
    PutBe32(out, b << 16 | a);
    return out;
}

}  // namespace

// Image data with no proper end, or with more than the rows, is taken ahead of libpng as libpng
// takes it: a PNG read with its data checked ahead (as a picture far larger than its data is, or an
// interlaced one) and read by libpng alone is read alike, or refused in the same words, libpng's.
// libpng inflates the stream to its end after the last row, but only what it finds with the rows
// (in the piece of data that ends them, 256 KB at most of a chunk) is an error; a bad Adler-32
// past them, more data than the rows, or bytes after the stream's end are warnings the host
// ignores. It reads no chunk after the one the stream ends in, and a chunk that is not IDAT where
// it wants data ends the data.
TEST(Image, PngDataCheckedAheadIsReadAsLibpngReadsIt) {
    // 61 x 5 1-bit palette indices: rows of 8 bytes and a filter byte; and the same interlaced
    // (passes of 8, 8, 16, 15, 31, 30 and 61 columns in 1, 1, 1, 2, 1, 3 and 2 rows of 2, 2, 3, 3,
    // 5, 5 and 9 bytes).
    const uint64_t rowBytes = 9 * 5, passBytes = 2 + 2 + 3 + 3 * 2 + 5 + 5 * 3 + 9 * 2;
    auto png = [](std::vector<PngChunk> data, bool interlaced = false) {
        std::vector<PngChunk> chunks = {{"IHDR", {0, 0, 0, 61, 0, 0, 0, 5, 1, 3, 0, 0, uint8_t(interlaced)}},
                                        {"PLTE", {0, 0, 0, 255, 255, 255}}};
        chunks.insert(chunks.end(), data.begin(), data.end());
        chunks.push_back({"IEND", {}});
        return JoinPng(chunks);
    };
    auto idat = [](std::vector<uint8_t> data) { return std::vector<PngChunk>{{"IDAT", std::move(data)}}; };
    const std::vector<uint8_t> good = DeflatedZeros(rowBytes);
    std::vector<PngChunk> bytes;  // an IDAT chunk for each byte, and an empty one after the first
    for (uint8_t b : good) bytes.push_back({"IDAT", {b}});
    bytes.insert(bytes.begin() + 1, PngChunk{"IDAT", {}});
    auto with = [](std::vector<PngChunk> chunks, std::vector<PngChunk> more) {
        chunks.insert(chunks.end(), more.begin(), more.end());
        return chunks;
    };
    auto cut = [](std::vector<uint8_t> file, size_t n) { return file.resize(file.size() - n), file; };
    std::vector<uint8_t> lastRow(9, 0);
    lastRow[0] = 5;
    // 7488 x 35 grey, rows of 7489 bytes, in stored blocks: in five blocks the rows end 2 bytes
    // before the reader's first 256 KB piece of the chunk does, and the Adler-32 crosses into the
    // next piece; in four, both are in the first piece.
    std::vector<uint8_t> greyHeader = {0, 0, 0x1D, 0x40, 0, 0, 0, 35, 8, 0, 0, 0, 0};
    const std::vector<uint8_t> greyRows(35 * 7489, 0);
    auto grey = [&](std::vector<uint8_t> data) { return JoinPng({{"IHDR", greyHeader}, {"IDAT", data}, {"IEND", {}}}); };
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        const char* says;  // null: read
    };
    const Case cases[] = {
        {"one IDAT chunk", png(idat(good)), nullptr},
        {"an IDAT chunk for each byte, one empty", png(bytes), nullptr},
        {"interlaced", png(idat(DeflatedZeros(passBytes)), true), nullptr},
        {"interlaced, an IDAT chunk for each byte", [&] {
             std::vector<PngChunk> c;
             for (uint8_t b : DeflatedZeros(passBytes)) c.push_back({"IDAT", {b}});
             return png(c, true);
         }(), nullptr},
        {"an empty IDAT chunk after the stream's end", png(with(idat(good), {{"IDAT", {}}})), nullptr},
        {"an IDAT chunk of other bytes after it", png(with(idat(good), {{"IDAT", {1, 2, 3}}})), nullptr},
        {"a tEXt chunk, then an IDAT chunk, after it",
         png(with(idat(good), {{"tEXt", {'a', 0, 'b'}}, {"IDAT", {1, 2, 3}}})), nullptr},
        {"a bad CRC in an IDAT chunk after it", [&] {
             std::vector<uint8_t> f = png(with(idat(good), {{"IDAT", {1, 2, 3}}}));
             f[f.size() - 12 - 1] ^= 0x55;
             return f;
         }(), nullptr},
        {"bytes after the stream's end in its chunk", png(idat(Then(good, {7, 7, 7}))), nullptr},
        {"more data than the rows", png(idat(DeflatedZeros(rowBytes + 1000))), nullptr},
        {"an Adler-32 wrong by one bit", png(idat(BadAdler(good))), "damaged image (bad image data: incorrect data check)"},
        {"an Adler-32 wrong, bytes after it", png(idat(Then(BadAdler(good), {7, 7}))),
         "damaged image (bad image data: incorrect data check)"},
        {"interlaced, an Adler-32 wrong", png(idat(BadAdler(DeflatedZeros(passBytes))), true),
         "damaged image (bad image data: incorrect data check)"},
        {"an Adler-32 wrong in an IDAT chunk of its own", [&] {
             const std::vector<uint8_t> bad = BadAdler(good);
             return png({{"IDAT", {bad.begin(), bad.end() - 4}}, {"IDAT", {bad.end() - 4, bad.end()}}});
         }(), nullptr},
        {"an Adler-32 wrong across the reader's pieces of a chunk", grey(BadAdler(StoredZlib(greyRows, 52423))), nullptr},
        {"an Adler-32 wrong in the piece the rows end in", grey(BadAdler(StoredZlib(greyRows))),
         "damaged image (bad image data: incorrect data check)"},
        {"more data than the rows, its Adler-32 wrong", png(idat(BadAdler(DeflatedZeros(rowBytes + 1000)))), nullptr},
        {"a tEXt chunk between IDAT chunks", png(TextBetween(good, long(good.size() / 2))),
         "damaged image (the image data ends too early)"},
        {"a tEXt chunk before the stream's end", png(TextBetween(good, -8)), "damaged image (the image data ends too early)"},
        {"a tEXt chunk before the Adler-32", png(TextBetween(good, -4)), "damaged image (the image data ends too early)"},
        {"a stream that ends before the rows", png(idat(DeflatedZeros(rowBytes - 1))), "damaged image (the image data ends too early)"},
        {"the file ending in the Adler-32", cut(png(idat(good)), 12 + 4 + 2), "damaged image (the file ends too early)"},
        {"a bad CRC in the IDAT chunk of the stream's end", [&] {
             std::vector<uint8_t> f = png({{"IDAT", {good.begin(), good.end() - 4}}, {"IDAT", {good.end() - 4, good.end()}}});
             f[f.size() - 12 - 1] ^= 0x55;
             return f;
         }(), "damaged image (bad checksum in the image data)"},
        {"the last row's filter bad", png(idat(DeflatedZeros(rowBytes - 9, lastRow))), "damaged image (bad row filter)"},
        {"a window past 32 KB in the stream's header", [&] {
             std::vector<uint8_t> d = good;
             d[0] = 0x88;
             return png(idat(d));
         }(), "damaged image (bad image data: invalid window size (libpng))"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (PngCheckAhead ahead : {PngCheckAhead::Always, PngCheckAhead::Never}) {
            SCOPED_TRACE(ahead == PngCheckAhead::Always ? "checked ahead" : "libpng alone");
            ImageBuilder builder(true, Mode::RGB);
            std::string error;
            const bool read = PngDecode(c.file.data(), c.file.size(), builder, error, ahead);
            if (c.says) {
                EXPECT_FALSE(read);
                EXPECT_EQ(error, c.says);
                // Checked ahead: refused before the picture is begun.
                if (ahead == PngCheckAhead::Always) {
                    EXPECT_EQ(builder.image().width, 0);
                }
            } else {
                EXPECT_TRUE(read) << error;
                EXPECT_TRUE(builder.Complete());
            }
        }
    }
}

// Small files that claim a large picture are read as the picture they hold, or refused, in a
// process whose memory stays far below what the picture would take: whole `fhost run`s, each
// telling its peak working set (FHOST_TIMING). A run-length or compressed reader checks that its
// data produces the picture before it takes memory for it (a PNG's and a JPEG's when the picture
// would take far more memory than the data, a run-length BMP's by the bytes its codes take, not
// those after them; a Huffman-coded JPEG's, that it holds its blocks at their least cost, a JPEG of
// several scans, that its coefficients and scans are within the host's limits); a GIF's picture is
// read at its own size, not on its screen.
TEST(Image, SmallFilesClaimingLargePicturesCostLittleMemory) {
    using fhost_test::BinPath;
    const std::string dir = fhost_test::TempDir("hostile");
    const char* const shortFor = "damaged image (the file is too short to hold a 16384 x 16384 picture)";
    const char* const rleLimit =
        "image size out of range: a run-length BMP of 16384 x 16384 pixels in 4 bytes of codes is more than the host's "
        "limit for run-length pictures";
    std::vector<uint8_t> tgaRgb(18, 0), tgaGrey(18, 0);
    tgaRgb[2] = 10, tgaRgb[13] = 0x40, tgaRgb[15] = 0x40, tgaRgb[16] = 24;  // run-length, 24 bits
    for (int i = 0; i < 4400000 / 4; ++i) tgaRgb.insert(tgaRgb.end(), {0xFF, 1, 2, 3});
    tgaGrey[2] = 11, tgaGrey[13] = 0x40, tgaGrey[15] = 0x40, tgaGrey[16] = 8;  // run-length grey
    for (int i = 0; i < kSide / 128 * kSide - 1; ++i) tgaGrey.insert(tgaGrey.end(), {0xFF, 7});
    tgaGrey.insert(tgaGrey.end(), {0x05, 1, 2});  // six pixels as they stand, two of them there
    std::vector<uint8_t> oneRun = {255, 1, 0, 1}, endsOfLine;
    oneRun.resize(5000, 0);
    for (int i = 0; i < 2500; ++i) endsOfLine.insert(endsOfLine.end(), {0, 0});
    std::vector<uint8_t> notDeflate = {0x78, 0x9C, 0xFF};
    notDeflate.resize(790000, 0);
    // 1-bit rows of 2048 bytes and their filter bytes: cut 24 bytes before the end of their data;
    // or whole, the last row's filter byte 5 (none of the five).
    auto cut = [](std::vector<uint8_t> data) { return data.resize(data.size() - 24), data; };
    std::vector<uint8_t> lastRow(2049, 0);
    lastRow[0] = 5;
    std::vector<uint8_t> endThenZeros = {255, 1, 0, 1};
    endThenZeros.resize(2100000, 0);
    // The restart markers between the 17 intervals of 65535 MCUs (the last of 16) of a 16384 x 16384
    // 4:2:0 picture, but the last one.
    std::vector<uint8_t> restarts;
    for (int i = 0; i < 15; ++i) restarts.insert(restarts.end(), {0xFF, uint8_t(0xD0 + i % 8)});
    std::vector<uint8_t> arithmeticScans;
    for (int i = 0; i < 6000; ++i) {
        const std::vector<uint8_t> scan = JpegScan({0}, 1, 63);
        arithmeticScans.insert(arithmeticScans.end(), scan.begin(), scan.end());
    }
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        const char* says;  // null: read
    };
    const Case cases[] = {
        {"GIF of 35 bytes: a 1 x 1 picture on a 16384 x 16384 screen",
         {'G', 'I', 'F', '8', '9', 'a', 0, 0x40, 0, 0x40, 0x80, 0, 0, 0, 0, 0, 255, 255, 255, 0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0,
          2, 2, 0x44, 0x01, 0, 0x3B},
         nullptr},
        {"GIF picture of 100 KB of data that ends early", GifOfLongStrings(100000),
         "damaged image (the picture's data ends before the picture does)"},
        {"RLE8 BMP of 5 KB: one run, then the end", Bmp(kSide, kSide, 8, 1, kBmpPalette, oneRun), rleLimit},
        {"RLE8 BMP of 2.1 MB: one run, the end, then zeros", Bmp(kSide, kSide, 8, 1, kBmpPalette, endThenZeros), rleLimit},
        {"RLE8 BMP of 5 KB of ends of rows", Bmp(kSide, kSide, 8, 1, kBmpPalette, endsOfLine),
         "damaged image (the file ends too early)"},
        {"run-length 24-bit TGA of 4.4 MB", tgaRgb, shortFor},
        {"run-length grey TGA of 4 MB, its last packet cut", tgaGrey, "damaged image (the file ends too early)"},
        {"interlaced PNG of 790 KB whose image data is no deflate data", InterlacedPng(notDeflate),
         "damaged image (bad image data: invalid block type)"},
        {"interlaced PNG whose image data turns bad near its end", InterlacedPng(ZerosThenBadCode(uint64_t(725) << 20)),
         "damaged image (bad image data: invalid literal/length code)"},
        // Rows that take memory as they come (RGB and alpha from 1-bit indices): 320 MB and 1 GB.
        {"PNG of 9.8 KB, 16384 x 4900, its image data cut", PalettePng(4900, cut(DeflatedZeros(2049 * 4900))),
         "damaged image (the image data ends too early)"},
        {"PNG of 33 KB, 16384 x 16384, its image data cut", PalettePng(kSide, cut(DeflatedZeros(2049 * kSide))),
         "damaged image (the image data ends too early)"},
        {"PNG of 33 KB, 16384 x 16384, its last row's filter bad",
         PalettePng(kSide, DeflatedZeros(2049 * (kSide - 1), lastRow)), "damaged image (bad row filter)"},
        // Image data with no proper end: inflated to the stream's end, its Adler-32 checked, and
        // taken from the IDAT chunks up to the first other chunk, as libpng takes it.
        {"PNG of 33 KB, 16384 x 16384, its Adler-32 wrong by one bit", PalettePng(kSide, BadAdler(DeflatedZeros(2049 * kSide))),
         "damaged image (bad image data: incorrect data check)"},
        {"PNG of 33 KB, 16384 x 16384, its Adler-32 wrong, bytes after it",
         PalettePng(kSide, Then(BadAdler(DeflatedZeros(2049 * kSide)), std::vector<uint8_t>(100, 7))),
         "damaged image (bad image data: incorrect data check)"},
        {"PNG of 33 KB, 16384 x 16384, a tEXt chunk between its IDAT chunks",
         PalettePng(kSide, TextBetween(DeflatedZeros(2049 * kSide), 30000)), "damaged image (the image data ends too early)"},
        {"PNG of 33 KB, 16384 x 16384, its stream's end after a tEXt chunk",
         PalettePng(kSide, TextBetween(DeflatedZeros(2049 * kSide), -8)), "damaged image (the image data ends too early)"},
        // JPEG data that holds a fraction of the blocks its picture has: sequential Huffman data of
        // 530 KB (a quarter of the 4 million blocks), a progressive DC scan of 200 KB for one of three
        // components of 4 x 4 blocks, and arithmetic-coded data of 33 KB for 1.5 million blocks of a
        // 4:2:0 picture of half the side, read as they come and kept in whole-picture arrays.
        {"baseline grey JPEG of 530 KB", Jpeg(kSide, kSide, kBaseline, {{1, 1}}, Zeros(530000)), shortFor},
        {"progressive JPEG of 200 KB, a first scan of 4 x 4 blocks",
         Jpeg(kSide, kSide, kProgressive, {{4, 4}, {4, 4}, {4, 4}}, Zeros(200000), {0}), shortFor},
        // Arithmetic-coded data read at no cost of its own: one scan that turns bad at its last
        // restart (its marker missing), refused before the rows take memory; a progressive file of
        // 140 KB, whose coefficients would take 805 MB; one of 6000 scans, refused before its first.
        {"arithmetic-coded 4:2:0 JPEG of 16384 x 16384, its last restart marker missing",
         Jpeg(kSide, kSide, kArithmetic, {{2, 2}, {1, 1}, {1, 1}}, restarts, {}, {}, 65535),
         "damaged image (Corrupt JPEG data: found marker 0xd9 instead of RST7)"},
        {"arithmetic-coded progressive 4:2:0 JPEG of 140 KB",
         Jpeg(kSide, kSide, kArithmeticProgressive, {{2, 2}, {1, 1}, {1, 1}}, Zeros(140000)),
         "a progressive JPEG of 16384 x 16384 pixels needs 768 MB of memory for its coefficients, more than the host's "
         "limit of 256 MB for a file of 137 KB; set FHOST_JPEG_MEMORY=768 (megabytes) to lift it"},
        {"arithmetic-coded progressive grey JPEG of 11264 x 11264 in 6000 scans",
         Jpeg(11264, 11264, kArithmeticProgressive, {{1, 1}}, {}, {}, arithmeticScans),
         "its scans go over the picture more than 128 times, the host's limit"},
    };
    SetEnvironmentVariableA("FHOST_TIMING", "1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string in = WriteBytes(dir, "in.img", c.file.data(), c.file.size());
        const std::string out = dir + "\\out.png";
        DeleteFileA(out.c_str());
        const auto r = fhost_test::RunProcess("\"" + BinPath("fhost.exe") + "\" run \"" + BinPath("TestInvert.8bf") + "\" --in \"" +
                                              in + "\" --out \"" + out + "\"");
        if (c.says) {
            EXPECT_NE(r.exitCode, 0) << r.output;
            EXPECT_NE(r.output.find(in + ": " + c.says), std::string::npos) << r.output;
            EXPECT_EQ(GetFileAttributesA(out.c_str()), INVALID_FILE_ATTRIBUTES);
        } else {
            EXPECT_EQ(r.exitCode, 0) << r.output;
            Image result;
            std::string error;
            ASSERT_TRUE(LoadImageFile(out, Mode::RGB, result, error)) << error;
            EXPECT_EQ(result.width, 1);
            EXPECT_EQ(result.height, 1);
            EXPECT_EQ(result.pixels, (std::vector<uint8_t>{255, 255, 255}));  // black, inverted
        }
        const size_t at = r.output.find("(peak working set ");
        ASSERT_NE(at, std::string::npos) << r.output;
        const int megabytes = std::atoi(r.output.c_str() + at + 18);
        EXPECT_LT(megabytes, 100) << r.output;  // (about 10 MB for a 1 x 1 picture; 265 MB to 1.3 GB before)
    }
    SetEnvironmentVariableA("FHOST_TIMING", nullptr);
}
