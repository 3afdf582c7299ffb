#include "pe_imports.h"

#include <algorithm>
#include <cstring>

namespace fhost {
namespace {

// The import table's names into `names` (which the caller empties on false).
bool ReadImports(const uint8_t* data, size_t size, std::vector<std::string>& names) {
    auto fits = [size](uint64_t offset, uint64_t count) { return offset <= size && count <= size - offset; };
    auto u16 = [data](uint64_t at) { return uint32_t(data[at] | data[at + 1] << 8); };
    auto u32 = [data](uint64_t at) {
        return uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 | uint32_t(data[at + 2]) << 16 | uint32_t(data[at + 3]) << 24;
    };
    if (!fits(0, 0x40) || data[0] != 'M' || data[1] != 'Z') return false;
    const uint64_t pe = u32(0x3C);
    if (!fits(pe, 24) || std::memcmp(data + pe, "PE\0\0", 4) != 0) return false;
    const uint32_t sections = u16(pe + 6), optionalSize = u16(pe + 20);
    const uint64_t optional = pe + 24, sectionTable = optional + optionalSize;
    if (!fits(optional, optionalSize) || optionalSize < 64 || !fits(sectionTable, uint64_t(sections) * 40)) return false;
    // PE32 and PE32+ differ in where their data directories start.
    const uint32_t magic = u16(optional);
    const uint32_t directoriesAt = magic == 0x10B ? 96 : magic == 0x20B ? 112 : 0;
    if (!directoriesAt || optionalSize < directoriesAt) return false;
    const uint32_t directories = u32(optional + directoriesAt - 4);
    if (directories < 2 || optionalSize < directoriesAt + 16) return true;  // no import table: no library
    const uint32_t tableRva = u32(optional + directoriesAt + 8);
    if (tableRva == 0) return true;
    const uint32_t headersSize = u32(optional + 60);
    // Where the bytes of an address in the loaded module (relative to its start) are in the file.
    auto offsetOf = [&](uint32_t rva, uint64_t& offset) {
        for (uint32_t s = 0; s < sections; ++s) {
            const uint64_t h = sectionTable + uint64_t(s) * 40;
            const uint32_t virtualSize = u32(h + 8), address = u32(h + 12), rawSize = u32(h + 16), raw = u32(h + 20);
            if (rva < address || rva - address >= std::max(virtualSize, rawSize)) continue;
            if (rva - address >= rawSize) return false;  // beyond the section's bytes in the file
            offset = uint64_t(raw) + (rva - address);
            return offset < size;
        }
        offset = rva;
        return rva < headersSize && rva < size;
    };
    uint64_t at = 0;
    if (!offsetOf(tableRva, at)) return false;
    // One record of 20 bytes a library, until one without a name or address table, as the loader reads them.
    for (int i = 0; i < 4096; ++i, at += 20) {
        if (!fits(at, 20)) return false;
        const uint32_t nameRva = u32(at + 12), addresses = u32(at + 16);
        if (nameRva == 0 || addresses == 0) return true;
        uint64_t nameAt = 0;
        if (!offsetOf(nameRva, nameAt)) return false;
        const uint64_t most = std::min<uint64_t>(size - nameAt, 260);
        const auto end = static_cast<const uint8_t*>(std::memchr(data + nameAt, 0, size_t(most)));
        if (!end || end == data + nameAt) return false;
        names.emplace_back(reinterpret_cast<const char*>(data + nameAt), size_t(end - (data + nameAt)));
    }
    return false;
}

}  // namespace

bool ImportedLibraries(const uint8_t* data, size_t size, std::vector<std::string>& names) {
    names.clear();
    if (ReadImports(data, size, names)) return true;
    names.clear();
    return false;
}

}  // namespace fhost
