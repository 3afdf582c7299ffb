// Playing a modal colour dialog from inside its own message loop: a CBT hook notes the top-level
// dialogs made while `open` runs, and a thread timer plays one step per tick on the newest one
// that shows.  A step that ends the dialog posts (or sends) its command.
#ifndef COLOUR_TESTS_MODAL_STEPS_H
#define COLOUR_TESTS_MODAL_STEPS_H

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

using DialogStep = std::function<void(HWND dialog)>;

// Runs `open` with the steps played one per tick; returns what `open` returned.  A dialog left
// open after the last step is cancelled (and the test fails).
int PlayDialog(std::vector<DialogStep> steps, const std::function<int()>& open);

// Steps that press a button (a posted WM_COMMAND).
DialogStep Press(int id);
// The number box's text, as if typed, then the change notification a box sends its dialog.
DialogStep Type(int box, const char* text);
// Selects a list box row (-1 none) and tells the dialog as the list would.
DialogStep SelectRow(int list, int row);

// Small readers.
std::string Caption(HWND window);
std::string ItemText(HWND dialog, int id);
std::vector<std::string> ListRows(HWND dialog, int id);
// The text the number box shows.
std::string BoxText(HWND dialog, int id);

#endif
