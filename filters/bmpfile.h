// Brush and tile bitmap files (Windows BMP) over byte buffers: the headers, the grey brushes
// Pigmora paints with, the sources Ornavel tiles from, and the headers of the tiles it saves. No
// system calls: the caller reads the file into the buffer and writes what it is given.
#ifndef FILTERS_BMPFILE_H
#define FILTERS_BMPFILE_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace bmp {

constexpr uint16_t kType = 0x4D42;  // "BM"
constexpr size_t kFileHeaderSize = 14;
constexpr size_t kInfoHeaderSize = 40;
constexpr size_t kCoreHeaderSize = 12;
constexpr int32_t kMaxSide = 32767;  // the largest width or height read (a host's 16-bit rectangle)

// Results of the tile functions (their messages are the tile file errors).
enum TileCode : int {
    kTileOk = 0,
    kTileInvalid = 2,   // not a plain uncompressed BMP of 1, 4, 8 or 24 bits
    kTileReadError = 3, // palette, pixel offset or rows missing; a write that failed
    kTileOpenError = 4, // the file cannot be opened
    kTileNoMemory = 5,
    kTileTooLarge = 6,  // sides beyond kMaxSide, or a file larger than is read
};

// The file header and the info header as read (a core header fills width, height, planes and
// bit count; every later field is 0).
struct Header {
    uint16_t type;
    uint32_t fileSize;
    uint32_t pixelOffset;
    uint32_t headerSize;
    int32_t width;
    int32_t height;
    uint16_t planes;
    uint16_t bitCount;
    uint32_t compression;
    uint32_t imageSize;
    int32_t xPelsPerMeter;
    int32_t yPelsPerMeter;
    uint32_t coloursUsed;
    uint32_t coloursImportant;

    bool core() const { return headerSize == kCoreHeaderSize; }
    // The bytes before the palette: the file header and the info header as long as it says.
    uint64_t paletteOffset() const { return kFileHeaderSize + uint64_t(headerSize); }
};

// Reads both headers from the start of the bytes: false when they are short or the type is not
// "BM". Nothing beyond the headers is checked.
bool ReadHeader(const uint8_t* data, size_t size, Header* out);

// Width and height from 1 to kMaxSide (rows stored bottom first).
bool SizeAccepted(const Header& h);

// The palette's entry count for 1, 4 and 8 bits: colours used, or 1 << (planes x bit count) when
// that is 0; -1 when planes x bit count passes 8 (no palette image is that deep).
int64_t PaletteCount(const Header& h);

// Row bytes of a row of `width` pixels of `bits` each, padded to 4 bytes.
inline uint64_t RowBytes(int64_t width, int bits) { return ((uint64_t(width) * bits + 31) / 32) * 4; }

// A grey brush: coverage bytes, rows padded to 4 bytes, bottom row first.
struct Brush {
    int16_t width = 0, height = 0;
    std::vector<uint8_t> pixels;  // empty until the palette was accepted
};

// Reads a brush: an 8-bit uncompressed BMP with a 40-byte header and a grey palette of at most 256
// entries. Width and height are stored once the palette is accepted, and the pixels once the
// bytes are known to hold every row the header declares. 0 when the whole brush was read, -1 on
// any failure (a file cut short gives its size and no pixels).
int ReadBrush(const uint8_t* data, size_t size, Brush* out);

// Where a tile source's rows lie and how they decode: what ReadSourceLayout finds in the bytes.
struct SourceLayout {
    int32_t width = 0, height = 0;
    int32_t xResolution = 0, yResolution = 0;  // pixels per kilometre
    int bits = 0;
    uint64_t fileRowBytes = 0;                 // a file row, padded to 4 bytes
    uint64_t rowBytes = 0;                     // a decoded row: 3 bytes a pixel, padded to 4
    const uint8_t* rows = nullptr;             // the file's bottom row, inside the caller's bytes
    uint8_t table[256][3] = {};                // palette {blue, green, red}; entries past the file's black
    bool invertBits = false;                   // one bit a pixel: 0 reads white
};

// Checks a tile source of 1, 4, 8 or 24 bits a pixel and finds its palette and rows: a TileCode
// (never kTileNoMemory; kTileTooLarge for a side beyond kMaxSide). The layout points into `data`, which must outlive it. Palette indices
// past the palette read black; one bit a pixel gives black for 0 and white for 1, the other way
// round when the first palette entry's red is 255.
int ReadSourceLayout(const uint8_t* data, size_t size, SourceLayout* out);

// Decodes row y (0 the bottom row) into `out` (layout.rowBytes bytes): blue, green, red.
void DecodeSourceRow(const SourceLayout& layout, int32_t y, uint8_t* out);

// A whole tile source decoded, rows bottom first: a TileCode (kTileNoMemory when the rows do not fit).
struct Source {
    SourceLayout layout;
    std::vector<uint8_t> pixels;
};
int ReadSource(const uint8_t* data, size_t size, Source* out);

// The headers (and, for 8 bits, the grey palette) of a tile file of the given size and bits per
// pixel (8 grey, 24 blue-green-red, 32 four ink bytes), rows of RowBytes(width, bits) bytes
// following. Empty for a size outside 1..kMaxSide or other bits.
std::vector<uint8_t> TileHeader(int32_t width, int32_t height, int bits);

}  // namespace bmp

#endif
