/*
 * Tests the dial control created with CIRCLE_CLASS_NAME. It covers the control's table
 * trigonometry, scaled so that 10000 stands for 1, the range and step that CircleSetup applies,
 * the mapping of a pointer position to a snapped angle, mouse and key input with notifications to
 * the parent, the optional companion edit, and painting. For each test, CircleTest initialises the
 * control library and a logging test parent, then releases the parent and terminates the library.
 * Every dial gets id kDialId, so CircleSetup and CircleGetValue reach it through the parent, and
 * notifications are read back from TheParentLog.
 */
#include <gtest/gtest.h>

#include <math.h>

#include <string>

#include "controls/circle.h"
#include "window_support.h"

namespace {

const int kDialId = 300;

class CircleTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The library must be initialised before any dial window can be created; TearDown undoes
        // this last, after the parent is gone.
        ASSERT_EQ(ControlsInit(), 1);
        parent_ = MakeTestParent(300, 200);
    }
    void TearDown() override {
        ReleaseTestParent(parent_);
        ControlsTerm();
    }
    HWND Make(uint32_t style, int w = 80, int h = 80) {
        // The dial sits at (10,10) in the parent. With the default 80 x 80 size its centre is
        // (40,40) in its own client coordinates, which is what At assumes.
        return CreateWindowExA(0, CIRCLE_CLASS_NAME, "", WS_CHILD | WS_VISIBLE | style, 10, 10, w, h, parent_,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(kDialId)), GetModuleHandleA(nullptr),
                               nullptr);
    }
    // A point 30 pixels from the centre of an 80 x 80 dial in the given direction.
    LPARAM At(double degrees) {
        const double pi = 3.14159265358979323846;
        // Window y grows downward, so the sine is subtracted and 90 degrees points up: At(90) is
        // (40,10).
        int x = 40 + static_cast<int>(lround(30 * cos(degrees * pi / 180)));
        int y = 40 - static_cast<int>(lround(30 * sin(degrees * pi / 180)));
        return PointParam(x, y);
    }
    std::string EditText(HWND dial) {
        char t[16] = {};
        // The edit's handle is taken from the dial's CircleData, and at most 15 characters of its
        // text are read.
        GetWindowTextA(CircleGetData(dial)->edit, t, sizeof t);
        return t;
    }
    HWND parent_ = nullptr;
};

TEST(CircleTrig, TableCosineSineAndArcCosine) {
    struct Case {
        int32_t angle, cosine, sine;
    } cases[] = {{0, 10000, 0},      {1, 9998, 175},     {2, 9994, 349},   {89, 175, 9998},  {90, 0, 10000},
                 {135, -7071, 7071}, {180, -10000, 0},   {270, 0, -10000}, {-90, 0, -10000}, {450, 0, 10000},
                 {315, 7071, -7071}};
    // Values are rounded to ten-thousandths, so 135 degrees gives -7071 and 7071. Angles outside
    // 0..359 wrap: -90 acts as 270 and 450 acts as 90.
    for (const Case& c : cases) {
        EXPECT_EQ(CircleCos(c.angle), c.cosine) << c.angle;
        EXPECT_EQ(CircleSin(c.angle), c.sine) << c.angle;
    }
    // CircleArcCos maps a scaled cosine back to whole degrees through the same table, so 7071
    // gives 45 and -7071 gives 135.
    EXPECT_EQ(CircleArcCos(10000), 0);
    EXPECT_EQ(CircleArcCos(0), 90);
    EXPECT_EQ(CircleArcCos(-10000), 180);
    EXPECT_EQ(CircleArcCos(7071), 45);
    EXPECT_EQ(CircleArcCos(-7071), 135);
    EXPECT_EQ(CircleArcCos(9999), 1) << "a tie between 0 (10000) and 1 (9998) takes the larger angle";
    // The face resource is chosen by the dial's span: 180 gives the half face, 90 the quarter
    // face, and both 360 and 270 the full face.
    EXPECT_EQ(CircleFaceBitmap(180), static_cast<uint32_t>(kIdCircleFaceHalf));
    EXPECT_EQ(CircleFaceBitmap(90), static_cast<uint32_t>(kIdCircleFaceQuarter));
    EXPECT_EQ(CircleFaceBitmap(360), static_cast<uint32_t>(kIdCircleFaceFull));
    EXPECT_EQ(CircleFaceBitmap(270), static_cast<uint32_t>(kIdCircleFaceFull));
}

TEST_F(CircleTest, SetupLimitsTheRangeAndStep) {
    // Before any CircleSetup the dial already has a 0..360 range, a step of 45 and a GDI cache.
    HWND dial = Make(0);
    ASSERT_TRUE(dial);
    const CircleData* d = CircleGetData(dial);
    EXPECT_EQ(d->maximum, 360);
    EXPECT_EQ(d->step, 45);
    EXPECT_TRUE(d->cache);
    // The arguments are lower end, upper end, step and value. The upper end 400 is capped at 360,
    // and step 0 becomes 1.
    CircleSetup(parent_, kDialId, 0, 400, 0, 30);
    EXPECT_EQ(d->maximum, 360);
    EXPECT_EQ(d->step, 1);
    EXPECT_EQ(CircleGetValue(parent_, kDialId), 30);
    // A value of 500 is clamped to the upper end, 90.
    CircleSetup(parent_, kDialId, 0, 90, 45, 500);
    EXPECT_EQ(d->maximum, 90);
    EXPECT_EQ(CircleGetValue(parent_, kDialId), 90);
    CircleSetup(parent_, kDialId, 0, 360, 45, 360);
    EXPECT_EQ(CircleGetValue(parent_, kDialId), 0) << "360 is stored as 0";
    EXPECT_TRUE(TheParentLog().notifies.empty()) << "setup does not notify";
    // An id with no dial reads as 0.
    EXPECT_EQ(CircleGetValue(parent_, 4242), 0);
}

TEST_F(CircleTest, PointerSnapsToTheGridAndToThePartialDialsEnds) {
    HWND dial = Make(0);
    CircleSetup(parent_, kDialId, 0, 360, 45, 90);
    struct Case {
        double pointing;
        int32_t expected;
    } full[] = {{350, 0}, {20, 0}, {23, 45}, {100, 90}, {160, 180}, {250, 270}};
    // On the 45 grid the midpoint is 22.5, so 20 gives 0 and 23 gives 45. 350 wraps round to 0,
    // 160 is nearer 180 than 135, and 250 is nearer 270 than 225.
    for (const Case& c : full) EXPECT_EQ(CircleAngleAt(dial, LOWORD(At(c.pointing)), HIWORD(At(c.pointing))), c.expected) << c.pointing;
    // The exact centre has no direction and yields 0.
    EXPECT_EQ(CircleAngleAt(dial, 40, 40), 0) << "the centre";

    // On a 0..90 dial with step 1, directions beyond the range snap to the nearer end: 200 goes to
    // 90, 300 goes to 0, and 91 goes to 90.
    CircleSetup(parent_, kDialId, 0, 90, 1, 45);
    struct Case quarter[] = {{200, 90}, {300, 0}, {60, 60}, {91, 90}};
    for (const Case& c : quarter)
        EXPECT_EQ(CircleAngleAt(dial, LOWORD(At(c.pointing)), HIWORD(At(c.pointing))), c.expected) << c.pointing;
}

TEST_F(CircleTest, PressDragAndReleaseNotify) {
    HWND dial = Make(0);
    CircleSetup(parent_, kDialId, 0, 360, 45, 0);
    // A press sets the angle at once, captures the mouse and sends one notification whose code is
    // the new angle.
    SendMessageA(dial, WM_LBUTTONDOWN, MK_LBUTTON, At(90));
    EXPECT_EQ(CircleGetValue(parent_, kDialId), 90);
    EXPECT_EQ(GetCapture(), dial);
    ASSERT_EQ(TheParentLog().notifies.size(), 1u);
    EXPECT_EQ(TheParentLog().notifies[0].hwndFrom, dial);
    EXPECT_EQ(TheParentLog().notifies[0].idFrom, static_cast<UINT_PTR>(kDialId));
    EXPECT_EQ(TheParentLog().notifies[0].code, 90u);
    SendMessageA(dial, WM_MOUSEMOVE, MK_LBUTTON, At(181));
    // 181 and 179 both snap to 180, so only the first move changes the value and notifies.
    SendMessageA(dial, WM_MOUSEMOVE, MK_LBUTTON, At(179));  // same grid point: no notification
    EXPECT_EQ(CircleGetValue(parent_, kDialId), 180);
    EXPECT_EQ(TheParentLog().notifies.size(), 2u);
    SendMessageA(dial, WM_LBUTTONUP, 0, At(179));
    EXPECT_EQ(TheParentLog().codesOf(kDialId).size(), 1u);
    EXPECT_NE(GetCapture(), dial);
    // Without the button held after the release, a move no longer changes the angle.
    SendMessageA(dial, WM_MOUSEMOVE, 0, At(270));
    EXPECT_EQ(CircleGetValue(parent_, kDialId), 180) << "no drag after the release";
}

TEST_F(CircleTest, KeysStepAndWrapAt360) {
    HWND dial = Make(0);
    CircleSetup(parent_, kDialId, 0, 360, 45, 315);
    struct Step {
        WPARAM key;
        int32_t expected;
    } steps[] = {{VK_UP, 0}, {VK_UP, 45}, {VK_PRIOR, 135}, {VK_NEXT, 45}, {VK_LEFT, 0},
                 {VK_DOWN, 0}, {VK_END, 0}, {VK_HOME, 0}, {VK_RIGHT, 45}};
    // Starting at 315 with step 45: Up wraps to 0, then gives 45. PageUp adds 90 (135) and
    // PageDown subtracts 90 (45). Left subtracts a step (0), and Down at 0 stays at 0. End and
    // Home both give 0 on a full dial, and Right adds a step (45).
    for (const Step& s : steps) {
        SendMessageA(dial, WM_KEYDOWN, s.key, 1);
        EXPECT_EQ(CircleGetValue(parent_, kDialId), s.expected) << s.key;
    }
    SendMessageA(dial, WM_KEYUP, VK_RIGHT, 1);
    EXPECT_EQ(TheParentLog().codesOf(kDialId).size(), 1u);
    // The dial asks its dialog for the arrow keys, so they reach it and not the dialog's
    // navigation.
    EXPECT_EQ(SendMessageA(dial, WM_GETDLGCODE, 0, 0), DLGC_WANTARROWS);
}

TEST_F(CircleTest, TypedAnglesShowAtOnceAndSettleASecondLater) {
    // kCircleEditRight together with a wider window gives the dial a companion edit beside it.
    HWND dial = Make(kCircleEditRight, 140, 80);
    CircleSetup(parent_, kDialId, 0, 360, 1, 10);
    HWND edit = CircleGetData(dial)->edit;
    ASSERT_TRUE(edit);
    EXPECT_EQ(EditText(dial), "10");
    SetWindowTextA(edit, "");
    // Typed characters go into the edit as they are, with no clamping until the key is released.
    for (char c : std::string("370")) SendMessageA(edit, WM_CHAR, static_cast<WPARAM>(c), 1);
    EXPECT_EQ(EditText(dial), "370") << "the edit holds three digits";
    // On key up the text is clamped to 360 and the value is set to 0, since 360 is stored as 0.
    // The kCircleEditTimer tick then rewrites the text to the stored value.
    SendMessageA(edit, WM_KEYUP, '0', 0xC0000001);
    EXPECT_EQ(EditText(dial), "360");
    EXPECT_EQ(CircleGetValue(parent_, kDialId), 0);
    SendMessageA(edit, WM_TIMER, kCircleEditTimer, 0);
    EXPECT_EQ(EditText(dial), "0");

    // Snapping of a typed angle on a coarser grid, final on leaving the edit.
    CircleSetup(parent_, kDialId, 0, 360, 45, 0);
    SetWindowTextA(edit, "100");
    // On the 45 grid a typed 100 sets the value to 90 at once, but the text keeps 100 until the
    // edit loses focus.
    SendMessageA(edit, WM_KEYUP, '0', 0xC0000001);
    EXPECT_EQ(EditText(dial), "100");
    EXPECT_EQ(CircleGetValue(parent_, kDialId), 90);
    SendMessageA(edit, WM_KILLFOCUS, 0, 0);
    EXPECT_EQ(EditText(dial), "90");
    SetWindowTextA(edit, "");
    SendMessageA(edit, WM_KEYUP, VK_BACK, 0xC0000001);
    EXPECT_EQ(CircleGetValue(parent_, kDialId), 90) << "an empty text is ignored";
    // Keys the dial handles are passed to it.
    SendMessageA(edit, WM_KEYDOWN, VK_UP, 1);
    EXPECT_EQ(CircleGetValue(parent_, kDialId), 135);
    EXPECT_EQ(EditText(dial), "135");
}

TEST_F(CircleTest, PressOnTheEditsPartIsNotADialPress) {
    // kCircleEditLeft places the edit at the dial window's left edge, which the check of er.left
    // confirms.
    HWND dial = Make(kCircleEditLeft, 140, 80);
    CircleSetup(parent_, kDialId, 0, 360, 45, 0);
    RECT er;
    GetWindowRect(CircleGetData(dial)->edit, &er);
    // The screen rectangle is mapped into the dial's client coordinates; RECT is passed as two
    // POINTs.
    MapWindowPoints(nullptr, dial, reinterpret_cast<POINT*>(&er), 2);
    EXPECT_EQ(er.left, 0);
    // Below the edit but inside its column: outside the dial rectangle.
    SendMessageA(dial, WM_LBUTTONDOWN, MK_LBUTTON, PointParam(er.left + 1, 70));
    EXPECT_NE(GetCapture(), dial);
    EXPECT_TRUE(TheParentLog().notifies.empty());
}

TEST_F(CircleTest, PaintsTheFaceNeedleAndIcon) {
    HWND dial = Make(0);
    CircleSetup(parent_, kDialId, 0, 360, 45, 0);
    // The cache holds all three face bitmaps, whatever the current span.
    for (uint32_t id : {kIdCircleFaceFull, kIdCircleFaceHalf, kIdCircleFaceQuarter})
        EXPECT_TRUE(GdiCacheGetBitmap(CircleGetData(dial)->cache, id)) << id;
    // The icon resource must load from the control library's resource instance; it is destroyed
    // again at once.
    HICON icon = static_cast<HICON>(LoadImageA(ControlsResourceInstance(), MAKEINTRESOURCEA(kIdCircleIcon), IMAGE_ICON,
                                               0, 0, 0));
    EXPECT_TRUE(icon);
    if (icon) DestroyIcon(icon);
    // Forces the paint to happen now, so the pixels read below are the dial's own.
    InvalidateRect(dial, nullptr, FALSE);
    UpdateWindow(dial);
    HDC dc = GetDC(dial);
    // The needle of angle 0 runs along the centre row from 13 to 29 pixels right of the centre.
    EXPECT_EQ(GetPixel(dc, 40 + 20, 40), RGB(0, 0, 0));
    // Ten pixels above the centre lies on the face disk but off the angle-0 needle, so it shows
    // the highlight colour.
    EXPECT_EQ(GetPixel(dc, 40, 40 - 10), GetSysColor(COLOR_BTNHIGHLIGHT)) << "the face's disk";
    ReleaseDC(dial, dc);
}

}  // namespace
