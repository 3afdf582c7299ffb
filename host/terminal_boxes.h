// A filter's message boxes where no one can see them: without a display (a server, a batch job, an
// ssh session under Wine), or with one that cannot be reached (a stale DISPLAY), a box cannot be
// shown at all, and its words would be lost with it. fhost then prints the box's text on the
// terminal and answers it with its default button.
#ifndef FHOST_TERMINAL_BOXES_H
#define FHOST_TERMINAL_BOXES_H

#include <string>
#include <vector>

namespace fhost {

// Whether windows can be shown. Windows has its desktop. Under Wine the window system needs an X
// display that DISPLAY names and that answers: the first call makes a hidden window, which
// connects the process to the display or fails, and the answer is kept. A run that shows nothing
// never asks (the connection costs tens of milliseconds, the first window of a prefix the start
// of Wine's desktop).
bool DisplayAvailable();
// Why windows cannot be shown, as the end of a sentence: "there is none (under Wine: DISPLAY names
// none)", or "DISPLAY names one that cannot be reached (:987)".
std::string WhyNoDisplay();

// From now on the module's message boxes (MessageBoxA/W and their Ex and Indirect forms, called by
// the module or by a library of its own folder that it links, such as NUX3QXHUB.dll) that the
// system cannot show are printed on the terminal and answered with their default button: all of
// them where there is no display (it is not tried), and any box the system fails to show.
void AnswerBoxesOnTheTerminal(void* module);

// Prints "fhost: the filter says: <text>" on standard error and keeps the text (every box answered
// on the terminal comes through here); after a text that holds the one given to SetBoxFollowUp,
// that line follows ("fhost: <line>").
void SayFilterMessage(const std::string& text);
// The texts said so far.
const std::vector<std::string>& FilterMessages();

// A line of fhost's own to print after a filter's message that holds `text`, for what the filter's
// words cannot know (the command line's options): after its words on the terminal, or on the
// terminal once the box shown on the display is closed. Replaces the one set before; an empty line
// sets none.
void SetBoxFollowUp(const std::string& text, const std::string& line);

}  // namespace fhost

#endif
