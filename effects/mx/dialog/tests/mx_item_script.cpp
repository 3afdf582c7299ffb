/*
 * Replaces the key-state and cursor-position hooks with functions that look up the current script
 * step from the virtual time elapsed since Play began. Every poll advances the clock by one, so a
 * busy loop moves through the script. A step's cursor move is applied once, when that step is
 * first entered.
 */
#include "mx_item_script.h"

#include "dialog_fixture.h"
#include "foundation/CPDUtils.h"

namespace mxtest {
namespace {

const std::vector<Act>* gActs = nullptr;
unsigned long gStart = 0;
long gEntered = -1;

// Subtracts each step's length in turn; with steps of 10 and 20, t = 15 falls in step 1. Once past
// the end the result is -1, so the button reads as up.
long Enter() {
    dlgtest::Advance(1);
    if (!gActs) return -1;
    unsigned long t = dlgtest::Now() - gStart;
    long s = -1;
    for (std::size_t i = 0; i < gActs->size(); ++i) {
        if (t < (*gActs)[i].ms) {
            s = static_cast<long>(i);
            break;
        }
        t -= (*gActs)[i].ms;
    }
    if (s >= 0 && s != gEntered) {
        gEntered = s;
        const Act& a = (*gActs)[static_cast<std::size_t>(s)];
        if (a.absolute) {
            SetCursorPos(a.dx, a.dy);
        } else if (a.dx || a.dy) {
            POINT p;
            GetCursorPos(&p);
            SetCursorPos(p.x + a.dx, p.y + a.dy);
        }
    }
    return s;
}

SHORT KeyState(int vk) {
    const long s = Enter();
    if (s < 0) return 0;
    const Act& a = (*gActs)[static_cast<std::size_t>(s)];
    const bool on = vk == VK_LBUTTON ? a.down : vk == VK_SHIFT ? a.shift : vk == VK_MENU ? a.option : false;
    // Reports a held key with the high bit set, as the Windows key-state calls do.
    return on ? static_cast<SHORT>(0x8000) : 0;
}

BOOL CursorPos(POINT* p) {
    Enter();
    return GetCursorPos(p);
}

}  // namespace

void Play(POINT start, const std::vector<Act>& acts, void (*run)(void*), void* context) {
    SetCursorPos(start.x, start.y);
    gActs = &acts;
    gStart = dlgtest::Now();
    gEntered = -1;
    CPDUtils::SetKeyStateProc(KeyState);
    CPDUtils::SetCursorPosProc(CursorPos);
    run(context);
    // The script pointer is cleared before the dialog tests' own hooks are put back.
    gActs = nullptr;
    dlgtest::InstallInputSeams();
}

}  // namespace mxtest
