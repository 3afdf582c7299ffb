// The replayed script of pointer positions and button states, read by the framework through its
// seams (key state, cursor position, swapped buttons) on a virtual clock that advances one
// millisecond per query.
#include "dialog_fixture.h"

#include "app/dialogs/CMenu.h"
#include "foundation/CPDUtils.h"
#include "foundation/CTimer.h"

namespace dlgtest {
namespace {

// The script being replayed.
unsigned long gNow = 0;
const std::vector<Step>* gSteps = nullptr;
unsigned long gStart = 0;
long gEntered = -1;
POINT gLast = {0, 0};
bool gShift = false, gControl = false;

unsigned long Clock() { return ++gNow; }

// The step at the current virtual time, -1 once the script is over.
long CurrentStep() {
    if (!gSteps) return -1;
    unsigned long t = gNow - gStart;
    for (std::size_t i = 0; i < gSteps->size(); ++i) {
        if (t < (*gSteps)[i].ms) return static_cast<long>(i);
        t -= (*gSteps)[i].ms;
    }
    return -1;
}

POINT Resolve(const Target& t) {
    POINT p = {t.x, t.y};
    if (t.kind == Target::kPoint) return p;
    HWND w = t.kind == Target::kRow ? t.menu->Window() : OtherMenuWindow(t.menu->Window());
    if (!w) return gLast;
    RECT r;
    GetWindowRect(w, &r);
    const long h = t.menu->ItemHeight();
    const long offset = t.kind == Target::kRow ? t.menu->ListOffset() : 0;
    p.x = r.left + 1 + t.x;
    p.y = r.top + 1 + offset + t.row * h + h / 2 + t.y;
    return p;
}

// Advances the clock and runs a step's hook when it begins.
long Enter() {
    ++gNow;
    const long s = CurrentStep();
    if (s >= 0 && s != gEntered) {
        gEntered = s;
        if ((*gSteps)[static_cast<std::size_t>(s)].onEnter) (*gSteps)[static_cast<std::size_t>(s)].onEnter();
    }
    return s;
}

SHORT KeyState(int vk) {
    const long s = Enter();
    if (vk == VK_SHIFT) return gShift ? static_cast<SHORT>(0x8000) : 0;
    if (vk == VK_CONTROL) return gControl ? static_cast<SHORT>(0x8000) : 0;
    if (vk != VK_LBUTTON) return 0;
    return s >= 0 && (*gSteps)[static_cast<std::size_t>(s)].down ? static_cast<SHORT>(0x8000) : 0;
}

BOOL CursorPos(POINT* p) {
    const long s = Enter();
    if (s >= 0) gLast = Resolve((*gSteps)[static_cast<std::size_t>(s)].where);
    *p = gLast;
    return TRUE;
}

int NotSwapped() { return 0; }

}  // namespace

unsigned long Now() { return gNow; }
void SetModifiers(bool shift, bool control) {
    gShift = shift;
    gControl = control;
}
void Advance(unsigned long ms) { gNow += ms; }

void InstallInputSeams() {
    CTimer::SetClockProc(Clock);
    CPDUtils::SetKeyStateProc(KeyState);
    CPDUtils::SetCursorPosProc(CursorPos);
    CPDUtils::SetButtonsSwappedProc(NotSwapped);
}

void RemoveInputSeams() {
    CTimer::SetClockProc(nullptr);
    CPDUtils::SetKeyStateProc(nullptr);
    CPDUtils::SetCursorPosProc(nullptr);
    CPDUtils::SetButtonsSwappedProc(nullptr);
}

void Play(const std::vector<Step>& steps, const std::function<void()>& run) {
    gSteps = &steps;
    gStart = gNow;
    gEntered = -1;
    run();
    gSteps = nullptr;
}

HWND OtherMenuWindow(HWND except) {
    HWND w = nullptr;
    while ((w = FindWindowExA(nullptr, w, "CMenu", nullptr)) != nullptr)
        if (w != except && IsWindowVisible(w)) return w;
    return nullptr;
}

unsigned long Pixel(HDC dc, long x, long y) {
    const COLORREF c = GetPixel(dc, x, y);
    return static_cast<unsigned long>(GetRValue(c)) << 16 | static_cast<unsigned long>(GetGValue(c)) << 8 | GetBValue(c);
}

}  // namespace dlgtest
