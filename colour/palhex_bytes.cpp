// The Hexachrome ink catalogue over byte buffers: its file, its block and the names of its inks.
#include "palhex_bytes.h"

#include <cstdio>
#include <cstring>

namespace hexbytes {

namespace {

// Reads a block field in the machine's own byte order; memcpy allows an offset that is not 4-byte
// aligned.
uint32_t Get32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

void Set32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// File integers are little-endian on any machine: bytes 07 00 00 00 give 7, and FF FF FF FF give
// -1.
int32_t FileInt(const uint8_t* p)
{
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

// Keeps only the low 16 bits of v, so an ink number above 32767 would come back negative through
// HexRecordAt.
void Put16(uint8_t* p, int v)
{
    const int16_t s = int16_t(v);
    std::memcpy(p, &s, 2);
}

}  // namespace

void HexCatalogueAdd(std::vector<uint8_t>* block, size_t* used, int position, const HexInk& ink, size_t nameLength)
{
    // A block smaller than its two offset tables is first brought to its starting size. It is
    // zero-filled, so every table entry reads 0 (no record) until it is set.
    if (block->size() < size_t(kHexTablesBytes)) block->resize(kHexBlockBytes, 0);
    if (*used < size_t(kHexTablesBytes)) *used = kHexTablesBytes;
    const size_t need = kHexRecordBytes + nameLength + 1;
    // The record must fit the room left; the block grows when it does not.
    if (block->size() - *used < need) {
        // Doubling keeps repeated appends cheap. For example, size 113292, used 113280 and need 28
        // (16 + an 11-character name + 1) leave 12 bytes, so the block becomes 226584. Only a
        // record larger than the doubled room sets the size to exactly used + need.
        size_t grown = block->size() * 2;
        if (grown - *used < need) grown = *used + need;
        block->resize(grown, 0);
    }
    // Taken after any resize, because resizing can move the buffer.
    uint8_t* r = block->data() + *used;
    Put16(r, ink.ink);
    // Model 15 and source 5 are fixed values; HexRecordAt does not read them back.
    Put16(r + 2, 15);
    Put16(r + 4, 5);
    std::memcpy(r + 6, ink.inks, 6);
    r[12] = ink.lightness;
    r[13] = uint8_t(ink.a);
    r[14] = uint8_t(ink.b);
    r[15] = 0;
    if (nameLength) std::memcpy(r + kHexRecordBytes, ink.name, nameLength);
    // nameLength, not a scan of ink.name, decides where the terminator goes.
    r[kHexRecordBytes + nameLength] = 0;
    const uint32_t offset = uint32_t(*used);
    // Position 5 stores the offset at bytes 20 to 23; ink 7 stores it at 4 * (2023 + 7) = 8120. An
    // out-of-range value leaves its table untouched, but the record is still appended.
    if (position >= 0 && position < kHexInkCount) Set32(block->data() + 4 * size_t(position), offset);
    if (ink.ink >= 0 && ink.ink < kHexInkNumbers) Set32(block->data() + 4 * size_t(kHexInkCount + ink.ink), offset);
    *used += need;
}

int HexCatalogueBuild(const uint8_t* data, size_t size, std::vector<uint8_t>* block, int* count)
{
    block->clear();
    *count = 0;
    if (!data || size < 4) return kHexNotCatalogue;
    // Both header fields are little-endian 16-bit values.
    const int magic = data[0] | data[1] << 8;
    const int records = data[2] | data[3] << 8;
    if (magic != kHexMagic || records != kHexInkCount) return kHexNotCatalogue;

    // Built in a local vector and swapped in only on success, so any failure leaves block empty.
    std::vector<uint8_t> built(kHexBlockBytes, 0);
    size_t used = kHexTablesBytes;
    size_t at = 4;
    char name[256];
    for (int i = 0; i < kHexInkCount; ++i) {
        // Each record needs its 40 bytes plus the length byte before the name's length can be
        // read.
        if (size - at < size_t(kHexFileRecordBytes) + 1) return kHexDamaged;
        const uint8_t* r = data + at;
        HexInk ink;
        ink.ink = FileInt(r);
        if (ink.ink < 0 || ink.ink >= kHexInkNumbers) return kHexDamaged;
        for (int k = 0; k < 6; ++k) ink.inks[k] = r[4 * (k + 1)];
        ink.lightness = r[28];
        ink.a = int8_t(r[32]);
        ink.b = int8_t(r[36]);
        const size_t length = r[40];
        // A length byte is at most 255, so the name and its terminator always fit in name.
        if (size - at - kHexFileRecordBytes - 1 < length) return kHexDamaged;
        std::memcpy(name, r + 41, length);
        name[length] = '\0';
        ink.name = name;
        // strlen stops at an embedded 0, so the stored name can be shorter than length; at still
        // advances by the full length.
        HexCatalogueAdd(&built, &used, i, ink, std::strlen(name));
        at += kHexFileRecordBytes + 1 + length;
    }
    // Cuts away the trailing room left by growth.
    built.resize(used);
    block->swap(built);
    *count = kHexInkCount;
    return kHexOk;
}

void HexCatalogueBuiltIn(std::vector<uint8_t>* block, int* count)
{
    block->assign(kHexBlockBytes, 0);
    size_t used = kHexTablesBytes;
    // Only position 0 and ink 1 get offsets; every other table entry stays 0.
    const HexInk yellow = {1, {100, 0, 0, 0, 0, 0}, 233, -13, 107, "Hex. Yellow"};
    HexCatalogueAdd(block, &used, 0, yellow, std::strlen(yellow.name));
    block->resize(used);
    *count = 1;
}

uint32_t HexOffsetAt(const uint8_t* block, size_t size, int position)
{
    // 0 means no record. Records start at kHexTablesBytes, so HexRecordAt rejects offset 0.
    if (!block || position < 0 || position >= kHexInkCount || size < size_t(kHexTablesBytes)) return 0;
    return Get32(block + 4 * size_t(position));
}

uint32_t HexOffsetOfInk(const uint8_t* block, size_t size, int ink)
{
    if (!block || ink < 0 || ink >= kHexInkNumbers || size < size_t(kHexTablesBytes)) return 0;
    return Get32(block + 4 * size_t(kHexInkCount + ink));
}

bool HexRecordAt(const uint8_t* block, size_t size, uint32_t offset, HexInk* out)
{
    if (!block || offset < uint32_t(kHexTablesBytes) || offset >= size || size - offset < kHexRecordBytes + 1)
        return false;
    const uint8_t* r = block + offset;
    const char* name = reinterpret_cast<const char*>(r + kHexRecordBytes);
    // Nothing is read unless the name ends in a 0 inside the block.
    if (!std::memchr(name, 0, size - offset - kHexRecordBytes)) return false;
    int16_t ink;
    std::memcpy(&ink, r, 2);
    out->ink = ink;
    std::memcpy(out->inks, r + 6, 6);
    out->lightness = r[12];
    out->a = int8_t(r[13]);
    out->b = int8_t(r[14]);
    // Points into the block, so it stays valid only while the block is neither resized nor freed.
    out->name = name;
    return true;
}

void HexInkNameOf(int ink, const HexInk* record, char* out, size_t size)
{
    if (!out || size == 0) return;
    // snprintf truncates to size and always terminates, since size is at least 1 here.
    if (ink == 0) std::snprintf(out, size, "BLACK");
    else if (!record) std::snprintf(out, size, "unknown PANTONE color %d", ink);
    else if (record->name[0]) std::snprintf(out, size, "PANTONE %s CV", record->name);
    else std::snprintf(out, size, "PANTONE %d CV", ink);
}

}  // namespace hexbytes
