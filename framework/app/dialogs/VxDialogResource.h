// The bytes of a dialog's resources, little-endian: DLGS (the window rectangle, an item count and
// one rectangle per item), PrIL (a count and one 48-byte property record per item) and sTx# (a
// count and one 80-byte row of status texts per item). Each reader checks the resource's size
// against its count before anything is read, so a damaged resource is refused, never read past.
// Also the formatter of status texts: a status text is a printf-style format from a resource, and
// only the conversions an item supplies are filled in.
// Portable: no Windows header, so that it can be built natively and fuzzed.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vx {

const std::size_t kDlgsHeaderBytes = 20;
const std::size_t kDlgsRectBytes = 16;
const std::size_t kPrilHeaderBytes = 4;
const std::size_t kPrilRecordBytes = 48;
const std::size_t kStatusHeaderBytes = 4;
const std::size_t kStatusRowBytes = 80;
const std::size_t kStatusTextBytes = 64;  // the status text of a row, NUL included
const std::size_t kExtraTextBytes = 8;    // each of the two short texts of a row, NUL included
const std::size_t kStatusLineBytes = 256; // room of the buffers status texts are formatted into

struct DialogRect {
    std::int32_t left, top, right, bottom;
};

// One PrIL record: item type and identity FourCCs (as integers), property flags, nine values.
struct ItemRecord {
    std::uint32_t type;
    std::uint32_t identity;
    std::uint32_t flags;
    std::int32_t value[9];
};
static_assert(sizeof(ItemRecord) == kPrilRecordBytes, "a property record is 48 bytes");

// One sTx# row, its three texts always terminated within their fields.
struct StatusRow {
    char text[kStatusTextBytes];
    char extra1[kExtraTextBytes];
    char extra2[kExtraTextBytes];
};
static_assert(sizeof(StatusRow) == kStatusRowBytes, "a status row is 80 bytes");

// Item counts of the three resources: -1 unless the size is exactly header + count rows and the
// count is not negative.
long DialogRectCount(const unsigned char* data, std::size_t size);
long ItemRecordCount(const unsigned char* data, std::size_t size);
long StatusRowCount(const unsigned char* data, std::size_t size);

// Readers of checked resources (the count above was not -1 and the index is below it).
DialogRect DialogFrame(const unsigned char* dlgs);
DialogRect DialogItemRect(const unsigned char* dlgs, std::size_t index);

// Largest coordinate, and largest window side, a dialog may have: the range of the 16-bit points
// that mouse messages carry, so that every width, height and pixel count built from a rectangle
// that passes stays far inside 32 bits.
const std::int32_t kDialogCoordinateLimit = 32767;
// A window rectangle is used for its size only: its width and height (taken in 64 bits, so a
// stored corner near the ends of the 32-bit range cannot wrap them) must be 1 to the limit.
bool DialogFrameIsSound(const DialogRect& frame);
// An item rectangle must have left < right and top < bottom, with every coordinate within the
// limit either side of 0 (items may lie partly outside their window).
bool DialogItemRectIsSound(const DialogRect& rect);
// Every rectangle of a checked DLGS (count as DialogRectCount answered) is sound.
bool DialogRectsAreSound(const unsigned char* dlgs, long count);
ItemRecord DialogItemRecord(const unsigned char* pril, std::size_t index);
// A row whose texts are cut to 63, 7 and 7 characters when they are not terminated in time.
StatusRow DialogStatusRow(const unsigned char* stx, std::size_t index);

// What an item supplies to its status text, in the order of the format's conversions.
struct StatusArg {
    enum Kind { kNumber, kText } kind;
    long number;       // for "%ld"
    const char* text;  // for "%s"; null prints nothing
};
inline StatusArg NumberArg(long n) { return StatusArg{StatusArg::kNumber, n, nullptr}; }
inline StatusArg TextArg(const char* s) { return StatusArg{StatusArg::kText, 0, s}; }

// Writes the format into out (at most outSize - 1 characters and a NUL; nothing when outSize is
// 0). "%%" gives '%'; "%ld" takes the next argument when it is a number and "%s" when it is a
// text; every other '%' sequence, and a conversion whose argument is missing or of the other kind,
// is printed as it stands. Answers the length written.
std::size_t FormatStatus(char* out, std::size_t outSize, const char* format, const StatusArg* args,
                         std::size_t argCount);

}  // namespace vx
