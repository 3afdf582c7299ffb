// The host's file writer and reader: the target is replaced only by a complete file.
#include "host.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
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
    FileReader missing;
    EXPECT_FALSE(missing.Open(dir + "\\none.bin", error));
    EXPECT_NE(error.find("cannot open"), std::string::npos);
}
