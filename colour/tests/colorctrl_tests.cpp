// The colour control in a real window under a parent that pumps and records what it gets: the
// class, creation defaults, views and their colours and sizes, setting colours with notification
// and the incremental redraw through recording view operations, slot presses and drags with the
// key-state seam, the blend-grid settings, and the shared services.
#include "palstore_fixture.h"

#include "clrcms_settings.h"
#include "clrctrl.h"
#include "testutil.h"

#include "controls/ctlinit.h"
#include "gfx/core/engine.h"
#include "gfx/core/image.h"
#include "gfx/display/display.h"
#include "qheap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Window class of the test's parent window. SetUp registers it with ParentProc, which records the
// control's messages, and TearDown unregisters it.
const char kParentClass[] = "ColorCtrlTestParent";
// Control id passed as the HMENU of the child window. The ColorCtrl functions find the control
// through parent_ plus this id, and the tests expect it as the wParam of every COLORCTRL_NOTIFY.
const int kId = 101;
// Home rectangle of the control in parent client coordinates. CreationDefaultsAndPlainReplies
// expects homeRect to be {20, 30, 140, 110}, layoutWidth 120 and imageHeight 80.
const int kLeft = 20, kTop = 30, kWidth = 120, kHeight = 80;

// One recorded parent message. sent is false when Pump dispatched the message from the queue and
// true when it arrived any other way, such as through SendMessage outside a pump.
struct Got {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool sent;
};
std::vector<Got> g_got;
bool g_fromQueue = false;   // set while the test's pump dispatches a queued message

// Every message still goes on to DefWindowProcA. Only the range from COLORCTRL_NOTIFY to
// COLORCTRL_ADD_USER_INK is recorded, so ordinary window traffic never shows up in g_got.
LRESULT CALLBACK ParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // sent is derived from g_fromQueue. A message sent to the parent while Pump is dispatching
    // some other queued message is therefore recorded as not sent.
    if (message >= COLORCTRL_NOTIFY && message <= COLORCTRL_ADD_USER_INK)
        g_got.push_back({message, wParam, lParam, !g_fromQueue});
    return DefWindowProcA(window, message, wParam, lParam);
}

// What the recording view operations saw, as "name" or "name:<first component>".
std::vector<std::string> g_calls;

// Appends the bare name, or the name plus ':' and the decimal value of component 0 when a colour
// is given. A marker drawn for a colour whose c[0] is 9 records "axis:9".
void Record(const char* name, const ColorSpec* c = nullptr)
{
    g_calls.push_back(c ? std::string(name) + ":" + std::to_string(c->c[0]) : std::string(name));
}

// Builds a view hook table whose hooks only record their names. Hooks not assigned here, such as
// render, stay null from the zero initialiser. press also sets dragMode to 2, which differs from
// the 1 that SlotPressesAndDrags expects after a slot press.
ColorCtrlViewOps RecordingOps()
{
    ColorCtrlViewOps ops = {};
    ops.layout = [](ColorCtrlState*) { Record("layout"); };
    ops.drawOverlays = [](ColorCtrlState*, HDC) { Record("overlays"); };
    ops.axisMarkers = [](ColorCtrlState*, HDC, const ColorSpec* c) { Record("axis", c); };
    ops.valueBar = [](ColorCtrlState*, HDC) { Record("bar"); };
    ops.barMarker = [](ColorCtrlState*, HDC, const ColorSpec* c) { Record("barMarker", c); };
    ops.fieldMarker = [](ColorCtrlState*, HDC, const ColorSpec* c) { Record("field", c); };
    ops.press = [](ColorCtrlState* s, int, int, WPARAM) {
        Record("press");
        s->dragMode = 2;
    };
    ops.drag = [](ColorCtrlState*, int, int, WPARAM) { Record("drag"); };
    ops.hover = [](ColorCtrlState*, int, int) { Record("hover"); };
    return ops;
}

// Swaps the log out into a fresh vector, leaving g_calls empty. Each comparison then sees only the
// calls made since the previous take.
std::vector<std::string> TakeCalls()
{
    std::vector<std::string> calls;
    calls.swap(g_calls);
    return calls;
}

// Drives the fake key-state source. SlotPressesAndDrags sets it to make the control believe the
// right mouse button is held.
bool g_rightDown = false;
// Key-state seam installed by SetUp through ControlsSetKeyStateSource. Only VK_RBUTTON can read as
// down, with the high bit 0x8000 set as GetKeyState reports a pressed key; every other key always
// reads 0.
SHORT KeyState(int key)
{
    return key == VK_RBUTTON && g_rightDown ? SHORT(0x8000) : SHORT(0);
}

// Counter shared by the grid hooks of BlendGridSettings. rebuild adds 1 and select adds 100 times
// the cell, so selecting cell 3 alone leaves 300.
int g_rebuilds = 0;

}  // namespace

// Each test gets a visible 400x300 parent holding a 120x80 bound-or-unbound colour control, built
// on the palette-store fixture. state_ gives direct access to the control's state, and TearDown
// resets every global hook table so no test sees another's hooks.
class ColorCtrlTest : public PaletteStoreTest {
protected:
    void SetUp() override
    {
        PaletteStoreTest::SetUp();
        g_got.clear();
        g_calls.clear();
        g_rightDown = false;
        g_rebuilds = 0;
        // The seam is installed before the control exists, so every key query the control makes
        // goes through KeyState. TearDown puts it back to null.
        ControlsSetKeyStateSource(KeyState);
        instance_ = GetModuleHandleA(nullptr);
        // Registration must succeed before CreateWindowExA can use COLORCTRL_CLASS_NAME. A failure
        // ends SetUp, and with it the test.
        ASSERT_EQ(ColorCtrlRegister(instance_), 1);
        WNDCLASSA wc = {};
        wc.lpfnWndProc = ParentProc;
        wc.hInstance = instance_;
        wc.lpszClassName = kParentClass;
        // COLOR_BTNFACE + 1 in place of a brush is the Win32 convention for a system-colour
        // background.
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        RegisterClassA(&wc);
        parent_ = CreateWindowExA(0, kParentClass, "colour control", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 400,
                                  300, nullptr, nullptr, instance_, nullptr);
        ASSERT_NE(parent_, nullptr);
        // The child carries kId as its control id. Its client size equals the home size because no
        // border style is given.
        control_ = CreateWindowExA(0, COLORCTRL_CLASS_NAME, "", WS_CHILD | WS_VISIBLE, kLeft, kTop, kWidth, kHeight,
                                   parent_, reinterpret_cast<HMENU>(INT_PTR(kId)), instance_, nullptr);
        ASSERT_NE(control_, nullptr);
        // This pointer stays valid until the control window is destroyed. Tests that destroy
        // control_ themselves set control_ to null afterwards.
        state_ = ColorCtrlStateOf(control_);
        ASSERT_NE(state_, nullptr);
        // Creation may post messages to the parent. Pumping first and then clearing g_got keeps
        // them out of every test's notification counts.
        Pump();
        g_got.clear();
    }

    void TearDown() override
    {
        // Destroying the parent also destroys the child control. The pump that follows delivers
        // whatever the destruction posted before the hooks are cleared.
        if (parent_) DestroyWindow(parent_);
        Pump();
        // Clears every view's hooks and the strip and grid hooks, so recording lambdas installed
        // by one test do not run in the next.
        for (int v = 0; v < COLORCTRL_VIEW_COUNT; ++v) ColorCtrlSetViewOps(v, nullptr);
        ColorCtrlSetStripOps(nullptr);
        ColorCtrlSetGridOps(nullptr);
        UnregisterClassA(kParentClass, instance_);
        // The control class goes after the parent class. The last test that touches registration
        // re-registers instance_ so that this call stays balanced.
        ColorCtrlUnregister(instance_);
        ControlsSetKeyStateSource(nullptr);
        PaletteStoreTest::TearDown();
    }

    // Drains the thread's whole queue. g_fromQueue is true only around DispatchMessageA, which is
    // how ParentProc tells posted messages from sent ones.
    static void Pump()
    {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            g_fromQueue = true;
            DispatchMessageA(&msg);
            g_fromQueue = false;
        }
    }

    // The notifications the parent got since the last call (posted ones after a pump).
    std::vector<Got> Notifications(UINT message = COLORCTRL_NOTIFY)
    {
        // Pumps first so that posted notifications reach ParentProc before filtering. Afterwards
        // every recorded message is cleared, the unmatched ones included.
        Pump();
        std::vector<Got> out;
        for (const Got& g : g_got)
            if (g.message == message) out.push_back(g);
        g_got.clear();
        return out;
    }

    LRESULT Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0)
    {
        return SendMessageA(control_, message, wParam, lParam);
    }

    // Converts the window rectangle from screen to parent client coordinates. MapWindowPoints with
    // a count of 2 treats the RECT as its two corner points, so the result compares directly with
    // kLeft and kTop.
    RECT ControlRect()
    {
        RECT r;
        GetWindowRect(control_, &r);
        MapWindowPoints(nullptr, parent_, reinterpret_cast<POINT*>(&r), 2);
        return r;
    }

    // Binds by parent and kId with no display. A failing ASSERT here returns from this helper
    // only, and the calling test goes on.
    void Bind(ColourContext* context = nullptr)
    {
        ASSERT_EQ(ColorCtrlBind(context, parent_, 0, kId, instance_, nullptr), 1);
    }

    // A complete paint of a bound control: painted is 1 afterwards.
    void PaintNow()
    {
        // Invalidates without erasing, then has UpdateWindow deliver WM_PAINT at once if the
        // update region is non-empty.
        InvalidateRect(control_, nullptr, FALSE);
        UpdateWindow(control_);
    }

    HINSTANCE instance_ = nullptr;
    HWND parent_ = nullptr;
    HWND control_ = nullptr;
    ColorCtrlState* state_ = nullptr;
};

// Checks the class and the extra-bytes layout, then the answer every entry point gives for a
// window without state. It also covers the cursors bound controls get and unregistration across
// two instances.
TEST_F(ColorCtrlTest, ClassAndStateSlot)
{
    WNDCLASSA wc;
    ASSERT_TRUE(GetClassInfoA(instance_, COLORCTRL_CLASS_NAME, &wc));
    EXPECT_EQ(wc.style, UINT(CS_HREDRAW | CS_VREDRAW));
    // The extra bytes are one 4-byte long followed by one pointer-sized slot. The state pointer is
    // read at offset 4.
    EXPECT_EQ(wc.cbWndExtra, 4 + int(sizeof(LONG_PTR)));
    EXPECT_EQ(wc.hbrBackground, nullptr);
    // The state lies behind the first long; the first long is left alone.
    EXPECT_EQ(GetWindowLongA(control_, 0), 0);
    EXPECT_EQ(reinterpret_cast<ColorCtrlState*>(GetWindowLongPtrA(control_, 4)), state_);
    EXPECT_EQ(state_->window, control_);

    // Any other window has no state, and every function answers 0 for it.
    HWND button = CreateWindowExA(0, "BUTTON", "", WS_CHILD, 0, 0, 10, 10, parent_,
                                  reinterpret_cast<HMENU>(INT_PTR(102)), instance_, nullptr);
    // The button is a real child of parent_ with id 102. Lookups by parent_ and 102 therefore find
    // a window, but one without control state, and each call must answer 0 and notify nothing. Id
    // 999 has no window at all.
    const ColorSpec red = Rgb(255, 0, 0);
    RECT r = {0, 0, 10, 10};
    StripDesc desc = {};
    EXPECT_EQ(ColorCtrlStateOf(button), nullptr);
    EXPECT_EQ(ColorCtrlBind(nullptr, button, 1, 0, instance_, nullptr), 0);
    EXPECT_EQ(ColorCtrlSetView(parent_, 102, 1, nullptr, 0), 0);
    EXPECT_EQ(ColorCtrlSetColor(parent_, 102, &red, 1, 0), 0);
    EXPECT_EQ(ColorCtrlSetBounds(button, &r), 0);
    EXPECT_EQ(ColorCtrlMeasureStrip(button, &desc, &r), 0);
    EXPECT_EQ(ColorCtrlSetSlot1(parent_, 102, &red), 0);
    EXPECT_EQ(ColorCtrlFitSlot3(parent_, 999), 0);
    EXPECT_TRUE(Notifications().empty());
    DestroyWindow(button);

    // Binding loads the marker-drag cursor; the palette-drag cursor is shared.
    EXPECT_EQ(ColorCtrlBind(nullptr, control_, 1, 0, instance_, nullptr), 1);
    EXPECT_NE(state_->dragCursor, nullptr);
    EXPECT_EQ(state_->bound, 1);
    EXPECT_NE(ColorCtrlPaletteDragCursor(), nullptr);
    // Two calls return the same handle, so this cursor is shared rather than loaded per control.
    EXPECT_EQ(ColorCtrlPaletteDragCursor(), ColorCtrlPaletteDragCursor());

    // Gone with its window.
    DestroyWindow(control_);
    // Destruction detaches the state. Looking up the stale handle answers null.
    EXPECT_EQ(ColorCtrlStateOf(control_), nullptr);
    control_ = nullptr;

    // Registered for another instance too: the module's own and the given one, both taken away.
    const HINSTANCE other = GetModuleHandleA("gdi32.dll");
    // Another loaded module's handle is enough to register the class a second time. Unregistering
    // that instance removes both registrations, hence the re-registration at the end so that
    // TearDown's unregister still has something to remove.
    ASSERT_EQ(ColorCtrlRegister(other), 1);
    EXPECT_TRUE(GetClassInfoA(other, COLORCTRL_CLASS_NAME, &wc));
    EXPECT_EQ(ColorCtrlUnregister(other), 1);
    EXPECT_FALSE(GetClassInfoA(other, COLORCTRL_CLASS_NAME, &wc));
    EXPECT_FALSE(GetClassInfoA(instance_, COLORCTRL_CLASS_NAME, &wc)) << "the module's own went with it";
    ASSERT_EQ(ColorCtrlRegister(instance_), 1);
}

// Checks the state right after creation and the replies to messages that need no strip, grid view
// or binding.
TEST_F(ColorCtrlTest, CreationDefaultsAndPlainReplies)
{
    EXPECT_EQ(state_->homeRect[0], kLeft);
    EXPECT_EQ(state_->homeRect[1], kTop);
    EXPECT_EQ(state_->homeRect[2], kLeft + kWidth);
    EXPECT_EQ(state_->homeRect[3], kTop + kHeight);
    EXPECT_EQ(state_->layoutWidth, kWidth);
    EXPECT_EQ(state_->imageHeight, kHeight);
    EXPECT_EQ(state_->view, 0);
    EXPECT_EQ(state_->bound, 0);
    EXPECT_EQ(state_->convertOnSet, 0);
    // The background is the button-face system colour as RGB255, with red in c[2] and blue in
    // c[0].
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    EXPECT_EQ(state_->background.model, COLOR_MODEL_RGB255);
    EXPECT_EQ(state_->background.c[2], GetRValue(face));
    EXPECT_EQ(state_->background.c[0], GetBValue(face));
    EXPECT_NE(state_->viewGc, nullptr);
    EXPECT_NE(state_->cellGc, nullptr);
    // The own palette store belongs to the control.
    EXPECT_EQ(state_->store.owner, control_);
    EXPECT_EQ(state_->store.dropDownPaletteType, 7);
    EXPECT_STREQ(state_->store.iniPath, "");
    EXPECT_STREQ(state_->store.customDir, "");
    EXPECT_TRUE(Boxes().empty()) << "the own store reads no file";

    StripDesc strip;
    // Filling the struct with a non-zero byte makes any field the reply leaves alone visible. Only
    // selection and palette are checked.
    std::memset(&strip, 0x55, sizeof strip);
    EXPECT_EQ(Send(COLORCTRL_GET_STRIP, 0, reinterpret_cast<LPARAM>(&strip)), 0);
    EXPECT_EQ(strip.selection, -1);
    EXPECT_EQ(strip.palette, nullptr);

    // Blend-grid defaults: 9 x 9, auto-blend off, black, green, blue and white corners.
    EXPECT_EQ(Send(COLORCTRL_GET_GRID_SIZE), 6);
    EXPECT_EQ(Send(COLORCTRL_GET_BLEND_KIND), 0);
    int32_t autoBlend = -1;
    Send(COLORCTRL_GET_AUTO_BLEND, 0, reinterpret_cast<LPARAM>(&autoBlend));
    EXPECT_EQ(autoBlend, 0);
    const ColorSpec corners[4] = {Rgb(0, 0, 0), Rgb(0, 255, 0), Rgb(0, 0, 255), Rgb(255, 255, 255)};
    for (int i = 1; i <= 4; ++i) {
        ColorSpec c = {};
        Send(COLORCTRL_GET_CORNER, WPARAM(i), reinterpret_cast<LPARAM>(&c));
        EXPECT_TRUE(ColorEqual(&c, &corners[i - 1])) << i;
        EXPECT_EQ(c.source, COLOR_SOURCE_USER);
    }
    // Size indices 0 to 10 map to sides 3 to 12 and then 25, identically for rows and columns.
    // Index 11 falls outside the table and answers 0.
    const int sides[] = {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 25};
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(Send(COLORCTRL_GRID_ROWS, WPARAM(i)), sides[i]);
        EXPECT_EQ(Send(COLORCTRL_GRID_COLUMNS, WPARAM(i)), sides[i]);
    }
    EXPECT_EQ(Send(COLORCTRL_GRID_ROWS, 11), 0);

    // Replies outside the strip and the grid.
    ColorSpec probe = Rgb(1, 2, 3);
    // Outside the strip view, the strip queries answer -1 and a drop answers 1.
    EXPECT_EQ(Send(COLORCTRL_FIND_IN_STRIP, 0, reinterpret_cast<LPARAM>(&probe)), -1);
    EXPECT_EQ(Send(COLORCTRL_GET_SELECTION), -1);
    EXPECT_EQ(Send(COLORCTRL_FIRST_VISIBLE), -1);
    EXPECT_EQ(Send(COLORCTRL_SCROLL_TO, 3), -1);
    EXPECT_EQ(Send(COLORCTRL_DROP, 5, 5), 1);
    EXPECT_EQ(Send(COLORCTRL_FIND_CELL, 0, reinterpret_cast<LPARAM>(&probe)), 0);
    // COLORCTRL_NOTIFY sent to the control itself answers 0 and never reaches the parent.
    EXPECT_EQ(Send(COLORCTRL_NOTIFY, kId, 0), 0);
    EXPECT_EQ(Send(COLORCTRL_SET_GAMUT_FLAGS, 0, 8), 0);
    EXPECT_EQ(state_->gamutFlags, 8);
    // The control reports the background as erased, and its class has no brush, so nothing else
    // paints it.
    EXPECT_EQ(Send(WM_ERASEBKGND, WPARAM(GetDC(control_)), 0), 1);
    // MA_NOACTIVATE keeps a click from activating the parent; AClickNeverActivatesTheControl
    // checks this with real input.
    EXPECT_EQ(Send(WM_MOUSEACTIVATE, WPARAM(parent_), MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN)), MA_NOACTIVATE);
    EXPECT_TRUE(Notifications().empty());
}

namespace {

// A real left click at a screen point, through the input queue.
void ClickAt(POINT screen)
{
    // The injected events carry no movement flags, so the down and the up land wherever the cursor
    // was just placed.
    SetCursorPos(screen.x, screen.y);
    // SendInput goes through the system input queue. The click reaches the control only after
    // pumping, and only if no other window covers that point.
    INPUT in[2] = {};
    in[0].type = in[1].type = INPUT_MOUSE;
    in[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    in[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(2, in, sizeof in[0]);
}

}  // namespace

// Puts another top-level window in the foreground and clicks the control with real input. The
// click must notify once yet leave foreground, activation and focus unchanged.
TEST_F(ColorCtrlTest, AClickNeverActivatesTheControl)
{
    Bind();
    const ColorSpec one = Rgb(10, 20, 30);
    // Slot 1 initially covers the whole control, so a click at its centre applies this colour and
    // produces exactly one notification.
    ColorCtrlSetSlot1(parent_, kId, &one);
    HWND other = CreateWindowExA(0, kParentClass, "other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 500, 40, 200, 200,
                                 nullptr, nullptr, instance_, nullptr);
    ASSERT_NE(other, nullptr);
    // Waits (at most two seconds) until `done` holds, pumping meanwhile.
    auto settle = [](auto done) {
        for (int i = 0; i < 200 && !done(); ++i) {
            Pump();
            Sleep(10);
        }
        Pump();
    };
    SetForegroundWindow(other);
    settle([&] { return GetForegroundWindow() == other; });
    ASSERT_EQ(GetForegroundWindow(), other);
    POINT centre = {kWidth / 2, kHeight / 2};
    ClientToScreen(control_, &centre);
    ClickAt(centre);
    settle([] { return !g_got.empty(); });
    EXPECT_EQ(Notifications().size(), 1u) << "the click reached the control";
    int rounds = 0;
    // Allows about 200 ms for a delayed activation to take effect before the checks.
    settle([&] { return ++rounds > 20; });   // time for an activation to show, were there one
    EXPECT_EQ(GetForegroundWindow(), other);
    EXPECT_NE(GetActiveWindow(), parent_);
    EXPECT_NE(GetFocus(), control_);
    DestroyWindow(other);
}

// In the RGB view, each notifying set converts the colour to RGB255 and posts one notification,
// even when the colour has not changed. A quiet set notifies nothing, and the strip view ignores
// colours entirely.
TEST_F(ColorCtrlTest, SettingAColourConvertsAndNotifiesEveryTime)
{
    Bind(Context());
    ASSERT_EQ(ColorCtrlSetView(parent_, kId, COLORCTRL_VIEW_RGB, nullptr, 0), 1);
    const ColorSpec cmyk = Make(COLOR_MODEL_CMYK, 0, 100, 100, 0);
    ColorSpec expected = Rgb(0, 0, 0);
    // The expected value comes from the plain conversion, so the control's result must match
    // ColorConvert exactly in its first three components.
    ASSERT_EQ(ColorConvert(&expected, COLOR_MODEL_RGB255, &cmyk), 1);

    // A 1 in the fourth argument and 0 in the fifth make a notifying set; 0 and 1 make the quiet
    // set used below.
    EXPECT_EQ(ColorCtrlSetColor(parent_, kId, &cmyk, 1, 0), 1);
    EXPECT_EQ(ColorCtrlSetColor(parent_, kId, &cmyk, 1, 0), 1);
    std::vector<Got> got = Notifications();
    ASSERT_EQ(got.size(), 2u) << "the same colour set twice notifies twice";
    for (const Got& g : got) {
        EXPECT_EQ(g.wParam, WPARAM(kId));
        EXPECT_EQ(g.lParam, 0);
        EXPECT_FALSE(g.sent) << "posted";
    }
    ColorSpec now = {};
    Send(COLORCTRL_GET_COLOR, 0, reinterpret_cast<LPARAM>(&now));
    EXPECT_EQ(now.model, COLOR_MODEL_RGB255);
    EXPECT_EQ(std::memcmp(now.c, expected.c, 3), 0);
    EXPECT_EQ(CmsGetMatchMode(), CmsReadMatchMode()) << "the match mode is put back";

    // Quiet: set without a word to the parent.
    const ColorSpec grey = Make(COLOR_MODEL_GRAY255, 40);
    // Grey 40 becomes RGB255 with the value 40 in every checked component.
    EXPECT_EQ(ColorCtrlSetColor(parent_, kId, &grey, 0, 1), 1);
    EXPECT_TRUE(Notifications().empty());
    Send(COLORCTRL_GET_COLOR, 0, reinterpret_cast<LPARAM>(&now));
    EXPECT_EQ(now.model, COLOR_MODEL_RGB255);
    EXPECT_EQ(now.c[0], 40);
    EXPECT_EQ(now.c[2], 40);

    // The strip view takes no colour from outside.
    StripDesc desc = {};
    desc.type = COLOR_SOURCE_USER;
    desc.noScrollBar = 1;
    // noScrollBar keeps the strip from adding scroll bars while the colour checks run.
    ASSERT_EQ(ColorCtrlSetView(parent_, kId, COLORCTRL_VIEW_STRIP, &desc, 0), 1);
    const ColorSpec before = state_->color;
    EXPECT_EQ(ColorCtrlSetColor(parent_, kId, &cmyk, 1, 0), 1);
    EXPECT_TRUE(ColorEqual(&state_->color, &before));
    EXPECT_TRUE(Notifications().empty());
}

TEST_F(ColorCtrlTest, ViewsResetTheColourToTheirModel)
{
    // One row per view: the view number, the model the colour is reset to, and the value of
    // components 0 and 3 afterwards. Registration view 14 starts at 100 in both; every other view
    // starts at 0.
    struct Case {
        int view;
        int model;
        int c0;   // first component after the reset
    } cases[] = {
        {1, COLOR_MODEL_RGB255, 0},   {2, COLOR_MODEL_CMY255, 0},        {3, COLOR_MODEL_HSB, 0},
        {5, COLOR_MODEL_CMYK255, 0},  {6, COLOR_MODEL_GRAY255, 0},       {7, COLOR_MODEL_LAB, 0},
        {8, COLOR_MODEL_GRAY255, 0},  {9, COLOR_MODEL_YIQ255, 0},        {10, COLOR_MODEL_HLS, 0},
        {12, COLOR_MODEL_RGB255, 0},  {13, COLOR_MODEL_RGB255, 0},       {14, COLOR_MODEL_REGISTRATION, 100},
        {15, COLOR_MODEL_GRAY255, 0}, {16, COLOR_MODEL_XYZ, 0},          {17, COLOR_MODEL_HSB, 0},
        {18, COLOR_MODEL_HSB, 0},     {19, COLOR_MODEL_HSB, 0},          {20, COLOR_MODEL_HSB, 0},
    };
    StripDesc desc = {};
    // Only views that read a description use these colours. View 8 takes them as its tint bar
    // ends, as checked after the loop.
    desc.viewColors[0] = Rgb(10, 20, 30);
    desc.viewColors[1] = Rgb(200, 100, 50);
    for (const Case& c : cases) {
        const ColorSpec red = Rgb(255, 0, 0);
        // Red is forced in before each switch so that a view that kept the colour would fail the
        // model and component checks.
        state_->color = red;
        EXPECT_EQ(ColorCtrlSetView(parent_, kId, c.view, &desc, 0), 1) << c.view;
        EXPECT_EQ(state_->view, c.view);
        EXPECT_EQ(state_->color.model, c.model) << c.view;
        EXPECT_EQ(state_->color.source, COLOR_SOURCE_USER) << c.view;
        EXPECT_EQ(state_->color.c[0], c.c0) << c.view;
        EXPECT_EQ(state_->color.c[3], c.c0) << c.view;
        // Every view in the table sets convertOnSet to 1; the strip view in
        // WidthsCentringAndScrollBars leaves it at 0.
        EXPECT_EQ(state_->convertOnSet, 1) << c.view;
        // Without geometry from the view the control keeps its home size (height + 1).
        const RECT r = ControlRect();
        EXPECT_EQ(r.left, kLeft) << c.view;
        EXPECT_EQ(r.top, kTop) << c.view;
        EXPECT_EQ(r.right - r.left, kWidth) << c.view;
        EXPECT_EQ(r.bottom - r.top, kHeight + 1) << c.view;
    }
    // The tint bar runs between the two colours of the description; the grey bar from black.
    ASSERT_EQ(ColorCtrlSetView(parent_, kId, 8, &desc, 0), 1);
    EXPECT_TRUE(ColorEqual(&state_->barFrom, &desc.viewColors[0]));
    EXPECT_TRUE(ColorEqual(&state_->barTo, &desc.viewColors[1]));
    ASSERT_EQ(ColorCtrlSetView(parent_, kId, 6, nullptr, 0), 1);
    const ColorSpec black = Rgb(0, 0, 0), white = Rgb(255, 255, 255);
    EXPECT_TRUE(ColorEqual(&state_->barFrom, &black));
    EXPECT_TRUE(ColorEqual(&state_->barTo, &white));

    // Views 12 and 13 take the model of the blend kind.
    const int kinds[][2] = {{2, COLOR_MODEL_CMYK}, {6, COLOR_MODEL_HSB}, {9, COLOR_MODEL_GRAY255},
                            {12, COLOR_MODEL_LAB}, {19, COLOR_MODEL_XYZ}, {5, COLOR_MODEL_RGB255}, {3, COLOR_MODEL_RGB255}};
    // Pairs of blend kind and the model view 12 resets to. Kinds 5 and 3 both give RGB255.
    for (const auto& k : kinds) {
        Send(COLORCTRL_SET_BLEND_KIND, WPARAM(k[0]));
        ASSERT_EQ(ColorCtrlSetView(parent_, kId, 12, nullptr, 0), 1);
        EXPECT_EQ(state_->color.model, k[1]) << k[0];
    }

    // Views 0 and 11 keep the colour as it is.
    state_->color = Rgb(1, 2, 3);
    ASSERT_EQ(ColorCtrlSetView(parent_, kId, 11, nullptr, 0), 1);
    const ColorSpec kept = Rgb(1, 2, 3);
    EXPECT_TRUE(ColorEqual(&state_->color, &kept));
}

TEST_F(ColorCtrlTest, AViewOutsideTheTableKeepsOnlyItsNumber)
{
    ASSERT_EQ(ColorCtrlSetView(parent_, kId, COLORCTRL_VIEW_LAB, nullptr, 0), 1);
    const RECT rect = ControlRect();
    // View numbers outside the table make SetView answer 0. Even so, state_->view takes the
    // number, while the colour and the window rectangle stay as they were.
    for (int view : {21, -1, 1000}) {
        const ColorSpec before = state_->color;
        EXPECT_EQ(ColorCtrlSetView(parent_, kId, view, nullptr, 0), 0) << view;
        EXPECT_EQ(state_->view, view);
        EXPECT_TRUE(ColorEqual(&state_->color, &before));
        const RECT now = ControlRect();
        EXPECT_TRUE(EqualRect(&now, &rect));
        // Messages and colours still answer without a view to go to.
        const ColorSpec red = Rgb(255, 0, 0);
        EXPECT_EQ(ColorCtrlSetColor(parent_, kId, &red, 1, 0), 1);
        Send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
        Send(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(4, 4));
        Send(WM_LBUTTONUP, 0, MAKELPARAM(4, 4));
        PaintNow();
    }
}

TEST_F(ColorCtrlTest, DisplayImageTypeFollowsTheKind)
{
    // Each row sets the RGB view with a kind in the fifth argument and reads back the type; for
    // example kind 12 gives 11 and kind 4 gives 1. The rows run in order on one control.
    struct Case {
        int kind, type;
    } cases[] = {{2, 3}, {3, 3}, {13, 3}, {4, 1}, {5, 1}, {12, 11}, {18, 11}, {0, 11}, {6, 11},
                 {7, 11}, {11, 11}, {19, 11}, {1, -1}, {9, -1}, {6, -1}, {20, -1}};
    for (const Case& c : cases) {
        ASSERT_EQ(ColorCtrlSetView(parent_, kId, COLORCTRL_VIEW_RGB, nullptr, c.kind), 1);
        EXPECT_EQ(state_->displayImageType, c.type) << c.kind;
    }
}

TEST_F(ColorCtrlTest, WidthsCentringAndScrollBars)
{
    // A view whose geometry puts the value bar's right edge at 60: 65 wide, centred in the home
    // rectangle; the tint bar (view 8) keeps the home width.
    ColorCtrlViewOps ops = RecordingOps();
    // The layout hook sets the value bar's right edge to 60. The control then becomes 60 + 5 = 65
    // wide.
    ops.layout = [](ColorCtrlState* s) {
        Record("layout");
        s->valueBar[2] = 60;
    };
    for (int view : {1, 8}) ColorCtrlSetViewOps(view, &ops);
    ASSERT_EQ(ColorCtrlSetView(parent_, kId, 1, nullptr, 0), 1);
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"layout"});
    RECT r = ControlRect();
    EXPECT_EQ(r.right - r.left, 65);
    // Centring in the home rectangle: 20 + (120 - 65) / 2 = 20 + 27 = 47.
    EXPECT_EQ(r.left, kLeft + (kWidth - 65) / 2);
    EXPECT_EQ(r.bottom - r.top, kHeight + 1);
    ASSERT_EQ(ColorCtrlSetView(parent_, kId, 8, nullptr, 0), 1);
    r = ControlRect();
    EXPECT_EQ(r.right - r.left, kWidth);
    EXPECT_EQ(r.left, kLeft);

    // The strip: its own size, a vertical or a horizontal scroll bar, or none.
    ColorCtrlStripOps strip = {};
    // The strip reports 100 x 40. The control becomes 100 x 41 and is centred both ways: left 20 +
    // (120 - 100) / 2 = 30, top 30 + (80 - 40) / 2 = 50.
    strip.setup = [](ColorCtrlState*, const StripDesc*, SIZE* size) {
        size->cx = 100;
        size->cy = 40;
    };
    ColorCtrlSetStripOps(&strip);
    StripDesc desc = {};
    desc.type = COLOR_SOURCE_USER;
    ASSERT_EQ(ColorCtrlSetView(parent_, kId, COLORCTRL_VIEW_STRIP, &desc, 0), 1);
    EXPECT_EQ(state_->convertOnSet, 0);
    r = ControlRect();
    EXPECT_EQ(r.right - r.left, 100);
    EXPECT_EQ(r.bottom - r.top, 41);
    EXPECT_EQ(r.left, kLeft + 10);
    EXPECT_EQ(r.top, kTop + 20);
    LONG style = GetWindowLongA(control_, GWL_STYLE);
    EXPECT_TRUE(style & WS_VSCROLL);
    EXPECT_FALSE(style & WS_HSCROLL);
    int low = -1, high = -1;
    GetScrollRange(control_, SB_VERT, &low, &high);
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 100);
    // A horizontal strip drops the vertical bar. The horizontal bar's 0-0 range is what hides it.
    desc.horizontal = 1;
    ASSERT_EQ(ColorCtrlSetView(parent_, kId, COLORCTRL_VIEW_STRIP, &desc, 0), 1);
    // The horizontal bar starts with the range 0-0, which hides it until the strip sets its range.
    style = GetWindowLongA(control_, GWL_STYLE);
    EXPECT_FALSE(style & WS_VSCROLL);
    low = high = -1;
    GetScrollRange(control_, SB_HORZ, &low, &high);
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 0);
    desc.noScrollBar = 1;
    ASSERT_EQ(ColorCtrlSetView(parent_, kId, COLORCTRL_VIEW_STRIP, &desc, 0), 1);
    style = GetWindowLongA(control_, GWL_STYLE);
    EXPECT_FALSE(style & (WS_VSCROLL | WS_HSCROLL));
    desc.noScrollBar = 0;
    ASSERT_EQ(ColorCtrlSetView(parent_, kId, COLORCTRL_VIEW_STRIP, &desc, 0), 1);
    // Switching to the RGB view clears both scroll styles left by the strip.
    ASSERT_EQ(ColorCtrlSetView(parent_, kId, COLORCTRL_VIEW_RGB, nullptr, 0), 1);
    EXPECT_FALSE(GetWindowLongA(control_, GWL_STYLE) & (WS_VSCROLL | WS_HSCROLL)) << "cleared on the way out";

    // The strip's messages go to the strip in view 4 only; the scroll messages as WM_VSCROLL.
    static std::vector<std::string> routed;
    routed.clear();
    // The lambda has no captures, so it reaches routed through the function-local static. It
    // returns 7 so the tests can see which replies come from the strip.
    strip.message = [](ColorCtrlState*, UINT message, WPARAM wParam, LPARAM) -> LRESULT {
        routed.push_back(std::to_string(message) + "/" + std::to_string(wParam));
        return 7;
    };
    ColorCtrlSetStripOps(&strip);
    ASSERT_EQ(ColorCtrlSetView(parent_, kId, COLORCTRL_VIEW_STRIP, &desc, 0), 1);
    state_->paletteType = COLOR_SOURCE_USER;
    // Line-down and page-up reach the strip as WM_VSCROLL, which is 277, with SB_LINEDOWN (1) and
    // SB_PAGEUP (2). The control answers 0 regardless of the strip's 7.
    EXPECT_EQ(Send(COLORCTRL_LINE_DOWN), 0);
    EXPECT_EQ(Send(COLORCTRL_PAGE_UP), 0);
    // Scroll-to passes the strip's own reply back to the caller.
    EXPECT_EQ(Send(COLORCTRL_SCROLL_TO, 12), 7);
    // With the custom palette type the drop goes to the strip and answers 0. With TRUMATCH below
    // it answers 1 and is never routed, so routed ends with only the first drop.
    EXPECT_EQ(Send(COLORCTRL_DROP, 1, 2), 0);
    state_->paletteType = COLOR_SOURCE_TRUMATCH;
    EXPECT_EQ(Send(COLORCTRL_DROP, 1, 2), 1) << "not the custom palette";
    EXPECT_EQ(routed, (std::vector<std::string>{"277/1", "277/2", "2038/12", "2025/1"}));
    state_->stripSelection = 5;
    state_->firstLine = 3;
    state_->stripColumns = 22;
    EXPECT_EQ(Send(COLORCTRL_GET_SELECTION), 5);
    // The first visible entry is firstLine times stripColumns: 3 * 22 = 66.
    EXPECT_EQ(Send(COLORCTRL_FIRST_VISIBLE), 66);
    ASSERT_EQ(ColorCtrlSetView(parent_, kId, COLORCTRL_VIEW_RGB, nullptr, 0), 1);
    routed.clear();
    Send(COLORCTRL_LINE_DOWN);
    Send(COLORCTRL_DELETE_SELECTED);
    EXPECT_TRUE(routed.empty());

    // New layout bounds: the view's geometry again.
    TakeCalls();
    // SetBounds runs the view's layout again and takes the rectangle's width and height, 90 and
    // 70, as the layout width and image height.
    const RECT bounds = {0, 0, 90, 70};
    ASSERT_EQ(ColorCtrlSetBounds(control_, &bounds), 1);
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"layout"});
    EXPECT_EQ(state_->layoutWidth, 90);
    EXPECT_EQ(state_->imageHeight, 70);

    // Measuring a strip asks the strip and applies nothing.
    strip.measure = [](ColorCtrlState*, StripDesc* d, SIZE* size) {
        d->columns = 22;
        size->cx = 230;
        size->cy = 50;
    };
    ColorCtrlSetStripOps(&strip);
    RECT need = {};
    StripDesc measured = {};
    // Only the strip's measure hook runs. The needed size comes back as the right and bottom of
    // the rectangle, and the current view stays RGB.
    ASSERT_EQ(ColorCtrlMeasureStrip(control_, &measured, &need), 1);
    EXPECT_EQ(measured.columns, 22);
    EXPECT_EQ(need.right, 230);
    EXPECT_EQ(need.bottom, 50);
    EXPECT_EQ(state_->view, COLORCTRL_VIEW_RGB);
}

TEST_F(ColorCtrlTest, IncrementalRedrawByView)
{
    const ColorCtrlViewOps ops = RecordingOps();
    // Every view, including the slot views, gets the recording hooks, so any drawing call shows up
    // in g_calls.
    for (int v = 0; v < COLORCTRL_VIEW_COUNT; ++v) ColorCtrlSetViewOps(v, &ops);
    Bind();

    // Nothing is drawn incrementally before the first paint, and an unbound control never paints.
    ASSERT_EQ(ColorCtrlSetView(parent_, kId, COLORCTRL_VIEW_RGB, nullptr, 0), 1);
    // Discards the layout call from the view switch, so that the next check sees only what the
    // colour set draws.
    TakeCalls();
    const ColorSpec red = Rgb(255, 0, 0);
    // Bound but not yet painted, the control draws nothing incrementally.
    ColorCtrlSetColor(parent_, kId, &red, 1, 0);
    EXPECT_TRUE(TakeCalls().empty());
    PaintNow();
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"overlays"});
    EXPECT_EQ(state_->painted, 1);
    Notifications();

    // For each view, from is set quietly, then to is set with notification, and calls lists the
    // drawing that second set must make.
    struct Step {
        int view;
        ColorSpec from, to;
        std::vector<std::string> calls;
    } steps[] = {
        // RGB: a cube component changed; then the same colour again draws nothing.
        {1, Rgb(255, 0, 0), Rgb(0, 0, 255), {"axis:0", "axis:255", "bar", "barMarker:255"}},
        {1, Rgb(0, 0, 255), Rgb(0, 0, 255), {}},
        // CMYK: the axis lines always, the bar only when black changed.
        {5, Make(COLOR_MODEL_CMYK255, 1, 2, 3, 4), Make(COLOR_MODEL_CMYK255, 9, 2, 3, 4), {"axis:1", "axis:9"}},
        {5, Make(COLOR_MODEL_CMYK255, 9, 2, 3, 4), Make(COLOR_MODEL_CMYK255, 9, 2, 3, 5),
         {"axis:9", "axis:9", "bar", "barMarker:9"}},
        // HSB fields: bar marker out, fresh bar, bar marker in, field marker out and in.
        {18, MakeWide(COLOR_MODEL_HSB, 10, 5, 5), MakeWide(COLOR_MODEL_HSB, 10, 6, 5),
         {"barMarker:10", "bar", "barMarker:10", "field:10", "field:10"}},
        {17, MakeWide(COLOR_MODEL_HSB, 10, 5, 5), MakeWide(COLOR_MODEL_HSB, 20, 5, 5), {"field:10", "field:20"}},
        {16, Make(COLOR_MODEL_XYZ, 1, 2, 3), Make(COLOR_MODEL_XYZ, 1, 2, 4), {"field:1", "field:1"}},
        // Grey bars: only the bar marker.
        {6, Make(COLOR_MODEL_GRAY255, 7), Make(COLOR_MODEL_GRAY255, 8), {"barMarker:7", "barMarker:8"}},
        {6, Make(COLOR_MODEL_GRAY255, 8), Make(COLOR_MODEL_GRAY255, 8), {}},
        // Slot views draw nothing.
        {14, Make(COLOR_MODEL_REGISTRATION, 100, 100, 100, 100), Make(COLOR_MODEL_REGISTRATION, 100, 100, 100, 100), {}},
    };
    // Each step paints first, so that painted is 1 and incremental drawing is allowed.
    for (const Step& s : steps) {
        ASSERT_EQ(ColorCtrlSetView(parent_, kId, s.view, nullptr, 0), 1);
        PaintNow();
        ColorCtrlSetColor(parent_, kId, &s.from, 0, 1);   // no drawing: only what is on screen changes
        // Makes the incremental drawing compare from with to. After the set, prevColor must equal
        // the new colour again.
        state_->prevColor = state_->color;
        TakeCalls();
        EXPECT_EQ(ColorCtrlSetColor(parent_, kId, &s.to, 1, 0), 1);
        EXPECT_EQ(TakeCalls(), s.calls) << "view " << s.view;
        EXPECT_TRUE(ColorEqual(&state_->prevColor, &state_->color));
        EXPECT_EQ(Notifications().size(), 1u) << "view " << s.view;
    }
}

TEST_F(ColorCtrlTest, SlotPressesAndDrags)
{
    // Setting slot 1 fits it to the whole control, 120 x 80, as the next checks show.
    Bind();
    const ColorSpec one = Rgb(10, 20, 30), two = Make(COLOR_MODEL_CMYK, 1, 2, 3, 4);
    ASSERT_EQ(ColorCtrlSetSlot1(parent_, kId, &one), 1);
    ASSERT_EQ(ColorCtrlSetSlot2(parent_, kId, &two), 1);
    EXPECT_EQ(state_->slots[0].rect[2], kWidth);
    EXPECT_EQ(state_->slots[0].rect[3], kHeight);
    // Slot 1 keeps the left half and slot 2 spans everything. A press at x 115 hits only slot 2,
    // while a press at (5, 5) hits both and must apply slot 1, so slot 1 takes precedence.
    state_->slots[0].rect[2] = kWidth / 2;   // slot 1 on the left half, slot 2 over everything

    // A press in a slot applies its colour (view 0 keeps the model it is given) with the key flags.
    const WPARAM keys = MK_LBUTTON | MK_SHIFT;
    // View 0 keeps the CMYK model of slot 2. The notification's lParam carries the key flags of
    // the press.
    Send(WM_LBUTTONDOWN, keys, MAKELPARAM(kWidth - 5, 5));
    EXPECT_EQ(GetCapture(), control_);
    EXPECT_EQ(state_->dragMode, 1);
    std::vector<Got> got = Notifications();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].wParam, WPARAM(kId));
    EXPECT_EQ(got[0].lParam, LPARAM(keys));
    EXPECT_TRUE(ColorEqual(&state_->color, &two));

    // The release hands the screen point to the parent (sent, before the call returns).
    Send(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(200, 150));
    // The release point (200, 150) lies outside the control. The parent must receive it as a
    // screen point, sent synchronously, and the release ends both the drag and the capture.
    Send(WM_LBUTTONUP, 0, MAKELPARAM(200, 150));
    got = Notifications(COLORCTRL_DROP);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(got[0].sent);
    POINT screen = {200, 150};
    ClientToScreen(control_, &screen);
    EXPECT_EQ(got[0].wParam, WPARAM(screen.x));
    EXPECT_EQ(got[0].lParam, LPARAM(screen.y));
    EXPECT_EQ(state_->dragMode, 0);
    EXPECT_NE(GetCapture(), control_);

    Send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    Send(WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    EXPECT_TRUE(ColorEqual(&state_->color, &one));
    EXPECT_EQ(Notifications().size(), 1u);

    // A press outside every slot still starts a drag but sets nothing.
    state_->slots[1].rect[2] = 0;
    // Slot 2's right edge is now 0, so the press falls in no slot. A drag still starts and the
    // release still drops.
    Send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(kWidth - 5, 5));
    EXPECT_EQ(state_->dragMode, 1);
    EXPECT_TRUE(Notifications().empty());
    Send(WM_LBUTTONUP, 0, MAKELPARAM(kWidth - 5, 5));
    EXPECT_EQ(Notifications(COLORCTRL_DROP).size(), 1u);

    // A press while the right button is held does nothing at all.
    g_rightDown = true;
    // With the seam reporting the right button as down, the press neither starts a drag nor
    // captures, and nothing is posted or sent.
    Send(WM_LBUTTONDOWN, MK_LBUTTON | MK_RBUTTON, MAKELPARAM(5, 5));
    EXPECT_EQ(state_->dragMode, 0);
    EXPECT_NE(GetCapture(), control_);
    Send(WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    Pump();
    EXPECT_TRUE(g_got.empty());
    g_rightDown = false;

    // The registration-colour slots drop nothing on release.
    ASSERT_EQ(ColorCtrlSetView(parent_, kId, COLORCTRL_VIEW_REGISTRATION, nullptr, 0), 1);
    // FitSlot3 sizes slot 3, and its colour is set directly, so the press hits a slot that holds a
    // registration colour.
    ColorCtrlFitSlot3(parent_, kId);
    state_->slots[2].color = Make(COLOR_MODEL_REGISTRATION, 100, 100, 100, 100);
    // The press applies a colour, giving one notification. The release far outside the control
    // sends no drop.
    Send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    Send(WM_LBUTTONUP, 0, MAKELPARAM(300, 300));
    EXPECT_EQ(Notifications().size(), 1u);
    EXPECT_TRUE(Notifications(COLORCTRL_DROP).empty());
}

TEST_F(ColorCtrlTest, ModelViewMouseGoesToTheView)
{
    const ColorCtrlViewOps ops = RecordingOps();
    // Only these five views get the recording hooks.
    for (int v : {1, 3, 7, 6, 8}) ColorCtrlSetViewOps(v, &ops);
    // The expected hook calls for a hover, a press, one move and a release, plus the number of
    // drops that sequence sends.
    struct Case {
        int view;
        std::vector<std::string> calls;
        size_t drops;
    } cases[] = {
        {1, {"hover", "press", "drag"}, 0},
        {3, {"hover", "press", "drag", "drag"}, 0},   // a last drag step at the release
        {7, {"hover", "press", "drag"}, 0},
        {6, {"hover", "press", "drag"}, 0},
        {8, {"hover", "press", "drag"}, 1},           // the tint bar drops its colour
    };
    for (const Case& c : cases) {
        ASSERT_EQ(ColorCtrlSetView(parent_, kId, c.view, nullptr, 0), 1);
        TakeCalls();
        // A move with no button held must reach the hover hook.
        Send(WM_MOUSEMOVE, 0, MAKELPARAM(3, 3));
        Send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
        EXPECT_EQ(GetCapture(), control_) << c.view;
        Send(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(4, 4));
        Send(WM_LBUTTONUP, 0, MAKELPARAM(4, 4));
        EXPECT_EQ(TakeCalls(), c.calls) << c.view;
        EXPECT_EQ(Notifications(COLORCTRL_DROP).size(), c.drops) << c.view;
        EXPECT_EQ(state_->dragMode, 0);
    }
}

TEST_F(ColorCtrlTest, BlendGridSettings)
{
    // find always answers 4 and select adds 100 times the cell to g_rebuilds, so the tests can
    // tell which hook ran.
    ColorCtrlGridOps grid = {};
    grid.rebuild = [](ColorCtrlState*) { ++g_rebuilds; };
    grid.find = [](ColorCtrlState*, const ColorSpec*) { return 4; };
    grid.select = [](ColorCtrlState*, int cell) { g_rebuilds += 100 * cell; };
    ColorCtrlSetGridOps(&grid);
    Bind(Context());

    // Corners are kept in RGB255, HSB for kind 6, CMYK percent for kind 2.
    const ColorSpec cmyk = Make(COLOR_MODEL_CMYK, 0, 100, 100, 0);
    // Under the default kind 0 the corner is stored as RGB255. Under the HSB kind it is stored as
    // HSB, and under the CMYK kind the percent colour is kept unchanged.
    Send(COLORCTRL_SET_CORNER, 2, reinterpret_cast<LPARAM>(&cmyk));
    ColorSpec c = {};
    Send(COLORCTRL_GET_CORNER, 2, reinterpret_cast<LPARAM>(&c));
    EXPECT_EQ(c.model, COLOR_MODEL_RGB255);
    EXPECT_EQ(Send(COLORCTRL_SET_BLEND_KIND, COLOR_MODEL_HSB), 0);
    EXPECT_EQ(Send(COLORCTRL_GET_BLEND_KIND), COLOR_MODEL_HSB);
    Send(COLORCTRL_SET_CORNER, 3, reinterpret_cast<LPARAM>(&cmyk));
    Send(COLORCTRL_GET_CORNER, 3, reinterpret_cast<LPARAM>(&c));
    EXPECT_EQ(c.model, COLOR_MODEL_HSB);
    Send(COLORCTRL_SET_BLEND_KIND, COLOR_MODEL_CMYK);
    Send(COLORCTRL_SET_CORNER, 4, reinterpret_cast<LPARAM>(&cmyk));
    Send(COLORCTRL_GET_CORNER, 4, reinterpret_cast<LPARAM>(&c));
    EXPECT_TRUE(ColorEqual(&c, &cmyk));
    // Corner numbers outside 1-4 store and copy nothing.
    const ColorSpec untouched = c;
    // Corner 0 stores nothing and corner 5 copies nothing, so c still holds corner 4.
    Send(COLORCTRL_SET_CORNER, 0, reinterpret_cast<LPARAM>(&cmyk));
    Send(COLORCTRL_GET_CORNER, 5, reinterpret_cast<LPARAM>(&c));
    EXPECT_TRUE(ColorEqual(&c, &untouched));
    // Only the two kind changes rebuilt. Corner sets made while auto-blend is off do not rebuild.
    EXPECT_EQ(g_rebuilds, 2) << "two blend kinds set";

    // Size indices 0-10 only; each change rebuilds.
    g_rebuilds = 0;
    // Setting index 10 rebuilds, index 11 is ignored, and REBUILD_GRID rebuilds explicitly, for 2
    // in all.
    Send(COLORCTRL_SET_GRID_SIZE, 10);
    EXPECT_EQ(Send(COLORCTRL_GET_GRID_SIZE), 10);
    Send(COLORCTRL_SET_GRID_SIZE, 11);
    EXPECT_EQ(Send(COLORCTRL_GET_GRID_SIZE), 10);
    Send(COLORCTRL_REBUILD_GRID);
    EXPECT_EQ(g_rebuilds, 2);

    // Auto-blend: on rebuilds, and with it on a new corner rebuilds too; off rebuilds nothing.
    g_rebuilds = 0;
    int32_t flag = -1;
    // Turning auto-blend on rebuilds once, the corner set made while it is on rebuilds again, and
    // turning it off rebuilds nothing.
    Send(COLORCTRL_TOGGLE_AUTO_BLEND);
    Send(COLORCTRL_GET_AUTO_BLEND, 0, reinterpret_cast<LPARAM>(&flag));
    EXPECT_EQ(flag, 1);
    Send(COLORCTRL_SET_CORNER, 1, reinterpret_cast<LPARAM>(&cmyk));
    Send(COLORCTRL_TOGGLE_AUTO_BLEND);
    Send(COLORCTRL_GET_AUTO_BLEND, 0, reinterpret_cast<LPARAM>(&flag));
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(g_rebuilds, 2);

    // The grid view re-applies its corners and rebuilds; finding a cell is the grid's, in view 13.
    g_rebuilds = 0;
    // The kind change and the switch to the grid view account for the two rebuilds. The corners
    // read back in RGB255 afterwards.
    Send(COLORCTRL_SET_BLEND_KIND, 0);
    ASSERT_EQ(ColorCtrlSetView(parent_, kId, COLORCTRL_VIEW_BLEND_GRID, nullptr, 0), 1);
    EXPECT_EQ(g_rebuilds, 2);
    for (int i = 1; i <= 4; ++i) {
        Send(COLORCTRL_GET_CORNER, WPARAM(i), reinterpret_cast<LPARAM>(&c));
        EXPECT_EQ(c.model, COLOR_MODEL_RGB255) << i;
    }
    // In view 13 the cell lookup returns the grid hook's 4; earlier, outside the grid view, the
    // same query answered 0.
    EXPECT_EQ(Send(COLORCTRL_FIND_CELL, 0, reinterpret_cast<LPARAM>(&cmyk)), 4);
    g_rebuilds = 0;
    Send(COLORCTRL_SELECT_CELL, 3);
    EXPECT_EQ(g_rebuilds, 300) << "selecting a cell is the grid's, in view 13";
    ASSERT_EQ(ColorCtrlSetView(parent_, kId, COLORCTRL_VIEW_RGB, nullptr, 0), 1);
    g_rebuilds = 0;
    // Outside view 13 a cell selection reaches no grid hook.
    Send(COLORCTRL_SELECT_CELL, 3);
    EXPECT_EQ(g_rebuilds, 0);
}

namespace {
// Holds the match mode observed inside the overlay hook; -1 until the first bound paint.
int g_modeWhilePainting = -1;
}  // namespace

TEST_F(ColorCtrlTest, PaintingGoesToTheViewOnlyWhenBound)
{
    ColorCtrlViewOps ops = RecordingOps();
    ops.drawOverlays = [](ColorCtrlState*, HDC) {
        Record("overlays");
        g_modeWhilePainting = CmsGetMatchMode();
    };
    ColorCtrlSetViewOps(COLORCTRL_VIEW_HSB, &ops);
    // The HSB view gets the hooks but the control is not bound yet, so the paint calls no hook and
    // painted stays 0.
    ASSERT_EQ(ColorCtrlSetView(parent_, kId, COLORCTRL_VIEW_HSB, nullptr, 0), 1);
    TakeCalls();
    PaintNow();
    EXPECT_TRUE(TakeCalls().empty());
    EXPECT_EQ(state_->painted, 0);

    // Bound to a context: the whole paint runs with the match mode the colour controls use (2
    // while the context's colour-control state word is 0, else 1), and the configured one after.
    ColourContext* context = Context();
    // Binding with a context lets paints reach the view. The configured match mode must be 0 so
    // that the modes 2 and 1 seen during painting stand out.
    Bind(context);
    const int configured = CmsGetMatchMode();
    ASSERT_EQ(configured, 0);
    PaintNow();
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"overlays"});
    EXPECT_EQ(state_->painted, 1);
    // The paint validated the whole update region.
    EXPECT_FALSE(GetUpdateRect(control_, nullptr, FALSE));
    EXPECT_EQ(g_modeWhilePainting, 2);
    EXPECT_EQ(CmsGetMatchMode(), configured);
    // A non-zero colour-control state word switches the mode used during painting to 1. The
    // configured mode is restored afterwards either way.
    context->colourControlState = 1;
    PaintNow();
    EXPECT_EQ(g_modeWhilePainting, 1);
    EXPECT_EQ(CmsGetMatchMode(), configured);
}

TEST_F(ColorCtrlTest, SharedServices)
{
    int w = 0, h = 0;
    // The paint area size comes back in dialog units, 74 x 72.
    PaintAreaSizeDlu(&w, &h);
    EXPECT_EQ(w, 74);
    EXPECT_EQ(h, 72);

    ColourContext* context = Context();
    // The context's owner receives COLORUI_OWNER_MESSAGE with COLORUI_DIALOG_CLOSED, sent rather
    // than posted. The call with a null context is checked for nothing further.
    ColorUiNotifyColorDialog(context);
    bool seen = false;
    for (const OwnerMessage& m : owner_.Take())
        if (m.message == COLORUI_OWNER_MESSAGE) {
            EXPECT_EQ(m.wParam, WPARAM(COLORUI_DIALOG_CLOSED));
            EXPECT_EQ(m.lParam, 0);
            EXPECT_FALSE(m.posted);
            seen = true;
        }
    EXPECT_TRUE(seen);
    ColorUiNotifyColorDialog(nullptr);

    // With and without a context: the plain conversion, the match mode as configured afterwards.
    const ColorSpec cmyk = Make(COLOR_MODEL_CMYK, 20, 40, 60, 10);
    ColorSpec plain = Rgb(0, 0, 0), viaContext = Rgb(0, 0, 0), without = Rgb(0, 0, 0);
    // The plain conversion is the reference. Converting with a context and without one must give
    // the same colour and leave the configured match mode in place.
    ASSERT_EQ(ColorConvert(&plain, COLOR_MODEL_RGB255, &cmyk), 1);
    EXPECT_EQ(ColorConvertForContext(context, &viaContext, COLOR_MODEL_RGB255, &cmyk), 1);
    EXPECT_EQ(ColorConvertForContext(nullptr, &without, COLOR_MODEL_RGB255, &cmyk), 1);
    EXPECT_TRUE(ColorEqual(&viaContext, &plain));
    EXPECT_TRUE(ColorEqual(&without, &plain));
    EXPECT_EQ(CmsGetMatchMode(), CmsReadMatchMode());
}

TEST_F(ColorCtrlTest, PicturesAreDrawnThroughTheDisplayInTheAskedType)
{
    // The display passed to ColorCtrlBind needs the engine running. The test ends by destroying
    // the control, then freeing the display, then terminating the engine.
    ASSERT_EQ(EngineInit(), 1);
    GfxDisplay* display = DisplayCreate();
    ASSERT_NE(display, nullptr);
    ASSERT_EQ(ColorCtrlBind(nullptr, parent_, 0, kId, instance_, display), 1);
    ColorCtrlViewOps ops = {};
    // The render hook makes one image per control, filled with red and sized to the image width
    // and height. A later paint reuses it.
    ops.render = [](ColorCtrlState* s) {
        if (s->viewImage) return;
        const ColorSpec red = ColorMakeRGB(255, 0, 0);
        s->viewImage = ImageAlloc(IMAGE_RGB, s->imageWidth, s->imageHeight, 72, 72, STORAGE_WANT_STRIP, &red, nullptr);
    };
    ColorCtrlSetViewOps(COLORCTRL_VIEW_RGB, &ops);
    // Kind 12 (L*a*b*): the RGB rendering is shown as an L*a*b* image.
    ASSERT_EQ(ColorCtrlSetView(parent_, kId, COLORCTRL_VIEW_RGB, nullptr, 12), 1);
    // With kind 12, the paint replaces the RGB rendering with an L*a*b* image of the same width.
    PaintNow();
    ASSERT_NE(state_->viewImage, nullptr);
    EXPECT_EQ(state_->viewImage->type, IMAGE_LAB);
    EXPECT_EQ(state_->viewImage->width, kWidth);
    HDC dc = GetDC(control_);
    // Checks three points: both corners and the centre. The bounds accept near-red pixels rather
    // than exact 255, 0, 0.
    for (POINT p : {POINT{0, 0}, POINT{kWidth / 2, kHeight / 2}, POINT{kWidth - 1, kHeight - 1}}) {
        const COLORREF got = GetPixel(dc, p.x, p.y);
        EXPECT_GE(GetRValue(got), 240) << p.x << "," << p.y;
        EXPECT_LE(GetGValue(got), 30) << p.x << "," << p.y;
        EXPECT_LE(GetBValue(got), 30) << p.x << "," << p.y;
    }
    ReleaseDC(control_, dc);
    DestroyWindow(control_);   // frees the image while the engine runs
    control_ = nullptr;
    DisplayFree(display);
    EngineTerm();
}

TEST_F(ColorCtrlTest, AControlLeavesNothingBehind)
{
    // The first control is bound before the baseline is taken, so its allocations count as already
    // live.
    Bind(Context());
    const size_t before = QHeapLiveBlocks();
    // Creating a second control must allocate from the heap that QHeapLiveBlocks counts.
    HWND second = CreateWindowExA(0, COLORCTRL_CLASS_NAME, "", WS_CHILD | WS_VISIBLE, 200, 10, 90, 60, parent_,
                                  reinterpret_cast<HMENU>(INT_PTR(kId + 1)), instance_, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_GT(QHeapLiveBlocks(), before);
    ASSERT_EQ(ColorCtrlBind(nullptr, parent_, 0, kId + 1, instance_, nullptr), 1);
    // Cycles the second control through several views, a notifying colour set and a paint, so that
    // their allocations are made before destruction.
    for (int view : {1, 7, 9, 13, 4, 0})
        EXPECT_EQ(ColorCtrlSetView(parent_, kId + 1, view, nullptr, 0), 1) << view;
    const ColorSpec red = Rgb(255, 0, 0);
    ColorCtrlSetColor(parent_, kId + 1, &red, 1, 0);
    UpdateWindow(second);
    DestroyWindow(second);
    // Pumping delivers anything the destruction posted. After that the live block count must be
    // back at the baseline.
    Pump();
    EXPECT_EQ(QHeapLiveBlocks(), before);
}
