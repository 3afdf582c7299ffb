// The spot ink catalogue's text file ("velloran.ink") and its block, over byte buffers of known
// length.  Portable: no Windows header; the caller reads the file and keeps the block.
//
// The block: 1000 uint32 record offsets in file order, 1000 uint32 record offsets indexed by ink
// number (0: no such ink), then the records packed one after another, each
//   int16 ink number, 2 reserved bytes, a 12-byte ColorSpec (model 2 CMYK percent or 5 RGB255,
//   source 5, index 0), then the name: a 0 byte for none; 0xFF, a uint16 number and a 0 byte
//   for a name that was a number; or the text and its terminating 0.
#ifndef COLOUR_CLRINKS_BYTES_H
#define COLOUR_CLRINKS_BYTES_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "clrmain.h"

namespace inkbytes {

enum {
    kSpotInkMax = 1000,                  // inks the catalogue holds, and ink numbers 0 to 999
    kSpotLineMax = 127,                  // characters of a line; a longer line continues
    kSpotTablesBytes = 2 * 4 * 1000,
    kSpotBlockBytes = 56000,             // the block's first size; it grows when records need more
    kSpotRecordBytes = 16,               // before the name
};

enum SpotNameKind { kNameNone = 0, kNameNumber = 1, kNameText = 2 };

struct SpotInkLine {
    int ink;
    ColorSpec colour;
    int nameKind;                        // SpotNameKind
    uint16_t number;                     // kNameNumber
    char name[kSpotLineMax + 1];          // kNameText
};

// One line of the file (without its line end).  Leading white space is skipped; ';' starts a
// comment.  'P' then the ink number and C, M, Y, K in percent, or the ink number then red, green
// and blue; then, optionally, a name between double quotes.  Characters that are not digits are
// skipped between the numbers, which end at the name's quote.  True when every number is there
// and the ink number is 0 to 999; CMYK above 100 becomes 100, RGB above 255 becomes 255.  A name
// that begins with a non-zero decimal number is that number; an empty name is none; bytes 0xFF
// at the start of a name (the block's mark of a number name) are left out.
bool SpotInkParseLine(const char* line, SpotInkLine* out);

// The block built from the file's bytes: every valid line in turn, until the end or until 1000
// inks are held; a later line of the same ink wins the ink-number table.  The block is cut to
// the bytes used.  Gives the number of inks.
int SpotCatalogueBuild(const uint8_t* text, size_t size, std::vector<uint8_t>* block);

// Appends one record to a block of `count` inks (the block grows when the record does not fit
// the room left behind `used`); false when the catalogue is full.
bool SpotCatalogueAdd(std::vector<uint8_t>* block, size_t* used, int* count, const SpotInkLine& line);

struct SpotRecord {
    int ink;
    ColorSpec colour;
    int nameKind;
    uint16_t number;
    const char* name;                    // kNameText: inside the block, NUL-terminated
};

// Offsets of the tables (0 when outside the block or absent).
uint32_t SpotOffsetAt(const uint8_t* block, size_t size, int position);
uint32_t SpotOffsetOfInk(const uint8_t* block, size_t size, int ink);
// The record at an offset; false when it does not lie whole inside the block.
bool SpotRecordAt(const uint8_t* block, size_t size, uint32_t offset, SpotRecord* out);

// The names of spot inks: "BLACK" for ink 0, "PANTONE %d CV" with the ink number for an ink
// without a name or with the stored number for a number name, "PANTONE <name> CV", and for an
// ink the catalogue does not hold (record null) "unknown PANTONE color %d".  Cut to `size`.
void SpotInkNameOf(int ink, const SpotRecord* record, char* out, size_t size);

}  // namespace inkbytes

#endif
