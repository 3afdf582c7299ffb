// The host's side of the selector protocol, end to end against the test filter.
#include "codecs.h"
#include "host.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>

using namespace fhost;
using fhost_test::BinPath;

namespace {

struct SteeringGuard {
    explicit SteeringGuard(const char* text) { SetEnvironmentVariableA("FHOST_TESTPLUGIN", text); }
    ~SteeringGuard() { SetEnvironmentVariableA("FHOST_TESTPLUGIN", nullptr); }
};

std::unique_ptr<PluginModule> LoadTestModule(const char* name = "TestInvert.8bf") {
    std::string error;
    auto m = PluginModule::Load(BinPath(name), error);
    EXPECT_TRUE(m) << error;
    return m;
}

Image Inverted(const Image& in) {
    Image out = in;
    for (auto& b : out.pixels) b = uint8_t(255 - b);
    return out;
}

// A soft selection: fully selected on the left, a ramp through every partial value, nothing on the
// right, and two rows not selected at all.
Image SoftMask(int width, int height) {
    Image mask;
    MakeImage(width, height, Mode::Grey, mask);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            mask.row(y)[x] = y == 5 || y == 6 ? 0 : uint8_t(std::max(0, std::min(255, 255 - (x - 8) * 11)));
    return mask;
}

uint8_t Blend(uint8_t was, uint8_t now, uint8_t m) { return uint8_t((was * (255 - m) + now * m + 127) / 255); }

}  // namespace

TEST(Module, ListsFiltersFromPiplAndFromNumberedRecords) {
    auto pipl = LoadTestModule();
    ASSERT_TRUE(pipl);
    ASSERT_EQ(pipl->filters().size(), 1u);  // the second PiPL is not a filter
    const FilterInfo& f = pipl->filters()[0];
    EXPECT_EQ(f.category, "Host Tests");
    EXPECT_EQ(f.name, "Invert...");
    EXPECT_EQ(f.entryName, "TestPluginMain");
    EXPECT_EQ(f.imageModes, (1u << 1) | (1u << 3) | (1u << 4));
    EXPECT_NE(f.entry, nullptr);

    auto numbered = LoadTestModule("TestInvertNumbered.8bf");
    ASSERT_TRUE(numbered);
    ASSERT_EQ(numbered->filters().size(), 3u);
    EXPECT_EQ(numbered->filters()[0].name, "Invert Numbered...");
    EXPECT_EQ(numbered->filters()[0].entryName, "ENTRYPOINT1");
    EXPECT_EQ(numbered->filters()[1].name, "Invert RGB Only...");
    EXPECT_EQ(numbered->filters()[1].entryName, "ENTRYPOINT2");
    EXPECT_EQ(numbered->filters()[1].imageModes, 0x0008u);
    EXPECT_EQ(numbered->filters()[2].name, "Invert Lab Only...");
    EXPECT_EQ(numbered->filters()[2].imageModes, 0x0200u);
    // FILTEROUTSIDE: only the entry that carries it changes pixels outside the selection.
    EXPECT_FALSE(numbered->filters()[0].writesOutside);
    EXPECT_TRUE(numbered->filters()[1].writesOutside);
    EXPECT_FALSE(numbered->filters()[2].writesOutside);
    EXPECT_FALSE(f.writesOutside);
    EXPECT_EQ(numbered->Find("1"), &numbered->filters()[1]);
    EXPECT_EQ(numbered->Find("Invert RGB Only"), &numbered->filters()[1]);
    EXPECT_EQ(numbered->Find("Nothing"), nullptr);
    EXPECT_EQ(numbered->Find("7"), nullptr);
}

TEST(Module, RefusesWhatIsNotAPlugin) {
    std::string error;
    EXPECT_FALSE(PluginModule::Load(BinPath("no-such-module.8bf"), error));
    EXPECT_NE(error.find("no such module"), std::string::npos);
    // A module with no registration at all.
    EXPECT_FALSE(PluginModule::Load(BinPath("fhost.exe"), error));
    EXPECT_NE(error.find("registers no filter"), std::string::npos) << error;
    // A file that is not a module.
    std::string dir = fhost_test::TempDir("notmodule");
    std::string text = dir + "\\fake.8bf";
    ASSERT_TRUE(WriteFileAtomically(text, "hello", 5, error));
    EXPECT_FALSE(PluginModule::Load(text, error));
    EXPECT_NE(error.find("not a loadable plug-in module"), std::string::npos) << error;
}

// Every image mode, banded through advanceState or through the host's loop, with row strides that
// differ from band to band: the whole area comes out inverted.
TEST(Run, InvertsEveryModeWithAndWithoutAdvanceState) {
    auto m = LoadTestModule();
    ASSERT_TRUE(m);
    for (Mode mode : {Mode::Grey, Mode::RGB, Mode::CMYK}) {
        for (bool advance : {true, false}) {
            SCOPED_TRACE(std::string(ModeName(mode)) + (advance ? " advanceState" : " host loop"));
            Image img = GenerateSample(53, 41, mode);
            Image expect = Inverted(img);
            RunOptions opt;
            opt.advanceState = advance;
            opt.fresh = true;
            opt.rowPadding = [](int n) { return (n % 3) * 4 + 1; };
            RunResult r = RunFilter(*m, m->filters()[0], img, opt);
            EXPECT_EQ(r.result, 0) << r.hostError;
            EXPECT_EQ(img.pixels, expect.pixels);
            // 41 rows in bands of 16: three bands, one call each through the loop, or one call.
            EXPECT_EQ(r.continueCalls, advance ? 1 : 3);
            EXPECT_EQ(r.advanceCalls, advance ? 2 : 0);
            EXPECT_EQ(r.progressCalls, 3);
        }
    }
}

TEST(Run, MaskAndRectangleLimitTheChange) {
    auto m = LoadTestModule();
    ASSERT_TRUE(m);
    Image img = GenerateSample(40, 30, Mode::RGB);
    Image original = img;
    Image mask;
    ASSERT_TRUE(MakeImage(40, 30, Mode::Grey, mask));
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) mask.row(y)[x] = x < 20 ? 255 : 0;
    RunOptions opt;
    const ImageView maskView(mask);
    opt.mask = &maskView;
    opt.haveRect = true;
    opt.rect[0] = 5; opt.rect[1] = 3; opt.rect[2] = 35; opt.rect[3] = 25;
    RunResult r = RunFilter(*m, m->filters()[0], img, opt);
    ASSERT_EQ(r.result, 0) << r.hostError;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            for (int p = 0; p < 3; ++p) {
                uint8_t before = original.row(y)[3 * x + p], after = img.row(y)[3 * x + p];
                bool inside = x >= 5 && x < 35 && y >= 3 && y < 25 && x < 20;
                ASSERT_EQ(after, inside ? 255 - before : before) << x << "," << y;
            }
}

// A filter that leaves autoMask set has its result kept to the selection by the host: unchanged
// outside the filter rectangle and blended by the mask inside it, in every mode, also when the
// filter wrote over its input and mask buffers (the blend takes the pixels and the mask as they were
// before the run). A filter that applies the mask itself (and clears autoMask) is not masked again;
// one registered as changing pixels outside the selection keeps what it wrote.
TEST(Run, TheResultIsKeptToTheSelection) {
    auto m = LoadTestModule();
    ASSERT_TRUE(m);
    FilterInfo& f = m->filters()[0];
    struct Case { const char* steer; bool writesOutside; bool blended; };
    const Case cases[] = {
        {"automask", false, true},   // the host blends
        {"inplace", false, true},    // the host blends, with what the filter's buffers held
        {"", false, true},           // the filter blends and clears autoMask: blended once
        {"automask", true, false},   // registered as writing outside: the whole rectangle inverted
    };
    for (Mode mode : {Mode::Grey, Mode::RGB, Mode::CMYK}) {
        for (const Case& c : cases) {
            for (bool advance : {true, false}) {
                SCOPED_TRACE(std::string(ModeName(mode)) + " '" + c.steer + "'" + (c.writesOutside ? " outside" : "") +
                             (advance ? " advanceState" : " host loop"));
                SteeringGuard steer(c.steer);
                Image img = GenerateSample(40, 30, mode);
                const Image original = img, mask = SoftMask(40, 30), maskBefore = mask;
                const ImageView maskView(mask);
                RunOptions opt;
                opt.mask = &maskView;
                opt.advanceState = advance;
                opt.haveRect = true;
                opt.rect[0] = 5; opt.rect[1] = 3; opt.rect[2] = 35; opt.rect[3] = 25;
                f.writesOutside = c.writesOutside;
                RunResult r = RunFilter(*m, f, img, opt);
                f.writesOutside = false;
                ASSERT_EQ(r.result, 0) << r.hostError;
                const int planes = img.planes();
                for (int y = 0; y < 30; ++y)
                    for (int x = 0; x < 40; ++x)
                        for (int p = 0; p < planes; ++p) {
                            const uint8_t was = original.row(y)[x * planes + p], now = uint8_t(255 - was);
                            const bool inRect = x >= 5 && x < 35 && y >= 3 && y < 25;
                            const uint8_t want = !inRect ? was : c.blended ? Blend(was, now, maskBefore.row(y)[x]) : now;
                            ASSERT_EQ(img.row(y)[x * planes + p], want) << x << "," << y << " plane " << p;
                        }
            }
        }
    }
}

TEST(Run, ResultCodesOfEverySelectorReachTheCaller) {
    auto m = LoadTestModule();
    ASSERT_TRUE(m);
    struct Case { const char* steer; int16_t result; bool changed; };
    const Case cases[] = {
        {"result=-108@2", -108, false},
        {"result=-30100@3", -30100, false},
        {"result=-30101@3", -30101, false},
        {"result=1@4", 1, false},
        {"result=5@5", 5, true},   // the pixels were already written when finish failed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steer);
        SteeringGuard steer(c.steer);
        Image img = GenerateSample(20, 20, Mode::RGB), before = img;
        RunResult r = RunFilter(*m, m->filters()[0], img, RunOptions());
        EXPECT_EQ(r.result, c.result);
        EXPECT_EQ(img.pixels != before.pixels, c.changed);
        EXPECT_FALSE(DescribeResult(r.result).empty());
    }
}

TEST(Run, AbortStopsBetweenBandsAndKeepsWhatWasWritten) {
    auto m = LoadTestModule();
    ASSERT_TRUE(m);
    for (bool advance : {true, false}) {
        Image img = GenerateSample(10, 64, Mode::Grey), before = img;
        RunOptions opt;
        opt.advanceState = advance;
        int polls = 0;
        opt.abort = [&] { return ++polls > 2; };  // two bands get done
        RunResult r = RunFilter(*m, m->filters()[0], img, opt);
        EXPECT_EQ(r.result, 1);
        for (int y = 0; y < 64; ++y)
            EXPECT_EQ(img.row(y)[0], y < 32 ? 255 - before.row(y)[0] : before.row(y)[0]) << y;
    }
}

TEST(Run, ParametersPersistInMemoryAndThroughAFile) {
    auto m = LoadTestModule();
    ASSERT_TRUE(m);
    FilterInfo& f = m->filters()[0];
    Image img = GenerateSample(8, 8, Mode::Grey);
    RunOptions opt;
    opt.fresh = true;
    ASSERT_EQ(RunFilter(*m, f, img, opt).result, 0);
    opt.fresh = false;
    ASSERT_EQ(RunFilter(*m, f, img, opt).result, 0);
    ASSERT_NE(f.parameters, nullptr);
    EXPECT_EQ(reinterpret_cast<int32_t*>(*f.parameters)[1], 2);  // two runs counted

    std::string dir = fhost_test::TempDir("params"), error;
    std::string path = dir + "\\p.params";
    ASSERT_TRUE(SaveParameters(f, path, error)) << error;
    DropParameters(f);
    EXPECT_EQ(f.parameters, nullptr);
    ASSERT_TRUE(LoadParameters(f, path, error)) << error;
    ASSERT_EQ(RunFilter(*m, f, img, opt).result, 0);
    EXPECT_EQ(reinterpret_cast<int32_t*>(*f.parameters)[1], 3);
    // Starting fresh forgets them.
    opt.fresh = true;
    ASSERT_EQ(RunFilter(*m, f, img, opt).result, 0);
    EXPECT_EQ(reinterpret_cast<int32_t*>(*f.parameters)[1], 1);
}

TEST(Run, HostRefusesRequestsItCannotServe) {
    auto m = LoadTestModule();
    ASSERT_TRUE(m);
    Image img = GenerateSample(20, 20, Mode::RGB), other = GenerateSample(10, 10, Mode::Grey);
    const ImageView otherView(other);
    RunOptions opt;
    opt.mask = &otherView;
    RunResult r = RunFilter(*m, m->filters()[0], img, opt);
    EXPECT_EQ(r.result, -30100);
    EXPECT_EQ(r.hostError, "the mask is 10 x 10 pixels, not the size of the image (20 x 20 pixels)");
    RunOptions outside;
    outside.haveRect = true;
    outside.rect[0] = 30; outside.rect[1] = 0; outside.rect[2] = 40; outside.rect[3] = 10;
    r = RunFilter(*m, m->filters()[0], img, outside);
    EXPECT_EQ(r.result, -30100);
    EXPECT_NE(r.hostError.find("rectangle"), std::string::npos);
}

// The host's services: buffer suite within maxSpace, hostProc when a test sets it, displayPixels
// into a device context, the owner window in platformData.
TEST(Run, HostServicesAnswerAsTheInterfaceSays) {
    auto m = LoadTestModule();
    ASSERT_TRUE(m);
    static int hostProcCalls = 0;
    struct Case { const char* steer; int32_t maxSpace; bool withHostProc; bool dialog; int16_t result; };
    const Case cases[] = {
        {"buffer=100000", 1 << 20, false, false, 0},
        {"buffer=100000", 50000, false, false, -108},           // more than maxSpace
        {"space=60000,buffer=50000", 100000, false, false, -108},  // space reserved at prepare counts
        {"space=200000", 100000, false, false, -108},            // asks for more than the host has
        {"hostproc", 1 << 20, true, false, 0},
        {"hostproc", 1 << 20, false, false, -30100},             // null unless set
        {"display", 1 << 20, false, true, 0},
        {"window=none", 1 << 20, false, false, 0},  // a run without a dialog: no window
        {"window=real", 1 << 20, false, true, 0},   // with the dialog: the host's window as owner
        {"window=real", 1 << 20, false, false, -30100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steer);
        SteeringGuard steer(c.steer);
        Image img = GenerateSample(16, 16, Mode::RGB);
        RunOptions opt;
        opt.maxSpace = c.maxSpace;
        opt.showDialog = c.dialog;
        if (c.withHostProc)
            opt.hostProc = [](int16 selector, intptr_t* data) {
                hostProcCalls++;
                if (selector == 7) *data = 0x1234;
            };
        RunResult r = RunFilter(*m, m->filters()[0], img, opt);
        EXPECT_EQ(r.result, c.result) << r.hostError;
    }
    EXPECT_EQ(hostProcCalls, 1);
}

// CMYK reaches the filter inverted (255 = no ink) and comes back as ink amounts; the colours in the
// record follow the same form. Through the image's own rows and through padded copies alike.
TEST(Run, CmykIsHandedInvertedAndComesBackAsInk) {
    auto m = LoadTestModule();
    ASSERT_TRUE(m);
    struct Case {
        const char* steer;
        Mode mode;
        std::vector<uint8_t> in;   // one pixel, repeated over the image
        std::vector<uint8_t> out;  // what the file keeps afterwards
        uint8_t fg[3];
    };
    const Case cases[] = {
        // Inverting the inverted buffer: ink 255 - i, the same either way.
        {"", Mode::CMYK, {0, 64, 128, 255}, {255, 191, 127, 0}, {0, 0, 0}},
        // Halving the buffer: 255 - (255 - i) / 2 (ink amounts halved would give i / 2).
        {"halve", Mode::CMYK, {0, 64, 128, 255}, {128, 160, 192, 255}, {0, 0, 0}},
        {"halve", Mode::RGB, {10, 200, 101}, {5, 100, 50}, {0, 0, 0}},
        {"halve", Mode::Grey, {201}, {100}, {0, 0, 0}},
        // The foreground colour written as it stands: red is magenta and yellow ink, no cyan or black.
        {"fill=fore", Mode::CMYK, {1, 2, 3, 4}, {0, 255, 255, 0}, {255, 0, 0}},
        {"fill=fore", Mode::CMYK, {1, 2, 3, 4}, {0, 0, 0, 255}, {0, 0, 0}},
        {"fill=fore", Mode::CMYK, {1, 2, 3, 4}, {190, 0, 100, 55}, {10, 200, 100}},
        {"fill=fore", Mode::RGB, {1, 2, 3}, {10, 200, 100}, {10, 200, 100}},
        {"fill=fore", Mode::Grey, {1}, {132}, {10, 200, 100}},
    };
    for (const Case& c : cases) {
        for (bool padded : {false, true}) {
            SCOPED_TRACE(std::string(c.steer) + " " + ModeName(c.mode) + (padded ? " padded rows" : " own rows"));
            SteeringGuard steer(c.steer);
            Image img;
            ASSERT_TRUE(MakeImage(9, 40, c.mode, img));
            for (size_t i = 0; i < img.pixels.size(); ++i) img.pixels[i] = c.in[i % c.in.size()];
            RunOptions opt;
            std::memcpy(opt.foreground, c.fg, 3);
            if (padded) opt.rowPadding = [](int n) { return 3 + n % 5; };
            RunResult r = RunFilter(*m, m->filters()[0], img, opt);
            ASSERT_EQ(r.result, 0) << r.hostError;
            for (size_t i = 0; i < img.pixels.size(); ++i) ASSERT_EQ(img.pixels[i], c.out[i % c.out.size()]) << i;
        }
    }
}

// inData shows the pixels as they were before the run even where outData has already changed them:
// the filter writes each row into the next one down, reading the row above across band boundaries.
TEST(Run, InDataKeepsThePixelsFromBeforeTheRun) {
    auto m = LoadTestModule();
    ASSERT_TRUE(m);
    SteeringGuard steer("shift");
    for (Mode mode : {Mode::Grey, Mode::CMYK}) {
        for (bool advance : {true, false}) {
            for (bool padded : {false, true}) {
                SCOPED_TRACE(std::string(ModeName(mode)) + (advance ? " advanceState" : " host loop") +
                             (padded ? " padded" : " own rows"));
                Image img = GenerateSample(11, 70, mode);
                const Image before = img;
                RunOptions opt;
                opt.advanceState = advance;
                if (padded) opt.rowPadding = [](int n) { return n % 2 ? 5 : 0; };
                RunResult r = RunFilter(*m, m->filters()[0], img, opt);
                ASSERT_EQ(r.result, 0) << r.hostError;
                EXPECT_EQ(std::memcmp(img.row(0), before.row(0), before.rowBytes()), 0);
                for (int y = 1; y < 70; ++y)
                    ASSERT_EQ(std::memcmp(img.row(y), before.row(y - 1), before.rowBytes()), 0) << "row " << y;
            }
        }
    }
}

namespace {

// Rows kept in memory as a file would keep them, counting what is asked of it; `failAt` makes the
// n-th write fail. With `show` it shows its rows in memory, as a file mapped into memory does.
class MemoryRows : public RowStore {
public:
    MemoryRows(int height, size_t rowBytes) : rows(size_t(height) * rowBytes, 0xEE), rowBytes_(rowBytes) {}
    bool Read(int y, int count, uint8_t* dst) override {
        ++reads;
        bytes += uint64_t(count) * rowBytes_;
        std::memcpy(dst, rows.data() + size_t(y) * rowBytes_, size_t(count) * rowBytes_);
        return true;
    }
    bool Write(int y, int count, const uint8_t* src) override {
        if (++writes == failAt) return failed = true, false;
        bytes += uint64_t(count) * rowBytes_;
        std::memcpy(rows.data() + size_t(y) * rowBytes_, src, size_t(count) * rowBytes_);
        return true;
    }
    uint8_t* Rows() override { return show ? rows.data() : nullptr; }
    std::string Error() const override { return failed ? "the rows could not be written" : ""; }
    std::vector<uint8_t> rows;
    std::atomic<int> reads{0}, writes{0};
    std::atomic<uint64_t> bytes{0};  // read and written
    int failAt = -1;
    std::atomic<bool> failed{false};
    bool show = false;

private:
    size_t rowBytes_;
};

// A run of the test filter over `before` (whose rows must outlive the run) whose result goes to a
// MemoryRows store, with the other options given.
struct StoredRun {
    StoredRun(const Image& before, RunOptions opt = {})
        : shape(before), store(before.height, before.rowBytes()), options(std::move(opt)) {
        shape.pixels.clear();
        options.original = before.pixels.data();
        options.store = &store;
    }
    RunResult Run(PluginModule& m) { return RunFilter(m, m.filters()[0], shape, options); }
    Image shape;  // the picture's size and mode, without pixels
    MemoryRows store;
    RunOptions options;
};

}  // namespace

// A result that goes to a store, rectangle by rectangle, is the result the image would hold: for
// bands, rows that read the row above, tiles of one plane written last first and read back, and
// results the host keeps to a filter rectangle or blends by a mask.
TEST(Run, AResultThatGoesToAStoreIsTheImagesResult) {
    auto m = LoadTestModule();
    ASSERT_TRUE(m);
    const Image soft = SoftMask(23, 19);
    const ImageView softView(soft);
    struct Case {
        const char* steer;
        bool rect, mask;
    } cases[] = {{"", false, false},        {"band=5", false, false}, {"shift", false, false},
                 {"tiles=7", false, false}, {"band=5", true, false},  {"tiles=7", true, false},
                 {"automask", false, true}, {"automask,band=3", true, true}, {"", false, true},
                 {"inplace,band=4", false, true}, {"inplace", true, true}};
    for (const Case& c : cases) {
        for (Mode mode : {Mode::Grey, Mode::RGB}) {
            for (bool advance : {true, false}) {
                for (bool padded : {false, true}) {
                    SCOPED_TRACE(std::string(c.steer) + (c.rect ? " rect" : "") + (c.mask ? " mask " : " ") +
                                 ModeName(mode) + (advance ? " advanceState" : " host loop") + (padded ? " padded" : ""));
                    SteeringGuard guard(c.steer);
                    const Image before = GenerateSample(23, 19, mode);
                    Image expect = before;
                    RunOptions opt;
                    opt.advanceState = advance;
                    if (padded) opt.rowPadding = [](int n) { return n % 3 ? 2 : 0; };
                    if (c.rect) {
                        opt.haveRect = true;
                        const int rect[4] = {3, 2, 17, 15};
                        std::copy(rect, rect + 4, opt.rect);
                    }
                    if (c.mask) opt.mask = &softView;
                    RunResult r = RunFilter(*m, m->filters()[0], expect, opt);
                    ASSERT_EQ(r.result, 0) << r.hostError;
                    if (mode == Mode::RGB) {
                        ASSERT_NE(expect.pixels, before.pixels);  // (grey tiles invert twice)
                    }

                    for (bool show : {false, true}) {
                        SCOPED_TRACE(show ? "store shows its rows" : "store keeps its rows");
                        StoredRun stored(before, opt);
                        stored.store.show = show;
                        r = stored.Run(*m);
                        ASSERT_EQ(r.result, 0) << r.hostError;
                        EXPECT_TRUE(stored.store.rows == expect.pixels);
                        if (!show) {
                            EXPECT_NE(stored.store.writes, 0);
                        }
                    }
                }
            }
        }
    }
    // Tiles over a large picture, in a store that shows its rows and in one that does not: plane 0
    // back as it began, the others inverted.
    SteeringGuard guard("tiles=100");
    const Image before = GenerateSample(1400, 1000, Mode::RGB);
    for (bool show : {false, true}) {
        StoredRun stored(before);
        stored.store.show = show;
        ASSERT_EQ(stored.Run(*m).result, 0);
        for (size_t i = 0; i < before.pixels.size(); ++i)
            ASSERT_EQ(stored.store.rows[i], i % 3 ? 255 - before.pixels[i] : before.pixels[i]) << "byte " << i;
    }
}

// What the host moves for a filter grows with the picture, not faster: bytes copied into and out of
// the filter's buffers and to and from a store, its copy of the picture before the run and the result
// kept to a soft selection, a pixel, at two sizes of picture, for a filter that walks the picture in
// bands of whole rows and one that walks it in tiles of one plane (where the host once took every
// row out of the store and back for each tile, once the rows it keeps changed passed a few
// megabytes), each with and without a selection. Counts, not times: a slow machine does not change
// them.
TEST(Run, TheHostMovesAFewBytesAPixelWhateverThePicturesSize) {
    auto m = LoadTestModule();
    ASSERT_TRUE(m);
    enum Where { InMemory, ShownRows, KeptRows };
    const int sides[2][2] = {{240, 160}, {1600, 1200}};  // 0.1 MB and 5.8 MB of RGB
    const Image masks[2] = {SoftMask(sides[0][0], sides[0][1]), SoftMask(sides[1][0], sides[1][1])};
    struct Case {
        const char* steer;
        bool mask;
    } cases[] = {{"band=16", false}, {"tiles=32", false}, {"automask,band=16", true}, {"tiles=32", true}};
    for (const Case& c : cases) {
        for (Where where : {InMemory, ShownRows, KeptRows}) {
            SCOPED_TRACE(std::string(c.steer) + (c.mask ? " mask" : "") +
                         (where == InMemory ? " in memory" : where == ShownRows ? " store shows rows" : " store keeps rows"));
            SteeringGuard guard(c.steer);
            double perPixel[2] = {0, 0};
            for (int i = 0; i < 2; ++i) {
                const Image before = GenerateSample(sides[i][0], sides[i][1], Mode::RGB);
                const ImageView maskView(masks[i]);
                RunOptions opt;
                if (c.mask) opt.mask = &maskView;
                RunResult r;
                uint64_t storeBytes = 0;
                const uint64_t counted = PixelBytesCounted();
                if (where == InMemory) {
                    Image work = before;
                    r = RunFilter(*m, m->filters()[0], work, opt);
                } else {
                    StoredRun stored(before, opt);
                    stored.store.show = where == ShownRows;
                    r = stored.Run(*m);
                    storeBytes = stored.store.bytes;
                }
                ASSERT_EQ(r.result, 0) << r.hostError;
                EXPECT_EQ(PixelBytesCounted() - counted, r.bytesMoved);  // (the process's count has the run's)
                perPixel[i] = double(r.bytesMoved + storeBytes) / (double(before.width) * before.height);
            }
            EXPECT_LE(perPixel[1], perPixel[0] * 1.25 + 0.5) << "bytes a pixel: " << perPixel[0] << " at 240 x 160, "
                                                             << perPixel[1] << " at 1600 x 1200";
            EXPECT_LE(perPixel[1], 32) << "bytes a pixel of an RGB picture";
        }
    }
}

namespace {

// The test filter's run over `before` into the file `path` through the file's row store, as fhost's
// run command makes it: the store begun (BeginImageFileRows, `budget`), the run into it, its end
// and the file committed. `begun` looks at the store before the run.
void RunIntoFile(PluginModule& m, const Image& before, const std::string& path, size_t budget,
                 const std::function<void(RowStore&)>& begun = nullptr) {
    std::string error;
    AtomicFileWriter out;
    ASSERT_TRUE(out.Open(path, error)) << error;
    Image shape = before;
    shape.pixels.clear();
    auto rows = BeginImageFileRows(path, shape, out, false, budget);
    ASSERT_TRUE(rows);
    if (begun) begun(*rows);
    RunOptions opt;
    opt.original = before.pixels.data();
    opt.store = rows.get();
    const RunResult r = RunFilter(m, m.filters()[0], shape, opt);
    ASSERT_EQ(r.result, 0) << r.hostError;
    ASSERT_TRUE(rows->Finish(error)) << error;
    ASSERT_TRUE(out.Commit(error)) << error;
}

}  // namespace

// The result of a filter that walks the picture in tiles of one plane (as the Gaussian's column pass
// asks for columns once its row pass wrote every row) goes to a PNG file deflated once, when the
// file is written, as is that of one that writes bands of rows in order, or the whole picture in
// the file's own rows at once: the file SaveImageFile writes for the result in memory, each row of
// it deflated once.
TEST(Run, APngResultIsDeflatedOnce) {
    auto m = LoadTestModule();
    ASSERT_TRUE(m);
    const std::string dir = fhost_test::TempDir("rundeflate");
    struct Case {
        const char* steer;
        int width, height;
    } cases[] = {{"tiles=32", 700, 500}, {"band=16", 700, 500}, {"band=2400", 2400, 2400}};  // 2 blocks; 17 MB
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steer);
        SteeringGuard guard(c.steer);
        const Image before = GenerateSample(c.width, c.height, Mode::RGB);
        Image expect = before;
        ASSERT_EQ(RunFilter(*m, m->filters()[0], expect, RunOptions()).result, 0);
        std::string error;
        ASSERT_TRUE(SaveImageFile(dir + "\\saved.png", expect, error)) << error;
        const uint64_t deflated = PngBytesDeflated();
        ASSERT_NO_FATAL_FAILURE(RunIntoFile(*m, before, dir + "\\out.png", kRowsInMemory));
        EXPECT_EQ(PngBytesDeflated() - deflated, uint64_t(before.rowBytes() + 1) * before.height);
        std::vector<unsigned char> want, got;
        ASSERT_TRUE(ReadFileBytes(dir + "\\saved.png", want, 64 << 20, error)) << error;
        ASSERT_TRUE(ReadFileBytes(dir + "\\out.png", got, 64 << 20, error)) << error;
        EXPECT_TRUE(got == want);
    }
}

// A raw file holds a result the same whether the run held its rows in memory (a picture within the
// budget) or in the file itself, mapped (past it): for a filter of tiles of one plane, which has
// every row held, and one that writes the whole picture at once, which is handed the file's own
// rows when they are mapped.
TEST(Run, ARawFileResultIsTheSameHeldInMemoryOrMapped) {
    auto m = LoadTestModule();
    ASSERT_TRUE(m);
    const std::string dir = fhost_test::TempDir("runmapped");
    struct Case {
        const char* steer;
        int width, height;
    } cases[] = {{"tiles=32", 700, 500}, {"band=2400", 2400, 2400}};  // 17 MB in one band
    for (const Case& c : cases) {
        SteeringGuard guard(c.steer);
        const Image before = GenerateSample(c.width, c.height, Mode::RGB);
        Image expect = before;
        ASSERT_EQ(RunFilter(*m, m->filters()[0], expect, RunOptions()).result, 0);
        for (size_t budget : {kRowsInMemory, size_t(1) << 20}) {
            SCOPED_TRACE(std::string(c.steer) + (budget == kRowsInMemory ? " held in memory" : " mapped"));
            ASSERT_NO_FATAL_FAILURE(RunIntoFile(*m, before, dir + "\\out.ppm", budget, [&](RowStore& rows) {
                EXPECT_EQ(rows.Rows() != nullptr, budget != kRowsInMemory);
            }));
            std::string error;
            Image got;
            ASSERT_TRUE(LoadImageFileAsIs(dir + "\\out.ppm", got, error)) << error;
            EXPECT_TRUE(got.pixels == expect.pixels);
        }
    }
}

// A store that cannot take a rectangle stops the run with the host's input/output error; the filter
// is not called again. A run the store cannot serve (CMYK, which the filter sees inverted) is refused.
TEST(Run, AStoreThatFailsStopsTheRun) {
    auto m = LoadTestModule();
    ASSERT_TRUE(m);
    SteeringGuard guard("band=4");
    const Image before = GenerateSample(12, 40, Mode::RGB);
    for (bool advance : {true, false}) {
        SCOPED_TRACE(advance ? "advanceState" : "host loop");
        RunOptions opt;
        opt.advanceState = advance;
        StoredRun stored(before, opt);
        stored.store.failAt = 3;
        RunResult r = stored.Run(*m);
        EXPECT_EQ(r.result, ioErr);
        EXPECT_EQ(stored.store.writes, 3);
        EXPECT_EQ(stored.store.Error(), "the rows could not be written");
        if (!advance) {
            EXPECT_EQ(r.continueCalls, 3);
        }
    }
    const Image cmyk = GenerateSample(12, 40, Mode::CMYK);
    StoredRun inks(cmyk);
    EXPECT_EQ(inks.Run(*m).result, filterBadParameters);
    EXPECT_EQ(inks.store.writes, 0);
}
