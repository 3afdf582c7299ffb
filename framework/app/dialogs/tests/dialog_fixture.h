// Shared set-up of the dialog tests: pools, the module of test resources, the window classes, a
// parent window, and a script of pointer positions and button states replayed through the
// framework's seams on a virtual clock that advances one millisecond per query.
#pragma once

#include <windows.h>

#include <functional>
#include <vector>

class CMenu;
class CSpoolEnv;

namespace dlgtest {

HWND Parent();
CSpoolEnv* Env();
long ScreenWidth();
long ScreenHeight();

// Where the pointer is during a step.
struct Target {
    enum Kind { kPoint, kRow, kSubRow } kind;
    const CMenu* menu;  // kRow: the row's menu
    long row;           // kRow, kSubRow: 0-based row (kSubRow: in the visible menu window that is not `menu`)
    long x, y;          // kPoint: the screen point; kRow, kSubRow: x inside the row, y added to its middle
};
inline Target At(long x, long y) { return Target{Target::kPoint, nullptr, 0, x, y}; }
inline Target Row(const CMenu* m, long row, long x = 20) { return Target{Target::kRow, m, row, x, 0}; }
inline Target SubRow(const CMenu* parent, long row, long x = 20) { return Target{Target::kSubRow, parent, row, x, 0}; }

struct Step {
    Step(const Target& where_, unsigned long ms_, bool down_, std::function<void()> onEnter_ = nullptr)
        : where(where_), ms(ms_), down(down_), onEnter(onEnter_) {}
    Target where;
    unsigned long ms;                  // how long the step lasts
    bool down;                         // the primary button
    std::function<void()> onEnter;     // run once, when the step begins
};

// Puts the script's clock, key state, cursor position and button seams in place, and back.
void InstallInputSeams();
void RemoveInputSeams();
// The virtual clock in milliseconds (advanced by every query of the clock or the input).
unsigned long Now();
// Holds Shift and Control down (or not) for the scripts that follow.
void SetModifiers(bool shift, bool control);
// Moves the virtual clock on.
void Advance(unsigned long ms);
// Replays the steps (the button released at the last position afterwards) while `run` works.
void Play(const std::vector<Step>& steps, const std::function<void()>& run);
// The visible CMenu window other than `except`, or null.
HWND OtherMenuWindow(HWND except);
// The colour at a logical point of a device context as 0x00RRGGBB.
unsigned long Pixel(HDC dc, long x, long y);

}  // namespace dlgtest
