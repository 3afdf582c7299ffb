// A module's life at its edges: the libraries it links, read from its bytes and named when one is
// missing, and its unload at the end of a run while a thread of the filter is still running.
#include "host.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace fhost;
using fhost_test::BinPath;
using fhost_test::RunProcess;
using fhost_test::Fhost;
using fhost_test::Quote;
using fhost_test::Unix;

namespace {

std::string Lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool Has(const std::vector<std::string>& names, const std::string& name) {
    return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return Lower(n) == Lower(name); });
}

// Bytes that end where memory a read may not touch begins: a parser that reads past them faults.
class EdgeBuffer {
public:
    explicit EdgeBuffer(size_t size) : size_(size) {
        const size_t page = 4096, span = (size + page - 1) / page * page;
        base_ = static_cast<uint8_t*>(VirtualAlloc(nullptr, span + page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        DWORD old;
        if (base_) VirtualProtect(base_ + span, page, PAGE_NOACCESS, &old);
        data_ = base_ ? base_ + span - size : nullptr;
    }
    ~EdgeBuffer() {
        if (base_) VirtualFree(base_, 0, MEM_RELEASE);
    }
    uint8_t* data() { return data_; }
    size_t size() const { return size_; }

private:
    uint8_t* base_ = nullptr;
    uint8_t* data_ = nullptr;
    size_t size_;
};

std::vector<unsigned char> FileBytes(const std::string& path) {
    std::vector<unsigned char> bytes;
    std::string error;
    EXPECT_TRUE(ReadFileBytes(path, bytes, 256 << 20, error)) << error;
    return bytes;
}

// Where `text` (and its ending zero) is in `bytes`, every place.
std::vector<size_t> Places(const std::vector<unsigned char>& bytes, const std::string& text) {
    std::vector<size_t> at;
    const size_t n = text.size() + 1;
    for (size_t i = 0; i + n <= bytes.size(); ++i)
        if (std::memcmp(bytes.data() + i, text.c_str(), n) == 0) at.push_back(i);
    return at;
}

// The milliseconds FHOST_TIMING gives a phase of the process ("fhost: timing: NAME   12.3 ms"); -1
// when it gives none.
double PhaseMilliseconds(const std::string& said, const std::string& phase) {
    const std::string key = "fhost: timing: " + phase + " ";
    const size_t at = said.find(key);
    return at == std::string::npos ? -1 : std::strtod(said.c_str() + at + key.size(), nullptr);
}

// Runs fhost with FHOST_TESTPLUGIN (and FHOST_TIMING) set for it.
fhost_test::ProcessResult RunSteered(const char* steer, const std::string& args) {
    SetEnvironmentVariableA("FHOST_TESTPLUGIN", steer);
    SetEnvironmentVariableA("FHOST_TIMING", "1");
    auto r = RunProcess(Fhost(args));
    SetEnvironmentVariableA("FHOST_TESTPLUGIN", nullptr);
    SetEnvironmentVariableA("FHOST_TIMING", nullptr);
    r.output = Unix(r.output);
    return r;
}

}  // namespace

// The libraries a module links, read from its file: the suite's own among them where it links one,
// and no byte read beyond a file cut short or a damaged one, whatever its headers and import records
// say.
TEST(Module, ReadsTheLibrariesAModuleLinksFromItsBytes) {
    std::vector<std::string> names;
    const auto mx = FileBytes(BinPath("NUX3QX_MX.8bf"));
    ASSERT_TRUE(ImportedLibraries(mx.data(), mx.size(), names));
    EXPECT_TRUE(Has(names, "NUX3QXHUB.dll"));
    EXPECT_TRUE(Has(names, "KERNEL32.dll"));
    const auto invert = FileBytes(BinPath("TestInvert.8bf"));
    ASSERT_TRUE(ImportedLibraries(invert.data(), invert.size(), names));
    EXPECT_TRUE(Has(names, "KERNEL32.dll"));
    EXPECT_FALSE(Has(names, "NUX3QXHUB.dll"));
    std::vector<std::string> whole = names;

    // Cut short: at every length through the headers and around each name, and every 61st byte
    // between; the names read are the whole file's first ones, or none.
    size_t lastName = 0;
    for (const std::string& name : whole)
        for (size_t at : Places(invert, name)) lastName = std::max(lastName, at + name.size() + 1);
    ASSERT_GT(lastName, 0u);
    for (size_t length = 0; length <= std::min(invert.size(), lastName + 64); length += length < 2048 || length + 4096 > lastName ? 1 : 61) {
        EdgeBuffer cut(length);
        ASSERT_TRUE(cut.data() || length == 0);
        if (length) std::memcpy(cut.data(), invert.data(), length);
        if (ImportedLibraries(cut.data(), length, names)) {
            ASSERT_LE(names.size(), whole.size()) << length;
            EXPECT_TRUE(std::equal(names.begin(), names.end(), whole.begin())) << length;
        }
    }

    // Damaged: each byte of the headers, and of the last 2 KB up to the last name, set to each of
    // three values in turn.
    EdgeBuffer damaged(invert.size());
    std::memcpy(damaged.data(), invert.data(), invert.size());
    auto damage = [&](size_t at) {
        for (uint8_t value : {uint8_t(0x00), uint8_t(0x7F), uint8_t(0xFF)}) {
            damaged.data()[at] = value;
            ImportedLibraries(damaged.data(), damaged.size(), names);  // any answer, no fault
            for (const std::string& n : names) EXPECT_LT(n.size(), 261u);
        }
        damaged.data()[at] = invert[at];
    };
    for (size_t at = 0; at < std::min<size_t>(invert.size(), 1024); ++at) damage(at);
    for (size_t at = lastName > 2048 ? lastName - 2048 : 0; at < lastName; ++at) damage(at);
}

// A module whose library is not to be found names it: the library NUX3QX_MX links is not beside a
// copy of it (the loader looks beside the module, in the system's folders, the current folder and
// PATH, not beside fhost), or is there but needs one that is nowhere.
TEST(Module, AMissingLibraryIsNamed) {
    const std::string dir = fhost_test::TempDir("missing-library");
    const std::string mx = dir + "\\NUX3QX_MX.8bf";
    ASSERT_TRUE(CopyFileA(BinPath("NUX3QX_MX.8bf").c_str(), mx.c_str(), FALSE)) << "NUX3QX_MX.8bf is not built";
    char was[MAX_PATH];
    ASSERT_TRUE(GetCurrentDirectoryA(MAX_PATH, was));
    ASSERT_TRUE(SetCurrentDirectoryA(dir.c_str()));
    auto list = RunProcess(Fhost("list " + Quote(mx)));
    auto run = RunProcess(Fhost("run " + Quote(mx) + " --size 16x16 --out " + Quote(dir + "\\o.png")));

    // The library beside it, with the name of one it links changed to one that is nowhere.
    auto hub = FileBytes(BinPath("NUX3QXHUB.dll"));
    std::vector<std::string> names;
    ASSERT_TRUE(ImportedLibraries(hub.data(), hub.size(), names));
    ASSERT_FALSE(names.empty());
    const std::string gone = std::string(names[0].size() - 4, 'Q') + ".dll";
    for (size_t at : Places(hub, names[0])) std::memcpy(hub.data() + at, gone.c_str(), gone.size());
    std::string error;
    ASSERT_TRUE(WriteFileAtomically(dir + "\\NUX3QXHUB.dll", hub.data(), hub.size(), error)) << error;
    auto deeper = RunProcess(Fhost("list " + Quote(mx)));
    SetCurrentDirectoryA(was);

    const std::string words = "NUX3QX_MX.8bf needs NUX3QXHUB.dll, which was not found beside it (in " + dir +
                              ") or on the system";
    EXPECT_EQ(list.exitCode, 2);
    EXPECT_NE(list.output.find("fhost: " + words), std::string::npos) << list.output;
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.output.find(words), std::string::npos) << run.output;
    EXPECT_EQ(GetFileAttributesA((dir + "\\o.png").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(deeper.exitCode, 2);
    EXPECT_NE(deeper.output.find("NUX3QX_MX.8bf needs NUX3QXHUB.dll, which needs " + gone + ", which was not found"),
              std::string::npos)
        << deeper.output;
}

// A thread the filter leaves running after its finish selector, in the module's code: fhost waits
// for it a while (by the clock: at most kThreadWaitSeconds) before it unloads the module, and when
// it is still there leaves the module loaded, so that the thread never runs code that is gone; it
// ends with the process. Either way the output and the parameters are written, the exit status is
// 0, and a thread still running is said.
TEST(Module, AThreadTheFilterLeavesRunningNeverOutlivesItsCode) {
    const std::string dir = fhost_test::TempDir("linger");
    std::string error;
    const Image in = GenerateSample(40, 30, Mode::RGB);
    ASSERT_TRUE(SaveImageFile(dir + "\\in.png", in, error)) << error;
    const struct {
        const char* steer;
        bool stays;  // still running when the wait is over
    } cases[] = {{"linger=400", false}, {"linger", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.steer);
        const std::string out = dir + "\\" + (c.stays ? "stays" : "leaves") + ".png";
        DeleteFileA((dir + "\\fhost-TestInvert-0.params").c_str());
        auto r = RunSteered(c.steer, "run " + Quote(BinPath("TestInvert.8bf")) + " --in " + Quote(dir + "\\in.png") +
                                         " --out " + Quote(out));
        EXPECT_EQ(r.exitCode, 0) << r.output;
        // A thread that ran on into code that is gone faults; under Wine the process may still end
        // with the run's status, after the system's report of the fault.
        EXPECT_EQ(r.output.find("Unhandled"), std::string::npos) << r.output;
        Image result;
        ASSERT_TRUE(LoadImageFile(out, Mode::RGB, result, error)) << error;
        ASSERT_EQ(result.pixels.size(), in.pixels.size());
        for (size_t i = 0; i < in.pixels.size(); ++i) ASSERT_EQ(result.pixels[i], 255 - in.pixels[i]) << i;
        EXPECT_NE(GetFileAttributesA((dir + "\\fhost-TestInvert-0.params").c_str()), INVALID_FILE_ATTRIBUTES);
        const bool said = r.output.find("fhost: note: the output is written; a thread of the filter was still running") !=
                          std::string::npos;
        EXPECT_EQ(said, c.stays) << r.output;
        // From the parameters saved to the end of the process: the wait and no more, with room for a
        // loaded machine.
        const double unload = PhaseMilliseconds(r.output, "unload module"),
                     release = PhaseMilliseconds(r.output, "release");
        EXPECT_GE(unload, 0) << r.output;
        EXPECT_GE(release, 0) << r.output;
        EXPECT_LT(unload + release, kThreadWaitSeconds * 1000 + 8000) << r.output;
    }
    // bench says it too, after its line.
    auto bench = RunSteered("linger", "bench " + Quote(BinPath("TestInvert.8bf")) + " --size 64x48 --repeat 2");
    EXPECT_EQ(bench.exitCode, 0) << bench.output;
    EXPECT_EQ(bench.output.find("Unhandled"), std::string::npos) << bench.output;
    EXPECT_NE(bench.output.find("| runs 2 |"), std::string::npos) << bench.output;
    EXPECT_NE(bench.output.find("fhost: note: a thread of the filter was still running at the end; it ends with fhost"),
              std::string::npos)
        << bench.output;
}
