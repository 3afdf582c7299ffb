/*
 * Converts lengths between display units and a fixed internal unit, and formats and parses them as
 * text using the user's locale separators. A table per unit type gives internal units per unit,
 * default decimals and three step sizes; pixel values scale by a resolution instead. Formatting
 * and naming write into static buffers that each call overwrites. The locale and unit
 * abbreviations load on first use, and UnitSetLocaleSource forces the locale to load again. At the
 * end, helpers fill and read dialog combo and list boxes with unit names.
 */
#include "controls/units.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "controls/loadstr.h"
#include "controls/msgbox.h"

namespace {

struct UnitInfo {
    double perUnit;    // internal units per unit (0: passed unchanged or null, see the type)
    int32_t precision; // default decimals
    double steps[3];   // small, medium, large
};

// Internal unit: 1/254000 inch.
const UnitInfo kUnits[kUnitTypeCount] = {
    {1, 3, {1, 1, 1}},                            // 0 internal
    {254000, 5, {0.01, double(0.05f), 0.1}},      // 1 inch
    {10000, 3, {0.1, 0.5, 1}},                    // 2 millimetre
    {254000.0 / 6, 0, {0.1, 0.5, 1}},             // 3 picas, points
    {254000.0 / 72, 3, {0.1, 0.5, 1}},            // 4 point
    {100000, 4, {0.1, 0.5, 1}},                   // 5 centimetre
    {0, 0, {1, 2, 5}},                            // 6 pixel: from the resolution
    {3048000, 6, {0.1, 0.5, 1}},                  // 7 foot
    {1.609344e10, 9, {0.1, 0.5, 1}},              // 8 mile
    {1e7, 6, {0.1, 0.5, 1}},                      // 9 metre
    {1e10, 9, {1, 2, 5}},                         // 10 kilometre
    {1, 0, {1, 2, 5}},                            // 11 degree
    {45118.7, 0, {0.08333, 0.5, 1}},              // 12 ciceros, didots
    {3759.2, 3, {0.1, 0.5, 1}},                   // 13 didot
    {254000.0 / 14, 3, {1, 2, 5}},                // 14 agate
    {25400, 1, {1, 2, 5}},                        // 15 inches decimal
    {9144000, 6, {0.1, 0.5, 1}},                  // 16 yard
    {1, 0, {1, 2, 5}},                            // 17 plain number
    {25400, 0, {0.1, 0.5, 1}},                    // 18 tenth of an inch
    {2540, 0, {0.01, 0.1, 1}},                    // 19 hundredth of an inch
    {254, 0, {0.001, 0.1, 1}},                    // 20 thousandth of an inch
    {0, 0, {0.001, 0.1, 1}},                      // 21 null unit
    {1, 0, {1, 2, 5}},                            // 22 plain number
    {1, 0, {1, 2, 5}},                            // 23 plain number, integer
};

// The source name given to ErrorBox when a unit type is out of range.
const char kSource[] = "units";

struct Locale {
    // Each separator holds up to 3 bytes plus its terminator.
    char decimal[4];
    char list[4];
    char negative[4];
    int leadingZero;
    bool initialised;
};

// These defaults hold until InitLocale succeeds.
Locale g_locale = {".", ",", "-", 1, false};
UnitLocaleFn g_localeSource = nullptr;

// Every format call returns this buffer, so each result is valid only until the next call.
char g_formatBuffer[kUnitFormatSize];
char g_nameBuffer[kUnitNameSize];

// Abbreviations of types 1-16, for suffix matching.
char g_abbrev[17][kUnitNameSize];
bool g_abbrevLoaded = false;

bool ValidType(UnitType type) {
    return type >= 0 && type < kUnitTypeCount;
}

// These types are not lengths: UnitConvert returns the value unchanged when either side is one of
// them.
bool PassesUnchanged(UnitType type) {
    return type == kUnitInternal || type == kUnitDegree || type == kUnitNumber || type == kUnitPlain ||
           type == kUnitPlainInteger;
}

double PixelResolution(double resolution) {
    // Resolutions at or below 1e-6 count as unset and are replaced by the default.
    return resolution > 1e-6 ? resolution : double(kUnitDefaultResolution);
}

int SystemLocale(LCTYPE item, char* buffer, int capacity) {
    return GetLocaleInfoA(LOCALE_USER_DEFAULT, item, buffer, capacity);
}

// A locale string longer than out is cut by snprintf, so a separator over 3 bytes is truncated; a
// reply of 0 or less fails.
bool ReadItem(LCTYPE item, char* out, size_t size) {
    char text[16];
    text[0] = '\0';
    int n = (g_localeSource ? g_localeSource : SystemLocale)(item, text, sizeof text);
    if (n <= 0) return false;
    text[sizeof text - 1] = '\0';
    snprintf(out, size, "%s", text);
    return true;
}

// The locale is built in a local copy and published only when all four items were read, so a
// failure keeps the previous values, leaves initialised false and retries on the next call.
bool InitLocale() {
    if (g_locale.initialised) return true;
    Locale l = {".", ",", "-", 1, false};
    char zero[4];
    bool ok = ReadItem(LOCALE_SLIST, l.list, sizeof l.list) && ReadItem(LOCALE_SDECIMAL, l.decimal, sizeof l.decimal) &&
              ReadItem(LOCALE_ILZERO, zero, sizeof zero);
    if (ok) {
        l.leadingZero = strcmp(zero, "1") == 0;
        ok = ReadItem(LOCALE_SNEGATIVESIGN, l.negative, sizeof l.negative);
    }
    if (!ok) {
        OutputDebugStringA("UNIT initialization failed!");
        return false;
    }
    l.initialised = true;
    g_locale = l;
    return true;
}

void LoadAbbreviations() {
    if (g_abbrevLoaded) return;
    // Reads the third of each type's three strings, the same abbreviation form UnitName loads with
    // offset 2.
    for (int t = 1; t <= 16; ++t) LoadTextInto(kIdsUnitNameBase + 3 * t + 2, g_abbrev[t], kUnitNameSize);
    g_abbrevLoaded = true;
}

double Pow10(int n) {
    double s = 1;
    for (int i = 0; i < n; ++i) s *= 10;
    return s;
}

// Stops one byte early so the terminator always fits; overlong text is cut silently.
void Append(char*& out, char* end, const char* text) {
    while (*text && out < end - 1) *out++ = *text++;
    *out = '\0';
}

// Formats the magnitude and sign of v with n decimals into the shared buffer.
void FormatNumber(double v, int n, bool trim) {
    char* out = g_formatBuffer;
    char* end = g_formatBuffer + kUnitFormatSize;
    *out = '\0';
    bool negative = v < 0;
    double m = fabs(v);
    char digits[kUnitFormatSize];
    // With no decimals the magnitude is floored, which truncates toward zero; a zero result gets
    // no sign.
    if (n <= 0) {
        double i = floor(m);
        if (negative && i != 0) Append(out, end, g_locale.negative);
        snprintf(digits, sizeof digits, "%.0f", i);
        Append(out, end, digits);
        return;
    }
    double s = Pow10(n);
    // Adds half a unit in the last decimal, then splits the value: 1.996 with 2 decimals becomes
    // 2.001, giving whole 2 and fraction 0, so "2.00".
    m += 0.5 / s;
    double i = floor(m);
    double fraction = floor((m - i) * s);
    // Keeps a floating-point error from pushing the fraction up to s, which would print one digit
    // too many.
    if (fraction > s - 1) fraction = s - 1;
    long long f = static_cast<long long>(fraction);
    // Trimming drops trailing zeros: fraction 120 with 3 decimals becomes 12 with 2, giving ".12";
    // a zero fraction keeps a single "0".
    if (trim) {
        while (f > 0 && f % 10 == 0) {
            f /= 10;
            --n;
        }
        if (f == 0 || n < 0) n = 1;
    }
    if (negative && (i != 0 || f != 0)) Append(out, end, g_locale.negative);
    // Without a leading zero in the locale, 0.5 prints as ".5".
    if (i != 0 || g_locale.leadingZero) {
        snprintf(digits, sizeof digits, "%.0f", i);
        Append(out, end, digits);
    }
    Append(out, end, g_locale.decimal);
    // Zero-padded to n digits, so 0.05 with 2 decimals prints "05" and not "5".
    snprintf(digits, sizeof digits, "%0*lld", n, f);
    Append(out, end, digits);
}

// Whole units, the list separator, then twelfths (points of a pica, didots of a cicero).
void FormatTwoPart(double v, int n) {
    char* out = g_formatBuffer;
    char* end = g_formatBuffer + kUnitFormatSize;
    *out = '\0';
    double m = fabs(v);
    double w = floor(m);
    // The fraction is counted in twelfths: 1.5 prints "1,6" with the default list separator.
    double t = (m - w) * 12;
    // A remainder within 10^-n of 12 carries into the whole part: with 0 decimals, 2.99 gives t =
    // 11.88 and prints "3,0".
    if (12 - t < pow(0.1, n)) {
        w = floor(m) + 1;
        t = 0;
    }
    if (v < 0 && (w != 0 || t != 0)) Append(out, end, g_locale.negative);
    char digits[kUnitFormatSize];
    snprintf(digits, sizeof digits, "%.0f", w);
    Append(out, end, digits);
    Append(out, end, g_locale.list);
    snprintf(digits, sizeof digits, "%.*f", n, t);
    // The '.' that printf writes is replaced by the locale's decimal separator.
    if (char* point = strchr(digits, '.')) {
        *point = '\0';
        Append(out, end, digits);
        Append(out, end, g_locale.decimal);
        Append(out, end, point + 1);
    } else {
        Append(out, end, digits);
    }
}

const char* Format(double value, UnitType type, double resolution, int32_t precision, bool trim, int line) {
    if (!InitLocale()) return nullptr;
    if (!ValidType(type)) {
        ErrorBox(kCondBadUnitType, kSource, line, "", 0);
        g_formatBuffer[0] = '\0';
        return g_formatBuffer;
    }
    // Precision 0 picks the unit's default and 10000 forces no decimals. Others are capped at 9; a
    // negative value ends up printing whole units.
    int n = precision == 0 ? kUnits[type].precision : precision == 10000 ? 0 : precision;
    if (n > 9) n = 9;
    double v = UnitFromInternal(type, resolution, value);
    if (UnitIsTwoPart(type)) {
        FormatTwoPart(v, n < 0 ? 0 : n);
    } else if (type == kUnitPixel || type == kUnitNumber || type == kUnitPlainInteger) {
        // Values between -1 and 0 show as 0: -0.7 prints "0", while -1.2 rounds to -1.
        if (v > -1 && v < 0) v = 0;
        FormatNumber(floor(v + 0.5), 0, false);
    } else {
        // Negatives too small to show at this precision print unsigned: -0.004 with 2 decimals
        // prints "0.00".
        if (v < 0 && v > -pow(0.1, n)) v = 0;
        FormatNumber(v, n, trim);
    }
    return g_formatBuffer;
}

// ---- parsing ----

bool StartsWith(const char* p, const char* prefix) {
    size_t n = strlen(prefix);
    // An empty prefix never matches, so an empty locale string cannot match every position.
    return n && strncmp(p, prefix, n) == 0;
}

void SkipBlanks(const char*& p) {
    while (*p == ' ' || *p == '\t') ++p;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Integer digits, then the decimal separator with fraction digits.
bool ReadMantissa(const char*& p, double* value, bool* integerRead) {
    // The end of the text is accepted and reads as 0 with no integer digits, so a missing second
    // number parses as 0.
    if (!(IsDigit(*p) || StartsWith(p, g_locale.decimal) || StartsWith(p, g_locale.list) || *p == '\0')) {
        return false;
    }
    double whole = 0;
    *integerRead = false;
    if (!StartsWith(p, g_locale.decimal)) {
        while (IsDigit(*p)) {
            whole = whole * 10 + (*p++ - '0');
            *integerRead = true;
        }
    }
    double fraction = 0;
    if (StartsWith(p, g_locale.decimal)) {
        p += strlen(g_locale.decimal);
        // A separator must be followed by digits or the end: "3." reads 3, while "3.x" fails.
        if (*p && !IsDigit(*p)) return false;
        unsigned long long digits = 0;
        int count = 0;
        while (IsDigit(*p)) {
            // Only the first 18 fraction digits count, which keeps them within unsigned long long;
            // any further digits are skipped.
            if (count < 18) {
                digits = digits * 10 + (*p - '0');
                ++count;
            }
            ++p;
        }
        fraction = double(digits) / Pow10(count);
    }
    *value = whole + fraction;
    return true;
}

// Collects a unit suffix: apostrophes, double quotes, and characters that continue one of the
// abbreviations of types 1-16. Returns its length.
size_t CollectSuffix(const char* p, char* suffix, size_t size) {
    LoadAbbreviations();
    size_t k = 0;
    // A character is taken only if the suffix plus that character still begins some abbreviation;
    // apostrophes and double quotes are always taken.
    while (p[k] && k + 1 < size) {
        char c = p[k];
        bool take = c == '\'' || c == '"';
        for (int t = 1; t <= 16 && !take; ++t) {
            const char* a = g_abbrev[t];
            take = strlen(a) > k && strncmp(a, suffix, k) == 0 && a[k] == c;
        }
        if (!take) break;
        suffix[k++] = c;
    }
    suffix[k] = '\0';
    return k;
}

// The unit a suffix names: an apostrophe is feet, a double quote inches, otherwise the longest
// abbreviation that the suffix starts with (so "in decimal" is not taken for "in"). 0 for none.
UnitType SuffixUnit(const char* suffix) {
    if (suffix[0] == '\'') return kUnitFoot;
    if (suffix[0] == '"') return kUnitInch;
    UnitType best = 0;
    size_t bestLength = 0;
    for (int t = 1; t <= 16; ++t) {
        size_t n = strlen(g_abbrev[t]);
        if (n > bestLength && strncmp(suffix, g_abbrev[t], n) == 0) {
            best = t;
            bestLength = n;
        }
    }
    return best;
}

bool TakesSuffix(UnitType type) {
    return !(type == kUnitInternal || type == kUnitNumber || type == kUnitPlain || type == kUnitPlainInteger);
}

// Converts a number written in the suffix's unit into the entry's type. With a millimetre type, an
// inch suffix on 1 gives 254000 / 10000 = 25.4. An unknown or matching suffix leaves the value as
// it is.
double ApplySuffix(double v, const char* suffix, UnitType type, double resolution) {
    if (!suffix[0]) return v;
    UnitType unit = SuffixUnit(suffix);
    if (unit == 0 || unit == type) return v;
    return UnitConvert(type, unit, resolution, v);
}

}  // namespace

void UnitSetLocaleSource(UnitLocaleFn fn) {
    // Only the flag is cleared; the old separators stay in use until the next InitLocale reads the
    // new source.
    g_localeSource = fn;
    g_locale.initialised = false;
}

double UnitToInternal(UnitType type, double resolution, double value) {
    if (!ValidType(type) || type == kUnitNull) return 0;
    // Pixels use the kilometre's 1e10 internal units divided by pixels per kilometre; a resolution
    // of 1e5 makes one pixel 1e5 internal units. Null and invalid types give 0.
    if (type == kUnitPixel) return value * (1e10 / PixelResolution(resolution));
    return value * kUnits[type].perUnit;
}

double UnitFromInternal(UnitType type, double resolution, double value) {
    if (!ValidType(type) || type == kUnitNull) return 0;
    if (type == kUnitPixel) return value * (PixelResolution(resolution) / 1e10);
    return value * (1.0 / kUnits[type].perUnit);
}

double UnitConvert(UnitType target, UnitType source, double resolution, double value) {
    // Converting always goes through internal units, unless either side is a type that passes
    // unchanged.
    if (PassesUnchanged(target) || PassesUnchanged(source)) return value;
    return UnitFromInternal(target, resolution, UnitToInternal(source, resolution, value));
}

int32_t UnitDefaultPrecision(UnitType type) {
    return ValidType(type) ? kUnits[type].precision : 0;
}

int UnitIsTwoPart(UnitType type) {
    return type == kUnitPicas || type == kUnitCiceros;
}

const char* UnitFormat(double value, UnitType type, double resolution, int32_t precision) {
    return Format(value, type, resolution, precision, false, 647);
}

const char* UnitFormatEx(double value, UnitType type, double resolution, int32_t precision, int32_t trim) {
    return Format(value, type, resolution, precision, trim != 0, 746);
}

int UnitParse(const char* text, UnitType type, double* out, double resolution) {
    if (!InitLocale() || !text) return 0;
    LoadAbbreviations();
    const char* p = text;
    const bool takesSuffix = TakesSuffix(type);

    // First number, with the sign of the whole entry.
    SkipBlanks(p);
    bool negative = false;
    // The leading sign applies to both numbers; one space may follow the sign.
    if (StartsWith(p, g_locale.negative)) {
        p += strlen(g_locale.negative);
        negative = true;
        if (*p == ' ') ++p;
    } else if (*p == '+') {
        ++p;
        if (*p == ' ') ++p;
    }
    double first = 0, second = 0;
    bool integerRead;
    char firstSuffix[kUnitNameSize] = "", secondSuffix[kUnitNameSize] = "";
    bool twoPart = false;
    if (!ReadMantissa(p, &first, &integerRead)) return 0;
    // A list separator right after integer digits starts the twelfths part, so picas "3,6" read 3
    // + 6/12 = 3.5; any type that is not two-part fails here.
    if (integerRead && StartsWith(p, g_locale.list)) {
        if (!UnitIsTwoPart(type)) return 0;
        p += strlen(g_locale.list);
        twoPart = true;
    } else {
        // Otherwise a suffix may follow the first number, and a list separator may come after
        // that.
        SkipBlanks(p);
        size_t k = CollectSuffix(p, firstSuffix, sizeof firstSuffix);
        if (takesSuffix) {
            p += k;
        } else {
            firstSuffix[0] = '\0';
        }
        if (StartsWith(p, g_locale.list)) {
            if (!UnitIsTwoPart(type)) return 0;
            p += strlen(g_locale.list);
            twoPart = true;
        }
    }

    // Second number.
    SkipBlanks(p);
    // A second number with its own suffix is added to the first after both are converted; in an
    // inch box, 1' 6" reads 12 + 6 = 18.
    if (!ReadMantissa(p, &second, &integerRead)) return 0;
    if (!twoPart) {
        SkipBlanks(p);
        size_t k = CollectSuffix(p, secondSuffix, sizeof secondSuffix);
        if (takesSuffix) {
            p += k;
        } else {
            secondSuffix[0] = '\0';
        }
    }
    SkipBlanks(p);
    // Any unread text, including a suffix the type does not take, fails the whole parse.
    if (*p) return 0;

    const double sign = negative ? -1 : 1;
    first = ApplySuffix(sign * first, firstSuffix, type, resolution);
    second = ApplySuffix(sign * second, secondSuffix, type, resolution);
    // In two-part entries the second number counts twelfths of the first unit.
    double result = twoPart ? first + second / 12 : first + second;
    if (result == 0) result = 0;  // no negative zero from a lone sign
    if (out) *out = result;
    return 1;
}

const char* UnitName(UnitType type, int32_t form) {
    g_nameBuffer[0] = '\0';
    // Each type 1-16 has three strings in a row: plural, singular, then abbreviation. Any other
    // type or form gives an empty name.
    int offset = form == kUnitNamePlural ? 0 : form == kUnitNameSingular ? 1 : form == kUnitNameAbbrev ? 2 : -1;
    if (type < 1 || type > 16 || offset < 0) return g_nameBuffer;
    char text[kTextLoadMax];
    LoadTextInto(kIdsUnitNameBase + 3 * type + offset, text, sizeof text);
    // "picas, points" and "ciceros, didots" show the locale's list separator.
    char* comma = UnitIsTwoPart(type) && form == kUnitNamePlural ? strchr(text, ',') : nullptr;
    // In the plural names of picas and ciceros, the comma becomes the locale's list separator; if
    // the locale cannot be read, the text stays as loaded.
    if (comma && InitLocale()) {
        *comma = '\0';
        snprintf(g_nameBuffer, sizeof g_nameBuffer, "%s%s%s", text, g_locale.list, comma + 1);
    } else {
        if (comma) *comma = ',';
        snprintf(g_nameBuffer, sizeof g_nameBuffer, "%s", text);
    }
    return g_nameBuffer;
}

double UnitStepSize(UnitType type, int32_t stepIndex, int32_t upward) {
    // The internal unit steps by 1 whatever the index; an index outside 0-2 gives a step of 0.
    if (type == kUnitInternal) return 1.0;
    if (!ValidType(type) || stepIndex < 0 || stepIndex > 2) return 0;
    double step = kUnits[type].steps[stepIndex];
    return upward ? step : -step;
}

void UnitNudge(UnitType type, double* value, int32_t stepIndex, int32_t count, int32_t upward, double resolution,
               double factor) {
    if (!value) return;
    // Steps in display units and does no clamping: an inch value of 254000 with small step 0.01,
    // count 3 and factor 1 becomes 1.03 inches, 261620.
    double v = UnitFromInternal(type, resolution, *value);
    v += UnitStepSize(type, stepIndex, upward) * count * factor;
    *value = UnitToInternal(type, resolution, v);
}

// ---- dialog routines ----

namespace {

// Each list of unit types ends with -1.
const int32_t kList1[] = {1, 2, 3, 4, 12, 13, -1};
const int32_t kList2[] = {1, 2, 3, 4, 5, 6, 12, 13, -1};
const int32_t kList4[] = {22, -1};
const int32_t kList8[] = {1, 2, 3, 4, 12, 13, 7, 16, 8, 5, 9, 10, -1};

// The plural flag wins over the singular one; with neither, names are abbreviations.
int32_t NameForm(uint32_t flags) {
    return (flags & kUnitCtlPlural) ? kUnitNamePlural : (flags & kUnitCtlSingular) ? kUnitNameSingular : kUnitNameAbbrev;
}

}  // namespace

const int32_t* UnitListForFlags(uint32_t flags) {
    // The lowest set bit decides, so flags 3 give the first list.
    if (flags & 1) return kList1;
    if (flags & 2) return kList2;
    if (flags & 4) return kList4;
    if (flags & 8) return kList8;
    return nullptr;
}

void UnitFillControl(HWND dialog, int id, const int32_t* list, uint32_t flags) {
    if (!list) return;
    HWND control = GetDlgItem(dialog, id);
    if (!control) return;
    const int32_t form = NameForm(flags);
    // Combo and list boxes are emptied and refilled in list order; any other control just shows
    // the first unit's name.
    if (flags & (kUnitCtlCombo | kUnitCtlList)) {
        const bool combo = (flags & kUnitCtlCombo) != 0;
        SendMessageA(control, combo ? CB_RESETCONTENT : LB_RESETCONTENT, 0, 0);
        for (const int32_t* t = list; *t != -1; ++t) {
            SendMessageA(control, combo ? CB_ADDSTRING : LB_ADDSTRING, 0,
                         reinterpret_cast<LPARAM>(UnitName(*t, form)));
        }
    } else if (flags & kUnitCtlOther) {
        SetWindowTextA(control, UnitName(list[0], form));
    }
}

int32_t UnitGetSelected(HWND dialog, int id, const int32_t* list, uint32_t flags) {
    if (!list) return 0;
    if (flags & (kUnitCtlCombo | kUnitCtlList)) {
        const bool combo = (flags & kUnitCtlCombo) != 0;
        // CB_ERR or LB_ERR (-1), or an index past the end, falls back to the first unit below.
        LRESULT selection = SendDlgItemMessageA(dialog, id, combo ? CB_GETCURSEL : LB_GETCURSEL, 0, 0);
        LRESULT count = 0;
        while (list[count] != -1) ++count;
        // Without a selection the list's first unit stands.
        if (selection >= 0 && selection < count) return list[selection];
    }
    return list[0];
}

void UnitSelect(HWND dialog, int id, uint32_t flags, UnitType type) {
    if (!(flags & (kUnitCtlCombo | kUnitCtlList))) return;
    char name[kUnitNameSize];
    snprintf(name, sizeof name, "%s", UnitName(type, NameForm(flags)));
    // Searching from -1 covers the whole list and selects the first item that begins with the
    // name, ignoring case.
    const bool combo = (flags & kUnitCtlCombo) != 0;
    SendDlgItemMessageA(dialog, id, combo ? CB_SELECTSTRING : LB_SELECTSTRING, static_cast<WPARAM>(-1),
                        reinterpret_cast<LPARAM>(name));
}
