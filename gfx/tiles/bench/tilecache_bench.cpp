// The tile cache at work: a colour fill and an image merge over a tiled 24-megapixel RGB image
// whose memory budget holds a quarter of its tiles (swap files on disk, compression on), against
// the same operations on strip images.  Not a test: run by hand.
//   gfx_tilecache_bench [repeats] [photo.ppm | -] [swap folder] [compress 0/1]
// The photo is a binary PPM (without one, the made 6000 x 4000 picture of bench_picture.h).  The
// fill is FillRect of the whole image at opacity 128 (every pixel read and written through the
// one-weight kernel); the merge is MergeImage of a second picture onto the first, whole, at
// opacity 128.  Each is timed on strips, then on tiles; for the tiles the swap store's traffic is
// reported as tiles moved (64 KB blocks each way) and bytes in the swap files, both per second.
#ifdef _WIN32
#include <windows.h>
#endif

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench_picture.h"
#include "context.h"
#include "engine.h"
#include "fill.h"
#include "image.h"
#include "merge.h"
#include "swapfiles.h"
#include "tiles.h"

namespace {

using Clock = std::chrono::steady_clock;
using benchpic::Picture;

// The picture as an RGB image: blue, green, red, bottom row first; `turn` rotates the channels
// and mirrors the rows, so that a second image differs from the first everywhere.
bool Paint(GfxImage* im, const Picture& p, bool turn)
{
    const int rowBytes = (3 * p.w + 3) & ~3;
    std::vector<uint8_t> band(static_cast<size_t>(rowBytes) * 64);
    for (int y0 = 0; y0 < p.h; y0 += 64) {
        const int rows = std::min(64, p.h - y0);
        for (int i = 0; i < rows; ++i) {
            const int y = y0 + i;
            const int source = turn ? y : p.h - 1 - y;   // rows are stored bottom first
            const uint8_t* in = &p.rgb[static_cast<size_t>(source) * p.w * 3];
            uint8_t* out = &band[static_cast<size_t>(i) * rowBytes];
            for (int x = 0; x < p.w; ++x) {
                const uint8_t r = in[3 * x], g = in[3 * x + 1], b = in[3 * x + 2];
                out[3 * x] = turn ? r : b;
                out[3 * x + 1] = turn ? b : g;
                out[3 * x + 2] = turn ? g : r;
            }
        }
        if (!ImagePutRect(im, 0, y0, p.w, rows, rowBytes, band.data(), 0)) return false;
    }
    return true;
}

template <typename F>
double BestMs(int repeats, F&& f, int* result)
{
    double best = 1e300;
    for (int i = 0; i < repeats; ++i) {
        const auto t0 = Clock::now();
        *result = f();
        best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    return best;
}

struct Timing {
    double fillMs, mergeMs;
};

Timing RunOps(const Picture& p, int repeats, GfxImage* dst, GfxImage* src)
{
    GfxContext* gc = GcCreate();
    GcSetOpacity(gc, 128);
    const ColorSpec colour = ColorMakeRGB(200, 120, 40);
    int r1 = 0, r2 = 0;
    Timing t;
    t.fillMs = BestMs(
        repeats, [&] { return FillRect(gc, dst, 0, 0, p.w, p.h, nullptr, nullptr, nullptr, nullptr, &colour, 0); }, &r1);
    t.mergeMs = BestMs(
        repeats, [&] { return MergeImage(gc, dst, 0, 0, p.w, p.h, nullptr, src, 0, 0, p.w, p.h, nullptr, 0); }, &r2);
    GcFree(gc);
    if (r1 != 1 || r2 != 1) std::printf("warning: an operation failed (fill %d, merge %d)\n", r1, r2);
    return t;
}

}  // namespace

int main(int argc, char** argv)
{
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    Picture pic;
    if (argc > 2 && std::strcmp(argv[2], "-") != 0) {
        if (!benchpic::ReadPpm(argv[2], &pic)) {
            std::fprintf(stderr, "cannot read %s (a binary PPM)\n", argv[2]);
            return 2;
        }
    } else {
        pic = benchpic::MakePicture(6000, 4000);
    }
    const char* folder = argc > 3 && std::strcmp(argv[3], "-") != 0 ? argv[3] : nullptr;
    const int compress = argc > 4 ? std::atoi(argv[4]) : 1;
    if (EngineInit() != 1) return 1;
    const double mp = double(pic.w) * pic.h / 1e6;
    std::printf("picture %d x %d (%.1f megapixels, %.1f MB as RGB), best of %d\n", pic.w, pic.h, mp, mp * 3, repeats);

    // Strips: no cache.
    GfxImage* dst = ImageAlloc(IMAGE_RGB, pic.w, pic.h, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    GfxImage* src = ImageAlloc(IMAGE_RGB, pic.w, pic.h, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    if (!dst || !src || !Paint(dst, pic, false) || !Paint(src, pic, true)) return 1;
    const Timing strip = RunOps(pic, repeats, dst, src);
    ImageFree(dst);
    ImageFree(src);

    // Tiles: a budget of a quarter of one image's tiles, in chunks of four blocks.
    const int tiles = ((pic.w + 143) / 144) * ((pic.h + 150) / 151);
    const int chunks = (tiles / 4 + 3) / 4;
    TileFileCache* cache = TileCacheCreate(chunks, folder, compress);
    if (!cache || !TileCacheInstall(cache, 0)) {
        std::fprintf(stderr, "no tile cache\n");
        return 1;
    }
    dst = ImageAlloc(IMAGE_RGB, pic.w, pic.h, 0, 0, STORAGE_ALLOW_TILES, nullptr, nullptr);
    src = ImageAlloc(IMAGE_RGB, pic.w, pic.h, 0, 0, STORAGE_ALLOW_TILES, nullptr, nullptr);
    if (!dst || !src || !Paint(dst, pic, false) || !Paint(src, pic, true)) return 1;
    std::printf("tiled: %d tiles an image, budget %d chunks = %d blocks (%.1f MB), swap folder %s, compression %s\n",
                tiles, chunks, chunks * 4, chunks * 4 * 65536 / 1e6, cache->SwapFiles()->Folder(),
                compress ? "on" : "off");
    TileSwapStore::Traffic before = cache->swapStore->traffic;
    const auto t0 = Clock::now();
    const Timing tiled = RunOps(pic, repeats, dst, src);
    const double allMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    const TileSwapStore::Traffic after = cache->swapStore->traffic;
    ImageFree(dst);
    ImageFree(src);
    TileCacheDestroy(cache);

    std::printf("%-10s %12s %12s %8s\n", "", "strip ms", "tiled ms", "ratio");
    std::printf("%-10s %12.1f %12.1f %8.2f\n", "FillRect", strip.fillMs, tiled.fillMs, tiled.fillMs / strip.fillMs);
    std::printf("%-10s %12.1f %12.1f %8.2f\n", "MergeImage", strip.mergeMs, tiled.mergeMs, tiled.mergeMs / strip.mergeMs);
    const double out = double(after.tilesWritten - before.tilesWritten), in = double(after.tilesRead - before.tilesRead);
    const double outBytes = double(after.bytesWritten - before.bytesWritten),
                 inBytes = double(after.bytesRead - before.bytesRead);
    const double seconds = allMs / 1000;
    std::printf("swap over all %d repeats of both (%.1f s): %.0f tiles out, %.0f in; %.1f MB of tile blocks moved "
                "(%.1f MB/s), %.1f MB written and %.1f MB read in the swap files (%.1f MB/s), stored at %.0f%% of a block\n",
                repeats, seconds, out, in, (out + in) * 65536 / 1e6, (out + in) * 65536 / 1e6 / seconds,
                outBytes / 1e6, inBytes / 1e6, (outBytes + inBytes) / 1e6 / seconds,
                out > 0 ? 100.0 * outBytes / (out * 65536) : 0.0);
    EngineTerm();
    return 0;
}
