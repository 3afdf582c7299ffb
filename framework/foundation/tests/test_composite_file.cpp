// CCmFile: the byte layout of a new file, validation of damaged files, chunk allocation with
// splitting, slack and trimming, directory growth, partial transfers, rebuild and disk checks.
#include "foundation/CCmFile.h"
#include "file_fixture.h"
#include "store_env.h"

#include <algorithm>
#include <cstring>

namespace {

// Deterministic bytes (k*7+seed) mod 256; seed 1 gives 1, 8, 15 and so on. Check compares an entry
// against the same call with the same seed.
std::vector<char> Pattern(unsigned long n, int seed) {
    std::vector<char> v(n);
    for (unsigned long k = 0; k < n; ++k) v[k] = static_cast<char>((k * 7 + seed) & 0xFF);
    return v;
}

// Fixture over TempFolder. Make creates and opens a file, Put writes a patterned entry and Check
// reads it back and compares.
class Composite : public TempFolder {
protected:
    // A new file with rows directory rows, opened for reading and writing.
    void Make(CCmFile& f, unsigned long rows = 16, unsigned long expansion = 4) {
        // Create returns 0 and leaves the file closed, hence the separate Open.
        ASSERT_EQ(f.Create(rows, expansion, "Vexi", "Temp"), 0u);
        ASSERT_EQ(f.Open(CFile::kReadWrite), 0u);
    }
    // File length read straight from disk, without going through CCmFile.
    unsigned long Length(const char* name) { return static_cast<unsigned long>(Bytes(Path(name)).size()); }
    unsigned long Put(CCmFile& f, unsigned long n, unsigned long size, int seed) {
        // UseEntry on a row already in use returns 13. Put therefore claims the row only when it
        // is free, so it can also rewrite an existing entry.
        if (!f.EntryIsUsed(n)) {
            EXPECT_EQ(f.UseEntry(n), 0u);
        }
        EXPECT_EQ(f.AllocateEntry(n, size), 0u);
        std::vector<char> d = Pattern(size, seed);
        // Returns WriteEntry's code so callers can expect 0 themselves.
        return f.WriteEntry(n, d.data());
    }
    void Check(CCmFile& f, unsigned long n, unsigned long size, int seed) {
        ASSERT_EQ(f.EntrySize(n), size);
        // One spare byte keeps data() usable when size is 0. The vector is cut back before the
        // comparison.
        std::vector<char> got(size + 1);
        ASSERT_EQ(f.ReadEntry(n, got.data()), 0u);
        got.resize(size);
        EXPECT_EQ(got, Pattern(size, seed)) << "entry " << n;
    }
};

}  // namespace

TEST_F(Composite, NewFileLayout) {
    CCmFile f(Spec("c.cmf"));
    ASSERT_EQ(f.Create(16, 4, "Vexi", "Temp"), 0u);
    EXPECT_FALSE(f.IsOpen());
    const std::vector<unsigned char> b = Bytes(Path("c.cmf"));
    // 832 bytes: a 628-byte header, then one chunk at 628 of 204 bytes. That chunk is a 12-byte
    // chunk header plus the 192-byte directory, 16 rows of 12 bytes.
    ASSERT_EQ(b.size(), 832u);
    EXPECT_EQ(std::memcmp(b.data(), "CCmF -- Mac7 -- VEXIL -- Composite File Resource System (MacOS)", 64), 0);
    EXPECT_EQ(b[64], 0);
    // Header words: directory size 192 at 560, its chunk offset 628 at 564, 16 rows at 580, 0 used
    // at 584 and an expansion of 4 at 588.
    EXPECT_EQ(Word(b, 512), 1u);
    EXPECT_EQ(Word(b, 516), 0u);
    EXPECT_EQ(b[556], 1) << "directory used";
    EXPECT_EQ(Word(b, 560), 192u);
    EXPECT_EQ(Word(b, 564), 628u);
    EXPECT_EQ(b[568], 1) << "free space used";
    EXPECT_EQ(Word(b, 572), 0u);
    EXPECT_EQ(Word(b, 580), 16u);
    EXPECT_EQ(Word(b, 584), 0u);
    EXPECT_EQ(Word(b, 588), 4u);
    EXPECT_EQ(Word(b, 628), 204u) << "one chunk holds the directory";
    EXPECT_EQ(Word(b, 632), 192u);
    EXPECT_EQ(Word(b, 636), 0u);

    // Creating over an existing file returns 80. Asking for 0 rows returns 6 and leaves no file.
    EXPECT_EQ(f.Create(16, 4, "Vexi", "Temp"), 80u) << "an existing file is not replaced";
    CCmFile zero(Spec("z.cmf"));
    EXPECT_EQ(zero.Create(0, 4, "Vexi", "Temp"), 6u);
    EXPECT_FALSE(Exists(Path("z.cmf")));

    ASSERT_EQ(f.Open(CFile::kReadWrite), 0u);
    CCmFile::SInfo info;
    // A fresh file keeps its directory in one unfragmented chunk and has no free chunks.
    ASSERT_EQ(f.GetInfo(info), 0u);
    EXPECT_EQ(info.allocatedEntries, 16u);
    EXPECT_EQ(info.directory.chunks, 1u);
    EXPECT_EQ(info.directory.fragmented, 0);
    EXPECT_EQ(info.freeList.chunks, 0u);
    EXPECT_EQ(f.Close(), 0u);
    EXPECT_EQ(Bytes(Path("c.cmf")), b) << "open and close change nothing";
}

TEST_F(Composite, DamagedFilesAreRefusedAndLeftAlone) {
    {
        CCmFile f(Spec("good.cmf"));
        Make(f);
        EXPECT_EQ(Put(f, 3, 50, 1), 0u);
        ASSERT_EQ(f.Close(), 0u);
    }
    const std::vector<unsigned char> good = Bytes(Path("good.cmf"));
    // Each case changes one word or byte of a sound file. Open must return the case's code, stay
    // closed and leave the file's bytes as written.
    struct Case { const char* what; std::size_t at; unsigned long value; unsigned long code; } cases[] = {
        {"format id", 512, 2, 7},
        {"tag code", 516, 1, 8},
        {"key code", 520, 1, 9},
        {"no rows", 580, 0, 6},
        {"more used than rows", 584, 17, 6},
        {"directory not used", 556, 0, 6},
        {"directory size", 560, 180, 6},
        {"directory beyond the file", 564, 5000, 10},
        {"directory before the chunks", 564, 600, 10},
        {"chunk longer than the file", 628, 900, 10},
        {"chunk carries more than it holds", 632, 200, 10},
        {"expansion past 4096 rows", 588, 16777468, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<unsigned char> bad = good;
        // Offset 556 is the one-byte directory-used flag; every other case writes a 4-byte word.
        if (c.at == 556) bad[556] = static_cast<unsigned char>(c.value);
        else SetWord(bad, c.at, c.value);
        PutBytes(Path("bad.cmf"), bad);
        CCmFile f(Spec("bad.cmf"));
        EXPECT_EQ(f.Open(CFile::kReadWrite), c.code);
        EXPECT_FALSE(f.IsOpen());
        EXPECT_EQ(Bytes(Path("bad.cmf")), bad);
    }
    // A file cut at 628 bytes holds the header but not the directory chunk and is refused with 7.
    // A missing file gives 2.
    PutBytes(Path("short.cmf"), std::vector<unsigned char>(good.begin(), good.begin() + 628));
    EXPECT_EQ(CCmFile(Spec("short.cmf")).Open(CFile::kRead), 7u);
    EXPECT_EQ(CCmFile(Spec("none.cmf")).Open(CFile::kRead), 2u);

    // A data chain that disagrees with its entry: reading and freeing refuse and write nothing.
    std::vector<unsigned char> bad = good;
    const unsigned long chunk = 832;  // the entry's chunk follows the directory
    ASSERT_EQ(Word(bad, chunk + 4), 50u);
    // The chunk now says it carries 40 bytes while the directory row still says 50.
    SetWord(bad, chunk + 4, 40);
    PutBytes(Path("bad.cmf"), bad);
    CCmFile f(Spec("bad.cmf"));
    ASSERT_EQ(f.Open(CFile::kReadWrite), 0u);
    std::vector<char> buf(50);
    EXPECT_EQ(f.ReadEntry(3, buf.data()), 10u);
    EXPECT_EQ(f.FreeEntry(3), 10u);
    EXPECT_EQ(f.Close(), 0u);
    EXPECT_EQ(Bytes(Path("bad.cmf")), bad);
}

// Directory rows as the file leaves them: a free row is all zeros, a used row without data names no
// chunk, and the record counts the used rows. A file that breaks one is refused at open and left.
TEST_F(Composite, DirectoryRowsThatDisagreeAreRefused) {
    {
        CCmFile f(Spec("good.cmf"));
        Make(f);
        EXPECT_EQ(Put(f, 3, 50, 1), 0u);
        ASSERT_EQ(f.UseEntry(5), 0u);
        ASSERT_EQ(f.Close(), 0u);
    }
    const std::vector<unsigned char> good = Bytes(Path("good.cmf"));
    // Rows start at 640, 12 bytes each. Byte 0 is the used flag, the word at +4 is the size and
    // the word at +8 is the chunk offset, as the cases below edit them.
    const std::size_t row3 = 640 + 3 * 12, row5 = 640 + 5 * 12, row7 = 640 + 7 * 12;
    ASSERT_EQ(good[row3], 1);
    ASSERT_EQ(Word(good, row3 + 8), 832u);
    // Two rows are used: row 3 with data and row 5 without.
    ASSERT_EQ(Word(good, 584), 2u);
    struct Edit { std::size_t at; unsigned long value; bool byte; };
    struct Case { const char* what; std::vector<Edit> edits; } cases[] = {
        {"a free row that still names its chain", {{row3, 0, true}, {584, 1, false}}},
        {"a free row with a size", {{row7 + 4, 20, false}}},
        {"a free row with a chunk", {{row7 + 8, 832, false}}},
        {"a used row without data that names a chunk", {{row5 + 8, 832, false}}},
        {"more used rows than the record counts", {{584, 1, false}}},
        {"fewer used rows than the record counts", {{584, 3, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<unsigned char> bad = good;
        for (const Edit& e : c.edits) {
            if (e.byte) bad[e.at] = static_cast<unsigned char>(e.value);
            else SetWord(bad, e.at, e.value);
        }
        PutBytes(Path("bad.cmf"), bad);
        CCmFile f(Spec("bad.cmf"));
        EXPECT_EQ(f.Open(CFile::kReadWrite), 6u);
        EXPECT_FALSE(f.IsOpen());
        EXPECT_EQ(Bytes(Path("bad.cmf")), bad);
    }
    CCmFile wide(Spec("wide.cmf"));
    EXPECT_EQ(wide.Create(16, 4097, "Vexi", "Temp"), 6u) << "a directory grows by at most 4096 rows";
    EXPECT_FALSE(Exists(Path("wide.cmf")));
}

// A file whose chains are damaged opens, and its sound entries read, but nothing in it changes: the
// first change checks every chain (inside the file, agreeing with its size, no chunk in two) and a
// file that fails is left byte for byte.
TEST_F(Composite, DamagedChainsKeepTheFileFromChanging) {
    {
        CCmFile f(Spec("good.cmf"));
        Make(f);
        EXPECT_EQ(Put(f, 3, 50, 1), 0u);
        EXPECT_EQ(Put(f, 4, 30, 2), 0u);
        EXPECT_EQ(Put(f, 5, 40, 3), 0u);
        ASSERT_EQ(f.FreeEntry(4), 0u);
        ASSERT_EQ(f.Close(), 0u);
    }
    const std::vector<unsigned char> good = Bytes(Path("good.cmf"));
    const std::size_t row5 = 640 + 5 * 12;
    // Entry 3 is 12+50 = 62 bytes (832 to 893). The freed entry 4 left a free chunk of 12+30 = 42
    // bytes (894 to 935). Entry 5 takes 12+40 = 52 bytes (936 to 987).
    ASSERT_EQ(good.size(), 988u) << "entry 3 at 832, the free chunk at 894, entry 5 at 936";
    // Free space is 30 bytes, and the first free chunk is at 894.
    ASSERT_EQ(Word(good, 572), 30u);
    ASSERT_EQ(Word(good, 576), 894u);
    struct Case { const char* what; std::size_t cut; std::size_t at; unsigned long value; } cases[] = {
        {"a chain that runs past the end of the file", 960, 0, 0},
        {"two entries that share a chunk", 0, row5 + 8, 832},
        {"free space that its chunks do not add up to", 0, 572, 60},
        {"a free chunk that says it holds data", 0, 894 + 4, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<unsigned char> bad = good;
        // Cutting the file at 960 leaves entry 5's chunk running past the end.
        if (c.cut) bad.resize(c.cut);
        if (c.at) SetWord(bad, c.at, c.value);
        if (c.at == row5 + 8) SetWord(bad, row5 + 4, 50);  // entry 5 now names entry 3's chain whole
        PutBytes(Path("bad.cmf"), bad);
        CCmFile f(Spec("bad.cmf"));
        // Open succeeds, and entry 3 still reads. Only the first change checks the chains.
        ASSERT_EQ(f.Open(CFile::kReadWrite), 0u);
        Check(f, 3, 50, 1);
        unsigned long n = 0;
        ASSERT_EQ(f.UseFreeEntry(n), 0u);
        // Every change that touches chunks returns 10, whichever entry it names.
        EXPECT_EQ(f.AllocateEntry(n, 20), 10u);
        EXPECT_EQ(f.AllocateEntry(3, 80), 10u);
        EXPECT_EQ(f.FreeEntry(3), 10u);
        const char patch[4] = {'a', 'b', 'c', 'd'};
        EXPECT_EQ(f.WriteEntryPartial(3, patch, 0, 4), 10u);
        EXPECT_EQ(f.WriteEntry(3, std::vector<char>(50, 'x').data()), 10u);
        ASSERT_EQ(f.FreeEntry(n), 0u) << "an entry without data is only a row";
        EXPECT_EQ(f.Close(), 0u);
        EXPECT_EQ(Bytes(Path("bad.cmf")), bad);
    }
    // The sound file takes the same changes.
    CCmFile f(Spec("good.cmf"));
    ASSERT_EQ(f.Open(CFile::kReadWrite), 0u);
    // The sound file accepts the same kinds of change with 0.
    EXPECT_EQ(Put(f, 7, 20, 4), 0u);
    EXPECT_EQ(f.AllocateEntry(3, 80), 0u);
    ASSERT_EQ(f.Close(), 0u);
}

TEST_F(Composite, AppendedChunkIsTrimmedWhenFreed) {
    CCmFile f(Spec("c.cmf"));
    Make(f);
    ASSERT_EQ(f.UseEntry(2), 0u);
    EXPECT_EQ(f.UseEntry(2), 13u);
    // 100 data bytes take a 112-byte chunk appended at 832, so the flushed file is 944 bytes.
    // Freeing that last chunk trims the file back to 832 instead of keeping the chunk as free
    // space.
    ASSERT_EQ(f.AllocateEntry(2, 100), 0u);
    CCmFile::SEntryInfo info;
    ASSERT_EQ(f.GetEntryInfo(2, info), 0u);
    EXPECT_EQ(info.chunks, 1u);
    EXPECT_EQ(info.chunkBytes, 112u);
    EXPECT_EQ(info.fragmented, 0);
    ASSERT_EQ(f.Flush(), 0u);
    EXPECT_EQ(Length("c.cmf"), 944u);
    ASSERT_EQ(f.FreeEntry(2), 0u);
    // A second free of the same row returns 13.
    EXPECT_EQ(f.FreeEntry(2), 13u);
    ASSERT_EQ(f.Close(), 0u);
    EXPECT_EQ(Length("c.cmf"), 832u);
}

TEST_F(Composite, ReallocationSplitsKeepsSlackOrAppends) {
    // Entry 1 holds a 212-byte chunk (12+200), and entry 2 follows it. For 150 the chunk needs
    // 162, leaving 50, which is split off as a free chunk carrying 38. For 170 it needs 182,
    // leaving 30, so the chunk keeps all 212.
    struct Case { unsigned long newSize; unsigned long entryChunk, freeSpace, freeChunkSize; } cases[] = {
        {150, 162, 38, 50},  // leftover 50 is split off as a free chunk
        {170, 212, 0, 0},    // leftover 30 stays as slack
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.newSize);
        const std::string name = "r" + std::to_string(c.newSize) + ".cmf";
        CCmFile f(Spec(name.c_str()));
        Make(f);
        EXPECT_EQ(Put(f, 1, 200, 5), 0u);
        EXPECT_EQ(Put(f, 2, 8, 6), 0u);  // entry 1's chunk is not the last of the file
        ASSERT_EQ(f.AllocateEntry(1, c.newSize), 0u);
        CCmFile::SEntryInfo info;
        ASSERT_EQ(f.GetEntryInfo(1, info), 0u);
        EXPECT_EQ(info.chunks, 1u);
        EXPECT_EQ(info.chunkBytes, c.entryChunk);
        EXPECT_EQ(f.DirData().freeSpace.size, c.freeSpace);
        CCmFile::SInfo all;
        ASSERT_EQ(f.GetInfo(all), 0u);
        EXPECT_EQ(all.freeList.chunkBytes, c.freeChunkSize);
        std::vector<char> d = Pattern(c.newSize, 9);
        ASSERT_EQ(f.WriteEntry(1, d.data()), 0u);
        ASSERT_EQ(f.Close(), 0u);
        ASSERT_EQ(f.Open(CFile::kRead), 0u);
        Check(f, 1, c.newSize, 9);
        Check(f, 2, 8, 6);
    }
    // When the entry's chunk is the last of the file it is cut off and a new exact chunk appended.
    CCmFile f(Spec("last.cmf"));
    Make(f);
    EXPECT_EQ(Put(f, 1, 200, 5), 0u);
    ASSERT_EQ(f.AllocateEntry(1, 150), 0u);
    ASSERT_EQ(f.Close(), 0u);
    // Entry 1's 212-byte chunk is the file's last, so it is replaced by an exact 162-byte chunk:
    // 832+162 bytes.
    EXPECT_EQ(Length("last.cmf"), 832u + 162u);
}

TEST_F(Composite, FragmentedEntriesAndPartialTransfers) {
    CCmFile f(Spec("c.cmf"));
    Make(f);
    EXPECT_EQ(Put(f, 1, 100, 1), 0u);
    EXPECT_EQ(Put(f, 2, 10, 2), 0u);
    EXPECT_EQ(Put(f, 3, 100, 3), 0u);
    EXPECT_EQ(Put(f, 4, 10, 4), 0u);
    // Freeing entries 1 and 3 leaves two 112-byte free chunks carrying 100 bytes each, with
    // entries 2 and 4 keeping them apart.
    ASSERT_EQ(f.FreeEntry(1), 0u);
    ASSERT_EQ(f.FreeEntry(3), 0u);
    // 250 bytes take both free chunks (100 each, lowest offset first) and a new one of 50.
    EXPECT_EQ(Put(f, 5, 250, 7), 0u);
    CCmFile::SEntryInfo info;
    ASSERT_EQ(f.GetEntryInfo(5, info), 0u);
    EXPECT_EQ(info.chunks, 3u);
    EXPECT_EQ(info.fragmented, 1);
    EXPECT_EQ(info.dataBytes, 250u);
    Check(f, 5, 250, 7);
    const std::vector<char> all = Pattern(250, 7);
    // The parts cross the chunk boundaries at 100 and 200. 95+10 spans the first, 199+51 runs from
    // the second chunk to the last byte, and a count of 0 reads nothing. The '#' after each part
    // shows nothing is written past count.
    struct Part { unsigned long offset, count; } parts[] = {{0, 250}, {95, 10}, {100, 100}, {199, 51}, {0, 1}, {249, 1}, {30, 0}};
    for (const Part& p : parts) {
        SCOPED_TRACE(p.offset);
        std::vector<char> got(p.count + 1, '#');
        ASSERT_EQ(f.ReadEntryPartial(5, got.data(), p.offset, p.count), 0u);
        EXPECT_EQ(std::memcmp(got.data(), all.data() + p.offset, p.count), 0);
        EXPECT_EQ(got[p.count], '#');
    }
    const char patch[] = "0123456789ABCDEFGHIJ";
    // Bytes 92 to 111 cross the boundary at 100, so the write spans two chunks.
    ASSERT_EQ(f.WriteEntryPartial(5, patch, 92, 20), 0u);
    std::vector<char> got(250);
    ASSERT_EQ(f.ReadEntry(5, got.data()), 0u);
    EXPECT_EQ(std::memcmp(got.data() + 92, patch, 20), 0);
    EXPECT_EQ(std::memcmp(got.data(), all.data(), 92), 0);
    EXPECT_EQ(f.WriteEntryPartial(5, patch, 240, 11), 6u) << "one byte beyond the entry";
    ASSERT_EQ(f.ReadEntry(5, got.data()), 0u);
    EXPECT_EQ(std::memcmp(got.data() + 240, all.data() + 240, 10), 0) << "nothing was written";
    // A 10-byte block is too small for the 250-byte entry and for an 11-byte part, and both reads
    // are refused with 15.
    CMemBlock small(10, CMemPool::Data());
    EXPECT_EQ(f.ReadEntry(5, small), 15u);
    EXPECT_EQ(f.ReadEntryPartial(5, small, 0, 11), 15u);
    Check(f, 2, 10, 2);
    Check(f, 4, 10, 4);
}

TEST_F(Composite, DirectoryGrowsByItsExpansion) {
    CCmFile f(Spec("c.cmf"));
    // Two rows and an expansion of 3.
    Make(f, 2, 3);
    unsigned long n = 99;
    ASSERT_EQ(f.UseFreeEntry(n), 0u);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(Put(f, 0, 30, 1), 0u);
    ASSERT_EQ(f.UseFreeEntry(n), 0u);
    EXPECT_EQ(n, 1u);
    // With rows 0 and 1 used, the directory grows by 3 to 5 rows and hands out row 2, the first
    // new one.
    ASSERT_EQ(f.UseFreeEntry(n), 0u);
    EXPECT_EQ(n, 2u) << "the old row count";
    EXPECT_EQ(f.DirData().allocated, 5u);
    // Using row 9, past the 5 rows, grows the directory to 10. The used rows are then 0, 1, 2 and
    // 9, which makes 4.
    ASSERT_EQ(f.UseEntry(9), 0u);
    EXPECT_EQ(f.DirData().allocated, 10u);
    EXPECT_EQ(f.DirData().usedEntries, 4u);
    // Rows at or past the 10 allocated give 6, for freeing as for allocating.
    EXPECT_EQ(f.FreeEntry(10), 6u);
    EXPECT_EQ(f.AllocateEntry(12, 5), 6u);
    ASSERT_EQ(f.Close(), 0u);
    ASSERT_EQ(f.Open(CFile::kRead), 0u);
    EXPECT_TRUE(f.EntryIsUsed(9));
    EXPECT_FALSE(f.EntryIsUsed(8));
    Check(f, 0, 30, 1);
    ASSERT_EQ(f.Close(), 0u);

    CCmFile fixed(Spec("fixed.cmf"));
    // An expansion of 0 fixes the directory at its single row. Once it is used, further requests
    // return 14.
    Make(fixed, 1, 0);
    ASSERT_EQ(fixed.UseFreeEntry(n), 0u);
    EXPECT_EQ(fixed.UseFreeEntry(n), 14u);
    EXPECT_EQ(fixed.UseEntry(1), 14u);
}

TEST_F(Composite, ClosedFilesAnswerNotOpen) {
    CCmFile f(Spec("c.cmf"));
    unsigned long n = 0;
    char b[4];
    // Every call on a file that was never opened returns 12, and the queries answer 0.
    EXPECT_EQ(f.UseEntry(0), 12u);
    EXPECT_EQ(f.UseFreeEntry(n), 12u);
    EXPECT_EQ(f.ReadEntry(0, b), 12u);
    EXPECT_EQ(f.Flush(), 12u);
    EXPECT_EQ(f.Close(), 12u);
    EXPECT_EQ(f.EntryIsUsed(0), 0);
    EXPECT_EQ(f.EntrySize(0), 0u);
}

TEST_F(Composite, DiskChecksRunBeforeAnythingIsWritten) {
    CCmFile f(Spec("c.cmf"));
    Make(f);
    ASSERT_EQ(f.UseEntry(1), 0u);
    ASSERT_EQ(f.Flush(), 0u);
    const std::vector<unsigned char> before = Bytes(Path("c.cmf"));
    // FakeFreeSpace reports gFakeFree. A 100-byte allocation needs more than 100+4096 bytes free:
    // exactly that is refused with 39 and nothing is written, while one byte more passes.
    CFile::SetFreeSpaceProc(FakeFreeSpace);
    gFakeFree = 100 + 4096;
    EXPECT_EQ(f.AllocateEntry(1, 100), 39u) << "the margin must be passed, not met";
    EXPECT_EQ(f.EntrySize(1), 0u);
    EXPECT_EQ(Bytes(Path("c.cmf")), before);
    gFakeFree = 100 + 4097;
    EXPECT_EQ(f.AllocateEntry(1, 100), 0u);
    // The hook is unhooked before Close so later disk checks see the real free space.
    CFile::SetFreeSpaceProc(nullptr);
    ASSERT_EQ(f.Close(), 0u);
    CCmFile g(Spec("d.cmf"));
    CFile::SetFreeSpaceProc(FakeFreeSpace);
    gFakeFree = 10;
    // Creating with 10 bytes free returns 39 and leaves no file.
    EXPECT_EQ(g.Create(16, 4, "Vexi", "Temp"), 39u);
    EXPECT_FALSE(Exists(Path("d.cmf")));
}

TEST_F(Composite, RebuildCompactsAndKeepsEntryNumbers) {
    {
        CCmFile f(Spec("c.cmf"));
        Make(f);
        // Entries 0..11 get 60+n bytes each. The even ones are freed next, and row 14 is claimed
        // without data.
        for (unsigned long n = 0; n < 12; ++n) EXPECT_EQ(Put(f, n, 60 + n, static_cast<int>(n)), 0u);
        for (unsigned long n = 0; n < 12; n += 2) ASSERT_EQ(f.FreeEntry(n), 0u);
        ASSERT_EQ(f.UseEntry(14), 0u);  // used but empty
        ASSERT_EQ(f.Close(), 0u);
    }
    CCmFile f(Spec("c.cmf"));
    ASSERT_EQ(f.Rebuild(), 0u);
    EXPECT_FALSE(f.IsOpen());
    unsigned long data = 0;
    // Each kept odd entry n takes 12+60+n bytes; n = 1 takes 73. The expected length is the
    // header, the directory chunk and these chunks alone, so no free chunk survives.
    for (unsigned long n = 1; n < 12; n += 2) data += 12 + 60 + n;
    EXPECT_EQ(Length("c.cmf"), 628u + 12u + 192u + data);
    ASSERT_EQ(f.Open(CFile::kRead), 0u);
    for (unsigned long n = 0; n < 12; ++n) {
        // EntryIsUsed gives 1 for the odd entries and 0 for the even ones.
        EXPECT_EQ(f.EntryIsUsed(n), n % 2);
        if (n % 2) Check(f, n, 60 + n, static_cast<int>(n));
    }
    EXPECT_TRUE(f.EntryIsUsed(14));
    CCmFile::SInfo info;
    ASSERT_EQ(f.GetInfo(info), 0u);
    EXPECT_EQ(info.freeList.chunks, 0u);
    // The six odd entries plus the empty row 14 make 7.
    EXPECT_EQ(info.usedEntries, 7u);
    ASSERT_EQ(f.Close(), 0u);
    // Only the rebuilt file is left in the folder.
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((folder_ + "*.tmp").c_str(), &fd);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE);
    if (h != INVALID_HANDLE_VALUE) FindClose(h);

    // On a read-only file, Rebuild returns 5.
    SetFileAttributesA(Path("c.cmf").c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(f.Rebuild(), 5u);
}

// A long run of random uses, reallocations, writes and frees against a model in memory: every
// entry keeps its bytes across closes and a rebuild, and the free list adds up to the free space.
TEST_F(Composite, RandomRunAgreesWithAModel) {
    CCmFile f(Spec("run.cmf"));
    // Four rows with an expansion of 4, so the 24 entry numbers force repeated directory growth.
    Make(f, 4, 4);
    std::vector<std::vector<char>> model(24);
    std::vector<bool> used(24, false);
    unsigned long seed = 12345;
    // A linear congruential step returning (seed>>8) mod n. The fixed seed makes every run repeat
    // exactly.
    auto next = [&seed](unsigned long n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    for (int step = 0; step < 400; ++step) {
        SCOPED_TRACE(step);
        const unsigned long n = next(24);
        // Choices 0 and 1 rewrite, 2 frees, 3 patches and 4 reopens the file.
        switch (next(5)) {
        case 0:
        case 1: {  // (re)write with a new size
            if (!used[n]) {
                ASSERT_EQ(f.UseEntry(n), 0u);
                used[n] = true;
            }
            // One time in three the size is below 8, which includes 0; otherwise it is below 600.
            // Empty and tiny entries therefore come up often.
            const unsigned long size = next(3) == 0 ? next(8) : next(600);
            ASSERT_EQ(f.AllocateEntry(n, size), 0u);
            model[n].assign(size, 0);
            for (unsigned long k = 0; k < size; ++k) model[n][k] = static_cast<char>(next(256));
            // An entry sized 0 has nothing to write, so WriteEntry is skipped.
            if (size) {
                ASSERT_EQ(f.WriteEntry(n, model[n].data()), 0u);
            }
            break;
        }
        case 2:  // free
            if (used[n]) {
                ASSERT_EQ(f.FreeEntry(n), 0u);
                used[n] = false;
                model[n].clear();
            }
            break;
        case 3:  // patch a piece in place
            if (used[n] && !model[n].empty()) {
                // at lies in [0, size) and count in [1, size-at], so each patch ends at or before
                // the entry's last byte.
                const unsigned long at = next(static_cast<unsigned long>(model[n].size()));
                const unsigned long count = 1 + next(static_cast<unsigned long>(model[n].size()) - at);
                std::vector<char> piece(count);
                for (char& c : piece) c = static_cast<char>(next(256));
                ASSERT_EQ(f.WriteEntryPartial(n, piece.data(), at, count), 0u);
                std::copy(piece.begin(), piece.end(), model[n].begin() + at);
            }
            break;
        default:  // close and open again
            ASSERT_EQ(f.Close(), 0u);
            ASSERT_EQ(f.Open(CFile::kReadWrite), 0u);
            break;
        }
        // Every 50 steps, the flushed free list's carried bytes must equal the free space the
        // directory records.
        if (step % 50 == 49) {
            CCmFile::SInfo info;
            ASSERT_EQ(f.Flush(), 0u);
            ASSERT_EQ(f.GetInfo(info), 0u);
            EXPECT_EQ(info.freeList.dataBytes, f.DirData().freeSpace.size);
        }
    }
    auto verify = [&](CCmFile& file) {
        for (unsigned long n = 0; n < 24; ++n) {
            SCOPED_TRACE(n);
            ASSERT_EQ(file.EntryIsUsed(n) != 0, used[n]);
            if (!used[n]) continue;
            ASSERT_EQ(file.EntrySize(n), model[n].size());
            std::vector<char> got(model[n].size() + 1);
            ASSERT_EQ(file.ReadEntry(n, got.data()), 0u);
            got.resize(model[n].size());
            EXPECT_EQ(got, model[n]);
        }
    };
    verify(f);
    ASSERT_EQ(f.Close(), 0u);
    // Rebuild runs on the closed file. Every entry must read the same afterwards.
    ASSERT_EQ(f.Rebuild(), 0u);
    ASSERT_EQ(f.Open(CFile::kRead), 0u);
    verify(f);
}
