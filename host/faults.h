// Faults inside a filter's calls (an access violation, an illegal instruction, a division by zero):
// the run stops, and fhost says so in words that name the fault, its code and where it happened,
// never as a cancel or a refusal. The system may catch a fault raised inside a window procedure and
// go on (Wine does, and the dialog then ends as if cancelled), and so may the module itself: such a
// fault is noted as it is raised, and told once the call returns. One that nothing catches ends the
// process at once with the same words, exit status 1, nothing written, in place of the system's
// crash report.
#ifndef FHOST_FAULTS_H
#define FHOST_FAULTS_H

#include <cstdint>
#include <string>

namespace fhost {

// While it lives, the calling thread is inside a call of the filter's entry point with `selector`:
// the first fault raised on the thread meanwhile is noted, and one that nothing catches, on this
// thread or another (a thread of the filter's own), ends the process with its words.
class FilterCallScope {
public:
    explicit FilterCallScope(int16_t selector);
    ~FilterCallScope();
    FilterCallScope(const FilterCallScope&) = delete;
    FilterCallScope& operator=(const FilterCallScope&) = delete;

private:
    int16_t outerSelector_;
    unsigned long outerThread_;
};

// The words for the first fault noted inside a filter's call since the last time it was asked, or
// "" when there was none; the note is forgotten. For instance "the filter failed inside its dialog:
// an access violation (exception 0xC0000005) reading address 0x0000000000000008, at
// QORVA62.8bf+0x1a2b3".
std::string TakeFilterFault();

}  // namespace fhost

#endif
