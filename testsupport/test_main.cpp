// The test programs' main: GoogleTest's, except for the end, which comes at once once the results
// are written (see process_end.h: under Wine, on a busy machine, a program that ends the usual way
// may be killed after every test passed).
#include "process_end.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    EndProcessAtOnce(RUN_ALL_TESTS());
}
