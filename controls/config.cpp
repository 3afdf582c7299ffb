/*
 * Finds the suite's configuration and answers questions from it. ConfigLocate reads a subkey from
 * the marker file beside the host program and takes the configuration folder from that registry
 * key under HKEY_LOCAL_MACHINE. It accepts the folder only when the application ini exists there,
 * and success sets g_located; until then each getter's EnsureLocated tries again and warns again.
 * The folder getters and the switches cache what they read, and ConfigClose clears all of it.
 * Paths read from an ini are made absolute against that ini's folder, and paths written are made
 * relative to it.
 */
#include "controls/config.h"

#include <windows.h>

#include <stdio.h>
#include <string.h>

#include <initializer_list>

#include "controls/ioutils.h"
#include "controls/loadstr.h"
#include "controls/msgbox.h"

namespace {

// One folder entry of the ini's Config section. key names the entry, and text holds the value with
// a trailing backslash added when it is not empty. length is -1 until the entry has been read, and
// 0 when the entry is missing or cannot be resolved.
struct DirCache {
    const char* key;
    char text[kPathMax];
    int32_t length;
};

// A switch's answer, kept after its first read; read is 1 once value holds it.
struct FlagCache {
    int32_t read;
    int32_t value;
};

// 1 once a configuration folder with its application ini has been found; only ConfigClose sets it
// back to 0.
int32_t g_located = 0;
char g_folder[kPathMax];
char g_iniPath[kPathMax];
// The registry key path (root plus subkey) of the last locate attempt. It is kept even when that
// attempt fails, so the warnings can name it.
char g_suiteKey[kPathMax];
DirCache g_programsDir = {"ProgramsDir", "", -1};
DirCache g_dataDir = {"DataDir", "", -1};
DirCache g_customDir = {"CustomDir", "", -1};
DirCache g_hostDir = {"VistrelDir", "", -1};
FlagCache g_bigPalette = {0, 0};
FlagCache g_3dLook = {0, 0};

// Test seams; null selects the system functions below.
ProgramFolderFn g_programFolder = nullptr;
ColorCountFn g_colorCount = nullptr;

size_t SystemProgramFolder(char* buffer, size_t capacity) {
    char path[kPathMax];
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    // A result equal to the buffer size means the name was cut short, so that also counts as
    // failure.
    if (n == 0 || n >= sizeof path) return 0;
    char folder[kPathMax];
    PathSplit(path, folder, nullptr);
    size_t len = strlen(folder);
    if (len >= capacity) return 0;
    memcpy(buffer, folder, len + 1);
    return len;
}

int SystemColorCount() {
    HDC dc = GetDC(nullptr);
    if (!dc) return 0;
    int bits = GetDeviceCaps(dc, BITSPIXEL) * GetDeviceCaps(dc, PLANES);
    int count;
    // Palette devices under 15 bits report their palette size, and deeper screens are capped at
    // 2^24 colours. Any other screen gives 2^bits, so a 16-bit screen gives 65536.
    if (bits < 15 && (GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE)) {
        count = GetDeviceCaps(dc, SIZEPALETTE);
    } else if (bits > 24) {
        count = 16777216;
    } else {
        count = 1 << bits;
    }
    ReleaseDC(nullptr, dc);
    return count;
}

bool FileExists(const char* path) {
    DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool EndsInSeparator(const char* text) {
    size_t len = strlen(text);
    if (!len) return false;
    // CharPrevA steps back over a whole character, so the trail byte of a double-byte character is
    // never taken for a separator.
    char last = *CharPrevA(text, text + len);
    return last == '\\' || last == '/';
}

bool HasDrive(const char* p) {
    return p[0] && p[1] == ':';
}

// Shows one of the two configuration warnings: task-modal, warning icon, no owner.
void Warn(const char* text) {
    char caption[30];
    LoadTextInto(kIdsConfigCaption, caption, sizeof caption);
    ControlsMessageBox(nullptr, text, caption, MB_OK | MB_ICONEXCLAMATION | MB_TASKMODAL);
}

void WarnNoKey() {
    char format[kTextLoadMax], text[2 * kPathMax + kTextLoadMax];
    LoadTextInto(kIdsConfigNoKey, format, sizeof format);
    snprintf(text, sizeof text, format, g_suiteKey, QCONFIG_VALUE);
    Warn(text);
}

void WarnNoIni(const char* iniPath) {
    char format[kTextLoadMax], text[3 * kPathMax + kTextLoadMax];
    LoadTextInto(kIdsConfigNoIni, format, sizeof format);
    snprintf(text, sizeof text, format, iniPath, g_suiteKey, QCONFIG_VALUE);
    Warn(text);
}

void EnsureLocated() {
    if (!g_located) ConfigLocate(1);
}

// The ini file's folder with its trailing backslash.
void IniFolder(const char* iniPath, char* folder) {
    PathSplit(iniPath, folder, nullptr);
    PathAppendBackslash(folder, kPathMax);
}

// Makes a value read from an ini file absolute against the ini's folder. Values with a drive and
// network paths stay as they are; a rooted value takes the folder's drive; any other relative
// value is joined to the folder with its "." and ".." components resolved.
bool ResolveIniValue(const char* folder, const char* value, char* out) {
    // These values are kept as they are: an empty value, one with a drive, one starting with two
    // separators, or any value when the folder has no drive letter to lend.
    if (!value[0] || HasDrive(value) || !HasDrive(folder) ||
        ((value[0] == '\\' || value[0] == '/') && (value[1] == '\\' || value[1] == '/'))) {
        if (strlen(value) >= kPathMax) return false;
        strcpy(out, value);
        return true;
    }
    // A rooted value takes the folder's drive: folder "C:\Suite\" with value "\Data" gives
    // "C:\Data".
    if (value[0] == '\\' || value[0] == '/') {
        if (strlen(value) + 2 >= kPathMax) return false;
        out[0] = folder[0];
        out[1] = ':';
        strcpy(out + 2, value);
        return true;
    }
    if (PathMakeAbsolute(folder, value, out)) return true;
    // No dot component to resolve (or more ".." than folders): still relative to the folder.
    if (strlen(folder) + strlen(value) >= kPathMax) return false;
    strcpy(out, folder);
    strcat(out, value);
    // The joined text is lowercased in place, so "Pal\X.cpl" under "C:\Suite\" becomes
    // "c:\suite\pal\x.cpl".
    CharLowerA(out);
    return true;
}

// Copies one folder value to buffer, reading and caching it on first use, and returns the number
// of characters copied.
int ConfigGetDir(char* buffer, int capacity, DirCache& cache) {
    EnsureLocated();
    DirCache scratch = {cache.key, "", -1};
    // The caches fill once the configuration is found; before that every call reads again.
    DirCache& c = g_located ? cache : scratch;
    // A missing entry is cached with length 0 as well, so it is not read again until ConfigClose.
    if (c.length == -1) {
        int n = IniReadPath("Config", c.key, g_folder, c.text, kPathMax, g_iniPath);
        if (n > 0) {
            // The backslash is added after the read, so the length is counted again from the text.
            PathAppendBackslash(c.text, kPathMax);
            n = static_cast<int>(strlen(c.text));
        } else {
            c.text[0] = '\0';
        }
        c.length = n;
    }
    if (!buffer || capacity <= 0) return 0;
    // The copy is cut to fit. With capacity 5 and a 9-character folder, 4 characters and the
    // terminator are copied and 4 is returned. A null buffer still fills the cache.
    int count = capacity - 1 < c.length ? capacity - 1 : c.length;
    memcpy(buffer, c.text, count);
    buffer[count] = '\0';
    return count;
}

int ReadSwitch(const char* section, const char* key, int defaultValue) {
    // Any nonzero integer counts as on, so an entry of "2" reads as 1.
    return GetPrivateProfileIntA(section, key, defaultValue, g_iniPath) != 0 ? 1 : 0;
}

}  // namespace

void ConfigSetProgramFolderSource(ProgramFolderFn fn) {
    g_programFolder = fn;
}

void ConfigSetColorCountSource(ColorCountFn fn) {
    g_colorCount = fn;
}

size_t BoxIdParseSubkey(const char* bytes, size_t count, char* out) {
    // Bytes past kPathMax are ignored, and the subkey keeps at most kPathMax-1 characters.
    if (count > kPathMax) count = kPathMax;
    size_t len = 0;
    // The subkey ends at the first NUL, CR, LF or space: "Abc\2 x" gives "Abc\2", with length 5.
    while (len < count && len < kPathMax - 1 && bytes[len] && bytes[len] != '\r' && bytes[len] != '\n' &&
           bytes[len] != ' ') {
        ++len;
    }
    // An empty first line, or no bytes at all, selects the built-in default subkey.
    if (len == 0) {
        strcpy(out, QCONFIG_DEFAULT_SUBKEY);
        return strlen(out);
    }
    memcpy(out, bytes, len);
    out[len] = '\0';
    return len;
}

int BoxIdReadConfigDir(char* folderOut, char* keyOut) {
    folderOut[0] = '\0';

    // The marker is read from the host program's folder only: the current folder belongs to
    // whoever started the program and must not choose the configuration.
    char bytes[kPathMax];
    DWORD count = 0;
    char markerPath[kPathMax];
    size_t folderLen = (g_programFolder ? g_programFolder : SystemProgramFolder)(markerPath, sizeof markerPath);
    // The marker name and its terminator must fit after the folder; otherwise no file is read and
    // the default subkey applies.
    if (folderLen && folderLen + sizeof QCONFIG_MARKER <= sizeof markerPath) {
        strcpy(markerPath + folderLen, QCONFIG_MARKER);
        HANDLE file = CreateFileA(markerPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            // A failed read counts as zero bytes, which falls back to the default subkey.
            if (!ReadFile(file, bytes, sizeof bytes, &count, nullptr)) count = 0;
            CloseHandle(file);
        }
    }
    char subkey[kPathMax];
    BoxIdParseSubkey(bytes, count, subkey);

    // keyOut is written before the registry is touched, so callers have the key path even when
    // opening it fails.
    int keyLen = snprintf(keyOut, kPathMax, "%s\\%s", QCONFIG_ROOT_KEY, subkey);
    if (keyLen < 0 || keyLen >= kPathMax) return 0;

    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyOut, 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
    char value[kPathMax + 1];
    // size limits the read to kPathMax bytes, which leaves value's extra byte for the terminator
    // written below.
    DWORD type = 0, size = kPathMax;
    LONG status = RegQueryValueExA(key, QCONFIG_VALUE, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(key);
    // Only a string that leaves room for the trailing backslash counts as a folder.
    if (status != ERROR_SUCCESS || type != REG_SZ) return 0;
    value[size < DWORD(kPathMax) ? size : DWORD(kPathMax)] = '\0';
    size_t len = strlen(value);
    if (len + (EndsInSeparator(value) ? 0 : 1) > size_t(kPathMax) - 1) return 0;
    strcpy(folderOut, value);
    // The folder may still lack its trailing backslash; ConfigLocate adds it.
    return 1;
}

int ConfigLocate(int32_t warn) {
    // Once the configuration is located, later calls return at once and show no warning.
    if (g_located) return 1;

    char folder[kPathMax];
    // On failure g_suiteKey already holds the key that was tried, and WarnNoKey names it.
    if (!BoxIdReadConfigDir(folder, g_suiteKey)) {
        if (warn) WarnNoKey();
        return 0;
    }
    PathAppendBackslash(folder, kPathMax);
    strcpy(g_folder, folder);
    int n = snprintf(g_iniPath, sizeof g_iniPath, "%s%s", g_folder, QCONFIG_APP_INI);
    // The path must have fit in g_iniPath and must name an existing file rather than a folder.
    bool exists = n > 0 && n < kPathMax && FileExists(g_iniPath);
    if (!exists) {
        if (warn) {
            char wanted[2 * kPathMax];
            // The warning builds the wanted path again in a larger buffer, so it names the full
            // path even when g_iniPath could not hold it.
            snprintf(wanted, sizeof wanted, "%s%s", g_folder, QCONFIG_APP_INI);
            WarnNoIni(wanted);
        }
        // The folder is forgotten. g_iniPath keeps the rejected path unless that path was cut
        // short.
        g_folder[0] = '\0';
        if (n >= kPathMax) g_iniPath[0] = '\0';
        return 0;
    }
    g_located = 1;
    return 1;
}

int ConfigOpen() {
    return ConfigLocate(1);
}

// After this, every getter locates the configuration again on its next call.
void ConfigClose() {
    g_located = 0;
    g_folder[0] = g_iniPath[0] = g_suiteKey[0] = '\0';
    for (DirCache* c : {&g_programsDir, &g_dataDir, &g_customDir, &g_hostDir}) {
        c->text[0] = '\0';
        c->length = -1;
    }
    g_bigPalette = {0, 0};
    g_3dLook = {0, 0};
}

int ConfigGetIniPath(char* buffer, int capacity) {
    EnsureLocated();
    if (!buffer || capacity <= 0) return 0;
    // Before a successful locate, this copies whatever path the last attempt left, which may be
    // empty. Like ConfigGetDir, it cuts the copy to fit.
    int len = static_cast<int>(strlen(g_iniPath));
    int count = capacity - 1 < len ? capacity - 1 : len;
    memcpy(buffer, g_iniPath, count);
    buffer[count] = '\0';
    return count;
}

int ConfigGetProgramsDir(char* buffer, int capacity) {
    return ConfigGetDir(buffer, capacity, g_programsDir);
}

int ConfigGetDataDir(char* buffer, int capacity) {
    return ConfigGetDir(buffer, capacity, g_dataDir);
}

int ConfigGetCustomDir(char* buffer, int capacity) {
    return ConfigGetDir(buffer, capacity, g_customDir);
}

int ConfigGetHostDir(char* buffer, int capacity) {
    return ConfigGetDir(buffer, capacity, g_hostDir);
}

int ConfigBigPalette() {
    EnsureLocated();
    // With no configuration located, the answer is 0 and the switch is not marked as read, so it
    // is read once the configuration is found.
    if (!g_bigPalette.read) {
        if (!g_located) return 0;
        g_bigPalette = {1, ReadSwitch("Config", "BigPalette", 0)};
    }
    return g_bigPalette.value;
}

int Config3DLook() {
    if (!g_3dLook.read) {
        // The configuration is located without a warning. With no configuration the look defaults
        // to on, and that answer is cached too, unlike ConfigBigPalette.
        int value = ConfigLocate(0) ? ReadSwitch("Debug", "3DLook", 1) : 1;
        // Screens with fewer than 16 colours get the flat look whatever the ini says.
        if (DisplayColorCount() < 16) value = 0;
        g_3dLook = {1, value};
    }
    return g_3dLook.value;
}

int ConfigCpuStretch() {
    EnsureLocated();
    // Not cached: each call reads the ini again, and with no configuration located the answer is
    // 1.
    return g_located ? ReadSwitch("Config", "CPUForBitmapDisplayStretch", 1) : 1;
}

int ConfigCpuShrink() {
    EnsureLocated();
    return g_located ? ReadSwitch("Config", "CPUForBitmapDisplayShrink", 1) : 1;
}

int ConfigGetUserPalette(char* buffer, int capacity, const char* iniPath) {
    char fallback[kPathMax + 16];
    // The default is the custom folder followed by the palette file name. With no custom folder n
    // is 0, and the bare name is later resolved against iniPath's folder.
    int n = ConfigGetCustomDir(fallback, kPathMax);
    strcpy(fallback + n, "velloran.cpl");
    // The value is read from the caller's ini, not from the located one.
    return IniReadPath("Configuration", "UserPalette", fallback, buffer, capacity, iniPath);
}

int ConfigSetUserPalette(const char* path, const char* iniPath) {
    EnsureLocated();
    return IniWritePath("Configuration", "UserPalette", path, iniPath);
}

int ConfigGetPaintArea(char* buffer, int capacity, const char* iniPath) {
    EnsureLocated();
    // Returns the raw ini text without resolving it, unlike the folder and palette reads;
    // GetPrivateProfileStringA cuts it to capacity.
    if (!buffer || capacity <= 0) return 0;
    return static_cast<int>(
        GetPrivateProfileStringA("Configuration", "PaintArea", "pntarea.bmp", buffer, capacity, iniPath));
}

int ConfigGetRollupPaintArea(char* buffer, int capacity, const char* iniPath) {
    EnsureLocated();
    if (!buffer || capacity <= 0) return 0;
    return static_cast<int>(GetPrivateProfileStringA("Configuration", "RollupPaintArea", "pnt_roll.bmp", buffer,
                                                     capacity, iniPath));
}

int ConfigSetPaintArea(const char* value, const char* iniPath) {
    EnsureLocated();
    return WritePrivateProfileStringA("Configuration", "PaintArea", value, iniPath) ? 1 : 0;
}

int IniReadPath(const char* section, const char* key, const char* defaultText, char* buffer, int capacity,
                const char* iniPath) {
    if (!buffer || capacity <= 0) return 0;
    char folder[kPathMax];
    // The value, or the default when iniPath is null or empty, is resolved against the ini's
    // folder.
    IniFolder(iniPath ? iniPath : "", folder);
    char value[kPathMax];
    value[0] = '\0';
    if (iniPath && iniPath[0]) {
        GetPrivateProfileStringA(section, key, defaultText ? defaultText : "", value, sizeof value, iniPath);
    } else if (defaultText) {
        snprintf(value, sizeof value, "%s", defaultText);
    }
    char absolute[kPathMax];
    if (!ResolveIniValue(folder, value, absolute)) return 0;
    int len = static_cast<int>(strlen(absolute));
    // A result that does not fit returns 0 and leaves buffer alone, rather than being cut short as
    // in the folder getters.
    if (len >= capacity) return 0;
    memcpy(buffer, absolute, len + 1);
    return len;
}

int IniWritePath(const char* section, const char* key, const char* path, const char* iniPath) {
    // Without an ini path nothing is written, and 0 is returned.
    if (!iniPath || !iniPath[0]) return 0;
    char folder[kPathMax];
    IniFolder(iniPath, folder);
    char stored[kPathMax];
    // The path is stored relative to the ini's folder, and IniReadPath later resolves it against
    // that same folder.
    PathMakeRelative(folder, path ? path : "", stored, 1);
    return WritePrivateProfileStringA(section, key, stored, iniPath) ? 1 : 0;
}

int DisplayColorCount() {
    // A seam that has been set replaces the system count everywhere, including Config3DLook's
    // colour check.
    return (g_colorCount ? g_colorCount : SystemColorCount)();
}
