// The filter plug-in interface as this suite's hosts and plug-ins see it: records, selectors, image
// modes, result codes and the entry-point type. Laid out byte for byte as hosts of the interface lay
// them out (4-byte packing for the filter record), on 32-bit and 64-bit Windows alike.
#ifndef PLUGINAPI_FILTER_API_H
#define PLUGINAPI_FILTER_API_H

#include <stddef.h>
#include <stdint.h>

typedef int16_t int16;
typedef int32_t int32;
typedef uint32_t uint32;
typedef uint8_t uint8;
typedef uint16_t uint16;
typedef unsigned char Boolean;
// A signed 16.16 fixed-point number: the high 16 bits hold the integer part and the low 16 the
// fraction, so 1.5 is stored as 0x00018000.
typedef int32_t Fixed;   // 16.16
typedef int16_t OSErr;
typedef char* Ptr;
// A pointer to a pointer: the bytes of a handle's block are reached through two dereferences, as
// (*h)[i].
typedef char** Handle;

#pragma pack(push, 4)

// Vertical before horizontal, so a Point16 reads as row then column; four bytes, as the assert at
// the end checks.
struct Point16 { int16 v; int16 h; };
// Top, left, bottom, right as 16-bit values, so no edge can pass 32767; VRect below keeps the same
// order in 32 bits.
struct Rect16 { int16 top; int16 left; int16 bottom; int16 right; };
struct VRect { int32 top; int32 left; int32 bottom; int32 right; };
// A framework that declares the same three 16-bit channels itself defines SUITE_RGBCOLOR_DEFINED
// before including this header, so that one record serves both.
#ifndef SUITE_RGBCOLOR_DEFINED
#define SUITE_RGBCOLOR_DEFINED
// Three 16-bit channels and no padding: six bytes, which the background and foreground fields of
// the filter record rely on for the offsets after them.
struct RGBColor { uint16 red; uint16 green; uint16 blue; };
#endif
// One byte per channel and no alignment need, so backColor and foreColor sit back to back in the
// filter record.
typedef uint8 FilterColor[4];

// Ten Fixed values, 40 bytes, and no pointers, so the record has the same size in 32-bit and
// 64-bit builds.
struct PlugInMonitor {
    Fixed gamma;
    Fixed redX, redY, greenX, greenY, blueX, blueY, whiteX, whiteY;
    Fixed ambient;
};

struct PlatformData {
    // intptr_t is pointer-wide, so this field takes 4 bytes in 32-bit builds and 8 in 64-bit ones.
    intptr_t hwnd;  // the host's main window
};

typedef OSErr (*AllocateBufferProc)(int32 size, void** bufferID);
typedef Ptr (*LockBufferProc)(void* bufferID, Boolean moveHigh);
typedef void (*UnlockBufferProc)(void* bufferID);
typedef void (*FreeBufferProc)(void* bufferID);
typedef int32 (*BufferSpaceProc)(void);

// The two 16-bit counts come first and the five procedures follow: in 32-bit builds that is 2 + 2
// + 5 * 4 = 24 bytes, the size asserted below.
struct BufferProcs {
    int16 bufferProcsVersion;
    int16 numBufferProcs;
    AllocateBufferProc allocateProc;
    LockBufferProc lockProc;
    UnlockBufferProc unlockProc;
    FreeBufferProc freeProc;
    BufferSpaceProc spaceProc;
};

typedef Handle (*NewPIHandleProc)(int32 size);
typedef void (*DisposePIHandleProc)(Handle h);
typedef int32 (*GetPIHandleSizeProc)(Handle h);
typedef OSErr (*SetPIHandleSizeProc)(Handle h, int32 newSize);
typedef Ptr (*LockPIHandleProc)(Handle h, Boolean moveHigh);
typedef void (*UnlockPIHandleProc)(Handle h);
typedef void (*RecoverSpaceProc)(int32 size);
typedef void (*DisposeRegularHandlePIHandleProc)(Handle h);

// Same shape as BufferProcs with eight procedures: 2 + 2 + 8 * 4 = 36 bytes in 32-bit builds.
struct HandleProcs {
    int16 handleProcsVersion;
    int16 numHandleProcs;
    NewPIHandleProc newProc;
    DisposePIHandleProc disposeProc;
    GetPIHandleSizeProc getSizeProc;
    SetPIHandleSizeProc setSizeProc;
    LockPIHandleProc lockProc;
    UnlockPIHandleProc unlockProc;
    RecoverSpaceProc recoverSpaceProc;
    DisposeRegularHandlePIHandleProc disposeRegularHandleProc;
};

#pragma pack(pop)

// Pixel maps handed to displayPixels (natural alignment).
struct PSPixelMask {
    // Masks chain through next, so one pixel map can carry several; this record and PSPixelMap lie
    // outside the pack(4) region and keep natural alignment.
    PSPixelMask* next;
    void* maskData;
    int32 rowBytes;
    int32 colBytes;
    int32 maskDescription;
};

// In 32-bit builds seven 32-bit ints, a 16-byte VRect and three pointers add up to 28 + 16 + 12 =
// 56 bytes with no padding, the size asserted below.
struct PSPixelMap {
    int32 version;
    VRect bounds;
    int32 imageMode;
    int32 rowBytes;
    int32 colBytes;
    int32 planeBytes;
    void* baseAddr;
    PSPixelMask* mat;    // version 1 and later
    PSPixelMask* masks;  // version 2 and later
    int32 maskPhaseRow;
    int32 maskPhaseCol;
};

// Three pointers and a 244-byte tail make 256 bytes in 32-bit builds, the size asserted below.
struct AboutRecord {
    void* platformData;
    void* sSPBasic;
    void* plugInRef;
    uint8 reserved[244];
};

typedef Boolean (*TestAbortProc)(void);
typedef void (*ProgressProc)(int32 done, int32 total);
typedef void (*HostProc)(int16 selector, intptr_t* data);
typedef void (*ProcessEventProc)(void* event);
typedef OSErr (*DisplayPixelsProc)(const PSPixelMap* source, const VRect* srcRect, int32 dstRow, int32 dstCol,
                                   void* platformContext);
typedef OSErr (*AdvanceStateProc)(void);
typedef void (*GenericProc)(void);

// The filter record. The field list is shared by the two packings below.
#define FILTER_RECORD_FIELDS                                                        \
    int32 serialNumber;                                                             \
    TestAbortProc abortProc;                                                        \
    ProgressProc progressProc;                                                      \
    Handle parameters;                                                              \
    Point16 imageSize;                                                              \
    int16 planes;                                                                   \
    Rect16 filterRect;                                                              \
    RGBColor background;                                                            \
    RGBColor foreground;                                                            \
    int32 maxSpace;                                                                 \
    int32 bufferSpace;                                                              \
    Rect16 inRect;                                                                  \
    int16 inLoPlane;                                                                \
    int16 inHiPlane;                                                                \
    Rect16 outRect;                                                                 \
    int16 outLoPlane;                                                               \
    int16 outHiPlane;                                                               \
    void* inData;                                                                   \
    int32 inRowBytes;                                                               \
    void* outData;                                                                  \
    int32 outRowBytes;                                                              \
    Boolean isFloating;                                                             \
    Boolean haveMask;                                                               \
    Boolean autoMask;                                                               \
    Rect16 maskRect;                                                                \
    void* maskData;                                                                 \
    int32 maskRowBytes;                                                             \
    FilterColor backColor;                                                          \
    FilterColor foreColor;                                                          \
    uint32 hostSig;                                                                 \
    HostProc hostProc;                                                              \
    int16 imageMode;                                                                \
    Fixed imageHRes;                                                                \
    Fixed imageVRes;                                                                \
    Point16 floatCoord;                                                             \
    Point16 wholeSize;                                                              \
    PlugInMonitor monitor;                                                          \
    PlatformData* platformData;                                                     \
    BufferProcs* bufferProcs;                                                       \
    void* resourceProcs;                                                            \
    ProcessEventProc processEvent;                                                  \
    DisplayPixelsProc displayPixels;                                                \
    HandleProcs* handleProcs;                                                       \
    Boolean supportsDummyChannels;                                                  \
    Boolean supportsAlternateLayouts;                                               \
    int16 wantLayout;                                                               \
    int16 filterCase;                                                               \
    int16 dummyPlaneValue;                                                          \
    void* premiereHook;                                                             \
    AdvanceStateProc advanceState;                                                  \
    Boolean supportsAbsolute;                                                       \
    Boolean wantsAbsolute;                                                          \
    GenericProc getPropertyObsolete;                                                \
    Boolean cannotUndo;                                                             \
    Boolean supportsPadding;                                                        \
    int16 inputPadding;                                                             \
    int16 outputPadding;                                                            \
    int16 maskPadding;                                                              \
    uint8 samplingSupport;                                                          \
    uint8 reservedByte;                                                             \
    Fixed inputRate;                                                                \
    Fixed maskRate;                                                                 \
    GenericProc colorServices;                                                      \
    int16 inLayerPlanes, inTransparencyMask, inLayerMasks, inInvertedLayerMasks,    \
        inNonLayerPlanes;                                                           \
    int16 outLayerPlanes, outTransparencyMask, outLayerMasks, outInvertedLayerMasks, \
        outNonLayerPlanes;                                                          \
    int16 absLayerPlanes, absTransparencyMask, absLayerMasks, absInvertedLayerMasks, \
        absNonLayerPlanes;                                                          \
    int16 inPreDummyPlanes, inPostDummyPlanes, outPreDummyPlanes, outPostDummyPlanes; \
    int32 inColumnBytes, inPlaneBytes, outColumnBytes, outPlaneBytes;               \
    void* imageServicesProcs;                                                       \
    void* propertyProcs;                                                            \
    int16 inTileHeight, inTileWidth;                                                \
    Point16 inTileOrigin;                                                           \
    int16 absTileHeight, absTileWidth;                                              \
    Point16 absTileOrigin;                                                          \
    int16 outTileHeight, outTileWidth;                                              \
    Point16 outTileOrigin;                                                          \
    int16 maskTileHeight, maskTileWidth;                                            \
    Point16 maskTileOrigin;                                                         \
    void* descriptorParameters;                                                     \
    void* errorString;                                                              \
    void* channelPortProcs;                                                         \
    void* documentInfo;                                                             \
    void* sSPBasic;                                                                 \
    void* plugInRef;                                                                \
    int32 depth;                                                                    \
    uint8 reserved[66];

#pragma pack(push, 4)
// Packed to 4 bytes, so no field is aligned beyond 4, pointers included; the offset checks below
// trace what that does to the layout.
struct FilterRecord {
    FILTER_RECORD_FIELDS
};
#pragma pack(pop)

// The same fields packed without gaps; accepted by the effect family (layout tag 16).
#pragma pack(push, 1)
struct FilterRecord16 {
    // With pack(1) nothing is padded: in FilterRecord maxSpace is pushed from 42 to 44 to reach
    // 4-byte alignment, here it starts at 42, the 2-byte difference asserted at the end.
    FILTER_RECORD_FIELDS
};
#pragma pack(pop)

typedef FilterRecord* FilterRecordPtr;

// Entry point of a filter module. The plug-ins of this suite also return their result; hosts ignore it.
typedef void (*FilterEntryProc)(int16 selector, void* filterRecord, intptr_t* data, int16* result);

// The six selectors, 0 to 5; the enum's underlying type is int16, matching the entry point's
// selector argument.
enum FilterSelector : int16 {
    filterSelectorAbout = 0,
    filterSelectorParameters = 1,
    filterSelectorPrepare = 2,
    filterSelectorStart = 3,
    filterSelectorContinue = 4,
    filterSelectorFinish = 5,
};

// Only the listed modes are named: codes 5 and 6 have no name here.
enum ImageModeCode : int16 {
    plugInModeBitmap = 0,
    plugInModeGrayScale = 1,
    plugInModeIndexedColor = 2,
    plugInModeRGBColor = 3,
    plugInModeCMYKColor = 4,
    plugInModeMultichannel = 7,
    plugInModeDuotone = 8,
    plugInModeLabColor = 9,
};

// Zero is success, the errors are negative, and userCanceled alone is positive.
enum FilterResult : int16 {
    noErr = 0,
    userCanceled = 1,          // the suite's plug-ins answer 1 for a cancel (later hosts: -128)
    ioErr = -36,               // the host could not read or write the document
    memFullErr = -108,
    filterBadParameters = -30100,
    filterBadMode = -30101,
};

// Four-character codes as numbers, first character in the high byte ('8BIM').
constexpr uint32 FourCC(const char (&s)[5]) {
    // Each character goes through uint8 before the shift, so a byte above 127 is not sign-extended
    // into the higher bytes where char is signed.
    return (uint32(uint8(s[0])) << 24) | (uint32(uint8(s[1])) << 16) | (uint32(uint8(s[2])) << 8) | uint32(uint8(s[3]));
}

// ---- Byte layout checks ---------------------------------------------------------------------------
#if defined(_WIN64) || defined(__x86_64__)
#define PLUGINAPI_OFFSET_CHECK(field, off32, off64) \
    static_assert(offsetof(FilterRecord, field) == (off64), "FilterRecord." #field)
#else
// Selects the 32-bit column of each check; the branch above selects the 64-bit one.
#define PLUGINAPI_OFFSET_CHECK(field, off32, off64) \
    static_assert(offsetof(FilterRecord, field) == (off32), "FilterRecord." #field)
#endif
// parameters follows serialNumber and two pointers: 4 + 4 + 4 = 12 in 32-bit builds, and 4 + 8 + 8
// = 20 in 64-bit ones, because pack(4) leaves the 8-byte pointers at 4-byte offsets instead of
// rounding up to 8.
PLUGINAPI_OFFSET_CHECK(parameters, 12, 20);
// After parameters end at 16 come imageSize (4 bytes) and planes (2 bytes): 16 + 4 + 2 = 22, an
// offset that is only 2-aligned, which the Rect16 of 16-bit fields allows.
PLUGINAPI_OFFSET_CHECK(filterRect, 22, 34);
PLUGINAPI_OFFSET_CHECK(inRect, 52, 64);
PLUGINAPI_OFFSET_CHECK(outRect, 64, 76);
PLUGINAPI_OFFSET_CHECK(inData, 76, 88);
PLUGINAPI_OFFSET_CHECK(outData, 84, 100);
// outRowBytes ends at 92 in 32-bit builds; isFloating takes byte 92 and haveMask byte 93, so the
// 1-byte Booleans sit with no padding between them.
PLUGINAPI_OFFSET_CHECK(haveMask, 93, 113);
PLUGINAPI_OFFSET_CHECK(maskData, 104, 124);
PLUGINAPI_OFFSET_CHECK(hostSig, 120, 144);
PLUGINAPI_OFFSET_CHECK(hostProc, 124, 148);
// imageMode follows hostProc directly: 124 + 4 = 128 in 32-bit builds, 148 + 8 = 156 in 64-bit
// ones.
PLUGINAPI_OFFSET_CHECK(imageMode, 128, 156);
// The 2-byte imageMode ends at 130 (or 158), and imageHRes, a 4-byte Fixed, is rounded up to 132
// (or 160), leaving 2 bytes of padding.
PLUGINAPI_OFFSET_CHECK(imageHRes, 132, 160);
PLUGINAPI_OFFSET_CHECK(platformData, 188, 216);
PLUGINAPI_OFFSET_CHECK(displayPixels, 204, 248);
PLUGINAPI_OFFSET_CHECK(advanceState, 224, 280);
PLUGINAPI_OFFSET_CHECK(documentInfo, 368, 456);
#undef PLUGINAPI_OFFSET_CHECK
#if defined(_WIN64) || defined(__x86_64__)
// In 64-bit builds only the filter record's total is pinned; the smaller records are checked in
// the 32-bit branch.
static_assert(sizeof(FilterRecord) == 552, "FilterRecord size");
#else
// The 32-bit total: with reserved[66] at the end the record comes to 452 bytes.
static_assert(sizeof(FilterRecord) == 452, "FilterRecord size");
// The smaller records are sized only in 32-bit builds, where their pointers are 4 bytes.
static_assert(sizeof(AboutRecord) == 256, "AboutRecord size");
static_assert(sizeof(BufferProcs) == 24, "BufferProcs size");
static_assert(sizeof(HandleProcs) == 36, "HandleProcs size");
static_assert(sizeof(PSPixelMap) == 56, "PSPixelMap size");
#endif
// These records are the building blocks of every offset above: a change in any of them would shift
// all the fields after it.
static_assert(sizeof(Rect16) == 8 && sizeof(Point16) == 4 && sizeof(RGBColor) == 6, "host scalar records");
// The packed record loses only the 2-byte gap before maxSpace by that point, which shows pack(1)
// and pack(4) agree on everything before it.
static_assert(offsetof(FilterRecord16, maxSpace) == offsetof(FilterRecord, maxSpace) - 2,
              "FilterRecord16 has no gap before maxSpace");

#endif
