// The colour-model views in a colour control on the desktop: pictures compared with golden
// screenshots, incremental marker updates against full repaints, XOR markers that leave the
// picture as it was, and presses and drags that set colours and tell the parent.
#include "clrviews.h"
#include "testutil.h"

#include "gfx/core/engine.h"
#include "gfx/display/display.h"
#include "image_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Window class name registered for the popup parent, so that the control's notifications reach
// ParentProc.
const char kParentClass[] = "ColorViewsTestParent";
// Child id of the control; ColorCtrlSetView and ColorCtrlSetColor find the control through the
// parent and this id, not through its HWND.
const int kId = 46;
const int kWidth = 200, kHeight = 150;

// Log of the COLORCTRL_NOTIFY and COLORCTRL_LAB_MARKER messages the parent has received; Show
// clears it, and the tests count entries in it after pumping.
std::vector<UINT> g_got;

// Records the two control messages, then lets every message, recorded or not, take its default
// handling.
LRESULT CALLBACK ParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == COLORCTRL_NOTIFY || message == COLORCTRL_LAB_MARKER) g_got.push_back(message);
    return DefWindowProcA(window, message, wParam, lParam);
}

ColorSpec Hsb(int hue, int s, int b) { return MakeWide(COLOR_MODEL_HSB, hue, s, b); }
ColorSpec Hls(int hue, int l, int s) { return MakeWide(COLOR_MODEL_HLS, hue, l, s); }

// Directory of the running executable with its trailing backslash; if the path had no backslash,
// find_last_of gives npos, npos + 1 wraps to 0, and the result is empty.
std::string BinFolder()
{
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder = path;
    return folder.substr(0, folder.find_last_of('\\') + 1);
}

// One parent and one control serve the whole suite, so view, colour and drag state carry over
// between tests; each test therefore begins with Show to set a known view and colour.
class ColorViewsWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(EngineInit(), 1);
        display_ = DisplayCreate();
        instance_ = GetModuleHandleA(nullptr);
        ASSERT_EQ(ColorCtrlRegister(instance_), 1);
        ColorViewsInstall();
        WNDCLASSA wc = {};
        wc.lpfnWndProc = ParentProc;
        wc.hInstance = instance_;
        wc.lpszClassName = kParentClass;
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        RegisterClassA(&wc);
        // The popup is 260 x 200 at (30, 30) and WS_VISIBLE, so the control's pixels are on screen
        // when Grab copies them from the window DC.
        parent_ = CreateWindowExA(0, kParentClass, "colour views", WS_POPUP | WS_VISIBLE, 30, 30, 260, 200, nullptr,
                                  nullptr, instance_, nullptr);
        control_ = CreateWindowExA(0, COLORCTRL_CLASS_NAME, "", WS_CHILD | WS_VISIBLE, 10, 10, kWidth, kHeight,
                                   parent_, reinterpret_cast<HMENU>(INT_PTR(kId)), instance_, nullptr);
        ColorCtrlBind(nullptr, parent_, 0, kId, instance_, display_);
        // Dispatches the creation and first paint messages before any test grabs pixels.
        Pump();
    }
    static void TearDownTestSuite()
    {
        DestroyWindow(parent_);
        Pump();
        // Clears the view ops of each index from 0 to COLORCTRL_VIEW_COUNT - 1 before the classes
        // and the display are released.
        for (int v = 0; v < COLORCTRL_VIEW_COUNT; ++v) ColorCtrlSetViewOps(v, nullptr);
        UnregisterClassA(kParentClass, instance_);
        ColorCtrlUnregister(instance_);
        DisplayFree(display_);
        EngineTerm();
    }
    void SetUp() override
    {
        ASSERT_NE(control_, nullptr);
        // Each test gets a new fixture object while the control lives on, so the state pointer is
        // fetched again for every test.
        state_ = ColorCtrlStateOf(control_);
        ASSERT_NE(state_, nullptr);
    }

    static void Pump()
    {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }

    void Show(int view, const ColorSpec& colour)
    {
        // Show selects the view, sets the colour with the flag pair 0, 1 (the incremental tests
        // use 1, 0), repaints fully, and then empties g_got so that messages from this setup are
        // not counted.
        ASSERT_EQ(ColorCtrlSetView(parent_, kId, view, nullptr, 0), 1);
        ASSERT_EQ(ColorCtrlSetColor(parent_, kId, &colour, 0, 1), 1);
        Repaint();
        g_got.clear();
    }
    static void Repaint()
    {
        // RDW_UPDATENOW paints synchronously inside the call; the pump then handles anything
        // posted during the paint.
        RedrawWindow(control_, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        Pump();
    }
    // The client area as the window shows it (BitBlt from the window), 0x00RRGGBB, top row first.
    static std::vector<uint32_t> Grab(int* width = nullptr, int* height = nullptr)
    {
        // GDI batches drawing calls, so pending messages and batched output are flushed before the
        // window is read.
        Pump();
        GdiFlush();
        RECT c;
        GetClientRect(control_, &c);
        BITMAPINFO bi = {};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = c.right;
        // A negative height makes the DIB top-down, so row 0 of the vector is the top row of the
        // client area.
        bi.bmiHeader.biHeight = -c.bottom;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        HDC memory = CreateCompatibleDC(nullptr);
        void* bits = nullptr;
        HBITMAP bitmap = CreateDIBSection(memory, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        HGDIOBJ old = SelectObject(memory, bitmap);
        HDC dc = GetDC(control_);
        BitBlt(memory, 0, 0, c.right, c.bottom, dc, 0, 0, SRCCOPY);
        ReleaseDC(control_, dc);
        // Flushes the BitBlt before the DIB bits are read through the raw pointer.
        GdiFlush();
        std::vector<uint32_t> out(static_cast<uint32_t*>(bits), static_cast<uint32_t*>(bits) + c.right * c.bottom);
        // Drops the unused top byte so that comparisons see only RGB, for example 0xFFC86432
        // becomes 0x00C86432.
        for (uint32_t& p : out) p &= 0xFFFFFF;
        SelectObject(memory, old);
        DeleteObject(bitmap);
        DeleteDC(memory);
        if (width) *width = c.right;
        if (height) *height = c.bottom;
        return out;
    }
    // The screen after the last change equals a full repaint.
    static bool RepaintShowsTheSame()
    {
        // The first grab is the picture that incremental drawing left; it is compared with a grab
        // taken after a full repaint.
        const std::vector<uint32_t> shown = Grab();
        Repaint();
        return Grab() == shown;
    }
    ColorSpec Current()
    {
        // The COLORCTRL_GET_COLOR message fills c; the Make(0, 0) value is returned only if the
        // message leaves it untouched.
        ColorSpec c = Make(0, 0);
        SendMessageA(control_, COLORCTRL_GET_COLOR, 0, reinterpret_cast<LPARAM>(&c));
        return c;
    }
    // MAKELPARAM keeps only 16 bits of each coordinate, so a negative y such as -40 travels as
    // 0xFFD8 in the high word.
    static LPARAM At(int x, int y) { return MAKELPARAM(x, y); }
    // Mouse messages are sent directly, so they are handled synchronously and no real cursor or
    // capture is involved.
    void Press(int x, int y) { SendMessageA(control_, WM_LBUTTONDOWN, MK_LBUTTON, At(x, y)); }
    void Drag(int x, int y) { SendMessageA(control_, WM_MOUSEMOVE, MK_LBUTTON, At(x, y)); }
    void Release(int x, int y)
    {
        // Pumps after the button-up so that any notification posted by the release is in g_got
        // before the next check.
        SendMessageA(control_, WM_LBUTTONUP, 0, At(x, y));
        Pump();
    }
    size_t Notifications()
    {
        Pump();
        size_t n = 0;
        // Only COLORCTRL_NOTIFY entries count; COLORCTRL_LAB_MARKER entries in the same log are
        // skipped.
        for (UINT m : g_got) n += m == COLORCTRL_NOTIFY;
        return n;
    }

    static GfxDisplay* display_;
    static HINSTANCE instance_;
    static HWND parent_, control_;
    // The control's own state, read directly to check dragMode after presses and releases.
    ColorCtrlState* state_ = nullptr;
};

GfxDisplay* ColorViewsWindow::display_;
HINSTANCE ColorViewsWindow::instance_;
HWND ColorViewsWindow::parent_;
HWND ColorViewsWindow::control_;

// Golden screenshots: colour/tests/golden/views-<name>.png beside this test, copied next to the
// program. With COLOUR_VIEWS_GOLDEN_OUT set to a folder, new pictures are written there instead.
TEST_F(ColorViewsWindow, ScreenshotsMatchTheGoldenPictures)
{
    struct Shot {
        const char* name;
        int view;
        ColorSpec colour;
    };
    const Shot shots[] = {
        {"rgb-cube", COLORCTRL_VIEW_RGB, Rgb(200, 100, 50)},
        {"hsb-field", COLORCTRL_VIEW_HSB, Hsb(30, 180, 200)},
        {"cmyk-cube", COLORCTRL_VIEW_CMYK, Make(COLOR_MODEL_CMYK255, 40, 160, 220, 90)},
        {"lab-field", COLORCTRL_VIEW_LAB, Make(COLOR_MODEL_LAB, 140, 40, uint8_t(-60))},
        {"hls-wheel", COLORCTRL_VIEW_HLS, Hls(200, 128, 160)},
        {"hsb-wheel", COLORCTRL_VIEW_HSB_WHEEL, Hsb(300, 200, 230)},
    };
    const char* out = std::getenv("COLOUR_VIEWS_GOLDEN_OUT");
    for (const Shot& shot : shots) {
        SCOPED_TRACE(shot.name);
        Show(shot.view, shot.colour);
        int w = 0, h = 0;
        const std::vector<uint32_t> pixels = Grab(&w, &h);
        // The client area must be 151 rows, one more than kHeight, for the golden pictures to line
        // up.
        ASSERT_EQ(h, kHeight + 1);
        fhost::Image got;
        got.width = w;
        got.height = h;
        got.mode = fhost::Mode::RGB;
        got.pixels.resize(size_t(w) * h * 3);
        for (size_t i = 0; i < pixels.size(); ++i) {
            // Splits each 0x00RRGGBB pixel into R, G, B bytes; 0x00C86432 becomes 0xC8, 0x64,
            // 0x32.
            got.pixels[i * 3] = uint8_t(pixels[i] >> 16);
            got.pixels[i * 3 + 1] = uint8_t(pixels[i] >> 8);
            got.pixels[i * 3 + 2] = uint8_t(pixels[i]);
        }
        const std::string file = std::string("views-") + shot.name + ".png";
        std::string error;
        if (out) {
            ASSERT_TRUE(fhost::SaveImageFile(std::string(out) + "\\" + file, got, error)) << error;
            // In write mode the picture is saved and the comparison is skipped.
            continue;
        }
        fhost::Image golden;
        ASSERT_TRUE(fhost::LoadImageFile(BinFolder() + "colour-views-golden\\" + file, fhost::Mode::RGB, golden, error))
            << error;
        ASSERT_EQ(golden.width, got.width);
        ASSERT_EQ(golden.height, got.height);
        size_t differ = 0;
        // Counts differing bytes, not pixels, so one pixel can add up to 3.
        for (size_t i = 0; i < got.pixels.size(); ++i) differ += got.pixels[i] != golden.pixels[i];
        EXPECT_EQ(differ, 0u);
        // Writes the mismatching picture beside the executable as actual-views-<name>.png for
        // inspection.
        if (differ) fhost::SaveImageFile(BinFolder() + "actual-" + file, got, error);
    }
}

// A colour set with drawing moves the markers (and redraws the bar) so that the control shows
// what a full repaint at the new colour shows; setting the first colour again restores the first
// picture byte for byte.
TEST_F(ColorViewsWindow, IncrementalUpdatesMatchAFullRepaint)
{
    struct Case {
        int view;
        ColorSpec from, to;
    };
    const Case cases[] = {
        {COLORCTRL_VIEW_RGB, Rgb(200, 100, 50), Rgb(20, 240, 130)},
        {COLORCTRL_VIEW_CMY, Make(COLOR_MODEL_CMY255, 10, 200, 90), Make(COLOR_MODEL_CMY255, 250, 0, 40)},
        {COLORCTRL_VIEW_CMYK, Make(COLOR_MODEL_CMYK255, 40, 160, 220, 90), Make(COLOR_MODEL_CMYK255, 40, 160, 220, 10)},
        {COLORCTRL_VIEW_CMYK, Make(COLOR_MODEL_CMYK255, 40, 160, 220, 90), Make(COLOR_MODEL_CMYK255, 0, 0, 0, 90)},
        {COLORCTRL_VIEW_HSB, Hsb(30, 180, 200), Hsb(30, 20, 60)},
        {COLORCTRL_VIEW_HSB, Hsb(30, 180, 200), Hsb(250, 20, 60)},
        {COLORCTRL_VIEW_HSB_FIELD, Hsb(30, 180, 200), Hsb(30, 90, 10)},
        {COLORCTRL_VIEW_HSB_BRIGHTNESS, Hsb(30, 180, 200), Hsb(300, 90, 10)},
        {COLORCTRL_VIEW_HSB_SATURATION, Hsb(30, 180, 200), Hsb(300, 90, 10)},
        {COLORCTRL_VIEW_HSB_WHEEL, Hsb(30, 180, 200), Hsb(300, 90, 10)},
        {COLORCTRL_VIEW_HLS, Hls(30, 180, 200), Hls(200, 90, 255)},
        {COLORCTRL_VIEW_LAB, Make(COLOR_MODEL_LAB, 140, 40, uint8_t(-60)), Make(COLOR_MODEL_LAB, 140, 100, 100)},
        {COLORCTRL_VIEW_YIQ, Make(COLOR_MODEL_YIQ255, 100, 40, 60), Make(COLOR_MODEL_YIQ255, 100, 200, 10)},
        {COLORCTRL_VIEW_XYZ, Make(COLOR_MODEL_XYZ, 30, 40, 30), Make(COLOR_MODEL_XYZ, 60, 40, 10)},
        {COLORCTRL_VIEW_GREY, Make(COLOR_MODEL_GRAY255, 30), Make(COLOR_MODEL_GRAY255, 220)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "view " << c.view);
        Show(c.view, c.from);
        const std::vector<uint32_t> first = Grab();
        // The flag pair 1, 0 updates the markers in place rather than repainting fully as Show
        // does.
        ASSERT_EQ(ColorCtrlSetColor(parent_, kId, &c.to, 1, 0), 1);
        const std::vector<uint32_t> moved = Grab();
        // Each case must change the picture; otherwise the comparison with a repaint would prove
        // nothing.
        EXPECT_NE(moved, first);
        Repaint();
        const std::vector<uint32_t> repainted = Grab();
        EXPECT_TRUE(repainted == moved) << "the incremental update differs from a repaint";
        if (repainted != moved) {
            int w = 0;
            // Grab is called again only for the width, so that a flat index i can be shown as x =
            // i % w, y = i / w; with w = 200, i = 450 is 50,2.
            Grab(&w);
            for (size_t i = 0, shown = 0; i < moved.size() && shown < 12; ++i)
                if (moved[i] != repainted[i]) {
                    ++shown;
                    ADD_FAILURE() << "at " << i % w << "," << i / w << std::hex << " incremental " << moved[i]
                                  << " repaint " << repainted[i];
                }
        }
        // Setting the first colour again must undo the XOR markers exactly, leaving the grabbed
        // picture equal to first.
        ASSERT_EQ(ColorCtrlSetColor(parent_, kId, &c.from, 1, 0), 1);
        EXPECT_TRUE(Grab() == first) << "the markers drawn back do not restore the picture";
    }
}

TEST_F(ColorViewsWindow, LabMarkerTellsTheParent)
{
    // Moving a* from 0 to 20 at L 140 must post at least two COLORCTRL_LAB_MARKER messages to the
    // parent.
    Show(COLORCTRL_VIEW_LAB, Make(COLOR_MODEL_LAB, 140, 0, 0));
    const ColorSpec next = Make(COLOR_MODEL_LAB, 140, 20, 0);
    ColorCtrlSetColor(parent_, kId, &next, 1, 1);
    Pump();
    size_t markers = 0;
    for (UINT m : g_got) markers += m == COLORCTRL_LAB_MARKER;
    EXPECT_GE(markers, 2u);   // erased and drawn
}

TEST_F(ColorViewsWindow, FieldPressesAndDragsSetColours)
{
    // 200 x 150: R 70, field x 4..144, rows 5..146, value bar 152..172 x 6..145.
    Show(COLORCTRL_VIEW_HSB, Hsb(30, 0, 0));
    // The centre column 74 is 70 of 140 pixels into the field, giving 70 * 255 / 140 = 127 for
    // c[2]; the bottom row 146 gives 0 for c[3].
    Press(74, 146);
    EXPECT_EQ(state_->dragMode, 1);
    ColorSpec c = Current();
    EXPECT_EQ(c.c[2], 127);
    EXPECT_EQ(c.c[3], 0);
    Drag(144, 5);
    c = Current();
    EXPECT_EQ(c.c[2], 255);
    EXPECT_EQ(c.c[3], 255);
    // Coordinates are clamped, so y 900 ends on the bottom row and c[3] becomes 0.
    Drag(500, 900);   // clamped into the field
    EXPECT_EQ(Current().c[3], 0);
    Release(4, 5);    // the release applies one more step
    c = Current();
    EXPECT_EQ(c.c[2], 0);
    EXPECT_EQ(c.c[3], 255);
    EXPECT_EQ(Word16(c, 0), 30);
    EXPECT_EQ(state_->dragMode, 0);
    // Press, two drags and the release each notify once, hence 4.
    EXPECT_EQ(Notifications(), 4u);

    // The hue bar: a press in it sets the hue and drags the marker.
    g_got.clear();
    // The top of the hue bar (y 6) gives hue 359 and its bottom (y 145) gives hue 0.
    Press(160, 6);
    EXPECT_EQ(state_->dragMode, 2);
    EXPECT_EQ(Word16(Current(), 0), 359);
    Drag(160, 145);
    EXPECT_EQ(Word16(Current(), 0), 0);
    Release(160, 145);
    EXPECT_EQ(Notifications(), 3u);
    EXPECT_TRUE(RepaintShowsTheSame());

    // The field marker itself starts a field drag without changing the colour.
    const ColorSpec before = Current();
    POINT p;
    ASSERT_EQ(ColorViewFieldPoint(state_, &before, &p), 1);
    // A press 3 pixels right of and 4 above the field marker grabs the marker: dragMode becomes 1
    // and the colour is unchanged.
    Press(p.x + 3, p.y - 4);
    EXPECT_EQ(state_->dragMode, 1);
    EXPECT_TRUE(ColorEqual(&before, &(c = Current())));
    Release(p.x, p.y);

    // View 17 ignores presses in the bar area.
    Show(COLORCTRL_VIEW_HSB_FIELD, Hsb(30, 10, 10));
    // In this view x 160 lies in what is the bar in the HSB view, and a press there neither starts
    // a drag nor changes c[2].
    Press(160, 50);
    EXPECT_EQ(state_->dragMode, 0);
    EXPECT_EQ(Current().c[2], 10);
    Release(160, 50);
}

TEST_F(ColorViewsWindow, WheelPressesOutsideTheSquareAreIgnored)
{
    Show(COLORCTRL_VIEW_HSB_WHEEL, Hsb(30, 10, 200));   // R 70 around (74, 75)
    // The point (144, 75) is 70 right of the centre, on the rim, and is ignored with no
    // notification.
    Press(74 + 70, 75);
    EXPECT_EQ(state_->dragMode, 0);
    EXPECT_EQ(Word16(Current(), 0), 30);
    EXPECT_EQ(Notifications(), 0u);
    // 35 above the centre gives hue 90 and saturation 35 * 255 / 70 = 127.
    Press(74, 75 - 35);
    EXPECT_EQ(state_->dragMode, 1);
    ColorSpec c = Current();
    EXPECT_EQ(Word16(c, 0), 90);
    EXPECT_EQ(c.c[2], 127);
    // 300 left of the centre gives hue 180; saturation caps at 255 and brightness stays 200.
    Drag(74 - 300, 75);   // outside: still followed, saturation capped
    c = Current();
    EXPECT_EQ(Word16(c, 0), 180);
    EXPECT_EQ(c.c[2], 255);
    EXPECT_EQ(c.c[3], 200);
    Release(74 - 300, 75);
    EXPECT_TRUE(RepaintShowsTheSame());
}

TEST_F(ColorViewsWindow, CubePressesSetFacesAndHandlesDrag)
{
    // O (74, 75), A1 (74, 12), A2 (9, 106), A3 (139, 106).
    Show(COLORCTRL_VIEW_RGB, Rgb(0, 0, 0));
    // A face press sets the colour and starts no drag.
    Press(74 - 32, 75 + 15 - 31);
    EXPECT_EQ(state_->dragMode, 0);
    ColorSpec c = Current();
    EXPECT_EQ(c.c[2], 31 * 255 / 63);
    EXPECT_EQ(c.c[1], 32 * 255 / 65);
    EXPECT_EQ(c.c[0], 0);
    Release(0, 0);
    EXPECT_EQ(Notifications(), 1u);
    // The axis-1 handle (P1) drags red.
    POINT p[3];
    c = Current();
    ASSERT_EQ(ColorViewCubePoints(state_, &c, p), 1);
    Press(p[0].x, p[0].y);
    EXPECT_EQ(state_->dragMode, 1);
    // Dragging the P1 handle far above the cube takes c[2] to its maximum of 255.
    Drag(0, -40);
    EXPECT_EQ(Current().c[2], 255);
    Release(0, -40);
    // The axis-3 handle sits at O while blue is 0 (P1 and P2 are elsewhere).
    c = Current();
    ASSERT_EQ(ColorViewCubePoints(state_, &c, p), 1);
    Press(p[2].x, p[2].y);
    EXPECT_EQ(state_->dragMode, 3);
    // Dragging the P3 handle out to x 139 takes c[0] to 255.
    Drag(139, 0);
    EXPECT_EQ(Current().c[0], 255);
    Release(139, 0);
    // The bar: brightness of the colour's HSB form, dragMode 4.
    Press(160, 144);
    EXPECT_EQ(state_->dragMode, 4);
    // Dragging the bar below its bottom sets brightness to 0, so every channel becomes 0.
    Drag(160, 300);
    c = Current();
    EXPECT_EQ(c.c[0], 0);
    EXPECT_EQ(c.c[1], 0);
    EXPECT_EQ(c.c[2], 0);
    Release(160, 300);
    EXPECT_TRUE(RepaintShowsTheSame());
}

TEST_F(ColorViewsWindow, GreyBarDragsThroughTheValueBarsExtent)
{
    Show(COLORCTRL_VIEW_GREY, Make(COLOR_MODEL_GRAY255, 0));
    // The marker of grey 0 sits at the bottom of the grey bar (60..140).
    Press(100, 145);
    EXPECT_EQ(state_->dragMode, 4);
    Drag(100, 6);
    EXPECT_EQ(Current().c[0], 255);
    Drag(100, 76);
    // The value bar spans rows 6 to 145, 139 rows; y 76 is 69 above the bottom, giving 69 * 255 /
    // 139 = 126.
    EXPECT_EQ(Current().c[0], 69 * 255 / 139);
    Release(100, 76);
    EXPECT_TRUE(RepaintShowsTheSame());
}

}  // namespace
