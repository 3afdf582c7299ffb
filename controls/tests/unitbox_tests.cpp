// The unit number box in a dialog that places it by its class name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/ctlinit.h"
#include "controls/spin.h"
#include "controls/unitbox.h"
#include "controls/units.h"
#include "qheap.h"
#include "test_support.h"
#include "window_support.h"

namespace {

const UINT kUnitBoxDialog = 30200;
const int kBoxId = 30201, kOtherId = 30202;

// Filled only with commands whose control id is kBoxId; commands from the other button fall to
// default handling.
std::vector<CommandRecord> g_commands;  // WM_COMMAND from the box to the dialog

INT_PTR CALLBACK UnitBoxDialogProc(HWND, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) return TRUE;
    if (message == WM_COMMAND && LOWORD(wParam) == kBoxId) {
        g_commands.push_back({LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam)});
        return TRUE;
    }
    return FALSE;
}

// Kept in the box's client coordinates so tests can aim at a spot inside the box without knowing
// where the dialog sits on screen.
POINT g_pointer;  // where the spin functions see the pointer, in the box's client coordinates
HWND g_pointerWindow;
// Packs the screen position as GetMessagePos does, x in the low word and y in the high word;
// installed through SpinSetMessagePosSource so the arrows see a pointer without a real mouse.
DWORD FakeMessagePos() {
    POINT p = g_pointer;
    ClientToScreen(g_pointerWindow, &p);
    return MAKELONG(static_cast<WORD>(p.x), static_cast<WORD>(p.y));
}

std::string Text(HWND w) {
    char t[64] = {};
    GetWindowTextA(w, t, sizeof t);
    return t;
}

class UnitBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(ControlsInit(), 1);
        // Number formatting uses FixedLocale instead of the system locale.
        UnitSetLocaleSource(FixedLocale);
        // Key state is read through TestKeyState from the KeysDown list, which is cleared here.
        ControlsSetKeyStateSource(TestKeyState);
        KeysDown().clear();
        g_commands.clear();
        dialog_ = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(kUnitBoxDialog), nullptr,
                                     UnitBoxDialogProc, 0);
        ASSERT_TRUE(dialog_);
        box_ = GetDlgItem(dialog_, kBoxId);
        ASSERT_TRUE(box_);
        // The edit is a child of the box with the id kUnitBoxEditId, not a child of the dialog.
        edit_ = GetDlgItem(box_, kUnitBoxEditId);
        ASSERT_TRUE(edit_);
        st_ = UnitNumBoxGetState(box_);
        ASSERT_TRUE(st_);
        // SW_SHOWNA shows the dialog without activating it; the hiding check at the end of the
        // layout test needs a visible dialog to get an update region.
        ShowWindow(dialog_, SW_SHOWNA);
    }
    void TearDown() override {
        // The fake sources are removed before the dialog goes, so no later test inherits them.
        SpinSetMessagePosSource(nullptr);
        ControlsSetKeyStateSource(nullptr);
        UnitSetLocaleSource(nullptr);
        if (dialog_) DestroyWindow(dialog_);
        ControlsTerm();
    }
    std::vector<int> Codes() const {
        std::vector<int> out;
        for (const CommandRecord& c : g_commands) out.push_back(c.code);
        return out;
    }
    // The user types a text and moves on to the other button.
    void TypeAndLeave(const char* text) {
        // Focus must first be in the edit, because the text is committed when the edit loses
        // focus.
        SetFocus(edit_);
        SetWindowTextA(edit_, text);
        SetFocus(GetDlgItem(dialog_, kOtherId));
    }
    HWND dialog_ = nullptr, box_ = nullptr, edit_ = nullptr;
    UnitNumBoxState* st_ = nullptr;
};

TEST_F(UnitBoxTest, AFreshBoxShowsNothingAndStepsFromZero) {
    EXPECT_EQ(Text(edit_), "");
    EXPECT_EQ(st_->value, 0.0);
    EXPECT_EQ(st_->minimum, 0.0);
    EXPECT_EQ(st_->maximum, 100.0);
    EXPECT_EQ(st_->stepIndex, 1);
    EXPECT_EQ(st_->unit, 0);
    EXPECT_EQ(st_->stepFactor, 1.0);
    EXPECT_EQ(st_->notifyOnChange, 1);
    EXPECT_EQ(st_->edit, edit_);

    const struct {
        const char* what;
        WPARAM scroll;
        const char* text;
    } steps[] = {
        {"one step up from 0", SB_LINEUP, "1"},
        {"four more as one repeated step", MAKEWPARAM(SB_LINEUP, 3), "5"},
        {"down", SB_LINEDOWN, "4"},
        {"down past the minimum", MAKEWPARAM(SB_LINEDOWN, 9), "0"},
        {"up past the maximum", MAKEWPARAM(SB_LINEUP, 499), "100"},
    };
    for (const auto& s : steps) {
        SendMessageA(box_, WM_VSCROLL, s.scroll, reinterpret_cast<LPARAM>(box_));
        EXPECT_EQ(Text(edit_), s.text) << s.what;
    }
    EXPECT_EQ(st_->value, 100.0);
    EXPECT_TRUE(g_commands.empty()) << "the box's own writing is not a change by the user";

    // Steps of the step index and factor; values are shown truncated.
    st_->stepIndex = 3;
    // One step adds stepIndex times stepFactor, 3 * 2.5 = 7.5, so 10 becomes 17.5, shown as 17.
    st_->stepFactor = 2.5;
    UnitNumBoxSetValue(box_, 10);
    SendMessageA(box_, WM_VSCROLL, SB_LINEUP, 0);
    EXPECT_EQ(st_->value, 17.5);
    EXPECT_EQ(Text(edit_), "17");
}

TEST_F(UnitBoxTest, TypedTextIsCommittedWhenTheFocusLeaves) {
    const double mm = UnitToInternal(kUnitMillimetre, 0, 1);
    const std::string hundredMm = UnitFormat(100 * mm, kUnitMillimetre, 0, 0);  // before the box's own calls
    struct Case {
        const char* what;
        UnitType unit;
        double minimum, maximum, factor;
        const char* typed;
        const char* shown;
        double value;
    } cases[] = {
        {"above the maximum: the maximum", 0, 0, 100, 1, "250", "100", 100},
        {"no number: the maximum", 0, 0, 100, 1, "twelve", "100", 100},
        {"below the minimum: the minimum", 0, 0, 100, 1, "-5", "0", 0},
        {"within the bounds: the entry becomes the value, as typed", 0, 0, 100, 1, "42", "42", 42},
        {"with a unit, within the bounds", kUnitMillimetre, 0, 100 * mm, 1, "12.5", "12.5", 12.5 * mm},
        {"with a unit, above", kUnitMillimetre, 0, 100 * mm, 1, "250", hundredMm.c_str(), 100 * mm},
        {"the step factor divides the entry", 0, 0, 100, 2, "50", "50", 25},
        {"and the bounds", 0, 0, 100, 2, "250", "50", 50},
        {"a step factor of 0 counts as 1", 0, 0, 100, 0, "250", "100", 100},
        {"a step factor of 0, within the bounds", 0, 0, 100, 0, "42", "42", 42},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string shown = c.shown;
        st_->unit = c.unit;
        st_->minimum = c.minimum;
        st_->maximum = c.maximum;
        st_->stepFactor = c.factor;
        // Each case starts from a value of 0, and g_commands is cleared afterwards so only the
        // typing is counted.
        UnitNumBoxSetValue(box_, 0);
        g_commands.clear();
        TypeAndLeave(c.typed);
        EXPECT_EQ(Text(edit_), shown);
        // With a step factor of 2, typing 50 stores 25 while the edit keeps showing 50.
        EXPECT_DOUBLE_EQ(st_->value, c.value);
        // Committing clears the flag that typing set.
        EXPECT_EQ(st_->textChanged, 0);
        EXPECT_FALSE(g_commands.empty()) << "the typing was reported";
    }
    // Leaving without typing keeps the value the box shows, unrounded.
    st_->unit = kUnitMillimetre;
    st_->maximum = 100 * mm;
    st_->stepFactor = 1;
    // Precision 1 would round the shown text, yet leaving without typing keeps the full 12.34 mm
    // value.
    st_->precision = 1;
    UnitNumBoxSetValue(box_, 12.34 * mm);
    SetFocus(edit_);
    SetFocus(GetDlgItem(dialog_, kOtherId));
    EXPECT_DOUBLE_EQ(st_->value, 12.34 * mm);
}

TEST_F(UnitBoxTest, RepeatedStepsAreReportedOnceByTheTimerOrAtTheRelease) {
    // Steps while the arrow is held are not reported one by one; the report waits for the notify
    // timer or the release.
    for (int i = 0; i < 3; ++i) SendMessageA(box_, WM_VSCROLL, SB_LINEUP, 0);
    EXPECT_TRUE(g_commands.empty());
    SendMessageA(box_, WM_TIMER, kUnitBoxNotifyTimer, 0);
    EXPECT_EQ(Codes(), std::vector<int>{kUnitBoxChanged});
    EXPECT_EQ(g_commands[0].from, box_);
    EXPECT_EQ(g_commands[0].id, kBoxId);
    EXPECT_EQ(Text(edit_), "3");

    g_commands.clear();
    SendMessageA(box_, WM_VSCROLL, SB_LINEUP, 0);
    SendMessageA(box_, WM_VSCROLL, SB_ENDSCROLL, 0);
    EXPECT_EQ(Codes(), std::vector<int>{kUnitBoxChanged}) << "the release reports at once";
    // After the single report from SB_ENDSCROLL, this code adds no second one.
    SendMessageA(box_, WM_VSCROLL, SB_THUMBTRACK, 0);  // other codes only stop the timer
    EXPECT_EQ(g_commands.size(), 1u);

    // Each step reported when the client asks for it.
    g_commands.clear();
    st_->notifyOnStep = kUnitBoxNotifyEachStep;
    SendMessageA(box_, WM_VSCROLL, SB_LINEUP, 0);
    SendMessageA(box_, WM_VSCROLL, SB_LINEUP, 0);
    EXPECT_EQ(Codes(), (std::vector<int>{kUnitBoxChanged, kUnitBoxChanged}));
    st_->notifyOnStep = 0;

    // A step starts from typed text, even within the bounds.
    SetWindowTextA(edit_, "70");
    // Setting the edit text marks it as typed.
    EXPECT_EQ(st_->textChanged, 1);
    // The step starts from the typed 70 rather than the stored value, giving 69, and clears the
    // flag.
    SendMessageA(box_, WM_VSCROLL, SB_LINEDOWN, 0);
    EXPECT_EQ(Text(edit_), "69");
    EXPECT_EQ(st_->textChanged, 0);

    // The arrows themselves: a held up arrow steps, its release reports the change.
    RECT c;
    GetClientRect(box_, &c);
    int32_t units[2];
    ASSERT_EQ(DialogFontUnits(units), 1);
    // One font unit left of the right edge and 2 pixels down lies inside the arrow column (2 *
    // units[0] wide) near its top, on the up arrow.
    g_pointer = {c.right - units[0], 2};
    g_pointerWindow = box_;
    SpinSetMessagePosSource(FakeMessagePos);
    g_commands.clear();
    SendMessageA(box_, WM_LBUTTONDOWN, MK_LBUTTON, PointParam(g_pointer.x, g_pointer.y));
    SendMessageA(box_, WM_TIMER, kSpinTimerId, 0);
    // After the press and one spin timer tick the text has gone from 69 to 71, but nothing has
    // been reported yet.
    EXPECT_EQ(Text(edit_), "71");
    EXPECT_TRUE(g_commands.empty());
    SendMessageA(box_, WM_LBUTTONUP, 0, PointParam(g_pointer.x, g_pointer.y));
    EXPECT_EQ(Codes(), std::vector<int>{kUnitBoxChanged});
    // Releasing the button also releases the mouse capture.
    EXPECT_NE(GetCapture(), box_);
}

TEST_F(UnitBoxTest, TheEditFiltersTypedCharacters) {
    BoxRecorder recorder;
    struct Case {
        const char* what;
        UnitType unit;
        double minimum;
        WPARAM character;
        bool control;
        bool taken;
    } cases[] = {
        {"a digit", 0, 0, '7', false, true},
        {"a point without a unit", 0, 0, '.', false, false},
        {"a point with a unit", kUnitInch, 0, '.', false, true},
        {"a comma with picas and points", kUnitPicas, 0, ',', false, true},
        {"a comma with ciceros and didots", kUnitCiceros, 0, ',', false, false},
        {"a comma with millimetres", kUnitMillimetre, 0, ',', false, false},
        {"a minus while the minimum is 0", 0, 0, '-', false, false},
        {"a minus with a negative minimum", 0, -10, '-', false, true},
        {"a letter", kUnitInch, -10, 'p', false, false},
        {"a space", kUnitInch, 0, ' ', false, false},
        {"a letter with Control held", 0, 0, 'p', true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        st_->unit = c.unit;
        st_->minimum = c.minimum;
        SetWindowTextA(edit_, "");
        KeysDown().clear();
        if (c.control) KeysDown().push_back(VK_CONTROL);
        size_t beeps = recorder.beeps().size();
        SendMessageA(edit_, WM_CHAR, c.character, 1);
        EXPECT_EQ(Text(edit_), c.taken ? std::string(1, static_cast<char>(c.character)) : std::string());
        EXPECT_EQ(recorder.beeps().size(), beeps + (c.taken ? 0 : 1));
        // UnitNumBoxCharAllowed returns 1 only for characters the filter itself takes; with
        // Control held the character reaches the edit, yet the function still returns 0 for 'p'.
        EXPECT_EQ(UnitNumBoxCharAllowed(c.unit, c.minimum, static_cast<unsigned>(c.character)),
                  c.taken && !c.control ? 1 : 0);
    }
    // Backspace always reaches the edit.
    KeysDown().clear();
    SetWindowTextA(edit_, "12");
    SendMessageA(edit_, EM_SETSEL, 2, 2);
    size_t beeps = recorder.beeps().size();
    // The caret sits after "12", so backspace removes the 2 and no beep is recorded.
    SendMessageA(edit_, WM_CHAR, VK_BACK, 1);
    EXPECT_EQ(Text(edit_), "1");
    EXPECT_EQ(recorder.beeps().size(), beeps);
}

TEST_F(UnitBoxTest, EditLayoutFontFocusAndEnabling) {
    RECT c, e;
    GetClientRect(box_, &c);
    GetWindowRect(edit_, &e);
    MapWindowPoints(nullptr, box_, reinterpret_cast<POINT*>(&e), 2);
    int32_t units[2];
    ASSERT_EQ(DialogFontUnits(units), 1);
    EXPECT_EQ(e.left, 0);
    EXPECT_EQ(e.top, 0);
    EXPECT_EQ(e.right, c.right - 2 * units[0]) << "an arrow column of 8 dialog units";
    EXPECT_EQ(e.bottom, c.bottom);
    EXPECT_EQ(SendMessageA(edit_, WM_GETFONT, 0, 0), SendMessageA(dialog_, WM_GETFONT, 0, 0))
        << "the edit shows the dialog's font";
    HFONT fixed = static_cast<HFONT>(GetStockObject(ANSI_FIXED_FONT));
    // A font set on the box is passed on to its edit.
    SendMessageA(box_, WM_SETFONT, reinterpret_cast<WPARAM>(fixed), FALSE);
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageA(edit_, WM_GETFONT, 0, 0)), fixed);
    // 1 is DLGC_WANTARROWS: the box asks the dialog manager for the arrow keys.
    EXPECT_EQ(SendMessageA(box_, WM_GETDLGCODE, 0, 0), 1);

    UnitNumBoxSetValue(box_, 64);
    // Focus given to the box moves on to the edit and selects its whole text, two characters for
    // "64".
    SetFocus(box_);
    EXPECT_EQ(GetFocus(), edit_);
    DWORD start = 0, end = 0;
    SendMessageA(edit_, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 2u) << "the whole text selected";

    // Enabling the box enables or disables its edit along with it.
    EnableWindow(box_, FALSE);
    EXPECT_FALSE(IsWindowEnabled(edit_));
    EnableWindow(box_, TRUE);
    EXPECT_TRUE(IsWindowEnabled(edit_));

    // Focus changes reach the parent only when the client asks for them.
    g_commands.clear();
    SetFocus(GetDlgItem(dialog_, kOtherId));
    SetFocus(edit_);
    // With forwardFocus at its default, focus changes send no commands.
    EXPECT_TRUE(g_commands.empty());
    st_->forwardFocus = 1;
    SetFocus(GetDlgItem(dialog_, kOtherId));
    SetFocus(edit_);
    EXPECT_EQ(Codes(), (std::vector<int>{kUnitBoxFocusLost, kUnitBoxFocusGained}));

    // Hiding the box repaints the dialog under it, a pixel beyond its edges.
    RECT b;
    GetWindowRect(box_, &b);
    MapWindowPoints(nullptr, dialog_, reinterpret_cast<POINT*>(&b), 2);
    UpdateWindow(dialog_);
    ShowWindow(box_, SW_HIDE);
    RECT u;
    ASSERT_TRUE(GetUpdateRect(dialog_, &u, FALSE));
    // The invalidated area reaches at least one pixel beyond each edge of the box.
    EXPECT_LE(u.left, b.left - 1);
    EXPECT_LE(u.top, b.top - 1);
    EXPECT_GE(u.right, b.right + 1);
    EXPECT_GE(u.bottom, b.bottom + 1);
}

TEST_F(UnitBoxTest, CreationFailsWithoutMemoryAndCyclesLeaveNothing) {
    HWND parent = dialog_;
    auto make = [&]() {
        return CreateWindowExA(0, UNITNUMBOX_CLASS_NAME, "", WS_CHILD | WS_VISIBLE, 10, 40, 80, 20, parent,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(77)), GetModuleHandleA(nullptr),
                               nullptr);
    };
    size_t blocks = QHeapLiveBlocks();
    // Every heap allocation fails while the box is made, so creation returns null and no block is
    // left behind; -1 restores normal allocation.
    QHeapFailAfter(0, 0);
    HWND none = make();
    QHeapFailAfter(-1, 0);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(QHeapLiveBlocks(), blocks);

    auto cycle = [&]() {
        HWND b = make();
        UnitNumBoxState* st = UnitNumBoxGetState(b);
        ASSERT_TRUE(st);
        st->unit = kUnitInch;
        UnitNumBoxSetValue(b, UnitToInternal(kUnitInch, 0, 0.5));
        SendMessageA(b, WM_VSCROLL, SB_LINEUP, 0);
        UpdateWindow(b);
        DestroyWindow(b);
    };
    // A warm-up cycle, so only the two later cycles are compared for GDI objects and windows.
    cycle();
    GuiCounts before = CountGuiObjects();
    cycle();
    cycle();
    GuiCounts after = CountGuiObjects();
    EXPECT_EQ(QHeapLiveBlocks(), blocks);
    EXPECT_EQ(after.gdi, before.gdi);
    EXPECT_EQ(after.windows, before.windows);
    // The dialog is not a unit box, so no state is found for it.
    EXPECT_EQ(UnitNumBoxGetState(dialog_), nullptr);
    UnitNumBoxSetValue(dialog_, 5);  // not a unit box: nothing
}

}  // namespace
