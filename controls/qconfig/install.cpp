#include "controls/qconfig/install.h"

#include <windows.h>

#include <stdio.h>
#include <string.h>

#include "controls/config.h"
#include "controls/ioutils.h"

namespace {

struct Result {
    char* message;
    size_t size;
    int Fail(const char* format, const char* arg) {
        if (message && size) snprintf(message, size, format, arg);
        return 0;
    }
};

// Full path of a folder with its trailing backslash; false when it does not fit.
bool FullFolder(const char* folder, char* out) {
    char full[kPathMax];
    DWORD n = GetFullPathNameA(folder, sizeof full, full, nullptr);
    if (n == 0 || n >= sizeof full) return false;
    if (!PathAppendBackslash(full, sizeof full)) return false;
    strcpy(out, full);
    return true;
}

// Creates a folder and its parents.
bool MakeFolder(const char* folder) {
    char path[kPathMax];
    snprintf(path, sizeof path, "%s", folder);
    for (char* p = path + 3; *p; ++p) {
        if (*p != '\\' && *p != '/') continue;
        char c = *p;
        *p = '\0';
        CreateDirectoryA(path, nullptr);
        *p = c;
    }
    DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool HasKey(const char* section, const char* key, const char* ini) {
    char value[8];
    const char kAbsent[] = "\x01";
    GetPrivateProfileStringA(section, key, kAbsent, value, sizeof value, ini);
    return strcmp(value, kAbsent) != 0;
}

struct IniEdit {
    const char* section;
    const char* key;
    const char* value;
    bool isPath;
};

// Whether another handle holds the file at this moment: an open that shares nothing conflicts then.
bool HeldElsewhere(const char* path) {
    HANDLE h = CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
        return false;
    }
    const DWORD e = GetLastError();
    return e == ERROR_SHARING_VIOLATION || e == ERROR_LOCK_VIOLATION;
}

// Programs started side by side on a fresh install set the configuration up side by side, while
// others read its files: a file another handle holds cannot be replaced at that moment (under Wine
// not while any handle holds it), nor copied while one writes it. Such a step (`step` on `path`) is
// tried again while the file is held, with growing pauses, for a few seconds at most; a denial while
// nothing holds it (three in a row: a reader may take it again between the look and the step) is
// the file's own.
template <class Step>
bool WhileHeld(const char* path, Step step) {
    const ULONGLONG end = GetTickCount64() + 5000;
    int unheld = 0;
    for (DWORD pause = 1;;) {
        if (step()) return true;
        const DWORD e = GetLastError();
        if (e != ERROR_ACCESS_DENIED && e != ERROR_SHARING_VIOLATION && e != ERROR_LOCK_VIOLATION) return false;
        if (!HeldElsewhere(path)) {
            if (++unheld >= 3) return false;
            continue;
        }
        unheld = 0;
        if (GetTickCount64() >= end) return false;
        Sleep(pause + GetCurrentProcessId() % 5);
        pause = pause < 32 ? pause * 2 : 32;
    }
}

// Adds the missing keys to a copy of the ini file and renames the copy over it, so that a failed
// write leaves the old file as it was. A file that misses nothing is left as it is.
bool UpdateIni(const char* iniPath, const IniEdit* edits, size_t count) {
    const bool exists = GetFileAttributesA(iniPath) != INVALID_FILE_ATTRIBUTES;
    bool missing = !exists;
    for (size_t i = 0; !missing && i < count; ++i) missing = !HasKey(edits[i].section, edits[i].key, iniPath);
    if (!missing) return true;
    char folder[kPathMax];
    PathSplit(iniPath, folder, nullptr);
    char temp[MAX_PATH];
    if (!GetTempFileNameA(folder, "qcf", 0, temp)) return false;
    bool ok = !exists || WhileHeld(iniPath, [&] { return CopyFileA(iniPath, temp, FALSE) != 0; });
    for (size_t i = 0; ok && i < count; ++i) {
        const IniEdit& e = edits[i];
        if (HasKey(e.section, e.key, temp)) continue;
        ok = e.isPath ? IniWritePath(e.section, e.key, e.value, temp) != 0
                      : WritePrivateProfileStringA(e.section, e.key, e.value, temp) != 0;
    }
    ok = ok && (WritePrivateProfileStringA(nullptr, nullptr, nullptr, temp), true) && WhileHeld(iniPath, [&] {
             return MoveFileExA(temp, iniPath, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
         });
    if (!ok) DeleteFileA(temp);
    return ok;
}

bool SetRegistryValue(const char* key, const char* folder, REGSAM view) {
    HKEY handle;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_WRITE | view, nullptr, &handle, nullptr) !=
        ERROR_SUCCESS) {
        return false;
    }
    LONG status = RegSetValueExA(handle, QCONFIG_VALUE, 0, REG_SZ, reinterpret_cast<const BYTE*>(folder),
                                 static_cast<DWORD>(strlen(folder) + 1));
    RegCloseKey(handle);
    return status == ERROR_SUCCESS;
}

// The given folder, or <config>\<name>\, made full and created.
bool ResolveFolder(const char* given, const char* configDir, const char* name, char* out) {
    char joined[kPathMax];
    if (given) {
        snprintf(joined, sizeof joined, "%s", given);
    } else if (snprintf(joined, sizeof joined, "%s%s", configDir, name) >= kPathMax) {
        return false;
    }
    return FullFolder(joined, out) && MakeFolder(out);
}

bool IsFile(const char* path) {
    DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

int QConfigShipData(const char* shippedData, const char* dataDir, char* message, size_t messageSize) {
    Result r{message, messageSize};
    if (message && messageSize) message[0] = '\0';
    if (!shippedData || !shippedData[0]) return 1;
    char from[kPathMax], to[kPathMax];
    if (!FullFolder(shippedData, from)) return r.Fail("the folder name is too long: %s", shippedData);
    if (!dataDir || !FullFolder(dataDir, to) || !MakeFolder(to)) return r.Fail("cannot create the folder %s", dataDir ? dataDir : "");
    char pattern[kPathMax];
    if (snprintf(pattern, sizeof pattern, "%s*", from) >= kPathMax) return r.Fail("the folder name is too long: %s", from);
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA(pattern, &found);
    if (find == INVALID_HANDLE_VALUE) return 1;  // nothing shipped
    int ok = 1;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        char source[kPathMax], target[kPathMax];
        if (snprintf(source, sizeof source, "%s%s", from, found.cFileName) >= kPathMax ||
            snprintf(target, sizeof target, "%s%s", to, found.cFileName) >= kPathMax) {
            ok = r.Fail("the file name is too long: %s", found.cFileName);
            break;
        }
        if (GetFileAttributesA(target) != INVALID_FILE_ATTRIBUTES) continue;
        // A copy cut short never takes the file's name: it is made under a temporary name first.
        char temp[MAX_PATH];
        if (!GetTempFileNameA(to, "qcd", 0, temp)) {
            ok = r.Fail("cannot write in %s", to);
            break;
        }
        if (!CopyFileA(source, temp, FALSE) || !MoveFileExA(temp, target, MOVEFILE_WRITE_THROUGH)) {
            DeleteFileA(temp);
            // Another installer may have put it there in the meantime.
            if (!IsFile(target)) {
                ok = r.Fail("cannot copy %s", source);
                break;
            }
        }
    } while (FindNextFileA(find, &found));
    FindClose(find);
    return ok;
}

int QConfigInstall(const QConfigOptions& options, char* message, size_t messageSize) {
    Result r{message, messageSize};
    if (message && messageSize) message[0] = '\0';
    if (!options.configDir || !options.configDir[0]) return r.Fail("%sno configuration folder given", "");

    char configDir[kPathMax], hostDir[kPathMax], programsDir[kPathMax], dataDir[kPathMax], customDir[kPathMax];
    if (!FullFolder(options.configDir, configDir) || !MakeFolder(configDir)) {
        return r.Fail("cannot create the folder %s", options.configDir);
    }
    char appIni[kPathMax];
    if (snprintf(appIni, sizeof appIni, "%s%s", configDir, QCONFIG_APP_INI) >= kPathMax) {
        return r.Fail("the folder name is too long: %s", configDir);
    }
    if (!ResolveFolder(options.hostDir, configDir, "", hostDir) ||
        !ResolveFolder(options.programsDir, configDir, "programs", programsDir) ||
        !ResolveFolder(options.dataDir, configDir, "data", dataDir) ||
        !ResolveFolder(options.customDir, configDir, "custom", customDir)) {
        return r.Fail("cannot create the suite folders under %s", configDir);
    }

    const IniEdit appKeys[] = {
        {"Config", "ProgramsDir", programsDir, true},
        {"Config", "DataDir", dataDir, true},
        {"Config", "CustomDir", customDir, true},
        {"Config", "VistrelDir", hostDir, true},
        {"Config", "BigPalette", "0", false},
        {"Config", "CPUForBitmapDisplayStretch", "1", false},
        {"Config", "CPUForBitmapDisplayShrink", "1", false},
        {"Debug", "3DLook", "1", false},
    };
    if (!UpdateIni(appIni, appKeys, sizeof appKeys / sizeof appKeys[0])) return r.Fail("cannot write %s", appIni);
    // The shipped catalogues go where the configuration keeps its data (a folder it named before
    // stays the one in use).
    if (options.shippedData) {
        char dataInUse[kPathMax];
        if (IniReadPath("Config", "DataDir", dataDir, dataInUse, sizeof dataInUse, appIni) <= 0)
            return r.Fail("cannot read %s", appIni);
        if (!QConfigShipData(options.shippedData, dataInUse, message, messageSize)) return 0;
    }

    char hostIni[kPathMax], userPalette[kPathMax];
    if (snprintf(hostIni, sizeof hostIni, "%svistrel.ini", hostDir) >= kPathMax ||
        snprintf(userPalette, sizeof userPalette, "%svelloran.cpl", customDir) >= kPathMax) {
        return r.Fail("the folder name is too long: %s", hostDir);
    }
    const IniEdit hostKeys[] = {
        {"Configuration", "UserPalette", userPalette, true},
        {"Configuration", "PaintArea", "pntarea.bmp", false},
        {"Configuration", "RollupPaintArea", "pnt_roll.bmp", false},
    };
    if (!UpdateIni(hostIni, hostKeys, sizeof hostKeys / sizeof hostKeys[0])) return r.Fail("cannot write %s", hostIni);

    char key[kPathMax];
    const char* subkey = options.subkey && options.subkey[0] ? options.subkey : QCONFIG_DEFAULT_SUBKEY;
    if (snprintf(key, sizeof key, "%s\\%s", QCONFIG_ROOT_KEY, subkey) >= kPathMax) {
        return r.Fail("the registry subkey is too long: %s", subkey);
    }
    // The suite's modules are 32-bit; 64-bit builds read the other view.
    if (!SetRegistryValue(key, configDir, KEY_WOW64_64KEY) || !SetRegistryValue(key, configDir, KEY_WOW64_32KEY)) {
        return r.Fail("cannot write HKEY_LOCAL_MACHINE\\%s", key);
    }
    return 1;
}
