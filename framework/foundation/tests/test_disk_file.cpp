// CFile: reads at the end of a file, create over an existing file, read-only answers, exchange,
// temporary names and free space.
#include "file_fixture.h"
#include "store_env.h"

#include <cstring>

namespace {
::testing::Environment* const gPools = ::testing::AddGlobalTestEnvironment(new PoolsEnvironment);
}

using DiskFile = TempFolder;

TEST_F(DiskFile, ReadStopsShortAtTheEndOnlyStrictReadsComplain) {
    PutBytes(Path("a.bin"), std::vector<unsigned char>(140, 'x'));
    CFile f(Spec("a.bin"));
    ASSERT_EQ(f.Open(CFile::kRead), 0u);
    unsigned long size = 0;
    EXPECT_EQ(f.GetSize(size), 0u);
    EXPECT_EQ(size, 140u);
    char buf[100];
    // The file is 140 bytes, so stepping 40 back from the end leaves the position at 100. Only 40
    // bytes remain for the 100-byte request below.
    EXPECT_EQ(f.SetFilePos(CFile::kFromEnd, -40), 0u);
    unsigned long count = 100;
    // With the last argument 0, a short read still succeeds and count is cut down to the 40 bytes
    // actually read.
    EXPECT_EQ(f.Read(count, buf, 0), 0u);
    EXPECT_EQ(count, 40u);
    EXPECT_EQ(f.SetFilePos(CFile::kFromStart, 100), 0u);
    count = 100;
    // With the last argument 1, the same short read returns a nonzero code. Even so, count is
    // still set to 40 and the position still reaches the end.
    EXPECT_EQ(f.Read(count, buf, 1), 38u);
    EXPECT_EQ(count, 40u);
    long pos = 0;
    EXPECT_EQ(f.GetFilePos(pos), 0u);
    EXPECT_EQ(pos, 140);
    count = 4;
    EXPECT_NE(f.Write(count, "abcd"), 0u) << "opened for reading only";
    EXPECT_EQ(f.Close(), 0u);
    EXPECT_FALSE(f.IsOpen());
}

TEST_F(DiskFile, SystemCodesPassThrough) {
    CFile missing(Spec("none.bin"));
    // Opening a missing file returns the code the system gave, and the object stays closed.
    EXPECT_EQ(missing.Open(CFile::kReadWrite), 2u);
    EXPECT_FALSE(missing.IsOpen());
    EXPECT_EQ(missing.Delete(), 2u);
    FSSpec deep;
    // Missing folders along the path give a different code from a missing file in an existing
    // folder.
    vx::MakeSpec(deep, Path("no\\such\\x.bin").c_str());
    EXPECT_EQ(CFile(deep).Open(CFile::kRead), 3u);

    PutBytes(Path("keep.bin"), {1, 2, 3});
    CFile keep(Spec("keep.bin"));
    // Create refuses a name that already exists and leaves the old bytes untouched, as the next
    // line checks.
    EXPECT_EQ(keep.Create("NUX3", "Pref"), 80u);
    EXPECT_EQ(Bytes(Path("keep.bin")), (std::vector<unsigned char>{1, 2, 3}));
    CFile fresh(Spec("fresh.bin"));
    EXPECT_EQ(fresh.Create("NUX3", "Pref"), 0u);
    // Create only makes the file on disk. It has to be opened before SetSize or any other I/O.
    EXPECT_FALSE(fresh.IsOpen());
    EXPECT_TRUE(Exists(Path("fresh.bin")));
    ASSERT_EQ(fresh.Open(CFile::kReadWrite), 0u);
    EXPECT_EQ(fresh.SetSize(10), 0u);
    unsigned long size = 0;
    EXPECT_EQ(fresh.GetFSize(size), 0u);
    EXPECT_EQ(size, 10u);
}

TEST_F(DiskFile, ReadOnlyAttributeAnswersWithoutProbing) {
    PutBytes(Path("ro.bin"), {1});
    SetFileAttributesA(Path("ro.bin").c_str(), FILE_ATTRIBUTE_READONLY);
    PutBytes(Path("rw.bin"), {1});
    // flag starts at 9, so a call that returned success without writing the flag would be caught.
    unsigned char flag = 9;
    EXPECT_EQ(CFile(Spec("ro.bin")).IsReadOnly(flag), 0u);
    EXPECT_EQ(flag, 1);
    // IsLocked also reports 1 for a file whose only protection is the read-only attribute.
    EXPECT_EQ(CFile(Spec("ro.bin")).IsLocked(flag), 0u);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(CFile(Spec("rw.bin")).IsReadOnly(flag), 0u);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(CFile(Spec("gone.bin")).IsReadOnly(flag), 2u);
}

TEST_F(DiskFile, ExchangeSwapsContentsAndKeepsEachNamesTime) {
    PutBytes(Path("a.bin"), {'A', 'A'});
    PutBytes(Path("b.bin"), {'B'});
    auto setTime = [](const std::string& p, unsigned long long t) {
        // Only the last-write time is set; the null creation and access arguments leave those
        // times alone.
        HANDLE h = CreateFileA(p.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        FILETIME ft;
        ft.dwLowDateTime = static_cast<DWORD>(t);
        ft.dwHighDateTime = static_cast<DWORD>(t >> 32);
        SetFileTime(h, nullptr, nullptr, &ft);
        CloseHandle(h);
    };
    auto getTime = [](const std::string& p) {
        WIN32_FILE_ATTRIBUTE_DATA d;
        GetFileAttributesExA(p.c_str(), GetFileExInfoStandard, &d);
        // FILETIME keeps its 64-bit value as two 32-bit halves, joined here high half first.
        return static_cast<unsigned long long>(d.ftLastWriteTime.dwHighDateTime) << 32 | d.ftLastWriteTime.dwLowDateTime;
    };
    const unsigned long long ta = 130000000000000000ULL, tb = 131000000000000000ULL;
    setTime(Path("a.bin"), ta);
    setTime(Path("b.bin"), tb);
    FSSpec a = Spec("a.bin"), b = Spec("b.bin");
    // The two files got different write times first, so the checks below can tell whether times
    // travel with the contents or stay with the names.
    ASSERT_EQ(CFile::Exchange(a, b), 0u);
    EXPECT_EQ(Bytes(Path("a.bin")), (std::vector<unsigned char>{'B'}));
    EXPECT_EQ(Bytes(Path("b.bin")), (std::vector<unsigned char>{'A', 'A'}));
    EXPECT_EQ(getTime(Path("a.bin")), ta);
    EXPECT_EQ(getTime(Path("b.bin")), tb);

    FSSpec missing = Spec("missing.bin");
    // Exchanging with a missing file fails with the missing file's code.
    EXPECT_EQ(CFile::Exchange(a, missing), 2u);
    EXPECT_EQ(Bytes(Path("a.bin")), (std::vector<unsigned char>{'B'})) << "a failed exchange puts A back";
}

TEST_F(DiskFile, TemporaryNamesDoNotExistYet) {
    FSSpec t;
    ASSERT_EQ(CFile::MakeTemporarySpec(t), 0u);
    EXPECT_FALSE(Exists(t.name));
    EXPECT_NE(std::strstr(t.name, "Tmp"), nullptr);
    FSSpec nearby;
    ASSERT_EQ(CFile::MakeTemporarySpecSimilarTo(Spec("model.bin"), nearby), 0u);
    EXPECT_FALSE(Exists(nearby.name));
    // rfind starting at position 0 can only match at the front, so this checks that the name
    // begins with the fixture's folder, where model.bin lives.
    EXPECT_EQ(std::string(nearby.name).rfind(folder_, 0), 0u) << nearby.name;

    // Two runs side by side never get the same name: each name carries the process id, and the
    // names of one process differ and skip what exists.
    char pid[16];
    // The expected fragment is "Tmp" followed by the process id as eight upper-case hex digits;
    // for example, id 0x1A4 gives Tmp000001A4.
    std::snprintf(pid, sizeof(pid), "Tmp%08lX", static_cast<unsigned long>(GetCurrentProcessId()));
    EXPECT_NE(std::strstr(t.name, pid), nullptr) << t.name;
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        FSSpec n;
        ASSERT_EQ(CFile::MakeTemporarySpecSimilarTo(Spec("model.bin"), n), 0u);
        EXPECT_FALSE(Exists(n.name));
        EXPECT_TRUE(seen.insert(n.name).second) << n.name;
        // Each name is written to disk before the next request, so every later call must step past
        // files that now exist. The set catches any repeat among the 50 names.
        PutBytes(n.name, {1});
    }

    char folder[16];
    vx::FolderOf("C:\\a\\b.txt", folder, sizeof(folder));
    // FolderOf keeps everything up to and including the last backslash.
    EXPECT_STREQ(folder, "C:\\a\\");
    vx::FolderOf("plain.txt", folder, sizeof(folder));
    // With no backslash at all, the folder comes back empty.
    EXPECT_STREQ(folder, "");
    FSSpec tooLong;
    EXPECT_EQ(vx::MakeSpec(tooLong, std::string(300, 'x').c_str()), 0);
}

TEST_F(DiskFile, FreeSpaceComesFromTheVolumeOrTheSeam) {
    PutBytes(Path("a.bin"), {1});
    unsigned long bytes = 0;
    EXPECT_EQ(CFile(Spec("a.bin")).FreeSpaceOnVolume(bytes), 0u);
    // With no hook set, the answer comes from the real volume, which only has to report more than
    // zero.
    EXPECT_GT(bytes, 0u);
    gFakeFree = 4095;
    // Once a function is installed with SetFreeSpaceProc, the object asks it instead, so the
    // result is exactly gFakeFree.
    CFile::SetFreeSpaceProc(FakeFreeSpace);
    EXPECT_EQ(CFile(Spec("a.bin")).FreeSpaceOnVolume(bytes), 0u);
    EXPECT_EQ(bytes, 4095u);
}
