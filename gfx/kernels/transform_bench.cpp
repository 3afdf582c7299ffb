/*
 * transform_bench.cpp - throughput of the image rotation: a 24-megapixel
 * RGB image (6000 x 4000) turned by 30 degrees about its centre into the
 * image that holds it, bilinear and nearest neighbour.  Reports megapixels
 * per second of source and of destination.
 */
#include <stdio.h>

#include <chrono>
#include <random>
#include <vector>

#include "gfx/core/context.h"
#include "gfx/core/engine.h"
#include "gfx/core/image.h"
#include "gfx/kernels/affine.h"
#include "gfx/kernels/transform.h"

int main()
{
    if (!EngineInit()) {
        fprintf(stderr, "engine start failed\n");
        return 1;
    }
    const int w = 6000, h = 4000, angle = 30, reps = 3;
    AffineMatrix m;
    int dw = 0, dh = 0;
    // The call fills dw, dh and m: the destination buffer and image below are sized from dw and
    // dh, and the timed transform passes m's six coefficients.
    AffineRotateAboutCentre(&dw, &dh, &m, w, h, angle, 0);

    // Both buffers are row bytes for 24-bit pixels times the height, with the product formed in
    // size_t rather than int.
    std::vector<uint8_t> srcPixels(static_cast<size_t>(ImageRowBytesFor(w, 24)) * h);
    std::vector<uint8_t> dstPixels(static_cast<size_t>(ImageRowBytesFor(dw, 24)) * dh);
    // A fixed seed gives the same source bytes on every run, so timings from separate runs
    // compare.
    std::mt19937 rng(1);
    for (auto& b : srcPixels) b = static_cast<uint8_t>(rng());
    GfxImage* src = ImageCreate(IMAGE_RGB, w, h, 72, 72, srcPixels.data());
    GfxImage* dst = ImageCreate(IMAGE_RGB, dw, dh, 72, 72, dstPixels.data());
    GfxContext* gc = GcCreate();
    if (!src || !dst || !gc) {
        fprintf(stderr, "setup failed\n");
        return 1;
    }
    printf("rotate %dx%d RGB by %d degrees into %dx%d\n", w, h, angle, dw, dh);
    // Mode 2 runs first and is reported as bilinear; mode 1 is reported as nearest.
    for (int mode : {2, 1}) {
        GcSetResampleMode(gc, mode);
        // Only the fastest of the reps runs is kept, so a slow first pass does not count.
        double best = 1e30;
        for (int r = 0; r < reps; ++r) {
            const auto t0 = std::chrono::steady_clock::now();
            const int ok = TransformImage(gc, src, dst, nullptr, m.a, m.b, m.tx, m.c, m.d, m.ty);
            const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            if (!ok) {
                fprintf(stderr, "transform failed\n");
                return 1;
            }
            if (s < best) best = s;
        }
        // Rates divide pixel counts by the best time: 24,000,000 source pixels in 0.5 s gives 48.0
        // source MP/s.
        printf("%-8s %8.1f ms  %7.1f source MP/s  %7.1f destination MP/s\n",
               mode == 2 ? "bilinear" : "nearest", best * 1e3, w * double(h) / best / 1e6,
               dw * double(dh) / best / 1e6);
    }
    GcFree(gc);
    ImageFree(src);
    ImageFree(dst);
    EngineTerm();
    return 0;
}
