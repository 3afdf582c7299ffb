// The fhost command line: listing, running, timing and its errors.
#include "host.h"
#include "small_images.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <io.h>

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

using namespace fhost;
using fhost_test::BinPath;
using fhost_test::RunProcess;
using fhost_test::Fhost;
using fhost_test::Quote;
using fhost_test::Unix;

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
    EXPECT_EQ(r.output, "") << "no progress bar where standard error is no console";

    // The built-in sample when no input is given, CMYK kept exactly in a PAM file.
    r = RunProcess(Fhost("run " + Quote(BinPath("TestInvert.8bf")) + " --mode cmyk --out " + Quote(dir + "\\s.pam")));
    ASSERT_EQ(r.exitCode, 0) << r.output;
    ASSERT_TRUE(LoadImageFile(dir + "\\s.pam", Mode::CMYK, out, error)) << error;
    Image sample = GenerateSample(640, 480, Mode::CMYK);
    ASSERT_EQ(out.pixels.size(), sample.pixels.size());
    for (size_t i = 0; i < out.pixels.size(); ++i) ASSERT_EQ(out.pixels[i], 255 - sample.pixels[i]);
}

// Raw files (PPM, PGM, PAM) are read through a mapping of the file, which then stands for the
// pixels before the run: inData shows them even where outData has changed them (the filter writes
// each row into the next one down, reading the row above across its bands), also when the result
// replaces the very file that was read; the result goes straight into the output file, mapped. A
// grey picture stored as colour is read as grey and written back as the colour file it was.
TEST(Cli, RawFilesShowThePixelsBeforeTheRunAndCanBeRewrittenInPlace) {
    std::string dir = fhost_test::TempDir("cliraw"), error;
    struct Case { const char* file; Mode mode; bool greyContent; };
    const Case cases[] = {{"pic.ppm", Mode::RGB, false}, {"pic.pgm", Mode::Grey, false}, {"pic.pam", Mode::RGB, false},
                          {"grey.ppm", Mode::RGB, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const Image in = c.greyContent ? ConvertImage(GenerateSample(23, 150, Mode::Grey), Mode::RGB)
                                       : GenerateSample(23, 150, c.mode);
        const std::string path = dir + "\\" + c.file;
        ASSERT_TRUE(SaveImageFile(path, in, error)) << error;
        SetEnvironmentVariableA("FHOST_TESTPLUGIN", "shift");
        auto r = RunProcess(Fhost("run " + Quote(BinPath("TestInvert.8bf")) + " --in " + Quote(path) + " --out " + Quote(path)));
        SetEnvironmentVariableA("FHOST_TESTPLUGIN", nullptr);
        ASSERT_EQ(r.exitCode, 0) << r.output;
        Image out;
        ASSERT_TRUE(LoadImageFileAsIs(path, out, error)) << error;
        ASSERT_EQ(out.mode, c.mode);
        ASSERT_EQ(out.pixels.size(), in.pixels.size());
        EXPECT_EQ(std::memcmp(out.row(0), in.row(0), in.rowBytes()), 0);
        for (int y = 1; y < in.height; ++y)
            ASSERT_EQ(std::memcmp(out.row(y), in.row(y - 1), in.rowBytes()), 0) << "row " << y;
    }
}

// A run that fails leaves the file it would have replaced as it was, and nothing beside it: also
// when the result was going straight into a raw file (the filter has written every pixel there and
// fails at its last selector).
TEST(Cli, AFailedRunLeavesTheOutputAsItWas) {
    std::string dir = fhost_test::TempDir("clifail"), error;
    const Image in = GenerateSample(31, 40, Mode::RGB), old = GenerateSample(7, 5, Mode::Grey);
    for (const char* ext : {"ppm", "pam", "png"}) {
        SCOPED_TRACE(ext);
        const std::string input = dir + "\\in." + ext, output = dir + "\\out." + ext;
        ASSERT_TRUE(SaveImageFile(input, in, error)) << error;
        ASSERT_TRUE(SaveImageFile(output, old, error)) << error;
        std::vector<unsigned char> before, after;
        ASSERT_TRUE(ReadFileBytes(output, before, 1 << 20, error)) << error;
        SetEnvironmentVariableA("FHOST_TESTPLUGIN", "result=-30101@5");
        auto r = RunProcess(Fhost("run " + Quote(BinPath("TestInvert.8bf")) + " --in " + Quote(input) + " --out " + Quote(output)));
        SetEnvironmentVariableA("FHOST_TESTPLUGIN", nullptr);
        EXPECT_EQ(r.exitCode, 1) << r.output;
        ASSERT_TRUE(ReadFileBytes(output, after, 1 << 20, error)) << error;
        EXPECT_EQ(after, before);
        WIN32_FIND_DATAA found;
        HANDLE h = FindFirstFileA((output + ".tmp*").c_str(), &found);
        EXPECT_EQ(h, INVALID_HANDLE_VALUE) << "left behind: " << found.cFileName;
        if (h != INVALID_HANDLE_VALUE) FindClose(h);
        // Nor are the parameters of a run that did not complete kept.
        h = FindFirstFileA((dir + "\\fhost-*.params").c_str(), &found);
        EXPECT_EQ(h, INVALID_HANDLE_VALUE) << "written: " << found.cFileName;
        if (h != INVALID_HANDLE_VALUE) FindClose(h);
    }
}

TEST(Cli, BenchPrintsOneTimingLine) {
    auto r = RunProcess(Fhost("bench " + Quote(BinPath("TestInvert.8bf")) + " --size 300x200 --repeat 3"));
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("300x200 rgb | runs 3 | median "), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(" MP/s"), std::string::npos) << r.output;
    r = RunProcess(Fhost("bench " + Quote(BinPath("TestInvert.8bf")) + " --size 300x200 --repeat 1 --threads 3"));
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("300x200 rgb | runs 1 | median "), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("| threads 3"), std::string::npos) << r.output;
}

// A process started on fewer processors than the machine has (the affinity a child inherits) makes
// no more threads than it may run; --threads still says how many.
TEST(Cli, ThreadsFollowTheProcessorsTheProcessMayUse) {
    DWORD_PTR mine = 0, system = 0;
    ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &mine, &system));
    DWORD_PTR two = 0;
    int found = 0;
    for (DWORD_PTR bit = 1; bit && found < 2; bit <<= 1)
        if (mine & bit) two |= bit, ++found;
    if (found < 2 || two == mine) GTEST_SKIP() << "needs more than two processors";
    ASSERT_TRUE(SetProcessAffinityMask(GetCurrentProcess(), two));
    auto r = RunProcess(Fhost("bench " + Quote(BinPath("TestInvert.8bf")) + " --size 300x200 --repeat 1"));
    auto forced = RunProcess(Fhost("bench " + Quote(BinPath("TestInvert.8bf")) + " --size 300x200 --repeat 1 --threads 5"));
    SetProcessAffinityMask(GetCurrentProcess(), mine);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("| threads 2"), std::string::npos) << r.output;
    EXPECT_NE(forced.output.find("| threads 5"), std::string::npos) << forced.output;
}

// Bad input: one line on stderr, the right exit status, and no output file.
// A PNG file is compressed in blocks on every thread: the file's bytes are the same for any number
// of threads, and it reads back as the picture.
TEST(Cli, PngFilesAreTheSameForAnyThreadCount) {
    const std::string dir = fhost_test::TempDir("cli-png-threads");
    std::string error;
    std::vector<std::vector<unsigned char>> files;
    for (const char* threads : {"1", "3", "8"}) {
        const std::string out = dir + "\\t" + threads + ".png";
        auto r = RunProcess(Fhost("run " + Quote(BinPath("TestInvert.8bf")) + " --size 1300x1000 --threads " + threads +
                                  " --out " + Quote(out)));
        ASSERT_EQ(r.exitCode, 0) << r.output;
        files.emplace_back();
        ASSERT_TRUE(ReadFileBytes(out, files.back(), 64 << 20, error)) << error;
        ASSERT_GT(files.back().size(), 1000u);
    }
    EXPECT_TRUE(files[0] == files[1]);
    EXPECT_TRUE(files[0] == files[2]);
    auto r = RunProcess(Fhost("run " + Quote(BinPath("TestInvert.8bf")) + " --size 1300x1000 --out " +
                              Quote(dir + "\\raw.ppm")));
    ASSERT_EQ(r.exitCode, 0) << r.output;
    fhost::Image png, raw;
    ASSERT_TRUE(fhost::LoadImageFile(dir + "\\t3.png", fhost::Mode::RGB, png, error)) << error;
    ASSERT_TRUE(fhost::LoadImageFile(dir + "\\raw.ppm", fhost::Mode::RGB, raw, error)) << error;
    EXPECT_TRUE(png.pixels == raw.pixels);
}

TEST(Cli, RefusesBadInputWithOneClearLine) {
    std::string dir = fhost_test::TempDir("clibad"), error;
    ASSERT_TRUE(WriteFileAtomically(dir + "\\junk.png", "garbage", 7, error));
    ASSERT_TRUE(SaveImageFile(dir + "\\in.png", GenerateSample(30, 20, Mode::RGB), error)) << error;
    ASSERT_TRUE(SaveImageFile(dir + "\\small.pgm", GenerateSample(10, 5, Mode::Grey), error)) << error;
    std::string mod = Quote(BinPath("TestInvert.8bf"));
    struct Case { std::string args; int status; std::string says; };
    const Case cases[] = {
        {"", 2, "no command"},
        {"frobnicate x", 2, "unknown command"},
        {"list " + Quote(dir + "\\none.8bf"), 2, "no such module: " + dir + "\\none.8bf (no such file)"},
        {"run " + Quote(dir) + " --out " + Quote(dir + "\\o.png"), 2, dir + " is a folder, not a module"},
        {"list " + Quote(BinPath("fhost.exe")), 2, "registers no filter"},
        // A missing input or mask, or a folder given as one, says which.
        {"run " + mod + " --in " + Quote(dir + "\\missing.png") + " --out " + Quote(dir + "\\o.png"), 2,
         "cannot open " + dir + "\\missing.png: no such file"},
        {"run " + mod + " --in " + Quote(dir + "\\none\\missing.png") + " --out " + Quote(dir + "\\o.png"), 2,
         "cannot open " + dir + "\\none\\missing.png: no such file"},
        {"run " + mod + " --in " + Quote(dir) + " --out " + Quote(dir + "\\o.png"), 2,
         "cannot open " + dir + ": it is a folder"},
        {"run " + mod + " --mask " + Quote(dir + "\\missing.pgm") + " --out " + Quote(dir + "\\o.png"), 2,
         "cannot open " + dir + "\\missing.pgm: no such file"},
        {"run " + mod + " --mask " + Quote(dir) + " --out " + Quote(dir + "\\o.png"), 2,
         "cannot open " + dir + ": it is a folder"},
        {"run " + mod + " --in " + Quote(dir + "\\junk.png") + " --out " + Quote(dir + "\\o.png"), 2, "not a readable image"},
        // A mask of another size than the image names both sizes.
        {"run " + mod + " --in " + Quote(dir + "\\in.png") + " --mask " + Quote(dir + "\\small.pgm") + " --out " +
             Quote(dir + "\\o.png"),
         2, "fhost: the mask " + dir + "\\small.pgm is 10 x 5 pixels, not the size of the image (30 x 20 pixels)\n"},
        {"bench " + mod + " --size 64x48 --mask " + Quote(dir + "\\small.pgm"), 2,
         "fhost: the mask " + dir + "\\small.pgm is 10 x 5 pixels, not the size of the image (64 x 48 pixels)\n"},
        {"run " + mod + " --filter Nope --out " + Quote(dir + "\\o.png"), 2, "no filter 'Nope'"},
        {"run " + mod + " --mode lab --out " + Quote(dir + "\\o.png"), 2, "unknown mode"},
        {"run " + mod + " --rect 1,2,3 --out " + Quote(dir + "\\o.png"), 2, "--rect needs"},
        {"run " + mod + " --bogus", 2, "unknown option"},
        {"bench " + mod + " --threads 0", 2, "--threads needs a count from 1 to 64"},
        {"bench " + mod + " --threads 65", 2, "--threads needs a count from 1 to 64"},
        {"run " + mod + " --entry 4 --out " + Quote(dir + "\\o.png"), 2, "has no export ENTRYPOINT4"},
        {"run " + mod + " --entry 0 --out " + Quote(dir + "\\o.png"), 2, "--entry needs"},
        {"run " + mod + " --entry 2x --out " + Quote(dir + "\\o.png"), 2, "--entry needs"},
        {"run " + mod + " --entry 2 --filter 0 --out " + Quote(dir + "\\o.png"), 2, "either with --filter or with --entry"},
        {"run " + mod, 2, "needs --out"},
        // The output is checked before the work: a type fhost does not write, a folder not there.
        {"run " + mod + " --out " + Quote(dir + "\\o.jpg"), 2, "use .png, .bmp, .pam, .pgm or .ppm"},
        {"run " + mod + " --out " + Quote(dir + "\\none\\o.png"), 2, "the folder " + dir + "\\none does not exist"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        auto r = RunProcess(Fhost(c.args));
        EXPECT_EQ(r.exitCode, c.status) << r.output;
        EXPECT_NE(Unix(r.output).find(c.says), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find('\n'), r.output.size() - 1) << "one line: " << r.output;
    }
    EXPECT_EQ(GetFileAttributesA((dir + "\\o.png").c_str()), INVALID_FILE_ATTRIBUTES);
    // Nothing was written, not even the parameters a completed run keeps.
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((dir + "\\fhost-*").c_str(), &found);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE) << "written: " << found.cFileName;
    if (h != INVALID_HANDLE_VALUE) FindClose(h);
}

// A picture's transparency goes through a run as a paint program keeps a layer's: the filter
// changes the colours only, and the output file carries the input's alpha where it can (PNG, PAM);
// a kind that cannot hold it says so in one line.
TEST(Cli, TransparencyGoesThroughARunOrIsToldAsDropped) {
    std::string dir = fhost_test::TempDir("clialpha"), error;
    struct Case { Mode mode; const char* out; bool holds; };
    const Case cases[] = {{Mode::RGB, "out.png", true}, {Mode::RGB, "out.pam", true}, {Mode::Grey, "grey.png", true},
                          {Mode::Grey, "grey.pam", true}, {Mode::RGB, "out.ppm", false}, {Mode::RGB, "out.bmp", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        Image in = GenerateSample(21, 70, c.mode);
        for (size_t i = 0; i < 21 * 70; ++i) in.alpha.push_back(uint8_t(i % 7 * 40));
        const std::string input = dir + "\\in.png", output = dir + "\\" + c.out;
        ASSERT_TRUE(SaveImageFile(input, in, error)) << error;
        auto r = RunProcess(Fhost("run " + Quote(BinPath("TestInvert.8bf")) + " --in " + Quote(input) + " --out " + Quote(output)));
        ASSERT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(Unix(r.output), c.holds ? "" : "fhost: note: " + output + " cannot hold transparency; it was dropped\n");
        Image out;
        ASSERT_TRUE(LoadImageFile(output, c.mode, out, error)) << error;
        ASSERT_EQ(out.pixels.size(), in.pixels.size());
        for (size_t i = 0; i < in.pixels.size(); ++i) ASSERT_EQ(out.pixels[i], 255 - in.pixels[i]) << i;
        EXPECT_EQ(out.alpha, c.holds ? in.alpha : std::vector<uint8_t>{});
    }
}

// What became of an input is told in a line of its own (16-bit samples), and input the host
// refuses is one clear line with status 2: a header that claims more pixels than the host reads,
// a JPEG cut short, a hostile JPEG Huffman table.
TEST(Cli, InputNotesAndRefusals) {
    using namespace fhost_test;
    std::string dir = fhost_test::TempDir("clinotes"), error;
    const std::string mod = Quote(BinPath("TestInvert.8bf"));
    const std::string deep = dir + "\\deep.png";
    ASSERT_TRUE(WriteFileAtomically(deep, kRgb16Png, sizeof kRgb16Png, error));
    auto r = RunProcess(Fhost("run " + mod + " --in " + Quote(deep) + " --out " + Quote(dir + "\\deep-out.png")));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(Unix(r.output), "fhost: note: " + deep + " has 16-bit samples; they were reduced to 8 bits\n");

    const std::vector<uint8_t> huge(kHugePng, kHugePng + sizeof kHugePng);
    std::vector<uint8_t> cut(kJpeg16, kJpeg16 + sizeof kJpeg16 * 9 / 10), dht(kJpeg, kJpeg + sizeof kJpeg);
    for (size_t i = 0; i + 1 < dht.size(); ++i)
        if (dht[i] == 0xFF && dht[i + 1] == 0xC4) {
            dht[i + 19] = dht[i + 20] = 0xFF;
            break;
        }
    const std::string pam = "P7\nWIDTH 2\nHEIGHT 1\nDEPTH 3\nMAXVAL 255\nTUPLTYPE YCbCr\nENDHDR\n123456";
    const std::vector<uint8_t> ycbcr(pam.begin(), pam.end());
    struct Case { const char* name; std::vector<uint8_t> file; const char* says; };
    const Case cases[] = {
        {"huge.png", huge, "image size out of range: 30000 x 30000 pixels is more than the host's limit of 268435456 pixels (268 megapixels)"},
        {"cut.jpg", cut, "damaged image (the file ends too early)"},
        {"dht.jpg", dht, "damaged image (Bogus Huffman table definition)"},
        // A PAM whose tuple type names samples of another meaning is not read as grey or RGB.
        {"ycbcr.pam", ycbcr,
         "not a readable image (a PAM of DEPTH 3 and TUPLTYPE YCbCr; the host reads GRAYSCALE, BLACKANDWHITE, RGB and "
         "CMYK tuples, each also with _ALPHA)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + "\\" + c.name;
        ASSERT_TRUE(WriteFileAtomically(path, c.file.data(), c.file.size(), error));
        r = RunProcess(Fhost("run " + mod + " --in " + Quote(path) + " --out " + Quote(dir + "\\o.png")));
        EXPECT_EQ(r.exitCode, 2) << r.output;
        EXPECT_EQ(r.output.find("fhost: " + path + ": "), 0u) << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find('\n'), r.output.size() - 1) << "one line: " << r.output;
    }
    EXPECT_EQ(GetFileAttributesA((dir + "\\o.png").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(Cli, AFilterErrorIsExplainedAndGivesStatusOne) {
    std::string dir = fhost_test::TempDir("clierr");
    const struct {
        const char* steer;
        const char* says;
    } cases[] = {{"result=-30101@3", "does not work in this image mode (-30101)"},
                 {"result=-30900@3", "such as a display for its dialog (-30900)"}};
    for (const auto& c : cases) {
        SetEnvironmentVariableA("FHOST_TESTPLUGIN", c.steer);
        auto r = RunProcess(Fhost("run " + Quote(BinPath("TestInvert.8bf")) + " --out " + Quote(dir + "\\o.png")));
        SetEnvironmentVariableA("FHOST_TESTPLUGIN", nullptr);
        EXPECT_EQ(r.exitCode, 1) << c.steer;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("out of memory"), std::string::npos) << r.output;
        EXPECT_EQ(GetFileAttributesA((dir + "\\o.png").c_str()), INVALID_FILE_ATTRIBUTES);
    }
}

// A fault inside the filter (here a read of address 8, a field of a null pointer) is said as a fault,
// with its code and place, exit status 1, nothing written: in its dialog, in a timer's callback of
// its dialog (which the system catches and goes on from: the dialog then ends as cancelled, and so
// answers the filter), on a thread of its own, in its about box, while it works; never as a cancel,
// and never with the system's crash report (a box that waits for a user).
TEST(Cli, AFaultInsideTheFilterIsSaidAsAFault) {
    std::string dir = fhost_test::TempDir("clifault");
    const std::string fault = "an access violation (exception 0xC0000005) reading address 0x0000000000000008, at "
                              "TestInvert.8bf+0x";
    struct Case {
        const char* steer;
        const char* args;
        std::string says;
    };
    const Case cases[] = {
        {"fault=1", " --dialog", "fhost: the filter failed inside its dialog: " + fault},
        {"fault=dialog", " --dialog", "fhost: the filter failed inside its dialog: " + fault},
        {"fault=timer", " --dialog", "fhost: the filter failed inside its dialog: " + fault},
        {"fault=thread", " --dialog", "fhost: the filter failed inside its dialog: " + fault},
        {"fault=0", " --about", "fhost: the filter failed inside its about box: " + fault},
        {"fault=4", "", "fhost: the filter failed: " + fault},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steer);
        SetEnvironmentVariableA("FHOST_TESTPLUGIN", c.steer);
        const DWORD start = GetTickCount();
        auto r = RunProcess(Fhost("run " + Quote(BinPath("TestInvert.8bf")) + " --size 40x30 --out " +
                                  Quote(dir + "\\o.png") + c.args),
                            [start](unsigned long) { return GetTickCount() - start < 60000; });
        SetEnvironmentVariableA("FHOST_TESTPLUGIN", nullptr);
        EXPECT_EQ(r.exitCode, 1) << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("cancelled"), std::string::npos) << r.output;
        EXPECT_EQ(GetFileAttributesA((dir + "\\o.png").c_str()), INVALID_FILE_ATTRIBUTES);
        EXPECT_EQ(GetFileAttributesA((dir + "\\fhost-TestInvert-0.params").c_str()), INVALID_FILE_ATTRIBUTES);
    }
}

// --entry N calls the export ENTRYPOINTN: one the registration does not list (TestInvert registers
// its PiPL entry only) runs in any mode and keeps its parameters under its number; one it lists is
// that filter, with its modes and its parameters file.
TEST(Cli, EntryCallsTheNumberedExport) {
    std::string dir = fhost_test::TempDir("clientry"), error;
    const Image in = GenerateSample(30, 20, Mode::RGB);
    ASSERT_TRUE(SaveImageFile(dir + "\\in.png", in, error));
    auto r = RunProcess(Fhost("run " + Quote(BinPath("TestInvert.8bf")) + " --entry 2 --in " + Quote(dir + "\\in.png") +
                              " --out " + Quote(dir + "\\out.png")));
    ASSERT_EQ(r.exitCode, 0) << r.output;
    Image out;
    ASSERT_TRUE(LoadImageFile(dir + "\\out.png", Mode::RGB, out, error)) << error;
    for (size_t i = 0; i < in.pixels.size(); ++i) ASSERT_EQ(out.pixels[i], 255 - in.pixels[i]);
    EXPECT_NE(GetFileAttributesA((dir + "\\fhost-TestInvert-entry2.params").c_str()), INVALID_FILE_ATTRIBUTES);

    // ENTRYPOINT2 of TestInvertNumbered is its listed "Invert RGB Only...".
    r = RunProcess(Fhost("run " + Quote(BinPath("TestInvertNumbered.8bf")) + " --entry 2 --mode grey --out " +
                         Quote(dir + "\\g.png")));
    EXPECT_EQ(r.exitCode, 2) << r.output;
    EXPECT_NE(r.output.find("'Invert RGB Only...'"), std::string::npos) << r.output;
    r = RunProcess(Fhost("run " + Quote(BinPath("TestInvertNumbered.8bf")) + " --entry 2 --in " +
                         Quote(dir + "\\in.png") + " --out " + Quote(dir + "\\n.png")));
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(GetFileAttributesA((dir + "\\fhost-TestInvertNumbered-1.params").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(Cli, HelpDocumentsEveryCommand) {
    auto r = RunProcess(Fhost("--help"));
    EXPECT_EQ(r.exitCode, 0);
    for (const char* word : {"fhost list MODULE", "fhost run MODULE", "fhost bench MODULE", "--mask", "--mode",
                             "--rect", "--dialog", "--about", "--fresh", "--no-advance-state", "--repeat", "--threads",
                             "--entry"})
        EXPECT_NE(r.output.find(word), std::string::npos) << word;
}

namespace {

// A CMYK PAM of four known ink pixels, repeated.
Image KnownInks(int width, int height) {
    static const uint8_t inks[4][4] = {{0, 0, 0, 0}, {255, 0, 0, 0}, {12, 34, 56, 78}, {0, 0, 0, 255}};
    Image img;
    MakeImage(width, height, Mode::CMYK, img);
    for (size_t i = 0; i < img.pixels.size(); ++i) img.pixels[i] = inks[(i / 4) % 4][i % 4];
    return img;
}

}  // namespace

// Known answers through `fhost run` in CMYK: the files hold inks, the filter sees them inverted.
TEST(Cli, CmykRunsGiveKnownInks) {
    std::string dir = fhost_test::TempDir("clicmyk"), error;
    const Image in = KnownInks(13, 70);
    ASSERT_TRUE(SaveImageFile(dir + "\\in.pam", in, error)) << error;
    struct Case { const char* steer; const char* extra; std::function<uint8_t(size_t i, uint8_t ink)> expect; };
    const Case cases[] = {
        {"", "", [](size_t, uint8_t ink) { return uint8_t(255 - ink); }},
        {"halve", "", [](size_t, uint8_t ink) { return uint8_t(255 - (255 - ink) / 2); }},
        {"fill=fore", " --fg 0,255,255", [](size_t i, uint8_t) { return uint8_t(i % 4 == 0 ? 255 : 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steer);
        SetEnvironmentVariableA("FHOST_TESTPLUGIN", c.steer);
        auto r = RunProcess(Fhost("run " + Quote(BinPath("TestInvert.8bf")) + " --in " + Quote(dir + "\\in.pam") +
                                  " --out " + Quote(dir + "\\out.pam") + c.extra));
        SetEnvironmentVariableA("FHOST_TESTPLUGIN", nullptr);
        ASSERT_EQ(r.exitCode, 0) << r.output;
        Image out;
        ASSERT_TRUE(LoadImageFileAsIs(dir + "\\out.pam", out, error)) << error;
        ASSERT_EQ(out.mode, Mode::CMYK);
        ASSERT_EQ(out.pixels.size(), in.pixels.size());
        for (size_t i = 0; i < in.pixels.size(); ++i) ASSERT_EQ(out.pixels[i], c.expect(i, in.pixels[i])) << i;
    }
}

// A selection through `fhost run --mask`, as a paint program applies it: a filter that leaves
// autoMask set changes nothing outside the selection (nor outside --rect) and is blended over the
// mask's soft edge; one that applies the mask itself (clearing autoMask) is blended once, not twice;
// one that writes over its input and mask buffers is blended with the pixels and the mask as they
// were. PNG and PGM masks, every mode, the pixels exact in PAM files.
TEST(Cli, ASelectionKeepsTheChangeInsideAndBlendsItsEdge) {
    std::string dir = fhost_test::TempDir("climask"), error;
    const int w = 48, h = 36;
    Image mask;
    ASSERT_TRUE(MakeImage(w, h, Mode::Grey, mask));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {  // an ellipse with an edge 6 pixels soft
            const double dx = (x - 24) / 18.0, dy = (y - 18) / 12.0, d = (1.0 - std::sqrt(dx * dx + dy * dy)) * 12.0 / 6.0;
            mask.row(y)[x] = uint8_t(std::lround(255 * std::max(0.0, std::min(1.0, d))));
        }
    ASSERT_TRUE(SaveImageFile(dir + "\\sel.png", mask, error)) << error;
    ASSERT_TRUE(SaveImageFile(dir + "\\sel.pgm", mask, error)) << error;
    struct Case { Mode mode; const char* steer; const char* maskFile; bool rect; };
    const Case cases[] = {
        {Mode::Grey, "automask", "sel.png", false},
        {Mode::RGB, "automask", "sel.pgm", false},
        {Mode::CMYK, "automask", "sel.png", false},
        {Mode::RGB, "automask", "sel.png", true},
        {Mode::RGB, "", "sel.png", false},  // the filter masks by itself
        {Mode::Grey, "", "sel.pgm", true},  // ... reading the mask file's own bytes
        {Mode::RGB, "inplace", "sel.pgm", false},
        {Mode::CMYK, "inplace", "sel.png", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(ModeName(c.mode)) + " '" + c.steer + "' " + c.maskFile + (c.rect ? " --rect" : ""));
        const Image in = GenerateSample(w, h, c.mode);
        ASSERT_TRUE(SaveImageFile(dir + "\\in.pam", in, error)) << error;
        SetEnvironmentVariableA("FHOST_TESTPLUGIN", c.steer);
        auto r = RunProcess(Fhost("run " + Quote(BinPath("TestInvert.8bf")) + " --in " + Quote(dir + "\\in.pam") +
                                  " --mask " + Quote(dir + "\\" + c.maskFile) + " --out " + Quote(dir + "\\out.pam") +
                                  (c.rect ? " --rect 10,4,30,40" : "")));
        SetEnvironmentVariableA("FHOST_TESTPLUGIN", nullptr);
        ASSERT_EQ(r.exitCode, 0) << r.output;
        Image out;
        ASSERT_TRUE(LoadImageFileAsIs(dir + "\\out.pam", out, error)) << error;
        ASSERT_EQ(out.mode, c.mode);
        const int planes = in.planes();
        size_t blended = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int m = (c.rect && (x < 10 || x >= 30 || y < 4)) ? 0 : mask.row(y)[x];
                blended += m > 0 && m < 255;
                for (int p = 0; p < planes; ++p) {
                    const int was = in.row(y)[x * planes + p];
                    const int want = (was * (255 - m) + (255 - was) * m + 127) / 255;
                    ASSERT_EQ(out.row(y)[x * planes + p], want) << x << "," << y << " plane " << p << " mask " << m;
                }
            }
        EXPECT_GT(blended, 50u) << "the edge is soft";
    }
}

// A mask that selects no pixel (of the filter rectangle, with --rect) is refused before the filter
// is called: exit status 2, the words, and nothing written, neither the output nor the settings; an
// output and a settings file already there (those of the run before) are left byte for byte. One
// selected pixel is enough to run.
TEST(Cli, AMaskThatSelectsNoPixelIsRefused) {
    std::string dir = fhost_test::TempDir("cliempty"), error;
    const int w = 40, h = 30;
    ASSERT_TRUE(SaveImageFile(dir + "\\in.ppm", GenerateSample(w, h, Mode::RGB), error)) << error;
    Image mask;
    ASSERT_TRUE(MakeImage(w, h, Mode::Grey, mask));
    ASSERT_TRUE(SaveImageFile(dir + "\\black.pgm", mask, error)) << error;
    ASSERT_TRUE(SaveImageFile(dir + "\\black.png", mask, error)) << error;
    mask.row(25)[35] = 1;  // one pixel, outside the rectangle below
    ASSERT_TRUE(SaveImageFile(dir + "\\one.png", mask, error)) << error;
    const std::string out = dir + "\\out.png", params = dir + "\\fhost-TestInvert-0.params";
    // A file's bytes; false when there is no such file.
    auto bytesOf = [](const std::string& path, std::string& bytes) {
        std::ifstream f(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
        return bool(f);
    };
    struct Case {
        const char* command;
        const char* mask;
        const char* rect;
        const char* words;  // null: the run goes ahead
    } cases[] = {
        {"run", "black.pgm", "", "fhost: the mask selects no pixel: %MASK% is 0 (black) everywhere\n"},
        {"run", "black.png", "", "fhost: the mask selects no pixel: %MASK% is 0 (black) everywhere\n"},
        {"run", "one.png", " --rect 0,0,20,20",
         "fhost: the mask selects no pixel: %MASK% is 0 (black) everywhere inside --rect 0,0,20,20\n"},
        {"bench", "black.png", "", "fhost: the mask selects no pixel: %MASK% is 0 (black) everywhere\n"},
        {"run", "one.png", "", nullptr},
        // From here the output and the settings of the run above are there.
        {"run", "black.pgm", "", "fhost: the mask selects no pixel: %MASK% is 0 (black) everywhere\n"},
        {"run", "one.png", " --rect 0,0,20,20",
         "fhost: the mask selects no pixel: %MASK% is 0 (black) everywhere inside --rect 0,0,20,20\n"},
    };
    for (const Case& c : cases) {
        const std::string maskPath = dir + "\\" + c.mask;
        std::string outBefore, paramsBefore, outAfter, paramsAfter;
        const bool hadOut = bytesOf(out, outBefore), hadParams = bytesOf(params, paramsBefore);
        SCOPED_TRACE(std::string(c.command) + " " + c.mask + c.rect + (hadOut ? " over an output" : "") +
                     (hadParams ? " and its settings" : ""));
        auto r = RunProcess(Fhost(std::string(c.command) + " " + Quote(BinPath("TestInvert.8bf")) + " --in " +
                                  Quote(dir + "\\in.ppm") + " --mask " + Quote(maskPath) +
                                  (std::string(c.command) == "run" ? " --out " + Quote(out) : " --repeat 1") + c.rect));
        const bool hasOut = bytesOf(out, outAfter), hasParams = bytesOf(params, paramsAfter);
        if (!c.words) {
            EXPECT_EQ(r.exitCode, 0) << r.output;
            EXPECT_TRUE(hasOut);
            EXPECT_TRUE(hasParams);
            continue;
        }
        std::string words = c.words;
        words.replace(words.find("%MASK%"), 6, maskPath);
        EXPECT_EQ(r.exitCode, 2) << r.output;
        EXPECT_EQ(Unix(r.output), words);
        EXPECT_EQ(hasOut, hadOut);
        EXPECT_TRUE(outAfter == outBefore) << "the output is not as it was";
        EXPECT_EQ(hasParams, hadParams);
        EXPECT_TRUE(paramsAfter == paramsBefore) << "the settings file is not as it was";
        std::vector<std::string> left;  // no temporary file either
        WIN32_FIND_DATAA found;
        HANDLE h = FindFirstFileA((dir + "\\*").c_str(), &found);
        for (BOOL more = h != INVALID_HANDLE_VALUE; more; more = FindNextFileA(h, &found))
            if (found.cFileName[0] != '.') left.push_back(found.cFileName);
        if (h != INVALID_HANDLE_VALUE) FindClose(h);
        EXPECT_EQ(left.size(), 4u + hadOut + hadParams) << "files beside the inputs";
    }
}

namespace {

// The names of the files in a folder.
std::vector<std::string> FilesIn(const std::string& dir) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((dir + "\\*").c_str(), &found);
    for (BOOL more = h != INVALID_HANDLE_VALUE; more; more = FindNextFileA(h, &found))
        if (found.cFileName[0] != '.') names.push_back(found.cFileName);
    if (h != INVALID_HANDLE_VALUE) FindClose(h);
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

// A filter rectangle that selects no pixel of the image (wholly outside it, empty or reversed) is
// the user's mistake, refused before the module is loaded (FHOST_TIMING shows no load): exit status
// 2, the rectangle and the image's size in the words, nothing written (no output, no settings, no
// temporary file); for run and bench, on an input file (its size from its header) or the sample
// picture. An input whose header cannot be read is refused by its reading, as ever. A rectangle
// partly outside is cut to the image: the filter works inside that part, the rest stays.
TEST(Cli, ARectangleThatSelectsNoPixelIsRefusedBeforeTheModuleIsLoaded) {
    std::string dir = fhost_test::TempDir("clirect"), error;
    const Image in = GenerateSample(40, 30, Mode::RGB);
    ASSERT_TRUE(SaveImageFile(dir + "\\in.pam", in, error)) << error;
    ASSERT_TRUE(SaveImageFile(dir + "\\in.png", in, error)) << error;
    ASSERT_TRUE(WriteFileAtomically(dir + "\\junk.png", "garbage", 7, error));
    const std::vector<std::string> inputs = FilesIn(dir);
    const std::string pam = " --in " + Quote(dir + "\\in.pam"), png = " --in " + Quote(dir + "\\in.png");
    const std::string outside = " lies outside the image, which is 40 x 30 pixels (--rect 0,0,40,30 is all of it)\n";
    const std::string empty = " holds no pixel: R must be more than L and B more than T (R and B are the first column "
                              "and row past it); the image is 40 x 30 pixels\n";
    struct Case {
        const char* command;
        std::string args, words;
        bool loads;  // the module is loaded before the refusal
    };
    const Case cases[] = {
        {"run", pam + " --rect 40,0,50,10", "fhost: --rect 40,0,50,10" + outside, false},
        {"run", png + " --rect 0,30,40,31", "fhost: --rect 0,30,40,31" + outside, false},
        {"run", pam + " --rect -9,-9,0,30", "fhost: --rect -9,-9,0,30" + outside, false},
        {"run", png + " --rect 20,5,10,25", "fhost: --rect 20,5,10,25" + empty, false},
        {"run", pam + " --rect 10,5,10,25", "fhost: --rect 10,5,10,25" + empty, false},
        {"run", pam + " --rect 10,25,30,25", "fhost: --rect 10,25,30,25" + empty, false},
        {"run", " --size 64x48 --rect 64,0,70,48",
         "fhost: --rect 64,0,70,48 lies outside the image, which is 64 x 48 pixels (--rect 0,0,64,48 is all of it)\n",
         false},
        {"bench", pam + " --rect 50,50,60,60", "fhost: --rect 50,50,60,60" + outside, false},
        {"bench", " --rect 2000,0,2001,10",
         "fhost: --rect 2000,0,2001,10 lies outside the image, which is 2000 x 1500 pixels (--rect 0,0,2000,1500 is "
         "all of it)\n",
         false},
        {"run", " --in " + Quote(dir + "\\junk.png") + " --rect 50,50,60,60",
         "fhost: " + dir + "\\junk.png: not a readable image (unknown format)\n", true},
    };
    SetEnvironmentVariableA("FHOST_TIMING", "1");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + c.args);
        const bool run = std::string(c.command) == "run";
        auto r = RunProcess(Fhost(std::string(c.command) + " " + Quote(BinPath("TestInvert.8bf")) + c.args +
                                  (run ? " --out " + Quote(dir + "\\out.pam") : " --repeat 1")));
        const std::string said = Unix(r.output);
        EXPECT_EQ(r.exitCode, 2) << said;
        EXPECT_EQ(said.substr(0, said.find("fhost: timing:")), c.words);
        EXPECT_EQ(said.find("timing: load module") != std::string::npos, c.loads) << said;
        EXPECT_EQ(FilesIn(dir), inputs) << "nothing written";
    }
    SetEnvironmentVariableA("FHOST_TIMING", nullptr);

    // Partly outside: cut to the image, 0,20 to 15,30.
    auto r = RunProcess(Fhost("run " + Quote(BinPath("TestInvert.8bf")) + pam + " --rect -10,20,15,40 --out " +
                              Quote(dir + "\\out.pam")));
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output, "");
    Image out;
    ASSERT_TRUE(LoadImageFileAsIs(dir + "\\out.pam", out, error)) << error;
    ASSERT_EQ(out.pixels.size(), in.pixels.size());
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            for (int k = 0; k < 3; ++k) {
                const uint8_t was = in.row(y)[x * 3 + k];
                ASSERT_EQ(out.row(y)[x * 3 + k], x < 15 && y >= 20 ? 255 - was : was) << x << "," << y;
            }
}

// What a run's result loses in the file it is written to is told, a line each, and nothing is told
// where nothing is lost: a PGM file holds grey only (a colour result is made grey, as a paint
// program's conversion to greyscale does), a PPM file no transparency.
TEST(Cli, WhatTheOutputFileLosesIsTold) {
    std::string dir = fhost_test::TempDir("cliconv"), error;
    Image colour = GenerateSample(21, 14, Mode::RGB), clear = colour;
    clear.alpha.assign(21 * 14, 0);
    ASSERT_TRUE(SaveImageFile(dir + "\\colour.png", colour, error)) << error;
    ASSERT_TRUE(SaveImageFile(dir + "\\clear.png", clear, error)) << error;
    ASSERT_TRUE(SaveImageFile(dir + "\\grey.png", GenerateSample(21, 14, Mode::Grey), error)) << error;
    ASSERT_TRUE(SaveImageFile(dir + "\\inks.pam", KnownInks(21, 14), error)) << error;
    struct Case { const char* in; const char* out; std::vector<std::string> notes; };
    const Case cases[] = {
        {"colour.png", "out.pgm", {"%OUT% holds grey only; the RGB result was made grey"}},
        {"inks.pam", "out.pgm", {"%OUT% holds grey only; the CMYK result was made grey"}},
        {"clear.png", "out.pgm",
         {"%OUT% holds grey only; the RGB result was made grey", "%OUT% cannot hold transparency; it was dropped"}},
        {"grey.png", "out.pgm", {}},
        {"colour.png", "out.ppm", {}},
        {"grey.png", "out.ppm", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.in) + " to " + c.out);
        const std::string out = dir + "\\" + c.out;
        auto r = RunProcess(Fhost("run " + Quote(BinPath("TestInvert.8bf")) + " --in " + Quote(dir + "\\" + c.in) +
                                  " --out " + Quote(out)));
        EXPECT_EQ(r.exitCode, 0) << r.output;
        std::string words;
        for (std::string note : c.notes) {
            for (size_t at; (at = note.find("%OUT%")) != std::string::npos;) note.replace(at, 5, out);
            words += "fhost: note: " + note + "\n";
        }
        EXPECT_EQ(Unix(r.output), words);
    }
}

// A Netpbm or BMP output's size is known before the run: one the disk has not the room for is refused
// before the filter is called (the hooks' bind, which comes just before it, is never reached), with
// the room it takes and the room there is (the free space answered through the test seam), exit
// status 2, nothing written; one that fits runs. A PNG file is found when it is written.
TEST(Cli, ANetpbmOutputTheDiskHasNoRoomForIsRefusedBeforeTheRun) {
    std::string dir = fhost_test::TempDir("cliroom"), error;
    static std::string asked;
    const FreeSpaceProbe was = SetFreeSpaceProbe([](const std::string& folder, uint64_t& bytes) {
        asked = folder;
        bytes = 1000000;
        return true;
    });
    bool bound = false;
    SetRunHooks({[&bound](RunOptions&) { bound = true; }, {}, {}, {}});
    struct Case { const char* out; const char* mode; std::string words; };
    const Case cases[] = {
        {"out.ppm", "rgb",
         "fhost: cannot write %OUT%: there is not the room for it on the disk: it takes 2.0 MB (2,100,016 bytes), and "
         "the disk has 976.6 KB (1,000,000 bytes) free\n"},
        {"out.pam", "cmyk",
         "fhost: cannot write %OUT%: there is not the room for it on the disk: it takes 2.7 MB (2,800,065 bytes), and "
         "the disk has 976.6 KB (1,000,000 bytes) free\n"},
        {"out.pgm", "rgb",
         "fhost: note: %OUT% holds grey only; the RGB result was made grey\n"},  // 700,016 bytes: it fits
        {"out.pgm", "grey", ""},
        {"out.bmp", "grey",  // (24 bits a pixel, whatever the picture's mode)
         "fhost: cannot write %OUT%: there is not the room for it on the disk: it takes 2.0 MB (2,100,054 bytes), and "
         "the disk has 976.6 KB (1,000,000 bytes) free\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.out) + " " + c.mode);
        const std::string out = dir + "\\" + c.out;
        const char* argv[] = {"fhost", "run", "", "--size", "1000x700", "--mode", c.mode, "--fresh", "--out", ""};
        const std::string module = BinPath("TestInvert.8bf");
        argv[2] = module.c_str();
        argv[9] = out.c_str();
        Args a;
        ASSERT_TRUE(ParseArgs(10, argv, a, error)) << error;
        bound = false;
        asked.clear();
        // Standard error into a file for the length of the command.
        const std::string said = dir + "\\said.txt";
        std::fflush(stderr);
        const int saved = _dup(2);
        FILE* file = std::fopen(said.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        _dup2(_fileno(file), 2);
        const int status = RunCommand(a);
        std::fflush(stderr);
        _dup2(saved, 2);
        _close(saved);
        std::fclose(file);
        std::vector<unsigned char> bytes;
        ASSERT_TRUE(ReadFileBytes(said, bytes, 1 << 16, error)) << error;
        DeleteFileA(said.c_str());
        std::string words = c.words;
        for (size_t at; (at = words.find("%OUT%")) != std::string::npos;) words.replace(at, 5, out);
        EXPECT_EQ(Unix(std::string(bytes.begin(), bytes.end())), words);
        const bool fits = words.find("cannot write") == std::string::npos;
        EXPECT_EQ(status, fits ? 0 : 2);
        EXPECT_EQ(bound, fits) << "whether the filter was called";
        EXPECT_EQ(asked, dir + "\\") << "the room asked for is the output's folder's";
        EXPECT_EQ(GetFileAttributesA(out.c_str()) != INVALID_FILE_ATTRIBUTES, fits);
        if (!fits) {
            EXPECT_EQ(FilesIn(dir), std::vector<std::string>{}) << "nothing written";
        }
        DeleteFileA(out.c_str());
        DeleteFileA((dir + "\\fhost-TestInvert-0.params").c_str());
    }
    SetRunHooks({});
    SetFreeSpaceProbe(was);
}

// What `fhost run` copies of a picture's pixels grows with the picture, not faster, whatever the
// output file and with or without a selection: its own count (FHOST_TIMING), which takes in every
// copy the host makes (the input's pixels out of its mapping, the picture before the run, the
// filter's buffers, an output file's rows and the encoders'), a pixel, at two sizes, for a filter of
// tiles of one plane (which has every row held once it asks for them). Counts, not times.
TEST(Cli, ARunCopiesAFewBytesAPixelWhateverThePicturesSize) {
    std::string dir = fhost_test::TempDir("clicopies"), error;
    const int sides[2][2] = {{240, 160}, {1200, 900}};
    for (int i = 0; i < 2; ++i) {
        const std::string tag = std::to_string(i);
        ASSERT_TRUE(SaveImageFile(dir + "\\in" + tag + ".ppm", GenerateSample(sides[i][0], sides[i][1], Mode::RGB), error));
        Image mask;
        ASSERT_TRUE(MakeImage(sides[i][0], sides[i][1], Mode::Grey, mask));
        for (int y = 0; y < mask.height; ++y)
            for (int x = 0; x < mask.width; ++x) mask.row(y)[x] = uint8_t((x * 7 + y * 3) % 256);
        ASSERT_TRUE(SaveImageFile(dir + "\\sel" + tag + ".pgm", mask, error));
    }
    SetEnvironmentVariableA("FHOST_TIMING", "1");
    SetEnvironmentVariableA("FHOST_TESTPLUGIN", "tiles=32");
    for (const char* kind : {"ppm", "png", "bmp"}) {
        for (bool masked : {false, true}) {
            SCOPED_TRACE(std::string(kind) + (masked ? " mask" : ""));
            double perPixel[2] = {0, 0};
            for (int i = 0; i < 2; ++i) {
                const std::string tag = std::to_string(i);
                auto r = RunProcess(Fhost("run " + Quote(BinPath("TestInvert.8bf")) + " --in " +
                                          Quote(dir + "\\in" + tag + ".ppm") + " --out " + Quote(dir + "\\out." + kind) +
                                          (masked ? " --mask " + Quote(dir + "\\sel" + tag + ".pgm") : "")));
                ASSERT_EQ(r.exitCode, 0) << r.output;
                const size_t at = r.output.find("timing: pixel bytes copied");
                ASSERT_NE(at, std::string::npos) << r.output;
                const double copied = std::strtod(r.output.c_str() + at + 26, nullptr);
                EXPECT_GT(copied, 0) << r.output;
                perPixel[i] = copied / (double(sides[i][0]) * sides[i][1]);
            }
            EXPECT_LE(perPixel[1], perPixel[0] * 1.25 + 0.5)
                << "bytes a pixel: " << perPixel[0] << " at 240 x 160, " << perPixel[1] << " at 1200 x 900";
            EXPECT_LE(perPixel[1], 40) << "bytes a pixel of an RGB picture";
        }
    }
    SetEnvironmentVariableA("FHOST_TESTPLUGIN", nullptr);
    SetEnvironmentVariableA("FHOST_TIMING", nullptr);
}

// A filter that asks for many rows at once writes them in the output file itself (mapped), and the
// host then keeps the result to the selection through reads and writes of the same file: both ways
// must see the same bytes.
TEST(Cli, ALargeResultWrittenInTheFileItselfIsKeptToTheSelection) {
    std::string dir = fhost_test::TempDir("clibig"), error;
    const int w = 3000, h = 2000;  // 18 MB of RGB in one band
    Image mask;
    ASSERT_TRUE(MakeImage(w, h, Mode::Grey, mask));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) mask.row(y)[x] = uint8_t(x < 1000 ? 255 : x < 2000 ? (x + y) % 256 : 0);
    ASSERT_TRUE(SaveImageFile(dir + "\\sel.pgm", mask, error)) << error;
    const Image in = GenerateSample(w, h, Mode::RGB);
    ASSERT_TRUE(SaveImageFile(dir + "\\in.ppm", in, error)) << error;
    SetEnvironmentVariableA("FHOST_TESTPLUGIN", "automask,band=2000");
    auto r = RunProcess(Fhost("run " + Quote(BinPath("TestInvert.8bf")) + " --in " + Quote(dir + "\\in.ppm") +
                              " --mask " + Quote(dir + "\\sel.pgm") + " --out " + Quote(dir + "\\out.ppm")));
    SetEnvironmentVariableA("FHOST_TESTPLUGIN", nullptr);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    Image out;
    ASSERT_TRUE(LoadImageFileAsIs(dir + "\\out.ppm", out, error)) << error;
    ASSERT_EQ(out.width, w);
    ASSERT_EQ(out.height, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int m = mask.row(y)[x];
            for (int p = 0; p < 3; ++p) {
                const int was = in.row(y)[x * 3 + p];
                ASSERT_EQ(out.row(y)[x * 3 + p], (was * (255 - m) + (255 - was) * m + 127) / 255)
                    << x << "," << y << " plane " << p;
            }
        }
}

// PNG and BMP need nothing registered in the prefix: in a Wine whose imaging component cannot be
// created (the test entry host_tests_without_imaging_component disables its library, as good as a
// prefix whose registration is missing), fhost still reads and writes both, pixels and resolution.
TEST(Cli, PngAndBmpNeedNoImagingComponent) {
    char flag[8] = "";
    if (!GetEnvironmentVariableA("FHOST_TEST_NO_IMAGING_COMPONENT", flag, sizeof flag))
        GTEST_SKIP() << "runs as the test host_tests_without_imaging_component";
    const auto probe = RunProcess("\"" + BinPath("wic_probe.exe") + "\"");
    ASSERT_EQ(probe.exitCode, 1) << "the imaging component can still be created: " << probe.output;

    std::string dir = fhost_test::TempDir("nowic"), error;
    Image in = GenerateSample(61, 47, Mode::RGB);
    in.hres = in.vres = 150;
    ASSERT_TRUE(SaveImageFile(dir + "\\in.png", in, error)) << error;
    ASSERT_TRUE(SaveImageFile(dir + "\\in.bmp", in, error)) << error;
    for (const char* ext : {"png", "bmp"}) {
        SCOPED_TRACE(ext);
        auto r = RunProcess(Fhost("run " + Quote(BinPath("TestInvert.8bf")) + " --in " + Quote(dir + "\\in." + ext) +
                                  " --out " + Quote(dir + "\\out." + ext)));
        ASSERT_EQ(r.exitCode, 0) << r.output;
        Image out;
        ASSERT_TRUE(LoadImageFile(dir + "\\out." + ext, Mode::RGB, out, error)) << error;
        ASSERT_EQ(out.pixels.size(), in.pixels.size());
        for (size_t k = 0; k < in.pixels.size(); ++k) ASSERT_EQ(out.pixels[k], 255 - in.pixels[k]) << k;
        EXPECT_NEAR(out.hres, 150.0, 0.1);
        EXPECT_NEAR(out.vres, 150.0, 0.1);
    }
}

// A mode the filter does not list is refused before the filter is called: one line, status 2, no
// output, no parameters file.
TEST(Cli, ModesTheFilterDoesNotListAreRefused) {
    std::string dir = fhost_test::TempDir("climode"), error;
    ASSERT_TRUE(SaveImageFile(dir + "\\grey.png", GenerateSample(20, 10, Mode::Grey), error)) << error;
    ASSERT_TRUE(SaveImageFile(dir + "\\colour.png", GenerateSample(20, 10, Mode::RGB), error)) << error;
    ASSERT_TRUE(SaveImageFile(dir + "\\inks.pam", KnownInks(20, 10), error)) << error;
    const std::string numbered = Quote(BinPath("TestInvertNumbered.8bf"));
    struct Case { std::string args; int status; std::string says; };
    const Case cases[] = {
        {"run " + numbered + " --filter 1 --mode cmyk", 2, "'Invert RGB Only...' of TestInvertNumbered does not work in cmyk mode (it takes rgb); choose one with --mode"},
        {"run " + numbered + " --filter 1 --in " + Quote(dir + "\\grey.png"), 2, "does not work in grey mode (it takes rgb)"},
        {"run " + numbered + " --filter 1 --in " + Quote(dir + "\\inks.pam"), 2, "does not work in cmyk mode"},
        {"bench " + numbered + " --filter 1 --mode grey --size 10x10", 2, "does not work in grey mode"},
        {"run " + numbered + " --filter 1 --in " + Quote(dir + "\\grey.png") + " --mode rgb", 0, ""},
        {"run " + numbered + " --filter 1 --in " + Quote(dir + "\\colour.png"), 0, ""},
        {"run " + numbered + " --filter 1", 0, ""},  // the sample picture in a mode the filter takes
        {"run " + numbered + " --filter 2", 2, "'Invert Lab Only...' of TestInvertNumbered does not work in rgb mode (it takes lab)"},
        {"run " + numbered + " --filter 0 --in " + Quote(dir + "\\inks.pam"), 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        DeleteFileA((dir + "\\o.png").c_str());
        DeleteFileA((dir + "\\fhost-TestInvertNumbered-1.params").c_str());
        auto r = RunProcess(Fhost(c.args + " --out " + Quote(dir + "\\o.png")));
        EXPECT_EQ(r.exitCode, c.status) << r.output;
        const bool written = GetFileAttributesA((dir + "\\o.png").c_str()) != INVALID_FILE_ATTRIBUTES;
        EXPECT_EQ(written, c.status == 0 && c.args.rfind("run", 0) == 0);
        if (c.status != 0) {
            EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
            EXPECT_EQ(r.output.find('\n'), r.output.size() - 1) << "one line: " << r.output;
            EXPECT_EQ(GetFileAttributesA((dir + "\\fhost-TestInvertNumbered-1.params").c_str()), INVALID_FILE_ATTRIBUTES);
        }
    }
}

TEST(Cli, ListShowsTheModesEachFilterTakes) {
    auto r = RunProcess(Fhost("list " + Quote(BinPath("TestInvertNumbered.8bf"))));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    r.output.erase(std::remove(r.output.begin(), r.output.end(), '\r'), r.output.end());
    EXPECT_NE(r.output.find("ENTRYPOINT1\tgrey, rgb, cmyk\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("ENTRYPOINT2\trgb\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("ENTRYPOINT3\tlab\n"), std::string::npos) << r.output;
}

// The bar is drawn on a console only, when its percentage changes, at most ten times a second and
// always at the end.
TEST(Progress, DrawsOnAConsoleOnlyAndOnlyWhenThePercentageChanges) {
    std::vector<std::string> drawn;
    double now = 0;
    ProgressBar bar(true, [&](const std::string& text) { drawn.push_back(text); }, [&] { return now; });
    for (int i = 0; i <= 100000; ++i) {  // a filter reporting every row, 10 microseconds apart
        bar.Update(i, 100000);
        now += 1e-5;
    }
    // One second: the start, one line a tenth of a second, and the end.
    EXPECT_EQ(bar.draws(), 11);
    EXPECT_EQ(drawn.front(), "\r[........................................]   0%");
    EXPECT_EQ(drawn[1], "\r[####....................................]  10%");
    EXPECT_EQ(drawn.back(), "\r[########################################] 100%");
    bar.Update(5, 0);  // no total: nothing to draw
    bar.Finish();
    EXPECT_EQ(drawn.back(), "\n");
    EXPECT_EQ(drawn.size(), 12u);

    // A slow filter: every change of the percentage, none twice.
    ProgressBar slow(true, [&](const std::string& text) { drawn.push_back(text); }, [&] { return now; });
    for (int i = 0; i <= 1000; ++i) {
        slow.Update(i, 1000);
        now += 1.0;
    }
    EXPECT_EQ(slow.draws(), 101);
    drawn.resize(12);

    // A quick filter that stops short of its total: the end shows where it got to.
    ProgressBar quick(true, [&](const std::string& text) { drawn.push_back(text); }, [&] { return now; });
    for (int i = 0; i <= 60; ++i) quick.Update(i, 100);
    quick.Finish();
    ASSERT_EQ(drawn.size(), 15u);
    EXPECT_EQ(drawn[12], "\r[........................................]   0%");
    EXPECT_EQ(drawn[13], "\r[########################................]  60%");
    EXPECT_EQ(drawn[14], "\n");
    drawn.resize(12);

    ProgressBar off(false, [&](const std::string& text) { drawn.push_back(text); });
    for (int i = 0; i <= 1000; ++i) off.Update(i, 1000);
    off.Finish();
    EXPECT_EQ(off.draws(), 0);
    EXPECT_EQ(drawn.size(), 12u);

    // Where standard error goes in scripts and tests: no console.
    std::string dir = fhost_test::TempDir("console");
    HANDLE nul = CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    HANDLE file = CreateFileA((dir + "\\f.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, nullptr, 0));
    for (HANDLE h : {nul, file, writeEnd}) {
        EXPECT_NE(h, INVALID_HANDLE_VALUE);
        EXPECT_FALSE(HandleIsConsole(h));
        CloseHandle(h);
    }
    CloseHandle(readEnd);
}
