// The PostScript screen catalogue's text file and its block (see pscatalog_bytes.h).
#include "pscatalog_bytes.h"

#include "palfile_bytes.h"

#include <algorithm>
#include <cstring>

namespace psbytes {

namespace {

// Characters that end the token PsAtomText copies; they are also skipped before the token starts.
const char kTokenDelimiters[] = " \t\n\r{[(%<";

bool IsDelimiter(char c)
{
    // Excludes '\0', since strchr would otherwise find the string's terminator and treat the end
    // as a delimiter.
    return c != '\0' && std::strchr(kTokenDelimiters, c) != nullptr;
}

// Removes blanks, tabs, CR and LF in place.
void RemoveWhiteSpace(char* text)
{
    char* to = text;
    for (const char* from = text; *from; ++from)
        if (*from != ' ' && *from != '\t' && *from != '\r' && *from != '\n') *to++ = *from;
    *to = '\0';
}

// A decimal number with an optional sign at *p, saturated to 32 bits; *p moves past it.
int32_t ReadDecimal(const char** p)
{
    const char* s = *p;
    bool negative = false;
    if (*s == '-' || *s == '+') negative = *s++ == '-';
    int64_t value = 0;
    while (*s >= '0' && *s <= '9') {
        // Once the value reaches 2^32, later digits are consumed but not added, so "99999999999"
        // saturates to INT32_MAX.
        if (value < (int64_t(1) << 32)) value = value * 10 + (*s - '0');
        ++s;
    }
    *p = s;
    if (negative) value = -value;
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return int32_t(value);
}

// Copies text up to `stop` (or the end) into out, at most kPsNameMax characters; the rest is
// skipped.  *p moves to the stop character or the end.
void CopyName(const char** p, char stop, char* out)
{
    const char* s = *p;
    size_t n = 0;
    // Text past kPsNameMax characters is skipped but not copied, so *p still reaches the stop.
    for (; *s && *s != stop; ++s)
        if (n < kPsNameMax) out[n++] = *s;
    out[n] = '\0';
    *p = s;
}

unsigned char Upper(char c)
{
    const unsigned char u = static_cast<unsigned char>(c);
    // Only ASCII letters are folded; other bytes compare by value.
    return u >= 'a' && u <= 'z' ? static_cast<unsigned char>(u - 'a' + 'A') : u;
}

bool NameBefore(const PsEntry& a, const PsEntry& b)
{
    for (size_t i = 0;; ++i) {
        const unsigned char x = Upper(a.name[i]), y = Upper(b.name[i]);
        if (x != y) return x < y;
        // Equal names return false, so the stable sort keeps file order among them.
        if (!x) return false;
    }
}

}  // namespace

void PsParseDefinition(const char* line, PsEntry* entry)
{
    if (!entry) return;
    std::memset(entry, 0, sizeof *entry);
    for (char* slot : entry->paramNames) slot[1] = '3';
    if (!line) return;

    char text[kPsLineMax + 1];
    // strncpy does not terminate a line of kPsLineMax or more characters, so the NUL is set by
    // hand and longer lines are cut.
    std::strncpy(text, line, kPsLineMax);
    text[kPsLineMax] = '\0';
    RemoveWhiteSpace(text);

    // The definition follows the first '%': a name up to ',', a count, then comma-separated
    // name=value pairs. "%Dot,2,Freq=60,Angle=45" gives name Dot, count 2, Freq 60 and Angle 45.
    const char* p = std::strchr(text, '%');
    if (!p) return;
    ++p;
    CopyName(&p, ',', entry->name);
    if (*p != ',') return;
    ++p;
    const int32_t declared = ReadDecimal(&p);
    // A negative count becomes 0, and a count above kPsParamMax is cut to it.
    entry->count = uint16_t(std::clamp<int32_t>(declared, 0, kPsParamMax));
    for (int i = 0; i < entry->count; ++i) {
        p = std::strchr(p, ',');
        if (!p) return;
        ++p;
        CopyName(&p, '=', entry->paramNames[i]);
        if (*p != '=') return;
        ++p;
        // Values are kept as 16 bits: 70000 becomes 4464 and -1 becomes 65535.
        entry->values[i] = uint16_t(uint32_t(ReadDecimal(&p)));
    }
}

size_t PsAtomText(const char* definition, char kind, char* out, size_t size)
{
    if (!out || size == 0) return 0;
    // The text is limited by both the buffer and kPsAtomTextMax; with kind 'F', "{dup" gives
    // "Fdup".
    const size_t room = std::min<size_t>(size - 1, kPsAtomTextMax);
    size_t n = 0;
    if (room > 0) out[n++] = kind;
    const char* p = definition ? definition : "";
    while (IsDelimiter(*p)) ++p;
    for (; *p && !IsDelimiter(*p) && n < room; ++p) out[n++] = *p;
    out[n] = '\0';
    return n;
}

int PsReadCatalogue(const uint8_t* data, size_t size, PsBlock* block, PsAtomMaker makeAtom, void* user)
{
    if (!block) return 0;
    std::memset(block, 0, sizeof *block);
    palbytes::TextLines lines(data, size, kPsLineMax);
    char line[kPsLineMax + 1];
    while (lines.Next(line) >= 0) {
        // Only lines that begin "%@" mark a definition, which is the following line; a third
        // character of 's' or 'S' makes it kind S, and any other makes it kind F.
        if (line[0] != '%' || line[1] != '@') continue;
        const char kind = line[2] == 's' || line[2] == 'S' ? 'S' : 'F';
        if (block->count >= kPsEntryMax) break;   // a definition beyond the last entry ends the reading
        // A marker on the last line with no definition after it ends the reading.
        if (lines.Next(line) < 0) break;
        RemoveWhiteSpace(line);
        PsEntry& entry = block->entries[block->count];
        PsParseDefinition(line, &entry);
        char text[kPsAtomTextMax + 1];
        PsAtomText(line, kind, text, sizeof text);
        // Without an atom maker the entry's atom is 0.
        entry.atom = makeAtom ? makeAtom(text, user) : 0;
        ++block->count;
    }
    // Sorting happens once, after all entries are read, so the block's order is by name and not by
    // file order.
    PsSortEntries(block->entries, block->count);
    return block->count;
}

void PsSortEntries(PsEntry* entries, int count)
{
    if (!entries || count < 2) return;
    std::stable_sort(entries, entries + count, NameBefore);
}

}  // namespace psbytes
