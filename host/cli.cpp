/*
 * Parses fhost's command line against two static tables, one of options and one of commands, and
 * builds the help text from the same tables. ParseArgs takes the command from argv[1] and the
 * module from argv[2], then matches each later word against Options(). A flag row sets its bool
 * through a pointer to member. A value row takes the next word, runs its check function when it
 * has one, and stores the text. Only the three counts are range-checked here; every other value
 * stays text for the command to read, often through ParseInts.
 */
#include "cli.h"

#include "commands.h"

#include <cstdlib>
#include <cstring>

namespace fhost {
namespace {

// The three checkers share one pattern: "" means accepted, otherwise the message ParseArgs
// reports. ParseInts with a count of 1 refuses trailing text, so "5x" and "5,6" fail as well as 0
// or 10001.
std::string CheckRepeat(const std::string& v) {
    int n = 0;
    if (!ParseInts(v, &n, 1) || n < 1 || n > 10000) return "--repeat needs a count from 1 to 10000";
    return "";
}

std::string CheckThreads(const std::string& v) {
    int n = 0;
    if (!ParseInts(v, &n, 1) || n < 1 || n > 64) return "--threads needs a count from 1 to 64";
    return "";
}

std::string CheckEntry(const std::string& v) {
    int n = 0;
    if (!ParseInts(v, &n, 1) || n < 1 || n > 99) return "--entry needs the number N of an export ENTRYPOINTN (1 to 99)";
    return "";
}

}  // namespace

// The table is built once, on the first call, and its order is the order --help prints. A row with
// a null flag takes a value, so each row fills exactly one of text or flag.
const std::vector<OptionSpec>& Options() {
    static const std::vector<OptionSpec> options = {
        {"--filter", "NAME|INDEX", "the filter to run (default: the module's first; fhost list shows them)",
         &Args::filter, nullptr, nullptr},
        {"--entry", "N",
         "call the module's export ENTRYPOINTN, also one its registration does not\n"
         "list (instead of --filter; refused when the module has no such export)",
         &Args::entry, nullptr, CheckEntry},
        {"--in", "FILE", "the image (default: the built-in sample picture)", &Args::in, nullptr, nullptr},
        {"--out", "FILE", "where the result goes (.png, .bmp, .pam, .pgm, .ppm)", &Args::out, nullptr, nullptr},
        {"--mask", "FILE", "selection mask (grey image of the same size; 255 = selected)", &Args::mask, nullptr,
         nullptr},
        {"--mode", "grey|rgb|cmyk",
         "image mode handed to the filter (default: the input's; for the sample\n"
         "picture one the filter lists); a mode the filter does not list is refused",
         &Args::mode, nullptr, nullptr},
        {"--rect", "L,T,R,B",
         "filter rectangle (right and bottom exclusive), cut to the image; one that\n"
         "holds no pixel of it is refused",
         &Args::rect, nullptr, nullptr},
        {"--res", "DPI", "image resolution (default: from the file, else 72)", &Args::res, nullptr, nullptr},
        {"--fg", "R,G,B", "foreground colour", &Args::fg, nullptr, nullptr},
        {"--bg", "R,G,B", "background colour", &Args::bg, nullptr, nullptr},
        {"--size", "WxH", "size of the sample picture without --in (run: 640x480, bench: 2000x1500)", &Args::size,
         nullptr, nullptr},
        {"--dialog", nullptr,
         "show the filter's dialog first (parameters selector); needs a display\n"
         "that can be reached",
         nullptr, &Args::dialog, nullptr},
        {"--about", nullptr,
         "show the filter's about box only (no --in/--out needed); needs a\n"
         "display that can be reached",
         nullptr, &Args::about, nullptr},
        {"--fresh", nullptr, "start from empty parameters instead of the last run's", nullptr, &Args::fresh, nullptr},
        {"--no-advance-state", nullptr,
         "withhold the advanceState callback (the filter then works in one piece\n"
         "or through the host's continue loop)",
         nullptr, &Args::noAdvance, nullptr},
        {"--maker-host", nullptr,
         "play the paint program QORVA62 was made for (on by itself for\n"
         "QORVA62.8bf): its private channel, its suite configuration (installed\n"
         "beside fhost.exe when there is none), message boxes answered on the\n"
         "terminal unless --dialog",
         nullptr, &Args::makerHost, nullptr},
        {"--repeat", "N", "bench: number of runs (default 5)", &Args::repeat, nullptr, CheckRepeat},
        {"--threads", "N",
         "threads the filter may use (1 to 64; sets FILTER_THREADS for the module;\n"
         "default: the module's own choice, every core)",
         &Args::threads, nullptr, CheckThreads},
    };
    return options;
}

// The rows point at the handlers declared in commands.h. FindCommand and UsageText both walk this
// table, so a new command needs only a row here.
const std::vector<CommandSpec>& Commands() {
    static const std::vector<CommandSpec> commands = {
        {"list", "fhost list MODULE", "One line per filter: index, category, menu name, entry point, image modes.",
         ListCommand},
        {"run", "fhost run MODULE [--filter NAME|INDEX | --entry N] [--in FILE] --out FILE [options]",
         "Runs one filter (the first when --filter is not given) on FILE and writes the result.\n"
         "Without --in the built-in sample picture is used. The filter's parameters are kept between\n"
         "runs in a file beside the output (fhost-<module>-<index>.params), so a run without --dialog\n"
         "repeats the last settings.",
         RunCommand},
        {"bench",
         "fhost bench MODULE [--filter NAME|INDEX | --entry N] [--in FILE | --size WxH] [--repeat N] [--threads N] [run options]",
         "Runs the filter N times on fresh copies of the input and prints the median and minimum wall\n"
         "time inside the filter's calls, and megapixels per second of the filter area.",
         BenchCommand},
    };
    return commands;
}

// The search is linear and returns a pointer into the static table, which stays valid for the life
// of the program.
const CommandSpec* FindCommand(const std::string& name) {
    for (const CommandSpec& c : Commands())
        if (name == c.name) return &c;
    return nullptr;
}

// strtol skips leading spaces and accepts a sign, so " -5,7" with a count of 2 gives {-5, 7}. Each
// number but the last must be followed by a comma. On failure, out may already hold the numbers
// read before the bad one.
bool ParseInts(const std::string& text, int* out, int count) {
    const char* p = text.c_str();
    for (int i = 0; i < count; ++i) {
        char* end = nullptr;
        long v = std::strtol(p, &end, 10);
        // end == p means no digits were found. The range is checked on the long before it is
        // narrowed, so a huge number cannot wrap into range.
        if (end == p || v < -100000 || v > 100000) return false;
        out[i] = int(v);
        p = end;
        if (i + 1 < count) {
            if (*p != ',') return false;
            ++p;
        }
    }
    // Text left after the last number fails here: "1,2,3,4,5" with a count of 4 stops at the
    // fourth comma.
    return *p == 0;
}

bool ParseArgs(int argc, const char* const* argv, Args& a, std::string& error) {
    if (argc < 2) {
        error = "no command (see fhost --help)";
        return false;
    }
    a.command = argv[1];
    // Help is recognised only as the first word; a later "--help" is reported as an unknown
    // option.
    if (a.command == "--help" || a.command == "-h" || a.command == "help") {
        a.command = "help";
        return true;
    }
    if (!FindCommand(a.command)) {
        error = "unknown command '" + a.command + "' (see fhost --help)";
        return false;
    }
    // A word starting with '-' in the module position counts as missing, so "fhost run --in a.png"
    // fails here and is never read as a module named "--in".
    if (argc < 3 || argv[2][0] == '-') {
        error = "missing MODULE after '" + a.command + "'";
        return false;
    }
    a.module = argv[2];
    for (int i = 3; i < argc; ++i) {
        const std::string k = argv[i];
        const OptionSpec* spec = nullptr;
        for (const OptionSpec& o : Options())
            if (k == o.name) spec = &o;
        if (!spec) {
            error = "unknown option '" + k + "' (see fhost --help)";
            return false;
        }
        if (spec->flag) {
            a.*(spec->flag) = true;
            continue;
        }
        if (i + 1 >= argc) {
            error = "missing value after " + k;
            return false;
        }
        // The next word is taken as the value even when it looks like an option, so "--out --in"
        // stores "--in" as the output. A repeated option overwrites the earlier value.
        const std::string value = argv[++i];
        if (spec->check) {
            // A passing check assigns "" to error, so error is empty whenever this function
            // returns true.
            error = spec->check(value);
            if (!error.empty()) return false;
        }
        a.*(spec->text) = value;
    }
    return true;
}

std::string UsageText() {
    // Every line of `text` after `first`, later lines after `rest`.
    auto lines = [](const char* text, const std::string& first, const std::string& rest) {
        std::string out = first;
        // Each newline in the help text is followed by `rest`, so continuation lines line up under
        // the first.
        for (const char* p = text; *p; ++p) {
            out += *p;
            if (*p == '\n') out += rest;
        }
        return out + "\n";
    };
    std::string t = "fhost - runs filter plug-ins (.8bf) on image files\n";
    for (const CommandSpec& c : Commands()) {
        t += std::string("\n  ") + c.usage + "\n";
        t += lines(c.help, "      ", "      ");
    }
    t += "\nOptions:\n";
    // Column 25 is where option help starts.
    const std::string pad(25, ' ');
    for (const OptionSpec& o : Options()) {
        std::string head = std::string("  ") + o.name + (o.valueName ? std::string(" ") + o.valueName : "");
        // A head shorter than the pad is padded out to it ("  --in FILE" becomes 25 characters). A
        // longer head ends its line, and the help starts on the next line at column 25.
        head = head.size() < pad.size() ? head + pad.substr(head.size()) : head + "\n" + pad;
        t += lines(o.help, head, pad);
    }
    t +=
        "\nImages: PNG, BMP (read and written), JPEG/GIF/TGA (read), PAM (grey, RGB and CMYK), PGM, PPM.\n"
        "CMYK files hold ink amounts (0 = no ink); the filter sees them inverted, as the plug-in interface\n"
        "stores CMYK (255 = no ink). CMYK and PNG/BMP: C = 255-R, M = 255-G, Y = 255-B, K = min(C,M,Y)\n"
        "taken out of C, M, Y; back: R = 255 - min(255, C+K). Write .pam to keep CMYK pixels exactly.\n"
        "Exit status: 0 when the filter returned 0; 1 when it returned anything else; 2 for bad usage,\n"
        "input the host could not read, a mode the filter does not list, or --dialog or --about where\n"
        "no display can be reached (under Wine: DISPLAY unset, or naming a display that does not answer).\n"
        "Without a display the filter's message boxes are printed here (\"fhost: the filter says: ...\").\n";
    return t;
}

}  // namespace fhost
