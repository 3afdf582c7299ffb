// Throughput of the merge path: a 24-megapixel weighted normal merge of RGB
// images through MergeImage against the bare kernel over the same rows.
// A benchmark, not a test: prints megapixels per second.
#include "context.h"
#include "engine.h"
#include "gfxglobals.h"
#include "image.h"
#include "merge.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

// Seconds from the performance counter: counts divided by counts per second. Only the difference
// between two calls is used.
double Now()
{
    LARGE_INTEGER f, c;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&c);
    return static_cast<double>(c.QuadPart) / static_cast<double>(f.QuadPart);
}

// Allocates one strip and fills every byte with (i * 7 + seed) mod 256, so the three images
// differ. Returns null if allocation fails. Writing through tileRows[0] alone relies on the strip
// layout asked for with STORAGE_WANT_STRIP.
GfxImage* Filled(int type, int w, int h, int seed)
{
    GfxImage* im = ImageAlloc(type, w, h, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    if (!im) return nullptr;
    uint8_t* p = im->tileRows[0]->data;
    for (int64_t i = 0; i < static_cast<int64_t>(im->rowBytes) * h; ++i) p[i] = static_cast<uint8_t>(i * 7 + seed);
    return im;
}

// Runs f the given number of times and keeps the shortest time in seconds, so one slow run does
// not skew the figure. 1e30 only has to exceed any real time.
template <class F> double Best(int runs, F f)
{
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        double t0 = Now();
        f();
        double t = Now() - t0;
        if (t < best) best = t;
    }
    return best;
}

}  // namespace

int main()
{
    if (!EngineInit()) return 1;
    const int w = 6000, h = 4000;
    // Megapixels per run: 6000 * 4000 / 1e6 = 24, so a best time of 0.1 s prints 240 MP/s.
    const double mp = static_cast<double>(w) * h / 1e6;
    GfxImage* dst = Filled(IMAGE_RGB, w, h, 1);
    GfxImage* src = Filled(IMAGE_RGB, w, h, 2);
    GfxImage* mask = Filled(IMAGE_MASK, w, h, 3);
    if (!dst || !src || !mask) {
        std::printf("out of memory\n");
        return 1;
    }
    GfxContext* gc = GcCreate();
    GcSetOpacity(gc, 128);
    const int runs = 3;

    // Opacity 128: the constant-weight kernel.
    double merge = Best(runs, [&] { MergeImage(gc, dst, 0, 0, w, h, nullptr, src, 0, 0, w, h, nullptr, 0); });
    // The bare loop calls the 24-bit RGB normal-merge row kernel directly, one call per row. Its
    // op record is zeroed except for the 3-byte pixel sizes. The gap to the MergeImage figure is
    // the cost of everything MergeImage does around the kernel.
    const ImageKernel* row = KernelImageRow(IMAGE_RGB, 24, MergeNormal, GfxUsePentiumProTables());
    MergeOpRecord op;
    std::memset(&op, 0, sizeof op);
    op.srcPixelBytes = op.dstPixelBytes = 3;
    WeightRecord wr = {nullptr, nullptr, 128};
    double bare = Best(runs, [&] {
        // Row offsets are cast to intptr_t so that y * rowBytes is computed in pointer width.
        for (int y = 0; y < h; ++y)
            row[WeightConstant](&op, w, dst->tileRows[0]->data + static_cast<intptr_t>(y) * dst->rowBytes,
                                src->tileRows[0]->data + static_cast<intptr_t>(y) * src->rowBytes, &wr);
    });
    std::printf("weighted normal merge, opacity 128, %d x %d RGB:\n", w, h);
    std::printf("  MergeImage   %8.1f MP/s\n", mp / merge);
    std::printf("  bare kernel  %8.1f MP/s\n", mp / bare);

    // Destination mask image (bytes 1..255 and some zeros): one weight row.
    GfxRect r = dst->bounds;
    // Attaches the mask to dst over its whole bounds. Opacity 255 next leaves the mask as the only
    // weight.
    ImageSetMask(nullptr, nullptr, dst, mask, &r);
    GcSetOpacity(gc, 255);
    double masked = Best(runs, [&] { MergeImage(gc, dst, 0, 0, w, h, nullptr, src, 0, 0, w, h, nullptr, 0); });
    WeightRecord wm = {nullptr, nullptr, 255};
    double bareMasked = Best(runs, [&] {
        for (int y = 0; y < h; ++y) {
            // Each row points the weight record at the matching mask row, so the kernel reads
            // per-pixel weights instead of the constant.
            wm.rowA = mask->tileRows[0]->data + static_cast<intptr_t>(y) * mask->rowBytes;
            row[WeightRow](&op, w, dst->tileRows[0]->data + static_cast<intptr_t>(y) * dst->rowBytes,
                           src->tileRows[0]->data + static_cast<intptr_t>(y) * src->rowBytes, &wm);
        }
    });
    std::printf("weighted normal merge through a destination mask image:\n");
    std::printf("  MergeImage   %8.1f MP/s (spans cut at zero mask bytes)\n", mp / masked);
    std::printf("  bare kernel  %8.1f MP/s (whole rows, one weight row)\n", mp / bareMasked);
    // Detaches the mask so the plain copy below merges without it.
    ImageSetMask(nullptr, nullptr, dst, nullptr, nullptr);

    // Plain copy for reference: one move of the whole strip.
    double copy = Best(runs, [&] { MergeImage(nullptr, dst, 0, 0, w, h, nullptr, src, 0, 0, w, h, nullptr, 0); });
    std::printf("plain copy through MergeImage %8.1f MP/s\n", mp / copy);

    GcFree(gc);
    ImageFree(dst);
    ImageFree(src);
    ImageFree(mask);
    EngineTerm();
    return 0;
}
