// Throughput of Ornavel as the maker's paint program runs it (a benchmark, not a test): a generated
// RGB picture (24 megapixels by default), symmetry types 8, 13 and 16, Normal and Color at opacity
// 100 and 50, feather 0, 50 and 100. Prints the median time inside the filter's calls (tile build and every
// row) and megapixels per second. compare_ornavel.sh times vips and ImageMagick tilings beside it.
//
//   ornavel_run_bench [--size WxH] [--repeat N]
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "filters/ornavel.h"
#include "filters/paramblk.h"
#include "filters/tileblend.h"
#include "host.h"
#include "maker_host.h"

using namespace fhost;

int main(int argc, char** argv) {
    int width = 6000, height = 4000, repeat = 3;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--size")) std::sscanf(argv[i + 1], "%dx%d", &width, &height);
        else if (!std::strcmp(argv[i], "--repeat")) repeat = std::max(1, std::atoi(argv[i + 1]));
    }
    std::string error;
    char exe[MAX_PATH];
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    std::string folder(exe);
    folder = folder.substr(0, folder.find_last_of("\\/"));
    if (!EnsureMakerConfiguration(DefaultMakerConfigFolder(), error)) {
        std::fprintf(stderr, "ornavel_run_bench: %s\n", error.c_str());
        return 2;
    }
    MakerHost maker(true);
    auto module = PluginModule::Load(folder + "\\QORVA62.8bf", error);
    if (!module) {
        std::fprintf(stderr, "ornavel_run_bench: %s\n", error.c_str());
        return 2;
    }
    FilterInfo* f = module->Find("Ornavel");
    if (!f) {
        std::fprintf(stderr, "ornavel_run_bench: no Ornavel in the module\n");
        return 2;
    }
    const Image picture = GenerateSample(width, height, Mode::RGB);
    RunOptions opt;
    opt.bindHost = [&](FilterRecord& r, const ImageView& doc, const ImageView* m) { maker.BeginRun(r, doc, m); };
    struct Blend {
        int mode;
        const char* name;
    };
    for (int type : {8, 13, 16})
        for (Blend blend : {Blend{kTileBlendNormal, "Normal"}, Blend{kTileBlendColor, "Color"}})
            for (int opacity : {100, 50})
                for (int feather : {0, 50, 100}) {
                    std::vector<double> times;
                    f->parameters = nullptr;
                    for (int i = 0; i <= repeat; ++i) {
                        Image work = picture;
                        RunResult r = RunFilter(*module, *f, work, opt);
                        if (r.result != 0) {
                            std::fprintf(stderr, "ornavel_run_bench: Ornavel stopped with %d\n", r.result);
                            return 1;
                        }
                        // The first run makes the block with the defaults; the settings go in after it.
                        auto* block =
                            reinterpret_cast<OrnavelParams*>(reinterpret_cast<ParamHandle*>(f->parameters)->block);
                        block->symmetryType = uint32_t(type);
                        block->blendMode = blend.mode;
                        block->opacity = uint32_t(opacity);
                        block->featherPercent = uint32_t(feather);
                        if (i > 0) times.push_back(r.seconds);
                    }
                    std::sort(times.begin(), times.end());
                    const double median = times[times.size() / 2];
                    std::printf("type %2d | %-6s | opacity %3d | feather %3d | %dx%d rgb | median %8.1f ms | %6.1f MP/s\n",
                                type, blend.name, opacity, feather, width, height, median * 1e3,
                                double(width) * height / 1e6 / median);
                }
    f->parameters = nullptr;
    return 0;
}
