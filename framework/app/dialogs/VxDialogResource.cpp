/*
 * Decodes the little-endian bytes of the DLGS, PrIL and sTx# dialog resources and formats status
 * texts. Count checks a resource's size against its stored count, and the readers then take the
 * caller's pointer and index without checks of their own, so a count of -1 must stop the caller
 * before any reader runs. DialogRectsAreSound adds a range check on every rectangle of an accepted
 * DLGS. FormatStatus fills a format with typed arguments within its output buffer.
 */
#include "VxDialogResource.h"

#include <cstring>

namespace vx {
namespace {

// Bytes are joined low byte first in unsigned arithmetic, so that shifting byte 3 into the top bit
// cannot overflow a signed int; FF FF FF FF gives -1.
std::int32_t Long(const unsigned char* p) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                                     static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24);
}

// The bytes after the header must be exactly n whole rows: a 100-byte PrIL has 96 bytes after its
// 4-byte header, two 48-byte records, so a stored count of 2 passes, while a count of 3 or a
// 101-byte resource gives -1.
long Count(const unsigned char* data, std::size_t size, std::size_t countAt, std::size_t header, std::size_t row) {
    if (!data || size < header) return -1;
    const std::int32_t n = Long(data + countAt);
    // A negative count is refused here, before it would be converted to a huge size_t for the
    // comparison below.
    if (n < 0) return -1;
    if ((size - header) / row != static_cast<std::size_t>(n) || (size - header) % row != 0) return -1;
    return static_cast<long>(n);
}

DialogRect Rect(const unsigned char* p) { return DialogRect{Long(p), Long(p + 4), Long(p + 8), Long(p + 12)}; }

// All `room` bytes are copied, even past a NUL, and the last one is forced to NUL, so an
// unterminated 64-byte field keeps 63 characters; room must be at least 1.
void CopyText(char* to, const unsigned char* from, std::size_t room) {
    std::memcpy(to, from, room);
    to[room - 1] = '\0';
}

}  // namespace

// The DLGS count lies at byte 16, just after the window rectangle and inside the 20-byte header.
long DialogRectCount(const unsigned char* data, std::size_t size) {
    return Count(data, size, 16, kDlgsHeaderBytes, kDlgsRectBytes);
}
long ItemRecordCount(const unsigned char* data, std::size_t size) {
    return Count(data, size, 0, kPrilHeaderBytes, kPrilRecordBytes);
}
long StatusRowCount(const unsigned char* data, std::size_t size) {
    return Count(data, size, 0, kStatusHeaderBytes, kStatusRowBytes);
}

DialogRect DialogFrame(const unsigned char* dlgs) { return Rect(dlgs); }

// The index must be below DialogRectCount; item i starts at 20 + 16 * i, so item 2 starts at byte
// 52.
DialogRect DialogItemRect(const unsigned char* dlgs, std::size_t index) {
    return Rect(dlgs + kDlgsHeaderBytes + index * kDlgsRectBytes);
}

bool DialogFrameIsSound(const DialogRect& f) {
    // Left -2147483648 and right 2147483647 would wrap a 32-bit difference; in 64 bits the width
    // is 4294967295 and is refused.
    const std::int64_t width = static_cast<std::int64_t>(f.right) - f.left;
    const std::int64_t height = static_cast<std::int64_t>(f.bottom) - f.top;
    return width >= 1 && width <= kDialogCoordinateLimit && height >= 1 && height <= kDialogCoordinateLimit;
}

bool DialogItemRectIsSound(const DialogRect& r) {
    // Each coordinate must lie within 32767 either side of 0, and the order test refuses empty
    // rectangles: left 0 and right 0 fail.
    const auto within = [](std::int32_t v) { return v >= -kDialogCoordinateLimit && v <= kDialogCoordinateLimit; };
    return within(r.left) && within(r.top) && within(r.right) && within(r.bottom) && r.left < r.right &&
           r.top < r.bottom;
}

bool DialogRectsAreSound(const unsigned char* dlgs, long count) {
    // The count must come from DialogRectCount for the same bytes, since DialogItemRect does not
    // check the resource's size.
    if (!dlgs || count < 0 || !DialogFrameIsSound(DialogFrame(dlgs))) return false;
    for (long i = 0; i < count; ++i)
        if (!DialogItemRectIsSound(DialogItemRect(dlgs, static_cast<std::size_t>(i)))) return false;
    return true;
}

ItemRecord DialogItemRecord(const unsigned char* pril, std::size_t index) {
    const unsigned char* p = pril + kPrilHeaderBytes + index * kPrilRecordBytes;
    ItemRecord r;
    r.type = static_cast<std::uint32_t>(Long(p));
    r.identity = static_cast<std::uint32_t>(Long(p + 4));
    r.flags = static_cast<std::uint32_t>(Long(p + 8));
    // The nine values take bytes 12 to 47, filling the 48-byte record.
    for (int i = 0; i < 9; ++i) r.value[i] = Long(p + 12 + 4 * i);
    return r;
}

StatusRow DialogStatusRow(const unsigned char* stx, std::size_t index) {
    const unsigned char* p = stx + kStatusHeaderBytes + index * kStatusRowBytes;
    StatusRow r;
    // The three fields lie back to back at bytes 0, 64 and 72 of the 80-byte row.
    CopyText(r.text, p, kStatusTextBytes);
    CopyText(r.extra1, p + kStatusTextBytes, kExtraTextBytes);
    CopyText(r.extra2, p + kStatusTextBytes + kExtraTextBytes, kExtraTextBytes);
    return r;
}

std::size_t FormatStatus(char* out, std::size_t outSize, const char* format, const StatusArg* args,
                         std::size_t argCount) {
    // With outSize 0 there is no room even for the NUL, so nothing is written.
    if (!out || outSize == 0) return 0;
    std::size_t n = 0;
    std::size_t next = 0;
    // put stops at outSize - 1 characters, keeping a byte for the NUL written at the end; longer
    // output is cut while the rest of the format is still walked.
    const auto put = [&](const char* s, std::size_t len) {
        for (std::size_t i = 0; i < len && n + 1 < outSize; ++i) out[n++] = s[i];
    };
    const char* f = format ? format : "";
    while (*f) {
        if (f[0] != '%') {
            put(f, 1);
            ++f;
            continue;
        }
        // f[2] is read only when f[1] is 'l', so no read passes the format's terminating NUL.
        if (f[1] == '%') {
            put("%", 1);
            f += 2;
        } else if (f[1] == 'l' && f[2] == 'd' && next < argCount && args[next].kind == StatusArg::kNumber) {
            char digits[24];
            long v = args[next++].number;
            const bool negative = v < 0;
            // The magnitude is taken in unsigned arithmetic, so the most negative long is
            // representable: v -5 gives u 5.
            unsigned long u = negative ? 0UL - static_cast<unsigned long>(v) : static_cast<unsigned long>(v);
            std::size_t d = sizeof digits;
            // Digits are written backwards from the end of the buffer, and the do-while writes one
            // '0' for v 0; -120 yields '0', '2', '1', '-' and prints "-120".
            do {
                digits[--d] = static_cast<char>('0' + u % 10);
                u /= 10;
            } while (u);
            if (negative) digits[--d] = '-';
            put(digits + d, sizeof digits - d);
            f += 3;
        } else if (f[1] == 's' && next < argCount && args[next].kind == StatusArg::kText) {
            const char* s = args[next++].text;
            if (s) put(s, std::strlen(s));
            f += 2;
        } else {
            // A '%' at the end or before an unknown letter is printed alone, and the following
            // letter is copied on the next pass.
            put(f, 1);  // anything else is text
            ++f;
        }
    }
    out[n] = '\0';
    return n;
}

}  // namespace vx
