// The mixing area in a real window under a parent that records what it gets: setup from the
// mixing area's bitmap, picking with its notifications, painting strokes, the brush settings,
// fill, scatter, the canvas type switch and destruction.
#include "bmp_fixture.h"
#include "palstore_fixture.h"

#include "paintarea.h"
#include "palfile.h"

#include "gfx/core/context.h"
#include "gfx/core/engine.h"
#include "gfx/core/image.h"
#include "gfx/core/nib.h"
#include "gfx/core/pixel.h"
#include "gfx/display/display.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>
#include <vector>

namespace {

const char kParentClass[] = "PaintAreaTestParent";
const int kId = 310;
const int kWidth = 100, kHeight = 80;

struct Got {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
// Every notification the parent receives, in order of arrival. SetUp clears it, and so does each
// Take.
std::vector<Got> g_got;

LRESULT CALLBACK ParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Only the mixing area's own message range is recorded. Everything still goes on to
    // DefWindowProcA, so the parent behaves as a plain window.
    if (message >= PAINTAREA_PICKED && message <= PAINTAREA_GET_BRUSH_TYPE) g_got.push_back({message, wParam, lParam});
    return DefWindowProcA(window, message, wParam, lParam);
}

LPARAM At(int x, int y) { return MAKELPARAM(x, y); }

// Converts to RGB255 and packs c[2], c[1] and c[0] from the high byte down. The tests compare the
// result with 0xRRGGBB literals, for example 0x0A14FA for ColorMakeRGB(10, 20, 250).
uint32_t Rgb(const ColorSpec& c)
{
    ColorSpec rgb;
    ColorConvert(&rgb, COLOR_MODEL_RGB255, &c);
    return uint32_t(rgb.c[2]) << 16 | uint32_t(rgb.c[1]) << 8 | rgb.c[0];
}

}  // namespace

class PaintAreaTest : public PaletteStoreTest {
protected:
    void SetUp() override
    {
        PaletteStoreTest::SetUp();
        ASSERT_EQ(EngineInit(), 1);
        g_got.clear();
        instance_ = GetModuleHandleA(nullptr);
        ASSERT_EQ(PaintAreaRegister(instance_), 1);
        WNDCLASSA wc = {};
        wc.lpfnWndProc = ParentProc;
        wc.hInstance = instance_;
        wc.lpszClassName = kParentClass;
        RegisterClassA(&wc);
        parent_ = CreateWindowExA(0, kParentClass, "mixing area", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 300, 250,
                                  nullptr, nullptr, instance_, nullptr);
        ASSERT_NE(parent_, nullptr);
        area_ = CreateWindowExA(0, PAINTAREA_CLASS_NAME, "", WS_CHILD | WS_VISIBLE, 20, 30, kWidth, kHeight, parent_,
                                reinterpret_cast<HMENU>(INT_PTR(kId)), instance_, nullptr);
        ASSERT_NE(area_, nullptr);
        state_ = PaintAreaStateOf(area_);
        ASSERT_NE(state_, nullptr);
        context_ = Context();
        display_ = DisplayCreate();
        context_->display = display_;
        // Points the host ini's Configuration/PaintArea key at mix.bmp. PaintAreaSetup loads the
        // canvas from that file, or gives a white canvas when the file is missing.
        WritePrivateProfileStringA("Configuration", "PaintArea", Custom("mix.bmp").c_str(), hostIni_.c_str());
        Pump();
    }
    void TearDown() override
    {
        if (parent_) DestroyWindow(parent_);
        Pump();
        // Destroying the area already clears paintAreaImage (see the last test). This frees only a
        // canvas still left there, then nulls the member.
        if (context_ && context_->paintAreaImage) ImageFree(context_->paintAreaImage);
        if (context_) context_->paintAreaImage = nullptr;
        if (display_) DisplayFree(display_);
        UnregisterClassA(kParentClass, instance_);
        PaintAreaUnregister(instance_);
        PaletteStoreTest::TearDown();
        EngineTerm();
    }
    static void Pump()
    {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    // Pumps first so that posted notifications have arrived. It returns only the matching records,
    // but clears all of them, so other notifications recorded up to this point are lost.
    std::vector<Got> Take(UINT message)
    {
        Pump();
        std::vector<Got> out;
        for (const Got& g : g_got)
            if (g.message == message) out.push_back(g);
        g_got.clear();
        return out;
    }
    void SetUpArea()
    {
        ASSERT_EQ(PaintAreaSetup(parent_, kId, instance_, context_, 0), 1);
        ASSERT_NE(state_->image, nullptr);
    }
    LRESULT Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0)
    {
        return SendMessageA(area_, message, wParam, lParam);
    }
    // The canvas pixel under a window point (window row 0 is the canvas's top row).
    uint32_t Canvas(int x, int y)
    {
        ColorSpec c;
        // The image is stored bottom-up, so window row y is image row height-1-y; with height 81,
        // row 3 is image row 77. A failed read returns a sentinel that differs from white, so
        // NonWhite counts it as painted.
        if (!GetPixelColor(&c, state_->image, x, state_->image->height - 1 - y)) return 0xDEADBEEF;
        return Rgb(c);
    }
    int NonWhite()
    {
        int n = 0;
        for (int y = 0; y < state_->image->height; ++y)
            for (int x = 0; x < state_->image->width; ++x) n += Canvas(x, y) != 0xFFFFFF;
        return n;
    }
    // Non-white pixels of the row through y.
    int RowSpan(int y)
    {
        int n = 0;
        for (int x = 0; x < state_->image->width; ++x) n += Canvas(x, y) != 0xFFFFFF;
        return n;
    }
    void Whiten()
    {
        const ColorSpec white = ColorMakeRGB(255, 255, 255);
        // PAINTAREA_FILL takes a pointer to the colour in lParam; with lParam 0 it fills with the
        // current colour instead.
        Send(PAINTAREA_FILL, 0, reinterpret_cast<LPARAM>(&white));
    }

    HINSTANCE instance_ = nullptr;
    HWND parent_ = nullptr, area_ = nullptr;
    PaintAreaState* state_ = nullptr;
    ColourContext* context_ = nullptr;
    GfxDisplay* display_ = nullptr;
};

TEST_F(PaintAreaTest, SetupMakesTheCanvasFromTheMixingAreaFile)
{
    // Before setup: no canvas, the mouse and the fill do nothing.
    Send(WM_LBUTTONDOWN, MK_LBUTTON, At(5, 5));
    Send(PAINTAREA_FILL);
    EXPECT_TRUE(Take(PAINTAREA_PICKED).empty());
    // The area answers mouse activation with MA_NOACTIVATE, so clicking it does not activate the
    // window.
    EXPECT_EQ(Send(WM_MOUSEACTIVATE), MA_NOACTIVATE);

    BmpSpec s;
    s.width = 4;
    s.height = 4;
    // A 4×4 picture of a single value. It is checked at both far corners of the canvas, which
    // shows that the picture is spread over the whole canvas.
    s.pixels.assign(16, 0x0000FF);
    WriteBytes(Custom("mix.bmp"), MakeBmp(s));
    SetUpArea();
    EXPECT_EQ(state_->image, context_->paintAreaImage);
    EXPECT_EQ(state_->image->type, IMAGE_RGB);
    // The canvas is one pixel larger than the window on each axis, 101×81 here.
    EXPECT_EQ(state_->image->width, kWidth + 1);
    EXPECT_EQ(state_->image->height, kHeight + 1);
    EXPECT_EQ(Canvas(0, 0), 0x0000FFu);
    EXPECT_EQ(Canvas(kWidth, kHeight), 0x0000FFu);
    EXPECT_EQ(state_->brushSize, 25);
    EXPECT_EQ(state_->brushType, 50);
    EXPECT_EQ(state_->blend, 50);
    EXPECT_EQ(state_->mode, 0);
    EXPECT_EQ(state_->ready, 1);
    EXPECT_NE(state_->cursorIdle, nullptr);
    EXPECT_NE(state_->cursorPaint, nullptr);
    EXPECT_NE(state_->cursorPicking, nullptr);
    // The class has no cursor of its own, so the area switches between its three loaded cursors
    // itself.
    EXPECT_EQ(GetClassLongPtrA(area_, GCLP_HCURSOR), 0);
    BrushNib* nib = GcGetNib(state_->gc);
    ASSERT_NE(nib, nullptr);
    EXPECT_EQ(Rgb(nib->color), 0xFF00FFu);
    EXPECT_EQ(nib->size, 25);

    // Drawn through the display.
    InvalidateRect(area_, nullptr, TRUE);
    UpdateWindow(area_);
    HDC dc = GetDC(area_);
    // Reads back through GDI, which proves that painting goes through the display set on the
    // context in SetUp.
    const COLORREF shown = GetPixel(dc, kWidth / 2, kHeight / 2);
    ReleaseDC(area_, dc);
    EXPECT_EQ(GetRValue(shown), 0);
    EXPECT_EQ(GetBValue(shown), 255);

    // A missing file gives a white canvas.
    DeleteFileA(Custom("mix.bmp").c_str());
    SetUpArea();
    EXPECT_EQ(NonWhite(), 0);
    EXPECT_EQ(state_->image, context_->paintAreaImage);

    // Set up again on the roll-up image: the earlier canvas goes with its context member.
    ASSERT_EQ(PaintAreaSetup(parent_, kId, instance_, context_, 1), 1);
    EXPECT_EQ(context_->paintAreaImage, nullptr);
    EXPECT_EQ(context_->rollupPaintAreaImage, state_->image);
    DestroyWindow(area_);
    // Cleared so that no later Send targets the destroyed window.
    area_ = nullptr;
    EXPECT_EQ(context_->rollupPaintAreaImage, nullptr);
}

TEST_F(PaintAreaTest, PickingPostsOnceAndDropsElsewhere)
{
    SetUpArea();
    Whiten();
    const ColorSpec teal = ColorMakeRGB(0, 128, 128);
    // Writing at image row height-1-3 puts teal under window point (7, 3), matching Canvas's row
    // flip.
    PutPixel(state_->image, 7, state_->image->height - 1 - 3, &teal, 255, 0);   // window point (7, 3)
    ASSERT_EQ(PaintAreaSetMode(parent_, kId, PAINTAREA_MODE_PICK), 1);
    EXPECT_EQ(Send(PAINTAREA_GET_MODE), PAINTAREA_MODE_PICK);
    // Discards anything recorded so far, so the count below covers only this click.
    Take(PAINTAREA_PICKED);

    Send(WM_LBUTTONDOWN, MK_LBUTTON, At(7, 3));
    // A press captures the mouse so the release arrives even outside the window, and the release
    // frees the capture.
    EXPECT_EQ(GetCapture(), area_);
    Send(WM_LBUTTONUP, 0, At(7, 3));
    EXPECT_NE(GetCapture(), area_);
    std::vector<Got> picked = Take(PAINTAREA_PICKED);
    EXPECT_EQ(picked.size(), 1u);
    EXPECT_TRUE(Take(PAINTAREA_DROPPED).empty());
    ColorSpec got;
    ASSERT_EQ(PaintAreaGetColor(parent_, kId, &got), 1);
    EXPECT_EQ(Rgb(got), 0x008080u);
    ColorSpec viaMessage = {};
    Send(PAINTAREA_GET_COLOR, 0, reinterpret_cast<LPARAM>(&viaMessage));
    EXPECT_EQ(Rgb(viaMessage), 0x008080u);

    // Released elsewhere: the screen point goes to the parent.
    POINT p = {-30, 120};
    ClientToScreen(area_, &p);
    Send(WM_LBUTTONDOWN, MK_LBUTTON, At(50, 50));
    // Pressing over white picks white straight away, and that press posts the single PICKED
    // counted below.
    EXPECT_EQ(Rgb(state_->current), 0xFFFFFFu);
    Send(WM_MOUSEMOVE, MK_LBUTTON, At(60, 55));
    Send(WM_LBUTTONUP, 0, At(-30, 120));
    Pump();
    std::vector<Got> dropped;
    int pickedAgain = 0;
    // Read g_got directly, because one Take call would throw away the other message kind.
    for (const Got& g : g_got) {
        if (g.message == PAINTAREA_DROPPED) dropped.push_back(g);
        pickedAgain += g.message == PAINTAREA_PICKED;
    }
    g_got.clear();
    EXPECT_EQ(pickedAgain, 1);
    ASSERT_EQ(dropped.size(), 1u);
    // The drop reports the screen x in wParam and the screen y in lParam.
    EXPECT_EQ(int(dropped[0].wParam), p.x);
    EXPECT_EQ(int(dropped[0].lParam), p.y);
}

TEST_F(PaintAreaTest, StrokesSkipTheirFirstDragStepAfterSetup)
{
    SetUpArea();
    Whiten();
    Send(PAINTAREA_SET_MODE, PAINTAREA_MODE_PAINT);
    Send(WM_MOUSEMOVE, MK_LBUTTON, At(30, 40));
    // The first drag step after setup only sets the stroke's start point. The second step paints
    // at (70, 40) but leaves the first point white.
    EXPECT_EQ(NonWhite(), 0);
    Send(WM_MOUSEMOVE, MK_LBUTTON, At(70, 40));
    EXPECT_NE(Canvas(70, 40), 0xFFFFFFu);
    EXPECT_EQ(Canvas(30, 40), 0xFFFFFFu);
    // Without the button the mouse paints nothing.
    Whiten();
    Send(WM_MOUSEMOVE, 0, At(50, 40));
    EXPECT_EQ(NonWhite(), 0);
    // A press paints in the current colour.
    const ColorSpec green = ColorMakeRGB(0, 200, 0);
    Send(PAINTAREA_SET_COLOR, 0, reinterpret_cast<LPARAM>(&green));
    Send(WM_LBUTTONDOWN, MK_LBUTTON, At(50, 40));
    const uint32_t centre = Canvas(50, 40);
    // With blend 50 the green stamp mixes with the white canvas, so the centre keeps less red than
    // white does but more green than red.
    EXPECT_LT(centre >> 16, 0xC0u);
    EXPECT_GT((centre >> 8) & 0xFF, centre >> 16);
    // In paint mode a press posts no PICKED.
    EXPECT_TRUE(Take(PAINTAREA_PICKED).empty());
}

TEST_F(PaintAreaTest, BrushSettingsTakeEffectOnTheNextStampAndKeepTheColour)
{
    SetUpArea();
    Send(PAINTAREA_SET_MODE, PAINTAREA_MODE_PAINT);
    const ColorSpec black = ColorMakeRGB(0, 0, 0);
    Send(PAINTAREA_SET_COLOR, 0, reinterpret_cast<LPARAM>(&black));
    // Full hardness and full blend give solid black stamps, so each stamp's width can be measured
    // on one row.
    Send(PAINTAREA_SET_BRUSH_TYPE, 100);
    Send(PAINTAREA_SET_BLEND, 100);
    int previous = 0;
    for (int size : {10, 25, 40}) {
        ASSERT_EQ(PaintAreaSetSize(parent_, kId, int16_t(size)), 1);
        EXPECT_EQ(Send(PAINTAREA_GET_SIZE), size);
        Whiten();
        Send(WM_LBUTTONDOWN, MK_LBUTTON, At(50, 40));
        const int span = RowSpan(40);
        // For sizes 10, 25 and 40 the stamp's row through its centre spans the size within two
        // pixels, and each span is wider than the one before.
        EXPECT_GE(span, size - 2) << size;
        EXPECT_LE(span, size + 2) << size;
        EXPECT_GT(span, previous);
        previous = span;
        // Changing the size rebuilds the nib but keeps its colour.
        EXPECT_EQ(Rgb(GcGetNib(state_->gc)->color), 0u) << size;
    }
    // Brush type: the first level; a harder brush covers more near its edge.
    uint32_t edge[3];
    int i = 0;
    for (int type : {100, 50, 0}) {
        ASSERT_EQ(PaintAreaSetBrushType(parent_, kId, int16_t(type)), 1);
        EXPECT_EQ(Send(PAINTAREA_GET_BRUSH_TYPE), type);
        EXPECT_EQ(GcGetNib(state_->gc)->hardness, type);
        Whiten();
        Send(WM_LBUTTONDOWN, MK_LBUTTON, At(50, 40));
        // Samples the low byte 16 pixels right of the centre, inside the stamp's reach at size 40.
        // A darker pixel there means more black coverage.
        edge[i++] = Canvas(50 + 16, 40) & 0xFF;
    }
    // Type 100, the hardest brush, leaves the darkest edge. Types 50 and 0 are no darker in that
    // order.
    EXPECT_LT(edge[0], edge[1]);
    EXPECT_LE(edge[1], edge[2]);
    ASSERT_EQ(PaintAreaSetBlend(parent_, kId, 30), 1);
    EXPECT_EQ(Send(PAINTAREA_GET_BLEND), 30);
    // Blend goes to the nib's density, and setting it keeps the colour.
    EXPECT_EQ(GcGetNib(state_->gc)->density, 30);
    EXPECT_EQ(Rgb(GcGetNib(state_->gc)->color), 0u);
}

TEST_F(PaintAreaTest, FillsWithTheGivenOrTheCurrentColour)
{
    SetUpArea();
    const ColorSpec cmykRed = Cmyk(0, 100, 100, 0);
    Send(PAINTAREA_FILL, 0, reinterpret_cast<LPARAM>(&cmykRed));
    const uint32_t red = Canvas(10, 10);
    EXPECT_GT(red >> 16, 200u);
    // All 101×81 = 8181 pixels are covered by the CMYK fill, which is converted for the RGB
    // canvas.
    EXPECT_EQ(NonWhite(), state_->image->width * state_->image->height);
    const ColorSpec blue = ColorMakeRGB(10, 20, 250);
    ASSERT_EQ(PaintAreaSetColor(parent_, kId, &blue), 1);
    // On an RGB canvas the current colour is kept in the RGB255 model.
    EXPECT_EQ(state_->current.model, COLOR_MODEL_RGB255);
    Send(PAINTAREA_FILL, 0, 0);
    EXPECT_EQ(Canvas(0, 0), 0x0A14FAu);
    EXPECT_EQ(Canvas(kWidth, kHeight), 0x0A14FAu);
}

TEST_F(PaintAreaTest, TheCanvasSwitchesBetweenRgbAndCmyk)
{
    SetUpArea();
    const ColorSpec blue = ColorMakeRGB(0, 0, 255);
    Send(PAINTAREA_FILL, 0, reinterpret_cast<LPARAM>(&blue));
    ASSERT_EQ(PaintAreaSetPixelType(parent_, kId, IMAGE_CMYK), 1);
    ASSERT_NE(state_->image, nullptr);
    EXPECT_EQ(state_->image->type, IMAGE_CMYK);
    // Switching type makes a new image, registers it in the context and keeps the size.
    EXPECT_EQ(state_->image, context_->paintAreaImage);
    EXPECT_EQ(state_->image->width, kWidth + 1);
    EXPECT_EQ(state_->image->height, kHeight + 1);
    ASSERT_EQ(PaintAreaSetColor(parent_, kId, &blue), 1);
    // On a CMYK canvas the current colour is kept as CMYK.
    EXPECT_EQ(state_->current.model, COLOR_MODEL_CMYK);
    ASSERT_EQ(PaintAreaSetPixelType(parent_, kId, IMAGE_RGB), 1);
    EXPECT_EQ(state_->image->type, IMAGE_RGB);
    EXPECT_EQ(state_->image, context_->paintAreaImage);
    EXPECT_EQ(state_->image->width, kWidth + 1);
    EXPECT_EQ(state_->image->height, kHeight + 1);
    // The blue fill survives the round trip through CMYK, with its low byte still above 150.
    EXPECT_GT(Canvas(5, 5) & 0xFF, 150u);
    GfxImage* same = state_->image;
    EXPECT_EQ(PaintAreaSetPixelType(parent_, kId, IMAGE_RGB), 1);
    EXPECT_EQ(PaintAreaSetPixelType(parent_, kId, IMAGE_GREY), 1);
    // Asking for the type the canvas already has, or for IMAGE_GREY, still returns 1 but leaves
    // the image alone.
    EXPECT_EQ(state_->image, same);
}

TEST_F(PaintAreaTest, ScatterStampsEachCustomColourOrLeavesWhite)
{
    SetUpArea();
    const ColorSpec black = ColorMakeRGB(0, 0, 0);
    Send(PAINTAREA_FILL, 0, reinterpret_cast<LPARAM>(&black));
    ASSERT_EQ(PaletteNew(context_, nullptr), 1);
    // With an empty palette, scatter whitens the canvas and stamps nothing, so the black fill is
    // gone.
    Send(PAINTAREA_SCATTER);
    EXPECT_EQ(NonWhite(), 0);

    for (int i = 0; i < 3; ++i) {
        const ColorSpec c = ColorMakeRGB(i == 0 ? 255 : 0, i == 1 ? 255 : 0, i == 2 ? 255 : 0);
        ASSERT_GE(PaletteAppend(context_, &c, nullptr), 0);
    }
    // Seeding rand() with the same value twice must give identical canvases, so with this palette
    // the scatter is fixed by the seed.
    srand(7);
    Send(PAINTAREA_SCATTER);
    const int painted = NonWhite();
    EXPECT_GT(painted, 0);
    std::vector<uint32_t> first;
    for (int y = 0; y <= kHeight; ++y)
        for (int x = 0; x <= kWidth; ++x) first.push_back(Canvas(x, y));
    srand(7);
    Send(PAINTAREA_SCATTER);
    std::vector<uint32_t> again;
    for (int y = 0; y <= kHeight; ++y)
        for (int x = 0; x <= kWidth; ++x) again.push_back(Canvas(x, y));
    EXPECT_EQ(first, again);
}

TEST_F(PaintAreaTest, DestroyTellsTheParentAndFreesTheCanvas)
{
    SetUpArea();
    ASSERT_NE(context_->paintAreaImage, nullptr);
    DestroyWindow(area_);
    // Destroying the window posts exactly one DESTROYED notification and frees the canvas held in
    // the context.
    EXPECT_EQ(Take(PAINTAREA_DESTROYED).size(), 1u);
    EXPECT_EQ(context_->paintAreaImage, nullptr);
    area_ = nullptr;
    // No state record: the functions answer 0 and the colour reads as nothing.
    ColorSpec c = ColorMakeRGB(1, 2, 3);
    // Without a state record, GetColor overwrites the colour (1, 2, 3) with model 0, source 5 and
    // index 0. Every other call returns 0, setup included.
    EXPECT_EQ(PaintAreaGetColor(parent_, kId, &c), 0);
    EXPECT_EQ(c.model, 0);
    EXPECT_EQ(c.source, 5);
    EXPECT_EQ(c.index, 0);
    EXPECT_EQ(PaintAreaSetMode(parent_, kId, 1), 0);
    EXPECT_EQ(PaintAreaSetSize(parent_, kId, 3), 0);
    EXPECT_EQ(PaintAreaRedraw(parent_, kId), 0);
    EXPECT_EQ(PaintAreaSetup(parent_, kId, instance_, context_, 0), 0);
}
