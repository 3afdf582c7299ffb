// fhost's commands: list, run and bench. Each takes the parsed command line and answers the exit
// status (0 done, 1 the filter returned an error, 2 bad usage or input).
#ifndef FHOST_COMMANDS_H
#define FHOST_COMMANDS_H

#include "cli.h"

#include <functional>

namespace fhost {

struct RunOptions;

// What the host program adds to every run it starts (the private channel of the paint program a
// module was made for): bind is called with each run's options before the run, ended after it.
struct RunHooks {
    std::function<void(RunOptions&)> bind;
    std::function<void()> ended;
};
void SetRunHooks(RunHooks hooks);

int ListCommand(const Args& args);
int RunCommand(const Args& args);
int BenchCommand(const Args& args);

}  // namespace fhost

#endif
