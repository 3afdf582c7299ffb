// The image view in a dialog on the screen (under Xvfb): attaching, painting and the frame, zoom
// clicks and the caption, panning, the update timer, colour picks, the marker, redrawing a
// preview, the queries, registration and failures. Mouse messages are sent with SendMessage and
// the timer's ticks directly; pixels are read back from the window.
#include <gtest/gtest.h>

#include <windowsx.h>
#include <stdint.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "controls/ctlinit.h"
#include "controls/imageview.h"
#include "gfx/core/context.h"
#include "gfx/core/engine.h"
#include "gfx/core/image.h"
#include "gfx/core/pixel.h"
#include "gfx/display/display.h"
#include "qheap.h"
#include "window_support.h"

namespace {

// Control ids in the dialog template. Their names give the views' styles as the tests rely on
// them: no pan style, pan with a caption, fit with a caption, and pan with a marker.
const int kDialogId = 30500;
const int kPassive = 101, kPanCaption = 102, kFitCaption = 103, kPanMarker = 104;
// Lets SetUp reset every view and Place hide all but one.
const int kIds[] = {kPassive, kPanCaption, kFitCaption, kPanMarker};

// ---- what the dialog hears ----

struct Heard {
    // What DialogProc records: commands as id, code and sender; notifications; and the raw wParam
    // and lParam of each context-menu request.
    std::vector<CommandRecord> commands;
    std::vector<ImageViewNotify> notifies;
    std::vector<std::pair<WPARAM, LPARAM>> menus;
};

// A function-local static that DialogProc and the tests share. Tests clear it by assigning a fresh
// Heard before the step they check.
Heard& Log() {
    static Heard heard;
    return heard;
}

INT_PTR CALLBACK DialogProc(HWND, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        return FALSE;
    case WM_COMMAND:
        Log().commands.push_back({LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam)});
        return TRUE;
    case WM_NOTIFY: {
        const NMHDR* h = reinterpret_cast<const NMHDR*>(lParam);
        ImageViewNotify n = {};
        // Only codes from kImageViewNotifyPicked to kImageViewNotifyHover are read as a whole
        // ImageViewNotify. For any other code only the NMHDR is copied, since the sender's
        // structure may be no larger than that.
        if (h->code >= kImageViewNotifyPicked && h->code <= kImageViewNotifyHover)
            n = *reinterpret_cast<const ImageViewNotify*>(lParam);
        else
            n.header = *h;
        Log().notifies.push_back(n);
        return TRUE;
    }
    case WM_CONTEXTMENU:
        Log().menus.push_back({wParam, lParam});
        return TRUE;
    default:
        return FALSE;
    }
}

// ---- images ----

// Pixel (x, y) of a pattern image shows red x, green y (low bytes) and a blue between 0x40 and
// 0x7F that holds the high bits: never the grey of the background or the frame.
uint32_t PatternRgb(int x, int y, int seed = 0) {
    // Worked case: (300, 5) with seed 0 gives red 0x2C, green 0x05 and blue 0x40 | 0x10 (bit 8 of
    // x), so 0x2C0550. Blue reaches 0x7F only when every high bit and both seed bits are set.
    const uint32_t r = static_cast<uint32_t>(x + seed) & 0xFF, g = static_cast<uint32_t>(y) & 0xFF;
    const uint32_t b = 0x40 | ((static_cast<uint32_t>(x) >> 8 & 3) << 4) | ((static_cast<uint32_t>(y) >> 8 & 3) << 2) |
                       static_cast<uint32_t>(seed & 3);
    return r << 16 | g << 8 | b;
}

GfxImage* PatternImage(int w, int h, int seed = 0) {
    // Returns null when the image cannot be made. Otherwise every pixel is written, so the pattern
    // does not depend on how ImageAlloc fills memory.
    GfxImage* im = ImageAlloc(IMAGE_RGB, w, h, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    if (!im) return nullptr;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = ImagePixelAddress(im, x, y);
            const uint32_t v = PatternRgb(x, y, seed);
            // Stored as blue, green, red from the lowest byte up. The views then paint the same
            // 0xRRGGBB values that PatternRgb gives.
            p[0] = static_cast<uint8_t>(v);
            p[1] = static_cast<uint8_t>(v >> 8);
            p[2] = static_cast<uint8_t>(v >> 16);
        }
    return im;
}

// A COLORREF keeps red in its low byte. This turns it into the 0xRRGGBB form that the grabbed
// pixels are compared in.
uint32_t Sys(int index) {
    const COLORREF c = GetSysColor(index);
    return static_cast<uint32_t>(GetRValue(c)) << 16 | static_cast<uint32_t>(GetGValue(c)) << 8 | GetBValue(c);
}

// The frame's colour at a client pixel, or 0xFFFFFFFF inside the view area.
uint32_t FrameColour(int x, int y, int cx, int cy) {
    // k is the distance to the nearest edge, and rings 0 to 2 form the frame. Ring 0 is face all
    // round. Ring 1 is shadow on the top and left and highlight on the bottom and right. Ring 2 is
    // text on the top and left and face on the bottom and right. Corners: in a 60 x 40 view, (1,
    // 38) has k 1 but is not above ring 1's last row, so it counts as bottom and gets the
    // highlight.
    int k = x;
    for (int v : {y, cx - 1 - x, cy - 1 - y})
        if (v < k) k = v;
    if (k >= 3) return 0xFFFFFFFFu;
    const bool topLeft = (x == k && y < cy - 1 - k) || (y == k && x < cx - 1 - k);
    static const int kColours[3][2] = {
        {COLOR_BTNFACE, COLOR_BTNFACE}, {COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT}, {COLOR_BTNTEXT, COLOR_BTNFACE}};
    return Sys(kColours[k][topLeft ? 0 : 1]);
}

// C++ division truncates toward zero, but this floors. For example, -3 / 2 gives -1 with remainder
// -1, and the differing signs lower it to -2. Window pixels left of or above the origin thus map
// to the image pixel they lie in.
int FloorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return static_cast<int>(q);
}

// What a view of cx x cy shows at s:t with the rectangle's top-left pixel at window (ox, oy):
// the frame, the pattern where the image lies, the background elsewhere.
struct Shown {
    // Client size, then the window position of the rectangle's top-left pixel, then s window
    // pixels for every t image pixels. rect is in image space with top the larger y, and seed
    // picks the pattern.
    int cx, cy, ox, oy, s, t;
    GfxRect rect;
    int seed;
    GfxPoint ImagePoint(int x, int y) const {
        // Samples each window pixel at its centre. At 2:1 (s 2, t 1), window pixel x - ox = 3
        // gives floor(7 / 4) = 1, one image pixel right of rect.left. Window y grows downward
        // while image y grows upward, hence the subtraction from rect.top.
        return GfxPoint{rect.left + FloorDiv(int64_t(2 * (x - ox) + 1) * t, 2 * int64_t(s)),
                        rect.top - FloorDiv(int64_t(2 * (y - oy) + 1) * t, 2 * int64_t(s))};
    }
    uint32_t At(int x, int y) const {
        const uint32_t f = FrameColour(x, y, cx, cy);
        if (f != 0xFFFFFFFFu) return f;
        const GfxPoint p = ImagePoint(x, y);
        // Past the rectangle on any side, the view shows the face colour that the class's
        // background brush paints.
        if (p.x < rect.left || p.x > rect.right || p.y < rect.bottom || p.y > rect.top) return Sys(COLOR_BTNFACE);
        return PatternRgb(p.x, p.y, seed);
    }
};

// Counts the client pixels that differ from the expectation, leaving out a box (the caption).
int Mismatches(const std::vector<uint32_t>& got, const Shown& e, RECT skip = RECT{0, 0, 0, 0},
               std::string* first = nullptr) {
    // got is row-major and cx wide. The skip box is half-open, and the default empty box skips
    // nothing. Only the first mismatch is described, which keeps a failure message short.
    int wrong = 0;
    for (int y = 0; y < e.cy; ++y)
        for (int x = 0; x < e.cx; ++x) {
            if (x >= skip.left && x < skip.right && y >= skip.top && y < skip.bottom) continue;
            const uint32_t want = e.At(x, y), have = got[static_cast<size_t>(y) * e.cx + x];
            if (want != have) {
                if (first && wrong == 0) {
                    char text[96];
                    snprintf(text, sizeof text, "(%d, %d): 0x%06X, expected 0x%06X", x, y, have, want);
                    *first = text;
                }
                ++wrong;
            }
        }
    return wrong;
}

// ---- the shared dialog ----

class ImageViewTest : public ::testing::Test {
protected:
    // Order matters: the class must be registered before the dialog whose template holds the views
    // is created. TearDownTestSuite undoes the steps in reverse.
    static void SetUpTestSuite() {
        ASSERT_EQ(ControlsInit(), 1);
        ASSERT_EQ(EngineInit(), 1);
        ASSERT_EQ(ImageViewRegister(GetModuleHandleA(nullptr)), 1);
        display_ = DisplayCreate();
        ASSERT_NE(display_, nullptr);
        MakeDialog();
    }
    static void MakeDialog() {
        dialog_ = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(kDialogId), nullptr, DialogProc, 0);
        ASSERT_NE(dialog_, nullptr);
        // A 700 x 560 client, which AdjustWindowRect turns into the outer size for the dialog's
        // style. The dialog is shown on top, in the foreground and painted, with messages pumped,
        // so later grabs read real pixels.
        RECT r = {0, 0, 700, 560};
        AdjustWindowRect(&r, static_cast<DWORD>(GetWindowLongA(dialog_, GWL_STYLE)), FALSE);
        SetWindowPos(dialog_, HWND_TOP, 20, 20, r.right - r.left, r.bottom - r.top, SWP_SHOWWINDOW);
        SetForegroundWindow(dialog_);
        UpdateWindow(dialog_);
        PumpMessages();
    }
    static void TearDownTestSuite() {
        DestroyWindow(dialog_);
        dialog_ = nullptr;
        DisplayFree(display_);
        display_ = nullptr;
        ImageViewUnregister(GetModuleHandleA(nullptr));
        EngineTerm();
        ControlsTerm();
    }
    void SetUp() override {
        // Stops any timer and puts each view back in the mode its style gives: 1 with the pan
        // style, 0 without. A test thus inherits neither mode nor timer from another. Attached
        // images and zoom stay until a test attaches again.
        for (int id : kIds) {
            ImageViewStopRepeat(dialog_, id);
            ImageViewSetMode(View(id), (GetWindowLongA(View(id), GWL_STYLE) & kImageViewStylePan) ? 1 : 0);
        }
        ReleaseCapture();
        Log() = Heard();
    }
    void TearDown() override {
        ReleaseCapture();
        // Frees every image that Image made during the test.
        for (GfxImage* im : images_) ImageFree(im);
    }
    static HWND View(int id) { return GetDlgItem(dialog_, id); }
    static const ImageViewState* State(int id) { return ImageViewGetState(View(id)); }
    // Shows the one view at (10, 10) with a client of w x h and hides the others.
    static HWND Place(int id, int w, int h) {
        for (int other : kIds)
            if (other != id) ShowWindow(View(other), SW_HIDE);
        HWND view = View(id);
        SetWindowPos(view, HWND_TOP, 10, 10, w, h, SWP_SHOWWINDOW);
        // Repaints the dialog where the hidden views were before any pixels are read.
        UpdateWindow(dialog_);
        return view;
    }
    GfxImage* Image(int w, int h, int seed = 0) {
        GfxImage* im = PatternImage(w, h, seed);
        images_.push_back(im);
        return im;
    }
    static void Terms(int id, int out[4]) {
        // The tests expect these four as {s, s, t, -t} for s:t, e.g. {2, 2, 1, -1} at 2:1. A
        // fitted attach gives each axis its own ratio, as in {300, 200, 60, -40}.
        GcGetZoom(State(id)->mapping, &out[0], &out[1], &out[2], &out[3]);
    }
    static std::vector<int> Terms(int id) {
        int t[4];
        Terms(id, t);
        return {t[0], t[1], t[2], t[3]};
    }
    static GfxPoint Origin(int id) {
        GfxPoint p;
        // The tests compare this with the window position of the shown rectangle's top-left pixel,
        // e.g. (103, 78) for a centred 100 x 50 image in a 306 x 206 view.
        GcGetSourceOrigin(&p, State(id)->mapping);
        return p;
    }
    static void Send(HWND view, UINT message, int x, int y, WPARAM keys = 0) {
        // Client coordinates packed by PointParam. keys becomes wParam, the MK_ flags a real mouse
        // message carries.
        SendMessageA(view, message, keys, PointParam(x, y));
    }
    static void Drag(HWND view, int x0, int y0, int x1, int y1) {
        // One move only, so the whole distance arrives in a single step.
        Send(view, WM_LBUTTONDOWN, x0, y0, MK_LBUTTON);
        Send(view, WM_MOUSEMOVE, x1, y1, MK_LBUTTON);
        Send(view, WM_LBUTTONUP, x1, y1);
    }
    static void Click(HWND view, int x, int y, bool zoomIn = true) {
        // No MK_ flags, as in a plain click. In zoom mode the left button zooms in and the right
        // button zooms out.
        Send(view, zoomIn ? WM_LBUTTONDOWN : WM_RBUTTONDOWN, x, y);
        Send(view, zoomIn ? WM_LBUTTONUP : WM_RBUTTONUP, x, y);
    }
    // Delivers the view's timer message at once, so no test waits on a real interval.
    static void Tick(HWND view) { SendMessageA(view, WM_TIMER, kImageViewTimer, 0); }
    static std::vector<uint32_t> Repainted(HWND view) {
        // TRUE asks for the background to be erased too, as a real uncovering would.
        InvalidateRect(view, nullptr, TRUE);
        return GrabClient(view);
    }
    static size_t Changes(int id) {
        size_t n = 0;
        for (const CommandRecord& c : Log().commands)
            if (c.id == id && c.code == kImageViewChanged && c.from == View(id)) ++n;
        return n;
    }

    static HWND dialog_;
    static GfxDisplay* display_;
    std::vector<GfxImage*> images_;
};

HWND ImageViewTest::dialog_ = nullptr;
GfxDisplay* ImageViewTest::display_ = nullptr;

// ---- registration and life ----

TEST_F(ImageViewTest, RegistrationIsCountedForBothInstances) {
    HINSTANCE self = GetModuleHandleA(nullptr);
    WNDCLASSA wc;
    // One use so far: the registration in SetUpTestSuite.
    EXPECT_EQ(ImageViewUseCount(), 1);
    ASSERT_TRUE(GetClassInfoA(self, kImageViewClass, &wc));
    // The class as registered: redraw on both kinds of resize, one pointer-sized extra word, no
    // class cursor (the view sets its own) and the face colour as background.
    EXPECT_EQ(wc.style, static_cast<UINT>(CS_HREDRAW | CS_VREDRAW));
    EXPECT_EQ(wc.cbWndExtra, static_cast<int>(sizeof(LONG_PTR)));
    EXPECT_EQ(wc.hCursor, nullptr);
    EXPECT_EQ(wc.hbrBackground, reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1)));
    EXPECT_STREQ(kImageViewClass, "VLR60_RipImageView");
    // A second use neither registers again nor takes the class away when it ends.
    EXPECT_EQ(ImageViewRegister(self), 1);
    EXPECT_EQ(ImageViewUseCount(), 2);
    EXPECT_EQ(ImageViewUnregister(self), 1);
    EXPECT_TRUE(GetClassInfoA(self, kImageViewClass, &wc));

    // While views live the class cannot go: the last use reports the failure and a new first use
    // finds the class there.
    ASSERT_EQ(ImageViewUnregister(self), 0);
    // The class survives the failed unregister because the dialog's views still use it. The use
    // count has still dropped to 0, so the next register counts as a first use.
    EXPECT_TRUE(GetClassInfoA(self, kImageViewClass, &wc));
    EXPECT_EQ(ImageViewUseCount(), 0);
    EXPECT_EQ(ImageViewRegister(self), 1);

    // From the first use to the last, with a registration instance of its own (another module),
    // once the dialog and its views are gone.
    DestroyWindow(dialog_);
    // Any module other than the executable will do; it only supplies a second instance handle.
    HINSTANCE other = GetModuleHandleA("kernel32.dll");
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(ImageViewUnregister(self), 1);  // the suite's own use: the class goes
    EXPECT_FALSE(GetClassInfoA(self, kImageViewClass, &wc));
    EXPECT_EQ(ImageViewUnregister(self), 0) << "no use left to end";
    EXPECT_EQ(ImageViewUseCount(), 0);
    // With a second instance set, a first registration covers both modules and the last unregister
    // removes the class from both.
    ControlsSetInstances(self, other);
    EXPECT_EQ(ImageViewRegister(self), 1);
    EXPECT_TRUE(GetClassInfoA(self, kImageViewClass, &wc));
    EXPECT_TRUE(GetClassInfoA(other, kImageViewClass, &wc));
    EXPECT_EQ(ImageViewUnregister(self), 1);
    EXPECT_FALSE(GetClassInfoA(self, kImageViewClass, &wc));
    EXPECT_FALSE(GetClassInfoA(other, kImageViewClass, &wc));
    // Back to the executable alone before the suite's own registration is restored.
    ControlsSetInstances(nullptr, nullptr);
    ASSERT_EQ(ImageViewRegister(self), 1);  // back for the other tests
    // Rebuilds the dialog destroyed above, which the later tests share through dialog_.
    MakeDialog();
}

TEST_F(ImageViewTest, CreationLoadsTheCursorsAndStartsInTheStyleMode) {
    // Only the low style bit picks the starting mode: 0x1E starts in mode 0 and 0x1F in mode 1.
    for (DWORD style : {0x0000u, 0x0001u, 0x001Eu, 0x001Fu}) {
        HWND v = CreateWindowExA(0, kImageViewClass, "", WS_CHILD | style, 400, 300, 50, 50, dialog_,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(105)), GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(v, nullptr);
        const ImageViewState* s = ImageViewGetState(v);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->mode, static_cast<int>(style & 1)) << style;
        EXPECT_EQ(s->image, nullptr);
        EXPECT_EQ(s->mapping, nullptr);
        EXPECT_EQ(s->markerShown, 0);
        EXPECT_EQ(s->pressed, 0);
        DestroyWindow(v);
    }
    for (int id : kIds) {
        const ImageViewState* s = State(id);
        ASSERT_NE(s, nullptr) << id;
        for (int i = 0; i < 4; ++i) {
            // Four cursors, each loaded and each distinct from the ones before it.
            EXPECT_NE(s->cursors[i], nullptr) << id << " cursor " << i;
            for (int j = 0; j < i; ++j) EXPECT_NE(s->cursors[i], s->cursors[j]);
        }
    }
    // A window that is not an image view, or a null window, has no state.
    EXPECT_EQ(ImageViewGetState(dialog_), nullptr);
    EXPECT_EQ(ImageViewGetState(nullptr), nullptr);

    // The art: hot spots where the drawings put them, on an opaque pixel. The eyedropper's is
    // the end of its tip: nothing of the cursor lies beyond it, down and to the left.
    struct Art {
        int id;
        int hotX, hotY;
    } art[] = {{27000, 14, 17}, {27001, 11, 11}, {27002, 1, 30}, {27003, 1, 1}};
    for (const Art& a : art) {
        HCURSOR c = static_cast<HCURSOR>(
            LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(a.id), IMAGE_CURSOR, 0, 0, 0));
        ASSERT_NE(c, nullptr) << a.id;
        ICONINFO info = {};
        ASSERT_TRUE(GetIconInfo(c, &info));
        EXPECT_FALSE(info.fIcon);
        EXPECT_EQ(static_cast<int>(info.xHotspot), a.hotX) << a.id;
        EXPECT_EQ(static_cast<int>(info.yHotspot), a.hotY) << a.id;
        // The mask bitmap: the AND mask on top of the XOR mask, one bit a pixel.
        BITMAP bm = {};
        GetObjectA(info.hbmMask, sizeof bm, &bm);
        EXPECT_EQ(bm.bmWidth, 32);
        // The mask is 32 wide and twice 32 high; row y of the top half is the AND mask. It uses
        // one bit per pixel, with the leftmost pixel in the top bit, and a set bit lets the screen
        // show through.
        std::vector<uint8_t> bits(static_cast<size_t>(bm.bmWidthBytes) * bm.bmHeight);
        GetBitmapBits(info.hbmMask, static_cast<LONG>(bits.size()), bits.data());
        auto transparent = [&](int x, int y) { return (bits[y * bm.bmWidthBytes + x / 8] >> (7 - x % 8) & 1) != 0; };
        EXPECT_FALSE(transparent(a.hotX, a.hotY)) << a.id;
        // For the eyedropper, every pixel from the hot spot's row down and from column 0 to its
        // column must be see-through, except the hot spot itself.
        if (a.id == 27002) {
            for (int y = a.hotY; y < 32; ++y)
                for (int x = 0; x <= a.hotX; ++x)
                    if (x != a.hotX || y != a.hotY) {
                        EXPECT_TRUE(transparent(x, y)) << x << ", " << y;
                    }
        }
        // GetIconInfo hands back new bitmaps that the caller must delete.
        DeleteObject(info.hbmMask);
        if (info.hbmColor) DeleteObject(info.hbmColor);
        DestroyCursor(c);
    }
}

TEST_F(ImageViewTest, CursorsFollowTheMode) {
    HWND view = Place(kPassive, 306, 206);
    ASSERT_EQ(ImageViewAttach(dialog_, kPassive, Image(100, 50), display_), 1);
    const ImageViewState* s = State(kPassive);
    HCURSOR arrow = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));
    // Modes 1 to 4 use cursors[0] to cursors[3]. Mode 0 and any mode outside 0 to 4 give the
    // system arrow.
    const struct {
        int mode;
        HCURSOR expected;
    } cases[] = {{0, arrow}, {1, s->cursors[0]}, {2, s->cursors[1]}, {3, s->cursors[2]},
                 {4, s->cursors[3]}, {7, arrow}, {-1, arrow}};
    for (const auto& c : cases) {
        // Cleared first, so a matching cursor can only come from the view's answer to the move.
        SetCursor(nullptr);
        ImageViewSetMode(view, c.mode);
        Send(view, WM_MOUSEMOVE, 20, 20);
        EXPECT_EQ(GetCursor(), c.expected) << "mode " << c.mode;
    }
    // In mode 3 without an image the cursor stays as it was.
    HWND fresh = CreateWindowExA(0, kImageViewClass, "", WS_CHILD | WS_VISIBLE, 400, 300, 50, 50, dialog_,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(105)), GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(fresh, nullptr);
    ImageViewSetMode(fresh, 3);
    SetCursor(arrow);
    Send(fresh, WM_MOUSEMOVE, 20, 20);
    EXPECT_EQ(GetCursor(), arrow);
    // A move in pick mode without an image reports no colour.
    EXPECT_TRUE(Log().notifies.empty());
    DestroyWindow(fresh);
}

// ---- attaching and painting ----

TEST_F(ImageViewTest, ImagesShowOneToOneCentredOrCoveringTheViewInsideTheFrame) {
    // Inside the 3-pixel frame, a 306 x 206 view has 300 x 200 pixels. A smaller image is centred:
    // 100 x 50 starts at 3 + 200 / 2 = 103 and 3 + 150 / 2 = 78. Leftovers truncate, so 99 x 51
    // starts at 103 and 3 + 149 / 2 = 77. Each axis is settled on its own, so 500 x 40 starts at x
    // 3 but is centred down at y 83.
    struct Case {
        const char* what;
        int cx, cy, w, h;
        int ox, oy;
        GfxRect visible;     // image space
        GfxRect area;        // window space, top the smaller y
    } cases[] = {
        {"a small image is centred", 306, 206, 100, 50, 103, 78, {0, 49, 99, 0}, {103, 78, 202, 127}},
        {"odd leftovers truncate", 306, 206, 99, 51, 103, 77, {0, 50, 98, 0}, {103, 77, 201, 127}},
        {"a large image covers the view from its top-left pixel", 306, 206, 600, 400, 3, 3, {0, 399, 299, 200},
         {3, 3, 302, 202}},
        {"wide and short", 306, 206, 500, 40, 3, 83, {0, 39, 299, 0}, {3, 83, 302, 122}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HWND view = Place(kPassive, c.cx, c.cy);
        GfxImage* im = Image(c.w, c.h);
        ASSERT_EQ(ImageViewAttach(dialog_, kPassive, im, display_), 1);
        EXPECT_EQ(ImageViewGetImage(dialog_, kPassive), im);
        // kPassive has no fit style, so each attach starts at 1:1.
        EXPECT_EQ(Terms(kPassive), (std::vector<int>{1, 1, 1, -1}));
        EXPECT_EQ(Origin(kPassive).x, c.ox);
        EXPECT_EQ(Origin(kPassive).y, c.oy);
        GfxRect r;
        ASSERT_EQ(ImageViewGetVisibleRect(dialog_, kPassive, &r), 1);
        EXPECT_EQ(std::vector<int>({r.left, r.top, r.right, r.bottom}),
                  std::vector<int>({c.visible.left, c.visible.top, c.visible.right, c.visible.bottom}));
        ASSERT_EQ(ImageViewGetVisibleArea(dialog_, kPassive, &r), 1);
        EXPECT_EQ(std::vector<int>({r.left, r.top, r.right, r.bottom}),
                  std::vector<int>({c.area.left, c.area.top, c.area.right, c.area.bottom}));
        EXPECT_EQ(ImageViewIsZoomedIn(dialog_, kPassive), 0);
        // The whole image as the rectangle, at the origin the case gives.
        const Shown e = {c.cx, c.cy, c.ox, c.oy, 1, 1, {0, c.h - 1, c.w - 1, 0}, 0};
        std::string first;
        EXPECT_EQ(Mismatches(Repainted(view), e, RECT{0, 0, 0, 0}, &first), 0) << first;
    }
}

TEST_F(ImageViewTest, AnUnattachedViewPaintsItsFrameOverTheFace) {
    HWND fresh = CreateWindowExA(0, kImageViewClass, "", WS_CHILD | WS_VISIBLE | kImageViewStyleCaption, 400, 300,
                                 60, 40, dialog_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(105)),
                                 GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(fresh, nullptr);
    // Without an image, the view shows the frame over the face colour, with or without the caption
    // style.
    const std::vector<uint32_t> got = Repainted(fresh);
    int wrong = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x) {
            const uint32_t f = FrameColour(x, y, 60, 40);
            wrong += got[y * 60 + x] != (f == 0xFFFFFFFFu ? Sys(COLOR_BTNFACE) : f);
        }
    EXPECT_EQ(wrong, 0);
    // The queries of a view without a mapping.
    GfxRect r = {9, 9, 9, 9};
    EXPECT_EQ(ImageViewGetVisibleRect(dialog_, 105, &r), 0);
    EXPECT_EQ(std::vector<int>({r.left, r.top, r.right, r.bottom}), std::vector<int>({0, 0, 0, 0}));
    r = {9, 9, 9, 9};
    EXPECT_EQ(ImageViewGetVisibleArea(dialog_, 105, &r), 0);
    EXPECT_EQ(std::vector<int>({r.left, r.top, r.right, r.bottom}), std::vector<int>({0, 0, 0, 0}));
    EXPECT_EQ(ImageViewIsZoomedIn(dialog_, 105), 0);
    EXPECT_EQ(ImageViewGetImage(dialog_, 105), nullptr);
    // Clicks and drags in any mode do nothing without an image.
    for (int mode = 0; mode <= 4; ++mode) {
        ImageViewSetMode(fresh, mode);
        Drag(fresh, 20, 20, 40, 30);
        Click(fresh, 20, 20, false);
        // No mode leaves the capture held.
        EXPECT_EQ(GetCapture(), nullptr);
    }
    EXPECT_TRUE(Log().notifies.empty());
    EXPECT_EQ(Log().menus.size(), 1u) << "the right-button release in mode 0";
    DestroyWindow(fresh);
}

// A repaint of the frame alone (nothing of the view area uncovered) draws the frame again over
// what the background brush erased.
TEST_F(ImageViewTest, AFrameUncoveredAloneIsDrawnAgain) {
    HWND view = Place(kPassive, 306, 206);
    ASSERT_EQ(ImageViewAttach(dialog_, kPassive, Image(600, 400), display_), 1);
    const std::vector<uint32_t> whole = Repainted(view);
    // The four frame bands and a 2 x 2 corner, each uncovered on its own. Each result must match
    // the whole repaint.
    const RECT strips[] = {{0, 0, 306, 3}, {0, 0, 3, 206}, {303, 0, 306, 206}, {0, 203, 306, 206}, {0, 0, 2, 2}};
    for (const RECT& strip : strips) {
        InvalidateRect(view, &strip, TRUE);
        EXPECT_EQ(GrabClient(view), whole) << strip.left << ", " << strip.top << ", " << strip.right << ", "
                                           << strip.bottom;
    }
}

TEST_F(ImageViewTest, AttachingAPartOfTheImage) {
    HWND view = Place(kPassive, 306, 206);
    GfxImage* im = Image(600, 400);
    const GfxRect part = {200, 300, 279, 251};  // 80 x 50
    ASSERT_EQ(ImageViewAttachRect(dialog_, kPassive, im, display_, &part), 1);
    // The part is centred like a whole image of its size: 3 + (300 - 80) / 2 = 113 across and 3 +
    // (200 - 50) / 2 = 78 down.
    EXPECT_EQ(Origin(kPassive).x, 3 + (300 - 80) / 2);
    EXPECT_EQ(Origin(kPassive).y, 3 + (200 - 50) / 2);
    GfxRect r;
    ASSERT_EQ(ImageViewGetVisibleRect(dialog_, kPassive, &r), 1);
    EXPECT_EQ(std::vector<int>({r.left, r.top, r.right, r.bottom}), std::vector<int>({200, 300, 279, 251}));
    // The part as the shown rectangle: window pixel (113, 78) shows image pixel (200, 300).
    const Shown e = {306, 206, 113, 78, 1, 1, part, 0};
    std::string first;
    EXPECT_EQ(Mismatches(Repainted(view), e, RECT{0, 0, 0, 0}, &first), 0) << first;
}

// ---- zoom ----

TEST_F(ImageViewTest, ClicksZoomInAndOutThroughTheStepsAboutTheClickedPoint) {
    HWND view = Place(kPanCaption, 306, 206);
    ImageViewSetMode(view, kImageViewModeZoom);
    GfxImage* im = Image(600, 400);
    ASSERT_EQ(ImageViewAttach(dialog_, kPanCaption, im, display_), 1);
    // The view area's centre, at (153, 103).
    const int centreX = 3 + 301 / 2, centreY = 3 + 201 / 2;
    // In from 1:1, each click on a point off the centre: the point under it moves to the centre.
    const int ins[][2] = {{2, 1}, {3, 1}, {4, 1}, {6, 1}, {16, 1}, {16, 1}};
    // The steps run 2:1, 3:1, 4:1, 6:1, 16:1 and 16:1 again. At the last step a click still
    // recentres and notifies, unlike a click out at 1:10 below.
    for (const auto& step : ins) {
        const GfxPoint c = {centreX + 5, centreY - 4};
        GfxPoint q, r;
        // q is the image point under the click before the zoom. Unmapping it afterwards gives
        // where that point now shows.
        GcMapPoint(&q, State(kPanCaption)->mapping, &c);
        Log() = Heard();
        Click(view, c.x, c.y);
        EXPECT_EQ(Terms(kPanCaption), (std::vector<int>{step[0], step[0], step[1], -step[1]}));
        GcUnmapPoint(&r, State(kPanCaption)->mapping, &q);
        EXPECT_EQ(r.x, centreX) << step[0] << ":" << step[1];
        EXPECT_EQ(r.y, centreY) << step[0] << ":" << step[1];
        EXPECT_EQ(State(kPanCaption)->timerRunning, 1);
        EXPECT_EQ(Changes(kPanCaption), 0u) << "not before the timer";
        Tick(view);
        EXPECT_EQ(Changes(kPanCaption), 1u);
        // The tick reports once and stops the timer.
        EXPECT_EQ(State(kPanCaption)->timerRunning, 0);
    }
    EXPECT_EQ(ImageViewIsZoomedIn(dialog_, kPanCaption), 1);
    // Out from 1:1, with the right button and with Shift and the left button.
    ASSERT_EQ(ImageViewAttach(dialog_, kPanCaption, im, display_), 1);
    // Out from 1:1 through 1:2, 1:3, 1:4 and 1:10, alternating the right button with Shift and the
    // left button.
    const int outs[][2] = {{1, 2}, {1, 3}, {1, 4}, {1, 10}};
    bool shift = false;
    for (const auto& step : outs) {
        Log() = Heard();
        if (shift) {
            Send(view, WM_LBUTTONDOWN, centreX, centreY, MK_LBUTTON | MK_SHIFT);
            Send(view, WM_LBUTTONUP, centreX, centreY, MK_SHIFT);
        } else {
            Click(view, centreX, centreY, false);
        }
        shift = !shift;
        EXPECT_EQ(Terms(kPanCaption), (std::vector<int>{step[0], step[0], step[1], -step[1]}));
        Tick(view);
        EXPECT_EQ(Changes(kPanCaption), 1u);
    }
    EXPECT_EQ(ImageViewIsZoomedIn(dialog_, kPanCaption), 0);
    // At 1:10 the 600 x 400 image is 60 x 40 window pixels: centred.
    EXPECT_EQ(Origin(kPanCaption).x, 3 + (300 - 60) / 2);
    EXPECT_EQ(Origin(kPanCaption).y, 3 + (200 - 40) / 2);
    // One more click out changes nothing and tells nothing.
    Log() = Heard();
    const GfxPoint before = Origin(kPanCaption);
    Click(view, centreX + 20, centreY, false);
    // Still 1:10, and below neither a timer nor a notification: the smallest step does not
    // recentre.
    EXPECT_EQ(Terms(kPanCaption), (std::vector<int>{1, 1, 10, -10}));
    EXPECT_EQ(Origin(kPanCaption).x, before.x);
    EXPECT_EQ(State(kPanCaption)->timerRunning, 0);
    Tick(view);
    EXPECT_EQ(Changes(kPanCaption), 0u);
}

// The caption: its text at its place, white glyphs inverting the image beneath them.
struct GlyphMask {
    // The text's extent and, row by row, which of its pixels are lit.
    int w = 0, h = 0;
    std::vector<bool> on;
};

GlyphMask Glyphs(HWND view, const char* text) {
    GlyphMask m;
    HDC dc = GetDC(view);
    SIZE ext = {};
    const int length = static_cast<int>(strlen(text));
    GetTextExtentPoint32A(dc, text, length, &ext);
    // Rendered as the caption is, one bit a pixel, then read back as a 32-bit DIB.
    HDC memory = CreateCompatibleDC(dc);
    // A 1-bit bitmap, drawn white on an opaque black background with the view DC's current font.
    HBITMAP bitmap = CreateBitmap(ext.cx, ext.cy, 1, 1, nullptr);
    HGDIOBJ oldBitmap = SelectObject(memory, bitmap);
    HGDIOBJ oldFont = SelectObject(memory, GetCurrentObject(dc, OBJ_FONT));
    SetTextColor(memory, RGB(255, 255, 255));
    SetBkColor(memory, RGB(0, 0, 0));
    SetBkMode(memory, OPAQUE);
    TextOutA(memory, 0, 0, text, length);
    SelectObject(memory, oldFont);
    SelectObject(memory, oldBitmap);
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = ext.cx;
    // A negative height reads the rows top-down, so entry y * w + x is pixel (x, y).
    bi.bmiHeader.biHeight = -ext.cy;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    std::vector<uint32_t> px(static_cast<size_t>(ext.cx) * ext.cy);
    GetDIBits(memory, bitmap, 0, ext.cy, px.data(), &bi, DIB_RGB_COLORS);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(view, dc);
    m.w = ext.cx;
    m.h = ext.cy;
    // In the 32-bit readout a lit pixel is 0xFFFFFF and an unlit one is 0.
    for (uint32_t v : px) m.on.push_back((v & 0xFFFFFFu) == 0xFFFFFFu);
    return m;
}

// Pixels where `with` differs from `without` must be exactly the glyphs of `text`, inverted,
// with their top-left corner at (x, y).
void ExpectCaption(HWND view, const std::vector<uint32_t>& with, const std::vector<uint32_t>& without, int cx,
                   const char* text, int x, int y) {
    const GlyphMask m = Glyphs(view, text);
    ASSERT_GT(m.w, 0);
    int lit = 0, wrong = 0;
    for (size_t i = 0; i < with.size(); ++i) {
        const int px = static_cast<int>(i % cx), py = static_cast<int>(i / cx);
        const bool inBox = px >= x && px < x + m.w && py >= y && py < y + m.h;
        // Pixels outside the text box count as unlit.
        const bool glyph = inBox && m.on[(py - y) * m.w + (px - x)];
        if (glyph) {
            ++lit;
            // XOR with 0xFFFFFF gives the inverse colour. Every pixel that is not part of a glyph
            // must be unchanged.
            wrong += with[i] != (without[i] ^ 0xFFFFFFu);
        } else {
            wrong += with[i] != without[i];
        }
    }
    // Requiring at least one lit pixel stops an empty mask from passing.
    EXPECT_GT(lit, 0) << text;
    EXPECT_EQ(wrong, 0) << text;
}

TEST_F(ImageViewTest, AFittedAttachShowsItsZoomInTheCaptionAndStepsFromIt) {
    // A client 305 wide gives W = 300; a 60-pixel image: 500%.
    HWND view = Place(kFitCaption, 305, 205);
    GfxImage* im = Image(60, 40);
    ASSERT_EQ(ImageViewAttach(dialog_, kFitCaption, im, display_), 1);
    // Each axis is fitted on its own: 300 / 60 and 200 / 40 are both 5, hence 500%.
    EXPECT_EQ(Terms(kFitCaption), (std::vector<int>{300, 200, 60, -40}));
    EXPECT_EQ(ImageViewIsZoomedIn(dialog_, kFitCaption), 1);
    GfxRect r;
    ASSERT_EQ(ImageViewGetVisibleRect(dialog_, kFitCaption, &r), 1);
    EXPECT_EQ(std::vector<int>({r.left, r.top, r.right, r.bottom}), std::vector<int>({0, 39, 59, 0}));
    const std::vector<uint32_t> with = Repainted(view);
    // Clearing the caption style and repainting gives the same picture without the text. The style
    // is set again straight after.
    SetWindowLongA(view, GWL_STYLE, GetWindowLongA(view, GWL_STYLE) & ~static_cast<LONG>(kImageViewStyleCaption));
    const std::vector<uint32_t> without = Repainted(view);
    SetWindowLongA(view, GWL_STYLE, GetWindowLongA(view, GWL_STYLE) | static_cast<LONG>(kImageViewStyleCaption));
    // The image covers the view area from (3, 3): the caption sits 2 pixels in, on its upper edge.
    ExpectCaption(view, with, without, 305, "500%", 5, 3);

    // Clicks step from the fitted ratio: in 6:1, and from a fresh attach out 4:1.
    ImageViewSetMode(view, kImageViewModeZoom);
    // Steps follow from the fitted 5:1: the next step in is 6:1, and after a fresh attach the next
    // step out is 4:1.
    Click(view, 150, 100);
    EXPECT_EQ(Terms(kFitCaption), (std::vector<int>{6, 6, 1, -1}));
    ASSERT_EQ(ImageViewAttach(dialog_, kFitCaption, im, display_), 1);
    Click(view, 150, 100, false);
    EXPECT_EQ(Terms(kFitCaption), (std::vector<int>{4, 4, 1, -1}));
    // At 4:1 the 60 x 40 image is 240 x 160: centred in the 299 x 199 pixels inside the frame,
    // and its caption 2 pixels in from the image.
    EXPECT_EQ(Origin(kFitCaption).x, 3 + (299 - 240) / 2);
    EXPECT_EQ(Origin(kFitCaption).y, 3 + (199 - 160) / 2);
    const std::vector<uint32_t> at400 = Repainted(view);
    SetWindowLongA(view, GWL_STYLE, GetWindowLongA(view, GWL_STYLE) & ~static_cast<LONG>(kImageViewStyleCaption));
    const std::vector<uint32_t> plain = Repainted(view);
    SetWindowLongA(view, GWL_STYLE, GetWindowLongA(view, GWL_STYLE) | static_cast<LONG>(kImageViewStyleCaption));
    ExpectCaption(view, at400, plain, 305, "400%", 32 + 2, 22);
}

// A client 5 pixels wide or less leaves no view area to fit to: the attach shows 1:1, and clicks
// and the caption work from there.
TEST_F(ImageViewTest, AFittedAttachToAViewTooSmallFallsBackToOneToOne) {
    // Each size has an axis of 5 pixels or less.
    const struct {
        int cx, cy;
    } sizes[] = {{5, 100}, {4, 100}, {2, 100}, {100, 5}, {100, 3}, {5, 5}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.cx) + " x " + std::to_string(size.cy));
        HWND view = Place(kFitCaption, size.cx, size.cy);
        ASSERT_EQ(ImageViewAttach(dialog_, kFitCaption, Image(60, 40), display_), 1);
        EXPECT_EQ(Terms(kFitCaption), (std::vector<int>{1, 1, 1, -1}));
        // The grab's pixels go unchecked; it only makes the view paint with a caption at this
        // size.
        GrabClient(view);  // paints, with the caption
        ImageViewSetMode(view, kImageViewModeZoom);
        Click(view, 1, 1);
        // From 1:1, a click in gives 2:1. The two clicks out then go 2:1 to 1:1 to 1:2.
        EXPECT_EQ(Terms(kFitCaption), (std::vector<int>{2, 2, 1, -1}));
        Click(view, 1, 1, false);
        Click(view, 1, 1, false);
        EXPECT_EQ(Terms(kFitCaption), (std::vector<int>{1, 1, 2, -2}));
        GrabClient(view);
    }
}

// ---- pan ----

TEST_F(ImageViewTest, APressAndReleaseWithinThreePixelsZoomsFartherPansTheWholeDistance) {
    HWND view = Place(kPanCaption, 306, 206);
    GfxImage* im = Image(600, 400);
    // Within 3 pixels on both axes, a press and release is a click: it zooms to 2:1 about the
    // release point, which lands at the centre (153, 103). Beyond 3 on either axis, the image
    // moves by the whole drag; for example, (-30, -50) leaves the origin at (-27, -47).
    struct Case {
        int dx, dy;
        bool zooms;
    } cases[] = {
        {3, 0, true}, {0, -3, true}, {-3, 3, true}, {-4, 0, false}, {0, -5, false}, {-2, -4, false}, {-30, -50, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.dx) + ", " + std::to_string(c.dy));
        ASSERT_EQ(ImageViewAttach(dialog_, kPanCaption, im, display_), 1);
        const int x0 = 150, y0 = 100;
        const GfxPoint c1 = {x0 + c.dx, y0 + c.dy};
        GfxPoint q;
        // q is the image point under the release before anything changes.
        GcMapPoint(&q, State(kPanCaption)->mapping, &c1);
        Drag(view, x0, y0, c1.x, c1.y);
        if (c.zooms) {
            EXPECT_EQ(Terms(kPanCaption), (std::vector<int>{2, 2, 1, -1}));
            GfxPoint r;
            GcUnmapPoint(&r, State(kPanCaption)->mapping, &q);
            EXPECT_EQ(r.x, 153) << "zoomed about the release point";
            EXPECT_EQ(r.y, 103);
        } else {
            EXPECT_EQ(Terms(kPanCaption), (std::vector<int>{1, 1, 1, -1}));
            EXPECT_EQ(Origin(kPanCaption).x, 3 + c.dx);
            EXPECT_EQ(Origin(kPanCaption).y, 3 + c.dy);
        }
        // Either way the press is over: not pressed, not panning, no capture, and the timer
        // running to tell the parent.
        EXPECT_EQ(State(kPanCaption)->pressed, 0);
        EXPECT_EQ(State(kPanCaption)->panning, 0);
        EXPECT_NE(GetCapture(), view);
        EXPECT_EQ(State(kPanCaption)->timerRunning, 1);
    }
}

TEST_F(ImageViewTest, PanningMovesALargeImageUntilItsEdgesAndShowsItAsItMoves) {
    HWND view = Place(kPanCaption, 306, 206);
    ASSERT_EQ(ImageViewAttach(dialog_, kPanCaption, Image(600, 400), display_), 1);
    GrabClient(view);
    // The press is at (100, 100). Each move below shifts the image by the distance from the
    // previous pointer position.
    Send(view, WM_LBUTTONDOWN, 100, 100, MK_LBUTTON);
    // The lowest origins are 3 + 300 - 600 = -297 and 3 + 200 - 400 = -197. Moves count from the
    // last pointer position, so a move 10 right after the stop moves the image 10 right at once,
    // to -287.
    struct Step {
        int x, y;
        int ox, oy;
    } steps[] = {
        {60, 80, -37, -17},      // the whole distance at once
        {50, 75, -47, -22},
        {-1000, -1000, -297, -197},  // the right and bottom edges stop it
        {-990, -1000, -287, -197},
        {2000, 2000, 3, 3},      // and the left and top ones
    };
    for (const Step& s : steps) {
        Send(view, WM_MOUSEMOVE, s.x, s.y, MK_LBUTTON);
        EXPECT_EQ(Origin(kPanCaption).x, s.ox) << s.x;
        EXPECT_EQ(Origin(kPanCaption).y, s.oy) << s.y;
        EXPECT_EQ(State(kPanCaption)->panning, 1);
        // While the image moves the caption is away.
        const Shown e = {306, 206, s.ox, s.oy, 1, 1, {0, 399, 599, 0}, 0};
        std::string first;
        EXPECT_EQ(Mismatches(GrabClient(view), e, RECT{0, 0, 0, 0}, &first), 0) << s.x << ": " << first;
    }
    // Another 10 right at the left edge leaves the origin at 3.
    Send(view, WM_MOUSEMOVE, 2010, 2000, MK_LBUTTON);
    Send(view, WM_LBUTTONUP, 2010, 2000);
    EXPECT_EQ(Origin(kPanCaption).x, 3);
    EXPECT_EQ(Terms(kPanCaption), (std::vector<int>{1, 1, 1, -1}));
    GfxRect r;
    ASSERT_EQ(ImageViewGetVisibleRect(dialog_, kPanCaption, &r), 1);
    // The top-left 300 x 200 of the image.
    EXPECT_EQ(std::vector<int>({r.left, r.top, r.right, r.bottom}), std::vector<int>({0, 399, 299, 200}));
}

// A view made taller than its image after it was panned: the next pan across settles the image
// down the view too, and what is shown follows both moves.
TEST_F(ImageViewTest, APanAfterAResizeSettlesTheOtherAxisToo) {
    HWND view = Place(kPanCaption, 306, 206);
    ASSERT_EQ(ImageViewAttach(dialog_, kPanCaption, Image(600, 400), display_), 1);
    // 100 up and to the left: the origin goes from (3, 3) to (-97, -97). The tick ends the timer
    // before the resize.
    Drag(view, 200, 200, 100, 100);
    ASSERT_EQ(Origin(kPanCaption).x, -97);
    ASSERT_EQ(Origin(kPanCaption).y, -97);
    Tick(view);
    // 500 pixels tall inside the frame, more than the 400-pixel image.
    Place(kPanCaption, 306, 506);
    GrabClient(view);
    Drag(view, 100, 100, 90, 100);
    EXPECT_EQ(Origin(kPanCaption).x, -107);
    // Across by 10 to -107, and centred down: 3 + 100 / 2 = 53.
    EXPECT_EQ(Origin(kPanCaption).y, 3 + (500 - 400) / 2);
    const Shown e = {306, 506, -107, 53, 1, 1, {0, 399, 599, 0}, 0};
    std::string first;
    // The caption came back at the release: leave its corner out.
    EXPECT_EQ(Mismatches(GrabClient(view), e, RECT{3, 53, 80, 80}, &first), 0) << first;
}

TEST_F(ImageViewTest, ASmallImageStaysCentredAndItsCaptionComesBackAfterADrag) {
    HWND view = Place(kPanCaption, 306, 206);
    // The caption "100%" sits at (105, 78), 2 pixels in from the centred image's left edge, on its
    // top row.
    ASSERT_EQ(ImageViewAttach(dialog_, kPanCaption, Image(100, 50), display_), 1);
    const std::vector<uint32_t> with = Repainted(view);
    SetWindowLongA(view, GWL_STYLE, GetWindowLongA(view, GWL_STYLE) & ~static_cast<LONG>(kImageViewStyleCaption));
    const std::vector<uint32_t> without = Repainted(view);
    SetWindowLongA(view, GWL_STYLE, GetWindowLongA(view, GWL_STYLE) | static_cast<LONG>(kImageViewStyleCaption));
    // Repainting again gives the same pixels, so the caption is drawn the same way each time.
    ASSERT_EQ(Repainted(view), with);
    ExpectCaption(view, with, without, 306, "100%", 103 + 2, 78);

    Send(view, WM_LBUTTONDOWN, 150, 100, MK_LBUTTON);
    Send(view, WM_MOUSEMOVE, 100, 70, MK_LBUTTON);
    // An image smaller than the view does not move: the origin stays at (103, 78).
    EXPECT_EQ(Origin(kPanCaption).x, 103);
    EXPECT_EQ(Origin(kPanCaption).y, 78);
    EXPECT_EQ(GrabClient(view), without) << "the caption drawn a second time is gone";
    Send(view, WM_MOUSEMOVE, 300, 200, MK_LBUTTON);
    Send(view, WM_LBUTTONUP, 300, 200);
    EXPECT_EQ(Origin(kPanCaption).x, 103);
    EXPECT_EQ(GrabClient(view), with) << "and the release shows it again";
    GfxRect r;
    ASSERT_EQ(ImageViewGetVisibleRect(dialog_, kPanCaption, &r), 1);
    EXPECT_EQ(std::vector<int>({r.left, r.top, r.right, r.bottom}), std::vector<int>({0, 49, 99, 0}));
}

// A drag whose capture is taken away ends as a release would end it: the caption is back, the
// parent hears of the pan after the timer, and the later release does nothing.
TEST_F(ImageViewTest, ADragThatLosesTheCaptureEndsThePan) {
    HWND view = Place(kPanCaption, 306, 206);
    GfxImage* im = Image(600, 400);
    struct Case {
        const char* what;
        bool pans;
        std::function<void()> take;
    } cases[] = {
        {"another window takes the capture", true, [] { SetCapture(dialog_); }},
        {"the system cancels the mode", true, [view] { SendMessageA(view, WM_CANCELMODE, 0, 0); }},
        {"the capture is released", true, [] { ReleaseCapture(); }},
        {"a click loses its capture", false, [] { SetCapture(dialog_); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(ImageViewAttach(dialog_, kPanCaption, im, display_), 1);
        // Each case starts with no timer, so timerRunning afterwards comes from this drag alone.
        ImageViewStopRepeat(dialog_, kPanCaption);
        Repainted(view);
        Log() = Heard();
        Send(view, WM_LBUTTONDOWN, 150, 100, MK_LBUTTON);
        ASSERT_EQ(GetCapture(), view);
        // 110 moves by 40 on each axis, which is a pan; 151 moves by 1, which is still a click.
        const int to = c.pans ? 110 : 151;
        Send(view, WM_MOUSEMOVE, to, to - 50, MK_LBUTTON);
        UpdateWindow(view);  // what the scroll uncovered, drawn while the caption is away
        const GfxPoint moved = Origin(kPanCaption);
        c.take();
        // Frees the capture the dialog took in two of the cases; after the other two it changes
        // nothing.
        ReleaseCapture();
        EXPECT_EQ(State(kPanCaption)->pressed, 0);
        EXPECT_EQ(State(kPanCaption)->panning, 0);
        // The timer starts only when the image actually moved.
        EXPECT_EQ(State(kPanCaption)->timerRunning, c.pans ? 1 : 0);
        EXPECT_NE(GetCapture(), view);
        // The caption is on the screen again: the image covers the view area from its top-left
        // corner, so it sits at (5, 3).
        const std::vector<uint32_t> now = GrabClient(view);
        SetWindowLongA(view, GWL_STYLE, GetWindowLongA(view, GWL_STYLE) & ~static_cast<LONG>(kImageViewStyleCaption));
        const std::vector<uint32_t> without = Repainted(view);
        SetWindowLongA(view, GWL_STYLE, GetWindowLongA(view, GWL_STYLE) | static_cast<LONG>(kImageViewStyleCaption));
        ExpectCaption(view, now, without, 306, "100%", 5, 3);
        // The release that follows is ignored: no zoom.
        Send(view, WM_LBUTTONUP, to, to - 50);
        EXPECT_EQ(Terms(kPanCaption), (std::vector<int>{1, 1, 1, -1}));
        EXPECT_EQ(Origin(kPanCaption).x, moved.x);
        EXPECT_EQ(Origin(kPanCaption).y, moved.y);
        Tick(view);
        EXPECT_EQ(Changes(kPanCaption), c.pans ? 1u : 0u);
    }
}

// ---- the update timer ----

TEST_F(ImageViewTest, TwoQuickPansGiveOneNotificationAfterTheTimer) {
    HWND view = Place(kPanCaption, 306, 206);
    ASSERT_EQ(ImageViewAttach(dialog_, kPanCaption, Image(600, 400), display_), 1);
    // The first pan starts the timer.
    Drag(view, 150, 100, 120, 80);
    EXPECT_EQ(State(kPanCaption)->timerRunning, 1);
    Send(view, WM_LBUTTONDOWN, 120, 80, MK_LBUTTON);
    EXPECT_EQ(State(kPanCaption)->timerRunning, 0) << "a press stops it";
    // The press remembers that the timer was running, so the release can start it again.
    EXPECT_EQ(State(kPanCaption)->timerWasRunning, 1);
    Send(view, WM_MOUSEMOVE, 100, 60, MK_LBUTTON);
    Send(view, WM_LBUTTONUP, 100, 60);
    EXPECT_EQ(State(kPanCaption)->timerRunning, 1);
    EXPECT_EQ(Changes(kPanCaption), 0u);
    Tick(view);
    // One command for both pans.
    ASSERT_EQ(Log().commands.size(), 1u);
    EXPECT_EQ(Log().commands[0].id, kPanCaption);
    EXPECT_EQ(Log().commands[0].code, kImageViewChanged);
    EXPECT_EQ(Log().commands[0].from, view);
    // A second tick adds nothing, because the first one stopped the timer.
    Tick(view);
    EXPECT_EQ(Changes(kPanCaption), 1u);
    EXPECT_EQ(State(kPanCaption)->timerRunning, 0);

    // A press that ends without moving anything (mode 0 here) keeps a running timer going.
    Drag(view, 150, 100, 120, 80);
    ImageViewSetMode(view, kImageViewModePassive);
    Click(view, 150, 100);
    EXPECT_EQ(State(kPanCaption)->timerRunning, 1);
    // Outside modes 1 and 2 a tick tells nothing and the timer goes on.
    for (int mode : {0, 3, 4, 9}) {
        ImageViewSetMode(view, mode);
        Tick(view);
        EXPECT_EQ(State(kPanCaption)->timerRunning, 1) << mode;
    }
    EXPECT_EQ(Changes(kPanCaption), 1u);
    // Modes outside 0 to 4 ask for the timer on every release.
    ImageViewSetMode(view, 9);
    // Stopped first, so the running timer below comes from the release in mode 9.
    ImageViewStopRepeat(dialog_, kPanCaption);
    Click(view, 150, 100);
    EXPECT_EQ(State(kPanCaption)->timerRunning, 1);
    // StopRepeat stops it: no tick tells the parent.
    ImageViewSetMode(view, kImageViewModePan);
    EXPECT_EQ(ImageViewStopRepeat(dialog_, kPanCaption), 1);
    EXPECT_EQ(State(kPanCaption)->timerRunning, 0);
    Tick(view);
    EXPECT_EQ(Changes(kPanCaption), 1u);
}

TEST_F(ImageViewTest, AReleaseWhosePressWasElsewhereIsIgnored) {
    HWND view = Place(kPanCaption, 306, 206);
    ASSERT_EQ(ImageViewAttach(dialog_, kPanCaption, Image(600, 400), display_), 1);
    for (int mode = 0; mode <= 4; ++mode) {
        ImageViewSetMode(view, mode);
        // Releases with no press in this view give no zoom, no timer, no notification and no menu.
        Send(view, WM_LBUTTONUP, 150, 100);
        Send(view, WM_RBUTTONUP, 150, 100);
        EXPECT_EQ(Terms(kPanCaption), (std::vector<int>{1, 1, 1, -1})) << mode;
        EXPECT_EQ(State(kPanCaption)->timerRunning, 0) << mode;
    }
    EXPECT_TRUE(Log().notifies.empty());
    EXPECT_TRUE(Log().menus.empty());
    // Not even a timer that ran at an earlier press starts again.
    ImageViewSetMode(view, kImageViewModePan);
    Drag(view, 150, 100, 120, 80);
    Send(view, WM_LBUTTONDOWN, 120, 80, MK_LBUTTON);  // timerWasRunning
    SendMessageA(view, WM_CANCELMODE, 0, 0);
    ImageViewStopRepeat(dialog_, kPanCaption);
    Send(view, WM_LBUTTONUP, 120, 80);
    // The press set timerWasRunning, yet the release after the cancel does not start the timer.
    EXPECT_EQ(State(kPanCaption)->timerRunning, 0);
}

// ---- colour pick, context menu and marker ----

TEST_F(ImageViewTest, ColourPicksReportThePixelUnderThePointerInsideTheImage) {
    HWND view = Place(kPassive, 306, 206);
    GfxImage* im = Image(100, 50);
    ASSERT_EQ(ImageViewAttach(dialog_, kPassive, im, display_), 1);
    ImageViewSetMode(view, kImageViewModePick);
    // The image lies at (103, 78) to (202, 127).
    struct Case {
        const char* what;
        UINT message;
        int x, y;
        bool reports;
        GfxPoint pixel;
    } cases[] = {
        {"a move over the image", WM_MOUSEMOVE, 150, 100, true, {47, 27}},
        {"its top-left pixel", WM_MOUSEMOVE, 103, 78, true, {0, 49}},
        {"its bottom-right pixel", WM_MOUSEMOVE, 202, 127, true, {99, 0}},
        {"left of it", WM_MOUSEMOVE, 102, 100, false, {}},
        {"below it", WM_MOUSEMOVE, 150, 128, false, {}},
        {"on the frame", WM_MOUSEMOVE, 1, 1, false, {}},
        {"a release over the image", WM_LBUTTONUP, 120, 90, true, {17, 37}},
        {"a right-button release over it", WM_RBUTTONUP, 200, 80, true, {97, 47}},
        {"a release beside it", WM_LBUTTONUP, 50, 50, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A release needs a press in this view first. The press point does not matter; the pixel
        // comes from the release.
        if (c.message != WM_MOUSEMOVE) Send(view, c.message == WM_LBUTTONUP ? WM_LBUTTONDOWN : WM_RBUTTONDOWN, 150, 100);
        Log() = Heard();
        Send(view, c.message, c.x, c.y);
        ASSERT_EQ(Log().notifies.size(), c.reports ? 1u : 0u);
        if (c.reports) {
            const ImageViewNotify& n = Log().notifies[0];
            EXPECT_EQ(n.header.hwndFrom, view);
            EXPECT_EQ(n.header.idFrom, static_cast<UINT_PTR>(kPassive));
            // A move and a release report under different codes.
            EXPECT_EQ(n.header.code, c.message == WM_MOUSEMOVE ? 1036u : 1034u);
            ColorSpec expected;
            ASSERT_EQ(GetPixelColor(&expected, im, c.pixel.x, c.pixel.y), 1);
            EXPECT_EQ(memcmp(&n.color, &expected, sizeof expected), 0);
            // A pick carries only the colour; its point stays zero.
            EXPECT_EQ(n.point.x, 0);
            EXPECT_EQ(n.point.y, 0);
        }
        EXPECT_NE(GetCapture(), view);
        // A pick holds no capture and starts no timer.
        EXPECT_EQ(State(kPassive)->timerRunning, 0);
    }
}

TEST_F(ImageViewTest, ARightButtonReleaseInModeZeroAsksForTheContextMenu) {
    HWND view = Place(kPassive, 306, 206);
    ASSERT_EQ(ImageViewAttach(dialog_, kPassive, Image(100, 50), display_), 1);
    Click(view, 40, 30, true);
    EXPECT_TRUE(Log().menus.empty()) << "not the left button";
    // The request goes to the dialog with the view as wParam and the release point in screen
    // coordinates.
    Click(view, 40, 30, false);
    ASSERT_EQ(Log().menus.size(), 1u);
    POINT p = {40, 30};
    ClientToScreen(view, &p);
    EXPECT_EQ(Log().menus[0].first, reinterpret_cast<WPARAM>(view));
    EXPECT_EQ(GET_X_LPARAM(Log().menus[0].second), p.x);
    EXPECT_EQ(GET_Y_LPARAM(Log().menus[0].second), p.y);
    EXPECT_EQ(Terms(kPassive), (std::vector<int>{1, 1, 1, -1}));
    EXPECT_EQ(State(kPassive)->timerRunning, 0);
    EXPECT_EQ(SendMessageA(view, WM_KEYDOWN, VK_LEFT, 0), 1);
}

bool SameRegion(HRGN a, const std::vector<RECT>& rects) {
    // Builds the union of the rectangles, which may overlap, and compares it with the given region
    // using EqualRgn.
    HRGN b = CreateRectRgn(0, 0, 0, 0);
    for (const RECT& r : rects) {
        HRGN one = CreateRectRgnIndirect(&r);
        CombineRgn(b, b, one, RGN_OR);
        DeleteObject(one);
    }
    const bool same = EqualRgn(a, b) != 0;
    DeleteObject(b);
    return same;
}

TEST_F(ImageViewTest, TheMarkerMovesToAClickInsideTheImage) {
    HWND view = Place(kPanMarker, 306, 206);
    GfxImage* im = Image(100, 50);
    ASSERT_EQ(ImageViewAttach(dialog_, kPanMarker, im, display_), 1);
    ASSERT_EQ(State(kPanMarker)->markerShown, 1);
    // Attach puts the marker at the image's centre: 100 / 2 and 50 / 2.
    EXPECT_EQ(State(kPanMarker)->marker.x, 50);
    EXPECT_EQ(State(kPanMarker)->marker.y, 25);
    // Drawn at (103 + 50, 78 + 49 - 25): a black cross of 15 pixels each way in a white outline.
    auto expectMarker = [&](const std::vector<uint32_t>& px, int x, int y) {
        // The cross is black from -7 to 7 on both axes. The listed points, one step past its arms
        // and sides, are white.
        auto at = [&](int u, int v) { return px[static_cast<size_t>(v) * 306 + u]; };
        for (int d = -7; d <= 7; ++d) {
            EXPECT_EQ(at(x + d, y), 0u) << d;
            EXPECT_EQ(at(x, y + d), 0u) << d;
        }
        const int white[][2] = {{1, -8}, {1, -1}, {8, -1}, {8, 1}, {1, 1}, {1, 8}, {-1, 8}, {-1, 1},
                                {-8, 1}, {-8, -1}, {-1, -1}, {-1, -8}, {0, -8}, {0, 8}, {-8, 0}, {8, 0}, {1, -4}};
        for (const auto& w : white) EXPECT_EQ(at(x + w[0], y + w[1]), 0xFFFFFFu) << w[0] << ", " << w[1];
    };
    const std::vector<uint32_t> first = Repainted(view);
    expectMarker(first, 153, 102);

    ImageViewSetMode(view, kImageViewModeMarker);
    // x 303 in a view 306 wide has cx - 1 - 303 = 2, so it lies on the frame's third ring.
    struct Case {
        const char* what;
        int x, y;
        bool moves;
        GfxPoint to;
    } cases[] = {
        {"a click inside the image", 120, 90, true, {17, 37}},
        {"beside the image", 50, 50, false, {}},
        {"on the frame", 1, 100, false, {}},
        {"on the frame's inner ring", 303, 100, false, {}},
        {"the image's bottom-right pixel", 202, 127, true, {99, 0}},
    };
    GfxPoint old = {153, 102};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Painted and then validated, so the update region read after the click holds only what
        // the click invalidated.
        UpdateWindow(view);
        ValidateRect(view, nullptr);
        Log() = Heard();
        Click(view, c.x, c.y);
        HRGN update = CreateRectRgn(0, 0, 0, 0);
        const int kind = GetUpdateRgn(view, update, FALSE);
        if (c.moves) {
            // An 18 x 18 square around both the old and the new window position, nine pixels each
            // way, wide enough for the outline's reach of 8.
            const std::vector<RECT> squares = {{old.x - 9, old.y - 9, old.x + 9, old.y + 9},
                                               {c.x - 9, c.y - 9, c.x + 9, c.y + 9}};
            EXPECT_TRUE(SameRegion(update, squares));
            ASSERT_EQ(Log().notifies.size(), 1u);
            // A move reports the new image point under the marker's code.
            EXPECT_EQ(Log().notifies[0].header.code, 1035u);
            EXPECT_EQ(Log().notifies[0].point.x, c.to.x);
            EXPECT_EQ(Log().notifies[0].point.y, c.to.y);
            EXPECT_EQ(State(kPanMarker)->marker.x, c.to.x);
            EXPECT_EQ(State(kPanMarker)->marker.y, c.to.y);
            const std::vector<uint32_t> px = GrabClient(view);
            expectMarker(px, c.x, c.y);
            // Where it was, the image shows again.
            const Shown e = {306, 206, 103, 78, 1, 1, {0, 49, 99, 0}, 0};
            // The old centre shows the image again.
            EXPECT_EQ(px[static_cast<size_t>(old.y) * 306 + old.x], e.At(old.x, old.y));
            old = {c.x, c.y};
        } else {
            // A click off the image invalidates nothing and reports nothing.
            EXPECT_EQ(kind, NULLREGION);
            EXPECT_TRUE(Log().notifies.empty());
        }
        DeleteObject(update);
        EXPECT_EQ(State(kPanMarker)->timerRunning, 0);
    }
    // A marker far outside the view area invalidates nothing where it was: only the square
    // around the click.
    ASSERT_EQ(ImageViewAttach(dialog_, kPanMarker, Image(600, 400), display_), 1);
    ImageViewSetMode(view, kImageViewModeZoom);
    for (int i = 0; i < 5; ++i) Click(view, 5, 5);  // 16:1 at the image's top-left corner
    GfxPoint p;
    GcUnmapPoint(&p, State(kPanMarker)->mapping, &State(kPanMarker)->marker);
    // The old marker maps more than nine pixels right of the view area's last column, so its
    // square would lie wholly outside.
    ASSERT_GT(p.x, 303 + 9);
    ImageViewSetMode(view, kImageViewModeMarker);
    UpdateWindow(view);
    ValidateRect(view, nullptr);
    Log() = Heard();
    Click(view, 100, 100);
    HRGN update = CreateRectRgn(0, 0, 0, 0);
    GetUpdateRgn(view, update, FALSE);
    // Only the square around the click: 100 ± 9.
    EXPECT_TRUE(SameRegion(update, {{91, 91, 109, 109}}));
    DeleteObject(update);
    ASSERT_EQ(Log().notifies.size(), 1u);
    GfxPoint q;
    const GfxPoint c = {100, 100};
    // The reported point is the image point under the click.
    GcMapPoint(&q, State(kPanMarker)->mapping, &c);
    EXPECT_EQ(Log().notifies[0].point.x, q.x);
    EXPECT_EQ(Log().notifies[0].point.y, q.y);
}

TEST_F(ImageViewTest, AttachingAPartPutsTheMarkerAtItsCentre) {
    HWND view = Place(kPanMarker, 306, 206);
    GfxImage* im = Image(100, 50);
    const GfxRect part = {50, 45, 89, 30};  // 40 x 16
    ASSERT_EQ(ImageViewAttachRect(dialog_, kPanMarker, im, display_, &part), 1);
    // Left plus half the width and bottom plus half the height: 50 + 20 and 30 + 8.
    EXPECT_EQ(State(kPanMarker)->marker.x, 70);
    EXPECT_EQ(State(kPanMarker)->marker.y, 38);
    // Its window position: the part is centred at (133, 95), pixel (70, 38) 20 across, 7 down.
    const std::vector<uint32_t> px = Repainted(view);
    // The cross's centre is black, and the outline's tip 8 pixels above it is white.
    EXPECT_EQ(px[static_cast<size_t>(102) * 306 + 153], 0u);
    EXPECT_EQ(px[static_cast<size_t>(102 - 8) * 306 + 153], 0xFFFFFFu);
}

// ---- previews ----

TEST_F(ImageViewTest, RedrawShowsAPreviewOnceAndLeavesTheViewAsItWas) {
    HWND view = Place(kPassive, 306, 206);
    GfxImage* source = Image(100, 50);
    GfxImage* preview = Image(80, 40, 1);
    ASSERT_EQ(ImageViewAttach(dialog_, kPassive, source, display_), 1);
    const Shown attached = {306, 206, 103, 78, 1, 1, {0, 49, 99, 0}, 0};
    std::string first;
    EXPECT_EQ(Mismatches(Repainted(view), attached, RECT{0, 0, 0, 0}, &first), 0) << first;

    // keepZoom other than 1: 1:1, the preview centred on its own.
    ASSERT_EQ(ImageViewRedraw(dialog_, kPassive, preview, 2), 1);
    const Shown once = {306, 206, 3 + 110, 3 + 80, 1, 1, {0, 39, 79, 0}, 1};
    EXPECT_EQ(Mismatches(GrabClient(view), once, RECT{0, 0, 0, 0}, &first), 0) << first;
    // The preview is drawn only once: the view keeps its image and origin, and a repaint shows the
    // source again.
    EXPECT_EQ(ImageViewGetImage(dialog_, kPassive), source);
    EXPECT_EQ(Origin(kPassive).x, 103);
    EXPECT_EQ(Mismatches(Repainted(view), attached, RECT{0, 0, 0, 0}, &first), 0) << first;

    // keepZoom 1 at the view's 2:1: the 80 x 40 preview as 160 x 80, centred.
    ImageViewSetMode(view, kImageViewModeZoom);
    // A click at the centre zooms to 2:1 about it.
    Click(view, 153, 103);
    ASSERT_EQ(ImageViewIsZoomedIn(dialog_, kPassive), 1);
    ASSERT_EQ(ImageViewRedraw(dialog_, kPassive, preview, 1), 1);
    const std::vector<uint32_t> px = GrabClient(view);
    auto at = [&](int x, int y) { return px[static_cast<size_t>(y) * 306 + x]; };
    // At 2:1 the preview is 160 x 80 and starts at 3 + 140 / 2 = 73 and 3 + 120 / 2 = 63. Image
    // pixel (0, 39) fills the 2 x 2 block there, and (79, 0) ends at 73 + 159 = 232 and 63 + 79 =
    // 142.
    EXPECT_EQ(at(73, 63), PatternRgb(0, 39, 1));
    EXPECT_EQ(at(74, 64), PatternRgb(0, 39, 1));
    EXPECT_EQ(at(72, 63), Sys(COLOR_BTNFACE));
    EXPECT_EQ(at(73, 62), Sys(COLOR_BTNFACE));
    EXPECT_EQ(at(232, 142), PatternRgb(79, 0, 1));
    EXPECT_EQ(at(233, 142), Sys(COLOR_BTNFACE));
    EXPECT_EQ(at(232, 143), Sys(COLOR_BTNFACE));

    // A part of an image, as the filters draw the visible part: it fills the view.
    GfxImage* large = Image(600, 400, 2);
    ASSERT_EQ(ImageViewAttach(dialog_, kPassive, large, display_), 1);
    GfxRect visible;
    ASSERT_EQ(ImageViewGetVisibleRect(dialog_, kPassive, &visible), 1);
    // Redrawing the visible rectangle with keepZoom 2 shows it at 1:1 from (3, 3), filling the
    // view area.
    ASSERT_EQ(ImageViewRedrawRect(dialog_, kPassive, large, 2, &visible), 1);
    const Shown part = {306, 206, 3, 3, 1, 1, {0, 399, 599, 0}, 2};
    EXPECT_EQ(Mismatches(GrabClient(view), part, RECT{0, 0, 0, 0}, &first), 0) << first;
}

// ---- failures and queries ----

TEST_F(ImageViewTest, FailuresLeaveTheViewAsItWas) {
    HWND view = Place(kPassive, 306, 206);
    GfxImage* im = Image(100, 50);
    ASSERT_EQ(ImageViewAttach(dialog_, kPassive, im, display_), 1);
    const GfxContext* mapping = State(kPassive)->mapping;
    HWND button = CreateWindowExA(0, "BUTTON", "", WS_CHILD, 0, 0, 10, 10, dialog_,
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(106)), GetModuleHandleA(nullptr), nullptr);
    GfxImage* other = Image(60, 40);
    const GfxRect whole = {0, 39, 59, 0};
    GfxRect r = {9, 9, 9, 9};
    // Not an image view, no such control, no dialog.
    for (int id : {106, 999}) {
        EXPECT_EQ(ImageViewAttach(dialog_, id, other, display_), 0) << id;
        EXPECT_EQ(ImageViewAttachRect(dialog_, id, other, display_, &whole), 0) << id;
        EXPECT_EQ(ImageViewRedraw(dialog_, id, other, 1), 0) << id;
        EXPECT_EQ(ImageViewGetImage(dialog_, id), nullptr) << id;
        EXPECT_EQ(ImageViewGetVisibleRect(dialog_, id, &r), 0) << id;
        EXPECT_EQ(std::vector<int>({r.left, r.top, r.right, r.bottom}), std::vector<int>({0, 0, 0, 0}));
        EXPECT_EQ(ImageViewGetVisibleArea(dialog_, id, &r), 0) << id;
        EXPECT_EQ(ImageViewIsZoomedIn(dialog_, id), 0) << id;
        EXPECT_EQ(ImageViewStopRepeat(dialog_, id), 0) << id;
    }
    EXPECT_EQ(ImageViewAttach(nullptr, kPassive, other, display_), 0);
    EXPECT_EQ(ImageViewStopRepeat(nullptr, kPassive), 0);
    // A null rectangle pointer makes the query fail.
    EXPECT_EQ(ImageViewGetVisibleRect(dialog_, kPassive, nullptr), 0);
    ImageViewSetMode(button, 3);  // not a view: nothing happens
    ImageViewSetMode(nullptr, 3);
    // No display; no memory for the mapping.
    EXPECT_EQ(ImageViewAttach(dialog_, kPassive, other, nullptr), 0);
    // With the allocation made to fail, attach and redraw both return 0.
    QHeapFailAfter(0, 1);
    EXPECT_EQ(ImageViewAttach(dialog_, kPassive, other, display_), 0);
    EXPECT_EQ(ImageViewRedraw(dialog_, kPassive, other, 1), 0);
    QHeapFailAfter(-1, 0);
    // After the failures the view keeps its image, mapping and origin, and paints as before.
    EXPECT_EQ(ImageViewGetImage(dialog_, kPassive), im);
    EXPECT_EQ(State(kPassive)->mapping, mapping);
    EXPECT_EQ(Origin(kPassive).x, 103);
    const Shown e = {306, 206, 103, 78, 1, 1, {0, 49, 99, 0}, 0};
    std::string first;
    EXPECT_EQ(Mismatches(Repainted(view), e, RECT{0, 0, 0, 0}, &first), 0) << first;
    DestroyWindow(button);

    // A view whose state cannot be made is not created.
    QHeapFailAfter(0, 1);
    HWND none = CreateWindowExA(0, kImageViewClass, "", WS_CHILD, 0, 0, 50, 50, dialog_,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(107)), GetModuleHandleA(nullptr), nullptr);
    QHeapFailAfter(-1, 0);
    // Creation returns null when the view's state cannot be allocated.
    EXPECT_EQ(none, nullptr);
}

TEST_F(ImageViewTest, ZoomedInWhenAnImagePixelSpansMoreThanOneWindowPixel) {
    HWND view = Place(kFitCaption, 306, 206);  // W 301, H 201
    // A view counts as zoomed in when either axis shows an image pixel wider than one window
    // pixel. 600 x 100 fits 201 / 100 down, so it counts. 301 x 201 is exactly 1:1, and 301 x 202
    // is 1:1 across and below 1 down, so neither counts.
    struct Case {
        int w, h, zoomedIn;
    } cases[] = {{60, 40, 1}, {301, 201, 0}, {600, 100, 1}, {100, 600, 1}, {600, 400, 0}, {301, 202, 0}};
    for (const Case& c : cases) {
        ASSERT_EQ(ImageViewAttach(dialog_, kFitCaption, Image(c.w, c.h), display_), 1);
        EXPECT_EQ(ImageViewIsZoomedIn(dialog_, kFitCaption), c.zoomedIn) << c.w << " x " << c.h;
    }
    (void)view;
}

TEST_F(ImageViewTest, DestroyingAViewFreesWhatItHolds) {
    GfxImage* im = Image(100, 50);
    // Counted after the image exists, so only what the views allocate is compared.
    const size_t blocks = QHeapLiveBlocks();
    for (int round = 0; round < 3; ++round) {
        HWND v = CreateWindowExA(0, kImageViewClass, "", WS_CHILD | WS_VISIBLE | 0x19, 400, 300, 120, 80, dialog_,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(108)), GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(v, nullptr);
        // For the count to match each round, the second attach must not leave the first mapping's
        // blocks behind, and destroying the view must free the rest.
        ASSERT_EQ(ImageViewAttach(dialog_, 108, im, display_), 1);
        ASSERT_EQ(ImageViewAttach(dialog_, 108, im, display_), 1);
        ASSERT_EQ(ImageViewRedraw(dialog_, 108, im, 1), 1);
        Drag(v, 50, 40, 20, 10);
        GrabClient(v);
        DestroyWindow(v);
        EXPECT_EQ(QHeapLiveBlocks(), blocks) << round;
    }
}

}  // namespace
