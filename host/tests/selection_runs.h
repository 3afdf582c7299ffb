// A filter kept to a soft selection through `fhost run`, as a paint program keeps it: where the mask
// is 0 the pixels are the input's, where it is 255 those of the run without a mask, and between the
// two blended by the mask's value, out = old + (new - old) x mask / 255, rounded; with --rect too,
// the input outside the rectangle and the blend with the run over the rectangle inside it. Shared by
// the test programs that run the suite's modules through fhost (header only: each of them links
// fhost_lib).
#ifndef FHOST_TEST_SELECTION_RUNS_H
#define FHOST_TEST_SELECTION_RUNS_H

#include "host.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace fhost_test {

// A soft selection made from a picture: its brightness stretched so that the darkest quarter of its
// pixels is not selected at all, the lightest quarter wholly, and the rest by every value between,
// along the picture's own edges.
inline fhost::Image SoftSelectionOf(const fhost::Image& picture) {
    const fhost::Image grey = fhost::ConvertImage(picture, fhost::Mode::Grey);
    std::vector<uint8_t> sorted = grey.pixels;
    std::sort(sorted.begin(), sorted.end());
    const int lo = sorted[sorted.size() / 4], hi = std::max(lo + 1, int(sorted[sorted.size() * 3 / 4]));
    fhost::Image mask = grey;
    for (uint8_t& v : mask.pixels) v = uint8_t(std::clamp((int(v) - lo) * 255 / (hi - lo), 0, 255));
    return mask;
}

// Runs a command line of fhost and waits for it (RunProcess by default; the effects' tests answer
// the modules' boxes).
using FhostRunner = std::function<ProcessResult(const std::string& commandLine)>;

// How the masked runs of a check go.
struct SelectionRuns {
    // --rect L,T,R,B beside the mask (all 0: none).
    std::array<int, 4> rect{};
    // The output kinds ("netpbm": the Netpbm file of the picture's mode, which the result goes into
    // as the filter writes it; PNG and BMP, written after the run) and the thread counts.
    std::vector<std::string> kinds{"netpbm", "png", "bmp"};
    std::vector<std::string> threads{"1", "8"};
    // The least bands of rows the host must have kept the result to the selection in, on its
    // threads, as FHOST_TIMING tells it (0: not asked).
    int leastBands = 0;
};

// One case of a table of selection checks: a picture, its mask and the runs.
struct SelectionCase {
    std::string what;
    fhost::Image input, mask;
    SelectionRuns runs;
};

// The picture as it is, with the soft selection made from it: every output kind, one thread and
// eight.
inline SelectionCase AsItIs(const fhost::Image& picture) {
    return {"the picture with a mask", picture, SoftSelectionOf(picture), {}};
}

// The picture with --rect and the mask, a rectangle away from every edge of it.
inline SelectionCase WithARect(const fhost::Image& picture) {
    SelectionCase c{"--rect and a mask", picture, SoftSelectionOf(picture), {}};
    const int w = picture.width, h = picture.height;
    c.runs.rect = {w / 5 + 1, h / 6 + 1, w - w / 6, h - h / 7};
    c.runs.kinds = {"netpbm", "bmp"};
    c.runs.threads = {"8"};
    return c;
}

// The picture tiled, mirrored, into one of 4.5 MB of rows or more, with the soft selection made
// from it: at 8 threads the host keeps the result to the selection in bands of rows on its threads
// (one band for each 4 MB and one more), two at least here. To the Netpbm file of its mode, whose
// rows the host keeps to the selection in the file or in memory, as the filter asked for them (in
// CMYK in memory, as it keeps those of a PNG or BMP output).
inline SelectionCase InBands(const fhost::Image& picture) {
    constexpr size_t kBytes = size_t(9) << 19;  // 4.5 MB
    int n = 1;
    while (size_t(n) * n * picture.rowBytes() * size_t(picture.height) < kBytes) ++n;
    fhost::Image big;
    fhost::MakeImage(picture.width * n, picture.height * n, picture.mode, big);
    big.hres = picture.hres;
    big.vres = picture.vres;
    const int planes = picture.planes();
    for (int y = 0; y < big.height; ++y) {
        const int ty = y / picture.height, sy = ty % 2 ? picture.height - 1 - y % picture.height : y % picture.height;
        for (int x = 0; x < big.width; ++x) {
            const int tx = x / picture.width, sx = tx % 2 ? picture.width - 1 - x % picture.width : x % picture.width;
            std::copy_n(picture.row(sy) + size_t(sx) * planes, planes, big.row(y) + size_t(x) * planes);
        }
    }
    SelectionCase c{"a picture of " + std::to_string(big.width) + " x " + std::to_string(big.height) + ", in bands",
                    big, SoftSelectionOf(big), {}};
    c.runs.kinds = {"netpbm"};
    c.runs.threads = {"8"};
    c.runs.leastBands = 2;
    return c;
}

// An environment variable of this process (and so of the processes it starts) while it lives.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const char* value) : name_(name) {
        char old[256];
        const DWORD n = GetEnvironmentVariableA(name, old, sizeof old);
        had_ = n > 0 && n < sizeof old;
        if (had_) old_ = old;
        SetEnvironmentVariableA(name, value);
    }
    ~ScopedEnvironment() { SetEnvironmentVariableA(name_.c_str(), had_ ? old_.c_str() : nullptr); }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::string name_, old_;
    bool had_ = false;
};

// `run` (fhost's arguments up to the input: "run MODULE --filter NAME ...") over `input`, in `dir`:
// once without a mask (the result the selection blends in; with the case's --rect), then with
// `mask` to each output kind with each thread count. Each output must be the input blended with the
// result by the mask, exactly, and the input outside the rectangle. The filter must change the
// picture where the mask keeps it, or the check says nothing.
inline ::testing::AssertionResult KeepsToASoftSelection(const std::string& dir, const std::string& run,
                                                        const fhost::Image& input, const fhost::Image& mask,
                                                        const FhostRunner& runner = {},
                                                        const SelectionRuns& runs = {}) {
    const FhostRunner fhost = runner ? runner : [](const std::string& line) { return RunProcess(line); };
    std::string error;
    const std::string in = dir + "\\sel-in.pam", maskFile = dir + "\\sel-mask.pgm", whole = dir + "\\sel-whole.pam";
    if (!fhost::SaveImageFile(in, input, error) || !fhost::SaveImageFile(maskFile, mask, error))
        return ::testing::AssertionFailure() << error;
    const std::array<int, 4>& rect = runs.rect;
    const bool haveRect = rect != std::array<int, 4>{};
    const std::string rectArg = haveRect ? " --rect " + std::to_string(rect[0]) + "," + std::to_string(rect[1]) + "," +
                                               std::to_string(rect[2]) + "," + std::to_string(rect[3])
                                         : "";
    const std::string from = Fhost(run + " --in " + Quote(in) + rectArg + " --out ");
    ProcessResult r = fhost(from + Quote(whole));
    if (r.exitCode != 0) return ::testing::AssertionFailure() << "without the mask: " << r.output;
    fhost::Image result;
    if (!fhost::LoadImageFileAsIs(whole, result, error)) return ::testing::AssertionFailure() << error;
    if (result.mode != input.mode || result.pixels.size() != input.pixels.size())
        return ::testing::AssertionFailure() << "the result without the mask is not of the input's size and mode";
    const int planes = input.planes();
    fhost::Image expected = input;
    size_t changedWhereKept = 0, blended = 0, selectable = 0;
    for (int y = 0; y < input.height; ++y)
        for (int x = 0; x < input.width; ++x) {
            if (haveRect && (x < rect[0] || x >= rect[2] || y < rect[1] || y >= rect[3])) continue;
            selectable += size_t(planes);
            const int m = mask.row(y)[x];
            for (int p = 0; p < planes; ++p) {
                const size_t i = (size_t(y) * size_t(input.width) + size_t(x)) * size_t(planes) + size_t(p);
                const int was = input.pixels[i], now = result.pixels[i];
                expected.pixels[i] = uint8_t((was * (255 - m) + now * m + 127) / 255);
                changedWhereKept += m == 0 && now != was;
                blended += m > 0 && m < 255 && now != was;
            }
        }
    if (changedWhereKept < selectable / 50 || blended < selectable / 50)
        return ::testing::AssertionFailure() << "the filter changes too few pixels for the check: " << changedWhereKept
                                             << " bytes where the mask is 0, " << blended << " where it is partial";
    const char* netpbm = input.mode == fhost::Mode::Grey ? "pgm" : input.mode == fhost::Mode::RGB ? "ppm" : "pam";
    for (const std::string& kindName : runs.kinds) {
        const std::string kind = kindName == "netpbm" ? netpbm : kindName;
        for (const std::string& threads : runs.threads) {
            const std::string out = dir + "\\sel-out." + kind;
            const std::string which = kind + " with " + threads + " thread(s)";
            {
                ScopedEnvironment timing("FHOST_TIMING", runs.leastBands > 0 ? "1" : nullptr);
                r = fhost(from + Quote(out) + " --mask " + Quote(maskFile) + " --threads " + threads);
            }
            if (r.exitCode != 0) return ::testing::AssertionFailure() << which << ": " << r.output;
            if (runs.leastBands > 0) {
                const char* said = "timing: selection kept in ";
                const size_t at = r.output.find(said);
                if (at == std::string::npos)
                    return ::testing::AssertionFailure() << which << ": fhost did not say how it kept the selection:\n"
                                                         << r.output;
                const int bands = std::atoi(r.output.c_str() + at + std::char_traits<char>::length(said));
                if (bands < runs.leastBands)
                    return ::testing::AssertionFailure() << which << ": the selection was kept in " << bands
                                                         << " band(s) of rows, not in " << runs.leastBands
                                                         << " or more";
            }
            fhost::Image got;
            if (!fhost::LoadImageFileAsIs(out, got, error)) return ::testing::AssertionFailure() << which << ": " << error;
            // (PNG and BMP hold CMYK as RGB, and BMP grey as RGB: what the writer makes of the blend.)
            fhost::Image want = expected;
            if (got.mode != want.mode) want = fhost::ConvertImage(want, got.mode);
            if (got.width != want.width || got.height != want.height)
                return ::testing::AssertionFailure() << which << ": the output is not of the input's size";
            const int p = got.planes();
            for (size_t i = 0; i < got.pixels.size(); ++i)
                if (got.pixels[i] != want.pixels[i]) {
                    const size_t pixel = i / size_t(p);
                    const int x = int(pixel % size_t(got.width)), y = int(pixel / size_t(got.width));
                    const bool outside = haveRect && (x < rect[0] || x >= rect[2] || y < rect[1] || y >= rect[3]);
                    return ::testing::AssertionFailure()
                           << which << ": pixel " << x << "," << y << " plane " << i % size_t(p) << " is "
                           << int(got.pixels[i]) << ", not " << int(want.pixels[i]) << " (mask "
                           << int(mask.row(y)[x]) << (outside ? ", outside the rectangle" : "") << ")";
                }
        }
    }
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult KeepsToASoftSelection(const std::string& dir, const std::string& run,
                                                        const SelectionCase& c, const FhostRunner& runner = {}) {
    return KeepsToASoftSelection(dir, run, c.input, c.mask, runner, c.runs);
}

}  // namespace fhost_test

#endif
