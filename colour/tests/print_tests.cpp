// Printable colours (the gamut test, then through the printer and back) and the Hexachrome
// separation through a transform file of the colour folder or the built-in separation.
#include "context_fixture.h"

#include "clrcms_kinds.h"
#include "clrcms_print.h"
#include "sp71_builder.h"

#include <cstring>

namespace {

std::vector<uint8_t> Bytes(const uint8_t* p, size_t n)
{
    return std::vector<uint8_t>(p, p + n);
}

// Stored colour (blue, green, red) from red, green, blue.
std::vector<uint8_t> Bgr(int r, int g, int b)
{
    return {uint8_t(b), uint8_t(g), uint8_t(r)};
}

int CountOf(const std::vector<LogLine>& log, const std::string& entry)
{
    int n = 0;
    for (const LogLine& line : log) n += line.entry == entry ? 1 : 0;
    return n;
}

}  // namespace

class Printable : public ColourTest {
protected:
    void TearDown() override
    {
        if (s_) CmsSettingsDestroy(s_);
        s_ = nullptr;
        ColourTest::TearDown();
    }

    // Colour management running on the profiles of InstallProfiles (or with no library at all).
    void Start(bool library, int32_t printerType = 0, uint8_t rgb = 0, uint8_t cmyk = 0)
    {
        InstallProfiles(printerType, 0, rgb, cmyk);
        if (!library) RemoveDouble();
        s_ = CmsSettingsCreate();
        ClearLog();
    }

    CmsSettings* s_ = nullptr;
};

TEST_F(Printable, APixelOutsideThePrintersGamutIsReplacedByItsPrintableForm)
{
    struct Case {
        const char* what;
        bool library;
        int32_t printerType;   // 0 the CMYK printer
        uint8_t rgbStatus, cmykStatus;
        std::vector<uint8_t> pixel;   // stored blue, green, red
        int result;
        std::vector<uint8_t> after;
    } cases[] = {
        // The CMYK printer: red above 200 is outside; through the printer and back halves.
        {"inside the CMYK printer's gamut", true, 0, 0, 0, Bgr(200, 90, 40), 1, Bgr(200, 90, 40)},
        {"outside the CMYK printer's gamut", true, 0, 0, 0, Bgr(250, 90, 40), 0, Bgr(125, 45, 20)},
        // The RGB printer: blue above 100 is outside; through the printer and back halves.
        {"inside the RGB printer's gamut", true, 1, 0, 0, Bgr(250, 90, 100), 1, Bgr(250, 90, 100)},
        {"outside the RGB printer's gamut", true, 1, 0, 0, Bgr(250, 90, 140), 0, Bgr(125, 45, 70)},
        {"no profile library", false, 0, 0, 0, Bgr(250, 90, 40), 1, Bgr(250, 90, 40)},
        {"the CMYK printer's profile absent", true, 0, 0, 3, Bgr(250, 90, 40), 1, Bgr(250, 90, 40)},
        {"the RGB printer's profile absent", true, 1, 3, 0, Bgr(250, 90, 140), 1, Bgr(250, 90, 140)},
    };
    for (const Case& c : cases) {
        Start(c.library, c.printerType, c.rgbStatus, c.cmykStatus);
        uint8_t pixel[4] = {c.pixel[0], c.pixel[1], c.pixel[2], 0xA5};
        EXPECT_EQ(CmsPrintableColor(pixel, 0), c.result) << c.what;
        EXPECT_EQ(Bytes(pixel, 3), c.after) << c.what;
        EXPECT_EQ(pixel[3], 0xA5) << c.what << ": a byte past the pixel was written";
        CmsSettingsDestroy(s_);
        s_ = nullptr;
    }
}

TEST_F(Printable, LabPixelsTakeTheLabGamutTestAndKinds)
{
    Start(true);
    // L above 200 is outside the CMYK printer's gamut.
    uint8_t inside[3] = {180, 10, 20}, outside[3] = {220, 10, 20};
    EXPECT_EQ(CmsPrintableColor(inside, 1), 1);
    EXPECT_EQ(Bytes(inside, 3), (std::vector<uint8_t>{180, 10, 20}));
    EXPECT_EQ(CmsPrintableColor(outside, 1), 0);
    // L*a*b* bytes go through in storage order.
    EXPECT_EQ(Bytes(outside, 3), (std::vector<uint8_t>{110, 5, 10}));
    EXPECT_TRUE(CmsKindLoaded(43));
    EXPECT_TRUE(CmsKindLoaded(42));   // no settings: the default render mode, photo
    EXPECT_FALSE(CmsKindLoaded(16));
}

TEST_F(Printable, RowsChooseTheirKindByPrinterFormatAndRenderMode)
{
    struct Case {
        const char* what;
        int lab, cmyk;
        int mode;        // -1: no settings
        int kind;
    } cases[] = {
        {"RGB, RGB printer, illustration", 0, 0, 0, 17},
        {"RGB, RGB printer, photo", 0, 0, 1, 19},
        {"RGB, CMYK printer, illustration", 0, 1, 0, 18},
        {"RGB, CMYK printer, photo", 0, 1, 1, 20},
        {"RGB, CMYK printer, no settings", 0, 1, -1, 20},
        {"Lab, RGB printer, illustration", 1, 0, 0, 39},
        {"Lab, RGB printer, photo", 1, 0, 1, 40},
        {"Lab, CMYK printer, illustration", 1, 1, 0, 41},
        {"Lab, CMYK printer, photo", 1, 1, 1, 42},
    };
    // Two rows of two pixels (rows padded to 8 bytes).
    const std::vector<uint8_t> in = {200, 100, 50, 40, 60, 80, 0x77, 0x77, 2, 4, 6, 8, 10, 12, 0x77, 0x77};
    const std::vector<uint8_t> halved = {100, 50, 25, 20, 30, 40, 0x77, 0x77, 1, 2, 3, 4, 5, 6, 0x77, 0x77};
    for (const Case& c : cases) {
        Start(true);
        CmsSettings* rows = CmsSettingsCreate();
        for (int kind = 0; kind < CMS_KIND_COUNT; ++kind) CmsSettingsSetState(rows, kind, CMS_STATE_EVALUATE);
        if (c.mode >= 0) CmsSettingsSetRenderMode(rows, c.mode);
        std::vector<uint8_t> out(in.size(), 0x77);
        const CmsSettings* s = c.mode >= 0 ? rows : nullptr;
        if (c.cmyk) {
            EXPECT_EQ(CmsPrintableRows(s, out.data(), in.data(), c.lab, 2, 2, 1), 1);
        } else {
            EXPECT_EQ(CmsPrintableRowsRgbPrinter(s, out.data(), in.data(), c.lab, 2, 2), 1);
        }
        EXPECT_EQ(out, halved) << c.what;
        for (int kind : {17, 18, 19, 20, 39, 40, 41, 42})
            EXPECT_EQ(CmsKindLoaded(kind), kind == c.kind ? 1 : 0) << c.what << ", kind " << kind;
        CmsSettingsDestroy(rows);
        CmsSettingsDestroy(s_);
        s_ = nullptr;
    }
}

TEST_F(Printable, RowsAreCopiedWhenThePrinterCannotDoTheWork)
{
    const std::vector<uint8_t> in = {200, 100, 50, 40, 60, 80, 9, 9};
    struct Case {
        const char* what;
        uint8_t cmykStatus;
        int32_t state;           // of kind 18 in the settings
        const char* refuse;      // entries the library refuses
    } cases[] = {
        {"the printer's profile absent", 3, CMS_STATE_EVALUATE, nullptr},
        {"the kind off in the settings", 0, CMS_STATE_OFF, nullptr},
        {"the evaluation refused", 0, CMS_STATE_EVALUATE, "SpEvaluate"},
    };
    for (const Case& c : cases) {
        Start(true, 0, 0, c.cmykStatus);
        Refuse(c.refuse);
        CmsSettings* rows = CmsSettingsCreate();
        CmsSettingsSetRenderMode(rows, 0);
        CmsSettingsSetState(rows, 18, c.state);
        std::vector<uint8_t> out(in.size(), 0);
        EXPECT_EQ(CmsPrintableRows(rows, out.data(), in.data(), 0, 2, 1, 1), 1) << c.what;
        EXPECT_EQ(out, in) << c.what;
        CmsSettingsDestroy(rows);
        CmsSettingsDestroy(s_);
        s_ = nullptr;
        Refuse(nullptr);
    }
}

class Hexachrome : public ColourTest {
protected:
    void SetUp() override
    {
        ColourTest::SetUp();
        InstallDouble();
        WriteColourFile("CRGB2HxN.PT", kNormal);
        WriteColourFile("CRGB2HxH.PT", kHigh);
    }

    void TearDown() override
    {
        if (s_) CmsSettingsDestroy(s_);
        s_ = nullptr;
        ColourTest::TearDown();
    }

    void Start()
    {
        s_ = CmsSettingsCreate();
        ClearLog();
    }

    // Six inks from one RGB pixel (red, green, blue).
    std::vector<uint8_t> Separate(int r, int g, int b, int* result = nullptr)
    {
        uint8_t in[4] = {uint8_t(b), uint8_t(g), uint8_t(r), 0};
        uint8_t out[7];
        std::memset(out, 0xEE, sizeof out);
        const int got = CmsRgbToHexachrome(nullptr, out, in, 1, 1);
        if (result) *result = got;
        EXPECT_EQ(out[6], 0xEE) << "a byte past the pixel was written";
        return Bytes(out, 6);
    }

    static std::string FileSize(const char* text) { return std::to_string(std::strlen("SPDOUBLE\n\n") + std::strlen(text)); }

    // The normal separation adds two inks of 11 and 22; the other one inverts the inks first.
    static constexpr const char* kNormal = "separate\nappend 11\nappend 22";
    static constexpr const char* kHigh = "separate\ninvert\nappend 33\nappend 44";
    CmsSettings* s_ = nullptr;
};

TEST_F(Hexachrome, WithoutTheLibraryTheBuiltInSeparationAnswers)
{
    RemoveDouble();
    Start();
    struct Case {
        int r, g, b;
        std::vector<uint8_t> inks;   // bytes 0-5: yellow, 0, magenta, cyan, 0, black
    } cases[] = {
        {0, 255, 255, {0, 0, 0, 255, 0, 0}},      // cyan alone at byte 3
        {255, 0, 255, {0, 0, 255, 0, 0, 0}},      // magenta at byte 2
        {255, 255, 0, {255, 0, 0, 0, 0, 0}},      // yellow at byte 0
        {0, 0, 0, {0, 0, 0, 0, 0, 255}},          // black at byte 5
        {55, 155, 205, {0, 0, 50, 150, 0, 50}},   // black taken out of every ink
    };
    for (const Case& c : cases) {
        int result = -1;
        EXPECT_EQ(Separate(c.r, c.g, c.b, &result), c.inks) << c.r << "," << c.g << "," << c.b;
        EXPECT_EQ(result, 0);
    }
    EXPECT_EQ(CmsHexTransform(), 0u);
}

TEST_F(Hexachrome, RowsOfPixelsSeparateOneAfterAnother)
{
    RemoveDouble();
    Start();
    // Two rows of three pixels, packed: 9 bytes padded to 12.
    const uint8_t in[24] = {255, 255, 0, 0, 0, 0, 255, 255, 255, 0x77, 0x77, 0x77,
                            0, 255, 255, 255, 0, 255, 205, 155, 55, 0x77, 0x77, 0x77};
    uint8_t out[36];
    EXPECT_EQ(CmsRgbToHexachrome(nullptr, out, in, 3, 2), 0);
    const std::vector<uint8_t> want = {0, 0, 0, 255, 0, 0,   0, 0, 0, 0, 0, 255,   0, 0, 0, 0, 0, 0,
                                       255, 0, 0, 0, 0, 0,   0, 0, 255, 0, 0, 0,   0, 0, 50, 150, 0, 50};
    EXPECT_EQ(Bytes(out, 36), want);
}

TEST_F(Hexachrome, TheLibrarySeparatesWithTheModesTransformFile)
{
    Start();
    int result = -1;
    // separate gives C 255 (byte 3), M 0 (2), Y 0 (0), K 0 (5); the two appends go to bytes 1 and 4.
    EXPECT_EQ(Separate(0, 255, 255, &result), (std::vector<uint8_t>{0, 11, 0, 255, 22, 0}));
    EXPECT_EQ(result, 1);
    EXPECT_EQ(Separate(55, 155, 205, &result), (std::vector<uint8_t>{0, 11, 50, 150, 22, 50}));
    EXPECT_EQ(result, 1);
    // Read once.
    std::vector<LogLine> made = LogOf("SpXformCreateFromData");
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].Arg("size"), FileSize(kNormal));
    const SpXform normal = CmsHexTransform();
    EXPECT_NE(normal, 0u);

    // The same mode keeps the transform; another lets it go and reads the other file.
    CmsSetHexMode(0);
    EXPECT_EQ(CmsHexTransform(), normal);
    ClearLog();
    CmsSetHexMode(1);
    EXPECT_EQ(CmsGetHexMode(), 1);
    EXPECT_EQ(CmsHexTransform(), 0u);
    ASSERT_EQ(LogOf("SpXformFree").size(), 1u);
    EXPECT_EQ(LogOf("SpXformFree")[0].Arg("xform"), [&] {
        char text[32];
        std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(normal));
        return std::string(text);
    }());
    EXPECT_EQ(Separate(0, 255, 255, &result), (std::vector<uint8_t>{255, 33, 255, 0, 44, 255}));
    EXPECT_EQ(result, 1);
    made = LogOf("SpXformCreateFromData");
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].Arg("size"), FileSize(kHigh));

    // The last settings record frees it; the next start-up begins in mode 0 again.
    ClearLog();
    CmsSettingsDestroy(s_);
    s_ = nullptr;
    EXPECT_EQ(CountOf(Log(), "SpXformFree"), 1);
    EXPECT_EQ(CmsHexTransform(), 0u);
    Start();
    EXPECT_EQ(CmsGetHexMode(), 0);
}

TEST_F(Hexachrome, AFailedLoadFallsBackAndIsTriedAgain)
{
    struct Case {
        const char* what;
        const char* refuse;
        bool file;
        bool colourFolder;
    } cases[] = {
        {"no transform file", nullptr, false, true},
        {"the data refused", "SpXformCreateFromData", true, true},
        {"the separation refused", "SpEvaluate", true, true},
        {"no colour folder", nullptr, true, false},
    };
    char current[MAX_PATH];
    GetCurrentDirectoryA(sizeof current, current);
    for (const Case& c : cases) {
        if (!c.file) DeleteFileA((colour_ + "CRGB2HxN.PT").c_str());
        if (!c.colourFolder) {
            SetIni("Config", "ColorDir", "");
            // Nothing may come from the current folder either.
            SetCurrentDirectoryA(colour_.c_str());
        }
        Refuse(c.refuse);
        Start();
        int result = -1;
        EXPECT_EQ(Separate(0, 255, 255, &result), (std::vector<uint8_t>{0, 0, 0, 255, 0, 0})) << c.what;
        EXPECT_EQ(result, 0) << c.what;
        if (!c.colourFolder) {
            EXPECT_EQ(LogOf("SpXformCreateFromData").size(), 0u) << c.what;
        }

        // Put right, the next separation loads the file.
        Refuse(nullptr);
        WriteColourFile("CRGB2HxN.PT", kNormal);
        SetIni("Config", "ColorDir", colour_.c_str());
        SetCurrentDirectoryA(current);
        EXPECT_EQ(Separate(0, 255, 255, &result), (std::vector<uint8_t>{0, 11, 0, 255, 22, 0})) << c.what;
        EXPECT_EQ(result, 1) << c.what;
        CmsSettingsDestroy(s_);
        s_ = nullptr;
    }
}

TEST_F(Hexachrome, AFileAddsItsTransformToAChain)
{
    Start();
    ASSERT_TRUE(CmsEnsureStarted());
    WriteColourFile("first.PT", "invert");
    WriteBytes(colour_ + "empty.PT", {});
    SpXform chain = 0;
    EXPECT_EQ(CmsChainAddFile(&chain, (colour_ + "missing.PT").c_str()), 0);
    EXPECT_EQ(CmsChainAddFile(&chain, (colour_ + "empty.PT").c_str()), 0);
    EXPECT_EQ(chain, 0u);
    ASSERT_EQ(CmsChainAddFile(&chain, (colour_ + "first.PT").c_str()), 1);
    ASSERT_EQ(CmsChainAddFile(&chain, (colour_ + "CRGB2HxN.PT").c_str()), 1);
    EXPECT_EQ(CountOf(Log(), "SpCombineXforms"), 1);
    // Inverted, then separated: RGB (255, 0, 0) becomes (0, 255, 255), cyan alone.
    uint8_t in[4] = {0, 0, 255, 0}, out[6] = {};
    CmsPixelLayout src = {}, dst = {};
    src.kind = dst.kind = CMS_LAYOUT_KIND;
    src.width = dst.width = 1;
    src.rows = dst.rows = 1;
    src.channels = src.pixelBytes = 3;
    src.rowBytes = 4;
    dst.channels = dst.pixelBytes = 6;
    dst.rowBytes = 6;
    for (int c = 0; c < 3; ++c) src.channel[c] = in + 2 - c;
    for (int c = 0; c < 6; ++c) dst.channel[c] = out + c;
    ASSERT_EQ(CmsEntries()->SpEvaluate(chain, &src, &dst, nullptr, nullptr), 0);
    EXPECT_EQ(Bytes(out, 6), (std::vector<uint8_t>{255, 0, 0, 0, 11, 22}));
    CmsEntries()->SpXformFree(&chain);
}
