// Drop-down grids in real windows: two items of the class VLR60_MruControl on a page whose
// dialog procedure records every notification (with the value the item answers then), driven
// with messages through the test's own loop (and once through a dialog box's loop), their
// faces read back from memory device contexts.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <stdint.h>
#include <stdio.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "controls/ctlinit.h"
#include "controls/dropgrid.h"
#include "platform/mfc/mfcclass.h"
#include "platform/mfc/mfcmsg.h"
#include "window_support.h"

namespace {

// Control ids on the page. kFirst and kSecond are the items that get attached as drop-downs.
// kPlain is a plain button, used as a focus and capture target and as a non-drop-down window.
// kStrip is the id given to strip controls that one test creates on the page.
const int kFirst = 30301, kSecond = 30302, kPlain = 30303, kStrip = 30304;
// Resource ids of the two dialog templates. The first is the modeless page that MakePage creates;
// the second is the modal box that DialogBoxParamA runs.
const UINT kPageTemplate = 30300, kBoxTemplate = 30305;
// A tag carried in each descriptor's userData. DrawValue records what it receives, so tests can
// check that the callback gets exactly this value back.
const LONG_PTR kUserData = 0x5A17;

// ---- What the dialog hears

struct Note {
    // The control id, taken from LOWORD(wParam) of the WM_COMMAND.
    int id;
    // The notification code, taken from HIWORD(wParam).
    int code;
    int value;  // what GridDropDownGetSel answered when the note came
    // Compares all three fields, so that EXPECT_EQ on two vectors of notes checks both their order
    // and their values.
    bool operator==(const Note& o) const { return id == o.id && code == o.code && value == o.value; }
};
// Lets gtest print notes readably when two logs differ.
std::ostream& operator<<(std::ostream& os, const Note& n) {
    return os << "{" << n.id << ", " << n.code << ", " << n.value << "}";
}

// Everything RecordingProc has seen. SetUp and Fresh reset it by assigning a new DialogLog.
struct DialogLog {
    std::vector<Note> notes;
    int contextMenus = 0;
    // An optional hook a test installs to act inside a notification while the control is still
    // sending it. It runs after the note is recorded, so anything the hook does comes later in the
    // log.
    std::function<void(HWND dialog, int id, int code)> onCommand;
};
// A function-local static gives one log, shared by the dialog procedures and the tests. It lives
// across tests, so each test must reset it.
DialogLog& Log() {
    static DialogLog log;
    return log;
}

// Commands from kPlain are ignored, so only the drop-downs' traffic reaches the log.
bool OneOfOurs(int id) {
    return id == kFirst || id == kSecond || id == kStrip;
}

// The page's dialog procedure. It logs notifications from the drop-down ids and counts
// context-menu requests; all other messages get default dialog handling.
INT_PTR CALLBACK RecordingProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        // TRUE lets the dialog manager give the first item the focus.
        return TRUE;
    case WM_COMMAND:
        // lParam is the sending control's window; commands with a zero lParam are skipped. Calling
        // GridDropDownGetSel here captures the value the control holds while it notifies, which is
        // what each note's third field is compared against.
        if (OneOfOurs(LOWORD(wParam)) && lParam) {
            Log().notes.push_back({LOWORD(wParam), HIWORD(wParam), GridDropDownGetSel(reinterpret_cast<HWND>(lParam))});
            // Runs after the push, so values the hook sets do not change the note just recorded.
            if (Log().onCommand) Log().onCommand(dialog, LOWORD(wParam), HIWORD(wParam));
        }
        return TRUE;
    case WM_CONTEXTMENU:
        // The tests expect this count to rise only when the drop-down has no menu of its own to
        // show.
        ++Log().contextMenus;
        return TRUE;
    default:
        // FALSE leaves every other message to the default dialog processing.
        return FALSE;
    }
}

// ---- The caller's cells

struct DrawCall {
    // The window the callback was asked to draw for; the tests expect the drop-down item, never
    // the popup's grid.
    HWND control;
    // The value the cell shows.
    int32_t value;
    // The descriptor's userData as it was handed back.
    LONG_PTR userData;
};
// Every DrawValue call, whether it painted the face, the popup grid or the magnifier. Tests clear
// it before a painting they want to inspect.
std::vector<DrawCall>& Draws() {
    static std::vector<DrawCall> calls;
    return calls;
}
// The colour drawn for values at or below -3. Pixel probes compare against it to see a value of
// the caller's own.
COLORREF g_ownColour = RGB(200, 30, 160);

// Gives each value a colour that depends only on the value, so a pixel read back tells which value
// was drawn there. For 9: red is 261 & 0xFF = 5, green is 90 + 9 = 99, blue is 40, giving RGB(5,
// 99, 40). A value of -1 gets a fixed colour of its own.
COLORREF ValueColour(int32_t value) {
    if (value <= -3) return g_ownColour;
    if (value == -1) return RGB(1, 2, 3);
    return RGB((value * 29) & 0xFF, 90 + (value & 0x3F), 40);
}

// Matches the drawCell.dropDown signature. It records the call and fills only the interior it was
// given, so frames and edges outside that rectangle stay the control's own painting.
void CALLBACK DrawValue(HWND control, HDC dc, int32_t value, const RECT* interior, LONG_PTR userData) {
    Draws().push_back({control, value, userData});
    // The brush is created and deleted on every call. This keeps GDI counts level across the
    // rounds of SomeRoundKeepsTheCounts.
    HBRUSH brush = CreateSolidBrush(ValueColour(value));
    FillRect(dc, interior, brush);
    DeleteObject(brush);
}

// ---- Reading pixels back

std::string Hex(COLORREF c) {
    char text[16];
    // A COLORREF is laid out as 0x00BBGGRR, so the text lists blue first: RGB(1, 2, 3) prints as
    // "030201". Hex strings make failure messages readable while comparing the same value.
    snprintf(text, sizeof text, "%06lx", static_cast<unsigned long>(c));
    return text;
}

// A painted client area. Pixels are stored row by row, with w pixels per row.
struct Face {
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    COLORREF at(int x, int y) const {
        // A probe outside the area answers CLR_INVALID, which matches no colour that is read back,
        // so a misplaced probe fails its comparison instead of reading out of range.
        if (x < 0 || y < 0 || x >= w || y >= h) return CLR_INVALID;
        // Index = y * w + x, computed in size_t so the product cannot overflow int.
        const uint32_t v = pixels[static_cast<size_t>(y) * w + x];
        // Each stored pixel holds red in bits 16 to 23 and blue in the low byte; it is rebuilt
        // here as a COLORREF so it compares with RGB() and GetSysColor values.
        return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
    }
};

// The control's client area painted into a memory device context.
Face PaintFace(HWND wnd) {
    // The canvas is exactly the client size, so the Face has the control's client coordinates.
    RECT c;
    GetClientRect(wnd, &c);
    PixelCanvas canvas(c.right, c.bottom);
    // The canvas is filled black first, so the result does not depend on what the new canvas held.
    PatBlt(canvas.dc, 0, 0, c.right, c.bottom, BLACKNESS);
    // WM_PRINTCLIENT with PRF_CLIENT asks the control to paint its client area into the given
    // device context. The result therefore does not depend on whether the window is visible or
    // covered on screen.
    SendMessageA(wnd, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(canvas.dc), PRF_CLIENT);
    Face f;
    f.pixels = canvas.Pixels();
    f.w = c.right;
    f.h = c.bottom;
    return f;
}

// Edges may be drawn with either of two related system colours, so a probe passes if it matches
// any colour listed.
bool OneOf(COLORREF c, std::initializer_list<int> colours) {
    for (int colour : colours)
        if (c == GetSysColor(colour)) return true;
    return false;
}

// ---- Other programs on the display

// Programs running beside the tests may take the activation at any moment (and the display's
// focus changes with them). Popups act only on the deactivations the tests make themselves;
// those that come from outside are counted, and a step that saw one (and may have lost the
// focus with it) is run again (Steadily).
int g_foreignDeactivations = 0;
// Own raises and lowers this counter. Nested Own calls stack, and the count returns to 0 only when
// the outermost one ends.
int g_ownDeactivations = 0;  // above 0 while a test deactivates something itself

// Installed in SetUp as the popups' deactivation filter. The popup acts on a deactivation only
// while a test is inside Own. The filter ignores its arguments.
bool OnlyOwnDeactivations(HWND, HWND, UINT) {
    return g_ownDeactivations > 0;
}

// The window that last gained the focus: the one the focus comes back to when the application
// is activated again.
HWND g_lastFocused = nullptr;

// A WH_CALLWNDPROC hook for this thread. It sees each sent message before that message's window
// procedure runs.
LRESULT CALLBACK WatchActivations(int code, WPARAM wParam, LPARAM lParam) {
    // WM_SETFOCUS is recorded even inside Own, so g_lastFocused follows every focus change the
    // tests cause.
    if (code == HC_ACTION && reinterpret_cast<const CWPSTRUCT*>(lParam)->message == WM_SETFOCUS)
        g_lastFocused = reinterpret_cast<const CWPSTRUCT*>(lParam)->hwnd;
    // Inside Own, deactivations are the test's own doing and are not counted.
    if (code == HC_ACTION && g_ownDeactivations == 0) {
        const CWPSTRUCT* m = reinterpret_cast<const CWPSTRUCT*>(lParam);
        // A wParam of FALSE in WM_ACTIVATEAPP means this application is losing the activation.
        if (m->message == WM_ACTIVATEAPP && !m->wParam) ++g_foreignDeactivations;
        const WMruDropDn* popup = DropDownOpenPopup();
        // Counts only deactivations of the open, visible popup.
        if (m->message == WM_ACTIVATE && LOWORD(m->wParam) == WA_INACTIVE && popup && m->hwnd == popup->m_hWnd &&
            IsWindowVisible(m->hwnd)) {
            HWND other = reinterpret_cast<HWND>(m->lParam);
            // The grid taking the activation stays within the popup and is not counted. Any other
            // window taking it counts as foreign.
            if (other != popup->m_hWnd && !(popup->m_grid && other == popup->m_grid->m_hWnd))
                ++g_foreignDeactivations;
        }
    }
    // Always passes the message on, so the hook only watches and never changes delivery.
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// What a test does that deactivates something.
template <class Action>
void Own(Action action) {
    // The increment and decrement bracket the action. Any deactivation it causes therefore passes
    // the filter and is not counted as foreign.
    ++g_ownDeactivations;
    action();
    --g_ownDeactivations;
}
// Sends a message inside Own and returns the handler's answer.
LRESULT SendOwn(HWND wnd, UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT answer = 0;
    Own([&] { answer = SendMessageA(wnd, message, wParam, lParam); });
    return answer;
}

// Counts of GDI objects may include other programs' on some systems: a leak shows in every
// round, those only now and then. True when one of five rounds ends with the counts it began
// with.
template <class Round>
bool SomeRoundKeepsTheCounts(Round round) {
    // At most five rounds. Noise from other programs is expected to leave at least one round
    // level; a leak would show in all five.
    for (int i = 0; i < 5; ++i) {
        // Pumps before measuring, so work left queued by earlier steps does not land inside the
        // measured round.
        PumpMessages();
        const GuiCounts before = CountGuiObjects();
        round();
        PumpMessages();
        // Pumps again before the second count, so objects released through posted messages are
        // already gone.
        if (CountGuiObjects() == before) return true;
    }
    return false;
}

// Runs a step that starts from scratch; when a deactivation came from outside meanwhile, its
// failures are forgotten and it runs again (five times at most). The last run's failures are
// reported.
template <class Step>
void Steadily(Step step) {
    // The loop ends only through the return statement, and that return is reached on the fifth
    // attempt at the latest.
    for (int attempt = 1;; ++attempt) {
        // Failures of one attempt are collected here rather than reported at once.
        testing::TestPartResultArray results;
        const int before = g_foreignDeactivations;
        {
            // The interceptor catches every failure on this thread, including ASSERTs. A failed
            // ASSERT returns from the step's lambda, not from the test.
            testing::ScopedFakeTestPartResultReporter intercept(
                testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
            step();
        }
        // A foreign deactivation during the attempt throws its failures away and starts again. On
        // the fifth attempt they are kept whatever happened.
        if (g_foreignDeactivations != before && attempt < 5) continue;
        // The interceptor's scope has ended, so these failures reach the real reporter at their
        // own file and line. They become non-fatal, so later cases of the test still run.
        for (int i = 0; i < results.size(); ++i) {
            const testing::TestPartResult& r = results.GetTestPartResult(i);
            ADD_FAILURE_AT(r.file_name() ? r.file_name() : "?", r.line_number()) << r.message();
        }
        return;
    }
}

// ---- The fixture

class DropDownTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Initialisation and registration must report 1. A failed ASSERT in SetUp ends the test
        // before its body runs.
        ASSERT_EQ(ControlsInit(), 1);
        ASSERT_EQ(MruControlRegister(), 1);
        top_ = MakeTestParent(420, 220);
        ASSERT_TRUE(top_);
        // Each test starts with an empty log and no recorded draws.
        Log() = DialogLog();
        Draws().clear();
        ASSERT_TRUE(MakePage());
        // A null module handle together with this thread's id installs a hook for this thread
        // only.
        watch_ = SetWindowsHookExA(WH_CALLWNDPROC, WatchActivations, nullptr, GetCurrentThreadId());
        ASSERT_TRUE(watch_);
        // Without this filter, activations by outside programs could close a popup in the middle
        // of a step.
        DropDownSetDeactivationFilter(OnlyOwnDeactivations);
    }
    void TearDown() override {
        // Teardown undoes SetUp in reverse. The hook and the three replaceable callbacks
        // (deactivation filter, menu tracker, version source) go back to their defaults, so no
        // test sees another's substitutes.
        if (watch_) UnhookWindowsHookEx(watch_);
        DropDownSetDeactivationFilter(nullptr);
        MfcSetMenuTracker(nullptr);
        ControlsSetVersionSource(nullptr);
        // The page is destroyed before the popup check: destroying a drop-down takes its open
        // popup with it.
        DestroyPage();
        EXPECT_EQ(DropDownOpenPopup(), nullptr) << "the popup went with its drop-down";
        // Expected to be back at 0 once the page and any popup are gone.
        EXPECT_EQ(MfcPreTranslateHookHolds(), 0);
        ReleaseTestParent(top_);
        // Called last, matching ControlsInit in SetUp.
        ControlsTerm();
    }

    bool MakePage() {
        // A modeless page owned by top_. Its items come from the template and are not attached
        // yet.
        dialog_ =
            CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(kPageTemplate), top_, RecordingProc, 0);
        if (!dialog_) return false;
        // Sizes in pixels of their own, whatever the dialog font.
        SetWindowPos(Item(kFirst), nullptr, 10, 10, 80, 22, SWP_NOZORDER | SWP_NOACTIVATE);
        // The two 80-by-22 faces sit side by side: the first at x = 10, the second at x = 100.
        // Press points such as (10, 10), and every pixel probe, depend on these sizes.
        SetWindowPos(Item(kSecond), nullptr, 100, 10, 80, 22, SWP_NOZORDER | SWP_NOACTIVATE);
        return true;
    }
    void DestroyPage() {
        // DestroyWindow also destroys the items, and with them any attached objects.
        if (dialog_) DestroyWindow(dialog_);
        dialog_ = nullptr;
        // Lets messages posted during destruction run before the next check.
        PumpMessages();
    }
    // A new page whose two items are attached with `desc`; the log starts empty.
    bool Fresh(const GridDropDownDesc& desc) {
        // Starts from a new page, so attachments and values from earlier cases do not carry over.
        DestroyPage();
        if (!MakePage()) return false;
        // Both items get the same descriptor. Any result other than 1 from either attach counts as
        // failure.
        if (GridDropDownAttach(&desc, dialog_, kFirst) != 1 || GridDropDownAttach(&desc, dialog_, kSecond) != 1)
            return false;
        // Cleared after attaching, so that only what the test itself does is logged.
        Log() = DialogLog();
        Draws().clear();
        return true;
    }

    // Defaults: 12 cells, up to 8 rows, 5 columns and 16-pixel cells, all drawn by DrawValue. The
    // {} initialisation leaves every other field, including the menu, zero or null.
    static GridDropDownDesc Desc(uint32_t style = 0, int32_t count = 12, int32_t rows = 8, int32_t columns = 5,
                                 int32_t cell = 16) {
        GridDropDownDesc d = {};
        d.drawCell.dropDown = DrawValue;
        d.userData = kUserData;
        d.cellSize = cell;
        d.style = style;
        d.count = count;
        d.rows = rows;
        d.columns = columns;
        return d;
    }

    HWND Item(int id) const { return GetDlgItem(dialog_, id); }
    // FromHandlePermanent finds an object only for an attached item. Unattached items give
    // nullptr, as the first test shows.
    WDropDnGrid* Obj(int id) const { return static_cast<WDropDnGrid*>(CWnd::FromHandlePermanent(Item(id))); }
    // Each popup helper answers null when no popup is open, so they can be called in any state.
    WMruDropDn* Popup() const { return DropDownOpenPopup(); }
    WGridDropDn* Grid() const { return Popup() ? Popup()->m_grid : nullptr; }
    HWND GridWnd() const { return Grid() ? Grid()->m_hWnd : nullptr; }
    HWND PopupWnd() const { return Popup() ? Popup()->m_hWnd : nullptr; }
    HWND ButtonWnd() const { return Popup() ? Popup()->m_button.m_hWnd : nullptr; }

    // A press and release on the face, then whatever was posted.
    void PressFace(int id, int x = 10, int y = 10) {
        // The press takes the focus: away from an open popup, which it closes.
        if (Popup())
            SendOwn(Item(id), WM_LBUTTONDOWN, MK_LBUTTON, PointParam(x, y));
        else
            SendMessageA(Item(id), WM_LBUTTONDOWN, MK_LBUTTON, PointParam(x, y));
        // The release is sent right after the press, while the press's capture still holds.
        SendMessageA(Item(id), WM_LBUTTONUP, 0, PointParam(x, y));
        // Runs whatever the press and release posted (notifications, the popup's opening) before
        // the test checks anything.
        PumpMessages();
    }
    // The centre of cell `cell` of the popup grid (-1: the none item).
    POINT CellCentre(int32_t cell) const {
        WGridDropDn* g = Grid();
        // With no grid, the point lies far outside any window, so a click there hits nothing.
        if (!g) return {-1000, -1000};
        // Grid cell numbers are offset by m_geo.extra. For example, with extra = 1, cell -1 is
        // grid position 0 and cell 3 is position 4.
        const int32_t index = cell + g->m_geo.extra;
        const RECT r = g->CellRect(GridPositionOf(g->m_geo, index));
        // The centre is the midpoint of the cell rectangle, in the grid's client coordinates.
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    void ClickCell(int32_t cell) {
        const POINT p = CellCentre(cell);
        // Sent straight to the grid window with client coordinates, so the position on screen does
        // not matter.
        SendMessageA(GridWnd(), WM_LBUTTONDOWN, MK_LBUTTON, PointParam(p.x, p.y));
        SendMessageA(GridWnd(), WM_LBUTTONUP, 0, PointParam(p.x, p.y));
        PumpMessages();
    }
    void RightClickCell(int32_t cell) {
        const POINT p = CellCentre(cell);
        // The right-button counterpart of ClickCell. The tests expect it to pick only when style
        // 0x800 is set.
        SendMessageA(GridWnd(), WM_RBUTTONDOWN, MK_RBUTTON, PointParam(p.x, p.y));
        SendMessageA(GridWnd(), WM_RBUTTONUP, 0, PointParam(p.x, p.y));
        PumpMessages();
    }
    // A message through the queue, as typed keys come.
    void PostAndPump(HWND wnd, UINT message, WPARAM wParam, LPARAM lParam = 1) {
        // Posting sends the message through the loop that PumpMessages runs, as typed keys arrive,
        // rather than into the window procedure directly as SendMessage would.
        PostMessageA(wnd, message, wParam, lParam);
        PumpMessages();
    }
    void CloseAnyPopup() {
        // WM_CLOSE is posted inside Own, because closing deactivates the popup and that must not
        // be counted as foreign.
        if (Popup()) Own([&] { PostAndPump(PopupWnd(), WM_CLOSE, 0, 0); });
    }
    RECT ScreenRect(HWND wnd) const {
        RECT r;
        // Screen coordinates, so popups can be compared with their controls and with the screen's
        // edges.
        GetWindowRect(wnd, &r);
        return r;
    }

    // top_ is the test parent window (MakeTestParent, 420 by 220). It owns the page and, through
    // the page, the popups.
    HWND top_ = nullptr;
    HWND dialog_ = nullptr;
    // The WH_CALLWNDPROC hook handle. It is unhooked in TearDown only if SetUp got that far.
    HHOOK watch_ = nullptr;
};

// ---- Registration and attaching

TEST_F(DropDownTest, TheTemplateClassIsRegisteredAndItsItemsArePlainWindowsUntilAttached) {
    // The class already exists with this procedure, and a second registration still reports 1.
    EXPECT_EQ(MruControlRegister(), 1) << "already registered with this procedure";
    WNDCLASSA info;
    ASSERT_TRUE(GetClassInfoA(ControlsRegistrationInstance(), MRUCONTROL_CLASS_NAME, &info));
    EXPECT_EQ(info.style, 0x8Bu);
    EXPECT_EQ(info.cbClsExtra, 0);
    EXPECT_EQ(info.cbWndExtra, 0);
    EXPECT_EQ(info.hCursor, nullptr);
    EXPECT_EQ(info.hIcon, nullptr);
    EXPECT_EQ(info.hbrBackground, nullptr);
    HWND item = Item(kFirst);
    ASSERT_TRUE(item);
    // Once an item is created, its window procedure is no longer the class's.
    EXPECT_NE(GetWindowLongPtrA(item, GWLP_WNDPROC), GetClassLongPtrA(item, GCLP_WNDPROC))
        << "the class procedure handed the item on";
    // Until an item is attached, no object is tied to it and the functions answer -1 for it.
    EXPECT_EQ(CWnd::FromHandlePermanent(item), nullptr);
    EXPECT_EQ(GridDropDownGetSel(item), -1);

    // A class of that name with another procedure is not ours.
    DestroyPage();
    // After our classes are unregistered, a class of the same name with DefWindowProcA makes
    // registration report 0. When that class is removed, registration succeeds again.
    MfcUnregisterClasses();
    WNDCLASSA other = {};
    other.lpfnWndProc = DefWindowProcA;
    other.hInstance = ControlsRegistrationInstance();
    other.lpszClassName = MRUCONTROL_CLASS_NAME;
    ASSERT_TRUE(RegisterClassA(&other));
    EXPECT_EQ(MruControlRegister(), 0);
    UnregisterClassA(MRUCONTROL_CLASS_NAME, ControlsRegistrationInstance());
    EXPECT_EQ(MruControlRegister(), 1);
    // The page is rebuilt for TearDown, which destroys it.
    ASSERT_TRUE(MakePage());
}

TEST_F(DropDownTest, TheClassesCarryRecordsThatMakeThem) {
    // For each runtime class: its name, its schema, its base class, and whether it can be created
    // dynamically.
    const struct {
        const CRuntimeClass* cls;
        const char* name;
        const CRuntimeClass* base;
    } cases[] = {
        {MFC_RUNTIME_CLASS(WDropDnGrid), "WDropDnGrid", MFC_RUNTIME_CLASS(CWnd)},
        {MFC_RUNTIME_CLASS(WMruDropDn), "WMruDropDn", MFC_RUNTIME_CLASS(CWnd)},
        {MFC_RUNTIME_CLASS(WGridDropDn), "WGridDropDn", MFC_RUNTIME_CLASS(CWnd)},
        {MFC_RUNTIME_CLASS(WMruCtrl), "WMruCtrl", MFC_RUNTIME_CLASS(WDropDnGrid)},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(c.cls->m_lpszClassName, c.name);
        EXPECT_EQ(c.cls->m_wSchema, 0xFFFFu) << c.name;
        EXPECT_EQ(c.cls->m_pBaseClass, c.base) << c.name;
        // CreateObject makes a heap object of exactly that class. It has no window and is deleted
        // here.
        CObject* made = c.cls->CreateObject();
        ASSERT_NE(made, nullptr) << c.name;
        EXPECT_EQ(made->GetRuntimeClass(), c.cls);
        delete made;
    }
    // The class attaching makes answers as a drop-down grid.
    const GridDropDownDesc d = Desc();
    ASSERT_EQ(GridDropDownAttach(&d, dialog_, kFirst), 1);
    // After attaching, the item's object is a WDropDnGrid or derives from it.
    EXPECT_TRUE(Obj(kFirst)->IsKindOf(MFC_RUNTIME_CLASS(WDropDnGrid)));
    // The item asks the dialog manager for arrow keys only.
    EXPECT_EQ(SendMessageA(Item(kFirst), WM_GETDLGCODE, 0, 0), DLGC_WANTARROWS);
}

TEST_F(DropDownTest, AttachingTakesTheDescriptorAndGivesTheButtonItsCaption) {
    // Blank or whitespace-only text gets the default caption. Any other text is kept as it is,
    // trailing spaces included.
    const struct {
        const char* text;
        const char* caption;
    } cases[] = {
        {"", "Others..."},
        {"   \t", "Others..."},
        {"More colours...", "More colours..."},
        {"Pick  ", "Pick  "},
    };
    // One menu serves every case. It must survive each DestroyPage, because the caller owns it.
    HMENU menu = CreatePopupMenu();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        DestroyPage();
        ASSERT_TRUE(MakePage());
        SetWindowTextA(Item(kFirst), c.text);
        // Of the style bits set, only 0x800, 0x20 and 0x8 reach m_popupStyle. Rows of 6 become
        // m_maxRows.
        GridDropDownDesc d = Desc(0x20 | 0x400 | 0x800 | 0x1000 | 0x2 | 0x200 | 0x8, 33, 6, 7, 18);
        d.menu = menu;
        ASSERT_EQ(GridDropDownAttach(&d, dialog_, kFirst), 1);
        WDropDnGrid* obj = Obj(kFirst);
        ASSERT_TRUE(obj);
        char text[64] = {};
        GetWindowTextA(Item(kFirst), text, sizeof text);
        EXPECT_STREQ(text, c.caption);
        EXPECT_EQ(obj->m_notify, dialog_);
        // After attaching: value 0, face up (1), one recent cell holding 0, nothing released, and
        // an empty release map with 17 buckets.
        EXPECT_EQ(obj->m_value, 0);
        EXPECT_EQ(obj->m_faceState, 1);
        EXPECT_EQ(obj->m_autoDelete, 1);
        EXPECT_EQ(obj->m_maxRows, 6);
        EXPECT_EQ(obj->m_zoomOn, 1);
        EXPECT_EQ(obj->m_zoomPercent, 100);
        EXPECT_EQ(obj->m_popupStyle, 0x800u | 0x20u | 0x8u) << "0x2, 0x200, 0x400 and 0x1000 up are the drop-down's";
        EXPECT_EQ(obj->m_desc.count, 33);
        EXPECT_EQ(obj->m_desc.cellSize, 18);
        EXPECT_EQ(obj->m_menu.m_hMenu, menu);
        EXPECT_EQ(obj->m_recentCount, 1);
        EXPECT_EQ(obj->RowCell(0), 0);
        EXPECT_EQ(obj->m_released, -1);
        EXPECT_EQ(obj->m_release.GetHashTableSize(), 17u);
        EXPECT_TRUE(obj->m_release.IsEmpty());
    }
    DestroyPage();
    EXPECT_TRUE(IsMenu(menu)) << "the caller's menu outlives the control";
    DestroyMenu(menu);
    ASSERT_TRUE(MakePage());
}

TEST_F(DropDownTest, AFailedAttachLeavesNothingBehind) {
    // The first item is attached and set to 6. The four failing attaches below must leave it as it
    // is.
    const GridDropDownDesc d = Desc();
    ASSERT_EQ(GridDropDownAttach(&d, dialog_, kFirst), 1);
    ASSERT_EQ(GridDropDownSetSel(Item(kFirst), 6), 1);
    PumpMessages();
    const LONG_PTR secondProc = GetWindowLongPtrA(Item(kSecond), GWLP_WNDPROC);
    const struct {
        const char* what;
        const GridDropDownDesc* desc;
        HWND dialog;
        int id;
    } cases[] = {
        {"a missing item", &d, dialog_, 999},
        {"no dialog", &d, nullptr, kFirst},
        {"an item attached already", &d, dialog_, kFirst},
        {"no descriptor", nullptr, dialog_, kSecond},
    };
    for (const auto& c : cases) {
        // Each failing attach must report 0, and in some round it must leave the GDI counts where
        // they began.
        EXPECT_TRUE(SomeRoundKeepsTheCounts([&] { EXPECT_EQ(GridDropDownAttach(c.desc, c.dialog, c.id), 0); }))
            << c.what;
    }
    EXPECT_EQ(GridDropDownGetSel(Item(kFirst)), 6) << "the first attachment still answers";
    EXPECT_EQ(CWnd::FromHandlePermanent(Item(kSecond)), nullptr);
    // The second item gets neither an object nor a new window procedure from the failed attach.
    EXPECT_EQ(GetWindowLongPtrA(Item(kSecond), GWLP_WNDPROC), secondProc);
}

TEST_F(DropDownTest, TheFunctionsAnswerOnlyForDropDownGrids) {
    const GridDropDownDesc d = Desc();
    ASSERT_EQ(GridDropDownAttach(&d, dialog_, kFirst), 1);
    // A window object of another class, and windows without one.
    WGridPicker picker;
    RECT r = {0, 40, 100, 100};
    CWnd page;
    // A temporary wrapper gives the picker a parent object. It is detached at the end, so the
    // object lets go of the page before it goes out of scope.
    ASSERT_TRUE(page.Attach(dialog_));
    ASSERT_EQ(picker.Create(WS_CHILD, r, &page, 77), 1);
    picker.Setup(Desc(0, 9, 2, 3));
    const int32_t pickerCount = picker.m_geo.count;
    const struct {
        const char* what;
        HWND wnd;
    } cases[] = {
        {"a grid picker", picker.m_hWnd},
        {"a plain button", Item(kPlain)},
        {"an item not attached", Item(kSecond)},
        {"the page", dialog_},
        {"no window", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // For every window that is not a drop-down grid: GetSel answers -1, SetSel reports 0, and
        // SetCount does nothing.
        EXPECT_EQ(GridDropDownGetSel(c.wnd), -1);
        EXPECT_EQ(GridDropDownSetSel(c.wnd, 4), 0);
        GridDropDownSetCount(c.wnd, 2);
    }
    EXPECT_EQ(picker.m_geo.count, pickerCount) << "the picker's count is its own";
    // The attached item answers each of the three calls.
    EXPECT_EQ(GridDropDownSetSel(Item(kFirst), 4), 1);
    EXPECT_EQ(GridDropDownGetSel(Item(kFirst)), 4);
    GridDropDownSetCount(Item(kFirst), 21);
    EXPECT_EQ(Obj(kFirst)->m_desc.count, 21);
    // Neither SetSel nor SetCount sends a notification.
    EXPECT_TRUE(Log().notes.empty()) << "none of these notify";
    DestroyWindow(picker.m_hWnd);
    page.Detach();
}

// ---- What the dialog hears

TEST_F(DropDownTest, NotificationsComeInTheirOrder) {
    // Short names keep the case table readable.
    const int F = kFirst, S = kSecond;
    // Each case gives a style, an action, the notes expected in order, and whether a popup stays
    // open afterwards. In every case that opens a popup, code 5 is the first thing the dialog
    // hears.
    const struct {
        const char* what;
        uint32_t style;
        std::function<void()> act;
        std::vector<Note> notes;
        bool openAfter;
    } cases[] = {
        {"open", 0, [&] { PressFace(F); }, {{F, 5, 0}}, true},
        {"a pick", 0, [&] { PressFace(F); ClickCell(3); }, {{F, 5, 0}, {F, 1, 3}, {F, 4, 3}}, false},
        {"the none item", 0x10, [&] { PressFace(F); ClickCell(-1); }, {{F, 5, 0}, {F, 10, -2}, {F, 4, -2}}, false},
        {"Others...", 0x400,
         [&] {
             PressFace(F);
             SendMessageA(ButtonWnd(), BM_CLICK, 0, 0);
             PumpMessages();
         },
         {{F, 5, 0}, {F, 4, -3}, {F, 11, -3}}, false},
        {"double-click in the grid", 0,
         [&] {
             PressFace(F);
             const POINT p = CellCentre(2);
             SendMessageA(GridWnd(), WM_LBUTTONDBLCLK, MK_LBUTTON, PointParam(p.x, p.y));
             PumpMessages();
         },
         {{F, 5, 0}, {F, 3, 0}, {F, 4, 0}}, false},
        {"double-click on the face", 0, [&] { SendMessageA(Item(F), WM_LBUTTONDBLCLK, MK_LBUTTON, PointParam(9, 9)); },
         {{F, 3, 0}}, false},
        {"Escape", 0, [&] { PressFace(F); PostAndPump(GridWnd(), WM_KEYDOWN, VK_ESCAPE); }, {{F, 5, 0}, {F, 4, 0}},
         false},
        {"Enter takes the current cell", 0,
         [&] {
             // Set before opening, so the opening note already carries 7 and Enter picks 7.
             GridDropDownSetSel(Item(F), 7);
             PressFace(F);
             PostAndPump(GridWnd(), WM_KEYDOWN, VK_RETURN);
         },
         {{F, 5, 7}, {F, 1, 7}, {F, 4, 7}}, false},
        {"an arrow key moves, Enter takes", 0,
         [&] {
             PressFace(F);
             // Right moves from cell 0 to cell 1, which Enter then picks.
             PostAndPump(GridWnd(), WM_KEYDOWN, VK_RIGHT);
             PostAndPump(GridWnd(), WM_KEYDOWN, VK_RETURN);
         },
         {{F, 5, 0}, {F, 1, 1}, {F, 4, 1}}, false},
        {"Enter sent to the grid", 0,
         [&] {
             PressFace(F);
             // With 5 columns, Down moves from cell 0 to cell 5. The keys are sent rather than
             // posted and still pick 5.
             SendMessageA(GridWnd(), WM_KEYDOWN, VK_DOWN, 1);
             SendMessageA(GridWnd(), WM_KEYDOWN, VK_RETURN, 1);
             PumpMessages();
         },
         {{F, 5, 0}, {F, 1, 5}, {F, 4, 5}}, false},
        {"a character", 0, [&] { PressFace(F); PostAndPump(GridWnd(), WM_CHAR, 'q'); }, {{F, 5, 0}, {F, 4, 0}}, false},
        {"a system key", 0, [&] { PressFace(F); PostAndPump(GridWnd(), WM_SYSKEYDOWN, 'Q', 1 << 29); },
         {{F, 5, 0}, {F, 4, 0}}, false},
        {"Enter with no cell to take", 0,
         [&] {
             // With no cells, Enter has nothing to pick and only the closing note comes.
             GridDropDownSetCount(Item(F), 0);
             PressFace(F);
             PostAndPump(GridWnd(), WM_KEYDOWN, VK_RETURN);
         },
         {{F, 5, 0}, {F, 4, 0}}, false},
        {"Shift", 0, [&] { PressFace(F); PostAndPump(GridWnd(), WM_KEYDOWN, VK_SHIFT); }, {{F, 5, 0}, {F, 4, 0}},
         false},
        {"the second drop-down pressed, then again", 0,
         [&] {
             PressFace(F);
             // Pressing the second face closes the first popup without opening another. The
             // closing note carries the second item's id. The next press opens the second one's
             // popup.
             PressFace(S);
             EXPECT_EQ(Obj(F)->m_faceState, 1) << "the first one's face came up";
             EXPECT_EQ(Popup(), nullptr);
             PressFace(S);
         },
         {{F, 5, 0}, {S, 4, 0}, {S, 5, 0}}, true},
        {"the face pressed again", 0,
         [&] {
             PressFace(F);
             // A second press on the same face closes its popup.
             PressFace(F);
         },
         {{F, 5, 0}, {F, 4, 0}}, false},
        {"space on the face", 0, [&] { SendMessageA(Item(F), WM_KEYDOWN, VK_SPACE, 1); }, {{F, 5, 0}}, true},
        {"Alt+Down on the face", 0, [&] { SendMessageA(Item(F), WM_SYSKEYDOWN, VK_DOWN, 1 << 29); }, {{F, 5, 0}},
         true},
        {"other keys on the face", 0,
         [&] {
             // Plain Down and Alt+Up do not open the popup.
             SendMessageA(Item(F), WM_KEYDOWN, VK_DOWN, 1);
             SendMessageA(Item(F), WM_SYSKEYDOWN, VK_UP, 1 << 29);
         },
         {}, false},
        {"a right-click in the grid picks with 0x800", 0x800, [&] { PressFace(F); RightClickCell(2); },
         {{F, 5, 0}, {F, 8, 0}, {F, 4, 2}}, false},
        {"a right-click on the none item", 0x810, [&] { PressFace(F); RightClickCell(-1); },
         {{F, 5, 0}, {F, 9, 0}, {F, 4, -2}}, false},
        {"a right-click without 0x800", 0, [&] { PressFace(F); RightClickCell(2); }, {{F, 5, 0}}, true},
        {"hovering over a grid cell", 0,
         [&] {
             PressFace(F);
             const POINT p = CellCentre(4);
             SendMessageA(GridWnd(), WM_MOUSEMOVE, 0, PointParam(p.x, p.y));
             // Hovering sends code 2 and records cell 4 as hovered. The value stays 0.
             EXPECT_EQ(Obj(F)->m_hovered, 4);
         },
         {{F, 5, 0}, {F, 2, 0}}, true},
        {"another window activated", 0,
         [&] {
             PressFace(F);
             // The popup is deactivated in favour of top_, inside Own so the filter lets it act.
             // The popup closes.
             SendOwn(PopupWnd(), WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(top_));
             PumpMessages();
         },
         {{F, 5, 0}, {F, 4, 0}}, false},
        {"the grid activated", 0,
         [&] {
             PressFace(F);
             // The activation moving to the popup's own grid keeps it open.
             SendOwn(PopupWnd(), WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(GridWnd()));
             PumpMessages();
         },
         {{F, 5, 0}}, true},
        {"the application deactivated", 0,
         [&] {
             PressFace(F);
             // The application losing the activation closes the popup.
             SendOwn(PopupWnd(), WM_ACTIVATEAPP, FALSE, 0);
             PumpMessages();
         },
         {{F, 5, 0}, {F, 4, 0}}, false},
    };
    for (const auto& c : cases) {
        Steadily([&] {
            SCOPED_TRACE(c.what);
            // Each case starts on a new page, with both items attached using that case's style.
            ASSERT_TRUE(Fresh(Desc(c.style)));
            c.act();
            EXPECT_EQ(Log().notes, c.notes);
            EXPECT_EQ(Popup() != nullptr, c.openAfter);
            if (!c.openAfter) {
                // A popup that has closed has also brought its face back up.
                EXPECT_EQ(Obj(F)->m_faceState, 1);
            }
            // Leaves no popup for the next case or for another attempt.
            CloseAnyPopup();
            EXPECT_EQ(Popup(), nullptr);
        });
    }
}

// One call to a test filter: the popup window, the window given as the other one, and the message.
struct FilterCall {
    HWND popup, other;
    UINT message;
};
std::vector<FilterCall>& FilterCalls() {
    static std::vector<FilterCall> calls;
    return calls;
}
// Records its arguments and turns the deactivation down.
bool Refuse(HWND popup, HWND other, UINT message) {
    FilterCalls().push_back({popup, other, message});
    return false;
}
// Records its arguments and lets the deactivation act.
bool Accept(HWND popup, HWND other, UINT message) {
    FilterCalls().push_back({popup, other, message});
    return true;
}

// With no filter, both messages close the popup. A filter that refuses keeps it open. The filter
// receives the popup, the window named in WM_ACTIVATE (null for WM_ACTIVATEAPP) and the message.
TEST_F(DropDownTest, TheSystemsDeactivationsGoThroughTheSeam) {
    const struct {
        const char* what;
        DropDownDeactivationFilterFn filter;
        UINT message;
        bool closes;
    } cases[] = {
        {"no filter: the application deactivated", nullptr, WM_ACTIVATEAPP, true},
        {"no filter: another window activated", nullptr, WM_ACTIVATE, true},
        {"refused", Refuse, WM_ACTIVATEAPP, false},
        {"refused: another window", Refuse, WM_ACTIVATE, false},
        {"accepted", Accept, WM_ACTIVATE, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Fresh(Desc()));
        PressFace(kFirst);
        ASSERT_TRUE(Popup());
        HWND popup = PopupWnd();
        FilterCalls().clear();
        // The filter is changed only around the send and is restored to OnlyOwnDeactivations
        // straight after.
        DropDownSetDeactivationFilter(c.filter);
        if (c.message == WM_ACTIVATEAPP)
            SendMessageA(popup, WM_ACTIVATEAPP, FALSE, 0);
        else
            SendMessageA(popup, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(top_));
        PumpMessages();
        DropDownSetDeactivationFilter(OnlyOwnDeactivations);
        EXPECT_EQ(Popup() == nullptr, c.closes);
        if (c.filter) {
            // Only the first recorded call is checked, because calls caused by outside programs
            // may follow it.
            ASSERT_GE(FilterCalls().size(), 1u) << "(programs beside the test may add theirs)";
            EXPECT_EQ(FilterCalls()[0].popup, popup);
            EXPECT_EQ(FilterCalls()[0].other, c.message == WM_ACTIVATE ? top_ : nullptr);
            EXPECT_EQ(FilterCalls()[0].message, c.message);
        }
        CloseAnyPopup();
    }
}

// During the Others notification the handler sees -3, and the popup is already closed. Whatever
// value the handler leaves is the one the recent row keeps.
TEST_F(DropDownTest, OthersRecordsTheValueTheHandlerLeft) {
    const struct {
        const char* what;
        int handlerSets;  // 0: the handler leaves -3
        std::vector<int32_t> row;
    } cases[] = {
        {"-3 recorded", 0, {-3}},
        {"the handler's own pick recorded", 9, {9}},
    };
    for (const auto& c : cases) {
        Steadily([&] {
            SCOPED_TRACE(c.what);
            ASSERT_TRUE(Fresh(Desc(0x400)));
            // 99 remains only if the handler never ran, and then the check against -3 fails.
            int seenAtOthers = 99;
            Log().onCommand = [&](HWND, int id, int code) {
                if (code != kDropNotifyOthers) return;
                seenAtOthers = GridDropDownGetSel(Item(id));
                EXPECT_EQ(Popup(), nullptr) << "closed before code 11";
                // A set made inside the handler replaces -3 before the row records it.
                if (c.handlerSets) GridDropDownSetSel(Item(id), c.handlerSets);
            };
            PressFace(kFirst);
            ASSERT_TRUE(Popup());
            SendMessageA(ButtonWnd(), BM_CLICK, 0, 0);
            PumpMessages();
            Log().onCommand = nullptr;
            EXPECT_EQ(seenAtOthers, -3);
            WDropDnGrid* obj = Obj(kFirst);
            // The recent row is compared as a vector of its m_recentCount values.
            EXPECT_EQ(std::vector<int32_t>(obj->m_recent, obj->m_recent + obj->m_recentCount), c.row);
        });
    }
}

TEST_F(DropDownTest, AReleaseAwayFromThePressAndTheRecentCellsSetsNone) {
    Steadily([&] {
        ASSERT_TRUE(Fresh(Desc()));
        // The second item holds 3 before its face is pressed.
        GridDropDownSetSel(Item(kSecond), 3);
        PressFace(kFirst);
        ASSERT_TRUE(Popup());
        // The second face pressed: the first one's popup closes and the capture stays.
        SendOwn(Item(kSecond), WM_LBUTTONDOWN, MK_LBUTTON, PointParam(10, 10));
        EXPECT_EQ(GetCapture(), Item(kSecond));
        // (-6, 30) lies outside the 80-by-22 face, and the recent cells are elsewhere. The release
        // sets the value to none (-1) and frees the capture.
        SendMessageA(Item(kSecond), WM_LBUTTONUP, 0, PointParam(-6, 30));
        PumpMessages();
        EXPECT_EQ(GetCapture(), nullptr);
        EXPECT_EQ(GridDropDownGetSel(Item(kSecond)), -1);
        // The closing note carries the second item's id with the value it held, 3, before it
        // became -1.
        EXPECT_EQ(Log().notes, (std::vector<Note>{{kFirst, 5, 0}, {kSecond, 4, 3}}));
        // A release without the capture does nothing.
        SendMessageA(Item(kSecond), WM_LBUTTONUP, 0, PointParam(-6, 30));
        // No new note is added, so the log still holds 2 entries.
        EXPECT_EQ(Log().notes.size(), 2u);
    });
}

TEST_F(DropDownTest, TheFaceReportsRightClicksAndHoversOverItsRecentCells) {
    const struct {
        const char* what;
        uint32_t style;
        UINT message;
        int x;
        std::vector<Note> notes;
        // The expected value, right-clicked cell and hovered cell after the message.
        int32_t value, rightClicked, hovered;
    } cases[] = {
        // Row (4, -2, 6); hits fall on 16-pixel cells.
        {"right release on a cell, 0x800", 0x800, WM_RBUTTONUP, 5, {{kFirst, 8, 4}}, 4, 4, -1},
        {"right release on the none item", 0x800, WM_RBUTTONUP, 20, {{kFirst, 9, -2}}, -2, -2, -1},
        {"right release on nothing", 0x800, WM_RBUTTONUP, 60, {}, -1, -1, -1},
        {"right release without 0x800", 0, WM_RBUTTONUP, 5, {}, 0, -1, -1},
        {"hover on a cell", 0, WM_MOUSEMOVE, 40, {{kFirst, 2, 0}}, 0, -1, 6},
        {"hover on the none item", 0, WM_MOUSEMOVE, 20, {}, 0, -1, -2},
        {"hover on nothing", 0, WM_MOUSEMOVE, 70, {}, 0, -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Fresh(Desc(c.style)));
        const int32_t row[3] = {4, -2, 6};
        // SetRow replaces the recent row directly, bypassing SetSel.
        ASSERT_EQ(Obj(kFirst)->SetRow(row, 3), 1);
        SendMessageA(Item(kFirst), c.message, 0, PointParam(c.x, 10));
        PumpMessages();
        EXPECT_EQ(Log().notes, c.notes);
        EXPECT_EQ(Obj(kFirst)->m_value, c.value);
        EXPECT_EQ(Obj(kFirst)->m_rightClicked, c.rightClicked);
        EXPECT_EQ(Obj(kFirst)->m_hovered, c.hovered);
    }
}

// ---- The recent row

TEST_F(DropDownTest, TheRecentRowTakesNewValuesAndReleasesWhatLeavesIt) {
    ASSERT_TRUE(Fresh(Desc()));
    WDropDnGrid* obj = Obj(kFirst);
    // Each release notification records the released value and the m_releasing flag as they stand
    // during the notification.
    std::vector<std::pair<int32_t, int32_t>> released;  // value, releasing flag
    Log().onCommand = [&](HWND, int id, int code) {
        if (code == kDropNotifyRelease) released.push_back({Obj(id)->m_released, Obj(id)->m_releasing});
    };
    const int32_t start[3] = {0, 1, 2};
    // The row holds three values. A new value enters at the end and the oldest one leaves.
    ASSERT_EQ(obj->SetRow(start, 3), 1);
    // The map is keyed by the value cast to a pointer. Entry 2 gets a non-null payload, so its
    // leaving the row is announced.
    ASSERT_TRUE(obj->m_release.SetAt(reinterpret_cast<void*>(static_cast<intptr_t>(2)), reinterpret_cast<void*>(77)));
    const struct {
        int32_t value;
        std::vector<int32_t> row;
        std::vector<std::pair<int32_t, int32_t>> released;
    } steps[] = {
        {7, {1, 2, 7}, {}},
        {1, {1, 2, 7}, {}},        // there already: nothing moves
        {8, {2, 7, 8}, {}},        // 1 leaves; it has no entry
        {9, {7, 8, 9}, {{2, 1}}},  // 2 leaves and is announced while the flag is set
        {2, {8, 9, 2}, {{2, 1}}},  // its entry went with it
    };
    for (const auto& s : steps) {
        EXPECT_EQ(GridDropDownSetSel(Item(kFirst), s.value), 1);
        EXPECT_EQ(GridDropDownGetSel(Item(kFirst)), s.value);
        EXPECT_EQ(std::vector<int32_t>(obj->m_recent, obj->m_recent + obj->m_recentCount), s.row) << s.value;
        EXPECT_EQ(released, s.released) << s.value;
        // The flag is set only during the notification; after every step it is 0 again.
        EXPECT_EQ(obj->m_releasing, 0);
    }
    // The entry for 2 went when 2 left the row, so the map ends empty.
    EXPECT_TRUE(obj->m_release.IsEmpty());
    // Every logged note is a release note.
    for (const Note& n : Log().notes) EXPECT_EQ(n.code, kDropNotifyRelease) << "set-selection itself says nothing";

    // Destruction announces every entry that is left.
    released.clear();
    // Two entries are left: 8, which is in the row, and -40, which is not. Destruction announces
    // both, whether or not they are in the row.
    obj->m_release.SetAt(reinterpret_cast<void*>(static_cast<intptr_t>(8)), nullptr);
    obj->m_release.SetAt(reinterpret_cast<void*>(static_cast<intptr_t>(-40)), nullptr);
    DestroyPage();
    // Sorted because the map's order of enumeration is not fixed.
    std::sort(released.begin(), released.end());
    EXPECT_EQ(released, (std::vector<std::pair<int32_t, int32_t>>{{-40, 1}, {8, 1}}));
    // The page is rebuilt for TearDown.
    ASSERT_TRUE(MakePage());
}

TEST_F(DropDownTest, ACallersOwnValueSetAgainRepaintsTheFace) {
    const struct {
        int32_t first, second;
        bool repaint;
    } cases[] = {{-3, -3, true}, {-5, -5, true}, {5, 5, false}, {-2, -2, false}, {-1, -1, false}};
    for (const auto& c : cases) {
        ASSERT_TRUE(Fresh(Desc()));
        GridDropDownSetSel(Item(kFirst), c.first);
        // UpdateWindow clears the paint left by the first set, so the update region afterwards
        // reflects only the second set.
        UpdateWindow(Item(kFirst));
        RECT dirty;
        ASSERT_FALSE(GetUpdateRect(Item(kFirst), &dirty, FALSE));
        GridDropDownSetSel(Item(kFirst), c.second);
        EXPECT_EQ(GetUpdateRect(Item(kFirst), &dirty, FALSE) != 0, c.repaint) << c.first;
    }
}

// ---- Pictures

TEST_F(DropDownTest, TheFaceShowsItsEdgeArrowAndLastValueInEachState) {
    ASSERT_TRUE(Fresh(Desc()));
    HWND item = Item(kFirst);
    GridDropDownSetSel(item, 4);
    GridDropDownSetSel(item, 9);  // one cell: the last value shows
    RECT client;
    GetClientRect(item, &client);
    // The arrow strip, the inner rectangle and the arrow's shape are all derived from the client
    // rectangle and the scroll-bar height, just as the control derives them.
    const RECT strip = DropDownArrowStrip(client, GetSystemMetrics(SM_CYVSCROLL));
    const RECT inner = DropDownInnerRect(client, GetSystemMetrics(SM_CYVSCROLL));
    const DropDownArrow a = DropDownArrowShape(strip);
    const int midY = client.bottom / 2;
    const COLORREF text = GetSysColor(COLOR_BTNTEXT), faceColour = GetSysColor(COLOR_BTNFACE),
                   shadow = GetSysColor(COLOR_BTNSHADOW), light = GetSysColor(COLOR_BTNHIGHLIGHT);
    // Each case sets one state on the face. Pressed shifts the arrow one pixel down and right.
    // Disabled draws the arrow in the shadow colour, with the highlight colour beside it.
    enum State { kUp, kPressed, kDisabled, kFocused };
    const struct {
        const char* what;
        State state;
        bool raised;
        COLORREF arrowAt, arrowBelowRight, pastTopLine, belowTip;
    } cases[] = {
        {"up", kUp, true, text, text, faceColour, faceColour},
        {"pressed", kPressed, false, faceColour, text, text, text},
        {"disabled", kDisabled, true, shadow, shadow, light, light},
        {"focused", kFocused, true, text, text, faceColour, faceColour},
    };
    SetFocus(Item(kPlain));
    // The reference picture: enabled, up, and without the focus. Focused and up pictures are
    // compared against it pixel by pixel.
    const Face plain = PaintFace(item);
    for (const auto& c : cases) {
        Steadily([&] {
            SCOPED_TRACE(c.what);
            SetFocus(Item(kPlain));
            EnableWindow(item, c.state != kDisabled);
            // The face state is written directly: 2 pressed, 1 up.
            Obj(kFirst)->m_faceState = c.state == kPressed ? 2 : 1;
            if (c.state == kFocused) SetFocus(item);
            const Face f = PaintFace(item);
            // The soft edge: light on the left, dark on the right when raised, the other way sunken.
            if (c.raised) {
                EXPECT_TRUE(OneOf(f.at(0, midY), {COLOR_3DHILIGHT, COLOR_3DLIGHT})) << Hex(f.at(0, midY));
                EXPECT_TRUE(OneOf(f.at(client.right - 1, midY), {COLOR_3DSHADOW, COLOR_3DDKSHADOW}));
            } else {
                EXPECT_TRUE(OneOf(f.at(0, midY), {COLOR_3DSHADOW, COLOR_3DDKSHADOW})) << Hex(f.at(0, midY));
                EXPECT_TRUE(OneOf(f.at(client.right - 1, midY), {COLOR_3DHILIGHT, COLOR_3DLIGHT}));
            }
            // The arrow: its top line's first pixel, the tip one line down and right of it, and
            // the pixel after the top line (where the second image spills over when there is one).
            EXPECT_EQ(Hex(f.at(a.x, a.y)), Hex(c.arrowAt));
            EXPECT_EQ(Hex(f.at(a.x + a.lines, a.y + a.lines)), Hex(c.belowTip)) << "below the tip";
            EXPECT_EQ(Hex(f.at(a.x + 1, a.y + 1)), Hex(c.arrowBelowRight));
            EXPECT_EQ(Hex(f.at(a.x + a.width, a.y + 1)), Hex(c.pastTopLine));
            // The last pixel of the arrow's top line is face-coloured when pressed, because the
            // image has shifted right.
            EXPECT_EQ(Hex(f.at(a.x + a.width - 1, a.y)), Hex(c.state == kPressed ? faceColour : c.arrowAt));
            // The recent cell: a black frame on the inner rectangle, the value inside.
            EXPECT_EQ(Hex(f.at(inner.left, midY)), Hex(RGB(0, 0, 0)));
            EXPECT_EQ(Hex(f.at(inner.right - 1, midY)), Hex(RGB(0, 0, 0)));
            EXPECT_EQ(Hex(f.at(inner.left + 4, midY)), Hex(ValueColour(9)));
            // The focus rectangle around the inner rectangle, and nothing else changed.
            int changed = 0, outside = 0;
            for (int y = 0; y < f.h; ++y)
                for (int x = 0; x < f.w; ++x) {
                    if (f.at(x, y) == plain.at(x, y)) continue;
                    ++changed;
                    const bool onFocus =
                        x == inner.left - 1 || x == inner.right || y == inner.top - 1 || y == inner.bottom;
                    if (!onFocus) ++outside;
                }
            // Focus may change only the ring around the inner rectangle. An up face must match the
            // reference exactly.
            if (c.state == kFocused) {
                EXPECT_GT(changed, 0);
                EXPECT_EQ(outside, 0);
            } else if (c.state == kUp) {
                EXPECT_EQ(changed, 0);
            }
        });
    }
    // Re-enabled, so the rest of the test and TearDown see an enabled item.
    EnableWindow(item, TRUE);
    // Every callback call in this test painted value 9 for this item, with the descriptor's
    // userData.
    for (const DrawCall& d : Draws()) {
        EXPECT_EQ(d.control, item);
        EXPECT_EQ(d.userData, kUserData);
        EXPECT_EQ(d.value, 9);
    }
}

TEST_F(DropDownTest, TheNoneItemIsCrossedOutAndOtherValuesGoToTheCallback) {
    ASSERT_TRUE(Fresh(Desc()));
    HWND item = Item(kFirst);
    WDropDnGrid* obj = Obj(kFirst);
    // The row holds the none item (-2), an ordinary value (3) and a value of the caller's own
    // (-3).
    const int32_t row[3] = {-2, 3, -3};
    ASSERT_EQ(obj->SetRow(row, 3), 1);
    RECT client;
    GetClientRect(item, &client);
    const RECT inner = DropDownInnerRect(client, GetSystemMetrics(SM_CYVSCROLL));
    SetFocus(Item(kPlain));
    Draws().clear();
    const Face f = PaintFace(item);
    std::vector<int32_t> drawn;
    for (const DrawCall& d : Draws()) drawn.push_back(d.value);
    // The callback is called for 3 and -3, in row order. The control draws -2 itself.
    EXPECT_EQ(drawn, (std::vector<int32_t>{3, -3})) << "the none item is the control's own";
    // Cell 0 of a row of 3 inside the inner rectangle. The cross is probed one pixel in from its
    // top-left.
    const RECT none = RecentFaceCell(inner, 3, 0);
    const RECT cross = {none.left + 1, none.top + 1, none.right, none.bottom};
    // White ground between the diagonals, and the button text colour at the ends of both
    // diagonals.
    EXPECT_EQ(Hex(f.at((cross.left + cross.right) / 2, cross.top + 1)), Hex(RGB(255, 255, 255)));
    EXPECT_EQ(Hex(f.at(cross.left + 1, cross.top + 1)), Hex(GetSysColor(COLOR_BTNTEXT))) << "a diagonal's end";
    EXPECT_EQ(Hex(f.at(cross.left + 1, cross.bottom - 2)), Hex(GetSysColor(COLOR_BTNTEXT))) << "the other's";
    const RECT own = RecentFaceCell(inner, 3, 2);
    // ValueColour(-3) is g_ownColour. Each cell's edge is black.
    EXPECT_EQ(Hex(f.at(own.left + 3, (own.top + own.bottom) / 2)), Hex(g_ownColour));
    EXPECT_EQ(Hex(f.at(own.left, (own.top + own.bottom) / 2)), Hex(RGB(0, 0, 0))) << "each cell framed";
}

// ---- The popup

TEST_F(DropDownTest, ThePopupHoldsAGridOfAllChoicesUnderTheControl) {
    // Dialog-frame metrics. The expected window and created sizes are built from them.
    const int fx = GetSystemMetrics(SM_CXDLGFRAME), fy = GetSystemMetrics(SM_CYDLGFRAME);
    const struct {
        const char* what;
        // Stands in for the control's operating-system version query. The two cases give it NT 4.0
        // and NT 3.51, and the popup's frame style follows.
        BOOL (*version)(OSVERSIONINFOA*);
        DWORD has, hasNot;
    } shells[] = {
        {"new shell",
         [](OSVERSIONINFOA* v) -> BOOL {
             v->dwPlatformId = VER_PLATFORM_WIN32_NT;
             v->dwMajorVersion = 4;
             v->dwMinorVersion = 0;
             return TRUE;
         },
         WS_POPUP | WS_DLGFRAME, WS_THICKFRAME},
        {"old shell",
         [](OSVERSIONINFOA* v) -> BOOL {
             v->dwPlatformId = VER_PLATFORM_WIN32_NT;
             v->dwMajorVersion = 3;
             v->dwMinorVersion = 51;
             return TRUE;
         },
         WS_POPUP | WS_BORDER | WS_THICKFRAME, 0},
    };
    for (const auto& s : shells) {
        Steadily([&] {
            SCOPED_TRACE(s.what);
            ControlsSetVersionSource(s.version);
            // 30 cells in 5 columns need 6 rows, fewer than the 8 allowed, so the grid gets 6
            // rows.
            ASSERT_TRUE(Fresh(Desc(0x20, 30, 8, 5, 16)));
            // 17 is preselected, so the grid opens with cell 17 current.
            GridDropDownSetSel(Item(kFirst), 17);
            PressFace(kFirst);
            WMruDropDn* popup = Popup();
            ASSERT_TRUE(popup);
            EXPECT_EQ(popup->m_owner, Obj(kFirst));
            const DWORD style = static_cast<DWORD>(GetWindowLongA(popup->m_hWnd, GWL_STYLE));
            EXPECT_EQ(style & s.has, s.has);
            EXPECT_EQ(style & s.hasNot, 0u);
            EXPECT_EQ(GetClassLongPtrA(popup->m_hWnd, GCL_STYLE) & CS_DBLCLKS, static_cast<ULONG_PTR>(CS_DBLCLKS));
            EXPECT_EQ(GetClassLongPtrA(popup->m_hWnd, GCLP_HCURSOR), 0);
            // The popup is owned by top_, the item's top-level ancestor, not by the item or the
            // page.
            EXPECT_EQ(GetWindow(popup->m_hWnd, GW_OWNER), top_) << "owned through the control";
            // Under the control, left edges aligned.
            const RECT control = ScreenRect(Item(kFirst)), placed = ScreenRect(popup->m_hWnd);
            EXPECT_EQ(placed.left, control.left);
            EXPECT_EQ(placed.top, control.bottom);
            // The grid: id 154 at the origin, with the focus, set up from the descriptor.
            WGridDropDn* grid = popup->m_grid;
            ASSERT_TRUE(grid);
            EXPECT_EQ(GetDlgCtrlID(grid->m_hWnd), kDropGridId);
            EXPECT_TRUE(GetWindowLongA(grid->m_hWnd, GWL_STYLE) & WS_TABSTOP);
            // g_lastFocused shows the grid took the focus when the popup opened.
            EXPECT_EQ(g_lastFocused, grid->m_hWnd);
            EXPECT_EQ(grid->m_geo.count, 30);
            EXPECT_EQ(grid->m_geo.rows, 6);
            EXPECT_EQ(grid->m_geo.cellWidth, 16);
            EXPECT_EQ(grid->m_style, 0x20u);
            // The grid has no drawing callback of its own; its cells are drawn through the
            // drop-down.
            EXPECT_EQ(grid->m_drawCell, nullptr) << "the grid draws through the drop-down";
            EXPECT_EQ(grid->m_zoomOn, 1);
            EXPECT_EQ(grid->GetCurrentCell(), 17) << "the current value selected";
            EXPECT_EQ(Obj(kFirst)->m_faceState, 2);
            POINT origin = {0, 0};
            MapWindowPoints(grid->m_hWnd, popup->m_hWnd, &origin, 1);
            EXPECT_EQ(origin.x, 0);
            EXPECT_EQ(origin.y, 0);
            RECT gc, pc;
            GetClientRect(grid->m_hWnd, &gc);
            GetClientRect(popup->m_hWnd, &pc);
            // On the new shell the popup's client area equals the grid's. The window adds 2 *
            // SM_CYDLGFRAME on each axis.
            if (IsNewShell()) {
                // (A sizing frame keeps the system's smallest tracking size.)
                EXPECT_EQ(pc.right, gc.right) << "fitted to the grid";
                EXPECT_EQ(pc.bottom, gc.bottom);
                const RECT w = ScreenRect(popup->m_hWnd);
                EXPECT_EQ(w.right - w.left, gc.right + 2 * fy);
                EXPECT_EQ(w.bottom - w.top, gc.bottom + 2 * fy);
            }
            const SIZE made = popup->CreatedSize();
            // The size computed at creation, from 6 rows of 16 pixels and a scroll-bar width. For
            // example, with fx = 3 and SM_CXVSCROLL = 17: cx = 96 + 3 + 6 + 17 = 122, and with fy
            // = 3 as well, cy = 96 + 3 + 6 = 105.
            EXPECT_EQ(made.cx, 6 * 16 + fx + 2 * fx + GetSystemMetrics(SM_CXVSCROLL));
            EXPECT_EQ(made.cy, 6 * 16 + fx + 2 * fy);
            // The popup, its grid and the grid's magnifier never take the activation from a click.
            EXPECT_EQ(SendMessageA(popup->m_hWnd, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(top_), HTCLIENT),
                      MA_NOACTIVATE);
            EXPECT_EQ(SendMessageA(grid->m_hWnd, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(top_), HTCLIENT),
                      MA_NOACTIVATE);
            // The popup's cells are drawn by the caller's callback, for the drop-down's window.
            Draws().clear();
            // Repaints the grid at once. Every callback call must name the drop-down item.
            RedrawWindow(grid->m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
            ASSERT_FALSE(Draws().empty());
            for (const DrawCall& d : Draws()) EXPECT_EQ(d.control, Item(kFirst));
            CloseAnyPopup();
            // Closing brings the face back up.
            EXPECT_EQ(Obj(kFirst)->m_faceState, 1);
        });
    }
}

TEST_F(DropDownTest, ThePopupCannotBeResizedByItsBorder) {
    Steadily([&] {
        // The old shell's popup has a sizing frame, which makes its border hit-testing worth
        // checking.
        ControlsSetVersionSource([](OSVERSIONINFOA* v) -> BOOL {
            v->dwPlatformId = VER_PLATFORM_WIN32_NT;
            v->dwMajorVersion = 3;
            v->dwMinorVersion = 51;
            return TRUE;
        });
        ASSERT_TRUE(Fresh(Desc()));
        PressFace(kFirst);
        ASSERT_TRUE(Popup());
        const RECT w = ScreenRect(Popup()->m_hWnd);
        const struct {
            int x, y;
            LRESULT hit;
        } cases[] = {
            {w.left, (w.top + w.bottom) / 2, HTCLIENT},          // the left sizing border
            {w.right - 1, w.bottom - 1, HTCLIENT},               // the bottom-right corner
            {(w.left + w.right) / 2, w.bottom - 1, HTCLIENT},    // the bottom border
            {w.left - 20, w.top - 20, HTNOWHERE},                // outside: left as it is
        };
        // Points on the sizing frame answer HTCLIENT, so the frame cannot be grabbed. A point
        // outside the window keeps the default answer.
        for (const auto& c : cases)
            EXPECT_EQ(SendMessageA(PopupWnd(), WM_NCHITTEST, 0, PointParam(c.x, c.y)), c.hit) << c.x << "," << c.y;
    });
}

TEST_F(DropDownTest, TheOthersButtonAddsItsRoomAndThePopupIsFittedAfterwards) {
    const int fy = GetSystemMetrics(SM_CYDLGFRAME);
    SIZE made[2] = {};
    // The same two items are opened once without the Others button (style 0) and once with it
    // (0x400).
    for (int withButton = 0; withButton < 2; ++withButton) {
        ASSERT_TRUE(Fresh(Desc(withButton ? 0x400 : 0, 12, 8, 5)));
        for (int id : {kFirst, kSecond}) {
            Steadily([&] {
                // Clears any popup left by an earlier item or attempt.
                CloseAnyPopup();
                PressFace(id);
                WMruDropDn* popup = Popup();
                ASSERT_TRUE(popup);
                made[withButton] = popup->CreatedSize();
                RECT gc, w = ScreenRect(popup->m_hWnd);
                GetClientRect(popup->m_grid->m_hWnd, &gc);
                if (!withButton) {
                    EXPECT_EQ(popup->m_button.m_hWnd, nullptr);
                    EXPECT_EQ(w.bottom - w.top, gc.bottom + 2 * fy);
                } else {
                    HWND button = popup->m_button.m_hWnd;
                    ASSERT_TRUE(button);
                    EXPECT_EQ(GetDlgCtrlID(button), kDropButtonId);
                    char caption[64] = {};
                    GetWindowTextA(button, caption, sizeof caption);
                    // Each button's caption follows the text the item had when it was attached.
                    EXPECT_STREQ(caption, id == kFirst ? "Others..." : "More colours...");
                    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageA(button, WM_GETFONT, 0, 0)), GetDialogFont());
                    // The button's owner is the drop-down object, not the popup.
                    EXPECT_EQ(popup->m_button.GetOwner(), Obj(id));
                    RECT b;
                    GetWindowRect(button, &b);
                    // Converts the button's screen rectangle into the popup's client coordinates.
                    MapWindowPoints(nullptr, popup->m_hWnd, reinterpret_cast<POINT*>(&b), 2);
                    EXPECT_EQ(b.left, 0);
                    // The button sits 3 pixels below the grid, spans the grid's width, and ends at
                    // the created height minus the frames.
                    EXPECT_EQ(b.top, gc.bottom + 3);
                    EXPECT_EQ(b.right, gc.right);
                    EXPECT_EQ(b.bottom, made[1].cy - 2 * fy);
                    // The fitted window grows by the button's height plus the 3-pixel gap.
                    EXPECT_EQ(w.bottom - w.top, gc.bottom + 2 * fy + (b.bottom - b.top) + 3);
                }
                CloseAnyPopup();
            });
        }
    }
    // The button adds exactly kDropButtonRoom to the created height and nothing to the width.
    EXPECT_EQ(made[1].cy - made[0].cy, kDropButtonRoom);
    EXPECT_EQ(made[1].cx, made[0].cx);
}

TEST_F(DropDownTest, TheTabAndArrowKeysTravelInsideThePopupAndOtherKeysClose) {
    Steadily([&] {
        ASSERT_TRUE(Fresh(Desc(0x400)));
        PressFace(kFirst);
        ASSERT_TRUE(Popup());
        HWND grid = GridWnd(), button = ButtonWnd();
        // Tab moves the focus between the grid and the button, whether typed or sent. An arrow key
        // on the button sends the focus back to the grid. None of these closes the popup.
        const struct {
            bool toButton;
            UINT key;
            bool sent;  // sent to the window rather than typed
            HWND focusAfter;
        } steps[] = {
            {false, VK_TAB, false, button}, {true, VK_TAB, false, grid},  {false, VK_TAB, true, button},
            {true, VK_DOWN, false, grid},   {false, VK_TAB, false, button}, {true, VK_LEFT, true, grid},
        };
        for (const auto& s : steps) {
            HWND target = s.toButton ? button : grid;
            if (s.sent) {
                SendMessageA(target, WM_KEYDOWN, s.key, 1);
                PumpMessages();
            } else {
                PostAndPump(target, WM_KEYDOWN, s.key);
            }
            EXPECT_EQ(g_lastFocused, s.focusAfter) << s.key;
            ASSERT_TRUE(Popup());
        }
        // Tab sends the focus to the button, and then the key 'A' typed there closes the popup.
        // Only the opening and closing notes are logged.
        PostAndPump(grid, WM_KEYDOWN, VK_TAB);
        ASSERT_EQ(g_lastFocused, button);
        PostAndPump(button, WM_KEYDOWN, 'A');
        EXPECT_EQ(Popup(), nullptr);
        EXPECT_EQ(Log().notes, (std::vector<Note>{{kFirst, 5, 0}, {kFirst, 4, 0}}));
    });
}

TEST_F(DropDownTest, TheCountCanChangeBeforeThePopupIsSizedAndWhileItIsOpen) {
    Steadily([&] {
        const int cell = 16;
        const struct {
            const char* what;
            int32_t count, countAtOpening;
            int32_t rows, gridHeight;
        } cases[] = {
            {"a count of 0 still shows one row", 0, -1, 1, cell + 1},
            {"one row of 5", 5, -1, 1, cell + 1},
            {"the handler of code 5 makes it 40", 5, 40, 8, 8 * cell + 1},
            {"more than the largest row count scroll", 60, -1, 8, 8 * cell + 1},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            ASSERT_TRUE(Fresh(Desc(0, c.count, 8, 5, cell)));
            if (c.countAtOpening >= 0) {
                // The count is changed from inside the opening notification, before the popup is
                // sized.
                Log().onCommand = [&](HWND, int id, int code) {
                    if (code == kDropNotifyOpening) GridDropDownSetCount(Item(id), c.countAtOpening);
                };
            }
            PressFace(kFirst);
            ASSERT_TRUE(Grid());
            RECT gc, pc;
            GetClientRect(GridWnd(), &gc);
            GetClientRect(PopupWnd(), &pc);
            EXPECT_EQ(gc.bottom, c.gridHeight);
            // The number of rows used is written back into the descriptor.
            EXPECT_EQ(Obj(kFirst)->m_desc.rows, c.rows);
            EXPECT_EQ(Grid()->m_geo.count, c.countAtOpening >= 0 ? c.countAtOpening : c.count);
            CloseAnyPopup();
        }
        // While open: the open popup's own drop-down passes the count on; another one does not.
        ASSERT_TRUE(Fresh(Desc(0, 30)));
        PressFace(kFirst);
        ASSERT_TRUE(Grid());
        // A count set on the open popup's drop-down reaches its grid and its descriptor.
        GridDropDownSetCount(Item(kFirst), 7);
        EXPECT_EQ(Grid()->m_geo.count, 7);
        EXPECT_EQ(Obj(kFirst)->m_desc.count, 7);
        HWND bar = GetDlgItem(GridWnd(), kGridScrollBarId);
        // Seven cells fit in the rows shown, so the scroll bar is hidden.
        EXPECT_FALSE(IsWindowVisible(bar)) << "seven cells need no scrolling";
        // A count set on another drop-down changes only that one's descriptor.
        GridDropDownSetCount(Item(kSecond), 50);
        EXPECT_EQ(Grid()->m_geo.count, 7) << "the second drop-down's count is not this popup's";
        EXPECT_EQ(Obj(kSecond)->m_desc.count, 50);
    });
}

TEST_F(DropDownTest, PopupsNearTheBottomAndRightEdgesOpenAboveAndPulledIn) {
    // Screen size. A popup that would cross the right edge is pulled in to end at sw - 1. One that
    // would cross the bottom edge opens above the control.
    const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    RECT topWas = ScreenRect(top_);
    ASSERT_TRUE(Fresh(Desc()));
    const struct {
        const char* what;
        int left, bottom;  // where the first item is moved to, on the screen
        bool above, pulled;
    } cases[] = {
        {"room below and on the right", 100, 300, false, false},
        {"at the right edge", sw - 50, 300, false, true},
        {"at the bottom edge", 100, sh - 5, true, false},
        {"in the bottom-right corner", sw - 30, sh - 2, true, true},
    };
    for (const auto& c : cases) {
        Steadily([&] {
            SCOPED_TRACE(c.what);
            CloseAnyPopup();
            const RECT item = ScreenRect(Item(kFirst)), top = ScreenRect(top_);
            // top_ is moved so that the first item's left edge and bottom edge land exactly on the
            // case's screen coordinates.
            SetWindowPos(top_, nullptr, top.left + c.left - item.left, top.top + c.bottom - item.bottom, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            const RECT control = ScreenRect(Item(kFirst));
            ASSERT_EQ(control.left, c.left);
            ASSERT_EQ(control.bottom, c.bottom);
            PressFace(kFirst);
            ASSERT_TRUE(Popup());
            const SIZE made = Popup()->CreatedSize();
            const RECT w = ScreenRect(Popup()->m_hWnd);
            // When pulled in, left = sw - 1 - cx; otherwise the popup aligns with the control.
            // When above, top = control.top - cy; otherwise it starts at the control's bottom.
            EXPECT_EQ(w.left, c.pulled ? sw - 1 - made.cx : control.left);
            EXPECT_EQ(w.top, c.above ? control.top - made.cy : control.bottom);
            CloseAnyPopup();
        });
    }
    // top_ is moved back, so later tests find it where it began.
    SetWindowPos(top_, nullptr, topWas.left, topWas.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

TEST_F(DropDownTest, AShowingMagnifierKeepsThePopupOpenWhenItIsDeactivated) {
    Steadily([&] {
        ASSERT_TRUE(Fresh(Desc(0x20)));
        PressFace(kFirst);
        ASSERT_TRUE(Grid());
        EXPECT_EQ(Grid()->m_zoomOn, 1);
        const POINT p = CellCentre(6);
        // The press is sent without its release, so the magnifier stays showing.
        SendMessageA(GridWnd(), WM_LBUTTONDOWN, MK_LBUTTON, PointParam(p.x, p.y));
        ASSERT_EQ(Grid()->m_zoomShowing, 1);
        Draws().clear();
        // The magnifier also draws through the callback, for the drop-down item, with the pressed
        // cell's value 6.
        RedrawWindow(Grid()->m_zoom->m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        ASSERT_FALSE(Draws().empty());
        EXPECT_EQ(Draws().back().control, Item(kFirst)) << "the magnified cell is the callback's too";
        EXPECT_EQ(Draws().back().value, 6);
        // While the magnifier shows, the popup ignores this deactivation, even inside Own.
        SendOwn(PopupWnd(), WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(top_));
        PumpMessages();
        ASSERT_TRUE(Popup()) << "not while the magnifier shows";
        // The release picks cell 6 and closes the popup.
        SendMessageA(GridWnd(), WM_LBUTTONUP, 0, PointParam(p.x, p.y));
        PumpMessages();
        EXPECT_EQ(Popup(), nullptr);
        EXPECT_EQ(Log().notes, (std::vector<Note>{{kFirst, 5, 0}, {kFirst, 1, 6}, {kFirst, 4, 6}}));
    });
}

// ---- Context menus

std::vector<std::pair<HMENU, HWND>>& Tracked() {
    // Each menu the recorder was asked to track, with its owner window.
    static std::vector<std::pair<HMENU, HWND>> calls;
    return calls;
}
// Installed through MfcSetMenuTracker in place of showing a menu. It checks the flags and the
// point that the test's WM_CONTEXTMENU carries, records the call and reports TRUE.
BOOL TrackRecorder(HMENU menu, UINT flags, int x, int y, HWND owner) {
    EXPECT_TRUE(flags & TPM_RIGHTBUTTON);
    EXPECT_EQ(x, 300);
    EXPECT_EQ(y, 200);
    Tracked().push_back({menu, owner});
    return TRUE;
}

TEST_F(DropDownTest, ContextMenusGoToTheDialog) {
    HMENU menu = CreatePopupMenu();
    AppendMenuA(menu, MF_STRING, 40, "Item");
    MfcSetMenuTracker(TrackRecorder);
    // Each case sets whether the descriptor has a menu, whether the mouse is captured, and whether
    // the request comes from the popup grid. It then gives the expected number of tracked menus
    // and of requests reaching the dialog.
    const struct {
        const char* what;
        bool withMenu, captured, inGrid;
        size_t tracked;
        int toDialog;
    } cases[] = {
        {"the descriptor's menu", true, false, false, 1, 0},
        {"no menu: the dialog hears the request", false, false, false, 0, 1},
        {"nothing while the mouse is captured", true, true, false, 0, 0},
        {"from the popup grid, through the drop-down", true, false, true, 1, 0},
    };
    for (const auto& c : cases) {
        Steadily([&] {
            SCOPED_TRACE(c.what);
            GridDropDownDesc d = Desc();
            d.menu = c.withMenu ? menu : nullptr;
            ASSERT_TRUE(Fresh(d));
            Tracked().clear();
            if (c.inGrid) PressFace(kFirst);
            // While kPlain holds the capture, the drop-down neither tracks its menu nor passes the
            // request on.
            if (c.captured) SetCapture(Item(kPlain));
            HWND target = c.inGrid ? GridWnd() : Item(kFirst);
            SendMessageA(target, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(target), PointParam(300, 200));
            if (c.captured) ReleaseCapture();
            EXPECT_EQ(Tracked().size(), c.tracked);
            if (!Tracked().empty()) {
                EXPECT_EQ(Tracked()[0].first, menu);
                // The descriptor's menu is tracked with the dialog as owner, including for a
                // request made in the popup grid.
                EXPECT_EQ(Tracked()[0].second, dialog_);
            }
            EXPECT_EQ(Log().contextMenus, c.toDialog);
            CloseAnyPopup();
        });
    }
    DestroyPage();
    // The menu belongs to the caller and outlives the page.
    EXPECT_TRUE(IsMenu(menu));
    DestroyMenu(menu);
    ASSERT_TRUE(MakePage());
}

// ---- The recent-colour strip

TEST_F(DropDownTest, TheStripFillsItsWidthWithRecentCellsThatAClickPicks) {
    const int arrow = GetSystemMetrics(SM_CYVSCROLL);
    const struct {
        const char* what;
        int32_t cell, width;
        int32_t cells, columns;
    } cases[] = {
        {"eleven cells", 16, 200, (200 - arrow - 6) / 16, (200 - arrow - 6) / 16},
        {"one cell, three columns", 16, arrow + 6 + 20, 1, 3},
        {"a cell size of 0 counts as 1", 0, 60, 60 - arrow - 6, 60 - arrow - 6},
        {"a negative cell size counts as 1", -7, 60, 60 - arrow - 6, 60 - arrow - 6},
    };
    CWnd page;
    ASSERT_TRUE(page.Attach(dialog_));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Created dynamically through its runtime class. Only its window is destroyed here, never
        // the object.
        WMruCtrl* strip = static_cast<WMruCtrl*>(MFC_RUNTIME_CLASS(WMruCtrl)->CreateObject());
        ASSERT_TRUE(strip);
        const RECT r = {10, 40, 110, 64};
        ASSERT_TRUE(strip->CreateChild(r, &page, kStrip));
        // Auto-deletion is set as attaching sets it for drop-downs.
        strip->m_autoDelete = 1;
        strip->Setup(Desc(0, 12, 8, 5, c.cell));
        // Resizing sets the cell count and columns from the new width, and also trims the width.
        SetWindowPos(strip->m_hWnd, nullptr, 0, 0, c.width, 24, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        EXPECT_EQ(strip->m_recentCount, c.cells);
        EXPECT_EQ(strip->RowCell(0), 0);
        EXPECT_EQ(strip->RowCell(c.cells - 1), c.cells - 1);
        EXPECT_EQ(strip->m_desc.columns, c.columns);
        RECT w = ScreenRect(strip->m_hWnd);
        const int32_t cellSize = c.cell > 0 ? c.cell : 1;
        // The strip is trimmed to arrow + cells * size + 6. For example, 17 + 11 * 16 + 6 = 199
        // for a requested width of 200.
        EXPECT_EQ(w.right - w.left, arrow + c.cells * cellSize + 6);
        EXPECT_EQ(strip->m_lastWidth, w.right - w.left);
        DestroyWindow(strip->m_hWnd);
    }

    Steadily([&] {
        // A click on a recent cell picks it; a press on the arrow strip opens the popup.
        WMruCtrl* strip = static_cast<WMruCtrl*>(MFC_RUNTIME_CLASS(WMruCtrl)->CreateObject());
        ASSERT_TRUE(strip);
        const RECT r = {10, 40, 160, 64};
        ASSERT_TRUE(strip->CreateChild(r, &page, kStrip));
        strip->m_autoDelete = 1;
        strip->Setup(Desc(0, 12, 8, 5, 16));
        SetWindowPos(strip->m_hWnd, nullptr, 0, 0, 200, 24, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        char text[32] = {};
        GetWindowTextA(strip->m_hWnd, text, sizeof text);
        EXPECT_STREQ(text, "Others...");
        EXPECT_EQ(GetDlgCtrlID(strip->m_hWnd), kStrip);
        EXPECT_EQ(strip->m_notify, dialog_);
        Log() = DialogLog();
        // A click at x = 40 picks recent cell 2. A press near the right edge, on the arrow strip,
        // opens the popup with value 2.
        SendMessageA(strip->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, PointParam(40, 10));
        SendMessageA(strip->m_hWnd, WM_LBUTTONUP, 0, PointParam(40, 10));
        RECT client;
        GetClientRect(strip->m_hWnd, &client);
        SendMessageA(strip->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, PointParam(client.right - 3, 10));
        SendMessageA(strip->m_hWnd, WM_LBUTTONUP, 0, PointParam(client.right - 3, 10));
        PumpMessages();
        EXPECT_EQ(Log().notes, (std::vector<Note>{{kStrip, 1, 2}, {kStrip, 5, 2}}))
            << "the strip is a drop-down for the functions: they answer its value";
        EXPECT_EQ(strip->m_value, 2);
        ASSERT_TRUE(Popup());
        EXPECT_EQ(Popup()->m_owner, strip);
        CloseAnyPopup();
        // SetSel and GetSel treat the strip as a drop-down.
        EXPECT_EQ(GridDropDownSetSel(strip->m_hWnd, 4), 1);
        EXPECT_EQ(strip->m_value, 4);
        EXPECT_EQ(GridDropDownGetSel(strip->m_hWnd), 4);
        // Its face: a sunken frame around each recent cell.
        const Face f = PaintFace(strip->m_hWnd);
        // The second recent cell. Its sunken frame has a shadow outer left edge, a text-coloured
        // inner edge, and a highlight bottom.
        const RECT cell = RecentStripCell(client, 16, 1);
        EXPECT_EQ(Hex(f.at(cell.left, cell.top + 4)), Hex(GetSysColor(COLOR_BTNSHADOW)));
        EXPECT_EQ(Hex(f.at(cell.left + 1, cell.top + 4)), Hex(GetSysColor(COLOR_BTNTEXT)));
        EXPECT_EQ(Hex(f.at(cell.left + 4, cell.bottom - 1)), Hex(GetSysColor(COLOR_BTNHIGHLIGHT)));
        DestroyWindow(strip->m_hWnd);
    });
    page.Detach();
}

// ---- A dialog box's own loop

struct BoxRun {
    // The message and key that BoxProc posts to the popup's grid once it is open.
    UINT message;
    WPARAM key;
    // Starts true, so a box that never reaches its last step fails the check.
    bool popupOpenAtEnd = true;
};
BoxRun g_box;

// A modal dialog that drives itself. Attaching happens at init, WM_APP opens the popup and posts
// the key, then WM_APP + 1 to + 3 re-post in turn so the key's own posted work runs before the
// popup is checked. Everything else goes to RecordingProc, so notes are logged.
INT_PTR CALLBACK BoxProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        GridDropDownDesc d = {};
        d.drawCell.dropDown = DrawValue;
        d.cellSize = 16;
        d.count = 12;
        d.rows = 8;
        d.columns = 5;
        // The descriptor carries no userData.
        GridDropDownAttach(&d, dialog, kFirst);
        PostMessageA(dialog, WM_APP, 0, 0);
        return TRUE;
    }
    case WM_APP: {
        HWND item = GetDlgItem(dialog, kFirst);
        // Press and release are sent from inside the dialog box's own modal loop.
        SendMessageA(item, WM_LBUTTONDOWN, MK_LBUTTON, PointParam(5, 5));
        SendMessageA(item, WM_LBUTTONUP, 0, PointParam(5, 5));
        WMruDropDn* popup = DropDownOpenPopup();
        // The key is posted, so the dialog box's loop delivers it as a typed key.
        if (popup && popup->m_grid) PostMessageA(popup->m_grid->m_hWnd, g_box.message, g_box.key, 1);
        PostMessageA(dialog, WM_APP + 1, 0, 0);
        return TRUE;
    }
    case WM_APP + 1:
    case WM_APP + 2:
        // What the typed key posts is handled first.
        PostMessageA(dialog, message + 1, 0, 0);
        return TRUE;
    case WM_APP + 3:
        g_box.popupOpenAtEnd = DropDownOpenPopup() != nullptr;
        // The only way the box ends, so DialogBoxParamA returns 1.
        EndDialog(dialog, 1);
        return TRUE;
    default:
        return RecordingProc(dialog, message, wParam, lParam);
    }
}

TEST_F(DropDownTest, ThePopupsKeysWorkInADialogBoxsOwnLoop) {
    const struct {
        const char* what;
        UINT message;
        WPARAM key;
        std::vector<Note> notes;
    } cases[] = {
        {"a typed character closes", WM_CHAR, 'x', {{kFirst, 5, 0}, {kFirst, 4, 0}}},
        {"Enter picks", WM_KEYDOWN, VK_RETURN, {{kFirst, 5, 0}, {kFirst, 1, 0}, {kFirst, 4, 0}}},
    };
    for (const auto& c : cases) {
        Steadily([&] {
            SCOPED_TRACE(c.what);
            Log() = DialogLog();
            // Reset on each attempt; popupOpenAtEnd takes its default of true again.
            g_box = {c.message, c.key};
            EXPECT_EQ(DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(kBoxTemplate), top_, BoxProc, 0), 1);
            // Runs whatever the box left posted once its loop has ended.
            PumpMessages();
            EXPECT_FALSE(g_box.popupOpenAtEnd);
            EXPECT_EQ(Log().notes, c.notes);
        });
    }
}

// ---- Lifetime

TEST_F(DropDownTest, ADropDownDestroyedWithItsPopupOpenTakesThePopupAlong) {
    Steadily([&] {
        ASSERT_TRUE(Fresh(Desc()));
        PressFace(kSecond);
        ASSERT_TRUE(Popup());
        HWND popup = Popup()->m_hWnd;
        // Inside Own, because destroying the item deactivates its popup. The open popup is cleared
        // at once.
        Own([&] { DestroyWindow(Item(kSecond)); });
        EXPECT_EQ(Popup(), nullptr);
        PumpMessages();
        // The popup's window is gone once the pending messages have run.
        EXPECT_FALSE(IsWindow(popup));
        EXPECT_EQ(MfcPreTranslateHookHolds(), 0) << "the popup's object went with its window";
        // The other drop-down still opens its own.
        PressFace(kFirst);
        EXPECT_TRUE(Popup());
        CloseAnyPopup();
    });
    // Popups opened and closed leave no window or drawing object behind.
    ASSERT_TRUE(Fresh(Desc(0x420)));
    EXPECT_TRUE(SomeRoundKeepsTheCounts([&] {
        PressFace(kFirst);
        CloseAnyPopup();
    }));
}

}  // namespace
