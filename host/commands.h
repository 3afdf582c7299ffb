// fhost's commands: list, run and bench. Each takes the parsed command line and answers the exit
// status (0 done, 1 the filter returned an error, 2 bad usage or input).
#ifndef FHOST_COMMANDS_H
#define FHOST_COMMANDS_H

#include "cli.h"

#include <functional>
#include <string>

namespace fhost {

struct RunOptions;
struct FilterInfo;

// What the host program adds to every run it starts (the private channel of the paint program a
// module was made for): bind is called with each run's options before the run, ended after it;
// loadParams and saveParams, when set, keep the filter's parameters in the ".params" file in
// place of LoadParameters and SaveParameters (a module whose parameters are not host handles).
struct RunHooks {
    std::function<void(RunOptions&)> bind;
    std::function<void()> ended;
    std::function<bool(FilterInfo&, const std::string& path, std::string& error)> loadParams, saveParams;
};
void SetRunHooks(RunHooks hooks);

int ListCommand(const Args& args);
int RunCommand(const Args& args);
int BenchCommand(const Args& args);

}  // namespace fhost

#endif
