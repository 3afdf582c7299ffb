// Ornavel's dialog opened by the driver's parameters selector over a host with a real picture and
// driven by messages: its controls, OK and Cancel, the symmetry picker, Reset, the source choices
// (a file that is gone, a file larger than the filter area, one too small), the feather lowered
// near the picture's edge, the outline and result dragged with the mouse, Save Tile, and
// screenshots of the three dialogs.
#include <gtest/gtest.h>

#include <windows.h>

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "bmp_builder.h"
#include "controls/ctlinit.h"
#include "controls/slider.h"
#include "dialog_driver.h"
#include "filters/driver.h"
#include "filters/fltdlg.h"
#include "filters/ornavelrun.h"
#include "filters/ornoutline.h"
#include "filters/ornvdlg.h"
#include "filters/tilefile.h"
#include "gfx/core/image.h"
#include "test_env.h"
#include "test_host.h"

namespace {

// The file dialogs' seam: answers with a chosen path, or cancels.
std::string g_answer;
// When g_choose is false, AnswerDialog returns FALSE, the way a cancelled file dialog does.
bool g_choose = true;
// SetUp installs AnswerDialog for both file dialogs. It copies g_answer into the caller's buffer,
// cut to nMaxFile by snprintf.
BOOL WINAPI AnswerDialog(OPENFILENAMEA* request) {
    if (!g_choose) return FALSE;
    snprintf(request->lpstrFile, request->nMaxFile, "%s", g_answer.c_str());
    return TRUE;
}

// The Control key through the controls library's key-state seam.
bool g_controlDown = false;
SHORT KeyState(int key) {
    // The high bit 0x8000 is the one GetKeyState sets for a pressed key; every other key reads as
    // up.
    if (key == VK_CONTROL && g_controlDown) return SHORT(0x8000);
    return 0;
}

std::string Folder() {
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder = path;
    // The result keeps the trailing backslash, so a file name can be appended to it directly; the
    // test files sit next to the executable.
    return folder.substr(0, folder.find_last_of('\\') + 1);
}

// A 24-bit file of flat blocks of colour, width x height.
std::string WriteSource(const char* name, int width, int height) {
    BmpSpec s;
    s.width = width;
    s.height = height;
    s.bits = 24;
    // Rows are padded to StoredRowBytes, so each pixel is addressed through rowBytes and not
    // through width * 3.
    const int rowBytes = StoredRowBytes(width, 24);
    s.rows.assign(size_t(rowBytes) * height, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int k = 0; k < 3; ++k) s.rows[size_t(y) * rowBytes + x * 3 + k] = uint8_t(((x / 8) * 40 + (y / 8) * 70 + k * 50) & 255);
    const std::string path = Folder() + name;
    EXPECT_TRUE(WriteBytes(path, BuildBmp(s)));
    return path;
}

void Mouse(HWND window, UINT message, int x, int y, WPARAM keys = 0) {
    // SendMessageA runs the handler before returning, so a test can check the block right after
    // each mouse call.
    SendMessageA(window, message, keys, MAKELPARAM(x, y));
}

// A drag from (x, y) by (dx, dy) in steps of at most 4 pixels.
void Drag(HWND window, int x, int y, int dx, int dy) {
    Mouse(window, WM_LBUTTONDOWN, x, y, MK_LBUTTON);
    // Steps are at most 4 pixels: (-400, 0) gives 100 moves and (6, 3) gives one. The last move
    // always lands exactly on (x + dx, y + dy).
    const int steps = std::max(1, std::max(abs(dx), abs(dy)) / 4);
    for (int i = 1; i <= steps; ++i) Mouse(window, WM_MOUSEMOVE, x + dx * i / steps, y + dy * i / steps, MK_LBUTTON);
    // The release carries no MK_LBUTTON, as a real button-up does.
    Mouse(window, WM_LBUTTONUP, x + dx, y + dy);
}

struct OrnavelDialogs : ::testing::Test {
    PictureHost p{160, 120, 3};
    void SetUp() override {
        // Clearing the recorded message boxes means each test counts only the boxes it caused
        // itself.
        ShownBoxes().clear();
        TileFileSetDialogs(AnswerDialog, AnswerDialog);
        ControlsSetKeyStateSource(KeyState);
        g_controlDown = false;
        g_choose = true;
    }
    // TearDown removes both seams, so tests outside this fixture see the default file dialogs and
    // key state.
    void TearDown() override {
        TileFileSetDialogs(nullptr, nullptr);
        ControlsSetKeyStateSource(nullptr);
    }
    // Block reads the parameters from the host record; before the parameters selector or MakeBlock
    // runs, it may find nothing.
    OrnavelParams* Block() { return OrnavelParamsOf(&p.host.rec); }
    CallRecord* Call() { return reinterpret_cast<CallRecord*>(p.host.data); }
    // Makes the block (selector 2) so that a test can set it before the dialog opens.
    OrnavelParams* MakeBlock() {
        EXPECT_EQ(FilterEnsureBlock(&p.host.rec, kFilterOrnavel), 0);
        return Block();
    }
    int Open(std::vector<Step> steps) {
        // The steps handle, in order, each dialog that the parameters selector opens. The selector
        // returns 0 after OK and 1 after Cancel, as the tests show.
        return RunWithSteps(std::move(steps), [&] { return int(p.host.Call(filterSelectorParameters, kFilterOrnavel)); });
    }
};

// Chooses a list entry and posts the change (for a choice that opens a dialog of its own).
void ChooseLater(HWND d, int list, const char* text) {
    // A start index of -1 makes CB_FINDSTRINGEXACT search the whole list.
    const LRESULT at = SendDlgItemMessageA(d, list, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(text));
    ASSERT_NE(at, CB_ERR) << text;
    SendDlgItemMessageA(d, list, CB_SETCURSEL, WPARAM(at), 0);
    // The change is posted rather than sent, so this step returns first and the dialog that the
    // choice opens reaches the next step.
    PostMessageA(d, WM_COMMAND, MAKEWPARAM(list, CBN_SELCHANGE), LPARAM(GetDlgItem(d, list)));
}

int SliderOf(HWND d, int id) { return int(SliderGetValue(d, id)); }

// The centre of the outline in the source preview's client coordinates.
POINT OutlineCentre(const OrnavelParams* b) {
    const OrnavelRect r = OutlineBounds(b->outline, b->pointCount);
    // The halves are integer divisions of the bounds in the source preview's client coordinates,
    // so they can be passed straight to Drag.
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

}  // namespace

TEST_F(OrnavelDialogs, OpensWithItsControlsAndOkKeepsTheOutlinesGeometry) {
    std::string sizeText;
    int32_t runWidth = 0, runHeight = 0;
    const int result = Open({[&](HWND d) {
        EXPECT_EQ(Caption(d), "Ornavel");
        EXPECT_EQ(ListItems(d, kIdOrnSource), (std::vector<std::string>{"Original Image", "New Image..."}));
        EXPECT_EQ(Selected(d, kIdOrnSource), "Original Image");
        EXPECT_EQ(ListItems(d, kIdOrnMode),
                  (std::vector<std::string>{"Normal", "Darken", "Lighten", "Hue", "Saturation", "Color", "Luminosity",
                                            "Multiply", "Screen"}));
        EXPECT_EQ(Selected(d, kIdOrnMode), "Normal");
        EXPECT_EQ(SliderOf(d, kIdOrnFeather), 0);
        EXPECT_EQ(SliderOf(d, kIdOrnOpacity), 100);
        EXPECT_EQ(IsDlgButtonChecked(d, kIdOrnShowFeather), UINT(BST_CHECKED));
        EXPECT_EQ(IsDlgButtonChecked(d, kIdOrnContinuous), UINT(BST_UNCHECKED));
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d, kIdOrnSaveTile)));
        // The default square, type 8, with its handle; the size text is the run's tile size.
        const OrnavelParams* b = Block();
        EXPECT_EQ(b->symmetryType, 8u);
        EXPECT_EQ(b->pointCount, 5u);
        EXPECT_EQ(b->handles[0], 2);
        const OrnavelRect o = OutlineBounds(b->outline, b->pointCount);
        EXPECT_GE(o.left, b->previewRect.left);
        EXPECT_LE(o.right, b->previewRect.right);
        sizeText = ItemText(d, kIdOrnTileSize);
        // The run's tile size is taken from a copy, so converting the outline does not touch the
        // block the dialog is still using.
        OrnavelParams copy = *b;
        OrnavelOutlineToGeometry(&copy, Call(), 0);
        OrnavelTileSizeOf(&copy, 160, 120, &runWidth, &runHeight);
        // Screen is the ninth entry and Normal the first, so the block's blendMode is the entry's
        // position counted from 1; the check after OK expects 9.
        Choose(d, kIdOrnMode, "Screen");
        Post(d, IDOK);
    }});
    EXPECT_EQ(result, 0);
    const OrnavelParams* b = Block();
    EXPECT_EQ(b->blendMode, 9);
    EXPECT_EQ(b->applied, 1u);
    EXPECT_EQ(sizeText, std::to_string(runWidth) + " x " + std::to_string(runHeight));
    EXPECT_GT(runWidth, 0);
    // The fractions describe the square in the middle of the picture, as the run reads them.
    EXPECT_NEAR((b->areaFractions[1] + b->areaFractions[3]) / 2, 0.5, 0.03);
    EXPECT_NEAR((b->areaFractions[0] + b->areaFractions[2]) / 2, 0.5, 0.03);
    EXPECT_NEAR((b->areaFractions[2] - b->areaFractions[0]) * 120, 40, 2);
    // The run takes the dialog's block.
    EXPECT_EQ(p.host.Run(kFilterOrnavel), 0);
}

TEST_F(OrnavelDialogs, CancelAfterAPickerChoiceAndADragLeavesTheBlockAsItWas) {
    // A block the host keeps from an earlier OK.
    ASSERT_EQ(Open({[&](HWND d) { Post(d, IDOK); }}), 0);
    ASSERT_NE(Block(), nullptr);
    const OrnavelParams before = *Block();
    const int result = Open({
        [&](HWND d) { Post(d, kIdOrnSymmetry); },
        [&](HWND picker) {
            EXPECT_EQ(Caption(picker), "Symmetry");
            // Cell ids run from kIdOrnFirstCell in type order, so +2 is type 3; the default type 8
            // shows as +7 below.
            HWND cell = GetDlgItem(picker, kIdOrnFirstCell + 2);  // type 3
            Mouse(cell, WM_LBUTTONDOWN, 5, 5, MK_LBUTTON);
            Mouse(cell, WM_LBUTTONUP, 5, 5);
            Post(picker, IDOK);
        },
        [&](HWND d) {
            EXPECT_EQ(Block()->symmetryType, 3u);
            HWND source = GetDlgItem(d, kIdOrnSourcePreview);
            const POINT c = OutlineCentre(Block());
            const OrnavelRect was = OutlineBounds(Block()->outline, Block()->pointCount);
            // A drag of (6, 3) is a single step, and the outline moves by exactly that amount.
            Drag(source, c.x, c.y, 6, 3);
            const OrnavelRect now = OutlineBounds(Block()->outline, Block()->pointCount);
            EXPECT_EQ(now.left, was.left + 6);
            EXPECT_EQ(now.top, was.top + 3);
            Post(d, IDCANCEL);
        },
    });
    EXPECT_EQ(result, 1);
    // The block is compared byte for byte, so Cancel must restore every byte, not only the fields
    // the dialog changed.
    EXPECT_EQ(memcmp(&before, Block(), sizeof before), 0);
}

TEST_F(OrnavelDialogs, PickerDoubleClickChoosesAndDraggingAcrossCellsSelects) {
    const int result = Open({
        [&](HWND d) { Post(d, kIdOrnSymmetry); },
        [&](HWND picker) {
            // The block's type is the selected cell; a press and a drag over other cells moves it.
            LRESULT selected = 0;
            // kMsgOrnCellSelected writes the selected cell's id through the pointer in lParam.
            SendMessageA(picker, kMsgOrnCellSelected, 0, LPARAM(&selected));
            EXPECT_EQ(selected, kIdOrnFirstCell + 7);
            HWND first = GetDlgItem(picker, kIdOrnFirstCell);
            HWND second = GetDlgItem(picker, kIdOrnFirstCell + 1);
            RECT r;
            GetWindowRect(second, &r);
            POINT over = {r.left + 3, r.top + 3};
            // The moves are sent to the first cell, so the point inside the second cell is turned
            // into the first cell's client coordinates.
            ScreenToClient(first, &over);
            Mouse(first, WM_LBUTTONDOWN, 2, 2, MK_LBUTTON);
            SendMessageA(picker, kMsgOrnCellSelected, 0, LPARAM(&selected));
            EXPECT_EQ(selected, kIdOrnFirstCell);
            Mouse(first, WM_MOUSEMOVE, over.x, over.y, MK_LBUTTON);
            Mouse(first, WM_LBUTTONUP, over.x, over.y);
            SendMessageA(picker, kMsgOrnCellSelected, 0, LPARAM(&selected));
            EXPECT_EQ(selected, kIdOrnFirstCell + 1);
            // A double click on type 14 (its first press selects it) closes the picker with it.
            HWND cell = GetDlgItem(picker, kIdOrnFirstCell + 13);
            Mouse(cell, WM_LBUTTONDOWN, 4, 4, MK_LBUTTON);
            Mouse(cell, WM_LBUTTONUP, 4, 4);
            // This is the sequence Windows gives for a double click: down, up, double-click, up.
            Mouse(cell, WM_LBUTTONDBLCLK, 4, 4, MK_LBUTTON);
            Mouse(cell, WM_LBUTTONUP, 4, 4);
        },
        [&](HWND d) {
            EXPECT_EQ(Caption(d), "Ornavel");
            EXPECT_EQ(Block()->symmetryType, 14u);
            // Type 14 has no feather: the feather controls are disabled.
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, kIdOrnFeather)));
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, kIdOrnShowFeather)));
            // Type 14 is a triangle, so its outline has three corners plus the closing point.
            EXPECT_EQ(Block()->pointCount, 4u);
            Post(d, IDOK);
        },
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Block()->symmetryType, 14u);
}

TEST_F(OrnavelDialogs, ResetRestoresTheDefaults) {
    const int result = Open({[&](HWND d) {
        Choose(d, kIdOrnMode, "Multiply");
        SliderSetValue(d, kIdOrnOpacity, 40);
        Send(d, kIdOrnOpacity);
        SliderSetValue(d, kIdOrnFeather, 30);
        Send(d, kIdOrnFeather);
        Block()->symmetryType = 5;
        // Setting the type directly and then sending kMsgOrnSymmetry makes the dialog rebuild the
        // outline for it, as a picker choice would.
        SendMessageA(GetDlgItem(d, kIdOrnSourcePreview), kMsgOrnSymmetry, 0, 0);
        EXPECT_EQ(Block()->opacity, 40u);
        // Multiply is the eighth mode entry, so blendMode is 8.
        EXPECT_EQ(Block()->blendMode, 8);
        EXPECT_EQ(Block()->featherPercent, 30u);
        // The reset is sent synchronously, so the checks that follow see the defaults it restored.
        Send(d, kIdOrnReset);
        EXPECT_EQ(Selected(d, kIdOrnMode), "Normal");
        EXPECT_EQ(SliderOf(d, kIdOrnOpacity), 100);
        EXPECT_EQ(SliderOf(d, kIdOrnFeather), 0);
        EXPECT_EQ(Selected(d, kIdOrnSource), "Original Image");
        EXPECT_EQ(Block()->symmetryType, 8u);
        EXPECT_EQ(Block()->opacity, 100u);
        EXPECT_EQ(Block()->blendMode, 1);
        EXPECT_EQ(Block()->featherPercent, 0u);
        Post(d, IDOK);
    }});
    EXPECT_EQ(result, 0);
}

TEST_F(OrnavelDialogs, AMissingSourceFileIsAskedForAndTheImageItselfIsUsed) {
    OrnavelParams* b = MakeBlock();
    b->sourceKind = kOrnavelSourceFile;
    const std::string path = Folder() + "gone.bmp";
    // Deleting the file first makes sure it is missing even if an earlier run left it behind.
    DeleteFileA(path.c_str());
    snprintf(b->sourcePath, sizeof b->sourcePath, "%s", path.c_str());
    const int result = Open({[&](HWND d) {
        EXPECT_EQ(Selected(d, kIdOrnSource), "Original Image");
        EXPECT_EQ(Block()->sourceKind, kOrnavelSourceImage);
        Post(d, IDOK);
    }});
    EXPECT_EQ(result, 0);
    // The message box is recorded, not shown. The test reads its text, caption and style, and the
    // dialog then opens with the image itself as the source.
    ASSERT_GE(ShownBoxes().size(), 1u);
    EXPECT_EQ(ShownBoxes()[0].text, "Would you like to reload " + path);
    EXPECT_EQ(ShownBoxes()[0].caption, "Ornavel");
    EXPECT_EQ(ShownBoxes()[0].type, unsigned(MB_YESNO | MB_ICONQUESTION | MB_TASKMODAL));
}

TEST_F(OrnavelDialogs, ALargerFileIsCentredOnTheAreaAndItsAreaChosen) {
    // The filter area is 150 x 100 and the file 300 x 200.
    p.host.SetFilterRect(0, 0, 150, 100);
    g_answer = WriteSource("ornavel-large.bmp", 300, 200);
    const int result = Open({
        [&](HWND d) { ChooseLater(d, kIdOrnSource, "New Image..."); },
        [&](HWND area) {
            EXPECT_EQ(Caption(area), "Select an Area");
            const OrnavelRect& a = Block()->sourceArea;
            // The area is centred: (300 - 150) / 2 = 75 and (200 - 100) / 2 = 50, with the area's
            // size kept, giving right 225 and bottom 150.
            EXPECT_EQ(a.left, 75);
            EXPECT_EQ(a.top, 50);
            EXPECT_EQ(a.right, 225);
            EXPECT_EQ(a.bottom, 150);
            // Dragging the view's rectangle moves the area, keeping its size.
            HWND view = GetDlgItem(area, kIdOrnAreaView);
            RECT c;
            GetClientRect(view, &c);
            // A drag of (-200, -200) goes past the file's top-left corner. The area stops at (0,
            // 0) and keeps its 150 x 100 size, as the next step checks.
            Drag(view, c.right / 2, c.bottom / 2, -200, -200);
            Post(area, IDOK);
        },
        [&](HWND d) {
            EXPECT_EQ(ListItems(d, kIdOrnSource),
                      (std::vector<std::string>{"Original Image", "New Image...", "Select Source Area..."}));
            EXPECT_EQ(Selected(d, kIdOrnSource), "New Image...");
            const OrnavelParams* b = Block();
            EXPECT_EQ(b->sourceKind, kOrnavelSourceFile);
            EXPECT_EQ(b->sourceArea.left, 0);
            EXPECT_EQ(b->sourceArea.top, 0);
            EXPECT_EQ(b->sourceArea.right, 150);
            EXPECT_EQ(b->sourceArea.bottom, 100);
            EXPECT_EQ(std::string(b->sourcePath), g_answer);
            // The preview shows the area: its scale refers to the area's size.
            EXPECT_NEAR(b->previewScale[0], double(b->previewRect.right - b->previewRect.left) / 150, 1e-9);
            Post(d, IDOK);
        },
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(p.host.Run(kFilterOrnavel), 0);
}

TEST_F(OrnavelDialogs, ASixHundredFileOnAThreeHundredAreaIsRecentredAndCancellingFallsBack) {
    PictureHost big(300, 200, 3);
    big.host.SetFilterRect(0, 0, 300, 200);
    g_answer = WriteSource("ornavel-600.bmp", 600, 400);
    const int result = RunWithSteps(
        {
            [&](HWND d) { ChooseLater(d, kIdOrnSource, "New Image..."); },
            [&](HWND area) {
                const OrnavelRect& a = OrnavelParamsOf(&big.host.rec)->sourceArea;
                // Centring 300 x 200 in 600 x 400 gives (600 - 300) / 2 = 150 and (400 - 200) / 2
                // = 100.
                EXPECT_EQ(a.left, 150);
                EXPECT_EQ(a.top, 100);
                EXPECT_EQ(a.right, 450);
                EXPECT_EQ(a.bottom, 300);
                // Cancelling the area dialog drops the file; the next step checks the fallback to
                // the original image.
                Post(area, IDCANCEL);
            },
            [&](HWND d) {
                // Cancelled: back to the image itself.
                EXPECT_EQ(Selected(d, kIdOrnSource), "Original Image");
                EXPECT_EQ(OrnavelParamsOf(&big.host.rec)->sourceKind, kOrnavelSourceImage);
                Post(d, IDCANCEL);
            },
        },
        [&] { return int(big.host.Call(filterSelectorParameters, kFilterOrnavel)); });
    EXPECT_EQ(result, 1);
}

TEST_F(OrnavelDialogs, ASourceFileTooSmallForACellIsRefused) {
    g_answer = WriteSource("ornavel-tiny.bmp", 12, 40);
    const int result = Open({[&](HWND d) {
        // Choose acts within this step, so the error box is already recorded when the checks after
        // it run.
        Choose(d, kIdOrnSource, "New Image...");
        EXPECT_EQ(Selected(d, kIdOrnSource), "Original Image");
        EXPECT_EQ(Block()->sourceKind, kOrnavelSourceImage);
        Post(d, IDOK);
    }});
    EXPECT_EQ(result, 0);
    ASSERT_EQ(ShownBoxes().size(), 1u);
    EXPECT_EQ(ShownBoxes()[0].text, "Image is too small.  Try loading a different image.");
    EXPECT_EQ(ShownBoxes()[0].caption, "Ornavel - Error");
}

TEST_F(OrnavelDialogs, FeatherNearTheEdgeIsLoweredWithAWarning) {
    const int result = Open({[&](HWND d) {
        HWND source = GetDlgItem(d, kIdOrnSourcePreview);
        const POINT c = OutlineCentre(Block());
        // A drag of (-400, 0) takes the outline as far left as the move limit allows, which leaves
        // less room for the feather than 100 % asks for.
        Drag(source, c.x, c.y, -400, 0);  // against the left edge of the picture
        SliderSetValue(d, kIdOrnFeather, 100);
        Send(d, kIdOrnFeather);
        ASSERT_EQ(ShownBoxes().size(), 1u);
        EXPECT_EQ(ShownBoxes()[0].text, "The feather border must be contained within the image.");
        EXPECT_EQ(ShownBoxes()[0].caption, "Ornavel - Warning");
        EXPECT_EQ(ShownBoxes()[0].type, unsigned(MB_OK | MB_ICONEXCLAMATION | MB_TASKMODAL));
        EXPECT_LT(Block()->featherPercent, 100u);
        // The slider is set back to the lowered percent, so control and block agree.
        EXPECT_EQ(SliderOf(d, kIdOrnFeather), int(Block()->featherPercent));
        const OrnavelRect o = OutlineBounds(Block()->outline, Block()->pointCount);
        // The feather border is the outline's left edge less featherPixels, and it stays inside
        // the preview's picture.
        EXPECT_GE(o.left - Block()->featherPixels, Block()->previewRect.left);
        Post(d, IDOK);
    }});
    EXPECT_EQ(result, 0);
}

TEST_F(OrnavelDialogs, HandlesResizeAndTheResultDragStoresTheOffset) {
    const int result = Open({[&](HWND d) {
        HWND source = GetDlgItem(d, kIdOrnSourcePreview);
        OrnavelParams* b = Block();
        // Type 8's handle (the bottom-right corner) makes the square larger.
        const OrnavelRect was = OutlineBounds(b->outline, b->pointCount);
        // For type 8, outline[2] is the handle corner (handles[0] is 2), so a drag that starts on
        // it resizes instead of moving.
        const OrnavelPoint h = b->outline[2];
        Drag(source, h.x, h.y, 8, 8);
        const OrnavelRect now = OutlineBounds(b->outline, b->pointCount);
        EXPECT_EQ(now.left, was.left);
        // The left edge stays put and the width grows by the 8-pixel drag.
        EXPECT_EQ(now.right - now.left, was.right - was.left + 8);
        // A click away from the outline captures the mouse but moves nothing.
        Drag(source, b->previewRect.left + 1, b->previewRect.top + 1, 5, 5);
        const OrnavelRect same = OutlineBounds(b->outline, b->pointCount);
        EXPECT_EQ(same.left, now.left);
        EXPECT_EQ(same.top, now.top);

        // The result dragged by 5 pixels: the block keeps offset 5; a rebuild resets it.
        HWND resultView = GetDlgItem(d, kIdOrnResultPreview);
        const OrnavelRect& r = b->resultPreviewRect;
        Drag(resultView, (r.left + r.right) / 2, (r.top + r.bottom) / 2, 5, 0);
        EXPECT_EQ(b->tileOffset.x, 5);
        EXPECT_EQ(b->tileOffset.y, 0);
        // Releasing the button ends the result drag, so resultDragging is back to 0.
        EXPECT_EQ(OrnavelPreviewStateNow()->resultDragging, 0);
        // Rebuilding the outline resets the tile offset to 0.
        SendMessageA(source, kMsgOrnSymmetry, 0, 0);
        EXPECT_EQ(b->tileOffset.x, 0);
        Post(d, IDOK);
    }});
    EXPECT_EQ(result, 0);
}

TEST_F(OrnavelDialogs, ACmykImageCannotSaveItsTile) {
    TestHost cmyk(80, 60, 4);
    GfxImage* image = ImageAlloc(IMAGE_CMYK, 80, 60, 2835, 2835, STORAGE_WANT_STRIP, nullptr, nullptr);
    ASSERT_NE(image, nullptr);
    // Each row of 80 four-byte CMYK pixels is filled with one value, y * 3.
    for (int y = 0; y < 60; ++y) memset(ImagePixelAddress(image, 0, y), y * 3, 80 * 4);
    GfxDisplay* display = DisplayCreate();
    cmyk.engineImage = image;
    cmyk.engineDisplay = display;
    const int result = RunWithSteps(
        {[&](HWND d) {
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, kIdOrnSaveTile)));
            Post(d, IDOK);
        }},
        [&] { return int(cmyk.Call(filterSelectorParameters, kFilterOrnavel)); });
    EXPECT_EQ(result, 0);
    // The test allocated the image and display, so it frees them after the selector returns.
    ImageFree(image);
    DisplayFree(display);
}

TEST_F(OrnavelDialogs, SaveTileWritesAFileThatReadsBackAsASource) {
    // A grey image saves an 8-bit file, a colour one a 24-bit file; the source loader reads both.
    for (const int planes : {1, 3}) {
        SCOPED_TRACE(planes);
        PictureHost host(160, 120, planes);
        const std::string path = Folder() + "ornavel-saved-" + std::to_string(planes) + ".bmp";
        DeleteFileA(path.c_str());
        g_answer = path;
        int32_t width = 0, height = 0;
        const int result = RunWithSteps(
            {[&](HWND d) {
                // The save's file dialog answers with g_answer, so the tile is written to path.
                // Cancel afterwards does not remove the file.
                Send(d, kIdOrnSaveTile);
                OrnavelParams copy = *OrnavelParamsOf(&host.host.rec);
                OrnavelOutlineToGeometry(&copy, reinterpret_cast<CallRecord*>(host.host.data), 0);
                OrnavelTileSizeOf(&copy, 160, 120, &width, &height);
                Post(d, IDCANCEL);
            }},
            [&] { return int(host.host.Call(filterSelectorParameters, kFilterOrnavel)); });
        EXPECT_EQ(result, 1);
        const std::vector<uint8_t> bytes = ReadBytes(path);
        ASSERT_GT(bytes.size(), 30u);
        // Byte 28 is the BMP info header's bit count: the 14-byte file header plus offset 14 in
        // the info header.
        EXPECT_EQ(bytes[28], planes == 1 ? 8 : 24);
        GfxImage* image = nullptr;
        char loaded[260] = "";
        // LoadSource goes through the same file-dialog seam, so it reads the file just saved and
        // reports its path in loaded.
        ASSERT_EQ(LoadSource(&image, loaded, planes == 1 ? plugInModeGrayScale : plugInModeRGBColor, nullptr), 1);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(std::string(loaded), path);
        // The loaded image's size equals the tile size that the run works out from the dialog's
        // block.
        EXPECT_EQ(image->width, width);
        EXPECT_EQ(image->height, height);
        EXPECT_GT(width, 0);
        ImageFree(image);
    }
}

TEST_F(OrnavelDialogs, Screenshots) {
    const int result = Open({
        [&](HWND d) {
            Screenshot(d, "ornavel");
            Post(d, kIdOrnSymmetry);
        },
        [&](HWND picker) {
            Screenshot(picker, "ornavel-symmetry");
            Post(picker, IDCANCEL);
        },
        [&](HWND d) { Post(d, IDCANCEL); },
    });
    EXPECT_EQ(result, 1);
}

namespace {

// An engine image (bottom row first, blue first) as host pixels (top row first, red first).
std::vector<uint8_t> HostPixelsOf(GfxImage* image) {
    // The output is packed three bytes per pixel with no row padding, top row first.
    std::vector<uint8_t> out(size_t(image->width) * image->height * 3);
    for (int y = 0; y < image->height; ++y) {
        const uint8_t* row = ImagePixelAddress(image, 0, image->height - 1 - y);
        for (int x = 0; x < image->width; ++x)
            for (int k = 0; k < 3; ++k) out[(size_t(y) * image->width + x) * 3 + k] = row[x * 3 + 2 - k];
    }
    return out;
}

}  // namespace

TEST_F(OrnavelDialogs, TheResultPreviewIsTheRunOverThePreviewPicture) {
    // Flat blocks of colour, which scaling leaves as blocks.
    std::vector<uint8_t> blocks(size_t(160) * 120 * 3);
    // The blocks are 20 pixels wide, with each channel offset by 70.
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x)
            for (int k = 0; k < 3; ++k)
                blocks[(size_t(y) * 160 + x) * 3 + k] = uint8_t(((x / 20) * 50 + (y / 20) * 90 + k * 70) & 255);
    p.host.image = blocks;
    // The picture host's engine image is freed and replaced, so the dialog's preview is built from
    // these blocks.
    ImageFree(p.image);
    p.image = EngineImageOf(blocks, 160, 120, 3);
    p.host.engineImage = p.image;
    for (const int type : {8, 3, 13}) {
        SCOPED_TRACE(type);
        const int result = Open({[&](HWND d) {
            Block()->symmetryType = uint32_t(type);
            SendMessageA(GetDlgItem(d, kIdOrnSourcePreview), kMsgOrnSymmetry, 0, 0);
            // The tiling dragged 7 pixels right and 3 down.
            const OrnavelRect& r = Block()->resultPreviewRect;
            // A drag of (7, 3) is a single mouse move, and it sets the tile offset that the
            // preview and the written block both use.
            Drag(GetDlgItem(d, kIdOrnResultPreview), (r.left + r.right) / 2, (r.top + r.bottom) / 2, 7, 3);
            CallRecord* call = Call();
            // ornavelImages[2] is used as the preview's picture and [3] as the result it shows.
            GfxImage* source = call->ornavelImages[2];
            GfxImage* shown = call->ornavelImages[3];
            ASSERT_NE(source, nullptr);
            ASSERT_NE(shown, nullptr);
            // The run over the preview's picture with the block OK writes.
            OrnavelParams written = *Block();
            OrnavelOutlineToGeometry(&written, call, 1);
            PictureHost small(source->width, source->height, 3);
            small.host.image = HostPixelsOf(source);
            ASSERT_EQ(FilterEnsureBlock(&small.host.rec, kFilterOrnavel), 0);
            OrnavelParams* block = OrnavelParamsOf(&small.host.rec);
            // The whole block is copied from the dialog, but the head that FilterEnsureBlock made
            // for this host is kept. The filter size becomes the preview picture's size.
            const FilterParams head = block->head;
            *block = written;
            block->head = head;
            block->filterWidth = source->width;
            block->filterHeight = source->height;
            ASSERT_EQ(small.host.Run(kFilterOrnavel), 0);
            const std::vector<uint8_t> preview = HostPixelsOf(shown);
            size_t differing = 0;
            // Each differing byte is counted, so any pixel where the preview and the run disagree
            // fails the test.
            for (size_t i = 0; i < preview.size(); ++i) differing += preview[i] != small.host.image[i];
            EXPECT_EQ(differing, 0u);
            Post(d, IDCANCEL);
        }});
        EXPECT_EQ(result, 1);
    }
}
