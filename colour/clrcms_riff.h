// Reader of the system profile's bytes: a RIFF file of form "sp71" whose chunks hold the profile
// header ("comh") and the embedded device profiles. Works on a byte buffer of known length; the
// caller reads the file.
#ifndef COLOUR_CLRCMS_RIFF_H
#define COLOUR_CLRCMS_RIFF_H

#include <stddef.h>
#include <stdint.h>

namespace sp71 {

enum Result {
    kOk = 0,
    kReadFailed = -5,   // chunk missing, or fewer bytes than it needs
    kWriteFailed = -6,
    kNotSp71 = -17,
};

enum : size_t {
    kFormHeaderSize = 12,     // "RIFF", size, "sp71"
    kHeaderChunkSize = 364,   // bytes of "comh" that are read
    kCopyPiece = 32000,       // largest piece of a chunk copy
};

// 0 when the first 12 bytes are "RIFF", a size and the form "sp71"; kNotSp71 otherwise.
int CheckForm(const uint8_t* data, size_t size);

struct Chunk {
    size_t offset;       // of the chunk's data
    uint32_t declared;   // size the chunk header states
    size_t available;    // bytes of the data present in the buffer (at most declared)
};

// Finds the first chunk `id` (four characters) among the RIFF chunk's direct children; chunks
// are padded to an even size. kReadFailed when the form is wrong or no such chunk lies inside the
// RIFF chunk.
int FindChunk(const uint8_t* data, size_t size, const char* id, Chunk* out);

// Copies the 364 header bytes of "comh"; kReadFailed when the chunk is missing or holds fewer.
int ReadHeader(const uint8_t* data, size_t size, uint8_t* header);

// Fields of the header.
struct HeaderFields {
    uint8_t status[4];          // scanner, monitor, RGB printer, CMYK printer; 3 absent
    int32_t rgbPrinterCmyk;     // 1: the RGB printer takes CMYK data
    int32_t printerType;        // 0: the printer is the CMYK one
};
HeaderFields DecodeHeader(const uint8_t* header);

// Copies a chunk's data in pieces of at most kCopyPiece bytes to `write`, which answers the bytes
// it wrote. kOk once the declared size was written; kReadFailed when the data ends before that;
// kWriteFailed when a piece is written short.
typedef long (*WriteFn)(void* context, const uint8_t* bytes, long count);
int CopyChunkData(const uint8_t* data, size_t size, const Chunk& chunk, WriteFn write, void* context);

}  // namespace sp71

#endif
