// The system profile file: its path in the colour folder, opening it, reading its header and
// copying its embedded profiles out. The bytes are read here and parsed by clrcms_riff.
#include "clrcms_settings.h"
#include "clrcms_riff.h"
#include "clrcms_state.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "controls/config.h"
#include "controls/ioutils.h"
#include "controls/loadstr.h"

struct SysProfile {
    HANDLE file;
    uint8_t* bytes;     // the whole file once read; null before
    size_t size;
};

namespace {

// A system profile holds a header and four device profiles; anything larger is not read.
const uint64_t kMaxProfileBytes = 64u << 20;

SysProfileWriteFn g_writer = nullptr;

long WriteToFile(void* file, const uint8_t* bytes, long count)
{
    DWORD written = 0;
    if (!WriteFile(static_cast<HANDLE>(file), bytes, DWORD(count), &written, nullptr)) return -1;
    return long(written);
}

long WritePiece(void* file, const uint8_t* bytes, long count)
{
    return (g_writer ? g_writer : WriteToFile)(file, bytes, count);
}

// Reads the whole file into the handle; false when it cannot be read or is too large.
bool LoadBytes(SysProfile* h)
{
    if (h->bytes) return true;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(h->file, &size) || size.QuadPart < 0 || uint64_t(size.QuadPart) > kMaxProfileBytes)
        return false;
    const size_t total = size_t(size.QuadPart);
    uint8_t* bytes = new (std::nothrow) uint8_t[total ? total : 1];
    if (!bytes) return false;
    LARGE_INTEGER zero;
    zero.QuadPart = 0;
    size_t got = 0;
    if (SetFilePointerEx(h->file, zero, nullptr, FILE_BEGIN)) {
        while (got < total) {
            DWORD n = 0;
            const DWORD want = DWORD(total - got < 0x100000 ? total - got : 0x100000);
            if (!ReadFile(h->file, bytes + got, want, &n, nullptr) || n == 0) break;
            got += n;
        }
    }
    h->bytes = bytes;
    h->size = got;   // a file that shrank while read gives what was there
    return true;
}

bool FileExists(const char* path)
{
    const DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

int IniPath(char* buffer)
{
    return ConfigGetIniPath(buffer, kPathMax);
}

// The colour folder from [Config] ColorDir; 0 when it is not configured.
int ColorFolder(char* folder)
{
    folder[0] = '\0';
    return ConfigGetColorDir(folder, kPathMax) ? int(std::strlen(folder)) : 0;
}

// folder + a backslash when it has none + name, when it fits kPathMax.
bool JoinPath(char* out, const char* folder, const char* name)
{
    const size_t n = std::strlen(folder);
    const bool separator = n > 0 && (folder[n - 1] == '\\' || folder[n - 1] == '/');
    const int written = std::snprintf(out, kPathMax, "%s%s%s", folder, separator ? "" : "\\", name);
    return written > 0 && written < kPathMax;
}

}  // namespace

extern "C" {

int ConfigGetColorDir(char* buffer, int size)
{
    if (!buffer || size <= 0) return 0;
    buffer[0] = '\0';
    char ini[kPathMax];
    if (IniPath(ini) <= 0) return 0;
    char folder[kPathMax];
    if (IniReadPath("Config", "ColorDir", "", folder, kPathMax, ini) <= 0) return 0;
    const size_t n = std::strlen(folder);
    if (n == 0 || n >= size_t(size)) return 0;
    std::memcpy(buffer, folder, n + 1);
    return 1;
}

void SysProfileSetWriter(SysProfileWriteFn fn)
{
    g_writer = fn;
}

int SysProfilePath(char* buffer)
{
    if (!buffer) return 0;
    char folder[kPathMax];
    if (ColorFolder(folder) <= 0) return 0;
    char ini[kPathMax], name[kPathMax];
    IniPath(ini);
    GetPrivateProfileStringA("Color Calibration", "SystemColorProfile", "", name, sizeof name, ini);
    char path[kPathMax];
    if (!JoinPath(path, folder, name)) return 0;
    std::memcpy(buffer, path, std::strlen(path) + 1);
    return 1;
}

int SysProfileOpen(const char* path, SysProfile** handle, int* readOnly)
{
    if (handle) *handle = nullptr;
    if (!path || !handle || !FileExists(path)) return SYSPROF_ERR_MISSING;
    // Nothing writes the system profile: read access only, and others may read and replace it.
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return SYSPROF_ERR_OPEN;
    uint8_t head[sp71::kFormHeaderSize];
    DWORD got = 0;
    if (!ReadFile(file, head, sizeof head, &got, nullptr) || sp71::CheckForm(head, got) != sp71::kOk) {
        CloseHandle(file);
        return SYSPROF_ERR_FORM;
    }
    SysProfile* h = new (std::nothrow) SysProfile;
    if (!h) {
        CloseHandle(file);
        return SYSPROF_ERR_OPEN;
    }
    h->file = file;
    h->bytes = nullptr;
    h->size = 0;
    *handle = h;
    if (readOnly) *readOnly = 1;
    return SYSPROF_OK;
}

void SysProfileClose(SysProfile* handle)
{
    if (!handle) return;
    CloseHandle(handle->file);
    delete[] handle->bytes;
    delete handle;
}

int SysProfileReadHeader(SysProfile* handle, uint8_t* buffer)
{
    if (!handle || !buffer || !LoadBytes(handle)) return SYSPROF_ERR_READ;
    return sp71::ReadHeader(handle->bytes, handle->size, buffer) == sp71::kOk ? SYSPROF_OK : SYSPROF_ERR_READ;
}

int SysProfileExtract(SysProfile* handle, int chunkStringId, const char* destination)
{
    const int index = chunkStringId - CMS_IDS_CHUNK_MONITOR;
    if (index < 0 || index > 3) return SYSPROF_ERR_READ;
    clrcms::State& g = clrcms::Globals();
    if (g.extracted[index]) return SYSPROF_OK;
    char id[kTextLoadMax];
    if (LoadTextInto(uint32_t(chunkStringId), id, sizeof id) != 4) return SYSPROF_ERR_READ;
    const int result = SysProfileCopyChunk(handle, id, destination);
    if (result == SYSPROF_OK) g.extracted[index] = 1;
    return result;
}

// The copy goes to a new file beside the destination, which replaces the destination only once
// it is complete: a failed copy leaves an older copy as it was.
int SysProfileCopyChunk(SysProfile* handle, const char* chunkId, const char* destination)
{
    if (!destination || std::strlen(destination) >= kPathMax) return SYSPROF_ERR_WRITE;
    char folder[kPathMax], temp[MAX_PATH];
    PathSplit(destination, folder, nullptr);
    if (!folder[0]) std::strcpy(folder, ".");
    if (!GetTempFileNameA(folder, "cms", 0, temp)) return SYSPROF_ERR_WRITE;
    HANDLE out = CreateFileA(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE) {
        DeleteFileA(temp);
        return SYSPROF_ERR_WRITE;
    }

    int result = SYSPROF_ERR_READ;
    sp71::Chunk chunk;
    if (handle && chunkId && std::strlen(chunkId) == 4 && LoadBytes(handle) &&
        sp71::FindChunk(handle->bytes, handle->size, chunkId, &chunk) == sp71::kOk) {
        result = sp71::CopyChunkData(handle->bytes, handle->size, chunk, WritePiece, out);
    }
    if (result == SYSPROF_OK && !FlushFileBuffers(out)) result = SYSPROF_ERR_WRITE;
    CloseHandle(out);
    if (result == SYSPROF_OK && !MoveFileExA(temp, destination, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        result = SYSPROF_ERR_WRITE;
    if (result != SYSPROF_OK) DeleteFileA(temp);
    return result;
}

const char* ColorDirPath(const char* name)
{
    static char path[kPathMax];
    char folder[kPathMax];
    if (!name) name = "";
    path[0] = '\0';
    if (ColorFolder(folder) <= 0) {
        if (std::strlen(name) < kPathMax) std::strcpy(path, name);
    } else if (!JoinPath(path, folder, name)) {
        path[0] = '\0';   // a path cut short would name another file
    }
    return path;
}

}  // extern "C"
