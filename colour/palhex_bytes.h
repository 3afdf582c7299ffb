// The Hexachrome ink catalogue's file ("pantone.hex") and its block, over byte buffers of known
// length.  Portable: no Windows header; the caller reads the file and keeps the block.
//
// The file, little-endian: magic 0xDDCC, a uint16 record count that must be 2023, then 2023
// records, each ten int32 (the ink number 0 to 2023, the six ink percentages, L*, a*, b*, of
// which only the low bytes count) followed by a length byte and that many bytes of name.
//
// The block: 2023 uint32 record offsets in file order, 2024 uint32 record offsets indexed by ink
// number (0: no such ink), then the records one after another, each
//   int16 ink number, int16 model 15, int16 source 5, six ink percentages, L* (uint8),
//   a* and b* (int8), a reserved byte, the name and its terminating 0.
#ifndef COLOUR_PALHEX_BYTES_H
#define COLOUR_PALHEX_BYTES_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace hexbytes {

enum {
    kHexMagic = 0xDDCC,
    kHexInkCount = 2023,                         // records of a catalogue file
    kHexInkNumbers = 2024,                       // ink numbers 0 to 2023
    kHexTablesBytes = 4 * (kHexInkCount + kHexInkNumbers),
    kHexBlockBytes = 113292,                     // the block's first size; it grows when needed
    kHexRecordBytes = 16,                        // before the name
    kHexFileRecordBytes = 40,                    // before the name's length byte
};

enum HexResult {
    kHexOk = 0,
    kHexNotCatalogue = 1,   // no magic, another magic or another count
    kHexDamaged = 2,        // the records end early or name an ink outside 0 to 2023
};

struct HexInk {
    int ink;
    uint8_t inks[6];
    uint8_t lightness;
    int8_t a, b;
    const char* name;   // NUL-terminated
};

// Reads the file into a block cut to the bytes used; `count` gets the inks held.  The block is
// left empty unless the result is kHexOk.
int HexCatalogueBuild(const uint8_t* data, size_t size, std::vector<uint8_t>* block, int* count);

// The catalogue's one built-in ink: ink 1, inks 100, 0, 0, 0, 0, 0, L* 233, a* -13, b* 107,
// named "Hex. Yellow".
void HexCatalogueBuiltIn(std::vector<uint8_t>* block, int* count);

// Appends one record; the block grows when the record does not fit the room left behind `used`.
void HexCatalogueAdd(std::vector<uint8_t>* block, size_t* used, int position, const HexInk& ink, size_t nameLength);

uint32_t HexOffsetAt(const uint8_t* block, size_t size, int position);
uint32_t HexOffsetOfInk(const uint8_t* block, size_t size, int ink);
bool HexRecordAt(const uint8_t* block, size_t size, uint32_t offset, HexInk* out);

// "BLACK" for ink 0, "PANTONE <name> CV" (or "PANTONE %d CV" with the ink number for an empty
// name), "unknown PANTONE color %d" when the catalogue does not hold the ink (record null).
void HexInkNameOf(int ink, const HexInk* record, char* out, size_t size);

}  // namespace hexbytes

#endif
