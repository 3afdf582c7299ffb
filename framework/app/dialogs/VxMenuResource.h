// The bytes of a CMNU menu resource: a 106-byte header (flags, font, colours, title, item count)
// followed by one 80-byte record per item, little-endian. Reading checks the count against the
// resource's size and bounds every text, so a damaged resource is refused and never read past.
// Portable: no Windows header, so that it can be built natively and fuzzed.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vx {

const std::size_t kMenuHeaderBytes = 106;
const std::size_t kMenuRecordBytes = 80;
const std::size_t kMenuTextBytes = 64;  // names and titles, NUL included

// The header as the menu keeps it (its colours converted once loaded).
#pragma pack(push, 2)
struct MenuHeader {
    std::uint32_t flags;      // bit 31: items toggle their own check mark
    std::uint8_t unused1[8];  // 'null' and a long in the resources
    std::uint16_t style;      // bit 15 bold, bit 14 italic
    std::uint16_t fontSize;   // character height in pixels
    std::uint8_t padding;     // pixels above and below each item's text
    std::uint8_t unused2[3];
    std::uint16_t text[3];    // red, green, blue
    std::uint16_t back[3];
    std::uint16_t hilite[3];
    char title[kMenuTextBytes];
    std::uint32_t count;
};
#pragma pack(pop)
static_assert(sizeof(MenuHeader) == kMenuHeaderBytes, "the menu header keeps the resource's 106 bytes");

// One item record as the resource stores it (the submenu is a resource id there).
struct MenuRecord {
    char name[kMenuTextBytes];
    std::int32_t identity;
    std::uint32_t submenu;
    std::uint32_t flags;
    std::uint32_t width;
};

// The number of whole item records that fit behind the header of a resource of `size` bytes.
std::size_t MenuRecordsThatFit(std::size_t size);

// Reads the header of a resource of `size` bytes. False, with `header` untouched, when the
// resource is shorter than the header or than the records its count announces. The title comes
// out NUL-terminated within its 64 bytes.
bool ReadMenuHeader(const unsigned char* data, std::size_t size, MenuHeader& header);

// Reads record i of a resource whose header ReadMenuHeader accepted (i below its count); the
// name comes out NUL-terminated within its 64 bytes.
void ReadMenuRecord(const unsigned char* data, std::size_t i, MenuRecord& record);

// Copies text into a 64-byte text field: at most 63 characters, then zeros to the end. A null
// text leaves the field empty.
void CopyMenuText(char (&field)[kMenuTextBytes], const char* text);

// Text and background channels as loaded menus keep them: the 16-bit value shifted right by 3,
// its low 8 bits (0xFFFF gives 255, 0xFF37 gives 230).
inline std::uint16_t MenuShadeChannel(std::uint16_t v) { return static_cast<std::uint16_t>((v >> 3) & 0xFF); }
// Highlight channels: the low 8 bits of the stored value (0x9966 gives 102).
inline std::uint8_t MenuHiliteChannel(std::uint16_t v) { return static_cast<std::uint8_t>(v & 0xFF); }

// The row height of a menu: the font size, one more when it is even, and the padding above and
// below (font 12 with padding 2 gives 17).
inline long MenuRowHeight(std::uint16_t fontSize, std::uint8_t padding) {
    return static_cast<long>(fontSize) + ((fontSize & 1) == 0 ? 1 : 0) + 2L * padding;
}

}  // namespace vx
