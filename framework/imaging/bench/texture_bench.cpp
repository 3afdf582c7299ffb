// texture_bench: speed of the texture engine's row evaluator (not a test).
//
//   nx_texture_bench [repeats] [cell size in pixels]
//
// A 6000 x 4000 picture evaluated row by row through a kind-2 wiretap (one 32-bit pixel per
// point) into a buffer of the same size, the way the texture generator renders: each row's points
// built in single precision across the picture (2 texture units along its longer side), then one
// Compute per row. Three trees: value noise (procedure 8) alone, nearest cell (12) alone, and the
// three-node tree of value noise glued over nearest cell (glue 2, blend). The leaves are zoomed so
// one lattice cell spans the given number of pixels (64 by default), the cell size to give
// `vips perlin` and `vips worley` (compare_texture.sh). Each figure is the best of the repeats, in
// milliseconds and megapixels per second.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "foundation/CMemPool.h"
#include "imaging/texture/CTexture.h"

namespace {

const unsigned long kW = 6000, kH = 4000;

double Render(CTexture& root, std::vector<unsigned long>& pixels, std::vector<C2Vector>& row) {
    const auto t0 = std::chrono::steady_clock::now();
    root.InstallWiretap(pixels.data(), kW, CTexture::ePixel);
    root.Prepare(nullptr, 0);
    const float s = static_cast<float>(2.0 / kW);
    const float x0 = (0.5f - static_cast<float>(kW >> 1)) * s;
    float y = (0.5f - static_cast<float>(kH >> 1)) * s;
    for (unsigned long r = 0; r < kH; ++r, y += s) {
        float x = x0;
        for (unsigned long c = 0; c < kW; ++c, x += s) row[c].Set(x, y);
        root.Compute(row.data(), kW, r, 0, nullptr, 0);
    }
    root.RemoveWiretap();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
    const int repeats = argc > 1 && std::atoi(argv[1]) > 0 ? std::atoi(argv[1]) : 3;
    const double cell = argc > 2 && std::atof(argv[2]) > 0 ? std::atof(argv[2]) : 64.0;
    if (!CMemPool::Initialize(16UL << 20, 16UL << 20) || !CTexture::InitTables()) {
        std::fprintf(stderr, "pools or tables could not be made\n");
        return 1;
    }
    // One texture unit spans kW / 2 pixels: zoom the leaves so one cell spans `cell` pixels.
    const double zoom = (kW / 2.0) / cell;
    const C23Affine place(zoom, 0, 0, zoom, 0.37, -0.81);
    std::vector<unsigned long> pixels(static_cast<std::size_t>(kW) * kH);
    std::vector<C2Vector> row(kW);
    const double mp = kW * static_cast<double>(kH) / 1e6;

    CTexture noise, cells;
    noise.MakeLeafNode(8);
    noise.SetTrans(place);
    cells.MakeLeafNode(12);
    cells.SetTrans(place);
    CTexture* top = new CTexture(noise);
    CTexture* base = new CTexture(cells);
    CTexture tree;
    if (!top || !base || !tree.MakeGlueNode(2, top, base)) {
        std::fprintf(stderr, "tree could not be made\n");
        return 1;
    }
    struct Case {
        const char* name;
        CTexture* root;
    };
    const Case cases[] = {
        {"value noise (8)", &noise},
        {"nearest cell (12)", &cells},
        {"value noise over nearest cell (8, 12, glue 2)", &tree},
    };
    std::printf("%lu x %lu, one point per pixel, cells of %.0f pixels, best of %d:\n", kW, kH, cell, repeats);
    unsigned long check = 0;
    for (const Case& c : cases) {
        double best = 1e30;
        for (int r = 0; r < repeats; ++r) {
            const double t = Render(*c.root, pixels, row);
            if (t < best) best = t;
        }
        for (std::size_t i = 0; i < pixels.size(); i += 4099) check += pixels[i];
        std::printf("  %-48s %9.1f ms  %8.1f MP/s\n", c.name, best * 1e3, mp / best);
    }
    std::printf("  (check %08lx)\n", check);
    CTexture::DisposeTables();
    return 0;
}
