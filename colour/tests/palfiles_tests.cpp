// Mixing-area bitmap files on disk, the mixing area's load and save, the file dialogs through
// their seam and the palette file commands (open, new, save, names, the discard question), with
// every message box recorded and answered by the test.
#include "bmp_fixture.h"
#include "palstore_fixture.h"

#include "palfile.h"
#include "palwnd.h"

#include "controls/ctlinit.h"
#include "controls/msgbox.h"
#include "gfx/core/engine.h"
#include "gfx/core/image.h"
#include "gfx/core/pixel.h"
#include "gfx/core/tiles.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace {

// One dialog the code asked for, and what the test answers.
struct DialogAsked {
    // title, initialDir, file and extension are empty strings when the code passed null;
    // firstFilter holds only the first string of the filter list, since it is copied up to the
    // first NUL.
    bool open;
    std::string title, firstFilter, initialDir, file, extension;
    DWORD flags;
    DWORD filterIndex;
};
// ok false answers as Cancel; a filterIndex of 0 leaves the dialog's own index.
struct DialogAnswer {
    bool ok;
    std::string path;
    DWORD filterIndex;
};
std::vector<DialogAsked> g_asked;
// Answers are used in order, one per dialog asked.
std::deque<DialogAnswer> g_answers;

// Every request is recorded, even one with no answer queued; with none queued it returns FALSE
// like a cancelled dialog, so an unexpected dialog cannot pick a file.
BOOL AnswerDialog(OPENFILENAMEA* info, int open)
{
    g_asked.push_back({open != 0, info->lpstrTitle ? info->lpstrTitle : "", info->lpstrFilter ? info->lpstrFilter : "",
                       info->lpstrInitialDir ? info->lpstrInitialDir : "", info->lpstrFile ? info->lpstrFile : "",
                       info->lpstrDefExt ? info->lpstrDefExt : "", info->Flags, info->nFilterIndex});
    if (g_answers.empty()) return FALSE;
    const DialogAnswer a = g_answers.front();
    g_answers.pop_front();
    if (!a.ok) return FALSE;
    // The answer is cut to the buffer length the code gave.
    lstrcpynA(info->lpstrFile, a.path.c_str(), int(info->nMaxFile));
    if (a.filterIndex) info->nFilterIndex = a.filterIndex;
    return TRUE;
}

std::vector<Box> g_boxes;
int g_boxAnswer = IDYES;
// Records every box and answers with g_boxAnswer, which SetUp resets to IDYES.
int WINAPI AnswerBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type)
{
    g_boxes.push_back({owner, text ? text : "", caption ? caption : "", type});
    return g_boxAnswer;
}

// Fails the write after `g_writesLeft` whole writes: the next one writes a byte less.
int g_writesLeft = -1;
// g_writesLeft -1 never fails; 1 lets one write through whole and shortens the next. Once at 0 it
// stays there, so every later write is short too, and TRUE is still returned, leaving the short
// count in written as the only sign.
BOOL WINAPI ShortWrite(HANDLE file, const void* bytes, DWORD count, DWORD* written)
{
    if (g_writesLeft == 0) {
        WriteFile(file, bytes, count ? count - 1 : 0, written, nullptr);
        return TRUE;
    }
    if (g_writesLeft > 0) --g_writesLeft;
    return WriteFile(file, bytes, count, written, nullptr);
}

// A pixel of an RGB image as 0xRRGGBB, y counted from the top row.
uint32_t PixelRgb(GfxImage* image, int x, int yTop)
{
    ColorSpec c;
    // Image rows count from the bottom, so the top row y=0 is row height-1; a failed read returns
    // a value above 0xFFFFFF, which no 24-bit pixel can equal.
    if (!GetPixelColor(&c, image, x, image->height - 1 - yTop)) return 0xDEADBEEF;
    ColorSpec rgb;
    ColorConvert(&rgb, COLOR_MODEL_RGB255, &c);
    // c[2] goes to the top byte and c[0] to the lowest.
    return uint32_t(rgb.c[2]) << 16 | uint32_t(rgb.c[1]) << 8 | rgb.c[0];
}

// An RGB image whose pixels the function gives (x, y from the top).
template <typename F>
GfxImage* RgbImage(int w, int h, F pixel)
{
    GfxImage* image = ImageAlloc(IMAGE_RGB, w, h, 0, 0, STORAGE_ALLOW_TILES, nullptr, nullptr);
    if (!image) return nullptr;
    const int row = int(FixtureRowBytes(w, 24));
    std::vector<uint8_t> rows(size_t(row) * size_t(h), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t v = pixel(x, y);
            // Rows are laid out bottom first, blue byte first, as PixelRgb reads them back: y=0 of
            // a 5-row image goes to row 4 of the buffer.
            uint8_t* p = rows.data() + size_t(h - 1 - y) * size_t(row) + size_t(x) * 3;
            p[0] = uint8_t(v);
            p[1] = uint8_t(v >> 8);
            p[2] = uint8_t(v >> 16);
        }
    ImagePutRect(image, 0, 0, w, h, row, rows.data(), 0);
    return image;
}

std::vector<uint8_t> Rows(GfxImage* image)
{
    // Reads the whole image in the layout RgbImage writes, so two images compare by their bytes.
    std::vector<uint8_t> rows(size_t(FixtureRowBytes(image->width, 24)) * size_t(image->height), 0);
    ImageGetRect(image, 0, 0, image->width, image->height, rows.data());
    return rows;
}

}  // namespace

class PalFilesTest : public PaletteStoreTest {
protected:
    // Clears every record and restores the YES answer so no test sees another's boxes or dialogs,
    // then puts the recording dialog and box seams in place.
    void SetUp() override
    {
        PaletteStoreTest::SetUp();
        ASSERT_EQ(EngineInit(), 1);
        g_asked.clear();
        g_answers.clear();
        g_boxes.clear();
        g_boxAnswer = IDYES;
        g_writesLeft = -1;
        FileDialogSetRunner(AnswerDialog);
        ControlsSetMessageBox(AnswerBox);
    }
    void TearDown() override
    {
        // The paint images are freed and cleared before the store's teardown and before
        // EngineTerm, which runs last.
        for (GfxImage* image : images_) ImageFree(image);
        for (ColourContext* c : made_) {
            if (c->paintAreaImage) ImageFree(c->paintAreaImage);
            if (c->rollupPaintAreaImage) ImageFree(c->rollupPaintAreaImage);
            c->paintAreaImage = c->rollupPaintAreaImage = nullptr;
        }
        FileDialogSetRunner(nullptr);
        BmpSetFileWriter(nullptr);
        PaletteStoreTest::TearDown();
        EngineTerm();
    }
    GfxImage* Keep(GfxImage* image)
    {
        images_.push_back(image);
        return image;
    }
    std::vector<Box> TakeBoxes()
    {
        // Swapping empties the record, so each call returns only the boxes shown since the last
        // one.
        std::vector<Box> b;
        b.swap(g_boxes);
        return b;
    }
    // Clears boxes left from making the context; the rollup's configured file is the name with "r"
    // in front, so "mix.bmp" pairs with "rmix.bmp".
    ColourContext* ContextWithPaintArea(int type, int w, int h, const char* file = "mix.bmp")
    {
        ColourContext* c = Context();
        g_boxes.clear();
        c->paintAreaImage = ImageAlloc(type, w, h, 0, 0, STORAGE_ALLOW_TILES, nullptr, nullptr);
        c->rollupPaintAreaImage = ImageAlloc(type, w, h, 0, 0, STORAGE_ALLOW_TILES, nullptr, nullptr);
        WritePrivateProfileStringA("Configuration", "PaintArea", Custom(file).c_str(), hostIni_.c_str());
        WritePrivateProfileStringA("Configuration", "RollupPaintArea", Custom(std::string("r") + file).c_str(),
                                   hostIni_.c_str());
        return c;
    }
    std::vector<GfxImage*> images_;
};

TEST_F(PalFilesTest, A24BitImageWrittenAndReadBackIsIdentical)
{
    for (int w : {1, 4, 7, 33}) {
        SCOPED_TRACE(w);
        // Widths 1, 4, 7 and 33 give rows that need different padding.
        GfxImage* image = Keep(RgbImage(w, 5, [](int x, int y) { return uint32_t(x * 0x102030 + y * 0x0B0701); }));
        ASSERT_NE(image, nullptr);
        const std::string path = Custom("round.bmp");
        ASSERT_EQ(BmpWrite(nullptr, image, path.c_str()), BMP_OK);
        const std::vector<uint8_t> file = ReadBytes(path);
        // 54 bytes of headers come before the padded rows.
        ASSERT_EQ(file.size(), 54 + FixtureRowBytes(w, 24) * 5);
        // Byte 28 is the info header's bit count, so the file was written at 24 bits.
        EXPECT_EQ(file[28], 24);
        GfxImage* back = nullptr;
        ASSERT_EQ(BmpRead(path.c_str(), &back), BMP_OK);
        Keep(back);
        EXPECT_EQ(back->type, IMAGE_RGB);
        EXPECT_EQ(back->width, w);
        EXPECT_EQ(back->height, 5);
        EXPECT_EQ(Rows(back), Rows(image));
        // The write goes through a temporary file, which must be gone once it succeeds.
        EXPECT_FALSE(Exists(path + ".tmp~"));
    }
}

TEST_F(PalFilesTest, FilesOfEachDepthReadToTheirRgbImage)
{
    struct Case {
        int bits;
        uint32_t header;
        std::vector<uint32_t> pixels;   // 3 x 2, top row first
        std::vector<uint32_t> rgb;
    };
    // Table entries are stored blue first: {10, 20, 30} reads back as 0x1E140A.
    const std::vector<std::array<uint8_t, 3>> table = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {10, 20, 30}};
    const Case cases[] = {
        {1, 40, {1, 0, 1, 0, 0, 1}, {0xFFFFFF, 0, 0xFFFFFF, 0, 0, 0xFFFFFF}},
        {4, 12, {0, 1, 2, 3, 15, 0}, {0xFF0000, 0x00FF00, 0x0000FF, 0x1E140A, 0, 0xFF0000}},
        {8, 40, {3, 2, 1, 0, 200, 1}, {0x1E140A, 0x0000FF, 0x00FF00, 0xFF0000, 0, 0x00FF00}},
        {24, 40, {0x123456, 0x654321, 0, 0xFFFFFF, 0x800080, 0x010203}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        BmpSpec s;
        s.bits = c.bits;
        s.headerSize = c.header;
        s.width = 3;
        s.height = 2;
        s.xPerMetre = 2835;
        s.yPerMetre = 3780;
        if (c.bits == 1) s.table = {{0, 0, 0}, {255, 255, 255}};
        if (c.bits == 4 || c.bits == 8) {
            s.table = table;
            // The 40-byte header says four colours are used; the 12-byte core header has no such
            // field.
            s.coloursUsed = c.header == 40 ? 4 : 0;
            // The table is padded with zero entries, so the 4-bit index 15 reads as black.
            if (c.header == 12) s.table.resize(size_t(1) << c.bits);   // a core header has the full table
        }
        s.pixels = c.pixels;
        const std::string path = Custom("depth.bmp");
        WriteBytes(path, MakeBmp(s));
        GfxImage* image = nullptr;
        ASSERT_EQ(BmpRead(path.c_str(), &image), BMP_OK);
        Keep(image);
        EXPECT_EQ(image->type, IMAGE_RGB);
        if (c.header == 40) {
            // Pixels per metre are kept multiplied by 1000.
            EXPECT_EQ(image->xResolution, 2835000);
            EXPECT_EQ(image->yResolution, 3780000);
        }
        const std::vector<uint32_t>& want = c.rgb.empty() ? c.pixels : c.rgb;
        // The 8-bit index 200 lies past the four-entry table and reads as black.
        for (int i = 0; i < 6; ++i) EXPECT_EQ(PixelRgb(image, i % 3, i / 3), want[size_t(i)]) << i;
    }
}

TEST_F(PalFilesTest, ReadErrorsGiveTheirCodesAndNoImage)
{
    BmpSpec good;
    good.width = 4;
    good.height = 3;
    good.pixels.assign(12, 0x808080);
    BmpSpec rle = good;
    rle.bits = 8;
    rle.compression = 1;
    rle.table = {{0, 0, 0}};
    rle.coloursUsed = 1;
    std::vector<uint8_t> shortData = MakeBmp(good);
    shortData.resize(shortData.size() - 5);
    BmpSpec huge;
    huge.bits = 8;
    huge.width = huge.height = 100000;
    huge.table.assign(25, {1, 2, 3});
    huge.coloursUsed = 25;
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int code;
    };
    const Case cases[] = {{"RLE", MakeBmp(rle), BMP_INVALID},
                          {"short pixel data", shortData, BMP_READ_ERROR},
                          {"100000 x 100000 declared in 154 bytes", MakeBmp(huge), BMP_READ_ERROR},
                          {"not a bitmap", {'G', 'I', 'F', '8'}, BMP_INVALID}};
    for (const Case& c : cases) {
        WriteBytes(Custom("bad.bmp"), c.bytes);
        // A non-null start value shows that each failure sets the image back to null.
        GfxImage* image = reinterpret_cast<GfxImage*>(1);
        EXPECT_EQ(BmpRead(Custom("bad.bmp").c_str(), &image), c.code) << c.name;
        EXPECT_EQ(image, nullptr) << c.name;
    }
    GfxImage* image = nullptr;
    EXPECT_EQ(BmpRead(Custom("missing.bmp").c_str(), &image), BMP_OPEN_ERROR);
    EXPECT_EQ(image, nullptr);
}

TEST_F(PalFilesTest, AShortWriteGivesThreeAndKeepsTheOldFile)
{
    GfxImage* image = Keep(RgbImage(300, 400, [](int x, int y) { return uint32_t(x ^ y); }));
    const std::string path = Custom("kept.bmp");
    WriteBytes(path, {'o', 'l', 'd'});
    BmpSetFileWriter(ShortWrite);
    // With ShortWrite, 0 shortens the headers, 1 the first chunk and 2 a later one.
    for (int whole : {0, 1, 2}) {   // the headers, the first chunk, a later chunk
        g_writesLeft = whole;
        // A failed write reports BMP_READ_ERROR, and the old file and no temporary file remain.
        EXPECT_EQ(BmpWrite(nullptr, image, path.c_str()), BMP_READ_ERROR) << whole;
        EXPECT_EQ(ReadBytes(path), (std::vector<uint8_t>{'o', 'l', 'd'})) << whole;
        EXPECT_FALSE(Exists(path + ".tmp~")) << whole;
    }
    g_writesLeft = -1;
    EXPECT_EQ(BmpWrite(nullptr, image, path.c_str()), BMP_OK);
    // 300 pixels of 3 bytes make 900-byte rows that need no padding.
    EXPECT_EQ(ReadBytes(path).size(), 54 + 900u * 400u);
    EXPECT_EQ(BmpWrite(nullptr, image, (Custom("no such folder") + "\\x.bmp").c_str()), BMP_READ_ERROR);
    GfxImage* cmyk = Keep(ImageAlloc(IMAGE_CMYK, 2, 2, 0, 0, STORAGE_ALLOW_TILES, nullptr, nullptr));
    // Only RGB images are written; a CMYK image is refused as invalid.
    EXPECT_EQ(BmpWrite(nullptr, cmyk, path.c_str()), BMP_INVALID);
}

TEST_F(PalFilesTest, FileMessagesByCode)
{
    const std::pair<int, const char*> cases[] = {
        {2, "C:\\m.bmp is not a valid mixing area file.\r\nOnly 1, 4, 8, and 24 bit non-compressed .BMP files are "
            "supported."},
        {3, "Error reading file C:\\m.bmp."},
        {4, "Error opening file C:\\m.bmp."},
        {5, "Error - low memory."},
        {6, "C:\\m.bmp is not a valid palette filename."},
    };
    for (const auto& c : cases) {
        // Each known code shows one exclamation box that names the file.
        FileMessage(nullptr, "C:\\m.bmp", c.first);
        const std::vector<Box> boxes = TakeBoxes();
        ASSERT_EQ(boxes.size(), 1u) << c.first;
        EXPECT_EQ(boxes[0].text, c.second);
        EXPECT_EQ(boxes[0].caption, "Quendal Color Manager");
        EXPECT_EQ(boxes[0].type & MB_ICONMASK, UINT(MB_ICONEXCLAMATION));
    }
    // Codes outside 2 to 6 show nothing.
    for (int code : {0, 1, 7, -1}) FileMessage(nullptr, "C:\\m.bmp", code);
    EXPECT_TRUE(TakeBoxes().empty());
}

TEST_F(PalFilesTest, MixingAreaSourceRectangles)
{
    struct Case {
        int w, h, tw, th, ow, oh;
    };
    // The source rectangle is the largest top-left area with the target's proportions: 300x100
    // into 2:1 keeps the height 100 and gives width 200; 150x100 keeps width 150 and gives height
    // 75; 1x1000 into 1000:1 would give height 0.001, raised to 1.
    const Case cases[] = {
        {300, 100, 400, 200, 200, 100},   // wide bitmap: its whole height
        {150, 100, 400, 200, 150, 75},    // its whole width
        {400, 200, 400, 200, 400, 200},   // the same proportions
        {10, 30, 40, 20, 10, 5},
        {1, 1000, 1000, 1, 1, 1},         // never below one pixel
    };
    for (const Case& c : cases) {
        int w = 0, h = 0;
        ASSERT_EQ(MixingAreaSourceRect(c.w, c.h, c.tw, c.th, &w, &h), 1);
        EXPECT_EQ(w, c.ow) << c.w << "x" << c.h;
        EXPECT_EQ(h, c.oh) << c.w << "x" << c.h;
        EXPECT_LE(w, c.w);
        EXPECT_LE(h, c.h);
    }
    int w, h;
    // A zero width gives 0 and no rectangle.
    EXPECT_EQ(MixingAreaSourceRect(0, 10, 10, 10, &w, &h), 0);
}

TEST_F(PalFilesTest, LoadingScalesTheTopLeftPartUpright)
{
    ColourContext* c = ContextWithPaintArea(IMAGE_RGB, 40, 20);
    // 30 x 10: the left 20 columns are taken (red over yellow), the rest is blue.
    BmpSpec s;
    s.width = 30;
    s.height = 10;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 30; ++x) s.pixels.push_back(x >= 20 ? 0x0000FF : y < 5 ? 0xFF0000 : 0xFFFF00);
    WriteBytes(Custom("mix.bmp"), MakeBmp(s));
    // 30x10 into 40x20 takes the left 20x10 and doubles it: source row 4, still red, fills target
    // rows 8 and 9, and the blue columns from x=20 never reach the target.
    ASSERT_EQ(MixingAreaLoad(c, owner_.hwnd(), 0), 1);
    GfxImage* t = c->paintAreaImage;
    for (int x : {0, 20, 39}) {
        EXPECT_EQ(PixelRgb(t, x, 0), 0xFF0000u) << x;
        EXPECT_EQ(PixelRgb(t, x, 9), 0xFF0000u) << x;
        EXPECT_EQ(PixelRgb(t, x, 10), 0xFFFF00u) << x;
        EXPECT_EQ(PixelRgb(t, x, 19), 0xFFFF00u) << x;
    }
    // A tall bitmap: its top rows of the target's proportions (10 x 5 of 10 x 30).
    BmpSpec tall;
    tall.width = 10;
    tall.height = 30;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 10; ++x) tall.pixels.push_back(y < 5 ? 0x00FF00 : 0);
    WriteBytes(Custom("rmix.bmp"), MakeBmp(tall));
    // 10x30 into 40x20 takes the top 10x5, all green, so every target row is green.
    ASSERT_EQ(MixingAreaLoadRollup(c, owner_.hwnd(), 0), 1);
    for (int y : {0, 10, 19}) EXPECT_EQ(PixelRgb(c->rollupPaintAreaImage, 25, y), 0x00FF00u) << y;
    EXPECT_TRUE(TakeBoxes().empty());
    // Loads that are not asked for show no dialog and no box.
    EXPECT_TRUE(g_asked.empty());
}

TEST_F(PalFilesTest, LoadFailuresWhitenQuietlyOrReportWhenAsked)
{
    ColourContext* c = ContextWithPaintArea(IMAGE_RGB, 8, 6, "absent.bmp");
    ImageFillValue(c->paintAreaImage, 0);
    // A missing file, not asked for, gives 0 and whitens the RGB canvas without a box.
    EXPECT_EQ(MixingAreaLoad(c, owner_.hwnd(), 0), 0);
    EXPECT_EQ(PixelRgb(c->paintAreaImage, 3, 3), 0xFFFFFFu);
    EXPECT_TRUE(TakeBoxes().empty());

    // A CMYK image is whitened with 0.
    ColourContext* k = ContextWithPaintArea(IMAGE_CMYK, 8, 6, "absent.bmp");
    ImageFillValue(k->paintAreaImage, 255);
    EXPECT_EQ(MixingAreaLoad(k, owner_.hwnd(), 0), 0);
    // Channels 0 and 3 of a CMYK pixel are checked to be 0.
    EXPECT_EQ(ImagePixelAddress(k->paintAreaImage, 2, 2)[0], 0);
    EXPECT_EQ(ImagePixelAddress(k->paintAreaImage, 2, 2)[3], 0);

    // Asked: the dialog starts at the configured file; an RLE file is reported with code 2.
    BmpSpec rle;
    rle.bits = 8;
    rle.compression = 2;
    rle.table = {{0, 0, 0}};
    rle.coloursUsed = 1;
    WriteBytes(Custom("rle.bmp"), MakeBmp(rle));
    ImageFillValue(c->paintAreaImage, 0);
    g_answers.push_back({true, Custom("rle.bmp"), 1});
    EXPECT_EQ(MixingAreaLoad(c, owner_.hwnd(), 1), 0);
    ASSERT_EQ(g_asked.size(), 1u);
    EXPECT_TRUE(g_asked[0].open);
    EXPECT_EQ(g_asked[0].title, "Load Mixing Area File");
    EXPECT_EQ(g_asked[0].firstFilter, "BMP File (*.bmp)");
    EXPECT_EQ(g_asked[0].extension, "bmp");
    // The dialog starts at the configured file's name without its folder.
    EXPECT_EQ(g_asked[0].file, "absent.bmp");
    std::vector<Box> boxes = TakeBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text.find(Custom("rle.bmp") + " is not a valid mixing area file."), 0u);
    // When the user chose the file, a failed load leaves the canvas as it was instead of whitening
    // it.
    EXPECT_EQ(PixelRgb(c->paintAreaImage, 3, 3), 0u);   // left alone when asked
    // Cancel: nothing shown, nothing changed.
    g_answers.push_back({false, "", 0});
    EXPECT_EQ(MixingAreaLoad(c, owner_.hwnd(), 1), 0);
    EXPECT_TRUE(TakeBoxes().empty());
}

TEST_F(PalFilesTest, SavingWritesTheMixingAreaAs24Bits)
{
    ColourContext* c = ContextWithPaintArea(IMAGE_RGB, 12, 7, "saved.bmp");
    const ColorSpec teal = ColorMakeRGB(0, 128, 128);
    ImageFillColor(c->paintAreaImage, &teal);
    // A save that is not asked for writes to the configured file; the file read back holds the
    // canvas's bytes.
    EXPECT_EQ(MixingAreaSave(c, owner_.hwnd(), 0), 0);
    GfxImage* back = nullptr;
    ASSERT_EQ(BmpRead(Custom("saved.bmp").c_str(), &back), BMP_OK);
    Keep(back);
    EXPECT_EQ(Rows(back), Rows(c->paintAreaImage));

    // A CMYK canvas is converted first; asked for, the chosen name is written.
    ColourContext* k = ContextWithPaintArea(IMAGE_CMYK, 5, 4, "saved.bmp");
    ImageFillValue(k->paintAreaImage, 0);
    g_answers.push_back({true, Custom("asked.bmp"), 1});
    MixingAreaSave(k, owner_.hwnd(), 1);
    ASSERT_EQ(g_asked.size(), 1u);
    EXPECT_FALSE(g_asked[0].open);
    EXPECT_EQ(g_asked[0].title, "Save Mixing Area File As");
    ASSERT_EQ(BmpRead(Custom("asked.bmp").c_str(), &back), BMP_OK);
    Keep(back);
    EXPECT_EQ(back->width, 5);
    // A CMYK canvas of zeros is converted and saved as white.
    EXPECT_EQ(PixelRgb(back, 2, 2), 0xFFFFFFu);
    // Cancelled: nothing written; no image: nothing done.
    g_answers.push_back({false, "", 0});
    MixingAreaSave(k, owner_.hwnd(), 1);
    EXPECT_EQ(MixingAreaSave(nullptr, owner_.hwnd(), 1), 0);
    // The cancelled save did ask; the null context returned before any dialog, so only two were
    // asked in all.
    EXPECT_EQ(g_asked.size(), 2u);
    EXPECT_TRUE(TakeBoxes().empty());
}

TEST_F(PalFilesTest, ASaveTheUserAskedForSaysWhenItFailed)
{
    // Into a folder that is not there, and a write that comes up short: asked for, the failure is
    // shown with its code; the save when the dialog closes stays silent.
    ColourContext* c = ContextWithPaintArea(IMAGE_CMYK, 6, 5, "no such folder\\mix.bmp");
    ImageFillValue(c->paintAreaImage, 0);
    const std::string away = Custom("no such folder") + "\\asked.bmp";
    g_answers.push_back({true, away, 1});
    EXPECT_EQ(MixingAreaSave(c, owner_.hwnd(), 1), 0);
    std::vector<Box> boxes = TakeBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Error reading file " + away + ".");
    EXPECT_EQ(boxes[0].caption, "Quendal Color Manager");
    EXPECT_EQ(boxes[0].owner, owner_.hwnd());
    // The save that is not asked for fails on the same missing folder without a box.
    EXPECT_EQ(MixingAreaSave(c, owner_.hwnd(), 0), 0);
    EXPECT_TRUE(TakeBoxes().empty());

    const std::string kept = Custom("kept.bmp");
    WriteBytes(kept, {'o', 'l', 'd'});
    BmpSetFileWriter(ShortWrite);
    // The headers are written whole and the first chunk comes up short.
    g_writesLeft = 1;
    g_answers.push_back({true, kept, 1});
    MixingAreaSave(c, owner_.hwnd(), 1);
    boxes = TakeBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Error reading file " + kept + ".");
    EXPECT_EQ(ReadBytes(kept), (std::vector<uint8_t>{'o', 'l', 'd'}));
    EXPECT_FALSE(Exists(kept + ".tmp~"));
}

TEST_F(PalFilesTest, FileDialogSplitsThePathAndSetsItsFlags)
{
    const std::string folder = Custom("");
    char path[MAX_PATH];
    int filter = 3;
    g_answers.push_back({true, "C:\\a\\b.pal", 2});
    ASSERT_EQ(FileDialogOfKind(FILE_DIALOG_OPEN_PALETTE, "C:\\here\\name.cpl", nullptr, 1, 1, "D:\\default", path,
                               &filter),
              1);
    EXPECT_STREQ(path, "C:\\a\\b.pal");
    EXPECT_EQ(filter, 2);
    ASSERT_EQ(g_asked.size(), 1u);
    EXPECT_EQ(g_asked[0].initialDir, "C:\\here\\");
    EXPECT_EQ(g_asked[0].file, "name.cpl");
    EXPECT_EQ(g_asked[0].filterIndex, 3u);
    EXPECT_EQ(g_asked[0].title, "Open Palette");
    EXPECT_EQ(g_asked[0].firstFilter, "Custom palette  (*.cpl)");
    const DWORD always = OFN_NONETWORKBUTTON | OFN_PATHMUSTEXIST | OFN_ENABLEHOOK | OFN_HIDEREADONLY |
                         OFN_OVERWRITEPROMPT;
    // OFN_EXPLORER is added only for the newer shell, and the open kind adds OFN_FILEMUSTEXIST.
    EXPECT_EQ(g_asked[0].flags, always | OFN_FILEMUSTEXIST | (IsNewShell() ? OFN_EXPLORER : 0));

    // No folder: the default; no keep-name: an empty name; a save dialog needs no existing file.
    g_answers.push_back({false, "", 0});
    EXPECT_EQ(FileDialogOfKind(FILE_DIALOG_SAVE_PALETTE, "name.cpl", nullptr, 0, 0, "D:\\default", path, nullptr), 0);
    ASSERT_EQ(g_asked.size(), 2u);
    EXPECT_EQ(g_asked[1].initialDir, "D:\\default");
    EXPECT_EQ(g_asked[1].file, "");
    EXPECT_EQ(g_asked[1].flags, always | (IsNewShell() ? OFN_EXPLORER : 0));

    // The five kinds.
    const char* titles[] = {"Open Palette", "Save Palette As", "Load Mixing Area File", "Save Mixing Area File As",
                            "New Palette"};
    const char* extensions[] = {"cpl", "cpl", "bmp", "bmp", "cpl"};
    for (int kind = 1; kind <= 5; ++kind) {
        const char *title, *f, *e;
        ASSERT_EQ(FileDialogSetup(kind, &title, &f, &e), 1);
        EXPECT_STREQ(title, titles[kind - 1]);
        EXPECT_STREQ(e, extensions[kind - 1]);
    }
    const char *t, *f, *e;
    ASSERT_EQ(FileDialogSetup(1, &t, &f, &e), 1);
    std::vector<std::string> parts;
    // The filter list is NUL-separated strings ended by an empty one, walked until that empty
    // string.
    for (const char* p = f; *p; p += strlen(p) + 1) parts.push_back(p);
    EXPECT_EQ(parts, (std::vector<std::string>{"Custom palette  (*.cpl)", "*.cpl", "Spot palette  (*.ipl)", "*.ipl",
                                               "Process palette  (*.pal)", "*.pal"}));
    // Kinds outside 1 to 5 are refused.
    EXPECT_EQ(FileDialogSetup(6, &t, &f, &e), 0);
}

TEST_F(PalFilesTest, SavingAPaletteChecksTheExtension)
{
    ColourContext* c = Context();
    g_boxes.clear();
    ASSERT_EQ(PaletteAppend(c, &(const ColorSpec&)Cmyk(5, 6, 7, 8), "second"), 1);
    ASSERT_EQ(c->custom.modified, 1);
    // A .cpl path and no save-as: saved without asking.
    EXPECT_EQ(PaletteSaveDialog(c, owner_.hwnd(), 0), 1);
    EXPECT_TRUE(g_asked.empty());
    EXPECT_EQ(c->custom.modified, 0);

    struct Case {
        const char* name;
        int result;
    };
    // The extension is compared without case, so "NEW.CPL" and "y.Cpl" pass, while "x.cpl.bak" and
    // "plain" are refused.
    const Case cases[] = {{"NEW.CPL", 1}, {"x.cpl.bak", 0}, {"plain", 0}, {"y.Cpl", 1}};
    for (const Case& k : cases) {
        const std::string before = c->custom.path;
        g_answers.push_back({true, Custom(k.name), 1});
        EXPECT_EQ(PaletteSaveDialog(c, owner_.hwnd(), 1), k.result) << k.name;
        const std::vector<Box> boxes = TakeBoxes();
        if (k.result) {
            EXPECT_EQ(c->custom.path, Custom(k.name));
            EXPECT_TRUE(Exists(Custom(k.name))) << k.name;
            EXPECT_TRUE(boxes.empty());
        } else {
            // A refused name leaves the path as it was, shows code 6 and writes no file.
            EXPECT_EQ(c->custom.path, before);
            ASSERT_EQ(boxes.size(), 1u) << k.name;
            EXPECT_EQ(boxes[0].text, Custom(k.name) + " is not a valid palette filename.");
            EXPECT_FALSE(Exists(Custom(k.name))) << k.name;
        }
    }
    EXPECT_EQ(g_asked.back().title, "Save Palette As");
    EXPECT_EQ(g_asked.back().initialDir, Custom(""));
    // The last case's dialog starts at the name of the last accepted save.
    EXPECT_EQ(g_asked.back().file, "NEW.CPL");   // the name the palette had when asked
    g_answers.push_back({false, "", 0});
    EXPECT_EQ(PaletteSaveDialog(c, owner_.hwnd(), 1), 0);
}

TEST_F(PalFilesTest, OpeningAPaletteAsksAboutChangesAndReadsItsKind)
{
    WriteBytes(Custom("other.cpl"), CurrentCpl({{Cmyk(9, 9, 9, 9), "a"}, {Cmyk(1, 1, 1, 1), "b"}}));
    WriteBytes(Custom("junk.cpl"), {'n', 'o'});
    ColourContext* c = Context();
    g_boxes.clear();
    // Called once to discard earlier announcements, so the count below holds only this open.
    Announcements();

    // kind -1 starts at the process palettes; filter 1 opens a .cpl.
    int kind = -1;
    g_answers.push_back({true, Custom("other.cpl"), 1});
    // kind -1 opens the dialog at filter index 3; the answer's filter 1 reads the file as a .cpl
    // and sets kind to match.
    EXPECT_EQ(PaletteOpenDialog(c, owner_.hwnd(), &kind, 0, 0), 1);
    EXPECT_EQ(kind, PALETTE_KIND_CPL);
    ASSERT_EQ(g_asked.size(), 1u);
    EXPECT_EQ(g_asked[0].filterIndex, 3u);
    EXPECT_EQ(g_asked[0].initialDir, Custom(""));
    EXPECT_EQ(PaletteCount(c, 5), 2);
    EXPECT_EQ(Announcements(), 1);
    EXPECT_TRUE(TakeBoxes().empty());

    // Modified: the question first; No stops there.
    c->custom.modified = 1;
    g_boxAnswer = IDNO;
    // Answering No to the question stops before any dialog, so only the first dialog was ever
    // asked.
    EXPECT_EQ(PaletteOpenDialog(c, owner_.hwnd(), &kind, 0, 0), 0);
    std::vector<Box> boxes = TakeBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "You have not saved the changes to " + Custom("other.cpl") +
                                 ".  Opening a new palette will discard these changes.\r\n\r\nDo you wish to "
                                 "continue opening a new palette?");
    EXPECT_EQ(boxes[0].caption, "Quendal Color Manager");
    EXPECT_EQ(boxes[0].type, UINT(MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION));
    EXPECT_EQ(g_asked.size(), 1u);

    // A file that is not of its kind: code 6, the palette unchanged.
    g_boxAnswer = IDYES;
    g_answers.push_back({true, Custom("junk.cpl"), 1});
    EXPECT_EQ(PaletteOpenDialog(c, owner_.hwnd(), &kind, 1, 0), 0);
    boxes = TakeBoxes();
    // The palette is still marked modified, so the question comes first, answered Yes, then the
    // code 6 box for the file that is not a palette.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].text, Custom("junk.cpl") + " is not a valid palette filename.");
    // The failed open leaves the two entries already loaded.
    EXPECT_EQ(PaletteCount(c, 5), 2);
}

TEST_F(PalFilesTest, ANewPaletteIsNamedAndStartsEmpty)
{
    ColourContext* c = Context();
    g_boxes.clear();
    c->custom.modified = 1;
    g_answers.push_back({true, Custom("fresh.cpl"), 1});
    int kind = 0;
    // A new palette asks with its own question, opens with an empty file name, takes the chosen
    // path and starts with no entries.
    EXPECT_EQ(PaletteOpenDialog(c, owner_.hwnd(), &kind, 0, 1), 1);
    const std::vector<Box> boxes = TakeBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("Creating a new palette will discard these changes."), std::string::npos);
    ASSERT_EQ(g_asked.size(), 1u);
    EXPECT_EQ(g_asked[0].title, "New Palette");
    EXPECT_EQ(g_asked[0].file, "");
    EXPECT_STREQ(c->custom.path, Custom("fresh.cpl").c_str());
    EXPECT_EQ(PaletteCount(c, 5), 0);
    bool gotNew = false;
    int changed = 0;
    for (const OwnerMessage& m : owner_.Take()) {
        // One PALETTE_MSG_NEW with both parameters 0 and exactly one PALETTE_MSG_CHANGED are
        // expected.
        if (m.message == PALETTE_MSG_NEW) gotNew = m.wParam == 0 && m.lParam == 0;
        if (m.message == PALETTE_MSG_CHANGED) ++changed;
    }
    EXPECT_TRUE(gotNew);
    EXPECT_EQ(changed, 1);

    // The name dialog keeps a .cpl name unless forced; a name of another kind is refused.
    char path[MAX_PATH];
    // Not forced, a path that already ends in .cpl is returned without a dialog.
    ASSERT_EQ(PaletteNameDialog(c, owner_.hwnd(), 0, path), 1);
    EXPECT_STREQ(path, Custom("fresh.cpl").c_str());
    EXPECT_EQ(g_asked.size(), 1u);
    g_answers.push_back({true, Custom("fresh.pal"), 1});
    // Forced, the dialog is shown, and an answer ending in .pal is refused with one box.
    EXPECT_EQ(PaletteNameDialog(c, owner_.hwnd(), 1, path), 0);
    ASSERT_EQ(TakeBoxes().size(), 1u);
    // A palette path without an extension is reported before the dialog.
    lstrcpynA(c->custom.path, Custom("noext").c_str(), sizeof c->custom.path);
    g_answers.push_back({true, Custom("named.cpl"), 1});
    // The path without an extension is reported first, then the dialog supplies the name.
    ASSERT_EQ(PaletteNameDialog(c, owner_.hwnd(), 0, path), 1);
    EXPECT_STREQ(path, Custom("named.cpl").c_str());
    const std::vector<Box> named = TakeBoxes();
    ASSERT_EQ(named.size(), 1u);
    EXPECT_EQ(named[0].text, Custom("noext") + " is not a valid palette filename.");
}
