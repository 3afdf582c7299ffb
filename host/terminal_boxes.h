// A filter's message boxes where no one can see them: without a display (a server, a batch job, an
// ssh session under Wine) a box cannot be shown at all, and its words would be lost with it. fhost
// then prints the box's text on the terminal and answers it with its default button.
#ifndef FHOST_TERMINAL_BOXES_H
#define FHOST_TERMINAL_BOXES_H

#include <string>
#include <vector>

namespace fhost {

// Whether windows can be shown: under Wine an X display must be named (DISPLAY); Windows has its
// desktop.
bool DisplayAvailable();

// From now on the module's message boxes (MessageBoxA/W and their Ex and Indirect forms, called by
// the module or by a library of its own folder that it links, such as NUX3QXHUB.dll) are printed
// on the terminal and answered with their default button.
void AnswerBoxesOnTheTerminal(void* module);

// Prints "fhost: the filter says: <text>" on standard error and keeps the text (every box answered
// on the terminal comes through here).
void SayFilterMessage(const std::string& text);
// The texts said so far.
const std::vector<std::string>& FilterMessages();

}  // namespace fhost

#endif
