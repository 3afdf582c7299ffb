/*
 * Checks the path helpers on fixed char buffers of kPathMax: trimming blanks and tabs, adding a
 * final backslash, splitting a path into folder and name, stepping through and removing
 * components, the short-form rule, resolving "." and ".." and turning paths absolute or relative
 * against a base folder. Most tests are tables of input, expected return value and expected buffer
 * text, so each row fixes one edge of a rule. Where a conversion returns 0, the cases expect the
 * output to hold the input path unchanged, so callers can use the output either way. The last test
 * pads the output with a marker byte to catch writes that run past the buffer.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "controls/ioutils.h"

namespace {

// Trimming the start stops at the first character that is not a blank or tab, so the trailing
// blanks survive until the second call; a string of only blanks and tabs trims to empty.
TEST(PathTrim, BlanksAndTabs) {
    char a[] = " \t c:\\x y\\ \t ";
    PathTrimLeading(a);
    EXPECT_STREQ(a, "c:\\x y\\ \t ");
    PathTrimTrailing(a);
    EXPECT_STREQ(a, "c:\\x y\\");
    char empty[] = "  \t";
    PathTrimTrailing(empty);
    EXPECT_STREQ(empty, "");
}

// A forward slash already counts as a separator, so "c:\\x/" is left alone; an empty string
// becomes a lone backslash, and each of these returns 1.
TEST(PathAppendBackslash, Cases) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"c:\\x/", "c:\\x/"}, {"c:\\x", "c:\\x\\"}, {"c:\\x\\", "c:\\x\\"}, {"", "\\"}, {"data", "data\\"},
    };
    for (const Case& c : cases) {
        char text[kPathMax];
        strcpy(text, c.in);
        EXPECT_EQ(PathAppendBackslash(text, sizeof text), 1) << c.in;
        EXPECT_STREQ(text, c.out) << c.in;
    }
    // No room for the backslash: the text stays as it was.
    char full[4] = "abc";
    // full[4] holds "abc" and its terminator, so there is no byte left for the backslash: the call
    // returns 0 and writes nothing.
    EXPECT_EQ(PathAppendBackslash(full, sizeof full), 0);
    EXPECT_STREQ(full, "abc");

    char known[16] = "c:\\y";
    // The Len form takes the length already known (4) and returns the new one (5), so callers can
    // skip a strlen.
    EXPECT_EQ(PathAppendBackslashLen(known, 4, sizeof known), 5u);
    EXPECT_STREQ(known, "c:\\y\\");
}

// driveAndName is 1 only for a path with both a drive letter and a non-empty name: "c:a.cpl"
// counts, a folder ending in a backslash or a bare "a.cpl" does not.
TEST(PathSplit, FolderAndName) {
    struct Case {
        const char* path;
        const char* folder;
        const char* name;
        int driveAndName;
    } cases[] = {
        {"c:\\suite\\config\\a.cpl", "c:\\suite\\config\\", "a.cpl", 1},
        {"c:\\suite\\config\\", "c:\\suite\\config\\", "", 0},
        {"c:a.cpl", "c:", "a.cpl", 1},
        {"a.cpl", "", "a.cpl", 0},
        {"x/y/z.bmp", "x/y/", "z.bmp", 0},
        {"d:/p/q.txt", "d:/p/", "q.txt", 1},
    };
    for (const Case& c : cases) {
        char folder[kPathMax], name[kPathMax];
        PathSplit(c.path, folder, name);
        EXPECT_STREQ(folder, c.folder) << c.path;
        EXPECT_STREQ(name, c.name) << c.path;
        EXPECT_EQ(PathHasDriveAndName(c.path), c.driveAndName) << c.path;
    }
    char name[kPathMax];
    // The folder output may be null when only the name is wanted.
    PathSplit("c:\\only\\name.txt", nullptr, name);
    EXPECT_STREQ(name, "name.txt");
}

TEST(PathComponents, NextAndRemoveLast) {
    char out[kPathMax];
    // The returned length counts the component's trailing backslash ("suite\\" is 6); with no
    // backslash the whole string is one component, and an empty string gives 0 without touching
    // the output.
    EXPECT_EQ(PathNextComponent("suite\\config\\a.cpl", out), 6u);
    EXPECT_STREQ(out, "suite\\");
    EXPECT_EQ(PathNextComponent("a.cpl", out), 5u);
    EXPECT_STREQ(out, "a.cpl");
    EXPECT_EQ(PathNextComponent("", nullptr), 0u);

    struct Case {
        const char* in;
        int result;
        const char* out;
    } cases[] = {
        {"c:\\a\\b\\", 1, "c:\\a\\"}, {"c:\\a\\b.txt", 1, "c:\\a\\"}, {"c:\\a", 1, "c:\\"},
        {"c:\\", 0, "c:\\"},          {"a\\b", 1, "a\\"},              {"", 0, ""},
    };
    // The parent keeps its trailing backslash; a drive root or an empty string cannot lose a
    // component, so both return 0 unchanged.
    for (const Case& c : cases) {
        char text[kPathMax];
        strcpy(text, c.in);
        EXPECT_EQ(PathRemoveLastComponent(text), c.result) << c.in;
        EXPECT_STREQ(text, c.out) << c.in;
    }
}

// The cases pin the rule's edges: a drive is required, a folder name of 10 characters fails while
// the file name of 20 passes, an extension of 4 fails, and a second dot or a dot with no name
// before it fails.
TEST(PathIsShortForm, Rule) {
    struct Case {
        const char* path;
        int shortForm;
    } cases[] = {
        {"c:\\suite\\config\\a.cpl", 1},
        {"c:\\longfolder\\a.cpl", 0},           // folder name of 10 characters
        {"c:\\suite\\abcdefghijklmnopqrst.cpl", 1},  // file name of 20 characters
        {"c:\\suite\\abcdefghijklmnopqrstuvwxyz1.cpl", 0},  // 27
        {"c:\\suite\\a.html", 0},                // extension of 4
        {"c:\\su.ite.x\\a", 0},                  // two dots in a folder
        {"c:\\a.b.c", 0},
        {"c:\\.x\\a", 0},                        // folder without name characters
        {"c:\\", 1},
        {"suite\\a.cpl", 0},                     // no drive
        {"c:\\folder.ext\\", 1},
    };
    for (const Case& c : cases) EXPECT_EQ(PathIsShortForm(c.path), c.shortForm) << c.path;
}

// Returns 1 only when something was removed; a ".." must have a folder before it to cancel, so
// "a\\b\\..\\..\\c" cancels both folders to "c", while too many ".." or other dot names leave the
// tail as it was with 0.
TEST(PathResolveDots, Components) {
    struct Case {
        const char* tail;
        int result;
        const char* out;
    } cases[] = {
        {"suite\\config\\..\\data", 1, "suite\\data"},
        {"suite\\.\\data\\", 1, "suite\\data\\"},
        {"x\\..\\..\\y", 0, "x\\..\\..\\y"},  // more ".." than folders: invalid
        {"..\\y", 0, "..\\y"},
        {"a\\b", 0, "a\\b"},                    // nothing to remove
        {"a\\.abc", 0, "a\\.abc"},              // other dot names are invalid
        {"a\\...\\b", 0, "a\\...\\b"},
        {"a\\.", 0, "a\\."},
        {"a\\..", 1, "a\\"},                    // a final ".." has two characters: dropped
        {"a\\b\\..\\..\\c", 1, "c"},
    };
    for (const Case& c : cases) {
        char out[kPathMax];
        EXPECT_EQ(PathResolveDots(out, c.tail), c.result) << c.tail;
        EXPECT_STREQ(out, c.out) << c.tail;
    }
}

// Only a path starting with "." or ".." is joined to the base; the result is lower-cased and the
// base gets a backslash if it lacks one, while a base with no drive or climbing above the root
// returns 0 with the path copied.
TEST(PathMakeAbsolute, AgainstBase) {
    struct Case {
        const char* base;
        const char* path;
        int result;
        const char* out;
    } cases[] = {
        {"c:\\suite\\config\\", "..\\data", 1, "c:\\suite\\data"},
        {"c:\\suite\\config\\", ".\\a.cpl", 1, "c:\\suite\\config\\a.cpl"},
        {"c:\\suite\\config\\", "data", 0, "data"},          // nothing resolved: unchanged
        {"c:\\suite\\config\\", "d:\\x\\a.cpl", 0, "d:\\x\\a.cpl"},
        {"C:\\Suite\\Config", "..\\Data\\", 1, "c:\\suite\\data\\"},  // base without backslash; lower-cased
        {"config\\", "..\\data", 0, "..\\data"},             // no drive anywhere
        {"c:\\a\\", "..\\..\\x", 0, "..\\..\\x"},            // above the root
    };
    for (const Case& c : cases) {
        char out[kPathMax];
        EXPECT_EQ(PathMakeAbsolute(c.base, c.path, out), c.result) << c.path;
        EXPECT_STREQ(out, c.out) << c.path;
    }
}

// With depth 1 the path must share a folder beyond the drive with the base, so "c:\\a.cpl" stays
// absolute; with 0 it may climb to the root. Inputs are trimmed and lower-cased first, a path in
// the base folder becomes ".\\name", and one not in short form stays absolute.
TEST(PathMakeRelative, AgainstBase) {
    struct Case {
        const char* base;
        const char* path;
        int depth;
        int result;
        const char* out;
    } cases[] = {
        {"c:\\suite\\config\\", "c:\\suite\\custom\\a.cpl", 1, 1, "..\\custom\\a.cpl"},
        {"c:\\suite\\config\\", "c:\\suite\\config\\a.cpl", 1, 1, ".\\a.cpl"},
        {"c:\\suite\\config\\", "d:\\x\\a.cpl", 1, 0, "d:\\x\\a.cpl"},      // other drive
        {"c:\\suite\\config\\", "c:\\a.cpl", 1, 0, "c:\\a.cpl"},            // no common folder
        {"c:\\suite\\config\\", "c:\\a.cpl", 0, 1, "..\\..\\a.cpl"},
        {"c:\\suite\\config\\", "c:\\longfolder\\a.cpl", 0, 0, "c:\\longfolder\\a.cpl"},  // not short form
        {" C:\\Suite\\Config\\ ", "\tC:\\SUITE\\Data\\X.CPL", 1, 1, "..\\data\\x.cpl"},
        {"c:\\suite\\config\\deep\\", "c:\\suite\\a.cpl", 1, 1, "..\\..\\a.cpl"},
    };
    for (const Case& c : cases) {
        char out[kPathMax];
        EXPECT_EQ(PathMakeRelative(c.base, c.path, out, c.depth), c.result) << c.path;
        EXPECT_STREQ(out, c.out) << c.path;
    }
}

// Each 600-character component is more than a path buffer can hold; the 0x7f fill past kPathMax
// shows whether the absolute conversion wrote beyond it, and the length checks show each output
// was cut short and terminated.
TEST(PathFunctions, OverlongInputsStayWithinTheBuffers) {
    std::string longPath = "c:\\" + std::string(600, 'a');
    char out[kPathMax + 8];
    memset(out, 0x7f, sizeof out);
    PathMakeAbsolute("c:\\base\\", ("..\\" + std::string(600, 'b')).c_str(), out);
    EXPECT_LT(strlen(out), size_t(kPathMax));
    EXPECT_EQ(out[kPathMax + 7], 0x7f);
    PathMakeRelative("c:\\base\\", longPath.c_str(), out, 1);
    EXPECT_LT(strlen(out), size_t(kPathMax));
    PathResolveDots(out, longPath.c_str());
    EXPECT_LT(strlen(out), size_t(kPathMax));
    char folder[kPathMax], name[kPathMax];
    PathSplit(longPath.c_str(), folder, name);
    EXPECT_LT(strlen(name), size_t(kPathMax));
}

}  // namespace
