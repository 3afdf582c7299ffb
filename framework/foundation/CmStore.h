// The composite file's engine on any store of bytes: numbered entries as chains of tagged chunks, the
// directory, the free list, and the typed items of a resource file on top of them. CCmFile and
// CResourceFile run it on their disk file; a buffer in memory serves the tests and the fuzz target.
// Portable: no system header, and every word of the file is a 32-bit unsigned value.
#pragma once

#include "CmFormat.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace vx {
namespace cmf {

const unsigned long kEndOfFile = 38;     // a read that reaches the end of the file (the system's code)
const unsigned long kWriteFault = 29;    // a write that did not take every byte
const unsigned long kTooLarge = 223;     // a file past 4 GB

// Where the bytes of the file are. Codes: 0, or the system's error code.
class Storage {
public:
    virtual unsigned long Size(std::uint32_t& size) const = 0;
    // Exactly count bytes at offset; a read that ends early answers kEndOfFile.
    virtual unsigned long ReadAt(std::uint32_t offset, void* buffer, std::uint32_t count) const = 0;
    virtual unsigned long WriteAt(std::uint32_t offset, const void* buffer, std::uint32_t count) = 0;
    virtual unsigned long SetSize(std::uint32_t size) = 0;
    // Free bytes on the volume that holds the file.
    virtual unsigned long FreeSpace(std::uint32_t& bytes) const = 0;

protected:
    ~Storage() {}
};

// A table of fixed-size rows that its owner keeps: `allocated` rows of room, the first `used` in
// use, growing by its expansion (never when that is 0), as the framework's dynamic tables do.
class Table {
public:
    virtual bool Exists() const = 0;
    // Replaces the table by an empty one with room for exactly rows rows; false without memory.
    virtual bool Make(std::uint32_t rows, std::uint32_t expansion) = 0;
    virtual void Drop() = 0;  // no table any more
    virtual unsigned char* Data() const = 0;
    virtual std::uint32_t RowSize() const = 0;
    virtual std::uint32_t Used() const = 0;
    virtual std::uint32_t Allocated() const = 0;
    virtual void SetUsed(std::uint32_t rows) = 0;  // at most Allocated()
    // n more rows, copies of row (their bytes left as they were when row is null); false when the
    // table may not or cannot grow.
    virtual bool Append(const unsigned char* row, std::uint32_t n) = 0;
    virtual void Remove(std::uint32_t row, std::uint32_t n) = 0;
    virtual void Optimize() = 0;  // room for the used rows only

    unsigned char* Row(std::uint32_t n) const { return Data() + static_cast<std::size_t>(n) * RowSize(); }

protected:
    ~Table() {}
};

// An entry's chain as the tags tell it.
struct EntryInfo {
    bool used;
    bool fragmented;
    std::uint32_t dataBytes;
    std::uint32_t chunkBytes;
    std::uint32_t chunks;
};

struct FileInfo {
    std::uint32_t usedEntries;
    std::uint32_t allocatedEntries;
    std::uint32_t expansion;
    EntryInfo directory;
    EntryInfo freeList;
};

// What an open composite file keeps between operations besides its rows.
struct Directory {
    Record record;
    bool freeChanged;  // the free list needs merging before it is written
    bool changed;      // the record or the rows differ from the file
    bool checked;      // every chain was found sound since the file was opened
};

// The composite file's operations on a store whose directory rows are in rows. Codes: 0, the
// store's own, and those of CmFormat.h.
class Composite {
public:
    Composite(Storage& io, Table& rows, Directory& dir) : io(io), rows(rows), dir(dir) {}

    // Lays a new file with entries rows out on an empty store.
    unsigned long Format(std::uint32_t entries, std::uint32_t expansion);
    // Checks the header and the record and reads the directory; nothing is kept when it fails.
    unsigned long Open();
    // Merges the free list and writes the record and the rows when they changed.
    unsigned long Flush();
    // Flush, then no rows.
    unsigned long Close();
    bool IsOpen() const { return rows.Exists(); }

    unsigned long GetInfo(FileInfo& info) const;
    unsigned long UseEntry(std::uint32_t n);
    unsigned long UseFreeEntry(std::uint32_t& n);
    unsigned long FreeEntry(std::uint32_t n);
    unsigned long AllocateEntry(std::uint32_t n, std::uint32_t size);
    unsigned long ReadEntry(std::uint32_t n, void* buffer) const;
    unsigned long WriteEntry(std::uint32_t n, const void* buffer);
    unsigned long ReadEntryPartial(std::uint32_t n, void* buffer, std::uint32_t offset, std::uint32_t count) const;
    unsigned long WriteEntryPartial(std::uint32_t n, const void* buffer, std::uint32_t offset, std::uint32_t count);
    bool EntryIsUsed(std::uint32_t n) const;
    std::uint32_t EntrySize(std::uint32_t n) const;
    unsigned long GetEntryInfo(std::uint32_t n, EntryInfo& info) const;
    std::uint32_t Allocated() const { return rows.Exists() ? dir.record.allocated : 0; }

private:
    struct Chunk {
        std::uint32_t offset;
        Tag tag;
    };

    unsigned long ReadTag(std::uint32_t offset, Tag& tag, std::uint32_t fileSize) const;
    unsigned long WriteTag(std::uint32_t offset, const Tag& tag);
    unsigned long WriteRecord();
    Entry Row(std::uint32_t n) const;
    void PutRow(std::uint32_t n, const Entry& e);
    unsigned long EnoughSpaceOnDisk(std::uint32_t n) const;
    unsigned long Walk(std::uint32_t first, const std::uint32_t* size, std::vector<Chunk>& chunks) const;
    unsigned long Transfer(const Entry& e, unsigned char* buffer, std::uint32_t offset, std::uint32_t count,
                           bool write) const;
    unsigned long Navigate(const Entry& e, EntryInfo& info) const;
    unsigned long FreeE(Entry& e);
    unsigned long OptimizeFree();
    unsigned long AllocateE(Entry& e, std::uint32_t n);
    unsigned long FlushStructures();
    unsigned long ExpandDirectory(std::uint32_t rows);
    unsigned long Check(std::uint32_t n) const;  // open and n a row of the directory
    unsigned long CheckRows() const;
    // Before the first change to a file's chunks: every chain (directory, free list, each used
    // entry) lies inside the file, agrees with its size, and no two chunks overlap. A file that
    // fails is changed in nothing: a damaged file is reported and left as it is.
    unsigned long CheckChains();

    Storage& io;
    Table& rows;
    Directory& dir;
};

// The bytes of a file in memory, growing as they are written.
class MemoryStorage : public Storage {
public:
    explicit MemoryStorage(std::vector<unsigned char> bytes = {}, std::uint32_t freeSpace = 0xFFFFFFFFu)
        : bytes(std::move(bytes)), freeSpace(freeSpace) {}
    unsigned long Size(std::uint32_t& size) const override;
    unsigned long ReadAt(std::uint32_t offset, void* buffer, std::uint32_t count) const override;
    unsigned long WriteAt(std::uint32_t offset, const void* buffer, std::uint32_t count) override;
    unsigned long SetSize(std::uint32_t size) override;
    unsigned long FreeSpace(std::uint32_t& bytes) const override;

    std::vector<unsigned char> bytes;
    std::uint32_t freeSpace;
};

// Rows in memory that grow and shrink as the framework's dynamic tables do.
class MemoryTable : public Table {
public:
    explicit MemoryTable(std::uint32_t rowSize, bool exists = false, std::uint32_t expansion = 4);
    bool Exists() const override { return exists; }
    bool Make(std::uint32_t rows, std::uint32_t expansion) override;
    void Drop() override;
    unsigned char* Data() const override { return const_cast<unsigned char*>(bytes.data()); }
    std::uint32_t RowSize() const override { return rowSize; }
    std::uint32_t Used() const override { return used; }
    std::uint32_t Allocated() const override { return allocated; }
    void SetUsed(std::uint32_t rows) override { used = rows; }
    bool Append(const unsigned char* row, std::uint32_t n) override;
    void Remove(std::uint32_t row, std::uint32_t n) override;
    void Optimize() override;

private:
    std::vector<unsigned char> bytes;
    std::uint32_t rowSize;
    std::uint32_t expansion;
    std::uint32_t allocated;
    std::uint32_t used;
    bool exists;
};

}  // namespace cmf
}  // namespace vx
