// fhost's command line: the commands, the options (one table row each) and the help text.
#ifndef FHOST_CLI_H
#define FHOST_CLI_H

#include <string>
#include <vector>

namespace fhost {

struct Args {
    std::string command, module;
    // Values of the options, as given (empty: not given).
    std::string filter, entry, in, out, mask, mode, rect, res, fg, bg, size, repeat, threads;
    bool dialog = false, about = false, fresh = false, noAdvance = false, makerHost = false;
};

struct OptionSpec {
    const char* name;         // "--in"
    const char* valueName;    // "FILE"; null for a flag
    const char* help;         // one or more lines for --help
    std::string Args::*text;  // where the value goes
    bool Args::*flag;         // where a flag goes
    // Checks a value at once; null when the command checks it. Returns the error text or "".
    std::string (*check)(const std::string& value);
};

// Every option, in the order --help shows them.
const std::vector<OptionSpec>& Options();

struct CommandSpec {
    const char* name;   // "run"
    const char* usage;  // "fhost run MODULE [--filter NAME|INDEX] ..."
    const char* help;
    int (*handler)(const Args&);
};

// Every command; the handlers are set by the program (commands.h).
const std::vector<CommandSpec>& Commands();
const CommandSpec* FindCommand(const std::string& name);

// "help" when help was asked for. False with a one-line reason for bad usage.
bool ParseArgs(int argc, const char* const* argv, Args& args, std::string& error);
std::string UsageText();

// Whole numbers separated by commas, each within -100000..100000 ("1,2,3,4").
bool ParseInts(const std::string& text, int* out, int count);

}  // namespace fhost

#endif
