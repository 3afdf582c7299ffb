// CFile: a handle on one disk file named by a file specification. Every operation returns 0 or
// the system's error code, passed through unchanged.
#pragma once

#include "CMemBlock.h"

// A file specification: on Windows a NUL-terminated path of at most 259 characters.
struct VX_API FSSpec {
    char name[260];
};
VX_LAYOUT32(FSSpec, 260);

namespace vx {
// Fills spec with the path; 0 (and an empty spec) when the path does not fit.
VX_API unsigned char MakeSpec(FSSpec& spec, const char* path);
// The folder part of a path, up to and including its last separator ("" when there is none).
VX_API void FolderOf(const char* path, char* folder, std::size_t capacity);
}  // namespace vx

class VX_API CFile : public CBaseObject {
public:
    enum EPermission : unsigned long { kRead = 0x80000000UL, kReadWrite = 0xC0000000UL };
    enum EPosMode { kFromStart = 0, kFromCurrent = 1, kFromEnd = 2 };
    typedef unsigned long (*FreeSpaceProcPtr)(const char* path, unsigned long& bytes);

    static const char kTempFilePrefix[];

    CFile();
    explicit CFile(const FSSpec& spec);
    CFile(const CFile& other);             // copies nothing but the base
    CFile& operator=(const CFile& other);  // changes nothing
    ~CFile() override;

    unsigned char IsOpen() const { return open; }
    const FSSpec& FileSpec() const { return spec; }
    void* FileRef() const { return ref; }

    unsigned long Create(const char* creator, const char* type);
    unsigned long Delete();
    unsigned long Open(EPermission permission);
    unsigned long Close();
    unsigned long Flush() const;
    unsigned long GetSize(unsigned long& size) const;
    unsigned long GetFSize(unsigned long& size) const;
    unsigned long SetSize(unsigned long size);
    unsigned long GetFilePos(long& position) const;
    unsigned long SetFilePos(EPosMode mode, long distance);
    unsigned long Read(unsigned long& count, char* buffer, unsigned char strict) const;
    unsigned long Read(unsigned long& count, CMemBlock& block, unsigned char strict) const;
    unsigned long Write(unsigned long& count, const char* buffer);
    unsigned long Write(unsigned long& count, const CMemBlock& block);
    unsigned long IsLocked(unsigned char& flag) const;
    unsigned long IsOnReadOnlyVolume(unsigned char& flag) const;
    unsigned long IsReadOnly(unsigned char& flag) const;
    unsigned long FreeSpaceOnVolume(unsigned long& bytes) const;

    static unsigned long Exchange(FSSpec& a, FSSpec& b);
    static unsigned long Exchange(CFile& a, CFile& b);
    static unsigned long MakeTemporarySpec(FSSpec& result);
    static unsigned long MakeTemporarySpecSimilarTo(const FSSpec& model, FSSpec& result);

    // Free bytes of the volume that holds path: the system's answer unless a procedure is set
    // (null puts the system back).
    static unsigned long VolumeFreeSpace(const char* path, unsigned long& bytes);
    static void SetFreeSpaceProc(FreeSpaceProcPtr proc);

protected:
    // Moves the position to an unsigned offset from the start of the file.
    unsigned long SeekTo(unsigned long offset) const;
    // Reads or writes exactly count bytes at offset; a short read is 38 (end of file).
    unsigned long ReadAt(unsigned long offset, void* buffer, unsigned long count) const;
    unsigned long WriteAt(unsigned long offset, const void* buffer, unsigned long count);

    FSSpec spec;
    void* ref;
    unsigned long permission;
    unsigned char open;
};
VX_LAYOUT32(CFile, 276);
