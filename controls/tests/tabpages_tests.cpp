/*
 * Tests a tab-page helper that builds one child dialog per tab of a tab control, shows the page of
 * the selected tab, sends messages to every page and frees it all again. TabbedDialogProc does the
 * wiring: at WM_INITDIALOG it allocates TabPageState window data, stores the tab control in it and
 * calls TabPagesCreateEx with the settings in g_args; TCN_SELCHANGE goes to TabPagesShowSelected
 * and WM_DESTROY to TabPagesDestroy. Every setting must be in g_args before Open(), because
 * creation happens inside CreateDialogParamA. Each page procedure logs the messages it answers
 * into g_heard and replies with its slot of g_replies. SetUp resets all of this shared state, and
 * TearDown removes the fake display depth source.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include <windows.h>
#include <commctrl.h>

#include "controls/ctlinit.h"
#include "controls/tabpages.h"
#include "controls/windata.h"
#include "qheap.h"
#include "window_support.h"

namespace {

// Resource identifiers of the dialogs, bitmaps and page templates that the tests load from the
// running module.
const UINT kTabbedDialog = 30110, kSmallDialog = 30115;
const int kTabId = 200;
const uint32_t kImages3 = 30120, kImages2 = 30121, kMask3 = 30122, kNoBitmap = 30199;
const int32_t kPageTemplates[] = {30111, 30112, 30113};
// Used as a page template that yields no page; the missing-page test expects a null slot for it.
const int32_t kMissingTemplate = 30198;

// Replies of the three pages to the messages a test broadcasts, and what they heard.
LRESULT g_replies[3] = {1, 1, 1};
// Each entry pairs the page index N with the message it answered, in arrival order, so tests can
// check both who heard a message and the order.
std::vector<std::pair<int, UINT>> g_heard;
// 0x4FFF and 0x6000 sit just outside 0x5000..0x5FFF, so the broadcast test can check both edges of
// that range while every page still answers.
const UINT kAnswered[] = {WM_COMMAND, WM_SIZE, WM_MOVE, 0x4FFF, 0x5000, 0x5FFF, 0x6000};

// N fixes both the reply slot and the index logged, so one template serves all three pages.
template <int N>
INT_PTR CALLBACK PageProc(HWND page, UINT message, WPARAM, LPARAM) {
    // Returning TRUE accepts the default focus; the pages need nothing else at creation.
    if (message == WM_INITDIALOG) return TRUE;
    for (UINT m : kAnswered) {
        if (m != message) continue;
        g_heard.push_back({N, message});
        // A dialog procedure hands a result back to SendMessage through DWLP_MSGRESULT, and
        // returning TRUE makes the system use it; messages not in kAnswered return FALSE and get
        // default handling.
        SetWindowLongPtrA(page, DWLP_MSGRESULT, g_replies[N]);
        return TRUE;
    }
    return FALSE;
}

// Page i of ThreePages gets procedure i, so the index in g_heard names the page.
const DLGPROC kPageProcs[] = {PageProc<0>, PageProc<1>, PageProc<2>};

// How the dialog under test makes its pages.
struct CreateArgs {
    // The descriptions handed to TabPagesCreateEx, three pages by default.
    std::vector<TabPageDesc> pages;
    // Bitmap resource for the tab images; 0 asks for no image list.
    uint32_t bitmap = 0;
    // 1 makes the pages children of the dialog, 0 children of the tab control, as
    // PagesInsideTheTabControl checks.
    int dialogChildren = 1;
    int useMask = 0;
    // Mask bitmap resource, read only when useMask is nonzero.
    uint16_t mask = 0;
    bool failArray = false;  // the page array cannot be allocated
    // Stays -1 until TabPagesCreateEx has run, then holds its return value.
    int result = -1;
};
CreateArgs g_args;

// Images run backwards (tab 0 gets image 2), so the tab test can tell that images follow the
// description rather than the tab position.
std::vector<TabPageDesc> ThreePages() {
    const char* names[] = {"Brush", "Color", "Size"};
    std::vector<TabPageDesc> pages(3);
    for (int i = 0; i < 3; ++i) {
        pages[i].templateId = kPageTemplates[i];
        pages[i].procedure = kPageProcs[i];
        pages[i].image = 2 - i;
        strcpy(pages[i].name, names[i]);
    }
    return pages;
}

INT_PTR CALLBACK TabbedDialogProc(HWND dialog, UINT message, WPARAM, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        // This window data is what TabPagesDestroy frees; if the allocation fails the dialog
        // simply opens with no pages.
        TabPageState* state = static_cast<TabPageState*>(WindowDataAlloc(dialog, sizeof(TabPageState)));
        if (!state) return TRUE;
        state->tabControl = GetDlgItem(dialog, kTabId);
        // Makes the heap fail inside TabPagesCreateEx; the QHeapFailAfter(-1, 0) right after the
        // call restores normal allocation so the rest of the test is unaffected.
        if (g_args.failArray) QHeapFailAfter(0, 0);
        g_args.result = TabPagesCreateEx(dialog, g_args.pages.data(), static_cast<int>(g_args.pages.size()),
                                         g_args.bitmap, GetModuleHandleA(nullptr), g_args.dialogChildren,
                                         g_args.useMask, g_args.mask);
        QHeapFailAfter(-1, 0);
        return TRUE;
    }
    case WM_NOTIFY:
        // TCN_SELCHANGE is a negative constant and needs the cast to compare with the unsigned
        // code; other notifications are swallowed.
        if (reinterpret_cast<NMHDR*>(lParam)->code == static_cast<UINT>(TCN_SELCHANGE)) TabPagesShowSelected(dialog);
        return TRUE;
    // Answers with the stored tab control through DWLP_MSGRESULT, or null when the dialog has no
    // window data.
    case kMsgGetTabControl: {
        TabPageState* state = static_cast<TabPageState*>(WindowDataLock(dialog));
        SetWindowLongPtrA(dialog, DWLP_MSGRESULT, reinterpret_cast<LONG_PTR>(state ? state->tabControl : nullptr));
        return TRUE;
    }
    case WM_DESTROY:
        // Frees pages, image list and window data; the leak tests and the image-list test rely on
        // this running when the dialog closes.
        TabPagesDestroy(dialog);
        return TRUE;
    default:
        return FALSE;
    }
}

// The display depth the helper sees, set per case before Open() and reset to 24 in SetUp.
int g_depth = 24;
int FakeDepth() {
    return g_depth;
}

// Reads the WS_VISIBLE style bit rather than calling IsWindowVisible, so a page counts as shown
// even though the dialog itself was never shown.
bool Shown(HWND wnd) {
    return (GetWindowLongA(wnd, GWL_STYLE) & WS_VISIBLE) != 0;
}

class TabPagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(ControlsInit(), 1);
        owner_ = MakeTestParent(300, 200);
        // The globals outlive each test, so the arguments, log, replies and depth are rebuilt
        // every time.
        g_args = CreateArgs();
        g_args.pages = ThreePages();
        g_heard.clear();
        for (LRESULT& r : g_replies) r = 1;
        g_depth = 24;
        TabPagesSetDepthSource(FakeDepth);
    }
    void TearDown() override {
        // dialog_ is null when a test already closed it.
        if (dialog_) DestroyWindow(dialog_);
        TabPagesSetDepthSource(nullptr);
        ReleaseTestParent(owner_);
        ControlsTerm();
    }
    // Returns null when the dialog cannot be made; g_args.result is already set when this returns,
    // because WM_INITDIALOG runs inside CreateDialogParamA.
    HWND Open() {
        dialog_ = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(kTabbedDialog), owner_,
                                     TabbedDialogProc, 0);
        return dialog_;
    }
    void Close() {
        DestroyWindow(dialog_);
        dialog_ = nullptr;
    }
    TabPageState* State() { return static_cast<TabPageState*>(WindowDataLock(dialog_)); }
    HWND Tabs() { return GetDlgItem(dialog_, kTabId); }
    // TCM_SETCURSEL sends no TCN_SELCHANGE of its own, so the notification a user click would
    // cause is sent by hand.
    void Select(int tab) {
        SendMessageA(Tabs(), TCM_SETCURSEL, static_cast<WPARAM>(tab), 0);
        NMHDR hdr = {Tabs(), static_cast<UINT_PTR>(kTabId), static_cast<UINT>(TCN_SELCHANGE)};
        SendMessageA(dialog_, WM_NOTIFY, kTabId, reinterpret_cast<LPARAM>(&hdr));
    }
    std::string TabText(int i) {
        char text[64] = {};
        TCITEMA item = {};
        item.mask = TCIF_TEXT;
        item.pszText = text;
        // sizeof text is 64, so longer tab names come back truncated.
        item.cchTextMax = sizeof text;
        SendMessageA(Tabs(), TCM_GETITEMA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
        return text;
    }
    int TabImage(int i) {
        TCITEMA item = {};
        item.mask = TCIF_IMAGE;
        SendMessageA(Tabs(), TCM_GETITEMA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
        return item.iImage;
    }
    HWND owner_ = nullptr;
    HWND dialog_ = nullptr;
};

TEST_F(TabPagesTest, PagesAreMadePlacedAndSwitched) {
    g_args.bitmap = kImages3;
    ASSERT_TRUE(Open());
    ASSERT_EQ(g_args.result, 1);
    TabPageState* state = State();
    ASSERT_TRUE(state);
    ASSERT_EQ(state->count, 3);
    EXPECT_EQ(SendMessageA(Tabs(), TCM_GETITEMCOUNT, 0, 0), 3);
    const char* names[] = {"Brush", "Color", "Size"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(TabText(i), names[i]);
        EXPECT_EQ(TabImage(i), 2 - i);
    }
    HIMAGELIST list = reinterpret_cast<HIMAGELIST>(SendMessageA(Tabs(), TCM_GETIMAGELIST, 0, 0));
    ASSERT_TRUE(list);
    EXPECT_EQ(ImageList_GetImageCount(list), 3);
    int cx = 0, cy = 0;
    ImageList_GetIconSize(list, &cx, &cy);
    // The icon size comes from the kImages3 bitmap handed to the helper.
    EXPECT_EQ(cx, 23);
    EXPECT_EQ(cy, 23);

    // Placement: 2 dialog units right and the tab row plus 6 units down from the tab control.
    LONG base = GetDialogBaseUnits();
    RECT item, tabs;
    SendMessageA(Tabs(), TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&item));
    GetWindowRect(Tabs(), &tabs);
    MapWindowPoints(nullptr, dialog_, reinterpret_cast<POINT*>(&tabs), 2);
    for (int i = 0; i < 3; ++i) {
        HWND page = state->pages[i];
        ASSERT_TRUE(page) << i;
        EXPECT_EQ(GetParent(page), dialog_);
        RECT r;
        GetWindowRect(page, &r);
        MapWindowPoints(nullptr, dialog_, reinterpret_cast<POINT*>(&r), 2);
        EXPECT_EQ(r.left, tabs.left + 2 * (LOWORD(base) / 4)) << i;
        EXPECT_EQ(r.top, tabs.top + (item.bottom - item.top) + 6 * (HIWORD(base) / 8)) << i;
        EXPECT_GT(item.bottom - item.top, 0);
    }

    // At first only the page of tab 0 shows; the others are hidden but not yet disabled.
    EXPECT_EQ(state->current, state->pages[0]);
    EXPECT_TRUE(Shown(state->pages[0]) && IsWindowEnabled(state->pages[0]));
    EXPECT_FALSE(Shown(state->pages[1]) || Shown(state->pages[2]));
    // The order goes back to tab 0 and visits tab 2 twice, so each switch hides exactly the page
    // left behind.
    for (int tab : {1, 2, 0, 2, 1}) {
        SCOPED_TRACE(tab);
        Select(tab);
        EXPECT_EQ(state->current, state->pages[tab]);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(Shown(state->pages[i]), i == tab) << i;
    }
    // After the switches only tab 1, the last one selected, has an enabled page; a page that was
    // hidden by switching away is also disabled.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(IsWindowEnabled(state->pages[i]) != 0, i == 1) << i;
    // A selection outside the pages changes nothing.
    SendMessageA(Tabs(), TCM_SETCURSEL, static_cast<WPARAM>(-1), 0);
    TabPagesShowSelected(dialog_);
    EXPECT_EQ(state->current, state->pages[1]);
    EXPECT_TRUE(Shown(state->pages[1]));
}

// Offsets are now measured in the tab control's client area, so they carry no tab control
// position.
TEST_F(TabPagesTest, PagesInsideTheTabControl) {
    g_args.dialogChildren = 0;
    ASSERT_TRUE(Open());
    ASSERT_EQ(g_args.result, 1);
    TabPageState* state = State();
    EXPECT_EQ(SendMessageA(Tabs(), TCM_GETIMAGELIST, 0, 0), 0) << "no bitmap, no image list";
    LONG base = GetDialogBaseUnits();
    RECT item;
    SendMessageA(Tabs(), TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&item));
    for (int i = 0; i < 3; ++i) {
        HWND page = state->pages[i];
        ASSERT_TRUE(page);
        EXPECT_EQ(GetParent(page), Tabs());
        RECT r;
        GetWindowRect(page, &r);
        MapWindowPoints(nullptr, Tabs(), reinterpret_cast<POINT*>(&r), 2);
        EXPECT_EQ(r.left, 2 * (LOWORD(base) / 4));
        EXPECT_EQ(r.top, (item.bottom - item.top) + 6 * (HIWORD(base) / 8));
    }
    Select(2);
    EXPECT_TRUE(Shown(state->pages[2]));
    EXPECT_FALSE(Shown(state->pages[0]));
}

// The tab stays even though its page could not be made.
TEST_F(TabPagesTest, AMissingPageKeepsThePreviousOne) {
    g_args.pages[1].templateId = kMissingTemplate;
    ASSERT_TRUE(Open());
    ASSERT_EQ(g_args.result, 1);
    TabPageState* state = State();
    EXPECT_EQ(SendMessageA(Tabs(), TCM_GETITEMCOUNT, 0, 0), 3) << "its tab is still there";
    EXPECT_EQ(state->pages[1], nullptr);
    HWND first = state->pages[0], third = state->pages[2];
    Select(2);
    // Selecting the tab without a page leaves the previously shown page current, visible and
    // enabled.
    Select(1);
    EXPECT_EQ(state->current, third);
    EXPECT_TRUE(Shown(third));
    EXPECT_TRUE(IsWindowEnabled(third)) << "shown and enabled again";
    EXPECT_FALSE(Shown(first));
    // Broadcasts pass the missing page by.
    g_heard.clear();
    // The null slot is skipped, and pages 0 and 2 both replying 1 still give 1.
    EXPECT_EQ(TabPagesBroadcast(dialog_, 0x5000, 0, 0), 1);
    EXPECT_EQ(g_heard, (std::vector<std::pair<int, UINT>>{{0, 0x5000}, {2, 0x5000}}));
}

// The cases fit a bitwise AND of the replies for WM_COMMAND, WM_SIZE, WM_MOVE and 0x5000..0x5FFF:
// 1&3&5 and 7&9&1 give 1, while 1&2&1 and 1&1&2 give 0; 0x4FFF and 0x6000 give 0 even with every
// reply 1.
TEST_F(TabPagesTest, BroadcastsCombineTheRepliesOfCommandsAndTheirOwnRange) {
    ASSERT_TRUE(Open());
    ASSERT_EQ(g_args.result, 1);
    const struct {
        UINT message;
        LRESULT replies[3];
        int result;
    } cases[] = {
        {WM_COMMAND, {1, 3, 5}, 1}, {WM_COMMAND, {1, 2, 1}, 0},  {WM_COMMAND, {0, 1, 1}, 0},
        {WM_SIZE, {1, 1, 1}, 1},    {WM_MOVE, {1, 1, 0}, 0},     {0x5000, {1, 1, 1}, 1},
        {0x5000, {1, 1, 2}, 0},     {0x5FFF, {7, 9, 1}, 1},      {0x4FFF, {1, 1, 1}, 0},
        {0x6000, {1, 1, 1}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        for (int i = 0; i < 3; ++i) g_replies[i] = c.replies[i];
        g_heard.clear();
        EXPECT_EQ(TabPagesBroadcast(dialog_, c.message, 4000, 0), c.result);
        EXPECT_EQ(g_heard, (std::vector<std::pair<int, UINT>>{{0, c.message}, {1, c.message}, {2, c.message}}))
            << "every page hears it";
    }
}

// A dialog that never sets up tab pages.
INT_PTR CALLBACK PlainDialogProc(HWND, UINT message, WPARAM, LPARAM) {
    return message == WM_INITDIALOG ? TRUE : FALSE;
}

// EnumChildWindows visits every descendant, not only direct children, and CountChildWindow tallies
// them into n.
int ChildCount(HWND wnd) {
    long n = 0;
    EnumChildWindows(wnd, CountChildWindow, reinterpret_cast<LPARAM>(&n));
    return static_cast<int>(n);
}

TEST_F(TabPagesTest, ADialogWithoutTabPagesIsLeftAlone) {
    dialog_ = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(kSmallDialog), owner_, PlainDialogProc,
                                 0);
    ASSERT_TRUE(dialog_);
    int children = ChildCount(dialog_);
    TabPagesShowSelected(dialog_);
    // With no pages the combined messages give 1 and the others 0, matching the starting values
    // implied by the broadcast cases.
    EXPECT_EQ(TabPagesBroadcast(dialog_, WM_COMMAND, 0, 0), 1);
    EXPECT_EQ(TabPagesBroadcast(dialog_, 0x5FFF, 0, 0), 1);
    EXPECT_EQ(TabPagesBroadcast(dialog_, 0x4FFF, 0, 0), 0);
    TabPagesDestroy(dialog_);
    // Fields in order: template, procedure, image, name.
    TabPageDesc page = {kPageTemplates[0], kPageProcs[0], 0, "Page"};
    EXPECT_EQ(TabPagesCreate(dialog_, &page, 1, 0, GetModuleHandleA(nullptr)), 0) << "no window data";
    // Window data without a tab control: nothing is made either.
    ASSERT_TRUE(WindowDataAlloc(dialog_, sizeof(TabPageState)));
    // Window data exists but its tab control member is null, so creation refuses before making any
    // window.
    EXPECT_EQ(TabPagesCreate(dialog_, &page, 1, 0, GetModuleHandleA(nullptr)), 0) << "no tab control";
    EXPECT_EQ(ChildCount(dialog_), children);
    EXPECT_EQ(static_cast<TabPageState*>(WindowDataLock(dialog_))->count, 0);
    TabPagesDestroy(dialog_);
    // TabPagesDestroy frees the window data even when no pages were ever made.
    EXPECT_EQ(WindowDataLock(dialog_), nullptr) << "destroying frees the window data";
}

TEST_F(TabPagesTest, NoRoomForThePageArrayMakesNothing) {
    g_args.failArray = true;
    ASSERT_TRUE(Open());
    EXPECT_EQ(g_args.result, 0);
    TabPageState* state = State();
    ASSERT_TRUE(state);
    // Failing the page array leaves count at 0 and pages null, and all later calls act on an empty
    // set.
    EXPECT_EQ(state->count, 0) << "the state keeps its earlier contents";
    EXPECT_EQ(state->pages, nullptr);
    EXPECT_EQ(SendMessageA(Tabs(), TCM_GETITEMCOUNT, 0, 0), 0);
    TabPagesShowSelected(dialog_);
    EXPECT_EQ(TabPagesBroadcast(dialog_, WM_COMMAND, 0, 0), 1);
}

// Only depths 8, 16 and 24 get a matching ILC_COLOR value; 32, 4, 15 and 0 all fall back to plain
// ILC_COLOR, and a nonzero mask argument adds ILC_MASK.
TEST(TabPageImages, ListFlagsFollowTheDisplayDepth) {
    const struct {
        int depth, mask;
        UINT flags;
    } cases[] = {
        {8, 0, ILC_COLOR8},   {16, 0, ILC_COLOR16},   {24, 0, ILC_COLOR24}, {32, 0, ILC_COLOR},
        {4, 0, ILC_COLOR},    {15, 0, ILC_COLOR},     {0, 0, ILC_COLOR},    {8, 1, ILC_COLOR8 | ILC_MASK},
        {32, 1, ILC_COLOR | ILC_MASK},
    };
    for (const auto& c : cases) EXPECT_EQ(TabPagesImageListFlags(c.depth, c.mask), c.flags) << c.depth;
}

TEST_F(TabPagesTest, ImageListsAreMadeForTheDisplayDepth) {
    // The list's own bitmap shows the colour format it was made with; a plain ILC_COLOR list
    // takes the 4-bit default.
    const struct {
        int depth, useMask, bits;
    } cases[] = {{8, 0, 8}, {16, 0, 16}, {24, 1, 24}, {32, 0, 4}, {32, 1, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.depth);
        g_depth = c.depth;
        g_args.bitmap = kImages3;
        g_args.useMask = c.useMask;
        g_args.mask = c.useMask ? kMask3 : 0;
        ASSERT_TRUE(Open());
        ASSERT_EQ(g_args.result, 1);
        HIMAGELIST list = reinterpret_cast<HIMAGELIST>(SendMessageA(Tabs(), TCM_GETIMAGELIST, 0, 0));
        ASSERT_TRUE(list);
        EXPECT_EQ(ImageList_GetImageCount(list), 3);
        IMAGEINFO info = {};
        ASSERT_TRUE(ImageList_GetImageInfo(list, 0, &info));
        BITMAP bm = {};
        ASSERT_TRUE(GetObjectA(info.hbmImage, sizeof bm, &bm));
        EXPECT_EQ(bm.bmBitsPixel, c.bits);
        EXPECT_EQ(info.hbmMask != nullptr, c.useMask != 0);
        Close();
        // GetObjectType returns 0 for a deleted handle, showing the list's bitmap was freed when
        // the dialog closed.
        EXPECT_EQ(GetObjectType(info.hbmImage), 0u) << "the list went with the pages";
    }
}

TEST_F(TabPagesTest, TooFewImagesMakeNothingAndKeepNoList) {
    const struct {
        const char* what;
        uint32_t bitmap;
    } cases[] = {{"two images for three pages", kImages2}, {"no bitmap", kNoBitmap}};
    // One opening first, so that what the system makes once per process is not counted.
    g_args.bitmap = kImages3;
    // A warm-up opening before counting, so one-time allocations by the system do not show up as
    // leaks.
    Open();
    Close();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        size_t blocks = QHeapLiveBlocks();
        GuiCounts before = CountGuiObjects();
        ASSERT_GT(before.gdi, 0);
        g_args.bitmap = c.bitmap;
        ASSERT_TRUE(Open());
        EXPECT_EQ(g_args.result, 0);
        TabPageState* state = State();
        ASSERT_TRUE(state);
        // The page count is written before the image check fails, yet no tab or page exists.
        EXPECT_EQ(state->count, 3) << "the count is stored";
        EXPECT_EQ(SendMessageA(Tabs(), TCM_GETITEMCOUNT, 0, 0), 0) << "no tabs";
        EXPECT_EQ(SendMessageA(Tabs(), TCM_GETIMAGELIST, 0, 0), 0) << "no list given to the tabs";
        // Only the tab control remains as a child.
        EXPECT_EQ(ChildCount(dialog_), 1) << "no pages";
        Close();
        GuiCounts after = CountGuiObjects();
        EXPECT_EQ(after.gdi, before.gdi) << "no image list left behind";
        EXPECT_EQ(after.windows, before.windows);
        EXPECT_EQ(QHeapLiveBlocks(), blocks);
    }
}

TEST_F(TabPagesTest, CreateAndDestroyCyclesLeaveNothingBehind) {
    g_args.bitmap = kImages3;
    g_args.useMask = 1;
    g_args.mask = kMask3;
    auto Cycle = [&] {
        ASSERT_TRUE(Open());
        ASSERT_EQ(g_args.result, 1);
        Select(2);
        Select(0);
        TabPagesBroadcast(dialog_, WM_COMMAND, 0, 0);
        Close();
    };
    // The first cycle is the warm-up; only the next four are measured.
    Cycle();
    size_t blocks = QHeapLiveBlocks();
    GuiCounts before = CountGuiObjects();
    ASSERT_GT(before.gdi, 0);
    for (int i = 0; i < 4; ++i) Cycle();
    GuiCounts after = CountGuiObjects();
    EXPECT_EQ(after.gdi, before.gdi);
    EXPECT_EQ(after.windows, before.windows);
    EXPECT_EQ(QHeapLiveBlocks(), blocks);
}

int32_t g_screenWidth = 640, g_screenHeight = 480;
// Reports a fixed 640 by 480 screen whose work area is the whole screen, so the saved position
// does not depend on the real display.
void FakeScreen(int32_t* width, int32_t* height, RECT* work) {
    *width = g_screenWidth;
    *height = g_screenHeight;
    SetRect(work, 0, 0, g_screenWidth, g_screenHeight);
}

TEST_F(TabPagesTest, SavedPositionsNameTheSelectedTab) {
    char folder[MAX_PATH], ini[MAX_PATH];
    GetTempPathA(sizeof folder, folder);
    ASSERT_TRUE(GetTempFileNameA(folder, "tab", 0, ini));
    // Registers client 1 with the temporary profile file that DlgPositionSave writes to.
    ASSERT_EQ(DlgPositionAddClient(1, ini, 1), 1);
    DlgPositionSetScreenSource(FakeScreen);
    ASSERT_TRUE(Open());
    Select(2);
    SetWindowPos(dialog_, nullptr, 64, 48, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_EQ(DlgPositionSave(1, dialog_, 26455), 1);
    char value[64] = {};
    GetPrivateProfileStringA(DLGPOSITION_SECTION, "26455", "", value, sizeof value, ini);
    // The saved entry holds the position 64 and 48, then 2, the tab selected before saving.
    EXPECT_STREQ(value, "64;48;2;Tabbed");
    DlgPositionSetScreenSource(nullptr);
    DlgPositionRemoveClient(1);
    DeleteFileA(ini);
}

}  // namespace
