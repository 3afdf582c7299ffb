// The host's file writer and reader: the target is replaced only by a complete file.
#include "host.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace fhost;

namespace {

std::string Contents(const std::string& path) {
    std::vector<unsigned char> bytes;
    std::string error;
    if (!ReadFileBytes(path, bytes, 1 << 20, error)) return "<" + error + ">";
    return std::string(bytes.begin(), bytes.end());
}

// Files in the folder other than the target: a temporary file left behind shows here.
int OtherFiles(const std::string& dir, const std::string& keep) {
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((dir + "\\*").c_str(), &found);
    int n = 0;
    if (h == INVALID_HANDLE_VALUE) return 0;
    do {
        std::string name = found.cFileName;
        if (name != "." && name != ".." && name != keep) ++n;
    } while (FindNextFileA(h, &found));
    FindClose(h);
    return n;
}

}  // namespace

TEST(Files, TheTargetChangesOnlyWhenACompleteFileIsCommitted) {
    struct Case { const char* name; bool oldFile; bool commit; const char* expect; };
    const Case cases[] = {
        {"new file", false, true, "new"},
        {"replacing a file", true, true, "new"},
        {"abandoned new file", false, false, "<cannot open"},
        {"abandoned replacement", true, false, "old"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string dir = fhost_test::TempDir("writer"), error;
        std::string path = dir + "\\target.bin";
        if (c.oldFile) {
            ASSERT_TRUE(WriteFileAtomically(path, "old", 3, error)) << error;
        }
        {
            AtomicFileWriter w;
            ASSERT_TRUE(w.Open(path, error)) << error;
            EXPECT_TRUE(w.Write("ne", 2));
            EXPECT_TRUE(w.Write("w", 1));
            EXPECT_EQ(Contents(path).substr(0, 3), c.oldFile ? "old" : "<ca");  // nothing visible yet
            if (c.commit) {
                EXPECT_TRUE(w.Commit(error)) << error;
            }
        }
        EXPECT_EQ(Contents(path).substr(0, std::string(c.expect).size()), c.expect);
        EXPECT_EQ(OtherFiles(dir, "target.bin"), 0) << "no temporary file left";
    }
    // A folder that does not exist: the error names the file and says what is missing.
    std::string error;
    AtomicFileWriter w;
    EXPECT_FALSE(w.Open("C:\\no-such-folder-fhost\\x.bin", error));
    EXPECT_EQ(error, "cannot write C:\\no-such-folder-fhost\\x.bin: the folder C:\\no-such-folder-fhost does not exist");
}

// Kept settings that did not change leave their file alone (not even replaced by the same bytes);
// changed ones, shorter or longer, replace it.
TEST(Files, AFileIsOnlyReplacedWhenItsBytesChange) {
    std::string dir = fhost_test::TempDir("unlesssame"), error;
    const std::string path = dir + "\\kept.params";
    ASSERT_TRUE(WriteFileUnlessSame(path, "abcd", 4, error)) << error;
    EXPECT_EQ(Contents(path), "abcd");
    auto written = [&] {
        WIN32_FILE_ATTRIBUTE_DATA a{};
        EXPECT_TRUE(GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &a));
        return (uint64_t(a.ftLastWriteTime.dwHighDateTime) << 32) | a.ftLastWriteTime.dwLowDateTime;
    };
    // An old time on the file shows whether it was written again.
    HANDLE h = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    FILETIME old{0x12345600u, 0x01D00000u};
    ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &old));
    CloseHandle(h);
    const uint64_t before = written();
    ASSERT_TRUE(WriteFileUnlessSame(path, "abcd", 4, error)) << error;
    EXPECT_EQ(written(), before);
    for (const char* next : {"abc", "abcde", "abce"}) {
        SCOPED_TRACE(next);
        ASSERT_TRUE(WriteFileUnlessSame(path, next, std::strlen(next), error)) << error;
        EXPECT_EQ(Contents(path), next);
    }
    EXPECT_NE(written(), before);
}

TEST(Files, ReaderReadsAtOffsetsAndRefusesReadsPastTheEnd) {
    std::string dir = fhost_test::TempDir("reader"), error;
    ASSERT_TRUE(WriteFileAtomically(dir + "\\r.bin", "0123456789", 10, error));
    FileReader r;
    ASSERT_TRUE(r.Open(dir + "\\r.bin", error)) << error;
    EXPECT_EQ(r.size(), 10u);
    char buf[8] = {};
    struct Case { uint64_t offset; size_t count; bool ok; const char* bytes; };
    const Case cases[] = {{0, 3, true, "012"}, {7, 3, true, "789"}, {8, 3, false, ""}, {11, 0, false, ""}, {10, 0, true, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.offset) + "+" + std::to_string(c.count));
        std::fill(buf, buf + sizeof buf, 0);
        error.clear();
        EXPECT_EQ(r.ReadAt(c.offset, buf, c.count, error), c.ok);
        if (c.ok) {
            EXPECT_EQ(std::string(buf, c.count), c.bytes);
        } else {
            EXPECT_NE(error.find("cannot read"), std::string::npos);
        }
    }
    std::vector<uint8_t> prefix;
    ASSERT_TRUE(r.ReadPrefix(4, prefix, error));
    EXPECT_EQ(std::string(prefix.begin(), prefix.end()), "0123");
    ASSERT_TRUE(r.ReadPrefix(100, prefix, error));
    EXPECT_EQ(prefix.size(), 10u);
}

// What a file that cannot be read or replaced says: the reason, never a bare "cannot open" nor a
// false "permission denied".
TEST(Files, AFileThatCannotBeOpenedOrReplacedSaysWhy) {
    std::string dir = fhost_test::TempDir("openwords"), error;
    CreateDirectoryA((dir + "\\folder").c_str(), nullptr);
    struct Case { const char* name; const char* says; };
    const Case reads[] = {{"none.bin", "no such file"}, {"no-folder\\none.bin", "no such file"}, {"folder", "it is a folder"}};
    for (const Case& c : reads) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + "\\" + c.name;
        FileReader r;
        EXPECT_FALSE(r.Open(path, error));
        EXPECT_EQ(error, "cannot open " + path + ": " + c.says);
        std::vector<unsigned char> bytes;
        EXPECT_FALSE(ReadFileBytes(path, bytes, 100, error));
        EXPECT_EQ(error, "cannot open " + path + ": " + c.says);
    }
    // A folder where the file is to be written. (A read-only file, refused on Windows with
    // "permission denied", is replaced under Wine run as root.)
    EXPECT_FALSE(WriteFileAtomically(dir + "\\folder", "new", 3, error));
    EXPECT_EQ(error, "cannot write " + dir + "\\folder: it is a folder");
    EXPECT_EQ(OtherFiles(dir, "folder"), 0) << "no temporary file left";
}

// Runs side by side share a file (the kept settings of one folder): one replaces it while another
// holds it open to read it, or a program holds it without sharing it at all. A file held for a
// moment is waited for: the replacing run writes its own, the reading run reads a whole file. One
// that stays held says so, and the old file stays as it was.
TEST(Files, AFileHeldByAnotherHandleIsWaitedForThenReadOrReplacedWhole) {
    std::string dir = fhost_test::TempDir("held"), error;
    const std::string path = dir + "\\kept.params";
    const std::string before(40000, 'o'), after(50000, 'n');
    // The other handles: a run reading the file (shared as fhost shares it) and a program that
    // shares nothing.
    struct Case { const char* name; DWORD share; bool released; };
    const Case cases[] = {
        {"a reader, released", FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, true},
        {"a holder that shares nothing, released", 0, true},
        {"a holder that shares nothing, kept", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteFileAtomically(path, before.data(), before.size(), error)) << error;
        HANDLE held = CreateFileA(path.c_str(), GENERIC_READ, c.share, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        // A handle released while the run waits for it; or one kept for longer than the wait.
        const unsigned long was = SetHeldFileWait(c.released ? 20000 : 300);
        std::thread release;
        if (c.released)
            release = std::thread([held] {
                Sleep(100);
                CloseHandle(held);
            });
        std::string readError, writeError;
        std::vector<unsigned char> read;
        const bool readOk = ReadFileBytes(path, read, 1 << 20, readError);
        const bool written = WriteFileAtomically(path, after.data(), after.size(), writeError);
        if (release.joinable()) release.join();
        if (!c.released) CloseHandle(held);
        SetHeldFileWait(was);
        if (c.released || c.share != 0) {
            EXPECT_TRUE(readOk) << readError;
            EXPECT_EQ(std::string(read.begin(), read.end()), before);
            EXPECT_TRUE(written) << writeError;
            EXPECT_EQ(Contents(path), after);
        } else {
            EXPECT_FALSE(readOk);
            EXPECT_EQ(readError, "cannot open " + path + ": another run of fhost or another program has the file open");
            EXPECT_FALSE(written);
            EXPECT_EQ(writeError, "cannot write " + path + ": another run of fhost or another program has the file open");
            EXPECT_EQ(Contents(path), before);
        }
        EXPECT_EQ(OtherFiles(dir, "kept.params"), 0) << "no temporary file left";
    }
}

// The room on the disk, through the seam that answers the free space in a test: a file that is to
// grow past it is refused before it is written, in words that give the room it takes and the room
// there is (the bytes written so far have theirs); one that fits, or a disk whose room cannot be
// told, is let through. Mapping a file for writing keeps 64 MB spare besides.
TEST(Files, TheRoomAFileTakesIsCheckedBeforeItIsWritten) {
    std::string dir = fhost_test::TempDir("room"), error;
    static uint64_t room = 0;
    static bool told = true;
    const FreeSpaceProbe was = SetFreeSpaceProbe([](const std::string&, uint64_t& bytes) {
        bytes = room;
        return told;
    });
    const std::string path = dir + "\\out.ppm";
    AtomicFileWriter w;
    ASSERT_TRUE(w.Open(path, error)) << error;
    struct Case { uint64_t free; bool told; uint64_t size; const char* says; };  // says null: room
    const Case cases[] = {
        {1000, true, 1000, nullptr},
        {1000, true, 1001, "it takes 1,001 bytes, and the disk has 1,000 bytes free"},
        {0, true, 1, "it takes 1 byte, and the disk has 0 bytes free"},
        {1000000, true, 300000017, "it takes 286.1 MB (300,000,017 bytes), and the disk has 976.6 KB (1,000,000 bytes) free"},
        {uint64_t(5) << 30, true, uint64_t(6) << 30,
         "it takes 6.0 GB (6,442,450,944 bytes), and the disk has 5.0 GB (5,368,709,120 bytes) free"},
        {0, false, uint64_t(1) << 40, nullptr},  // the room cannot be told
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        room = c.free;
        told = c.told;
        error.clear();
        EXPECT_EQ(w.HasRoomFor(c.size, error), c.says == nullptr);
        EXPECT_EQ(error, c.says ? "cannot write " + path + ": there is not the room for it on the disk: " + c.says : "");
    }
    // Written bytes have their room: 600 written, 1,500 in all takes 900 more.
    told = true;
    room = 1000;
    ASSERT_TRUE(w.Write(std::string(600, 'x').data(), 600));
    EXPECT_TRUE(w.HasRoomFor(1500, error)) << error;
    EXPECT_FALSE(w.HasRoomFor(1601, error));
    EXPECT_EQ(error, "cannot write " + path + ": there is not the room for it on the disk: it takes 1.6 KB (1,601 "
                     "bytes), and the disk has 1,000 bytes free");
    EXPECT_EQ(w.Map(1500), nullptr) << "a mapping keeps 64 MB spare";
    room = uint64_t(64) << 20;
    EXPECT_EQ(w.Map(1500), nullptr);
    room += 900;
    EXPECT_NE(w.Map(1500), nullptr);
    SetFreeSpaceProbe(was);
    EXPECT_EQ(OtherFiles(dir, ""), 1) << "only the temporary file";
}
