// The fhost command line: listing, running, timing and its errors.
#include "host.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <windows.h>

using namespace fhost;
using fhost_test::BinPath;
using fhost_test::RunProcess;

namespace {

std::string Fhost(const std::string& args) { return "\"" + BinPath("fhost.exe") + "\" " + args; }
std::string Quote(const std::string& s) { return "\"" + s + "\""; }

}  // namespace

TEST(Cli, ListsTheFiltersOfAModule) {
    auto r = RunProcess(Fhost("list " + Quote(BinPath("TestInvertNumbered.8bf"))));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("0\tHost Tests\tInvert Numbered...\tENTRYPOINT1"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("1\tHost Tests\tInvert RGB Only...\tENTRYPOINT2"), std::string::npos) << r.output;
}

TEST(Cli, RunsAFilterOnAFileAndKeepsItsParameters) {
    std::string dir = fhost_test::TempDir("cli"), error;
    Image in = GenerateSample(30, 20, Mode::RGB);
    ASSERT_TRUE(SaveImageFile(dir + "\\in.png", in, error));
    auto r = RunProcess(Fhost("run " + Quote(BinPath("TestInvert.8bf")) + " --in " + Quote(dir + "\\in.png") +
                              " --out " + Quote(dir + "\\out.png") + " --no-advance-state"));
    ASSERT_EQ(r.exitCode, 0) << r.output;
    Image out;
    ASSERT_TRUE(LoadImageFile(dir + "\\out.png", Mode::RGB, out, error)) << error;
    for (size_t i = 0; i < in.pixels.size(); ++i) ASSERT_EQ(out.pixels[i], 255 - in.pixels[i]);
    EXPECT_NE(GetFileAttributesA((dir + "\\fhost-TestInvert-0.params").c_str()), INVALID_FILE_ATTRIBUTES);

    // The built-in sample when no input is given, CMYK kept exactly in a PAM file.
    r = RunProcess(Fhost("run " + Quote(BinPath("TestInvert.8bf")) + " --mode cmyk --out " + Quote(dir + "\\s.pam")));
    ASSERT_EQ(r.exitCode, 0) << r.output;
    ASSERT_TRUE(LoadImageFile(dir + "\\s.pam", Mode::CMYK, out, error)) << error;
    Image sample = GenerateSample(640, 480, Mode::CMYK);
    ASSERT_EQ(out.pixels.size(), sample.pixels.size());
    for (size_t i = 0; i < out.pixels.size(); ++i) ASSERT_EQ(out.pixels[i], 255 - sample.pixels[i]);
}

TEST(Cli, BenchPrintsOneTimingLine) {
    auto r = RunProcess(Fhost("bench " + Quote(BinPath("TestInvert.8bf")) + " --size 300x200 --repeat 3"));
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("300x200 rgb | runs 3 | median "), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(" MP/s"), std::string::npos) << r.output;
}

// Bad input: one line on stderr, the right exit status, and no output file.
TEST(Cli, RefusesBadInputWithOneClearLine) {
    std::string dir = fhost_test::TempDir("clibad"), error;
    ASSERT_TRUE(WriteFileAtomically(dir + "\\junk.png", "garbage", 7, error));
    std::string mod = Quote(BinPath("TestInvert.8bf"));
    struct Case { std::string args; int status; const char* says; };
    const Case cases[] = {
        {"", 2, "no command"},
        {"frobnicate x", 2, "unknown command"},
        {"list " + Quote(dir + "\\none.8bf"), 2, "no such module"},
        {"list " + Quote(BinPath("fhost.exe")), 2, "registers no filter"},
        {"run " + mod + " --in " + Quote(dir + "\\missing.png") + " --out " + Quote(dir + "\\o.png"), 2, "cannot open"},
        {"run " + mod + " --in " + Quote(dir + "\\junk.png") + " --out " + Quote(dir + "\\o.png"), 2, "not a readable image"},
        {"run " + mod + " --filter Nope --out " + Quote(dir + "\\o.png"), 2, "no filter 'Nope'"},
        {"run " + mod + " --mode lab --out " + Quote(dir + "\\o.png"), 2, "unknown mode"},
        {"run " + mod + " --rect 1,2,3 --out " + Quote(dir + "\\o.png"), 2, "--rect needs"},
        {"run " + mod + " --bogus", 2, "unknown option"},
        {"run " + mod, 2, "needs --out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        auto r = RunProcess(Fhost(c.args));
        EXPECT_EQ(r.exitCode, c.status) << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find('\n'), r.output.size() - 1) << "one line: " << r.output;
    }
    EXPECT_EQ(GetFileAttributesA((dir + "\\o.png").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(Cli, AFilterErrorIsExplainedAndGivesStatusOne) {
    std::string dir = fhost_test::TempDir("clierr");
    SetEnvironmentVariableA("FHOST_TESTPLUGIN", "result=-30101@3");
    auto r = RunProcess(Fhost("run " + Quote(BinPath("TestInvert.8bf")) + " --out " + Quote(dir + "\\o.png")));
    SetEnvironmentVariableA("FHOST_TESTPLUGIN", nullptr);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.output.find("does not work in this image mode (-30101)"), std::string::npos) << r.output;
    EXPECT_EQ(GetFileAttributesA((dir + "\\o.png").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(Cli, HelpDocumentsEveryCommand) {
    auto r = RunProcess(Fhost("--help"));
    EXPECT_EQ(r.exitCode, 0);
    for (const char* word : {"fhost list MODULE", "fhost run MODULE", "fhost bench MODULE", "--mask", "--mode",
                             "--rect", "--dialog", "--about", "--fresh", "--no-advance-state", "--repeat"})
        EXPECT_NE(r.output.find(word), std::string::npos) << word;
}
