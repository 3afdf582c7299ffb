// Palette files over byte buffers: the .cpl reader and writer, the .pal and .ipl line readers.
#include "palfile_bytes.h"

#include <cstring>

namespace palbytes {

namespace {

// Reads two bytes low byte first, so the bytes 0x34 0x12 give 0x1234.
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

int32_t I32(const uint8_t* p)
{
    // Each byte is widened to unsigned before shifting, so the top byte can reach bit 24 without
    // overflowing a signed int; the final cast makes a set high bit a negative index.
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

void Put16(std::vector<uint8_t>* out, uint32_t v)
{
    // Low byte first, the order U16 reads back.
    out->push_back(uint8_t(v & 0xFF));
    out->push_back(uint8_t((v >> 8) & 0xFF));
}

void Put32(std::vector<uint8_t>* out, uint32_t v)
{
    // The low half goes first, so the four bytes come out in the order I32 reads them.
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// The 12 bytes of a colour as files hold them (little-endian fields).
ColorSpec ReadColour(const uint8_t* p)
{
    ColorSpec c;
    // Offsets in the record: model at 0, source at 2, index at 4 to 7, and the four component
    // bytes at 8 to 11, copied as they are.
    c.model = int16_t(U16(p));
    c.source = int16_t(U16(p + 2));
    c.index = I32(p + 4);
    std::memcpy(c.c, p + 8, 4);
    return c;
}

void WriteColour(std::vector<uint8_t>* out, const ColorSpec& c)
{
    // Writes the same 12-byte layout ReadColour reads, so a colour written and read back is equal
    // field for field.
    Put16(out, uint16_t(c.model));
    Put16(out, uint16_t(c.source));
    Put32(out, uint32_t(c.index));
    out->insert(out->end(), c.c, c.c + 4);
}

// The C-locale white-space set, tested on the char itself, so bytes above 127 need no cast and no
// locale is consulted.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

const char* SkipSpace(const char* s)
{
    while (*s && IsSpace(*s)) ++s;
    return s;
}

// Catalogue prefixes of the palette types whose older-form names carry one.
const char* PrefixOf(int paletteType)
{
    // Only these types have a prefix; every other type returns null before PaletteColorName is
    // called.
    switch (paletteType) {
    case 1: case 2: case 7: case 8: case 9: case 10: case 11: case 13: break;
    default: return nullptr;
    }
    // The static buffer keeps the returned pointer valid after the call, but each call overwrites
    // it.
    static char prefix[32];
    PaletteColorName(prefix, sizeof prefix, "", paletteType);
    // An empty result counts as no prefix.
    return prefix[0] ? prefix : nullptr;
}

// The first line of a file (at most kPaletteLineMax characters).
bool FirstLine(const uint8_t* data, size_t size, char* line)
{
    TextLines lines(data, size, kPaletteLineMax);
    // Next gives -1 only when no bytes remain, so this is false only for empty data; an empty
    // first line still passes, as an empty string.
    return lines.Next(line) >= 0;
}

}  // namespace

TextLines::TextLines(const uint8_t* data, size_t size, size_t maxChars)
    : data_(data), size_(data ? size : 0), max_(maxChars ? maxChars : 1), pos_(0)
{
}

int TextLines::Next(char* out)
{
    // A final LF adds no empty line: "a\n" gives "a" and then -1.
    if (pos_ >= size_) return -1;
    size_t taken = 0, copied = 0;
    bool cut = false;   // a NUL byte ends the text, though it still counts toward the piece
    // Reaching the limit leaves pos_ on the line end, so with a limit of 3 "abc\n" gives "abc" and
    // then the empty line.
    while (pos_ < size_ && taken < max_) {
        const uint8_t b = data_[pos_];
        if (b == '\n') {
            ++pos_;
            break;
        }
        // A CR that is not followed by LF, including one in the last byte, stays in the line as an
        // ordinary character.
        if (b == '\r' && pos_ + 1 < size_ && data_[pos_ + 1] == '\n') {
            pos_ += 2;
            break;
        }
        ++pos_;
        ++taken;
        if (b == 0) cut = true;
        // After a NUL the bytes still advance and count toward the limit but are not copied:
        // "ab\0cd\n" returns "ab", length 2.
        if (!cut) out[copied++] = char(b);
    }
    out[copied] = '\0';
    return int(copied);
}

CplHeader CplReadHeader(const uint8_t* data, size_t size)
{
    // An unknown magic, or fewer than 2 bytes, gives form unknown, count 0 and whole true.
    CplHeader h = {kCplUnknown, 0, true};
    if (!data || size < 2) return h;
    const uint16_t magic = U16(data);
    if (magic != kCplMagic && magic != kCplMagicOld) return h;
    h.form = magic == kCplMagic ? kCplCurrent : kCplOlder;
    // A known magic with fewer than 4 bytes gives whole false and count 0.
    if (size < kCplHeaderBytes) {
        h.whole = false;
        return h;
    }
    h.count = U16(data + 2);
    return h;
}

void StripCataloguePrefix(char* name, int paletteType)
{
    const char* prefix = PrefixOf(paletteType);
    if (!name || !prefix) return;
    // strstr finds the prefix anywhere in the name, and the memmove drops whatever stood before it
    // as well.
    const char* at = std::strstr(name, prefix);
    if (!at) return;
    const char* rest = at + std::strlen(prefix);
    while (*rest == ' ') ++rest;
    // memmove because source and destination lie in the same buffer; the +1 carries the
    // terminator.
    std::memmove(name, rest, std::strlen(rest) + 1);
}

uint32_t CplReadEntries(const uint8_t* data, size_t size, int paletteType, PaletteEntry* out, uint32_t count)
{
    const CplHeader h = CplReadHeader(data, size);
    // A whole header means at is 4 and no more than size, so the subtractions below cannot wrap;
    // at only ever advances by amounts already checked against size.
    if (h.form == kCplUnknown || !h.whole || !out) return 0;
    // A file claiming fewer entries than asked limits the read.
    if (count > h.count) count = h.count;
    size_t at = kCplHeaderBytes;
    uint32_t read = 0;
    for (; read < count; ++read) {
        PaletteEntry& e = out[read];
        // The entry is zeroed before the size checks, so after an early break the slot at index
        // `read` is left zeroed.
        std::memset(&e, 0, sizeof e);
        if (h.form == kCplOlder) {
            if (size - at < kCplOldEntryBytes) break;
            e.color = ReadColour(data + at);
            // The name takes the bytes after the colour, sizeof e.name of them, and its last byte
            // is forced to the terminator.
            std::memcpy(e.name, data + at + 12, sizeof e.name);
            e.name[sizeof e.name - 1] = '\0';
            StripCataloguePrefix(e.name, paletteType);
            at += kCplOldEntryBytes;
        } else {
            // Each current-form entry is 12 colour bytes and a length byte, followed by that many
            // name bytes.
            if (size - at < 13) break;
            const size_t length = data[at + 12];
            if (size - at - 13 < length) break;
            e.color = ReadColour(data + at);
            // A longer name is cut but fully skipped: a length of 40 keeps 31 characters and
            // advances at by 53.
            const size_t kept = length < size_t(kEntryNameMax) ? length : size_t(kEntryNameMax);
            std::memcpy(e.name, data + at + 13, kept);
            e.name[kept] = '\0';
            at += 13 + length;
        }
    }
    return read;
}

bool CplWrite(const PaletteEntry* entries, uint32_t count, std::vector<uint8_t>* out)
{
    // An empty palette is valid and writes only the 4-byte header, the magic and a count of 0.
    if (!out || count > kCplMaxCount || (count && !entries)) return false;
    out->clear();
    out->reserve(kCplHeaderBytes + size_t(count) * 45);
    Put16(out, kCplMagic);
    // The count fits 16 bits because of the limit checked above.
    Put16(out, count);
    for (uint32_t i = 0; i < count; ++i) {
        const PaletteEntry& e = entries[i];
        WriteColour(out, e.color);
        size_t length = 0;
        while (length < size_t(kEntryNameMax) && e.name[length]) ++length;
        out->push_back(uint8_t(length));
        out->insert(out->end(), e.name, e.name + length);
    }
    return true;
}

bool NextNumber(const char** cursor, int* value, bool stopAtQuote)
{
    const char* s = *cursor;
    // Minus signs are skipped like any other non-digit, so "-5" reads 5.
    while (*s && !(*s >= '0' && *s <= '9')) {
        if (stopAtQuote && *s == '"') {
            *cursor = s;
            return false;
        }
        ++s;
    }
    // At the end of the text the cursor rests on the terminator and *value is left untouched.
    if (!*s) {
        *cursor = s;
        return false;
    }
    int v = 0;
    for (; *s >= '0' && *s <= '9'; ++s) {
        v = v * 10 + (*s - '0');
        // The clamp on every step keeps v * 10 + 9 within int: "99999" gives 65535.
        if (v > 0xFFFF) v = 0xFFFF;
    }
    *cursor = s;
    *value = v;
    return true;
}

bool PalParseLine(const char* line, PaletteEntry* out)
{
    if (!line || !out) return false;
    // The name lies between the first two quotes, and the numbers are read only after the closing
    // one; a fifth number is ignored.
    const char* open = std::strchr(line, '"');
    if (!open) return false;
    const char* close = std::strchr(open + 1, '"');
    if (!close) return false;
    bool visible = false;
    for (const char* p = open + 1; p < close; ++p)
        if (uint8_t(*p) > ' ') visible = true;
    if (!visible) return false;
    int v[4];
    const char* s = close + 1;
    for (int& n : v)
        if (!NextNumber(&s, &n, false)) return false;
    // *out is cleared only after all four numbers are found, so a refused line leaves it
    // untouched; the clearing gives index 0.
    std::memset(out, 0, sizeof *out);
    out->color.model = COLOR_MODEL_CMYK;
    out->color.source = COLOR_SOURCE_USER;
    // "\"Red\" 0 150 100 0" gives C 0, M 100, Y 100, K 0, named Red.
    for (int i = 0; i < 4; ++i) out->color.c[i] = uint8_t(v[i] > 100 ? 100 : v[i]);
    size_t length = size_t(close - open - 1);
    if (length > size_t(kEntryNameMax)) length = kEntryNameMax;
    std::memcpy(out->name, open + 1, length);
    out->name[length] = '\0';
    return true;
}

bool IplParseLine(const char* line, IplLine* out)
{
    if (!line || !out) return false;
    const char* s = SkipSpace(line);
    const char kind = *s;
    if (kind != 'P' && kind != 'U') return false;
    ++s;
    // Cleared before the numbers are read, so a refused line can leave *out partly filled; a 'P'
    // tint is not clamped.
    std::memset(out, 0, sizeof *out);
    out->kind = kind;
    if (kind == 'P') return NextNumber(&s, &out->ink, false) && NextNumber(&s, &out->tint, false);
    int v[5];
    for (int& n : v)
        if (!NextNumber(&s, &n, false)) return false;
    for (int i = 0; i < 4; ++i) {
        // The product is taken in 64 bits because two numbers of up to 65535 overflow an int. "U
        // 50 20 0 10 50" gives 25, 10, 0, 5.
        const int64_t tinted = int64_t(v[i]) * v[4] / 100;
        out->cmyk[i] = uint8_t(tinted > 100 ? 100 : tinted);
    }
    return true;
}

bool PalFirstLineValid(const uint8_t* data, size_t size)
{
    char line[kPaletteLineMax + 1];
    PaletteEntry e;
    // The parsed entry is thrown away; only the parse result matters.
    return FirstLine(data, size, line) && PalParseLine(line, &e);
}

bool IplFirstLineValid(const uint8_t* data, size_t size)
{
    char line[kPaletteLineMax + 1];
    if (!FirstLine(data, size, line)) return false;
    const char* s = SkipSpace(line);
    if (*s != 'P' && *s != 'U') return false;
    ++s;
    int a, b;
    // Only two numbers are required, so a 'U' line with fewer than five passes here but is refused
    // by IplParseLine.
    return NextNumber(&s, &a, false) && NextNumber(&s, &b, false);
}

}  // namespace palbytes
