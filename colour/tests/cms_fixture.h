// A suite layout of its own for the colour-management tests: the host program's folder with its
// "box.id", a configuration folder with "quendalapp.ini" found through a registry key of its own,
// a colour folder and a programs folder (where a test may put the profile library double).
#ifndef COLOUR_TESTS_CMS_FIXTURE_H
#define COLOUR_TESTS_CMS_FIXTURE_H

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "clrcms_bridge.h"
#include "clrcms_settings.h"

// One line of the double's log.
struct LogLine {
    std::string entry;
    std::string args;   // what lies between the entry and the thread id
    DWORD thread;

    // The value of "name=" in the arguments ("" when absent).
    std::string Arg(const std::string& name) const;
};

class CmsTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // [section] key = value in the suite ini (null value removes the key).
    void SetIni(const char* section, const char* key, const char* value);
    // Writes the system profile into the colour folder and names it in the ini.
    void WriteSystemProfile(const std::vector<uint8_t>& bytes, const std::string& name = "system.sp7");
    // Puts a library double into the programs folder: "sprof_double" or "sprof_partial".
    void InstallDouble(const char* which = "sprof_double");
    void RemoveDouble();

    // "ThMon.CC" or "Lab.CC" (or any file) in the colour folder.
    void WriteColourFile(const std::string& name, const std::string& operations);

    std::vector<LogLine> Log() const;
    std::vector<LogLine> LogOf(const std::string& entry) const;
    void ClearLog();
    void Refuse(const char* entries);

    static void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
    static std::vector<uint8_t> ReadBytes(const std::string& path);
    static bool Exists(const std::string& path);
    static std::string ExeFolder();

    std::string root_, prog_, cfg_, colour_, lib_, ini_, key_, log_;
};

// A profile for the library double: "SPDOUBLE" and the operations (one a line).
std::vector<uint8_t> DoubleProfile(const std::string& operations);

// A profile with every device present (status 0) and a CMYK printer.
std::vector<uint8_t> PlainSystemProfile();

#endif
