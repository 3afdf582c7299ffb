// Throughput of Pigmora as the maker's paint program runs it: a generated RGB picture (24
// megapixels by default), densities 50 and 100, the starter brushes round.bmp (32 x 32) and
// large.bmp (128 x 128) at their own size, turned at random. Prints the median time inside the
// filter's calls, megapixels and strokes per second, and the G'MIC command that paints the same
// picture file with the same brush for comparison (the picture is written when --write is given).
//
//   pigmora_bench [--size WxH] [--repeat N] [--write FOLDER]
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "controls/config.h"
#include "filters/paramblk.h"
#include "filters/pigparams.h"
#include "host.h"
#include "maker_host.h"

using namespace fhost;

namespace {

// The stroke count of the grid (the planner's formula).
long long Strokes(int w, int h, int density) {
    const int m = std::max(w, h);
    const double s = std::sqrt(double(density) * m * m * 0.00056);
    const double c = std::max(1.0, double(w) / m * s), r = std::max(1.0, double(h) / m * s);
    return (long long)(c + 0.5) * (long long)(r + 0.5);
}

}  // namespace

int main(int argc, char** argv) {
    int width = 6000, height = 4000, repeat = 1;
    std::string write;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--size")) std::sscanf(argv[i + 1], "%dx%d", &width, &height);
        else if (!std::strcmp(argv[i], "--repeat")) repeat = std::max(1, std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--write")) write = argv[i + 1];
    }
    std::string error;
    char exe[MAX_PATH];
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    std::string folder(exe);
    folder = folder.substr(0, folder.find_last_of("\\/"));
    if (!EnsureMakerConfiguration(DefaultMakerConfigFolder(), error)) {
        std::fprintf(stderr, "pigmora_bench: %s\n", error.c_str());
        return 2;
    }
    char host[MAX_PATH] = "";
    ConfigLocate(0);
    ConfigGetHostDir(host, sizeof host);
    ConfigClose();
    MakerHost maker(true);
    auto module = PluginModule::Load(folder + "\\QORVA62.8bf", error);
    if (!module) {
        std::fprintf(stderr, "pigmora_bench: %s\n", error.c_str());
        return 2;
    }
    const Image picture = GenerateSample(width, height, Mode::RGB);
    if (!write.empty() && !SaveImageFile(write + "\\pigmora-bench.png", picture, error)) {
        std::fprintf(stderr, "pigmora_bench: %s\n", error.c_str());
        return 2;
    }
    RunOptions opt;
    opt.bindHost = [&](FilterRecord& r, const ImageView& doc, const ImageView* m) { maker.BeginRun(r, doc, m); };
    FilterInfo* f = module->Find("Pigmora");
    struct Brush {
        const char* file;
        int size;
    };
    for (const Brush& brush : {Brush{"round.bmp", 32}, Brush{"large.bmp", 128}})
        for (int density : {50, 100}) {
            std::vector<double> times;
            for (int i = 0; i <= repeat; ++i) {
                Image work = picture;
                RunResult r = RunFilter(*module, *f, work, opt);
                if (r.result != 0) {
                    std::fprintf(stderr, "pigmora_bench: Pigmora stopped with %d\n", r.result);
                    return 1;
                }
                // The first run makes the block from the current style; the settings go in after it.
                auto* p = reinterpret_cast<PigmoraParams*>(reinterpret_cast<ParamHandle*>(f->parameters)->block);
                std::snprintf(p->brushPath, sizeof p->brushPath, "%sBrushes\\%s", host, brush.file);
                p->layering = kLayerRandom;
                p->density = density;
                p->seed = 7;
                p->horizontalVariation = p->verticalVariation = 50;
                p->sizeType = kVaryNone;
                p->sizeFirst = p->sizeSecond = 100;
                p->sizeVariation = 0;
                p->angleType = kVaryRandom;
                p->angleFirst = -180, p->angleSecond = 180;
                p->transparencyType = kVaryNone;
                p->transparencyFirst = p->transparencyVariation = 0;
                if (i > 0) times.push_back(r.seconds);
            }
            std::sort(times.begin(), times.end());
            const double median = times[times.size() / 2];
            const long long strokes = Strokes(width, height, density);
            std::printf("Pigmora | %dx%d rgb | brush %3dx%-3d | density %3d | %8lld strokes | median %9.1f ms | "
                        "%6.2f MP/s | %9.0f strokes/s\n",
                        width, height, brush.size, brush.size, density, strokes, median * 1e3,
                        double(width) * height / 1e6 / median, strokes / median);
            f->parameters = nullptr;
        }
    std::printf("\nG'MIC beside it (same picture and brush; brushify's density is its own measure):\n"
                "  gmic pigmora-bench.png %sBrushes\\round.bmp luminance[1] brushify[0] [1],1,1,12,0,0,1,20%% "
                "rm[1] o out.png\n",
                host);
    return 0;
}
