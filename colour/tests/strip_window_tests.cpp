// Swatch strips and the blend grid in real windows under a parent that plays the Uniform Fill
// dialog's part: it answers 2029 with a colour and a name, records 2024, 2025, 2043 and 2065,
// and forwards every 2025 to the strip.  Set-up and scrolling, custom-palette editing, clicks,
// moves and drops, the names box, the overview track with its auto-repeat, fixed palettes, and
// the grid's picking, rebuilding, finding and adding; screenshots of a named strip and a 9 x 9
// grid are written beside the test program (colour-screens\*.bmp).
#include "palstore_fixture.h"

#include "clrctrl.h"
#include "clrgrid.h"
#include "clrstrip.h"
#include "testutil.h"

#include "controls/ctlinit.h"
#include "gfx/core/engine.h"
#include "gfx/display/display.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

const char kParentClass[] = "StripTestParent";
const int kId = 301, kGridId = 302;
const int kLeft = 10, kTop = 10, kWidth = 200, kHeight = 150;

struct Got {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
std::vector<Got> g_got;
PaletteEntry g_answer;   // what the parent answers to 2029
HWND g_dropTarget;       // where the parent forwards 2025

LRESULT CALLBACK ParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case COLORCTRL_GET_SELECTED:
        if (lParam) *reinterpret_cast<PaletteEntry*>(lParam) = g_answer;
        return 0;
    case COLORCTRL_DROP:
        g_got.push_back({message, wParam, lParam});
        if (g_dropTarget) SendMessageA(g_dropTarget, COLORCTRL_DROP, wParam, lParam);
        return 0;
    case COLORCTRL_NOTIFY:
    case COLORCTRL_STRIP_HOVER:
    case COLORCTRL_CUSTOM_CLICKED:
        g_got.push_back({message, wParam, lParam});
        return 0;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

void Answer(const ColorSpec& colour, const char* name)
{
    std::memset(&g_answer, 0, sizeof g_answer);
    g_answer.color = colour;
    std::strncpy(g_answer.name, name, sizeof g_answer.name - 1);
}

std::string NameOf(const PaletteEntry& e) { return std::string(e.name); }

struct Shot {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;   // top row first, 0x00RRGGBB
    uint32_t At(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= width || y >= height) return 0xFF000000u;
        return pixels[size_t(y) * width + x];
    }
};

// The control's client area as the screen shows it, also written as a bitmap file beside the
// test program (colour-screens\<name>.bmp).
Shot ScreenshotOf(HWND window, const char* name)
{
    Shot shot;
    RECT r;
    GetClientRect(window, &r);
    shot.width = r.right;
    shot.height = r.bottom;
    HDC dc = GetDC(window);
    HDC memory = CreateCompatibleDC(dc);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = shot.width;
    info.bmiHeader.biHeight = -shot.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, shot.width, shot.height, dc, 0, 0, SRCCOPY);
    GdiFlush();
    uint32_t* words = static_cast<uint32_t*>(bits);
    const size_t count = size_t(shot.width) * shot.height;
    for (size_t i = 0; i < count; ++i) words[i] |= 0xFF000000u;   // opaque in the file
    shot.pixels.assign(words, words + count);
    for (uint32_t& p : shot.pixels) p &= 0xFFFFFFu;
    SelectObject(memory, old);
    DeleteDC(memory);
    ReleaseDC(window, dc);

    char module[MAX_PATH];
    GetModuleFileNameA(nullptr, module, MAX_PATH);
    std::string folder(module);
    folder = folder.substr(0, folder.find_last_of('\\') + 1) + "colour-screens";
    CreateDirectoryA(folder.c_str(), nullptr);
    const std::string path = folder + "\\" + name + ".bmp";
    BITMAPFILEHEADER file = {};
    const DWORD bytes = DWORD(shot.pixels.size() * 4);
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof file + sizeof info.bmiHeader;
    file.bfSize = file.bfOffBits + bytes;
    HANDLE out = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (out != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        WriteFile(out, &file, sizeof file, &written, nullptr);
        WriteFile(out, &info.bmiHeader, sizeof info.bmiHeader, &written, nullptr);
        WriteFile(out, bits, bytes, &written, nullptr);
        CloseHandle(out);
    }
    DeleteObject(bitmap);
    return shot;
}

}  // namespace

class StripWindowTest : public PaletteStoreTest {
protected:
    void SetUp() override
    {
        PaletteStoreTest::SetUp();
        g_got.clear();
        g_dropTarget = nullptr;
        Answer(Rgb(1, 2, 3), "answer");
        ControlsInit();
        instance_ = GetModuleHandleA(nullptr);
        ASSERT_EQ(ColorCtrlRegister(instance_), 1);
        StripInstall();
        GridInstall();
        WNDCLASSA wc = {};
        wc.lpfnWndProc = ParentProc;
        wc.hInstance = instance_;
        wc.lpszClassName = kParentClass;
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        RegisterClassA(&wc);
        parent_ = CreateWindowExA(0, kParentClass, "uniform fill", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 460, 260,
                                  nullptr, nullptr, instance_, nullptr);
        ASSERT_NE(parent_, nullptr);
        control_ = CreateWindowExA(0, COLORCTRL_CLASS_NAME, "", WS_CHILD | WS_VISIBLE, kLeft, kTop, kWidth, kHeight,
                                   parent_, reinterpret_cast<HMENU>(INT_PTR(kId)), instance_, nullptr);
        ASSERT_NE(control_, nullptr);
        s_ = ColorCtrlStateOf(control_);
        ASSERT_NE(s_, nullptr);
        g_dropTarget = control_;
        context_ = Context();
        ASSERT_NE(context_, nullptr);
        ASSERT_EQ(PaletteNew(context_, nullptr), 1);
        ASSERT_EQ(ColorCtrlBind(context_, parent_, 0, kId, instance_, nullptr), 1);
        Pump();
        g_got.clear();
    }

    void TearDown() override
    {
        if (parent_) DestroyWindow(parent_);
        Pump();
        for (int v = 0; v < COLORCTRL_VIEW_COUNT; ++v) ColorCtrlSetViewOps(v, nullptr);
        ColorCtrlSetStripOps(nullptr);
        ColorCtrlSetGridOps(nullptr);
        UnregisterClassA(kParentClass, instance_);
        ColorCtrlUnregister(instance_);
        ControlsTerm();
        PaletteStoreTest::TearDown();
    }

    static void Pump()
    {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }

    std::vector<Got> Taken(UINT message)
    {
        Pump();
        std::vector<Got> out;
        for (const Got& g : g_got)
            if (g.message == message) out.push_back(g);
        return out;
    }

    void Fill(int n)
    {
        for (int i = 0; i < n; ++i) {
            const ColorSpec c = Rgb(i, 255 - i, 7);
            ASSERT_GE(PaletteAppend(context_, &c, ("e" + std::to_string(i)).c_str()), 0);
        }
    }

    StripDesc Custom(int rows = 8, int columns = 8)
    {
        StripDesc d = {};
        d.palette = context_;
        d.type = COLOR_SOURCE_USER;
        d.rows = rows;
        d.columns = columns;
        d.selection = -1;
        d.firstEntry = -1;
        return d;
    }

    void Show(const StripDesc& d)
    {
        ASSERT_EQ(ColorCtrlSetView(parent_, kId, COLORCTRL_VIEW_STRIP, &d, 0), 1);
        UpdateWindow(control_);
        Pump();
        g_got.clear();
    }

    LRESULT Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0)
    {
        return SendMessageA(control_, message, wParam, lParam);
    }

    POINT CentreOf(int entry)
    {
        int row = 0, column = 0;
        EXPECT_TRUE(StripCellOf(s_, entry, &row, &column)) << entry;
        RECT r;
        StripCellRect(s_, row, column, &r);
        return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }

    void Click(HWND window, POINT down, POINT up)
    {
        SendMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(down.x, down.y));
        SendMessageA(window, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(up.x, up.y));
        SendMessageA(window, WM_LBUTTONUP, 0, MAKELPARAM(up.x, up.y));
        Pump();
    }

    std::vector<std::string> Names()
    {
        std::vector<std::string> out;
        for (const PaletteEntry& e : EntriesOf(context_, COLOR_SOURCE_USER)) out.push_back(NameOf(e));
        return out;
    }

    PaletteEntry Selected()
    {
        PaletteEntry e;
        std::memset(&e, 0, sizeof e);
        e.color.model = 99;
        Send(COLORCTRL_GET_SELECTED, 0, reinterpret_cast<LPARAM>(&e));
        return e;
    }

    HINSTANCE instance_ = nullptr;
    HWND parent_ = nullptr;
    HWND control_ = nullptr;
    ColorCtrlState* s_ = nullptr;
    ColourContext* context_ = nullptr;
};

TEST_F(StripWindowTest, SetUpScrollBarAndScrolling)
{
    Fill(100);
    StripDesc d = Custom();
    d.selection = 50;
    Show(d);
    EXPECT_EQ(s_->stripCount, 100);
    EXPECT_EQ(s_->lastFirstLine, 12);
    EXPECT_EQ(s_->stripSelection, 50);
    EXPECT_EQ(s_->firstLine, 6) << "the selection's line comes first, not centred";
    EXPECT_EQ(Send(COLORCTRL_GET_SELECTION), 50);
    int low = -1, high = -1;
    GetScrollRange(control_, SB_VERT, &low, &high);
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 12);
    EXPECT_EQ(GetScrollPos(control_, SB_VERT), 6);
    EXPECT_TRUE(GetWindowLongA(control_, GWL_STYLE) & WS_VSCROLL);

    struct Step { WPARAM code; int expected; } steps[] = {
        {SB_LINEDOWN, 7}, {SB_LINEUP, 6}, {SB_PAGEUP, 0}, {SB_LINEUP, 0}, {SB_PAGEDOWN, 8},
        {MAKEWPARAM(SB_THUMBPOSITION, 100), 12}, {SB_LINEDOWN, 12}, {SB_ENDSCROLL, 12},
    };
    for (const Step& step : steps) {
        Send(WM_VSCROLL, step.code);
        EXPECT_EQ(s_->firstLine, step.expected) << LOWORD(step.code);
        EXPECT_EQ(GetScrollPos(control_, SB_VERT), step.expected);
    }
    // The last row is the first visible one: entries 96-99 and empty cells after them.
    EXPECT_EQ(StripEntryAt(s_, 0, 0), 96);
    // 2038 returns the first visible entry before the change.
    EXPECT_EQ(Send(COLORCTRL_SCROLL_TO, 20), 96);
    EXPECT_EQ(s_->firstLine, 2);
    EXPECT_EQ(Send(COLORCTRL_FIRST_VISIBLE), 16);
    Send(COLORCTRL_LINE_DOWN);
    EXPECT_EQ(s_->firstLine, 3);
    Send(COLORCTRL_PAGE_DOWN);
    EXPECT_EQ(s_->firstLine, 11);

    // Given sides above 80 become 80; an empty selection on an empty palette stays -1.
    d = Custom(200, 90);
    Show(d);
    EXPECT_EQ(s_->stripRows, 80);
    EXPECT_EQ(s_->stripColumns, 80);
    // A 200 x 150 control split into 80 x 80 cells: cells of 1 or 2 pixels, hit tests still sound.
    EXPECT_LT(StripHitEntry(s_, 1000, 1000), 0);
    StripDesc d2 = Custom(0, 0);
    ColourContext* empty = Context();
    ASSERT_EQ(PaletteNew(empty, nullptr), 1);
    d2.palette = empty;
    Show(d2);
    EXPECT_EQ(s_->stripCount, 0);
    EXPECT_EQ(s_->stripSelection, -1);
    EXPECT_EQ(s_->stripRows, 8);
    PaletteEntry got = Selected();
    EXPECT_EQ(got.color.model, 99) << "the colour is left untouched";
    EXPECT_EQ(NameOf(got), "");
    EXPECT_EQ(Send(COLORCTRL_GET_SELECTION), -1);

    // Horizontal: the bar at the bottom, the strip stops when the last column reaches the edge.
    d = Custom();
    d.horizontal = 1;
    Show(d);
    EXPECT_TRUE(GetWindowLongA(control_, GWL_STYLE) & WS_HSCROLL);
    GetScrollRange(control_, SB_HORZ, &low, &high);
    EXPECT_EQ(high, 5);
    Send(WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 50));
    EXPECT_EQ(s_->firstLine, 5);
    Send(WM_HSCROLL, SB_PAGEUP);
    EXPECT_EQ(s_->firstLine, 0);
    Send(WM_HSCROLL, SB_PAGEDOWN);
    EXPECT_EQ(s_->firstLine, 5);
}

TEST_F(StripWindowTest, EditingTheCustomPalette)
{
    Fill(3);
    Show(Custom());
    // Append: the parent's colour and name; an equal entry under the same name changes nothing.
    Answer(Rgb(1, 254, 7), "e1");   // the colour of entry 1 under its own name
    Send(COLORCTRL_APPEND_PARENT);
    EXPECT_EQ(Names(), (std::vector<std::string>{"e0", "e1", "e2"}));
    Answer(Rgb(1, 254, 7), "other name");
    Send(COLORCTRL_APPEND_PARENT);
    EXPECT_EQ(Names(), (std::vector<std::string>{"e0", "e1", "e2", "other name"}));
    EXPECT_EQ(s_->stripSelection, 3);
    EXPECT_EQ(s_->insertPos, 1);
    Answer(Rgb(9, 9, 9), "grey");
    Send(COLORCTRL_APPEND_PARENT);
    EXPECT_EQ(Names().back(), "grey");
    const std::vector<PaletteEntry> entries = EntriesOf(context_, COLOR_SOURCE_USER);
    EXPECT_EQ(entries.back().color.source & 0xFF, COLOR_SOURCE_USER);
    PaletteEntry got = Selected();
    EXPECT_EQ(NameOf(got), "grey");
    EXPECT_EQ(got.color.c[0], 9);

    // Replace and delete the selection.
    Send(COLORCTRL_SELECT_ENTRY, 1);
    EXPECT_EQ(s_->stripSelection, 1);
    Answer(Rgb(200, 100, 50), "brick");
    Send(COLORCTRL_REPLACE_SELECTED);
    EXPECT_EQ(Names(), (std::vector<std::string>{"e0", "brick", "e2", "other name", "grey"}));
    Send(COLORCTRL_DELETE_SELECTED);
    EXPECT_EQ(Names(), (std::vector<std::string>{"e0", "e2", "other name", "grey"}));
    EXPECT_EQ(s_->stripSelection, 1);
    EXPECT_EQ(s_->insertPos, 3);
    Send(COLORCTRL_SELECT_ENTRY, 3);
    Send(COLORCTRL_DELETE_SELECTED);
    EXPECT_EQ(s_->stripSelection, 2) << "clamped to the new count";

    // Select: outside the palette ignored; the selection again ignored unless it is entry 0 or
    // the custom palette was just read from a file.
    const ColorSpec marker = Rgb(77, 77, 77);
    context_->custom.loadResult = 0;
    s_->color = marker;
    Send(COLORCTRL_SELECT_ENTRY, 9);
    Send(COLORCTRL_SELECT_ENTRY, WPARAM(-1));
    Send(COLORCTRL_SELECT_ENTRY, 2);
    EXPECT_TRUE(ColorEqual(&s_->color, &marker));
    Send(COLORCTRL_SELECT_ENTRY, 0);
    EXPECT_EQ(s_->color.c[2], 0);
    s_->color = marker;
    Send(COLORCTRL_SELECT_ENTRY, 0);
    EXPECT_FALSE(ColorEqual(&s_->color, &marker)) << "entry 0 is taken again";
    Send(COLORCTRL_SELECT_ENTRY, 2);
    s_->color = marker;
    context_->custom.loadResult = 1;
    Send(COLORCTRL_SELECT_ENTRY, 2);
    EXPECT_FALSE(ColorEqual(&s_->color, &marker)) << "a freshly read palette";
    EXPECT_TRUE(Taken(COLORCTRL_NOTIFY).empty()) << "selecting by message tells the parent nothing";
}

TEST_F(StripWindowTest, ClicksMovesAndDrops)
{
    Fill(20);
    Show(Custom());
    // A click selects, tells the parent (2065 for the custom palette, 2024) and moves nothing.
    const POINT p5 = CentreOf(5);
    Click(control_, p5, POINT{p5.x + 3, p5.y + 4});
    EXPECT_EQ(s_->stripSelection, 5);
    EXPECT_EQ(Taken(COLORCTRL_CUSTOM_CLICKED).size(), 1u);
    ASSERT_EQ(Taken(COLORCTRL_NOTIFY).size(), 1u);
    EXPECT_EQ(Taken(COLORCTRL_NOTIFY)[0].wParam, WPARAM(kId));
    EXPECT_TRUE(Taken(COLORCTRL_DROP).empty()) << "less than 5 pixels is a selection";
    EXPECT_EQ(Names()[5], "e5");
    EXPECT_EQ(s_->color.c[2], 5);

    // A drag to another entry moves the pressed one there; the parent gets screen coordinates.
    // The parent answers 2029 with the colour the control last gave it (here entry 2's).
    g_got.clear();
    Answer(Rgb(2, 253, 7), "e2");
    const POINT p2 = CentreOf(2), p9 = CentreOf(9);
    Click(control_, p2, p9);
    std::vector<std::string> names = Names();
    EXPECT_EQ(names[9], "e2");
    EXPECT_EQ(names[2], "e3");
    EXPECT_EQ(s_->stripSelection, 9);
    std::vector<Got> drops = Taken(COLORCTRL_DROP);
    ASSERT_EQ(drops.size(), 1u);
    POINT screen = p9;
    ClientToScreen(control_, &screen);
    EXPECT_EQ(int(drops[0].wParam), screen.x);
    EXPECT_EQ(int(drops[0].lParam), screen.y);
    EXPECT_EQ(Names(), names) << "the forwarded drop finds the moved entry where it is";

    // Past the end: to the last place.
    g_got.clear();
    Answer(Rgb(0, 255, 7), "e0");
    Click(control_, CentreOf(0), CentreOf(40));
    EXPECT_EQ(Names().back(), "e0");
    EXPECT_EQ(s_->stripSelection, 19);

    // Idle moves tell the parent.
    g_got.clear();
    SendMessageA(control_, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    std::vector<Got> hovers = Taken(COLORCTRL_STRIP_HOVER);
    ASSERT_EQ(hovers.size(), 1u);
    EXPECT_EQ(hovers[0].wParam, WPARAM(kId));

    // Drops from elsewhere (screen points): on an entry without an equal one the colour is
    // inserted there and selected; with one, that one moves there.
    auto dropAt = [&](POINT client) {
        ClientToScreen(control_, &client);
        Send(COLORCTRL_DROP, WPARAM(client.x), LPARAM(client.y));
    };
    Answer(Rgb(10, 20, 30), "dropped");
    dropAt(CentreOf(3));
    names = Names();
    ASSERT_EQ(names.size(), 21u);
    EXPECT_EQ(names[3], "dropped");
    EXPECT_EQ(s_->stripSelection, 3);
    dropAt(CentreOf(7));
    names = Names();
    ASSERT_EQ(names.size(), 21u);
    EXPECT_EQ(names[7], "dropped");
    EXPECT_EQ(names[3], "e5");
    EXPECT_EQ(s_->stripSelection, 7);
    // Past the last entry: the equal one moves to the end; a new colour is appended.
    dropAt(CentreOf(30));
    names = Names();
    EXPECT_EQ(names.back(), "dropped");
    EXPECT_EQ(names.size(), 21u);
    Answer(Rgb(11, 22, 33), "fresh");
    dropAt(CentreOf(30));
    EXPECT_EQ(Names().back(), "fresh");
    EXPECT_EQ(Names().size(), 22u);
    // Outside the client area nothing happens.
    dropAt(POINT{-30, -30});
    EXPECT_EQ(Names().size(), 22u);

    // A drag that leaves the control sends its screen point; the forwarded drop is ignored.
    g_got.clear();
    Click(control_, CentreOf(1), POINT{kWidth + 100, 20});
    EXPECT_EQ(Taken(COLORCTRL_DROP).size(), 1u);
    EXPECT_EQ(Names().size(), 22u);
}

TEST_F(StripWindowTest, NamesBoxAndNamedCells)
{
    Fill(100);
    StripDesc d = Custom(0, 0);
    d.namesBox = 1;
    Show(d);
    ASSERT_NE(s_->namesBox, nullptr);
    char text[64] = "";
    GetWindowTextA(s_->namesBox, text, sizeof text);
    EXPECT_STREQ(text, "Show Color Names");
    EXPECT_EQ(GetParent(s_->namesBox), parent_) << "a sibling of the control";
    EXPECT_EQ(GetPropA(s_->namesBox, "CTRLPROP"), static_cast<HANDLE>(control_));
    EXPECT_TRUE(IsWindowVisible(s_->namesBox));
    EXPECT_EQ(SendMessageA(s_->namesBox, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(s_->stripColumns, 8);

    // Scroll a little, then click the box: names on, one column, the first entry kept in view.
    Send(WM_VSCROLL, SB_LINEDOWN);
    ASSERT_EQ(s_->firstLine, 1);
    SendMessageA(s_->namesBox, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
    SendMessageA(s_->namesBox, WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
    Pump();
    EXPECT_EQ(SendMessageA(s_->namesBox, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(s_->strip.names, 1);
    EXPECT_EQ(s_->stripColumns, 1);
    EXPECT_GE(s_->cellHeight, 19);
    EXPECT_EQ(s_->firstLine % s_->stripRows, 0);
    EXPECT_EQ(s_->firstLine, 8 / s_->stripRows * s_->stripRows);
    StripDesc stored = {};
    Send(COLORCTRL_GET_STRIP, 0, reinterpret_cast<LPARAM>(&stored));
    EXPECT_EQ(stored.names, 1);
    EXPECT_EQ(stored.firstEntry, 8);
    EXPECT_EQ(stored.palette, nullptr);

    // Named cells: white around the swatch, the name on the swatch.
    Send(COLORCTRL_SCROLL_TO, 0);
    Send(COLORCTRL_SELECT_ENTRY, 0);
    RedrawWindow(control_, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    const Shot shot = ScreenshotOf(control_, "strip-names");
    const int row = 1 + s_->cellHeight / 2;
    EXPECT_EQ(shot.At(2, row), 0xFFFFFFu) << "the white border of a named cell";
    EXPECT_NE(shot.At(3, row), 0xFFFFFFu) << "the swatch's bevel";
    // The swatch of entry 0 (red 0, green 255, blue 7) with dark text over a light colour.
    int swatch = 0, text_ = 0;
    for (int x = 6; x < s_->cellWidth - 6; ++x)
        for (int y = 6; y < s_->cellHeight - 4; ++y) {
            const uint32_t p = shot.At(x, y);
            if (p == 0x00FF07u) ++swatch;
            else if (p == 0) ++text_;
        }
    EXPECT_GT(swatch, 20);
    EXPECT_GT(text_, 3) << "the name is drawn in black";

    // Names off again by the box.
    SendMessageA(s_->namesBox, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
    SendMessageA(s_->namesBox, WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
    Pump();
    EXPECT_EQ(s_->strip.names, 0);
    EXPECT_EQ(s_->stripColumns, 8);
    // Another view takes the box down.
    ASSERT_EQ(ColorCtrlSetView(parent_, kId, COLORCTRL_VIEW_RGB, nullptr, 0), 1);
    EXPECT_EQ(s_->namesBox, nullptr);
}

TEST_F(StripWindowTest, OverviewTrackArrowsAndAutoRepeat)
{
    Fill(300);
    StripDesc d = Custom();
    d.noScrollBar = 1;
    d.track = 1;
    Show(d);
    EXPECT_FALSE(GetWindowLongA(control_, GWL_STYLE) & (WS_VSCROLL | WS_HSCROLL));
    ASSERT_TRUE(StripTrackShown(s_));
    ASSERT_FALSE(StripPaletteFits(s_));
    EXPECT_EQ(s_->track[0], kWidth - 24);

    RECT down;
    StripArrowRect(s_, 1, &down);
    const POINT onDown = {(down.left + down.right) / 2, (down.top + down.bottom) / 2};
    SendMessageA(control_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(onDown.x, onDown.y));
    EXPECT_EQ(s_->dragMode, 4);
    EXPECT_EQ(s_->firstLine, 1) << "one line at once";
    Send(WM_TIMER, COLORCTRL_STRIP_TIMER);
    Send(WM_TIMER, COLORCTRL_STRIP_TIMER);
    EXPECT_EQ(s_->firstLine, 3);
    // Moving off the button stops the repeat.
    SendMessageA(control_, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(5, 5));
    Send(WM_TIMER, COLORCTRL_STRIP_TIMER);
    EXPECT_EQ(s_->firstLine, 3);
    SendMessageA(control_, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    EXPECT_EQ(s_->dragMode, 0);

    RECT up;
    StripArrowRect(s_, 0, &up);
    SendMessageA(control_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(up.left + 5, up.top + 5));
    EXPECT_EQ(s_->dragMode, 3);
    EXPECT_EQ(s_->firstLine, 2);
    SendMessageA(control_, WM_LBUTTONUP, 0, MAKELPARAM(up.left + 5, up.top + 5));

    // A press in the track jumps there; the marker follows (insertPos = count - first entry).
    const int middle = (s_->track[1] + s_->track[3]) / 2;
    SendMessageA(control_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(s_->track[0] + 3, middle));
    EXPECT_EQ(s_->dragMode, 0) << "no drag starts";
    int insert = 0;
    const int expected = StripTrackFirstLine(s_, s_->track[0] + 3, middle, 0, &insert);
    EXPECT_EQ(s_->firstLine, expected);
    EXPECT_GT(s_->firstLine, 10);
    EXPECT_EQ(s_->insertPos, insert);
    SendMessageA(control_, WM_LBUTTONUP, 0, MAKELPARAM(s_->track[0] + 3, middle));
    RedrawWindow(control_, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    // The marker beside the track is black where it is drawn.
    const int e = StripMarkerPos(s_, s_->insertPos);
    HDC dc = GetDC(control_);
    EXPECT_EQ(GetPixel(dc, s_->track[2] + 4, e), RGB(0, 0, 0));
    ReleaseDC(control_, dc);

    // The marker: dragging it scrolls.
    const int before = s_->firstLine;
    SendMessageA(control_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(s_->track[2] + 5, e));
    EXPECT_EQ(s_->dragMode, 2);
    SendMessageA(control_, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(s_->track[2] + 5, s_->track[1]));
    EXPECT_LT(s_->firstLine, before);
    SendMessageA(control_, WM_LBUTTONUP, 0, MAKELPARAM(s_->track[2] + 5, s_->track[1]));

    // Through the display the track is an image of the entries: entry 0 (green) at the top.
    ASSERT_EQ(EngineInit(), 1);
    GfxDisplay* display = DisplayCreate();
    ASSERT_NE(display, nullptr);
    ASSERT_EQ(ColorCtrlBind(context_, parent_, 0, kId, instance_, display), 1);
    RedrawWindow(control_, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    const Shot shot = ScreenshotOf(control_, "strip-track");
    const uint32_t top = shot.At(s_->track[0] + 5, s_->track[1] + 1);
    EXPECT_GT((top >> 8) & 0xFF, 200u) << std::hex << top;
    EXPECT_LT((top >> 16) & 0xFF, 40u) << std::hex << top;
    const uint32_t lower = shot.At(s_->track[0] + 5, s_->track[3] - 2);
    EXPECT_NE(lower, top) << "later entries further down";
    // One marker only: where it is now, none where it was before.
    const int markerAt = StripMarkerPos(s_, s_->insertPos);
    int markers = 0;
    for (int y = s_->track[1] - 4; y < s_->track[3] + 4; ++y)
        if (shot.At(s_->track[2] + 4, y) == 0 && shot.At(s_->track[2] + 4, y - 1) != 0) ++markers;
    EXPECT_EQ(markers, 1);
    EXPECT_EQ(shot.At(s_->track[2] + 4, markerAt), 0u);

    // Below a horizontal grid the track is turned: entry 0 at its left end.
    StripDesc below = d;
    below.horizontal = 1;
    below.trackBelow = 1;
    Show(below);
    EXPECT_EQ(s_->track[1], kHeight - 24);
    RedrawWindow(control_, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    const Shot turned = ScreenshotOf(control_, "strip-track-below");
    const uint32_t left = turned.At(s_->track[0] + 1, s_->track[1] + 5);
    EXPECT_GT((left >> 8) & 0xFF, 200u) << std::hex << left;
    EXPECT_LT((left >> 16) & 0xFF, 40u) << std::hex << left;
    EXPECT_NE(turned.At(s_->track[2] - 2, s_->track[1] + 5), left);
    ASSERT_EQ(ColorCtrlBind(context_, parent_, 0, kId, instance_, nullptr), 1);
    DisplayFree(display);
    EngineTerm();
    Show(d);

    // An empty palette shows no track and a press there starts nothing.
    ColourContext* empty = Context();
    ASSERT_EQ(PaletteNew(empty, nullptr), 1);
    d.palette = empty;
    Show(d);
    EXPECT_FALSE(StripTrackShown(s_));
    SendMessageA(control_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(onDown.x, onDown.y));
    EXPECT_EQ(s_->dragMode, 0);
    SendMessageA(control_, WM_LBUTTONUP, 0, MAKELPARAM(onDown.x, onDown.y));
    RedrawWindow(control_, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

TEST_F(StripWindowTest, FixedColoursAndMeasuring)
{
    std::vector<ColorSpec> fixed = {Rgb(255, 0, 0), Rgb(0, 255, 0), Rgb(0, 0, 255), Rgb(9, 9, 9), Rgb(1, 1, 1)};
    StripDesc d = {};
    d.type = COLOR_SOURCE_CUSTOM_FIXED;
    d.fixedColors = fixed.data();
    d.fixedCount = int32_t(fixed.size());
    d.selection = 2;
    d.firstEntry = -1;
    d.noScrollBar = 1;
    Show(d);
    EXPECT_EQ(s_->stripCount, 5);
    EXPECT_EQ(s_->palette, &s_->store);
    PaletteEntry got = Selected();
    EXPECT_EQ(got.color.c[0], 255) << "blue";
    Click(control_, CentreOf(1), CentreOf(1));
    EXPECT_EQ(s_->color.c[1], 255);
    EXPECT_TRUE(Taken(COLORCTRL_CUSTOM_CLICKED).empty()) << "only the custom palette tells 2065";
    EXPECT_EQ(Taken(COLORCTRL_NOTIFY).size(), 1u);

    // Measuring gives the window a description needs and changes no cell size.
    const int cellWidth = s_->cellWidth, cellHeight = s_->cellHeight;
    StripDesc m = {};
    m.type = COLOR_SOURCE_PANTONE_SPOT;
    m.noScrollBar = 1;
    RECT need = {};
    ASSERT_EQ(ColorCtrlMeasureStrip(control_, &m, &need), 1);
    EXPECT_EQ(m.rows, 6);
    EXPECT_EQ(m.columns, 7);
    EXPECT_EQ(need.right, 7 * cellWidth);
    EXPECT_EQ(need.bottom, 6 * cellHeight);
    EXPECT_EQ(s_->cellWidth, cellWidth);
    EXPECT_EQ(s_->stripColumns, 8);
}

TEST_F(StripWindowTest, CatalogueInTheControlsOwnStore)
{
    WriteBytes(Data("trumatch.cpl"), OlderCpl({{Cmyk(10, 0, 0, 0), "TRUMATCH 12-a"},
                                               {Cmyk(20, 0, 0, 0), "TRUMATCH 4-b1"},
                                               {Cmyk(30, 0, 0, 0), "TRUMATCH 7-c"}}));
    StripDesc d = {};
    d.type = COLOR_SOURCE_TRUMATCH;
    d.selection = 1;
    d.firstEntry = -1;
    d.names = 1;
    Show(d);
    EXPECT_EQ(s_->palette, &s_->store);
    EXPECT_EQ(s_->stripCount, 3);
    EXPECT_EQ(s_->stripColumns, 1);
    PaletteEntry got = Selected();
    EXPECT_EQ(NameOf(got), "TRUMATCH 4-b1");
    EXPECT_EQ(got.color.source & 0xFF, COLOR_SOURCE_TRUMATCH);
    // The custom palette of the context is not touched by a catalogue strip.
    EXPECT_EQ(PaletteCount(context_, COLOR_SOURCE_USER), 0);
    Answer(Rgb(5, 5, 5), "x");
    Send(COLORCTRL_APPEND_PARENT);
    Send(COLORCTRL_DELETE_SELECTED);
    EXPECT_EQ(s_->stripCount, 3);
    EXPECT_EQ(PaletteCount(context_, COLOR_SOURCE_USER), 0);
    RedrawWindow(control_, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

class GridWindowTest : public StripWindowTest {};

TEST_F(GridWindowTest, PickingRebuildingFindingAndAdding)
{
    ASSERT_EQ(ColorCtrlSetView(parent_, kId, COLORCTRL_VIEW_BLEND_GRID, nullptr, 0), 1);
    UpdateWindow(control_);
    Pump();
    ASSERT_NE(s_->gridColors, nullptr);
    EXPECT_EQ(s_->gridRows, 9);
    EXPECT_EQ(s_->gridCellWidth, kWidth / 9);
    EXPECT_EQ(s_->gridCellHeight, kHeight / 9);
    ColorSpec cell0;
    ASSERT_TRUE(GridCellColor(s_, 0, &cell0));
    EXPECT_EQ(Send(COLORCTRL_FIND_CELL, 0, reinterpret_cast<LPARAM>(&cell0)), 0);
    const ColorSpec nowhere = Rgb(1, 2, 3);
    EXPECT_EQ(Send(COLORCTRL_FIND_CELL, 0, reinterpret_cast<LPARAM>(&nowhere)), -1);

    // A press picks the cell and tells the parent; below the grid picks the last cell.
    g_got.clear();
    RECT r;
    GridCellRect(s_, 10, &r);
    Click(control_, POINT{r.left + 2, r.top + 2}, POINT{r.left + 2, r.top + 2});
    EXPECT_EQ(s_->gridSelected, 10);
    EXPECT_EQ(Taken(COLORCTRL_NOTIFY).size(), 1u);
    Click(control_, POINT{5, 9 * s_->gridCellHeight + 3}, POINT{5, 9 * s_->gridCellHeight + 3});
    EXPECT_EQ(s_->gridSelected, 80);
    EXPECT_TRUE(Taken(COLORCTRL_DROP).empty());
    // Dragged out of the control: 2025 with the screen point.
    g_dropTarget = nullptr;
    Click(control_, POINT{r.left + 2, r.top + 2}, POINT{kWidth + 50, 20});
    std::vector<Got> drops = Taken(COLORCTRL_DROP);
    ASSERT_EQ(drops.size(), 1u);
    POINT screen = {kWidth + 50, 20};
    ClientToScreen(control_, &screen);
    EXPECT_EQ(int(drops[0].wParam), screen.x);

    // 2056: the current cell again does nothing unless it is cell 0.
    const ColorSpec marker = Rgb(77, 77, 77);
    s_->color = marker;
    Send(COLORCTRL_SELECT_CELL, 10);
    EXPECT_TRUE(ColorEqual(&s_->color, &marker));
    Send(COLORCTRL_SELECT_CELL, 81);
    EXPECT_TRUE(ColorEqual(&s_->color, &marker));
    Send(COLORCTRL_SELECT_CELL, 0);
    EXPECT_EQ(s_->gridSelected, 0);
    EXPECT_FALSE(ColorEqual(&s_->color, &marker));
    s_->color = marker;
    Send(COLORCTRL_SELECT_CELL, 0);
    EXPECT_FALSE(ColorEqual(&s_->color, &marker)) << "cell 0 is taken again";

    // Auto-blend off: a new corner changes nothing until 2058.
    const ColorSpec red = Rgb(255, 0, 0);
    Send(COLORCTRL_SET_CORNER, 1, reinterpret_cast<LPARAM>(&red));
    EXPECT_EQ(Send(COLORCTRL_FIND_CELL, 0, reinterpret_cast<LPARAM>(&cell0)), 0);
    Send(COLORCTRL_REBUILD_GRID);
    EXPECT_EQ(Send(COLORCTRL_FIND_CELL, 0, reinterpret_cast<LPARAM>(&cell0)), -1);
    ColorSpec now;
    ASSERT_TRUE(GridCellColor(s_, 0, &now));
    EXPECT_EQ(now.c[2], 255);
    // With auto-blend on the corner rebuilds at once.
    Send(COLORCTRL_TOGGLE_AUTO_BLEND);
    const ColorSpec white = Rgb(255, 255, 255);
    Send(COLORCTRL_SET_CORNER, 1, reinterpret_cast<LPARAM>(&white));
    ASSERT_TRUE(GridCellColor(s_, 0, &now));
    EXPECT_EQ(now.c[1], 255);

    // Size indices outside 0-10: nothing set, 0 rows and columns.
    Send(COLORCTRL_SET_GRID_SIZE, 11);
    EXPECT_EQ(Send(COLORCTRL_GET_GRID_SIZE), 6);
    EXPECT_EQ(Send(COLORCTRL_GRID_ROWS, 11), 0);
    EXPECT_EQ(Send(COLORCTRL_GRID_COLUMNS, WPARAM(-1)), 0);
    EXPECT_EQ(Send(COLORCTRL_GRID_ROWS, 10), 25);

    // Every cell into the custom palette, once.
    Send(COLORCTRL_SET_GRID_SIZE, 0);
    const int before = PaletteCount(context_, COLOR_SOURCE_USER);
    // Corners white, green, blue, white: white comes twice and is added once.
    Send(COLORCTRL_ADD_GRID);
    EXPECT_EQ(PaletteCount(context_, COLOR_SOURCE_USER), before + 8);
    Send(COLORCTRL_ADD_GRID);
    EXPECT_EQ(PaletteCount(context_, COLOR_SOURCE_USER), before + 8);
    const std::vector<PaletteEntry> added = EntriesOf(context_, COLOR_SOURCE_USER);
    EXPECT_EQ(NameOf(added.back()), "");

    // 25 x 25 on a small control: no cell is found and nothing is drawn.
    HWND small = CreateWindowExA(0, COLORCTRL_CLASS_NAME, "", WS_CHILD | WS_VISIBLE, 300, 10, 20, 60, parent_,
                                 reinterpret_cast<HMENU>(INT_PTR(kGridId)), instance_, nullptr);
    ASSERT_NE(small, nullptr);
    ASSERT_EQ(ColorCtrlBind(context_, parent_, 0, kGridId, instance_, nullptr), 1);
    ASSERT_EQ(ColorCtrlSetView(parent_, kGridId, COLORCTRL_VIEW_BLEND_GRID, nullptr, 0), 1);
    SendMessageA(small, COLORCTRL_SET_GRID_SIZE, 10, 0);
    UpdateWindow(small);
    ColorCtrlState* ss = ColorCtrlStateOf(small);
    EXPECT_EQ(ss->gridCellWidth, 0);
    Pump();
    g_got.clear();
    Click(small, POINT{5, 5}, POINT{5, 5});
    EXPECT_TRUE(Taken(COLORCTRL_NOTIFY).empty());
    EXPECT_EQ(ss->dragMode, 0);
    DestroyWindow(small);
}

TEST_F(GridWindowTest, ACellDraggedOntoTheStripJoinsTheCustomPalette)
{
    Fill(4);
    Show(Custom());
    HWND grid = CreateWindowExA(0, COLORCTRL_CLASS_NAME, "", WS_CHILD | WS_VISIBLE, 230, 10, 200, 150, parent_,
                                reinterpret_cast<HMENU>(INT_PTR(kGridId)), instance_, nullptr);
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(ColorCtrlBind(context_, parent_, 0, kGridId, instance_, nullptr), 1);
    ASSERT_EQ(ColorCtrlSetView(parent_, kGridId, COLORCTRL_VIEW_BLEND_GRID, nullptr, 0), 1);
    UpdateWindow(grid);
    ColorCtrlState* g = ColorCtrlStateOf(grid);
    ColorSpec cell;
    ASSERT_TRUE(GridCellColor(g, 4, &cell));
    // The dialog answers 2029 with the colour the grid last gave it.
    Answer(cell, "");
    RECT r;
    GridCellRect(g, 4, &r);
    // Released over entry 2 of the strip, in the grid's client coordinates.
    POINT over = CentreOf(2);
    MapWindowPoints(control_, grid, &over, 1);
    Click(grid, POINT{r.left + 2, r.top + 2}, over);
    const std::vector<PaletteEntry> entries = EntriesOf(context_, COLOR_SOURCE_USER);
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_TRUE(ColorEqual(&entries[2].color, &cell));
    EXPECT_EQ(s_->stripSelection, 2);
    DestroyWindow(grid);
}

TEST_F(GridWindowTest, NineByNineScreenshotThroughTheDisplay)
{
    ASSERT_EQ(EngineInit(), 1);
    GfxDisplay* display = DisplayCreate();
    ASSERT_NE(display, nullptr);
    ASSERT_EQ(ColorCtrlBind(context_, parent_, 0, kId, instance_, display), 1);
    ASSERT_EQ(ColorCtrlSetView(parent_, kId, COLORCTRL_VIEW_BLEND_GRID, nullptr, 0), 1);
    Send(COLORCTRL_SELECT_CELL, 40);
    RedrawWindow(control_, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    const Shot shot = ScreenshotOf(control_, "grid-9x9");
    const int w = s_->gridCellWidth, h = s_->gridCellHeight;
    auto centre = [&](int cell) { return shot.At(1 + (cell % 9) * w + w / 2, 1 + (cell / 9) * h + h / 2); };
    auto similar = [](uint32_t got, uint32_t want) {
        for (int shift : {0, 8, 16})
            if (std::abs(int((got >> shift) & 0xFF) - int((want >> shift) & 0xFF)) > 8) return false;
        return true;
    };
    EXPECT_TRUE(similar(centre(0), 0x000000u)) << std::hex << centre(0);
    EXPECT_TRUE(similar(centre(8), 0x00FF00u)) << std::hex << centre(8);
    EXPECT_TRUE(similar(centre(72), 0x0000FFu)) << std::hex << centre(72);
    EXPECT_TRUE(similar(centre(80), 0xFFFFFFu)) << std::hex << centre(80);
    EXPECT_EQ(shot.At(0, 0), 0u) << "the black frame";
    EXPECT_EQ(shot.At(9 * w + 1, 5), 0u);
    // The selected cell's outline is inverted against its fill.
    const uint32_t fill = centre(40), edge = shot.At(1 + 4 * w, 1 + 4 * h + h / 2);
    EXPECT_NE(fill, edge);
    DestroyWindow(control_);
    control_ = nullptr;
    DisplayFree(display);
    EngineTerm();
}
