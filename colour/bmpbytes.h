/*
 * bmpbytes.h - mixing-area bitmaps (Windows BMP) over byte buffers.
 *
 * Reading takes an uncompressed BMP of 1, 4, 8 or 24 bits a pixel with a
 * 40-byte (or longer) info header or the old 12-byte core header and turns it
 * into rows of blue, green, red bytes, bottom row first; writing makes the
 * headers of a 24-bit file.  No system calls: the caller reads the file into
 * the buffer and writes what it is given, so this part builds natively.
 */
#ifndef COLOUR_BMPBYTES_H
#define COLOUR_BMPBYTES_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes of reading and writing a mixing-area bitmap (FileMessage's codes). */
enum {
    BMP_OK = 0,
    BMP_INVALID = 2,      /* not a plain 1, 4, 8 or 24-bit BMP: magic, header, sizes, compression */
    BMP_READ_ERROR = 3,   /* colour table or pixel data missing; a write that failed */
    BMP_OPEN_ERROR = 4,   /* the file cannot be opened */
    BMP_NO_MEMORY = 5     /* the image is larger than can be allocated */
};

enum { BMP_FILE_HEADER = 14, BMP_INFO_HEADER = 40, BMP_CORE_HEADER = 12, BMP_HEADERS_24 = 54 };

/* The largest pixel block a bitmap may need (24 bits a pixel, rows padded
   to 4 bytes): larger images are refused with BMP_NO_MEMORY. */
#define BMP_MAX_IMAGE_BYTES 0x40000000u

typedef struct BmpLayout {
    int32_t width, height;            /* both at least 1 */
    int32_t xPelsPerMeter, yPelsPerMeter;
    int32_t bits;                     /* 1, 4, 8 or 24 */
    int32_t tableCount;               /* colours read into `table` (4 and 8 bits) */
    uint32_t pixelOffset;             /* where the rows start in the file */
    uint64_t fileRowBytes;            /* a stored row, padded to 4 bytes */
    uint8_t table[256][3];            /* blue, green, red; entries past tableCount are black */
    int32_t firstIsWhite;             /* 1 bit: the table's first colour is white (changes nothing) */
} BmpLayout;

/* Checks the headers, reads the colour table and checks that the bytes hold
   every stored row: BMP_OK, BMP_INVALID, BMP_READ_ERROR (a short colour
   table, rows missing), then BMP_NO_MEMORY for an image past
   BMP_MAX_IMAGE_BYTES.  The pixel rows are not decoded. */
int BmpParse(const uint8_t* data, size_t size, BmpLayout* out);

/* Row bytes of a decoded row: 3 bytes a pixel padded to 4 bytes. */
uint64_t BmpRgbRowBytes(int32_t width);

/* 1 when the bytes hold every stored row. */
int BmpRowsPresent(size_t size, const BmpLayout* layout);
/* Decodes `count` stored rows from row `first` (0 the bottom row) into
   `out` (rows of `outRowBytes` bytes, bottom row first, blue, green, red):
   1 bit gives white for a set bit, 4 and 8 bits look up the table (indices
   past it read black).  BMP_OK, or BMP_READ_ERROR when the pixel data ends
   before those rows do (nothing is decoded then). */
int BmpDecodeRows(const uint8_t* data, size_t size, const BmpLayout* layout, int32_t first, int32_t count,
                  uint8_t* out, size_t outRowBytes);

/* The 54 header bytes of a 24-bit file of width x height pixels whose rows
   follow, each padded to 4 bytes.  0 for sizes below 1 or too large. */
int BmpHeaders24(int32_t width, int32_t height, uint8_t out[BMP_HEADERS_24]);

#ifdef __cplusplus
}
#endif

#endif
