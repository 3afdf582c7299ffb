// Throughput and compression of the tile codecs on whole images cut into tiles, as the swap store
// would write them.  Not a test: run by hand (bench/compare.sh sets ImageMagick's LZW TIFFs of the
// same images beside it).
//   gfx_tiles_bench [repeats] [photo.ppm | -] [folder]
// The photo is a binary PPM of any size (without one, a 6000 x 4000 picture of gradients, shapes
// and grain is made).  It is cut into RGB tiles (144 x 151), differenced and packed, then decoded
// and undifferenced.  A one-bit mask (the photo's grey at its mean, 768 x 682 tiles) and an 8-bit
// palette image (the photo diffused onto the 6 x 6 x 6 cube, 256 x 256 tiles) go through LZW.
// With a folder the mask and the palette image are written there as mask.pbm and palette.ppm.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_picture.h"
#include "gfxglobals.h"
#include "tilecodec.h"

namespace {

using namespace benchpic;
using Clock = std::chrono::steady_clock;
constexpr int32_t kBlock = TILE_BLOCK_BYTES;

// An image cut into tile blocks of one shape; pixels past the image's right and top are 0.
struct Tiles {
    int32_t type = 0, rowBytes = 0;
    std::vector<std::vector<uint8_t>> blocks;
    double imageBytes = 0;
};

// `row(y, out)` writes image row y (top first) as stored bytes; bytesPerRow of them.
template <typename RowFn>
Tiles Cut(int w, int h, int tileW, int tileH, int32_t rowBytes, int32_t type, size_t bytesPerRow, int bitsPerPixel, RowFn row)
{
    Tiles t;
    t.type = type;
    t.rowBytes = rowBytes;
    t.imageBytes = double(bytesPerRow) * h;
    std::vector<uint8_t> line(bytesPerRow);
    const int across = (w + tileW - 1) / tileW, down = (h + tileH - 1) / tileH;
    t.blocks.assign(size_t(across) * size_t(down), std::vector<uint8_t>(kBlock, 0));
    for (int y = 0; y < h; ++y) {
        row(y, line.data());
        const int tileRow = y / tileH, inTile = y % tileH;
        for (int tx = 0; tx < across; ++tx) {
            const size_t from = size_t(tx) * size_t(tileW) * size_t(bitsPerPixel) / 8;
            const size_t n = std::min(size_t(rowBytes), bytesPerRow - from);
            std::memcpy(t.blocks[size_t(tileRow * across + tx)].data() + size_t(inTile) * size_t(rowBytes), line.data() + from, n);
        }
    }
    return t;
}

template <typename F>
double BestMs(int repeats, F&& f)
{
    double best = 1e300;
    for (int i = 0; i < repeats; ++i) {
        const auto t0 = Clock::now();
        f();
        best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    return best;
}

struct Stored {
    int16_t codec = 0, filter = 0;
    std::vector<uint8_t> bytes;
};

void Report(const char* what, const Tiles& t, double encMs, double decMs, double storedBytes, int counts[6])
{
    const double mb = t.imageBytes / 1e6;
    std::printf("%-34s %6.1f MB  encode %8.1f ms %7.1f MB/s  decode %8.1f ms %7.1f MB/s  stored %9.0f bytes ratio %5.2f",
                what, mb, encMs, mb / (encMs / 1000), decMs, mb / (decMs / 1000), storedBytes, t.imageBytes / storedBytes);
    std::printf("  tiles: %d packed %d LZW %d raw %d solid\n", counts[5], counts[2], counts[1], counts[4]);
}

// Filter and pack (or LZW) every tile, then decode and undo; best of the repeats each way.
void Run(const char* what, const Tiles& t, int repeats)
{
    LzwContext* lzw = LzwContextNew();
    std::vector<uint8_t> work(size_t(TileWorkBufferBytes(kBlock)));
    std::vector<std::vector<uint8_t>> blocks = t.blocks;
    std::vector<Stored> stored(t.blocks.size());
    double encMs = 1e300;
    for (int r = 0; r < repeats; ++r) {
        for (size_t i = 0; i < blocks.size(); ++i) std::memcpy(blocks[i].data(), t.blocks[i].data(), kBlock);
        const auto t0 = Clock::now();
        for (size_t i = 0; i < blocks.size(); ++i) {
            Stored& s = stored[i];
            s.filter = TILE_FILTER_ROWS;
            s.codec = int16_t(TileFilterChoose(blocks[i].data(), t.rowBytes, t.type, kBlock, work.data(), &s.filter));
            if (s.codec == TILE_CODEC_PACKED || s.codec == TILE_CODEC_LZW) {
                const int32_t n = TileEncode(lzw, work.data(), blocks[i].data(), kBlock, s.codec);
                s.bytes.assign(work.begin(), work.begin() + n);
            } else if (s.codec == TILE_CODEC_RAW) {
                TileUnfilter(blocks[i].data(), t.rowBytes, t.type, kBlock, work.data(), s.filter);
                s.bytes.assign(blocks[i].begin(), blocks[i].end());
                s.filter = TILE_FILTER_NONE;
            } else {
                s.bytes.clear();
            }
        }
        encMs = std::min(encMs, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    int counts[6] = {};
    double storedBytes = 0;
    for (const Stored& s : stored) {
        ++counts[s.codec];
        storedBytes += s.codec == TILE_CODEC_SOLID ? 12 : s.codec == TILE_CODEC_RAW ? kBlock : double(s.bytes.size()) + 4;
    }
    const double decMs = BestMs(repeats, [&] {
        for (size_t i = 0; i < blocks.size(); ++i) {
            const Stored& s = stored[i];
            if (s.codec == TILE_CODEC_SOLID) {
                ColorSpec c{};
                std::memcpy(c.c, t.blocks[i].data(), t.type == 3 ? 4 : 3);
                SolidFill(t.type, blocks[i].data(), t.rowBytes, kBlock, &c);
                continue;
            }
            TileDecode(lzw, blocks[i].data(), s.bytes.data(), int32_t(s.bytes.size()), kBlock, t.rowBytes, t.type, s.codec);
            TileUnfilter(blocks[i].data(), t.rowBytes, t.type, kBlock, work.data(), s.filter);
        }
    });
    size_t wrong = 0;
    const size_t rowsEnd = size_t(kBlock / t.rowBytes * t.rowBytes);
    for (size_t i = 0; i < blocks.size(); ++i)
        if (std::memcmp(blocks[i].data(), t.blocks[i].data(), rowsEnd) != 0) ++wrong;
    Report(what, t, encMs, decMs, storedBytes, counts);
    if (wrong) std::printf("  %zu tiles did not come back!\n", wrong);
    LzwContextFree(lzw);
}

}  // namespace

int main(int argc, char** argv)
{
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    GfxDetectProcessor();   // the filter costs by this processor's rule
    Picture pic;
    if (argc > 2 && std::strcmp(argv[2], "-") != 0) {
        if (!ReadPpm(argv[2], &pic)) {
            std::fprintf(stderr, "cannot read %s as a binary PPM\n", argv[2]);
            return 1;
        }
    } else {
        pic = MakePicture(6000, 4000);
    }
    const int w = pic.w, h = pic.h;
    std::printf("picture %d x %d (%.1f megapixels), best of %d; %s costing\n", w, h, w * double(h) / 1e6, repeats,
                (GfxCpuFeatures() & GFX_CPUF_MMX) ? "MMX" : "table");

    // Grey for the mask; the palette image by Floyd-Steinberg onto the 6 x 6 x 6 cube.
    std::vector<uint8_t> grey(size_t(w) * size_t(h));
    double mean = 0;
    for (size_t i = 0; i < grey.size(); ++i) {
        const uint8_t* p = &pic.rgb[i * 3];
        grey[i] = uint8_t((p[2] + 6 * p[1] + 3 * p[0]) / 10);
        mean += grey[i];
    }
    mean /= double(grey.size());
    std::vector<uint8_t> index(size_t(w) * size_t(h));
    {
        std::vector<int> err(size_t(w + 2) * 3 * 2, 0);
        for (int y = 0; y < h; ++y) {
            int* cur = &err[size_t(y & 1) * size_t(w + 2) * 3];
            int* nxt = &err[size_t((y + 1) & 1) * size_t(w + 2) * 3];
            std::fill(nxt, nxt + size_t(w + 2) * 3, 0);
            for (int x = 0; x < w; ++x) {
                int level[3];
                for (int c = 0; c < 3; ++c) {
                    const int v = std::clamp(pic.rgb[(size_t(y) * size_t(w) + size_t(x)) * 3 + size_t(c)] + cur[(x + 1) * 3 + c] / 16, 0, 255);
                    level[c] = (v * 5 + 127) / 255;
                    const int e = v - level[c] * 51;
                    cur[(x + 2) * 3 + c] += e * 7;
                    nxt[x * 3 + c] += e * 3;
                    nxt[(x + 1) * 3 + c] += e * 5;
                    nxt[(x + 2) * 3 + c] += e;
                }
                index[size_t(y) * size_t(w) + size_t(x)] = uint8_t(level[0] * 36 + level[1] * 6 + level[2]);
            }
        }
    }
    const size_t maskRow = size_t(w + 7) / 8;
    auto maskRowOf = [&](int y, uint8_t* out) {
        std::memset(out, 0, maskRow);
        for (int x = 0; x < w; ++x)
            if (grey[size_t(y) * size_t(w) + size_t(x)] >= mean) out[x >> 3] |= uint8_t(0x80 >> (x & 7));
    };
    if (argc > 3) {
        const std::string dir = argv[3];
        FILE* f = std::fopen((dir + "/mask.pbm").c_str(), "wb");
        FILE* g = std::fopen((dir + "/palette.ppm").c_str(), "wb");
        if (!f || !g) {
            std::fprintf(stderr, "cannot write into %s\n", argv[3]);
            return 1;
        }
        std::fprintf(f, "P4\n%d %d\n", w, h);
        std::vector<uint8_t> line(maskRow);
        for (int y = 0; y < h; ++y) {
            maskRowOf(y, line.data());
            for (auto& b : line) b = uint8_t(~b);   // PBM: 1 is black; the engine's one-bit: 1 is white
            std::fwrite(line.data(), 1, line.size(), f);
        }
        std::fprintf(g, "P6\n%d %d\n255\n", w, h);
        for (uint8_t i : index) {
            const uint8_t rgb[3] = {uint8_t(i / 36 * 51), uint8_t(i / 6 % 6 * 51), uint8_t(i % 6 * 51)};
            std::fwrite(rgb, 1, 3, g);
        }
        std::fclose(f);
        std::fclose(g);
    }

    const Tiles rgb = Cut(w, h, 144, 151, 432, 1, size_t(w) * 3, 24, [&](int y, uint8_t* out) {
        const uint8_t* p = &pic.rgb[size_t(y) * size_t(w) * 3];
        for (int x = 0; x < w; ++x) {
            out[3 * x] = p[3 * x + 2];
            out[3 * x + 1] = p[3 * x + 1];
            out[3 * x + 2] = p[3 * x];
        }
    });
    const Tiles mask = Cut(w, h, 768, 682, 96, 6, maskRow, 1, maskRowOf);
    const Tiles pal = Cut(w, h, 256, 256, 256, 10, size_t(w), 8,
                          [&](int y, uint8_t* out) { std::memcpy(out, &index[size_t(y) * size_t(w)], size_t(w)); });

    Run("RGB photo: difference + pack", rgb, repeats);
    Run("one-bit mask: LZW", mask, repeats);
    Run("8-bit palette image: LZW", pal, repeats);
    return 0;
}
