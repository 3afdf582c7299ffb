// The entry point and the selectors, driven through the in-process fake host.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>

#include "dialog_chain.h"
#include "enhance_host.h"
#include "enhance_test_host.h"
#include "levels.h"
#include "settings.h"

namespace {

// Bytes per pixel in this build's image mode; the tests use it to compare whole rows with memcmp
// and to work out image widths around the banding threshold.
constexpr int kBpp = enhance_build::kBytesPerPixel;
// A mode this build does not handle: 1 in the RGB build and 3 in the others. Passing it to
// FakeHost makes the start selector refuse the image.
constexpr int16_t kOtherMode = enhance_build::kIsRGB ? 1 : 3;

// Key state for tests: the keys listed are "down".
int g_downKey = 0;
// Stands in for g_keyDown. Only the single key held in g_downKey counts as down, so a test presses
// a key by setting g_downKey and releases it by setting it back to 0.
bool FakeKeyDown(int vk) { return vk == g_downKey; }

// Fixture for the entry tests. Every test starts with no key held, the fake key reader installed,
// and no saved settings.
class EntryTest : public testing::Test {
protected:
    void SetUp() override {
        g_downKey = 0;
        g_keyDown = FakeKeyDown;
        // Removing the product's settings key makes the prepare selector fall back to the initial
        // hints. Without this, values saved by an earlier test, such as the tone test's
        // SettingsSaveRegistry call, would leak into later tests.
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, enhance_build::kRegistryKey);  // initial values
    }
    // Some tests replace g_keyDown, so it is put back to the fake reader before the next test
    // runs.
    void TearDown() override { g_keyDown = FakeKeyDown; }
};

}  // namespace

TEST_F(EntryTest, FirstCallAtAboutAllocatesAndInitialisesTheRecord) {
    TestImage img = MakeTestImage(20, 20);
    FakeHost host(&img);
    AboutRecord about{};
    int16_t result = 77;
    EXPECT_EQ(EnhanceEntry(0, &about, &host.data, &result), 0);
    EXPECT_EQ(result, 0);
    ASSERT_NE(host.data, 0);
    const EnhanceParams* p = host.Params();
    EXPECT_EQ(p->contrast, 3);
    EXPECT_EQ(p->brightness, 4);
    EXPECT_EQ(p->sharpness, 3);
    EXPECT_EQ(p->saturation, 4);
    EXPECT_EQ(p->despeckle, 1);
    EXPECT_EQ(p->gamma, 100);
    EXPECT_EQ(p->saturationGamma, 100);
    EXPECT_EQ(p->sharpenRadius, 1);
    EXPECT_EQ(p->levels, 0xFF00);
    EXPECT_EQ(p->despeckleUpper, 255);
    EXPECT_EQ(p->defaultDialog, 0);
}

// Selector 1 asks for the dialog chain, selector 2 clears bufferSpace (999 becomes 0), and
// selector 5 succeeds. Any selector outside 0 to 5 returns -30100 and leaves the record as it was.
TEST_F(EntryTest, SelectorsAnswerTheirCodes) {
    TestImage img = MakeTestImage(40, 40);
    FakeHost host(&img);
    EXPECT_EQ(host.Call(1), 0);
    EXPECT_EQ(host.Params()->showDialog, 1);
    host.record.bufferSpace = 999;
    EXPECT_EQ(host.Call(2), 0);
    EXPECT_EQ(host.record.bufferSpace, 0);
    EXPECT_EQ(host.Call(5), 0);
    // Selector 6 and negative selectors: bad parameters, the record otherwise unchanged.
    const int16_t contrast = host.Params()->contrast;
    for (int16_t s : {6, 7, -1, 100}) {
        EXPECT_EQ(host.Call(s), -30100) << s;
        EXPECT_EQ(host.Params()->contrast, contrast);
    }
    // No data word, or no filter record where one is needed.
    int16_t result = 0;
    // A call with no data word, or selector 3 with no filter record, is refused with -30100. The
    // code is both returned and written to result.
    EXPECT_EQ(EnhanceEntry(2, &host.record, nullptr, &result), -30100);
    EXPECT_EQ(result, -30100);
    EXPECT_EQ(EnhanceEntry(3, nullptr, &host.data, &result), -30100);
    EXPECT_EQ(result, -30100);
}

// An area under 16 pixels either way is refused after a box that says how large an area the
// filter needs (owned by the host's window), with a positive code of its own: the user has been
// told why.
TEST_F(EntryTest, StartSetsPlanesAndRejectsSmallAreas) {
    // Each case holds a filter area size and the code the start selector should give. Below 16 in
    // either direction (15 wide, 15 high, 0 by 0, 16 by 15) gives 16. Exactly 16 by 16 is accepted
    // with 0.
    struct Case { int w, h; int16_t expected; };
    const Case cases[] = {{15, 400, 16}, {400, 15, 16}, {16, 16, 0}, {0, 0, 16}, {16, 15, 16}};
    // The owner handle that the notice box must be given; the test checks it through
    // host.noticeOwner.
    PlatformData platform{0x1234};
    for (const Case& c : cases) {
        TestImage img = MakeTestImage(400, 400);
        FakeHost host(&img);
        host.record.platformData = &platform;
        // The arguments are top, left, bottom and right. A 16 by 16 case therefore gives the
        // rectangle from (3, 5) to (19, 21).
        host.SetFilterRect(3, 5, 3 + c.h, 5 + c.w);
        ASSERT_EQ(host.Call(2), 0);
        // A value the start would never write, so the kHiPlane check below proves that the start
        // set the plane range even when it refused the area.
        host.record.inHiPlane = 9;
        // Selector 2 runs first on every pass because the start needs the record that prepare sets
        // up.
        EXPECT_EQ(host.Call(3), c.expected) << c.w << "x" << c.h;
        if (c.expected == 0) {
            EXPECT_TRUE(host.notices.empty());
        } else {
            ASSERT_EQ(host.notices.size(), 1u) << c.w << "x" << c.h;
            EXPECT_EQ(host.notices[0].first, "The filter area is " + std::to_string(c.w) + " x " + std::to_string(c.h) +
                                                 " pixels: " + enhance_build::kCaption +
                                                 " needs an area of at least 16 x 16 pixels. Select a larger area.");
            EXPECT_EQ(host.notices[0].second, enhance_build::kCaption);
            EXPECT_EQ(host.noticeOwner, 0x1234);
        }
        EXPECT_EQ(host.record.inLoPlane, 0);
        EXPECT_EQ(host.record.outLoPlane, 0);
        EXPECT_EQ(host.record.inHiPlane, enhance_build::kHiPlane);
        EXPECT_EQ(host.record.outHiPlane, enhance_build::kHiPlane);
        const Rect16 in = host.record.inRect, out = host.record.outRect;
        // After a refusal, both rectangles are all zero, so the host asks for and sends back no
        // pixels. After acceptance, inRect is the 1 by 1 corner and outRect is the filter
        // rectangle.
        if (c.expected != 0) {
            EXPECT_TRUE(in.top == 0 && in.left == 0 && in.bottom == 0 && in.right == 0);
            EXPECT_TRUE(out.top == 0 && out.left == 0 && out.bottom == 0 && out.right == 0);
        } else {
            EXPECT_TRUE(in.top == 0 && in.left == 0 && in.bottom == 1 && in.right == 1);
            EXPECT_TRUE(out.top == 3 && out.left == 5 && out.bottom == 19 && out.right == 21);
        }
    }
}

// Banding starts when the filter area reaches 300,000 bytes and the host offers advance state. At
// 249 rows the RGB area is 400 x 249 x 3 = 298,800 bytes, so the run stays whole. Without advance
// state the run is never banded, even at 400 rows.
TEST_F(EntryTest, BandedModeFromThreeHundredThousandBytes) {
    // RGB: 400 x 250 x 3 = 300,000 bytes; grey 300,000 pixels; CMYK 75,000 pixels.
    const int w = enhance_build::kIsGrey ? 1200 : (enhance_build::kIsRGB ? 400 : 300);
    struct Case { int h; bool advance; int16_t banded; };
    const Case cases[] = {{250, true, 1}, {249, true, 0}, {250, false, 0}, {400, false, 0}};
    for (const Case& c : cases) {
        TestImage img(w, c.h);
        FakeHost host(&img);
        host.offerAdvanceState = c.advance;
        ASSERT_EQ(host.Call(2), 0);
        ASSERT_EQ(host.Call(3), 0);
        const EnhanceParams* p = host.Params();
        EXPECT_EQ(p->banded, c.banded) << w << "x" << c.h << " advance " << c.advance;
        // Before the first band is fetched, currentBand is -1.
        EXPECT_EQ(p->currentBand, -1);
        const Rect16 out = host.record.outRect;
        // A banded start asks only for a 1 by 1 placeholder and leaves the bands to later calls. A
        // whole start asks for the full image, which here is also the default filter rectangle.
        if (c.banded) {
            EXPECT_EQ(p->bandShift, 6);
            EXPECT_TRUE(out.top == 0 && out.left == 0 && out.bottom == 1 && out.right == 1);
        } else {
            EXPECT_TRUE(out.top == 0 && out.left == 0 && out.bottom == c.h && out.right == w);
        }
    }
}

TEST_F(EntryTest, WrongModeFailsTheStartAndTheContinueTouchesNothing) {
    {
        TestImage img = MakeTestImage(10, 10);
        FakeHost host(&img, kOtherMode);
        ASSERT_EQ(host.Call(2), 0);
        // A 10 by 10 image in the wrong mode is also too small. The size rule's code, 16, is
        // returned instead of the mode error.
        EXPECT_EQ(host.Call(3), 16);  // the small-area rule replaces the code
    }
    TestImage img = MakeTestImage(200, 100, 10, 120);
    const TestImage before = img;
    FakeHost host(&img, kOtherMode);
    ASSERT_EQ(host.Call(2), 0);
    // In the wrong mode the start returns -30101 for an image that is large enough.
    EXPECT_EQ(host.Call(3), -30101);
    // A host that sends continue anyway gets the start's code back and the image stays.
    host.record.outRect = host.record.filterRect;
    host.Deliver();
    EXPECT_EQ(host.Call(4), -30101);
    host.TakeBack();
    // The image is unchanged, there were no advance calls, and outRect was cleared, so continue
    // did no work. Finish still returns 0 afterwards.
    EXPECT_TRUE(img == before);
    EXPECT_EQ(host.advanceCalls, 0);
    EXPECT_EQ(host.record.outRect.bottom, 0);
    EXPECT_EQ(host.Call(5), 0);

    // The same for a refused small area.
    TestImage small = MakeTestImage(12, 12);
    const TestImage smallBefore = small;
    FakeHost host2(&small);
    ASSERT_EQ(host2.Call(2), 0);
    EXPECT_EQ(host2.Call(3), 16);
    host2.record.outRect = host2.record.filterRect;
    host2.Deliver();
    EXPECT_EQ(host2.Call(4), 16);
    // The notice count stays at 1, so continue does not show the size box a second time.
    EXPECT_EQ(host2.notices.size(), 1u);  // told once, at the start
    host2.TakeBack();
    EXPECT_TRUE(small == smallBefore);
}

TEST_F(EntryTest, BandedAndWholeRunsGiveTheSamePixels) {
    // The filter area is 270 rows by w columns, above 300,000 bytes in every build: 450 x 270 x 3
    // = 364,500 for RGB, 1300 x 270 = 351,000 for grey, and 340 x 270 x 4 = 367,200 for CMYK. The
    // 30 extra columns, and the rows above 7 and below 277, lie outside the filter rectangle.
    const int w = enhance_build::kIsGrey ? 1300 : (enhance_build::kIsRGB ? 450 : 340);
    const TestImage src = MakeTestImage(w + 30, 280, 25, 210, 21);
    TestImage whole = src, banded = src;
    {
        FakeHost host(&whole);
        host.SetFilterRect(7, 11, 277, 11 + w);
        // Without advance state the same area is processed whole, which gives the reference image
        // for the banded run.
        host.offerAdvanceState = false;
        ASSERT_EQ(host.Run(), 0);
        EXPECT_EQ(host.advanceCalls, 0);
    }
    {
        FakeHost host(&banded);
        host.SetFilterRect(7, 11, 277, 11 + w);
        ASSERT_EQ(host.Run(), 0);
        EXPECT_GT(host.advanceCalls, 4);
        EXPECT_EQ(host.Params()->banded, 1);
    }
    EXPECT_FALSE(whole == src);
    // The banded run must match the whole run byte for byte, so the bands must produce exactly the
    // same pixels.
    EXPECT_TRUE(whole == banded);
    // Outside the filter rectangle nothing changed.
    for (int y = 0; y < 7; ++y) EXPECT_EQ(std::memcmp(whole.At(0, y), src.At(0, y), (w + 30) * kBpp), 0);
    for (int y = 7; y < 277; ++y) {
        ASSERT_EQ(std::memcmp(whole.At(0, y), src.At(0, y), 11 * kBpp), 0);
        // On the left, 11 columns lie outside the rectangle. On the right, 19 columns do: w + 30 -
        // (11 + w) = 19.
        ASSERT_EQ(std::memcmp(whole.At(11 + w, y), src.At(11 + w, y), 19 * kBpp), 0);
    }
}

TEST_F(EntryTest, ContinueRunsTheToneStepAndReportsProgress) {
    // The run takes its hints from the registry: tone only, so the pass is one table lookup.
    struct Case { int16_t contrast, brightness; };
    // The settings saved before each run make this a tone-only pass: saturation, sharpness and
    // despeckle are all 1. The contrast and brightness pairs vary so that several tone settings
    // are checked.
    const Case cases[] = {{4, 4}, {1, 4}, {3, 1}};
    for (const Case& c : cases) {
        EnhanceParams remembered{};
        EnhanceParamsSetInitial(&remembered);
        remembered.contrast = c.contrast;
        remembered.brightness = c.brightness;
        remembered.saturation = 1;
        remembered.sharpness = 1;
        remembered.despeckle = 1;
        // The settings are written to the registry, and the prepare selector inside host.Run reads
        // them back as its hints.
        ASSERT_TRUE(SettingsSaveRegistry(&remembered));

        TestImage img = MakeTestImage(120, 90, 30, 200, 4);
        const TestImage before = img;
        FakeHost host(&img);
        ASSERT_EQ(host.Run(), 0);
        const EnhanceParams* p = host.Params();
        EXPECT_EQ(p->processing, 1);
        ASSERT_EQ(p->contrast, c.contrast);
        ASSERT_EQ(p->brightness, c.brightness);
        ASSERT_EQ(p->sharpness, 1);
        ASSERT_EQ(p->despeckle, 1);
        if (enhance_build::kHasSaturation) {
            ASSERT_EQ(p->saturation, 1);
        }
        uint8_t t[256];
        // The expected image is the levels table, built from black, white and gamma, applied to
        // every byte of the original, whatever channel the byte belongs to.
        BuildLevelsLut(p->levels & 0xFF, p->levels >> 8, static_cast<uint16_t>(p->gamma), t);
        TestImage expected = before;
        for (uint8_t& v : expected.pixels) v = t[v];
        EXPECT_TRUE(img == expected) << c.contrast << "/" << c.brightness;
        EXPECT_FALSE(img == before);
        // The total is two steps per row of the 90-row image. The first progress report is (0,
        // total) and the last is total - 1.
        EXPECT_EQ(p->progressTotal, 2 * 90);
        ASSERT_FALSE(host.progress.empty());
        EXPECT_EQ(host.progress.front().first, 0);
        EXPECT_EQ(host.progress.front().second, p->progressTotal);
        EXPECT_EQ(host.progress.back().first, p->progressTotal - 1);
        // Both rectangles have bottom 0 when continue finishes, which tells the host that no more
        // pixels are wanted.
        EXPECT_EQ(host.record.inRect.bottom, 0);
        EXPECT_EQ(host.record.outRect.bottom, 0);
    }
}

TEST_F(EntryTest, WithoutTheDialogsInstalledARunWithParametersIsCancelled) {
    // This program installs no dialogs: the continue selector must not process the image as if
    // a chain had been shown and accepted.
    TestImage img = MakeTestImage(40, 40);
    const TestImage before = img;
    FakeHost host(&img);
    // The run with the parameters selector ends with 1 and the image untouched, and showDialog is
    // cleared so a later run does not ask for the chain again.
    EXPECT_EQ(host.Run(true), 1);
    EXPECT_TRUE(img == before);
    EXPECT_EQ(host.Params()->showDialog, 0);
}

namespace {
// Stand-ins for the chain's two previewing dialogs: each ends with OK, after its preview's drawing
// failed (the preview window then leaves -30900 in result) or not. Fine Tune sets values that
// reach every step of the fine-tune application.
struct PreviewingDialogs {
    // Set separately for each run, so the same dialog pair can be tried with drawing failing and
    // with drawing succeeding.
    static inline bool drawingFails = false;
    static int Preferences(EnhanceParams* p) {
        // -30900 is left in the record's result in the same way the preview window leaves it when
        // its drawing fails. The dialog still ends with OK (1).
        if (drawingFails) p->result = -30900;
        return 1;
    }
    static int FineTune(EnhanceParams* p) {
        if (drawingFails) p->result = -30900;
        p->levels = 0xE010;
        p->gamma = 130;
        p->saturationGamma = 120;
        p->sharpenAmount = 80;
        p->sharpenRadius = 2;
        p->sharpenThreshold = 1;
        p->despeckleLower = 0;
        p->despeckleUpper = 255;
        p->despeckleAmount = 30;
        return 1;
    }
};
}  // namespace

TEST_F(EntryTest, ADisplayFailureInTheDialogsReachesTheHostAfterTheWholePass) {
    const DialogChainFn savedChain = g_dialogChain;
    const ChainDialogFn savedPrefs = g_preferencesDialog, savedFineTune = g_fineTuneDialog;
    g_dialogChain = RunDialogSequence;
    g_preferencesDialog = PreviewingDialogs::Preferences;
    g_fineTuneDialog = PreviewingDialogs::FineTune;
    struct Case { const char* name; uint16_t firstDialog; bool banded; };
    const Case cases[] = {
        {"Preferences OK, whole", 1, false}, {"Preferences OK, bands", 1, true},
        {"Fine Tune OK, whole", 2, false}, {"Fine Tune OK, bands", 2, true},
    };
    constexpr int h = 150;
    // The smallest width whose 150-row area reaches 300,000 bytes, rounding up. For RGB, 300,449 /
    // 450 gives 667, since 667 x 450 = 300,150. For grey the width is 2000 and for CMYK it is 500,
    // both exact.
    const int bandedWidth = (300000 + kBpp * h - 1) / (kBpp * h);
    for (const Case& c : cases) {
        const TestImage src = MakeTestImage(c.banded ? bandedWidth : 70, h, 25, 215, 8);
        TestImage images[2] = {src, src};
        int16_t results[2] = {};
        for (int fails = 0; fails < 2; ++fails) {
            PreviewingDialogs::drawingFails = fails != 0;
            FakeHost host(&images[fails]);
            ASSERT_EQ(host.Call(1), 0);
            // The case value selects which dialog the chain opens first: 1 for Preferences, 2 for
            // Fine Tune.
            host.Params()->defaultDialog = c.firstDialog;
            results[fails] = host.Run(true);
            EXPECT_EQ(host.Params()->banded, c.banded ? 1 : 0) << c.name;
        }
        EXPECT_EQ(results[0], 0) << c.name;
        EXPECT_EQ(results[1], -30900) << c.name;
        EXPECT_FALSE(images[0] == src) << c.name;
        // If the pass had stopped at the failure, images[1] would differ from the completed
        // images[0].
        EXPECT_TRUE(images[1] == images[0]) << c.name << ": the pass ran to the end";
    }
    // The dialog globals are put back so that later tests see the installed chain and dialogs.
    g_dialogChain = savedChain;
    g_preferencesDialog = savedPrefs;
    g_fineTuneDialog = savedFineTune;
}

TEST_F(EntryTest, AbortAtContinueCancels) {
    TestImage img = MakeTestImage(40, 40);
    const TestImage before = img;
    FakeHost host(&img);
    // With abortAfterPolls at 0, the host reports an abort at its first poll. The run cancels with
    // 1 and leaves the image as it was.
    host.abortAfterPolls = 0;
    EXPECT_EQ(host.Run(), 1);
    EXPECT_TRUE(img == before);
}

// Without a dialog request, prepare reloads the hints and clears the fine-tune values. Holding Alt
// (VK_MENU) or calling selector 1 first asks for the chain and keeps the record's values.
TEST_F(EntryTest, PrepareReinitialisesUnlessTheDialogIsAsked) {
    TestImage img = MakeTestImage(40, 40);
    FakeHost host(&img);
    ASSERT_EQ(host.Run(), 0);
    EnhanceParams* p = host.Params();
    p->contrast = 6;
    p->gamma = 222;
    p->sharpenAmount = 55;
    ASSERT_EQ(host.Call(2), 0);
    EXPECT_EQ(p->contrast, 3) << "registry or initial hint settings";
    EXPECT_EQ(p->gamma, 100);
    EXPECT_EQ(p->sharpenAmount, 0);
    EXPECT_EQ(p->showDialog, 0);

    // Alt at prepare asks for the dialog chain and keeps the record.
    p->contrast = 6;
    g_downKey = VK_MENU;
    ASSERT_EQ(host.Call(2), 0);
    EXPECT_EQ(p->showDialog, 1);
    EXPECT_EQ(p->contrast, 6);

    // With the parameters selector the record is kept too.
    g_downKey = 0;
    p->showDialog = 0;
    ASSERT_EQ(host.Call(1), 0);
    ASSERT_EQ(host.Call(2), 0);
    EXPECT_EQ(p->contrast, 6);
}

TEST_F(EntryTest, DialogChainResultReachesTheHost) {
    struct Chain {
        // Ending the chain with 2 acts as Cancel: the run returns 1 and showDialog is cleared.
        // Ending it with 1 after setting processing lets the run return 0.
        static int Cancel(EnhanceParams*) { return 2; }
        static int Ok(EnhanceParams* p) {
            p->processing = 1;
            return 1;
        }
    };
    TestImage img = MakeTestImage(40, 40);
    const TestImage before = img;
    FakeHost host(&img);
    const DialogChainFn saved = g_dialogChain;
    g_dialogChain = Chain::Cancel;
    EXPECT_EQ(host.Run(true), 1);
    EXPECT_EQ(host.Params()->showDialog, 0);
    g_dialogChain = Chain::Ok;
    EXPECT_EQ(host.Run(true), 0);
    g_dialogChain = saved;
    EXPECT_TRUE(img == before);
}

// Only the exact upper-case program name is recognised, and it may appear as a folder in the path.
// Lower case, a shorter name, an empty path and a null path are not recognised. The RGB build
// never recognises the name.
TEST(RestrictedHost, OnlyGreyAndCmykBuildsRecogniseTheProgram) {
    struct Case { const char* path; bool restricted; };
    const Case cases[] = {
        {"C:\\Apps\\XRES20.EXE", true}, {"D:\\XRES20.EXE\\host.exe", true}, {"C:\\Apps\\xres20.exe", false},
        {"C:\\Apps\\XRES2.EXE", false}, {"", false}, {nullptr, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PathIsRestrictedHost(c.path), c.restricted && !enhance_build::kIsRGB) << (c.path ? c.path : "null");
    // The test executable's own path must not match.
    EXPECT_FALSE(IsRestrictedHost()) << "the test program is not the restricted host";
}

namespace {
// Keeps the last help request; context stays -1 and calls stays 0 until the viewer is called.
struct HelpCall { intptr_t owner = 0; std::string file; int32_t context = -1; int calls = 0; };
HelpCall g_help;
// Replaces g_helpViewer, so ShowHelp can be tested without opening a help window.
void RecordHelp(intptr_t owner, const char* file, int32_t context) {
    g_help.owner = owner;
    g_help.file = file;
    g_help.context = context;
    ++g_help.calls;
}
}  // namespace

// ShowHelp reads the Help File value under the product key and opens it at the given context. If
// the value is missing or not usable, it does nothing.
TEST(ShowHelp, OpensTheRegisteredHelpFileAtTheContext) {
    const HelpViewerFn saved = g_helpViewer;
    g_helpViewer = RecordHelp;
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, enhance_build::kProductKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    RegDeleteValueA(key, "Help File");

    g_help = HelpCall{};
    ShowHelp(0x1234, 2000);
    EXPECT_EQ(g_help.calls, 0) << "no value, no help";

    const char file[] = "C:\\Brantel\\BRANTEL.HLP";
    RegSetValueExA(key, "Help File", 0, REG_SZ, reinterpret_cast<const BYTE*>(file), sizeof(file));
    ShowHelp(0x1234, 2400);
    EXPECT_EQ(g_help.calls, 1);
    EXPECT_EQ(g_help.owner, 0x1234);
    EXPECT_EQ(g_help.file, file);
    EXPECT_EQ(g_help.context, 2400);

    // A value without its terminator is cut at the bytes stored; a longer one is not read.
    RegSetValueExA(key, "Help File", 0, REG_SZ, reinterpret_cast<const BYTE*>("AB.HLPxyz"), 6);
    ShowHelp(0, 109);
    EXPECT_EQ(g_help.calls, 2);
    EXPECT_EQ(g_help.file, "AB.HLP");
    const std::string longName(400, 'x');
    RegSetValueExA(key, "Help File", 0, REG_SZ, reinterpret_cast<const BYTE*>(longName.c_str()),
                   static_cast<DWORD>(longName.size() + 1));
    // A 400-character name is too long to be read, so the call count stays at 2. A REG_DWORD value
    // is also ignored.
    ShowHelp(0, 109);
    EXPECT_EQ(g_help.calls, 2);
    DWORD number = 5;
    RegSetValueExA(key, "Help File", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof(number));
    ShowHelp(0, 109);
    EXPECT_EQ(g_help.calls, 2);

    RegDeleteValueA(key, "Help File");
    RegCloseKey(key);
    g_helpViewer = saved;
}

namespace {
// Counts how many times the report dialog and the about box are shown. Chain always ends with OK,
// so a run that asked for dialogs continues.
struct Shown {
    static void Report(EnhanceParams*) { ++reports; }
    static void About(EnhanceParams*) { ++abouts; }
    static int Chain(EnhanceParams*) { return 1; }
    static inline int reports = 0;
    static inline int abouts = 0;
};
}  // namespace

// The report dialog opens at finish only when the run asked for the dialogs (selector 1) and
// Control is held. Not asking for the dialogs, holding no key, or holding Shift shows nothing.
TEST_F(EntryTest, ReportDialogOnlyWithControlAfterADialogRun) {
    const DialogFn savedReport = g_reportDialog, savedAbout = g_aboutBox;
    const DialogChainFn savedChain = g_dialogChain;
    g_reportDialog = Shown::Report;
    g_aboutBox = Shown::About;
    g_dialogChain = Shown::Chain;
    TestImage img = MakeTestImage(40, 40);
    FakeHost host(&img);

    struct Case { bool dialog; int key; int reports; };
    const Case cases[] = {{true, VK_CONTROL, 1}, {false, VK_CONTROL, 0}, {true, 0, 0}, {true, VK_SHIFT, 0}};
    for (const Case& c : cases) {
        Shown::reports = 0;
        g_downKey = 0;
        if (c.dialog) {
            ASSERT_EQ(host.Call(1), 0);
        }
        ASSERT_EQ(host.Call(2), 0);
        ASSERT_EQ(host.Call(3), 0);
        host.Deliver();
        ASSERT_EQ(host.Call(4), 0);
        host.TakeBack();
        // The key is pressed only just before finish, so the earlier selectors run with no key
        // held.
        g_downKey = c.key;
        EXPECT_EQ(host.Call(5), 0);
        EXPECT_EQ(Shown::reports, c.reports) << "dialog " << c.dialog << " key " << c.key;
    }
    AboutRecord about{};
    int16_t result = 5;
    // Selector 0 with a record that already exists shows the about box, once.
    EXPECT_EQ(EnhanceEntry(0, &about, &host.data, &result), 0);
    EXPECT_EQ(Shown::abouts, 1);

    g_reportDialog = savedReport;
    g_aboutBox = savedAbout;
    g_dialogChain = savedChain;
}

TEST_F(EntryTest, ContinueWithoutPixelsFailsCleanly) {
    TestImage img = MakeTestImage(64, 64);
    const TestImage before = img;
    FakeHost host(&img);
    // When the host sends no pixel buffer, continue fails with -30100 and the image stays
    // unchanged.
    host.withholdBuffer = true;
    EXPECT_EQ(host.Run(), -30100);
    EXPECT_TRUE(img == before);
}
