// Popups: the picture popup's placement below or above its anchor inside the screen's margin, the
// slider popup's knob and its single redraw per value, the mask popup over what the screen shows,
// and copies that own no window.
#include <gtest/gtest.h>

#include "app/dialogs/CPopupObject.h"
#include "dialog_fixture.h"

using namespace dlgtest;

namespace {

TEST(Popup, PlacementTable) {
    // The cases place the anchor against the screen's edges, using the screen's real width and
    // height.
    const long sw = ScreenWidth(), sh = ScreenHeight();
    struct Case {
        CiRect anchor;
        long left, top;
    } cases[] = {
        {CiRect(100, 200, 120, 260), 200 + 30 - 15, 121},         // centred below
        {CiRect(sh - 30, 200, sh - 10, 260), 215, sh - 30 - 20},  // near the bottom: above
        {CiRect(100, sw - 20, 120, sw), sw - 5 - 30, 121},        // near the right edge
        {CiRect(100, 0, 120, 10), 5, 121},                        // near the left edge
        {CiRect(sh - 27, 200, sh - 26, 230), 200, sh - 25},       // the bottom just fits below
    };
    for (const Case& c : cases) {
        CPopupObject p(Parent(), 600);
        ASSERT_TRUE(p.IsValid());
        ASSERT_TRUE(p.Show(c.anchor));
        EXPECT_EQ(c.left, p.GlobalRect().left) << c.anchor.top << "," << c.anchor.left;
        EXPECT_EQ(c.top, p.GlobalRect().top) << c.anchor.top << "," << c.anchor.left;
        RECT r;
        GetWindowRect(p.Window(), &r);
        // The window itself must sit where GlobalRect says.
        EXPECT_EQ(c.left, r.left);
        EXPECT_EQ(c.top, r.top);
        EXPECT_EQ(30, r.right - r.left);
        EXPECT_EQ(20, r.bottom - r.top);
        EXPECT_TRUE(IsWindowVisible(p.Window()));
        EXPECT_EQ(0x0000C8UL, Pixel(p.Context(), 10, 10)) << "the picture is drawn";
        // Hide takes the popup's window off the screen but keeps the window, so the next case can
        // check that it is hidden.
        p.Hide(Parent());
        EXPECT_FALSE(IsWindowVisible(p.Window()));
    }
    CPopupObject missing(Parent(), 9999);
    EXPECT_FALSE(missing.IsValid());
    // With an unknown picture number, Show fails and no window is made.
    EXPECT_FALSE(missing.Show(CiRect(0, 0, 10, 10)));
    EXPECT_EQ(nullptr, missing.Window());
}

TEST(Popup, SliderKnobAndRedraws) {
    CSliderPopup s(Parent(), 601, 602, 0, 100);
    ASSERT_TRUE(s.IsValid());
    // The anchor is 40 wide, and the knob is drawn over the track in the popup's offscreen
    // context.
    ASSERT_TRUE(s.Show(CiRect(200, 200, 220, 240)));
    ASSERT_NE(nullptr, s.Offscreen());
    EXPECT_EQ(0x808080UL, Pixel(s.Context(), 20, 5));
    EXPECT_EQ(0xDC0000UL, Pixel(s.Context(), 3, 5)) << "the knob at the minimum";

    // The value is clamped to 100, which puts the 8-pixel knob's left edge at 32 and fills columns
    // 32 to 39.
    EXPECT_TRUE(s.SetValue(150, 1));
    EXPECT_EQ(100, s.GetValue());
    EXPECT_FLOAT_EQ(32.0f, s.KnobX()) << "past the maximum: the far right";
    EXPECT_EQ(0xDC0000UL, Pixel(s.Context(), 39, 5));
    EXPECT_EQ(0xDC0000UL, Pixel(s.Context(), 32, 5));
    EXPECT_EQ(0x808080UL, Pixel(s.Context(), 31, 5));
    // SetValue reports false when the clamped value does not change, so both 100 and 300 (clamped
    // to 100) redraw nothing.
    EXPECT_FALSE(s.SetValue(100, 1)) << "the same value redraws nothing";
    EXPECT_FALSE(s.SetValue(300, 1));
    EXPECT_TRUE(s.SetValue(50, 1));
    // Value 50 is half of the knob's 32-pixel travel, which puts the knob at column 16.
    EXPECT_EQ(0xDC0000UL, Pixel(s.Context(), 16, 5));
    EXPECT_EQ(0x808080UL, Pixel(s.Context(), 39, 5));
    // The value drops to 0, but with 0 as the last argument the old knob stays drawn and the
    // minimum's spot still shows the track.
    EXPECT_TRUE(s.SetValue(-20, 0));
    EXPECT_EQ(0, s.GetValue());
    EXPECT_EQ(0x808080UL, Pixel(s.Context(), 3, 5)) << "no redraw asked";
    s.Hide(Parent());
    // Hiding lets go of the offscreen.
    EXPECT_EQ(nullptr, s.Offscreen());
    EXPECT_FALSE(IsWindowVisible(s.Window()));

    CSliderPopup noKnob(Parent(), 601, 9999, 0, 10);
    EXPECT_FALSE(noKnob.IsValid());
}

TEST(Popup, MaskShowsThePictureOverTheScreen) {
    // A green backdrop where the popup opens.
    HWND back = CreateWindowExA(WS_EX_TOOLWINDOW, "NxDialogTestParent", "", WS_POPUP | WS_VISIBLE, 300, 300, 40, 40,
                                nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(nullptr, back);
    HDC bdc = GetDC(back);
    HBRUSH green = CreateSolidBrush(RGB(0, 160, 0));
    RECT all = {0, 0, 40, 40};
    FillRect(bdc, &all, green);
    DeleteObject(green);
    GdiFlush();
    // Let the window system show the backdrop before the screen is read.
    for (int i = 0; i < 20; ++i) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
        Sleep(10);
    }
    HDC screen = GetDC(nullptr);
    const unsigned long shown = Pixel(screen, 320, 320);
    ReleaseDC(nullptr, screen);
    ASSERT_EQ(0x00A000UL, shown) << "the screen shows the backdrop";
    {
        CMaskPopupObject m(Env(), Parent(), 604);
        ASSERT_TRUE(m.IsValid());
        EXPECT_EQ(10, m.AreaRect().Width());
        // The mask popup is 10 by 10, so opening at (310, 310) gives a bottom of 320.
        ASSERT_TRUE(m.Show(C2iVector(310, 310)));
        EXPECT_EQ(310, m.GlobalRect().left);
        EXPECT_EQ(320, m.GlobalRect().bottom);
        RECT r;
        GetWindowRect(m.Window(), &r);
        EXPECT_EQ(310, r.left);
        EXPECT_EQ(310, r.top);
        EXPECT_EQ(0xFF0000UL, Pixel(m.Context(), 2, 5)) << "the opaque half";
        // The transparent half shows the backdrop's green, so the popup must have captured the
        // screen under it.
        EXPECT_EQ(0x00A000UL, Pixel(m.Context(), 8, 5)) << "the screen shows through the transparent half";
        m.Hide(Parent());
        EXPECT_FALSE(IsWindowVisible(m.Window()));
        // A copy of the mask popup gets no window.
        CMaskPopupObject copy(m);
        EXPECT_FALSE(copy.IsValid());
        EXPECT_EQ(nullptr, copy.Window());
    }
    ReleaseDC(back, bdc);
    DestroyWindow(back);
    CMaskPopupObject missing(Env(), Parent(), 9999);
    EXPECT_FALSE(missing.IsValid());
}

TEST(Popup, CopiesOwnNothing) {
    CPopupObject p(Parent(), 600);
    {
        // Copies of a popup and of a slider get no window and are not valid. Once they are gone,
        // the original's window must still exist and show.
        CPopupObject copy(p);
        EXPECT_FALSE(copy.IsValid());
        EXPECT_EQ(nullptr, copy.Window());
        CSliderPopup s(Parent(), 601, 602, 0, 10);
        CSliderPopup sc(s);
        EXPECT_FALSE(sc.IsValid());
    }
    EXPECT_TRUE(IsWindow(p.Window()));
    EXPECT_TRUE(p.Show(CiRect(100, 100, 110, 110)));
    // Hide is given a null parent here.
    p.Hide(nullptr);
}

}  // namespace
