/*
 * Exercises the help helpers with the viewer swapped for RecordHelp, which logs each call and
 * returns g_viewerAnswer. SetUp installs the recorder and creates a small dialog at a known place;
 * TearDown destroys the dialog and removes the viewer. The tests load help tables from resources,
 * send What's This and context-menu help, and show a topic. They also copy the application's help
 * file path into a bounded buffer and track a popup menu driven by posted keys.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "controls/help.h"
#include "platform/mfc/mfcapp.h"
#include "window_support.h"

namespace {

// Resource ids in this executable: a dialog template, an id that has a help table and an id that
// has none.
const UINT kSmallDialog = 30115;
const uint32_t kTable = 20513, kMissingTable = 20599;

struct HelpCall {
    HWND window;
    std::string file;
    UINT command;
    ULONG_PTR data;
};
// Every viewer call, in order. SetUp and each checked step clear it first.
std::vector<HelpCall> g_calls;
BOOL g_viewerAnswer = TRUE;

BOOL RecordHelp(HWND window, const char* file, UINT command, ULONG_PTR data) {
    // A null file is stored as an empty string, because std::string cannot be built from a null
    // pointer.
    g_calls.push_back({window, file ? file : "", command, data});
    return g_viewerAnswer;
}

INT_PTR CALLBACK PlainDialogProc(HWND, UINT message, WPARAM, LPARAM) {
    return message == WM_INITDIALOG ? TRUE : FALSE;
}

class HelpTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_calls.clear();
        g_viewerAnswer = TRUE;
        HelpSetViewer(RecordHelp);
        dialog_ = CreateDialogParamA(Exe(), MAKEINTRESOURCEA(kSmallDialog), nullptr, PlainDialogProc, 0);
        ASSERT_TRUE(dialog_);
        // Moves the dialog to a known position without resizing or activating it, so the client
        // points below turn into predictable screen coordinates.
        SetWindowPos(dialog_, nullptr, 50, 60, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    void TearDown() override {
        DestroyWindow(dialog_);
        HelpSetViewer(nullptr);
    }
    static HINSTANCE Exe() { return GetModuleHandleA(nullptr); }
    // The four words a table handed to the viewer starts with.
    static std::vector<uint32_t> TableWords(ULONG_PTR data) {
        const uint32_t* t = reinterpret_cast<const uint32_t*>(data);
        return std::vector<uint32_t>(t, t + 4);
    }
    HWND dialog_ = nullptr;
};

TEST_F(HelpTest, TablesComeFromResourcesOfTheirType) {
    const uint32_t* table = HelpTableLoad(Exe(), kTable);
    ASSERT_TRUE(table);
    // The first word, 105, equals the control id that the What's This test asks about.
    EXPECT_EQ(table[0], 105u);
    EXPECT_EQ(table[1], 1342177281u);
    EXPECT_EQ(table[2], 0u);
    EXPECT_EQ(table[3], 0u);
    EXPECT_EQ(HelpTableLoad(Exe(), kMissingTable), nullptr);
    // Id 30120 exists as a bitmap, and a resource of another type is not taken as a help table.
    EXPECT_EQ(HelpTableLoad(Exe(), 30120), nullptr) << "a bitmap of that id is not a help table";
}

TEST_F(HelpTest, WhatsThisNamesTheItemOfTheRequest) {
    HWND item = GetDlgItem(dialog_, 105);
    ASSERT_TRUE(item);
    HELPINFO info = {};
    info.cbSize = sizeof info;
    info.iContextType = HELPINFO_WINDOW;
    info.iCtrlId = 105;
    info.hItemHandle = item;
    // The viewer gets the item's own handle from the HELPINFO, the file unchanged, HELP_WM_HELP
    // and a pointer to the loaded table.
    EXPECT_EQ(HelpWhatsThis(Exe(), "C:\\help\\suite.hlp", 0, &info, kTable), 1);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].window, item);
    EXPECT_EQ(g_calls[0].file, "C:\\help\\suite.hlp");
    EXPECT_EQ(g_calls[0].command, static_cast<UINT>(HELP_WM_HELP));
    EXPECT_EQ(TableWords(g_calls[0].data), (std::vector<uint32_t>{105, 1342177281, 0, 0}));

    // Without a table nothing is shown and the request still counts as handled.
    g_calls.clear();
    EXPECT_EQ(HelpWhatsThis(Exe(), "C:\\help\\suite.hlp", 0, &info, kMissingTable), 1);
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(HelpTest, ContextMenuHelpOnlyInsideTheClientArea) {
    RECT client;
    GetClientRect(dialog_, &client);
    POINT inside = {client.right / 2, client.bottom / 2};
    ClientToScreen(dialog_, &inside);
    RECT frame;
    GetWindowRect(dialog_, &frame);
    // 20 pixels in from the frame's left and just below its sizing border, which puts the point on
    // the caption above the client area, as the assert checks.
    POINT caption = {frame.left + 20, frame.top + GetSystemMetrics(SM_CYFRAME) + 2};
    ASSERT_LT(caption.y, inside.y - client.bottom / 2) << "the point lies above the client area";
    // Packs the point the way WM_CONTEXTMENU's lParam does, with each coordinate cut to 16 bits.
    // So (-1, -1) gives the all-ones value that a keyboard request sends.
    auto Packed = [](int x, int y) { return MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)); };
    // Only a point inside the client area returns 1. With no table it still returns 1 but calls no
    // viewer. The caption, the keyboard form and a point right of the dialog all return 0.
    const struct {
        const char* what;
        LPARAM point;
        uint32_t table;
        int result;
        bool helped;
    } cases[] = {
        {"inside", Packed(inside.x, inside.y), kTable, 1, true},
        {"inside, no table", Packed(inside.x, inside.y), kMissingTable, 1, false},
        {"on the caption", Packed(caption.x, caption.y), kTable, 0, false},
        {"from the keyboard", Packed(-1, -1), kTable, 0, false},
        {"right of the dialog", Packed(frame.right + 5, inside.y), kTable, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g_calls.clear();
        // The viewer gets the dialog itself, not the child under the point.
        EXPECT_EQ(HelpContextMenu(Exe(), "suite.hlp", dialog_, c.point, c.table), c.result);
        ASSERT_EQ(g_calls.size(), c.helped ? 1u : 0u);
        if (c.helped) {
            EXPECT_EQ(g_calls[0].window, dialog_);
            EXPECT_EQ(g_calls[0].file, "suite.hlp");
            EXPECT_EQ(g_calls[0].command, static_cast<UINT>(HELP_CONTEXTMENU));
            EXPECT_EQ(TableWords(g_calls[0].data), (std::vector<uint32_t>{105, 1342177281, 0, 0}));
        }
    }

    // The packed coordinates are signed: a dialog left of the screen's origin still gets help.
    SetWindowPos(dialog_, nullptr, -frame.right + frame.left + 40, 60, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // The dialog's left edge now sits at 40 minus its width, so its right edge is at screen x 40;
    // a frame 300 wide, for example, starts at -260. One client pixel in lies left of 0, and
    // Packed stores that x as a 16-bit word with its top bit set.
    POINT left = {1, client.bottom / 2};
    ClientToScreen(dialog_, &left);
    ASSERT_LT(left.x, 0);
    g_calls.clear();
    EXPECT_EQ(HelpContextMenu(Exe(), "suite.hlp", dialog_, Packed(left.x, left.y), kTable), 1);
    EXPECT_EQ(g_calls.size(), 1u);
}

TEST_F(HelpTest, TopicsGiveTheViewersAnswer) {
    // The viewer's answer passes straight through as the result, whether TRUE or FALSE.
    for (BOOL answer : {TRUE, FALSE}) {
        g_calls.clear();
        g_viewerAnswer = answer;
        EXPECT_EQ(HelpShowTopic("suite.hlp", dialog_, 26460), answer);
        ASSERT_EQ(g_calls.size(), 1u);
        EXPECT_EQ(g_calls[0].window, dialog_);
        EXPECT_EQ(g_calls[0].command, static_cast<UINT>(HELP_CONTEXT));
        // The topic id travels to the viewer as the data word.
        EXPECT_EQ(g_calls[0].data, 26460u);
    }
}

TEST_F(HelpTest, HelpFilePathIsTheApplicationsAndCopiesAtMostTheRoomGiven) {
    // Seven 'x' and a terminator, so a cleared string shows.
    char out[8] = "xxxxxxx";
    // With no CWinApp object the call returns 0 but still empties the buffer.
    EXPECT_EQ(AppGetHelpFile(out, sizeof out), 0) << "no application object";
    EXPECT_STREQ(out, "");
    CWinApp app;
    app.SetHelpFilePath("C:\\Suite\\help.hlp");  // 17 characters
    // Capacity counts the terminator. The call copies at most capacity - 1 characters, ends them
    // with a NUL and returns how many it copied; capacity 5, for example, gives "C:\S" and 4. A
    // capacity of 0 or less writes nothing.
    const struct {
        int capacity;
        int length;
        const char* text;  // null: untouched
    } cases[] = {
        {0, 0, nullptr}, {-3, 0, nullptr}, {1, 0, ""}, {5, 4, "C:\\S"}, {17, 16, "C:\\Suite\\help.hl"},
        {18, 17, "C:\\Suite\\help.hlp"}, {64, 17, "C:\\Suite\\help.hlp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.capacity);
        // Eight guard bytes before the buffer and all bytes after it are '#', so any write outside
        // the given room shows up.
        char guarded[80];
        memset(guarded, '#', sizeof guarded);
        char* buffer = guarded + 8;  // room before and after the buffer shows stray writes
        EXPECT_EQ(AppGetHelpFile(buffer, c.capacity), c.length);
        for (int i = 0; i < 8; ++i) EXPECT_EQ(guarded[i], '#') << "before the buffer, byte " << i;
        if (c.text) {
            EXPECT_STREQ(buffer, c.text);
        } else {
            EXPECT_EQ(buffer[0], '#');
        }
        // Bytes from the capacity on must stay '#'. For capacity 18 that is bytes 18 to 63; for 64
        // nothing is left to check.
        int used = c.capacity > 0 ? c.capacity : 0;
        for (int i = used; i < 64; ++i) EXPECT_EQ(buffer[i], '#') << "after the room, byte " << i;
    }
    // A null buffer returns 0 whatever the capacity.
    EXPECT_EQ(AppGetHelpFile(nullptr, 10), 0);
    // The application's path as it is now.
    app.SetHelpFilePath("D:\\x.hlp");
    // The 8-character path leaves room for 7 characters and the terminator: "D:\x.hl", count 7.
    EXPECT_EQ(AppGetHelpFile(out, sizeof out), 7);
    EXPECT_STREQ(out, "D:\\x.hl");
    // With no path set the result is 0 and an empty string, the same as with no application.
    app.SetHelpFilePath(nullptr);
    memcpy(out, "xxxxxxx", sizeof out);
    EXPECT_EQ(AppGetHelpFile(out, sizeof out), 0);
    EXPECT_STREQ(out, "");
}

TEST(PopupMenu, TracksWithTheArgumentsGiven) {
    HWND owner = MakeTestParent();
    HMENU menu = CreatePopupMenu();
    AppendMenuA(menu, MF_STRING, 501, "One");
    AppendMenuA(menu, MF_STRING, 502, "Two");
    RECT at;
    GetWindowRect(owner, &at);
    // Posts the keys to the owner before tracking starts, so the menu's own loop reads them. The
    // given number of down-arrow presses reaches the item at that position, and Return chooses it.
    auto Choose = [&](int downs) {
        for (int i = 0; i < downs; ++i) PostMessageA(owner, WM_KEYDOWN, VK_DOWN, 0);
        PostMessageA(owner, WM_KEYDOWN, VK_RETURN, 0);
    };
    // With TPM_RETURNCMD the chosen command is the result.
    Choose(2);
    EXPECT_EQ(PopupMenuTrack(menu, TPM_RETURNCMD | TPM_NONOTIFY, at.left + 20, at.top + 20, 0, owner, nullptr), 502);
    // With TPM_NONOTIFY and TPM_RETURNCMD, no command reaches the owner even after the queue is
    // pumped.
    PumpMessages();
    EXPECT_TRUE(TheParentLog().commands.empty());
    // Without it, the command goes to the owner window.
    Choose(1);
    // Without TPM_RETURNCMD the result is only nonzero. The chosen id, 501, reaches the owner as a
    // command once the queue is pumped.
    EXPECT_NE(PopupMenuTrack(menu, 0, at.left + 20, at.top + 20, 0, owner, nullptr), 0);
    PumpMessages();
    ASSERT_EQ(TheParentLog().commands.size(), 1u);
    EXPECT_EQ(TheParentLog().commands[0].id, 501);
    // Escape closes it without a command.
    PostMessageA(owner, WM_KEYDOWN, VK_ESCAPE, 0);
    // Only Escape is pressed, so nothing is chosen and the result is 0.
    EXPECT_EQ(PopupMenuTrack(menu, TPM_RETURNCMD, at.left + 20, at.top + 20, 0, owner, nullptr), 0);
    DestroyMenu(menu);
    ReleaseTestParent(owner);
}

}  // namespace
