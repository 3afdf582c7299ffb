#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "controls/loadstr.h"
#include "controls/msgbox.h"
#include "test_support.h"

namespace {

const char kUnexpected[] = "Unexpected condition encountered.  Please refer to the Technical Support Help.";
const char kMemory[] = "A problem occurred accessing memory.  Please refer to the Technical Support Help.";

struct ErrorBoxCase {
    int32_t code;
    const char* source;
    int32_t line;
    const char* caption;
    int32_t memoryFlag;
    const char* title;
    const char* text;
};

const ErrorBoxCase kErrorBoxCases[] = {
    {1001, "listman", 2535, nullptr, 0, "Velloran!  Condition #1001-LISTMAN-2535", kUnexpected},
    {1000, "listman.cpp", 2529, nullptr, 1, "Velloran!  Condition #1000-LISTMAN-2529", kMemory},
    {7, "units", 12, "", 0, "  Condition #0007-UNITS-0012", kUnexpected},
    {5000, "cwinapp", 187, "Quendal", 0, "Quendal  Condition #5000-CWINAPP-0187", kUnexpected},
    {1002, "pal.main.c", 720, "Quendal Color Manager", 5, "Quendal Color Manager  Condition #1002-PAL-0720",
     kMemory},
    {12345, "", 99999, nullptr, 0, "Velloran!  Condition #12345--99999", kUnexpected},
};

TEST(ErrorBox, TitleTextAndStyle) {
    ErrorBoxLoadTexts();
    for (const ErrorBoxCase& c : kErrorBoxCases) {
        BoxRecorder recorder;
        EXPECT_EQ(ErrorBox(c.code, c.source, c.line, c.caption, c.memoryFlag), IDOK);
        ASSERT_EQ(recorder.boxes().size(), 1u) << c.title;
        const RecordedBox& box = recorder.boxes()[0];
        EXPECT_EQ(box.caption, c.title);
        EXPECT_EQ(box.text, c.text) << c.title;
        EXPECT_EQ(box.owner, nullptr);
        EXPECT_EQ(box.type, UINT(MB_OK | MB_ICONHAND | MB_SYSTEMMODAL));
        // The beep comes first, with the error sound.
        ASSERT_EQ(recorder.beeps().size(), 1u);
        EXPECT_EQ(recorder.beeps()[0], UINT(MB_ICONHAND));
    }
}

TEST(ErrorBox, LongSourceAndCaptionStayWithinTheTitle) {
    BoxRecorder recorder;
    std::string longName(400, 'x');
    ErrorBox(1, longName.c_str(), 1, longName.c_str(), 0);
    ASSERT_EQ(recorder.boxes().size(), 1u);
    EXPECT_EQ(recorder.boxes()[0].caption.size(), 259u);
}

// Runs in a process of its own (see CMakeLists.txt): no text was loaded before this box.
TEST(ErrorBoxFresh, BoxBeforeTheLibraryStartedShowsItsTexts) {
    BoxRecorder recorder;
    ErrorBox(1001, "listman", 2535, nullptr, 0);
    ASSERT_EQ(recorder.boxes().size(), 1u);
    EXPECT_EQ(recorder.boxes()[0].caption, "Velloran!  Condition #1001-LISTMAN-2535");
    EXPECT_EQ(recorder.boxes()[0].text, kUnexpected);
}

TEST(LoadText, TextsOfTheStringTable) {
    EXPECT_STREQ(LoadText(20851), "Velloran!");
    EXPECT_STREQ(LoadText(120), "short text");
    EXPECT_STREQ(LoadText(60000), "");  // no such text
    const char* longText = LoadText(100);
    EXPECT_EQ(strlen(longText), 255u);
    EXPECT_EQ(std::string(longText), std::string(255, 'A'));
}

TEST(LoadText, RingRotatesAt2304) {
    // Load long texts until the ring wraps, so that the next text starts at its beginning.
    const char* previous = LoadText(100);
    const char* base = nullptr;
    for (int i = 0; i < 20 && !base; ++i) {
        const char* p = LoadText(101);
        if (p < previous) base = p;
        previous = p;
    }
    ASSERT_NE(base, nullptr);
    // That wrapped text sits at 0; the next nine start at 256, ..., 2304; the one after at 0.
    for (int i = 1; i <= 9; ++i) {
        const char* p = LoadText(100 + i);
        EXPECT_EQ(p - base, 256 * i) << i;
        EXPECT_EQ(std::string(p), std::string(255, char('A' + i))) << i;
    }
    EXPECT_EQ(LoadText(110) - base, 0);
    // Earlier texts stay readable until they are overwritten.
    EXPECT_EQ(std::string(base + 256 * 9), std::string(255, 'J'));

    // A short text advances by its length and terminator; a missing one by one byte.
    const char* a = LoadText(120);
    const char* b = LoadText(60000);
    const char* c = LoadText(120);
    EXPECT_EQ(a - base, 256);
    EXPECT_EQ(b - a, 11);
    EXPECT_EQ(c - b, 1);
}

}  // namespace
