// The library's own tab control (window class VLR60_TabCtl): a row of equal tabs over a 3-D
// page frame. Each tab's page is a set of sibling controls of the same dialog, named by a range
// of control ids or by a list of windows; the selected page is the only one shown, the others
// are hidden, disabled and their static and button texts get a marker in front so that their
// mnemonics no longer answer. The mouse reaches the control only inside its strip of tabs; the
// page controls beneath receive it elsewhere. A change of tab is reported to the parent as
// WM_COMMAND with notification code 1.
//
// Calling order: the dialog adds the tabs (TabCtlAddTab) before the control is first painted;
// the first paint measures the tabs and selects tab 0.
#ifndef CONTROLS_TABCTL_H
#define CONTROLS_TABCTL_H

#include <windows.h>
#include <stdint.h>

#define TABCTL_CLASS_NAME "VLR60_TabCtl"
// Put in front of the texts of a hidden page's statics and buttons.
#define TABCTL_MARKER "&^  "

enum {
    kTabCtlMarkerLength = 4,
    kTabCtlTextRead = 127,  // characters of a page control's text read when marking
    kTabCtlChanged = 1,     // the notification code
    kTabCtlDeferCount = 30,
};

struct TabCtlItem {
    char* text;         // the label, used when bitmapId is 0 (a copy the control owns)
    uint32_t bitmapId;  // bitmap resource of the control's instance, 0 for none
    int32_t firstId;    // page by ids: the first and last control id, inclusive
    int32_t lastId;
    HWND* windows;        // page by windows: the list, ending with a null handle
    int32_t* wasVisible;  // per window: visible when the page was last hidden
    int32_t* wasEnabled;  // per window: enabled when the page was last hidden
};

struct TabCtlState {
    HINSTANCE instance;  // tab bitmaps are loaded from here
    HWND window;
    HWND parent;  // holds the page controls and receives the notification
    RECT stripRect;
    int32_t tabWidth;   // 0 until the first paint measures it
    int32_t tabHeight;  // 0 until the first paint measures it
    int32_t count;
    int32_t current;  // -1 before the first selection
    int32_t byIdRange;
    int32_t byWindowList;
    HFONT font;  // null: the parent's font
    TabCtlItem* items;
};

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(TabCtlItem) == 28, "32-bit tab item layout");
static_assert(sizeof(TabCtlState) == 60, "32-bit tab control state layout");
#endif

// Registers the class for the library's instances and makes the shared shadow pen.
int TabCtlRegister();
int TabCtlUnregister();

// The state of a tab control window; null for any other window.
TabCtlState* TabCtlGetState(HWND control);

// Selects a tab (0 .. count - 1; other indices are refused with 0). The tab already selected
// only takes the focus. With redraw the strip is repainted and the control takes the focus.
int TabCtlSelect(TabCtlState* state, int32_t index, int32_t redraw);

// One tab: a text, or a bitmap id instead; its page a range of control ids, or (when windows is
// not null) a null-terminated list of windows, copied. A page's windows start out shown and as
// enabled as they are when the tab is added.
struct TabCtlPage {
    const char* text;
    uint16_t bitmapId;
    int32_t firstId;
    int32_t lastId;
    const HWND* windows;
};
// Appends a tab and sets the control's page mode. Returns the tab's index, or -1 when the
// control is not a tab control, has been painted already (its tabs are measured once), holds
// pages of the other mode, or memory runs out.
int TabCtlAddTab(HWND control, const TabCtlPage* page);

// Seam for the deferred window positioning of a change of page. Null restores the system's.
struct TabCtlDeferFns {
    HDWP(WINAPI* begin)(int count);
    HDWP(WINAPI* defer)(HDWP, HWND, HWND, int, int, int, int, UINT);
    BOOL(WINAPI* end)(HDWP);
};
void TabCtlSetDeferSource(const TabCtlDeferFns* fns);

#endif
