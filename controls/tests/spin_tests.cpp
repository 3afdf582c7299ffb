/*
 * Tests the spin-arrow helpers that a host window's procedure calls: SpinSplitRect divides a strip
 * into an up arrow, a middle band and a down arrow, while the mouse and timer functions step,
 * repeat and drag and send scroll codes to the host's parent. A test window class routes its
 * messages to these functions with one global SpinState and strip rectangle, which SetUp resets
 * for each test. SpinSetMessagePosSource replaces the message position with FakeMessagePos, so a
 * test moves the pointer that timers see by setting g_messagePoint. The parent's log of scroll
 * wParams holds what was sent.
 */
#include <gtest/gtest.h>

#include <vector>

#include "controls/spin.h"
#include "window_support.h"

namespace {

// A window with spin arrows on its right 16 pixels, reporting to its parent.
SpinState g_spin;
// Host client coordinates of the spin strip, set in SetUp and passed to the press, cursor and
// paint functions.
RECT g_spinRect;
POINT g_messagePoint;  // in the host's client coordinates
HWND g_host;

// Packs the test's point, in screen coordinates, as the x low word and y high word.
DWORD FakeMessagePos() {
    POINT p = g_messagePoint;
    ClientToScreen(g_host, &p);
    return MAKELONG(static_cast<WORD>(p.x), static_cast<WORD>(p.y));
}

LRESULT CALLBACK HostProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // The coordinates are read as signed shorts, so points left of or above the host keep their
    // sign.
    POINT p = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    switch (message) {
    case WM_LBUTTONDOWN:
        // The press point becomes the message position, so the first timer tick sees the pointer
        // where the press was.
        g_messagePoint = p;
        SpinMouseDown(hwnd, static_cast<UINT>(wParam), p, &g_spinRect, &g_spin);
        return 0;
    case WM_TIMER:
        // The timer id is passed on so SpinTimer can ignore timers that are not the spin's, like
        // id 7 below.
        SpinTimer(hwnd, GetParent(hwnd), wParam, &g_spin);
        return 0;
    case WM_MOUSEMOVE:
        // The drag steps as well as the cursor come from this call, as the band test shows.
        SpinSetCursor(hwnd, GetParent(hwnd), static_cast<UINT>(wParam), p, &g_spinRect, &g_spin, 0);
        return 0;
    case WM_LBUTTONUP:
        SpinMouseUp(hwnd, GetParent(hwnd), &g_spin);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        SpinPaint(hwnd, dc, &ps.rcPaint, &g_spinRect);
        EndPaint(hwnd, &ps);
        return 0;
    }
    default:
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

class SpinTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(ControlsInit(), 1);
        parent_ = MakeTestParent(300, 200);
        WNDCLASSA wc = {};
        wc.lpfnWndProc = HostProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "SpinTestHost";
        RegisterClassA(&wc);
        g_host = CreateWindowExA(0, "SpinTestHost", "", WS_CHILD | WS_VISIBLE, 10, 10, 80, 24, parent_, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
        ASSERT_TRUE(g_host);
        g_spin = SpinState{};
        // The right 16 pixels of the 80 x 24 host.
        g_spinRect = {64, 0, 80, 24};
        // Installed after the state is reset and cleared in TearDown, so no test leaves the fake
        // source in place.
        SpinSetMessagePosSource(FakeMessagePos);
    }
    void TearDown() override {
        SpinSetMessagePosSource(nullptr);
        ReleaseTestParent(parent_);
        ControlsTerm();
    }
    // Low word is the scroll code, high word the step count the drag test reads.
    std::vector<WPARAM>& Scrolls() { return TheParentLog().scrolls; }
    HWND parent_ = nullptr;
};

TEST(SpinSplit, ArrowsAndBandOfOddAndEvenStrips) {
    struct Case {
        RECT spin;
        RECT up, band, down;
    } cases[] = {
        // 16 wide, 24 high: S becomes 0..23, m = 11.
        {{64, 0, 80, 24}, {64, 0, 80, 11}, {64, 10, 80, 14}, {64, 13, 80, 24}},
        // 16 wide, 25 high: S becomes 0..24 (even), m = 12.
        {{0, 0, 16, 25}, {0, 0, 16, 12}, {0, 11, 16, 14}, {0, 13, 16, 25}},
        // Narrow strip: the up arrow is higher than wide, so the gap grows.
        {{0, 0, 8, 30}, {0, 0, 8, 13}, {0, 12, 8, 18}, {0, 17, 8, 30}},
    };
    for (const Case& c : cases) {
        RECT s = c.spin, up, band, down;
        SpinSplitRect(&s, &up, &band, &down);
        // SpinSplitRect also moves the strip's bottom up by one.
        EXPECT_EQ(s.bottom, c.spin.bottom - 1);
        EXPECT_TRUE(EqualRect(&up, &c.up)) << up.top << "," << up.bottom;
        EXPECT_TRUE(EqualRect(&band, &c.band)) << band.top << "," << band.bottom;
        EXPECT_TRUE(EqualRect(&down, &c.down)) << down.top << "," << down.bottom;
    }
}

TEST_F(SpinTest, ArrowStepsAtOnceThenAfterHalfASecondThenEveryTenth) {
    RECT s = g_spinRect, up, band, down;
    SpinSplitRect(&s, &up, &band, &down);
    POINT p = {(down.left + down.right) / 2, (down.top + down.bottom) / 2};
    SendMessageA(g_host, WM_LBUTTONDOWN, MK_LBUTTON, PointParam(p.x, p.y));
    EXPECT_EQ(g_spin.tracking, 1);
    EXPECT_EQ(g_spin.direction, 1);
    EXPECT_EQ(g_spin.delay, 500);
    EXPECT_EQ(GetCapture(), g_host);
    // The step comes at once on the press, then the delay drops from 500 to 100 and stays there.
    EXPECT_EQ(Scrolls(), std::vector<WPARAM>({SB_LINEDOWN}));
    SendMessageA(g_host, WM_TIMER, kSpinTimerId, 0);
    EXPECT_EQ(g_spin.delay, 100);
    SendMessageA(g_host, WM_TIMER, kSpinTimerId, 0);
    EXPECT_EQ(g_spin.delay, 100) << "no acceleration";
    SendMessageA(g_host, WM_TIMER, 7, 0);  // other timers are not the spin's
    // The press and two spin ticks give three; the tick with id 7 added none.
    EXPECT_EQ(Scrolls().size(), 3u);

    // Outside the pressed arrow the repeat pauses.
    g_messagePoint = {p.x, up.top + 1};
    SendMessageA(g_host, WM_TIMER, kSpinTimerId, 0);
    EXPECT_EQ(g_spin.inside, 0);
    EXPECT_EQ(Scrolls().size(), 3u);
    g_messagePoint = p;
    SendMessageA(g_host, WM_TIMER, kSpinTimerId, 0);
    EXPECT_EQ(Scrolls().size(), 4u);

    SendMessageA(g_host, WM_LBUTTONUP, 0, PointParam(p.x, p.y));
    // The release sends SB_ENDSCROLL and frees the capture.
    EXPECT_EQ(Scrolls().back(), static_cast<WPARAM>(SB_ENDSCROLL));
    EXPECT_EQ(Scrolls().size(), 5u);
    EXPECT_NE(GetCapture(), g_host);
    SendMessageA(g_host, WM_LBUTTONUP, 0, PointParam(p.x, p.y));
    EXPECT_EQ(Scrolls().size(), 5u) << "a release without a press sends nothing";
}

TEST_F(SpinTest, DraggingTheBandScrollsByHalfBandSteps) {
    RECT s = g_spinRect, up, band, down;
    SpinSplitRect(&s, &up, &band, &down);
    POINT p = {(band.left + band.right) / 2, band.top + 1};
    SendMessageA(g_host, WM_LBUTTONDOWN, MK_LBUTTON, PointParam(p.x, p.y));
    EXPECT_EQ(g_spin.dragging, 1);
    EXPECT_TRUE(Scrolls().empty()) << "no step at the press";
    // The band is 4 high here, so e is 2.
    int e = (band.bottom - band.top) / 2;
    // A move of three half-band steps gives one SB_LINEDOWN whose high word is 2. The repeat to
    // the same point sends nothing, and the move back to -e gives SB_LINEUP.
    SendMessageA(g_host, WM_MOUSEMOVE, MK_LBUTTON, PointParam(p.x, p.y + 3 * e));
    SendMessageA(g_host, WM_MOUSEMOVE, MK_LBUTTON, PointParam(p.x, p.y + 3 * e));
    SendMessageA(g_host, WM_MOUSEMOVE, MK_LBUTTON, PointParam(p.x, p.y - e));
    ASSERT_EQ(Scrolls().size(), 2u);
    EXPECT_EQ(LOWORD(Scrolls()[0]), SB_LINEDOWN);
    EXPECT_EQ(HIWORD(Scrolls()[0]), 2u) << "three steps: count - 1";
    EXPECT_EQ(LOWORD(Scrolls()[1]), SB_LINEUP);
    SendMessageA(g_host, WM_LBUTTONUP, 0, 0);
    EXPECT_EQ(Scrolls().size(), 4u) << "two ends after a drag";
    EXPECT_EQ(g_spin.dragging, 0);
}

TEST_F(SpinTest, DragCursorOverTheBand) {
    RECT s = g_spinRect, up, band, down;
    SpinSplitRect(&s, &up, &band, &down);
    // The drag cursor comes from the controls' resource instance.
    HCURSOR drag = LoadCursorA(ControlsResourceInstance(), MAKEINTRESOURCEA(kIdSpinDragCursor));
    ASSERT_TRUE(drag);
    SendMessageA(g_host, WM_MOUSEMOVE, 0, PointParam(band.left + 1, band.top));
    EXPECT_EQ(GetCursor(), drag);
    // Over an arrow the cursor is the system one loaded without an instance.
    SendMessageA(g_host, WM_MOUSEMOVE, 0, PointParam(up.left + 1, up.top + 1));
    EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, MAKEINTRESOURCEA(32512)));
}

TEST_F(SpinTest, PaintDrawsArrowsAndBand) {
    UpdateWindow(g_host);
    RECT s = g_spinRect, up, band, down;
    SpinSplitRect(&s, &up, &band, &down);
    HDC dc = GetDC(g_host);
    // The band's corner shows the window frame colour, and the up arrow's corner the highlight of
    // a raised face.
    EXPECT_EQ(GetPixel(dc, band.left, band.top), GetSysColor(COLOR_WINDOWFRAME));
    EXPECT_EQ(GetPixel(dc, up.left, up.top), GetSysColor(COLOR_BTNHIGHLIGHT)) << "raised up arrow";
    ReleaseDC(g_host, dc);
}

}  // namespace
