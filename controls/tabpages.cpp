/*
 * Turns a dialog holding a system tab control into a tabbed dialog: TabPagesCreateEx makes one
 * modeless child dialog per page, places each below the tab row, hides it, can give the tabs an
 * image list, and then shows the selected page. Every function reaches the shared TabPageState
 * through the dialog's window data, locked by StateOf and unlocked again on each path before it
 * returns. TabPagesShowSelected swaps the shown page on a selection change, TabPagesBroadcast
 * passes a message to every page, and TabPagesDestroy destroys the pages, the handle array and the
 * image list and then frees the window data. The display depth used for image lists is a
 * module-wide seam.
 */
#include "controls/tabpages.h"

#include <string.h>

#include <commctrl.h>

#include "controls/windata.h"

namespace {

int ScreenDepth() {
    HDC screen = GetDC(nullptr);
    // Zero when no screen context is available; TabPagesImageListFlags turns 0 into plain
    // ILC_COLOR.
    int bits = screen ? GetDeviceCaps(screen, BITSPIXEL) : 0;
    if (screen) ReleaseDC(nullptr, screen);
    return bits;
}

// Null uses ScreenDepth.
DisplayDepthFn g_depth = nullptr;

TabPageState* StateOf(HWND dialog) {
    // Locks the dialog's window data; every caller that gets a non-null state has to call
    // WindowDataUnlock.
    return static_cast<TabPageState*>(WindowDataLock(dialog));
}

// The messages whose replies TabPagesBroadcast combines across the pages; for any other message it
// returns 0.
bool Combines(UINT message) {
    switch (message) {
    case WM_DESTROY:
    case WM_MOVE:
    case WM_SIZE:
    case WM_CLOSE:
    case WM_COMMAND:
        return true;
    default:
        return message >= 0x5000 && message <= 0x5FFF;
    }
}

// The tab images: a list of 23 x 23 images from the bitmap (and its mask). Null when the list
// cannot be made; *complete tells whether it holds an image for every page.
HIMAGELIST MakeImageList(int count, uint32_t bitmapId, HINSTANCE instance, int useMask, uint16_t maskId,
                         bool* complete) {
    *complete = false;
    // The depth comes from the seam when one is set, otherwise from the screen.
    int depth = (g_depth ? g_depth : ScreenDepth)();
    // Both the starting size and the growth step are the page count.
    HIMAGELIST list = ImageList_Create(kTabImageSize, kTabImageSize, TabPagesImageListFlags(depth, useMask), count,
                                       count);
    if (!list) return nullptr;
    // CreateMappedBitmap loads the bitmap with its colours mapped to the system colours.
    HBITMAP images = CreateMappedBitmap(instance, static_cast<INT_PTR>(bitmapId), 0, nullptr, 0);
    HBITMAP mask = useMask ? LoadBitmapA(instance, MAKEINTRESOURCEA(maskId)) : nullptr;
    // ImageList_Add splits the bitmap into 23-pixel-wide images, so a 92-pixel strip gives 4. When
    // the bitmap cannot be loaded the list stays empty.
    if (images) ImageList_Add(list, images, mask);
    // The list keeps its own copy of the images, so both bitmaps are deleted here.
    if (images) DeleteObject(images);
    if (mask) DeleteObject(mask);
    *complete = ImageList_GetImageCount(list) >= count;
    return list;
}

}  // namespace

void TabPagesSetDepthSource(DisplayDepthFn fn) {
    g_depth = fn;
}

UINT TabPagesImageListFlags(int bitsPerPixel, int useMask) {
    UINT flags;
    switch (bitsPerPixel) {
    case 8: flags = ILC_COLOR8; break;
    case 16: flags = ILC_COLOR16; break;
    case 24: flags = ILC_COLOR24; break;
    default: flags = ILC_COLOR; break;
    }
    return useMask ? flags | ILC_MASK : flags;
}

int TabPagesCreate(HWND dialog, const TabPageDesc* pages, int count, uint32_t bitmapId, HINSTANCE instance) {
    // Pages become children of the dialog, and no mask is used.
    return TabPagesCreateEx(dialog, pages, count, bitmapId, instance, 1, 0, 0);
}

int TabPagesCreateEx(HWND dialog, const TabPageDesc* pages, int count, uint32_t bitmapId, HINSTANCE instance,
                     int pagesAreDialogChildren, int useMask, uint16_t maskBitmapId) {
    LONG base = GetDialogBaseUnits();
    // A horizontal dialog unit is a quarter of the base width and a vertical one an eighth of the
    // base height: base units of 8 by 16 give 2 pixels each.
    int unitX = LOWORD(base) / 4, unitY = HIWORD(base) / 8;

    TabPageState* state = StateOf(dialog);
    // A count of 0 is allowed with a null list. The state is unlocked on refusal only when it was
    // locked.
    if (!state || !state->tabControl || !IsWindow(state->tabControl) || count < 0 || (count > 0 && !pages)) {
        if (state) WindowDataUnlock(dialog);
        return 0;
    }
    HWND tabs = state->tabControl;
    HeapBlock* block = nullptr;
    void* array = nullptr;
    // The byte count is checked before it is narrowed to 32 bits.
    if (static_cast<uint64_t>(count) * sizeof(HWND) > UINT32_MAX ||
        !HeapBlockAllocLocked(&block, &array, static_cast<uint32_t>(count * sizeof(HWND)))) {
        WindowDataUnlock(dialog);
        return 0;
    }
    // The array belongs to the state from here on, including the later failure returns, and
    // TabPagesDestroy releases it.
    state->pages = static_cast<HWND*>(array);
    state->pageBlock = block;
    state->count = count;

    RECT item = {0, 0, 0, 0};
    // Measured before any tab exists; the loop measures again once the first tab stands.
    SendMessageA(tabs, TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&item));
    RECT tabRect;
    GetWindowRect(tabs, &tabRect);
    POINT corner = {tabRect.left, tabRect.top};
    // The tab control's upper-left corner in dialog client coordinates, added to the page position
    // only when the pages are children of the dialog.
    ScreenToClient(dialog, &corner);

    HIMAGELIST list = nullptr;
    if (bitmapId) {
        bool complete = false;
        list = MakeImageList(count, bitmapId, instance, useMask, maskBitmapId, &complete);
        // A list without an image for every page is destroyed and creation refused; a list that
        // could not be made at all leaves the tabs without images.
        if (list && !complete) {
            ImageList_Destroy(list);
            WindowDataUnlock(dialog);
            return 0;
        }
        if (list) SendMessageA(tabs, TCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(list));
    }

    // When the tab control is the parent, positions are already relative to it, so no corner
    // offset is added.
    HWND parent = pagesAreDialogChildren ? dialog : tabs;
    int x = 2 * unitX + (pagesAreDialogChildren ? corner.x : 0);
    for (int i = 0; i < count; ++i) {
        char name[kTabPageNameMax + 1];
        memcpy(name, pages[i].name, kTabPageNameMax);
        // The description's name may fill all 32 bytes without a terminator, so one is added in
        // the extra byte.
        name[kTabPageNameMax] = '\0';
        TCITEMA tab = {};
        tab.mask = TCIF_TEXT | (list ? TCIF_IMAGE : 0);
        tab.pszText = name;
        // Ignored when there is no list, since TCIF_IMAGE is then not in the mask.
        tab.iImage = pages[i].image;
        // The tab row is measured once its first tab stands, images included: an empty tab
        // control reports a row without them, and the pages would cover the tabs.
        if (SendMessageA(tabs, TCM_INSERTITEMA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&tab)) == 0 && i == 0)
            SendMessageA(tabs, TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&item));
        // Row height plus 6 vertical units plus the corner: a 20-pixel row, 2-pixel units and a
        // corner at y 10 place the page at 20 + 12 + 10 = 42.
        int y = (item.bottom - item.top) + 6 * unitY + (pagesAreDialogChildren ? corner.y : 0);
        HWND page = CreateDialogParamA(instance, MAKEINTRESOURCEA(LOWORD(pages[i].templateId)), parent,
                                       pages[i].procedure, 0);
        // A page that could not be made leaves a null slot, which the other functions skip.
        state->pages[i] = page;
        if (!page) continue;
        SetWindowPos(page, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        // Every page starts hidden; TabPagesShowSelected shows the selected one.
        ShowWindow(page, SW_HIDE);
    }
    // Setting the selection this way sends no TCN_SELCHANGE, so the selected page is shown by the
    // explicit call below.
    SendMessageA(tabs, TCM_SETCURSEL, 0, 0);
    // Unlocked first because TabPagesShowSelected locks the window data again.
    WindowDataUnlock(dialog);
    TabPagesShowSelected(dialog);
    return 1;
}

void TabPagesShowSelected(HWND dialog) {
    TabPageState* state = StateOf(dialog);
    if (!state) return;  // not a dialog with tab pages
    // -1 when no tab control is stored, which skips the swap.
    int selected = state->tabControl ? static_cast<int>(SendMessageA(state->tabControl, TCM_GETCURSEL, 0, 0)) : -1;
    if (selected >= 0 && selected < state->count && state->pages) {
        if (state->current) {
            // The previous page is both hidden and disabled, so its controls no longer take input.
            ShowWindow(state->current, SW_HIDE);
            EnableWindow(state->current, FALSE);
        }
        // When the selected page could not be made, current keeps the previous page and that page
        // is shown again.
        if (state->pages[selected]) state->current = state->pages[selected];
        if (state->current) {
            BringWindowToTop(state->current);
            ShowWindow(state->current, SW_SHOW);
            EnableWindow(state->current, TRUE);
        }
    }
    WindowDataUnlock(dialog);
}

int TabPagesBroadcast(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    bool combines = Combines(message);
    TabPageState* state = StateOf(dialog);
    // Without tab pages the combining messages answer 1 and the others 0.
    if (!state) return combines ? 1 : 0;
    // Starts at 1 so that the bitwise AND below leaves 1 only if every reply keeps that bit:
    // replies 1 and 1 give 1, but 1 and 2 give 0.
    LRESULT result = 1;
    for (int i = 0; state->pages && i < state->count; ++i) {
        if (!state->pages[i]) continue;
        LRESULT reply = SendMessageA(state->pages[i], message, wParam, lParam);
        if (combines) result &= reply;
    }
    WindowDataUnlock(dialog);
    return combines ? static_cast<int>(result) : 0;
}

void TabPagesDestroy(HWND dialog) {
    TabPageState* state = StateOf(dialog);
    if (!state) return;
    for (int i = 0; state->pages && i < state->count; ++i)
        if (state->pages[i]) DestroyWindow(state->pages[i]);
    // Releases the handle array; the pointers are cleared so that a later call finds no pages.
    HeapBlockRelease(&state->pageBlock);
    state->pages = nullptr;
    state->current = nullptr;
    if (state->tabControl && IsWindow(state->tabControl)) {
        HIMAGELIST list = reinterpret_cast<HIMAGELIST>(SendMessageA(state->tabControl, TCM_GETIMAGELIST, 0, 0));
        // The control is detached from the list before the list is destroyed.
        SendMessageA(state->tabControl, TCM_SETIMAGELIST, 0, 0);
        if (list) ImageList_Destroy(list);
    }
    WindowDataUnlock(dialog);
    // The state is not touched after the unlock, since the window data is freed here.
    WindowDataFree(dialog);
}
