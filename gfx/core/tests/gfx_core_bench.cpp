// Throughput of ImageFillColor and ImageDuplicate on a 24-megapixel image,
// against memset / memcpy of the same bytes.  Not a test: run by hand.
//   gfx_core_bench [repeats]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine.h"
#include "image.h"
#include "qheap.h"

namespace {

using Clock = std::chrono::steady_clock;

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

void Bench(const char* name, int type, int w, int h, int repeats)
{
    GfxImage* im = ImageAlloc(type, w, h, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    if (!im) {
        std::printf("%s: allocation failed\n", name);
        return;
    }
    size_t bytes = static_cast<size_t>(im->byteSize);
    std::vector<uint8_t> a(bytes), b(bytes);
    std::memset(a.data(), 1, bytes);
    std::memset(b.data(), 2, bytes);

    ColorSpec colour = ColorMakeRGB(200, 100, 50);
    double fill = BestMs(repeats, [&] { ImageFillColor(im, &colour); });
    double set = BestMs(repeats, [&] { std::memset(a.data(), 0x5A, bytes); g_sink = a[bytes / 2]; });

    double dup = BestMs(repeats, [&] {
        GfxImage* d = ImageDuplicate(im);
        g_sink = d ? ImagePixelAddress(d, 0, 0)[0] : 0;
        ImageFree(d);
    });
    double copy = BestMs(repeats, [&] { std::memcpy(b.data(), a.data(), bytes); g_sink = b[bytes / 3]; });
    double allocCopy = BestMs(repeats, [&] {
        void* p = QHeapAlloc(bytes, 0);
        std::memcpy(p, a.data(), bytes);
        g_sink = static_cast<uint8_t*>(p)[bytes / 3];
        QHeapFree(p);
    });
    std::printf("%-6s %dx%d, %zu bytes\n", name, w, h, bytes);
    std::printf("  ImageFillColor %8.2f ms   memset %8.2f ms   ratio %.2f\n", fill, set, fill / set);
    std::printf("  ImageDuplicate %8.2f ms   memcpy %8.2f ms   ratio %.2f   (alloc+memcpy+free %8.2f ms, ratio %.2f)\n",
                dup, copy, dup / copy, allocCopy, dup / allocCopy);
    ImageFree(im);
}

}  // namespace

int main(int argc, char** argv)
{
    int repeats = argc > 1 ? std::atoi(argv[1]) : 7;
    if (repeats < 1) repeats = 1;
    if (!EngineInit()) {
        std::printf("engine start failed\n");
        return 1;
    }
    const int w = 6000, h = 4000;   // 24 megapixels
    Bench("RGB", IMAGE_RGB, w, h, repeats);
    Bench("CMYK", IMAGE_CMYK, w, h, repeats);
    Bench("grey", IMAGE_GREY, w, h, repeats);
    Bench("RGB+pad", IMAGE_RGB, w + 1, h, repeats);
    EngineTerm();
    return 0;
}
