#include "CCmFile.h"

#include <algorithm>
#include <cstring>
#include <new>

using namespace vx::cmf;

const char* const CCmFile::kCopyright = vx::cmf::kBanner;

namespace {

const unsigned long kMaxSlack = 44;       // a leftover this small stays in its chunk
const unsigned long kMargin = 4096;       // free bytes kept on the volume
const unsigned long kRebuildMargin = 12292;

Entry ToFormat(const CCmFile::SEntry& e) { return Entry{e.used, e.size, e.first}; }

CCmFile::SEntry FromFormat(const Entry& f) {
    CCmFile::SEntry e;
    std::memset(&e, 0, sizeof(e));
    e.used = f.used ? 1 : 0;
    e.size = f.size;
    e.first = f.first;
    return e;
}

Tag ToTag(const CCmFile::STag& t) { return Tag{t.chunkSize, t.used, t.next}; }

}  // namespace

CCmFile::CCmFile(const FSSpec& s) : CFile(s), dirTable(nullptr), freeChanged(0), changed(0) {
    std::memset(&dirData, 0, sizeof(dirData));
}

CCmFile::CCmFile(const CCmFile& o) : CFile(o.spec), dirData(o.dirData), dirTable(nullptr), freeChanged(0), changed(0) {}

CCmFile& CCmFile::operator=(const CCmFile& o) {
    if (this != &o && !open && !o.open) {
        dirData = o.dirData;
        freeChanged = o.freeChanged;
        changed = o.changed;
    }
    return *this;
}

CCmFile::~CCmFile() {
    if (open) Close();
    delete dirTable;
    dirTable = nullptr;
}

// --- low-level structures ------------------------------------------------------------------------

unsigned long CCmFile::ValidateOpen() const {
    if (!open) return kNotOpen;
    if (!dirTable) return kBadDirectory;
    return kOk;
}

unsigned long CCmFile::WriteHeader() {
    unsigned char header[kHeaderSize];
    EncodeHeader(header);
    return WriteAt(0, header, kHeaderSize);
}

unsigned long CCmFile::ValidateHeader() {
    unsigned long length = 0;
    if (unsigned long e = GetSize(length)) return e;
    if (length <= kFirstChunk) return kNotComposite;
    unsigned char header[kHeaderSize];
    if (unsigned long e = ReadAt(0, header, kHeaderSize)) return e;
    return CheckHeader(header, length);
}

unsigned long CCmFile::ReadDirectoryData() {
    unsigned char bytes[kDirRecordSize];
    if (unsigned long e = ReadAt(kDirRecordOffset, bytes, kDirRecordSize)) return e;
    const Record r = DecodeRecord(bytes);
    std::memset(&dirData, 0, sizeof(dirData));
    dirData.directory = FromFormat(r.directory);
    dirData.freeSpace = FromFormat(r.freeSpace);
    dirData.allocated = r.allocated;
    dirData.usedEntries = r.usedEntries;
    dirData.expansion = r.expansion;
    return CheckRecord(r);
}

unsigned long CCmFile::WriteDirectoryData() {
    if (dirData.allocated == 0 || dirData.allocated < dirData.usedEntries) return kBadDirectory;
    Record r;
    r.directory = ToFormat(dirData.directory);
    r.freeSpace = ToFormat(dirData.freeSpace);
    r.allocated = dirData.allocated;
    r.usedEntries = dirData.usedEntries;
    r.expansion = dirData.expansion;
    unsigned char bytes[kDirRecordSize];
    EncodeRecord(bytes, r);
    return WriteAt(kDirRecordOffset, bytes, kDirRecordSize);
}

unsigned long CCmFile::ReadTag(unsigned long offset, STag& tag, unsigned long fileSize) const {
    if (offset < kFirstChunk || offset > fileSize || fileSize - offset < kTagSize) return kBadChain;
    unsigned char bytes[kTagSize];
    if (unsigned long e = ReadAt(offset, bytes, kTagSize)) return e == 38 ? kBadChain : e;
    const Tag t = DecodeTag(bytes);
    if (CheckTag(offset, t, fileSize)) return kBadChain;
    tag.chunkSize = t.chunkSize;
    tag.used = t.used;
    tag.next = t.next;
    return kOk;
}

unsigned long CCmFile::WriteTag(unsigned long offset, const STag& tag) {
    unsigned char bytes[kTagSize];
    EncodeTag(bytes, ToTag(tag));
    return WriteAt(offset, bytes, kTagSize);
}

unsigned long CCmFile::SetEUsed(SEntry& e) {
    if (e.used) return kSameState;
    std::memset(&e, 0, sizeof(e));
    e.used = 1;
    changed = 1;
    return kOk;
}

unsigned long CCmFile::SetEFree(SEntry& e) {
    if (!e.used) return kSameState;
    std::memset(&e, 0, sizeof(e));
    changed = 1;
    return kOk;
}

CCmFile::SEntry CCmFile::Row(unsigned long n) const {
    return FromFormat(DecodeEntry(reinterpret_cast<const unsigned char*>(dirTable->GetEntry(n))));
}

void CCmFile::PutRow(unsigned long n, const SEntry& e) {
    EncodeEntry(reinterpret_cast<unsigned char*>(dirTable->GetEntry(n)), ToFormat(e));
    changed = 1;
}

unsigned long CCmFile::EnoughSpaceOnDisk(unsigned long n) const {
    unsigned long bytes = 0;
    if (FreeSpaceOnVolume(bytes)) return kDiskFull;
    return static_cast<unsigned long long>(bytes) > static_cast<unsigned long long>(n) + kMargin ? kOk : kDiskFull;
}

unsigned long CCmFile::Walk(unsigned long first, const unsigned long* size, std::vector<Chunk>& chunks) const {
    chunks.clear();
    if (size && *size == 0) return kOk;
    unsigned long length = 0;
    if (unsigned long e = GetSize(length)) return e;
    const unsigned long limit = length / kTagSize + 1;
    unsigned long long total = 0;
    try {
        for (unsigned long offset = first; offset != 0;) {
            if (chunks.size() > limit) return kBadChain;  // a chain that runs in a circle
            STag t;
            if (unsigned long e = ReadTag(offset, t, length)) return e;
            if (size && total + t.used > *size) return kBadChain;
            total += t.used;
            chunks.push_back(Chunk{offset, Tag{t.chunkSize, t.used, t.next}});
            offset = t.next;
        }
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
    if (size && total != *size) return kBadChain;
    return kOk;
}

// --- entry operations ----------------------------------------------------------------------------

unsigned long CCmFile::Transfer(const SEntry& e, char* buffer, unsigned long offset, unsigned long count, bool write) {
    if (count == 0) return kOk;
    if (offset > e.size || count > e.size - offset) return kBadDirectory;
    std::vector<Chunk> chunks;
    if (unsigned long r = Walk(e.first, &e.size, chunks)) return r;
    unsigned long before = 0;  // data bytes of the chunks already passed
    unsigned long done = 0;
    for (const Chunk& c : chunks) {
        if (done == count) break;
        const unsigned long start = before;
        before += c.tag.used;
        const unsigned long pos = offset + done;
        if (pos >= before) continue;  // this chunk's data lies wholly before the position
        const unsigned long from = pos - start;
        unsigned long n = c.tag.used - from;
        if (n > count - done) n = count - done;
        const unsigned long at = c.offset + kTagSize + from;
        const unsigned long r = write ? WriteAt(at, buffer + done, n) : ReadAt(at, buffer + done, n);
        if (r) return r == 38 ? kBadChain : r;
        done += n;
    }
    return done == count ? kOk : kBadChain;
}

unsigned long CCmFile::ReadE(const SEntry& e, char* buffer) { return Transfer(e, buffer, 0, e.size, false); }
unsigned long CCmFile::WriteE(const SEntry& e, const char* buffer) {
    return Transfer(e, const_cast<char*>(buffer), 0, e.size, true);
}
unsigned long CCmFile::ReadEPartial(const SEntry& e, char* buffer, unsigned long offset, unsigned long count) {
    return Transfer(e, buffer, offset, count, false);
}
unsigned long CCmFile::WriteEPartial(const SEntry& e, const char* buffer, unsigned long offset, unsigned long count) {
    return Transfer(e, const_cast<char*>(buffer), offset, count, true);
}

unsigned long CCmFile::NavigateE(const SEntry& e, SEntryInfo& info) {
    std::memset(&info, 0, sizeof(info));
    info.used = e.used;
    std::vector<Chunk> chunks;
    if (unsigned long r = Walk(e.first, &e.size, chunks)) return r;
    for (const Chunk& c : chunks) {
        info.dataBytes += c.tag.used;
        info.chunkBytes += c.tag.chunkSize;
    }
    info.chunks = static_cast<unsigned long>(chunks.size());
    info.fragmented = chunks.empty() || (chunks.size() == 1 && chunks[0].tag.chunkSize == chunks[0].tag.used + kTagSize) ? 0 : 1;
    return kOk;
}

unsigned long CCmFile::FreeE(SEntry& e) {
    if (!e.used) return kSameState;
    if (e.size != 0) {
        std::vector<Chunk> chunks;
        if (unsigned long r = Walk(e.first, &e.size, chunks)) return r;  // nothing written yet
        unsigned long long capacity = 0;
        for (std::size_t k = 0; k < chunks.size(); ++k) {
            Chunk& c = chunks[k];
            c.tag.used = c.tag.chunkSize - kTagSize;
            if (k + 1 == chunks.size()) c.tag.next = dirData.freeSpace.first;
            capacity += c.tag.used;
            STag t{c.tag.chunkSize, c.tag.used, c.tag.next};
            if (unsigned long r = WriteTag(c.offset, t)) return r;
        }
        if (!chunks.empty()) {
            dirData.freeSpace.size += static_cast<unsigned long>(capacity);
            dirData.freeSpace.first = e.first;
            freeChanged = 1;
            changed = 1;
        }
    }
    return SetEFree(e);
}

unsigned long CCmFile::OptimizeEFree() {
    if (!freeChanged || dirData.freeSpace.size == 0) {
        freeChanged = 0;
        return kOk;
    }
    std::vector<Chunk> chunks;
    if (unsigned long r = Walk(dirData.freeSpace.first, nullptr, chunks)) return r;
    unsigned long length = 0;
    if (unsigned long e = GetSize(length)) return e;
    std::vector<Chunk> merged;
    try {
        std::sort(chunks.begin(), chunks.end(), [](const Chunk& a, const Chunk& b) { return a.offset < b.offset; });
        for (const Chunk& c : chunks) {
            if (!merged.empty()) {
                Chunk& last = merged.back();
                const unsigned long long end = static_cast<unsigned long long>(last.offset) + last.tag.chunkSize;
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
        if (unsigned long e = SetSize(merged.back().offset)) return e;
        merged.pop_back();
    }
    unsigned long long capacity = 0;
    for (std::size_t k = 0; k < merged.size(); ++k) {
        Chunk& c = merged[k];
        c.tag.used = c.tag.chunkSize - kTagSize;
        c.tag.next = k + 1 < merged.size() ? merged[k + 1].offset : 0;
        capacity += c.tag.used;
        STag t{c.tag.chunkSize, c.tag.used, c.tag.next};
        if (unsigned long r = WriteTag(c.offset, t)) return r;
    }
    dirData.freeSpace.first = merged.empty() ? 0 : merged.front().offset;
    dirData.freeSpace.size = static_cast<unsigned long>(capacity);
    freeChanged = 0;
    changed = 1;
    return kOk;
}

unsigned long CCmFile::AllocateE(SEntry& e, unsigned long n) {
    if (n == e.size) return kOk;
    if (n > e.size) {
        const unsigned long grow = n - e.size;
        if (grow > dirData.freeSpace.size)
            if (unsigned long r = EnoughSpaceOnDisk(grow - dirData.freeSpace.size)) return r;
    }
    if (unsigned long r = FreeE(e)) return r;
    SetEUsed(e);
    if (n == 0) return kOk;
    if (unsigned long r = OptimizeEFree()) return r;

    // Plan the chain: free chunks in list order, then one new chunk at the end of the file.
    unsigned long length = 0;
    if (unsigned long r = GetSize(length)) return r;
    struct Taken {
        unsigned long offset;
        STag tag;
    };
    std::vector<Taken> taken;
    unsigned long remaining = n;
    unsigned long freeSize = dirData.freeSpace.size;
    unsigned long head = dirData.freeSpace.first;
    bool split = false;
    unsigned long splitAt = 0;
    STag splitTag{0, 0, 0};
    try {
        const unsigned long limit = length / kTagSize + 1;
        while (remaining > 0 && freeSize > 0) {
            if (head == 0 || taken.size() > limit) return kBadChain;  // the list is shorter than its size
            STag t;
            if (unsigned long r = ReadTag(head, t, length)) return r;
            const unsigned long capacity = t.chunkSize - kTagSize;
            const unsigned long take = remaining < capacity ? remaining : capacity;
            if (take > freeSize) return kBadChain;
            freeSize -= take;
            remaining -= take;
            taken.push_back(Taken{head, STag{t.chunkSize, take, 0}});
            head = t.next;
            if (remaining == 0 && freeSize > 0) {
                const unsigned long leftover = capacity - take;
                if (leftover <= kMaxSlack) {
                    freeSize -= leftover < freeSize ? leftover : freeSize;
                } else {
                    split = true;
                    splitAt = taken.back().offset + kTagSize + take;
                    splitTag = STag{leftover, leftover - kTagSize, head};
                    head = splitAt;
                    freeSize = freeSize >= kTagSize ? freeSize - kTagSize : 0;
                    taken.back().tag.chunkSize = take + kTagSize;
                }
            }
        }
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
    const unsigned long appendAt = length;
    if (remaining > 0 && remaining > 0xFFFFFFFFUL - kTagSize - length) return kDiskFull;

    if (remaining > 0) {
        if (unsigned long r = SetSize(appendAt + kTagSize + remaining)) return r;
        if (unsigned long r = WriteTag(appendAt, STag{remaining + kTagSize, remaining, 0})) return r;
    }
    for (std::size_t k = 0; k < taken.size(); ++k) {
        taken[k].tag.next = k + 1 < taken.size() ? taken[k + 1].offset : (remaining > 0 ? appendAt : 0);
        if (unsigned long r = WriteTag(taken[k].offset, taken[k].tag)) return r;
    }
    if (split)
        if (unsigned long r = WriteTag(splitAt, splitTag)) return r;
    dirData.freeSpace.size = freeSize;
    dirData.freeSpace.first = head;
    e.size = n;
    e.first = taken.empty() ? appendAt : taken.front().offset;
    changed = 1;
    return kOk;
}

unsigned long CCmFile::FlushStructures() {
    if (!changed) return kOk;
    if (dirData.allocated == 0 || dirData.allocated < dirData.usedEntries) return kBadDirectory;
    if (dirData.directory.size != 0) {
        if (!dirTable || dirTable->Used() < dirData.allocated ||
            dirData.directory.size != dirData.allocated * kEntrySize)
            return kBadDirectory;
        if (unsigned long r = WriteE(dirData.directory, dirTable->Get())) return r;
    }
    if (unsigned long r = WriteDirectoryData()) return r;
    changed = 0;
    return kOk;
}

unsigned long CCmFile::ExpandDirectory(unsigned long rows) {
    if (dirData.expansion == 0) return kCannotGrow;
    const unsigned long need = rows > dirData.allocated ? rows - dirData.allocated : 0;
    const unsigned long growth = dirData.expansion > need ? dirData.expansion : need;
    const unsigned long long newRows = static_cast<unsigned long long>(dirData.allocated) + growth;
    if (newRows * kEntrySize > 0xFFFFFFFFULL) return kBadDirectory;
    const unsigned long added = growth * kEntrySize;
    if (added > dirData.freeSpace.size)
        if (unsigned long r = EnoughSpaceOnDisk(added - dirData.freeSpace.size)) return r;
    const unsigned long oldRows = dirTable->Used();
    if (!dirTable->Grow(nullptr, growth)) return kNoMemory;
    std::memset(dirTable->GetEntry(oldRows), 0, static_cast<std::size_t>(growth) * kEntrySize);
    if (unsigned long r = AllocateE(dirData.directory, static_cast<unsigned long>(newRows * kEntrySize))) {
        dirTable->Remove(oldRows, growth);
        return r;
    }
    dirData.allocated = static_cast<unsigned long>(newRows);
    changed = 1;
    return FlushStructures();
}

// --- public operations -----------------------------------------------------------------------------

unsigned long CCmFile::Create(unsigned long entries, unsigned long expansion, const char* creator, const char* type) {
    if (entries == 0 || entries > 0xFFFFFFFFUL / kEntrySize) return kBadDirectory;
    if (open) return kBadDirectory;
    if (unsigned long r = CFile::Create(creator, type)) return r;
    unsigned long result = CFile::Open(kReadWrite);
    if (result) {
        CFile::Delete();
        return result;
    }
    delete dirTable;
    dirTable = new CDynTable(kEntrySize, expansion, entries, nullptr);
    std::memset(&dirData, 0, sizeof(dirData));
    freeChanged = 0;
    changed = 0;
    if (!dirTable || !dirTable->IsValid() || !dirTable->Grow(nullptr, entries)) {
        result = kNoMemory;
    } else {
        std::memset(dirTable->Get(), 0, static_cast<std::size_t>(entries) * kEntrySize);
        dirData.directory.used = 1;
        dirData.freeSpace.used = 1;
        dirData.allocated = entries;
        dirData.expansion = expansion;
        result = SetSize(kFirstChunk);
        if (!result) result = WriteHeader();
        if (!result) result = AllocateE(dirData.directory, entries * kEntrySize);
        if (!result) {
            changed = 1;
            result = FlushStructures();
            delete dirTable;
            dirTable = nullptr;
            CFile::Close();
            return result;
        }
    }
    delete dirTable;
    dirTable = nullptr;
    CFile::Close();
    CFile::Delete();
    return result;
}

unsigned long CCmFile::Open(EPermission permission) {
    if (open) return kBadDirectory;
    if (unsigned long r = CFile::Open(permission)) return r;
    freeChanged = 0;
    changed = 0;
    unsigned long result = ValidateHeader();
    if (!result) result = ReadDirectoryData();
    unsigned long length = 0;
    if (!result) result = GetSize(length);
    // The directory must fit in the file before memory is taken for it.
    if (!result && dirData.directory.size > length - kFirstChunk) result = kBadDirectory;
    if (!result) {
        delete dirTable;
        dirTable = new CDynTable(kEntrySize, dirData.expansion, dirData.allocated, nullptr);
        if (!dirTable || !dirTable->IsValid() || !dirTable->Grow(nullptr, dirData.allocated)) result = kNoMemory;
    }
    if (!result) result = ReadE(dirData.directory, dirTable->Get());
    if (result) {
        delete dirTable;
        dirTable = nullptr;
        changed = 0;
        freeChanged = 0;
        CFile::Close();
    }
    return result;
}

unsigned long CCmFile::Flush() {
    if (unsigned long r = ValidateOpen()) return r;
    if (unsigned long r = OptimizeEFree()) return r;
    if (unsigned long r = FlushStructures()) return r;
    return CFile::Flush();
}

unsigned long CCmFile::Close() {
    if (!open) return kNotOpen;
    unsigned long result = dirTable ? kOk : kBadDirectory;
    if (!result) result = OptimizeEFree();
    if (!result) result = FlushStructures();
    delete dirTable;
    dirTable = nullptr;
    changed = 0;
    freeChanged = 0;
    const unsigned long closed = CFile::Close();
    return result ? result : closed;
}

unsigned long CCmFile::GetInfo(SInfo& info) {
    std::memset(&info, 0, sizeof(info));
    if (unsigned long r = ValidateOpen()) return r;
    info.usedEntries = dirData.usedEntries;
    info.allocatedEntries = dirData.allocated;
    info.expansion = dirData.expansion;
    if (unsigned long r = NavigateE(dirData.directory, info.directory)) return r;
    info.directory.used = 1;
    std::vector<Chunk> chunks;
    if (unsigned long r = Walk(dirData.freeSpace.first, nullptr, chunks)) return r;
    info.freeList.used = 1;
    for (const Chunk& c : chunks) {
        info.freeList.dataBytes += c.tag.used;
        info.freeList.chunkBytes += c.tag.chunkSize;
    }
    info.freeList.chunks = static_cast<unsigned long>(chunks.size());
    info.freeList.fragmented =
        chunks.empty() || (chunks.size() == 1 && chunks[0].tag.chunkSize == chunks[0].tag.used + kTagSize) ? 0 : 1;
    return kOk;
}

unsigned long CCmFile::UseEntry(unsigned long n) {
    if (unsigned long r = ValidateOpen()) return r;
    if (n >= dirData.allocated) {
        if (n == 0xFFFFFFFFUL) return kBadDirectory;
        if (unsigned long r = ExpandDirectory(n + 1)) return r;
    }
    SEntry e = Row(n);
    if (unsigned long r = SetEUsed(e)) return r;
    PutRow(n, e);
    ++dirData.usedEntries;
    return kOk;
}

unsigned long CCmFile::UseFreeEntry(unsigned long& n) {
    if (unsigned long r = ValidateOpen()) return r;
    unsigned long k = 0;
    while (k < dirData.allocated && Row(k).used) ++k;
    if (k == dirData.allocated) {
        if (dirData.usedEntries < dirData.allocated) return kBadDirectory;
        if (unsigned long r = ExpandDirectory(k + 1)) return r;
    }
    SEntry e = Row(k);
    SetEUsed(e);
    PutRow(k, e);
    ++dirData.usedEntries;
    n = k;
    return kOk;
}

unsigned long CCmFile::FreeEntry(unsigned long n) {
    if (unsigned long r = ValidateOpen()) return r;
    if (n >= dirData.allocated) return kBadDirectory;
    SEntry e = Row(n);
    if (unsigned long r = FreeE(e)) return r;
    PutRow(n, e);
    if (dirData.usedEntries) --dirData.usedEntries;
    return kOk;
}

unsigned long CCmFile::AllocateEntry(unsigned long n, unsigned long size) {
    if (unsigned long r = ValidateOpen()) return r;
    if (n >= dirData.allocated) return kBadDirectory;
    SEntry e = Row(n);
    const unsigned long r = AllocateE(e, size);
    PutRow(n, e);
    return r;
}

unsigned long CCmFile::ReadEntry(unsigned long n, char* buffer) {
    if (unsigned long r = ValidateOpen()) return r;
    if (n >= dirData.allocated) return kBadDirectory;
    return ReadE(Row(n), buffer);
}

unsigned long CCmFile::ReadEntry(unsigned long n, CMemBlock& block) {
    if (unsigned long r = ValidateOpen()) return r;
    if (n >= dirData.allocated) return kBadDirectory;
    const SEntry e = Row(n);
    if (block.Size() < e.size) return kTooSmall;
    return ReadE(e, block.Get());
}

unsigned long CCmFile::WriteEntry(unsigned long n, const char* buffer) {
    if (unsigned long r = ValidateOpen()) return r;
    if (n >= dirData.allocated) return kBadDirectory;
    return WriteE(Row(n), buffer);
}

unsigned long CCmFile::WriteEntry(unsigned long n, const CMemBlock& block) {
    if (unsigned long r = ValidateOpen()) return r;
    if (n >= dirData.allocated) return kBadDirectory;
    const SEntry e = Row(n);
    if (block.Size() < e.size) return kTooSmall;
    return WriteE(e, block.Get());
}

unsigned long CCmFile::ReadEntryPartial(unsigned long n, char* buffer, unsigned long offset, unsigned long count) {
    if (unsigned long r = ValidateOpen()) return r;
    if (n >= dirData.allocated) return kBadDirectory;
    return ReadEPartial(Row(n), buffer, offset, count);
}

unsigned long CCmFile::ReadEntryPartial(unsigned long n, CMemBlock& block, unsigned long offset, unsigned long count) {
    if (unsigned long r = ValidateOpen()) return r;
    if (n >= dirData.allocated) return kBadDirectory;
    if (block.Size() < count) return kTooSmall;
    return ReadEPartial(Row(n), block.Get(), offset, count);
}

unsigned long CCmFile::WriteEntryPartial(unsigned long n, const char* buffer, unsigned long offset, unsigned long count) {
    if (unsigned long r = ValidateOpen()) return r;
    if (n >= dirData.allocated) return kBadDirectory;
    return WriteEPartial(Row(n), buffer, offset, count);
}

unsigned long CCmFile::WriteEntryPartial(unsigned long n, const CMemBlock& block, unsigned long offset,
                                         unsigned long count) {
    if (unsigned long r = ValidateOpen()) return r;
    if (n >= dirData.allocated) return kBadDirectory;
    if (block.Size() < count) return kTooSmall;
    return WriteEPartial(Row(n), block.Get(), offset, count);
}

unsigned char CCmFile::EntryIsUsed(unsigned long n) const {
    if (ValidateOpen() || n >= dirData.allocated) return 0;
    return Row(n).used;
}

unsigned long CCmFile::EntrySize(unsigned long n) const {
    if (ValidateOpen() || n >= dirData.allocated) return 0;
    return Row(n).size;
}

unsigned long CCmFile::GetEntryInfo(unsigned long n, SEntryInfo& info) {
    std::memset(&info, 0, sizeof(info));
    if (ValidateOpen() || n >= dirData.allocated) return kOk;
    const SEntry e = Row(n);
    if (!e.used) return kOk;
    return NavigateE(e, info);
}

unsigned long CCmFile::Rebuild() {
    if (open) return kBadDirectory;
    unsigned char readOnly = 0;
    if (unsigned long r = IsReadOnly(readOnly)) return r;
    if (readOnly) return kReadOnly;
    FSSpec tempSpec;
    if (unsigned long r = MakeTemporarySpecSimilarTo(spec, tempSpec)) return r;
    if (unsigned long r = Open(kReadWrite)) return r;
    SInfo info;
    unsigned long result = GetInfo(info);
    unsigned long length = 0;
    if (!result) result = GetSize(length);
    if (!result) {
        unsigned long bytes = 0;
        const unsigned long long need =
            static_cast<unsigned long long>(length) - info.freeList.chunkBytes + kRebuildMargin;
        if (FreeSpaceOnVolume(bytes) || static_cast<unsigned long long>(bytes) <= need) result = kDiskFull;
    }
    CCmFile temp(tempSpec);
    bool tempMade = false;
    if (!result) {
        result = temp.Create(dirData.allocated, dirData.expansion, "TEMP", "TEMP");
        tempMade = result == 0;
    }
    if (!result) result = temp.Open(kReadWrite);
    for (unsigned long n = 0; !result && n < dirData.allocated; ++n) {
        const SEntry e = Row(n);
        if (!e.used) continue;
        result = temp.UseEntry(n);
        if (!result) result = temp.AllocateEntry(n, e.size);
        if (!result && e.size) {
            CMemPool* pool = CMemPool::Data() ? CMemPool::Data() : CMemPool::Objects();
            CMemBlock block(e.size, pool, 0);
            if (!block.IsValid()) result = kNoMemory;
            if (!result) result = ReadE(e, block.Get());
            if (!result) result = temp.WriteEntry(n, block);
        }
    }
    if (!result) result = temp.Close();
    const unsigned long closed = Close();
    if (!result) result = closed;
    if (!result) {
        FSSpec here = spec;
        result = CFile::Exchange(tempSpec, here);
        if (!result) CFile(tempSpec).Delete();  // now holds the old file
        return result;
    }
    if (temp.IsOpen()) temp.CFile::Close();
    if (tempMade) CFile(tempSpec).Delete();
    return result;
}
