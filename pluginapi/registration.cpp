/*
 * Reads registration resources from byte buffers with little-endian helpers. ParsePipl fills a
 * PiplInfo with each property's vendor, key, id and data in stored order. The PiplInfo accessors
 * then look up one key at a time and turn its data into text or a mode word. ParsePimi and
 * ParseMenuName each read a zero-terminated string after a 16-bit version. Every reader first
 * resets its output, so nothing from an earlier call survives, and refuses through Fail.
 */
#include "registration.h"

#include <cstring>

namespace pluginapi {
namespace {

uint32_t ReadU32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t ReadU16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
// Codes are stored with their bytes reversed, so a little-endian read gives the code's number.
uint32_t ReadCode(const uint8_t* p) { return ReadU32(p); }

// Returns false so a reader can refuse in one statement; with a null error pointer the reason is
// dropped.
bool Fail(std::string* error, const char* why) {
    if (error) *error = why;
    return false;
}

// Puts the highest byte first, so a code read by ReadCode prints in its usual order: 0x6B696E64
// gives "kind".
std::string CodeText(uint32_t code) {
    std::string s(4, ' ');
    for (int i = 0; i < 4; ++i) s[i] = char((code >> (24 - 8 * i)) & 0xFF);
    return s;
}

// The first byte is the length, and a length past the data is cut to what is there: {200, 'a',
// 'b'} gives "ab". Empty data gives "".
std::string PString(const std::vector<uint8_t>& d) {
    if (d.empty()) return {};
    size_t n = d[0];
    if (n + 1 > d.size()) n = d.size() - 1;
    return std::string(reinterpret_cast<const char*>(d.data() + 1), n);
}

// Stops at the first zero byte or at the end of the data, whichever comes first.
std::string CString(const std::vector<uint8_t>& d) {
    size_t n = 0;
    while (n < d.size() && d[n]) ++n;
    return std::string(reinterpret_cast<const char*>(d.data()), n);
}

}  // namespace

// Linear scan; with duplicate keys the first one in stored order wins.
const PiplProperty* PiplInfo::Find(uint32_t key) const {
    for (const auto& p : properties)
        if (p.key == key) return &p;
    return nullptr;
}

std::string PiplInfo::Kind() const {
    const PiplProperty* p = Find(0x6B696E64);  // 'kind'
    return p && p->data.size() >= 4 ? CodeText(ReadCode(p->data.data())) : std::string();
}

std::string PiplInfo::Name() const {
    const PiplProperty* p = Find(0x6E616D65);  // 'name'
    return p ? PString(p->data) : std::string();
}

std::string PiplInfo::Category() const {
    const PiplProperty* p = Find(0x63617467);  // 'catg'
    return p ? PString(p->data) : std::string();
}

std::string PiplInfo::EntryPoint(bool win64) const {
    const PiplProperty* p = win64 ? Find(0x38363634) : nullptr;  // '8664'
    if (!p) p = Find(0x77783836);                                // 'wx86'
    return p ? CString(p->data) : std::string();
}

// High byte first: data 10 00 gives 0x1000. Data shorter than two bytes gives 0.
uint16_t PiplInfo::ModeFlags() const {
    const PiplProperty* p = Find(0x6D6F6465);  // 'mode'
    return p && p->data.size() >= 2 ? uint16_t(p->data[0] << 8 | p->data[1]) : 0;
}

bool ParsePipl(const uint8_t* data, size_t size, PiplInfo& out, std::string* error) {
    out = PiplInfo();
    if (!data || size < 10) return Fail(error, "PiPL shorter than its header");
    out.version = int16_t(ReadU16(data));
    // The count sits at offset 6; bytes 2 to 5 are skipped.
    uint32_t count = ReadU32(data + 6);
    size_t pos = 10;
    for (uint32_t i = 0; i < count; ++i) {
        // pos never exceeds size (see the clamp below), so this subtraction cannot wrap. A count
        // larger than the properties actually present is refused here.
        if (size - pos < 16) return Fail(error, "PiPL property header runs past the resource");
        PiplProperty prop;
        prop.vendor = ReadCode(data + pos);
        prop.key = ReadCode(data + pos + 4);
        prop.id = int32_t(ReadU32(data + pos + 8));
        uint32_t len = ReadU32(data + pos + 12);
        pos += 16;
        // Compared against the remaining bytes rather than pos + len, which could overflow for a
        // length near 0xFFFFFFFF.
        if (len > size - pos) return Fail(error, "PiPL property data runs past the resource");
        prop.data.assign(data + pos, data + pos + len);
        // Data is padded to four bytes, so a length of 5 moves pos by 8. A last property whose
        // padding is cut off is still accepted, with pos clamped to size.
        pos += (size_t(len) + 3) & ~size_t(3);
        if (pos > size) pos = size;
        out.properties.push_back(std::move(prop));
    }
    return true;
}

bool ParsePimi(const uint8_t* data, size_t size, PimiInfo& out, std::string* error) {
    out = PimiInfo();
    if (!data || size < 3) return Fail(error, "PiMI shorter than its header");
    out.version = ReadU16(data);
    size_t pos = 2;
    while (pos < size && data[pos]) ++pos;
    // A category running to the end of the buffer has no terminator and is refused.
    if (pos >= size) return Fail(error, "PiMI category is not terminated");
    out.category.assign(reinterpret_cast<const char*>(data + 2), pos - 2);
    ++pos;
    // version (2), requirements (4), two words (4), then the image-mode mask.
    if (size - pos < 12) return Fail(error, "PiMI shorter than its fields");
    // The mask is the last two of the twelve bytes after the terminator: for the category "Fancy",
    // pos is 8 and the mask is at 18.
    out.imageModes = ReadU16(data + pos + 10);
    return true;
}

bool ParseMenuName(const uint8_t* data, size_t size, std::string& out, std::string* error) {
    out.clear();
    if (!data || size < 3) return Fail(error, "menu name resource too short");
    size_t pos = 2;
    while (pos < size && data[pos]) ++pos;
    // Unlike ParsePimi, a name without a terminator is accepted and runs to the end of the buffer;
    // a zero at offset 2 gives an empty name.
    out.assign(reinterpret_cast<const char*>(data + 2), pos - 2);
    return true;
}

}  // namespace pluginapi
