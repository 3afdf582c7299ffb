// Playing a modal dialog from inside its own message loop: a CBT hook notes the top-level dialogs
// made while `open` runs, and a timer plays one step per tick on the newest visible one.
#ifndef COLOUR_TESTS_DIALOG_STEPS_H
#define COLOUR_TESTS_DIALOG_STEPS_H

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

using Step = std::function<void(HWND dialog)>;

// Runs `open` with the steps played inside the dialogs it shows; returns what `open` returned.
// A dialog still open after the last step is cancelled (and the test fails).
INT_PTR RunWithSteps(std::vector<Step> steps, const std::function<INT_PTR()>& open);
// A step that waits until `done` holds, at most `ms` milliseconds (then the test fails).
Step WaitUntil(std::function<bool()> done, DWORD ms = 5000);
// The same with the dialog at hand.
Step WaitFor(std::function<bool(HWND dialog)> done, DWORD ms = 5000);

// WM_COMMAND for an item, as the item sends it.
void Command(HWND dialog, int id, int code = 0);
std::string ItemText(HWND dialog, int id);
std::vector<std::string> ComboItems(HWND combo);
// Selects the item of a drop-down list and tells the dialog.
void Choose(HWND dialog, int id, const char* text);
bool Enabled(HWND dialog, int id);

#endif
