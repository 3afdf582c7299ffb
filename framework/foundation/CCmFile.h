// CCmFile: many numbered entries, each a byte string of any length, inside one disk file. Entries
// are chains of tagged chunks; a directory (itself an entry) records for each number whether it is
// used, its length and its first chunk; freed chunks form a free list that is merged, sorted and
// trimmed lazily. Codes: 0 success, system codes passed through, and those of vx::cmf.
#pragma once

#include "CDynTable.h"
#include "CFile.h"
#include "CmFormat.h"

#include <vector>

class VX_API CCmFile : public CFile {
public:
    struct SEntry {
        unsigned char used;
        unsigned char reserved[3];
        unsigned long size;
        unsigned long first;
    };
    struct SDirectory {
        SEntry directory;
        SEntry freeSpace;
        unsigned long allocated;
        unsigned long usedEntries;
        unsigned long expansion;
        unsigned char reserved[36];
    };
    struct STag {
        unsigned long chunkSize;
        unsigned long used;
        unsigned long next;
    };
    struct SEntryInfo {
        unsigned char used;
        unsigned char fragmented;
        unsigned long dataBytes;
        unsigned long chunkBytes;
        unsigned long chunks;
    };
    struct SInfo {
        unsigned long usedEntries;
        unsigned long allocatedEntries;
        unsigned long expansion;
        SEntryInfo directory;
        SEntryInfo freeList;
    };

    static const char* const kCopyright;

    explicit CCmFile(const FSSpec& spec);
    CCmFile(const CCmFile& other);             // a closed object with the same record
    CCmFile& operator=(const CCmFile& other);  // takes the record and flags when both are closed
    ~CCmFile() override;

    static unsigned long ExpectedFormatId() { return vx::cmf::kFormatId; }
    static const char* ExpectedCopyright() { return kCopyright; }
    static unsigned long ExpectedTagcode() { return 0; }
    static unsigned long ExpectedKeycode() { return 0; }
    const SDirectory& DirData() const { return dirData; }
    CDynTable* DirTable() const { return dirTable; }

    unsigned long Create(unsigned long entries, unsigned long expansion, const char* creator, const char* type);
    unsigned long Open(EPermission permission);
    unsigned long Flush();
    unsigned long Close();
    unsigned long Rebuild();
    unsigned long GetInfo(SInfo& info);

    unsigned long UseEntry(unsigned long n);
    unsigned long UseFreeEntry(unsigned long& n);
    unsigned long FreeEntry(unsigned long n);
    unsigned long AllocateEntry(unsigned long n, unsigned long size);
    unsigned long ReadEntry(unsigned long n, char* buffer);
    unsigned long ReadEntry(unsigned long n, CMemBlock& block);
    unsigned long WriteEntry(unsigned long n, const char* buffer);
    unsigned long WriteEntry(unsigned long n, const CMemBlock& block);
    unsigned long ReadEntryPartial(unsigned long n, char* buffer, unsigned long offset, unsigned long count);
    unsigned long ReadEntryPartial(unsigned long n, CMemBlock& block, unsigned long offset, unsigned long count);
    unsigned long WriteEntryPartial(unsigned long n, const char* buffer, unsigned long offset, unsigned long count);
    unsigned long WriteEntryPartial(unsigned long n, const CMemBlock& block, unsigned long offset, unsigned long count);
    unsigned char EntryIsUsed(unsigned long n) const;
    unsigned long EntrySize(unsigned long n) const;
    unsigned long GetEntryInfo(unsigned long n, SEntryInfo& info);

protected:
    struct Chunk {
        unsigned long offset;
        vx::cmf::Tag tag;
    };

    unsigned long WriteHeader();
    unsigned long ValidateHeader();
    unsigned long ReadDirectoryData();
    unsigned long WriteDirectoryData();
    unsigned long ReadTag(unsigned long offset, STag& tag, unsigned long fileSize) const;
    unsigned long WriteTag(unsigned long offset, const STag& tag);
    unsigned long SetEUsed(SEntry& e);
    unsigned long SetEFree(SEntry& e);
    unsigned long AllocateE(SEntry& e, unsigned long n);
    unsigned long FreeE(SEntry& e);
    unsigned long ReadE(const SEntry& e, char* buffer);
    unsigned long WriteE(const SEntry& e, const char* buffer);
    unsigned long ReadEPartial(const SEntry& e, char* buffer, unsigned long offset, unsigned long count);
    unsigned long WriteEPartial(const SEntry& e, const char* buffer, unsigned long offset, unsigned long count);
    unsigned long NavigateE(const SEntry& e, SEntryInfo& info);
    unsigned long OptimizeEFree();
    unsigned long FlushStructures();
    unsigned long EnoughSpaceOnDisk(unsigned long n) const;
    unsigned long ExpandDirectory(unsigned long rows);
    unsigned long ValidateOpen() const;

    // Directory rows, decoded and encoded; an entry number beyond the table is refused.
    SEntry Row(unsigned long n) const;
    void PutRow(unsigned long n, const SEntry& e);
    // The chunks of a chain from first, checked against the file and, when size is given, against
    // the entry's size.
    unsigned long Walk(unsigned long first, const unsigned long* size, std::vector<Chunk>& chunks) const;
    unsigned long Transfer(const SEntry& e, char* buffer, unsigned long offset, unsigned long count, bool write);

    SDirectory dirData;
    CDynTable* dirTable;
    unsigned char freeChanged;
    unsigned char changed;
};
VX_LAYOUT32(CCmFile::SEntry, 12);
VX_LAYOUT32(CCmFile::SDirectory, 72);
VX_LAYOUT32(CCmFile::STag, 12);
VX_LAYOUT32(CCmFile::SEntryInfo, 16);
VX_LAYOUT32(CCmFile::SInfo, 44);
VX_LAYOUT32(CCmFile, 356);
