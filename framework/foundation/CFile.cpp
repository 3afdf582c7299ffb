/*
 * Wraps the Windows file calls behind CFile, which keeps a path in spec and, after a successful
 * Open, a handle in ref with open set. Create, Delete and the attribute checks act on the path
 * alone. Reads, writes, seeks and size calls answer ERROR_INVALID_HANDLE until Open succeeds.
 * Close and the destructor flush first when the permission includes write access. UniqueNameIn
 * supplies temporary names to both MakeTemporarySpec calls, and Exchange uses one to swap two
 * files through a third name before trading their write times.
 */
#include "CFile.h"

#include <cstdio>
#include <cstring>
#include <windows.h>

// The leading part of each name UniqueNameIn builds.
const char CFile::kTempFilePrefix[] = "Tmp";

namespace {

// Set by SetFreeSpaceProc; while it is null, VolumeFreeSpace asks the system.
CFile::FreeSpaceProcPtr gFreeSpaceProc = nullptr;

// Never answers 0, so a failed call cannot read as success even when the system left no error set.
unsigned long LastError() {
    const DWORD e = GetLastError();
    return e ? static_cast<unsigned long>(e) : ERROR_GEN_FAILURE;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// A unique name in folder that does not exist yet: "Tmp", this process's id and a count of the
// names it made. The system's own temporary names (a tick count, the file created and deleted
// again) can be handed to two processes that ask within the same tick, so two runs side by side
// would share one spool file; a name that carries the process id cannot meet another live
// process's names, and names left behind by a process long gone are skipped.
unsigned long UniqueNameIn(const char* folder, FSSpec& result) {
    // Shared by all threads and bumped atomically, so threads calling at once get different
    // counts.
    static volatile LONG counter = 0;
    // An empty folder means the current directory.
    const char* dir = folder[0] ? folder : ".";
    const std::size_t len = std::strlen(dir);
    // A folder already ending in a separator or a drive colon gets no added backslash; folder
    // "C:\Temp\", process id 0x1A4 and count 5 give "C:\Temp\Tmp000001A40005.tmp".
    const bool sep = len > 0 && (dir[len - 1] == '\\' || dir[len - 1] == '/' || dir[len - 1] == ':');
    // Only the count's low 16 bits enter the name, so 65536 tries cover every name this process
    // can form in a folder before it answers ERROR_FILE_EXISTS.
    for (int tries = 0; tries < 65536; ++tries) {
        const unsigned long n = static_cast<unsigned long>(InterlockedIncrement(&counter));
        char name[MAX_PATH + 40];
        const int w = std::snprintf(name, sizeof(name), "%s%s%s%08lX%04lX.tmp", dir, sep ? "" : "\\",
                                    CFile::kTempFilePrefix, static_cast<unsigned long>(GetCurrentProcessId()),
                                    n & 0xFFFFUL);
        // A folder too long for the buffer gives a truncated or failed format, reported as a name
        // too long.
        if (w < 0 || static_cast<std::size_t>(w) >= sizeof(name)) return ERROR_FILENAME_EXCED_RANGE;
        // A name that already exists, from this process or an earlier one with the same id, is
        // skipped.
        if (GetFileAttributesA(name) != INVALID_FILE_ATTRIBUTES) continue;
        const DWORD e = GetLastError();
        if (e != ERROR_FILE_NOT_FOUND && e != ERROR_PATH_NOT_FOUND) return e ? e : ERROR_GEN_FAILURE;
        // A missing folder makes every name fail alike, so the search stops at once.
        if (e == ERROR_PATH_NOT_FOUND) return e;
        // Only the name is returned; no file is created here.
        if (!vx::MakeSpec(result, name)) return ERROR_FILENAME_EXCED_RANGE;
        return 0;
    }
    return ERROR_FILE_EXISTS;
}

}  // namespace

namespace vx {

// The spec is cleared first, so a failure leaves it empty and a success leaves it zero-padded; 260
// or more characters do not fit with the terminator.
unsigned char MakeSpec(FSSpec& spec, const char* path) {
    std::memset(spec.name, 0, sizeof(spec.name));
    if (!path) return 0;
    const std::size_t n = std::strlen(path);
    if (n >= sizeof(spec.name)) return 0;
    std::memcpy(spec.name, path, n);
    return 1;
}

// Remembers the point just past the last separator, or past a colon at the second character. So
// "C:file" gives "C:" and "dir\sub\f.txt" gives "dir\sub\". A folder that would not fit leaves the
// output empty.
void FolderOf(const char* path, char* folder, std::size_t capacity) {
    if (!capacity) return;
    folder[0] = 0;
    if (!path) return;
    std::size_t end = 0;
    for (std::size_t k = 0; path[k]; ++k)
        if (IsSeparator(path[k]) || (k == 1 && path[k] == ':')) end = k + 1;
    if (end >= capacity) return;
    std::memcpy(folder, path, end);
    folder[end] = 0;
}

}  // namespace vx

CFile::CFile() : ref(INVALID_HANDLE_VALUE), permission(0), open(0) { std::memset(spec.name, 0, sizeof(spec.name)); }

// Copies at most 259 characters, so a source with no terminator still leaves spec terminated.
CFile::CFile(const FSSpec& s) : ref(INVALID_HANDLE_VALUE), permission(0), open(0) {
    std::memset(spec.name, 0, sizeof(spec.name));
    const std::size_t n = strnlen(s.name, sizeof(s.name) - 1);
    std::memcpy(spec.name, s.name, n);
}

// The copy gets no path and no handle, so each object's destructor closes only the handle it
// opened itself.
CFile::CFile(const CFile& other) : CBaseObject(other), ref(INVALID_HANDLE_VALUE), permission(0), open(0) {
    std::memset(spec.name, 0, sizeof(spec.name));
}

CFile& CFile::operator=(const CFile&) { return *this; }

// The write bit 0x40000000 is GENERIC_WRITE, which kReadWrite includes, so files opened for
// writing are flushed before closing.
CFile::~CFile() {
    if (open) {
        if (permission & 0x40000000UL) FlushFileBuffers(static_cast<HANDLE>(ref));
        CloseHandle(static_cast<HANDLE>(ref));
        open = 0;
        ref = INVALID_HANDLE_VALUE;
    }
}

unsigned long CFile::Create(const char*, const char*) {
    // CREATE_NEW fails when the file already exists; the handle is closed at once, so the object
    // stays unopened.
    HANDLE h = CreateFileA(spec.name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return LastError();
    CloseHandle(h);
    return 0;
}

unsigned long CFile::Delete() { return DeleteFileA(spec.name) ? 0 : LastError(); }

unsigned long CFile::Open(EPermission perm) {
    if (open) Close();  // never leak the handle of an earlier open
    // The permission goes straight to the system as its access mask; read and write sharing let
    // other handles on the file coexist.
    HANDLE h = CreateFileA(spec.name, static_cast<DWORD>(perm), FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return LastError();
    ref = h;
    permission = perm;
    open = 1;
    return 0;
}

unsigned long CFile::Close() {
    // Closing a closed file is reported as an error rather than ignored.
    if (!open) return ERROR_INVALID_HANDLE;
    if (permission & 0x40000000UL) FlushFileBuffers(static_cast<HANDLE>(ref));
    const unsigned long result = CloseHandle(static_cast<HANDLE>(ref)) ? 0 : LastError();
    // The object is marked closed even when CloseHandle fails.
    open = 0;
    ref = INVALID_HANDLE_VALUE;
    return result;
}

unsigned long CFile::Flush() const {
    if (!open) return ERROR_INVALID_HANDLE;
    return FlushFileBuffers(static_cast<HANDLE>(ref)) ? 0 : LastError();
}

unsigned long CFile::GetSize(unsigned long& size) const {
    LARGE_INTEGER n;
    if (!open || !GetFileSizeEx(static_cast<HANDLE>(ref), &n)) return open ? LastError() : ERROR_INVALID_HANDLE;
    // Sizes past 4 GB do not fit an unsigned long, so they are refused rather than truncated.
    if (n.QuadPart > 0xFFFFFFFFLL) return ERROR_FILE_TOO_LARGE;
    size = static_cast<unsigned long>(n.QuadPart);
    return 0;
}

unsigned long CFile::GetFSize(unsigned long& size) const {
    const unsigned long result = GetSize(size);
    // Unlike GetSize, this leaves size at 0 on any failure.
    if (result) size = 0;
    return result;
}

unsigned long CFile::SeekTo(unsigned long offset) const {
    if (!open) return ERROR_INVALID_HANDLE;
    LARGE_INTEGER d;
    // The unsigned offset widens to 64 bits without a sign, so offsets above 2 GB seek forward.
    d.QuadPart = offset;
    return SetFilePointerEx(static_cast<HANDLE>(ref), d, nullptr, FILE_BEGIN) ? 0 : LastError();
}

unsigned long CFile::SetSize(unsigned long size) {
    // Sets the position to size and ends the file there, cutting or extending it; the position
    // stays at the new end.
    if (unsigned long e = SeekTo(size)) return e;
    return SetEndOfFile(static_cast<HANDLE>(ref)) ? 0 : LastError();
}

unsigned long CFile::GetFilePos(long& position) const {
    if (!open) return ERROR_INVALID_HANDLE;
    LARGE_INTEGER zero, now;
    zero.QuadPart = 0;
    if (!SetFilePointerEx(static_cast<HANDLE>(ref), zero, &now, FILE_CURRENT)) return LastError();
    position = static_cast<long>(now.QuadPart);
    return 0;
}

unsigned long CFile::SetFilePos(EPosMode mode, long distance) {
    if (!open) return ERROR_INVALID_HANDLE;
    LARGE_INTEGER d;
    // A signed distance lets kFromEnd with -10 land ten bytes before the end.
    d.QuadPart = distance;
    const DWORD origin = mode == kFromCurrent ? FILE_CURRENT : mode == kFromEnd ? FILE_END : FILE_BEGIN;
    return SetFilePointerEx(static_cast<HANDLE>(ref), d, nullptr, origin) ? 0 : LastError();
}

unsigned long CFile::Read(unsigned long& count, char* buffer, unsigned char strict) const {
    if (!open) {
        count = 0;
        return ERROR_INVALID_HANDLE;
    }
    // The count goes in as the bytes wanted and comes out as the bytes read, even on failure.
    const unsigned long wanted = count;
    DWORD got = 0;
    const BOOL ok = ReadFile(static_cast<HANDLE>(ref), buffer, static_cast<DWORD>(wanted), &got, nullptr);
    count = got;
    if (!ok) {
        const unsigned long e = LastError();
        // An end-of-file error counts as success unless strict is set.
        if (e == ERROR_HANDLE_EOF) return strict ? e : 0;
        return e;
    }
    // A synchronous read reports the end of the file as a short count.
    if (strict && got < wanted) return ERROR_HANDLE_EOF;
    return 0;
}

unsigned long CFile::Read(unsigned long& count, CMemBlock& block, unsigned char strict) const {
    // Caps the request at the block's size, and the count then reports the smaller figure.
    if (count > block.Size()) count = block.Size();
    return Read(count, block.Get(), strict);
}

unsigned long CFile::Write(unsigned long& count, const char* buffer) {
    if (!open) {
        count = 0;
        return ERROR_INVALID_HANDLE;
    }
    DWORD put = 0;
    const BOOL ok = WriteFile(static_cast<HANDLE>(ref), buffer, static_cast<DWORD>(count), &put, nullptr);
    count = put;
    return ok ? 0 : LastError();
}

unsigned long CFile::Write(unsigned long& count, const CMemBlock& block) {
    // Caps the request at the block's size, so the write never reads past it.
    if (count > block.Size()) count = block.Size();
    return Write(count, block.Get());
}

unsigned long CFile::ReadAt(unsigned long offset, void* buffer, unsigned long count) const {
    if (unsigned long e = SeekTo(offset)) return e;
    unsigned long n = count;
    if (unsigned long e = Read(n, static_cast<char*>(buffer), 1)) return e;
    // A shortfall that Read did not already report still becomes ERROR_HANDLE_EOF.
    return n == count ? 0 : ERROR_HANDLE_EOF;
}

unsigned long CFile::WriteAt(unsigned long offset, const void* buffer, unsigned long count) {
    if (unsigned long e = SeekTo(offset)) return e;
    unsigned long n = count;
    if (unsigned long e = Write(n, static_cast<const char*>(buffer))) return e;
    // A write that puts fewer bytes than asked without an error becomes ERROR_WRITE_FAULT.
    return n == count ? 0 : ERROR_WRITE_FAULT;
}

unsigned long CFile::IsLocked(unsigned char& flag) const {
    // Reads only the path's read-only attribute; the file need not be open.
    const DWORD attributes = GetFileAttributesA(spec.name);
    if (attributes == INVALID_FILE_ATTRIBUTES) return LastError();
    flag = (attributes & FILE_ATTRIBUTE_READONLY) ? 1 : 0;
    return 0;
}

unsigned long CFile::IsOnReadOnlyVolume(unsigned char& flag) const {
    FSSpec probe;
    // The flag is set when no free temporary name can be formed in the file's folder; no file is
    // written, and the flag alone carries the answer.
    flag = MakeTemporarySpecSimilarTo(spec, probe) != 0 ? 1 : 0;
    return 0;
}

unsigned long CFile::IsReadOnly(unsigned char& flag) const {
    // The volume is probed only when the attribute does not already say read-only.
    if (unsigned long e = IsLocked(flag)) return e;
    if (flag) return 0;
    return IsOnReadOnlyVolume(flag);
}

unsigned long CFile::VolumeFreeSpace(const char* path, unsigned long& bytes) {
    if (gFreeSpaceProc) return gFreeSpaceProc(path, bytes);
    bytes = 0;
    char folder[MAX_PATH + 4];
    // A path starting with a drive letter asks about that drive's root: "D:\data\a.txt" gives
    // "D:\".
    if (path && path[0] && path[1] == ':') {
        folder[0] = path[0];
        folder[1] = ':';
        folder[2] = '\\';
        folder[3] = 0;
    } else {
        // A path without a drive letter (relative or network): ask about its own folder.
        vx::FolderOf(path, folder, sizeof(folder));
        // A bare file name has no folder part, so the current directory stands in.
        if (!folder[0]) {
            folder[0] = '.';
            folder[1] = 0;
        }
    }
    ULARGE_INTEGER avail;
    if (!GetDiskFreeSpaceExA(folder, &avail, nullptr, nullptr)) return LastError();
    // More free bytes than 32 bits hold are reported as the largest count, never wrapped.
    bytes = avail.QuadPart > 0xFFFFFFFFULL ? 0xFFFFFFFFUL : static_cast<unsigned long>(avail.QuadPart);
    return 0;
}

void CFile::SetFreeSpaceProc(FreeSpaceProcPtr proc) { gFreeSpaceProc = proc; }

unsigned long CFile::FreeSpaceOnVolume(unsigned long& bytes) const { return VolumeFreeSpace(spec.name, bytes); }

unsigned long CFile::MakeTemporarySpec(FSSpec& result) {
    char folder[MAX_PATH + 1];
    const DWORD n = GetTempPathA(sizeof(folder), folder);
    // GetTempPathA answers a length larger than the buffer when the path does not fit, and that
    // counts as failure.
    if (n == 0 || n > sizeof(folder)) return LastError();
    return UniqueNameIn(folder, result);
}

unsigned long CFile::MakeTemporarySpecSimilarTo(const FSSpec& model, FSSpec& result) {
    char folder[sizeof(model.name) + 1];
    // The temporary name lands in the model's own folder, so renames to and from it stay on one
    // volume.
    vx::FolderOf(model.name, folder, sizeof(folder));
    return UniqueNameIn(folder, result);
}

unsigned long CFile::Exchange(FSSpec& a, FSSpec& b) {
    FSSpec t;
    // The renames go A to T, B to A, then T to B; each failure undoes the earlier steps so both
    // names keep their files.
    if (unsigned long e = MakeTemporarySpecSimilarTo(a, t)) return e;
    if (!MoveFileExA(a.name, t.name, 0)) return LastError();
    if (!MoveFileExA(b.name, a.name, 0)) {
        const unsigned long e = LastError();
        MoveFileExA(t.name, a.name, 0);  // put A back
        return e;
    }
    if (!MoveFileExA(t.name, b.name, 0)) {
        const unsigned long e = LastError();
        MoveFileExA(a.name, b.name, 0);  // undo both renames
        MoveFileExA(t.name, a.name, 0);
        return e;
    }
    // Each name keeps its own last-write time: give A the time B had and B the time A had.
    HANDLE ha = CreateFileA(a.name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (ha == INVALID_HANDLE_VALUE) return LastError();
    HANDLE hb = CreateFileA(b.name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hb == INVALID_HANDLE_VALUE) {
        const unsigned long e = LastError();
        CloseHandle(ha);
        return e;
    }
    unsigned long result = 0;
    FILETIME ta, tb;  // ta: now at A, which was B's file and time
    // Both times are read before either is set, so the trade uses both old values.
    if (!GetFileTime(ha, nullptr, nullptr, &ta) || !GetFileTime(hb, nullptr, nullptr, &tb)) result = LastError();
    if (!result && (!SetFileTime(ha, nullptr, nullptr, &tb) || !SetFileTime(hb, nullptr, nullptr, &ta))) result = LastError();
    CloseHandle(ha);
    CloseHandle(hb);
    return result;
}

// Acts on the two paths only; neither object's handle or open state is consulted.
unsigned long CFile::Exchange(CFile& a, CFile& b) { return Exchange(a.spec, b.spec); }
