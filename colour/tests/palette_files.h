// Fixture files of the palette and ink catalogue tests, built byte by byte: .cpl files of both
// forms, "pantone.hex" catalogues and text files.
#ifndef COLOUR_TESTS_PALETTE_FILES_H
#define COLOUR_TESTS_PALETTE_FILES_H

#include "clrmain.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

inline void Put16(Bytes* b, unsigned v)
{
    b->push_back(uint8_t(v & 0xFF));
    b->push_back(uint8_t((v >> 8) & 0xFF));
}

inline void Put32(Bytes* b, uint32_t v)
{
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

inline void PutColour(Bytes* b, const ColorSpec& c)
{
    Put16(b, uint16_t(c.model));
    Put16(b, uint16_t(c.source));
    Put32(b, uint32_t(c.index));
    b->insert(b->end(), c.c, c.c + 4);
}

struct CplEntry {
    ColorSpec colour;
    std::string name;
};

// A .cpl of the current form (0xDCCC): the count field may differ from the entries given.
inline Bytes CurrentCpl(const std::vector<CplEntry>& entries, int count = -1, unsigned magic = 0xDCCC)
{
    Bytes b;
    Put16(&b, magic);
    Put16(&b, count < 0 ? unsigned(entries.size()) : unsigned(count));
    for (const CplEntry& e : entries) {
        PutColour(&b, e.colour);
        b.push_back(uint8_t(e.name.size()));
        b.insert(b.end(), e.name.begin(), e.name.end());
    }
    return b;
}

// A .cpl of the older form (0xCCCC): 44-byte entries with 32-byte names.
inline Bytes OlderCpl(const std::vector<CplEntry>& entries, int count = -1)
{
    Bytes b;
    Put16(&b, 0xCCCC);
    Put16(&b, count < 0 ? unsigned(entries.size()) : unsigned(count));
    for (const CplEntry& e : entries) {
        PutColour(&b, e.colour);
        char name[32] = {};
        std::strncpy(name, e.name.c_str(), 31);
        b.insert(b.end(), name, name + 32);
    }
    return b;
}

struct HexRecord {
    int ink;
    int inks[6];
    int l, a, b;
    std::string name;
};

// A "pantone.hex": magic 0xDDCC, the count field, then the records as given.
inline Bytes HexFile(const std::vector<HexRecord>& records, int count = 2023, unsigned magic = 0xDDCC)
{
    Bytes out;
    Put16(&out, magic);
    Put16(&out, unsigned(count));
    for (const HexRecord& r : records) {
        Put32(&out, uint32_t(r.ink));
        for (int v : r.inks) Put32(&out, uint32_t(v));
        Put32(&out, uint32_t(r.l));
        Put32(&out, uint32_t(r.a));
        Put32(&out, uint32_t(r.b));
        out.push_back(uint8_t(r.name.size()));
        out.insert(out.end(), r.name.begin(), r.name.end());
    }
    return out;
}

// 2023 records for inks 1 to 2023: ink n has inks (n % 101, 1, 2, 3, 4, 5), L* 100, a* -5, b* 7,
// named "H<n>", except what `special` puts in place of records by position.
inline std::vector<HexRecord> HexRecords(const std::vector<std::pair<int, HexRecord>>& special = {})
{
    std::vector<HexRecord> records;
    for (int n = 1; n <= 2023; ++n) records.push_back({n, {n % 101, 1, 2, 3, 4, 5}, 100, -5, 7, "H" + std::to_string(n)});
    for (const auto& s : special) records[size_t(s.first)] = s.second;
    return records;
}

inline Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

inline ColorSpec Spec(int model, int c0, int c1, int c2, int c3, int source = 5, int index = 0)
{
    ColorSpec c;
    std::memset(&c, 0, sizeof c);
    c.model = int16_t(model);
    c.source = int16_t(source);
    c.index = index;
    c.c[0] = uint8_t(c0);
    c.c[1] = uint8_t(c1);
    c.c[2] = uint8_t(c2);
    c.c[3] = uint8_t(c3);
    return c;
}

#endif
