// A filter kept to a soft selection through `fhost run`, as a paint program keeps it: where the mask
// is 0 the pixels are the input's, where it is 255 those of the run without a mask, and between the
// two blended by the mask's value, out = old + (new - old) x mask / 255, rounded. Shared by the test
// programs that run the suite's modules through fhost (header only: each of them links fhost_lib).
#ifndef FHOST_TEST_SELECTION_RUNS_H
#define FHOST_TEST_SELECTION_RUNS_H

#include "host.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// `run` (fhost's arguments up to the input: "run MODULE --filter NAME ...") over `input`, in `dir`:
// once without a mask (the result the selection blends in), then with `mask` to each output kind
// that writes the result its own way (the Netpbm file of the picture's mode, mapped; PNG; BMP) with
// one thread and with eight. Each output must be the input blended with the result by the mask,
// exactly. The filter must change the picture where the mask keeps it, or the check says nothing.
inline ::testing::AssertionResult KeepsToASoftSelection(const std::string& dir, const std::string& run,
                                                        const fhost::Image& input, const fhost::Image& mask,
                                                        const FhostRunner& runner = {}) {
    const FhostRunner fhost = runner ? runner : [](const std::string& line) { return RunProcess(line); };
    std::string error;
    const std::string in = dir + "\\sel-in.pam", maskFile = dir + "\\sel-mask.pgm", whole = dir + "\\sel-whole.pam";
    if (!fhost::SaveImageFile(in, input, error) || !fhost::SaveImageFile(maskFile, mask, error))
        return ::testing::AssertionFailure() << error;
    const std::string from = Fhost(run + " --in " + Quote(in) + " --out ");
    ProcessResult r = fhost(from + Quote(whole));
    if (r.exitCode != 0) return ::testing::AssertionFailure() << "without the mask: " << r.output;
    fhost::Image result;
    if (!fhost::LoadImageFileAsIs(whole, result, error)) return ::testing::AssertionFailure() << error;
    if (result.mode != input.mode || result.pixels.size() != input.pixels.size())
        return ::testing::AssertionFailure() << "the result without the mask is not of the input's size and mode";
    const int planes = input.planes();
    fhost::Image expected = input;
    size_t changedWhereKept = 0, blended = 0;
    for (size_t i = 0; i < input.pixels.size(); ++i) {
        const int m = mask.pixels[i / size_t(planes)], was = input.pixels[i], now = result.pixels[i];
        expected.pixels[i] = uint8_t((was * (255 - m) + now * m + 127) / 255);
        changedWhereKept += m == 0 && now != was;
        blended += m > 0 && m < 255 && now != was;
    }
    if (changedWhereKept < input.pixels.size() / 50 || blended < input.pixels.size() / 50)
        return ::testing::AssertionFailure() << "the filter changes too few pixels for the check: " << changedWhereKept
                                             << " bytes where the mask is 0, " << blended << " where it is partial";
    const char* netpbm = input.mode == fhost::Mode::Grey ? "pgm" : input.mode == fhost::Mode::RGB ? "ppm" : "pam";
    for (const char* kind : {netpbm, "png", "bmp"}) {
        for (const char* threads : {"1", "8"}) {
            const std::string out = dir + "\\sel-out." + kind;
            r = fhost(from + Quote(out) + " --mask " + Quote(maskFile) + " --threads " + threads);
            const std::string which = std::string(kind) + " with " + threads + " thread(s)";
            if (r.exitCode != 0) return ::testing::AssertionFailure() << which << ": " << r.output;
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
                    return ::testing::AssertionFailure()
                           << which << ": pixel " << x << "," << y << " plane " << i % size_t(p) << " is "
                           << int(got.pixels[i]) << ", not " << int(want.pixels[i]) << " (mask "
                           << int(mask.row(y)[x]) << ")";
                }
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace fhost_test

#endif
