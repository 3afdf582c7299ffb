// Tablet probe: whether a pen tablet is attached, through the Wintab interface library
// "Wintab32.dll" loaded from the system folder by full path (never by bare name, so that a copy
// in the current or the program's folder is never taken). The colour instruments' port list
// uses it to leave out the tablet's serial port; it closes the probe again at once.
#ifndef CONTROLS_TABLET_H
#define CONTROLS_TABLET_H

#include <windows.h>
#include <stdint.h>

#define TABLET_LIBRARY_NAME "Wintab32.dll"

struct TabletProbe {
    int32_t kind;  // 1 for a Wintab probe, set once it succeeded
    HMODULE library;
    void* context;  // the opened tablet context, or null
    double pressureScale;  // 10000 / (maximum - threshold), integer quotient; 0 when not above
    int32_t pressureThreshold;  // the lower pressure button mark, else the axis minimum
    int32_t pressureMaximum;
    int32_t marksMissing;  // 5 when the button marks could not be read
    int32_t severalCursorTypes;
    int32_t pressurePresent;
};

// The probe record, or null when no usable tablet was found (nothing stays loaded then).
TabletProbe* TabletOpen();
// Closes the context, frees the library and the record; null is ignored.
void TabletClose(TabletProbe* probe);

// The application's main window, which the tablet context is opened on; null (no window) until
// the module's application object sets it.
void ControlsSetMainWindow(HWND window);
HWND ControlsMainWindow();

// Seam: the full path of the tablet library. Null restores the system folder's copy.
void TabletSetLibraryPath(const char* fullPath);
// The path TabletOpen loads: the seam's, or the system folder and the library's name. False
// when it cannot be made.
bool TabletLibraryPath(char* buffer, size_t capacity);

// The tablet interface's records and codes, as far as the probe uses them.
namespace wintab {

enum : uint32_t {
    kInfoDefaultContext = 4,  // category
    kInfoDevices = 100,       // category + device index
    kInfoCursors = 200,       // category + cursor index
    kDeviceCursorTypes = 3,   // index in a device category
    kDeviceNormalPressure = 15,
    kCursorPressureMarks = 10,  // index in a cursor category
    kPacketCursor = 0x20,
    kPacketButtons = 0x40,
    kPacketNormalPressure = 0x400,
};

// Ordinals of the library's entry points.
enum {
    kOrdInfo = 20,
    kOrdOpen = 21,
    kOrdClose = 22,
    kOrdPacketsGet = 24,
    kOrdOverlap = 41,
    kOrdGet = 61,
    kOrdQueueSizeSet = 82,
    kOrdMgrOpen = 200,
};

// A tablet context description.
struct Context {
    char name[40];
    uint32_t options;
    uint32_t status;
    uint32_t locks;
    uint32_t messageBase;
    uint32_t device;
    uint32_t packetRate;
    uint32_t packetData;
    uint32_t packetMode;
    uint32_t moveMask;
    uint32_t buttonDownMask;
    uint32_t buttonUpMask;
    int32_t inOrigin[3];
    int32_t inExtent[3];
    int32_t outOrigin[3];
    int32_t outExtent[3];
    int32_t sensitivity[3];
    int32_t systemMode;
    int32_t systemOrigin[2];
    int32_t systemExtent[2];
    int32_t systemSensitivity[2];
};
static_assert(sizeof(Context) == 172, "tablet context record");

struct Axis {
    int32_t minimum;
    int32_t maximum;
    uint32_t units;
    int32_t resolution;
};
static_assert(sizeof(Axis) == 16, "tablet axis record");

typedef UINT(WINAPI* InfoFn)(UINT category, UINT index, void* output);
typedef void*(WINAPI* OpenFn)(HWND window, Context* context, BOOL enable);
typedef BOOL(WINAPI* CloseFn)(void* context);
typedef BOOL(WINAPI* OverlapFn)(void* context, BOOL toTop);
typedef BOOL(WINAPI* GetFn)(void* context, Context* out);

}  // namespace wintab

#endif
