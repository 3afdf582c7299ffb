// fhost: runs the suite's filter plug-ins on image files.
#include "host.h"
#include "maker_host.h"

#include <windows.h>
#include <io.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace fhost;

namespace {

const char kUsage[] =
    "fhost - runs filter plug-ins (.8bf) on image files\n"
    "\n"
    "  fhost list MODULE\n"
    "      One line per filter: index, category, menu name, entry point.\n"
    "\n"
    "  fhost run MODULE [--filter NAME|INDEX] [--in FILE] --out FILE [options]\n"
    "      Runs one filter (the first when --filter is not given) on FILE and writes the result.\n"
    "      Without --in the built-in sample picture is used.\n"
    "      --mask FILE          selection mask (grey image of the same size; 255 = selected)\n"
    "      --mode grey|rgb|cmyk image mode handed to the filter (default: the input's, grey or rgb)\n"
    "      --rect L,T,R,B       filter rectangle (right and bottom exclusive)\n"
    "      --res DPI            image resolution (default: from the file, else 72)\n"
    "      --fg R,G,B --bg R,G,B  foreground and background colours\n"
    "      --dialog             show the filter's dialog first (parameters selector)\n"
    "      --about              show the filter's about box only (no --in/--out needed)\n"
    "      --fresh              start from empty parameters instead of the last run's\n"
    "      --no-advance-state   withhold the advanceState callback (the filter then works in one piece\n"
    "                           or through the host's continue loop)\n"
    "      --maker-host         play the paint program QORVA62 was made for (on by itself for\n"
    "                           QORVA62.8bf): its private channel, its suite configuration (installed\n"
    "                           beside fhost.exe when there is none), message boxes answered on the\n"
    "                           terminal unless --dialog\n"
    "      The filter's parameters are kept between runs in a file beside the output\n"
    "      (fhost-<module>-<index>.params), so a run without --dialog repeats the last settings.\n"
    "\n"
    "  fhost bench MODULE [--filter NAME|INDEX] [--in FILE] [--repeat N] [run options]\n"
    "      Runs the filter N times (default 5) on fresh copies of the input and prints the median and\n"
    "      minimum wall time inside the filter's calls, and megapixels per second of the filter area.\n"
    "      Without --in: a generated picture, --size WxH (default 2000x1500).\n"
    "\n"
    "Images: PNG, BMP (read and written), JPEG/GIF/TGA (read), PAM (grey, RGB and CMYK), PGM, PPM.\n"
    "CMYK and PNG/BMP: C = 255-R, M = 255-G, Y = 255-B, K = min(C,M,Y) taken out of C, M, Y;\n"
    "back: R = 255 - min(255, C+K). Write .pam to keep CMYK pixels exactly.\n"
    "Exit status: 0 when the filter returned 0; 1 when it returned anything else; 2 for bad usage or\n"
    "input the host could not read.\n";

int Fail(const std::string& message) {
    std::fprintf(stderr, "fhost: %s\n", message.c_str());
    return 2;
}

bool ParseInts(const std::string& text, int* out, int count) {
    const char* p = text.c_str();
    for (int i = 0; i < count; ++i) {
        char* end = nullptr;
        long v = std::strtol(p, &end, 10);
        if (end == p || v < -100000 || v > 100000) return false;
        out[i] = int(v);
        p = end;
        if (i + 1 < count) {
            if (*p != ',') return false;
            ++p;
        }
    }
    return *p == 0;
}

struct Args {
    std::string command, module, filter, in, out, mask, mode, rect, res, fg, bg, size;
    bool dialog = false, about = false, fresh = false, noAdvance = false, makerHost = false;
    int repeat = 5;
};

bool ParseArgs(int argc, char** argv, Args& a, std::string& error) {
    if (argc < 2) { error = "no command (see fhost --help)"; return false; }
    a.command = argv[1];
    if (a.command == "--help" || a.command == "-h" || a.command == "help") return true;
    if (a.command != "list" && a.command != "run" && a.command != "bench") {
        error = "unknown command '" + a.command + "' (see fhost --help)";
        return false;
    }
    if (argc < 3 || argv[2][0] == '-') { error = "missing MODULE after '" + a.command + "'"; return false; }
    a.module = argv[2];
    for (int i = 3; i < argc; ++i) {
        std::string k = argv[i];
        auto value = [&](std::string& v) {
            if (i + 1 >= argc) { error = "missing value after " + k; return false; }
            v = argv[++i];
            return true;
        };
        if (k == "--filter") { if (!value(a.filter)) return false; }
        else if (k == "--in") { if (!value(a.in)) return false; }
        else if (k == "--out") { if (!value(a.out)) return false; }
        else if (k == "--mask") { if (!value(a.mask)) return false; }
        else if (k == "--mode") { if (!value(a.mode)) return false; }
        else if (k == "--rect") { if (!value(a.rect)) return false; }
        else if (k == "--res") { if (!value(a.res)) return false; }
        else if (k == "--fg") { if (!value(a.fg)) return false; }
        else if (k == "--bg") { if (!value(a.bg)) return false; }
        else if (k == "--size") { if (!value(a.size)) return false; }
        else if (k == "--repeat") {
            std::string v;
            if (!value(v)) return false;
            if (!ParseInts(v, &a.repeat, 1) || a.repeat < 1 || a.repeat > 10000) { error = "--repeat needs a count from 1 to 10000"; return false; }
        }
        else if (k == "--dialog") a.dialog = true;
        else if (k == "--about") a.about = true;
        else if (k == "--fresh") a.fresh = true;
        else if (k == "--no-advance-state") a.noAdvance = true;
        else if (k == "--maker-host") a.makerHost = true;
        else { error = "unknown option '" + k + "' (see fhost --help)"; return false; }
    }
    return true;
}

std::string BaseName(const std::string& path) {
    size_t s = path.find_last_of("/\\");
    std::string b = s == std::string::npos ? path : path.substr(s + 1);
    size_t dot = b.find_last_of('.');
    return dot == std::string::npos ? b : b.substr(0, dot);
}

std::string FolderOf(const std::string& path) {
    size_t s = path.find_last_of("/\\");
    return s == std::string::npos ? std::string(".") : path.substr(0, s);
}

int List(PluginModule& m) {
    for (const auto& f : m.filters())
        std::printf("%d\t%s\t%s\t%s\n", f.index, f.category.c_str(), f.name.c_str(), f.entryName.c_str());
    return 0;
}

bool PrepareRun(const Args& a, PluginModule& m, FilterInfo*& filter, Image& image, Image& mask, RunOptions& opt,
                std::string& error) {
    filter = a.filter.empty() ? &m.filters()[0] : m.Find(a.filter);
    if (!filter) {
        error = "no filter '" + a.filter + "' in " + a.module + " (fhost list shows them)";
        return false;
    }
    Mode mode = Mode::RGB;
    bool haveMode = !a.mode.empty();
    if (haveMode && !ParseMode(a.mode, mode)) { error = "unknown mode '" + a.mode + "' (grey, rgb or cmyk)"; return false; }
    if (!a.about) {
        if (a.in.empty()) {
            int wh[2] = {a.command == "bench" ? 2000 : 640, a.command == "bench" ? 1500 : 480};
            std::string size = a.size;
            std::replace(size.begin(), size.end(), 'x', ',');
            if (!size.empty() && (!ParseInts(size, wh, 2) || wh[0] < 1 || wh[1] < 1 || wh[0] > 30000 || wh[1] > 30000)) {
                error = "--size needs WIDTHxHEIGHT";
                return false;
            }
            image = GenerateSample(wh[0], wh[1], haveMode ? mode : Mode::RGB);
        } else {
            Image loaded;
            if (!LoadImageFile(a.in, Mode::RGB, loaded, error)) return false;
            // Keep a grey file grey unless a mode was asked for.
            Image probe;
            std::string ignore;
            if (!haveMode) {
                if (LoadImageFile(a.in, Mode::Grey, probe, ignore)) {
                    Image back = ConvertImage(probe, Mode::RGB);
                    mode = back.pixels == loaded.pixels ? Mode::Grey : Mode::RGB;
                }
            }
            if (!LoadImageFile(a.in, mode, image, error)) return false;
        }
        if (!a.res.empty()) {
            int dpi = 0;
            if (!ParseInts(a.res, &dpi, 1) || dpi < 1 || dpi > 30000) { error = "--res needs dots per inch (1..30000)"; return false; }
            image.hres = image.vres = dpi;
        }
        if (!a.mask.empty()) {
            if (!LoadMaskFile(a.mask, mask, error)) return false;
            if (mask.width != image.width || mask.height != image.height) {
                error = "the mask " + a.mask + " is not the size of the image";
                return false;
            }
            opt.mask = &mask;
        }
        if (!a.rect.empty()) {
            if (!ParseInts(a.rect, opt.rect, 4)) { error = "--rect needs L,T,R,B"; return false; }
            opt.haveRect = true;
        }
    }
    for (auto [text, dst] : {std::pair<const std::string*, uint8_t*>{&a.fg, opt.foreground}, {&a.bg, opt.background}}) {
        if (text->empty()) continue;
        int c[3];
        if (!ParseInts(*text, c, 3) || std::any_of(c, c + 3, [](int v) { return v < 0 || v > 255; })) {
            error = "colours are R,G,B with values 0..255";
            return false;
        }
        for (int i = 0; i < 3; ++i) dst[i] = uint8_t(c[i]);
    }
    opt.about = a.about;
    opt.showDialog = a.dialog;
    opt.fresh = a.fresh;
    opt.advanceState = !a.noAdvance;
    return true;
}

int Report(const RunResult& r) {
    if (!r.hostError.empty()) std::fprintf(stderr, "fhost: %s\n", r.hostError.c_str());
    if (r.result != 0) {
        std::fprintf(stderr, "fhost: the filter stopped: %s\n", DescribeResult(r.result).c_str());
        return 1;
    }
    return 0;
}

// Tells what the maker's program was asked to do by the filter.
void ReportMaker(const MakerHost* maker) {
    if (maker && maker->command())
        std::fprintf(stderr, "fhost: the filter asked the host to run its command %d\n", int(maker->command()));
}

void BindMaker(MakerHost* maker, RunOptions& opt) {
    if (!maker) return;
    opt.bindHost = [maker](FilterRecord& record, const Image& document, const Image* mask) {
        maker->BeginRun(record, document, mask);
    };
}

int Run(const Args& a, PluginModule& m, MakerHost* maker) {
    if (!a.about && a.out.empty()) return Fail("run needs --out FILE");
    FilterInfo* filter;
    Image image, mask;
    RunOptions opt;
    std::string error;
    if (!PrepareRun(a, m, filter, image, mask, opt, error)) return Fail(error);
    std::string paramsPath;
    if (!a.about) {
        paramsPath = FolderOf(a.out) + "\\fhost-" + BaseName(m.path()) + "-" + std::to_string(filter->index) + ".params";
        if (!a.fresh && !LoadParameters(*filter, paramsPath, error))
            std::fprintf(stderr, "fhost: ignoring the saved parameters: %s\n", error.c_str());
    }
    opt.terminalProgress = _isatty(_fileno(stderr)) != 0;
    BindMaker(maker, opt);
    RunResult r = RunFilter(m, *filter, image, opt);
    ReportMaker(maker);
    int status = Report(r);
    if (a.about) return status;
    if (!paramsPath.empty() && !SaveParameters(*filter, paramsPath, error))
        std::fprintf(stderr, "fhost: could not keep the parameters: %s\n", error.c_str());
    if (status != 0) return status;
    if (!SaveImageFile(a.out, image, error)) return Fail(error);
    return 0;
}

int Bench(const Args& a, PluginModule& m, MakerHost* maker) {
    FilterInfo* filter;
    Image image, mask;
    RunOptions opt;
    std::string error;
    if (!PrepareRun(a, m, filter, image, mask, opt, error)) return Fail(error);
    if (a.about) return Fail("bench does not take --about");
    BindMaker(maker, opt);
    std::vector<double> times;
    for (int i = 0; i < a.repeat; ++i) {
        Image work = image;
        RunResult r = RunFilter(m, *filter, work, opt);
        if (r.result != 0) return Report(r);
        times.push_back(r.seconds);
    }
    std::sort(times.begin(), times.end());
    double median = times.size() % 2 ? times[times.size() / 2] : (times[times.size() / 2 - 1] + times[times.size() / 2]) / 2;
    double area = opt.haveRect ? double(std::max(0, std::min(opt.rect[2], image.width) - std::max(0, opt.rect[0]))) *
                                     std::max(0, std::min(opt.rect[3], image.height) - std::max(0, opt.rect[1]))
                               : double(image.width) * image.height;
    std::printf("%s | %s | %dx%d %s | runs %d | median %.3f ms | min %.3f ms | %.2f MP/s\n", BaseName(m.path()).c_str(),
                filter->name.c_str(), image.width, image.height, ModeName(image.mode), a.repeat, median * 1e3,
                times.front() * 1e3, median > 0 ? area / 1e6 / median : 0.0);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Args a;
    std::string error;
    if (!ParseArgs(argc, argv, a, error)) return Fail(error);
    if (a.command == "--help" || a.command == "-h" || a.command == "help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // The maker's program sets up what its module needs before loading it.
    std::unique_ptr<MakerHost> maker;
    if (a.makerHost || IsMakerModule(a.module)) {
        if (!EnsureMakerConfiguration(DefaultMakerConfigFolder(), error)) return Fail(error);
        maker.reset(new MakerHost(!a.dialog));
    }
    auto m = PluginModule::Load(a.module, error);
    if (!m) return Fail(error);
    if (a.command == "list") return List(*m);
    if (a.command == "run") return Run(a, *m, maker.get());
    return Bench(a, *m, maker.get());
}
