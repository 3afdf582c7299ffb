#include "files.h"

#include <windows.h>

namespace fhost {

bool WriteFileAtomically(const std::string& path, const void* data, size_t size, std::string& error) {
    std::string tmp = path + ".tmp" + std::to_string(GetCurrentProcessId());
    HANDLE f = CreateFileA(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) {
        error = "cannot create " + tmp + " (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    const char* p = static_cast<const char*>(data);
    size_t left = size;
    bool ok = true;
    while (left && ok) {
        DWORD chunk = left > (1u << 30) ? (1u << 30) : DWORD(left), done = 0;
        ok = WriteFile(f, p, chunk, &done, nullptr) && done == chunk;
        p += done;
        left -= done;
    }
    ok = ok && FlushFileBuffers(f);
    DWORD err = GetLastError();
    CloseHandle(f);
    if (!ok || !MoveFileExA(tmp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        if (ok) err = GetLastError();
        DeleteFileA(tmp.c_str());
        error = "cannot write " + path + " (error " + std::to_string(err) + ")";
        return false;
    }
    return true;
}

bool ReadFileBytes(const std::string& path, std::vector<unsigned char>& out, size_t limit, std::string& error) {
    HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) {
        error = "cannot open " + path;
        return false;
    }
    LARGE_INTEGER size;
    if (!GetFileSizeEx(f, &size) || size.QuadPart < 0 || uint64_t(size.QuadPart) > limit) {
        CloseHandle(f);
        error = path + " is too large";
        return false;
    }
    out.resize(size_t(size.QuadPart));
    DWORD done = 0;
    bool ok = out.empty() || (ReadFile(f, out.data(), DWORD(out.size()), &done, nullptr) && done == out.size());
    CloseHandle(f);
    if (!ok) error = "cannot read " + path;
    return ok;
}

}  // namespace fhost
