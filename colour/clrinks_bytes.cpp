// The spot ink catalogue over byte buffers: its text lines, its block and the names of its inks.
#include "clrinks_bytes.h"

#include "palfile_bytes.h"

#include <cstdio>
#include <cstring>

namespace inkbytes {

namespace {

// memcpy allows unaligned reads; the byte order is the host's, the same as Set32 writes.
uint32_t Get32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

void Set32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// The name between the quotes (to the end of the line when the closing one is missing).
void ReadName(const char* s, SpotInkLine* out)
{
    out->nameKind = kNameNone;
    const char* open = std::strchr(s, '"');
    if (!open) return;
    const char* start = open + 1;
    // A text name cannot begin with the byte that marks a number name in the block.
    while (uint8_t(*start) == 0xFF) ++start;
    const char* close = std::strchr(start, '"');
    // The length is taken before the cut to kSpotLineMax, so the name always fits
    // name[kSpotLineMax + 1] with its NUL.
    size_t length = close ? size_t(close - start) : std::strlen(start);
    if (length == 0) return;
    if (length > size_t(kSpotLineMax)) length = kSpotLineMax;
    // E.g. a name "485" is stored as number 485; when NextNumber reads 0 the name stays text.
    if (*start >= '0' && *start <= '9') {
        const char* digits = start;
        int number = 0;
        if (palbytes::NextNumber(&digits, &number, true) && number != 0) {
            out->nameKind = kNameNumber;
            out->number = uint16_t(number);
            return;
        }
    }
    out->nameKind = kNameText;
    std::memcpy(out->name, start, length);
    out->name[length] = '\0';
}

// The 16-byte fixed part plus the name: 4 bytes for a number name (0xFF mark, two number bytes,
// 0), the text and its NUL, or a single 0 byte; e.g. "Warm Red" needs 16 + 9 = 25.
size_t RecordBytes(const SpotInkLine& line)
{
    switch (line.nameKind) {
    case kNameNumber: return kSpotRecordBytes + 4;
    case kNameText: return kSpotRecordBytes + std::strlen(line.name) + 1;
    default: return kSpotRecordBytes + 1;
    }
}

}  // namespace

bool SpotInkParseLine(const char* line, SpotInkLine* out)
{
    if (!line || !out) return false;
    const char* s = line;
    while (*s && IsSpace(*s)) ++s;
    // Blank and comment lines return false before `out` is touched.
    if (*s == ';' || !*s) return false;
    std::memset(out, 0, sizeof *out);
    // A leading 'P' selects CMYK with five numbers; otherwise four numbers are read.
    const bool cmyk = *s == 'P';
    if (cmyk) ++s;
    int v[5];
    const int numbers = cmyk ? 5 : 4;
    for (int i = 0; i < numbers; ++i)
        if (!palbytes::NextNumber(&s, &v[i], true)) return false;
    if (v[0] > 999) return false;
    out->ink = v[0];
    ColorSpec& c = out->colour;
    c.source = COLOR_SOURCE_USER;
    if (cmyk) {
        c.model = COLOR_MODEL_CMYK;
        for (int i = 0; i < 4; ++i) c.c[i] = uint8_t(v[i + 1] > 100 ? 100 : v[i + 1]);
    } else {
        c.model = COLOR_MODEL_RGB255;
        // RGB is stored blue, green, red in c[0..2] as ColorMakeRGB does, e.g. "12 255 128 0"
        // gives c[2] = 255, c[1] = 128, c[0] = 0.
        c.c[2] = uint8_t(v[1] > 255 ? 255 : v[1]);
        c.c[1] = uint8_t(v[2] > 255 ? 255 : v[2]);
        c.c[0] = uint8_t(v[3] > 255 ? 255 : v[3]);
    }
    ReadName(s, out);
    return true;
}

bool SpotCatalogueAdd(std::vector<uint8_t>* block, size_t* used, int* count, const SpotInkLine& line)
{
    // A full catalogue or an ink outside 0 to 999 returns false with the block unchanged.
    if (*count >= kSpotInkMax || line.ink < 0 || line.ink >= kSpotInkMax) return false;
    // An empty vector first gets its zeroed tables and first room, and `used` never starts inside
    // the tables.
    if (block->size() < size_t(kSpotTablesBytes)) block->resize(kSpotBlockBytes, 0);
    if (*used < size_t(kSpotTablesBytes)) *used = kSpotTablesBytes;
    const size_t need = RecordBytes(line);
    // The record must fit the room left; the block grows when it does not.
    if (block->size() - *used < need) {
        // Doubles the block; when even that is short it grows to an exact fit, e.g. size 56000,
        // used 55990, need 25 gives 112000.
        size_t grown = block->size() * 2;
        if (grown - *used < need) grown = *used + need;
        block->resize(grown, 0);
    }
    uint8_t* r = block->data() + *used;
    const int16_t ink = int16_t(line.ink);
    std::memcpy(r, &ink, 2);
    r[2] = r[3] = 0;
    std::memcpy(r + 4, &line.colour, sizeof line.colour);
    uint8_t* name = r + kSpotRecordBytes;
    switch (line.nameKind) {
    case kNameNumber:
        name[0] = 0xFF;
        std::memcpy(name + 1, &line.number, 2);
        name[3] = 0;
        break;
    case kNameText:
        std::memcpy(name, line.name, std::strlen(line.name) + 1);
        break;
    default:
        name[0] = 0;
        break;
    }
    const uint32_t offset = uint32_t(*used);
    // Entry `count` of the file-order table and entry `ink` of the ink-number table both point at
    // the new record; a repeated ink overwrites only the second, so both of its records stay in
    // file order.
    Set32(block->data() + 4 * size_t(*count), offset);
    Set32(block->data() + 4 * size_t(kSpotInkMax + line.ink), offset);
    *used += need;
    ++*count;
    return true;
}

int SpotCatalogueBuild(const uint8_t* text, size_t size, std::vector<uint8_t>* block)
{
    // Starts from zeroed tables so every unused entry reads as "no ink".
    block->assign(kSpotBlockBytes, 0);
    size_t used = kSpotTablesBytes;
    int count = 0;
    palbytes::TextLines lines(text, size, kSpotLineMax);
    char buffer[kSpotLineMax + 1];
    SpotInkLine line;
    int length;
    // Stops at 1000 inks; empty and unparsable lines are skipped.
    while (count < kSpotInkMax && (length = lines.Next(buffer)) >= 0) {
        if (length == 0) continue;
        if (SpotInkParseLine(buffer, &line)) SpotCatalogueAdd(block, &used, &count, line);
    }
    // The block keeps only the tables and the records.
    block->resize(used);
    return count;
}

uint32_t SpotOffsetAt(const uint8_t* block, size_t size, int position)
{
    // Out-of-range positions and blocks shorter than the tables give 0, which SpotRecordAt
    // rejects.
    if (!block || position < 0 || position >= kSpotInkMax || size < size_t(kSpotTablesBytes)) return 0;
    return Get32(block + 4 * size_t(position));
}

uint32_t SpotOffsetOfInk(const uint8_t* block, size_t size, int ink)
{
    if (!block || ink < 0 || ink >= kSpotInkMax || size < size_t(kSpotTablesBytes)) return 0;
    return Get32(block + 4 * size_t(kSpotInkMax + ink));
}

bool SpotRecordAt(const uint8_t* block, size_t size, uint32_t offset, SpotRecord* out)
{
    // The record must lie past the tables and leave room for its fixed part and at least one name
    // byte.
    if (!block || offset < uint32_t(kSpotTablesBytes) || offset >= size || size - offset < kSpotRecordBytes + 1)
        return false;
    const uint8_t* r = block + offset;
    int16_t ink;
    std::memcpy(&ink, r, 2);
    out->ink = ink;
    std::memcpy(&out->colour, r + 4, sizeof out->colour);
    const uint8_t* name = r + kSpotRecordBytes;
    const size_t room = size - offset - kSpotRecordBytes;
    out->number = 0;
    out->name = nullptr;
    if (name[0] == 0) {
        out->nameKind = kNameNone;
    } else if (name[0] == 0xFF) {
        // A number name needs 4 bytes: mark, two number bytes and its 0.
        if (room < 4) return false;
        out->nameKind = kNameNumber;
        std::memcpy(&out->number, name + 1, 2);
    } else {
        // A text name must end inside the block; `name` then points into the block and is valid
        // only while the block is.
        if (!std::memchr(name, 0, room)) return false;
        out->nameKind = kNameText;
        out->name = reinterpret_cast<const char*>(name);
    }
    return true;
}

void SpotInkNameOf(int ink, const SpotRecord* record, char* out, size_t size)
{
    if (!out || size == 0) return;
    if (ink == 0) std::snprintf(out, size, "BLACK");
    else if (!record) std::snprintf(out, size, "unknown PANTONE color %d", ink);
    else if (record->nameKind == kNameNumber) std::snprintf(out, size, "PANTONE %d CV", int(record->number));
    else if (record->nameKind == kNameText) std::snprintf(out, size, "PANTONE %s CV", record->name);
    else std::snprintf(out, size, "PANTONE %d CV", ink);
}

}  // namespace inkbytes
