// Spin-arrow functions: a pair of spin arrows with a drag band between them and auto-repeat,
// for a window that keeps a SpinState of its own. Steps reach an owner window as WM_VSCROLL
// (SB_LINEUP, SB_LINEDOWN, then SB_ENDSCROLL) with lParam = the spinning window; the repeat
// runs on window timer 1 of the spinning window.
#ifndef CONTROLS_SPIN_H
#define CONTROLS_SPIN_H

#include <windows.h>
#include <stdint.h>

enum {
    kSpinTimerId = 1,
    kIdSpinDragCursor = 20496,
};

struct SpinState {
    int32_t tracking;
    int32_t direction;  // 0 up, 1 down
    int32_t delay;      // milliseconds of the running repeat timer: 0, 500 or 100
    int32_t dragging;
    POINT anchor;
    RECT pressed;
    int32_t inside;
};
static_assert(sizeof(SpinState) == 44, "spin state layout");

void SpinSplitRect(RECT* spin, RECT* up, RECT* band, RECT* down);
void SpinMouseDown(HWND window, UINT keyFlags, POINT pointer, const RECT* spin, SpinState* state);
void SpinTimer(HWND window, HWND owner, UINT_PTR timerId, SpinState* state);
// Returns 1 when it set a cursor.
int SpinSetCursor(HWND window, HWND owner, UINT keyFlags, POINT pointer, const RECT* spin, SpinState* state,
                  int endEachStep);
void SpinMouseUp(HWND window, HWND owner, SpinState* state);
void SpinPaint(HWND window, HDC dc, const RECT* paintArea, const RECT* spin);

// Seam for the pointer position of the current message (GetMessagePos's answer, screen
// coordinates). Null restores the system's.
typedef DWORD (*MessagePosFn)();
void SpinSetMessagePosSource(MessagePosFn fn);

#endif
