// Throughput of ImageFillColor and ImageDuplicate on a 24-megapixel image,
// against memset / memcpy of the same bytes; of every row converter to
// reduced formats on 24 megapixels of rows; and of ConvertArea on a
// 24-megapixel image between pixel types, against memcpy of the
// destination's bytes.  Not a test: run by hand.
//   gfx_core_bench [repeats] [fill | dither | convert | fountain] [folder]
// With a folder, the dither run also writes the source picture and its
// 236-colour palette there as dither_source.ppm and dither_palette.ppm, for
// comparisons with other tools on the same pixels; the convert run writes
// its picture as convert_source.ppm.  The ImageMagick counterparts of the
// convert run, on a memory-mapped copy of that picture, one thread:
//   convert convert_source.ppm source.mpc
//   convert -limit thread 1 source.mpc -colorspace CMYK null:
//   convert -limit thread 1 source.mpc -colorspace Gray null:
//   convert -limit thread 1 source.mpc -dither FloydSteinberg -monochrome null:
//   convert -limit thread 1 source.mpc -ordered-dither o8x8,6 null:
// less the time of "convert -limit thread 1 source.mpc null:".
// The fountain run fills a 24-megapixel RGB image with FillArea: a linear fountain (30 degrees,
// 256 steps), an anti-aliased radial one, a conical one and a tiled 256 x 256 texture (written as
// fountain_texture.ppm with a folder).  Its ImageMagick counterparts, one thread:
//   convert -limit thread 1 -size 6000x4000 gradient: null:
//   convert -limit thread 1 -size 6000x4000 radial-gradient: null:
//   convert -limit thread 1 -size 6000x4000 tile:fountain_texture.ppm null:
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "context.h"
#include "convert.h"
#include "dither.h"
#include "engine.h"
#include "fillrender.h"
#include "fillstyle.h"
#include "image.h"
#include "palette.h"
#include "qheap.h"
#include "rowreduce.h"

namespace {

using Clock = std::chrono::steady_clock;

// Runs f repeats times and returns the fastest run in milliseconds, so a run slowed by other work
// on the machine does not count; with repeats below 1 the result stays 1e300, which main prevents
// by clamping repeats to at least 1.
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

// Each timed lambda stores one byte of its output here; writes to a volatile must happen, so the
// compiler cannot drop the measured fill or copy as unused work.
volatile uint8_t g_sink;

// Prints, for one image type and size, the best time of ImageFillColor against a memset of the
// same bytes, and of ImageDuplicate against a plain memcpy and against a heap allocate, copy and
// free; a ratio of 2.0 means the library call took twice as long as its baseline.
void Bench(const char* name, int type, int w, int h, int repeats)
{
    // A failed allocation skips only this type, so the other types are still measured.
    GfxImage* im = ImageAlloc(type, w, h, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    if (!im) {
        std::printf("%s: allocation failed\n", name);
        return;
    }
    // The baselines move exactly the image's byteSize, row padding included, so both sides of each
    // ratio handle the same number of bytes.
    size_t bytes = static_cast<size_t>(im->byteSize);
    std::vector<uint8_t> a(bytes), b(bytes);
    std::memset(a.data(), 1, bytes);
    std::memset(b.data(), 2, bytes);

    ColorSpec colour = ColorMakeRGB(200, 100, 50);
    double fill = BestMs(repeats, [&] { ImageFillColor(im, &colour); });
    double set = BestMs(repeats, [&] { std::memset(a.data(), 0x5A, bytes); g_sink = a[bytes / 2]; });

    // Each repeat both duplicates and frees, so the time includes the duplicate's allocation and
    // release as well as the copy; a failed duplicate reads 0 and is passed to ImageFree, which
    // returns 0 for null.
    double dup = BestMs(repeats, [&] {
        GfxImage* d = ImageDuplicate(im);
        g_sink = d ? ImagePixelAddress(d, 0, 0)[0] : 0;
        ImageFree(d);
    });
    double copy = BestMs(repeats, [&] { std::memcpy(b.data(), a.data(), bytes); g_sink = b[bytes / 3]; });
    // This baseline pays the same kind of heap round trip through QHeapAlloc and QHeapFree that
    // ImageDuplicate pays, so the second ratio compares against copying plus heap cost rather than
    // copying alone.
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

/* ---- row converters to reduced formats ---------------------------------- */

// A picture with smooth gradients, edges and a little noise (row 0 first).
void MakePicture(std::vector<uint8_t>& bgr, int w, int h)
{
    // The linear congruential seed is fixed, so every run and every benchmark gets the same
    // pixels; the noise is (seed >> 16) % 17 - 8, which always lies in -8..8.
    uint32_t seed = 12345;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            seed = seed * 1103515245u + 12345u;
            const int noise = static_cast<int>((seed >> 16) % 17) - 8;
            // band picks one channel to invert in each 500 by 400 block, stepping diagonally over
            // the blocks, which puts hard edges at block borders on top of the smooth ramps.
            const int band = ((x / 500) + (y / 400)) % 3;
            // Ramps run 0..254 across the width, the height and the diagonal; at x = 3000 of w =
            // 6000, channel 0 starts at 3000 * 255 / 6000 = 127 before inversion and noise.
            int c[3] = {x * 255 / w, y * 255 / h, (x + y) * 255 / (w + h)};
            c[band] = 255 - c[band];
            // bgr must hold w * h * 3 bytes, blue first, with rows packed and no padding.
            uint8_t* p = &bgr[(static_cast<size_t>(y) * w + x) * 3];
            for (int k = 0; k < 3; ++k) {
                const int v = c[k] + noise;
                // Clamped to 0..255 because an inverted 255 plus noise of up to 8 would not fit a
                // byte.
                p[k] = static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
            }
        }
}

// 236 colours spread over the cube but not on its grid.
GfxPalette* ScatteredPalette()
{
    // The fixed seed gives the same 236 colours on every run, so palette-bound converters are
    // compared on identical work; entries holds three bytes per colour, 708 in all, each the top
    // byte of the generator.
    GfxPalette* p = GfxPaletteCreate(PALETTE_SIZED_A, 236);
    if (!p) return nullptr;
    uint32_t seed = 777;
    for (int i = 0; i < 3 * 236; ++i) {
        seed = seed * 1664525u + 1013904223u;
        p->entries[i] = static_cast<uint8_t>(seed >> 24);
    }
    return p;
}

// Writes a binary PPM (P6, maxval 255) through one row buffer, storing each pixel's three input
// bytes in reverse order so the BGR layout used here becomes the RGB order PPM expects; a file
// that cannot be opened is reported and skipped.
void WritePpm(const std::string& path, const uint8_t* bgr, int w, int h)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::printf("cannot write %s\n", path.c_str());
        return;
    }
    std::fprintf(f, "P6\n%d %d\n255\n", w, h);
    std::vector<uint8_t> row(static_cast<size_t>(w) * 3);
    for (int y = 0; y < h; ++y) {
        const uint8_t* s = bgr + static_cast<size_t>(y) * w * 3;
        for (int x = 0; x < w; ++x) {
            row[3 * x] = s[3 * x + 2];
            row[3 * x + 1] = s[3 * x + 1];
            row[3 * x + 2] = s[3 * x];
        }
        std::fwrite(row.data(), 1, row.size(), f);
    }
    std::fclose(f);
}

// Which buffer feeds a converter: packed BGR (3 bytes a pixel), grey (1 byte) or indexes into the
// scattered palette (1 byte).
enum Source { kBgr, kGrey, kIndex };
// The destination, which decides both the palette passed in and the output row length in
// BenchDither.
enum Target { kBits, kStd4, kStd8, kCube, kAny, kFive };

// One table row; name is the converter's function name as text, and kind and variant go unchanged
// to DitherTableCreate.
struct Converter {
    const char* name;
    DitherRowConverter fn;
    Source source;
    Target target;
    int kind, variant;
};

// Runs every row converter over the same 6000 by 4000 picture and prints best time and throughput;
// the grey and index sources are derived once from the BGR picture, so all three sources show the
// same image.
void BenchDither(int repeats, const char* folder)
{
    const int w = 6000, h = 4000;
    const double megapixels = w * static_cast<double>(h) / 1e6;
    std::vector<uint8_t> bgr(static_cast<size_t>(w) * h * 3), grey(static_cast<size_t>(w) * h),
        index(static_cast<size_t>(w) * h), work(static_cast<size_t>(w) * h * 3);
    MakePicture(bgr, w, h);
    GfxPalette* uniform = GfxPaletteCreate(PALETTE_UNIFORM, 0);
    GfxPalette* sixteen = GfxPaletteCreate(PALETTE_SIXTEEN, 0);
    GfxPalette* scattered = ScatteredPalette();
    if (!uniform || !sixteen || !scattered) {
        std::printf("palettes: allocation failed\n");
        return;
    }
    for (size_t i = 0; i < grey.size(); ++i) {
        const uint8_t* p = &bgr[3 * i];
        // Grey is (b + 6g + 3r) / 10 on the blue-first bytes: for b = 50, g = 100, r = 200 that is
        // (50 + 600 + 600) / 10 = 125.
        grey[i] = static_cast<uint8_t>((p[0] + 6 * p[1] + 3 * p[2]) / 10);
        // Each index is the scattered palette entry GfxPaletteNearest returns for the pixel's
        // three bytes, taken last to first.
        index[i] = GfxPaletteNearest(scattered, p[2], p[1], p[0]);
    }
    if (folder) {
        const std::string dir = folder;
        WritePpm(dir + "/dither_source.ppm", bgr.data(), w, h);
        // The palette file is one row of 236 pixels, its entries read as three-byte triples in the
        // same way as the picture.
        WritePpm(dir + "/dither_palette.ppm", scattered->entries, 236, 1);
    }

// C stringizes the function name for the printout, so name and pointer cannot drift apart.
#define C(fn, s, t, kind, variant) {#fn, fn, s, t, kind, variant}
    const Converter converters[] = {
        C(RowBgrToBitsDiffused, kBgr, kBits, 2, 0),     C(RowGreyToBitsDiffused, kGrey, kBits, 2, 0),
        C(RowIndexToBitsDiffused, kIndex, kBits, 2, 0), C(RowBgrToBitsOrdered, kBgr, kBits, 3, 0),
        C(RowGreyToBitsOrdered, kGrey, kBits, 3, 0),    C(RowIndexToBitsOrdered, kIndex, kBits, 3, 0),
        C(RowBgrToStd4Diffused, kBgr, kStd4, 2, 1),     C(RowGreyToStd4Diffused, kGrey, kStd4, 2, 1),
        C(RowIndexToStd4Diffused, kIndex, kStd4, 2, 1), C(RowBgrToStd4Ordered, kBgr, kStd4, 6, 1),
        C(RowGreyToStd4Ordered, kGrey, kStd4, 6, 1),    C(RowIndexToStd4Ordered, kIndex, kStd4, 6, 1),
        C(RowBgrToStd4Nearest, kBgr, kStd4, 1, 1),      C(RowGreyToStd4Nearest, kGrey, kStd4, 1, 1),
        C(RowIndexToStd4Nearest, kIndex, kStd4, 1, 1),  C(RowBgrToStd8Ordered, kBgr, kStd8, 6, 1),
        C(RowGreyToStd8Ordered, kGrey, kStd8, 6, 1),    C(RowIndexToStd8Ordered, kIndex, kStd8, 6, 1),
        C(RowBgrToCubeDiffused, kBgr, kCube, 2, 1),     C(RowGreyToCubeDiffused, kGrey, kCube, 2, 1),
        C(RowIndexToCubeDiffused, kIndex, kCube, 2, 1), C(RowBgrToCubeOrdered, kBgr, kCube, 3, 1),
        C(RowGreyToCubeOrdered, kGrey, kCube, 3, 1),    C(RowIndexToCubeOrdered, kIndex, kCube, 3, 1),
        C(RowBgrToCubeNearest, kBgr, kCube, 1, 1),      C(RowGreyToCubeNearest, kGrey, kCube, 1, 1),
        C(RowIndexToCubeNearest, kIndex, kCube, 1, 1),  C(RowBgrToPaletteDiffused, kBgr, kAny, 2, 1),
        C(RowGreyToPaletteDiffused, kGrey, kAny, 2, 1), C(RowIndexToPaletteDiffused, kIndex, kAny, 2, 1),
        C(RowBgrToPaletteOrdered, kBgr, kAny, 3, 1),    C(RowGreyToPaletteOrdered, kGrey, kAny, 3, 1),
        C(RowBgrToRgb5Diffused, kBgr, kFive, 2, 2),     C(RowGreyToGrey5Diffused, kGrey, kFive, 2, 2),
        C(RowBgrToRgb5Ordered, kBgr, kFive, 3, 2),      C(RowGreyToGrey5Ordered, kGrey, kFive, 3, 2),
    };
#undef C
    std::printf("row converters, %dx%d (%.0f megapixels), best of %d\n", w, h, megapixels, repeats);
    for (const Converter& c : converters) {
        // 4-bit and 8-bit standard targets use the sixteen-colour palette, cube targets the
        // uniform one, kAny the scattered one, and 1-bit and 5-bit targets get none.
        GfxPalette* dst = c.target == kStd4 || c.target == kStd8 ? sixteen
                          : c.target == kCube                     ? uniform
                          : c.target == kAny                      ? scattered
                                                                  : nullptr;
        DitherTable* table = DitherTableCreate(c.kind, dst, c.variant);
        int16_t* errors = ErrorBufferCreate(w);
        const uint8_t* src = c.source == kBgr ? bgr.data() : (c.source == kGrey ? grey.data() : index.data());
        const int srcRowBytes = c.source == kBgr ? 3 * w : w;
        // Output row lengths at w = 6000: 1-bit (6000 + 7) / 8 = 750, 4-bit (6000 + 1) / 2 = 3000,
        // 5-bit as long as the source row (18000 from BGR, 6000 from grey), all others 6000; the
        // largest, 4000 rows of 18000, fits work's w * h * 3 bytes.
        const int dstRowBytes = c.target == kBits   ? (w + 7) / 8
                                : c.target == kStd4 ? (w + 1) / 2
                                : c.target == kFive ? srcRowBytes
                                                    : w;
        // A converter whose table or error buffer is missing is reported and skipped, after both
        // are released.
        if (!table || !errors) {
            std::printf("  %-26s allocation failed\n", c.name);
            DitherTableFree(table);
            QHeapFree(errors);
            continue;
        }
        int result = 1;
        const double ms = BestMs(repeats, [&] {
            // The error buffer is cleared before every repeat so each run starts from the same
            // state, not from the errors left by the previous run's last row; the clear covers 3 *
            // w + 12 int16 entries.
            std::memset(errors, 0, (3 * static_cast<size_t>(w) + 12) * sizeof(int16_t));
            // result is and-ed across repeats, so a single failing run marks the converter as
            // failed in the printout.
            result &= c.fn(nullptr, table, errors, w, h, work.data(), dstRowBytes, dst, 0, src, srcRowBytes,
                           c.source == kIndex ? scattered : nullptr, 0, 0);
            g_sink = work[work.size() / 3];
        });
        // Throughput is megapixels * 1000 / ms: 24 megapixels in 120 ms prints 200 Mpixel/s.
        std::printf("  %-26s %8.1f ms %8.1f Mpixel/s%s\n", c.name, ms, megapixels * 1000.0 / ms,
                    result ? "" : "  (failed)");
        DitherTableFree(table);
        QHeapFree(errors);
    }
    GfxPaletteFree(uniform);
    GfxPaletteFree(sixteen);
    GfxPaletteFree(scattered);
}


/* ---- ConvertArea between pixel types ----------------------------------------- */

void BenchConvert(int repeats, const char* folder)
{
    const int w = 6000, h = 4000;
    const double megapixels = w * static_cast<double>(h) / 1e6;
    // One context serves every case; only its dither mode changes between them.
    GfxContext* gc = GcCreate();
    GfxPalette* uniform = GfxPaletteCreate(PALETTE_UNIFORM, 0);
    // Every image is a single strip of w by h, so ImagePixelAddress gives a direct row address for
    // the copy in and the sampled read.
    auto strip = [&](int type) { return ImageAlloc(type, w, h, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr); };
    GfxImage* rgb = strip(IMAGE_RGB);
    GfxImage* back = strip(IMAGE_RGB);
    GfxImage* cmyk = strip(IMAGE_CMYK);
    GfxImage* grey = strip(IMAGE_GREY);
    GfxImage* bits = strip(IMAGE_BITS);
    // An 8-bit, one-plane image over the uniform palette; it stays null when the palette is
    // missing, so the single check below covers both.
    GfxImage* cube = uniform ? ImageAllocPaletted(uniform, w, h, 8, 1, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr) : nullptr;
    if (!gc || !rgb || !back || !cmyk || !grey || !bits || !cube) {
        std::printf("convert: allocation failed\n");
    } else {
        std::vector<uint8_t> picture(static_cast<size_t>(w) * h * 3);
        MakePicture(picture, w, h);
        // Copied row by row through ImagePixelAddress so the image's own row stride is kept,
        // whatever padding it carries.
        for (int y = 0; y < h; ++y)
            std::memcpy(ImagePixelAddress(rgb, 0, y), &picture[static_cast<size_t>(y) * w * 3], static_cast<size_t>(w) * 3);
        if (folder) WritePpm(std::string(folder) + "/convert_source.ppm", picture.data(), w, h);
        struct Case {
            const char* name;
            GfxImage* dst;
            GfxImage* src;
            int mode;
        } cases[] = {
            {"RGB -> CMYK", cmyk, rgb, DITHER_ORDERED},
            {"CMYK -> RGB", back, cmyk, DITHER_ORDERED},
            {"RGB -> grey", grey, rgb, DITHER_ORDERED},
            {"RGB -> 1-bit, error diffusion", bits, rgb, DITHER_DIFFUSION},
            {"RGB -> uniform cube, ordered", cube, rgb, DITHER_ORDERED},
            {"8-bit palette -> RGB", back, cube, DITHER_ORDERED},
        };
        std::printf("ConvertArea, %dx%d (%.0f megapixels), best of %d\n", w, h, megapixels, repeats);
        for (const Case& c : cases) {
            int result = 1;
            // Set per case, so the 1-bit case uses error diffusion and the others ordered
            // dithering.
            gc->ditherMode = c.mode;
            const double ms = BestMs(repeats, [&] {
                result &= ConvertArea(gc, c.dst, 0, 0, c.src, 0, 0, w, h);
                g_sink = ImagePixelAddress(c.dst, w / 2, h / 2)[0];
            });
            // The baseline is sized to the destination: for RGB -> CMYK it copies the CMYK image's
            // byteSize, 6000 * 4 * 4000 = 96,000,000 bytes when rows carry no padding.
            const size_t bytes = static_cast<size_t>(c.dst->byteSize);
            std::vector<uint8_t> from(bytes, 1), to(bytes, 2);
            const double copy = BestMs(repeats, [&] {
                std::memcpy(to.data(), from.data(), bytes);
                g_sink = to[bytes / 3];
            });
            std::printf("  %-32s %8.1f ms %8.1f Mpixel/s   memcpy of %9zu bytes %7.1f ms, ratio %5.1f%s\n", c.name, ms,
                        megapixels * 1000.0 / ms, bytes, copy, ms / copy, result ? "" : "  (failed)");
        }
    }
    // ImageFree returns 0 for null, so this cleanup also runs after a partial allocation failure.
    ImageFree(rgb);
    ImageFree(back);
    ImageFree(cmyk);
    ImageFree(grey);
    ImageFree(bits);
    ImageFree(cube);
    GfxPaletteFree(uniform);
    GcFree(gc);
}

/* ---- fills ------------------------------------------------------------------------------- */

void BenchFountain(int repeats, const char* folder)
{
    const int w = 6000, h = 4000;
    const double megapixels = w * static_cast<double>(h) / 1e6;
    GfxContext* gc = GcCreate();
    GfxImage* rgb = ImageAlloc(IMAGE_RGB, w, h, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    // The 256 by 256 texture is filled from MakePicture, so the tiles are the same pixels written
    // to fountain_texture.ppm.
    GfxImage* texture = ImageAlloc(IMAGE_RGB, 256, 256, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    if (!gc || !rgb || !texture) {
        std::printf("fountain: allocation failed\n");
    } else {
        std::vector<uint8_t> picture(256 * 256 * 3);
        MakePicture(picture, 256, 256);
        for (int y = 0; y < 256; ++y) std::memcpy(ImagePixelAddress(texture, 0, y), &picture[y * 256 * 3], 256 * 3);
        if (folder) WritePpm(std::string(folder) + "/fountain_texture.ppm", picture.data(), 256, 256);
        // Three colour stops at positions 0, 40 and 100, shared by every case; the texture case is
        // passed them too.
        const ColorSpec stops[3] = {ColorMakeRGB(230, 40, 30), ColorMakeRGB(250, 220, 60), ColorMakeRGB(30, 60, 200)};
        const uint32_t positions[3] = {0, 40, 100};
        struct Case {
            const char* name;
            uint32_t type;
            uint32_t angle;
            int antiAlias;
        } cases[] = {
            {"linear, 30 degrees, 256 steps", FILL_LINEAR, 30, 0},
            {"linear, 30 degrees, anti-aliased", FILL_LINEAR, 30, 1},
            {"radial, anti-aliased, 256 steps", FILL_RADIAL, 0, 1},
            {"radial, 256 steps", FILL_RADIAL, 0, 0},
            {"conical, 256 steps", FILL_CONICAL, 30, 0},
            {"conical, anti-aliased", FILL_CONICAL, 30, 1},
            {"texture 256 x 256, tiled", FILL_TEXTURE, 0, 0},
        };
        std::printf("FillArea, RGB %dx%d (%.0f megapixels), best of %d\n", w, h, megapixels, repeats);
        for (const Case& c : cases) {
            // One style per case; every case is passed the same texture image and its own type and
            // angle.
            FillStyle* style = FillStyleCreate(c.type, 256, 3, stops, positions, nullptr, nullptr, c.angle, 0, 0, 0,
                                               texture, nullptr, 0);
            // GcSetFillStyle hands back the style it replaces, which is freed here, so the context
            // keeps the new style and the earlier case's style is released.
            FillStyleFree(GcSetFillStyle(gc, style));
            // Anti-aliasing is a context setting, not part of the style, so it is set for each
            // case separately.
            gc->antiAlias = c.antiAlias;
            int result = 1;
            const double ms = BestMs(repeats, [&] {
                result &= FillArea(gc, rgb, 0, 0, w, h);
                g_sink = ImagePixelAddress(rgb, w / 3, h / 3)[0];
            });
            std::printf("  %-34s %8.1f ms %8.1f Mpixel/s%s\n", c.name, ms, megapixels * 1000.0 / ms,
                        result ? "" : "  (failed)");
        }
    }
    ImageFree(rgb);
    ImageFree(texture);
    GcFree(gc);
}

}  // namespace

int main(int argc, char** argv)
{
    // atoi gives 0 for text that is not a number, which is clamped to one run; with no argument
    // the count is 7.
    int repeats = argc > 1 ? std::atoi(argv[1]) : 7;
    if (repeats < 1) repeats = 1;
    // A word other than all, fill, dither, convert or fountain runs no benchmark, only engine
    // start and stop.
    const char* what = argc > 2 ? argv[2] : "all";
    const char* folder = argc > 3 ? argv[3] : nullptr;
    // Every benchmark needs the engine, so a failed start ends the program with status 1.
    if (!EngineInit()) {
        std::printf("engine start failed\n");
        return 1;
    }
    const int w = 6000, h = 4000;   // 24 megapixels
    const bool all = std::strcmp(what, "all") == 0;
    if (all || std::strcmp(what, "fill") == 0) {
        Bench("RGB", IMAGE_RGB, w, h, repeats);
        Bench("CMYK", IMAGE_CMYK, w, h, repeats);
        Bench("grey", IMAGE_GREY, w, h, repeats);
        // Width 6001 gives 18003 pixel bytes a row, not a multiple of four as 6000 * 3 = 18000 is,
        // so this case measures rows that carry padding past the last pixel.
        Bench("RGB+pad", IMAGE_RGB, w + 1, h, repeats);
    }
    if (all || std::strcmp(what, "dither") == 0) BenchDither(repeats, folder);
    if (all || std::strcmp(what, "convert") == 0) BenchConvert(repeats, folder);
    if (all || std::strcmp(what, "fountain") == 0) BenchFountain(repeats, folder);
    EngineTerm();
    return 0;
}
