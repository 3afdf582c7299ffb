/*
 * clrcms_sprof.h - the interface of the profile library Sprof32.dll as the
 * colour library calls it: handle types, the pixel layout handed to
 * SpEvaluate, the start record, and the 27 entry points with their string ids,
 * argument counts and the results of the stand-ins bound when the library is
 * absent.
 *
 * Every entry point is WINAPI and takes only word-sized arguments, so the
 * stand-ins take exactly the arguments the library's functions take (on i686
 * the callee pops them).  A result of 0 means success.
 */
#ifndef COLOUR_CLRCMS_SPROF_H
#define COLOUR_CLRCMS_SPROF_H

#include <windows.h>

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Handles of the library: 0 means none.  Pointer-sized, like every handle. */
typedef uintptr_t SpCms;      /* a started library instance */
typedef uintptr_t SpProfile;  /* a loaded profile */
typedef uintptr_t SpXform;    /* a transform */
typedef int32_t SpStatus;     /* 0 success, anything else a failure */

enum {
    SP_STATUS_OK = 0,
    SP_STATUS_STUB_FAILED = 501,    /* result of a stand-in that does work */
    SP_STATUS_STUB_NO_START = 523   /* result of the stand-in starts */
};

/* A block of pixels for SpEvaluate.  The samples of one pixel are adjacent
   bytes; which byte is given as which channel states the channel order. */
enum { CMS_LAYOUT_KIND = 1, CMS_LAYOUT_MAX_CHANNELS = 10 };
typedef struct CmsPixelLayout {
    int32_t kind;        /* always CMS_LAYOUT_KIND */
    int32_t width;       /* pixels per row */
    int32_t rows;
    int32_t channels;    /* 1, 3, 4 or 6 */
    int32_t rowBytes;    /* from the start of one row to the start of the next */
    int32_t pixelBytes;  /* from one pixel to the next within a channel (= channels) */
    uint8_t* channel[CMS_LAYOUT_MAX_CHANNELS];  /* the channel's byte in the first pixel */
} CmsPixelLayout;

/* The start record passed to SpInitializeEx. */
enum { CMS_START_RECORD_SIZE = 8 };
typedef struct CmsStartRecord {
    uint32_t size;        /* CMS_START_RECORD_SIZE */
    HINSTANCE instance;   /* the module that starts the library */
} CmsStartRecord;

#ifdef __cplusplus
static_assert(offsetof(CmsPixelLayout, channel) == 24, "channel slots follow six 32-bit fields");
#if !defined(_WIN64)
static_assert(sizeof(CmsPixelLayout) == 64, "the library's pixel layout is 64 bytes");
static_assert(sizeof(CmsStartRecord) == 8, "the start record is two words");
#endif
#endif

/* String id of the library's file name, "Sprof32.dll". */
enum { CMS_IDS_LIBRARY_NAME = 14758 };

/*
 * The entry points, in the order of their string ids:
 *   X(name, string id, 32-bit argument count, (parameter types), stand-in result)
 * The two starts are stood in by functions that also clear the handle their
 * first argument points to (see clrcms_bridge.cpp).
 */
#define CMS_SPROF_ENTRIES(X)                                                                          \
    X(SpTerminate, 14742, 1, (SpCms*), 0)                                                             \
    X(SpEvaluate, 14743, 5, (SpXform, const CmsPixelLayout*, CmsPixelLayout*, void*, void*), 501)     \
    X(SpXformGet, 14744, 4, (SpProfile, int32_t, int32_t, SpXform*), 501)                             \
    X(SpProfileLoadProfile, 14745, 4, (SpCms, const char*, void*, SpProfile*), 501)                   \
    X(SpCombineXforms, 14746, 6, (int32_t, SpXform*, SpXform*, int32_t*, void*, void*), 501)          \
    X(SpXformCreateFromData, 14747, 3, (int32_t, const void*, SpXform*), 501)                         \
    X(SpInitialize, 14748, 3, (SpCms*, void*, void*), 523)                                            \
    X(SpInitializeEx, 14749, 4, (SpCms*, void*, void*, const CmsStartRecord*), 523)                   \
    X(SpProfileFree, 14750, 1, (SpProfile*), 0)                                                       \
    X(SpInitThread, 14751, 3, (SpCms, void*, void*), 0)                                               \
    X(SpTermThread, 14752, 1, (SpCms), 0)                                                             \
    X(SpTagFree, 14753, 1, (void*), 0)                                                                \
    X(SpTagGetById, 14754, 3, (SpProfile, int32_t, void*), 0)                                         \
    X(SpProfileGetHeader, 14755, 2, (SpProfile, void*), 0)                                            \
    X(SpProfileSaveProfile, 14756, 3, (SpProfile, void*, void*), 0)                                   \
    X(SpGetErrorText, 14757, 3, (SpStatus, char*, int32_t), 0)                                        \
    X(SpXformFree, 14759, 1, (SpXform*), 0)                                                           \
    X(SpGetInfo, 14761, 2, (void*, void*), 0)                                                         \
    X(SpProfileSetHeader, 14762, 2, (SpProfile, const void*), 0)                                      \
    X(SpTagSet, 14763, 2, (SpProfile, void*), 0)                                                      \
    X(SpProfileSaveToDiskEx, 14764, 4, (SpProfile, const char*, void*, void*), 0)                     \
    X(SpProfileCreate, 14765, 2, (SpCms, SpProfile*), 0)                                              \
    X(SpXformSetData, 14766, 5, (SpXform, void*, void*, void*, void*), 0)                             \
    X(SpXformGenerateDisplay, 14767, 5, (SpProfile, void*, void*, void*, SpXform*), 0)                \
    X(SpProfileSaveToDisk, 14768, 3, (SpProfile, const char*, void*), 0)                              \
    X(SpXformSet, 14769, 5, (SpXform, void*, void*, void*, void*), 0)                                 \
    X(SpXformGetDesc, 14770, 2, (SpXform, void*), 0)

#define CMS_SPROF_UNPAREN(...) __VA_ARGS__

/* One pointer type per entry point: SpTerminateFn, SpEvaluateFn, ... */
#define CMS_SPROF_TYPEDEF(name, id, args, params, stub) typedef SpStatus(WINAPI* name##Fn) params;
CMS_SPROF_ENTRIES(CMS_SPROF_TYPEDEF)
#undef CMS_SPROF_TYPEDEF

enum { CMS_SPROF_ENTRY_COUNT = 27 };

#ifdef __cplusplus
}  /* extern "C" */

namespace cms_sprof {
template <typename... A>
struct ArgInfo {
    static constexpr size_t count = sizeof...(A);
    static constexpr size_t bytes = (size_t(0) + ... + sizeof(A));
};
}  // namespace cms_sprof

/* Each entry point takes its stated number of word-sized arguments. */
#define CMS_SPROF_CHECK_ARGS(name, id, args, params, stub)                                        \
    static_assert(cms_sprof::ArgInfo<CMS_SPROF_UNPAREN params>::count == args, #name " arguments"); \
    static_assert(sizeof(void*) != 4 || cms_sprof::ArgInfo<CMS_SPROF_UNPAREN params>::bytes == 4 * (args), \
                  #name " takes 32-bit words");
CMS_SPROF_ENTRIES(CMS_SPROF_CHECK_ARGS)
#undef CMS_SPROF_CHECK_ARGS
#endif

#endif
