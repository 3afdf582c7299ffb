// Throughput of DisplayDrawImage: a 24-megapixel RGB image into a 1500 x 1000 DIB with the
// engine's reduction on and off, at 1:1 into a 6000 x 4000 DIB, and onto an 8-bit cube display
// with error diffusion.  Not a test: run by hand (display_bench.sh sets ImageMagick and vips
// beside it).
//   gfx_display_bench [repeats]
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "gfx/core/dither.h"
#include "gfx/core/engine.h"
#include "gfx/core/image.h"
#include "gfx/display/display.h"
#include "gfx/display/view.h"

namespace {

using Clock = std::chrono::steady_clock;

// Runs f the given number of times and returns the shortest wall-clock time in milliseconds, so
// runs slowed by other work are dropped. The 1e300 start is replaced by the first real time, so
// with repeats of 1 it returns that single run.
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

// A memory DC over a 32-bit DIB section.
struct Target {
    HDC dc = nullptr;
    HBITMAP bmp = nullptr;
    HGDIOBJ old = nullptr;
    // The negative height makes the DIB top-down. The screen DC is needed only to make a
    // compatible memory DC and is released at once. Selecting the DIB section into the memory DC
    // makes drawing on dc land in its 32-bit pixels.
    Target(int w, int h)
    {
        BITMAPINFO bi = {};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = w;
        bi.bmiHeader.biHeight = -h;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        HDC screen = GetDC(nullptr);
        dc = CreateCompatibleDC(screen);
        ReleaseDC(nullptr, screen);
        void* bits = nullptr;
        bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        old = SelectObject(dc, bmp);
    }
    // The original object goes back into the DC before the bitmap is deleted, because GDI does not
    // delete a bitmap still selected into a DC.
    ~Target()
    {
        SelectObject(dc, old);
        DeleteObject(bmp);
        DeleteDC(dc);
    }
};

DisplayCaps g_caps;
// The capability reader handed to DisplayCreate. It copies whatever ScreenOf last put in g_caps
// and always reports success.
int ReadCaps(DisplayCaps* out)
{
    *out = g_caps;
    return 1;
}

// Describes a 1920 x 1080, 96-dpi single-plane screen at the given depth. Depths of 8 or less also
// get a raster flag and a 256-entry palette. The reader is swapped in only around DisplayCreate,
// and the previous one is restored so later displays are unaffected.
GfxDisplay* ScreenOf(int depth)
{
    g_caps = DisplayCaps{};
    g_caps.horzRes = 1920;
    g_caps.vertRes = 1080;
    g_caps.logPixelsX = g_caps.logPixelsY = 96;
    g_caps.bitsPixel = depth;
    g_caps.planes = 1;
    g_caps.rasterCaps = depth <= 8 ? 0x100 : 0;
    g_caps.sizePalette = depth <= 8 ? 256 : 0;
    DisplayCapsReader previous = DisplaySetCapsReader(ReadCaps);
    GfxDisplay* d = DisplayCreate();
    DisplaySetCapsReader(previous);
    return d;
}

}  // namespace

int main(int argc, char** argv)
{
    // Defaults to 3 repeats. Zero, negative or unparsable arguments are raised to 1, so BestMs
    // always returns a measured time.
    int repeats = argc > 1 ? std::atoi(argv[1]) : 3;
    if (repeats < 1) repeats = 1;
    if (!EngineInit()) {
        std::printf("engine start failed\n");
        return 1;
    }
    const int w = 6000, h = 4000;  // 24 megapixels
    GfxImage* rgb = ImageAlloc(IMAGE_RGB, w, h, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    GfxDisplay* deep = ScreenOf(32);
    GfxDisplay* cube = ScreenOf(8);
    // A failure to set diffusion dithering on the cube display is reported with the same message
    // as a failed allocation.
    if (!rgb || !deep || !cube || !DisplaySetDitherKind(cube, DITHER_KIND_DIFFUSION)) {
        std::printf("out of memory\n");
        return 1;
    }
    // A linear congruential generator fills every byte from the top 8 bits of its state. With a
    // fixed seed of 1, every run of the benchmark draws the same pixels.
    uint32_t s = 1;
    for (int y = 0; y < h; ++y) {
        uint8_t* row = ImagePixelAddress(rgb, 0, y);
        for (int i = 0; i < 3 * w; ++i) {
            s = s * 1664525u + 1013904223u;
            row[i] = static_cast<uint8_t>(s >> 24);
        }
    }
    // The quarter target is a quarter of each side (1500 of 6000, 1000 of 4000), and whole matches
    // the image for the 1:1 runs. Both destination rectangles are inclusive, hence 1499 and 999.
    Target quarter(1500, 1000), whole(w, h);
    const GfxRect small = {0, 0, 1499, 999}, large = {0, 0, w - 1, h - 1};
    struct Run {
        const char* name;
        GfxDisplay* d;
        int shrink;
        Target* target;
        const GfxRect* dest;
    };
    const Run runs[] = {
        {"25% into 1500 x 1000, engine reduces (cpuShrink on) ", deep, 1, &quarter, &small},
        {"25% into 1500 x 1000, StretchDIBits reduces (off)   ", deep, 0, &quarter, &small},
        {"1:1 into 6000 x 4000                                ", deep, 1, &whole, &large},
        {"25% onto an 8-bit cube display, error diffusion     ", cube, 1, &quarter, &small},
        {"1:1 onto an 8-bit cube display, error diffusion     ", cube, 1, &whole, &large},
    };
    std::printf("DisplayDrawImage of a %d x %d RGB image (best of %d)\n", w, h, repeats);
    for (const Run& r : runs) {
        // The flag is set before each run is timed. The first two runs differ only in this flag.
        DisplaySetCpuShrink(r.d, r.shrink);
        int result = 1;
        // Each call's result is ANDed in, so one failed repeat marks the line as failed. Every
        // call is timed whether or not it succeeds.
        const double ms = BestMs(repeats, [&] { result &= DisplayDrawImage(r.d, r.target->dc, rgb, r.dest, nullptr); });
        // Throughput is 24 megapixels over the best time in seconds; for example, 120 ms gives 24
        // / 0.12 = 200 MP/s.
        std::printf("  %s %8.1f ms  %7.1f source MP/s%s\n", r.name, ms, 24.0 / (ms / 1000.0), result ? "" : "  (failed)");
    }
    // The displays and the image are freed before EngineTerm. The two Targets are destroyed only
    // when main returns.
    DisplayFree(deep);
    DisplayFree(cube);
    ImageFree(rgb);
    EngineTerm();
    return 0;
}
