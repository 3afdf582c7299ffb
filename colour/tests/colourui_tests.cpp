// The colour user interface's start and stop: the use count and the colour window classes, the
// controls library, the number box class and the engine between the first open and the last
// close; what each context gets (display object, drawing context, mixing-area images).
#include "palstore_fixture.h"
#include "bmp_fixture.h"

#include "clrctrl.h"
#include "clrdrop.h"
#include "clrpalbar.h"
#include "clrscreen.h"
#include "clrstrip.h"
#include "clrui.h"
#include "palfile.h"

#include "controls/config.h"
#include "controls/ctlinit.h"
#include "controls/dropgrid.h"
#include "controls/numbox.h"
#include "gfx/core/engine.h"
#include "gfx/core/image.h"
#include "gfx/core/tiles.h"
#include "gfx/display/display.h"
#include "platform/heap/qheap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Returned as the dialog base units; SetUp packs them with MAKELONG, width in the low word and
// height in the high word.
LONG g_units = 0;
// Installed by SetUp through ColorUiSetBaseUnitsSource; it reads g_units on each call, so a test
// can change g_units before an open.
LONG Units() { return g_units; }

// The pixel at (x, y) of an RGB image as 0xRRGGBB.
uint32_t PixelRgb(GfxImage* image, int x, int y)
{
    // ImageGetRect writes the bytes in blue, green, red order: byte 2 goes to the top of the
    // result, so a stored FF 00 00 in bytes 2, 1, 0 reads as 0xFF0000.
    uint8_t bgr[4] = {};
    ImageGetRect(image, x, y, 1, 1, bgr);
    return uint32_t(bgr[2]) << 16 | uint32_t(bgr[1]) << 8 | bgr[0];
}

// Only classes registered under the controls resource instance count; GetClassInfoA returns
// nonzero when it finds one.
bool Registered(const char* name)
{
    WNDCLASSA wc;
    return GetClassInfoA(ControlsResourceInstance(), name, &wc) != 0;
}

// The tests compare this count with a baseline taken before their opens, because the base fixture
// may already hold the engine.
int EngineUsers() { return GfxGlobalsGet()->engineRefCount; }

}  // namespace

// Installs fixed base units and records every context opened through Open, so that TearDown closes
// any context a test leaves open.
class ColourUiTest : public PaletteStoreTest {
protected:
    void SetUp() override
    {
        PaletteStoreTest::SetUp();
        // 8 wide and 16 high; the mixing-area sizes checked below are the ones expected for these
        // units.
        g_units = MAKELONG(8, 16);
        ColorUiSetBaseUnitsSource(Units);
    }
    void TearDown() override
    {
        // Closing what is left brings the use count back to zero before the next test; contexts
        // closed through Close are already gone from the list.
        for (ColourContext* c : opened_) ColorUiClose(c);
        opened_.clear();
        ColorUiSetBaseUnitsSource(nullptr);
        PaletteStoreTest::TearDown();
    }
    // Another procedure holds the colour control's class name, so that registering it fails, until
    // FreeTheColourControlsName.
    void HoldTheColourControlsName()
    {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = ControlsResourceInstance();
        wc.lpszClassName = COLORCTRL_CLASS_NAME;
        // An ASSERT in a void helper only leaves the helper, so callers wrap it in
        // ASSERT_NO_FATAL_FAILURE to stop the test as well.
        ASSERT_NE(RegisterClassA(&wc), 0);
    }
    // After this, the colour control's own registration can succeed again.
    void FreeTheColourControlsName() { UnregisterClassA(COLORCTRL_CLASS_NAME, ControlsResourceInstance()); }
    ColourContext* Open(GfxDisplay* display = nullptr)
    {
        // Passes the host ini, no owner window, the value 5 and the optional display; only a
        // non-null result is tracked.
        ColourContext* c = ColorUiOpen(hostIni_.c_str(), nullptr, 5, display);
        if (c) opened_.push_back(c);
        return c;
    }
    void Close(ColourContext* c)
    {
        // The entry is dropped before the close, so TearDown does not close the same context a
        // second time.
        for (size_t i = 0; i < opened_.size(); ++i)
            if (opened_[i] == c) opened_.erase(opened_.begin() + long(i));
        ColorUiClose(c);
    }
    // The contexts opened through Open and not yet closed through Close.
    std::vector<ColourContext*> opened_;
};

TEST_F(ColourUiTest, TheFirstOpenStartsAndTheLastCloseStops)
{
    int count = 0;
    // The table of window classes that the colour UI registers, with its length in count.
    const ColorUiClass* classes = ColorUiClasses(&count);
    ASSERT_GE(count, 3);
    // Baselines, because only the change made by the colour UI is checked, not the absolute
    // counts.
    const int engine = EngineUsers(), controls = ControlsUseCount();
    ASSERT_EQ(ColorUiUseCount(), 0);
    ColourContext* a = Open();
    ColourContext* b = Open();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Two users, but the engine and the controls library go up by one only: they start at the
    // first open alone.
    EXPECT_EQ(ColorUiUseCount(), 2);
    EXPECT_EQ(EngineUsers(), engine + 1);
    EXPECT_EQ(ControlsUseCount(), controls + 1);
    // The drag cursor exists while any context is open.
    EXPECT_NE(ColorUiDragCursor(), nullptr);
    for (int i = 0; i < count; ++i) EXPECT_TRUE(Registered(classes[i].name)) << classes[i].name;
    EXPECT_TRUE(Registered(NUMBOX_CLASS_NAME));

    Close(a);
    // One context is still open, so the classes and the engine stay.
    EXPECT_EQ(ColorUiUseCount(), 1);
    for (int i = 0; i < count; ++i) EXPECT_TRUE(Registered(classes[i].name)) << classes[i].name;
    EXPECT_EQ(EngineUsers(), engine + 1);

    // Null is no user.
    ColorUiClose(nullptr);
    EXPECT_EQ(ColorUiUseCount(), 1);

    Close(b);
    // The last close unregisters every class and the number box class, and gives back the engine,
    // the controls library and the drag cursor.
    EXPECT_EQ(ColorUiUseCount(), 0);
    for (int i = 0; i < count; ++i) EXPECT_FALSE(Registered(classes[i].name)) << classes[i].name;
    EXPECT_FALSE(Registered(NUMBOX_CLASS_NAME));
    EXPECT_EQ(EngineUsers(), engine);
    EXPECT_EQ(ControlsUseCount(), controls);
    EXPECT_EQ(ColorUiDragCursor(), nullptr);
    // A null close at zero users leaves the count at zero.
    ColorUiClose(nullptr);
    EXPECT_EQ(ColorUiUseCount(), 0);
}

TEST_F(ColourUiTest, AContextGetsItsDisplayDrawingContextAndImages)
{
    ColourContext* c = Open();
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->display, nullptr);
    // The swatch images are made only when a drop-down cell is drawn, so a fresh context has none
    // and an empty swatch rectangle.
    EXPECT_NE(c->swatchContext, nullptr);
    EXPECT_EQ(c->swatchRgb, nullptr);
    EXPECT_EQ(c->swatchCmyk, nullptr);
    EXPECT_EQ(c->swatchLab, nullptr);
    for (int side : c->swatchRect) EXPECT_EQ(side, 0);
    // Dialog base units of 8 x 16.
    ASSERT_NE(c->paintAreaImage, nullptr);
    ASSERT_NE(c->rollupPaintAreaImage, nullptr);
    EXPECT_EQ(c->paintAreaImage->type, IMAGE_RGB);
    // These sizes follow from the 8 x 16 base units installed by SetUp.
    EXPECT_EQ(c->paintAreaImage->width, 180);
    EXPECT_EQ(c->paintAreaImage->height, 122);
    EXPECT_EQ(c->rollupPaintAreaImage->type, IMAGE_RGB);
    EXPECT_EQ(c->rollupPaintAreaImage->width, 148);
    EXPECT_EQ(c->rollupPaintAreaImage->height, 144);
    // Without bitmaps both are white.
    for (GfxImage* image : {c->paintAreaImage, c->rollupPaintAreaImage}) {
        EXPECT_EQ(PixelRgb(image, 0, 0), 0xFFFFFFu);
        EXPECT_EQ(PixelRgb(image, image->width - 1, image->height - 1), 0xFFFFFFu);
    }
    // A pointer comparison: the path is the context's own custom.path buffer.
    EXPECT_EQ(ColorUiGetPalettePath(c), c->custom.path);
    EXPECT_STREQ(ColorUiGetPalettePath(c), Custom("velloran.cpl").c_str());
    // A null context gives a null path.
    EXPECT_EQ(ColorUiGetPalettePath(nullptr), nullptr);
}

TEST_F(ColourUiTest, TheOwnScalingFlagsComeFromTheConfiguration)
{
    struct Case {
        const char* stretch;
        const char* shrink;
    } const cases[] = {{"0", "1"}, {"1", "0"}};
    for (const Case& k : cases) {
        SetIni("Config", "CPUForBitmapDisplayStretch", k.stretch);
        SetIni("Config", "CPUForBitmapDisplayShrink", k.shrink);
        // Config is closed after the writes, so the open that follows starts from the values just
        // written.
        ConfigClose();
        ColourContext* c = Open();
        ASSERT_NE(c, nullptr);
        // The first character of "0" or "1" minus '0' gives the expected 0 or 1.
        EXPECT_EQ(DisplayGetCpuStretch(c->display), k.stretch[0] - '0') << k.stretch;
        EXPECT_EQ(DisplayGetCpuShrink(c->display), k.shrink[0] - '0') << k.shrink;
        Close(c);
    }
}

TEST_F(ColourUiTest, AnAdoptedDisplayIsFreedWithTheContext)
{
    // One context open around the test keeps the classes and the engine, whose blocks stay.
    ASSERT_NE(Open(), nullptr);
    // Counted after the first open, so the blocks of the classes and the engine are in the
    // baseline and only the second context's blocks must go.
    const size_t blocks = QHeapLiveBlocks();
    // The display is made by the test and handed to the open.
    GfxDisplay* display = DisplayCreate();
    ASSERT_NE(display, nullptr);
    ColourContext* c = Open(display);
    ASSERT_NE(c, nullptr);
    // The context keeps the given display rather than making its own.
    EXPECT_EQ(c->display, display);
    Close(c);
    // Back to the baseline, so the close also freed the adopted display.
    EXPECT_EQ(QHeapLiveBlocks(), blocks);
}

TEST_F(ColourUiTest, MixingAreaBitmapsWithoutDriveAreTakenInTheCustomFolder)
{
    BmpSpec red;
    red.width = 30;
    red.height = 20;
    // 30 x 20 is 600 pixels, all red.
    red.pixels.assign(600, 0xFF0000);
    WriteBytes(Custom("mine.bmp"), MakeBmp(red));
    BmpSpec blue = red;
    blue.pixels.assign(600, 0x0000FF);
    WriteBytes(Custom("roll.bmp"), MakeBmp(blue));
    // Bare file names with no drive or folder, which the open looks for in the custom folder.
    WritePrivateProfileStringA("Configuration", "PaintArea", "mine.bmp", hostIni_.c_str());
    WritePrivateProfileStringA("Configuration", "RollupPaintArea", "roll.bmp", hostIni_.c_str());
    ColourContext* c = Open();
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->paintAreaImage, nullptr);
    EXPECT_EQ(PixelRgb(c->paintAreaImage, 0, 0), 0xFF0000u);
    // The bitmap is 30 x 20, yet the far corner of the 180 x 122 image is red too, so the bitmap
    // covers the whole image.
    EXPECT_EQ(PixelRgb(c->paintAreaImage, 179, 121), 0xFF0000u);
    EXPECT_EQ(PixelRgb(c->rollupPaintAreaImage, 147, 143), 0x0000FFu);
    // BoxTexts stays empty: the open reported nothing.
    EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(ColourUiTest, AClassThatCannotBeRegisteredFailsTheOpenAndLeavesNothingRegistered)
{
    ASSERT_NO_FATAL_FAILURE(HoldTheColourControlsName());
    // Counted before the open, so any block the failed open keeps would show.
    const size_t blocks = QHeapLiveBlocks();
    // The open fails, there is no user, and no block is left behind.
    EXPECT_EQ(Open(), nullptr);
    EXPECT_EQ(ColorUiUseCount(), 0);
    EXPECT_EQ(QHeapLiveBlocks(), blocks);
    int count = 0;
    const ColorUiClass* classes = ColorUiClasses(&count);
    for (int i = 0; i < count; ++i) {
        // The held name is skipped, because the test itself registered a class under it.
        if (std::string(classes[i].name) == COLORCTRL_CLASS_NAME) continue;
        EXPECT_FALSE(Registered(classes[i].name)) << classes[i].name;
    }
    // Once the name is free again the next open succeeds.
    FreeTheColourControlsName();
    // This context is tracked, so TearDown closes it.
    ASSERT_NE(Open(), nullptr);
    EXPECT_EQ(ColorUiUseCount(), 1);
}

// A client that needs its colour context before any window (QORVA62 as it loads) makes it without
// asking the screen, and gives it its windows when it is about to show one.
TEST_F(ColourUiTest, AContextMadeBeforeAnyWindowStartsItsWindowsLater)
{
    int count = 0;
    const ColorUiClass* classes = ColorUiClasses(&count);
    const int engine = EngineUsers(), controls = ControlsUseCount();
    // The screen the test describes, a palette one, is asked only when the windows start.
    UseScreen(kScreen8Palette);
    OwnerWindow owner;
    // The context is made with an owner window but not started.
    ColourContext* c = ColorUiMakeContext(hostIni_.c_str(), owner.hwnd(), 5);
    ASSERT_NE(c, nullptr);
    // No palette display is set yet, and no palette query has reached the owner.
    EXPECT_EQ(c->paletteDisplay, 0u);
    EXPECT_EQ(owner.PaletteQueries(), 0);
    EXPECT_EQ(ColourDeviceDepth(nullptr), 8) << "the test's screen is back in place";
    // The made context counts as one user of the colour library, but not as a user of the UI.
    EXPECT_EQ(ColourLibraryUseCount(), 1);
    EXPECT_EQ(c->display, nullptr);
    EXPECT_EQ(ColorUiUseCount(), 0);
    EXPECT_EQ(EngineUsers(), engine);
    EXPECT_EQ(ControlsUseCount(), controls);
    for (int i = 0; i < count; ++i) EXPECT_FALSE(Registered(classes[i].name)) << classes[i].name;

    // Started and stopped again, as a module loaded for the day does once (and a test twice).
    for (int round = 0; round < 2; ++round) {
        // A successful start returns 1.
        ASSERT_EQ(ColorUiStartContext(c, nullptr), 1) << round;
        // Set because the 8-bit palette screen is in use.
        EXPECT_EQ(c->paletteDisplay, 1u);
        // PaletteQueries drains the owner's messages through Take, so each round counts only the
        // query posted by its own start.
        EXPECT_EQ(owner.PaletteQueries(), 1) << round;
        EXPECT_NE(c->display, nullptr);
        EXPECT_NE(c->swatchContext, nullptr);
        EXPECT_NE(c->paintAreaImage, nullptr);
        EXPECT_NE(c->rollupPaintAreaImage, nullptr);
        EXPECT_EQ(ColorUiUseCount(), 1);
        EXPECT_EQ(EngineUsers(), engine + 1);
        EXPECT_EQ(ControlsUseCount(), controls + 1);
        for (int i = 0; i < count; ++i) EXPECT_TRUE(Registered(classes[i].name)) << classes[i].name;
        // The stop clears the display, the drawing context and the images, and brings every use
        // count back to its baseline.
        ColorUiStopContext(c);
        EXPECT_EQ(c->display, nullptr);
        EXPECT_EQ(c->swatchContext, nullptr);
        EXPECT_EQ(c->paintAreaImage, nullptr);
        EXPECT_EQ(ColorUiUseCount(), 0);
        EXPECT_EQ(EngineUsers(), engine);
        EXPECT_EQ(ControlsUseCount(), controls);
        for (int i = 0; i < count; ++i) EXPECT_FALSE(Registered(classes[i].name)) << classes[i].name;
        EXPECT_EQ(ColourLibraryUseCount(), 1) << "the context itself stays";
    }

    // Beside a context of ColorUiOpen it is one user more, and its stop leaves the other's windows.
    ASSERT_NE(Open(), nullptr);
    // Started beside the context from Open, it is a second user.
    ASSERT_EQ(ColorUiStartContext(c, nullptr), 1);
    EXPECT_EQ(ColorUiUseCount(), 2);
    ColorUiStopContext(c);
    EXPECT_EQ(ColorUiUseCount(), 1);
    // The other context still uses the classes, so the stop leaves them registered.
    for (int i = 0; i < count; ++i) EXPECT_TRUE(Registered(classes[i].name)) << classes[i].name;
    // A null stop changes nothing.
    ColorUiStopContext(nullptr);
    EXPECT_EQ(ColorUiUseCount(), 1);
    // Made through ColorUiMakeContext, this context is not in opened_, so it is destroyed here;
    // the one from Open still holds the library.
    ColourContextDestroy(c);
    EXPECT_EQ(ColourLibraryUseCount(), 1);
}

TEST_F(ColourUiTest, AContextWhoseWindowsCannotStartStaysAsItWas)
{
    // A context with no owner window.
    ColourContext* c = ColorUiMakeContext(hostIni_.c_str(), nullptr, 5);
    ASSERT_NE(c, nullptr);
    ASSERT_NO_FATAL_FAILURE(HoldTheColourControlsName());
    // Counted after the context is made, so only what the failing start leaves behind would show.
    const size_t blocks = QHeapLiveBlocks();
    // A failing start returns 0 and leaves no user, no display and no block.
    EXPECT_EQ(ColorUiStartContext(c, nullptr), 0);
    EXPECT_EQ(ColorUiUseCount(), 0);
    EXPECT_EQ(c->display, nullptr);
    EXPECT_EQ(QHeapLiveBlocks(), blocks);
    // Once the name is free again the windows start.
    FreeTheColourControlsName();
    ASSERT_EQ(ColorUiStartContext(c, nullptr), 1);
    EXPECT_NE(c->display, nullptr);
    // Stopped before it is destroyed; this context is not tracked by the fixture.
    ColorUiStopContext(c);
    ColourContextDestroy(c);
}

// ---- colour drop-downs ----

namespace {

const char kPageClass[] = "ColourUiTestPage";
// The ids of the two drop-downs; (id - kFirst) places them 40 pixels apart on the page.
const int kFirst = 101, kSecond = 102;

// One entry for each call of RecordUniformFill: the flags it got and its owner window.
std::vector<uint32_t> g_fillFlags;
std::vector<HWND> g_fillOwners;
// The value RecordUniformFill returns; when nonzero, g_fillColour is copied out as the chosen
// colour.
int g_fillAnswer = 0;
ColorSpec g_fillColour = {};

// Takes the place of the uniform fill dialog: it records each call and answers with g_fillAnswer,
// copying g_fillColour like an OK when the answer is nonzero.
int RecordUniformFill(ColourContext*, HWND owner, const char*, ColorSpec* colour, void*, uint32_t flags)
{
    g_fillFlags.push_back(flags);
    g_fillOwners.push_back(owner);
    if (g_fillAnswer) *colour = g_fillColour;
    return g_fillAnswer;
}

// Compares every byte of the two colours, not only the fields that the model uses.
bool Same(const ColorSpec& a, const ColorSpec& b) { return memcmp(&a, &b, sizeof a) == 0; }

// The first pixel's bytes of an image.
std::vector<uint8_t> FirstPixel(GfxImage* image)
{
    // 16 bytes hold a pixel of up to 128 bits; only bitsPerPixel / 8 bytes are returned, for
    // example 3 at 24 bits.
    uint8_t buffer[16] = {};
    ImageGetRect(image, 0, 0, 1, 1, buffer);
    return std::vector<uint8_t>(buffer, buffer + image->bitsPerPixel / 8);
}

void Mark(GfxImage* image)
{
    // Every byte of pixel (0, 0) becomes 0x5A, so a later redraw of the image shows as a lost
    // mark.
    uint8_t marker[16];
    memset(marker, 0x5A, sizeof marker);
    ImagePutRect(image, 0, 0, 1, 1, 16, marker, 0);
}

// True only while every byte of the first pixel is still 0x5A, that is, while nothing has drawn
// into the image since Mark.
bool Marked(GfxImage* image)
{
    for (uint8_t b : FirstPixel(image))
        if (b != 0x5A) return false;
    return true;
}

}  // namespace

// Each test gets an open context, the recording fill dialog, and a page holding two drop-down
// controls ready for ColorDropDownCreate.
class ColourDropTest : public ColourUiTest {
protected:
    void SetUp() override
    {
        ColourUiTest::SetUp();
        g_fillFlags.clear();
        g_fillOwners.clear();
        g_fillAnswer = 0;
        // Installed before the open, so each drop-down notification in the tests reaches the
        // recorder.
        ColorDropDownSetUniformFill(RecordUniformFill);
        context_ = Open();
        ASSERT_NE(context_, nullptr);
        ASSERT_EQ(MruControlRegister(), 1);
        WNDCLASSA wc = {};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = kPageClass;
        // Its result is ignored, so a class already left by an earlier test does not stop the
        // setup.
        RegisterClassA(&wc);
        page_ = CreateWindowA(kPageClass, "Colour", WS_POPUP | WS_VISIBLE, 40, 40, 300, 120, nullptr, nullptr,
                              GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(page_, nullptr);
        // The ids go in as menu handles, so that GetDlgItem finds the children by id.
        for (int id : {kFirst, kSecond})
            CreateWindowA(MRUCONTROL_CLASS_NAME, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 10, 10 + 40 * (id - kFirst),
                          200, 26, page_, reinterpret_cast<HMENU>(INT_PTR(id)), ControlsResourceInstance(), nullptr);
    }
    void TearDown() override
    {
        if (page_) {
            // Called for both ids even when a test created only one drop-down.
            for (int id : {kFirst, kSecond}) ColorDropDownDestroy(page_, id);
            DestroyWindow(page_);
        }
        ColorDropDownSetUniformFill(nullptr);
        ColourUiTest::TearDown();
    }
    HWND Item(int id) const { return GetDlgItem(page_, id); }
    // Packs the notification code in the high word and the id in the low word, as in WM_COMMAND's
    // wParam: Code(11, 101) is 0x000B0065.
    uint32_t Code(int code, int id) const { return uint32_t(code) << 16 | uint32_t(id); }

    ColourContext* context_ = nullptr;
    HWND page_ = nullptr;
};

TEST_F(ColourDropTest, WithoutAColourTheFaceStaysEmpty)
{
    // Created without a colour.
    ASSERT_NE(ColorDropDownCreate(context_, page_, kFirst, nullptr, 1, 1), 0);
    ColorSpec* kept = ColorDropDownKept(Item(kFirst));
    ASSERT_NE(kept, nullptr);
    // With no initial colour, the kept colour has model 0.
    EXPECT_EQ(kept->model, 0);
    // The face on a memory bitmap filled with a mark colour: nothing drawn, no image made.
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 32, 32);
    HGDIOBJ old = SelectObject(dc, bitmap);
    RECT all = {0, 0, 32, 32};
    // A mark colour that the face would have to overwrite if it drew anything.
    HBRUSH mark = CreateSolidBrush(RGB(1, 200, 3));
    FillRect(dc, &all, mark);
    RECT cell = {4, 4, 20, 20};
    // The own-value cell, with the context passed as the user value.
    ColorDropDownDrawCell(Item(kFirst), dc, kDropValueOwn, &cell, reinterpret_cast<LONG_PTR>(context_));
    // The mark is still there and no swatch image was made.
    EXPECT_EQ(GetPixel(dc, 10, 10), RGB(1, 200, 3));
    EXPECT_EQ(context_->swatchRgb, nullptr);
    // A colour set later shows.
    const ColorSpec red = ColorMakeRGB(255, 0, 0);
    // Setting a colour returns 1 and copies it into the kept colour.
    EXPECT_EQ(ColorDropDownSetColor(page_, kFirst, &red), 1);
    EXPECT_TRUE(Same(*kept, red));
    ColorDropDownDrawCell(Item(kFirst), dc, kDropValueOwn, &cell, reinterpret_cast<LONG_PTR>(context_));
    EXPECT_EQ(GetPixel(dc, 10, 10), RGB(255, 0, 0));
    // (2, 2) lies outside the cell, which starts at 4, so nothing is drawn there.
    EXPECT_EQ(GetPixel(dc, 2, 2), RGB(1, 200, 3));
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteObject(mark);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    // An item that is no drop-down keeps nothing.
    EXPECT_EQ(ColorDropDownSetColor(page_, 999, &red), 0);
}

TEST_F(ColourDropTest, PicksOfPaletteCellsBecomeTheKeptColour)
{
    const ColorSpec initial = ColorMakeRGB(10, 20, 30);
    ASSERT_NE(ColorDropDownCreate(context_, page_, kFirst, &initial, 1, 1), 0);
    ColorSpec* kept = ColorDropDownKept(Item(kFirst));
    ASSERT_NE(kept, nullptr);
    EXPECT_TRUE(Same(*kept, initial));
    // With an initial colour, the selection is the own-value item.
    EXPECT_EQ(GridDropDownGetSel(Item(kFirst)), kDropValueOwn);

    ColorSpec entry = {};
    // Entry 0 of the drop-down's palette, which cell 0 should give.
    ASSERT_EQ(PaletteGetEntry(context_, context_->dropDownPaletteType, 0, &entry, nullptr), 1);
    // Codes 1 and 3 both take the selected cell; the kept colour is reset at the start of each
    // round.
    for (int code : {1, 3}) {
        ColorDropDownSetColor(page_, kFirst, &initial);
        GridDropDownSetSel(Item(kFirst), 0);
        ColorSpec out = {};
        // A pick returns 1 and writes the cell's colour both to out and to the kept colour.
        EXPECT_EQ(ColorDropDownNotify(context_, page_, Code(code, kFirst), 0, nullptr, &out, nullptr, 0x218A), 1)
            << code;
        EXPECT_TRUE(Same(out, entry)) << code;
        EXPECT_TRUE(Same(*kept, entry)) << code;
    }
    // No selection: nothing changes.
    ColorDropDownSetColor(page_, kFirst, &initial);
    GridDropDownSetSel(Item(kFirst), kDropValueNone);
    ColorSpec out = ColorMakeRGB(1, 2, 3);
    // With no selection it returns 0 and leaves both out and the kept colour as they were.
    EXPECT_EQ(ColorDropDownNotify(context_, page_, Code(1, kFirst), 0, nullptr, &out, nullptr, 0x218A), 0);
    EXPECT_TRUE(Same(out, ColorMakeRGB(1, 2, 3)));
    EXPECT_TRUE(Same(*kept, initial));
    // Other codes bring nothing.
    for (int code : {2, 4, 5, 8, 12})
        EXPECT_EQ(ColorDropDownNotify(context_, page_, Code(code, kFirst), 0, nullptr, &out, nullptr, 0), 0) << code;
    // None of these codes opened the fill dialog.
    EXPECT_TRUE(g_fillFlags.empty());
}

TEST_F(ColourDropTest, OthersOpensTheUniformFillDialogOnlyForTheButton)
{
    const ColorSpec initial = ColorMakeRGB(10, 20, 30);
    ASSERT_NE(ColorDropDownCreate(context_, page_, kFirst, &initial, 1, 1), 0);
    ColorSpec* kept = ColorDropDownKept(Item(kFirst));
    ColorSpec out = initial;
    // A palette cell selected: no dialog.
    GridDropDownSetSel(Item(kFirst), 0);
    // Code 11 with a palette cell selected returns 0 and opens no dialog.
    EXPECT_EQ(ColorDropDownNotify(context_, page_, Code(11, kFirst), 0, nullptr, &out, nullptr, 0x8000218Au), 0);
    EXPECT_TRUE(g_fillFlags.empty());
    // The special item: the dialog, with bit 31 of the flags cleared; cancelled, nothing changes.
    GridDropDownSetSel(Item(kFirst), kDropValueOwn);
    // A cancelled dialog returns 0.
    EXPECT_EQ(ColorDropDownNotify(context_, page_, Code(11, kFirst), 0, nullptr, &out, nullptr, 0x8000218Au), 0);
    ASSERT_EQ(g_fillFlags.size(), 1u);
    // 0x8000218A with bit 31 cleared is 0x218A.
    EXPECT_EQ(g_fillFlags[0], 0x218Au);
    EXPECT_EQ(g_fillOwners[0], page_);
    EXPECT_TRUE(Same(*kept, initial));
    // OK: the dialog's colour is kept.
    g_fillAnswer = 1;
    g_fillColour = ColorMakeRGB(200, 100, 50);
    // OK returns 1 and passes the dialog's colour to out and to the kept colour.
    EXPECT_EQ(ColorDropDownNotify(context_, page_, Code(11, kFirst), 0, nullptr, &out, nullptr, 0x218A), 1);
    EXPECT_TRUE(Same(out, g_fillColour));
    EXPECT_TRUE(Same(*kept, g_fillColour));
}

TEST_F(ColourDropTest, SwatchImagesAreSharedAndRemadeForANewCellSize)
{
    ASSERT_NE(ColorDropDownCreate(context_, page_, kFirst, nullptr, 1, 1), 0);
    HDC dc = GetDC(page_);
    const LONG_PTR user = reinterpret_cast<LONG_PTR>(context_);
    RECT cell = {0, 0, 16, 16};
    // Drawing palette cell 0 makes all three swatch images at the cell's size, 16 x 16.
    ColorDropDownDrawCell(Item(kFirst), dc, 0, &cell, user);
    ASSERT_NE(context_->swatchRgb, nullptr);
    ASSERT_NE(context_->swatchCmyk, nullptr);
    ASSERT_NE(context_->swatchLab, nullptr);
    EXPECT_EQ(context_->swatchRgb->width, 16);
    EXPECT_EQ(context_->swatchLab->height, 16);
    for (GfxImage* image : {context_->swatchRgb, context_->swatchCmyk, context_->swatchLab}) Mark(image);

    // Another cell of the same size: the palette's CMYK entry goes through the CMYK image only.
    RECT next = {20, 0, 36, 16};
    ColorDropDownDrawCell(Item(kFirst), dc, 0, &next, user);
    EXPECT_TRUE(Marked(context_->swatchRgb));
    // Only the CMYK image was drawn again; RGB and L*a*b* keep their marks, so at the same size
    // the images are reused.
    EXPECT_FALSE(Marked(context_->swatchCmyk));
    EXPECT_TRUE(Marked(context_->swatchLab));
    // The swatch rectangle records the last cell drawn: left 20, right 36.
    EXPECT_EQ(context_->swatchRect[0], 20);
    EXPECT_EQ(context_->swatchRect[2], 36);

    // An L*a*b* colour on the face of the same size goes through the L*a*b* image.
    ColorSpec lab = {};
    lab.model = COLOR_MODEL_LAB;
    lab.c[0] = 50;
    // Set behind the item's back: a repaint of its face (another size) would make the images anew.
    *ColorDropDownKept(Item(kFirst)) = lab;
    // Marked again, because the previous draw overwrote it.
    Mark(context_->swatchCmyk);
    // The own-value face at the first cell's size, 16 x 16, so the images are not made anew.
    ColorDropDownDrawCell(Item(kFirst), dc, kDropValueOwn, &cell, user);
    EXPECT_TRUE(Marked(context_->swatchRgb));
    EXPECT_TRUE(Marked(context_->swatchCmyk));
    EXPECT_FALSE(Marked(context_->swatchLab));

    // A cell of another size makes all three anew at its size.
    for (GfxImage* image : {context_->swatchRgb, context_->swatchCmyk, context_->swatchLab}) Mark(image);
    RECT wide = {0, 0, 40, 20};
    ColorDropDownDrawCell(Item(kFirst), dc, kDropValueOwn, &wide, user);
    // All three now match the 40 x 20 cell.
    for (GfxImage* image : {context_->swatchRgb, context_->swatchCmyk, context_->swatchLab}) {
        EXPECT_EQ(image->width, 40);
        EXPECT_EQ(image->height, 20);
    }
    EXPECT_EQ(context_->swatchRgb->type, IMAGE_RGB);
    EXPECT_EQ(context_->swatchCmyk->type, IMAGE_CMYK);
    EXPECT_EQ(context_->swatchLab->type, IMAGE_LAB);
    ReleaseDC(page_, dc);
}

TEST_F(ColourDropTest, NoneCellsAreCrossedAndDestroyForgetsTheColour)
{
    const ColorSpec initial = ColorMakeRGB(10, 20, 30);
    // The second drop-down, created with a last argument of 0.
    ASSERT_NE(ColorDropDownCreate(context_, page_, kSecond, &initial, 1, 0), 0);
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 20, 20);
    HGDIOBJ old = SelectObject(dc, bitmap);
    RECT cell = {0, 0, 16, 16};
    ColorDropDownDrawCell(Item(kSecond), dc, kDropValueNoneItem, &cell, reinterpret_cast<LONG_PTR>(context_));
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    // (8, 2) is the middle of the top edge, away from both diagonals, so it keeps the button face
    // colour.
    EXPECT_EQ(GetPixel(dc, 8, 2), face);
    EXPECT_NE(GetPixel(dc, 5, 5), face);   // on the diagonal
    EXPECT_NE(GetPixel(dc, 5, 11), face);  // on the other diagonal
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);

    ColorDropDownDestroy(page_, kSecond);
    // After destroy the item has no kept colour, so setting a colour returns 0.
    EXPECT_EQ(ColorDropDownKept(Item(kSecond)), nullptr);
    EXPECT_EQ(ColorDropDownSetColor(page_, kSecond, &initial), 0);
    // A second destroy of the same item is accepted.
    ColorDropDownDestroy(page_, kSecond);
}

// ---- the on-screen palette, its strip and its popup ----

namespace {

const char kBarParentClass[] = "ColourUiTestBarParent";
const int kBarId = 77;

// A snapshot of what the parent sees at each notification; -9 marks a sender with no state.
struct BarEvent {
    int code;          // WM_COMMAND code, or -1 for the mouse-over message
    int stripSelection;
    int pickedNone, pickedLeft;
};
std::vector<BarEvent> g_barEvents;
std::vector<WPARAM> g_keys;

// Records WM_COMMAND notifications from the bar together with its strip selection and pick flags,
// records mouse-over messages as code -1, and records each key that reaches the parent.
LRESULT CALLBACK BarParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COMMAND && LOWORD(wParam) == kBarId) {
        OnscreenPaletteState* s = OnscreenPaletteStateOf(reinterpret_cast<HWND>(lParam));
        // The bar's state is looked up from the control handle in lParam; the strip is asked for
        // its selection at the moment of the notification.
        const int selection = s ? int(SendMessageA(s->strip, COLORCTRL_GET_SELECTION, 0, 0)) : -9;
        g_barEvents.push_back({HIWORD(wParam), selection, s ? s->pickedNone : -9, s ? s->pickedLeft : -9});
        return 0;
    }
    if (message == ONSCREEN_MOUSE_OVER) {
        g_barEvents.push_back({-1, 0, 0, 0});
        return 0;
    }
    if (message == WM_KEYDOWN) g_keys.push_back(wParam);
    return DefWindowProcA(window, message, wParam, lParam);
}

// Dispatches every message waiting in this thread's queue.
void Pump()
{
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
}

// A different colour for each index: over 0..49 the red part runs 0..196 and the green part
// 255..59.
ColorSpec Numbered(int i) { return ColorMakeRGB(i * 4, 255 - i * 4, 128); }

}  // namespace

class OnscreenPaletteTest : public ColourUiTest {
protected:
    void SetUp() override
    {
        ColourUiTest::SetUp();
        g_barEvents.clear();
        g_keys.clear();
        // A custom palette of 50 colours.
        std::vector<CplEntry> entries;
        // 50 entries named c0 to c49, written before the open, so the context loads them as its
        // custom palette.
        for (int i = 0; i < 50; ++i) entries.push_back({Numbered(i), "c" + std::to_string(i)});
        WriteBytes(Custom("velloran.cpl"), CurrentCpl(entries));
        context_ = Open();
        ASSERT_NE(context_, nullptr);
        WNDCLASSA wc = {};
        wc.lpfnWndProc = BarParentProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = kBarParentClass;
        RegisterClassA(&wc);
        parent_ = CreateWindowA(kBarParentClass, "Bar", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 100, 300, 400, 60,
                                nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(parent_, nullptr);
    }
    void TearDown() override
    {
        if (parent_) DestroyWindow(parent_);
        // Messages posted during the destroy are handled before the base TearDown closes the
        // context.
        Pump();
        ColourUiTest::TearDown();
    }
    HWND Bar(int width, ColourContext* context)
    {
        // The height is CW_USEDEFAULT; the bar's client height is checked to match the button
        // height. The context is passed as the create parameter.
        return CreateWindowA(ONSCREENPALETTE_CLASS_NAME, "", WS_CHILD | WS_VISIBLE, 10, 10, width, CW_USEDEFAULT,
                             parent_, reinterpret_cast<HMENU>(INT_PTR(kBarId)), ControlsResourceInstance(), context);
    }
    ColourContext* context_ = nullptr;
    HWND parent_ = nullptr;
};

TEST_F(OnscreenPaletteTest, ABarNeedsAContextWithADisplayAndTakesTheButtonHeight)
{
    // A bar with no context fails.
    EXPECT_EQ(Bar(300, nullptr), nullptr);
    GfxDisplay* display = context_->display;
    context_->display = nullptr;
    // So does a bar whose context has no display; the display is put back afterwards.
    EXPECT_EQ(Bar(300, context_), nullptr);
    context_->display = display;

    HWND bar = Bar(300, context_);
    ASSERT_NE(bar, nullptr);
    int w = 0, h = 0;
    OnscreenPaletteButtonSize(&w, &h);
    EXPECT_EQ(w, GetSystemMetrics(SM_CXHSCROLL));
    // The button size is the horizontal scroll bar's metrics.
    EXPECT_EQ(h, GetSystemMetrics(SM_CYHSCROLL));
    RECT client;
    GetClientRect(bar, &client);
    EXPECT_EQ(client.bottom, h);
    // ONSCREEN_GET_ID gives back the control id.
    EXPECT_EQ(SendMessageA(bar, ONSCREEN_GET_ID, 0, 0), kBarId);
    OnscreenPaletteState* s = OnscreenPaletteStateOf(bar);
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->strip, nullptr);
    RECT parts[5];
    // Five rectangles: the left scroll button first and the right one last, whose right edge is
    // the bar's width.
    OnscreenPaletteLayout(bar, parts);
    EXPECT_EQ(parts[0].left, 0);
    EXPECT_EQ(parts[0].right, w - 1);
    EXPECT_EQ(parts[4].right, 300);
    EXPECT_EQ(parts[3].right, 300 - (w - 1));
    // Columns are the middle part's width plus 2, divided by the button width: for example 250 + 2
    // over 17 gives 14.
    EXPECT_EQ(s->visibleColumns, (parts[2].right - parts[2].left + 2) / w);
    Pump();
    // Mouse moves over the bar tell the parent.
    SendMessageA(bar, WM_MOUSEMOVE, 0, MAKELPARAM(1, 1));
    ASSERT_FALSE(g_barEvents.empty());
    EXPECT_EQ(g_barEvents.back().code, -1);
}

TEST_F(OnscreenPaletteTest, ARightPressOnAScrollButtonPages)
{
    HWND bar = Bar(300, context_);
    ASSERT_NE(bar, nullptr);
    Pump();
    OnscreenPaletteState* s = OnscreenPaletteStateOf(bar);
    ColorCtrlState* strip = ColorCtrlStateOf(s->strip);
    ASSERT_NE(strip, nullptr);
    ASSERT_GT(s->visibleColumns, 2);
    // The strip keeps one column more than the bar shows.
    EXPECT_EQ(strip->stripColumns, s->visibleColumns + 1);
    RECT parts[5];
    OnscreenPaletteLayout(bar, parts);
    // The middle of the right and of the left scroll button.
    const LPARAM right = MAKELPARAM((parts[4].left + parts[4].right) / 2, 5);
    const LPARAM left = MAKELPARAM((parts[0].left + parts[0].right) / 2, 5);
    EXPECT_EQ(strip->firstLine, 0);
    // A left click on the right button scrolls one line.
    SendMessageA(bar, WM_LBUTTONDOWN, MK_LBUTTON, right);
    SendMessageA(bar, WM_LBUTTONUP, 0, right);
    EXPECT_EQ(strip->firstLine, 1);
    // A right press pages by stripColumns - 1: with 15 columns, from 1 to 15.
    SendMessageA(bar, WM_RBUTTONDOWN, MK_RBUTTON, right);
    SendMessageA(bar, WM_RBUTTONUP, 0, right);
    EXPECT_EQ(strip->firstLine, 1 + strip->stripColumns - 1);
    // A right press on the left button pages back by the same amount.
    SendMessageA(bar, WM_RBUTTONDOWN, MK_RBUTTON, left);
    SendMessageA(bar, WM_RBUTTONUP, 0, left);
    EXPECT_EQ(strip->firstLine, 1);
    SendMessageA(bar, WM_LBUTTONDOWN, MK_LBUTTON, left);
    SendMessageA(bar, WM_LBUTTONUP, 0, left);
    EXPECT_EQ(strip->firstLine, 0);
    // The no-colour button tells the parent with the button that pressed it.
    const LPARAM none = MAKELPARAM((parts[1].left + parts[1].right) / 2, 5);
    g_barEvents.clear();
    SendMessageA(bar, WM_RBUTTONDOWN, MK_RBUTTON, none);
    SendMessageA(bar, WM_RBUTTONUP, 0, none);
    ASSERT_FALSE(g_barEvents.empty());
    EXPECT_EQ(g_barEvents.back().code, ONSCREEN_PICKED);
    EXPECT_EQ(g_barEvents.back().pickedNone, 1);
    EXPECT_EQ(g_barEvents.back().pickedLeft, 0);
}

TEST_F(OnscreenPaletteTest, APickInThePopupMovesTheBarsSelectionFirst)
{
    HWND bar = Bar(300, context_);
    ASSERT_NE(bar, nullptr);
    Pump();
    OnscreenPaletteState* s = OnscreenPaletteStateOf(bar);
    int w = 0;
    OnscreenPaletteButtonSize(&w, nullptr);
    // Opens the popup with the button width.
    ASSERT_EQ(PopupPaletteOpen(bar, s, w), 1);
    ASSERT_NE(s->popup, nullptr);
    RECT popupFrame, barFrame;
    GetWindowRect(s->popup, &popupFrame);
    GetWindowRect(bar, &barFrame);
    EXPECT_EQ(popupFrame.bottom, barFrame.top);   // one pixel above the bar
    ColorCtrlState* popup = ColorCtrlStateOf(s->popup);
    ASSERT_NE(popup, nullptr);
    // As many rows as the palette needs in the bar's columns, at most 5.
    const int rows = (50 + s->visibleColumns - 1) / s->visibleColumns;
    // For example, 14 columns give (50 + 13) / 14 = 4 rows; larger counts stop at 5.
    EXPECT_EQ(popup->stripRows, rows < 5 ? rows : 5);
    EXPECT_EQ(popup->stripColumns, s->visibleColumns);
    // Entry 3 of the first visible line.
    int row = 0, column = 0;
    // Finds the row and column of entry 3 in the popup.
    ASSERT_EQ(StripCellOf(popup, 3, &row, &column), 1);
    RECT cell;
    StripCellRect(popup, row, column, &cell);
    const LPARAM at = MAKELPARAM((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
    g_barEvents.clear();
    SendMessageA(s->popup, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageA(s->popup, WM_LBUTTONUP, 0, at);
    // A single notification, and the bar's strip selection is already 3 when the parent gets it.
    ASSERT_EQ(g_barEvents.size(), 1u);
    EXPECT_EQ(g_barEvents[0].code, ONSCREEN_PICKED);
    EXPECT_EQ(g_barEvents[0].stripSelection, 3);
    EXPECT_EQ(g_barEvents[0].pickedNone, 0);
    EXPECT_EQ(g_barEvents[0].pickedLeft, 1);
    // The pick closes the popup.
    EXPECT_EQ(s->popup, nullptr);
    ColorSpec colour = {};
    SendMessageA(s->strip, COLORCTRL_GET_COLOR, 0, reinterpret_cast<LPARAM>(&colour));
    // The strip now holds the colour of entry 3.
    EXPECT_TRUE(Same(colour, Numbered(3)));
}

TEST_F(OnscreenPaletteTest, AKeyClosesThePopupAndReachesItsTarget)
{
    HWND bar = Bar(300, context_);
    ASSERT_NE(bar, nullptr);
    Pump();
    OnscreenPaletteState* s = OnscreenPaletteStateOf(bar);
    int w = 0;
    OnscreenPaletteButtonSize(&w, nullptr);
    ASSERT_EQ(PopupPaletteOpen(bar, s, w), 1);
    HWND popup = s->popup;
    // The key is posted to the parent before the popup's tracking loop runs.
    PostMessageA(parent_, WM_KEYDOWN, 'K', 0);
    PopupPaletteTrack(bar, s);
    EXPECT_EQ(s->popup, nullptr);
    EXPECT_FALSE(IsWindow(popup));
    // The tracking closed the popup without passing the key to the parent.
    EXPECT_TRUE(g_keys.empty());
    Pump();
    // The key stays queued, so the ordinary pump delivers it exactly once.
    ASSERT_EQ(g_keys.size(), 1u);
    EXPECT_EQ(g_keys[0], WPARAM('K'));
}

TEST_F(OnscreenPaletteTest, ABarNarrowerThanASwatchStillOpensAOneColumnPopup)
{
    int w = 0;
    OnscreenPaletteButtonSize(&w, nullptr);
    HWND bar = Bar(4 * w - 2, context_);
    ASSERT_NE(bar, nullptr);
    Pump();
    OnscreenPaletteState* s = OnscreenPaletteStateOf(bar);
    // At this width not one column fits in the bar.
    EXPECT_EQ(s->visibleColumns, 0);
    ASSERT_EQ(PopupPaletteOpen(bar, s, w), 1);
    ColorCtrlState* popup = ColorCtrlStateOf(s->popup);
    ASSERT_NE(popup, nullptr);
    // The popup still opens with one column, and 50 entries need more than 5 rows, so it takes 5.
    EXPECT_EQ(popup->stripColumns, 1);
    EXPECT_EQ(popup->stripRows, 5);
    PopupPaletteClose(s);
    EXPECT_EQ(s->popup, nullptr);
}

TEST_F(OnscreenPaletteTest, BigPaletteDoublesTheButtons)
{
    const int w = GetSystemMetrics(SM_CXHSCROLL), h = GetSystemMetrics(SM_CYHSCROLL);
    // The context is closed first, so the next open starts the UI again and reads BigPalette.
    Close(context_);
    context_ = nullptr;
    ASSERT_EQ(ColorUiUseCount(), 0);
    SetIni("Config", "BigPalette", "1");
    ConfigClose();
    context_ = Open();
    ASSERT_NE(context_, nullptr);
    int bw = 0, bh = 0;
    OnscreenPaletteButtonSize(&bw, &bh);
    // Each size is the metric minus the border, doubled: for example 17 and 1 give 32.
    EXPECT_EQ(bw, (w - GetSystemMetrics(SM_CXBORDER)) * 2);
    EXPECT_EQ(bh, (h - GetSystemMetrics(SM_CYBORDER)) * 2);
    HWND bar = Bar(300, context_);
    ASSERT_NE(bar, nullptr);
    RECT client;
    GetClientRect(bar, &client);
    EXPECT_EQ(client.bottom, bh);
    // The key is removed and config closed, so later tests do not see BigPalette.
    SetIni("Config", "BigPalette", nullptr);
    ConfigClose();
}
