// Fuzz target for the palette file readers and the ink catalogue readers (built natively with
// libFuzzer, see CMakeLists.txt).  The first byte picks the palette type the .cpl is read as;
// the same bytes then go through every reader.  Checks, beyond the sanitizers: text lines stay
// within their length; a .cpl never yields more entries than it declares or than its bytes hold,
// names stay terminated within 31 characters, and what is read writes back into a file that
// reads the same; every offset in the catalogue blocks' tables names a whole record inside the
// block, file order holds exactly the inks counted, and each ink-number table entry holds that ink.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "clrinks_bytes.h"
#include "palfile_bytes.h"
#include "palhex_bytes.h"

namespace {

void Check(bool condition)
{
    if (!condition) std::abort();
}

void Lines(const uint8_t* data, size_t size, size_t max)
{
    palbytes::TextLines lines(data, size, max);
    std::vector<char> buffer(max + 1);
    int n;
    size_t previous = 0;
    while ((n = lines.Next(buffer.data())) >= 0) {
        Check(size_t(n) <= max && std::strlen(buffer.data()) == size_t(n));
        Check(lines.Offset() > previous || size == 0);
        previous = lines.Offset();
        PaletteEntry e;
        if (palbytes::PalParseLine(buffer.data(), &e)) {
            Check(e.color.model == COLOR_MODEL_CMYK && std::strlen(e.name) <= 31);
            for (uint8_t v : e.color.c) Check(v <= 100);
        }
        palbytes::IplLine ipl;
        if (palbytes::IplParseLine(buffer.data(), &ipl) && ipl.kind == 'U')
            for (uint8_t v : ipl.cmyk) Check(v <= 100);
        inkbytes::SpotInkLine ink;
        if (inkbytes::SpotInkParseLine(buffer.data(), &ink)) Check(ink.ink >= 0 && ink.ink <= 999);
    }
    Check(lines.Offset() == size);
}

void Cpl(const uint8_t* data, size_t size, int type)
{
    const palbytes::CplHeader h = palbytes::CplReadHeader(data, size);
    std::vector<PaletteEntry> entries(h.count + 1);
    const uint32_t read = palbytes::CplReadEntries(data, size, type, entries.data(), h.count);
    Check(read <= h.count);
    if (h.form == palbytes::kCplOlder) Check(read == 0 || 4 + size_t(read) * 44 <= size);
    if (h.form == palbytes::kCplCurrent) Check(read == 0 || 4 + size_t(read) * 13 <= size);
    if (!h.whole) Check(read == 0);
    for (uint32_t i = 0; i < read; ++i) Check(std::memchr(entries[i].name, 0, 32) && std::strlen(entries[i].name) <= 31);

    std::vector<uint8_t> written;
    Check(palbytes::CplWrite(entries.data(), read, &written));
    const palbytes::CplHeader again = palbytes::CplReadHeader(written.data(), written.size());
    Check(again.form == palbytes::kCplCurrent && again.count == read);
    std::vector<PaletteEntry> back(read + 1);
    Check(palbytes::CplReadEntries(written.data(), written.size(), 5, back.data(), read) == read);
    for (uint32_t i = 0; i < read; ++i) {
        Check(std::memcmp(&back[i].color, &entries[i].color, sizeof(ColorSpec)) == 0);
        Check(std::strcmp(back[i].name, entries[i].name) == 0);
    }
}

void Spot(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> block;
    const int count = inkbytes::SpotCatalogueBuild(data, size, &block);
    Check(count >= 0 && count <= inkbytes::kSpotInkMax);
    for (int i = 0; i < inkbytes::kSpotInkMax; ++i) {
        const uint32_t at = inkbytes::SpotOffsetAt(block.data(), block.size(), i);
        inkbytes::SpotRecord r;
        Check((at != 0) == (i < count));
        if (at) Check(inkbytes::SpotRecordAt(block.data(), block.size(), at, &r));
        const uint32_t ofInk = inkbytes::SpotOffsetOfInk(block.data(), block.size(), i);
        if (ofInk) {
            Check(inkbytes::SpotRecordAt(block.data(), block.size(), ofInk, &r) && r.ink == i);
            char name[64];
            inkbytes::SpotInkNameOf(i, &r, name, sizeof name);
            Check(std::strlen(name) < sizeof name);
        }
    }
}

void Hex(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> block;
    int count = 0;
    const int result = hexbytes::HexCatalogueBuild(data, size, &block, &count);
    Check(result == hexbytes::kHexOk ? count == hexbytes::kHexInkCount : count == 0 && block.empty());
    if (result != hexbytes::kHexOk) return;
    for (int i = 0; i < hexbytes::kHexInkCount; ++i) {
        hexbytes::HexInk r;
        Check(hexbytes::HexRecordAt(block.data(), block.size(), hexbytes::HexOffsetAt(block.data(), block.size(), i), &r));
    }
    for (int ink = 0; ink < hexbytes::kHexInkNumbers; ++ink) {
        const uint32_t at = hexbytes::HexOffsetOfInk(block.data(), block.size(), ink);
        hexbytes::HexInk r;
        if (at) Check(hexbytes::HexRecordAt(block.data(), block.size(), at, &r) && r.ink == ink && std::strlen(r.name) < 256);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int type = size ? data[0] % 18 : 5;
    const uint8_t* rest = size ? data + 1 : data;
    const size_t restSize = size ? size - 1 : 0;
    Lines(rest, restSize, palbytes::kPaletteLineMax);
    Lines(rest, restSize, inkbytes::kSpotLineMax);
    Cpl(rest, restSize, type);
    Spot(rest, restSize);
    Hex(rest, restSize);
    return 0;
}
