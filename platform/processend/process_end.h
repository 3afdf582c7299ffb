// The end of a program once all it leaves is left (its files written and closed, what it said
// flushed here): at once, with its exit status, without the exit code of the C library and of the
// system's libraries.
//
// Under Wine a process that ends the usual way tells Wine's server that it has ended and only then
// runs that exit code, and the server kills a process that it still sees half a second later: on a
// busy machine the exit code takes longer, and the shell sees status 137 (killed) for a program that
// completed. An end at once leaves the server nothing to wait for. (On Windows it is the same end.)
#pragma once

#include <windows.h>

#include <cstdio>

[[noreturn]] inline void EndProcessAtOnce(int status) {
    std::fflush(nullptr);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
    ExitProcess(static_cast<UINT>(status));
}
