/*
 * Writes the colour library's test data files into the folders that the located suite
 * configuration names. It locates the configuration, reads both folders and closes it again, then
 * makes the folders and writes each file only if it is not already there.
 */
#include "colour_data.h"

#include <windows.h>

#include "colour/tests/palette_files.h"
#include "controls/config.h"

namespace {

bool WriteIfMissing(const std::string& path, const Bytes& bytes, std::string& error) {
    // An existing file is kept as it is and counts as success.
    if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        // CREATE_NEW fails this way when the file appeared after the check above, so that case is
        // success too.
        if (GetLastError() == ERROR_FILE_EXISTS) return true;
        error = "cannot write " + path;
        return false;
    }
    DWORD written = 0;
    // A short write fails as well.
    const bool ok = WriteFile(h, bytes.data(), DWORD(bytes.size()), &written, nullptr) && written == bytes.size();
    CloseHandle(h);
    if (!ok) error = "cannot write " + path;
    return ok;
}

std::string WithSlash(const char* folder) {
    std::string s = folder;
    if (!s.empty() && s.back() != '\\') s += '\\';
    return s;
}

}  // namespace

bool InstallTestColourData(std::string& error) {
    char data[MAX_PATH] = "", custom[MAX_PATH] = "";
    const bool located = ConfigLocate(0) && ConfigGetDataDir(data, sizeof data) > 0 &&
                         ConfigGetCustomDir(custom, sizeof custom) > 0;
    // Closed before the check, so it is closed on both paths.
    ConfigClose();
    if (!located) {
        error = "no suite configuration to put the colour data in";
        return false;
    }
    // Failures here, such as an existing folder, are ignored; the writes report real problems.
    CreateDirectoryA(data, nullptr);
    CreateDirectoryA(custom, nullptr);
    // && stops at the first failure, so the palette is not written if the catalogue fails.
    return WriteIfMissing(WithSlash(data) + "pantone.hex", HexFile(HexRecords()), error) &&
           WriteIfMissing(WithSlash(custom) + "velloran.cpl", CurrentCpl({}), error);
}
