// The family's global preferences in the settings file, and the names of the settings and preset
// files the plug-ins use.
#include "CPluginAppl.h"

#include "app/VxResourceText.h"
#include "foundation/CMemPool.h"
#include "foundation/CPrefsFile.h"

#include <cstring>

// Shared record, zero-initialised, that CPluginAppl's constructor points globalPrefs at.
CPluginAppl::SGlobalPrefs CPluginAppl::gGlobalprefs = {};
char CPluginAppl::gPrefsfilename[36] = "NUX3QXPref.nux";
char CPluginAppl::gPresetfilename[40] = "NUX 3.0 Presets";
char CPluginAppl::gPresetFileType[8] = "";
char CPluginAppl::gNUXFileCreator[5] = "NUX3";

namespace {

// Compared with the read's result to tell an absent record from other failures.
const unsigned long kNoSuchItem = 17;

struct Default {
    int index;
    long value;
};
// The longs that have a default; every other long keeps its value.
const Default kDefaults[] = {{1, 1},  {2, 1},  {3, 0},  {4, 0},  {5, 1},  {7, 1},  {8, 1},
                             {9, 1},  {10, 0}, {12, 1}, {13, 1}, {14, 1}, {18, 1}, {29, 1},
                             {30, 1}, {31, 1}, {34, 1}, {35, 1}, {36, 1}};

}  // namespace

// Only the listed indices change; each other value keeps what it held, so for a record that was
// never read those stay zero.
void CPluginAppl::SetDefaultPrefs(SGlobalPrefs& prefs) {
    for (const Default& d : kDefaults) prefs.value[d.index] = d.value;
}

// Returns 1 only when a record of exactly the struct's size is read. Otherwise the defaults go
// into prefs. They are written to the file only when it is usable and holds no record. A record of
// another size gives 15, so the file is left as it is and the call returns 0.
unsigned char CPluginAppl::ReadGlobalPrefs() {
    SGlobalPrefs& prefs = globalPrefs ? *globalPrefs : gGlobalprefs;
    CPrefsFile file(reinterpret_cast<const unsigned char*>(prefsFileName ? prefsFileName : gPrefsfilename),
                    CMemPool::Objects());
    const bool usable = file.IsValid() && file.CResourceFile::IsValid();
    bool noRecord = true;  // nothing readable there: the defaults are stored
    unsigned long result = 1;
    if (usable) {
        result = file.Open(CFile::kRead);
        if (result == 0) {
            unsigned long size = 0;
            result = file.Info(kGlobalPrefsType, kGlobalPrefsId, nullptr, size);
            if (result == 0 && size == sizeof(SGlobalPrefs)) {
                // Reading into a local keeps prefs whole if the read fails.
                SGlobalPrefs read;
                result = file.Read(reinterpret_cast<char*>(&read), sizeof(read), kGlobalPrefsType, kGlobalPrefsId);
                if (result == 0) prefs = read;
            } else if (result == 0) {
                // A record of another size is not ours to read or to replace.
                result = 15;
            }
            // If the read-only Open fails, noRecord stays true, so a read-write Open is still
            // tried below.
            noRecord = result == kNoSuchItem;
            file.Close();
            if (result == 0) return 1;
        }
    }
    SetDefaultPrefs(prefs);
    if (!usable || !noRecord) return 0;
    result = file.Open(CFile::kReadWrite);
    if (result == 0) {
        result = file.Write(reinterpret_cast<const char*>(&prefs), sizeof(prefs), kGlobalPrefsType, kGlobalPrefsId,
                            nullptr, 1);
        // The file is closed even after a failed write; the close's result counts only when the
        // write itself succeeded.
        const unsigned long closed = file.Close();
        if (result == 0) result = closed;
    }
    return result == 0 ? 1 : 0;
}

unsigned char CPluginAppl::WriteGlobalPrefs() {
    const SGlobalPrefs& prefs = globalPrefs ? *globalPrefs : gGlobalprefs;
    CPrefsFile file(reinterpret_cast<const unsigned char*>(prefsFileName ? prefsFileName : gPrefsfilename),
                    CMemPool::Objects());
    if (!file.IsValid() || !file.CResourceFile::IsValid()) return 0;
    if (file.Open(CFile::kReadWrite) != 0) return 0;
    unsigned long result =
        file.Write(reinterpret_cast<const char*>(&prefs), sizeof(prefs), kGlobalPrefsType, kGlobalPrefsId, nullptr, 1);
    const unsigned long closed = file.Close();
    if (result == 0) result = closed;
    return result == 0 ? 1 : 0;
}

// Ignores its arguments and always reports success.
unsigned char CPluginAppl::GetResFileName(unsigned char*, long, long) { return 1; }

// Returns the shared static buffer, overwritten by the next call. When the resource text is
// missing, null is returned and the previous name stays. The local buffer is the static's size, so
// the copy fits.
unsigned char* CPluginAppl::GetPresetFileName(long id) {
    char text[sizeof(gPresetfilename)];
    if (!vx::ReadResourceText("FILN", id, text, sizeof(text))) return nullptr;
    std::memcpy(gPresetfilename, text, std::strlen(text) + 1);
    return reinterpret_cast<unsigned char*>(gPresetfilename);
}

unsigned char* CPluginAppl::GetPresetFileType(long id) {
    char text[sizeof(gPresetFileType)];
    if (!vx::ReadResourceText("FILT", id, text, sizeof(text))) return nullptr;
    std::memcpy(gPresetFileType, text, std::strlen(text) + 1);
    return reinterpret_cast<unsigned char*>(gPresetFileType);
}

// Returns the member set by the constructor, gPrefsfilename unless it was changed.
unsigned char* CPluginAppl::GetPrefsFileName() { return reinterpret_cast<unsigned char*>(prefsFileName); }

unsigned char* CPluginAppl::GetNUX3FileCreator() { return reinterpret_cast<unsigned char*>(fileCreator); }
