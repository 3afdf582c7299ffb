// The arcball's drawing surface over real device contexts, and its face button in a window that
// records what the button hands it.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "controls/ctlinit.h"
#include "controls/offscreen.h"
#include "window_support.h"

namespace {

// Checks the offscreen drawing surface against real device contexts, and checks the arcball
// button's Tab handling. Each test drives OffscreenDC through Begin, drawing on its own context,
// Copy and End. It counts GUI objects before and after to show that no bitmap or context is left
// behind. NoBitmap is installed as the bitmap source to force Begin to fail, and the fixture puts
// the default source back after each test. The button test hosts the control in a window that
// records each WM_NEXTDLGCTL in g_nextControl, while TestKeyState reports the keys listed in
// KeysDown.
HBITMAP NoBitmap(HDC, int, int) {
    return nullptr;
}

// A target context over a 32-bit canvas whose pixels the test reads.
struct Target {
    PixelCanvas canvas;
    CDC dc;
    // The CDC only borrows the canvas's context; detaching in the destructor stops it holding that
    // handle once the canvas goes.
    Target(int w, int h) : canvas(w, h) { dc.Attach(canvas.dc); }
    ~Target() { dc.Detach(); }
};

class OffscreenTest : public ::testing::Test {
protected:
    // Puts the default source back, so a test that stops while NoBitmap is installed cannot make
    // later Begin calls fail.
    void TearDown() override { OffscreenSetBitmapSource(nullptr); }
};

TEST_F(OffscreenTest, AFailedBeginLeavesTheSurfaceIdleAndTheNextStartsAfresh) {
    Target target(40, 30);
    const RECT bounds = {0, 0, 40, 30};
    const GuiCounts before = CountGuiObjects();
    OffscreenDC surface;
    {
        SCOPED_TRACE("no bitmap can be made");
        OffscreenSetBitmapSource(NoBitmap);
        EXPECT_EQ(surface.Begin(&target.dc, &bounds), 0);
        // Restored at once, so each later Begin in this test fails only for its own reason.
        OffscreenSetBitmapSource(nullptr);
    }
    CDC noContext;
    EXPECT_EQ(surface.Begin(&noContext, &bounds), 0) << "a target without a context";
    CDC deleted;
    // The context is made and deleted at once, leaving the CDC with a handle to a context that no
    // longer exists.
    deleted.Attach(CreateCompatibleDC(nullptr));
    DeleteDC(deleted.m_hDC);
    EXPECT_EQ(surface.Begin(&deleted, &bounds), 0) << "a target whose context is gone";
    deleted.Detach();
    // After three failed Begin calls the surface holds no context, bitmap or target, and its
    // bounds end at right 1, bottom 1.
    EXPECT_EQ(surface.m_hDC, nullptr);
    EXPECT_EQ(surface.bitmap, nullptr);
    EXPECT_EQ(surface.target, nullptr);
    EXPECT_EQ(surface.bounds.right, 1);
    EXPECT_EQ(surface.bounds.bottom, 1);
    EXPECT_EQ(surface.Copy(), 0) << "nothing to copy";
    EXPECT_TRUE(CountGuiObjects() == before) << "nothing left behind";

    // The same object succeeds once it is given a usable target, so a failure leaves nothing that
    // blocks the next Begin.
    ASSERT_EQ(surface.Begin(&target.dc, &bounds), 1);
    EXPECT_EQ(surface.End(), &target.dc);
    EXPECT_TRUE(CountGuiObjects() == before);
}

TEST_F(OffscreenTest, FramesAreCopiedToTheirBoundsAndMadeAnewForEachBegin) {
    Target target(60, 50);
    // The canvas starts black, so any pixel the copy does not reach reads 0.
    PatBlt(target.canvas.dc, 0, 0, 60, 50, BLACKNESS);
    const GuiCounts before = CountGuiObjects();
    OffscreenDC surface;
    const RECT first = {10, 5, 30, 20};
    ASSERT_EQ(surface.Begin(&target.dc, &first), 1);
    EXPECT_EQ(surface.target, &target.dc);
    BITMAP info = {};
    ASSERT_TRUE(surface.bitmap && surface.bitmap->GetBitmap(&info));
    // The bitmap takes the size of the bounds: 30 - 10 by 20 - 5.
    EXPECT_EQ(info.bmWidth, 20);
    EXPECT_EQ(info.bmHeight, 15);
    // Drawn at the frame's (0, 0), seen at the top-left of the bounds.
    RECT all = {0, 0, 20, 15};
    HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
    surface.FillRect(&all, green);
    DeleteObject(green);
    RECT spot = {0, 0, 1, 1};
    FillRect(surface.m_hDC, &spot, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    EXPECT_EQ(surface.Copy(), 1);
    std::vector<uint32_t> px = target.canvas.Pixels();
    // Frame (0, 0) lands at canvas column 10, row 5; frame (19, 14) lands at column 29, row 19,
    // the last pixel inside the bounds.
    EXPECT_EQ(px[5 * 60 + 10], 0xFFFFFFu);
    EXPECT_EQ(px[19 * 60 + 29], 0x00FF00u);
    EXPECT_EQ(px[20 * 60 + 29], 0u) << "below the bounds";
    EXPECT_EQ(px[19 * 60 + 30], 0u) << "right of the bounds";
    EXPECT_EQ(surface.End(), &target.dc);
    // End frees the frame's bitmap and context and hands back the target.
    EXPECT_EQ(surface.bitmap, nullptr);
    EXPECT_EQ(surface.m_hDC, nullptr);

    const RECT second = {0, 0, 45, 33};
    // A new Begin with other bounds makes a fresh 45 by 33 bitmap instead of keeping the 20 by 15
    // one.
    ASSERT_EQ(surface.Begin(&target.dc, &second), 1);
    ASSERT_TRUE(surface.bitmap && surface.bitmap->GetBitmap(&info));
    EXPECT_EQ(info.bmWidth, 45);
    EXPECT_EQ(info.bmHeight, 33);
    surface.End();
    EXPECT_TRUE(CountGuiObjects() == before);
}

TEST_F(OffscreenTest, ASurfaceDroppedMidFrameFreesItsContextAndBitmap) {
    Target target(20, 20);
    const GuiCounts before = CountGuiObjects();
    {
        OffscreenDC surface;
        const RECT bounds = {0, 0, 20, 20};
        // Leaving the scope without End must still release what Begin made.
        ASSERT_EQ(surface.Begin(&target.dc, &bounds), 1);
    }
    EXPECT_TRUE(CountGuiObjects() == before);
}

// ---- The button

std::vector<std::pair<WPARAM, LPARAM>> g_nextControl;

// Stands in for a dialog: each WM_NEXTDLGCTL is stored as its wParam, lParam pair and answered
// with 0, so focus never moves; every other message goes to the default procedure.
LRESULT CALLBACK RecordNextControl(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NEXTDLGCTL) {
        g_nextControl.push_back({wParam, lParam});
        return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

TEST(ArcballButtonTest, TabAndShiftTabGoToTheParent) {
    ASSERT_EQ(ControlsInit(), 1);
    ControlsSetKeyStateSource(TestKeyState);
    HWND top = MakeTestParent(200, 100);
    WNDCLASSA wc = {};
    wc.lpfnWndProc = RecordNextControl;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "ArcballButtonHost";
    RegisterClassA(&wc);
    HWND host = CreateWindowExA(0, "ArcballButtonHost", "", WS_CHILD | WS_VISIBLE, 0, 0, 150, 80, top, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
    ASSERT_TRUE(host);
    CWnd hostObject;
    // The CWnd wraps the host only long enough to act as the button's parent, and is detached
    // straight after.
    ASSERT_TRUE(hostObject.Attach(host));
    ArcballButton button;
    const RECT r = {5, 5, 40, 25};
    ASSERT_TRUE(button.Create("", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, r, &hostObject, 11));
    hostObject.Detach();

    const LRESULT code = SendMessageA(button.m_hWnd, WM_GETDLGCODE, 0, 0);
    EXPECT_TRUE(code & DLGC_WANTTAB);
    EXPECT_TRUE(code & DLGC_BUTTON) << "the button's own answer stays";

    // wParam 0 asks for the next control and 1 for the previous one, with lParam 0 in both. Ctrl
    // does not change the direction, and keys other than Tab send nothing.
    const struct {
        const char* what;
        std::vector<int> keysDown;
        WPARAM key;
        std::vector<std::pair<WPARAM, LPARAM>> sent;
    } cases[] = {
        {"Tab", {}, VK_TAB, {{0, 0}}},
        {"Shift+Tab", {VK_SHIFT}, VK_TAB, {{1, 0}}},
        {"Ctrl+Tab counts as Tab", {VK_CONTROL}, VK_TAB, {{0, 0}}},
        {"another key", {}, VK_SPACE, {}},
        {"Shift alone", {VK_SHIFT}, VK_SHIFT, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g_nextControl.clear();
        KeysDown() = c.keysDown;
        // TestKeyState reads KeysDown, so the button sees Shift or Ctrl as held while it handles
        // this key.
        SendMessageA(button.m_hWnd, WM_KEYDOWN, c.key, 1);
        EXPECT_EQ(g_nextControl, c.sent);
        // 0xC0000001 marks the key as previously down and now released, with a repeat count of 1.
        SendMessageA(button.m_hWnd, WM_KEYUP, c.key, 0xC0000001);
    }
    KeysDown().clear();
    // Destroying the host destroys its child button, which clears the button's handle.
    DestroyWindow(host);
    EXPECT_EQ(button.m_hWnd, nullptr);
    ControlsSetKeyStateSource(nullptr);
    ReleaseTestParent(top);
    ControlsTerm();
}

}  // namespace
