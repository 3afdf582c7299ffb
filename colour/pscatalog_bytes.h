// The PostScript screen catalogue's text file and its block, over byte buffers of known length.
// Portable: no Windows header; the caller reads the file, keeps the block and makes the atoms.
//
// The file holds PostScript definitions, each announced by a line that begins with "%@": the
// third character 's' or 'S' makes the definition a halftone screen (kind 'S'), anything else a
// function (kind 'F').  The line after the announcement is the definition; with its blanks, tabs,
// CR and LF removed it reads
//   %name,count,param=value,param=value,...
// Every other line is ignored.  Lines are taken as a text-mode read of at most 149 characters
// gives them: a longer line continues as the next one.
#ifndef COLOUR_PSCATALOG_BYTES_H
#define COLOUR_PSCATALOG_BYTES_H

#include <stddef.h>
#include <stdint.h>

namespace psbytes {

enum {
    kPsEntryMax = 100,       // entries the catalogue holds; a further definition ends the reading
    kPsLineMax = 149,        // characters of a line
    kPsNameMax = 20,         // characters of a name or a parameter name
    kPsParamMax = 5,         // parameters an entry keeps
    kPsEntryBytes = 140,
    kPsAtomTextMax = 255,    // characters of an atom's text
};

// Kind mask bits of the enumeration.
enum { kPsKindF = 1, kPsKindS = 2 };

// One entry (140 bytes).  A parameter slot without a name holds an empty name followed by '3'.
struct PsEntry {
    uint16_t atom;                             // the atom of the kind letter and the definition
    uint16_t count;                            // parameters declared, at most 5
    uint16_t values[kPsParamMax];
    char name[kPsNameMax + 1];
    char paramNames[kPsParamMax][kPsNameMax + 1];
};
static_assert(sizeof(PsEntry) == kPsEntryBytes, "a catalogue entry is 140 bytes");

// The catalogue's block: the entries read, then the entries, sorted by name.
struct PsBlock {
    int32_t count;
    int32_t reserved;
    PsEntry entries[kPsEntryMax];
};
static_assert(sizeof(PsBlock) == 8 + kPsEntryMax * kPsEntryBytes, "the block holds its count and 100 entries");

// Makes the atom of an entry's text (the kind letter, then the definition's first token);
// 0 when it cannot.
typedef uint16_t (*PsAtomMaker)(const char* text, void* user);

// Parses one definition (white space not yet removed) into `entry`, atom aside.
void PsParseDefinition(const char* line, PsEntry* entry);

// The atom text of a definition: `kind` followed by the definition's first token, that is its
// text from the first character after the leading delimiters " \t\n\r{[(%<" up to the next such
// delimiter, cut to fit `size` (at most kPsAtomTextMax characters).  Returns its length.
size_t PsAtomText(const char* definition, char kind, char* out, size_t size);

// Reads the catalogue file's bytes into the block (which it clears first): at most 100 entries,
// sorted by name.  Each entry's atom comes from `makeAtom` (may be null: atoms stay 0).  Returns
// the entries read.
int PsReadCatalogue(const uint8_t* data, size_t size, PsBlock* block, PsAtomMaker makeAtom, void* user);

// Sorts entries by name, compared after upper-casing, ascending; entries of equal names keep
// their order.
void PsSortEntries(PsEntry* entries, int count);

}  // namespace psbytes

#endif
