// Reader of the system profile's RIFF bytes (portable: no Windows header).
#include "clrcms_riff.h"

#include <cstring>

namespace sp71 {

namespace {

uint32_t Le32(const uint8_t* p)
{
    // Assembled one byte at a time, so the value is little-endian on any host and the pointer
    // needs no alignment.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

size_t Min(size_t a, size_t b) { return a < b ? a : b; }

}  // namespace

int CheckForm(const uint8_t* data, size_t size)
{
    // A buffer shorter than the 12-byte form header cannot be an sp71 file.
    if (!data || size < kFormHeaderSize) return kNotSp71;
    if (std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "sp71", 4) != 0) return kNotSp71;
    return kOk;
}

int FindChunk(const uint8_t* data, size_t size, const char* id, Chunk* out)
{
    if (CheckForm(data, size) != kOk || !id) return kReadFailed;
    // The RIFF chunk's children end where its stated size or the bytes end, whichever is first.
    const uint64_t riffEnd = uint64_t(8) + Le32(data + 4);
    const uint64_t end = riffEnd < size ? riffEnd : uint64_t(size);
    uint64_t pos = kFormHeaderSize;
    // Each child needs its eight header bytes (id and size) inside the end. Positions are 64-bit,
    // so a huge declared size cannot wrap them.
    while (pos + 8 <= end) {
        const uint8_t* header = data + pos;
        const uint32_t declared = Le32(header + 4);
        const uint64_t dataOffset = pos + 8;
        if (std::memcmp(header, id, 4) == 0) {
            if (out) {
                out->offset = size_t(dataOffset);
                out->declared = declared;
                // `available` is cut down to the bytes actually in the buffer, so a truncated file
                // still reports where its data starts.
                out->available = Min(declared, size - size_t(dataOffset));
            }
            return kOk;
        }
        // An odd size is followed by one pad byte. A declared size of 5 at data offset 20, for
        // example, puts the next header at 26.
        pos = dataOffset + declared + (declared & 1u);
    }
    return kReadFailed;
}

int ReadHeader(const uint8_t* data, size_t size, uint8_t* header)
{
    Chunk chunk;
    if (FindChunk(data, size, "comh", &chunk) != kOk) return kReadFailed;
    // A "comh" chunk holding fewer than the 364 header bytes is treated as missing.
    if (chunk.available < kHeaderChunkSize) return kReadFailed;
    if (header) std::memcpy(header, data + chunk.offset, kHeaderChunkSize);
    return kOk;
}

HeaderFields DecodeHeader(const uint8_t* header)
{
    HeaderFields f;
    std::memcpy(f.status, header + 328, 4);
    f.rgbPrinterCmyk = int32_t(Le32(header + 324));
    f.printerType = int32_t(Le32(header + 336));
    return f;
}

int CopyChunkData(const uint8_t* data, size_t size, const Chunk& chunk, WriteFn write, void* context)
{
    // A chunk whose offset lies past the buffer is refused before any write.
    if (!data || !write || chunk.offset > size) return kReadFailed;
    const size_t declared = chunk.declared;
    const size_t available = Min(chunk.available, size - chunk.offset);
    size_t total = 0;
    // The piece shrinks to the remainder as the copy goes on. A declared size of 70000, for
    // example, is written as 32000, 32000 and 6000.
    size_t piece = Min(declared, kCopyPiece);
    while (total < declared) {
        const size_t count = Min(piece, available - total);
        // When the buffer ends before the declared size, the pieces already written stay written
        // and the result is kReadFailed.
        if (count == 0) return kReadFailed;   // the data ends before the declared size
        if (write(context, data + chunk.offset + total, long(count)) != long(count)) return kWriteFailed;
        total += count;
        piece = Min(piece, declared - total);
    }
    return kOk;
}

}  // namespace sp71
