/*
 * packcodec.h - the packed tile codec.
 *
 * A differenced tile block is stored as runs of 1 to 32 bytes whose values
 * all fit one field width.  Each run is an 8-bit header (bits 0-4 count - 1,
 * bits 5-7 the class) followed by one field per byte: class 0 has no fields
 * (the run is that many zero bytes), class k from 1 to 6 has fields of k + 1
 * bits holding the byte as a signed number of that width, class 7 has the
 * bytes themselves.  Fields and headers go into one bit stream, least
 * significant bit first.  The stream has no end mark: the decoder stops when
 * it has produced the block.
 *
 * The codec works on byte buffers only, so the decoder, which reads swap
 * data, can be built natively and fuzzed.  It never reads outside the
 * stream it is given and never writes past the block.
 */
#ifndef GFX_TILES_PACKCODEC_H
#define GFX_TILES_PACKCODEC_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The class of every byte value: 0 for 0 alone; k from 1 to 6 for the
   other values whose signed reading lies in -2^k .. 2^k - 1 (the smallest
   such k); 7 for the rest. */
extern const uint8_t packClassTable[256];

/* [class increase][bytes already in the run]: nonzero ends the run before
   a byte that needs a wider class instead of widening the run. */
extern const uint8_t packBreakTable[8][32];

/* For class k from 1 to 6 (index 0 is null): 2^(k+1) bytes, the byte that
   each field value stands for. */
extern const uint8_t* const packFieldTables[7];

/* Writes the stream for `length` bytes of src at dst and answers its length:
   the bytes up to and including the one that holds the next free bit.  dst
   must hold PackEncodeBound(length) bytes. */
int32_t PackEncode(uint8_t* dst, const uint8_t* src, int32_t length);

/* Decodes `length` bytes into dst from the srcLength bytes of stream at src.
   1 on success; 0 when the stream ends before the block is complete or a
   run would pass the end of the block (nothing is written past it). */
int PackDecode(uint8_t* dst, const uint8_t* src, int32_t srcLength, int32_t length);

/* The largest stream PackEncode writes for `length` bytes. */
int32_t PackEncodeBound(int32_t length);

#ifdef __cplusplus
}
#endif

#endif /* GFX_TILES_PACKCODEC_H */
