/*
 * Reads and writes Pigmora's parameter block against a Windows INI style file whose path is built
 * once and cached. A style is a section named by [PresetList] Current: loading sets defaults and
 * then fills the block from that section's keys. Saving writes Current and, for a writeable style,
 * each of its keys back. The dialog's combo box mirrors the numbered StyleN keys of [PresetList],
 * and selecting in it rewrites Current and reloads. Brush values that are bare file names are
 * placed in the brush folder, which falls back to the style file's own folder.
 */
#include "filters/pigparams.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "controls/config.h"
#include "controls/loadstr.h"
#include "filters/driver.h"
#include "filters/pigmora.h"

namespace {

// Sections and keys of the style file.
const char kPresetList[] = "PresetList";
const char kCurrent[] = "Current";
const char kNumStyles[] = "NumStyles";
const char kBrushes[] = "Brushes";
const char kDir[] = "Dir";
const char kBrushName[] = "BrushName";
const char kBrushParms[] = "BrushParms";
const char kColorBrush[] = "ColorBrush";
const char kColorBackground[] = "ColorBackground";
const char kColorParms[] = "ColorParms";
const char kSizeParms[] = "SizeParms";
const char kAngleParms[] = "AngleParms";
const char kTransParms[] = "TransParms";
const char kWriteable[] = "Writeable";
const char kXDistVal[] = "XDistVal";
const char kYDistVal[] = "YDistVal";

constexpr int kCurrentRead = 180;    // Current and BrushName: at most 179 characters
constexpr int kListNameSize = 80;    // names of the style list
constexpr int kMaxListedStyles = 4096;  // a larger NumStyles is taken as this many

// The cached style-file path; an empty string means PigmoraIniPath builds it again on its next
// call.
char g_iniPath[MAX_PATH];

// Every read and write goes through PigmoraIniPath, so the first of them builds the path; a
// missing key yields fallback, and any value is cut to size - 1 characters.
void ReadText(const char* section, const char* key, const char* fallback, char* out, int size) {
    GetPrivateProfileStringA(section, key, fallback, out, DWORD(size), PigmoraIniPath());
}

// True when the profile API reported success; the list code ignores the result and carries on
// after a failed write.
bool WriteText(const char* section, const char* key, const char* value) {
    return WritePrivateProfileStringA(section, key, value, PigmoraIniPath()) != 0;
}

// The values of a pattern "%d,%d,..." of `count` numbers: each value is an optional sign and
// digits after blanks, the values separated by exactly one comma; the scan stops at the first
// mismatch, leaving the later fields as they were. Values beyond 32 bits are held to its range.
void ScanInts(const char* text, int32_t* const* fields, int count) {
    // For "3, -7,x" with three fields, 3 is stored, the comma and blank are passed, -7 is stored,
    // then x is no digit, so the third field keeps its value; "1 ,2" stops after 1 because no
    // blank may come before a comma.
    const char* p = text;
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            if (*p != ',') return;
            ++p;
        }
        while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f') ++p;
        bool negative = false;
        if (*p == '-' || *p == '+') negative = *p++ == '-';
        if (*p < '0' || *p > '9') return;
        long long v = 0;
        while (*p >= '0' && *p <= '9') {
            // Digits stop accumulating once v exceeds 2^32, so a long run of digits cannot
            // overflow; "99999999999" ends above INT32_MAX and is stored as INT32_MAX.
            if (v <= 1LL << 32) v = v * 10 + (*p - '0');
            ++p;
        }
        if (negative) v = -v;
        *fields[i] = int32_t(v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : v);
    }
}

// A missing key scans fallback instead, so the fallback's numbers land in the fields; an empty
// fallback stops the scan at once and leaves every field untouched.
void ReadInts(const char* section, const char* key, const char* fallback, int32_t* const* fields, int count) {
    char text[kCurrentRead];
    ReadText(section, key, fallback, text, sizeof text);
    ScanInts(text, fields, count);
}

// A decimal value; an empty or unreadable value leaves the field as it was.
void ReadReal(const char* section, const char* key, double* field) {
    char text[64];
    ReadText(section, key, "", text, sizeof text);
    char* end = nullptr;
    double v = strtod(text, &end);
    // "abc" leaves end at text and "inf" fails isfinite, so both keep the field as it was; "0.25x"
    // stores 0.25.
    if (end != text && isfinite(v)) *field = v;
}

// A value with neither a drive nor a folder part is a file in the brush folder.
bool IsBareName(const char* value) { return !strchr(value, ':') && !strchr(value, '\\') && !strchr(value, '/'); }

// Joins folder and value with one backslash, e.g. C:\brushes and oil.bmp give C:\brushes\oil.bmp;
// an empty value yields the folder with a trailing backslash, and snprintf cuts the result to
// size.
void InBrushFolder(const char* value, char* out, size_t size) {
    char folder[256] = "";
    PigmoraBrushFolder(folder);
    snprintf(out, size, "%s\\%s", folder, value);
}

// Only these fields get defaults; the keys read afterwards supply the rest, either from the file
// or from their fallback texts.
void SetDefaults(PigmoraParams* p) {
    p->layering = kLayerRandom;
    const ColorSpec black = {COLOR_MODEL_RGB255, COLOR_SOURCE_USER, 0, {0, 0, 0, 0}};
    p->brushColour = black;
    p->backgroundColour = black;
    p->sizeType = p->angleType = p->transparencyType = kVaryNone;
    p->brushPath[0] = '\0';
    p->centreX = p->centreY = 0.5;
    p->writeable = 1;
    p->modified = 0;
}

void ReadColour(const char* section, const char* key, ColorSpec* colour) {
    char text[kCurrentRead];
    ReadText(section, key, "", text, sizeof text);
    // An unreadable or missing colour text keeps the black default set before.
    if (ColorTextReadable(text)) ColorFromText(colour, text);
}

}  // namespace

// Built on first use from the host folder and the style-file name resource; later calls return the
// cached text until PigmoraIniPathReset clears it, so a changed host folder is seen only after a
// reset.
const char* PigmoraIniPath() {
    if (!g_iniPath[0]) {
        char host[MAX_PATH] = "", name[64] = "";
        ConfigGetHostDir(host, sizeof host);
        LoadTextInto(kIdsStyleFile, name, sizeof name);
        snprintf(g_iniPath, sizeof g_iniPath, "%s%s", host, name);
    }
    return g_iniPath;
}

void PigmoraIniPathReset() { g_iniPath[0] = '\0'; }

void PigmoraBrushFolder(char* out) {
    char folder[256];
    // n is the length IniReadPath reports; zero, as for a missing or empty Dir, selects the style
    // file's folder below.
    int n = IniReadPath(kBrushes, kDir, "", folder, sizeof folder, PigmoraIniPath());
    if (n == 0) {
        // No folder named: the style file's own folder.
        const char* ini = PigmoraIniPath();
        const char* slash = strrchr(ini, '\\');
        // For C:\host\pigmora.ini n is 7, so folder becomes C:\host; a path with no backslash
        // gives an empty folder.
        n = slash ? int(slash - ini) : 0;
        // A folder too long for the buffer returns with out unchanged.
        if (n >= int(sizeof folder)) return;
        memcpy(folder, ini, size_t(n));
        folder[n] = '\0';
    }
    while (n > 0 && (folder[n - 1] == '\\' || folder[n - 1] == '/')) folder[--n] = '\0';
    // Copies the n characters and the terminator, so out must hold 256 bytes.
    memcpy(out, folder, size_t(n) + 1);
}

int PigmoraBrushButtonPath(int32_t buttonId, char* out) {
    char key[16], value[512];
    // Button ids map to keys by subtracting 356: 357 reads Brush1 and 363 reads Brush7.
    snprintf(key, sizeof key, "Brush%d", int(buttonId - 356));
    ReadText(kBrushes, key, "", value, sizeof value);
    // An empty value still goes through InBrushFolder, so out names the folder itself; a value
    // with a drive or folder part is taken as given, cut to kBrushPathSize.
    if (!value[0] || IsBareName(value)) InBrushFolder(value, out, kBrushPathSize);
    else snprintf(out, kBrushPathSize, "%s", value);
    return 1;
}

int PigmoraStyleLoad(PigmoraParams* p) {
    SetDefaults(p);
    char name[kCurrentRead];
    // Up to 179 characters are read so that an overlong name is seen as overlong rather than cut
    // down to fit styleName.
    ReadText(kPresetList, kCurrent, "", name, sizeof name);
    // A name that does not fit the block names no style the module can keep.
    if (!name[0] || strlen(name) >= sizeof p->styleName) {
        p->styleName[0] = '\0';
        return 0;
    }
    // The length was checked to be below sizeof styleName, so the copy with its terminator fits.
    memcpy(p->styleName, name, strlen(name) + 1);
    const char* section = p->styleName;

    char brush[kCurrentRead];
    ReadText(section, kBrushName, "", brush, sizeof brush);
    // A missing BrushName leaves brushPath empty from the defaults.
    if (brush[0]) {
        if (IsBareName(brush)) InBrushFolder(brush, p->brushPath, sizeof p->brushPath);
        else snprintf(p->brushPath, sizeof p->brushPath, "%s", brush);
    }
    ReadColour(section, kColorBrush, &p->brushColour);
    ReadColour(section, kColorBackground, &p->backgroundColour);

    int32_t* const writeable[] = {&p->writeable};
    // A missing Writeable reads as 0, so a section without that key is a fixed style, and saving
    // it writes no keys.
    ReadInts(section, kWriteable, "0", writeable, 1);
    int32_t* const brushParms[] = {&p->layering, &p->density, &p->seed, &p->horizontalVariation, &p->verticalVariation};
    // With BrushParms missing, the fallback sets layering 0, density 0 and seed 1, replacing the
    // kLayerRandom default; a malformed value stops at its first bad field, and later fields keep
    // what they held.
    ReadInts(section, kBrushParms, "0,0,1,0,0", brushParms, 5);
    int32_t* const colorParms[] = {&p->solidBrushColour, &p->solidBackground, &p->hueVariation,
                                   &p->saturationVariation, &p->brightnessVariation};
    ReadInts(section, kColorParms, "0,0,0,0,0", colorParms, 5);
    int32_t* const sizeParms[] = {&p->sizeType, &p->sizeFirst, &p->sizeSecond, &p->sizeVariation};
    // Only four numbers are scanned for each of these keys; any further numbers in the value are
    // ignored.
    ReadInts(section, kSizeParms, "0,0,0,0,0,0", sizeParms, 4);
    int32_t* const angleParms[] = {&p->angleType, &p->angleFirst, &p->angleSecond, &p->angleVariation};
    ReadInts(section, kAngleParms, "0,0,0,0,0,0", angleParms, 4);
    int32_t* const transParms[] = {&p->transparencyType, &p->transparencyFirst, &p->transparencySecond,
                                   &p->transparencyVariation};
    ReadInts(section, kTransParms, "0,0,0,0,0,0", transParms, 4);
    // The centres keep 0.5 unless their keys hold a finite number.
    ReadReal(section, kXDistVal, &p->centreX);
    ReadReal(section, kYDistVal, &p->centreY);
    // Returns 1 once a name was found, whether or not its section exists; PigmoraStyleUsable is
    // the check for that.
    return 1;
}

bool PigmoraStyleUsable(char* message, size_t size) {
    char name[kCurrentRead], format[256];
    ReadText(kPresetList, kCurrent, "", name, sizeof name);
    uint32_t problem = 0;
    // An empty Current and, as in PigmoraStyleLoad, a name of kStyleNameSize characters or more
    // are the first two problems checked.
    if (!name[0]) {
        problem = kIdsNoCurrentStyle;
    } else if (strlen(name) >= size_t(kStyleNameSize)) {
        problem = kIdsStyleNameTooLong;
    } else {
        // A section of no keys holds no style: every value would be a missing key's.
        char keys[8];
        // With a null key the profile API lists the section's key names; a return of 0 means
        // nothing was copied, so the section is absent or empty, and eight bytes are enough
        // because only zero against non-zero matters.
        if (GetPrivateProfileStringA(name, nullptr, "", keys, sizeof keys, PigmoraIniPath()) == 0)
            problem = kIdsNoSuchStyle;
    }
    if (!problem) return true;
    LoadTextInto(problem, format, sizeof format);
    // The no-such-style text takes the style name and the file path; the other texts take only the
    // path.
    if (problem == kIdsNoSuchStyle) FormatText(message, size, format, name, PigmoraIniPath());
    else FormatText(message, size, format, PigmoraIniPath());
    return false;
}

int PigmoraStyleSave(PigmoraParams* p) {
    char name[kStyleNameSize];
    // The copy forces a terminator, so a styleName filled to its end still yields a bounded name.
    memcpy(name, p->styleName, sizeof name);
    name[sizeof name - 1] = '\0';
    if (!name[0]) return 0;  // a style needs a name to be stored under
    // Current is written before the writeable check, so saving a fixed style still makes it the
    // current one.
    if (!WriteText(kPresetList, kCurrent, name)) return 0;
    // Any value other than 1 writes no keys; the first failed write returns 0 at once, leaving the
    // keys already written in the file and modified still set.
    if (p->writeable == 1) {
        char text[kBrushPathSize + 32];
        auto put = [&](const char* key, const char* value) { return WriteText(name, key, value); };
        auto colour = [&](const char* key, const ColorSpec& c) {
            ColorSpec copy = c;
            ColorToText(&copy, text, sizeof text);
            return put(key, text);
        };
        char brush[kBrushPathSize];
        memcpy(brush, p->brushPath, sizeof brush);
        brush[sizeof brush - 1] = '\0';
        if (!put(kBrushName, brush) || !colour(kColorBrush, p->brushColour) ||
            !colour(kColorBackground, p->backgroundColour))
            return 0;
        // %1d is at least one digit wide, so it formats like %d.
        snprintf(text, sizeof text, "%1d", int(p->writeable));
        if (!put(kWriteable, text)) return 0;
        snprintf(text, sizeof text, "%1d,%1d,%1d,%1d,%1d", int(p->layering), int(p->density), int(p->seed),
                 int(p->horizontalVariation), int(p->verticalVariation));
        if (!put(kBrushParms, text)) return 0;
        snprintf(text, sizeof text, "%1d,%1d,%1d,%1d,%1d", int(p->solidBrushColour), int(p->solidBackground),
                 int(p->hueVariation), int(p->saturationVariation), int(p->brightnessVariation));
        if (!put(kColorParms, text)) return 0;
        const int32_t* lists[3][4] = {
            {&p->sizeType, &p->sizeFirst, &p->sizeSecond, &p->sizeVariation},
            {&p->angleType, &p->angleFirst, &p->angleSecond, &p->angleVariation},
            {&p->transparencyType, &p->transparencyFirst, &p->transparencySecond, &p->transparencyVariation}};
        const char* keys[3] = {kSizeParms, kAngleParms, kTransParms};
        for (int i = 0; i < 3; ++i) {
            snprintf(text, sizeof text, "%1d,%1d,%1d,%1d", int(*lists[i][0]), int(*lists[i][1]), int(*lists[i][2]),
                     int(*lists[i][3]));
            if (!put(keys[i], text)) return 0;
        }
        // Two decimals: a centre of 0.333 is saved as 0.33 and reloads as 0.33.
        snprintf(text, sizeof text, "%.2f", p->centreX);
        if (!put(kXDistVal, text)) return 0;
        snprintf(text, sizeof text, "%.2f", p->centreY);
        if (!put(kYDistVal, text)) return 0;
    }
    // modified is cleared only after each required write succeeded, which for a fixed style is
    // just Current.
    p->modified = 0;
    return 1;
}

void PigmoraStyleDelete(const char* styleName) {
    // A null key makes the profile API remove the whole section; the style's StyleN entry in
    // [PresetList] is not touched here.
    if (styleName && styleName[0]) WritePrivateProfileStringA(styleName, nullptr, nullptr, PigmoraIniPath());
}

void PigmoraStyleListLoad(HWND dialog, PigmoraParams*) {
    HWND list = GetDlgItem(dialog, kStyleListId);
    int32_t count = 0;
    int32_t* const fields[] = {&count};
    // The empty fallback means a missing NumStyles leaves count at 0 and no names are read; a
    // negative count reads none either.
    ReadInts(kPresetList, kNumStyles, "", fields, 1);
    if (count > kMaxListedStyles) count = kMaxListedStyles;
    for (int32_t i = 1; i <= count; ++i) {
        char key[24], name[kListNameSize];
        snprintf(key, sizeof key, "Style%d", int(i));
        // Names longer than 79 characters are cut to fit; empty names, or a missing combo box, add
        // nothing.
        ReadText(kPresetList, key, "", name, sizeof name);
        if (name[0] && list) SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    }
    char current[kCurrentRead];
    ReadText(kPresetList, kCurrent, "", current, sizeof current);
    if (list) {
        // Start index -1 searches the whole list; CB_FINDSTRING matches a case-insensitive prefix,
        // and when nothing matches the selection is cleared.
        LRESULT found = SendMessageA(list, CB_FINDSTRING, WPARAM(-1), reinterpret_cast<LPARAM>(current));
        SendMessageA(list, CB_SETCURSEL, found == CB_ERR ? WPARAM(-1) : WPARAM(found), 0);
    }
}

int PigmoraStyleListSave(HWND dialog, PigmoraParams*) {
    HWND list = GetDlgItem(dialog, kStyleListId);
    // A missing combo box or an error count stores NumStyles 0.
    LRESULT count = list ? SendMessageA(list, CB_GETCOUNT, 0, 0) : 0;
    if (count < 0) count = 0;
    char text[kListNameSize + 16];
    snprintf(text, sizeof text, "%1d", int(count));
    WriteText(kPresetList, kNumStyles, text);
    for (LRESULT i = 0; i < count; ++i) {
        LRESULT length = SendMessageA(list, CB_GETLBTEXTLEN, WPARAM(i), 0);
        // Entries too long for text are passed over and their StyleN key keeps its old value; keys
        // are numbered from 1 by position, and keys above the new count stay in the file but go
        // unread because NumStyles bounds the reads.
        if (length < 0 || length >= LRESULT(sizeof text)) continue;
        SendMessageA(list, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
        char key[24];
        snprintf(key, sizeof key, "Style%d", int(i + 1));
        WriteText(kPresetList, key, text);
    }
    return 1;
}

int PigmoraStyleSelect(HWND dialog, PigmoraParams* params) {
    char name[kListNameSize] = "";
    // The combo box's text is read up to 79 characters; an empty text writes an empty Current, and
    // the load then returns 0.
    GetDlgItemTextA(dialog, kStyleListId, name, sizeof name);
    WriteText(kPresetList, kCurrent, name);
    return PigmoraStyleLoad(params);
}

PigmoraParams* PigmoraParamsOf(const FilterRecord* record) {
    FilterParams* p = GetFilterParams(record);
    // The kind tag tells Pigmora's block apart from other blocks that share the FilterParams head.
    return p && p->kind == kParamPigmora ? reinterpret_cast<PigmoraParams*>(p) : nullptr;
}

int PigmoraParamsCreate(FilterRecord* record, CallRecord* call, int32_t type) {
    ParamHandle* handle = ParamHandleAlloc(sizeof(PigmoraParams));
    // The handle is stored even when null, so a failed allocation leaves the record with no
    // parameters.
    record->parameters = reinterpret_cast<Handle>(handle);
    if (!handle) return 0;
    SetFilterType(record, call, type);
    auto* p = reinterpret_cast<PigmoraParams*>(handle->block);
    p->head.kind = kParamPigmora;
    // styleName is cleared before the load, so a load that finds no current style leaves it empty.
    p->styleName[0] = '\0';
    PigmoraParamsLoad(record);
    // Returns 1 once the block exists, whether or not the style loaded.
    return 1;
}

int PigmoraParamsLoad(FilterRecord* record) {
    PigmoraParams* p = PigmoraParamsOf(record);
    // A missing block and a style file with no usable current name both give kResultStyleFailed; 0
    // is success.
    if (!p || !PigmoraStyleLoad(p)) return kResultStyleFailed;
    return 0;
}
