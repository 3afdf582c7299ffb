// The one-line text form of a colour, as kept in ini files.
#include "clrmain.h"
#include "clrpriv.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>

using namespace colour;

namespace {

// Source keys by ColorSource code (1 to 16).
const char* const kSourceKey[17] = {
    nullptr, "TRU", "PAN_PROC", "PAN_SPOT", "IMAGE", "USER", "CUSFIXED", "RGBSTD", "FOCTONE",
    "DUPONT", "TOYO", "DIC", "PAN_HEX", "LABPAL", "NETSCAPE", "EXPLORER", "USERINKS"};

// Key written for the colour's own source (CMYK percent and RGB255 only).
const char* SourceKeyOf(int low)
{
    // Codes 12 and those outside 1-16 are written as "USER"; code 5 is "USER" already.
    if (low >= 1 && low <= 16 && low != 5 && low != 12) return kSourceKey[low];
    return "USER";
}

// Key written for the palette type a custom-palette colour came from.
const char* PaletteKeyOf(int type)
{
    // Unlike SourceKeyOf, type 12 keeps its "PAN_HEX" key here.
    if (type >= 1 && type <= 16 && type != 5) return kSourceKey[type];
    return "USER";
}

struct KeywordModel { const char* keyword; int model; };
// Matching is exact, so "CMYK255" never matches "CMYK".
const KeywordModel kKeywords[] = {
    {"PANTONE", 1}, {"CMYK", 2}, {"CMYK255", 3}, {"CMYK100", 13}, {"CMY255", 4}, {"RGB255", 5},
    {"HSB", 6}, {"HLS", 7}, {"BW", 8}, {"GRAY255", 9}, {"YIQ255", 11}, {"LAB", 12}, {"LAB255", 18}};

struct KeySource { const char* key; int source; };
// Source keys in the order they are tried; -1 marks "USER" (a palette key may follow).
const KeySource kSourceKeys[] = {
    {"TRU", 1}, {"PAN_SPOT", 3}, {"PAN_HEX", 12}, {"PAN_PROC", 2}, {"IMAGE", 4}, {"USERINKS", 16},
    {"USER", -1}, {"CUSFIXED", 6}, {"RGBSTD", 7}, {"FOCTONE", 8}, {"DUPONT", 9}, {"TOYO", 10},
    {"DIC", 11}, {"LABPAL", 13}, {"NETSCAPE", 14}, {"EXPLORER", 15}};

// Palette keys after "USER" and the source word each gives.
const KeySource kPaletteKeys[] = {
    {"TRU", 0x0105}, {"PAN_SPOT", 0x0305}, {"PAN_HEX", 0x0C05}, {"PAN_PROC", 0x0205},
    {"IMAGE", 0x0405}, {"RGBSTD", 0x0705}, {"FOCTONE", 0x0805}, {"DUPONT", 0x0905},
    {"TOYO", 0x0A05}, {"DIC", 0x0B05}, {"LABPAL", 0x0D05}, {"NETSCAPE", 0x0E05},
    {"EXPLORER", 0x0F05}, {"USERINKS", 0x1005}};

inline bool IsDigit(char ch) { return ch >= '0' && ch <= '9'; }

// A component value: the token's leading non-digits are skipped (a '-' stops the
// skipping only where a signed value is read); a missing token gives 0.
int ReadValue(const char* token, bool signedValue)
{
    // Leading text is skipped: "x12" reads 12. A signed read of "-5" gives -5, while an unsigned
    // one skips the '-' and gives 5.
    if (!token) return 0;
    const char* p = token;
    while (*p && !IsDigit(*p) && !(signedValue && *p == '-')) ++p;
    return TextParseInt(&p);
}

int SourceFromKeys(const char* key, const char* paletteKey)
{
    // An unknown key, or "USER" with a missing or unknown palette key, gives the plain user
    // source.
    for (const KeySource& k : kSourceKeys) {
        if (std::strcmp(key, k.key) != 0) continue;
        if (k.source != -1) return k.source;
        if (paletteKey)
            for (const KeySource& p : kPaletteKeys)
                if (std::strcmp(paletteKey, p.key) == 0) return p.source;
        return COLOR_SOURCE_USER;
    }
    return COLOR_SOURCE_USER;
}

void ValidateOrWhite(ColorSpec* color)
{
    if (!ColorValidate(color)) ColorSetWhite(color);
}

// Reads a line that the caller lets us split; 1 when it named a model and its components were
// read, 0 when the record was only validated or set white.
int ParseSplit(ColorSpec* color, char* text)
{
    // Split at commas; empty tokens vanish.
    const char* tok[7] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    int count = 0;
    // At most 7 tokens are kept and the rest is ignored. Empty fields do not count, so
    // "RGB255,,1,2,3" reads as if the empty field were absent. Commas are overwritten with NULs in
    // text.
    for (char* p = text; p && *p && count < 7;) {
        if (*p == ',') { ++p; continue; }
        tok[count++] = p;
        while (*p && *p != ',') ++p;
        if (*p == ',') *p++ = '\0';
    }
    // With no tokens (null or all-comma text), the record keeps its value if it validates. A lone
    // token sets it white.
    if (!tok[0]) { ValidateOrWhite(color); return 0; }
    if (!tok[1]) { ColorSetWhite(color); return 0; }

    int model = 0;
    bool keyed = false;
    if (std::isupper(static_cast<unsigned char>(tok[0][0]))) {
        for (const KeywordModel& k : kKeywords)
            if (std::strcmp(tok[0], k.keyword) == 0) { model = k.model; keyed = true; break; }
        if (!keyed) { ColorSetWhite(color); return 0; }
        // This mirrors ColorToText, which writes Hexachrome as PANTONE with the key "PAN_HEX".
        if (model == COLOR_MODEL_PANTONE && tok[3] && std::strcmp(tok[3], "PAN_HEX") == 0)
            model = COLOR_MODEL_HEXACHROME;
    } else {
        // In the numeric form, the digits after the first 'x' are read as a decimal model number,
        // so "0x12" gives model 12.
        const char* x = std::strchr(tok[0], 'x');
        if (!x) { ValidateOrWhite(color); return 0; }
        const char* after = x + 1;
        model = TextParseInt(&after);
    }

    auto v = [&](int i) { return ReadValue(tok[i], false); };
    int keyToken;
    // keyToken is the index of the source key that follows the components.
    switch (model) {
    case COLOR_MODEL_PANTONE:
    case COLOR_MODEL_HEXACHROME:
        SetInt16(color, 0, v(1));
        SetInt16(color, 2, v(2));
        keyToken = 3;
        break;
    case COLOR_MODEL_CMYK: case COLOR_MODEL_CMYK255: case COLOR_MODEL_CMYK100:
        // Values are cut to a byte, so 300 is stored as 44.
        for (int i = 0; i < 4; ++i) color->c[i] = uint8_t(v(i + 1));
        keyToken = 5;
        break;
    case COLOR_MODEL_CMY255: case COLOR_MODEL_YIQ255: case COLOR_MODEL_LAB255:
        for (int i = 0; i < 3; ++i) color->c[i] = uint8_t(v(i + 1));
        keyToken = 4;
        break;
    case COLOR_MODEL_LAB:
        color->c[0] = uint8_t(v(1));
        // The a and b values may be negative and are stored as bytes; ColorToText reads them back
        // through int8_t.
        color->c[1] = uint8_t(ReadValue(tok[2], true));
        color->c[2] = uint8_t(ReadValue(tok[3], true));
        keyToken = 4;
        break;
    case COLOR_MODEL_RGB255:
        // The text order is red, green, blue, but the bytes are stored in reverse.
        color->c[2] = uint8_t(v(1));
        color->c[1] = uint8_t(v(2));
        color->c[0] = uint8_t(v(3));
        keyToken = 4;
        break;
    case COLOR_MODEL_HSB:
    case COLOR_MODEL_HLS:
        SetInt16(color, 0, v(1));
        color->c[2] = uint8_t(v(2));
        color->c[3] = uint8_t(v(3));
        keyToken = 4;
        break;
    case COLOR_MODEL_BW:
        SetInt32(color, v(1));
        keyToken = 2;
        break;
    case COLOR_MODEL_GRAY255:
        color->c[0] = uint8_t(v(1));
        keyToken = 2;
        break;
    // An unknown model number from the numeric form also gives white.
    default:
        ColorSetWhite(color);
        return 0;
    }
    color->model = int16_t(model);

    int source = COLOR_SOURCE_USER;
    // Only keyword lines read a source, and only CMYK and RGB255 read a palette key after it; any
    // other line is a user colour.
    if (keyed && tok[keyToken]) {
        const char* paletteKey = nullptr;
        if (model == COLOR_MODEL_CMYK) paletteKey = tok[6];
        else if (model == COLOR_MODEL_RGB255) paletteKey = tok[5];
        source = SourceFromKeys(tok[keyToken], paletteKey);
    }
    color->source = int16_t(source);
    return 1;
}

// Parses a private copy of the text (short lines on the stack).
int ParseCopy(ColorSpec* color, const char* text)
{
    if (!text) return ParseSplit(color, nullptr);
    const size_t length = std::strlen(text);
    char local[128];
    // Lines under 128 bytes are copied to the stack and longer ones to the heap. A failed
    // allocation is treated as no text, which only validates the record.
    char* copy = length < sizeof local ? local : new (std::nothrow) char[length + 1];
    if (!copy) return ParseSplit(color, nullptr);
    std::memcpy(copy, text, length + 1);
    const int read = ParseSplit(color, copy);
    if (copy != local) delete[] copy;
    return read;
}

}  // namespace

extern "C" {

int TextParseInt(const char** cursor)
{
    if (!cursor || !*cursor) return 0;
    const char* p = *cursor;
    bool negative = false;
    // Only one leading '-' is taken. With no digits, the result is 0 and the cursor stops after
    // that '-'.
    if (*p == '-') { negative = true; ++p; }
    uint32_t value = 0;   // wraps like the fields it is stored into
    while (IsDigit(*p)) value = value * 10u + uint32_t(*p++ - '0');
    *cursor = p;
    // Negation is done unsigned, so "-12" gives 0u-12, which is -12, and large values wrap instead
    // of trapping.
    return negative ? int(0u - value) : int(value);
}

void ColorToText(ColorSpec* color, char* out, size_t size)
{
    // When size is nonzero, out is always left as a terminated string, empty for a null colour or
    // a model with no text form.
    if (!out || size == 0) return;
    out[0] = '\0';
    if (!color) return;
    // A record with no model is changed to CMYK in the caller's own record before writing.
    if (color->model == COLOR_MODEL_NONE) color->model = COLOR_MODEL_CMYK;
    const ColorSpec& k = *color;
    // For user colours, the high byte of source holds the palette type the colour came from.
    const int low = k.source & 0xFF, high = (k.source >> 8) & 0xFF;
    switch (k.model) {
    case COLOR_MODEL_PANTONE:
    case COLOR_MODEL_HEXACHROME:
        // The second value is written as unsigned 16-bit, and the key tells the parser whether to
        // read the line back as Hexachrome.
        std::snprintf(out, size, "%s,%d,%d,%s", "PANTONE", GetInt16(k, 0), int(uint16_t(GetInt16(k, 2))),
                      k.model == COLOR_MODEL_PANTONE ? "PAN_SPOT" : "PAN_HEX");
        break;
    case COLOR_MODEL_CMYK:
        // Only user colours carry the extra palette key.
        if (low == COLOR_SOURCE_USER)
            std::snprintf(out, size, "%s,%d,%d,%d,%d,%s,%s", "CMYK", k.c[0], k.c[1], k.c[2], k.c[3],
                          SourceKeyOf(low), PaletteKeyOf(high));
        else
            std::snprintf(out, size, "%s,%d,%d,%d,%d,%s", "CMYK", k.c[0], k.c[1], k.c[2], k.c[3], SourceKeyOf(low));
        break;
    case COLOR_MODEL_RGB255:
        if (low == COLOR_SOURCE_USER)
            std::snprintf(out, size, "%s,%d,%d,%d,%s,%s", "RGB255", k.c[2], k.c[1], k.c[0], SourceKeyOf(low),
                          PaletteKeyOf(high));
        else
            std::snprintf(out, size, "%s,%d,%d,%d,%s", "RGB255", k.c[2], k.c[1], k.c[0], SourceKeyOf(low));
        break;
    case COLOR_MODEL_CMYK255:
    case COLOR_MODEL_CMYK100:
        std::snprintf(out, size, "%s,%d,%d,%d,%d,%s", k.model == COLOR_MODEL_CMYK255 ? "CMYK255" : "CMYK100",
                      k.c[0], k.c[1], k.c[2], k.c[3], "USER");
        break;
    case COLOR_MODEL_CMY255:
        std::snprintf(out, size, "%s,%d,%d,%d,%s", "CMY255", k.c[0], k.c[1], k.c[2], "USER");
        break;
    case COLOR_MODEL_HSB:
    case COLOR_MODEL_HLS:
        std::snprintf(out, size, "%s,%d,%d,%d,%s", k.model == COLOR_MODEL_HSB ? "HSB" : "HLS", GetInt16(k, 0),
                      k.c[2], k.c[3], "USER");
        break;
    case COLOR_MODEL_BW:
        std::snprintf(out, size, "%s,%d,%s", "BW", int(GetInt32(k)), "USER");
        break;
    case COLOR_MODEL_GRAY255:
        std::snprintf(out, size, "%s,%d,%s", "GRAY255", k.c[0], "USER");
        break;
    case COLOR_MODEL_YIQ255:
        std::snprintf(out, size, "%s,%d,%d,%d,%s", "YIQ255", k.c[0], k.c[1], k.c[2], "USER");
        break;
    case COLOR_MODEL_LAB:
        std::snprintf(out, size, "%s,%d,%d,%d,%s", "LAB", k.c[0], int(int8_t(k.c[1])), int(int8_t(k.c[2])), "USER");
        break;
    case COLOR_MODEL_LAB255:
        std::snprintf(out, size, "%s,%d,%d,%d,%s", "LAB255", k.c[0], k.c[1], k.c[2], "USER");
        break;
    default:
        break;   // no text form
    }
}

// The caller's text stays as it is: the line is split in a private copy.
void ColorFromText(ColorSpec* color, const char* text)
{
    if (!color) return;
    ParseCopy(color, text);
}

int ColorTextReadable(const char* text)
{
    ColorSpec scratch;
    ColorSetBlack(&scratch);
    // The result is 1 only when the line named a model and its components were read; the parsed
    // value itself is discarded.
    return ParseCopy(&scratch, text);
}

}  // extern "C"
