// CCmFile: many numbered entries, each a byte string of any length, inside one disk file. Entries
// are chains of tagged chunks; a directory (itself an entry) records for each number whether it is
// used, its length and its first chunk; freed chunks form a free list that is merged, sorted and
// trimmed lazily. Codes: 0 success, system codes passed through, and those of vx::cmf. The file's
// structures are read and written by the portable engine of CmStore.h; this class gives it the disk
// file and keeps its state.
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
    // The portable engine (CmStore.h) on this object's file, record and rows, for one operation
    // (CmEngine.h).
    class Engine;

    unsigned long ValidateOpen() const;  // 0 when open with its directory read

    SDirectory dirData;
    CDynTable* dirTable;
    unsigned char freeChanged;  // 1: the free list needs merging; 2: the chains were checked
    unsigned char changed;
};
VX_LAYOUT32(CCmFile::SEntry, 12);
VX_LAYOUT32(CCmFile::SDirectory, 72);
VX_LAYOUT32(CCmFile::STag, 12);
VX_LAYOUT32(CCmFile::SEntryInfo, 16);
VX_LAYOUT32(CCmFile::SInfo, 44);
VX_LAYOUT32(CCmFile, 356);
