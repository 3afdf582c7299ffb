/*
 * Routes the library's message boxes and beeps through replaceable function pointers, and builds
 * the error box from them. When a pointer is null, MessageBoxA or MessageBeep is called instead.
 * The error box reports an unexpected condition: its four texts are read from the string table
 * once, and its title is made from a caption, the condition code, the upper-cased module name and
 * a line number. It beeps first, then shows a system-modal hand-icon box.
 */
#include "controls/msgbox.h"

#include <stdio.h>
#include <string.h>

#include "controls/loadstr.h"

namespace {

enum { kTextMax = 260 };

char g_titleFormat[kTextMax];
char g_memoryText[kTextMax];
char g_unexpectedText[kTextMax];
char g_defaultCaption[kTextMax];
bool g_textsLoaded = false;

MessageBoxFn g_messageBox = nullptr;
MessageBeepFn g_messageBeep = nullptr;

}  // namespace

void ControlsSetMessageBox(MessageBoxFn fn) {
    g_messageBox = fn;
}

void ControlsSetMessageBeep(MessageBeepFn fn) {
    g_messageBeep = fn;
}

int ControlsMessageBox(HWND owner, const char* text, const char* caption, UINT type) {
    return (g_messageBox ? g_messageBox : MessageBoxA)(owner, text, caption, type);
}

BOOL ControlsMessageBeep(UINT type) {
    return (g_messageBeep ? g_messageBeep : MessageBeep)(type);
}

// Fills the four fixed buffers, each truncated to kTextMax, and marks them loaded so ErrorBox
// stops fetching them.
void ErrorBoxLoadTexts() {
    LoadTextInto(kIdsErrorTitleFormat, g_titleFormat, kTextMax);
    LoadTextInto(kIdsErrorMemory, g_memoryText, kTextMax);
    LoadTextInto(kIdsErrorUnexpected, g_unexpectedText, kTextMax);
    LoadTextInto(kIdsErrorCaption, g_defaultCaption, kTextMax);
    g_textsLoaded = true;
}

int ErrorBox(int32_t code, const char* sourceName, int32_t line, const char* caption, int32_t memoryFlag) {
    // A box may be raised before the library was started: fetch the texts then.
    if (!g_textsLoaded) ErrorBoxLoadTexts();

    char module[kTextMax];
    // A null source name gives an empty module. Only the part before the first dot is kept, so
    // "grid.cpp" becomes "GRID".
    snprintf(module, sizeof module, "%s", sourceName ? sourceName : "");
    if (char* dot = strchr(module, '.')) *dot = '\0';
    CharUpperA(module);

    char title[kTextMax];
    // The title format is "%s  Condition #%4.4d-%s-%4.4d": caption, code, module, line.
    snprintf(title, sizeof title, g_titleFormat, caption ? caption : g_defaultCaption, (int)code, module,
             (int)line);

    (g_messageBeep ? g_messageBeep : MessageBeep)(MB_ICONHAND);
    // memoryFlag chooses between the out-of-memory text and the unexpected-condition text. The
    // owner is null, so the box belongs to no window.
    return ControlsMessageBox(nullptr, memoryFlag ? g_memoryText : g_unexpectedText, title,
                              MB_OK | MB_ICONHAND | MB_SYSTEMMODAL);
}
