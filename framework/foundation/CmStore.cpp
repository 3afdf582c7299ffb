/*
 * A chunked store on a byte storage io: a fixed header, a directory record at 556, and chains of
 * chunks, each chunk led by a 12-byte tag giving its size, its data bytes and the next chunk.
 * Composite keeps the directory rows in a Table loaded by Open, and keeps the record and the
 * changed, freeChanged and checked flags in dir. Entry calls edit rows and chains, and Flush or
 * Close merge the free list and then write the rows and the record back. Freed chains join a free
 * list that AllocateE draws on before growing the file. MemoryStorage and MemoryTable do the same
 * storage and table work in memory.
 */
#include "CmStore.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace vx {
namespace cmf {

namespace {

// After a free chunk is taken, a remainder of at most this many bytes stays inside it as unused
// capacity instead of being split off as a new free chunk.
const std::uint32_t kMaxSlack = 44;  // a leftover this small stays in its chunk
// EnoughSpaceOnDisk asks for this much beyond the bytes actually needed.
const std::uint32_t kMargin = 4096;  // free bytes kept on the volume

// A used row with no data has size 0 and first 0, which is what CheckRows demands.
Entry UsedEntry() { return Entry{1, 0, 0}; }

}  // namespace

// --- low-level structures ------------------------------------------------------------------------

unsigned long Composite::Check(std::uint32_t n) const {
    // kNotOpen means the rows are gone (closed, or Open failed); most callers report it as
    // kBadDirectory.
    if (!rows.Exists()) return kNotOpen;
    if (n >= dir.record.allocated) return kBadDirectory;
    return kOk;
}

unsigned long Composite::WriteRecord() {
    // Same guard as CheckRecord applies on reopening, so a record that could not be read back is
    // never written.
    if (dir.record.allocated == 0 || dir.record.allocated < dir.record.usedEntries) return kBadDirectory;
    unsigned char bytes[kDirRecordSize];
    EncodeRecord(bytes, dir.record);
    return io.WriteAt(kDirRecordOffset, bytes, kDirRecordSize);
}

unsigned long Composite::ReadTag(std::uint32_t offset, Tag& tag, std::uint32_t fileSize) const {
    // The bounds are checked before reading, so a next pointer beyond the file gives kBadChain
    // rather than a storage error. A short read is also a broken chain, because the file is
    // shorter than its chains claim.
    if (offset < kFirstChunk || offset > fileSize || fileSize - offset < kTagSize) return kBadChain;
    unsigned char bytes[kTagSize];
    if (unsigned long e = io.ReadAt(offset, bytes, kTagSize)) return e == kEndOfFile ? kBadChain : e;
    const Tag t = DecodeTag(bytes);
    if (CheckTag(offset, t, fileSize)) return kBadChain;
    tag = t;
    return kOk;
}

unsigned long Composite::WriteTag(std::uint32_t offset, const Tag& tag) {
    unsigned char bytes[kTagSize];
    EncodeTag(bytes, tag);
    return io.WriteAt(offset, bytes, kTagSize);
}

Entry Composite::Row(std::uint32_t n) const {
    // Rows from disk may hold any nonzero flag byte; callers compare used to 1, so it is folded
    // here.
    Entry e = DecodeEntry(rows.Row(n));
    e.used = e.used ? 1 : 0;
    return e;
}

void Composite::PutRow(std::uint32_t n, const Entry& e) {
    EncodeEntry(rows.Row(n), e);
    // Marks the directory changed so that FlushStructures rewrites the rows.
    dir.changed = true;
}

unsigned long Composite::EnoughSpaceOnDisk(std::uint32_t n) const {
    std::uint32_t bytes = 0;
    if (io.FreeSpace(bytes)) return kDiskFull;
    // Compared in 64 bits so that n + kMargin cannot wrap: n = 1000 needs more than 5096 free
    // bytes. A failed free-space query also counts as a full disk.
    return static_cast<std::uint64_t>(bytes) > static_cast<std::uint64_t>(n) + kMargin ? kOk : kDiskFull;
}

// Collects the chain that starts at first, in link order. With size given, the data bytes must add
// up to it exactly, and a size of 0 gives an empty chain without reading anything. With nullptr
// (the free list) any total is accepted.
unsigned long Composite::Walk(std::uint32_t first, const std::uint32_t* size, std::vector<Chunk>& chunks) const {
    chunks.clear();
    if (size && *size == 0) return kOk;
    std::uint32_t length = 0;
    if (unsigned long e = io.Size(length)) return e;
    // A file of length bytes holds at most length / 12 tags, so a longer walk must have revisited
    // a chunk: a 1200-byte file allows 101.
    const std::uint32_t limit = length / kTagSize + 1;
    std::uint64_t total = 0;
    try {
        for (std::uint32_t offset = first; offset != 0;) {
            if (chunks.size() > limit) return kBadChain;  // a chain that runs in a circle
            Tag t;
            if (unsigned long e = ReadTag(offset, t, length)) return e;
            if (size && total + t.used > *size) return kBadChain;
            total += t.used;
            chunks.push_back(Chunk{offset, t});
            offset = t.next;
        }
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
    if (size && total != *size) return kBadChain;
    return kOk;
}

// --- entry operations ----------------------------------------------------------------------------

unsigned long Composite::Transfer(const Entry& e, unsigned char* buffer, std::uint32_t offset, std::uint32_t count,
                                  bool write) const {
    // Copies count bytes at data position offset of the entry, crossing chunk boundaries. With
    // chunks holding 10 and 20 bytes, offset 15 and count 10, the first chunk is skipped, and the
    // second is read from its 5th data byte for 10 bytes.
    if (count == 0) return kOk;
    // Written as two tests so that offset + count never has to be formed and cannot wrap.
    if (offset > e.size || count > e.size - offset) return kBadDirectory;
    std::vector<Chunk> chunks;
    if (unsigned long r = Walk(e.first, &e.size, chunks)) return r;
    std::uint32_t before = 0;  // data bytes of the chunks already passed
    std::uint32_t done = 0;
    for (const Chunk& c : chunks) {
        if (done == count) break;
        const std::uint32_t start = before;
        before += c.tag.used;
        const std::uint32_t pos = offset + done;
        if (pos >= before) continue;  // this chunk's data lies wholly before the position
        const std::uint32_t from = pos - start;
        std::uint32_t n = c.tag.used - from;
        if (n > count - done) n = count - done;
        const std::uint32_t at = c.offset + kTagSize + from;
        const unsigned long r = write ? io.WriteAt(at, buffer + done, n) : io.ReadAt(at, buffer + done, n);
        if (r) return r == kEndOfFile ? kBadChain : r;
        done += n;
    }
    return done == count ? kOk : kBadChain;
}

// Counts an entry's chunks and bytes. An entry is fragmented unless it has no chain or one chunk
// filled exactly: a 112-byte chunk holding 100 bytes is not fragmented, but one holding 90 bytes
// is.
unsigned long Composite::Navigate(const Entry& e, EntryInfo& info) const {
    std::memset(&info, 0, sizeof(info));
    info.used = e.used != 0;
    std::vector<Chunk> chunks;
    if (unsigned long r = Walk(e.first, &e.size, chunks)) return r;
    for (const Chunk& c : chunks) {
        info.dataBytes += c.tag.used;
        info.chunkBytes += c.tag.chunkSize;
    }
    info.chunks = static_cast<std::uint32_t>(chunks.size());
    info.fragmented =
        !(chunks.empty() || (chunks.size() == 1 && chunks[0].tag.chunkSize == chunks[0].tag.used + kTagSize));
    return kOk;
}

// Returns the entry's whole chain to the free list in one step. Each tag is marked full (used =
// capacity, which CheckChains requires of free chunks), the last tag is linked to the old head,
// and the entry's first chunk becomes the new head. An unused entry gives kSameState. The entry
// ends all zeros, so AllocateE marks it used again.
unsigned long Composite::FreeE(Entry& e) {
    if (!e.used) return kSameState;
    if (e.size != 0) {
        std::vector<Chunk> chunks;
        if (unsigned long r = Walk(e.first, &e.size, chunks)) return r;  // nothing written yet
        std::uint64_t capacity = 0;
        for (std::size_t k = 0; k < chunks.size(); ++k) {
            Chunk& c = chunks[k];
            c.tag.used = c.tag.chunkSize - kTagSize;
            if (k + 1 == chunks.size()) c.tag.next = dir.record.freeSpace.first;
            capacity += c.tag.used;
            if (unsigned long r = WriteTag(c.offset, c.tag)) return r;
        }
        if (!chunks.empty()) {
            dir.record.freeSpace.size += static_cast<std::uint32_t>(capacity);
            dir.record.freeSpace.first = e.first;
            // freeChanged tells OptimizeFree that there are new chunks to merge.
            dir.freeChanged = true;
            dir.changed = true;
        }
    }
    e = Entry{0, 0, 0};
    dir.changed = true;
    return kOk;
}

// Sorts the free chunks by offset, joins neighbours, cuts the file where the last free chunk
// reaches its end, and rewrites every tag as a fresh list in offset order. For example, free
// chunks at 700 (100 bytes) and 800 (50 bytes) become one 150-byte chunk; in an 850-byte file the
// file shrinks to 700 and the list empties.
unsigned long Composite::OptimizeFree() {
    // Nothing was freed since the last pass, or the list is empty, so there is nothing to merge.
    if (!dir.freeChanged || dir.record.freeSpace.size == 0) {
        dir.freeChanged = false;
        return kOk;
    }
    std::vector<Chunk> chunks;
    if (unsigned long r = Walk(dir.record.freeSpace.first, nullptr, chunks)) return r;
    std::uint32_t length = 0;
    if (unsigned long e = io.Size(length)) return e;
    std::vector<Chunk> merged;
    try {
        std::sort(chunks.begin(), chunks.end(), [](const Chunk& a, const Chunk& b) { return a.offset < b.offset; });
        for (const Chunk& c : chunks) {
            if (!merged.empty()) {
                Chunk& last = merged.back();
                const std::uint64_t end = static_cast<std::uint64_t>(last.offset) + last.tag.chunkSize;
                if (end > c.offset) return kBadChain;  // free chunks that overlap
                if (end == c.offset) {
                    last.tag.chunkSize += c.tag.chunkSize;
                    continue;
                }
            }
            merged.push_back(c);
        }
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
    if (!merged.empty() && merged.back().offset + merged.back().tag.chunkSize == length) {
        if (unsigned long e = io.SetSize(merged.back().offset)) return e;
        merged.pop_back();
    }
    std::uint64_t capacity = 0;
    for (std::size_t k = 0; k < merged.size(); ++k) {
        Chunk& c = merged[k];
        c.tag.used = c.tag.chunkSize - kTagSize;
        c.tag.next = k + 1 < merged.size() ? merged[k + 1].offset : 0;
        capacity += c.tag.used;
        if (unsigned long r = WriteTag(c.offset, c.tag)) return r;
    }
    // The head and the size are recomputed from the merged list, so the list now runs in offset
    // order.
    dir.record.freeSpace.first = merged.empty() ? 0 : merged.front().offset;
    dir.record.freeSpace.size = static_cast<std::uint32_t>(capacity);
    dir.freeChanged = false;
    dir.changed = true;
    return kOk;
}

// Gives the entry a fresh chain of exactly n data bytes. The old chain is freed first, so its
// contents are not carried over. The new chain takes free chunks in list order, then appends at
// most one chunk at the end of the file.
unsigned long Composite::AllocateE(Entry& e, std::uint32_t n) {
    if (n == e.size) return kOk;
    // The disk check comes before anything is freed, so a full disk leaves the entry as it was;
    // only the part that the free list cannot cover is asked for.
    if (n > e.size) {
        const std::uint32_t grow = n - e.size;
        if (grow > dir.record.freeSpace.size)
            if (unsigned long r = EnoughSpaceOnDisk(grow - dir.record.freeSpace.size)) return r;
    }
    if (unsigned long r = FreeE(e)) return r;
    e = UsedEntry();
    dir.changed = true;
    if (n == 0) return kOk;
    // Merging first lets the chunks just freed from this entry be reused, and trims a free tail
    // off the file.
    if (unsigned long r = OptimizeFree()) return r;

    // Plan the chain: free chunks in list order, then one new chunk at the end of the file.
    std::uint32_t length = 0;
    if (unsigned long r = io.Size(length)) return r;
    struct Taken {
        std::uint32_t offset;
        Tag tag;
    };
    std::vector<Taken> taken;
    std::uint32_t remaining = n;
    std::uint32_t freeSize = dir.record.freeSpace.size;
    std::uint32_t head = dir.record.freeSpace.first;
    bool split = false;
    std::uint32_t splitAt = 0;
    Tag splitTag{0, 0, 0};
    try {
        const std::uint32_t limit = length / kTagSize + 1;
        while (remaining > 0 && freeSize > 0) {
            if (head == 0 || taken.size() > limit) return kBadChain;  // the list is shorter than its size
            Tag t;
            if (unsigned long r = ReadTag(head, t, length)) return r;
            const std::uint32_t capacity = t.chunkSize - kTagSize;
            // Each free chunk gives its full capacity until the request is met.
            const std::uint32_t take = remaining < capacity ? remaining : capacity;
            if (take > freeSize) return kBadChain;
            freeSize -= take;
            remaining -= take;
            taken.push_back(Taken{head, Tag{t.chunkSize, take, 0}});
            head = t.next;
            // The last chunk taken has room left. If the leftover is larger than kMaxSlack, it
            // becomes a new free chunk right after the data taken. For example, with a 212-byte
            // chunk (capacity 200) and 100 bytes wanted, the chunk shrinks to 112 and a 100-byte
            // free chunk holding 88 bytes starts at offset + 112. Its tag costs freeSize 12 bytes
            // more.
            if (remaining == 0 && freeSize > 0) {
                const std::uint32_t leftover = capacity - take;
                if (leftover <= kMaxSlack) {
                    // A small leftover stays in the chunk but leaves the free count: capacity 130
                    // with 100 taken drops 30 from freeSize.
                    freeSize -= leftover < freeSize ? leftover : freeSize;
                } else {
                    split = true;
                    splitAt = taken.back().offset + kTagSize + take;
                    splitTag = Tag{leftover, leftover - kTagSize, head};
                    head = splitAt;
                    freeSize = freeSize >= kTagSize ? freeSize - kTagSize : 0;
                    taken.back().tag.chunkSize = take + kTagSize;
                }
            }
        }
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
    const std::uint32_t appendAt = length;
    // Offsets are 32-bit, so the appended chunk must end below 4 GB; anything past that is
    // reported as a full disk.
    if (remaining > 0 && remaining > 0xFFFFFFFFu - kTagSize - length) return kDiskFull;

    // The file is extended and the new chunk's tag written before any earlier tag points at it.
    if (remaining > 0) {
        if (unsigned long r = io.SetSize(appendAt + kTagSize + remaining)) return r;
        if (unsigned long r = WriteTag(appendAt, Tag{remaining + kTagSize, remaining, 0})) return r;
    }
    for (std::size_t k = 0; k < taken.size(); ++k) {
        // Each tag links to the next chunk taken, then to the appended chunk; 0 ends the chain.
        taken[k].tag.next = k + 1 < taken.size() ? taken[k + 1].offset : (remaining > 0 ? appendAt : 0);
        if (unsigned long r = WriteTag(taken[k].offset, taken[k].tag)) return r;
    }
    if (split)
        if (unsigned long r = WriteTag(splitAt, splitTag)) return r;
    dir.record.freeSpace.size = freeSize;
    dir.record.freeSpace.first = head;
    e.size = n;
    // With no free chunk taken, the chain starts at the appended chunk at the old end of the file.
    e.first = taken.empty() ? appendAt : taken.front().offset;
    dir.changed = true;
    return kOk;
}

// Writes the whole row table into the directory's own chain, then the record; this is skipped when
// nothing changed. The table must hold at least allocated rows, and the chain must be exactly
// allocated * 12 bytes.
unsigned long Composite::FlushStructures() {
    if (!dir.changed) return kOk;
    const Record& r = dir.record;
    if (r.allocated == 0 || r.allocated < r.usedEntries) return kBadDirectory;
    if (r.directory.size != 0) {
        if (!rows.Exists() || rows.Used() < r.allocated ||
            static_cast<std::uint64_t>(r.directory.size) != static_cast<std::uint64_t>(r.allocated) * kEntrySize)
            return kBadDirectory;
        if (unsigned long e = Transfer(r.directory, rows.Data(), 0, r.directory.size, true)) return e;
    }
    if (unsigned long e = WriteRecord()) return e;
    dir.changed = false;
    return kOk;
}

// Grows the table by expansion rows, or by more if wanted needs it: with allocated 100, expansion
// 32 and wanted 150, growth is 50 and the directory becomes 1800 bytes. AllocateE rebuilds the
// directory's chain without its old bytes, so the closing FlushStructures rewrites every row from
// memory.
unsigned long Composite::ExpandDirectory(std::uint32_t wanted) {
    if (dir.record.expansion == 0) return kCannotGrow;
    const std::uint32_t need = wanted > dir.record.allocated ? wanted - dir.record.allocated : 0;
    const std::uint32_t growth = dir.record.expansion > need ? dir.record.expansion : need;
    const std::uint64_t newRows = static_cast<std::uint64_t>(dir.record.allocated) + growth;
    if (newRows * kEntrySize > 0xFFFFFFFFull) return kBadDirectory;
    const std::uint32_t added = growth * kEntrySize;
    if (added > dir.record.freeSpace.size)
        if (unsigned long r = EnoughSpaceOnDisk(added - dir.record.freeSpace.size)) return r;
    // Checked before the table or any chain changes, so a damaged file fails before the directory
    // starts to grow.
    if (unsigned long r = CheckChains()) return r;
    const std::uint32_t oldRows = rows.Used();
    if (!rows.Append(nullptr, growth)) return kNoMemory;
    // New rows are zeroed, which marks them free the way CheckRows expects.
    std::memset(rows.Row(oldRows), 0, static_cast<std::size_t>(growth) * kEntrySize);
    if (unsigned long r = AllocateE(dir.record.directory, static_cast<std::uint32_t>(newRows * kEntrySize))) {
        // The appended rows are removed again so that the table matches allocated.
        rows.Remove(oldRows, growth);
        return r;
    }
    dir.record.allocated = static_cast<std::uint32_t>(newRows);
    dir.changed = true;
    return FlushStructures();
}

// The rows as the engine leaves them: a free row is all zeros, a used row without data has no
// chain, and the record counts the used rows. A row freed by hand with its chain still named, or a
// count that disagrees, would hand out an entry that something else still holds.
unsigned long Composite::CheckRows() const {
    std::uint32_t used = 0;
    for (std::uint32_t n = 0; n < dir.record.allocated; ++n) {
        const Entry e = DecodeEntry(rows.Row(n));
        if (!e.used) {
            if (e.size || e.first) return kBadDirectory;
        } else {
            if (e.size == 0 && e.first != 0) return kBadDirectory;
            ++used;
        }
    }
    return used == dir.record.usedEntries ? kOk : kBadDirectory;
}

// Gathers the chunks of the directory, the free list and every used entry, and fails if two of
// them overlap once sorted by offset. Free chunks must also be full and add up to freeSpace.size.
// Success is remembered in dir.checked, and Close and Format clear it.
unsigned long Composite::CheckChains() {
    if (dir.checked) return kOk;
    std::vector<Chunk> all, chunks;
    try {
        if (unsigned long r = Walk(dir.record.directory.first, &dir.record.directory.size, chunks)) return r;
        all.insert(all.end(), chunks.begin(), chunks.end());
        // Walk clears chunks itself, so the same vector serves for every chain.
        if (unsigned long r = Walk(dir.record.freeSpace.first, nullptr, chunks)) return r;
        std::uint64_t capacity = 0;
        for (const Chunk& c : chunks) {
            if (c.tag.used != c.tag.chunkSize - kTagSize) return kBadChain;  // free chunks are empty
            capacity += c.tag.used;
        }
        if (capacity != dir.record.freeSpace.size) return kBadChain;
        all.insert(all.end(), chunks.begin(), chunks.end());
        for (std::uint32_t n = 0; n < dir.record.allocated; ++n) {
            const Entry e = Row(n);
            if (!e.used || e.size == 0) continue;
            if (unsigned long r = Walk(e.first, &e.size, chunks)) return r;
            all.insert(all.end(), chunks.begin(), chunks.end());
        }
        std::sort(all.begin(), all.end(), [](const Chunk& a, const Chunk& b) { return a.offset < b.offset; });
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
    for (std::size_t k = 1; k < all.size(); ++k)
        if (static_cast<std::uint64_t>(all[k - 1].offset) + all[k - 1].tag.chunkSize > all[k].offset) return kBadChain;
    dir.checked = true;
    return kOk;
}

// --- file life -------------------------------------------------------------------------------------

unsigned long Composite::Format(std::uint32_t entries, std::uint32_t expansion) {
    // Builds a fresh file: the header, the record, and a directory chain for entries rows. With
    // entries 16, the 192-byte directory goes in a chunk at 628, and the file becomes 832 bytes.
    if (entries == 0 || entries > 0xFFFFFFFFu / kEntrySize || expansion > kMaxExpansion) return kBadDirectory;
    dir = Directory{};
    // Make reserves the rows and Append sets the count in use to entries.
    if (!rows.Make(entries, expansion) || !rows.Append(nullptr, entries)) {
        rows.Drop();
        return kNoMemory;
    }
    std::memset(rows.Data(), 0, static_cast<std::size_t>(entries) * kEntrySize);
    dir.record.directory = UsedEntry();
    dir.record.freeSpace = UsedEntry();
    dir.record.allocated = entries;
    dir.record.expansion = expansion;
    // Cutting the file to the fixed area drops any earlier contents, so the directory chunk lands
    // at 628.
    unsigned long result = io.SetSize(kFirstChunk);
    if (!result) {
        unsigned char header[kHeaderSize];
        EncodeHeader(header);
        result = io.WriteAt(0, header, kHeaderSize);
    }
    if (!result) result = AllocateE(dir.record.directory, entries * kEntrySize);
    if (!result) {
        dir.changed = true;
        result = FlushStructures();
    }
    // The rows are dropped whatever the result, so entry calls fail until Open.
    rows.Drop();
    dir.changed = false;
    dir.freeChanged = false;
    dir.checked = false;
    return result;
}

// Validates the header and the record, reads the directory chain into the rows and checks them.
// Any failure drops the rows, so later entry calls are refused.
unsigned long Composite::Open() {
    dir = Directory{};
    std::uint32_t length = 0;
    unsigned long result = io.Size(length);
    if (!result && length <= kFirstChunk) result = kNotComposite;
    unsigned char header[kHeaderSize];
    if (!result) result = io.ReadAt(0, header, kHeaderSize);
    if (!result) result = CheckHeader(header, length);
    if (!result) {
        unsigned char bytes[kDirRecordSize];
        result = io.ReadAt(kDirRecordOffset, bytes, kDirRecordSize);
        if (!result) {
            dir.record = DecodeRecord(bytes);
            // Folded so that CheckRecord's used tests and any later write see exact 1 or 0 flags.
            dir.record.directory.used = dir.record.directory.used ? 1 : 0;
            dir.record.freeSpace.used = dir.record.freeSpace.used ? 1 : 0;
            result = CheckRecord(dir.record);
        }
    }
    // The directory must fit in the file before memory is taken for it.
    if (!result && dir.record.directory.size > length - kFirstChunk) result = kBadDirectory;
    if (!result && (!rows.Make(dir.record.allocated, dir.record.expansion) ||
                    !rows.Append(nullptr, dir.record.allocated)))
        result = kNoMemory;
    if (!result) result = Transfer(dir.record.directory, rows.Data(), 0, dir.record.directory.size, false);
    if (!result) result = CheckRows();
    if (result) {
        rows.Drop();
        dir.changed = false;
        dir.freeChanged = false;
    }
    return result;
}

// Keeps the file open. Close does the same work, then drops the rows and clears the flags even
// when writing fails.
unsigned long Composite::Flush() {
    if (!rows.Exists()) return kBadDirectory;
    if (unsigned long r = OptimizeFree()) return r;
    return FlushStructures();
}

unsigned long Composite::Close() {
    unsigned long result = rows.Exists() ? kOk : kBadDirectory;
    if (!result) result = OptimizeFree();
    if (!result) result = FlushStructures();
    rows.Drop();
    dir.changed = false;
    dir.freeChanged = false;
    dir.checked = false;
    return result;
}

// --- entries ---------------------------------------------------------------------------------------

unsigned long Composite::GetInfo(FileInfo& info) const {
    std::memset(&info, 0, sizeof(info));
    if (!rows.Exists()) return kBadDirectory;
    info.usedEntries = dir.record.usedEntries;
    info.allocatedEntries = dir.record.allocated;
    info.expansion = dir.record.expansion;
    if (unsigned long r = Navigate(dir.record.directory, info.directory)) return r;
    info.directory.used = true;
    std::vector<Chunk> chunks;
    // The free list has no exact data total to check against, so it is walked without one.
    if (unsigned long r = Walk(dir.record.freeSpace.first, nullptr, chunks)) return r;
    info.freeList.used = true;
    for (const Chunk& c : chunks) {
        info.freeList.dataBytes += c.tag.used;
        info.freeList.chunkBytes += c.tag.chunkSize;
    }
    info.freeList.chunks = static_cast<std::uint32_t>(chunks.size());
    info.freeList.fragmented =
        !(chunks.empty() || (chunks.size() == 1 && chunks[0].tag.chunkSize == chunks[0].tag.used + kTagSize));
    return kOk;
}

// A number past the table grows it to at least n + 1 rows; n = 0xFFFFFFFF is refused because n + 1
// would wrap. An entry already in use gives kSameState.
unsigned long Composite::UseEntry(std::uint32_t n) {
    if (!rows.Exists()) return kBadDirectory;
    if (n >= dir.record.allocated) {
        if (n == 0xFFFFFFFFu) return kBadDirectory;
        if (unsigned long r = ExpandDirectory(n + 1)) return r;
    }
    Entry e = Row(n);
    if (e.used) return kSameState;
    PutRow(n, UsedEntry());
    ++dir.record.usedEntries;
    return kOk;
}

unsigned long Composite::UseFreeEntry(std::uint32_t& n) {
    if (!rows.Exists()) return kBadDirectory;
    std::uint32_t k = 0;
    while (k < dir.record.allocated && Row(k).used) ++k;
    if (k == dir.record.allocated) {
        // Every row is used, yet the record counts fewer, so the rows and the record disagree.
        if (dir.record.usedEntries < dir.record.allocated) return kBadDirectory;
        if (unsigned long r = ExpandDirectory(k + 1)) return r;
    }
    PutRow(k, UsedEntry());
    ++dir.record.usedEntries;
    n = k;
    return kOk;
}

// Chains are checked only when the entry has data, since only then are tags rewritten. The used
// count never drops below zero.
unsigned long Composite::FreeEntry(std::uint32_t n) {
    if (unsigned long r = Check(n)) return r == kNotOpen ? kBadDirectory : r;
    Entry e = Row(n);
    if (e.used && e.size)
        if (unsigned long r = CheckChains()) return r;
    if (unsigned long r = FreeE(e)) return r;
    PutRow(n, e);
    if (dir.record.usedEntries) --dir.record.usedEntries;
    return kOk;
}

// The row is written back even when AllocateE fails, because by then the old chain may already be
// freed. An unchanged size skips the check and returns at once.
unsigned long Composite::AllocateEntry(std::uint32_t n, std::uint32_t size) {
    if (unsigned long r = Check(n)) return r == kNotOpen ? kBadDirectory : r;
    Entry e = Row(n);
    if (e.size != size)
        if (unsigned long r = CheckChains()) return r;
    const unsigned long r = AllocateE(e, size);
    PutRow(n, e);
    return r;
}

// The buffer must hold EntrySize(n) bytes; an entry with no data reads nothing.
unsigned long Composite::ReadEntry(std::uint32_t n, void* buffer) const {
    if (unsigned long r = Check(n)) return r == kNotOpen ? kBadDirectory : r;
    const Entry e = Row(n);
    return Transfer(e, static_cast<unsigned char*>(buffer), 0, e.size, false);
}

unsigned long Composite::WriteEntry(std::uint32_t n, const void* buffer) {
    if (unsigned long r = Check(n)) return r == kNotOpen ? kBadDirectory : r;
    const Entry e = Row(n);
    if (e.size)
        if (unsigned long r = CheckChains()) return r;
    return Transfer(e, static_cast<unsigned char*>(const_cast<void*>(buffer)), 0, e.size, true);
}

unsigned long Composite::ReadEntryPartial(std::uint32_t n, void* buffer, std::uint32_t offset,
                                          std::uint32_t count) const {
    if (unsigned long r = Check(n)) return r == kNotOpen ? kBadDirectory : r;
    return Transfer(Row(n), static_cast<unsigned char*>(buffer), offset, count, false);
}

unsigned long Composite::WriteEntryPartial(std::uint32_t n, const void* buffer, std::uint32_t offset,
                                           std::uint32_t count) {
    if (unsigned long r = Check(n)) return r == kNotOpen ? kBadDirectory : r;
    if (count)
        if (unsigned long r = CheckChains()) return r;
    return Transfer(Row(n), static_cast<unsigned char*>(const_cast<void*>(buffer)), offset, count, true);
}

// Out-of-range numbers and a closed file give false and a size of 0, the same as an empty entry.
bool Composite::EntryIsUsed(std::uint32_t n) const { return !Check(n) && Row(n).used; }

std::uint32_t Composite::EntrySize(std::uint32_t n) const { return Check(n) ? 0 : Row(n).size; }

unsigned long Composite::GetEntryInfo(std::uint32_t n, EntryInfo& info) const {
    std::memset(&info, 0, sizeof(info));
    // An out-of-range or unused entry gives zeroed info with kOk.
    if (Check(n)) return kOk;
    const Entry e = Row(n);
    if (!e.used) return kOk;
    return Navigate(e, info);
}

// --- memory ----------------------------------------------------------------------------------------

unsigned long MemoryStorage::Size(std::uint32_t& size) const {
    // Offsets are 32-bit, so a larger buffer cannot be described.
    if (bytes.size() > 0xFFFFFFFFu) return kTooLarge;
    size = static_cast<std::uint32_t>(bytes.size());
    return kOk;
}

unsigned long MemoryStorage::ReadAt(std::uint32_t offset, void* buffer, std::uint32_t count) const {
    if (offset > bytes.size() || count > bytes.size() - offset) {
        // As a disk file does: the bytes there are, then the end of the file.
        if (offset < bytes.size()) std::memcpy(buffer, bytes.data() + offset, bytes.size() - offset);
        return kEndOfFile;
    }
    if (count) std::memcpy(buffer, bytes.data() + offset, count);
    return kOk;
}

unsigned long MemoryStorage::WriteAt(std::uint32_t offset, const void* buffer, std::uint32_t count) {
    const std::uint64_t end = static_cast<std::uint64_t>(offset) + count;
    try {
        // A write past the end grows the buffer with zeros, as a file would; an allocation failure
        // is reported as a full disk.
        if (end > bytes.size()) bytes.resize(static_cast<std::size_t>(end), 0);
    } catch (const std::bad_alloc&) {
        return kDiskFull;
    }
    if (count) std::memcpy(bytes.data() + offset, buffer, count);
    return kOk;
}

unsigned long MemoryStorage::SetSize(std::uint32_t size) {
    try {
        bytes.resize(size, 0);
    } catch (const std::bad_alloc&) {
        return kDiskFull;
    }
    return kOk;
}

// Reports a set figure rather than measuring anything, so EnoughSpaceOnDisk can be steered by
// setting freeSpace.
unsigned long MemoryStorage::FreeSpace(std::uint32_t& n) const {
    n = freeSpace;
    return kOk;
}

// made decides whether the table starts out existing; it holds no bytes until Make.
MemoryTable::MemoryTable(std::uint32_t size, bool made, std::uint32_t exp)
    : rowSize(size), expansion(exp), allocated(0), used(0), exists(made) {}

// Reserves rows zeroed rows with none in use; rows * rowSize must fit in 32 bits.
bool MemoryTable::Make(std::uint32_t rows, std::uint32_t exp) {
    const std::uint64_t size = static_cast<std::uint64_t>(rows) * rowSize;
    if (size > 0xFFFFFFFFu) return false;
    try {
        bytes.assign(static_cast<std::size_t>(size), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    expansion = exp;
    allocated = rows;
    used = 0;
    exists = true;
    return true;
}

void MemoryTable::Drop() {
    std::vector<unsigned char>().swap(bytes);
    allocated = used = 0;
    exists = false;
}

// Appends n copies of one row. With row null, the new rows keep whatever the buffer holds, which
// is why Composite zeroes them. Growth takes at least expansion rows, and expansion 0 means a
// fixed size: with allocated 10, used 10, n 3 and expansion 8, the table grows to 18.
bool MemoryTable::Append(const unsigned char* row, std::uint32_t n) {
    if (n == 0) return true;
    if (n > 0xFFFFFFFFu - used) return false;
    std::vector<unsigned char> copy;
    try {
        if (row) copy.assign(row, row + rowSize);  // the row may lie in the block that moves
        if (used + n > allocated) {
            if (expansion == 0) return false;
            const std::uint32_t need = used + n - allocated;
            const std::uint32_t growth = expansion > need ? expansion : need;
            const std::uint64_t rows = static_cast<std::uint64_t>(allocated) + growth;
            if (rows * rowSize > 0xFFFFFFFFu) return false;
            bytes.resize(static_cast<std::size_t>(rows * rowSize), 0);
            allocated = static_cast<std::uint32_t>(rows);
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (row)
        for (std::uint32_t k = 0; k < n; ++k) std::memcpy(Row(used + k), copy.data(), rowSize);
    used += n;
    return true;
}

// A start past the used rows does nothing, and n is clamped to the rows that remain.
void MemoryTable::Remove(std::uint32_t row, std::uint32_t n) {
    if (row >= used) return;
    if (n > used - row) n = used - row;
    const std::uint32_t tail = used - row - n;
    if (tail) std::memmove(Row(row), Row(row + n), static_cast<std::size_t>(tail) * rowSize);
    used -= n;
}

// Releases the capacity beyond the used rows.
void MemoryTable::Optimize() {
    bytes.resize(static_cast<std::size_t>(used) * rowSize);
    allocated = used;
}

}  // namespace cmf
}  // namespace vx
