#include "commands.h"

#include "faults.h"
#include "files.h"
#include "image_decode.h"
#include "image_files.h"
#include "module.h"
#include "progress.h"
#include "run.h"
#include "terminal_boxes.h"
#include "timing.h"

#include "workpool.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace fhost {
namespace {

RunHooks g_hooks;

int Fail(const std::string& message) {
    std::fprintf(stderr, "fhost: %s\n", message.c_str());
    return 2;
}

// A line for the user about what became of a file's contents (16-bit samples, transparency).
void Note(const std::string& note) {
    if (!note.empty()) std::fprintf(stderr, "fhost: note: %s\n", note.c_str());
}

// What the user is told once a file was read (`read`) or refused: a setting of the host's that the
// reading could not use (said once in the process, before the refusal's words), and what became
// of the file's samples. Returns `read`.
bool NoteRead(bool read, const std::string& path, const Image& image) {
    Note(TakeSettingNote());
    if (read) Note(ReadNote(path, image));
    return read;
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

// Everything a run or a bench needs, read from the command line.
struct Prepared {
    std::unique_ptr<PluginModule> module;
    FilterInfo* filter = nullptr;
    Image image, mask;
    FilePixels original;  // the input file's pixels, where the image keeps them as they stand
    FilePixels maskFile;  // the mask file's pixels, where the mask keeps them as they stand
    ImageView maskView;   // the mask the run sees
    RunOptions options;
};

// The image's pixels copied out of the input file's mapping, where it was read without them.
bool TakeOriginalPixels(Prepared& p, std::string& error) {
    if (!p.image.pixels.empty() || !p.original.data) return true;
    try {
        p.image.pixels.assign(p.original.data, p.original.data + p.image.rowBytes() * size_t(p.image.height));
    } catch (const std::bad_alloc&) {
        error = "not enough memory for a " + std::to_string(p.image.width) + " x " + std::to_string(p.image.height) +
                " " + ModeName(p.image.mode) + " image";
        return false;
    }
    CountPixelBytes(p.image.pixels.size());
    return true;
}

std::string SizeText(int width, int height) { return std::to_string(width) + " x " + std::to_string(height); }

// The sample picture's size without --in: --size, or the command's own; false when --size says
// none (Prepare says so).
bool SampleSize(const Args& a, int wh[2]) {
    const bool bench = a.command == "bench";
    wh[0] = bench ? 2000 : 640;
    wh[1] = bench ? 1500 : 480;
    std::string size = a.size;
    std::replace(size.begin(), size.end(), 'x', ',');
    return size.empty() || (ParseInts(size, wh, 2) && ImageSizeInRange(wh[0], wh[1]));
}

// Whether the filter rectangle selects some pixel of an image of this size: false, with the words,
// for one that is empty (or reversed) or lies wholly outside the image, which the user is told as a
// mistake of the command line. One partly outside is cut to the image by the run.
bool RectSelectsAPixel(const int r[4], int width, int height, std::string& error) {
    const std::string rect = "--rect " + std::to_string(r[0]) + "," + std::to_string(r[1]) + "," +
                             std::to_string(r[2]) + "," + std::to_string(r[3]);
    if (r[2] <= r[0] || r[3] <= r[1]) {
        error = rect + " holds no pixel: R must be more than L and B more than T (R and B are the first column and "
                       "row past it); the image is " + SizeText(width, height) + " pixels";
        return false;
    }
    if (r[2] <= 0 || r[3] <= 0 || r[0] >= width || r[1] >= height) {
        error = rect + " lies outside the image, which is " + SizeText(width, height) + " pixels (--rect 0,0," +
                std::to_string(width) + "," + std::to_string(height) + " is all of it)";
        return false;
    }
    return true;
}

// --rect, read and held against the image's size before the module is loaded: the size of the input
// file from its header, or the sample picture's. (Where the header cannot be read, the reading of
// the file says why, and the rectangle is held against the image read.)
bool CheckRect(const Args& a, RunOptions& opt, std::string& error) {
    if (a.rect.empty() || a.about) return true;
    if (!ParseInts(a.rect, opt.rect, 4)) {
        error = "--rect needs L,T,R,B";
        return false;
    }
    opt.haveRect = true;
    int wh[2];
    if (a.in.empty() ? !SampleSize(a, wh) : !ReadImageFileSize(a.in, wh[0], wh[1])) return true;
    return RectSelectsAPixel(opt.rect, wh[0], wh[1], error);
}

// Whether the mask selects some pixel of the filter rectangle (the whole image without --rect).
bool SelectsAPixel(const ImageView& mask, const RunOptions& opt) {
    int left = 0, top = 0, right = mask.width, bottom = mask.height;
    if (opt.haveRect) {  // (one that selects a pixel: see RectSelectsAPixel)
        left = std::clamp(opt.rect[0], 0, mask.width), top = std::clamp(opt.rect[1], 0, mask.height);
        right = std::clamp(opt.rect[2], 0, mask.width), bottom = std::clamp(opt.rect[3], 0, mask.height);
    }
    for (int y = top; y < bottom; ++y) {
        const uint8_t* row = mask.row(y);
        if (std::any_of(row + left, row + right, [](uint8_t v) { return v != 0; })) return true;
    }
    return false;
}

// The filter must list the mode, as a paint program offers a filter only in the modes it lists.
bool CheckMode(const Args& a, const FilterInfo& filter, Mode mode, std::string& error) {
    if (TakesImageMode(filter, int(mode))) return true;
    error = "'" + filter.name + "' of " + BaseName(a.module) + " does not work in " + ModeName(mode) +
            " mode (it takes " + ImageModeList(filter.imageModes) + "); choose one with --mode";
    return false;
}

// `mapOnly`: a raw input file whose pixels the image keeps as they stand is only mapped; the image
// then has no pixels of its own (see TakeOriginalPixels).
bool Prepare(const Args& a, Prepared& p, std::string& error, bool mapOnly = false) {
    RunOptions& opt = p.options;
    // The modules' worker pools read the thread count from the environment when they start.
    if (!a.threads.empty()) SetEnvironmentVariableA("FILTER_THREADS", a.threads.c_str());
    // A dialog or an about box needs a display: without one (or with one that cannot be reached)
    // the run is refused before the module is called, with words instead of a box no one sees.
    if ((a.dialog || a.about) && !DisplayAvailable()) {
        error = std::string(a.dialog ? "--dialog" : "--about") + " needs a display to show the filter's " +
                (a.dialog ? "dialog" : "about box") + ", and " + WhyNoDisplay();
        return false;
    }
    // A filter rectangle that selects no pixel is the user's mistake, found before the module is
    // loaded (and so before any work).
    if (!CheckRect(a, opt, error)) return false;
    p.module = PluginModule::Load(a.module, error);
    if (!p.module) return false;
    // The module's message boxes that cannot be shown have their words on the terminal.
    AnswerBoxesOnTheTerminal(p.module->handle());
    TimingMark("load module");
    PluginModule& m = *p.module;
    if (!a.entry.empty()) {
        if (!a.filter.empty()) {
            error = "choose the filter either with --filter or with --entry";
            return false;
        }
        int n = 0;
        ParseInts(a.entry, &n, 1);  // checked when parsed
        p.filter = m.Entry(n, error);
        if (!p.filter) return false;
    } else {
        p.filter = a.filter.empty() ? &m.filters()[0] : m.Find(a.filter);
        if (!p.filter) {
            error = "no filter '" + a.filter + "' in " + a.module + " (fhost list shows them)";
            return false;
        }
    }
    const FilterInfo& filter = *p.filter;
    Mode mode = Mode::RGB;
    const bool haveMode = !a.mode.empty();
    if (haveMode && !ParseMode(a.mode, mode)) {
        error = "unknown mode '" + a.mode + "' (grey, rgb or cmyk)";
        return false;
    }
    if (!a.about) {
        if (haveMode && !CheckMode(a, filter, mode, error)) return false;
        if (a.in.empty()) {
            int wh[2];
            if (!SampleSize(a, wh)) {
                error = "--size needs WIDTHxHEIGHT (1..30000 each)";
                return false;
            }
            if (!haveMode) {  // the sample picture in a mode the filter takes, RGB first
                for (Mode m2 : {Mode::CMYK, Mode::Grey, Mode::RGB})
                    if (TakesImageMode(filter, int(m2))) mode = m2;
                if (!CheckMode(a, filter, mode, error)) return false;  // it takes none of the three
            }
            p.image = GenerateSample(wh[0], wh[1], mode);
            if (p.image.empty()) {
                error = "not enough memory for the sample picture";
                return false;
            }
        } else if (haveMode) {
            if (!NoteRead(LoadImageFile(a.in, mode, p.image, error, &p.original), a.in, p.image)) return false;
        } else {
            if (!NoteRead(LoadImageFileAsIs(a.in, p.image, error, &p.original, mapOnly), a.in, p.image)) return false;
            const bool grey = p.image.mode == Mode::RGB &&
                              (p.image.pixels.empty() && p.original.data
                                   ? HoldsOnlyGrey(p.original.data, size_t(p.image.width) * p.image.height)
                                   : HoldsOnlyGrey(p.image));
            if (grey) {  // a grey picture stays grey
                if (!TakeOriginalPixels(p, error)) return false;
                CollapseToGrey(p.image);
                p.original.Release();
            }
            if (!CheckMode(a, filter, p.image.mode, error)) return false;
        }
        if (!a.res.empty()) {
            int dpi = 0;
            if (!ParseInts(a.res, &dpi, 1) || dpi < 1 || dpi > 30000) {
                error = "--res needs dots per inch (1..30000)";
                return false;
            }
            p.image.hres = p.image.vres = dpi;
        }
        // The file's pixels stand for the image as it was before the run: no copy of it is kept.
        opt.original = p.original.data;
        if (!a.mask.empty()) {
            if (!NoteRead(LoadMaskFile(a.mask, p.mask, error, &p.maskFile), a.mask, p.mask)) return false;
            if (p.mask.width != p.image.width || p.mask.height != p.image.height) {
                error = "the mask " + a.mask + " is " + SizeText(p.mask.width, p.mask.height) +
                        " pixels, not the size of the image (" + SizeText(p.image.width, p.image.height) + " pixels)";
                return false;
            }
            p.maskView = ImageView(p.mask, p.mask.pixels.empty() ? p.maskFile.data : p.mask.pixels.data());
            opt.mask = &p.maskView;
        }
        TimingMark("read input");
        // (Held against the image read too: its header may have been out of reach before.)
        if (opt.haveRect && !RectSelectsAPixel(opt.rect, p.image.width, p.image.height, error)) return false;
        // A selection with nothing in it is refused, as a paint program says that no pixels are
        // selected rather than run the filter for nothing.
        if (opt.mask && !SelectsAPixel(*opt.mask, opt)) {
            error = "the mask selects no pixel: " + a.mask + " is 0 (black) everywhere" +
                    (opt.haveRect ? " inside --rect " + a.rect : "");
            return false;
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

// Says how a run ended, when it did not complete; `said` is the number of the filter's messages
// printed before the run. Exit status 1 for a run the filter did not complete.
int Report(const RunResult& r, const Args& a, size_t said) {
    if (!r.hostError.empty()) std::fprintf(stderr, "fhost: %s\n", r.hostError.c_str());
    // A fault inside the filter that the system or the module caught: the run's answer (whatever
    // it says, a cancel too) comes from a filter that went wrong. One that answered success anyway
    // is said, and its output kept.
    const std::string fault = TakeFilterFault();
    if (!fault.empty() && r.result == 0)
        std::fprintf(stderr, "fhost: note: %s; it was caught, and the run went on\n", fault.c_str());
    // A filter that ran to its end after a Ctrl-C was asked to stop too: nothing is written.
    if (r.result == 0 && Interrupted()) {
        std::fprintf(stderr, "fhost: cancelled\n");
        return 1;
    }
    if (r.result == 0) return 0;
    if (!fault.empty()) {
        std::fprintf(stderr, "fhost: %s\n", fault.c_str());
        return 1;
    }
    std::string why = DescribeResult(r.result);
    if (Interrupted() && (r.result == 1 || r.result == -128))
        why = "cancelled (Ctrl-C)";
    else if (r.result == 1 && a.dialog)
        // (at the parameters selector for QORVA62; Brant and NUX3QX open their dialogs later)
        why = "cancelled in the filter's dialog";
    else if (r.result > 0 && FilterMessages().size() > said)
        why = "stopped (" + std::to_string(r.result) + "): the filter's message above says why";
    std::fprintf(stderr, "fhost: the filter stopped: %s\n", why.c_str());
    return 1;
}

}  // namespace

void SetRunHooks(RunHooks hooks) { g_hooks = std::move(hooks); }

void EndOtherThreads() {
    workpool::Close();
    // Bounded by the time it takes, not by a count of looks: on a loaded machine each pause lasts
    // many times what it asks for.
    const ULONGLONG end = GetTickCount64() + 3000;
    while (OtherThreads() > 0 && GetTickCount64() < end) Sleep(1);
}

namespace {

// Unloads the module once its threads have left its code (PluginModule::Unload). A thread of the
// filter still there then is said: the module stays loaded, and the thread ends with the process.
void EndModule(std::unique_ptr<PluginModule>& module, bool written) {
    if (!module) return;
    const bool unloaded = module->Unload();
    module.reset();
    TimingMark("unload module");
    if (unloaded) return;
    std::fprintf(stderr, "fhost: note: %sa thread of the filter was still running at the end; it ends with fhost\n",
                 written ? "the output is written; " : "");
}

}  // namespace

int ListCommand(const Args& a) {
    std::string error;
    auto m = PluginModule::Load(a.module, error);
    if (!m) return Fail(error);
    for (const auto& f : m->filters())
        std::printf("%d\t%s\t%s\t%s\t%s\n", f.index, f.category.c_str(), f.name.c_str(), f.entryName.c_str(),
                    ImageModeList(f.imageModes).c_str());
    std::fflush(stdout);
    EndModule(m, false);
    return 0;
}

namespace {

// The run, on `p`, which holds the module: the caller unloads it. `written`: the output was written.
int Run(const Args& a, Prepared& p, bool& written) {
    if (!a.about && a.out.empty()) return Fail("run needs --out FILE");
    std::string error;
    // The output is made ready before anything else: a type fhost does not write, a folder that is
    // not there or a file that cannot be written is said before the work, not after it.
    AtomicFileWriter out;
    if (!a.about && (!WritableImageFile(a.out, error) || !out.Open(a.out, error))) return Fail(error);
    out.CompletesRun();  // (a Ctrl-C cancels the run until the output is renamed over the old one)
    if (!Prepare(a, p, error, true)) return Fail(error);
    // A file whose size is known before the run (Netpbm, BMP) that the disk has not the room for is
    // refused before the work, not found when it is written at the end.
    if (!a.about) {
        const uint64_t bytes = ImageFileBytes(a.out, p.image);
        if (bytes && !out.HasRoomFor(bytes, error)) return Fail(error);
    }
    // The result goes to the output file as the filter writes it, where the file can take it so (a
    // raw file that holds the picture as it stands; PNG, unless the run keeps the result to a
    // selection, which reads it back): the filter reads the input's pixels (a raw input file's where
    // they are mapped), and the result is never held in memory nor copied afterwards. Otherwise (and
    // in CMYK, which the filter sees inverted) the image takes its pixels and is saved after the run.
    std::unique_ptr<RowStore> outRows;
    const bool mapped = p.image.pixels.empty() && p.original.data;
    if (!a.about && p.image.mode != Mode::CMYK && (mapped || !p.image.pixels.empty()))
        outRows = BeginImageFileRows(a.out, p.image, out, p.options.mask || p.options.haveRect);
    if (outRows) {
        p.options.store = outRows.get();
        if (!mapped) p.options.original = p.image.pixels.data();
    } else if (mapped && !TakeOriginalPixels(p, error)) {
        return Fail(error);
    }
    TimingMark("place the pixels");
    FilterInfo& filter = *p.filter;
    std::string paramsPath;
    if (!a.about) {
        // An export the registration does not list keeps its parameters under its own number.
        const std::string which =
            filter.listed ? std::to_string(filter.index) : "entry" + std::to_string(filter.resourceId);
        paramsPath = FolderOf(a.out) + "\\fhost-" + BaseName(p.module->path()) + "-" + which + ".params";
        const auto load = g_hooks.loadParams ? g_hooks.loadParams : LoadParameters;
        if (!a.fresh && !load(filter, paramsPath, error))
            std::fprintf(stderr, "fhost: the kept settings could not be used, %s: %s\n",
                         a.dialog ? "the dialog opens on the filter's own" : "the run uses the filter's own",
                         error.c_str());
    }
    ProgressBar bar(StandardErrorIsConsole());
    p.options.progress = [&bar](int32_t done, int32_t total) { bar.Update(done, total); };
    if (g_hooks.bind) g_hooks.bind(p.options);
    TimingMark("load parameters");
    const size_t said = FilterMessages().size();
    RunResult r = RunFilter(*p.module, filter, p.image, p.options);
    bar.Finish();
    TimingMark("filter run");
    if (g_hooks.ended) g_hooks.ended();
    if (outRows && !outRows->Error().empty()) return Fail(outRows->Error());
    const int status = Report(r, a, said);
    // A run that did not complete writes nothing: no output (its temporary file goes with the
    // writer), no parameters.
    if (a.about || status != 0) return status;
    p.options.original = nullptr;
    p.options.mask = nullptr;
    p.original.Release();  // the input file (or the mask's) may be the one written
    p.maskFile.Release();
    if (outRows ? !outRows->Finish(error) || !out.Commit(error) : !SaveImageFile(a.out, p.image, out, error))
        return Fail(error);
    written = true;
    for (const std::string& note : WriteNotes(a.out, p.image)) Note(note);  // (its alpha is the input's)
    TimingMark("write output");
    if (TimingOn()) {
        const uint64_t copied = PixelBytesCounted();
        std::fprintf(stderr, "fhost: timing: pixel bytes copied %12llu  (%.1f a pixel)\n", (unsigned long long)copied,
                     double(copied) / (double(p.image.width) * p.image.height));
        if (r.selectionBands > 0)
            std::fprintf(stderr, "fhost: timing: selection kept in %d band(s) of rows\n", r.selectionBands);
    }
    const auto save = g_hooks.saveParams ? g_hooks.saveParams
                                         : [](FilterInfo& f, const std::string& path, std::string& e) {
                                               return SaveParameters(f, path, e);
                                           };
    if (!paramsPath.empty() && !save(filter, paramsPath, error)) std::fprintf(stderr, "fhost: %s\n", error.c_str());
    TimingMark("save parameters");
    return 0;
}

int Bench(const Args& a, Prepared& p) {
    if (a.about) return Fail("bench does not take --about");
    std::string error;
    if (!Prepare(a, p, error)) return Fail(error);
    int repeat = 5;
    if (!a.repeat.empty()) ParseInts(a.repeat, &repeat, 1);  // checked when parsed
    const Image& image = p.image;
    if (g_hooks.bind) g_hooks.bind(p.options);
    const RunOptions& opt = p.options;
    std::vector<double> times;
    for (int i = 0; i < repeat; ++i) {
        Image work = image;
        const size_t said = FilterMessages().size();
        TakeFilterFault();  // (one said with an earlier run's success is not this run's)
        RunResult r = RunFilter(*p.module, *p.filter, work, opt);
        if (r.result != 0) return Report(r, a, said);
        times.push_back(r.seconds);
    }
    std::sort(times.begin(), times.end());
    double median = times.size() % 2 ? times[times.size() / 2] : (times[times.size() / 2 - 1] + times[times.size() / 2]) / 2;
    double area = opt.haveRect ? double(std::max(0, std::min(opt.rect[2], image.width) - std::max(0, opt.rect[0]))) *
                                     std::max(0, std::min(opt.rect[3], image.height) - std::max(0, opt.rect[1]))
                               : double(image.width) * image.height;
    std::printf("%s | %s | %dx%d %s | runs %d | median %.3f ms | min %.3f ms | %.2f MP/s | threads %d\n",
                BaseName(p.module->path()).c_str(), p.filter->name.c_str(), image.width, image.height,
                ModeName(image.mode), repeat, median * 1e3, times.front() * 1e3, median > 0 ? area / 1e6 / median : 0.0,
                workpool::Threads());
    std::fflush(stdout);
    return 0;
}

}  // namespace

int RunCommand(const Args& a) {
    Prepared p;
    bool written = false;
    const int status = Run(a, p, written);
    EndModule(p.module, written);
    return status;
}

int BenchCommand(const Args& a) {
    Prepared p;
    const int status = Bench(a, p);
    EndModule(p.module, false);
    return status;
}

}  // namespace fhost
