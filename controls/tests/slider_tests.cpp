/*
 * Tests the slider control, which may carry an edit box: its defaults, the step and tick rules,
 * keys, clamping of set and typed values, pointer presses and drags, vertical layout and tick
 * drawing. A slider is made as a child of a fresh parent for each test. The module functions
 * (SliderSetup, SliderSetValue, SliderGetValue, SliderSetTicks) reach it through that parent and
 * the control id. Results are read back through the live SliderData pointer, the thumb rectangle,
 * the edit's text, and the parent's log of notifications and forwarded keys. SliderSetup takes the
 * minimum, maximum, step and value, in that order.
 */
#include <gtest/gtest.h>

#include <math.h>

#include <string>

#include "controls/slider.h"
#include "window_support.h"

namespace {

// The module functions reach the slider through parent_ and this id, so loops destroy each slider
// before making the next.
const int kSliderId = 200;

class SliderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(ControlsInit(), 1);
        parent_ = MakeTestParent(400, 200);
        ASSERT_TRUE(parent_);
    }
    void TearDown() override {
        ReleaseTestParent(parent_);
        ControlsTerm();
    }
    HWND Make(uint32_t style, int x = 10, int y = 10, int w = 300, int h = 30) {
        return CreateWindowExA(0, SLIDER_CLASS_NAME, "", WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent_,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(kSliderId)), GetModuleHandleA(nullptr),
                               nullptr);
    }
    // The tests keep this pointer across messages and read fields such as dragging after them, so
    // it shows the control's live state.
    const SliderData* Data(HWND s) { return SliderGetData(s); }
    std::string EditText(HWND s) {
        char t[32] = {};
        // The edit exists only with an edit style, and the text is read into 31 characters plus
        // the terminator.
        GetWindowTextA(Data(s)->edit, t, sizeof t);
        return t;
    }
    // Counts the notifications the parent logged for kSliderId.
    int Notifications() { return static_cast<int>(TheParentLog().codesOf(kSliderId).size()); }
    // The pointer position along the track where the press formula gives t.
    int PointerFor(HWND s, double t) {
        // Inverts the press formula, x = round((t - min) * span / (max - min)) + w + track.left,
        // where span is the track width less both half thumbs. t equal to the minimum gives
        // track.left + w, the groove's left end. Values outside the range give points beyond the
        // groove.
        const SliderData* d = Data(s);
        int w = d->thumbHalfWidth;
        double span = d->track.right - 2 * w - d->track.left;
        return static_cast<int>(lround((t - d->minimum) * span / (d->maximum - d->minimum))) + w + d->track.left;
    }
    HWND parent_ = nullptr;
};

TEST_F(SliderTest, NewSliderDefaults) {
    HWND s = Make(0);
    ASSERT_TRUE(s);
    const SliderData* d = Data(s);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->minimum, 0);
    EXPECT_EQ(d->maximum, 100);
    EXPECT_EQ(d->value, 50);
    EXPECT_EQ(d->step, 10);
    EXPECT_EQ(d->tickSpacing, 10);
    // With spacing 10 over 0 to 100 there are ticks at 0, 10, ..., 100, so 11.
    EXPECT_EQ(SliderTickCount(s), 11);
    EXPECT_EQ(d->edit, nullptr);
    // A missing item reads as 0.
    EXPECT_EQ(SliderGetValue(parent_, kSliderId), 50);
    EXPECT_EQ(SliderGetValue(parent_, 4242), 0) << "missing item";
    EXPECT_EQ(SendMessageA(s, WM_GETDLGCODE, 0, 0), DLGC_WANTARROWS);
    // Thumb sizes from the client height (30): rounded multiply-divides.
    EXPECT_EQ(d->thumbHalfWidth, MulDiv(30, 4, 23));
    EXPECT_EQ(d->thumbHalfHeight, MulDiv(30, 6, 23));
    EXPECT_EQ(d->groove.left, d->track.left + d->thumbHalfWidth);
    EXPECT_EQ(d->groove.right, d->track.right - d->thumbHalfWidth);
}

TEST_F(SliderTest, StepsAndTicks) {
    struct Case {
        uint32_t style;
        int32_t minimum, maximum, step;
        // The expected values are the stored step, the tick spacing, and the number of ticks.
        int32_t storedStep, spacing, ticks;
    } cases[] = {
        {0, 0, 100, 0, 1, 25, 5},                       // automatic spacing, step 0 -> 1
        {kSliderTickEachStep, 0, 100, 0, 1, 1, 101},    // a tick at every step
        {kSliderTickEachStep, 0, 100, 20, 20, 20, 6},
        {0, 0, 3, 1, 1, -1, 0},                         // too narrow: no ticks
    };
    for (const Case& c : cases) {
        HWND s = Make(c.style);
        SliderSetup(parent_, kSliderId, c.minimum, c.maximum, c.step, 1);
        const SliderData* d = Data(s);
        EXPECT_EQ(d->step, c.storedStep) << c.style << " " << c.maximum;
        EXPECT_EQ(d->tickSpacing, c.spacing) << c.style << " " << c.maximum;
        // Counts of 0 or 1 both read as 0, so the narrow case need not fix which of them it gives.
        EXPECT_EQ(SliderTickCount(s) > 1 ? SliderTickCount(s) : 0, c.ticks) << c.style << " " << c.maximum;
        DestroyWindow(s);
    }
    HWND s = Make(0);
    SliderSetup(parent_, kSliderId, 0, 100, 5, 10);
    SliderSetTicks(parent_, kSliderId, 0);
    EXPECT_EQ(SliderTickCount(s), 0) << "spacing 0: no ticks";
    SliderSetTicks(parent_, kSliderId, -7);
    EXPECT_EQ(Data(s)->tickSpacing, 0) << "other negative values change nothing on a wide range";
}

TEST_F(SliderTest, KeysMoveTheValueWithinTheRange) {
    HWND s = Make(kSliderEditEnd);
    // The start value of 95 lies off the step grid.
    SliderSetup(parent_, kSliderId, 0, 100, 10, 95);
    struct Step {
        WPARAM key;
        int32_t expected;
    } steps[] = {{VK_PRIOR, 100}, {VK_NEXT, 80}, {VK_LEFT, 70}, {VK_DOWN, 60}, {VK_UP, 70},
                 {VK_RIGHT, 80}, {VK_HOME, 0}, {VK_NEXT, 0}, {VK_END, 100}, {'A', 100}};
    for (const Step& st : steps) {
        SendMessageA(s, WM_KEYDOWN, st.key, 1);
        EXPECT_EQ(SliderGetValue(parent_, kSliderId), st.expected) << st.key;
        EXPECT_EQ(EditText(s), std::to_string(st.expected));
    }
    EXPECT_EQ(Notifications(), 0) << "no notification on key down";
    // Notifications wait for the key up: one key up gives one notification after ten key downs
    // gave none.
    SendMessageA(s, WM_KEYUP, VK_END, 1);
    EXPECT_EQ(Notifications(), 1);
    // Tab is forwarded to the parent, and the focus moves with it.
    SendMessageA(s, WM_KEYDOWN, VK_TAB, 1);
    EXPECT_EQ(TheParentLog().keys, std::vector<WPARAM>({VK_TAB}));
    EXPECT_EQ(GetFocus(), parent_);
}

TEST_F(SliderTest, SetValueClampsAndMovesTheThumb) {
    HWND s = Make(kSliderEditEnd);
    SliderSetup(parent_, kSliderId, 0, 100, 10, 50);
    // 500 clamps to the maximum, and the edit is rewritten to match.
    SliderSetValue(parent_, kSliderId, 500);
    EXPECT_EQ(SliderGetValue(parent_, kSliderId), 100);
    EXPECT_EQ(EditText(s), "100");
    const SliderData* d = Data(s);
    RECT t = SliderThumbRect(s);
    // The thumb is centred on the groove's right end, but its right edge never passes the track's.
    EXPECT_EQ(t.right, std::min<LONG>(d->track.right, d->groove.right + d->thumbHalfWidth));
    EXPECT_EQ((t.left + t.right) / 2, d->groove.right) << "thumb centred on the groove's end";
    // The edit sits right of the track.
    RECT er;
    GetWindowRect(d->edit, &er);
    MapWindowPoints(nullptr, s, reinterpret_cast<POINT*>(&er), 2);
    EXPECT_GT(er.left, d->track.right);
}

TEST_F(SliderTest, ClickOnTheTrackLandsOneStepShortOfThePointer) {
    HWND s = Make(0);
    SliderSetup(parent_, kSliderId, 0, 100, 10, 50);
    const SliderData* d = Data(s);
    int y = (d->track.top + d->track.bottom) / 2;
    int x = PointerFor(s, 86);
    // The press sets the value at once to 80 (from the pointer's 86), notifies, and captures the
    // pointer; the release ends the drag and notifies again.
    SendMessageA(s, WM_LBUTTONDOWN, MK_LBUTTON, PointParam(x, y));
    EXPECT_EQ(SliderGetValue(parent_, kSliderId), 80);
    EXPECT_EQ(Notifications(), 1);
    EXPECT_EQ(d->dragging, 1);
    EXPECT_EQ(GetCapture(), s);
    SendMessageA(s, WM_LBUTTONUP, 0, PointParam(x, y));
    EXPECT_EQ(d->dragging, 0);
    EXPECT_NE(GetCapture(), s);
    EXPECT_EQ(Notifications(), 2);

    // Left of the thumb the same rule: the pointer's 20, one step back up.
    x = PointerFor(s, 20);
    SendMessageA(s, WM_LBUTTONDOWN, MK_LBUTTON, PointParam(x, y));
    SendMessageA(s, WM_LBUTTONUP, 0, PointParam(x, y));
    EXPECT_EQ(SliderGetValue(parent_, kSliderId), 30) << "the pointer's value, one step back towards the value";
    // A press outside the track does nothing.
    SendMessageA(s, WM_LBUTTONDOWN, MK_LBUTTON, PointParam(x, d->track.bottom + 5));
    EXPECT_EQ(d->dragging, 0);
}

TEST_F(SliderTest, DraggingFollowsThePointerRoundedToSteps) {
    HWND s = Make(0);
    // Step 5 here, so drag values round to multiples of 5.
    SliderSetup(parent_, kSliderId, 0, 100, 5, 50);
    const SliderData* d = Data(s);
    RECT thumb = SliderThumbRect(s);
    int y = (thumb.top + thumb.bottom) / 2;
    // The press is at the thumb's centre.
    SendMessageA(s, WM_LBUTTONDOWN, MK_LBUTTON, PointParam((thumb.left + thumb.right) / 2, y));
    EXPECT_EQ(SliderGetValue(parent_, kSliderId), 50) << "a press on the thumb moves nothing";
    struct Move {
        double t;
        int32_t expected;
    } moves[] = {{73, 75}, {12, 10}, {-40, 0}, {140, 100}};
    for (const Move& m : moves) {
        SendMessageA(s, WM_MOUSEMOVE, MK_LBUTTON, PointParam(PointerFor(s, m.t), y));
        EXPECT_EQ(SliderGetValue(parent_, kSliderId), m.expected) << m.t;
    }
    EXPECT_EQ(Notifications(), 4) << "every move; the press on the thumb sends nothing";
    SendMessageA(s, WM_LBUTTONUP, 0, 0);
    EXPECT_EQ(d->dragging, 0);
}

TEST_F(SliderTest, TypedNumbersWaitForMoreDigitsThenClamp) {
    HWND s = Make(kSliderEditEnd);
    // The range is 10 to 50 with step 1.
    SliderSetup(parent_, kSliderId, 10, 50, 1, 20);
    HWND edit = Data(s)->edit;
    ASSERT_TRUE(edit);
    SetWindowTextA(edit, "");
    SendMessageA(edit, WM_CHAR, '7', 1);
    // The lParam 0xC0000001 sets the previous-state and transition bits of a key release with a
    // repeat count of 1. The edit's key up is what makes the slider read the text.
    SendMessageA(edit, WM_KEYUP, '7', 0xC0000001);
    // 7 is below the minimum of 10, but more digits could bring it into range, so the value and
    // the text stay.
    EXPECT_EQ(SliderGetValue(parent_, kSliderId), 20) << "7 may still become 70-something";
    EXPECT_EQ(EditText(s), "7");
    SendMessageA(edit, WM_CHAR, '5', 1);
    EXPECT_EQ(EditText(s), "75") << "the edit is wide enough for two digits inside its frame";
    SendMessageA(edit, WM_KEYUP, '5', 0xC0000001);
    // 75 is beyond 50, so it clamps and the text is replaced; this is the only notification in the
    // typing steps.
    EXPECT_EQ(SliderGetValue(parent_, kSliderId), 50);
    EXPECT_EQ(EditText(s), "50");
    EXPECT_EQ(Notifications(), 1);

    SetWindowTextA(edit, "30");
    SendMessageA(edit, WM_KEYUP, '0', 0xC0000001);
    EXPECT_EQ(SliderGetValue(parent_, kSliderId), 30);
    // Keys the slider handles do not reach the edit.
    SendMessageA(edit, WM_KEYDOWN, VK_UP, 1);
    // The slider takes the arrow key with step 1, moving 30 to 31 and rewriting the edit.
    EXPECT_EQ(SliderGetValue(parent_, kSliderId), 31);
    EXPECT_EQ(EditText(s), "31");
    // Leaving the edit replaces half-typed text by the value.
    SetWindowTextA(edit, "4");
    SendMessageA(edit, WM_KILLFOCUS, 0, 0);
    EXPECT_EQ(EditText(s), "31");
}

TEST_F(SliderTest, NegativeRangesTakeTypedValuesAtOnce) {
    // The edit goes left of the track with this style.
    HWND s = Make(kSliderEditStart);
    SliderSetup(parent_, kSliderId, -50, 50, 1, 0);
    HWND edit = Data(s)->edit;
    RECT er;
    GetWindowRect(edit, &er);
    MapWindowPoints(nullptr, s, reinterpret_cast<POINT*>(&er), 2);
    EXPECT_LT(er.right, Data(s)->track.left) << "edit at the left end";
    SetWindowTextA(edit, "-");
    SendMessageA(edit, WM_KEYUP, VK_SUBTRACT, 0xC0000001);
    // On a range that takes negatives, nothing waits for more digits.
    EXPECT_EQ(SliderGetValue(parent_, kSliderId), 0) << "a lone minus reads as 0";
    SetWindowTextA(edit, "-80");
    SendMessageA(edit, WM_KEYUP, '0', 0xC0000001);
    // -80 lies below -50, so it clamps at once and the edit shows -50.
    EXPECT_EQ(SliderGetValue(parent_, kSliderId), -50);
    EXPECT_EQ(EditText(s), "-50");
}

TEST_F(SliderTest, EnableAndFocusReachTheEdit) {
    HWND s = Make(kSliderEditEnd);
    HWND edit = Data(s)->edit;
    EnableWindow(s, FALSE);
    // Disabling the slider disables its edit, and enabling it enables the edit again.
    EXPECT_FALSE(IsWindowEnabled(edit));
    EnableWindow(s, TRUE);
    EXPECT_TRUE(IsWindowEnabled(edit));
    SetFocus(s);
    // Focus given to the slider moves on to its edit.
    EXPECT_EQ(GetFocus(), edit);
}

TEST_F(SliderTest, VerticalSliderHasItsMaximumAtTheTop) {
    HWND s = Make(kSliderVertical, 10, 10, 30, 150);
    // The value starts at the maximum, so the first thumb rectangle is the top one.
    SliderSetup(parent_, kSliderId, 0, 100, 1, 100);
    RECT top = SliderThumbRect(s);
    SliderSetValue(parent_, kSliderId, 0);
    RECT bottom = SliderThumbRect(s);
    EXPECT_LT(top.top, bottom.top);
    const SliderData* d = Data(s);
    // At the minimum the thumb centres on the groove's bottom, capped at the track's bottom.
    EXPECT_EQ((bottom.top + bottom.bottom) / 2, std::min<LONG>(d->groove.bottom, d->track.bottom));
}

TEST_F(SliderTest, TicksNarrowerThanTwoPixelsAreDrawnEveryTwoPixels) {
    HWND s = Make(kSliderTickEachStep, 10, 10, 200, 40);
    // 1001 ticks at step 1 on a track about 200 wide are closer than 2 pixels apart.
    SliderSetup(parent_, kSliderId, 0, 1000, 1, 0);
    UpdateWindow(s);
    const SliderData* d = Data(s);
    RECT t = SliderThumbRect(s);
    HDC dc = GetDC(s);
    COLORREF text = GetSysColor(COLOR_BTNTEXT);
    // Row 3 below the thumb's bottom crosses the ticks and stays clear of the thumb.
    int y = t.bottom + 3;
    int marks = 0, gaps = 0;
    // 40 pixels from 20 past the groove's start: the 20 at even offsets must all be marked, and
    // the 20 at odd offsets must all be clear.
    for (int x = d->groove.left + 20; x < d->groove.left + 60; ++x) {
        bool mark = GetPixel(dc, x, y) == text;
        if (((x - d->groove.left) % 2) == 0)
            marks += mark;
        else
            gaps += mark;
    }
    ReleaseDC(s, dc);
    EXPECT_EQ(marks, 20);
    EXPECT_EQ(gaps, 0);
}

}  // namespace
