/*
 * tilecodec.h - how the swap store keeps a tile block: differenced and
 * packed, LZW-coded, raw, or as a single colour.
 *
 * Every routine works on one tile block of B bytes: rows of `rowBytes`
 * (rows = B / rowBytes) followed by slack up to B.  Before a tile is
 * written, TileFilterChoose differences the block in place and chooses the
 * codec; TileEncode codes it into the store's work buffer.  On reading,
 * TileDecode fills the block from the stored bytes and TileUnfilter undoes
 * the differencing.  SolidFill expands a tile kept as one colour.
 *
 * The decoders read what came back from a swap file: they take the stored
 * length and the block length, never read past the one nor write past the
 * other, and refuse (answer 0) a stream that would.
 *
 * The choice between packed and raw follows the processor: with MMX
 * (cpuFeatures bit 23) the vertical differences are costed by their
 * unsigned distance, otherwise by diffCostTable.
 *
 * Plain C interface, no Windows header.
 */
#ifndef GFX_TILES_TILECODEC_H
#define GFX_TILES_TILECODEC_H

#include <stdint.h>

#include "clrmain.h"

#ifdef __cplusplus
extern "C" {
#endif

/* TileCodec: the codec id of a swap slot header. */
enum {
    TILE_CODEC_RAW = 1,      /* the block as it is                        */
    TILE_CODEC_LZW = 2,      /* one-bit and palette tiles                 */
    TILE_CODEC_SOLID = 4,    /* one colour: nothing stored                */
    TILE_CODEC_PACKED = 5    /* differenced tiles of the other types      */
};

/* TileFilter: the filter id of a swap slot header. */
enum {
    TILE_FILTER_NONE = 0,
    TILE_FILTER_ROWS = 3     /* first row against the previous pixel, later rows against the row before */
};

#define TILE_BLOCK_BYTES 65536        /* B: the block every codec works on           */
#define TILE_BUSY_LIMIT  1310720      /* 20 x 65,536: a costlier tile is stored raw  */
#define TILE_CODEC_SLACK 4            /* bytes a work buffer keeps past the longest stream */

/* The LZW codec's tables, allocated with the swap store. */
typedef struct LzwContext {
    int32_t  hashKeys[8191];   /* encoder: (byte << 12) | prefix, -1 = empty */
    int16_t  hashCodes[8191];  /* encoder: the code of each key              */
    uint8_t  stack[4096];      /* decoder: a string, last byte first         */
    uint8_t  suffix[4096];     /* decoder: last byte of each code's string   */
    uint16_t prefix[4095];     /* decoder: the code each string extends      */
    uint8_t  staging[4096];    /* decoder: output gathered before the block  */
} LzwContext;

/* Cost of a difference byte: its size read as a signed byte (0 for 0 only). */
extern const int32_t diffCostTable[256];

/* A context from the engine's heap (null when out of memory); LzwContextFree
   ignores null. */
LzwContext* LzwContextNew(void);
void        LzwContextFree(LzwContext* context);

/* Differences a block of the types 1, 3, 5, 11 and 99 in place, clears its
   slack and answers the codec for it: 4 (one colour), 5 (packed) or 1 (raw,
   too busy); *filter = 3.  Types 6 and 10 are left alone: *filter = 0 and
   the answer is 2 (LZW).  Other types, a row of 0 bytes or a block shorter
   than one row are left alone too: *filter = 0, answer 1.  workBuffer is not
   used. */
int TileFilterChoose(uint8_t* data, int32_t rowBytes, int32_t type, int32_t length,
                     uint8_t* workBuffer, int16_t* filter);

/* Undoes filter 3 in place for the types it applies to; anything else is left
   alone.  Answers 1. */
int TileUnfilter(uint8_t* data, int32_t rowBytes, int32_t type, int32_t length,
                 uint8_t* workBuffer, int32_t filter);

/* Codes `length` bytes of src at dst with codec 2 (LZW) or 5 (packed) and
   answers the stream's length; -1 for any other codec.  dst must hold
   TileEncodeBound(length) bytes. */
int32_t TileEncode(LzwContext* context, uint8_t* dst, const uint8_t* src, int32_t length,
                   int32_t codec);

/* Fills the block of blockLength bytes at dst from the srcLength stored bytes
   at src.  Codec 1 copies the block (it needs blockLength stored bytes) and
   answers -1; codec 2 answers the bytes LzwDecode produced; codec 5 answers 1.
   0 for a broken or too short stream, a stream that would pass the block,
   and a codec id that is not known. */
int32_t TileDecode(LzwContext* context, uint8_t* dst, const uint8_t* src, int32_t srcLength,
                   int32_t blockLength, int32_t rowBytes, int32_t type, int32_t codec);

/* LZW (9 to 12-bit codes, 256 clear, 257 end), least significant bit first.
   dst must hold LzwEncodeBound(length) bytes. */
int32_t LzwEncode(LzwContext* context, uint8_t* dst, const uint8_t* src, int32_t length);

/* Decodes into at most dstLength bytes and answers how many were produced;
   0 for a broken stream or one that would produce more than dstLength. */
int32_t LzwDecode(LzwContext* context, uint8_t* dst, const uint8_t* src, int32_t srcLength,
                  int32_t dstLength);

/* Fills a block with a colour's component bytes for the type; 0, or -1 for a
   type it cannot fill (nothing written). */
int SolidFill(int32_t type, uint8_t* data, int32_t rowBytes, int32_t length, const ColorSpec* color);

/* The longest streams for `length` bytes, and the work buffer a store needs
   for blocks of blockLength bytes (the longest stream plus TILE_CODEC_SLACK). */
int32_t LzwEncodeBound(int32_t length);
int32_t TileEncodeBound(int32_t length);
int32_t TileWorkBufferBytes(int32_t blockLength);

#ifdef __cplusplus
}
#endif

#endif /* GFX_TILES_TILECODEC_H */
