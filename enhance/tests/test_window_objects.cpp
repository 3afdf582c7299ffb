// Window-object framework, slider and tabs, in real windows.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "dialog_ids.h"
#include "dialog_test_support.h"
#include "enhance_host.h"
#include "slider_tabs.h"
#include "window_objects.h"

namespace {

// Each test in this fixture first runs the shared dialog-test setup, which the real windows below
// depend on.
struct FrameworkTest : ::testing::Test {
    void SetUp() override { SetUpDialogTests(); }
};

// Quick Enhance's template with one of its etched lines pre-built as a frame and a second
// pre-built object of the same class whose id no template control carries.
class PrebuiltDialog : public TDialog {
public:
    // Both frame objects are built before the dialog has a window, so they can only get their
    // windows when the template is created. The second uses 4242, an id no template control has,
    // so it is never given a window.
    PrebuiltDialog() : TDialog(nullptr, IDD_QUICK_ENHANCE, TestInstance()) {
        line = new T3DWindow(this, T3DWindow::kFrame, 1, IDC_QE_LINE_1, TestInstance());
        orphan = new T3DWindow(this, T3DWindow::kFrame, 1, 4242, TestInstance());
    }
    // This writes through `destroyed` without a check, so every test sets that pointer before the
    // dialog ends. The tests treat its becoming true as proof that DoModal deleted the dialog once
    // it ended.
    ~PrebuiltDialog() override { *destroyed = true; }
    // Returning 0 refuses OK and leaves the dialog open; the OK-then-cancel case relies on this.
    int OnOK() override { return acceptOk ? 1 : 0; }
    T3DWindow* line;
    T3DWindow* orphan;
    bool acceptOk = true;
    bool* destroyed = nullptr;
};

// The object is bound, the template gives frame objects to the other lines and the banner, a plain
// button gets nothing, and the dialog is deleted when it ends.
TEST_F(FrameworkTest, PrebuiltAndFactoryControlsBindToTheirWindows) {
    bool destroyed = false;
    auto* dialog = new PrebuiltDialog;
    dialog->destroyed = &destroyed;
    bool checked = false;
    // These steps run while the modal loop is live, so they can inspect the real child windows
    // before the posted cancel ends the loop.
    ModalDriver driver({[&](HWND d) {
        EXPECT_EQ(GetWindowObject(d), dialog);
        EXPECT_EQ(dialog->window_, d);
        // The pre-built object took the template's window of its id and class.
        EXPECT_EQ(GetWindowObject(GetDlgItem(d, IDC_QE_LINE_1)), dialog->line);
        EXPECT_EQ(dialog->line->window_, GetDlgItem(d, IDC_QE_LINE_1));
        EXPECT_EQ(dialog->line->kind_, T3DWindow::kFrame);
        // The other lines got factory-made objects from their template styles: double etched lines.
        for (int id : {IDC_QE_LINE_2, IDC_TOP_LINE}) {
            // The window object is cast to TControl first so that dynamic_cast can check which
            // concrete control class the factory made.
            auto* made = dynamic_cast<T3DWindow*>(static_cast<TControl*>(GetWindowObject(GetDlgItem(d, id))));
            ASSERT_NE(made, nullptr) << id;
            EXPECT_EQ(made->kind_, T3DWindow::kDoubleLine);
            EXPECT_EQ(made->bevel_, 0);
            EXPECT_NE(made, dialog->line);
        }
        auto* banner = dynamic_cast<TBitmap*>(static_cast<TControl*>(GetWindowObject(GetDlgItem(d, IDC_BANNER))));
        ASSERT_NE(banner, nullptr);
        EXPECT_NE(banner->image_, nullptr);
        EXPECT_NE(banner->mask_, nullptr);
        // A standard button has no object.
        EXPECT_EQ(GetWindowObject(GetDlgItem(d, IDOK)), nullptr);
        // The object with id 4242 found no template window, so it stays unbound while the dialog
        // runs.
        EXPECT_FALSE(dialog->orphan->IsBound());
        checked = true;
        PostCommand(d, IDCANCEL);
    }});
    // DoModal returns the command that ended it; cancel gives 2.
    EXPECT_EQ(driver.Run([&] { return dialog->DoModal(); }), 2);
    EXPECT_TRUE(checked);
    EXPECT_TRUE(destroyed);
}

// Each case gives the expected DoModal result and how many driver steps must run. With escape only
// one step runs, yet the result is still 2, the same as cancel.
TEST_F(FrameworkTest, OkStaysOpenWhenRefusedAndCancelAndEscapeEnd) {
    struct Case {
        const char* name;
        std::vector<ModalDriver::Step> steps;
        INT_PTR code;
        size_t steps_run;
    };
    PrebuiltDialog* dialog = nullptr;
    bool destroyed = false;
    const std::vector<Case> cases = {
        {"refused OK then cancel",
         {[&](HWND d) {
              // The refusal is switched on inside the first step, because `dialog` is only
              // assigned just before each run.
              dialog->acceptOk = false;
              PostCommand(d, IDOK);
          },
          [&](HWND d) {
              // The dialog must still be showing after the refused OK before the second step
              // cancels it.
              EXPECT_TRUE(IsWindowVisible(d));
              PostCommand(d, IDCANCEL);
          }},
         2, 2},
        {"accepted OK", {[&](HWND d) { PostCommand(d, IDOK); }}, 1, 1},
        {"escape",
         {[&](HWND d) {
             PostMessageA(d, WM_KEYDOWN, VK_ESCAPE, 0);
             PostMessageA(d, WM_KEYUP, VK_ESCAPE, 0);
         }},
         2, 1},
    };
    for (const Case& c : cases) {
        destroyed = false;
        // A fresh dialog for each case, since every run ends by deleting its dialog.
        dialog = new PrebuiltDialog;
        dialog->destroyed = &destroyed;
        ModalDriver driver(c.steps);
        EXPECT_EQ(driver.Run([&] { return dialog->DoModal(); }), c.code) << c.name;
        EXPECT_EQ(driver.stepsRun(), c.steps_run) << c.name;
        EXPECT_TRUE(destroyed) << c.name;
    }
}

TEST_F(FrameworkTest, LowerCasePOpensHelpWithTheTemplateId) {
    HKEY key;
    // The help lookup reads its file name from this registry value, so the test writes it first.
    // This needs write access to the local-machine hive.
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Morvane\\Brantel", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    const char file[] = "BRANTEL.HLP";
    // sizeof(file) counts the terminating null, which a REG_SZ value is stored with.
    RegSetValueExA(key, "Help File", 0, REG_SZ, reinterpret_cast<const BYTE*>(file), sizeof(file));
    RegCloseKey(key);
    // These are statics so that the viewer can be a lambda with no captures and still convert to
    // the plain function pointer HelpViewerFn.
    static int calls;
    static int32_t context;
    static intptr_t owner;
    calls = 0;
    const HelpViewerFn saved = g_helpViewer;
    g_helpViewer = [](intptr_t o, const char*, int32_t c) {
        ++calls;
        context = c;
        owner = o;
    };
    bool destroyed = false;
    auto* dialog = new PrebuiltDialog;
    dialog->destroyed = &destroyed;
    HWND seen = nullptr;
    ModalDriver driver({[&](HWND d) {
                            seen = d;
                            // Another character must not open help; only the second one, 112,
                            // which the test name calls lower-case p, does.
                            SendMessageA(d, WM_CHAR, 'q', 0);
                            EXPECT_EQ(calls, 0);
                            SendMessageA(d, WM_CHAR, 112, 0);
                        },
                        [&](HWND d) { PostCommand(d, IDCANCEL); }});
    driver.Run([&] { return dialog->DoModal(); });
    g_helpViewer = saved;
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(context, IDD_QUICK_ENHANCE);
    // The viewer receives the dialog's own window as its owner.
    EXPECT_EQ(owner, reinterpret_cast<intptr_t>(seen));
}

// The owner spans 101 to 501 across and 51 to 352 down, so the expected centre comes from both
// rectangles. A window with no owner is centred on the screen.
TEST_F(FrameworkTest, CentreOnOwnerUsesBothRectangles) {
    HWND owner = CreateWindowExA(0, "STATIC", "o", WS_POPUP | WS_VISIBLE, 101, 51, 400, 301, nullptr, nullptr,
                                 TestInstance(), nullptr);
    HWND owned = CreateWindowExA(0, "STATIC", "d", WS_POPUP | WS_VISIBLE, 0, 0, 121, 81, owner, nullptr,
                                 TestInstance(), nullptr);
    CentreOnOwner(owned);
    RECT r;
    GetWindowRect(owned, &r);
    // (101 + 501) / 2 + (0 - 121) / 2 = 301 - 60; (51 + 352) / 2 + (0 - 81) / 2 = 201 - 40.
    EXPECT_EQ(r.left, 241);
    EXPECT_EQ(r.top, 161);
    HWND alone = CreateWindowExA(0, "STATIC", "a", WS_POPUP | WS_VISIBLE, 0, 0, 120, 80, nullptr, nullptr,
                                 TestInstance(), nullptr);
    CentreOnOwner(alone);
    GetWindowRect(alone, &r);
    EXPECT_EQ(r.left, (GetSystemMetrics(SM_CXSCREEN) - 120) / 2);
    EXPECT_EQ(r.top, (GetSystemMetrics(SM_CYSCREEN) - 80) / 2);
    DestroyWindow(alone);
    DestroyWindow(owned);
    DestroyWindow(owner);
}

// All five names are registered in this instance with the shared control procedure and CS_OWNDC.
// The lookup is case-sensitive, so the lower-case name is not found.
TEST_F(FrameworkTest, ClassListHoldsTheFiveClasses) {
    for (const char* name : {"TTabsClass", "TPreviewWindowClass", "T3DWindowClass", "TSliderClass", "TBitmapClass"}) {
        ControlClassEntry* e = FindControlClass(name);
        ASSERT_NE(e, nullptr) << name;
        WNDCLASSA wc;
        ASSERT_TRUE(GetClassInfoA(TestInstance(), name, &wc)) << name;
        EXPECT_EQ(wc.lpfnWndProc, myControlProc);
        EXPECT_EQ(wc.style, static_cast<UINT>(CS_OWNDC));
    }
    EXPECT_EQ(FindControlClass("tsliderclass"), nullptr);
    // A second registration changes nothing.
    RegisterControlClasses(TestInstance());
}

// When no object was prepared before these windows were made, a preview window gets a double-line
// T3DWindow and a tabs window gets a base TControl. Both are parented to the panel's dialog.
TEST_F(FrameworkTest, UnpreparedPreviewAndTabsWindowsGetPlainObjects) {
    HostPanel panel;
    HWND preview = panel.AddChild("TPreviewWindowClass", 31, 0, 0, 0, 50, 20);
    HWND tabs = panel.AddChild("TTabsClass", 32, 0, 0, 30, 50, 20);
    auto* p = static_cast<TControl*>(GetWindowObject(preview));
    auto* t = static_cast<TControl*>(GetWindowObject(tabs));
    ASSERT_NE(p, nullptr);
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(p->GetClassName(), "T3DWindowClass");
    EXPECT_EQ(static_cast<T3DWindow*>(p)->kind_, T3DWindow::kDoubleLine);
    EXPECT_STREQ(t->GetClassName(), "TControlClass");
    EXPECT_EQ(p->parent_, &panel.dialog());
}

// T3DWindow drawing: colours where the pens go, per kind and bevel.
TEST_F(FrameworkTest, EtchedFramesDrawTheirPens) {
    const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW), light = GetSysColor(COLOR_BTNHIGHLIGHT);
    HostPanel panel;
    struct Case {
        DWORD style;  // kind in bits 1-2, bevel in bit 0
        int w, h;
        struct Px { int x, y; bool first; } px[4];
    };
    // The first bit of style chooses raised over sunken, and raised swaps which pen each checked
    // pixel expects.
    const Case cases[] = {
        // horizontal double line, sunken: shadow above highlight
        {0, 40, 6, {{0, 0, true}, {39, 0, true}, {0, 1, false}, {39, 1, false}}},
        // vertical double line, raised: highlight left of shadow
        {1, 4, 30, {{0, 0, true}, {0, 29, true}, {1, 0, false}, {1, 29, false}}},
        // frame, sunken, inset: top and left shadow, bottom and right highlight
        {2, 30, 20, {{10, 0, true}, {0, 10, true}, {10, 19, false}, {29, 10, false}}},
        // double frame: the inner ring reversed
        {4, 30, 20, {{10, 1, false}, {1, 10, false}, {10, 18, true}, {28, 10, true}}},
    };
    for (const Case& c : cases) {
        HWND w = panel.AddChild("T3DWindowClass", 40, c.style, 0, 0, c.w, c.h);
        auto* object = static_cast<T3DWindow*>(GetWindowObject(w));
        ASSERT_NE(object, nullptr);
        const bool raised = (c.style & 1) != 0;
        Capture cap(c.w, c.h);
        object->Draw(cap.dc());
        for (const auto& p : c.px) {
            // Sunken: a pixel marked `first` is shadow and the others are highlight; raised
            // reverses this.
            const COLORREF want = (p.first != raised) ? shadow : light;
            EXPECT_EQ(cap.At(p.x, p.y), want) << "style " << c.style << " at " << p.x << "," << p.y;
        }
        DestroyWindow(w);
    }
}

// ---- slider ----

struct SliderTest : FrameworkTest {
    // A fresh panel and slider for every test, with range 0 to 200 and so 201 positions.
    void SetUp() override {
        FrameworkTest::SetUp();
        panel = std::make_unique<HostPanel>();
        // Client width 73: a track of 66 pixels.
        window = panel->AddChild("TSliderClass", 77, 0, 10, 10, 73, 20);
        slider = dynamic_cast<TSlider*>(static_cast<TControl*>(GetWindowObject(window)));
        ASSERT_NE(slider, nullptr);
        // The low word of the range is the maximum and the high word is the minimum, read as
        // signed: the later call with (3, -2) gives -2 to 3.
        SendMessageA(window, kSliderSetRange, 0, MAKELPARAM(200, 0));
    }
    // This collects the WM_HSCROLL messages the panel received, each required to come from this
    // slider, as (code, position) pairs. The position is read as a signed 16-bit value so negative
    // positions survive.
    std::vector<std::pair<int, int>> Scrolls() const {
        std::vector<std::pair<int, int>> out;
        for (const auto& m : panel->received)
            if (m.message == WM_HSCROLL) {
                EXPECT_EQ(m.lParam, reinterpret_cast<LPARAM>(window));
                out.emplace_back(LOWORD(m.wParam), static_cast<int16_t>(HIWORD(m.wParam)));
            }
        return out;
    }
    int Value() const { return static_cast<int>(SendMessageA(window, kSliderGetValue, 0, 0)); }
    std::unique_ptr<HostPanel> panel;
    HWND window = nullptr;
    TSlider* slider = nullptr;
};

using ScrollList = std::vector<std::pair<int, int>>;

TEST_F(SliderTest, PositionsMapToPixelsAndBack) {
    EXPECT_EQ(slider->TrackLength(), 66);
    EXPECT_EQ(slider->count_, 201);
    // With a track of 66 pixels, position 100 puts the thumb at 32 and position 200 at 66.
    SendMessageA(window, kSliderSetPos, 0, 100);
    EXPECT_EQ(slider->thumbX_, 32);
    EXPECT_EQ(Value(), 100);
    SendMessageA(window, kSliderSetPos, 0, 200);
    EXPECT_EQ(slider->thumbX_, 66);
    SendMessageA(window, kSliderSetPos, 0, 900);  // clamped
    EXPECT_EQ(Value(), 200);
    SendMessageA(window, kSliderSetPos, 0, 100);
    // A press that puts the thumb at 40 (off the thumb at 32): 200 / 66 x 40 = 121.
    SendMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(43, 10));
    EXPECT_EQ(Value(), 121);
    EXPECT_EQ(slider->thumbX_, 40);
    EXPECT_EQ(Scrolls(), (ScrollList{{8, 121}}));
    // A press off the thumb jumps to the new position and reports a single end code (8); it does
    // not keep the mouse captured.
    EXPECT_EQ(GetCapture(), nullptr);

    // A short range on the same track snaps the thumb to its cells.
    SendMessageA(window, kSliderSetRange, 0, MAKELPARAM(static_cast<WORD>(3), static_cast<WORD>(-2)));
    EXPECT_EQ(slider->minimum_, -2);
    EXPECT_EQ(slider->maximum_, 3);
    SendMessageA(window, kSliderSetPos, 0, 1);
    EXPECT_EQ(slider->thumbX_, 66 * 3 / 5);  // 66 / 5 x 3 = 39.6
    const TSlider::Hit hit = slider->HitTest(3 + 30);  // 30 / (66 / 6) = 2.7: index 2, value 0
    EXPECT_EQ(hit.index, 2);
    EXPECT_EQ(hit.thumbX, static_cast<int>(66.0 / 5 * 2));
}

// Each key sends the scroll code and the new position. From 195, page down stops at 200 and a
// second one sends nothing. Key-up sends end code 8. Down moves like right and up like left. Page
// up goes 200 to 190, so a page is 10 positions. The letter A sends nothing.
TEST_F(SliderTest, KeysStepAndReport) {
    SendMessageA(window, kSliderSetPos, 0, 195);
    EXPECT_EQ(SendMessageA(window, WM_GETDLGCODE, 0, 0), 1);
    SendMessageA(window, WM_KEYDOWN, VK_NEXT, 0);
    SendMessageA(window, WM_KEYDOWN, VK_NEXT, 0);  // at the end: nothing sent
    SendMessageA(window, WM_KEYUP, VK_NEXT, 0);
    SendMessageA(window, WM_KEYDOWN, VK_HOME, 0);
    SendMessageA(window, WM_KEYDOWN, VK_RIGHT, 0);
    SendMessageA(window, WM_KEYDOWN, VK_DOWN, 0);
    SendMessageA(window, WM_KEYDOWN, VK_UP, 0);
    SendMessageA(window, WM_KEYDOWN, VK_END, 0);
    SendMessageA(window, WM_KEYDOWN, VK_PRIOR, 0);
    SendMessageA(window, WM_KEYDOWN, VK_LEFT, 0);
    SendMessageA(window, WM_KEYDOWN, 'A', 0);  // not the slider's key
    EXPECT_EQ(Scrolls(), (ScrollList{{3, 200}, {8, 200}, {6, 0}, {1, 1}, {1, 2}, {0, 1}, {7, 200}, {2, 190}, {0, 189}}));
}

// A press on the thumb (35, with the thumb at 32) captures the mouse. Moving to 43 tracks with
// code 5 and sets the value to 121.
TEST_F(SliderTest, DraggingOutsideTheZoneKeepsTheValue) {
    SendMessageA(window, kSliderSetPos, 0, 100);  // thumb at 32
    SendMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(35, 10));
    EXPECT_EQ(GetCapture(), window);
    // Inside the zone: the thumb follows and each index change is tracked.
    SendMessageA(window, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(43, 12));
    EXPECT_EQ(Value(), 121);
    // Seven pixels below the groove (middle 10): outside the band; released there.
    SendMessageA(window, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(20, 17));
    // Off the band the value stays at 121, and releasing there keeps it. The log holds one
    // tracking report and then two reports of code 8.
    EXPECT_EQ(Value(), 121);
    SendMessageA(window, WM_LBUTTONUP, 0, MAKELPARAM(20, 17));
    EXPECT_EQ(Value(), 121);
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(Scrolls(), (ScrollList{{5, 121}, {8, 121}, {8, 121}}));

    // Far right of the control while dragging off the band selects the last position.
    panel->received.clear();
    SendMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(slider->thumbX_ + 3, 10));
    SendMessageA(window, WM_LBUTTONUP, 0, MAKELPARAM(73 + 6, 30));
    EXPECT_EQ(Value(), 200);
    EXPECT_EQ(Scrolls(), (ScrollList{{8, 200}}));
}

// At position 0 the thumb sits at the left end. On the middle row y = 10, the groove reads shadow,
// black, light and highlight from top to bottom, and the thumb has a highlight top and a black
// right edge.
TEST_F(SliderTest, DrawsGrooveAndThumb) {
    SendMessageA(window, kSliderSetPos, 0, 0);
    COLORREF l, h, s;
    // The expected light and highlight pens come from the same function the slider draws with, so
    // they follow the system colours.
    BevelPenColours(GetSysColor(COLOR_BTNFACE), GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW), &l, &h,
                    &s);
    Capture cap(73, 20);
    slider->Draw(cap.dc());
    const int y = 10;
    EXPECT_EQ(cap.At(40, y - 2), s);            // groove top: shadow
    EXPECT_EQ(cap.At(40, y - 1), RGB(0, 0, 0)); // then black
    EXPECT_EQ(cap.At(40, y), l);                // then light
    EXPECT_EQ(cap.At(40, y + 1), h);            // bottom: highlight
    EXPECT_EQ(cap.At(3, y - 6), h);             // thumb top edge
    EXPECT_EQ(cap.At(6, y), RGB(0, 0, 0));      // thumb right edge
    EXPECT_EQ(cap.At(3, y), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(cap.At(40, 2), GetSysColor(COLOR_BTNFACE));
}

// Light is a grey whose level is the mean of the face and highlight reds: (192 + 255) / 2 = 223.
// When the highlight equals the face, the highlight pen is replaced: a grey of 50 gives black, and
// black gives the value 255.
TEST(BevelPens, LightIsTheMeanOfFaceAndHighlightReds) {
    COLORREF l, h, s;
    BevelPenColours(RGB(192, 10, 10), RGB(255, 0, 0), RGB(128, 128, 128), &l, &h, &s);
    EXPECT_EQ(l, RGB(223, 223, 223));
    EXPECT_EQ(h, RGB(255, 0, 0));
    BevelPenColours(RGB(50, 50, 50), RGB(50, 50, 50), 0, &l, &h, &s);
    EXPECT_EQ(l, RGB(50, 50, 50));
    EXPECT_EQ(h, RGB(0, 0, 0));
    BevelPenColours(RGB(0, 0, 0), RGB(0, 0, 0), 0, &l, &h, &s);
    EXPECT_EQ(h, static_cast<COLORREF>(255));
}

// ---- tabs ----

TEST_F(FrameworkTest, TabsOrderSelectionAndNotification) {
    HostPanel panel;
    // The object is made before its window, and the window created with id 55 binds to it.
    auto* tabs = new TTabs(&panel.dialog(), 55, TestInstance());
    HWND w = panel.AddChild("TTabsClass", 55, 0, 0, 0, 280, 120);
    ASSERT_EQ(GetWindowObject(w), tabs);
    // The tabs are added as 4, 3, 2, 1, but the walk below finds them in order 1 to 4. Each tab
    // covers the pixels from the end of the one before it.
    for (int id : {4, 3, 2, 1}) {
        char text[8];
        wsprintfA(text, "Tab %d", id);
        tabs->AddTab(text, id);
    }
    Capture cap(280, 120);
    // Tab widths are only known after a draw, so TabAt and the click positions depend on this
    // call.
    tabs->Draw(cap.dc());  // measures the entries
    std::vector<int> order;
    int x = 0;
    for (TTabItem* t = tabs->first_; t; t = t->next) {
        ASSERT_GT(t->width, 0);
        EXPECT_EQ(tabs->TabAt(x + 1), t);
        order.push_back(t->id);
        x += t->width;
    }
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));

    MSG m;
    // Commands already queued are cleared, so only those caused below are counted.
    while (PeekMessageA(&m, panel.window(), WM_COMMAND, WM_COMMAND, PM_REMOVE)) {
    }
    tabs->SelectTab(1);
    const int secondX = tabs->first_->width + 2;
    SendMessageA(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 3));           // already selected
    SendMessageA(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(secondX, 3));     // tab 2
    SendMessageA(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(secondX, 200));   // below the row
    std::vector<std::pair<WPARAM, LPARAM>> posted;
    while (PeekMessageA(&m, panel.window(), WM_COMMAND, WM_COMMAND, PM_REMOVE)) posted.emplace_back(m.wParam, m.lParam);
    // Two notifications, with the control id as wParam and the tab id as lParam: one for tab 1 and
    // one for tab 2. The other two clicks add none.
    EXPECT_EQ(posted, (std::vector<std::pair<WPARAM, LPARAM>>{{55, 1}, {55, 2}}));
    int selected = 0;
    for (TTabItem* t = tabs->first_; t; t = t->next)
        if (t->selected) selected = selected * 10 + t->id;
    EXPECT_EQ(selected, 2);
}

}  // namespace
