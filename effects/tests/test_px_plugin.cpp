// NUX3QX_PX rendering its stored texture without a dialog. Through fhost: the output equals a
// whole-area rendering of the same record (four points a pixel, as the final rendering is made)
// in grey, RGB and CMYK, for the default texture, a stored one, a selection that does not start
// at the origin and an apply mode with a mix. Through the host library: progress runs from 0 to
// the selection's height whatever row the selection starts at, no input is asked for when there
// is no apply mode to honour, the host's abort ends the run, and the create message seeds the
// framework's generator from the clock.
#include "foundation/CFile.h"
#include "foundation/CMath.h"
#include "foundation/CPrefsFile.h"
#include "foundation/CSpoolEnv.h"
#include "foundation/CTimer.h"
#include "foundation/CWorkPool.h"
#include "imaging/CConversionNavigator.h"
#include "imaging/texture/CTextureProcess.h"
#include "imaging/texture/VxTextureRecord.h"
#include "mx_settings.h"
#include "nx_host_support.h"
#include "selection_runs.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>

using namespace nxtest;
using namespace mxtest;

namespace {

std::string Quote(const std::string& s) { return "\"" + s + "\""; }

long Code(const char* s) {
    return static_cast<long>(static_cast<std::uint32_t>(static_cast<unsigned char>(s[0])) << 24 |
                             static_cast<std::uint32_t>(static_cast<unsigned char>(s[1])) << 16 |
                             static_cast<std::uint32_t>(static_cast<unsigned char>(s[2])) << 8 |
                             static_cast<unsigned char>(s[3]));
}

fhost::Image Photo(fhost::Mode mode) {
    fhost::Image image;
    std::string error;
    EXPECT_TRUE(fhost::LoadImageFile(fhost_test::BinPath("nx-mx-data\\photo.png"), mode, image, error)) << error;
    return image;
}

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

// A texture as commands on a fresh process; its record is what the plug-in finds stored.
struct Command {
    const char* code;
    long sub, value;
};

std::vector<std::uint8_t> RecordOf(const std::vector<Command>& commands) {
    Pools pools;
    CTexture::InitTables();
    std::vector<std::uint8_t> bytes;
    {
        CTextureProcess p;
        for (const Command& c : commands) p.SetParameter(Code(c.code), c.sub, c.value, 0, 0);
        p.PrepareTexture();
        CMemBlock block(vxtex::kRecordBlockBytes, CMemPool::Data());
        EXPECT_TRUE(p.ExchangeDiskParams(block, 0));
        bytes.assign(reinterpret_cast<const std::uint8_t*>(block.Get()),
                     reinterpret_cast<const std::uint8_t*>(block.Get()) + block.Size());
    }
    CTexture::DisposeTables();
    return bytes;
}

void Store(const ModuleFolder& folder, const std::vector<std::uint8_t>& record) {
    std::string error;
    ASSERT_TRUE(WriteItems(folder.dir, {Item{static_cast<std::uint32_t>(CTextureProcess::kRecordType), 0, record}},
                           error))
        << error;
}

CConversionNavigator::EImagetype TypeOf(int planes) {
    return planes == 1 ? CConversionNavigator::kGRY1
                       : (planes == 3 ? CConversionNavigator::kRGB3 : CConversionNavigator::kCMYK);
}

// What the plug-in must give over rect (left, top, right, bottom): the record (none: the process's
// defaults) rendered over the whole rectangle at once at four points a pixel, blended with the
// host pixels by its apply mode and mix, in the host's form.
fhost::Image Expected(const std::vector<std::uint8_t>* record, const fhost::Image& input, const int* rect) {
    Pools pools;
    CTexture::InitTables();
    fhost::Image form = input;
    fhost::ToInterfaceForm(form);
    {
        CTextureProcess p;
        if (record) {
            CMemBlock block(static_cast<unsigned long>(record->size()), CMemPool::Data());
            std::memcpy(block.Get(), record->data(), record->size());
            EXPECT_TRUE(p.ExchangeDiskParams(block, 1));
        }
        p.SetParameter(CTextureProcess::kRenderScale, 0, 0, 0, 0);
        const long w = rect[2] - rect[0], h = rect[3] - rect[1];
        const int planes = input.planes();
        const unsigned long rowBytes = static_cast<unsigned long>(w * planes);
        CMemBlock hostBlock(rowBytes * static_cast<unsigned long>(h), CMemPool::Data());
        for (long y = 0; y < h; ++y)
            std::memcpy(hostBlock.Get() + y * rowBytes, form.row(int(rect[1] + y)) + rect[0] * planes, rowBytes);
        CConversionNavigator host(TypeOf(planes), &hostBlock, static_cast<unsigned long>(w), nullptr, rowBytes);
        CSpoolEnv env(CMemPool::Data(), 32, 4, CSpoolEnv::kAccessTime, nullptr, 1);
        CImage work(&env, static_cast<unsigned long>(w), static_cast<unsigned long>(h));
        CImage source(&env, static_cast<unsigned long>(w), static_cast<unsigned long>(h));
        const CiRect all(0, 0, h, w);
        EXPECT_TRUE(host.ExportToCImage(&source));
        {
            CImage::CImNavigator workNav(&work, 1, &all), sourceNav(&source, 0, &all);
            const CNavProcess::CImageProcessData run(nullptr, &workNav, nullptr, C2iVector(w, h), all, all, all);
            p.ProcessNavs(run);
            EXPECT_FALSE(p.RenderFailed());
            EXPECT_EQ(h, p.GetCurRenderRow());
            if (p.HasApplyMode()) p.DoApplyMode(&sourceNav, &workNav);
        }
        EXPECT_TRUE(host.ImportFromCImage(&work));
        for (long y = 0; y < h; ++y)
            std::memcpy(form.row(int(rect[1] + y)) + rect[0] * planes, hostBlock.Get() + y * rowBytes, rowBytes);
    }
    CTexture::DisposeTables();
    fhost::FromInterfaceForm(form);
    return form;
}

// fhost runs the folder's NUX3QX_PX over input within rect; the result is read into out. The
// module's message boxes are answered and kept in `boxes`; without it a box fails the run.
::testing::AssertionResult RunFhost(const ModuleFolder& folder, const fhost::Image& input, const int* rect,
                                    fhost::Image& out, const std::string& extra = "",
                                    std::vector<Box>* boxes = nullptr) {
    static int n = 0;
    const std::string in = folder.Path("in" + std::to_string(n) + ".pam");
    const std::string result = folder.Path("out" + std::to_string(n) + ".pam");
    ++n;
    std::string error;
    if (!fhost::SaveImageFile(in, input, error)) return ::testing::AssertionFailure() << error;
    std::string args = "run " + Quote(folder.Path("NUX3QX_PX.8bf")) + " --in " + Quote(in) + " --out " +
                       Quote(result) + " --mode " + fhost::ModeName(input.mode);
    if (rect[0] || rect[1] || rect[2] != input.width || rect[3] != input.height)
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

// Two cellular layers glued, turned and zoomed, with a mix: a texture unlike the defaults.
const std::vector<Command>& StoredTexture() {
    static const std::vector<Command> commands = {{"rset", 0, 0},
                                                  {"mutF", Code("setf"), 0x80},
                                                  {"muta", 0, 7},
                                                  {"rota", 0, 30},
                                                  {"zoom", 0, 1}};
    return commands;
}

}  // namespace

// The default texture (no settings file) and a stored one, over the whole photo and over a
// selection away from the origin whose height is not a multiple of the tile, in each mode: the
// output is the whole-area rendering of the same record, and pixels outside the selection stay.
TEST(PxThroughFhost, OutputEqualsAWholeAreaRendering) {
    ModuleFolder folder("pxrender");
    const fhost::Image rgb = Photo(fhost::Mode::RGB);
    const int whole[4] = {0, 0, rgb.width, rgb.height};
    const int away[4] = {13, 7, rgb.width - 5, rgb.height - 10};
    CMath::setseed_(11);
    const std::vector<std::uint8_t> stored = RecordOf(StoredTexture());
    for (int withRecord = 0; withRecord < 2; ++withRecord) {
        SCOPED_TRACE(withRecord ? "stored texture" : "defaults");
        if (withRecord) Store(folder, stored);
        for (const int* rect : {whole, away}) {
            SCOPED_TRACE(rect == whole ? "whole photo" : "selection away from the origin");
            for (fhost::Mode mode : {fhost::Mode::Grey, fhost::Mode::RGB, fhost::Mode::CMYK}) {
                SCOPED_TRACE(fhost::ModeName(mode));
                const fhost::Image input = Photo(mode);
                fhost::Image out;
                ASSERT_TRUE(RunFhost(folder, input, rect, out));
                const fhost::Image expected = Expected(withRecord ? &stored : nullptr, input, rect);
                EXPECT_EQ("", FirstDifference(out, expected));
                EXPECT_NE("", FirstDifference(out, input));
            }
        }
    }
}

// The texture's batches go to worker threads: fhost with 1, 3 and 7 threads, and the whole-area
// rendering in this process with 1 and 7, give the same bytes on a picture of odd size.
TEST(PxThroughFhost, TheSameBytesWithAnyThreadCount) {
    ModuleFolder folder("pxthreads");
    CMath::setseed_(11);
    const std::vector<std::uint8_t> stored = RecordOf(StoredTexture());
    auto inProcess = [](const char* threads, const std::vector<std::uint8_t>* record, const fhost::Image& input,
                        const int* rect) {
        CWorkPool::Stop();
        SetEnvironmentVariableA("FILTER_THREADS", threads);
        fhost::Image out = Expected(record, input, rect);
        CWorkPool::Stop();
        SetEnvironmentVariableA("FILTER_THREADS", nullptr);
        return out;
    };
    for (int withRecord = 0; withRecord < 2; ++withRecord) {
        SCOPED_TRACE(withRecord ? "stored texture" : "defaults");
        if (withRecord) Store(folder, stored);
        for (fhost::Mode mode : {fhost::Mode::Grey, fhost::Mode::RGB, fhost::Mode::CMYK}) {
            SCOPED_TRACE(fhost::ModeName(mode));
            const fhost::Image input = fhost::GenerateSample(77, 101, mode);
            const int whole[4] = {0, 0, 77, 101}, away[4] = {5, 3, 76, 100};
            for (const int* rect : {whole, away}) {
                fhost::Image one, many;
                ASSERT_TRUE(RunFhost(folder, input, rect, one, " --threads 1"));
                EXPECT_NE("", FirstDifference(one, input));
                for (const char* threads : {"3", "7"}) {
                    ASSERT_TRUE(RunFhost(folder, input, rect, many, std::string(" --threads ") + threads));
                    EXPECT_EQ("", FirstDifference(one, many)) << threads << " threads";
                }
                const std::vector<std::uint8_t>* record = withRecord ? &stored : nullptr;
                EXPECT_EQ("", FirstDifference(one, inProcess("1", record, input, rect)));
                EXPECT_EQ("", FirstDifference(one, inProcess("7", record, input, rect)));
            }
        }
    }
}

// A soft selection made from the photo keeps the default texture to it, through every kind of
// output and with one thread and eight: 0 keeps the photo's pixel, 255 takes the texture's, and
// the values between blend them; and with --rect beside the mask, nothing changes outside the
// rectangle.
TEST(PxThroughFhost, TheTextureKeepsToASoftSelection) {
    ModuleFolder folder("pxsoft");
    const fhost::Image photo = Photo(fhost::Mode::RGB);
    const fhost_test::FhostRunner answering = [](const std::string& line) {
        const BoxedRun r = RunAnsweringBoxes(line);
        fhost_test::ProcessResult result{r.exitCode, r.output};
        if (!r.boxes.empty()) result = {-1, "a box: " + r.boxes[0].text};
        return result;
    };
    for (const fhost_test::SelectionCase& c :
         {fhost_test::AsItIs(photo), fhost_test::WithARect(photo)})
        EXPECT_TRUE(fhost_test::KeepsToASoftSelection(folder.dir, "run " + Quote(folder.Path("NUX3QX_PX.8bf")), c,
                                                      answering))
            << c.what;
}

// An apply mode with a mix blends the rendering with the host pixels, tile by tile as over the
// whole selection at once.
TEST(PxThroughFhost, ApplyModeAndMixBlendWithTheHostPixels) {
    ModuleFolder folder("pxblend");
    const fhost::Image input = Photo(fhost::Mode::RGB);
    const int away[4] = {3, 21, input.width - 9, input.height - 2};
    for (const char* mode : {"mult", "diff"}) {
        SCOPED_TRACE(mode);
        const std::vector<std::uint8_t> record = RecordOf({{"aply", 0, Code(mode)}, {"comp", 0, 70}});
        Store(folder, record);
        fhost::Image out;
        ASSERT_TRUE(RunFhost(folder, input, away, out));
        const fhost::Image expected = Expected(&record, input, away);
        EXPECT_EQ("", FirstDifference(out, expected));
        const std::vector<std::uint8_t> plain = RecordOf({});
        EXPECT_NE("", FirstDifference(out, Expected(&plain, input, away))) << "the host pixels take part";
    }
}

// The stored record by the reading rules: a record of the head alone keeps the default gradient
// and takes the rest; a record shorter than its head, or with a gradient part that does not read,
// is refused, the defaults are rendered, a box names the file and says that the texture stored in
// it was not used, and the file stays as it was, byte for byte.
TEST(PxThroughFhost, StoredRecordsAreReadByTheirRules) {
    ModuleFolder folder("pxrules");
    const fhost::Image input = Photo(fhost::Mode::RGB);
    const int rect[4] = {0, 0, input.width, input.height};
    const std::vector<std::uint8_t> full = RecordOf({{"mutF", Code("setf"), 0xA0}, {"muta", 0, 7}});
    const std::vector<std::uint8_t> head(full.begin(), full.begin() + vxtex::kRecordHeadBytes);
    std::vector<std::uint8_t> damaged = full;
    for (std::size_t k = vxtex::kRecordHeadBytes; k < damaged.size(); ++k) damaged[k] = 0xFF;
    const fhost::Image defaults = Expected(nullptr, input, rect);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> stored;
        bool taken;
    } cases[] = {{"head alone", head, true},
                 {"short", std::vector<std::uint8_t>(full.begin(), full.begin() + 100), false},
                 {"damaged gradient", damaged, false}};
    const std::string path = SettingsPath(folder.dir);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Store(folder, c.stored);
        std::string before;
        {
            std::ifstream f(path, std::ios::binary);
            before.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
        }
        fhost::Image out;
        std::vector<Box> boxes;
        ASSERT_TRUE(RunFhost(folder, input, rect, out, "", &boxes));
        if (c.taken) {
            EXPECT_TRUE(boxes.empty());
            EXPECT_EQ("", FirstDifference(out, Expected(&c.stored, input, rect)));
            EXPECT_NE("", FirstDifference(out, defaults));
        } else {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].caption, "The stored settings were not used");
            EXPECT_EQ(boxes[0].text, "Some of the settings stored in " + path +
                                         " could not be used, so the defaults were used for them: the texture."
                                         "\r\n\r\nThose settings are damaged. The file was left as it is: settings "
                                         "you confirm in the filter's dialog replace them.");
            EXPECT_EQ("", FirstDifference(out, defaults));
            std::ifstream f(path, std::ios::binary);
            EXPECT_EQ(before, std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()));
        }
    }
}

// A settings file that is not one: the default texture is rendered, a box names the file and says
// that the stored texture could not be read and why, and the file stays as it was.
TEST(PxThroughFhost, ADamagedSettingsFileIsToldAboutAndLeftAlone) {
    ModuleFolder folder("pxdamaged");
    const std::string path = SettingsPath(folder.dir), garbage(500, 'q');
    {
        std::ofstream f(path, std::ios::binary);
        f << garbage;
    }
    const fhost::Image input = Photo(fhost::Mode::RGB);
    const int rect[4] = {0, 0, input.width, input.height};
    fhost::Image out;
    std::vector<Box> boxes;
    ASSERT_TRUE(RunFhost(folder, input, rect, out, "", &boxes));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "The stored settings were not used");
    EXPECT_EQ(boxes[0].text, "The settings stored in " + path +
                                 " could not be read, so the defaults were used instead.\r\n\r\nThe file is damaged "
                                 "or is not a settings file, and was left as it is. Move it away, and the next run "
                                 "makes a new one.");
    std::ifstream f(path, std::ios::binary);
    EXPECT_EQ(garbage, std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()));
    EXPECT_EQ("", FirstDifference(out, Expected(nullptr, input, rect)));
}

// The texture process reads its record from a settings file (opening and closing it when it is
// closed) and a random gradient preset ('Grad' and 'GDat' of one id) from an open file.
TEST(PxSettingsFile, RecordsAndGradientPresets) {
    ModuleFolder folder("pxfiles", {});
    std::vector<std::uint8_t> record, gradientData;
    std::vector<std::uint16_t> colours;
    {
        Pools pools;
        CTexture::InitTables();
        {
            CTextureProcess p;
            p.GetUserParams().simple.layer1ID = 29;
            CGradient* g = p.GetCTexture()->Gradient();
            for (long i = 0; i < CGradient::kEntries; ++i) g->SetColor(i, 127 * i, 100 * i, 50000, 65535 - 90 * i);
            CMemBlock block(16, CMemPool::Data());
            ASSERT_TRUE(p.ExchangeDiskParams(block, 0));
            const std::uint8_t* b = reinterpret_cast<const std::uint8_t*>(block.Get());
            record.assign(b, b + vxtex::kRecordHeadBytes);
            gradientData.assign(b + vxtex::kRecordHeadBytes, b + block.Size());
            for (long i = 0; i < CGradient::kEntries; ++i) {
                unsigned long a, r, gg, bb;
                g->GetColor(i, a, r, gg, bb);
                colours.push_back(static_cast<std::uint16_t>(r));
            }
        }
        CTexture::DisposeTables();
    }
    std::string error;
    ASSERT_TRUE(WriteItems(folder.dir,
                           {Item{static_cast<std::uint32_t>(CTextureProcess::kRecordType), 3, record},
                            Item{static_cast<std::uint32_t>(CTextureProcess::kGradientPresetType), 9,
                                 std::vector<std::uint8_t>(12, 1)},
                            Item{static_cast<std::uint32_t>(CTextureProcess::kGradientDataType), 9, gradientData}},
                           error))
        << error;
    Pools pools;
    CTexture::InitTables();
    {
        FSSpec spec;
        ASSERT_TRUE(vx::MakeSpec(spec, SettingsPath(folder.dir).c_str()));
        CPrefsFile file(spec, CMemPool::Objects());
        CTextureProcess p;
        EXPECT_EQ(1, p.ReadDiskParams(&file, 3));
        EXPECT_FALSE(file.IsOpen()) << "closed again";
        EXPECT_EQ(29u, p.GetUserParams().simple.layer1ID);
        EXPECT_EQ(0, p.ReadDiskParams(&file, 4)) << "no such record";
        EXPECT_EQ(0, p.LoadRandomGradient(file, CTextureProcess::kGradientPresetType)) << "the file is closed";
        ASSERT_EQ(0u, file.Open(CFile::kRead));
        EXPECT_EQ(0, p.LoadRandomGradient(file, static_cast<long>(vx::FourCC("none")))) << "no presets of the type";
        EXPECT_EQ(1, p.LoadRandomGradient(file, CTextureProcess::kGradientPresetType));
        file.Close();
        const CGradient* g = p.GetCTexture()->Gradient();
        for (long i = 0; i < CGradient::kEntries; i += 8) {
            unsigned long a, r, gg, bb;
            g->GetColor(i, a, r, gg, bb);
            EXPECT_NEAR(double(colours[size_t(i)]), double(r), 1300.0) << i;
        }
    }
    CTexture::DisposeTables();
}

namespace {

unsigned long gClock = 0;
unsigned long ScriptedClock() { return gClock; }

struct Observed {
    std::vector<std::pair<int32_t, int32_t>> progress;
    int inputsAsked = 0;  // reports made while the host held a non-empty input area
};

// Runs the folder's module over image within rect through the host library, watching progress and
// the input area of the record at each report.
fhost::RunResult RunWatched(LoadedModule& px, fhost::Image& image, const int* rect, Observed& seen,
                            std::function<bool()> abort = nullptr) {
    FilterRecord* record = nullptr;
    fhost::RunOptions options;
    options.haveRect = true;
    std::memcpy(options.rect, rect, sizeof options.rect);
    options.bindHost = [&record](FilterRecord& r, const fhost::ImageView&, const fhost::ImageView*) { record = &r; };
    options.progress = [&](int32_t done, int32_t total) {
        seen.progress.emplace_back(done, total);
        if (record && record->inRect.bottom > record->inRect.top && record->inRect.right > record->inRect.left)
            ++seen.inputsAsked;
    };
    options.abort = abort;
    return fhost::RunFilter(*px.module, px.Filter(), image, options);
}

}  // namespace

// Progress goes from 0 to the selection's height in rows done, also when the selection starts at
// row 20; a texture without an apply mode asks for no input after the start's 8 x 8, one with an
// apply mode asks for each tile's pixels. The create message seeds the generator from the clock
// (a run without a dialog draws nothing from it). The host's abort ends the run as cancelled.
TEST(PxHostLibrary, ProgressInputRequestsSeedAndAbort) {
    ModuleFolder folder("pxprogress");
    const fhost::Image input = fhost::GenerateSample(60, 90, fhost::Mode::RGB);
    const int rect[4] = {5, 20, 55, 83};
    const std::vector<std::uint8_t> plain = RecordOf({});
    const std::vector<std::uint8_t> blended = RecordOf({{"aply", 0, Code("scrn")}});
    LoadedModule px(folder, "NUX3QX_PX.8bf");
    ASSERT_TRUE(px.module);
    CTimer::SetClockProc(ScriptedClock);
    for (int withApply = 0; withApply < 2; ++withApply) {
        SCOPED_TRACE(withApply ? "screen" : "norm, mix 0");
        Store(folder, withApply ? blended : plain);
        gClock = 17 + static_cast<unsigned long>(withApply);
        fhost::Image image = input;
        Observed seen;
        const fhost::RunResult r = RunWatched(px, image, rect, seen);
        ASSERT_EQ(0, r.result) << r.hostError;
        EXPECT_EQ(gClock * 1000UL, CMath::gs_.Seed());
        ASSERT_GE(seen.progress.size(), 2u);
        EXPECT_EQ(0, seen.progress.front().first);
        for (size_t i = 0; i < seen.progress.size(); ++i) {
            EXPECT_EQ(63, seen.progress[i].second);
            if (i) {
                EXPECT_GT(seen.progress[i].first, seen.progress[i - 1].first);
            }
        }
        EXPECT_EQ(63, seen.progress.back().first);
        // The first report is made while the start's 8 x 8 input is held.
        EXPECT_EQ(withApply ? int(seen.progress.size()) : 1, seen.inputsAsked);
        EXPECT_NE("", FirstDifference(image, input));
    }
    CTimer::SetClockProc(nullptr);

    fhost::Image stopped = input;
    Observed seen;
    int polls = 0;
    const fhost::RunResult r = RunWatched(px, stopped, rect, seen, [&polls] { return ++polls > 3; });
    EXPECT_EQ(1, r.result) << "cancelled";
    EXPECT_LT(seen.progress.back().first, 63);
}

// A colour mutation draws any of the sixteen glue ids. Over the default texture's opaque black
// base, six of them (no function, 'None', 'Subtract', 'Multiply', 'Darken', 'Procedural') glue
// to a flat zero, so the whole picture is the gradient's first colour; the others keep layer 1's
// pattern across the gradient.
TEST(PxColourMutation, FlatGluesPaintTheGradientsFirstColour) {
    Pools pools;
    CTexture::InitTables();
    const std::set<unsigned long> flat = {0, 1, 4, 5, 8, 9};
    for (unsigned long glue = 0; glue < 16; ++glue) {
        SCOPED_TRACE("glue " + std::to_string(glue));
        CTextureProcess p;
        CGradient* g = p.GetCTexture()->Gradient();
        for (long i = 0; i < CGradient::kEntries; ++i) g->SetColor(i, 65535, 20000 + 80 * i, 60000 - 100 * i, 5000);  // a, r, g, b
        p.SetParameter(CTextureProcess::kMutateColours, 0, 0, 0, 0);
        p.GetUserParams().simple.glueID = glue;
        p.SetParameter(CTextureProcess::kRenderScale, 0, 0, 0, 0);
        const long w = 120, h = 80;
        CSpoolEnv env(CMemPool::Data(), 32, 4, CSpoolEnv::kAccessTime, nullptr, 1);
        CImage work(&env, static_cast<unsigned long>(w), static_cast<unsigned long>(h));
        const CiRect all(0, 0, h, w);
        CImage::CImNavigator nav(&work, 1, &all);
        ASSERT_TRUE(nav.IsValid());
        const CNavProcess::CImageProcessData run(nullptr, &nav, nullptr, C2iVector(w, h), all, all, all);
        p.ProcessNavs(run);
        ASSERT_FALSE(p.RenderFailed());
        std::set<unsigned long> colours;
        for (long y = 0; y < h; ++y)
            for (long x = 0; x < w; ++x) {
                const CImVector v = *nav.AtAbs(static_cast<unsigned long>(x), static_cast<unsigned long>(y));
                colours.insert(v.Get() & 0xFFFFFFUL);
            }
        if (flat.count(glue)) {
            ASSERT_EQ(1u, colours.size());
            const CImVector v = *nav.AtAbs(0, 0);
            // Entry 0: red 20000, green 60000, blue 5000 of 65535.
            EXPECT_NEAR(78, v.R_(), 1);
            EXPECT_NEAR(233, v.G_(), 1);
            EXPECT_NEAR(19, v.B_(), 1);
        } else {
            EXPECT_GT(colours.size(), 100u);
        }
    }
    CTexture::DisposeTables();
}
