// The three built modules as a host sees them: registration resource, listing, headless runs,
// banded and whole-image runs, wrong modes, small areas and the remembered hint choices.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "host.h"
#include "registration.h"
#include "selection_runs.h"
#include "test_support.h"

using fhost_test::BinPath;

namespace {

struct Build {
    const char* module;
    const char* menuName;
    fhost::Mode mode;
    uint16_t modeFlags;
    const char* registryKey;
    const char* pipl32Res;  // the 32-bit build's resource file
};

const Build kBuilds[] = {
    {"BrantRGB.8bf", "Brantel RGB...", fhost::Mode::RGB, 0x1000, "SOFTWARE\\Morvane\\Brantel\\BrantelRGB",
     ENHANCE_PIPL32_RGB},
    {"BrantGS.8bf", "Brantel GS...", fhost::Mode::Grey, 0x4000, "SOFTWARE\\Morvane\\Brantel\\BrantelGS",
     ENHANCE_PIPL32_GS},
    {"BrantCMY.8bf", "Brantel CMYK...", fhost::Mode::CMYK, 0x0800, "SOFTWARE\\Morvane\\Brantel\\BrantelCMYK",
     ENHANCE_PIPL32_CMY},
};

// The registration resource as the interface's table gives it; `win64` adds the '8664' property.
std::vector<uint8_t> ExpectedPipl(const Build& b, bool win64) {
    std::vector<uint8_t> out;
    auto i16 = [&](int16_t v) { out.push_back(uint8_t(v)); out.push_back(uint8_t(v >> 8)); };
    auto i32 = [&](int32_t v) { for (int k = 0; k < 4; ++k) out.push_back(uint8_t(uint32_t(v) >> (8 * k))); };
    auto text = [&](const char* s) { out.insert(out.end(), s, s + std::strlen(s)); };
    auto property = [&](const char* storedKey, const std::vector<uint8_t>& data) {
        text("MIB8");
        text(storedKey);
        i32(0);
        i32(int32_t(data.size()));
        out.insert(out.end(), data.begin(), data.end());
    };
    // Text data: the bytes, 2 more, rounded up to a multiple of 4, zero-filled.
    auto padded = [](std::vector<uint8_t> d) {
        const size_t n = (d.size() + 2 + 3) / 4 * 4;
        d.resize(n, 0);
        return d;
    };
    auto pstring = [&](const char* s) {
        std::vector<uint8_t> d{uint8_t(std::strlen(s))};
        d.insert(d.end(), s, s + std::strlen(s));
        return padded(d);
    };
    const std::string entry = "PSEntryPoint";
    i16(1);
    i32(0);
    i32(win64 ? 8 : 7);
    property("dnik", {'M', 'F', 'B', '8'});
    property("eman", pstring(b.menuName));
    property("gtac", pstring("Brantel"));
    property("srev", {0x00, 0x00, 0x04, 0x00});
    property("68xw", padded(std::vector<uint8_t>(entry.begin(), entry.end())));
    if (win64) property("4668", padded(std::vector<uint8_t>(entry.begin(), entry.end())));
    property("edom", {uint8_t(b.modeFlags >> 8), uint8_t(b.modeFlags), 0, 0});
    std::vector<uint8_t> fici;
    for (int k = 0; k < 7; ++k) fici.insert(fici.end(), {1, 1, 0, 0});
    property("icif", fici);
    return out;
}

std::vector<uint8_t> ModulePipl(const std::string& path) {
    std::vector<uint8_t> out;
    HMODULE m = LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!m) return out;
    HRSRC r = FindResourceExA(m, "PIPL", MAKEINTRESOURCEA(16000), MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
    if (r) {
        const DWORD size = SizeofResource(m, r);
        const uint8_t* data = static_cast<const uint8_t*>(LockResource(LoadResource(m, r)));
        if (data) out.assign(data, data + size);
    }
    FreeLibrary(m);
    return out;
}

// The data of the first resource of type "PIPL", id 16000, language 1033 in a .res file.
std::vector<uint8_t> ResFilePipl(const std::string& path, std::string& why) {
    std::ifstream f(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    size_t pos = 0;
    while (pos + 8 <= bytes.size()) {
        uint32_t dataSize, headerSize;
        std::memcpy(&dataSize, &bytes[pos], 4);
        std::memcpy(&headerSize, &bytes[pos + 4], 4);
        if (headerSize < 16 || pos + headerSize + dataSize > bytes.size()) break;
        const uint8_t* h = &bytes[pos + 8];
        const bool type = std::memcmp(h, "P\0I\0P\0L\0\0\0", 10) == 0;
        const bool name = h[10] == 0xFF && h[11] == 0xFF && (h[12] | h[13] << 8) == 16000;
        uint16_t lang;
        std::memcpy(&lang, &bytes[pos + headerSize - 10], 2);
        if (type && name && lang == 1033)
            return std::vector<uint8_t>(bytes.begin() + long(pos + headerSize),
                                        bytes.begin() + long(pos + headerSize + dataSize));
        pos += (headerSize + dataSize + 3) / 4 * 4;
    }
    why = "no PIPL 16000 in " + path + " (" + std::to_string(bytes.size()) + " bytes)";
    return {};
}

void SetRegistry(const Build& b, const std::vector<std::pair<const char*, DWORD>>& values) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, b.registryKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    for (const auto& v : values)
        RegSetValueExA(key, v.first, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v.second), sizeof(DWORD));
    RegCloseKey(key);
}

// The message boxes the module shows on this thread while it lives, answered with OK as they
// open (text and caption kept).
class AnsweredBoxes {
public:
    AnsweredBoxes() : hook_(SetWindowsHookExA(WH_CBT, Opened, nullptr, GetCurrentThreadId())) { boxes_ = &shown; }
    ~AnsweredBoxes() {
        UnhookWindowsHookEx(hook_);
        boxes_ = nullptr;
    }
    std::vector<std::pair<std::string, std::string>> shown;

private:
    static LRESULT CALLBACK Opened(int code, WPARAM wParam, LPARAM lParam) {
        HWND window = reinterpret_cast<HWND>(wParam);
        char cls[16] = "";
        if (code == HCBT_ACTIVATE && GetClassNameA(window, cls, sizeof cls) && std::strcmp(cls, "#32770") == 0 &&
            GetDlgItem(window, 0xFFFF))
            SetTimer(window, 1, 0, Answer);  // its text is set once its own loop runs
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
    static void CALLBACK Answer(HWND window, UINT, UINT_PTR id, DWORD) {
        KillTimer(window, id);
        char text[1024] = "", caption[256] = "";
        for (HWND child = FindWindowExA(window, nullptr, "Static", nullptr); child;
             child = FindWindowExA(window, child, "Static", nullptr))
            if (GetDlgCtrlID(child) == 0xFFFF && GetWindowTextA(child, text, sizeof text) > 0) break;
        GetWindowTextA(window, caption, sizeof caption);
        if (boxes_) boxes_->emplace_back(text, caption);
        PostMessageA(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    }
    HHOOK hook_;
    static std::vector<std::pair<std::string, std::string>>* boxes_;
};
std::vector<std::pair<std::string, std::string>>* AnsweredBoxes::boxes_ = nullptr;

class ModuleTest : public testing::TestWithParam<int> {
protected:
    const Build& B() const { return kBuilds[GetParam()]; }
    void SetUp() override {
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, B().registryKey);
        std::string error;
        module_ = fhost::PluginModule::Load(BinPath(B().module), error);
        ASSERT_TRUE(module_) << error;
        ASSERT_EQ(module_->filters().size(), 1u);
        filter_ = &module_->filters()[0];
    }
    void TearDown() override { RegDeleteKeyA(HKEY_LOCAL_MACHINE, B().registryKey); }

    fhost::Image Sample(int w, int h) const { return fhost::GenerateSample(w, h, B().mode); }
    fhost::RunResult Run(fhost::Image& img, bool advance = true) {
        fhost::RunOptions o;
        o.advanceState = advance;
        return fhost::RunFilter(*module_, *filter_, img, o);
    }

    std::unique_ptr<fhost::PluginModule> module_;
    fhost::FilterInfo* filter_ = nullptr;
};

std::string BuildName(const testing::TestParamInfo<int>& info) {
    static const char* names[] = {"RGB", "GS", "CMY"};
    return names[info.param];
}

}  // namespace

TEST_P(ModuleTest, RegistrationResourceIsByteExact) {
    const std::vector<uint8_t> x64 = ModulePipl(BinPath(B().module));
    EXPECT_EQ(x64, ExpectedPipl(B(), true));
    pluginapi::PiplInfo info;
    std::string error;
    ASSERT_TRUE(pluginapi::ParsePipl(x64.data(), x64.size(), info, &error)) << error;
    EXPECT_EQ(info.properties.size(), 8u);
    EXPECT_EQ(info.Kind(), "8BFM");
    EXPECT_EQ(info.Name(), B().menuName);
    EXPECT_EQ(info.Category(), "Brantel");
    EXPECT_EQ(info.EntryPoint(true), "PSEntryPoint");
    EXPECT_EQ(info.EntryPoint(false), "PSEntryPoint");
    EXPECT_EQ(info.ModeFlags(), B().modeFlags);

    // The 32-bit build's resource keeps the table exactly: seven properties, no '8664'.
    std::string why;
    const std::vector<uint8_t> x86 = ResFilePipl(B().pipl32Res, why);
    ASSERT_FALSE(x86.empty()) << why;
    EXPECT_EQ(x86, ExpectedPipl(B(), false));
}

TEST_P(ModuleTest, HostListsTheFilterUnderBrantel) {
    EXPECT_EQ(filter_->category, "Brantel");
    EXPECT_EQ(filter_->name, B().menuName);
    EXPECT_EQ(filter_->entryName, "PSEntryPoint");
    EXPECT_TRUE(filter_->fromPipl);
    EXPECT_EQ(filter_->resourceId, 16000);
    EXPECT_NE(filter_->entry, nullptr);

    auto r = fhost_test::RunProcess("\"" + BinPath("fhost.exe") + "\" list \"" + BinPath(B().module) + "\"");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find(std::string("Brantel\t") + B().menuName), std::string::npos) << r.output;
}

TEST_P(ModuleTest, HeadlessRunCorrectsToneBandedAndWholeAlike) {
    // 700 x 500 reaches the banding threshold in every build.
    const fhost::Image src = Sample(700, 500);
    fhost::Image banded = src, whole = src;
    const fhost::RunResult rb = Run(banded, true);
    ASSERT_EQ(rb.result, 0) << rb.hostError;
    EXPECT_GT(rb.advanceCalls, 8) << "bands of 64 rows through advanceState";
    const fhost::RunResult rw = Run(whole, false);
    ASSERT_EQ(rw.result, 0) << rw.hostError;
    EXPECT_EQ(rw.advanceCalls, 0);
    EXPECT_NE(banded.pixels, src.pixels);
    EXPECT_EQ(banded.pixels, whole.pixels);
    EXPECT_GT(rb.progressCalls, 0);

    // Inside a filter rectangle only.
    fhost::Image part = src;
    fhost::RunOptions o;
    o.haveRect = true;
    o.rect[0] = 100; o.rect[1] = 50; o.rect[2] = 600; o.rect[3] = 450;
    ASSERT_EQ(fhost::RunFilter(*module_, *filter_, part, o).result, 0);
    for (int y = 0; y < src.height; ++y) {
        const bool rowInside = y >= 50 && y < 450;
        const size_t bpp = size_t(src.planes());
        if (!rowInside) {
            ASSERT_EQ(std::memcmp(part.row(y), src.row(y), src.rowBytes()), 0) << y;
        } else {
            ASSERT_EQ(std::memcmp(part.row(y), src.row(y), 100 * bpp), 0) << y;
            ASSERT_EQ(std::memcmp(part.row(y) + 600 * bpp, src.row(y) + 600 * bpp, 100 * bpp), 0) << y;
        }
    }
}

// Through `fhost run --mask`: the filter leaves autoMask set, so the host keeps the correction to
// the selection: the run with a soft mask made from the picture gives the unmasked run's pixels
// blended with the original by the mask value, and nothing changes where the mask is 0, through
// every kind of output and with one thread and eight; with --rect beside the mask, nothing changes
// outside the rectangle either. In RGB (whose rows go into a Netpbm output as the filter writes
// them) and CMYK (which the host keeps in memory) also on a picture large enough that the host keeps
// the correction to the selection in bands of rows on its threads.
TEST_P(ModuleTest, ASelectionThroughTheHostKeepsTheCorrectionToIt) {
    const fhost::Image src = Sample(160, 120);
    std::vector<fhost_test::SelectionCase> cases = {fhost_test::AsItIs(src), fhost_test::WithARect(src)};
    if (B().mode != fhost::Mode::Grey) cases.push_back(fhost_test::InBands(src));
    for (const fhost_test::SelectionCase& c : cases)
        EXPECT_TRUE(fhost_test::KeepsToASoftSelection(fhost_test::TempDir("enhmask"),
                                                      "run " + fhost_test::Quote(BinPath(B().module)) + " --fresh", c))
            << c.what;
}

TEST_P(ModuleTest, WrongModeAndSmallAreaAreRefused) {
    const fhost::Mode other = B().mode == fhost::Mode::RGB ? fhost::Mode::Grey : fhost::Mode::RGB;
    fhost::Image img = fhost::GenerateSample(120, 80, other);
    const fhost::Image before = img;
    const fhost::RunResult r = Run(img);
    EXPECT_EQ(r.result, -30101);
    EXPECT_EQ(img.pixels, before.pixels);
    EXPECT_NE(fhost::DescribeResult(r.result).find("image mode"), std::string::npos);

    // 15 pixels wide: a box says how large an area the filter needs, the run ends with a positive
    // code (the user was told) and the image is unchanged.
    const std::string caption = std::string(B().menuName).substr(0, std::strlen(B().menuName) - 3);
    for (auto [w, h] : {std::pair{15, 400}, std::pair{1, 1}}) {
        AnsweredBoxes boxes;
        fhost::Image small = Sample(w, h);
        const fhost::Image smallBefore = small;
        const fhost::RunResult refused = Run(small);
        EXPECT_EQ(refused.result, 16) << w << "x" << h;
        EXPECT_EQ(small.pixels, smallBefore.pixels);
        ASSERT_EQ(boxes.shown.size(), 1u) << w << "x" << h;
        EXPECT_EQ(boxes.shown[0].first, "The filter area is " + std::to_string(w) + " x " + std::to_string(h) +
                                            " pixels: " + caption +
                                            " needs an area of at least 16 x 16 pixels. Select a larger area.");
        EXPECT_EQ(boxes.shown[0].second, caption);
        EXPECT_EQ(fhost::DescribeResult(refused.result).find("done"), std::string::npos);
    }
    AnsweredBoxes none;
    fhost::Image square = Sample(16, 16);
    EXPECT_EQ(Run(square).result, 0);
    EXPECT_TRUE(none.shown.empty());

    // The command line says why: the host reads the modes from the registration and does not call
    // the filter in another one.
    std::string dir = fhost_test::TempDir("enhmode"), error;
    ASSERT_TRUE(fhost::SaveImageFile(dir + "\\in.png", before, error)) << error;
    const char* modeArg = other == fhost::Mode::Grey ? "grey" : "rgb";
    auto p = fhost_test::RunProcess("\"" + BinPath("fhost.exe") + "\" run \"" + BinPath(B().module) + "\" --in \"" +
                                    dir + "\\in.png\" --out \"" + dir + "\\out.png\" --mode " + modeArg);
    EXPECT_EQ(p.exitCode, 2) << p.output;
    EXPECT_NE(p.output.find(std::string("does not work in ") + modeArg + " mode"), std::string::npos) << p.output;
}

TEST_P(ModuleTest, HintChoicesComeFromTheBuildsRegistryKey) {
    const fhost::Image src = Sample(200, 150);
    // Fresh prefix: the initial choices correct the tone.
    fhost::Image fresh = src;
    ASSERT_EQ(Run(fresh).result, 0);
    EXPECT_NE(fresh.pixels, src.pixels);

    // Every choice "Off" in the registry: nothing changes.
    SetRegistry(B(), {{"Contrast", 1}, {"Brightness", 1}, {"Sharpness", 1}, {"Saturation", 1}, {"Noise", 1}});
    fhost::Image off = src;
    ASSERT_EQ(Run(off).result, 0);
    EXPECT_EQ(off.pixels, src.pixels);

    // Out-of-list values fall back to the initial choices: the same result as a fresh prefix.
    SetRegistry(B(), {{"Contrast", 40}, {"Brightness", 0}, {"Sharpness", 9}, {"Saturation", 0xFFFF}, {"Noise", 77}});
    fhost::Image bad = src;
    ASSERT_EQ(Run(bad).result, 0);
    EXPECT_EQ(bad.pixels, fresh.pixels);
}

INSTANTIATE_TEST_SUITE_P(Builds, ModuleTest, testing::Values(0, 1, 2), BuildName);

TEST_P(ModuleTest, CommandLineRunsOnAnImageFileOfTheBuildsMode) {
    static const char* modeArgs[] = {"rgb", "grey", "cmyk"};
    const std::string dir = fhost_test::TempDir(std::string("enhcli") + modeArgs[GetParam()]);
    std::string error;
    const fhost::Image src = Sample(640, 480);
    ASSERT_TRUE(fhost::SaveImageFile(dir + "\\in.pam", src, error)) << error;
    const std::string run = "\"" + BinPath("fhost.exe") + "\" run \"" + BinPath(B().module) + "\" --mode " +
                            modeArgs[GetParam()] + " --in \"" + dir + "\\in.pam\" --out ";
    auto banded = fhost_test::RunProcess(run + "\"" + dir + "\\banded.pam\"");
    ASSERT_EQ(banded.exitCode, 0) << banded.output;
    auto whole = fhost_test::RunProcess(run + "\"" + dir + "\\whole.pam\" --no-advance-state");
    ASSERT_EQ(whole.exitCode, 0) << whole.output;
    fhost::Image a, b;
    ASSERT_TRUE(fhost::LoadImageFile(dir + "\\banded.pam", B().mode, a, error)) << error;
    ASSERT_TRUE(fhost::LoadImageFile(dir + "\\whole.pam", B().mode, b, error)) << error;
    EXPECT_EQ(a.mode, B().mode);
    EXPECT_EQ(a.pixels, b.pixels);
    EXPECT_NE(a.pixels, src.pixels);
}
