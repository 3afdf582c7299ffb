// Throughput of Ornavel's tile blend routines and tile builds (a benchmark, not a test): the
// eighteen routines over 6000-pixel rows of every layout, BuildTile of types 8, 13 and 16 at
// s = 1000, and the feathered builds of types 13 and 16 (seams blended through the feather mask)
// at s = 500 and 1000 beside their plain builds. Prints the median of several runs in megapixels per second. The pixels are noise
// (the colour modes' worst case: their branches are then unpredictable) or smooth waves.
//
//   ornavel_bench [--rows N] [--repeat N] [--smooth]
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "filters/symmetry.h"
#include "filters/tileblend.h"

namespace {

// Wall time since the given steady-clock point, in seconds. steady_clock is monotonic, so a change
// of the system clock during a run cannot give a negative or inflated time.
double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Times repeat calls of run, sorts the times and returns the middle one, so one slow run (a page
// fault, a context switch) does not move the result. With an even count it takes the upper middle:
// repeat 4 gives times[2]. repeat must be at least 1, which main ensures by clamping.
template <class F>
double Median(int repeat, F run) {
    std::vector<double> times;
    for (int i = 0; i < repeat; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        times.push_back(Seconds(start));
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Chooses the pixel pattern Noise returns. It is set by --smooth, and the feathered builds switch
// it around the making of their own area.
bool g_smooth = false;

// Fills bytes from a linear congruential generator stepped once per byte, so the same seed always
// gives the same buffer. Noise takes the generator's top byte. Smooth mode keeps only a 0 to 2
// jitter from the generator: i / 50 climbs slowly, (i % 4) * 70 offsets the bytes of a four-byte
// pixel, and the sum wraps at 256. Byte 101 is 2 + 70 + jitter.
std::vector<uint8_t> Noise(size_t bytes, uint32_t seed) {
    std::vector<uint8_t> v(bytes);
    for (size_t i = 0; i < bytes; ++i) {
        seed = seed * 1664525u + 1013904223u;
        v[i] = g_smooth ? uint8_t(i / 50 + (i % 4) * 70 + seed % 3) : uint8_t(seed >> 24);
    }
    return v;
}

// Indexed by mode 1 to 9, the modes the blend loop walks, so entry 0 is never printed.
const char* kNames[10] = {"", "Normal", "Darken", "Lighten", "Hue", "Saturation", "Color", "Luminosity", "Multiply",
                          "Screen"};

}  // namespace

int main(int argc, char** argv) {
    // Unknown arguments are skipped. A flag missing its value, or a non-numeric value (atoi gives
    // 0), still leaves rows and repeat at least 1.
    int rows = 4000, repeat = 5;
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "--smooth")) g_smooth = true;
        else if (!strcmp(argv[i], "--rows") && i + 1 < argc) rows = std::max(1, atoi(argv[++i]));
        else if (!strcmp(argv[i], "--repeat") && i + 1 < argc) repeat = std::max(1, atoi(argv[++i]));
    }
    // Row y starts at tile column (y * 37) % 997 and tile row y % 61, so successive rows start at
    // different places in the tile rather than at its corner.
    const int width = 6000, tileWidth = 997, tileHeight = 61;
    printf("Tile blends: %d rows of %d pixels (%.1f megapixels) under a %d x %d tile, opaque and at 50 %%, %s pixels\n",
           rows, width, width * double(rows) / 1e6, tileWidth, tileHeight, g_smooth ? "smooth" : "noise");
    printf("%-11s | layout | opaque MP/s | weighted MP/s\n", "mode");
    // Layouts 1, 3 and 4 have that many bytes per pixel, and layout 10 has four. Each layout gets
    // its own tile (seed 1) and source row (seed 2), and the layout is passed for both the tile
    // and the destination.
    for (int layout : {1, 3, 4, 10}) {
        const int bytes = layout == 1 ? 1 : layout == 3 ? 3 : 4;
        const std::vector<uint8_t> tile = Noise(size_t(tileWidth) * tileHeight * bytes, 1);
        const std::vector<uint8_t> src = Noise(size_t(width) * bytes, 2);
        // Every row writes the same dst row, so the output is discarded and only the time counts.
        std::vector<uint8_t> dst(src.size());
        for (int mode = 1; mode <= 9; ++mode) {
            TileBlendFn opaque = TileBlendOpaqueRoutine(mode);
            TileBlendWeightedFn weighted = TileBlendWeightedRoutine(mode);
            // The weight for the 50 % blend is taken once, outside the timed loops.
            const uint8_t w = TileBlendWeight(mode, 50);
            const double a = Median(repeat, [&] {
                for (int y = 0; y < rows; ++y)
                    opaque(tile.data(), tileWidth, tileWidth * bytes, (y * 37) % tileWidth, y % tileHeight,
                           int16_t(layout), width, int16_t(layout), dst.data(), src.data(), 0, 0, bytes, 1);
            });
            const double b = Median(repeat, [&] {
                for (int y = 0; y < rows; ++y)
                    weighted(tile.data(), tileWidth, tileWidth * bytes, (y * 37) % tileWidth, y % tileHeight,
                             int16_t(layout), width, int16_t(layout), dst.data(), src.data(), w, 0, 0, bytes, 1);
            });
            // Megapixels per pass: at the default 4000 rows, 6000 x 4000 = 24 MP, so a pass of 0.1
            // s prints 240.
            const double mp = width * double(rows) / 1e6;
            printf("%-11s | %6d | %11.1f | %13.1f\n", kNames[mode], layout, mp / a, mp / b);
        }
    }

    printf("\nTile builds at s = 1000, three-byte pixels\n");
    printf("%-26s | tile       | median ms | tile MP/s\n", "type");
    // Each type is created afresh on a 4000 x 4000 source with a 1000-pixel cell at (100, 100).
    // The tile-size and cell-extent computations run before the buffers below are sized from
    // tileWidth, tileHeight, extentWidth and extentHeight.
    for (int type : {kQuarterTurnQuad, kRhombusTriRotation, kKiteRotation}) {
        SymmetryCreate(int16_t(type));
        SymmetryPattern* p = SymmetryCurrent();
        p->SetSourceSize(4000, 4000);
        auto* sized = dynamic_cast<SizedCell*>(p);
        sized->cellSize = 1000;
        p->cellX = p->cellY = 100;
        p->ComputeTileSize();
        p->ComputeCellExtent();
        // The source area is exactly the cell's extent, read with stride extentWidth * 3.
        const std::vector<uint8_t> area = Noise(size_t(p->extentWidth) * p->extentHeight * 3, 3);
        std::vector<uint8_t> tile(size_t(p->tileWidth) * p->tileHeight * 3);
        const double t = Median(repeat, [&] {
            p->BuildTile(area.data(), p->extentWidth * 3, kPixelThree, kProgressNone, tile.data(), p->tileWidth * 3,
                         kPixelThree);
        });
        // Tile megapixels per second: the tile's pixels divided by the median seconds.
        printf("%-26s | %4d x %4d | %9.1f | %9.1f\n", SymmetryTypeName(type), p->tileWidth, p->tileHeight, t * 1e3,
               double(p->tileWidth) * p->tileHeight / 1e6 / t);
    }

    // Feathered builds: the cell copied out of its source area, its seams blended through the
    // feather mask, then the tile built from it, beside the build of the unfeathered cell.
    printf("\nFeathered tile builds at feather 100 %%, three-byte pixels\n");
    printf("%-26s | s    | f   | tile       | plain ms | seams ms | feathered ms\n", "type");
    // Covers types 13 and 16 at cell sizes 500 and 1000. The steps up to ComputeFeatherBounds set
    // the feather and derive its margins, and those margins then size the source area.
    for (int type : {kRhombusTriRotation, kKiteRotation})
        for (int s : {500, 1000}) {
            SymmetryCreate(int16_t(type));
            SymmetryPattern* p = SymmetryCurrent();
            p->SetSourceSize(4000, 4000);
            dynamic_cast<SizedCell*>(p)->cellSize = s;
            p->cellX = p->cellY = 400;
            p->ComputeTileSize();
            p->ComputeCellExtent();
            p->ComputeRowShift();
            p->SetFeatherPercent(100);
            p->ClearMargins();
            p->ComputeCellBounds();
            p->ComputeFeatherMargins();
            p->ComputeFeatherBounds();
            const ShortRect m = p->featherMargins;
            // The area is the cell extent grown by the feather margin on each side, so the seam
            // blend has pixels to read beyond every edge of the cell.
            const int areaWidth = p->extentWidth + m.left + m.right, areaHeight = p->extentHeight + m.top + m.bottom;
            // The feathered area is always smooth waves, whatever --smooth says. g_smooth is false
            // again once the area is made.
            g_smooth = true;
            const std::vector<uint8_t> area = Noise(size_t(areaWidth) * areaHeight * 3, 4);
            g_smooth = false;
            std::vector<uint8_t> cell(size_t(p->extentWidth) * p->extentHeight * 3);
            std::vector<uint8_t> tile(size_t(p->tileWidth) * p->tileHeight * 3);
            // Copies the extent-sized window whose corner is (m.left, m.top) in the area into the
            // packed cell, row by row. Cell row y comes from area row y + m.top, with a stride of
            // areaWidth * 3 bytes.
            auto copyCell = [&] {
                for (int y = 0; y < p->extentHeight; ++y)
                    memcpy(&cell[size_t(y) * p->extentWidth * 3],
                           &area[(size_t(y + m.top) * areaWidth + m.left) * 3], size_t(p->extentWidth) * 3);
            };
            auto build = [&] {
                p->BuildTile(cell.data(), p->extentWidth * 3, kPixelThree, kProgressNone, tile.data(), p->tileWidth * 3,
                             kPixelThree);
            };
            // Blends the cell's seams in place, reading the surrounding margins from the area.
            auto seams = [&] {
                p->BlendCellEdges(area.data(), areaWidth * 3, kPixelThree, 0, cell.data(), p->extentWidth * 3,
                                  kPixelThree);
            };
            // The plain builds use a cell that was copied once and never blended.
            copyCell();
            const double plain = Median(repeat, build);
            // Each timed seam pass recopies the cell first, since seams writes into it. The seams
            // column therefore includes the copy, and the feathered column times copy, seams and
            // build together.
            const double blend = Median(repeat, [&] {
                copyCell();
                seams();
            });
            const double feathered = Median(repeat, [&] {
                copyCell();
                seams();
                build();
            });
            printf("%-26s | %4d | %3d | %4d x %4d | %8.1f | %8.1f | %12.1f\n", SymmetryTypeName(type), s, p->feather,
                   p->tileWidth, p->tileHeight, plain * 1e3, blend * 1e3, feathered * 1e3);
        }
    // Frees the current pattern once both tables are printed.
    SymmetryFree();
    return 0;
}
