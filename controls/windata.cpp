/*
 * Keeps per-dialog state in a heap block whose handle sits in the dialog's DWLP_USER word, and
 * keeps a list of position clients, each with its own ini path and restore switch. Save scales the
 * dialog's top-left corner to a 640 x 480 grid by the screen size and writes x;y;tab;title under
 * the dialog id. Restore scales the entry back, holds it inside the work area, and otherwise
 * centres the dialog on its parent. Both use the replaceable screen source.
 */
#include "controls/windata.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <commctrl.h>

#include "controls/ctlinit.h"
#include "controls/utils.h"
#include "qheap.h"

namespace {

HeapBlock* BlockOf(HWND window) {
    return window ? reinterpret_cast<HeapBlock*>(GetWindowLongPtrA(window, DWLP_USER)) : nullptr;
}

struct PositionClient {
    int32_t restoreEnabled;
    intptr_t client;
    char* iniPath;
    PositionClient* next;
};

PositionClient* g_clients = nullptr;

PositionClient* FindClient(intptr_t client) {
    for (PositionClient* c = g_clients; c; c = c->next)
        if (c->client == client) return c;
    return nullptr;
}

void SystemScreen(int32_t* width, int32_t* height, RECT* workArea) {
    *width = GetSystemMetrics(SM_CXSCREEN);
    *height = GetSystemMetrics(SM_CYSCREEN);
    if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, workArea, 0)) SetRect(workArea, 0, 0, *width, *height);
}

ScreenAreaFn g_screen = nullptr;

// The outputs are zeroed first, so a replacement source that fills nothing yields a zero screen,
// which Save refuses.
void Screen(int32_t* width, int32_t* height, RECT* workArea) {
    *width = *height = 0;
    SetRectEmpty(workArea);
    (g_screen ? g_screen : SystemScreen)(width, height, workArea);
}

// Holds a coordinate so that a window of that extent lies inside [low, high); a window larger
// than the range starts at low.
int32_t KeepInside(int64_t v, int32_t extent, LONG low, LONG high) {
    // With low 0, high 1000 and extent 300, a v of 900 becomes 700 and a v of -50 becomes 0. With
    // extent 1200, the first step gives -200 and the second raises it to 0.
    if (v > static_cast<int64_t>(high) - extent) v = static_cast<int64_t>(high) - extent;
    if (v < low) v = low;
    return static_cast<int32_t>(v);
}

// Skips spaces and tabs, reads a base-10 integer clamped to the int32 range, and returns the
// position after it, or null when no number is there.
const char* ParseField(const char* p, int32_t* out) {
    while (*p == ' ' || *p == '\t') ++p;
    char* end = nullptr;
    long long v = strtoll(p, &end, 10);
    if (end == p) return nullptr;
    if (v > INT32_MAX) v = INT32_MAX;
    if (v < INT32_MIN) v = INT32_MIN;
    *out = static_cast<int32_t>(v);
    return end;
}

}  // namespace

void* WindowDataAlloc(HWND window, uint32_t size) {
    if (!window) return nullptr;
    HeapBlock* block = HeapBlockAlloc(size);
    if (!block) return nullptr;
    // SetWindowLongPtrA returns 0 both for a previous value of 0 and for failure, so the error is
    // cleared first to tell the two apart.
    SetLastError(0);
    LONG_PTR before = SetWindowLongPtrA(window, DWLP_USER, reinterpret_cast<LONG_PTR>(block));
    if (before == 0 && GetLastError() != 0) {  // not a dialog: the word is not there
        HeapBlockFree(block);
        return nullptr;
    }
    return HeapBlockLock(block);
}

void* WindowDataLock(HWND window) {
    HeapBlock* block = BlockOf(window);
    return block ? HeapBlockLock(block) : nullptr;
}

void WindowDataUnlock(HWND window) {
    HeapBlock* block = BlockOf(window);
    if (block && HeapBlockLockCount(block) > 0) HeapBlockUnlock(block);
}

void WindowDataFree(HWND window) {
    HeapBlock* block = BlockOf(window);
    if (!block) return;
    HeapBlockFree(block);
    // The word is cleared after freeing, so later lock or free calls on this dialog find no block.
    SetWindowLongPtrA(window, DWLP_USER, 0);
}

int DlgPositionAddClient(intptr_t client, const char* iniPath, int32_t restoreEnabled) {
    if (!iniPath) return 0;
    // The path is copied before the lookup, so a failed copy leaves any existing entry untouched.
    size_t n = strlen(iniPath) + 1;
    char* copy = static_cast<char*>(QHeapAlloc(n, 0));
    if (!copy) return 0;
    memcpy(copy, iniPath, n);
    PositionClient* c = FindClient(client);
    if (!c) {
        c = static_cast<PositionClient*>(QHeapAlloc(sizeof(PositionClient), QHEAP_ZERO));
        if (!c) {
            QHeapFree(copy);
            return 0;
        }
        c->client = client;
        c->next = g_clients;
        g_clients = c;
    }
    QHeapFree(c->iniPath);
    c->iniPath = copy;
    c->restoreEnabled = restoreEnabled;
    return 1;
}

int DlgPositionRemoveClient(intptr_t client) {
    for (PositionClient** link = &g_clients; *link; link = &(*link)->next) {
        if ((*link)->client != client) continue;
        PositionClient* c = *link;
        *link = c->next;
        QHeapFree(c->iniPath);
        QHeapFree(c);
        return 1;
    }
    return 0;
}

void DlgPositionSetScreenSource(ScreenAreaFn fn) {
    g_screen = fn;
}

int DlgPositionParse(const char* value, int32_t* x, int32_t* y) {
    if (!value || !x || !y) return 0;
    const char* p = ParseField(value, x);
    if (!p) return 0;
    p = strchr(p, ';');
    if (!p) return 0;
    return ParseField(p + 1, y) ? 1 : 0;
}

int DlgPositionSave(intptr_t client, HWND dialog, int32_t dialogId) {
    PositionClient* c = FindClient(client);
    if (!c || !dialog) return 0;
    RECT r;
    if (!GetWindowRect(dialog, &r)) return 0;
    int32_t sw, sh;
    RECT work;
    Screen(&sw, &sh, &work);
    if (sw <= 0 || sh <= 0) return 0;
    // A left of 960 on a 1920-wide screen saves 320, and a top of 540 on a 1080-high screen saves
    // 240.
    int64_t x = static_cast<int64_t>(r.left) * 640 / sw;
    int64_t y = static_cast<int64_t>(r.top) * 480 / sh;
    // Stays -1 unless the dialog answers kMsgGetTabControl with a live window, whose selected tab
    // is then saved.
    int tab = -1;
    HWND tabs = reinterpret_cast<HWND>(SendMessageA(dialog, kMsgGetTabControl, 0, 0));
    if (tabs && IsWindow(tabs)) tab = static_cast<int>(SendMessageA(tabs, TCM_GETCURSEL, 0, 0));
    char value[64 + kDlgPositionTitleMax + 1];
    int n = snprintf(value, 64, "%d%c%d%c%d%c", static_cast<int>(x), ';', static_cast<int>(y), ';', tab, ';');
    // The numbers take fewer than 64 characters, and the title follows at offset n, so the title
    // and its terminator always fit in the buffer.
    if (n < 0 || n >= 64) return 0;
    GetWindowTextA(dialog, value + n, kDlgPositionTitleMax + 1);
    char key[16];
    snprintf(key, sizeof key, "%d", static_cast<int>(dialogId));
    return WritePrivateProfileStringA(DLGPOSITION_SECTION, key, value, c->iniPath) ? 1 : 0;
}

int DlgPositionRestore(intptr_t client, HWND dialog, int32_t dialogId) {
    PositionClient* c = FindClient(client);
    if (c && c->restoreEnabled && dialog) {
        char key[16];
        snprintf(key, sizeof key, "%d", static_cast<int>(dialogId));
        char value[kDlgPositionValueMax + 1] = {};
        GetPrivateProfileStringA(DLGPOSITION_SECTION, key, "", value, sizeof value, c->iniPath);
        int32_t fx, fy;
        RECT r;
        if (value[0] && DlgPositionParse(value, &fx, &fy) && GetWindowRect(dialog, &r)) {
            int32_t sw, sh;
            RECT work;
            Screen(&sw, &sh, &work);
            // A damaged entry must not put the dialog out of reach: scaled in 64 bits and held
            // inside the work area.
            int32_t x = KeepInside(static_cast<int64_t>(fx) * sw / 640, r.right - r.left, work.left, work.right);
            int32_t y = KeepInside(static_cast<int64_t>(fy) * sh / 480, r.bottom - r.top, work.top, work.bottom);
            SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            return 1;
        }
    }
    // Reached when there is no client, restore is off, or the entry is missing or unparsable, or
    // the window rectangle cannot be read.
    if (dialog) WindowCenterOnParent(dialog);
    return 0;
}
