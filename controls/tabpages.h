// Tab pages: a dialog holding a system tab control becomes a tabbed dialog whose pages are
// modeless child dialogs, one per tab, of which only the selected one is shown and enabled.
//
// Calling order: the dialog gives itself a TabPageState window data block (WindowDataAlloc),
// stores its tab control in the first field, calls TabPagesCreate while initialising, calls
// TabPagesShowSelected on TCN_SELCHANGE, and TabPagesDestroy on WM_DESTROY.
#ifndef CONTROLS_TABPAGES_H
#define CONTROLS_TABPAGES_H

#include <windows.h>
#include <stdint.h>

#include "controls/utils.h"

enum {
    kTabPageNameMax = 32,  // bytes of a tab caption, terminator included
    kTabImageSize = 23,    // side of a tab image
};

struct TabPageDesc {
    int32_t templateId;  // low 16 bits: the page's dialog template
    DLGPROC procedure;
    int32_t image;  // image list index, used only when there is an image list
    char name[kTabPageNameMax];
};

// The dialog's window data while it has tab pages.
struct TabPageState {
    HWND tabControl;  // stored by the dialog before the pages are made
    HWND current;     // the page now shown
    HWND* pages;      // one handle per page, null where a page could not be made
    HeapBlock* pageBlock;
    int32_t count;
};

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(TabPageDesc) == 44, "32-bit page description layout");
static_assert(sizeof(TabPageState) == 20, "five 32-bit fields");
#endif

int TabPagesCreate(HWND dialog, const TabPageDesc* pages, int count, uint32_t bitmapId, HINSTANCE instance);
int TabPagesCreateEx(HWND dialog, const TabPageDesc* pages, int count, uint32_t bitmapId, HINSTANCE instance,
                     int pagesAreDialogChildren, int useMask, uint16_t maskBitmapId);
void TabPagesShowSelected(HWND dialog);
int TabPagesBroadcast(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
void TabPagesDestroy(HWND dialog);

// Image list colour flags for a display depth in bits per pixel, with ILC_MASK when asked.
UINT TabPagesImageListFlags(int bitsPerPixel, int useMask);

// Seam: the display depth the image lists are made for. Null restores the screen's.
typedef int (*DisplayDepthFn)();
void TabPagesSetDepthSource(DisplayDepthFn fn);

#endif
