// Playing a modal dialog from inside its own message loop: while `open` runs, a CBT hook notes the
// top-level dialogs it makes and a timer of the thread plays one step per tick on the newest one
// that shows. A step that ends a dialog posts (or sends) its command. The screenshot helpers come
// with it: dialog tests take shots of what they play.
#ifndef TESTSUPPORT_DIALOG_DRIVER_H
#define TESTSUPPORT_DIALOG_DRIVER_H

#include <windows.h>

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "screenshot.h"

using Step = std::function<void(HWND dialog)>;

// Runs `open` with the steps played one per tick inside the dialogs it shows (each step gets the
// newest visible dialog) and returns what `open` returned. Steps left when `open` returns fail the
// test; a dialog left open after the last step is cancelled (and the test fails). The number of
// top-level dialogs made is left in `made`.
INT_PTR RunWithSteps(std::vector<Step> steps, const std::function<INT_PTR()>& open, size_t* made = nullptr);

// Milliseconds of a steady clock (the one the system's timers follow), for timing what a dialog does.
int64_t ClockMs();
// A step that lets the dialog's own timers run for `ms` milliseconds from when it comes up.
Step Wait(DWORD ms);
// A step that waits until `done` holds, at most `ms` milliseconds (then the test fails).
Step WaitUntil(std::function<bool()> done, DWORD ms = 5000);
// The same with the dialog at hand.
Step WaitFor(std::function<bool(HWND dialog)> done, DWORD ms = 5000);
// A step that plays `action` in the first tick at least `ms` milliseconds after it came up. Unlike
// Wait followed by a step, nothing else the dialog has queued (an expired timer of its own) can
// run between the wait's end and the action.
Step After(DWORD ms, Step action);

// A step that presses a button (a posted WM_COMMAND).
Step Press(int id);
// A step that selects a list box row (-1 none) and tells the dialog as the list would.
Step SelectRow(int list, int row);

// A posted WM_COMMAND for an item, as a button's click.
void Post(HWND dialog, int id);
// WM_COMMAND for an item, sent as the item sends it.
void Send(HWND dialog, int id, int code = 0);
// Selects the item of a drop-down list and tells the dialog.
void Choose(HWND dialog, int list, const char* text);

// Small readers.
std::string Caption(HWND window);
std::string ItemText(HWND dialog, int id);
bool Enabled(HWND dialog, int id);
std::vector<std::string> ComboItems(HWND combo);
// The items of a dialog's combo box, and the selected one ("" when none).
std::vector<std::string> ListItems(HWND dialog, int id);
std::string Selected(HWND dialog, int id);
// The rows of a dialog's list box.
std::vector<std::string> ListRows(HWND dialog, int id);

#endif
