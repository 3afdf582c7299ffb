// Throughput of Glass and Vardane as the maker's paint program runs them: a generated RGB picture
// (24 megapixels by default) with an elliptical selection, bevel widths 20 and 100, smoothness
// 0 and 10. Prints the median time inside the filter's calls and megapixels per second.
//
//   qorva62_bench [--size WxH] [--repeat N]
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "filters/paramblk.h"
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
        std::fprintf(stderr, "qorva62_bench: %s\n", error.c_str());
        return 2;
    }
    MakerHost maker(true);
    auto module = PluginModule::Load(folder + "\\QORVA62.8bf", error);
    if (!module) {
        std::fprintf(stderr, "qorva62_bench: %s\n", error.c_str());
        return 2;
    }
    const Image picture = GenerateSample(width, height, Mode::RGB);
    Image mask;
    MakeImage(width, height, Mode::Grey, mask);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            double dx = (x - width / 2.0) / (width * 0.37), dy = (y - height / 2.0) / (height * 0.37);
            mask.row(y)[x] = dx * dx + dy * dy <= 1.0 ? 255 : 0;
        }
    RunOptions opt;
    const ImageView maskView(mask);
    opt.mask = &maskView;
    opt.bindHost = [&](FilterRecord& r, const ImageView& doc, const ImageView* m) { maker.BeginRun(r, doc, m); };
    for (const char* name : {"Glass", "Vardane"}) {
        FilterInfo* f = module->Find(name);
        for (int bevelWidth : {20, 100})
            for (int smoothness : {0, 10}) {
                std::vector<double> times;
                for (int i = 0; i <= repeat; ++i) {
                    Image work = picture;
                    RunResult r = RunFilter(*module, *f, work, opt);
                    if (r.result != 0) {
                        std::fprintf(stderr, "qorva62_bench: %s stopped with %d\n", name, r.result);
                        return 1;
                    }
                    // The first run makes the block with the built-in defaults; the settings go in after it.
                    auto* block = reinterpret_cast<BevelParams*>(reinterpret_cast<ParamHandle*>(f->parameters)->block);
                    block->width = int16_t(bevelWidth);
                    block->smoothness = int16_t(smoothness);
                    if (i > 0) times.push_back(r.seconds);
                }
                std::sort(times.begin(), times.end());
                double median = times[times.size() / 2];
                std::printf("%-7s | %dx%d rgb | width %3d | smoothness %2d | median %8.1f ms | %6.2f MP/s\n", name, width,
                            height, bevelWidth, smoothness, median * 1e3, double(width) * height / 1e6 / median);
                f->parameters = nullptr;
            }
    }
    return 0;
}
