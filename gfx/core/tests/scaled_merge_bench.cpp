// Throughput of scaled merges that convert their source: a 24-megapixel grey
// image scaled onto an RGB image, nearest and smooth, shrinking and growing,
// against the same merge of an RGB source (nothing to convert) and of a grey
// source onto grey.  Not a test: run by hand.
//   gfx_scaled_merge_bench [repeats]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "context.h"
#include "engine.h"
#include "image.h"
#include "merge.h"

namespace {

using Clock = std::chrono::steady_clock;

// Runs f repeats times and keeps the shortest wall-clock time in milliseconds, so one slow run
// does not skew the figure. Starting at 1e300 means the first run always sets best.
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

// Fills every byte of the strip, row padding included, with i * 7 + seed, keeping only the low 8
// bits. The seed gives each image different contents. The 64-bit index is wide enough for rowBytes
// * h at any image size.
GfxImage* Filled(int type, int w, int h, int seed)
{
    GfxImage* im = ImageAlloc(type, w, h, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    if (!im) return nullptr;
    uint8_t* p = im->tileRows[0]->data;
    for (int64_t i = 0; i < static_cast<int64_t>(im->rowBytes) * h; ++i) p[i] = static_cast<uint8_t>(i * 7 + seed);
    return im;
}

}  // namespace

int main(int argc, char** argv)
{
    // atoi returns 0 for a non-number, and that, like any value under 1, becomes a single repeat.
    int repeats = argc > 1 ? std::atoi(argv[1]) : 3;
    if (repeats < 1) repeats = 1;
    if (!EngineInit()) {
        std::printf("engine start failed\n");
        return 1;
    }
    const int w = 6000, h = 4000;  // 24 megapixels
    GfxImage* grey = Filled(IMAGE_GREY, w, h, 1);
    GfxImage* rgb = Filled(IMAGE_RGB, w, h, 2);
    GfxContext* gc = GcCreate();
    if (!grey || !rgb || !gc) {
        std::printf("out of memory\n");
        return 1;
    }
    const struct { const char* name; int dw, dh; } sizes[] = {
        {"shrinking to 4500 x 3000", 4500, 3000},
        {"growing to 7200 x 4800", 7200, 4800},
    };
    for (const auto& s : sizes) {
        GfxImage* dstRgb = Filled(IMAGE_RGB, s.dw, s.dh, 3);
        GfxImage* dstGrey = Filled(IMAGE_GREY, s.dw, s.dh, 4);
        if (!dstRgb || !dstGrey) {
            std::printf("out of memory\n");
            return 1;
        }
        std::printf("%d x %d source %s:\n", w, h, s.name);
        // Mode 1 is reported as nearest and mode 2 as smooth. GcSetResampleMode applies the mode
        // to every merge that follows.
        for (int mode : {1, 2}) {
            GcSetResampleMode(gc, mode);
            int ok = 1;
            // Times merging the whole w x h source onto the whole s.dw x s.dh destination. ok is
            // ANDed with every timed run, so a single failure is reported.
            auto merge = [&](GfxImage* dst, GfxImage* src) {
                return BestMs(repeats, [&] {
                    ok &= MergeImage(gc, dst, 0, 0, s.dw, s.dh, nullptr, src, 0, 0, w, h, nullptr, 0);
                });
            };
            const double converting = merge(dstRgb, grey);
            const double plain = merge(dstRgb, rgb);
            const double greyOnGrey = merge(dstGrey, grey);
            // Throughput counts source megapixels, 24 here. At 200 ms that is 24 / 0.2 = 120 MP/s.
            const double mp = static_cast<double>(w) * h / 1e6;
            std::printf("  %-7s grey onto RGB %8.1f ms (%6.1f MP/s)   RGB onto RGB %8.1f ms   ratio %.2f   "
                        "grey onto grey %8.1f ms   ratio %.2f%s\n",
                        mode == 1 ? "nearest" : "smooth", converting, mp / (converting / 1000), plain,
                        converting / plain, greyOnGrey, converting / greyOnGrey, ok ? "" : "   (a merge failed)");
        }
        ImageFree(dstRgb);
        ImageFree(dstGrey);
    }
    GcFree(gc);
    ImageFree(grey);
    ImageFree(rgb);
    EngineTerm();
    return 0;
}
