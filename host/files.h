// Files of the host program: reading at offsets straight into the caller's memory, and writing to a
// temporary name that is renamed over the target only when everything was written.
#ifndef FHOST_FILES_H
#define FHOST_FILES_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fhost {

class FileReader {
public:
    FileReader() = default;
    ~FileReader();
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    // "cannot open PATH: " and why on failure ("no such file", "it is a folder", ...). The file is
    // shared whole while it is open (another run may replace it); a program that holds it without
    // sharing is waited for a few seconds.
    bool Open(const std::string& path, std::string& error);
    const std::string& path() const { return path_; }
    uint64_t size() const { return size_; }
    void* handle() const { return handle_; }
    // Reads exactly `count` bytes at `offset`; "cannot read PATH" on failure.
    bool ReadAt(uint64_t offset, void* dst, size_t count, std::string& error);
    // Up to `limit` bytes from the start (fewer when the file is shorter).
    bool ReadPrefix(size_t limit, std::vector<uint8_t>& out, std::string& error);

private:
    void* handle_ = nullptr;
    uint64_t size_ = 0;
    std::string path_;
};

// A whole file mapped into memory, copy-on-write: its bytes without a copy (the system reads them in
// as they are touched, from its file cache); writes to the view never reach the file.
class FileMapping {
public:
    FileMapping() = default;
    ~FileMapping();
    FileMapping(const FileMapping&) = delete;
    FileMapping& operator=(const FileMapping&) = delete;

    // False when the file cannot be mapped (the caller reads it instead).
    bool Map(const FileReader& file);
    const uint8_t* data() const { return view_; }
    uint64_t size() const { return size_; }

private:
    void* mapping_ = nullptr;
    const uint8_t* view_ = nullptr;
    uint64_t size_ = 0;
};

// Writes to a temporary file in the target's folder; Commit renames it over the target. A writer
// destroyed without a successful Commit removes its temporary file and leaves the target as it was;
// so does a process that is killed or ends at once (the system removes the file with its handle).
// Commit flushes the data to the disk first when it replaces an existing file, so that the old file
// is only given up for one that is complete. Parts of the file can be written in any order, and read
// back, at their offsets (WriteAt, ReadAt), or filled in where the file is mapped into memory (Map).
// A process that ends at once (EndAtOnce) while a temporary file is made, or renamed over its
// target, waits until that is done, so that no temporary file is left behind.
class AtomicFileWriter {
public:
    AtomicFileWriter() = default;
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    bool Open(const std::string& path, std::string& error);
    // False once any write failed; Commit then reports it.
    bool Write(const void* data, size_t size);
    // The same at an offset (the file grows as needed). WriteAt and ReadAt may be called from several
    // threads at once (on parts that do not overlap), but not beside Write.
    bool WriteAt(uint64_t offset, const void* data, size_t size);
    // Reads back `size` bytes that were written at `offset`; false (without failing the writer)
    // when they cannot be read.
    bool ReadAt(uint64_t offset, void* data, size_t size);
    // Whether the disk has the room for the file to grow to `size` bytes (the bytes written so far
    // have theirs). False, with the words ("cannot write PATH: there is not the room for it on the
    // disk: it takes ..., and the disk has ... free"), when it has not; true when the room cannot be
    // told (the writes then say what they meet).
    bool HasRoomFor(uint64_t size, std::string& error);
    // Makes the file `size` bytes long (what was written stays; the rest reads zero) and maps all
    // of it into memory for writing, for the caller to change or fill in before Commit (WriteAt and
    // ReadAt see the same bytes). Null when the file cannot be mapped, or the disk has not the room
    // for the bytes not yet written.
    uint8_t* Map(uint64_t size);
    // The file whose commit completes the run: from its rename on the run is complete, and Ctrl-C
    // cancels nothing any more (CancelAtOnce).
    void CompletesRun() { completesRun_ = true; }
    bool Commit(std::string& error);
    void* handle() const { return handle_; }
    bool failed() const { return failed_; }
    unsigned long errorCode() const { return errorCode_; }  // of the write that failed
    // "cannot write PATH: " and what went wrong, in words (WriteErrorText), once a write failed.
    std::string FailureText() const;
    void MarkFailed(unsigned long code) {
        if (!failed_.exchange(true)) errorCode_ = code;
    }

private:
    void Discard();
    void Unmap();
    void* handle_ = nullptr;
    void* mapping_ = nullptr;
    uint8_t* view_ = nullptr;
    std::string path_, temp_;
    std::atomic<bool> failed_{false};
    unsigned long errorCode_ = 0;
    bool completesRun_ = false;
};

// What went wrong writing `path`, in words ("the disk is full", "the folder X does not exist", ...).
std::string WriteErrorText(unsigned long code, const std::string& path);
// What went wrong opening `path` to read it, in words ("no such file", "it is a folder", ...).
std::string OpenErrorText(unsigned long code, const std::string& path);

// The room on the disk of a folder for new bytes; false when it cannot be told. What the system
// says (GetDiskFreeSpaceEx), unless a test set an answer of its own: SetFreeSpaceProbe(probe)
// returns the one before (null: the system's).
using FreeSpaceProbe = bool (*)(const std::string& folder, uint64_t& bytes);
bool FreeSpace(const std::string& folder, uint64_t& bytes);
FreeSpaceProbe SetFreeSpaceProbe(FreeSpaceProbe probe);

// A count of bytes as a user reads it: "2.0 MB (2,100,015 bytes)", "512 bytes".
std::string ByteCountText(uint64_t bytes);

// How long a file that another handle holds is waited for, when it is to be read or replaced
// (5 s); the value it had. For tests.
unsigned long SetHeldFileWait(unsigned long milliseconds);

// Ends the process at once with `status`, saying "fhost: <message>" on standard error: no exit code
// of any library runs, and the temporary files being written go with their handles.
[[noreturn]] void EndAtOnce(const char* message, unsigned status);

// Ctrl-C: ends the process at once as cancelled ("cancelled", exit status 1), the old output left as
// it was; false, ending nothing, once the run's output is committed (the run is complete: it is too
// late to cancel it).
bool CancelAtOnce();

// Whole-buffer forms of the above.
bool WriteFileAtomically(const std::string& path, const void* data, size_t size, std::string& error);
bool ReadFileBytes(const std::string& path, std::vector<unsigned char>& out, size_t limit, std::string& error);
// WriteFileAtomically, unless the file holds these bytes already (kept settings that did not change:
// a file replaced goes to the disk first, which costs more than the run of a small filter).
bool WriteFileUnlessSame(const std::string& path, const void* data, size_t size, std::string& error);

}  // namespace fhost

#endif
