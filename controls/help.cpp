/*
 * Sends every help request through one Viewer function that decides between the missing-file
 * handler, an installed viewer and WinHelp. The "What's This?" and context-menu entry points load
 * a help table resource from the given instance and pass its address as the help data. The
 * context-menu entry acts only when the screen point falls inside the window's client area. The
 * viewer and the missing-file handler are module-wide settings: the two setters store them and
 * every later request reads them.
 */
#include "controls/help.h"

#include <string.h>

#include "platform/mfc/mfcapp.h"

namespace {

BOOL SystemWinHelp(HWND window, const char* helpFile, UINT command, ULONG_PTR data) {
    return WinHelpA(window, helpFile, command, data);
}

WinHelpFn g_viewer = nullptr;
HelpMissingFn g_missing = nullptr;

// With a handler set and the file absent, the handler runs and the answer is FALSE, and no viewer
// is called. A null g_viewer falls back to WinHelpA.
BOOL Viewer(HWND window, const char* helpFile, UINT command, ULONG_PTR data) {
    if (g_missing && !HelpFileInstalled(helpFile)) {
        g_missing(window, command);
        return FALSE;
    }
    return (g_viewer ? g_viewer : SystemWinHelp)(window, helpFile, command, data);
}

}  // namespace

void HelpSetViewer(WinHelpFn fn) {
    g_viewer = fn;
}

bool HelpFileInstalled(const char* helpFile) {
    if (!helpFile || !helpFile[0]) return false;
    const DWORD attributes = GetFileAttributesA(helpFile);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void HelpSetMissingHandler(HelpMissingFn fn) {
    g_missing = fn;
}

// The pointer points into the locked resource itself. Nothing here unlocks or frees it.
const uint32_t* HelpTableLoad(HINSTANCE instance, uint32_t tableId) {
    HRSRC found = FindResourceA(instance, MAKEINTRESOURCEA(tableId), MAKEINTRESOURCEA(kHelpTableType));
    if (!found) return nullptr;
    HGLOBAL loaded = LoadResource(instance, found);
    return loaded ? static_cast<const uint32_t*>(LockResource(loaded)) : nullptr;
}

// Answers 1 whether or not the table was found and shown. The fourth parameter is ignored.
int HelpWhatsThis(HINSTANCE instance, const char* helpFile, intptr_t, const HELPINFO* info, uint32_t tableId) {
    const uint32_t* table = HelpTableLoad(instance, tableId);
    if (table && info)
        Viewer(static_cast<HWND>(info->hItemHandle), helpFile, HELP_WM_HELP, reinterpret_cast<ULONG_PTR>(table));
    return 1;
}

int HelpContextMenu(HINSTANCE instance, const char* helpFile, HWND window, LPARAM screenPoint, uint32_t tableId) {
    // Each word is cast to short so that negative screen coordinates, left of or above the primary
    // monitor, stay negative.
    POINT p = {static_cast<short>(LOWORD(screenPoint)), static_cast<short>(HIWORD(screenPoint))};
    RECT client;
    if (!window || !GetClientRect(window, &client) || !ScreenToClient(window, &p) || !PtInRect(&client, p)) return 0;
    if (const uint32_t* table = HelpTableLoad(instance, tableId))
        Viewer(window, helpFile, HELP_CONTEXTMENU, reinterpret_cast<ULONG_PTR>(table));
    return 1;
}

int HelpShowTopic(const char* helpFile, HWND window, uint32_t contextId) {
    return Viewer(window, helpFile, HELP_CONTEXT, contextId);
}

int HelpWithTable(const char* helpFile, HWND window, const uint32_t* table) {
    if (!table) return 0;
    return Viewer(window, helpFile, HELP_WM_HELP, reinterpret_cast<ULONG_PTR>(table));
}

int AppGetHelpFile(char* buffer, int capacity) {
    // A buffer without room copies nothing, not even a terminator.
    if (!buffer || capacity <= 0) return 0;
    const CWinApp* app = AfxGetApp();
    const char* path = app ? app->HelpFilePath() : "";
    size_t n = strlen(path);
    // For example, capacity 5 with a 9-character path copies 4 characters and a terminator, and
    // returns 4.
    if (n > static_cast<size_t>(capacity - 1)) n = static_cast<size_t>(capacity - 1);
    memcpy(buffer, path, n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

int PopupMenuTrack(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT* rect) {
    return TrackPopupMenu(menu, flags, x, y, reserved, owner, rect);
}
