/*
 * transform.h - the affine transform of whole images: the driver with its
 * two paths, the kernel selector, and the scanline kernels (bilinear and
 * nearest-neighbour) of every pixel size.
 *
 * Source positions in the kernels are signed 32-bit fixed point in units of
 * 1/divisor pixel; the pixel of a position is the quotient truncated toward
 * zero, so positions between -1 and 0 lie on pixel 0.  The driver always
 * uses the divisor 16384 and the members with that divisor built in (Q14).
 *
 * Plain C interface; the kernels return nothing and trust their arguments.
 */
#ifndef GFX_KERNELS_TRANSFORM_H
#define GFX_KERNELS_TRANSFORM_H

#include <stdint.h>

#include "gfx/core/gfxtypes.h"
#include "gfx/kernels/affine.h"

#ifdef __cplusplus
extern "C" {
#endif

#define TRANSFORM_Q14_DIVISOR 16384

/* The scanline call: fills destination columns columnOffset + first ..
   columnOffset + last of one row.  tile is the band's first tile record
   (the band's tiles are consecutive records, left to right); rowOffset the
   row's byte offset inside each of them; tileWidth the destination tile
   width in pixels; (u, v) the source position of column first and (du, dv)
   the step per column, in 1/divisor pixel. */
typedef void (*TransformKernel)(ImageTile* tile, int32_t rowOffset, int32_t tileWidth,
                                const GfxImage* src, int32_t columnOffset, int32_t first,
                                int32_t last, int32_t u, int32_t v, int32_t du, int32_t dv,
                                int32_t divisor);

#define TRANSFORM_KERNEL_DECL(name)                                                              \
    void name(ImageTile* tile, int32_t rowOffset, int32_t tileWidth, const GfxImage* src,      \
              int32_t columnOffset, int32_t first, int32_t last, int32_t u, int32_t v,         \
              int32_t du, int32_t dv, int32_t divisor)

/* Bilinear: 4-byte (type 3), 3-byte (types 1, 11), 8-bit grey / mask
   (types 5, 99) and 8-bit palette (type 10) pixels. */
TRANSFORM_KERNEL_DECL(TransformBilinear32);
TRANSFORM_KERNEL_DECL(TransformBilinear32Q14);
TRANSFORM_KERNEL_DECL(TransformBilinear24);
TRANSFORM_KERNEL_DECL(TransformBilinear24Q14);
TRANSFORM_KERNEL_DECL(TransformBilinear8);
TRANSFORM_KERNEL_DECL(TransformBilinear8Q14);
TRANSFORM_KERNEL_DECL(TransformBilinearPal8);
TRANSFORM_KERNEL_DECL(TransformBilinearPal8Q14);

/* Nearest neighbour: 4, 3 and 1 bytes and 1 bit per pixel. */
TRANSFORM_KERNEL_DECL(TransformNearest32);
TRANSFORM_KERNEL_DECL(TransformNearest32Q14);
TRANSFORM_KERNEL_DECL(TransformNearest24);
TRANSFORM_KERNEL_DECL(TransformNearest24Q14);
TRANSFORM_KERNEL_DECL(TransformNearest8);
TRANSFORM_KERNEL_DECL(TransformNearest8Q14);
TRANSFORM_KERNEL_DECL(TransformNearest1);
TRANSFORM_KERNEL_DECL(TransformNearest1Q14);

/* Edge value of one channel of one bilinear pixel: the mean of the 2 x 2
   neighbours of (u, v) that lie in the sample rectangle (and whose mask
   byte is not 0), weighted by their bilinear weights.  maskU / maskV are u
   and v less the mask rectangle's left and bottom. */
uint8_t BilinearEdgeSample(const GfxImage* src, const GfxImage* mask, int channel, double fu,
                           double fv, double h, int32_t u, int32_t v, int32_t maskU, int32_t maskV,
                           const GfxRect* sampleRect);
/* The same for channel 0-2 of palette images: every neighbour contributes
   byte `channel` of the palette entry its index names.  byteOffset is 0. */
uint8_t BilinearEdgeSamplePalette(const uint8_t* entries, int channel, const GfxImage* src,
                                  const GfxImage* mask, int byteOffset, double fu, double fv,
                                  double h, int32_t u, int32_t v, int32_t maskU, int32_t maskV,
                                  const GfxRect* sampleRect);

/* The kernel for the source's type and depth; null when there is none or
   the divisor is 0.  smooth non-zero asks for bilinear where it exists. */
TransformKernel SelectTransformKernel(const GfxImage* src, int32_t divisor, int smooth);

/* Draws the whole of src into dstRect of dst (null: the whole destination)
   through the matrix (a, b, tx, c, d, ty), which maps source positions to
   destination positions.  Both images must have the same ImageType.  1 on
   success, 0 on failure. */
int TransformImage(GfxContext* gc, const GfxImage* src, GfxImage* dst, const GfxRect* dstRect,
                   double a, double b, double tx, double c, double d, double ty);
/* The two paths (dstRect already checked): scale and mirror without skew,
   and any matrix row by row through a scanline kernel. */
int TransformScaleFlip(GfxContext* gc, const GfxImage* src, GfxImage* dst, const GfxRect* dstRect,
                       double a, double b, double tx, double c, double d, double ty);
int TransformGeneral(GfxContext* gc, const GfxImage* src, GfxImage* dst, const GfxRect* dstRect,
                     double a, double b, double tx, double c, double d, double ty, int smooth);

/* The engine operations the scale-and-mirror path calls: by default the
   engine's MergeImage, FlipHorizontal and FlipVertical. */
typedef int (*TransformMergeFn)(GfxContext* gc, GfxImage* dst, int x, int y, int w, int h,
                                const GfxRect* dstMap, GfxImage* src, int sx, int sy, int sw, int sh,
                                const GfxRect* srcMap, uint32_t flags);
typedef int (*TransformFlipFn)(GfxContext* gc, GfxImage* image, const GfxRect* r);
typedef struct TransformEngineOps {
    TransformMergeFn mergeImage;
    TransformFlipFn flipHorizontal;
    TransformFlipFn flipVertical;
} TransformEngineOps;

/* Replaces the operations (null restores the defaults).  Set once, before
   any transform runs. */
void TransformSetEngineOps(const TransformEngineOps* ops);

#ifdef __cplusplus
}
#endif

#endif
