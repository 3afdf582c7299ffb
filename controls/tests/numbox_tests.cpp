/*
 * Exercises the number box control, a window that holds an edit child and a spin strip. Each box
 * is attached with NumboxInit and configured with NumboxSetup on a parent and item id, then read
 * back through NumboxGetValue or the WNumbox object. The fixture registers the class and installs
 * a fixed locale, a test key-state source and a fake menu tracker. As a result, context menus are
 * read into globals and any chosen command is sent straight back instead of being shown. Tests
 * send messages synchronously and check the stored value, the edit text, the parent's notification
 * codes and the recorded message boxes and beeps. TearDown removes the hooks in the reverse order
 * of SetUp.
 */
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "controls/nbxsettings.h"
#include "controls/numbox.h"
#include "test_support.h"
#include "window_support.h"

namespace {

// Every box uses kBoxId; the label, unit-label and combo ids below are passed to NumboxInit to
// link those sibling windows to the box.
const int kBoxId = 100;
const int kLabelId = 101;
const int kUnitLabelId = 102;
const int kComboId = 103;

// The items of a popup menu: text ("-" for a separator), command id and check state.
struct MenuItem {
    std::string text;
    UINT id;
    bool checked;
    // True when the item opens a submenu; used to find the units popup.
    bool popup;
};
// Top-level items of the last menu the box tracked; g_unitsMenu holds the items of its submenu.
std::vector<MenuItem> g_menu;
std::vector<MenuItem> g_unitsMenu;
// Command id FakeTrack sends back to the menu's owner; 0 chooses nothing.
UINT g_choose = 0;
// The point the box asked the menu to open at, as passed to the tracker.
POINT g_menuAt;

std::vector<MenuItem> ReadMenu(HMENU menu) {
    std::vector<MenuItem> items;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        // Item texts longer than 63 characters are cut by this buffer.
        char text[64] = {};
        MENUITEMINFOA info = {};
        info.cbSize = sizeof info;
        // MIIM_SUBMENU is requested so hSubMenu can mark popup items.
        info.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STATE | MIIM_SUBMENU;
        GetMenuItemInfoA(menu, static_cast<UINT>(i), TRUE, &info);
        GetMenuStringA(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
        bool sep = (info.fType & MFT_SEPARATOR) != 0;
        items.push_back({sep ? "-" : text, info.wID, (info.fState & MFS_CHECKED) != 0, info.hSubMenu != nullptr});
    }
    return items;
}

// Stands in for showing a popup menu: it records the menu and where it was asked to appear, then
// sends the chosen command while the box is still inside its menu call.
BOOL FakeTrack(HMENU menu, UINT, int x, int y, HWND owner) {
    g_menu = ReadMenu(menu);
    g_unitsMenu.clear();
    // g_unitsMenu is reset first, so a menu without a submenu leaves it empty; with several
    // submenus, the last one wins.
    for (int i = 0; i < GetMenuItemCount(menu); ++i)
        if (HMENU sub = GetSubMenu(menu, i)) g_unitsMenu = ReadMenu(sub);
    g_menuAt = {x, y};
    // The command goes out as a plain WM_COMMAND with the id alone in wParam and no control
    // handle.
    if (g_choose) SendMessageA(owner, WM_COMMAND, g_choose, 0);
    return TRUE;
}

class NumboxTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(ControlsInit(), 1);
        ASSERT_EQ(NumboxRegister(), 1);
        // The formatted texts compared throughout these tests are produced under this fixed
        // locale.
        UnitSetLocaleSource(FixedLocale);
        // After this, the box's key-state queries answer from KeysDown(), which Press, Release and
        // the Shift+Tab case fill.
        ControlsSetKeyStateSource(TestKeyState);
        NumboxSetMenuTracker(FakeTrack);
        KeysDown().clear();
        // Reset so that a choice made in an earlier test is not replayed by the next menu.
        g_choose = 0;
        parent_ = MakeTestParent(400, 300);
        ASSERT_TRUE(parent_);
    }
    void TearDown() override {
        // The parent and its boxes are destroyed while the hooks are still installed; the class is
        // unregistered before ControlsTerm.
        ReleaseTestParent(parent_);
        NumboxSetMenuTracker(nullptr);
        ControlsSetKeyStateSource(nullptr);
        UnitSetLocaleSource(nullptr);
        NumboxUnregister();
        ControlsTerm();
    }

    // A box at (x, y) of the given size in the parent (or another window), with an optional
    // label "&Width:".
    WNumbox* MakeBox(uint32_t style, int x = 20, int y = 20, int w = 100, int h = 22, HWND in = nullptr,
                     bool label = false) {
        HWND host = in ? in : parent_;
        // The label sits 16 pixels above the box; its "&Width:" text feeds the box's message and
        // dialog titles, such as "Invalid Width" and "Width Settings".
        if (label)
            CreateWindowExA(0, "STATIC", "&Width:", WS_CHILD | WS_VISIBLE, x, y - 16, 60, 14, host,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(kLabelId)), nullptr, nullptr);
        HWND wnd = CreateWindowExA(0, NUMBOX_CLASS_NAME, "", WS_CHILD | WS_VISIBLE, x, y, w, h, host,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(kBoxId)), GetModuleHandleA(nullptr),
                                   nullptr);
        if (!wnd) return nullptr;
        // The arguments after the style are the label id, unit-label id and combo id (0 for none),
        // then a check callback.
        if (!NumboxInit(host, kBoxId, style, label ? kLabelId : 0, 0, 0, nullptr)) return nullptr;
        return WNumbox::FromDialogItem(host, kBoxId);
    }

    std::string Text(WNumbox* box) { return box->GetText(); }
    // Reaches the edit child's handle directly through the box's m_edit member.
    HWND Edit(WNumbox* box) { return box->m_edit.m_hWnd; }
    // The notification codes the parent logged from kBoxId, in the order they arrived.
    std::vector<int> Codes() { return TheParentLog().codesOf(kBoxId); }
    void ClearCodes() { TheParentLog().commands.clear(); }

    void Type(WNumbox* box, const char* chars) {
        // Each character goes to the edit as WM_CHAR with repeat count 1, so the edit's character
        // filter sees it as typed.
        for (const char* c = chars; *c; ++c) SendMessageA(Edit(box), WM_CHAR, static_cast<WPARAM>(*c), 1);
    }
    // Sets the edit text without passing through the character filter, then selects all of it.
    void SetEditText(WNumbox* box, const char* text) {
        SetWindowTextA(Edit(box), text);
        SendMessageA(Edit(box), EM_SETSEL, 0, -1);
    }

    POINT Centre(const RECT& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
    void Press(WNumbox* box, POINT p) {
        // The left button is reported as held before the message arrives, so a key-state query
        // during the press sees it down.
        KeysDown() = {VK_LBUTTON};
        SendMessageA(box->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, PointParam(p.x, p.y));
    }
    void Release(WNumbox* box, POINT p) {
        KeysDown().clear();
        SendMessageA(box->m_hWnd, WM_LBUTTONUP, 0, PointParam(p.x, p.y));
    }

    HWND parent_ = nullptr;
    // Records the message boxes and beeps raised during each test.
    BoxRecorder boxes_;
};

// An EDIT window and a missing id both make NumboxInit return 0; setting a value on the EDIT
// changes nothing, and reading it yields 0.0.
TEST_F(NumboxTest, ItemsThatAreNotNumberBoxesAreLeftAlone) {
    CreateWindowExA(0, "EDIT", "", WS_CHILD, 0, 0, 10, 10, parent_, reinterpret_cast<HMENU>(7), nullptr, nullptr);
    EXPECT_EQ(NumboxInit(parent_, 7, 0, 0, 0, 0, nullptr), 0);
    EXPECT_EQ(NumboxInit(parent_, 8, 0, 0, 0, 0, nullptr), 0);
    NumboxSetValue(parent_, 7, 3.0, -1);
    EXPECT_EQ(NumboxGetValue(parent_, 7, -1), 0.0);
}

TEST_F(NumboxTest, SetupChoosesTheDisplayUnit) {
    // A null unit list shows a plain number, except unit 23.
    WNumbox* box = MakeBox(0);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->m_style & kNbxRangeClamp, kNbxRangeClamp) << "clamp mode is the default";
    // Without a unit list the kUnitInch argument is ignored and a plain number is shown, so 42
    // prints without decimals.
    NumboxSetup(parent_, kBoxId, 0, 100, 42, nullptr, kUnitInch, 0, 0, -1);
    EXPECT_EQ(box->m_unit, kUnitPlain);
    EXPECT_EQ(Text(box), "42");
    NumboxSetup(parent_, kBoxId, 0, 100, 7, nullptr, kUnitPlainInteger, 0, 0, -1);
    EXPECT_EQ(box->m_unit, kUnitPlainInteger);
    DestroyWindow(box->m_hWnd);

    // Unit 0 with a list leaves the display unit as it was (inches for a new box).
    static const int32_t units[] = {1, 2, 5, -1};
    box = MakeBox(0);
    // Native values count 254000 per inch here; 254000 therefore shows as 1 inch within a range of
    // 0 to 10 inches.
    NumboxSetup(parent_, kBoxId, 0, 254000 * 10.0, 254000, units, 0, 0, 0, -1);
    EXPECT_EQ(box->m_unit, kUnitInch);
    EXPECT_EQ(box->m_nativeUnit, 0);
    // The last argument gives min, max and value in inches, so 2.5 is stored as 635000 and shown
    // in millimetres as 63.5.
    NumboxSetup(parent_, kBoxId, 0, 10, 2.5, units, kUnitMillimetre, 0, 0, kUnitInch);
    EXPECT_EQ(box->m_unit, kUnitMillimetre);
    EXPECT_DOUBLE_EQ(box->m_value, 2.5 * 254000);
    EXPECT_EQ(Text(box), "63.5");
    EXPECT_DOUBLE_EQ(NumboxGetValue(parent_, kBoxId, kUnitInch), 2.5);
}

// The range is 0 to 10 and -5 is set: the default mode clamps to 0 silently, warn mode clamps to 0
// with one message, and free mode keeps -5.
TEST_F(NumboxTest, RangeModes) {
    struct Case {
        uint32_t style;
        double shownValue;
        size_t messages;
    } cases[] = {
        {0, 0.0, 0},
        {kNbxRangeWarn, 0.0, 1},
        {kNbxRangeFree, -5.0, 0},
    };
    for (const Case& c : cases) {
        // The label is created so that the warning's caption reads "Invalid Width".
        WNumbox* box = MakeBox(c.style, 20, 40, 100, 22, nullptr, true);
        ASSERT_TRUE(box);
        NumboxSetup(parent_, kBoxId, 0, 10, 5, nullptr, kUnitPlain, 0, 0, -1);
        // Cleared after the setup, so only a message caused by the set value is counted.
        RecordedBoxes().clear();
        NumboxSetValue(parent_, kBoxId, -5, -1);
        EXPECT_EQ(box->m_value, c.shownValue) << c.style;
        EXPECT_EQ(RecordedBoxes().size(), c.messages) << c.style;
        if (c.messages) {
            EXPECT_EQ(RecordedBoxes()[0].caption, "Invalid Width");
            EXPECT_EQ(RecordedBoxes()[0].text, "Value must be between 0 and 10 .\nThe value will be reset to 0 .");
            EXPECT_EQ(RecordedBoxes()[0].type, static_cast<UINT>(MB_OK | MB_ICONWARNING));
            EXPECT_EQ(RecordedBoxes()[0].owner, parent_);
        }
        DestroyWindow(box->m_hWnd);
        DestroyWindow(GetDlgItem(parent_, kLabelId));
    }
}

int32_t g_checkCalls = 0;
int32_t g_checkFactor = 0;
// Check callback that counts its calls and records the factor it receives. A value over 100 is
// halved in place and rejected with 0; anything else is accepted with 1.
int32_t HalveAbove(double* value, int32_t, int32_t factor) {
    ++g_checkCalls;
    g_checkFactor = factor;
    if (*value > 100) {
        *value /= 2;
        return 0;
    }
    return 1;
}

TEST_F(NumboxTest, CheckCallbackRewritesAndRejects) {
    HWND wnd = CreateWindowExA(0, NUMBOX_CLASS_NAME, "", WS_CHILD | WS_VISIBLE, 20, 20, 100, 22, parent_,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(kBoxId)), nullptr, nullptr);
    ASSERT_TRUE(wnd);
    // With kNbxFactorIsScale, the callback receives the scale factor as an integer; warn mode
    // makes a rejection show a message.
    ASSERT_EQ(NumboxInit(parent_, kBoxId, kNbxRangeWarn | kNbxFactorIsScale, 0, 0, 0, HalveAbove), 1);
    NumboxSetup(parent_, kBoxId, 0, 1000, 10, nullptr, kUnitPlain, 3.7, 0, -1);
    g_checkCalls = 0;
    // The callback halves 300 to 150 and rejects it; the box keeps 150 without calling the check
    // again.
    NumboxSetValue(parent_, kBoxId, 300, -1);
    EXPECT_EQ(g_checkCalls, 1);
    EXPECT_EQ(g_checkFactor, 3) << "the scale factor, truncated";
    EXPECT_DOUBLE_EQ(NumboxGetValue(parent_, kBoxId, -1), 150);
    EXPECT_EQ(RecordedBoxes().size(), 1u) << "a rejection in warn mode is reported";
}

// Reading a typed 25 clamps the stored value to the maximum of 10 but leaves the edit showing
// "25".
TEST_F(NumboxTest, GetValueClampsButKeepsTheTypedText) {
    WNumbox* box = MakeBox(0);
    NumboxSetup(parent_, kBoxId, 0, 10, 5, nullptr, kUnitPlain, 0, 0, -1);
    SetEditText(box, "25");
    EXPECT_EQ(NumboxGetValue(parent_, kBoxId, -1), 10);
    EXPECT_EQ(box->m_value, 10);
    EXPECT_EQ(Text(box), "25");
    SetEditText(box, "nonsense");
    EXPECT_EQ(NumboxGetValue(parent_, kBoxId, -1), 0) << "unreadable text reads as 0, then the range";
}

// An inch value of 0.123456 shows with the unit's default five decimals as "0.12346"; precision 0
// and 2 reformat the same value.
TEST_F(NumboxTest, PrecisionAndScaleFactor) {
    static const int32_t inches[] = {1, -1};
    WNumbox* box = MakeBox(0);
    NumboxSetup(parent_, kBoxId, 0, 254000 * 10.0, 0.123456 * 254000, inches, kUnitInch, 0, 0, -1);
    EXPECT_EQ(Text(box), "0.12346") << "the unit's default number of decimals";
    NumboxSetPrecision(parent_, kBoxId, 0);
    EXPECT_EQ(Text(box), "0") << "0 means no decimals";
    NumboxSetPrecision(parent_, kBoxId, 2);
    EXPECT_EQ(Text(box), "0.12");
    NumboxSetValue(parent_, kBoxId, 2, kUnitInch);
    // Setting exactly 2 inches at precision 2 shows "2.0".
    EXPECT_EQ(Text(box), "2.0") << "trailing zeros dropped, one decimal kept";
    DestroyWindow(box->m_hWnd);

    // The scale factor of 100 multiplies for display, so 0.5 shows as "50" and a typed "25" reads
    // back as 0.25.
    box = MakeBox(kNbxFactorIsScale | kNbxKeepZeros);
    NumboxSetup(parent_, kBoxId, 0, 1, 0.5, nullptr, kUnitPlain, 100, 0, -1);
    EXPECT_EQ(Text(box), "50");
    EXPECT_EQ(box->GetFactor(30), 100);
    SetEditText(box, "25");
    EXPECT_DOUBLE_EQ(NumboxGetValue(parent_, kBoxId, -1), 0.25);
    // The limit reaches the edit child, which reports 6 through EM_GETLIMITTEXT.
    NumboxLimitText(parent_, kBoxId, 6);
    EXPECT_EQ(SendMessageA(Edit(box), EM_GETLIMITTEXT, 0, 0), 6);
}

// Registration is counted: after an extra register and one unregister, the class stays registered
// and new windows get a client edge and CWnd::StandardWndProc.
TEST_F(NumboxTest, RegistrationIsCounted) {
    ASSERT_EQ(NumboxRegister(), 1);  // the fixture's plus this one
    NumboxUnregister();
    WNDCLASSA wc;
    EXPECT_TRUE(GetClassInfoA(ControlsResourceInstance(), NUMBOX_CLASS_NAME, &wc));
    HWND wnd = CreateWindowExA(0, NUMBOX_CLASS_NAME, "", WS_CHILD, 0, 0, 50, 20, parent_, nullptr, nullptr, nullptr);
    ASSERT_TRUE(wnd);
    EXPECT_EQ(GetWindowLongA(wnd, GWL_EXSTYLE) & WS_EX_CLIENTEDGE, WS_EX_CLIENTEDGE);
    EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtrA(wnd, GWLP_WNDPROC)), &CWnd::StandardWndProc);
}

// ---- Spin arrows

TEST_F(NumboxTest, HeldArrowStepsRepeatsAndEnds) {
    // Range 0 to 10, value 8, step 1: pressing the up arrow steps to 9 at once and captures the
    // mouse.
    WNumbox* box = MakeBox(0);
    NumboxSetup(parent_, kBoxId, 0, 10, 8, nullptr, kUnitPlain, 0, 1, -1);
    RECT up, band, down;
    // Splits the spin strip into the up arrow, the middle band and the down arrow; the points
    // taken from these rectangles are sent to the box as client coordinates.
    box->SplitSpin(&up, &band, &down);
    ClearCodes();
    Press(box, Centre(up));
    EXPECT_EQ(Text(box), "9") << "one step at once";
    EXPECT_EQ(Codes(), std::vector<int>({kNbxNotifyStep}));
    EXPECT_EQ(GetCapture(), box->m_hWnd);
    SendMessageA(box->m_hWnd, WM_TIMER, kNbxTimerFirst, 0);
    EXPECT_EQ(Text(box), "9") << "the first timer only starts the repeat";
    SendMessageA(box->m_hWnd, WM_TIMER, kNbxTimerRepeat, 0);
    EXPECT_EQ(Text(box), "10");
    SendMessageA(box->m_hWnd, WM_TIMER, kNbxTimerRepeat, 0);
    EXPECT_EQ(Text(box), "10") << "held at the maximum";
    // The codes were not cleared after the press, so this list covers the press and both timers;
    // the last repeat left the value at the maximum.
    EXPECT_EQ(Codes(), std::vector<int>({16, 16, 16}));
    ClearCodes();
    Release(box, Centre(up));
    // Release reports the value as taken and then the spin's end, drops the capture and clears
    // m_tracking.
    EXPECT_EQ(Codes(), std::vector<int>({kNbxNotifyTaken, kNbxNotifySpinEnd}));
    EXPECT_NE(GetCapture(), box->m_hWnd);
    EXPECT_EQ(box->m_tracking, 0);
}

TEST_F(NumboxTest, RepeatSpeedsUpAfterThreeSecondsAndPausesOutside) {
    WNumbox* box = MakeBox(0);
    // Range -1000 to 1000, value 0, step 0.5, shown with one decimal.
    NumboxSetup(parent_, kBoxId, -1000, 1000, 0, nullptr, kUnitPlain, 0, 0.5, -1);
    NumboxSetPrecision(parent_, kBoxId, 1);
    RECT up, band, down;
    box->SplitSpin(&up, &band, &down);
    Press(box, Centre(down));
    EXPECT_EQ(Text(box), "-0.5");
    SendMessageA(box->m_hWnd, WM_TIMER, kNbxTimerFirst, 0);
    // The press made one step and these 29 repeats make 29 more: 30 x 0.5 gives -15.0.
    for (int i = 1; i <= 29; ++i) SendMessageA(box->m_hWnd, WM_TIMER, kNbxTimerRepeat, 0);
    EXPECT_EQ(Text(box), "-15.0");
    // Once the 30th repeat is reached a repeat moves ten steps, 10 x 0.5 = 5, taking -15.0 to
    // -20.0.
    SendMessageA(box->m_hWnd, WM_TIMER, kNbxTimerRepeat, 0);
    EXPECT_EQ(Text(box), "-20.0") << "the 30th repeat step is ten steps";

    // Off the arrow: no steps, and the three-second count starts again.
    SendMessageA(box->m_hWnd, WM_MOUSEMOVE, MK_LBUTTON, PointParam(up.left + 1, up.top + 1));
    EXPECT_EQ(box->m_pointerOutside, 1);
    SendMessageA(box->m_hWnd, WM_TIMER, kNbxTimerRepeat, 0);
    EXPECT_EQ(Text(box), "-20.0");
    POINT c = Centre(down);
    // Back on the down arrow the count has started over, so the next repeat is a single 0.5 step.
    SendMessageA(box->m_hWnd, WM_MOUSEMOVE, MK_LBUTTON, PointParam(c.x, c.y));
    SendMessageA(box->m_hWnd, WM_TIMER, kNbxTimerRepeat, 0);
    EXPECT_EQ(Text(box), "-20.5") << "single steps again";
    Release(box, c);

    // A keyboard spin right after a mouse spin that ended outside repeats normally.
    Press(box, Centre(up));
    // This mouse spin ends with the pointer away from the arrow it pressed.
    SendMessageA(box->m_hWnd, WM_MOUSEMOVE, MK_LBUTTON, PointParam(c.x, c.y));
    Release(box, c);
    // From 0 the key press steps to 0.5 and one repeat adds 0.5 more, giving "1.0".
    SetEditText(box, "0");
    SendMessageA(Edit(box), WM_KEYDOWN, VK_UP, 1);
    SendMessageA(box->m_hWnd, WM_TIMER, kNbxTimerFirst, 0);
    SendMessageA(box->m_hWnd, WM_TIMER, kNbxTimerRepeat, 0);
    EXPECT_EQ(Text(box), "1.0");
    // 0xC0000001 sets the previous-state and transition bits of a key-up with repeat count 1.
    SendMessageA(Edit(box), WM_KEYUP, VK_UP, 0xC0000001);
    EXPECT_EQ(box->m_keySpinning, 0);
}

// Step 0 selects the default step for millimetres, so one Up from 10 mm gives 10.1 by default,
// 10.5 with medium steps and 11.0 with large steps.
TEST_F(NumboxTest, DefaultStepFollowsTheStyle) {
    static const int32_t mm[] = {2, -1};
    struct Case {
        uint32_t style;
        const char* after;
    } cases[] = {{0, "10.1"}, {kNbxMediumSteps, "10.5"}, {kNbxLargeSteps | kNbxMediumSteps, "11.0"}};
    for (const Case& c : cases) {
        WNumbox* box = MakeBox(c.style);
        NumboxSetup(parent_, kBoxId, 0, 1000, 10, mm, kUnitMillimetre, 0, 0, kUnitMillimetre);
        SendMessageA(Edit(box), WM_KEYDOWN, VK_UP, 1);
        SendMessageA(Edit(box), WM_KEYUP, VK_UP, 0xC0000001);
        EXPECT_EQ(Text(box), c.after) << c.style;
        DestroyWindow(box->m_hWnd);
    }
}

// For heights 22 and 23 the middle band is 2 or 3 pixels tall; a press there starts a drag without
// stepping.
TEST_F(NumboxTest, DraggingTheBandStepsPerPixelPair) {
    for (int height : {22, 23}) {
        WNumbox* box = MakeBox(0, 20, 20, 100, height);
        NumboxSetup(parent_, kBoxId, -100, 100, 0, nullptr, kUnitPlain, 0, 1, -1);
        RECT up, band, down;
        box->SplitSpin(&up, &band, &down);
        int bandHeight = band.bottom - band.top;
        ASSERT_GE(bandHeight, 2);
        ASSERT_LE(bandHeight, 3);
        ClearCodes();
        // The press lands on the band's top row, 2 pixels in from its left.
        POINT p = {band.left + 2, band.top};
        Press(box, p);
        EXPECT_EQ(box->m_dragging, 1);
        EXPECT_EQ(Text(box), "0");
        // The value follows the offset from the press point: 6 pixels up reads 6, and moving back
        // to 4 pixels up reads 4.
        SendMessageA(box->m_hWnd, WM_MOUSEMOVE, MK_LBUTTON, PointParam(p.x, p.y - 6));
        EXPECT_EQ(Text(box), "6") << "six pixels up, six steps";
        SendMessageA(box->m_hWnd, WM_MOUSEMOVE, MK_LBUTTON, PointParam(p.x, p.y - 4));
        EXPECT_EQ(Text(box), "4");
        Release(box, p);
        // Only the release reports; the drag steps send no notifications of their own.
        EXPECT_EQ(Codes(), std::vector<int>({kNbxNotifyTaken, kNbxNotifySpinEnd})) << "no 16 for drag steps";
        DestroyWindow(box->m_hWnd);
    }
}

TEST_F(NumboxTest, ArrowKeysAreIgnoredWithTheStyle) {
    // With kNbxNoArrowKeys, Up and its first timer leave 5 unchanged.
    WNumbox* box = MakeBox(kNbxNoArrowKeys);
    NumboxSetup(parent_, kBoxId, 0, 10, 5, nullptr, kUnitPlain, 0, 1, -1);
    SendMessageA(Edit(box), WM_KEYDOWN, VK_UP, 1);
    SendMessageA(box->m_hWnd, WM_TIMER, kNbxTimerFirst, 0);
    SendMessageA(Edit(box), WM_KEYUP, VK_UP, 0xC0000001);
    EXPECT_EQ(Text(box), "5");
    // Keyboard auto-repeat does not restart a spin.
    WNumbox* other = box;
    DestroyWindow(other->m_hWnd);
    box = MakeBox(0);
    NumboxSetup(parent_, kBoxId, 0, 10, 5, nullptr, kUnitPlain, 0, 1, -1);
    // On a box without that style the first Down steps 5 to 4; the second arrives with bit 30 set,
    // as a keyboard auto-repeat, and adds no step.
    SendMessageA(Edit(box), WM_KEYDOWN, VK_DOWN, 1);
    SendMessageA(Edit(box), WM_KEYDOWN, VK_DOWN, 0x40000001);
    EXPECT_EQ(Text(box), "4");
    SendMessageA(Edit(box), WM_KEYUP, VK_DOWN, 0xC0000001);
}

// ---- Edit child

TEST_F(NumboxTest, CharacterFilterRefusesUnreadableText) {
    WNumbox* box = MakeBox(0);
    NumboxSetup(parent_, kBoxId, 0, 100, 12, nullptr, kUnitPlain, 0, 1, -1);
    // Caret at the start, so a typed minus would lead the number.
    SendMessageA(Edit(box), EM_SETSEL, 0, 0);
    ClearCodes();
    Type(box, "-");
    // The minimum is 0, so a minus is refused, and the refusal beeps with MB_OK.
    EXPECT_EQ(Text(box), "12") << "no minus sign when the minimum is 0";
    EXPECT_EQ(boxes_.beeps().size(), 1u);
    EXPECT_EQ(boxes_.beeps()[0], static_cast<UINT>(MB_OK));
    // The modified flag is cleared so that the next check shows that a refused character still
    // marks the edit modified.
    SendMessageA(Edit(box), EM_SETMODIFY, FALSE, 0);
    SendMessageA(Edit(box), EM_SETSEL, 2, 2);
    Type(box, "x");
    EXPECT_EQ(Text(box), "12");
    EXPECT_EQ(boxes_.beeps().size(), 2u);
    EXPECT_TRUE(SendMessageA(Edit(box), EM_GETMODIFY, 0, 0)) << "stays marked modified";
    // Refused characters send the parent nothing; an accepted one sends kNbxNotifyChar.
    EXPECT_TRUE(Codes().empty());
    Type(box, "5");
    EXPECT_EQ(Text(box), "125");
    EXPECT_EQ(Codes(), std::vector<int>({kNbxNotifyChar}));
    DestroyWindow(box->m_hWnd);

    box = MakeBox(0);
    // With a minimum of -100 the minus is accepted and no beep follows.
    NumboxSetup(parent_, kBoxId, -100, 100, 12, nullptr, kUnitPlain, 0, 1, -1);
    SendMessageA(Edit(box), EM_SETSEL, 0, 0);
    Type(box, "-");
    EXPECT_EQ(Text(box), "-12");
    EXPECT_EQ(boxes_.beeps().size(), 2u);
}

TEST_F(NumboxTest, LosingTheFocusCommitsTypedText) {
    WNumbox* box = MakeBox(0);
    HWND other = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE, 200, 20, 50, 20, parent_, nullptr, nullptr,
                                 nullptr);
    NumboxSetup(parent_, kBoxId, 0, 100, 12, nullptr, kUnitPlain, 0, 1, -1);
    SetFocus(box->m_hWnd);
    EXPECT_EQ(GetFocus(), Edit(box)) << "the box passes the focus to its edit";
    SendMessageA(Edit(box), EM_SETSEL, 0, -1);
    // 250 is typed over the selection, above the maximum of 100.
    Type(box, "250");
    ClearCodes();
    SetFocus(other);
    // Moving the focus commits the typed text, clamped to 100, and rewrites the edit to match.
    EXPECT_EQ(box->m_value, 100);
    EXPECT_EQ(Text(box), "100");
    // The edit's own loss of focus reaches the box first, then the typed text is taken over.
    EXPECT_EQ(Codes(), std::vector<int>({kNbxNotifyEditLeft, kNbxNotifyTaken}));
}

TEST_F(NumboxTest, EnterEscapeAndTab) {
    WNumbox* box = MakeBox(0);
    NumboxSetup(parent_, kBoxId, 0, 100, 12, nullptr, kUnitPlain, 0, 1, -1);
    // The text is set directly, so Enter has something new to take over.
    SetEditText(box, "30");
    ClearCodes();
    // Enter takes the text over, then sends IDOK to the parent, which has no default button.
    SendMessageA(Edit(box), WM_KEYDOWN, VK_RETURN, 1);
    EXPECT_EQ(box->m_value, 30);
    ASSERT_EQ(TheParentLog().commands.size(), 2u);
    EXPECT_EQ(TheParentLog().commands[0].code, kNbxNotifyTaken);
    EXPECT_EQ(TheParentLog().commands[1].id, IDOK) << "a plain window without a default button";
    ClearCodes();
    // Escape sends only IDCANCEL; the text is not taken.
    SendMessageA(Edit(box), WM_KEYDOWN, VK_ESCAPE, 1);
    ASSERT_EQ(TheParentLog().commands.size(), 1u);
    EXPECT_EQ(TheParentLog().commands[0].id, IDCANCEL);

    KeysDown() = {VK_SHIFT};
    SendMessageA(Edit(box), WM_KEYDOWN, VK_TAB, 1);
    KeysDown().clear();
    SendMessageA(Edit(box), WM_KEYDOWN, VK_TAB, 1);
    // The parent is asked for the previous control with 1 under Shift and for the next one with 0.
    EXPECT_EQ(TheParentLog().nextControl, std::vector<WPARAM>({1, 0}));
    // The edit claims all keys, so Enter, Escape and Tab reach its own handler.
    EXPECT_EQ(SendMessageA(Edit(box), WM_GETDLGCODE, 0, 0) & DLGC_WANTALLKEYS, DLGC_WANTALLKEYS);
}

// The box and its edit children carry run-time class records of their own names over CWnd.
TEST_F(NumboxTest, RunTimeClassRecords) {
    WNumbox* box = MakeBox(0);
    ASSERT_TRUE(box);
    // These are constructed without windows; only their run-time class records are checked.
    WNumboxCombo combo;
    WFullEdit full;
    WNbxBaseEdit base;
    const struct {
        const CObject* object;
        const char* name;
    } cases[] = {
        {box, "WNumbox"}, {&box->m_edit, "WNumboxEdit"}, {&full, "WFullEdit"}, {&base, "WNbxBaseEdit"},
        {&combo, "WNumboxCombo"},
    };
    for (const auto& k : cases) {
        const CRuntimeClass* record = k.object->GetRuntimeClass();
        EXPECT_STREQ(record->m_lpszClassName, k.name);
        EXPECT_EQ(record->m_pBaseClass, MFC_RUNTIME_CLASS(CWnd)) << k.name;
        // CreateObject returns null for every record.
        EXPECT_EQ(record->CreateObject(), nullptr) << k.name << ": no dynamic creation";
        EXPECT_TRUE(k.object->IsKindOf(MFC_RUNTIME_CLASS(CWnd))) << k.name;
        EXPECT_FALSE(k.object->IsKindOf(MFC_RUNTIME_CLASS(CPropertyPage))) << k.name;
    }
    EXPECT_TRUE(box->IsKindOf(MFC_RUNTIME_CLASS(WNumbox)));
}

// ---- A box on a page inside a dialog

const UINT kPagesDialog = 30100;
// The pages dialog holds OK and Cancel buttons; the page template holds a number box at kBoxId, as
// NumboxInit succeeding on both pages shows.
const UINT kPageTemplate = 30101;

// WM_COMMANDs with the OK or Cancel id, and which window they reached.
struct DialogCommand {
    // to is the window that received the command, id is LOWORD(wParam), and from is lParam: a
    // button handle, or 0.
    HWND to;
    int id;
    LPARAM from;
    bool operator==(const DialogCommand& o) const { return to == o.to && id == o.id && from == o.from; }
};
// Lets gtest print mismatched commands readably.
void PrintTo(const DialogCommand& c, std::ostream* os) {
    *os << "{to " << c.to << ", id " << c.id << ", from " << reinterpret_cast<HWND>(c.from) << "}";
}
// Filled both by the plain dialog procedure and by RecordingPage.
std::vector<DialogCommand> g_dialogCommands;

void NoteDialogCommand(HWND to, WPARAM wParam, LPARAM lParam) {
    // Only OK and Cancel are recorded; other command ids are dropped.
    if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)
        g_dialogCommands.push_back({to, LOWORD(wParam), lParam});
}

INT_PTR CALLBACK RecordingDialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) return TRUE;
    // Every WM_COMMAND is recorded and reported as handled.
    if (message == WM_COMMAND) {
        NoteDialogCommand(hwnd, wParam, lParam);
        return TRUE;
    }
    return FALSE;
}

// A property page that notes the commands it hears instead of ending anything.
class RecordingPage : public CPropertyPage {
public:
    RecordingPage() : CPropertyPage(GetModuleHandleA(nullptr), kPageTemplate) {}
    // CurrentLParam supplies the lParam of the message being handled, so the record shows which
    // control sent it.
    void OnOK() override { NoteDialogCommand(m_hWnd, IDOK, CurrentLParam()); }
    void OnCancel() override { NoteDialogCommand(m_hWnd, IDCANCEL, CurrentLParam()); }
};

// Enter and Escape in the edit of a number box on a page inside a dialog with OK and Cancel: on a
// property page they press the sheet's own buttons; on a plain child dialog (a tab page) they go
// to that page, and the dialog around it hears nothing.
TEST_F(NumboxTest, EnterAndEscapeOnAPageInsideADialog) {
    HWND dialog = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(kPagesDialog), parent_,
                                     RecordingDialogProc, 0);
    ASSERT_TRUE(dialog);
    HWND ok = GetDlgItem(dialog, IDOK), cancel = GetDlgItem(dialog, IDCANCEL);
    ASSERT_TRUE(ok && cancel);

    // The same template is used twice: once as a plain child dialog of the outer dialog, once as a
    // property page.
    HWND tabPage = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(kPageTemplate), dialog,
                                      RecordingDialogProc, 0);
    ASSERT_TRUE(tabPage);
    RecordingPage propertyPage;
    ASSERT_TRUE(propertyPage.Create(dialog));
    ASSERT_EQ(GetParent(propertyPage.m_hWnd), dialog);

    // Both pages get the same box, with range 0 to 100 and value 12.
    for (HWND page : {tabPage, propertyPage.m_hWnd}) {
        ASSERT_EQ(NumboxInit(page, kBoxId, 0, 0, 0, 0, nullptr), 1);
        NumboxSetup(page, kBoxId, 0, 100, 12, nullptr, kUnitPlain, 0, 1, -1);
    }
    const struct {
        const char* what;
        HWND page;
        WPARAM key;
        DialogCommand expected;
    } cases[] = {
        {"property page, Enter", propertyPage.m_hWnd, VK_RETURN, {dialog, IDOK, reinterpret_cast<LPARAM>(ok)}},
        {"property page, Escape", propertyPage.m_hWnd, VK_ESCAPE,
         {dialog, IDCANCEL, reinterpret_cast<LPARAM>(cancel)}},
        {"tab page, Enter", tabPage, VK_RETURN, {tabPage, IDOK, 0}},
        {"tab page, Escape", tabPage, VK_ESCAPE, {tabPage, IDCANCEL, 0}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        WNumbox* numbox = WNumbox::FromDialogItem(k.page, kBoxId);
        ASSERT_TRUE(numbox);
        HWND box = numbox->m_edit.m_hWnd;
        SetWindowTextA(box, "30");
        g_dialogCommands.clear();
        // The key travels as it would from the keyboard: through the dialog's message loop.
        PostMessageA(box, WM_KEYDOWN, k.key, 1);
        MSG msg;
        // The queue is drained through the outer dialog's IsDialogMessageA, as a modeless dialog's
        // loop would.
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (!IsDialogMessageA(dialog, &msg)) {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
        }
        EXPECT_EQ(g_dialogCommands, std::vector<DialogCommand>({k.expected}));
        if (k.key == VK_RETURN) {
            EXPECT_EQ(numbox->m_value, 30) << "Enter takes the text over";
        }
    }
    DestroyWindow(dialog);
    // Destroying the dialog also destroys the property page, which clears its m_hWnd.
    EXPECT_EQ(propertyPage.m_hWnd, nullptr);
}

// ---- Context menu, units, full-value editor

TEST_F(NumboxTest, UnitsMenuWithGridUnit) {
    static const int32_t units[] = {1, 2, 5, -1};
    HWND unitLabel = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE, 130, 20, 80, 14, parent_,
                                     reinterpret_cast<HMENU>(static_cast<INT_PTR>(kUnitLabelId)), nullptr, nullptr);
    HWND wnd = CreateWindowExA(0, NUMBOX_CLASS_NAME, "", WS_CHILD | WS_VISIBLE, 20, 20, 100, 22, parent_,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(kBoxId)), nullptr, nullptr);
    // kNbxGridUnit adds a Grid Unit choice; kUnitLabelId links the label that shows the current
    // unit's name.
    ASSERT_EQ(NumboxInit(parent_, kBoxId, kNbxGridUnit, 0, kUnitLabelId, 0, nullptr), 1);
    WNumbox* box = WNumbox::FromDialogItem(parent_, kBoxId);
    NumboxSetup(parent_, kBoxId, 0, 254000 * 10.0, 254000, units, kUnitInch, 0, 0, -1);
    char label[32];
    GetWindowTextA(unitLabel, label, sizeof label);
    EXPECT_STREQ(label, "inches");

    // wParam is the box itself; the point 50,60 is handed unchanged to the tracker.
    SendMessageA(wnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(wnd), MAKELPARAM(50, 60));
    ASSERT_EQ(g_menu.size(), 5u);
    EXPECT_EQ(g_menu[0].id, static_cast<UINT>(kCmdNbxFullValue));
    EXPECT_EQ(g_menu[1].id, static_cast<UINT>(kCmdNbxSettings));
    EXPECT_TRUE(g_menu[2].popup);
    EXPECT_EQ(g_menu[3].text, "-");
    EXPECT_EQ(g_menu[4].id, static_cast<UINT>(kCmdNbxWhatsThis));
    EXPECT_EQ(g_menuAt.x, 50);
    EXPECT_EQ(g_menuAt.y, 60);
    std::vector<std::string> names;
    for (const MenuItem& m : g_unitsMenu) names.push_back(m.text);
    EXPECT_EQ(names, std::vector<std::string>({"Grid Unit", "-", "inches", "millimeters", "centimeters"}));
    // Grid Unit is checked first, as the box was set up with that style, even though it shows
    // inches.
    EXPECT_TRUE(g_unitsMenu[0].checked);
    EXPECT_FALSE(g_unitsMenu[2].checked);

    ClearCodes();
    // The submenu's unit entries use the unit values as command ids, so choosing kUnitMillimetre
    // shows 1 inch as 25.4 and reports kNbxNotifyUnit.
    g_choose = kUnitMillimetre;
    SendMessageA(wnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(wnd), MAKELPARAM(50, 60));
    EXPECT_EQ(box->m_unit, kUnitMillimetre);
    EXPECT_EQ(Text(box), "25.4");
    EXPECT_EQ(Codes(), std::vector<int>({kNbxNotifyUnit}));
    GetWindowTextA(unitLabel, label, sizeof label);
    EXPECT_STREQ(label, "millimeters");

    g_choose = 0;
    // (-1, -1) is the keyboard form of WM_CONTEXTMENU; the box then opens the menu at its edit's
    // centre.
    SendMessageA(wnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(wnd), MAKELPARAM(-1, -1));
    EXPECT_FALSE(g_unitsMenu[0].checked);
    EXPECT_TRUE(g_unitsMenu[3].checked) << "millimeters checked";
    RECT er;
    GetWindowRect(Edit(box), &er);
    EXPECT_EQ(g_menuAt.x, (er.left + er.right) / 2) << "keyboard menu at the edit's centre";

    // Choosing Grid Unit brings the display back to inches ("1.0") and sets m_followGridUnit.
    g_choose = kCmdNbxGridUnit;
    SendMessageA(wnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(wnd), MAKELPARAM(50, 60));
    EXPECT_EQ(box->m_unit, kUnitInch);
    EXPECT_EQ(Text(box), "1.0");
    EXPECT_EQ(box->m_followGridUnit, 1);
}

// A plain unit gives no units popup; kNbxNoFullEdit and kNbxNoUnitsMenu each remove an entry, and
// kNbxNoContextMenu shows no menu at all.
TEST_F(NumboxTest, MenuEntriesFollowTheStyle) {
    struct Case {
        uint32_t style;
        UnitType unit;
        size_t items;
        bool hasUnits;
    } cases[] = {
        {0, kUnitPlain, 4, false},
        {kNbxNoFullEdit, kUnitInch, 4, true},
        {kNbxNoUnitsMenu | kNbxNoFullEdit, kUnitInch, 3, false},
    };
    static const int32_t units[] = {1, 2, -1};
    for (const Case& c : cases) {
        WNumbox* box = MakeBox(c.style);
        NumboxSetup(parent_, kBoxId, 0, 10, 1, c.unit == kUnitPlain ? nullptr : units, c.unit, 0, 0, -1);
        g_menu.clear();
        SendMessageA(box->m_hWnd, WM_CONTEXTMENU, 0, MAKELPARAM(5, 5));
        EXPECT_EQ(g_menu.size(), c.items) << c.style;
        bool hasUnits = false;
        for (const MenuItem& m : g_menu) hasUnits |= m.popup;
        EXPECT_EQ(hasUnits, c.hasUnits) << c.style;
        DestroyWindow(box->m_hWnd);
    }
    WNumbox* box = MakeBox(kNbxNoContextMenu);
    g_menu.clear();
    SendMessageA(box->m_hWnd, WM_CONTEXTMENU, 0, MAKELPARAM(5, 5));
    EXPECT_TRUE(g_menu.empty());
}

// What's This reaches the parent as a help record carrying the box's id, its handle and
// HELPINFO_WINDOW.
TEST_F(NumboxTest, WhatsThisReachesTheParentWithTheBox) {
    WNumbox* box = MakeBox(0);
    g_choose = kCmdNbxWhatsThis;
    SendMessageA(box->m_hWnd, WM_CONTEXTMENU, 0, MAKELPARAM(5, 5));
    ASSERT_EQ(TheParentLog().helps.size(), 1u);
    EXPECT_EQ(TheParentLog().helps[0].iCtrlId, kBoxId);
    EXPECT_EQ(TheParentLog().helps[0].hItemHandle, box->m_hWnd);
    EXPECT_EQ(TheParentLog().helps[0].iContextType, HELPINFO_WINDOW);
}

TEST_F(NumboxTest, UnitComboChangesTheDisplayUnitSilently) {
    static const int32_t units[] = {1, 2, 5, -1};
    HWND combo = CreateWindowExA(0, "COMBOBOX", "", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, 130, 20, 100, 100,
                                 parent_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kComboId)), nullptr, nullptr);
    CreateWindowExA(0, NUMBOX_CLASS_NAME, "", WS_CHILD | WS_VISIBLE, 20, 20, 100, 22, parent_,
                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(kBoxId)), nullptr, nullptr);
    ASSERT_EQ(NumboxInit(parent_, kBoxId, 0, 0, 0, kComboId, nullptr), 1);
    WNumbox* box = WNumbox::FromDialogItem(parent_, kBoxId);
    NumboxSetup(parent_, kBoxId, 0, 254000 * 10.0, 254000, units, kUnitInch, 0, 0, -1);
    // The combo is filled with the three listed units and starts on index 0, inches.
    EXPECT_EQ(SendMessageA(combo, CB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 0);
    ClearCodes();
    SendMessageA(combo, CB_SETCURSEL, 2, 0);
    // Selecting index 2 switches the display to centimetres, so 1 inch shows as 2.54, and the
    // parent hears nothing.
    SendMessageA(combo, WM_COMMAND, MAKEWPARAM(1000, 1), 0);  // the drop-down list's selection change
    EXPECT_EQ(box->m_unit, kUnitCentimetre);
    EXPECT_EQ(Text(box), "2.54");
    EXPECT_TRUE(Codes().empty());
}

TEST_F(NumboxTest, FullValueEditorPlacementAndCommit) {
    // Near the right and bottom edges: above the box, extended to the left.
    WNumbox* box = MakeBox(0, 300, 270, 90, 22);
    NumboxSetup(parent_, kBoxId, 0, 1000, 12, nullptr, kUnitPlain, 0, 1, -1);
    NumboxLimitText(parent_, kBoxId, 9);
    RECT edit;
    GetWindowRect(Edit(box), &edit);
    // The editor is twice the edit's width: its right edge lines up with the spin strip's right,
    // and its top is h + 1 above the edit.
    RECT placed = box->PlaceFullEdit();
    int w = edit.right - edit.left, h = edit.bottom - edit.top;
    int spin = box->m_spinRect.right - box->m_spinRect.left;
    EXPECT_EQ(placed.right, edit.right + spin);
    EXPECT_EQ(placed.left, edit.left + spin - w);
    EXPECT_EQ(placed.top, edit.top - (h + 1));

    ClearCodes();
    g_choose = kCmdNbxFullValue;
    // Choosing Full Value opens the editor, which takes the focus, so the box reports that its
    // edit was left.
    SendMessageA(box->m_hWnd, WM_CONTEXTMENU, 0, MAKELPARAM(5, 5));
    EXPECT_EQ(Codes(), std::vector<int>({kNbxNotifyEditLeft})) << "the editor takes the focus";
    ClearCodes();
    ASSERT_TRUE(box->m_fullEdit);
    HWND full = box->m_fullEdit->m_hWnd;
    ASSERT_TRUE(full);
    EXPECT_EQ(GetFocus(), full);
    // The editor inherits the box's text limit of 9 and starts with its current text.
    EXPECT_EQ(SendMessageA(full, EM_GETLIMITTEXT, 0, 0), 9);
    char text[32];
    GetWindowTextA(full, text, sizeof text);
    EXPECT_STREQ(text, "12");
    HWND frame = GetParent(full);
    // The editor's frame is a bordered popup whose window class has CS_SAVEBITS.
    EXPECT_EQ(GetWindowLongA(frame, GWL_STYLE) & (WS_POPUP | WS_BORDER), WS_POPUP | WS_BORDER);
    WNDCLASSA wc;
    char cls[64];
    GetClassNameA(frame, cls, sizeof cls);
    ASSERT_TRUE(GetClassInfoA(ControlsResourceInstance(), cls, &wc));
    EXPECT_EQ(wc.style & CS_SAVEBITS, static_cast<UINT>(CS_SAVEBITS));

    SetWindowTextA(full, "345");
    SendMessageA(full, WM_KEYDOWN, VK_RETURN, 1);
    // Messages are pumped so that anything posted while the editor closes has run before the
    // checks.
    PumpMessages();
    EXPECT_EQ(box->m_value, 345);
    EXPECT_EQ(Text(box), "345");
    // The value is taken once, the frame is gone, and the focus is back in the box's edit.
    EXPECT_EQ(Codes(), std::vector<int>({kNbxNotifyTaken})) << "taken over once, not again on the focus change";
    EXPECT_FALSE(IsWindow(frame));
    EXPECT_EQ(GetFocus(), Edit(box));

    // Escape closes without taking the text.
    SendMessageA(box->m_hWnd, WM_CONTEXTMENU, 0, MAKELPARAM(5, 5));
    full = box->m_fullEdit->m_hWnd;
    SetWindowTextA(full, "999");
    // Escape closes the editor and the value stays 345.
    SendMessageA(full, WM_KEYDOWN, VK_ESCAPE, 1);
    PumpMessages();
    EXPECT_EQ(box->m_value, 345);
    DestroyWindow(box->m_hWnd);  // deletes the editor object with it
}

// ---- Settings dialog

std::function<void(HWND)> g_dialogScript;
// The first visible dialog-class window found on this thread.
HWND g_seenDialog = nullptr;

BOOL CALLBACK FindDialog(HWND wnd, LPARAM) {
    char cls[16];
    // "#32770" is the system dialog class name; enumeration stops at the first visible match.
    if (IsWindowVisible(wnd) && GetClassNameA(wnd, cls, sizeof cls) && strcmp(cls, "#32770") == 0) {
        g_seenDialog = wnd;
        return FALSE;
    }
    return TRUE;
}

// Thread timer callback. It keeps firing until a dialog is visible, then kills itself and runs
// g_dialogScript on that dialog once.
void CALLBACK DriveDialog(HWND, UINT, UINT_PTR id, DWORD) {
    g_seenDialog = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindDialog, 0);
    if (!g_seenDialog) return;
    KillTimer(nullptr, id);
    g_dialogScript(g_seenDialog);
}

std::string ItemText(HWND dialog, int id) {
    char text[64] = {};
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

TEST_F(NumboxTest, SettingsDialogShowsTheRangeAndHandsBackTheValue) {
    static const int32_t units[] = {1, 2, -1};
    WNumbox* box = MakeBox(0, 20, 40, 100, 22, nullptr, true);
    // Range 0 to 10 inches, value 2, step 0.5, all given in inches.
    NumboxSetup(parent_, kBoxId, 0, 10, 2, units, kUnitInch, 0, 0.5, kUnitInch);
    std::string title, maximum, minimum, increment, unit;
    g_dialogScript = [&](HWND dlg) {
        char t[64];
        GetWindowTextA(dlg, t, sizeof t);
        title = t;
        maximum = ItemText(dlg, kIdNbxSetMaximum);
        minimum = ItemText(dlg, kIdNbxSetMinimum);
        increment = ItemText(dlg, kIdNbxSetIncrement);
        unit = ItemText(dlg, kIdNbxSetMinimumUnit);
        // Above the maximum, then a click on the background limits the text.
        HWND edit = GetDlgItem(dlg, kIdNbxSetValue);
        SetFocus(edit);
        SetWindowTextA(edit, "25");
        // 25 is above the maximum; a click on the dialog background makes it limit the field to
        // "10.0".
        SendMessageA(dlg, WM_LBUTTONDOWN, MK_LBUTTON, PointParam(5, 100));
        EXPECT_EQ(ItemText(dlg, kIdNbxSetValue), "10.0");
        SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dlg, IDOK)));
    };
    // The settings dialog runs inside the WM_CONTEXTMENU send below, so the timer fires from that
    // dialog's loop and drives it.
    SetTimer(nullptr, 0, 20, DriveDialog);
    ClearCodes();
    g_choose = kCmdNbxSettings;
    SendMessageA(box->m_hWnd, WM_CONTEXTMENU, 0, MAKELPARAM(5, 5));
    EXPECT_EQ(title, "Width Settings");
    // In inches the dialog shows five decimals and the unit name "in".
    EXPECT_EQ(maximum, "10.00000");
    EXPECT_EQ(minimum, "0.00000");
    EXPECT_EQ(increment, "0.50000");
    EXPECT_EQ(unit, "in");
    // OK hands the limited 10 inches back to the box.
    EXPECT_DOUBLE_EQ(box->GetValue(kUnitInch), 10);
    // The dialog took the focus from the box's edit (20), then OK handed the value back (15).
    EXPECT_EQ(Codes(), std::vector<int>({kNbxNotifyEditLeft, kNbxNotifyTaken}));
}

TEST_F(NumboxTest, SettingsDialogCancelAndPlainNumbers) {
    WNumbox* box = MakeBox(0);
    // Plain numbers with range -5 to 50 and value 7; there is no label, so the title has no name
    // in front.
    NumboxSetup(parent_, kBoxId, -5, 50, 7, nullptr, kUnitPlain, 0, 0, -1);
    std::string unit, maximum, title;
    g_dialogScript = [&](HWND dlg) {
        char t[64];
        GetWindowTextA(dlg, t, sizeof t);
        title = t;
        unit = ItemText(dlg, kIdNbxSetMaximumUnit);
        maximum = ItemText(dlg, kIdNbxSetMaximum);
        SetDlgItemTextA(dlg, kIdNbxSetValue, "33");
        // Cancel drops the 33 typed in the dialog, and the box keeps 7.
        SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    };
    SetTimer(nullptr, 0, 20, DriveDialog);
    g_choose = kCmdNbxSettings;
    SendMessageA(box->m_hWnd, WM_CONTEXTMENU, 0, MAKELPARAM(5, 5));
    EXPECT_EQ(title, " Settings");
    EXPECT_EQ(unit, "") << "plain numbers carry no unit name";
    EXPECT_EQ(maximum, "50");
    EXPECT_EQ(box->m_value, 7);
}

TEST_F(NumboxTest, FocusLossEndsAKeySpinAndEditKeysReport) {
    WNumbox* box = MakeBox(0);
    HWND other = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE, 200, 20, 50, 20, parent_, nullptr, nullptr,
                                 nullptr);
    NumboxSetup(parent_, kBoxId, 0, 100, 12, nullptr, kUnitPlain, 0, 1, -1);
    SetFocus(Edit(box));
    // A held Up key starts a key spin.
    SendMessageA(Edit(box), WM_KEYDOWN, VK_UP, 1);
    EXPECT_EQ(box->m_keySpinning, 1);
    ClearCodes();
    SetFocus(other);
    EXPECT_EQ(box->m_keySpinning, 0);
    // Losing the focus mid-spin takes the value, ends the spin and then reports the edit as left,
    // in that order.
    EXPECT_EQ(Codes(), std::vector<int>({kNbxNotifyTaken, kNbxNotifySpinEnd, kNbxNotifyEditLeft}));

    // Insert and Delete in the edit count as typing.
    ClearCodes();
    SendMessageA(Edit(box), WM_KEYDOWN, VK_DELETE, 1);
    SendMessageA(Edit(box), WM_KEYDOWN, VK_INSERT, 1);
    EXPECT_EQ(Codes(), std::vector<int>({kNbxNotifyChar, kNbxNotifyChar}));

    // The edit's context menu is the box's.
    g_menu.clear();
    // The edit's context menu is the box's own, opened at the same point.
    SendMessageA(Edit(box), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(Edit(box)), MAKELPARAM(7, 9));
    EXPECT_FALSE(g_menu.empty());
    EXPECT_EQ(g_menuAt.x, 7);
}

TEST_F(NumboxTest, EnableSizeAndAbbreviatedUnitLabel) {
    static const int32_t units[] = {2, -1};
    HWND unitLabel = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE, 130, 20, 80, 14, parent_,
                                     reinterpret_cast<HMENU>(static_cast<INT_PTR>(kUnitLabelId)), nullptr, nullptr);
    HWND wnd = CreateWindowExA(0, NUMBOX_CLASS_NAME, "", WS_CHILD | WS_VISIBLE, 20, 20, 100, 22, parent_,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(kBoxId)), nullptr, nullptr);
    ASSERT_EQ(NumboxInit(parent_, kBoxId, kNbxUnitAbbrev, 0, kUnitLabelId, 0, nullptr), 1);
    WNumbox* box = WNumbox::FromDialogItem(parent_, kBoxId);
    NumboxSetup(parent_, kBoxId, 0, 100, 1, units, kUnitMillimetre, 0, 0, kUnitMillimetre);
    char label[16];
    GetWindowTextA(unitLabel, label, sizeof label);
    // With kNbxUnitAbbrev, the unit label shows "mm" instead of the full name.
    EXPECT_STREQ(label, "mm");
    // Enabling or disabling the box carries to its edit.
    EnableWindow(wnd, FALSE);
    EXPECT_FALSE(IsWindowEnabled(Edit(box)));
    EnableWindow(wnd, TRUE);
    EXPECT_TRUE(IsWindowEnabled(Edit(box)));
    // A wider box gives the edit the room; the spin strip keeps the scroll-bar width.
    SetWindowPos(wnd, nullptr, 0, 0, 160, 22, SWP_NOMOVE | SWP_NOZORDER);
    RECT client, edit;
    GetClientRect(wnd, &client);
    GetWindowRect(Edit(box), &edit);
    // At 160 pixels wide, the spin strip stays one scroll-bar width and the edit takes the rest.
    EXPECT_EQ(edit.right - edit.left, client.right - GetSystemMetrics(SM_CXVSCROLL));
    EXPECT_EQ(box->m_spinRect.right - box->m_spinRect.left, GetSystemMetrics(SM_CXVSCROLL));
    // Hiding the box also hides its edit.
    ShowWindow(wnd, SW_HIDE);
    EXPECT_FALSE(IsWindowVisible(Edit(box)));
}

TEST_F(NumboxTest, SpinningPastTheRangeInWarnModeClampsSilently) {
    WNumbox* box = MakeBox(kNbxRangeWarn);
    // Warn mode, range 0 to 10, starting at the maximum of 10.
    NumboxSetup(parent_, kBoxId, 0, 10, 10, nullptr, kUnitPlain, 0, 1, -1);
    RECT up;
    // SplitSpin accepts null for the rectangles it is not asked for.
    box->SplitSpin(&up, nullptr, nullptr);
    RecordedBoxes().clear();
    Press(box, Centre(up));
    Release(box, Centre(up));
    SendMessageA(Edit(box), WM_KEYDOWN, VK_UP, 1);
    SendMessageA(Edit(box), WM_KEYUP, VK_UP, 0xC0000001);
    EXPECT_EQ(Text(box), "10");
    // Neither the mouse spin nor the key spin moves past 10, and neither raises a message.
    EXPECT_TRUE(RecordedBoxes().empty()) << "no range message while spinning";
    NumboxSetValue(parent_, kBoxId, 11, -1);
    EXPECT_EQ(RecordedBoxes().size(), 1u) << "but a value set from outside is reported";
}

}  // namespace
