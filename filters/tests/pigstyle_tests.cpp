// Pigmora's style file: loading a style into the block, saving it, the style list, the brush folder
// and the brushes of the buttons.
#include <gtest/gtest.h>

#include <windows.h>

#include <string.h>

#include <string>
#include <vector>

#include "bmp_builder.h"
#include "filters/driver.h"
#include "filters/pigmora.h"
#include "filters/pigparams.h"
#include "test_env.h"
#include "test_host.h"

namespace {

// The style file that every helper and test here reads and writes: the file pigmora.ini inside the
// test configuration folder.
std::string IniPath() { return TestConfigFolder() + "pigmora.ini"; }

// Replaces the whole style file with the given text, byte for byte, so each case starts from a
// known file; if the write fails, the ASSERT ends the current test.
void WriteStyleFile(const std::string& text) {
    // Passing null section, key and value flushes any profile data Windows holds cached for this
    // file, so later profile reads see the bytes written next.
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, IniPath().c_str());  // no cached copy
    ASSERT_TRUE(WriteBytes(IniPath(), std::vector<uint8_t>(text.begin(), text.end())));
    PigmoraIniPathReset();
}

// Reads one key straight from the file with the Windows profile API, not through Pigmora, so a
// test checks what really landed on disk. A missing section or key comes back as "(missing)".
// Values longer than 511 characters are cut short.
std::string Key(const char* section, const char* key) {
    char value[512];
    GetPrivateProfileStringA(section, key, "(missing)", value, sizeof value, IniPath().c_str());
    return value;
}

// Compares two paths without regard to letter case.
bool SameFolder(const std::string& a, const std::string& b) { return _stricmp(a.c_str(), b.c_str()) == 0; }

class StyleFile : public ::testing::Test {
protected:
    void SetUp() override { UseTestConfiguration(); }
    // Flushes the cache, deletes the file and resets the stored path, so no test sees another
    // test's style file.
    void TearDown() override {
        WritePrivateProfileStringA(nullptr, nullptr, nullptr, IniPath().c_str());
        DeleteFileA(IniPath().c_str());
        PigmoraIniPathReset();
    }
    // A block whose fields hold marks that a load must overwrite or keep.
    PigmoraParams Marked() {
        // Every byte is set to 0x5A, so each 32-bit field reads 0x5A5A5A5A (kMark below). That
        // lets a test tell a field the load left alone from one it wrote. The head is then set to
        // the Pigmora filter and kind, and userBrushPath is set to "KEEP".
        PigmoraParams p;
        memset(&p, 0x5A, sizeof p);
        p.head = {kFilterPigmora, kParamPigmora};
        strcpy(p.userBrushPath, "KEEP");
        return p;
    }
};

TEST_F(StyleFile, ThePathIsTheHostFolderAndTheFileName) {
    // The path Pigmora uses must match the test's own path, ignoring case; on failure the message
    // shows Pigmora's path.
    EXPECT_TRUE(SameFolder(PigmoraIniPath(), IniPath())) << PigmoraIniPath();
}

TEST_F(StyleFile, LoadsTheCurrentStyle) {
    // One style, Oil, fills every key. Its ColorBackground is deliberately unreadable, to check
    // the fallback.
    WriteStyleFile(
        "[PresetList]\r\nCurrent=Oil\r\n"
        "[Oil]\r\nBrushName=C:\\brushes\\flat.bmp\r\nBrushParms=346,40,7,20,20\r\n"
        "ColorBrush=RGB255,10,20,30,USER\r\nColorBackground=not a colour\r\n"
        "ColorParms=1,1,5,6,7\r\nSizeParms=1143,30,80,10\r\nAngleParms=1144,-45,45,12\r\n"
        "TransParms=1149,10,90,0\r\nWriteable=1\r\nXDistVal=0.25\r\nYDistVal=0.75\r\n");
    PigmoraParams p = Marked();
    EXPECT_EQ(PigmoraStyleLoad(&p), 1);
    EXPECT_STREQ(p.styleName, "Oil");
    EXPECT_STREQ(p.brushPath, "C:\\brushes\\flat.bmp");
    EXPECT_STREQ(p.userBrushPath, "KEEP");
    // BrushParms=346,40,7,20,20 fills, in order, layering, density, seed, horizontalVariation and
    // verticalVariation.
    EXPECT_EQ(p.layering, 346);
    EXPECT_EQ(p.density, 40);
    EXPECT_EQ(p.seed, 7);
    EXPECT_EQ(p.horizontalVariation, 20);
    EXPECT_EQ(p.verticalVariation, 20);
    // The text RGB255,10,20,30 puts its first number in c[2] and its last in c[0], the reverse of
    // the written order.
    EXPECT_EQ(p.brushColour.model, COLOR_MODEL_RGB255);
    EXPECT_EQ(p.brushColour.c[2], 10);  // red
    EXPECT_EQ(p.brushColour.c[1], 20);
    EXPECT_EQ(p.brushColour.c[0], 30);
    // Unreadable: the default black.
    EXPECT_EQ(p.backgroundColour.model, COLOR_MODEL_RGB255);
    EXPECT_EQ(p.backgroundColour.c[0] | p.backgroundColour.c[1] | p.backgroundColour.c[2], 0);
    // ColorParms=1,1,5,6,7 gives, in order, solidBrushColour, solidBackground, then the hue,
    // saturation and brightness variations.
    EXPECT_EQ(p.solidBrushColour, 1);
    EXPECT_EQ(p.solidBackground, 1);
    EXPECT_EQ(p.hueVariation, 5);
    EXPECT_EQ(p.saturationVariation, 6);
    EXPECT_EQ(p.brightnessVariation, 7);
    EXPECT_EQ(p.sizeType, 1143);
    EXPECT_EQ(p.sizeFirst, 30);
    EXPECT_EQ(p.sizeSecond, 80);
    EXPECT_EQ(p.sizeVariation, 10);
    EXPECT_EQ(p.angleType, 1144);
    EXPECT_EQ(p.angleFirst, -45);
    EXPECT_EQ(p.angleSecond, 45);
    EXPECT_EQ(p.angleVariation, 12);
    EXPECT_EQ(p.transparencyType, 1149);
    EXPECT_EQ(p.transparencyFirst, 10);
    EXPECT_EQ(p.transparencySecond, 90);
    EXPECT_EQ(p.writeable, 1);
    // The load clears modified even though the mark filled it with 0x5A bytes.
    EXPECT_EQ(p.modified, 0);
    EXPECT_DOUBLE_EQ(p.centreX, 0.25);
    EXPECT_DOUBLE_EQ(p.centreY, 0.75);
}

TEST_F(StyleFile, MissingAndShortValues) {
    struct Case {
        const char* what;
        const char* file;
        int result;
        const char* name;
        int32_t layering, density, seed, writeable, sizeType, sizeFirst, angleType;
        double centreX, centreY;
    };
    // Each byte of kMark is 0x5A, the value Marked() leaves in any int field a load does not
    // touch.
    const int32_t kMark = 0x5A5A5A5A;
    // With no usable file the load returns 0, yet it still sets layering, writeable, the size and
    // angle types and the centre to fixed values. Density, seed and sizeFirst keep the mark. Once
    // Current names a style, even one with no section, keys that are absent from the section give
    // 0, seed gives 1 and the centre gives 0.5. A list that is present but short sets only its
    // leading fields, so BrushParms=347,12 leaves seed marked. "346 ,9" stops at the blank,
    // leaving density marked. A 40-character Current counts as no style; 39 characters are taken
    // whole.
    const Case cases[] = {
        {"no style file", "", 0, "", 345, kMark, kMark, 1, 1142, kMark, 1142, 0.5, 0.5},
        {"a Current naming no section", "[PresetList]\r\nCurrent=Nowhere\r\n", 1, "Nowhere", 0, 0, 1, 0, 0, 0, 0, 0.5,
         0.5},
        {"lists with fewer numbers set only their leading fields",
         "[PresetList]\r\nCurrent=S\r\n[S]\r\nBrushParms=347,12\r\nSizeParms=1145\r\n", 1, "S", 347, 12, kMark, 0,
         1145, kMark, 0, 0.5, 0.5},
        {"a list that stops at a blank before its comma", "[PresetList]\r\nCurrent=S\r\n[S]\r\nBrushParms=346 ,9\r\n",
         1, "S", 346, kMark, kMark, 0, 0, 0, 0, 0.5, 0.5},
        {"a centre of 0.00 is the very edge; unreadable keeps 0.5",
         "[PresetList]\r\nCurrent=S\r\n[S]\r\nXDistVal=0.00\r\nYDistVal=edge\r\n", 1, "S", 0, 0, 1, 0, 0, 0, 0, 0.0, 0.5},
        {"a Current of 40 characters names no style",
         "[PresetList]\r\nCurrent=ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn\r\n", 0, "", 345, kMark, kMark, 1, 1142,
         kMark, 1142, 0.5, 0.5},
        {"a Current of 39 characters", "[PresetList]\r\nCurrent=ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklm\r\n", 1,
         "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklm", 0, 0, 1, 0, 0, 0, 0, 0.5, 0.5},
    };
    for (const Case& c : cases) {
        WriteStyleFile(c.file);
        // An empty text still writes an empty file, so that file is deleted here to test the case
        // where no file exists.
        if (!c.file[0]) DeleteFileA(IniPath().c_str());
        PigmoraParams p = Marked();
        EXPECT_EQ(PigmoraStyleLoad(&p), c.result) << c.what;
        EXPECT_STREQ(p.styleName, c.name) << c.what;
        EXPECT_STREQ(p.userBrushPath, "KEEP") << c.what;  // nothing written past the name
        // No case has a BrushName, and brushPath comes back empty every time, even after the mark
        // and even when the load returns 0.
        EXPECT_EQ(p.brushPath[0], '\0') << c.what;
        EXPECT_EQ(p.layering, c.layering) << c.what;
        EXPECT_EQ(p.density, c.density) << c.what;
        EXPECT_EQ(p.seed, c.seed) << c.what;
        EXPECT_EQ(p.writeable, c.writeable) << c.what;
        EXPECT_EQ(p.sizeType, c.sizeType) << c.what;
        EXPECT_EQ(p.sizeFirst, c.sizeFirst) << c.what;
        EXPECT_EQ(p.angleType, c.angleType) << c.what;
        EXPECT_DOUBLE_EQ(p.centreX, c.centreX) << c.what;
        EXPECT_DOUBLE_EQ(p.centreY, c.centreY) << c.what;
    }
}

TEST_F(StyleFile, BrushesByNameInTheBrushFolder) {
    struct Case {
        const char* what;
        const char* brushes;    // the [Brushes] section's keys
        const char* brushName;  // the style's BrushName
        std::string path;       // the block's brush path
    };
    const std::string config = TestConfigFolder();
    // A bare name gets the [Brushes] Dir put in front of it. A relative Dir is placed under the
    // style file's folder, and a missing Dir means that folder itself. For example, Dir=brushes
    // with round.bmp gives config + "brushes\\round.bmp". A name that already has a folder part,
    // full or relative, is kept exactly as written.
    const Case cases[] = {
        {"a bare name in a relative folder", "Dir=brushes\r\n", "round.bmp", config + "brushes\\round.bmp"},
        {"a bare name without a folder: beside the style file", "", "round.bmp", config + "round.bmp"},
        {"a bare name in an absolute folder", "Dir=C:\\art\\\r\n", "round.bmp", "C:\\art\\round.bmp"},
        {"a full path stays", "Dir=brushes\r\n", "D:\\b\\x.bmp", "D:\\b\\x.bmp"},
        {"a relative path with a folder stays", "Dir=brushes\r\n", "sub\\x.bmp", "sub\\x.bmp"},
    };
    for (const Case& c : cases) {
        // The [Brushes] keys bring their own line endings; an empty string leaves the section
        // empty.
        WriteStyleFile(std::string("[PresetList]\r\nCurrent=S\r\n[Brushes]\r\n") + c.brushes +
                       "[S]\r\nBrushName=" + c.brushName + "\r\n");
        PigmoraParams p = Marked();
        // An ASSERT inside the loop ends the whole test at the first failed load, not just that
        // case.
        ASSERT_EQ(PigmoraStyleLoad(&p), 1) << c.what;
        EXPECT_TRUE(SameFolder(p.brushPath, c.path)) << c.what << ": " << p.brushPath;
    }
}

TEST_F(StyleFile, BrushButtons) {
    // Button ids map to numbered Brush keys: 357 gives Brush1, 358 gives Brush2 and 363 gives
    // Brush7, so Brush n is id 356+n. Id 359 would read Brush3, which is absent, so it yields the
    // folder alone and still returns 1.
    WriteStyleFile("[Brushes]\r\nDir=brushes\r\nBrush1=round.bmp\r\nBrush2=D:\\x\\flat.bmp\r\nBrush7=user.bmp\r\n");
    const std::string folder = TestConfigFolder() + "brushes\\";
    struct Case {
        int32_t id;
        std::string path;
    };
    const Case cases[] = {
        {357, folder + "round.bmp"}, {358, "D:\\x\\flat.bmp"}, {359, folder}, {363, folder + "user.bmp"}};
    for (const Case& c : cases) {
        // The output buffer is sized kBrushPathSize.
        char out[kBrushPathSize] = "";
        EXPECT_EQ(PigmoraBrushButtonPath(c.id, out), 1);
        EXPECT_TRUE(SameFolder(out, c.path)) << c.id << ": " << out;
    }
}

TEST_F(StyleFile, SavingWritesTheStyleOrOnlyMakesItCurrent) {
    WriteStyleFile("[PresetList]\r\nCurrent=Old\r\n");
    PigmoraParams p = {};
    p.head = {kFilterPigmora, kParamPigmora};
    strcpy(p.styleName, "Fixed");
    strcpy(p.brushPath, "C:\\b\\dab.bmp");
    p.writeable = 0;
    p.modified = 1;
    p.layering = 346;
    // With writeable 0, saving only sets Current; the style's own keys are not written. The save
    // still clears modified.
    ASSERT_EQ(PigmoraStyleSave(&p), 1);
    EXPECT_EQ(Key("PresetList", "Current"), "Fixed");
    EXPECT_EQ(Key("Fixed", "BrushParms"), "(missing)");
    EXPECT_EQ(p.modified, 0);

    strcpy(p.styleName, "Mine");
    p.writeable = 1;
    p.modified = 1;
    p.density = 40, p.seed = 7, p.horizontalVariation = 20, p.verticalVariation = 30;
    p.solidBrushColour = 1, p.hueVariation = 5;
    // c[0..2] = 30,20,10 is written as "10,20,30", the reverse order again, and the source USER
    // appears twice in the saved text.
    p.brushColour = {COLOR_MODEL_RGB255, COLOR_SOURCE_USER, 0, {30, 20, 10, 0}};
    p.backgroundColour = {COLOR_MODEL_RGB255, COLOR_SOURCE_USER, 0, {255, 255, 255, 0}};
    p.sizeType = 1143, p.sizeFirst = 30, p.sizeSecond = 80, p.sizeVariation = 10;
    p.angleType = 1144, p.angleFirst = -45, p.angleSecond = 45, p.angleVariation = 12;
    p.transparencyType = 1142, p.transparencyFirst = 20;
    // The centre is written to two decimal places, so 0.3333 is stored as "0.33".
    p.centreX = 0.25, p.centreY = 0.3333;
    ASSERT_EQ(PigmoraStyleSave(&p), 1);
    EXPECT_EQ(p.modified, 0);
    EXPECT_EQ(Key("PresetList", "Current"), "Mine");
    const char* rows[][2] = {
        {"BrushName", "C:\\b\\dab.bmp"},     {"ColorBrush", "RGB255,10,20,30,USER,USER"},
        {"ColorBackground", "RGB255,255,255,255,USER,USER"},
        {"Writeable", "1"},                   {"BrushParms", "346,40,7,20,30"},
        {"ColorParms", "1,0,5,0,0"},          {"SizeParms", "1143,30,80,10"},
        {"AngleParms", "1144,-45,45,12"},     {"TransParms", "1142,20,0,0"},
        {"XDistVal", "0.25"},                 {"YDistVal", "0.33"},
    };
    for (auto& row : rows) EXPECT_EQ(Key("Mine", row[0]), row[1]) << row[0];

    // Read back: the same block (the centre as stored, to two places).
    PigmoraParams back = {};
    // Current is now Mine, so the load reads back the section just written.
    ASSERT_EQ(PigmoraStyleLoad(&back), 1);
    // Every compared field becomes a double, so one vector compares the integer fields and the
    // centre together, exactly.
    auto values = [](const PigmoraParams& b) {
        return std::vector<double>{double(b.layering), double(b.density), double(b.seed), double(b.horizontalVariation),
                                   double(b.verticalVariation), double(b.solidBrushColour), double(b.solidBackground),
                                   double(b.brushColour.model), double(b.brushColour.c[0]), double(b.brushColour.c[1]),
                                   double(b.brushColour.c[2]), double(b.backgroundColour.c[0]), double(b.hueVariation),
                                   double(b.saturationVariation), double(b.brightnessVariation), double(b.sizeType),
                                   double(b.sizeFirst), double(b.sizeSecond), double(b.sizeVariation), double(b.angleType),
                                   double(b.angleFirst), double(b.angleSecond), double(b.angleVariation),
                                   double(b.transparencyType), double(b.transparencyFirst), double(b.transparencySecond),
                                   double(b.transparencyVariation), b.centreX, b.centreY, double(b.writeable)};
    };
    // Set to the stored two-place value; without this, 0.3333 would never equal the 0.33 read
    // back.
    p.centreY = 0.33;
    EXPECT_EQ(values(back), values(p));
    EXPECT_STREQ(back.brushPath, p.brushPath);

    // Deleting the style removes its section.
    PigmoraStyleDelete("Mine");
    EXPECT_EQ(Key("Mine", "BrushParms"), "(missing)");
    EXPECT_EQ(Key("PresetList", "Current"), "Mine");
}

TEST_F(StyleFile, TheStyleList) {
    // NumStyles says 3, but Style2 is missing, so only two names reach the list.
    WriteStyleFile("[PresetList]\r\nNumStyles=3\r\nStyle1=Pastel\r\nStyle3=chalk\r\nCurrent=CH\r\n"
                   "[chalk]\r\nBrushParms=346,33,5,0,0\r\n");
    // Only the dialog is passed to the list functions; the combo box is its child with the id
    // kStyleListId.
    HWND dialog = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 200, 200, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(dialog, nullptr);
    HWND list = CreateWindowExA(0, "COMBOBOX", "", WS_CHILD | CBS_DROPDOWNLIST | CBS_SORT, 0, 0, 100, 100, dialog,
                                reinterpret_cast<HMENU>(kStyleListId), nullptr, nullptr);
    ASSERT_NE(list, nullptr);
    PigmoraParams p = {};
    PigmoraStyleListLoad(dialog, &p);
    // CBS_SORT sorts without regard to case, so "chalk" comes before "Pastel" at index 0.
    ASSERT_EQ(SendMessageA(list, CB_GETCOUNT, 0, 0), 2);
    char text[80];
    SendMessageA(list, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(text, "chalk");
    // Current "CH" selects the first name that begins with it, in any case.
    EXPECT_EQ(SendMessageA(list, CB_GETCURSEL, 0, 0), 0);

    // The save writes the names in the list's sorted order, numbered from 1, and sets NumStyles to
    // the count, 2.
    ASSERT_EQ(PigmoraStyleListSave(dialog, &p), 1);
    EXPECT_EQ(Key("PresetList", "NumStyles"), "2");
    EXPECT_EQ(Key("PresetList", "Style1"), "chalk");
    EXPECT_EQ(Key("PresetList", "Style2"), "Pastel");
    EXPECT_EQ(Key("PresetList", "Style3"), "chalk");  // left behind

    // Choosing a style in the list makes it current and loads it.
    EXPECT_EQ(PigmoraStyleSelect(dialog, &p), 1);
    EXPECT_EQ(Key("PresetList", "Current"), "chalk");
    // The density of 33 comes from the second field of chalk's BrushParms.
    EXPECT_EQ(p.density, 33);
    // Destroying the dialog also destroys its child combo box.
    DestroyWindow(dialog);
}

TEST_F(StyleFile, ANewBlockStartsFromTheCurrentStyle) {
    WriteStyleFile("[PresetList]\r\nCurrent=Dots\r\n[Dots]\r\nBrushParms=347,90,3,0,0\r\n");
    TestHost host(8, 8, 3);
    // A new block is filled from the current style, Dots, so density becomes 90 from its
    // BrushParms.
    ASSERT_EQ(FilterEnsureBlock(&host.rec, kFilterPigmora), 0);
    PigmoraParams* p = PigmoraParamsOf(&host.rec);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->head.filterType, kFilterPigmora);
    EXPECT_EQ(p->head.kind, kParamPigmora);
    EXPECT_STREQ(p->styleName, "Dots");
    EXPECT_EQ(p->density, 90);
    // Loading returns 0 while the file exists. Once the file is deleted and the cache flushed, it
    // returns kResultStyleFailed.
    EXPECT_EQ(PigmoraParamsLoad(&host.rec), 0);
    DeleteFileA(IniPath().c_str());
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, IniPath().c_str());
    EXPECT_EQ(PigmoraParamsLoad(&host.rec), kResultStyleFailed);
    // The block lives in host.rec.parameters as a ParamHandle and is freed here once the checks
    // are done.
    ParamHandleFree(reinterpret_cast<ParamHandle*>(host.rec.parameters));
}

}  // namespace
