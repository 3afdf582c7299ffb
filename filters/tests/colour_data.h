// The colour library's data files where the located suite configuration keeps them, for test
// programs that set up a configuration of their own without the suite's installers: a Hexachrome
// catalogue "pantone.hex" of 2023 made-up inks (without one the library says so at every start)
// and an empty custom palette.
#ifndef FILTERS_TESTS_COLOUR_DATA_H
#define FILTERS_TESTS_COLOUR_DATA_H

#include <string>

// Writes the files that are missing; false with a reason when the configuration cannot be located
// or a file cannot be written.
bool InstallTestColourData(std::string& error);

#endif
