/*
 * Decides whether a usable pen tablet is attached by loading the tablet interface library by full
 * path, finding its entry points by ordinal, opening a context on the main window and reading the
 * device's pressure axis and cursor types. TabletOpen fills a zeroed TabletProbe with the library,
 * the context and the pressure numbers, and keeps it only when pressure or several cursor types
 * were found. Every failure after the library is loaded goes through Release, which closes the
 * context, frees the library and frees the record, so nothing stays loaded. The entry points live
 * only in a stack Entries value, so TabletClose looks up the close entry again from the stored
 * library. The main window and the library path are module-wide settings that TabletOpen reads, so
 * they have to be set before it is called.
 */
#include "controls/tablet.h"

#include <stdio.h>
#include <string.h>

#include "qheap.h"

namespace {

// Null until ControlsSetMainWindow is called; TabletOpen opens the context on whatever this holds
// and also prints it into the context's name.
HWND g_mainWindow = nullptr;
char g_libraryPath[MAX_PATH] = "";  // the seam's path; empty: the system folder's library

// The %ld receives the main window's handle as a number when TabletOpen names the context.
const char kContextNameFormat[] = "Quendal 6.0 %ld";
// The same set of packet items is used both for the data the context reports and for its move
// mask.
const uint32_t kPacketMask = wintab::kPacketCursor | wintab::kPacketButtons | wintab::kPacketNormalPressure;

// Room for any answer the probe asks for; an answer the library says is larger is not taken.
const size_t kAnswerRoom = 256;

// The five entry points TabletOpen and Release call. They are kept on the stack for one call only
// and are never stored in the probe record.
struct Entries {
    wintab::InfoFn info;
    wintab::OpenFn open;
    wintab::CloseFn close;
    wintab::OverlapFn overlap;
    wintab::GetFn get;
};

// MAKEINTRESOURCEA puts n in the low word of the name pointer, which GetProcAddress takes as an
// ordinal rather than a name. The result is null when the library has no such entry.
void* Ordinal(HMODULE library, int n) {
    return reinterpret_cast<void*>(GetProcAddress(library, MAKEINTRESOURCEA(n)));
}

// All eight entry points must be there, the four the probe only looks for included.
bool Resolve(HMODULE library, Entries* e) {
    // These three ordinals are only checked for presence and never called; a library lacking any
    // one of them is refused before any pointer is stored.
    const int looked[] = {wintab::kOrdPacketsGet, wintab::kOrdQueueSizeSet, wintab::kOrdMgrOpen};
    for (int n : looked)
        if (!Ordinal(library, n)) return false;
    e->info = reinterpret_cast<wintab::InfoFn>(Ordinal(library, wintab::kOrdInfo));
    e->open = reinterpret_cast<wintab::OpenFn>(Ordinal(library, wintab::kOrdOpen));
    e->close = reinterpret_cast<wintab::CloseFn>(Ordinal(library, wintab::kOrdClose));
    e->overlap = reinterpret_cast<wintab::OverlapFn>(Ordinal(library, wintab::kOrdOverlap));
    e->get = reinterpret_cast<wintab::GetFn>(Ordinal(library, wintab::kOrdGet));
    // True only when all five called entries were found; on false the caller frees the library, so
    // a partly filled e is never used.
    return e->info && e->open && e->close && e->overlap && e->get;
}

// One information item into a record of the caller's: the library first tells the size it
// would write, which must fit the room given to it. False when the item is not answered.
bool Info(const Entries& e, UINT category, UINT index, void* out, size_t size) {
    // With a null output the first call asks only for the size of the answer.
    UINT needed = e.info(category, index, nullptr);
    // Zero means the item is not answered. A size above kAnswerRoom is refused, so the second call
    // can never write past the stack buffer.
    if (needed == 0 || needed > kAnswerRoom) return false;
    alignas(8) unsigned char answer[kAnswerRoom] = {};
    UINT written = e.info(category, index, answer);
    // The second answer is checked again because its size may differ from the one announced.
    if (written == 0 || written > kAnswerRoom) return false;
    memset(out, 0, size);
    // The caller's record is zeroed and then gets at most its own size: a 12-byte answer into a
    // 16-byte Axis leaves the last 4 bytes zero, and a 20-byte answer is cut to 16.
    memcpy(out, answer, written < size ? written : size);
    return true;
}

void Release(TabletProbe* p, const Entries* e) {
    // The context is closed only when it was opened and a close entry is known; TabletClose passes
    // an Entries whose only member is close.
    if (p->context && e && e->close) e->close(p->context);
    if (p->library) FreeLibrary(p->library);
    QHeapFree(p);
}

}  // namespace

void ControlsSetMainWindow(HWND window) {
    g_mainWindow = window;
}

HWND ControlsMainWindow() {
    return g_mainWindow;
}

// A null path, or one that would not fit with its terminator, clears the seam instead of
// truncating it, so TabletOpen falls back to the system folder.
void TabletSetLibraryPath(const char* fullPath) {
    if (!fullPath || strlen(fullPath) >= sizeof g_libraryPath)
        g_libraryPath[0] = '\0';
    else
        strcpy(g_libraryPath, fullPath);
}

bool TabletLibraryPath(char* buffer, size_t capacity) {
    if (!buffer || capacity == 0) return false;
    if (g_libraryPath[0]) {
        // A seam path that does not fit the caller's buffer fails rather than being cut short.
        if (strlen(g_libraryPath) >= capacity) return false;
        strcpy(buffer, g_libraryPath);
        return true;
    }
    char folder[MAX_PATH];
    UINT n = GetSystemDirectoryA(folder, sizeof folder);
    // GetSystemDirectoryA returns the length without the terminator, or the size it needs when the
    // buffer is too small, so n at or above the buffer size means the folder did not fit.
    if (n == 0 || n >= sizeof folder) return false;
    // A backslash is added unless the folder already ends in one, as a drive root does.
    const char* separator = folder[n - 1] == '\\' ? "" : "\\";
    int written = snprintf(buffer, capacity, "%s%s%s", folder, separator, TABLET_LIBRARY_NAME);
    // snprintf returns the length it would have written; a value equal to or above capacity means
    // the path was truncated.
    return written > 0 && static_cast<size_t>(written) < capacity;
}

TabletProbe* TabletOpen() {
    char path[MAX_PATH];
    if (!TabletLibraryPath(path, sizeof path)) return nullptr;
    // By full path, the library's own imports looked for beside it first.
    HMODULE library = LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!library) return nullptr;
    Entries e = {};
    if (!Resolve(library, &e)) {
        FreeLibrary(library);
        return nullptr;
    }
    // The record starts zeroed, so kind, context, pressureScale and the flags stay 0 until set
    // below.
    TabletProbe* p = static_cast<TabletProbe*>(QHeapAlloc(sizeof(TabletProbe), QHEAP_ZERO));
    if (!p) {
        FreeLibrary(library);
        return nullptr;
    }
    // From here on Release frees the library together with the record.
    p->library = library;

    wintab::Context context;
    // The library's default context is the starting point; only the fields set below are changed.
    if (!Info(e, wintab::kInfoDefaultContext, 0, &context, sizeof context)) {
        Release(p, &e);
        return nullptr;
    }
    HWND window = ControlsMainWindow();
    snprintf(context.name, sizeof context.name, kContextNameFormat,
             static_cast<long>(reinterpret_cast<intptr_t>(window)));
    context.packetData = kPacketMask;
    context.moveMask = kPacketMask;
    context.packetMode = 0;  // every item absolute
    context.buttonUpMask = context.buttonDownMask;
    // TRUE asks for the context to be enabled as it opens.
    p->context = e.open(window, &context, TRUE);
    if (!p->context) {
        Release(p, &e);
        return nullptr;
    }
    wintab::Context opened = context;
    // The context as opened tells which device it uses; when it cannot be read back, the requested
    // device number stands.
    if (!e.get(p->context, &opened)) opened.device = context.device;
    // A device's information category is kInfoDevices plus its index, so device 2 is asked under
    // kInfoDevices + 2.
    const UINT devices = wintab::kInfoDevices + opened.device;

    wintab::Axis pressure;
    // Pressure counts as present only when the axis is answered and its maximum is not zero.
    if (Info(e, devices, wintab::kDeviceNormalPressure, &pressure, sizeof pressure) && pressure.maximum != 0) {
        p->pressureMaximum = pressure.maximum;
        p->pressurePresent = 1;
        uint32_t marks[2];  // release mark, press mark
        if (Info(e, wintab::kInfoCursors, wintab::kCursorPressureMarks, marks, sizeof marks)) {
            // The lower of the two marks becomes the threshold, whatever order the library gives
            // them in.
            p->pressureThreshold = static_cast<int32_t>(marks[0] < marks[1] ? marks[0] : marks[1]);
        } else {
            p->marksMissing = 5;
            p->pressureThreshold = pressure.minimum;
        }
        if (p->pressureMaximum > p->pressureThreshold)
            p->pressureScale =
                static_cast<double>(10000 / (static_cast<int64_t>(p->pressureMaximum) - p->pressureThreshold));
        // The context is put on top of the overlap order, and only when pressure was found.
        e.overlap(p->context, TRUE);
    }
    uint32_t cursorTypes = 0;
    if (Info(e, devices, wintab::kDeviceCursorTypes, &cursorTypes, sizeof cursorTypes))
        p->severalCursorTypes = cursorTypes > 1 ? 1 : 0;

    // Only here does kind become 1 and the record reach the caller; otherwise everything loaded so
    // far is released and null returned.
    if (p->pressurePresent || p->severalCursorTypes) {
        p->kind = 1;
        return p;
    }
    Release(p, &e);
    return nullptr;
}

void TabletClose(TabletProbe* probe) {
    if (!probe) return;
    // The probe keeps no entry points, so close is looked up again from the stored library;
    // Release then closes the context and frees the library and the record.
    Entries e = {};
    e.close = probe->library
                  ? reinterpret_cast<wintab::CloseFn>(Ordinal(probe->library, wintab::kOrdClose))
                  : nullptr;
    Release(probe, &e);
}
