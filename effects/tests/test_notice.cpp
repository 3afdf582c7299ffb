// The words of the family's notices for files it could not read or write: a damaged file, and the
// system's common errors in words beside their numbers.
#include "Notice.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <string>

// Each common error of the system in words, its number kept; a number without words of its own
// keeps the number alone; a damaged file says so. Error 5 on a file marked read-only says that.
TEST(Notice, FileErrorsAreSaidInWordsWithTheirNumbers) {
    const std::string dir = fhost_test::TempDir("nxnotice"), readOnly = dir + "\\kept.nux", plain = dir + "\\plain.nux";
    for (const std::string& path : {readOnly, plain}) std::ofstream(path, std::ios::binary) << "settings";
    ASSERT_TRUE(SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_READONLY));
    const std::string opened = "The file could not be opened or written: ";
    struct Case {
        unsigned long code;
        const char* path;
        std::string says;
    } cases[] = {
        {2, nullptr, opened + "the file was not found (system error 2)."},
        {3, nullptr, opened + "its folder was not found (system error 3)."},
        {5, nullptr, opened + "permission denied (system error 5)."},
        {5, plain.c_str(), opened + "permission denied (system error 5)."},
        {5, dir.c_str(), opened + "permission denied (system error 5)."},
        {5, readOnly.c_str(), opened + "the file is read-only (system error 5)."},
        {11, nullptr, opened + "there was not enough memory (system error 11)."},
        {19, nullptr, opened + "the disk is write-protected (system error 19)."},
        {32, nullptr, opened + "another program is using the file (system error 32)."},
        {33, nullptr, opened + "another program has locked a part of the file (system error 33)."},
        {39, nullptr, opened + "the disk is full (system error 39)."},
        {112, nullptr, opened + "the disk is full (system error 112)."},
        {87, nullptr, "The file could not be opened or written (system error 87)."},
        {7, nullptr, "The file is damaged or is not a settings file, and was left as it is. Move it away, and the next "
                     "run makes a new one."},
        {38, nullptr, "The file is damaged or is not a settings file, and was left as it is. Move it away, and the next "
                      "run makes a new one."},
    };
    for (const Case& c : cases) EXPECT_EQ(nxnotice::WhyFileFailed(c.code, c.path), c.says) << c.code;
    SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_NORMAL);
}
