// fhost's commands: list, run and bench. Each takes the parsed command line and answers the exit
// status (0 done, 1 the filter returned an error, 2 bad usage or input).
#ifndef FHOST_COMMANDS_H
#define FHOST_COMMANDS_H

#include "cli.h"

namespace fhost {

int ListCommand(const Args& args);
int RunCommand(const Args& args);
int BenchCommand(const Args& args);

}  // namespace fhost

#endif
