// Context help through WinHelp ("What's This?", the help context menu, topics by context id)
// driven by per-dialog help tables, the popup-menu call of the dialogs, and the application's
// help file path.
#ifndef CONTROLS_HELP_H
#define CONTROLS_HELP_H

#include <windows.h>
#include <stdint.h>

// Resource type of the help tables: pairs of 32-bit {control id, help context id} ended by a
// pair of zeros.
enum { kHelpTableType = 4096 };

int HelpWhatsThis(HINSTANCE instance, const char* helpFile, intptr_t unused, const HELPINFO* info,
                  uint32_t tableId);
int HelpContextMenu(HINSTANCE instance, const char* helpFile, HWND window, LPARAM screenPoint, uint32_t tableId);
int HelpShowTopic(const char* helpFile, HWND window, uint32_t contextId);
// "What's This?" help for a window with a help table the caller built (HELP_WM_HELP).
int HelpWithTable(const char* helpFile, HWND window, const uint32_t* table);

// The help table of that id in the instance, or null when there is none.
const uint32_t* HelpTableLoad(HINSTANCE instance, uint32_t tableId);

// The help file path of the module's application object (CWinApp::HelpFilePath, which the
// module sets from what the host names), at most capacity - 1 characters and a terminator; its
// length.  Empty without an application object.
int AppGetHelpFile(char* buffer, int capacity);

int PopupMenuTrack(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT* rect);

// Seam for the help viewer; null restores WinHelp.
typedef BOOL (*WinHelpFn)(HWND window, const char* helpFile, UINT command, ULONG_PTR data);
void HelpSetViewer(WinHelpFn fn);

// True when the path names a file that is there (not a folder); false for an empty path.
bool HelpFileInstalled(const char* helpFile);
// What a module does when help is asked for and its help file is not installed. While a handler is
// set, every call above with such a file calls it instead of the viewer (which would wait for the
// user in a box of its own, "Cannot find ...", and offer a file picker) and answers 0; without
// one the viewer is called whatever the file.
typedef void (*HelpMissingFn)(HWND window, UINT command);
void HelpSetMissingHandler(HelpMissingFn fn);

#endif
