// The arcball control in real windows: dragged with mouse and key messages, read back through
// its orientation message and its fields, its pictures grabbed from the screen.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <ostream>
#include <string>
#include <vector>

#include "controls/arcball.h"
#include "controls/ctlinit.h"
#include "controls/gdicache.h"
#include "controls/numbox.h"
#include "platform/heap/qheap.h"
#include "window_support.h"

namespace {

// The control id the ball gets in the test parent; Ball and Wnd find it by this id.
const int kBallId = 30401;
// The smaller side is 160, so the ball's radius is 160 / 2 - 8 = 72, centred at (100, 80).
const int kWidth = 200, kHeight = 160;
// The ball of a 200 x 160 control: radius min / 2 - 8, centred.
const int kR = 72, kCx = 100, kCy = 80;
const double kPi = 3.141592653589793;
// About 0.640, which is 46 pixels at a radius of 72 once truncated; the picture tests look for the
// boxes that far from the centre.
const double kRingRadius = 0.375 + 0.26516504294495535;  // s + sqrt(s^2 / 2)

// The pixel value a grabbed picture holds for a colour.
uint32_t Px(COLORREF c) {
    // Swaps the red and blue bytes, so red, 0x0000FF as a COLORREF, reads as 0xFF0000 in a grabbed
    // picture.
    return ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}

// The pointer position the ball reads through its seam; Ctrl sets it in screen coordinates before
// sending a key.
POINT g_pointer = {0, 0};
BOOL TestPointer(POINT* p) {
    *p = g_pointer;
    return TRUE;
}

// A bitmap source that always fails, so the ball's off-screen surface cannot be made.
HBITMAP NoBitmap(HDC, int, int) {
    return nullptr;
}

// The four numbers the orientation message writes, compared in the order x, y, z, w.
struct Quat {
    double v[4];
};

class ArcballTest : public ::testing::Test {
protected:
    // The panel needs number boxes, so they are registered too. The locale, key state and pointer
    // seams make the results independent of the machine, and the simulated keys start empty.
    void SetUp() override {
        ASSERT_EQ(ControlsInit(), 1);
        ASSERT_EQ(NumboxRegister(), 1);
        UnitSetLocaleSource(FixedLocale);
        ControlsSetKeyStateSource(TestKeyState);
        ArcballSetPointerSource(TestPointer);
        KeysDown().clear();
        parent_ = MakeTestParent(400, 300);
        ASSERT_TRUE(parent_);
    }
    void TearDown() override {
        // The capture is released first, so a drag left open by a failing test cannot reach the
        // next one; the seams are then restored in reverse order.
        ReleaseCapture();
        ReleaseTestParent(parent_);
        OffscreenSetBitmapSource(nullptr);
        ArcballSetPointerSource(nullptr);
        ControlsSetKeyStateSource(nullptr);
        UnitSetLocaleSource(nullptr);
        NumboxUnregister();
        ControlsTerm();
    }

    HWND MakeBall(DWORD style = 0) {
        // The size must stay 200 by 160 for kR, kCx and kCy to hold.
        return CreateWindowExA(0, ARCBALL_CLASS_NAME, "", WS_CHILD | WS_VISIBLE | style, 10, 10, kWidth, kHeight,
                               parent_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kBallId)),
                               GetModuleHandleA(nullptr), nullptr);
    }
    CArcballRTN* Ball() { return ArcballFromDialogItem(parent_, kBallId); }
    HWND Wnd() { return GetDlgItem(parent_, kBallId); }

    Quat Orientation() {
        // Pre-filled with -9 so that an unanswered read shows; the message must also answer 1.
        Quat q = {{-9, -9, -9, -9}};
        EXPECT_EQ(SendMessageA(Wnd(), kArcballMessage, kArcballGet, reinterpret_cast<LPARAM>(q.v)), 1);
        return q;
    }
    // A tolerance of 0 asks for an exact match, as for the rest position.
    void ExpectOrientation(double x, double y, double z, double w, double tolerance = 1e-12) {
        Quat q = Orientation();
        EXPECT_NEAR(q.v[0], x, tolerance);
        EXPECT_NEAR(q.v[1], y, tolerance);
        EXPECT_NEAR(q.v[2], z, tolerance);
        EXPECT_NEAR(q.v[3], w, tolerance);
    }

    void Press(int x, int y, UINT flags = 0) {
        // flags adds, for example, MK_CONTROL to the button state.
        SendMessageA(Wnd(), WM_LBUTTONDOWN, MK_LBUTTON | flags, PointParam(x, y));
    }
    void Move(int x, int y, UINT flags = 0) { SendMessageA(Wnd(), WM_MOUSEMOVE, MK_LBUTTON | flags, PointParam(x, y)); }
    // The release carries no MK_LBUTTON, since the button is up.
    void Release(int x, int y, UINT flags = 0) { SendMessageA(Wnd(), WM_LBUTTONUP, flags, PointParam(x, y)); }
    // Ctrl goes down or up with the pointer at a client point.
    void Ctrl(bool down, int x, int y, LPARAM repeat = 0) {
        POINT p = {x, y};
        ClientToScreen(Wnd(), &p);
        g_pointer = p;
        // Key messages carry no position, so the ball reads the pointer through the seam. A key
        // down has repeat count 1 plus any extra bits; a key up sets the previous-state and
        // transition bits with repeat count 1.
        SendMessageA(Wnd(), down ? WM_KEYDOWN : WM_KEYUP, VK_CONTROL, down ? 1 | repeat : 0xC0000001);
    }

    // The notification codes the test parent logged for the ball's id, oldest first.
    std::vector<int> Codes() { return TheParentLog().codesOf(kBallId); }
    void ClearCodes() { TheParentLog().commands.clear(); }

    // The client area, painted first.
    std::vector<uint32_t> Picture() { return GrabClient(Wnd()); }
    // Row-major, kWidth pixels per row.
    uint32_t At(const std::vector<uint32_t>& px, int x, int y) { return px[static_cast<size_t>(y) * kWidth + x]; }
    // Paints the window black directly, so a later picture shows whether it was painted again.
    void Blacken() {
        HDC dc = GetDC(Wnd());
        PatBlt(dc, 0, 0, kWidth, kHeight, BLACKNESS);
        ReleaseDC(Wnd(), dc);
    }
    // Paints black, invalidates, and grabs a picture, which paints first; the corner only shows
    // the button face when the ball really painted again.
    bool RepaintsWhenAsked() {
        Blacken();
        InvalidateRect(Wnd(), nullptr, FALSE);
        return At(Picture(), 2, 2) == Px(GetSysColor(COLOR_BTNFACE));
    }

    // A window point of a ball point (the control's own mapping).
    POINT OnBall(double x, double y) {
        // y is negated because window y grows downward, and truncation goes toward zero: (0.5, 0)
        // lands on (136, 80).
        return {kCx + static_cast<int>(x * kR), kCy + static_cast<int>(-y * kR)};
    }

    HWND parent_ = nullptr;
};

// ---- Class and creation

TEST_F(ArcballTest, TheClassIsTheLibrarysAndWindowsGetTheirObjectAtCreation) {
    WNDCLASSA wc;
    ASSERT_TRUE(GetClassInfoA(ControlsResourceInstance(), ARCBALL_CLASS_NAME, &wc));
    EXPECT_EQ(wc.style, static_cast<UINT>(CS_PARENTDC | CS_HREDRAW | CS_VREDRAW));
    EXPECT_EQ(wc.cbWndExtra, 0);
    EXPECT_EQ(wc.hCursor, nullptr);
    EXPECT_EQ(wc.hbrBackground, nullptr);
    // A second registration of the library's own class succeeds.
    EXPECT_EQ(ArcballRegister(), 1) << "already ours";

    HWND wnd = MakeBall();
    ASSERT_TRUE(wnd);
    CArcballRTN* ball = Ball();
    ASSERT_NE(ball, nullptr);
    EXPECT_TRUE(ball->IsKindOf(MFC_RUNTIME_CLASS(CArcball)));
    EXPECT_EQ(ball->panelCreated, 0);
    EXPECT_EQ(ball->ballMap.sx, kR);
    EXPECT_EQ(ball->ballMap.sy, -kR);
    EXPECT_EQ(ball->ballMap.cx, kCx);
    EXPECT_EQ(ball->ballMap.cy, kCy);
    EXPECT_EQ(ball->GetArcColor(), 0x00FFFFu);
    ExpectOrientation(0, 0, 0, 1, 0);
    // An id with no child gives no object.
    EXPECT_EQ(ArcballFromDialogItem(parent_, 4242), nullptr);

    // Without room for its object the window is not made.
    const GuiCounts before = CountGuiObjects();
    // The next allocation fails until -1 restores the heap; the window is expected to be refused
    // with no GUI objects left over.
    QHeapFailAfter(0, 0);
    HWND refused = CreateWindowExA(0, ARCBALL_CLASS_NAME, "", WS_CHILD, 0, 0, 50, 50, parent_, nullptr,
                                   GetModuleHandleA(nullptr), nullptr);
    QHeapFailAfter(-1, 0);
    EXPECT_EQ(refused, nullptr);
    EXPECT_TRUE(CountGuiObjects() == before);

    // A class of the name with another procedure is not the arcball's.
    DestroyWindow(wnd);
    // With the library ended, a class of the same name but another procedure is registered; the
    // library must refuse to register over it, and must start again only after it is removed, so
    // TearDown has a library to end.
    ControlsTerm();
    WNDCLASSA other = {};
    other.lpfnWndProc = DefWindowProcA;
    other.hInstance = ControlsResourceInstance();
    other.lpszClassName = ARCBALL_CLASS_NAME;
    ASSERT_TRUE(RegisterClassA(&other));
    EXPECT_EQ(ArcballRegister(), 0);
    EXPECT_EQ(ControlsInit(), 0) << "the library does not start over a foreign class";
    ASSERT_TRUE(ArcballUnregister());
    ASSERT_EQ(ControlsInit(), 1);
}

TEST_F(ArcballTest, CreatedAndDestroyedThroughADragItLeavesNoObjectsBehind) {
    // A painted ball runs one full drag with Ctrl held on a move, then is destroyed halfway
    // through a second drag.
    auto cycle = [&](DWORD style) {
        HWND wnd = CreateWindowExA(0, ARCBALL_CLASS_NAME, "", WS_CHILD | WS_VISIBLE | style, 220, 10, 150, 150,
                                   parent_, nullptr, GetModuleHandleA(nullptr), nullptr);
        ASSERT_TRUE(wnd);
        UpdateWindow(wnd);
        SendMessageA(wnd, WM_LBUTTONDOWN, MK_LBUTTON, PointParam(75, 75));
        SendMessageA(wnd, WM_MOUSEMOVE, MK_LBUTTON | MK_CONTROL, PointParam(100, 60));
        SendMessageA(wnd, WM_LBUTTONUP, 0, PointParam(100, 60));
        // One destroyed in the middle of a drag gives back the context it held.
        SendMessageA(wnd, WM_LBUTTONDOWN, MK_LBUTTON, PointParam(75, 75));
        SendMessageA(wnd, WM_MOUSEMOVE, MK_LBUTTON, PointParam(80, 60));
        DestroyWindow(wnd);
    };
    // A first round fills the system's caches. Each cycle makes and releases the resources the
    // controls share, since no other arcball is alive.
    for (DWORD style : {DWORD{0}, DWORD{kArcballPanelStyle}}) cycle(style);
    const GuiCounts before = CountGuiObjects();
    const size_t blocks = QHeapLiveBlocks();
    // Two more rounds of each style must leave the GDI objects, windows and heap blocks exactly as
    // before.
    for (int round = 0; round < 2; ++round)
        for (DWORD style : {DWORD{0}, DWORD{kArcballPanelStyle}}) cycle(style);
    const GuiCounts after = CountGuiObjects();
    EXPECT_EQ(after.gdi, before.gdi);
    EXPECT_EQ(after.windows, before.windows);
    EXPECT_EQ(QHeapLiveBlocks(), blocks) << "the objects deleted themselves";
}

// ---- Pictures

TEST_F(ArcballTest, ARaisedDiscWithTheRingGreyUntilEnabledAndDisabledButtons) {
    ASSERT_TRUE(MakeBall(kArcballPanelStyle));
    CArcballRTN* ball = Ball();
    ASSERT_NE(ball, nullptr);
    const COLORREF face = GetSysColor(COLOR_BTNFACE), light = GetSysColor(COLOR_BTNHIGHLIGHT),
                   shadow = GetSysColor(COLOR_BTNSHADOW);
    // 46 pixels, where the boxes sit.
    const int ring = static_cast<int>(kRingRadius * kR);
    struct Spot {
        const char* what;
        int x, y;
        uint32_t expected;
    };
    auto check = [&](const std::vector<Spot>& spots) {
        std::vector<uint32_t> px = Picture();
        for (const Spot& s : spots) EXPECT_EQ(At(px, s.x, s.y), s.expected) << s.what;
    };
    // The spots that look the same enabled or disabled; each check rebuilds the list from them and
    // adds the spots that change.
    const Spot rim[] = {
        {"corner: the face", 2, 2, Px(face)},
        {"upper-left rim: lit", 48, 28, Px(light)},
        {"lower-right rim: in shadow", 153, 133, Px(shadow)},
        {"the ring's middle: the disc", kCx, kCy, Px(face)},
        {"the empty place on +x", kCx + ring, kCy, Px(face)},
    };
    std::vector<Spot> spots(rim, rim + 5);
    spots.push_back({"the box above the centre: its front face in the first grey", kCx, kCy - ring, 0x5E5E5E});
    spots.push_back({"the box on -x", kCx - ring, kCy, 0x5E5E5E});
    check(spots);
    // A newly made ball starts disabled until WM_ENABLE arrives.
    EXPECT_EQ(ball->enabled, 0);

    // The buttons, as DrawBitmapButton draws them with flags 0x14 and then 0x10.
    GdiCache* cache = GdiCacheCreate(ControlsResourceInstance());
    // The expected button is drawn by the library's own button drawer into a canvas the size of
    // the button, then compared pixel for pixel after the button repaints.
    auto expectButton = [&](int id, int sourceX, uint32_t flags) {
        HWND button = GetDlgItem(Wnd(), id);
        ASSERT_TRUE(button);
        RECT r;
        GetClientRect(button, &r);
        PixelCanvas expected(r.right, r.bottom);
        DrawBitmapButton(cache, expected.dc, &r, kIdArcballBitmap, sourceX, 0, 12, 12, flags);
        InvalidateRect(button, nullptr, TRUE);
        EXPECT_TRUE(GrabClient(button) == expected.Pixels()) << "button " << id << " flags " << flags;
    };
    // Flags 0x14 while the ball is disabled, 0x10 once it is enabled.
    expectButton(kArcballResetButtonId, 0, 0x14);
    expectButton(kArcballPanelButtonId, 12, 0x14);

    // WM_ENABLE is sent directly, without EnableWindow, to set the ball's enabled field.
    SendMessageA(Wnd(), WM_ENABLE, TRUE, 0);
    EXPECT_EQ(ball->enabled, 1);
    spots.assign(rim, rim + 5);
    spots.push_back({"enabled: red lit to 0xBB", kCx, kCy - ring, 0xBB0000});
    check(spots);
    expectButton(kArcballResetButtonId, 0, 0x10);
    expectButton(kArcballPanelButtonId, 12, 0x10);

    // Disabling the ball is expected to disable its buttons and number boxes as well.
    EnableWindow(Wnd(), FALSE);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(Wnd(), kArcballResetButtonId)));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(Wnd(), kArcballFirstBoxId)));
    ArcLighting lighting = ball->lighting;
    const ArcVector origin(0, 0, 0), front(0, 0, 1);
    spots.assign(rim, rim + 5);
    // The expected colour comes from the ball's own lighting, for a face at the origin pointing at
    // the viewer.
    spots.push_back({"disabled: the highlight colour, shaded", kCx, kCy - ring,
                     Px(lighting.ShadeColour(light, &origin, &front))});
    check(spots);
    EnableWindow(Wnd(), TRUE);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(Wnd(), kArcballPanelButtonId)));
    GdiCacheDestroy(cache);
}

// ---- Dragging

TEST_F(ArcballTest, ADragFromTheCentreToTheRimTurnsTheModelHalfRound) {
    ASSERT_TRUE(MakeBall());
    CArcballRTN* ball = Ball();
    SendMessageA(Wnd(), WM_ENABLE, TRUE, 0);
    const int ring = static_cast<int>(kRingRadius * kR);
    ClearCodes();

    Press(kCx, kCy);
    EXPECT_EQ(GetCapture(), Wnd());
    EXPECT_EQ(ball->pressed, 1);
    EXPECT_EQ(ball->dragging, 1);
    EXPECT_EQ(ball->constrained, 0);
    // Only the press code so far.
    EXPECT_EQ(Codes(), std::vector<int>({513}));
    EXPECT_FALSE(RepaintsWhenAsked()) << "no painting while the button is down";
    // The second press changes neither the codes nor the start, which stays on the centre, (0, 0,
    // 1).
    Press(kCx + 20, kCy - 20);  // a second press (another button's, say) starts nothing new
    EXPECT_EQ(Codes(), std::vector<int>({513}));
    EXPECT_EQ(ball->pressed, 1);
    EXPECT_EQ(ball->vFrom.z, 1.0) << "the drag keeps its start";

    Move(kCx + kR / 2, kCy);
    // From the centre (0, 0, 1) to the rim (1, 0, 0) is a quarter circle on the ball, which the
    // turn doubles into a half turn.
    Move(kCx + kR, kCy);
    EXPECT_EQ(Codes(), std::vector<int>({513, 512, 512}));
    // The drag is shown at once: the box from -x now on +x, its blue back toward the viewer.
    std::vector<uint32_t> px = GrabClient(Wnd());
    // The box at the ring offset, 3 rows below the centre line.
    EXPECT_EQ(At(px, kCx + ring, kCy + 3), 0x0000BBu);
    {
        SCOPED_TRACE("committed only at the release");
        ExpectOrientation(0, 0, 0, 1, 0);
    }

    Release(kCx + kR, kCy);
    EXPECT_EQ(Codes(), std::vector<int>({513, 512, 512, 1134, 514}));
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(ball->pressed, 0);
    EXPECT_EQ(ball->dragging, 0);
    EXPECT_FALSE(ball->offscreen.Active());
    // (0, 1, 0, 0) is a half turn about y, angle pi as checked next.
    ExpectOrientation(0, 1, 0, 0);
    ArcQuat now = ball->qNow;
    EXPECT_DOUBLE_EQ(now.Angle(), kPi);

    px = Picture();
    EXPECT_EQ(At(px, kCx + ring, kCy + 3), 0x0000BBu) << "a box on +x, blue";
    EXPECT_EQ(At(px, kCx - ring, kCy), Px(GetSysColor(COLOR_BTNFACE))) << "the gap now on -x";
    EXPECT_EQ(At(px, kCx, kCy - ring), 0x0000BBu) << "the upper box turned in place";

    // A second drag turns on from there; the reset button brings the rest position back.
    Press(kCx, kCy);
    // From the centre to the top rim, (0, 1, 0), gives a half turn about -x, (-1, 0, 0, 0).
    // Applied after the first turn the product is (-1, 0, 0, 0) times (0, 1, 0, 0) = (0, 0, -1,
    // 0).
    Release(kCx, kCy - kR);
    {
        SCOPED_TRACE("half round about y, then about -x");
        ExpectOrientation(0, 0, -1, 0, 1e-12);
    }
    ClearCodes();
    SendMessageA(Wnd(), WM_COMMAND, MAKEWPARAM(kArcballResetButtonId, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(Wnd(), kArcballResetButtonId)));
    // Only the code that also follows every committed drag; no press or release codes.
    EXPECT_EQ(Codes(), std::vector<int>({1134}));
    ExpectOrientation(0, 0, 0, 1, 0);
    EXPECT_EQ(At(Picture(), kCx - ring, kCy), 0xBB0000u) << "red again on -x";
}

TEST_F(ArcballTest, PointsOutsideTheDiscCountAsTheNearestRimPoint) {
    ASSERT_TRUE(MakeBall());
    CArcballRTN* ball = Ball();
    // Both components of a unit vector at 45 degrees.
    const double s = sqrt(0.5);
    const struct {
        const char* what;
        int x, y;
        ArcVector expected;
    } cases[] = {
        {"far right", kCx + 3 * kR, kCy, ArcVector(1, 0, 0)},
        {"far above", kCx, kCy - 200, ArcVector(0, 1, 0)},
        {"below right, outside the parent too", kCx + 300, kCy + 300, ArcVector(s, -s, 0)},
        {"on the rim", kCx - kR, kCy, ArcVector(-1, 0, 0)},
        {"inside", kCx + 36, kCy, ArcVector(0.5, 0, sqrt(0.75))},
    };
    Press(kCx, kCy);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Move(c.x, c.y);
        EXPECT_NEAR(ball->vTo.x, c.expected.x, 1e-12);
        EXPECT_NEAR(ball->vTo.y, c.expected.y, 1e-12);
        EXPECT_NEAR(ball->vTo.z, c.expected.z, 1e-12);
    }
    // Committing a drag from the centre to the far right gives the same half turn about y as a
    // drag to the rim.
    Release(kCx + 3 * kR, kCy);
    ExpectOrientation(0, 1, 0, 0);
}

TEST_F(ArcballTest, ACtrlPressNearTheCentreAllowsTheYXAndDiagonalAxesOnTheGrid) {
    ASSERT_TRUE(MakeBall());
    CArcballRTN* ball = Ball();
    // Drag targets at a latitude of about 32 degrees (snapped to 30) in four directions.
    const double lat = 32 * kPi / 180, reach = sin(lat);
    const double d = reach * sqrt(0.5);
    const struct {
        const char* what;
        double x, y;
        int axis;
    } cases[] = {
        {"right: about y", reach, 0, 1},
        {"up: about x", 0, reach, 2},
        {"up and left: the first diagonal", -d, d, 3},
        {"up and right: the second diagonal", d, d, 4},
        {"left: about y again", -reach, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ClearCodes();
        // A Ctrl press 3 pixels right and 2 up of the centre falls in the centre region, 0, and
        // constrains the drag at once.
        Press(kCx + 3, kCy - 2, MK_CONTROL);
        EXPECT_EQ(ball->constrained, 1);
        EXPECT_EQ(ball->regionIndex, 0);
        EXPECT_GE(ball->axisIndex, 1) << "one of the row's axes";
        EXPECT_LE(ball->axisIndex, 4);
        EXPECT_EQ(ball->vFrom.z, 1.0) << "the start moved to the region's direction";
        POINT p = OnBall(c.x, c.y);
        Move(p.x, p.y, MK_CONTROL);
        EXPECT_EQ(ball->axisIndex, c.axis);
        ArcVector axis = kArcballAxis[c.axis];
        ArcVector turn(ball->qDrag.x, ball->qDrag.y, ball->qDrag.z);
        // The cross product with the axis is zero only when the turn's vector part is parallel to
        // the axis.
        EXPECT_NEAR(ArcVector::Cross(turn, axis).Length(), 0, 1e-9) << "a turn about the axis alone";
        // The arc is snapped to 30 degrees, and the turn's angle is twice the arc.
        EXPECT_NEAR(ball->qDrag.Angle(), 2 * 30 * kPi / 180, 1e-9) << "snapped to 30 degrees";
        // The thin constraint circle crosses the disc's centre line for y; the wide arc is yellow.
        if (c.axis == 1) {
            std::vector<uint32_t> px = GrabClient(Wnd());
            // The arc colour is 0x00FFFF as a COLORREF, 0xFFFF00 in a picture; the thin circle
            // halves each channel to 0x7F7F00.
            EXPECT_EQ(At(px, kCx - static_cast<int>(c.x * kR) - 20, kCy), 0x7F7F00u) << "half the arc colour";
            EXPECT_EQ(At(px, kCx + static_cast<int>(c.x * kR / 2), kCy), 0xFFFF00u) << "the arc";
        }
        Release(p.x, p.y, MK_CONTROL);
        EXPECT_EQ(Codes(), std::vector<int>({513, 512, 1134, 514}));
        // Reset between cases so that each turn starts from the rest position.
        SendMessageA(Wnd(), kArcballMessage, kArcballReset, 0);
    }
}

TEST_F(ArcballTest, CtrlInAFreeDragPutsTheStartOnTheBestAxisCircleAndKeepsIt) {
    ASSERT_TRUE(MakeBall());
    CArcballRTN* ball = Ball();
    // 30 and 10 pixels are 30 / 72 and 10 / 72 of the radius, giving the ball point in the
    // comment.
    const int x0 = kCx + 30, y0 = kCy - 10;  // ball (0.417, 0.139, 0.898): nearest the circle about y
    Press(x0, y0);
    const ArcVector start = ball->vFrom;
    EXPECT_EQ(ball->constrained, 0);
    EXPECT_EQ(ball->axisIndex, 0);
    Move(kCx + 50, kCy - 30);
    ClearCodes();

    Ctrl(true, kCx + 55, kCy - 35);
    // A Ctrl press during a free drag reports one move code only.
    EXPECT_EQ(Codes(), std::vector<int>({512}));
    EXPECT_EQ(ball->axisIndex, 1);
    EXPECT_EQ(ball->constrained, 0) << "the drag stays free";
    // The start is moved onto the circle about y, where y is 0, at a polar angle of 22.5 degrees,
    // which is on the grid.
    EXPECT_NEAR(ball->vFrom.y, 0, 1e-15) << "on the great circle about y";
    EXPECT_NEAR(ball->vFrom.Polar(), 22.5 * kPi / 180, 1e-12) << "on the grid";
    EXPECT_GT(fabs(ball->vFrom.x - start.x), 0.01) << "moved";
    const ArcVector kept = ball->vFrom;
    // The pointer of the key step, snapped to the grid.
    EXPECT_NEAR(fmod(ball->vTo.Polar() * 180 / kPi + 1e-9, 7.5), 0, 1e-6);

    ClearCodes();
    // The previous-state bit marks an auto-repeat, which must change nothing and report nothing.
    Ctrl(true, kCx + 60, kCy - 35, 0x40000000);  // held down: repeats change nothing
    EXPECT_TRUE(Codes().empty());
    Ctrl(false, kCx + 60, kCy - 35);
    Move(kCx + 20, kCy + 40);
    EXPECT_EQ(Codes(), std::vector<int>({512, 512}));
    EXPECT_EQ(ball->vFrom.x, kept.x) << "kept after Ctrl went up";
    EXPECT_EQ(ball->vFrom.z, kept.z);
    Release(kCx + 20, kCy + 40);
    // The committed turn is the arc from the kept start to the last pointer.
    ArcQuat expected = ArcQuat::FromArc(kept, ball->vTo);
    ExpectOrientation(expected.x, expected.y, expected.z, expected.w, 1e-12);
}

// ---- Drags that end without a release, and presses that cannot start one

TEST_F(ArcballTest, LosingTheCaptureEndsTheDragWhereItStood) {
    ASSERT_TRUE(MakeBall());
    CArcballRTN* ball = Ball();
    UpdateWindow(Wnd());
    const GuiCounts before = CountGuiObjects();
    const struct {
        const char* what;
        void (*lose)(HWND ball, HWND parent);
    } cases[] = {
        {"the capture taken by another window", [](HWND, HWND parent) { SetCapture(parent); }},
        {"the capture released", [](HWND, HWND) { ReleaseCapture(); }},
        {"cancel mode", [](HWND wnd, HWND) { SendMessageA(wnd, WM_CANCELMODE, 0, 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SendMessageA(Wnd(), kArcballMessage, kArcballReset, 0);
        ClearCodes();
        Press(kCx, kCy);
        Move(kCx + kR, kCy);
        // Each case ends the capture its own way; the ReleaseCapture after it clears whatever
        // capture remains.
        c.lose(Wnd(), parent_);
        ReleaseCapture();
        // Losing the capture reports the same codes as a release and commits the turn as it stood.
        EXPECT_EQ(Codes(), std::vector<int>({513, 512, 1134, 514}));
        EXPECT_EQ(ball->dragging, 0);
        EXPECT_EQ(ball->pressed, 0);
        EXPECT_FALSE(ball->offscreen.Active());
        ExpectOrientation(0, 1, 0, 0);
        EXPECT_TRUE(RepaintsWhenAsked());
        EXPECT_TRUE(CountGuiObjects() == before) << "the surface and its context given back";
        ClearCodes();
        Release(kCx, kCy);
        // A release after the drag already ended reports nothing.
        EXPECT_TRUE(Codes().empty()) << "a late release is only a release";
    }
}

TEST_F(ArcballTest, APressWhoseSurfaceCannotBeMadeStartsNoDragAndPaintingGoesOn) {
    ASSERT_TRUE(MakeBall());
    CArcballRTN* ball = Ball();
    ClearCodes();
    OffscreenSetBitmapSource(NoBitmap);
    // With the surface source failing, the press takes no capture and reports nothing.
    Press(kCx, kCy);
    OffscreenSetBitmapSource(nullptr);
    EXPECT_EQ(ball->dragging, 0);
    EXPECT_EQ(ball->pressed, 0);
    EXPECT_NE(GetCapture(), Wnd());
    EXPECT_TRUE(Codes().empty());
    EXPECT_TRUE(RepaintsWhenAsked()) << "no release is awaited";
    // A move without a drag changes nothing.
    Move(kCx + kR, kCy);
    ExpectOrientation(0, 0, 0, 1, 0);
    EXPECT_TRUE(Codes().empty());
}

// ---- The numeric panel

TEST_F(ArcballTest, ThePanelShowsTakesAndRefusesNumbers) {
    ASSERT_TRUE(MakeBall(kArcballPanelStyle));
    CArcballRTN* ball = Ball();
    ASSERT_EQ(ball->panelCreated, 1);
    WNumbox* boxes[3];
    for (int i = 0; i < 3; ++i) {
        boxes[i] = WNumbox::FromDialogItem(Wnd(), kArcballFirstBoxId + i);
        ASSERT_NE(boxes[i], nullptr);
        EXPECT_EQ(boxes[i], ball->valueBoxes[i]);
        EXPECT_FALSE(IsWindowVisible(boxes[i]->m_hWnd));
        // The boxes start hidden, showing the rest position.
        EXPECT_EQ(boxes[i]->GetText(), "0");
    }
    auto shown = [&]() {
        std::vector<std::string> t;
        for (WNumbox* b : boxes) t.push_back(b->GetText());
        return t;
    };
    auto enter = [&](const char* a, const char* b, const char* c, int code) {
        // All three edit texts are written before box 0 notifies, so every number is read
        // together.
        const char* texts[3] = {a, b, c};
        for (int i = 0; i < 3; ++i) SetWindowTextA(boxes[i]->m_edit.m_hWnd, texts[i]);
        boxes[0]->Notify(code);
    };
    ClearCodes();
    enter("30", "40", "0", kNbxNotifyTaken);
    EXPECT_EQ(Codes(), std::vector<int>({1134}));
    // The numbers are hundredths of the vector part: 30 and 40 give x 0.3 and y 0.4, and w =
    // sqrt(1 - 0.09 - 0.16) = sqrt(0.75).
    ExpectOrientation(0.3, 0.4, 0, sqrt(0.75));
    EXPECT_EQ(ball->shownValues[1], 40);

    const struct {
        const char* what;
        const char* a;
        const char* b;
        const char* c;
        int code;
    } refused[] = {
        {"80, 80, 0: too long a vector", "80", "80", "0", kNbxNotifyTaken},
        {"by a step", "0", "100", "5", kNbxNotifyStep},
        {"while typing", "-71", "-71", "1", kNbxNotifyChar},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.what);
        ClearCodes();
        enter(r.a, r.b, r.c, r.code);
        EXPECT_TRUE(Codes().empty());
        EXPECT_EQ(shown(), std::vector<std::string>({"30", "40", "0"})) << "the numbers restored";
        ExpectOrientation(0.3, 0.4, 0, sqrt(0.75));
    }
    ClearCodes();
    // 0, 0, -100 has length exactly 1, so w is 0, and it is taken while typing.
    enter("0", "0", "-100", kNbxNotifyChar);
    EXPECT_EQ(Codes(), std::vector<int>({1134}));
    ExpectOrientation(0, 0, -1, 0);

    // Set from outside with w < 0: the numbers negated.
    ClearCodes();
    const double q[4] = {0.1, 0, 0, -0.995};
    EXPECT_EQ(SendMessageA(Wnd(), kArcballMessage, kArcballSet, reinterpret_cast<LPARAM>(q)), 1);
    EXPECT_EQ(Codes(), std::vector<int>({1134}));
    // With w below 0 the boxes show the negated quaternion, so x 0.1 reads as -10.
    EXPECT_EQ(shown(), std::vector<std::string>({"-10", "0", "0"}));
    ExpectOrientation(0.1, 0, 0, -0.995);
    // A drag shows its result too.
    SendMessageA(Wnd(), kArcballMessage, kArcballReset, 0);
    Press(kCx, kCy);
    Release(kCx + kR, kCy);
    // The drag's half turn about y, (0, 1, 0, 0), shows as 0, 100, 0.
    EXPECT_EQ(shown(), std::vector<std::string>({"0", "100", "0"}));
}

TEST_F(ArcballTest, ThePanelButtonSwapsTheBallForTheNumbersAndBack) {
    ASSERT_TRUE(MakeBall(kArcballPanelStyle));
    CArcballRTN* ball = Ball();
    HWND reset = GetDlgItem(Wnd(), kArcballResetButtonId), toggle = GetDlgItem(Wnd(), kArcballPanelButtonId);
    ASSERT_TRUE(reset && toggle);
    std::vector<HWND> panel;
    std::vector<std::string> texts;
    // Every child but the two buttons belongs to the panel; the statics are read for their texts
    // and ids.
    for (HWND c = GetWindow(Wnd(), GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        if (c == reset || c == toggle) continue;
        panel.push_back(c);
        char text[32] = {};
        char cls[32] = {};
        GetClassNameA(c, cls, sizeof cls);
        if (_stricmp(cls, "Static") == 0) {
            GetWindowTextA(c, text, sizeof text);
            texts.push_back(text);
            EXPECT_EQ(GetDlgCtrlID(c), 0xFFFF);
        }
    }
    EXPECT_EQ(texts, std::vector<std::string>({"1:", "2:", "3:", "Rotation values"}));
    // Four statics and three number boxes.
    EXPECT_EQ(panel.size(), 7u);

    // Laid out from the dialog units: the buttons 2 units in from the lower corners.
    int32_t units[2];
    ASSERT_EQ(DialogFontUnits(units), 1);
    // Buttons are 12 by 11 units, 2 units in from the side and 2 up from the bottom: units of 8
    // and 16 give 24 by 22 pixels, dx 4 and dy -4.
    const int bw = units[0] * 12 / 4, bh = units[1] * 11 / 8, dx = units[0] * 2 / 4, dy = -(units[1] * 2 / 8);
    const LONG base = GetDialogBaseUnits();
    // The labels and boxes are placed from GetDialogBaseUnits rather than the font units.
    const int bx = LOWORD(base), by = HIWORD(base);
    auto placed = [&](HWND w) {
        RECT r;
        GetWindowRect(w, &r);
        // Screen coordinates into the ball's client coordinates.
        MapWindowPoints(nullptr, Wnd(), reinterpret_cast<POINT*>(&r), 2);
        return r;
    };
    const struct {
        const char* what;
        HWND wnd;
        int x, y, w, h;
    } layout[] = {
        {"reset", reset, dx, kHeight - bh + dy, bw, bh},
        {"panel", toggle, kWidth - bw - dx, kHeight - bh + dy, bw, bh},
        {"title", panel[3], 6 * bx / 4, 0, kWidth, 9 * by / 8},
        {"label 2", panel[1], 6 * bx / 4, 34 * by / 8, 10 * bx / 4, 9 * by / 8},
        {"box 3", GetDlgItem(Wnd(), kArcballFirstBoxId + 2), 17 * bx / 4, 53 * by / 8, 25 * bx / 4, 11 * by / 8},
    };
    for (const auto& l : layout) {
        RECT r = placed(l.wnd);
        EXPECT_EQ(r.left, l.x) << l.what;
        EXPECT_EQ(r.top, l.y) << l.what;
        EXPECT_EQ(r.right - r.left, l.w) << l.what;
        EXPECT_EQ(r.bottom - r.top, l.h) << l.what;
    }

    auto toggleOnce = [&]() {
        SendMessageA(Wnd(), WM_COMMAND, MAKEWPARAM(kArcballPanelButtonId, BN_CLICKED), reinterpret_cast<LPARAM>(toggle));
    };
    toggleOnce();
    EXPECT_EQ(ball->panelShown, 1);
    EXPECT_FALSE(IsWindowVisible(reset));
    for (HWND w : panel) EXPECT_TRUE(IsWindowVisible(w));
    std::vector<uint32_t> px = Picture();
    // With the panel shown the ball is not painted, so the rim's shadow spot reads as the face as
    // well.
    EXPECT_EQ(At(px, kCx + 40, kCy + 40), Px(GetSysColor(COLOR_BTNFACE))) << "no ball under the panel";
    EXPECT_EQ(At(px, 153, 133), Px(GetSysColor(COLOR_BTNFACE)));
    // Presses go to the panel, not to a drag.
    Press(kCx + 40, kCy + 40);
    EXPECT_EQ(ball->dragging, 0);
    Release(kCx + 40, kCy + 40);
    HDC dc = GetDC(Wnd());
    // The colour message must return a brush and set the context's background to the button face.
    EXPECT_EQ(SendMessageA(Wnd(), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                           reinterpret_cast<LPARAM>(panel[0])) != 0,
              true);
    EXPECT_EQ(GetBkColor(dc), GetSysColor(COLOR_BTNFACE));
    ReleaseDC(Wnd(), dc);

    toggleOnce();
    EXPECT_EQ(ball->panelShown, 0);
    EXPECT_TRUE(IsWindowVisible(reset));
    for (HWND w : panel) EXPECT_FALSE(IsWindowVisible(w));
    // The rim's shadow is painted again once the ball returns.
    EXPECT_EQ(At(Picture(), 153, 133), Px(GetSysColor(COLOR_BTNSHADOW))) << "the ball again";
}

TEST_F(ArcballTest, WithoutTheStyleOrWithoutNumberBoxesThereIsNoPanel) {
    const struct {
        const char* what;
        DWORD style;
        bool boxesRegistered;
    } cases[] = {
        {"no panel style", 0, true},
        {"number boxes cannot be made", kArcballPanelStyle, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Number boxes are unregistered only while the ball is made, so the panel cannot be built.
        if (!c.boxesRegistered) NumboxUnregister();
        ASSERT_TRUE(MakeBall(c.style));
        if (!c.boxesRegistered) NumboxRegister();
        CArcballRTN* ball = Ball();
        EXPECT_EQ(ball->panelCreated, 0);
        EXPECT_EQ(GetDlgItem(Wnd(), kArcballPanelButtonId), nullptr);
        EXPECT_EQ(ball->panelButton.m_hWnd, nullptr);
        // The reset button is the only child.
        HWND only = GetWindow(Wnd(), GW_CHILD);
        EXPECT_EQ(only, GetDlgItem(Wnd(), kArcballResetButtonId));
        EXPECT_EQ(GetWindow(only, GW_HWNDNEXT), nullptr) << "the reset button alone";
        // The reset button still resets.
        Press(kCx, kCy);
        Release(kCx + kR, kCy);
        SendMessageA(Wnd(), WM_COMMAND, MAKEWPARAM(kArcballResetButtonId, BN_CLICKED), reinterpret_cast<LPARAM>(only));
        ExpectOrientation(0, 0, 0, 1, 0);
        DestroyWindow(Wnd());
    }
}

// ---- The orientation message, the cursor and the keyboard

TEST_F(ArcballTest, TheOrientationMessageResetsSetsAndReads) {
    ASSERT_TRUE(MakeBall());
    ClearCodes();
    const double turn[4] = {0, 0, sin(0.25), cos(0.25)};
    // Sent twice, the same turn is set again rather than composed, and each set reports a code.
    EXPECT_EQ(SendMessageA(Wnd(), kArcballMessage, kArcballSet, reinterpret_cast<LPARAM>(turn)), 1);
    EXPECT_EQ(SendMessageA(Wnd(), kArcballMessage, kArcballSet, reinterpret_cast<LPARAM>(turn)), 1);
    {
        SCOPED_TRACE("set, not added");
        ExpectOrientation(0, 0, sin(0.25), cos(0.25));
    }
    EXPECT_EQ(Codes(), std::vector<int>({1134, 1134}));
    ClearCodes();
    const struct {
        WPARAM what;
        LPARAM with;
        LRESULT answer;
    } cases[] = {{13, 0, 0}, {9, 0, 0}, {kArcballGet, 0, 0}, {kArcballSet, 0, 0}};
    for (const auto& c : cases) EXPECT_EQ(SendMessageA(Wnd(), kArcballMessage, c.what, c.with), c.answer) << c.what;
    ExpectOrientation(0, 0, sin(0.25), cos(0.25));
    // Reset by message answers 1 and, unlike the button, reports no code.
    EXPECT_EQ(SendMessageA(Wnd(), kArcballMessage, kArcballReset, 0), 1);
    ExpectOrientation(0, 0, 0, 1, 0);
    EXPECT_TRUE(Codes().empty()) << "resetting by message says nothing";
}

TEST_F(ArcballTest, TheHandCursorOverTheBall) {
    ASSERT_TRUE(MakeBall());
    HCURSOR hand = LoadCursorA(ControlsResourceInstance(), MAKEINTRESOURCEA(kIdArcballHandCursor));
    ASSERT_TRUE(hand);
    ASSERT_TRUE(LoadCursorA(ControlsResourceInstance(), MAKEINTRESOURCEA(kIdArcballDragCursor)));
    SetCursor(nullptr);
    // Over the ball's own client area the hand is set and the message answers TRUE.
    EXPECT_EQ(SendMessageA(Wnd(), WM_SETCURSOR, reinterpret_cast<WPARAM>(Wnd()), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)),
              TRUE);
    EXPECT_EQ(GetCursor(), hand);
    SetCursor(nullptr);
    HWND reset = GetDlgItem(Wnd(), kArcballResetButtonId);
    SendMessageA(Wnd(), WM_SETCURSOR, reinterpret_cast<WPARAM>(reset), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    // When the child under the pointer is a button, the ball leaves the cursor to the default.
    EXPECT_NE(GetCursor(), hand) << "over a button: the default";
}

TEST_F(ArcballTest, TabWalksThroughTheButtonsAndNumbersAndOnToTheDialog) {
    ASSERT_TRUE(MakeBall(kArcballPanelStyle));
    HWND reset = GetDlgItem(Wnd(), kArcballResetButtonId), toggle = GetDlgItem(Wnd(), kArcballPanelButtonId);
    auto focusedChild = [&]() {
        HWND f = GetFocus();
        while (f && GetParent(f) != Wnd()) f = GetParent(f);
        return f;
    };
    // Focus given to the ball goes on to its first tab stop, or with Shift held to its last.
    SetFocus(Wnd());
    EXPECT_EQ(GetFocus(), reset) << "the first tab stop";
    KeysDown() = {VK_SHIFT};
    SetFocus(parent_);
    SetFocus(Wnd());
    EXPECT_EQ(GetFocus(), toggle) << "with Shift: the last";
    KeysDown().clear();

    const struct {
        const char* what;
        HWND from;
        bool shift;
        HWND to;          // null: handed to the dialog
    } steps[] = {
        {"reset, Tab: the panel button", reset, false, toggle},
        {"panel button, Tab: on to the dialog", toggle, false, nullptr},
        {"panel button, Shift+Tab: reset", toggle, true, reset},
        {"reset, Shift+Tab: back to the dialog", reset, true, nullptr},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        SetFocus(s.from);
        TheParentLog().nextControl.clear();
        KeysDown() = s.shift ? std::vector<int>{VK_SHIFT} : std::vector<int>{};
        // Tab moves between the two buttons; past either end the ball asks the parent for its next
        // control, with 1 for the previous one.
        SendMessageA(s.from, WM_KEYDOWN, VK_TAB, 1);
        KeysDown().clear();
        if (s.to) {
            EXPECT_EQ(GetFocus(), s.to);
            EXPECT_TRUE(TheParentLog().nextControl.empty());
        } else {
            EXPECT_EQ(TheParentLog().nextControl, std::vector<WPARAM>({s.shift ? 1u : 0u}));
        }
    }

    // With the panel shown the boxes take their turns.
    SendMessageA(Wnd(), WM_COMMAND, MAKEWPARAM(kArcballPanelButtonId, BN_CLICKED), reinterpret_cast<LPARAM>(toggle));
    SetFocus(toggle);
    TheParentLog().nextControl.clear();
    // From the panel button, stepping back goes to box 3 and then box 2; two forward steps return
    // to the panel button.
    SendMessageA(Wnd(), WM_NEXTDLGCTL, 1, 0);
    EXPECT_EQ(focusedChild(), GetDlgItem(Wnd(), kArcballFirstBoxId + 2));
    SendMessageA(Wnd(), WM_NEXTDLGCTL, 1, 0);
    EXPECT_EQ(focusedChild(), GetDlgItem(Wnd(), kArcballFirstBoxId + 1));
    SendMessageA(Wnd(), WM_NEXTDLGCTL, 0, 0);
    SendMessageA(Wnd(), WM_NEXTDLGCTL, 0, 0);
    EXPECT_EQ(GetFocus(), toggle);
    // A window named outright gets the focus.
    HWND first = GetDlgItem(Wnd(), kArcballFirstBoxId);
    // With lParam TRUE the wParam window gets the focus outright, the message answers 0, and
    // nothing is passed to the parent.
    EXPECT_EQ(SendMessageA(Wnd(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(first), TRUE), 0);
    EXPECT_EQ(focusedChild(), first);
    EXPECT_TRUE(TheParentLog().nextControl.empty());
}

}  // namespace
