// Playing the colour dialogs' number boxes on top of the shared dialog driver: typing into a box
// and reading what it shows.
#ifndef COLOUR_TESTS_MODAL_STEPS_H
#define COLOUR_TESTS_MODAL_STEPS_H

#include <windows.h>

#include <string>

#include "dialog_driver.h"

// The number box's text, as if typed, then the change notification a box sends its dialog.
Step Type(int box, const char* text);
// The text the number box shows.
std::string BoxText(HWND dialog, int id);

#endif
