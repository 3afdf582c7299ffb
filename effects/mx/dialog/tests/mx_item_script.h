// Scripted input for the multi-effect dialog's items: the pointer is the real cursor (so that an
// item that warps it back after every step sees relative motion), the button, Shift and Option
// come from the script, and the clock is the dialog tests' virtual clock.
#pragma once

#include <windows.h>

#include <vector>

namespace mxtest {

struct Act {
    unsigned long ms;       // how long the step lasts
    bool down;              // the primary button
    long dx, dy;            // moves the cursor by this much when the step begins
    bool shift = false;
    bool option = false;
    bool absolute = false;  // (dx, dy) is a screen point to put the cursor on
};
inline Act Hold(unsigned long ms, bool down = true) { return Act{ms, down, 0, 0}; }
inline Act Nudge(long dx, long dy, unsigned long ms = 20) { return Act{ms, true, dx, dy}; }
inline Act MoveTo(long x, long y, unsigned long ms = 20) {
    Act a{ms, true, x, y};
    a.absolute = true;
    return a;
}

// Installs the script's seams, puts the cursor on `start` (screen), runs `run` while the script
// plays (the button is up once it is over), then puts the dialog tests' own seams back.
void Play(POINT start, const std::vector<Act>& acts, void (*run)(void*), void* context);

template <typename F>
void Play(POINT start, const std::vector<Act>& acts, F f) {
    Play(start, acts, [](void* c) { (*static_cast<F*>(c))(); }, &f);
}

}  // namespace mxtest
