// The library's tab control in real windows: measuring and painting, selection by keys and
// mouse, the pages of sibling controls it shows and hides, and its failures.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "controls/ctlinit.h"
#include "controls/loadstr.h"
#include "controls/msgbox.h"
#include "controls/tabctl.h"
#include "qheap.h"
#include "test_support.h"
#include "window_support.h"

namespace {

// The id given to the tab control at creation; Notices() keeps only the parent's commands that
// carry it.
const int kTabId = 500;
// kTabW is also the row length of the grabbed client pixels, so the pixel test indexes them as y *
// kTabW + x.
const int kTabX = 10, kTabY = 10, kTabW = 300, kTabH = 200;

// The 300-byte buffer holds the 119- and 120-character texts used below, plus a marker prefix.
std::string Text(HWND w) {
    char t[300] = {};
    GetWindowTextA(w, t, sizeof t);
    return t;
}

bool Shown(HWND w) {
    return (GetWindowLongA(w, GWL_STYLE) & WS_VISIBLE) != 0;
}

// Packs a COLORREF with red high and blue low, so RGB(1, 2, 3) becomes 0x010203; the pixel test
// compares system colours in this form.
uint32_t Px(COLORREF c) {
    return (static_cast<uint32_t>(GetRValue(c)) << 16) | (static_cast<uint32_t>(GetGValue(c)) << 8) | GetBValue(c);
}

// Deferred positioning that fails where a test says; what it is asked to do it never does.
bool g_failBegin = false, g_failEnd = false;
// The deferred-positioning fakes read these switches; g_deferCalls counts FakeDefer calls from 1,
// so a g_failDeferAt of 0 never fails.
int g_failDeferAt = 0, g_deferCalls = 0;
// Hands out a non-null dummy handle that no fake ever uses as a real one, or null when beginning
// is set to fail.
HDWP WINAPI FakeBegin(int) {
    return g_failBegin ? nullptr : reinterpret_cast<HDWP>(static_cast<INT_PTR>(0x5150));
}
// Passes the handle through unchanged until the g_failDeferAt-th call, which returns null; with 2,
// the first window succeeds and the second fails.
HDWP WINAPI FakeDefer(HDWP h, HWND, HWND, int, int, int, int, UINT) {
    return ++g_deferCalls == g_failDeferAt ? nullptr : h;
}
BOOL WINAPI FakeEnd(HDWP) {
    return g_failEnd ? FALSE : TRUE;
}

class TabCtlTest : public ::testing::Test {
protected:
    // Library initialisation must succeed before the tab class can be created; each test gets a
    // fresh 420x300 parent.
    void SetUp() override {
        ASSERT_EQ(ControlsInit(), 1);
        parent_ = MakeTestParent(420, 300);
    }
    // The defer source and heap failure are reset before the parent is released, so destroying the
    // windows runs with the real functions and unlimited memory.
    void TearDown() override {
        TabCtlSetDeferSource(nullptr);
        QHeapFailAfter(-1, 0);
        ReleaseTestParent(parent_);
        ControlsTerm();
    }
    HWND MakeTab() {
        return CreateWindowExA(0, TABCTL_CLASS_NAME, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, kTabX, kTabY, kTabW,
                               kTabH, parent_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kTabId)),
                               GetModuleHandleA(nullptr), nullptr);
    }
    // Page controls are siblings of the tab control, children of the same parent, each 80x16 at x
    // = 30.
    HWND Child(const char* cls, const char* text, int id, bool visible, int y) {
        return CreateWindowExA(0, cls, text, WS_CHILD | (visible ? WS_VISIBLE : 0), 30, y, 80, 16, parent_,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleA(nullptr),
                               nullptr);
    }
    // Three tabs whose pages are id ranges: 601-603 (shown), 611-612 and 621 (hidden, as a
    // dialog template would hold them).
    void MakeIdPages() {
        // The ASSERTs in this helper end only the helper, and the calling test then goes on.
        tab_ = MakeTab();
        ASSERT_TRUE(tab_);
        one_ = Child("Button", "&One", 601, true, 60);
        label_ = Child("Static", "&Label", 602, true, 80);
        edit_ = Child("Edit", "edit", 603, true, 100);
        two_ = Child("Button", "&Two", 611, false, 60);
        long_ = Child("Static", std::string(119, 'x').c_str(), 612, false, 80);
        three_ = Child("Button", "&Three", 621, false, 60);
        // Above its pages, so that what reaches them has passed the tab control.
        SetWindowPos(tab_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        // Each page gives an inclusive id range (first, last) and no window list, so the control
        // runs in id-range mode; AddTab returns the new tab's index.
        const TabCtlPage pages[] = {{"Brush", 0, 601, 603, nullptr},
                                    {"Colour", 0, 611, 612, nullptr},
                                    {"Size", 0, 621, 621, nullptr}};
        // The pages must get indices 0, 1 and 2 in the order they are added.
        for (int i = 0; i < 3; ++i) ASSERT_EQ(TabCtlAddTab(tab_, &pages[i]), i);
    }
    TabCtlState* State() { return TabCtlGetState(tab_); }
    // Only the notification codes sent from kTabId; tests clear the log first, so it holds only
    // what followed.
    std::vector<int> Notices() { return TheParentLog().codesOf(kTabId); }
    // Every control of the id pages shows (and answers) exactly on its own tab's page.
    void ExpectPage(int selected) {
        // The edit is not markable, so its text is expected unchanged even while its page is
        // hidden.
        const struct {
            HWND w;
            int page;
            std::string text;
            bool markable;
        } controls[] = {{one_, 0, "&One", true},
                        {label_, 0, "&Label", true},
                        {edit_, 0, "edit", false},
                        {two_, 1, "&Two", true},
                        {long_, 1, std::string(119, 'x'), true},
                        {three_, 2, "&Three", true}};
        for (const auto& c : controls) {
            bool on = c.page == selected;
            EXPECT_EQ(Shown(c.w), on) << c.text;
            EXPECT_EQ(IsWindowEnabled(c.w) != 0, on) << c.text;
            // Hidden markable controls must read TABCTL_MARKER followed by their own text. long_
            // has 119 characters and is still marked; the 120-character case in the marker test is
            // not.
            EXPECT_EQ(Text(c.w), on || !c.markable ? c.text : TABCTL_MARKER + c.text);
        }
    }
    HWND parent_ = nullptr;
    HWND tab_ = nullptr, one_ = nullptr, label_ = nullptr, edit_ = nullptr, two_ = nullptr, long_ = nullptr,
         three_ = nullptr;
};

// Each case fails a different allocation during creation, with 0 or 1 allocations let through
// first. Each must raise exactly one box with its own condition in the caption and the memory
// error as its text.
TEST_F(TabCtlTest, CreationWithoutMemoryRaisesTheErrorBoxAndFails) {
    BoxRecorder recorder;
    char memoryText[256];
    LoadTextInto(kIdsErrorMemory, memoryText, sizeof memoryText);
    const struct {
        long allocationsBefore;
        const char* condition;
    } cases[] = {{0, "Condition #1000-TABCTL-0263"}, {1, "Condition #1000-TABCTL-0289"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.condition);
        // This count is taken before the failing creation, so any block the failure leaves behind
        // shows up as a difference.
        size_t blocks = QHeapLiveBlocks();
        RecordedBoxes().clear();
        QHeapFailAfter(c.allocationsBefore, 0);
        HWND tab = MakeTab();
        // Failure is switched off right after creation, so that only the creation runs short of
        // memory.
        QHeapFailAfter(-1, 0);
        EXPECT_EQ(tab, nullptr) << "the creation fails";
        ASSERT_EQ(recorder.boxes().size(), 1u);
        EXPECT_NE(recorder.boxes()[0].caption.find(c.condition), std::string::npos) << recorder.boxes()[0].caption;
        EXPECT_EQ(recorder.boxes()[0].text, memoryText);
        EXPECT_EQ(QHeapLiveBlocks(), blocks) << "nothing kept";
    }
    // A normal creation afterwards shows the failure does not stick; the one box left is the last
    // case's, since the list was cleared on each pass.
    HWND tab = MakeTab();
    EXPECT_TRUE(tab) << "with memory the control is made";
    EXPECT_EQ(recorder.boxes().size(), 1u) << "and no box is raised";
}

TEST_F(TabCtlTest, FirstPaintMeasuresSelectsTheFirstTabAndSilencesHiddenPages) {
    MakeIdPages();
    TabCtlState* st = State();
    ASSERT_TRUE(st);
    EXPECT_EQ(st->count, 3);
    // Before the first paint nothing is selected and the width is 0, so measuring waits for
    // painting.
    EXPECT_EQ(st->current, -1);
    EXPECT_EQ(st->byIdRange, 1);
    EXPECT_EQ(st->tabWidth, 0);
    // With tabWidth still 0, no tab's rectangle contains the point.
    SendMessageA(tab_, WM_LBUTTONDOWN, MK_LBUTTON, PointParam(5, 5));
    EXPECT_EQ(st->current, -1) << "a click before the tabs are measured hits nothing";

    // The focus is moved away first, so the check below shows that the first paint moves it onto
    // the tab control.
    SetFocus(parent_);
    UpdateWindow(tab_);
    // The sizes from the parent's font: the height of "0", the widest label and two "0"s.
    HDC dc = GetDC(parent_);
    HGDIOBJ old = SelectObject(dc, GetDialogFont());
    SIZE zero, widest = {0, 0};
    GetTextExtentPoint32A(dc, "0", 1, &zero);
    for (const char* label : {"Brush", "Colour", "Size"}) {
        SIZE s;
        GetTextExtentPoint32A(dc, label, static_cast<int>(strlen(label)), &s);
        if (s.cx > widest.cx) widest = s;
    }
    SelectObject(dc, old);
    ReleaseDC(parent_, dc);
    // Height is the digit height plus half of it plus 6; a digit 13 high gives 13 + 6 + 6 = 25.
    EXPECT_EQ(st->tabHeight, zero.cy + zero.cy / 2 + 6);
    // Width is the widest label plus two digit widths plus 6; 40 and 7 give 40 + 14 + 6 = 60.
    EXPECT_EQ(st->tabWidth, widest.cx + 2 * zero.cx + 6);
    // The strip covers all three equal tabs plus one pixel on each axis; with the numbers above
    // that is 181 x 26.
    RECT strip = {0, 0, 3 * st->tabWidth + 1, st->tabHeight + 1};
    EXPECT_TRUE(EqualRect(&st->stripRect, &strip));
    EXPECT_EQ(st->current, 0);
    EXPECT_EQ(GetFocus(), tab_) << "the visible control takes the focus";
    EXPECT_TRUE(Notices().empty()) << "the first selection is not reported";
    ExpectPage(0);
}

// Left and Up step back, Right and Down step forward, and there is no wrap at either end. Each
// real move is reported once as kTabCtlChanged from tab_, and keys at an end or other keys report
// nothing.
TEST_F(TabCtlTest, ArrowKeysMoveWithinTheTabs) {
    MakeIdPages();
    UpdateWindow(tab_);
    const struct {
        const char* what;
        WPARAM key;
        int selected;
        bool reported;
    } steps[] = {
        {"Left on the first tab: nothing", VK_LEFT, 0, false}, {"Up on the first tab: nothing", VK_UP, 0, false},
        {"Right", VK_RIGHT, 1, true},                          {"Down", VK_DOWN, 2, true},
        {"Right on the last tab: nothing", VK_RIGHT, 2, false}, {"Up", VK_UP, 1, true},
        {"Left", VK_LEFT, 0, true},                            {"a letter", 'B', 0, false},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        // Cleared on each step so Notices() holds only this key's report.
        TheParentLog().commands.clear();
        SendMessageA(tab_, WM_KEYDOWN, s.key, 0);
        EXPECT_EQ(State()->current, s.selected);
        EXPECT_EQ(Notices(), s.reported ? std::vector<int>{kTabCtlChanged} : std::vector<int>{});
        if (s.reported) {
            EXPECT_EQ(TheParentLog().commands[0].from, tab_);
        }
        ExpectPage(s.selected);
        EXPECT_EQ(GetFocus(), tab_);
    }
    // Return and Escape give the focus back to the parent and pass the key on to it unchanged.
    for (WPARAM key : {VK_RETURN, VK_ESCAPE}) {
        TheParentLog().keys.clear();
        SetFocus(tab_);
        SendMessageA(tab_, WM_KEYDOWN, key, 0);
        EXPECT_EQ(GetFocus(), parent_);
        EXPECT_EQ(TheParentLog().keys, std::vector<WPARAM>{key});
    }
    // The dialog code asks for the arrow keys, so a dialog passes them to the control and does not
    // move the focus itself.
    EXPECT_EQ(SendMessageA(tab_, WM_GETDLGCODE, 0, 0), DLGC_WANTARROWS | DLGC_BUTTON);
}

// Clicks at y = 4 inside the strip: either button selects. w + 2 lies in tab 1 and 3w - 1 is the
// last pixel of tab 2. x = 65000 keeps the selection, and x = 0 selects tab 0.
TEST_F(TabCtlTest, TheMouseReachesTheStripOnlyAndPagesBeneathIt) {
    MakeIdPages();
    UpdateWindow(tab_);
    TabCtlState* st = State();
    const int w = st->tabWidth;
    const struct {
        UINT message;
        int x;
        int selected;
    } clicks[] = {{WM_LBUTTONDOWN, w + 2, 1},  {WM_RBUTTONDOWN, 2, 0}, {WM_LBUTTONDOWN, 3 * w - 1, 2},
                  {WM_LBUTTONDOWN, 65000, 2}, {WM_LBUTTONDOWN, 0, 0}};
    for (const auto& c : clicks) {
        SendMessageA(tab_, c.message, 0, PointParam(c.x, 4));
        EXPECT_EQ(st->current, c.selected) << c.x;
    }
    ExpectPage(0);

    // Inside the strip the tab control answers; below it the page control under the pointer.
    RECT r;
    GetWindowRect(one_, &r);
    POINT onButton = {r.left + 4, r.top + 4};
    POINT inStrip = {0, 0};
    ClientToScreen(tab_, &inStrip);
    inStrip.x += w / 2;
    inStrip.y += st->tabHeight / 2;
    // Below the strip the control answers HTTRANSPARENT, so the system passes the hit on to the
    // sibling under it. That works because the tab control was raised above its pages.
    EXPECT_EQ(SendMessageA(tab_, WM_NCHITTEST, 0, MAKELPARAM(onButton.x, onButton.y)), HTTRANSPARENT);
    EXPECT_EQ(SendMessageA(tab_, WM_NCHITTEST, 0, MAKELPARAM(inStrip.x, inStrip.y)), HTCLIENT);
    EXPECT_EQ(WindowFromPoint(onButton), one_);
    EXPECT_EQ(WindowFromPoint(inStrip), tab_);
}

// The third argument of TabCtlSelect does not turn reporting on or off; in the defer test a call
// with 0 still reports.
TEST_F(TabCtlTest, ReselectingOnlyTakesTheFocusAndOtherIndicesAreRefused) {
    MakeIdPages();
    UpdateWindow(tab_);
    TabCtlState* st = State();
    ASSERT_EQ(TabCtlSelect(st, 1, 1), 1);
    TheParentLog().commands.clear();
    SetFocus(parent_);
    // Selecting the tab that is already current only moves the focus: nothing is reported and the
    // pages stay as they are.
    EXPECT_EQ(TabCtlSelect(st, 1, 0), 1);
    EXPECT_EQ(GetFocus(), tab_);
    EXPECT_TRUE(Notices().empty());
    ExpectPage(1);
    // -1, the count 3 and 1000 are all refused with 0, and the selection and the focus stay
    // untouched.
    for (int index : {-1, 3, 1000}) {
        SetFocus(parent_);
        EXPECT_EQ(TabCtlSelect(st, index, 1), 0) << index;
        EXPECT_EQ(st->current, 1);
        EXPECT_EQ(GetFocus(), parent_);
    }
    EXPECT_TRUE(Notices().empty());
    ExpectPage(1);
    EXPECT_EQ(TabCtlSelect(nullptr, 0, 1), 0);
}

TEST_F(TabCtlTest, HiddenPagesCarryTheMarkerOnceAndGiveTheTextBack) {
    MakeIdPages();
    // Id 602 puts this button on page 0 as well; its 120 characters are one more than long_'s 119.
    HWND tooLong = Child("Button", std::string(120, 'y').c_str(), 602, true, 120);  // page 0 as well
    UpdateWindow(tab_);
    TabCtlState* st = State();
    TabCtlSelect(st, 1, 0);
    EXPECT_EQ(Text(one_), "&^  &One");
    // A text too long to mark still has its window disabled while hidden.
    EXPECT_EQ(Text(tooLong), std::string(120, 'y')) << "120 characters are too long to mark";
    EXPECT_FALSE(IsWindowEnabled(tooLong));
    TabCtlSelect(st, 2, 0);
    // Hiding and showing pages repeatedly must not add the marker a second time.
    TabCtlSelect(st, 0, 0);
    TabCtlSelect(st, 1, 0);
    EXPECT_EQ(Text(one_), "&^  &One") << "marked once";
    EXPECT_EQ(Text(long_), std::string(119, 'x')) << "shown again: its text back";
    TabCtlSelect(st, 0, 0);
    ExpectPage(0);
    EXPECT_TRUE(IsWindowEnabled(tooLong));
    // A text that starts with the marker of its own loses it when its page is shown.
    SetWindowTextA(two_, "&^  already");
    TabCtlSelect(st, 1, 0);
    EXPECT_EQ(Text(two_), "already");
}

TEST_F(TabCtlTest, WindowListPagesRestoreWhatTheyHid) {
    tab_ = MakeTab();
    ASSERT_TRUE(tab_);
    HWND a = Child("Button", "&Alpha", 701, true, 60);
    HWND b = Child("Button", "&Beta", 702, true, 80);
    HWND c = Child("Static", "Gamma", 703, true, 100);
    HWND d = Child("Button", "&Delta", 704, false, 60);
    // Window-list pages are null-terminated arrays of handles; their ids are not used.
    const HWND first[] = {a, b, c, nullptr};
    const HWND second[] = {d, nullptr};
    TabCtlPage page = {"First", 0, 0, 0, first};
    ASSERT_EQ(TabCtlAddTab(tab_, &page), 0);
    page = {"Second", 0, 0, 0, second};
    ASSERT_EQ(TabCtlAddTab(tab_, &page), 1);
    page = {"Ids", 0, 1, 2, nullptr};
    // Once a control uses window lists it refuses an id-range page and returns -1.
    EXPECT_EQ(TabCtlAddTab(tab_, &page), -1) << "one kind of page per control";
    UpdateWindow(tab_);
    TabCtlState* st = State();
    EXPECT_EQ(st->byWindowList, 1);
    // The first paint selects tab 0 in window-list mode too.
    EXPECT_EQ(st->current, 0);
    EXPECT_FALSE(IsWindowEnabled(d));
    EXPECT_EQ(Text(d), "&^  &Delta");

    // While its page is shown the dialog disables one window and hides another.
    EnableWindow(b, FALSE);
    ShowWindow(c, SW_HIDE);
    TabCtlSelect(st, 1, 0);
    // Hiding the page hides and disables every window in its list and marks their texts.
    for (HWND w : {a, b, c}) {
        EXPECT_FALSE(Shown(w));
        EXPECT_FALSE(IsWindowEnabled(w));
    }
    EXPECT_EQ(Text(a), "&^  &Alpha");
    EXPECT_EQ(Text(c), "&^  Gamma");
    EXPECT_TRUE(Shown(d));
    EXPECT_TRUE(IsWindowEnabled(d));
    EXPECT_EQ(Text(d), "&Delta");

    // Showing the page again restores each window's earlier visible and enabled state rather than
    // forcing both on.
    TabCtlSelect(st, 0, 0);
    EXPECT_TRUE(Shown(a) && IsWindowEnabled(a));
    EXPECT_TRUE(Shown(b));
    EXPECT_FALSE(IsWindowEnabled(b)) << "disabled before its page was hidden: disabled again";
    EXPECT_FALSE(Shown(c)) << "hidden before: hidden again";
    EXPECT_TRUE(IsWindowEnabled(c));
    EXPECT_EQ(Text(a), "&Alpha");
    EXPECT_EQ(Text(b), "&Beta");
    EXPECT_FALSE(Shown(d));
    // Two reports, one for each selection at 316 and 327; the paint's first selection is not
    // reported.
    EXPECT_EQ(Notices(), (std::vector<int>{kTabCtlChanged, kTabCtlChanged}));
}

// Begin fails, the second or first deferred window fails, or end fails. In each case the selection
// must still succeed, show the right page and report once.
TEST_F(TabCtlTest, AFailingDeferredPositioningStillSwitchesThePages) {
    const TabCtlDeferFns fake = {FakeBegin, FakeDefer, FakeEnd};
    const struct {
        const char* what;
        bool begin, end;
        int deferAt;
    } cases[] = {{"it cannot begin", true, false, 0},
                 {"the second window fails", false, false, 2},
                 {"the first window fails", false, false, 1},
                 {"it cannot end", false, true, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each pass builds fresh pages and paints with the real functions before the fakes are
        // installed, so only the switch goes through them.
        MakeIdPages();
        UpdateWindow(tab_);
        g_failBegin = c.begin;
        g_failEnd = c.end;
        g_failDeferAt = c.deferAt;
        g_deferCalls = 0;
        TabCtlSetDeferSource(&fake);
        TheParentLog().commands.clear();
        EXPECT_EQ(TabCtlSelect(State(), 1, 0), 1);
        EXPECT_EQ(State()->current, 1);
        ExpectPage(1);
        EXPECT_EQ(Notices(), std::vector<int>{kTabCtlChanged});
        TabCtlSetDeferSource(nullptr);
        // The parent is released so the next pass can build fresh windows.
        ReleaseTestParent(parent_);
    }
}

TEST_F(TabCtlTest, WithoutTabsNothingIsSelected) {
    tab_ = MakeTab();
    ASSERT_TRUE(tab_);
    TabCtlState* st = State();
    UpdateWindow(tab_);
    EXPECT_EQ(st->current, -1);
    // Even with no tabs the first paint measures, so the width is positive while nothing is
    // selected.
    EXPECT_GT(st->tabWidth, 0);
    for (WPARAM key : {VK_RIGHT, VK_LEFT, VK_DOWN}) SendMessageA(tab_, WM_KEYDOWN, key, 0);
    SendMessageA(tab_, WM_LBUTTONDOWN, MK_LBUTTON, PointParam(2, 2));
    EXPECT_EQ(st->current, -1);
    EXPECT_EQ(TabCtlSelect(st, 0, 1), 0);
    EXPECT_TRUE(Notices().empty());

    TabCtlPage page = {"Late", 0, 1, 2, nullptr};
    // Tabs can only be added before the first paint has measured them.
    EXPECT_EQ(TabCtlAddTab(tab_, &page), -1) << "measured already";
    // Adding a tab to a window that is not a tab control is refused, and such a window has no
    // state.
    EXPECT_EQ(TabCtlAddTab(parent_, &page), -1) << "not a tab control";
    EXPECT_EQ(TabCtlGetState(parent_), nullptr);

    HFONT font = static_cast<HFONT>(GetStockObject(ANSI_FIXED_FONT));
    // The control starts with no font of its own (0) and returns the one set on it.
    EXPECT_EQ(SendMessageA(tab_, WM_GETFONT, 0, 0), 0);
    SendMessageA(tab_, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageA(tab_, WM_GETFONT, 0, 0)), font);
}

TEST_F(TabCtlTest, TheSelectedTabStandsHigherAndOpensIntoTheFrame) {
    MakeIdPages();
    UpdateWindow(tab_);
    // With the focus elsewhere no focus rectangle is drawn, so the grabbed pixels show only the
    // frame and the tabs.
    SetFocus(parent_);  // no focus rectangle
    InvalidateRect(tab_, nullptr, TRUE);
    std::vector<uint32_t> px = GrabClient(tab_);
    TabCtlState* st = State();
    const int w = st->tabWidth, h = st->tabHeight;
    // The grabbed pixels come in rows of kTabW.
    auto at = [&](int x, int y) { return px[static_cast<size_t>(y) * kTabW + x]; };
    // The selected tab starts at row 0 and the others two rows lower. The baseline at h - 2 runs
    // only under unselected tabs, which leaves the selected one open into the frame.
    const uint32_t black = 0, white = 0xFFFFFF, face = Px(GetSysColor(COLOR_BTNFACE));
    const uint32_t shadow = Px(GetSysColor(COLOR_BTNSHADOW));
    const struct {
        const char* what;
        int x, y;
        uint32_t colour;
    } spots[] = {
        {"selected tab: top edge in row 0", w / 2, 0, black},
        {"selected tab: highlight below it", w / 2, 1, white},
        {"selected tab: left highlight", 1, h / 2, white},
        {"other tab: nothing in row 0", w + w / 2, 0, face},
        {"other tab: top edge in row 2", w + w / 2, 2, black},
        {"other tab: highlight in row 3", w + w / 2, 3, white},
        {"other tab: right shadow", 2 * w - 1, h / 2, shadow},
        {"baseline under another tab", w + w / 2, h - 2, black},
        {"no baseline under the selected tab", w / 2, h - 2, face},
        {"frame highlight under another tab", w + w / 2, h - 1, white},
        {"frame: right edge", kTabW - 1, h + 20, black},
        {"frame: bottom edge", kTabW / 2, kTabH - 1, black},
        {"frame: shadow inside the right edge", kTabW - 2, h + 20, shadow},
        {"frame: highlight inside the left edge", 1, h + 20, white},
    };
    for (const auto& s : spots) EXPECT_EQ(at(s.x, s.y), s.colour) << s.what << " (" << s.x << ", " << s.y << ")";

    // The focus rectangle inverts: drawn and removed again with the focus.
    SetFocus(tab_);
    std::vector<uint32_t> focused = GrabClient(tab_);
    EXPECT_FALSE(focused == px);
    SetFocus(parent_);
    EXPECT_TRUE(GrabClient(tab_) == px);
}

TEST_F(TabCtlTest, CyclesLeaveNoMemoryOrGdiObjects) {
    // Each cycle builds an id-range control and a window-list control, with one text tab and one
    // bitmap tab (no text). It selects on both, then releases everything.
    auto cycle = [&]() {
        MakeIdPages();
        UpdateWindow(tab_);
        TabCtlSelect(State(), 2, 1);
        HWND list = MakeTab();
        const HWND windows[] = {one_, two_, nullptr};
        TabCtlPage page = {"List", 0, 0, 0, windows};
        TabCtlAddTab(list, &page);
        page.text = nullptr;
        page.bitmapId = 30001;
        TabCtlAddTab(list, &page);
        UpdateWindow(list);
        TabCtlSelect(TabCtlGetState(list), 1, 1);
        ReleaseTestParent(parent_);
    };
    // The first cycle runs before the baseline, so anything made only once per process is already
    // in it.
    cycle();
    size_t blocks = QHeapLiveBlocks();
    GuiCounts before = CountGuiObjects();
    cycle();
    cycle();
    GuiCounts after = CountGuiObjects();
    EXPECT_EQ(QHeapLiveBlocks(), blocks);
    EXPECT_EQ(after.gdi, before.gdi);
    EXPECT_EQ(after.windows, before.windows);
}

}  // namespace
