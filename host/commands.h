// fhost's commands: list, run and bench. Each takes the parsed command line and answers the exit
// status (0 done, 1 the filter returned an error, 2 bad usage or input), and unloads the module
// before it returns.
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

// Before the process ends: the host's own worker threads are ended, and the caller waits (three
// seconds at most) until no other thread is left, those the modules' pools end as the modules are
// unloaded included; not for a thread of a filter that a module was left loaded for (see
// PluginModule::Unload). Under Wine a process that ends while its other threads still run or are
// ending may be killed on its way out (exit status 137), fault (139) or lose its exit status.
void EndOtherThreads();

int ListCommand(const Args& args);
int RunCommand(const Args& args);
int BenchCommand(const Args& args);

}  // namespace fhost

#endif
