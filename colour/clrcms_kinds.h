/*
 * clrcms_kinds.h - transform kinds built from profile chains, and the
 * evaluators and lookup tables the row transforms of clrcms.h use.
 *
 * Each of the 46 kinds converts between two of the working RGB space
 * ("ThMon.CC"), L*a*b* ("Lab.CC"), the monitor, the RGB printer, the CMYK
 * printer and the scanner.  A kind is built the first time a row needs it:
 * the device profiles it needs are copied out of the system profile into the
 * colour folder, the profile files are loaded in order with their rendering
 * intents and roles, and their transforms are combined into one, kept until
 * the shut-down.  A kind that cannot be built stays failed until the next
 * start-up.
 *
 * Channel order given to the profile library: RGB pixels (stored blue, green,
 * red) as red, green, blue, both in and out; L*a*b* and CMYK pixels in
 * storage order.
 */
#ifndef COLOUR_CLRCMS_KINDS_H
#define COLOUR_CLRCMS_KINDS_H

#include "clrcms.h"
#include "clrcms_sprof.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Profile roles passed to SpXformGet. */
enum { CMS_ROLE_FIRST = 1, CMS_ROLE_LAST = 2, CMS_ROLE_GAMUT = 3, CMS_ROLE_MIDDLE = 4 };

/* String ids of the kinds' chunk ids: "s__1" ... "lp_G"; "m__P" names no kind. */
enum { CMS_IDS_KIND_FIRST = 15009, CMS_IDS_KIND_LAST = 15052, CMS_IDS_KIND_NONE = 15021 };

/* ---- kinds ---- */
/* The string id of a kind's chunk id; 0 for kinds 25, 44 and 45 (and outside 0-45). */
int CmsKindChunkStringId(int kind);
/* The on-demand rule: builds the kind unless it was built or failed since the
   start-up.  1 when the kind is usable (built, with a transform). */
int CmsEnsureKind(int kind);
/* Builds the kind from its chunk id; 1 when built. */
int CmsLoadKind(int kind);
/* Copies the embedded profiles the kind needs and chains its profiles; the
   kind's transform holds the chain on success, 0 on failure. */
int CmsBuildKind(const char* chunkId, int kind);
SpXform CmsKindTransform(int kind);
int CmsKindLoaded(int kind);
int CmsKindFailed(int kind);

/* Adds a profile file's transform to a chain (0 = empty); 1 or 0. */
int CmsChainAdd(SpXform* chain, const char* path, int32_t intent, int32_t role);
int CmsChainAddFirst(SpXform* chain, const char* path, int32_t intent);
int CmsChainAddMiddle(SpXform* chain, const char* path, int32_t intent);
int CmsChainAddLast(SpXform* chain, const char* path, int32_t intent);
int CmsChainAddGamut(SpXform* chain, const char* path, int32_t intent);
/* Combines the chain with a transform; both are freed, the chain takes the
   combination (0 when the combination is refused).  An empty chain takes the
   transform.  1 or 0. */
int CmsChainCombine(SpXform* chain, SpXform xform);
/* Frees every kind's transform; returns 0. */
int CmsFreeTransforms(void);

/* ---- evaluators: 1 on success, 0 when the kind is not usable or the library refuses ---- */
/* Three channels in (RGB, or L*a*b* when srcIsLab), RGB out.  With `alarm`,
   pixels the gamut test (kind 43 for L*a*b*, 16 for RGB) finds outside the
   printer's gamut get the gamut-alarm colour. */
int CmsEvalToRgb(uint8_t* dst, int dstStride, const uint8_t* src, int srcStride, int srcIsLab, int width, int height,
                 int kind, int alarm);
/* Three channels in, three out in storage order (L*a*b* results). */
int CmsEvalTo3(uint8_t* dst, int dstStride, const uint8_t* src, int srcStride, int srcIsLab, int width, int height,
               int kind);
/* Three channels in, CMYK out. */
int CmsEvalTo4(uint8_t* dst, int dstStride, const uint8_t* src, int srcStride, int srcIsLab, int width, int height,
               int kind);
/* CMYK in; RGB out, or three channels in storage order when resultIsLab. */
int CmsEvalFromCmyk(uint8_t* dst, int dstStride, const uint8_t* src, int srcStride, int resultIsLab, int width,
                    int height, int kind);
/* One byte per pixel into `mask` (width bytes a row): non-zero outside the
   printer's gamut. */
int CmsGamutCheck(uint8_t* mask, const uint8_t* src, int srcIsLab, int width, int height, int srcStride);

/* ---- lookup tables ---- */
enum {
    CMS_RGB_TABLE_PLANE = 32768,
    CMS_RGB_TABLE_BYTES = 3 * 32768,
    CMS_CMYK_TABLE_PLANE = 65536,
    CMS_CMYK_TABLE_BYTES = 3 * 65536
};
/* Builds the kind's table once; 1 when it has one or the kind has none
   (kinds other than 1, 4, 5, 11, 12 and 7, 8, 14, 15); 0 when it cannot be
   built.  Memory running out shows the error box. */
int CmsBuildTable(int kind);
/* The kind's table (three planes), or null. */
const uint8_t* CmsKindTable(int kind);
/* RGB to RGB through an RGB table; source and destination rows `stride`
   apart (the same rows for a conversion in place).  0 when the kind has no
   table. */
int CmsTableLookupRgb(uint8_t* dst, const uint8_t* src, int width, int height, int stride, int kind, int alarm);
/* CMYK to RGB through a CMYK table; 0 when the kind has no table. */
int CmsTableLookupCmyk(uint8_t* dst, int dstStride, const uint8_t* src, int srcStride, int width, int height,
                       int kind);

#ifdef __cplusplus
}
#endif

#endif
