#include "files.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace fhost {
namespace {

constexpr DWORD kChunk = 1u << 30;  // largest single read
// Largest single write, and read of what was written: under Wine one call over many megabytes
// costs about twice what the same bytes cost in calls of a megabyte.
constexpr DWORD kWriteChunk = 1u << 20;

HANDLE H(void* h) { return static_cast<HANDLE>(h); }

// A view of the whole of `file` through a mapping of its own (kept in *mapping); null, with nothing
// left open, when either cannot be made.
void* MapWhole(HANDLE file, DWORD protect, DWORD access, void** mapping) {
    HANDLE m = CreateFileMappingA(file, nullptr, protect, 0, 0, nullptr);
    if (!m) return nullptr;
    void* view = MapViewOfFile(m, access, 0, 0, 0);
    if (!view) {
        CloseHandle(m);
        return nullptr;
    }
    *mapping = m;
    return view;
}

// ---- Mapped files that change under the run ------------------------------------------------------
// A file mapped into memory that another program cuts short while the run reads it (on Windows
// nobody may; on the Unix under Wine anybody can) faults where its missing pages are read: in the
// host, or inside a filter. The process cannot go on from there; it ends at once with exit status 2
// and says why (the temporary files it was writing go with it: see AtomicFileWriter).
constexpr int kSlots = 8;
struct GuardedView {
    std::atomic<uintptr_t> begin{0}, end{0};
    char path[MAX_PATH];
};
GuardedView g_views[kSlots];
INIT_ONCE g_guardOnce = INIT_ONCE_STATIC_INIT;

LONG CALLBACK InputChanged(EXCEPTION_POINTERS* e) {
    const EXCEPTION_RECORD* r = e->ExceptionRecord;
    if ((r->ExceptionCode != EXCEPTION_ACCESS_VIOLATION && r->ExceptionCode != EXCEPTION_IN_PAGE_ERROR) ||
        r->NumberParameters < 2)
        return EXCEPTION_CONTINUE_SEARCH;
    const uintptr_t at = uintptr_t(r->ExceptionInformation[1]);
    for (GuardedView& v : g_views) {
        const uintptr_t end = v.end.load();
        if (!end || at < v.begin.load() || at >= end) continue;
        char text[MAX_PATH + 64];
        wsprintfA(text, "the input file changed while it was read: %s", v.path);
        EndAtOnce(text, 2);
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

BOOL CALLBACK InstallGuard(INIT_ONCE*, void*, void**) {
    AddVectoredExceptionHandler(1, InputChanged);
    return TRUE;
}

void Guard(const void* view, uint64_t size, const std::string& path) {
    InitOnceExecuteOnce(&g_guardOnce, InstallGuard, nullptr, nullptr);
    for (GuardedView& v : g_views) {
        uintptr_t none = 0;
        if (!v.begin.compare_exchange_strong(none, uintptr_t(view))) continue;
        lstrcpynA(v.path, path.c_str(), MAX_PATH);
        v.end.store(uintptr_t(view) + uintptr_t(size));  // the range counts from here on
        return;
    }
}

void Unguard(const void* view) {
    for (GuardedView& v : g_views)
        if (v.begin.load() == uintptr_t(view)) {
            v.end.store(0);
            v.begin.store(0);
        }
}

// ---- The end at once and the temporary files ----------------------------------------------------
// The moments when a temporary file does not go with its handle (made, and not yet marked so; kept,
// and not yet renamed over its target) and the end at once exclude each other: an end that comes
// then waits until the moment is over, so that no temporary file is left behind. The end never
// gives the lock back.
SRWLOCK g_tempFileLock = SRWLOCK_INIT;
bool g_runCommitted = false;  // the run's output was renamed over its target (under the lock)
char g_waitingTemp[MAX_PATH];  // a temporary file waiting to be renamed, with no handle (under the lock)

[[noreturn]] void EndHoldingTheLock(const char* message, unsigned status) {
    DWORD written;
    const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    WriteFile(err, "fhost: ", 7, &written, nullptr);
    WriteFile(err, message, DWORD(strlen(message)), &written, nullptr);
    WriteFile(err, "\n", 1, &written, nullptr);
    // No exit code of the process's libraries runs: the process may be anywhere, in a filter too.
    // Closing the handles at the end removes the temporary files being written.
    if (g_waitingTemp[0]) DeleteFileA(g_waitingTemp);
    TerminateProcess(GetCurrentProcess(), status);
    for (;;) Sleep(INFINITE);
}

// Whether the file goes when its last handle is closed: set while it is a temporary.
bool DeleteOnClose(HANDLE h, bool on) {
    FILE_DISPOSITION_INFO disposition{static_cast<BOOLEAN>(on ? TRUE : FALSE)};
    return SetFileInformationByHandle(h, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

// ---- Files that other runs read and replace at the same moment ---------------------------------
// Runs side by side in one folder share its kept settings (and may share an output, or read one
// run's output as their input): one run replaces the file while another reads it. A reader holds
// the file for a moment only, and shares it whole (reading, writing and deleting), so that it never
// stands in a replacing run's way on Windows; under Wine a file that any handle holds open cannot
// be replaced at all, and its rename asks for the target with write access and without sharing
// deletion, so either side may meet the other: each tries again while the other holds the file, with
// growing pauses, until this much time has gone by (a loaded machine can keep a reader from its
// close for a good part of a second). A file still held then says so, in words (never a false
// "permission denied").
constexpr ULONGLONG kHeldWaitMs = 5000;
ULONGLONG g_heldWaitMs = kHeldWaitMs;

// ---- The room on the disk ----------------------------------------------------------------------
FreeSpaceProbe g_freeSpaceProbe = nullptr;

bool SystemFreeSpace(const std::string& folder, uint64_t& bytes) {
    ULARGE_INTEGER available;
    if (!GetDiskFreeSpaceExA(folder.c_str(), &available, nullptr, nullptr)) return false;
    bytes = available.QuadPart;
    return true;
}

// The folder a file is in, as GetDiskFreeSpaceEx takes it (ending with a backslash).
std::string FolderOfFile(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string(".\\") : path.substr(0, slash + 1);
}

bool SharingConflict(DWORD e) { return e == ERROR_SHARING_VIOLATION || e == ERROR_LOCK_VIOLATION; }

// The pause before the next try: growing to 32 ms, a little apart for each process, so that two
// runs that wait for each other do not try again in step.
DWORD NextPause(DWORD& pause) {
    const DWORD now = pause + GetCurrentProcessId() % 5;
    pause = std::min<DWORD>(pause * 2, 32);
    return now;
}

// Whether another handle holds the file at this moment: an open that shares nothing fails with a
// sharing conflict then. (It holds the file itself for that moment.)
bool HeldElsewhere(const std::string& path) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
        return false;
    }
    return SharingConflict(GetLastError());
}

bool IsFolder(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Opens `path` to read, shared whole; a sharing conflict is tried again for a while (see above).
HANDLE OpenToRead(const std::string& path, DWORD flags, DWORD& error) {
    const ULONGLONG end = GetTickCount64() + g_heldWaitMs;
    for (DWORD pause = 1;;) {
        HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, flags, nullptr);
        if (f != INVALID_HANDLE_VALUE) return f;
        error = GetLastError();
        if (!SharingConflict(error) || GetTickCount64() >= end) return INVALID_HANDLE_VALUE;
        Sleep(NextPause(pause));
    }
}

// Renames `from` over `to`, trying again while another handle holds `to` (see above). A denial
// while nothing holds it is the file's or the folder's own (a read-only file, say), and is said at
// once: three in a row, since a reader may take the file again between the look and the rename.
// Called holding g_tempFileLock; it gives the lock up while it waits, so that Ctrl-C is not kept
// waiting too, and an end at once then removes `from`, which no handle takes with it.
DWORD MoveOver(const std::string& from, const std::string& to) {
    const ULONGLONG end = GetTickCount64() + g_heldWaitMs;
    int unheld = 0;
    for (DWORD pause = 1;;) {
        if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return ERROR_SUCCESS;
        const DWORD e = GetLastError();
        if (e != ERROR_ACCESS_DENIED && !SharingConflict(e)) return e;
        if (!HeldElsewhere(to)) {
            if (++unheld >= 3) return e == ERROR_ACCESS_DENIED && IsFolder(to) ? ERROR_DIRECTORY : e;
            continue;
        }
        unheld = 0;
        if (GetTickCount64() >= end) return ERROR_SHARING_VIOLATION;
        const DWORD wait = NextPause(pause);
        lstrcpynA(g_waitingTemp, from.c_str(), MAX_PATH);
        ReleaseSRWLockExclusive(&g_tempFileLock);
        Sleep(wait);
        AcquireSRWLockExclusive(&g_tempFileLock);
        g_waitingTemp[0] = 0;
    }
}

}  // namespace

FileReader::~FileReader() {
    if (handle_) CloseHandle(H(handle_));
}

bool FileReader::Open(const std::string& path, std::string& error) {
    path_ = path;
    DWORD e = ERROR_SUCCESS;
    HANDLE f = OpenToRead(path, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, e);
    if (f == INVALID_HANDLE_VALUE) {
        error = "cannot open " + path + ": " + OpenErrorText(e, path);
        return false;
    }
    LARGE_INTEGER size;
    if (!GetFileSizeEx(f, &size) || size.QuadPart < 0) {
        CloseHandle(f);
        error = "cannot read " + path;
        return false;
    }
    handle_ = f;
    size_ = uint64_t(size.QuadPart);
    return true;
}

bool FileReader::ReadAt(uint64_t offset, void* dst, size_t count, std::string& error) {
    if (!handle_ || offset > size_ || count > size_ - offset) {
        error = "cannot read " + path_;
        return false;
    }
    LARGE_INTEGER pos;
    pos.QuadPart = LONGLONG(offset);
    if (!SetFilePointerEx(H(handle_), pos, nullptr, FILE_BEGIN)) {
        error = "cannot read " + path_;
        return false;
    }
    char* p = static_cast<char*>(dst);
    while (count) {
        DWORD want = DWORD(std::min<size_t>(count, kChunk)), got = 0;
        if (!ReadFile(H(handle_), p, want, &got, nullptr) || got == 0) {
            error = "cannot read " + path_;
            return false;
        }
        p += got;
        count -= got;
    }
    return true;
}

bool FileReader::ReadPrefix(size_t limit, std::vector<uint8_t>& out, std::string& error) {
    out.resize(size_t(std::min<uint64_t>(limit, size_)));
    return out.empty() || ReadAt(0, out.data(), out.size(), error);
}

FileMapping::~FileMapping() {
    if (view_) {
        Unguard(view_);
        UnmapViewOfFile(view_);
    }
    if (mapping_) CloseHandle(H(mapping_));
}

bool FileMapping::Map(const FileReader& file) {
    if (view_ || !file.handle() || file.size() == 0 || file.size() > uint64_t(SIZE_MAX)) return false;
    // Copy-on-write: a plug-in that writes into the pixels it was handed to read changes its own
    // copy of those pages, never the file (nor does it fault, as it would on a read-only view).
    void* view = MapWhole(H(file.handle()), PAGE_READONLY, FILE_MAP_COPY, &mapping_);
    if (!view) return false;
    view_ = static_cast<const uint8_t*>(view);
    size_ = file.size();
    Guard(view_, size_, file.path());
    return true;
}

AtomicFileWriter::~AtomicFileWriter() { Discard(); }

void AtomicFileWriter::Unmap() {
    if (view_) UnmapViewOfFile(view_);
    if (mapping_) CloseHandle(H(mapping_));
    view_ = nullptr;
    mapping_ = nullptr;
}

void AtomicFileWriter::Discard() {
    Unmap();
    if (handle_) {
        CloseHandle(H(handle_));  // (the file goes with its handle)
        handle_ = nullptr;
    }
}

bool AtomicFileWriter::Open(const std::string& path, std::string& error) {
    Discard();
    path_ = path;
    temp_ = path + ".tmp" + std::to_string(GetCurrentProcessId());
    failed_ = false;
    errorCode_ = 0;
    // The temporary file goes when its handle is closed, also when the process is killed or ends at
    // once (Ctrl-C, a fault): only Commit keeps it, as the target. (An end at once waits until it is
    // made so.)
    AcquireSRWLockExclusive(&g_tempFileLock);
    HANDLE f = CreateFileA(temp_.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD e = f == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
    if (f != INVALID_HANDLE_VALUE && !DeleteOnClose(f, true)) {
        e = GetLastError();
        CloseHandle(f);
        DeleteFileA(temp_.c_str());
    }
    ReleaseSRWLockExclusive(&g_tempFileLock);
    if (e != ERROR_SUCCESS) {
        error = "cannot write " + path + ": " + WriteErrorText(e, path);
        return false;
    }
    handle_ = f;
    return true;
}

bool AtomicFileWriter::Write(const void* data, size_t size) {
    if (!handle_ || failed_) return false;
    const char* p = static_cast<const char*>(data);
    // A write the disk takes only part of says so at the next call (a full disk: Wine reports the
    // bytes that went as a success, with no error).
    while (size) {
        DWORD chunk = DWORD(std::min<size_t>(size, kWriteChunk)), done = 0;
        const bool wrote = WriteFile(H(handle_), p, chunk, &done, nullptr) != 0;
        if (!wrote || done == 0) {
            MarkFailed(wrote ? ERROR_WRITE_FAULT : GetLastError());  // (nothing taken, and no error)
            return false;
        }
        p += done;
        size -= done;
    }
    return true;
}

// Reads or writes `size` bytes at `offset` without the file pointer, so that calls on several
// threads at once do not disturb each other.
static bool TransferAt(HANDLE h, bool write, uint64_t offset, char* p, size_t size) {
    while (size) {
        OVERLAPPED at{};
        at.Offset = DWORD(offset);
        at.OffsetHigh = DWORD(offset >> 32);
        const DWORD want = DWORD(std::min<size_t>(size, kWriteChunk));
        DWORD done = 0;
        if (!(write ? WriteFile(h, p, want, &done, &at) : ReadFile(h, p, want, &done, &at))) return false;
        if (done == 0) {
            SetLastError(write ? ERROR_WRITE_FAULT : ERROR_HANDLE_EOF);  // (nothing moved, and no error)
            return false;
        }
        p += done;
        offset += done;
        size -= done;
    }
    return true;
}

bool AtomicFileWriter::WriteAt(uint64_t offset, const void* data, size_t size) {
    if (!handle_ || failed_) return false;
    if (TransferAt(H(handle_), true, offset, static_cast<char*>(const_cast<void*>(data)), size)) return true;
    MarkFailed(GetLastError());
    return false;
}

bool AtomicFileWriter::ReadAt(uint64_t offset, void* data, size_t size) {
    return handle_ && !failed_ && TransferAt(H(handle_), false, offset, static_cast<char*>(data), size);
}

uint8_t* AtomicFileWriter::Map(uint64_t size) {
    if (!handle_ || failed_ || view_ || size == 0 || size > uint64_t(SIZE_MAX)) return nullptr;
    // The room on the disk for what is not written yet: a mapped page the disk cannot take would
    // fault where it is written, inside the filter, where no error can be answered. (Bytes that
    // were written have their room.)
    LARGE_INTEGER written;
    if (!GetFileSizeEx(H(handle_), &written) || written.QuadPart < 0) return nullptr;
    if (size > uint64_t(written.QuadPart)) {
        uint64_t available = 0;
        if (!FreeSpace(FolderOfFile(temp_), available) ||
            available < size - uint64_t(written.QuadPart) + (uint64_t(64) << 20))
            return nullptr;
    }
    LARGE_INTEGER end;
    end.QuadPart = LONGLONG(size);
    if (!SetFilePointerEx(H(handle_), end, nullptr, FILE_BEGIN) || !SetEndOfFile(H(handle_))) return nullptr;
    void* view = MapWhole(H(handle_), PAGE_READWRITE, FILE_MAP_WRITE, &mapping_);
    if (!view) return nullptr;
    view_ = static_cast<uint8_t*>(view);
    return view_;
}

bool AtomicFileWriter::HasRoomFor(uint64_t size, std::string& error) {
    if (!handle_) return true;
    LARGE_INTEGER written;
    uint64_t available = 0;
    if (!GetFileSizeEx(H(handle_), &written) || written.QuadPart < 0 || size <= uint64_t(written.QuadPart) ||
        !FreeSpace(FolderOfFile(temp_), available) || available >= size - uint64_t(written.QuadPart))
        return true;
    error = "cannot write " + path_ + ": there is not the room for it on the disk: it takes " + ByteCountText(size) +
            ", and the disk has " + ByteCountText(available) + " free";
    return false;
}

bool AtomicFileWriter::Commit(std::string& error) {
    if (!handle_) {
        error = "cannot write " + path_;
        return false;
    }
    const bool replacing = GetFileAttributesA(path_.c_str()) != INVALID_FILE_ATTRIBUTES;
    if (!failed_ && replacing && view_ && !FlushViewOfFile(view_, 0)) MarkFailed(GetLastError());
    Unmap();
    if (!failed_ && replacing && !FlushFileBuffers(H(handle_))) MarkFailed(GetLastError());
    // From here to the rename the file no longer goes with its handle: an end at once waits.
    AcquireSRWLockExclusive(&g_tempFileLock);
    if (!failed_ && !DeleteOnClose(H(handle_), false)) MarkFailed(GetLastError());
    CloseHandle(H(handle_));
    handle_ = nullptr;
    if (!failed_) {
        const DWORD e = MoveOver(temp_, path_);
        if (e != ERROR_SUCCESS) MarkFailed(e);
    }
    if (failed_)
        DeleteFileA(temp_.c_str());
    else if (completesRun_)
        g_runCommitted = true;
    ReleaseSRWLockExclusive(&g_tempFileLock);
    if (failed_) {
        error = FailureText();
        return false;
    }
    return true;
}

std::string AtomicFileWriter::FailureText() const {
    return "cannot write " + path_ + ": " + WriteErrorText(errorCode_, path_);
}

std::string WriteErrorText(unsigned long code, const std::string& path) {
    switch (code) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return "the disk is full";
    case ERROR_PATH_NOT_FOUND: {
        const size_t slash = path.find_last_of("/\\");
        return "the folder " + (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) + " does not exist";
    }
    case ERROR_ACCESS_DENIED: return "permission denied";
    case ERROR_DIRECTORY: return "it is a folder";
    case ERROR_WRITE_PROTECT: return "the disk is write-protected";
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return "another run of fhost or another program has the file open";
    default: break;
    }
    char text[256] = "";
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, DWORD(code), 0,
                                   text, sizeof text, nullptr);
    std::string said(text, n);
    while (!said.empty() && (said.back() == '\n' || said.back() == '\r' || said.back() == ' ' || said.back() == '.'))
        said.pop_back();
    return (said.empty() ? std::string("system error") : said) + " (error " + std::to_string(code) + ")";
}

std::string OpenErrorText(unsigned long code, const std::string& path) {
    // (A folder opened as a file is refused as access denied.)
    if (IsFolder(path)) return "it is a folder";
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH: return "no such file";
    default: return WriteErrorText(code, path);
    }
}

bool FreeSpace(const std::string& folder, uint64_t& bytes) {
    return (g_freeSpaceProbe ? g_freeSpaceProbe : SystemFreeSpace)(folder, bytes);
}

FreeSpaceProbe SetFreeSpaceProbe(FreeSpaceProbe probe) {
    const FreeSpaceProbe was = g_freeSpaceProbe;
    g_freeSpaceProbe = probe;
    return was;
}

std::string ByteCountText(uint64_t bytes) {
    std::string count = std::to_string(bytes);
    for (size_t at = count.size(); at > 3; at -= 3) count.insert(at - 3, ",");
    if (bytes < 1024) return count + (bytes == 1 ? " byte" : " bytes");
    static const char* const kUnits[] = {"KB", "MB", "GB", "TB"};
    double value = double(bytes) / 1024;
    int unit = 0;
    while (value >= 1024 && unit < 3) value /= 1024, ++unit;
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
    return std::string(text) + " (" + count + " bytes)";
}

unsigned long SetHeldFileWait(unsigned long milliseconds) {
    const ULONGLONG was = g_heldWaitMs;
    g_heldWaitMs = milliseconds;
    return static_cast<unsigned long>(was);
}

void EndAtOnce(const char* message, unsigned status) {
    AcquireSRWLockExclusive(&g_tempFileLock);
    EndHoldingTheLock(message, status);
}

bool CancelAtOnce() {
    AcquireSRWLockExclusive(&g_tempFileLock);
    if (!g_runCommitted) EndHoldingTheLock("cancelled", 1);
    ReleaseSRWLockExclusive(&g_tempFileLock);
    return false;
}

bool WriteFileAtomically(const std::string& path, const void* data, size_t size, std::string& error) {
    AtomicFileWriter w;
    if (!w.Open(path, error)) return false;
    w.Write(data, size);
    return w.Commit(error);
}

bool ReadFileBytes(const std::string& path, std::vector<unsigned char>& out, size_t limit, std::string& error) {
    FileReader f;
    if (!f.Open(path, error)) return false;
    if (f.size() > limit) {
        error = path + " is too large";
        return false;
    }
    out.resize(size_t(f.size()));
    return out.empty() || f.ReadAt(0, out.data(), out.size(), error);
}

bool WriteFileUnlessSame(const std::string& path, const void* data, size_t size, std::string& error) {
    std::vector<unsigned char> kept;
    std::string ignored;
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES && ReadFileBytes(path, kept, size + 1, ignored) &&
        kept.size() == size && std::equal(kept.begin(), kept.end(), bytes))
        return true;
    return WriteFileAtomically(path, data, size, error);
}

}  // namespace fhost
