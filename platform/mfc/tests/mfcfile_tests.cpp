/*
 * Tests the file wrapper CFile and its exception CFileException against real files. The FileTest
 * fixture gives each test a new folder under the system temporary folder; Path names a file in it
 * and records it, and TearDown deletes the recorded files before removing the folder. CauseOf runs
 * a call and turns a thrown CFileException pointer into its cause code, freeing the exception, so
 * a table of failing operations can be checked against the cause each should report. The tests
 * cover writing, seeking, short reads and length changes, the cause of each kind of failure,
 * Open's report without throwing, and closing an attached handle.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/mfc/mfcfile.h"

namespace {

// A folder of its own under the system's temporary folder, removed with what it holds.
class FileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char temp[MAX_PATH];
        ASSERT_NE(GetTempPathA(MAX_PATH, temp), 0u);
        char name[MAX_PATH];
        // With 0 as the unique number, GetTempFileNameA creates an empty file under a new name;
        // deleting it and making a folder of that name gives a folder no other run uses.
        ASSERT_NE(GetTempFileNameA(temp, "mfc", 0, name), 0u);
        DeleteFileA(name);
        ASSERT_TRUE(CreateDirectoryA(name, nullptr));
        dir_ = name;
    }
    void TearDown() override {
        // Only files named through Path are deleted, and RemoveDirectoryA fails on a folder that
        // is not empty.
        for (const std::string& f : made_) DeleteFileA(f.c_str());
        RemoveDirectoryA(dir_.c_str());
    }
    std::string Path(const char* leaf) {
        std::string p = dir_ + "\\" + leaf;
        made_.push_back(p);
        return p;
    }
    std::string dir_;
    std::vector<std::string> made_;
};

// Runs f and gives the cause of the CFileException it throws, -1 when it throws none.
template <class F> int CauseOf(F f) {
    try {
        f();
    } catch (CFileException* e) {
        int cause = e->m_cause;
        e->Delete();
        return cause;
    }
    return -1;
}

TEST_F(FileTest, WritesSeeksAndReadsBackWithShortReadsAtTheEnd) {
    const std::string name = Path("data.bin");
    CFile file;
    CFileException error;
    ASSERT_TRUE(file.Open(name.c_str(), CFile::modeCreate | CFile::modeReadWrite | CFile::shareExclusive, &error));
    const char text[] = "0123456789";
    file.Write(text, 10);
    // Writing 10 bytes at the start leaves the position and the length at 10.
    EXPECT_EQ(file.GetPosition(), 10u);
    EXPECT_EQ(file.GetLength(), 10u);
    // A relative move back from the current position, as the swap store positions its slots.
    EXPECT_EQ(file.Seek(-7, CFile::current), 3);
    char got[16] = {};
    // Reads "3456" from position 3, leaving the position at 7.
    EXPECT_EQ(file.Read(got, 4), 4u);
    EXPECT_EQ(std::string(got, 4), "3456");
    // Asking past the end reads what is there and throws nothing.
    EXPECT_EQ(file.Read(got, 16), 3u);
    EXPECT_EQ(std::string(got, 3), "789");
    EXPECT_EQ(file.Read(got, 16), 0u);
    // Writing past the end grows the file; SetLength cuts it.
    EXPECT_EQ(file.Seek(20, CFile::begin), 20);
    file.Write("x", 1);
    EXPECT_EQ(file.GetLength(), 21u);
    // Cutting to 5 leaves "01234", and the end is then at 5.
    file.SetLength(5);
    EXPECT_EQ(file.GetLength(), 5u);
    EXPECT_EQ(file.SeekToEnd(), 5u);
    file.Close();
    // Close sets the handle back to hFileNull.
    EXPECT_EQ(file.m_hFile, CFile::hFileNull);
}

TEST_F(FileTest, FailedOperationsThrowFileExceptionsWithTheirCause) {
    const std::string name = Path("present.bin");
    {
        // The block closes the writer so the file is free for the share modes used below.
        CFile make(name.c_str(), CFile::modeCreate | CFile::modeWrite);
        make.Write("abc", 3);
    }
    // Not made through Path, since this file is never created.
    const std::string missing = dir_ + "\\missing.bin";
    struct Case {
        const char* what;
        int cause;
        std::function<void()> run;
    };
    // Each case runs in its own lambda, so any file it opens is closed when the lambda ends or
    // unwinds.
    const Case cases[] = {
        {"opening a missing file by the constructor", CFileException::fileNotFound,
         [&] { CFile f(missing.c_str(), CFile::modeRead); }},
        {"a missing folder", CFileException::badPath,
         [&] { CFile f((dir_ + "\\no\\such.bin").c_str(), CFile::modeRead); }},
        {"writing a file opened for reading", CFileException::accessDenied,
         [&] {
             CFile f(name.c_str(), CFile::modeRead | CFile::shareDenyNone);
             f.Write("z", 1);
         }},
        {"reading a file opened for writing", CFileException::accessDenied,
         [&] {
             CFile f(name.c_str(), CFile::modeWrite | CFile::shareDenyNone);
             char b[2];
             f.Read(b, 2);
         }},
        {"seeking before the start", CFileException::badSeek,
         [&] {
             CFile f(name.c_str(), CFile::modeRead | CFile::shareDenyNone);
             // Position -1 from the start lies before the file, which reports badSeek.
             f.Seek(-1, CFile::begin);
         }},
        {"reading a closed file", CFileException::invalidFile,
         [&] {
             // A default-constructed CFile holds no handle.
             CFile f;
             char b[2];
             f.Read(b, 2);
         }},
        {"a second open of an exclusive file", CFileException::sharingViolation,
         [&] {
             CFile a(name.c_str(), CFile::modeRead | CFile::shareExclusive);
             // b's open fails while a holds the file exclusively; a is closed as the exception
             // unwinds the lambda.
             CFile b(name.c_str(), CFile::modeRead | CFile::shareExclusive);
         }},
        {"a good read throws nothing", -1,
         [&] {
             CFile f(name.c_str(), CFile::modeRead | CFile::shareDenyNone);
             char b[3];
             // The check runs inside the lambda, and CauseOf returns -1 because nothing is thrown.
             EXPECT_EQ(f.Read(b, 3), 3u);
         }},
    };
    for (const Case& c : cases) EXPECT_EQ(CauseOf(c.run), c.cause) << c.what;

    // Open reports into the caller's record instead of throwing.
    CFile file;
    CFileException error;
    // Open returns FALSE and fills error with the cause, the operating-system code and the file
    // name.
    EXPECT_FALSE(file.Open(missing.c_str(), CFile::modeRead, &error));
    EXPECT_EQ(error.m_cause, CFileException::fileNotFound);
    EXPECT_EQ(error.m_lOsError, static_cast<LONG>(ERROR_FILE_NOT_FOUND));
    EXPECT_STREQ(error.m_strFileName, missing.c_str());
    // Both operating-system disk-full codes map to the same cause.
    EXPECT_EQ(CFileException::OsErrorToException(ERROR_DISK_FULL), CFileException::diskFull);
    EXPECT_EQ(CFileException::OsErrorToException(ERROR_HANDLE_DISK_FULL), CFileException::diskFull);
    // An exception on the stack is not freed by Delete.
    CFileException local(CFileException::generic);
    // With auto-delete off, Delete leaves the object alone, which a stack object needs since it
    // was never allocated with new.
    local.m_bAutoDelete = FALSE;
    local.Delete();
    EXPECT_EQ(local.m_cause, CFileException::generic);
}

TEST_F(FileTest, AnAttachedHandleIsClosedWithTheObject) {
    const std::string name = Path("temporary.bin");
    // FILE_FLAG_DELETE_ON_CLOSE removes the file when its last handle closes, so the file
    // vanishing shows that CFile closed the handle.
    HANDLE h = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    {
        // Built from an open handle, the CFile takes it over and closes it when destroyed.
        CFile file(h);
        file.Write("data", 4);
        EXPECT_EQ(file.GetLength(), 4u);
        // While the handle is open the file still exists.
        EXPECT_NE(GetFileAttributesA(name.c_str()), INVALID_FILE_ATTRIBUTES);
    }
    // Closed, and so deleted.
    EXPECT_EQ(GetFileAttributesA(name.c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
