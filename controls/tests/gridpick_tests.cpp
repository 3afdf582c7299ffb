// The grid picker in real windows: set up from a description inside a parent that records what
// the picker sends, driven with messages, its pictures read back from memory device contexts
// (and, where the marks are redrawn in place, from the window itself).
#include <gtest/gtest.h>

#include <stdint.h>
#include <stdio.h>

#include <ostream>
#include <string>
#include <vector>

#include "controls/ctlinit.h"
#include "controls/gridpick.h"
#include "platform/mfc/mfcclass.h"
#include "window_support.h"

namespace {

// Control id given to every picker the fixture creates; HostProc keeps only WM_COMMAND messages
// whose low word equals it, so commands from other windows never reach the log.
const UINT kPickerId = 300;

// ---- A parent that records the picker's reports

struct ParentReport {
    WPARAM what;
    LPARAM lParam;
    // Filled only for kGridReleaseOutside and kGridMoveOutside, by copying the structure lParam
    // points to while the message is being handled, so the log still holds the values after the
    // message returns; zero for every other kind.
    GridPointerReport pointer;  // messages 1041 and 1042
};

// Everything the host window received from the picker. SetUp and Make reset it, and tests reset it
// again before an action so that only that action's reports are compared.
struct HostLog {
    std::vector<ParentReport> reports;
    std::vector<int> codes;  // WM_COMMAND codes from the picker
    int contextMenus = 0;    // requests that reached the parent
    // Report kinds in arrival order, so a test can require one exact sequence, such as a single
    // kGridReleaseOutside and nothing else.
    std::vector<WPARAM> whats() const {
        std::vector<WPARAM> out;
        for (const ParentReport& r : reports) out.push_back(r.what);
        return out;
    }
    // Walks backwards from the end: `i-- > 0` tests before it decrements, so it visits size-1 down
    // to 0 and returns nullptr on an empty log without wrapping the unsigned index. The pointer
    // goes into the vector, so a later push_back or a reset of g_host leaves it dangling; tests
    // use it right away.
    const ParentReport* last(WPARAM what) const {
        for (size_t i = reports.size(); i-- > 0;)
            if (reports[i].what == what) return &reports[i];
        return nullptr;
    }
};
// Global because HostProc is a plain window procedure with no pointer back to the fixture.
HostLog g_host;

// Window procedure of the host class, the picker's parent. It records the private report message,
// the picker's WM_COMMAND codes and context-menu requests. Each of these returns 0 without
// DefWindowProcA, so a request counted in contextMenus stops here.
LRESULT CALLBACK HostProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case kGridParentMessage: {
        ParentReport r = {wParam, lParam, {}};
        // Only these two kinds carry a pointer in lParam; for the others lParam is a plain value
        // and must not be dereferenced.
        if (wParam == kGridReleaseOutside || wParam == kGridMoveOutside)
            r.pointer = *reinterpret_cast<const GridPointerReport*>(lParam);
        g_host.reports.push_back(r);
        return 0;
    }
    case WM_COMMAND:
        // LOWORD of wParam is the sender's id and HIWORD the notification code.
        if (LOWORD(wParam) == kPickerId) g_host.codes.push_back(HIWORD(wParam));
        return 0;
    case WM_CONTEXTMENU:
        ++g_host.contextMenus;
        return 0;
    default:
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

// ---- A picker that records its own operations

enum class Op { Click, Hover, DoubleClick, RightClick, NoneRightClick, NoneClick, MayMove };

// Each override appends to ops and then calls the WGridPicker version, so the picker still
// notifies its parent while the test learns which hooks ran and in which order.
class RecordingPicker : public WGridPicker {
public:
    std::vector<Op> ops;
    std::vector<std::pair<int32_t, int32_t>> moves;

    void NotifyClick() override {
        ops.push_back(Op::Click);
        WGridPicker::NotifyClick();
    }
    void NotifyHover() override {
        ops.push_back(Op::Hover);
        WGridPicker::NotifyHover();
    }
    void NotifyDoubleClick() override {
        ops.push_back(Op::DoubleClick);
        WGridPicker::NotifyDoubleClick();
    }
    void NotifyRightClick() override {
        ops.push_back(Op::RightClick);
        WGridPicker::NotifyRightClick();
    }
    void NotifyNoneRightClick() override {
        ops.push_back(Op::NoneRightClick);
        WGridPicker::NotifyNoneRightClick();
    }
    void NotifyNoneClick() override {
        ops.push_back(Op::NoneClick);
        WGridPicker::NotifyNoneClick();
    }
    // Also records the (from, to) pair and returns the base result unchanged, so recording does
    // not alter the move decision.
    int MayMove(int32_t from, int32_t to) override {
        ops.push_back(Op::MayMove);
        moves.push_back({from, to});
        return WGridPicker::MayMove(from, to);
    }
};

// Cells drawn in a colour of their own: cell n in CellColour(n).
COLORREF CellColour(int32_t cell) {
    // Red is (cell*37)&0xFF, green 60 + (cell&0x3F), blue always 200. For example, cell 3 gives
    // RGB(111, 63, 200) and cell 5 gives RGB(185, 65, 200). For cells 0 to 63 the green value
    // alone differs, so one pixel tells which cell is drawn in a place.
    return RGB((cell * 37) & 0xFF, 60 + (cell & 0x3F), 200);
}
// Used as drawCell.grid. A nonzero userData paints every cell in that one colour; the current-mark
// test uses this. A zero userData gives each cell its own CellColour. The brush is created and
// deleted on each call.
void CALLBACK ColourCell(HDC dc, const RECT* interior, int32_t cell, LONG_PTR userData) {
    HBRUSH brush = CreateSolidBrush(userData ? static_cast<COLORREF>(userData) : CellColour(cell));
    FillRect(dc, interior, brush);
    DeleteObject(brush);
}

// ---- Reading pictures back

class Picture {
public:
    // The picker's whole client area painted into a memory device context.
    explicit Picture(HWND wnd) {
        // The bitmap takes the client size, so the probes' client coordinates index it directly.
        RECT r;
        GetClientRect(wnd, &r);
        w_ = r.right;
        h_ = r.bottom;
        BITMAPINFO bi = {};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = w_;
        // A negative height makes the DIB top-down: row 0 is the top line, so bits_[y * w_ + x] is
        // pixel (x, y) without flipping.
        bi.bmiHeader.biHeight = -h_;
        bi.bmiHeader.biPlanes = 1;
        // At 32 bits each pixel is one uint32_t, which at() reads as 0x00RRGGBB.
        bi.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        HDC screen = GetDC(nullptr);
        dc_ = CreateCompatibleDC(screen);
        // The screen DC is only needed to create a compatible memory DC and is released at once.
        ReleaseDC(nullptr, screen);
        bmp_ = CreateDIBSection(dc_, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        bits_ = static_cast<uint32_t*>(bits);
        old_ = SelectObject(dc_, bmp_);
        // Black first, so pixels the picker does not paint read as black rather than as whatever
        // the new bitmap held.
        PatBlt(dc_, 0, 0, w_, h_, BLACKNESS);
        // WM_PRINTCLIENT has the picker paint its client area into dc_, so the picture does not
        // depend on what is visible on screen.
        SendMessageA(wnd, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc_), PRF_CLIENT);
        // GDI may batch drawing calls; flushing before reading bits_ directly makes sure the
        // painting has landed.
        GdiFlush();
    }
    // The bitmap is deselected before it is deleted, because a bitmap still selected into a DC
    // cannot be deleted.
    ~Picture() {
        SelectObject(dc_, old_);
        DeleteObject(bmp_);
        DeleteDC(dc_);
    }
    COLORREF at(int x, int y) const {
        // A probe outside the bitmap returns CLR_INVALID instead of reading past the buffer. No
        // RGB value equals it, so such a probe fails its comparison.
        if (x < 0 || y < 0 || x >= w_ || y >= h_) return CLR_INVALID;
        uint32_t v = bits_[y * w_ + x];
        // COLORREF stores red in the low byte, the reverse of the DIB's order, so the channels are
        // taken apart and rebuilt with RGB.
        return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
    }

private:
    int w_ = 0, h_ = 0;
    HDC dc_ = nullptr;
    HBITMAP bmp_ = nullptr;
    HGDIOBJ old_ = nullptr;
    uint32_t* bits_ = nullptr;
};

// A pixel of the window as it is on screen.
COLORREF OnScreen(HWND wnd, int x, int y) {
    // GetPixel on the window DC reads what is actually on screen. This sees marks the picker draws
    // in place, which a WM_PRINTCLIENT picture would not show because it repaints everything from
    // scratch.
    HDC dc = GetDC(wnd);
    COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(wnd, dc);
    return c;
}

// Complements each channel; RGB(200, 40, 40) becomes RGB(55, 215, 215). It is the colour expected
// where the flat mark inverts a cell's content.
COLORREF Inverted(COLORREF c) {
    return RGB(255 - GetRValue(c), 255 - GetGValue(c), 255 - GetBValue(c));
}

// Compares colours as text, so a failure prints both values readably. The digits are in COLORREF
// order BBGGRR: RGB(200, 40, 40) prints "2828c8", and CLR_INVALID prints "ffffffff".
std::string Hex(COLORREF c) {
    char text[16];
    snprintf(text, sizeof text, "%06lx", static_cast<unsigned long>(c));
    return text;
}

// ---- The fixture

class GridPickerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // ControlsInit must report 1 before any picker is made; TearDown balances it with
        // ControlsTerm.
        ASSERT_EQ(ControlsInit(), 1);
        top_ = MakeTestParent(400, 320);
        ASSERT_TRUE(top_);
        // Static, so the host class is registered once per process; registering the same name
        // again would fail. If registration fails, the flag stays false and the next SetUp tries
        // again.
        static bool registered = false;
        if (!registered) {
            WNDCLASSA wc = {};
            wc.lpfnWndProc = HostProc;
            wc.hInstance = GetModuleHandleA(nullptr);
            // COLOR_BTNFACE + 1 is the Win32 convention for using a system colour as a class
            // background brush.
            wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
            wc.lpszClassName = "GridTestHost";
            registered = RegisterClassA(&wc) != 0;
        }
        // WS_CLIPCHILDREN keeps the host's own painting from drawing over the picker.
        HWND host = CreateWindowExA(0, "GridTestHost", "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 400, 320,
                                    top_, nullptr, GetModuleHandleA(nullptr), nullptr);
        ASSERT_TRUE(host);
        // Attached to a CWnd because the picker's Create takes a CWnd parent.
        ASSERT_TRUE(host_.Attach(host));
        g_host = HostLog();
        // The key state kept by the window support is emptied, so each test starts with no keys
        // recorded.
        KeysDown().clear();
    }
    void TearDown() override {
        // The order matters. The menu tracker is reset first. The picker, with its window, goes
        // before its parent. The host handle is detached from the CWnd before the window is
        // destroyed, so the CWnd holds no dead handle. ControlsTerm runs last, matching
        // ControlsInit.
        MfcSetMenuTracker(nullptr);
        delete picker_;
        picker_ = nullptr;
        HWND host = host_.Detach();
        DestroyWindow(host);
        ReleaseTestParent(top_);
        ControlsTerm();
    }

    GridDropDownDesc Desc(uint32_t style, int32_t count, int32_t rows, int32_t columns, int32_t cell = 16) {
        // Every field not set below stays zero, including menu and userData.
        GridDropDownDesc d = {};
        d.drawCell.grid = ColourCell;
        d.cellSize = cell;
        d.style = style;
        d.count = count;
        d.rows = rows;
        d.columns = columns;
        return d;
    }

    // A visible picker at (10, 10) in a 300 x 260 rectangle, set up from `desc`.
    RecordingPicker* Make(const GridDropDownDesc& desc, DWORD windowStyle = WS_CHILD | WS_VISIBLE) {
        // Each call replaces the previous picker, so a test can switch styles midway and TearDown
        // deletes only the last one.
        delete picker_;
        picker_ = new RecordingPicker;
        // Only the starting rectangle: Setup fits the window to whole cells, so the final size is
        // smaller, as the layout test shows.
        RECT r = {10, 10, 310, 270};
        if (!picker_->Create(windowStyle, r, &host_, kPickerId)) return nullptr;
        picker_->Setup(desc);
        UpdateWindow(picker_->m_hWnd);
        // Cleared after setup and the first paint, so only what the test then does is compared.
        g_host = HostLog();
        return picker_;
    }

    HWND Wnd() const { return picker_->m_hWnd; }
    // The centre of the place of cell number `cell` (internal index cell + extra).
    POINT CentreOf(int32_t cell) const {
        // Tests speak in the caller's cell numbers; adding m_geo.extra gives the picker's internal
        // index, which GridPositionOf turns into a place on the page.
        int32_t index = cell + picker_->m_geo.extra;
        RECT r = picker_->CellRect(GridPositionOf(picker_->m_geo, index));
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    // A position counts places on the visible page from the top left, row by row. It is not a cell
    // number: after scrolling, position p holds a later cell.
    RECT RectOfPosition(int32_t p) const { return GridPlaceRect(picker_->m_geo, p); }

    // These helpers use SendMessageA, so the picker has handled each message when the call returns
    // and its state can be checked at once. Drag differs from Hover only by MK_LBUTTON in wParam.
    void Press(POINT p) { SendMessageA(Wnd(), WM_LBUTTONDOWN, MK_LBUTTON, PointParam(p.x, p.y)); }
    void Drag(POINT p) { SendMessageA(Wnd(), WM_MOUSEMOVE, MK_LBUTTON, PointParam(p.x, p.y)); }
    void Hover(POINT p) { SendMessageA(Wnd(), WM_MOUSEMOVE, 0, PointParam(p.x, p.y)); }
    void Release(POINT p) { SendMessageA(Wnd(), WM_LBUTTONUP, 0, PointParam(p.x, p.y)); }
    void Click(POINT p) {
        Press(p);
        Release(p);
    }
    void RightClick(POINT p) {
        SendMessageA(Wnd(), WM_RBUTTONDOWN, MK_RBUTTON, PointParam(p.x, p.y));
        SendMessageA(Wnd(), WM_RBUTTONUP, 0, PointParam(p.x, p.y));
    }
    // An lParam of 1 is a repeat count of one.
    void Key(UINT vk) { SendMessageA(Wnd(), WM_KEYDOWN, vk, 1); }

    HWND top_ = nullptr;
    CWnd host_;
    RecordingPicker* picker_ = nullptr;
};

// ---- Registration and run-time class

TEST_F(GridPickerTest, TheTemplateClassIsRegisteredAndItsItemsArePlainWindows) {
    // The first call registers the class. A second call also returns 1, because the name is
    // already registered with the picker's own procedure.
    ASSERT_EQ(GridPickerRegister(), 1);
    EXPECT_EQ(GridPickerRegister(), 1) << "already registered with this procedure";
    WNDCLASSA info;
    ASSERT_TRUE(GetClassInfoA(ControlsRegistrationInstance(), GRIDPICKER_CLASS_NAME, &info));
    // The class attributes the picker registers with, checked as plain values.
    EXPECT_EQ(info.style, 0x8Bu);
    EXPECT_EQ(info.cbClsExtra, 0);
    EXPECT_EQ(info.cbWndExtra, 0);
    EXPECT_EQ(info.hCursor, nullptr);
    EXPECT_EQ(info.hbrBackground, nullptr);
    HWND item = CreateWindowExA(0, GRIDPICKER_CLASS_NAME, "", WS_CHILD, 0, 0, 50, 50, host_.m_hWnd, nullptr,
                                ControlsRegistrationInstance(), nullptr);
    ASSERT_TRUE(item);
    // The item's window procedure differs from the class procedure, so creating a window of this
    // class replaced its procedure. No permanent CWnd is mapped to the handle.
    EXPECT_NE(GetWindowLongPtrA(item, GWLP_WNDPROC), GetClassLongPtrA(item, GCLP_WNDPROC))
        << "the class procedure handed the window on";
    EXPECT_EQ(CWnd::FromHandlePermanent(item), nullptr);
    DestroyWindow(item);

    // A class of that name with another procedure is not ours.
    MfcUnregisterClasses();
    // A class of the same name with another procedure makes GridPickerRegister return 0. Once that
    // class is unregistered, registering succeeds again.
    WNDCLASSA other = {};
    other.lpfnWndProc = DefWindowProcA;
    other.hInstance = ControlsRegistrationInstance();
    other.lpszClassName = GRIDPICKER_CLASS_NAME;
    ASSERT_TRUE(RegisterClassA(&other));
    EXPECT_EQ(GridPickerRegister(), 0);
    UnregisterClassA(GRIDPICKER_CLASS_NAME, ControlsRegistrationInstance());
    EXPECT_EQ(GridPickerRegister(), 1);
}

TEST_F(GridPickerTest, PickersCarryARecordThatMakesThem) {
    // The run-time record must name the class, carry schema 0xFFFF, derive from CWnd and be able
    // to create a WGridPicker dynamically.
    const CRuntimeClass* rc = MFC_RUNTIME_CLASS(WGridPicker);
    EXPECT_STREQ(rc->m_lpszClassName, "WGridPicker");
    EXPECT_EQ(rc->m_wSchema, 0xFFFFu);
    EXPECT_TRUE(rc->IsDerivedFrom(MFC_RUNTIME_CLASS(CWnd)));
    CObject* made = rc->CreateObject();
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->IsKindOf(MFC_RUNTIME_CLASS(WGridPicker)));
    WGridPicker* picker = static_cast<WGridPicker*>(made);
    RECT r = {0, 0, 100, 60};
    ASSERT_EQ(picker->Create(WS_CHILD, r, &host_, 5), 1);
    char cls[32] = {};
    GetClassNameA(picker->m_hWnd, cls, sizeof cls);
    EXPECT_STREQ(cls, "AfxWnd42s");
    EXPECT_EQ(GetDlgCtrlID(picker->m_hWnd), 5);
    // Create also makes a vertical scroll-bar child with id kGridScrollBarId, hidden until the
    // cells do not all fit.
    HWND bar = GetDlgItem(picker->m_hWnd, kGridScrollBarId);
    ASSERT_TRUE(bar) << "the scroll bar is made with the window";
    EXPECT_FALSE(IsWindowVisible(bar));
    EXPECT_TRUE(GetWindowLongA(bar, GWL_STYLE) & SBS_VERT);
    delete made;  // takes its window along
}

// ---- Layout

TEST_F(GridPickerTest, SetupFitsTheWindowToWholeCells) {
    // Expected outer sizes are width = columns*cell + 2*SM_CYBORDER + 1, plus the bar width when
    // the table says so, and height = rows*cell + 1. For "more cells than shown", 30 cells in 3
    // rows of 5 make 6 rows, so the bar shows with a maximum of 6-3 = 3. With rows and columns 0,
    // both come from the 300 x 260 window: 13 rows and 14 columns of 20, and 400 cells make 29
    // rows, so the maximum is 29-13 = 16. A width of -1 means only that rows and columns are at
    // least 1.
    const int sb = GetSystemMetrics(SM_CXVSCROLL), by = GetSystemMetrics(SM_CYBORDER);
    const struct {
        const char* what;
        int32_t cell, count, rows, columns;
        DWORD windowStyle;
        int32_t rowsOut, columnsOut, width, height;
        bool bar;
        int32_t scrollMax;
    } cases[] = {
        {"more cells than shown", 16, 30, 3, 5, 0, 3, 5, 5 * 16 + 2 * by + sb + 1, 3 * 16 + 1, true, 3},
        {"all shown", 16, 15, 3, 5, 0, 3, 5, 5 * 16 + 2 * by + 1, 3 * 16 + 1, false, 0},
        {"rows and columns from the window", 20, 400, 0, 0, 0, 13, 14, 14 * 20 + 2 * by + sb + 1, 13 * 20 + 1, true, 16},
        {"single row", 16, 20, 1, 5, 0, 1, 5, 5 * 16 + 2 * by + sb + 1, 16 + 1, false, 0},
        {"with a border", 16, 15, 3, 5, WS_BORDER, 3, 5, 5 * 16 + 2 * by + 1 + GetSystemMetrics(SM_CXBORDER),
         3 * 16 + 1 + by, false, 0},
        {"cell size 0 counts as 1", 0, 10, 2, 5, 0, -1, -1, -1, -1, false, 0},
        {"negative cell size counts as 1", -3, 10, 2, 5, 0, -1, -1, -1, -1, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Style 0x4 with the case's window style added, such as WS_BORDER.
        RecordingPicker* p = Make(Desc(0x4, c.count, c.rows, c.columns, c.cell), WS_CHILD | WS_VISIBLE | c.windowStyle);
        ASSERT_TRUE(p);
        RECT w;
        GetWindowRect(p->m_hWnd, &w);
        if (c.width >= 0) {
            EXPECT_EQ(w.right - w.left, c.width);
            EXPECT_EQ(w.bottom - w.top, c.height);
            EXPECT_EQ(p->m_geo.rows, c.rowsOut);
            EXPECT_EQ(p->m_geo.columns, c.columnsOut);
        } else {
            EXPECT_GE(p->m_geo.rows, 1);
            EXPECT_GE(p->m_geo.columns, 1);
        }
        // A cell size of 0 or below is stored as 1.
        EXPECT_EQ(p->m_geo.cellWidth, c.cell > 0 ? c.cell : 1);
        HWND bar = GetDlgItem(p->m_hWnd, kGridScrollBarId);
        ASSERT_TRUE(bar);
        EXPECT_EQ(IsWindowVisible(bar) != 0, c.bar);
        int lo = 0, hi = 0;
        GetScrollRange(bar, SB_CTL, &lo, &hi);
        if (c.bar) {
            EXPECT_EQ(hi, c.scrollMax);
            RECT b, client;
            GetWindowRect(bar, &b);
            GetClientRect(p->m_hWnd, &client);
            // The bar's screen rectangle is mapped into the picker's client coordinates, so it can
            // be compared with the client rectangle.
            MapWindowPoints(nullptr, p->m_hWnd, reinterpret_cast<POINT*>(&b), 2);
            EXPECT_EQ(b.right, client.right) << "against the right edge";
            EXPECT_EQ(b.bottom - b.top, client.bottom);
        }
        // Every shown cell is hit at its centre.
        for (int32_t cell = 0; cell < c.rowsOut * c.columnsOut && cell < c.count; ++cell) {
            POINT centre = CentreOf(cell);
            EXPECT_EQ(p->HitTest(centre.x, centre.y), cell);
        }
        // A later resize of the window keeps to whole cells too.
        SetWindowPos(p->m_hWnd, nullptr, 0, 0, 97, 61, SWP_NOMOVE | SWP_NOZORDER);
        GetWindowRect(p->m_hWnd, &w);
        const int32_t size = c.cell > 0 ? c.cell : 1;
        const int32_t allowance = c.windowStyle ? GetSystemMetrics(SM_CYBORDER) : 0;
        EXPECT_EQ((w.bottom - w.top - 1 - allowance) % size, 0) << w.bottom - w.top;
    }
}

// ---- Scrolling

TEST_F(GridPickerTest, TheBarScrollsTheCellsOnScreen) {
    // 30 cells in 3 rows of 5 make 6 rows, so scroll positions run 0 to 3 and first is position*5.
    // PAGEDOWN from 1 would reach 4 but stops at 3 (first 15). LINEDOWN at the bottom changes
    // nothing. THUMBTRACK goes to the thumb value 1, and ENDSCROLL keeps the place.
    RecordingPicker* p = Make(Desc(0x4, 30, 3, 5));
    ASSERT_TRUE(p);
    HWND bar = GetDlgItem(Wnd(), kGridScrollBarId);
    const struct {
        int code, thumb;
        int32_t first, position;
    } steps[] = {
        {SB_LINEDOWN, 0, 5, 1}, {SB_PAGEDOWN, 0, 15, 3}, {SB_LINEDOWN, 0, 15, 3}, {SB_LINEUP, 0, 10, 2},
        {SB_TOP, 0, 0, 0},      {SB_BOTTOM, 0, 15, 3},   {SB_THUMBTRACK, 1, 5, 1}, {SB_ENDSCROLL, 0, 5, 1},
    };
    for (const auto& s : steps) {
        // MAKEWPARAM puts the code in the low word and the thumb position in the high word; only
        // the thumb codes use it.
        SendMessageA(Wnd(), WM_VSCROLL, MAKEWPARAM(s.code, s.thumb), reinterpret_cast<LPARAM>(bar));
        EXPECT_EQ(p->m_geo.first, s.first) << s.code;
        EXPECT_EQ(p->m_geo.scrollPos, s.position) << s.code;
        EXPECT_EQ(GetScrollPos(bar, SB_CTL), s.position) << s.code;
    }
    // On screen, every position shows the cell it holds after the scrolling.
    UpdateWindow(Wnd());
    // After the last step first is 5, so position pos must show CellColour(pos + 5), probed 4
    // pixels inside the place.
    for (int32_t pos = 0; pos < 15; ++pos) {
        RECT r = RectOfPosition(pos);
        EXPECT_EQ(Hex(OnScreen(Wnd(), r.left + 4, r.top + 4)), Hex(CellColour(pos + 5))) << "position " << pos;
    }
}

TEST_F(GridPickerTest, KeysMoveTheCurrentCellAndScroll) {
    RecordingPicker* p = Make(Desc(0x4, 30, 3, 5));
    ASSERT_TRUE(p);
    // DLGC_WANTARROWS makes a dialog pass the arrow keys to the picker instead of moving the
    // focus.
    EXPECT_EQ(SendMessageA(Wnd(), WM_GETDLGCODE, 0, 0), DLGC_WANTARROWS);
    const struct {
        UINT key;
        int32_t current, first;
    } steps[] = {
        {VK_RIGHT, 1, 0}, {VK_DOWN, 6, 0},  {VK_DOWN, 11, 0}, {VK_DOWN, 16, 5}, {VK_END, 16, 15},
        {VK_NEXT, 16, 15}, {VK_HOME, 16, 0}, {VK_NEXT, 16, 15}, {VK_PRIOR, 16, 0}, {VK_LEFT, 15, 0},
        {VK_UP, 10, 0},   {VK_UP, 5, 0},    {VK_UP, 0, 0},    {VK_UP, 0, 0},
    };
    for (const auto& s : steps) {
        Key(s.key);
        EXPECT_EQ(p->GetCurrentCell(), s.current) << s.key;
        EXPECT_EQ(p->m_geo.first, s.first) << s.key;
    }
    EXPECT_TRUE(g_host.codes.empty()) << "keys notify nothing";
}

TEST_F(GridPickerTest, SetSelectionAndSetCount) {
    RecordingPicker* p = Make(Desc(0x4, 30, 3, 5));
    ASSERT_TRUE(p);
    // Cell 22 lies in row 4; the page shown is the last one, first 15 and scroll position 3.
    // Values of 30 and -1 are outside 0..29 and leave the current cell alone.
    p->SetSelection(22);
    EXPECT_EQ(p->GetCurrentCell(), 22);
    EXPECT_EQ(p->m_geo.first, 15);
    EXPECT_EQ(GetScrollPos(GetDlgItem(Wnd(), kGridScrollBarId), SB_CTL), 3);
    p->SetSelection(30);
    p->SetSelection(-1);
    EXPECT_EQ(p->GetCurrentCell(), 22) << "numbers that are no cells are ignored";

    // Eight cells in 5 columns need 2 rows, so all fit: the current cell goes back to 0, first to
    // 0, and the bar hides.
    p->SetCellCount(8);
    EXPECT_EQ(p->GetCurrentCell(), 0);
    EXPECT_EQ(p->m_geo.first, 0);
    EXPECT_EQ(p->m_geo.rows, 2);
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(Wnd(), kGridScrollBarId))) << "everything shows";

    // One column: the cell becomes current, nothing scrolls or is repainted.
    p = Make(Desc(0x4, 30, 3, 1));
    ASSERT_TRUE(p);
    UpdateWindow(Wnd());
    p->SetSelection(20);
    EXPECT_EQ(p->GetCurrentCell(), 20);
    EXPECT_EQ(p->m_geo.first, 0);
    EXPECT_FALSE(GetUpdateRect(Wnd(), nullptr, FALSE));
    p = Make(Desc(0x4, 30, 3, 5));
    UpdateWindow(Wnd());
    p->SetSelection(20);
    EXPECT_TRUE(GetUpdateRect(Wnd(), nullptr, FALSE)) << "with more columns the page is repainted";
}

// ---- Mouse

TEST_F(GridPickerTest, ClicksHoversAndDoubleClicksAreReported) {
    RecordingPicker* p = Make(Desc(0x4, 30, 3, 5));
    ASSERT_TRUE(p);
    // Hovering a cell sets the hovered cell, sends kGridHoverCell with the cell number in lParam,
    // and sends one WM_COMMAND with kGridNotifyHover.
    Hover(CentreOf(3));
    EXPECT_EQ(p->GetHoveredCell(), 3);
    ASSERT_NE(g_host.last(kGridHoverCell), nullptr);
    EXPECT_EQ(g_host.last(kGridHoverCell)->lParam, 3);
    EXPECT_EQ(g_host.codes, std::vector<int>{kGridNotifyHover});

    g_host = HostLog();
    p->ops.clear();
    // A press on a cell captures the mouse and makes that cell current. The release frees the
    // capture and reports kGridRelease with the cell in the low word and 1 in the high word, then
    // the Click hook and kGridNotifyClick.
    Press(CentreOf(7));
    EXPECT_EQ(GetCapture(), Wnd());
    EXPECT_EQ(p->GetCurrentCell(), 7);
    Release(CentreOf(7));
    EXPECT_EQ(GetCapture(), nullptr);
    ASSERT_NE(g_host.last(kGridRelease), nullptr);
    EXPECT_EQ(g_host.last(kGridRelease)->lParam, MAKELPARAM(7, 1));
    EXPECT_EQ(g_host.codes, std::vector<int>{kGridNotifyClick});
    EXPECT_EQ(p->ops, std::vector<Op>{Op::Click});

    g_host = HostLog();
    p->ops.clear();
    // After a double-click the next release calls only the DoubleClick hook, whose command code is
    // kGridNotifyOther.
    SendMessageA(Wnd(), WM_LBUTTONDBLCLK, MK_LBUTTON, PointParam(CentreOf(7).x, CentreOf(7).y));
    Release(CentreOf(7));
    EXPECT_EQ(g_host.codes, std::vector<int>{kGridNotifyOther});
    EXPECT_EQ(p->ops, std::vector<Op>{Op::DoubleClick}) << "the release after a double-click is no click";

    // Right-clicks report their cell with the right button, and move the current cell.
    g_host = HostLog();
    // A right-click also makes its cell current; its kGridRelease has 0 in the high word.
    RightClick(CentreOf(9));
    EXPECT_EQ(p->GetCurrentCell(), 9);
    ASSERT_NE(g_host.last(kGridRelease), nullptr);
    EXPECT_EQ(g_host.last(kGridRelease)->lParam, MAKELPARAM(9, 0));
    EXPECT_TRUE(g_host.codes.empty()) << "without style 0x800 a right-click is not notified";
}

TEST_F(GridPickerTest, APressOutsideEveryCellTakesNoCapture) {
    // 7 cells in 2 rows of 5. The second point is one row below cell 3, position 8, which holds no
    // cell. The first point lies right of the five 16-pixel columns, the third below the two rows.
    RecordingPicker* p = Make(Desc(0x4, 7, 2, 5));
    ASSERT_TRUE(p);
    const POINT outside[] = {
        {5 * 16 + 2, 5},  // right of the last column
        {CentreOf(3).x, CentreOf(3).y + 16},  // an empty place after the last cell
        {5, 2 * 16 + 1},  // below the last row
    };
    for (const POINT& pt : outside) {
        ASSERT_EQ(p->HitTest(pt.x, pt.y), -1) << pt.x << "," << pt.y;
        // Where HitTest gives -1, a press takes no capture, starts no tracking and keeps cell 0
        // current. The release then reports nothing.
        Press(pt);
        EXPECT_EQ(GetCapture(), nullptr);
        EXPECT_EQ(p->m_tracking, 0);
        EXPECT_EQ(p->GetCurrentCell(), 0);
        Release(pt);
    }
    EXPECT_TRUE(g_host.codes.empty());
    EXPECT_EQ(g_host.last(kGridRelease), nullptr);
}

TEST_F(GridPickerTest, AReleaseOutsideReportsWhereAndKeepsTheTrackedCell) {
    RecordingPicker* p = Make(Desc(0x4, 30, 3, 5));
    ASSERT_TRUE(p);
    Press(CentreOf(2));
    Drag(CentreOf(6));
    EXPECT_EQ(p->GetCurrentCell(), 6) << "the current cell follows the pressed mouse";
    // Left of the grid, at the height of the second row: tracking puts column 0 of that row.
    const POINT left = {-6, CentreOf(6).y};
    Drag(left);
    EXPECT_EQ(p->GetCurrentCell(), 5);
    const ParentReport* moved = g_host.last(kGridMoveOutside);
    ASSERT_NE(moved, nullptr);
    // The kGridMoveOutside report still carries 6, so it is sent before the current cell moves to
    // 5.
    EXPECT_EQ(moved->pointer.current, 6) << "reported before the mark follows";
    EXPECT_EQ(moved->pointer.lastButton, 1);

    g_host = HostLog();
    p->ops.clear();
    Release(left);
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(p->GetCurrentCell(), 5);
    EXPECT_EQ(p->m_tracking, 0);
    // Released outside the grid, the picker sends only kGridReleaseOutside, with the point in
    // screen coordinates. It calls no Click hook, keeps cell 5 current and ends tracking.
    ASSERT_EQ(g_host.whats(), std::vector<WPARAM>{kGridReleaseOutside});
    POINT screen = left;
    ClientToScreen(Wnd(), &screen);
    const GridPointerReport& r = g_host.reports[0].pointer;
    EXPECT_EQ(r.current, 5);
    EXPECT_EQ(r.lastButton, 1);
    EXPECT_EQ(r.x, screen.x);
    EXPECT_EQ(r.y, screen.y);
    EXPECT_TRUE(p->ops.empty()) << "no click";

    // The press ended there: a later plain move over the grid moves no mark.
    Hover(CentreOf(12));
    // The press has ended, so a plain move no longer moves the current cell.
    EXPECT_EQ(p->GetCurrentCell(), 5);
}

TEST_F(GridPickerTest, ThePressedMouseScrollsAboveAndBelowTheGrid) {
    const struct {
        const char* what;
        uint32_t style;
        int startLines;
        bool below;
        int32_t first, current;
    } cases[] = {
        {"below: a line down, no cell under the mouse", 0x4, 0, true, 5, -1},
        {"above: a line up, the mouse over the top row", 0x4, 2, false, 5, 7},
        {"style 0x200: no scrolling", 0x4 | kGridNoAutoScroll, 0, true, 0, -1},
        {"drag mode: scrolls, the mark stays", 0x4 | kGridDragMode, 0, true, 5, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingPicker* p = Make(Desc(c.style, 30, 3, 5));
        ASSERT_TRUE(p);
        HWND bar = GetDlgItem(Wnd(), kGridScrollBarId);
        for (int i = 0; i < c.startLines; ++i) SendMessageA(Wnd(), WM_VSCROLL, SB_LINEDOWN, reinterpret_cast<LPARAM>(bar));
        // Column 1 of the top visible row after startLines line scrolls.
        const int32_t pressed = 5 * c.startLines + 1;
        Press(CentreOf(pressed));
        RECT client;
        GetClientRect(Wnd(), &client);
        // One cell width (16) to the right, so the column differs from the pressed one, and just
        // past the bottom or top edge.
        const POINT away = {CentreOf(pressed).x + 16, c.below ? client.bottom + 4 : -4};
        Drag(away);
        EXPECT_EQ(p->m_geo.first, c.first);
        EXPECT_EQ(GetScrollPos(bar, SB_CTL), c.first / 5);
        EXPECT_EQ(p->m_geo.current, c.current);
        ASSERT_NE(g_host.last(kGridMoveOutside), nullptr);
        Release(away);
    }
}

TEST_F(GridPickerTest, DraggingACellAsksTheParentToMoveIt) {
    RecordingPicker* p = Make(Desc(0x4 | kGridDragMode, 30, 3, 5));
    ASSERT_TRUE(p);
    Press(CentreOf(1));
    Drag(CentreOf(4));
    Drag(CentreOf(7));
    // In drag mode, dragging over cells 4 and 7 leaves the pressed cell 1 current.
    EXPECT_EQ(p->GetCurrentCell(), 1) << "the mark stays on the dragged cell";
    g_host = HostLog();
    p->ops.clear();
    Release(CentreOf(7));
    // The release over another cell sends only kGridMoveCell. Its lParam holds the source 1 in the
    // low word and the target 7 in the high word, (7 << 16) | 1. MayMove(1, 7) is called once, no
    // Click hook runs, no command is sent and cell 1 stays current.
    ASSERT_EQ(g_host.whats(), std::vector<WPARAM>{kGridMoveCell});
    EXPECT_EQ(g_host.reports[0].lParam, (7 << 16) | 1);
    EXPECT_EQ(p->moves, (std::vector<std::pair<int32_t, int32_t>>{{1, 7}}));
    EXPECT_EQ(p->ops, std::vector<Op>{Op::MayMove});
    EXPECT_EQ(p->GetCurrentCell(), 1);
    EXPECT_TRUE(g_host.codes.empty());

    // Pressed and released on one cell, drag mode clicks as usual.
    g_host = HostLog();
    p->ops.clear();
    // Press and release on the same cell still count as a plain click in drag mode.
    Click(CentreOf(3));
    EXPECT_EQ(p->ops, std::vector<Op>{Op::Click});
    EXPECT_EQ(p->GetCurrentCell(), 3);
}

TEST_F(GridPickerTest, TheNoneItemStaysTopLeftAndReportsItself) {
    const uint32_t style = 0x4 | kGridNoneItem;
    const struct {
        const char* what;
        uint32_t style;
        int scrolls;
        std::vector<Op> leftOps, rightOps;
        std::vector<int> rightCodes;
    } cases[] = {
        {"top", style | kGridRightPicks, 0, {Op::NoneClick}, {Op::NoneRightClick}, {kGridNotifyOther}},
        {"scrolled", style | kGridRightPicks, 2, {Op::NoneClick}, {Op::NoneRightClick}, {kGridNotifyOther}},
        {"right-clicks not picked", style, 1, {Op::NoneClick}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingPicker* p = Make(Desc(c.style, 29, 3, 5));
        ASSERT_TRUE(p);
        // With kGridNoneItem the picker counts one more than the description gives: 29 becomes 30.
        EXPECT_EQ(p->m_geo.count, 30);
        for (int i = 0; i < c.scrolls; ++i)
            SendMessageA(Wnd(), WM_VSCROLL, SB_LINEDOWN, reinterpret_cast<LPARAM>(GetDlgItem(Wnd(), kGridScrollBarId)));
        // Each line scroll moves first by 4 here, and position 1 then shows cell first, as the
        // probe of r1 checks.
        EXPECT_EQ(p->m_geo.first, 4 * c.scrolls);
        {
            // White with a dark diagonal at position 0; the rest moved on.
            Picture pic(Wnd());
            RECT r = RectOfPosition(0);
            EXPECT_EQ(Hex(pic.at(r.left + 3, (r.top + r.bottom) / 2)), Hex(RGB(255, 255, 255)));
            int diagonal = 0;
            for (int y = r.top + 2; y < r.bottom - 2; ++y)
                for (int x = r.left + 2; x < r.right - 2; ++x)
                    if (pic.at(x, y) == GetSysColor(COLOR_BTNTEXT)) ++diagonal;
            // Pixels 2 inside the border are counted; two diagonals need at least twice the place
            // height less 6, so a place 16 pixels tall needs at least 20 pixels in the text
            // colour.
            EXPECT_GE(diagonal, 2 * (r.bottom - r.top - 6)) << "two diagonals";
            RECT r1 = RectOfPosition(1);
            EXPECT_EQ(Hex(pic.at(r1.left + 4, r1.top + 4)), Hex(CellColour(4 * c.scrolls)));
        }
        const POINT none = {RectOfPosition(0).left + 4, RectOfPosition(0).top + 4};
        // 4 pixels inside position 0, which stays the none item after scrolling; HitTest gives 0
        // there.
        ASSERT_EQ(p->HitTest(none.x, none.y), 0);
        g_host = HostLog();
        p->ops.clear();
        Click(none);
        EXPECT_EQ(p->ops, c.leftOps);
        EXPECT_EQ(g_host.codes, std::vector<int>{kGridNotifyOther}) << "a none-item click is code 3";
        ASSERT_NE(g_host.last(kGridRelease), nullptr);
        // A left click on the none item calls NoneClick and sends kGridNotifyOther. Its
        // kGridRelease has 0xFFFF in the low word, -1 cut to 16 bits, and 1 in the high word.
        // Afterwards no cell is current and m_noneClicked is 1.
        EXPECT_EQ(g_host.last(kGridRelease)->lParam, MAKELPARAM(0xFFFF, 1));
        EXPECT_EQ(p->GetCurrentCell(), -1);
        EXPECT_EQ(p->m_noneClicked, 1);

        g_host = HostLog();
        p->ops.clear();
        // The right-click release is reported in every case, but the NoneRightClick hook and its
        // kGridNotifyOther only run with kGridRightPicks.
        RightClick(none);
        EXPECT_EQ(p->ops, c.rightOps);
        EXPECT_EQ(g_host.codes, c.rightCodes);
        ASSERT_NE(g_host.last(kGridRelease), nullptr);
        EXPECT_EQ(g_host.last(kGridRelease)->lParam, MAKELPARAM(0xFFFF, 0));

        // Hovering the none item reports nothing; a cell reports its number.
        g_host = HostLog();
        // Hovering the none item sends no report at all, while cell first sends kGridHoverCell
        // with its number.
        Hover(none);
        EXPECT_TRUE(g_host.reports.empty());
        Hover(CentreOf(4 * c.scrolls));
        ASSERT_NE(g_host.last(kGridHoverCell), nullptr);
        EXPECT_EQ(g_host.last(kGridHoverCell)->lParam, 4 * c.scrolls);

        // A right-click on a cell's interior is a cell's right-click.
        p->ops.clear();
        RightClick(CentreOf(4 * c.scrolls + 1));
        // A cell's right-click hook runs only with kGridRightPicks.
        EXPECT_EQ(p->ops, (c.style & kGridRightPicks) ? std::vector<Op>{Op::RightClick} : std::vector<Op>{});
    }
}

TEST_F(GridPickerTest, TheMagnifierShowsWhilePressed) {
    GridDropDownDesc d = Desc(0x4 | kGridMagnifier, 30, 3, 5);
    RecordingPicker* p = Make(d);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->m_zoomOn, 1);
    EXPECT_EQ(p->m_zoomPercent, 100);
    // A percentage below 100 is raised to 100; 200 is then accepted and used for the rest of the
    // test.
    p->SetMagnifier(1, 50);
    EXPECT_EQ(p->m_zoomPercent, 100) << "at least the cell's size";
    p->SetMagnifier(1, 200);

    // The press opens the magnifier as a bordered popup that does not take activation.
    Press(CentreOf(3));
    ASSERT_NE(p->m_zoom, nullptr);
    HWND zoom = p->m_zoom->m_hWnd;
    ASSERT_TRUE(IsWindow(zoom));
    EXPECT_TRUE(IsWindowVisible(zoom));
    EXPECT_EQ(p->m_zoomShowing, 1);
    const LONG style = GetWindowLongA(zoom, GWL_STYLE);
    EXPECT_TRUE((style & (WS_POPUP | WS_BORDER)) == (WS_POPUP | WS_BORDER));
    EXPECT_NE(GetActiveWindow(), zoom) << "shown without activation";
    RECT cell = p->CellRect(3), z;
    // The cell's client rectangle is mapped to screen coordinates, so it can be compared with the
    // popup's window rectangle: 16 pixels further out on the left and top, 32 wider in all.
    MapWindowPoints(Wnd(), nullptr, reinterpret_cast<POINT*>(&cell), 2);
    GetWindowRect(zoom, &z);
    EXPECT_EQ(z.left, cell.left - 16);
    EXPECT_EQ(z.top, cell.top - 16);
    EXPECT_EQ(z.right - z.left, (cell.right - cell.left) + 32) << "twice the cell's size";
    UpdateWindow(zoom);
    RECT zc;
    GetClientRect(zoom, &zc);
    // The centre of the popup shows cell 3's colour, read from the screen.
    EXPECT_EQ(Hex(OnScreen(zoom, zc.right / 2, zc.bottom / 2)), Hex(CellColour(3))) << "the cell, drawn large";

    Drag(CentreOf(4));
    // Dragging one cell right moves the magnifier to cell 4 and its popup 16 pixels right, keeping
    // the width.
    EXPECT_EQ(p->m_zoom->m_cell, 4);
    RECT moved;
    GetWindowRect(zoom, &moved);
    EXPECT_EQ(moved.left, z.left + 16);
    EXPECT_EQ(moved.right - moved.left, z.right - z.left);

    Release(CentreOf(4));
    // The release destroys the popup and clears m_zoom and m_zoomShowing.
    EXPECT_EQ(p->m_zoom, nullptr);
    EXPECT_FALSE(IsWindow(zoom));
    EXPECT_EQ(p->m_zoomShowing, 0);

    // Also gone after a release outside, and with the picker.
    Press(CentreOf(5));
    ASSERT_NE(p->m_zoom, nullptr);
    zoom = p->m_zoom->m_hWnd;
    // A release outside the grid closes it too.
    Release(POINT{-20, -20});
    EXPECT_FALSE(IsWindow(zoom));
    Press(CentreOf(5));
    ASSERT_NE(p->m_zoom, nullptr);
    zoom = p->m_zoom->m_hWnd;
    // Destroying the picker's window takes the popup with it. The RecordingPicker object remains
    // until the next Make deletes it.
    DestroyWindow(Wnd());
    EXPECT_FALSE(IsWindow(zoom));

    // Without style 0x20 the owner cannot turn it on.
    p = Make(Desc(0x4, 30, 3, 5));
    p->SetMagnifier(1, 100);
    EXPECT_EQ(p->m_zoomOn, 0);
    Press(CentreOf(3));
    EXPECT_EQ(p->m_zoom, nullptr);
    Release(CentreOf(3));
}

// One call to the menu tracker. RecordMenu is installed with MfcSetMenuTracker in place of showing
// the menu, so the test reads which menu, flags, point and owner the picker asked for. TRUE is
// returned as the tracker's result.
struct TrackedMenu {
    HMENU menu;
    UINT flags;
    int x, y;
    HWND owner;
};
std::vector<TrackedMenu> g_menus;
BOOL RecordMenu(HMENU menu, UINT flags, int x, int y, HWND owner) {
    g_menus.push_back({menu, flags, x, y, owner});
    return TRUE;
}

TEST_F(GridPickerTest, TheContextMenuGoesToTheNotificationWindow) {
    HMENU menu = CreatePopupMenu();
    AppendMenuA(menu, MF_STRING, 40, "Item");
    MfcSetMenuTracker(RecordMenu);
    const struct {
        const char* what;
        uint32_t style;
        bool withMenu, captured, overInterior;
        int shown, passedOn;
    } cases[] = {
        {"menu shown", 0x8, true, false, true, 1, 0},
        {"no menu: the request goes on", 0x8, false, false, true, 0, 1},
        {"captured: ignored", 0x8, true, true, true, 0, 0},
        {"style 0x800 over a cell's interior: goes on", 0x8 | kGridRightPicks, true, false, true, 0, 1},
        {"style 0x800 over a cell's well: shown", 0x8 | kGridRightPicks, true, false, false, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GridDropDownDesc d = Desc(c.style, 30, 3, 5);
        d.menu = c.withMenu ? menu : nullptr;
        RecordingPicker* p = Make(d);
        ASSERT_TRUE(p);
        g_menus.clear();
        RECT cell = p->CellRect(6);
        // CentreOf lies in the interior; the cell rectangle's top-left corner lies in the edge
        // around it.
        POINT at = c.overInterior ? CentreOf(6) : POINT{cell.left, cell.top};
        ClientToScreen(Wnd(), &at);
        // The capture is set and released around the send, so only this request sees it.
        if (c.captured) SetCapture(Wnd());
        SendMessageA(Wnd(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(Wnd()), MAKELPARAM(at.x, at.y));
        if (c.captured) ReleaseCapture();
        ASSERT_EQ(static_cast<int>(g_menus.size()), c.shown);
        EXPECT_EQ(g_host.contextMenus, c.passedOn);
        if (c.shown) {
            EXPECT_EQ(g_menus[0].menu, menu);
            EXPECT_EQ(g_menus[0].flags, static_cast<UINT>(TPM_RIGHTBUTTON));
            EXPECT_EQ(g_menus[0].x, at.x);
            EXPECT_EQ(g_menus[0].y, at.y);
            EXPECT_EQ(g_menus[0].owner, host_.m_hWnd);
        }
    }
    delete picker_;
    picker_ = nullptr;
    // Deleting the picker leaves the caller's menu alive; the test destroys it.
    EXPECT_TRUE(IsMenu(menu)) << "the caller's menu stays the caller's";
    DestroyMenu(menu);
}

TEST_F(GridPickerTest, GainingTheFocusReleasesTheCapture) {
    RecordingPicker* p = Make(Desc(0x4, 30, 3, 5));
    ASSERT_TRUE(p);
    // Another window, the host, holds the capture when the picker gains the focus; afterwards no
    // window holds it.
    SetCapture(host_.m_hWnd);
    SetFocus(Wnd());
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(GetFocus(), Wnd());
    // The focus goes back to the host before TearDown destroys the picker.
    SetFocus(host_.m_hWnd);
}

// ---- Pictures

TEST_F(GridPickerTest, NumberedCellsAreFramedRectanglesWithTheirNumbers) {
    // 7 cells in 2 rows of 4, each 24 pixels, drawn by the picker itself since the callback is
    // null.
    GridDropDownDesc d = Desc(kGridNumbered, 7, 2, 4, 24);
    d.drawCell.grid = nullptr;
    RecordingPicker* p = Make(d);
    ASSERT_TRUE(p);
    Picture pic(Wnd());
    const COLORREF black = RGB(0, 0, 0), white = RGB(255, 255, 255), face = GetSysColor(COLOR_BTNFACE);
    for (int32_t pos = 0; pos < 8; ++pos) {
        SCOPED_TRACE(pos);
        RECT r = RectOfPosition(pos);
        if (pos < 7) {
            // A drawn cell has black corners, white 2 pixels in, and more than 3 non-white pixels
            // in the middle. Position 7 holds no cell and shows the button face.
            EXPECT_EQ(Hex(pic.at(r.left, r.top)), Hex(black));
            EXPECT_EQ(Hex(pic.at(r.right - 1, r.bottom - 1)), Hex(black));
            EXPECT_EQ(Hex(pic.at(r.left + 2, r.top + 2)), Hex(white));
            // The number is written in the middle.
            int dark = 0;
            for (int y = r.top + 4; y < r.bottom - 4; ++y)
                for (int x = r.left + 4; x < r.right - 4; ++x)
                    if (pic.at(x, y) != white) ++dark;
            EXPECT_GT(dark, 3);
        } else {
            EXPECT_EQ(Hex(pic.at((r.left + r.right) / 2, (r.top + r.bottom) / 2)), Hex(face)) << "no cell: face";
        }
    }
    // Without style 1 alone and without a callback, cells stay empty.
    d.style = kGridNumbered | kGridNoAutoScroll;
    p = Make(d);
    Picture plain(Wnd());
    RECT r = RectOfPosition(0);
    EXPECT_EQ(Hex(plain.at(r.left, r.top)), Hex(face));
}

TEST_F(GridPickerTest, TheCurrentMarkOfFlatAndSunkenFrames) {
    // Every cell is painted in content through userData, so any other colour at a probe comes from
    // the frame or the mark.
    const COLORREF content = RGB(200, 40, 40), black = RGB(0, 0, 0);
    const COLORREF text = GetSysColor(COLOR_BTNTEXT), face = GetSysColor(COLOR_BTNFACE),
                   light = GetSysColor(COLOR_BTNHIGHLIGHT), shadow = GetSysColor(COLOR_BTNSHADOW);
    // A pixel near a corner of the cell rectangle (l, t, r, b): x = l + dx or r + dx, y = t + dy
    // or b + dy; its colour in the current cell and in another.
    struct Probe {
        bool fromRight, fromBottom;
        int dx, dy;
        COLORREF marked, plain;
    };
    const struct {
        const char* what;
        uint32_t style;
        std::vector<Probe> probes;
    } cases[] = {
        {"flat",
         0x4,
         {{false, false, 0, -1, black, face},
          {true, true, -1, -1, black, face},
          {false, false, 1, 3, Inverted(content), content},
          {true, true, -2, -4, Inverted(content), content},
          {false, false, 3, 3, content, content}}},
        {"sunken",
         0x8,
         {{false, false, -1, -1, text, face},
          {false, false, 0, 0, light, shadow},
          {false, false, 1, 1, text, text},
          {true, true, -1, 0, text, face},
          {false, false, 3, 3, content, content}}},
    };
    // Turns a probe into a point relative to one corner of the given cell rectangle.
    auto at = [](const RECT& r, const Probe& pr) {
        return POINT{(pr.fromRight ? r.right : r.left) + pr.dx, (pr.fromBottom ? r.bottom : r.top) + pr.dy};
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GridDropDownDesc d = Desc(c.style, 30, 3, 5);
        d.userData = static_cast<LONG_PTR>(content);
        RecordingPicker* p = Make(d);
        ASSERT_TRUE(p);
        // Cell 8 is in the same row and unmarked, so it gives the plain colour for each probe.
        p->SetSelection(6);
        UpdateWindow(Wnd());
        {
            Picture pic(Wnd());
            for (const Probe& pr : c.probes) {
                POINT m = at(p->CellRect(6), pr), o = at(p->CellRect(8), pr);
                EXPECT_EQ(Hex(pic.at(m.x, m.y)), Hex(pr.marked)) << "current " << m.x << "," << m.y;
                EXPECT_EQ(Hex(pic.at(o.x, o.y)), Hex(pr.plain)) << "other " << o.x << "," << o.y;
                // The same mark must also be on screen, not only in a fresh paint.
                EXPECT_EQ(Hex(OnScreen(Wnd(), m.x, m.y)), Hex(pr.marked)) << "on screen " << m.x << "," << m.y;
            }
        }
        // Moved by a key, the mark leaves the old cell as it was and marks the new one in place.
        Key(VK_RIGHT);
        Key(VK_RIGHT);
        ASSERT_EQ(p->GetCurrentCell(), 8);
        for (const Probe& pr : c.probes) {
            POINT m = at(p->CellRect(6), pr), o = at(p->CellRect(8), pr);
            EXPECT_EQ(Hex(OnScreen(Wnd(), m.x, m.y)), Hex(pr.plain)) << "old " << m.x << "," << m.y;
            EXPECT_EQ(Hex(OnScreen(Wnd(), o.x, o.y)), Hex(pr.marked)) << "new " << o.x << "," << o.y;
        }
        // Scrolled away by a line and back by the bar, the mark is still whole.
        HWND bar = GetDlgItem(Wnd(), kGridScrollBarId);
        // Each scroll ends with SB_ENDSCROLL. After a line down and back, cell 6 must again be
        // plain and cell 8 marked.
        SendMessageA(Wnd(), WM_VSCROLL, SB_LINEDOWN, reinterpret_cast<LPARAM>(bar));
        SendMessageA(Wnd(), WM_VSCROLL, SB_ENDSCROLL, reinterpret_cast<LPARAM>(bar));
        SendMessageA(Wnd(), WM_VSCROLL, SB_LINEUP, reinterpret_cast<LPARAM>(bar));
        SendMessageA(Wnd(), WM_VSCROLL, SB_ENDSCROLL, reinterpret_cast<LPARAM>(bar));
        UpdateWindow(Wnd());
        for (const Probe& pr : c.probes) {
            POINT m = at(p->CellRect(6), pr), o = at(p->CellRect(8), pr);
            EXPECT_EQ(Hex(OnScreen(Wnd(), m.x, m.y)), Hex(pr.plain)) << "after scrolling, old " << m.x << "," << m.y;
            EXPECT_EQ(Hex(OnScreen(Wnd(), o.x, o.y)), Hex(pr.marked)) << "after scrolling, new " << o.x << "," << o.y;
        }
    }
}

TEST_F(GridPickerTest, DisabledAndEmptyGridsAreFilled) {
    const COLORREF face = GetSysColor(COLOR_BTNFACE), grey = RGB(192, 192, 192);
    // 7 cells in 2 rows of 5 leave positions 7 to 9 empty.
    RecordingPicker* p = Make(Desc(0x4, 7, 2, 5));
    ASSERT_TRUE(p);
    EnableWindow(Wnd(), FALSE);
    {
        Picture pic(Wnd());
        for (int32_t pos = 0; pos < 10; ++pos) {
            RECT r = RectOfPosition(pos);
            // While disabled, cells show the button face and empty places RGB(192, 192, 192).
            EXPECT_EQ(Hex(pic.at(r.left + 4, r.top + 4)), Hex(pos < 7 ? face : grey)) << pos;
        }
    }
    EnableWindow(Wnd(), TRUE);
    // With no cells, every place shows the face, HitTest gives -1 everywhere, and VK_RIGHT leaves
    // the current cell at -1.
    p->SetCellCount(0);
    EXPECT_EQ(p->m_geo.count, 0);
    Picture pic(Wnd());
    for (int32_t pos = 0; pos < p->m_geo.rows * p->m_geo.columns; ++pos) {
        RECT r = RectOfPosition(pos);
        EXPECT_EQ(Hex(pic.at(r.left + 4, r.top + 4)), Hex(face)) << pos;
        EXPECT_EQ(p->HitTest(r.left + 4, r.top + 4), -1);
    }
    Key(VK_RIGHT);
    EXPECT_EQ(p->m_geo.current, -1);
}

TEST_F(GridPickerTest, PensAreRebuiltWhenTheSystemColoursChange) {
    // The sunken style 0x8 draws the cell edge probed below in COLOR_BTNSHADOW.
    RecordingPicker* p = Make(Desc(0x8, 30, 3, 5));
    ASSERT_TRUE(p);
    const RECT r = p->CellRect(8);
    int element = COLOR_BTNSHADOW;
    const COLORREF before = GetSysColor(element), changed = RGB(10, 200, 30);
    // SetSysColors changes the colour for the whole session, but the picker keeps drawing with its
    // old pens until it handles WM_SYSCOLORCHANGE, which the test sends itself.
    ASSERT_TRUE(SetSysColors(1, &element, &changed));
    {
        Picture pic(Wnd());
        EXPECT_EQ(Hex(pic.at(r.left, r.top + 3)), Hex(before)) << "the pens of before";
    }
    SendMessageA(Wnd(), WM_SYSCOLORCHANGE, 0, 0);
    {
        Picture pic(Wnd());
        EXPECT_EQ(Hex(pic.at(r.left, r.top + 3)), Hex(changed));
    }
    // The old colour is restored and announced again, so later tests see the usual colour.
    SetSysColors(1, &element, &before);
    SendMessageA(Wnd(), WM_SYSCOLORCHANGE, 0, 0);
    Picture pic(Wnd());
    EXPECT_EQ(Hex(pic.at(r.left, r.top + 3)), Hex(before));
}

}  // namespace
