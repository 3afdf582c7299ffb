#ifndef FHOST_TEST_SUPPORT_H
#define FHOST_TEST_SUPPORT_H

#include <functional>
#include <string>

namespace fhost_test {

// The folder of the running test executable (the build's bin folder, where the modules are).
std::string BinDir();
std::string BinPath(const std::string& name);
// A fresh empty folder under the system's temporary folder.
std::string TempDir(const std::string& tag);

struct ProcessResult {
    int exitCode = -1;
    std::string output;  // standard output and error together
};
// Runs a command line and waits for it. `tick`, when given, is called with the process's id every
// 20 ms while it runs (to answer its windows, say); a tick that answers false ends the process at
// once, with exit code 3.
ProcessResult RunProcess(const std::string& commandLine, const std::function<bool(unsigned long pid)>& tick = {});

// The command line of fhost.exe (beside the tests) with `args`; a string in double quotes; a
// program's output with its lines ended as on Unix (standard error is in text mode).
inline std::string Fhost(const std::string& args) { return "\"" + BinPath("fhost.exe") + "\" " + args; }
inline std::string Quote(const std::string& s) { return "\"" + s + "\""; }
inline std::string Unix(std::string s) {
    std::string out;
    for (char c : s)
        if (c != '\r') out += c;
    return out;
}

}  // namespace fhost_test

#endif
