// Throughput of the shape operations on a 24-megapixel RGB image: a 200-point star covering the
// image filled by DrawPolygon, solid and anti-aliased; a 6000 x 4000 ellipse filled with one colour
// and with a radial fountain, solid and anti-aliased; and 10,000 stamps of a 25-pixel soft nib.
// Not a test: run by hand (tests/shapes_bench.sh runs it beside ImageMagick).
//   gfx_shapes_bench [repeats [folder for the ImageMagick draw commands]]
// With a folder it writes star.mvg (the star as a polygon) and circles.mvg (10,000 circles of
// diameter 25 at the stamps' places), rows counted from the top as ImageMagick counts them.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "context.h"
#include "engine.h"
#include "fillstyle.h"
#include "image.h"
#include "nib.h"
#include "polygon.h"
#include "shapes.h"

namespace {

using Clock = std::chrono::steady_clock;

// Runs f `repeats` times and returns the shortest wall-clock time in milliseconds, so a run slowed
// by something outside the code does not raise the figure; with `repeats` of 0 it returns 1e300.
// main calls it with 1 so that an untimed clear can come before each timed run.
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

constexpr int kWidth = 6000, kHeight = 4000;

// Even i gives radius 3700 and odd i radius 1500 about (3000, 2000), so the 200 points make 100
// spikes. The tips reach past every edge (3000 + 3700 = 6700 > 6000, 2000 + 3700 = 5700 > 4000),
// so the polygon is clipped as well as filled.
std::vector<GfxPoint> Star()
{
    std::vector<GfxPoint> p;
    const double pi = 3.14159265358979323846;
    for (int i = 0; i < 200; ++i) {
        const double r = i % 2 ? 1500.0 : 3700.0, a = 2 * pi * i / 200;
        p.push_back({static_cast<int32_t>(std::lround(3000 + r * std::cos(a))),
                     static_cast<int32_t>(std::lround(2000 + r * std::sin(a)))});
    }
    return p;
}

std::vector<GfxPoint> StampPoints()
{
    // A fixed seed gives the same 10,000 places on every run, so they match the circles written to
    // circles.mvg; each x is 0..5999 and each y is 0..3999.
    std::mt19937 rng(77);
    std::vector<GfxPoint> p(10000);
    for (GfxPoint& q : p) q = {static_cast<int32_t>(rng() % kWidth), static_cast<int32_t>(rng() % kHeight)};
    return p;
}

void WriteMvg(const char* folder, const std::vector<GfxPoint>& star, const std::vector<GfxPoint>& stamps)
{
    // Without a folder nothing is written; a file that cannot be opened is skipped without a
    // message.
    if (!folder) return;
    if (FILE* f = std::fopen((std::string(folder) + "/star.mvg").c_str(), "w")) {
        std::fprintf(f, "polygon");
        // Rows are flipped for ImageMagick, which counts from the top: y 0 becomes 3999.
        for (const GfxPoint& p : star) std::fprintf(f, " %d,%d", p.x, kHeight - 1 - p.y);
        std::fprintf(f, "\n");
        std::fclose(f);
    }
    if (FILE* f = std::fopen((std::string(folder) + "/circles.mvg").c_str(), "w")) {
        for (const GfxPoint& p : stamps)
            std::fprintf(f, "circle %d,%d %d,%d\n", p.x, kHeight - 1 - p.y, p.x + 12, kHeight - 1 - p.y);
        std::fclose(f);
    }
}

void SetStyle(GfxContext* gc, uint32_t type)
{
    const ColorSpec stops[2] = {ColorMakeRGB(255, 170, 40), ColorMakeRGB(120, 20, 160)};
    const uint32_t positions[2] = {0, 100};
    // A uniform style gets one stop (the first colour), and a fountain gets both stops at
    // positions 0 and 100. The style it replaces is freed.
    FillStyleFree(GcSetFillStyle(gc, FillStyleCreate(type, 256, type == FILL_UNIFORM ? 1 : 2, stops, positions, nullptr,
                                                     nullptr, 0, 0, 0, 0, nullptr, nullptr, 0)));
}

}  // namespace

int main(int argc, char** argv)
{
    // A non-numeric count gives 0 from atoi, which is raised to 1.
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const char* folder = argc > 2 ? argv[2] : nullptr;
    // The engine must be started before the context and image are made; it is stopped after both
    // are freed.
    if (!EngineInit()) return 1;
    GfxContext* gc = GcCreate();
    GfxImage* im = ImageAlloc(IMAGE_RGB, kWidth, kHeight, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    if (!gc || !im) {
        std::printf("allocation failed\n");
        return 1;
    }
    const double mp = kWidth * static_cast<double>(kHeight) / 1e6;
    const std::vector<GfxPoint> star = Star(), stamps = StampPoints();
    WriteMvg(folder, star, stamps);
    const ColorSpec navy = ColorMakeRGB(20, 30, 70);
    auto clear = [&] { ImageFillColor(im, &navy); };
    std::printf("RGB %dx%d (%.0f megapixels), best of %d, the image cleared before each run (not timed)\n", kWidth,
                kHeight, mp, repeats);

    struct Case {
        const char* name;
        uint32_t type;
        int antiAlias;
        bool ellipse;
    } cases[] = {
        {"DrawPolygon, 200-point star, uniform", FILL_UNIFORM, 0, false},
        {"DrawPolygon, 200-point star, uniform, anti-aliased", FILL_UNIFORM, 1, false},
        {"DrawPolygon, 200-point star, linear fountain", FILL_LINEAR, 0, false},
        {"DrawEllipse 6000 x 4000, uniform", FILL_UNIFORM, 0, true},
        {"DrawEllipse 6000 x 4000, uniform, anti-aliased", FILL_UNIFORM, 1, true},
        {"DrawEllipse 6000 x 4000, radial fountain", FILL_RADIAL, 0, true},
        {"DrawEllipse 6000 x 4000, radial fountain, anti-aliased", FILL_RADIAL, 1, true},
    };
    for (const Case& c : cases) {
        SetStyle(gc, c.type);
        gc->antiAlias = c.antiAlias;
        // ok is combined with &= across every repeat, so one failed draw marks the case FAILED.
        int ok = 1;
        double best = 1e300;
        for (int i = 0; i < repeats; ++i) {
            // Each run draws over a fresh navy image, so earlier output cannot change the work a
            // run does.
            clear();
            best = std::min(best, BestMs(1, [&] {
                                if (c.ellipse) {
                                    // DrawEllipse centres on the context's current point, so the
                                    // ellipse spans the whole image.
                                    const GfxPoint centre = {kWidth / 2, kHeight / 2};
                                    GcMoveTo(gc, &centre);
                                    ok &= DrawEllipse(gc, im, kWidth, kHeight);
                                } else {
                                    ok &= DrawPolygon(gc, im, star.data(), static_cast<int>(star.size()));
                                }
                            }));
        }
        // Throughput is megapixels per second: 24 MP drawn in 120 ms gives 24 × 1000 / 120 = 200
        // MP/s.
        std::printf("  %-56s %9.1f ms %8.1f MP/s%s\n", c.name, best, mp * 1000.0 / best, ok ? "" : "  (FAILED)");
    }

    // The stamps are timed without anti-aliasing, whatever the last case left set.
    gc->antiAlias = 0;
    const ColorSpec gold = ColorMakeRGB(255, 220, 90);
    // GcSetNib returns the nib it replaces, and that nib is freed here.
    NibFree(GcSetNib(gc, NibCreate(25, NIB_ELLIPSE, 100, 0, 50, 90, NIB_CURVED, &gold, nullptr)));
    int ok = 1;
    double best = 1e300;
    for (int i = 0; i < repeats; ++i) {
        clear();
        best = std::min(best, BestMs(1, [&] {
                            for (const GfxPoint& p : stamps) ok &= GcStampNib(gc, im, p.x, p.y);
                        }));
    }
    // With 10,000 stamps in 40 ms the rate is 250 stamps/ms.
    std::printf("  %-56s %9.1f ms %8.1f stamps/ms%s\n", "GcStampNib, 10,000 stamps of a 25-pixel nib", best,
                10000.0 / best, ok ? "" : "  (FAILED)");
    ImageFree(im);
    GcFree(gc);
    EngineTerm();
    return 0;
}
