// The effect modules in the host program: fhost lists them under their menu names and runs the
// family's test module over image files in every mode, with the errors a host must be told.
#include "foundation/CFile.h"
#include "foundation/CResourceFile.h"
#include "imaging/CGradient.h"
#include "imaging/texture/CTextureProcess.h"
#include "mx_settings.h"
#include "nx_host_support.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <thread>

using namespace nxtest;

namespace {

std::string Quote(const std::string& s) { return "\"" + s + "\""; }

fhost_test::ProcessResult Fhost(const std::string& arguments) {
    return fhost_test::RunProcess(Quote(fhost_test::BinPath("fhost.exe")) + " " + arguments);
}

}  // namespace

TEST(FhostList, ShowsTheEffectModulesUnderTheirMenuNames) {
    ModuleFolder folder("nxlist");
    struct Case {
        const char* module;
        const char* line;
    } cases[] = {{"NUX3QX_MX.8bf", "0\tNUX 3.0 QX \t NUX Quirkle Drevo 3.0 QX...\tENTRYPOINT7"},
                 {"NUX3QX_PX.8bf", "0\tNUX 3.0 QX \tNUX Weavory 3.0 QX...\tENTRYPOINT1"}};
    for (const Case& c : cases) {
        auto r = Fhost("list " + Quote(folder.Path(c.module)));
        EXPECT_EQ(r.exitCode, 0) << r.output;
        // Index, category, menu name and entry point; then the image modes, all of them (0xFFFF).
        const std::string line = r.output.substr(0, r.output.find_first_of("\r\n"));
        EXPECT_EQ(line.substr(0, line.rfind('\t')), c.line);
        EXPECT_EQ(line.substr(line.rfind('\t') + 1).rfind("bitmap, grey, indexed, rgb, cmyk", 0), 0u) << line;
    }
}

// Grey, RGB and CMYK images, whole and within a rectangle: the test module inverts exactly the
// filter area. (Inverting every byte gives the same file whether the host hands CMYK over as ink
// amounts or inverted.)
TEST(FhostRun, TheTestModuleInvertsTheAreaInEveryMode) {
    ModuleFolder folder("nxrun");
    struct Case {
        const char* mode;
        fhost::Mode m;
        const char* rect;  // L,T,R,B or null for the whole image
    } cases[] = {{"grey", fhost::Mode::Grey, nullptr}, {"rgb", fhost::Mode::RGB, nullptr},
                 {"cmyk", fhost::Mode::CMYK, nullptr}, {"rgb", fhost::Mode::RGB, "5,3,140,61"},
                 {"cmyk", fhost::Mode::CMYK, "70,10,150,90"}};
    int n = 0;
    for (const Case& c : cases) {
        const fhost::Image input = fhost::GenerateSample(150, 90, c.m);
        const std::string in = folder.Path("in" + std::to_string(n) + ".pam");
        const std::string out = folder.Path("out" + std::to_string(n) + ".pam");
        ++n;
        std::string error;
        ASSERT_TRUE(fhost::SaveImageFile(in, input, error)) << error;
        std::string args = "run " + Quote(folder.Path("NUX3QX_T1.8bf")) + " --in " + Quote(in) + " --out " +
                           Quote(out) + " --mode " + c.mode;
        int rect[4] = {0, 0, 150, 90};
        if (c.rect) {
            args += std::string(" --rect ") + c.rect;
            std::sscanf(c.rect, "%d,%d,%d,%d", &rect[0], &rect[1], &rect[2], &rect[3]);
        }
        auto r = Fhost(args);
        ASSERT_EQ(r.exitCode, 0) << c.mode << ": " << r.output;
        fhost::Image result;
        ASSERT_TRUE(fhost::LoadImageFile(out, c.m, result, error)) << error;
        ASSERT_EQ(result.width, 150);
        ASSERT_EQ(result.height, 90);
        int wrong = 0;
        for (int y = 0; y < 90; ++y)
            for (int x = 0; x < 150; ++x) {
                const bool inside = x >= rect[0] && x < rect[2] && y >= rect[1] && y < rect[3];
                for (int p = 0; p < input.planes(); ++p) {
                    const uint8_t v = input.row(y)[x * input.planes() + p];
                    if (result.row(y)[x * input.planes() + p] != (inside ? uint8_t(255 - v) : v)) ++wrong;
                }
            }
        EXPECT_EQ(wrong, 0) << c.mode << " " << (c.rect ? c.rect : "whole");
    }
}

// A selection: the family's processes change the whole area they are handed and leave autoMask
// set, so the host keeps the result to the selection, blending it over the mask's soft edge.
TEST(FhostRun, TheHostKeepsTheFamilysResultToTheSelection) {
    ModuleFolder folder("nxmask");
    fhost::Image mask;
    ASSERT_TRUE(fhost::MakeImage(150, 90, fhost::Mode::Grey, mask));
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 150; ++x) mask.row(y)[x] = uint8_t(std::max(0, std::min(255, (x - 40) * 4)));
    std::string error;
    const std::string maskFile = folder.Path("sel.png");
    ASSERT_TRUE(fhost::SaveImageFile(maskFile, mask, error)) << error;
    struct Case {
        const char* mode;
        fhost::Mode m;
    } cases[] = {{"rgb", fhost::Mode::RGB}, {"cmyk", fhost::Mode::CMYK}};
    for (const Case& c : cases) {
        const fhost::Image input = fhost::GenerateSample(150, 90, c.m);
        const std::string in = folder.Path(std::string("min-") + c.mode + ".pam");
        const std::string out = folder.Path(std::string("mout-") + c.mode + ".pam");
        ASSERT_TRUE(fhost::SaveImageFile(in, input, error)) << error;
        auto r = Fhost("run " + Quote(folder.Path("NUX3QX_T1.8bf")) + " --in " + Quote(in) + " --out " + Quote(out) +
                       " --mode " + c.mode + " --mask " + Quote(maskFile));
        ASSERT_EQ(r.exitCode, 0) << c.mode << ": " << r.output;
        fhost::Image result;
        ASSERT_TRUE(fhost::LoadImageFile(out, c.m, result, error)) << error;
        ASSERT_EQ(result.pixels.size(), input.pixels.size());
        int wrong = 0;
        for (int y = 0; y < 90; ++y)
            for (int x = 0; x < 150; ++x) {
                const int a = mask.row(y)[x];
                for (int p = 0; p < input.planes(); ++p) {
                    const int v = input.row(y)[x * input.planes() + p];
                    if (result.row(y)[x * input.planes() + p] != (v * (255 - a) + (255 - v) * a + 127) / 255) ++wrong;
                }
            }
        EXPECT_EQ(wrong, 0) << c.mode;
    }
}

// Areas under 8 pixels in either direction are refused: the module says in a box how large the area
// is and what it needs, and answers that it told the user (not "bad parameters"); a module the
// framework cannot find (here the test module under a name outside the search pattern) is said in
// a box of the framework's: the file it looked for, where, and the module whose name is not that.
TEST(FhostRun, RefusesSmallAreasInWordsAndReportsAMissingModule) {
    ModuleFolder folder("nxrefuse");
    ModuleFolder lonely("nxlonely", {{"NUX3QXHUB.dll", "NUX3QXHUB.dll"}, {"NUX3QX_T1.8bf", "Lonely_T1.8bf"}});
    struct Case {
        std::string module;
        const char* rect;
        int exitCode;
        const char* says;
        const char* size;  // the area's size in the box, or none ("": the box of the module search)
    } cases[] = {{folder.Path("NUX3QX_T1.8bf"), "0,0,7,40", 1, "(8)", "7 x 40"},
                 {folder.Path("NUX3QX_T1.8bf"), "0,0,40,7", 1, "(8)", "40 x 7"},
                 {folder.Path("NUX3QX_MX.8bf"), "10,10,15,30", 1, "(8)", "5 x 20"},
                 {folder.Path("NUX3QX_PX.8bf"), "0,0,40,2", 1, "(8)", "40 x 2"},
                 {folder.Path("NUX3QX_T1.8bf"), "3,4,11,12", 0, "", nullptr},
                 {lonely.Path("Lonely_T1.8bf"), "0,0,40,40", 1, "(9)", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.module) + " " + c.rect);
        const BoxedRun r = RunAnsweringBoxes(Quote(fhost_test::BinPath("fhost.exe")) + " run " + Quote(c.module) +
                                             " --size 40x40 --rect " + c.rect + " --out " +
                                             Quote(folder.Path("refused.png")));
        EXPECT_EQ(r.exitCode, c.exitCode) << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("-30100"), std::string::npos) << r.output;
        if (!c.size) {
            EXPECT_TRUE(r.boxes.empty());
            continue;
        }
        ASSERT_EQ(r.boxes.size(), 1u) << r.output;
        EXPECT_EQ(r.output.find("-43"), std::string::npos) << r.output;
        if (!*c.size) {
            EXPECT_EQ(r.boxes[0].caption, "The filter's module was not found");
            EXPECT_EQ(r.boxes[0].text, "The framework looks for the module of this filter as a file named NUX3QX_*.8BF "
                                       "that holds the marker \"NXT1\", and found none in:\r\n" +
                                           lonely.dir + "\\\r\n\r\n" + lonely.Path("Lonely_T1.8bf") +
                                           " holds this filter, but its name does not match NUX3QX_*.8BF: give it "
                                           "back the name it was installed with.");
            continue;
        }
        EXPECT_EQ(r.boxes[0].caption, "The filter area is too small");
        EXPECT_EQ(r.boxes[0].text, std::string("The filter area is ") + c.size +
                                       " pixels: the filter needs an area of at least 8 x 8 pixels. Select a larger "
                                       "area.");
    }
}

// Image modes other than grey, RGB and CMYK reach the module through the host library and are
// refused at the start.
TEST(HostLibrary, OtherImageModesAreRefused) {
    ModuleFolder folder("nxmodes");
    LoadedModule t1(folder, "NUX3QX_T1.8bf");
    ASSERT_TRUE(t1.module);
    for (int mode : {plugInModeBitmap, plugInModeIndexedColor, plugInModeMultichannel, plugInModeLabColor}) {
        fhost::Image image;
        ASSERT_TRUE(fhost::MakeImage(20, 20, fhost::Mode::RGB, image));
        image.mode = static_cast<fhost::Mode>(mode);
        fhost::RunOptions options;
        fhost::RunResult r = fhost::RunFilter(*t1.module, t1.Filter(), image, options);
        EXPECT_EQ(r.result, filterBadMode) << mode;
        EXPECT_FALSE(t1.HasManager()) << mode;
    }
}

namespace {

// The visible dialog window of another process (the framework's window class), or null after
// waiting for it.
HWND WaitForDialog() {
    for (int i = 0; i < 600; ++i) {
        HWND w = nullptr;
        while ((w = FindWindowExA(nullptr, w, "NUX 3", nullptr)) != nullptr)
            if (IsWindowVisible(w)) return w;
        Sleep(50);
    }
    return nullptr;
}

// fhost runs `module` with --dialog on `in`, writing `out`; `play` gets the dialog once it shows
// (it must end it) and is not called when no dialog appears (that fails the test).
fhost_test::ProcessResult RunDialog(const std::string& module, const std::string& in, const std::string& out,
                                    const std::function<void(HWND)>& play, const std::string& extra = "") {
    fhost_test::ProcessResult r;
    std::thread run([&] {
        r = Fhost("run " + Quote(module) + " --in " + Quote(in) + " --out " + Quote(out) + " --mode rgb --dialog" +
                  extra);
    });
    HWND dialog = WaitForDialog();
    EXPECT_NE(dialog, nullptr) << "no dialog from " << module;
    if (dialog) play(dialog);
    run.join();
    return r;
}

std::uint32_t Fcc(const char* s) {
    return std::uint32_t(std::uint8_t(s[0])) << 24 | std::uint32_t(std::uint8_t(s[1])) << 16 |
           std::uint32_t(std::uint8_t(s[2])) << 8 | std::uint8_t(s[3]);
}

void SetPreference(const std::string& folder, int which, bool on) {
    std::string error;
    ASSERT_TRUE(mxtest::SetPreference(folder, which, on, error)) << error;
}

bool Stored(const std::string& folder, const char* type, std::int32_t id) {
    std::vector<std::uint8_t> bytes;
    return mxtest::ReadItem(folder, Fcc(type), id, bytes);
}

// A dialog ended by a key, with the family's preference for remembering the last settings on (as
// it is by default) or off: Return applies and stores; Escape cancels (exit 1) and stores only
// while the last settings are remembered.
struct DialogKeyCase {
    const char* what;
    WPARAM key;
    bool remember;
    int exitCode;
    bool stored;
};
const DialogKeyCase kDialogKeys[] = {{"Escape", VK_ESCAPE, true, 1, true},
                                     {"Return", VK_RETURN, true, 0, true},
                                     {"Escape, not remembering", VK_ESCAPE, false, 1, false},
                                     {"Return, not remembering", VK_RETURN, false, 0, true}};

}  // namespace

// fhost with --dialog on NUX3QX_MX: the shaped multi-effect dialog opens at (200, 50) on the
// entry point's effect (Twirl, entry 7); Return applies the effect and stores the settings beside
// the modules, Escape cancels with 1 and stores them too unless preference long 18 is cleared.
TEST(FhostRun, TheMultiEffectDialogAppliesOrCancels) {
    int n = 0;
    for (const DialogKeyCase& c : kDialogKeys) {
        SCOPED_TRACE(c.what);
        ModuleFolder folder("nxmxdialog" + std::to_string(n++));
        const fhost::Image input = fhost::GenerateSample(200, 150, fhost::Mode::RGB);
        const std::string in = folder.Path("in.pam"), out = folder.Path("mxout.pam");
        std::string error;
        ASSERT_TRUE(fhost::SaveImageFile(in, input, error)) << error;
        // A run without the dialog makes the framework's preferences and stores no settings.
        const auto plain = Fhost("run " + Quote(folder.Path("NUX3QX_MX.8bf")) + " --in " + Quote(in) + " --out " +
                                 Quote(folder.Path("plain.pam")) + " --mode rgb");
        ASSERT_EQ(plain.exitCode, 0) << plain.output;
        ASSERT_FALSE(Stored(folder.dir, "NX21", 0));
        SetPreference(folder.dir, 18, c.remember);
        const fhost_test::ProcessResult r = RunDialog(folder.Path("NUX3QX_MX.8bf"), in, out, [&](HWND dialog) {
            // It is shown at zero size first and then given its own.
            RECT w = {0, 0, 0, 0};
            for (int i = 0; i < 100 && GetWindowRect(dialog, &w) && w.right - w.left == 0; ++i) Sleep(50);
            EXPECT_EQ(w.right - w.left, 264);
            EXPECT_EQ(w.bottom - w.top, 225);
            EXPECT_EQ(w.left, 200);
            EXPECT_EQ(w.top, 50);
            PostMessageA(dialog, WM_KEYDOWN, c.key, 0);
        });
        EXPECT_EQ(r.exitCode, c.exitCode) << r.output;
        std::vector<std::uint8_t> state;
        EXPECT_EQ(mxtest::ReadItem(folder.dir, Fcc("NX21"), 0, state), c.stored);
        if (c.stored) {
            ASSERT_EQ(state.size(), 16u);
            EXPECT_EQ(state[3], 'k');  // the effect the dialog showed, 'kscp' (stored low byte first)
            EXPECT_TRUE(Stored(folder.dir, "Kscp", static_cast<std::int32_t>(Fcc("NX21"))));
        }
        if (c.exitCode != 0) continue;
        fhost::Image result;
        ASSERT_TRUE(fhost::LoadImageFile(out, fhost::Mode::RGB, result, error)) << error;
        EXPECT_EQ(result.width, 200);
        EXPECT_EQ(result.height, 150);
    }
}

// Each of NUX3QX_MX's entry points through fhost --entry N --dialog: the dialog opens on the
// entry's effect, Return applies it and stores it, and a run without the dialog (through the
// registered entry point) repeats exactly that effect; ENTRYPOINT7, the registered one, gives
// Twirl. The six others change the picture, each differently (Twirl at its defaults turns by 0
// degrees).
TEST(FhostRun, EveryEntryPointsEffectIsChosenInItsDialogAndRepeatedWithoutIt) {
    ModuleFolder folder("nxmxentries");
    const fhost::Image input = fhost::GenerateSample(160, 120, fhost::Mode::RGB);
    const std::string in = folder.Path("in.pam");
    std::string error;
    ASSERT_TRUE(fhost::SaveImageFile(in, input, error)) << error;
    const char* effects[7] = {"pxfx", "edge", "nois", "gaus", "sctr", "drip", "kscp"};
    std::vector<std::vector<std::uint8_t>> results;
    for (int n = 1; n <= 7; ++n) {
        SCOPED_TRACE(effects[n - 1]);
        const std::string chosen = folder.Path("chosen" + std::to_string(n) + ".pam");
        const std::string repeated = folder.Path("repeated" + std::to_string(n) + ".pam");
        const fhost_test::ProcessResult r = RunDialog(
            folder.Path("NUX3QX_MX.8bf"), in, chosen,
            [](HWND dialog) { PostMessageA(dialog, WM_KEYDOWN, VK_RETURN, 0); }, " --entry " + std::to_string(n));
        ASSERT_EQ(r.exitCode, 0) << r.output;
        std::vector<std::uint8_t> state;
        ASSERT_TRUE(mxtest::ReadItem(folder.dir, Fcc("NX21"), 0, state));
        ASSERT_EQ(state.size(), 16u);
        std::uint32_t stored = 0;
        std::memcpy(&stored, state.data(), 4);
        EXPECT_EQ(stored, Fcc(effects[n - 1]));
        const auto again = Fhost("run " + Quote(folder.Path("NUX3QX_MX.8bf")) + " --in " + Quote(in) + " --out " +
                                 Quote(repeated) + " --mode rgb");
        ASSERT_EQ(again.exitCode, 0) << again.output;
        fhost::Image a, b;
        ASSERT_TRUE(fhost::LoadImageFile(chosen, fhost::Mode::RGB, a, error)) << error;
        ASSERT_TRUE(fhost::LoadImageFile(repeated, fhost::Mode::RGB, b, error)) << error;
        EXPECT_TRUE(a.pixels == b.pixels) << "the run without the dialog repeats the chosen effect";
        if (n == 7) continue;
        EXPECT_FALSE(a.pixels == input.pixels);
        for (const auto& earlier : results) EXPECT_FALSE(earlier == a.pixels);
        results.push_back(a.pixels);
    }
}

// fhost with --dialog on NUX3QX_PX: the preview of the selection is collected, the 640 x 460
// texture dialog opens; Return renders the texture into the image and stores it with the sixteen
// thumbnails beside the modules, Escape cancels with 1 and stores them too unless preference
// long 29 is cleared.
TEST(FhostRun, TheTextureDialogRendersOrCancels) {
    int n = 0;
    for (const DialogKeyCase& c : kDialogKeys) {
        SCOPED_TRACE(c.what);
        ModuleFolder folder("nxpxdialog" + std::to_string(n++));
        const fhost::Image input = fhost::GenerateSample(300, 200, fhost::Mode::RGB);
        const std::string in = folder.Path("in.pam"), out = folder.Path("pxout.pam");
        std::string error;
        ASSERT_TRUE(fhost::SaveImageFile(in, input, error)) << error;
        const auto plain = Fhost("run " + Quote(folder.Path("NUX3QX_PX.8bf")) + " --in " + Quote(in) + " --out " +
                                 Quote(folder.Path("plain.pam")) + " --mode rgb");
        ASSERT_EQ(plain.exitCode, 0) << plain.output;
        ASSERT_FALSE(Stored(folder.dir, "Txtr", 0));
        SetPreference(folder.dir, 29, c.remember);
        const fhost_test::ProcessResult r = RunDialog(folder.Path("NUX3QX_PX.8bf"), in, out, [&](HWND dialog) {
            RECT w = {0, 0, 0, 0};
            for (int i = 0; i < 100 && GetWindowRect(dialog, &w) && w.right - w.left != 640; ++i) Sleep(50);
            EXPECT_EQ(w.right - w.left, 640);
            EXPECT_EQ(w.bottom - w.top, 460);
            PostMessageA(dialog, WM_KEYDOWN, c.key, 0);
        });
        EXPECT_EQ(r.exitCode, c.exitCode) << r.output;
        // The texture, and the thumbnails under their identities ('tx00' .. 'tx15').
        EXPECT_EQ(Stored(folder.dir, "Txtr", 0), c.stored);
        for (const char* t : {"tx00", "tx15"})
            EXPECT_EQ(Stored(folder.dir, "Txtr", static_cast<std::int32_t>(Fcc(t))), c.stored) << t;
        if (c.exitCode != 0) continue;
        fhost::Image result;
        ASSERT_TRUE(fhost::LoadImageFile(out, fhost::Mode::RGB, result, error)) << error;
        ASSERT_EQ(result.width, 300);
        ASSERT_EQ(result.height, 200);
        // The default texture is grey: every pixel has equal channels, and it is not the sample.
        EXPECT_NE(result.pixels, input.pixels);
        for (size_t i = 0; i + 2 < result.pixels.size(); i += 3 * 97) {
            EXPECT_EQ(result.pixels[i], result.pixels[i + 1]) << i;
            EXPECT_EQ(result.pixels[i], result.pixels[i + 2]) << i;
        }
    }
}

// A settings file that is damaged and the dialogs: a box says that the stored settings could not be
// read and the defaults are used; Return applies the choice and a second box says that it could
// not be stored, and where; the run succeeds and the file stays as it was.
TEST(FhostRun, TheDialogsSayWhenTheSettingsFileIsDamaged) {
    const std::string damaged = "The file is damaged or is not a settings file, and was left as it is. Move it "
                                "away, and the next run makes a new one.";
    for (const char* module : {"NUX3QX_MX.8bf", "NUX3QX_PX.8bf"}) {
        SCOPED_TRACE(module);
        ModuleFolder folder("nxdamageddialog");
        const std::string settings = mxtest::SettingsPath(folder.dir), garbage(400, 'w');
        {
            std::ofstream f(settings, std::ios::binary);
            f << garbage;
        }
        const fhost::Image input = fhost::GenerateSample(200, 150, fhost::Mode::RGB);
        const std::string in = folder.Path("in.pam"), out = folder.Path("out.pam");
        std::string error;
        ASSERT_TRUE(fhost::SaveImageFile(in, input, error)) << error;
        const BoxedRun r = RunAnsweringBoxes(
            Quote(fhost_test::BinPath("fhost.exe")) + " run " + Quote(folder.Path(module)) + " --in " + Quote(in) +
                " --out " + Quote(out) + " --mode rgb --dialog",
            [](HWND dialog) {
                RECT w = {0, 0, 0, 0};
                for (int i = 0; i < 100 && GetWindowRect(dialog, &w) && w.right - w.left == 0; ++i) Sleep(50);
                Sleep(300);
                PostMessageA(dialog, WM_KEYDOWN, VK_RETURN, 0);
            });
        EXPECT_EQ(r.exitCode, 0) << r.output;
        ASSERT_EQ(r.boxes.size(), 2u) << r.output;
        EXPECT_EQ(r.boxes[0].caption, "The stored settings were not used");
        EXPECT_EQ(r.boxes[0].text, "The settings stored in " + settings +
                                       " could not be read, so the defaults were used instead.\r\n\r\n" + damaged);
        EXPECT_EQ(r.boxes[1].caption, "The settings were not stored");
        EXPECT_EQ(r.boxes[1].text, "The settings you chose could not be stored in " + settings +
                                       ", so the next run will not find them.\r\n\r\n" + damaged);
        std::ifstream f(settings, std::ios::binary);
        EXPECT_EQ(garbage, std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()));
        fhost::Image result;
        EXPECT_TRUE(fhost::LoadImageFile(out, fhost::Mode::RGB, result, error)) << error;
    }
}

// Damaged records in a sound settings file and the dialogs: a box names the settings that were
// not used; Escape, with the last settings remembered, stores nothing, so the file stays as it
// was, byte for byte; Return stores the settings confirmed in place of the damaged ones.
TEST(FhostRun, DamagedRecordsStayUntilTheDialogConfirmsNewSettings) {
    struct Case {
        const char* module;
        mxtest::Item damaged;  // a state naming no effect, a texture record shorter than its head
        const char* unused;
    };
    const Case cases[] = {
        {"NUX3QX_MX.8bf", mxtest::State(Fcc("zzzz")), "the effect last chosen (Edge is the default)"},
        {"NUX3QX_PX.8bf", mxtest::Item{Fcc("Txtr"), 0, std::vector<std::uint8_t>(8, 0)}, "the texture"},
    };
    for (const Case& c : cases) {
        for (WPARAM key : {WPARAM(VK_ESCAPE), WPARAM(VK_RETURN)}) {
            SCOPED_TRACE(std::string(c.module) + (key == VK_ESCAPE ? " Escape" : " Return"));
            ModuleFolder folder("nxrecorddialog");
            const std::string settings = mxtest::SettingsPath(folder.dir);
            std::string error;
            ASSERT_TRUE(mxtest::WriteItems(folder.dir, {c.damaged}, error)) << error;
            const fhost::Image input = fhost::GenerateSample(200, 150, fhost::Mode::RGB);
            const std::string in = folder.Path("in.pam"), out = folder.Path("out.pam");
            ASSERT_TRUE(fhost::SaveImageFile(in, input, error)) << error;
            // The framework's preferences, made at its first start: the last settings are remembered.
            const auto plain = Fhost("run " + Quote(folder.Path("NUX3QX_T1.8bf")) + " --in " + Quote(in) + " --out " +
                                     Quote(folder.Path("plain.pam")) + " --mode rgb");
            ASSERT_EQ(plain.exitCode, 0) << plain.output;
            SetPreference(folder.dir, std::string(c.module) == "NUX3QX_MX.8bf" ? 18 : 29, true);
            std::string before;
            {
                std::ifstream f(settings, std::ios::binary);
                before.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
            }
            const BoxedRun r = RunAnsweringBoxes(
                Quote(fhost_test::BinPath("fhost.exe")) + " run " + Quote(folder.Path(c.module)) + " --in " +
                    Quote(in) + " --out " + Quote(out) + " --mode rgb --dialog",
                [key](HWND dialog) {
                    RECT w = {0, 0, 0, 0};
                    for (int i = 0; i < 100 && GetWindowRect(dialog, &w) && w.right - w.left == 0; ++i) Sleep(50);
                    Sleep(300);
                    PostMessageA(dialog, WM_KEYDOWN, key, 0);
                });
            EXPECT_EQ(r.exitCode, key == VK_ESCAPE ? 1 : 0) << r.output;
            ASSERT_EQ(r.boxes.size(), 1u) << r.output;
            EXPECT_EQ(r.boxes[0].caption, "The stored settings were not used");
            EXPECT_EQ(r.boxes[0].text, "Some of the settings stored in " + settings +
                                           " could not be used, so the defaults were used for them: " + c.unused +
                                           ".\r\n\r\nThose settings are damaged. The file was left as it is: "
                                           "settings you confirm in the filter's dialog replace them.");
            std::ifstream f(settings, std::ios::binary);
            const std::string after((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
            if (key == VK_ESCAPE) {
                EXPECT_EQ(before, after) << "a cancelled dialog changed the file";
                continue;
            }
            std::vector<std::uint8_t> kept;
            ASSERT_TRUE(mxtest::ReadItem(folder.dir, c.damaged.type, c.damaged.id, kept));
            EXPECT_NE(kept, c.damaged.bytes) << "the confirmed settings were not stored";
        }
    }
}

// The settings file refused by the system is said in words, with the error's number: a folder of
// that name ("permission denied"), or a file held open by another program ("another program is
// using the file") when it is read (the defaults are used) or when the settings chosen in the
// dialog are stored (the run goes on with them). Nothing is changed.
TEST(FhostRun, TheSettingsFilesSystemErrorsAreSaidInWords) {
    enum How { kFolder, kHeldAtRead, kHeldAtStore };
    struct Case {
        const char* what;
        How how;
        const char* caption;
        std::string text;  // after the settings file's path
    };
    const std::string notRead = " could not be read, so the defaults were used instead.\r\n\r\nThe file could not be "
                                "opened or written: ";
    const Case cases[] = {
        {"a folder", kFolder, "The stored settings were not used", notRead + "permission denied (system error 5)."},
        {"held open, reading", kHeldAtRead, "The stored settings were not used",
         notRead + "another program is using the file (system error 32)."},
        {"held open, storing", kHeldAtStore, "The settings were not stored",
         ", so the next run will not find them.\r\n\r\nThe file could not be opened or written: another program is "
         "using the file (system error 32)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModuleFolder folder("nxsystemerror");
        const std::string settings = mxtest::SettingsPath(folder.dir);
        const fhost::Image input = fhost::GenerateSample(200, 150, fhost::Mode::RGB);
        const std::string in = folder.Path("in.pam"), out = folder.Path("out.pam");
        std::string error;
        ASSERT_TRUE(fhost::SaveImageFile(in, input, error)) << error;
        std::string before;
        HANDLE held = INVALID_HANDLE_VALUE;
        if (c.how == kFolder) {
            ASSERT_TRUE(CreateDirectoryA(settings.c_str(), nullptr));
        } else {
            // The framework's preferences, made at its first start, in the file.
            const auto plain = Fhost("run " + Quote(folder.Path("NUX3QX_MX.8bf")) + " --in " + Quote(in) + " --out " +
                                     Quote(folder.Path("plain.pam")) + " --mode rgb");
            ASSERT_EQ(plain.exitCode, 0) << plain.output;
            std::ifstream f(settings, std::ios::binary);
            before.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
            ASSERT_FALSE(before.empty());
        }
        auto hold = [&] { held = CreateFileA(settings.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr); };
        if (c.how == kHeldAtRead) hold();
        const std::string line = Quote(fhost_test::BinPath("fhost.exe")) + " run " +
                                 Quote(folder.Path("NUX3QX_MX.8bf")) + " --in " + Quote(in) + " --out " + Quote(out) +
                                 " --mode rgb";
        const BoxedRun r = c.how != kHeldAtStore ? RunAnsweringBoxes(line)
                                                 : RunAnsweringBoxes(line + " --dialog", [&](HWND dialog) {
                                                       RECT w = {0, 0, 0, 0};
                                                       for (int i = 0; i < 100 && GetWindowRect(dialog, &w) &&
                                                                       w.right - w.left == 0;
                                                            ++i)
                                                           Sleep(50);
                                                       Sleep(300);
                                                       hold();
                                                       PostMessageA(dialog, WM_KEYDOWN, VK_RETURN, 0);
                                                   });
        const bool wasHeld = held != INVALID_HANDLE_VALUE;
        if (wasHeld) CloseHandle(held);
        EXPECT_TRUE(wasHeld || c.how == kFolder);
        EXPECT_EQ(r.exitCode, 0) << r.output;
        ASSERT_EQ(r.boxes.size(), 1u) << r.output;
        EXPECT_EQ(r.boxes[0].caption, c.caption);
        EXPECT_EQ(r.boxes[0].text, (c.how == kHeldAtStore ? "The settings you chose could not be stored in "
                                                           : "The settings stored in ") +
                                       settings + c.text);
        if (c.how == kFolder) {
            const DWORD attributes = GetFileAttributesA(settings.c_str());
            EXPECT_TRUE(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY));
            continue;
        }
        std::ifstream f(settings, std::ios::binary);
        EXPECT_EQ(before, std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()));
    }
}

namespace {

// Answers the notice that colour mutation is off whenever it shows, counting it and keeping its
// text, until stopped.
struct NoticeWatch {
    NoticeWatch() : thread([this] {
        while (!stop) {
            HWND box = FindWindowA("#32770", "Colour mutation is off");
            if (box && IsWindowVisible(box)) {
                char line[512] = "";
                HWND child = nullptr;
                while ((child = FindWindowExA(box, child, "Static", nullptr)) != nullptr) {
                    GetWindowTextA(child, line, sizeof line);
                    if (line[0]) text = line;
                }
                ++count;
                PostMessageA(box, WM_COMMAND, IDOK, 0);
                for (int i = 0; i < 100 && IsWindow(box); ++i) Sleep(20);
            }
            Sleep(20);
        }
    }) {}
    ~NoticeWatch() { Stop(); }
    void Stop() {
        stop = true;
        if (thread.joinable()) thread.join();
    }
    std::atomic<bool> stop{false};
    std::atomic<int> count{0};
    std::string text;
    std::thread thread;
};

}  // namespace

// A fresh install of NUX3QX_PX: the starter gradient presets beside the modules feed colour
// mutation. "Mutate Colors Only" and a click on the first thumbnail make it the texture, which
// Return renders in colour; without the starter file the thumbnails stay grey copies, and the
// user is told once that colour mutation is off and why.
namespace {

// Six of the sixteen glue functions a colour mutation can draw (none, 'None', 'Subtract',
// 'Multiply', 'Darken' and 'Procedural' over the default texture's opaque black base) render a
// flat zero, so the picture takes the drawn gradient's first colour alone. The starter's gradients
// that begin with a grey (black, for one) are removed from the folder's copy: every draw left then
// shows colour whatever glue comes with it, while the default texture stays grey.
void KeepGradientsBeginningInColour(const std::string& path) {
    mxtest::Pools pools;
    FSSpec spec;
    ASSERT_TRUE(vx::MakeSpec(spec, path.c_str()));
    CResourceFile file(spec, CMemPool::Objects());
    ASSERT_EQ(0u, file.Open(CFile::kReadWrite));
    const unsigned long presets = static_cast<unsigned long>(CTextureProcess::kGradientPresetType);
    const unsigned long data = static_cast<unsigned long>(CTextureProcess::kGradientDataType);
    std::vector<long> ids, grey;
    ASSERT_TRUE(file.BeginScan(presets));
    for (long id = 0; file.Next(id, nullptr, nullptr);) ids.push_back(id);
    file.EndScan();
    for (long id : ids) {
        unsigned long size = 0;
        ASSERT_EQ(0u, file.Info(data, id, nullptr, size));
        std::vector<char> bytes(size);
        ASSERT_EQ(0u, file.Read(bytes.data(), size, data, id));
        CGradient g;
        ASSERT_TRUE(g.Expand(reinterpret_cast<const unsigned char*>(bytes.data()), size)) << id;
        unsigned long r = 0, gr = 0, b = 0;
        g.GetRGB(0, r, gr, b);
        if (r == gr && r == b) grey.push_back(id);
    }
    for (long id : grey) {
        EXPECT_EQ(0u, file.Remove(presets, id));
        EXPECT_EQ(0u, file.Remove(data, id));
    }
    EXPECT_EQ(0u, file.Close());
    ASSERT_GT(ids.size(), grey.size()) << "some starter gradient begins in colour";
}

}  // namespace

TEST(FhostRun, ColourMutationDrawsFromTheStarterBesideTheModules) {
    const int kMutateColoursX = 224, kMutateColoursY = 292;  // centres of the button and thumbnail 0
    const int kThumbnailX = 338, kThumbnailY = 103;
    for (bool starter : {true, false}) {
        SCOPED_TRACE(starter ? "with the starter file" : "without it");
        auto files = ModuleFolder::DefaultFiles();
        if (!starter) files.pop_back();
        ASSERT_EQ(starter, files.back().first == "NUX3QX_RX.PRS");
        ModuleFolder folder(starter ? "nxpxstarter" : "nxpxnostarter", files);
        if (starter) {
            KeepGradientsBeginningInColour(folder.Path("NUX3QX_RX.PRS"));
            if (HasFatalFailure()) return;
        }
        const fhost::Image input = fhost::GenerateSample(120, 80, fhost::Mode::RGB);
        const std::string in = folder.Path("in.pam"), out = folder.Path("out.pam");
        std::string error;
        ASSERT_TRUE(fhost::SaveImageFile(in, input, error)) << error;
        std::unique_ptr<NoticeWatch> notices(new NoticeWatch);
        const fhost_test::ProcessResult r = RunDialog(folder.Path("NUX3QX_PX.8bf"), in, out, [&](HWND dialog) {
            RECT w = {0, 0, 0, 0};
            for (int i = 0; i < 100 && GetWindowRect(dialog, &w) && w.right - w.left != 640; ++i) Sleep(50);
            Sleep(300);
            // The press is taken where the pointer is when the dialog reads it: the messages are
            // sent, so each click has been handled before the pointer moves on.
            // The pointer is moved through the display server, whose motion reports may come in late
            // and put it back where it was: a click waits until the pointer has stayed at its point.
            auto click = [&](int x, int y) {
                const POINT want = {w.left + x, w.top + y};
                for (int i = 0, steady = 0; i < 200 && steady < 3; ++i) {
                    POINT at = {0, 0};
                    GetCursorPos(&at);
                    if (at.x == want.x && at.y == want.y) {
                        ++steady;
                    } else {
                        steady = 0;
                        SetCursorPos(want.x, want.y);
                    }
                    Sleep(20);
                }
                DWORD_PTR answer = 0;
                EXPECT_NE(SendMessageTimeoutA(dialog, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y), SMTO_NORMAL,
                                              20000, &answer), 0);
                EXPECT_NE(SendMessageTimeoutA(dialog, WM_LBUTTONUP, 0, MAKELPARAM(x, y), SMTO_NORMAL, 20000, &answer),
                          0);
            };
            click(kMutateColoursX, kMutateColoursY);
            click(kThumbnailX, kThumbnailY);
            PostMessageA(dialog, WM_KEYDOWN, VK_RETURN, 0);
        });
        notices->Stop();
        const std::string told = notices->text;
        const int times = notices->count;
        EXPECT_EQ(times, starter ? 0 : 1);
        if (!starter) {
            EXPECT_NE(told.find("NUX3QX_RX.PRS"), std::string::npos) << told;
        }
        ASSERT_EQ(r.exitCode, 0) << r.output;
        fhost::Image result;
        ASSERT_TRUE(fhost::LoadImageFile(out, fhost::Mode::RGB, result, error)) << error;
        std::size_t coloured = 0;
        for (std::size_t i = 0; i + 2 < result.pixels.size(); i += 3)
            if (result.pixels[i] != result.pixels[i + 1] || result.pixels[i] != result.pixels[i + 2]) ++coloured;
        if (starter) {
            EXPECT_GT(coloured, result.pixels.size() / 3 / 2) << "most pixels take the drawn gradient's colours";
        } else {
            EXPECT_EQ(0u, coloured) << "the default texture stays grey";
        }
    }
}
