// Where a run's time goes: with FHOST_TIMING set in the environment, fhost writes to standard error
// how long each phase of a run took, from the creation of the process (its start, loading the
// module, reading the input, the filter's calls, writing the output, releasing what it held), the
// processor time of all its threads in each phase, and its peak memory. Nothing is measured
// without it. (Wine's own start before the process is created, and the end of the process, are
// outside: time the whole command for those.)
#ifndef FHOST_TIMING_H
#define FHOST_TIMING_H

namespace fhost {

// Whether FHOST_TIMING is set (read once).
bool TimingOn();
// Ends the phase that began at the previous mark (or when the process was created) under `name`.
void TimingMark(const char* name);
// Writes the phases so far, the process's peak memory and the time since it was created.
void TimingReport();

}  // namespace fhost

#endif
