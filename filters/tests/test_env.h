// What every module test program sets up once: a suite configuration of its own (a registry
// subkey named by a "box.id" in a folder of its own), and message boxes and WinHelp recorded
// instead of shown.
#ifndef FILTERS_TESTS_TEST_ENV_H
#define FILTERS_TESTS_TEST_ENV_H

#include <string>
#include <vector>

struct ShownBox {
    std::string text, caption;
    unsigned type;
    bool owned;
};
struct HelpCall {
    std::string file;
    unsigned command;
    long long data;
};

std::vector<ShownBox>& ShownBoxes();
std::vector<HelpCall>& HelpCalls();
// The configuration folder of the test program (with its trailing backslash).
const std::string& TestConfigFolder();
// A folder of the test program's own for the files its tests write (with its trailing backslash):
// empty when the program starts, removed when it ends.
const std::string& TestScratchFolder();
// Points the configuration reader at the test program's configuration again (and forgets what it
// had located).
void UseTestConfiguration();

#endif
