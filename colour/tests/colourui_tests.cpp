// The colour user interface's start and stop: the use count and the colour window classes, the
// controls library, the number box class and the engine between the first open and the last
// close; what each context gets (display object, drawing context, mixing-area images).
#include "palstore_fixture.h"
#include "bmp_fixture.h"

#include "clrctrl.h"
#include "clrui.h"

#include "controls/config.h"
#include "controls/ctlinit.h"
#include "controls/numbox.h"
#include "gfx/core/engine.h"
#include "gfx/core/image.h"
#include "gfx/core/tiles.h"
#include "gfx/display/display.h"
#include "platform/heap/qheap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

LONG g_units = 0;
LONG Units() { return g_units; }

// The pixel at (x, y) of an RGB image as 0xRRGGBB.
uint32_t PixelRgb(GfxImage* image, int x, int y)
{
    uint8_t bgr[4] = {};
    ImageGetRect(image, x, y, 1, 1, bgr);
    return uint32_t(bgr[2]) << 16 | uint32_t(bgr[1]) << 8 | bgr[0];
}

bool Registered(const char* name)
{
    WNDCLASSA wc;
    return GetClassInfoA(ControlsResourceInstance(), name, &wc) != 0;
}

int EngineUsers() { return GfxGlobalsGet()->engineRefCount; }

}  // namespace

class ColourUiTest : public PaletteStoreTest {
protected:
    void SetUp() override
    {
        PaletteStoreTest::SetUp();
        g_units = MAKELONG(8, 16);
        ColorUiSetBaseUnitsSource(Units);
    }
    void TearDown() override
    {
        for (ColourContext* c : opened_) ColorUiClose(c);
        opened_.clear();
        ColorUiSetBaseUnitsSource(nullptr);
        PaletteStoreTest::TearDown();
    }
    ColourContext* Open(GfxDisplay* display = nullptr)
    {
        ColourContext* c = ColorUiOpen(hostIni_.c_str(), nullptr, 5, display);
        if (c) opened_.push_back(c);
        return c;
    }
    void Close(ColourContext* c)
    {
        for (size_t i = 0; i < opened_.size(); ++i)
            if (opened_[i] == c) opened_.erase(opened_.begin() + long(i));
        ColorUiClose(c);
    }
    std::vector<ColourContext*> opened_;
};

TEST_F(ColourUiTest, TheFirstOpenStartsAndTheLastCloseStops)
{
    int count = 0;
    const ColorUiClass* classes = ColorUiClasses(&count);
    ASSERT_GE(count, 3);
    const int engine = EngineUsers(), controls = ControlsUseCount();
    ASSERT_EQ(ColorUiUseCount(), 0);
    ColourContext* a = Open();
    ColourContext* b = Open();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(ColorUiUseCount(), 2);
    EXPECT_EQ(EngineUsers(), engine + 1);
    EXPECT_EQ(ControlsUseCount(), controls + 1);
    EXPECT_NE(ColorUiDragCursor(), nullptr);
    for (int i = 0; i < count; ++i) EXPECT_TRUE(Registered(classes[i].name)) << classes[i].name;
    EXPECT_TRUE(Registered(NUMBOX_CLASS_NAME));

    Close(a);
    EXPECT_EQ(ColorUiUseCount(), 1);
    for (int i = 0; i < count; ++i) EXPECT_TRUE(Registered(classes[i].name)) << classes[i].name;
    EXPECT_EQ(EngineUsers(), engine + 1);

    // Null is no user.
    ColorUiClose(nullptr);
    EXPECT_EQ(ColorUiUseCount(), 1);

    Close(b);
    EXPECT_EQ(ColorUiUseCount(), 0);
    for (int i = 0; i < count; ++i) EXPECT_FALSE(Registered(classes[i].name)) << classes[i].name;
    EXPECT_FALSE(Registered(NUMBOX_CLASS_NAME));
    EXPECT_EQ(EngineUsers(), engine);
    EXPECT_EQ(ControlsUseCount(), controls);
    EXPECT_EQ(ColorUiDragCursor(), nullptr);
    ColorUiClose(nullptr);
    EXPECT_EQ(ColorUiUseCount(), 0);
}

TEST_F(ColourUiTest, AContextGetsItsDisplayDrawingContextAndImages)
{
    ColourContext* c = Open();
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->display, nullptr);
    EXPECT_NE(c->swatchContext, nullptr);
    EXPECT_EQ(c->swatchRgb, nullptr);
    EXPECT_EQ(c->swatchCmyk, nullptr);
    EXPECT_EQ(c->swatchLab, nullptr);
    for (int side : c->swatchRect) EXPECT_EQ(side, 0);
    // Dialog base units of 8 x 16.
    ASSERT_NE(c->paintAreaImage, nullptr);
    ASSERT_NE(c->rollupPaintAreaImage, nullptr);
    EXPECT_EQ(c->paintAreaImage->type, IMAGE_RGB);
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
    EXPECT_EQ(ColorUiGetPalettePath(c), c->custom.path);
    EXPECT_STREQ(ColorUiGetPalettePath(c), Custom("velloran.cpl").c_str());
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
        ConfigClose();
        ColourContext* c = Open();
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(DisplayGetCpuStretch(c->display), k.stretch[0] - '0') << k.stretch;
        EXPECT_EQ(DisplayGetCpuShrink(c->display), k.shrink[0] - '0') << k.shrink;
        Close(c);
    }
}

TEST_F(ColourUiTest, AnAdoptedDisplayIsFreedWithTheContext)
{
    // One context open around the test keeps the classes and the engine, whose blocks stay.
    ASSERT_NE(Open(), nullptr);
    const size_t blocks = QHeapLiveBlocks();
    GfxDisplay* display = DisplayCreate();
    ASSERT_NE(display, nullptr);
    ColourContext* c = Open(display);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->display, display);
    Close(c);
    EXPECT_EQ(QHeapLiveBlocks(), blocks);
}

TEST_F(ColourUiTest, MixingAreaBitmapsWithoutDriveAreTakenInTheCustomFolder)
{
    BmpSpec red;
    red.width = 30;
    red.height = 20;
    red.pixels.assign(600, 0xFF0000);
    WriteBytes(Custom("mine.bmp"), MakeBmp(red));
    BmpSpec blue = red;
    blue.pixels.assign(600, 0x0000FF);
    WriteBytes(Custom("roll.bmp"), MakeBmp(blue));
    WritePrivateProfileStringA("Configuration", "PaintArea", "mine.bmp", hostIni_.c_str());
    WritePrivateProfileStringA("Configuration", "RollupPaintArea", "roll.bmp", hostIni_.c_str());
    ColourContext* c = Open();
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->paintAreaImage, nullptr);
    EXPECT_EQ(PixelRgb(c->paintAreaImage, 0, 0), 0xFF0000u);
    EXPECT_EQ(PixelRgb(c->paintAreaImage, 179, 121), 0xFF0000u);
    EXPECT_EQ(PixelRgb(c->rollupPaintAreaImage, 147, 143), 0x0000FFu);
    EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(ColourUiTest, AClassThatCannotBeRegisteredFailsTheOpenAndLeavesNothingRegistered)
{
    // Another procedure already holds the colour control's class name.
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = ControlsResourceInstance();
    wc.lpszClassName = COLORCTRL_CLASS_NAME;
    ASSERT_NE(RegisterClassA(&wc), 0);
    const size_t blocks = QHeapLiveBlocks();
    EXPECT_EQ(Open(), nullptr);
    EXPECT_EQ(ColorUiUseCount(), 0);
    EXPECT_EQ(QHeapLiveBlocks(), blocks);
    int count = 0;
    const ColorUiClass* classes = ColorUiClasses(&count);
    for (int i = 0; i < count; ++i) {
        if (std::string(classes[i].name) == COLORCTRL_CLASS_NAME) continue;
        EXPECT_FALSE(Registered(classes[i].name)) << classes[i].name;
    }
    // Once the name is free again the next open succeeds.
    UnregisterClassA(COLORCTRL_CLASS_NAME, ControlsResourceInstance());
    ASSERT_NE(Open(), nullptr);
    EXPECT_EQ(ColorUiUseCount(), 1);
}
