/*
 * Drives the more-button window class through messages and compares what it does with direct calls
 * to the drawing helpers. The fixture starts the controls library for each test and gives it a
 * fresh parent window. Each test walks a table of cases. For every case it creates a button, sets
 * its state word through MoreBtnSetState on the parent and item id, and replays messages. It then
 * checks either the parent's command log or the painted client pixels. Capture is released per
 * case and again in TearDown, so a press that is still held never carries into the next case.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "controls/ctlinit.h"
#include "controls/gdicache.h"
#include "controls/morebtn.h"
#include "controls/slider.h"
#include "window_support.h"

namespace {

// The child id is passed as the menu handle at creation; MoreBtnSetState finds the button by this
// id, and every click record must carry it.
const int kButtonId = 78;
// Used both as the created window's size and as the reference canvas size, so grabbed client
// pixels and Drawn pixels compare one for one.
const int kWidth = 64, kHeight = 20;

class MoreBtnTest : public ::testing::Test {
protected:
    // ControlsInit must report 1 before any control window is made; the ASSERT ends the test early
    // otherwise.
    void SetUp() override {
        ASSERT_EQ(ControlsInit(), 1);
        parent_ = MakeTestParent(300, 200);
    }
    // Capture goes first because a case may end with the button still held; the parent is
    // destroyed before ControlsTerm.
    void TearDown() override {
        ReleaseCapture();
        ReleaseTestParent(parent_);
        ControlsTerm();
    }
    // Each button sits at (10,10) in the parent with the shared size and id; the text defaults to
    // empty.
    HWND Make(const char* text = "") {
        return CreateWindowExA(0, MOREBTN_CLASS_NAME, text, WS_CHILD | WS_VISIBLE, 10, 10, kWidth, kHeight, parent_,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(kButtonId)), GetModuleHandleA(nullptr),
                               nullptr);
    }
    // The pixels a drawing call makes on a canvas of the button's size.
    static std::vector<uint32_t> Drawn(const std::function<void(HDC, const RECT*)>& draw) {
        PixelCanvas canvas(kWidth, kHeight);
        RECT r = {0, 0, kWidth, kHeight};
        // The rectangle starts at 0,0 like a client area, so the helper paints exactly what the
        // button would paint in its client.
        draw(canvas.dc, &r);
        return canvas.Pixels();
    }
    HWND parent_ = nullptr;
};

TEST_F(MoreBtnTest, ClickReportsFollowThePointerAndTheKeys) {
    // `in` lies inside the 64-pixel-wide client; `out` is at x = 84, past its right edge.
    const LPARAM in = PointParam(5, 5), out = PointParam(kWidth + 20, 5);
    struct Step {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    // The state is set before the steps are replayed; clicks is the exact number of WM_COMMAND
    // records the steps must cause.
    struct Case {
        const char* what;
        uint32_t state;
        std::vector<Step> steps;
        size_t clicks;
    } cases[] = {
        {"press and release inside", 1, {{WM_LBUTTONDOWN, MK_LBUTTON, in}, {WM_LBUTTONUP, 0, in}}, 1},
        {"press, move off, release outside",
         1,
         {{WM_LBUTTONDOWN, MK_LBUTTON, in}, {WM_MOUSEMOVE, MK_LBUTTON, out}, {WM_LBUTTONUP, 0, out}},
         0},
        {"press, move off and back on, release",
         1,
         {{WM_LBUTTONDOWN, MK_LBUTTON, in},
          {WM_MOUSEMOVE, MK_LBUTTON, out},
          {WM_MOUSEMOVE, MK_LBUTTON, in},
          {WM_LBUTTONUP, 0, in}},
         1},
        {"click on press: the press clicks", 0x12, {{WM_LBUTTONDOWN, MK_LBUTTON, in}}, 1},
        {"click on press: the release adds nothing", 0x12,
         {{WM_LBUTTONDOWN, MK_LBUTTON, in}, {WM_LBUTTONUP, 0, in}}, 1},
        {"cancel mode ends the press without a click",
         1,
         {{WM_LBUTTONDOWN, MK_LBUTTON, in}, {WM_CANCELMODE, 0, 0}, {WM_LBUTTONUP, 0, in}},
         0},
        {"a release without a press", 1, {{WM_LBUTTONUP, 0, in}}, 0},
        {"space clicks", 1, {{WM_KEYDOWN, VK_SPACE, 0}}, 1},
        {"enter does not", 1, {{WM_KEYDOWN, VK_RETURN, 0}}, 0},
        {"other keys do not", 1, {{WM_KEYDOWN, 'A', 0}, {WM_KEYDOWN, VK_DOWN, 0}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HWND button = Make();
        ASSERT_TRUE(button);
        // The state is addressed through the parent and item id, not the button handle.
        MoreBtnSetState(parent_, kButtonId, c.state);
        // Cleared after creation and the state change, so only commands caused by the steps are
        // counted.
        TheParentLog().commands.clear();
        // SendMessageA delivers each step synchronously, so the log is complete when this loop
        // ends.
        for (const Step& s : c.steps) SendMessageA(button, s.message, s.wParam, s.lParam);
        std::vector<CommandRecord> clicks = TheParentLog().commands;
        ASSERT_EQ(clicks.size(), c.clicks);
        // Every click must be notification code 0, come from this button and carry its id.
        for (const CommandRecord& r : clicks) {
            EXPECT_EQ(r.id, kButtonId);
            EXPECT_EQ(r.code, 0);
            EXPECT_EQ(r.from, button);
        }
        // Checked in every case, including the cancel-mode case and the click-on-press case where
        // no release arrives.
        EXPECT_NE(GetCapture(), button) << "no capture left behind";
        DestroyWindow(button);
    }
}

TEST_F(MoreBtnTest, FacesByStateWordPressAndFocus) {
    // Every expected face in this test includes kFaceFlat, matching the face-flags table checked
    // in the last test.
    const uint32_t flat = kFaceFlat;
    const LPARAM in = PointParam(5, 5), out = PointParam(kWidth + 20, 5);
    auto arrow = [](uint32_t flags) {
        return Drawn([flags](HDC dc, const RECT* r) { DrawArrowButton(dc, r, flags); });
    };
    // The focus rectangle is inset 2 pixels at the top left and 3 at the bottom right; on the
    // 64x20 canvas that is {2, 2, 61, 17}.
    auto withFocus = [](uint32_t flags) {
        return Drawn([flags](HDC dc, const RECT* r) {
            DrawArrowButton(dc, r, flags);
            RECT f = {r->left + 2, r->top + 2, r->right - 3, r->bottom - 3};
            DrawFocusRect(dc, &f);
        });
    };
    struct Case {
        const char* what;
        std::string text;
        int state;  // -1: as created
        // Runs after the state is set and before the repaint; null means no action.
        std::function<void(HWND)> act;
        std::vector<uint32_t> expected;
    } cases[] = {
        {"a new button shows an up arrow", "", -1, nullptr, arrow(kGlyphUp | flat)},
        {"down", "", 2, nullptr, arrow(kGlyphDown | flat)},
        {"left", "", 3, nullptr, arrow(kGlyphLeft | flat)},
        {"right", "", 4, nullptr, arrow(kGlyphRight | flat)},
        {"state 0: a plain face", "", 0, nullptr,
         Drawn([](HDC dc, const RECT* r) { DrawButtonFace(dc, r, nullptr, kFaceFlat); })},
        {"direction 7: a plain face", "", 7, nullptr, arrow(flat)},
        {"state 0x22: the text and a small down arrow", "More", 0x22, nullptr,
         Drawn([](HDC dc, const RECT* r) { DrawTextButton(dc, r, kGlyphDown | kFaceFlat, "More"); })},
        {"state 0x22 with the text cut at 78 characters", std::string(90, 'W'), 0x22, nullptr,
         Drawn([](HDC dc, const RECT* r) {
             // A 90-character text must paint the same as its first 78 characters.
             DrawTextButton(dc, r, kGlyphDown | kFaceFlat, std::string(78, 'W').c_str());
         })},
        {"held down with the pointer over it", "", 1,
         [in](HWND b) { SendMessageA(b, WM_LBUTTONDOWN, MK_LBUTTON, in); },
         arrow(kGlyphUp | flat | kFaceShownDown)},
        {"held down with the pointer off it: focused, raised", "", 1,
         [in, out](HWND b) {
             SendMessageA(b, WM_LBUTTONDOWN, MK_LBUTTON, in);
             SendMessageA(b, WM_MOUSEMOVE, MK_LBUTTON, out);
         },
         withFocus(kGlyphUp | flat)},
        {"disabled", "", 2, [](HWND b) { EnableWindow(b, FALSE); }, arrow(kGlyphDown | flat | kFaceDisabled)},
        {"focused", "", 2, [](HWND b) { SetFocus(b); }, withFocus(kGlyphDown | flat)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Focus is moved to the parent so that each new button starts unfocused; only the focused
        // case gives it focus.
        SetFocus(parent_);
        HWND button = Make(c.text.c_str());
        ASSERT_TRUE(button);
        if (c.state >= 0) MoreBtnSetState(parent_, kButtonId, static_cast<uint32_t>(c.state));
        // A button whose state was never set reports 1, the state that shows the up arrow.
        EXPECT_EQ(MoreBtnGetState(button), c.state >= 0 ? static_cast<uint32_t>(c.state) : 1u);
        if (c.act) c.act(button);
        // The repaint makes the grabbed pixels reflect whatever act changed.
        InvalidateRect(button, nullptr, TRUE);
        EXPECT_TRUE(GrabClient(button) == c.expected);
        // The held-down cases leave capture set, so it is released before the button is destroyed.
        ReleaseCapture();
        DestroyWindow(button);
    }
}

TEST_F(MoreBtnTest, SetStateTouchesOnlyMoreButtons) {
    HWND slider = CreateWindowExA(0, SLIDER_CLASS_NAME, "", WS_CHILD | WS_VISIBLE, 10, 40, 120, 30, parent_,
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(79)), GetModuleHandleA(nullptr),
                                  nullptr);
    ASSERT_TRUE(slider);
    // Slot 0 of the slider's window data must be non-zero here, so the next check can tell whether
    // MoreBtnSetState overwrote it.
    LONG_PTR block = GetWindowLongPtrA(slider, 0);
    ASSERT_NE(block, 0);
    MoreBtnSetState(parent_, 79, 0x22);
    EXPECT_EQ(GetWindowLongPtrA(slider, 0), block) << "the slider keeps its data";
    MoreBtnSetState(parent_, 4242, 0x22);  // no such item: nothing
    // A window that is not a more-button reads back as state 0.
    EXPECT_EQ(MoreBtnGetState(slider), 0u);

    // States 1 to 4 choose the four glyphs, and 0 and 5 get only the flat face; in 0x34 and 0x22
    // the glyph matches the low digit, 4 (right) and 2 (down).
    const struct {
        uint32_t state, flags;
    } faces[] = {{0, kFaceFlat},           {1, kGlyphUp | kFaceFlat},  {2, kGlyphDown | kFaceFlat},
                 {3, kGlyphLeft | kFaceFlat}, {4, kGlyphRight | kFaceFlat}, {5, kFaceFlat},
                 {0x34, kGlyphRight | kFaceFlat}, {0x22, kGlyphDown | kFaceFlat}};
    for (const auto& f : faces) EXPECT_EQ(MoreBtnFaceFlags(f.state), f.flags) << f.state;
}

}  // namespace
