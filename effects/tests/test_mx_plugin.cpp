// NUX3QX_MX applying its effects without a dialog. Through fhost on a small photo, each effect's
// result in grey, RGB and CMYK equals a direct run of the same process with the same settings
// (read from the same settings file), and a golden hash pins each; selections away from the
// origin and smaller than a tile; the stored state and records read by their rules (missing,
// unknown, out of range, of the wrong size, a damaged file). Through the host library: every
// entry point applies the stored effect, and the host's progress and abort reach the processes.
#include "files.h"
#include "foundation/CMath.h"
#include "image_files.h"
#include "mx_settings.h"
#include "nx_host_support.h"
#include "selection_runs.h"
#include "terminal_boxes.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <new>
#include <stdexcept>
#include <utility>

using namespace nxtest;
using namespace mxtest;

namespace {

using nxrec::Code;

std::string Quote(const std::string& s) { return "\"" + s + "\""; }

// The photo of the effects' tests in a mode, as the host reads it.
fhost::Image Photo(fhost::Mode mode) {
    fhost::Image image;
    std::string error;
    EXPECT_TRUE(fhost::LoadImageFile(fhost_test::BinPath("nx-mx-data\\photo.png"), mode, image, error)) << error;
    return image;
}

std::uint64_t Fnv(const fhost::Image& image) {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (std::uint8_t b : image.pixels) h = (h ^ b) * 0x100000001b3ULL;
    return h;
}

// Where two images first differ ("" when they are the same).
std::string FirstDifference(const fhost::Image& a, const fhost::Image& b) {
    if (a.width != b.width || a.height != b.height || a.mode != b.mode) return "the images differ in size or mode";
    const int planes = a.planes();
    for (size_t i = 0; i < a.pixels.size(); ++i)
        if (a.pixels[i] != b.pixels[i]) {
            const size_t pixel = i / size_t(planes);
            return "(" + std::to_string(pixel % size_t(a.width)) + ", " + std::to_string(pixel / size_t(a.width)) +
                   ") plane " + std::to_string(i % size_t(planes)) + ": " + std::to_string(a.pixels[i]) + " vs " +
                   std::to_string(b.pixels[i]);
        }
    return "";
}

const int kWhole[4] = {0, 0, 0, 0};  // no --rect

bool IsWhole(const int* rect) { return rect[2] == 0; }

// fhost runs the folder's NUX3QX_MX over `input` (written as PAM, so CMYK keeps its ink amounts)
// within `rect` (left, top, right, bottom) and the result is read back into `out`. The module's
// message boxes are answered and kept in `boxes`; without it a box fails the run.
::testing::AssertionResult RunFhost(const ModuleFolder& folder, const fhost::Image& input, const int* rect,
                                    fhost::Image& out, const std::string& extra = "",
                                    std::vector<Box>* boxes = nullptr) {
    static int n = 0;
    const std::string in = folder.Path("in" + std::to_string(n) + ".pam");
    const std::string result = folder.Path("out" + std::to_string(n) + ".pam");
    ++n;
    std::string error;
    if (!fhost::SaveImageFile(in, input, error)) return ::testing::AssertionFailure() << error;
    std::string args = "run " + Quote(folder.Path("NUX3QX_MX.8bf")) + " --in " + Quote(in) + " --out " +
                       Quote(result) + " --mode " + fhost::ModeName(input.mode);
    if (!IsWhole(rect))
        args += " --rect " + std::to_string(rect[0]) + "," + std::to_string(rect[1]) + "," + std::to_string(rect[2]) +
                "," + std::to_string(rect[3]);
    args += extra;
    const BoxedRun r = RunAnsweringBoxes(Quote(fhost_test::BinPath("fhost.exe")) + " " + args);
    if (boxes) *boxes = r.boxes;
    else if (!r.boxes.empty())
        return ::testing::AssertionFailure() << "fhost " << args << " showed a box: " << r.boxes[0].text;
    if (r.exitCode != 0) return ::testing::AssertionFailure() << "fhost " << args << ": " << r.output;
    if (!fhost::LoadImageFile(result, input.mode, out, error)) return ::testing::AssertionFailure() << error;
    return ::testing::AssertionSuccess();
}

// What the plug-in must give: the process run directly over the image in the interface's form.
fhost::Image Direct(CNavProcess& process, const fhost::Image& input, const int* rect) {
    fhost::Image form = input;
    fhost::ToInterfaceForm(form);
    const int whole[4] = {0, 0, input.width, input.height};
    fhost::Image result = RunDirect(process, form, IsWhole(rect) ? whole : rect);
    fhost::FromInterfaceForm(result);
    return result;
}

// A set as a new process of fhost makes it: the shared generator from its start (the pixel
// process draws its tables from it when it is made).
std::unique_ptr<CMultiEffectSet> FreshSet() {
    CMath::setseed_(0);
    return std::unique_ptr<CMultiEffectSet>(new CMultiEffectSet);
}

// The folder's settings file read into a fresh set: the process the plug-in applies, as it has it.
std::unique_ptr<CMultiEffectSet> SetFromFile(const ModuleFolder& folder) {
    auto set = FreshSet();
    EXPECT_TRUE(ReadInto(folder.dir, *set));
    return set;
}

struct Command {
    const char* code;
    long v1, v2, v3;
};

// The command of a four-character text.
long CommandOf(const char* s) {
    return static_cast<long>(static_cast<std::uint32_t>(static_cast<unsigned char>(s[0])) << 24 |
                             static_cast<std::uint32_t>(static_cast<unsigned char>(s[1])) << 16 |
                             static_cast<std::uint32_t>(static_cast<unsigned char>(s[2])) << 8 |
                             static_cast<unsigned char>(s[3]));
}

void Apply(CNavProcess& p, const std::vector<Command>& commands) {
    for (const Command& c : commands) p.SetParameter(CommandOf(c.code), 0, c.v1, c.v2, c.v3);
}

// The settings of one effect: commands on its process; the state names the effect.
struct EffectCase {
    const char* name;
    const char effect[5];
    std::vector<Command> commands;
    std::uint64_t golden;  // of the RGB result
};

const std::vector<EffectCase>& EffectCases() {
    static const std::vector<EffectCase> cases = {
        {"edge", "edge", {{"inty", 300, 0, 0}, {"efct", 2, 0, 0}, {"drct", 30, 0, 0}}, 0x5a7ec49b4baa273aull},
        {"gaussian", "gaus", {{"inty", 250, 0, 0}, {"efct", 1, 0, 0}, {"aply", long(Code("scrn")), 0, 0}, {"comp", 40, 0, 0}}, 0x85c8ed1df2380816ull},
        {"glass lens", "glas", {{"Cntr", 300, 700, 0}, {"efct", 2, 0, 0}}, 0x116985ddd593b964ull},
        {"noise", "nois", {{"inty", 500, 0, 0}, {"type", 1, 0, 0}, {"comp", 64, 0, 0}}, 0x8d0a843b0592244full},
        {"pixel", "pxfx", {{"inty", 200, 0, 0}, {"efct", 1, 0, 0}}, 0x42faf7df09439209ull},
        {"intensity", "sctr", {{"inty", 850, 0, 0}, {"aply", long(Code("mult")), 0, 0}}, 0xad684c0ece82a7e3ull},
        {"smudge", "drip", {{"inty", 300, 0, 0}, {"SE--", 0, 0, 0}}, 0x3581d5dc7c4a70ffull},
        {"twirl", "kscp", {{"inty", 0, 120, 0}, {"aply", long(Code("diff")), 0, 0}, {"comp", 90, 0, 0}}, 0x29716da269866d6ull},
    };
    return cases;
}

// Writes the settings of a case into the folder: every effect's record, the case's effect current.
void StoreCase(const ModuleFolder& folder, const EffectCase& c) {
    Pools pools;
    auto set = FreshSet();
    Apply(*set->ProcessOf(Code(c.effect)), c.commands);
    set->state = nxrec::SEffectState{Code(c.effect), Code("norm"), 0, 1};
    std::string error;
    ASSERT_TRUE(WriteItems(folder.dir, ItemsOf(*set), error)) << error;
}

// The state item ('NX21' id 0) of another size than its own, with the given longs.
Item StateOfSize(std::size_t bytes, const std::vector<std::int32_t>& longs) {
    Item item = Record(nxrec::kStateType, bytes, longs);
    item.id = nxrec::kStateId;
    return item;
}

fhost::Image Cropped(const fhost::Image& image, int width, int height) {
    fhost::Image out;
    fhost::MakeImage(width, height, image.mode, out);
    for (int y = 0; y < height; ++y)
        std::memcpy(out.row(y), image.row(y), size_t(width) * size_t(image.planes()));
    return out;
}

}  // namespace

// Each effect with its stored settings, tile by tile through fhost, gives what a direct run of
// the same process gives, in grey, RGB and CMYK; the RGB results are pinned by a hash
// (NX_GOLDEN_DIR names a folder to write them into as PNG for a look).
TEST(MxThroughFhost, EachEffectEqualsADirectRunInEveryMode) {
    ModuleFolder folder("mxeffects");
    const char* dump = std::getenv("NX_GOLDEN_DIR");
    for (const EffectCase& c : EffectCases()) {
        SCOPED_TRACE(c.name);
        StoreCase(folder, c);
        for (fhost::Mode mode : {fhost::Mode::Grey, fhost::Mode::RGB, fhost::Mode::CMYK}) {
            SCOPED_TRACE(fhost::ModeName(mode));
            const fhost::Image input = Photo(mode);
            fhost::Image out;
            ASSERT_TRUE(RunFhost(folder, input, kWhole, out));
            Pools pools;
            auto set = SetFromFile(folder);
            ASSERT_EQ(Code(c.effect), set->Current()->Identity());
            const fhost::Image expected = Direct(*set->Current(), input, kWhole);
            EXPECT_EQ("", FirstDifference(out, expected));
            if (mode != fhost::Mode::RGB) continue;
            EXPECT_NE("", FirstDifference(out, input)) << "the effect changes the photo";
            EXPECT_EQ(c.golden, Fnv(out)) << std::hex << "0x" << Fnv(out);
            std::string error;
            if (dump) fhost::SaveImageFile(std::string(dump) + "\\mx-" + c.effect + ".png", out, error);
        }
    }
}

// The effects split their tiles among worker threads: 1, 3 and 7 threads (fhost --threads) give
// the same bytes on a picture of odd size, over the whole image and a selection (the cases take
// the three modes in turn). The small Gaussian radii split the column pass into several bands of
// rows, each with the rows around it that the blur reaches.
TEST(MxThroughFhost, TheSameBytesWithAnyThreadCount) {
    ModuleFolder folder("mxthreads");
    std::vector<EffectCase> cases = EffectCases();
    cases.push_back({"gaussian 20", "gaus", {{"inty", 1000, 0, 0}}, 0});
    cases.push_back({"gaussian 3", "gaus", {{"inty", 150, 0, 0}}, 0});
    cases.push_back({"gaussian weave 2", "gaus", {{"inty", 100, 0, 0}, {"efct", 1, 0, 0}}, 0});
    cases.push_back({"gaussian block", "gaus", {{"inty", 400, 0, 0}, {"efct", 2, 0, 0}}, 0});
    cases.push_back({"gaussian diamond", "gaus", {{"inty", 300, 0, 0}, {"efct", 3, 0, 0}}, 0});
    cases.push_back({"edge normal", "edge", {{"inty", 600, 0, 0}, {"efct", 0, 0, 0}}, 0});
    const int rect[4] = {3, 4, 70, 97};
    const fhost::Mode modes[3] = {fhost::Mode::RGB, fhost::Mode::Grey, fhost::Mode::CMYK};
    int n = 0;
    for (const EffectCase& c : cases) {
        SCOPED_TRACE(c.name);
        StoreCase(folder, c);
        const fhost::Mode mode = modes[n++ % 3];
        for (const int* area : {kWhole, rect}) {
            SCOPED_TRACE(std::string(fhost::ModeName(mode)) + (IsWhole(area) ? ", whole" : ", selection"));
            const fhost::Image input = fhost::GenerateSample(77, 101, mode);
            fhost::Image one, many;
            ASSERT_TRUE(RunFhost(folder, input, area, one, " --threads 1"));
            EXPECT_NE("", FirstDifference(one, input)) << "the effect changes the picture";
            for (const char* threads : {"3", "7"}) {
                ASSERT_TRUE(RunFhost(folder, input, area, many, std::string(" --threads ") + threads));
                EXPECT_EQ("", FirstDifference(one, many)) << threads << " threads";
            }
        }
    }
}

// A soft selection made from the photo keeps each of the eight effects to it, through every kind
// of output and with one thread and eight: 0 keeps the photo's pixel, 255 takes the effect's, and the
// values between blend them. Each effect is the stored one, run through one of the entry points in
// turn (entry 1 to 7, then the registered one). The Gaussian, which asks for columns (so that the
// host holds every row of a Netpbm output in memory), also with --rect beside the mask, and on a
// picture large enough that the host keeps the result to the selection in bands of rows on its
// threads.
TEST(MxThroughFhost, EveryEffectKeepsToASoftSelection) {
    ModuleFolder folder("mxsoft");
    const fhost::Image photo = Photo(fhost::Mode::RGB);
    const fhost_test::SelectionCase asItIs = fhost_test::AsItIs(photo), withARect = fhost_test::WithARect(photo),
                                    inBands = fhost_test::InBands(photo);
    const fhost_test::FhostRunner answering = [](const std::string& line) {
        const BoxedRun r = RunAnsweringBoxes(line);
        fhost_test::ProcessResult result{r.exitCode, r.output};
        if (!r.boxes.empty()) result = {-1, "a box: " + r.boxes[0].text};
        return result;
    };
    int entry = 0;
    for (const EffectCase& c : EffectCases()) {
        SCOPED_TRACE(c.name);
        StoreCase(folder, c);
        ++entry;
        const std::string through = entry <= 7 ? " --entry " + std::to_string(entry) : "";
        std::vector<const fhost_test::SelectionCase*> cases = {&asItIs};
        if (std::string(c.effect) == "gaus") cases.insert(cases.end(), {&withARect, &inBands});
        for (const fhost_test::SelectionCase* sc : cases)
            EXPECT_TRUE(fhost_test::KeepsToASoftSelection(folder.dir, "run " + Quote(folder.Path("NUX3QX_MX.8bf")) + through,
                                                          *sc, answering))
                << through << ", " << sc->what;
    }
}

// A selection that starts away from the image's origin, and one smaller than any tile: only it
// changes, as a direct run over it changes it.
TEST(MxThroughFhost, SelectionsAwayFromTheOriginAndSmallerThanATile) {
    ModuleFolder folder("mxrects");
    const int rects[][4] = {{21, 13, 101, 77}, {40, 30, 52, 41}, {119, 87, 128, 96}};
    const fhost::Image input = Photo(fhost::Mode::RGB);
    for (const EffectCase& c : EffectCases()) {
        SCOPED_TRACE(c.name);
        StoreCase(folder, c);
        for (const auto& rect : rects) {
            SCOPED_TRACE(testing::Message() << rect[0] << "," << rect[1] << "," << rect[2] << "," << rect[3]);
            fhost::Image out;
            ASSERT_TRUE(RunFhost(folder, input, rect, out));
            Pools pools;
            auto set = SetFromFile(folder);
            EXPECT_EQ("", FirstDifference(out, Direct(*set->Current(), input, rect)));
        }
    }
}

// The state and the records as the plug-in reads them: a missing state leaves Edge current;
// mixes are kept to 0..255, an unknown apply mode is 'norm', the twirl's slices and the pixel's
// choices are kept to their ranges. Each case's result is compared with the process set up by its
// own commands. (Records that cannot be used at all: DamagedRecordsAreToldAboutAndLeftAlone.)
TEST(MxThroughFhost, StoredSettingsAreReadByTheirRules) {
    struct Case {
        const char* name;
        std::vector<Item> items;
        const char effect[5];
        std::vector<Command> commands;  // what the process must be set to
    };
    const std::int32_t norm = static_cast<std::int32_t>(Code("norm"));
    const Case cases[] = {
        {"no state: edge", {Record(Code("Gssn"), 16, {0, norm, 5, 0})}, "edge", {}},
        {"twirl slices 0 read as 1",
         {State(Code("kscp")), Record(Code("Kscp"), 20, {0, norm, 40, 1, 0})},
         "kscp",
         {{"efct", 1, 0, 0}, {"inty", 40, 0, 0}, {"slce", 1, 0, 0}}},
        {"twirl slices 25 read as 20",
         {State(Code("kscp")), Record(Code("Kscp"), 20, {0, norm, 40, 1, 25})},
         "kscp",
         {{"efct", 1, 0, 0}, {"inty", 40, 0, 0}, {"slce", 20, 0, 0}}},
        {"gaussian mix 300 read as 255",
         {State(Code("gaus")), Record(Code("Gssn"), 16, {300, norm, 6, 0})},
         "gaus",
         {{"inty", 300, 0, 0}, {"comp", 255, 0, 0}}},
        {"an unknown apply mode read as norm",
         {State(Code("edge")), Record(Code("FnEd"), 20, {128, std::int32_t(Code("zzzz")), 40, 0, 0})},
         "edge",
         {{"inty", 400, 0, 0}, {"comp", 128, 0, 0}}},
        {"pixel mode 9 and directionality 7 read as 3 and 2",
         {State(Code("pxfx")), Record(Code("pxfx"), 26, {0, norm, 30, 0, 9, 7})},
         "pxfx",
         {{"inty", 300, 0, 0}, {"efct", 3, 0, 0}, {"wrdc", 2, 0, 0}}},
    };
    const fhost::Image input = Photo(fhost::Mode::RGB);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModuleFolder folder("mxrules");
        std::string error;
        ASSERT_TRUE(WriteItems(folder.dir, c.items, error)) << error;
        fhost::Image out;
        ASSERT_TRUE(RunFhost(folder, input, kWhole, out));
        Pools pools;
        auto set = FreshSet();
        CNavProcess& p = *set->ProcessOf(Code(c.effect));
        Apply(p, c.commands);
        EXPECT_EQ("", FirstDifference(out, Direct(p, input, kWhole)));
    }
}

// Records of a sound settings file that cannot be used (the state's effect code overwritten, a
// state with a mix or an apply mode out of its range, a state or a record of another size, a
// gaussian record with a mode it does not know): the run applies what the rest of the file holds
// with the defaults in their place, a box names the file and the settings that were not used, and
// the file stays as it was, byte for byte. (A state's mix of 99999 or unknown apply mode used to be
// taken, kept to its range, with no word.)
TEST(MxThroughFhost, DamagedRecordsAreToldAboutAndLeftAlone) {
    struct Case {
        const char* name;
        std::vector<Item> items;
        const char effect[5];           // the effect applied
        std::vector<Command> commands;  // what its process must be set to
        const char* unused;             // the settings the box names
    };
    const std::int32_t norm = static_cast<std::int32_t>(Code("norm"));
    const Case cases[] = {
        {"the effect's code overwritten: the stored Edge",
         {State(Code("zzzz")), Record(Code("FnEd"), 20, {0, norm, 40, 0, 0}), Record(Code("Gssn"), 16, {0, norm, 5, 0})},
         "edge",
         {{"inty", 400, 0, 0}},
         "the effect last chosen (Edge is the default)"},
        {"a state of 15 bytes",
         {StateOfSize(15, {std::int32_t(Code("gaus")), norm, 0}), Record(Code("Gssn"), 16, {0, norm, 5, 0})},
         "edge",
         {},
         "the effect last chosen (Edge is the default)"},
        {"a state with a mix of 99999",
         {State(Code("gaus"), Code("norm"), 99999), Record(Code("Gssn"), 16, {0, norm, 5, 0})},
         "edge",
         {},
         "the effect last chosen (Edge is the default)"},
        {"a state with an unknown apply mode",
         {State(Code("gaus"), Code("zzzz"), 40), Record(Code("Gssn"), 16, {0, norm, 5, 0})},
         "edge",
         {},
         "the effect last chosen (Edge is the default)"},
        {"a twirl record of 16 bytes",
         {State(Code("kscp")), Record(Code("Kscp"), 16, {0, norm, 90, 0})},
         "kscp",
         {},
         "the Twirl settings"},
        {"a twirl record of 24 bytes",
         {State(Code("kscp")), Record(Code("Kscp"), 24, {0, norm, 90, 0, 4, 0})},
         "kscp",
         {},
         "the Twirl settings"},
        {"a gaussian mode of 9",
         {State(Code("gaus")), Record(Code("Gssn"), 16, {0, norm, 6, 9})},
         "gaus",
         {},
         "the Gaussian settings"},
        {"an unknown effect, a pixel record of 20 bytes and a noise record of 24",
         {State(Code("\x01\x02\x03\x04")), Record(Code("pxfx"), 20, {0, norm, 30}),
          Record(Code("nois"), 24, {0, norm, 30})},
         "edge",
         {},
         "the effect last chosen (Edge is the default), the Noise settings and the Pixel settings"},
    };
    const fhost::Image input = Photo(fhost::Mode::RGB);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModuleFolder folder("mxrecords");
        const std::string path = SettingsPath(folder.dir);
        // The framework's preferences, which its first start adds to the file, are there already.
        const auto first = fhost_test::RunProcess(Quote(fhost_test::BinPath("fhost.exe")) + " run " +
                                                  Quote(folder.Path("NUX3QX_T1.8bf")) + " --size 16x16 --out " +
                                                  Quote(folder.Path("first.png")));
        ASSERT_EQ(first.exitCode, 0) << first.output;
        std::string error;
        ASSERT_TRUE(WriteItems(folder.dir, c.items, error)) << error;
        std::string before;
        {
            std::ifstream f(path, std::ios::binary);
            before.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
        }
        fhost::Image out;
        std::vector<Box> boxes;
        ASSERT_TRUE(RunFhost(folder, input, kWhole, out, "", &boxes));
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, "The stored settings were not used");
        EXPECT_EQ(boxes[0].text, "Some of the settings stored in " + path +
                                     " could not be used, so the defaults were used for them: " + c.unused +
                                     ".\r\n\r\nThose settings are damaged. The file was left as it is: settings you "
                                     "confirm in the filter's dialog replace them.");
        std::ifstream f(path, std::ios::binary);
        EXPECT_EQ(before, std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()));
        Pools pools;
        auto set = FreshSet();
        CNavProcess& p = *set->ProcessOf(Code(c.effect));
        Apply(p, c.commands);
        EXPECT_EQ("", FirstDifference(out, Direct(p, input, kWhole)));
    }
}

// A settings file that is not one (words, or a good one cut short): the run applies Edge with its
// own values and says so in a box that names the file and why; the file stays as it was, byte for
// byte.
TEST(MxThroughFhost, ADamagedSettingsFileIsToldAboutAndLeftAlone) {
    ModuleFolder good("mxwhole");
    StoreCase(good, EffectCases()[1]);
    std::string whole;
    {
        std::ifstream f(SettingsPath(good.dir), std::ios::binary);
        whole.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    ASSERT_GT(whole.size(), 1000u);
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {{"words", std::string(300, '\x5A')}, {"cut short", whole.substr(0, whole.size() / 2)}};
    const fhost::Image input = Photo(fhost::Mode::RGB);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModuleFolder folder("mxdamaged");
        const std::string path = SettingsPath(folder.dir);
        {
            std::ofstream f(path, std::ios::binary);
            f << c.bytes;
        }
        fhost::Image out;
        std::vector<Box> boxes;
        ASSERT_TRUE(RunFhost(folder, input, kWhole, out, "", &boxes));
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, "The stored settings were not used");
        EXPECT_EQ(boxes[0].text, "The settings stored in " + path +
                                     " could not be read, so the defaults were used instead.\r\n\r\nThe file is "
                                     "damaged or is not a settings file, and was left as it is. Move it away, and "
                                     "the next run makes a new one.");
        std::ifstream f(path, std::ios::binary);
        EXPECT_EQ(c.bytes, std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()));
        Pools pools;
        auto set = FreshSet();
        EXPECT_EQ("", FirstDifference(out, Direct(set->edge, input, kWhole)));
    }
}

// The nine items through the settings file: a set's state and eight records, written and read
// into a fresh set, come back the same, and the items of others in the file stay.
TEST(MxSettingsFile, AllNineRecordsRoundTrip) {
    ModuleFolder folder("mxroundtrip", {});
    std::string error;
    const Item other = Record(Code("gPrf"), 148, {1, 2, 3});
    ASSERT_TRUE(WriteItems(folder.dir, {other}, error)) << error;
    Pools pools;
    auto a = FreshSet();
    for (const EffectCase& c : EffectCases()) Apply(*a->ProcessOf(Code(c.effect)), c.commands);
    a->state = nxrec::SEffectState{Code("pxfx"), Code("scrn"), 77, 0};
    ASSERT_TRUE(WriteFrom(folder.dir, *a));
    auto b = FreshSet();
    ASSERT_TRUE(ReadInto(folder.dir, *b));
    EXPECT_EQ(0, std::memcmp(&a->state, &b->state, sizeof a->state));
    EXPECT_EQ(&b->pixel, b->Current());
    const std::vector<Item> wrote = ItemsOf(*a), read = ItemsOf(*b);
    ASSERT_EQ(9u, wrote.size());
    for (size_t i = 0; i < wrote.size(); ++i) EXPECT_EQ(wrote[i].bytes, read[i].bytes) << std::hex << wrote[i].type;
    std::vector<std::uint8_t> kept;
    ASSERT_TRUE(ReadItem(folder.dir, other.type, other.id, kept));
    EXPECT_EQ(other.bytes, kept);
}

// The state as the plug-in reads it: missing, of another size, or damaged (a mix outside 0..255,
// an apply mode the processes do not know), it becomes 'norm', mix 0 and preview flag 1 and Edge
// stays current; an unknown effect code selects Edge; the effect records are read whatever the
// state.
TEST(MxSettingsFile, TheStateSelectsTheEffect) {
    struct Case {
        const char* name;
        std::vector<Item> items;
        nxrec::SEffectState state;
        const char current[5];
    };
    const std::uint32_t norm = Code("norm");
    const Case cases[] = {
        {"missing", {Record(Code("Gssn"), 16, {0, std::int32_t(norm), 9, 0})}, {0, norm, 0, 1}, "edge"},
        {"of 12 bytes", {StateOfSize(12, {std::int32_t(Code("gaus")), std::int32_t(norm), 5})}, {0, norm, 0, 1}, "edge"},
        {"an unknown effect", {State(Code("zzzz"), Code("lxor"), 12, 0)}, {Code("zzzz"), Code("lxor"), 12, 0}, "edge"},
        {"the gaussian", {State(Code("gaus"), Code("diff"), 255, 1)}, {Code("gaus"), Code("diff"), 255, 1}, "gaus"},
        {"a mix of 300", {State(Code("gaus"), Code("diff"), 300, 1)}, {0, norm, 0, 1}, "edge"},
        {"an unknown apply mode", {State(Code("gaus"), Code("zzzz"), 12, 0)}, {0, norm, 0, 1}, "edge"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModuleFolder folder("mxstate", {});
        std::string error;
        ASSERT_TRUE(WriteItems(folder.dir, c.items, error)) << error;
        Pools pools;
        auto set = FreshSet();
        ASSERT_TRUE(ReadInto(folder.dir, *set));
        EXPECT_EQ(c.state.effect, set->state.effect);
        EXPECT_EQ(c.state.applyMode, set->state.applyMode);
        EXPECT_EQ(c.state.mix, set->state.mix);
        EXPECT_EQ(c.state.previewMode, set->state.previewMode);
        EXPECT_EQ(Code(c.current), static_cast<std::uint32_t>(set->Current()->Identity()));
        if (c.items[0].type == Code("Gssn")) {
            EXPECT_EQ(9, set->gaussian.Params().intensity) << "records are read without a state";
        }
    }
}

// What a read could not use, item by item: a state of another size or with a mix or an apply mode
// out of its range, an effect code the module does not know, and records of another size or with
// a gaussian mode out of its four; a record that is missing is not among them, nor is an effect
// record whose values are only kept to their ranges. A record that is not used leaves its
// process's values as they were.
TEST(MxSettingsFile, TheReadNamesWhatItCouldNotUse) {
    struct Case {
        const char* name;
        std::vector<Item> items;
        bool state, effect;
        unsigned records;  // bit i: record i of nxrec::kEffectRecords
    };
    const std::int32_t norm = static_cast<std::int32_t>(Code("norm"));
    const Case cases[] = {
        {"nothing stored", {}, false, false, 0},
        {"a good state and records", {State(Code("gaus")), Record(Code("Gssn"), 16, {0, norm, 9, 3})}, false, false, 0},
        {"record values kept to their ranges", {State(Code("kscp")), Record(Code("Kscp"), 20, {999, norm, 500, 7, 90})},
         false, false, 0},
        {"a state with an unknown apply mode", {State(Code("kscp"), Code("zzzz"), 9)}, true, false, 0},
        {"a state with a mix of 99999", {State(Code("kscp"), Code("norm"), 99999)}, true, false, 0},
        {"a state with a mix of -1", {State(Code("kscp"), Code("mult"), -1)}, true, false, 0},
        {"a state of 12 bytes", {StateOfSize(12, {std::int32_t(Code("gaus")), norm, 5})}, true, false, 0},
        {"a state of 20 bytes", {StateOfSize(20, {std::int32_t(Code("gaus")), norm, 5, 1, 0})}, true, false, 0},
        {"an unknown effect", {State(Code("zzzz"))}, false, true, 0},
        {"the effect code zero", {State(0)}, false, true, 0},
        {"an edge record of 19 bytes", {Record(Code("FnEd"), 19, {0, norm, 40, 0})}, false, false, 1u << 0},
        {"a gaussian mode of 4", {Record(Code("Gssn"), 16, {0, norm, 9, 4})}, false, false, 1u << 1},
        {"a gaussian mode of -1", {Record(Code("Gssn"), 16, {0, norm, 9, -1})}, false, false, 1u << 1},
        {"a smudge record of 4 bytes", {Record(Code("Drip"), 4, {})}, false, false, 1u << 6},
        {"several", {State(Code("zzzz")), Record(Code("Kscp"), 16, {}), Record(Code("glas"), 32, {})}, false, true,
         1u << 2 | 1u << 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModuleFolder folder("mxunused", {});
        std::string error;
        ASSERT_TRUE(WriteItems(folder.dir, c.items, error)) << error;
        Pools pools;
        auto set = FreshSet();
        CMultiEffectSet::SUnused unused;
        unused.state = unused.effect = true;
        unused.records = 0xFFu;
        ASSERT_TRUE(ReadInto(folder.dir, *set, &unused));
        EXPECT_EQ(c.state, unused.state);
        EXPECT_EQ(c.effect, unused.effect);
        EXPECT_EQ(c.records, unused.records);
        EXPECT_EQ(c.state || c.effect || c.records, unused.Any());
        if (c.records & (1u << 1)) {
            EXPECT_EQ(3, set->gaussian.Params().intensity) << "a refused record changes nothing";
            EXPECT_EQ(CGaussianProcess::kBlur, set->gaussian.Params().mode);
        }
    }
}

namespace {

// NUX3QX_MX loaded by the host library with the n-th entry point as its filter.
fhost::FilterInfo EntryFilter(LoadedModule& mx, int n) {
    fhost::FilterInfo f = mx.Filter();
    f.entryName = "ENTRYPOINT" + std::to_string(n);
    f.entry = reinterpret_cast<FilterEntryProc>(reinterpret_cast<void*>(mx.Export(f.entryName.c_str())));
    f.data = 0;
    f.parameters = nullptr;
    return f;
}

}  // namespace

// A host offers only ENTRYPOINT7; the others answer alike: without a dialog each applies the
// stored effect (here the Gaussian), not its own.
TEST(MxHostLibrary, EveryEntryPointAppliesTheStoredEffect) {
    ModuleFolder folder("mxentries");
    const EffectCase& gaussian = EffectCases()[1];
    StoreCase(folder, gaussian);
    const fhost::Image input = Cropped(Photo(fhost::Mode::RGB), 64, 48);
    std::vector<fhost::Image> outputs;
    {
        LoadedModule mx(folder, "NUX3QX_MX.8bf");
        ASSERT_TRUE(mx.module);
        for (int n = 1; n <= 7; ++n) {
            fhost::FilterInfo filter = EntryFilter(mx, n);
            ASSERT_TRUE(filter.entry) << n;
            fhost::Image image = input;
            fhost::RunOptions options;
            const fhost::RunResult r = fhost::RunFilter(*mx.module, filter, image, options);
            EXPECT_EQ(r.result, 0) << "ENTRYPOINT" << n << ": " << r.hostError;
            outputs.push_back(image);
        }
    }
    Pools pools;
    auto set = SetFromFile(folder);
    ASSERT_EQ(Code("gaus"), set->Current()->Identity());
    const fhost::Image expected = Direct(*set->Current(), input, kWhole);
    EXPECT_NE("", FirstDifference(expected, input));
    for (size_t i = 0; i < outputs.size(); ++i) EXPECT_EQ("", FirstDifference(outputs[i], expected)) << "ENTRYPOINT" << i + 1;
}

// The host's progress procedure hears of the work; its abort procedure stops the run at once as
// cancelled (1) instead of going on with the next area; the next run of the module is whole.
TEST(MxHostLibrary, ProgressAndAbortReachTheProcesses) {
    ModuleFolder folder("mxabort");
    StoreCase(folder, EffectCases()[0]);  // edge: bands of 32 rows
    const fhost::Image input = fhost::GenerateSample(90, 200, fhost::Mode::RGB);
    LoadedModule mx(folder, "NUX3QX_MX.8bf");
    ASSERT_TRUE(mx.module);

    fhost::Image whole = input;
    std::vector<std::pair<int32_t, int32_t>> progress;
    fhost::RunOptions options;
    options.progress = [&progress](int32_t done, int32_t total) { progress.emplace_back(done, total); };
    fhost::RunResult r = fhost::RunFilter(*mx.module, mx.Filter(), whole, options);
    ASSERT_EQ(r.result, 0) << r.hostError;
    ASSERT_FALSE(progress.empty());
    for (size_t i = 0; i < progress.size(); ++i) {
        EXPECT_GT(progress[i].second, 0);
        EXPECT_LE(progress[i].first, progress[i].second);
        if (i) {
            EXPECT_GE(progress[i].first, progress[i - 1].first);
        }
    }
    EXPECT_EQ(progress.back().first, progress.back().second) << "the last report says done";
    const int continues = r.continueCalls;

    fhost::Image stopped = input;
    int polls = 0;
    fhost::RunOptions stop;
    stop.abort = [&polls] { return ++polls > 2; };
    r = fhost::RunFilter(*mx.module, mx.Filter(), stopped, stop);
    EXPECT_EQ(r.result, 1) << "cancelled";
    EXPECT_LT(r.continueCalls, continues);
    EXPECT_NE("", FirstDifference(stopped, whole)) << "the rest of the image was not done";

    fhost::Image again = input;
    r = fhost::RunFilter(*mx.module, mx.Filter(), again, fhost::RunOptions());
    EXPECT_EQ(r.result, 0) << r.hostError;
    EXPECT_EQ("", FirstDifference(again, whole));
}

// A part of the work pool that fails in the middle of a run ends the run, not with a half-drawn
// picture reported as done, and the next run is whole: for want of memory with "out of memory"
// (-108), which the host puts in words; for another error with the module's own box, which says
// what stopped the work, and a positive code for which the host says nothing more (not "out of
// memory"). The part is made to fail through the tests' hook of the framework library the module
// uses; the module's boxes are answered as a host without a display answers them.
TEST(MxHostLibrary, AFailedPartOfThePoolFailsTheRunInItsOwnWords) {
    ModuleFolder folder("mxfailedpart");
    struct Failure {
        const char* name;
        void (*hook)(long part);
        int16_t result;
        const char* box;  // what the box says, or null for none
    };
    const Failure failures[] = {
        {"memory", [](long part) { if (part == 1) throw std::bad_alloc(); }, -108, nullptr},
        {"another error", [](long part) { if (part == 1) throw std::runtime_error("a worker stopped"); }, 9,
         "The effect stopped before it finished the picture (a part of the work failed: a worker stopped)."},
    };
    for (int which : {0, 1}) {  // edge (rows in bands), the Gaussian (scratch rows)
        for (const Failure& f : failures) {
            SCOPED_TRACE(testing::Message() << which << ", " << f.name);
            StoreCase(folder, EffectCases()[size_t(which)]);
            const fhost::Image input = fhost::GenerateSample(300, 200, fhost::Mode::RGB);
            SetEnvironmentVariableA("FILTER_THREADS", "4");
            LoadedModule mx(folder, "NUX3QX_MX.8bf");
            ASSERT_TRUE(mx.module);
            fhost::AnswerBoxesOnTheTerminal(mx.module->handle());
            // The framework library the module is bound to (one of that name per process).
            HMODULE hub = GetModuleHandleA("NUX3QXHUB.dll");
            ASSERT_TRUE(hub);
            using SetHook = void (*)(void (*)(long));
            const auto setHook = reinterpret_cast<SetHook>(
                reinterpret_cast<void*>(GetProcAddress(hub, "_ZN9CWorkPool11SetPartHookEPFvlE")));
            ASSERT_TRUE(setHook);
            fhost::Image failed = input;
            const size_t said = fhost::FilterMessages().size();
            // The box is printed where there is no display, and shown (and answered here) where there is.
            nxtest::BoxAnswerer answerer;
            setHook(f.hook);
            fhost::RunResult r = fhost::RunFilter(*mx.module, mx.Filter(), failed, fhost::RunOptions());
            setHook(nullptr);
            EXPECT_EQ(r.result, f.result);
            std::vector<std::string> boxes(fhost::FilterMessages().begin() + long(said), fhost::FilterMessages().end());
            boxes.insert(boxes.end(), nxtest::BoxAnswerer::Texts().begin(), nxtest::BoxAnswerer::Texts().end());
            if (f.box) {
                ASSERT_EQ(boxes.size(), 1u);
                EXPECT_EQ(boxes[0], f.box);
            } else {
                EXPECT_TRUE(boxes.empty());
            }
            fhost::Image again = input;
            r = fhost::RunFilter(*mx.module, mx.Filter(), again, fhost::RunOptions());
            EXPECT_EQ(r.result, 0) << r.hostError;
            EXPECT_NE("", FirstDifference(again, input));
            SetEnvironmentVariableA("FILTER_THREADS", nullptr);
        }
    }
}

namespace {

// Counts the bytes that go through a store, passing everything on to the store it wraps.
class CountingRows : public fhost::RowStore {
public:
    CountingRows(fhost::RowStore& store, size_t rowBytes) : store_(store), rowBytes_(rowBytes) {}
    bool Read(int y, int count, uint8_t* dst) override {
        bytes += uint64_t(count) * rowBytes_;
        return store_.Read(y, count, dst);
    }
    bool Write(int y, int count, const uint8_t* src) override {
        bytes += uint64_t(count) * rowBytes_;
        return store_.Write(y, count, src);
    }
    std::string Error() const override { return store_.Error(); }
    uint8_t* Rows() override { return store_.Rows(); }
    uint8_t* HoldRows() override { return store_.HoldRows(); }
    bool Finish(std::string& error) override { return store_.Finish(error); }
    std::atomic<uint64_t> bytes{0};

private:
    fhost::RowStore& store_;
    size_t rowBytes_;
};

// A run as `fhost run` makes it: the input's rows kept by the caller, the result going to the output
// file (PPM or PNG) as the filter writes it where the file takes it so, else held in memory and
// saved after the run (a PNG kept to a selection); `out` is the file read back, `moved` the bytes
// the host copied (the process's count over the run and the file's writing, and the store's
// traffic).
::testing::AssertionResult RunToFile(LoadedModule& mx, const fhost::Image& input, const std::string& path,
                                     const fhost::ImageView* mask, fhost::Image& out, uint64_t& moved) {
    std::string error;
    fhost::AtomicFileWriter writer;
    if (!writer.Open(path, error)) return ::testing::AssertionFailure() << error;
    const uint64_t counted = fhost::PixelBytesCounted();
    fhost::Image image = input;
    std::unique_ptr<fhost::RowStore> rows = fhost::BeginImageFileRows(path, image, writer, mask != nullptr);
    if (!rows && !mask) return ::testing::AssertionFailure() << path << " takes no rows as they come";
    std::unique_ptr<CountingRows> counting;
    fhost::RunOptions options;
    options.mask = mask;
    if (rows) {
        counting = std::make_unique<CountingRows>(*rows, image.rowBytes());
        options.original = input.pixels.data();
        options.store = counting.get();
    }
    const fhost::RunResult r = fhost::RunFilter(*mx.module, mx.Filter(), image, options);
    if (r.result != 0) return ::testing::AssertionFailure() << "result " << r.result << " " << r.hostError;
    if (rows ? !rows->Finish(error) || !writer.Commit(error) : !fhost::SaveImageFile(path, image, writer, error))
        return ::testing::AssertionFailure() << error;
    moved = fhost::PixelBytesCounted() - counted + (counting ? counting->bytes.load() : 0);
    if (!fhost::LoadImageFile(path, input.mode, out, error)) return ::testing::AssertionFailure() << error;
    return ::testing::AssertionSuccess();
}

}  // namespace

// What the host moves for each effect, run as fhost runs it (the result going to the output file as
// the effect writes it, or kept in memory for a PNG kept to a selection), grows with the picture and
// not faster, with and without a soft selection: bytes a pixel at two sizes, the larger past the few
// megabytes where the Gaussian's column pass once had the host take every row out of the file and
// back for each block of columns (a 24-megapixel photo took minutes while the same run in memory
// took a fraction of a second). The result is the one a run in memory gives. Counts, not times: a
// slow machine does not change them.
TEST(MxHostLibrary, TheHostMovesAFewBytesAPixelAtAnySize) {
    ModuleFolder folder("mxbytes");
    std::vector<EffectCase> cases = EffectCases();
    cases.push_back({"gaussian 20", "gaus", {{"inty", 1000, 0, 0}}, 0});
    const fhost::Image photo = Photo(fhost::Mode::RGB);
    const int sides[2][2] = {{300, 200}, {1800, 1200}};  // 0.2 MB and 6.5 MB of RGB
    fhost::Image inputs[2], masks[2];
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(fhost::MakeImage(sides[i][0], sides[i][1], fhost::Mode::RGB, inputs[i]));
        for (int y = 0; y < inputs[i].height; ++y)  // the photo, tiled
            for (int x = 0; x < inputs[i].width; ++x)
                std::memcpy(inputs[i].row(y) + 3 * x, photo.row(y % photo.height) + 3 * (x % photo.width), 3);
        masks[i] = fhost_test::SoftSelectionOf(inputs[i]);
    }
    for (const EffectCase& c : cases) {
        SCOPED_TRACE(c.name);
        StoreCase(folder, c);
        LoadedModule mx(folder, "NUX3QX_MX.8bf");
        ASSERT_TRUE(mx.module);
        for (const auto& [kind, masked] :
             {std::pair{"ppm", false}, std::pair{"png", false}, std::pair{"ppm", true}, std::pair{"png", true}}) {
            SCOPED_TRACE(std::string(kind) + (masked ? " masked" : ""));
            double perPixel[2] = {0, 0};
            for (int i = 0; i < 2; ++i) {
                const fhost::Image& input = inputs[i];
                const fhost::ImageView maskView(masks[i]);
                fhost::Image out;
                uint64_t moved = 0;
                ASSERT_TRUE(RunToFile(mx, input, folder.Path(std::string("bytes.") + kind), masked ? &maskView : nullptr,
                                      out, moved));
                perPixel[i] = double(moved) / (double(input.width) * input.height);
                // (The pixel effect draws its tables from the process's generator when the module
                // makes it: a second run in the same process has others.)
                if (i == 1 && std::strcmp(c.effect, "pxfx") != 0) {
                    fhost::Image inMemory = input;
                    fhost::RunOptions options;
                    if (masked) options.mask = &maskView;
                    const fhost::RunResult r = fhost::RunFilter(*mx.module, mx.Filter(), inMemory, options);
                    ASSERT_EQ(r.result, 0) << r.hostError;
                    EXPECT_EQ("", FirstDifference(out, inMemory)) << "the file and the run in memory";
                }
            }
            EXPECT_LE(perPixel[1], perPixel[0] * 1.25 + 0.5)
                << "bytes a pixel: " << perPixel[0] << " at 300 x 200, " << perPixel[1] << " at 1800 x 1200";
        }
    }
}
