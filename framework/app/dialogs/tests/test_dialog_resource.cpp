// The dialog resources' byte readers and the status-text formatter (portable, no window).
#include "app/dialogs/VxDialogResource.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Code packs four characters with the first in the top byte, so "null" gives 'n','u','l','l' from
// high byte to low; casting through unsigned char keeps characters above 0x7F from sign-extending
// into the upper bits.
std::uint32_t Code(const char (&s)[5]) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(s[0])) << 24 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[1])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[2])) << 8 | static_cast<unsigned char>(s[3]);
}

// Appends the low 32 bits of v, least significant byte first; a negative value goes through
// unsigned long, so -1 appends four 0xFF bytes.
void PutLong(Bytes& b, long v) {
    const unsigned long u = static_cast<unsigned long>(v);
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>(u >> (8 * i)));
}

// Builds a 20-byte header (frame left, top, right, bottom, then the count) followed by `rects`
// 16-byte rectangles; count and rects are separate so a case can make them disagree. Rectangle i
// is (10i, 10i+1, 10i+20, 10i+30), so i=1 gives (10, 11, 30, 40).
Bytes Dlgs(long count, long rects, long left = 100, long top = 100, long right = 364, long bottom = 325) {
    Bytes b;
    PutLong(b, left);
    PutLong(b, top);
    PutLong(b, right);
    PutLong(b, bottom);
    PutLong(b, count);
    for (long i = 0; i < rects; ++i) {
        PutLong(b, 10 * i);
        PutLong(b, 10 * i + 1);
        PutLong(b, 10 * i + 20);
        PutLong(b, 10 * i + 30);
    }
    return b;
}

// Writes a 4-byte count, then rows*rowBytes fill bytes, without checking that count equals rows.
Bytes Counted(long count, long rows, std::size_t rowBytes, unsigned char fill = 0) {
    Bytes b;
    PutLong(b, count);
    b.insert(b.end(), static_cast<std::size_t>(rows) * rowBytes, fill);
    return b;
}

// Each reader must return the count only when the byte size is exactly what the count implies, and
// -1 otherwise. For example, three 48-byte records need 4+3*48=148 bytes, and 147 must fail. A
// 19-byte DLGS is one byte short of its header.
TEST(DialogResource, CountsMustMatchTheSizes) {
    struct Case {
        const char* what;
        Bytes bytes;
        long (*count)(const unsigned char*, std::size_t);
        long expected;
    };
    const Case cases[] = {
        {"DLGS 2 items", Dlgs(2, 2), vx::DialogRectCount, 2},
        {"DLGS no items", Dlgs(0, 0), vx::DialogRectCount, 0},
        {"DLGS one rectangle short", Dlgs(2, 1), vx::DialogRectCount, -1},
        {"DLGS one rectangle over", Dlgs(2, 3), vx::DialogRectCount, -1},
        {"DLGS negative count", Dlgs(-1, 0), vx::DialogRectCount, -1},
        {"DLGS header cut", Bytes(19, 0), vx::DialogRectCount, -1},
        {"PrIL 3 records", Counted(3, 3, 48), vx::ItemRecordCount, 3},
        {"PrIL a byte short", [] { Bytes b = Counted(3, 3, 48); b.pop_back(); return b; }(), vx::ItemRecordCount, -1},
        {"PrIL negative", Counted(-3, 0, 48), vx::ItemRecordCount, -1},
        {"PrIL huge count", Counted(0x7FFFFFFF, 1, 48), vx::ItemRecordCount, -1},
        {"PrIL empty", Bytes(), vx::ItemRecordCount, -1},
        {"sTx# 4 rows", Counted(4, 4, 80), vx::StatusRowCount, 4},
        {"sTx# fewer rows than counted", Counted(4, 3, 80), vx::StatusRowCount, -1},
        {"sTx# a trailing byte", [] { Bytes b = Counted(1, 1, 80); b.push_back(0); return b; }(), vx::StatusRowCount, -1},
    };
    // An empty vector is passed as nullptr with size 0, so the readers are also run on a null
    // pointer.
    for (const Case& c : cases)
        EXPECT_EQ(c.count(c.bytes.empty() ? nullptr : c.bytes.data(), c.bytes.size()), c.expected) << c.what;
}

TEST(DialogResource, ReadsFrameRectanglesAndRecords) {
    const Bytes d = Dlgs(2, 2);
    // With the default frame, 364-100 gives a width of 264 and 325-100 gives a height of 225.
    const vx::DialogRect f = vx::DialogFrame(d.data());
    EXPECT_EQ(f.right - f.left, 264);
    EXPECT_EQ(f.bottom - f.top, 225);
    // Index 1 is the second rectangle, which starts at byte 20+16=36.
    const vx::DialogRect r = vx::DialogItemRect(d.data(), 1);
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.top, 11);
    EXPECT_EQ(r.right, 30);
    EXPECT_EQ(r.bottom, 40);

    // 'null' is stored as the bytes "llun".
    Bytes p;
    // One record is 12 bytes of type, identity and flags followed by nine 4-byte values: 12+36=48
    // bytes, the row size used for PrIL above. Each 4-byte group is stored low byte first, so the
    // flag bytes 0, 0, 0x70, 0xE0 read as 0xE0700000.
    PutLong(p, 1);
    const unsigned char rec[12] = {'l', 'l', 'u', 'n', 'k', 'o', ' ', ' ', 0, 0, 0x70, 0xE0};
    p.insert(p.end(), rec, rec + 12);
    // Values 0 to 8, with index 3 replaced by -1, so value[2]=2 and value[3]=-1.
    for (long v = 0; v < 9; ++v) PutLong(p, v == 3 ? -1 : v);
    const vx::ItemRecord i = vx::DialogItemRecord(p.data(), 0);
    EXPECT_EQ(i.type, Code("null"));
    EXPECT_EQ(i.identity, Code("  ok"));
    EXPECT_EQ(i.flags, 0xE0700000u);
    EXPECT_EQ(i.value[2], 2);
    EXPECT_EQ(i.value[3], -1);
}

// Window sizes are taken in 64 bits and must be 1 to 32767; item rectangles must be neither empty
// nor inverted, with coordinates within 32767 either side of 0.
TEST(DialogResource, RectanglesMustBeSound) {
    // The minimum is written as -2147483647 - 1 because 2147483648 does not fit in an int, so it
    // cannot be negated as a literal.
    const std::int32_t kMin = -2147483647 - 1, kMax = 2147483647;
    const struct {
        const char* what;
        vx::DialogRect rect;
        bool frame, item;
    } cases[] = {
        {"264 x 225 stored at (100, 100)", {100, 100, 364, 325}, true, true},
        {"1 x 1", {0, 0, 1, 1}, true, true},
        {"the largest", {-32767, -32767, 32767, 32767}, false, true},
        {"a window of the largest size anywhere", {kMax - 32767, kMin, kMax, kMin + 32767}, true, false},
        {"empty", {10, 10, 10, 20}, false, false},
        {"empty the other way", {10, 10, 20, 10}, false, false},
        {"inverted", {20, 10, 10, 20}, false, false},
        {"width wraps in 32 bits", {kMin, 0, kMax, 100}, false, false},
        {"height wraps in 32 bits", {0, kMax, 100, kMin}, false, false},
        {"1073741825 wide", {0, 0, 1073741825, 20}, false, false},
        {"beyond any screen", {40000, 0, 40010, 10}, true, false},
        {"left of any screen", {-40010, 0, -40000, 10}, true, false},
        {"partly outside its window", {0, 403, 640, 461}, true, true},
    };
    // Frame and item rules differ. The extreme window is 32767 on each side and passes as a frame,
    // but it fails as an item because its coordinates lie far beyond ±32767. kMax-kMin only fits
    // in 64 bits.
    for (const auto& c : cases) {
        EXPECT_EQ(vx::DialogFrameIsSound(c.rect), c.frame) << c.what;
        EXPECT_EQ(vx::DialogItemRectIsSound(c.rect), c.item) << c.what;
    }
    // A whole DLGS: the frame and every rectangle.
    Bytes d = Dlgs(2, 2);
    EXPECT_TRUE(vx::DialogRectsAreSound(d.data(), 2));
    Bytes bad = d;
    // Byte 20+16+8 is the low byte of the second rectangle's right edge (30). Setting it to 0
    // leaves right 0 below left 10.
    bad[20 + 16 + 8] = 0;  // the second rectangle's right edge at 0: inverted
    EXPECT_FALSE(vx::DialogRectsAreSound(bad.data(), 2));
    // A count of 1 checks only the frame and the first rectangle, so the damaged second one is
    // never read.
    EXPECT_TRUE(vx::DialogRectsAreSound(bad.data(), 1));
    // An all-zero frame fails even though there are no items to check.
    EXPECT_FALSE(vx::DialogRectsAreSound(Dlgs(0, 0, 0, 0, 0, 0).data(), 0));  // an empty window
    EXPECT_FALSE(vx::DialogRectsAreSound(nullptr, 0));
}

TEST(DialogResource, StatusRowsAreCutToTheirFields) {
    // An 80-byte row is split into text (64 bytes) and two 8-byte extras at offsets 64 and 72.
    // When no terminator is present, each field is cut one byte short: 63 and 7 characters.
    Bytes s = Counted(2, 2, 80, 'x');  // nothing terminated
    std::memcpy(s.data() + 4 + 80, "Ready\0\0\0", 8);
    std::memcpy(s.data() + 4 + 80 + 64, "ab\0", 3);
    const vx::StatusRow full = vx::DialogStatusRow(s.data(), 0);
    EXPECT_EQ(std::string(full.text), std::string(63, 'x'));
    EXPECT_EQ(std::string(full.extra1), std::string(7, 'x'));
    EXPECT_EQ(std::string(full.extra2), std::string(7, 'x'));
    const vx::StatusRow row = vx::DialogStatusRow(s.data(), 1);
    EXPECT_STREQ(row.text, "Ready");
    EXPECT_STREQ(row.extra1, "ab");
}

TEST(DialogResource, FormatterFillsOnlyWhatTheItemSupplies) {
    // Only %ld and %s take arguments, in order; %% gives %. Other sequences, and specifiers with
    // no argument left, are copied unchanged. In "%s at %ld" the 75 is not used up by the %s, so
    // it still fills the later %ld.
    const vx::StatusArg number[] = {vx::NumberArg(-42)};
    const vx::StatusArg text[] = {vx::TextArg("Screen")};
    const vx::StatusArg both[] = {vx::NumberArg(75), vx::TextArg("Multiply")};
    const vx::StatusArg nullText[] = {vx::TextArg(nullptr)};
    struct Case {
        const char* format;
        const vx::StatusArg* args;
        std::size_t count;
        const char* expected;
    };
    const Case cases[] = {
        {"Opacity %ld%%", number, 1, "Opacity -42%"},
        {"Mode: %s", text, 1, "Mode: Screen"},
        {"%ld%% %s", both, 2, "75% Multiply"},
        {"%s at %ld", both, 2, "%s at 75"},  // a number where a text is asked: printed as it stands
        {"Plain text", nullptr, 0, "Plain text"},
        {"100%% done", nullptr, 0, "100% done"},
        {"%ld and %s unsupplied", nullptr, 0, "%ld and %s unsupplied"},
        {"stray %n %x %d %", number, 1, "stray %n %x %d %"},
        {"%ld %ld", number, 1, "-42 %ld"},
        {"[%s]", nullText, 1, "[]"},
    };
    for (const Case& c : cases) {
        char out[vx::kStatusLineBytes];
        // The return value is the number of characters written, not counting the terminator.
        const std::size_t n = vx::FormatStatus(out, sizeof out, c.format, c.args, c.count);
        EXPECT_STREQ(out, c.expected) << c.format;
        EXPECT_EQ(n, std::strlen(c.expected)) << c.format;
    }
    // The most negative 32-bit value must print in full, not as a wrapped magnitude.
    const vx::StatusArg extremes[] = {vx::NumberArg(-2147483647L - 1)};
    char out[32];
    vx::FormatStatus(out, sizeof out, "%ld", extremes, 1);
    EXPECT_STREQ(out, "-2147483648");
}

TEST(DialogResource, FormatterStaysInsideItsBuffer) {
    const vx::StatusArg text[] = {vx::TextArg("a long replacement text")};
    char out[8];
    std::memset(out, '#', sizeof out);
    // With room for 6, the formatter writes 5 characters and a terminator and returns 5, not the
    // replacement's full 23; out[6] keeps its '#'.
    EXPECT_EQ(vx::FormatStatus(out, 6, "%s", text, 1), 5u);
    EXPECT_STREQ(out, "a lon");
    EXPECT_EQ(out[6], '#');
    // A size of 0 writes nothing, not even a terminator, so out[0] keeps the 'a' from the last
    // call.
    EXPECT_EQ(vx::FormatStatus(out, 0, "abc", nullptr, 0), 0u);
    EXPECT_EQ(out[0], 'a');
    // A null format yields an empty string and 0.
    EXPECT_EQ(vx::FormatStatus(out, sizeof out, nullptr, nullptr, 0), 0u);
    EXPECT_STREQ(out, "");
}

}  // namespace
