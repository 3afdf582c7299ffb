// The scroll slider in real windows: what it paints, what it reports and how its functions move
// the thumb.
#include <gtest/gtest.h>

#include <limits.h>

#include <string>
#include <vector>

#include "controls/ctlinit.h"
#include "controls/scrlslid.h"
#include "test_support.h"
#include "window_support.h"

namespace {

// Child id given to every slider through the menu-handle argument of CreateWindowExA.
const int kSliderId = 310;

// Scroll notifications and keys the parent receives, caught by subclassing the shared parent.
struct Report {
    // Fields are the message (WM_HSCROLL or WM_VSCROLL), the low and high words of its wParam, and
    // the lParam read as the sending slider's handle.
    UINT message;
    WORD code;
    WORD value;
    HWND from;
    // Compares all four fields, so EXPECT_EQ can check a whole report at once.
    bool operator==(const Report& o) const {
        return message == o.message && code == o.code && value == o.value && from == o.from;
    }
};
// Shared by every test and filled only by CatchScrolls; SetUp empties both logs once the parent is
// subclassed.
std::vector<Report> g_reports;
std::vector<std::pair<UINT, WPARAM>> g_parentKeys;
// The parent's procedure from before the subclass; CatchScrolls forwards to it, and TearDown puts
// it back.
WNDPROC g_parentProc = nullptr;

// Scroll messages and key downs are recorded and answered with 0, so the parent's own procedure
// never sees them; every other message goes on to the saved procedure.
LRESULT CALLBACK CatchScrolls(HWND wnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_HSCROLL:
    case WM_VSCROLL:
        // The code and value are split out of wParam: an SB_THUMBTRACK at value 18 logs code
        // SB_THUMBTRACK and value 18. A value over 16 bits arrives cut to its low word.
        g_reports.push_back({message, LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam)});
        return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        g_parentKeys.push_back({message, wParam});
        return 0;
    default:
        return CallWindowProcA(g_parentProc, wnd, message, wParam, lParam);
    }
}

// A window colour as the 32-bit canvases hold it.
uint32_t Px(COLORREF c) {
    // Packs the colour as 0x00RRGGBB, the reverse of COLORREF's byte order, so RGB(255, 0, 0)
    // becomes 0xFF0000 and can be compared with canvas pixels.
    return (static_cast<uint32_t>(GetRValue(c)) << 16) | (static_cast<uint32_t>(GetGValue(c)) << 8) | GetBValue(c);
}

// The client pixels as they stand, without painting first.
std::vector<uint32_t> ReadClient(HWND wnd) {
    // The canvas is client width by height, and pixels are indexed as row times width plus x.
    // Reading through the window's DC lets a pixel set by hand survive unless the slider draws
    // over it.
    RECT c;
    GetClientRect(wnd, &c);
    PixelCanvas canvas(c.right, c.bottom);
    HDC dc = GetDC(wnd);
    BitBlt(canvas.dc, 0, 0, c.right, c.bottom, dc, 0, 0, SRCCOPY);
    ReleaseDC(wnd, dc);
    return canvas.Pixels();
}

class ScrollSliderTest : public ::testing::Test {
protected:
    // ControlsInit must succeed before the slider class can be used. The subclass goes in before
    // the logs are cleared, so nothing from the parent's creation is counted.
    void SetUp() override {
        ASSERT_EQ(ControlsInit(), 1);
        parent_ = MakeTestParent(400, 300);
        g_parentProc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(parent_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(CatchScrolls)));
        g_reports.clear();
        g_parentKeys.clear();
    }
    void TearDown() override {
        // Pointer tests may leave the capture on a slider. The parent's procedure is restored
        // before the parent is released, and ControlsTerm runs last.
        ReleaseCapture();
        SetWindowLongPtrA(parent_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_parentProc));
        ReleaseTestParent(parent_);
        ControlsTerm();
    }
    HWND Make(uint32_t style, int x, int y, int w, int h) {
        // WS_CHILD and WS_VISIBLE are always added to the given style, and the id is kSliderId.
        return CreateWindowExA(0, SCROLLSLIDER_CLASS_NAME, "", WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent_,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(kSliderId)), GetModuleHandleA(nullptr),
                               nullptr);
    }
    // The usual horizontal slider: 200 x 30, usable length 186 from x = 7, range 0 to 100.
    HWND MakeHorizontal(uint32_t style = kRampBlackWhite, int32_t position = 50) {
        // When creation fails the null handle is returned without SetPos. Redraw 0 stores the
        // position before the first paint. Position 50 puts the thumb's apex at x = 7 + 186 * 50 /
        // 100 = 100.
        HWND s = Make(style, 10, 10, 200, 30);
        if (s) ScrollSliderSetPos(s, position, 0);
        return s;
    }
    HWND parent_ = nullptr;
};

TEST_F(ScrollSliderTest, HorizontalSliderPaintsBarRulerAndThumb) {
    HWND s = MakeHorizontal();
    ASSERT_TRUE(s);
    std::vector<uint32_t> px = GrabClient(s);
    // Each client row is 200 pixels wide.
    auto at = [&](int x, int y) { return px[static_cast<size_t>(y) * 200 + x]; };
    const uint32_t face = Px(GetSysColor(COLOR_BTNFACE)), ink = Px(GetSysColor(COLOR_BTNTEXT));
    // The pure white and the mid grey are fixed values; the other colours follow the system
    // settings.
    const uint32_t frame = Px(GetSysColor(COLOR_WINDOWTEXT)), white = 0xFFFFFF, shadow = 0x808080;
    struct Spot {
        const char* what;
        int x, y;
        uint32_t colour;
    } spots[] = {
        {"bar outline, top left", 7, 0, frame},
        {"bar outline, bottom right", 192, 11, frame},
        {"first stripe of black to white", 8, 5, 0x000000},
        {"last stripe", 191, 5, white},
        {"no bar below its edge", 40, 12, face},
        {"left margin", 3, 5, face},
        {"first tick (long) from row 13", 7, 13, ink},
        {"first tick to row 29", 7, 29, ink},
        {"above the ticks", 7, 12, face},
        {"second tick (short): 5 rows", 10, 17, ink},
        {"below the short tick", 10, 18, face},
        {"fifth tick (medium, value 10): 10 rows", 25, 22, ink},
        {"below the medium tick", 25, 23, face},
        {"between ticks", 8, 20, face},
        {"last tick, full length", 193, 29, ink},
        {"the tick under the thumb shows above it", 100, 13, ink},
        {"thumb apex in row 14", 100, 14, white},
        {"inside the thumb: the face over the tick", 100, 20, face},
        {"thumb base in row 27: shadow", 100, 27, shadow},
        {"the tick goes on below the thumb", 100, 28, ink},
        {"left of the apex: not the thumb", 95, 14, face},
    };
    // Each spot names itself and its coordinates in the failure message, so a broken spot can be
    // told from the others.
    for (const Spot& p : spots) EXPECT_EQ(at(p.x, p.y), p.colour) << p.what << " (" << p.x << ", " << p.y << ")";
    DestroyWindow(s);
}

TEST_F(ScrollSliderTest, RampStripesReadBack) {
    // Horizontal 200 x 30: inside from x 8, 185 wide, rows 1 to 11. Vertical 30 x 200 grows to
    // 213 high: inside from y 8, 198 high, columns 1 to 11.
    const COLORREF red = RGB(255, 0, 0), blue = RGB(0, 0, 255);
    // Each ramp is read as 40 stripes, and a probe names one stripe and, for the tone bands, which
    // half of the bar.
    struct Probe {
        int n;  // stripe
        int row;  // for tone bands: 0 upper half, 1 lower half
        COLORREF colour;
    };
    struct Case {
        const char* what;
        uint32_t style;
        COLORREF from, to;
        std::vector<Probe> probes;
    } cases[] = {
        {"custom red to blue", 0x00, red, blue,
         {{0, 0, red}, {10, 0, ScrollSliderStripeColour(red, blue, 10)}, {20, 0, RGB(124, 0, 130)}, {39, 0, blue}}},
        {"custom, vertical: the to colour at the top", kScrollSliderVertical | 0x10, red, blue,
         {{0, 0, blue}, {20, 0, ScrollSliderStripeColour(blue, red, 20)}, {39, 0, red}}},
        {"black to green", 0x70, red, blue, {{0, 0, RGB(0, 0, 0)}, {39, 0, RGB(0, 255, 0)}}},
        {"grey to blue", 0xB0, red, blue, {{0, 0, RGB(128, 128, 128)}, {39, 0, blue}}},
        {"hue circle", 0x90, 0, 0,
         {{0, 0, RGB(255, 0, 0)}, {13, 0, RGB(0, 255, 0)}, {26, 0, RGB(0, 0, 255)}, {39, 0, RGB(255, 0, 0)},
          {5, 0, ScrollSliderHueColour(3600 * 5 / 39)}}},
        {"hue circle, vertical: 3600 at the top", kScrollSliderVertical | 0x90, 0, 0,
         {{0, 0, RGB(255, 0, 0)}, {13, 0, RGB(0, 0, 255)}, {26, 0, RGB(0, 255, 0)}}},
        {"tone bands", 0x30, 0, 0,
         {{0, 0, RGB(128, 128, 128)}, {0, 1, RGB(127, 127, 127)}, {39, 0, RGB(255, 255, 255)}, {39, 1, RGB(0, 0, 0)},
          {20, 0, RGB(193, 193, 193)}, {20, 1, RGB(62, 62, 62)}}},
    };
    // Each case gets its own window, since the style is fixed at creation.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool vertical = (c.style & kScrollSliderVertical) != 0;
        // The vertical size of 30 x 200 grows to 30 x 213 at creation, which the vertical sample
        // positions assume.
        HWND s = vertical ? Make(c.style, 20, 40, 30, 200) : Make(c.style, 10, 10, 200, 30);
        ASSERT_TRUE(s);
        // The red and blue ends are passed to every case, yet the built-in ramps (black to green,
        // grey to blue, hue, tone bands) show their own ends.
        ScrollSliderSetColors(s, c.from, c.to, 1);
        std::vector<uint32_t> px = GrabClient(s);
        RECT r;
        GetClientRect(s, &r);
        for (const Probe& p : c.probes) {
            int x, y;
            // Vertical ramps are sampled down column 5 at y = 8 + n * 198 / 40, so stripe 20 is
            // row 107. Horizontal ones are sampled along x = 8 + n * 185 / 40, so stripe 20 is x
            // 100. The tone bands are only made horizontal here, and rows 3 and 9 sit in the upper
            // and lower halves of rows 1 to 11.
            if (vertical && c.style != 0x30) {
                x = 5;
                y = 8 + p.n * 198 / 40;
            } else {
                x = 8 + p.n * 185 / 40;
                y = p.row ? 9 : 3;
            }
            EXPECT_EQ(px[static_cast<size_t>(y) * r.right + x], Px(p.colour)) << "stripe " << p.n;
        }
        DestroyWindow(s);
    }
    // A custom ramp of two black ends draws nothing inside the outline.
    HWND s = Make(0x00, 10, 10, 200, 30);
    ScrollSliderSetColors(s, 0, 0, 1);
    std::vector<uint32_t> px = GrabClient(s);
    EXPECT_EQ(px[5 * 200 + 50], Px(GetSysColor(COLOR_BTNFACE)));
    DestroyWindow(s);
}

TEST_F(ScrollSliderTest, WedgesFillTheBar) {
    // In the wedge styles one pixel per case is enough to tell which wedge covers which corner.
    struct Case {
        uint32_t style;
        int x, y;
        COLORREF colour;
    } cases[] = {
        {0x40, 9, 1, RGB(255, 255, 255)},  // white wedge from the top left
        {0x40, 9, 10, RGB(0, 0, 0)},       // black wedge from the bottom left
        {0x40, 180, 6, RGB(128, 128, 128)},  // grey between them at the right
        {0x50, 9, 6, RGB(0, 0, 0)},        // black wedge: its broad end on the left
        {0x50, 180, 2, RGB(255, 255, 255)},
    };
    for (const Case& c : cases) {
        // A fresh slider per case, read at its first paint.
        HWND s = Make(c.style, 10, 10, 200, 30);
        ASSERT_TRUE(s);
        std::vector<uint32_t> px = GrabClient(s);
        EXPECT_EQ(px[static_cast<size_t>(c.y) * 200 + c.x], Px(c.colour)) << c.style << " at " << c.x << "," << c.y;
        DestroyWindow(s);
    }
}

TEST_F(ScrollSliderTest, VerticalSliderGrowsByItsMarginsAtCreation) {
    struct Case {
        int w, h;
        // The expected top is the asked y minus the margin, and the height is the asked height
        // minus 1 plus both margins. For a 30-wide slider that is 40 - 7 = 33 and 200 - 1 + 14 =
        // 213.
        int top, height;
    } cases[] = {
        {30, 200, 40 - 7, 200 - 1 + 14},  // large thumb: margins of 7
        {16, 120, 40 - 5, 120 - 1 + 10},  // small thumb: margins of 5
    };
    for (const Case& c : cases) {
        HWND s = Make(kScrollSliderVertical, 20, 40, c.w, c.h);
        ASSERT_TRUE(s);
        RECT r;
        GetWindowRect(s, &r);
        // The window rectangle is in screen coordinates; mapping to the parent's client area makes
        // it comparable with the position given to Make.
        MapWindowPoints(nullptr, parent_, reinterpret_cast<POINT*>(&r), 2);
        EXPECT_EQ(r.left, 20);
        EXPECT_EQ(r.top, c.top);
        EXPECT_EQ(r.right - r.left, c.w);
        EXPECT_EQ(r.bottom - r.top, c.height);
        DestroyWindow(s);
    }
    HWND h = Make(0, 20, 40, 200, 30);  // a horizontal one keeps its place
    RECT r;
    GetWindowRect(h, &r);
    MapWindowPoints(nullptr, parent_, reinterpret_cast<POINT*>(&r), 2);
    EXPECT_EQ(r.top, 40);
    EXPECT_EQ(r.bottom - r.top, 30);
}

TEST_F(ScrollSliderTest, KeysReportAndLeaveTheThumbWhereItIs) {
    struct Case {
        const char* what;
        uint32_t style;
        WPARAM key;
        // The expected notifications are all sent with value 0 and come from the slider itself.
        std::vector<WORD> codes;  // notifications; empty: none
    } cases[] = {
        {"Right on a horizontal slider: towards the maximum", 0, VK_RIGHT, {SB_LINEUP}},
        {"Up on a horizontal slider", 0, VK_UP, {SB_LINEUP}},
        {"Left", 0, VK_LEFT, {SB_LINEDOWN}},
        {"Down", 0, VK_DOWN, {SB_LINEDOWN}},
        {"Page Up", 0, VK_PRIOR, {SB_PAGEUP}},
        {"Page Down", 0, VK_NEXT, {SB_PAGEDOWN}},
        {"Home", 0, VK_HOME, {SB_TOP}},
        {"End", 0, VK_END, {SB_BOTTOM}},
        {"a letter", 0, 'A', {}},
        {"Up on a vertical slider", kScrollSliderVertical, VK_UP, {SB_LINEUP}},
        {"Down on a vertical slider", kScrollSliderVertical, VK_DOWN, {SB_LINEDOWN}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A nonzero style here is always the vertical one, so it gets the vertical size.
        HWND s = c.style ? Make(c.style, 20, 40, 30, 200) : MakeHorizontal();
        ASSERT_TRUE(s);
        // The position is set with redraw 1 before the snapshot, so the comparison later sees only
        // what the key itself drew.
        ScrollSliderSetPos(s, 50, 1);
        std::vector<uint32_t> before = GrabClient(s);
        g_reports.clear();
        // Both key down and key up are sent, and the count check then also proves that the key up
        // reports nothing.
        SendMessageA(s, WM_KEYDOWN, c.key, 0);
        SendMessageA(s, WM_KEYUP, c.key, 0);
        ASSERT_EQ(g_reports.size(), c.codes.size());
        for (size_t i = 0; i < c.codes.size(); ++i) {
            // On a horizontal slider Right and Up both give SB_LINEUP, and Left and Down give
            // SB_LINEDOWN.
            EXPECT_EQ(g_reports[i], (Report{static_cast<UINT>(c.style ? WM_VSCROLL : WM_HSCROLL), c.codes[i], 0, s}));
        }
        // The slider only reports; the position stays 50 and the pixels stay the same until a
        // parent moves it.
        EXPECT_EQ(ScrollSliderGetPos(s), 50);
        EXPECT_TRUE(GrabClient(s) == before) << "the thumb did not move";
        DestroyWindow(s);
    }
    // The slider asks the dialog manager for the arrow keys only, which is why Tab and the others
    // reach the parent below.
    EXPECT_EQ(SendMessageA(MakeHorizontal(), WM_GETDLGCODE, 0, 0), DLGC_WANTARROWS);
}

TEST_F(ScrollSliderTest, DialogKeysGoToTheParent) {
    HWND s = MakeHorizontal();
    ASSERT_TRUE(s);
    const struct {
        UINT message;
        WPARAM key;
    } keys[] = {{WM_KEYDOWN, VK_TAB}, {WM_KEYDOWN, VK_RETURN}, {WM_KEYDOWN, VK_ESCAPE}, {WM_SYSKEYDOWN, 'X'}};
    for (const auto& k : keys) {
        // Each forwarded key hands the focus to the parent, so the slider takes it back before the
        // next key.
        SetFocus(s);
        g_parentKeys.clear();
        SendMessageA(s, k.message, k.key, 0);
        EXPECT_EQ(GetFocus(), parent_) << k.key;
        ASSERT_EQ(g_parentKeys.size(), 1u) << k.key;
        // The message kind is kept, so Alt plus X arrives as WM_SYSKEYDOWN, not as a plain key
        // down.
        EXPECT_EQ(g_parentKeys[0].first, k.message);
        EXPECT_EQ(g_parentKeys[0].second, k.key);
    }
    EXPECT_TRUE(g_reports.empty());
}

TEST_F(ScrollSliderTest, PointerReportsTheValueUnderIt) {
    // Thumb centre at x 100 (position 50); usable length 186 from x 7.
    struct Step {
        UINT message;
        int x, y;
    };
    struct Case {
        const char* what;
        uint32_t style;
        int32_t minimum, maximum;
        std::vector<Step> steps;
        std::vector<WORD> values;  // SB_THUMBTRACK values in order
        // Most cases start at position 50; the last one uses 7.
        int32_t position = 50;
    } cases[] = {
        {"a press beside the thumb reports at once", 0, 0, 100, {{WM_LBUTTONDOWN, 40, 20}}, {18}},
        {"a press on the thumb keeps its offset while dragging", 0, 0, 100,
         {{WM_LBUTTONDOWN, 103, 20}, {WM_MOUSEMOVE, 113, 20}, {WM_LBUTTONUP, 113, 20}},
         {50, 55, 55}},
        {"moves after the release report nothing", 0, 0, 100,
         {{WM_LBUTTONDOWN, 40, 20}, {WM_LBUTTONUP, 40, 20}, {WM_MOUSEMOVE, 60, 20}, {WM_LBUTTONUP, 60, 20}},
         {18, 18}},
        {"a drag past the end reports the maximum", 0, 0, 100,
         {{WM_LBUTTONDOWN, 40, 20}, {WM_MOUSEMOVE, 300, 20}, {WM_MOUSEMOVE, -50, 20}}, {18, 100, 0}},
        {"an empty range reports nothing", 0, 5, 5, {{WM_LBUTTONDOWN, 40, 20}, {WM_LBUTTONUP, 40, 20}}, {}},
        {"values beyond 16 bits keep their low word", 0, 0, 100000, {{WM_LBUTTONDOWN, 199, 20}},
         {static_cast<WORD>(100000 & 0xFFFF)}},
        // Vertical 30 x 213 (after growing): p = (213 - 7) - y; no grab offset.
        {"vertical: the pointer's height", kScrollSliderVertical, 0, 100, {{WM_LBUTTONDOWN, 20, 106}},
         {static_cast<WORD>(ScrollSliderValueAt(199, 0, 100, 100))}},
        // Position 7 puts the thumb's centre, reckoned along x, at 20: a press at x 22 grabs it
        // 2 pixels off centre, which a vertical slider does not keep.
        {"vertical: a press on the thumb does not keep an offset", kScrollSliderVertical, 0, 100,
         {{WM_LBUTTONDOWN, 22, 100}}, {static_cast<WORD>(ScrollSliderValueAt(199, 0, 100, 106))}, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HWND s = c.style ? Make(c.style, 20, 40, 30, 200) : MakeHorizontal();
        ASSERT_TRUE(s);
        // Range and position are set without redraw, since only the reports are checked.
        ScrollSliderSetRange(s, c.minimum, c.maximum, 0);
        ScrollSliderSetPos(s, c.position, 0);
        g_reports.clear();
        // Only the press carries MK_LBUTTON; the moves still report while the press holds the
        // capture, and they stop after the release.
        for (const Step& st : c.steps) SendMessageA(s, st.message, st.message == WM_LBUTTONDOWN ? MK_LBUTTON : 0,
                                                    PointParam(st.x, st.y));
        std::vector<WORD> values;
        for (const Report& r : g_reports) {
            EXPECT_EQ(r.message, static_cast<UINT>(c.style ? WM_VSCROLL : WM_HSCROLL));
            EXPECT_EQ(r.code, SB_THUMBTRACK);
            EXPECT_EQ(r.from, s);
            values.push_back(r.value);
        }
        EXPECT_EQ(values, c.values);
        EXPECT_EQ(ScrollSliderGetPos(s), c.position) << "the parent moves the thumb, not the pointer";
        // Each case ends with the capture released, so the next slider starts without a drag.
        ReleaseCapture();
        DestroyWindow(s);
    }
}

TEST_F(ScrollSliderTest, SetPosMovesTheThumbOnlyWhenItChanges) {
    HWND s = MakeHorizontal();
    ASSERT_TRUE(s);
    // The first paint is finished before the mark is drawn, so no pending paint can erase it.
    UpdateWindow(s);
    const uint32_t face = Px(GetSysColor(COLOR_BTNFACE)), ink = Px(GetSysColor(COLOR_BTNTEXT));
    // A mark inside the thumb that only a redraw would remove.
    HDC dc = GetDC(s);
    SetPixel(dc, 100, 20, RGB(255, 0, 255));
    ReleaseDC(s, dc);
    // SetPos returns the position from before the call: 50 here, then 50 again when moving to 20,
    // then 20.
    EXPECT_EQ(ScrollSliderSetPos(s, 50, 1), 50);
    RECT update;
    EXPECT_FALSE(GetUpdateRect(s, &update, FALSE));
    // An empty update rectangle and the surviving magenta mark together show that an unchanged
    // position neither invalidates nor draws.
    EXPECT_EQ(ReadClient(s)[20 * 200 + 100], 0xFF00FFu) << "the same position draws nothing";

    EXPECT_EQ(ScrollSliderSetPos(s, 20, 1), 50);
    EXPECT_EQ(ScrollSliderGetPos(s), 20);
    std::vector<uint32_t> px = ReadClient(s);
    EXPECT_EQ(px[20 * 200 + 100], ink) << "the old thumb is gone; its tick shows again";
    // 7 + 186 * 20 / 100 = 44.2, so the apex lands in column 44.
    EXPECT_EQ(px[14 * 200 + 44], 0xFFFFFFu) << "the thumb's apex at 7 + 186 x 20 / 100";
    EXPECT_EQ(px[20 * 200 + 44], face);

    // Without redraw only the stored position changes.
    EXPECT_EQ(ScrollSliderSetPos(s, 80, 0), 20);
    EXPECT_FALSE(GetUpdateRect(s, &update, FALSE));
    // The apex is still at 44 although 80 is stored, since redraw 0 neither drew nor invalidated.
    EXPECT_EQ(ReadClient(s)[14 * 200 + 44], 0xFFFFFFu);
    DestroyWindow(s);
}

TEST_F(ScrollSliderTest, WideRangesPlaceTheThumb) {
    HWND s = MakeHorizontal(kRampBlackWhite, 0);
    ASSERT_TRUE(s);
    // The span from INT_MIN to INT_MAX is 2^32 - 1, wider than int32. Position 0 still lands where
    // 50 of 0 to 100 does, with its apex at x 100 and its base at row 27.
    ScrollSliderSetRange(s, INT_MIN, INT_MAX, 0);
    std::vector<uint32_t> px = GrabClient(s);
    EXPECT_EQ(px[14 * 200 + 100], 0xFFFFFFu) << "0 lies in the middle of the full 32-bit range";
    EXPECT_EQ(px[27 * 200 + 100], 0x808080u);
    DestroyWindow(s);
}

TEST_F(ScrollSliderTest, FunctionsOnOtherWindowsBeepAndChangeNothing) {
    // Records the beeps made while it exists; the valid calls before the loop must leave it empty.
    BoxRecorder recorder;
    HWND s = MakeHorizontal();
    ASSERT_TRUE(s);
    int32_t lo = -7, hi = -7;
    ScrollSliderGetRange(s, &lo, &hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 100);
    ScrollSliderSetRange(s, -20, 300, 1);
    ScrollSliderSetColors(s, RGB(1, 2, 3), RGB(4, 5, 6), 0);
    ScrollSliderGetRange(s, &lo, &hi);
    EXPECT_EQ(lo, -20);
    EXPECT_EQ(hi, 300);
    // The colours are read straight from the slider's window words, which shows that SetColors
    // with redraw 0 still stores them.
    EXPECT_EQ(static_cast<COLORREF>(GetWindowLongA(s, kScrollSliderWordFrom)), RGB(1, 2, 3));
    EXPECT_EQ(static_cast<COLORREF>(GetWindowLongA(s, kScrollSliderWordTo)), RGB(4, 5, 6));
    EXPECT_TRUE(recorder.beeps().empty());

    // A null handle and the parent, which is not a scroll slider, are both refused.
    for (HWND other : {static_cast<HWND>(nullptr), parent_}) {
        size_t beeps = recorder.beeps().size();
        // The outputs are primed with -7 so a call that wrote nothing can be told apart from one
        // that wrote 0.
        lo = hi = -7;
        ScrollSliderGetRange(other, &lo, &hi);
        EXPECT_EQ(lo, -7);
        EXPECT_EQ(hi, -7);
        EXPECT_EQ(ScrollSliderGetPos(other), 0);
        EXPECT_EQ(ScrollSliderSetPos(other, 9, 1), 0);
        ScrollSliderSetRange(other, 1, 2, 1);
        ScrollSliderSetColors(other, 1, 2, 1);
        // Five calls on a wrong window give exactly five beeps, one each.
        EXPECT_EQ(recorder.beeps().size(), beeps + 5);
    }
    DestroyWindow(s);
}

TEST_F(ScrollSliderTest, NoGdiObjectsAreLeft) {
    // Covers the custom ramp, several built-in ramps, both wedges and the hue circle, with the hue
    // circle also made vertical.
    const uint32_t styles[] = {0x00, 0x20, 0x30, 0x40, 0x50, 0x90, kScrollSliderVertical | 0x90};
    auto cycle = [&]() {
        for (uint32_t style : styles) {
            HWND s = (style & kScrollSliderVertical) ? Make(style, 20, 40, 30, 200) : MakeHorizontal(style);
            // Each slider sets colours, paints, and moves its thumb with a redraw before it is
            // destroyed, so every drawing path runs.
            ScrollSliderSetColors(s, RGB(255, 0, 0), RGB(0, 0, 255), 1);
            UpdateWindow(s);
            ScrollSliderSetPos(s, 10, 1);
            DestroyWindow(s);
        }
    };
    cycle();  // the thumb bitmap is loaded once and kept
    // The counts are taken after one warm-up cycle and compared after two more.
    GuiCounts before = CountGuiObjects();
    cycle();
    cycle();
    GuiCounts after = CountGuiObjects();
    EXPECT_EQ(after.gdi, before.gdi);
    EXPECT_EQ(after.windows, before.windows);
}

}  // namespace
