// fhost: runs the suite's filter plug-ins on image files.
#include "host.h"

#include <cstdio>
#include <new>
#include <string>

int main(int argc, char** argv) {
    fhost::Args args;
    std::string error;
    if (!fhost::ParseArgs(argc, argv, args, error)) {
        std::fprintf(stderr, "fhost: %s\n", error.c_str());
        return 2;
    }
    if (args.command == "help") {
        std::fputs(fhost::UsageText().c_str(), stdout);
        return 0;
    }
    try {
        return fhost::FindCommand(args.command)->handler(args);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "fhost: not enough memory\n");
        return 2;
    }
}
