// A fresh folder per test under the system temporary folder, with helpers to look at raw bytes.
#pragma once

#include "foundation/CFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>
#include <windows.h>

// Each test gets its own empty folder under the temporary folder, removed with its files after the
// test; Path and Spec name files in it, and Bytes, PutBytes, Word and SetWord read and patch raw
// file contents.
class TempFolder : public ::testing::Test {
protected:
    void SetUp() override {
        char base[MAX_PATH];
        GetTempPathA(MAX_PATH, base);
        // Shared by every test in the process, so each SetUp gets a name that no earlier test of
        // this run has used.
        static int serial = 0;
        // Process ids come round again: skip a name an earlier process left behind, with its files.
        for (;;) {
            folder_ = std::string(base) + "vxfw2_" + std::to_string(GetCurrentProcessId()) + "_" +
                      std::to_string(++serial) + "\\";
            if (CreateDirectoryA(folder_.c_str(), nullptr)) break;
            // Only an existing folder moves on to the next serial; any other failure fails the
            // test and ends SetUp.
            ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS)) << folder_;
        }
    }
    void TearDown() override {
        // Clears any free-space hook a test installed, so the next test starts with none.
        CFile::SetFreeSpaceProc(nullptr);
        WIN32_FIND_DATAA fd;
        HANDLE h = FindFirstFileA((folder_ + "*").c_str(), &fd);
        if (h != INVALID_HANDLE_VALUE) {
            do {
                const std::string p = folder_ + fd.cFileName;
                // Read-only files would refuse deletion, so their attributes are reset first.
                SetFileAttributesA(p.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileA(p.c_str());
            } while (FindNextFileA(h, &fd));
            FindClose(h);
        }
        RemoveDirectoryA(folder_.c_str());
    }
    std::string Path(const char* name) const { return folder_ + name; }
    FSSpec Spec(const char* name) const {
        FSSpec s;
        vx::MakeSpec(s, Path(name).c_str());
        return s;
    }
    // Gives an empty vector when the file cannot be opened.
    static std::vector<unsigned char> Bytes(const std::string& path) {
        std::vector<unsigned char> b;
        FILE* f = std::fopen(path.c_str(), "rb");
        if (!f) return b;
        int c;
        while ((c = std::fgetc(f)) != EOF) b.push_back(static_cast<unsigned char>(c));
        std::fclose(f);
        return b;
    }
    static void PutBytes(const std::string& path, const std::vector<unsigned char>& b) {
        FILE* f = std::fopen(path.c_str(), "wb");
        // Nothing is written for an empty vector, which leaves a file of zero bytes.
        if (!b.empty()) std::fwrite(b.data(), 1, b.size(), f);
        std::fclose(f);
    }
    // Little-endian: bytes 01 00 00 80 give 0x80000001; the top byte is widened first so its shift
    // cannot overflow an int.
    static unsigned long Word(const std::vector<unsigned char>& b, std::size_t at) {
        return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<unsigned long>(b[at + 3]) << 24;
    }
    static void SetWord(std::vector<unsigned char>& b, std::size_t at, unsigned long v) {
        for (int k = 0; k < 4; ++k) b[at + k] = static_cast<unsigned char>(v >> (8 * k));
    }
    static bool Exists(const std::string& p) { return GetFileAttributesA(p.c_str()) != INVALID_FILE_ATTRIBUTES; }

    std::string folder_;
};

// Free-space answers for the disk checks.
inline unsigned long gFakeFree = 0;
// Always reports success with gFakeFree as the free byte count.
inline unsigned long FakeFreeSpace(const char*, unsigned long& bytes) {
    bytes = gFakeFree;
    return 0;
}
