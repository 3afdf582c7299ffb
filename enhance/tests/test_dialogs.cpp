// The dialog chain with Quick Enhance, the Report dialog, the about box and the previews.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

#include "dialog_chain.h"
#include "dialog_ids.h"
#include "dialog_test_support.h"
#include "enhance_host.h"
#include "enhance_pass.h"
#include "enhance_test_host.h"
#include "finetune.h"
#include "preview.h"
#include "settings.h"
#include "workpool.h"

namespace {

// Each fake dialog appends its name here, so a case can check which dialogs ran and in what order.
// The chain loop clears it before every case.
std::vector<const char*> g_ran;
// Codes the fake dialogs answer, set per case. In the cases below, 2 ends the chain as cancelled
// (result 1), 1 ends it with OK, and kCmdFineTune or kCmdPreferences passes on to the other
// dialog.
int g_prefsCode = 2;
int g_fineTuneCode = 2;

// Installed as g_preferencesDialog by the chain cases. It touches no parameter, so only the
// chain's own handling of its answer decides what happens next.
int FakePreferences(EnhanceParams*) {
    g_ran.push_back("prefs");
    return g_prefsCode;
}
// Fine-tune values no analysis would give: a strong levels stretch and gamma, no other step.
void SetFineTuneValues(EnhanceParams* p) {
    // The low byte is the black point and the high byte the white point (black 0x20 = 32, white
    // 0xC0 = 192), as the Report test reads levels. These values differ from what the analysis
    // finds, so an image they produce can be told apart from the full pass's.
    p->levels = 0xC020;
    p->gamma = 150;
    p->saturationGamma = 100;
    p->sharpenAmount = 0;
    p->sharpenThreshold = 0;
    p->despeckleAmount = 0;
}
// Installed as g_fineTuneDialog. It writes the fine-tune values into the record before answering,
// so a chain that ends here with OK applies exactly what SetFineTuneValues sets.
int FakeFineTune(EnhanceParams* p) {
    g_ran.push_back("finetune");
    SetFineTuneValues(p);
    return g_fineTuneCode;
}

// The chain cases replace the global dialog function pointers. TearDown puts the saved ones back
// so later tests reach the real dialogs.
struct ChainTest : ::testing::Test {
    void SetUp() override {
        SetUpDialogTests();
        savedPrefs = g_preferencesDialog;
        savedFineTune = g_fineTuneDialog;
        g_ran.clear();
    }
    void TearDown() override {
        g_preferencesDialog = savedPrefs;
        g_fineTuneDialog = savedFineTune;
    }
    ChainDialogFn savedPrefs = nullptr;
    ChainDialogFn savedFineTune = nullptr;
};

TEST_F(ChainTest, PathsThroughTheChain) {
    // The full pass's answer on the same image, for comparison.
    const TestImage source = MakeTestImage(64, 48);
    // The reference for kAuto: the same source through a whole run with no dialog involvement.
    TestImage autoImage = source;
    {
        FakeHost host(&autoImage);
        ASSERT_EQ(host.Run(false), 0);
        FreeParams(host.data);
    }
    // If the pass left the image as it was, kAuto and kUntouched would be indistinguishable.
    ASSERT_FALSE(autoImage == source);
    // ... and the fine-tune application's.
    TestImage fineImage = source;
    {
        FakeHost host(&fineImage);
        // Prepare and start only, then deliver the pixels by hand, so the fine-tune values are
        // applied to the delivered pixels instead of the full pass running.
        ASSERT_EQ(host.Call(2), 0);
        ASSERT_EQ(host.Call(3), 0);
        host.Deliver();
        SetFineTuneValues(host.Params());
        ApplyFineTune(nullptr, host.Params());
        host.TakeBack();
        FreeParams(host.data);
    }
    // The three expected outcomes must all differ, or a case taking the wrong path could still
    // pass.
    ASSERT_FALSE(fineImage == source);
    ASSERT_FALSE(fineImage == autoImage);

    enum Expect { kAuto, kFine, kUntouched };
    struct Case {
        const char* name;
        uint16_t defaultDialog;
        bool prefsExists;
        int prefsCode, fineTuneCode;
        std::vector<ModalDriver::Step> quickSteps;
        std::vector<const char*> ran;
        int16_t result;
        Expect image;
    };
    // Builds a driver step that posts one command to whatever dialog is up.
    auto click = [](int id) { return [id](HWND d) { PostCommand(d, id); }; };
    // Traced: "fine tune, preferences, OK" starts at dialog 2 (fine tune), whose kCmdPreferences
    // answer opens preferences, whose answer 1 ends with the full pass. An unknown defaultDialog
    // (7) falls back to Quick Enhance. A null preferences pointer ends as a cancel with nothing
    // run. An answer of -1 gives -30900 instead of 1.
    const std::vector<Case> cases = {
        {"quick enhance OK", 0, true, 2, 2, {click(IDOK)}, {}, 0, kAuto},
        {"unknown first dialog is Quick Enhance", 7, true, 2, 2, {click(IDOK)}, {}, 0, kAuto},
        {"escape in Quick Enhance", 0, true, 2, 2,
         {[](HWND d) { PostMessageA(d, WM_KEYDOWN, VK_ESCAPE, 0); }}, {}, 1, kUntouched},
        {"quick, preferences, cancel", 0, true, 2, 2, {click(IDC_PREFERENCES)}, {"prefs"}, 1, kUntouched},
        {"preferences, fine tune, OK applies the fine-tune values", 1, true, kCmdFineTune, 1, {},
         {"prefs", "finetune"}, 0, kFine},
        {"fine tune, preferences, OK runs the full pass", 2, true, 1, kCmdPreferences, {},
         {"finetune", "prefs"}, 0, kAuto},
        {"missing preferences ends as cancelled", 1, false, 1, 1, {}, {}, 1, kUntouched},
        {"a dialog the system could not make is no cancel", 1, true, -1, 1, {}, {"prefs"}, -30900, kUntouched},
    };
    for (const Case& c : cases) {
        g_ran.clear();
        g_prefsCode = c.prefsCode;
        g_fineTuneCode = c.fineTuneCode;
        g_preferencesDialog = c.prefsExists ? FakePreferences : nullptr;
        g_fineTuneDialog = FakeFineTune;
        EnhanceParams saved{};
        SettingsLoadRegistry(&saved);  // Quick Enhance reloads these
        TestImage image = source;
        FakeHost host(&image);
        // Sends selector 1 first so the data word holds a record whose defaultDialog can be set
        // before the run.
        ASSERT_EQ(host.Call(1), 0);
        host.Params()->defaultDialog = c.defaultDialog;
        // Each step acts on the next modal dialog that appears. Cases with no steps expect no real
        // dialog at all, which stepsRun confirms.
        ModalDriver driver(c.quickSteps);
        int16_t result = 0;
        driver.Run([&] {
            result = host.Run(false);
            return 0;
        });
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(driver.stepsRun(), c.quickSteps.size()) << c.name;
        ASSERT_EQ(g_ran.size(), c.ran.size()) << c.name;
        for (size_t i = 0; i < c.ran.size(); ++i) EXPECT_STREQ(g_ran[i], c.ran[i]) << c.name;
        if (c.image == kAuto)
            EXPECT_TRUE(image == autoImage) << c.name;
        else if (c.image == kFine)
            EXPECT_TRUE(image == fineImage) << c.name;
        else
            EXPECT_TRUE(image == source) << c.name;
        // Whatever path the chain took, showDialog must be back to 0 afterwards.
        EXPECT_EQ(host.Params()->showDialog, 0) << c.name;
        FreeParams(host.data);
    }
}

// Three steps in order: Quick Enhance opens the about box, the about box closes with OK, and the
// third dialog must be the same Quick Enhance window, whose cancel makes the run answer 1.
TEST_F(ChainTest, BannerButtonOpensTheAboutBoxOverQuickEnhance) {
    TestImage image = MakeTestImage(32, 32);
    FakeHost host(&image);
    ASSERT_EQ(host.Call(1), 0);
    host.Params()->defaultDialog = 0;
    HWND quick = nullptr, about = nullptr;
    ModalDriver driver({[&](HWND d) {
                            quick = d;
                            PostCommand(d, IDC_BANNER_BUTTON);
                        },
                        [&](HWND d) {
                            about = d;
                            EXPECT_NE(GetDlgItem(d, IDC_ABOUT_PICTURE), nullptr);
                            PostCommand(d, IDOK);
                        },
                        [&](HWND d) {
                            EXPECT_EQ(d, quick);
                            PostCommand(d, IDCANCEL);
                        }});
    int16_t result = 0;
    driver.Run([&] {
        result = host.Run(false);
        return 0;
    });
    EXPECT_EQ(driver.stepsRun(), 3u);
    EXPECT_NE(about, quick);
    EXPECT_EQ(result, 1);
    FreeParams(host.data);
}

TEST(ReportDialogTest, ShowsTheRecordsValues) {
    SetUpDialogTests();
    EnhanceParams p{};
    // 0xF00A reads as black 10 (low byte) and white 240 (high byte 0xF0).
    p.levels = 0xF00A;
    p.noise = 7;
    p.gamma = 123;
    p.saturationGamma = -5;
    p.sharpenAmount = 80;
    p.acutance = 0;
    p.sharpenRadius = 1;
    p.sharpenThreshold = 0;
    struct Readout { int id; int value; } want[] = {
        {IDC_REPORT_BLACK, 10}, {IDC_REPORT_WHITE, 240}, {IDC_REPORT_NOISE, 7},
        {IDC_REPORT_GAMMA, 123}, {IDC_REPORT_SAT_GAMMA, -5}, {IDC_REPORT_ALPHA, 80},
        {IDC_REPORT_ACUTANCE, 0}, {IDC_REPORT_RADIUS, 1}, {IDC_REPORT_THRESHOLD, 0},
    };
    bool seen = false;
    ModalDriver driver({[&](HWND d) {
        char caption[64] = {};
        GetWindowTextA(d, caption, sizeof(caption));
        EXPECT_STREQ(caption, "Brantel Report");
        for (const Readout& r : want) {
            BOOL ok = FALSE;
            // The signed read (TRUE) lets the negative saturation gamma compare as -5.
            EXPECT_EQ(static_cast<int>(GetDlgItemInt(d, r.id, &ok, TRUE)), r.value) << r.id;
            EXPECT_TRUE(ok) << r.id;
        }
        // The radius label of the build.
        bool found = false;
        // Each build shows its own spelling of the label, so the expected text follows kIsGrey.
        const char* label = enhance_build::kIsGrey ? "Radius:" : "Raduis:";
        for (HWND c = GetWindow(d, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
            char text[32] = {};
            GetWindowTextA(c, text, sizeof(text));
            if (std::strcmp(text, label) == 0) found = true;
        }
        EXPECT_TRUE(found) << label;
        seen = true;
        PostCommand(d, IDOK);
    }});
    driver.Run([&] {
        ShowReportDialog(&p);
        return 0;
    });
    EXPECT_TRUE(seen);
}

// Expected pages: a click outside the picture keeps page 0, and three clicks inside cycle 1, 2, 0.
// The credits control is visible on pages 1 and 2 and hidden on page 0.
TEST(AboutBoxTest, ClicksIntoThePictureTurnThePages) {
    SetUpDialogTests();
    std::vector<int> pages;
    std::vector<bool> creditsShown;
    std::string firstPage;
    auto clickAt = [](HWND d, int x, int y) { SendMessageA(d, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y)); };
    auto pictureCentre = [](HWND d) {
        RECT r;
        GetWindowRect(GetDlgItem(d, IDC_ABOUT_PICTURE), &r);
        // Turns the picture's screen rectangle into dialog client coordinates, the ones
        // WM_LBUTTONDOWN carries.
        MapWindowPoints(nullptr, d, reinterpret_cast<POINT*>(&r), 2);
        return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    };
    ModalDriver driver({[&](HWND d) {
        const POINT c = pictureCentre(d);
        pages.push_back(AboutCreditsPage());
        clickAt(d, 1, 1);  // outside the picture
        pages.push_back(AboutCreditsPage());
        for (int i = 0; i < 3; ++i) {
            clickAt(d, c.x, c.y);
            pages.push_back(AboutCreditsPage());
            creditsShown.push_back(IsWindowVisible(GetDlgItem(d, IDC_ABOUT_CREDITS)) != 0);
            if (i == 0) {
                char text[2048] = {};
                GetDlgItemTextA(d, IDC_ABOUT_CREDITS, text, sizeof(text));
                firstPage = text;
            }
        }
        PostCommand(d, IDOK);
    }});
    // driver.Run hands back the callable's result, which shows the about box returned and the
    // driver finished.
    EXPECT_EQ(driver.Run([] {
        ShowAboutBox();
        return 1;
    }), 1);
    EXPECT_EQ(pages, (std::vector<int>{0, 0, 1, 2, 0}));
    EXPECT_EQ(creditsShown, (std::vector<bool>{true, true, false}));
    // The first page is the strings 2001 to 2007 in order.
    std::string expected;
    for (int id = 2001; id <= 2007; ++id) {
        char s[256] = {};
        LoadStringA(TestInstance(), id, s, sizeof(s));
        expected += s;
    }
    EXPECT_EQ(firstPage, expected);
    // Without this, a missing string table would make both sides empty and the equality would
    // pass.
    EXPECT_FALSE(expected.empty());
}

// ---- previews ----

struct DisplayLog {
    // Counts displayPixels calls and answers a chosen code, so paint tests can make the host's
    // display fail.
    static inline int calls = 0;
    static inline int16_t answer = 0;
    static OSErr Display(const PSPixelMap*, const VRect*, int32, int32, void*) {
        ++calls;
        return answer;
    }
};

struct PreviewTest : ::testing::Test {
    void SetUp() override { SetUpDialogTests(); }
    // Prepares a host up to the start selector (whole image or bands, as the size says).
    void Start(FakeHost& host) {
        ASSERT_EQ(host.Call(1), 0);
        ASSERT_EQ(host.Call(2), 0);
        ASSERT_EQ(host.Call(3), 0);
        host.Deliver();
    }
};

TEST_F(PreviewTest, PicturesFitTheRectangleAndSampleTheFilterArea) {
    struct Case {
        int w, h;
        int picW, picH, row, col;
    };
    // Fitting into 250 x 150: 1000 x 500 scales by min(250/1000, 150/500) = 0.25 to 250 x 125,
    // centred at row (150 - 125) / 2 = 12. 40 x 40 scales by 150/40 to 150 x 150, centred at
    // column (250 - 150) / 2 = 50.
    const Case cases[] = {
        {1000, 500, 250, 125, 12, 0},  // width-bound, reduced
        {40, 40, 150, 150, 0, 50},     // enlarged to fit
    };
    for (const Case& c : cases) {
        TestImage image = MakeTestImage(c.w, c.h);
        const TestImage source = image;
        FakeHost host(&image);
        host.record.displayPixels = DisplayLog::Display;
        Start(host);
        PreviewImage preview(host.Params());
        ASSERT_EQ(PreviewImageCreate(&preview, 0, 0, 250, 150), 0);
        EXPECT_EQ(preview.displayAvailable, 1);
        EXPECT_EQ(preview.original.width, static_cast<uint32_t>(c.picW));
        EXPECT_EQ(preview.original.height, c.picH);
        EXPECT_EQ(preview.originalRow, c.row);
        EXPECT_EQ(preview.originalCol, c.col);
        EXPECT_EQ(preview.processedRow, c.row);
        EXPECT_EQ(preview.processedMap.rowBytes, c.picW * enhance_build::kBytesPerPixel);
        EXPECT_EQ(preview.processedMap.colBytes, enhance_build::kBytesPerPixel);
        EXPECT_EQ(preview.processedMap.bounds.bottom, c.picH);
        EXPECT_EQ(host.Params()->processing, 0);
        // Nearest neighbour from the middle of each step.
        const uint32_t stepX = static_cast<uint32_t>(uint64_t(c.w) * 65536 / c.picW);
        const uint32_t stepY = static_cast<uint32_t>(uint64_t(c.h) * 65536 / c.picH);
        for (int y : {0, 1, c.picH / 2, c.picH - 1})
            for (int x : {0, 3, c.picW - 1}) {
                const int sx = static_cast<int>((((stepX >> 17) << 16) + x * stepX) >> 16);
                const int sy = static_cast<int>((((stepY >> 17) << 16) + y * stepY) >> 16);
                EXPECT_EQ(std::memcmp(PreviewPixel(&preview, POINT{x, y}, 1), source.At(sx, sy),
                                      enhance_build::kBytesPerPixel),
                          0)
                    << c.w << " at " << x << "," << y;
            }
        // The processed picture is the full pass on a copy of the original.
        std::vector<uint8_t> copy(preview.original.pixels,
                                  preview.original.pixels + size_t(preview.original.rowBytes) * preview.original.height);
        MemoryImage mi = preview.original;
        mi.pixels = copy.data();
        // The expected processed picture is the full pass run on a private copy of the original
        // picture.
        RunAutoEnhance(&mi, host.Params());
        EXPECT_EQ(std::memcmp(copy.data(), preview.processed.pixels, copy.size()), 0);
        // Fine tune starts again from the original picture.
        SetFineTuneValues(host.Params());
        // The copy is reset to the original first: fine tune must start from the original, not
        // from the already processed picture.
        std::memcpy(copy.data(), preview.original.pixels, copy.size());
        ApplyFineTune(&mi, host.Params());
        PreviewRunFineTune(&preview);
        EXPECT_EQ(std::memcmp(copy.data(), preview.processed.pixels, copy.size()), 0);
        host.TakeBack();
        FreeParams(host.data);
    }
}

TEST_F(PreviewTest, ABandRefusedWhileSamplingLeavesTheRestBlackAndThePassRuns) {
    // A banded host refuses the second band the sampling asks for (rows 64 onwards).
    constexpr int h = 200;
    // The smallest width for which the image holds at least 300000 bytes (with 3 bytes per pixel
    // that is (300000 + 599) / 600 = 500). The test relies on this size making the host banded, as
    // the next assertion checks.
    const int w = (300000 + enhance_build::kBytesPerPixel * h - 1) / (enhance_build::kBytesPerPixel * h);
    TestImage image = MakeTestImage(w, h);
    FakeHost host(&image);
    host.record.displayPixels = DisplayLog::Display;
    Start(host);
    ASSERT_EQ(host.Params()->banded, 1);
    // Refuses the call after the one already made, so the first band arrives and the second, which
    // the sampling requests, is refused.
    host.refuseAdvanceAt = host.advanceCalls + 1;
    host.refuseCode = -108;
    PreviewImage preview(host.Params());
    ASSERT_EQ(PreviewImageCreate(&preview, 0, 0, 200, 100), 0);
    // The refusal ends sampling at once: no band is asked for after the refused one.
    EXPECT_EQ(host.advanceCalls, host.refuseAdvanceAt + 1) << "sampling stops at the refusal";
    EXPECT_EQ(host.Params()->result, 0) << "the picture is partly black; the host hears nothing of it";
    // Picture rows sampled from source rows 64 onwards stay black.
    const MemoryImage& o = preview.original;
    const uint32_t stepY = static_cast<uint32_t>(uint64_t(h) * 65536 / o.height);
    int blackRows = 0;
    for (int y = 0; y < o.height; ++y) {
        const uint32_t sy = (((stepY >> 17) << 16) + y * stepY) >> 16;
        const uint8_t* row = o.pixels + size_t(y) * o.rowBytes;
        const bool black = std::all_of(row, row + o.rowBytes, [](uint8_t v) { return v == 0; });
        // A picture row is black exactly when its source row, computed with the same half-step
        // rule as above, lies in the refused band.
        EXPECT_EQ(black, sy >= 64) << y;
        blackRows += black;
    }
    EXPECT_GT(blackRows, 0);
    // The processed picture is still the full pass on the original one.
    std::vector<uint8_t> copy(o.pixels, o.pixels + size_t(o.rowBytes) * o.height);
    MemoryImage mi = o;
    mi.pixels = copy.data();
    // The pass runs on a copy of the record, so the reference run cannot change the host's record.
    EnhanceParams reference = *host.Params();
    RunAutoEnhance(&mi, &reference);
    EXPECT_EQ(std::memcmp(copy.data(), preview.processed.pixels, copy.size()), 0);
    // Makes sure the pass actually changed the picture, so the equality above says something.
    EXPECT_NE(std::memcmp(o.pixels, preview.processed.pixels, copy.size()), 0);
    host.TakeBack();
    FreeParams(host.data);
}

// A part of the enhancement that fails while a preview is made or run again (through the pool's
// test hook: want of memory, another error) ends that run only: nothing is thrown to the dialog
// that asked, the failure's words are kept for the preview window, and the next run that succeeds
// clears them.
TEST_F(PreviewTest, AFailedPartEndsThePreviewRunInWords) {
    // Each failure is thrown from inside a part through the pool hook. words are the text the
    // preview must keep for that kind of exception.
    struct Failure {
        const char* name;
        void (*hook)(int part);
        const char* words;
    };
    const Failure failures[] = {
        {"memory", [](int) { throw std::bad_alloc(); }, "there is not enough memory"},
        {"another error", [](int) { throw std::runtime_error("a worker stopped"); }, "a worker stopped"},
        {"no standard type", [](int) { throw 7; }, "an error of no known kind"},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.name);
        TestImage image = MakeTestImage(120, 80);
        FakeHost host(&image);
        host.record.displayPixels = DisplayLog::Display;
        Start(host);
        PreviewImage preview(host.Params());
        // Every part throws until the hook is cleared below, so both the first run and the
        // fine-tune rerun fail the same way.
        workpool::SetPartHook(f.hook);
        int made = -1;
        EXPECT_NO_THROW(made = PreviewImageCreate(&preview, 0, 0, 100, 80));
        EXPECT_EQ(made, 0) << "the pictures are there; their run failed";
        EXPECT_EQ(preview.failure, f.words);
        EXPECT_NO_THROW(PreviewRunFineTune(&preview));
        EXPECT_EQ(preview.failure, f.words);
        workpool::SetPartHook(nullptr);
        // With the hook cleared a run succeeds, and success must clear the kept words.
        PreviewRunAuto(&preview);
        EXPECT_EQ(preview.failure, "");
        EXPECT_NE(PreviewPixel(&preview, POINT{0, 0}, 0), nullptr);
        host.TakeBack();
        FreeParams(host.data);
    }
}

TEST_F(PreviewTest, NoDisplayCallbackRefusesThePreview) {
    TestImage image = MakeTestImage(40, 40);
    FakeHost host(&image);
    Start(host);
    PreviewImage preview(host.Params());
    // With no displayPixels callback the preview cannot paint, so it refuses with -30900 and
    // allocates no pictures.
    EXPECT_EQ(PreviewImageCreate(&preview, 0, 0, 100, 100), -30900);
    EXPECT_EQ(preview.displayAvailable, 0);
    EXPECT_EQ(preview.original.pixels, nullptr);
    host.TakeBack();
    FreeParams(host.data);
}

class PreviewDialog : public TDialog {
public:
    PreviewDialog() : TDialog(nullptr, 0, TestInstance()) {}
};

TEST_F(PreviewTest, WindowReportsThePointerAndPaintsThroughTheHost) {
    TestImage image = MakeTestImage(40, 20);
    FakeHost host(&image);
    host.record.displayPixels = DisplayLog::Display;
    Start(host);
    PreviewImage preview(host.Params());
    HostPanel panel;
    // Control id 70 binds this object to the child window of that id, which AddChild creates with
    // the preview window class.
    auto* window = new TPreviewWindow(&preview, 1, &panel.dialog(), 70, TestInstance());
    HWND w = panel.AddChild("TPreviewWindowClass", 70, 0, 0, 0, 104, 44);
    ASSERT_EQ(GetWindowObject(w), window);
    // The area is 100 x 40. The 40 x 20 image doubles to 80 x 40 and is centred at column (100 -
    // 80) / 2 = 10, so the picture starts at 2 + 10 = 12.
    ASSERT_EQ(PreviewImageCreate(&preview, 2, 2, 102, 42), 0);  // 80 x 40 at column 10
    EXPECT_EQ(preview.original.width, 80u);
    EXPECT_EQ(preview.originalCol, 10);
    const RECT pic = window->PictureRect();
    EXPECT_EQ(pic.left, 12);
    EXPECT_EQ(pic.top, 2);

    panel.received.clear();
    // A window point 5 right and 7 down from the picture's corner maps to picture point (5, 7),
    // and PixelAt gives the same pixel as PreviewPixel.
    SendMessageA(w, WM_MOUSEMOVE, 0, MAKELPARAM(12 + 5, 2 + 7));
    EXPECT_EQ(window->GetPointerPoint().x, 5);
    EXPECT_EQ(window->GetPointerPoint().y, 7);
    EXPECT_EQ(window->PixelAt(window->GetPointerPoint()), PreviewPixel(&preview, POINT{5, 7}, 1));
    // Outside the picture the pointer point becomes (-1, -1). The move sends the parent a
    // WM_COMMAND with notification 0x0300 from control 70.
    SendMessageA(w, WM_MOUSEMOVE, 0, MAKELPARAM(3, 3));  // on the margin
    EXPECT_EQ(window->GetPointerPoint().x, -1);
    EXPECT_EQ(window->GetPointerPoint().y, -1);
    ASSERT_EQ(panel.received.size(), 2u);
    EXPECT_EQ(panel.received[1].message, static_cast<UINT>(WM_COMMAND));
    EXPECT_EQ(panel.received[1].wParam, MAKEWPARAM(70, 0x0300));
    EXPECT_EQ(panel.received[1].lParam, reinterpret_cast<LPARAM>(w));

    // Painting goes through displayPixels; its failure is kept for the host.
    DisplayLog::calls = 0;
    DisplayLog::answer = 0;
    Capture cap(104, 44);
    window->PaintAll(cap.dc());
    EXPECT_EQ(DisplayLog::calls, 1);
    // The margin is filled with the button face colour while the picture itself goes through
    // displayPixels.
    EXPECT_EQ(cap.At(5, 20), GetSysColor(COLOR_BTNFACE));  // margin left of the picture
    EXPECT_EQ(host.Params()->result, 0);
    // A failing displayPixels leaves -30900 in the record's result for the host to see.
    DisplayLog::answer = -1;
    window->PaintAll(cap.dc());
    EXPECT_EQ(host.Params()->result, -30900);
    host.TakeBack();
    FreeParams(host.data);
}

TEST(RestrictedHost, OnlyGreyAndCmykRefusePreviewsInTheOldHost) {
    // The path of the old host's program counts as restricted only in the grey and CMYK builds.
    EXPECT_EQ(PathIsRestrictedHost("C:\\APPS\\XRES20.EXE"), !enhance_build::kIsRGB);
}

}  // namespace
