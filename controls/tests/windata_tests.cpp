/*
 * Tests the per-window data block of controls/windata.h and the saving and restoring of dialog
 * positions. The data block is zero-filled on allocation, found again through the dialog's
 * DWLP_USER slot and counted by QHeapLiveBlocks to show frees leave no block behind. Position
 * tests register a client with an ini file, substitute FakeScreen for the screen size and work
 * area, and compare the dialog's rectangle with what WindowCenterOnParent gives. The fixture
 * initializes the controls library and a fresh temporary ini file for each test and undoes all of
 * it in TearDown.
 */
#include <gtest/gtest.h>

#include <stdio.h>

#include <string>

#include "controls/ctlinit.h"
#include "controls/windata.h"
#include "qheap.h"
#include "window_support.h"

namespace {

// Resource id of the dialog template every test here creates.
const UINT kSmallDialog = 30115;

// Returns TRUE for WM_INITDIALOG and FALSE for everything else, leaving the dialog to its default
// handling.
INT_PTR CALLBACK PlainDialogProc(HWND, UINT message, WPARAM, LPARAM) {
    return message == WM_INITDIALOG ? TRUE : FALSE;
}

HWND MakeDialog(HWND owner) {
    return CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(kSmallDialog), owner, PlainDialogProc, 0);
}

RECT WindowRect(HWND wnd) {
    RECT r;
    GetWindowRect(wnd, &r);
    return r;
}

TEST(WindowData, AllocLockAndFree) {
    HWND dialog = MakeDialog(nullptr);
    ASSERT_TRUE(dialog);
    // Baseline of live heap blocks, so the checks below see only the block this test allocates.
    size_t blocks = QHeapLiveBlocks();
    EXPECT_EQ(WindowDataLock(dialog), nullptr) << "no data yet";
    // Unlock and free on a dialog without data must do nothing, before any block exists.
    WindowDataUnlock(dialog);  // nothing to unlock
    WindowDataFree(dialog);    // nothing to free

    unsigned char* data = static_cast<unsigned char*>(WindowDataAlloc(dialog, 24));
    ASSERT_TRUE(data);
    for (int i = 0; i < 24; ++i) EXPECT_EQ(data[i], 0) << i;
    EXPECT_EQ(WindowDataLock(dialog), data);
    WindowDataUnlock(dialog);
    // Unlock does not release the block; the same pointer comes back until WindowDataFree.
    EXPECT_EQ(WindowDataLock(dialog), data) << "unlocking keeps the block";
    EXPECT_GT(QHeapLiveBlocks(), blocks);

    WindowDataFree(dialog);
    EXPECT_EQ(WindowDataLock(dialog), nullptr);
    // Free also clears the slot, so a later lock finds null instead of the freed pointer.
    EXPECT_EQ(GetWindowLongPtrA(dialog, DWLP_USER), 0);
    WindowDataFree(dialog);  // a second free finds no block
    EXPECT_EQ(QHeapLiveBlocks(), blocks);

    // Out of memory: null, and nothing stored.
    QHeapFailAfter(0, 0);
    // QHeapFailAfter(0, 0) makes the next heap request fail; the failed allocation must leave no
    // pointer behind and no live block, and -1 is passed before carrying on.
    EXPECT_EQ(WindowDataAlloc(dialog, 24), nullptr);
    QHeapFailAfter(-1, 0);
    EXPECT_EQ(WindowDataLock(dialog), nullptr);
    EXPECT_EQ(QHeapLiveBlocks(), blocks);
    DestroyWindow(dialog);

    // A window without a dialog's words keeps nothing and loses nothing.
    HWND parent = MakeTestParent();
    // A plain child window of the test class has no DWLP_USER slot, so allocating there returns
    // null and leaks nothing.
    HWND plain = MakeTestParent(10, 10, parent);
    ASSERT_TRUE(plain);
    EXPECT_EQ(WindowDataAlloc(plain, 8), nullptr);
    EXPECT_EQ(QHeapLiveBlocks(), blocks);
    ReleaseTestParent(parent);
}

// ---- Dialog positions

struct Screen {
    int32_t width, height;
    RECT work;
};
Screen g_screen;

// Stands in for the screen source so tests choose the screen size and work area through g_screen.
void FakeScreen(int32_t* width, int32_t* height, RECT* work) {
    *width = g_screen.width;
    *height = g_screen.height;
    *work = g_screen.work;
}

class DlgPositionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(ControlsInit(), 1);
        owner_ = MakeTestParent(300, 200);
        dialog_ = MakeDialog(owner_);
        ASSERT_TRUE(dialog_);
        char folder[MAX_PATH];
        GetTempPathA(sizeof folder, folder);
        // GetTempFileNameA creates the file to reserve the name; deleting it lets tests tell
        // whether a save wrote the ini file at all.
        ASSERT_TRUE(GetTempFileNameA(folder, "pos", 0, ini_));
        DeleteFileA(ini_);
        DlgPositionSetScreenSource(FakeScreen);
    }
    void TearDown() override {
        DlgPositionSetScreenSource(nullptr);
        // Removing the client here means a test that fails midway does not leave it registered for
        // the next one.
        DlgPositionRemoveClient(kClient);
        DestroyWindow(dialog_);
        DeleteFileA(ini_);
        ReleaseTestParent(owner_);
        ControlsTerm();
    }
    std::string Saved(int id) {
        char value[128] = {};
        GetPrivateProfileStringA(DLGPOSITION_SECTION, std::to_string(id).c_str(), "", value, sizeof value, ini_);
        return value;
    }
    void Write(int id, const char* value) {
        ASSERT_TRUE(WritePrivateProfileStringA(DLGPOSITION_SECTION, std::to_string(id).c_str(), value, ini_));
    }
    void MoveTo(int x, int y) {
        SetWindowPos(dialog_, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // Where centring over the owner puts the dialog.
    POINT Centred() {
        // Measures the centred position with a second dialog of the same template rather than
        // computing it, so expectations follow WindowCenterOnParent.
        HWND probe = MakeDialog(owner_);
        WindowCenterOnParent(probe);
        RECT r = WindowRect(probe);
        DestroyWindow(probe);
        return {r.left, r.top};
    }
    static const intptr_t kClient = 0x5150;
    HWND owner_ = nullptr;
    HWND dialog_ = nullptr;
    char ini_[MAX_PATH] = {};
};

TEST_F(DlgPositionTest, WithoutAClientTheDialogIsCentredAndNothingSaved) {
    g_screen = {1280, 960, {0, 0, 1280, 960}};
    POINT centre = Centred();
    MoveTo(3, 4);
    // No client is registered, so restore returns 0 and centres, and save returns 0 and writes no
    // file.
    EXPECT_EQ(DlgPositionRestore(kClient, dialog_, 14337), 0);
    RECT r = WindowRect(dialog_);
    EXPECT_EQ(r.left, centre.x);
    EXPECT_EQ(r.top, centre.y);
    EXPECT_EQ(DlgPositionSave(kClient, dialog_, 14337), 0);
    EXPECT_EQ(GetFileAttributesA(ini_), INVALID_FILE_ATTRIBUTES) << "no ini file written";

    // A client that leaves restoring off gets the centred dialog too, its saved value unused.
    ASSERT_EQ(DlgPositionAddClient(kClient, ini_, 0), 1);
    Write(14337, "100;80;-1;Uniform Fill");
    MoveTo(3, 4);
    EXPECT_EQ(DlgPositionRestore(kClient, dialog_, 14337), 0);
    EXPECT_EQ(WindowRect(dialog_).left, centre.x);
    // And a removed client saves nothing.
    ASSERT_EQ(DlgPositionRemoveClient(kClient), 1);
    // Removing a client twice returns 0 the second time.
    EXPECT_EQ(DlgPositionRemoveClient(kClient), 0);
    EXPECT_EQ(DlgPositionSave(kClient, dialog_, 14337), 0);
    EXPECT_EQ(Saved(14337), "100;80;-1;Uniform Fill");
}

TEST_F(DlgPositionTest, SavedOnOneScreenRestoredOnAnother) {
    // On the 1280×960 screen, position (200, 100) is stored as "100;50", followed by -1 and the
    // dialog's title; on the 640×480 screen the same entry puts the dialog at (100, 50).
    ASSERT_EQ(DlgPositionAddClient(kClient, ini_, 1), 1);
    g_screen = {1280, 960, {0, 0, 1280, 960}};
    MoveTo(200, 100);
    EXPECT_EQ(DlgPositionSave(kClient, dialog_, 14337), 1);
    EXPECT_EQ(Saved(14337), "100;50;-1;Small dialog");

    g_screen = {640, 480, {0, 0, 640, 480}};
    MoveTo(7, 9);
    EXPECT_EQ(DlgPositionRestore(kClient, dialog_, 14337), 1);
    RECT r = WindowRect(dialog_);
    EXPECT_EQ(r.left, 100);
    EXPECT_EQ(r.top, 50);

    // The title is kept to 39 characters; a second client keeps its own file.
    SetWindowTextA(dialog_, "A title that runs on well past forty characters");
    EXPECT_EQ(DlgPositionSave(kClient, dialog_, 14336), 1);
    EXPECT_EQ(Saved(14336), "100;50;-1;A title that runs on well past forty ch");
    // Adding the client again replaces its file.
    char other[MAX_PATH];
    snprintf(other, sizeof other, "%s.other", ini_);
    // Adding a registered client again points its saves at the new file, so the original ini has
    // no entry for 14300.
    ASSERT_EQ(DlgPositionAddClient(kClient, other, 1), 1);
    EXPECT_EQ(DlgPositionSave(kClient, dialog_, 14300), 1);
    EXPECT_EQ(Saved(14300), "") << "written to the other file";
    DeleteFileA(other);
}

TEST_F(DlgPositionTest, DamagedEntriesKeepTheDialogInsideTheWorkArea) {
    ASSERT_EQ(DlgPositionAddClient(kClient, ini_, 1), 1);
    // The work area runs from (0, 20) to (600, 460). The dialog is asserted smaller than 300×200
    // so that a clamped position always fits inside it.
    g_screen = {640, 480, {0, 20, 600, 460}};
    RECT size = WindowRect(dialog_);
    const int w = size.right - size.left, h = size.bottom - size.top;
    ASSERT_LT(w, 300);
    ASSERT_LT(h, 200);
    POINT centre = Centred();
    // Entries too far right or down are pulled back so the dialog ends at the work area's edge,
    // and ones too far left or up start at its corner, including the int limits and an oversized
    // first number. Spaces around numbers are accepted. Text without two numbers is not restored,
    // returns 0, and the dialog is centred.
    const struct {
        const char* value;
        int restored;
        int x, y;
    } cases[] = {
        {"100;50;-1;Fine", 1, 100, 50},
        {"5000;100;-1;Far right", 1, 600 - w, 100},
        {"-400;-300;-1;Above and left", 1, 0, 20},
        {"2147483647;2147483647;-1;Largest", 1, 600 - w, 460 - h},
        {"-2147483648;5;-1;Smallest", 1, 0, 20},
        {"99999999999999;300", 1, 600 - w, 300 > 460 - h ? 460 - h : 300},
        {"590;450;2;Corner", 1, 600 - w, 460 - h},
        {" 12 ; 34 ;", 1, 12, 34},
        {"abc;def", 0, centre.x, centre.y},
        {"100", 0, centre.x, centre.y},
        {";;;", 0, centre.x, centre.y},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        Write(14337, c.value);
        // Moves the dialog well off the screen first, so a restore that did not move it would fail
        // the checks.
        MoveTo(-5000, -5000);
        EXPECT_EQ(DlgPositionRestore(kClient, dialog_, 14337), c.restored);
        RECT r = WindowRect(dialog_);
        EXPECT_EQ(r.left, c.x);
        EXPECT_EQ(r.top, c.y);
        EXPECT_EQ(r.right - r.left, w) << "size kept";
    }
}

}  // namespace
