// Throughput of both flips on a 24-megapixel RGB and one-bit image, and of
// 100,000 random solid and anti-aliased lines on the RGB image.  Not a test:
// run by hand (tests/draw_bench.sh runs it beside ImageMagick and vips).
//   gfx_draw_bench [repeats [file for the lines as ImageMagick draw commands]]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "aalines.h"
#include "context.h"
#include "engine.h"
#include "flip.h"
#include "image.h"
#include "lines.h"
#include "qheap.h"

namespace {

using Clock = std::chrono::steady_clock;

// Returns the fastest of repeats timed calls of f, in milliseconds, so one slow run does not skew
// the figure. With repeats below 1 the loop never runs and the 1e300 start value comes back; main
// clamps repeats to at least 1 so that cannot happen.
template <typename F>
double BestMs(int repeats, F&& f)
{
    double best = 1e300;
    for (int i = 0; i < repeats; ++i) {
        auto t0 = Clock::now();
        f();
        double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        if (ms < best) best = ms;
    }
    return best;
}

volatile uint8_t g_sink;


// Allocates a strip image and fills its byteSize bytes, starting at the address of pixel (0, 0),
// from a generator seeded with 1, so every run benchmarks the same content. Returns null if
// allocation fails.
GfxImage* RandomImage(int type, int w, int h)
{
    GfxImage* im = ImageAlloc(type, w, h, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    if (!im) return nullptr;
    std::mt19937 rng(1);
    uint8_t* p = ImagePixelAddress(im, 0, 0);
    for (int32_t i = 0; i < im->byteSize; ++i) p[i] = static_cast<uint8_t>(rng());
    return im;
}

void BenchFlips(const char* name, int type, int w, int h, int repeats)
{
    GfxImage* im = RandomImage(type, w, h);
    if (!im) {
        std::printf("%s: allocation failed\n", name);
        return;
    }
    // Megapixels for the rate columns: 6000 x 4000 gives 24, so a 12 ms flip prints 24 / 0.012 =
    // 2000 MP/s.
    const double mp = w * static_cast<double>(h) / 1e6;
    // The flips work in place on the one image, so each timed repeat starts from the previous
    // flip's output. ok collects every call's result, and a single zero marks the heading FAILED.
    int ok = 1;
    double v = BestMs(repeats, [&] { ok &= FlipVertical(nullptr, im, nullptr); });
    double hz = BestMs(repeats, [&] { ok &= FlipHorizontal(nullptr, im, nullptr); });
    std::printf("%-6s %dx%d flips%s\n", name, w, h, ok ? "" : " (FAILED)");
    std::printf("  FlipVertical   %8.2f ms  %8.1f MP/s\n", v, mp / (v / 1000));
    std::printf("  FlipHorizontal %8.2f ms  %8.1f MP/s\n", hz, mp / (hz / 1000));
    ImageFree(im);
}

struct Line {
    GfxPoint a, b;
    ColorSpec colour;
};

// 100,000 lines with end points anywhere in the image, in random colours;
// written as ImageMagick draw commands (rows counted from the top) when a
// file is given.
std::vector<Line> RandomLines(int w, int h, const char* mvgPath)
{
    std::mt19937 rng(1234);
    std::vector<Line> lines(100000);
    for (Line& l : lines) {
        l.a = {static_cast<int32_t>(rng() % w), static_cast<int32_t>(rng() % h)};
        l.b = {static_cast<int32_t>(rng() % w), static_cast<int32_t>(rng() % h)};
        const int red = static_cast<int>(rng() % 256), green = static_cast<int>(rng() % 256);
        l.colour = ColorMakeRGB(red, green, static_cast<int>(rng() % 256));
    }
    // The file's rows count from the top, so each y is written as h - 1 - y: with h 4000, row 0
    // becomes 3999. The colour's bytes go out as c[2], c[1], c[0] in the hex triple. A file that
    // cannot be opened is skipped silently.
    if (mvgPath) {
        if (FILE* f = std::fopen(mvgPath, "w")) {
            std::fprintf(f, "stroke-width 1\nfill none\n");
            for (const Line& l : lines)
                std::fprintf(f, "stroke #%02x%02x%02x line %d,%d %d,%d\n", l.colour.c[2], l.colour.c[1], l.colour.c[0],
                             l.a.x, h - 1 - l.a.y, l.b.x, h - 1 - l.b.y);
            std::fclose(f);
        }
    }
    return lines;
}

void BenchLines(int w, int h, int repeats, const char* mvgPath)
{
    GfxImage* im = RandomImage(IMAGE_RGB, w, h);
    GfxContext* gc = GcCreate();
    uint8_t* table = nullptr;
    // The width-1 coverage table copied here feeds both anti-aliased variants and is released with
    // QHeapFree at the end.
    if (!im || !gc || !CoverageTableCopy(&table, 1)) {
        std::printf("lines: set-up failed\n");
        return;
    }
    GcSetMergeMode(gc, 0);
    const std::vector<Line> lines = RandomLines(w, h, mvgPath);
    // A line's pixel count is its longer axis span plus one: (0, 0) to (3, 5) counts 1 + max(3, 5)
    // = 6. Each rate divides this total by the best time.
    double pixels = 0;
    for (const Line& l : lines) pixels += 1 + std::max(std::abs(l.a.x - l.b.x), std::abs(l.a.y - l.b.y));
    int ok = 1;
    // All three passes draw onto the same image, each over the lines of the pass before.
    const double solid = BestMs(repeats, [&] {
        for (const Line& l : lines) ok &= DrawLineSolid(gc, im, &l.a, &l.b, 0, 0, &l.colour);
    });
    const double smooth = BestMs(repeats, [&] {
        for (const Line& l : lines) ok &= DrawLineSmooth(gc, im, &l.a, &l.b, 0, 0, &l.colour, table);
    });
    // The subpixel variant takes end points in 1/256 pixel, with 128 added for the pixel centre:
    // pixel (10, 20) becomes (2688, 5248). The conversion is inside the timed loop.
    const double subpixel = BestMs(repeats, [&] {
        for (const Line& l : lines) {
            const GfxPoint a = {l.a.x * 256 + 128, l.a.y * 256 + 128}, b = {l.b.x * 256 + 128, l.b.y * 256 + 128};
            ok &= DrawLineSubpixel(gc, im, &a, &b, 0, 0, &l.colour, table);
        }
    });
    std::printf("lines  100,000 random on RGB %dx%d, %.0f line pixels%s\n", w, h, pixels, ok ? "" : " (FAILED)");
    std::printf("  DrawLineSolid    %9.1f ms  %8.1f Mpixel/s of line\n", solid, pixels / 1e6 / (solid / 1000));
    std::printf("  DrawLineSmooth   %9.1f ms  %8.1f Mpixel/s of line\n", smooth, pixels / 1e6 / (smooth / 1000));
    std::printf("  DrawLineSubpixel %9.1f ms  %8.1f Mpixel/s of line\n", subpixel, pixels / 1e6 / (subpixel / 1000));
    QHeapFree(table);
    GcFree(gc);
    ImageFree(im);
}

}  // namespace

int main(int argc, char** argv)
{
    // A missing or non-numeric argument makes atoi return 0, which is raised to 1. The line
    // passes, being slower, repeat at most 3 times.
    int repeats = argc > 1 ? std::atoi(argv[1]) : 7;
    if (repeats < 1) repeats = 1;
    if (!EngineInit()) {
        std::printf("engine start failed\n");
        return 1;
    }
    const int w = 6000, h = 4000;   // 24 megapixels
    BenchFlips("RGB", IMAGE_RGB, w, h, repeats);
    BenchFlips("1-bit", IMAGE_BITS, w, h, repeats);
    BenchLines(w, h, repeats < 3 ? repeats : 3, argc > 2 ? argv[2] : nullptr);
    EngineTerm();
    return 0;
}
