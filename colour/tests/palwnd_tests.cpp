// The palette window in a real window under a parent that records its notifications: swatches
// and the selection frame on screen, presses, drags that reorder the custom palette, scrolling,
// selecting by colour, and a grid without cells.
#include "palstore_fixture.h"

#include "palfile.h"
#include "palwnd.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Window class for the recording parent; it is registered in SetUp and unregistered in TearDown,
// after the parent is destroyed.
const char kParentClass[] = "PaletteWindowTestParent";
// The child window is sized to exactly kColumns by kRows cells plus the scroll bar, so its client
// area is 80 by 40 pixels and any point outside that lies outside the grid.
const int kCell = 20, kColumns = 4, kRows = 2;

// Each PALWND_NOTIFY the parent receives, as (wParam, lParam). The tests read wParam as the
// pressed entry and lParam as the sending window. It is global because ParentProc has no other
// place to keep state.
std::vector<std::pair<WPARAM, LPARAM>> g_notes;

// Records only the palette notification and lets default handling take every message, so the
// parent behaves as a plain window.
LRESULT CALLBACK ParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == PALWND_NOTIFY) g_notes.push_back({wParam, lParam});
    return DefWindowProcA(window, message, wParam, lParam);
}

LPARAM At(int x, int y) { return MAKELPARAM(x, y); }

// Entry i: a distinct colour.
ColorSpec Colour(int i) { return ColorMakeRGB(10 * i, 255 - 7 * i, (i * 40) & 0xFF); }

}  // namespace

// Each test gets a fresh palette store from PaletteStoreTest, a registered palette class and a
// visible top-level parent. Tests then call Open to create the palette window itself.
class PaletteWindowTest : public PaletteStoreTest {
protected:
    void SetUp() override
    {
        PaletteStoreTest::SetUp();
        // Notifications from an earlier test must not count in this one.
        g_notes.clear();
        instance_ = GetModuleHandleA(nullptr);
        ASSERT_EQ(PaletteWindowRegister(instance_), 1);
        WNDCLASSA wc = {};
        wc.lpfnWndProc = ParentProc;
        wc.hInstance = instance_;
        wc.lpszClassName = kParentClass;
        RegisterClassA(&wc);
        // The parent is visible so the child paints and GetPixel reads real screen pixels.
        parent_ = CreateWindowExA(0, kParentClass, "palette", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 300, 250,
                                  nullptr, nullptr, instance_, nullptr);
        ASSERT_NE(parent_, nullptr);
    }
    void TearDown() override
    {
        // Destroying the parent also destroys the child window. Pump drains any queued messages
        // before the classes they target are unregistered.
        if (parent_) DestroyWindow(parent_);
        Pump();
        UnregisterClassA(kParentClass, instance_);
        PaletteWindowUnregister(instance_);
        PaletteStoreTest::TearDown();
    }
    // Dispatches every queued message on this thread without blocking.
    static void Pump()
    {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    // A context whose custom palette has n entries, and a window showing palette type t.
    void Open(int n, int t = COLOR_SOURCE_USER, int scrollLimit = 10, int cell = kCell, int columns = kColumns)
    {
        // Entry i is named "c" followed by i, which Order parses back to recover each entry's
        // original position.
        std::vector<CplEntry> entries;
        for (int i = 0; i < n; ++i) entries.push_back({Colour(i), "c" + std::to_string(i)});
        // The palette file is written before the context is made, so the context loads these n
        // entries, as the next line checks.
        WriteBytes(Custom("velloran.cpl"), CurrentCpl(entries));
        context_ = Context();
        ASSERT_EQ(PaletteCount(context_, COLOR_SOURCE_USER), n);
        // Handed to the window as its creation parameter. The first test shows the window copies
        // it into its own state, with selection starting at -1.
        PaletteWindowState init = {context_, t, kRows, columns, -1, 0, 0, scrollLimit, cell, cell, 1};
        // The window's size does not follow the cell or columns arguments, so a test with
        // zero-sized cells still gets an ordinary 80 by 40 client area.
        window_ = CreateWindowExA(0, PALWND_CLASS_NAME, "", WS_CHILD | WS_VISIBLE | WS_VSCROLL, 10, 10,
                                  kColumns * kCell + GetSystemMetrics(SM_CXVSCROLL), kRows * kCell, parent_, nullptr,
                                  instance_, &init);
        ASSERT_NE(window_, nullptr);
        state_ = PaletteWindowStateOf(window_);
        ASSERT_NE(state_, nullptr);
        // Forces WM_PAINT to run now, so pixels can be read straight after Open.
        UpdateWindow(window_);
        Pump();
        Announcements();
    }
    // SendMessage runs the window procedure before returning, so state_ can be checked immediately
    // afterwards.
    LRESULT Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0)
    {
        return SendMessageA(window_, message, wParam, lParam);
    }
    // Press at the centre of visible cell (column, row) and release at (x, y).
    void Drag(int column, int row, int x, int y)
    {
        // Presses at the centre of the cell. For example, (2, 0) presses at (50, 10).
        Send(WM_LBUTTONDOWN, MK_LBUTTON, At(column * kCell + kCell / 2, row * kCell + kCell / 2));
        Send(WM_MOUSEMOVE, MK_LBUTTON, At(x, y));
        Send(WM_LBUTTONUP, 0, At(x, y));
    }
    std::vector<int> Order()
    {
        std::vector<int> order;
        // The pointer skips the leading 'c', so the name "c3" yields 3.
        for (const PaletteEntry& e : EntriesOf(context_, COLOR_SOURCE_USER)) order.push_back(std::stoi(e.name + 1));
        return order;
    }
    COLORREF Screen(int x, int y)
    {
        // A window DC takes client coordinates, the same ones the mouse messages use.
        HDC dc = GetDC(window_);
        const COLORREF c = GetPixel(dc, x, y);
        ReleaseDC(window_, dc);
        return c;
    }

    HINSTANCE instance_ = nullptr;
    HWND parent_ = nullptr, window_ = nullptr;
    PaletteWindowState* state_ = nullptr;
    ColourContext* context_ = nullptr;
};

TEST_F(PaletteWindowTest, CreationCopiesTheParametersAndPaintsTheSwatches)
{
    Open(6);
    EXPECT_EQ(state_->context, context_);
    EXPECT_EQ(state_->columns, kColumns);
    EXPECT_EQ(state_->cellWidth, kCell);
    EXPECT_EQ(state_->selection, -1);
    for (int i : {0, 3, 5}) {
        // Entry i sits at column i % 4 and row i / 4. For example, entry 5 is at the centre of
        // cell (1, 1), pixel (30, 30).
        const COLORREF c = Screen((i % kColumns) * kCell + kCell / 2, (i / kColumns) * kCell + kCell / 2);
        const ColorSpec want = Colour(i);
        // ColorSpec keeps blue, green and red in that order, so red is c[2].
        EXPECT_EQ(GetRValue(c), want.c[2]) << i;
        EXPECT_EQ(GetGValue(c), want.c[1]) << i;
        EXPECT_EQ(GetBValue(c), want.c[0]) << i;
    }
    // Past the last entry: the button face; the well's shadow at a swatch's top-left corner.
    EXPECT_EQ(Screen(7 % kColumns * kCell + kCell / 2, kCell + kCell / 2), GetSysColor(COLOR_BTNFACE));
    // The sunken well around each swatch: shadow at the outer top-left, text colour one pixel in,
    // and button face inside at the bottom-right.
    EXPECT_EQ(Screen(0, 0), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(Screen(1, 1), GetSysColor(COLOR_BTNTEXT));
    EXPECT_EQ(Screen(kCell - 2, kCell - 2), GetSysColor(COLOR_BTNFACE));
    // The right edge of cell 0 is drawn in the highlight colour until a selection frame covers it.
    EXPECT_EQ(Screen(kCell - 1, kCell / 2), GetSysColor(COLOR_BTNHIGHLIGHT));

    // A press selects and frames the swatch: black outside, white, black inside.
    Send(WM_LBUTTONDOWN, MK_LBUTTON, At(kCell + 5, 5));
    Send(WM_LBUTTONUP, 0, At(kCell + 5, 5));
    // The press only invalidates; the frame is painted here.
    UpdateWindow(window_);
    EXPECT_EQ(state_->selection, 1);
    // The frame around cell 1 straddles the boundary at x = 20: black at 19, white at 20, black at
    // 21.
    EXPECT_EQ(Screen(kCell - 1, kCell / 2), RGB(0, 0, 0));
    EXPECT_EQ(Screen(kCell, kCell / 2), RGB(255, 255, 255));
    EXPECT_EQ(Screen(kCell + 1, kCell / 2), RGB(0, 0, 0));
}

TEST_F(PaletteWindowTest, PressesNotifyExistingEntriesOnly)
{
    Open(6);
    // (43, 3) falls in column 2, row 0, which is entry 2. The press captures the mouse for a
    // possible drag.
    Send(WM_LBUTTONDOWN, MK_LBUTTON, At(2 * kCell + 3, 3));
    EXPECT_EQ(GetCapture(), window_);
    Send(WM_LBUTTONUP, 0, At(2 * kCell + 3, 3));
    EXPECT_NE(GetCapture(), window_);
    ASSERT_EQ(g_notes.size(), 1u);
    // The notification carries the entry index and the palette window's handle.
    EXPECT_EQ(g_notes[0].first, 2u);
    EXPECT_EQ(g_notes[0].second, reinterpret_cast<LPARAM>(window_));
    EXPECT_EQ(Order(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    // A press and release in the same cell neither reorders the palette nor announces anything.
    EXPECT_EQ(Announcements(), 0);

    // Below the last swatch: selected, not told, no drag.
    g_notes.clear();
    // (63, 23) is cell 7, past the six entries. It still becomes the selection, but without
    // capture or notification.
    Send(WM_LBUTTONDOWN, MK_LBUTTON, At(3 * kCell + 3, kCell + 3));
    EXPECT_EQ(state_->selection, 7);
    EXPECT_TRUE(g_notes.empty());
    EXPECT_NE(GetCapture(), window_);
    Send(WM_LBUTTONUP, 0, At(0, 0));
    EXPECT_EQ(Order(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

TEST_F(PaletteWindowTest, DraggingReordersTheCustomPalette)
{
    Open(6);
    // Swatch 2 onto the empty area after the last swatch: it becomes the last.
    Drag(2, 0, 3 * kCell + 5, kCell + 5);
    // Dropping past the last entry moves entry 2 to the end. The selection follows it to index 5.
    EXPECT_EQ(Order(), (std::vector<int>{0, 1, 3, 4, 5, 2}));
    EXPECT_EQ(state_->selection, 5);
    EXPECT_EQ(Announcements(), 1);
    EXPECT_NE(GetCapture(), window_);
    // Swatch 5 onto swatch 0.
    Drag(1, 1, 5, 5);
    // Cell (1, 1) now holds original entry 2. Dropped on cell 0, it is inserted at the front.
    EXPECT_EQ(Order(), (std::vector<int>{2, 0, 1, 3, 4, 5}));
    // Dropped outside the grid: nothing moves.
    Drag(0, 0, -20, 5);
    EXPECT_EQ(Order(), (std::vector<int>{2, 0, 1, 3, 4, 5}));
}

TEST_F(PaletteWindowTest, AnotherPaletteIsNeverReordered)
{
    // The fixed custom palette (type 6) beside a custom palette of as many entries.
    Open(6, COLOR_SOURCE_CUSTOM_FIXED);
    std::vector<ColorSpec> fixed;
    for (int i = 0; i < 6; ++i) fixed.push_back(Colour(50 + i));
    // PaletteAddFixed returns the number of colours added.
    ASSERT_EQ(PaletteAddFixed(context_, fixed.data(), 6), 6);
    // PALWND_CHANGED makes the window recount its palette. Without it, count would not reflect the
    // fixed colours.
    Send(PALWND_CHANGED);
    ASSERT_EQ(state_->count, 6);
    // The drag runs over the fixed palette, so the custom palette's order and the announcement
    // count stay as they were.
    Drag(0, 0, kCell + 5, 5);
    EXPECT_EQ(Order(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(Announcements(), 0);
}

TEST_F(PaletteWindowTest, AGridWithoutCellsPaintsAndHitsNothing)
{
    // The cell size is zero: painting and hit testing must cope with zero-sized cells, and no cell
    // is ever hit.
    Open(6, COLOR_SOURCE_USER, 10, 0);
    InvalidateRect(window_, nullptr, TRUE);
    UpdateWindow(window_);
    Send(WM_LBUTTONDOWN, MK_LBUTTON, At(5, 5));
    Send(WM_LBUTTONUP, 0, At(5, 5));
    EXPECT_EQ(state_->selection, -1);
    EXPECT_TRUE(g_notes.empty());
    // Open replaces window_ and context_, so the first window is destroyed here rather than left
    // to the parent.
    DestroyWindow(window_);
    Open(6, COLOR_SOURCE_USER, 10, kCell, 0);
    InvalidateRect(window_, nullptr, TRUE);
    UpdateWindow(window_);
    Send(WM_LBUTTONDOWN, MK_LBUTTON, At(5, 5));
    EXPECT_EQ(state_->selection, -1);
    EXPECT_TRUE(g_notes.empty());
    // Showing and recounting with zero columns must also complete; no result is checked.
    Send(WM_SHOWWINDOW, TRUE);
    Send(PALWND_CHANGED);
}

TEST_F(PaletteWindowTest, ScrollingKeepsWithinTheLimit)
{
    Open(30, COLOR_SOURCE_USER, 9);   // range min(30 / 4 - 2 + 2, 9) = 7
    int low = -1, high = -1;
    GetScrollRange(window_, SB_VERT, &low, &high);
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 7);
    // One line is one row.
    Send(WM_VSCROLL, SB_LINEDOWN);
    EXPECT_EQ(state_->firstRow, 1);
    Send(WM_VSCROLL, SB_LINEUP);
    // The second line-up stops at row 0 instead of going negative.
    Send(WM_VSCROLL, SB_LINEUP);
    EXPECT_EQ(state_->firstRow, 0);
    // Tracking the thumb does not scroll; only the final thumb position does.
    Send(WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 5));
    EXPECT_EQ(state_->firstRow, 0);
    Send(WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 6));
    EXPECT_EQ(state_->firstRow, 6);
    // Page down moves by visible rows - 1 and may pass the range up to the limit.
    for (int want : {7, 8, 9, 9}) {
        // Two visible rows make a page of one row. The limit of 9, not the range of 7, caps the
        // top row.
        Send(WM_VSCROLL, SB_PAGEDOWN);
        EXPECT_EQ(state_->firstRow, want);
    }
    Send(WM_VSCROLL, SB_PAGEUP);
    EXPECT_EQ(state_->firstRow, 8);
    // A thumb position past the limit is clamped to 9.
    Send(WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 40));
    EXPECT_EQ(state_->firstRow, 9);
    // The drag scrolls a line when the pointer leaves below or above.
    Send(WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 3));
    // With the top row at 3, the press at (5, 5) picks entry 12 and starts a drag.
    Send(WM_LBUTTONDOWN, MK_LBUTTON, At(5, 5));
    // y = 60 lies below the 40-pixel client area, so the drag scrolls down one row.
    Send(WM_MOUSEMOVE, MK_LBUTTON, At(5, 3 * kCell));
    EXPECT_EQ(state_->firstRow, 4);
    // y = -4 lies above the client area, so the drag scrolls up one row.
    Send(WM_MOUSEMOVE, MK_LBUTTON, At(5, -4));
    EXPECT_EQ(state_->firstRow, 3);
    Send(WM_LBUTTONUP, 0, At(-30, -30));
}

TEST_F(PaletteWindowTest, SelectingByColourScrollsItIntoView)
{
    Open(30, COLOR_SOURCE_USER, 9);
    const ColorSpec c = Colour(25);
    // lParam points at the colour to find. Entry 25 holds it because every entry's colour is
    // distinct.
    Send(PALWND_SELECT_COLOR, 0, reinterpret_cast<LPARAM>(&c));
    EXPECT_EQ(state_->selection, 25);
    // Entry 25 is in row 6. Scrolling puts it on the bottom visible row: 6 - 2 + 1 = 5.
    EXPECT_EQ(state_->firstRow, 25 / kColumns - kRows + 1);
    Send(WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 0));
    // Showing the window scrolls the selection back into view, even after the user scrolled away.
    Send(WM_SHOWWINDOW, TRUE);
    EXPECT_EQ(state_->firstRow, 5);
    // A change of the palette: the count and the scroll range follow.
    for (int i = 0; i < 8; ++i) {
        const ColorSpec more = Colour(40 + i);
        ASSERT_GE(PaletteAppend(context_, &more, nullptr), 0);
    }
    Send(PALWND_CHANGED);
    int low, high;
    GetScrollRange(window_, SB_VERT, &low, &high);
    EXPECT_EQ(state_->count, 38);
    // 38 entries make 9 full rows, so the range becomes min(9 - 2 + 2, 9) = 9.
    EXPECT_EQ(high, 9);
}

namespace {

// Finds the system's dialog by its title, records where it is and cancels it.
RECT g_dialogRect;
// Set once the dialog has been measured, so each dialog is recorded only once.
bool g_dialogSeen = false;
// Counts timer ticks of 50 milliseconds each since the test armed the timer.
int g_ticks = 0;

// Cancels every window on this thread titled "Open Palette". Returning TRUE keeps the enumeration
// going.
BOOL CALLBACK CancelAny(HWND window, LPARAM)
{
    char title[64];
    if (GetWindowTextA(window, title, sizeof title) && lstrcmpA(title, "Open Palette") == 0)
        PostMessageA(window, WM_COMMAND, IDCANCEL, 0);
    return TRUE;
}

void CALLBACK WatchDialog(HWND, UINT, UINT_PTR, DWORD)
{
    ++g_ticks;
    HWND dialog = FindWindowA(nullptr, "Open Palette");
    // Waiting past three ticks gives the dialog time to take its final position before it is
    // measured.
    if (dialog && IsWindowVisible(dialog) && !g_dialogSeen && g_ticks > 3) {
        GetWindowRect(dialog, &g_dialogRect);
        g_dialogSeen = true;
        PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    } else if (g_ticks > 200) {
        // After about ten seconds, cancels any remaining dialog so the modal call returns and the
        // test cannot hang.
        EnumThreadWindows(GetCurrentThreadId(), CancelAny, 0);
    }
}

}  // namespace

TEST_F(PaletteWindowTest, TheSystemDialogIsCentredOnItsOwner)
{
    // With no runner set, the system's open dialog is shown.
    FileDialogSetRunner(nullptr);
    // Moves the owner to a known place and size, so centring can be measured against it.
    SetWindowPos(parent_, nullptr, 150, 120, 640, 480, SWP_NOZORDER);
    Pump();
    g_dialogSeen = false;
    g_ticks = 0;
    // A thread timer with no window. The dialog's modal loop on this thread dispatches WM_TIMER,
    // so WatchDialog runs while FileDialogOfKind blocks.
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, WatchDialog);
    char path[MAX_PATH] = "";
    int filter = 1;
    const int result =
        FileDialogOfKind(FILE_DIALOG_OPEN_PALETTE, "", parent_, 1, 0, Custom("").c_str(), path, &filter);
    KillTimer(nullptr, timer);
    EXPECT_EQ(result, 0);   // cancelled
    ASSERT_TRUE(g_dialogSeen);
    RECT owner;
    GetWindowRect(parent_, &owner);
    // The difference between the two centres. Two pixels are allowed for integer halving of odd
    // widths.
    const int dx = (g_dialogRect.left + g_dialogRect.right) / 2 - (owner.left + owner.right) / 2;
    const int dy = (g_dialogRect.top + g_dialogRect.bottom) / 2 - (owner.top + owner.bottom) / 2;
    EXPECT_LE(std::abs(dx), 2);
    EXPECT_LE(std::abs(dy), 2);
}
