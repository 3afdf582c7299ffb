// The more button (window class VLR60_MoreBtn): a small push button showing an arrow, optionally
// after a text, that reports a click to its parent with a plain WM_COMMAND. Its only state is a
// 32-bit word in window long 0.
#ifndef CONTROLS_MOREBTN_H
#define CONTROLS_MOREBTN_H

#include <windows.h>
#include <stdint.h>

#define MOREBTN_CLASS_NAME "VLR60_MoreBtn"

// State word.
enum : uint32_t {
    kMoreArrowMask = 0x07,  // 1 up, 2 down, 3 left, 4 right; other values draw no arrow
    kMoreArrowUp = 1,
    kMoreArrowDown = 2,
    kMoreArrowLeft = 3,
    kMoreArrowRight = 4,
    kMoreClickOnPress = 0x10,
    kMoreShowText = 0x20,
};

enum { kMoreTextMax = 78 };

int MoreBtnRegister();
int MoreBtnUnregister();
// Stores the state word of the dialog's more button and repaints it at once; nothing when the
// item is not a more button.
void MoreBtnSetState(HWND dialog, int id, uint32_t state);
// The state word of a more button (0 when the window is not one).
uint32_t MoreBtnGetState(HWND button);
// The face flags the button paints with for a state word (arrow and flat fill, without the
// pressed and disabled bits).
uint32_t MoreBtnFaceFlags(uint32_t state);

#endif
