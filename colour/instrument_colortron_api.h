// The Colortron II's two libraries as the colour library calls them: "cddriver.dll", the
// instrument driver, and "ctcolor.dll", its colour conversion. Every entry point is WINAPI and
// answers 0 for success where its result is tested. The driver names its ports from 1; a device
// handle is a word the driver hands out. The driver reports through a notification function that
// it calls on a thread of its own with (notification word, value, the slot index it was given).
#ifndef COLOUR_INSTRUMENT_COLORTRON_API_H
#define COLOUR_INSTRUMENT_COLORTRON_API_H

#include <windows.h>

#include <stddef.h>
#include <stdint.h>

typedef uintptr_t CdDevice;  // 0: none

// The notification words the colour library acts on.
enum {
    kCdNotifyMeasurementReady = 1,
    kCdNotifyMeasurementStarted = 2,
    kCdNotifyDeviceError = 3,
};

// The arguments the colour library passes.
enum {
    kCdMeasureFirst = 0,
    kCdMeasureSecond = 0,
    kCdMeasureMode = 32,
    kCdFootMode = 49,
    kClIlluminant = 5,
    kCdPortNameSize = 40,
    kCdReferenceBufferSize = 40,
};

// A measured spectrum: up to 30 bands from 400 nm in steps of 10 nm behind a header of two words,
// 128 bytes in all; the colour library hands the driver a zeroed one.
enum { kCdSpectrumBands = 30 };
struct CdSpectrum {
    uint32_t size;   // sizeof(CdSpectrum), set by the driver
    uint32_t bands;  // bands filled
    float values[kCdSpectrumBands];
};
static_assert(sizeof(CdSpectrum) == 128, "the driver fills at most 128 bytes");

typedef void(WINAPI* CdNotifyFn)(int32_t word, int32_t value, int32_t slot);

extern "C" {
typedef int32_t(WINAPI* CdInitFn)(HWND window);
typedef int32_t(WINAPI* CdOpenFn)(int32_t port, CdDevice* device);
typedef int32_t(WINAPI* CdFlushFn)(CdDevice device);
typedef int32_t(WINAPI* CdSetMeasurementParametersFn)(CdDevice device, int32_t first, int32_t second,
                                                      int32_t bands);
typedef int32_t(WINAPI* CdSetNotificationFunctionFn)(CdDevice device, CdNotifyFn fn, int32_t slot);
typedef int32_t(WINAPI* CdSetFootModeFn)(CdDevice device, int32_t mode);
typedef int32_t(WINAPI* CdCountPortsFn)(int32_t* count);
typedef int32_t(WINAPI* CdGetPortNameFn)(int32_t port, char* name, int32_t size);
typedef int32_t(WINAPI* CdDeactivateFn)(CdDevice device);
typedef int32_t(WINAPI* CdActivateFn)(CdDevice device);
typedef int32_t(WINAPI* CdCloseFn)(CdDevice device);
typedef int32_t(WINAPI* CdGetEmissiveScaleValueFn)(CdDevice device, float* scale);
typedef int32_t(WINAPI* CdReadEmissiveBandFn)(CdDevice device, int32_t band, float* value);
typedef int32_t(WINAPI* CdStartMeasurementFn)(CdDevice device);
typedef int32_t(WINAPI* CdMoveToBandFn)(CdDevice device, int32_t band);
typedef int32_t(WINAPI* CdReadMeasurementFn)(CdDevice device, CdSpectrum* spectrum);
typedef int32_t(WINAPI* CdAbsoluteReferencesDialogFn)(CdDevice device, int32_t a, int32_t b, int32_t c,
                                                      char* buffer, int32_t* first, int32_t* second);
typedef int32_t(WINAPI* ClSpectrumToXYZFn)(const CdSpectrum* spectrum, float* x, float* y, float* z,
                                            int32_t illuminant);
typedef int32_t(WINAPI* ClXYZToLabFn)(float x, float y, float z, float* l, float* a, float* b,
                                       int32_t illuminant);
}

// The entry points an opened instrument binds, with the string ids of their names: (name, id,
// library) where library 0 is the driver and 1 the colour conversion. CdInit (14726) is bound
// on its own when the driver starts.
#define COLORTRON_ENTRIES(X)                          \
    X(CdOpen, 14677, 0)                               \
    X(CdFlush, 14678, 0)                              \
    X(CdSetMeasurementParameters, 14679, 0)           \
    X(CdSetNotificationFunction, 14680, 0)            \
    X(CdSetFootMode, 14681, 0)                        \
    X(CdCountPorts, 14731, 0)                         \
    X(CdGetPortName, 14732, 0)                        \
    X(CdDeactivate, 14682, 0)                         \
    X(CdActivate, 14687, 0)                           \
    X(CdClose, 14683, 0)                              \
    X(CdGetEmissiveScaleValue, 14737, 0)              \
    X(CdReadEmissiveBand, 14735, 0)                   \
    X(CdStartMeasurement, 14734, 0)                   \
    X(CdMoveToBand, 14736, 0)                         \
    X(CdReadMeasurement, 14684, 0)                    \
    X(CdAbsoluteReferencesDialog, 14688, 0)           \
    X(ClSpectrumToXYZ, 14685, 1)                      \
    X(ClXYZToLab, 14686, 1)

#define COLORTRON_ENTRY_MEMBER(name, id, library) name##Fn name;
struct ColortronEntries {
    COLORTRON_ENTRIES(COLORTRON_ENTRY_MEMBER)
};
#undef COLORTRON_ENTRY_MEMBER

enum {
    kIdsColortronDriverLibrary = 14674,
    kIdsColortronColourLibrary = 14675,
    kIdsColortronInit = 14726,
};

#endif
