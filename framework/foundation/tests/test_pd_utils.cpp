// CPDUtils and CRegion: placing and fitting rectangles, centres and angles, key and button state
// and the pointer through seams, queued input, coordinate mapping in a real window, the colour
// dialog through its seam, the cursor count, and region algebra.
#include "foundation/CPDUtils.h"
#include "foundation/CTimer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Key states read through the seam; FakeKeyState returns 0 for any code outside 0 to 255.
SHORT gKeys[256] = {0};
SHORT FakeKeyState(int vk) { return (vk >= 0 && vk < 256) ? gKeys[vk] : 0; }
POINT gCursor = {0, 0};
// -1 never matches gReads, which counts up from 1, so the cursor stays put.
int gMoveAfterReads = -1;  // after this many reads the cursor jumps by gJump
POINT gJump = {0, 0};
int gReads = 0;
// Counts reads, moves the cursor once by gJump on the read whose number equals gMoveAfterReads,
// then reports it.
BOOL FakeCursor(POINT* p) {
    if (++gReads == gMoveAfterReads) {
        gCursor.x += gJump.x;
        gCursor.y += gJump.y;
    }
    *p = gCursor;
    return TRUE;
}
unsigned long gMs = 0;
unsigned long gMsStep = 0;
// Each read moves the clock on by gMsStep: with step 1 it returns 1, 2, 3 and so on, so time
// passes only as fast as the code reads it.
unsigned long FakeClock() { return gMs += gMsStep; }

class PDUtils : public ::testing::Test {
protected:
    // Clears the keys, puts the cursor at (100, 100) and installs the key and cursor seams, so no
    // test depends on the real keyboard or mouse.
    void SetUp() override {
        for (SHORT& k : gKeys) k = 0;
        gCursor = {100, 100};
        gMoveAfterReads = -1;
        gReads = 0;
        CPDUtils::SetKeyStateProc(FakeKeyState);
        CPDUtils::SetCursorPosProc(FakeCursor);
        CPDUtils::SetButtonsSwappedProc(nullptr);
    }
    // Removes every seam a test may have set and drains the thread's message queue, so messages
    // posted by one test are not seen by the queued-input checks of the next.
    void TearDown() override {
        CPDUtils::SetKeyStateProc(nullptr);
        CPDUtils::SetCursorPosProc(nullptr);
        CPDUtils::SetChooseColorProc(nullptr);
        CTimer::SetClockProc(nullptr);
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {}
    }
};

// Fields are compared in CiRect's constructor order: top, left, bottom, right.
bool Same(const CiRect& a, long t, long l, long b, long r) {
    return a.top == t && a.left == l && a.bottom == b && a.right == r;
}

}  // namespace

TEST_F(PDUtils, CentresRoundTowardMinusInfinity) {
    struct Case { long l, r, hcenter, rectCenter; } cases[] = {{-3, 0, -2, -2}, {0, -3, -2, -1}, {0, 10, 5, 5}, {1, 4, 2, 2}};
    for (const Case& c : cases) {
        // A square rectangle, so HCenter and VCenter give the same value.
        const CiRect r(c.l, c.l, c.r, c.r);
        EXPECT_EQ(CPDUtils::HCenter(r), c.hcenter) << c.l << "," << c.r;
        EXPECT_EQ(CPDUtils::VCenter(r), c.hcenter);
        // Center matches HCenter while left <= right, but for left 0 and right -3 HCenter gives -2
        // and Center gives -1.
        EXPECT_EQ(r.Center().x, c.rectCenter);
    }
}

TEST_F(PDUtils, AlignRectToRectByTheFirstMatchingBitOfEachAxis) {
    const CiRect ref(100, 100, 200, 300);
    // With style 0, the 10 by 20 rectangle moves to ref's top-left corner at (100, 100). With
    // 0x0004 | 0x0020 it is centred on (200, 150), spanning left 190 to 210 and top 145 to 155.
    struct Case { unsigned long style; long t, l, b, r; } cases[] = {
        {0, 100, 100, 110, 120},
        {0x0004 | 0x0020, 145, 190, 155, 210},
        {0x0100 | 0x4000, 90, 300, 100, 320},
        {0x0002 | 0x0040, 190, 280, 200, 300},
        {0x0002 | 0x0004, 100, 280, 110, 300},   // right edges win over centring
        {0x0200 | 0x2000, 150, 200, 160, 220},   // left/top edge on the centre
        {0x0400 | 0x1000, 200, 80, 210, 100},
        {0x0800 | 0x8000, 140, 180, 150, 200},
        {0x80000000UL | 0x0001, 100, 100, 110, 120},  // bits of no meaning here do not move r
    };
    for (const Case& c : cases) {
        CiRect r(0, 0, 10, 20);
        CPDUtils::AlignRectToRect(r, ref, static_cast<EAlignStyle>(c.style));
        EXPECT_TRUE(Same(r, c.t, c.l, c.b, c.r)) << std::hex << c.style << std::dec << ": " << r.top << "," << r.left
                                                << "," << r.bottom << "," << r.right;
    }
}

TEST_F(PDUtils, MapRectFitsProportionsWithoutEnlarging) {
    // The source's shape is fitted into r and centred: 200 by 100 becomes 100 by 50 at top 25. 10
    // by 10 is not enlarged and sits at 45 to 55. A zero width gives left = right = 50.
    struct Case { long sx, sy; long t, l, b, r; } cases[] = {
        {200, 100, 25, 0, 75, 100}, {100, 300, 0, 33, 100, 66}, {10, 10, 45, 45, 55, 55},
        {100, 100, 0, 0, 100, 100}, {0, 500, 0, 50, 100, 50}, {500, 0, 50, 0, 50, 100}};
    for (const Case& c : cases) {
        CiRect r(0, 0, 100, 100);
        CPDUtils::MapRect(C2iVector(c.sx, c.sy), r);
        EXPECT_TRUE(Same(r, c.t, c.l, c.b, c.r)) << c.sx << "x" << c.sy << ": " << r.top << "," << r.left << ","
                                                << r.bottom << "," << r.right;
    }
}

TEST_F(PDUtils, PointToAngleAroundTheCentre) {
    const CiRect r(0, 0, 10, 10);
    // Measured around the centre (5, 5): 0 degrees points left, 90 points up, 180 points right and
    // -90 points down; the corner (0, 0) is at 45.
    struct Case { long x, y; float degrees; } cases[] = {{0, 5, 0.0f}, {5, 0, 90.0f}, {10, 5, 180.0f}, {5, 10, -90.0f}, {0, 0, 45.0f}};
    for (const Case& c : cases) EXPECT_NEAR(CPDUtils::PtToAngle(r, C2iVector(c.x, c.y)), c.degrees, 1e-4) << c.x << "," << c.y;
}

TEST_F(PDUtils, KeysButtonsAndTicks) {
    EXPECT_EQ(CPDUtils::ShiftDown(), 0);
    // Only the high bit 0x8000 means down; CommandDown follows the Control key.
    gKeys[VK_CONTROL] = static_cast<SHORT>(0x8000);
    EXPECT_EQ(CPDUtils::ControlDown(), 1);
    EXPECT_EQ(CPDUtils::CommandDown(), 1);
    EXPECT_EQ(CPDUtils::OptionDown(), 0);
    gKeys[VK_MENU] = static_cast<SHORT>(0x8000);
    EXPECT_EQ(CPDUtils::OptionDown(), 1);
    gKeys[VK_SHIFT] = 1;  // pressed since the last query, but not down now
    EXPECT_EQ(CPDUtils::ShiftDown(), 0);

    gKeys[VK_RBUTTON] = static_cast<SHORT>(0x8000);
    // With the buttons not swapped, a held right button does not count; once the seam reports them
    // swapped, it does.
    EXPECT_EQ(CPDUtils::IsButtonDown(), 0);
    CPDUtils::SetButtonsSwappedProc([]() { return 1; });
    EXPECT_EQ(CPDUtils::IsButtonDown(), 1);
    CPDUtils::SetButtonsSwappedProc(nullptr);

    const UINT before = GetDoubleClickTime();
    SetDoubleClickTime(500);
    // 500 ms at 60 ticks per second gives 500 * 60 / 1000 = 30 ticks.
    EXPECT_EQ(CPDUtils::GetDblClickTicks(), 30u);
    SetDoubleClickTime(before);
    EXPECT_EQ(CPDUtils::GetMenuFlash(), 2);
    EXPECT_EQ(CPDUtils::IsCurrentPort(nullptr), 1);
}

TEST_F(PDUtils, MouseHysteresisTellsReleaseDragAndHold) {
    // Button up: released at once.
    EXPECT_EQ(CPDUtils::MouseHysteresis(4, 30, nullptr), 1);

    gKeys[VK_LBUTTON] = static_cast<SHORT>(0x8000);
    gMs = 0;
    gMsStep = 1;
    // Each clock read advances 1 ms, so the limit of 30 ends the wait after a bounded number of
    // reads.
    CTimer::SetClockProc(FakeClock);
    struct Case { long jx, jy; long expected; } cases[] = {
        {4, -4, 2},   // exactly the distance is not a move: the time runs out
        {5, 0, 4},
        {0, -5, 4},
    };
    for (const Case& c : cases) {
        gCursor = {100, 100};
        gReads = 0;
        // The jump comes on the third read, so the start point is taken from the first reads,
        // before the pointer moves.
        gMoveAfterReads = 3;
        gJump = {c.jx, c.jy};
        EXPECT_EQ(CPDUtils::MouseHysteresis(4, 30, nullptr), c.expected) << c.jx << "," << c.jy;
    }
    // A start point given by the caller is measured from, not the cursor.
    gCursor = {100, 100};
    gMoveAfterReads = -1;
    const C2iVector start(90, 100);
    // (90, 100) is 10 pixels from the cursor, so the call reports a move without any jump.
    EXPECT_EQ(CPDUtils::MouseHysteresis(4, 30, &start), 4);
}

TEST_F(PDUtils, QueuedInputIsSeenAndFlushed) {
    HWND w = CreateWindowExA(0, "STATIC", "", WS_POPUP, 100, 50, 200, 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    PostMessageA(w, WM_KEYDOWN, VK_SHIFT, 0);
    EXPECT_EQ(CPDUtils::KeyPressEventAvail(), 1);
    EXPECT_EQ(CPDUtils::UserEventAvail(), 0);  // Shift alone is no user event
    EXPECT_EQ(CPDUtils::MouseClickEventAvail(nullptr), 0);
    PostMessageA(w, WM_RBUTTONDOWN, 0, 0);
    C2iVector where(-1, -1);
    EXPECT_EQ(CPDUtils::MouseClickEventAvail(&where), 1);
    EXPECT_EQ(CPDUtils::UserEventAvail(), 1);
    PostMessageA(w, WM_USER, 0, 0);
    // Removes the queued key and mouse messages but leaves the WM_USER message, which PeekMessageA
    // then finds.
    CPDUtils::FlushUserEvents();
    EXPECT_EQ(CPDUtils::KeyPressEventAvail(), 0);
    EXPECT_EQ(CPDUtils::MouseClickEventAvail(nullptr), 0);
    MSG m;
    EXPECT_TRUE(PeekMessageA(&m, w, WM_USER, WM_USER, PM_REMOVE));
    // Unlike Shift alone, a letter key counts as a user event; TearDown drains it.
    PostMessageA(w, WM_KEYDOWN, 'A', 0);
    EXPECT_EQ(CPDUtils::UserEventAvail(), 1);

    // Coordinate mapping against the window's client area.
    POINT origin = {0, 0};
    ClientToScreen(w, &origin);
    C2iVector p(origin.x + 3, origin.y + 4);
    // ToLocal subtracts the client origin and ToGlobal adds it back, for points and rectangles
    // alike.
    CPDUtils::ToLocal(p, w);
    EXPECT_EQ(p.x, 3);
    EXPECT_EQ(p.y, 4);
    CPDUtils::ToGlobal(p, w);
    EXPECT_EQ(p.x, origin.x + 3);
    CiRect r(origin.y, origin.x, origin.y + 10, origin.x + 20);
    CPDUtils::ToLocal(r, w);
    EXPECT_TRUE(Same(r, 0, 0, 10, 20));
    CPDUtils::ToGlobal(r, w);
    EXPECT_TRUE(Same(r, origin.y, origin.x, origin.y + 10, origin.x + 20));
    gCursor = {origin.x + 7, origin.y + 8};
    // Reads the cursor through the seam, here FakeCursor, and maps it to client coordinates,
    // giving (7, 8).
    CPDUtils::GetLocalMouse(w, p);
    EXPECT_EQ(p.x, 7);
    EXPECT_EQ(p.y, 8);
    DestroyWindow(w);
}

namespace {
COLORREF gOffered = 0;
// Acts as a dialog closed with OK: it records the colour it was offered, requires an array of
// custom colours and picks a new colour.
BOOL PickBlue(CHOOSECOLORA* cc) {
    gOffered = cc->rgbResult;
    EXPECT_NE(cc->lpCustColors, nullptr);
    cc->rgbResult = RGB(1, 2, 250);
    return TRUE;
}
BOOL Cancel(CHOOSECOLORA*) { return FALSE; }
}  // namespace

TEST_F(PDUtils, ColourDialogStartsFromTheHighBytesAndWidensTheChoice) {
    RGBColor c = {0x12FF, 0x34AA, 0x5601};
    CPDUtils::SetChooseColorProc(PickBlue);
    EXPECT_EQ(CPDUtils::SysPickColor(c, nullptr, nullptr), 1);
    // Only the high byte of each channel is offered: 0x12FF gives 0x12, with the low byte dropped
    // rather than rounded.
    EXPECT_EQ(gOffered, RGB(0x12, 0x34, 0x56));
    EXPECT_EQ(c.red, 0x0100);
    EXPECT_EQ(c.green, 0x0200);
    // The chosen 250 is widened by a shift of 8 to 0xFA00.
    EXPECT_EQ(c.blue, 0xFA00);
    CPDUtils::SetChooseColorProc(Cancel);
    // On cancel the call returns 0 and leaves c unchanged.
    EXPECT_EQ(CPDUtils::SysPickColor(c, nullptr, nullptr), 0);
    EXPECT_EQ(c.blue, 0xFA00);
}

TEST_F(PDUtils, CursorStatesMoveTheDisplayCount) {
    CPDUtils::SetCursorState(CPDUtils::kCursorHide);
    // Each ShowCursor probe is undone by the opposite call on the next line, so the probes leave
    // the display count as they found it.
    EXPECT_LE(ShowCursor(TRUE), -1);  // was -2 or lower
    ShowCursor(FALSE);
    CPDUtils::SetCursorState(CPDUtils::kCursorShow);
    EXPECT_GE(ShowCursor(FALSE), 0);  // was above 0
    CPDUtils::SetCursorState(CPDUtils::kCursorForceArrow);
    const int count = ShowCursor(FALSE);
    EXPECT_GE(count, -1);
    ShowCursor(TRUE);
    C2iVector s;
    CPDUtils::GetScreenSize(s);
    EXPECT_EQ(s.x, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(s.y, GetSystemMetrics(SM_CYSCREEN));
    HDC screen = GetDC(nullptr);
    // BitDepth matches the device's BITSPIXEL.
    EXPECT_EQ(CPDUtils::BitDepth(screen), GetDeviceCaps(screen, BITSPIXEL));
    ReleaseDC(nullptr, screen);
}

TEST(Region, RectanglesEllipsesAndTheirAlgebra) {
    CRegion a;
    ASSERT_EQ(a.IsValid(), 1);
    // A new region is valid but empty.
    EXPECT_EQ(a.Encloses(C2iVector(0, 0)), 0);  // empty
    ASSERT_EQ(a.RectRegion(CiRect(0, 0, 10, 10)), 1);
    EXPECT_EQ(a.Encloses(C2iVector(0, 0)), 1);
    EXPECT_EQ(a.Encloses(C2iVector(9, 9)), 1);
    // Bottom and right edges are exclusive: (9, 9) is inside and (10, 10) is not, and a rectangle
    // that only touches the corner does not intersect.
    EXPECT_EQ(a.Encloses(C2iVector(10, 10)), 0);
    EXPECT_EQ(a.Intersects(CiRect(9, 9, 20, 20)), 1);
    EXPECT_EQ(a.Intersects(CiRect(10, 10, 20, 20)), 0);

    CRegion b;
    b.RectRegion(CiRect(0, 5, 10, 15));  // columns 5..14
    CRegion diff;
    // Given a result region, Difference writes into diff and leaves a unchanged; the kind of
    // result is still kept by a.
    EXPECT_EQ(a.Difference(&b, &diff), 1);
    EXPECT_EQ(a.LastResult(), SIMPLEREGION);  // the answer is kept by the region asked
    EXPECT_EQ(diff.Encloses(C2iVector(4, 0)), 1);
    EXPECT_EQ(diff.Encloses(C2iVector(5, 0)), 0);
    EXPECT_EQ(a.Encloses(C2iVector(5, 0)), 1);  // this region unchanged when a result is given

    CRegion x(&a);
    ASSERT_EQ(x.IsValid(), 1);
    EXPECT_EQ(x.Equal(&a), 1);
    // With a null result the operation works in place. Columns 0 to 9 XOR columns 5 to 14 leave
    // columns 0 to 4 and 10 to 14, two pieces, hence COMPLEXREGION.
    EXPECT_EQ(x.XOR(&b, nullptr), 1);  // into itself
    EXPECT_EQ(x.LastResult(), COMPLEXREGION);
    EXPECT_EQ(x.Encloses(C2iVector(2, 2)), 1);
    EXPECT_EQ(x.Encloses(C2iVector(7, 2)), 0);
    EXPECT_EQ(x.Encloses(C2iVector(12, 2)), 1);

    CRegion u(&a);
    EXPECT_EQ(u.Union(&b, nullptr), 1);
    EXPECT_EQ(u.Encloses(C2iVector(14, 9)), 1);
    CRegion i(&a);
    EXPECT_EQ(i.Intersection(&b, nullptr), 1);
    EXPECT_EQ(i.Encloses(C2iVector(4, 4)), 0);
    EXPECT_EQ(i.Encloses(C2iVector(5, 4)), 1);
    CRegion none;
    none.RectRegion(CiRect(50, 50, 60, 60));
    // A disjoint intersection still returns 1, and LastResult reports NULLREGION.
    EXPECT_EQ(i.Intersection(&none, nullptr), 1);  // empty counts as success
    EXPECT_EQ(i.LastResult(), NULLREGION);

    CRegion round;
    // The ellipse fills the rectangle, so the centre is inside and the corner is not.
    ASSERT_EQ(round.RoundRegion(CiRect(0, 0, 20, 20)), 1);
    EXPECT_EQ(round.Encloses(C2iVector(10, 10)), 1);
    EXPECT_EQ(round.Encloses(C2iVector(0, 0)), 0);

    // Copies own their region: the copy survives the original.
    CRegion* original = new CRegion;
    original->RectRegion(CiRect(0, 0, 3, 3));
    CRegion copy(*original);
    CRegion assigned;
    assigned = *original;
    // The copy and the assigned region each hold their own region, so both still answer after the
    // original is deleted.
    delete original;
    EXPECT_EQ(copy.Encloses(C2iVector(1, 1)), 1);
    EXPECT_EQ(assigned.Encloses(C2iVector(2, 2)), 1);
    EXPECT_EQ(copy.Equal(&assigned), 1);
}
