/*
 * Reads a CMNU menu resource: ReadMenuHeader checks the stored count against the whole records
 * that fit before filling any field, and ReadMenuRecord relies on that check, reading record i at
 * 106 + 80 * i with no size check of its own. Texts read from the resource or copied in land in
 * 64-byte fields that always end in a NUL with zeros after it.
 */
#include "VxMenuResource.h"

#include <cstring>

namespace vx {

namespace {

std::uint16_t U16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t U32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// A text field of the resource, cut at its first NUL or before its 64th byte.
void ReadText(char (&field)[kMenuTextBytes], const unsigned char* p) {
    // The tail after the first NUL is zeroed as well, so bytes from the resource that follow the
    // text do not stay in the field.
    std::memcpy(field, p, kMenuTextBytes);
    field[kMenuTextBytes - 1] = '\0';
    const std::size_t n = std::strlen(field);
    std::memset(field + n, 0, kMenuTextBytes - n);
}

}  // namespace

std::size_t MenuRecordsThatFit(std::size_t size) {
    // A 265-byte resource holds (265 - 106) / 80 = 1 whole record; its 79 spare bytes count for
    // nothing.
    return size < kMenuHeaderBytes ? 0 : (size - kMenuHeaderBytes) / kMenuRecordBytes;
}

bool ReadMenuHeader(const unsigned char* data, std::size_t size, MenuHeader& header) {
    if (!data || size < kMenuHeaderBytes) return false;
    // The count is the header's last four bytes, at byte 102; the 64-byte title runs from byte 38
    // up to it.
    const std::uint32_t count = U32(data + 102);
    if (count > MenuRecordsThatFit(size)) return false;
    MenuHeader h;
    h.flags = U32(data);
    std::memcpy(h.unused1, data + 4, sizeof h.unused1);
    h.style = U16(data + 12);
    h.fontSize = U16(data + 14);
    h.padding = data[16];
    std::memcpy(h.unused2, data + 17, sizeof h.unused2);
    for (int c = 0; c < 3; ++c) {
        h.text[c] = U16(data + 20 + 2 * c);
        h.back[c] = U16(data + 26 + 2 * c);
        h.hilite[c] = U16(data + 32 + 2 * c);
    }
    ReadText(h.title, data + 38);
    h.count = count;
    // The header is assigned only after every read, so a refused resource leaves the caller's
    // header untouched.
    header = h;
    return true;
}

void ReadMenuRecord(const unsigned char* data, std::size_t i, MenuRecord& record) {
    const unsigned char* p = data + kMenuHeaderBytes + i * kMenuRecordBytes;
    ReadText(record.name, p);
    // The 64-byte name is followed by identity at 64, submenu at 68, flags at 72 and width at 76,
    // filling the 80-byte record.
    record.identity = static_cast<std::int32_t>(U32(p + 64));
    record.submenu = U32(p + 68);
    record.flags = U32(p + 72);
    record.width = U32(p + 76);
}

void CopyMenuText(char (&field)[kMenuTextBytes], const char* text) {
    std::memset(field, 0, kMenuTextBytes);
    if (!text) return;
    std::size_t n = 0;
    while (n < kMenuTextBytes - 1 && text[n]) ++n;
    // At most 63 characters are copied, stopping at the text's first NUL; the memset above leaves
    // every byte after them zero.
    std::memcpy(field, text, n);
}

}  // namespace vx
