// Readers and the writer of the palette files over byte buffers of known length: the custom
// palette file (.cpl, binary), the process palette file (.pal, text) and the spot palette file
// (.ipl, text).  Portable: no Windows header; the caller reads and writes the files.
#ifndef COLOUR_PALFILE_BYTES_H
#define COLOUR_PALFILE_BYTES_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "clrmain.h"

namespace palbytes {

enum : uint16_t {
    kCplMagic = 0xDCCC,      // current form: 12-byte colour, length byte, name
    kCplMagicOld = 0xCCCC,   // older form: 44-byte palette entries
};

enum {
    kEntryNameMax = 31,      // characters of an entry's name
    kPaletteLineMax = 79,    // characters of a .pal or .ipl line; a longer line continues
    kCplHeaderBytes = 4,
    kCplOldEntryBytes = 44,
    kCplMaxCount = 0xFFFF,
};

// Text lines as a text-mode read gives them: CR LF ends a line like LF, and a line longer than
// `maxChars` comes out in pieces of `maxChars` characters, each taken as a line of its own (a
// piece that ends exactly at the line's end is followed by an empty line).
class TextLines {
public:
    TextLines(const uint8_t* data, size_t size, size_t maxChars);
    // Copies the next line without its line end into `out` (room for maxChars + 1) and returns
    // its length; -1 at the end of the bytes.  A NUL byte in a line ends the text copied.
    int Next(char* out);
    size_t Offset() const { return pos_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t max_;
    size_t pos_;
};

// ---- .cpl ----
enum CplForm { kCplUnknown = 0, kCplCurrent = 1, kCplOlder = 2 };

struct CplHeader {
    int form;         // CplForm
    uint32_t count;   // entries the file says it holds (0 for an unknown magic)
    bool whole;       // false when the file ends inside the header of a known form
};
CplHeader CplReadHeader(const uint8_t* data, size_t size);

// Reads at most `count` entries into `out` and returns how many were whole.  Names are cut to 31
// characters; older-form names of catalogue palettes (types 1, 2, 7 to 11, 13) lose their
// catalogue prefix and the blanks after it.
uint32_t CplReadEntries(const uint8_t* data, size_t size, int paletteType, PaletteEntry* out, uint32_t count);

// The whole file in the current form; false (and nothing written) for more than 65535 entries.
bool CplWrite(const PaletteEntry* entries, uint32_t count, std::vector<uint8_t>* out);

// Removes a catalogue prefix ("TRUMATCH " for type 1 ...) and the blanks after it from a name, in
// place, when the name holds it.  Other types leave the name alone.
void StripCataloguePrefix(char* name, int paletteType);

// ---- .pal ----
// A line holding a name between double quotes and then C, M, Y, K in percent (characters that
// are not digits are skipped, values above 100 become 100): a CMYK percent colour (model 2,
// source 5, index 0) with the name cut to 31 characters.  False for a line without the name,
// without four numbers, or whose name has no character above the blank.
bool PalParseLine(const char* line, PaletteEntry* out);

// ---- .ipl ----
struct IplLine {
    int kind;          // 'P' a spot ink with a tint, 'U' a tinted CMYK colour
    int ink, tint;     // 'P'
    uint8_t cmyk[4];   // 'U': each C x tint / 100 in percent, at most 100
};
// False for a line whose first character that is not white space is neither 'P' nor 'U', or that
// lacks one of its numbers.
bool IplParseLine(const char* line, IplLine* out);

// Whether the first line of a file looks like the kind: a process palette line, or 'P' or 'U'
// followed by at least two numbers.
bool PalFirstLineValid(const uint8_t* data, size_t size);
bool IplFirstLineValid(const uint8_t* data, size_t size);

// The next decimal number of a text, skipping what is not a digit (no number is negative) and
// stopping at a double quote when `stopAtQuote`; values past 65535 stay 65535.  False when none.
bool NextNumber(const char** cursor, int* value, bool stopAtQuote);

}  // namespace palbytes

#endif
